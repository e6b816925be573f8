/*
 * Reads the device catalogue (config.xml) into keyboard and mode lists, and reads one model's
 * layout file into a KeyboardDefinition, handing each result to an optional LayoutHost. One mutex
 * guards the host pointer, folders, lists, definition and software info, but it is held only while
 * values are copied in or out, so XML parsing and every host call run without it. LoadLayout finds
 * its layout name and model name by device type in the keyboard list that ReadDeviceCatalogue
 * fills, and ReadDeviceCatalogue ends by loading the kStartDeviceType layout. ReadLayoutDocument
 * sends each top-level section to ReadLight or ReadKeyboard, and ReadKeyboard passes keys to the
 * pictures that the page flags select.
 */
#include "model/KeyboardCatalogue.h"

#include <array>

#include "model/LayoutParse.h"
#include "platform/Paths.h"
#include "xml/XmlDoc.h"

using layoutparse::ParseDecimal;
using layoutparse::ParseFlag;
using layoutparse::ParseHex;

namespace {

// The pictures that take keys, by page flag bit.
constexpr std::array<int, 3> kPictureBits = {KeyboardDefinition::kPageKeys, KeyboardDefinition::kPageLight,
                                             KeyboardDefinition::kPageThird};

// Appends '/' unless the folder already ends in one, so "data" becomes "data/". An empty folder
// stays empty, which keeps the fallback to the platform paths in DataRootLocked and LoadLayout.
// Only '/' is checked, so a folder ending in a backslash still gets '/' appended.
CString WithSlash(CString folder) {
    if (!folder.IsEmpty() && folder.GetAt(folder.GetLength() - 1) != u'/') folder += u'/';
    return folder;
}

}  // namespace

void KeyboardCatalogue::SetHost(LayoutHost* host) {
    std::lock_guard lock(m_lock);
    m_host = host;
}

void KeyboardCatalogue::SetDataRoot(const CString& folder) {
    std::lock_guard lock(m_lock);
    // The folders are stored with a trailing slash so later path building can append file names
    // directly.
    m_dataRoot = WithSlash(folder);
}

void KeyboardCatalogue::SetDataFolder(const CString& folder) {
    std::lock_guard lock(m_lock);
    m_dataFolder = WithSlash(folder);
}

CString KeyboardCatalogue::DataRootLocked() const {
    // Callers must already hold m_lock, as both callers here do. An empty root means the platform
    // default is used.
    return m_dataRoot.IsEmpty() ? paths::DataRoot() : m_dataRoot;
}

// A rejected name gives an empty string, and LoadLayout then treats the layout as unreadable. A
// name such as "k100" gives <root>layouts/k100.xml. The check needs no shared state, so it runs
// before locking.
CString KeyboardCatalogue::LayoutPath(const CString& layoutName) const {
    // A layout name is a file name: nothing that could climb out of layouts/.
    if (layoutName.Find(u'/') >= 0 || layoutName.Find(u'\\') >= 0 || layoutName.Find(u"..") >= 0 ||
        layoutName.Find(u'\0') >= 0)
        return CString();
    std::lock_guard lock(m_lock);
    return DataRootLocked() + u"layouts/" + layoutName + u".xml";
}

bool KeyboardCatalogue::ReadDeviceCatalogue() {
    LayoutHost* host = nullptr;
    CString path;
    {
        // Both lists are cleared before the file is opened. A missing or malformed config.xml
        // therefore leaves them empty and returns false without loading a layout or registering
        // notifications. The host and path are copied out so the parse below runs unlocked.
        std::lock_guard lock(m_lock);
        m_keyboards.clear();
        m_modes.clear();
        host = m_host;
        path = DataRootLocked() + u"config.xml";
    }

    XmlDoc doc;
    if (!doc.LoadDocumentFile(path) || !doc.FindElement(u"config") || !doc.EnterElement()) return false;

    std::vector<KeyboardEntry> keyboards;
    std::vector<KeyboardEntry> modes;
    if (doc.FindElement(u"device.info") && doc.EnterElement()) {
        while (doc.FindElement(u"keyboard")) {
            // The keyboard entry is pushed before its mode children are read, so the keyboard list
            // keeps the keyboard's own name. The same entry is then reused for each mode, so mode
            // entries carry the keyboard's deviceType and layoutName, with name replaced by
            // product_name.
            KeyboardEntry entry;
            entry.name = doc.AttributeValue(u"name");
            entry.deviceType = ParseDecimal(doc.AttributeValue(u"device_type"));
            entry.layoutName = doc.AttributeValue(u"device_info");
            keyboards.push_back(entry);
            if (host) host->AddDevice(entry.name, entry.deviceType);
            // A keyboard without children is still listed. The continue skips LeaveElement, which
            // only balances a successful EnterElement.
            if (!doc.EnterElement()) continue;
            while (doc.FindElement(u"mode")) {
                entry.modeValue = ParseDecimal(doc.AttributeValue(u"value"));
                entry.modeDescription = doc.AttributeValue(u"desc");
                entry.vendorId = ParseHex(doc.AttributeValue(u"vid"));
                entry.productId = ParseHex(doc.AttributeValue(u"pid"));
                entry.name = doc.AttributeValue(u"product_name");
                entry.hidInterface = doc.AttributeValue(u"hid_interface");
                modes.push_back(entry);
                if (host)
                    host->AddSupportedDevice(entry.vendorId, entry.productId, entry.name, entry.deviceType,
                                             entry.modeValue, entry.hidInterface);
            }
            doc.LeaveElement();
        }
        doc.LeaveElement();
    }

    SoftwareInfo software;
    bool haveSoftware = false;
    // Without a software element the previously stored SoftwareInfo is kept and the host is not
    // told.
    if (doc.FindElement(u"software")) {
        haveSoftware = true;
        software.version = doc.AttributeValue(u"version");
        if (doc.EnterElement()) {
            // Each link element once, whatever their order.
            bool seenWebsite = false, seenStore = false, seenUpgrade = false, seenCopyright = false;
            while (doc.FindElement()) {
                const CString tag = doc.TagName();
                // Unknown tags are stepped over, and a tag repeated after its first occurrence is
                // ignored.
                if (tag == u"website" && !seenWebsite)
                    software.websiteUrl = doc.AttributeValue(u"url"), seenWebsite = true;
                else if (tag == u"store" && !seenStore)
                    software.storeUrl = doc.AttributeValue(u"url"), seenStore = true;
                else if (tag == u"upgrade" && !seenUpgrade)
                    software.upgradeUrl = doc.AttributeValue(u"url"), seenUpgrade = true;
                else if (tag == u"copyright" && !seenCopyright)
                    software.copyright = doc.AttributeValue(u"info"), seenCopyright = true;
            }
            doc.LeaveElement();
        }
    }

    {
        // The new lists replace the cleared ones in one locked step, so readers see either empty
        // lists or complete new ones, never a partial read.
        std::lock_guard lock(m_lock);
        m_keyboards = std::move(keyboards);
        m_modes = std::move(modes);
        if (haveSoftware) m_software = software;
    }
    if (host && haveSoftware) host->SetSoftwareInfo(software);

    // This runs after the lists are published because LoadLayout looks up the device type in
    // m_keyboards. Its result is ignored, so a missing layout file still lets the catalogue read
    // return true.
    LoadLayout(kStartDeviceType);
    if (host) host->RegisterDeviceNotifications();
    return true;
}

// The first keyboard with a matching deviceType supplies the layout name and model name. With no
// match both stay empty, no store is opened, and the definition is published with only deviceType
// set.
bool KeyboardCatalogue::LoadLayout(int deviceType) {
    LayoutHost* host = nullptr;
    CString layoutName;
    CString deviceName;
    CString dataFolder;
    {
        std::lock_guard lock(m_lock);
        host = m_host;
        for (const auto& entry : m_keyboards) {
            if (entry.deviceType == deviceType) {
                layoutName = entry.layoutName;
                deviceName = entry.name;
                break;
            }
        }
        dataFolder = m_dataFolder.IsEmpty() ? paths::DataFolder() : m_dataFolder;
    }

    KeyboardDefinition definition;
    definition.deviceType = deviceType;
    if (host) {
        // The previous model's store is closed even when no new one will be opened.
        host->CloseStore();
        // No model of that type: no database named after nothing.
        if (!deviceName.IsEmpty()) host->OpenStore(dataFolder, deviceName);
    }
    definition.deviceName = deviceName;

    // The pictures lose the previous model's keys even when this layout
    // cannot be read.
    if (host)
        for (int bit : kPictureBits)
            if (KeyboardPicture* picture = host->Picture(bit)) picture->ClearItem();

    bool loaded = false;
    // An empty or rejected layout name yields an empty path, so loaded stays false.
    const CString path = layoutName.IsEmpty() ? CString() : LayoutPath(layoutName);
    if (!path.IsEmpty()) {
        XmlDoc doc;
        // Only a readable file with a device.info root counts as loaded. The definition then holds
        // whichever sections the file contains.
        if (doc.LoadDocumentFile(path) && doc.FindElement(u"device.info") && doc.EnterElement()) {
            ReadLayoutDocument(doc, definition, host);
            loaded = true;
        }
    }

    KeyboardDefinition published;
    {
        std::lock_guard lock(m_lock);
        // The definition is replaced even when reading failed, so LoadedDeviceType() reports the
        // requested type afterwards. The host receives a copy taken under the lock and is called
        // after the lock is released.
        m_definition = std::move(definition);
        published = m_definition;
    }
    if (host) host->LayoutLoaded(published);
    return loaded;
}

// Parses without a host, so no picture, store or host notification is touched and m_definition is
// unchanged. When it returns false, the definition is left as Reset made it.
bool KeyboardCatalogue::ReadLayoutFile(const CString& path, KeyboardDefinition& definition) {
    definition.Reset();
    XmlDoc doc;
    if (!doc.LoadDocumentFile(path) || !doc.FindElement(u"device.info") || !doc.EnterElement()) return false;
    ReadLayoutDocument(doc, definition, nullptr);
    return true;
}

// Same as ReadLayoutFile, but the XML comes from in-memory text.
bool KeyboardCatalogue::ReadLayoutText(const CString& text, KeyboardDefinition& definition) {
    definition.Reset();
    XmlDoc doc;
    if (!doc.SetDocumentText(text) || !doc.FindElement(u"device.info") || !doc.EnterElement()) return false;
    ReadLayoutDocument(doc, definition, nullptr);
    return true;
}

// Called by LoadLayout with its host and by the two Read functions with null. The host is only
// passed on to ReadKeyboard.
void KeyboardCatalogue::ReadLayoutDocument(XmlDoc& doc, KeyboardDefinition& definition, LayoutHost* host) {
    // The sections are taken in any order; the first of each kind counts.
    bool seenMenu = false, seenFunction = false, seenFirmware = false, seenLight = false, seenKeyboard = false;
    while (doc.FindElement()) {
        const CString tag = doc.TagName();
        if (tag == u"menu" && !seenMenu) {
            seenMenu = true;
            // Menu flags start from the keys and third pages, and the attributes only add pages:
            // macro="1" with light_mode="0" gives 0x41 | 0x02 = 0x43. Without a menu element,
            // pageFlags keeps its prior value.
            definition.pageFlags = KeyboardDefinition::kMenuBaseFlags;
            if (ParseFlag(doc.AttributeValue(u"macro"))) definition.pageFlags |= KeyboardDefinition::kPageMacro;
            if (ParseFlag(doc.AttributeValue(u"light_mode"))) definition.pageFlags |= KeyboardDefinition::kPageLight;
        } else if (tag == u"function" && !seenFunction) {
            seenFunction = true;
            definition.sleepTimeSupported = ParseFlag(doc.AttributeValue(u"sleep_time"));
        } else if (tag == u"firmware" && !seenFirmware) {
            seenFirmware = true;
            definition.firmwareVersion = doc.AttributeValue(u"version");
            definition.firmwareFile = doc.AttributeValue(u"file");
            definition.firmwareUrl = doc.AttributeValue(u"url");
        } else if (tag == u"light" && !seenLight) {
            seenLight = true;
            ReadLight(doc, definition);
        } else if (tag == u"Keyboard" && !seenKeyboard) {
            // ReadKeyboard chooses pictures from pageFlags as they stand at this point. A menu
            // element placed after Keyboard therefore gives its pictures no keys.
            seenKeyboard = true;
            ReadKeyboard(doc, definition, host);
        }
    }
}

void KeyboardCatalogue::ReadLight(XmlDoc& doc, KeyboardDefinition& definition) {
    // A missing attribute reads as 0, and a flag is true only for the value 1.
    definition.rgbKeyboard = ParseFlag(doc.AttributeValue(u"rgb_keyboard"));
    definition.defaultMode = ParseDecimal(doc.AttributeValue(u"default_mode"));
    definition.defaultBrightness = ParseDecimal(doc.AttributeValue(u"default_brightness"));
    definition.defaultSpeed = ParseDecimal(doc.AttributeValue(u"default_speed"));
    definition.brightnessMax = ParseDecimal(doc.AttributeValue(u"brightness_max"));
    definition.speedMax = ParseDecimal(doc.AttributeValue(u"speed_max"));
    // The list is cleared first so it holds only this element's info children, even if the
    // definition was filled before. If EnterElement then fails, the defaults above are kept with
    // no modes.
    definition.lightModes.clear();
    if (!doc.EnterElement()) return;
    while (doc.FindElement(u"info")) {
        LightModeInfo info;
        info.name = doc.AttributeValue(u"name");
        info.mode = ParseDecimal(doc.AttributeValue(u"mode"));
        info.attribute = ParseDecimal(doc.AttributeValue(u"attribute"));
        definition.lightModes.push_back(info);
    }
    doc.LeaveElement();
}

void KeyboardCatalogue::ReadKeyboard(XmlDoc& doc, KeyboardDefinition& definition, LayoutHost* host) {
    const int x = ParseDecimal(doc.AttributeValue(u"xpos"));
    const int y = ParseDecimal(doc.AttributeValue(u"ypos"));
    const int width = ParseDecimal(doc.AttributeValue(u"width"));
    const int height = ParseDecimal(doc.AttributeValue(u"height"));
    const int rows = ParseDecimal(doc.AttributeValue(u"row_count"));
    const int columns = ParseDecimal(doc.AttributeValue(u"col_count"));
    // Later stages divide by the counts and walk the grid with them: a
    // picture without a usable grid size is not taken at all.
    if (rows < 1 || rows > KeyboardDefinition::kGridRows || columns < 1 || columns > KeyboardDefinition::kGridColumns)
        return;
    constexpr int kPlacementLimit = layoutparse::kRectLimit;
    // Each coordinate is clamped to plus or minus kRectLimit before the sums, so right and bottom
    // stay within twice that limit.
    auto limited = [](int v) {
        return v < -kPlacementLimit ? -kPlacementLimit : v > kPlacementLimit ? kPlacementLimit : v;
    };
    definition.pictureRect = CRect(limited(x), limited(y), limited(x) + limited(width), limited(y) + limited(height));
    // The image path always uses a backslash separator. A missing image attribute still gives
    // "keyboard\".
    definition.pictureImage = CString(u"keyboard\\") + doc.AttributeValue(u"image");
    definition.rowCount = rows;
    definition.columnCount = columns;

    // Only pictures whose page bit is set in pageFlags receive the layout, and each gets the same
    // rect, image and size.
    std::vector<KeyboardPicture*> pictures;
    if (host)
        for (int bit : kPictureBits)
            if ((definition.pageFlags & bit) != 0)
                if (KeyboardPicture* picture = host->Picture(bit)) pictures.push_back(picture);
    for (KeyboardPicture* picture : pictures) {
        picture->SetRect(definition.pictureRect);
        picture->SetKeyboardImage(definition.pictureImage);
        picture->SetWidthAndHeight(definition.pictureRect.Width(), definition.pictureRect.Height());
    }

    // Without children the picture geometry is kept but no keys are read.
    if (!doc.EnterElement()) return;
    if (doc.FindElement(u"KeyItems") && doc.EnterElement()) {
        while (doc.FindElement(u"key")) {
            int row = 0;
            int column = 0;
            // A key that cannot sit in the grid is not taken.
            if (!layoutparse::ParseRowCol(doc.AttributeValue(u"row_col"), row, column)) continue;
            KeyItem item;
            item.code = ParseHex(doc.AttributeValue(u"code"));
            item.name = doc.AttributeValue(u"name");
            item.description = doc.AttributeValue(u"desc");
            item.rect = layoutparse::ParseRect(doc.AttributeValue(u"rect"));
            const int keyIndex = ParseDecimal(doc.AttributeValue(u"key_index"));
            // Both maps are keyed by code, so a repeated code overwrites the earlier key_index,
            // while keys still holds both items.
            definition.keyIndexMap[item.code] = keyIndex;
            definition.lightIndexMap[item.code] = keyIndex;
            // ParseRowCol keeps row below 8 and column below 32, matching kGridRows and
            // kGridColumns, so the index stays inside keyGrid even past row_count or col_count.
            // The cell keeps only the low byte of the code: 0x1A4 is stored as 0xA4.
            definition.keyGrid[static_cast<size_t>(row)][static_cast<size_t>(column)] =
                static_cast<uint8_t>(item.code & 0xFF);
            definition.keys.push_back(item);
            for (KeyboardPicture* picture : pictures) picture->AddKeyItem(item);
        }
        // Each LeaveElement balances one successful EnterElement, the inner one for KeyItems and
        // the outer one for Keyboard.
        doc.LeaveElement();
    }
    doc.LeaveElement();
}

// The accessors return copies taken under the lock, so callers never share the stored containers
// with a later read.
std::vector<KeyboardEntry> KeyboardCatalogue::KeyboardList() const {
    std::lock_guard lock(m_lock);
    return m_keyboards;
}

std::vector<KeyboardEntry> KeyboardCatalogue::ModeList() const {
    std::lock_guard lock(m_lock);
    return m_modes;
}

KeyboardDefinition KeyboardCatalogue::Definition() const {
    std::lock_guard lock(m_lock);
    return m_definition;
}

int KeyboardCatalogue::LoadedDeviceType() const {
    std::lock_guard lock(m_lock);
    return m_definition.deviceType;
}

SoftwareInfo KeyboardCatalogue::Software() const {
    std::lock_guard lock(m_lock);
    return m_software;
}

// Marks every mode entry with this vendor id, product id and mode value, storing present as 1 or
// 0. No match changes nothing, and the keyboard list is not touched.
void KeyboardCatalogue::SetPresent(int vendorId, int productId, int modeValue, bool present) {
    std::lock_guard lock(m_lock);
    for (auto& entry : m_modes)
        if (entry.vendorId == vendorId && entry.productId == productId && entry.modeValue == modeValue)
            entry.present = present ? 1 : 0;
}

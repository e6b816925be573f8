// KeyboardDlg: what device detection shows (IDeviceStateView), the layout
// and store switch (ILayoutSwitcher, LayoutHost) and what the update steps
// ask of the controller (UpdaterHost). The view and layout calls come on the
// UI thread; the updater's on the worker.
#include <cerrno>
#include <filesystem>

#include "app/EventLog.h"
#include "app/KeyboardDlg.h"
#include "app/TabColumn.h"
#include "app/dialogs/CUIMessageBox.h"
#include "app/dialogs/DialogParts.h"
#include "app/pages/HomePage.h"
#include "platform/Paths.h"
#include "store/DataStore.h"
#include "ui/control/MControl.h"
#include "ui/control/MControlFont.h"
#include "ui/control/UpgradeButton.h"

namespace {
constexpr unsigned kPageAreaId = 35;
constexpr unsigned kTabBackgroundId = 48;
constexpr unsigned kConnectionIconId = 47;
constexpr unsigned kBatteryId = 46;
constexpr unsigned kSoftwareUpgradeId = 241;
constexpr unsigned kFirmwareUpgradeId = 242;
// When the language file has no such text, the layout message falls back to built-in English and
// the store message to the bare detail.
constexpr int kStoreFaultText = 904;
constexpr int kLayoutFaultText = 903;
constexpr char16_t kDatabaseFolder[] = u"db";
}  // namespace

// --- IDeviceStateView ---

void KeyboardDlg::ResetDeviceList() {
    // PageOfTab(0) builds the home page if it is not made yet; with no home page these calls do
    // nothing.
    if (auto* home = dynamic_cast<HomePage*>(PageOfTab(0))) home->ResetDeviceStates();
}

void KeyboardDlg::SetDeviceListState(int deviceType, int state) {
    if (auto* home = dynamic_cast<HomePage*>(PageOfTab(0))) home->SetDeviceState(deviceType, state);
}

void KeyboardDlg::SetHeaderStatusText(int textId) {
    // Only the connected text counts as connected; m_connected gates the DC_RELOAD queued by
    // RequestReload and BuildPage.
    const bool connected = textId == device::kTextConnected;
    m_connected = connected;
    m_deviceType = m_detection->DeviceType();
    m_connMode = m_detection->ConnectionMode();
    if (auto* home = dynamic_cast<HomePage*>(PageOfTab(0))) {
        home->SetStatusText(textId);
        // A board that connects clears any earlier cannot-open message.
        if (connected) home->SetProblemText(CString());
    }
    // The battery gauge only means something for a board without a cable.
    if (MControl* battery = GetControl(kBatteryId))
        battery->SetVisible(connected && m_connMode != device::kConnWired ? 1 : 0);
    eventlog::Write("status", textId);
}

void KeyboardDlg::SetPageFlags(int flags) {
    // The flags are kept even without the tab control, because BuildPage checks them later.
    m_pageFlags = flags;
    if (!m_tabs) return;
    // A page whose flag is 0 is never hidden or shown by the flags.
    for (const auto& page : m_pages)
        if (page->PageFlag() != 0) m_tabs->SetItemVisible(page->TabItem(), (flags & page->PageFlag()) != 0);
}

void KeyboardDlg::ShowPageArea(bool visible) {
    if (MControl* area = GetControl(kPageAreaId)) area->SetVisible(visible ? 1 : 0);
}

void KeyboardDlg::ShowPageAreaFrame(bool visible) {
    if (MControl* area = GetControl(kPageAreaId)) area->SetVisible(visible ? 1 : 0);
}

void KeyboardDlg::ShowTabControl(bool visible) {
    m_tabsVisible = visible;
    if (m_tabs) m_tabs->SetVisible(visible);
    if (MControl* back = GetControl(kTabBackgroundId)) back->SetVisible(visible ? 1 : 0);
    eventlog::Write("tabs", visible ? 1 : 0);
}

void KeyboardDlg::ShowStatusLine(bool) {}

void KeyboardDlg::SetDeviceLabel(int) {}

void KeyboardDlg::SetDevicePicture(const CString& image) {
    // An empty image name keeps the current icon.
    if (auto* icon = dynamic_cast<MControlFont*>(GetControl(kConnectionIconId)); icon && !image.IsEmpty())
        icon->SetImage(image.c_str(), 1);
}

void KeyboardDlg::ClearTabPicture() {}

void KeyboardDlg::SelectTab(int tab) {
    // A changed selection comes back as the tab control's notification.
    if (m_tabs && m_tabs->Select(tab)) return;
    // When there is no tab control, or Select reports no change, the containers and the page
    // switch are set here directly.
    for (const auto& page : m_pages)
        if (MControl* container = GetControl(page->ContainerId()))
            container->SetVisible(page->TabItem() == tab ? 1 : 0);
    SwitchPage(tab);
}

void KeyboardDlg::Repaint() {
    InvalidateRect(nullptr);
}

namespace {
// The device rules as installed with the program: share/tastra and
// lib/udev/rules.d sit under one prefix (in the build tree too).
CString InstalledRulesFile() {
    // Example: a data root of /usr/share/tastra gives
    // /usr/share/tastra/../../lib/udev/rules.d/60-tastra.rules, which normalises to
    // /usr/lib/udev/rules.d/60-tastra.rules.
    const std::filesystem::path rules = std::filesystem::path(paths::DataRoot().ToUtf8()) / ".." / ".." / "lib" /
                                        "udev" / "rules.d" / "60-tastra.rules";
    return CString::FromUtf8(rules.lexically_normal().string());
}
}  // namespace

void KeyboardDlg::ShowCannotOpen(const CString& productName, const std::string& node, int error) {
    CString text = productName + u": " + CString::FromUtf8(node);
    auto* home = dynamic_cast<HomePage*>(PageOfTab(0));
    if (!home) return;
    // Only a permission error adds the rules-file help; any other error shows just the product and
    // node.
    if (error == EACCES || error == EPERM) {
        home->SetPermissionHelp(productName, InstalledRulesFile());
        text += u" (permission denied)";
    }
    home->SetProblemText(text);
}

// --- layouts and stores ---

void KeyboardDlg::LoadLayout(int deviceType) {
    // On failure the definition is read back only to name the device in the fallback message.
    if (!m_catalogue.LoadLayout(deviceType)) {
        const KeyboardDefinition definition = m_catalogue.Definition();
        ShowMessageText(this, Text(900),
                        Text(kLayoutFaultText).IsEmpty()
                            ? CString(u"The keyboard layout cannot be read: ") + definition.deviceName
                            : Text(kLayoutFaultText));
    }
}

void KeyboardDlg::AddSupportedDevice(int vendorId, int productId, const CString& productName, int deviceType,
                                     int modeValue, const CString& hidInterface) {
    m_services.manager->AddSupportedDevice(vendorId, productId, productName, deviceType, modeValue, hidInterface);
}

void KeyboardDlg::AddDevice(const CString& name, int deviceType) {
    // These entries are handed to the home page once the dialog is initialised.
    m_devices.emplace_back(name, deviceType);
}

void KeyboardDlg::SetSoftwareInfo(const SoftwareInfo& info) {
    m_updater->SetSoftwareSource(info.upgradeUrl, info.version);
    if (auto* home = dynamic_cast<HomePage*>(PageOfTab(0))) {
        home->SetVersionText(info.version);
        home->SetInfoText(info.copyright);
    }
}

void KeyboardDlg::CloseStore() {
    m_services.store->Close();
}

void KeyboardDlg::OpenStore(const CString& dataFolder, const CString& deviceName) {
    (void)paths::CreatePrivateFolders(dataFolder, kDatabaseFolder);
    DataStore& store = *m_services.store;
    const bool opened = store.OpenOrCreate(dataFolder, deviceName);
    const StoreOpenReport report = store.LastOpenReport();
    // A store that opened but still carries a message (for instance a file moved aside) is
    // reported too.
    if (opened && report.message.empty()) return;
    // A damaged file moved aside, a newer program's file, or no file at all:
    // said once the window is up.
    const CString detail = report.message.empty() ? CString::FromUtf8(DataStore::DatabasePath(dataFolder, deviceName))
                                                  : CString::FromUtf8(report.message);
    m_startupProblems.push_back(Text(kStoreFaultText).IsEmpty() ? detail : Text(kStoreFaultText) + u" " + detail);
    // Before the window is visible, the problem waits in m_startupProblems for
    // ShowStartupProblems. After that, the list is swapped out and posted, so each message is
    // shown once.
    if (IsWindowVisible()) {
        std::vector<CString> problems;
        problems.swap(m_startupProblems);
        // The problems are captured by value, because m_startupProblems may grow again before the
        // task runs.
        PostUi([this, problems] {
            for (const CString& text : problems) {
                eventlog::Write("fault-message");
                ShowMessageText(this, Text(900), text);
            }
        });
    }
}

KeyboardPicture* KeyboardDlg::Picture(int pageBit) {
    // Only built pages are searched, and the first picture found wins.
    for (const auto& page : m_pages)
        if (page->IsBuilt())
            if (KeyboardPicture* picture = page->Picture(pageBit)) return picture;
    return nullptr;
}

void KeyboardDlg::LayoutLoaded(const KeyboardDefinition& definition) {
    m_updater->SetFirmwareSource(definition.firmwareUrl, definition.firmwareFile);
    SetPageFlags(definition.pageFlags);
    // A closed store or an active profile of 0 keeps the current m_profile.
    const int active = m_services.store->IsOpen() ? m_services.store->GetActiveProfile() : 0;
    if (active > 0) m_profile = active;
}

// --- update steps (worker thread) ---

void KeyboardDlg::SetUpgradeStatus(updater::UpdateKind kind, int status) {
    // Any kind other than Software updates the firmware button.
    const unsigned id = kind == updater::UpdateKind::Software ? kSoftwareUpgradeId : kFirmwareUpgradeId;
    // This is called on the worker: the UI work is posted, and PostUi drops it once the window is
    // gone.
    PostUi([this, id, status] {
        // Kept for a settings page made later.
        m_upgradeStatus[id] = status;
        // BuildPage replays m_upgradeStatus to buttons on pages made after this runs.
        if (auto* button = dynamic_cast<UpgradeButton*>(GetControl(id))) button->SetUpgradeStatus(status);
        eventlog::Write(id == kSoftwareUpgradeId ? "software-upgrade" : "firmware-upgrade", status);
    });
}

void KeyboardDlg::QueueFirmwareUpdate() {
    PostDeviceCommand(DC_FIRMWARE_UPDATE);
}

int KeyboardDlg::QueryFirmwareVersion() {
    int version = 0;
    // -1 marks a failed query, so it is not mistaken for version 0.
    return m_services.manager->QueryFirmwareVersion(version) ? version : -1;
}

void KeyboardDlg::CloseAllDevices() {
    m_services.manager->CloseAll();
}

void KeyboardDlg::RescanDevices() {
    // The state is refreshed from the devices before it is applied to the view.
    m_detection->RefreshDeviceState();
    m_detection->ApplyDeviceState();
}

void KeyboardDlg::EndProcess() {
    // An installer was started: the hand-over quits like any other way out.
    RequestQuit();
}

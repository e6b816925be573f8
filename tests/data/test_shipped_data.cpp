// The data set the program ships: the catalogue, every layout file and the
// keyboard pictures, each loaded with the program's own readers (the
// language files are checked in test_language_files.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "model/KeyboardCatalogue.h"
#include "platform/Paths.h"
#include "tests/support/TestEnv.h"
#include "xml/XmlDoc.h"

namespace fs = std::filesystem;

namespace {

// Every per-key table sent to the keyboard has this many key positions.
constexpr int kKeyPositions = 110;

// Converts to UTF-8 so gtest compares and prints plain std::string values rather than CString.
std::string U8(const CString& s) {
    return s.ToUtf8();
}

// The relative path is appended as given after one forward slash; nothing is normalised.
std::string DataFile(const std::string& relative) {
    return testenv::DataRoot() + "/" + relative;
}

// Counts the key elements as written, so keys the reader refused show up.
int CountKeyElements(const std::string& path) {
    const std::string text = testenv::ReadFile(path);
    int count = 0;
    // A plain text search, not an XML parse: the trailing space keeps longer tag names such as
    // <keys> out of the count, and each search resumes one character past the last hit so that
    // every match is counted once.
    for (size_t pos = text.find("<key "); pos != std::string::npos; pos = text.find("<key ", pos + 1)) ++count;
    return count;
}

// Width and height from a PNG's IHDR chunk; false when it is no PNG.
bool PngSize(const std::string& path, int& width, int& height) {
    const std::string bytes = testenv::ReadFile(path);
    static const std::string kSignature = "\x89PNG\r\n\x1a\n";
    // Twenty-four bytes reach the end of the height field: signature at 0-7, chunk length at 8-11
    // (not checked), chunk type at 12-15, width at 16-19 and height at 20-23.
    if (bytes.size() < 24 || bytes.compare(0, 8, kSignature) != 0 || bytes.compare(12, 4, "IHDR") != 0) return false;
    // Reads four bytes big-endian. Each byte goes through unsigned char first, so values of 0x80
    // and up are not sign-extended before the shift; for example, 00 00 05 00 gives 1280.
    auto be32 = [&](size_t at) {
        return (static_cast<int>(static_cast<unsigned char>(bytes[at])) << 24) |
               (static_cast<int>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
               (static_cast<int>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
               static_cast<int>(static_cast<unsigned char>(bytes[at + 3]));
    };
    width = be32(16);
    height = be32(20);
    return true;
}

// One expected catalogue row: the display name, the device type number, the layout name and the
// number of key elements that layout must yield.
struct ShippedModel {
    const char* name;
    int deviceType;
    const char* layout;
    size_t keys;
};
// Kept in catalogue order, because the first check compares the keyboard list against this array
// index by index.
constexpr ShippedModel kModels[] = {
    {"Tastra K104", 100, "k104", 104},
    {"Tastra K87", 201, "k87", 87},
    {"Tastra K68", 202, "k68", 68},
};

// Each test gets a fresh catalogue read from the test data root. A failed read in SetUp aborts the
// test, and the failure message names the config file.
class ShippedData : public ::testing::Test {
protected:
    void SetUp() override {
        m_catalogue.SetDataRoot(CString::FromUtf8(testenv::DataRoot()));
        ASSERT_TRUE(m_catalogue.ReadDeviceCatalogue()) << DataFile("config.xml");
    }
    KeyboardCatalogue m_catalogue;
};

// Checks the keyboard and mode lists row by row against fixed tables and checks that the software
// text fields are filled. It then reads the software name straight from config.xml with XmlDoc,
// separately from the catalogue's own reader.
TEST_F(ShippedData, CatalogueListsTheThreeModelsAndTheirModes) {
    const auto keyboards = m_catalogue.KeyboardList();
    // Asserting the size first keeps the index loop from running past the end of kModels.
    ASSERT_EQ(keyboards.size(), std::size(kModels));
    for (size_t i = 0; i < keyboards.size(); ++i) {
        EXPECT_EQ(U8(keyboards[i].name), kModels[i].name);
        EXPECT_EQ(keyboards[i].deviceType, kModels[i].deviceType);
        EXPECT_EQ(U8(keyboards[i].layoutName), kModels[i].layout);
    }
    struct Mode {
        const char* layout;
        int value;
        int pid;
        const char* description;
        const char* hidInterface;
    };
    // One row per connection mode of each board: mode value 0 is wired, 1 is receiver and 2 is
    // Bluetooth. Only the Bluetooth row has an interface pattern without the MI_02 suffix.
    const Mode expected[] = {
        {"k104", 0, 0x0001, "wired", "VID_1209&PID_0001&MI_02"},
        {"k87", 0, 0x0002, "wired", "VID_1209&PID_0002&MI_02"},
        {"k87", 1, 0x0003, "receiver", "VID_1209&PID_0003&MI_02"},
        {"k87", 2, 0x0004, "Bluetooth", "VID_1209&PID_0004"},
        {"k68", 0, 0x0005, "wired", "VID_1209&PID_0005&MI_02"},
        {"k68", 1, 0x0006, "receiver", "VID_1209&PID_0006&MI_02"},
    };
    const auto modes = m_catalogue.ModeList();
    ASSERT_EQ(modes.size(), std::size(expected));
    for (size_t i = 0; i < modes.size(); ++i) {
        // Tags any failure in this pass with the row index.
        SCOPED_TRACE(i);
        EXPECT_EQ(U8(modes[i].layoutName), expected[i].layout);
        EXPECT_EQ(modes[i].modeValue, expected[i].value);
        EXPECT_EQ(modes[i].vendorId, 0x1209);
        EXPECT_EQ(modes[i].productId, expected[i].pid);
        EXPECT_EQ(U8(modes[i].modeDescription), expected[i].description);
        EXPECT_EQ(U8(modes[i].hidInterface), expected[i].hidInterface);
        // The product string the board reports is its keyboard's name.
        for (const auto& model : kModels) {
            if (U8(modes[i].layoutName) == model.layout) {
                EXPECT_EQ(U8(modes[i].name), model.name);
            }
        }
    }

    const SoftwareInfo software = m_catalogue.Software();
    EXPECT_FALSE(software.version.IsEmpty());
    EXPECT_FALSE(software.websiteUrl.IsEmpty());
    EXPECT_FALSE(software.storeUrl.IsEmpty());
    EXPECT_FALSE(software.upgradeUrl.IsEmpty());
    EXPECT_FALSE(software.copyright.IsEmpty());
    XmlDoc doc;
    ASSERT_TRUE(doc.LoadDocumentFile(CString::FromUtf8(DataFile("config.xml"))));
    // Each step runs only if the one before it succeeded: find the config root, step into its
    // children, then find the software element.
    ASSERT_TRUE(doc.FindElement(u"config") && doc.EnterElement() && doc.FindElement(u"software"));
    EXPECT_EQ(doc.AttributeValue(u"name"), u"Tastra");
}

TEST_F(ShippedData, EveryLayoutLoadsWithConsistentKeys) {
    for (const KeyboardEntry& entry : m_catalogue.KeyboardList()) {
        SCOPED_TRACE(U8(entry.layoutName));
        const std::string path = U8(m_catalogue.LayoutPath(entry.layoutName));
        ASSERT_TRUE(fs::exists(path)) << "missing layout " << path;
        // Definition() is read after LoadLayout, so it describes the board of this deviceType.
        ASSERT_TRUE(m_catalogue.LoadLayout(entry.deviceType)) << path;
        const KeyboardDefinition d = m_catalogue.Definition();

        // A layout that is absent from kModels gets no fixed count check here, but the raw element
        // count below still applies to it.
        for (const auto& model : kModels) {
            if (U8(entry.layoutName) == model.layout) {
                EXPECT_EQ(d.keys.size(), model.keys);
            }
        }
        // Every key element was taken (none refused for its row_col).
        EXPECT_EQ(static_cast<int>(d.keys.size()), CountKeyElements(path));
        // Masking and then comparing with both bits requires both pages to be present; other flag
        // bits may be set as well.
        EXPECT_EQ(d.pageFlags & (KeyboardDefinition::kPageKeys | KeyboardDefinition::kPageLight),
                  KeyboardDefinition::kPageKeys | KeyboardDefinition::kPageLight);

        // Codes and key indexes are unique; indexes fit every per-key table.
        std::set<int> codes, indexes;
        // The picture is placed at the origin so key rectangles are checked in picture
        // coordinates; for example, a pictureRect of (100,50)-(1100,450) gives (0,0)-(1000,400).
        const CRect picture(0, 0, d.pictureRect.Width(), d.pictureRect.Height());
        for (const KeyItem& key : d.keys) {
            // insert().second is false when the code is already in the set.
            EXPECT_TRUE(codes.insert(key.code).second) << "duplicate code " << key.code;
            const int index = d.KeyIndexOf(key.code);
            EXPECT_GE(index, 0);
            // KeyIndexOf gives the key's position in the per-key tables, so it must land in
            // 0..109.
            EXPECT_LT(index, kKeyPositions) << "key " << key.code;
            EXPECT_TRUE(indexes.insert(index).second) << "duplicate key index " << index;
            EXPECT_GT(key.code, 0);
            EXPECT_LE(key.code, 0xFF);
            EXPECT_FALSE(key.name.IsEmpty()) << key.code;
            CRect inside;
            // A key lies inside the picture exactly when its overlap with the picture equals its
            // own rectangle; empty rectangles are rejected separately.
            inside.IntersectRect(key.rect, picture);
            EXPECT_TRUE(!key.rect.IsRectEmpty() && inside == key.rect) << "key " << key.code << " outside the picture";
        }
        // No two keys share a grid cell, and every cell lies inside the
        // layout's row and column counts.
        int filled = 0;
        // Scans the whole fixed grid. Since a cell holds one key, two keys sharing a cell would
        // leave the filled count below the key count.
        for (int r = 0; r < KeyboardDefinition::kGridRows; ++r)
            for (int c = 0; c < KeyboardDefinition::kGridColumns; ++c) {
                if (d.GridAt(r, c) == KeyboardDefinition::kNoKey) continue;
                ++filled;
                EXPECT_LT(r, d.rowCount) << "row " << r;
                EXPECT_LT(c, d.columnCount) << "column " << c;
            }
        EXPECT_EQ(filled, static_cast<int>(d.keys.size()));

        // The picture: generated, of the layout's size, and on screen.
        const std::string image = DataFile("skins/theme1/" + U8(paths::NormalizeRelative(d.pictureImage)));
        int width = 0, height = 0;
        ASSERT_TRUE(PngSize(image, width, height)) << image;
        EXPECT_EQ(width, d.pictureRect.Width());
        EXPECT_EQ(height, d.pictureRect.Height());
        // Together with the two checks below, keeps the picture's origin and far edges within a
        // 1280 by 720 area.
        EXPECT_TRUE(CRect(0, 0, 1280, 720).PtInRect(d.pictureRect.TopLeft()));
        EXPECT_LE(d.pictureRect.right, 1280);
        EXPECT_LE(d.pictureRect.bottom, 720);
    }
}

TEST_F(ShippedData, EveryBoardOffersTheExpectedLightingModes) {
    // Attribute bits a mode may carry; the union over all of a board's modes must include all
    // four.
    constexpr int kCustom = 0x100, kMusic = 0x200, kScreen = 0x400, kGrid = 0x800;
    for (const KeyboardEntry& entry : m_catalogue.KeyboardList()) {
        SCOPED_TRACE(U8(entry.layoutName));
        ASSERT_TRUE(m_catalogue.LoadLayout(entry.deviceType));
        const KeyboardDefinition d = m_catalogue.Definition();
        std::set<int> numbers, names;
        int bits = 0;
        for (const LightModeInfo& info : d.lightModes) {
            EXPECT_TRUE(numbers.insert(info.mode).second) << "mode " << info.mode << " twice";
            // Names are numeric strings. std::stoi throws on one that is not, which fails the
            // test.
            names.insert(std::stoi(U8(info.name)));
            bits |= info.attribute;
        }
        // Static, breathing, wave, ripple, reactive, spectrum cycle, option
        // grid, per-key custom, music, screen colour.
        for (int id = 1001; id <= 1010; ++id) EXPECT_TRUE(names.count(id)) << "mode name " << id;
        EXPECT_EQ(bits & (kCustom | kMusic | kScreen | kGrid), kCustom | kMusic | kScreen | kGrid);
        // The default mode must be one of the board's listed modes.
        EXPECT_NE(d.FindLightMode(d.defaultMode), nullptr);
        EXPECT_GT(d.brightnessMax, 0);
        EXPECT_GT(d.speedMax, 0);
        EXPECT_LE(d.defaultBrightness, d.brightnessMax);
        EXPECT_LE(d.defaultSpeed, d.speedMax);
        EXPECT_TRUE(d.rgbKeyboard);
        // Device types 201 to 299 form the second family, which covers the K87 and K68 rows of
        // kModels.
        if (entry.deviceType >= 201 && entry.deviceType <= 299) {
            // The second family's single colour mode is 4, its raw-byte
            // option-grid mode 9.
            ASSERT_NE(d.FindLightMode(4), nullptr);
            // Mode 4 must be named 1001, the first id in the range above.
            EXPECT_EQ(d.FindLightMode(4)->name, u"1001");
            ASSERT_NE(d.FindLightMode(9), nullptr);
            EXPECT_NE(d.FindLightMode(9)->attribute & kGrid, 0);
        }
    }
}

}  // namespace

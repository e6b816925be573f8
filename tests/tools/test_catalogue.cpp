// What the packages derive from the device catalogue: udev rules that grant
// the seat's user each catalogued board and nothing else, and the AppStream
// modaliases that let a software centre offer the program for that board.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <sstream>

#include "model/KeyboardCatalogue.h"
#include "tests/support/TestEnv.h"

namespace {

std::string Tool() {
    return testenv::BinDir() + "/tastra-catalogue";
}

// The ids each rule line grants; fails the test on any other kind of line.
std::set<std::string> Granted(const std::string& rules) {
    std::set<std::string> ids;
    std::istringstream lines(rules);
    const std::regex rule(R"re(SUBSYSTEM=="hidraw", KERNELS=="\*:([0-9A-F]{4}):([0-9A-F]{4})\.\*", TAG\+="uaccess")re");
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::smatch m;
        EXPECT_TRUE(std::regex_match(line, m, rule)) << line;
        if (!m.empty()) ids.insert(m[1].str() + ":" + m[2].str());
    }
    return ids;
}

// The ids of a catalogue as the program's reader sees them.
std::set<std::string> ReaderIds(const std::string& root) {
    KeyboardCatalogue catalogue;
    catalogue.SetDataRoot(CString::FromUtf8(root));
    EXPECT_TRUE(catalogue.ReadDeviceCatalogue());
    std::set<std::string> ids;
    for (const auto& mode : catalogue.ModeList()) {
        char id[16];
        std::snprintf(id, sizeof id, "%04X:%04X", static_cast<unsigned>(mode.vendorId),
                      static_cast<unsigned>(mode.productId));
        ids.insert(id);
    }
    return ids;
}

std::string RunTool(const std::string& root, const std::string& kind, int expectedExit = 0) {
    std::string out, err;
    EXPECT_EQ(testenv::RunProcess({Tool(), root, kind}, &out, &err), expectedExit) << err;
    return out;
}

}  // namespace

TEST(CatalogueToolTest, RulesAndModaliasesFromAHandWrittenCatalogue) {
    std::string dir = testenv::MakeTempDir("catalogue");
    testenv::WriteFile(dir + "/config.xml", R"(<?xml version="1.0" encoding="utf-8"?>
<config><device.info>
  <keyboard name="Board A" device_type="100" device_info="a">
    <mode value="0" vid="0x1209" pid="0x0001" product_name="Board A"/>
  </keyboard>
  <!-- <mode value="0" vid="0xdead" pid="0xbeef"/> -->
  <keyboard name="Board B" device_type="201" device_info="b">
    <mode value="0" vid="1209" pid="2"/>
    <mode pid='0x0003' value="1" vid="0x1209"/>
    <mode value="2" vid="0x1209" pid="0x0004"/>
    <mode value="2" vid="0x1209" pid="0x0004"/>
    <mode value="2" vid="0x1209" pid="zz"/>
    <mode value="2" vid="0x1209" pid="0x10004"/>
  </keyboard>
</device.info></config>
)");
    // Commented-out, unusable and oversized ids grant nothing; duplicates once.
    EXPECT_EQ(Granted(RunTool(dir, "udev-rules")),
              (std::set<std::string>{"1209:0001", "1209:0002", "1209:0003", "1209:0004"}));

    // A cable and a receiver are USB devices; Bluetooth is matched on the HID bus.
    std::string aliases = RunTool(dir, "modaliases");
    EXPECT_NE(aliases.find("<modalias>usb:v1209p0001d*</modalias>"), std::string::npos) << aliases;
    EXPECT_NE(aliases.find("<modalias>usb:v1209p0003d*</modalias>"), std::string::npos) << aliases;
    EXPECT_NE(aliases.find("<modalias>hid:b0005g*v00001209p00000004</modalias>"), std::string::npos) << aliases;
    EXPECT_EQ(aliases.find("10004"), std::string::npos) << aliases;

    EXPECT_EQ(RunTool(dir, "models"), "a\nb\n");
}

TEST(CatalogueToolTest, UnreadableCatalogueAndBadUsage) {
    std::string dir = testenv::MakeTempDir("catalogue-missing");
    EXPECT_EQ(RunTool(dir, "udev-rules", 1), "");
    RunTool(dir, "everything", 2);
}

TEST(CatalogueToolTest, BuiltRulesGrantExactlyTheShippedCatalogue) {
    std::string rules = testenv::BinDir() + "/../lib/udev/rules.d/60-tastra.rules";
    ASSERT_TRUE(testenv::FileExists(rules));
    std::set<std::string> expected = ReaderIds(testenv::SourceDir() + "/data");
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(Granted(testenv::ReadFile(rules)), expected);
}

TEST(CatalogueToolTest, ReadmeListsTheShippedKeyboards) {
    const std::string table = RunTool(testenv::SourceDir() + "/data", "keyboards");
    ASSERT_FALSE(table.empty());
    EXPECT_NE(testenv::ReadFile(testenv::SourceDir() + "/README.md").find(table), std::string::npos)
        << "README.md's table of keyboards differs from the catalogue; it should read:\n"
        << table;
}

/*
 * Tests the autostart entry: how an executable path is turned into a desktop-entry Exec value, and
 * the enable, disable and enable-again cycle on the entry file. The second test points
 * XDG_CONFIG_HOME at a fresh temporary folder and sets the product name before asking for
 * EntryPath, because the entry's location is derived from both. Both settings are process-wide and
 * stay in place after the test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/Autostart.h"
#include "platform/Paths.h"
#include "tests/support/TestEnv.h"

namespace {

// Each case shows one rule: a plain path stays bare; a space or apostrophe forces double quotes; a
// percent sign is doubled; a newline becomes a backslash-n inside quotes; non-ASCII text passes
// unchanged.
TEST(AutostartTest, ExecIsQuotedAsDesktopEntriesRequire) {
    struct {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/usr/bin/tastra", "/usr/bin/tastra"},
        {"/opt/My Apps/tastra", "\"/opt/My Apps/tastra\""},
        {"/opt/100%/tastra", "/opt/100%%/tastra"},
        {"/opt/it's/tastra", "\"/opt/it's/tastra\""},
        // Inside quotes " ` $ \ take a backslash, and the string escapes
        // double every backslash again.
        {"/opt/a$b/tastra", "\"/opt/a\\\\$b/tastra\""},
        {"/opt/a\"b/tastra", "\"/opt/a\\\\\"b/tastra\""},
        {"/opt/a\\b/tastra", "\"/opt/a\\\\\\\\b/tastra\""},
        {"/opt/a\nb/tastra", "\"/opt/a\\nb/tastra\""},
        {"/opt/Ünïcode/tastra", "/opt/Ünïcode/tastra"},
    };
    // The path goes in and out through UTF-8, so the non-ASCII case also checks that the
    // conversion keeps its bytes.
    for (auto& c : cases) EXPECT_EQ(autostart::ExecValue(CString::FromUtf8(c.path)).ToUtf8(), c.exec) << c.path;
}

TEST(AutostartTest, EnableDisableAndEnableAgain) {
    std::string config = testenv::MakeTempDir("config");
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    paths::SetProductName(u"Tastra");
    const std::string entry = config + "/autostart/Tastra.desktop";
    EXPECT_EQ(autostart::EntryPath().ToUtf8(), entry);
    EXPECT_FALSE(autostart::IsEnabled());

    // The name holds a newline followed by an Exec line; the checks below require it to be written
    // escaped inside Name= and require that no line starts with Exec=rm.
    ASSERT_TRUE(autostart::Enable(u"/opt/My Apps/tastra", u"Evil\nExec=rm -rf ~"));
    EXPECT_TRUE(autostart::IsEnabled());
    std::string text = testenv::ReadFile(entry);
    // rfind from position 0 only matches at the start, so this checks that the file begins with
    // the group header.
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nExec=\"/opt/My Apps/tastra\"\n"), std::string::npos) << text;
    // A line break in the name cannot add a line of its own.
    EXPECT_NE(text.find("\nName=Evil\\nExec=rm -rf ~\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("\nExec=rm"), std::string::npos) << text;

    EXPECT_TRUE(autostart::Disable());
    EXPECT_FALSE(autostart::IsEnabled());
    EXPECT_FALSE(testenv::FileExists(entry));
    // A second Disable still reports success although the file is already gone.
    EXPECT_TRUE(autostart::Disable());  // nothing left to remove is fine

    // Enabling again after Disable writes the entry anew; this path needs no quoting, so Exec is
    // bare.
    ASSERT_TRUE(autostart::Enable(u"/usr/bin/tastra", u"Tastra"));
    EXPECT_TRUE(autostart::IsEnabled());
    EXPECT_NE(testenv::ReadFile(entry).find("\nExec=/usr/bin/tastra\n"), std::string::npos);
    autostart::Disable();
}

}  // namespace

/*
 * Tests the settings store and the start-up language choice against a settings.ini in a fresh
 * config folder per test. SetUp points XDG_CONFIG_HOME at a new temp folder and sets the product
 * name, so the store's file is <config>/Tastra/settings.ini, which File() also names. SetUp also
 * clears the three locale variables, so each case decides the locale alone. TearDown puts
 * g_languageId back to English, because ChooseStartupLanguage sets that global and later tests
 * start from it. The cases cover decimal parsing, the first run's choice from the locale and how
 * it is kept, stored values used as they are, and a store that cannot be opened or created.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "app/AppSettings.h"
#include "app/Language.h"
#include "platform/Paths.h"
#include "tests/support/TestEnv.h"

// Readable failure messages for the UTF-16 strings.
void PrintTo(const CString& text, std::ostream* out) {
    *out << '"' << text.ToUtf8() << '"';
}

namespace {

class AppSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_config = testenv::MakeTempDir("config");
        // Overwrite is on (1), so every test gets its own folder even when an earlier test left
        // the variable set.
        setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
        paths::SetProductName(u"Tastra");
        // A LANG left over from the shell or an earlier case would otherwise decide the first-run
        // language in the cases below.
        for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(var);
    }
    void TearDown() override { g_languageId = kLanguageEnglish; }

    std::string File() const { return m_config + "/Tastra/settings.ini"; }
    void WriteRaw(const std::string& bytes) const {
        // mkdir fails harmlessly once the folder exists; WriteRaw plants exact bytes, CRLF
        // included, without going through the store.
        mkdir((m_config + "/Tastra").c_str(), 0700);
        testenv::WriteFile(File(), bytes);
    }
    std::string m_config;
};

TEST_F(AppSettingsTest, IntegersReadAsDecimalText) {
    struct {
        const char16_t* text;
        int value;
    } cases[] = {
        {u"2", 2},
        {u"  12abc", 12},
        {u"abc", 0},
        {u"-3", -3},
        {u"+7", 7},
        {u"", 0},
        {u"0x10", 0},
        {u"99999999999", INT_MAX},
        {u"-99999999999", INT_MIN},
    };
    // Leading spaces are skipped and digits are read up to the first other character: "  12abc"
    // gives 12, "0x10" stops at the x and gives 0, and values past the int range clamp to INT_MAX
    // or INT_MIN instead of wrapping.
    for (auto& c : cases) EXPECT_EQ(ParseDecimal(c.text), c.value) << CString(c.text).ToUtf8();

    // A missing store is created on the first read.
    EXPECT_EQ(ReadRegistryInt(u"exit_mode"), 0);
    // The first read alone creates the missing file.
    EXPECT_TRUE(testenv::FileExists(File()));
    WriteRegistryString(u"exit_mode", u"2");
    EXPECT_EQ(ReadRegistryInt(u"exit_mode"), 2);
    WriteRegistryString(u"exit_mode", u"x");
    // A value that is not a number reads as 0, the same as a missing one.
    EXPECT_EQ(ReadRegistryInt(u"exit_mode"), 0);
}

TEST_F(AppSettingsTest, FirstRunStoresTheLanguageOfTheLocale) {
    struct {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        int expected;
    } cases[] = {
        {nullptr, nullptr, "en_US.UTF-8", kLanguageEnglish},
        {nullptr, nullptr, "de_DE.UTF-8", kLanguageFrench},
        {nullptr, nullptr, "fr_FR.UTF-8", kLanguageFrench},
        {nullptr, nullptr, "zh_CN.UTF-8", kLanguageFrench},
        {nullptr, nullptr, "C", kLanguageEnglish},
        {nullptr, nullptr, "C.UTF-8", kLanguageEnglish},
        {nullptr, nullptr, "POSIX", kLanguageEnglish},
        {nullptr, nullptr, nullptr, kLanguageEnglish},
        {"de_DE.UTF-8", "en_US.UTF-8", "en_US.UTF-8", kLanguageFrench},  // LC_ALL first
        {"", "en_GB.UTF-8", "fr_FR.UTF-8", kLanguageEnglish},            // empty means unset
        {nullptr, "", "es_ES.UTF-8", kLanguageFrench},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + "/" + (c.lcMessages ? c.lcMessages : "-") + "/" +
                     (c.lang ? c.lang : "-"));
        // Removing the file makes each case a first run; otherwise the LCID stored by the previous
        // case would win over the locale.
        unlink(File().c_str());
        const char* vars[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
        const char* values[] = {c.lcAll, c.lcMessages, c.lang};
        // A null value means the variable is unset, so no value from the previous case leaks into
        // this one.
        for (int i = 0; i < 3; ++i) values[i] ? setenv(vars[i], values[i], 1) : unsetenv(vars[i]);
        // 0 here shows there is no stored language yet, so the choice below is a first run.
        EXPECT_EQ(ReadLanguageSetting(), 0);
        EXPECT_EQ(ChooseStartupLanguage(), c.expected);
        EXPECT_EQ(g_languageId.load(), c.expected);
        EXPECT_EQ(ReadRegistryInt(u"LCID"), c.expected);
        // The next start keeps it, whatever the locale says then.
        setenv("LC_ALL", c.expected == kLanguageEnglish ? "fr_FR" : "en_US", 1);
        // LC_ALL now names the other language, yet the stored value still decides.
        EXPECT_EQ(ChooseStartupLanguage(), c.expected);
    }
}

TEST_F(AppSettingsTest, StoredLanguageIsUsedAsItIs) {
    setenv("LANG", "en_US.UTF-8", 1);
    struct {
        const char* file;
        int expected;
        const char* after;  // file content after start-up
    } cases[] = {
        {"LCID=1036\r\n", 1036, "LCID=1036\r\n"},
        {"LCID=2052\r\n", 2052, "LCID=2052\r\n"},  // not checked against the known two
        // A store without the value, or with a damaged one, is a first run.
        {"exit_mode=1\r\n", 1033, "exit_mode=1\r\nLCID=1033\r\n"},
        {"LCID=abc\r\nexit_mode=1\r\n", 1033, "LCID=1033\r\nexit_mode=1\r\n"},
        {"", 1033, "LCID=1033\r\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Each case overwrites the whole file with its bytes before start-up reads it.
        WriteRaw(c.file);
        EXPECT_EQ(ChooseStartupLanguage(), c.expected);
        // A damaged LCID line is rewritten in place and a missing one is appended; the other lines
        // are kept as they were, with their CRLF endings.
        EXPECT_EQ(testenv::ReadFile(File()), c.after);
    }
}

TEST_F(AppSettingsTest, UnopenableStoreMeansEnglishAndNoWrites) {
    setenv("LANG", "de_DE.UTF-8", 1);
    mkdir((m_config + "/Tastra").c_str(), 0700);
    // A folder at the file's path leaves the store unopenable; the calls below must still return
    // English and 0.
    mkdir(File().c_str(), 0700);  // a folder where the file should be
    EXPECT_EQ(ReadLanguageSetting(), kLanguageEnglish);
    EXPECT_EQ(ChooseStartupLanguage(), kLanguageEnglish);
    EXPECT_EQ(ReadRegistryInt(u"exit_mode"), 0);
    WriteRegistryString(u"exit_mode", u"1");
    struct stat st {};
    ASSERT_EQ(stat(File().c_str(), &st), 0);
    // The write did not replace the folder with a file.
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    // A store that cannot even be created (its folder's place is taken by a
    // file) also means English.
    testenv::WriteFile(m_config + "/Blocked", "");
    // The store's folder becomes <config>/Blocked, where a plain file already sits, so the folder
    // cannot be created; the name is restored afterwards.
    paths::SetProductName(u"Blocked");
    EXPECT_EQ(ChooseStartupLanguage(), kLanguageEnglish);
    paths::SetProductName(u"Tastra");
}

}  // namespace

/*
 * Tests path helpers: normalising relative names, the fallback product name used in paths, the
 * data folder chosen from XDG_DATA_HOME or TASTRA_DATA_ROOT, and creating private folders. The
 * tests set process-wide environment variables and the global product name, which later tests in
 * the same process still see; the product-name test puts the name back to "Tastra" at its end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/Paths.h"
#include "tests/support/TestEnv.h"

// Backslashes become slashes, runs of separators collapse to one and a leading separator is
// dropped.
TEST(PathsTest, RelativeNamesAreNormalised) {
    struct {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"icon\\icon_keyboard.png", u"icon/icon_keyboard.png"},
        {u"icon//icon_pc.png", u"icon/icon_pc.png"},
        {u"keyboard\\\\k87.png", u"keyboard/k87.png"},
        {u"\\skins\\theme1\\x.png", u"skins/theme1/x.png"},
    };
    for (auto& c : cases) EXPECT_EQ(paths::NormalizeRelative(c.in), CString(c.out));
}

// Names that cannot be a single path component make PathProductName fall back to "Tastra", while
// ProductName keeps the name as given.
TEST(PathsTest, UnusableProductNamesFallBackForPaths) {
    const char16_t* bad[] = {u"", u".", u"..", u"a/b"};
    for (auto* name : bad) {
        paths::SetProductName(name);
        EXPECT_EQ(paths::PathProductName(), CString(u"Tastra"));
        EXPECT_EQ(paths::ProductName(), CString(name));  // still shown as it is
    }
    // Too long for a file name once " Files" or ".desktop" is added.
    paths::SetProductName(CString(201, u'x'));
    EXPECT_EQ(paths::PathProductName(), CString(u"Tastra"));
    // 200 characters is the longest name kept: 201 falls back, 200 stays.
    paths::SetProductName(CString(200, u'x'));
    EXPECT_EQ(paths::PathProductName(), CString(200, u'x'));
    paths::SetProductName(u"Tastra Pro");
    EXPECT_EQ(paths::PathProductName(), CString(u"Tastra Pro"));
    // Restores the default so later tests get the expected folder names.
    paths::SetProductName(u"Tastra");
}

TEST(PathsTest, DataFolderFollowsXdgAndRootEnvironment) {
    std::string home = testenv::MakeTempDir("xdg");
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    // The folder is the product name plus " Files" under XDG_DATA_HOME, with a trailing slash.
    EXPECT_EQ(paths::DataFolder().ToUtf8(), home + "/Tastra Files/");
    // Once set, TASTRA_DATA_ROOT takes precedence, and DataPath normalises the backslash in the
    // relative part.
    setenv("TASTRA_DATA_ROOT", "/opt/x", 1);
    EXPECT_EQ(paths::DataPath(u"layouts\\k87.xml").ToUtf8(), "/opt/x/layouts/k87.xml");
    std::string nested = home + "/a/b/c";
    // Three levels are created beneath a folder that exists.
    EXPECT_TRUE(paths::CreateFolderTree(CString::FromUtf8(nested)));
    EXPECT_TRUE(testenv::FileExists(nested));
}

// The data folder and its sub-folders are private; ones left readable by
// others (an earlier version made them 0755) are tightened.
TEST(PathsTest, DataFoldersArePrivateAndTightened) {
    const std::string root = testenv::MakeTempDir("private");
    const std::string data = root + "/share/Tastra Files/";
    // Creates the data folder and its db sub-folder, each with mode 0700.
    ASSERT_TRUE(paths::CreatePrivateFolders(CString::FromUtf8(data), u"db"));
    auto mode = [](const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? static_cast<unsigned>(info.st_mode & 0777) : 0u;
    };
    EXPECT_EQ(mode(data), 0700u);
    EXPECT_EQ(mode(data + "db"), 0700u);
    // Both folders are loosened, then the call is repeated with a trailing slash on the
    // sub-folder; both must come back as 0700.
    ASSERT_EQ(::chmod(data.c_str(), 0755), 0);
    ASSERT_EQ(::chmod((data + "db").c_str(), 0775), 0);
    ASSERT_TRUE(paths::CreatePrivateFolders(CString::FromUtf8(data), u"db/"));
    EXPECT_EQ(mode(data), 0700u);
    EXPECT_EQ(mode(data + "db"), 0700u);
    // A file where the folder should be is no folder.
    testenv::WriteFile(root + "/file", "x");
    // A regular file at the target path makes the call fail.
    EXPECT_FALSE(paths::CreatePrivateFolders(CString::FromUtf8(root + "/file")));
}

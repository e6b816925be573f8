/*
 * Drives the settings store against a fresh temporary XDG_CONFIG_HOME per test and checks the
 * stored file byte for byte, with CRLF line ends. The fixture points the variable at the folder
 * and resets the product name, and its helpers write raw bytes in the file's place or read a value
 * with a sentinel for a miss. The tests go through creation, round trips, damaged and oversized
 * files, a folder or FIFO in the file's place, text that would break a line, folder choice by
 * product name, concurrent writers and a reader that takes no lock.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/Paths.h"
#include "platform/Settings.h"
#include "tests/support/TestEnv.h"

// Readable failure messages for the UTF-16 strings.
void PrintTo(const CString& text, std::ostream* out) {
    *out << '"' << text.ToUtf8() << '"';
}

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_config = testenv::MakeTempDir("config");
        // Overwrite is set, so an inherited value never wins; each test gets a new temporary
        // folder, so no file carries over from an earlier test.
        setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
        paths::SetProductName(u"Tastra");
    }
    // The product name outlasts a test, and one test changes it, so it is put back here for the
    // tests that follow.
    void TearDown() override { paths::SetProductName(u"Tastra"); }

    std::string Folder() const { return m_config + "/Tastra"; }
    std::string File() const { return Folder() + "/settings.ini"; }
    void WriteRaw(const std::string& bytes) const {
        // A failing mkdir for a folder that already exists is ignored, so WriteRaw can be called
        // again within one test, as the damaged-file loop does.
        mkdir(Folder().c_str(), 0700);
        testenv::WriteFile(File(), bytes);
    }
    static CString Read(const char16_t* name) {
        CString value = u"<none>";
        settings::ReadValue(name, &value);
        return value;
    }
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        if (DIR* d = opendir(Folder().c_str())) {
            // Names starting with '.' are skipped: this drops "." and ".." along with any hidden
            // entry.
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.') names.emplace_back(e->d_name);
            closedir(d);
        }
        return names;
    }

    std::string m_config;
};

TEST_F(SettingsTest, OpenCreatesAnEmptyStoreOnce) {
    EXPECT_EQ(settings::SettingsFilePath().ToUtf8(), File());
    // The first Open finds nothing and creates an empty file; the second finds that file and only
    // opens it.
    EXPECT_EQ(settings::Open(), settings::OpenResult::Created);
    EXPECT_TRUE(testenv::FileExists(File()));
    EXPECT_EQ(testenv::ReadFile(File()), "");
    EXPECT_EQ(settings::Open(), settings::OpenResult::Opened);
}

TEST_F(SettingsTest, ValuesRoundTripAndKeepEachOther) {
    EXPECT_TRUE(settings::WriteValue(u"LCID", u"1036"));
    EXPECT_TRUE(settings::WriteValue(u"exit_mode", u"2"));
    // The file keeps the first spelling, "LCID", as the byte check below shows.
    EXPECT_TRUE(settings::WriteValue(u"lcid", u"1033"));  // same value, other case
    EXPECT_EQ(Read(u"LCID"), CString(u"1033"));
    EXPECT_EQ(Read(u"EXIT_MODE"), CString(u"2"));
    EXPECT_EQ(Read(u"missing"), CString(u"<none>"));
    // Lines keep the order they were first written in, and each ends in CRLF.
    EXPECT_EQ(testenv::ReadFile(File()), "LCID=1033\r\nexit_mode=2\r\n");
    // Replaced by rename: no temporary file is left beside it.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"settings.ini"});
}

TEST_F(SettingsTest, DamagedFilesLoseOnlyWhatIsDamaged) {
    // Each case's bytes go in unchanged, embedded NULs included, because the explicit lengths 16
    // and 22 stop std::string from cutting at the first NUL. A line holding a NUL is dropped while
    // the line before it survives, a line with no '=' yields nothing, and a section header is
    // skipped while blanks around the name and the value are trimmed, so "  exit_mode =  1 " reads
    // as "1".
    struct {
        const char* what;
        std::string bytes;
        const char16_t* exitMode;  // what "exit_mode" reads as
    } cases[] = {
        {"binary garbage", std::string("\x01\xff\xfe\x00\x80garbage\n\x00\x00", 16), u"<none>"},
        {"NUL inside a line", std::string("exit_mode=1\r\nLC\0ID=5\r\n", 22), u"1"},
        {"no equals signs", "LCID\nexit_mode\n", u"<none>"},
        {"last line cut off", "exit_mode=1\r\nLCI", u"1"},
        {"section header and blanks", "[Tastra]\n  exit_mode =  1 \n", u"1"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteRaw(c.bytes);
        // Damaged content still opens; only a file that cannot be read at all yields Failed.
        EXPECT_EQ(settings::Open(), settings::OpenResult::Opened);
        EXPECT_EQ(Read(u"LCID"), CString(u"<none>"));
        EXPECT_EQ(Read(u"exit_mode"), CString(c.exitMode));
        // Writing repairs the file and keeps what could be read.
        EXPECT_TRUE(settings::WriteValue(u"LCID", u"1033"));
        EXPECT_EQ(Read(u"LCID"), CString(u"1033"));
        EXPECT_EQ(Read(u"exit_mode"), CString(c.exitMode));
    }
}

// Lines the program does not own survive a write; a file over the size
// limit is refused, never replaced by one holding only the new value.
TEST_F(SettingsTest, WritesKeepForeignLinesAndRefuseOversizedFiles) {
    WriteRaw("; written by hand\r\nexit_mode=0\r\n[Other]\r\ncolour=red\r\n");
    EXPECT_TRUE(settings::WriteValue(u"exit_mode", u"1"));
    EXPECT_TRUE(settings::WriteValue(u"LCID", u"1036"));
    EXPECT_EQ(testenv::ReadFile(File()), "; written by hand\r\nexit_mode=1\r\n[Other]\r\ncolour=red\r\nLCID=1036\r\n");

    // A little over 100000 bytes exceeds the store's size limit, so Open fails and the write is
    // refused.
    const std::string large = std::string(100000, 'x') + "\nexit_mode=1\n";
    WriteRaw(large);
    EXPECT_EQ(settings::Open(), settings::OpenResult::Failed);
    EXPECT_FALSE(settings::WriteValue(u"LCID", u"1033"));
    // Byte for byte the same: the refused write did not shorten or replace the file.
    EXPECT_EQ(testenv::ReadFile(File()), large);
}

TEST_F(SettingsTest, UnreadableStoreIsNeverOverwritten) {
    // A folder and a FIFO in place of the file: neither may be replaced, and
    // the FIFO must not block the read.
    for (bool fifo : {false, true}) {
        // After each round, stat shows that the folder or FIFO is still in place, and the cleanup
        // removes it so that the next round's mkdir or mkfifo can succeed.
        SCOPED_TRACE(fifo ? "fifo" : "folder");
        mkdir(Folder().c_str(), 0700);
        ASSERT_EQ(fifo ? mkfifo(File().c_str(), 0600) : mkdir(File().c_str(), 0700), 0);
        EXPECT_EQ(settings::Open(), settings::OpenResult::Failed);
        EXPECT_EQ(Read(u"LCID"), CString(u"<none>"));
        EXPECT_FALSE(settings::WriteValue(u"LCID", u"1033"));
        struct stat st {};
        ASSERT_EQ(stat(File().c_str(), &st), 0);
        EXPECT_TRUE(fifo ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode));
        if (fifo)
            unlink(File().c_str());
        else
            rmdir(File().c_str());
    }
}

TEST_F(SettingsTest, TextThatWouldBreakTheLineFormatIsRefused) {
    // The file holds exactly one known line first, so the final check shows that no refused write
    // touched it.
    ASSERT_TRUE(settings::WriteValue(u"exit_mode", u"1"));
    struct {
        const char16_t* name;
        CString text;
    } cases[] = {
        {u"", u"1"},
        {u"a=b", u"1"},
        {u"x\ny", u"1"},
        {u"exit_mode", u"0\r\nLCID=1036"},
        {u"exit_mode", CString(u"0\0LCID", 6)},
    };
    // Refused, in order: an empty name, a name holding '=', a name holding a newline, a value
    // whose CRLF would add a second line, and a value whose NUL the length-6 constructor keeps.
    for (auto& c : cases) EXPECT_FALSE(settings::WriteValue(c.name, c.text)) << CString(c.name).ToUtf8();
    EXPECT_EQ(testenv::ReadFile(File()), "exit_mode=1\r\n");
}

TEST_F(SettingsTest, ProductNameChoosesTheFolder) {
    paths::SetProductName(u"Tastra Pro");
    EXPECT_TRUE(settings::WriteValue(u"LCID", u"1036"));
    EXPECT_TRUE(testenv::FileExists(m_config + "/Tastra Pro/settings.ini"));
    // A name that would leave the config folder is not used; the path falls back to the fixture's
    // default folder, not to the folder of the previous name.
    paths::SetProductName(u"../outside");
    EXPECT_EQ(settings::SettingsFilePath().ToUtf8(), File());
}

TEST_F(SettingsTest, ConcurrentWritersLoseNothing) {
    // Four threads write 15 names each, 60 distinct names in all; every write rewrites the whole
    // file, so writers have to be serialized or one thread's rewrite could drop another thread's
    // value.
    constexpr int kThreads = 4, kEach = 15;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i)
                settings::WriteValue(CString::FromUtf8("v" + std::to_string(t) + "_" + std::to_string(i)),
                                     CString::FromInt(i));
        });
    }
    for (auto& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kEach; ++i)
            EXPECT_EQ(Read(CString::FromUtf8("v" + std::to_string(t) + "_" + std::to_string(i))), CString::FromInt(i));
}

TEST_F(SettingsTest, ReadersNeverSeeAHalfWrittenFile) {
    // Reads the file directly, without the store's lock, while it is being
    // rewritten: every snapshot must be one whole version.
    const CString padding(4000, u'p');
    // A line of 4000 characters makes each rewrite large enough that a file written in place could
    // be caught half done.
    ASSERT_TRUE(settings::WriteValue(u"padding", padding));
    const std::string whole = "padding=" + padding.ToUtf8() + "\r\n";
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done) {
            std::string bytes = testenv::ReadFile(File());
            // Only the prefix is compared: the padding line comes first in every version, and the
            // alternating LCID line follows it.
            if (bytes.compare(0, whole.size(), whole) != 0) ++torn;
        }
    });
    // Each of the 100 writes replaces the whole file, flipping LCID between two values.
    for (int i = 0; i < 100; ++i) settings::WriteValue(u"LCID", i % 2 ? u"1033" : u"1036");
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

}  // namespace

// Exports replace a file whole: an export that cannot be finished (here the
// file size limit stands in for a full disk) leaves the earlier file exactly
// as it was and no temporary file beside it; a finished one is private.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "exchange/MacroExchange.h"
#include "exchange/ProfileExchange.h"
#include "store/DataStore.h"
#include "tests/support/TestEnv.h"

namespace {

constexpr rlim_t kSizeLimit = 2000;

// Runs export in a child whose files may not grow beyond kSizeLimit bytes;
// the child's exit code is 0 when the export reported success.
int ExportWithSizeLimit(const std::function<bool()>& exportFile) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{kSizeLimit, kSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        _exit(exportFile() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int FilesIn(const std::string& folder) {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
    return count;
}

}  // namespace

TEST(ExchangeAtomic, AnUnfinishedExportLeavesTheEarlierFileWhole) {
    const std::string folder = testenv::MakeTempDir("atomic") + "/";
    ASSERT_EQ(::mkdir((folder + "db").c_str(), 0700), 0);
    DataStore store;
    ASSERT_TRUE(store.OpenOrCreate(CString::FromUtf8(folder), u"A"));
    ProfileRecord profile;
    const int profileId = store.AddProfile(profile);
    const int macro = store.AddMacro(u"m");
    std::vector<MacroStepRecord> steps;
    for (int i = 0; i < 60; ++i) steps.push_back({0, macro, 2 + i % 2, i, 4, 10, u"a step"});
    ASSERT_EQ(store.AddMacroSteps(steps), 60);
    for (int key = 4; key < 24; ++key)
        ASSERT_GT(store.SaveKeyAssignment({0, profileId, 0, key, 0, u"k", DataStore::kMacroKeyType, macro, 0, 0, u"m"}),
                  0);

    const std::string exports = testenv::MakeTempDir("exports") + "/";
    const std::string earlier = "<?xml version=\"1.0\"?>\r\n<profile/>\r\n";
    struct Case {
        const char* name;
        std::function<bool(const CString&)> write;
    };
    const Case cases[] = {
        {"profile",
         [&](const CString& path) { return ProfileExchange::WriteProfileFile(store, profileId, u"P", path); }},
        {"macro", [&](const CString& path) { return MacroExchange::WriteMacroFile(store, macro, path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = exports + c.name + ".xml";
        testenv::WriteFile(path, earlier);
        EXPECT_EQ(ExportWithSizeLimit([&] { return c.write(CString::FromUtf8(path)); }), 1);
        EXPECT_EQ(testenv::ReadFile(path), earlier);
        EXPECT_EQ(FilesIn(exports), 1);

        ASSERT_TRUE(c.write(CString::FromUtf8(path)));
        EXPECT_GT(testenv::ReadFile(path).size(), kSizeLimit);
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        std::filesystem::remove(path);
    }
}

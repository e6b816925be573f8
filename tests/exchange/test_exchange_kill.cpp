// An import killed with SIGKILL at random moments, 30 times over: after each
// kill the store passes SQLite's integrity check and holds whole imports
// only, never a profile without all its keys or macros without their
// profile.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "exchange/ProfileExchange.h"
#include "store/DataStore.h"
#include "tests/support/TestEnv.h"

// Handed to posix_spawn so the child gets this process's environment.
extern char** environ;

namespace {

constexpr int kRounds = 30;
// 1024 keys fill function layers 0 to 3, 256 keys each.
constexpr int kKeys = 1024;
constexpr int kMacros = 40;
constexpr int kStepsPerMacro = 40;

std::string LargeProfileFile() {
    std::string file = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<profile>\r\n<profileinfo name=\"big\"/>\r\n";
    file += "<keyitems>\r\n";
    for (int i = 0; i < kKeys; ++i) {
        // Only the first kMacros keys are macro keys.
        const bool macro = i < kMacros;
        // Key i goes to layer i/256 with code 1+i%256; for example, i=300 gives layer 1 and code
        // 45.
        file += "<item fn_layer=\"" + std::to_string(i / 256) + "\" key_code=\"" + std::to_string(1 + i % 256) +
                "\" layout_value=\"0\" layout_desc=\"k\" macro_type=\"" + (macro ? "3" : "1") + "\" macro_value=\"" +
                std::to_string(macro ? 1000 + i : 5) +
                "\" macro_value2=\"0\" macro_value3=\"0\" macro_desc=\"d\"/>\r\n";
    }
    file += "</keyitems>\r\n";
    for (int m = 0; m < kMacros; ++m) {
        file += "<macroinfo name=\"m" + std::to_string(m) + "\" macro_id=\"" + std::to_string(1000 + m) +
                "\" times=\"1\" type=\"1\" delaytime=\"0\">\r\n<macroitems>\r\n";
        for (int s = 0; s < kStepsPerMacro; ++s)
            file += "<item desc=\"a\" type=\"" + std::to_string(2 + s % 2) + "\" value=\"4\" delay_time=\"10\"/>\r\n";
        file += "</macroitems>\r\n</macroinfo>\r\n";
    }
    return file + "</profile>\r\n";
}

// Returns the child pid, or -1 on failure; readEnd is the pipe end carrying the child's stdout.
pid_t StartImporter(const std::string& folder, const std::string& file, int& readEnd) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    // Both ends are closed in the child after the dup, so only its stdout holds the write end.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    const std::string program = testenv::BinDir() + "/exchange_import_child";
    // The same model name as the test's OpenOrCreate, so child and test open the same store.
    std::string model = "Kill";
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(folder.c_str()), model.data(),
                    const_cast<char*>(file.c_str()), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    readEnd = fds[0];
    return pid;
}

// Callback for Execute with the sqlite3_exec row signature; it keeps the first column of a row as
// a number, and returning 0 lets the query go on.
int CollectInt(void* context, int columns, char** values, char**) {
    if (columns > 0 && values[0]) *static_cast<long long*>(context) = std::stoll(values[0]);
    return 0;
}

long long Count(DataStore& store, const char* sql) {
    // Stays -1 when no row comes back.
    long long value = -1;
    store.Execute(sql, CollectInt, &value);
    return value;
}

}  // namespace

TEST(ExchangeKill, AKilledImportLeavesWholeImportsOnly) {
    const std::string folder = testenv::MakeTempDir("kill") + "/";
    ASSERT_EQ(::mkdir((folder + "db").c_str(), 0700), 0);
    const std::string file = folder + "big.xml";
    testenv::WriteFile(file, LargeProfileFile());

    // How long one import takes here, so the kills land inside imports.
    long long importUs = 0;
    {
        DataStore store;
        ASSERT_TRUE(store.OpenOrCreate(CString::FromUtf8(folder), u"Kill"));
        const auto start = std::chrono::steady_clock::now();
        // This timing import stays in the store, so the rounds start from one complete profile.
        ASSERT_GT(ProfileExchange::ReadProfileFile(store, CString::FromUtf8(file)).profileId, 0);
        importUs =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    }

    // A fixed seed repeats the same kill moments on every run.
    std::mt19937 random(4242);
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int readEnd = -1;
        const pid_t pid = StartImporter(folder, file, readEnd);
        ASSERT_GT(pid, 0);
        char ready[6];
        // Blocks until the child has written its 6 bytes, so no kill lands before the child is
        // ready.
        ASSERT_EQ(::read(readEnd, ready, sizeof ready), 6);
        ::close(readEnd);
        // A random moment within the next two imports.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % static_cast<unsigned>(2 * importUs + 1)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A child that ended by itself before the kill fails the round.
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;

        DataStore store;
        ASSERT_TRUE(store.OpenOrCreate(CString::FromUtf8(folder), u"Kill"));
        std::string check;
        store.Execute(
            "PRAGMA integrity_check",
            [](void* context, int, char** values, char**) {
                *static_cast<std::string*>(context) += values[0] ? values[0] : "";
                return 0;
            },
            &check);
        EXPECT_EQ(check, "ok");
        const long long profiles = Count(store, "SELECT count(*) FROM t_profile_data");
        // The counts must be exact multiples of the profile count; with 3 profiles that means 120
        // macros, 3072 key rows and 4800 steps.
        EXPECT_EQ(Count(store, "SELECT count(*) FROM t_macro_data"), profiles * kMacros);
        EXPECT_EQ(Count(store, "SELECT count(*) FROM t_key_macro_data"), profiles * kKeys);
        EXPECT_EQ(Count(store, "SELECT count(*) FROM t_macrorecord"), profiles * kMacros * kStepsPerMacro);
    }
}

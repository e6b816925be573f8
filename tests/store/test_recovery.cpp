// A newer program's files are opened read-only and never touched, and the
// files the store writes are private to the user.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "store/DataStore.h"
#include "store/SQLiteDB.h"
#include "tests/store/StoreTestUtil.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;
using storetest::MakeDataFolder;
using storetest::QueryInt;

namespace {

CString U(const std::string& utf8) {
    return CString::FromUtf8(utf8);
}

std::vector<std::string> DamagedCopies(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder + "db")) {
        const std::string name = entry.path().filename().string();
        if (name.find(".damaged-") != std::string::npos) names.push_back(name);
    }
    return names;
}

unsigned ModeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<unsigned>(info.st_mode & 0777) : 0;
}

void MakeDatabase(const std::string& path, const char* sql) {
    SQLiteDB db;
    ASSERT_TRUE(db.Open(path.c_str(), SQLiteDB::kOpenReadWrite | SQLiteDB::kOpenCreate));
    ASSERT_EQ(db.Execute(sql), 0) << sql;
}

// The schema's statements as a new file gets them, from a store of its own.
void MakeCurrentDatabase(const std::string& folder, const CString& model) {
    DataStore store;
    ASSERT_TRUE(store.OpenOrCreate(U(folder), model));
}

}  // namespace

// A newer program's file: higher user_version, a newer version row, or
// columns this program does not know. It opens read-only, is read by column
// name, and its bytes never change.
TEST(StoreRecovery, NewerFilesOpenReadOnlyAndStayUntouched) {
    struct Case {
        const char* name;
        const char* sql;
    };
    const std::vector<Case> cases = {
        {"user_version", "PRAGMA user_version = 7;"},
        {"config version", "INSERT INTO t_configdata(profile, key, value) VALUES (1, 'version', '2.0.0');"},
        {"columns",
         "DROP TABLE t_profile_data; CREATE TABLE t_profile_data(colour TEXT, profile INTEGER PRIMARY KEY "
         "AUTOINCREMENT, status INTEGER, name TEXT, app TEXT, type INTEGER);"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = MakeDataFolder();
        const std::string path = folder + "db/Kb_data_v1.db";
        MakeCurrentDatabase(folder, u"Kb");
        MakeDatabase(path, c.sql);
        MakeDatabase(path,
                     "INSERT INTO t_profile_data(name, status, app, type) VALUES ('Mine', 1, '', 0); "
                     "PRAGMA journal_mode = DELETE;");
        const std::string before = testenv::ReadFile(path);

        DataStore store;
        ASSERT_TRUE(store.OpenOrCreate(U(folder), u"Kb"));
        EXPECT_EQ(store.LastOpenReport().state, StoreOpenState::ReadOnlyNewer);
        EXPECT_TRUE(store.IsReadOnly());
        std::vector<ProfileRecord> profiles;
        ASSERT_EQ(store.ListProfiles(profiles), 1);
        EXPECT_EQ(profiles[0].name.ToUtf8(), "Mine");
        EXPECT_EQ(profiles[0].status, 1);
        ProfileRecord profile;
        profile.name = u"new";
        EXPECT_EQ(store.AddProfile(profile), 0);
        EXPECT_FALSE(store.SetActiveProfile(profiles[0].profileId));
        store.Close();
        EXPECT_EQ(testenv::ReadFile(path), before);
        EXPECT_TRUE(DamagedCopies(folder).empty());
    }
}

// New files are private; an existing file readable by others is tightened.
TEST(StoreRecovery, DatabaseFilesArePrivate) {
    const std::string folder = MakeDataFolder();
    const std::string path = folder + "db/Kb_data_v1.db";
    {
        DataStore store;
        ASSERT_TRUE(store.OpenOrCreate(U(folder), u"Kb"));
        EXPECT_EQ(ModeOf(path), 0600u);
    }
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    DataStore store;
    ASSERT_TRUE(store.OpenOrCreate(U(folder), u"Kb"));
    EXPECT_EQ(store.LastOpenReport().state, StoreOpenState::Opened);
    EXPECT_EQ(ModeOf(path), 0600u);
}

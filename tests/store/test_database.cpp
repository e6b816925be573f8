// The access layer and the file rules: where a model's file lives, how it
// is created, opened, switched, deleted, and what every operation answers
// when the file or its folder is bad.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "store/DataStore.h"
#include "store/SQLiteAutoTransaction.h"
#include "store/SQLiteDB.h"
#include "store/SQLiteStatement.h"
#include "tests/store/StoreTestUtil.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;
using storetest::MakeDataFolder;
using storetest::QueryInt;
using storetest::QueryText;

namespace {

// Converts the UTF-8 paths the tests build as std::string into the CString that the store's folder
// and model arguments take.
CString U(const std::string& utf8) {
    return CString::FromUtf8(utf8);
}

// Returns the sorted names of the entries directly inside folder. Sorting lets tests compare
// against a literal vector whatever order the directory lists in.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code overload turns a missing or unreadable folder into an empty list instead of
    // an exception.
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Every operation of the store answers its failure value.
void ExpectEveryOperationFails(DataStore& store) {
    ProfileRecord profile;
    profile.name = u"P";
    EXPECT_EQ(store.AddProfile(profile), 0);
    // Presized to two entries so that the emptiness check below proves a failed ListProfiles
    // clears its output rather than leaving the old contents.
    std::vector<ProfileRecord> profiles(2);
    EXPECT_EQ(store.ListProfiles(profiles), 0);
    EXPECT_TRUE(profiles.empty());
    // Preset to a non-empty value: on failure GetProfileName must clear it, unlike
    // GetMacroPlayTimes below, which leaves its output alone.
    CString name = u"kept";
    EXPECT_FALSE(store.GetProfileName(1, name));
    EXPECT_TRUE(name.IsEmpty());
    EXPECT_FALSE(store.RenameProfile(1, u"x"));
    EXPECT_FALSE(store.DeleteProfile(1));
    EXPECT_FALSE(store.SetActiveProfile(1));
    EXPECT_EQ(store.GetActiveProfile(), 0);

    KeyAssignmentRecord key;
    key.profile = 1;
    key.keyCode = 4;
    key.macroValue = 7;
    // The record is reused by the Get call next, so a failed read is checked against a filled-in
    // record rather than a default one.
    EXPECT_EQ(store.SaveKeyAssignment(key), 0);
    EXPECT_FALSE(store.GetKeyAssignment(1, 0, 4, key));
    std::vector<KeyAssignmentRecord> keys(1);
    EXPECT_EQ(store.ListKeyAssignments(1, 0, keys), 0);
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(store.AddKeyExtraData(u"d", u"p", 8), 0);

    LightRecord light;
    EXPECT_EQ(store.AddLight(light), 0);
    EXPECT_EQ(store.CountLights(1), 0);
    EXPECT_FALSE(store.UpdateLight(1, 1, light));
    EXPECT_FALSE(store.SetActiveLight(1, 1));
    EXPECT_EQ(store.GetActiveLightMode(1), 0);
    EXPECT_FALSE(store.GetLight(1, 1, light));
    std::vector<LightRecord> lights(1);
    EXPECT_EQ(store.ListLights(1, lights), 0);
    // Bulk adds answer how many records were stored, so five records on a closed store must give
    // 0, not 5.
    EXPECT_EQ(store.AddKeyLights(std::vector<KeyLightRecord>(5)), 0);
    EXPECT_FALSE(store.DeleteKeyLights(128));
    std::vector<KeyLightRecord> keyLights(1);
    EXPECT_EQ(store.ListKeyLights(128, keyLights), 0);

    EXPECT_EQ(store.AddMusicLayer(1, u"m", 2), 0);
    EXPECT_EQ(store.CountMusicLayers(1), 0);
    MusicLayerRecord layer;
    EXPECT_FALSE(store.GetMusicLayer(1, layer));
    EXPECT_FALSE(store.UpdateMusicLayer(1, layer));
    EXPECT_FALSE(store.SelectMusicLayer(1, 1));
    EXPECT_EQ(store.GetSelectedMusicLayer(1), 0);

    // These once answered the step's code (21 on a closed store), which
    // callers took for a new id.
    EXPECT_EQ(store.AddMacro(u"m"), 0);
    MacroRecord macro;
    EXPECT_EQ(store.InsertMacro(macro), 0);
    MacroStepRecord step;
    step.macroId = 1;
    EXPECT_EQ(store.AddMacroStep(step), 0);
    EXPECT_EQ(store.AddMacroSteps(std::vector<MacroStepRecord>(5, step)), 0);
    EXPECT_FALSE(store.RenameMacro(1, u"x"));
    EXPECT_FALSE(store.UpdateMacroPlayback(macro));
    EXPECT_FALSE(store.DeleteMacro(1));
    // The -5 sentinel shows that a failed GetMacroPlayTimes leaves its output untouched.
    int playTimes = -5;
    EXPECT_FALSE(store.GetMacroPlayTimes(1, playTimes));
    EXPECT_EQ(playTimes, -5);
    EXPECT_FALSE(store.GetMacro(1, macro));
    std::vector<MacroRecord> macros(1);
    EXPECT_EQ(store.ListMacros(macros), 0);
    std::vector<MacroStepRecord> steps(1);
    EXPECT_EQ(store.ListMacroSteps(1, steps), 0);
    EXPECT_FALSE(store.DeleteMacroSteps(1));
    EXPECT_EQ(store.CountMacroNonDelaySteps(1), 0);
    // These two return nothing that can be checked; they are only called to show they can run on a
    // closed store without failing the test.
    store.InsertDefaultConfig();
    store.DeleteProfileKeyAssignments(1);
}

// Answers the new profile's id, or 0 when the store refuses. Tests check for a positive id or for
// an exact id such as 1.
int AddNamedProfile(DataStore& store, const char16_t* name) {
    ProfileRecord record;
    record.name = name;
    return store.AddProfile(record);
}

// The list's count is ignored. A failed ListProfiles leaves the vector empty, so failure shows up
// as an empty name list.
std::vector<CString> ProfileNames(DataStore& store) {
    std::vector<ProfileRecord> list;
    store.ListProfiles(list);
    std::vector<CString> names;
    for (const auto& record : list) names.push_back(record.name);
    return names;
}

}  // namespace

// A new model file is created under the folder's db subfolder, gets all seventeen schema objects
// in a fixed creation order, and uses the write-ahead log.
TEST(StoreFiles, NewFileGetsWholeSchemaInOrderAndWal) {
    const std::string folder = MakeDataFolder();
    DataStore store;
    ASSERT_TRUE(store.OpenOrCreate(U(folder), u"K71"));
    EXPECT_TRUE(store.IsOpen());
    // MakeDataFolder returns a folder ending in a separator, so the expected path is plain
    // concatenation.
    const std::string path = folder + "db/K71_data_v1.db";
    EXPECT_EQ(store.Path(), path);
    // rowid order in sqlite_master follows creation order. The NOT LIKE filter drops SQLite's own
    // objects, such as the sequence table that AUTOINCREMENT creates.
    EXPECT_EQ(QueryText(path,
                        "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master "
                        "WHERE name NOT LIKE 'sqlite_%' ORDER BY rowid)"),
              "t_configdata t_profile_data profileindex t_key_macro_data keyindex t_key_otherdata otheridindex "
              "t_macro_data macroidindex t_macrorecord macrorecordindex t_light_data lightindex "
              "t_key_light_data keylightindex t_musiclayer_data musiclayerindex");
    EXPECT_EQ(QueryText(path, "SELECT group_concat(name, ',') FROM pragma_table_info('t_macrorecord')"),
              "record_id,macro_id,type,record_index,desc,value,delay_time");
    EXPECT_EQ(QueryText(path, "PRAGMA journal_mode"), "wal");
    // Ids are never reused after deletes.
    EXPECT_NE(QueryText(path, "SELECT sql FROM sqlite_master WHERE name = 't_light_data'").find("AUTOINCREMENT"),
              std::string::npos);
    // Closing after a write folds the log back into the file: nothing else
    // is left behind, no half-built file either.
    ProfileRecord record;
    // The first profile in a fresh file gets id 1.
    ASSERT_EQ(store.AddProfile(record), 1);
    store.Close();
    EXPECT_FALSE(store.IsOpen());
    // Only the main file is left: the -wal and -shm companions are gone after Close.
    EXPECT_EQ(FilesIn(folder + "db"), std::vector<std::string>{"K71_data_v1.db"});
    EXPECT_EQ(QueryInt(path, "SELECT count(*) FROM t_profile_data"), 1);

    // The sqlite3 tool reads it as a plain database.
    if (access("/usr/bin/sqlite3", X_OK) == 0) {
        std::string out;
        // RunProcess answers the tool's exit status and captures its stdout; integrity_check
        // prints exactly "ok" for a sound file.
        EXPECT_EQ(testenv::RunProcess({"/usr/bin/sqlite3", path, "PRAGMA integrity_check;"}, &out), 0);
        EXPECT_EQ(out, "ok\n");
    }
}

// A file that exists but holds none of the schema (another program's
// database) is not used as it is: it is kept aside and a new file made.
TEST(StoreFiles, ExistingFileWithoutTheSchemaIsKeptAsideAndReplaced) {
    const std::string folder = MakeDataFolder();
    const std::string path = folder + "db/Old_data_v1.db";
    {
        SQLiteDB db;
        // A raw connection writes a foreign database at exactly the path the store will compute
        // for model "Old".
        ASSERT_TRUE(db.Open(path.c_str(), SQLiteDB::kOpenReadWrite | SQLiteDB::kOpenCreate));
        ASSERT_EQ(db.Execute("CREATE TABLE other(x INTEGER);"), 0);
    }
    DataStore store;
    EXPECT_TRUE(store.OpenOrCreate(U(folder), u"Old"));
    // The store opens and reports Recovered rather than failing.
    EXPECT_EQ(store.LastOpenReport().state, StoreOpenState::Recovered);
    // 17 is the full object list checked in the first test, now present at the original path.
    EXPECT_EQ(QueryInt(path, "SELECT count(*) FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'"), 17);
    // The file moved aside still holds the foreign table, empty as it was made.
    EXPECT_EQ(QueryInt(store.LastOpenReport().movedAsidePath, "SELECT count(*) FROM other"), 0);
}

TEST(StoreFiles, SwitchingModelsClosesTheOtherFile) {
    const std::string folder = MakeDataFolder();
    DataStore store;
    ASSERT_TRUE(store.OpenOrCreate(U(folder), u"A"));
    // The positive id confirms the write reached A's file before the switch.
    EXPECT_GT(AddNamedProfile(store, u"in A"), 0);
    // No Close() in between: the store must still not write to A's file.
    ASSERT_TRUE(store.OpenOrCreate(U(folder), u"B"));
    EXPECT_GT(AddNamedProfile(store, u"in B"), 0);
    // Only B's profile is visible, so the second OpenOrCreate left A's connection behind.
    EXPECT_EQ(ProfileNames(store), std::vector<CString>{u"in B"});
    // Back to A: an existing file, reopened.
    ASSERT_TRUE(store.OpenOrCreate(U(folder), u"A"));
    EXPECT_EQ(ProfileNames(store), std::vector<CString>{u"in A"});
    // The same model again keeps the open connection.
    ASSERT_TRUE(store.OpenOrCreate(U(folder), u"A"));
    EXPECT_EQ(ProfileNames(store), std::vector<CString>{u"in A"});
    // Each file ends with exactly one profile, so neither write reached the other model's file.
    EXPECT_EQ(QueryInt(folder + "db/A_data_v1.db", "SELECT count(*) FROM t_profile_data"), 1);
    EXPECT_EQ(QueryInt(folder + "db/B_data_v1.db", "SELECT count(*) FROM t_profile_data"), 1);
}

TEST(StoreFiles, ModelNamesStayInsideTheDbFolder) {
    struct Case {
        CString model;
        const char* file;
    };
    // Each model name maps to a file name inside db/. Slashes and the embedded NUL become '_', and
    // a name of "." or ".." becomes one or two underscores: ".." gives "__" plus "_data_v1.db".
    // Dots within longer names, spaces and non-ASCII letters are kept.
    const Case cases[] = {
        {u"", "_data_v1.db"},
        {u"K71 Pro", "K71 Pro_data_v1.db"},
        {u"../../evil", ".._.._evil_data_v1.db"},
        {u"/abs/path", "_abs_path_data_v1.db"},
        {u".", "__data_v1.db"},
        {u"..", "___data_v1.db"},
        {CString(u"a\0b", 3), "a_b_data_v1.db"},
        {u"Clavier é", "Clavier é_data_v1.db"},
    };
    const std::string folder = MakeDataFolder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // DatabasePath is static and computes the path without touching the disk; the open below
        // must then create exactly that file.
        EXPECT_EQ(DataStore::DatabasePath(U(folder), c.model), folder + "db/" + c.file);
        DataStore store;
        // Every case opens, including the empty model name.
        EXPECT_TRUE(store.OpenOrCreate(U(folder), c.model));
        store.Close();
        EXPECT_TRUE(testenv::FileExists(folder + "db/" + c.file));
    }
    // Only the db folder itself received files.
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"db"});
    // A folder without its trailing separator gets one.
    EXPECT_EQ(DataStore::DatabasePath(u"/x/y", u"M"), "/x/y/db/M_data_v1.db");
}

TEST(StoreFiles, DefaultFolderIsTheUsersDataFolder) {
    // The test main points XDG_DATA_HOME at a private folder.
    const std::string expected = DataStore::DatabasePath(paths::DataFolder(), u"M");
    // rfind with position 0 is a starts-with check: the default path lies under XDG_DATA_HOME.
    EXPECT_EQ(expected.rfind(std::string(getenv("XDG_DATA_HOME")), 0), 0u);
    // Only the tail of the path is checked: a folder whose name ends in " Files", then db/ and the
    // file.
    EXPECT_NE(expected.find(" Files/db/M_data_v1.db"), std::string::npos);
}

TEST(StoreFiles, DeleteRemovesFileAndLogsAndRestoresDefaults) {
    const std::string folder = MakeDataFolder();
    DataStore store;
    ASSERT_TRUE(store.OpenOrCreate(U(folder), u"M"));
    ASSERT_GT(AddNamedProfile(store, u"old"), 0);
    const std::string path = folder + "db/M_data_v1.db";
    // A -wal file exists while the store is open after a write, so the empty folder below proves
    // the log files are deleted too.
    ASSERT_TRUE(testenv::FileExists(path + "-wal"));
    // DeleteDatabaseFile closes the open store before removing the files.
    store.DeleteDatabaseFile(U(folder), u"M");
    EXPECT_FALSE(store.IsOpen());
    EXPECT_TRUE(FilesIn(folder + "db").empty());
    // Deleting what is not there is silently ignored.
    store.DeleteDatabaseFile(U(folder), u"M");
    store.DeleteDatabaseFile(U(folder), u"Never");
    // The restore-defaults path: a fresh, empty file.
    ASSERT_TRUE(store.OpenOrCreate(U(folder), u"M"));
    EXPECT_TRUE(ProfileNames(store).empty());
    // The id restarts at 1 because the sequence lives in the deleted file; within one file ids are
    // not reused.
    EXPECT_EQ(AddNamedProfile(store, u"new"), 1);
}

TEST(StoreFiles, ClosedStoreFailsEverythingAndReopens) {
    const std::string folder = MakeDataFolder();
    DataStore store;
    // A store that was never opened behaves exactly like a closed one.
    ExpectEveryOperationFails(store);
    ASSERT_TRUE(store.OpenOrCreate(U(folder), u"M"));
    store.Close();
    ExpectEveryOperationFails(store);
    ASSERT_TRUE(store.OpenOrCreate(U(folder), u"M"));
    // Id 1, since the failing calls above stored nothing in the reopened file.
    EXPECT_EQ(AddNamedProfile(store, u"p"), 1);
}

TEST(StoreFiles, MissingDbFolderFailsThenWorks) {
    const std::string folder = testenv::MakeTempDir("nodb") + "/";
    DataStore store;
    // OpenOrCreate does not create the db subfolder itself.
    EXPECT_FALSE(store.OpenOrCreate(U(folder), u"M"));
    EXPECT_FALSE(store.IsOpen());
    ExpectEveryOperationFails(store);
    // Nothing at all is created in the folder after the failed open.
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{});
    ASSERT_EQ(::mkdir((folder + "db").c_str(), 0700), 0);
    EXPECT_TRUE(store.OpenOrCreate(U(folder), u"M"));
    EXPECT_EQ(AddNamedProfile(store, u"p"), 1);
}

TEST(StoreFiles, ReadOnlyDbFolderFailsQuietly) {
    // Permissions do not stop root, so the checks run in a child process
    // that drops to an unprivileged user first; its failures decide its
    // exit code.
    constexpr uid_t kNobody = 65534;
    // mkdtemp replaces the X's in place; std::string::data() is writable since C++17.
    std::string base = fs::temp_directory_path().string() + "/tastra-store-ro-XXXXXX";
    ASSERT_NE(::mkdtemp(base.data()), nullptr);
    const std::string empty = base + "/empty/";
    const std::string filled = base + "/filled/";
    // Two cases: empty gets a db folder with no file, filled gets one holding a single profile.
    for (const std::string& folder : {empty, filled}) {
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((folder + "db").c_str(), 0755), 0);
    }
    {
        DataStore store;
        ASSERT_TRUE(store.OpenOrCreate(U(filled), u"M"));
        ASSERT_EQ(AddNamedProfile(store, u"kept"), 1);
    }
    ::chmod(base.c_str(), 0755);
    ::chmod((empty + "db").c_str(), 0555);
    ::chmod((filled + "db").c_str(), 0555);
    ::chmod((filled + "db/M_data_v1.db").c_str(), 0444);

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group is dropped before the user, since setgid is refused once root is given up.
        // Exit code 2 tells a failed drop apart from failed checks, which give 1.
        if (geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) _exit(2);
        {
            // No file, and none can be made.
            DataStore store;
            EXPECT_FALSE(store.OpenOrCreate(U(empty), u"M"));
            ExpectEveryOperationFails(store);
            // A file that can be read at most: every write fails.
            EXPECT_FALSE(store.OpenOrCreate(U(filled), u"M") && AddNamedProfile(store, u"new") != 0);
            EXPECT_EQ(store.AddMacro(u"m"), 0);
            EXPECT_EQ(store.AddKeyLights(std::vector<KeyLightRecord>(3)), 0);
            EXPECT_EQ(store.AddMacroSteps(std::vector<MacroStepRecord>(3)), 0);
            // At most the one existing profile can be read, whether or not the open succeeded.
            EXPECT_LE(ProfileNames(store).size(), 1u);
        }
        // _exit skips the child's exit handlers and the test framework's shutdown; the child's
        // failures reach the parent only through this exit code.
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

    // Writable again: the next open works and the old data is intact.
    ::chmod((filled + "db").c_str(), 0755);
    ::chmod((filled + "db/M_data_v1.db").c_str(), 0644);
    ::chmod((empty + "db").c_str(), 0755);
    DataStore store;
    // Once writable, the empty folder gets a file created normally.
    EXPECT_TRUE(store.OpenOrCreate(U(empty), u"M"));
    ASSERT_TRUE(store.OpenOrCreate(U(filled), u"M"));
    EXPECT_EQ(ProfileNames(store), std::vector<CString>{u"kept"});
    store.Close();
    std::error_code ec;
    // The error_code overload keeps cleanup from throwing.
    fs::remove_all(base, ec);
}

TEST(StoreFiles, DamagedFilesAreKeptAsideAndReplaced) {
    // A genuine database with content, to cut short.
    const std::string good = MakeDataFolder();
    {
        DataStore store;
        ASSERT_TRUE(store.OpenOrCreate(U(good), u"G"));
        // Fifty long names grow the file past 4096 bytes, so the truncations below cut it partway
        // through.
        for (int i = 0; i < 50; ++i) AddNamedProfile(store, u"a fairly long profile name to fill pages");
    }
    const std::string genuine = testenv::ReadFile(good + "db/G_data_v1.db");
    ASSERT_GT(genuine.size(), 4096u);

    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"not a database", std::string(3000, 'x')},
        {"truncated header", genuine.substr(0, 60)},
        {"truncated pages", genuine.substr(0, 4096 + 100)},
        {"empty file", ""},
        {"header only, garbage pages", genuine.substr(0, 100) + std::string(8000, '\x5a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = MakeDataFolder();
        const std::string path = folder + "db/M_data_v1.db";
        // WriteFile puts the damaged bytes at the path the store will open for model "M".
        testenv::WriteFile(path, c.bytes);
        // Noticed at once: kept aside whole, never deleted, and a fresh file
        // with the schema takes its place.
        DataStore store;
        ASSERT_TRUE(store.OpenOrCreate(U(folder), u"M"));
        const StoreOpenReport report = store.LastOpenReport();
        EXPECT_EQ(report.state, StoreOpenState::Recovered);
        EXPECT_TRUE(store.IsUsable());
        // The report's message names the damaged file's path.
        EXPECT_NE(report.message.find(path), std::string::npos) << report.message;
        // The moved-aside file is byte-for-byte what was written, including the empty case.
        EXPECT_EQ(testenv::ReadFile(report.movedAsidePath), c.bytes);
        // The replacement is a fresh file, so its first profile gets id 1.
        EXPECT_EQ(AddNamedProfile(store, u"fresh"), 1);
    }
}

TEST(StoreFiles, FullDiskReportsWhatWasStored) {
    const std::string folder = MakeDataFolder();
    DataStore store;
    ASSERT_TRUE(store.OpenOrCreate(U(folder), u"M"));
    const int macro = store.AddMacro(u"big");
    ASSERT_GT(macro, 0);
    const std::string path = folder + "db/M_data_v1.db";
    // Cap the file a few pages above its size: the disk is "full".
    const long long pages = QueryInt(path, "PRAGMA page_count");
    ASSERT_GT(pages, 0);
    // max_page_count applies to the store's own connection, so only three more pages may be added
    // before writes fail as if the disk were full.
    ASSERT_EQ(store.Execute(("PRAGMA max_page_count = " + std::to_string(pages + 3)).c_str()), 0);

    // 60 steps of 400 characters each are 24,000 bytes of text alone, well past the three spare
    // pages.
    std::vector<MacroStepRecord> steps(60);
    for (size_t i = 0; i < steps.size(); ++i) {
        steps[i].macroId = macro;
        steps[i].recordIndex = static_cast<int>(i);
        steps[i].desc = CString(400, u'k');
    }
    const int stored = store.AddMacroSteps(steps);
    EXPECT_LT(stored, 60);
    // The count returned equals the rows another connection sees, so the rows reported are stored
    // and committed.
    EXPECT_EQ(QueryInt(path, "SELECT count(*) FROM t_macrorecord"), stored);

    std::vector<KeyLightRecord> lights(2000);
    for (auto& light : lights) light.lightId = 128;
    const int storedLights = store.AddKeyLights(lights);
    // The same holds for key lights: fewer than all 2000 fit, and the returned count matches the
    // file.
    EXPECT_LT(storedLights, 2000);
    EXPECT_EQ(QueryInt(path, "SELECT count(*) FROM t_key_light_data"), storedLights);

    // No transaction is left open: later writes reach other connections.
    ASSERT_EQ(store.Execute("PRAGMA max_page_count = 1000000"), 0);
    EXPECT_GT(AddNamedProfile(store, u"after"), 0);
    // Another connection sees the new profile, so no transaction was left open by the failed bulk
    // writes.
    EXPECT_EQ(QueryInt(path, "SELECT count(*) FROM t_profile_data"), 1);
}

// ---------------------------------------------------------------------------
// The wrappers on their own

TEST(SQLiteWrappers, ClosedConnectionAndEmptyStatementAnswerMisuse) {
    SQLiteDB db;
    SQLiteStatement s;
    EXPECT_FALSE(db.IsOpen());
    // Closing a connection that was never opened counts as success.
    EXPECT_TRUE(db.Close());
    EXPECT_EQ(db.Execute("SELECT 1"), SQLiteDB::kMisuse);
    EXPECT_EQ(db.Prepare(s, "SELECT 1"), SQLiteDB::kMisuse);
    // -1 stands for no row id on a closed connection; the column reads answer 0 and nullptr.
    EXPECT_EQ(db.LastInsertRowId(), -1);
    EXPECT_EQ(s.BindInt(1, 1), SQLiteDB::kMisuse);
    EXPECT_EQ(s.BindText(1, "x", 1), SQLiteDB::kMisuse);
    EXPECT_EQ(s.Step(), SQLiteDB::kMisuse);
    EXPECT_EQ(s.Finalize(), SQLiteDB::kMisuse);
    EXPECT_EQ(s.ColumnInt(0), 0);
    EXPECT_EQ(s.ColumnText(0), nullptr);
    // The create flag does not make missing parent folders.
    EXPECT_FALSE(db.Open("/nonexistent-folder/x.db", SQLiteDB::kOpenReadWrite | SQLiteDB::kOpenCreate));
    EXPECT_FALSE(db.IsOpen());
}

TEST(SQLiteWrappers, PrepareReusesStatementAndCloseWaitsForIt) {
    const std::string path = MakeDataFolder() + "db/w.db";
    SQLiteDB db;
    ASSERT_TRUE(db.Open(path.c_str(), SQLiteDB::kOpenReadWrite | SQLiteDB::kOpenCreate | SQLiteDB::kOpenFullMutex));
    // Open itself switched the new file to the write-ahead log.
    EXPECT_STREQ(db.JournalMode(), "wal");
    ASSERT_EQ(db.Execute("CREATE TABLE t(x INTEGER, s TEXT);"), 0);
    SQLiteStatement s;
    ASSERT_EQ(db.Prepare(s, "INSERT INTO t VALUES (?, ?)"), 0);
    {
        // The bound text is copied: its buffer dies before the step.
        std::string text = "transient";
        s.BindText(2, text.c_str(), static_cast<int>(text.size()));
        // Overwriting the buffer before the step shows BindText kept its own copy.
        text.assign(text.size(), '#');
    }
    s.BindInt(1, 5);
    EXPECT_EQ(s.Step(), SQLiteStatement::kDone);
    EXPECT_EQ(db.LastInsertRowId(), 1);
    // Preparing again finalises the insert first.
    ASSERT_EQ(db.Prepare(s, "SELECT x, s FROM t", -1), 0);
    ASSERT_EQ(s.Step(), SQLiteStatement::kRow);
    EXPECT_EQ(s.ColumnInt(0), 5);
    EXPECT_STREQ(s.ColumnText(1), "transient");
    // A statement still open keeps the connection.
    EXPECT_FALSE(db.Close());
    EXPECT_TRUE(db.IsOpen());
    EXPECT_EQ(s.Finalize(), 0);
    EXPECT_FALSE(s.IsPrepared());
    EXPECT_TRUE(db.Close());
    EXPECT_FALSE(db.IsOpen());
}

TEST(SQLiteWrappers, TransactionEndsWithoutRollingBack) {
    const std::string path = MakeDataFolder() + "db/t.db";
    SQLiteDB db;
    ASSERT_TRUE(db.Open(path.c_str(), SQLiteDB::kOpenReadWrite | SQLiteDB::kOpenCreate));
    ASSERT_EQ(db.Execute("CREATE TABLE t(x INTEGER UNIQUE);"), 0);
    {
        // The constructor begins the transaction at once.
        SQLiteAutoTransaction transaction(&db);
        EXPECT_TRUE(transaction.IsActive());
        EXPECT_TRUE(db.InTransaction());
        EXPECT_FALSE(transaction.Begin());  // already active
        EXPECT_EQ(db.Execute("INSERT INTO t VALUES (1);"), 0);
        // The duplicate breaks UNIQUE and fails, but the transaction stays open for the next
        // insert.
        EXPECT_NE(db.Execute("INSERT INTO t VALUES (1);"), 0);
        EXPECT_EQ(db.Execute("INSERT INTO t VALUES (2);"), 0);
    }  // the destructor ends it
    // Leaving the scope ended the transaction, and the check below shows it committed.
    EXPECT_FALSE(db.InTransaction());
    // The failing insert did not undo the ones around it.
    EXPECT_EQ(QueryText(path, "SELECT group_concat(x) FROM (SELECT x FROM t ORDER BY x)"), "1,2");
}

TEST(SQLiteWrappers, TransactionOnClosedConnectionDoesNothing) {
    SQLiteDB db;
    {
        SQLiteAutoTransaction transaction(&db);
        // On a closed connection the object is active but nothing was begun; Commit then fails and
        // deactivates it.
        EXPECT_TRUE(transaction.IsActive());
        EXPECT_FALSE(transaction.IsBegun());
        EXPECT_FALSE(transaction.Commit());
        EXPECT_FALSE(transaction.IsActive());
    }
    // A default-constructed transaction has no connection: Begin and Commit both fail.
    SQLiteAutoTransaction none;
    EXPECT_FALSE(none.Begin());
    EXPECT_FALSE(none.Commit());

    // Begin after a commit starts a new one.
    const std::string path = MakeDataFolder() + "db/b.db";
    ASSERT_TRUE(db.Open(path.c_str(), SQLiteDB::kOpenReadWrite | SQLiteDB::kOpenCreate));
    SQLiteAutoTransaction transaction(&db);
    // Commit on the freshly begun transaction succeeds, and Begin on the same object then starts
    // another.
    EXPECT_TRUE(transaction.Commit());
    EXPECT_TRUE(transaction.Begin());
    EXPECT_TRUE(db.InTransaction());
    EXPECT_TRUE(transaction.Commit());
    EXPECT_FALSE(db.InTransaction());
}

namespace {

// Execute callback: stores the first column of a row, parsed with atoi, into the int behind
// context. A NULL value or no columns leaves it unchanged; returning 0 lets the query go on.
int ReadFirstInt(void* context, int columns, char** values, char**) {
    if (columns > 0 && values[0]) *static_cast<int*>(context) = std::atoi(values[0]);
    return 0;
}

int Synchronous(SQLiteDB& db) {
    // -1 stays if Execute fails or yields no row.
    int level = -1;
    db.Execute("PRAGMA synchronous", ReadFirstInt, &level);
    return level;
}

}  // namespace

TEST(SQLiteWrappers, JournalIsWalWithNormalSyncElseDeleteWithFullSync) {
    constexpr int kSyncNormal = 1;
    constexpr int kSyncFull = 2;
    const std::string folder = MakeDataFolder() + "db/";
    const int flags = SQLiteDB::kOpenReadWrite | SQLiteDB::kOpenCreate | SQLiteDB::kOpenFullMutex;

    SQLiteDB wal;
    ASSERT_TRUE(wal.Open((folder + "wal.db").c_str(), flags));
    EXPECT_STREQ(wal.JournalMode(), "wal");
    EXPECT_EQ(Synchronous(wal), kSyncNormal);

    // A VFS without shared-memory locking, as on some network file systems,
    // refuses the write-ahead log.
    SQLiteDB plain;
    // The third argument names the VFS to open with.
    ASSERT_TRUE(plain.Open((folder + "plain.db").c_str(), flags, "unix-none"));
    EXPECT_STREQ(plain.JournalMode(), "delete");
    EXPECT_EQ(Synchronous(plain), kSyncFull);
    EXPECT_EQ(plain.Execute("CREATE TABLE t(x); INSERT INTO t VALUES (1);"), 0);
    plain.Close();
    // The delete journal mode persists in the file, as a separate connection reads it back.
    EXPECT_EQ(QueryText(folder + "plain.db", "PRAGMA journal_mode"), "delete");
    EXPECT_EQ(QueryInt(folder + "plain.db", "SELECT x FROM t"), 1);
}

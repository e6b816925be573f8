// DataStore: file rules, schema creation and every store operation.
//
// Index
//   - helpers: write results, row ids, record readers
//   - lifetime: Instance, DatabasePath, OpenOrCreate, CreateSchema, Close,
//     DeleteDatabaseFile
//   - profiles, key assignments, lighting, music lighting, macros
//
// Each operation takes the lock, prepares, binds, steps and finalises on the
// store's connection; the statement object on its stack finalises whatever
// is left when it returns.
#include "store/DataStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "store/SQLiteAutoTransaction.h"
#include "store/SQLiteStatement.h"
#include "store/Schema_p.h"

namespace {

// Opening an existing file leaves out the create flag, so a file that vanished in between is not
// recreated empty; both flag sets ask SQLite for a serialised connection that several threads may
// share.
constexpr int kOpenExisting = SQLiteDB::kOpenReadWrite | SQLiteDB::kOpenFullMutex;
// Only the private build file in CreateSchemaLocked is opened with these flags.
constexpr int kOpenNew = SQLiteDB::kOpenReadWrite | SQLiteDB::kOpenCreate | SQLiteDB::kOpenFullMutex;

// Values a new music layer starts with.
constexpr int kDefaultForeAmplitude = 300;
// deviceindex, backmode and sel get no constant: AddMusicLayer binds 0 for each of them.
constexpr int kDefaultBackBright = 100;

// The rows every new file records its defaults in, all for profile 1.
constexpr int kDefaultConfigProfile = 1;
// Each row is a key and its value text, inserted in this order by InsertDefaultConfig; the
// "version" row is the one CheckConnection later compares with kConfigVersion.
constexpr const char* kDefaultConfig[][2] = {
    {"version", "1.0.1"},    {"keyboard_layout", "1"}, {"fn_layer", "0"},        {"lightmode", "1"},
    {"sleep_light", "1"},    {"userlight", "0"},       {"customlight_run", "0"}, {"gamemode", "0"},
    {"disable_alttab", "0"}, {"disable_altf4", "0"},   {"disable_win", "0"},
};
// A default row added or removed fails this build-time count until the number is changed to match.
static_assert(sizeof(kDefaultConfig) / sizeof(kDefaultConfig[0]) == 11);

// A write succeeded when its step answered OK, ROW or DONE.
bool WriteOk(int rc) {
    // 0 is the step's OK code; a DELETE or UPDATE that matches no rows still ends in DONE and
    // counts as success.
    return rc == 0 || rc == SQLiteStatement::kRow || rc == SQLiteStatement::kDone;
}

// Callers keep the low 32 bits of a row id.
int LowRowId(int64_t rowId) {
    // Going through uint32 first keeps only the low bits: row id 4294967301 (2^32 + 5) gives 5,
    // and an id from 2^31 to 2^32-1 comes out negative, since the conversion to int is modular.
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(rowId)));
}

// True for anything stat can reach, folders included; false also when stat fails for lack of
// permission.
bool FileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// The result is ignored, so removing a file that is not there is no failure.
void RemoveFile(const std::string& path) {
    ::unlink(path.c_str());
}

// The files SQLite keeps beside a database.
void RemoveCompanions(const std::string& path) {
    // Each name is removed on its own with errors ignored, so absent logs cost nothing.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) RemoveFile(path + suffix);
}

// The folder a file path lies in.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    // "/a/b.db" gives "/a", "/b.db" gives "/", and a bare "b.db" gives "." for the working folder.
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

using atomicfile::SyncFolderOf;

// An exclusive lock on the folder holding path, for as long as it lives.
class FolderLock {
public:
    // The folder is locked rather than the file, because the file is put in place by a rename;
    // flock blocks until any other holder lets go.
    explicit FolderLock(const std::string& path) {
        // O_CLOEXEC keeps the descriptor, and with it the lock, out of programs started through
        // exec.
        m_fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // When the folder cannot be opened no lock is taken and the holder goes on without one.
        if (m_fd >= 0) ::flock(m_fd, LOCK_EX);
    }
    // Not copyable: two owners would close the same descriptor.
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    // Closing the descriptor releases the flock.
    ~FolderLock() {
        if (m_fd >= 0) ::close(m_fd);
    }

private:
    int m_fd = -1;
};

// Moves a finished file into place unless another process got there first;
// false when the target exists (or the move failed).
bool MoveIntoPlace(const std::string& from, const std::string& to) {
    // RENAME_NOREPLACE makes the check for an existing name and the move one step; EEXIST means a
    // file of that name is already in place.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // Any other error, such as a file system without the flag, falls through to the hard-link way.
    if (errno == EEXIST) return false;
    // File systems without no-replace renames: a hard link fails on an
    // existing name too.
    if (::link(from.c_str(), to.c_str()) == 0) {
        // The link has already made the target; the build name is now only a second name for the
        // same file.
        RemoveFile(from);
        return true;
    }
    // EEXIST from link likewise means another file holds the name.
    if (errno == EEXIST) return false;
    // With neither call available, a plain rename is tried only after the name is seen to be free.
    if (FileExists(to)) return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
}

// Removes files "<path>.new-<pid>" left by creators that died half-way;
// those of live processes are theirs to finish.
void RemoveAbandonedBuilds(const std::string& path) {
    // Entries are matched by the base name: for "/d/K_data_v1.db" the prefix is
    // "K_data_v1.db.new-", searched in "/d".
    const std::string folder = FolderOf(path);
    const size_t slash = path.rfind('/');
    const std::string prefix = path.substr(slash == std::string::npos ? 0 : slash + 1) + ".new-";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> abandoned;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        // The digits after the prefix are the creator's pid; a name with no digits there reads as
        // 0 and is skipped below.
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        // Our own build is left to CreateSchemaLocked, which removes it by name itself.
        if (pid <= 0 || pid == ::getpid()) continue;
        // Signal 0 only probes; ESRCH means no such process, while EPERM means one lives under
        // another user, so its file stays.
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) abandoned.push_back(folder + "/" + name);
    }
    ::closedir(dir);
    // Files are removed after closedir, so the folder does not change while readdir walks it.
    for (const std::string& file : abandoned) RemoveFile(file);
}

// The database files hold what the user typed (macros, pasted texts): only
// the user may read them.
constexpr mode_t kPrivateFileMode = 0600;

void MakePrivate(const std::string& path) {
    struct stat info {};
    // Only tightens: a file at 0644 becomes 0600, one already private is left alone, and a file
    // owned by another user is not touched.
    if (::stat(path.c_str(), &info) == 0 && (info.st_mode & 077) != 0 && info.st_uid == ::geteuid())
        ::chmod(path.c_str(), kPrivateFileMode);
}

// The schema version this program writes; "PRAGMA user_version" above it, or
// a "version" row in t_configdata above kConfigVersion, marks a file of a
// newer program.
constexpr int kSchemaUserVersion = 0;
// Compared number by number through CompareVersions; it equals the "version" default row every new
// file gets.
constexpr const char* kConfigVersion = "1.0.1";

// The tables of the schema with their columns, in declared order.
struct TableColumns {
    const char* table;
    std::vector<const char*> columns;
};

// Built once on first use and shared by CheckConnection; each list must name the columns the
// schema statements create, or files made by CreateSchemaLocked would be judged other than Usable.
const std::vector<TableColumns>& SchemaTables() {
    static const std::vector<TableColumns> tables = {
        {"t_configdata", {"config_id", "profile", "key", "value"}},
        {"t_profile_data", {"profile", "name", "status", "app", "type"}},
        {"t_key_macro_data",
         {"key_id", "profile", "fn_layer", "key_code", "layout_value", "layout_desc", "macro_type", "macro_value",
          "macro_value2", "macro_value3", "macro_desc"}},
        {"t_key_otherdata", {"macro_value", "macro_desc", "param", "type"}},
        {"t_macro_data", {"macro_id", "play_times", "delay_type", "delay_time", "link_count", "name"}},
        {"t_macrorecord", {"record_id", "macro_id", "type", "record_index", "desc", "value", "delay_time"}},
        {"t_light_data",
         {"light_id", "profile", "name", "mode", "brightness", "speed", "direction", "colorful", "colorindex",
          "color_value", "config_func", "reserved", "status"}},
        {"t_key_light_data", {"keylight_id", "profile", "light_id", "key_code", "key_rgb"}},
        {"t_musiclayer_data",
         {"layer_id", "profile", "name", "deviceindex", "foremode", "fore_amplitude", "backmode", "backb_right",
          "sel"}},
    };
    return tables;
}

// What a look at an existing file found.
enum class FileCheck {
    Usable,      // our schema, our version
    Newer,       // a database of a newer program (version or columns)
    Damaged,     // not a database, corrupt, or without our tables
    Unreadable,  // could not be looked at (permissions, locks, I/O)
};

struct CheckResult {
    // Unreadable is the default, so a probe that could not even open leaves it, and
    // OpenExistingLocked then looks again through the writer connection.
    FileCheck check = FileCheck::Unreadable;
    std::string cause;
};

// Execute callback: appends the first column of each row, a NULL as the empty text; returning 0
// lets the query go on.
int CollectRows(void* context, int columns, char** values, char**) {
    auto* rows = static_cast<std::vector<std::string>*>(context);
    rows->push_back(columns > 0 && values[0] ? values[0] : "");
    return 0;
}

// The second column of each row (table_info answers cid, name, ...).
int CollectSecondColumn(void* context, int columns, char** values, char**) {
    auto* rows = static_cast<std::vector<std::string>*>(context);
    rows->push_back(columns > 1 && values[1] ? values[1] : "");
    return 0;
}

bool IsDamageCode(int rc) {
    constexpr int kCorrupt = 11;  // SQLITE_CORRUPT
    constexpr int kNotADb = 26;   // SQLITE_NOTADB
    // Extended codes keep the primary code in the low byte: SQLITE_CORRUPT_VTAB is 267, and 267 &
    // 0xff is 11, so it counts as damage too.
    return (rc & 0xff) == kCorrupt || (rc & 0xff) == kNotADb;
}

// The next number of a dotted version text from at, moving past its dot.
unsigned long NextVersionNumber(const std::string& text, size_t& at) {
    // Digits stop adding once the value reaches this size, so a long digit run stays below 10^9
    // instead of overflowing.
    constexpr unsigned long kLargest = 100000000;
    unsigned long value = 0;
    for (; at < text.size() && text[at] != '.'; ++at) {
        // Characters other than digits are skipped: the part "0rc2" reads as 2.
        if (text[at] >= '0' && text[at] <= '9' && value < kLargest)
            value = value * 10 + static_cast<unsigned long>(text[at] - '0');
    }
    // Steps past the dot, or one past the end; the loop tests at against size, so running past is
    // harmless.
    ++at;
    return value;
}

// Compares dotted version texts number by number ("1.0.10" > "1.0.9").
int CompareVersions(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    // Runs until both texts are used up; an ended text reads 0 for each further part, so "1.0"
    // equals "1.0.0". For "1.0.10" against "1.0.9": 1 = 1, 0 = 0, then 10 > 9 gives 1.
    while (i < a.size() || j < b.size()) {
        const unsigned long x = NextVersionNumber(a, i);
        const unsigned long y = NextVersionNumber(b, j);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// Looks at the file behind an open connection without writing to it.
CheckResult CheckConnection(SQLiteDB& database) {
    std::vector<std::string> rows;
    // quick_check answers a single row "ok" for an intact file, otherwise one row per problem
    // found.
    int rc = database.Execute("PRAGMA quick_check", CollectRows, &rows);
    if (IsDamageCode(rc)) return {FileCheck::Damaged, "it is not an intact database"};
    if (rc != 0) return {FileCheck::Unreadable, "it cannot be read (SQLite error " + std::to_string(rc) + ")"};
    // No row at all is treated like a failed check.
    if (rows.empty() || rows.front() != "ok") return {FileCheck::Damaged, "its integrity check failed"};

    // present counts the tables that exist; columnsDiffer notes any mismatch but is acted on only
    // after the damage and version checks.
    int present = 0;
    bool columnsDiffer = false;
    for (const TableColumns& table : SchemaTables()) {
        std::vector<std::string> columns;
        // table_info answers no rows for a table that does not exist, which is how absence is seen
        // just below.
        const std::string sql = std::string("PRAGMA table_info(") + table.table + ")";
        if (database.Execute(sql.c_str(), CollectSecondColumn, &columns) != 0)
            return {FileCheck::Unreadable, "its tables cannot be read"};
        if (columns.empty()) continue;
        ++present;
        // An extra column shows as a count difference, a missing or renamed one as a name not
        // found.
        if (columns.size() != table.columns.size()) columnsDiffer = true;
        for (const char* name : table.columns) {
            bool found = false;
            // Compared without case, as SQLite column names are.
            for (const std::string& column : columns) found = found || strcasecmp(column.c_str(), name) == 0;
            columnsDiffer = columnsDiffer || !found;
        }
    }
    // Any missing table makes the file Damaged, which OpenExistingLocked moves aside; only a full
    // set reaches the version checks.
    if (present < static_cast<int>(SchemaTables().size()))
        return {FileCheck::Damaged, present == 0 ? "it holds none of the program's tables" : "tables are missing"};

    rows.clear();
    database.Execute("PRAGMA user_version", CollectRows, &rows);
    const long userVersion = rows.empty() ? 0 : std::strtol(rows.front().c_str(), nullptr, 10);
    if (userVersion > kSchemaUserVersion)
        return {FileCheck::Newer, "it was written by a newer version (schema " + std::to_string(userVersion) + ")"};
    rows.clear();
    database.Execute("SELECT value FROM t_configdata WHERE key = 'version'", CollectRows, &rows);
    // Every "version" row is checked, whatever its profile; one newer row is enough.
    for (const std::string& version : rows)
        if (CompareVersions(version, kConfigVersion) > 0)
            return {FileCheck::Newer, "it was written by a newer version (" + version + ")"};
    // Column differences are looked at last, so a file with a known newer version gets the more
    // specific message.
    if (columnsDiffer) return {FileCheck::Newer, "its tables have other columns than this version knows"};
    return {FileCheck::Usable, ""};
}

// "<path>.damaged-<YYYYmmdd-HHMMSS>", with "-2", "-3" ... when taken.
std::string DamagedName(const std::string& path) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // 32 bytes hold the 15 characters of the stamp with room to spare.
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string name = path + ".damaged-" + stamp;
    // Two files damaged within the same second get "-2", then "-3"; the search stops at "-999" and
    // returns that name whether taken or not.
    for (int n = 2; FileExists(name) && n < 1000; ++n) name = path + ".damaged-" + stamp + "-" + std::to_string(n);
    return name;
}

// Moves a damaged file (and the logs beside it) out of the way; it is never
// deleted, the user may want it back. The new name, empty when it failed.
std::string MoveAside(const std::string& path) {
    const std::string target = DamagedName(path);
    // The database moves first; if that fails nothing else is touched and the caller gets the
    // empty name, with errno left by rename.
    if (::rename(path.c_str(), target.c_str()) != 0) return "";
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const std::string companion = path + suffix;
        // Logs follow under the same new name so the kept copy still opens with them; a failed
        // move of a log is ignored.
        if (FileExists(companion)) ::rename(companion.c_str(), (target + suffix).c_str());
    }
    // The folder is synced after all renames, not after each.
    SyncFolderOf(path);
    return target;
}

// Record readers. Columns are found by name once per statement, so a file
// whose tables have their columns in another order, or extra ones, still
// reads every field from its own column.
using ColumnMap = std::vector<int>;

template <size_t N>
ColumnMap MapColumns(const SQLiteStatement& s, const std::array<const char*, N>& names) {
    ColumnMap map;
    map.reserve(N);
    // Each name is looked up once through ColumnIndex; the map keeps the order of names, which is
    // the order the Read functions index by.
    for (const char* name : names) map.push_back(s.ColumnIndex(name));
    return map;
}

// The order of this array is the contract with ReadProfile: c[i] is the column of names[i]; the
// same holds for each array and reader below.
constexpr std::array<const char*, 5> kProfileColumns = {"profile", "name", "status", "app", "type"};
void ReadProfile(const SQLiteStatement& s, const ColumnMap& c, ProfileRecord& r) {
    r.profileId = s.ColumnInt(c[0]);
    r.name = s.ColumnString(c[1]);
    r.status = s.ColumnInt(c[2]);
    r.app = s.ColumnString(c[3]);
    r.type = s.ColumnInt(c[4]);
}

constexpr std::array<const char*, 11> kKeyAssignmentColumns = {
    "key_id",     "profile",     "fn_layer",     "key_code",     "layout_value", "layout_desc",
    "macro_type", "macro_value", "macro_value2", "macro_value3", "macro_desc"};
void ReadKeyAssignment(const SQLiteStatement& s, const ColumnMap& c, KeyAssignmentRecord& r) {
    r.keyId = s.ColumnInt(c[0]);
    r.profile = s.ColumnInt(c[1]);
    r.fnLayer = s.ColumnInt(c[2]);
    r.keyCode = s.ColumnInt(c[3]);
    r.layoutValue = s.ColumnInt(c[4]);
    r.layoutDesc = s.ColumnString(c[5]);
    r.macroType = s.ColumnInt(c[6]);
    r.macroValue = s.ColumnInt(c[7]);
    r.macroValue2 = s.ColumnInt(c[8]);
    r.macroValue3 = s.ColumnInt(c[9]);
    r.macroDesc = s.ColumnString(c[10]);
}

constexpr std::array<const char*, 13> kLightColumns = {
    "light_id", "profile",    "name",        "mode",        "brightness", "speed", "direction",
    "colorful", "colorindex", "color_value", "config_func", "reserved",   "status"};
void ReadLight(const SQLiteStatement& s, const ColumnMap& c, LightRecord& r) {
    r.lightId = s.ColumnInt(c[0]);
    r.profile = s.ColumnInt(c[1]);
    r.name = s.ColumnString(c[2]);
    r.mode = s.ColumnInt(c[3]);
    r.brightness = s.ColumnInt(c[4]);
    r.speed = s.ColumnInt(c[5]);
    r.direction = s.ColumnInt(c[6]);
    r.colorful = s.ColumnInt(c[7]);
    r.colorIndex = s.ColumnInt(c[8]);
    r.colorValue = s.ColumnInt(c[9]);
    r.configFunc = s.ColumnInt(c[10]);
    r.reserved = s.ColumnInt(c[11]);
    r.status = s.ColumnInt(c[12]);
}

constexpr std::array<const char*, 5> kKeyLightColumns = {"keylight_id", "profile", "light_id", "key_code", "key_rgb"};
void ReadKeyLight(const SQLiteStatement& s, const ColumnMap& c, KeyLightRecord& r) {
    r.keyLightId = s.ColumnInt(c[0]);
    r.profile = s.ColumnInt(c[1]);
    r.lightId = s.ColumnInt(c[2]);
    r.keyCode = s.ColumnInt(c[3]);
    r.keyRgb = s.ColumnInt(c[4]);
}

// sel has no name here because the record has no field for it; GetSelectedMusicLayer queries it
// directly.
constexpr std::array<const char*, 8> kMusicLayerColumns = {"layer_id", "profile",        "name",     "deviceindex",
                                                           "foremode", "fore_amplitude", "backmode", "backb_right"};
void ReadMusicLayer(const SQLiteStatement& s, const ColumnMap& c, MusicLayerRecord& r) {
    r.layerId = s.ColumnInt(c[0]);
    r.profile = s.ColumnInt(c[1]);
    r.name = s.ColumnString(c[2]);
    r.deviceIndex = s.ColumnInt(c[3]);
    r.foreMode = s.ColumnInt(c[4]);
    r.foreAmplitude = s.ColumnInt(c[5]);
    r.backMode = s.ColumnInt(c[6]);
    r.backBright = s.ColumnInt(c[7]);
}

constexpr std::array<const char*, 6> kMacroColumns = {"macro_id",   "play_times", "delay_type",
                                                      "delay_time", "link_count", "name"};
void ReadMacro(const SQLiteStatement& s, const ColumnMap& c, MacroRecord& r) {
    r.macroId = s.ColumnInt(c[0]);
    r.playTimes = s.ColumnInt(c[1]);
    r.delayType = s.ColumnInt(c[2]);
    r.delayTime = s.ColumnInt(c[3]);
    r.linkCount = s.ColumnInt(c[4]);
    r.name = s.ColumnString(c[5]);
}

constexpr std::array<const char*, 7> kMacroStepColumns = {"record_id", "macro_id", "type",      "record_index",
                                                          "desc",      "value",    "delay_time"};
void ReadMacroStep(const SQLiteStatement& s, const ColumnMap& c, MacroStepRecord& r) {
    r.recordId = s.ColumnInt(c[0]);
    r.macroId = s.ColumnInt(c[1]);
    r.type = s.ColumnInt(c[2]);
    r.recordIndex = s.ColumnInt(c[3]);
    r.desc = s.ColumnString(c[4]);
    r.value = s.ColumnInt(c[5]);
    r.delayTime = s.ColumnInt(c[6]);
}

// Runs a prepared select and appends one record per row.
template <typename Record, size_t N, typename Reader>
int ReadAll(SQLiteStatement& s, const std::array<const char*, N>& names, std::vector<Record>& list, Reader read) {
    // Columns are mapped once, before the first Step, from the prepared statement's result
    // columns.
    const ColumnMap columns = MapColumns(s, names);
    // Stops at the first answer that is not a row, so an error partway through ends the list with
    // what was read so far.
    while (s.Step() == SQLiteStatement::kRow) {
        Record record;
        read(s, columns, record);
        list.push_back(std::move(record));
    }
    // The full size of list; every caller clears it first, so it equals the number of rows read.
    return static_cast<int>(list.size());
}

// Reads the first row of a prepared select into record; false when none.
template <typename Record, size_t N, typename Reader>
bool ReadFirst(SQLiteStatement& s, const std::array<const char*, N>& names, Record& record, Reader read) {
    // Only the first row is read, and columns are mapped only when there is one.
    if (s.Step() != SQLiteStatement::kRow) return false;
    read(s, MapColumns(s, names), record);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Lifetime and files

DataStore& DataStore::Instance() {
    // A function-local static: built on the first call, once even with several threads, and
    // destroyed at exit, which runs Close.
    static DataStore store;
    return store;
}

DataStore::~DataStore() {
    // Closes under the lock, as any caller would.
    Close();
}

std::string DataStore::DatabasePath(const CString& baseFolder, const CString& modelName) {
    std::string folder = baseFolder.ToUtf8();
    // The separator is added only when missing; an empty folder leaves the path relative, starting
    // with "db/".
    if (!folder.empty() && folder.back() != '/') folder += '/';
    CString safe = modelName;
    for (int i = 0; i < safe.GetLength(); ++i) {
        // A slash or NUL in the model name would leave the db folder or cut the path short; each
        // becomes "_".
        if (safe.GetAt(i) == u'/' || safe.GetAt(i) == u'\0') safe.SetAt(i, u'_');
    }
    // The names "." and ".." would point at folders; they become "_" and "__".
    if (safe == u"." || safe == u"..") safe = CString(static_cast<size_t>(safe.GetLength()), u'_');
    // Folder "/h/u" and model "K/1" give "/h/u/db/K_1_data_v1.db"; the db folder is not created
    // here.
    return folder + "db/" + safe.ToUtf8() + "_data_v1.db";
}

bool DataStore::OpenOrCreate(const CString& baseFolder, const CString& modelName) {
    // The path is worked out before the lock is taken; only the open itself needs the lock.
    const std::string path = DatabasePath(baseFolder, modelName);
    Lock lock(m_lock);
    return OpenOrCreateLocked(path);
}

bool DataStore::OpenOrCreate(const CString& modelName) {
    // paths::DataFolder supplies the base folder.
    return OpenOrCreate(paths::DataFolder(), modelName);
}

bool DataStore::OpenOrCreateLocked(const std::string& path) {
    // The same file already open: nothing is redone and the report of that earlier open stays.
    if (m_open && m_database.IsOpen() && path == m_path) return true;
    // Never keep another model's file: its writes would land there.
    CloseLocked();
    // If the old connection did not close, nothing new is opened and m_path still names the old
    // file.
    if (m_database.IsOpen()) return false;
    m_path = path;
    // Cleared so the report describes only this attempt.
    m_report = {};
    bool ok = false;
    if (FileExists(m_path)) {
        ok = OpenExistingLocked();
    } else {
        ok = CreateSchemaLocked();
        m_report.state = ok ? StoreOpenState::Created : StoreOpenState::Failed;
        // errno is whatever the last failing call left; CreateSchemaLocked does not set it itself.
        if (!ok) m_report.message = "The profile store " + m_path + " cannot be created: " + std::strerror(errno);
    }
    // m_open follows ok, so a failed attempt leaves the store marked closed.
    m_open = ok;
    return ok;
}

bool DataStore::OpenExistingLocked() {
    // A first look through a read-only connection, so that a newer
    // program's file is not touched (not even its journal mode).
    CheckResult result;
    {
        // The probe is a connection of its own, closed at the end of this block before the real
        // one is used.
        SQLiteDB probe;
        // If even a read-only open fails, result stays Unreadable.
        if (probe.Open(m_path.c_str(), SQLiteDB::kOpenReadOnly | SQLiteDB::kOpenFullMutex))
            result = CheckConnection(probe);
    }
    if (result.check == FileCheck::Unreadable) {
        // A read-only look can fail where a writer can recover (a log left
        // by a crash without its index): look again on the real connection.
        if (!m_database.Open(m_path.c_str(), kOpenExisting)) {
            m_report = {StoreOpenState::Failed, "",
                        "The profile store " + m_path + " cannot be opened: " + result.cause};
            return false;
        }
        result = CheckConnection(m_database);
        // Anything but Usable closes it, so the Newer and Damaged cases start with no connection.
        if (result.check != FileCheck::Usable) m_database.Close();
    }
    switch (result.check) {
        case FileCheck::Usable:
            // After a clean probe the writer connection is opened only here.
            if (!m_database.IsOpen() && !m_database.Open(m_path.c_str(), kOpenExisting)) {
                m_report = {StoreOpenState::Failed, "", "The profile store " + m_path + " cannot be opened"};
                return false;
            }
            // An existing file loses group and other access too, not only a new one.
            MakePrivate(m_path);
            m_report.state = StoreOpenState::Opened;
            return true;
        case FileCheck::Newer:
            // Read-only, so no write, not even a journal mode change, reaches the newer program's
            // file.
            if (!m_database.Open(m_path.c_str(), SQLiteDB::kOpenReadOnly | SQLiteDB::kOpenFullMutex)) {
                m_report = {StoreOpenState::Failed, "", "The profile store " + m_path + " cannot be opened"};
                return false;
            }
            m_readOnly = true;
            m_report = {StoreOpenState::ReadOnlyNewer, "",
                        "The profile store " + m_path + " is opened read-only: " + result.cause +
                            "; changes will not be saved"};
            return true;
        case FileCheck::Damaged: {
            // The damaged file is renamed, never deleted, before a new one takes its name.
            const std::string aside = MoveAside(m_path);
            if (aside.empty()) {
                m_report = {StoreOpenState::Failed, "",
                            "The profile store " + m_path + " is damaged (" + result.cause +
                                ") and cannot be moved aside: " + std::strerror(errno)};
                return false;
            }
            // On success CreateSchemaLocked leaves m_database open on a fresh, empty schema, so
            // the store is usable at once.
            const bool created = CreateSchemaLocked();
            m_report = {created ? StoreOpenState::Recovered : StoreOpenState::Failed, aside,
                        "The profile store " + m_path + " was damaged (" + result.cause + "); it was kept as " + aside +
                            (created ? " and a new one was created" : " and a new one cannot be created")};
            return created;
        }
        case FileCheck::Unreadable:
            // Still Unreadable after both looks: falls through to the shared failure report.
            break;
    }
    m_report = {StoreOpenState::Failed, "", "The profile store " + m_path + " cannot be opened: " + result.cause};
    return false;
}

bool DataStore::CreateSchema() {
    Lock lock(m_lock);
    // Relies on m_path from an earlier open and fails when it is empty; m_report is left as it
    // was.
    const bool ok = CreateSchemaLocked();
    if (ok) m_open = true;
    return ok;
}

bool DataStore::CreateSchemaLocked() {
    // An open connection counts as an existing schema, so nothing is built.
    if (m_database.IsOpen()) return true;
    if (m_path.empty()) return false;
    // The schema is built in a private file and moved into place whole, so a
    // crash during creation leaves either no file or a complete one.
    RemoveAbandonedBuilds(m_path);
    // The pid keeps the build files of concurrent creators apart; a leftover under our own pid is
    // removed first, logs included.
    const std::string building = m_path + ".new-" + std::to_string(::getpid());
    RemoveFile(building);
    RemoveCompanions(building);
    bool complete = false;
    {
        SQLiteDB builder;
        if (!builder.Open(building.c_str(), kOpenNew)) {
            RemoveFile(building);
            return false;
        }
        // A self-contained file: no log beside it when it is moved.
        builder.Execute("PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL;");
        // Private before anything is in it; SQLite gives its logs the same
        // mode.
        ::chmod(building.c_str(), kPrivateFileMode);
        // All schema statements go into one transaction on the build file.
        SQLiteAutoTransaction transaction(&builder);
        complete = transaction.IsBegun();
        // Execute runs first in each &&, so every statement still runs after one fails; complete
        // only remembers that something failed.
        for (const char* sql : store_schema::kStatements) complete = builder.Execute(sql) == 0 && complete;
        complete = transaction.Commit() && complete;
        // Commit and Close run whatever happened before, so the builder is shut before its file is
        // moved or removed.
        complete = builder.Close() && complete;
    }
    // A failed build is removed with its logs and leaves no file under the real name.
    if (!complete) {
        RemoveFile(building);
        RemoveCompanions(building);
        return false;
    }
    {
        // Other processes creating the same file at once wait here, so none
        // removes the logs of a file another has just put in place.
        FolderLock folderLock(m_path);
        // Logs of an earlier file of this name would be replayed into the new
        // one.
        if (!FileExists(m_path)) RemoveCompanions(m_path);
        // When another file already holds the name, ours is dropped and the one in place is used.
        if (!MoveIntoPlace(building, m_path)) RemoveFile(building);
        // The sync runs while the folder is still locked.
        SyncFolderOf(m_path);
    }
    // Either ours, or the one another process created at the same moment.
    return FileExists(m_path) && m_database.Open(m_path.c_str(), kOpenExisting);
}

void DataStore::Close() {
    Lock lock(m_lock);
    CloseLocked();
}

void DataStore::CloseLocked() {
    m_database.Close();
    m_open = false;
    m_readOnly = false;
    // The state turns Closed only if the connection really closed; m_path is kept, so CreateSchema
    // can still use it.
    if (!m_database.IsOpen()) m_report.state = StoreOpenState::Closed;
}

bool DataStore::IsUsable() {
    Lock lock(m_lock);
    if (!m_database.IsOpen()) return false;
    // Runs the whole check, quick_check included, on each call; a Newer file opened read-only
    // still counts as usable.
    const FileCheck check = CheckConnection(m_database).check;
    return check == FileCheck::Usable || check == FileCheck::Newer;
}

std::string DataStore::LastErrorText() const {
    Lock lock(m_lock);
    // The connection is shared, so this is the last error of whichever operation ran on it last.
    return m_database.ErrorText();
}

StoreOpenReport DataStore::LastOpenReport() const {
    Lock lock(m_lock);
    // A copy taken under the lock.
    return m_report;
}

// ---------------------------------------------------------------------------
// Transactions

DataStore::Transaction::Transaction(DataStore& store) : m_store(store), m_lock(store.m_lock) {
    // m_lock is taken in the initializer and held until destruction; with no open connection
    // nothing begins and m_begun stays false.
    if (!m_store.m_database.IsOpen()) return;
    m_depth = m_store.m_transactionDepth + 1;
    // The outermost takes the write lock on the file at once, so it never
    // fails half-way for another process's reader; inner ones are
    // savepoints that can be undone on their own.
    const std::string sql = m_depth == 1 ? "BEGIN IMMEDIATE" : "SAVEPOINT tx" + std::to_string(m_depth);
    m_begun = m_store.m_database.Execute(sql.c_str()) == 0;
    // The depth advances only when the statement worked, so a failed begin leaves the outer number
    // in place.
    if (m_begun) m_store.m_transactionDepth = m_depth;
}

DataStore::Transaction::~Transaction() {
    // Undoes whatever was not committed; after Commit m_begun is false and this does nothing.
    Rollback();
}

bool DataStore::Transaction::Commit() {
    if (!m_begun) return false;
    SQLiteDB& database = m_store.m_database;
    bool ok = false;
    if (m_depth == 1) {
        // A full disk or an I/O error may have rolled everything back
        // already; committing then would report work that is gone.
        ok = database.InTransaction() && database.Execute("COMMIT") == 0;
        // A failed COMMIT that left the transaction open is rolled back, so the connection does
        // not stay inside it.
        if (!ok && database.InTransaction()) database.Execute("ROLLBACK");
    } else {
        const std::string name = "tx" + std::to_string(m_depth);
        // RELEASE folds the savepoint's work into the enclosing transaction; only the outermost
        // COMMIT makes it lasting.
        ok = database.Execute(("RELEASE " + name).c_str()) == 0;
        // ROLLBACK TO undoes the work but keeps the savepoint, so RELEASE follows to remove it.
        if (!ok) database.Execute(("ROLLBACK TO " + name + "; RELEASE " + name).c_str());
    }
    m_begun = false;
    // The depth steps back one level whether the commit worked or not.
    m_store.m_transactionDepth = m_depth - 1;
    return ok;
}

void DataStore::Transaction::Rollback() {
    if (!m_begun) return;
    SQLiteDB& database = m_store.m_database;
    if (m_depth == 1) {
        // Skipped when SQLite has already ended the transaction itself.
        if (database.InTransaction()) database.Execute("ROLLBACK");
    } else {
        const std::string name = "tx" + std::to_string(m_depth);
        database.Execute(("ROLLBACK TO " + name + "; RELEASE " + name).c_str());
    }
    m_begun = false;
    m_store.m_transactionDepth = m_depth - 1;
}

void DataStore::DeleteDatabaseFile(const CString& baseFolder, const CString& modelName) {
    const std::string path = DatabasePath(baseFolder, modelName);
    Lock lock(m_lock);
    // Only a matching open file is closed first; deleting another model's file leaves the current
    // connection open.
    if (path == m_path) CloseLocked();
    // Unlike a damaged file, this one and its logs are deleted outright, with errors ignored.
    RemoveFile(path);
    RemoveCompanions(path);
}

void DataStore::DeleteDatabaseFile(const CString& modelName) {
    DeleteDatabaseFile(paths::DataFolder(), modelName);
}

std::string DataStore::Path() const {
    Lock lock(m_lock);
    return m_path;
}

int DataStore::Execute(const char* sql, SQLiteDB::ExecCallback callback, void* context) {
    Lock lock(m_lock);
    // Raw SQL on the shared connection, under the lock, with the callback run for each result row.
    return m_database.Execute(sql, callback, context);
}

// The first column of the first row of a one-integer select, 0 when none.
int DataStore::SelectInt(const char* sql, int value) {
    Lock lock(m_lock);
    SQLiteStatement s;
    // A failed prepare and an empty result both answer 0, so 0 cannot tell no row from an error.
    if (m_database.Prepare(s, sql) != 0) return 0;
    s.BindInt(1, value);
    // Only the first row counts.
    return s.Step() == SQLiteStatement::kRow ? s.ColumnInt(0) : 0;
}

int DataStore::SelectInt(const char* sql, int first, int second) {
    Lock lock(m_lock);
    SQLiteStatement s;
    if (m_database.Prepare(s, sql) != 0) return 0;
    s.BindInt(1, first);
    s.BindInt(2, second);
    return s.Step() == SQLiteStatement::kRow ? s.ColumnInt(0) : 0;
}

// ---------------------------------------------------------------------------
// Profiles

void DataStore::InsertDefaultConfig() {
    Lock lock(m_lock);
    SQLiteStatement s;
    for (const auto& row : kDefaultConfig) {
        // A failed prepare stops the loop and keeps the rows already inserted; the rows are not in
        // one transaction and step results are not checked.
        if (m_database.Prepare(s, "INSERT INTO t_configdata(profile, key, value) VALUES (?, ?, ?);") != 0) return;
        // Every default row belongs to profile 1.
        s.BindInt(1, kDefaultConfigProfile);
        // Length -1: the text runs to its NUL.
        s.BindText(2, row[0], -1);
        s.BindText(3, row[1], -1);
        s.Step();
    }
}

int DataStore::AddProfile(const ProfileRecord& record) {
    Lock lock(m_lock);
    SQLiteStatement s;
    if (m_database.Prepare(s, "INSERT INTO t_profile_data(name, status, app, type) VALUES (?, ?, ?, ?);") != 0)
        return 0;
    s.BindText(1, record.name);
    // status and type are stored as 0 whatever the record holds; status changes only through
    // SetActiveProfile.
    s.BindInt(2, 0);
    s.BindText(3, record.app);
    s.BindInt(4, 0);
    // The new row's id, low 32 bits, on success; 0 on any failure.
    return WriteOk(s.Step()) ? LowRowId(m_database.LastInsertRowId()) : 0;
}

bool DataStore::DeleteProfile(int profileId) {
    Lock lock(m_lock);
    SQLiteStatement s;
    // Removes only the profile row; key assignments go through DeleteProfileKeyAssignments, and
    // lights and music layers are not touched here.
    if (m_database.Prepare(s, "DELETE FROM t_profile_data WHERE profile = ?") != 0) return false;
    s.BindInt(1, profileId);
    return WriteOk(s.Step());
}

bool DataStore::RenameProfile(int profileId, const CString& name) {
    Lock lock(m_lock);
    SQLiteStatement s;
    if (m_database.Prepare(s, "UPDATE t_profile_data SET name = ? WHERE profile = ?") != 0) return false;
    s.BindText(1, name);
    s.BindInt(2, profileId);
    // An id with no row still ends in DONE, so renaming nothing returns true.
    return WriteOk(s.Step());
}

bool DataStore::GetProfileName(int profileId, CString& name) {
    // Emptied before anything else, so every failure leaves name empty.
    name.Empty();
    Lock lock(m_lock);
    SQLiteStatement s;
    if (m_database.Prepare(s, "SELECT name FROM t_profile_data WHERE profile = ?") != 0) return false;
    s.BindInt(1, profileId);
    if (s.Step() != SQLiteStatement::kRow) return false;
    name = s.ColumnString(0);
    return true;
}

int DataStore::ListProfiles(std::vector<ProfileRecord>& list) {
    list.clear();
    Lock lock(m_lock);
    SQLiteStatement s;
    if (m_database.Prepare(s, "SELECT * FROM t_profile_data") != 0) return 0;
    return ReadAll(s, kProfileColumns, list, ReadProfile);
}

bool DataStore::SetActiveProfile(int profileId) {
    // One transaction: a reader never sees no active profile.
    Transaction transaction(*this);
    // s is declared after the Transaction, so on an early return it is finalised before the
    // Transaction's destructor rolls back; the Transaction also holds m_lock.
    SQLiteStatement s;
    if (m_database.Prepare(s, "UPDATE t_profile_data SET status = ?") != 0) return false;
    s.BindInt(1, 0);
    if (!WriteOk(s.Step())) return false;
    if (m_database.Prepare(s, "UPDATE t_profile_data SET status = ? WHERE profile = ?") != 0) return false;
    s.BindInt(1, 1);
    s.BindInt(2, profileId);
    // An id with no row updates nothing yet still commits, leaving every status 0.
    if (!WriteOk(s.Step())) return false;
    // Finalised before COMMIT so no statement of this connection is left pending while it runs.
    s.Finalize();
    return transaction.Commit();
}

int DataStore::GetActiveProfile() {
    // 0 when no profile is active; with several marked, the first row found.
    return SelectInt("SELECT profile FROM t_profile_data WHERE status = ?", 1);
}

// ---------------------------------------------------------------------------
// Key assignments and their extra data

int DataStore::SaveKeyAssignment(const KeyAssignmentRecord& record) {
    // Key code 0 is turned away before any work and returns 0, the same as a failure.
    if (record.keyCode == 0) return 0;
    // The old row goes and the new one comes in one transaction: a reader
    // never sees the key without its function, a crash never loses it.
    Transaction transaction(*this);
    SQLiteStatement s;
    // Every row for the profile, layer and key goes, so duplicates from before are cleared too.
    if (m_database.Prepare(s, "DELETE FROM t_key_macro_data WHERE profile = ? and fn_layer = ? and key_code = ?") != 0)
        return 0;
    s.BindInt(1, record.profile);
    s.BindInt(2, record.fnLayer);
    s.BindInt(3, record.keyCode);
    if (!WriteOk(s.Step())) return 0;
    // Both values 0 is the key's default function: no row at all.
    if (record.macroValue == 0 && record.macroValue2 == 0) {
        s.Finalize();
        // The deletion is committed and 0 returned, which callers cannot tell from a failure; the
        // commit's result is not checked.
        transaction.Commit();
        return 0;
    }
    if (m_database.Prepare(s,
                           "INSERT INTO t_key_macro_data(profile, fn_layer, key_code, layout_value, layout_desc, "
                           "macro_type, macro_value, macro_value2, macro_value3, macro_desc) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?);") != 0)
        return 0;
    s.BindInt(1, record.profile);
    s.BindInt(2, record.fnLayer);
    s.BindInt(3, record.keyCode);
    s.BindInt(4, record.layoutValue);
    s.BindText(5, record.layoutDesc);
    s.BindInt(6, record.macroType);
    s.BindInt(7, record.macroValue);
    s.BindInt(8, record.macroValue2);
    s.BindInt(9, record.macroValue3);
    s.BindText(10, record.macroDesc);
    if (!WriteOk(s.Step())) return 0;
    // The id is read before Commit, while the Transaction still holds the lock, so no other insert
    // on the connection can change it.
    const int keyId = LowRowId(m_database.LastInsertRowId());
    s.Finalize();
    // 0 when the commit fails, since the new row is then gone.
    return transaction.Commit() ? keyId : 0;
}

bool DataStore::GetKeyAssignment(int profile, int fnLayer, int keyCode, KeyAssignmentRecord& record) {
    Lock lock(m_lock);
    SQLiteStatement s;
    if (m_database.Prepare(s, "SELECT * FROM t_key_macro_data WHERE profile = ? and fn_layer = ? and key_code = ?") !=
        0)
        return false;
    s.BindInt(1, profile);
    s.BindInt(2, fnLayer);
    s.BindInt(3, keyCode);
    // Only the first matching row is read.
    return ReadFirst(s, kKeyAssignmentColumns, record, ReadKeyAssignment);
}

int DataStore::ListKeyAssignments(int profile, int fnLayer, std::vector<KeyAssignmentRecord>& list) {
    list.clear();
    Lock lock(m_lock);
    SQLiteStatement s;
    if (m_database.Prepare(s, "SELECT * FROM t_key_macro_data WHERE profile = ? and fn_layer = ?") != 0) return 0;
    s.BindInt(1, profile);
    s.BindInt(2, fnLayer);
    return ReadAll(s, kKeyAssignmentColumns, list, ReadKeyAssignment);
}

void DataStore::DeleteProfileKeyAssignments(int profile) {
    Lock lock(m_lock);
    SQLiteStatement s;
    if (m_database.Prepare(s, "DELETE FROM t_key_macro_data WHERE profile = ?") != 0) return;
    s.BindInt(1, profile);
    // The step's result is not checked, so a failed delete goes unnoticed.
    s.Step();
}

int DataStore::AddKeyExtraData(const CString& desc, const CString& param, int type) {
    Lock lock(m_lock);
    SQLiteStatement s;
    if (m_database.Prepare(s, "INSERT INTO t_key_otherdata(macro_desc, param, type) VALUES (?, ?, ?);") != 0) return 0;
    s.BindText(1, desc);
    s.BindText(2, param);
    s.BindInt(3, type);
    // The new row's id, or 0, is what GetKeyExtraData takes back as id.
    return WriteOk(s.Step()) ? LowRowId(m_database.LastInsertRowId()) : 0;
}

bool DataStore::GetKeyExtraData(int id, CString& desc, CString& param, int& type) {
    // Always true: callers keep what they passed in when there is no row.
    Lock lock(m_lock);
    SQLiteStatement s;
    if (m_database.Prepare(s, "SELECT macro_desc, param, type FROM t_key_otherdata WHERE macro_value = ?") != 0)
        return true;
    s.BindInt(1, id);
    // The outputs change only when a row is found.
    if (s.Step() == SQLiteStatement::kRow) {
        desc = s.ColumnString(0);
        param = s.ColumnString(1);
        type = s.ColumnInt(2);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Lighting and per-key colours

int DataStore::CountLights(int profile) {
    // count(*) always yields one row, so 0 here means either no lights or a failed prepare.
    return SelectInt("select count(*) FROM t_light_data WHERE profile = ?", profile);
}

int DataStore::AddLight(const LightRecord& record) {
    Lock lock(m_lock);
    SQLiteStatement s;
    if (m_database.Prepare(s,
                           "INSERT INTO t_light_data(profile, name, mode, brightness, speed, direction, colorful, "
                           "colorindex, color_value, config_func, reserved, status) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);") != 0)
        return 0;
    s.BindInt(1, record.profile);
    s.BindText(2, record.name);
    s.BindInt(3, record.mode);
    s.BindInt(4, record.brightness);
    s.BindInt(5, record.speed);
    s.BindInt(6, record.direction);
    s.BindInt(7, record.colorful);
    s.BindInt(8, record.colorIndex);
    s.BindInt(9, record.colorValue);
    s.BindInt(10, record.configFunc);
    s.BindInt(11, record.reserved);
    s.BindInt(12, record.status);
    return WriteOk(s.Step()) ? LowRowId(m_database.LastInsertRowId()) : 0;
}

// Every row of that profile and mode gets the same values; name, status, profile and mode stay as
// they are.
bool DataStore::UpdateLight(int profile, int mode, const LightRecord& record) {
    Lock lock(m_lock);
    SQLiteStatement s;
    if (m_database.Prepare(s,
                           "UPDATE t_light_data SET brightness = ?, speed = ?, direction = ?, colorful = ?, "
                           "colorindex = ?, color_value = ?, config_func = ?, reserved = ? "
                           "WHERE profile = ? AND mode = ?") != 0)
        return false;
    s.BindInt(1, record.brightness);
    s.BindInt(2, record.speed);
    s.BindInt(3, record.direction);
    s.BindInt(4, record.colorful);
    s.BindInt(5, record.colorIndex);
    s.BindInt(6, record.colorValue);
    s.BindInt(7, record.configFunc);
    s.BindInt(8, record.reserved);
    s.BindInt(9, profile);
    s.BindInt(10, mode);
    return WriteOk(s.Step());
}

bool DataStore::SetActiveLight(int profile, int mode) {
    Transaction transaction(*this);
    SQLiteStatement s;
    // Clears the mark of every profile's modes, not only this profile's.
    if (m_database.Prepare(s, "UPDATE t_light_data SET status = ?") != 0) return false;
    s.BindInt(1, 0);
    // A failed step returns false and the Transaction's destructor undoes the clearing.
    if (!WriteOk(s.Step())) return false;
    if (m_database.Prepare(s, "UPDATE t_light_data SET status = ? WHERE profile = ? and mode = ?") != 0) return false;
    s.BindInt(1, 1);
    s.BindInt(2, profile);
    s.BindInt(3, mode);
    if (!WriteOk(s.Step())) return false;
    s.Finalize();
    return transaction.Commit();
}

int DataStore::GetActiveLightMode(int profile) {
    // 0 when no mode is marked, which is also what a failed prepare gives.
    return SelectInt("SELECT mode FROM t_light_data WHERE profile = ? and status = ?", profile, 1);
}

bool DataStore::GetLight(int profile, int mode, LightRecord& record) {
    Lock lock(m_lock);
    SQLiteStatement s;
    if (m_database.Prepare(s, "SELECT * FROM t_light_data WHERE profile = ? AND mode = ?") != 0) return false;
    s.BindInt(1, profile);
    s.BindInt(2, mode);
    return ReadFirst(s, kLightColumns, record, ReadLight);
}

int DataStore::ListLights(int profile, std::vector<LightRecord>& list) {
    list.clear();
    Lock lock(m_lock);
    SQLiteStatement s;
    if (m_database.Prepare(s, "SELECT * FROM t_light_data WHERE profile = ?") != 0) return 0;
    s.BindInt(1, profile);
    return ReadAll(s, kLightColumns, list, ReadLight);
}

// Runs without taking the lock; callers hold it through a Transaction.
int DataStore::InsertKeyLightLocked(const KeyLightRecord& record) {
    SQLiteStatement s;
    if (m_database.Prepare(s,
                           "INSERT INTO t_key_light_data(profile, light_id, key_code, key_rgb) "
                           "VALUES (?, ?, ?, ?);") != 0)
        return 0;
    s.BindInt(1, record.profile);
    s.BindInt(2, record.lightId);
    s.BindInt(3, record.keyCode);
    s.BindInt(4, record.keyRgb);
    return WriteOk(s.Step()) ? LowRowId(m_database.LastInsertRowId()) : 0;
}

int DataStore::AddKeyLights(const std::vector<KeyLightRecord>& list) {
    Transaction transaction(*this);
    // All rows or none: the first failed insert returns 0 and the destructor rolls back the ones
    // before it. An empty list commits nothing and also returns 0.
    if (!transaction.IsBegun()) return 0;
    for (const KeyLightRecord& record : list) {
        if (InsertKeyLightLocked(record) == 0) return 0;
    }
    return transaction.Commit() ? static_cast<int>(list.size()) : 0;
}

bool DataStore::ReplaceKeyLights(int lightId, const std::vector<KeyLightRecord>& rows) {
    Transaction transaction(*this);
    if (!transaction.IsBegun()) return false;
    {
        // The delete sits in its own block so its statement is finalised before the inserts and
        // the commit.
        SQLiteStatement s;
        if (m_database.Prepare(s, "DELETE FROM t_key_light_data WHERE light_id = ?") != 0) return false;
        s.BindInt(1, lightId);
        if (!WriteOk(s.Step())) return false;
    }
    // Each record is copied so its lightId can be set to the one being replaced, whatever the
    // caller put there.
    for (KeyLightRecord record : rows) {
        record.lightId = lightId;
        if (InsertKeyLightLocked(record) == 0) return false;
    }
    return transaction.Commit();
}

bool DataStore::DeleteKeyLights(int lightId) {
    Lock lock(m_lock);
    SQLiteStatement s;
    if (m_database.Prepare(s, "DELETE FROM t_key_light_data WHERE light_id = ?") != 0) return false;
    s.BindInt(1, lightId);
    return WriteOk(s.Step());
}

int DataStore::ListKeyLights(int lightId, std::vector<KeyLightRecord>& list) {
    list.clear();
    Lock lock(m_lock);
    SQLiteStatement s;
    if (m_database.Prepare(s, "SELECT * FROM t_key_light_data WHERE light_id = ?") != 0) return 0;
    s.BindInt(1, lightId);
    return ReadAll(s, kKeyLightColumns, list, ReadKeyLight);
}

// ---------------------------------------------------------------------------
// Music lighting

int DataStore::CountMusicLayers(int profile) {
    // Same pattern as CountLights: 0 is both no layers and a failed prepare.
    return SelectInt("select count(*) FROM t_musiclayer_data WHERE profile = ?", profile);
}

int DataStore::AddMusicLayer(int profile, const CString& name, int foreMode) {
    Lock lock(m_lock);
    SQLiteStatement s;
    if (m_database.Prepare(s,
                           "INSERT INTO t_musiclayer_data(profile, name, deviceindex, foremode, fore_amplitude, "
                           "backmode, backb_right, sel) VALUES (?, ?, ?, ?, ?, ?, ?, ?);") != 0)
        return 0;
    // Only profile, name and foreMode come from the caller; every other column gets its starting
    // value.
    s.BindInt(1, profile);
    s.BindText(2, name);
    s.BindInt(3, 0);
    s.BindInt(4, foreMode);
    s.BindInt(5, kDefaultForeAmplitude);
    s.BindInt(6, 0);
    s.BindInt(7, kDefaultBackBright);
    s.BindInt(8, 0);
    return WriteOk(s.Step()) ? LowRowId(m_database.LastInsertRowId()) : 0;
}

bool DataStore::GetMusicLayer(int layerId, MusicLayerRecord& record) {
    Lock lock(m_lock);
    SQLiteStatement s;
    if (m_database.Prepare(s, "SELECT * FROM t_musiclayer_data WHERE layer_id = ?") != 0) return false;
    s.BindInt(1, layerId);
    return ReadFirst(s, kMusicLayerColumns, record, ReadMusicLayer);
}

bool DataStore::UpdateMusicLayer(int layerId, const MusicLayerRecord& record) {
    Lock lock(m_lock);
    SQLiteStatement s;
    if (m_database.Prepare(s,
                           "UPDATE t_musiclayer_data SET deviceindex= ?, foremode= ?, fore_amplitude = ?, "
                           "backmode= ?, backb_right= ? WHERE layer_id = ?") != 0)
        return false;
    // name and sel are not written here; sel moves only through SelectMusicLayer.
    s.BindInt(1, record.deviceIndex);
    s.BindInt(2, record.foreMode);
    s.BindInt(3, record.foreAmplitude);
    s.BindInt(4, record.backMode);
    s.BindInt(5, record.backBright);
    s.BindInt(6, layerId);
    return WriteOk(s.Step());
}

bool DataStore::SelectMusicLayer(int profile, int layerId) {
    Transaction transaction(*this);
    SQLiteStatement s;
    // Unlike SetActiveLight, only this profile's layers are cleared, so each profile keeps its own
    // selection.
    if (m_database.Prepare(s, "UPDATE t_musiclayer_data SET sel = ? WHERE profile = ?") != 0) return false;
    s.BindInt(1, 0);
    s.BindInt(2, profile);
    if (!WriteOk(s.Step())) return false;
    if (m_database.Prepare(s, "UPDATE t_musiclayer_data SET sel = ? WHERE profile = ? AND layer_id = ?") != 0)
        return false;
    s.BindInt(1, 1);
    s.BindInt(2, profile);
    s.BindInt(3, layerId);
    // A layer id outside the profile marks nothing yet still commits, leaving the profile with no
    // selection.
    if (!WriteOk(s.Step())) return false;
    s.Finalize();
    return transaction.Commit();
}

int DataStore::GetSelectedMusicLayer(int profile) {
    return SelectInt("SELECT layer_id FROM t_musiclayer_data WHERE profile = ? AND sel = ?", profile, 1);
}

// ---------------------------------------------------------------------------
// Macros and their steps

int DataStore::InsertMacroLocked(int playTimes, int delayType, int delayTime, int linkCount, const CString& name) {
    // Runs under a lock the caller holds; the macro gets no steps here.
    SQLiteStatement s;
    if (m_database.Prepare(s,
                           "INSERT INTO t_macro_data(play_times, delay_type, delay_time, link_count, name) "
                           "VALUES (?, ?, ?, ?, ?);") != 0)
        return 0;
    s.BindInt(1, playTimes);
    s.BindInt(2, delayType);
    s.BindInt(3, delayTime);
    s.BindInt(4, linkCount);
    s.BindText(5, name);
    return WriteOk(s.Step()) ? LowRowId(m_database.LastInsertRowId()) : 0;
}

int DataStore::AddMacro(const CString& name) {
    // A new macro plays once, with the recorded delays.
    Lock lock(m_lock);
    return InsertMacroLocked(1, 1, 0, 0, name);
}

int DataStore::InsertMacro(const MacroRecord& record) {
    Lock lock(m_lock);
    // record.macroId is not written; the id returned is that of the new row.
    return InsertMacroLocked(record.playTimes, record.delayType, record.delayTime, record.linkCount, record.name);
}

bool DataStore::RenameMacro(int macroId, const CString& name) {
    Lock lock(m_lock);
    SQLiteStatement s;
    if (m_database.Prepare(s, "UPDATE t_macro_data SET name = ? WHERE macro_id = ?") != 0) return false;
    s.BindText(1, name);
    s.BindInt(2, macroId);
    return WriteOk(s.Step());
}

bool DataStore::UpdateMacroPlayback(const MacroRecord& record) {
    Lock lock(m_lock);
    SQLiteStatement s;
    if (m_database.Prepare(s,
                           "UPDATE t_macro_data SET play_times = ?, delay_type = ?, delay_time = ? "
                           "WHERE macro_id = ?") != 0)
        return false;
    // name and link_count are not changed.
    s.BindInt(1, record.playTimes);
    s.BindInt(2, record.delayType);
    s.BindInt(3, record.delayTime);
    s.BindInt(4, record.macroId);
    return WriteOk(s.Step());
}

bool DataStore::DeleteMacro(int macroId) {
    // The macro, its steps and every key in every profile and layer that
    // plays it go together, or none of them.
    Transaction transaction(*this);
    SQLiteStatement s;
    if (m_database.Prepare(s, "DELETE FROM t_macro_data WHERE macro_id = ?") != 0) return false;
    s.BindInt(1, macroId);
    // Needs exactly DONE, stricter than WriteOk; any other answer returns false and the whole
    // deletion rolls back.
    if (s.Step() != SQLiteStatement::kDone) return false;
    if (m_database.Prepare(s, "DELETE FROM t_macrorecord WHERE macro_id = ?") != 0) return false;
    s.BindInt(1, macroId);
    if (s.Step() != SQLiteStatement::kDone) return false;
    if (m_database.Prepare(s, "DELETE FROM t_key_macro_data WHERE macro_type = ? and macro_value = ?") != 0)
        return false;
    // Only rows of type kMacroKeyType match, so a key of another type whose macro_value equals
    // this id stays.
    s.BindInt(1, kMacroKeyType);
    s.BindInt(2, macroId);
    if (s.Step() != SQLiteStatement::kDone) return false;
    s.Finalize();
    return transaction.Commit();
}

bool DataStore::GetMacroPlayTimes(int macroId, int& playTimes) {
    Lock lock(m_lock);
    SQLiteStatement s;
    if (m_database.Prepare(s, "SELECT play_times FROM t_macro_data WHERE macro_id = ?") != 0) return false;
    s.BindInt(1, macroId);
    if (s.Step() != SQLiteStatement::kRow) return false;
    // playTimes changes only when a row is found.
    playTimes = s.ColumnInt(0);
    return true;
}

bool DataStore::GetMacro(int macroId, MacroRecord& record) {
    Lock lock(m_lock);
    SQLiteStatement s;
    if (m_database.Prepare(s, "SELECT * FROM t_macro_data WHERE macro_id = ?") != 0) return false;
    s.BindInt(1, macroId);
    return ReadFirst(s, kMacroColumns, record, ReadMacro);
}

int DataStore::ListMacros(std::vector<MacroRecord>& list) {
    list.clear();
    Lock lock(m_lock);
    SQLiteStatement s;
    if (m_database.Prepare(s, "SELECT * FROM t_macro_data") != 0) return 0;
    return ReadAll(s, kMacroColumns, list, ReadMacro);
}

// Runs without taking the lock; AddMacroStep, AddMacroSteps and ReplaceMacroSteps hold it.
int DataStore::InsertStepLocked(const MacroStepRecord& record) {
    SQLiteStatement s;
    if (m_database.Prepare(s,
                           "INSERT INTO t_macrorecord(macro_id, type, record_index, desc, value, delay_time) "
                           "VALUES (?, ?, ?, ?, ?, ?);") != 0)
        return 0;
    s.BindInt(1, record.macroId);
    s.BindInt(2, record.type);
    s.BindInt(3, record.recordIndex);
    s.BindText(4, record.desc);
    s.BindInt(5, record.value);
    s.BindInt(6, record.delayTime);
    return WriteOk(s.Step()) ? LowRowId(m_database.LastInsertRowId()) : 0;
}

int DataStore::AddMacroStep(const MacroStepRecord& record) {
    Lock lock(m_lock);
    // A single step, outside any transaction.
    return InsertStepLocked(record);
}

int DataStore::AddMacroSteps(const std::vector<MacroStepRecord>& list) {
    Transaction transaction(*this);
    // Same all-or-none rule as AddKeyLights: a failed insert rolls back the ones before it, and an
    // empty list returns 0.
    if (!transaction.IsBegun()) return 0;
    for (const MacroStepRecord& record : list) {
        if (InsertStepLocked(record) == 0) return 0;
    }
    return transaction.Commit() ? static_cast<int>(list.size()) : 0;
}

bool DataStore::ReplaceMacroSteps(int macroId, const std::vector<MacroStepRecord>& steps) {
    Transaction transaction(*this);
    if (!transaction.IsBegun()) return false;
    {
        SQLiteStatement s;
        if (m_database.Prepare(s, "DELETE FROM t_macrorecord WHERE macro_id = ?") != 0) return false;
        s.BindInt(1, macroId);
        if (!WriteOk(s.Step())) return false;
    }
    // Each step is copied so its macroId can be set to the macro being replaced.
    for (MacroStepRecord step : steps) {
        step.macroId = macroId;
        if (InsertStepLocked(step) == 0) return false;
    }
    return transaction.Commit();
}

int DataStore::ListMacroSteps(int macroId, std::vector<MacroStepRecord>& list) {
    list.clear();
    Lock lock(m_lock);
    SQLiteStatement s;
    // Steps come back in ascending record_index order, however they were inserted.
    if (m_database.Prepare(s, "SELECT * FROM t_macrorecord WHERE macro_id = ? ORDER BY record_index ASC") != 0)
        return 0;
    s.BindInt(1, macroId);
    return ReadAll(s, kMacroStepColumns, list, ReadMacroStep);
}

bool DataStore::DeleteMacroSteps(int macroId) {
    Lock lock(m_lock);
    SQLiteStatement s;
    if (m_database.Prepare(s, "DELETE FROM t_macrorecord WHERE macro_id = ?") != 0) return false;
    s.BindInt(1, macroId);
    return WriteOk(s.Step());
}

int DataStore::CountMacroNonDelaySteps(int macroId) {
    Lock lock(m_lock);
    SQLiteStatement s;
    if (m_database.Prepare(s, "SELECT * FROM t_macrorecord WHERE macro_id = ? ORDER BY record_index ASC") != 0)
        return 0;
    s.BindInt(1, macroId);
    int count = 0;
    // The type column is found by name once, before stepping.
    const int typeColumn = s.ColumnIndex("type");
    while (s.Step() == SQLiteStatement::kRow) {
        // Each step whose type is not kDelayStepType counts; the ORDER BY does not change the
        // total.
        if (s.ColumnInt(typeColumn) != kDelayStepType) ++count;
    }
    return count;
}

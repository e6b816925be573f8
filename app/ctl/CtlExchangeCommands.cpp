// tastractl's exchange-file commands: export-profile, import-profile,
// export-macro and import-macro, for backups and scripts. They work on the
// database of the present (or simulated) board's model, else on the model of
// the start-up layout, exactly as the window's import and export buttons do
// but without a dialog. An imported profile becomes the active one and is
// written to the keyboard when one is present.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "app/ctl/CtlCommand.h"
#include "device/commands/FirstFamilyCommands.h"
#include "device/commands/SecondFamilyCommands.h"
#include "exchange/MacroExchange.h"
#include "exchange/ProfileExchange.h"
#include "platform/KeyNames.h"
#include "platform/Paths.h"

namespace ctl {
namespace {

// Mirrors Session::Fail, but returns kExitUsage for bad arguments found before any store is
// opened.
int UsageError(const std::string& message) {
    std::fprintf(stderr, "tastractl: %s\n", message.c_str());
    return kExitUsage;
}

// The store the exchange commands use: the selected board's when one is
// present, else a store of the start-up layout's model opened here.
class ExchangeStore {
public:
    explicit ExchangeStore(Session& session) : m_session(session) {}

    // False with a message on stderr when no model or store can be opened.
    bool Open() {
        // The scan must come first, because BoardPresent and the model lookup below read its mode
        // lines and presence.
        if (!m_session.Scan()) return false;
        if (BoardPresent()) {
            // A present, wanted board means the session's own store is used, the same database the
            // board commands write to.
            if (!m_session.SelectBoard() || !m_session.OpenStore()) return false;
            m_store = &m_session.Store();
            m_boardPresent = true;
            return true;
        }
        // No board: the layout a start without a keyboard loads, or the
        // layout of the model asked for.
        int deviceType = KeyboardCatalogue::kStartDeviceType;
        // main has already replaced --model with the catalogue's spelling, so an exact comparison
        // with the layout name is enough.
        const std::string& model = m_session.GetOptions().model;
        if (!model.empty()) {
            bool known = false;
            for (const KeyboardEntry& line : m_session.ModeLines()) {
                if (line.layoutName.ToUtf8() != model) continue;
                deviceType = line.deviceType;
                known = true;
                break;
            }
            if (!known) {
                m_session.Fail("no keyboard model " + model + " in the catalogue");
                return false;
            }
        }
        // A separate catalogue instance loads the layout, because the session's catalogue only
        // gets a layout through SelectBoard.
        if (!m_catalogue.ReadDeviceCatalogue() || !m_catalogue.LoadLayout(deviceType)) {
            m_session.Fail("the layout of device type " + std::to_string(deviceType) + " cannot be read");
            return false;
        }
        // A layout without a device name takes the layout name of the first mode line with this
        // device type, as SelectBoard does.
        CString name = m_catalogue.Definition().deviceName;
        if (name.IsEmpty()) {
            for (const KeyboardEntry& line : m_session.ModeLines())
                if (line.deviceType == deviceType) {
                    name = line.layoutName;
                    break;
                }
        }
        const CString folder = m_session.DataFolder();
        paths::CreatePrivateFolders(folder, u"db");
        const bool opened = m_ownStore.OpenOrCreate(folder, name);
        const StoreOpenReport report = m_ownStore.LastOpenReport();
        if (!opened) {
            m_session.Fail(report.message.empty()
                               ? "the profile store " + DataStore::DatabasePath(folder, name) + " cannot be opened"
                               : report.message);
            return false;
        }
        // The store opened but has a note for the user. The note goes to stderr and the command
        // still succeeds.
        if (!report.message.empty()) std::fprintf(stderr, "tastractl: %s\n", report.message.c_str());
        m_store = &m_ownStore;
        return true;
    }

    // Valid only after Open has returned true, because until then m_store is null.
    DataStore& Store() noexcept { return *m_store; }
    // Before Open selects a board, this tests the scan: true if any present mode line matches
    // --model and --connection. Only indices inside both vectors are checked.
    [[nodiscard]] bool BoardPresent() const noexcept {
        if (m_boardPresent) return true;
        const auto& lines = m_session.ModeLines();
        const auto& present = m_session.Presence();
        for (size_t i = 0; i < lines.size() && i < present.size(); ++i)
            if (present[i] && m_session.Wanted(lines[i])) return true;
        return false;
    }

private:
    Session& m_session;
    KeyboardCatalogue m_catalogue;
    DataStore m_ownStore;
    DataStore* m_store = nullptr;
    bool m_boardPresent = false;
};

// A file of this process's own in the temporary folder, removed with it.
struct TempFile {
    std::string path;
    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        if (!path.empty()) ::unlink(path.c_str());
    }
    // mkstemp replaces the XXXXXX with a unique name and creates the file. The descriptor is
    // closed at once, because the file is reopened later by path. The destructor removes the file,
    // so it goes away on every return path. When no temporary folder can be found, /tmp is used.
    bool Create() {
        std::error_code error;
        std::string pattern = std::filesystem::temp_directory_path(error).string();
        if (error) pattern = "/tmp";
        pattern += "/tastractl-profile-XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) return false;
        ::close(fd);
        path = pattern;
        return true;
    }
};

// The bytes are taken as a UTF-8 path. Symbolic links are followed, and any error counts as false.
bool IsRegularFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(std::u8string(path.begin(), path.end())), error);
}

// The key table of the profile to the present board, as DC_WRITE_KEYS does.
bool WriteKeyTable(Session& session, int profile) {
    // Layer 0 and the current keyboard layout are used. The board's family decides which command
    // set writes the table, and success is the result's Ok().
    device::commands::CommandContext context;
    context.profile = profile;
    context.fnLayer = 0;
    context.keyboardLayout = keynames::CurrentKeyboardLayout();
    context.definition = &session.Definition();
    if (device::IsSecondFamily(session.Board().deviceType))
        return device::commands::SecondFamilyCommands(session.Manager(), session.Store())
            .WriteKeyAssignments(context)
            .Ok();
    return device::commands::FirstFamilyCommands(session.Manager(), session.Store())
        .WriteKeyAssignmentsFirst(context)
        .Ok();
}

int RunExportProfile(Session& session, const std::vector<std::string>& args) {
    int profile = 0;
    std::string file;
    // Accepts "--profile ID" or "--profile=ID" (10 is the length of "--profile="), and the first
    // non-empty other argument as FILE. For example, ["--profile=3", "out.tef"] gives profile 3
    // and file out.tef. A second FILE or an empty argument is rejected as unexpected.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string value;
        if (arg == "--profile" || arg.rfind("--profile=", 0) == 0) {
            if (arg == "--profile") {
                if (i + 1 >= args.size()) return UsageError("--profile needs a profile id");
                value = args[++i];
            } else {
                value = arg.substr(10);
            }
            if (!ParseNumber(value, profile) || profile <= 0) return UsageError("--profile needs a profile id");
        } else if (file.empty() && !arg.empty()) {
            file = arg;
        } else {
            return UsageError("export-profile: unexpected argument " + arg);
        }
    }
    if (file.empty()) return UsageError("export-profile needs a FILE");

    ExchangeStore store(session);
    if (!store.Open()) return kExitFailure;
    // A profile of 0 means none was asked for. With a board present, ActiveProfile may first
    // create the default profiles. Without one, the store's recorded active profile is taken as it
    // is.
    if (profile == 0) {
        profile = store.BoardPresent() ? session.ActiveProfile() : store.Store().GetActiveProfile();
        if (profile <= 0) return session.Fail("there is no active profile");
    }
    CString name;
    // Checks that the profile exists and fetches the name the exchange file carries.
    if (!store.Store().GetProfileName(profile, name)) return session.Fail("no profile " + std::to_string(profile));
    CString cause;
    if (file != "-") {
        if (!ProfileExchange::WriteProfileFile(store.Store(), profile, name, CString::FromUtf8(file), &cause))
            return session.Fail("cannot write " + file + ": " + cause.ToUtf8());
        return kExitOk;
    }
    // "-": the file is written aside and copied to stdout.
    TempFile temp;
    if (!temp.Create()) return session.Fail("cannot create a temporary file: " + ErrorText(errno));
    if (!ProfileExchange::WriteProfileFile(store.Store(), profile, name, CString::FromUtf8(temp.path), &cause))
        return session.Fail("cannot write the profile: " + cause.ToUtf8());
    std::FILE* in = std::fopen(temp.path.c_str(), "rb");
    if (!in) return session.Fail("cannot read back " + temp.path + ": " + ErrorText(errno));
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) std::fwrite(buffer, 1, got, stdout);
    // ferror tells a read error apart from the normal end of the file that also ends the loop.
    const bool readFailed = std::ferror(in) != 0;
    std::fclose(in);
    if (readFailed) return session.Fail("cannot read back " + temp.path);
    return kExitOk;
}

int RunImportProfile(Session& session, const std::vector<std::string>& args) {
    // Exactly one non-empty argument is accepted.
    if (args.size() != 1 || args[0].empty()) return UsageError("import-profile needs exactly one FILE");
    const std::string& file = args[0];
    // Checked before the store is opened, so a mistyped path leaves no store behind.
    if (!IsRegularFile(file)) return session.Fail(file + " is not a readable file");
    ExchangeStore store(session);
    if (!store.Open()) return kExitFailure;
    const auto result = ProfileExchange::ReadProfileFile(store.Store(), CString::FromUtf8(file));
    // An id of 0 or less means the import failed, and result.failure gives the reason.
    if (result.profileId <= 0) return session.Fail(file + " was not imported: " + result.failure.ToUtf8());
    store.Store().SetActiveProfile(result.profileId);
    // The id is printed and flushed before anything is sent to the keyboard, so a script gets it
    // even when the keyboard write then fails.
    std::printf("%d\n", result.profileId);
    std::fflush(stdout);
    if (!store.BoardPresent()) return kExitOk;
    // Only a wired connection gets the key table. Over other connections the import still
    // succeeds, with a note on stderr.
    if (session.ConnectionMode() != device::kConnWired) {
        std::fprintf(stderr,
                     "tastractl: key assignments are written over the cable only; the keyboard keeps its "
                     "key table\n");
        return kExitOk;
    }
    if (!WriteKeyTable(session, result.profileId))
        return session.Fail("the profile was imported but writing it to the keyboard failed");
    return kExitOk;
}

int RunExportMacro(Session& session, const std::vector<std::string>& args) {
    // Arguments are ID then FILE, and both are required.
    if (args.size() != 2 || args[1].empty()) return UsageError("export-macro needs a macro ID and a FILE");
    int macro = 0;
    if (!ParseNumber(args[0], macro) || macro <= 0) return UsageError("export-macro needs a macro id");
    ExchangeStore store(session);
    if (!store.Open()) return kExitFailure;
    MacroRecord record;
    // Checks that the macro exists, so a missing macro gets a "no macro N" message rather than a
    // writer error.
    if (!store.Store().GetMacro(macro, record)) return session.Fail("no macro " + std::to_string(macro));
    CString cause;
    if (!MacroExchange::WriteMacroFile(store.Store(), macro, CString::FromUtf8(args[1]), &cause))
        return session.Fail("cannot write " + args[1] + ": " + cause.ToUtf8());
    return kExitOk;
}

int RunImportMacro(Session& session, const std::vector<std::string>& args) {
    if (args.size() != 1 || args[0].empty()) return UsageError("import-macro needs exactly one FILE");
    const std::string& file = args[0];
    if (!IsRegularFile(file)) return session.Fail(file + " is not a readable file");
    ExchangeStore store(session);
    if (!store.Open()) return kExitFailure;
    CString name;
    CString failure;
    // A result of 0 or less is a failure, explained by failure. A positive result is the new
    // macro's id.
    const int macro = MacroExchange::ReadMacroFile(store.Store(), CString::FromUtf8(file), name, &failure);
    if (macro <= 0) return session.Fail(file + " was not imported: " + failure.ToUtf8());
    std::printf("%d\n", macro);
    return kExitOk;
}

// RegisterCommand always returns true, so all four commands are registered. --help lists them in
// this order. Their position relative to other files' commands depends on static initialisation
// order.
const bool kRegistered =
    RegisterCommand({"export-profile", "export-profile [--profile ID] FILE|-",
                     "write a profile (default: the active one) to an exchange file, or to stdout",
                     &RunExportProfile}) &&
    RegisterCommand({"import-profile", "import-profile FILE",
                     "import an exchange file as a new active profile; prints its id", &RunImportProfile}) &&
    RegisterCommand({"export-macro", "export-macro ID FILE", "write a macro to an exchange file", &RunExportMacro}) &&
    RegisterCommand({"import-macro", "import-macro FILE", "import an exchange file as a new macro; prints its id",
                     &RunImportMacro});

}  // namespace
}  // namespace ctl

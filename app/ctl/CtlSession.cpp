/*
 * Implements the command table and the Session behind every tastractl command. Commands enter a
 * function-local table through registrations made by namespace-scope initialisers, and lookups
 * scan that table in registration order. A Session is used in a fixed order: StartLink gives the
 * link's HID interface to the device manager, Scan reads the catalogue and records for each mode
 * line whether it is present or why it could not be opened, and SelectBoard picks the board and
 * loads its layout. OpenStore, ActiveProfile and SeedDefaultLights then work on that model's
 * database. Scan runs once, and later calls reuse its results.
 */
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/Language.h"
#include "app/ctl/CtlCommand.h"
#include "device/sim/SimBoardTable.h"
#include "platform/Paths.h"

namespace ctl {
namespace {

// ActiveProfile creates this many profiles in a store that has none.
constexpr int kDefaultProfiles = 3;
constexpr int kProfileWordText = 65;

// The table is a function-local static, so it already exists when another file's namespace-scope
// registration runs, whatever order the files are initialised in.
std::vector<Command>& Table() {
    static std::vector<Command> table;
    return table;
}

// The word generated profile names start with.
CString ProfileWord() {
    // A language id of 0 means no language is loaded yet, so the saved setting is read first. If
    // the looked-up text is empty, the English word is used.
    if (g_languageId.load() == 0) g_languageId = ReadLanguageSetting();
    CString word = LoadLanguageString(u"KB.DIALOG", kProfileWordText);
    return word.IsEmpty() ? CString(u"Profile") : word;
}

}  // namespace

// Duplicates are not checked. FindCommand returns the first entry registered under a name.
bool RegisterCommand(const Command& command) {
    Table().push_back(command);
    return true;
}

const std::vector<Command>& Commands() {
    return Table();
}

const Command* FindCommand(const std::string& name) {
    for (const Command& command : Table())
        if (name == command.name) return &command;
    return nullptr;
}

// Signs are refused, so "-1" and "+1" both fail. A "0x" prefix followed by at least one more
// character selects base 16, so "0x1F" gives 31. A bare "0x" is read as base 10 and stops at the
// 'x', so it fails. Trailing characters, overflow and values above INT_MAX are all refused, and
// value is left unchanged when parsing fails.
bool ParseNumber(const std::string& text, int& value) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    errno = 0;
    char* end = nullptr;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const long number = std::strtol(text.c_str(), &end, hex ? 16 : 10);
    if (errno != 0 || *end != '\0' || number > 0x7FFFFFFF) return false;
    value = static_cast<int>(number);
    return true;
}

const char* ConnectionName(int mode) {
    switch (mode) {
        case device::kConnWired:
            return "wired";
        case device::kConnReceiver:
            return "receiver";
        case device::kConnBluetooth:
            return "bluetooth";
        default:
            return "unknown";
    }
}

// Matching is exact, so only the lower-case words that ConnectionName returns are accepted.
// "Wired", for example, is refused.
bool ParseConnection(const std::string& text, int& mode) {
    for (int candidate : {device::kConnWired, device::kConnReceiver, device::kConnBluetooth})
        if (text == ConnectionName(candidate)) {
            mode = candidate;
            return true;
        }
    return false;
}

// Mode lines with an empty layout name are skipped. A layout that several mode lines share, such
// as one board on three connections, is listed once, at its first position.
bool CatalogueModels(std::vector<std::string>& models) {
    models.clear();
    KeyboardCatalogue catalogue;
    if (!catalogue.ReadDeviceCatalogue()) return false;
    for (const KeyboardEntry& line : catalogue.ModeList()) {
        const std::string name = line.layoutName.ToUtf8();
        if (!name.empty() && std::find(models.begin(), models.end(), name) == models.end()) models.push_back(name);
    }
    return true;
}

// Lowers the first letter only, so "Permission denied" becomes "permission denied" and fits after
// a colon.
std::string ErrorText(int error) {
    std::string reason = std::strerror(error);
    if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
    return reason;
}

int Session::Fail(const std::string& message) const {
    std::fprintf(stderr, "tastractl: %s\n", message.c_str());
    return kExitFailure;
}

// Environment variables and the --simulate and --hid-trace arguments are merged by
// ReadDeviceLinkOptions. A link that cannot be built ends the run with the simulator's own exit
// code rather than one of the kExit codes.
bool Session::StartLink(int& exitCode) {
    const device::DeviceLinkOptions options = device::ReadDeviceLinkOptions(
        m_options.linkArgs, std::getenv("TASTRA_SIMULATE"), std::getenv("TASTRA_HID_TRACE"));
    std::string error, warning;
    if (!device::BuildDeviceLink(options, m_link, error, warning)) {
        std::fprintf(stderr, "tastractl: %s\n", error.c_str());
        exitCode = device::sim::kExitBadSimulateList;
        return false;
    }
    // A trace asked for and not written would pass for a quiet board.
    if (options.trace && !m_link.trace) {
        std::string reason;
        errno = 0;
        if (std::FILE* probe = std::fopen(options.traceFile.c_str(), "ab"))
            std::fclose(probe);
        else if (errno != 0)
            reason = ": " + ErrorText(errno);
        exitCode = Fail("cannot open the trace file " + options.traceFile + reason);
        return false;
    }
    m_manager.SetHidApi(m_link.api);
    exitCode = kExitOk;
    return true;
}

// The catalogue's mode lines become the manager's supported devices. Every open device is closed
// and the bus is scanned again, so presence reflects this run only.
bool Session::Scan() {
    if (m_scanned) return true;
    if (!m_catalogue.ReadDeviceCatalogue()) {
        Fail("the keyboard catalogue (config.xml) cannot be read");
        return false;
    }
    m_modes = m_catalogue.ModeList();
    m_manager.ClearSupportedDevices();
    for (const KeyboardEntry& line : m_modes)
        m_manager.AddSupportedDevice(line.vendorId, line.productId, line.name, line.deviceType, line.modeValue,
                                     line.hidInterface);
    m_manager.CloseAll();
    m_manager.Rescan();
    m_manager.SetOpenFlag(true);
    m_present.clear();
    m_openError.clear();
    m_openErrorNode.clear();
    const std::vector<device::UnopenedInterface> unopened = m_manager.UnopenedInterfaces();
    for (const KeyboardEntry& line : m_modes) {
        const bool present = m_manager.FindOpenedDevice(line.vendorId, line.productId, line.name, line.modeValue) >= 0;
        m_present.push_back(present);
        int error = 0;
        std::string node;
        // A board that is there but cannot be opened is not absent: keep why.
        for (const device::UnopenedInterface& iface : unopened) {
            if (present || iface.vendorId != line.vendorId || iface.productId != line.productId ||
                iface.connectionMode != line.modeValue || (!line.name.IsEmpty() && iface.productString != line.name))
                continue;
            error = iface.error;
            node = iface.node.empty() ? iface.path : iface.node;
            break;
        }
        m_openError.push_back(error);
        m_openErrorNode.push_back(node);
    }
    m_scanned = true;
    return true;
}

// Empty options match every line. --model is compared exactly, which works because main has
// already replaced it with the catalogue's spelling.
bool Session::Wanted(const KeyboardEntry& line) const {
    return (m_options.model.empty() || line.layoutName.ToUtf8() == m_options.model) &&
           (m_options.connection < 0 || line.modeValue == m_options.connection);
}

// Returns the first present, wanted line in catalogue order. If none is present, it reports the
// first wanted line that was found but could not be opened, and otherwise reports "no keyboard".
// For example, "--model K87 --connection bluetooth" with nothing attached gives "no keyboard K87
// on a bluetooth connection found".
bool Session::SelectBoard() {
    if (!Scan()) return false;
    for (size_t i = 0; i < m_modes.size(); ++i) {
        if (!m_present[i] || !Wanted(m_modes[i])) continue;
        m_board = m_modes[i];
        m_manager.SetSelectedDeviceType(m_board.deviceType);
        // The manager prefers the cable; a board also present on another
        // connection asked for is opened on that connection alone.
        if (m_options.connection >= 0 && ConnectionMode() != m_options.connection) {
            m_manager.ClearSupportedDevices();
            for (const KeyboardEntry& line : m_modes)
                if (line.modeValue == m_options.connection)
                    m_manager.AddSupportedDevice(line.vendorId, line.productId, line.name, line.deviceType,
                                                 line.modeValue, line.hidInterface);
            m_manager.CloseAll();
            m_manager.Rescan();
            m_manager.SetOpenFlag(true);
            m_manager.SetSelectedDeviceType(0);
            m_manager.SetSelectedDeviceType(m_board.deviceType);
            if (ConnectionMode() != m_options.connection) {
                Fail("the " + m_board.layoutName.ToUtf8() + " cannot be reached over its " +
                     ConnectionName(m_options.connection) + " connection");
                return false;
            }
        }
        if (!m_catalogue.LoadLayout(m_board.deviceType)) {
            Fail("the layout of " + m_board.layoutName.ToUtf8() + " cannot be read");
            return false;
        }
        m_definition = m_catalogue.Definition();
        // A layout without a device name takes the catalogue's layout name. ModelName, and with it
        // the database file name, depends on this.
        if (m_definition.deviceName.IsEmpty()) m_definition.deviceName = m_board.layoutName;
        return true;
    }
    for (size_t i = 0; i < m_modes.size(); ++i) {
        if (m_openError[i] == 0 || !Wanted(m_modes[i])) continue;
        Fail(CannotOpenMessage(i));
        return false;
    }
    std::string message = "no keyboard";
    if (!m_options.model.empty()) message += " " + m_options.model;
    if (m_options.connection >= 0)
        message += std::string(" on a ") + ConnectionName(m_options.connection) + " connection";
    Fail(message + " found");
    return false;
}

std::string Session::CannotOpenMessage(size_t i) const {
    // Returns an empty string for an index out of range or for a line with no open error.
    if (i >= m_modes.size() || m_openError[i] == 0) return {};
    const KeyboardEntry& line = m_modes[i];
    const std::string name = line.name.IsEmpty() ? line.layoutName.ToUtf8() : line.name.ToUtf8();
    std::string message = "found " + name + " but cannot open " + m_openErrorNode[i] + ": " + ErrorText(m_openError[i]);
    // Only permission errors (EACCES, EPERM) get the hint about the rules file.
    if (m_openError[i] == EACCES || m_openError[i] == EPERM) message += "; install 60-tastra.rules (see README)";
    return message;
}

// Gives kConnNone while the manager has no active device, which ConnectionName shows as "unknown".
int Session::ConnectionMode() {
    device::OpenedDeviceInfo info;
    return m_manager.ActiveDevice(&info) ? info.connectionMode : device::kConnNone;
}

std::string Session::BoardLabel() {
    const std::string name = m_board.name.IsEmpty() ? m_board.layoutName.ToUtf8() : m_board.name.ToUtf8();
    return name + " (" + ConnectionName(ConnectionMode()) + ")";
}

CString Session::DataFolder() const {
    // main rejects an empty --data-dir, so back() is only reached on a non-empty string. A
    // trailing "/" is added to match the folder form the store expects.
    if (m_options.dataDir.empty()) return paths::DataFolder();
    std::string folder = m_options.dataDir;
    if (folder.back() != '/') folder += '/';
    return CString::FromUtf8(folder);
}

bool Session::OpenStore() {
    // Opening is done once per session. Further calls return true without touching the file.
    if (m_store.IsOpen()) return true;
    const CString folder = DataFolder();
    paths::CreatePrivateFolders(folder, u"db");
    const bool opened = m_store.OpenOrCreate(folder, ModelName());
    const StoreOpenReport report = m_store.LastOpenReport();
    if (!opened) {
        Fail(report.message.empty()
                 ? "the profile store " + DataStore::DatabasePath(folder, ModelName()) + " cannot be opened"
                 : report.message);
        return false;
    }
    // A damaged file moved aside, or a newer program's file kept read-only.
    if (!report.message.empty()) std::fprintf(stderr, "tastractl: %s\n", report.message.c_str());
    return true;
}

bool Session::RecreateStore() {
    m_store.DeleteDatabaseFile(DataFolder(), ModelName());
    return OpenStore();
}

// An empty store is filled with "<word> 1" to "<word> 3". The default configuration is inserted
// right after the first profile, and that profile becomes active. If no active profile is recorded
// afterwards, the first listed profile is made active. Returns 0 only when the store still lists
// no profiles.
int Session::ActiveProfile() {
    std::vector<ProfileRecord> list;
    if (m_store.ListProfiles(list) < 1) {
        const CString word = ProfileWord();
        int first = 0;
        for (int n = 1; n <= kDefaultProfiles; ++n) {
            ProfileRecord record;
            record.name = word + CString::FromUtf8(" " + std::to_string(n));
            const int id = m_store.AddProfile(record);
            if (n == 1) {
                first = id;
                m_store.InsertDefaultConfig();
            }
        }
        if (first > 0) m_store.SetActiveProfile(first);
        list.clear();
        m_store.ListProfiles(list);
    }
    if (list.empty()) return 0;
    int active = m_store.GetActiveProfile();
    if (active == 0) {
        active = list.front().profileId;
        m_store.SetActiveProfile(active);
    }
    return active;
}

// Does nothing when the profile already has lighting rows, so calling it again adds no duplicates.
// Boards with a device type from 200 to 299 get direction 2, and all others get 0.
void Session::SeedDefaultLights(int profile) {
    if (m_store.CountLights(profile) > 0) return;
    constexpr int kRawSpeedMode = 9, kDefaultColour = 255, kSecondFamilyDirection = 2;
    LightRecord row;
    row.profile = profile;
    row.brightness = m_definition.defaultBrightness;
    row.speed = m_definition.defaultSpeed;
    row.direction = m_board.deviceType >= 200 && m_board.deviceType <= 299 ? kSecondFamilyDirection : 0;
    row.colorful = 1;
    row.colorValue = kDefaultColour;
    for (const LightModeInfo& info : m_definition.lightModes) {
        LightRecord light = row;
        light.name = info.name;
        light.mode = info.mode;
        light.configFunc = info.attribute;
        // The light mode the code names kRawSpeedMode has its speed, direction and colour index
        // set to 0, unlike the shared defaults.
        if (info.mode == kRawSpeedMode) light.speed = 0, light.direction = 0, light.colorIndex = 0;
        m_store.AddLight(light);
    }
    // The layout's default mode is marked active after all the rows exist.
    m_store.SetActiveLight(profile, m_definition.defaultMode);
}

}  // namespace ctl

// tastractl's keyboard commands: devices, apply, light, custom, reset,
// version and sim-state. Each writes the keyboard only from the store.
#include <cerrno>
#include <cstdio>

#include "app/ctl/CtlCommand.h"
#include "device/commands/FirstFamilyCommands.h"
#include "device/commands/SecondFamilyCommands.h"
#include "device/sim/SimState.h"
#include "device/sim/SimStateJson.h"
#include "platform/KeyNames.h"

namespace ctl {
namespace {

using device::commands::CommandContext;
using device::commands::FirstFamilyCommands;
using device::commands::SecondFamilyCommands;
using device::sim::SimJson;

// Raised when a member changes meaning or goes; new members may appear.
constexpr int kJsonSchemaVersion = 1;

// Returns kExitUsage so that a parser can end with a single return UsageError(...).
int UsageError(const std::string& message) {
    std::fprintf(stderr, "tastractl: %s\n", message.c_str());
    return kExitUsage;
}

// Reads "--name VALUE" or "--name=VALUE" at args[i]; false when args[i] is
// not that option. missing is set when the value is absent.
bool OptionValue(const std::vector<std::string>& args, size_t& i, const std::string& name, std::string& value,
                 bool& missing) {
    // When the value is taken from the next argument, i is advanced past it, so the caller's loop
    // does not read it as an option. Both "--key" as the last argument and "--key=" count as
    // missing.
    const std::string& arg = args[i];
    if (arg == name) {
        missing = i + 1 >= args.size();
        if (!missing) value = args[++i];
        return true;
    }
    if (arg.rfind(name + "=", 0) == 0) {
        value = arg.substr(name.size() + 1);
        missing = value.empty();
        return true;
    }
    return false;
}

// Board, store and active profile; exit code through code when false.
bool Prepare(Session& session, CommandContext& context, int& code) {
    // Set first, so every false return below carries the failure code.
    code = kExitFailure;
    if (!session.SelectBoard() || !session.OpenStore()) return false;
    context.profile = session.ActiveProfile();
    // A profile id of zero or less means the store has no active profile.
    if (context.profile <= 0) {
        session.Fail("the profile store has no profile");
        return false;
    }
    context.fnLayer = 0;
    // The context takes the system's current keyboard layout.
    context.keyboardLayout = keynames::CurrentKeyboardLayout();
    context.definition = &session.Definition();
    return true;
}

bool SecondFamily(Session& session) {
    return device::IsSecondFamily(session.Board().deviceType);
}

// The command's only argument may be --json; false (after a usage error in
// code) for anything else.
bool JsonFlag(const std::vector<std::string>& args, const char* command, bool& json, int& code) {
    // Repeated --json is accepted, and no arguments leave json false and return true.
    json = false;
    for (const std::string& arg : args) {
        if (arg != "--json") {
            code = UsageError(std::string(command) + ": unknown argument " + arg);
            return false;
        }
        json = true;
    }
    return true;
}

// Uppercase hex, zero-padded to digits: Hex(261, 4) gives "0105" and Hex(26, 2) gives "1A".
std::string Hex(int value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
    return text;
}

// USB ids as udev and lsusb write them: "1209".
std::string UsbId(int value) {
    // Lowercase, and only the low 16 bits are kept: 0x1209 gives "1209".
    char text[16];
    std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(value) & 0xFFFFu);
    return text;
}

// The firmware members of the JSON documents: "0x0105" and 261, or nulls.
void SetFirmware(SimJson& object, bool known, int version) {
    // Both members are null together when the version is unknown, so scripts need to check only
    // one of them.
    object.Set("firmware", known ? SimJson::String("0x" + Hex(version, 4)) : SimJson());
    object.Set("firmware_version", known ? SimJson::Number(version) : SimJson());
}

void PrintJson(const SimJson& document) {
    std::printf("%s\n", document.Write(2).c_str());
}

// Flags may come in any order, and an unknown one ends with a usage error before any scan.
int RunDevices(Session& session, const std::vector<std::string>& args) {
    bool header = false, json = false;
    for (const std::string& arg : args) {
        if (arg == "--header")
            header = true;
        else if (arg == "--json")
            json = true;
        else
            return UsageError("devices: unknown argument " + arg);
    }
    // Presence() and OpenErrors() below are indexed in parallel with ModeLines(), one entry per
    // catalogued board and connection.
    if (!session.Scan()) return kExitFailure;
    // The header row is printed only for text output.
    if (header && !json) std::printf("model\tconnection\tstate\tfirmware\n");
    SimJson list = SimJson::Array();
    const auto& lines = session.ModeLines();
    for (size_t i = 0; i < lines.size(); ++i) {
        const KeyboardEntry& line = lines[i];
        const char* state = "present";
        bool known = false;
        int version = 0;
        if (!session.Presence()[i]) {
            const int error = session.OpenErrors()[i];
            // An absent board reports error 0. EACCES or EPERM becomes "no-permission", and any
            // other error becomes "cannot-open".
            state = error == 0 ? "absent" : error == EACCES || error == EPERM ? "no-permission" : "cannot-open";
        } else {
            device::DeviceManager& manager = session.Manager();
            // The device type is selected before each query. The version counts only when the
            // opened device has this line's product id, so another board's firmware is never
            // reported for this line.
            manager.SetSelectedDeviceType(line.deviceType);
            device::OpenedDeviceInfo info;
            known = manager.ActiveDevice(&info) && info.productId == line.productId &&
                    manager.QueryFirmwareVersion(version);
        }
        // Text output is tab-separated. The firmware column appears only when the version is
        // known, so a line has three or four fields.
        if (!json) {
            std::string text = line.layoutName.ToUtf8() + "\t" + ConnectionName(line.modeValue) + "\t" + state;
            if (known) text += "\t0x" + Hex(version, 4);
            std::printf("%s\n", text.c_str());
            continue;
        }
        SimJson entry = SimJson::Object();
        entry.Set("model", SimJson::String(line.layoutName.ToUtf8()));
        entry.Set("name", SimJson::String(line.name.ToUtf8()));
        entry.Set("connection", SimJson::String(ConnectionName(line.modeValue)));
        entry.Set("state", SimJson::String(state));
        entry.Set("vendor_id", SimJson::String(UsbId(line.vendorId)));
        entry.Set("product_id", SimJson::String(UsbId(line.productId)));
        SetFirmware(entry, known, version);
        list.Push(std::move(entry));
    }
    // The JSON document is printed once, after every line has been checked. With no catalogued
    // lines, devices is an empty array.
    if (json) {
        SimJson document = SimJson::Object();
        document.Set("schema_version", SimJson::Number(kJsonSchemaVersion));
        document.Set("devices", std::move(list));
        PrintJson(document);
    }
    return kExitOk;
}

int RunApply(Session& session, const std::vector<std::string>& args) {
    int profile = 0, key = 0;
    bool haveProfile = false, haveKey = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string value;
        bool missing = false;
        if (OptionValue(args, i, "--profile", value, missing)) {
            // Only positive ids are accepted. Whether the profile exists is checked later, once
            // the store is open.
            if (missing || !ParseNumber(value, profile) || profile <= 0)
                return UsageError("--profile needs a profile id");
            haveProfile = true;
        } else if (OptionValue(args, i, "--key", value, missing)) {
            // For example, "--key 0x1A" gives 26. Zero and anything above 255 are usage errors.
            if (missing || !ParseNumber(value, key) || key <= 0 || key > 0xFF)
                return UsageError("--key needs a device key code (1-255, decimal or 0x hex)");
            haveKey = true;
        } else {
            return UsageError("apply: unknown argument " + args[i]);
        }
    }
    CommandContext context;
    int code = kExitFailure;
    if (!session.SelectBoard() || !session.OpenStore()) return kExitFailure;
    // This checks that the store has any profile at all, before any requested profile is looked
    // up.
    if (session.ActiveProfile() <= 0) return session.Fail("the profile store has no profile");
    // The requested profile must be listed in the store. It then becomes the store's active
    // profile, so Prepare reads it into context.profile.
    if (haveProfile) {
        std::vector<ProfileRecord> list;
        session.Store().ListProfiles(list);
        bool known = false;
        for (const ProfileRecord& record : list) known = known || record.profileId == profile;
        if (!known) return session.Fail("no profile " + std::to_string(profile));
        session.Store().SetActiveProfile(profile);
    }
    if (!Prepare(session, context, code)) return code;
    // Key tables are written only over the wired connection, for both families.
    if (session.ConnectionMode() != device::kConnWired)
        return session.Fail("key assignments can only be written over the cable");
    // The first family writes only the whole table, so a single key is refused before anything is
    // sent.
    if (haveKey && !SecondFamily(session))
        return session.Fail(session.BoardLabel() + " takes its key table only as a whole; run apply without --key");
    // For example, "key 0x1A of profile 2" or "the key table of profile 2", used in the success
    // line.
    const std::string what = haveKey ? "key 0x" + Hex(key, 2) + " of profile " + std::to_string(context.profile)
                                     : "the key table of profile " + std::to_string(context.profile);
    if (SecondFamily(session)) {
        // With singleKey unset, the second family writes every assignment. With it set, only
        // singleKeyCode is written.
        context.singleKey = haveKey;
        context.singleKeyCode = key;
        SecondFamilyCommands commands(session.Manager(), session.Store());
        const auto result = commands.WriteKeyAssignments(context);
        // A slot table that came back with too few replies is reported apart from other send
        // failures, and nothing was written.
        if (!result.sent && result.slotTableReplies < device::kFeatureBlockChunks &&
            session.ConnectionMode() == device::kConnWired)
            return session.Fail("the keyboard's slot table could not be read (" +
                                std::to_string(result.slotTableReplies) + " of 4 replies); nothing was written");
        if (!result.sent) return session.Fail("writing the key assignments failed");
        // Skipped macros and remaps are only a warning: the command still goes on and can end with
        // kExitOk.
        if (result.macrosSkipped > 0 || result.remapsSkipped > 0)
            std::fprintf(stderr,
                         "tastractl: the keyboard holds 13 macro and 10 remapped keys; %d macro and %d remap "
                         "assignments were not written\n",
                         result.macrosSkipped, result.remapsSkipped);
        // Slots that failed to write make the whole command fail, even though the rest was sent.
        if (!result.failures.empty())
            return session.Fail("writing " + device::commands::DescribeFailedSlots(result.failures) + " failed");
        std::printf("wrote %s to %s\n", what.c_str(), session.BoardLabel().c_str());
        return kExitOk;
    }
    FirstFamilyCommands commands(session.Manager(), session.Store());
    const auto result = commands.WriteKeyAssignmentsFirst(context);
    if (!result.sent) return session.Fail("writing the key table failed");
    if (!result.failures.empty()) {
        std::string message = "writing " + device::commands::DescribeFailedSlots(result.failures) + " failed";
        // This tells the user that the table itself reached the keyboard even though some slots
        // failed.
        if (result.keyTableWritten) message += "; the key table was written";
        return session.Fail(message);
    }
    std::printf("wrote %s to %s\n", what.c_str(), session.BoardLabel().c_str());
    return kExitOk;
}

int RunLight(Session& session, const std::vector<std::string>& args) {
    if (!args.empty()) return UsageError("light takes no arguments");
    CommandContext context;
    int code = kExitFailure;
    if (!Prepare(session, context, code)) return code;
    // The active mode's record is read only to check that it exists and to name it in the output.
    session.SeedDefaultLights(context.profile);
    LightRecord record;
    if (!session.Store().GetLight(context.profile, session.Store().GetActiveLightMode(context.profile), record))
        return session.Fail("the active profile has no active lighting mode");
    bool ok = false;
    if (SecondFamily(session)) {
        ok = SecondFamilyCommands(session.Manager(), session.Store()).SetLightMode(context);
    } else {
        FirstFamilyCommands commands(session.Manager(), session.Store());
        // modeParameters is cleared before the first family writes the lighting mode.
        context.modeParameters = false;
        ok = commands.SetLightModeFirst(context);
        ok = commands.SetLightModeFirst(context) && ok;
    }
    if (!ok) return session.Fail("writing the lighting failed");
    std::printf("wrote lighting mode %s of profile %d to %s\n", record.name.ToUtf8().c_str(), context.profile,
                session.BoardLabel().c_str());
    return kExitOk;
}

int RunCustom(Session& session, const std::vector<std::string>& args) {
    if (!args.empty()) return UsageError("custom takes no arguments");
    CommandContext context;
    int code = kExitFailure;
    if (!Prepare(session, context, code)) return code;
    // Only the first family has a per-key colour table, so the second family is refused before
    // anything is sent.
    if (SecondFamily(session)) return session.Fail("this keyboard keeps no per-key colour table");
    FirstFamilyCommands commands(session.Manager(), session.Store());
    if (!commands.WriteCustomColoursFirst(context)) return session.Fail("writing the per-key colours failed");
    std::printf("wrote the per-key colours of profile %d to %s\n", context.profile, session.BoardLabel().c_str());
    return kExitOk;
}

int RunReset(Session& session, const std::vector<std::string>& args) {
    bool yes = false;
    for (const std::string& arg : args) {
        if (arg != "--yes") return UsageError("reset: unknown argument " + arg);
        yes = true;
    }
    // Without --yes nothing is opened or written; the command only warns and exits with
    // kExitUsage.
    if (!yes) {
        std::fprintf(stderr,
                     "tastractl: reset deletes the keyboard's profile database (every profile, key assignment, "
                     "macro and lighting setting) and restores the keyboard's factory settings; run "
                     "\"tastractl reset --yes\" to do so\n");
        return kExitUsage;
    }
    if (!session.SelectBoard()) return kExitFailure;
    // The store is recreated before the keyboard is contacted, so if the factory reset fails the
    // new store remains.
    if (!session.RecreateStore()) return kExitFailure;
    if (session.ActiveProfile() <= 0) return session.Fail("the new profile store has no profile");
    const bool ok = SecondFamily(session) ? SecondFamilyCommands(session.Manager(), session.Store()).FactoryReset()
                                          : FirstFamilyCommands(session.Manager(), session.Store()).FactoryResetFirst();
    return ok ? kExitOk : session.Fail("the keyboard's factory reset failed");
}

int RunVersion(Session& session, const std::vector<std::string>& args) {
    bool json = false;
    int code = kExitUsage;
    if (!JsonFlag(args, "version", json, code)) return code;
    if (!session.SelectBoard()) return kExitFailure;
    int version = 0;
    // The version is queried through SecondFamilyCommands whatever the board's family.
    if (!SecondFamilyCommands(session.Manager(), session.Store()).QueryFirmwareVersion(version))
        return session.Fail("the keyboard did not tell its version");
    if (!json) {
        // For example, version 261 prints "0x0105".
        std::printf("0x%s\n", Hex(version, 4).c_str());
        return kExitOk;
    }
    SimJson document = SimJson::Object();
    document.Set("schema_version", SimJson::Number(kJsonSchemaVersion));
    document.Set("model", SimJson::String(session.Board().layoutName.ToUtf8()));
    document.Set("name", SimJson::String(session.Board().name.ToUtf8()));
    document.Set("connection", SimJson::String(ConnectionName(session.ConnectionMode())));
    SetFirmware(document, true, version);
    PrintJson(document);
    return kExitOk;
}

// The state document is JSON already; --json is accepted for scripts that
// pass it to every command.
int RunSimState(Session& session, const std::vector<std::string>& args) {
    // Any argument other than --json is a usage error; the flag itself changes nothing.
    bool json = false;
    int code = kExitUsage;
    if (!JsonFlag(args, "sim-state", json, code)) return code;
    (void)session;
    // The state document comes from the process-wide registry, so no board or store is opened.
    PrintJson(device::sim::SimStateRegistry::Instance().Document());
    return kExitOk;
}

// Commands register during static initialisation. The && chain stops calling RegisterCommand after
// the first one that returns false, so later commands are not registered.
const bool kRegistered =
    RegisterCommand({"devices", "devices [--header] [--json]",
                     "list the catalogued boards: present (with firmware), absent or no-permission", &RunDevices}) &&
    RegisterCommand({"apply", "apply [--profile ID] [--key CODE]",
                     "write the key table of a profile (default: the active one), or one key", &RunApply}) &&
    RegisterCommand({"light", "light", "write the active lighting mode of the active profile", &RunLight}) &&
    RegisterCommand({"custom", "custom", "write the stored per-key colours", &RunCustom}) &&
    RegisterCommand(
        {"reset", "reset --yes", "recreate the model's database and factory-reset the keyboard", &RunReset}) &&
    RegisterCommand({"version", "version [--json]", "print the board's firmware version", &RunVersion}) &&
    RegisterCommand({"sim-state", "sim-state [--json]", "print the simulated boards' state as JSON", &RunSimState});

}  // namespace
}  // namespace ctl

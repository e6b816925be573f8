#include "app/Startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "app/KeyboardDlg.h"
#include "app/Language.h"
#include "device/DeviceLinkSetup.h"
#include "device/DeviceManager.h"
#include "lighting/CaptureStatus.h"
#include "platform/Autostart.h"
#include "platform/Paths.h"
#include "platform/SingleInstance.h"
#include "platform/StopSignal.h"
#include "platform/Tray.h"
#include "store/DataStore.h"
#include "ui/backend/Platform.h"
#include "ui/core/Manager.h"

namespace {

constexpr char16_t kExecutableName[] = u"tastra";
constexpr char16_t kDatabaseFolder[] = u"db/";
constexpr char kExitAfterStartOption[] = "--exit-after-start";

// Stands in for the module handle the toolkit keeps: this system has none,
// but callers may test the value for null.
int g_moduleToken = 0;

struct RaiseHookSlot {
    std::mutex lock;
    std::function<void()> hook;
};

RaiseHookSlot& RaiseHook() {
    static RaiseHookSlot slot;
    return slot;
}

void OnRaiseRequest() {
    std::function<void()> hook;
    {
        std::lock_guard guard(RaiseHook().lock);
        hook = RaiseHook().hook;
    }
    // Scripts and tests see the request; the window, once it exists, comes
    // to the front.
    std::fputs("tastra: raise requested\n", stdout);
    std::fflush(stdout);
    if (hook) hook();
}

}  // namespace

void SetRaiseHook(std::function<void()> hook) {
    std::lock_guard guard(RaiseHook().lock);
    RaiseHook().hook = std::move(hook);
}

bool EnableDebugPrivilege() {
    return true;
}

CString AutostartExecutable() {
    return paths::ProgramFolder() + kExecutableName;
}

void SetAutostart(bool enabled) {
    // Failures are not reported: the check box reads the state back.
    if (enabled)
        (void)autostart::Enable(AutostartExecutable(), Manager::GetDeviceName());
    else
        (void)autostart::Disable();
}

bool IsAutostartEnabled() {
    return autostart::IsEnabled();
}

StartupOptions ParseStartupOptions(int argc, char** argv) {
    StartupOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        options.args.push_back(arg);
        if (arg == kExitAfterStartOption) {
            options.exitAfterStart = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--simulate" || arg == "--hid-trace") {
            // The device link reads the value; it is kept with its option.
            if (i + 1 < argc) options.args.emplace_back(argv[++i]);
        } else if (arg.rfind("--simulate=", 0) == 0 || arg.rfind("--hid-trace=", 0) == 0) {
        } else if (options.usageError.empty()) {
            options.usageError = arg.rfind('-', 0) == 0 ? "unknown option " + arg : "unexpected argument " + arg;
        }
    }
    return options;
}

namespace {

constexpr char kUsage[] =
    "usage: tastra [--simulate MODEL[:receiver|:bluetooth][,...]] [--hid-trace FILE] [--exit-after-start]\n"
    "       tastra --help | --version\n"
    "Opens the keyboard configuration window; a second start brings the running one to the front.\n";

void HandleSimCommand(device::sim::SimulatedHid& simulated, const std::string& line) {
    constexpr char kPlug[] = "sim plug ";
    constexpr char kUnplug[] = "sim unplug ";
    const bool plug = line.rfind(kPlug, 0) == 0;
    if (!plug && line.rfind(kUnplug, 0) != 0) return;
    std::vector<device::sim::SimBoardSpec> boards;
    std::string error;
    if (!device::sim::ParseSimulateList(line.substr(plug ? sizeof kPlug - 1 : sizeof kUnplug - 1), boards, error))
        return;
    for (const device::sim::SimBoardSpec& wanted : boards) {
        if (plug)
            simulated.Plug(wanted);
        else if (auto board = simulated.FindBoard(wanted.productId))
            simulated.Unplug(board);
    }
}

// Everything the window needs from the platform: the tray, the hot-plug
// source, the session's termination request and the single-instance
// messages all reach the controller as requests posted to the UI thread.
int RunMainWindow(device::DeviceLink& link, SingleInstance& instance) {
    if (!Platform::Init()) {
        std::fprintf(stderr, "tastra: no window can be shown (%s)\n", Platform::InitError().c_str());
        return 1;
    }
    Manager::InitGdiplus();
    CaptureStatusLog::SetTextLookup([](int id) { return LoadLanguageString(kDialogSection, id).ToUtf8(); });
    ControllerServices services;
    services.manager = &device::DeviceManager::Instance();
    services.store = &DataStore::Instance();
    services.monitor = link.monitor;
    services.tray = CreateTray();
    services.dataFolder = paths::DataFolder();
    // The window opens on the home page; the other pages are made when
    // first shown, so their controls and images cost nothing until then.
    services.pagesOnDemand = true;
    int exitCode = 1;
    {
        KeyboardDlg dialog(std::move(services));
        SetRaiseHook([&dialog] { dialog.RequestRaise(); });
        instance.SetReloadHandler([&dialog] { dialog.RequestReload(); });
        // The simulated boards can be plugged and unplugged from outside
        // ("sim plug k87:receiver", "sim unplug k87"), for tests and demos.
        if (link.simulated)
            instance.SetCommandHandler(
                [simulated = link.simulated](const std::string& line) { HandleSimCommand(*simulated, line); });
        stopsignal::Watcher watcher;
        (void)watcher.Start([&dialog] { dialog.RequestQuit(); });
        exitCode = dialog.Run();
        watcher.Stop();
        instance.SetReloadHandler(nullptr);
        instance.SetCommandHandler(nullptr);
        SetRaiseHook(nullptr);
    }
    Manager::UnInitGdiplus();
    return exitCode;
}

}  // namespace

int RunProgram(const StartupOptions& options) {
    if (!options.usageError.empty()) {
        std::fprintf(stderr, "tastra: %s (see tastra --help)\n", options.usageError.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("tastra %s\n", TASTRA_VERSION);
        return 0;
    }
    // Before any thread exists, so that the session's termination request
    // reaches the watcher and not a helper thread.
    stopsignal::Block();

    ReadProductName();

    // The HID layer: the system's, or the simulated boards asked for. A
    // list naming no catalogued model is a usage error, also for a second
    // start, so it is checked before the single-instance step.
    const device::DeviceLinkOptions linkOptions =
        device::ReadDeviceLinkOptions(options.args, std::getenv("TASTRA_SIMULATE"), std::getenv("TASTRA_HID_TRACE"));
    device::DeviceLink link;
    if (int rc = device::InstallDeviceLink(linkOptions, device::DeviceManager::Instance(), link, stderr); rc != 0)
        return rc;

    SingleInstance instance(paths::PathProductName());
    instance.SetRaiseHandler(OnRaiseRequest);
    if (instance.Acquire() == SingleInstance::Outcome::Second) return 0;

    (void)EnableDebugPrivilege();
    ChooseStartupLanguage();
    Manager::SetInstance(&g_moduleToken);
    (void)paths::CreatePrivateFolders(paths::DataFolder(), kDatabaseFolder);

    std::fputs("tastra: started\n", stdout);
    std::fflush(stdout);
    if (options.exitAfterStart) return 0;
    return RunMainWindow(link, instance);
}

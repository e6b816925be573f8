/*
 * Runs a private sway for window tests and talks to it. Start finds sway, makes a temporary
 * runtime folder with a config that touches a ready file, forks sway into it with a headless
 * environment, waits for that file with inotify, then records the Wayland and IPC socket paths
 * found in the folder. Message, HasViewOf and Screenshot need a successful Start; they run swaymsg
 * or grim through testenv::RunProcess against those sockets. StopCompositor ends sway, and the
 * destructor also removes the folder.
 */
#include "tests/ui/SwayServer.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/support/TestEnv.h"

namespace uitest {

namespace {

// The user and group ids that the runtime folder and sway itself are switched to when the tests
// run as root.
constexpr uid_t kNobody = 65534;
constexpr int kStartTimeoutMs = 10000;

// Tries each PATH entry in order and returns the first executable match, or an empty string when
// none is found.
std::string FindInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        // The last entry has no colon after it, so the npos result is clamped to the string's end;
        // with "/usr/bin:/bin" the candidates are "/usr/bin/sway" and then "/bin/sway".
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

}  // namespace

SwayServer::~SwayServer() {
    // sway is stopped first so that it no longer writes into the folder while the folder is
    // removed; removal errors are ignored.
    StopCompositor();
    if (!m_runtime.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_runtime, ec);
    }
}

void SwayServer::StopCompositor() {
    // Sends SIGTERM, then polls without blocking every 10 ms for up to 5 seconds, and falls back
    // to SIGKILL and a blocking wait. Resetting m_pid makes later calls do nothing.
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        bool gone = false;
        while (!gone && std::chrono::steady_clock::now() < end) {
            gone = waitpid(m_pid, &status, WNOHANG) == m_pid;
            if (!gone) poll(nullptr, 0, 10);
        }
        if (!gone) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
        }
        m_pid = -1;
    }
}

bool SwayServer::Start() {
    const std::string sway = FindInPath("sway");
    if (sway.empty() || FindInPath("swaymsg").empty()) {
        m_why = "sway is not installed (scripts/install-deps.sh)";
        return false;
    }
    const bool root = geteuid() == 0;
    // The folder sits directly in /tmp so that nobody can reach it.
    char tmpl[] = "/tmp/tastra-sway-XXXXXX";
    // mkdtemp replaces the Xs in place and creates the folder with mode 0700.
    if (!mkdtemp(tmpl)) {
        m_why = std::string("no runtime folder: ") + std::strerror(errno);
        return false;
    }
    m_runtime = tmpl;
    // sway runs the config's exec once its outputs are up: the file it
    // touches says the compositor is ready.
    {
        // The inner block closes the file, so the config is complete on disk before sway is
        // forked.
        std::ofstream config(m_runtime + "/config");
        config << "output HEADLESS-1 resolution 1920x1080\n"
               << "exec touch " << m_runtime << "/ready\n";
    }
    // The folder is 0700, so under root sway could not create its sockets in it until it belongs
    // to the user sway runs as.
    if (root && chown(m_runtime.c_str(), kNobody, kNobody) != 0) {
        m_why = std::string("cannot hand the runtime folder to nobody: ") + std::strerror(errno);
        return false;
    }
    // The watch is made before the fork so that the ready file's creation cannot be missed; it
    // only shortens the wait, because each round also checks for the file.
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0 || inotify_add_watch(watch, m_runtime.c_str(), IN_CREATE) < 0) {
        if (watch >= 0) close(watch);
        m_why = "inotify is unavailable";
        return false;
    }
    const std::string log = m_runtime + "/sway.log";
    m_pid = fork();
    if (m_pid == 0) {
        // If the log cannot be opened, sway keeps the streams it inherited.
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            dup2(fd, STDOUT_FILENO);
            dup2(fd, STDERR_FILENO);
        }
        // Removes the caller's display, socket and session-bus settings so that none of them
        // reaches sway or the commands it execs.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK", "I3SOCK", "DBUS_SESSION_BUS_ADDRESS"})
            unsetenv(name);
        // sway creates its Wayland and IPC sockets in XDG_RUNTIME_DIR, which is where the scan
        // after startup looks for them.
        setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
        setenv("HOME", m_runtime.c_str(), 1);
        setenv("WLR_BACKENDS", "headless", 1);
        setenv("WLR_LIBINPUT_NO_DEVICES", "1", 1);
        setenv("WLR_RENDERER", "pixman", 1);
        const std::string config = m_runtime + "/config";
        if (root) {
            // setpriv switches user and group to nobody and clears supplementary groups before it
            // runs sway with the same arguments.
            execlp("setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", sway.c_str(), "-c",
                   config.c_str(), static_cast<char*>(nullptr));
        } else {
            execl(sway.c_str(), "sway", "-c", config.c_str(), static_cast<char*>(nullptr));
        }
        // Reached only when exec fails; the wait loop then sees the child exit and gives up early.
        _exit(127);
    }
    if (m_pid < 0) {
        close(watch);
        m_why = "fork failed";
        return false;
    }
    // Waits for the ready file; sway ending first is a failure.
    bool ready = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    // Each round waits up to 100 ms for an inotify event, discards the events, checks for the
    // ready file, and reaps sway if it has already exited. Clearing m_pid then keeps
    // StopCompositor from signalling a reaped process.
    while (!ready && std::chrono::steady_clock::now() < deadline) {
        pollfd pfd{watch, POLLIN, 0};
        poll(&pfd, 1, 100);
        alignas(inotify_event) char buffer[4096];
        while (read(watch, buffer, sizeof buffer) > 0) {
        }
        ready = testenv::FileExists(m_runtime + "/ready");
        int status = 0;
        if (!ready && waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            break;
        }
    }
    close(watch);
    if (!ready) {
        // Only the first 2000 characters of the log are kept in the reason.
        m_why = "sway did not come up: " + testenv::ReadFile(log).substr(0, 2000);
        return false;
    }
    for (const auto& entry : std::filesystem::directory_iterator(m_runtime)) {
        const std::string name = entry.path().filename().string();
        // Picks "wayland-1" but skips names with a dot such as "wayland-1.lock"; the IPC socket is
        // any entry starting with "sway-ipc.".
        if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos) m_wayland = entry.path().string();
        if (name.rfind("sway-ipc.", 0) == 0) m_ipc = entry.path().string();
    }
    if (m_wayland.empty() || m_ipc.empty()) {
        m_why = "sway made no Wayland or IPC socket";
        return false;
    }
    return true;
}

std::vector<std::string> SwayServer::ClientEnv() const {
    // The empty assignments replace inherited values through RunProcess's name matching, and
    // TASTRA_UI_HEADLESS=0 overrides the "1" that UseHeadless sets in this process.
    return {"WAYLAND_DISPLAY=" + m_wayland,
            "DISPLAY=", "SDL_VIDEODRIVER=", "TASTRA_UI_BACKEND=", "TASTRA_UI_HEADLESS=0"};
}

std::string SwayServer::Message(const std::vector<std::string>& args) const {
    // -s directs swaymsg to this compositor's IPC socket rather than any other sway; a non-zero
    // exit gives an empty result.
    std::vector<std::string> argv = {"swaymsg", "-s", m_ipc};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    if (testenv::RunProcess(argv, &out, nullptr) != 0) return {};
    return out;
}

bool SwayServer::HasViewOf(pid_t pid) const {
    const std::string tree = Message({"-r", "-t", "get_tree"});
    // Searches the raw JSON text in both spacings. The trailing comma keeps pid 12 from matching
    // "pid": 123.
    return tree.find("\"pid\": " + std::to_string(pid) + ",") != std::string::npos ||
           tree.find("\"pid\":" + std::to_string(pid) + ",") != std::string::npos;
}

bool SwayServer::Screenshot(const std::string& pngPath) const {
    // grim is a Wayland client, so it is given ClientEnv to reach this compositor; the output name
    // is the one set in the config.
    return testenv::RunProcess({"grim", "-o", "HEADLESS-1", pngPath}, nullptr, nullptr, ClientEnv()) == 0;
}

}  // namespace uitest

// Private sound servers (PulseAudio, PipeWire) for the lighting tests and
// benchmarks (the display server is the shared one of tests/support/Process.h).
//
// Each fixture starts its own server in a fresh folder and stops it when it
// goes out of scope (also when a test fails half-way); the children are also
// told to die with this process, so a crashed test leaves nothing behind.
// Nothing here depends on the test library, so benchmarks can use it too.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Process.h"

namespace lightingtest {

// Child processes and the private X server are the shared ones.
using testenv::ChildProcess;
using testenv::RunToEnd;
using testenv::XvfbServer;

inline std::string MakeFolder(const char* hint) {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/tastra-" + hint + "-XXXXXX";
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
}

// Runs a program to its end and returns what it wrote to standard output
// (empty when it failed or did not end within the time-out).
inline std::string OutputOf(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {},
                            std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return {};
    ChildProcess child;
    bool spawned = child.Spawn(argv, extraEnv, -1, false, true, fds[1]);
    close(fds[1]);
    std::string out;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (spawned && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[4096];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    if (spawned && waitpid(child.Pid(), &status, 0) == child.Pid()) child.Forget();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : std::string();
}

// Waits for condition(), checking it every few milliseconds.
template <class Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The two servers a desktop may run: PulseAudio itself, or PipeWire with
// its session manager and its PulseAudio-compatible server.
enum class SoundServerKind { kPulseAudio, kPipeWire };

inline const char* KindName(SoundServerKind kind) {
    return kind == SoundServerKind::kPulseAudio ? "PulseAudio" : "PipeWire";
}

// A private sound server whose default output is a null sink named
// tastra_null, spoken to over the PulseAudio protocol. While it runs,
// PULSE_SERVER and HOME of this process point at it (restored on Stop).
//
// PipeWire runs as a desktop session does: a private session bus, pipewire,
// wireplumber and pipewire-pulse, all in a private XDG_RUNTIME_DIR.
class SoundServer {
public:
    explicit SoundServer(SoundServerKind kind = SoundServerKind::kPulseAudio) : m_kind(kind) {}
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;
    ~SoundServer() { Stop(); }

    bool Start() {
        m_folder = MakeFolder(m_kind == SoundServerKind::kPulseAudio ? "pulse" : "pipewire");
        if (m_folder.empty()) return false;
        m_socket = m_kind == SoundServerKind::kPulseAudio ? m_folder + "/native" : m_folder + "/pulse/native";
        m_server = "unix:" + m_socket;
        SaveEnv("PULSE_SERVER", m_savedServer, m_hadServer);
        SaveEnv("HOME", m_savedHome, m_hadHome);
        setenv("PULSE_SERVER", m_server.c_str(), 1);
        setenv("HOME", m_folder.c_str(), 1);
        m_envSet = true;
        return SpawnDaemons();
    }

    // Ends the server and starts a new one on the same socket (the
    // environment stays as it is, so threads reading it are undisturbed).
    // PipeWire restarts its whole session, as a new login does.
    bool Restart() {
        StopDaemons();
        return SpawnDaemons();
    }

    // Ends the server without starting a new one.
    void Kill() { StopDaemons(); }

    void Stop() {
        StopDaemons();
        if (m_envSet) {
            RestoreEnv("PULSE_SERVER", m_savedServer, m_hadServer);
            RestoreEnv("HOME", m_savedHome, m_hadHome);
            m_envSet = false;
        }
        if (!m_folder.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(m_folder, ec);
            m_folder.clear();
        }
    }

    [[nodiscard]] SoundServerKind Kind() const { return m_kind; }
    [[nodiscard]] const std::string& Server() const { return m_server; }
    [[nodiscard]] const std::string& Folder() const { return m_folder; }
    [[nodiscard]] std::vector<std::string> Env() const { return {"PULSE_SERVER=" + m_server, "HOME=" + m_folder}; }

    int Pactl(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"pactl"};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunToEnd(argv, Env());
    }
    std::string PactlOutput(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"pactl"};
        argv.insert(argv.end(), args.begin(), args.end());
        return OutputOf(argv, Env());
    }

    // The server's default sink, as `pactl info` reports it.
    std::string DefaultSink() {
        std::string info = PactlOutput({"info"});
        const std::string key = "Default Sink: ";
        auto at = info.find(key);
        if (at == std::string::npos) return {};
        auto end = info.find('\n', at);
        return info.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
    }

    // Makes `sink` the default and waits until the server says so.
    bool SetDefaultSink(const std::string& sink) {
        if (Pactl({"set-default-sink", sink}) != 0) return false;
        return WaitUntil([&] { return DefaultSink() == sink; }, std::chrono::seconds(10));
    }

    // Loads a null sink (extra: "rate=44100" ...) and waits until it is listed.
    bool AddNullSink(const std::string& name, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {"load-module", "module-null-sink", "sink_name=" + name};
        args.insert(args.end(), extra.begin(), extra.end());
        if (Pactl(args) != 0) return false;
        return WaitUntil([&] { return HasSink(name); }, std::chrono::seconds(10));
    }

    bool HasSink(const std::string& name) {
        std::string sinks = PactlOutput({"list", "short", "sinks"});
        return sinks.find("\t" + name + "\t") != std::string::npos;
    }

    // The module that made the sink; -1 when there is none.
    int ModuleOfSink(const std::string& name) {
        std::string modules = PactlOutput({"list", "short", "modules"});
        std::string key = "sink_name=" + name;
        for (size_t at = 0; at < modules.size();) {
            size_t end = modules.find('\n', at);
            std::string line = modules.substr(at, end == std::string::npos ? std::string::npos : end - at);
            auto tab = line.find('\t');
            if (line.find(key) != std::string::npos && tab != std::string::npos) return std::stoi(line.substr(0, tab));
            if (end == std::string::npos) break;
            at = end + 1;
        }
        return -1;
    }

    // Record streams the server lists for a client named `application`.
    int RecordStreamsOf(const std::string& application) {
        std::string outputs = PactlOutput({"list", "source-outputs"});
        std::string key = "application.name = \"" + application + "\"";
        int count = 0;
        for (size_t at = outputs.find(key); at != std::string::npos; at = outputs.find(key, at + 1)) ++count;
        return count;
    }

    // A stereo 48 kHz sine WAV made with sox; empty path on failure.
    std::string MakeTone(double frequency, double seconds, double volume = 0.5) {
        std::string path = m_folder + "/tone-" + std::to_string(static_cast<int>(frequency)) + "-" +
                           std::to_string(m_tones++) + ".wav";
        int rc = RunToEnd({"sox", "-n", "-r", "48000", "-c", "2", "-b", "16", path, "synth", std::to_string(seconds),
                           "sine", std::to_string(frequency), "vol", std::to_string(volume)});
        return rc == 0 ? path : std::string();
    }

    // Starts playing a WAV into the default output; the player keeps running
    // in the background until it ends or the server stops.
    ChildProcess* Play(const std::string& wav, const std::string& device = {}) {
        m_players.emplace_back(std::make_unique<ChildProcess>());
        std::vector<std::string> argv = {"paplay"};
        if (!device.empty()) argv.push_back("--device=" + device);
        argv.push_back(wav);
        if (!m_players.back()->Spawn(argv, Env())) return nullptr;
        return m_players.back().get();
    }

    // The process that serves the PulseAudio protocol.
    [[nodiscard]] pid_t ServerPid() const {
        return m_kind == SoundServerKind::kPulseAudio ? m_daemon.Pid() : m_pulse.Pid();
    }

private:
    std::vector<std::string> SessionEnv() const {
        return {"PULSE_SERVER=" + m_server,
                "HOME=" + m_folder,
                "XDG_RUNTIME_DIR=" + m_folder,
                "PIPEWIRE_RUNTIME_DIR=" + m_folder,
                "XDG_CONFIG_HOME=" + m_folder + "/config",
                "XDG_STATE_HOME=" + m_folder + "/state",
                "XDG_DATA_HOME=" + m_folder + "/data",
                "DBUS_SESSION_BUS_ADDRESS=unix:path=" + m_folder + "/bus",
                "PIPEWIRE_LOG_SYSTEMD=false",
                "DISPLAY="};
    }

    bool WaitForFile(const std::string& path, ChildProcess& owner) {
        return WaitUntil([&] { return access(path.c_str(), F_OK) == 0 || !owner.Running(); },
                         std::chrono::seconds(15)) &&
               access(path.c_str(), F_OK) == 0;
    }

    bool WaitForServer(ChildProcess& owner) {
        return WaitUntil(
                   [&] { return !owner.Running() || (access(m_socket.c_str(), F_OK) == 0 && Pactl({"info"}) == 0); },
                   std::chrono::seconds(15)) &&
               owner.Running();
    }

    bool SpawnDaemons() {
        if (m_kind == SoundServerKind::kPulseAudio) {
            if (!m_daemon.Spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "-L",
                                 "module-native-protocol-unix socket=" + m_socket + " auth-anonymous=1", "-L",
                                 "module-null-sink sink_name=tastra_null"},
                                Env()))
                return false;
            return WaitForServer(m_daemon);
        }
        const auto env = SessionEnv();
        if (!m_bus.Spawn(
                {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + m_folder + "/bus"},
                env) ||
            !WaitForFile(m_folder + "/bus", m_bus))
            return false;
        if (!m_daemon.Spawn({"pipewire"}, env) || !WaitForFile(m_folder + "/pipewire-0", m_daemon)) return false;
        if (!m_session.Spawn({"wireplumber"}, env) || !m_pulse.Spawn({"pipewire-pulse"}, env)) return false;
        if (!WaitForServer(m_pulse)) return false;
        // The session manager may pick its own fallback first; ours is the
        // default once the server says so.
        return AddNullSink("tastra_null") && SetDefaultSink("tastra_null");
    }

    void StopDaemons() {
        m_players.clear();
        m_pulse.Stop();
        m_session.Stop();
        m_daemon.Stop();
        m_bus.Stop();
        if (!m_socket.empty()) unlink(m_socket.c_str());
    }

    static void SaveEnv(const char* name, std::string& value, bool& had) {
        const char* v = getenv(name);
        had = v != nullptr;
        value = v ? v : "";
    }
    static void RestoreEnv(const char* name, const std::string& value, bool had) {
        if (had)
            setenv(name, value.c_str(), 1);
        else
            unsetenv(name);
    }

    SoundServerKind m_kind;
    std::string m_folder;
    std::string m_socket;
    std::string m_server;
    ChildProcess m_daemon;   // pulseaudio, or pipewire
    ChildProcess m_bus;      // PipeWire's session bus
    ChildProcess m_session;  // wireplumber
    ChildProcess m_pulse;    // pipewire-pulse
    std::vector<std::unique_ptr<ChildProcess>> m_players;
    int m_tones = 0;
    bool m_envSet = false;
    bool m_hadServer = false, m_hadHome = false;
    std::string m_savedServer, m_savedHome;
};

// The private PulseAudio most lighting tests and benchmarks use.
using PulseServer = SoundServer;

}  // namespace lightingtest

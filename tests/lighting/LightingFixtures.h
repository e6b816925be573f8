// A private sound server for the lighting tests and benchmarks (the display
// server is the shared one of tests/support/Process.h).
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

// A private PulseAudio with one null sink as the default output. While it
// runs, PULSE_SERVER and HOME of this process point at it (restored on Stop).
class PulseServer {
public:
    PulseServer() = default;
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;
    ~PulseServer() { Stop(); }

    bool Start() {
        m_folder = MakeFolder("pulse");
        if (m_folder.empty()) return false;
        m_server = "unix:" + m_folder + "/native";
        SaveEnv("PULSE_SERVER", m_savedServer, m_hadServer);
        SaveEnv("HOME", m_savedHome, m_hadHome);
        setenv("PULSE_SERVER", m_server.c_str(), 1);
        setenv("HOME", m_folder.c_str(), 1);
        m_envSet = true;
        return SpawnDaemon();
    }

    // Ends the server and starts a new one on the same socket (the
    // environment stays as it is, so threads reading it are undisturbed).
    bool Restart() {
        m_players.clear();
        m_daemon.Stop();
        unlink((m_folder + "/native").c_str());
        return SpawnDaemon();
    }

    void Stop() {
        m_players.clear();
        m_daemon.Stop();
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

    [[nodiscard]] const std::string& Server() const { return m_server; }
    [[nodiscard]] const std::string& Folder() const { return m_folder; }
    [[nodiscard]] std::vector<std::string> Env() const { return {"PULSE_SERVER=" + m_server, "HOME=" + m_folder}; }

    int Pactl(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"pactl"};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunToEnd(argv, Env());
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

private:
    bool SpawnDaemon() {
        if (!m_daemon.Spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "-L",
                             "module-native-protocol-unix socket=" + m_folder + "/native auth-anonymous=1", "-L",
                             "module-null-sink sink_name=tastra_null"},
                            Env()))
            return false;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < deadline) {
            if (!m_daemon.Running()) return false;
            if (access((m_folder + "/native").c_str(), F_OK) == 0 && Pactl({"info"}) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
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

    std::string m_folder;
    std::string m_server;
    ChildProcess m_daemon;
    std::vector<std::unique_ptr<ChildProcess>> m_players;
    int m_tones = 0;
    bool m_envSet = false;
    bool m_hadServer = false, m_hadHome = false;
    std::string m_savedServer, m_savedHome;
};

}  // namespace lightingtest

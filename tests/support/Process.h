// Child programs and a private X server for the tests and benchmarks.
//
// A child is told to die with this process, so a crashed test leaves
// nothing behind; the objects stop what they started when they go (also
// when a test fails half-way). Header-only and free of the test library,
// so benchmarks can use it too.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testenv {

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { Stop(); }

    // Starts argv[0] (looked up in PATH). extraEnv entries (NAME=value)
    // replace the inherited ones. keepFd: a descriptor of ours the child
    // inherits (as the same number); stdinPipe: give the child a pipe as
    // its standard input (StdinFd()); quiet: its stdout and stderr go to
    // /dev/null; outFd: its stdout goes there instead.
    bool Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {}, int keepFd = -1,
               bool stdinPipe = false, bool quiet = true, int outFd = -1) {
        return SpawnWith(argv, extraEnv, keepFd, stdinPipe, quiet ? kQuiet : kInherit, outFd);
    }
    // Starts argv[0] with its stdout on a pipe read by ReadLine/WaitForLine.
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {}) {
        return SpawnWith(argv, extraEnv, -1, false, kCapture, -1);
    }

    // The next line of stdout, waiting at most timeoutMs; false at the end
    // or on time-out.
    bool ReadLine(std::string& line, int timeoutMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const size_t nl = m_buffer.find('\n');
            if (nl != std::string::npos) {
                line = m_buffer.substr(0, nl);
                m_buffer.erase(0, nl + 1);
                return true;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || m_out < 0) return false;
            pollfd p{m_out, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buf[512];
            const ssize_t n = read(m_out, buf, sizeof(buf));
            if (n <= 0) return false;
            m_buffer.append(buf, static_cast<size_t>(n));
        }
    }
    // Waits for a line starting with prefix; found receives the line.
    bool WaitForLine(const std::string& prefix, int timeoutMs, std::string* found = nullptr) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::string line;
        while (std::chrono::steady_clock::now() < end) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (!ReadLine(line, static_cast<int>(std::max<long>(1, left.count())))) return false;
            if (line.rfind(prefix, 0) == 0) {
                if (found) *found = line;
                return true;
            }
        }
        return false;
    }

    [[nodiscard]] pid_t Pid() const { return m_pid; }
    // The child was reaped elsewhere.
    void Forget() { m_pid = -1; }
    [[nodiscard]] int StdinFd() const { return m_stdin; }
    // The wait status of a child that ended (valid once Running() is false).
    [[nodiscard]] int ExitStatus() const { return m_exitStatus; }

    // True while the child runs.
    bool Running() {
        if (m_pid <= 0) return false;
        int status = 0;
        const pid_t r = waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            m_pid = -1;
            m_exitStatus = status;
            return false;
        }
        return r == 0;
    }

    // Waits for the child to end by itself; false (and kills it) on time-out.
    bool Wait(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (Running()) {
            if (std::chrono::steady_clock::now() >= deadline) {
                Stop();
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    void CloseStdin() {
        if (m_stdin >= 0) close(m_stdin);
        m_stdin = -1;
    }

    // SIGTERM, then SIGKILL after two seconds; the exit code (128 + signal
    // when it was killed), -1 when nothing ran.
    int Stop() {
        CloseStdin();
        int rc = -1;
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            bool reaped = false;
            for (int i = 0; i < 200 && !reaped; ++i) {
                reaped = waitpid(m_pid, &status, WNOHANG) == m_pid;
                if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (!reaped) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
            }
            rc = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            m_pid = -1;
        }
        if (m_out >= 0) close(m_out);
        m_out = -1;
        return rc;
    }

private:
    enum Output { kInherit, kQuiet, kCapture };

    bool SpawnWith(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, int keepFd,
                   bool stdinPipe, Output output, int outFd) {
        if (argv.empty()) return false;
        // Everything the child needs is built before fork: only
        // async-signal-safe calls run between fork and exec.
        std::vector<std::string> envStore;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('=') + 1);
            bool replaced = false;
            for (const auto& x : extraEnv) replaced = replaced || x.substr(0, x.find('=') + 1) == name;
            if (!replaced) envStore.push_back(entry);
        }
        envStore.insert(envStore.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> env;
        for (auto& e : envStore) env.push_back(e.data());
        env.push_back(nullptr);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        int in[2] = {-1, -1};
        int out[2] = {-1, -1};
        if (stdinPipe && pipe2(in, O_CLOEXEC) != 0) return false;
        if (output == kCapture && pipe2(out, O_CLOEXEC) != 0) return false;
        const pid_t parent = getpid();
        m_pid = fork();
        if (m_pid < 0) return false;
        if (m_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(127);
            if (stdinPipe) dup2(in[0], 0);
            if (output == kCapture) dup2(out[1], 1);
            if (output == kQuiet) {
                const int null = open("/dev/null", O_WRONLY);
                if (null >= 0) {
                    dup2(null, 1);
                    dup2(null, 2);
                }
            }
            if (outFd >= 0) dup2(outFd, 1);
            if (keepFd >= 0) fcntl(keepFd, F_SETFD, 0);
            execvpe(args[0], args.data(), env.data());
            _exit(127);
        }
        if (stdinPipe) {
            close(in[0]);
            m_stdin = in[1];
        }
        if (output == kCapture) {
            close(out[1]);
            m_out = out[0];
        }
        return true;
    }

    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_out = -1;
    int m_exitStatus = 0;
    std::string m_buffer;
};

// Runs a program to its end; its exit code (-1 when it could not run, was
// killed, or did not end within the time-out).
inline int RunToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {},
                    std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    ChildProcess child;
    if (!child.Spawn(argv, extraEnv)) return -1;
    if (!child.Wait(timeout)) return -1;
    const int status = child.ExitStatus();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A private Xvfb on a free display (chosen by the server itself through
// -displayfd).
class XvfbServer {
public:
    XvfbServer() = default;
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    ~XvfbServer() { Stop(); }

    // Starts the server; false when Xvfb is missing or does not come up.
    bool Start(int width = 1280, int height = 800) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        const bool spawned = m_server.Spawn(
            {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, {},
            fds[1]);
        close(fds[1]);
        if (!spawned) {
            close(fds[0]);
            return false;
        }
        // The server writes its display number once it accepts clients.
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                char buf[32];
                const ssize_t n = read(fds[0], buf, sizeof buf);
                if (n <= 0) break;
                number.append(buf, static_cast<size_t>(n));
                if (number.find('\n') != std::string::npos) break;
            }
            if (!m_server.Running()) break;
        }
        close(fds[0]);
        while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
        if (number.empty()) return false;
        m_display = ":" + number;
        return true;
    }

    void Stop() { m_server.Stop(); }

    // ":N".
    [[nodiscard]] const std::string& Display() const { return m_display; }
    [[nodiscard]] pid_t Pid() const { return m_server.Pid(); }

    // Paints the root window one colour ("#rrggbb").
    bool SetRootColour(const std::string& colour) {
        return RunToEnd({"xsetroot", "-display", m_display, "-solid", colour}) == 0;
    }

private:
    ChildProcess m_server;
    std::string m_display;
};

}  // namespace testenv

// http::Get on Linux: the transfer runs in the helper process tastra-http,
// which streams the answer back in frames (linux/HttpCurl.h). libcurl and
// the TLS libraries it opens cost the program some four megabytes of
// resident memory for the rest of its run after one update check; in a
// process that exits after the request they cost nothing.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/HttpCurl.h"

extern char** environ;

namespace http {
namespace {

// How long the parent waits for the helper before asking the sink whether
// the transfer is still wanted.
constexpr int kAskEveryMs = 1000;
// The head of a data or end frame: its kind and four bytes.
constexpr size_t kFrameHeadBytes = 5;

uint32_t ReadU32(const char* bytes) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[i]);
    return value;
}

uint64_t ReadU64(const char* bytes) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[i]);
    return value;
}

// A started helper: killed (when still running) and reaped on every way out,
// so an abandoned transfer leaves neither a process nor a descriptor behind.
class Helper {
public:
    Helper() = default;
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;
    ~Helper() {
        if (m_fd >= 0) close(m_fd);
        if (m_pid > 0) {
            // Also after its end frame: the helper has nothing left to do,
            // and waiting for it to exit on its own could hang the caller.
            kill(m_pid, SIGKILL);
            int status = 0;
            while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }

    bool Start(const std::string& path, const std::string& url, const Timeouts& timeouts) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        m_fd = fds[0];
        const std::vector<std::string> args = {kHelperName,
                                               url,
                                               std::to_string(timeouts.connectMs),
                                               std::to_string(timeouts.lowSpeedBytesPerSec),
                                               std::to_string(timeouts.lowSpeedSeconds),
                                               std::to_string(timeouts.totalMs),
                                               std::to_string(timeouts.extraMsPerMiB)};
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attr;
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        // Descriptors the program opened without close-on-exec (devices,
        // sockets) stay out of the helper; its stderr stays the program's.
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
        // The helper starts with default signal handling and nothing blocked,
        // whatever the calling thread has set up (SIGPIPE ignored, masks).
        sigset_t none;
        sigset_t defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGCHLD);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

        pid_t pid = 0;
        const int error = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        close(fds[1]);
        if (error != 0) return false;
        m_pid = pid;
        return true;
    }

    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
    pid_t m_pid = 0;
};

// Feeds the helper's frames to the sink. Anything but the stream the helper
// writes (an unknown kind, an oversized or empty piece, data before the
// start, a second start, an end that claims success without a start) fails
// the transfer.
class FrameReader {
public:
    explicit FrameReader(BodySink& sink) : m_sink(sink) {}

    // Takes what the pipe gave. false ends the transfer with Result().
    bool Feed(const char* bytes, size_t count) {
        m_buffer.append(bytes, count);
        size_t used = 0;
        bool more = true;
        while (more) {
            const size_t taken = Next(m_buffer.data() + used, m_buffer.size() - used, &more);
            used += taken;
            if (taken == 0) break;
        }
        m_buffer.erase(0, used);
        return more;
    }

    int Result() const { return m_result; }

private:
    // Handles the frame at `bytes`: the bytes it took (0 while it is not
    // complete yet), *more false once the transfer is over.
    size_t Next(const char* bytes, size_t count, bool* more) {
        if (count == 0) return 0;
        switch (bytes[0]) {
            case frame::kStart: {
                if (count < 9) return 0;
                if (m_started) return Fail(more);
                m_started = true;
                if (!m_sink.OnStart(ReadU64(bytes + 1))) return Fail(more);
                return 9;
            }
            case frame::kData: {
                if (count < kFrameHeadBytes) return 0;
                const uint32_t length = ReadU32(bytes + 1);
                if (!m_started || length == 0 || length > kChunkBytes) return Fail(more);
                if (count < kFrameHeadBytes + length) return 0;
                if (!m_sink.OnData(bytes + kFrameHeadBytes, length)) return Fail(more);
                return kFrameHeadBytes + length;
            }
            case frame::kEnd: {
                if (count < kFrameHeadBytes) return 0;
                const auto code = static_cast<int32_t>(ReadU32(bytes + 1));
                if (code == kGetOk && m_started) {
                    m_result = kGetOk;
                } else if (code == kGetNoClient && !m_started) {
                    m_result = kGetNoClient;
                }
                *more = false;
                return kFrameHeadBytes;
            }
            default:
                return Fail(more);
        }
    }

    size_t Fail(bool* more) {
        m_result = kGetFailed;
        *more = false;
        return 1;
    }

    BodySink& m_sink;
    std::string m_buffer;
    bool m_started = false;
    int m_result = kGetFailed;
};

}  // namespace

int GetThroughHelper(const std::string& helperPath, const std::string& url, BodySink& sink, const Timeouts& timeouts) {
    if (!StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://")) return kGetFailed;
    Helper helper;
    if (!helper.Start(helperPath, url, timeouts)) return kGetNoClient;

    FrameReader reader(sink);
    using Clock = std::chrono::steady_clock;
    auto lastAsked = Clock::now();
    char piece[kChunkBytes + kFrameHeadBytes];
    for (;;) {
        pollfd pfd{helper.Fd(), POLLIN, 0};
        const int ready = poll(&pfd, 1, kAskEveryMs);
        if (ready < 0 && errno != EINTR) return kGetFailed;
        // Asked while the helper is silent and, at the same pace, while data
        // flows.
        if (Clock::now() - lastAsked >= std::chrono::milliseconds(kAskEveryMs) || ready == 0) {
            lastAsked = Clock::now();
            if (sink.Abandoned()) return kGetFailed;
        }
        if (ready <= 0) continue;
        const ssize_t got = read(helper.Fd(), piece, sizeof(piece));
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return kGetFailed;
        }
        // The helper closed its output without an end frame: it died.
        if (got == 0) return kGetFailed;
        if (!reader.Feed(piece, static_cast<size_t>(got))) return reader.Result();
    }
}

std::string FindHelper() {
    std::vector<std::string> folders;
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length > 0) {
        std::string path(self, static_cast<size_t>(length));
        const size_t slash = path.rfind('/');
        if (slash != std::string::npos) {
            // Beside the program (the build tree), then the libexec folder of
            // the tree it is installed in, wherever that tree was put.
            folders.push_back(path.substr(0, slash));
            folders.push_back(path.substr(0, slash) + "/../libexec/tastra");
        }
    }
#ifdef TASTRA_HELPER_DIR
    folders.emplace_back(TASTRA_HELPER_DIR);
#endif
    for (const std::string& folder : folders) {
        const std::string candidate = folder + "/" + kHelperName;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

int Get(const std::string& url, BodySink& sink, const Timeouts& timeouts) {
    static const std::string helper = FindHelper();
    // Without the helper (a partial build tree, a test binary elsewhere, an
    // installation that lost it) the transfer still works in this process;
    // it only costs the memory the helper saves.
    if (helper.empty()) return GetInProcess(url, sink, timeouts);
    return GetThroughHelper(helper, url, sink, timeouts);
}

}  // namespace http

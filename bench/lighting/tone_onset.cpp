// tone_onset: how long a tone takes to reach a first-family board's colour
// stream, measured from outside the program.
//
// It plays into the sound server named by $PULSE_SERVER (silence between
// tones, so the player's stream never restarts) and follows the program's
// HID trace (TASTRA_HID_TRACE). A tone's onset is the moment its first
// samples were handed to the server; the frame's time is the time of the
// trace line of its last report (the board then has the whole frame). The
// trace counts milliseconds from the program's start: the offset to this
// tool's clock is the smallest gap between a line's own time and the
// moment inotify showed it here, which approaches the true offset from
// above as lines come.
//
// usage: tone_onset TRACE_FILE [TONES]     prints one line per tone, then
//        "median <ms> of <n>" and the server's playback latency.
#include <poll.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kRate = 48000;
constexpr int kChannels = 2;
// The player's chunk and its buffer: small, so a tone handed over is
// played soon after.
constexpr int kChunkFrames = kRate / 400;                                   // 2.5 ms
constexpr uint32_t kTargetBytes = kRate / 200 * kChannels * sizeof(float);  // 5 ms
constexpr auto kToneLength = 400ms;
constexpr double kToneHz = 440.0;
constexpr float kToneVolume = 0.8f;

// The colour stream's frame as the trace shows it: output reports on the
// control interface, "00 f1 len offset-lo offset-hi" then the bytes.
constexpr const char* kFramePrefix = "00f1";
constexpr size_t kFrameSize = 330;
constexpr size_t kChunkHeader = 5;

double NowMs() {
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

struct Frame {
    double traceMs = 0;
    std::array<uint8_t, kFrameSize> bytes{};
};

// Follows the trace file and collects whole frames.
class TraceFollower {
public:
    explicit TraceFollower(std::string file) : m_file(std::move(file)) {}
    ~TraceFollower() { Stop(); }

    bool Start() {
        m_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_inotify < 0 || inotify_add_watch(m_inotify, m_file.c_str(), IN_MODIFY) < 0) return false;
        m_in.open(m_file);
        if (!m_in) return false;
        m_in.seekg(0, std::ios::end);
        m_running = true;
        m_thread = std::thread([this] { Run(); });
        return true;
    }

    void Stop() {
        m_running = false;
        if (m_thread.joinable()) m_thread.join();
        if (m_inotify >= 0) close(m_inotify);
        m_inotify = -1;
    }

    // The program's trace time of a moment of this tool's clock.
    [[nodiscard]] std::optional<double> ToTraceMs(double nowMs) const {
        std::lock_guard lock(m_mutex);
        if (!m_haveOffset) return std::nullopt;
        return nowMs - m_offset;
    }

    // Waits until pred(frames) holds or the deadline passes.
    template <class Pred>
    bool WaitFor(Clock::time_point deadline, Pred pred) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_until(lock, deadline, [&] { return pred(m_frames); });
    }

    [[nodiscard]] size_t Lines() const {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    void Run() {
        std::string partial;
        std::array<uint8_t, kFrameSize> building{};
        std::array<char, 4096> events;
        while (m_running) {
            pollfd fd{m_inotify, POLLIN, 0};
            if (poll(&fd, 1, 50) <= 0) continue;
            const double seen = NowMs();
            while (read(m_inotify, events.data(), events.size()) > 0) {
            }
            std::string chunk;
            char buffer[8192];
            m_in.clear();
            while (m_in.read(buffer, sizeof buffer) || m_in.gcount() > 0)
                chunk.append(buffer, static_cast<size_t>(m_in.gcount()));
            partial += chunk;
            size_t start = 0;
            for (size_t end; (end = partial.find('\n', start)) != std::string::npos; start = end + 1)
                Line(partial.substr(start, end - start), seen, building);
            partial.erase(0, start);
        }
    }

    void Line(const std::string& line, double seen, std::array<uint8_t, kFrameSize>& building) {
        char* rest = nullptr;
        const double ms = std::strtod(line.c_str(), &rest);
        if (rest == line.c_str()) return;
        std::lock_guard lock(m_mutex);
        ++m_lines;
        if (!m_haveOffset || seen - ms < m_offset) m_offset = seen - ms;
        m_haveOffset = true;
        const size_t out = line.find(" control out ");
        if (out == std::string::npos || line.find(" fail") != std::string::npos) return;
        const std::string hex = line.substr(out + 13);
        if (hex.compare(0, 4, kFramePrefix) != 0 || hex.size() < kChunkHeader * 2) return;
        auto byte = [&](size_t i) { return static_cast<uint8_t>(std::stoul(hex.substr(i * 2, 2), nullptr, 16)); };
        const size_t length = byte(2);
        const size_t offset = byte(3) | static_cast<size_t>(byte(4)) << 8;
        if (offset + length > kFrameSize || hex.size() < (kChunkHeader + length) * 2) return;
        for (size_t i = 0; i < length; ++i) building[offset + i] = byte(kChunkHeader + i);
        if (offset + length != kFrameSize) return;
        m_frames.push_back({ms, building});
        m_changed.notify_all();
    }

    std::string m_file;
    std::ifstream m_in;
    int m_inotify = -1;
    std::atomic<bool> m_running{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Frame> m_frames;
    double m_offset = 0;
    bool m_haveOffset = false;
    size_t m_lines = 0;
};

// Plays silence, or a tone when asked, in real time (the server paces it).
class Player {
public:
    bool Start() {
        pa_sample_spec sampleSpec{PA_SAMPLE_FLOAT32LE, kRate, kChannels};
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = kTargetBytes;
        attr.prebuf = static_cast<uint32_t>(-1);
        attr.minreq = static_cast<uint32_t>(-1);
        attr.fragsize = static_cast<uint32_t>(-1);
        int error = 0;
        m_simple = pa_simple_new(nullptr, "tone_onset", PA_STREAM_PLAYBACK, nullptr, "tone", &sampleSpec, nullptr,
                                 &attr, &error);
        if (!m_simple) {
            std::fprintf(stderr, "tone_onset: no sound server: %s\n", pa_strerror(error));
            return false;
        }
        m_running = true;
        m_thread = std::thread([this] { Run(); });
        return true;
    }

    void Stop() {
        m_running = false;
        if (m_thread.joinable()) m_thread.join();
        if (m_simple) pa_simple_free(m_simple);
        m_simple = nullptr;
    }

    ~Player() { Stop(); }

    // Starts a tone; returns when its first samples were handed over: the
    // time then and the server's playback latency at that moment.
    std::pair<double, double> PlayTone() {
        std::unique_lock lock(m_mutex);
        m_handedMs = 0;
        m_toneRequested = true;
        m_handed.wait(lock, [&] { return m_handedMs != 0 || !m_running; });
        return {m_handedMs, m_latencyMs};
    }

private:
    void Run() {
        std::vector<float> chunk(static_cast<size_t>(kChunkFrames) * kChannels);
        int toneLeft = 0;
        int phase = 0;
        while (m_running) {
            bool first = false;
            {
                std::lock_guard lock(m_mutex);
                if (m_toneRequested) {
                    m_toneRequested = false;
                    toneLeft = static_cast<int>(kRate * std::chrono::duration<double>(kToneLength).count());
                    phase = 0;
                    first = true;
                }
            }
            for (int i = 0; i < kChunkFrames; ++i) {
                float v = 0;
                if (toneLeft > 0) {
                    v = kToneVolume * static_cast<float>(std::sin(2 * std::numbers::pi * kToneHz * phase++ / kRate));
                    --toneLeft;
                }
                chunk[static_cast<size_t>(i) * 2] = v;
                chunk[static_cast<size_t>(i) * 2 + 1] = v;
            }
            int error = 0;
            if (pa_simple_write(m_simple, chunk.data(), chunk.size() * sizeof(float), &error) < 0) {
                std::fprintf(stderr, "tone_onset: write failed: %s\n", pa_strerror(error));
                std::lock_guard lock(m_mutex);
                m_running = false;
                m_handed.notify_all();
                return;
            }
            if (first) {
                const double handed = NowMs();
                const pa_usec_t latency = pa_simple_get_latency(m_simple, &error);
                std::lock_guard lock(m_mutex);
                m_handedMs = handed;
                m_latencyMs = static_cast<double>(latency) / 1000.0;
                m_handed.notify_all();
            }
        }
    }

    pa_simple* m_simple = nullptr;
    std::atomic<bool> m_running{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_handed;
    bool m_toneRequested = false;
    double m_handedMs = 0;
    double m_latencyMs = 0;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tone_onset TRACE_FILE [TONES]\n");
        return 2;
    }
    const int tones = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    TraceFollower trace(argv[1]);
    if (!trace.Start()) {
        std::fprintf(stderr, "tone_onset: cannot follow %s\n", argv[1]);
        return 1;
    }
    Player player;
    if (!player.Start()) return 1;

    std::mt19937 random(std::random_device{}());
    // Gaps between tones vary, so the onsets fall at every phase of the
    // program's frame cadence.
    std::uniform_int_distribution<int> gapMs(600, 900);
    // (handed, frame) pairs: converted at the end, with the offset that the
    // most lines gave.
    std::vector<std::pair<double, double>> heard;
    std::vector<double> latencies;
    // The first tone is not counted: the program's capture may still be
    // connecting.
    for (int i = 0; i <= tones; ++i) {
        // Quiet first: no frame for 200 ms (a silent stream sends none) or
        // frames that no longer change.
        std::this_thread::sleep_for(std::chrono::milliseconds(gapMs(random)));
        const auto settleBy = Clock::now() + 3s;
        while (Clock::now() < settleBy) {
            size_t before = 0;
            trace.WaitFor(Clock::now(), [&](const std::vector<Frame>& f) {
                before = f.size();
                return true;
            });
            std::this_thread::sleep_for(200ms);
            bool still = false;
            trace.WaitFor(Clock::now(), [&](const std::vector<Frame>& f) {
                still =
                    f.size() == before || std::all_of(f.begin() + static_cast<std::ptrdiff_t>(before), f.end(),
                                                      [&](const Frame& x) { return x.bytes == f[before - 1].bytes; });
                return true;
            });
            if (still) break;
        }
        size_t baseline = 0;
        std::array<uint8_t, kFrameSize> last{};
        trace.WaitFor(Clock::now(), [&](const std::vector<Frame>& f) {
            baseline = f.size();
            if (!f.empty()) last = f.back().bytes;
            return true;
        });
        const auto [handedMs, latencyMs] = player.PlayTone();
        std::optional<double> frameMs;
        trace.WaitFor(Clock::now() + 2s, [&](const std::vector<Frame>& f) {
            for (size_t k = baseline; k < f.size(); ++k) {
                if (f[k].bytes == last) continue;
                frameMs = f[k].traceMs;
                return true;
            }
            return false;
        });
        // Let the tone end before the next gap starts counting.
        std::this_thread::sleep_for(kToneLength);
        if (i == 0) continue;
        if (!frameMs) {
            std::printf("tone %d: no changed frame within 2 s\n", i);
            continue;
        }
        heard.emplace_back(handedMs, *frameMs);
        latencies.push_back(latencyMs);
    }
    player.Stop();
    trace.Stop();
    std::vector<double> delays;
    for (const auto& [handedMs, frameMs] : heard) {
        const std::optional<double> onset = trace.ToTraceMs(handedMs);
        if (!onset) continue;
        delays.push_back(frameMs - *onset);
        std::printf("tone %zu: %.1f ms (server playback latency %.1f ms)\n", delays.size(), delays.back(),
                    latencies[delays.size() - 1]);
    }
    if (delays.empty()) {
        std::printf("no tone reached the stream\n");
        return 1;
    }
    std::printf("median %.1f ms of %zu (min %.1f, max %.1f); server playback latency median %.1f ms\n", Median(delays),
                delays.size(), *std::min_element(delays.begin(), delays.end()),
                *std::max_element(delays.begin(), delays.end()), Median(latencies));
    return 0;
}

/*
 * Drives the music lighting. A frame thread drains loopback audio, turns it into a spectrum and
 * paints it as bars over a background, into an image that key code reads. Drain, under
 * m_deviceMutex, opens or reopens the capture with a back-off and feeds packets through AddValues
 * into a ring history. ComputeSpectrum windows that history, runs a real FFT and maps the
 * magnitudes to levels. DrawImage combines cached bar and background colour tables, and each
 * finished image is swapped to the front under m_frontMutex. Where both locks are held,
 * m_deviceMutex is taken before m_paramsMutex.
 */
#include "lighting/Visualizer.h"

#include <kissfft/kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
// The rainbow's own constants: degrees per column (360 / 255) and the
// phase offset of the red and blue waves (about 2 pi / 3).
constexpr float kRainbowDegreesPerColumn = 1.4117647f;
constexpr float kRainbowPi = 3.14f;
constexpr float kRainbowPhase = 2.0933335f;
constexpr float kRainbowAmplitude = 127.0f;

constexpr int kHueCentreColumn = 128;
constexpr int kHueCentreRow = 32;
constexpr int kHueBottomRow = 64;

struct Rgb {
    float r = 0, g = 0, b = 0;
};

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kYellow{255, 255, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kCyan{0, 255, 255};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kMagenta{255, 0, 255};

// Solid schemes 0..8.
constexpr std::array<Rgb, 9> kSolid = {kBlack, kWhite, kRed,  Rgb{255, 64, 0}, kYellow,
                                       kGreen, kCyan,  kBlue, Rgb{64, 0, 255}};

struct Gradient {
    std::array<Rgb, 6> stops;
    int count;
};

// Gradient schemes 9..14.
const std::array<Gradient, 6> kGradients = {{
    {{kGreen, kYellow, kRed}, 3},
    {{kGreen, kWhite, kRed}, 3},
    {{kBlue, kCyan, kWhite}, 3},
    {{kRed, kWhite, kBlue}, 3},
    {{kRed, kYellow, kGreen, kCyan, kBlue, kMagenta}, 6},
    {{kMagenta, kBlue, kCyan, kGreen, kYellow, kRed}, 6},
}};

constexpr int kFirstGradientScheme = 9;
constexpr int kHueWheelScheme = 16;
constexpr int kHueAroundCentreScheme = 17;
constexpr int kHueAroundBottomScheme = 18;
constexpr int kHueOnlyScheme = 19;
constexpr int kRainbowColumnOneScheme = 20;

// Blends linearly between neighbouring stops. With 3 stops, t = 0.75 gives pos 1.5, i 1 and f 0.5,
// midway from stop 1 to stop 2. t = 1 gives i 1 (held by the min) and f 1, which is exactly the
// last stop.
Rgb AlongGradient(const Gradient& g, float t) {
    float pos = std::clamp(t, 0.0f, 1.0f) * static_cast<float>(g.count - 1);
    int i = std::min(static_cast<int>(pos), g.count - 2);
    float f = pos - static_cast<float>(i);
    const Rgb& a = g.stops[static_cast<size_t>(i)];
    const Rgb& b = g.stops[static_cast<size_t>(i + 1)];
    return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f};
}

// Maps any angle into 0 .. 360, so -30 becomes 330. NaN or infinity becomes 0, so hue arithmetic
// never carries a non-finite value.
float WrapDegrees(float degrees) {
    float d = std::fmod(degrees, 360.0f);
    if (d < 0) d += 360.0f;
    return std::isfinite(d) ? d : 0.0f;
}

// Full saturation and value.
Rgb FromHue(float degrees) {
    float h = WrapDegrees(degrees) / 60.0f;
    // The min catches h = 6, which is reached when a tiny negative angle wraps to exactly 360.0f.
    // Sector 5 with f = 1 then gives pure red, the same colour as 0 degrees.
    int sector = std::min(static_cast<int>(h), 5);
    float f = h - static_cast<float>(sector);
    float up = 255.0f * f;
    float down = 255.0f * (1.0f - f);
    // Each 60-degree sector ramps one channel; 90 degrees gives h 1.5, sector 1 and f 0.5, so
    // {127.5, 255, 0}.
    switch (sector) {
        case 0:
            return {255, up, 0};
        case 1:
            return {down, 255, 0};
        case 2:
            return {0, 255, up};
        case 3:
            return {0, down, 255};
        case 4:
            return {up, 0, 255};
        default:
            return {255, 0, down};
    }
}

Rgb Rainbow(int column, float hue) {
    // Three sine waves a phase apart, each lifted into 0 .. 254. Column 0 at hue 0 gives angle 0
    // and about {237, 127, 17}.
    float angle = WrapDegrees(static_cast<float>(column) * kRainbowDegreesPerColumn - hue) / 360.0f * 2.0f * kRainbowPi;
    return {(std::sin(angle + kRainbowPhase) + 1.0f) * kRainbowAmplitude, (std::sin(angle) + 1.0f) * kRainbowAmplitude,
            (std::sin(angle - kRainbowPhase) + 1.0f) * kRainbowAmplitude};
}

// The angle of every cell around a centre in steps of 1 / kHueSteps of a
// degree, computed once; a frame then needs one hue lookup table, not a hue
// conversion per cell.
constexpr int kHueSteps = 4;
constexpr int kHueTableSize = 360 * kHueSteps;
using AngleTable = std::array<uint16_t, Visualizer::kImageWidth * Visualizer::kImageHeight>;
AngleTable MakeAngles(int centreColumn, int centreRow) {
    AngleTable table{};
    for (int y = 0; y < Visualizer::kImageHeight; ++y) {
        for (int x = 0; x < Visualizer::kImageWidth; ++x) {
            float degrees = std::atan2(static_cast<float>(y - centreRow), static_cast<float>(x - centreColumn)) *
                            180.0f / std::numbers::pi_v<float>;
            if (degrees < 0) degrees += 360.0f;
            // lround can give 1440 just below 360 degrees; the modulo folds that to step 0, so
            // every entry indexes the 1440-entry hue table.
            int step = static_cast<int>(std::lround(degrees * kHueSteps)) % kHueTableSize;
            table[static_cast<size_t>(y * Visualizer::kImageWidth + x)] = static_cast<uint16_t>(step);
        }
    }
    return table;
}

const AngleTable& AnglesAround(bool bottom) {
    // These are function-local statics, so each table is built once on first use, and C++ makes
    // that first construction thread-safe.
    static const AngleTable centre = MakeAngles(kHueCentreColumn, kHueCentreRow);
    static const AngleTable lower = MakeAngles(kHueCentreColumn, kHueBottomRow);
    return bottom ? lower : centre;
}

uint32_t ToColorRef(const Rgb& c, float scale) {
    auto channel = [scale](float v) {
        // Clamped before and after scaling, so out-of-range Rgb values and scales above 1 still
        // give a byte.
        float s = std::clamp(v, 0.0f, 255.0f) * scale;
        return static_cast<uint32_t>(std::clamp(s, 0.0f, 255.0f));
    };
    return channel(c.r) | channel(c.g) << 8 | channel(c.b) << 16;
}

uint32_t Faded(uint32_t colour, float keep) {
    auto channel = [&](int shift) {
        // Truncates, so 200 with keep 0.5 gives 100, and 255 with keep 0.999 gives 254.
        return static_cast<uint32_t>(static_cast<float>((colour >> shift) & 0xFF) * keep) << shift;
    };
    return channel(0) | channel(8) | channel(16);
}

bool HueDependent(int scheme) {
    // These schemes change with m_hue, so their tables must be rebuilt whenever it moves.
    return scheme >= Visualizer::kRainbowScheme && scheme < Visualizer::kSchemeCount;
}

}  // namespace

Visualizer::Visualizer(std::unique_ptr<AudioLoopback> loopback) : m_loopback(std::move(loopback)) {
    // A forward real FFT. m_fftOut holds its kFftSize / 2 + 1 complex results as interleaved
    // floats, which ComputeSpectrum reads in place.
    m_fft = kiss_fftr_alloc(kFftSize, 0, nullptr, nullptr);
    m_fftOut.assign(static_cast<size_t>(kFftSize / 2 + 1) * 2, 0.0f);
    m_deviceNames = {CString(u"Default Loopback Device")};
    BuildTables();
    if (m_loopback) {
        m_loopback->SetDefaultDeviceChanged([this] { OnDefaultDeviceChanged(); });
        m_loopback->SetPacketArrived([this](const uint8_t* bytes, size_t length) { OnPacketArrived(bytes, length); });
    }
}

Visualizer::~Visualizer() {
    Stop();
    if (m_loopback) {
        // Stops first so no frame still uses the loopback, then drops the callbacks that capture
        // this before Close.
        m_loopback->SetPacketArrived(nullptr);
        m_loopback->SetDefaultDeviceChanged(nullptr);
        m_loopback->Close();
    }
    kiss_fftr_free(m_fft);
}

void Visualizer::BuildTables() {
    for (int i = 0; i < kBins; ++i) {
        float x = kTwoPi / kBins * static_cast<float>(i);
        // Window 0 is Hann, 1 is Hamming and 2 is Blackman, chosen by windowType 1 .. 3 in
        // ComputeSpectrum.
        m_windows[0][static_cast<size_t>(i)] = (1.0f - std::cos(x)) * 0.5f;
        m_windows[1][static_cast<size_t>(i)] = 0.54f - 0.46f * std::cos(x);
        m_windows[2][static_cast<size_t>(i)] = 0.42f - 0.5f * std::cos(x) + 0.08f * std::cos(2.0f * x);
        // The weights rise linearly from 0.04 at index 0 towards 0.54, lifting the later entries
        // of the FFT output.
        m_weights[static_cast<size_t>(i)] = static_cast<float>(i) / kBins * 0.5f + 0.04f;
    }
}

void Visualizer::Init() {
    // The tables and the device list are fixed and were made at
    // construction, so a second Init while the thread runs is harmless.
    {
        std::lock_guard lock(m_paramsMutex);
        m_params = Params{};
    }
    // OpenDevice clears m_closed, so a capture closed by CloseDevice reopens here.
    OpenDevice();
}

void Visualizer::SetMusicLayer(int foreMode, int foreAmplitude, int backMode, int backBrightness) {
    std::lock_guard lock(m_paramsMutex);
    // Any device index is replaced by 0, the single name set in the constructor.
    m_params.deviceIndex = 0;
    m_params.gain = foreAmplitude;
    m_params.barScheme = foreMode;
    m_params.backScheme = backMode;
    m_params.backBrightness = backBrightness;
}

void Visualizer::Start() {
    // A second Start while the thread runs does nothing. After a joining Stop the thread is no
    // longer joinable, so Start makes a new one.
    if (m_thread.joinable()) return;
    m_running = true;
    m_thread = std::thread([this] { Run(); });
}

void Visualizer::Stop() {
    {
        std::lock_guard lock(m_wakeMutex);
        m_running = false;
    }
    m_wake.notify_all();
    // Joining from the frame thread itself would throw, so a Stop made on that thread only asks
    // the loop to end.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

bool Visualizer::OpenDevice() {
    std::lock_guard lock(m_deviceMutex);
    m_closed = false;
    return OpenDeviceLocked();
}

bool Visualizer::OpenDeviceLocked() {
    if (!m_loopback) return false;
    {
        std::lock_guard lock(m_paramsMutex);
        // An index outside m_deviceNames falls back to 0. m_paramsMutex is taken inside
        // m_deviceMutex here, as it is in Drain.
        if (m_params.deviceIndex < 0 || static_cast<size_t>(m_params.deviceIndex) >= m_deviceNames.size())
            m_params.deviceIndex = 0;
    }
    AudioLoopback::Format format;
    format.sample = AudioLoopback::Sample::kF32;
    format.channels = 2;
    format.rate = 48000;
    // 10 ms: a tone after quiet wakes the frame source as its first packet
    // comes, so a packet a frame's length or less keeps the onset well
    // inside a frame; smaller packets only wake the capture more often.
    format.packetFrames = 480;
    // The previous stream is closed first, so a reopen always starts a fresh stream. Report logs
    // the resulting status only if it changed.
    m_loopback->Close();
    m_deviceOpen = m_loopback->Open(format);
    m_statusLog.Report(m_loopback->CurrentStatus());
    // m_idle makes Run sleep until the next retry instead of drawing at frame rate.
    m_idle = !m_deviceOpen;
    if (!m_deviceOpen) NoteFailureLocked();
    return m_deviceOpen;
}

void Visualizer::CloseDevice() {
    std::lock_guard lock(m_deviceMutex);
    if (!m_loopback) return;
    m_loopback->Close();
    m_deviceOpen = false;
    // m_closed keeps Drain from reopening the device; SetActive(true) or OpenDevice clears it.
    m_closed = true;
    m_idle = true;
    // Closed on purpose: once active again it opens at once, without a
    // back-off.
    m_failures = 0;
    m_nextOpen = {};
}

// The next try waits longer after each failure in a row.
void Visualizer::NoteFailureLocked() {
    ++m_failures;
    // With pauses of 1000 and 4000 ms, the first failure schedules the retry 1 s ahead, the second
    // 2 s, and the third and later 4 s.
    m_nextOpen = std::chrono::steady_clock::now() + ReopenPauseAfter(m_failures, m_firstPause, m_longestPause);
}

void Visualizer::SetReopenPauses(std::chrono::milliseconds first, std::chrono::milliseconds longest) {
    std::lock_guard lock(m_deviceMutex);
    m_firstPause = first;
    m_longestPause = longest;
}

void Visualizer::OnDefaultDeviceChanged() {
    {
        // Under the lock, so an idle thread about to sleep cannot miss it.
        std::lock_guard lock(m_wakeMutex);
        m_reopen = true;
    }
    m_wake.notify_all();
}

void Visualizer::SetSoundStarts(std::function<void()> callback) {
    std::lock_guard lock(m_soundStartsMutex);
    m_soundStarts = std::move(callback);
}

void Visualizer::OnPacketArrived(const uint8_t* bytes, size_t length) {
    // The packet is scanned only while the last frame found the input quiet, so loud music costs
    // nothing here.
    if (!m_quietInput.load()) return;
    std::lock_guard lock(m_soundStartsMutex);
    if (!m_soundStarts) return;
    // The stream is opened as floats; the bytes need not be aligned.
    for (size_t at = 0; at + sizeof(float) <= length; at += sizeof(float)) {
        float v = 0;
        std::memcpy(&v, bytes + at, sizeof v);
        if (!(std::fabs(v) >= kSoundStartLevel)) continue;  // NaN is quiet too
        m_quietInput = false;
        // m_quietInput goes false before the call, so later packets skip the scan until Frame sees
        // a quiet drain again. The callback runs under m_soundStartsMutex and must not call
        // SetSoundStarts.
        m_soundStarts();
        return;
    }
}

void Visualizer::SetActive(bool active) {
    if (active) {
        std::lock_guard lock(m_deviceMutex);
        // Activation undoes CloseDevice's m_closed so that Drain may open the device; deactivation
        // leaves the device as it is.
        m_closed = false;
    }
    {
        std::lock_guard lock(m_wakeMutex);
        m_active = active;
    }
    m_wake.notify_all();
}

void Visualizer::SetParams(const Params& params) {
    std::lock_guard lock(m_paramsMutex);
    m_params = params;
}

Visualizer::Params Visualizer::GetParams() const {
    std::lock_guard lock(m_paramsMutex);
    return m_params;
}

bool Visualizer::Pause(int milliseconds) {
    std::unique_lock lock(m_wakeMutex);
    bool wasActive = m_active.load();
    // Waking on a change from the state at entry, rather than on a fixed value, lets both idle and
    // frame waits end on either switch. A pending reopen request ends any wait.
    m_wake.wait_for(lock, std::chrono::milliseconds(milliseconds),
                    [&] { return !m_running.load() || m_active.load() != wasActive || m_reopen.load(); });
    return m_running.load();
}

void Visualizer::Run() {
    auto next = std::chrono::steady_clock::now();
    while (m_running.load()) {
        if (!m_active.load()) {
            if (!Pause(kIdlePauseMs)) break;
            // Frame pacing restarts from now, so a long idle spell causes no burst of catch-up
            // frames.
            next = std::chrono::steady_clock::now();
            continue;
        }
        Frame();
        if (m_idle.load()) {
            // Nothing to draw until the next try to open (or a new default
            // output, which wakes the pause).
            auto until = std::chrono::milliseconds(kIdlePauseMs);
            {
                std::lock_guard lock(m_deviceMutex);
                // While the device is closed, the pause lasts until the back-off deadline. A
                // deadline already past gives a negative count, which is raised to 1 ms below.
                if (!m_deviceOpen)
                    until = std::chrono::duration_cast<std::chrono::milliseconds>(m_nextOpen -
                                                                                  std::chrono::steady_clock::now());
            }
            if (!Pause(static_cast<int>(std::max<int64_t>(until.count(), 1)))) break;
            next = std::chrono::steady_clock::now();
            continue;
        }
        next += std::chrono::milliseconds(kFramePauseMs);
        auto now = std::chrono::steady_clock::now();
        // A frame that overran its slot resets the schedule rather than queueing the missed
        // frames. Otherwise frames keep a steady kFramePauseMs rhythm even when a frame's own time
        // varies.
        if (next < now) next = now;
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
        if (!Pause(static_cast<int>(wait))) break;
    }
}

void Visualizer::Frame() {
    // A snapshot, so a SetParams during the frame cannot mix old and new values.
    Params params = GetParams();

    m_inputPeak = 0.0f;
    const bool recording = Drain(params.gain);
    // m_inputPeak is the loudest clamped value Drain passed through AddValues in this frame. Below
    // kSoundStartLevel, OnPacketArrived scans the next packet.
    m_quietInput = m_inputPeak < kSoundStartLevel;
    if (!recording) {
        // Without a recording the image depends on the bar scheme alone
        // (the hue stands still): drawn again only when that changes, so a
        // caller that draws every tick costs nothing meanwhile.
        if (params.barScheme != m_idleScheme) DrawIdleImage();
        return;
    }
    // Forgetting the idle scheme makes the next loss of recording draw the idle image again.
    m_idleScheme = -1;

    const float keep = static_cast<float>(std::clamp(params.decayPercent, 0, 100)) / 100.0f;
    // Decays the held levels: decayPercent 90 keeps 0.9 of last frame's value, 100 holds peaks and
    // 0 drops them. ComputeSpectrum can only raise entries.
    for (float& s : m_spectrum) s *= keep;

    ComputeSpectrum(params);

    // Exponential smoothing; with timeSmoothing 0.25, a step from 0 to 1 gives 0.25, then 0.4375.
    for (size_t i = 0; i < m_smoothed.size(); ++i)
        m_smoothed[i] += (m_spectrum[i] - m_smoothed[i]) * params.timeSmoothing;

    m_hue = WrapDegrees(m_hue);
    // The key's hue is -1 for a scheme that ignores hue, so its table is reused however the hue
    // moves; a change of scheme or brightness forces a rebuild.
    TableKey backKey{params.backScheme, params.backBrightness, HueDependent(params.backScheme) ? m_hue : -1.0f};
    if (!(backKey == m_backKey)) {
        BuildColourTable(params.backScheme, params.backBrightness, m_hue, *m_backTable);
        m_backKey = backKey;
    }
    TableKey barKey{params.barScheme, 100, HueDependent(params.barScheme) ? m_hue : -1.0f};
    if (!(barKey == m_barKey)) {
        BuildColourTable(params.barScheme, 100, m_hue, *m_barTable);
        m_barKey = barKey;
    }

    // Silence: after silenceFrames quiet frames the background fades out
    // over twice as many; the image stays faded until sound comes back.
    bool sound = std::any_of(m_smoothed.begin(), m_smoothed.end(), [](float v) { return v >= kSoundThreshold; });
    const int quiet = params.silenceFrames;
    if (sound || quiet <= 0) {
        m_silence = 0;
    } else {
        m_silence = std::min(m_silence + 1, 3 * quiet);
    }
    // With silenceFrames 10, m_silence caps at 30. The fade is 0 up to 10 quiet frames, 0.5 at 20
    // and 1 at 30, where it stays until sound resets it.
    m_fade =
        (quiet > 0 && m_silence > quiet) ? static_cast<float>(m_silence - quiet) / static_cast<float>(2 * quiet) : 0.0f;

    DrawImage(params);

    {
        std::lock_guard lock(m_frontMutex);
        // Only the pointers are swapped; the next draw fully overwrites the new back buffer.
        std::swap(m_front, m_back);
        m_frontSmoothed = m_smoothed;
        m_frontFade = m_fade;
        ++m_frames;
    }
    // The hue moves hueSpeed / 100 degrees per recorded frame, after publishing, so each image
    // matches the hue its tables were built with.
    m_hue += static_cast<float>(params.hueSpeed) / 100.0f;
}

bool Visualizer::Drain(int gain) {
    std::lock_guard lock(m_deviceMutex);
    // Closed by the owner: a frame drawn meanwhile (one already under way
    // on another thread) must not open it again.
    if (m_closed) return false;
    if (m_reopen.exchange(false)) {
        {
            std::lock_guard params(m_paramsMutex);
            m_params.deviceIndex = 0;
        }
        // A new default output is tried at once, whatever the back-off.
        m_failures = 0;
        OpenDeviceLocked();
    } else if (!m_deviceOpen && m_loopback && std::chrono::steady_clock::now() >= m_nextOpen) {
        // No capture (none at start, or the device went away): try again now
        // and then, so sound that starts later is seen.
        OpenDeviceLocked();
    }
    if (!m_deviceOpen) return false;
    const AudioLoopback::Format format = m_loopback->CurrentFormat();
    for (;;) {
        auto status = m_loopback->ReadPacket(m_packet);
        if (status == AudioLoopback::ReadStatus::kEmpty) break;
        if (status == AudioLoopback::ReadStatus::kFailed) {
            // The device or the server is gone: say why, release it; a
            // default-device change (or the retry above) opens the next one.
            m_statusLog.Report(m_loopback->CurrentStatus());
            m_loopback->Close();
            m_deviceOpen = false;
            m_idle = true;
            NoteFailureLocked();
            // A partly filled group of four values is dropped, so the next stream starts on a
            // group boundary.
            m_carryCount = 0;
            return false;
        }
        // Any packet read clears the failure count, so the next failure starts the back-off from
        // its first pause.
        m_failures = 0;
        if (format.sample != AudioLoopback::Sample::kF32) continue;
        size_t count = m_packet.size() / sizeof(float);
        // The packet's bytes need not be float-aligned; copy in pieces.
        std::array<float, 256> chunk;
        for (size_t done = 0; done < count;) {
            size_t n = std::min(chunk.size(), count - done);
            std::memcpy(chunk.data(), m_packet.data() + done * sizeof(float), n * sizeof(float));
            AddValues(chunk.data(), n, gain);
            done += n;
        }
    }
    // True while the device is open, even when no packet came.
    return true;
}

// Every 4 sample values (two stereo frames) become one value, kept twice in
// the 512-real history; the ring holds the last 256 values.
void Visualizer::AddValues(const float* values, size_t count, int gain) {
    // Each output value is (sum of four) * gain / 2, so four values of 0.5 with gain 1 give 1.0.
    const float scale = 2.0f * static_cast<float>(gain) / 4.0f;
    for (size_t i = 0; i < count; ++i) {
        float v = values[i];
        // Float sound is -1 .. 1; anything else is held there (NaN is silence).
        m_carry[m_carryCount++] = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
        m_inputPeak = std::max(m_inputPeak, std::fabs(m_carry[m_carryCount - 1]));
        if (m_carryCount < m_carry.size()) continue;
        m_carryCount = 0;
        float value = (m_carry[0] + m_carry[1] + m_carry[2] + m_carry[3]) * scale;
        m_history[m_historyPos] = value;
        // m_historyPos always points at the oldest value, which ComputeSpectrum reads first.
        m_historyPos = (m_historyPos + 1) % m_history.size();
    }
}

void Visualizer::ComputeSpectrum(const Params& params) {
    for (size_t v = 0; v < m_history.size(); ++v) {
        float value = m_history[(m_historyPos + v) % m_history.size()];
        m_fftIn[2 * v] = value;
        m_fftIn[2 * v + 1] = value;
    }
    if (params.windowType >= 1 && params.windowType <= 3) {
        const auto& window = m_windows[static_cast<size_t>(params.windowType - 1)];
        for (size_t i = 0; i < window.size(); ++i) m_fftIn[i] *= window[i];
    }
    auto* out = reinterpret_cast<kiss_fft_cpx*>(m_fftOut.data());
    kiss_fftr(m_fft, m_fftIn.data(), out);
    // Interleaved (real, imaginary) pairs, scaled by 1 / 512.
    float* reals = m_fftOut.data();
    constexpr float kScale = 1.0f / kFftSize;
    for (size_t i = 0; i < static_cast<size_t>(kBins); ++i) reals[i] *= kScale;
    // After scaling and before the weights, the first real (the DC term) is replaced by the real
    // part of the next bin.
    reals[0] = reals[2];
    for (size_t i = 0; i < static_cast<size_t>(kBins); ++i) reals[i] *= m_weights[i];

    for (int k = 0; k < kSpectrumBins; ++k) {
        float re = reals[2 * k];
        float im = reals[2 * k + 1];
        float m = std::sqrt(re * re + im * im);
        // Maps magnitude to level: m = 1 gives log10(1.1) * 0.5 + 0.9, about 0.92. m = 0 gives
        // minus infinity, which the max below turns into the decayed old value.
        float level = std::min(std::log10(1.1f * m) * 0.5f + 0.9f * m, 1.0f);
        float& first = m_spectrum[static_cast<size_t>(k * kColumnsPerBin)];
        // Peak hold: the new level replaces only a lower decayed one and never drops below 0. The
        // same value then fills all kColumnsPerBin entries of the bin.
        first = std::max(std::max(first, level), 0.0f);
        for (int j = 1; j < kColumnsPerBin; ++j) m_spectrum[static_cast<size_t>(k * kColumnsPerBin + j)] = first;
    }
    SmoothSpectrum(params.smoothingMode, params.smoothingWidth, m_spectrum);
}

void Visualizer::SmoothSpectrum(int mode, int width, Spectrum& spectrum) {
    // Widths below 1, and modes other than 0 and 1, leave the spectrum as it is.
    if (width < 1) return;
    const int n = static_cast<int>(spectrum.size());
    if (mode == 0) {
        // Mode 0 flattens fixed blocks; width 3 over {3, 0, 0, 6} gives {1, 1, 1, 6}, with the
        // last block holding only what is left.
        for (int start = 0; start < n; start += width) {
            int end = std::min(start + width, n);
            float sum = 0;
            for (int i = start; i < end; ++i) sum += spectrum[static_cast<size_t>(i)];
            float mean = sum / static_cast<float>(end - start);
            for (int i = start; i < end; ++i) spectrum[static_cast<size_t>(i)] = mean;
        }
        return;
    }
    if (mode != 1) return;
    // Running mean over a prefix sum, so every entry sees the unsmoothed values.
    std::array<double, kBins + 1> prefix{};
    for (int i = 0; i < n; ++i)
        prefix[static_cast<size_t>(i + 1)] =
            prefix[static_cast<size_t>(i)] + static_cast<double>(spectrum[static_cast<size_t>(i)]);
    for (int i = 0; i < n; ++i) {
        // Mode 1 averages a centred window of 2 * width + 1 entries, cut at the ends; width 1 at
        // entry 0 averages entries 0 and 1.
        int lo = std::max(0, i - width);
        int hi = std::min(n, i + width + 1);
        spectrum[static_cast<size_t>(i)] =
            static_cast<float>((prefix[static_cast<size_t>(hi)] - prefix[static_cast<size_t>(lo)]) / (hi - lo));
    }
}

// No recording: forget the last sound (so the spectrum starts from nothing
// when one comes back) and show the bar colours dimmed over the whole image.
void Visualizer::DrawIdleImage() {
    m_history.fill(0.0f);
    m_spectrum.fill(0.0f);
    m_smoothed.fill(0.0f);
    m_silence = 0;
    m_fade = 0.0f;
    const Params params = GetParams();
    m_idleScheme = params.barScheme;
    // The idle image is the bar scheme's colour table itself, at kIdleBrightnessPercent, written
    // straight into the back buffer and published.
    BuildColourTable(params.barScheme, kIdleBrightnessPercent, m_hue, *m_back);
    std::lock_guard lock(m_frontMutex);
    std::swap(m_front, m_back);
    m_frontSmoothed = m_smoothed;
    m_frontFade = m_fade;
    ++m_frames;
}

void Visualizer::DrawImage(const Params&) {
    Image& image = *m_back;
    const Image& bars = *m_barTable;
    const Image& back = *m_backTable;
    const bool fading = m_fade > 0.0f;
    const float keep = 1.0f - std::min(m_fade, 1.0f);
    // A pixel is lit when (64 - y) / 64 < level: from some row down to the
    // bottom of its column.
    std::array<int, kImageWidth> litFrom;
    for (int x = 0; x < kImageWidth; ++x) {
        const float level = m_smoothed[static_cast<size_t>(x)];
        // With a 64-row image and level 0.5, rows 33 to 63 are lit, because 32 / 64 is not below
        // 0.5. Level 0 lights nothing, and row 0 needs a level above 1.
        int y = 0;
        while (y < kImageHeight && !(static_cast<float>(kImageHeight - y) / kImageHeight < level)) ++y;
        litFrom[static_cast<size_t>(x)] = y;
    }
    for (int y = 0; y < kImageHeight; ++y) {
        const size_t row = static_cast<size_t>(y * kImageWidth);
        for (size_t x = 0; x < static_cast<size_t>(kImageWidth); ++x) {
            const size_t at = row + x;
            // Unlit pixels show the background table, dimmed by keep while the silence fade runs.
            if (y >= litFrom[x])
                image[at] = bars[at];
            else
                image[at] = fading ? Faded(back[at], keep) : back[at];
        }
    }
}

void Visualizer::CopyFrontImage(Image& out) const {
    std::lock_guard lock(m_frontMutex);
    // A full copy under the lock, so the caller's image cannot change mid-read.
    out = *m_front;
}

uint32_t Visualizer::FrontPixel(int row, int column) const {
    row = std::clamp(row, 0, kImageHeight - 1);
    column = std::clamp(column, 0, kImageWidth - 1);
    std::lock_guard lock(m_frontMutex);
    return (*m_front)[static_cast<size_t>(row * kImageWidth + column)];
}

Visualizer::Spectrum Visualizer::SmoothedSpectrum() const {
    std::lock_guard lock(m_frontMutex);
    return m_frontSmoothed;
}

uint64_t Visualizer::FrameCount() const {
    std::lock_guard lock(m_frontMutex);
    return m_frames;
}

float Visualizer::FadeFactor() const {
    std::lock_guard lock(m_frontMutex);
    return m_frontFade;
}

void Visualizer::BuildColourTable(int scheme, int brightness, float hueAngle, Image& out) {
    // Brightness 100 gives a scale of 255 / 256, so a full 255 becomes 254; brightness 50 gives
    // about 0.498.
    const float scale = static_cast<float>(std::clamp(brightness, 0, 100)) * 2.55f / 256.0f;
    auto fill = [&](const Rgb& c) { out.fill(ToColorRef(c, scale)); };
    if (scheme < 0 || scheme >= kSchemeCount) {
        fill(kBlack);
        return;
    }
    if (scheme < static_cast<int>(kSolid.size())) {
        fill(kSolid[static_cast<size_t>(scheme)]);
        return;
    }
    auto at = [&](int x, int y) -> uint32_t& { return out[static_cast<size_t>(y * kImageWidth + x)]; };
    if (scheme < kRainbowScheme) {
        // Gradient schemes start at 9, so scheme 9 picks the first gradient.
        const Gradient& g = kGradients[static_cast<size_t>(scheme - kFirstGradientScheme)];
        // Stops run down the rows (first at the top); the top row runs them
        // along its columns.
        for (int x = 0; x < kImageWidth; ++x)
            at(x, 0) = ToColorRef(AlongGradient(g, static_cast<float>(x) / (kImageWidth - 1)), scale);
        for (int y = 1; y < kImageHeight; ++y) {
            uint32_t c = ToColorRef(AlongGradient(g, static_cast<float>(y) / (kImageHeight - 1)), scale);
            std::fill_n(&at(0, y), kImageWidth, c);
        }
        return;
    }
    switch (scheme) {
        case kRainbowScheme:
        case kHueWheelScheme: {
            for (int x = 0; x < kImageWidth; ++x) {
                Rgb c = scheme == kRainbowScheme ? Rainbow(x, hueAngle)
                                                 : FromHue(static_cast<float>(x) * 360.0f / kImageWidth + hueAngle);
                at(x, 0) = ToColorRef(c, scale);
            }
            // These schemes vary only by column, so row 0 is computed once and copied down.
            for (int y = 1; y < kImageHeight; ++y) std::copy_n(&at(0, 0), kImageWidth, &at(0, y));
            return;
        }
        case kHueAroundCentreScheme:
        case kHueAroundBottomScheme: {
            const AngleTable& angles = AnglesAround(scheme == kHueAroundBottomScheme);
            std::array<uint32_t, kHueTableSize> hues;
            // hues[k] is the colour k / 4 degrees past the current hue, and each pixel indexes it
            // by its angle step.
            for (int i = 0; i < kHueTableSize; ++i)
                hues[static_cast<size_t>(i)] = ToColorRef(FromHue(static_cast<float>(i) / kHueSteps + hueAngle), scale);
            for (size_t i = 0; i < out.size(); ++i) out[i] = hues[angles[i]];
            return;
        }
        case kHueOnlyScheme:
            fill(FromHue(hueAngle));
            return;
        case kRainbowColumnOneScheme:
            fill(Rainbow(1, hueAngle));
            return;
        // Any in-range scheme not handled above also paints black.
        default:
            fill(kBlack);
            return;
    }
}

Visualizer::KeyMapping Visualizer::BuildKeyMapping(int rows, int columns) {
    KeyMapping mapping;
    if (rows <= 0 || columns <= 0) return mapping;
    // The image height less 2 is split into equal bands, and each key row samples the middle of
    // its band, offset by 2. For a 64-row image and 6 rows, the band is 10 and the rows are 7, 17,
    // … 57.
    const int band = (kImageHeight - 2) / rows;
    // Columns sit step pixels apart starting from 0; the remainder of the division is left unused
    // at the right.
    const int step = (kImageWidth - 1) / columns;
    for (int i = 0; i < rows; ++i) mapping.rowBand.push_back(static_cast<int>(band * i + 2 + band * 0.5));
    for (int j = 0; j < columns; ++j) mapping.columnPosition.push_back(j * step);
    return mapping;
}

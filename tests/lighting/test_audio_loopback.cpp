// The level capture and the visualizer on real sound servers: a private
// PulseAudio, and a private PipeWire session with its pulse server, each
// with a null sink as the default output and a tone played into it. Every
// case runs on both, so neither server can regress unseen.
#include <gtest/gtest.h>

#include <thread>

#include "lighting/AudioCapture.h"
#include "lighting/Visualizer.h"
#include "tests/lighting/LightingFixtures.h"

namespace {

using namespace std::chrono_literals;
using lightingtest::SoundServerKind;

template <class Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    return condition();
}

// The controller's side of the level capture: the level of every packet.
struct LevelMeter {
    std::mutex mutex;
    std::vector<int> levels;  // -1 for a poll without data
    void OnAudioData(const int16_t* samples, size_t count, uint32_t, uint32_t, uint32_t) {
        std::lock_guard lock(mutex);
        levels.push_back(samples ? AudioCapture::PacketLevel(samples, count) : -1);
    }
    size_t Size() {
        std::lock_guard lock(mutex);
        return levels.size();
    }
    // The loudest packet after index `from`.
    int LoudestSince(size_t from) {
        std::lock_guard lock(mutex);
        int top = -1;
        for (size_t i = from; i < levels.size(); ++i) top = std::max(top, levels[i]);
        return top;
    }
    // Packets at the end that are all silent (zero data, or none).
    size_t QuietTail() {
        std::lock_guard lock(mutex);
        size_t n = 0;
        for (auto it = levels.rbegin(); it != levels.rend() && *it <= 0; ++it) ++n;
        return n;
    }
};

int LitPixels(const Visualizer& visualizer) {
    Visualizer::Image image;
    visualizer.CopyFrontImage(image);
    // Default schemes: black background, rainbow bars.
    return static_cast<int>(std::count_if(image.begin(), image.end(), [](uint32_t c) { return c != 0; }));
}

void StartVisualizer(Visualizer& visualizer) {
    visualizer.Init();
    visualizer.SetActive(true);
    visualizer.Start();
}

class AudioLoopbackTest : public ::testing::TestWithParam<SoundServerKind> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_server.Start()) << "could not start a private " << lightingtest::KindName(GetParam());
        m_tone = m_server.MakeTone(1000, 1.0);
        ASSERT_FALSE(m_tone.empty()) << "sox could not make the tone";
    }

    // Plays the tone on `device` (the default when empty) until seen() holds,
    // a few times over: the capture may still be moving to that device.
    template <class Seen>
    bool PlayUntil(Seen seen, const std::string& device = {}) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            auto* player = m_server.Play(m_tone, device);
            if (!player) return false;
            bool ok = WaitFor(seen, 3s);
            player->Wait(10s);
            if (ok) return true;
        }
        return false;
    }

    lightingtest::SoundServer m_server{GetParam()};
    std::string m_tone;
};

TEST_P(AudioLoopbackTest, LevelCaptureHearsTheToneAndTheSilenceAfter) {
    LevelMeter meter;
    AudioCapture capture(CreateAudioLoopback());
    capture.Start(std::make_unique<AudioCapture::Proxy<LevelMeter>>(&meter, &LevelMeter::OnAudioData));
    ASSERT_TRUE(WaitFor([&] { return meter.Size() >= 5; }, 5s));
    EXPECT_EQ(capture.Status().state, CaptureState::kRecording) << capture.Status().message;
    EXPECT_LE(meter.LoudestSince(0), 0) << "sound before the tone";

    size_t before = meter.Size();
    auto* player = m_server.Play(m_tone);
    ASSERT_NE(player, nullptr);
    // A 0.5 sine reaches about 64; some packet's sample is well above 10.
    EXPECT_TRUE(WaitFor([&] { return meter.LoudestSince(before) > 10; }, 5s)) << meter.LoudestSince(before);
    ASSERT_TRUE(player->Wait(10s));
    EXPECT_TRUE(WaitFor([&] { return meter.QuietTail() >= 20; }, 5s));
    capture.Stop();
    EXPECT_FALSE(capture.IsRunning());
}

// The server goes away under a reading capture and comes back (a session
// restart): the loss is reported, and the capture records again.
TEST_P(AudioLoopbackTest, LevelCaptureComesBackAfterTheServerRestarts) {
    LevelMeter meter;
    AudioCapture capture(CreateAudioLoopback());
    capture.Start(std::make_unique<AudioCapture::Proxy<LevelMeter>>(&meter, &LevelMeter::OnAudioData));
    ASSERT_TRUE(WaitFor([&] { return capture.Status().state == CaptureState::kRecording; }, 5s));
    m_server.Kill();
    EXPECT_TRUE(WaitFor([&] { return capture.Status().state == CaptureState::kNoServer; }, 5s))
        << CaptureStatusLog::Describe(capture.Status());
    ASSERT_TRUE(m_server.Restart());
    ASSERT_TRUE(WaitFor([&] { return capture.Status().state == CaptureState::kRecording; }, 10s))
        << CaptureStatusLog::Describe(capture.Status());
    size_t before = meter.Size();
    EXPECT_TRUE(PlayUntil([&] { return meter.LoudestSince(before) > 10; }));
    EXPECT_TRUE(capture.IsRunning());
}

TEST_P(AudioLoopbackTest, VisualizerShowsTheToneAndFadesBack) {
    Visualizer visualizer(CreateAudioLoopback());
    StartVisualizer(visualizer);
    ASSERT_TRUE(WaitFor([&] { return visualizer.FrameCount() >= 5; }, 5s));
    EXPECT_FALSE(visualizer.IsIdle()) << CaptureStatusLog::Describe(visualizer.Status());
    EXPECT_EQ(LitPixels(visualizer), 0);

    auto* player = m_server.Play(m_tone);
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(WaitFor([&] { return LitPixels(visualizer) > 0; }, 5s));
    // 1 kHz is FFT bin 10 or 11 at 48 kHz: the bars stand around columns 40-47.
    auto spectrum = visualizer.SmoothedSpectrum();
    auto top = std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin();
    EXPECT_GE(top, 40 - 8);
    EXPECT_LE(top, 47 + 8);
    ASSERT_TRUE(player->Wait(10s));
    EXPECT_TRUE(WaitFor([&] { return LitPixels(visualizer) == 0; }, 5s));
    visualizer.Stop();
}

TEST_P(AudioLoopbackTest, VisualizerFollowsANewDefaultOutput) {
    Visualizer visualizer(CreateAudioLoopback());
    StartVisualizer(visualizer);
    ASSERT_TRUE(WaitFor([&] { return visualizer.FrameCount() >= 3; }, 5s));

    ASSERT_TRUE(m_server.AddNullSink("second"));
    ASSERT_TRUE(m_server.SetDefaultSink("second"));
    // Sound on the new default only: seen once the visualizer has moved over.
    EXPECT_TRUE(PlayUntil([&] { return LitPixels(visualizer) > 0; }, "second"));
    EXPECT_EQ(m_server.RecordStreamsOf("Tastra"), 1);
    visualizer.Stop();
}

// A headset switched off: its sink goes away, the server falls back to the
// other output, and the visualizer records that one.
TEST_P(AudioLoopbackTest, VisualizerMovesOnWhenTheDefaultOutputGoesAway) {
    ASSERT_TRUE(m_server.AddNullSink("headset"));
    ASSERT_TRUE(m_server.SetDefaultSink("headset"));
    Visualizer visualizer(CreateAudioLoopback());
    StartVisualizer(visualizer);
    ASSERT_TRUE(WaitFor([&] { return visualizer.Status().state == CaptureState::kRecording; }, 5s));

    int module = m_server.ModuleOfSink("headset");
    ASSERT_GE(module, 0);
    ASSERT_EQ(m_server.Pactl({"unload-module", std::to_string(module)}), 0);
    ASSERT_TRUE(WaitFor([&] { return m_server.DefaultSink() == "tastra_null"; }, 10s)) << m_server.DefaultSink();
    EXPECT_TRUE(PlayUntil([&] { return LitPixels(visualizer) > 0; }, "tastra_null"));
    EXPECT_EQ(visualizer.Status().state, CaptureState::kRecording);
    EXPECT_EQ(m_server.RecordStreamsOf("Tastra"), 1);
    visualizer.Stop();
}

// Ten new defaults within a second: the last one is recorded, by one stream.
TEST_P(AudioLoopbackTest, TheLastOfManyQuickDefaultChangesWins) {
    ASSERT_TRUE(m_server.AddNullSink("left"));
    ASSERT_TRUE(m_server.AddNullSink("right"));
    LevelMeter meter;
    AudioCapture capture(CreateAudioLoopback());
    capture.Start(std::make_unique<AudioCapture::Proxy<LevelMeter>>(&meter, &LevelMeter::OnAudioData));
    ASSERT_TRUE(WaitFor([&] { return capture.Status().state == CaptureState::kRecording; }, 5s));
    for (int i = 0; i < 10; ++i) ASSERT_EQ(m_server.Pactl({"set-default-sink", i % 2 == 0 ? "left" : "right"}), 0);
    ASSERT_TRUE(WaitFor([&] { return m_server.DefaultSink() == "right"; }, 10s));

    size_t before = meter.Size();
    EXPECT_TRUE(PlayUntil([&] { return meter.LoudestSince(before) > 10; }, "right"));
    EXPECT_EQ(m_server.RecordStreamsOf("Tastra"), 1);
    capture.Stop();
    EXPECT_TRUE(WaitFor([&] { return m_server.RecordStreamsOf("Tastra") == 0; }, 5s));
}

// Outputs in formats of their own: the server converts to what the capture
// asks for, so the tone is heard the same.
TEST_P(AudioLoopbackTest, OddOutputFormatsAreConverted) {
    const std::vector<std::vector<std::string>> formats = {
        {"rate=44100", "channels=1", "format=s16le"},
        {"rate=48000", "channels=8", "format=float32le"},
        {"rate=96000", "channels=2", "format=float32le"},
    };
    for (size_t i = 0; i < formats.size(); ++i) {
        SCOPED_TRACE(formats[i][0] + " " + formats[i][1] + " " + formats[i][2]);
        std::string sink = "odd" + std::to_string(i);
        ASSERT_TRUE(m_server.AddNullSink(sink, formats[i]));
        ASSERT_TRUE(m_server.SetDefaultSink(sink));
        LevelMeter meter;
        AudioCapture capture(CreateAudioLoopback());
        capture.Start(std::make_unique<AudioCapture::Proxy<LevelMeter>>(&meter, &LevelMeter::OnAudioData));
        Visualizer visualizer(CreateAudioLoopback());
        StartVisualizer(visualizer);
        ASSERT_TRUE(WaitFor([&] { return capture.Status().state == CaptureState::kRecording; }, 5s));
        EXPECT_TRUE(PlayUntil([&] { return meter.LoudestSince(0) > 10 && LitPixels(visualizer) > 0; }, sink));
        visualizer.Stop();
        capture.Stop();
    }
}

INSTANTIATE_TEST_SUITE_P(BothServers, AudioLoopbackTest,
                         ::testing::Values(SoundServerKind::kPulseAudio, SoundServerKind::kPipeWire),
                         [](const auto& kind) { return std::string(lightingtest::KindName(kind.param)); });

// No server at all: said once, the visualizer shows its idle image and
// draws nothing more until its next try.
TEST(AudioLoopbackWithoutServer, SaysSoAndIdles) {
    std::string folder = lightingtest::MakeFolder("noserver");
    std::vector<std::string> lines;
    std::mutex linesMutex;
    CaptureStatusLog::SetSink([&](const std::string& line) {
        std::lock_guard lock(linesMutex);
        lines.push_back(line);
    });
    {
        Visualizer visualizer(CreateAudioLoopback("unix:" + folder + "/missing"));
        StartVisualizer(visualizer);
        ASSERT_TRUE(WaitFor([&] { return visualizer.FrameCount() >= 1; }, 5s));
        EXPECT_TRUE(visualizer.IsIdle());
        EXPECT_EQ(visualizer.Status().state, CaptureState::kNoServer);
        EXPECT_FALSE(visualizer.Status().message.empty());
        EXPECT_GT(LitPixels(visualizer), 0);  // the dim idle wash, not a dark spectrum
        visualizer.Stop();
    }
    CaptureStatusLog::SetSink(nullptr);
    std::lock_guard lock(linesMutex);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("no sound server"), std::string::npos) << lines[0];
    std::filesystem::remove_all(folder);
}

}  // namespace

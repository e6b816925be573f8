// The level capture thread (against an in-process loopback) and the level
// rule the controller applies to its packets.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "lighting/AudioCapture.h"
#include "tests/fakes/FakeAudioLoopback.h"

namespace {

// Polls every 2 ms until the condition holds or the time-out passes, then returns one last
// evaluation, so a condition met right at the deadline still counts as met.
template <class Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return condition();
}

// Stands in for the controller: the callbacks bound through Proxy<T>.
struct Owner {
    // One callback as recorded: a null samples pointer is stored as noData with no samples, and
    // the format fields are kept exactly as the capture passed them.
    struct Call {
        std::vector<int16_t> samples;
        bool noData = false;
        uint32_t blockAlign = 0, bits = 0, channels = 0;
    };
    // Guards calls, stops and stopFromCallback: the callbacks run on the capture thread while the
    // test reads these from its own thread.
    std::mutex mutex;
    std::vector<Call> calls;
    int stops = 0;
    // When set, the next OnAudioData calls Stop on this capture from inside the capture thread's
    // callback.
    AudioCapture* stopFromCallback = nullptr;

    void OnAudioData(const int16_t* samples, size_t count, uint32_t blockAlign, uint32_t bits, uint32_t channels) {
        Call call;
        call.noData = samples == nullptr;
        if (samples) call.samples.assign(samples, samples + count);
        call.blockAlign = blockAlign;
        call.bits = bits;
        call.channels = channels;
        AudioCapture* stopper = nullptr;
        {
            std::lock_guard lock(mutex);
            calls.push_back(std::move(call));
            stopper = stopFromCallback;
        }
        // Stop is called only after the lock is released, so any callback into this Owner during
        // Stop can still take the same non-recursive mutex.
        if (stopper) stopper->Stop();
    }
    void OnCaptureStop() {
        std::lock_guard lock(mutex);
        ++stops;
    }
    size_t Count() {
        std::lock_guard lock(mutex);
        return calls.size();
    }
    std::vector<Call> Calls() {
        std::lock_guard lock(mutex);
        return calls;
    }
    int Stops() {
        std::lock_guard lock(mutex);
        return stops;
    }
    // Each call makes a new proxy that binds this Owner's two member functions to the capture.
    std::unique_ptr<AudioCapture::IProxy> Proxy() {
        return std::make_unique<AudioCapture::Proxy<Owner>>(this, &Owner::OnAudioData, &Owner::OnCaptureStop);
    }
};

// Members are destroyed in reverse order, so capture goes before owner and audio, and its thread
// is torn down while both still exist.
struct Rig {
    // Shared state lets the test push packets and fire events on the loopback after the capture
    // has taken ownership of it.
    std::shared_ptr<FakeAudioLoopback::State> audio = std::make_shared<FakeAudioLoopback::State>();
    Owner owner;
    AudioCapture capture{std::make_unique<FakeAudioLoopback>(audio)};
};

TEST(AudioLevel, ValueTenFromTheEndShiftedBy8) {
    struct Case {
        std::vector<int16_t> samples;
        int level;
    };
    // The filler value 7 shifts down to 0, so only the value placed at `at` can produce a level.
    // For example, 100 << 8 = 25600 shifts back to 100, and -32768 becomes 128 as a magnitude.
    auto packet = [](size_t count, size_t at, int16_t value) {
        std::vector<int16_t> s(count, 7);
        s[at] = value;
        return s;
    };
    const Case cases[] = {
        {packet(20, 10, 100 << 8), 100},
        {packet(20, 10, -(100 << 8)), 100},
        {packet(20, 10, std::numeric_limits<int16_t>::min()), 128},
        {packet(20, 10, std::numeric_limits<int16_t>::max()), 127},
        {packet(20, 10, 255), 0},
        {packet(20, 11, 100 << 8), 0},  // only index count - 10 counts
        {packet(10, 0, 50 << 8), 50},   // exactly ten values
        {packet(9, 0, 50 << 8), 0},     // fewer than ten: no level
        {{}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AudioCapture::PacketLevel(c.samples.data(), c.samples.size()), c.level) << c.samples.size();
    // A null pointer gives level 0 even with a nonzero count.
    EXPECT_EQ(AudioCapture::PacketLevel(nullptr, 100), 0);
}

TEST(AudioLevel, GainIsCappedAt255) {
    struct Case {
        int level;
        double gain;
        int sent;
    };
    const Case cases[] = {
        {100, 3.0, 255}, {100, 1.0, 100}, {50, 2.5, 125}, {128, 1.99, 254},      {85, 3.0, 255},
        {10, 0.0, 0},    {10, -2.0, 0},   {0, 6.0, 0},    {10, std::nan(""), 0}, {10, 1e300, 255},
    };
    // These cases show truncation and clamping. 128 × 1.99 = 254.72 is sent as 254. Results above
    // 255 are capped, and a zero, negative or NaN gain gives 0.
    for (const auto& c : cases)
        EXPECT_EQ(AudioCapture::LevelByte(c.level, c.gain), c.sent) << c.level << " x " << c.gain;
}

TEST(AudioCaptureThread, DeliversPacketsThenNoData) {
    Rig rig;
    rig.capture.SetPollPeriod(std::chrono::milliseconds(5));
    rig.audio->Push(std::vector<int16_t>{1, 2, 3, 4});
    rig.audio->Push(std::vector<uint8_t>{0x10, 0x20, 0x30});  // an odd byte count is padded to whole values
    rig.capture.Start(rig.owner.Proxy());
    // Waiting for four calls ensures at least one call comes after both queued packets have been
    // delivered.
    ASSERT_TRUE(WaitFor([&] { return rig.owner.Count() >= 4; }));
    rig.capture.Stop();

    auto calls = rig.owner.Calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0].samples, (std::vector<int16_t>{1, 2, 3, 4}));
    EXPECT_EQ(calls[0].blockAlign, 4u);
    EXPECT_EQ(calls[0].bits, 16u);
    EXPECT_EQ(calls[0].channels, 2u);
    // The bytes are read little-endian: 0x10, 0x20 become 0x2010, and the lone 0x30 is padded with
    // a zero high byte to give 0x0030.
    EXPECT_EQ(calls[1].samples, (std::vector<int16_t>{0x2010, 0x0030}));
    EXPECT_TRUE(calls[2].noData);
    EXPECT_EQ(rig.audio->format.sample, AudioLoopback::Sample::kS16);
    EXPECT_EQ(rig.audio->format.channels, 2u);
    // One Stop produces exactly one OnCaptureStop.
    EXPECT_EQ(rig.owner.Stops(), 1);
    EXPECT_FALSE(rig.capture.IsRunning());
}

TEST(AudioCaptureThread, StartsOnceAndEndsWhenItsIdIsCleared) {
    Rig rig;
    rig.capture.SetPollPeriod(std::chrono::milliseconds(2));
    rig.capture.Start(rig.owner.Proxy());
    // The loopback's open count stays at 1, so a second Start only replaces the proxy and never
    // reopens the device.
    rig.capture.Start(rig.owner.Proxy());  // a new proxy, the same thread
    ASSERT_TRUE(WaitFor([&] { return rig.owner.Count() >= 2; }));
    EXPECT_EQ(rig.audio->Opens(), 1);
    EXPECT_TRUE(rig.capture.IsRunning());

    // Stopping from inside a callback (on the capture thread) ends the loop too.
    {
        std::lock_guard lock(rig.owner.mutex);
        rig.owner.stopFromCallback = &rig.capture;
    }
    ASSERT_TRUE(WaitFor([&] { return rig.owner.Stops() == 1; }));
    ASSERT_TRUE(WaitFor([&] { return !rig.capture.IsRunning(); }));
    // At a 2 ms poll, a loop that kept running would add about fifteen calls during the 30 ms
    // sleep.
    size_t after = rig.owner.Count();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(rig.owner.Count(), after);
}

TEST(AudioCaptureThread, NoDeviceMeansNoDataNotAnEnd) {
    Rig rig;
    rig.audio->FailOpens(true);
    rig.capture.SetPollPeriod(std::chrono::milliseconds(2));
    rig.capture.Start(rig.owner.Proxy());
    // Failed opens keep producing noData callbacks while the thread stays running.
    ASSERT_TRUE(WaitFor([&] { return rig.owner.Count() >= 5; }));
    EXPECT_TRUE(rig.capture.IsRunning());
    for (const auto& call : rig.owner.Calls()) EXPECT_TRUE(call.noData);
    rig.capture.Stop();
}

TEST(AudioCaptureThread, FollowsANewDefaultOutput) {
    Rig rig;
    rig.capture.SetPollPeriod(std::chrono::milliseconds(2));
    rig.capture.Start(rig.owner.Proxy());
    ASSERT_TRUE(WaitFor([&] { return rig.owner.Count() >= 1; }));
    EXPECT_EQ(rig.audio->Opens(), 1);
    // A default-output change must trigger a reopen, after which pushed samples arrive as a real
    // packet.
    rig.audio->FireDefaultChanged();
    ASSERT_TRUE(WaitFor([&] { return rig.audio->Opens() == 2; }));
    rig.audio->Push(std::vector<int16_t>(20, 300));
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& c : rig.owner.Calls())
            if (!c.noData) return true;
        return false;
    }));
}

// A capture that cannot record says why, once per change, and a new default
// output is tried at once rather than after the back-off.
TEST(AudioCaptureThread, SaysWhyOnceAndTriesANewDefaultAtOnce) {
    std::vector<std::string> lines;
    std::mutex linesMutex;
    // The sink's lambda captures the local vector, so it is cleared only after the Rig's scope has
    // ended.
    CaptureStatusLog::SetSink([&](const std::string& line) {
        std::lock_guard lock(linesMutex);
        lines.push_back(line);
    });
    {
        Rig rig;
        rig.audio->FailOpens(true, {CaptureState::kNoDefaultOutput, {}});
        rig.capture.SetPollPeriod(std::chrono::milliseconds(2));
        // Minute-long pauses mean that any second open during the test can only come from the
        // default-change event.
        rig.capture.SetReopenPauses(std::chrono::minutes(1), std::chrono::minutes(1));
        rig.capture.Start(rig.owner.Proxy());
        ASSERT_TRUE(WaitFor([&] { return rig.owner.Count() >= 20; }));
        EXPECT_EQ(rig.audio->Opens(), 1);  // no try at every poll
        EXPECT_EQ(rig.capture.Status().state, CaptureState::kNoDefaultOutput);

        rig.audio->FailOpens(false);
        rig.audio->FireDefaultChanged();
        ASSERT_TRUE(WaitFor([&] { return rig.capture.Status().state == CaptureState::kRecording; }));
        EXPECT_EQ(rig.audio->Opens(), 2);
        rig.capture.Stop();
    }
    CaptureStatusLog::SetSink(nullptr);
    std::lock_guard lock(linesMutex);
    // Twenty failed polls logged one line, and the switch to recording logged a second, so a
    // repeated state is not logged again.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("no sound output"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("listening"), std::string::npos) << lines[1];
}

// Expected pauses double from first with each failure (1000, 2000, 4000) and are capped at
// longest. Zero failures give first. When longest is below first, first is kept.
TEST(AudioCaptureThread, ReopenPauseDoublesUpToTheLongest) {
    using std::chrono::milliseconds;
    struct Case {
        int failures;
        milliseconds first, longest, expected;
    };
    const Case cases[] = {
        {1, milliseconds(1000), milliseconds(4000), milliseconds(1000)},
        {2, milliseconds(1000), milliseconds(4000), milliseconds(2000)},
        {3, milliseconds(1000), milliseconds(4000), milliseconds(4000)},
        {50, milliseconds(1000), milliseconds(4000), milliseconds(4000)},
        {0, milliseconds(1000), milliseconds(4000), milliseconds(1000)},
        {3, milliseconds(0), milliseconds(4000), milliseconds(4)},        // never a busy loop
        {3, milliseconds(5000), milliseconds(4000), milliseconds(5000)},  // longest below first
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReopenPauseAfter(c.failures, c.first, c.longest), c.expected)
            << c.failures << " " << c.first.count() << " " << c.longest.count();
}

TEST(AudioCaptureThread, PollPeriodIsReplaceable) {
    Rig rig;
    EXPECT_EQ(rig.capture.PollPeriod(), AudioCapture::kPollPeriod);
    rig.capture.SetPollPeriod(std::chrono::milliseconds(50));
    EXPECT_EQ(rig.capture.PollPeriod(), std::chrono::milliseconds(50));
    // A zero period is raised to 1 ms rather than kept.
    rig.capture.SetPollPeriod(std::chrono::milliseconds(0));  // never a busy loop
    EXPECT_EQ(rig.capture.PollPeriod(), std::chrono::milliseconds(1));
}

}  // namespace

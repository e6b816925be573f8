// The manager under concurrent use: every exchange with a board is whole
// while other threads write to it, a scan on one thread while two others
// send reports stays sound, and whole sequences (macro uploads, key tables)
// stay whole while the music levels and the colour stream keep coming (run
// under ThreadSanitizer by `make tsan`).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "device/DeviceEvents.h"
#include "device/DeviceManager.h"
#include "device/commands/FirstFamilyCommands.h"
#include "device/commands/SecondFamilyCommands.h"
#include "tests/device/CmdTestSupport.h"
#include "tests/device/DeviceTestSupport.h"

using namespace device;

namespace {

constexpr uint8_t kVersionHigh = 0x01;
constexpr uint8_t kVersionLow = 0x23;

// A board that, like the real one, holds one feature exchange at a time: an
// output report or another request between a set-feature request and its
// read-back ends the exchange, and the read-back then fails. The state is
// atomic so the fake itself stays well-defined when the manager is not.
class OneExchangeBoard final : public hid::Device {
public:
    int Write(const uint8_t*, size_t length) override {
        m_pending = 0;
        return static_cast<int>(length);
    }
    int SendFeatureReport(const uint8_t* data, size_t length) override {
        m_chunk = 0;
        m_pending = length > 1 ? data[1] : 0;
        return static_cast<int>(length);
    }
    int GetFeatureReport(uint8_t* data, size_t length) override {
        const uint8_t pending = m_pending;
        if (length < kFeatureReportSize) return -1;
        if (pending == kCmdFirmwareVersion) {
            m_pending = 0;
            data[1] = kVersionHigh;
            data[2] = kVersionLow;
            return static_cast<int>(length);
        }
        if (pending == kCmdReadSlotTable) {
            const int chunk = m_chunk++;
            for (size_t i = 1; i <= kFeatureChunkSize; ++i) data[i] = ChunkByte(chunk, i);
            return static_cast<int>(length);
        }
        return -1;
    }
    static uint8_t ChunkByte(int chunk, size_t i) { return static_cast<uint8_t>(chunk * 16 + static_cast<int>(i)); }

private:
    std::atomic<uint8_t> m_pending{0};
    std::atomic<int> m_chunk{0};
};

class OneBoardHid final : public hid::Api {
public:
    bool Init() override { return true; }
    std::vector<hid::DeviceInfo> Enumerate() override {
        return {devtest::Collection("HID#VID_1209&PID_0001&MI_02#0003:1209:0001.0001", 1)};
    }
    std::unique_ptr<hid::Device> Open(const std::string&, int& error) override {
        error = 0;
        return std::make_unique<OneExchangeBoard>();
    }
};

}  // namespace

TEST(ConcurrencyTest, ReadsStayWholeWhileAnotherThreadWrites) {
    DeviceManager manager(std::make_shared<OneBoardHid>());
    manager.AddSupportedDevice(0x1209, 0x0001, u"Tastra K87", 100, 0, u"");
    devtest::Scan(manager);
    ASSERT_TRUE(manager.ActiveDevice());

    std::atomic<bool> stop = false;
    std::atomic<int> writes = 0, failedWrites = 0;
    std::thread writer([&] {
        while (!stop) {
            if (!manager.WriteReport(OutputReport{})) ++failedWrites;
            if (!manager.WriteReportPadded(OutputData{})) ++failedWrites;
            ++writes;
        }
    });
    // Each read is a request and its read-backs with pauses between them: a
    // write that slips in between shows as a missing or wrong answer.
    constexpr int kReads = 6;
    int wholeBlocks = 0, versions = 0;
    for (int i = 0; i < kReads; ++i) {
        FeatureBlock block{};
        int answered = 0;
        EXPECT_TRUE(
            manager.ReadFeatureBlock({kFeatureReportId, kCmdReadSlotTable, kCmdReadSlotTableArg}, block, &answered));
        bool whole = answered == kFeatureBlockChunks;
        for (int chunk = 0; chunk < kFeatureBlockChunks; ++chunk)
            for (size_t b = 0; b < kFeatureChunkSize; ++b)
                whole = whole && block[static_cast<size_t>(chunk) * kFeatureChunkSize + b] ==
                                     OneExchangeBoard::ChunkByte(chunk, b + 1);
        wholeBlocks += whole;
        int version = 0;
        if (manager.QueryFirmwareVersion(version) && version == kVersionHigh * 256 + kVersionLow) ++versions;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(wholeBlocks, kReads);
    EXPECT_EQ(versions, kReads);
    EXPECT_GT(writes, 0);
    EXPECT_EQ(failedWrites, 0);
}

TEST(ConcurrencyTest, ScanAndTransportOnThreeThreads) {
    auto hid = std::make_shared<sim::SimulatedHid>();
    DeviceManager manager(hid);
    ModeList modes;
    LockedCommandQueue queue;
    DeviceEvents events(modes, queue);
    devtest::AddCatalogue(manager, &modes);
    ASSERT_TRUE(hid->Start([&](const hotplug::Event& e) { events.OnHotplug(e); }));
    hid->Plug(devtest::Board("k104"));
    devtest::Scan(manager, 100);

    std::atomic<bool> stop = false;
    std::atomic<int> reads = 0, writes = 0;
    std::thread scanner([&] {
        // Until both senders have had their turn a few times.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (int i = 0; std::chrono::steady_clock::now() < deadline && (i < 8 || reads < 3 || writes < 3); ++i) {
            // Boards come and go while reports flow.
            auto extra = hid->Plug(devtest::Board("k87"));
            devtest::Scan(manager, 100);
            hid->Unplug(extra);
            manager.SetSelectedDeviceType(i % 2 ? 100 : 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        stop = true;
    });
    std::thread reader([&] {
        while (!stop) {
            FeatureBlock block{};
            int answered = 0;
            manager.ReadFeatureBlock({kFeatureReportId, kCmdReadSlotTable, kCmdReadSlotTableArg}, block, &answered);
            int version = 0;
            manager.QueryFirmwareVersion(version);
            ++reads;
        }
    });
    std::thread writer([&] {
        while (!stop) {
            OutputReport frame{};
            frame[1] = 0xF1;
            manager.WriteControlReport(frame);
            manager.WriteReport(OutputReport{});
            manager.WriteReportPadded(OutputData{});
            ++writes;
        }
    });
    scanner.join();
    reader.join();
    writer.join();
    events.WaitUntilSettled(std::chrono::seconds(5));
    hid->Stop();
    EXPECT_GE(reads, 3);
    EXPECT_GE(writes, 3);
    EXPECT_FALSE(queue.Snapshot().empty());
}

namespace {

constexpr int kVkA = 0x41, kVkB = 0x42;
constexpr int kStepPress = 2, kStepRelease = 3;
constexpr int kMacroType = 3;

// A thread that keeps sending until stopped; counts what went out.
class Sender {
public:
    explicit Sender(std::function<bool()> send)
        : m_thread([this, send = std::move(send)] {
              while (!m_stop) {
                  if (send()) ++m_sent;
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));  // pacing, not waiting
              }
          }) {}
    ~Sender() {
        m_stop = true;
        m_thread.join();
    }
    // Waits until something went out (or 10 s passed).
    bool WaitForFirst() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (m_sent == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        return m_sent > 0;
    }

private:
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_sent = 0;
    std::thread m_thread;
};

}  // namespace

TEST(ConcurrencyTest, MusicLevelsNeverSplitAThirteenMacroWrite) {
    cmdtest::Bench bench("k87");
    std::vector<int> keys;
    for (int i = 0; i < 13; ++i) {
        const int key = 0x04 + i;
        // Macros of different lengths, so a cut shows in the events.
        std::vector<std::array<int, 3>> steps;
        for (int n = 0; n <= i; ++n) {
            steps.push_back({kStepPress, n % 2 ? kVkA : kVkB, 20});
            steps.push_back({kStepRelease, n % 2 ? kVkA : kVkB, 30});
        }
        bench.Assign(key, kMacroType, bench.AddMacro(1, steps));
        keys.push_back(key);
    }
    commands::SecondFamilyCommands music(bench.manager, bench.store);
    Sender levels([&] { return music.SendMusicLevel(1, 7); });
    ASSERT_TRUE(levels.WaitForFirst());

    commands::SecondFamilyCommands writer(bench.manager, bench.store);
    const auto result = writer.WriteKeyAssignments(bench.context);
    EXPECT_TRUE(result.Ok()) << commands::DescribeFailedSlots(result.failures);
    EXPECT_EQ(result.macrosWritten, 13);

    const sim::SimFirmwareData state = bench.State();
    EXPECT_EQ(state.rejectedReports, 0);
    EXPECT_EQ(state.musicLevel, 7);
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(state.macroSlots[i].key, keys[i]) << "slot " << i + 1;
        EXPECT_EQ(state.macroSlots[i].events.size(), 2 * (i + 1)) << "slot " << i + 1;
    }
}

TEST(ConcurrencyTest, StreamFramesNeverSplitAMacroUpload) {
    cmdtest::Bench bench("k104");
    KeyboardDefinition definition;
    bench.context.definition = &definition;
    for (int i = 0; i < 3; ++i) {
        // 40 steps: three chunks each.
        std::vector<std::array<int, 3>> steps;
        for (int n = 0; n < 20; ++n) {
            steps.push_back({kStepPress, kVkA, 10 + i});
            steps.push_back({kStepRelease, kVkA, 10});
        }
        bench.Assign(0x04 + i, kMacroType, bench.AddMacro(1, steps));
    }
    std::atomic<bool> streamStarted = false;
    commands::FirstFamilyCommands stream(bench.manager, bench.store, &streamStarted);
    const std::map<int, int> colours = {{0x04, 0x102030}};
    Sender frames([&] { return stream.StreamColours(bench.context, colours); });
    ASSERT_TRUE(frames.WaitForFirst());

    commands::FirstFamilyCommands writer(bench.manager, bench.store, &streamStarted);
    const auto result = writer.WriteKeyAssignmentsFirst(bench.context);
    EXPECT_TRUE(result.Ok()) << commands::DescribeFailedSlots(result.failures);
    EXPECT_EQ(result.macrosUploaded, 3);
    const sim::SimFirmwareData state = bench.State();
    EXPECT_EQ(state.rejectedReports, 0);
    for (int slot = 0; slot < 3; ++slot) {
        ASSERT_EQ(state.userMacros.count(slot), 1u) << slot;
        const auto events = sim::DecodeUserMacroBlock(state.userMacros.at(slot));
        ASSERT_EQ(events.size(), 40u) << slot;
        EXPECT_EQ(events[0].delay, 10 + slot);
    }
}

TEST(ConcurrencyTest, ACancelledWriteStopsBeforeItsNextReport) {
    cmdtest::Bench bench("k87");
    for (int i = 0; i < 13; ++i)
        bench.Assign(0x04 + i, kMacroType, bench.AddMacro(1, {{kStepPress, kVkA, 10}, {kStepRelease, kVkA, 10}}));
    std::atomic<bool> cancel = false;
    std::atomic<int> reportsAfterCancel = 0;
    // The controller's stop request arrives while the first macro goes out.
    bench.board->SetRequestFilter([&](const sim::SimReport& report) {
        if (cancel) ++reportsAfterCancel;
        if (report.kind == sim::SimReportKind::FeatureSet && report.bytes[1] == 0xF1) cancel = true;
        return true;
    });
    commands::SecondFamilyCommands writer(bench.manager, bench.store, &cancel);
    const auto result = writer.WriteKeyAssignments(bench.context);
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.Ok());
    EXPECT_EQ(reportsAfterCancel, 0);
    EXPECT_LE(result.macrosWritten, 1);
}

namespace {

// A HID layer with one vendor interface whose write stays in the driver
// until the handle is closed under it or a grace time passes, and which
// notes whether the close came while the write was running.
struct SlowHid final : hid::Api {
    std::mutex mutex;
    std::condition_variable changed;
    bool writing = false;
    bool closed = false;
    bool closedDuringWrite = false;

    struct Handle final : hid::Device {
        SlowHid& owner;
        explicit Handle(SlowHid& o) : owner(o) {}
        ~Handle() override {
            std::lock_guard lock(owner.mutex);
            owner.closed = true;
            owner.closedDuringWrite = owner.writing;
            owner.changed.notify_all();
        }
        int Write(const uint8_t*, size_t length) override {
            std::unique_lock lock(owner.mutex);
            owner.writing = true;
            owner.changed.notify_all();
            // The close may come now; a sound manager holds it back.
            owner.changed.wait_for(lock, std::chrono::milliseconds(300), [this] { return owner.closed; });
            owner.writing = false;
            return static_cast<int>(length);
        }
        int SendFeatureReport(const uint8_t*, size_t length) override { return static_cast<int>(length); }
        int GetFeatureReport(uint8_t*, size_t length) override { return static_cast<int>(length); }
    };

    bool Init() override { return true; }
    std::vector<hid::DeviceInfo> Enumerate() override {
        return {devtest::Collection("HID#VID_1209&PID_0002&MI_02#0003:1209:0002.0001", 0x0002)};
    }
    std::unique_ptr<hid::Device> Open(const std::string&, int& error) override {
        error = 0;
        return std::make_unique<Handle>(*this);
    }
};

}  // namespace

TEST(ConcurrencyTest, AScanNeverClosesTheHandleOfARunningWrite) {
    auto hid = std::make_shared<SlowHid>();
    DeviceManager manager(hid);
    manager.AddSupportedDevice(0x1209, 0x0002, u"", 201, 0, u"");
    devtest::Scan(manager, 201);
    std::thread writer([&] { manager.WriteReport(OutputReport{}); });
    {
        std::unique_lock lock(hid->mutex);
        hid->changed.wait(lock, [&] { return hid->writing; });
    }
    manager.CloseAll();  // waits for the write to end
    writer.join();
    std::lock_guard lock(hid->mutex);
    EXPECT_TRUE(hid->closed);
    EXPECT_FALSE(hid->closedDuringWrite);
}

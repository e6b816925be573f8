// The manager under concurrent use: every exchange with a board is whole
// while other threads write to it, and a scan on one thread while two
// others send reports stays sound (run under ThreadSanitizer by
// `make tsan`).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "device/DeviceEvents.h"
#include "device/DeviceManager.h"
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
    std::unique_ptr<hid::Device> Open(const std::string&) override { return std::make_unique<OneExchangeBoard>(); }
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
    hid->Stop();
    EXPECT_GE(reads, 3);
    EXPECT_GE(writes, 3);
    EXPECT_FALSE(queue.Snapshot().empty());
}

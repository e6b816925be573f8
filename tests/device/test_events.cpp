// Device events: which notifications ask for a rescan, how they are
// coalesced, and what a removal does at once.
#include <gtest/gtest.h>

#include "device/DeviceEvents.h"
#include "tests/device/DeviceTestSupport.h"

using namespace device;
using namespace std::chrono_literals;

namespace {

const char16_t* kK87Wired = u"HID#VID_1209&PID_0002&MI_02#0003:1209:0002.0005";
const char16_t* kK87Keyboard = u"HID#VID_1209&PID_0002&MI_00#0003:1209:0002.0003";
const char16_t* kK104Control = u"HID#VID_1209&PID_0001&MI_03#0003:1209:0001.0004";
const char16_t* kK87Bluetooth = u"HID#{00001812-0000-1000-8000-00805F9B34FB}_VID_1209&PID_0004#0005:1209:0004.0007";
const char16_t* kOtherMouse = u"HID#VID_046D&PID_C52B&MI_02#0003:046D:C52B.0001";

struct Events {
    ModeList modes;
    LockedCommandQueue queue;
    DeviceEvents events;

    explicit Events(std::chrono::milliseconds settle = 0ms, DeviceManager* manager = nullptr)
        : events(modes, queue, manager, settle) {
        modes.AddLine({0x1209, 0x0001, u"Tastra K104", 100, 0, u"VID_1209&PID_0001&MI_02"});
        modes.AddLine({0x1209, 0x0002, u"Tastra K87", 201, 0, u"VID_1209&PID_0002&MI_02"});
        modes.AddLine({0x1209, 0x0004, u"Tastra K87", 201, 2, u"VID_1209&PID_0004"});
    }
    void Send(unsigned code, const char16_t* name, int type = kDeviceTypeInterface) {
        DeviceBroadcast broadcast{type, name};
        events.OnDeviceChange(code, &broadcast);
    }
};

}  // namespace

TEST(DeviceEventsTest, WhichNotificationsAskForARescan) {
    struct Case {
        unsigned code;
        const char16_t* name;
        int type;
        int expected;  // command, 0 for none
    };
    const Case cases[] = {
        {kDeviceArrival, kK87Wired, kDeviceTypeInterface, kCmdDeviceArrived},
        {kDeviceArrival, u"hid#vid_1209&pid_0002&mi_02#0003:1209:0002.0006", kDeviceTypeInterface,
         kCmdDeviceArrived},                                                          // compared upper-cased
        {kDeviceArrival, kK87Keyboard, kDeviceTypeInterface, kCmdDeviceArrived},      // any interface of the board
        {kDeviceArrival, kK104Control, kDeviceTypeInterface, kCmdDeviceArrived},      // the control interface too
        {kDeviceArrival, kK87Bluetooth, kDeviceTypeInterface, kCmdDeviceArrived},     // and Bluetooth
        {kDeviceRemoveComplete, kK87Wired, kDeviceTypeInterface, kCmdDeviceRemoved},  // never found: still rescans
        {kDeviceArrival, kOtherMouse, kDeviceTypeInterface, 0},
        {0x8001, kK87Wired, kDeviceTypeInterface, 0},  // query remove
        {kDeviceArrival, kK87Wired, 3, 0},             // not a device interface
    };
    for (const Case& c : cases) {
        Events e;
        e.Send(c.code, c.name, c.type);
        const std::vector<int> expected = c.expected ? std::vector<int>{c.expected} : std::vector<int>{};
        EXPECT_EQ(e.queue.Snapshot(), expected) << CString(c.name).ToUtf8();
    }
    Events e;
    e.events.OnDeviceChange(kDeviceArrival, nullptr);
    EXPECT_TRUE(e.queue.Snapshot().empty());
}

TEST(DeviceEventsTest, RemovalClearsThePresentFlagsOfTheBoard) {
    Events e;
    e.modes.SetPresent(1, true);
    e.modes.SetPresent(2, true);
    e.Send(kDeviceRemoveComplete, kK87Bluetooth);
    EXPECT_FALSE(e.modes.IsPresent(2));
    EXPECT_TRUE(e.modes.IsPresent(1));
    e.Send(kDeviceRemoveComplete, kK87Keyboard);
    EXPECT_FALSE(e.modes.IsPresent(1));
}

TEST(DeviceEventsTest, EmptyPatternMatchesEveryArrival) {
    Events e;
    e.modes.Clear();
    e.modes.AddLine({0x1209, 0x0002, u"", 201, 0, u""});
    e.Send(kDeviceArrival, kOtherMouse);
    EXPECT_EQ(e.queue.Snapshot(), (std::vector<int>{kCmdDeviceArrived}));
}

TEST(DeviceEventsTest, ABoardsEventsBecomeOneRescan) {
    auto hid = std::make_shared<sim::SimulatedHid>();
    DeviceManager manager(hid);
    devtest::AddCatalogue(manager);
    Events e(kHotplugSettle, &manager);
    ASSERT_TRUE(hid->Start([&](const hotplug::Event& event) { e.events.OnHotplug(event); }));

    // Four HID devices arrive (keyboard, media keys, vendor, control).
    auto board = hid->Plug(devtest::Board("k104"));
    ASSERT_TRUE(e.events.WaitUntilSettled(5s));
    EXPECT_EQ(e.queue.Snapshot(), (std::vector<int>{kCmdDeviceArrived}));

    // Out and back in within the settle time: one rescan, as a removal.
    devtest::Scan(manager, 100);
    ASSERT_TRUE(manager.ActiveDevice());
    ASSERT_TRUE(manager.HasControlInterface());
    ASSERT_TRUE(hid->Unplug(board));
    // The stale handles are gone at once, before the rescan.
    EXPECT_FALSE(manager.ActiveDevice());
    EXPECT_FALSE(manager.HasControlInterface());
    EXPECT_FALSE(manager.WriteReport(OutputReport{}));
    hid->Plug(devtest::Board("k104"));
    ASSERT_TRUE(e.events.WaitUntilSettled(5s));
    EXPECT_EQ(e.queue.Snapshot(), (std::vector<int>{kCmdDeviceArrived, kCmdDeviceRemoved}));
    hid->Stop();
}

TEST(DeviceEventsTest, UdevMonitorStartsAndStops) {
    // No devices come and go here; the thread must still start and stop
    // cleanly (or refuse to start where netlink is unavailable).
    auto monitor = hotplug::CreateUdevMonitor();
    if (monitor->Start([](const hotplug::Event&) {})) {
        EXPECT_FALSE(monitor->Start([](const hotplug::Event&) {}));
        monitor->Stop();
    }
    monitor->Stop();
}

TEST(DeviceEventsTest, ABoardVanishingInsideAReportIsDroppedAfterIt) {
    // The removal is raised from inside the report that found the board
    // gone; its handle goes before the next report, without a deadlock.
    auto hid = std::make_shared<sim::SimulatedHid>();
    DeviceManager manager(hid);
    devtest::AddCatalogue(manager);
    Events e(kHotplugSettle, &manager);
    auto board = hid->Plug(devtest::Board("k87"));
    ASSERT_TRUE(hid->Start([&](const hotplug::Event& event) { e.events.OnHotplug(event); }));
    devtest::Scan(manager, 201);
    board->VanishAfterReports(1);
    EXPECT_TRUE(manager.SendFeature(FeatureReport{kFeatureReportId}));
    EXPECT_FALSE(manager.SendFeature(FeatureReport{kFeatureReportId}));
    EXPECT_FALSE(manager.ActiveDevice());
    ASSERT_TRUE(e.events.WaitUntilSettled(5s));
    EXPECT_EQ(e.queue.Snapshot(), (std::vector<int>{kCmdDeviceRemoved}));
    hid->Stop();
}

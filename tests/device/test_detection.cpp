// Detection: what a scan changes in the controller and on screen.
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "device/DeviceDetection.h"
#include "tests/device/DeviceTestSupport.h"

using namespace device;
using devtest::Board;

namespace {

// Records each view call as one string, so a test can compare the whole sequence and its order.
// Booleans print as 0 or 1.
class RecordingView final : public IDeviceStateView {
public:
    std::vector<std::string> calls;
    void ResetDeviceList() override { calls.push_back("reset"); }
    void SetDeviceListState(int type, int state) override { Add("list", type, state); }
    void SetHeaderStatusText(int id) override { Add("header", id); }
    void SetPageFlags(int flags) override { Add("flags", flags); }
    void ShowPageArea(bool v) override { Add("area", v); }
    void ShowPageAreaFrame(bool v) override { Add("frame", v); }
    void ShowTabControl(bool v) override { Add("tabs", v); }
    void ShowStatusLine(bool v) override { Add("status", v); }
    void SetDeviceLabel(int id) override { Add("label", id); }
    void SetDevicePicture(const CString& image) override { calls.push_back("picture " + image.ToUtf8()); }
    void ClearTabPicture() override { calls.push_back("clear-tab-picture"); }
    void SelectTab(int tab) override { Add("tab", tab); }
    void Repaint() override { calls.push_back("repaint"); }
    void ShowCannotOpen(const CString& name, const std::string& node, int error) override {
        calls.push_back("cannot-open " + name.ToUtf8() + " " + node + " " + std::to_string(error));
    }

private:
    // -1000 marks "no second value". So "list 201 1" carries both numbers while "header 61"
    // carries one.
    void Add(const char* what, int a, int b = -1000) {
        calls.push_back(std::string(what) + " " + std::to_string(a) + (b == -1000 ? "" : " " + std::to_string(b)));
    }
};

// Starts with layout 201 loaded, so a 201 board causes no LoadLayout. Every load is appended to
// loads.
class Layouts final : public ILayoutSwitcher {
public:
    int loaded = 201;
    std::vector<int> loads;
    int LoadedDeviceType() const override { return loaded; }
    void LoadLayout(int type) override {
        loaded = type;
        loads.push_back(type);
    }
};

// The members are built in declaration order. The manager needs hid, and detection takes
// references to the manager, modes, view, queue and layouts, so those must come first.
struct Controller {
    std::shared_ptr<sim::SimulatedHid> hid = std::make_shared<sim::SimulatedHid>();
    DeviceManager manager{hid};
    ModeList modes;
    RecordingView view;
    LockedCommandQueue queue;
    Layouts layouts;
    DeviceDetection detection{manager, modes, view, queue, layouts};

    Controller() { devtest::AddCatalogue(manager, &modes); }
    // The calls list is cleared first so each check sees only this scan, and state is refreshed
    // before it is applied to the view.
    void Detect() {
        view.calls.clear();
        detection.RefreshDeviceState();
        detection.ApplyDeviceState();
    }
    bool Has(const std::string& call) const {
        return std::find(view.calls.begin(), view.calls.end(), call) != view.calls.end();
    }
};

}  // namespace

// With nothing open, the connection mode is -1, the header is 61, and nothing is queued or loaded.
TEST(DetectionTest, NoKeyboard) {
    Controller c;
    c.Detect();
    EXPECT_FALSE(c.detection.AnyDeviceOpen());
    EXPECT_EQ(c.detection.ConnectionMode(), -1);
    EXPECT_EQ(c.view.calls,
              (std::vector<std::string>{"reset", "header 61", "tab 0", "area 0", "clear-tab-picture", "repaint"}));
    EXPECT_TRUE(c.queue.Snapshot().empty());
    EXPECT_TRUE(c.layouts.loads.empty());
}

TEST(DetectionTest, WiredSecondFamilyBoard) {
    Controller c;
    c.hid->Plug(Board("k87"));
    c.Detect();
    EXPECT_TRUE(c.detection.AnyDeviceOpen());
    EXPECT_TRUE(c.detection.ConnectedToCatalogue());
    EXPECT_EQ(c.detection.DeviceType(), 201);
    EXPECT_EQ(c.detection.ConnectionMode(), 0);
    EXPECT_EQ(c.manager.SelectedDeviceType(), 201);
    EXPECT_TRUE(c.modes.IsPresent(1));
    EXPECT_FALSE(c.modes.IsPresent(2));
    EXPECT_EQ(c.view.calls,
              (std::vector<std::string>{"reset", "list 201 1", "header 60", "flags 71", "area 1", "tabs 1", "status 1",
                                        "label 51", "picture icon\\icon_keyboard.png", "tab 1", "repaint"}));
    // A catalogued board queues a version query and then a reload.
    EXPECT_EQ(c.queue.Snapshot(), (std::vector<int>{kCmdVersionQuery, kCmdReload}));
    EXPECT_TRUE(c.layouts.loads.empty());  // the 201 layout is already loaded
}

TEST(DetectionTest, WirelessSecondFamilyShowsLighting) {
    Controller c;
    c.hid->Plug(Board("k87", 1));
    c.Detect();
    EXPECT_EQ(c.detection.ConnectionMode(), 1);
    EXPECT_TRUE(c.Has("flags 68"));
    EXPECT_TRUE(c.Has("tab 3"));
}

TEST(DetectionTest, FirstFamilyBoardIsReachable) {
    // The selected type follows the board found, so its reports have a
    // handle to go to, and its layout is loaded.
    Controller c;
    // k104 is type 100. The layout starts at 201, so exactly one load of 100 happens.
    auto board = c.hid->Plug(Board("k104"));
    c.Detect();
    EXPECT_EQ(c.detection.DeviceType(), 100);
    EXPECT_EQ(c.manager.SelectedDeviceType(), 100);
    EXPECT_EQ(c.layouts.loads, (std::vector<int>{100}));
    EXPECT_FALSE(c.Has("flags 71"));  // the layout's own page flags stay
    EXPECT_TRUE(c.Has("tab 1"));
    // The log is cleared so that the one entry counted comes from the write below.
    board->ClearLog();
    EXPECT_TRUE(c.manager.WriteReport(OutputReport{}));
    EXPECT_EQ(board->Log().size(), 1u);
}

TEST(DetectionTest, SecondFamilyTypeOtherThan201) {
    Controller c;
    // k68 is a second-family board whose type is 202, not 201.
    auto board = c.hid->Plug(Board("k68"));
    c.Detect();
    EXPECT_EQ(c.manager.SelectedDeviceType(), 202);
    EXPECT_EQ(c.layouts.loads, (std::vector<int>{202}));
    board->ClearLog();
    EXPECT_TRUE(c.manager.SendFeature(FeatureReport{kFeatureReportId}));
    EXPECT_EQ(board->Log().size(), 1u);
}

TEST(DetectionTest, CatalogueOrderDecidesAndTheSelectorSwitches) {
    Controller c;
    auto k87 = c.hid->Plug(Board("k87"));
    auto k104 = c.hid->Plug(Board("k104"));
    c.Detect();
    EXPECT_EQ(c.detection.DeviceType(), 100);  // k104 comes first in the catalogue
    EXPECT_TRUE(c.Has("list 100 1"));
    EXPECT_TRUE(c.Has("list 201 1"));

    // Selecting a present type moves both the manager's selection and the loaded layout, and
    // writes go to the k87 handle.
    ASSERT_TRUE(c.detection.SelectDeviceType(201));
    EXPECT_EQ(c.manager.SelectedDeviceType(), 201);
    EXPECT_EQ(c.layouts.loaded, 201);
    k87->ClearLog();
    EXPECT_TRUE(c.manager.WriteReport(OutputReport{}));
    EXPECT_EQ(k87->Log().size(), 1u);
    // 202 is not plugged in, so the selection stays at 201.
    EXPECT_FALSE(c.detection.SelectDeviceType(202));  // not present
    EXPECT_EQ(c.manager.SelectedDeviceType(), 201);
}

TEST(DetectionTest, PresentFlagsSurviveAScanThatMissesTheBoard) {
    Controller c;
    auto board = c.hid->Plug(Board("k87"));
    c.Detect();
    c.hid->Stop();
    board->SetPlugged(false);  // gone without an event
    c.hid->Unplug(board);
    c.Detect();
    EXPECT_TRUE(c.modes.IsPresent(1));
    EXPECT_FALSE(c.detection.AnyDeviceOpen());
}

TEST(DetectionTest, WirelessBoardWithoutACatalogueLine) {
    // Opened through the catalogue, but no mode line has its mode value.
    Controller c;
    // The only line has mode 0, so the mode-1 board opens yet matches no line. The view then shows
    // header 61, hidden tabs and frame, an empty picture and no queued commands.
    c.modes.Clear();
    c.modes.AddLine({0x1209, 0x0003, u"Tastra K87", 201, 0, u"VID_1209&PID_0003&MI_02"});
    c.hid->Plug(Board("k87", 1));
    c.Detect();
    EXPECT_TRUE(c.detection.AnyDeviceOpen());
    EXPECT_FALSE(c.detection.ConnectedToCatalogue());
    EXPECT_EQ(c.detection.DeviceType(), 201);
    EXPECT_TRUE(c.Has("header 61"));
    EXPECT_TRUE(c.Has("tab 0"));
    EXPECT_TRUE(c.Has("tabs 0"));
    EXPECT_TRUE(c.Has("frame 0"));
    EXPECT_TRUE(c.Has("picture "));
    EXPECT_TRUE(c.queue.Snapshot().empty());
}

TEST(DetectionTest, ABoardThatCannotBeOpenedIsNotAbsent) {
    Controller c;
    sim::SimBoardSpec locked = Board("k87");
    locked.openError = EACCES;
    auto board = c.hid->Plug(locked);
    c.Detect();
    EXPECT_FALSE(c.detection.AnyDeviceOpen());
    EXPECT_FALSE(c.modes.IsPresent(1));
    EXPECT_EQ(c.modes.Lines()[1].openError, EACCES);
    const std::string node = board->Interfaces()[2].node;
    EXPECT_EQ(c.view.calls,
              (std::vector<std::string>{"reset", "list 201 2", "header 61", "tab 0", "area 0", "clear-tab-picture",
                                        "cannot-open Tastra K87 " + node + " 13", "repaint"}));
}

TEST(DetectionTest, TheScreenPartRunsWhereTheControllerSays) {
    // The scan runs on a worker; every view call and the layout switch wait
    // for the UI thread, and the reload is queued only after the layout.
    std::vector<std::function<void()>> uiTasks;
    std::mutex uiMutex;
    auto hid = std::make_shared<sim::SimulatedHid>();
    DeviceManager manager(hid);
    ModeList modes;
    RecordingView view;
    LockedCommandQueue queue;
    Layouts layouts;
    // The dispatcher only stores tasks. After the worker returns, the manager and the present
    // flags have changed while the view, the layouts and the queue have not.
    DeviceDetection detection(manager, modes, view, queue, layouts, [&](std::function<void()> task) {
        std::lock_guard lock(uiMutex);
        uiTasks.push_back(std::move(task));
    });
    devtest::AddCatalogue(manager, &modes);
    hid->Plug(Board("k104"));
    std::thread worker([&] {
        detection.RefreshDeviceState();
        detection.ApplyDeviceState();
    });
    worker.join();
    EXPECT_EQ(detection.DeviceType(), 100);
    EXPECT_EQ(manager.SelectedDeviceType(), 100);
    EXPECT_TRUE(modes.IsPresent(0));
    EXPECT_TRUE(view.calls.empty());
    EXPECT_TRUE(layouts.loads.empty());
    EXPECT_TRUE(queue.Snapshot().empty());
    // Running the stored tasks in order loads the layout first, then drives the view, then queues
    // the commands.
    for (auto& task : uiTasks) task();
    EXPECT_EQ(layouts.loads, (std::vector<int>{100}));
    EXPECT_EQ(view.calls.front(), "reset");
    EXPECT_EQ(queue.Snapshot(), (std::vector<int>{kCmdVersionQuery, kCmdReload}));
}

TEST(DetectionTest, CataloguePresenceComesFromTheModeList) {
    Controller c;
    c.hid->Plug(Board("k87", 1));
    c.Detect();
    std::vector<KeyboardEntry> entries(c.modes.Lines().size());
    // ApplyPresence copies each line's present flag into the matching entry; entry 2 is the k87
    // receiver line.
    c.modes.ApplyPresence(entries);
    for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].present != 0, c.modes.IsPresent(i)) << i;
    EXPECT_EQ(entries[2].present, 1);  // k87 on the receiver
}

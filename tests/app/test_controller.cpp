// The controller in-process on a headless window and the simulated boards:
// the wait dialog of a key write against the times of the write's reports,
// and the paths where a write cannot finish (no board, board unplugged).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/EventLog.h"
#include "app/KeyboardDlg.h"
#include "app/Language.h"
#include "app/pages/HomePage.h"
#include "device/sim/SimBoardTable.h"
#include "device/sim/SimState.h"
#include "device/sim/SimulatedHid.h"
#include "store/DataStore.h"
#include "tests/fakes/FakeTray.h"
#include "tests/support/TestEnv.h"
#include "ui/backend/Platform.h"
#include "ui/core/Manager.h"
#include "ui/core/UiThread.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Type values the seeding helpers write into the store. kUserMacroType equals
// DataStore::kMacroKeyType, and neither step type equals kDelayStepType, so both seeded steps
// count as non-delay steps.
constexpr int kPresetType = 7;
constexpr int kUserMacroType = 3;
constexpr int kStepPress = 2;
constexpr int kStepRelease = 3;
// The second family's board keeps 13 macro slots.
constexpr int kMacroSlots = 13;
// Macro i goes on key 0x04 + i, so the 13 macros take keys 0x04 to 0x10.
constexpr int kFirstMacroKey = 0x04;

// Returns the first table entry whose deviceInfo is model and whose mode is 0, or a
// default-constructed spec when none matches.
device::sim::SimBoardSpec Board(const std::string& model) {
    for (const auto& simBoard : device::sim::SimBoardTable())
        if (simBoard.deviceInfo == model && simBoard.mode == 0) return simBoard;
    return {};
}

// The simulated boards, with the time of every report the program sends
// and a hook that runs after each.
class TimedHid final : public hid::Api {
public:
    // Decorates the simulated API: enumeration and opening go to it, and every opened device is
    // wrapped so its outgoing reports are timed.
    explicit TimedHid(std::shared_ptr<device::sim::SimulatedHid> inner) : m_inner(std::move(inner)) {}

    bool Init() override { return m_inner->Init(); }
    std::vector<hid::DeviceInfo> Enumerate() override { return m_inner->Enumerate(); }
    // A failed open passes through unwrapped, with error as the inner API set it.
    std::unique_ptr<hid::Device> Open(const std::string& path, int& error) override {
        auto device = m_inner->Open(path, error);
        if (!device) return nullptr;
        return std::make_unique<TimedDevice>(*this, std::move(device));
    }

    // Starts a fresh count for the next write: the times are cleared and afterReport replaces the
    // hook, so a hook from an earlier Reset never fires again; with no argument no hook runs.
    void Reset(std::function<void(size_t count)> afterReport = nullptr) {
        std::lock_guard lock(m_mutex);
        m_times.clear();
        m_afterReport = std::move(afterReport);
    }
    // A copy taken under the lock, so the caller can read it while the worker keeps appending.
    [[nodiscard]] std::vector<Clock::time_point> Times() const {
        std::lock_guard lock(m_mutex);
        return m_times;
    }

private:
    class TimedDevice final : public hid::Device {
    public:
        TimedDevice(TimedHid& owner, std::unique_ptr<hid::Device> inner) : m_owner(owner), m_inner(std::move(inner)) {}
        // Note runs after the inner send returns, so each recorded time is when that output or
        // feature report finished sending.
        int Write(const uint8_t* data, size_t length) override { return m_owner.Note(m_inner->Write(data, length)); }
        int SendFeatureReport(const uint8_t* data, size_t length) override {
            return m_owner.Note(m_inner->SendFeatureReport(data, length));
        }
        // Reading a feature report is not timed, so Times counts only what the program sends.
        int GetFeatureReport(uint8_t* data, size_t length) override { return m_inner->GetFeatureReport(data, length); }

    private:
        TimedHid& m_owner;
        std::unique_ptr<hid::Device> m_inner;
    };

    // Records the time and the 1-based count under the lock, then runs a copy of the hook outside
    // it. A hook may therefore call Times or Reset without deadlocking on the non-recursive mutex.
    // The hook runs on whichever thread sent the report.
    int Note(int result) {
        std::function<void(size_t)> hook;
        size_t count = 0;
        {
            std::lock_guard lock(m_mutex);
            m_times.push_back(Clock::now());
            count = m_times.size();
            hook = m_afterReport;
        }
        if (hook) hook(count);
        return result;
    }

    std::shared_ptr<device::sim::SimulatedHid> m_inner;
    mutable std::mutex m_mutex;
    std::vector<Clock::time_point> m_times;
    std::function<void(size_t)> m_afterReport;
};

class ControllerTest : public ::testing::Test {
protected:
    // Points the XDG data, config and runtime folders into a fresh temporary directory, so each
    // test reads and writes only its own files, and forces the headless UI.
    void SetUp() override {
        const std::string base = testenv::MakeTempDir("controller");
        for (const char* sub : {"/data", "/config", "/runtime"}) mkdir((base + sub).c_str(), 0700);
        setenv("TASTRA_UI_HEADLESS", "1", 1);
        setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (base + "/runtime").c_str(), 1);
        m_dataFolder = CString::FromUtf8(base + "/data/");
        // Without a usable display backend the test is skipped rather than failed.
        if (!Platform::Init()) GTEST_SKIP() << Platform::InitError();
        Manager::InitGdiplus();
        // Every event-log line is kept with its arrival time; the checks look lines up by exact
        // text or by prefix, and compare their times with the report times.
        eventlog::SetSink([this](const std::string& line) {
            std::lock_guard lock(m_eventsMutex);
            m_events.push_back({Clock::now(), line});
        });
        m_sim = std::make_shared<device::sim::SimulatedHid>();
        m_hid = std::make_shared<TimedHid>(m_sim);
        m_manager = std::make_unique<device::DeviceManager>(m_hid);
        m_manager->SetCrossProcessLock(false);
    }
    void TearDown() override {
        // The window goes before the event sink is cleared; the unplug thread a hook may have
        // started is joined last.
        m_dlg.reset();
        eventlog::SetSink(nullptr);
        if (m_unplugger.joinable()) m_unplugger.join();
    }

    // With pagesOnDemand true, pages are made when first shown. The window gets this test's store,
    // simulated boards and a fake tray, and m_tray keeps a plain pointer to the tray the window
    // takes over.
    void OpenWindow(bool pagesOnDemand = false) {
        ControllerServices services;
        services.pagesOnDemand = pagesOnDemand;
        services.manager = m_manager.get();
        services.store = &m_store;
        services.monitor = m_sim;
        services.dataFolder = m_dataFolder;
        auto tray = std::make_unique<FakeTray>();
        m_tray = tray.get();
        services.tray = std::move(tray);
        m_dlg = std::make_unique<KeyboardDlg>(std::move(services));
        ASSERT_TRUE(m_dlg->Create(nullptr, u"Tastra", 0x96000000, 0, CRect(0, 0, 1280, 720)));
        m_dlg->ShowWindow(SW_SHOW);
    }
    // Runs the UI loop until the event has been written.
    bool PumpUntil(const std::string& line, std::chrono::milliseconds timeout = 10s) {
        const auto end = Clock::now() + timeout;
        // Messages are pumped on this thread, the UI thread, and the 2 ms sleep keeps the loop
        // from spinning while the worker runs; false once the timeout passes.
        while (Clock::now() < end) {
            Platform::PumpMessages();
            if (Seen(line)) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }
    // Exact match against any line recorded since the last ClearEvents.
    bool Seen(const std::string& line) {
        std::lock_guard lock(m_eventsMutex);
        for (const auto& e : m_events)
            if (e.second == line) return true;
        return false;
    }
    // rfind from position 0 can only match at the start, so this is a starts-with test.
    bool SeenPrefix(const std::string& prefix) {
        std::lock_guard lock(m_eventsMutex);
        for (const auto& e : m_events)
            if (e.second.rfind(prefix, 0) == 0) return true;
        return false;
    }
    bool PumpUntilPrefix(const std::string& prefix, std::chrono::milliseconds timeout = 10s) {
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end) {
            Platform::PumpMessages();
            if (SeenPrefix(prefix)) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }
    // Time of the first equal line; a default time_point when none was seen, which sorts before
    // any real time.
    Clock::time_point TimeOf(const std::string& line) {
        std::lock_guard lock(m_eventsMutex);
        for (const auto& e : m_events)
            if (e.second == line) return e.first;
        return {};
    }
    void ClearEvents() {
        std::lock_guard lock(m_eventsMutex);
        m_events.clear();
    }
    // Macro keys so the write has slots to send.
    void SeedAssignments() {
        // Keys 0x04 to 0x07 get preset values 1 to 4, in the active profile, or in profile 1 when
        // the store reports none above 0.
        int profile = m_store.GetActiveProfile();
        for (int key = 0x04; key < 0x08; ++key) {
            KeyAssignmentRecord record;
            record.profile = profile > 0 ? profile : 1;
            record.keyCode = key;
            record.macroType = kPresetType;
            record.macroValue = key - 0x03;
            m_store.SaveKeyAssignment(record);
        }
    }

    // As many user macros as the board has macro slots, each on its own key
    // and of a press and a release, so a whole write fills every slot.
    void SeedMacros() {
        const int active = m_store.GetActiveProfile();
        for (int i = 0; i < kMacroSlots; ++i) {
            // A fatal assertion in a void helper only returns from the helper; the test goes on
            // and is marked failed.
            const int macroId = m_store.AddMacro(CString::FromUtf8("macro " + std::to_string(i)));
            ASSERT_GT(macroId, 0);
            std::vector<MacroStepRecord> steps(2);
            for (size_t s = 0; s < steps.size(); ++s) {
                steps[s].macroId = macroId;
                // Step 0 presses and step 1 releases the same key, 'A' + i, so macro 0 uses 'A'
                // and macro 12 'M'; each step has a delay of 20.
                steps[s].type = s == 0 ? kStepPress : kStepRelease;
                steps[s].recordIndex = static_cast<int>(s);
                steps[s].value = 'A' + i;
                steps[s].delayTime = 20;
            }
            // AddMacroSteps stores all rows or none, so 2 means both steps were stored.
            ASSERT_EQ(m_store.AddMacroSteps(steps), 2);
            KeyAssignmentRecord record;
            record.profile = active > 0 ? active : 1;
            record.keyCode = kFirstMacroKey + i;
            record.macroType = kUserMacroType;
            record.macroValue = macroId;
            ASSERT_TRUE(m_store.SaveKeyAssignment(record));
        }
    }

    CString m_dataFolder;
    // A store owned by the test, not the process-wide Instance(), so no two tests share one.
    DataStore m_store;
    std::shared_ptr<device::sim::SimulatedHid> m_sim;
    std::shared_ptr<TimedHid> m_hid;
    std::unique_ptr<device::DeviceManager> m_manager;
    std::unique_ptr<KeyboardDlg> m_dlg;
    FakeTray* m_tray = nullptr;  // owned by the window
    std::mutex m_eventsMutex;
    std::vector<std::pair<Clock::time_point, std::string>> m_events;
    // Started from inside a report hook, so the unplug happens off the thread that is sending;
    // TearDown joins it.
    std::thread m_unplugger;
};

// As the program runs it: the window opens on the home page and the key page
// the board brings; the lighting page is made when first shown and then
// gets the loaded layout's picture and what the store holds, and from then
// on the reloads reach it.
TEST_F(ControllerTest, APageMadeOnDemandGetsItsStateWhenFirstShown) {
    m_sim->Plug(Board("k87"));
    OpenWindow(true);
    ASSERT_TRUE(PumpUntil("reloaded"));
    EXPECT_TRUE(Seen("page-built 1"));
    EXPECT_FALSE(SeenPrefix("page-built 3"));
    EXPECT_FALSE(SeenPrefix("light-mode-shown"));
    EXPECT_EQ(m_dlg->Picture(KeyboardDefinition::kPageLight), nullptr);

    // Selecting tab 3 makes the page; its build, its reload and its light mode must each follow.
    m_dlg->SelectTab(3);
    ASSERT_TRUE(PumpUntil("page-built 3"));
    EXPECT_TRUE(PumpUntil("page-reloaded 3"));
    EXPECT_TRUE(PumpUntilPrefix("light-mode-shown"));
    EXPECT_NE(m_dlg->Picture(KeyboardDefinition::kPageLight), nullptr);

    // Clearing first means the check for any page-built line below sees only what this reload
    // caused.
    ClearEvents();
    m_dlg->RequestReload();
    ASSERT_TRUE(PumpUntil("reloaded"));
    EXPECT_TRUE(PumpUntilPrefix("light-mode-shown"));
    // Made once.
    EXPECT_FALSE(SeenPrefix("page-built"));
}

TEST_F(ControllerTest, WaitDialogCoversTheWholeKeyWrite) {
    m_sim->Plug(Board("k87"));
    OpenWindow();
    ASSERT_TRUE(PumpUntil("reloaded"));
    SeedAssignments();
    m_hid->Reset();
    ClearEvents();

    m_dlg->QueueKeyWrite();  // returns once its dialog has closed
    ASSERT_TRUE(PumpUntil("keys-written"));
    const auto times = m_hid->Times();
    ASSERT_FALSE(times.empty());
    ASSERT_TRUE(Seen("wait-open") && Seen("wait-closed"));
    // The dialog opened before the first report went out and closed at most 150 ms after the last
    // one, so it covered the whole write.
    EXPECT_LT(TimeOf("wait-open"), times.front());
    EXPECT_LE(TimeOf("wait-closed") - times.back(), 150ms);
    EXPECT_TRUE(m_dlg->IsWindowEnabled());
}

TEST_F(ControllerTest, WriteWithoutABoardClosesItsDialog) {
    OpenWindow();
    ASSERT_TRUE(PumpUntil("status 61"));
    m_dlg->m_singleKeyEdit = true;
    m_dlg->QueueKeyWrite();
    ASSERT_TRUE(PumpUntil("dropped 6"));
    // Either the dialog closed, or it never opened for the dropped write; both leave the window
    // usable.
    EXPECT_TRUE(PumpUntil("wait-closed") || !Seen("wait-open"));
    // No report at all reached the boards.
    EXPECT_TRUE(m_hid->Times().empty());
    EXPECT_TRUE(m_dlg->IsWindowEnabled());
    // The one-key form went with the dropped write.
    EXPECT_FALSE(m_dlg->m_singleKeyEdit);
}

TEST_F(ControllerTest, BoardUnpluggedMidWriteEndsItAndShowsNoKeyboard) {
    auto board = m_sim->Plug(Board("k87"));
    OpenWindow();
    ASSERT_TRUE(PumpUntil("reloaded"));
    SeedAssignments();
    ClearEvents();
    std::atomic<bool> unplugged = false;
    // The hook acts on the sixth timed report only, and exchange lets it start the unplug thread
    // once.
    m_hid->Reset([&](size_t count) {
        if (count != 6 || unplugged.exchange(true)) return;
        m_unplugger = std::thread([this, board] { m_sim->Unplug(board); });
    });
    m_dlg->QueueKeyWrite();
    // The dialog must close even though the write could not finish; afterwards the same status is
    // expected as in a window opened with no board.
    ASSERT_TRUE(PumpUntil("wait-closed"));
    EXPECT_TRUE(unplugged);
    EXPECT_TRUE(PumpUntil("status 61"));
    EXPECT_TRUE(m_dlg->IsWindowEnabled());
}

TEST_F(ControllerTest, SlotsTheBoardRefusedAreNamed) {
    auto simBoard = Board("k87");
    simBoard.refuse = true;
    m_sim->Plug(simBoard);
    OpenWindow();
    ASSERT_TRUE(PumpUntil("reloaded"));
    SeedAssignments();
    ClearEvents();
    // The message box is modal inside the loop this test pumps: a helper
    // closes it once it is up.
    std::thread closer([this] {
        const auto end = Clock::now() + 10s;
        while (!Seen("fault-message") && Clock::now() < end) std::this_thread::sleep_for(5ms);
        RunOnUiThread([this] { m_dlg->ClosePopups(); });
    });
    m_dlg->QueueKeyWrite();
    EXPECT_TRUE(PumpUntil("keys-write-failed"));
    EXPECT_TRUE(PumpUntil("fault-message"));
    // Joined only after the pumps, which give the UI loop the chance to run what the helper handed
    // it.
    closer.join();
    EXPECT_TRUE(m_dlg->IsWindowEnabled());
}

TEST_F(ControllerTest, ABoardThatMayNotBeOpenedShowsHowToInstallTheRules) {
    auto simBoard = Board("k87");
    // The board's open is set to report EACCES.
    simBoard.openError = EACCES;
    m_sim->Plug(simBoard);
    OpenWindow();
    ASSERT_TRUE(PumpUntil("status 61"));
    auto* home = dynamic_cast<HomePage*>(m_dlg->PageOfTab(0));
    ASSERT_NE(home, nullptr);
    const auto end = Clock::now() + 10s;
    while (!home->PermissionHelpShown() && Clock::now() < end) Platform::PumpMessages();
    ASSERT_TRUE(home->PermissionHelpShown());
    const std::string help = home->PermissionHelpText().ToUtf8();
    for (const char* part : {"Tastra K87", "permission denied", "/lib/udev/rules.d/60-tastra.rules /etc/udev/rules.d/",
                             "udevadm control --reload-rules", "udevadm trigger"})
        EXPECT_NE(help.find(part), std::string::npos) << part << " in " << help;
    // A board that opens replaces the help with the keyboard.
    m_sim->Plug(Board("k104"));
    ASSERT_TRUE(PumpUntil("status 60"));
    EXPECT_FALSE(home->PermissionHelpShown());
}

TEST_F(ControllerTest, TrayMenuRaisesAndQuits) {
    OpenWindow();
    ASSERT_TRUE(PumpUntil("status 61"));
    const std::vector<TrayMenuItem> menu = m_tray->Menu();
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_EQ(menu[0].id, kTrayItemCloseBehaviour);
    EXPECT_EQ(menu[1].id, kTrayItemExit);
    EXPECT_FALSE(menu[1].text.IsEmpty());

    // The callbacks come on the tray's own thread.
    std::thread([this] { m_tray->Activate(); }).join();
    EXPECT_TRUE(PumpUntil("raised"));
    std::thread([this] { m_tray->Choose(kTrayItemExit); }).join();
    EXPECT_TRUE(PumpUntil("quitting"));
    EXPECT_EQ(m_tray->RemoveCount(), 1);
}

TEST_F(ControllerTest, HidingNeedsATrayHost) {
    // "exit_mode" 1: the close button hides the window while a tray host
    // shows the icon, and minimises it when none does.
    mkdir((std::string(std::getenv("XDG_CONFIG_HOME")) + "/Tastra").c_str(), 0700);
    // Written before OpenWindow, so the window starts with exit_mode 1.
    testenv::WriteFile(std::string(std::getenv("XDG_CONFIG_HOME")) + "/Tastra/settings.ini", "exit_mode=1\r\n");
    OpenWindow();
    ASSERT_TRUE(PumpUntil("status 61"));
    m_dlg->CloseMainWindow();
    // Checked without pumping, so the hide must happen within CloseMainWindow.
    EXPECT_TRUE(Seen("hidden"));
    EXPECT_FALSE(m_dlg->IsWindowVisible());
    std::thread([this] { m_tray->Activate(); }).join();
    ASSERT_TRUE(PumpUntil("raised"));
    EXPECT_TRUE(m_dlg->IsWindowVisible());

    m_tray->SetHostPresent(false);
    m_dlg->CloseMainWindow();
    EXPECT_TRUE(Seen("minimised"));
}

TEST_F(ControllerTest, LanguageChangeReadsTheTextsAgain) {
    OpenWindow();
    ASSERT_TRUE(PumpUntil("status 61"));
    const CString english = m_tray->Menu().at(1).text;
    // g_languageId is global; EXPECT rather than ASSERT below keeps the reset to English reachable
    // for later tests.
    g_languageId = kLanguageFrench;
    m_dlg->PostMessageW(WM_LANGUAGE_CHANGED, 0, 0);
    const auto end = Clock::now() + 5s;
    while (m_tray->Menu().at(1).text == english && Clock::now() < end) Platform::PumpMessages();
    EXPECT_NE(m_tray->Menu().at(1).text, english);
    g_languageId = kLanguageEnglish;
}

TEST_F(ControllerTest, AppQuitMessageQuitsOnlyWithItsCode) {
    OpenWindow();
    ASSERT_TRUE(PumpUntil("status 61"));
    // A quit message with code 5 must be ignored. The click posted after it gives the loop an
    // event to wait for, so reaching "raised" means the earlier message was already handled.
    m_dlg->PostMessageW(WM_APP_QUIT, 0, 5);
    m_dlg->PostMessageW(WM_TRAY_NOTIFY, 0, 0x0201);  // a left click on the icon
    ASSERT_TRUE(PumpUntil("raised"));
    EXPECT_FALSE(Seen("quitting"));
    m_dlg->PostMessageW(WM_APP_QUIT, 0, kAppQuitCode);
    EXPECT_TRUE(PumpUntil("quitting"));
    EXPECT_EQ(m_tray->RemoveCount(), 1);
}

TEST_F(ControllerTest, TrayExitDuringAThirteenMacroWriteLetsTheTableFinish) {
    auto board = m_sim->Plug(Board("k87"));
    OpenWindow();
    ASSERT_TRUE(PumpUntil("reloaded"));
    SeedMacros();
    // The second of two whole writes is the one to compare with: the board
    // then holds the table, which a write clears slot by slot before it
    // writes the slots again.
    m_dlg->QueueKeyWrite();
    ASSERT_TRUE(PumpUntil("keys-written"));
    ClearEvents();
    m_hid->Reset();
    m_dlg->QueueKeyWrite();
    ASSERT_TRUE(PumpUntil("keys-written"));
    const size_t whole = m_hid->Times().size();
    // The second whole write sends more than 2 × 13 = 26 reports, so half its count falls inside
    // the write.
    ASSERT_GT(whole, static_cast<size_t>(2 * kMacroSlots));

    // The tray's exit half way, where the slots are cleared and not yet
    // written again.
    ClearEvents();
    // The exit is chosen from the hook, on the sending thread, at report whole / 2. The write must
    // still send as many reports as a full write and finish before the program quits.
    m_hid->Reset([this, whole](size_t count) {
        if (count == whole / 2) m_tray->Choose(kTrayItemExit);
    });
    m_dlg->QueueKeyWrite();
    EXPECT_TRUE(PumpUntil("quitting"));
    EXPECT_TRUE(Seen("keys-written"));
    EXPECT_EQ(m_hid->Times().size(), whole);
    // Every slot then holds a key and both its events, the press and the release from SeedMacros;
    // the messages number slots from 1.
    const device::sim::SimFirmwareData held = device::sim::DecodedState(*board);
    for (size_t i = 0; i < held.macroSlots.size(); ++i) {
        EXPECT_NE(held.macroSlots[i].key, 0) << "slot " << i + 1;
        EXPECT_EQ(held.macroSlots[i].events.size(), 2u) << "slot " << i + 1;
    }
}

}  // namespace

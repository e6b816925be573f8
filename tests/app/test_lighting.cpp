// The lighting page in-process on a headless window and the simulated
// boards: the seeded rows, a mode pick and each editor reaching the board's
// decoded lighting, the last slider move winning over a running write, the
// colour fields' clamp, and per-key painting into the K104's colour table.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/EventLog.h"
#include "app/KeyboardDlg.h"
#include "app/pages/LightingPage.h"
#include "device/sim/SimBoardTable.h"
#include "device/sim/SimState.h"
#include "device/sim/SimulatedHid.h"
#include "store/DataStore.h"
#include "tests/fakes/FakeAudioLoopback.h"
#include "tests/fakes/FakeScreenCapture.h"
#include "tests/support/TestEnv.h"
#include "ui/backend/Platform.h"
#include "ui/control/CColorButton.h"
#include "ui/control/KeyboardCtrl.h"
#include "ui/control/MComboBox.h"
#include "ui/control/MControlFont.h"
#include "ui/control/MSlider.h"
#include "ui/control/MTextEntry.h"
#include "ui/core/Manager.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

device::sim::SimBoardSpec Board(const std::string& model) {
    for (const auto& simBoard : device::sim::SimBoardTable())
        if (simBoard.deviceInfo == model && simBoard.mode == 0) return simBoard;
    return {};
}

// The simulated boards with a gate: once armed, the next report the program
// sends holds the worker until the test opens the gate.
class GatedHid final : public hid::Api {
public:
    explicit GatedHid(std::shared_ptr<device::sim::SimulatedHid> inner) : m_inner(std::move(inner)) {}
    bool Init() override { return m_inner->Init(); }
    std::vector<hid::DeviceInfo> Enumerate() override { return m_inner->Enumerate(); }
    std::unique_ptr<hid::Device> Open(const std::string& path, int& error) override {
        auto device = m_inner->Open(path, error);
        if (!device) return nullptr;
        return std::make_unique<GatedDevice>(*this, std::move(device));
    }

    void Arm() {
        std::lock_guard lock(m_mutex);
        m_armed = true;
        m_held = false;
    }
    [[nodiscard]] bool Held() {
        std::lock_guard lock(m_mutex);
        return m_held;
    }
    void Open() {
        {
            std::lock_guard lock(m_mutex);
            m_armed = false;
        }
        m_changed.notify_all();
    }

private:
    class GatedDevice final : public hid::Device {
    public:
        GatedDevice(GatedHid& owner, std::unique_ptr<hid::Device> inner) : m_owner(owner), m_inner(std::move(inner)) {}
        int Write(const uint8_t* data, size_t length) override {
            m_owner.Pass();
            return m_inner->Write(data, length);
        }
        int SendFeatureReport(const uint8_t* data, size_t length) override {
            m_owner.Pass();
            return m_inner->SendFeatureReport(data, length);
        }
        int GetFeatureReport(uint8_t* data, size_t length) override { return m_inner->GetFeatureReport(data, length); }

    private:
        GatedHid& m_owner;
        std::unique_ptr<hid::Device> m_inner;
    };

    void Pass() {
        std::unique_lock lock(m_mutex);
        if (!m_armed) return;
        m_held = true;
        m_changed.wait_for(lock, 10s, [this] { return !m_armed; });
    }

    std::shared_ptr<device::sim::SimulatedHid> m_inner;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_armed = false;
    bool m_held = false;
};

class LightingTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string base = testenv::MakeTempDir("lighting");
        for (const char* sub : {"/data", "/config", "/runtime"}) mkdir((base + sub).c_str(), 0700);
        setenv("TASTRA_UI_HEADLESS", "1", 1);
        setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (base + "/runtime").c_str(), 1);
        m_dataFolder = CString::FromUtf8(base + "/data/");
        if (!Platform::Init()) GTEST_SKIP() << Platform::InitError();
        Manager::InitGdiplus();
        {
            std::lock_guard lock(m_eventsMutex);
            m_events.clear();
        }
        eventlog::SetSink([this](const std::string& line) {
            std::lock_guard lock(m_eventsMutex);
            m_events.push_back(line);
        });
        m_sim = std::make_shared<device::sim::SimulatedHid>();
        m_hid = std::make_shared<GatedHid>(m_sim);
        m_manager = std::make_unique<device::DeviceManager>(m_hid);
        m_manager->SetCrossProcessLock(false);
    }
    void TearDown() override {
        if (m_hid) m_hid->Open();
        m_dlg.reset();
        eventlog::SetSink(nullptr);
    }

    // Opens the window on the board and waits for the lighting page to show
    // its active mode.
    void OpenOn(const std::string& model) {
        m_sim->Plug(Board(model));
        ControllerServices services;
        services.manager = m_manager.get();
        services.store = &m_store;
        services.monitor = m_sim;
        services.dataFolder = m_dataFolder;
        m_dlg = std::make_unique<KeyboardDlg>(std::move(services));
        ASSERT_TRUE(m_dlg->Create(nullptr, u"Tastra", 0x96000000, 0, CRect(0, 0, 1280, 720)));
        m_dlg->ShowWindow(SW_SHOW);
        ASSERT_TRUE(PumpUntil([this] { return Count("light-mode-shown 1") > 0; }));
        m_page = dynamic_cast<LightingPage*>(m_dlg->PageOfTab(3));
        ASSERT_NE(m_page, nullptr);
    }
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end) {
            Platform::PumpMessages();
            if (done()) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }
    int Count(const std::string& line) {
        std::lock_guard lock(m_eventsMutex);
        int n = 0;
        for (const auto& e : m_events) n += e == line ? 1 : 0;
        return n;
    }
    int CountPrefix(const std::string& prefix) {
        std::lock_guard lock(m_eventsMutex);
        int n = 0;
        for (const auto& e : m_events) n += e.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    // Waits for n more lighting writes than were counted at `before` (each
    // change waits for its own, so no earlier write is counted for it).
    bool WaitWrites(int before, int n = 1) {
        return PumpUntil([&] { return CountPrefix("light-written") >= before + n; }) &&
               PumpUntil([this] { return m_dlg->QueuedCommands().empty(); });
    }
    device::sim::SimFirmwareData Decoded() { return device::sim::DecodedState(*m_sim->Boards().front()); }
    long Send(unsigned id, unsigned code, unsigned wParam = 0, long lParam = 0) {
        return m_dlg->OnMessage(id, code, wParam, lParam);
    }
    void ShowTab(int tab) {
        m_dlg->SelectTab(tab);
        ASSERT_TRUE(PumpUntil([&] { return Count("tab " + std::to_string(tab)) > 0; }));
    }
    LightRecord Row(int mode) {
        LightRecord row;
        EXPECT_TRUE(m_store.GetLight(m_dlg->m_profile, mode, row)) << mode;
        return row;
    }

    CString m_dataFolder;
    DataStore m_store;
    std::shared_ptr<device::sim::SimulatedHid> m_sim;
    std::shared_ptr<GatedHid> m_hid;
    std::unique_ptr<device::DeviceManager> m_manager;
    std::unique_ptr<KeyboardDlg> m_dlg;
    LightingPage* m_page = nullptr;
    std::mutex m_eventsMutex;
    std::vector<std::string> m_events;
};

TEST_F(LightingTest, SeededRowsFollowTheFamily) {
    for (const auto& [model, direction] : {std::pair{"k87", 2}, std::pair{"k104", 0}}) {
        SCOPED_TRACE(model);
        TearDown();
        SetUp();
        OpenOn(model);
        std::vector<LightRecord> rows;
        ASSERT_EQ(m_store.ListLights(m_dlg->m_profile, rows), 10);
        for (const LightRecord& row : rows) {
            SCOPED_TRACE(row.mode);
            // The light show carries no speed, direction or colour index.
            EXPECT_EQ(row.direction, row.mode == 9 ? 0 : direction);
            EXPECT_EQ(row.speed, row.mode == 9 ? 0 : 3);
            EXPECT_EQ(row.brightness, 5);
            EXPECT_EQ(row.colorful, 1);
            EXPECT_EQ(row.colorValue, 255);
            EXPECT_EQ(row.status, row.mode == 1 ? 1 : 0);
        }
    }
}

TEST_F(LightingTest, ModePickSendsTheStoredRowOnTheFirstFamily) {
    OpenOn("k104");
    // Each mode with its own brightness and colour, so the parameter form
    // that follows the mode form is told apart.
    for (int mode : {2, 4, 3, 1, 9}) {
        SCOPED_TRACE(mode);
        LightRecord row = Row(mode);
        row.brightness = mode % 5;
        row.colorful = 0;
        row.colorValue = 0x102030 + mode;
        m_store.UpdateLight(row.profile, mode, row);
        const int before = CountPrefix("light-written");
        ASSERT_TRUE(m_page->PickMode(mode));
        ASSERT_TRUE(WaitWrites(before));
        const auto state = Decoded();
        EXPECT_EQ(state.lightFirstMode, mode);
        ASSERT_EQ(state.lightFirstParams.size(), 5u);
        EXPECT_EQ(state.lightFirstParams[4], mode % 5);
        EXPECT_EQ(state.lightFirstParams[1], 0x30 + mode);
        EXPECT_EQ(state.lightFirstParams[2], 0x20);
        EXPECT_EQ(state.lightFirstParams[3], 0x10);
        EXPECT_EQ(m_store.GetActiveLightMode(row.profile), mode);
    }
    // The screen and music modes are the program's: nothing is written.
    const int before = CountPrefix("light-written");
    ASSERT_TRUE(m_page->PickMode(10));
    ASSERT_TRUE(m_page->PickMode(8));
    EXPECT_TRUE(m_dlg->QueuedCommands().empty());
    EXPECT_EQ(CountPrefix("light-written"), before);
    EXPECT_EQ(Decoded().lightFirstMode, 9);
}

TEST_F(LightingTest, EditorsReachTheSecondFamilyBoard) {
    OpenOn("k87");
    ASSERT_TRUE(m_page->PickMode(2));  // brightness, speed, colour sliders, colourful
    ASSERT_TRUE(WaitWrites(0));
    struct Case {
        unsigned id;
        unsigned code;
        unsigned value;
        int LightRecord::*field;
        int expected;
    };
    const Case cases[] = {
        {LightingPage::kBrightnessId, CN_POS_CHANGED, 2, &LightRecord::brightness, 2},
        {LightingPage::kSpeedId, CN_POS_CHANGED, 4, &LightRecord::speed, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const int before = CountPrefix("light-written");
        Send(c.id, c.code, c.value);
        ASSERT_TRUE(WaitWrites(before));
        EXPECT_EQ(Row(2).*c.field, c.expected);
    }
    // This family takes speed and brightness less one.
    const auto state = Decoded();
    ASSERT_EQ(state.lightSecond.size(), 6u);
    EXPECT_EQ(state.lightSecond[0] + 1, 2);
    EXPECT_EQ(state.lightSecond[3], 3);
    EXPECT_EQ(state.lightSecond[4], 1);

    // Mode 1 has the direction pair: on this family the options are 1 and 2.
    const int picked = CountPrefix("light-written");
    ASSERT_TRUE(m_page->PickMode(1));
    ASSERT_TRUE(WaitWrites(picked));
    for (const auto& [id, direction] :
         {std::pair{LightingPage::kDirectionA2Id, 2}, {LightingPage::kDirectionA1Id, 1}}) {
        const int before = CountPrefix("light-written");
        Send(id, CN_CLICKED);
        ASSERT_TRUE(WaitWrites(before));
        EXPECT_EQ(Row(1).direction, direction);
        EXPECT_EQ(Decoded().lightSecond[2], direction);
    }
}

TEST_F(LightingTest, LastSliderMoveWinsOverARunningWrite) {
    for (const char* model : {"k87", "k104"}) {
        SCOPED_TRACE(model);
        TearDown();
        SetUp();
        OpenOn(model);
        ASSERT_TRUE(m_page->PickMode(2));
        ASSERT_TRUE(WaitWrites(0));
        // A write is held inside its first report while the drag goes on.
        m_hid->Arm();
        Send(LightingPage::kBrightnessId, CN_POS_CHANGED, 1);
        ASSERT_TRUE(PumpUntil([this] { return m_hid->Held(); }));
        for (unsigned v : {2u, 3u, 0u, 4u}) Send(LightingPage::kBrightnessId, CN_POS_CHANGED, v);
        const int before = CountPrefix("light-written");
        m_hid->Open();
        ASSERT_TRUE(WaitWrites(before, 2));
        const auto state = Decoded();
        if (std::string(model) == "k87") {
            EXPECT_EQ(state.lightSecond.at(4), 3);  // brightness less one
        } else {
            EXPECT_EQ(state.lightFirstParams.at(4), 4);
        }
        EXPECT_EQ(Row(2).brightness, 4);
    }
}

TEST_F(LightingTest, TypedColourIsClampedAndRewritten) {
    OpenOn("k87");
    ASSERT_TRUE(m_page->PickMode(2));
    ASSERT_TRUE(WaitWrites(0));
    auto* green = dynamic_cast<MTextEntry*>(m_dlg->GetControl(LightingPage::kRedEditId + 1));
    ASSERT_NE(green, nullptr);
    struct Case {
        const char* typed;
        const char* shown;
        int colour;
    };
    // The colourful row shows as red 255, green 0, blue 0.
    for (const Case& c : {Case{"300", "255", 0x00FFFF}, Case{"12", "12", 0x000CFF}, Case{"-4", "0", 0x0000FF}}) {
        SCOPED_TRACE(c.typed);
        const int before = CountPrefix("light-written");
        green->SetText(CString::FromUtf8(c.typed));
        Send(LightingPage::kRedEditId + 1, CN_TEXT_CHANGED);
        EXPECT_EQ(green->GetText().ToUtf8(), c.shown);
        ASSERT_TRUE(WaitWrites(before));
        // The colour of its own replaces the colourful look.
        EXPECT_EQ(Row(2).colorValue, c.colour);
        EXPECT_EQ(Row(2).colorful, 0);
    }
}

TEST_F(LightingTest, PaintedKeysFillTheColourTable) {
    OpenOn("k104");
    ASSERT_TRUE(m_page->PickMode(7));  // custom
    ASSERT_TRUE(WaitWrites(0));
    auto* picture = dynamic_cast<KeyboardCtrl*>(m_dlg->GetControl(LightingPage::kPictureId));
    ASSERT_NE(picture, nullptr);
    ASSERT_GT(picture->GetKeyCount(), 10);
    // A colour change only sets the painting colour: nothing is written.
    const auto queuedBefore = m_dlg->QueuedCommands();
    m_page->SetPaintColour(0x0000FF);
    EXPECT_EQ(m_dlg->QueuedCommands(), queuedBefore);
    EXPECT_EQ(picture->GetCustomColor(), 0x0000FFu);

    const std::vector<KEY_INFO*> keys = picture->GetKeyItems();
    const DWORD a = keys[3]->keyValue;
    const DWORD b = keys[7]->keyValue;
    picture->SetKeyColor(a, 0x0000FF);
    picture->SetKeyColor(b, 0x00FF00);
    Send(LightingPage::kPictureId, CN_CLICKED, 7, static_cast<long>(b));
    ASSERT_TRUE(PumpUntil([this] { return Count("custom-colours-written") > 0; }));

    std::vector<KeyLightRecord> stored;
    m_store.ListKeyLights(LightingPage::kCustomLightId, stored);
    int lit = 0;
    for (const KeyLightRecord& k : stored) {
        if (k.keyRgb == 0) continue;
        ++lit;
        EXPECT_TRUE(static_cast<DWORD>(k.keyCode) == a || static_cast<DWORD>(k.keyCode) == b) << k.keyCode;
    }
    EXPECT_EQ(lit, 2);
    // The board's table holds exactly those two colours (four bytes a key
    // at its light index: red, green, blue, fill).
    const auto table = Decoded().colourTable;
    int nonZero = 0;
    bool red = false;
    bool green = false;
    for (size_t i = 0; i + 3 < table.size(); i += 4) {
        if (table[i] == 0 && table[i + 1] == 0 && table[i + 2] == 0) continue;
        ++nonZero;
        red = red || (table[i] == 0xFF && table[i + 1] == 0 && table[i + 2] == 0);
        green = green || (table[i] == 0 && table[i + 1] == 0xFF && table[i + 2] == 0);
    }
    EXPECT_EQ(nonZero, 2);
    EXPECT_TRUE(red);
    EXPECT_TRUE(green);
}

TEST_F(LightingTest, PaletteAndWheelReachTheRow) {
    OpenOn("k87");
    ASSERT_TRUE(m_page->PickMode(1));  // wave: palette row 2 (ids 93 .. 100)
    ASSERT_TRUE(WaitWrites(0));
    int before = CountPrefix("light-written");
    Send(LightingPage::kPalette2Id + 5, CN_CLICKED);
    ASSERT_TRUE(WaitWrites(before));
    EXPECT_EQ(Row(1).colorIndex, 5);
    EXPECT_EQ(Decoded().lightSecond.at(1), 5);

    before = CountPrefix("light-written");
    ASSERT_TRUE(m_page->PickMode(2));  // colour sliders and wheel
    ASSERT_TRUE(WaitWrites(before));
    before = CountPrefix("light-written");
    Send(LightingPage::kWheelId, CN_COLOR_CHANGED, 0, 0x123456);
    ASSERT_TRUE(WaitWrites(before));
    EXPECT_EQ(Row(2).colorValue, 0x123456);
    EXPECT_EQ(Row(2).colorful, 0);
    // The fields show the wheel's colour byte by byte, red first.
    auto* red = dynamic_cast<MTextEntry*>(m_dlg->GetControl(LightingPage::kRedEditId));
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->GetText().ToUtf8(), "86");
}

TEST_F(LightingTest, AreaPreviewShowsItsOwnSetAndTheBoardSelectsIt) {
    OpenOn("k104");
    // Area 2 holds colours of its own (light id 130), as an imported
    // profile leaves them.
    auto* picture = dynamic_cast<KeyboardCtrl*>(m_dlg->GetControl(LightingPage::kPictureId));
    ASSERT_NE(picture, nullptr);
    const DWORD key = picture->GetKeyItems()[5]->keyValue;
    KeyLightRecord stored;
    stored.profile = 1;
    stored.lightId = LightingPage::kCustomLightId + 2;
    stored.keyCode = static_cast<int>(key);
    stored.keyRgb = 0x00FF00;
    ASSERT_EQ(m_store.AddKeyLights({stored}), 1);
    ASSERT_TRUE(m_page->PickMode(7));
    ASSERT_TRUE(WaitWrites(0));
    m_page->SelectCustomAreaPreview(2);
    EXPECT_EQ(picture->GetKeyColor(key), 0x00FF00u);
    ASSERT_TRUE(PumpUntil([this] { return !Decoded().customArea.empty(); }));
    // A save afterwards still writes the shared set, light id 128.
    Send(LightingPage::kPictureId, CN_CLICKED, 5, static_cast<long>(key));
    ASSERT_TRUE(PumpUntil([this] { return Count("custom-colours-written") > 0; }));
    std::vector<KeyLightRecord> saved;
    m_store.ListKeyLights(LightingPage::kCustomLightId, saved);
    EXPECT_FALSE(saved.empty());
}

TEST_F(LightingTest, MusicLevelsGoOutOnlyWhileTheMusicModeIsShown) {
    OpenOn("k87");
    auto sound = std::make_shared<FakeAudioLoopback::State>();
    m_page->UseMedia(std::make_unique<FakeAudioLoopback>(sound), nullptr, nullptr);
    ASSERT_TRUE(m_page->PickMode(8));
    // Not the current tab yet: nothing listens.
    EXPECT_FALSE(m_page->LevelCaptureRunning());
    ShowTab(3);
    ASSERT_TRUE(PumpUntil([this] { return m_page->LevelCaptureRunning(); }));
    // The level is read from the tenth value from a packet's end: 100 << 8
    // is level 100; with gain 3 it is sent as 255.
    struct Case {
        unsigned gainSlider;
        int sent;
    };
    for (const Case& c : {Case{50, 100}, Case{150, 255}}) {
        SCOPED_TRACE(c.sent);
        Send(LightingPage::kGainId, CN_POS_CHANGED, c.gainSlider);
        EXPECT_TRUE(PumpUntil([&] {
            sound->Push(std::vector<int16_t>(64, static_cast<int16_t>(100 << 8)));
            return Decoded().musicLevel == c.sent;
        })) << Decoded().musicLevel;
    }
    // The music-mode list picks the effect the board draws from the level.
    auto* modes = dynamic_cast<MComboBox*>(m_dlg->GetControl(LightingPage::kMusicModeId));
    ASSERT_NE(modes, nullptr);
    ASSERT_TRUE(modes->SetCurSel(2));
    Send(LightingPage::kMusicModeId, CN_CLICKED, 2);
    EXPECT_TRUE(PumpUntil([&] {
        sound->Push(std::vector<int16_t>(64, static_cast<int16_t>(100 << 8)));
        return Decoded().musicMode == 2;
    })) << Decoded().musicMode;
    // Another page, or another mode, ends the capture.
    ShowTab(1);
    EXPECT_TRUE(PumpUntil([this] { return !m_page->LevelCaptureRunning(); }));
    ShowTab(3);
    ASSERT_TRUE(PumpUntil([this] { return m_page->LevelCaptureRunning(); }));
    ASSERT_TRUE(m_page->PickMode(4));
    EXPECT_TRUE(PumpUntil([this] { return !m_page->LevelCaptureRunning(); }));
    EXPECT_FALSE(m_page->FrameSourceSet());
}

TEST_F(LightingTest, MusicWithoutASoundServerSaysSoAndGoesOn) {
    OpenOn("k87");
    auto sound = std::make_shared<FakeAudioLoopback::State>();
    sound->FailOpens(true);
    m_page->UseMedia(std::make_unique<FakeAudioLoopback>(sound), nullptr, nullptr);
    ShowTab(3);
    ASSERT_TRUE(m_page->PickMode(8));
    auto* caption = dynamic_cast<MControlFont*>(m_dlg->GetControl(LightingPage::kCaptionId));
    ASSERT_NE(caption, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return caption->GetTitle() == KeyboardDlg::Text(801); }))
        << caption->GetTitle().ToUtf8();
    // The page goes on: another mode is picked and written.
    const int before = CountPrefix("light-written");
    ASSERT_TRUE(m_page->PickMode(2));
    EXPECT_TRUE(WaitWrites(before));
    EXPECT_FALSE(m_page->LevelCaptureRunning());
}

TEST_F(LightingTest, ScreenColoursStreamToTheK104WhileShown) {
    OpenOn("k104");
    auto screen = std::make_shared<FakeScreenCapture::State>();
    screen->paint = [](int, int, int, int) { return 0x00FF0000u; };  // red
    m_page->UseMedia(nullptr, nullptr, std::make_unique<FakeScreenCapture>(screen));
    ShowTab(3);
    ASSERT_TRUE(m_page->PickMode(10));
    EXPECT_TRUE(m_page->FrameSourceSet());
    // Every key of the layout in red in the streamed frame (three bytes a
    // key at its light index: red first).
    EXPECT_TRUE(PumpUntil([this] {
        const auto frame = Decoded().streamFrame;
        return frame.size() >= 3 && frame[0] == 0xFF && frame[1] == 0 && frame[2] == 0;
    }));
    EXPECT_GT(Decoded().streamStarts, 0);
    // The screen mode writes nothing to the board's own lighting.
    EXPECT_EQ(Decoded().lightFirstMode, -1);
    // Leaving the mode removes the worker's frame source.
    ASSERT_TRUE(m_page->PickMode(1));
    EXPECT_FALSE(m_page->FrameSourceSet());
}

TEST_F(LightingTest, ProfileSwitchSendsTheNewProfilesRow) {
    OpenOn("k104");
    // Profile 2 with its own rows: static in green at brightness 2.
    // The switch as the profile list makes it: the store's active profile
    // and the window's.
    m_store.SetActiveProfile(2);
    m_dlg->m_profile = 2;
    {
        LightRecord row;
        m_page->ReloadLighting();  // seeds profile 2
        ASSERT_TRUE(m_store.GetLight(2, 4, row));
        row.brightness = 2;
        row.colorful = 0;
        row.colorValue = 0x00FF00;
        m_store.UpdateLight(2, 4, row);
        m_store.SetActiveLight(2, 4);
    }
    const int before = CountPrefix("light-written");
    m_page->OnProfileSwitched();
    ASSERT_TRUE(WaitWrites(before));
    EXPECT_EQ(m_page->CurrentMode(), 4);
    const auto state = Decoded();
    EXPECT_EQ(state.lightFirstMode, 4);
    ASSERT_EQ(state.lightFirstParams.size(), 5u);
    EXPECT_EQ(state.lightFirstParams[4], 2);
    EXPECT_EQ(state.lightFirstParams[2], 0xFF);
}

// Each row of the option grid sets one 4-bit part of the mode's speed,
// direction or colour index, and the board gets the row.
TEST_F(LightingTest, OptionGridSetsItsPartOfTheRow) {
    OpenOn("k87");
    const int picked = CountPrefix("light-written");
    ASSERT_TRUE(m_page->PickMode(9));  // seeded with speed, direction, index 0
    ASSERT_TRUE(WaitWrites(picked));
    ASSERT_TRUE(m_dlg->GetControl(LightingPage::kOptionId)->IsVisible());
    EXPECT_FALSE(m_dlg->GetControl(LightingPage::kRedId)->IsVisible());
    struct Case {
        unsigned id;
        int speed, direction, colorIndex;
        bool inBoardRange;  // the firmware refuses parts beyond its range
    };
    // Cumulative: each click keeps what the earlier ones set.
    const Case cases[] = {
        {150, 0x01, 0x00, 0x00, true},   // row 1, option 1: speed's low part
        {159, 0x01, 0x02, 0x00, true},   // row 2: direction's low part
        {178, 0x01, 0x02, 0x05, true},   // row 4: colour index's low part
        {166, 0x01, 0x12, 0x05, false},  // row 3: direction's high part
        {185, 0x01, 0x12, 0x45, false},  // row 5: colour index's high part
        {195, 0x61, 0x12, 0x45, false},  // row 6: speed's high part
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const int before = CountPrefix("light-written");
        Send(c.id, CN_CLICKED);
        ASSERT_TRUE(WaitWrites(before));
        const LightRecord row = Row(9);
        EXPECT_EQ(row.speed, c.speed);
        EXPECT_EQ(row.direction, c.direction);
        EXPECT_EQ(row.colorIndex, c.colorIndex);
        if (!c.inBoardRange) continue;
        const auto board = Decoded().lightSecond;
        ASSERT_EQ(board.size(), 6u);
        EXPECT_EQ(board[1], c.colorIndex);
        EXPECT_EQ(board[2], c.direction);
        EXPECT_EQ(board[3], c.speed);
    }
    // The rows show the parts set; a row's label is no option.
    auto* speedHigh = dynamic_cast<CColorButton*>(m_dlg->GetControl(LightingPage::kOptionId + 8 * 5 + 6));
    ASSERT_NE(speedHigh, nullptr);
    EXPECT_EQ(speedHigh->GetCheck(), 1);
    const int before = CountPrefix("light-written");
    Send(LightingPage::kOptionLabelId + 8, CN_CLICKED);
    EXPECT_TRUE(m_dlg->QueuedCommands().empty());
    EXPECT_EQ(CountPrefix("light-written"), before);
    EXPECT_EQ(Row(9).speed, 0x61);
}

// The first family's music controls show the selected music layer, store
// every change and hand it to the visualizer; a layer that says nonsense is
// shown and used in range.
TEST_F(LightingTest, FirstFamilyMusicControlsFollowTheLayer) {
    OpenOn("k104");
    ASSERT_TRUE(PumpUntil([this] { return CountPrefix("music-layer-loaded") > 0; }));
    const int layerId = m_store.GetSelectedMusicLayer(LightingPage::kMusicLayerProfile);
    ASSERT_GT(layerId, 0);
    MusicLayerRecord layer;
    ASSERT_TRUE(m_store.GetMusicLayer(layerId, layer));
    // An RGB keyboard's default layer: the colour circle at gain 300.
    EXPECT_EQ(layer.foreMode, 17);
    EXPECT_EQ(layer.foreAmplitude, 300);
    EXPECT_EQ(layer.backBright, 100);
    auto* amplitude = dynamic_cast<MSlider*>(m_dlg->GetControl(LightingPage::kAmplitudeId));
    auto* bars = dynamic_cast<MComboBox*>(m_dlg->GetControl(LightingPage::kBarSchemeId));
    auto* backs = dynamic_cast<MComboBox*>(m_dlg->GetControl(LightingPage::kBackSchemeId));
    auto* backBrightness = dynamic_cast<MSlider*>(m_dlg->GetControl(LightingPage::kBackBrightnessId));
    ASSERT_TRUE(amplitude && bars && backs && backBrightness);
    EXPECT_EQ(amplitude->GetProgress(), 60);
    EXPECT_EQ(bars->GetCurData(), 17);

    auto sound = std::make_shared<FakeAudioLoopback::State>();
    m_page->UseMedia(nullptr, std::make_unique<FakeAudioLoopback>(sound), nullptr);
    ShowTab(3);
    ASSERT_TRUE(m_page->PickMode(8));
    // Only the first family's controls show on the K104.
    EXPECT_TRUE(amplitude->IsVisible());
    EXPECT_TRUE(bars->IsVisible());
    EXPECT_FALSE(m_dlg->GetControl(LightingPage::kGainId)->IsVisible());
    EXPECT_FALSE(m_dlg->GetControl(LightingPage::kIntervalId)->IsVisible());
    int gain = 0, bar = 0, back = 0, brightness = 0;
    ASSERT_TRUE(m_page->VisualizerParams(gain, bar, back, brightness));
    EXPECT_EQ(gain, 300);
    EXPECT_EQ(bar, 17);

    const int writes = CountPrefix("light-written");
    Send(LightingPage::kAmplitudeId, CN_POS_CHANGED, 20);
    Send(LightingPage::kBackBrightnessId, CN_POS_CHANGED, 40);
    ASSERT_TRUE(bars->SetCurSel(4));
    Send(LightingPage::kBarSchemeId, CN_CLICKED);
    ASSERT_TRUE(backs->SetCurSel(9));
    Send(LightingPage::kBackSchemeId, CN_CLICKED);
    ASSERT_TRUE(m_store.GetMusicLayer(layerId, layer));
    EXPECT_EQ(layer.foreAmplitude, 100);
    EXPECT_EQ(layer.backBright, 40);
    EXPECT_EQ(layer.foreMode, 4);
    EXPECT_EQ(layer.backMode, 9);
    ASSERT_TRUE(m_page->VisualizerParams(gain, bar, back, brightness));
    EXPECT_EQ(std::vector<int>({gain, bar, back, brightness}), std::vector<int>({100, 4, 9, 40}));
    // Nothing of this is a lighting write.
    EXPECT_TRUE(m_dlg->QueuedCommands().empty());
    EXPECT_EQ(CountPrefix("light-written"), writes);

    layer.foreMode = 99;
    layer.foreAmplitude = 100000;
    layer.backMode = -3;
    layer.backBright = 500;
    ASSERT_TRUE(m_store.UpdateMusicLayer(layerId, layer));
    m_page->LoadMusicLayer();
    EXPECT_EQ(amplitude->GetProgress(), 100);
    EXPECT_EQ(backBrightness->GetProgress(), 100);
    EXPECT_EQ(bars->GetCurData(), 20);
    EXPECT_EQ(backs->GetCurData(), 0);
    ASSERT_TRUE(m_page->VisualizerParams(gain, bar, back, brightness));
    EXPECT_EQ(std::vector<int>({gain, bar, back, brightness}), std::vector<int>({500, 20, 0, 100}));
}

// The K104's spectrum is drawn by the worker and recorded only while the
// music mode shows: another tab or another mode closes the recording, and
// showing it again opens it with the next frame.
TEST_F(LightingTest, SpectrumRecordsOnlyWhileShown) {
    OpenOn("k104");
    auto sound = std::make_shared<FakeAudioLoopback::State>();
    m_page->UseMedia(nullptr, std::make_unique<FakeAudioLoopback>(sound), nullptr);
    auto recording = [&] {
        std::lock_guard lock(sound->mutex);
        return sound->open;
    };
    ShowTab(3);
    ASSERT_TRUE(m_page->PickMode(8));
    EXPECT_TRUE(m_page->FrameSourceSet());
    ASSERT_TRUE(PumpUntil(recording));
    // A tone lights the streamed frame.
    EXPECT_TRUE(PumpUntil([&] {
        std::vector<float> tone(960);
        for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<float>(0.5 * std::sin(0.3 * double(i / 2)));
        sound->Push(tone);
        const auto frame = Decoded().streamFrame;
        return std::any_of(frame.begin(), frame.end(), [](int v) { return v >= 0x80; });
    }));
    ShowTab(1);
    EXPECT_FALSE(m_page->FrameSourceSet());
    EXPECT_FALSE(recording());
    ShowTab(3);
    EXPECT_TRUE(PumpUntil(recording));
    ASSERT_TRUE(m_page->PickMode(1));
    EXPECT_FALSE(recording());
}

// The music-interval list sets how often the second family's level is read
// and sent, at a mode pick and while the capture runs.
TEST_F(LightingTest, MusicIntervalSetsTheLevelPeriod) {
    OpenOn("k87");
    auto sound = std::make_shared<FakeAudioLoopback::State>();
    m_page->UseMedia(std::make_unique<FakeAudioLoopback>(sound), nullptr, nullptr);
    ShowTab(3);
    ASSERT_TRUE(m_page->PickMode(8));
    ASSERT_TRUE(PumpUntil([this] { return m_page->LevelCaptureRunning(); }));
    EXPECT_EQ(m_page->LevelPollMs(), 33);
    EXPECT_FALSE(m_dlg->GetControl(LightingPage::kAmplitudeId)->IsVisible());
    auto* interval = dynamic_cast<MComboBox*>(m_dlg->GetControl(LightingPage::kIntervalId));
    ASSERT_NE(interval, nullptr);
    EXPECT_TRUE(interval->IsVisible());
    ASSERT_GE(interval->SelectData(100), 0);
    Send(LightingPage::kIntervalId, CN_CLICKED);
    EXPECT_EQ(m_page->LevelPollMs(), 100);
    // Chosen while another mode shows, it counts from the next music pick.
    ASSERT_TRUE(m_page->PickMode(4));
    ASSERT_GE(interval->SelectData(16), 0);
    ASSERT_TRUE(m_page->PickMode(8));
    ASSERT_TRUE(PumpUntil([this] { return m_page->LevelCaptureRunning(); }));
    EXPECT_EQ(m_page->LevelPollMs(), 16);
}

// No display (or one that keeps the screen to itself): the screen mode
// says so, and says the usual once the screen can be read.
TEST_F(LightingTest, ScreenThatCannotBeReadSaysSo) {
    OpenOn("k104");
    auto screen = std::make_shared<FakeScreenCapture::State>();
    m_page->UseMedia(nullptr, nullptr, std::make_unique<FakeScreenCapture>(screen));
    ShowTab(3);
    ASSERT_TRUE(m_page->PickMode(10));
    auto* caption = dynamic_cast<MControlFont*>(m_dlg->GetControl(LightingPage::kCaptionId));
    ASSERT_NE(caption, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return caption->GetTitle() == KeyboardDlg::Text(429); }))
        << caption->GetTitle().ToUtf8();
    {
        std::lock_guard lock(screen->mutex);
        screen->paint = [](int, int, int, int) { return 0x0000FF00u; };
    }
    EXPECT_TRUE(PumpUntil([&] { return caption->GetTitle() == KeyboardDlg::Text(428); }))
        << caption->GetTitle().ToUtf8();
}

// A mode with a speed animates the picture's preview; one without shows it
// still.
TEST_F(LightingTest, SpeedModesAnimateThePreview) {
    OpenOn("k104");
    auto* picture = dynamic_cast<KeyboardCtrl*>(m_dlg->GetControl(LightingPage::kPictureId));
    ASSERT_NE(picture, nullptr);
    ASSERT_GT(picture->GetKeyCount(), 0);
    for (const auto& [mode, animated] : {std::pair{2, true}, std::pair{4, false}, std::pair{1, true}}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(m_page->PickMode(mode));
        EXPECT_EQ(picture->GetFrameCount() > 1, animated) << picture->GetFrameCount();
    }
    // Shown, the preview moves on.
    ShowTab(3);
    EXPECT_TRUE(PumpUntil([&] { return picture->GetFrameIndex() > 0; }));
    // Out of sight nothing ticks for it: the window's animation timer ends.
    ShowTab(1);
    EXPECT_EQ(m_dlg->GetPaintManager().GetMTimerID(), 0u);
    ShowTab(3);
    EXPECT_NE(m_dlg->GetPaintManager().GetMTimerID(), 0u);
    ASSERT_TRUE(m_page->PickMode(4));
    EXPECT_EQ(m_dlg->GetPaintManager().GetMTimerID(), 0u);
}

// The preview sweeps as long as the speed says (the picture's 10 ms ticks
// per frame for the speed, 48 frames: 5, 4, 3, 2, 1, 1 ticks), but never
// steps more often than every 4 ticks, whatever the speed.
TEST_F(LightingTest, SpeedPreviewKeepsItsPaceInFewerSteps) {
    OpenOn("k104");
    auto* picture = dynamic_cast<KeyboardCtrl*>(m_dlg->GetControl(LightingPage::kPictureId));
    ASSERT_NE(picture, nullptr);
    ASSERT_TRUE(m_page->PickMode(1));
    const int ticksPerFrame[] = {5, 4, 3, 2, 1, 1};
    for (int speed = 0; speed < 6; ++speed) {
        SCOPED_TRACE(speed);
        Send(LightingPage::kSpeedId, CN_POS_CHANGED, static_cast<unsigned>(speed));
        EXPECT_GE(picture->GetTickDivisor(), 4);
        EXPECT_EQ(picture->GetFrameCount() * picture->GetTickDivisor(), 48 * ticksPerFrame[speed]);
    }
}

}  // namespace

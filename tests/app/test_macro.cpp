// The macro page in-process, on a headless window and the simulated boards:
// the list against the store, names refused and kept, the playback settings
// clamped, step edits saved, and a macro a key plays following its changes
// onto the board.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/EventLog.h"
#include "app/KeyboardDlg.h"
#include "app/dialogs/DialogParts.h"
#include "app/pages/MacroPage.h"
#include "app/pages/ProfileNames.h"
#include "device/sim/SimBoardTable.h"
#include "device/sim/SimState.h"
#include "device/sim/SimulatedHid.h"
#include "store/DataStore.h"
#include "tests/support/TestEnv.h"
#include "ui/backend/Platform.h"
#include "ui/control/CRecordList.h"
#include "ui/control/DListBox.h"
#include "ui/control/MEdit.h"
#include "ui/core/Manager.h"
#include "ui/core/UiThread.h"
#include "ui/window/MDialog.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// kKeyA is the key code saved in the key assignment and matched against the simulated board's
// macro slots. kVkA and kVkB are the step values that MacroAB stores and the recording checks
// expect.
constexpr int kKeyA = 0x04;
constexpr int kVkA = 0x41;
constexpr int kVkB = 0x42;

// Returns the first table entry whose deviceInfo equals the model and whose mode is 0. With no
// match it returns a value-initialized spec, which OpenWindow still plugs.
device::sim::SimBoardSpec Board(const std::string& model) {
    for (const auto& simBoard : device::sim::SimBoardTable())
        if (simBoard.deviceInfo == model && simBoard.mode == 0) return simBoard;
    return {};
}

// recordIndex is left at its default here; MacroAB numbers it afterwards so the stored order
// follows the vector.
MacroStepRecord Step(int type, int value, int delay, const char16_t* desc) {
    MacroStepRecord step;
    step.type = type;
    step.value = value;
    step.delayTime = delay;
    step.desc = desc;
    return step;
}

// Each test gets its own temp directory tree, a headless platform, a captured event log, a
// simulated HID and a device manager. OpenWindow must run before any page helper, since m_page
// stays null until then.
class MacroPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string base = testenv::MakeTempDir("macro");
        // The data, config and runtime folders must exist before the XDG variables below point at
        // them.
        for (const char* sub : {"/data", "/config", "/runtime"}) mkdir((base + sub).c_str(), 0700);
        setenv("TASTRA_UI_HEADLESS", "1", 1);
        // The three XDG variables point into this test's own temp tree, so the store and config
        // files of one test are not seen by another.
        setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (base + "/runtime").c_str(), 1);
        m_dataFolder = CString::FromUtf8(base + "/data/");
        // If the platform cannot start, the test is skipped rather than failed, with the init
        // error as its message.
        if (!Platform::Init()) GTEST_SKIP() << Platform::InitError();
        Manager::InitGdiplus();
        // Log lines are appended under m_eventsMutex because the answerer thread reads m_events
        // through Seen while the UI side appends.
        eventlog::SetSink([this](const std::string& line) {
            std::lock_guard lock(m_eventsMutex);
            m_events.push_back(line);
        });
        m_sim = std::make_shared<device::sim::SimulatedHid>();
        m_manager = std::make_unique<device::DeviceManager>(m_sim);
        m_manager->SetCrossProcessLock(false);
    }
    // The dialog goes first, then the sink is detached so no further lines reach m_events. The
    // answerer is joined last so it does not outlive the fixture it captures.
    void TearDown() override {
        m_dlg.reset();
        eventlog::SetSink(nullptr);
        if (m_answerer.joinable()) m_answerer.join();
    }

    // Plugs the board, hands the services to KeyboardDlg, shows it, and waits for the dialog's
    // load lines before looking up the page of tab 2. dynamic_cast yields null, and the assert
    // fails, if that tab is not a MacroPage.
    void OpenWindow(const std::string& model) {
        m_board = m_sim->Plug(Board(model));
        ControllerServices services;
        services.manager = m_manager.get();
        services.store = &m_store;
        services.monitor = m_sim;
        services.dataFolder = m_dataFolder;
        m_dlg = std::make_unique<KeyboardDlg>(std::move(services));
        ASSERT_TRUE(m_dlg->Create(nullptr, u"Tastra", 0x96000000, 0, CRect(0, 0, 1280, 720)));
        m_dlg->ShowWindow(SW_SHOW);
        // Both lines come from the event log, so the page is filled from the store before any test
        // touches it.
        ASSERT_TRUE(PumpUntil("profiles 3"));
        ASSERT_TRUE(PumpUntil("macros 0"));
        m_page = dynamic_cast<MacroPage*>(m_dlg->PageOfTab(2));
        ASSERT_NE(m_page, nullptr);
    }
    // Pumps messages, then checks the log, sleeping 2 ms between rounds, until the line shows up
    // or the timeout passes. A line logged before the last ClearEvents also counts, which is why
    // callers clear before an action whose line may already be in the log.
    bool PumpUntil(const std::string& line, std::chrono::milliseconds timeout = 10s) {
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end) {
            Platform::PumpMessages();
            if (Seen(line)) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }
    // Matches whole lines only, so "macros 0" does not match "macros 02".
    bool Seen(const std::string& line) {
        std::lock_guard lock(m_eventsMutex);
        for (const auto& e : m_events)
            if (e == line) return true;
        return false;
    }
    void ClearEvents() {
        std::lock_guard lock(m_eventsMutex);
        m_events.clear();
    }
    // The next message box that says line is answered once it is up.
    void AnswerWhen(const std::string& line) {
        // Any earlier answerer is joined first, so m_answerer is never assigned while it still
        // holds a running thread.
        if (m_answerer.joinable()) m_answerer.join();
        // Polls every 5 ms for up to 10 s. Once the line is logged, it runs on the UI thread,
        // presses OK on every open message box, and stops after the first round that found one.
        // Callers arm it before the call that shows the box and join it afterwards.
        m_answerer = std::thread([this, line] {
            const auto end = Clock::now() + 10s;
            // Atomic because it is set inside the lambda handed to RunOnUiThread and read by this
            // polling loop.
            std::atomic<bool> done = false;
            while (!done && Clock::now() < end) {
                if (Seen(line))
                    RunOnUiThread([&done] {
                        for (const auto& popup : dlgparts::OpenPopups())
                            if (popup.kind == dlgparts::PopupKind::MessageBox) {
                                popup.dialog->DoOK();
                                done = true;
                            }
                    });
                std::this_thread::sleep_for(5ms);
            }
        });
    }
    void JoinAnswerer() {
        if (m_answerer.joinable()) m_answerer.join();
    }

    // Moves the pointer, then presses and releases button 1 at the same window point, followed by
    // one pump. Work that a handler posts may need more pumping, which is why one test waits on
    // PumpUntil after a click.
    void Click(CPoint pt) {
        HWND hwnd = m_dlg->GetSafeHwnd();
        Platform::InjectMouseMove(hwnd, pt);
        Platform::InjectMouseButton(hwnd, pt, 1, true);
        Platform::InjectMouseButton(hwnd, pt, 1, false);
        Platform::PumpMessages();
    }
    // Row texts in display order, read straight from the list control.
    [[nodiscard]] std::vector<CString> Rows() const {
        std::vector<CString> rows;
        for (int i = 0; i < m_page->List()->GetItemCount(); ++i) rows.push_back(m_page->List()->GetItemText(i));
        return rows;
    }
    // The list keeps each macro id as item data, so the row is found by data, not by text.
    [[nodiscard]] int RowOf(int macroId) const { return m_page->List()->FindItemData(macroId); }
    // Sets the list's current item and calls ShowMacro directly, so a test switches macros without
    // clicking.
    void Select(int macroId) {
        m_page->List()->SetCurData(macroId);
        m_page->ShowMacro(macroId);
    }
    // The stored steps as (value, delay).
    [[nodiscard]] std::vector<std::pair<int, int>> StoredSteps(int macroId) {
        // The pairs come in the order ListMacroSteps returns, which the step-tools test checks
        // equals recordIndex order.
        std::vector<MacroStepRecord> list;
        m_store.ListMacroSteps(macroId, list);
        std::vector<std::pair<int, int>> steps;
        for (const auto& step : list) steps.emplace_back(step.value, step.delayTime);
        return steps;
    }
    // A macro of four steps (A down, A up, B down, B up).
    int MacroAB(const char16_t* name) {
        // The delays 50, 200, 50 and 0 make each step's pair distinct, so a moved or deleted step
        // shows in StoredSteps. Returns the new macro's id.
        const int id = m_store.AddMacro(name);
        std::vector<MacroStepRecord> steps = {Step(2, kVkA, 50, u"A"), Step(3, kVkA, 200, u"A"),
                                              Step(2, kVkB, 50, u"B"), Step(3, kVkB, 0, u"B")};
        for (size_t i = 0; i < steps.size(); ++i) steps[i].recordIndex = static_cast<int>(i);
        m_store.ReplaceMacroSteps(id, steps);
        return id;
    }
    // Key A of the current profile plays the macro; the board gets the table.
    void AssignToKeyA(int macroId) {
        // macroType 3 with macroValue set to the macro id makes the key play that macro.
        // QueueKeyWrite only queues the board write, so callers pump until "keys-written" before
        // reading the board.
        KeyAssignmentRecord record;
        record.profile = m_dlg->m_profile;
        record.keyCode = kKeyA;
        record.macroType = 3;
        record.macroValue = macroId;
        m_store.SaveKeyAssignment(record);
        m_dlg->QueueKeyWrite();
    }
    // The second-family board's macro slot of key A (empty: none).
    [[nodiscard]] std::vector<std::pair<int, int>> SlotOfKeyA() {
        // The board state is decoded anew on each call, so it reflects every write made since the
        // last read.
        for (const auto& slot : device::sim::DecodedState(*m_board).macroSlots)
            if (slot.key == kKeyA) return slot.events;
        return {};
    }
    // Play count of key A's slot, or 0 when the board holds no slot for key A.
    [[nodiscard]] int SlotPlayTimesOfKeyA() {
        for (const auto& slot : device::sim::DecodedState(*m_board).macroSlots)
            if (slot.key == kKeyA) return slot.playTimes;
        return 0;
    }

    CString m_dataFolder;
    // The store is default-constructed per fixture and reaches the dialog by pointer through
    // ControllerServices.
    DataStore m_store;
    // Shared because the same object is also passed to the dialog as services.monitor.
    std::shared_ptr<device::sim::SimulatedHid> m_sim;
    std::shared_ptr<device::sim::SimulatedKeyboard> m_board;
    std::unique_ptr<device::DeviceManager> m_manager;
    std::unique_ptr<KeyboardDlg> m_dlg;
    // Points into the page set of m_dlg, so it is only used while m_dlg exists.
    MacroPage* m_page = nullptr;
    std::mutex m_eventsMutex;
    std::vector<std::string> m_events;
    std::thread m_answerer;
};

}  // namespace

// Each case gives the stored name, a language id, that language's word and the expected display
// name. For example, "Macro 3" in language 1036 with "Makro" shows "Makro 3": the first five
// characters are replaced and the rest kept. "Macros" becomes "Makros" the same way. Language 1031
// keeps the stored name, as do names that do not start with "Macro", including "macro 3" in lower
// case.
TEST(MacroNames, DisplayNameAndNumbers) {
    struct Case {
        const char16_t* stored;
        int language;
        const char16_t* word;
        const char16_t* shown;
    };
    const Case cases[] = {
        {u"Macro 3", 1033, u"Macro", u"Macro 3"},
        {u"Macro 3", 1036, u"Makro", u"Makro 3"},  // the language's word in front of the rest
        {u"Macros", 1036, u"Makro", u"Makros"},    // by its first five characters
        {u"Macro 3", 1031, u"Makro", u"Macro 3"},  // other languages keep the name
        {u"Work macro", 1036, u"Makro", u"Work macro"},
        {u"macro 3", 1033, u"Makro", u"macro 3"},  // case counts
    };
    for (const Case& c : cases)
        EXPECT_EQ(profilenames::MacroDisplayName(c.stored, c.language, c.word), CString(c.shown))
            << CString(c.stored).ToUtf8() << " in " << c.language;
    // Leading digits are read up to the first non-digit ("7x" gives 7). A leading letter or minus
    // sign gives 0, the empty string gives 0, and very large values are capped at 1000000.
    const std::pair<const char16_t*, int> numbers[] = {
        {u"", 0}, {u"42", 42}, {u"7x", 7}, {u"x7", 0}, {u"-3", 0}, {u"99999999999999", 1000000},
    };
    for (const auto& [text, value] : numbers) EXPECT_EQ(MacroPage::ReadNumber(text), value) << CString(text).ToUtf8();
}

TEST_F(MacroPageTest, NewCopyAndCopyAgainMakeUniqueNamesWithTheSameStepsAndSettings) {
    OpenWindow("k87");
    // Each new macro is named "Macro N" and is selected, so after two of them row 1 is current.
    EXPECT_EQ(m_page->OnNewMacro(), 1);
    EXPECT_EQ(m_page->OnNewMacro(), 1);
    EXPECT_EQ(Rows(), (std::vector<CString>{u"Macro 1", u"Macro 2"}));
    EXPECT_EQ(m_page->List()->GetCurSel(), 1);

    const int source = MacroAB(u"A");
    // The last three fields are the playTimes, delayType and delayTime that the checks below read
    // back: 7, 3 and 120.
    MacroRecord settings{source, u"A", 0, 7, 3, 120};
    m_store.UpdateMacroPlayback(settings);
    // Reloads the list with source selected and fills the editor from the store. With delay type 3
    // the fixed-delay edit is enabled.
    m_page->LoadMacroList(source);
    EXPECT_EQ(m_page->SelectedMacro(), source);
    EXPECT_EQ(m_page->Steps()->GetItemCount(), 4);
    EXPECT_EQ(m_page->PlayTimesEdit()->GetEditText(), CString(u"7"));
    EXPECT_EQ(m_page->CheckedDelayType(), 3);
    EXPECT_EQ(m_page->FixedDelayEdit()->GetEditText(), CString(u"120"));
    EXPECT_TRUE(m_page->FixedDelayEdit()->IsEnabled());

    // Copy, then copy again from the menu: the copies are not selected.
    EXPECT_EQ(m_page->OnCopyMacro(m_page->SelectedMacro()), 1);
    // The menu message with kMenuCopyAgain copies again from the source remembered by the last
    // copy. An lParam of 611 does nothing and returns 0.
    EXPECT_EQ(m_dlg->OnWindowMessage(WM_MACRO_MENU, 0, MacroPage::kMenuCopyAgain), 1);
    EXPECT_EQ(m_dlg->OnWindowMessage(WM_MACRO_MENU, 0, 611), 0);
    // Copies take the source name with " - 1", " - 2" appended and land after it, while the
    // selection stays on source.
    EXPECT_EQ(Rows(), (std::vector<CString>{u"Macro 1", u"Macro 2", u"A", u"A - 1", u"A - 2"}));
    EXPECT_EQ(m_page->SelectedMacro(), source);
    // Rows 3 and 4 hold the two copies; each must carry source's playback settings and the same
    // step pairs.
    for (const int row : {3, 4}) {
        const int copy = static_cast<int>(m_page->List()->GetItemData(row));
        MacroRecord stored;
        ASSERT_TRUE(m_store.GetMacro(copy, stored));
        EXPECT_EQ((std::vector<int>{stored.playTimes, stored.delayType, stored.delayTime}),
                  (std::vector<int>{7, 3, 120}));
        EXPECT_EQ(StoredSteps(copy), StoredSteps(source));
    }
    // Showing a macro forgets the copy source: the menu copies nothing.
    Select(source);
    // After Select, the remembered source is 0, so copy-again returns 0 and the row count stays at
    // 5.
    EXPECT_EQ(m_page->CopySource(), 0);
    EXPECT_EQ(m_page->OnMacroMenu(MacroPage::kMenuCopyAgain), 0);
    EXPECT_EQ(m_page->List()->GetItemCount(), 5);
}

TEST_F(MacroPageTest, RefusedNamesShowTheirMessageAndKeepTheStoredName) {
    OpenWindow("k87");
    m_page->OnNewMacro();
    // The single new macro starts as "Macro 1", which the first refused cases fall back to.
    const int id = m_page->SelectedMacro();
    struct Case {
        const char16_t* typed;
        const char* message;  // empty: accepted
        const char16_t* stored;
    };
    const Case cases[] = {
        {u"", "message 330", u"Macro 1"},
        {u"My SHIT keys", "message 621", u"Macro 1"},
        {u"Volley", "", u"Volley"},
        {u"salopette", "message 621", u"Volley"},
    };
    // Each case types into the row, then ends the rename. A refused name returns 0 and both the
    // store and the row go back to the last accepted name, so after "Volley" is kept, the refused
    // "salopette" leaves "Volley". An empty message string marks an accepted name.
    for (const Case& c : cases) {
        ClearEvents();
        const int row = RowOf(id);
        m_page->List()->ModifyItemString(row, c.typed);
        // The answerer is armed before OnRenameEnded, since that call puts up the box that must be
        // closed.
        if (*c.message) AnswerWhen(c.message);
        EXPECT_EQ(m_page->OnRenameEnded(row), *c.message ? 0 : 1) << CString(c.typed).ToUtf8();
        JoinAnswerer();
        if (*c.message) {
            EXPECT_TRUE(Seen(c.message)) << CString(c.typed).ToUtf8();
        }
        MacroRecord stored;
        ASSERT_TRUE(m_store.GetMacro(id, stored));
        EXPECT_EQ(stored.name, CString(c.stored));
        EXPECT_EQ(m_page->List()->GetItemText(row), CString(c.stored));
    }
}

TEST_F(MacroPageTest, PlaybackSettingsAreClampedShownAndStoredAndTheRadiosStoreTheirChoice) {
    OpenWindow("k87");
    m_page->OnNewMacro();
    // The macro from OnNewMacro is the one the page saves to as each case below is applied.
    const int id = m_page->SelectedMacro();
    struct Case {
        const char16_t* playTimes;
        unsigned radio;  // 0: none clicked
        const char16_t* fixedDelay;
        const char16_t* shownPlayTimes;
        int delayType;
        int delayTime;
        const char16_t* shownDelay;
    };
    // Play times are kept within 1 to 99: "0" and "" show 1, and "150" shows 99. With no radio
    // clicked the stored delay type stays 1. kNoDelaysId stores type 2, kFixedDelayRadioId stores
    // type 3 with the typed delay capped at 31000 (99999 gives 31000), and kRecordedDelaysId
    // stores type 1. In that last case the edit still shows the typed "0" while the stored time is
    // 10.
    const Case cases[] = {
        {u"0", 0, u"10", u"1", 1, 10, u"10"},
        {u"150", 0, u"10", u"99", 1, 10, u"10"},
        {u"", 0, u"10", u"1", 1, 10, u"10"},
        {u"42", MacroPage::kNoDelaysId, u"10", u"42", 2, 10, u"10"},
        {u"42", MacroPage::kFixedDelayRadioId, u"99999", u"42", 3, 31000, u"31000"},
        {u"42", MacroPage::kFixedDelayRadioId, u"0", u"42", 3, 0, u"0"},
        {u"5", MacroPage::kRecordedDelaysId, u"0", u"5", 1, 10, u"0"},
    };
    for (const Case& c : cases) {
        const std::string what = CString(c.playTimes).ToUtf8() + "/" + std::to_string(c.radio);
        m_page->PlayTimesEdit()->SetEditText(c.playTimes);
        m_page->FixedDelayEdit()->SetEditText(c.fixedDelay);
        // A radio click goes through the dialog's OnMessage as CN_CLICKED. Without one, the
        // play-times edit end is sent, which saves as well.
        if (c.radio != 0)
            EXPECT_EQ(m_dlg->OnMessage(c.radio, CN_CLICKED, 0, 0), 1) << what;
        else
            EXPECT_EQ(m_dlg->OnMessage(MacroPage::kPlayTimesId, CN_EDIT_END, 0, 0), 1) << what;
        EXPECT_EQ(m_page->PlayTimesEdit()->GetEditText(), CString(c.shownPlayTimes)) << what;
        EXPECT_EQ(m_page->FixedDelayEdit()->GetEditText(), CString(c.shownDelay)) << what;
        // The fixed-delay edit is enabled only while delay type 3 is chosen.
        EXPECT_EQ(m_page->FixedDelayEdit()->IsEnabled() != 0, c.delayType == 3) << what;
        MacroRecord stored;
        ASSERT_TRUE(m_store.GetMacro(id, stored));
        // The expected play count is ReadNumber of the shown text, so what is displayed and what
        // is stored must agree after clamping.
        EXPECT_EQ((std::vector<int>{stored.playTimes, stored.delayType, stored.delayTime}),
                  (std::vector<int>{MacroPage::ReadNumber(c.shownPlayTimes), c.delayType, c.delayTime}))
            << what;
    }
    // The fixed delay's own edit end stores it too.
    Select(id);
    // The radio is clicked first so the fixed-delay edit is enabled before text is typed into it.
    m_dlg->OnMessage(MacroPage::kFixedDelayRadioId, CN_CLICKED, 0, 0);
    m_page->FixedDelayEdit()->SetEditText(u"250");
    // Only the fixed-delay edit's own edit end is sent here, with no radio click after it, so this
    // message alone must store 250.
    m_dlg->OnMessage(MacroPage::kFixedDelayId, CN_EDIT_END, 0, 0);
    MacroRecord stored;
    ASSERT_TRUE(m_store.GetMacro(id, stored));
    EXPECT_EQ(stored.delayTime, 250);
}

TEST_F(MacroPageTest, StepToolsAndDelayEditsAreSavedAndEndsStayPut) {
    OpenWindow("k87");
    const int id = MacroAB(u"AB");
    m_page->LoadMacroList(id);
    CRecordList* steps = m_page->Steps();
    // Re-reads the store on each call, so the checks see what was saved rather than only what the
    // list shows.
    const auto order = [&] { return StoredSteps(id); };
    const std::vector<std::pair<int, int>> original = order();

    // The first step up and the last down change nothing.
    steps->SetCurSel(0);
    // Moving the first step up or the last step down returns 0, leaves the stored order alone and
    // keeps the selection.
    EXPECT_EQ(m_page->OnStepUp(), 0);
    steps->SetCurSel(3);
    EXPECT_EQ(m_page->OnStepDown(), 0);
    EXPECT_EQ(order(), original);
    EXPECT_EQ(steps->GetCurSel(), 3);

    steps->SetCurSel(1);
    // Step 1, (A, 200), swaps with step 2, (B, 50), and the selection follows it to row 2.
    // OnStepUp then moves it back to the original order.
    EXPECT_EQ(m_page->OnStepDown(), 1);
    EXPECT_EQ(steps->GetCurSel(), 2);
    EXPECT_EQ(order(), (std::vector<std::pair<int, int>>{{kVkA, 50}, {kVkB, 50}, {kVkA, 200}, {kVkB, 0}}));
    EXPECT_EQ(m_page->OnStepUp(), 1);
    EXPECT_EQ(order(), original);

    // Delete selects the next step; the last one deleted selects the one
    // before it.
    steps->SetCurSel(0);
    // Deleting row 0 removes (A, 50) and leaves row 0 selected, now the old row 1. Deleting row 2,
    // the last of three, removes (B, 0) and selects row 1.
    EXPECT_EQ(m_page->OnStepDelete(), 1);
    EXPECT_EQ(steps->GetCurSel(), 0);
    steps->SetCurSel(2);
    EXPECT_EQ(m_page->OnStepDelete(), 1);
    EXPECT_EQ(steps->GetCurSel(), 1);
    EXPECT_EQ(order(), (std::vector<std::pair<int, int>>{{kVkA, 200}, {kVkB, 50}}));

    // A delay typed in its cell is stored, at most 31000 ms.
    for (const auto& [typed, kept] : std::vector<std::pair<int, int>>{{99999, 31000}, {31000, 31000}, {0, 0}}) {
        // The delay is set on record item 0 directly. The edit end on kStepsId then saves it,
        // capped at 31000 in both the list item and the store: 99999 gives 31000, while 31000 and
        // 0 are kept.
        steps->GetRecordItems()[0]->delay = typed;
        EXPECT_EQ(m_dlg->OnMessage(MacroPage::kStepsId, CN_EDIT_END, 0, 0), 1);
        EXPECT_EQ(steps->GetRecordItems()[0]->delay, kept);
        EXPECT_EQ(order().at(0).second, kept);
    }
    // The stored order is the record index.
    std::vector<MacroStepRecord> stored;
    m_store.ListMacroSteps(id, stored);
    // After the moves and deletes, recordIndex is renumbered 0 to n-1 in stored order.
    for (size_t i = 0; i < stored.size(); ++i) EXPECT_EQ(stored[i].recordIndex, static_cast<int>(i));
}

TEST_F(MacroPageTest, NothingHappensWithoutASelectedMacro) {
    OpenWindow("k87");
    // A fresh window has no macros, so nothing is selected and the editor controls are disabled.
    EXPECT_EQ(m_page->SelectedMacro(), 0);
    EXPECT_FALSE(m_page->PlayTimesEdit()->IsEnabled());
    EXPECT_FALSE(m_page->Steps()->IsEnabled());
    // Each action returns 0 with nothing selected, and none of them adds a macro, so ListMacros
    // still reports 0.
    EXPECT_EQ(m_page->OnDeleteMacro(), 0);
    EXPECT_EQ(m_page->OnCopyMacro(m_page->SelectedMacro()), 0);
    EXPECT_EQ(m_page->OnRenameMacro(), 0);
    EXPECT_EQ(m_page->SaveMacroPlayback(), 0);
    EXPECT_EQ(m_page->OnStepUp() + m_page->OnStepDown() + m_page->OnStepDelete(), 0);
    EXPECT_EQ(m_page->StartRecording(), 0);
    std::vector<MacroRecord> macros;
    EXPECT_EQ(m_store.ListMacros(macros), 0);
}

// The board holds a macro that a key plays: every change of it goes there
// with no other action, and deleting it clears the key.
TEST_F(MacroPageTest, PlayedMacroFollowsItsChangesOntoTheBoardAndItsDeleteClearsTheKey) {
    OpenWindow("k87");
    const int id = MacroAB(u"AB");
    // A second, unassigned macro with the same four steps, used to show that unplayed macros write
    // nothing.
    const int other = MacroAB(u"Other");
    m_page->LoadMacroList(id);
    AssignToKeyA(id);
    ASSERT_TRUE(PumpUntil("keys-written"));
    // One event per step, so the slot starts with 4.
    const std::vector<std::pair<int, int>> before = SlotOfKeyA();
    ASSERT_EQ(before.size(), 4u);

    // A step deleted: the board's slot shrinks.
    ClearEvents();
    m_page->Steps()->SetCurSel(3);
    ASSERT_EQ(m_page->OnStepDelete(), 1);
    // These checks follow the call with no pumping, so the "macro-write" line and the shorter slot
    // are in place by the time OnStepDelete returns.
    EXPECT_TRUE(Seen("macro-write " + std::to_string(id)));
    EXPECT_EQ(SlotOfKeyA().size(), 3u);

    // The play count changes on the board too.
    m_page->PlayTimesEdit()->SetEditText(u"5");
    // Saving the play count also rewrites the slot, read straight after the call: 5.
    ASSERT_EQ(m_page->SaveMacroPlayback(), 1);
    EXPECT_EQ(SlotPlayTimesOfKeyA(), 5);

    // A macro no key plays writes nothing.
    Select(other);
    ClearEvents();
    m_page->Steps()->SetCurSel(0);
    ASSERT_EQ(m_page->OnStepDelete(), 1);
    // Neither a macro write nor "wait-open" may be logged for a macro no key plays.
    EXPECT_FALSE(Seen("macro-write " + std::to_string(other)));
    EXPECT_FALSE(Seen("wait-open"));

    // Deleting the played macro removes the key's assignment and the slot;
    // the macro before it is shown with its steps.
    Select(id);
    ClearEvents();
    // Deleting the played macro logs "keys-written", removes key A's stored assignment and empties
    // its slot.
    ASSERT_EQ(m_page->OnDeleteMacro(), 1);
    EXPECT_TRUE(Seen("keys-written"));
    KeyAssignmentRecord record;
    EXPECT_FALSE(m_store.GetKeyAssignment(m_dlg->m_profile, 0, kKeyA, record));
    EXPECT_TRUE(SlotOfKeyA().empty());
    // Selection falls to the macro before it in the list, which now has 3 steps because one was
    // deleted above.
    EXPECT_EQ(m_page->SelectedMacro(), other);
    EXPECT_EQ(m_page->Steps()->GetItemCount(), 3);
    // The last one gone: the editor is off.
    ASSERT_EQ(m_page->OnDeleteMacro(), 1);
    EXPECT_EQ(m_page->SelectedMacro(), 0);
    EXPECT_FALSE(m_page->PlayTimesEdit()->IsEnabled());
}

TEST_F(MacroPageTest, FirstFamilyBoardGetsTheChangedMacroToo) {
    // The k104 board keeps macros as user-macro blocks rather than per-key slots, so this reads
    // and decodes each block.
    OpenWindow("k104");
    const int id = MacroAB(u"AB");
    m_page->LoadMacroList(id);
    AssignToKeyA(id);
    ASSERT_TRUE(PumpUntil("keys-written"));
    const auto blocks = [&] {
        std::vector<std::vector<device::sim::SimBlockEvent>> out;
        for (const auto& [slot, block] : device::sim::DecodedState(*m_board).userMacros)
            out.push_back(device::sim::DecodeUserMacroBlock(block));
        return out;
    };
    std::vector<std::vector<device::sim::SimBlockEvent>> held = blocks();
    // One block, holding one event for each of the four steps.
    ASSERT_EQ(held.size(), 1u);
    ASSERT_EQ(held[0].size(), 4u);
    ClearEvents();
    // The new delay is set on step 1's record item, and the edit end is sent with lParam 1. This
    // test pumps until "keys-written" before decoding the blocks again.
    m_page->Steps()->GetRecordItems()[1]->delay = 700;
    ASSERT_EQ(m_dlg->OnMessage(MacroPage::kStepsId, CN_EDIT_END, 0, 1), 1);
    ASSERT_TRUE(PumpUntil("keys-written"));
    held = blocks();
    ASSERT_EQ(held.size(), 1u);
    ASSERT_EQ(held[0].size(), 4u);
    // Still one block of four events, with the second event now carrying the 700 ms delay.
    EXPECT_EQ(held[0][1].delay, 700);
}

TEST_F(MacroPageTest, TypedPlayCountGoesThroughTheWindowDigitsOnly) {
    OpenWindow("k87");
    m_page->OnNewMacro();
    // Tab 2 is selected so the macro page's controls are the ones on screen for the clicks below.
    m_dlg->SelectTab(2);
    const int id = m_page->SelectedMacro();
    HWND hwnd = m_dlg->GetSafeHwnd();
    // This point must fall on the play-times edit in the 1280x720 window for the typed text to
    // reach it. SelectAll lets the text replace what is already there.
    Click(CPoint(540, 310));
    m_page->PlayTimesEdit()->SelectAll();
    Platform::InjectText(hwnd, u"1x50");
    Platform::PumpMessages();
    // The typed "1x50" arrives as "150": the letter is dropped and the unclamped digits are shown
    // until the edit ends.
    EXPECT_EQ(m_page->PlayTimesEdit()->GetEditText(), CString(u"150"));
    // A press on another control ends the edit: stored clamped, shown
    // clamped.
    ClearEvents();
    // The store write is logged as "macro-playback <id>", so the test pumps until that line. The
    // value is then 99, both shown and stored.
    Click(CPoint(200, 600));
    ASSERT_TRUE(PumpUntil("macro-playback " + std::to_string(id)));
    EXPECT_EQ(m_page->PlayTimesEdit()->GetEditText(), CString(u"99"));
    MacroRecord stored;
    ASSERT_TRUE(m_store.GetMacro(id, stored));
    EXPECT_EQ(stored.playTimes, 99);
}

// --- recording ---

namespace {

// USB HID usage codes injected as key presses. kVkLeftShift is the step value that recorded
// left-shift steps are expected to carry.
constexpr unsigned kUsageA = 0x04;
constexpr unsigned kUsageB = 0x05;
constexpr unsigned kUsageLeftShift = 0xE1;
constexpr int kVkLeftShift = 160;

}  // namespace

// Recording runs on a clock the test controls, so step delays come from the times Key passes in.
class MacroRecordingTest : public MacroPageTest {
protected:
    void StartOn(int macroId) {
        Select(macroId);
        // The page reads m_now through this clock, so each step's timing is whatever Key set just
        // before injecting.
        m_page->SetRecordClock([this] { return m_now.load(); });
        ASSERT_EQ(m_page->StartRecording(), 1);
    }
    // m_now is set before the key is injected, so the page reads that instant when it records the
    // key.
    void Key(unsigned usage, bool down, int64_t atMs) {
        m_now = atMs;
        Platform::InjectKeyUsage(m_dlg->GetSafeHwnd(), usage, down);
        Platform::PumpMessages();
    }
    // The stored steps as (type, value, delay).
    [[nodiscard]] std::vector<std::vector<int>> Stored(int macroId) {
        std::vector<MacroStepRecord> list;
        m_store.ListMacroSteps(macroId, list);
        std::vector<std::vector<int>> steps;
        for (const auto& step : list) steps.push_back({step.type, step.value, step.delayTime});
        return steps;
    }
    // Atomic because it is read through the clock callback. It starts at 1000 so the first Key
    // call at 1000 adds no gap.
    std::atomic<int64_t> m_now{1000};
};

// Each step's delay is the time to the next key: A down at 1000 and A up at 1080 give 80, and B
// down at 1280 gives 200. The 60000 ms gap to B up is cut to 31000, and the last step gets 0.
TEST_F(MacroRecordingTest, KeysBecomeStepsOfTheMacroAndTheControlsComeBackAfter) {
    OpenWindow("k87");
    const int id = m_store.AddMacro(u"Rec");
    m_page->LoadMacroList(id);
    StartOn(id);
    EXPECT_TRUE(m_page->Recording());
    EXPECT_FALSE(m_page->List()->IsEnabled());
    EXPECT_FALSE(m_page->PlayTimesEdit()->IsEnabled());
    // Control 49 must be either absent or disabled while recording.
    EXPECT_FALSE(m_dlg->GetControl(49) && m_dlg->GetControl(49)->IsEnabled());
    EXPECT_FALSE(m_dlg->GetControl(MacroPage::kStartId)->IsVisible());
    EXPECT_TRUE(m_dlg->GetControl(MacroPage::kStopId)->IsVisible());
    Key(kUsageA, true, 1000);
    Key(kUsageA, false, 1080);
    Key(kUsageB, true, 1280);
    // A minute's pause is kept as the longest one.
    Key(kUsageB, false, 61280);
    EXPECT_EQ(m_page->Steps()->GetItemCount(), 4);
    EXPECT_EQ(m_dlg->OnMessage(MacroPage::kStopId, CN_CLICKED, 0, 0), 1);
    EXPECT_FALSE(m_page->Recording());
    EXPECT_EQ(Stored(id),
              (std::vector<std::vector<int>>{{2, kVkA, 80}, {3, kVkA, 200}, {2, kVkB, 31000}, {3, kVkB, 0}}));
    EXPECT_TRUE(m_page->List()->IsEnabled());
    EXPECT_TRUE(m_dlg->GetControl(MacroPage::kStartId)->IsVisible());
    EXPECT_FALSE(m_dlg->GetControl(MacroPage::kStopId)->IsVisible());
    // Keys after the stop are the window's again.
    Key(kUsageA, true, 70000);
    Key(kUsageA, false, 70010);
    EXPECT_EQ(Stored(id).size(), 4u);
}

TEST_F(MacroRecordingTest, FocusLossEndsWithKeyUpsAndAReloadDoesNotMoveTheSteps) {
    OpenWindow("k87");
    const int first = m_store.AddMacro(u"First");
    const int target = m_store.AddMacro(u"Target");
    m_page->LoadMacroList(target);
    StartOn(target);
    // Left shift down at 1000 and A down at 1050 give the first step a 50 ms delay.
    Key(kUsageLeftShift, true, 1000);
    Key(kUsageA, true, 1050);
    // A hot-plug's reload while recording (it would show the first macro).
    ClearEvents();
    m_page->Reload();
    Platform::PumpMessages();
    // The page still shows the two recorded steps after the reload.
    EXPECT_EQ(m_page->Steps()->GetItemCount(), 2);
    // The window loses the focus with both keys held.
    m_dlg->OnWindowMessage(WM_ACTIVATE, 0, 0);
    EXPECT_FALSE(m_page->Recording());
    const std::vector<std::vector<int>> steps = Stored(target);
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0], (std::vector<int>{2, kVkLeftShift, 50}));
    EXPECT_EQ(steps[1][0], 2);
    EXPECT_EQ(steps[2][0], 3);
    EXPECT_EQ(steps[2][1], kVkA);
    EXPECT_EQ((std::vector<int>{steps[3][0], steps[3][1]}), (std::vector<int>{3, kVkLeftShift}));
    EXPECT_TRUE(Stored(first).empty());
    // The reload ran after the save.
    EXPECT_TRUE(Seen("macros 2"));
}

TEST_F(MacroRecordingTest, TheLimitStopsWithAMessageAndAFullMacroDoesNotStart) {
    OpenWindow("k87");
    const int id = m_store.AddMacro(u"Long");
    m_page->LoadMacroList(id);
    // Left shift is held while A is pressed and released up to 60 times, 20 ms apart, until
    // recording stops on its own.
    StartOn(id);
    AnswerWhen("message 369");
    Key(kUsageLeftShift, true, 1000);
    for (int i = 0; i < 60 && m_page->Recording(); ++i) {
        Key(kUsageA, true, 1010 + i * 20);
        Key(kUsageA, false, 1020 + i * 20);
    }
    ASSERT_TRUE(PumpUntil("message 369"));
    JoinAnswerer();
    EXPECT_FALSE(m_page->Recording());
    const std::vector<std::vector<int>> steps = Stored(id);
    // The step count must fall between 78 and 80, with left shift's key-up as the final step.
    ASSERT_GE(steps.size(), 78u);
    EXPECT_LE(steps.size(), 80u);
    // Shift is let go at the end: the board never plays it stuck.
    EXPECT_EQ((std::vector<int>{steps.back()[0], steps.back()[1]}), (std::vector<int>{3, kVkLeftShift}));

    // Full: no recording, the message says why.
    ClearEvents();
    AnswerWhen("message 369");
    // The macro is already full, so starting again returns 0 and shows the same message.
    EXPECT_EQ(m_page->StartRecording(), 0);
    JoinAnswerer();
    EXPECT_TRUE(Seen("message 369"));
    EXPECT_FALSE(m_page->Recording());
}

TEST_F(MacroRecordingTest, ReRecordingAPlayedMacroRewritesTheBoard) {
    OpenWindow("k87");
    const int id = MacroAB(u"AB");
    m_page->LoadMacroList(id);
    AssignToKeyA(id);
    ASSERT_TRUE(PumpUntil("keys-written"));
    ASSERT_EQ(SlotOfKeyA().size(), 4u);
    // A recording adds to the steps already there.
    StartOn(id);
    ClearEvents();
    Key(kUsageB, true, 1000);
    Key(kUsageB, false, 1100);
    m_page->StopRecording();
    EXPECT_TRUE(Seen("keys-written"));
    // One B press and release is appended to the four existing steps, so StopRecording's
    // "keys-written" leaves 6 events in key A's slot.
    EXPECT_EQ(SlotOfKeyA().size(), 6u);
}

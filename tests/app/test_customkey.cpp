// The custom key page in-process, on a headless window and the simulated
// boards: the profile list against the store and the board, the key
// assignments with their limits, and the key actions posted to the window.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/EventLog.h"
#include "app/KeyboardDlg.h"
#include "app/dialogs/CustomKeyDlg.h"
#include "app/dialogs/DialogParts.h"
#include "app/pages/CustomKeyPage.h"
#include "app/pages/ProfileNames.h"
#include "device/sim/SimBoardTable.h"
#include "device/sim/SimState.h"
#include "device/sim/SimulatedHid.h"
#include "store/DataStore.h"
#include "tests/fakes/FakeFileDialog.h"
#include "tests/fakes/FakeKeySender.h"
#include "tests/fakes/FakeLauncher.h"
#include "tests/support/TestEnv.h"
#include "ui/backend/Platform.h"
#include "ui/control/CKeyboardTips.h"
#include "ui/control/DListBox.h"
#include "ui/control/KeyFuncControl.h"
#include "ui/control/KeyboardCtrl.h"
#include "ui/control/MComboBox.h"
#include "ui/core/Manager.h"
#include "ui/core/UiThread.h"
#include "ui/window/MDialog.h"
#include "ui/window/MenuWnd.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using device::sim::SimRemapSlot;

// USB HID keyboard usage codes for the A, B and C keys, used both as the keys being assigned and
// as the functions given to them.
constexpr int kKeyA = 0x04;
constexpr int kKeyB = 0x05;
constexpr int kKeyC = 0x06;

// The first simulator table entry with mode 0 whose deviceInfo equals model. When none matches, a
// default-built spec is returned.
device::sim::SimBoardSpec Board(const std::string& model) {
    for (const auto& simBoard : device::sim::SimBoardTable())
        if (simBoard.deviceInfo == model && simBoard.mode == 0) return simBoard;
    return {};
}

// The simulated boards, counting the reports the program sends.
class CountingHid final : public hid::Api {
public:
    // Passes every call through to the simulator. Each device it opens is wrapped in Counted, so
    // all of them add to one shared report count.
    explicit CountingHid(std::shared_ptr<device::sim::SimulatedHid> inner) : m_inner(std::move(inner)) {}
    bool Init() override { return m_inner->Init(); }
    std::vector<hid::DeviceInfo> Enumerate() override { return m_inner->Enumerate(); }
    // A failed open passes through unchanged, leaving the inner call's error code in error.
    std::unique_ptr<hid::Device> Open(const std::string& path, int& error) override {
        auto device = m_inner->Open(path, error);
        if (!device) return nullptr;
        return std::make_unique<Counted>(m_reports, std::move(device));
    }
    // Counts calls to Write and SendFeatureReport since the last Reset. GetFeatureReport reads are
    // not counted.
    [[nodiscard]] int Reports() const { return m_reports; }
    void Reset() { m_reports = 0; }

private:
    // Holds a reference to the parent's counter, so a CountingHid must outlive every device it has
    // opened.
    class Counted final : public hid::Device {
    public:
        Counted(std::atomic<int>& count, std::unique_ptr<hid::Device> inner)
            : m_count(count), m_inner(std::move(inner)) {}
        int Write(const uint8_t* data, size_t length) override {
            ++m_count;
            return m_inner->Write(data, length);
        }
        int SendFeatureReport(const uint8_t* data, size_t length) override {
            ++m_count;
            return m_inner->SendFeatureReport(data, length);
        }
        int GetFeatureReport(uint8_t* data, size_t length) override { return m_inner->GetFeatureReport(data, length); }

    private:
        std::atomic<int>& m_count;
        std::unique_ptr<hid::Device> m_inner;
    };
    std::shared_ptr<device::sim::SimulatedHid> m_inner;
    // Atomic, so the test thread can read the count while another thread adds to it without a data
    // race.
    std::atomic<int> m_reports{0};
};

class CustomKeyTest : public ::testing::Test {
protected:
    // Sends the program's data, config and runtime folders into a fresh temporary folder through
    // the XDG variables and runs the UI headless. The test is skipped when the platform cannot
    // start. Every event-log line is collected, so PumpUntil and Seen can wait for the program's
    // own events. Cross-process locking is turned off for the in-process device manager.
    void SetUp() override {
        const std::string base = testenv::MakeTempDir("customkey");
        for (const char* sub : {"/data", "/config", "/runtime"}) mkdir((base + sub).c_str(), 0700);
        m_base = base;
        setenv("TASTRA_UI_HEADLESS", "1", 1);
        setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (base + "/runtime").c_str(), 1);
        m_dataFolder = CString::FromUtf8(base + "/data/");
        if (!Platform::Init()) GTEST_SKIP() << Platform::InitError();
        Manager::InitGdiplus();
        // The sink may be called from threads other than the test's, so the list is guarded by the
        // mutex.
        eventlog::SetSink([this](const std::string& line) {
            std::lock_guard lock(m_eventsMutex);
            m_events.push_back(line);
        });
        m_sim = std::make_shared<device::sim::SimulatedHid>();
        m_hid = std::make_shared<CountingHid>(m_sim);
        m_manager = std::make_unique<device::DeviceManager>(m_hid);
        m_manager->SetCrossProcessLock(false);
    }
    void TearDown() override {
        // The window is destroyed while the sink is still installed, and the answerer thread is
        // joined before the fixture goes away. A std::thread that is still joinable when destroyed
        // calls std::terminate.
        m_dlg.reset();
        eventlog::SetSink(nullptr);
        if (m_answerer.joinable()) m_answerer.join();
    }

    // Plugs in the model's simulated board, builds the window around the fixture's store and
    // manager, and waits until the profile list has loaded three profiles. The custom key page is
    // tab 1. Its file dialog is replaced by a fake whose answer the tests set, while the page
    // keeps ownership of it.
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
        ASSERT_TRUE(PumpUntil("profiles 3"));
        m_page = dynamic_cast<CustomKeyPage*>(m_dlg->PageOfTab(1));
        ASSERT_NE(m_page, nullptr);
        auto dialog = std::make_unique<FakeFileDialog>();
        m_files = dialog.get();
        m_page->SetFileDialog(std::move(dialog));
    }
    // Keeps pumping UI messages every 2 ms until the exact event line has been logged or the
    // timeout passes. It returns false on timeout.
    bool PumpUntil(const std::string& line, std::chrono::milliseconds timeout = 10s) {
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end) {
            Platform::PumpMessages();
            if (Seen(line)) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }
    // Needs an exact match of the whole line, so "profiles 3" does not match "profiles 30".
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
    // The next message box or confirmation that says line is answered (OK
    // or cancel) once it is up.
    void AnswerWhen(const std::string& line, bool ok) {
        // The previous answerer must be joined before a new thread is assigned, because assigning
        // to a joinable std::thread terminates the program.
        if (m_answerer.joinable()) m_answerer.join();
        // Runs on its own thread because the page call under test blocks in a modal box on the
        // test thread. The thread polls every 5 ms for up to 10 s. Once the line has been logged,
        // each poll presses OK or Cancel on every open message box, and done ends the loop.
        m_answerer = std::thread([this, line, ok] {
            const auto end = Clock::now() + 10s;
            std::atomic<bool> done = false;
            while (!done && Clock::now() < end) {
                if (Seen(line))
                    RunOnUiThread([ok, &done] {
                        for (const auto& popup : dlgparts::OpenPopups())
                            if (popup.kind == dlgparts::PopupKind::MessageBox) {
                                ok ? popup.dialog->DoOK() : popup.dialog->DoCancel();
                                done = true;
                            }
                    });
                std::this_thread::sleep_for(5ms);
            }
        });
    }
    // Once the key dialog is up, chooses the value with that data and
    // presses OK; a refusal's message is then answered and the dialog closed.
    void ChooseInKeyDialog(int data) {
        // Old events are cleared, so a "message 293" left from an earlier choice is not mistaken
        // for a refusal of this one.
        ClearEvents();
        if (m_answerer.joinable()) m_answerer.join();
        // A small state machine that polls every 5 ms for up to 10 s. Step 0 waits for the key
        // dialog, selects the matching row and clicks OK. Step 1 answers a refusal's message box.
        // Step 2 cancels the dialog left open. Step 3 is done.
        m_answerer = std::thread([this, data] {
            const auto end = Clock::now() + 10s;
            std::atomic<int> step = 0;
            while (step < 3 && Clock::now() < end) {
                RunOnUiThread([this, data, &step] {
                    for (const auto& popup : dlgparts::OpenPopups()) {
                        auto* dialog = dynamic_cast<CustomKeyDlg*>(popup.dialog);
                        if (dialog && step == 0) {
                            step = 1;
                            MComboBox* values = dialog->ValueList();
                            // If no row carries data, the current selection stays as it was.
                            for (int row = 0; row < values->GetItemCount(); ++row)
                                if (values->GetItemData(row) == data) values->SetCurSel(row);
                            dialog->OnMessage(CustomKeyDlg::kOkId, CN_CLICKED, 0, 0);
                            // With no popup left after OK, the choice was accepted and no refusal
                            // will follow.
                            if (dlgparts::OpenPopups().empty()) step = 3;
                            return;
                        }
                        if (popup.kind == dlgparts::PopupKind::MessageBox && step == 1) {
                            step = 2;
                            popup.dialog->DoOK();
                            return;
                        }
                        if (dialog && step == 2) {
                            step = 3;
                            dialog->DoCancel();
                            return;
                        }
                    }
                    if (step == 1 && !Seen("message 293")) step = 3;  // the dialog closed with OK
                });
                std::this_thread::sleep_for(5ms);
            }
        });
    }
    void JoinAnswerer() {
        if (m_answerer.joinable()) m_answerer.join();
    }

    // The row texts in the order the list shows them.
    [[nodiscard]] std::vector<CString> Rows() const {
        std::vector<CString> rows;
        for (int i = 0; i < m_page->List()->GetItemCount(); ++i) rows.push_back(m_page->List()->GetItemText(i));
        return rows;
    }
    // Each row's item data, which is the profile id that row stands for.
    [[nodiscard]] std::vector<int> Ids() const {
        std::vector<int> ids;
        for (int i = 0; i < m_page->List()->GetItemCount(); ++i)
            ids.push_back(static_cast<int>(m_page->List()->GetItemData(i)));
        return ids;
    }
    // The profile the page shows is current, active in the store and
    // selected in the list.
    void ExpectShown(int profile) {
        EXPECT_EQ(m_dlg->m_profile, profile);
        EXPECT_EQ(m_store.GetActiveProfile(), profile);
        EXPECT_EQ(m_page->List()->GetCurData(), profile);
    }
    // The second-family board's remap slots as (key, target), empty slots
    // left out, against the picked and disabled keys of the profile.
    void ExpectBoardHolds(int profile) {
        std::vector<std::pair<int, int>> board;
        for (const SimRemapSlot& slot : device::sim::DecodedState(*m_board).remapSlots)
            if (slot.key != 0) board.emplace_back(slot.key, slot.target);
        std::vector<KeyAssignmentRecord> list;
        m_store.ListKeyAssignments(profile, 0, list);
        std::vector<std::pair<int, int>> stored;
        for (const auto& r : list)
            if (r.macroType == 1 || r.macroType == 2)
                stored.emplace_back(r.keyCode, r.macroType == 1 ? 1 : r.macroValue);
        std::sort(board.begin(), board.end());
        std::sort(stored.begin(), stored.end());
        EXPECT_EQ(board, stored);
    }
    // Presses the picker item with that code for the key.
    void Pick(int key, int code) {
        // Makes key the selected key, then clicks the centre of the picker item with that code. An
        // empty rectangle means the picker has no such item, and the assert stops the test there.
        m_dlg->m_selKey = key;
        KeyFuncControl* picker = m_page->Picker();
        const CRect rc = picker->GetItemRect(picker->FindItem(code));
        ASSERT_FALSE(rc.IsRectEmpty());
        picker->OnControlLButtonDown(0, CPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
    }
    // The number of assignments the store lists for the profile, with 0 as the second argument as
    // in the other store calls.
    int AssignmentCount(int profile) {
        std::vector<KeyAssignmentRecord> list;
        return m_store.ListKeyAssignments(profile, 0, list);
    }

    std::string m_base;
    CString m_dataFolder;
    DataStore m_store;
    std::shared_ptr<device::sim::SimulatedHid> m_sim;
    std::shared_ptr<CountingHid> m_hid;
    std::shared_ptr<device::sim::SimulatedKeyboard> m_board;
    std::unique_ptr<device::DeviceManager> m_manager;
    std::unique_ptr<KeyboardDlg> m_dlg;
    // These point into objects owned by m_dlg and the page, so they are valid only while the
    // window exists.
    CustomKeyPage* m_page = nullptr;
    FakeFileDialog* m_files = nullptr;
    std::mutex m_eventsMutex;
    std::vector<std::string> m_events;
    std::thread m_answerer;
};

TEST(ProfileNames, DisplayNameFollowsTheInterfaceLanguage) {
    struct Case {
        const char16_t* stored;
        int language;
        const char16_t* shown;
    };
    // The word "Profile" or "Profil" at the start of the stored name is swapped for the base of
    // the language: "Profilage" in 1033 becomes "Profileage". A name without that start, such as
    // "Work", is left alone.
    const Case cases[] = {
        {u"Profile 4", 1036, u"Profil 4"},   {u"Profil 4", 1033, u"Profile 4"}, {u"Profiles", 1036, u"Profils"},
        {u"Profile 4", 1033, u"Profile 4"},  {u"Profil 4", 1036, u"Profil 4"},  {u"Work", 1036, u"Work"},
        {u"Profilage", 1033, u"Profileage"},
    };
    for (const Case& c : cases) {
        // Language 1036 uses "Profil" as the base word; any other language uses "Profile".
        const CString base = c.language == 1036 ? CString(u"Profil") : CString(u"Profile");
        EXPECT_EQ(profilenames::DisplayName(c.stored, c.language, base), CString(c.shown))
            << CString(c.stored).ToUtf8() << " in " << c.language;
    }
}

TEST(ProfileNames, MacroNamesReadWithTheLanguagesMacroWord) {
    struct Case {
        const char16_t* stored;
        int language;
        const char16_t* word;
        const char16_t* shown;
    };
    // Only a leading, case-matching "Macro" is replaced by word, and only in 1036 and 1033. It
    // stays unchanged in 2052, in lower case, later in the name ("My Macro") or when word is
    // empty.
    const Case cases[] = {
        {u"Macro 4", 1036, u"Makro", u"Makro 4"},   {u"Macros", 1033, u"Makro", u"Makros"},
        {u"Macro 4", 2052, u"Makro", u"Macro 4"},   {u"macro 4", 1033, u"Makro", u"macro 4"},
        {u"My Macro", 1033, u"Makro", u"My Macro"}, {u"Macro 4", 1033, u"", u"Macro 4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(profilenames::MacroDisplayName(c.stored, c.language, c.word), CString(c.shown))
            << CString(c.stored).ToUtf8() << " in " << c.language;
}

TEST(ProfileNames, UniqueNameTakesTheFirstGapAndTheFilterIgnoresCase) {
    // The lowest free number is taken: with 1 and 3 in use, the result is 2. The existing names
    // are compared case-sensitively, so "profile 1" does not use up "Profile 1".
    EXPECT_EQ(profilenames::MakeUniqueName({u"Profile 1", u"Profile 3"}, u"Profile"), CString(u"Profile 2"));
    EXPECT_EQ(profilenames::MakeUniqueName({u"profile 1"}, u"Profile"), CString(u"Profile 1"));
    EXPECT_EQ(profilenames::MakeUniqueName({}, u"Profil"), CString(u"Profil 1"));
    EXPECT_EQ(profilenames::BlockedWords().size(), 15u);
    // The blocked-word check ignores case and also finds a word inside a longer name.
    EXPECT_TRUE(profilenames::CheckBlockedName(u"My SHIT keys"));
    EXPECT_TRUE(profilenames::CheckBlockedName(u"他妈"));
    EXPECT_FALSE(profilenames::CheckBlockedName(u"Gaming"));
}

TEST(KeyActions, WebAddressKeepsItsSchemeAndABareNameGetsHttps) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"https://x.org", u"https://x.org"}, {u"http://www.x.org/a", u"http://www.x.org/a"},
        {u"www.x.org", u"https://www.x.org"}, {u"x.org/path?q=1", u"https://x.org/path?q=1"},
        {u"  x.org ", u"https://x.org"},      {u"", u""},
        {u"ftp://x.org", u"ftp://x.org"},  // kept as written; the launcher refuses it
    };
    for (const auto& [desc, address] : cases)
        EXPECT_EQ(CustomKeyPage::WebAddressFor(desc), CString(address)) << CString(desc).ToUtf8();
}

TEST_F(CustomKeyTest, FreshStoreHasThreeProfilesTheFirstActive) {
    OpenWindow("k87");
    // A new store starts with three profiles, listed in order.
    EXPECT_EQ(Rows(), (std::vector<CString>{u"Profile 1", u"Profile 2", u"Profile 3"}));
    ExpectShown(Ids().at(0));
}

TEST_F(CustomKeyTest, SwitchAddAndDeleteKeepTheBoardOnTheShownProfile) {
    OpenWindow("k87");
    const std::vector<int> ids = Ids();
    // Profile 2 gets a remapped key; the switch writes its whole table.
    KeyAssignmentRecord record;
    record.profile = ids[1];
    record.keyCode = kKeyA;
    record.macroType = 2;
    record.macroValue = kKeyB;
    // Written straight into the store, behind the page's back, so the switch must read the whole
    // table from the store to get A onto the board.
    m_store.SaveKeyAssignment(record);
    m_page->List()->SetCurSel(1);
    m_page->OnProfileClicked();
    ExpectShown(ids[1]);
    ExpectBoardHolds(ids[1]);
    // The key picture marks A as assigned once profile 2 is shown.
    EXPECT_EQ(m_page->KeyPicture()->GetKeyCheck(kKeyA), 1);

    // Add: the gap is filled and the new, empty profile is active and on
    // the board.
    m_page->OnAddProfile();
    ASSERT_EQ(Rows().size(), 4u);
    EXPECT_EQ(Rows().back(), CString(u"Profile 4"));
    const int added = Ids().back();
    ExpectShown(added);
    ExpectBoardHolds(added);

    // Delete cancelled: nothing changes. Confirmed: the row before becomes
    // active and goes to the board.
    AnswerWhen("confirm 290", false);
    // A cancelled confirmation makes the call return 0 and deletes nothing.
    EXPECT_EQ(m_page->OnDeleteProfile(), 0);
    JoinAnswerer();
    EXPECT_EQ(Rows().size(), 4u);
    // Clears the first confirmation's line, so the second answerer waits for the second
    // confirmation.
    ClearEvents();
    // Row 2 holds ids[2]. Deleting it makes ids[1], the row before, the shown profile.
    m_page->List()->SetCurSel(2);
    AnswerWhen("confirm 290", true);
    EXPECT_EQ(m_page->OnDeleteProfile(), 1);
    JoinAnswerer();
    EXPECT_EQ(Ids(), (std::vector<int>{ids[0], ids[1], added}));
    ExpectShown(ids[1]);
    ExpectBoardHolds(ids[1]);
}

TEST_F(CustomKeyTest, DeletingTheFirstProfileSelectsTheNewFirst) {
    OpenWindow("k87");
    const std::vector<int> ids = Ids();
    m_page->List()->SetCurSel(0);
    AnswerWhen("confirm 290", true);
    // The first row has no row before it, so the row that moves into first place, ids[1], is
    // shown.
    m_page->OnDeleteProfile();
    JoinAnswerer();
    ExpectShown(ids[1]);
}

TEST_F(CustomKeyTest, AddIsRefusedAtTwoHundredProfiles) {
    OpenWindow("k87");
    // 197 extra profiles plus the three seeded ones give exactly 200.
    for (int i = 4; i <= 200; ++i) {
        ProfileRecord record;
        record.name = CString::FormatUtf8("Extra %d", i);
        m_store.AddProfile(record);
    }
    // The store was changed behind the page, so the list has to be loaded again before the limit
    // can be tested.
    m_page->LoadProfileList();
    ASSERT_EQ(Rows().size(), 200u);
    const int active = m_store.GetActiveProfile();
    AnswerWhen("message 295", true);
    // At 200 profiles, adding is refused with message 295: no profile is added and the active one
    // stays.
    EXPECT_EQ(m_page->OnAddProfile(), 0);
    JoinAnswerer();
    std::vector<ProfileRecord> all;
    EXPECT_EQ(m_store.ListProfiles(all), 200);
    EXPECT_EQ(m_store.GetActiveProfile(), active);
}

TEST_F(CustomKeyTest, RenameRefusesEmptyAndBlockedNames) {
    OpenWindow("k87");
    const int id = Ids().at(0);
    m_page->List()->SetCurSel(0);
    for (const char16_t* bad : {u"", u"My Shit"}) {
        ClearEvents();
        // The row's text is edited as a rename would, then the rename's end is handled. Empty text
        // and a blocked word are refused with message 330, the row goes back to its old name and
        // the store keeps it.
        m_page->List()->ModifyItemString(0, bad);
        AnswerWhen("message 330", true);
        EXPECT_EQ(m_page->OnRenameEnded(), 0);
        JoinAnswerer();
        EXPECT_EQ(Rows().at(0), CString(u"Profile 1"));
        CString stored;
        ASSERT_TRUE(m_store.GetProfileName(id, stored));
        EXPECT_EQ(stored, CString(u"Profile 1"));
    }
    m_page->List()->ModifyItemString(0, u"Gaming");
    EXPECT_EQ(m_page->OnRenameEnded(), 1);
    CString stored;
    ASSERT_TRUE(m_store.GetProfileName(id, stored));
    EXPECT_EQ(stored, CString(u"Gaming"));
}

// A reload that finds the same profiles leaves the list alone: a rename
// being typed stays open with its text; a changed list is filled anew.
TEST_F(CustomKeyTest, AReloadKeepsARenameBeingTypedUnlessTheProfilesChanged) {
    OpenWindow("k87");
    DListBox* list = m_page->List();
    // The selected row is the active profile's.
    const int row = list->GetCurSel();
    ASSERT_GE(row, 0);
    // Opens the inline rename editor on the active profile's row.
    ASSERT_EQ(m_page->OnRenameProfile(), 1);
    ASSERT_NE(list->GetEdit(), nullptr);
    ASSERT_EQ(list->GetEditRow(), row);
    list->GetEdit()->SetText(u"Half typ");
    // The same three profiles come back, so the editor stays on its row with the half-typed text.
    m_page->Reload();
    ASSERT_TRUE(PumpUntil("profiles 3"));
    ASSERT_EQ(list->GetEditRow(), row);
    EXPECT_EQ(list->GetEdit()->GetText(), CString(u"Half typ"));
    EXPECT_EQ(list->GetCurSel(), row);

    ProfileRecord added;
    added.name = u"Added elsewhere";
    ASSERT_GT(m_store.AddProfile(added), 0);
    // Cleared, so "profiles 4" must come from this reload.
    ClearEvents();
    m_page->Reload();
    ASSERT_TRUE(PumpUntil("profiles 4"));
    // A profile added elsewhere changes the list, so it is filled anew and the rename editor is
    // gone.
    EXPECT_EQ(list->GetEditRow(), -1);
    EXPECT_EQ(Rows().back(), CString(u"Added elsewhere"));
}

TEST_F(CustomKeyTest, PickedKeyIsWrittenAloneAndTheLimitHolds) {
    OpenWindow("k87");
    const int profile = m_dlg->m_profile;
    // Picking C for A stores a remap (type 2, value C), marks A on the key picture and logs
    // "key-assigned 2".
    Pick(kKeyA, kKeyC);
    EXPECT_TRUE(Seen("key-assigned 2"));
    KeyAssignmentRecord stored;
    ASSERT_TRUE(m_store.GetKeyAssignment(profile, 0, kKeyA, stored));
    EXPECT_EQ(stored.macroType, 2);
    EXPECT_EQ(stored.macroValue, kKeyC);
    EXPECT_EQ(m_page->KeyPicture()->GetKeyCheck(kKeyA), 1);
    ExpectBoardHolds(profile);

    // Disable one, restore it.
    m_dlg->m_selKey = kKeyB;
    // Disabling stores type 1 for B. Restoring removes it again, so only A's assignment is left.
    EXPECT_EQ(m_page->OnKeyMenu(CustomKeyPage::kMenuDisable), 1);
    ASSERT_TRUE(m_store.GetKeyAssignment(profile, 0, kKeyB, stored));
    EXPECT_EQ(stored.macroType, 1);
    ExpectBoardHolds(profile);
    EXPECT_EQ(m_page->OnKeyMenu(CustomKeyPage::kMenuRestore), 1);
    EXPECT_EQ(m_page->KeyPicture()->GetKeyCheck(kKeyB), 0);
    EXPECT_EQ(AssignmentCount(profile), 1);
    ExpectBoardHolds(profile);

    // Ten picked keys: an eleventh, or another function for one of the ten,
    // is refused and changes nothing.
    for (int key = 0x07; key < 0x07 + 9; ++key) Pick(key, kKeyC);
    ASSERT_EQ(AssignmentCount(profile), 10);
    // 0x20 would be an eleventh key, and A already has a function. Both are refused with message
    // 367, and no report reaches the board.
    for (const int key : {0x20, kKeyA}) {
        ClearEvents();
        m_hid->Reset();
        AnswerWhen("message 367", true);
        Pick(key, kKeyB);
        JoinAnswerer();
        EXPECT_TRUE(Seen("message 367"));
        EXPECT_EQ(m_hid->Reports(), 0);
    }
    ASSERT_TRUE(m_store.GetKeyAssignment(profile, 0, kKeyA, stored));
    EXPECT_EQ(stored.macroValue, kKeyC);
    EXPECT_EQ(AssignmentCount(profile), 10);

    // A one-key change sends that key's slot, not the table: fewer reports
    // than a whole write of the same ten keys.
    m_hid->Reset();
    m_dlg->QueueKeyWrite();
    const int whole = m_hid->Reports();
    m_hid->Reset();
    m_dlg->m_selKey = 0x07;
    EXPECT_EQ(m_page->OnKeyMenu(CustomKeyPage::kMenuRestore), 1);
    const int single = m_hid->Reports();
    EXPECT_GT(single, 0);
    EXPECT_LT(single * 5, whole) << single << " of " << whole;
    ExpectBoardHolds(profile);
    // Picks 0x07 again, which brings the count back to ten before the disable check.
    Pick(0x07, kKeyC);
    // The disable item counts the picked keys too.
    ClearEvents();
    m_dlg->m_selKey = 0x30;
    AnswerWhen("message 367", true);
    // Disabling 0x30 would make an eleventh assignment, so it is refused with message 367 as well.
    EXPECT_EQ(m_page->OnKeyMenu(CustomKeyPage::kMenuDisable), 0);
    JoinAnswerer();
    EXPECT_EQ(AssignmentCount(profile), 10);
}

TEST_F(CustomKeyTest, KeyDialogStoresMacrosWithStepsAndSpecialFunctionsUpToTheLimit) {
    OpenWindow("k87");
    const int profile = m_dlg->m_profile;
    const int empty = m_store.AddMacro(u"Empty");
    const int full = m_store.AddMacro(u"Full");
    MacroStepRecord down;
    down.macroId = full;
    // The first step type after the delay type counts as a key step, so "Full" has one key step
    // and "Empty" has none.
    down.type = DataStore::kDelayStepType + 1;  // a key step
    down.value = 0x04;
    m_store.AddMacroSteps({down});

    // A macro without key steps is refused; the key keeps no assignment.
    m_dlg->m_selKey = kKeyA;
    // The macro without key steps is refused with message 293. The answerer then closes the
    // dialog, and OnKeyMenu returns 0.
    ChooseInKeyDialog(empty);
    EXPECT_EQ(m_page->OnKeyMenu(CustomKeyPage::kMenuMacro), 0);
    JoinAnswerer();
    EXPECT_TRUE(Seen("message 293"));
    EXPECT_EQ(AssignmentCount(profile), 0);

    ChooseInKeyDialog(full);
    EXPECT_EQ(m_page->OnKeyMenu(CustomKeyPage::kMenuMacro), 1);
    JoinAnswerer();
    KeyAssignmentRecord stored;
    ASSERT_TRUE(m_store.GetKeyAssignment(profile, 0, kKeyA, stored));
    // A macro assignment is type 3, holding the macro's id as value and its name as desc.
    EXPECT_EQ(stored.macroType, 3);
    EXPECT_EQ(stored.macroValue, full);
    EXPECT_EQ(stored.macroDesc, CString(u"Full"));

    // Special functions fill the count to twelve; the next is refused
    // before the dialog opens.
    for (int key = 0x10; key < 0x10 + 11; ++key) {
        m_dlg->m_selKey = key;
        ChooseInKeyDialog(key - 0x10 + 1);
        EXPECT_EQ(m_page->OnKeyMenu(CustomKeyPage::kMenuSpecial), 1);
        JoinAnswerer();
    }
    ASSERT_TRUE(m_store.GetKeyAssignment(profile, 0, 0x11, stored));
    EXPECT_EQ(stored.macroType, 7);
    EXPECT_EQ(stored.macroValue, 2);
    ASSERT_EQ(AssignmentCount(profile), 12);
    ClearEvents();
    m_dlg->m_selKey = 0x30;
    AnswerWhen("message 363", true);
    // A thirteenth is refused with message 363 before the dialog opens, which the missing
    // "custom-key-dialog 7" event shows.
    EXPECT_EQ(m_page->OnKeyMenu(CustomKeyPage::kMenuSpecial), 0);
    JoinAnswerer();
    EXPECT_FALSE(Seen("custom-key-dialog 7"));
    EXPECT_EQ(AssignmentCount(profile), 12);
}

TEST_F(CustomKeyTest, KeyThatCannotBeCustomisedIsRefused) {
    OpenWindow("k87");
    // Key code 255 cannot be customised: message 365 is shown and nothing is stored.
    m_dlg->m_selKey = 255;
    AnswerWhen("message 365", true);
    EXPECT_EQ(m_page->ApplyPickedFunction(), 0);
    JoinAnswerer();
    EXPECT_EQ(AssignmentCount(m_dlg->m_profile), 0);
}

TEST_F(CustomKeyTest, ClosingThePopupsClosesTheKeyMenuWithoutAChoiceAndHidesTheKeyTip) {
    OpenWindow("k87");
    KeyboardCtrl* picture = m_page->KeyPicture();
    CPoint at;
    // Key rectangles are relative to the picture, so the picture's own rectangle is added to get
    // window coordinates. Null entries are skipped.
    for (KEY_INFO* key : picture->GetKeyItems())
        if (key && key->keyValue == static_cast<DWORD>(kKeyA))
            at = CPoint(picture->GetRect().left + key->rect.CenterPoint().x,
                        picture->GetRect().top + key->rect.CenterPoint().y);
    ASSERT_NE(at, CPoint());
    // The key's tip shows on the second move within it.
    picture->OnControlMouseMove(0, at);
    picture->OnControlMouseMove(0, at + CPoint(1, 0));
    ASSERT_NE(picture->GetTipWindow(), nullptr);
    ASSERT_TRUE(picture->GetTipWindow()->IsWindowVisible());
    // A key with no assignment: its name, the picture's title, its name.
    EXPECT_EQ(picture->GetTipWindow()->GetLine1(), CString(u"Default function"));
    picture->OnControlRButtonUp(0, at);
    ASSERT_TRUE(PumpUntil("key-menu"));
    ASSERT_EQ(MenuWnd::OpenMenuCount(), 1u);
    // As when the worker's write ends or the program quits.
    m_dlg->ClosePopups();
    EXPECT_FALSE(picture->GetTipWindow()->IsWindowVisible());
    const auto end = Clock::now() + 10s;
    while (MenuWnd::OpenMenuCount() != 0 && Clock::now() < end) {
        Platform::PumpMessages();
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(MenuWnd::OpenMenuCount(), 0u);
    // No "key-assigned 0" event and no stored assignment: closing the menu makes no choice.
    EXPECT_FALSE(Seen("key-assigned 0"));
    EXPECT_EQ(AssignmentCount(m_dlg->m_profile), 0);
}

TEST_F(CustomKeyTest, ProfileKeyActionSwitchesFullyAndOnlyToAStoredProfile) {
    OpenWindow("k87");
    const std::vector<int> ids = Ids();
    KeyAssignmentRecord record;
    record.profile = ids[2];
    record.keyCode = kKeyA;
    record.macroType = 2;
    record.macroValue = kKeyC;
    m_store.SaveKeyAssignment(record);
    // Kind 11 extra data holds the target profile's id as text. "9999" is no stored profile, "3x"
    // is not a number, and 123456 is no extra-data id at all.
    const int unknown = m_store.AddKeyExtraData(u"gone", u"9999", 11);
    const int garbage = m_store.AddKeyExtraData(u"bad", u"3x", 11);
    const int good = m_store.AddKeyExtraData(u"Profile 3", CString::FromInt(ids[2]), 11);
    for (const int id : {unknown, garbage, 123456}) {
        // Each bad action is handled (returns 1) but leaves the first profile shown.
        EXPECT_EQ(m_dlg->OnWindowMessage(WM_KEY_ACTION, 0, id), 1);
        ExpectShown(ids[0]);
    }
    // The valid action switches fully: the profile becomes current, active and selected, and its
    // table is on the board.
    EXPECT_EQ(m_dlg->OnWindowMessage(WM_KEY_ACTION, 0, good), 1);
    ExpectShown(ids[2]);
    ExpectBoardHolds(ids[2]);
}

TEST_F(CustomKeyTest, ProgramAndWebActionsGoToTheLauncher) {
    OpenWindow("k87");
    auto launcher = std::make_unique<FakeLauncher>();
    FakeLauncher* fake = launcher.get();
    m_page->SetLauncher(std::move(launcher));
    const int program = m_store.AddKeyExtraData(u"Editor", u"/usr/bin/editor", 8);
    const int web = m_store.AddKeyExtraData(u"x.org", CString(), 9);
    const int emptyWeb = m_store.AddKeyExtraData(CString(), CString(), 9);
    for (const int id : {program, web, emptyWeb, 999999}) EXPECT_EQ(m_dlg->OnWindowMessage(WM_KEY_ACTION, 0, id), 1);
    EXPECT_EQ(fake->programs, (std::vector<CString>{u"/usr/bin/editor"}));
    EXPECT_EQ(fake->addresses, (std::vector<CString>{u"https://x.org"}));
    ExpectShown(Ids().at(0));
}

TEST_F(CustomKeyTest, TextActionPastesAndGivesTheClipboardBack) {
    OpenWindow("k87");
    auto sender = std::make_unique<FakeKeySender>();
    FakeKeySender* fake = sender.get();
    fake->readClipboard = [] { return Platform::GetClipboardText(); };
    m_page->SetKeySender(std::move(sender));
    const int text = m_store.AddKeyExtraData(u"Kind regards", CString(), 10);
    const int empty = m_store.AddKeyExtraData(CString(), CString(), 10);
    // Kind 10 pastes its name as text. An empty text pastes nothing.
    EXPECT_EQ(m_dlg->OnWindowMessage(WM_KEY_ACTION, 0, empty), 1);
    EXPECT_TRUE(fake->pasted.empty());
    // Without a clipboard that can be set, the text is not pasted.
    if (!Platform::SetClipboardText(u"mine")) {
        // No clipboard: nothing is pasted.
        EXPECT_EQ(m_dlg->OnWindowMessage(WM_KEY_ACTION, 0, text), 1);
        EXPECT_TRUE(fake->pasted.empty());
        return;
    }
    EXPECT_EQ(m_dlg->OnWindowMessage(WM_KEY_ACTION, 0, text), 1);
    // Two pastes in a row both go through. After the "clipboard-restored" event, the clipboard
    // again holds what the user had put on it.
    EXPECT_EQ(m_dlg->OnWindowMessage(WM_KEY_ACTION, 0, text), 1);
    EXPECT_EQ(fake->pasted, (std::vector<CString>{u"Kind regards", u"Kind regards"}));
    ASSERT_TRUE(PumpUntil("clipboard-restored"));
    EXPECT_EQ(Platform::GetClipboardText(), CString(u"mine"));
}

TEST_F(CustomKeyTest, ExportThenImportAddsAnActiveProfileOnTheBoard) {
    OpenWindow("k87");
    const int profile = m_dlg->m_profile;
    Pick(kKeyA, kKeyC);
    const std::string path = m_base + "/Keys.xml";
    m_files->answer = CString::FromUtf8(path);
    // The export writes the shown profile, with A's remap, to the path the fake dialog answers.
    EXPECT_EQ(m_page->OnExportProfile(), 1);
    EXPECT_NE(testenv::ReadFile(path).find("key_code"), std::string::npos);

    // The import reads the same file back as a new profile named after the file, "Keys". The new
    // profile is shown and on the board, with as many assignments as the profile it came from.
    EXPECT_EQ(m_page->OnImportProfile(), 1);
    ASSERT_EQ(Rows().size(), 4u);
    EXPECT_EQ(Rows().back(), CString(u"Keys"));
    const int imported = Ids().back();
    ExpectShown(imported);
    EXPECT_EQ(AssignmentCount(imported), AssignmentCount(profile));
    ExpectBoardHolds(imported);
    // The lighting page follows: the new profile has its lighting rows.
    EXPECT_GT(m_store.CountLights(imported), 0);

    // A refused file leaves the list, the store and the board as they were.
    testenv::WriteFile(m_base + "/bad.xml", "<profile><keyitems><item");
    m_files->answer = CString::FromUtf8(m_base + "/bad.xml");
    AnswerWhen("import-failed", true);
    EXPECT_EQ(m_page->OnImportProfile(), 1);
    JoinAnswerer();
    EXPECT_EQ(Rows().size(), 4u);
    std::vector<ProfileRecord> all;
    EXPECT_EQ(m_store.ListProfiles(all), 4);
    ExpectShown(imported);
    ExpectBoardHolds(imported);
}

}  // namespace

// The settings page in-process on a headless window with the simulated
// boards: the live language switch over every page (no text of the other
// language left anywhere), the board's picture, start at login, the factory
// reset of both families (and without a board), and the update buttons and
// the download's cancel against an update server inside the test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cwctype>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/AppSettings.h"
#include "app/EventLog.h"
#include "app/KeyboardDlg.h"
#include "app/Language.h"
#include "app/Startup.h"
#include "app/dialogs/DialogParts.h"
#include "app/dialogs/DownloadDlg.h"
#include "app/pages/CustomKeyPage.h"
#include "app/pages/LightingPage.h"
#include "app/pages/PageList.h"
#include "app/pages/SettingsPage.h"
#include "device/sim/SimBoardTable.h"
#include "device/sim/SimState.h"
#include "device/sim/SimulatedHid.h"
#include "model/KeyboardCatalogue.h"
#include "store/DataStore.h"
#include "tests/support/TestEnv.h"
#include "tests/updater/TestHttpServer.h"
#include "tests/updater/ZipBuilder.h"
#include "ui/backend/Platform.h"
#include "ui/control/CCheckButton.h"
#include "ui/control/DListBox.h"
#include "ui/control/KeyFuncControl.h"
#include "ui/control/KeyboardCtrl.h"
#include "ui/control/MButton.h"
#include "ui/control/MComboBox.h"
#include "ui/control/MControlFont.h"
#include "ui/control/MListBox.h"
#include "ui/control/MTabCtrl.h"
#include "ui/control/MText.h"
#include "ui/control/UpgradeButton.h"
#include "ui/core/MCanvas.h"
#include "ui/core/Manager.h"
#include "ui/core/UiThread.h"
#include "ui/window/MDialog.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using testhttp::Response;

constexpr unsigned kPageTitleId = 39;
constexpr unsigned kStatusId = 55;
// The check box's own square and the gap after it.
constexpr int kCheckBoxInset = 30;

// Returns the table entry whose deviceInfo names the model in mode 0; an unknown model yields a
// default-built spec.
device::sim::SimBoardSpec Board(const std::string& model) {
    for (const auto& simBoard : device::sim::SimBoardTable())
        if (simBoard.deviceInfo == model && simBoard.mode == 0) return simBoard;
    return {};
}

// How the next message boxes are answered.
enum class Answer { Ok, Cancel };

// Runs the real KeyboardDlg in-process, headless, over a SimulatedHid that the test plugs boards
// into. Every event-log line goes into m_events, which the waits poll. Any message box or close
// prompt is answered on the UI thread as m_answer says, after m_onPopup has seen it.
class SettingsPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_base = testenv::MakeTempDir("settings-page");
        for (const char* sub : {"/data", "/config", "/runtime"}) mkdir((m_base + sub).c_str(), 0700);
        // These variables are set before Platform::Init and before any window opens, so the
        // settings file, the data store and the runtime folder found through them lie under
        // m_base.
        setenv("TASTRA_UI_HEADLESS", "1", 1);
        setenv("XDG_DATA_HOME", (m_base + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_base + "/config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (m_base + "/runtime").c_str(), 1);
        setenv("LANG", "en_US.UTF-8", 1);
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        // The language is a global; each test starts from English.
        g_languageId = kLanguageEnglish;
        m_dataFolder = CString::FromUtf8(m_base + "/data/");
        if (!Platform::Init()) GTEST_SKIP() << Platform::InitError();
        Manager::InitGdiplus();
        // Every message box is answered as the test says once it is up.
        eventlog::SetSink([this](const std::string& line) {
            {
                // The lock lets the sink's appends and Seen and ClearEvents share one list.
                std::lock_guard lock(m_eventsMutex);
                m_events.push_back(line);
            }
            // The answer is posted with RunOnUiThread, not given inside the sink, so the box is
            // handled on the UI thread once it is up.
            if (line == "message-box" || line == "close-prompt") RunOnUiThread([this] { AnswerBoxes(); });
        });
        m_sim = std::make_shared<device::sim::SimulatedHid>();
        m_manager = std::make_unique<device::DeviceManager>(m_sim);
        m_manager->SetCrossProcessLock(false);
    }
    void TearDown() override {
        // The window goes before the sink is cleared, so events raised while it closes still reach
        // this fixture.
        m_dlg.reset();
        eventlog::SetSink(nullptr);
        g_languageId = kLanguageEnglish;
    }

    void AnswerBoxes() {
        for (const dlgparts::OpenPopup& popup : dlgparts::OpenPopups()) {
            // Wait boxes are left alone; every other box is shown to m_onPopup first and then
            // answered.
            if (popup.kind == dlgparts::PopupKind::Wait) continue;
            if (m_onPopup) m_onPopup(*popup.dialog);
            // The close prompt is only ever dismissed.
            if (popup.kind == dlgparts::PopupKind::Prompt)
                popup.dialog->DoCancel();
            else if (m_answer == Answer::Ok)
                popup.dialog->DoOK();
            else
                popup.dialog->DoCancel();
        }
    }

    // The window uses the fixture's manager, store, simulated monitor and data folder, at 1280 x
    // 720.
    void OpenWindow() {
        ControllerServices services;
        services.manager = m_manager.get();
        services.store = &m_store;
        services.monitor = m_sim;
        services.dataFolder = m_dataFolder;
        m_dlg = std::make_unique<KeyboardDlg>(std::move(services));
        ASSERT_TRUE(m_dlg->Create(nullptr, u"Tastra", 0x96000000, 0, CRect(0, 0, 1280, 720)));
        m_dlg->ShowWindow(SW_SHOW);
    }
    // Pumps, checks, then sleeps 2 ms, until done is true or the timeout (15 s by default) passes;
    // the check follows each pump, so at least one pump always runs.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 15s) {
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end) {
            Platform::PumpMessages();
            if (done()) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }
    bool PumpUntil(const std::string& line, std::chrono::milliseconds timeout = 15s) {
        return PumpUntil([&] { return Seen(line); }, timeout);
    }
    // Lines must match exactly: "status 61" does not match "status 610".
    bool Seen(const std::string& line) {
        std::lock_guard lock(m_eventsMutex);
        for (const auto& e : m_events)
            if (e == line) return true;
        return false;
    }
    // Clearing keeps an event from an earlier window or loop pass from satisfying the next wait.
    void ClearEvents() {
        std::lock_guard lock(m_eventsMutex);
        m_events.clear();
    }
    SettingsPage& Page() { return *dynamic_cast<SettingsPage*>(m_dlg->PageOfTab(5)); }
    // "<missing>" never equals a real title, so a missing control fails the comparison instead of
    // crashing.
    CString TitleOf(unsigned id) {
        auto* control = dynamic_cast<MControlFont*>(m_dlg->GetControl(id));
        return control ? control->GetTitle() : CString(u"<missing>");
    }
    // The control notification as the toolkit delivers it.
    long Click(unsigned id) { return m_dlg->OnMessage(id, CN_CLICKED, 0, 0); }
    // Every text of every page, of the boxes they open, fits its control
    // in both languages (with the window open on a board).
    void CheckEveryTextFits();
    // Reads the variable as SetUp left it, so the path lies in the test's config folder.
    std::string ConfigFile(const std::string& name) { return std::string(std::getenv("XDG_CONFIG_HOME")) + "/" + name; }

    std::string m_base;
    CString m_dataFolder;
    DataStore m_store;
    std::shared_ptr<device::sim::SimulatedHid> m_sim;
    std::unique_ptr<device::DeviceManager> m_manager;
    std::unique_ptr<KeyboardDlg> m_dlg;
    // Read by AnswerBoxes each time a box opens; tests change it between clicks.
    std::atomic<Answer> m_answer{Answer::Ok};
    // Sees each box and prompt before it is answered (UI thread).
    std::function<void(MDialog&)> m_onPopup;
    std::mutex m_eventsMutex;
    std::vector<std::string> m_events;
};

TEST_F(SettingsPageTest, LanguageSwitchRelabelsThePagesAndTheFrameAndBack) {
    m_sim->Plug(Board("k87"));
    OpenWindow();
    // "reloaded" marks the window as having read the plugged board.
    ASSERT_TRUE(PumpUntil("reloaded"));
    m_dlg->SelectTab(5);
    Platform::PumpMessages();
    // Controls with the text ids they must show.
    const std::vector<std::pair<unsigned, int>> labels = {
        {SettingsPage::kHeadingId, 150},
        {SettingsPage::kAutostartId, 151},
        {SettingsPage::kFactoryResetId, 153},
        {SettingsPage::kSoftwareUpdateId, 156},
        {SettingsPage::kFirmwareUpdateId, 157},
        {kStatusId, 60},
        {kPageTitleId, 56},
    };
    std::vector<CString> english;
    for (const auto& [id, text] : labels) {
        SCOPED_TRACE(id);
        // Before any switch, each control shows the English text of its id; these titles are kept
        // to compare with later.
        EXPECT_EQ(KeyboardDlg::Text(text), TitleOf(id));
        english.push_back(TitleOf(id));
    }

    auto* list = dynamic_cast<MComboBox*>(m_dlg->GetControl(SettingsPage::kLanguageId));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(2, list->GetItemCount());
    EXPECT_EQ(kLanguageEnglish, list->GetCurData());
    for (const int language : {kLanguageFrench, kLanguageEnglish}) {
        SCOPED_TRACE(language);
        // Choosing the row alone changes nothing; the click notification that follows runs the
        // switch, and 1 means it was handled.
        list->SelectData(language);
        EXPECT_EQ(1, Click(SettingsPage::kLanguageId));
        EXPECT_EQ(language, g_languageId.load());
        // The switch is also written to the settings store.
        EXPECT_EQ(language, ReadLanguageSetting());
        for (size_t i = 0; i < labels.size(); ++i) {
            SCOPED_TRACE(labels[i].first);
            const CString shown = TitleOf(labels[i].first);
            EXPECT_EQ(LoadLanguageString(kDialogSection, labels[i].second), shown);
            // In French every title must differ from its English one, and after switching back
            // every title must equal it again, which shows the switch runs both ways.
            EXPECT_EQ(language == kLanguageEnglish, shown == english[i]);
        }
        // Every label of the page fits its control in this language (the
        // check box's text sits right of its box).
        MCanvas canvas(1, 1);
        // Each control with the space its own drawing takes before the text: the check box's
        // square and gap, 0 elsewhere.
        for (const auto& [id, inset] :
             std::vector<std::pair<unsigned, int>>{{SettingsPage::kHeadingId, 0},
                                                   {SettingsPage::kAutostartId, kCheckBoxInset},
                                                   {SettingsPage::kFactoryResetId, 0},
                                                   {SettingsPage::kSoftwareUpdateId, 0},
                                                   {SettingsPage::kFirmwareUpdateId, 0}}) {
            auto* control = dynamic_cast<MControlFont*>(m_dlg->GetControl(id));
            ASSERT_NE(control, nullptr);
            const CSize size = canvas.MeasureString(control->GetTitle(), control->GetDrawFont());
            // Measured unwrapped: the text plus the inset must fit the control's width on one
            // line.
            EXPECT_LE(size.cx + inset, control->GetRect().Width()) << control->GetTitle().ToUtf8();
            EXPECT_LE(size.cy, control->GetRect().Height()) << control->GetTitle().ToUtf8();
        }
    }
}

// The texts of one language file's dialog section.
std::map<int, std::string> DialogTexts(int language) {
    // Reads <DataRoot>/language/<id>.lan line by line and keeps key=value lines of the [KB.DIALOG]
    // section whose key is all digits: "150=Settings" gives texts[150] = "Settings", while
    // "abc=x", "=x" and lines with no "=" are dropped.
    std::map<int, std::string> texts;
    const std::string file = testenv::ReadFile(testenv::DataRoot() + "/language/" + std::to_string(language) + ".lan");
    bool inSection = false;
    size_t start = 0;
    while (start < file.size()) {
        size_t end = file.find('\n', start);
        if (end == std::string::npos) end = file.size();
        std::string line = file.substr(start, end - start);
        start = end + 1;
        // CRLF files leave a trailing '\r' that would otherwise end up in the text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            // Any other header ends the section, so same-numbered keys of other sections are not
            // read.
            inSection = line == "[KB.DIALOG]";
            continue;
        }
        const size_t eq = line.find('=');
        if (!inSection || eq == std::string::npos || eq == 0) continue;
        const std::string key = line.substr(0, eq);
        if (key.find_first_not_of("0123456789") == std::string::npos) texts[std::stoi(key)] = line.substr(eq + 1);
    }
    return texts;
}

// A text as the language file holds it: numbered names ("Profile 2",
// "Area 1") and a percentage lose their number.
std::string Unnumbered(std::string text) {
    // "Brightness 50 %" loses " %", giving "Brightness 50", and then its trailing number, giving
    // "Brightness"; "Profile 2" gives "Profile". A text of digits alone has no space and is kept.
    if (text.size() > 2 && text.compare(text.size() - 2, 2, " %") == 0) text.resize(text.size() - 2);
    const size_t space = text.find_last_of(' ');
    if (space != std::string::npos && space + 1 < text.size() &&
        text.find_first_not_of("0123456789", space + 1) == std::string::npos)
        text.resize(space);
    return text;
}

// The picker's items that carry a language text (the others are key and
// function names, the same in every language).
constexpr int kPickerItemsWithTexts[] = {249, 242, 240, 232, 238, 236, 237, 239, 234,
                                         233, 235, 241, 246, 245, 243, 244, 248, 247};

// Every language text the user can see under `root` as it stands: titles,
// tooltips, rows of lists and combo boxes, the picker's described items,
// the key tips' lines, the tab captions. (Key names come from the layout.)
std::vector<std::string> VisibleTexts(MControl* root) {
    // Walks the tree depth first; a hidden control stops the walk, so nothing under it counts.
    // Empty texts are dropped only at the end, then each text is passed through Unnumbered so it
    // compares with the language file's.
    std::vector<CString> texts;
    std::function<void(MControl*)> walk = [&](MControl* c) {
        if (!c->IsVisible()) return;
        if (auto* font = dynamic_cast<MControlFont*>(c)) texts.push_back(font->GetTitle());
        texts.push_back(c->GetTooltip());
        if (auto* combo = dynamic_cast<MComboBox*>(c))
            for (int i = 0; i < combo->GetItemCount(); ++i) texts.push_back(combo->GetItemText(i));
        if (auto* list = dynamic_cast<MListBox*>(c))
            for (int i = 0; i < list->GetItemCount(); ++i) texts.push_back(list->GetItemText(i));
        if (auto* picker = dynamic_cast<KeyFuncControl*>(c))
            for (const int code : kPickerItemsWithTexts) texts.push_back(picker->GetItemName(picker->FindItem(code)));
        if (auto* picture = dynamic_cast<KeyboardCtrl*>(c))
            for (const KEY_INFO* key : picture->GetKeyItems()) {
                texts.push_back(key->tipLine1);
                texts.push_back(key->tipLine2);
            }
        if (auto* tabs = dynamic_cast<MTabCtrl*>(c))
            for (int i = 0; i < tabs->GetItemCount(); ++i)
                if (TabItemInfo* item = tabs->GetItemInfo(i); item && item->visible) {
                    texts.push_back(item->title);
                    texts.push_back(item->tooltip);
                }
        // The lock holds the child lists still while they are walked.
        std::lock_guard lock(c->GetControlsLock());
        for (auto* children : {&c->GetAreas(), &c->GetControls()})
            for (MControl* child : *children) walk(child);
    };
    walk(root);
    std::vector<std::string> shown;
    for (const CString& text : texts)
        if (!text.IsEmpty()) shown.push_back(Unnumbered(text.ToUtf8()));
    return shown;
}

// The same over the whole window.
std::vector<std::string> VisibleTexts(KeyboardDlg& dlg) {
    // The window's top-level areas and controls, each walked with everything under it.
    std::vector<std::string> shown;
    // The UI thread is the caller: nothing changes the lists meanwhile.
    for (auto* controls : {&dlg.GetPaintManager().GetAreas(), &dlg.GetPaintManager().GetControls()})
        for (MControl* c : *controls) {
            std::vector<std::string> more = VisibleTexts(c);
            shown.insert(shown.end(), more.begin(), more.end());
        }
    return shown;
}

TEST_F(SettingsPageTest, ALanguageSwitchLeavesNoTextOfTheOtherLanguageOnAnyPage) {
    m_sim->Plug(Board("k87"));
    OpenWindow();
    ASSERT_TRUE(PumpUntil("reloaded"));
    // Texts only one of the languages has (the same word in both, such as
    // "Macros", tells nothing).
    const auto english = DialogTexts(kLanguageEnglish);
    const auto french = DialogTexts(kLanguageFrench);
    std::set<std::string> englishOnly;
    std::set<std::string> frenchOnly;
    std::set<std::string> all;
    // englishOnly is every English text that no French entry has, and frenchOnly the reverse; a
    // word the same in both ends up in neither set.
    for (const auto& [id, text] : french) all.insert(text);
    for (const auto& [id, text] : english)
        if (!all.count(text)) englishOnly.insert(text);
    all.clear();
    for (const auto& [id, text] : english) all.insert(text);
    for (const auto& [id, text] : french)
        if (!all.count(text)) frenchOnly.insert(text);

    auto* list = dynamic_cast<MComboBox*>(m_dlg->GetControl(SettingsPage::kLanguageId));
    ASSERT_NE(list, nullptr);
    for (const int language : {kLanguageFrench, kLanguageEnglish}) {
        SCOPED_TRACE(language);
        // The language box is on tab 5, so that tab is shown before each switch.
        m_dlg->SelectTab(5);
        list->SelectData(language);
        ASSERT_EQ(1, Click(SettingsPage::kLanguageId));
        const std::set<std::string>& stale = language == kLanguageFrench ? englishOnly : frenchOnly;
        const std::set<std::string>& fresh = language == kLanguageFrench ? frenchOnly : englishOnly;
        // Every page the board has, the frame with it.
        for (const int tab : {0, 1, 2, 3, 5}) {
            // Missing tabs and placeholder pages have no texts of their own to check.
            KeyboardPage* page = m_dlg->PageOfTab(tab);
            if (!page || dynamic_cast<PlaceholderPage*>(page)) continue;
            SCOPED_TRACE(tab);
            m_dlg->SelectTab(tab);
            Platform::PumpMessages();
            // The whole window is checked, frame included: no text only the old language has may
            // remain.
            for (const std::string& text : VisibleTexts(*m_dlg)) EXPECT_EQ(0u, stale.count(text)) << text;
            // The page's own texts were seen, not only the frame's.
            int relabelled = 0;
            // Only texts under the page's container count here, so a relabelled frame alone would
            // leave relabelled at 0.
            for (const std::string& text : VisibleTexts(m_dlg->GetControl(page->ContainerId())))
                relabelled += static_cast<int>(fresh.count(text));
            EXPECT_GT(relabelled, 0) << "no text of the language on the page";
        }
    }
}

// One text a control shows, the font it lays it out with and the box it
// must fit (wrapped to the box's width when the control wraps it).
struct LaidOutText {
    // The control's class name and id, printed with a failure.
    std::string where;
    CString text;
    MFont font;
    CRect box;
    // True when the control wraps the text to the box's width; it is then measured wrapped and
    // checked word by word.
    bool wraps = false;
};

// Every text the controls under `root` lay out, as each lays it out.
void CollectLaidOutTexts(MControl* c, std::vector<LaidOutText>& out) {
    // A hidden control lays out nothing, and neither do its children.
    if (!c->IsVisible()) return;
    const std::string where =
        std::string(CString(c->GetClassNameW()).ToUtf8()) + " " + std::to_string(c->GetControlID());
    // Icon items have no text; each other picker item is checked wrapped inside its own rectangle.
    if (auto* picker = dynamic_cast<KeyFuncControl*>(c)) {
        for (int i = 0; i < picker->GetItemCount(); ++i)
            if (!picker->IsIconItem(i))
                out.push_back(
                    {where + " item", picker->GetItemName(i), picker->GetItemFont(i), picker->GetItemRect(i), true});
    } else if (auto* rows = dynamic_cast<MListBox*>(c)) {
        // Each row's text right of its mark.
        for (int i = 0; i < rows->GetItemCount(); ++i) {
            CRect box = rows->RowRect(i);
            // The row's text starts kTextMargin to the right of the row's left edge.
            box.left += MListBox::kTextMargin;
            out.push_back({where + " row", rows->GetItemText(i), rows->GetDrawFont(), box});
        }
    } else if (auto* combo = dynamic_cast<MComboBox*>(c)) {
        // Each row is shown in the box once chosen.
        for (int i = 0; i < combo->GetItemCount(); ++i)
            out.push_back({where + " row", combo->GetItemText(i), combo->GetDrawFont(), combo->GetTextRect()});
    } else if (auto* tabs = dynamic_cast<MTabCtrl*>(c)) {
        // Each visible tab's caption must fit that tab's own rectangle in the title font.
        for (int i = 0; i < tabs->GetItemCount(); ++i)
            if (TabItemInfo* item = tabs->GetItemInfo(i); item && item->visible)
                out.push_back({where + " tab", item->title, tabs->GetTitleFont(), item->rect});
    } else if (auto* label = dynamic_cast<MText*>(c)) {
        // A label wraps only when it is multi-line.
        out.push_back({where, label->GetTitle(), label->GetDrawFont(), label->GetRect(), label->IsMultiLine() != 0});
    } else if (auto* box = dynamic_cast<CCheckButton*>(c)) {
        CRect rect = box->GetRect();
        // The check box's text starts after its square and gap.
        rect.left += kCheckBoxInset;
        out.push_back({where, box->GetTitle(), box->GetDrawFont(), rect});
    } else if (auto* button = dynamic_cast<MButton*>(c)) {
        out.push_back({where, button->GetTitle(), button->GetDrawFont(), button->GetRect()});
    }
    // Children are visited under the same lock as in VisibleTexts.
    std::lock_guard lock(c->GetControlsLock());
    for (auto* children : {&c->GetAreas(), &c->GetControls()})
        for (MControl* child : *children) CollectLaidOutTexts(child, out);
}

// Whether a text fits its box as its control lays it out; says which does
// not. Empty texts count for nothing.
bool Fits(MCanvas& canvas, const LaidOutText& t) {
    // An empty text returns false, so it does not count toward the callers' measured totals.
    if (t.text.IsEmpty()) return false;
    // Wrapped text is measured at the box's width, so only its height can overflow unless one word
    // is wider than the box.
    const CSize size = t.wraps ? canvas.MeasureString(t.text, t.font, t.box.Width(), kTextWordWrap)
                               : canvas.MeasureString(t.text, t.font);
    EXPECT_LE(size.cx, t.box.Width()) << t.where << ": " << t.text.ToUtf8();
    EXPECT_LE(size.cy, t.box.Height()) << t.where << ": " << t.text.ToUtf8();
    // Wrapped text breaks between words (at a space, or where a capital
    // starts one, as in "NumLock"), never inside one.
    if (!t.wraps) return true;
    // Splits at spaces and where a capital follows a lower-case letter: "NumLock on" gives "Num",
    // "Lock" and "on". Each word must fit the box's width alone, since a wider word would be
    // broken inside itself.
    std::vector<std::u16string> words(1);
    const std::u16string& all = t.text.str();
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i] == u' ' || (i > 0 && std::iswupper(all[i]) && std::iswlower(all[i - 1]))) words.emplace_back();
        if (all[i] != u' ') words.back().push_back(all[i]);
    }
    for (const std::u16string& word : words)
        EXPECT_LE(canvas.MeasureString(CString(word), t.font).cx, t.box.Width())
            << t.where << ": " << CString(word).ToUtf8() << " of " << t.text.ToUtf8();
    return true;
}

// The window is closed and the board unplugged after each model, so the second model opens a fresh
// window.
TEST_F(SettingsPageTest, EveryTextFitsItsControlOnEveryPageInBothLanguages) {
    // Both families: their layouts place the pages' controls differently.
    for (const char* model : {"k87", "k104"}) {
        SCOPED_TRACE(model);
        ClearEvents();
        auto board = m_sim->Plug(Board(model));
        OpenWindow();
        ASSERT_TRUE(PumpUntil("reloaded"));
        CheckEveryTextFits();
        m_dlg.reset();
        m_sim->Unplug(board);
        // The check ends in French; English is restored for the next model.
        g_languageId = kLanguageEnglish;
    }
}

void SettingsPageTest::CheckEveryTextFits() {
    auto* list = dynamic_cast<MComboBox*>(m_dlg->GetControl(SettingsPage::kLanguageId));
    ASSERT_NE(list, nullptr);
    MCanvas canvas(1, 1);
    for (const int language : {kLanguageEnglish, kLanguageFrench}) {
        SCOPED_TRACE(language);
        m_dlg->SelectTab(5);
        list->SelectData(language);
        ASSERT_EQ(1, Click(SettingsPage::kLanguageId));
        // Unlike the stale-text test, tab 4 is checked here too when it holds a real page.
        for (const int tab : {0, 1, 2, 3, 4, 5}) {
            KeyboardPage* page = m_dlg->PageOfTab(tab);
            if (!page || dynamic_cast<PlaceholderPage*>(page)) continue;
            SCOPED_TRACE(tab);
            m_dlg->SelectTab(tab);
            Platform::PumpMessages();
            std::vector<LaidOutText> texts;
            // Appends to texts, so calling it again after each lighting mode adds that mode's
            // labels too.
            auto collect = [&] {
                // The UI thread is the caller: nothing changes the lists meanwhile.
                for (auto* controls : {&m_dlg->GetPaintManager().GetAreas(), &m_dlg->GetPaintManager().GetControls()})
                    for (MControl* c : *controls) CollectLaidOutTexts(c, texts);
            };
            collect();
            // The lighting page shows the labels of one effect at a time.
            if (auto* lighting = dynamic_cast<LightingPage*>(page)) {
                auto* modes = dynamic_cast<MListBox*>(m_dlg->GetControl(LightingPage::kModeListId));
                ASSERT_NE(modes, nullptr);
                for (int row = 0; row < modes->GetItemCount(); ++row) {
                    // Each mode is picked in turn; picking it shows its labels, which the next
                    // collect gathers.
                    ASSERT_TRUE(lighting->PickMode(static_cast<int>(modes->GetItemData(row))));
                    Platform::PumpMessages();
                    collect();
                }
            }
            int measured = 0;
            for (const LaidOutText& t : texts) measured += Fits(canvas, t) ? 1 : 0;
            // At least one text per page was measured, so an empty walk cannot pass.
            EXPECT_GT(measured, 0);
        }
        // The boxes the pages open: a confirmation, and the close prompt.
        std::vector<LaidOutText> boxTexts;
        // Gathers each box's texts when it opens, before AnswerBoxes answers it.
        m_onPopup = [&](MDialog& box) {
            for (auto* controls : {&box.GetPaintManager().GetAreas(), &box.GetPaintManager().GetControls()})
                for (MControl* c : *controls) CollectLaidOutTexts(c, boxTexts);
        };
        // Declining means the factory reset asked for next is not carried out.
        m_answer = Answer::Cancel;
        m_dlg->SelectTab(5);
        Click(SettingsPage::kFactoryResetId);
        // With exit_mode at 0 the close request brings up the close prompt, which AnswerBoxes
        // always dismisses, so the window stays open for the next language.
        WriteRegistryString(u"exit_mode", u"0");
        m_dlg->CloseMainWindow();
        m_onPopup = nullptr;
        int measured = 0;
        for (const LaidOutText& t : boxTexts) measured += Fits(canvas, t) ? 1 : 0;
        // More than three texts in all across the confirmation and the close prompt.
        EXPECT_GT(measured, 3);
    }
}

TEST_F(SettingsPageTest, TheSettingsPageShowsTheBoardsPictureWhereItsLayoutPlacesIt) {
    for (const char* model : {"k87", "k104"}) {
        SCOPED_TRACE(model);
        KeyboardDefinition layout;
        ASSERT_TRUE(KeyboardCatalogue::ReadLayoutFile(
            CString::FromUtf8(testenv::DataRoot() + "/layouts/" + model + ".xml"), layout));
        ClearEvents();
        auto board = m_sim->Plug(Board(model));
        OpenWindow();
        ASSERT_TRUE(PumpUntil("reloaded"));
        auto* picture = dynamic_cast<KeyboardCtrl*>(m_dlg->GetControl(SettingsPage::kPictureId));
        ASSERT_NE(picture, nullptr);
        // The picture stands where the model's layout file places it and holds one key per key in
        // the layout.
        EXPECT_EQ(layout.pictureRect, picture->GetRect());
        EXPECT_EQ(static_cast<int>(layout.keys.size()), picture->GetKeyCount());
        // Shown only: evenly lit, never ticking.
        EXPECT_EQ(KeyboardCtrl::kModeLight, picture->GetKeyboardCtrlMode());
        EXPECT_EQ(0, picture->IsRunTimer());
        m_dlg->SelectTab(5);
        Platform::PumpMessages();
        // Both the picture and its parent are visible once tab 5 is shown.
        EXPECT_TRUE(picture->IsVisible() && picture->IsParentVisible());
        m_dlg.reset();
        m_sim->Unplug(board);
    }
}

TEST_F(SettingsPageTest, StartAtLoginWritesAndRemovesTheAutostartEntry) {
    OpenWindow();
    // With no board plugged, "status 61" marks the window as ready.
    ASSERT_TRUE(PumpUntil("status 61"));
    auto* box = dynamic_cast<CCheckButton*>(m_dlg->GetControl(SettingsPage::kAutostartId));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(0, box->GetCheck());
    const std::string entry = ConfigFile("autostart/Tastra.desktop");
    // The handler acts on the box's state, so the check is set before the click.
    box->SetCheck(1);
    Click(SettingsPage::kAutostartId);
    EXPECT_TRUE(IsAutostartEnabled());
    EXPECT_NE(std::string::npos, testenv::ReadFile(entry).find("Exec="));
    box->SetCheck(0);
    Click(SettingsPage::kAutostartId);
    EXPECT_FALSE(IsAutostartEnabled());
    EXPECT_FALSE(testenv::FileExists(entry));
    // Unchecking with no entry leaves nothing behind either.
    Click(SettingsPage::kAutostartId);
    EXPECT_FALSE(testenv::FileExists(entry));
}

TEST_F(SettingsPageTest, FactoryResetEmptiesTheStoreAndResetsTheBoardOfBothFamilies) {
    for (const char* model : {"k87", "k104"}) {
        SCOPED_TRACE(model);
        ClearEvents();
        auto board = m_sim->Plug(Board(model));
        OpenWindow();
        ASSERT_TRUE(PumpUntil("reloaded"));
        // What the user had changed: a fourth profile, another close
        // behaviour, start at login, French.
        ProfileRecord extra;
        extra.name = u"mine";
        ASSERT_GT(m_store.AddProfile(extra), 0);
        WriteRegistryString(u"exit_mode", u"2");
        SetAutostart(true);
        // The locale the program reads after the reset: the language chosen then is expected to be
        // French.
        setenv("LANG", "fr_FR.UTF-8", 1);
        const int resetsBefore = device::sim::DecodedState(*board).resets;

        m_answer = Answer::Cancel;
        // Declined: the click returns 0 and every changed setting stays.
        EXPECT_EQ(0, Click(SettingsPage::kFactoryResetId));
        EXPECT_EQ(2, ReadRegistryInt(u"exit_mode"));
        EXPECT_TRUE(IsAutostartEnabled());

        m_answer = Answer::Ok;
        ClearEvents();
        // Confirmed: the click returns 1; the reset itself finishes later, marked by the
        // "factory-reset" event.
        EXPECT_EQ(1, Click(SettingsPage::kFactoryResetId));
        ASSERT_TRUE(PumpUntil("factory-reset"));
        // An empty store, given its three default profiles by the custom
        // key page's reload, and the profile list shows exactly those.
        std::vector<ProfileRecord> after;
        m_store.ListProfiles(after);
        EXPECT_EQ(3u, after.size());
        for (const ProfileRecord& profile : after) EXPECT_NE(CString(u"mine"), profile.name);
        auto* profiles = dynamic_cast<DListBox*>(m_dlg->GetControl(CustomKeyPage::kListId));
        ASSERT_NE(profiles, nullptr);
        // The profile list refills after the store is reset, so the test waits until it holds as
        // many rows as the store.
        ASSERT_TRUE(PumpUntil([&] { return profiles->GetItemCount() == static_cast<int>(after.size()); }));
        for (size_t i = 0; i < after.size(); ++i)
            EXPECT_EQ(after[i].profileId, profiles->GetItemData(static_cast<int>(i))) << i;
        EXPECT_EQ(resetsBefore + 1, device::sim::DecodedState(*board).resets);
        EXPECT_TRUE(Seen("reloaded"));
        EXPECT_EQ(0, ReadRegistryInt(u"exit_mode"));
        EXPECT_FALSE(IsAutostartEnabled());
        EXPECT_EQ(kLanguageFrench, g_languageId.load());
        // The button's title is reloaded in the newly chosen language.
        EXPECT_EQ(LoadLanguageString(kDialogSection, 153), TitleOf(SettingsPage::kFactoryResetId));
        // The window is enabled again once the reset has ended.
        EXPECT_TRUE(PumpUntil([this] { return m_dlg->IsWindowEnabled() != 0; }));

        m_dlg.reset();
        m_sim->Unplug(board);
        // Restores the locale and the language for the next model.
        setenv("LANG", "en_US.UTF-8", 1);
        g_languageId = kLanguageEnglish;
    }
}

TEST_F(SettingsPageTest, FactoryResetWithoutABoardOnlyResetsTheProgramSettings) {
    OpenWindow();
    ASSERT_TRUE(PumpUntil("status 61"));
    // Without a board the store may not be open, so the profile count is compared only when it is.
    const bool storeOpen = m_store.IsOpen();
    std::vector<ProfileRecord> before;
    const int profiles = storeOpen ? m_store.ListProfiles(before) : 0;
    WriteRegistryString(u"exit_mode", u"1");
    SetAutostart(true);
    // Returns 0 here; only the program's settings are reset ("settings-reset"), never the store
    // ("store-reset").
    EXPECT_EQ(0, Click(SettingsPage::kFactoryResetId));
    EXPECT_TRUE(Seen("settings-reset"));
    EXPECT_EQ(0, ReadRegistryInt(u"exit_mode"));
    EXPECT_FALSE(IsAutostartEnabled());
    EXPECT_FALSE(Seen("store-reset"));
    EXPECT_EQ(storeOpen, m_store.IsOpen());
    std::vector<ProfileRecord> after;
    if (storeOpen) {
        EXPECT_EQ(profiles, m_store.ListProfiles(after));
    }
}

// The update buttons against a server inside the test.
class SettingsUpdateTest : public SettingsPageTest {
protected:
    void SetUp() override {
        SettingsPageTest::SetUp();
        // A skipped fixture starts no server state.
        if (IsSkipped()) return;
        // The trailing slash lets file names be appended straight to m_temp.
        m_temp = testenv::MakeTempDir("update-temp") + "/";
        m_marker = testenv::MakeTempDir("marker") + "/started";
        m_server.Serve("/sw/version", Response{200, "1.0.2"});
    }
    // Notes how often the package was fetched, opens the window, points the updater at m_temp and
    // the test server with 1.0.1 as the current version, and runs the start-up check again. The
    // check must mark the button (status 1) without fetching the package.
    void OpenWithServer() {
        const int fetched = m_server.RequestCount(kPackagePath);
        OpenWindow();
        ASSERT_TRUE(PumpUntil("status 61"));
        updater::Updater& steps = m_dlg->UpdateSteps();
        steps.SetFolders(CString::FromUtf8(m_temp), CString::FromUtf8(m_temp));
        steps.SetSoftwareSource(CString::FromUtf8(m_server.BaseUrl() + "sw/"), u"1.0.1");
        // The start-up check again, now against the test's server: it only
        // marks the button.
        m_dlg->PostDeviceCommand(DC_STARTUP);
        ASSERT_TRUE(PumpUntil([this] { return UpgradeStatus() == 1; }));
        EXPECT_EQ(fetched, m_server.RequestCount(kPackagePath));
    }
    // Builds a zip of the entries and serves it at kPackagePath.
    void ServePackage(const std::vector<testzip::Entry>& entries) {
        const std::string zip = testenv::MakeTempDir("zip") + "/p.zip";
        ASSERT_TRUE(testzip::WriteZip(zip, entries));
        m_server.Serve(kPackagePath, Response{200, testenv::ReadFile(zip)});
    }
    // -1 when the button is missing, a status no button reports.
    int UpgradeStatus() {
        auto* button = dynamic_cast<UpgradeButton*>(m_dlg->GetControl(SettingsPage::kSoftwareUpdateId));
        return button ? button->GetUpgradeStatus() : -1;
    }
    static constexpr const char* kPackagePath = "/sw/Keyboard-Software-1.0.2.zip";

    testhttp::TestHttpServer m_server;
    std::string m_temp;
    std::string m_marker;
};

TEST_F(SettingsUpdateTest, AConfirmedUpdateStartsTheNativeInstallerAndEnds) {
    // The package holds a script that writes its own path ($0) into the marker file, which proves
    // where it was started from.
    ServePackage({testzip::File("Keyboard-Software-1.0.2", "#!/bin/sh\necho \"$0\" > '" + m_marker + "'\n")});
    OpenWithServer();

    // Declined: nothing is fetched.
    m_answer = Answer::Cancel;
    Click(SettingsPage::kSoftwareUpdateId);
    EXPECT_TRUE(Seen("update-offer"));
    EXPECT_EQ(0, m_server.RequestCount(kPackagePath));

    m_answer = Answer::Ok;
    Click(SettingsPage::kSoftwareUpdateId);
    ASSERT_TRUE(PumpUntil("quitting"));
    int status = 0;
    // The installer runs as a child process; waiting for any child lets it finish writing the
    // marker before it is read.
    ASSERT_GT(waitpid(-1, &status, 0), 0);
    // The script ran from the temp folder under its name in the package.
    EXPECT_EQ(m_temp + "Keyboard-Software-1.0.2\n", testenv::ReadFile(m_marker));
    // One fetch only: the declined offer fetched nothing.
    EXPECT_EQ(1, m_server.RequestCount(kPackagePath));
    // The button showed the download's progress up to its end.
    EXPECT_TRUE(PumpUntil("update-progress 100"));
}

TEST_F(SettingsUpdateTest, AFailedOrForeignPackageLeavesTheProgramRunningWithAMessage) {
    struct Case {
        const char* name;
        bool windows;  // else the server answers 404
        updater::InstallOutcome outcome;
    };
    for (const Case& c : {Case{"404", false, updater::InstallOutcome::DownloadFailed},
                          Case{"windows installer", true, updater::InstallOutcome::ForeignProgram}}) {
        SCOPED_TRACE(c.name);
        // A package holding only a .exe is the foreign-program case; the other case serves no
        // package, so the server answers 404.
        if (c.windows) ServePackage({testzip::File("Keyboard-Software-1.0.2.exe", std::string("MZ\x90\0\3\0", 6))});
        OpenWithServer();
        m_answer = Answer::Ok;
        ClearEvents();
        Click(SettingsPage::kSoftwareUpdateId);
        // The event that carries the outcome's number; each case waits for its own.
        const std::string message = "update-message " + std::to_string(static_cast<int>(c.outcome));
        // The Windows installer's folder is offered, not opened.
        m_answer = Answer::Cancel;
        ASSERT_TRUE(PumpUntil(message));
        EXPECT_FALSE(Seen("quitting"));
        EXPECT_TRUE(PumpUntil([this] { return m_dlg->IsWindowEnabled() != 0; }));
        // The button shows its plain title again once the step is over.
        EXPECT_EQ(CString(KeyboardDlg::Text(156)), TitleOf(SettingsPage::kSoftwareUpdateId));
        m_dlg.reset();
    }
    int status = 0;
    // No installer was started, so there is no child to reap: waitpid returns 0 or -1.
    EXPECT_LT(waitpid(-1, &status, WNOHANG), 1);
}

TEST_F(SettingsUpdateTest, CancellingAStalledDownloadStopsItAndLeavesTheProgramRunningWithAMessage) {
    // A 200000-byte body that the server stalls for 60 s, so the download is still running when
    // cancel is clicked.
    Response stalled{200, std::string(200000, 'x')};
    stalled.stallMs = 60000;  // longer than the download would wait by itself
    m_server.Serve(kPackagePath, stalled);
    OpenWithServer();
    m_answer = Answer::Ok;
    ClearEvents();
    // The window takes no input while the step runs; the download box does.
    // Once the server holds the request, its cancel button is clicked.
    // The box's texts are measured while it is up (on the UI thread).
    std::vector<LaidOutText> boxTexts;
    // Waits up to 20 s for the server to see the request, then, on the UI thread, measures the
    // download box's texts and clicks 30 px above the bottom at the middle of its client area.
    std::thread presser([this, &boxTexts] {
        const auto end = Clock::now() + 20s;
        while (m_server.RequestCount(kPackagePath) == 0 && Clock::now() < end) std::this_thread::sleep_for(5ms);
        RunOnUiThread([&boxTexts] {
            for (const dlgparts::OpenPopup& popup : dlgparts::OpenPopups()) {
                auto* box = dynamic_cast<DownloadDlg*>(popup.dialog);
                if (!box) continue;
                for (auto* controls : {&box->GetPaintManager().GetAreas(), &box->GetPaintManager().GetControls()})
                    for (MControl* c : *controls) CollectLaidOutTexts(c, boxTexts);
                CRect client;
                box->GetClientRect(client);
                const CPoint button(client.Width() / 2, client.Height() - 30);
                Platform::InjectMouseMove(box->GetSafeHwnd(), button);
                Platform::InjectMouseButton(box->GetSafeHwnd(), button, 1, true);
                Platform::InjectMouseButton(box->GetSafeHwnd(), button, 1, false);
            }
        });
    });
    // The click runs the update while the posted presser work is carried out on the UI thread; the
    // thread is joined afterwards.
    Click(SettingsPage::kSoftwareUpdateId);
    presser.join();
    EXPECT_TRUE(Seen("download-box"));
    EXPECT_TRUE(Seen("update-cancel"));
    MCanvas canvas(1, 1);
    int measured = 0;
    for (const LaidOutText& t : boxTexts) measured += Fits(canvas, t) ? 1 : 0;
    EXPECT_GT(measured, 1);
    const std::string message =
        "update-message " + std::to_string(static_cast<int>(updater::InstallOutcome::Cancelled));
    ASSERT_TRUE(PumpUntil(message)) << "the cancel did not reach the stalled download";
    EXPECT_FALSE(Seen("quitting"));
    EXPECT_TRUE(PumpUntil([this] { return m_dlg->IsWindowEnabled() != 0; }));
    EXPECT_EQ(CString(KeyboardDlg::Text(156)), TitleOf(SettingsPage::kSoftwareUpdateId));
    // The cancelled download leaves no package file in the temp folder.
    EXPECT_FALSE(testenv::FileExists(m_temp + "Keyboard-Software-1.0.2.zip"));
    // The cancelled request was the only fetch; nothing retried it.
    EXPECT_EQ(1, m_server.RequestCount(kPackagePath));

    // The next download is not held by the old cancel.
    ServePackage({testzip::File("Keyboard-Software-1.0.2", "#!/bin/sh\necho \"$0\" > '" + m_marker + "'\n")});
    // Same step with a package that installs: it must reach "quitting", not stop on the earlier
    // cancel.
    Click(SettingsPage::kSoftwareUpdateId);
    ASSERT_TRUE(PumpUntil("quitting"));
    int status = 0;
    ASSERT_GT(waitpid(-1, &status, 0), 0);
    EXPECT_EQ(m_temp + "Keyboard-Software-1.0.2\n", testenv::ReadFile(m_marker));
}

TEST_F(SettingsUpdateTest, FirmwareButtonAsksThenRunsTheToolOfTheNewerFirmware) {
    // The board reports 0x0203 at most; "2a0" read as hexadecimal is newer.
    m_server.Serve("/fw/version", Response{200, "2a0"});
    const std::string tool = "#!/bin/sh\necho \"$0\" > '" + m_marker + "'\n";
    const std::string zip = testenv::MakeTempDir("zip") + "/fw.zip";
    ASSERT_TRUE(testzip::WriteZip(zip, {testzip::File("FirmwareUpdateTool-2a0", tool)}));
    m_server.Serve("/fw/FirmwareUpdateTool-2a0.zip", Response{200, testenv::ReadFile(zip)});
    m_sim->Plug(Board("k87"));
    OpenWindow();
    ASSERT_TRUE(PumpUntil("reloaded"));
    updater::Updater& steps = m_dlg->UpdateSteps();
    steps.SetFolders(CString::FromUtf8(m_temp), CString::FromUtf8(m_temp));
    steps.SetFirmwareSource(CString::FromUtf8(m_server.BaseUrl() + "fw/"), u"tool");
    // Asks the window to check the versions again, now against the test server.
    m_dlg->PostDeviceCommand(DC_VERSION);
    ASSERT_TRUE(PumpUntil([this] {
        auto* button = dynamic_cast<UpgradeButton*>(m_dlg->GetControl(SettingsPage::kFirmwareUpdateId));
        return button && button->GetUpgradeStatus() == 1;
    }));
    // The check alone fetches nothing.
    EXPECT_EQ(0, m_server.RequestCount("/fw/FirmwareUpdateTool-2a0.zip"));

    m_answer = Answer::Cancel;
    Click(SettingsPage::kFirmwareUpdateId);
    EXPECT_TRUE(Seen("update-offer"));
    EXPECT_EQ(0, m_server.RequestCount("/fw/FirmwareUpdateTool-2a0.zip"));
    m_answer = Answer::Ok;
    Click(SettingsPage::kFirmwareUpdateId);
    ASSERT_TRUE(PumpUntil("quitting"));
    int status = 0;
    ASSERT_GT(waitpid(-1, &status, 0), 0);
    // The tool from the newer version's zip was run from the temp folder.
    EXPECT_EQ(m_temp + "FirmwareUpdateTool-2a0\n", testenv::ReadFile(m_marker));
}

}  // namespace

// The button family: the press/release state machine, radio groups, the
// keys of a focused button, disabled buttons, the timer button's countdown,
// and plain faces for missing skin strips.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/TestEnv.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/control/CCheckButton.h"
#include "ui/control/CIconButton.h"
#include "ui/control/CRadioButton.h"
#include "ui/control/CSwitchButton.h"
#include "ui/control/CTimerButton.h"
#include "ui/control/DownloadButton.h"
#include "ui/control/MButton.h"
#include "ui/core/MTheme.h"
#include "ui/core/Manager.h"
#include "ui/core/PaintManager.h"
#include "ui/window/MTipWindow.h"

using namespace uitest;

namespace {

// Each test gets a fresh dialog that is shown and pumped before the test body runs.
class ButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseHeadless();
        ASSERT_TRUE(dialog.Open());
        dialog.ShowWindow(SW_SHOW);
        Pump();
    }
    HWND Hwnd() { return dialog.GetSafeHwnd(); }
    MControl* Make(const char16_t* cls, unsigned id, CRect rc, int enabled = 1) {
        // The window's factory, or the panel's for the panel-only classes.
        MControl* c = PaintManager::MakeControl(cls, &dialog, id, rc, u"Label", 1, enabled, false);
        if (!c) c = PaintManager::MakeControl(cls, &dialog, id, rc, u"Label", 1, enabled, true);
        if (c) dialog.AddControl(c);
        return c;
    }
    // The notifications other than key echoes.
    std::vector<TestDialog::Note> Notes() {
        // CN_KEYDOWN echoes are dropped so that the key tests compare only the notifications the
        // buttons themselves send.
        std::vector<TestDialog::Note> out;
        for (const auto& n : dialog.notes)
            if (n.msg != CN_KEYDOWN) out.push_back(n);
        return out;
    }
    void Press(CPoint at) {
        // The pointer is moved first so that the control is under it when the button event
        // arrives.
        Platform::InjectMouseMove(Hwnd(), at);
        Platform::InjectMouseButton(Hwnd(), at, 1, true);
        Pump();
    }
    void Release(CPoint at) {
        Platform::InjectMouseMove(Hwnd(), at);
        Platform::InjectMouseButton(Hwnd(), at, 1, false);
        Pump();
    }
    void Key(unsigned vk) {
        // A key goes down and up before one pump, so a single call is one full key stroke.
        Platform::InjectKey(Hwnd(), vk, true);
        Platform::InjectKey(Hwnd(), vk, false);
        Pump();
    }
    TestDialog dialog;
};

int StateOf(MControl* c) {
    // Returns -1 for any class outside these three families, which is what the CHelpButton row
    // expects.
    if (auto* b = dynamic_cast<MButton*>(c)) return b->GetState();
    if (auto* k = dynamic_cast<CCheckButton*>(c)) return k->GetState();
    if (auto* s = dynamic_cast<CSwitchButton*>(c)) return s->GetState();
    return -1;
}

}  // namespace

TEST_F(ButtonTest, PressAndReleaseByClassWherePressedAndEnabled) {
    struct Case {
        const char16_t* cls;
        bool releaseInside;
        int enabled;
        std::vector<unsigned> notes;  // messages, in order
        long lastParam;               // lParam of the last note
        int state;                    // state afterwards
    };
    const Case cases[] = {
        {u"MButton", true, 1, {CN_PRESSED, CN_CLICKED}, 0, 1},
        {u"MButton", false, 1, {CN_PRESSED}, 0, 0},
        {u"MButton", true, 0, {}, 0, 3},
        {u"CImageButton", true, 1, {CN_PRESSED, CN_CLICKED}, 0, 1},
        {u"CTextButton", false, 1, {CN_PRESSED}, 0, 0},
        {u"CTimerButton", true, 1, {CN_PRESSED, CN_CLICKED}, 0, 1},
        {u"UpgradeButton", true, 1, {CN_PRESSED, CN_CLICKED}, 0, 1},
        {u"DownloadButton", false, 1, {CN_PRESSED}, 0, 0},
        {u"CIconButton", true, 1, {CN_PRESSED, CN_CLICKED}, 0, 2},  // stays latched
        {u"CIconButton", false, 1, {CN_PRESSED}, 0, 0},
        {u"CHelpButton", true, 1, {}, 0, -1},
        {u"CCheckButton", true, 1, {CN_CLICKED}, 0, 5},  // checked and hovered
        {u"CCheckButton", false, 1, {}, 0, 0},
        {u"CCheckButton", true, 0, {}, 0, 3},
        {u"CRadioButton", true, 1, {CN_CLICKED}, 0, 5},
        {u"CRadioButton", false, 1, {}, 0, 0},
        {u"CSwitchButton", true, 1, {CN_CLICKED}, 1, 1},
        {u"CSwitchButton", false, 1, {}, 0, 0},
        {u"CSwitchButton", true, 0, {}, 0, 3},
    };
    // Ids start at 11 and grow per case, so each row's notes can be checked against the id of its
    // own control.
    unsigned id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.cls).ToUtf8() + (c.releaseInside ? " inside" : " outside") +
                     (c.enabled ? "" : " disabled"));
        dialog.notes.clear();
        MControl* button = Make(c.cls, ++id, CRect(20, 20, 120, 50), c.enabled);
        ASSERT_NE(button, nullptr);
        // (60, 35) is inside the 20..120 by 20..50 rect; the release is either at (70, 40), also
        // inside, or at (300, 200), well outside it.
        Press({60, 35});
        Release(c.releaseInside ? CPoint(70, 40) : CPoint(300, 200));
        const auto notes = Notes();
        ASSERT_EQ(notes.size(), c.notes.size());
        for (size_t i = 0; i < notes.size(); ++i) {
            EXPECT_EQ(notes[i].msg, c.notes[i]);
            EXPECT_EQ(notes[i].id, id);
        }
        if (!notes.empty()) {
            EXPECT_EQ(notes.back().lParam, c.lastParam);
        }
        EXPECT_EQ(StateOf(button), c.state);
        // Each row's control is removed before the next is made in the same rect, so presses never
        // reach an earlier button.
        dialog.GetPaintManager().RemoveControl(button);
        Pump();
    }
}

TEST_F(ButtonTest, RadioGroupsAreTheSameOwnerClassAndExactGroupName) {
    struct OtherRadio : CRadioButton {
        using CRadioButton::CRadioButton;
        [[nodiscard]] const char16_t* GetClassNameW() const override { return u"OtherRadio"; }
    };
    auto* clicked = dialog.Add<CRadioButton>(1u, CRect(10, 10, 110, 30), u"a1");
    auto* sameGroup = dialog.Add<CRadioButton>(2u, CRect(10, 40, 110, 60), u"a2");
    auto* otherGroup = dialog.Add<CRadioButton>(3u, CRect(10, 70, 110, 90), u"b");
    auto* otherCase = dialog.Add<CRadioButton>(4u, CRect(10, 100, 110, 120), u"A");
    auto* otherClass = dialog.Add<OtherRadio>(5u, CRect(10, 130, 110, 150), u"other");
    auto* panel = dialog.Add<RecordingControl>(6u, CRect(200, 10, 390, 200));
    auto* otherOwner = new CRadioButton(panel, 7, CRect(210, 20, 300, 40), u"panel");
    panel->AddControl(otherOwner);
    struct Member {
        CRadioButton* radio;
        const char16_t* group;
        int checkAfter;
    };
    // Every radio except the clicked one starts checked. Only sameGroup shares owner, class and
    // the exact name "a", so it alone ends unchecked; "A", OtherRadio and the panel's radio keep
    // their check.
    const Member members[] = {{clicked, u"a", 1},   {sameGroup, u"a", 0},  {otherGroup, u"b", 1},
                              {otherCase, u"A", 1}, {otherClass, u"a", 1}, {otherOwner, u"a", 1}};
    for (const Member& m : members) {
        m.radio->SetGroupName(m.group);
        if (m.radio != clicked) m.radio->SetControlCheck(1);
    }
    // (50, 20) is inside the clicked radio's rect of 10..110 by 10..30.
    Press({50, 20});
    Release({50, 20});
    for (const Member& m : members) EXPECT_EQ(m.radio->GetCheck(), m.checkAfter) << m.radio->GetControlID();

    // A second click never unchecks it.
    Press({50, 20});
    Release({50, 20});
    EXPECT_EQ(clicked->GetCheck(), 1);

    // Unchecking through SetCheck also unchecks the rest of its group.
    sameGroup->SetControlCheck(1);
    // SetCheck returns the check it ends with.
    EXPECT_EQ(clicked->SetCheck(0), 0);
    EXPECT_EQ(sameGroup->GetCheck(), 0);
    EXPECT_EQ(otherGroup->GetCheck(), 1);
}

TEST_F(ButtonTest, IconButtonLatchReleasesItsVisibleEnabledGroup) {
    auto* clicked = dialog.Add<CIconButton>(1u, CRect(10, 10, 60, 60), u"");
    auto* sameGroup = dialog.Add<CIconButton>(2u, CRect(70, 10, 120, 60), u"");
    auto* disabled = dialog.Add<CIconButton>(3u, CRect(130, 10, 180, 60), u"");
    auto* otherGroup = dialog.Add<CIconButton>(4u, CRect(190, 10, 240, 60), u"");
    struct Member {
        CIconButton* icon;
        const char16_t* group;
        int latchAfter;
    };
    // After the click only sameGroup is released; the disabled member and the one in group "h"
    // keep their latch.
    const Member members[] = {{clicked, u"g", 1}, {sameGroup, u"g", 0}, {disabled, u"g", 1}, {otherGroup, u"h", 1}};
    for (const Member& m : members) {
        m.icon->SetGroupName(m.group);
        if (m.icon != clicked) m.icon->SetControlCheck(1);
    }
    disabled->SetEnabled(0);
    Press({30, 30});
    // The release outside leaves every latch as it was, so the group has not been released yet.
    Release({300, 200});  // outside: no click, no latch
    EXPECT_EQ(clicked->GetLatch(), 0);
    EXPECT_EQ(sameGroup->GetLatch(), 1);
    Press({30, 30});
    Release({30, 30});
    for (const Member& m : members) EXPECT_EQ(m.icon->GetLatch(), m.latchAfter) << m.icon->GetControlID();
}

TEST_F(ButtonTest, DownloadButtonShowsItsProgressWhateverThePointerDoes) {
    auto* button = dialog.Add<DownloadButton>(1u, CRect(0, 0, 100, 30), u"");
    MCanvas target(120, 40);
    HDC hdc = &target;
    struct Case {
        int percent;
        CPoint pointer;
        ARGB at20;  // inside the done part at 40 %
        ARGB at80;
    };
    const MTheme& theme = Theme();
    // Pixel x=20 lies inside the first 40 % of the 100-wide button and x=80 beyond it. (110, 35)
    // is outside the 0..100 by 0..30 rect and (50, 15) is inside it, so only at 0 % does hovering
    // change the face.
    const Case cases[] = {
        {0, {110, 35}, theme.buttonFace[0], theme.buttonFace[0]},
        {0, {50, 15}, theme.buttonFace[1], theme.buttonFace[1]},
        {40, {50, 15}, theme.progressFill, theme.buttonFace[0]},
        {40, {110, 35}, theme.progressFill, theme.buttonFace[0]},
        {250, {50, 15}, theme.progressFill, theme.progressFill},  // clamped to 100
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        button->SetDownloadProcess(c.percent);
        button->OnControlMouseMove(0, c.pointer);
        button->Draw(hdc, target.Bounds());
        EXPECT_EQ(target.GetPixel(20, 4), c.at20);
        EXPECT_EQ(target.GetPixel(80, 4), c.at80);
    }
}

TEST_F(ButtonTest, KeysOfTheFocusedButtonClickOncePerPress) {
    struct Case {
        const char16_t* cls;
        unsigned vk;
        bool autorepeat;  // a held key's repeat after the press
        int enabled;
        std::vector<unsigned> notes;
        long lastParam;
    };
    const Case cases[] = {
        {u"MButton", VK_SPACE, false, 1, {CN_CLICKED}, 0},
        {u"MButton", VK_RETURN, false, 1, {CN_CLICKED}, 0},
        {u"MButton", VK_SPACE, true, 1, {CN_CLICKED}, 0},
        {u"MButton", VK_SPACE, false, 0, {}, 0},
        {u"MButton", 'A', false, 1, {}, 0},
        {u"CCheckButton", VK_SPACE, false, 1, {CN_CHECK_BY_KEY}, 1},
        {u"CCheckButton", VK_SPACE, true, 1, {CN_CHECK_BY_KEY}, 1},
        {u"CCheckButton", VK_RETURN, false, 1, {}, 0},
        {u"CRadioButton", VK_SPACE, false, 1, {CN_CHECK_BY_KEY}, 1},
    };
    unsigned id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.cls).ToUtf8() + " key " + std::to_string(c.vk) + (c.autorepeat ? " held" : ""));
        MControl* button = Make(c.cls, ++id, CRect(20, 20, 120, 50), c.enabled);
        ASSERT_NE(button, nullptr);
        // Focus routes the injected keys to this button.
        dialog.GetPaintManager().SetFocusControl(button);
        dialog.notes.clear();
        Platform::InjectKey(Hwnd(), c.vk, true);
        Pump();
        if (c.autorepeat) {
            // Bit 30: the key was already down.
            for (int i = 0; i < 3; ++i) dialog.GetPaintManager().OnWindowMessage(WM_KEYDOWN, c.vk, 1L << 30);
        }
        Platform::InjectKey(Hwnd(), c.vk, false);
        Pump();
        const auto notes = Notes();
        ASSERT_EQ(notes.size(), c.notes.size());
        for (size_t i = 0; i < notes.size(); ++i) EXPECT_EQ(notes[i].msg, c.notes[i]);
        if (!notes.empty()) {
            EXPECT_EQ(notes.back().lParam, c.lastParam);
        }
        // Focus is cleared before removal so the manager holds no pointer to a removed control.
        dialog.GetPaintManager().SetFocusControl(nullptr);
        dialog.GetPaintManager().RemoveControl(button);
        Pump();
    }
}

TEST_F(ButtonTest, SpaceTogglesAFocusedCheckBoxBothWays) {
    auto* box = dialog.Add<CCheckButton>(1u, CRect(10, 10, 110, 30), u"Box");
    dialog.GetPaintManager().SetFocusControl(box);
    for (int expected : {1, 0, 1}) {
        dialog.notes.clear();
        Key(VK_SPACE);
        EXPECT_EQ(box->GetCheck(), expected);
        const auto notes = Notes();
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].msg, unsigned{CN_CHECK_BY_KEY});
        // lParam carries the new check, 1 then 0 then 1.
        EXPECT_EQ(notes[0].lParam, expected);
    }
    // Not focused: Space is not its key.
    dialog.GetPaintManager().SetFocusControl(nullptr);
    Key(VK_SPACE);
    EXPECT_EQ(box->GetCheck(), 1);
}

TEST_F(ButtonTest, DisabledCheckBoxesKeepTheirCheck) {
    auto* box = dialog.Add<CCheckButton>(1u, CRect(10, 10, 110, 30), u"Box");
    auto* radio = dialog.Add<CRadioButton>(2u, CRect(10, 40, 110, 60), u"Radio");
    box->SetCheck(1);
    box->SetEnabled(0);
    radio->SetEnabled(0);
    // These states are what the checked box reports while disabled and again once enabled.
    EXPECT_EQ(box->GetState(), 7);
    // On a disabled box or radio SetCheck returns the unchanged check: the box stays 1 and the
    // radio stays 0.
    EXPECT_EQ(box->SetCheck(0), 1);
    EXPECT_EQ(radio->SetCheck(1), 0);
    box->SetEnabled(1);
    EXPECT_EQ(box->GetState(), 4);
}

TEST_F(ButtonTest, TimerButtonCountsDownAndNotifiesOnce) {
    // The manual clock lets each step move time exactly; it is switched back off at the end.
    Platform::UseManualClock(true);
    auto* timer = dialog.Add<CTimerButton>(1u, CRect(10, 10, 150, 40), u"Label");
    EXPECT_EQ(timer->SetRun(1), 1);
    struct Step {
        unsigned advanceMs;
        const char16_t* shown;
        size_t clicks;
    };
    // Times add up: 999 ms still shows 10s, 1000 shows 9s, 9999 shows 1s and 10000 shows 0s. The
    // title comes back and the single click arrives at the tick 250 ms later, and 5000 ms more
    // adds nothing.
    const Step steps[] = {
        {0, u"Label(10s)", 0},   {999, u"Label(10s)", 0}, {1, u"Label(9s)", 0},
        {8999, u"Label(1s)", 0}, {1, u"Label(0s)", 0},    {250, u"Label", 1},  // at the next tick
        {5000, u"Label", 1},
    };
    for (const Step& s : steps) {
        Platform::AdvanceClock(s.advanceMs);
        Pump(5);
        EXPECT_EQ(timer->GetShownTitle().ToUtf8(), CString(s.shown).ToUtf8());
        EXPECT_EQ(Notes().size(), s.clicks);
    }
    EXPECT_EQ(timer->IsCounting(), 0);

    // A click while it runs stops it: one notification, none at the timeout.
    dialog.notes.clear();
    timer->SetRun(1);
    Press({50, 25});
    Release({50, 25});
    // 11000 ms passes the 10-second countdown, so a third note would mean the stopped timer still
    // fired.
    Platform::AdvanceClock(11000);
    Pump(5);
    const auto notes = Notes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].msg, unsigned{CN_PRESSED});
    EXPECT_EQ(notes[1].msg, unsigned{CN_CLICKED});

    // Disabled: SetRun changes nothing.
    timer->SetEnabled(0);
    EXPECT_EQ(timer->SetRun(1), 0);
    Platform::UseManualClock(false);
}

TEST_F(ButtonTest, MissingOrBadStripsDrawAPlainFaceReportedOnce) {
    const std::string root = testenv::MakeTempDir("buttonskin");
    const std::string folder = root + "/skins/" + Manager::GetTheme().ToUtf8();
    // mkdir -p is run as a program so that the nested skin folders are made in one step.
    testenv::RunProcess({"mkdir", "-p", folder});
    {
        // Forty pixels do not split into three equal frames.
        MCanvas strip(40, 10);  // not three equal frames
        strip.ClearRect(strip.Bounds(), 0xFF336699);
        ASSERT_TRUE(strip.SavePng(folder + "/odd.png"));
    }
    // The previous value is saved so it can be restored or unset at the end of the test.
    const char* old = std::getenv("TASTRA_DATA_ROOT");
    const std::string saved = old ? old : "";
    setenv("TASTRA_DATA_ROOT", root.c_str(), 1);
    struct Case {
        const char16_t* file;
        int count;
        const char* reported;
    };
    const Case cases[] = {{u"no_such_button.png", 4, "no_such_button.png: is missing"},
                          {u"odd.png", 3, "odd.png: does not divide into 3 frames"}};
    for (const Case& c : cases) {
        auto* button = dialog.Add<MButton>(1u, CRect(10, 10, 110, 40), u"");
        testing::internal::CaptureStderr();
        button->SetImage(c.file, c.count);
        MCanvas target(200, 100);
        HDC hdc = &target;
        for (int state : {0, 1, 0}) {
            // (50, 25) is inside the 10..110 by 10..40 rect and (150, 80) is outside it, so the
            // draws go normal, hovered, normal; each is checked at (60, 25), inside the button.
            if (state == 1) button->OnControlMouseMove(0, {50, 25});
            if (state == 0) button->OnControlMouseMove(0, {150, 80});
            button->Draw(hdc, target.Bounds());
            EXPECT_EQ(target.GetPixel(60, 25), Theme().buttonFace[state]);
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.reported), std::string::npos) << err;
        // The first and last match are the same only when the report appears once across the three
        // draws.
        EXPECT_EQ(err.find(c.reported), err.rfind(c.reported)) << "reported more than once: " << err;
        dialog.GetPaintManager().RemoveControl(button);
    }
    if (old)
        setenv("TASTRA_DATA_ROOT", saved.c_str(), 1);
    else
        unsetenv("TASTRA_DATA_ROOT");
}

TEST_F(ButtonTest, IconButtonTipsShowOnHoverOnlyWhenAskedFor) {
    dialog.ShowWindow(SW_SHOW);
    auto* icon = dialog.Add<CIconButton>(1u, CRect(10, 10, 60, 60), u"");
    icon->SetTips(u"Macro", u"Plays the recorded keys", u"Fn + M");
    icon->OnControlMouseMove(0, {30, 30});
    // While tips are off, hovering makes no window at all.
    EXPECT_EQ(icon->GetTipsWindow(), nullptr);  // tips off
    icon->OnControlMouseMove(0, {200, 200});
    icon->SetShowTips(true);
    icon->OnControlMouseMove(0, {30, 30});
    MTipWindow* tips = icon->GetTipsWindow();
    ASSERT_NE(tips, nullptr);
    EXPECT_TRUE(tips->IsWindowVisible());
    EXPECT_EQ(tips->GetText(), CString(u"Macro\nPlays the recorded keys\nFn + M"));
    struct Step {
        const char* name;
        std::function<void()> act;
        bool visible;
    };
    const Step steps[] = {
        {"leaving hides it",
         [&] {
             icon->OnControlMouseMove(0, {200, 200});
         },
         false},
        {"coming back shows it",
         [&] {
             icon->OnControlMouseMove(0, {30, 30});
         },
         true},
        {"a press hides it",
         [&] {
             icon->OnControlLButtonDown(MK_LBUTTON, {30, 30});
         },
         false},
        {"released and left",
         [&] {
             icon->OnControlLButtonUp(0, {200, 200});
         },
         false},
        {"hovered again",
         [&] {
             icon->OnControlMouseMove(0, {30, 30});
         },
         true},
        {"tips switched off", [&] { icon->SetShowTips(false); }, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        // The window from the first hover is reused and only shown or hidden.
        EXPECT_EQ(icon->GetTipsWindow(), tips);  // created once and kept
        EXPECT_EQ(tips->IsWindowVisible() != 0, s.visible);
    }
}

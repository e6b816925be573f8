// Windows and dialogs: modal loops and their close codes, quitting during a
// modal loop, popups closing on deactivation, centring, shadow parameters.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "tests/support/TestEnv.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/core/MFont.h"
#include "ui/core/MTheme.h"
#include "ui/core/Manager.h"
#include "ui/window/MPopupWnd.h"

using namespace uitest;

namespace {

// Minimal popup used across the tests: it opens as a 100 by 50 window at (10, 10) owned by the
// given window, and tests pass that owner to tie it to a dialog.
class Popup : public MPopupWnd {
public:
    // Reports success only when Create produced a window, so callers can ASSERT on it before
    // showing the popup.
    bool Open(HWND owner) { return Create(owner, u"popup", 0, 0, CRect(10, 10, 110, 60)) != nullptr; }
};

}  // namespace

TEST(WindowTest, ShowModalReturnsTheCloseCode) {
    UseHeadless();
    // Each case pairs a member-function pointer to a close method with the code ShowModal is
    // expected to return after it.
    struct Case {
        void (MDialog::*close)();
        int code;
    } cases[] = {{&MDialog::DoOK, 1},
                 {&MDialog::DoCancel, 2},
                 {&MDialog::DoClose, 2},
                 {&MDialog::DoYes, 6},
                 {&MDialog::DoNo, 7}};
    // A fresh dialog per case is required because each modal loop ends with the window destroyed,
    // as the check below expects.
    for (const auto& c : cases) {
        TestDialog dialog;
        ASSERT_TRUE(dialog.Open());
        (dialog.*c.close)();
        // The close is requested before the loop starts, so the loop finds it already pending and
        // returns its code at once.
        EXPECT_EQ(dialog.ShowModal(), c.code);
        EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
    }
    // Closed by other means (the window manager's close): 0.
    TestDialog dialog;
    ASSERT_TRUE(dialog.Open());
    // A close injected as if from the window manager goes through none of the Do* methods and is
    // expected to yield 0, unlike DoClose's 2.
    Platform::InjectClose(dialog.GetSafeHwnd());
    EXPECT_EQ(dialog.ShowModal(), 0);
    // Without a window: -1, and the wrappers do nothing.
    TestDialog none;
    // Never opened, so it has no window: ShowModal reports -1 and the wrappers return their
    // failure values instead of acting.
    EXPECT_EQ(none.ShowModal(), -1);
    EXPECT_EQ(none.GetWindowTextLengthW(), -1);
    EXPECT_EQ(none.PostMessageW(WM_USER), 0);
}

TEST(WindowTest, QuitDuringAModalLoopEndsItAndIsPostedAgain) {
    UseHeadless();
    TestDialog dialog;
    ASSERT_TRUE(dialog.Open());
    // The quit with code 5 is queued before the loop runs, so the loop meets it first.
    Platform::PostQuitMessage(5);
    // The loop ends with 0 rather than the quit code, and without destroying the dialog.
    EXPECT_EQ(dialog.ShowModal(), 0);
    EXPECT_NE(dialog.GetSafeHwnd(), nullptr);  // the window stays
    MSG msg;
    bool sawQuit = false;
    // Polls up to 100 times for the quit the loop put back, so an outer loop would still see it
    // with its code 5 in wParam.
    for (int i = 0; i < 100 && !sawQuit; ++i)
        if (Platform::PeekMessage(msg) && msg.message == WM_QUIT) sawQuit = true;
    ASSERT_TRUE(sawQuit);
    EXPECT_EQ(msg.wParam, 5u);
}

TEST(WindowTest, ModalLoopDisablesTheOwnerUntilItEnds) {
    UseHeadless();
    TestDialog owner;
    ASSERT_TRUE(owner.Open());
    owner.ShowWindow(SW_SHOW);
    // Records the owner's state when WM_USER is handled, which can only happen while ShowModal is
    // pumping messages.
    struct Child : public TestDialog {
        HWND ownerHwnd = nullptr;
        // -1 stays if WM_USER is never handled, so a loop that skipped the message fails the check
        // against 0.
        int ownerEnabledInLoop = -1;
        HWND modalFor = nullptr;
        LRESULT OnWindowMessage(unsigned msg, WPARAM w, LPARAM l) override {
            if (msg == WM_USER) {
                ownerEnabledInLoop = Platform::IsWindowEnabled(ownerHwnd);
                modalFor = Platform::GetModalFor(GetSafeHwnd());
            }
            return TestDialog::OnWindowMessage(msg, w, l);
        }
    } child;
    child.ownerHwnd = owner.GetSafeHwnd();
    ASSERT_TRUE(child.Create(owner.GetSafeHwnd(), u"child", 0, 0, CRect(0, 0, 100, 100)));
    // Posted ahead of the close from DoYes so the handler runs inside the loop before it ends.
    child.PostMessageW(WM_USER);
    child.DoYes();
    EXPECT_EQ(child.ShowModal(), 6);
    EXPECT_EQ(child.ownerEnabledInLoop, 0);
    // A transient child of its owner (the window manager keeps it above).
    EXPECT_EQ(child.modalFor, owner.GetSafeHwnd());
    // Once the loop returns, the owner must be usable again.
    EXPECT_TRUE(owner.IsWindowEnabled());
}

TEST(WindowTest, PopupIsDismissedByAPressElsewhereEscapeOrLeavingTheApplication) {
    UseHeadless();
    struct Case {
        const char* what;
        // Each action receives both handles; a case uses only the one its name refers to.
        std::function<void(HWND owner, HWND popup)> act;
        bool closes;
    } cases[] = {
        {"press in the owner",
         [](HWND owner, HWND) {
             // Button 1 is the left button and 3 the right, as the case names show; this case
             // sends press and release.
             Platform::InjectMouseButton(owner, {5, 5}, 1, true);
             Platform::InjectMouseButton(owner, {5, 5}, 1, false);
         },
         true},
        {"right press in the owner",
         [](HWND owner, HWND) {
             // Only the press is sent: the popup must close on the press itself.
             Platform::InjectMouseButton(owner, {5, 5}, 3, true);
         },
         true},
        {"press inside the popup",
         [](HWND, HWND popup) {
             Platform::InjectMouseButton(popup, {5, 5}, 1, true);
         },
         false},
        {"Escape with the owner focused",
         [](HWND owner, HWND) {
             Platform::InjectKey(owner, VK_ESCAPE, true);
             Platform::InjectKey(owner, VK_ESCAPE, false);
         },
         true},
        {"the application loses the focus", [](HWND owner, HWND) { Platform::InjectActivate(owner, false); }, true},
    };
    // Each case builds its own owner and popup so a dismissal in one case cannot affect the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestDialog owner;
        ASSERT_TRUE(owner.Open());
        owner.ShowWindow(SW_SHOW);
        Pump();
        // The owner must hold the focus first, otherwise the focus-loss case would prove nothing.
        ASSERT_TRUE(Platform::HasFocus(owner.GetSafeHwnd()));
        Popup popup;
        ASSERT_TRUE(popup.Open(owner.GetSafeHwnd()));
        popup.ShowWindow(SW_SHOW);
        Pump();
        // The popup takes no focus: the owner keeps it.
        EXPECT_TRUE(Platform::HasFocus(owner.GetSafeHwnd()));
        c.act(owner.GetSafeHwnd(), popup.GetSafeHwnd());
        // Several pump rounds give the injected events and any dismissal they trigger time to be
        // processed.
        Pump(5);
        // A popup that closed has no window left; one that stays open keeps its handle.
        EXPECT_EQ(popup.GetSafeHwnd() == nullptr, c.closes);
        EXPECT_NE(owner.GetSafeHwnd(), nullptr);
    }
}

TEST(WindowTest, ThePressThatClosesAPopupDoesNotActOnTheWindowUnderIt) {
    UseHeadless();
    // A control that opens a popup on its press (a combo and its list).
    struct Opener : public RecordingControl {
        using RecordingControl::RecordingControl;
        // Each press opens a new popup; assigning the unique_ptr destroys any earlier one.
        int OnControlLButtonDown(unsigned flags, CPoint pt) override {
            RecordingControl::OnControlLButtonDown(flags, pt);
            popup = std::make_unique<Popup>();
            // The popup is owned by the window the control's manager paints into, which is the
            // dialog here.
            if (popup->Open(GetManager()->GetPaintWnd())) popup->ShowWindow(SW_SHOW);
            return 1;
        }
        std::unique_ptr<Popup> popup;
    };
    TestDialog owner;
    ASSERT_TRUE(owner.Open());
    auto* opener = owner.Add<Opener>(1u, CRect(10, 10, 60, 40));
    auto* button = owner.Add<RecordingControl>(2u, CRect(100, 10, 150, 40));
    owner.ShowWindow(SW_SHOW);
    Pump();
    // The move precedes the press so that whatever tracks the pointer position sees the target
    // point before the button event.
    auto click = [&](CPoint pt, int which) {
        Platform::InjectMouseMove(owner.GetSafeHwnd(), pt);
        Platform::InjectMouseButton(owner.GetSafeHwnd(), pt, which, true);
        Platform::InjectMouseButton(owner.GetSafeHwnd(), pt, which, false);
        Pump(5);
    };
    struct Case {
        const char* what;
        CPoint at;
        int button;
    } cases[] = {
        {"on a button", {120, 20}, 1}, {"on the control that opened it", {30, 20}, 1}, {"right", {120, 20}, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts by opening a popup with a left click on the opener.
        click({30, 20}, 1);
        ASSERT_NE(opener->popup, nullptr);
        ASSERT_NE(opener->popup->GetSafeHwnd(), nullptr);
        // Counts are taken after the popup opens, so only the dismissing click's effect is
        // compared.
        const int openerDowns = opener->downs;
        const int buttonDowns = button->downs;
        const int buttonUps = button->ups;
        const size_t notes = owner.notes.size();
        click(c.at, c.button);
        // The popup is gone and nothing under the pointer saw the press or
        // its release: no click, no new popup.
        EXPECT_EQ(opener->popup->GetSafeHwnd(), nullptr);
        EXPECT_EQ(opener->downs, openerDowns);
        EXPECT_EQ(button->downs, buttonDowns);
        EXPECT_EQ(button->ups, buttonUps);
        EXPECT_EQ(owner.notes.size(), notes);
    }
    // With no popup open the next click acts.
    click({120, 20}, 1);
    EXPECT_EQ(button->downs, 1);
    ASSERT_FALSE(owner.notes.empty());
    EXPECT_EQ(owner.notes.back().msg, static_cast<unsigned>(CN_CLICKED));
}

TEST(WindowTest, FocusHandedToAPopupGoesBackWithoutDeactivatingTheOwner) {
    UseHeadless();
    TestDialog owner;
    ASSERT_TRUE(owner.Open());
    owner.ShowWindow(SW_SHOW);
    Pump();
    Popup popup;
    ASSERT_TRUE(popup.Open(owner.GetSafeHwnd()));
    popup.ShowWindow(SW_SHOW);
    Pump();
    // What SDL does where no window manager runs: the shown popup is given
    // the focus.
    Platform::InjectActivate(popup.GetSafeHwnd(), true);
    Pump(5);
    EXPECT_TRUE(Platform::HasFocus(owner.GetSafeHwnd()));
    // The owner is expected to remain active (1) throughout, with the popup still open.
    EXPECT_EQ(owner.GetPaintManager().IsActive(), 1);
    EXPECT_NE(popup.GetSafeHwnd(), nullptr);
    // The focus leaving the application still dismisses it.
    Platform::InjectActivate(owner.GetSafeHwnd(), false);
    Pump(5);
    EXPECT_EQ(popup.GetSafeHwnd(), nullptr);
    // Losing the application focus both closes the popup and leaves the owner inactive (0).
    EXPECT_EQ(owner.GetPaintManager().IsActive(), 0);
}

// Pure geometry on a 1000 by 800 work area, so no headless window system is needed.
TEST(WindowTest, PopupsAreKeptOnTheDisplayFlippingAroundTheirAnchor) {
    const CRect work(0, 0, 1000, 800);
    struct Case {
        CRect anchor;
        CRect expected;
    } cases[] = {
        {CRect(100, 100, 120, 120), CRect(100, 120, 300, 220)},    // below, left edges aligned
        {CRect(100, 750, 120, 770), CRect(100, 650, 300, 750)},    // off the bottom: above
        {CRect(900, 100, 920, 120), CRect(720, 120, 920, 220)},    // off the right: right edges aligned
        {CRect(990, 790, 1000, 800), CRect(800, 690, 1000, 790)},  // both
        {CRect(-50, -50, -40, -40), CRect(0, 0, 200, 100)},        // pulled inside
    };
    // With a 200 by 100 popup and anchor (100, 750, 120, 770), placing it below would end at 870
    // past 800, so it sits above from 650 to 750; anchor (900, 100, 920, 120) would reach 1100, so
    // its right edge aligns at 920 and its left lands at 720.
    for (const auto& c : cases) EXPECT_EQ(MWindow::PlacePopup(CSize(200, 100), c.anchor, work), c.expected);
}

TEST(WindowTest, CenterWindowKeepsTheSizeAndCentresOnTheOwner) {
    UseHeadless();
    TestDialog owner;
    // The owner's centre is (300, 250), so the 100 by 50 child should end at (250, 225, 350, 275).
    ASSERT_TRUE(owner.Open(CRect(100, 100, 500, 400)));
    owner.ShowWindow(SW_SHOW);
    TestDialog child;
    ASSERT_TRUE(child.Create(owner.GetSafeHwnd(), u"child", 0, 0, CRect(0, 0, 100, 50)));
    child.CenterWindow();
    CRect rc;
    child.GetWindowRect(rc);
    EXPECT_EQ(rc.Size(), CSize(100, 50));
    EXPECT_EQ(rc.CenterPoint(), CRect(100, 100, 500, 400).CenterPoint());
}

TEST(WindowTest, MessageLoopDropsEverythingWhileAltF4AreHeld) {
    UseHeadless();
    TestDialog dialog;
    ASSERT_TRUE(dialog.Open());
    Platform::InjectKey(dialog.GetSafeHwnd(), VK_MENU, true);
    Platform::InjectKey(dialog.GetSafeHwnd(), VK_F4, true);
    Pump();
    // A synthetic close for the dialog, fed straight to the pre-translation step.
    MSG msg{dialog.GetSafeHwnd(), WM_CLOSE, 0, 0};
    // 1 means the message is dropped while Alt and F4 are both down.
    EXPECT_EQ(Manager::PreTranslateMessage(&msg), 1);
    Platform::InjectKey(dialog.GetSafeHwnd(), VK_F4, false);
    Platform::InjectKey(dialog.GetSafeHwnd(), VK_MENU, false);
    Pump();
    // After both keys are released the same message passes through (0).
    EXPECT_EQ(Manager::PreTranslateMessage(&msg), 0);
    // The loop itself ends on quit with its code.
    Platform::PostQuitMessage(3);
    // MessageLoop returns the code carried by the quit.
    EXPECT_EQ(Manager::MessageLoop(), 3);
}

TEST(WindowTest, ControlsOfPopupsTickLikeThoseOfDialogs) {
    UseHeadless();
    Popup popup;
    auto* c = new RecordingControl(&popup, 1, CRect(0, 0, 10, 10));
    popup.AddControl(c);
    c->SetRunTimer(1);
    // Registers the control with the popup's manager so that manager's timer reaches it.
    popup.GetPaintManager().AddMTimer(c);
    EXPECT_EQ(c->IsParentVisible(), 1);
    // A nonzero id is the handle OnMTimer and KillMTimer work with.
    const unsigned id = popup.GetPaintManager().SetMTimer(5);
    ASSERT_NE(id, 0u);
    // Calling the handler directly delivers exactly one tick without waiting for the 5 interval to
    // elapse.
    popup.GetPaintManager().OnMTimer(id);
    EXPECT_EQ(c->ticks.load(), 1);
    popup.GetPaintManager().KillMTimer();
}

TEST(WindowTest, TheTipFontIsBundledWithTheDataAndKnownOnceAWindowExists) {
    UseHeadless();
    // The font file must be present under the data root before any window exists.
    ASSERT_TRUE(testenv::FileExists(testenv::DataRoot() + "/font/OpenSans-Semibold.ttf"));
    TestDialog dialog;
    ASSERT_TRUE(dialog.Open());
    // Opening a window is what makes the theme's tip font family known to the registry.
    EXPECT_TRUE(MFontRegistry::HasFamily(CString(Theme().tipFontFamily)));
}

// A borderless window moves by its empty background (the compositor moves
// it on Wayland, asked through the hit test); controls and a window that
// does not drag keep the press; the window may name its own caption.
TEST(WindowTest, HitTestNamesTheEmptyBackgroundCaption) {
    UseHeadless();
    struct Captioned : public TestDialog {
        // The top 20 pixels are named a caption by the window itself; elsewhere 0 leaves the
        // decision to the default handling.
        int OnNcHitTest(CPoint pt) override { return pt.y < 20 ? static_cast<int>(HTCAPTION) : 0; }
    };
    Captioned dialog;
    ASSERT_TRUE(dialog.Open());
    dialog.Add<RecordingControl>(1u, CRect(10, 40, 60, 80));
    auto* hidden = dialog.Add<RecordingControl>(2u, CRect(100, 40, 150, 80));
    // A hidden control does not claim the press, so its area counts as empty background.
    hidden->SetVisible(0);
    HWND hwnd = dialog.GetSafeHwnd();
    struct Case {
        const char* what;
        CPoint at;
        unsigned expected;
    } cases[] = {{"empty spot", {200, 200}, HTCAPTION},
                 {"control", {30, 60}, HTCLIENT},
                 {"hidden control", {120, 60}, HTCAPTION},
                 {"caption the window names", {30, 10}, HTCAPTION}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Platform::HitTest(hwnd, c.at), c.expected);
    }
    // With dragging turned off, empty background is ordinary client area.
    dialog.EnableWndDrag(0);
    EXPECT_EQ(Platform::HitTest(hwnd, {200, 200}), HTCLIENT);
}

// The balloon tip and the loading window: the balloon's placement by mode
// (mode 5 never negative), centring, and its 5 s hide that a repeated
// message does not restart; the loading window's animation running only
// while shown and its close button posting once.
#include <gtest/gtest.h>

#include "tests/ui/UiTestSupport.h"
#include "ui/window/LoadingWnd.h"
#include "ui/window/MAirBladder.h"

using namespace uitest;

namespace {

class PopupTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseHeadless();
        ASSERT_TRUE(owner.Open());
        owner.ShowWindow(SW_SHOW);
        Pump();
    }
    void TearDown() override { Platform::UseManualClock(false); }
    void Advance(unsigned ms) {
        for (unsigned step = 0; step < ms; step += 100) {
            Platform::AdvanceClock(100);
            Pump(2);
        }
    }
    TestDialog owner;
};

class Owner : public TestDialog {
public:
    LRESULT OnWindowMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == LoadingWnd::kCloseMessage) {
            ++closeRequests;
            return 1;
        }
        return TestDialog::OnWindowMessage(msg, wParam, lParam);
    }
    int closeRequests = 0;
};

}  // namespace

TEST_F(PopupTest, BalloonPlacementByMode) {
    const CPoint pt(500, 400);
    struct Case {
        int mode;
        int h;
        int lines;
        CRect expected;
        int drawLines;
    };
    const Case cases[] = {
        {1, 40, 2, CRect(500, 370, 640, 430), 2},
        {2, 20, 1, CRect(360, 373, 500, 413), 1},
        {3, 20, 1, CRect(475, 400, 615, 450), 1},
        {4, 20, 1, CRect(435, 360, 565, 400), 1},
        {5, 80, 4, CRect(500, 390, 640, 435), 2},
        // A short text in mode 5 gets no height and no lines, not less.
        {5, 20, 1, CRect(500, 390, 640, 390), 0},
        {9, 20, 1, CRect(), 1},
    };
    for (const Case& c : cases) {
        int lines = -1;
        EXPECT_EQ(MAirBladder::FitRect(c.mode, pt, 100, c.h, c.lines, &lines), c.expected) << c.mode;
        EXPECT_EQ(lines, c.drawLines) << c.mode << " h " << c.h;
    }
}

TEST_F(PopupTest, BalloonCentresOneLineAndHidesAfterFiveSecondsFromTheFirstMessage) {
    Platform::UseManualClock(true);
    MAirBladder balloon(&owner.GetPaintManager());
    balloon.SetAirBladderMsg(u"two\nlines", CPoint(100, 100), AIRBLADDER_CENTER, static_cast<AIRBLADDER_MODE>(1));
    EXPECT_FALSE(balloon.IsCentred());
    EXPECT_EQ(balloon.GetLineCount(), 2);
    balloon.SetAirBladderMsg(u"one line", CPoint(100, 100), AIRBLADDER_CENTER, static_cast<AIRBLADDER_MODE>(1));
    EXPECT_TRUE(balloon.IsCentred());
    balloon.ShowAirBladder(1);
    Pump();
    ASSERT_TRUE(balloon.IsWindowVisible());
    Advance(3000);
    // The same message again does not restart the timer.
    balloon.SetAirBladderMsg(u"one line", CPoint(100, 100), AIRBLADDER_CENTER, static_cast<AIRBLADDER_MODE>(1));
    Advance(2500);
    EXPECT_FALSE(balloon.IsWindowVisible());
    // An empty text is stored but never shown.
    balloon.SetAirBladderMsg(u"", CPoint(100, 100), AIRBLADDER_CENTER, static_cast<AIRBLADDER_MODE>(1));
    balloon.ShowAirBladder(1);
    Pump();
    EXPECT_FALSE(balloon.IsWindowVisible());
}

TEST_F(PopupTest, LoadingWindowAnimatesOnlyWhileShownAndItsCloseButtonPostsOnce) {
    Platform::UseManualClock(true);
    Owner dialog;
    ASSERT_TRUE(dialog.Open());
    dialog.ShowWindow(SW_SHOW);
    LoadingWnd loading;
    ASSERT_NE(loading.CreateDlg(dialog.GetSafeHwnd(), CRect(100, 100, 500, 400)), nullptr);
    ASSERT_GT(loading.GetFrameCount(), 1);
    // Hidden: no timer, no frames.
    Advance(500);
    EXPECT_FALSE(loading.IsAnimating());
    EXPECT_EQ(loading.GetCurrentFrame(), 0);
    loading.ShowWindow(SW_SHOW);
    EXPECT_TRUE(loading.IsAnimating());
    Advance(400);
    EXPECT_GT(loading.GetCurrentFrame(), 0);
    loading.ShowWindow(SW_HIDE);
    EXPECT_FALSE(loading.IsAnimating());
    EXPECT_FALSE(Platform::KillTimer(loading.GetSafeHwnd(), LoadingWnd::kAnimationTimerId));

    loading.ShowWindow(SW_SHOW);
    const CPoint close = loading.GetCloseRect().CenterPoint();
    ASSERT_FALSE(loading.GetCloseRect().IsRectEmpty());
    HWND hwnd = loading.GetSafeHwnd();
    Platform::InjectMouseMove(hwnd, close);
    Platform::InjectMouseButton(hwnd, close, 1, true);
    Platform::InjectMouseButton(hwnd, close, 1, false);
    // A release without a press on the button does nothing.
    Platform::InjectMouseButton(hwnd, close, 1, false);
    Pump(4);
    EXPECT_EQ(dialog.closeRequests, 1);
}

// Where windows cannot be placed (Wayland) a popup is drawn inside its
// owner: asked for partly outside it, it is moved inside; its buttons take
// presses made on the owner over it; it goes when the owner goes.
TEST_F(PopupTest, WhereWindowsCannotBePlacedAPopupLiesInsideItsOwnerAndGoesWithIt) {
    struct Overlays {
        Overlays() { Platform::UseOverlayPopups(true); }
        ~Overlays() { Platform::UseOverlayPopups(false); }
    } overlays;
    Owner dialog;
    ASSERT_TRUE(dialog.Open(CRect(100, 100, 500, 400)));
    dialog.ShowWindow(SW_SHOW);
    LoadingWnd loading;
    ASSERT_NE(loading.CreateDlg(dialog.GetSafeHwnd(), CRect(300, 250, 600, 500)), nullptr);
    loading.ShowWindow(SW_SHOW);
    Pump();
    const CRect ownerRect = Platform::GetWindowRect(dialog.GetSafeHwnd());
    const CRect popup = Platform::GetWindowRect(loading.GetSafeHwnd());
    EXPECT_EQ(popup, CRect(200, 150, 500, 400));
    CRect inside;
    inside.IntersectRect(ownerRect, popup);
    EXPECT_EQ(inside, popup);

    ASSERT_FALSE(loading.GetCloseRect().IsRectEmpty());
    const CPoint close = loading.GetCloseRect().CenterPoint() + (popup.TopLeft() - ownerRect.TopLeft());
    Platform::InjectMouseMove(dialog.GetSafeHwnd(), close);
    Platform::InjectMouseButton(dialog.GetSafeHwnd(), close, 1, true);
    Platform::InjectMouseButton(dialog.GetSafeHwnd(), close, 1, false);
    Pump(4);
    EXPECT_EQ(dialog.closeRequests, 1);
    EXPECT_TRUE(loading.IsWindowVisible());

    HWND hwnd = loading.GetSafeHwnd();
    dialog.DestroyWindow();
    Pump();
    EXPECT_FALSE(Platform::IsWindow(hwnd));
}

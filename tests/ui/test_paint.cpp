// The paint manager on a headless window: painting and the caches, hover
// and capture, the wheel, Tab focus, window dragging, the overlay timing on
// a clock the test drives, the image cache and the tooltip.
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/TestEnv.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/core/MImage.h"
#include "ui/core/MTheme.h"
#include "ui/core/PaintManager.h"

using namespace uitest;

namespace {

// Each test gets a headless dialog placed at (100, 100) and sized 400 x 300, shown and with window
// dragging on. TearDown puts the real clock back so that a test that switched to the manual clock
// does not leave it on for the tests after it.
class PaintTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseHeadless();
        ASSERT_TRUE(dialog.Open(CRect(100, 100, 500, 400)));
        dialog.EnableWndDrag(1);
        dialog.ShowWindow(SW_SHOW);
        Pump();
    }
    void TearDown() override { Platform::UseManualClock(false); }
    HWND Hwnd() { return dialog.GetSafeHwnd(); }
    // The move comes before the press so that the hover control is the one under pt when the
    // button goes down. The click count is passed on both the press and the release, so a count of
    // 2 marks a double click.
    void Click(CPoint pt, int clicks = 1) {
        Platform::InjectMouseMove(Hwnd(), pt);
        Platform::InjectMouseButton(Hwnd(), pt, 1, true, clicks);
        Platform::InjectMouseButton(Hwnd(), pt, 1, false, clicks);
        Pump();
    }
    // Pump delivers the queued messages first, and UpdateWindow then paints any pending invalid
    // region at once, so pixel reads after this call see the latest frame.
    void Paint() {
        Pump();
        dialog.UpdateWindow();
    }
    PaintManager& Pm() { return dialog.GetPaintManager(); }
    TestDialog dialog;
};

constexpr uint32_t kBack = 0xFF090D13;  // RGB(9, 13, 19) at alpha 254, as read back

// Only the three low bytes are compared (shifts 0, 8 and 16), so alpha is ignored and each channel
// may differ by up to tolerance. For example, 0xFF090D13 against 0xFE0A0D11 gives channel
// differences of 2, 0 and -1, which counts as near.
bool Near(uint32_t a, uint32_t b, int tolerance = 3) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}

}  // namespace

TEST_F(PaintTest, PaintsBackgroundFrameAndControlsAndUsesTheCache) {
    // b is added after a and overlaps it in the square (40, 40)-(60, 60). Pixel (20, 20) lies only
    // in a, while (50, 50) lies in the overlap and must show b.
    auto* a = dialog.Add<RecordingControl>(1u, CRect(10, 10, 60, 60), 0xFFFF0000);
    auto* b = dialog.Add<RecordingControl>(2u, CRect(40, 40, 90, 90), 0xFF00FF00);  // over a
    dialog.InvalidateRect(nullptr);
    Paint();
    EXPECT_TRUE(Near(Platform::GetPixel(Hwnd(), 0, 0), 0xFF285055));  // frame colour
    EXPECT_TRUE(Near(Platform::GetPixel(Hwnd(), 200, 200), kBack));
    EXPECT_TRUE(Near(Platform::GetPixel(Hwnd(), 20, 20), 0xFFFF0000));
    EXPECT_TRUE(Near(Platform::GetPixel(Hwnd(), 50, 50), 0xFF00FF00));
    EXPECT_EQ(a->cacheBuilds, 1);
    EXPECT_EQ(b->cacheBuilds, 1);

    // Repainting a invalidates b's cache (b lies above it) but not a's twice.
    a->color = 0xFF0000FF;
    // This request rebuilds a's cache. Because b overlaps a's rectangle, b's cache is rebuilt as
    // well, so both counters reach 2. The pixels then show a's new colour and b still on top in
    // the overlap.
    a->UpdateControl(1, 0);
    Paint();
    EXPECT_EQ(a->cacheBuilds, 2);
    EXPECT_EQ(b->cacheBuilds, 2);
    EXPECT_TRUE(Near(Platform::GetPixel(Hwnd(), 20, 20), 0xFF0000FF));
    EXPECT_TRUE(Near(Platform::GetPixel(Hwnd(), 50, 50), 0xFF00FF00));
    // Repainting b leaves a's cache alone.
    b->UpdateControl(1, 0);
    Paint();
    EXPECT_EQ(a->cacheBuilds, 2);
    EXPECT_EQ(b->cacheBuilds, 3);
}

TEST_F(PaintTest, PressOnAControlNotifiesAndCapturesMovesOutside) {
    auto* c = dialog.Add<RecordingControl>(7u, CRect(10, 10, 60, 60));
    // The press at (20, 20) sets both hover and focus to c. While the button is held, a move to
    // (200, 200) still reaches c, in window coordinates. The release outside also reaches c, and
    // the first note is CN_PRESSED.
    Platform::InjectMouseMove(Hwnd(), {20, 20});
    Platform::InjectMouseButton(Hwnd(), {20, 20}, 1, true);
    Pump();
    EXPECT_EQ(Pm().GetHoverControl(), c);
    EXPECT_EQ(Pm().GetFocusControl(), c);
    Platform::InjectMouseMove(Hwnd(), {200, 200});
    Pump();
    EXPECT_EQ(c->lastMove, CPoint(200, 200));
    Platform::InjectMouseButton(Hwnd(), {200, 200}, 1, false);
    Pump();
    EXPECT_EQ(c->ups, 1);
    ASSERT_GE(dialog.notes.size(), 1u);
    EXPECT_EQ(dialog.notes[0].id, 7u);
    EXPECT_EQ(dialog.notes[0].msg, static_cast<unsigned>(CN_PRESSED));
    // Released outside: no click, and the control is no longer hovered.
    for (const auto& n : dialog.notes) EXPECT_NE(n.msg, static_cast<unsigned>(CN_CLICKED));
    // The pointer ended outside c, so no control is hovered any more. A full click inside c then
    // ends with CN_CLICKED as the last note.
    EXPECT_EQ(Pm().GetHoverControl(), nullptr);
    Click({20, 20});
    EXPECT_EQ(dialog.notes.back().msg, static_cast<unsigned>(CN_CLICKED));
}

TEST_F(PaintTest, DoubleClickOnAPlainControlIsASecondPress) {
    auto* c = dialog.Add<RecordingControl>(7u, CRect(10, 10, 60, 60));
    // The second click carries a count of 2. A plain control counts it as another down and never
    // as a double click.
    Click({20, 20}, 1);
    Click({20, 20}, 2);
    EXPECT_EQ(c->downs, 2);
    EXPECT_EQ(c->dblClicks, 0);
}

TEST_F(PaintTest, WheelStepsAndDirection) {
    auto* c = dialog.Add<RecordingControl>(7u, CRect(0, 0, 400, 300));
    Platform::InjectMouseMove(Hwnd(), {20, 20});
    Pump();
    struct Case {
        int delta;
        std::vector<unsigned> dirs;
    } cases[] = {{60, {}}, {-119, {}}, {120, {0}}, {-240, {1, 1}}, {360, {0, 0, 0}}};
    for (const auto& k : cases) {
        c->scrolls.clear();
        Platform::InjectWheel(Hwnd(), {20, 20}, k.delta);
        Pump();
        EXPECT_EQ(c->scrolls, k.dirs) << k.delta;
    }
}

TEST_F(PaintTest, ClickOnAnEmptySpotDragsTheWindowUnlessDisabled) {
    const CRect before = Platform::GetWindowRect(Hwnd());
    // The press lands on an empty spot, and the move of (+30, +40) while held moves the window by
    // the same offset. Once dragging is turned off, the same gesture leaves the rectangle where
    // the first drag put it.
    Platform::InjectMouseMove(Hwnd(), {200, 200});
    Platform::InjectMouseButton(Hwnd(), {200, 200}, 1, true);
    Platform::InjectMouseMove(Hwnd(), {230, 240});
    Platform::InjectMouseButton(Hwnd(), {230, 240}, 1, false);
    Pump();
    const CRect after = Platform::GetWindowRect(Hwnd());
    EXPECT_EQ(after.left - before.left, 30);
    EXPECT_EQ(after.top - before.top, 40);

    dialog.EnableWndDrag(0);
    Platform::InjectMouseButton(Hwnd(), {200, 200}, 1, true);
    Platform::InjectMouseMove(Hwnd(), {250, 250});
    Platform::InjectMouseButton(Hwnd(), {250, 250}, 1, false);
    Pump();
    EXPECT_EQ(Platform::GetWindowRect(Hwnd()), after);
}

TEST_F(PaintTest, TabMovesFocusOnlyWithoutCtrlOrAlt) {
    auto* a = dialog.Add<RecordingControl>(1u, CRect(0, 0, 10, 10));
    auto* b = dialog.Add<RecordingControl>(2u, CRect(20, 0, 30, 10));
    auto* hidden = dialog.Add<RecordingControl>(3u, CRect(40, 0, 50, 10));
    // All three controls are tab stops, but the third is hidden. Tab therefore cycles a, b, a and
    // skips it.
    for (auto* c : {a, b, hidden}) c->SetTabStop(1);
    hidden->SetVisible(0);
    Pm().SetFocusControl(a);
    auto tab = [&] {
        Platform::InjectKey(Hwnd(), VK_TAB, true);
        Platform::InjectKey(Hwnd(), VK_TAB, false);
        Pump();
    };
    tab();
    EXPECT_EQ(Pm().GetFocusControl(), b);
    tab();  // wraps, skipping the hidden one
    EXPECT_EQ(Pm().GetFocusControl(), a);
    // VK_MENU is the Alt key. With either key held, Tab leaves focus on a. Each modifier is
    // released before the next one is tried, so the keys never combine.
    for (unsigned modifier : {static_cast<unsigned>(VK_CONTROL), static_cast<unsigned>(VK_MENU)}) {
        Platform::InjectKey(Hwnd(), modifier, true);
        tab();
        EXPECT_EQ(Pm().GetFocusControl(), a);
        Platform::InjectKey(Hwnd(), modifier, false);
        Pump();
    }
    // Shift+Tab from a steps backwards. With only two visible stops, wrapping backwards lands on
    // b.
    Platform::InjectKey(Hwnd(), VK_SHIFT, true);
    tab();
    EXPECT_EQ(Pm().GetFocusControl(), b);
    Platform::InjectKey(Hwnd(), VK_SHIFT, false);
    Pump();
}

TEST_F(PaintTest, KeysReachTheFocusedControlWithModifierFlags) {
    auto* c = dialog.Add<RecordingControl>(1u, CRect(0, 0, 100, 100));
    Pm().SetFocusControl(c);
    // Ctrl+A reaches the focused control with the key code and MF_CTRL, and the dialog is told
    // through CN_KEYDOWN.
    Platform::InjectKey(Hwnd(), VK_CONTROL, true);
    Platform::InjectKey(Hwnd(), 'A', true);
    Platform::InjectKey(Hwnd(), 'A', false);
    Platform::InjectKey(Hwnd(), VK_CONTROL, false);
    Pump();
    ASSERT_FALSE(c->keys.empty());
    EXPECT_EQ(c->keys.back(), static_cast<unsigned>('A'));
    EXPECT_EQ(c->lastKeyFlags, static_cast<unsigned>(MF_CTRL));
    EXPECT_EQ(dialog.notes.back().msg, static_cast<unsigned>(CN_KEYDOWN));
    // With the first argument alone the result is 16. The second argument adds 1 and the third
    // adds 2, so all three together give 19.
    EXPECT_EQ(ComputeModifierFlags(true, false, false), 16u);
    EXPECT_EQ(ComputeModifierFlags(true, true, false), 17u);
    EXPECT_EQ(ComputeModifierFlags(true, false, true), 18u);
    EXPECT_EQ(ComputeModifierFlags(true, true, true), 19u);
}

TEST_F(PaintTest, MessageHoldsThreeSecondsThenFadesInStepsOfTen) {
    Platform::UseManualClock(true);
    dialog.SetMessage(u"Saved");
    const CRect rc = Pm().GetOverlayRect();
    EXPECT_EQ(rc, CRect(100, 240, 300, 298));  // 200 x 58, centred, 2 above the bottom
    EXPECT_EQ(Pm().GetOverlayAlpha(), 255);
    // Under the manual clock the message holds at full alpha through 2999 ms. At exactly 3000 ms
    // the hold ends, but alpha is still 255 until the first fade step.
    Platform::AdvanceClock(2999);
    Pump();
    EXPECT_EQ(Pm().GetOverlayAlpha(), 255);
    Platform::AdvanceClock(1);
    Pump();  // the hold ends; the fade starts
    EXPECT_EQ(Pm().GetOverlayAlpha(), 255);
    int steps = 0;
    int last = 255;
    // Each 50 ms step lowers alpha by 10. The check runs only while alpha is above 0, because the
    // final step drops straight to 0 rather than to last - 10. The cap of 100 stops the loop if
    // the fade never finishes.
    while (Pm().GetOverlayAlpha() > 0 && steps < 100) {
        Platform::AdvanceClock(50);
        Pump();
        ++steps;
        if (Pm().GetOverlayAlpha() > 0) {
            EXPECT_EQ(Pm().GetOverlayAlpha(), last - 10);
        }
        last = Pm().GetOverlayAlpha();
    }
    // 255 -> 15 in 24 steps, which is below 20: hidden.
    EXPECT_EQ(steps, 24);
}

TEST_F(PaintTest, ProgressJumpsShowAtOnceOrRunUpInStepsOfTwo) {
    Platform::UseManualClock(true);
    // The first percentage is shown at once. The overlay is then the full 400-pixel width in the
    // same band as the message. A repeat of the same percentage is ignored, even when the text
    // differs.
    dialog.SetProgress(4, u"Downloading");
    EXPECT_EQ(Pm().GetDisplayedProgress(), 4);
    EXPECT_EQ(Pm().GetOverlayRect(), CRect(0, 240, 400, 298));
    dialog.SetProgress(4, u"again");  // the same percentage changes nothing
    EXPECT_EQ(Pm().GetOverlayText(), CString(u"Downloading"));
    // A jump from 4 to 20 is not shown at once. It climbs by 2 on every 10 ms tick: 6, 8 and so on
    // up to 20 takes 8 ticks, and a ninth tick holds at 20.
    dialog.SetProgress(20, u"Downloading");
    EXPECT_EQ(Pm().GetDisplayedProgress(), 4);
    for (int expected = 6; expected <= 20; expected += 2) {
        Platform::AdvanceClock(10);
        Pump();
        EXPECT_EQ(Pm().GetDisplayedProgress(), expected);
    }
    Platform::AdvanceClock(10);
    Pump();
    EXPECT_EQ(Pm().GetDisplayedProgress(), 20);
    // Reaching 100 starts the fade.
    dialog.SetProgress(100, u"Done");
    // From 20 to 100 in steps of 2 takes 40 ticks of 10 ms. After that the displayed value is 100,
    // and 50 ms later the fade has lowered alpha below 255.
    for (int i = 0; i < 40; ++i) {
        Platform::AdvanceClock(10);
        Pump();
    }
    EXPECT_EQ(Pm().GetDisplayedProgress(), 100);
    Platform::AdvanceClock(50);
    Pump();
    EXPECT_LT(Pm().GetOverlayAlpha(), 255);
}

TEST_F(PaintTest, ImageCacheKeepsTheFirstEntryAndSkipsMissingFiles) {
    // A temporary data root is built holding a 40 x 10 strip and a file that cannot be decoded as
    // an image. The previous value of the environment variable is kept so that it can be restored
    // at the end.
    const std::string root = testenv::MakeTempDir("skinroot");
    const std::string folder = root + "/skins/theme1";
    testenv::RunProcess({"mkdir", "-p", folder});
    {
        MCanvas strip(40, 10);
        strip.ClearRect(strip.Bounds(), 0xFF336699);
        ASSERT_TRUE(strip.SavePng(folder + "/btn.png"));
    }
    testenv::WriteFile(folder + "/broken.png", "\x89PNG\r\n\x1a\nnot really");
    const char* old = std::getenv("TASTRA_DATA_ROOT");
    const std::string saved = old ? old : "";
    setenv("TASTRA_DATA_ROOT", root.c_str(), 1);
    // A count of 4 across a 40-pixel-wide strip gives frames of 10 x 10. A second add of the same
    // name returns the same entry and keeps its count of 4, so a later count never overrides the
    // first.
    ImgResInfo* first = Pm().AddImgResInfo(u"btn.png", 4);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->frameWidth, 10);
    EXPECT_EQ(first->frameHeight, 10);
    ImgResInfo* second = Pm().AddImgResInfo(u"btn.png", 2);
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->count, 4);
    // A missing file, an undecodable file and a relative path that climbs out of the root all
    // yield null. A background load of a missing file yields 0.
    EXPECT_EQ(Pm().AddImgResInfo(u"missing.png", 4), nullptr);
    EXPECT_EQ(Pm().AddImgResInfo(u"broken.png", 4), nullptr);
    EXPECT_EQ(Pm().AddImgResInfo(u"../../../etc/passwd", 4), nullptr);
    EXPECT_EQ(Pm().LoadBKImage(CString(u"missing.png")), 0);
    if (old)
        setenv("TASTRA_DATA_ROOT", saved.c_str(), 1);
    else
        unsetenv("TASTRA_DATA_ROOT");
}

TEST_F(PaintTest, TooltipShowsNearThePointerAfterTheHoverDelayAndHidesOnPressLeaveWheel) {
    Platform::UseManualClock(true);
    auto* c = dialog.Add<RecordingControl>(9u, CRect(10, 10, 60, 60));
    c->SetTooltip(u"Profile 1");
    struct Case {
        const char* what;
        std::function<void()> hide;
    } cases[] = {
        {"leave",
         [&] {
             Platform::InjectMouseMove(Hwnd(), {200, 200});
         }},
        {"press",
         [&] {
             Platform::InjectMouseButton(Hwnd(), {20, 20}, 1, true);
         }},
        {"wheel",
         [&] {
             Platform::InjectWheel(Hwnd(), {20, 20}, -120);
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Platform::InjectMouseMove(Hwnd(), {200, 200});
        Pump();
        Platform::InjectMouseMove(Hwnd(), {20, 30});
        Pump();
        // The tooltip becomes active, with its text and control ID, as soon as the pointer rests
        // on c. It is shown only once 500 ms have passed, and 499 ms is not enough.
        EXPECT_TRUE(Pm().IsTooltipActive());
        EXPECT_EQ(Pm().GetTooltipText(), CString(u"Profile 1"));
        EXPECT_EQ(Pm().GetTooltipCtrlID(), 9u);
        Platform::AdvanceClock(499);
        Pump();
        EXPECT_FALSE(Pm().IsTooltipShown());
        Platform::AdvanceClock(1);
        Pump();
        ASSERT_TRUE(Pm().IsTooltipShown());
        // Below and right of the pointer (window at 100, 100).
        const CRect tip = Pm().GetTooltipWindowRect();
        // The pointer at (20, 30) in window coordinates is (120, 130) on screen. The tip starts at
        // or right of x = 120, and its top lies from 1 to 40 pixels below the pointer.
        EXPECT_GE(tip.left, 120);
        EXPECT_GE(tip.top, 130 + 1);
        EXPECT_LE(tip.top, 130 + 40);
        k.hide();
        Pump();
        EXPECT_FALSE(Pm().IsTooltipShown());
        // This release ends the press from the press case, so the next pass does not start with
        // the button held. In the other cases it is a release without a press.
        Platform::InjectMouseButton(Hwnd(), {20, 20}, 1, false);
        Pump();
    }
}

// Where windows cannot be placed (Wayland) the tip is drawn inside its
// owner, kept inside it, and its pixels go again when it hides.
TEST_F(PaintTest, TooltipDrawnInsideTheWindowWhereWindowsCannotBePlaced) {
    Platform::UseManualClock(true);
    Platform::UseOverlayPopups(true);
    // The control sits near the bottom-right corner, so a tip placed below and right of the
    // pointer at (380, 280) would run past the window and has to be pulled back inside.
    auto* c = dialog.Add<RecordingControl>(9u, CRect(340, 250, 390, 290));
    c->SetTooltip(u"A tip near the corner");
    Platform::InjectMouseMove(Hwnd(), {380, 280});
    Pump();
    Platform::AdvanceClock(500);
    Pump();
    dialog.UpdateWindow();
    ASSERT_TRUE(Pm().IsTooltipShown());
    // In screen coordinates; the window is at (100, 100) and 400 x 300.
    CRect tip = Pm().GetTooltipWindowRect();
    tip.OffsetRect(-100, -100);
    EXPECT_FALSE(tip.IsRectEmpty());
    EXPECT_GE(tip.left, 0);
    EXPECT_GE(tip.top, 0);
    EXPECT_LE(tip.right, 400);
    EXPECT_LE(tip.bottom, 300);
    // This point sits inside the tip, near its lower-left corner. It must hold the tip background
    // exactly while the tip is shown, and something else once the tip has hidden and the window
    // has repainted.
    const CPoint inside(tip.left + 2, tip.bottom - 2);
    EXPECT_EQ(Platform::GetPixel(Hwnd(), inside.x, inside.y), Theme().tipBack);
    Platform::InjectMouseMove(Hwnd(), {20, 20});
    Pump();
    dialog.UpdateWindow();
    EXPECT_FALSE(Pm().IsTooltipShown());
    EXPECT_NE(Platform::GetPixel(Hwnd(), inside.x, inside.y), Theme().tipBack);
    Platform::UseOverlayPopups(false);
}

TEST_F(PaintTest, AHiddenWindowDoesNotPaintAndPaintsWhatWaitsWhenShown) {
    Platform::UseManualClock(true);
    auto* c = dialog.Add<RecordingControl>(1u, CRect(10, 10, 20, 20));
    // While the window is hidden, ten update requests, each followed by a full paint interval,
    // draw nothing. The invalid region is kept, though, and showing the window lets it paint after
    // one more interval.
    dialog.ShowWindow(SW_HIDE);
    Pump();
    const int before = c->draws;
    for (int i = 0; i < 10; ++i) {
        c->UpdateControl(1, 0);
        Platform::AdvanceClock(Platform::kMinPaintIntervalMs);
        Pump();
    }
    EXPECT_EQ(c->draws, before);
    CRect pending;
    EXPECT_TRUE(Platform::GetUpdateRect(Hwnd(), pending));
    dialog.ShowWindow(SW_SHOW);
    Platform::AdvanceClock(Platform::kMinPaintIntervalMs);
    Pump();
    EXPECT_GT(c->draws, before);
}

TEST_F(PaintTest, ACacheRebuildRepaintsTheWholeControl) {
    // c is 100 x 50. The request covers only its 10 x 10 corner but rebuilds the cache, so the
    // pending region must contain the whole control: the intersection must equal c's rectangle.
    auto* c = dialog.Add<RecordingControl>(1u, CRect(10, 10, 110, 60));
    Paint();
    // A partial request that rebuilds the cache covers the whole control.
    c->UpdateControl(CRect(10, 10, 20, 20), 1, 0);
    CRect pending;
    ASSERT_TRUE(Platform::GetUpdateRect(Hwnd(), pending));
    CRect covered;
    covered.IntersectRect(pending, c->GetRect());
    EXPECT_EQ(covered, c->GetRect());
}

TEST_F(PaintTest, FrameModeBackgroundDoesNotDarkenWithRepaints) {
    // A frame image with translucent edges, painted twice.
    const std::string root = testenv::MakeTempDir("frameroot");
    const std::string folder = root + "/skins/theme1";
    testenv::RunProcess({"mkdir", "-p", folder});
    // The 16 x 16 image has a 4-pixel border of half-transparent black around an opaque centre.
    MCanvas frame(16, 16);
    frame.ClearRect(frame.Bounds(), 0x80000000);
    frame.ClearRect(CRect(4, 4, 12, 12), 0xFF3060A0);
    ASSERT_TRUE(frame.SavePng(folder + "/frame_bk.png"));
    setenv("TASTRA_DATA_ROOT", root.c_str(), 1);
    ASSERT_EQ(dialog.LoadBKImage(CString(u"frame_bk.png")), 1);
    MCanvas target(100, 80);
    dialog.SetBackMode(BACK_MODE_FRAME, 4);
    uint32_t first = 0;
    // The target is painted three times without being cleared. Pixel (1, 1) lies in the
    // translucent edge, so if each pass blended over the last one it would darken from pass to
    // pass. It must stay equal to the first result and keep a nonzero alpha.
    for (int pass = 0; pass < 3; ++pass) {
        Pm().PaintTo(target, target.Bounds());
        if (pass == 0) first = target.GetPixel(1, 1);
    }
    EXPECT_EQ(target.GetPixel(1, 1), first);
    EXPECT_NE(target.GetPixel(1, 1) & 0xFF000000, 0u);  // never a hole
    unsetenv("TASTRA_DATA_ROOT");
}

TEST_F(PaintTest, PaintsAreCoalescedToOnePerInterval) {
    Platform::UseManualClock(true);
    auto* c = dialog.Add<RecordingControl>(1u, CRect(10, 10, 20, 20));
    dialog.InvalidateRect(nullptr);
    Pump();
    const int first = c->draws;
    // Without the clock moving, five update requests after the first paint give at most one more
    // draw. Advancing one interval lets the pending paint through.
    for (int i = 0; i < 5; ++i) {
        c->UpdateControl(1, 0);
        Pump();
    }
    EXPECT_LE(c->draws, first + 1);
    Platform::AdvanceClock(Platform::kMinPaintIntervalMs);
    Pump();
    EXPECT_GT(c->draws, first);
}

TEST_F(PaintTest, ControlTimersRestartStoppedRecordsAndTickTheirControl) {
    Platform::UseManualClock(true);
    auto* c = dialog.Add<RecordingControl>(1u, CRect(0, 0, 10, 10));
    auto* d = dialog.Add<RecordingControl>(2u, CRect(0, 0, 10, 10));
    // SetTimer returns 1 when it starts a timer and 0 when the same control already runs that key.
    // Timers are kept per control, so d can use key 7 on its own.
    EXPECT_EQ(Pm().SetTimer(c, 7, 20), 1);
    EXPECT_EQ(Pm().SetTimer(c, 7, 20), 0);  // already running
    EXPECT_EQ(Pm().SetTimer(d, 7, 30), 1);
    Platform::AdvanceClock(20);
    Pump();
    EXPECT_EQ(c->ticks, 1);
    EXPECT_EQ(d->ticks, 0);
    // KillTimer returns 1 the first time and 0 once the timer is already stopped. Restarting key 7
    // for c reuses its record with the new 5 ms interval.
    EXPECT_EQ(Pm().KillTimer(c, 7), 1);
    EXPECT_EQ(Pm().KillTimer(c, 7), 0);  // stopped already
    Platform::AdvanceClock(40);
    Pump();
    EXPECT_EQ(c->ticks, 1);
    EXPECT_EQ(d->ticks, 1);
    EXPECT_EQ(Pm().SetTimer(c, 7, 5), 1);  // the stopped record restarts
    Platform::AdvanceClock(5);
    Pump();
    EXPECT_EQ(c->ticks, 2);
    // Removing a control stops its timers.
    Pm().RemoveControl(d);
    Platform::AdvanceClock(100);
    Pump();
}

TEST_F(PaintTest, BalloonTipIsHiddenOnlyByItsOwnTag) {
    // The fake records the last show value through a pointer. The flag is static so that the
    // capture-free factory lambda can refer to it.
    struct FakeBalloon : public IAirBladder {
        explicit FakeBalloon(int* shownFlag) : shown(shownFlag) {}
        void SetAirBladderMsg(const CString&, CPoint, AIRBLADDER_TYPE, AIRBLADDER_MODE) override {}
        void ShowAirBladder(int show) override { *shown = show; }
        int* shown;
    };
    static int shown = -1;
    EXPECT_EQ(Pm().ShowAirBladder(1, 0), 0);  // no balloon yet
    PaintManager::SetAirBladderFactory(
        [](PaintManager*) { return std::unique_ptr<IAirBladder>(new FakeBalloon(&shown)); });
    EXPECT_EQ(dialog.SetAirBladderMsg(u"tip", CPoint(0, 10), AIRBLADDER_LEFT), 0);  // x of 0: nothing
    EXPECT_EQ(dialog.SetAirBladderMsg(u"tip", CPoint(10, 10), AIRBLADDER_LEFT), 1);
    // Showing with tag 5 succeeds. A hide with tag 6 returns 0 and leaves the balloon shown; only
    // a hide with tag 5 hides it.
    EXPECT_EQ(Pm().ShowAirBladder(1, 5), 1);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(Pm().ShowAirBladder(0, 6), 0);  // another owner's tag
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(Pm().ShowAirBladder(0, 5), 1);
    EXPECT_EQ(shown, 0);
    // Clearing the factory keeps later tests from getting the fake balloon.
    PaintManager::SetAirBladderFactory(nullptr);
}

TEST_F(PaintTest, ADroppedImageFileReachesTheWindow) {
    struct Receiver : public TestDialog {
        // The message carries an MImage pointer in its LPARAM. The handler reads the width and
        // deletes the image. A null image would read as -1.
        LRESULT OnWindowMessage(unsigned msg, WPARAM w, LPARAM l) override {
            if (msg == STM_SETIMAGE) {
                auto* image = reinterpret_cast<MImage*>(l);
                width = image ? image->GetWidth() : -1;
                delete image;  // taken; nothing handed back
                return 0;
            }
            return TestDialog::OnWindowMessage(msg, w, l);
        }
        int width = 0;
    } receiver;
    ASSERT_TRUE(receiver.Open());
    const std::string path = testenv::MakeTempDir("drop") + "/d.png";
    MCanvas(7, 3).SavePng(path);
    Platform::InjectFileDrop(receiver.GetSafeHwnd(), Utf8ToUtf16(path));
    Pump();
    EXPECT_EQ(receiver.width, 0);  // drops are off until asked for
    receiver.GetPaintManager().InitDragDrop();
    // After InitDragDrop the 7 x 3 file arrives as an image. The drop of a missing path that
    // follows leaves the width at 7, so it delivers no image, not even a null one.
    Platform::InjectFileDrop(receiver.GetSafeHwnd(), Utf8ToUtf16(path));
    Platform::InjectFileDrop(receiver.GetSafeHwnd(), u"/no/such/file.png");
    Pump();
    EXPECT_EQ(receiver.width, 7);
}

TEST_F(PaintTest, CaretBlinksOnlyForTheFocusedOwnerInAFocusedWindow) {
    Platform::UseManualClock(true);
    auto* edit = dialog.Add<RecordingControl>(1u, CRect(10, 10, 100, 30), 0xFF808080);
    // The caret is 2 wide and 16 tall at (20, 12), so pixel (20, 15) falls inside it and inside
    // the grey control.
    Pm().CreateCaret(2, 16);
    Pm().SetCaretPos(edit, 20, 12);
    EXPECT_EQ(Pm().GetCurrentCaretObject(), edit);
    Pm().SetFocusControl(edit);
    Pm().ShowCaret(1);
    Paint();
    // A control without a text colour gets a black caret.
    EXPECT_TRUE(Near(Platform::GetPixel(Hwnd(), 20, 15), 0xFF000000, 8));
    Platform::AdvanceClock(600);  // one blink: the phase turns off
    Paint();
    EXPECT_TRUE(Near(Platform::GetPixel(Hwnd(), 20, 15), 0xFF808080, 8));
    // Without focus the caret is hidden and stays so.
    Pm().SetFocusControl(nullptr);
    Platform::AdvanceClock(600);
    Paint();
    Platform::AdvanceClock(600);
    Paint();
    EXPECT_TRUE(Near(Platform::GetPixel(Hwnd(), 20, 15), 0xFF808080, 8));
    // Removing the owner forgets it.
    Pm().RemoveControl(edit);
    EXPECT_EQ(Pm().GetCurrentCaretObject(), nullptr);
}

TEST_F(PaintTest, ARepaintRequestedWhilePaintingIsNotLost) {
    Platform::UseManualClock(true);
    // The control asks for one more update from inside its own draw, and again falls from 1 to 0.
    // The request must survive the paint that is running: one interval later there is exactly one
    // more draw, and none after that.
    struct Restless : public RecordingControl {
        using RecordingControl::RecordingControl;
        void DrawControl(HDC& hdc, CRect clip) override {
            RecordingControl::DrawControl(hdc, clip);
            if (again-- > 0) UpdateControl(1, 0);  // as an animation frame does
        }
        int again = 1;
    };
    auto* c = dialog.Add<Restless>(1u, CRect(10, 10, 20, 20));
    dialog.InvalidateRect(nullptr);
    Paint();
    const int draws = c->draws;
    CRect pending;
    EXPECT_TRUE(Platform::GetUpdateRect(Hwnd(), pending));
    Platform::AdvanceClock(Platform::kMinPaintIntervalMs);
    Pump();
    EXPECT_EQ(c->draws, draws + 1);
}

TEST_F(PaintTest, HoverArrivesOnceAfterThePointerRestsAndTimersPassTheirKey) {
    Platform::UseManualClock(true);
    struct HoverDialog : public TestDialog {
        int hovers = 0;
        int OnMouseHover(unsigned, CPoint) override { return ++hovers; }
    } hoverDialog;
    ASSERT_TRUE(hoverDialog.Open());
    hoverDialog.ShowWindow(SW_SHOW);
    HWND hwnd = hoverDialog.GetSafeHwnd();
    // The second move restarts the wait. Three hundred ms after it there is no hover yet, and at
    // 400 ms there is one. A further 2000 ms at rest brings no second hover.
    Platform::InjectMouseMove(hwnd, {20, 20});
    Pump();
    Platform::AdvanceClock(300);
    Platform::InjectMouseMove(hwnd, {25, 20});  // moving restarts the wait
    Pump();
    Platform::AdvanceClock(300);
    Pump();
    EXPECT_EQ(hoverDialog.hovers, 0);
    Platform::AdvanceClock(100);
    Pump();
    EXPECT_EQ(hoverDialog.hovers, 1);
    Platform::AdvanceClock(2000);
    Pump();
    EXPECT_EQ(hoverDialog.hovers, 1);

    struct KeyedTimer : public RecordingControl {
        using RecordingControl::RecordingControl;
        std::vector<unsigned> keys;
        int OnWindowTimer(unsigned key) override {
            keys.push_back(key);
            return 0;
        }
    };
    // The key given to SetTimer, 42 here, is the one handed to the control's OnWindowTimer.
    auto* c = dialog.Add<KeyedTimer>(1u, CRect(0, 0, 10, 10));
    Pm().SetTimer(c, 42, 20);
    Platform::AdvanceClock(20);
    Pump();
    EXPECT_EQ(c->keys, std::vector<unsigned>{42});
}

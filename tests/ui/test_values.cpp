// The slider and the progress bar: press, drag and wheel on the slider, and
// the ranges that used to divide by zero (max = min, a slider no wider than
// its thumb, a progress bar with maximum 0).
#include <gtest/gtest.h>

#include "tests/ui/UiTestSupport.h"
#include "ui/control/MProgress.h"
#include "ui/control/MSlider.h"
#include "ui/core/MTheme.h"
#include "ui/core/PaintManager.h"

using namespace uitest;

namespace {

using NoteList = std::vector<std::pair<unsigned, unsigned>>;

// Each test gets a headless dialog that is open and shown before any control is added; the dialog
// records every notification its controls send in `dialog.notes`.
class ValueTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseHeadless();
        ASSERT_TRUE(dialog.Open());
        dialog.ShowWindow(SW_SHOW);
        Pump();
    }
    // The notifications as (message, wParam) pairs.
    std::vector<std::pair<unsigned, unsigned>> Notes() {
        std::vector<std::pair<unsigned, unsigned>> out;
        // Only the message and wParam are kept, not the sender's id, so the expected lists below
        // hold whichever control sent them.
        for (const auto& n : dialog.notes) out.emplace_back(n.msg, n.wParam);
        return out;
    }
    TestDialog dialog;
};

}  // namespace

// By the figures above one value step is 20 pixels of travel. A press at 100 expects 5, a drag to
// 150 expects 8, and points past either end clamp to 0 or 10.
TEST_F(ValueTest, SliderPressDragAndWheel) {
    // 236 wide with the 36-pixel thumb: 200 pixels of travel over 0..10.
    struct Step {
        enum Kind { Press, Move, Release, Wheel } kind;
        int x;  // from the slider's left; the wheel's direction for Wheel
        int progress;
        // Expected GetState after the step: 2 while the button is held, 1 after a release over the
        // slider, 0 after a release outside it (x 300 is past its 236-pixel width) or after a
        // wheel step alone.
        int state;
        NoteList notes;
    };
    struct Case {
        const char* name;
        int start;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"press jumps the thumb under the point",
         0,
         {{Step::Press, 100, 5, 2, {{CN_POS_CHANGED, 5}}}, {Step::Release, 100, 5, 1, {{CN_CLICKED, 0}}}}},
        {"press at the start changes nothing but the release clicks",
         0,
         {{Step::Press, 0, 0, 2, {}}, {Step::Release, 0, 0, 1, {{CN_CLICKED, 0}}}}},
        {"press at the far end stops at the maximum",
         0,
         {{Step::Press, 235, 10, 2, {{CN_POS_CHANGED, 10}}}, {Step::Release, 300, 10, 0, {{CN_CLICKED, 0}}}}},
        {"drag follows the pointer and stops at the ends",
         0,
         {{Step::Press, 10, 0, 2, {}},
          {Step::Move, 150, 8, 2, {{CN_POS_CHANGED, 8}}},
          {Step::Move, 1000, 10, 2, {{CN_POS_CHANGED, 10}}},
          {Step::Move, -500, 0, 2, {{CN_POS_CHANGED, 0}}},
          {Step::Release, 10, 0, 1, {{CN_CLICKED, 0}}}}},
        {"wheel towards direction 1 at the minimum does nothing", 0, {{Step::Wheel, 1, 0, 0, {}}}},
        {"wheel steps by one and clicks",
         9,
         {{Step::Wheel, 0, 10, 0, {{CN_CLICKED, 0}}},
          {Step::Wheel, 0, 10, 0, {}},
          {Step::Wheel, 1, 9, 0, {{CN_CLICKED, 0}}}}},
    };
    // Each case adds a fresh slider with a new id, and earlier ones stay in the dialog. The events
    // go straight to the slider under test, so the overlap does not matter.
    unsigned id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* slider = dialog.Add<MSlider>(++id, CRect(20, 20, 256, 56));
        slider->SetProgress(c.start);
        for (const Step& s : c.steps) {
            // Cleared before every step, so each step is checked only against the notifications it
            // caused.
            dialog.notes.clear();
            // The slider's rect starts at x 20, so `s.x` is measured from its left edge; y 30 lies
            // inside its 20..56 height.
            const CPoint pt(20 + s.x, 30);
            if (s.kind == Step::Press) slider->OnControlLButtonDown(MK_LBUTTON, pt);
            if (s.kind == Step::Move) slider->OnControlMouseMove(MK_LBUTTON, pt);
            if (s.kind == Step::Release) slider->OnControlLButtonUp(0, pt);
            // For Wheel steps the `x` field is not a position but the direction passed to the
            // scroll handler.
            if (s.kind == Step::Wheel) slider->OnControlScroll(0, static_cast<unsigned>(s.x), pt);
            EXPECT_EQ(slider->GetProgress(), s.progress);
            EXPECT_EQ(slider->GetState(), s.state);
            EXPECT_EQ(Notes(), s.notes);
        }
    }
}

// Each case leaves either no pixel travel (width at or under the 36-pixel thumb) or no value span
// (max = min), or a span larger than an int can hold.
TEST_F(ValueTest, SliderRangesThatCannotDivide) {
    struct Case {
        const char* name;
        int width;
        int min;
        int max;
        int set;       // SetProgress
        int progress;  // after it
    };
    // The "maximum below minimum" row expects SetProgress(9) to give -2, so the maximum also
    // pulled the minimum down. The extreme row spans 2^32 - 2 values.
    const Case cases[] = {
        {"max = min", 236, 5, 5, 99, 5},
        {"no wider than the thumb", 36, 0, 10, 7, 7},
        {"narrower than the thumb", 20, 0, 10, 3, 3},
        {"minimum honoured", 236, 3, 10, 1, 3},
        {"maximum below minimum lowers it", 236, 4, -2, 9, -2},
        {"extreme range", 236, -2147483647, 2147483647, 2147483647, 2147483647},
    };
    unsigned id = 0;
    MCanvas target(400, 100);
    HDC hdc = &target;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* slider = dialog.Add<MSlider>(++id, CRect(10, 10, 10 + c.width, 46));
        slider->SetMinProgress(c.min);
        slider->SetMaxProgress(c.max);
        EXPECT_EQ(slider->SetProgress(c.set), c.progress);
        const CRect thumb = slider->GetThumbRect();
        EXPECT_GE(thumb.left, 10);
        // For widths under the thumb the bound is max(0, width - 36) = 0, so the thumb must sit
        // exactly at the slider's left, x 10.
        EXPECT_LE(thumb.left, 10 + std::max(0, c.width - 36));
        dialog.notes.clear();
        // Press, drag and wheel at either end: values stay in range.
        for (int x : {-50, 0, c.width / 2, c.width + 50}) {
            // The press is clamped into the slider so that it lands on it. The move and the
            // release may go 50 pixels past either end.
            slider->OnControlLButtonDown(MK_LBUTTON, {10 + std::max(0, std::min(x, c.width - 1)), 20});
            slider->OnControlMouseMove(MK_LBUTTON, {10 + x, 20});
            slider->OnControlLButtonUp(0, {10 + x, 20});
            slider->OnControlScroll(0, 0, {10, 20});
            EXPECT_GE(slider->GetProgress(), slider->GetMinProgress());
            EXPECT_LE(slider->GetProgress(), slider->GetMaxProgress());
        }
        // With no value span, no press, drag or wheel may report a position change.
        if (c.min == c.max) {
            for (const auto& n : dialog.notes) EXPECT_NE(n.msg, unsigned{CN_POS_CHANGED});
        }
        // Drawing must also get through these ranges.
        slider->Draw(hdc, target.Bounds());
    }
}

TEST_F(ValueTest, ProgressClampsAndDrawsItsDonePart) {
    struct Case {
        int max;
        int enabled;
        int set;
        int progress;
        int doneRight;  // first x of the plain bar that is not done (bar 200 wide)
    };
    // Worked rows: 40 of 100 on a 200-pixel bar is 80 pixels done. 150 clamps to 100 and fills all
    // 200, and -5 clamps to 0. With maximum 0 the result is 0 and nothing is drawn, and the
    // disabled bar also returns 0.
    const Case cases[] = {
        {100, 1, 40, 40, 80}, {100, 1, 150, 100, 200},
        {100, 1, -5, 0, 0},   {0, 1, 5, 0, 0},  // maximum 0: never a division
        {100, 0, 40, 0, 0},
    };
    MCanvas target(240, 40);
    HDC hdc = &target;
    unsigned id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "max " << c.max << " set " << c.set << " enabled " << c.enabled);
        auto* bar = dialog.Add<MProgress>(++id, CRect(0, 0, 200, 20), 1, c.enabled);
        bar->SetMaxProgress(c.max);
        EXPECT_EQ(bar->SetProgress(c.set), c.progress);
        // The canvas is cleared per case so the previous bar's pixels cannot pass the checks.
        target.ClearRect(target.Bounds());
        bar->Draw(hdc, target.Bounds());
        if (c.doneRight > 0) {
            // Row 18 of the 20-pixel bar: the last done column must have the theme's bar colour
            // and the first column after it must not.
            EXPECT_EQ(target.GetPixel(c.doneRight - 1, 18), Theme().progressBar);
        }
        if (c.doneRight < 200) {
            EXPECT_NE(target.GetPixel(c.doneRight, 18), Theme().progressBar);
        }
        // Removed so that the next case's bar, at the same rect, is the only one there.
        dialog.GetPaintManager().RemoveControl(bar);
    }
}

TEST_F(ValueTest, RunningProgressCyclesOnItsTimerUntilStopped) {
    // With the manual clock, time moves only through AdvanceClock, so each 30 ms advance gives the
    // timer a deterministic chance to tick.
    Platform::UseManualClock(true);
    auto* bar = dialog.Add<MProgress>(1u, CRect(0, 0, 200, 20));
    bar->SetMaxProgress(3);
    bar->SetRun(1, 1);
    // With maximum 3 the value wraps from 2 back to 0 and never reaches 3.
    for (int expected : {2, 0, 1, 2, 0}) {
        Platform::AdvanceClock(30);
        Pump(3);
        EXPECT_EQ(bar->GetProgress(), expected);
    }
    // After stopping, 300 ms more brings no tick, and the value is back at 0.
    bar->SetRun(0, -1);
    Platform::AdvanceClock(300);
    Pump(3);
    EXPECT_EQ(bar->GetProgress(), 0);
    EXPECT_EQ(bar->IsRunning(), 0);
    // Restored so later tests run on the real clock again.
    Platform::UseManualClock(false);
}

TEST_F(ValueTest, SliderValueTextStandsOutFromWhatLiesUnderIt) {
    // Over a dark page and track the set dark text gives way to a light one;
    // over a light page it stays as set.
    unsigned id = 50;
    for (const ARGB page : {ARGB{0xFF14181C}, ARGB{0xFFF0F0F0}}) {
        SCOPED_TRACE(page);
        // A control painted in the page colour lies under the slider, so the text is drawn over
        // that colour.
        auto* under = dialog.Add<RecordingControl>(++id, CRect(0, 0, 400, 300), page);
        auto* slider = dialog.Add<MSlider>(++id, CRect(20, 20, 256, 56));
        slider->SetImage(u"img_slider_back.png", 2);
        slider->SetThumbImage(u"img_thumb.png");
        slider->SetProgress(7);
        MCanvas shown(400, 300);
        dialog.GetPaintManager().PaintTo(shown, CRect(0, 0, 400, 300));
        slider->SetShowText(0);
        MCanvas blank(400, 300);
        // The same frame without the value text: every pixel that differs from `shown` is the
        // text's ink.
        dialog.GetPaintManager().PaintTo(blank, CRect(0, 0, 400, 300));
        auto luminance = [](uint32_t p) {
            // Relative luminance from the 0xRRGGBB channels with the Rec. 709 weights, from 0 for
            // black to 1 for white.
            return (0.2126 * ((p >> 16) & 0xFF) + 0.7152 * ((p >> 8) & 0xFF) + 0.0722 * (p & 0xFF)) / 255.0;
        };
        // The text's ink against the same pixels without it.
        double contrast = 0;
        int ink = 0;
        // Scans the slider's bottom 20 rows (y 36..55) across its full width.
        for (int y = 56 - 20; y < 56; ++y)
            for (int x = 20; x < 256; ++x)
                if (shown.GetPixel(x, y) != blank.GetPixel(x, y)) {
                    // Keeps the largest luminance change any ink pixel makes, which must be at
                    // least 0.6.
                    contrast =
                        std::max(contrast, std::abs(luminance(shown.GetPixel(x, y)) - luminance(blank.GetPixel(x, y))));
                    ++ink;
                }
        EXPECT_GT(ink, 10);
        EXPECT_GE(contrast, 0.6);
        // On the light page the dark text colour that was set must still be used: some pixel
        // darker than 0.1 must appear.
        if (page == 0xFFF0F0F0) {
            // The set colour where it can be read.
            bool dark = false;
            for (int y = 36; y < 56 && !dark; ++y)
                for (int x = 20; x < 256 && !dark; ++x) dark = luminance(shown.GetPixel(x, y)) < 0.1;
            EXPECT_TRUE(dark);
        }
        // Both are hidden so that the next page's controls are painted without these two over
        // them.
        under->SetControlVisible(0);
        slider->SetControlVisible(0);
    }
}

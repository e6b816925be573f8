// Scroll bars and the panels that scroll with them: the thumb's layout,
// drag, page clicks, arrows and the wheel, the ranges that used to divide by
// zero (a list that emptied), and a panel's children drawn and hit where
// the scroll puts them.
#include <gtest/gtest.h>

#include <climits>

#include "tests/ui/UiTestSupport.h"
#include "ui/control/MPanel.h"
#include "ui/control/MScroll.h"
#include "ui/core/PaintManager.h"

using namespace uitest;

namespace {

using NoteList = std::vector<std::pair<unsigned, unsigned>>;

// Each test gets a fresh 400 x 400 headless dialog. Controls added to it record their
// notifications in dialog.notes, and Notes drains them.
class ScrollTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseHeadless();
        ASSERT_TRUE(dialog.Open(CRect(0, 0, 400, 400)));
    }
    // Turns the recorded notifications into (message, wParam) pairs and clears the list, so each
    // comparison sees only what was sent since the previous call, in order.
    NoteList Notes() {
        NoteList out;
        for (const auto& n : dialog.notes) out.emplace_back(n.msg, n.wParam);
        dialog.notes.clear();
        return out;
    }
    TestDialog dialog;
};

}  // namespace

TEST_F(ScrollTest, ThumbLayoutFollowsRangePageAndLength) {
    struct Case {
        const char* name;
        int length;
        int range;
        int pos;
        int page;  // 0: derived
        int thumbLength;
        int thumbTop;  // from the bar's top
        bool needed;
    };
    // Thumb tops are measured from the bar's top at y = 20. The extreme case has range, position
    // and page near INT_MAX and still expects a 299-pixel thumb starting 1 pixel down, inside the
    // 300-pixel bar.
    const Case cases[] = {
        // Page = the bar's 300 pixels; 300 * 300 / 1000 = 90 is lengthened to 100.
        {"derived page, short thumb lengthened", 300, 1000, 500, 0, 100, 100, true},
        // 300 * 10 < 10000: the page is 1000; thumb 30 -> 100.
        {"long range derives a tenth", 300, 10000, 10000, 0, 100, 200, true},
        // Track 120: 100 would leave under 50, so 70.
        {"short bar keeps 50 of track", 120, 1000, 0, 0, 70, 0, true},
        {"page larger than range", 300, 200, 100, 600, 300, 0, false},
        {"page from the owner", 300, 1000, 1000, 500, 150, 150, true},
        {"empty range: thumb at the start", 300, 0, 0, 0, 300, 0, false},
        {"empty range with a page", 300, 0, 40, 100, 300, 0, false},
        {"extreme range and position", 300, INT_MAX, INT_MAX, INT_MAX - 1, 299, 1, true},
        {"bar with no length", 0, 1000, 500, 0, 0, 0, false},
    };
    // Every case adds a new bar with a new id, and earlier bars stay in the dialog.
    unsigned id = 0;
    MCanvas target(400, 400);
    // Draw takes the canvas's address as its device context.
    HDC hdc = &target;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An 8-pixel-wide vertical bar with its top at y = 20 and the case's length; a length of 0
        // gives an empty rectangle.
        auto* bar = dialog.Add<CScrollVertical>(++id, CRect(10, 20, 18, 20 + c.length));
        // The fourth argument, 10, is the step one arrow click or wheel notch moves, as the next
        // test shows.
        bar->SetScrollInfo(c.range, c.pos, c.page, 10);
        const CRect thumb = bar->GetThumbRect();
        EXPECT_EQ(thumb.Height(), c.thumbLength);
        EXPECT_EQ(thumb.top - 20, c.thumbTop);
        EXPECT_EQ(bar->IsNeeded(), c.needed);
        // Whatever the inputs, the thumb stays inside the bar.
        EXPECT_GE(thumb.top, 20);
        EXPECT_LE(thumb.bottom, 20 + c.length);
        // Every case is drawn, the empty-range and zero-length bars included; the canvas itself is
        // not checked.
        bar->Draw(hdc, target.Bounds());
        // A bar that is not needed ignores the mouse and sends nothing.
        if (!c.needed) {
            // A press in the middle, a drag to the end, a release and a wheel notch: none of them
            // may move the position or notify.
            const int before = bar->GetPos();
            bar->OnControlLButtonDown(MK_LBUTTON, {12, 20 + c.length / 2});
            bar->OnControlMouseMove(MK_LBUTTON, {12, 20 + c.length});
            bar->OnControlLButtonUp(0, {12, 20 + c.length});
            bar->OnControlScroll(1, 1, {12, 30});
            EXPECT_EQ(bar->GetPos(), before);
            EXPECT_TRUE(Notes().empty());
        }
    }
}

TEST_F(ScrollTest, DragPageClickArrowsAndWheel) {
    // 300 long, range 1000, derived page 300: thumb 100, travel 200.
    struct Step {
        // Press, Move and Release go to the bar's mouse handlers. Wheel sends one notch, with y
        // giving the direction (1 forward, 0 back).
        enum Kind { Press, Move, Release, Wheel } kind;
        int y;  // from the bar's top; the wheel's direction for Wheel
        int pos;
        // The thumb state expected after the step: 2 while the thumb is pressed, 1 with the
        // pointer resting on it, 0 otherwise.
        int state;
        // The notifications expected from this step alone, in order.
        NoteList notes;
    };
    struct Case {
        const char* name;
        // The arrow length passed to SetScrollSize; 0 gives the bar no arrows.
        int arrow;
        int start;
        std::vector<Step> steps;
    };
    // Each pixel of thumb travel is 1000 / 200 = 5 positions. In the drag, the press lands 50
    // pixels into the thumb, so a move to 100 shifts it 50 pixels, or 250. In the page click, 250
    // lies below the thumb at 0..100, and 90 pixels of travel give 450. The thumb then sits at
    // 90..190, so 10 lies above it and the position goes back to 0.
    const Case cases[] = {
        {"drag follows the pointer and stops at the ends",
         0,
         0,
         {{Step::Press, 50, 0, 2, {}},
          {Step::Move, 100, 250, 2, {{CN_POS_CHANGED, 250}}},
          {Step::Move, 900, 1000, 2, {{CN_POS_CHANGED, 1000}}},
          // The anchor moved only as far as the thumb did (to 250): 40 back
          // from there is 40 back on the thumb.
          {Step::Move, 210, 800, 2, {{CN_POS_CHANGED, 800}}},
          {Step::Move, -500, 0, 2, {{CN_POS_CHANGED, 0}}},
          {Step::Release, 50, 0, 1, {}}}},
        // A page is track * page / range = 90 pixels of thumb travel.
        {"click below and above the thumb moves a page",
         0,
         0,
         {{Step::Press, 250, 450, 0, {{CN_POS_CHANGED, 450}}},
          {Step::Release, 250, 450, 0, {}},
          {Step::Press, 10, 0, 0, {{CN_POS_CHANGED, 0}}},
          {Step::Release, 299, 0, 0, {}}}},
        {"arrows step by a line",
         20,
         0,
         {{Step::Press, 5, 0, 0, {}},
          {Step::Press, 295, 10, 0, {{CN_POS_CHANGED, 10}}},
          {Step::Press, 295, 20, 0, {{CN_POS_CHANGED, 20}}},
          {Step::Press, 5, 10, 0, {{CN_POS_CHANGED, 10}}}}},
        {"wheel steps by a line within the range",
         0,
         990,
         {{Step::Wheel, 1, 1000, 0, {{CN_POS_CHANGED, 1000}}},
          {Step::Wheel, 1, 1000, 0, {}},
          {Step::Wheel, 0, 990, 0, {{CN_POS_CHANGED, 990}}}}},
    };
    unsigned id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own 300-pixel bar, so neither the position nor the pressed state
        // carries over from the previous case.
        auto* bar = dialog.Add<CScrollVertical>(++id, CRect(10, 20, 18, 320));
        // A page of 0 is derived as 300, as in the first layout case.
        bar->SetScrollInfo(1000, c.start, 0, 10);
        bar->SetScrollSize(0, c.arrow);
        for (const Step& s : c.steps) {
            // x = 12 lies inside the bar's columns 10..18, and y is counted from the bar's top.
            const CPoint pt(12, 20 + s.y);
            if (s.kind == Step::Press) bar->OnControlLButtonDown(MK_LBUTTON, pt);
            if (s.kind == Step::Move) bar->OnControlMouseMove(MK_LBUTTON, pt);
            if (s.kind == Step::Release) bar->OnControlLButtonUp(0, pt);
            // The wheel's direction rides in s.y.
            if (s.kind == Step::Wheel) bar->OnControlScroll(1, static_cast<unsigned>(s.y), pt);
            EXPECT_EQ(bar->GetPos(), s.pos);
            EXPECT_EQ(bar->GetThumbState(), s.state);
            EXPECT_EQ(Notes(), s.notes);
        }
    }
}

TEST_F(ScrollTest, ChangingFlagIsSetOnlyWhileNotifying) {
    struct Owner : TestDialog {
        CScrollHorizontal* bar = nullptr;
        std::vector<bool> seen;
        long OnMessage(unsigned, unsigned msg, unsigned, long) override {
            // Records the flag at the moment each position notification arrives.
            if (msg == CN_POS_CHANGED) seen.push_back(bar->IsChangeing());
            return 0;
        }
    } owner;
    ASSERT_TRUE(owner.Open());
    owner.bar = owner.Add<CScrollHorizontal>(1u, CRect(0, 0, 300, 8));
    // The Ex setter notifies and the plain one does not, so exactly one notification is recorded.
    // The flag was set during it and is clear afterwards.
    owner.bar->SetScrollCurrentPosEx(400);
    owner.bar->SetScrollCurrentPos(100);  // quiet
    EXPECT_FALSE(owner.bar->IsChangeing());
    EXPECT_EQ(owner.seen, std::vector<bool>{true});
    // No range or step is set here, so these checks rest on the bar's defaults: one row back from
    // 100 is 90, the final position is 1000, and the thumb then ends at the bar's right edge, 300.
    EXPECT_TRUE(owner.bar->ScrollRow(-1));
    EXPECT_EQ(owner.bar->GetScrollCurrentPos(), 90);
    owner.bar->SetScrollFinalPos();
    EXPECT_EQ(owner.bar->GetScrollCurrentPos(), 1000);
    EXPECT_EQ(owner.bar->GetThumbRect().right, 300);
}

TEST_F(ScrollTest, PanelDrawsAndHitsItsChildrenWhereTheScrollPutsThem) {
    dialog.ShowWindow(SW_SHOW);
    // The panel spans y 50..250, 200 pixels. Its children are placed in content coordinates, the
    // lower one at 560..600, far past the panel.
    auto* panel = dialog.Add<MPanel>(20u, CRect(50, 50, 250, 250), u"");
    auto* top = new RecordingControl(panel, 5, CRect(60, 60, 200, 100), 0xFFFF0000);
    auto* low = new RecordingControl(panel, 6, CRect(60, 560, 200, 600), 0xFF00FF00);
    for (RecordingControl* c : {top, low}) {
        // Children built with the panel as their parent still need the paint manager and
        // AddControl before the panel draws or hits them.
        c->SetManager(&dialog.GetPaintManager());
        panel->AddControl(c);
    }
    panel->SetVirtualHeight(600);
    PaintManager& pm = dialog.GetPaintManager();
    MCanvas frame(400, 400);
    pm.PaintTo(frame, frame.Bounds());
    // Before scrolling, the red control at content y 60..100 shows at screen y 80, and the green
    // one is out of view.
    EXPECT_EQ(frame.GetPixel(100, 80), 0xFFFF0000u);
    EXPECT_NE(frame.GetPixel(100, 240), 0xFF00FF00u);
    // Scrolled to the end: the content moves up by 600 - 200 = 400.
    EXPECT_EQ(panel->OnControlKeyDown(VK_END, 1, 0), 1);
    EXPECT_EQ(panel->GetScrollOffsetY(), 400);
    pm.PaintTo(frame, frame.Bounds());
    // With offset 400, green at 560..600 shows at 160..200, and red at 60..100 has left the panel.
    EXPECT_EQ(frame.GetPixel(100, 180), 0xFF00FF00u);
    EXPECT_NE(frame.GetPixel(100, 80), 0xFFFF0000u);
    // Nothing of the content is drawn outside the panel.
    EXPECT_NE(frame.GetPixel(100, 260), 0xFF00FF00u);
    EXPECT_NE(frame.GetPixel(100, 40), 0xFFFF0000u);
    // A press where the green control shows reaches it at its content point.
    pm.OnMouseMove(0, {100, 180});
    pm.OnLButtonDown(MK_LBUTTON, {100, 180});
    pm.OnLButtonUp(0, {100, 180});
    EXPECT_EQ(low->downs, 1);
    // Screen y 180 plus the offset of 400 gives content y 580.
    EXPECT_EQ(low->lastPoint, CPoint(100, 580));
    EXPECT_EQ(top->downs, 0);
    // The wheel scrolls back up by one step of the bar each notch.
    const int before = panel->GetScrollOffsetY();
    // A return of 1 marks the notch as handled.
    EXPECT_EQ(panel->OnScroll(1, 0, {100, 100}), 1);
    EXPECT_LT(panel->GetScrollOffsetY(), before);
    // The bars' own notifications stay inside the panel.
    for (const auto& n : dialog.notes) EXPECT_NE(n.msg, unsigned{CN_POS_CHANGED});
}

TEST_F(ScrollTest, EmptiedPanelResetsItsBarWithoutNotifying) {
    auto* panel = dialog.Add<MPanel>(20u, CRect(0, 0, 200, 100), u"");
    panel->SetVirtualHeight(1000);
    MScroll* bar = panel->GetScrollVertical();
    bar->SetScrollCurrentPosEx(1000);
    // A 100-pixel panel over 1000 of content: the bar at 1000 puts the offset at 1000 - 100 = 900,
    // the last full view.
    EXPECT_EQ(panel->GetScrollOffsetY(), 900);
    // Cleared so that only notifications caused by emptying the panel are checked.
    dialog.notes.clear();
    // With no content height, the bar is reset to range 0 and position 0 and hidden. The panel
    // then declines the wheel and Page Down by returning 0.
    panel->SetVirtualHeight(0);
    EXPECT_EQ(bar->GetRange(), 0);
    EXPECT_EQ(bar->GetPos(), 0);
    EXPECT_EQ(panel->GetScrollOffsetY(), 0);
    EXPECT_FALSE(bar->IsVisible());
    EXPECT_EQ(bar->GetThumbRect().top, 0);
    EXPECT_EQ(panel->OnScroll(1, 1, {50, 50}), 0);
    EXPECT_EQ(panel->OnControlKeyDown(VK_NEXT, 1, 0), 0);
    EXPECT_TRUE(Notes().empty());
    MCanvas target(300, 200);
    HDC hdc = &target;
    // Drawing the emptied panel exercises the zero range; the canvas is not checked.
    panel->Draw(hdc, target.Bounds());
}

TEST_F(ScrollTest, NestedScrolledPanelsComposeBothOffsets) {
    dialog.ShowWindow(SW_SHOW);
    PaintManager& pm = dialog.GetPaintManager();
    auto* outer = dialog.Add<MPanel>(20u, CRect(0, 0, 200, 200), u"");
    // The inner panel is a child placed at the outer panel's content y 300..400. Like any child,
    // it needs the manager and AddControl.
    auto* inner = new MPanel(outer, 21, CRect(0, 300, 200, 400), u"");
    inner->SetManager(&pm);
    outer->AddControl(inner);
    // The red control sits at y 450..480 in the inner panel's content.
    auto* red = new RecordingControl(inner, 22, CRect(10, 450, 100, 480), 0xFFFF0000);
    red->SetManager(&pm);
    inner->AddControl(red);
    inner->SetVirtualHeight(300);
    outer->SetVirtualHeight(600);
    outer->ScrollToOffsetY(250);
    inner->ScrollToOffsetY(100);
    // The asserts confirm that neither offset was clamped by its panel's content height.
    ASSERT_EQ(outer->GetScrollOffsetY(), 250);
    ASSERT_EQ(inner->GetScrollOffsetY(), 100);
    // 450 - 100 inside the inner panel, then - 250 in the outer one.
    MCanvas frame(400, 400);
    pm.PaintTo(frame, frame.Bounds());
    // So red spans screen y 100..130: rows 101 and 128 are inside it, and rows 98 and 132 are just
    // outside.
    EXPECT_EQ(frame.GetPixel(50, 101), 0xFFFF0000u);
    EXPECT_EQ(frame.GetPixel(50, 128), 0xFFFF0000u);
    EXPECT_NE(frame.GetPixel(50, 98), 0xFFFF0000u);
    EXPECT_NE(frame.GetPixel(50, 132), 0xFFFF0000u);
    pm.OnMouseMove(0, {50, 115});
    pm.OnLButtonDown(MK_LBUTTON, {50, 115});
    pm.OnLButtonUp(0, {50, 115});
    EXPECT_EQ(red->downs, 1);
    // Screen y 115 + 250 + 100 gives y 465 in the inner panel's content.
    EXPECT_EQ(red->lastPoint, CPoint(50, 465));
}

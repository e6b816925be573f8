// The control model: visibility and repaint requests, mouse routing inside
// controls and panels, cursors, the factory names and layout helpers.
#include <gtest/gtest.h>

#include "tests/ui/UiTestSupport.h"
#include "ui/control/CArea.h"
#include "ui/control/MPanel.h"
#include "ui/control/MScroll.h"
#include "ui/core/PaintManager.h"

using namespace uitest;

namespace {

// An owner that only records repaint requests.
class UpdateRecorder : public MObject {
public:
    // Stores each request in arrival order, so tests can index them by position; it returns 1
    // whatever the request.
    int OnControlUpdate(CRect rc, int bUpdate, MControl*) override {
        requests.push_back({rc, bUpdate});
        return 1;
    }
    // One repaint request, exactly as it was received: the rectangle and the bUpdate flag.
    struct Request {
        CRect rc;
        int bUpdate;
    };
    std::vector<Request> requests;
};

}  // namespace

// Each step checks the request count. Only a step that really changes what is on screen adds a
// request. A step that sets the state already in force adds nothing.
TEST(ControlTest, VisibilityChangesRequestRepaintsOnlyWhenTheyChangeSomething) {
    UpdateRecorder owner;
    RecordingControl c(&owner, 10, CRect(5, 5, 25, 25));
    c.SetVisible(1);  // already visible
    EXPECT_TRUE(owner.requests.empty());
    c.SetVisible(0);  // hiding repaints the old rect
    ASSERT_EQ(owner.requests.size(), 1u);
    EXPECT_EQ(owner.requests[0].rc, CRect(5, 5, 25, 25));
    c.SetVisible(0);
    EXPECT_EQ(owner.requests.size(), 1u);
    c.SetVisible(1, 0);  // without notification
    EXPECT_EQ(owner.requests.size(), 1u);
    // Moving a visible control repaints the union of both rects.
    c.SetRect(CRect(30, 5, 50, 25));
    ASSERT_EQ(owner.requests.size(), 2u);
    // The old rect (5,5,25,25) and the new rect (30,5,50,25) merge into (5,5,50,25), so both the
    // vacated and the newly covered area are redrawn in one request.
    EXPECT_EQ(owner.requests[1].rc, CRect(5, 5, 50, 25));
    // A hidden control asks for nothing unless forced.
    c.SetVisible(0, 0);
    // With the second argument 0, a hidden control adds nothing. Passing 1 there forces a request
    // even while hidden, taking the count from 2 to 3.
    c.UpdateControl(1, 0);
    EXPECT_EQ(owner.requests.size(), 2u);
    c.UpdateControl(1, 1);
    EXPECT_EQ(owner.requests.size(), 3u);
}

TEST(ControlTest, DoubleClickReachesAPlainControlAsASecondPress) {
    UpdateRecorder owner;
    RecordingControl parent(&owner, 1, CRect(0, 0, 100, 100));
    // Both children start at zero counts. Only the second child opts in to double clicks, so the
    // two can be compared under the same down, up, double-click sequence.
    auto* plain = new RecordingControl(&parent, 2, CRect(10, 10, 40, 40));
    auto* accepting = new RecordingControl(&parent, 3, CRect(50, 10, 90, 40));
    accepting->SetDoubleClicks(1);
    parent.AddControl(plain);
    parent.AddControl(accepting);

    parent.OnLButtonDown(0, {20, 20});
    parent.OnLButtonUp(0, {20, 20});
    parent.OnLButtonDblClk(0, {20, 20});
    // The plain child never opted in, so the double click arrives as one more press: two downs and
    // no double click.
    EXPECT_EQ(plain->downs, 2);
    EXPECT_EQ(plain->dblClicks, 0);

    parent.OnLButtonDown(0, {60, 20});
    parent.OnLButtonUp(0, {60, 20});
    parent.OnLButtonDblClk(0, {60, 20});
    // The child that opted in gets exactly one press and one double click for the same sequence.
    EXPECT_EQ(accepting->downs, 1);
    EXPECT_EQ(accepting->dblClicks, 1);
}

TEST(ControlTest, MovesGoToThePressedChildEvenOutsideIt) {
    UpdateRecorder owner;
    RecordingControl parent(&owner, 1, CRect(0, 0, 200, 100));
    auto* child = new RecordingControl(&parent, 2, CRect(10, 10, 40, 40));
    auto* other = new RecordingControl(&parent, 3, CRect(100, 10, 140, 40));
    parent.AddControl(child);
    parent.AddControl(other);
    // The point (20,20) lies inside the first child's 10..40 rect, so that child becomes the
    // pressed one.
    parent.OnLButtonDown(MK_LBUTTON, {20, 20});
    // This is a baseline taken after the press, so only moves sent while the button is held are
    // compared.
    const int otherMoves = other->moves;
    parent.OnMouseMove(MK_LBUTTON, {120, 20});  // over the other child
    // The pressed child keeps receiving moves while the button is held, with the point unchanged,
    // even though (120,20) is outside its rect.
    EXPECT_EQ(child->lastMove, CPoint(120, 20));
    EXPECT_EQ(other->moves, otherMoves);
    parent.OnLButtonUp(0, {120, 20});
    EXPECT_EQ(child->ups, 1);
    // Released: moves go to whoever is under the pointer again.
    parent.OnMouseMove(0, {120, 20});
    EXPECT_GT(other->moves, otherMoves);
}

TEST(ControlTest, ScrolledPanelShiftsPointsForChildrenButNotForItsBars) {
    UseHeadless();
    TestDialog dialog;
    ASSERT_TRUE(dialog.Open());
    auto* panel = dialog.Add<MPanel>(20u, CRect(0, 0, 200, 100), u"");
    auto* child = new RecordingControl(panel, 5, CRect(0, 0, 180, 1000));
    child->SetManager(&dialog.GetPaintManager());
    panel->AddControl(child);
    // A virtual height of 1000 in a panel 100 high needs scrolling, so the vertical bar becomes
    // visible with range 1000.
    panel->SetVirtualHeight(1000);
    MScroll* bar = panel->GetScrollVertical();
    ASSERT_TRUE(bar->IsVisible());
    EXPECT_EQ(bar->GetRange(), 1000);
    bar->SetPos(500);
    // (1000 - 100) * 500 / 1000 = 450 pixels down.
    EXPECT_EQ(panel->GetScrollOffsetY(), 450);
    panel->OnLButtonDown(0, {50, 30});
    // The child gets the panel point moved down by the scroll offset: (50, 30 + 450) = (50, 480).
    EXPECT_EQ(child->lastPoint, CPoint(50, 480));
    panel->OnLButtonUp(0, {50, 30});
    // The bar along the right edge is hit with the raw point: a press below
    // its thumb (50 long, at 25..75 of its 100) moves one page down, 10 of
    // the 50 pixels of travel: position 700.
    panel->OnLButtonDown(0, {196, 75});
    EXPECT_EQ(bar->GetPos(), 700);
    panel->OnLButtonUp(0, {196, 75});
    // A wheel step down moves the bar by its step.
    bar->SetPos(0);
    EXPECT_EQ(panel->OnScroll(1, 1, {50, 50}), 1);
    // The bar was reset to 0 first, so a single step lands exactly on GetStep(). A return of 1
    // means the panel handled the wheel.
    EXPECT_EQ(bar->GetPos(), bar->GetStep());
}

TEST(ControlTest, CursorIsChosenByTheLibrarysOwnConstantOnly) {
    RecordingControl c(nullptr, 1, CRect(0, 0, 10, 10));
    c.SetCursorEx(u"hand");  // same text, another pointer
    // The cursor is chosen by the identity of the pointer, not by its text. An equal string from
    // elsewhere leaves the kind at -1, meaning none.
    EXPECT_EQ(c.GetCursorKind(), -1);
    c.SetCursorEx(MCURSOR_HAND);
    EXPECT_EQ(c.GetCursorKind(), static_cast<int>(CursorKind::Hand));
    // A null cursor leaves the kind that was set before.
    c.SetCursorEx(nullptr);
    EXPECT_EQ(c.GetCursorKind(), static_cast<int>(CursorKind::Hand));
}

TEST(ControlTest, ChildrenAreFoundDepthFirstThenAreas) {
    RecordingControl root(nullptr, 1, CRect(0, 0, 100, 100));
    auto* a = new RecordingControl(&root, 2, CRect());
    auto* deep = new RecordingControl(a, 7, CRect());
    a->AddControl(deep);
    root.AddControl(a);
    auto* area = new RecordingControl(&root, 7, CRect());
    root.AddArea(area);
    // Two controls carry id 7. The one nested inside a child wins over the area, so child trees
    // are searched before areas.
    EXPECT_EQ(root.GetControl(7), deep);
    EXPECT_EQ(root.GetControl(99), nullptr);
    root.RemoveControl(a);
    // Once the subtree holding the nested 7 is removed, the search falls through to the area.
    EXPECT_EQ(root.GetControl(7), area);
}

TEST(ControlTest, PositionItemsWithinARange) {
    struct Case {
        FS_POSITION_ITEM item;
        int expected;
    } cases[] = {
        {{0, 0, 10}, 110}, {{0, 1, 10}, 190},  {{1, 0, 10}, 160}, {{1, 1, 10}, 140},
        {{2, 0, 25}, 125}, {{2, 0, 150}, 200}, {{7, 0, 10}, 0},
    };
    // Over the range 100..200, mode 0 counts 10 in from the start (110), or back from the end when
    // the second field is 1 (190). Mode 1 counts from the middle, 150, giving 160 or 140. Mode 2
    // gives 125 for 25 and stops at the range end, 200, for 150. An unknown mode yields 0.
    for (const auto& c : cases) EXPECT_EQ(MControl::PositionItem2Value(c.item, 100, 200), c.expected) << c.item.mode;
}

TEST(ControlTest, FactoryKnowsClassNamesExactly) {
    UpdateRecorder owner;
    struct Case {
        const char16_t* name;
        bool panel;
        bool made;
    } cases[] = {
        {u"CArea", false, true},       {u"carea", false, false},       {u"", false, false},
        {u"MTabLayout", true, true},   {u"CGifPicture", false, true},  {u"KeyFuncControl", false, false},
        {u"BatteryCtrl", true, false}, {u"NoSuchClass", false, false},
    };
    // Names match case-sensitively. An empty name or an unknown one yields nothing. The panel flag
    // matters: MTabLayout is made with it set, while BatteryCtrl, made elsewhere with it clear, is
    // refused when it is set.
    for (const auto& c : cases) {
        MControl* made = PaintManager::MakeControl(c.name, &owner, 1, CRect(0, 0, 10, 10), u"", 1, 1, c.panel);
        EXPECT_EQ(made != nullptr, c.made) << CString(c.name).ToUtf8();
        delete made;
    }
    // A null class name yields no control rather than a lookup.
    EXPECT_EQ(PaintManager::MakeControl(nullptr, &owner, 1, CRect(), u"", 1, 1, false), nullptr);
}

TEST(ControlTest, CachedPaintBuildsEverySlotOnceAndCopiesTheCurrentOne) {
    UpdateRecorder owner;
    struct Slotted : public MControl {
        using MControl::MControl;
        int slot = 0;
        int builds = 0;
        void DrawControl(HDC& hdc, CRect) override {
            static const ARGB kColours[] = {0xFF102030, 0xFF405060, 0xFF708090};
            // Three cache slots. The builder runs only for a slot that has no cached image yet,
            // with i as that slot's index; Draw then copies the current slot's image.
            DrawCached(hdc, 3, slot, [&](MCanvas& canvas, const CRect& rc, int i) {
                ++builds;
                canvas.FillRect(rc, kColours[i]);
            });
        }
    } c(&owner, 1, CRect(5, 5, 25, 15));
    MCanvas target(40, 30);
    HDC hdc = &target;
    // Slot 2 comes twice. Its second draw must be served from the cache, which keeps the build
    // count at three.
    for (int slot : {0, 2, 1, 2}) {
        c.slot = slot;
        c.Draw(hdc, target.Bounds());
        const ARGB expected[] = {0xFF102030, 0xFF405060, 0xFF708090};
        // (10,10) lies inside the control's rect (5,5,25,15), so it shows the colour of the slot
        // in force.
        EXPECT_EQ(target.GetPixel(10, 10), expected[slot]);
    }
    EXPECT_EQ(c.builds, 3);  // the three slots, once
    c.UpdateControl(1, 1);
    c.SetUpdate(0);
    c.Draw(hdc, target.Bounds());
    // A forced update followed by SetUpdate(0) drops every cached slot, not only the current one.
    // The next draw rebuilds all three, taking the count from 3 to 6.
    EXPECT_EQ(c.builds, 6);
    // (4,4) is just outside the control's top-left at (5,5). The copy is clipped to the control,
    // and the untouched canvas stays at 0 there.
    EXPECT_EQ(target.GetPixel(4, 4), 0u);  // nothing outside the control
}

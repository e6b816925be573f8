// The tab control: item widths shared over the tabs, selection and its
// notification, page panels shown with their tab (and reached outside the
// tabs), the frames each tab shows in both layouts, and a control with no
// tabs at all.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/TestEnv.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/control/MTabCtrl.h"
#include "ui/core/Manager.h"
#include "ui/core/PaintManager.h"

using namespace uitest;

namespace {

// The colours of the three 20 x 20 frames that SetUp writes into tab.png, in strip order, so a
// pixel's colour tells which frame was drawn.
constexpr ARGB kFrame[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
// The background cleared before each draw, distinct from every frame.
constexpr ARGB kBack = 0xFF000000;

using NoteList = std::vector<std::pair<unsigned, unsigned>>;

// Each test writes a skin image under a temporary data root and points TASTRA_DATA_ROOT at it
// before the dialog opens. TearDown puts the old value back.
class TabTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseHeadless();
        const std::string root = testenv::MakeTempDir("tabskin");
        // The image goes in skins/ under the current theme's name, where the layout test's
        // u"tab.png" is found.
        const std::string folder = root + "/skins/" + Manager::GetTheme().ToUtf8();
        // mkdir -p makes the whole nested path in one call.
        testenv::RunProcess({"mkdir", "-p", folder});
        // Three 20 x 20 frames: red, green, blue.
        MCanvas strip(60, 20);
        // Frame f covers x from f * 20 to f * 20 + 20; frame 1, for example, is green over 20..40.
        for (int f = 0; f < 3; ++f) strip.ClearRect(CRect(f * 20, 0, f * 20 + 20, 20), kFrame[f]);
        ASSERT_TRUE(strip.SavePng(folder + "/tab.png"));
        // Whether the variable was set at all is kept apart from its value, so TearDown can unset
        // it rather than leave it empty.
        const char* old = std::getenv("TASTRA_DATA_ROOT");
        m_hadRoot = old != nullptr;
        m_savedRoot = old ? old : "";
        setenv("TASTRA_DATA_ROOT", root.c_str(), 1);
        ASSERT_TRUE(dialog.Open(CRect(0, 0, 600, 400)));
    }
    void TearDown() override {
        if (m_hadRoot)
            setenv("TASTRA_DATA_ROOT", m_savedRoot.c_str(), 1);
        else
            unsetenv("TASTRA_DATA_ROOT");
    }
    // Drains dialog.notes into (message, wParam) pairs, so each check sees only the notifications
    // sent since the last call.
    NoteList Notes() {
        NoteList out;
        for (const auto& n : dialog.notes) out.emplace_back(n.msg, n.wParam);
        dialog.notes.clear();
        return out;
    }
    TestDialog dialog;

private:
    bool m_hadRoot = false;
    std::string m_savedRoot;
};

}  // namespace

// With a nonzero minimum, each tab gets the control's 400 pixels divided by the tab count, raised
// to the minimum and capped at the given width. With no tabs, the whole width is capped. With a
// minimum of 0, the given width is used as it is.
TEST_F(TabTest, ItemWidthIsTheShareOfTheWidthWithinItsLimits) {
    struct Case {
        int tabs;
        int width;
        int minWidth;
        int expected;
    };
    const Case cases[] = {
        {5, 120, 60, 80},   // 400 / 5
        {8, 120, 60, 60},   // 50 is below the minimum
        {2, 120, 60, 120},  // 200 is above the width
        {0, 120, 60, 120},  // no tabs: the whole width, limited
        {5, 90, 0, 90},     // no minimum: the width as given
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tabs);
        // Every case uses id 1. The control is removed at the end of the case, so the next case
        // starts without it.
        auto* tabs = dialog.Add<MTabCtrl>(1u, CRect(0, 0, 400, 40));
        for (int i = 0; i < c.tabs; ++i) tabs->InsertItem(static_cast<unsigned>(100 + i), u"t", nullptr, nullptr);
        tabs->SetItemWidth(c.width, c.minWidth, 1);
        EXPECT_EQ(tabs->GetItemWidth(), c.expected);
        // Tabs are laid out from x = 0 with no gaps: with 5 tabs of 80, tab 3 starts at 240.
        for (int i = 0; i < c.tabs; ++i) {
            const CRect rc = tabs->GetItemInfo(i)->rect;
            EXPECT_EQ(rc.Width(), c.expected);
            EXPECT_EQ(rc.left, i * c.expected);
        }
        dialog.GetPaintManager().RemoveControl(tabs);
    }
}

TEST_F(TabTest, SelectionNotifiesAndShowsOnlyItsPanel) {
    auto* tabs = dialog.Add<MTabCtrl>(1u, CRect(0, 0, 300, 40));
    std::vector<MControl*> panels;
    for (unsigned i = 0; i < 3; ++i) {
        // Only u"MTabLayout" yields a page here; u"MPanel" gives nullptr below. Pages created on
        // an attached control share the dialog's paint manager.
        MControl* panel = tabs->CreatePanel(u"MTabLayout", 10 + i, CRect(0, 50, 300, 300));
        ASSERT_NE(panel, nullptr);
        panels.push_back(panel);
        tabs->InsertItem(100 + i, u"tab", nullptr, panel);
    }
    EXPECT_EQ(tabs->CreatePanel(u"MPanel", 20, CRect(0, 50, 300, 300)), nullptr);
    for (MControl* p : panels) EXPECT_EQ(p->GetManager(), &dialog.GetPaintManager());
    // A page made before its tab control is attached joins the window with it.
    auto* detached = new MTabCtrl(&dialog, 2, CRect(0, 0, 100, 40));
    MControl* early = detached->CreatePanel(u"MTabLayout", 30, CRect(0, 50, 100, 100));
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(early->GetManager(), nullptr);
    dialog.AddControl(detached);
    EXPECT_EQ(early->GetManager(), &dialog.GetPaintManager());
    // Before any selection no page shows.
    for (MControl* p : panels) EXPECT_FALSE(p->IsVisible());
    struct Step {
        int select;
        int returned;
        int selected;
        NoteList notes;
    };
    // SetSelectItem returns the index selected before the call, which is -1 at first. It sends
    // CN_CLICKED with the new index in wParam only when the selection changes, and 3, -1 and 99
    // leave it at 2.
    const Step steps[] = {
        {0, -1, 0, {{CN_CLICKED, 0}}},
        {0, 0, 0, {}},  // the selected tab: nothing sent
        {2, 0, 2, {{CN_CLICKED, 2}}},
        {3, 2, 2, {}},  // out of range: ignored, not clamped
        {-1, 2, 2, {}},
        {99, 2, 2, {}},
        {1, 2, 1, {{CN_CLICKED, 1}}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.select);
        EXPECT_EQ(tabs->SetSelectItem(s.select), s.returned);
        EXPECT_EQ(tabs->GetSelectItem(), s.selected);
        EXPECT_EQ(Notes(), s.notes);
        // After each step, only the selected tab's page is visible.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(panels[static_cast<size_t>(i)]->IsVisible(), i == s.selected ? 1 : 0);
    }
    // Deleting the selected last tab falls back to the last one left.
    tabs->SetSelectItem(2);
    EXPECT_TRUE(tabs->DeleteItem(2));
    EXPECT_EQ(tabs->GetSelectItem(), 1);
    EXPECT_TRUE(panels[1]->IsVisible());
    // Only two tabs remain, so index 2 no longer exists. GetItemID gives 0 for it, while tab 1
    // keeps its id 101.
    EXPECT_FALSE(tabs->DeleteItem(2));
    EXPECT_EQ(tabs->GetItemID(1), 101u);
    EXPECT_EQ(tabs->GetItemID(2), 0u);
}

TEST_F(TabTest, PointerSelectsTabsPressesTheirButtonsAndReachesThePage) {
    dialog.ShowWindow(SW_SHOW);
    auto* tabs = dialog.Add<MTabCtrl>(1u, CRect(0, 0, 300, 40));
    MControl* page = tabs->CreatePanel(u"MTabLayout", 10, CRect(0, 100, 300, 300));
    auto* inner = new RecordingControl(page, 11, CRect(20, 120, 120, 160), 0xFFFF00FF);
    inner->SetManager(&dialog.GetPaintManager());
    page->AddControl(inner);
    tabs->InsertItem(100, u"one", nullptr, nullptr);
    tabs->InsertItem(101, u"two", nullptr, page);
    // Tabs 100 pixels wide: tab 0 spans x 0..100 and tab 1 spans 100..200, both 40 high.
    tabs->SetItemWidth(100, 0, 1);
    // Gives tab 1 a button with no image, which the checks below find at (190, 5).
    tabs->SetTabButton(1, nullptr);
    PaintManager& pm = dialog.GetPaintManager();
    // Release on the hovered tab selects it.
    pm.OnMouseMove(0, {150, 30});
    EXPECT_EQ(tabs->GetHoverItem(), 1);
    pm.OnLButtonDown(MK_LBUTTON, {150, 30});
    pm.OnLButtonUp(0, {150, 30});
    EXPECT_EQ(tabs->GetSelectItem(), 1);
    EXPECT_EQ(Notes(), (NoteList{{CN_CLICKED, 1}}));
    // The tab button sits 3 pixels inside the tab's right and top.
    TabItemInfo info;
    ASSERT_TRUE(tabs->PtInTabButton({190, 5}, info));
    EXPECT_EQ(info.id, 101u);
    EXPECT_FALSE(tabs->PtInTabButton({150, 30}, info));
    pm.OnMouseMove(0, {190, 5});
    pm.OnLButtonDown(MK_LBUTTON, {190, 5});
    // State 2 marks the button as pressed.
    EXPECT_EQ(tabs->GetItemInfo(1)->buttonState, 2);
    // The release lands past both tabs and outside the button, yet the press is still reported
    // with the tab's index, and the button returns to state 0.
    pm.OnLButtonUp(0, {250, 35});
    EXPECT_EQ(Notes(), (NoteList{{CN_ICON_PRESSED, 1}}));
    EXPECT_EQ(tabs->GetItemInfo(1)->buttonState, 0);
    // The page lies below the tabs: it is drawn and the pointer reaches it.
    MCanvas frame(600, 400);
    // Only the rows below the tabs are painted. There the page shows the inner control's magenta
    // at x 20..120, y 120..160.
    pm.PaintTo(frame, CRect(0, 100, 600, 400));
    EXPECT_EQ(frame.GetPixel(50, 140), 0xFFFF00FFu);
    pm.OnMouseMove(0, {50, 140});
    pm.OnLButtonDown(MK_LBUTTON, {50, 140});
    pm.OnLButtonUp(0, {50, 140});
    EXPECT_EQ(inner->downs, 1);
    // Hidden with its tab, the page is neither drawn nor hit.
    tabs->SetSelectItem(0);
    // Cleared to 0 so the magenta from the previous paint cannot pass the check.
    frame.ClearRect(frame.Bounds(), 0);
    pm.PaintTo(frame, CRect(0, 100, 600, 400));
    EXPECT_NE(frame.GetPixel(50, 140), 0xFFFF00FFu);
    // Once the page is hidden, the tab control's hit test does not cover its area.
    EXPECT_FALSE(tabs->PtInRect({50, 140}));
}

TEST_F(TabTest, EachLayoutShowsTheFrameOfEachTabsState) {
    // Tab 0 idle, tab 1 hovered, tab 2 selected; then the selected tab is
    // also the hovered one.
    struct Case {
        const char* name;
        TAB_TYPE type;
        ARGB idle;
        ARGB hovered;
        ARGB selected;
    };
    const Case cases[] = {
        {"vertical: frames 0, 1 and 2", TAB_TYPE_VERTICAL, kFrame[0], kFrame[1], kFrame[2]},
        {"horizontal: frame 1 for both", TAB_TYPE_HORIZONTAL, kFrame[0], kFrame[1], kFrame[1]},
    };
    MCanvas target(600, 400);
    HDC hdc = &target;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* tabs = dialog.Add<MTabCtrl>(1u, CRect(0, 0, 300, 250));
        tabs->SetTabType(c.type);
        tabs->SetTabCtrlWidth(100);
        tabs->SetTabCtrlHeight(80);
        // All three tabs use the same strip; which frame appears depends only on each tab's state.
        for (unsigned i = 0; i < 3; ++i) tabs->InsertItem(100 + i, u"Tab", u"tab.png", nullptr);
        tabs->SetItemWidth(100, 0, 1);
        // The centre of tab i's image.
        auto imageCentre = [&](int i) {
            const CRect rc = tabs->GetItemInfo(i)->rect;
            // For a vertical tab with its top at 0, (80 - 25 - 20) / 2 is 17 in integer division.
            // Adding 10, half the 20-pixel frame, gives y 27. A horizontal tab's image centre is
            // 20 below its top.
            if (c.type == TAB_TYPE_VERTICAL) return CPoint(rc.left + 50, rc.top + (80 - 25 - 20) / 2 + 10);
            return CPoint(rc.left + 50, rc.top + 10 + 10);
        };
        // Tab 2 is selected, then the pointer hovers over tab 1's centre, so each of the three
        // tabs is drawn in a different state.
        tabs->SetSelectItem(2);
        tabs->OnControlMouseMove(0, tabs->GetItemInfo(1)->rect.CenterPoint());
        target.ClearRect(target.Bounds(), kBack);
        tabs->Draw(hdc, target.Bounds());
        EXPECT_EQ(target.GetPixel(imageCentre(0).x, imageCentre(0).y), c.idle);
        EXPECT_EQ(target.GetPixel(imageCentre(1).x, imageCentre(1).y), c.hovered);
        EXPECT_EQ(target.GetPixel(imageCentre(2).x, imageCentre(2).y), c.selected);
        if (c.type == TAB_TYPE_VERTICAL) {
            // Titles: white when idle, highlighted when hovered or selected.
            auto titleHas = [&](int i, ARGB color) {
                const CRect rc = tabs->GetItemInfo(i)->rect;
                // Scans the tab's rows from 40 below its top down to its bottom, below the image,
                // for any pixel of the given colour.
                for (int y = rc.top + 40; y < rc.bottom; ++y)
                    for (int x = rc.left; x < rc.right; ++x)
                        if (target.GetPixel(x, y) == color) return true;
                return false;
            };
            EXPECT_TRUE(titleHas(0, 0xFFFFFFFF));
            EXPECT_FALSE(titleHas(0, 0xFF11A9FD));
            EXPECT_TRUE(titleHas(1, 0xFF11A9FD));
            EXPECT_TRUE(titleHas(2, 0xFF11A9FD));
            EXPECT_FALSE(titleHas(2, 0xFFFFFFFF));
        }
        // Hovering the selected tab keeps its selected look.
        tabs->OnControlMouseMove(0, tabs->GetItemInfo(2)->rect.CenterPoint());
        tabs->Draw(hdc, target.Bounds());
        EXPECT_EQ(target.GetPixel(imageCentre(1).x, imageCentre(1).y), c.idle);
        EXPECT_EQ(target.GetPixel(imageCentre(2).x, imageCentre(2).y), c.selected);
        dialog.GetPaintManager().RemoveControl(tabs);
    }
}

TEST_F(TabTest, NoTabsAtAll) {
    MCanvas target(400, 100);
    HDC hdc = &target;
    // Both layouts go through the same calls on an empty control: padding of 500 on each side,
    // wider than the 400-pixel control, then queries, edits, mouse, wheel, key and draw calls.
    for (TAB_TYPE type : {TAB_TYPE_HORIZONTAL, TAB_TYPE_VERTICAL}) {
        auto* tabs = dialog.Add<MTabCtrl>(1u, CRect(0, 0, 400, 40));
        tabs->SetTabType(type);
        tabs->SetLeftRightPading(500, 500);  // wider than the control
        tabs->SetItemWidth(120, 60, 1);
        tabs->SetItemHeight(40, 20, 1);
        // With no tabs, selecting 0 returns -1, item lookups give nullptr or 0, and edits report
        // false.
        EXPECT_EQ(tabs->SetSelectItem(0), -1);
        EXPECT_EQ(tabs->GetItemInfo(0), nullptr);
        EXPECT_EQ(tabs->GetItemVisible(0), 0);
        EXPECT_FALSE(tabs->SetItemText(0, u"x"));
        EXPECT_FALSE(tabs->DeleteItem(0));
        tabs->OnControlMouseMove(0, {10, 10});
        tabs->OnControlLButtonDown(MK_LBUTTON, {10, 10});
        tabs->OnControlLButtonUp(0, {10, 10});
        tabs->OnControlScroll(1, 1, {10, 10});
        tabs->OnControlKeyDown(VK_DOWN, 1, 0);
        tabs->Draw(hdc, target.Bounds());
        // None of the input or drawing above selected a tab or sent anything.
        EXPECT_EQ(tabs->GetSelectItem(), -1);
        EXPECT_TRUE(Notes().empty());
        dialog.GetPaintManager().RemoveControl(tabs);
    }
}

TEST_F(TabTest, TooltipsFollowTheHoverAndInputGoesToTheSelectedPage) {
    auto* tabs = dialog.Add<MTabCtrl>(1u, CRect(0, 0, 300, 40));
    // The page is a RecordingControl added straight to the tab control rather than made by
    // CreatePanel, so the keys and wheel notches it receives can be checked.
    auto* page = new RecordingControl(tabs, 10, CRect(0, 100, 300, 300));
    tabs->AddControl(page);
    page->SetManager(&dialog.GetPaintManager());
    tabs->InsertItem(100, u"one", nullptr, nullptr);
    tabs->InsertItem(101, u"two", nullptr, page);
    tabs->SetItemWidth(100, 0, 1);
    // Only tab 1 gets a tip. Hovering over tab 0, at x 50, clears the text.
    tabs->SetTabTooltip(1, u"The second page");
    PaintManager& pm = dialog.GetPaintManager();
    tabs->OnControlMouseMove(0, {150, 20});
    EXPECT_EQ(pm.GetTooltipText(), CString(u"The second page"));
    tabs->OnControlMouseMove(0, {50, 20});  // a tab without a tip
    EXPECT_TRUE(pm.GetTooltipText().IsEmpty());
    // Nothing selected: keys and the wheel go nowhere.
    EXPECT_EQ(tabs->OnControlKeyDown(VK_DOWN, 1, 0), 0);
    // Once tab 1 is selected, its page receives the keys.
    tabs->SetSelectItem(1);
    tabs->OnControlKeyDown(VK_DOWN, 1, 0);
    EXPECT_EQ(page->keys, std::vector<unsigned>{VK_DOWN});
    // The wheel only over the selected tab.
    tabs->OnControlScroll(1, 1, {50, 20});
    EXPECT_TRUE(page->scrolls.empty());
    // The notch's direction, 1, reaches the page unchanged.
    tabs->OnControlScroll(1, 1, {150, 20});
    EXPECT_EQ(page->scrolls, std::vector<unsigned>{1});
    // After the tips are cleared, moving to tab 0 and back to tab 1 brings no tip back.
    tabs->ClearTabTooltip();
    tabs->OnControlMouseMove(0, {50, 20});
    tabs->OnControlMouseMove(0, {150, 20});
    EXPECT_TRUE(pm.GetTooltipText().IsEmpty());
}

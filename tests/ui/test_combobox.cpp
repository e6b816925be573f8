// The combo box: item and selection rules, the drop-down's size and place
// (below, or above when the work area ends), choosing by mouse and keys,
// and the press that closes an open list not opening it again.
#include <gtest/gtest.h>

#include "tests/ui/UiTestSupport.h"
#include "ui/control/MComboBox.h"
#include "ui/window/CComboBoxWnd.h"

using namespace uitest;

namespace {

constexpr unsigned kComboId = 5;

class ComboTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseHeadless();
        ASSERT_TRUE(dialog.Open(CRect(100, 100, 500, 400)));
        dialog.ShowWindow(SW_SHOW);
        combo = dialog.Add<MComboBox>(kComboId, CRect(20, 20, 220, 58));
        Pump();
    }
    HWND Hwnd() { return dialog.GetSafeHwnd(); }
    void Fill(int n) {
        for (int i = 0; i < n; ++i) combo->AddItem(CString::FromUtf8("Item " + std::to_string(i)).c_str(), 100 + i);
    }
    void Click(CPoint pt) {
        Platform::InjectMouseMove(Hwnd(), pt);
        Platform::InjectMouseButton(Hwnd(), pt, 1, true);
        Platform::InjectMouseButton(Hwnd(), pt, 1, false);
        Pump();
    }
    void Key(unsigned vk) {
        Platform::InjectKey(Hwnd(), vk, true);
        Platform::InjectKey(Hwnd(), vk, false);
        Pump();
    }
    int Clicks() {
        int n = 0;
        for (const auto& note : dialog.notes) n += note.id == kComboId && note.msg == CN_CLICKED;
        return n;
    }
    TestDialog dialog;
    MComboBox* combo = nullptr;
};

}  // namespace

TEST_F(ComboTest, ItemRulesAndSelectionAfterDelete) {
    Fill(3);
    EXPECT_EQ(combo->InsertItem(3, u"past the end"), -1);
    EXPECT_EQ(combo->InsertItem(-2, u"negative"), -1);
    // Inserting at the front returns count - 1, not the index.
    EXPECT_EQ(combo->InsertItem(0, u"front", 7), 3);
    EXPECT_EQ(combo->GetItemText(0), CString(u"front"));
    EXPECT_FALSE(combo->SetCurSel(4));
    EXPECT_TRUE(combo->SetCurSel(-1));
    EXPECT_FALSE(combo->SetItemData(4, 1));
    EXPECT_EQ(combo->GetItemData(-1), 0);
    EXPECT_EQ(combo->FindData(101), 2);
    EXPECT_EQ(combo->SelectData(999), 0);

    // Deleting the selected last row leaves no selection past the end.
    ASSERT_TRUE(combo->SetCurSel(3));
    EXPECT_TRUE(combo->DeleteItem(3));
    EXPECT_EQ(combo->GetCurSel(), -1);
    EXPECT_EQ(combo->GetCurData(), 0);
    EXPECT_TRUE(combo->GetControlTitle().IsEmpty());
    // A row deleted before the selection keeps the same item selected.
    ASSERT_TRUE(combo->SetCurSel(2));
    EXPECT_TRUE(combo->DeleteItem(0));
    EXPECT_EQ(combo->GetCurSel(), 1);
    EXPECT_EQ(combo->GetCurData(), 101);
    EXPECT_EQ(combo->GetControlTitle(), CString(u"Item 1"));
    EXPECT_FALSE(combo->DeleteItem(2));
    // None of this told the owner anything.
    EXPECT_EQ(Clicks(), 0);
}

TEST_F(ComboTest, DropDownSizeAndPlace) {
    const CRect work(0, 0, 1280, 720);
    const CRect at(100, 100, 300, 138);
    struct Case {
        int count;
        int height;
    };
    for (const Case& c : {Case{7, 162}, Case{5, 162}, Case{2, 72}, Case{0, 12}}) {
        const CRect r = MComboBox::DropDownRect(at, c.count, work);
        EXPECT_EQ(r.Height(), c.height) << c.count;
        EXPECT_EQ(r, CRect(104, 140, 294, 140 + c.height)) << c.count;
    }
    // No room below: above the combo, as wide as the combo.
    const CRect low(100, 600, 300, 638);
    EXPECT_EQ(MComboBox::DropDownRect(low, 7, work), CRect(100, 438, 300, 600));
}

TEST_F(ComboTest, OpensAboveWhenTheWorkAreaEndsAndChoosesByMouse) {
    Fill(7);
    // The window's screen rect starts at (100, 100): the combo's bottom is
    // at 158, so a work area ending at 250 leaves no room for 162 pixels.
    combo->SetWorkArea(CRect(0, 0, 1280, 250));
    Click({60, 40});
    ASSERT_TRUE(combo->IsDropped());
    CComboBoxWnd* drop = combo->GetDropDown();
    ASSERT_NE(drop, nullptr);
    CRect r;
    drop->GetWindowRect(r);
    EXPECT_EQ(r.Height(), 162);
    EXPECT_EQ(r.bottom, 120);

    // A row chosen in the list selects it, notifies once and closes.
    HWND list = drop->GetSafeHwnd();
    const CPoint row2(40, 6 + 2 * 30 + 15);
    Platform::InjectMouseMove(list, row2);
    Platform::InjectMouseButton(list, row2, 1, true);
    Platform::InjectMouseButton(list, row2, 1, false);
    Pump(6);
    EXPECT_EQ(combo->GetCurSel(), 2);
    EXPECT_EQ(Clicks(), 1);
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_FALSE(Platform::IsWindow(list));
}

// Where windows cannot be placed (Wayland) the list is drawn inside the
// window's own frame: it stays inside the window (above the combo, or
// shorter and scrolling, when there is no room below), its rows take
// clicks made on the window, a press elsewhere closes it, and the window
// gets its pixels back.
TEST_F(ComboTest, WhereWindowsCannotBePlacedTheListIsDrawnInsideTheWindow) {
    struct Overlays {
        Overlays() { Platform::UseOverlayPopups(true); }
        ~Overlays() { Platform::UseOverlayPopups(false); }
    } overlays;
    Fill(7);
    dialog.UpdateWindow();
    // The window is 400 x 300 at (100, 100); the list opens below the
    // combo, 162 pixels high, from y 60 of the window.
    const CPoint probe(44, 130);
    const uint32_t windowPixel = Platform::GetPixel(Hwnd(), probe.x, probe.y);
    Click({60, 40});
    ASSERT_TRUE(combo->IsDropped());
    HWND list = combo->GetDropDown()->GetSafeHwnd();
    EXPECT_EQ(Platform::GetWindowRect(list), CRect(124, 160, 314, 322));
    Platform::UpdateWindow(list);
    dialog.UpdateWindow();
    // The window shows the list's pixels where the list lies.
    EXPECT_EQ(Platform::GetPixel(Hwnd(), probe.x, probe.y), Platform::GetPixel(list, probe.x - 24, probe.y - 60));
    EXPECT_NE(Platform::GetPixel(Hwnd(), probe.x, probe.y), windowPixel);
    // A press on the window elsewhere closes it without a choice.
    Click({300, 250});
    Pump();
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_FALSE(Platform::IsWindow(list));
    dialog.UpdateWindow();
    EXPECT_EQ(Platform::GetPixel(Hwnd(), probe.x, probe.y), windowPixel);
    EXPECT_EQ(Clicks(), 0);

    // A click on the window over the list's third row chooses it.
    Click({60, 40});
    ASSERT_TRUE(combo->IsDropped());
    Click({24 + 40, 60 + 6 + 2 * 30 + 15});
    Pump(6);
    EXPECT_EQ(combo->GetCurSel(), 2);
    EXPECT_EQ(Clicks(), 1);
    EXPECT_FALSE(combo->IsDropped());

    // Lower in the window there is no room below: the list opens above;
    // with room on neither side it gets the roomier one and scrolls.
    struct Case {
        CRect comboRect;
        CRect expected;  // in window coordinates
    };
    const Case cases[] = {
        {CRect(20, 220, 220, 258), CRect(20, 58, 220, 220)},
        {CRect(20, 120, 220, 158), CRect(24, 160, 214, 300)},
    };
    for (const Case& c : cases) {
        combo->SetControlRect(c.comboRect);
        Click({60, c.comboRect.top + 10});
        ASSERT_TRUE(combo->IsDropped()) << c.comboRect.top;
        CRect r = Platform::GetWindowRect(combo->GetDropDown()->GetSafeHwnd());
        r.OffsetRect(-100, -100);
        EXPECT_EQ(r, c.expected) << c.comboRect.top;
        Click({300, 10});
        Pump();
        EXPECT_FALSE(combo->IsDropped());
    }
}

TEST_F(ComboTest, ThePressThatClosesTheListDoesNotReopenIt) {
    Fill(3);
    Click({60, 40});
    ASSERT_TRUE(combo->IsDropped());
    Click({60, 40});
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_EQ(combo->GetDropDown(), nullptr);
    // The next click opens it again.
    Click({60, 40});
    EXPECT_TRUE(combo->IsDropped());
    // A press elsewhere in the window closes it too.
    Click({300, 250});
    Pump();
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_EQ(Clicks(), 0);
}

TEST_F(ComboTest, KeysStepOpenChooseAndTypeAhead) {
    combo->AddItem(u"Red", 1);
    combo->AddItem(u"Green", 2);
    combo->AddItem(u"Blue", 3);
    combo->AddItem(u"Black", 4);
    dialog.SetFocusControl(combo);
    Key(VK_DOWN);
    EXPECT_EQ(combo->GetCurSel(), 0);
    Key(VK_DOWN);
    EXPECT_EQ(combo->GetCurSel(), 1);
    Key(VK_UP);
    Key(VK_UP);
    EXPECT_EQ(combo->GetCurSel(), 0);
    // Type-ahead steps through the items of a letter.
    Key('B');
    EXPECT_EQ(combo->GetCurSel(), 2);
    Key('B');
    EXPECT_EQ(combo->GetCurSel(), 3);
    const int before = Clicks();
    // Enter opens; Down moves the highlight; Enter chooses it.
    Key(VK_RETURN);
    ASSERT_TRUE(combo->IsDropped());
    ASSERT_NE(combo->GetDropDown()->GetList(), nullptr);
    EXPECT_EQ(combo->GetDropDown()->GetList()->GetHoverRow(), 3);
    Key(VK_UP);
    Key('G');
    EXPECT_EQ(combo->GetDropDown()->GetList()->GetHoverRow(), 1);
    EXPECT_EQ(combo->GetCurSel(), 3);
    Key(VK_RETURN);
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_EQ(combo->GetCurSel(), 1);
    EXPECT_EQ(Clicks(), before + 1);
    // Escape closes without a choice.
    Key(VK_RETURN);
    Key(VK_DOWN);
    Key(VK_ESCAPE);
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_EQ(combo->GetCurSel(), 1);
}

TEST_F(ComboTest, AChoiceTheComboRefusesIsNotNotified) {
    Fill(2);
    Click({60, 40});
    ASSERT_TRUE(combo->IsDropped());
    // The list copied its rows; a row that is gone from the combo now
    // cannot be selected, and nothing is said about it.
    combo->DelAllItems();
    combo->OnMessage(0, CN_CLICKED, 1, CComboBoxList::kChoiceTag);
    EXPECT_EQ(combo->GetCurSel(), -1);
    EXPECT_EQ(Clicks(), 0);
}

TEST_F(ComboTest, DestroyingTheComboWithItsListOpen) {
    Fill(3);
    Click({60, 40});
    ASSERT_TRUE(combo->IsDropped());
    HWND list = combo->GetDropDown()->GetSafeHwnd();
    // Removing a control from the window frees it.
    dialog.GetPaintManager().RemoveControl(combo);
    combo = nullptr;
    Pump();
    EXPECT_FALSE(Platform::IsWindow(list));
    // A freed combo is no longer among the open ones (ASan watches).
    MComboBox::CloseOpenDropDowns();
}

// The program dismisses its popups before a new state shows: every open
// list closes, choosing nothing; a list closed by itself is not closed
// again.
TEST_F(ComboTest, ClosingTheOpenListsChoosesNothing) {
    Fill(3);
    Click({60, 40});
    ASSERT_TRUE(combo->IsDropped());
    HWND list = combo->GetDropDown()->GetSafeHwnd();
    MComboBox::CloseOpenDropDowns();
    Pump();
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_FALSE(Platform::IsWindow(list));
    EXPECT_EQ(Clicks(), 0);
    // Opened and closed by a press elsewhere, then all closed: nothing left.
    Click({60, 40});
    ASSERT_TRUE(combo->IsDropped());
    Click({300, 250});
    Pump();
    ASSERT_FALSE(combo->IsDropped());
    MComboBox::CloseOpenDropDowns();
    Pump();
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_EQ(Clicks(), 0);
    // Open again after that: the list works as before.
    Click({60, 40});
    EXPECT_TRUE(combo->IsDropped());
}

// The record list and the list boxes: the delay edit and what it refuses,
// presses after scrolling, the edit closing before rows change, keyboard
// navigation, renaming, an empty list, and the edits' colours.
#include <gtest/gtest.h>

#include "tests/ui/UiTestSupport.h"
#include "ui/control/CRecordList.h"
#include "ui/control/DListBox.h"
#include "ui/control/MListBox.h"
#include "ui/control/MScroll.h"

using namespace uitest;

namespace {

constexpr unsigned kListId = 233;
constexpr CRect kListRect{100, 100, 600, 346};  // six record rows

class ListTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseHeadless();
        ASSERT_TRUE(dialog.Open(CRect(0, 0, 800, 600)));
        dialog.ShowWindow(SW_SHOW);
        Pump();
    }
    template <typename T>
    T* AddList(CRect rc = kListRect) {
        T* list = dialog.Add<T>(kListId, rc);
        list->SetManager(&dialog.GetPaintManager());
        return list;
    }
    HWND Hwnd() { return dialog.GetSafeHwnd(); }
    void Click(CPoint pt, int clicks = 1) {
        Platform::InjectMouseMove(Hwnd(), pt);
        Platform::InjectMouseButton(Hwnd(), pt, 1, true, clicks);
        Platform::InjectMouseButton(Hwnd(), pt, 1, false, clicks);
        Pump();
    }
    void Key(unsigned vk, unsigned modifier = 0) {
        if (modifier) Platform::InjectKey(Hwnd(), modifier, true);
        Platform::InjectKey(Hwnd(), vk, true);
        Platform::InjectKey(Hwnd(), vk, false);
        if (modifier) Platform::InjectKey(Hwnd(), modifier, false);
        Pump();
    }
    void Type(const char16_t* text) {
        for (const char16_t* p = text; *p; ++p) Platform::InjectText(Hwnd(), CString(std::u16string(1, *p)));
        Pump();
    }
    // The centre of a row's delay cell at the current scroll offset.
    static CPoint DelayCell(const MListBoxCore& list, int row) {
        const CRect r = list.RowRect(row);
        return {r.left + 360, r.top + r.Height() / 2};
    }
    std::vector<TestDialog::Note> Notes(unsigned msg) {
        std::vector<TestDialog::Note> found;
        for (const auto& n : dialog.notes)
            if (n.id == kListId && n.msg == msg) found.push_back(n);
        return found;
    }
    TestDialog dialog;
};

int Delay(CRecordList& list, int row) {
    return list.GetRecordItems()[static_cast<size_t>(row)]->delay;
}

}  // namespace

TEST_F(ListTest, DelayEditTakesDigitsOnlyAndAnEmptyDelayIsTen) {
    auto* list = AddList<CRecordList>();
    for (int i = 0; i < 3; ++i) list->AddString(u"A", 2 + (i % 2), 4, 50);
    ASSERT_EQ(list->GetCurSel(), -1);
    // One press on the delay cell of an unselected row selects it and opens
    // the edit.
    Click(DelayCell(*list, 1));
    EXPECT_EQ(list->GetCurSel(), 1);
    EXPECT_EQ(list->GetEditRow(), 1);
    ASSERT_NE(list->GetEdit(), nullptr);
    EXPECT_EQ(dialog.GetPaintManager().GetFocusControl(), list->GetEdit());
    // The delay stands in the middle of its cell, as the rows draw it.
    {
        CListEdit& edit = *list->GetEdit();
        const int middle = (edit.XFromIndex(0) + edit.XFromIndex(edit.GetText().GetLength())) / 2;
        EXPECT_NEAR(middle, edit.GetRect().CenterPoint().x, 2);
    }
    ASSERT_EQ(Notes(CN_PRESSED).size(), 1u);
    EXPECT_EQ(Notes(CN_PRESSED)[0].wParam, 1u);
    // Non-digits and a sixth digit are refused; so are a garbage paste and
    // composed text.
    Type(u"12a-3");
    EXPECT_EQ(list->GetEdit()->GetText(), CString(u"123"));
    Type(u"456");
    EXPECT_EQ(list->GetEdit()->GetText(), CString(u"12345"));
    Key(VK_BACK);
    Platform::SetClipboardText(u"9x");
    Key('V', VK_CONTROL);
    EXPECT_EQ(list->GetEdit()->GetText(), CString(u"1234"));
    Platform::SetClipboardText(u"99");
    Key('V', VK_CONTROL);
    EXPECT_EQ(list->GetEdit()->GetText(), CString(u"1234"));
    Platform::InjectComposition(Hwnd(), u"\u4e00", 1);
    Pump();
    EXPECT_TRUE(list->GetEdit()->GetPreedit().IsEmpty());
    EXPECT_EQ(Delay(*list, 1), 50);
    // Enter commits: one CN_EDIT_END with the row.
    Key(VK_RETURN);
    EXPECT_EQ(Delay(*list, 1), 1234);
    EXPECT_EQ(list->GetEditRow(), -1);
    ASSERT_EQ(Notes(CN_EDIT_END).size(), 1u);
    EXPECT_EQ(Notes(CN_EDIT_END)[0].lParam, 1);
    // Emptied: 10 ms.
    Click(DelayCell(*list, 1));
    ASSERT_EQ(list->GetEditRow(), 1);
    Key(VK_BACK);
    EXPECT_TRUE(list->GetEdit()->GetText().IsEmpty());
    Key(VK_RETURN);
    EXPECT_EQ(Delay(*list, 1), 10);
    // The focus going elsewhere commits too, once.
    dialog.notes.clear();
    Click(DelayCell(*list, 2));
    Type(u"7");
    Click({700, 500});
    EXPECT_EQ(Delay(*list, 2), 7);
    EXPECT_EQ(Notes(CN_EDIT_END).size(), 1u);
    // A press on the row outside the delay cell opens nothing.
    Click({kListRect.left + 50, DelayCell(*list, 0).y});
    EXPECT_EQ(list->GetCurSel(), 0);
    EXPECT_EQ(list->GetEditRow(), -1);
}

TEST_F(ListTest, RecordListEdgeCases) {
    auto* list = AddList<CRecordList>();
    EXPECT_FALSE(list->UpdateDelayTime(30));
    EXPECT_EQ(list->GetItemCount(), 0);
    for (int i = 0; i < 4; ++i) list->AddString(CString::FromInt(i), 2, i, i * 10);
    EXPECT_TRUE(list->UpdateDelayTime(99));
    EXPECT_EQ(Delay(*list, 3), 99);
    struct Swap {
        int a;
        int b;
        bool swaps;
    } swaps[] = {{1, 1, false}, {-1, 2, false}, {0, 4, false}, {4, 0, false}, {0, 3, true}};
    for (const Swap& s : swaps) {
        const auto before = list->GetRecordItems();
        list->SwapItem(s.a, s.b);
        const auto after = list->GetRecordItems();
        if (s.swaps)
            EXPECT_TRUE(after[0] == before[3] && after[3] == before[0]);
        else
            EXPECT_EQ(after, before) << s.a << "," << s.b;
    }
    // Out-of-range selections select row 0; an empty list selects none.
    list->SetCurSel(9);
    EXPECT_EQ(list->GetCurSel(), 0);
    list->SetCurSel(-1);
    EXPECT_EQ(list->GetCurSel(), -1);
    list->DeleteAllItems();
    list->SetCurSel(9);
    EXPECT_EQ(list->GetCurSel(), -1);
}

TEST_F(ListTest, APressAfterScrollingTakesTheRowUnderThePointer) {
    auto* list = AddList<CRecordList>();
    for (int i = 0; i < 20; ++i) list->AddString(CString::FromInt(i), 2, i, 100 + i);
    // Adding moved the bar to the end; back to the top, then three notches.
    list->GetScrollVertical()->SetPos(0);
    MCanvas canvas(800, 600);
    dialog.GetPaintManager().PaintTo(canvas, CRect(0, 0, 800, 600));
    for (int i = 0; i < 3; ++i) Platform::InjectWheel(Hwnd(), {300, 200}, -120);
    Pump();
    const int offset = list->ScrollOffset();
    ASSERT_EQ(offset, 3 * CRecordList::kRowHeight);
    // The row whose top is 10 pixels below the list's top after scrolling.
    const int y = kListRect.top + 2 * CRecordList::kRowHeight + 10;
    const int expected = (y - kListRect.top + offset) / CRecordList::kRowHeight;
    Click({kListRect.left + 360, y});
    EXPECT_EQ(list->GetCurSel(), expected);
    EXPECT_EQ(list->GetEditRow(), expected);
    EXPECT_EQ(list->GetEdit()->GetText(), CString::FromInt(100 + expected));
    // Scrolling closes the edit.
    Platform::InjectWheel(Hwnd(), {300, 200}, -120);
    Pump();
    EXPECT_EQ(list->GetEditRow(), -1);
    // So does a move of the bar itself (a drag), which also redraws the rows.
    Click(DelayCell(*list, 4));
    ASSERT_EQ(list->GetEditRow(), 4);
    dialog.GetPaintManager().PaintTo(canvas, CRect(0, 0, 800, 600));
    ASSERT_EQ(list->GetUpdate(), 1);
    list->GetScrollVertical()->SetPos(0, true);
    EXPECT_EQ(list->GetEditRow(), -1);
    EXPECT_EQ(list->GetUpdate(), 0);
    EXPECT_EQ(list->ScrollOffset(), 0);
}

TEST_F(ListTest, TheEditClosesBeforeRowsChange) {
    auto* list = AddList<CRecordList>();
    for (int i = 0; i < 4; ++i) list->AddString(CString::FromInt(i), 3, i, 20);
    Click(DelayCell(*list, 3));
    ASSERT_EQ(list->GetEditRow(), 3);
    Type(u"55");
    list->DeleteItem(3);
    EXPECT_EQ(list->GetEditRow(), -1);
    EXPECT_FALSE(list->GetEdit()->IsVisible());
    EXPECT_EQ(list->GetItemCount(), 3);
    for (int row = 0; row < 3; ++row) EXPECT_EQ(Delay(*list, row), 20);
    // Swapping while editing: the text goes to the row it was typed for.
    Click(DelayCell(*list, 0));
    Type(u"8");
    list->SwapItem(0, 2);
    EXPECT_EQ(Delay(*list, 2), 8);
    EXPECT_EQ(Delay(*list, 0), 20);
    // Rows of a list box likewise.
    auto* box = AddList<DListBox>(CRect(620, 100, 780, 300));
    box->EnableShowEdit(1);
    box->AddString(u"one", 1L, -1);
    box->AddString(u"two", 2L, -1);
    box->SetCurSel(1);
    box->ShowEdit();
    ASSERT_EQ(box->GetEditRow(), 1);
    Type(u"X");
    box->DeleteItem(1);
    EXPECT_EQ(box->GetEditRow(), -1);
    EXPECT_EQ(box->GetItemCount(), 1);
    EXPECT_EQ(box->GetItemText(0), CString(u"one"));
}

TEST_F(ListTest, KeysMoveTheSelectionAndNotifyAsAClickOnTheRow) {
    auto* box = AddList<DListBox>(CRect(100, 100, 400, 260));  // five rows of 32
    for (int i = 0; i < 12; ++i) box->AddString(CString::FromInt(i).c_str(), static_cast<long>(i), -1);
    box->GetScrollVertical()->SetPos(0);
    Click({200, 110});
    ASSERT_EQ(box->GetCurSel(), 0);
    struct Case {
        unsigned key;
        int row;
    } cases[] = {{VK_DOWN, 1}, {VK_DOWN, 2}, {VK_UP, 1},   {VK_END, 11},  {VK_PRIOR, 6},
                 {VK_HOME, 0}, {VK_UP, 0},   {VK_NEXT, 5}, {VK_NEXT, 10}, {VK_NEXT, 11}};
    for (const Case& c : cases) {
        dialog.notes.clear();
        const int before = box->GetCurSel();
        Key(c.key);
        EXPECT_EQ(box->GetCurSel(), c.row) << "key " << c.key;
        // The selected row lies inside the list.
        const CRect row = box->GetItemRect(c.row);
        EXPECT_GE(row.top, 100);
        EXPECT_LE(row.bottom, 260);
        if (c.row == before) {
            EXPECT_TRUE(Notes(CN_PRESSED).empty());
            continue;
        }
        ASSERT_EQ(Notes(CN_PRESSED).size(), 1u);
        ASSERT_EQ(Notes(CN_CLICKED).size(), 1u);
        EXPECT_EQ(Notes(CN_CLICKED)[0].wParam, static_cast<unsigned>(c.row));
    }
}

TEST_F(ListTest, RenamingInPlaceEndsOnceOnEnterOrFocusLoss) {
    auto* box = AddList<MListBox>(CRect(100, 100, 400, 400));
    box->AddString(u"Profile 1", 1L, -1);
    box->AddString(u"Profile 2", 2L, -1);
    // Editing is off until enabled.
    box->SetCurSel(0);
    box->ShowEdit();
    EXPECT_EQ(box->GetEditRow(), -1);
    box->EnableShowEdit(1);
    for (const bool byEnter : {true, false}) {
        SCOPED_TRACE(byEnter ? "enter" : "focus loss");
        dialog.notes.clear();
        const CRect row = box->GetItemRect(1);
        Click({row.left + 100, row.top + 10}, 2);
        ASSERT_FALSE(Notes(CN_DBLCLK).empty());
        EXPECT_EQ(Notes(CN_DBLCLK)[0].wParam, 1u);
        box->ShowEdit();
        ASSERT_EQ(box->GetEditRow(), 1);
        EXPECT_EQ(box->GetEdit()->GetText(), box->GetItemText(1));
        Type(byEnter ? u"Work" : u"Games");
        if (byEnter)
            Key(VK_RETURN);
        else
            Click({700, 500});
        EXPECT_EQ(box->GetItemText(1), CString(byEnter ? u"Work" : u"Games"));
        ASSERT_EQ(Notes(CN_EDIT_END).size(), 1u);
        EXPECT_EQ(Notes(CN_EDIT_END)[0].lParam, 1);
    }
    // An unchanged text ends without a notification.
    dialog.notes.clear();
    box->ShowEdit();
    Key(VK_RETURN);
    EXPECT_TRUE(Notes(CN_EDIT_END).empty());
}

TEST_F(ListTest, AnEmptyListDrawsNoRows) {
    auto* box = AddList<MListBox>(CRect(100, 100, 400, 400));
    box->SetCurSel(0);
    Platform::InjectMouseMove(Hwnd(), {200, 115});
    Pump();
    MCanvas canvas(800, 600);
    dialog.GetPaintManager().PaintTo(canvas, CRect(0, 0, 800, 600));
    EXPECT_EQ(canvas.GetPixel(200, 115), canvas.GetPixel(700, 500));
    box->AddString(u"row", -1);
    box->SetCurSel(0);
    dialog.GetPaintManager().PaintTo(canvas, CRect(0, 0, 800, 600));
    EXPECT_NE(canvas.GetPixel(200, 115), canvas.GetPixel(700, 500));
}

TEST_F(ListTest, EachListsEditTakesItsOwnColoursAndStaysReadable) {
    enum Kind { kRecords, kDList, kMList };
    struct Case {
        const char* name;
        Kind kind;
        ARGB listText;
        ARGB back;
        ARGB text;
    };
    const Case cases[] = {
        // The record list's edit keeps its own white on teal.
        {"record list", kRecords, 0xFFFFE100, 0xFF285055, 0xFFFFFFFF},
        {"DListBox", kDList, 0xFFFFE100, 0xFF061835, 0xFFFFE100},
        {"MListBox, dark text", kMList, 0xFF202020, 0xFFF7F8F8, 0xFF202020},
        // White text would vanish on the near-white fill.
        {"MListBox, white text", kMList, 0xFFFFFFFF, 0xFFF7F8F8, 0xFF000000},
    };
    for (const Case& c : cases) {
        MListBoxCore* list = nullptr;
        if (c.kind == kRecords) {
            auto* records = AddList<CRecordList>();
            records->AddString(u"A", 2, 4, 50);
            list = records;
        } else {
            auto* box = c.kind == kDList ? AddList<DListBox>() : AddList<MListBox>();
            box->AddString(u"Row", 0);
            list = box;
        }
        list->SetTextColor(c.listText);
        list->EnableShowEdit(1);
        if (c.kind == kRecords) {
            Click(DelayCell(*list, 0));
        } else {
            list->SetCurSel(0);
            list->ShowEdit();
        }
        CListEdit* edit = list->GetEdit();
        ASSERT_NE(edit, nullptr) << c.name;
        EXPECT_EQ(edit->GetBackColor(), c.back) << c.name;
        EXPECT_EQ(edit->GetTextColor(), c.text) << c.name;
        // The fill is what the window shows inside the edit.
        MCanvas canvas(800, 600);
        dialog.GetPaintManager().PaintTo(canvas, CRect(0, 0, 800, 600));
        const CRect r = edit->GetRect();
        EXPECT_EQ(canvas.GetPixel(r.left + 2, r.top + 2) & 0xFFFFFF, c.back & 0xFFFFFF) << c.name;
        dialog.GetPaintManager().RemoveControl(list);
    }
}

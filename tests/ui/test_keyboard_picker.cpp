// The key function picker: its built-in items, presses and what the owner
// reads back, check marking by item data, keys that share a name, and the
// hover tooltips of the function items.
#include <gtest/gtest.h>

#include "tests/ui/UiTestSupport.h"
#include "ui/control/KeyFuncControl.h"
#include "ui/core/PaintManager.h"

using namespace uitest;

namespace {

constexpr unsigned kPickerId = 69;

class PickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseHeadless();
        ASSERT_TRUE(dialog.Open(CRect(0, 0, 1280, 720)));
        dialog.ShowWindow(SW_SHOW);
        picker = dialog.Add<KeyFuncControl>(kPickerId, CRect(100, 300, 1100, 560));
        picker->SetManager(&dialog.GetPaintManager());
        picker->SetImage(u"img_customkey.png", 4);
        picker->InitItemInfo();
        Pump();
    }
    HWND Hwnd() { return dialog.GetSafeHwnd(); }
    CPoint Centre(int position) {
        const CRect r = picker->GetItemRect(position);
        return {r.left + r.Width() / 2, r.top + r.Height() / 2};
    }
    void Press(CPoint pt) {
        Platform::InjectMouseMove(Hwnd(), pt);
        Platform::InjectMouseButton(Hwnd(), pt, 1, true);
        Platform::InjectMouseButton(Hwnd(), pt, 1, false);
        Pump();
    }
    TestDialog dialog;
    KeyFuncControl* picker = nullptr;
};

}  // namespace

TEST_F(PickerTest, PressesReportTheItemAndChecksFollowItemData) {
    ASSERT_EQ(picker->GetItemCount(), 121);
    // Before any press nothing is read and nothing is written.
    int type = -7, code = -7, data2 = -7, data3 = -7;
    CString name(u"unchanged");
    EXPECT_FALSE(picker->GetCurItemData(type, code, data2, data3, name));
    EXPECT_EQ(code, -7);
    EXPECT_EQ(name, CString(u"unchanged"));
    // Pressing "Q" (usage 20).
    const int q = picker->FindItem(20);
    ASSERT_GE(q, 0);
    Press(Centre(q));
    ASSERT_FALSE(dialog.notes.empty());
    EXPECT_EQ(dialog.notes.back().msg, static_cast<unsigned>(CN_PRESSED));
    EXPECT_EQ(dialog.notes.back().wParam, static_cast<unsigned>(q));
    ASSERT_TRUE(picker->GetCurItemData(type, code, data2, data3, name));
    EXPECT_EQ(type, -7);
    EXPECT_EQ(code, 20);
    EXPECT_EQ(name, CString(u"Q"));
    // A press between the items presses nothing.
    Press({picker->GetRect().left + 990, picker->GetRect().top + 5});
    EXPECT_EQ(dialog.notes.back().wParam, static_cast<unsigned>(-1));
    EXPECT_FALSE(picker->GetCurItemData(type, code, data2, data3, name));
    // Code 0 clears the marks and checks nothing.
    picker->SetItemCheckByItemData(20, 0, 0);
    EXPECT_EQ(picker->GetCheckedItem(), q);
    picker->SetItemCheckByItemData(0, 0, 0);
    EXPECT_EQ(picker->GetCheckedItem(), -1);
    EXPECT_EQ(picker->GetPressedItem(), -1);
    // Data that no item carries checks nothing.
    picker->SetItemCheckByItemData(20, 1, 0);
    EXPECT_EQ(picker->GetCheckedItem(), -1);
}

TEST_F(PickerTest, KeysSharingANameAreAddressedByTheirCodes) {
    struct Case {
        const char16_t* name;
        int left;
        int right;
    } cases[] = {{u"Alt", 226, 230}, {u"Ctrl", 224, 228}, {u"Shift", 225, 229}, {u"Enter", 40, 88}};
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.name).ToUtf8());
        const int a = picker->FindItem(c.left);
        const int b = picker->FindItem(c.right);
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        EXPECT_EQ(picker->GetItemName(a), CString(c.name));
        EXPECT_EQ(picker->GetItemName(b), CString(c.name));
        picker->SetItemCheckByItemData(c.right, 0, 0);
        EXPECT_EQ(picker->GetCheckedItem(), b);
        picker->SetItemDesc(c.right, u"Right one");
        EXPECT_EQ(picker->GetItemName(a), CString(c.name));
        EXPECT_EQ(picker->GetItemName(b), CString(u"Right one"));
    }
}

TEST_F(PickerTest, FunctionItemsShowTheirDescriptionAsTooltipTextItemsNever) {
    const int mute = picker->FindItem(235);
    ASSERT_GE(mute, 0);
    picker->SetItemDesc(235, u"Mute");
    PaintManager& pm = dialog.GetPaintManager();
    // Hovered, then moved within the item: the tooltip is its description.
    const CPoint c = Centre(mute);
    Platform::InjectMouseMove(Hwnd(), c);
    Platform::InjectMouseMove(Hwnd(), {c.x + 1, c.y});
    Pump();
    EXPECT_EQ(picker->GetHoverItem(), mute);
    EXPECT_EQ(pm.GetTooltipText(), CString(u"Mute"));
    EXPECT_EQ(pm.GetTooltipCtrlID(), kPickerId);
    // A text item (code at most 231), even with a name, shows none.
    const int a = picker->FindItem(4);
    picker->SetItemDesc(4, u"Letter A");
    const CPoint ca = Centre(a);
    Platform::InjectMouseMove(Hwnd(), ca);
    Platform::InjectMouseMove(Hwnd(), {ca.x + 1, ca.y});
    Pump();
    EXPECT_EQ(picker->GetHoverItem(), a);
    EXPECT_NE(pm.GetTooltipText(), CString(u"Letter A"));
    EXPECT_FALSE(pm.IsTooltipActive() && pm.GetTooltipCtrlID() == kPickerId);
    // The drawing shows the hover frame of the strip over the item.
    MCanvas canvas(1280, 720);
    pm.PaintTo(canvas, CRect(0, 0, 1280, 720));
    const uint32_t hoverPixel = canvas.GetPixel(ca.x, picker->GetItemRect(a).top + 2);
    const uint32_t normalPixel = canvas.GetPixel(Centre(picker->FindItem(5)).x, picker->GetItemRect(a).top + 2);
    EXPECT_NE(hoverPixel, normalPixel);
}

// The spin boxes: typed digits, Backspace, the arrow keys and buttons, and
// the wrap-around at both ends of the range.
#include <gtest/gtest.h>

#include "tests/ui/UiTestSupport.h"
#include "ui/control/MSpinButton.h"

using namespace uitest;

namespace {

constexpr unsigned kSpinId = 9;

class SpinTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseHeadless();
        ASSERT_TRUE(dialog.Open());
        dialog.ShowWindow(SW_SHOW);
        spin = dialog.Add<MSpinButton>(kSpinId, CRect(10, 10, 90, 40));
        edit = dialog.Add<CSpinButton>(kSpinId + 1, CRect(10, 60, 90, 90));
        Pump();
    }
    HWND Hwnd() { return dialog.GetSafeHwnd(); }
    void Key(unsigned vk) {
        // The back end injects no numpad +/-: those go straight to the box.
        if (vk == VK_ADD || vk == VK_SUBTRACT) {
            spin->OnKeyDown(vk, 1, MF_NONE);
            return;
        }
        Platform::InjectKey(Hwnd(), vk, true);
        Platform::InjectKey(Hwnd(), vk, false);
        Pump();
    }
    void Click(CPoint pt) {
        Platform::InjectMouseMove(Hwnd(), pt);
        Platform::InjectMouseButton(Hwnd(), pt, 1, true);
        Platform::InjectMouseButton(Hwnd(), pt, 1, false);
        Pump();
    }
    int Changes(unsigned id) {
        int n = 0;
        for (const auto& note : dialog.notes) n += note.id == id && note.msg == CN_VALUE_CHANGED;
        return n;
    }
    TestDialog dialog;
    MSpinButton* spin = nullptr;
    CSpinButton* edit = nullptr;
};

}  // namespace

TEST_F(SpinTest, KeysOnTheSpinBox) {
    dialog.SetFocusControl(spin);
    struct Case {
        int start;
        unsigned key;
        int expected;
        bool notifies;
    };
    const Case cases[] = {
        {12, '5', 1, true},  // 125 passes the maximum: the minimum
        {1, '0', 10, true},  // appended
        {10, VK_NUMPAD0 + 0, 100, true},
        {100, '7', 7, true},          // a fourth digit starts again
        {7, VK_BACK, 0, true},        // kept below the minimum until a check
        {0, VK_BACK, 0, false},       // nothing changed, nothing said
        {100, VK_UP, 1, true},        // wraps at the top
        {1, VK_SUBTRACT, 100, true},  // and at the bottom
        {50, VK_ADD, 51, true},
        {50, VK_LEFT, 50, false},  // swallowed
    };
    for (const Case& c : cases) {
        spin->SetCurValue(c.start);
        const int before = Changes(kSpinId);
        Key(c.key);
        EXPECT_EQ(spin->GetCurValue(), c.expected) << c.start << " key " << c.key;
        EXPECT_EQ(Changes(kSpinId) - before, c.notifies ? 1 : 0) << c.start << " key " << c.key;
    }
    // SetCurValue itself says nothing.
    const int before = Changes(kSpinId);
    spin->SetCurValue(3);
    EXPECT_EQ(Changes(kSpinId), before);
}

TEST_F(SpinTest, ArrowButtonsWrap) {
    spin->SetRange(1, 3);
    spin->SetCurValue(3);
    const CRect rc = spin->GetRect();
    const CPoint up(rc.right - 8, rc.top + rc.Height() / 2 - 4);
    const CPoint down(rc.right - 8, rc.top + rc.Height() / 2 + 4);
    Click(up);
    EXPECT_EQ(spin->GetCurValue(), 1);
    Click(down);
    EXPECT_EQ(spin->GetCurValue(), 3);
    EXPECT_EQ(Changes(kSpinId), 2);

    // The editable spin box: buttons wrap, typed digits are its value and
    // a typed value past the range is clamped when the edit ends.
    edit->SetRange(0, 100);
    edit->SetCurValue(100);
    const CRect er = edit->GetRect();
    Click(CPoint(er.right - 8, er.top + er.Height() / 2 - 4));
    EXPECT_EQ(edit->GetCurValue(), 0);
    Click(CPoint(er.left + 10, er.top + 10));
    Key(VK_END);
    Key(VK_BACK);
    Platform::InjectText(Hwnd(), CString(u"4x56"));
    Pump();
    EXPECT_EQ(edit->GetCurValue(), 456);
    Click(CPoint(300, 250));
    EXPECT_EQ(edit->GetCurValue(), 100);
    EXPECT_EQ(Changes(kSpinId + 1), 1);
}

// The multi-line editor: lines and the caret moving across them, pasted
// line ends and the limit, undo and redo, scrolling the caret into view,
// and a read-only editor ignoring the mouse.
#include <gtest/gtest.h>

#include "tests/ui/UiTestSupport.h"
#include "ui/control/MRichEdit.h"

using namespace uitest;

namespace {

constexpr unsigned kRichId = 6;

class RichTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseHeadless();
        ASSERT_TRUE(dialog.Open());
        dialog.ShowWindow(SW_SHOW);
        rich = dialog.Add<MRichEdit>(kRichId, CRect(10, 10, 310, 90), u"");
        Pump();
        Click({50, 30});
    }
    HWND Hwnd() { return dialog.GetSafeHwnd(); }
    void Click(CPoint pt) {
        Platform::InjectMouseMove(Hwnd(), pt);
        Platform::InjectMouseButton(Hwnd(), pt, 1, true);
        Platform::InjectMouseButton(Hwnd(), pt, 1, false);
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
        Platform::InjectText(Hwnd(), CString(text));
        Pump();
    }
    TestDialog dialog;
    MRichEdit* rich = nullptr;
};

}  // namespace

TEST_F(RichTest, LinesCaretMovesUndoAndRedo) {
    Type(u"first line");
    Key(VK_RETURN);
    Type(u"ab");
    Key(VK_RETURN);
    Type(u"third line");
    EXPECT_EQ(rich->GetControlTitle(), CString(u"first line\nab\nthird line"));
    EXPECT_EQ(rich->GetLineCount(), 3);
    EXPECT_EQ(rich->LineIndex(2), 14);
    EXPECT_EQ(rich->LineIndex(3), -1);
    EXPECT_EQ(rich->LineFromChar(12), 1);
    // Up through a short line keeps the column it started from.
    Key(VK_UP);
    EXPECT_EQ(rich->GetCaret(), 13);  // end of "ab"
    Key(VK_UP);
    EXPECT_EQ(rich->GetCaret(), 10);  // back at the end of "first line"
    Key(VK_HOME);
    EXPECT_EQ(rich->GetCaret(), 0);
    Key(VK_END, VK_CONTROL);
    EXPECT_EQ(rich->GetCaret(), 24);
    // Shift+Up selects back to the same column on the line above.
    Platform::InjectKey(Hwnd(), VK_SHIFT, true);
    Key(VK_HOME);
    Platform::InjectKey(Hwnd(), VK_SHIFT, false);
    Pump();
    EXPECT_EQ(rich->GetSelText(), CString(u"third line"));
    Key(VK_DELETE);
    EXPECT_EQ(rich->GetControlTitle(), CString(u"first line\nab\n"));
    Key('Z', VK_CONTROL);
    EXPECT_EQ(rich->GetControlTitle(), CString(u"first line\nab\nthird line"));
    EXPECT_TRUE(rich->CanRedo());
    Key('Y', VK_CONTROL);
    EXPECT_EQ(rich->GetControlTitle(), CString(u"first line\nab\n"));
    int changes = 0, clicks = 0;
    for (const auto& n : dialog.notes) {
        changes += n.id == kRichId && n.msg == CN_TEXT_CHANGED;
        clicks += n.id == kRichId && n.msg == CN_CLICKED;
    }
    EXPECT_GT(changes, 10);
    EXPECT_EQ(clicks, 1);
}

TEST_F(RichTest, PastedLineEndsTheLimitAndScrolling) {
    rich->SetLimitText(20);
    Platform::SetClipboardText(
        CString(u"one\r\ntwo\rthree\nfour\n\x01"
                u"five six seven"));
    Key('V', VK_CONTROL);
    EXPECT_EQ(rich->GetControlTitle(), CString(u"one\ntwo\nthree\nfour\nf"));
    EXPECT_EQ(rich->GetControlTitle().GetLength(), 20);
    // Five lines in a box of about three: the caret's last line is in view.
    EXPECT_GT(rich->GetFirstVisibleLine(), 0);
    Key(VK_HOME, VK_CONTROL);
    EXPECT_EQ(rich->GetFirstVisibleLine(), 0);
    // Typing past the limit changes nothing.
    Type(u"x");
    EXPECT_EQ(rich->GetControlTitle().GetLength(), 20);
}

TEST_F(RichTest, ReadOnlyIgnoresTheMouseAndRefusesEdits) {
    rich->SetControlTitle(u"fixed");
    rich->SetReadOnly(1);
    dialog.notes.clear();
    Click({50, 30});
    EXPECT_TRUE(dialog.notes.empty());
    EXPECT_FALSE(rich->ReplaceSel(CString(u"new")));
    EXPECT_EQ(rich->GetControlTitle(), CString(u"fixed"));
    EXPECT_EQ(rich->GetTextRange(1, 3), CString(u"ix"));
    EXPECT_EQ(rich->GetTextRange(3, 99), CString(u"ed"));
}

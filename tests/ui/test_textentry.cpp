// The text-entry widget: typing and editing keys, selection by keys and
// mouse, the clipboard, caret positions from the layout in several scripts,
// and pre-edit text at the caret.
#include <gtest/gtest.h>

#include "tests/ui/UiTestSupport.h"
#include "ui/control/MTextEntry.h"

using namespace uitest;

namespace {

class EntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseHeadless();
        ASSERT_TRUE(dialog.Open());
        dialog.ShowWindow(SW_SHOW);
        entry = dialog.Add<MTextEntry>(7u, CRect(10, 10, 210, 40), u"");
        Platform::InjectMouseMove(Hwnd(), {20, 20});
        Platform::InjectMouseButton(Hwnd(), {20, 20}, 1, true);
        Platform::InjectMouseButton(Hwnd(), {20, 20}, 1, false);
        Pump();
    }
    HWND Hwnd() { return dialog.GetSafeHwnd(); }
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
    MTextEntry* entry = nullptr;
};

}  // namespace

TEST_F(EntryTest, TypingEditingKeysSelectionAndClipboard) {
    ASSERT_EQ(dialog.GetPaintManager().GetFocusControl(), entry);
    Type(u"hello w\u00f6rld");
    EXPECT_EQ(entry->GetText(), CString(u"hello w\u00f6rld"));
    Key(VK_BACK);
    Key(VK_HOME);
    Key(VK_DELETE);
    EXPECT_EQ(entry->GetText(), CString(u"ello w\u00f6rl"));
    // Shift+Right selects, typing replaces the selection.
    Key(VK_RIGHT, VK_SHIFT);
    Key(VK_RIGHT, VK_SHIFT);
    EXPECT_EQ(entry->GetSelectedText(), CString(u"el"));
    Key('C', VK_CONTROL);
    EXPECT_EQ(Platform::GetClipboardText(), CString(u"el"));
    Type(u"J");
    EXPECT_EQ(entry->GetText(), CString(u"Jlo w\u00f6rl"));
    Key(VK_END);
    Key('V', VK_CONTROL);
    EXPECT_EQ(entry->GetText(), CString(u"Jlo w\u00f6rlel"));
    Key('A', VK_CONTROL);
    Key('X', VK_CONTROL);
    EXPECT_TRUE(entry->GetText().IsEmpty());
    EXPECT_EQ(Platform::GetClipboardText(), CString(u"Jlo w\u00f6rlel"));
    // A surrogate pair is one character for the caret and for Backspace.
    Type(u"a\U0001F600");
    Key(VK_LEFT);
    EXPECT_EQ(entry->GetCaret(), 1);
    Key(VK_END);
    Key(VK_BACK);
    EXPECT_EQ(entry->GetText(), CString(u"a"));
    // Every edit told the owner.
    bool changed = false;
    for (const auto& n : dialog.notes) changed |= n.id == 7 && n.msg == CN_TEXT_CHANGED;
    EXPECT_TRUE(changed);
}

TEST_F(EntryTest, ClicksLandBetweenTheRightCharactersInAnyScript) {
    struct Case {
        const char16_t* text;
        int towardText;  // +1: text runs right of its caret (left to right)
    } cases[] = {{u"Hello, world", 1},
                 {u"\u6f22\u5b57\u30c6\u30ad\u30b9\u30c8", 1},
                 {u"cafe\u0301 \u00fcber", 1},
                 {u"\u0645\u0631\u062d\u0628\u0627", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.text).ToUtf8());
        entry->SetText(CString(c.text));
        const int n = entry->GetText().GetLength();
        for (int i = 0; i <= n; ++i) {
            // One pixel into the character after each caret position maps
            // back to that position (never into a cluster: e + accent).
            if (c.text[0] == u'c' && i == 4) continue;
            const int probe = entry->XFromIndex(i) + (i == n ? 0 : c.towardText);
            EXPECT_EQ(entry->IndexFromX(probe), i) << "index " << i;
        }
    }
    // A click inside a cluster lands on one of its ends.
    entry->SetText(CString(u"cafe\u0301"));
    const int inCluster = entry->IndexFromX(entry->XFromIndex(3) + 1);
    EXPECT_TRUE(inCluster == 3 || inCluster == 5) << inCluster;
    // Latin text: caret x grows with the index, a click between the 2nd and
    // 3rd letter puts the caret at 2, a drag selects.
    entry->SetText(CString(u"abcdef"));
    const int x2 = entry->XFromIndex(2);
    EXPECT_GT(x2, entry->XFromIndex(1));
    Platform::InjectMouseMove(Hwnd(), {x2 + 1, 20});
    Platform::InjectMouseButton(Hwnd(), {x2 + 1, 20}, 1, true);
    Pump();
    const int x4 = entry->XFromIndex(4);
    Platform::InjectMouseMove(Hwnd(), {x4 + 1, 20});
    Platform::InjectMouseButton(Hwnd(), {x4 + 1, 20}, 1, false);
    Pump();
    EXPECT_EQ(entry->GetAnchor(), 2);
    EXPECT_EQ(entry->GetCaret(), 4);
    EXPECT_EQ(entry->GetSelectedText(), CString(u"cd"));
}

TEST_F(EntryTest, PreeditTextSitsAtTheCaretAndTheInputMethodFollowsIt) {
    Type(u"ab");
    Key(VK_LEFT);
    const CRect before = entry->GetCaretRect();
    EXPECT_EQ(Platform::GetTextInputRect(), before);
    Platform::InjectComposition(Hwnd(), CString(u"\u304b\u3093"), 2);
    Pump();
    EXPECT_EQ(entry->GetPreedit(), CString(u"\u304b\u3093"));
    EXPECT_EQ(entry->GetText(), CString(u"ab"));  // not committed yet
    const CRect during = entry->GetCaretRect();
    EXPECT_GT(during.left, before.left);
    EXPECT_EQ(Platform::GetTextInputRect(), during);
    // Commit: the pre-edit ends and the text arrives as characters.
    Platform::InjectComposition(Hwnd(), CString(), 0);
    Type(u"\u6f22");
    EXPECT_TRUE(entry->GetPreedit().IsEmpty());
    EXPECT_EQ(entry->GetText(), CString(u"a\u6f22b"));
    // The pre-edit is drawn: the painted window differs from the one without.
    MCanvas plain(400, 300);
    dialog.GetPaintManager().PaintTo(plain, plain.Bounds());
    Platform::InjectComposition(Hwnd(), CString(u"\u304b"), 1);
    Pump();
    MCanvas composing(400, 300);
    dialog.GetPaintManager().PaintTo(composing, composing.Bounds());
    int differing = 0;
    for (int y = 10; y < 40; ++y)
        for (int x = 10; x < 210; ++x) differing += plain.GetPixel(x, y) != composing.GetPixel(x, y);
    EXPECT_GT(differing, 10);
}

TEST(ControlFactoryTest, ClassesRegisterThemselvesAndNewNamesAreAccepted) {
    UseHeadless();
    TestDialog dialog;
    for (const char16_t* cls : {u"CArea", u"CGifPicture", u"MTabLayout", u"MTextEntry"}) {
        MControl* c = PaintManager::MakeControl(cls, &dialog, 1, CRect(0, 0, 10, 10), u"", 1, 1, false);
        EXPECT_NE(c, nullptr) << CString(cls).ToUtf8();
        delete c;
    }
    EXPECT_EQ(PaintManager::MakeControl(u"NoSuchControl", &dialog, 1, CRect(), u"", 1, 1, false), nullptr);
    // A panel-only class stays out of the window's factory.
    PaintManager::RegisterControlClass(
        u"KeyFuncControl", [](MObject* p, unsigned id, CRect rc, const char16_t* t, int v, int e) -> MControl* {
            return new MTextEntry(p, id, rc, t, v, e);
        });
    EXPECT_EQ(PaintManager::MakeControl(u"KeyFuncControl", &dialog, 1, CRect(), u"", 1, 1, false), nullptr);
    MControl* inPanel = PaintManager::MakeControl(u"KeyFuncControl", &dialog, 1, CRect(), u"", 1, 1, true);
    EXPECT_NE(inPanel, nullptr);
    delete inPanel;
}

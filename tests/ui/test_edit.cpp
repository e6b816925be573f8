// The edit field: one CN_EDIT_BEGIN and one CN_EDIT_END per session however
// it ends (also by Return or a press on a page's background), the text
// where its alignment and size put it, typing and pre-edit through the platform's text events, word
// moves and undo, the modes (password, number only with a range,
// read-only) and hostile pastes.
#include <gtest/gtest.h>

#include "tests/ui/UiTestSupport.h"
#include "ui/control/EditMenu.h"
#include "ui/control/MEdit.h"
#include "ui/control/MTabLayout.h"
#include "ui/window/MenuWnd.h"

using namespace uitest;

namespace {

constexpr unsigned kEditId = 3;
constexpr unsigned kOtherId = 4;

class EditTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseHeadless();
        ASSERT_TRUE(dialog.Open());
        dialog.ShowWindow(SW_SHOW);
        edit = dialog.Add<MEdit>(kEditId, CRect(10, 10, 210, 40), u"Type here");
        other = dialog.Add<MEdit>(kOtherId, CRect(10, 60, 210, 90), u"");
        edit->SetIconImage(u"img_spin_down.png", 4);
        Pump();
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
    int Count(unsigned id, unsigned msg) {
        int n = 0;
        for (const auto& note : dialog.notes) n += note.id == id && note.msg == msg;
        return n;
    }
    TestDialog dialog;
    MEdit* edit = nullptr;
    MEdit* other = nullptr;
};

}  // namespace

TEST_F(EditTest, OneBeginAndOneEndPerSession) {
    // Click in, click out on an empty spot.
    Click({30, 25});
    EXPECT_EQ(Count(kEditId, CN_EDIT_BEGIN), 1);
    EXPECT_EQ(Count(kEditId, CN_EDIT_END), 0);
    EXPECT_TRUE(edit->IsEditFocused());
    Click({30, 25});  // a second click inside keeps the session
    EXPECT_EQ(Count(kEditId, CN_EDIT_BEGIN), 1);
    Click({300, 200});
    EXPECT_EQ(Count(kEditId, CN_EDIT_END), 1);
    EXPECT_FALSE(edit->IsEditFocused());

    // Tab out to the next field.
    dialog.notes.clear();
    Click({30, 25});
    Key(VK_TAB);
    EXPECT_EQ(dialog.GetPaintManager().GetFocusControl(), other);
    EXPECT_EQ(Count(kEditId, CN_EDIT_BEGIN), 1);
    EXPECT_EQ(Count(kEditId, CN_EDIT_END), 1);
    EXPECT_EQ(Count(kOtherId, CN_EDIT_BEGIN), 1);

    // The icon ends the session and clicks the icon.
    dialog.notes.clear();
    Click({30, 25});
    const CRect icon = edit->GetIconRect();
    ASSERT_FALSE(icon.IsRectEmpty());
    Click(icon.CenterPoint());
    EXPECT_EQ(Count(kEditId, CN_EDIT_BEGIN), 1);
    EXPECT_EQ(Count(kEditId, CN_EDIT_END), 1);
    EXPECT_EQ(Count(kEditId, CN_ICON_PRESSED), 1);
    EXPECT_EQ(Count(kEditId, CN_EDIT_CLICK), 1);
    // Hiding with nothing open says nothing.
    edit->HideEdit();
    EXPECT_EQ(Count(kEditId, CN_EDIT_END), 1);
    // Typing into the still-focused field opens a new session.
    Type(u"x");
    EXPECT_EQ(Count(kEditId, CN_EDIT_BEGIN), 2);
}

TEST_F(EditTest, PreeditShowsAtTheCaretAndTheCommitGoesIn) {
    Click({30, 25});
    Type(u"ab");
    MCanvas plain(400, 300);
    dialog.GetPaintManager().PaintTo(plain, CRect(0, 0, 400, 300));
    Platform::InjectComposition(Hwnd(), CString(u"\u00b4"), 1);
    Pump();
    EXPECT_EQ(edit->GetPreedit(), CString(u"\u00b4"));
    EXPECT_EQ(edit->GetText(), CString(u"ab"));
    // The pre-edit is drawn after "ab", where the caret was.
    MCanvas composing(400, 300);
    dialog.GetPaintManager().PaintTo(composing, CRect(0, 0, 400, 300));
    const int caretX = edit->XFromIndex(2);
    int changed = 0;
    for (int x = caretX; x < caretX + 12; ++x)
        for (int y = 12; y < 38; ++y) changed += plain.GetPixel(x, y) != composing.GetPixel(x, y);
    EXPECT_GT(changed, 0);
    Platform::InjectComposition(Hwnd(), CString(), 0);
    Type(u"\u00e9");
    EXPECT_TRUE(edit->GetPreedit().IsEmpty());
    EXPECT_EQ(edit->GetText(), CString(u"ab\u00e9"));
    EXPECT_GE(Count(kEditId, CN_TEXT_CHANGED), 3);
    // A space typed into an editable field is text, not a click.
    const int clicks = Count(kEditId, CN_CLICKED);
    Key(VK_SPACE);
    Type(u" ");
    EXPECT_EQ(edit->GetText(), CString(u"ab\u00e9 "));
    EXPECT_EQ(Count(kEditId, CN_CLICKED), clicks);
}

TEST_F(EditTest, WordMovesAndUndo) {
    Click({30, 25});
    Type(u"one two, three");
    Key(VK_LEFT, VK_CONTROL);
    EXPECT_EQ(edit->GetCaret(), 9);
    Key(VK_LEFT, VK_CONTROL);
    EXPECT_EQ(edit->GetCaret(), 4);
    Key(VK_RIGHT, VK_CONTROL);
    EXPECT_EQ(edit->GetCaret(), 9);
    Key(VK_HOME);
    // Ctrl+Shift+Right selects the first word and what follows it.
    Platform::InjectKey(Hwnd(), VK_SHIFT, true);
    Key(VK_RIGHT, VK_CONTROL);
    Platform::InjectKey(Hwnd(), VK_SHIFT, false);
    Pump();
    EXPECT_EQ(edit->GetSelectedText(), CString(u"one "));
    Key(VK_DELETE);
    EXPECT_EQ(edit->GetText(), CString(u"two, three"));
    Key('Z', VK_CONTROL);
    EXPECT_EQ(edit->GetText(), CString(u"one two, three"));
    Key('Z', VK_CONTROL);
    EXPECT_EQ(edit->GetText(), CString(u"two, three"));
}

TEST_F(EditTest, PasswordNumberOnlyAndReadOnly) {
    edit->EnablePassWord(1);
    EXPECT_EQ(edit->GetPassWordChar(), u'\u25CF');
    Click({30, 25});
    Type(u"secret");
    Platform::SetClipboardText(CString(u"before"));
    Key('A', VK_CONTROL);
    Key('C', VK_CONTROL);
    EXPECT_EQ(Platform::GetClipboardText(), CString(u"before"));
    EXPECT_EQ(edit->GetText(), CString(u"secret"));

    // Number only: letters are refused, a paste keeps its digits; a value
    // past the range is clamped and rewritten when the session ends.
    other->SetNumberOnly(1);
    other->SetValueRange(0, 255);
    Click({30, 75});
    Type(u"3a");
    Type(u"0");
    EXPECT_EQ(other->GetText(), CString(u"30"));
    Platform::SetClipboardText(CString(u"x0y"));
    Key('V', VK_CONTROL);
    EXPECT_EQ(other->GetText(), CString(u"300"));
    Click({300, 200});
    EXPECT_EQ(other->GetText(), CString(u"255"));

    // Read-only: no session, Space clicks it.
    dialog.notes.clear();
    other->SetReadOnly(1);
    Click({30, 75});
    EXPECT_EQ(Count(kOtherId, CN_EDIT_BEGIN), 0);
    Key(VK_SPACE);
    EXPECT_EQ(Count(kOtherId, CN_PRESSED), 2);  // the click and the key
    EXPECT_EQ(Count(kOtherId, CN_CLICKED), 2);
    EXPECT_EQ(other->GetText(), CString(u"255"));
}

TEST_F(EditTest, HostilePastesKeepTheFieldValid) {
    edit->SetLimitText(8);
    Click({30, 25});
    Type(u"ab");
    struct Case {
        const char* clipboardUtf8;
        const char16_t* expected;
    };
    const Case cases[] = {
        {"0123456789", u"ab012345"},  // cut to the limit
        {"x\ny\r\nz", u"abx y z"},    // one line
        {"\xff\xfe"
         "ok",
         u"ab\uFFFD\uFFFDok"},  // invalid UTF-8 replaced
        {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80", u"ab\U0001F600\U0001F600\U0001F600"},
    };
    for (const Case& c : cases) {
        edit->SetText(CString(u"ab"));
        Platform::SetClipboardText(CString::FromUtf8(c.clipboardUtf8));
        Key('V', VK_CONTROL);
        EXPECT_EQ(edit->GetText(), CString(c.expected)) << c.clipboardUtf8;
        EXPECT_LE(edit->GetText().GetLength(), 8);
    }
}

TEST_F(EditTest, EmptyFieldShowsItsTipInGrey) {
    MCanvas canvas(400, 300);
    dialog.GetPaintManager().PaintTo(canvas, CRect(0, 0, 400, 300));
    bool grey = false;
    for (int x = 18; x < 120 && !grey; ++x)
        for (int y = 15; y < 35 && !grey; ++y) {
            const uint32_t p = canvas.GetPixel(x, y);
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            grey = r > 90 && std::abs(r - g) < 12 && std::abs(g - b) < 12;
        }
    EXPECT_TRUE(grey);
    // Its session opens with the caret after the last character.
    edit->SetText(CString(u"abc"));
    edit->SetSelection(0, 0);
    dialog.SetFocusControl(edit);
    EXPECT_EQ(edit->GetCaret(), 3);
}

TEST_F(EditTest, TheCaretStopsBlinkingWhenLeftAlone) {
    Platform::UseManualClock(true);
    Click({30, 25});
    Type(u"a");
    // Well past the blinking time, the caret is on and no timer runs.
    for (int i = 0; i < 14; ++i) {
        Platform::AdvanceClock(530);
        Pump(2);
    }
    MCanvas canvas(400, 300);
    dialog.GetPaintManager().PaintTo(canvas, CRect(0, 0, 400, 300));
    const CRect caret = edit->GetCaretRect();
    // The caret is drawn in the (white) text colour.
    EXPECT_GT(canvas.GetPixel(caret.left, caret.CenterPoint().y) & 0xFF, 0xF0u);
    EXPECT_FALSE(Platform::KillTimer(Hwnd(), kTimerCaretBlink));
    // A keystroke makes it blink again.
    Type(u"b");
    EXPECT_TRUE(Platform::KillTimer(Hwnd(), kTimerCaretBlink));
    Platform::UseManualClock(false);
}

TEST_F(EditTest, ContextMenuOnTheToolkitsMenu) {
    Click({30, 25});
    Type(u"abc");
    Platform::SetClipboardText(CString(u"XY"));
    // The right button (SDL's button 3).
    Platform::InjectMouseButton(Hwnd(), {40, 25}, 3, true);
    Platform::InjectMouseButton(Hwnd(), {40, 25}, 3, false);
    Pump();
    MenuWnd* menu = edit->GetContextMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->IsWindowVisible());
    // Nothing selected: no Cut, Copy or Clear; Undo is there, Redo not.
    EXPECT_TRUE(menu->GetItem(kEditMenuUndo)->IsEnabled());
    EXPECT_FALSE(menu->GetItem(kEditMenuRedo)->IsEnabled());
    EXPECT_FALSE(menu->GetItem(kEditMenuCopy)->IsEnabled());
    EXPECT_TRUE(menu->GetItem(kEditMenuPaste)->IsEnabled());
    // Choosing Paste pastes at the caret and closes the menu.
    HWND hwnd = menu->GetSafeHwnd();
    const CPoint paste = menu->GetItem(kEditMenuPaste)->GetRect().CenterPoint();
    Platform::InjectMouseMove(hwnd, paste);
    Platform::InjectMouseButton(hwnd, paste, 1, true);
    Platform::InjectMouseButton(hwnd, paste, 1, false);
    Pump(4);
    EXPECT_EQ(edit->GetText(), CString(u"abcXY"));
    EXPECT_FALSE(Platform::IsWindow(hwnd));
}

namespace {

// The columns of `area` where the two paintings differ: where the text's ink
// lies. {-1, -1} when none do.
std::pair<int, int> InkColumns(MCanvas& before, MCanvas& after, const CRect& area) {
    int first = -1;
    int last = -1;
    for (int x = area.left; x < area.right; ++x)
        for (int y = area.top; y < area.bottom; ++y)
            if (before.GetPixel(x, y) != after.GetPixel(x, y)) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

}  // namespace

TEST_F(EditTest, TextSitsWhereItsAlignmentAndSizePutIt) {
    // Both editable kinds (the lists' in-place edit is a bare entry), each
    // centred, and each given its text before it had a size.
    const CRect rect(10, 110, 210, 140);
    struct Case {
        const char* name;
        bool field;    // MEdit, else MTextEntry
        bool centred;  // else left, text set after the size
    };
    unsigned id = 20;
    for (const Case& c :
         {Case{"centred field", true, true}, Case{"centred entry", false, true},
          Case{"field sized after its text", true, false}, Case{"entry sized after its text", false, false}}) {
        SCOPED_TRACE(c.name);
        MTextEntry* entry = c.field ? static_cast<MTextEntry*>(dialog.Add<MEdit>(id, c.centred ? rect : CRect(), u""))
                                    : dialog.Add<MTextEntry>(id, c.centred ? rect : CRect(), u"");
        ++id;
        if (c.centred) {
            entry->SetAlignment(kAlignCenter);
            entry->SetText(CString(u"250"));
        } else {
            entry->SetText(CString(u"12345 ms"));
            entry->SetRect(rect);
        }
        MCanvas shown(400, 300);
        dialog.GetPaintManager().PaintTo(shown, CRect(0, 0, 400, 300));
        const CString text = entry->GetText();
        // The same field without its text tells where the text's ink is.
        entry->SetText(CString());
        MCanvas blank(400, 300);
        dialog.GetPaintManager().PaintTo(blank, CRect(0, 0, 400, 300));
        const int width = shown.MeasureString(text, entry->GetDrawFont()).cx;
        const auto [first, last] =
            InkColumns(blank, shown, CRect(rect.left + 1, rect.top + 2, rect.right - 1, rect.bottom - 2));
        ASSERT_GE(first, 0) << "no text drawn";
        EXPECT_GE(last - first + 3, width) << "the text is not all in view";
        if (c.centred)
            EXPECT_NEAR((first + last) / 2.0, rect.CenterPoint().x, 3.0);
        else  // from the left of the text box (8 pixels in at most)
            EXPECT_LE(first, rect.left + 8 + 3);
        entry->SetControlVisible(0);
    }
}

TEST_F(EditTest, ReturnOrAPressOnThePageBackgroundEndsTheSession) {
    // The field on a page: a layout that passes presses on its background.
    auto* page = dialog.Add<MTabLayout>(30u, CRect(0, 100, 400, 300));
    auto* field = new MEdit(page, 31u, CRect(10, 110, 210, 140), u"");
    field->SetManager(&dialog.GetPaintManager());
    page->AddControl(field);
    Pump();
    struct Case {
        const char* name;
        bool byReturn;
    };
    for (const Case& c : {Case{"press on the background", false}, Case{"Return", true}}) {
        SCOPED_TRACE(c.name);
        dialog.notes.clear();
        Click({30, 125});
        Type(u"7");
        ASSERT_TRUE(field->IsEditFocused());
        if (c.byReturn)
            Key(VK_RETURN);
        else
            Click({300, 250});
        EXPECT_FALSE(field->IsEditFocused());
        EXPECT_EQ(Count(31u, CN_EDIT_BEGIN), 1);
        EXPECT_EQ(Count(31u, CN_EDIT_END), 1);
        // Leaving afterwards ends nothing more.
        Click({300, 250});
        EXPECT_EQ(Count(31u, CN_EDIT_END), 1);
    }
    EXPECT_EQ(field->GetText(), CString(u"77"));
}

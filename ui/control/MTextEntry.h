// MTextEntry: the toolkit's one line of editable text. Every editable
// control builds on it (MEdit, the combo box's edit, the lists' in-place
// edits): the caret and its blinking, selection by mouse and Shift+keys,
// the clipboard, an input method's pre-edit text drawn at the caret, and
// caret positions taken from the text layout so that a click lands between
// the right characters in any script.
//
// Notifications to the owner: CN_TEXT_CHANGED (wParam 0) after every edit.
// Enter and Escape are left to the parents (a list ends its in-place edit).
//
// Threads: UI thread only.
#pragma once

#include "ui/control/MControlFont.h"

class MTextEntry : public MControlFont {
public:
    MTextEntry(MObject* parent, unsigned id, CRect rect, const char16_t* text, int visible = 1, int enabled = 1);
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"MTextEntry"; }

    // Text; setting it puts the caret at the end and clears the selection.
    void SetText(const CString& text);
    [[nodiscard]] const CString& GetText() const { return m_text; }
    // 0 = no limit (UTF-16 units).
    void SetMaxLength(int units) { m_maxLength = units; }
    void SetReadOnly(int readOnly) { m_readOnly = readOnly; }

    // Selection: anchor and caret are UTF-16 indexes; the selected range
    // lies between them.
    void SetSelection(int anchor, int caret);
    void SelectAll() { SetSelection(0, m_text.GetLength()); }
    [[nodiscard]] int GetCaret() const { return m_caret; }
    [[nodiscard]] int GetAnchor() const { return m_anchor; }
    [[nodiscard]] CString GetSelectedText() const;
    // Replaces the selection (or inserts at the caret); false when the
    // control is read-only or the text would pass the length limit.
    bool ReplaceSelection(const CString& text);
    void Copy();
    void Cut();
    void Paste();

    // The pre-edit text the input method is composing (not yet in the text).
    [[nodiscard]] const CString& GetPreedit() const { return m_preedit; }

    // Layout: the caret index nearest to a client x, and the client x of the
    // caret before an index.
    [[nodiscard]] int IndexFromX(int clientX);
    [[nodiscard]] int XFromIndex(int index);
    // The caret's rect in client coordinates (the input method's anchor).
    [[nodiscard]] CRect GetCaretRect();

    [[nodiscard]] int IsTextInput() const override { return !m_readOnly; }
    int SetControlFocus(int focus) override;
    void DrawControl(HDC& hdc, CRect clip) override;
    int OnControlChar(unsigned ch, unsigned flags) override;
    int OnControlKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    int OnControlImeComposition(const ImeComposition& composition) override;
    int OnControlLButtonDown(unsigned flags, CPoint pt) override;
    int OnControlLButtonUp(unsigned flags, CPoint pt) override;
    int OnControlLButtonDblClk(unsigned flags, CPoint pt) override;
    int OnControlMouseMove(unsigned flags, CPoint pt) override;
    int OnControlSetCursor(unsigned flags, CPoint pt) override;

    // Inner space between the rect and the text.
    static constexpr int kPadding = 4;

private:
    // The text as shown: the pre-edit spliced in at the caret.
    [[nodiscard]] CString DisplayText() const;
    [[nodiscard]] int DisplayCaret() const { return m_caret + (m_preedit.IsEmpty() ? 0 : m_preeditCursor); }
    void MoveCaret(int caret, bool extend);
    void AfterEdit();
    void CaretChanged();
    [[nodiscard]] int TextOriginX();

    CString m_text;
    CString m_preedit;
    int m_preeditCursor = 0;
    int m_caret = 0;
    int m_anchor = 0;
    int m_maxLength = 0;
    int m_readOnly = 0;
    int m_scrollX = 0;
    bool m_selecting = false;
};

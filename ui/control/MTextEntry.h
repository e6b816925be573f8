// MTextEntry: the toolkit's one line of editable text. Every editable
// control builds on it (MEdit, the combo box's edit, the lists' in-place
// edits): the caret and its blinking, selection by mouse and Shift+keys,
// the clipboard, an input method's pre-edit text drawn at the caret, and
// caret positions taken from the text layout so that a click lands between
// the right characters in any script.
//
// Keys: the arrows, Home and End move the caret (with Shift they select),
// Ctrl+Left and Ctrl+Right by words; Backspace, Delete; Ctrl+A, C, X, V;
// Ctrl+Z takes back the last change (and a second Ctrl+Z restores it).
//
// Notifications to the owner: CN_TEXT_CHANGED (wParam 0) after every edit.
// Enter and Escape are left to the parents (a list ends its in-place edit).
//
// Threads: UI thread only.
#pragma once

#include <optional>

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
    [[nodiscard]] int GetMaxLength() const { return m_maxLength; }
    void SetReadOnly(int readOnly) { m_readOnly = readOnly; }
    [[nodiscard]] int GetReadOnly() const { return m_readOnly; }
    // The fill under the text, in place of the theme's edit background
    // (the lists' in-place edits take their list's colours).
    void SetBackColor(ARGB color);
    [[nodiscard]] ARGB GetBackColor() const;
    // A character shown in place of each character of the text (0: the
    // text itself). While set the text cannot be copied or cut.
    void SetMaskChar(char16_t mask);
    [[nodiscard]] char16_t GetMaskChar() const { return m_mask; }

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
    // Inserts the clipboard's text as one line, cut to the length limit.
    void Paste();
    // Takes back the last change; Redo (or a second Undo) restores it.
    bool Undo();
    bool Redo() { return CanRedo() && Undo(); }
    [[nodiscard]] bool CanUndo() const { return m_hasUndo && !m_undone; }
    [[nodiscard]] bool CanRedo() const { return m_hasUndo && m_undone; }

    // The pre-edit text the input method is composing (not yet in the text).
    [[nodiscard]] const CString& GetPreedit() const { return m_preedit; }

    // Layout: the caret index nearest to a client x, and the client x of the
    // caret before an index.
    [[nodiscard]] int IndexFromX(int clientX);
    [[nodiscard]] int XFromIndex(int index);
    // The caret's rect in client coordinates (the input method's anchor).
    [[nodiscard]] CRect GetCaretRect();

    [[nodiscard]] int IsTextInput() const override { return !m_readOnly; }
    // A new size scrolls the text again: set before the control had one,
    // it would otherwise stay scrolled for a box one pixel wide.
    void SetControlRect(CRect rc) override;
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

protected:
    // The box the text scrolls in (client coordinates); full height.
    [[nodiscard]] virtual CRect TextArea() const;
    // The frame under the text; the base fills and outlines the rect.
    virtual void PaintFrame(HDC& hdc);
    // The selection, text, pre-edit and its underline.
    void PaintText(HDC& hdc);
    // What an insertion becomes before it goes in (a class that takes only
    // some characters filters them here); empty refuses it.
    [[nodiscard]] virtual CString FilterInsertion(const CString& text) const { return text; }
    // The text as shown: the pre-edit spliced in at the caret, masked.
    [[nodiscard]] CString DisplayText() const;

private:
    [[nodiscard]] int DisplayCaret() const { return m_caret + (m_preedit.IsEmpty() ? 0 : m_preeditCursor); }
    void MoveCaret(int caret, bool extend);
    // The caret index one word before or after `from`.
    [[nodiscard]] int WordBoundary(int from, int dir) const;
    void AfterEdit();
    void CaretChanged();
    // Scrolls so that the caret stays inside the text area, and no further
    // than the end of the text.
    void FitScroll();
    // The client x where the text starts: scrolled when it is wider than
    // the text area, else placed as the alignment asks.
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
    char16_t m_mask = 0;
    std::optional<ARGB> m_backColor;
    char16_t m_pendingHigh = 0;  // first half of a typed surrogate pair
    // The state before the last change, for Undo.
    bool m_hasUndo = false;
    bool m_undone = false;  // the kept state is the one Undo took back
    CString m_undoText;
    int m_undoCaret = 0;
};

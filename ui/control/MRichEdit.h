// MRichEdit: a plain multi-line text editor (no rich formatting): lines
// split at line feeds, a caret with selection by mouse and Shift+keys, line
// and word moves, one level of undo and redo, the clipboard, input-method
// pre-edit at the caret, a character limit (256 by default), read-only and
// password modes, vertical scrolling that keeps the caret in view, a tip
// text while empty, and the toolkit's context menu. CN_PRESSED and
// CN_CLICKED for presses, CN_TEXT_CHANGED after every change.
//
// MEditEx and CLogonEdit are the same editor with frames of their own.
//
// Threads: UI thread only.
#pragma once

#include <memory>
#include <vector>

#include "ui/control/MPanel.h"

class MenuWnd;

class MRichEdit : public MPanel {
public:
    static constexpr int kDefaultLimit = 256;
    static constexpr int kPadding = 5;

    MRichEdit(MObject* parent, unsigned id, CRect rect, const char16_t* title, int visible = 1, int enabled = 1);
    ~MRichEdit() override;
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"MRichEdit"; }

    // The text (line feeds between lines; CR LF is read as one break).
    void SetControlTitle(const char16_t* title) override;
    [[nodiscard]] CString GetControlTitle() const override { return m_text; }
    void SetTipText(const char16_t* tip) { m_tip = tip ? tip : u""; }
    void SetLimitText(int limit) { m_limit = limit > 0 ? limit : 0; }
    [[nodiscard]] int GetLimitText() const { return m_limit; }
    void SetReadOnly(int readOnly) { m_readOnly = readOnly; }
    [[nodiscard]] int IsReadOnly() const { return m_readOnly; }
    void SetPasswordMode(int on) { m_password = on; }
    void SetPasswordChar(char16_t ch) { m_passChar = ch ? ch : u'\u25CF'; }

    // Selection: [start, end) in UTF-16 units; -1 as end means the end.
    void SetSel(int start, int end);
    void GetSel(int& start, int& end) const;
    void SelectAll() { SetSel(0, -1); }
    [[nodiscard]] CString GetSelText() const;
    // Replaces the selection; false when read-only or past the limit.
    bool ReplaceSel(const CString& text);
    [[nodiscard]] CString GetTextRange(int start, int end) const;
    [[nodiscard]] int GetLineCount() const { return static_cast<int>(m_lineStarts.size()); }
    // Index of the first character of a line (-1 past the last line).
    [[nodiscard]] int LineIndex(int line) const;
    [[nodiscard]] int LineFromChar(int index) const;
    void LineScroll(int lines);
    [[nodiscard]] int GetFirstVisibleLine() const { return m_firstLine; }

    bool Undo();
    bool Redo();
    [[nodiscard]] bool CanUndo() const { return m_hasUndo && !m_undone; }
    [[nodiscard]] bool CanRedo() const { return m_hasUndo && m_undone; }
    void Cut();
    void Copy();
    void Paste();
    void Clear() { ReplaceSel(CString()); }
    [[nodiscard]] int GetCaret() const { return m_caret; }
    [[nodiscard]] const CString& GetPreedit() const { return m_preedit; }
    [[nodiscard]] MenuWnd* GetContextMenu() const { return m_menu.get(); }

    [[nodiscard]] int IsTextInput() const override { return !m_readOnly && IsEnabled(); }
    int SetControlFocus(int focus) override;
    void SetControlRect(CRect rc) override;
    void DrawControl(HDC& hdc, CRect clip) override;
    void DrawSubControls(HDC&, CRect) override {}
    int OnMousePointChange(CPoint&) override { return 0; }
    int OnControlChar(unsigned ch, unsigned flags) override;
    int OnControlKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    int OnControlImeComposition(const ImeComposition& composition) override;
    int OnControlLButtonDown(unsigned flags, CPoint pt) override;
    int OnControlLButtonUp(unsigned flags, CPoint pt) override;
    int OnControlMouseMove(unsigned flags, CPoint pt) override;
    int OnControlRButtonUp(unsigned flags, CPoint pt) override;
    int OnControlScroll(int bar, unsigned dir, CPoint pt) override;
    int OnControlSetCursor(unsigned flags, CPoint pt) override;

protected:
    // The frame under the text; the editors with their own look replace it.
    virtual void PaintFrame(MCanvas& canvas, const CRect& rc);
    [[nodiscard]] CRect TextBox() const;

private:
    void Relayout();
    [[nodiscard]] CString Line(int line) const;
    [[nodiscard]] CString Shown(const CString& text) const;
    [[nodiscard]] int LineHeight() const;
    [[nodiscard]] int IndexAt(CPoint pt) const;
    [[nodiscard]] int XInLine(int line, int column) const;
    void MoveCaret(int caret, bool extend);
    void CaretChanged();
    bool Edit(const CString& insert);
    [[nodiscard]] int WordBoundary(int from, int dir) const;

    CString m_text;
    CString m_tip;
    std::vector<int> m_lineStarts{0};
    int m_caret = 0;
    int m_anchor = 0;
    int m_goalX = -1;  // the x Up and Down keep
    int m_limit = kDefaultLimit;
    int m_readOnly = 0;
    int m_password = 0;
    char16_t m_passChar = u'\u25CF';
    int m_firstLine = 0;
    int m_state = 0;
    bool m_pressed = false;
    bool m_selecting = false;
    CString m_preedit;
    char16_t m_pendingHigh = 0;
    bool m_hasUndo = false;
    bool m_undone = false;
    CString m_undoText;
    int m_undoCaret = 0;
    std::unique_ptr<MenuWnd> m_menu;
};

// A rich edit with a rounded frame.
class MEditEx : public MRichEdit {
public:
    using MRichEdit::MRichEdit;
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"MEditEx"; }

protected:
    void PaintFrame(MCanvas& canvas, const CRect& rc) override;
};

// The log-on form's field: a rich edit drawn as an underlined line.
class CLogonEdit : public MRichEdit {
public:
    using MRichEdit::MRichEdit;
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"CLogonEdit"; }

protected:
    void PaintFrame(MCanvas& canvas, const CRect& rc) override;
};

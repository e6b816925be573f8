/*
 * Edits plain multi-line text held as one UTF-16 string with LF breaks, plus a table of line start
 * offsets that Relayout rebuilds after each change. The selection is the anchor and caret pair.
 * Every change goes through Edit, which checks read-only and the length limit, saves a one-level
 * undo snapshot, replaces the selection, then runs Relayout before CaretChanged. CaretChanged
 * scrolls m_firstLine to keep the caret in view and places the platform caret and input rect. Key,
 * mouse, clipboard and context-menu handlers funnel into MoveCaret, Edit and Undo. MEditEx and
 * CLogonEdit share all of this and only paint a different frame.
 */
#include "ui/control/MRichEdit.h"

#include <algorithm>

#include "ui/backend/Platform.h"
#include "ui/control/EditMenu.h"
#include "ui/core/MCanvas.h"
#include "ui/core/MTheme.h"
#include "ui/core/PaintManager.h"
#include "ui/window/MenuWnd.h"

namespace {
constexpr ARGB kTextColor = 0xFF141414;
constexpr ARGB kTipColor = 0xFF808080;
constexpr ARGB kPlainBack = 0xFFFFFFFF;
constexpr ARGB kFrameColor = 0xFFB4B4B4;
constexpr ARGB kSelection = 0xFF9CC3E6;

// A 1x1 canvas used only for measuring, so layout queries work outside painting.
MCanvas& MeasureCanvas() {
    static MCanvas canvas(1, 1);
    return canvas;
}

// Tests for a UTF-16 low surrogate; callers use it to avoid splitting a surrogate pair.
bool IsLow(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// Every non-ASCII unit counts as a word character, so Ctrl+arrow treats any run of them as one
// word.
bool IsWordUnit(char16_t u) {
    return u >= 0x80 || (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'_';
}

// Line feeds only: CR LF and lone CR become LF; other controls but Tab go.
CString CleanText(const CString& text) {
    // Example: "a\r\nb\rc" becomes "a\nb\nc"; NUL, ESC and DEL are dropped.
    std::u16string out;
    const std::u16string& s = text.str();
    for (size_t i = 0; i < s.size(); ++i) {
        const char16_t u = s[i];
        if (u == u'\r') {
            out.push_back(u'\n');
            // Skips the LF of a CR LF pair so it yields one break, not two.
            if (i + 1 < s.size() && s[i + 1] == u'\n') ++i;
        } else if (u == u'\n' || u == u'\t' || (u >= 0x20 && u != 0x7F)) {
            out.push_back(u);
        }
    }
    return CString(std::move(out));
}
}  // namespace

MRichEdit::MRichEdit(MObject* parent, unsigned id, CRect rect, const char16_t* title, int visible, int enabled)
    : MPanel(parent, id, rect, u"", visible, enabled) {
    m_tabStop = 1;
    m_textColor = kTextColor;
    m_text = CleanText(CString(title ? title : u""));
    if (m_text.GetLength() > m_limit) m_text = m_text.Left(m_limit);
    // Starts with the caret at the end and no selection.
    m_caret = m_anchor = m_text.GetLength();
    Relayout();
}

MRichEdit::~MRichEdit() = default;

void MRichEdit::Relayout() {
    // The first line always starts at 0, so the table is never empty and GetLineCount is at least
    // 1. Example: "ab\ncd\n" gives {0,3,6}, three lines with the last one empty.
    m_lineStarts.assign(1, 0);
    for (int i = 0; i < m_text.GetLength(); ++i)
        if (m_text.GetAt(i) == u'\n') m_lineStarts.push_back(i + 1);
}

void MRichEdit::SetControlTitle(const char16_t* title) {
    m_text = CleanText(CString(title ? title : u""));
    m_caret = m_anchor = m_text.GetLength();
    // New text drops the undo snapshot.
    m_hasUndo = false;
    Relayout();
    CaretChanged();
}

void MRichEdit::SetControlRect(CRect rc) {
    MPanel::SetControlRect(rc);
    CaretChanged();
}

CRect MRichEdit::TextBox() const {
    CRect rc = GetRect();
    rc.DeflateRect(kPadding, kPadding);
    return rc;
}

int MRichEdit::LineHeight() const {
    // Measured from "Ag", and at least 1, so the divisions by LineHeight elsewhere never divide by
    // zero.
    return std::max(1, MeasureCanvas().MeasureString(CString(u"Ag"), GetDrawFont()).cy);
}

CString MRichEdit::Line(int line) const {
    if (line < 0 || line >= GetLineCount()) return {};
    const int start = m_lineStarts[static_cast<size_t>(line)];
    const int end = line + 1 < GetLineCount() ? m_lineStarts[static_cast<size_t>(line + 1)] - 1 : m_text.GetLength();
    return m_text.Mid(start, end - start);
}

CString MRichEdit::Shown(const CString& text) const {
    // The mask has one char per UTF-16 unit, so indexes into the shown text match the real text.
    return m_password ? CString(std::u16string(static_cast<size_t>(text.GetLength()), m_passChar)) : text;
}

int MRichEdit::LineIndex(int line) const {
    return line >= 0 && line < GetLineCount() ? m_lineStarts[static_cast<size_t>(line)] : -1;
}

int MRichEdit::LineFromChar(int index) const {
    index = std::clamp(index, 0, m_text.GetLength());
    const auto it = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), index);
    return static_cast<int>(it - m_lineStarts.begin()) - 1;
}

int MRichEdit::XInLine(int line, int column) const {
    return MeasureCanvas().TextIndexToX(Shown(Line(line)), GetDrawFont(), column);
}

int MRichEdit::IndexAt(CPoint pt) const {
    const CRect box = TextBox();
    // Converts y into a line counted from m_firstLine and clamps it to the existing lines.
    const int line = std::clamp(m_firstLine + (pt.y - box.top) / LineHeight(), 0, GetLineCount() - 1);
    const CString text = Line(line);
    const int column =
        std::clamp(MeasureCanvas().TextXToIndex(Shown(text), GetDrawFont(), pt.x - box.left), 0, text.GetLength());
    // The column is clamped to the line length, so a click never lands past the LF.
    return m_lineStarts[static_cast<size_t>(line)] + column;
}

void MRichEdit::SetSel(int start, int end) {
    const int n = m_text.GetLength();
    m_anchor = std::clamp(start, 0, n);
    // A negative end selects to the end of the text.
    m_caret = end < 0 ? n : std::clamp(end, 0, n);
    CaretChanged();
}

void MRichEdit::GetSel(int& start, int& end) const {
    start = std::min(m_anchor, m_caret);
    end = std::max(m_anchor, m_caret);
}

CString MRichEdit::GetSelText() const {
    int a = 0, b = 0;
    GetSel(a, b);
    return m_text.Mid(a, b - a);
}

CString MRichEdit::GetTextRange(int start, int end) const {
    const int n = m_text.GetLength();
    start = std::clamp(start, 0, n);
    // A negative end means the end of the text; otherwise end is never less than start.
    end = end < 0 ? n : std::clamp(end, start, n);
    return m_text.Mid(start, end - start);
}

bool MRichEdit::Edit(const CString& insert) {
    if (m_readOnly) return false;
    int a = 0, b = 0;
    GetSel(a, b);
    // An empty selection with nothing to insert is a no-op that keeps the old undo snapshot.
    if (a == b && insert.IsEmpty()) return false;
    // Checks the resulting length. Example: limit 10, text 9, selection 2, insert 3 gives 9-2+3 =
    // 10, which is allowed.
    if (m_limit > 0 && m_text.GetLength() - (b - a) + insert.GetLength() > m_limit) return false;
    m_hasUndo = true;
    m_undone = false;
    // One level only: the whole text and caret before this change.
    m_undoText = m_text;
    m_undoCaret = m_caret;
    std::u16string s = m_text.str();
    s.replace(static_cast<size_t>(a), static_cast<size_t>(b - a), insert.str());
    m_text = CString(std::move(s));
    m_caret = m_anchor = a + insert.GetLength();
    // Clears the remembered column so the next Up or Down starts from the new caret.
    m_goalX = -1;
    Relayout();
    CaretChanged();
    // The notification comes after layout and caret are consistent.
    SendMessageW(CN_TEXT_CHANGED, 0, 0);
    return true;
}

bool MRichEdit::ReplaceSel(const CString& text) {
    return Edit(CleanText(text));
}

bool MRichEdit::Undo() {
    if (!m_hasUndo || m_readOnly) return false;
    // Swaps the text with the snapshot, so a second call restores it; m_undone flips each time to
    // track which side is current.
    std::swap(m_text, m_undoText);
    const int caret = m_caret;
    m_caret = m_anchor = std::clamp(m_undoCaret, 0, m_text.GetLength());
    m_undoCaret = caret;
    m_undone = !m_undone;
    Relayout();
    CaretChanged();
    SendMessageW(CN_TEXT_CHANGED, 0, 0);
    return true;
}

bool MRichEdit::Redo() {
    // Runs only when CanRedo holds, and then does the same swap as Undo.
    return CanRedo() && Undo();
}

void MRichEdit::Copy() {
    // Password text is never put on the clipboard.
    if (m_anchor != m_caret && !m_password) Platform::SetClipboardText(GetSelText());
}

void MRichEdit::Cut() {
    if (m_anchor == m_caret || m_readOnly || m_password) return;
    Copy();
    // Deleting through Edit also records the undo snapshot.
    Edit(CString());
}

void MRichEdit::Paste() {
    CString text = CleanText(Platform::GetClipboardText());
    if (m_limit > 0) {
        int a = 0, b = 0;
        GetSel(a, b);
        // Room is the space left once the selection is replaced.
        int room = std::max(0, m_limit - (m_text.GetLength() - (b - a)));
        if (room < text.GetLength()) {
            // Backs off one unit rather than cut between a surrogate pair. Example: room 3 with a
            // low surrogate at index 3 keeps 2 units.
            if (room > 0 && IsLow(text.GetAt(room))) --room;
            text = text.Left(room);
        }
    }
    if (!text.IsEmpty()) Edit(text);
}

int MRichEdit::WordBoundary(int from, int dir) const {
    const int n = m_text.GetLength();
    int i = from;
    // Going back skips separators and then the word; going forward skips the word and then the
    // separators. Example: "foo bar" from 0 forward stops at 4.
    if (dir < 0) {
        while (i > 0 && !IsWordUnit(m_text.GetAt(i - 1))) --i;
        while (i > 0 && IsWordUnit(m_text.GetAt(i - 1))) --i;
    } else {
        while (i < n && IsWordUnit(m_text.GetAt(i))) ++i;
        while (i < n && !IsWordUnit(m_text.GetAt(i))) ++i;
    }
    return i;
}

void MRichEdit::MoveCaret(int caret, bool extend) {
    const int n = m_text.GetLength();
    caret = std::clamp(caret, 0, n);
    // A caret landing inside a surrogate pair steps past it in the direction of travel, judged
    // against the old caret.
    if (caret > 0 && caret < n && IsLow(m_text.GetAt(caret))) caret += caret > m_caret ? 1 : -1;
    m_caret = caret;
    if (!extend) m_anchor = caret;
    CaretChanged();
}

void MRichEdit::LineScroll(int lines) {
    const int last = std::max(0, GetLineCount() - 1);
    // The first line stays within 0..last, so at least the last line remains in view.
    const int first = std::clamp(m_firstLine + lines, 0, last);
    if (first == m_firstLine) return;
    m_firstLine = first;
    UpdateControl(0, 0);
}

void MRichEdit::CaretChanged() {
    // Scroll so that the caret's line is in view.
    const int visible = std::max(1, TextBox().Height() / LineHeight());
    const int line = LineFromChar(m_caret);
    if (line < m_firstLine) m_firstLine = line;
    if (line >= m_firstLine + visible) m_firstLine = line - visible + 1;
    // The platform caret and input rect are set only while focused and attached to a manager.
    if (m_manager && IsFocused()) {
        const CRect box = TextBox();
        const int column = m_caret - m_lineStarts[static_cast<size_t>(line)];
        const int x = box.left + MeasureCanvas().TextIndexToX(Shown(Line(line)) + m_preedit, GetDrawFont(),
                                                              column + m_preedit.GetLength());
        const int y = box.top + (line - m_firstLine) * LineHeight();
        m_manager->CreateCaret(1, LineHeight());
        m_manager->SetCaretPos(this, x, y);
        m_manager->ShowCaret(1);
        m_manager->SetTextInputRect(CRect(x, y, x + 1, y + LineHeight()));
    }
    UpdateControl(0, 0);
}

int MRichEdit::SetControlFocus(int focus) {
    const int was = IsFocused();
    MPanel::SetControlFocus(focus);
    m_state = focus ? 2 : 0;
    // Scrolls and shows the caret only on gaining focus.
    if (focus && !was) CaretChanged();
    if (!focus && was) {
        // Losing focus drops any uncommitted composition and ends a drag selection, and hides the
        // caret only if this control owns it.
        m_preedit.Empty();
        m_selecting = false;
        if (m_manager && m_manager->GetCurrentCaretObject() == this) m_manager->ShowCaret(0);
        UpdateControl(0, 0);
    }
    return 0;
}

int MRichEdit::OnControlChar(unsigned ch, unsigned) {
    if (m_readOnly || !IsEnabled()) return 0;
    // Control chars are ignored here; Enter, Backspace and Delete come through OnControlKeyDown.
    if (ch < 0x20 || ch == 0x7F) return 0;
    const char16_t unit = static_cast<char16_t>(ch);
    // A high surrogate is held until its low surrogate arrives; a lone low surrogate is ignored.
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        m_pendingHigh = unit;
        return 1;
    }
    std::u16string typed;
    if (IsLow(unit)) {
        if (!m_pendingHigh) return 1;
        typed = {m_pendingHigh, unit};
    } else {
        typed = std::u16string(1, unit);
    }
    // The pending half is cleared by any unit that is not a high surrogate, so a high surrogate
    // followed by a BMP char is dropped.
    m_pendingHigh = 0;
    Edit(CString(std::move(typed)));
    return 1;
}

int MRichEdit::OnControlImeComposition(const ImeComposition& composition) {
    if (m_readOnly) return 0;
    // Composition text is only shown and measured, never stored in m_text.
    m_preedit = composition.text;
    CaretChanged();
    return 1;
}

int MRichEdit::OnControlKeyDown(unsigned key, unsigned, unsigned flags) {
    if (!IsEnabled() || !IsFocused()) return 0;
    const bool ctrl = (flags & MF_CTRL) == MF_CTRL && flags != MF_ALT;
    // Shift counts when it is the only modifier flag, or alongside Ctrl by polling the physical
    // Shift key.
    const bool shift = flags == MF_SHIFT || (ctrl && Platform::IsKeyDown(VK_SHIFT));
    const int line = LineFromChar(m_caret);
    const int lineStart = m_lineStarts[static_cast<size_t>(line)];
    int a = 0, b = 0;
    GetSel(a, b);
    // Up and Down keep the first measured x in m_goalX, so passing short lines returns to the same
    // column on longer ones; moving past the first or last line goes to the start or end of the
    // text.
    auto vertical = [&](int step) {
        const int target = line + step;
        if (m_goalX < 0) m_goalX = XInLine(line, m_caret - lineStart);
        const int goal = m_goalX;
        if (target < 0) {
            MoveCaret(0, shift);
        } else if (target >= GetLineCount()) {
            MoveCaret(m_text.GetLength(), shift);
        } else {
            const CString text = Line(target);
            const int column =
                std::clamp(MeasureCanvas().TextXToIndex(Shown(text), GetDrawFont(), goal), 0, text.GetLength());
            MoveCaret(m_lineStarts[static_cast<size_t>(target)] + column, shift);
        }
        m_goalX = goal;
    };
    // Any key other than vertical movement resets the remembered column.
    if (key != VK_UP && key != VK_DOWN && key != VK_PRIOR && key != VK_NEXT) m_goalX = -1;
    // One page is the number of whole lines that fit.
    const int page = std::max(1, TextBox().Height() / LineHeight());
    switch (key) {
        case VK_LEFT:
            // Without Shift, an existing selection collapses to its left end instead of moving.
            MoveCaret(ctrl ? WordBoundary(m_caret, -1) : (!shift && a != b ? a : m_caret - 1), shift);
            return 1;
        case VK_RIGHT:
            MoveCaret(ctrl ? WordBoundary(m_caret, 1) : (!shift && a != b ? b : m_caret + 1), shift);
            return 1;
        case VK_UP:
            vertical(-1);
            return 1;
        case VK_DOWN:
            vertical(1);
            return 1;
        case VK_PRIOR:
            vertical(-page);
            return 1;
        case VK_NEXT:
            vertical(page);
            return 1;
        case VK_HOME:
            MoveCaret(ctrl ? 0 : lineStart, shift);
            return 1;
        case VK_END:
            MoveCaret(ctrl ? m_text.GetLength() : lineStart + Line(line).GetLength(), shift);
            return 1;
        case VK_RETURN:
            Edit(CString(u"\n"));
            return 1;
        case VK_BACK:
            // Widens an empty selection over the previous char, two units for a surrogate pair,
            // and deletes it through Edit.
            if (a == b && m_caret > 0) m_anchor = m_caret - (m_caret > 1 && IsLow(m_text.GetAt(m_caret - 1)) ? 2 : 1);
            Edit(CString());
            return 1;
        case VK_DELETE:
            if (a == b && m_caret < m_text.GetLength())
                m_anchor = m_caret + (m_caret + 1 < m_text.GetLength() && IsLow(m_text.GetAt(m_caret + 1)) ? 2 : 1);
            Edit(CString());
            return 1;
        default:
            break;
    }
    // Letter shortcuts need Ctrl.
    if (!ctrl) return 0;
    switch (key) {
        case 'A':
            SelectAll();
            return 1;
        case 'C':
            Copy();
            return 1;
        case 'X':
            Cut();
            return 1;
        case 'V':
            Paste();
            return 1;
        case 'Z':
            Undo();
            return 1;
        case 'Y':
            Redo();
            return 1;
        default:
            return 0;
    }
}

int MRichEdit::OnControlLButtonDown(unsigned flags, CPoint pt) {
    // A read-only editor ignores clicks entirely, including selection.
    if (m_readOnly || !IsEnabled() || !GetRect().PtInRect(pt)) return 0;
    m_pressed = true;
    m_selecting = true;
    m_state = 2;
    if (m_manager && m_manager->GetFocusControl() != this) m_manager->SetFocusControl(this);
    m_goalX = -1;
    // Shift-click extends the selection from the existing anchor.
    MoveCaret(IndexAt(pt), (flags & MK_SHIFT) != 0);
    SendMessageW(CN_PRESSED, 0, 0);
    return 1;
}

int MRichEdit::OnControlMouseMove(unsigned flags, CPoint pt) {
    if (m_readOnly || !IsEnabled()) return 0;
    // Drag selection continues only while the left button is held.
    if (m_selecting && (flags & MK_LBUTTON)) MoveCaret(IndexAt(pt), true);
    return 1;
}

int MRichEdit::OnControlLButtonUp(unsigned, CPoint pt) {
    if (m_readOnly || !IsEnabled()) return 0;
    m_selecting = false;
    const bool pressed = m_pressed;
    m_pressed = false;
    // Clicked is sent only when the press started here and the release is inside.
    if (pressed && GetRect().PtInRect(pt)) SendMessageW(CN_CLICKED, 0, 0);
    return 1;
}

int MRichEdit::OnControlRButtonUp(unsigned, CPoint pt) {
    if (!IsEnabled() || !GetRect().PtInRect(pt)) return 0;
    if (m_manager && m_manager->GetFocusControl() != this) m_manager->SetFocusControl(this);
    EditMenuState state;
    state.canUndo = CanUndo();
    state.canRedo = CanRedo();
    state.readOnly = m_readOnly != 0;
    state.hasSelection = m_anchor != m_caret;
    // Copy and Cut stay unavailable for password text.
    state.canCopy = !m_password;
    ShowEditMenu(*this, pt, state, m_menu, [this](unsigned id) {
        switch (id) {
            case kEditMenuUndo:
                Undo();
                break;
            case kEditMenuRedo:
                Redo();
                break;
            case kEditMenuCut:
                Cut();
                break;
            case kEditMenuCopy:
                Copy();
                break;
            case kEditMenuPaste:
                Paste();
                break;
            case kEditMenuClear:
                Clear();
                break;
            case kEditMenuSelectAll:
                SelectAll();
                break;
            default:
                break;
        }
    });
    return 1;
}

int MRichEdit::OnControlScroll(int, unsigned dir, CPoint) {
    const int before = m_firstLine;
    // Direction 1 scrolls up one line and any other value scrolls down; returns nonzero only if
    // the view moved.
    LineScroll(dir == 1 ? -1 : 1);
    return m_firstLine != before;
}

int MRichEdit::OnControlSetCursor(unsigned, CPoint pt) {
    if (!GetRect().PtInRect(pt)) return 0;
    Platform::SetCursor(CursorKind::IBeam);
    return 1;
}

void MRichEdit::PaintFrame(MCanvas& canvas, const CRect& rc) {
    canvas.FillRect(rc, kPlainBack);
    canvas.DrawRect(rc, IsFocused() ? Theme().editBorderFocus : kFrameColor);
}

void MEditEx::PaintFrame(MCanvas& canvas, const CRect& rc) {
    // The half-pixel offset centres the 1-pixel stroke on pixel rows.
    canvas.FillRoundRect(rc.left + 0.5, rc.top + 0.5, rc.Width() - 1, rc.Height() - 1, 4, 4, 0xFFFFFFFF);
    canvas.DrawRoundRect(rc.left + 0.5, rc.top + 0.5, rc.Width() - 1, rc.Height() - 1, 4, 4,
                         IsFocused() ? Theme().editBorderFocus : kFrameColor, 1.0);
}

void CLogonEdit::PaintFrame(MCanvas& canvas, const CRect& rc) {
    canvas.FillRect(rc, kPlainBack);
    // The bottom rule is 2 pixels when focused and 1 otherwise.
    canvas.FillRect(CRect(rc.left, rc.bottom - (IsFocused() ? 2 : 1), rc.right, rc.bottom),
                    IsFocused() ? Theme().editBorderFocus : kFrameColor);
}

void MRichEdit::DrawControl(HDC& hdc, CRect) {
    if (!hdc) return;
    const CRect rc = GetRect();
    PaintFrame(*hdc, rc);
    const CRect box = TextBox();
    const MFont font = GetDrawFont();
    const int lh = LineHeight();
    const ARGB color = IsEnabled() ? GetTextColor() : Theme().textDisabled;
    // The clip keeps long lines and the selection inside the text box; Restore undoes it.
    hdc->Save();
    hdc->IntersectClip(box);
    // The tip shows only when both the text and the composition are empty.
    if (m_text.IsEmpty() && m_preedit.IsEmpty() && !m_tip.IsEmpty())
        hdc->DrawString(m_tip, CRect(box.left, box.top, box.right, box.top + lh), font, kTipColor, kAlignLeft,
                        kAlignTop, kTextNoWrap);
    int a = 0, b = 0;
    GetSel(a, b);
    const int caretLine = LineFromChar(m_caret);
    for (int line = m_firstLine; line < GetLineCount(); ++line) {
        const int y = box.top + (line - m_firstLine) * lh;
        if (y >= box.bottom) break;
        const int start = m_lineStarts[static_cast<size_t>(line)];
        CString shown = Shown(Line(line));
        const int end = start + shown.GetLength();
        // A selection overlapping this line is filled; it gets 4 extra pixels when it runs past
        // the line's end, so the line break looks selected.
        if (a != b && a <= end && b >= start) {
            const int x1 = box.left + hdc->TextIndexToX(shown, font, std::max(a, start) - start);
            const int x2 = box.left + hdc->TextIndexToX(shown, font, std::min(b, end) - start) + (b > end ? 4 : 0);
            hdc->FillRect(CRect(x1, y, x2, y + lh), kSelection);
        }
        if (line == caretLine && !m_preedit.IsEmpty()) {
            std::u16string s = shown.str();
            // The composition is drawn inside the caret's line and underlined, without changing
            // m_text.
            s.insert(static_cast<size_t>(m_caret - start), m_preedit.str());
            const int px1 = box.left + hdc->TextIndexToX(CString(s), font, m_caret - start);
            const int px2 = box.left + hdc->TextIndexToX(CString(s), font, m_caret - start + m_preedit.GetLength());
            shown = CString(std::move(s));
            hdc->DrawLine(px1, y + lh - 0.5, px2, y + lh - 0.5, color, 1.0);
        }
        // The far right edge and the no-clip flag leave the text box clip as the only cut for long
        // lines.
        hdc->DrawString(shown, CRect(box.left, y, box.right + 4096, y + lh), font, color, kAlignLeft, kAlignTop,
                        kTextNoWrap | kTextNoClip);
    }
    hdc->Restore();
}

// Each registration passes the title through as the initial text.
ORBEL_REGISTER_CONTROL(MRichEdit, [](MObject* p, unsigned id, CRect rc, const char16_t* t, int v, int e) {
    return static_cast<MControl*>(new MRichEdit(p, id, rc, t, v, e));
});
ORBEL_REGISTER_CONTROL(MEditEx, [](MObject* p, unsigned id, CRect rc, const char16_t* t, int v, int e) {
    return static_cast<MControl*>(new MEditEx(p, id, rc, t, v, e));
});
ORBEL_REGISTER_CONTROL(CLogonEdit, [](MObject* p, unsigned id, CRect rc, const char16_t* t, int v, int e) {
    return static_cast<MControl*>(new CLogonEdit(p, id, rc, t, v, e));
});

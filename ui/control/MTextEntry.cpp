/*
 * Keeps one line of UTF-16 text with a caret and an anchor whose span is the selection, and draws
 * it scrolled horizontally inside a padded area. Every edit goes through ReplaceSelection, which
 * applies the read-only flag, FilterInsertion and the length limit, keeps one step of undo, then
 * calls AfterEdit. Caret and selection moves end in CaretChanged, which refits the scroll, moves
 * the platform caret and input-method rect while focused, and repaints. Widths come from a private
 * measuring canvas so layout works before the first paint. Typing, pasting, arrow and mouse moves,
 * Backspace and Delete keep surrogate pairs whole.
 */
#include "ui/control/MTextEntry.h"

#include <algorithm>
#include <cstdlib>

#include "ui/backend/Platform.h"
#include "ui/core/MCanvas.h"
#include "ui/core/MTheme.h"
#include "ui/core/PaintManager.h"

namespace {

constexpr int kCaretWidth = 1;

// Text is measured on a canvas of its own: the control may be laid out
// before it is ever painted.
MCanvas& MeasureCanvas() {
    static MCanvas canvas(1, 1);
    return canvas;
}

bool IsLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// Letters, digits and everything beyond ASCII count as word characters.
bool IsWordUnit(char16_t u) {
    return u >= 0x80 || (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'_';
}

}  // namespace

MTextEntry::MTextEntry(MObject* parent, unsigned id, CRect rect, const char16_t* text, int visible, int enabled)
    : MControlFont(parent, id, rect, u"", visible, enabled), m_text(text ? text : u"") {
    // Caret and anchor start together at the end, so a new control has no selection.
    m_caret = m_anchor = m_text.GetLength();
    m_dblClk = 1;
    m_tabStop = 1;
}

void MTextEntry::SetText(const CString& text) {
    m_text = text;
    // The scroll is reset so that CaretChanged refits it from zero for the new text.
    m_caret = m_anchor = m_text.GetLength();
    m_scrollX = 0;
    CaretChanged();
}

void MTextEntry::SetSelection(int anchor, int caret) {
    const int n = m_text.GetLength();
    // Both ends are clamped into 0..length and may come in either order; e.g. (-5, 99) on a
    // 10-unit text selects 0..10.
    m_anchor = std::clamp(anchor, 0, n);
    m_caret = std::clamp(caret, 0, n);
    CaretChanged();
}

CString MTextEntry::GetSelectedText() const {
    // Works whichever end is larger: anchor 7 and caret 3 give Mid(3, 4).
    const int from = std::min(m_anchor, m_caret);
    return m_text.Mid(from, std::max(m_anchor, m_caret) - from);
}

void MTextEntry::SetMaskChar(char16_t mask) {
    m_mask = mask;
    // The mask changes every shown width, so the scroll and caret are refitted.
    CaretChanged();
}

bool MTextEntry::ReplaceSelection(const CString& raw) {
    if (m_readOnly) return false;
    // An empty insertion is a plain delete and skips the filter; a non-empty one that the filter
    // turns empty is refused.
    const CString text = raw.IsEmpty() ? raw : FilterInsertion(raw);
    if (text.IsEmpty() && !raw.IsEmpty()) return false;
    const int from = std::min(m_anchor, m_caret);
    const int to = std::max(m_anchor, m_caret);
    // Nothing selected and nothing to insert is no change, so the kept undo state is not
    // overwritten.
    if (from == to && text.IsEmpty()) return false;
    // The limit counts the text after the swap: length 10 with 3 selected and 5 inserted gives 12,
    // allowed when m_maxLength is 12.
    if (m_maxLength > 0 && m_text.GetLength() - (to - from) + text.GetLength() > m_maxLength) return false;
    // Only one step is kept, the text and caret before this change; any pending redo is dropped.
    m_hasUndo = true;
    m_undone = false;
    m_undoText = m_text;
    m_undoCaret = m_caret;
    std::u16string s = m_text.str();
    s.replace(static_cast<size_t>(from), static_cast<size_t>(to - from), text.str());
    m_text = CString(std::move(s));
    // The caret lands after the inserted text, and the selection collapses onto it.
    m_caret = m_anchor = from + text.GetLength();
    AfterEdit();
    return true;
}

bool MTextEntry::Undo() {
    if (!m_hasUndo || m_readOnly) return false;
    // Swapping makes the current state the kept one, so the next Undo reverses this one; m_undone
    // flips so CanUndo and CanRedo tell the two apart.
    std::swap(m_text, m_undoText);
    const int caret = m_caret;
    // The kept caret is clamped because the two texts may differ in length.
    m_caret = m_anchor = std::clamp(m_undoCaret, 0, m_text.GetLength());
    m_undoCaret = caret;
    m_undone = !m_undone;
    AfterEdit();
    return true;
}

void MTextEntry::Copy() {
    // A masked text (a password) never leaves the control.
    if (m_anchor != m_caret && !m_mask) Platform::SetClipboardText(GetSelectedText());
}

void MTextEntry::Cut() {
    // Refused for an empty selection, read-only or masked text; the empty replacement then deletes
    // the span just copied.
    if (m_anchor == m_caret || m_readOnly || m_mask) return;
    Copy();
    ReplaceSelection(CString());
}

void MTextEntry::Paste() {
    std::u16string s = Platform::GetClipboardText().str();
    // One line: line breaks become spaces, other control characters go.
    std::u16string clean;
    for (char16_t u : s) {
        if (u == u'\r') continue;
        if (u == u'\n' || u == u'\t')
            clean.push_back(u' ');
        else if (u >= 0x20 && u != 0x7F)
            clean.push_back(u);
    }
    // A clipboard with nothing left after cleaning changes nothing.
    if (clean.empty()) return;
    CString text = FilterInsertion(CString(std::move(clean)));
    if (m_maxLength > 0) {
        // A paste longer than the room left goes in cut, never half a
        // surrogate pair.
        const int selected = std::abs(m_anchor - m_caret);
        // Room is the limit minus the text that stays: limit 10, length 8 and 2 selected leave 4.
        int room = std::max(0, m_maxLength - (m_text.GetLength() - selected));
        if (room < text.GetLength()) {
            // GetAt(room) is the first unit cut off; if it is a low surrogate, its high half would
            // be kept alone, so the cut moves back one.
            if (room > 0 && IsLowSurrogate(text.GetAt(room))) --room;
            text = text.Left(room);
        }
    }
    // ReplaceSelection still applies the read-only flag and the length check.
    if (!text.IsEmpty()) ReplaceSelection(text);
}

CString MTextEntry::DisplayText() const {
    // Masking replaces each UTF-16 unit, so a surrogate pair shows as two mask characters; the
    // pre-edit is spliced in after masking, at the caret.
    std::u16string s = m_mask ? std::u16string(static_cast<size_t>(m_text.GetLength()), m_mask) : m_text.str();
    if (!m_preedit.IsEmpty()) s.insert(static_cast<size_t>(m_caret), m_preedit.str());
    return CString(std::move(s));
}

CRect MTextEntry::TextArea() const {
    CRect rc = GetRect();
    // Padding trims only the sides; the area keeps the full height.
    rc.left += kPadding;
    rc.right -= kPadding;
    return rc;
}

int MTextEntry::TextOriginX() {
    const CRect area = TextArea();
    // Left alignment, or text wider than the area, uses the scroll offset. Only text that fits is
    // placed by alignment: a 100-wide area with 60 of text gives area.left + 20 centred and
    // area.left + 40 right-aligned.
    if (m_hAlign != kAlignCenter && m_hAlign != kAlignRight) return area.left - m_scrollX;
    const CString shown = DisplayText();
    const int room = area.Width() - MeasureCanvas().TextIndexToX(shown, GetDrawFont(), shown.GetLength());
    if (room <= 0) return area.left - m_scrollX;
    return area.left + (m_hAlign == kAlignCenter ? room / 2 : room);
}

int MTextEntry::XFromIndex(int index) {
    // The index counts units of the displayed text, pre-edit included.
    return TextOriginX() + MeasureCanvas().TextIndexToX(DisplayText(), GetDrawFont(), index);
}

int MTextEntry::IndexFromX(int clientX) {
    // Hit testing measures the stored text, masked if set, without the pre-edit, and clamps the
    // result to the text's length.
    const CString shown = m_mask ? CString(std::u16string(static_cast<size_t>(m_text.GetLength()), m_mask)) : m_text;
    return std::clamp(MeasureCanvas().TextXToIndex(shown, GetDrawFont(), clientX - TextOriginX()), 0,
                      m_text.GetLength());
}

CRect MTextEntry::GetCaretRect() {
    const CRect rc = GetRect();
    // The height is the smaller of the padded box plus 4 and the font size plus 4; a 24-high rect
    // with a size-12 font gives min(20, 16) = 16, starting at rc.top + 4.
    const int h = std::min(rc.Height() - 2 * kPadding + 4, GetDrawFont().size + 4);
    const int top = rc.top + (rc.Height() - h) / 2;
    // DisplayCaret puts the caret at the input method's cursor inside the pre-edit.
    const int x = XFromIndex(DisplayCaret());
    return {x, top, x + kCaretWidth, top + h};
}

void MTextEntry::FitScroll() {
    const int inner = TextArea().Width();
    // Without a size yet there is nothing to scroll into view.
    if (inner <= 0) {
        m_scrollX = 0;
        return;
    }
    const CString shown = DisplayText();
    const int caretX = MeasureCanvas().TextIndexToX(shown, GetDrawFont(), DisplayCaret());
    // A caret past the right edge scrolls just enough to show it: inner 100, caretX 250 and scroll
    // 0 give 150. A caret left of the view scrolls back to it.
    if (caretX - m_scrollX > inner) m_scrollX = caretX - inner;
    if (caretX < m_scrollX) m_scrollX = caretX;
    // Scrolled text never leaves room after its end (measured only then:
    // this runs on every keystroke).
    if (m_scrollX > 0) {
        const int length = shown.GetLength();
        const int textWidth =
            DisplayCaret() == length ? caretX : MeasureCanvas().TextIndexToX(shown, GetDrawFont(), length);
        // Clamped so the text's end never sits left of the area's right edge: text 180 wide with
        // inner 100 allows a scroll of at most 80.
        m_scrollX = std::clamp(m_scrollX, 0, std::max(0, textWidth - inner));
    }
}

void MTextEntry::SetControlRect(CRect rc) {
    MControlFont::SetControlRect(rc);
    // The scroll is refitted once the area has a real width.
    FitScroll();
}

void MTextEntry::CaretChanged() {
    FitScroll();
    // Only the focused control moves the platform caret and the input-method rect; others just
    // repaint.
    if (m_manager && IsFocused()) {
        const CRect caret = GetCaretRect();
        m_manager->CreateCaret(caret.Width(), caret.Height());
        m_manager->SetCaretPos(this, caret.left, caret.top);
        m_manager->ShowCaret(1);
        m_manager->SetTextInputRect(caret);
    }
    // Text and caret are drawn afresh each time; any cached frame stays.
    UpdateControl(0, 0);
}

void MTextEntry::AfterEdit() {
    CaretChanged();
    // The notification follows the refit, so the owner sees caret and scroll already matching the
    // new text.
    SendMessageW(CN_TEXT_CHANGED, 0, 0);
}

int MTextEntry::WordBoundary(int from, int dir) const {
    const int n = m_text.GetLength();
    int i = from;
    if (dir < 0) {
        // Back over blanks and punctuation, then over the word.
        while (i > 0 && !IsWordUnit(m_text.GetAt(i - 1))) --i;
        while (i > 0 && IsWordUnit(m_text.GetAt(i - 1))) --i;
    } else {
        // Over the rest of the word, then over what separates it from the
        // next one.
        while (i < n && IsWordUnit(m_text.GetAt(i))) ++i;
        while (i < n && !IsWordUnit(m_text.GetAt(i))) ++i;
    }
    // Example on "foo, bar": going back from 8 gives 5, and going forward from 0 also gives 5.
    return i;
}

void MTextEntry::MoveCaret(int caret, bool extend) {
    const int n = m_text.GetLength();
    caret = std::clamp(caret, 0, n);
    // A caret between the halves of a surrogate pair steps on in the direction of travel. For
    // units a,H,L,b, moving right from 1 to 2 lands on 3, and moving left from 3 to 2 lands on 1.
    if (caret < n && caret > 0 && IsLowSurrogate(m_text.GetAt(caret))) caret += caret > m_caret ? 1 : -1;
    m_caret = caret;
    // Without extend, the selection collapses onto the caret.
    if (!extend) m_anchor = caret;
    CaretChanged();
}

int MTextEntry::SetControlFocus(int focus) {
    const int wasFocused = IsFocused();
    MControlFont::SetControlFocus(focus);
    // Only real transitions act. Gaining focus shows the caret. Losing it ends a drag, drops the
    // pre-edit, hides the caret if it still belongs to this control, and repaints with the cache
    // rebuilt.
    if (focus && !wasFocused) CaretChanged();
    if (!focus && wasFocused) {
        m_selecting = false;
        m_preedit.Empty();
        if (m_manager && m_manager->GetCurrentCaretObject() == this) m_manager->ShowCaret(0);
        UpdateControl(1, 0);
    }
    return 0;
}

int MTextEntry::OnControlChar(unsigned ch, unsigned) {
    // Control characters, DEL and input while read-only return 0, leaving them unhandled.
    if (ch < 0x20 || ch == 0x7F || m_readOnly) return 0;
    const char16_t unit = static_cast<char16_t>(ch);
    // Characters beyond the BMP arrive as two units: the first waits for
    // the second, so the text never holds half a pair.
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        m_pendingHigh = unit;
        return 1;
    }
    std::u16string typed;
    if (IsLowSurrogate(unit)) {
        // A low half with no high half waiting is swallowed.
        if (!m_pendingHigh) return 1;
        typed = {m_pendingHigh, unit};
    } else {
        typed = std::u16string(1, unit);
    }
    m_pendingHigh = 0;
    // Typed text goes through ReplaceSelection, so the filter and the length limit apply; a pair
    // that would pass the limit is refused whole.
    ReplaceSelection(CString(std::move(typed)));
    return 1;
}

int MTextEntry::OnControlImeComposition(const ImeComposition& composition) {
    if (m_readOnly) return 0;
    // The pre-edit is shown but not added to m_text; its cursor is clamped to its length.
    m_preedit = composition.text;
    m_preeditCursor = std::clamp(composition.cursor, 0, m_preedit.GetLength());
    CaretChanged();
    return 1;
}

int MTextEntry::OnControlKeyDown(unsigned key, unsigned, unsigned flags) {
    // Ctrl means the Ctrl bit is set, unless the flags are exactly MF_ALT.
    const bool ctrl = (flags & MF_CTRL) == MF_CTRL && flags != MF_ALT;
    // The flags cannot tell Ctrl from Ctrl+Shift; the key state can.
    const bool shift = flags == MF_SHIFT || (ctrl && Platform::IsKeyDown(VK_SHIFT));
    const int from = std::min(m_anchor, m_caret);
    const int to = std::max(m_anchor, m_caret);
    switch (key) {
        case VK_LEFT:
            if (ctrl)
                MoveCaret(WordBoundary(m_caret, -1), shift);
            else
                MoveCaret(!shift && from != to ? from : m_caret - 1, shift);
            return 1;
        case VK_RIGHT:
            if (ctrl)
                MoveCaret(WordBoundary(m_caret, 1), shift);
            else
                MoveCaret(!shift && from != to ? to : m_caret + 1, shift);
            return 1;
        case VK_HOME:
            MoveCaret(0, shift);
            return 1;
        case VK_END:
            MoveCaret(m_text.GetLength(), shift);
            return 1;
        case VK_BACK:
            if (from == to && m_caret > 0) {
                // With no selection, Backspace selects the unit before the caret, or two for a
                // surrogate pair, and the empty replacement deletes it; at 0 nothing is selected
                // and ReplaceSelection returns false.
                m_anchor = m_caret - (m_caret > 1 && IsLowSurrogate(m_text.GetAt(m_caret - 1)) ? 2 : 1);
            }
            ReplaceSelection(CString());
            return 1;
        case VK_DELETE:
            if (from == to && m_caret < m_text.GetLength()) {
                // Delete selects the unit after the caret, or the whole pair when the following
                // unit is a low surrogate.
                m_anchor =
                    m_caret + (m_caret + 1 < m_text.GetLength() && IsLowSurrogate(m_text.GetAt(m_caret + 1)) ? 2 : 1);
            }
            ReplaceSelection(CString());
            return 1;
        default:
            break;
    }
    // Other keys without Ctrl, Enter and Escape among them, return 0 and are left to the parents.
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
            // A second Ctrl+Z restores what the first took back, since Undo swaps the kept state.
            Undo();
            return 1;
        default:
            return 0;
    }
}

int MTextEntry::OnControlLButtonDown(unsigned flags, CPoint pt) {
    m_selecting = true;
    // A click starts a drag selection; with Shift it extends from the current anchor.
    MoveCaret(IndexFromX(pt.x), (flags & MK_SHIFT) != 0);
    return 1;
}

int MTextEntry::OnControlMouseMove(unsigned flags, CPoint pt) {
    // Dragging extends the selection only while the press's drag flag holds and the left button is
    // down.
    if (m_selecting && (flags & MK_LBUTTON)) MoveCaret(IndexFromX(pt.x), true);
    return 1;
}

int MTextEntry::OnControlLButtonUp(unsigned, CPoint) {
    m_selecting = false;
    return 1;
}

int MTextEntry::OnControlLButtonDblClk(unsigned, CPoint) {
    SelectAll();
    return 1;
}

int MTextEntry::OnControlSetCursor(unsigned, CPoint) {
    Platform::SetCursor(CursorKind::IBeam);
    return 1;
}

void MTextEntry::DrawControl(HDC& hdc, CRect) {
    // A null device context draws nothing.
    if (!hdc) return;
    PaintFrame(hdc);
    PaintText(hdc);
}

void MTextEntry::SetBackColor(ARGB color) {
    m_backColor = color;
    UpdateControl(0, 0);
}

ARGB MTextEntry::GetBackColor() const {
    // When unset, the fill follows the theme's edit background.
    return m_backColor.value_or(Theme().editBack);
}

void MTextEntry::PaintFrame(HDC& hdc) {
    const CRect rc = GetRect();
    const MTheme& theme = Theme();
    hdc->FillRect(rc, GetBackColor());
    // The border takes the focus colour while the control is focused.
    hdc->DrawRect(rc, IsFocused() ? theme.editBorderFocus : theme.editBorder);
}

void MTextEntry::PaintText(HDC& hdc) {
    const CRect rc = GetRect();
    const MFont font = GetDrawFont();
    const CString shown = DisplayText();
    const MTheme& theme = Theme();
    CRect clip = TextArea();
    // The clip spans the text area's width at full height, so scrolled text is cut at the padding.
    clip.top = rc.top;
    clip.bottom = rc.bottom;
    // Save and Restore bracket the clip so that it ends with this paint.
    hdc->Save();
    hdc->IntersectClip(clip);
    const int origin = TextOriginX();
    const int from = std::min(m_anchor, m_caret);
    const int to = std::max(m_anchor, m_caret);
    if (from != to) {
        // The pre-edit sits at the caret, so a selection's ends map directly
        // only without one.
        const int x1 = origin + hdc->TextIndexToX(shown, font, from);
        const int x2 = origin + hdc->TextIndexToX(shown, font, to);
        const CRect caret = GetCaretRect();
        // On a fill of the selection's own colour (the record list's edit)
        // the selection takes the focus frame's lighter tone to stay seen.
        const ARGB selection = GetBackColor() == theme.selection ? theme.editBorderFocus : theme.selection;
        // The selection is filled at the caret's height, behind the text drawn next.
        hdc->FillRect(CRect(x1, caret.top, x2, caret.bottom), selection);
    }
    // The rect reaches far past the right edge so DrawString never cuts or wraps the line; the
    // clip above decides what shows.
    const CRect textRect(origin, rc.top, rc.right + m_scrollX + 4096, rc.bottom);
    // A disabled control draws its text in the theme's disabled colour.
    const ARGB textColor = IsEnabled() ? GetTextColor() : theme.textDisabled;
    hdc->DrawString(shown, textRect, font, textColor, kAlignLeft, kAlignVCenter, kTextNoWrap | kTextNoClip);
    if (!m_preedit.IsEmpty()) {
        // Pre-edit text is underlined where it is being composed.
        const int x1 = origin + hdc->TextIndexToX(shown, font, m_caret);
        const int x2 = origin + hdc->TextIndexToX(shown, font, m_caret + m_preedit.GetLength());
        const CRect caret = GetCaretRect();
        hdc->DrawLine(x1, caret.bottom - 0.5, x2, caret.bottom - 0.5, GetTextColor(), 1.0);
    }
    hdc->Restore();
}

// Joins the factory under its own name.
ORBEL_REGISTER_CONTROL(MTextEntry, [](MObject* p, unsigned id, CRect rc, const char16_t* t, int v, int e) {
    return static_cast<MControl*>(new MTextEntry(p, id, rc, t, v, e));
});

/*
 * Draws a label from state kept by its setters, each of which compares the new value with the
 * stored one and rebuilds the cached drawing only on a change. DrawControl paints through
 * DrawCached with PaintLabel as the callback. PaintLabel fills the background and places the icon.
 * It then draws the title one of three ways: wrapped in one colour, as one plain line, or as the
 * three pieces from SplitTitle side by side with the mark in its own colour. A vertical scroll bar
 * child is moved to the right edge on every resize, and its position notices only cause a repaint.
 */
#include "ui/control/MText.h"

#include <algorithm>

#include "ui/control/ButtonPaint.h"
#include "ui/core/MCanvas.h"
#include "ui/core/MImage.h"
#include "ui/core/PaintManager.h"
#include "ui/render/MRender.h"

namespace {
constexpr int kMarkGapBefore = 2;  // between the first piece and the mark
constexpr int kMarkGapAfter = 2;   // between the mark and the rest
constexpr int kIconGap = 4;        // between the icon and the text
constexpr int kScrollBarWidth = 8;
}  // namespace

// A null title becomes empty, so GetControlTitle and SplitTitle always have a string to work on.
MText::MText(MObject* parent, unsigned id, CRect rect, const char16_t* title, int visible)
    : MControlFont(parent, id, rect, title ? title : u"", visible, 1, 1) {
    // One image frame: PaintLabel always takes the icon from the image's top-left corner at frame
    // size.
    m_imageCount = 1;
}

// Shared tail of every setter: a call that changes nothing costs no repaint, so callers may set
// the same values repeatedly.
void MText::Changed(bool changed) {
    if (changed) UpdateControl(1, 0);
}

void MText::SetControlTitle(const char16_t* title) {
    // The change is judged before the base stores the title, since afterwards the two would always
    // match.
    const CString next = title ? title : u"";
    const bool changed = next != GetControlTitle();
    MControlFont::SetControlTitle(next.c_str());
    Changed(changed);
}

void MText::SetTextColor(ARGB color) {
    const bool changed = color != m_textColor;
    MControlFont::SetTextColor(color);
    Changed(changed);
}

void MText::SetMarkText(const char16_t* mark) {
    const CString next = mark ? mark : u"";
    const bool changed = next != m_mark;
    m_mark = next;
    Changed(changed);
}

void MText::SetMarkText(const char16_t* mark, ARGB color, int from) {
    const CString next = mark ? mark : u"";
    // Any of the three differing counts as a change, even though colour and start index only show
    // when the mark is found.
    const bool changed = next != m_mark || color != m_markColor || from != m_markFrom;
    m_mark = next;
    m_markColor = color;
    m_markFrom = from;
    Changed(changed);
}

void MText::SetMarkText(const char16_t* title, const char16_t* mark, ARGB color, int from) {
    const CString next = title ? title : u"";
    const bool titleChanged = next != GetControlTitle();
    MControlFont::SetControlTitle(next.c_str());
    if (titleChanged) UpdateControl(1, 0);
    SetMarkText(mark, color, from);
}

void MText::SetTitleMarkText(const char16_t* title, const char16_t* mark, int from) {
    SetMarkText(title, mark, m_markColor, from);
}

void MText::EnableTextBack(int enable, ARGB color) {
    // Enable flags are compared as booleans, so going from 1 to 2 is no change; a new colour
    // counts either way.
    const bool changed = (enable != 0) != (m_textBack != 0) || color != m_textBackColor;
    m_textBack = enable;
    m_textBackColor = color;
    Changed(changed);
}

void MText::EnableShadow(int enable, ARGB color) {
    const bool changed = (enable != 0) != (m_shadow != 0) || color != m_shadowColor;
    m_shadow = enable;
    m_shadowColor = color;
    Changed(changed);
}

void MText::SetMultiLine(int multiLine) {
    const bool changed = (multiLine != 0) != (m_multiLine != 0);
    m_multiLine = multiLine;
    Changed(changed);
}

void MText::SetEllipsis(int ellipsis) {
    const bool changed = (ellipsis != 0) != (m_ellipsis != 0);
    m_ellipsis = ellipsis;
    Changed(changed);
}

MText::Pieces MText::SplitTitle() const {
    Pieces pieces;
    const CString title = GetControlTitle();
    pieces.before = title;
    // With no mark, or a start index outside 0..length, the whole title is the first piece and
    // marked stays false.
    if (m_mark.IsEmpty() || m_markFrom < 0 || m_markFrom > title.GetLength()) return pieces;
    // Only the first occurrence at or after m_markFrom is split out; e.g. title "Total 42 of 42"
    // with mark "42" and from 0 gives before "Total ", mark "42", after " of 42".
    const int at = title.Find(m_mark.c_str(), m_markFrom);
    if (at < 0) return pieces;
    pieces.before = title.Left(at);
    pieces.mark = m_mark;
    pieces.after = title.Mid(at + m_mark.GetLength());
    pieces.marked = true;
    return pieces;
}

void MText::PlaceScrollBar() {
    MControl* bar = nullptr;
    // If several children carry the scroll id, the last one in the snapshot is the one placed.
    for (MControl* child : ChildSnapshot())
        if (child->GetControlID() == kVerticalScrollId) bar = child;
    if (!bar) return;
    const CRect rc = GetRect();
    // A full-height strip kScrollBarWidth wide along the right edge; a label spanning x 0 to 200
    // puts the bar at 192 to 200.
    bar->SetControlRect(CRect(rc.right - kScrollBarWidth, rc.top, rc.right, rc.bottom));
}

void MText::SetControlRect(CRect rc) {
    MControlFont::SetControlRect(rc);
    // The bar is moved before the cache is rebuilt at the new size.
    PlaceScrollBar();
    UpdateControl(1, 0);
}

long MText::OnBaseMessage(unsigned ctrlId, unsigned msg, unsigned wParam, long lParam) {
    // Position changes from the label's own scroll bar are consumed here with a repaint; every
    // other message goes on to the base.
    if (ctrlId == kVerticalScrollId && msg == CN_POS_CHANGED) {
        UpdateControl(1, 0);
        return 0;
    }
    return MControlFont::OnBaseMessage(ctrlId, msg, wParam, lParam);
}

void MText::PaintLabel(MCanvas& canvas, const CRect& rc) {
    if (m_textBack) canvas.FillRect(rc, m_textBackColor);
    CRect box = rc;
    // The icon is drawn only with a positive frame size, centred vertically at the left edge; the
    // text box then starts kIconGap past it, but never beyond the right edge.
    if (m_image && m_frameWidth > 0 && m_frameHeight > 0) {
        const int top = rc.top + (rc.Height() - m_frameHeight) / 2;
        canvas.DrawImage(m_image, CRect(rc.left, top, rc.left + m_frameWidth, top + m_frameHeight),
                         CRect(0, 0, m_frameWidth, m_frameHeight));
        box.left = std::min(box.right, rc.left + m_frameWidth + kIconGap);
    } else if (!m_imagePath.IsEmpty()) {
        // An image path with no usable image is reported through buttonpaint::ReportOnce, and the
        // label is drawn without the icon.
        buttonpaint::ReportOnce(m_imagePath, "is missing; the label is drawn without its icon");
    }
    const MFont font = GetDrawFont();
    const ARGB color = GetTextColor();
    const Pieces pieces = SplitTitle();
    // The shadow copy goes down first, one pixel right and down, so the piece lands on top of it;
    // empty pieces draw nothing.
    auto drawPiece = [&](const CString& text, const CRect& at, ARGB pieceColor, unsigned hAlign, unsigned vAlign,
                         unsigned flags) {
        if (text.IsEmpty()) return;
        if (m_shadow) {
            CRect shade = at;
            shade.OffsetRect(1, 1);
            canvas.DrawString(text, shade, font, m_shadowColor, hAlign, vAlign, flags);
        }
        canvas.DrawString(text, at, font, pieceColor, hAlign, vAlign, flags);
    };
    if (m_multiLine) {
        // Wrapped lines with the mark inline cannot be placed piece by
        // piece; the whole title is drawn in the text colour.
        drawPiece(GetControlTitle(), box, color, m_hAlign, m_vAlign, kTextWordWrap | kTextNoClip);
        return;
    }
    // The ellipsis applies to a whole unmarked line, and in the marked case only to the last
    // piece.
    const unsigned lineFlags = kTextNoWrap | (m_ellipsis ? kTextEllipsis : 0u);
    if (!pieces.marked) {
        drawPiece(pieces.before, box, color, m_hAlign, m_vAlign, lineFlags);
        return;
    }
    // Three pieces side by side, placed as one line by the alignment.
    const CSize w1 = canvas.MeasureString(pieces.before, font);
    const CSize w2 = canvas.MeasureString(pieces.mark, font);
    const CSize w3 = canvas.MeasureString(pieces.after, font);
    const int total = w1.cx + kMarkGapBefore + w2.cx + kMarkGapAfter + w3.cx;
    const int lineH = std::max({w1.cy, w2.cy, w3.cy});
    const CPoint shift = MRender::GetOriginPoint(box.Width(), box.Height(), total, lineH, m_hAlign, m_vAlign);
    // max(0, shift.x) keeps the line from starting left of the box when the alignment gives a
    // negative offset, so its start stays visible.
    int x = box.left + std::max(0, shift.x);
    const CRect line(x, box.top + shift.y, box.right, box.top + shift.y + lineH);
    // Only the last piece, drawn with lineFlags, can end in an ellipsis. Each piece's rect runs to
    // the box's right edge, and x advances by the measured width plus the gap.
    drawPiece(pieces.before, CRect(x, line.top, line.right, line.bottom), color, kAlignLeft, kAlignTop, kTextNoWrap);
    x += w1.cx + kMarkGapBefore;
    drawPiece(pieces.mark, CRect(x, line.top, line.right, line.bottom), m_markColor, kAlignLeft, kAlignTop,
              kTextNoWrap);
    x += w2.cx + kMarkGapAfter;
    drawPiece(pieces.after, CRect(x, line.top, line.right, line.bottom), color, kAlignLeft, kAlignTop, lineFlags);
}

void MText::DrawControl(HDC& hdc, CRect) {
    // PaintLabel is the draw callback handed to DrawCached; the setters request a rebuild through
    // UpdateControl(1, 0).
    DrawCached(hdc, 1, 0, [this](MCanvas& canvas, const CRect& rc, int) { PaintLabel(canvas, rc); });
}

// Joins the factory under its own name.
ORBEL_REGISTER_CONTROL(MText, [](MObject* p, unsigned id, CRect rc, const char16_t* t, int v, int) {
    // The factory's enabled argument is dropped; the constructor passes fixed values to the base
    // instead.
    return static_cast<MControl*>(new MText(p, id, rc, t, v));
});

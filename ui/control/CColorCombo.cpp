/*
 * Draws a button, through MButton's painting, with a filled colour area and an arrow on the right
 * that points up while m_open is set and down otherwise. Both setters return early on an unchanged
 * value and otherwise rebuild the drawing, since the area and the arrow are painted into the
 * cached slots.
 */
#include "ui/control/CColorCombo.h"

#include "ui/core/MCanvas.h"
#include "ui/core/PaintManager.h"

namespace {
constexpr int kInset = 5;
constexpr int kArrowBox = 24;
constexpr ARGB kArrowColor = 0xFFFFFFFF;
}  // namespace

CColorCombo::CColorCombo(MObject* parent, unsigned id, CRect rect, int visible, int enabled)
    : MButton(parent, id, rect, u"", visible, enabled) {
    m_imagePath = u"img_combobox.png";
}

void CColorCombo::SetAreaColor(COLORREF color) {
    if (color == m_color) return;
    m_color = color;
    UpdateControl(1, 0);
}

void CColorCombo::SetIsOpen(bool open) {
    if (open == m_open) return;
    m_open = open;
    UpdateControl(1, 0);
}

void CColorCombo::PaintSlot(MCanvas& canvas, const CRect& rc, int slot) {
    MButton::PaintSlot(canvas, rc, slot);
    // The same byte swap as ToArgb elsewhere: COLORREF's low-byte red moves to bits 16-23 and the
    // alpha becomes opaque.
    const ARGB fill = 0xFF000000 | ((m_color & 0xFF) << 16) | (m_color & 0xFF00) | ((m_color >> 16) & 0xFF);
    // The area leaves kInset on every side plus kArrowBox on the right for the arrow; a 100-wide
    // slot fills x 5 to 71.
    canvas.FillRect(CRect(rc.left + kInset, rc.top + kInset, rc.right - kArrowBox - kInset, rc.bottom - kInset), fill);
    // The arrow: down while closed, up while open.
    const int cx = rc.right - kArrowBox / 2 - 2;
    const int cy = rc.top + rc.Height() / 2;
    // d = 1 puts the two base points 2 above the centre and the apex 2 below, giving a downward
    // triangle; d = -1 mirrors it.
    const int d = m_open ? -1 : 1;
    const CPoint arrow[3] = {CPoint(cx - 4, cy - 2 * d), CPoint(cx + 4, cy - 2 * d), CPoint(cx, cy + 2 * d)};
    canvas.FillPolygon(arrow, 3, kArrowColor);
}

ORBEL_REGISTER_CONTROL(CColorCombo, [](MObject* p, unsigned id, CRect rc, const char16_t*, int v, int e) {
    return static_cast<MControl*>(new CColorCombo(p, id, rc, v, e));
});

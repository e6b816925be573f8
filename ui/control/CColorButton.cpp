/*
 * Implements a colour swatch that checks like a radio button. A press checks it, unchecks the
 * checked swatches of its group through ResetGroupCheck and sends CN_PRESSED; a release inside
 * after that press sends CN_CLICKED. m_state holds 0 normal, 1 hover, 2 pressed or checked, and 3
 * disabled. DrawControl draws slot 2 whenever m_checked is set, so the check stays visible after a
 * release moves m_state back to 0 or 1. Colour and border changes rebuild the four cached slots,
 * while state changes only repaint.
 */
#include "ui/control/CColorButton.h"

#include <vector>

#include "ui/control/ButtonPaint.h"
#include "ui/core/MCanvas.h"
#include "ui/core/PaintManager.h"

namespace {
constexpr ARGB kBorderOuter = 0xFFEBEBEB;
constexpr ARGB kBorderInner = 0xFF050505;
constexpr ARGB kMarkLight = 0xFFF5F5F5;
constexpr ARGB kMarkDisabled = 0xFF808080;

ARGB ToArgb(COLORREF c) {
    // COLORREF keeps red in the low byte and blue in bits 16-23; this swaps the two and adds an
    // opaque alpha, e.g. 0x0000FF becomes 0xFFFF0000.
    return 0xFF000000 | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

CRect Inset(const CRect& rc, int by) {
    return {rc.left + by, rc.top + by, rc.right - by, rc.bottom - by};
}
}  // namespace

CColorButton::CColorButton(MObject* parent, unsigned id, CRect rect, int visible, int enabled)
    : MControlFont(parent, id, rect, u"", visible, enabled, 1) {
    m_imageCount = 1;
    if (!enabled) m_state = 3;
}

bool CColorButton::SetState(int state) {
    // Returns whether the state changed, so OnControlMouseMove can report a change to its caller.
    if (state == m_state) return false;
    m_state = state;
    UpdateControl(0, 0);
    return true;
}

void CColorButton::SetColor(COLORREF color) {
    if (color == m_color) return;
    m_color = color;
    UpdateControl(1, 0);
}

void CColorButton::SetVisibleBorder(bool border) {
    m_border = border;
    UpdateControl(1, 0);
}

void CColorButton::ResetGroupCheck() {
    // Hidden and disabled swatches too: a hidden row must not keep a second
    // checked colour that shows again later.
    // Gathered under the sibling list's lock, repainted after it: a repaint
    // takes the window's lock, which is taken before the list's elsewhere.
    std::vector<CColorButton*> checked;
    // Only swatches with the same group name and a set check are collected; each is then unchecked
    // and put in state 0 or 3 by its own enabled flag.
    buttonpaint::ForEachOfClass(*this, [this, &checked](MControl& other) {
        auto* swatch = dynamic_cast<CColorButton*>(&other);
        if (swatch && swatch->m_group == m_group && swatch->m_checked) checked.push_back(swatch);
    });
    for (CColorButton* swatch : checked) {
        swatch->m_checked = 0;
        swatch->m_state = swatch->IsEnabled() ? 0 : 3;
        swatch->UpdateControl(0, 0);
    }
}

int CColorButton::SetCheck(int check) {
    if (!IsEnabled()) return m_checked;
    const int before = m_checked;
    m_checked = check ? 1 : 0;
    // A checked swatch takes state 2, and this assignment happens even when the check value does
    // not change.
    m_state = m_checked ? 2 : 0;
    if (before != m_checked) {
        // Only a newly checked swatch clears its group; unchecking leaves the other swatches
        // alone.
        if (m_checked) ResetGroupCheck();
        UpdateControl(0, 0);
    }
    return m_checked;
}

void CColorButton::SetControlCheck(int check) {
    // Unlike SetCheck, this also works on disabled swatches, never clears the group and always
    // repaints, so an owner can set every swatch of a row in one pass.
    m_checked = check ? 1 : 0;
    m_state = IsEnabled() ? (m_checked ? 2 : 0) : 3;
    UpdateControl(0, 0);
}

void CColorButton::SetControlEnabled(int enabled) {
    MControlFont::SetControlEnabled(enabled);
    SetState(enabled ? 0 : 3);
}

int CColorButton::OnControlMouseMove(unsigned, CPoint pt) {
    // While state 2 holds, moves change neither the state nor the cursor.
    if (!IsEnabled() || m_state == 2) return 0;
    const bool inside = GetRect().PtInRect(pt);
    SetCursorEx(inside ? MCURSOR_HAND : MCURSOR_ARROW);
    return SetState(inside ? 1 : 0) ? 1 : 0;
}

int CColorButton::OnControlLButtonDown(unsigned, CPoint pt) {
    if (!IsEnabled() || !GetRect().PtInRect(pt)) return 0;
    SetCursorEx(MCURSOR_HAND);
    // The check is set on the press, not the release, so dragging out before releasing still
    // leaves this swatch checked.
    m_checked = 1;
    SetState(2);
    ResetGroupCheck();
    UpdateControl(0, 0);
    SendMessageW(CN_PRESSED, 0, 0);
    return 1;
}

int CColorButton::OnControlLButtonUp(unsigned, CPoint pt) {
    if (!IsEnabled()) return 0;
    // Read before SetState overwrites it. CN_CLICKED needs the state 2 left by the press, and
    // moves cannot clear it because OnControlMouseMove ignores state 2.
    const bool wasPressed = m_state == 2;
    const bool inside = GetRect().PtInRect(pt);
    SetState(inside ? 1 : 0);
    if (inside && wasPressed) SendMessageW(CN_CLICKED, 0, 0);
    return 1;
}

void CColorButton::PaintSlot(MCanvas& canvas, const CRect& rc, int slot) {
    // In border mode the slot is filled with the outer colour, the inner colour 1 pixel in and the
    // swatch colour 3 pixels in. This is the same in every slot, with no state mark.
    if (m_border) {
        canvas.FillRect(rc, kBorderOuter);
        canvas.FillRect(Inset(rc, 1), kBorderInner);
        canvas.FillRect(Inset(rc, 3), ToArgb(m_color));
        return;
    }
    // Without the border, an image, when set, replaces the colour fill.
    if (m_image)
        canvas.DrawImage(m_image, rc);
    else
        canvas.FillRect(Inset(rc, 2), ToArgb(m_color));
    // Slots 1 and 2 (hover, checked) get a light frame 1 pixel in, slot 3 a disabled frame, and
    // slot 0 none.
    if (slot == 1 || slot == 2)
        canvas.DrawRect(CRect(rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1), kMarkLight, 2.0);
    else if (slot == 3)
        canvas.DrawRect(CRect(rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1), kMarkDisabled, 2.0);
}

void CColorButton::DrawControl(HDC& hdc, CRect) {
    // m_checked forces slot 2, so a checked swatch keeps its checked look even while hovered or
    // disabled.
    DrawCached(hdc, 4, m_checked ? 2 : m_state,
               [this](MCanvas& canvas, const CRect& rc, int slot) { PaintSlot(canvas, rc, slot); });
}

ORBEL_REGISTER_CONTROL(CColorButton, [](MObject* p, unsigned id, CRect rc, const char16_t*, int v, int e) {
    return static_cast<MControl*>(new CColorButton(p, id, rc, v, e));
});

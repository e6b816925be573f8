/*
 * Implements a push button whose state (normal, hover, pressed or disabled) also picks the slot of
 * a four-slot paint cache that DrawControl shows. It also implements CImageButton, which paints
 * only the strip and icon and can show its title as a balloon. Mouse and key handlers change the
 * state through SetState, which repaints only on a real change. Setters that alter how every slot
 * looks call UpdateControl(1, 0) instead. A press sends CN_PRESSED, and OnClick sends CN_CLICKED.
 */
#include "ui/control/MButton.h"

#include "ui/backend/Platform.h"
#include "ui/control/ButtonPaint.h"
#include "ui/core/MCanvas.h"
#include "ui/core/MImage.h"
#include "ui/core/MTheme.h"
#include "ui/core/PaintManager.h"
#include "ui/core/SkinPath.h"

using buttonpaint::Fit;

MButton::MButton(MObject* parent, unsigned id, CRect rect, const char16_t* title, int visible, int enabled)
    : MControlFont(parent, id, rect, title, visible, enabled, 1) {
    m_hAlign = kAlignCenter;
    m_imageCount = 4;
    m_tabStop = 1;
    // A control created disabled starts on the disabled slot, as SetControlEnabled(0) would leave
    // it.
    if (!enabled) m_state = kDisabled;
}

MButton::~MButton() = default;

void MButton::SetFrameSize(int corner) {
    // Negative corners clamp to 0. The corner changes every slot, so the cache is rebuilt rather
    // than only repainted.
    m_corner = std::max(0, corner);
    UpdateControl(1, 0);
}

void MButton::SetTextRect(CRect rc) {
    m_textRect = rc;
    m_hasTextRect = true;
    UpdateControl(1, 0);
}

bool MButton::SetIconImage(const char16_t* file, int count) {
    m_icon = file && *file ? MImage::FromFile(skin::SkinPath(CString(file))) : nullptr;
    // At least one frame, so the division by m_iconCount in PaintIcon never divides by zero.
    m_iconCount = std::max(1, count);
    if (!m_icon && file && *file) buttonpaint::ReportOnce(CString(file), "is missing; no icon");
    UpdateControl(1, 0);
    return m_icon != nullptr;
}

void MButton::SetControlTitle(const char16_t* title) {
    MControlFont::SetControlTitle(title);
    UpdateControl(1, 0);
}

bool MButton::SetState(int state) {
    if (state == m_state) return false;
    m_state = state;
    UpdateControl(0, 0);
    return true;
}

void MButton::SetControlEnabled(int enabled) {
    MControlFont::SetControlEnabled(enabled);
    SetState(enabled ? kNormal : kDisabled);
}

int MButton::OnControlMouseMove(unsigned, CPoint pt) {
    // While pressed, moves are ignored. The pressed slot stays shown until release, even if the
    // pointer leaves.
    if (!IsEnabled() || m_state == kPressed) return 0;
    const bool inside = GetRect().PtInRect(pt);
    if (m_handCursor) SetCursorEx(inside ? MCURSOR_HAND : MCURSOR_ARROW);
    return SetState(inside ? kHover : kNormal) ? 1 : 0;
}

int MButton::OnControlLButtonDown(unsigned, CPoint pt) {
    if (!IsEnabled() || !GetRect().PtInRect(pt)) return 0;
    if (m_handCursor) SetCursorEx(MCURSOR_HAND);
    SetState(kPressed);
    SendMessageW(CN_PRESSED, 0, 0);
    return 1;
}

int MButton::OnControlLButtonUp(unsigned, CPoint pt) {
    if (!IsEnabled()) return 0;
    const bool wasPressed = m_state == kPressed;
    const bool inside = GetRect().PtInRect(pt);
    // A click needs three things: a state change, a release inside, and a prior press. Example:
    // pressed and then released inside goes from kPressed to kHover, so SetState returns true and
    // OnClick runs. Released outside, the state goes to kNormal and no click happens. A release on
    // a button that was only hovered changes nothing.
    if (SetState(inside ? kHover : kNormal) && inside && wasPressed) OnClick();
    return 1;
}

int MButton::OnControlKeyDown(unsigned key, unsigned repeat, unsigned flags) {
    if (IsAccelerator(key, flags)) return 1;
    // The focused button's own keys: one click per press, none while the
    // key repeats.
    if (!IsEnabled() || flags != MF_NONE || (key != VK_SPACE && key != VK_RETURN)) return 0;
    if (repeat <= 1) OnClick();
    return 1;
}

void MButton::OnClick() {
    SendMessageW(CN_CLICKED, 0, 0);
}

CRect MButton::TextBox(const CRect& rc) const {
    if (!m_hasTextRect) return rc;
    CRect box = m_textRect;
    // m_textRect is relative to the control, so it is moved to the slot's origin. For example,
    // (10,4,90,20) in a slot at (0,30) becomes (10,34,90,50).
    box.OffsetRect(rc.left, rc.top);
    return box;
}

void MButton::PaintIcon(MCanvas& canvas, const CRect& rc, int slot, int dx, int dy) {
    if (!m_icon) return;
    const int frameW = m_icon->GetWidth() / m_iconCount;
    const int frameH = m_icon->GetHeight();
    // The strip holds m_iconCount equal frames, and slots past the end reuse the last one. With 3
    // frames, disabled slot 3 draws frame 2.
    const int frame = std::min(slot, m_iconCount - 1);
    const int x = rc.left + (rc.Width() - frameW) / 2 + dx;
    const int y = rc.top + (rc.Height() - frameH) / 2 + dy;
    canvas.DrawImage(m_icon.get(), CRect(x, y, x + frameW, y + frameH),
                     CRect(frame * frameW, 0, (frame + 1) * frameW, frameH));
}

void MButton::PaintSlot(MCanvas& canvas, const CRect& rc, int slot) {
    buttonpaint::DrawFrame(canvas, *this, rc, slot, Fit::NinePatch, m_corner);
    PaintIcon(canvas, rc, slot, 0, 0);
    const ARGB color = slot == kDisabled ? Theme().textDisabled : GetTextColor();
    buttonpaint::DrawTitle(canvas, *this, GetControlTitle(), TextBox(rc), color, slot == kPressed, m_hAlign);
}

void MButton::DrawControl(HDC& hdc, CRect) {
    DrawCached(hdc, SlotCount(), ShownSlot(),
               [this](MCanvas& canvas, const CRect& rc, int slot) { PaintSlot(canvas, rc, slot); });
}

void CImageButton::PaintSlot(MCanvas& canvas, const CRect& rc, int slot) {
    // The strip is drawn at its natural size when usable, otherwise stretched. No title is drawn,
    // and the icon sits 2 pixels right and 4 pixels up.
    buttonpaint::DrawFrame(canvas, *this, rc, slot, buttonpaint::StripUsable(*this) ? Fit::Natural : Fit::Stretch);
    PaintIcon(canvas, rc, slot, 2, -4);
}

int CImageButton::OnControlMouseMove(unsigned flags, CPoint pt) {
    const int changed = MButton::OnControlMouseMove(flags, pt);
    if (!changed || !m_manager || m_balloonMode == kNoBalloon) return changed;
    const CString title = GetControlTitle();
    if (m_state == kHover && !title.IsEmpty()) {
        const CRect rc = GetRect();
        // The anchor is the vertical middle of the right or left edge, in paint-window
        // coordinates. Adding the window's top-left corner makes it a screen point.
        const CPoint at(m_balloonMode == kBalloonRight ? rc.right : rc.left, rc.top + rc.Height() / 2);
        m_manager->SetAirBladderMsg(title, at + Platform::GetWindowRect(m_manager->GetPaintWnd()).TopLeft(),
                                    m_balloonMode == kBalloonRight ? AIRBLADDER_RIGHT : AIRBLADDER_LEFT,
                                    AIRBLADDER_MODE_DEFAULT);
        m_manager->ShowAirBladder(1, 0);
    } else {
        m_manager->ShowAirBladder(0, 0);
    }
    return changed;
}

// Join the factory under their own names.
ORBEL_REGISTER_CONTROL(MButton, [](MObject* p, unsigned id, CRect rc, const char16_t* t, int v, int e) {
    return static_cast<MControl*>(new MButton(p, id, rc, t, v, e));
});
ORBEL_REGISTER_CONTROL(CImageButton, [](MObject* p, unsigned id, CRect rc, const char16_t* t, int v, int e) {
    return static_cast<MControl*>(new CImageButton(p, id, rc, t, v, e));
});

/*
 * Implements a check box whose look is one of eight states: the low two bits pick normal, hover,
 * pressed or disabled, and adding 4 marks the checked set, so RestState gives 0, 1, 4 or 5 and a
 * press gives 2 or 6. The current state selects one of eight cached slots in DrawControl, so a
 * state change only repaints (UpdateControl(0, 0)), while a new title or focus mark, painted into
 * every slot, rebuilds the drawing (UpdateControl(1, 0)). The mouse handlers track a press in
 * m_pressing, and a release inside after that press toggles through OnClick. Space or the
 * accelerator toggles through OnCheckKey and SetCheck.
 */
#include "ui/control/CCheckButton.h"

#include "ui/control/ButtonPaint.h"
#include "ui/core/MCanvas.h"
#include "ui/core/MTheme.h"
#include "ui/core/PaintManager.h"

namespace {
constexpr int kPlainMarkWidth = 16;  // the mark drawn without a strip
constexpr int kTextGap = 8;
}  // namespace

CCheckButton::CCheckButton(MObject* parent, unsigned id, CRect rect, const char16_t* title, int visible, int enabled)
    : MControlFont(parent, id, rect, title, visible, enabled, 1) {
    m_tabStop = 1;
    m_imageCount = 8;
    m_vAlign = kAlignVCenter;
    // A box created disabled starts in state 3, since nothing is checked yet.
    if (!enabled) m_state = 3;
}

void CCheckButton::SetControlTitle(const char16_t* title) {
    MControlFont::SetControlTitle(title);
    UpdateControl(1, 0);
}

void CCheckButton::SetState(int state) {
    if (state == m_state) return;
    m_state = state;
    UpdateControl(0, 0);
}

int CCheckButton::SetCheck(int check) {
    if (!IsEnabled()) return m_check;
    // Any non-zero value counts as checked, so m_check only holds 0 or 1 and RestState's
    // arithmetic stays within 0-7.
    check = check ? 1 : 0;
    if (check != m_check) {
        m_check = check;
        // The resting state drops hover, so a box changed while hovered shows the unhovered look
        // until the next mouse move.
        m_state = RestState(false);
        UpdateControl(0, 0);
    }
    return m_check;
}

void CCheckButton::SetControlEnabled(int enabled) {
    MControlFont::SetControlEnabled(enabled);
    // Enabling returns to the unhovered resting state; disabling picks 3 or 7, so the disabled
    // look still shows the check.
    SetState(enabled ? RestState(false) : (m_check ? 7 : 3));
}

int CCheckButton::SetControlFocus(int focus) {
    const int result = MControlFont::SetControlFocus(focus);
    // A box that loses the focus drops its mark whatever its state.
    if ((!focus || (IsVisible() && IsEnabled())) && m_focusMark != focus) {
        // Gaining the focus while hidden or disabled leaves m_focusMark at 0, so Space is not
        // taken by OnControlKeyDown then.
        m_focusMark = focus;
        UpdateControl(1, 0);
    }
    return result;
}

int CCheckButton::OnControlMouseMove(unsigned, CPoint pt) {
    // While a press is held the pressed state stays, wherever the pointer goes. The method returns
    // 1 only when the state actually changed.
    if (!IsEnabled() || m_pressing) return 0;
    const int before = m_state;
    SetState(RestState(GetRect().PtInRect(pt)));
    return before != m_state ? 1 : 0;
}

int CCheckButton::OnControlLButtonDown(unsigned, CPoint pt) {
    if (!IsEnabled() || !GetRect().PtInRect(pt)) return 0;
    m_pressing = 1;
    // 2 or 6 keeps the check bit of the current state.
    SetState(m_check ? 6 : 2);
    return 1;
}

int CCheckButton::OnControlLButtonUp(unsigned, CPoint pt) {
    if (!IsEnabled()) return 0;
    const bool inside = GetRect().PtInRect(pt);
    // A click needs a press that started on this box and a release inside it; releasing outside
    // cancels without toggling.
    const bool click = inside && m_pressing;
    m_pressing = 0;
    // OnClick runs before SetState, so RestState already sees the new check. For example, an
    // unchecked box released while hovered ends in 4 + 1 = 5.
    if (click) OnClick();
    SetState(RestState(inside));
    return 1;
}

void CCheckButton::OnClick() {
    // Toggles m_check directly rather than through SetCheck, leaving the state for the caller to
    // set.
    m_check = !m_check;
    SendMessageW(CN_CLICKED, 0, 0);
}

int CCheckButton::OnControlKeyDown(unsigned key, unsigned repeat, unsigned flags) {
    // Space counts only while the box shows its focus mark and no modifier flag is set.
    const bool own = IsAccelerator(key, flags) || (m_focusMark && key == VK_SPACE && flags == MF_NONE);
    if (!own) return 0;
    // A held Space toggles once, not at the key's repeat rate.
    if (repeat <= 1) OnCheckKey();
    return 1;
}

void CCheckButton::OnCheckKey() {
    const int before = m_check;
    SetCheck(!m_check);
    // SetCheck refuses on a disabled box, so then nothing changes and no message is sent, though
    // the key is still reported as handled.
    if (m_check != before) SendMessageW(CN_CHECK_BY_KEY, 0, m_check);
}

void CCheckButton::PaintTitle(MCanvas& canvas, const CRect& box, ARGB color) {
    canvas.DrawString(GetControlTitle(), box, GetDrawFont(), color, kAlignLeft, kAlignVCenter, kTextNoWrap);
}

void CCheckButton::DrawControl(HDC& hdc, CRect) {
    // Eight slots, one per state: the lambda paints whichever slot it is given, and DrawCached
    // shows the one for m_state.
    DrawCached(hdc, 8, m_state, [this](MCanvas& canvas, const CRect& rc, int slot) {
        const bool skinned = buttonpaint::StripUsable(*this);
        buttonpaint::DrawFrame(canvas, *this, rc, slot, buttonpaint::Fit::LeftCentred, 0, PlainMark(slot));
        // Without a usable strip the title starts 16 + 1 + 8 = 25 pixels right of the slot's left
        // edge.
        const int markWidth = skinned ? GetImageSize().cx : kPlainMarkWidth + 1;
        const CRect text(rc.left + markWidth + kTextGap, rc.top, rc.right, rc.bottom);
        // slot & 3 equals 3 only for states 3 and 7, the two disabled looks.
        const ARGB color = (slot & 3) == 3 ? Theme().textDisabled : GetTextColor();
        PaintTitle(canvas, text, color);
        if (m_focusMark) canvas.DrawRect(rc, Theme().focusMark, 1.0, 2.0);
    });
}

// Joins the factory under its own name.
ORBEL_REGISTER_CONTROL(CCheckButton, [](MObject* p, unsigned id, CRect rc, const char16_t* t, int v, int e) {
    return static_cast<MControl*>(new CCheckButton(p, id, rc, t, v, e));
});

/*
 * Radio behaviour over the check button: a check made through SetCheck, a click or the check key
 * runs ResetGroupCheck. ResetGroupCheck calls SetControlCheck(0) on every same-class control with
 * an equal group name. SetControlCheck itself never touches the group.
 */
#include "ui/control/CRadioButton.h"

#include "ui/control/ButtonPaint.h"
#include "ui/core/MCanvas.h"
#include "ui/core/PaintManager.h"

void CRadioButton::ResetGroupCheck() {
    buttonpaint::ForEachOfClass(*this, [this](MControl& other) {
        auto* radio = dynamic_cast<CRadioButton*>(&other);
        if (radio && radio->m_group == m_group) radio->SetControlCheck(0);
    });
}

void CRadioButton::SetControlCheck(int check) {
    m_check = check ? 1 : 0;
    // Disabled buttons get state 7 when checked and 3 when not; enabled ones get their rest state.
    SetState(IsEnabled() ? RestState(false) : (m_check ? 7 : 3));
}

int CRadioButton::SetCheck(int check) {
    if (!IsEnabled()) return m_check;
    check = check ? 1 : 0;
    if (check != m_check) {
        m_check = check;
        m_state = RestState(false);
        ResetGroupCheck();
        UpdateControl(0, 0);
    }
    return m_check;
}

void CRadioButton::OnClick() {
    // A click always sets the check, never clears it.
    m_check = 1;
    ResetGroupCheck();
    SendMessageW(CN_CLICKED, 0, 0);
}

void CRadioButton::OnCheckKey() {
    if (IsEnabled()) {
        const int was = m_check;
        m_check = 1;
        SetState(4);
        // The group is reset only when the key newly checks the button. CN_CHECK_BY_KEY is sent
        // even when disabled, carrying the current check in lParam.
        if (!was) ResetGroupCheck();
    }
    SendMessageW(CN_CHECK_BY_KEY, 0, m_check);
}

void CRadioButton::PaintTitle(MCanvas& canvas, const CRect& box, ARGB color) {
    const CString title = GetControlTitle();
    if (title.IsEmpty()) return;
    const MFont font = GetDrawFont();
    const CSize size = canvas.MeasureString(title, font);
    const int w = box.Width();
    const int h = box.Height();
    // The text box is 6 pixels wider than the measured title. For a box width of 100 and a title
    // width of 40, right alignment gives x 54 and centring gives x 27.
    const int x = m_hAlign == kAlignRight ? w - size.cx - 6 : m_hAlign == kAlignCenter ? (w - size.cx - 6) / 2 : 0;
    const int y = m_vAlign == kAlignBottom ? h - size.cy : m_vAlign == kAlignVCenter ? (h - size.cy) / 2 : 0;
    canvas.DrawString(title, CRect(box.left + x, box.top + y, box.left + x + size.cx + 6, box.top + y + size.cy), font,
                      color, kAlignLeft, kAlignTop, kTextNoWrap | kTextNoClip);
}

// Joins the factory under its own name.
ORBEL_REGISTER_CONTROL(CRadioButton, [](MObject* p, unsigned id, CRect rc, const char16_t* t, int v, int e) {
    return static_cast<MControl*>(new CRadioButton(p, id, rc, t, v, e));
});

#include "ui/control/CIconButton.h"

#include "ui/backend/MCanvas.h"
#include "ui/control/ButtonPaint.h"
#include "ui/core/MTheme.h"
#include "ui/core/PaintManager.h"

CIconButton::CIconButton(MObject* parent, unsigned id, CRect rect, const char16_t* title, int visible, int enabled)
    : MButton(parent, id, rect, title, visible, enabled) {
    m_corner = 20;
}

int CIconButton::SetCheck(int check) {
    m_check = check ? 1 : 0;
    m_state = kNormal;
    m_latch = 0;
    UpdateControl(1, 0);
    return 1;
}

void CIconButton::SetDownState(int) {
    m_state = kNormal;
    m_latch = 0;
    UpdateControl(1, 0);
}

void CIconButton::SetControlCheck(int latch) {
    m_latch = latch ? 1 : 0;
    m_state = latch ? kPressed : kNormal;
    UpdateControl(0, 0);
}

void CIconButton::SetTips(const CString& title, const CString& text, const CString& key) {
    m_tipTitle = title;
    m_tipText = text;
    m_tipKey = key;
}

void CIconButton::ResetGroupCheck() {
    buttonpaint::ForEachOfClass(*this, [this](MControl& other) {
        auto* icon = dynamic_cast<CIconButton*>(&other);
        if (!icon || icon->m_group != m_group || !icon->IsVisible() || !icon->IsEnabled()) return;
        icon->SetControlCheck(0);
    });
}

int CIconButton::OnControlLButtonDown(unsigned, CPoint pt) {
    if (!IsEnabled() || !GetRect().PtInRect(pt)) return 0;
    m_latch = 1;
    SetState(kPressed);
    SendMessageW(CN_PRESSED, 0, 0);
    return 1;
}

int CIconButton::OnControlLButtonUp(unsigned, CPoint pt) {
    if (!IsEnabled()) return 0;
    if (!GetRect().PtInRect(pt) || m_state != kPressed) {
        // Released elsewhere: the press leaves no latch behind.
        m_latch = 0;
        m_state = kNormal;
        UpdateControl(0, 0);
        return 1;
    }
    m_latch = 1;
    ResetGroupCheck();
    UpdateControl(0, 0);
    OnClick();
    return 1;
}

void CIconButton::PaintSlot(MCanvas& canvas, const CRect& rc, int slot) {
    buttonpaint::DrawFrame(canvas, *this, rc, slot, buttonpaint::Fit::NinePatch, m_corner);
    PaintIcon(canvas, rc, slot, 0, 0);
    const ARGB color = !m_hasTextRect || slot == kHover ? GetTextColor() : Theme().iconButtonText;
    buttonpaint::DrawTitle(canvas, *this, GetControlTitle(), TextBox(rc), color, false, m_hAlign);
}

// Joins the factory under its own name.
ORBEL_REGISTER_CONTROL(CIconButton, [](MObject* p, unsigned id, CRect rc, const char16_t* t, int v, int e) {
    return static_cast<MControl*>(new CIconButton(p, id, rc, t, v, e));
});

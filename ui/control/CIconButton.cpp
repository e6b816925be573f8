/*
 * Icon button behaviour: a press latches the button, and a release inside it keeps the latch, runs
 * ResetGroupCheck over the visible, enabled icon buttons of its group, then runs the click; a
 * release elsewhere drops the latch. SetCheck, SetDownState and SetControlCheck set the check,
 * latch and state directly, and ShownSlot picks the painted slot from them in that order. Hover
 * tips are built from the three stored texts and shown in one MTipWindow that is created on demand
 * and reused. Leaving, pressing, hiding or disabling the button hides the tips.
 */
#include "ui/control/CIconButton.h"

#include "ui/backend/Platform.h"
#include "ui/control/ButtonPaint.h"
#include "ui/core/MCanvas.h"
#include "ui/core/MTheme.h"
#include "ui/core/PaintManager.h"
#include "ui/window/MTipWindow.h"

namespace {
constexpr int kTipsBelowTop = 10;  // the tips' anchor lies this far below the button's top
}  // namespace

CIconButton::CIconButton(MObject* parent, unsigned id, CRect rect, const char16_t* title, int visible, int enabled)
    : MButton(parent, id, rect, title, visible, enabled) {
    // Corner size that PaintSlot passes for the nine-patch frame.
    m_corner = 20;
}

CIconButton::~CIconButton() = default;

void CIconButton::SetShowTips(bool show) {
    m_showTips = show;
    if (!show) HideTips();
}

CString CIconButton::TipsText() const {
    // Joins the non-empty texts in the order title, text, key, one per line. For example, an empty
    // title with text "Copy" and key "Ctrl+C" gives "Copy", a newline, then "Ctrl+C". Three empty
    // texts give an empty string, which ShowTips takes as nothing to show.
    CString text = m_tipTitle;
    for (const CString* part : {&m_tipText, &m_tipKey}) {
        if (part->IsEmpty()) continue;
        if (!text.IsEmpty()) text += u"\n";
        text += *part;
    }
    return text;
}

void CIconButton::ShowTips() {
    if (!m_showTips || !m_manager) return;
    const CString text = TipsText();
    HWND owner = m_manager->GetPaintWnd();
    if (text.IsEmpty() || !Platform::IsWindow(owner)) return;
    // Created on the first show and kept, so later hovers only reset the text, then move and
    // reshow the window.
    if (!m_tipsWindow) m_tipsWindow = std::make_unique<MTipWindow>();
    const CSize size = m_tipsWindow->SetText(text);
    // Anchored at the button's top centre, in screen coordinates, and kept
    // where the window's popups may lie (the display, or the window itself
    // where popups are drawn inside it).
    const CRect rc = GetRect();
    const CRect window = Platform::GetWindowRect(owner);
    // The control rect is added to the owner window's screen rect. For example, window left 100,
    // control left 40 and width 30 give x = 100 + 40 + 15 = 155.
    const CPoint at(window.left + rc.left + rc.Width() / 2, window.top + rc.top + kTipsBelowTop);
    // A zero-height anchor as wide as the tip and centred on that point, which PlacePopup fits the
    // tip's size around within the popup area.
    const CRect anchor(at.x - size.cx / 2, at.y, at.x + size.cx / 2, at.y);
    const CRect where = MWindow::PlacePopup(size, anchor, Platform::GetPopupArea(owner));
    // The native window is made only once; if creating it fails, nothing is shown.
    if (!m_tipsWindow->GetSafeHwnd() && !m_tipsWindow->Create(owner, u"KeyboardTip Window", 0, 0, where)) return;
    m_tipsWindow->MoveWindow(&where);
    // Shown without activation, so the owner window stays active.
    m_tipsWindow->ShowWindow(SW_SHOWNOACTIVATE);
}

void CIconButton::HideTips() {
    if (m_tipsWindow && m_tipsWindow->GetSafeHwnd()) m_tipsWindow->ShowWindow(SW_HIDE);
}

void CIconButton::SetControlVisible(int visible) {
    MButton::SetControlVisible(visible);
    if (!visible) HideTips();
}

void CIconButton::SetControlEnabled(int enabled) {
    MButton::SetControlEnabled(enabled);
    if (!enabled) HideTips();
}

int CIconButton::OnControlMouseMove(unsigned flags, CPoint pt) {
    const int before = m_state;
    const int result = MButton::OnControlMouseMove(flags, pt);
    // Tested after the base update, so the tips follow the state the base left.
    const bool inside = IsEnabled() && GetRect().PtInRect(pt);
    if (inside) SetCursorEx(MCURSOR_HAND);
    // Tips show only on the move that turns the state into hover, so further moves inside do not
    // reposition them.
    if (inside && before != kHover && m_state == kHover) ShowTips();
    if (!inside) HideTips();
    return result;
}

int CIconButton::SetCheck(int check) {
    // Resetting latch and state means an unchecked button paints its normal slot rather than a
    // leftover press.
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
    HideTips();
    // The latch is set before the press state, so ShownSlot shows the latched slot while the
    // button is held.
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
    // A release inside after a press keeps the latch and releases the group before the click
    // handler runs.
    m_latch = 1;
    ResetGroupCheck();
    UpdateControl(0, 0);
    OnClick();
    return 1;
}

void CIconButton::PaintSlot(MCanvas& canvas, const CRect& rc, int slot) {
    buttonpaint::DrawFrame(canvas, *this, rc, slot, buttonpaint::Fit::NinePatch, m_corner);
    PaintIcon(canvas, rc, slot, 0, 0);
    // The control's own text colour is used on hover or when it has no text rect; the theme's icon
    // button colour is used otherwise.
    const ARGB color = !m_hasTextRect || slot == kHover ? GetTextColor() : Theme().iconButtonText;
    buttonpaint::DrawTitle(canvas, *this, GetControlTitle(), TextBox(rc), color, false, m_hAlign);
}

// Joins the factory under its own name.
ORBEL_REGISTER_CONTROL(CIconButton, [](MObject* p, unsigned id, CRect rc, const char16_t* t, int v, int e) {
    return static_cast<MControl*>(new CIconButton(p, id, rc, t, v, e));
});

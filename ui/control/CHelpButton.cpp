/*
 * Draws a one-slot help button from its strip, frame 0 or frame 3 while disabled, and shows its
 * title as a balloon while the pointer is over it. OnControlMouseMove acts only on entering or
 * leaving, tracked in m_balloonShown, and does nothing without a title or a paint manager.
 */
#include "ui/control/CHelpButton.h"

#include "ui/backend/Platform.h"
#include "ui/control/ButtonPaint.h"
#include "ui/core/MCanvas.h"
#include "ui/core/PaintManager.h"

namespace {
constexpr int kBalloonDrop = 25;  // the balloon's point below the top edge
}

CHelpButton::CHelpButton(MObject* parent, unsigned id, CRect rect, const char16_t* title, int visible, int enabled)
    : MControlFont(parent, id, rect, title, visible, enabled, 1) {
    m_imageCount = 1;
}

void CHelpButton::DrawControl(HDC& hdc, CRect) {
    DrawCached(hdc, 1, 0, [this](MCanvas& canvas, const CRect& rc, int) {
        buttonpaint::DrawFrame(canvas, *this, rc, IsEnabled() ? 0 : 3, buttonpaint::Fit::Stretch);
    });
}

int CHelpButton::OnControlMouseMove(unsigned, CPoint pt) {
    const CString title = GetControlTitle();
    if (!IsEnabled() || title.IsEmpty() || !m_manager) return 0;
    const CRect rc = GetRect();
    const bool inside = rc.PtInRect(pt);
    // Repeated moves that stay inside or stay outside return 0 without touching the balloon.
    if (inside == m_balloonShown) return 0;
    m_balloonShown = inside;
    if (inside) {
        // The balloon is anchored at the control's left edge, kBalloonDrop below its top, and
        // shifted by the window's top-left into screen coordinates; a top of 10 in a window at
        // (200, 100) gives y = 135.
        const CPoint at =
            CPoint(rc.left, rc.top + kBalloonDrop) + Platform::GetWindowRect(m_manager->GetPaintWnd()).TopLeft();
        m_manager->SetAirBladderMsg(title, at, AIRBLADDER_LEFT, AIRBLADDER_MODE_DEFAULT);
    }
    // Only the balloon this button showed is hidden by it.
    m_manager->ShowAirBladder(inside ? 1 : 0, static_cast<int>(GetControlID()));
    return 1;
}

// Joins the factory under its own name.
ORBEL_REGISTER_CONTROL(CHelpButton, [](MObject* p, unsigned id, CRect rc, const char16_t* t, int v, int e) {
    return static_cast<MControl*>(new CHelpButton(p, id, rc, t, v, e));
});

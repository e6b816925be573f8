/*
 * Adds an upgrade badge to the push button. SetUpgradeStatus stores a flag and repaints only when
 * it changes. PaintSlot draws each cached slot's frame, icon and title as an ordinary button
 * would, and then, while the flag is nonzero, adds a circle in the theme's badge colour with a "1"
 * at the top-right corner.
 */
#include "ui/control/UpgradeButton.h"

#include "ui/control/ButtonPaint.h"
#include "ui/core/MCanvas.h"
#include "ui/core/MTheme.h"
#include "ui/core/PaintManager.h"

namespace {
constexpr int kBadge = 16;
constexpr int kBadgeFontSize = 8;
}  // namespace

UpgradeButton::UpgradeButton(MObject* parent, unsigned id, CRect rect, const char16_t* title, int visible, int enabled)
    : MButton(parent, id, rect, title, visible, enabled) {
    // Corner value handed to buttonpaint::DrawFrame on every slot.
    m_corner = 8;
}

void UpgradeButton::SetUpgradeStatus(int status) {
    // An unchanged status skips the repaint.
    if (status == m_status) return;
    m_status = status;
    UpdateControl(1, 0);
}

void UpgradeButton::PaintSlot(MCanvas& canvas, const CRect& rc, int slot) {
    // A frame the size of the button is drawn as it is.
    const bool exact = GetImageSize() == CSize(rc.Width(), rc.Height());
    buttonpaint::DrawFrame(canvas, *this, rc, slot, exact ? buttonpaint::Fit::Natural : buttonpaint::Fit::NinePatch,
                           m_corner);
    PaintIcon(canvas, rc, slot, 0, 0);
    // The disabled slot takes the theme's disabled text colour; every other slot takes the
    // button's own text colour.
    const ARGB color = slot == kDisabled ? Theme().textDisabled : GetTextColor();
    buttonpaint::DrawTitle(canvas, *this, GetControlTitle(), TextBox(rc), color, slot == kPressed, m_hAlign);
    if (!m_status) return;
    // A 16 by 16 circle whose right and top edges meet the button's.
    canvas.FillEllipse(rc.right - kBadge, rc.top, kBadge, kBadge, Theme().badge);
    const MFont font{GetDrawFont().family, kBadgeFontSize, FontStyleRegular};
    // The "1" is centred in a box shifted one pixel right and down from the circle.
    canvas.DrawString(u"1", CRect(rc.right - kBadge + 1, rc.top + 1, rc.right + 1, rc.top + kBadge + 1), font,
                      GetTextColor(), kAlignCenter, kAlignVCenter, kTextNoWrap);
}

// Joins the factory under its own name.
ORBEL_REGISTER_CONTROL(UpgradeButton, [](MObject* p, unsigned id, CRect rc, const char16_t* t, int v, int e) {
    return static_cast<MControl*>(new UpgradeButton(p, id, rc, t, v, e));
});

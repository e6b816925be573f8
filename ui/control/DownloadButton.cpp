/*
 * Paints a button that turns into a progress bar once SetDownloadProcess gives it a percentage
 * above zero. It then draws the full frame, a filled part from the left whose width follows the
 * percentage, and the centred "N%" text. At zero it paints as the base button.
 */
#include "ui/control/DownloadButton.h"

#include "ui/control/ButtonPaint.h"
#include "ui/core/MCanvas.h"
#include "ui/core/MTheme.h"
#include "ui/core/PaintManager.h"

DownloadButton::DownloadButton(MObject* parent, unsigned id, CRect rect, const char16_t* title, int visible,
                               int enabled)
    : MButton(parent, id, rect, title, visible, enabled) {
    m_corner = 8;
}

void DownloadButton::SetDownloadProcess(int percent) {
    percent = std::clamp(percent, 0, 100);
    // An unchanged value skips the repaint.
    if (percent == m_percent) return;
    m_percent = percent;
    UpdateControl(1, 0);
}

void DownloadButton::PaintSlot(MCanvas& canvas, const CRect& rc, int slot) {
    if (m_percent <= 0) {
        MButton::PaintSlot(canvas, rc, slot);
        return;
    }
    // The fill is rounded down and computed in 64 bits: a width of 200 at 37% gives 200 * 37 / 100
    // = 74 pixels.
    const int64_t filled = int64_t{rc.Width()} * m_percent / 100;
    const CRect done(rc.left, rc.top, rc.left + static_cast<int>(filled), rc.bottom);
    // With a usable strip, the filled part is frame 1 of the strip. Otherwise the theme's progress
    // colour fills it.
    if (buttonpaint::StripUsable(*this)) {
        buttonpaint::DrawFrame(canvas, *this, rc, 0, buttonpaint::Fit::NinePatch, m_corner);
        // Small percentages on narrow buttons give no pixels, as 1% of 50 is 0, so nothing is
        // drawn for them.
        if (!done.IsRectEmpty()) buttonpaint::DrawFrame(canvas, *this, done, 1, buttonpaint::Fit::NinePatch, m_corner);
    } else {
        buttonpaint::DrawFrame(canvas, *this, rc, 0, buttonpaint::Fit::NinePatch, m_corner);
        canvas.FillRect(done, Theme().progressFill);
    }
    canvas.DrawString(CString::FromInt(m_percent) + u"%", rc, GetDrawFont(), GetTextColor(), kAlignCenter,
                      kAlignVCenter, kTextNoWrap);
}

// Joins the factory under its own name.
ORBEL_REGISTER_CONTROL(DownloadButton, [](MObject* p, unsigned id, CRect rc, const char16_t* t, int v, int e) {
    return static_cast<MControl*>(new DownloadButton(p, id, rc, t, v, e));
});

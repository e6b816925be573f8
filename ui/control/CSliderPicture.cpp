/*
 * Scrolling picture: while running, a 30 ms timer advances m_offset by one pixel, wrapping at the
 * frame width or height depending on direction. Each draw tiles the strip's first frame across the
 * box, shifted by that offset and clipped to the box. SetRun starts or stops the timer, and
 * InitControl starts it for a run requested before a manager was set.
 */
#include "ui/control/CSliderPicture.h"

#include <algorithm>

#include "ui/control/ButtonPaint.h"
#include "ui/core/MCanvas.h"
#include "ui/core/PaintManager.h"

namespace {
constexpr unsigned kSlideTimer = 1;
constexpr unsigned kSlideStepMs = 30;
}  // namespace

CSliderPicture::CSliderPicture(MObject* parent, unsigned id, CRect rect, int visible, int enabled)
    : MPicture(parent, id, rect, visible, enabled) {}

void CSliderPicture::InitControl(PaintManager* manager) {
    MPicture::InitControl(manager);
    if (m_sliding && manager) manager->SetTimer(this, kSlideTimer, kSlideStepMs);
}

void CSliderPicture::SetRun(int run, SLIDER_MODE mode) {
    m_sliding = run ? 1 : 0;
    // Out-of-range modes are clamped into the four directions.
    m_slideMode = std::clamp(mode, SLIDER_MODE_LEFT, SLIDER_MODE_DOWN);
    if (m_manager) {
        if (m_sliding)
            m_manager->SetTimer(this, kSlideTimer, kSlideStepMs);
        else
            m_manager->KillTimer(this, kSlideTimer);
    }
}

int CSliderPicture::OnWindowTimer(unsigned key) {
    if (key != kSlideTimer || !m_sliding) return MPicture::OnWindowTimer(key);
    // Nothing to slide yet, but the timer keeps running, so sliding resumes once the picture is
    // visible and loaded.
    if (!IsVisible() || !m_image || m_frameWidth <= 0 || m_frameHeight <= 0) return 1;
    const bool across = m_slideMode == SLIDER_MODE_LEFT || m_slideMode == SLIDER_MODE_RIGHT;
    const int period = across ? m_frameWidth : m_frameHeight;
    // One pixel per tick: with a 64-pixel frame, the picture repeats every 64 ticks, about 1.9
    // seconds.
    m_offset = (m_offset + 1) % period;
    UpdateControl(1, 0);
    return 1;
}

void CSliderPicture::DrawControl(HDC& hdc, CRect) {
    DrawCached(hdc, 1, 0, [this](MCanvas& canvas, const CRect& rc, int) {
        if (!buttonpaint::StripUsable(*this)) return;
        // Tiles start one image before the box so the slid-in edge is covered.
        const int fw = m_frameWidth;
        const int fh = m_frameHeight;
        int dx = 0;
        int dy = 0;
        switch (m_slideMode) {
            case SLIDER_MODE_LEFT:
                dx = -m_offset;
                break;
            case SLIDER_MODE_RIGHT:
                // Right and down start one frame before the box and move toward it; for example,
                // offset 10 with a 64-pixel frame gives dx -54.
                dx = m_offset - fw;
                break;
            case SLIDER_MODE_UP:
                dy = -m_offset;
                break;
            case SLIDER_MODE_DOWN:
                dy = m_offset - fh;
                break;
        }
        canvas.Save();
        // The clip keeps overhanging tiles inside the box, and Restore removes it again.
        canvas.IntersectClip(rc);
        for (int y = rc.top + dy; y < rc.bottom; y += fh)
            for (int x = rc.left + dx; x < rc.right; x += fw)
                canvas.DrawImage(m_image, CRect(x, y, x + fw, y + fh), CRect(0, 0, fw, fh));
        canvas.Restore();
    });
}

// Joins the factory under its own name.
ORBEL_REGISTER_CONTROL(CSliderPicture, [](MObject* p, unsigned id, CRect rc, const char16_t*, int v, int e) {
    return static_cast<MControl*>(new CSliderPicture(p, id, rc, v, e));
});

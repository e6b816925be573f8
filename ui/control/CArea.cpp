/*
 * A plain area control that fills its rect with one colour, either solid with an optional frame or
 * blended from a start alpha to an end alpha across the area. It draws into the control's cache
 * and then copies the cache to the target. Each setter stores its values and asks for an update.
 */
#include "ui/control/CArea.h"

#include "ui/core/MCanvas.h"
#include "ui/core/PaintManager.h"
#include "ui/render/MRender.h"

CArea::CArea(MObject* parent, unsigned id, CRect rect, int visible, int enabled)
    : MControl(parent, id, rect, visible, enabled, 1) {}

void CArea::SetTransparent(int startAlpha, int endAlpha, COLORREF color) {
    m_startAlpha = startAlpha;
    m_endAlpha = endAlpha;
    m_fill = color;
    UpdateControl(1, 0);
}

// The third argument is ignored.
void CArea::SetFrame(int on, ARGB color, int) {
    m_frame = on;
    m_frameColor = color;
    UpdateControl(1, 0);
}

void CArea::DrawControl(HDC& hdc, CRect) {
    const CRect rc = GetRect();
    if (!hdc || rc.IsRectEmpty()) return;
    // The cache is redrawn only while m_update is zero; otherwise the cached pixels are copied as
    // they are.
    if (!m_update) {
        MCanvas* cache = UpdateMemDC(hdc, rc.Width(), rc.Height());
        if (!cache || !cache->IsValid()) return;
        // The background is copied into the cache first, so that a fade blends over what lies
        // behind the area.
        CopyBackgroundToCache(hdc);
        const CRect local(0, 0, rc.Width(), rc.Height());
        // A nonzero start or end alpha selects the fade: a full-colour canvas is blended onto the
        // cache with alpha running from start to end, vertically or horizontally according to
        // m_vertical. The frame is not drawn in this case.
        if (m_startAlpha != 0 || m_endAlpha != 0) {
            MCanvas fill(rc.Width(), rc.Height());
            fill.ClearRect(local, ColorRefToArgb(m_fill));
            HDC dst = cache;
            HDC src = &fill;
            if (m_vertical)
                MRender::DrawVerticalTransition(dst, src, local, local, m_startAlpha, m_endAlpha);
            else
                MRender::DrawHorizontalTransition(dst, src, local, local, m_startAlpha, m_endAlpha);
        } else {
            cache->ClearRect(local, ColorRefToArgb(m_fill));
            if (m_frame) cache->DrawRect(local, m_frameColor);
        }
    }
    DrawCacheToTarget(hdc);
}

ORBEL_REGISTER_CONTROL(CArea, [](MObject* p, unsigned id, CRect rc, const char16_t*, int v, int e) {
    return static_cast<MControl*>(new CArea(p, id, rc, v, e));
});

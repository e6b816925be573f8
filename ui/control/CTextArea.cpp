/*
 * Paints a rectangle filled with one colour, then the title over it. When either transparency is
 * non-zero, the fill is blended over the background from m_startAlpha at one edge to m_endAlpha at
 * the other. Otherwise the fill is opaque and may carry a frame. Each setter stores its value and
 * asks for a full redraw.
 */
#include "ui/control/CTextArea.h"

#include "ui/core/MCanvas.h"
#include "ui/core/PaintManager.h"
#include "ui/render/MRender.h"

CTextArea::CTextArea(MObject* parent, unsigned id, CRect rect, const char16_t* title, int visible, int enabled)
    : MControlFont(parent, id, rect, title ? title : u"", visible, enabled, 1) {}

void CTextArea::SetTransparent(int startAlpha, int endAlpha, COLORREF color) {
    m_startAlpha = startAlpha;
    m_endAlpha = endAlpha;
    m_fill = color;
    UpdateControl(1, 0);
}

void CTextArea::SetFrame(int on, ARGB color, int) {
    m_frame = on;
    m_frameColor = color;
    UpdateControl(1, 0);
}

void CTextArea::SetControlTitle(const char16_t* title) {
    MControlFont::SetControlTitle(title);
    UpdateControl(1, 0);
}

void CTextArea::DrawControl(HDC& hdc, CRect) {
    DrawCached(hdc, 1, 0, [this](MCanvas& canvas, const CRect& rc, int) {
        // The defaults of 80 and 80 take this blended path; only both at zero gives the opaque
        // fill and the frame.
        if (m_startAlpha != 0 || m_endAlpha != 0) {
            // The fill is painted into its own canvas first so the transition can blend it, as a
            // source, over what lies under rc.
            MCanvas fill(rc.Width(), rc.Height());
            const CRect local(0, 0, rc.Width(), rc.Height());
            fill.ClearRect(local, ColorRefToArgb(m_fill));
            HDC dst = &canvas;
            HDC src = &fill;
            if (m_vertical)
                MRender::DrawVerticalTransition(dst, src, rc, local, m_startAlpha, m_endAlpha);
            else
                MRender::DrawHorizontalTransition(dst, src, rc, local, m_startAlpha, m_endAlpha);
        } else {
            canvas.ClearRect(rc, ColorRefToArgb(m_fill));
            if (m_frame) canvas.DrawRect(rc, m_frameColor);
        }
        canvas.DrawString(GetControlTitle(), rc, GetDrawFont(), GetTextColor(), m_hAlign, m_vAlign, kTextNoWrap);
    });
}

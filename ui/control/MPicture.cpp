/*
 * Draws one frame of the control's image into a box taken from the control's area, by the show
 * mode: natural size placed by alignment, tiled, stretched, or one of two nine-patch renderers.
 * Each setter stores its value and requests a repaint through UpdateControl. DrawControl paints
 * through DrawCached and moves the window-coordinate box from GetPictureBox into cache coordinates
 * before calling PaintPicture. GetNaturalRect repeats the natural-mode placement in window
 * coordinates, so callers can find the image without drawing.
 */
#include "ui/control/MPicture.h"

#include <algorithm>

#include "ui/control/ButtonPaint.h"
#include "ui/core/MCanvas.h"
#include "ui/core/MImage.h"
#include "ui/core/PaintManager.h"
#include "ui/render/MRender.h"

MPicture::MPicture(MObject* parent, unsigned id, CRect rect, int visible, int enabled)
    : MControlFont(parent, id, rect, u"", visible, enabled, 1) {
    m_imageCount = 1;
}

void MPicture::SetShowMode(enumShowMode mode, int corner) {
    // Out-of-range values clamp to the nearest listed mode, so the switch in PaintPicture always
    // has a matching case; a negative corner becomes 0.
    m_mode = std::clamp(mode, SHOW_MODE_NORMAL, SHOW_MODE_FRAME_MID);
    m_corner = std::max(0, corner);
    UpdateControl(1, 0);
}

void MPicture::SetShowModeMID(int left, int top, int right, int bottom) {
    // Negative margins count as 0.
    m_margins = CRect(std::max(0, left), std::max(0, top), std::max(0, right), std::max(0, bottom));
    m_mode = SHOW_MODE_FRAME_MID;
    UpdateControl(1, 0);
}

void MPicture::SetCustomRect(CRect rc) {
    m_custom = rc;
    UpdateControl(1, 0);
}

CRect MPicture::GetPictureBox() const {
    const CRect rc = GetRect();
    // The custom rect is moved by the control's top-left and cut to the control. Example: control
    // (100,50,300,150) with custom (10,10,60,40) gives (110,60,160,90). With no overlap the result
    // is an empty rect, and PaintPicture then draws nothing.
    if (m_custom.IsRectEmpty()) return rc;
    CRect box = m_custom;
    box.OffsetRect(rc.left, rc.top);
    CRect inside;
    return inside.IntersectRect(box, rc) ? inside : CRect();
}

CRect MPicture::GetNaturalRect() const {
    // Zero or negative frame sizes count as no image.
    if (!m_image || m_frameWidth <= 0 || m_frameHeight <= 0) return {};
    const CRect box = GetPictureBox();
    const CPoint at =
        MRender::GetOriginPoint(box.Width(), box.Height(), m_frameWidth, m_frameHeight, m_hAlign, m_vAlign);
    return {box.left + at.x, box.top + at.y, box.left + at.x + m_frameWidth, box.top + at.y + m_frameHeight};
}

void MPicture::PaintPicture(MCanvas& canvas, const CRect& box) {
    // Returns early for an empty box or when buttonpaint::StripUsable rejects the control.
    if (box.IsRectEmpty() || !buttonpaint::StripUsable(*this)) return;
    const int fw = m_frameWidth;
    const int fh = m_frameHeight;
    // The source is always the first frame, at the image's origin.
    const CRect frame(0, 0, fw, fh);
    HDC hdc = &canvas;
    switch (m_mode) {
        case SHOW_MODE_NORMAL: {
            const CPoint at = MRender::GetOriginPoint(box.Width(), box.Height(), fw, fh, m_hAlign, m_vAlign);
            canvas.DrawImage(m_image, CRect(box.left + at.x, box.top + at.y, box.left + at.x + fw, box.top + at.y + fh),
                             frame);
            break;
        }
        case SHOW_MODE_TILE:
            // Each tile's source rect is cut to the same size as its destination, so edge tiles
            // crop rather than scale. Example: box 50 wide with fw 20 gives widths 20, 20 and 10.
            for (int y = box.top; y < box.bottom; y += fh) {
                const int h = std::min(fh, box.bottom - y);
                for (int x = box.left; x < box.right; x += fw) {
                    const int w = std::min(fw, box.right - x);
                    canvas.DrawImage(m_image, CRect(x, y, x + w, y + h), CRect(0, 0, w, h));
                }
            }
            break;
        case SHOW_MODE_STRETCH:
            canvas.DrawImage(m_image, box, frame);
            break;
        case SHOW_MODE_FRAME:
            MRender::DrawImageFrame(hdc, m_image, box, 0, 0, fw, fh, m_corner);
            break;
        case SHOW_MODE_FRAME_MID:
            MRender::DrawImageFrameMID(hdc, m_image, box, 0, 0, fw, fh, m_margins.left, m_margins.top, m_margins.right,
                                       m_margins.bottom);
            break;
    }
}

void MPicture::DrawControl(HDC& hdc, CRect) {
    // Without an image there is nothing to draw, and no reason to keep a
    // cache the size of the control (a window's background picture would
    // hold megabytes of copied background).
    if (!buttonpaint::StripUsable(*this)) return;
    DrawCached(hdc, 1, 0, [this](MCanvas& canvas, const CRect& rc, int) {
        CRect box = GetPictureBox();
        const CRect mine = GetRect();
        // Moves the box by the cache origin's offset from the control. Example: control at
        // (100,50) and cache rc at (0,0) shift the box by (-100,-50).
        box.OffsetRect(rc.left - mine.left, rc.top - mine.top);
        PaintPicture(canvas, box);
    });
}

// Joins the factory under its own name.
ORBEL_REGISTER_CONTROL(MPicture, [](MObject* p, unsigned id, CRect rc, const char16_t*, int v, int e) {
    // The title argument is ignored.
    return static_cast<MControl*>(new MPicture(p, id, rc, v, e));
});

/*
 * Lets the user pick a colour from a round wheel. A press or drag within kRadius of the centre
 * moves the thumb there through MoveThumbPos, which reads the colour with ColorAt and sends
 * CN_COLOR_CHANGED. ColorAt samples the control's image, stretched over the control. It falls back
 * to a computed hue wheel when there is no image or the pixel is fully transparent. m_drag tracks
 * idle, hovering the thumb and dragging. The thumb moves with the control and is drawn over the
 * cached wheel image.
 */
#include "ui/control/CirclePalette.h"

#include <algorithm>
#include <cmath>

#include "ui/core/MCanvas.h"
#include "ui/core/MImage.h"
#include "ui/core/PaintManager.h"

namespace {
constexpr int kInitialThumbX = 100;
constexpr int kInitialThumbY = 30;
constexpr ARGB kThumbLight = 0xFEFFFFFF;
constexpr ARGB kThumbDark = 0xFE808080;
constexpr double kPi = 3.14159265358979323846;

// ARGB keeps red in bits 16 to 23 and COLORREF in the low byte, so red and blue swap and alpha is
// dropped: 0xFF112233 gives 0x332211.
COLORREF ArgbToColorRef(uint32_t argb) {
    return ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16);
}

// Hue from the angle, saturation from the distance; full value.
COLORREF HueWheel(double dx, double dy, double radius) {
    // dy is negated because screen y grows downward, so straight right is hue 0 and straight up is
    // 90. fmod brings the angle into 0 to 360.
    const double hue = std::fmod(std::atan2(-dy, dx) * 180.0 / kPi + 360.0, 360.0);
    const double sat = std::clamp(std::hypot(dx, dy) / radius, 0.0, 1.0);
    const double c = sat;
    const double x = c * (1.0 - std::fabs(std::fmod(hue / 60.0, 2.0) - 1.0));
    // Value is full, so the centre (saturation 0) is white. For dx = 65, dy = 0 and radius 65: hue
    // 0, c = 1, x = 0, case 0, so red is 255 and the COLORREF is 0x0000FF.
    const double m = 1.0 - c;
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(hue / 60.0) % 6) {
        case 0:
            r = c, g = x;
            break;
        case 1:
            r = x, g = c;
            break;
        case 2:
            g = c, b = x;
            break;
        case 3:
            g = x, b = c;
            break;
        case 4:
            r = x, b = c;
            break;
        default:
            r = c, b = x;
            break;
    }
    auto byte = [m](double v) { return static_cast<COLORREF>(std::lround((v + m) * 255.0)); };
    return byte(r) | (byte(g) << 8) | (byte(b) << 16);
}
}  // namespace

CirclePalette::CirclePalette(MObject* parent, unsigned id, CRect rect, int visible, int enabled)
    : MControlFont(parent, id, rect, u"", visible, enabled, 1) {
    m_imagePath = u"img_circlepalette.png";
    m_imageCount = 1;
    // The thumb starts at a fixed offset from the control's top-left corner.
    PlaceInitialThumb();
}

void CirclePalette::PlaceInitialThumb() {
    const CRect rc = GetRect();
    m_thumb = CRect(rc.left + kInitialThumbX, rc.top + kInitialThumbY, rc.left + kInitialThumbX + kThumbSize,
                    rc.top + kInitialThumbY + kThumbSize);
}

void CirclePalette::SetControlRect(CRect rc) {
    const CRect old = GetRect();
    MControlFont::SetControlRect(rc);
    // The thumb moves with the control.
    m_thumb.OffsetRect(rc.left - old.left, rc.top - old.top);
    UpdateControl(1, 0);
}

CPoint CirclePalette::Centre() const {
    const CRect rc = GetRect();
    return {rc.left + rc.Width() / 2, rc.top + rc.Height() / 2};
}

int CirclePalette::GetDistanse(CPoint pt) const {
    const CPoint c = Centre();
    return static_cast<int>(std::hypot(static_cast<double>(pt.x - c.x), static_cast<double>(pt.y - c.y)));
}

COLORREF CirclePalette::ColorAt(CPoint pt) const {
    const CRect rc = GetRect();
    if (m_image && rc.Width() > 0 && rc.Height() > 0 && m_image->GetWidth() > 0 && m_image->GetHeight() > 0) {
        // The image is stretched over the control: map the point back.
        const int ix = (pt.x - rc.left) * m_image->GetWidth() / rc.Width();
        const int iy = (pt.y - rc.top) * m_image->GetHeight() / rc.Height();
        // For a control 130 wide and an image 260 wide, a point 10 pixels in reads column 20.
        // Clamping keeps points on the right or bottom edge inside the image.
        const uint32_t argb =
            m_image->GetPixel(std::clamp(ix, 0, m_image->GetWidth() - 1), std::clamp(iy, 0, m_image->GetHeight() - 1));
        if ((argb >> 24) != 0) return ArgbToColorRef(argb);
    }
    const CPoint c = Centre();
    return HueWheel(pt.x - c.x, pt.y - c.y, kRadius);
}

int CirclePalette::MoveThumbPos(CPoint pt) {
    // Points outside the wheel leave everything unchanged, m_lastPick included, so a drag past the
    // rim leaves the thumb at its last point inside.
    if (GetDistanse(pt) > kRadius) return 0;
    m_lastPick = pt;
    // The thumb is centred on pt, five pixels to each side.
    const CRect thumb(pt.x - kThumbSize / 2, pt.y - kThumbSize / 2, pt.x + kThumbSize / 2, pt.y + kThumbSize / 2);
    if (thumb == m_thumb) return 0;
    m_thumb = thumb;
    m_color = ColorAt(pt);
    UpdateControl(0, 0);
    SendMessageW(CN_COLOR_CHANGED, 0, static_cast<long>(m_color));
    return 1;
}

int CirclePalette::OnControlLButtonDown(unsigned, CPoint pt) {
    // A press inside the control but off the wheel still sets m_pressing, without moving the
    // thumb.
    if (!IsEnabled() || !GetRect().PtInRect(pt)) return 0;
    m_pressing = true;
    if (m_thumb.PtInRect(pt)) m_drag = 2;
    MoveThumbPos(pt);
    // A press on the wheel away from the thumb starts a drag from there.
    if (GetDistanse(pt) <= kRadius) m_drag = 2;
    return 1;
}

int CirclePalette::OnControlLButtonUp(unsigned, CPoint pt) {
    if (!IsEnabled()) return 0;
    m_pressing = false;
    // Releasing ends any drag; m_drag becomes 1 when the release is over the thumb, so the hover
    // is kept.
    m_drag = m_thumb.PtInRect(pt) ? 1 : 0;
    return 1;
}

int CirclePalette::OnControlMouseMove(unsigned, CPoint pt) {
    if (!IsEnabled()) return 0;
    if (m_drag == 2) {
        // Moves within kDragSlack of the last pick on both axes are swallowed without moving the
        // thumb.
        if (std::abs(pt.x - m_lastPick.x) <= kDragSlack && std::abs(pt.y - m_lastPick.y) <= kDragSlack) return 1;
        MoveThumbPos(pt);
        return 1;
    }
    // Without a drag, hovering over the thumb is tracked only while no button is held, and the
    // move is never reported as handled.
    if (!m_pressing) m_drag = m_thumb.PtInRect(pt) ? 1 : 0;
    return 0;
}

void CirclePalette::DrawControl(HDC& hdc, CRect) {
    DrawCached(hdc, 1, 0, [this](MCanvas& canvas, const CRect& rc, int) {
        if (m_image) canvas.DrawImage(m_image, rc);
    });
    // The thumb is drawn straight onto hdc after the cached wheel, so it is not part of the cached
    // slot. With no hdc, only the cache step runs.
    if (!hdc) return;
    // The thumb: a light ring with a grey one a pixel right and down.
    const double x = m_thumb.left;
    const double y = m_thumb.top;
    hdc->DrawEllipse(x + 1.5, y + 1.5, 8, 8, kThumbDark, 1.0);
    hdc->DrawEllipse(x + 0.5, y + 0.5, 8, 8, kThumbLight, 1.0);
}

ORBEL_REGISTER_CONTROL(CirclePalette, [](MObject* p, unsigned id, CRect rc, const char16_t*, int v, int e) {
    return static_cast<MControl*>(new CirclePalette(p, id, rc, v, e));
});

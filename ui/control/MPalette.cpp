/*
 * Holds a colour as three integers (hue 0-360, saturation and lightness 0-200) and converts them
 * to and from COLORREF with the usual HSL formulas. A press records which region it hit in
 * m_dragging; Pick then maps the pointer into that region's value, repaints and sends
 * CN_COLOR_CHANGED, and each later move repeats this until the button goes up. Drawing renders the
 * hue bar and the saturation/lightness field for the current hue through DrawCached in
 * control-local coordinates. It then paints the hue marker and the thumb on top in window
 * coordinates, using the inverse of Pick's mappings.
 */
#include "ui/control/MPalette.h"

#include <algorithm>
#include <cmath>

#include "ui/core/MCanvas.h"
#include "ui/core/MImage.h"
#include "ui/core/PaintManager.h"
#include "ui/core/SkinPath.h"

namespace {
constexpr int kHueMax = 360;
constexpr int kScale = 200;
constexpr int kThumbRadius = 5;

// COLORREF keeps red in the low byte and blue in bits 16-23, while ARGB wants red above green, so
// the two bytes swap places and alpha is set opaque; 0x0000FF (red) becomes 0xFFFF0000.
ARGB ToArgb(COLORREF c) {
    return 0xFF000000 | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// One RGB channel of an HSL colour: t is the hue shifted by a third for red or blue and wrapped
// into 0..1; the channel ramps from p to q over the first sixth, holds q up to one half, and ramps
// back to p by two thirds.
double HueChannel(double p, double q, double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 0.5) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}
}  // namespace

MPalette::MPalette(MObject* parent, unsigned id, CRect rect, int visible, int enabled)
    : MControlFont(parent, id, rect, u"", visible, enabled, 1) {
    m_thumb = MImage::FromFile(skin::SkinPath(u"img_palette_thumb.png"));
}

MPalette::~MPalette() = default;

// Inputs are clamped first, so out-of-range values give the nearest edge colour. Example: hue 0,
// saturation 200, lightness 100 gives s 1, l 0.5, q 1, p 0; red sits at t 1/3 (q, 255), green at t
// 0 (0), and blue wraps to 2/3 (p, 0), giving 0x0000FF.
COLORREF MPalette::HslToColor(int hue, int saturation, int lightness) {
    const double h = std::clamp(hue, 0, kHueMax) / static_cast<double>(kHueMax);
    const double s = std::clamp(saturation, 0, kScale) / static_cast<double>(kScale);
    const double l = std::clamp(lightness, 0, kScale) / static_cast<double>(kScale);
    double r = l, g = l, b = l;
    // Zero saturation is a grey whose three channels all equal the lightness.
    if (s > 0) {
        const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
        const double p = 2 * l - q;
        r = HueChannel(p, q, h + 1.0 / 3);
        g = HueChannel(p, q, h);
        b = HueChannel(p, q, h - 1.0 / 3);
    }
    auto byte = [](double v) { return static_cast<COLORREF>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    return byte(r) | (byte(g) << 8) | (byte(b) << 16);
}

// Lightness is the mean of the largest and smallest channel, and saturation is their spread
// relative to that mean; pure red 0x0000FF gives hue 0, saturation 200, lightness 100. Results are
// rounded to integers, so a colour set through SetSelectColor may not come back as exactly the
// same COLORREF.
void MPalette::ColorToHsl(COLORREF color, int& hue, int& saturation, int& lightness) {
    const double r = (color & 0xFF) / 255.0;
    const double g = ((color >> 8) & 0xFF) / 255.0;
    const double b = ((color >> 16) & 0xFF) / 255.0;
    const double hi = std::max({r, g, b});
    const double lo = std::min({r, g, b});
    const double l = (hi + lo) / 2;
    double h = 0, s = 0;
    // Greys, with all channels equal, keep hue and saturation at 0.
    if (hi > lo) {
        const double d = hi - lo;
        s = l > 0.5 ? d / (2 - hi - lo) : d / (hi + lo);
        // The hue sextant follows whichever channel is largest; the added 6 keeps red-led hues
        // positive when blue exceeds green.
        if (hi == r)
            h = (g - b) / d + (g < b ? 6 : 0);
        else if (hi == g)
            h = (b - r) / d + 2;
        else
            h = (r - g) / d + 4;
        h /= 6;
    }
    hue = static_cast<int>(std::lround(h * kHueMax)) % (kHueMax + 1);
    saturation = static_cast<int>(std::lround(s * kScale));
    lightness = static_cast<int>(std::lround(l * kScale));
}

COLORREF MPalette::GetSelectColor() const {
    return HslToColor(m_hue, m_saturation, m_lightness);
}

void MPalette::SetSelectColor(COLORREF color) {
    ColorToHsl(color, m_hue, m_saturation, m_lightness);
    UpdateControl(1, 0);
}

void MPalette::SetThumbImage(const char16_t* file) {
    // A null or empty name clears the thumb, and the marker then falls back to a drawn circle.
    m_thumb = file && *file ? MImage::FromFile(skin::SkinPath(CString(file))) : nullptr;
    UpdateControl(0, 0);
}

void MPalette::SetPalletHeight(int height) {
    m_areaHeight = std::max(1, height);
    UpdateControl(1, 0);
}

CRect MPalette::BarRect() const {
    const CRect rc = GetRect();
    return {rc.left, rc.top, rc.right, rc.top + kBarHeight};
}

CRect MPalette::AreaRect() const {
    const CRect rc = GetRect();
    const int top = rc.top + kBarHeight + kGap;
    // The area starts below the bar and the gap and is cut at the control's bottom, so it can be
    // shorter than m_areaHeight.
    return {rc.left, top, rc.right, std::min(rc.bottom, top + m_areaHeight)};
}

// Positions are clamped, so a drag that leaves the control pins the value at the nearest edge. On
// a bar 361 pixels wide, a point 180 pixels from its left gives hue 180*360/360 = 180. In the area
// the bottom row is lightness 0 and the top row 200. The size checks keep the divisions off zero,
// and with no region hit nothing changes or is sent.
void MPalette::Pick(CPoint pt) {
    const CRect bar = BarRect();
    const CRect area = AreaRect();
    if (m_dragging == 1 && bar.Width() > 1) {
        m_hue = std::clamp((pt.x - bar.left) * kHueMax / (bar.Width() - 1), 0, kHueMax);
    } else if (m_dragging == 2 && area.Width() > 1 && area.Height() > 1) {
        m_saturation = std::clamp((pt.x - area.left) * kScale / (area.Width() - 1), 0, kScale);
        m_lightness = std::clamp((area.bottom - 1 - pt.y) * kScale / (area.Height() - 1), 0, kScale);
    } else {
        return;
    }
    UpdateControl(1, 0);
    SendMessageW(CN_COLOR_CHANGED, 0, static_cast<long>(GetSelectColor()));
}

int MPalette::OnControlLButtonDown(unsigned, CPoint pt) {
    if (!IsEnabled()) return 0;
    // The bar is tested first; the area begins kGap pixels below it, so the two never overlap.
    m_dragging = BarRect().PtInRect(pt) ? 1 : AreaRect().PtInRect(pt) ? 2 : 0;
    Pick(pt);
    return m_dragging ? 1 : 0;
}

int MPalette::OnControlMouseMove(unsigned, CPoint pt) {
    if (!IsEnabled() || !m_dragging) return 0;
    Pick(pt);
    return 1;
}

// Ends any drag, so later moves without a press are ignored.
int MPalette::OnControlLButtonUp(unsigned, CPoint) {
    m_dragging = 0;
    return 1;
}

void MPalette::DrawControl(HDC& hdc, CRect) {
    DrawCached(hdc, 1, 0, [this](MCanvas& canvas, const CRect&, int) {
        const CRect mine = GetRect();
        CRect bar = BarRect();
        CRect area = AreaRect();
        bar.OffsetRect(-mine.left, -mine.top);
        area.OffsetRect(-mine.left, -mine.top);
        // One-pixel columns at full saturation and half lightness, so the bar shows the pure hues.
        for (int x = bar.left; x < bar.right; ++x) {
            const int hue = (x - bar.left) * kHueMax / std::max(1, bar.Width() - 1);
            canvas.FillRect(CRect(x, bar.top, x + 1, bar.bottom), ToArgb(HslToColor(hue, kScale, kScale / 2)));
        }
        // The area in columns of saturation, each a gradient from light to
        // dark through the pure colour.
        for (int x = area.left; x < area.right; ++x) {
            const int s = (x - area.left) * kScale / std::max(1, area.Width() - 1);
            const int mid = area.top + area.Height() / 2;
            canvas.FillGradient(CRect(x, area.top, x + 1, mid), ToArgb(HslToColor(m_hue, s, kScale)),
                                ToArgb(HslToColor(m_hue, s, kScale / 2)), true);
            canvas.FillGradient(CRect(x, mid, x + 1, area.bottom), ToArgb(HslToColor(m_hue, s, kScale / 2)),
                                ToArgb(HslToColor(m_hue, s, 0)), true);
        }
    });
    if (!hdc) return;
    const CRect bar = BarRect();
    const CRect area = AreaRect();
    // Hue 180 on a 361-pixel bar places the marker 180 pixels in from the bar's left edge.
    const int hx = bar.left + m_hue * (bar.Width() - 1) / kHueMax;
    hdc->DrawRect(CRect(hx - 2, bar.top, hx + 2, bar.bottom), 0xFFFFFFFF);
    const int tx = area.left + m_saturation * (area.Width() - 1) / kScale;
    const int ty = area.bottom - 1 - m_lightness * (area.Height() - 1) / kScale;
    // An image thumb is centred on the point; without one, a circle of radius kThumbRadius is
    // drawn.
    if (m_thumb)
        hdc->DrawImage(m_thumb.get(), CRect(tx - m_thumb->GetWidth() / 2, ty - m_thumb->GetHeight() / 2,
                                            tx - m_thumb->GetWidth() / 2 + m_thumb->GetWidth(),
                                            ty - m_thumb->GetHeight() / 2 + m_thumb->GetHeight()));
    else
        hdc->DrawEllipse(tx - kThumbRadius, ty - kThumbRadius, 2 * kThumbRadius, 2 * kThumbRadius, 0xFFFFFFFF);
}

// The factory ignores the text argument.
ORBEL_REGISTER_CONTROL(MPalette, [](MObject* p, unsigned id, CRect rc, const char16_t*, int v, int e) {
    return static_cast<MControl*>(new MPalette(p, id, rc, v, e));
});

/*
 * Drawing helpers over MCanvas: image loading, fills, transparency transitions, nine-part image
 * frames, text placement, gradients, round rectangles and writing a canvas to a BMP file. Each
 * helper returns without drawing when its canvas is null, and the colour helpers turn COLORREF
 * values into ARGB before drawing.
 */
#include "ui/render/MRender.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "ui/core/MImage.h"
#include "ui/core/SkinPath.h"

std::unique_ptr<MImage> MRender::LoadImageFromFile(const CString& path) {
    return MImage::FromFile(path.ToUtf8());
}

std::unique_ptr<MImage> MRender::LoadImageFromIDResource(unsigned id, const CString& type) {
    CString t = type;
    // The path is res/ plus id, a dot and the lowered type, resolved by skin::SkinPath: id 12 and
    // type PNG give res/12.png.
    return MImage::FromFile(skin::SkinPath(CString(u"res/") + CString::FromInt(id) + u"." + t.MakeLower()));
}

void MRender::CheckAlphaColor(DWORD& argb) {
    // A colour whose low three bytes are zero gets 1 in its lowest byte, alpha kept: 0x80000000
    // becomes 0x80000001.
    if ((argb & 0x00FFFFFF) == 0) argb += 1;
}

void MRender::FillSolidRect(HDC& hdc, const RECT* rc, COLORREF color) {
    if (hdc && rc) hdc->ClearRect(*rc, ColorRefToArgb(color));
}

void MRender::FillSolidRect(HDC& hdc, int x, int y, int w, int h, COLORREF color) {
    const CRect rc(x, y, x + w, y + h);
    FillSolidRect(hdc, &rc, color);
}

namespace {

int TransparencyToAlpha(int percent) {
    // The percent is clamped to 0..100; 0 gives alpha 255, 100 gives 0, 50 gives 127.
    return (100 - std::clamp(percent, 0, 100)) * 255 / 100;
}

int Transition(HDC& dst, HDC& src, const CRect& dstRc, const CRect& srcRc, int a, int b, bool vertical) {
    const int first = TransparencyToAlpha(a);
    const int last = TransparencyToAlpha(b);
    if (dst && src) dst->DrawTransition(*src, dstRc, srcRc, first, last, vertical);
    // The end alpha is returned even when a canvas is null and nothing was drawn.
    return last;
}

}  // namespace

int MRender::DrawVerticalTransition(HDC& dst, HDC& src, const CRect& dstRc, const CRect& srcRc, int a, int b) {
    return Transition(dst, src, dstRc, srcRc, a, b, true);
}

int MRender::DrawHorizontalTransition(HDC& dst, HDC& src, const CRect& dstRc, const CRect& srcRc, int a, int b) {
    return Transition(dst, src, dstRc, srcRc, a, b, false);
}

// Tints only the size-by-size square in the bottom-right corner, clipped to rc. With size 4, the
// corner pixel gets alpha 255 and a pixel 2 away gets 255-127=128; pixels at distance size or more
// are skipped.
void MRender::DrawRightBottomTransition(HDC& dst, HDC&, const CRect& rc, int size, COLORREF color) {
    if (!dst || size <= 0) return;
    // alpha = 255 - 255 * min(size, distance) / size, from the corner point.
    const int cx = rc.right - 1;
    const int cy = rc.bottom - 1;
    for (int y = std::max(rc.top, rc.bottom - size); y < rc.bottom; ++y)
        for (int x = std::max(rc.left, rc.right - size); x < rc.right; ++x) {
            const double d = std::hypot(cx - x, cy - y);
            const int alpha = 255 - static_cast<int>(255 * std::min<double>(size, d) / size);
            if (alpha > 0) dst->FillRect(CRect(x, y, x + 1, y + 1), ColorRefToArgb(color, static_cast<uint8_t>(alpha)));
        }
}

void MRender::DrawImageFrame(HDC& hdc, const MImage* image, const CRect& dst, int sx, int sy, int sw, int sh,
                             int corner) {
    DrawImageFrameMID(hdc, image, dst, sx, sy, sw, sh, corner, corner, corner, corner);
}

void MRender::DrawImageFrameMID(HDC& hdc, const MImage* image, const CRect& d, int sx, int sy, int sw, int sh, int l,
                                int t, int r, int b) {
    if (!hdc || !image || d.IsRectEmpty() || sw <= 0 || sh <= 0) return;
    // Each inset is limited to half the source size so opposite edges never overlap: sw 10 with l
    // 8 gives l 5.
    l = std::clamp(l, 0, sw / 2);
    r = std::clamp(r, 0, sw / 2);
    t = std::clamp(t, 0, sh / 2);
    b = std::clamp(b, 0, sh / 2);
    // Pieces with an empty destination or source are skipped, so an inset of 0 drops that row or
    // column.
    auto part = [&](CRect dst, CRect src) {
        if (!dst.IsRectEmpty() && !src.IsRectEmpty()) hdc->DrawImage(image, dst, src);
    };
    // Destination and source use the same insets, so corners are drawn unscaled, edges stretched
    // along one axis and the centre along both.
    const int x0 = sx, x1 = sx + l, x2 = sx + sw - r, x3 = sx + sw;
    const int y0 = sy, y1 = sy + t, y2 = sy + sh - b, y3 = sy + sh;
    // Top-left, left, bottom-left, top, top-right, right, bottom-right,
    // bottom, centre.
    part({d.left, d.top, d.left + l, d.top + t}, {x0, y0, x1, y1});
    part({d.left, d.top + t, d.left + l, d.bottom - b}, {x0, y1, x1, y2});
    part({d.left, d.bottom - b, d.left + l, d.bottom}, {x0, y2, x1, y3});
    part({d.left + l, d.top, d.right - r, d.top + t}, {x1, y0, x2, y1});
    part({d.right - r, d.top, d.right, d.top + t}, {x2, y0, x3, y1});
    part({d.right - r, d.top + t, d.right, d.bottom - b}, {x2, y1, x3, y2});
    part({d.right - r, d.bottom - b, d.right, d.bottom}, {x2, y2, x3, y3});
    part({d.left + l, d.bottom - b, d.right - r, d.bottom}, {x1, y2, x2, y3});
    part({d.left + l, d.top + t, d.right - r, d.bottom - b}, {x1, y1, x2, y2});
}

std::unique_ptr<MCanvas> MRender::CreateARGB32Bitmap(int w, int h) {
    auto canvas = std::make_unique<MCanvas>(w, h);
    // A canvas that fails to become valid is returned as null.
    if (!canvas->IsValid()) return nullptr;
    return canvas;
}

void MRender::BitBlt(HDC& dst, int x, int y, int w, int h, HDC& src, int sx, int sy) {
    if (dst && src) dst->CopyCanvas(*src, CRect(sx, sy, sx + w, sy + h), CPoint(x, y));
}

CSize MRender::GetTextBounds(const MFont& font, const CString& text, unsigned flags, int maxWidth) {
    // A 1x1 canvas is created only to reach MeasureString.
    MCanvas probe(1, 1);
    return probe.MeasureString(text, font, maxWidth, flags);
}

CPoint MRender::GetOriginPoint(int w, int h, int cw, int ch, unsigned hAlign, unsigned vAlign) {
    // Horizontal 1 centres and 2 right-aligns; vertical 4 centres and 8 bottom-aligns; anything
    // else keeps the start. Width 100, content 40, centred: x 30.
    const int x = hAlign == 1 ? (w - cw) / 2 : hAlign == 2 ? w - cw : 0;
    const int y = vAlign == 4 ? (h - ch) / 2 : vAlign == 8 ? h - ch : 0;
    return {x, y};
}

CPoint MRender::GetOriginPoint(const CRect& rc, int cw, int ch, unsigned hAlign, unsigned vAlign) {
    const CPoint p = GetOriginPoint(rc.Width(), rc.Height(), cw, ch, hAlign, vAlign);
    // Moves the point to rc's origin and 2 pixels further down.
    return {rc.left + p.x, rc.top + p.y + 2};
}

void MRender::DrawTextW(HDC hdc, CRect& rc, const char16_t* text, COLORREF color, const MFont& font, unsigned format) {
    if (!hdc || !text || !*text) return;
    // The low two format bits are the horizontal alignment, the next two the vertical, and the
    // remaining bits go on as flags.
    const unsigned h = format & 0x3;
    const unsigned v = format & 0xC;
    hdc->DrawString(CString(text), rc, font, ColorRefToArgb(color), h, v, format & ~0xFu);
}

void MRender::DrawString(HDC hdc, const CString& text, const CRect& rc, const MFont& font, ARGB color, unsigned hAlign,
                         unsigned vAlign, unsigned flags) {
    if (hdc) hdc->DrawString(text, rc, font, color, hAlign, vAlign, flags);
}

void MRender::DrawColor(HDC hdc, const RECT& rc, DWORD argb) {
    if (!hdc || ArgbAlpha(argb) == 0) return;
    hdc->FillRect(rc, argb);
}

void MRender::DrawGradient(HDC hdc, const RECT& rc, DWORD c1, DWORD c2, bool vertical, int) {
    if (!hdc || rc.IsRectEmpty()) return;
    // The mean alpha of both colours applies to the whole gradient: alphas 255 and 0 give 127.
    const int alpha = (ArgbAlpha(c1) + ArgbAlpha(c2)) / 2;
    if (alpha == 0) return;
    // One smooth gradient of the two colours at their mean alpha.
    const ARGB a = (c1 & 0x00FFFFFF) | 0xFF000000;
    const ARGB b = (c2 & 0x00FFFFFF) | 0xFF000000;
    // Fully opaque gradients are drawn directly; others go through a temporary canvas composited
    // at alpha/255 opacity.
    if (alpha >= 255) {
        hdc->FillGradient(rc, a, b, vertical);
        return;
    }
    MCanvas temp(rc.Width(), rc.Height());
    temp.FillGradient(CRect(0, 0, rc.Width(), rc.Height()), a, b, vertical);
    hdc->DrawCanvas(temp, rc, CRect(0, 0, rc.Width(), rc.Height()), alpha / 255.0);
}

void MRender::DrawRoundRectange(HDC hdc, float x, float y, float w, float h, float r, ARGB border, float width,
                                bool fill, ARGB fillColor) {
    if (!hdc || r <= 0) return;
    // Radii come from the size divided by twice r. When they differ by more than 10, both take the
    // smaller: w 100, h 20, r 2 give 25 and 5, so both become 5.
    double rx = w / r / 2;
    double ry = h / r / 2;
    if (std::fabs(rx - ry) > 10) rx = ry = std::min(rx, ry);
    // The fill is drawn first so the border stays on top.
    if (fill) hdc->FillRoundRect(x, y, w, h, rx, ry, fillColor);
    hdc->DrawRoundRect(x, y, w, h, rx, ry, border, width);
}

void MRender::DrawRoundRectange(HDC hdc, float x, float y, float w, float h, float r, ARGB fill) {
    if (hdc) hdc->FillRoundRect(x, y, w, h, r, r, fill);
}

bool MRender::SaveBitmapToFile(MCanvas& canvas, const CString& path) {
    if (!canvas.IsValid()) return false;
    const int w = canvas.Width();
    const int h = canvas.Height();
    // Rows are padded to a multiple of 4 bytes: width 5 gives 15 bytes, padded to 16.
    const int rowBytes = (w * 3 + 3) & ~3;
    const uint32_t bitsSize = static_cast<uint32_t>(rowBytes) * static_cast<uint32_t>(h);
    // The 14-byte file header and the 40-byte info header come before the pixels.
    const uint32_t fileSize = 14 + 40 + bitsSize;
    std::vector<uint8_t> out;
    auto put16 = [&](uint32_t v) { out.push_back(v & 0xFF), out.push_back((v >> 8) & 0xFF); };
    auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
    out.push_back('B');
    out.push_back('M');
    put32(fileSize);
    put32(0);
    put32(14 + 40);
    put32(40);
    put32(static_cast<uint32_t>(w));
    // A positive height is paired with rows written bottom-up.
    put32(static_cast<uint32_t>(h));
    put16(1);
    put16(24);
    put32(0);
    put32(bitsSize);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    for (int y = h - 1; y >= 0; --y) {  // bottom-up rows
        for (int x = 0; x < w; ++x) {
            const uint32_t p = canvas.GetPixel(x, y);
            // Only the low three bytes of each pixel are written; the alpha byte is dropped.
            out.push_back(p & 0xFF);
            out.push_back((p >> 8) & 0xFF);
            out.push_back((p >> 16) & 0xFF);
        }
        for (int pad = w * 3; pad < rowBytes; ++pad) out.push_back(0);
    }
    FILE* f = std::fopen(path.ToUtf8().c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // Fails when the file cannot be opened, the write is short or the close fails.
    return std::fclose(f) == 0 && ok;
}

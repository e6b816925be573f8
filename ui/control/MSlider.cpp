/*
 * Shows a value in min..max as a thumb on a horizontal track, with the part left of the thumb's
 * centre drawn filled. ThumbOffset maps the value to pixels for painting and hit tests, and
 * MoveThumbPos maps a pointer x back to a value. The mouse handlers drive m_state (0 normal, 1
 * hovered, 2 dragged, 3 disabled), which selects both the cache slot and the thumb frame.
 * PaintSlot draws the track from a two-row image or flat bars, the thumb from its strip or as a
 * circle, and the optional value text in a colour picked from the pixels already painted beneath
 * it.
 */
#include "ui/control/MSlider.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ui/control/ButtonPaint.h"
#include "ui/core/MCanvas.h"
#include "ui/core/MImage.h"
#include "ui/core/MTheme.h"
#include "ui/core/PaintManager.h"

namespace {
constexpr int kThumbFrames = 4;
constexpr int kTrackLeft = 12;
constexpr int kTrackTop = 15;
constexpr int kTrackInset = 20;  // the track is this much narrower than the slider
constexpr int kTextHeight = 20;

// Relative luminance of a colour, 0 (black) to 1 (white).
double Luminance(uint32_t argb) {
    // Weighted sum of the red, green and blue bytes; the weights add up to 1 and alpha is ignored,
    // so mid grey 0x80 gives about 0.50.
    return (0.2126 * ((argb >> 16) & 0xFF) + 0.7152 * ((argb >> 8) & 0xFF) + 0.0722 * (argb & 0xFF)) / 255.0;
}

// The colour the value text is drawn in over `box` (device pixels of
// `canvas`, which holds what lies under the text): the control's own where
// it stands out from that, else white over dark and black over light. The
// track and the page under a slider are dark in some skins, and a dark text
// on them cannot be read.
ARGB ReadableTextColor(MCanvas& canvas, const CRect& box, ARGB wanted) {
    // Every second pixel in each direction is sampled, a quarter of the box.
    constexpr int kStep = 2;
    constexpr double kEnoughContrast = 0.4;
    const CRect device = canvas.ToDevice(box);
    const uint32_t* pixels = canvas.Pixels();
    if (!pixels) return wanted;
    // The stride is in bytes and the buffer is read as 32-bit pixels, hence the division by 4.
    const int stride = canvas.Stride() / 4;
    double sum = 0;
    int samples = 0;
    // Read straight from the pixels: one pass per repaint while dragging.
    // The cache is opaque, so premultiplied values are the colours.
    for (int y = device.top; y < device.bottom; y += kStep)
        for (int x = device.left; x < device.right; x += kStep) {
            sum += Luminance(pixels[static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x)]);
            ++samples;
        }
    // An empty box gives no evidence, so the control's colour is kept.
    if (samples == 0) return wanted;
    const double under = sum / samples;
    // Example: black text (luminance 0) over a background of 0.3 differs by only 0.3, so it is
    // replaced by white, since 0.3 is below 0.5.
    if (std::abs(Luminance(wanted) - under) >= kEnoughContrast) return wanted;
    // The wanted colour's alpha is kept and only its RGB is swapped.
    return (wanted & 0xFF000000u) | (under < 0.5 ? 0x00FFFFFFu : 0x00000000u);
}
}  // namespace

MSlider::MSlider(MObject* parent, unsigned id, CRect rect, int visible, int enabled)
    : MControlFont(parent, id, rect, u"", visible, enabled, 1) {
    m_textColor = Theme().sliderText;
    m_hAlign = kAlignCenter;
    m_imageCount = 1;
    // A slider created disabled starts in state 3, the same state SetControlEnabled gives it.
    if (!enabled) m_state = 3;
}

void MSlider::InitControl(PaintManager* manager) {
    MControlFont::InitControl(manager);
    // A thumb path set before the manager existed is loaded here.
    if (!m_thumb && !m_thumbPath.IsEmpty()) LoadThumb();
}

void MSlider::SetThumbImage(const char16_t* file) {
    m_thumbPath = file ? file : u"";
    // Dropped first so a failed load leaves the drawn circle, still at the last thumb size, since
    // m_thumbSize only changes on success.
    m_thumb = nullptr;
    LoadThumb();
    UpdateControl(1, 0);
}

void MSlider::LoadThumb() {
    if (!m_manager || m_thumbPath.IsEmpty()) return;
    ImgResInfo* info = m_manager->AddImgResInfo(m_thumbPath.c_str(), kThumbFrames);
    // The strip must split evenly into four frames, one per state.
    if (!info || info->image->GetWidth() % kThumbFrames != 0 || info->frameWidth <= 0) {
        buttonpaint::ReportOnce(m_thumbPath, info ? "does not divide into 4 frames; drawing a plain thumb"
                                                  : "is missing; drawing a plain thumb");
        return;
    }
    m_thumb = info->image;
    m_thumbSize = CSize(info->frameWidth, info->frameHeight);
}

void MSlider::SetShowText(int show) {
    m_showText = show;
    UpdateControl(1, 0);
}

int MSlider::SetProgress(int progress) {
    // Only a change repaints; nothing is sent to the owner.
    progress = std::clamp(progress, m_min, m_max);
    if (progress != m_progress) {
        m_progress = progress;
        UpdateControl(1, 0);
    }
    return m_progress;
}

void MSlider::SetMaxProgress(int max) {
    m_max = max;
    // Example: min 5, max 10, SetMaxProgress(3) gives min 3, max 3 and progress 3.
    m_min = std::min(m_min, m_max);
    m_progress = std::clamp(m_progress, m_min, m_max);
    UpdateControl(1, 0);
}

void MSlider::SetMinProgress(int min) {
    m_min = min;
    m_max = std::max(m_min, m_max);
    m_progress = std::clamp(m_progress, m_min, m_max);
    UpdateControl(1, 0);
}

int MSlider::ThumbOffset() const {
    // An empty range (max = min) or a slider no wider than its thumb puts the
    // thumb at the start; 64-bit, multiplied before dividing.
    const int64_t travel = std::max(0, GetRect().Width() - m_thumbSize.cx);
    const int64_t range = int64_t{m_max} - m_min;
    if (range <= 0 || travel <= 0) return 0;
    // Example: width 236, thumb 36, so travel 200; min 0, max 10, progress 5 gives offset 100.
    const int64_t offset = travel * (int64_t{m_progress} - m_min) / range;
    return static_cast<int>(std::clamp<int64_t>(offset, 0, travel));
}

CRect MSlider::GetThumbRect() const {
    const CRect rc = GetRect();
    const int x = rc.left + ThumbOffset();
    return {x, rc.top, x + m_thumbSize.cx, rc.top + m_thumbSize.cy};
}

void MSlider::SetControlRect(CRect rc) {
    MControlFont::SetControlRect(rc);
    UpdateControl(1, 0);
}

void MSlider::MoveThumbPos(CPoint pt) {
    const CRect rc = GetRect();
    const int64_t travel = rc.Width() - m_thumbSize.cx;
    const int64_t range = int64_t{m_max} - m_min;
    int64_t value = m_min;
    // The pointer is measured from the slider's left edge, and range + 1 buckets share the travel:
    // with travel 200 and range 10, x 100 gives 100*11/200 = 5, x 190 gives 10, and x 200 gives
    // 11, clamped to 10.
    if (travel > 0 && range > 0) value = m_min + (int64_t{pt.x} - rc.left) * (range + 1) / travel;
    value = std::clamp<int64_t>(value, m_min, m_max);
    if (value == m_progress) return;
    m_progress = static_cast<int>(value);
    UpdateControl(1, 0);
    // Sent after the repaint; the value goes out as unsigned, so a negative minimum reaches the
    // owner wrapped.
    SendMessageW(CN_POS_CHANGED, static_cast<unsigned>(m_progress), 0);
}

void MSlider::SetState(int state) {
    if (state == m_state) return;
    m_state = state;
    UpdateControl(0, 0);
}

void MSlider::SetControlEnabled(int enabled) {
    MControlFont::SetControlEnabled(enabled);
    // Enabling or disabling cancels a press in progress.
    m_pressing = false;
    SetState(enabled ? 0 : 3);
}

int MSlider::OnControlLButtonDown(unsigned, CPoint pt) {
    if (!IsEnabled() || !GetRect().PtInRect(pt)) return 0;
    m_pressing = true;
    // Tested before the jump: the drag starts if the press was on the thumb or if the thumb lands
    // under the pointer; otherwise the state stays as it was and only m_pressing is set.
    const bool onThumb = GetThumbRect().PtInRect(pt);
    MoveThumbPos(pt);
    if (onThumb || GetThumbRect().PtInRect(pt)) SetState(2);
    return 1;
}

int MSlider::OnControlMouseMove(unsigned, CPoint pt) {
    if (!IsEnabled()) return 0;
    if (m_state == 2) {
        MoveThumbPos(pt);
        return 1;
    }
    // After a press that did not start a drag, hover tracking stops until the release.
    if (m_pressing) return 0;
    const int before = m_state;
    SetState(GetThumbRect().PtInRect(pt) ? 1 : 0);
    // Claimed only when the hover look changed.
    return before != m_state ? 1 : 0;
}

int MSlider::OnControlLButtonUp(unsigned, CPoint pt) {
    if (!IsEnabled()) return 0;
    m_pressing = false;
    SetState(GetThumbRect().PtInRect(pt) ? 1 : 0);
    // Sent on every enabled release, whether or not a drag took place.
    SendMessageW(CN_CLICKED, 0, 0);
    return 1;
}

int MSlider::OnControlScroll(int, unsigned dir, CPoint) {
    if (!IsEnabled()) return 0;
    // Direction 1 lowers the value by one and any other direction raises it.
    const int64_t next = std::clamp<int64_t>(int64_t{m_progress} + (dir == 1 ? -1 : 1), m_min, m_max);
    // At a bound the wheel step is claimed but nothing is sent.
    if (next == m_progress) return 1;
    SetProgress(static_cast<int>(next));
    SendMessageW(CN_CLICKED, 0, 0);
    return 1;
}

void MSlider::PaintSlot(MCanvas& canvas, const CRect& rc, int slot) {
    const MTheme& theme = Theme();
    const int offset = ThumbOffset();
    // The track starts 12 pixels in and ends 8 pixels before the right edge, since its right is
    // rc.right - 20 + 12.
    const CRect track(rc.left + kTrackLeft, rc.top + kTrackTop, rc.right - kTrackInset + kTrackLeft, rc.top);
    // The filled part ends under the thumb's centre.
    const int filledRight = rc.left + offset + m_thumbSize.cx / 2;
    if (buttonpaint::StripUsable(*this)) {
        const MImage* image = GetImage();
        // The upper row is the empty track and the lower row the filled one.
        const int rowH = image->GetHeight() / 2;
        const int rowW = image->GetWidth();
        const CRect upper(track.left, track.top, track.right, track.top + rowH);
        canvas.DrawImage(image, upper, CRect(0, 0, rowW, rowH));
        if (filledRight > upper.left) {
            const CRect lower(upper.left, upper.top, std::min(filledRight, upper.right), upper.bottom);
            // The source width is scaled so the fill shows the same share of the lower row: row
            // 100 wide, track 200, fill 50 gives a source of 25.
            const int64_t srcW = int64_t{rowW} * lower.Width() / std::max(1, upper.Width());
            canvas.DrawImage(image, lower, CRect(0, rowH, static_cast<int>(srcW), 2 * rowH));
        }
    } else {
        // The plain track is a 6-pixel bar with rounded ends; a disabled slot fills it with the
        // disabled face colour.
        const CRect bar(track.left, track.top, track.right, track.top + 6);
        canvas.FillRoundRect(bar.left, bar.top, bar.Width(), bar.Height(), 3, 3, theme.sliderTrack);
        if (filledRight > bar.left)
            canvas.FillRoundRect(bar.left, bar.top, std::min(filledRight, bar.right) - bar.left, bar.Height(), 3, 3,
                                 slot == 3 ? theme.buttonFace[3] : theme.checkMark);
    }
    const CRect thumb(rc.left + offset, rc.top, rc.left + offset + m_thumbSize.cx, rc.top + m_thumbSize.cy);
    if (m_thumb) {
        const int fw = m_thumbSize.cx;
        // Frame i of the strip starts at x = i times the frame width, so each state shows its own
        // frame.
        canvas.DrawImage(m_thumb, thumb, CRect(slot * fw, 0, (slot + 1) * fw, m_thumbSize.cy));
    } else {
        // The circle's diameter is half the thumb's smaller side, centred: a 36x36 thumb gives an
        // 18-pixel circle 9 pixels in.
        const double d = std::min(thumb.Width(), thumb.Height()) * 0.5;
        canvas.FillEllipse(thumb.left + (thumb.Width() - d) / 2.0, thumb.top + (thumb.Height() - d) / 2.0, d, d,
                           theme.buttonFace[slot & 3]);
        canvas.DrawEllipse(thumb.left + (thumb.Width() - d) / 2.0, thumb.top + (thumb.Height() - d) / 2.0, d, d,
                           theme.buttonBorder, 1.0);
    }
    if (m_showText) {
        // The title is a prefix to the number.
        const CString text = GetControlTitle() + CString::FromInt(m_progress);
        const CRect band(rc.left, rc.bottom - kTextHeight, rc.right, rc.bottom);
        // Where the text will stand, in the cache's own pixels (the slot is
        // drawn shifted to its column); its width estimated, as a layout on
        // every drag step would cost more than the rest of the repaint.
        const int width = std::min(band.Width(), text.GetLength() * GetDrawFont().size * 2 / 3);
        CRect under(band.CenterPoint().x - width / 2, band.top, band.CenterPoint().x + width / 2, band.bottom);
        under.OffsetRect(slot * rc.Width(), 0);
        canvas.DrawString(text, band, GetDrawFont(), ReadableTextColor(canvas, under, GetTextColor()), kAlignCenter,
                          kAlignVCenter, kTextNoWrap);
    }
}

void MSlider::DrawControl(HDC& hdc, CRect) {
    // Four slots, one per state, with the current state shown.
    DrawCached(hdc, 4, m_state, [this](MCanvas& canvas, const CRect& rc, int slot) { PaintSlot(canvas, rc, slot); });
}

// Joins the factory under its own name.
ORBEL_REGISTER_CONTROL(MSlider, [](MObject* p, unsigned id, CRect rc, const char16_t*, int v, int e) {
    // The title argument is ignored by this factory.
    return static_cast<MControl*>(new MSlider(p, id, rc, v, e));
});

/*
 * Keeps a scroll position in 0..range and turns it into a thumb length and offset inside the track
 * between the arrow zones. Layout recomputes the page, thumb and needed flag whenever the range,
 * position, page, arrow size or rect changes, so GetThumbRect is only current after it runs. User
 * input from arrow clicks, track clicks, thumb drags and the wheel goes through ScrollRow or
 * MoveRange, and each real change reaches the owner through Notify as CN_POS_CHANGED. Drawing goes
 * through DrawCached with four slots, one per thumb look, each painted by PaintSlot from the skin
 * strip when it is usable, else with flat fills.
 */
#include "ui/control/MScroll.h"

#include <algorithm>
#include <cstdint>

#include "ui/control/ButtonPaint.h"
#include "ui/core/MCanvas.h"
#include "ui/core/PaintManager.h"
#include "ui/render/MRender.h"

namespace {
constexpr int kSkinFrames = 4;         // normal, hover, dragged, disabled
constexpr int kMinThumb = 100;         // a shorter thumb is lengthened to this
constexpr int kMinThumbMargin = 50;    // ... unless that leaves less than this of the track
constexpr int kDerivedPageRatio = 10;  // a long range derives its page as range / 10
constexpr ARGB kTrackColor = 0x30FFFFFF;
// Indexed by the paint slot in the same order as the skin frames; PaintSlot clamps the index
// before reading it.
constexpr ARGB kThumbColor[kSkinFrames] = {0x90FFFFFF, 0xC0FFFFFF, 0xFFFFFFFF, 0x40FFFFFF};
constexpr ARGB kArrowColor = 0x60FFFFFF;
}  // namespace

MScroll::MScroll(MObject* parent, unsigned id, CRect rect, bool vertical, int visible, int enabled)
    : MControlFont(parent, id, rect, u"", visible, enabled, 1), m_vertical(vertical) {
    // Tells the image-strip loader to split the skin into four frames; Layout then sizes the thumb
    // from the default range and the given rect before any SetScrollInfo.
    m_imageCount = kSkinFrames;
    Layout();
}

void MScroll::InitControl(PaintManager* manager) {
    MControlFont::InitControl(manager);
    // The skin needs the manager, so it loads here and not in the constructor; the check keeps a
    // second InitControl from loading it again.
    if (!m_image) LoadSkin();
}

void MScroll::LoadSkin() {
    if (!m_manager || m_image) return;
    // The window's scroll-bar resource when it has one, else the skin's.
    const unsigned resId = m_vertical ? m_manager->GetScrollVID() : m_manager->GetScrollHID();
    // A zero resource id skips the lookup, and a failed lookup falls through to the file strip
    // below.
    if (ImgResInfo* info = resId ? m_manager->AddImgResInfo(resId, u"PNG", kSkinFrames, 0) : nullptr) {
        m_image = info->image;
        m_frameWidth = info->frameWidth;
        m_frameHeight = info->frameHeight;
        return;
    }
    m_imagePath = m_vertical ? u"img_scroll_v.png" : u"img_scroll_h.png";
    LoadImageStrip();
}

int MScroll::Length() const {
    const CRect rc = GetRect();
    return std::max(0, m_vertical ? rc.Height() : rc.Width());
}

int MScroll::Start() const {
    const CRect rc = GetRect();
    return m_vertical ? rc.top : rc.left;
}

void MScroll::Layout() {
    const int64_t length = Length();
    // Worked case: length 200, no arrows, range 1000, derived page: 200*10 is not under 1000, so
    // the page is 200; the thumb is 200*200/1000 = 40, raised to min(100, 150) = 100; the travel
    // is 100, and position 500 gives offset 500*100/1000 = 50.
    const int64_t track = std::max<int64_t>(0, length - 2 * int64_t{m_arrow});
    const int64_t range = m_range;
    if (m_pageDerived) {
        // The whole bar is one page, unless the range is so long that a page
        // would be under a tenth of it.
        const int64_t page = length * kDerivedPageRatio < range ? range / kDerivedPageRatio : length;
        m_page = static_cast<int>(std::min<int64_t>(page, INT32_MAX));
    }
    // With nothing to scroll the thumb fills the whole track and the bar is marked not needed, so
    // the mouse handlers ignore it.
    if (range <= 0 || track <= 0) {
        m_thumbLength = static_cast<int>(track);
        m_thumbOffset = 0;
        m_needed = false;
        return;
    }
    int64_t thumb = std::max<int64_t>(m_arrow / 2, int64_t{m_page} * track / range);
    // A short track shrinks the minimum: a track of 120 gives a thumb of 70, and a track of 40
    // gives -10, which the clamp below raises to 1.
    if (thumb < kMinThumb) thumb = std::min<int64_t>(kMinThumb, track - kMinThumbMargin);
    thumb = std::clamp<int64_t>(thumb, 1, track);
    const int64_t travel = track - thumb;
    m_thumbLength = static_cast<int>(thumb);
    // The position is scaled onto the travel, so position = range puts the thumb flush with the
    // end of the track.
    m_thumbOffset = static_cast<int>(std::clamp<int64_t>(int64_t{m_pos} * travel / range, 0, travel));
    // Need is judged from page against range, not from the thumb's pixels.
    m_needed = m_page < m_range;
}

void MScroll::SetScrollInfo(int range, int pos, int page, int step) {
    m_range = std::max(0, range);
    m_pos = std::clamp(pos, 0, m_range);
    // A page of zero or less switches to the derived page, and Layout then overwrites m_page.
    m_pageDerived = page <= 0;
    m_page = std::max(0, page);
    SetStep(step);
    Layout();
    UpdateControl(1, 0);
}

void MScroll::SetScrollSize(int page, int arrow) {
    m_pageDerived = page <= 0;
    m_page = std::max(0, page);
    m_arrow = std::max(0, arrow);
    Layout();
    UpdateControl(1, 0);
}

void MScroll::SetRange(int range) {
    m_range = std::max(0, range);
    m_pos = std::clamp(m_pos, 0, m_range);
    // An empty range ends any drag, since the bar is then not needed and its mouse moves are
    // ignored.
    if (m_thumbState == 2 && m_range == 0) m_thumbState = 0;
    Layout();
    UpdateControl(1, 0);
}

void MScroll::Notify() {
    // The flag stays set only while the owner handles the message, so a handler can ask
    // IsChangeing whether it runs inside this bar's notification.
    m_changing = true;
    SendMessageW(CN_POS_CHANGED, static_cast<unsigned>(m_pos), 0);
    m_changing = false;
}

void MScroll::SetPos(int pos, bool notify) {
    pos = std::clamp(pos, 0, m_range);
    // A position that clamps to the current one costs no layout, repaint or notification.
    if (pos == m_pos) return;
    m_pos = pos;
    Layout();
    UpdateControl(1, 0);
    if (notify) Notify();
}

void MScroll::SetScrollFinalPos() {
    SetPos(m_range, false);
}

bool MScroll::ScrollRow(int n) {
    // Multiplied in 64 bits so a large n times the step cannot overflow; position 995 with step 10
    // and n = 1 gives 1005, clamped to 1000.
    const int64_t next = std::clamp<int64_t>(int64_t{m_pos} + int64_t{n} * m_step, 0, m_range);
    if (next == m_pos) return false;
    m_pos = static_cast<int>(next);
    Layout();
    UpdateControl(1, 0);
    return true;
}

int MScroll::MoveRange(int d) {
    // The thumb is moved in pixels without calling Layout, so while dragging it stays exactly
    // where the pointer put it; the position follows from the offset, e.g. travel 100, range 1000,
    // offset 50 gives 500.
    const int64_t track = std::max(0, Length() - 2 * m_arrow);
    const int64_t travel = track - m_thumbLength;
    if (m_range <= 0 || travel <= 0) return 0;
    const int64_t offset = std::clamp<int64_t>(int64_t{m_thumbOffset} + d, 0, travel);
    const int moved = static_cast<int>(offset - m_thumbOffset);
    m_thumbOffset = static_cast<int>(offset);
    const int pos = static_cast<int>(std::clamp<int64_t>(offset * m_range / travel, 0, m_range));
    // The repaint depends on the thumb moving and the notification on the position changing; when
    // the range is shorter than the travel a one-pixel move can leave the position unchanged.
    if (moved != 0) UpdateControl(1, 0);
    if (pos == m_pos) return moved;
    m_pos = pos;
    Notify();
    return moved;
}

CRect MScroll::GetThumbRect() const {
    const CRect rc = GetRect();
    const int from = Start() + m_arrow + m_thumbOffset;
    return m_vertical ? CRect(rc.left, from, rc.right, from + m_thumbLength)
                      : CRect(from, rc.top, from + m_thumbLength, rc.bottom);
}

void MScroll::SetControlRect(CRect rc) {
    MControlFont::SetControlRect(rc);
    Layout();
}

void MScroll::SetThumbState(int state) {
    if (state == m_thumbState) return;
    m_thumbState = state;
    UpdateControl(0, 0);
}

int MScroll::OnControlLButtonDown(unsigned, CPoint pt) {
    if (!IsEnabled() || !m_needed || !GetRect().PtInRect(pt)) return 0;
    const int at = Along(pt) - Start();
    // The first arrow zone is [0, arrow) and the last is [length - arrow, length); the click is
    // claimed even when the position is already at that end.
    if (m_arrow > 0 && (at < m_arrow || at >= Length() - m_arrow)) {
        if (ScrollRow(at < m_arrow ? -1 : 1)) Notify();
        return 1;
    }
    const CRect thumb = GetThumbRect();
    if (thumb.PtInRect(pt)) {
        // The anchor holds the pointer's coordinate along the bar, so later moves are applied as
        // deltas from it.
        m_anchor = Along(pt);
        SetThumbState(2);
        return 1;
    }
    // One page towards the point.
    const int64_t track = std::max(0, Length() - 2 * m_arrow);
    // One page in pixels: with track 200, page 200 and range 1000 a track click moves the thumb 40
    // pixels towards the point.
    const auto page = static_cast<int>(std::min<int64_t>(track * m_page / m_range, INT32_MAX));
    const int thumbStart = m_vertical ? thumb.top : thumb.left;
    MoveRange(Along(pt) < thumbStart ? -page : page);
    return 1;
}

int MScroll::OnControlMouseMove(unsigned, CPoint pt) {
    if (!IsEnabled() || !m_needed) return 0;
    if (m_thumbState == 2) {
        // The anchor advances only by the distance actually moved, so past an end the thumb waits
        // until the pointer comes back over the spot where it stopped.
        m_anchor += MoveRange(Along(pt) - m_anchor);
        return 1;
    }
    // Hover only changes the look; returning 0 leaves the move unclaimed.
    SetThumbState(GetThumbRect().PtInRect(pt) ? 1 : 0);
    return 0;
}

int MScroll::OnControlLButtonUp(unsigned, CPoint pt) {
    if (!IsEnabled()) return 0;
    const bool wasDragging = m_thumbState == 2;
    // The release is claimed only when it ends a drag; afterwards the thumb shows hovered if the
    // pointer is still on it.
    SetThumbState(m_needed && GetThumbRect().PtInRect(pt) ? 1 : 0);
    return wasDragging ? 1 : 0;
}

int MScroll::OnControlScroll(int, unsigned dir, CPoint) {
    if (!IsEnabled() || !m_needed) return 0;
    // Direction 1 steps forward one line and any other value steps back.
    if (ScrollRow(dir == 1 ? 1 : -1)) Notify();
    return 1;
}

void MScroll::PaintSlot(MCanvas& canvas, const CRect& rc, int slot) {
    const CRect bar = GetRect();
    CRect thumb = GetThumbRect();
    // The thumb rect is in control coordinates and is shifted into the slot's rect, which can lie
    // in another column of the cache.
    thumb.OffsetRect(rc.left - bar.left, rc.top - bar.top);
    canvas.FillRect(rc, kTrackColor);
    if (m_arrow > 0) {
        const CRect first = m_vertical ? CRect(rc.left, rc.top, rc.right, rc.top + m_arrow)
                                       : CRect(rc.left, rc.top, rc.left + m_arrow, rc.bottom);
        const CRect last = m_vertical ? CRect(rc.left, rc.bottom - m_arrow, rc.right, rc.bottom)
                                      : CRect(rc.right - m_arrow, rc.top, rc.right, rc.bottom);
        canvas.FillRect(first, kArrowColor);
        canvas.FillRect(last, kArrowColor);
    }
    if (thumb.IsRectEmpty()) return;
    if (buttonpaint::StripUsable(*this)) {
        HDC hdc = &canvas;
        // Half the frame's smaller side is passed to DrawImageFrame as the corner size.
        const int corner = std::max(0, std::min(m_frameWidth, m_frameHeight) / 2);
        MRender::DrawImageFrame(hdc, m_image, thumb, slot * m_frameWidth, 0, m_frameWidth, m_frameHeight, corner);
        return;
    }
    // Without a usable strip the thumb is a pill, its radius half its width across the bar.
    const double radius = (m_vertical ? thumb.Width() : thumb.Height()) / 2.0;
    canvas.FillRoundRect(thumb.left, thumb.top, thumb.Width(), thumb.Height(), radius, radius,
                         kThumbColor[std::clamp(slot, 0, kSkinFrames - 1)]);
}

void MScroll::DrawControl(HDC& hdc, CRect) {
    // The thumb moves with the position, so a move rebuilds the cache; the
    // four slots differ only in the thumb's look.
    const int slot = !IsEnabled() ? 3 : m_thumbState;
    DrawCached(hdc, kSkinFrames, slot, [this](MCanvas& canvas, const CRect& rc, int s) { PaintSlot(canvas, rc, s); });
}

/*
 * Shows an image as an animated control: the frame count is read when an image is set, and the
 * paint manager's timer advances the current frame while playing is on. Playing can be switched by
 * SetRunState or, with hover play, by the pointer entering and leaving the control. DrawControl
 * renders into a cached canvas only when m_update is zero; otherwise it reuses the cache and only
 * copies it to the target.
 */
#include "ui/render/CGifPicture.h"

#include "ui/core/MCanvas.h"
#include "ui/core/MImage.h"
#include "ui/core/PaintManager.h"

CGifPicture::CGifPicture(MObject* parent, unsigned id, CRect rect, int visible, int enabled)
    : MControlFont(parent, id, rect, u"", visible, enabled, 1) {
    m_runTimer = 1;
}

void CGifPicture::InitControl(PaintManager* manager) {
    // The timer is added only once a paint manager is present, since OnControlTimer is driven by
    // it.
    MControlFont::InitControl(manager);
    if (manager) AddMTimer();
}

void CGifPicture::SetImage(const char16_t* file, int) {
    // The base always gets 4, whatever the caller passes; OnSetImage then reads the frames of the
    // new image.
    MControlFont::SetImage(file, 4);
    OnSetImage(m_image);
}

void CGifPicture::OnSetImage(MImage* image) {
    // A new image starts stopped at frame 0; a null image gives zero frames, which disables
    // playing.
    m_frameCount = image ? image->GetFrameCount() : 0;
    m_currentFrame = 0;
    m_playing = 0;
    m_ticks = 0;
}

int CGifPicture::SetRunState(int play, int frame) {
    if (m_frameCount <= 1) return 0;
    // An out-of-range frame falls back to 0: with 5 frames, frame 7 starts at frame 0.
    m_currentFrame = frame >= 0 && frame < m_frameCount ? frame : 0;
    m_playing = play != 0;
    UpdateControl(0, 0);
    return 1;
}

int CGifPicture::ActiveNextFrame() {
    if (m_frameCount <= 1) return 0;
    m_currentFrame = (m_currentFrame + 1) % m_frameCount;
    return 1;
}

void CGifPicture::SelectActiveFrame(int frame) {
    if (m_image) m_image->SelectActiveFrame(frame);
}

int CGifPicture::OnControlTimer() {
    if (!m_playing || !IsVisible() || !IsAnimate()) return 0;
    // Ticks are counted only while playing, visible and animating, and the frame advances on every
    // kTicksPerFrame-th tick.
    if (++m_ticks % kTicksPerFrame != 0) return 0;
    ActiveNextFrame();
    UpdateControl(1, 0);
    return 0;
}

int CGifPicture::OnControlMouseMove(unsigned, CPoint pt) {
    // Hover play is ignored while a press that began inside the control is held.
    if (!m_hoverPlay || !IsEnabled() || m_pressedInside || !IsAnimate()) return 0;
    const bool inside = GetRect().PtInRect(pt);
    // Only a change between inside and outside acts: entering plays from frame 0, leaving stops
    // and rewinds to frame 0.
    if (inside == m_hoverInside) return 0;
    m_hoverInside = inside;
    SetRunState(inside ? 1 : 0, 0);
    if (!inside) UpdateControl(1, 0);
    return 0;
}

void CGifPicture::DrawControl(HDC& hdc, CRect) {
    const CRect rc = GetRect();
    if (!hdc || rc.IsRectEmpty()) return;
    if (!m_update) {
        MCanvas* cache = UpdateMemDC(hdc, rc.Width(), rc.Height());
        if (!cache || !cache->IsValid()) return;
        CopyBackgroundToCache(hdc);
        if (m_image) {
            const int frame = m_currentFrame;
            // The image's active frame is chosen just before drawing, and only for a frame that
            // exists.
            if (IsAnimate() && frame < m_frameCount) SelectActiveFrame(frame);
            cache->DrawImage(m_image, CRect(0, 0, rc.Width(), rc.Height()));
        }
    }
    DrawCacheToTarget(hdc);
}

// The factory ignores the text argument.
ORBEL_REGISTER_CONTROL(CGifPicture, [](MObject* p, unsigned id, CRect rc, const char16_t*, int v, int e) {
    return static_cast<MControl*>(new CGifPicture(p, id, rc, v, e));
});

/*
 * Framed picture with push-button states: mouse events move m_state between 0 normal, 1 hover and
 * 2 pressed, and each change repaints. A release inside after a press sends CN_CLICKED. The frame
 * comes from a file path or a resource id through the paint manager. The setters store the source
 * and load it at once, and InitControl loads it again when it was set before a manager existed.
 * DrawControl caches one picture per state and picks the strip frame by state.
 */
#include "ui/control/CPhotoFrame.h"

#include <algorithm>

#include "ui/control/ButtonPaint.h"
#include "ui/core/MCanvas.h"
#include "ui/core/PaintManager.h"
#include "ui/render/MRender.h"

namespace {
constexpr int kStates = 3;  // normal, hover, pressed
}  // namespace

CPhotoFrame::CPhotoFrame(MObject* parent, unsigned id, CRect rect, int visible, int enabled)
    : MPicture(parent, id, rect, visible, enabled) {}

void CPhotoFrame::InitControl(PaintManager* manager) {
    MPicture::InitControl(manager);
    // Covers setters called before the control had a manager, when LoadFrame returned early.
    if (!m_frameImage) LoadFrame();
}

void CPhotoFrame::LoadFrame() {
    // Cleared first, so a failed or missing source leaves the picture drawn without a frame rather
    // than with the old one.
    m_frameImage = nullptr;
    if (!m_manager || (m_framePath.IsEmpty() && !m_frameResId)) return;
    // A resource id, when set, takes precedence over the path.
    ImgResInfo* info = m_frameResId ? m_manager->AddImgResInfo(m_frameResId, m_frameResType, m_frameCount, 1)
                                    : m_manager->AddImgResInfo(m_framePath.c_str(), m_frameCount);
    if (!info || !info->image || info->frameWidth <= 0) {
        buttonpaint::ReportOnce(m_frameResId ? CString::FromInt(m_frameResId) : m_framePath,
                                "is missing; the picture is drawn without its frame");
        return;
    }
    m_frameImage = info->image;
    m_frameW = info->frameWidth;
    m_frameH = info->frameHeight;
}

void CPhotoFrame::SetPhotoFrame(const char16_t* file, int count) {
    m_framePath = file ? file : u"";
    m_frameResId = 0;
    // A count below 1 becomes 1, so frame indexes in DrawControl stay at least 0.
    m_frameCount = std::max(1, count);
    LoadFrame();
    UpdateControl(1, 0);
}

void CPhotoFrame::SetPhotoFrame(unsigned resId, const CString& resType, int count) {
    m_framePath.Empty();
    m_frameResId = resId;
    m_frameResType = resType;
    m_frameCount = std::max(1, count);
    LoadFrame();
    UpdateControl(1, 0);
}

void CPhotoFrame::SetState(int state) {
    if (state == m_state) return;
    m_state = state;
    UpdateControl(0, 0);
}

int CPhotoFrame::OnControlMouseMove(unsigned, CPoint pt) {
    // Moves are ignored while pressed, so dragging out keeps the pressed look until the release.
    if (!IsEnabled() || m_state == 2) return 0;
    SetState(GetRect().PtInRect(pt) ? 1 : 0);
    return m_state;
}

int CPhotoFrame::OnControlLButtonDown(unsigned, CPoint pt) {
    if (!IsEnabled() || !GetRect().PtInRect(pt)) return 0;
    SetState(2);
    SendMessageW(CN_PRESSED, 0, 0);
    return 1;
}

int CPhotoFrame::OnControlLButtonUp(unsigned, CPoint pt) {
    if (!IsEnabled()) return 0;
    const bool wasPressed = m_state == 2;
    const bool inside = GetRect().PtInRect(pt);
    SetState(inside ? 1 : 0);
    // Clicks only when the press started here and the release is inside.
    if (wasPressed && inside) SendMessageW(CN_CLICKED, 0, 0);
    return 1;
}

void CPhotoFrame::DrawControl(HDC& hdc, CRect) {
    DrawCached(hdc, kStates, m_state, [this](MCanvas& canvas, const CRect& rc, int slot) {
        CRect box = GetPictureBox();
        const CRect mine = GetRect();
        // The picture box is moved from control coordinates into the cached slot's rect.
        box.OffsetRect(rc.left - mine.left, rc.top - mine.top);
        // The frame behind, the picture inside its corners.
        if (m_frameImage) {
            // States beyond the strip reuse its last frame: with 2 frames, pressed (slot 2) draws
            // frame 1, taken from x = m_frameW.
            const int frame = std::min(slot, m_frameCount - 1);
            HDC target = &canvas;
            MRender::DrawImageFrame(target, m_frameImage, rc, frame * m_frameW, 0, m_frameW, m_frameH, m_corner);
            box.DeflateRect(m_corner, m_corner);
        }
        PaintPicture(canvas, box);
    });
}

// Joins the factory under its own name.
ORBEL_REGISTER_CONTROL(CPhotoFrame, [](MObject* p, unsigned id, CRect rc, const char16_t*, int v, int e) {
    return static_cast<MControl*>(new CPhotoFrame(p, id, rc, v, e));
});

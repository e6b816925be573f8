/*
 * Shows a value in 0..m_max as the done part of a bar, and can advance that value on a timer as a
 * busy indicator. SetProgress, SetMaxProgress and SetRun keep the value in range, and DoneWidth
 * turns it into pixels at paint time. DrawControl tries three looks in order: a background and a
 * foreground image file when both load; otherwise the control's two-frame strip when an image path
 * is set and usable; otherwise a themed line with a thicker done bar. The cycle timer is started
 * by SetRun when a manager exists, or later by InitControl.
 */
#include "ui/control/MProgress.h"

#include <algorithm>
#include <cstdint>

#include "ui/control/ButtonPaint.h"
#include "ui/core/MCanvas.h"
#include "ui/core/MImage.h"
#include "ui/core/MTheme.h"
#include "ui/core/PaintManager.h"
#include "ui/render/MRender.h"

namespace {
// The same key is used by SetTimer, KillTimer and OnWindowTimer.
constexpr unsigned kCycleTimer = 1;
constexpr unsigned kCycleStepMs = 30;  // one step of the busy cycle
constexpr int kStripCorner = 2;
// The label box is centred on the control, at this fixed size.
constexpr int kTextBoxW = 60;
constexpr int kTextBoxH = 20;
}  // namespace

MProgress::MProgress(MObject* parent, unsigned id, CRect rect, int visible, int enabled)
    : MControlFont(parent, id, rect, u"", visible, enabled, 1) {
    m_textColor = Theme().progressText;
    // Frame 0 draws the track and frame 1 the done part.
    m_imageCount = 2;
}

void MProgress::InitControl(PaintManager* manager) {
    MControlFont::InitControl(manager);
    if (m_cycling && manager) manager->SetTimer(this, kCycleTimer, kCycleStepMs);
}

int MProgress::SetProgress(int progress) {
    // Disabled bars ignore the call and report the unchanged value.
    if (!IsEnabled()) return m_progress;
    progress = std::clamp(progress, 0, m_max);
    if (progress != m_progress) {
        m_progress = progress;
        UpdateControl(1, 0);
    }
    return m_progress;
}

void MProgress::SetMaxProgress(int max) {
    m_max = std::max(0, max);
    // Re-clamps the current value. Example: progress 80 with a new maximum of 50 becomes 50.
    m_progress = std::clamp(m_progress, 0, m_max);
    UpdateControl(1, 0);
}

void MProgress::SetBackGroundImage(const CString& file) {
    m_backFile = file;
    UpdateControl(1, 0);
}

void MProgress::SetForeGroundImage(const CString& file) {
    m_foreFile = file;
    UpdateControl(1, 0);
}

void MProgress::EnableShowText(int show) {
    m_showText = show;
    UpdateControl(1, 0);
}

void MProgress::SetRun(int run, int progress) {
    if (!IsEnabled()) return;
    m_cycling = run != 0;
    // An out-of-range progress, such as -1, leaves the value unchanged.
    if (progress >= 0 && progress <= m_max) m_progress = progress;
    if (m_manager) {
        if (m_cycling)
            m_manager->SetTimer(this, kCycleTimer, kCycleStepMs);
        else
            m_manager->KillTimer(this, kCycleTimer);
    }
    UpdateControl(1, 0);
}

int MProgress::OnWindowTimer(unsigned key) {
    if (key != kCycleTimer || !m_cycling) return 0;
    // While hidden, ticks are taken but the value does not advance.
    if (!IsVisible()) return 1;
    // Wraps before reaching the maximum. Example: with max 100, 99 becomes 0, because 100 >= 100.
    // With max 0 the value stays 0.
    m_progress = m_progress + 1 >= m_max ? 0 : m_progress + 1;
    UpdateControl(1, 0);
    return 1;
}

int MProgress::DoneWidth(int w) const {
    // An empty range (maximum 0) has no done part.
    if (m_max <= 0 || w <= 0) return 0;
    // Multiplies in 64 bits so large widths times progress cannot overflow. Example: w 200,
    // progress 30, max 100 gives 60.
    return static_cast<int>(int64_t{w} * m_progress / m_max);
}

MImage* MProgress::LoadLayer(const CString& file) {
    if (file.IsEmpty() || !m_manager) return nullptr;
    ImgResInfo* info = m_manager->AddImgResInfo(file.c_str(), 1);
    // A missing file is reported through ReportOnce and yields null, which sends drawing to the
    // next look.
    if (!info) buttonpaint::ReportOnce(file, "is missing; drawing a plain bar");
    return info ? info->image : nullptr;
}

void MProgress::DrawControl(HDC& hdc, CRect) {
    DrawCached(hdc, 1, 0, [this](MCanvas& canvas, const CRect& rc, int) {
        const MTheme& theme = Theme();
        const int done = DoneWidth(rc.Width());
        MImage* back = LoadLayer(m_backFile);
        MImage* fore = LoadLayer(m_foreFile);
        HDC target = &canvas;
        if (back && fore) {
            MRender::DrawImageFrameMID(target, back, rc, 0, 0, back->GetWidth(), back->GetHeight(), m_edge, 0, m_edge,
                                       0);
            // The foreground is drawn only when it is at least as wide as its two m_edge end caps
            // together. Example: with edge 12, w 200 and progress 5, done is 10, so no foreground
            // is drawn.
            if (done >= m_edge)
                MRender::DrawImageFrameMID(target, fore, CRect(rc.left, rc.top, rc.left + done, rc.bottom), 0, 0,
                                           fore->GetWidth(), fore->GetHeight(), m_edge, 0, m_edge, 0);
        } else if (!GetImagePath().IsEmpty() && buttonpaint::StripUsable(*this)) {
            // Centres the bar vertically. Example: rc height 30 and bar 14 give an offset of 8.
            const int top = rc.top + (rc.Height() - m_barHeight) / 2;
            const CRect bar(rc.left, top, rc.right, top + m_barHeight);
            buttonpaint::DrawFrame(canvas, *this, bar, 0, buttonpaint::Fit::NinePatch, kStripCorner);
            if (done > 0)
                buttonpaint::DrawFrame(canvas, *this, CRect(bar.left, bar.top, bar.left + done, bar.bottom), 1,
                                       buttonpaint::Fit::NinePatch, kStripCorner);
        } else {
            // A 1-pixel track line sits 2 pixels above the bottom; the 3-pixel done bar covers it.
            canvas.FillRect(CRect(rc.left, rc.bottom - 2, rc.right, rc.bottom - 1), theme.progressLine);
            if (done > 0) canvas.FillRect(CRect(rc.left, rc.bottom - 3, rc.left + done, rc.bottom), theme.progressBar);
        }
        if (m_showText) {
            const CPoint c = rc.CenterPoint();
            // The label is m_progress itself, not scaled by m_max.
            canvas.DrawString(CString::FromInt(m_progress) + u"%",
                              CRect(c.x - kTextBoxW / 2, c.y - kTextBoxH / 2, c.x + kTextBoxW / 2, c.y + kTextBoxH / 2),
                              GetDrawFont(), GetTextColor(), kAlignCenter, kAlignVCenter, kTextNoWrap);
        }
    });
}

// Joins the factory under its own name.
ORBEL_REGISTER_CONTROL(MProgress, [](MObject* p, unsigned id, CRect rc, const char16_t*, int v, int e) {
    return static_cast<MControl*>(new MProgress(p, id, rc, v, e));
});

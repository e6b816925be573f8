/*
 * Keeps a level within [m_min, m_max] and maps it both ways to pixels. LevelAt turns the x of a
 * press into a level, which the press handler stores and reports with CN_CLICKED. DrawControl
 * paints one cell per step or, when the steps will not fit, a bar filled in proportion. Changes
 * repaint through UpdateControl, and painting goes through DrawCached.
 */
#include "ui/control/MLevelCtrl.h"

#include <algorithm>
#include <cstdint>

#include "ui/core/MCanvas.h"
#include "ui/core/MTheme.h"
#include "ui/core/PaintManager.h"

namespace {
constexpr int kCellGap = 2;
constexpr int64_t kMaxDrawnCells = 100;  // a wider range is drawn as a bar
}  // namespace

MLevelCtrl::MLevelCtrl(MObject* parent, unsigned id, CRect rect, int visible, int enabled)
    : MControlFont(parent, id, rect, u"", visible, enabled, 1) {}

void MLevelCtrl::SetLevelValue(int level) {
    level = std::clamp(level, m_min, m_max);
    if (level == m_level) return;
    m_level = level;
    UpdateControl(1, 0);
}

void MLevelCtrl::SetRangeValue(int min, int max) {
    m_min = min;
    m_max = std::max(min, max);
    m_level = std::clamp(m_level, m_min, m_max);
    UpdateControl(1, 0);
}

int MLevelCtrl::LevelAt(int x) const {
    const CRect rc = GetRect();
    const int64_t steps = int64_t{m_max} - m_min;
    if (steps <= 0 || rc.Width() <= 0) return m_min;
    // The cell under x, counted from 1: a click on a cell fills up to it.
    const int64_t at = std::clamp<int64_t>(int64_t{x} - rc.left, 0, rc.Width());
    // Rounded up, so any pixel past a cell's left edge reaches the next level: width 100, range
    // 0..5 and x 30 past the left give (150 + 99) / 100 = 2, so level 2; x at the left edge gives
    // the minimum.
    const int64_t cell = (at * steps + rc.Width() - 1) / rc.Width();
    return static_cast<int>(std::clamp<int64_t>(m_min + cell, m_min, m_max));
}

int MLevelCtrl::OnControlLButtonDown(unsigned, CPoint pt) {
    if (!IsEnabled() || !GetRect().PtInRect(pt)) return 0;
    SetLevelValue(LevelAt(pt.x));
    // Sent even when the level did not change, with the level as wParam.
    SendMessageW(CN_CLICKED, static_cast<unsigned>(m_level), 0);
    return 1;
}

void MLevelCtrl::DrawControl(HDC& hdc, CRect) {
    DrawCached(hdc, 1, 0, [this](MCanvas& canvas, const CRect& rc, int) {
        const MTheme& theme = Theme();
        const ARGB on = IsEnabled() ? theme.checkMark : theme.textDisabled;
        const int64_t steps = int64_t{m_max} - m_min;
        const int64_t filled = int64_t{m_level} - m_min;
        if (steps <= 0) return;
        // Each cell needs its gap plus one pixel, so 5 steps need a width of at least 15; a
        // narrower rect, or more than 100 steps, gets the bar.
        if (steps > kMaxDrawnCells || rc.Width() < steps * (kCellGap + 1)) {
            const auto w = static_cast<int>(rc.Width() * filled / steps);
            canvas.FillRect(rc, theme.sliderTrack);
            canvas.FillRect(CRect(rc.left, rc.top, rc.left + w, rc.bottom), on);
            return;
        }
        for (int64_t i = 0; i < steps; ++i) {
            const auto left = static_cast<int>(rc.left + rc.Width() * i / steps);
            // Cell edges come from integer division, and each cell stops kCellGap short of the
            // next: width 100 and 5 steps give cells 0..18, 20..38 and so on.
            const auto right = static_cast<int>(rc.left + rc.Width() * (i + 1) / steps) - kCellGap;
            canvas.FillRect(CRect(left, rc.top, right, rc.bottom), i < filled ? on : theme.sliderTrack);
        }
    });
}

// Joins the factory under its own name.
ORBEL_REGISTER_CONTROL(MLevelCtrl, [](MObject* p, unsigned id, CRect rc, const char16_t*, int v, int e) {
    return static_cast<MControl*>(new MLevelCtrl(p, id, rc, v, e));
});

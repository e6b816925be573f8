/*
 * Draws a grid of colour cells and tracks one selected cell. The cell colours and the background
 * image are painted into a single cached slot. The selection mark, the thumb image or a 2-pixel
 * frame without one, is drawn straight onto hdc afterwards, so moving the selection needs only
 * UpdateControl(0, 0). CellRect is the shared geometry for clicks, the cache and the mark; the
 * cache uses it after shifting cells from control to slot coordinates.
 */
#include "ui/control/CColorPalette.h"

#include <algorithm>

#include "ui/core/MCanvas.h"
#include "ui/core/MImage.h"
#include "ui/core/PaintManager.h"
#include "ui/core/SkinPath.h"

namespace {
ARGB ToArgb(COLORREF c) {
    return 0xFF000000 | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
}  // namespace

CColorPalette::CColorPalette(MObject* parent, unsigned id, CRect rect, int visible, int enabled)
    : MControlFont(parent, id, rect, u"", visible, enabled, 1), m_colors{0x0000FF, 0x0080FF, 0x00FFFF, 0x00FF00,
                                                                         0xFFFF00, 0xFF0000, 0xFF00FF, 0xFFFFFF,
                                                                         0x000080, 0x004080, 0x008080, 0x008000,
                                                                         0x808000, 0x800000, 0x800080, 0x808080} {
    m_thumb = MImage::FromFile(skin::SkinPath(u"img_palette_thumb.png"));
}

CColorPalette::~CColorPalette() = default;

void CColorPalette::SetColors(std::vector<COLORREF> colors) {
    m_colors = std::move(colors);
    // Keeps the selected index while it is still in range; m_color is not touched here.
    if (m_selected >= static_cast<int>(m_colors.size())) m_selected = -1;
    UpdateControl(1, 0);
}

void CColorPalette::SetSelectColor(COLORREF color) {
    m_color = color;
    const auto it = std::find(m_colors.begin(), m_colors.end(), color);
    // The first matching cell wins. m_color takes the colour even when no cell matches; the index
    // is then -1 and no mark is drawn.
    m_selected = it == m_colors.end() ? -1 : static_cast<int>(it - m_colors.begin());
    UpdateControl(0, 0);
}

void CColorPalette::SetThumbImage(const char16_t* file) {
    // A null or empty name drops the thumb, so the selection is then marked with the frame
    // instead.
    m_thumb = file && *file ? MImage::FromFile(skin::SkinPath(CString(file))) : nullptr;
    UpdateControl(0, 0);
}

CRect CColorPalette::CellRect(int index) const {
    const CRect rc = GetRect();
    // Counts the columns that fit, with gaps between cells but not after the last, and at least
    // one. A width of 116 gives (116 + 4) / 24 = 5, so index 7 lands in column 2, row 1, at (left
    // + 48, top + 24).
    const int columns = std::max(1, (rc.Width() + kGap) / (kCell + kGap));
    const int x = rc.left + (index % columns) * (kCell + kGap);
    const int y = rc.top + (index / columns) * (kCell + kGap);
    return {x, y, x + kCell, y + kCell};
}

int CColorPalette::OnControlLButtonDown(unsigned, CPoint pt) {
    if (!IsEnabled()) return 0;
    for (size_t i = 0; i < m_colors.size(); ++i) {
        // The first cell containing the point wins; a press in a gap or past the last cell returns
        // 0 and changes nothing.
        if (!CellRect(static_cast<int>(i)).PtInRect(pt)) continue;
        m_selected = static_cast<int>(i);
        m_color = m_colors[i];
        UpdateControl(0, 0);
        SendMessageW(CN_COLOR_CHANGED, 0, static_cast<long>(m_color));
        return 1;
    }
    return 0;
}

void CColorPalette::DrawControl(HDC& hdc, CRect) {
    DrawCached(hdc, 1, 0, [this](MCanvas& canvas, const CRect& rc, int) {
        if (m_image) canvas.DrawImage(m_image, rc);
        const CRect mine = GetRect();
        for (size_t i = 0; i < m_colors.size(); ++i) {
            CRect cell = CellRect(static_cast<int>(i));
            // CellRect works in control coordinates, and this shift puts the control's top-left at
            // the canvas origin.
            cell.OffsetRect(-mine.left, -mine.top);
            canvas.FillRect(cell, ToArgb(m_colors[i]));
        }
    });
    // The mark is drawn outside the cache, so it follows m_selected without a rebuild.
    if (!hdc || m_selected < 0) return;
    const CRect cell = CellRect(m_selected);
    if (m_thumb) {
        // Centres the thumb in the cell: a 12-pixel thumb in a 20-pixel cell sits 4 pixels in.
        const int x = cell.left + (cell.Width() - m_thumb->GetWidth()) / 2;
        const int y = cell.top + (cell.Height() - m_thumb->GetHeight()) / 2;
        hdc->DrawImage(m_thumb.get(), CRect(x, y, x + m_thumb->GetWidth(), y + m_thumb->GetHeight()));
    } else {
        hdc->DrawRect(cell, 0xFFFFFFFF, 2.0);
    }
}

ORBEL_REGISTER_CONTROL(CColorPalette, [](MObject* p, unsigned id, CRect rc, const char16_t*, int v, int e) {
    return static_cast<MControl*>(new CColorPalette(p, id, rc, v, e));
});

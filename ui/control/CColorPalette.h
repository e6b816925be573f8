// CColorPalette: a panel of preset colour cells; a click selects a cell,
// marks it with the thumb image and notifies CN_COLOR_CHANGED (COLORREF).
//
// Threads: UI thread only.
#pragma once

#include <memory>
#include <vector>

#include "ui/control/MControlFont.h"

class MImage;

class CColorPalette : public MControlFont {
public:
    static constexpr int kCell = 20;
    static constexpr int kGap = 4;

    CColorPalette(MObject* parent, unsigned id, CRect rect, int visible = 1, int enabled = 1);
    ~CColorPalette() override;
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"CColorPalette"; }

    [[nodiscard]] COLORREF GetSelectColor() const { return m_color; }
    // Selects the cell of that colour, if there is one; no notification.
    void SetSelectColor(COLORREF color);
    void SetColors(std::vector<COLORREF> colors);
    void SetThumbImage(const char16_t* file);
    // Rebuilds the drawing (after the colours or images changed).
    void UpdateControlEx() { UpdateControl(1, 0); }
    [[nodiscard]] int GetSelectedCell() const { return m_selected; }
    [[nodiscard]] CRect CellRect(int index) const;

    void DrawControl(HDC& hdc, CRect clip) override;
    int OnControlLButtonDown(unsigned flags, CPoint pt) override;

private:
    std::vector<COLORREF> m_colors;
    int m_selected = -1;
    COLORREF m_color = 0x0000FF;
    std::unique_ptr<MImage> m_thumb;
};

// CColorSelect: a row of colour choices (swatches of the group
// "clr_sel_group"); a click on one selects it and notifies
// CN_COLOR_CHANGED with its colour (COLORREF).
//
// Threads: UI thread only.
#pragma once

#include <vector>

#include "ui/control/MControlFont.h"

class CColorButton;

class CColorSelect : public MControlFont {
public:
    static constexpr int kSwatch = 24;
    static constexpr int kGap = 6;

    CColorSelect(MObject* parent, unsigned id, CRect rect, int visible = 1, int enabled = 1);
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"CColorSelect"; }

    [[nodiscard]] COLORREF GetSelectColor() const { return m_color; }
    // Checks the choice of that colour (none when absent); no notification.
    void SetSelectColor(COLORREF color);
    // Gives choice `index` a colour (extending the row as needed).
    bool SetColorIndex(int index, COLORREF color);
    [[nodiscard]] int GetChoiceCount() const { return static_cast<int>(m_swatches.size()); }
    [[nodiscard]] CColorButton* GetChoice(int index) const;

    void InitControl(PaintManager* manager) override;
    void DrawControl(HDC&, CRect) override {}
    long OnBaseMessage(unsigned ctrlId, unsigned msg, unsigned wParam, long lParam) override;

private:
    std::vector<CColorButton*> m_swatches;
    COLORREF m_color = 0x0000FF;
};

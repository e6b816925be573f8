// MLevelCtrl: a level picked by clicking: a row of cells, one per step of
// the range above its minimum, filled up to the level. A click sets the
// level of the cell under the pointer and sends CN_CLICKED.
#pragma once

#include "ui/control/MControlFont.h"

class MLevelCtrl : public MControlFont {
public:
    MLevelCtrl(MObject* parent, unsigned id, CRect rect, int visible = 1, int enabled = 1);
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"MLevelCtrl"; }

    // Kept within the range.
    void SetLevelValue(int level);
    [[nodiscard]] int GetLevelValue() const { return m_level; }
    // A maximum below the minimum becomes the minimum.
    void SetRangeValue(int min, int max);
    [[nodiscard]] int GetMinValue() const { return m_min; }
    [[nodiscard]] int GetMaxValue() const { return m_max; }
    // The level a click at x gives.
    [[nodiscard]] int LevelAt(int x) const;

    void DrawControl(HDC& hdc, CRect clip) override;
    int OnControlLButtonDown(unsigned flags, CPoint pt) override;

private:
    int m_min = 0;
    int m_max = 5;
    int m_level = 0;
};

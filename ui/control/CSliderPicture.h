// CSliderPicture: a picture that slides through the control while running:
// tiled, and moved by one pixel per tick in the direction of its mode. The
// tick is a window timer that runs only while the picture runs.
#pragma once

#include "ui/control/MPicture.h"

enum SLIDER_MODE { SLIDER_MODE_LEFT = 0, SLIDER_MODE_RIGHT = 1, SLIDER_MODE_UP = 2, SLIDER_MODE_DOWN = 3 };

class CSliderPicture : public MPicture {
public:
    CSliderPicture(MObject* parent, unsigned id, CRect rect, int visible = 1, int enabled = 1);
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"CSliderPicture"; }

    void SetRun(int run, SLIDER_MODE mode);
    [[nodiscard]] int IsRunning() const { return m_sliding; }
    // How far the picture has slid (pixels, within one image).
    [[nodiscard]] int GetOffset() const { return m_offset; }

    void InitControl(PaintManager* manager) override;
    void DrawControl(HDC& hdc, CRect clip) override;
    int OnWindowTimer(unsigned key) override;

private:
    int m_sliding = 0;
    SLIDER_MODE m_slideMode = SLIDER_MODE_LEFT;
    int m_offset = 0;
};

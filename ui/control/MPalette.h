// MPalette: a hue bar (0-360) above a saturation/lightness area with a
// thumb. The colour is HSL(hue / 360, saturation / 200, lightness / 200);
// a press or drag in the bar sets the hue, in the area the saturation
// (left to right) and the lightness (bottom to top). CN_COLOR_CHANGED with
// the colour (COLORREF) after each change by the pointer.
//
// Threads: UI thread only.
#pragma once

#include <memory>

#include "ui/control/MControlFont.h"

class MImage;

class MPalette : public MControlFont {
public:
    static constexpr int kBarHeight = 16;
    static constexpr int kGap = 4;

    MPalette(MObject* parent, unsigned id, CRect rect, int visible = 1, int enabled = 1);
    ~MPalette() override;
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"MPalette"; }

    [[nodiscard]] COLORREF GetSelectColor() const;
    // Moves hue, saturation and lightness to the colour; no notification.
    void SetSelectColor(COLORREF color);
    void SetThumbImage(const char16_t* file);
    void SetPalletHeight(int height);
    [[nodiscard]] int GetPalletHeight() const { return m_areaHeight; }
    [[nodiscard]] int GetHue() const { return m_hue; }
    [[nodiscard]] int GetSaturation() const { return m_saturation; }
    [[nodiscard]] int GetLightness() const { return m_lightness; }
    [[nodiscard]] CString GetGroupName() const { return u"clr_palette_group"; }

    // HSL (hue 0-360, saturation and lightness 0-200) to COLORREF and back.
    [[nodiscard]] static COLORREF HslToColor(int hue, int saturation, int lightness);
    static void ColorToHsl(COLORREF color, int& hue, int& saturation, int& lightness);

    void DrawControl(HDC& hdc, CRect clip) override;
    int OnControlLButtonDown(unsigned flags, CPoint pt) override;
    int OnControlLButtonUp(unsigned flags, CPoint pt) override;
    int OnControlMouseMove(unsigned flags, CPoint pt) override;

private:
    [[nodiscard]] CRect BarRect() const;
    [[nodiscard]] CRect AreaRect() const;
    void Pick(CPoint pt);

    int m_hue = 180;
    int m_saturation = 200;
    int m_lightness = 120;
    int m_areaHeight = 150;
    int m_dragging = 0;  // 0 none, 1 the bar, 2 the area
    std::unique_ptr<MImage> m_thumb;
};

// BatteryCtrl: a battery gauge: an outline image, a fill image cut to the
// level, and either the level as "NN%" over the outline or, while charging,
// a charging icon beside it. Without its images it draws a plain gauge.
#pragma once

#include <memory>

#include "ui/control/MControlFont.h"

class BatteryCtrl : public MControlFont {
public:
    // Battery states of SetBatteryInfo.
    static constexpr int kStateIdle = 0;
    static constexpr int kStateCharging = 1;

    BatteryCtrl(MObject* parent, unsigned id, CRect rect, int visible = 1, int enabled = 1);
    ~BatteryCtrl() override;
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"BatteryCtrl"; }

    // The outline: SetImage(file, count) of the base class.
    using MControlFont::SetImage;
    // The fill and the charging icon, skin files owned by the control.
    void SetBatteryIcon(const char16_t* fillFile, const char16_t* chargingFile);
    // Level (kept within 0..100) and state; rebuilds when either changed.
    void SetBatteryInfo(int level, int state);
    [[nodiscard]] int GetLevel() const { return m_level; }
    [[nodiscard]] int GetState() const { return m_state; }
    // The width of the fill drawn for the current level (0 while charging).
    [[nodiscard]] int GetFillWidth() const;

    void DrawControl(HDC& hdc, CRect clip) override;

private:
    void PaintGauge(MCanvas& canvas, const CRect& rc);
    [[nodiscard]] CSize OutlineSize() const;

    int m_level = 100;
    int m_state = kStateIdle;
    std::unique_ptr<MImage> m_fill;
    std::unique_ptr<MImage> m_charging;
    CString m_fillFile;
    CString m_chargingFile;
};

// CHelpButton: one image stretched over the control; hovering shows its
// title as a balloon below-left of it. No notifications.
#pragma once

#include "ui/control/MControlFont.h"

class CHelpButton : public MControlFont {
public:
    CHelpButton(MObject* parent, unsigned id, CRect rect, const char16_t* title, int visible = 1, int enabled = 1);
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"CHelpButton"; }
    [[nodiscard]] bool IsBalloonShown() const { return m_balloonShown; }

    void DrawControl(HDC& hdc, CRect clip) override;
    int OnControlMouseMove(unsigned flags, CPoint pt) override;

private:
    bool m_balloonShown = false;
};

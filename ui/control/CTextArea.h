// CTextArea: an area (a fill blended over the background with a
// transparency running from one edge to the other, or an opaque fill with a
// frame) that also draws its title in the control's font and alignment.
#pragma once

#include "ui/control/MControlFont.h"

class CTextArea : public MControlFont {
public:
    CTextArea(MObject* parent, unsigned id, CRect rect, const char16_t* title, int visible = 1, int enabled = 1);
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"CTextArea"; }

    // Transparency percentages at the start and the end (0 = opaque).
    void SetTransparent(int startAlpha, int endAlpha, COLORREF color);
    void SetFrame(int on, ARGB color, int = 0);
    void SetOrientation(int vertical) { m_vertical = vertical; }
    void SetControlTitle(const char16_t* title) override;

    void DrawControl(HDC& hdc, CRect clip) override;

private:
    int m_vertical = 1;
    int m_startAlpha = 80;
    int m_endAlpha = 80;
    COLORREF m_fill = 0xFFFFFF;
    int m_frame = 0;
    ARGB m_frameColor = 0xFF050505;
};

// CColorCombo: a combo-like button showing the current colour in an area
// beside an arrow that points down, or up while its picker is open. A
// click notifies CN_CLICKED; the owner opens whatever picker it uses.
//
// Threads: UI thread only.
#pragma once

#include "ui/control/MButton.h"

class CColorCombo : public MButton {
public:
    CColorCombo(MObject* parent, unsigned id, CRect rect, int visible = 1, int enabled = 1);
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"CColorCombo"; }

    void SetAreaColor(COLORREF color);
    [[nodiscard]] COLORREF GetAreaColor() const { return m_color; }
    void SetIsOpen(bool open);
    [[nodiscard]] bool IsOpen() const { return m_open; }

protected:
    void PaintSlot(MCanvas& canvas, const CRect& rc, int slot) override;

private:
    COLORREF m_color = 0x0000FF;
    bool m_open = false;
};

// CTextButton: a push button that is only its text, in one colour per state
// (normal, hover, pressed, disabled), placed by its alignment.
#pragma once

#include "ui/control/MButton.h"

class CTextButton : public MButton {
public:
    CTextButton(MObject* parent, unsigned id, CRect rect, const char16_t* title, int visible = 1, int enabled = 1);
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"CTextButton"; }
    void SetTextButtonColor(ARGB normal, ARGB hover, ARGB pressed, ARGB disabled);

protected:
    void PaintSlot(MCanvas& canvas, const CRect& rc, int slot) override;

private:
    ARGB m_colors[4];
};

// UpgradeButton: a push button that carries a red "1" badge at its top-right
// corner while an upgrade is flagged.
#pragma once

#include "ui/control/MButton.h"

class UpgradeButton : public MButton {
public:
    UpgradeButton(MObject* parent, unsigned id, CRect rect, const char16_t* title, int visible = 1, int enabled = 1);
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"UpgradeButton"; }
    void SetUpgradeStatus(int status);
    [[nodiscard]] int GetUpgradeStatus() const { return m_status; }

protected:
    void PaintSlot(MCanvas& canvas, const CRect& rc, int slot) override;

private:
    int m_status = 0;
};

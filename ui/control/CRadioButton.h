// CRadioButton: a check box that belongs to a group: the radio buttons of
// one owner with the same class name and group name (exact, case-sensitive)
// hold at most one check between them. A click only ever checks it.
#pragma once

#include "ui/control/CCheckButton.h"

class CRadioButton : public CCheckButton {
public:
    using CCheckButton::CCheckButton;
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"RadioButton"; }

    void SetGroupName(const char16_t* name) { m_group = name ? name : u""; }
    [[nodiscard]] CString GetGroupName() const { return m_group; }
    // Unchecks the other members of the group.
    void ResetGroupCheck();
    // Enabled buttons only; a change resets the group (also an uncheck).
    int SetCheck(int check) override;
    // Sets the check without touching the group, enabled or not.
    void SetControlCheck(int check);

protected:
    void OnClick() override;
    void OnCheckKey() override;
    void PaintTitle(MCanvas& canvas, const CRect& box, ARGB color) override;
    [[nodiscard]] int PlainMark(int slot) const override { return slot >= 4 ? 3 : 2; }

private:
    CString m_group;
};

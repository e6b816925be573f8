// DPIControl: one row of a resolution-step list: a check box (the
// "btn_checkbox.png" strip), a colour swatch and the value. A press on the
// row checks it and clears the other rows of its group name under the same
// owner, as radio buttons do, and sends CN_CLICKED.
#pragma once

#include "ui/control/MPanel.h"

class DPIControl : public MPanel {
public:
    DPIControl(MObject* parent, unsigned id, CRect rect, int visible = 1);
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"DPIControl"; }

    void SetDPIValue(int value);
    [[nodiscard]] int GetDPIValue() const { return m_value; }
    void SetColor(COLORREF color);
    [[nodiscard]] COLORREF GetColor() const { return m_color; }
    // Checking clears the rest of the group.
    void SetCheck(int check);
    [[nodiscard]] int GetCheck() const { return m_check; }
    void SetGroupName(const char16_t* name) { m_group = name ? name : u""; }
    [[nodiscard]] CString GetGroupName() const { return m_group; }
    // Clears the check of the other rows of the group.
    void ResetGroupCheck();

    void DrawControl(HDC& hdc, CRect clip) override;
    int OnControlMouseMove(unsigned flags, CPoint pt) override;
    int OnControlLButtonDown(unsigned flags, CPoint pt) override;

private:
    void SetHover(int hover);

    int m_value = 0;
    COLORREF m_color = 0x0000FF;
    int m_check = 0;
    int m_hover = 0;
    CString m_group;
};

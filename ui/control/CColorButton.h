// CColorButton: a colour swatch of a row of presets, checked like a radio
// button inside its group (same group name, same parent). CN_PRESSED on a
// press (which checks it), CN_CLICKED when released inside.
//
// Threads: UI thread only.
#pragma once

#include "ui/control/MControlFont.h"

class CColorButton : public MControlFont {
public:
    CColorButton(MObject* parent, unsigned id, CRect rect, int visible = 1, int enabled = 1);
    // The group is made of the controls of this class name.
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"ColorButton"; }

    void SetColor(COLORREF color);
    [[nodiscard]] COLORREF GetColor() const { return m_color; }
    int SetCheck(int check);
    [[nodiscard]] int GetCheck() const { return m_checked; }
    void SetControlCheck(int check);
    // Unchecks every other swatch of the group, shown or not.
    void ResetGroupCheck();
    void SetGroupName(const char16_t* name) { m_group = name ? name : u""; }
    [[nodiscard]] const CString& GetGroupName() const { return m_group; }
    void SetVisibleBorder(bool border);
    [[nodiscard]] int GetState() const { return m_state; }

    void SetControlEnabled(int enabled) override;
    void DrawControl(HDC& hdc, CRect clip) override;
    int OnControlMouseMove(unsigned flags, CPoint pt) override;
    int OnControlLButtonDown(unsigned flags, CPoint pt) override;
    int OnControlLButtonUp(unsigned flags, CPoint pt) override;

private:
    bool SetState(int state);
    void PaintSlot(MCanvas& canvas, const CRect& rc, int slot);

    int m_state = 0;
    int m_checked = 0;
    COLORREF m_color = 0xFFFFFF;
    bool m_border = false;
    CString m_group;
};

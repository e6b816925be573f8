// MenuItem: one row of a popup menu (MenuWnd): a title with an optional
// icon, a separator line, or a checkable row. A normal row notifies
// CN_CLICKED once, when a press is released inside it (the menu then
// closes). A checkable row toggles on that release and notifies
// CN_CHECK_BY_KEY with the new check state (lParam 1), and the menu stays
// open; inside a named group a row is only ever checked by a click.
//
// States: 0 normal, 1 hover, 2 pressed or checked, 3 disabled, 6 checked
// and hovered, 7 checked and disabled; each has a slot of the cache.
//
// Threads: UI thread only.
#pragma once

#include <memory>

#include "ui/control/MControlFont.h"

class MenuWnd;

class MenuItem : public MControlFont {
public:
    MenuItem(MObject* parent, unsigned id, CRect rect, const char16_t* title, int visible = 1, int enabled = 1);
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"MenuItem"; }

    int SetCheck(int check);
    [[nodiscard]] int GetCheck() const { return m_check; }
    void SetControlCheck(int check);
    void SetCheckable(int checkable) { m_checkable = checkable; }
    [[nodiscard]] int IsCheckable() const { return m_checkable; }
    [[nodiscard]] int IsHover() const { return m_state == 1 || m_state == 6; }
    [[nodiscard]] int IsSeparator() const { return m_separator; }
    void SetSeparator(int separator) { m_separator = separator; }
    void SetFrameWidth(int width) { m_frameWidth = width; }
    void SetGroupName(const CString& name) { m_group = name; }
    [[nodiscard]] CString GetGroupName() const { return m_group; }
    [[nodiscard]] CString GetGroupValue() const { return {}; }
    [[nodiscard]] CString GetValue() const { return GetControlTitle(); }
    void SetPopupMenu(MenuWnd* menu) { m_popup = menu; }
    [[nodiscard]] MenuWnd* GetPopupMenu() const { return m_popup; }
    [[nodiscard]] int IsPopup() const { return m_popup != nullptr; }
    void SetIconColumnWidth(int width) { m_iconColumn = width; }
    void SetHoverColor(ARGB color) { m_hoverColor = color; }
    [[nodiscard]] int GetState() const { return m_state; }

    void DrawControl(HDC& hdc, CRect clip) override;
    void SetControlEnabled(int enabled) override;
    int OnControlMouseMove(unsigned flags, CPoint pt) override;
    int OnControlLButtonDown(unsigned flags, CPoint pt) override;
    int OnControlLButtonUp(unsigned flags, CPoint pt) override;

private:
    bool SetState(int state);
    [[nodiscard]] int RestingState() const { return m_check ? 2 : 0; }
    [[nodiscard]] int HoverState() const { return m_checkable && m_check ? 6 : 1; }
    void PaintSlot(MCanvas& canvas, const CRect& rc, int slot);

    int m_state = 0;
    int m_check = 0;
    int m_checkable = 0;
    int m_separator = 0;
    bool m_pressing = false;
    CString m_group;
    MenuWnd* m_popup = nullptr;
    int m_iconColumn = 30;
    int m_frameWidth = 0;
    ARGB m_hoverColor = 0xFFC95100;
};

// CCheckButton: a check box: eight states (0-3 normal, hover, pressed,
// disabled while unchecked, 4-7 the same while checked), each a slot of its
// cache and a frame of its strip. A click toggles it (CN_CLICKED); Space on
// the focused box toggles it too (CN_CHECK_BY_KEY, lParam = the new check).
#pragma once

#include "ui/control/MControlFont.h"

class CCheckButton : public MControlFont {
public:
    CCheckButton(MObject* parent, unsigned id, CRect rect, const char16_t* title, int visible = 1, int enabled = 1);
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"CCheckButton"; }

    // Enabled boxes only; returns the check state after the call.
    virtual int SetCheck(int check);
    [[nodiscard]] int GetCheck() const { return m_check; }
    [[nodiscard]] int GetState() const { return m_state; }
    using MControlFont::SetImage;
    void SetControlTitle(const char16_t* title) override;

    void DrawControl(HDC& hdc, CRect clip) override;
    int OnControlMouseMove(unsigned flags, CPoint pt) override;
    int OnControlLButtonDown(unsigned flags, CPoint pt) override;
    int OnControlLButtonUp(unsigned flags, CPoint pt) override;
    int OnControlKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    void SetControlEnabled(int enabled) override;
    int SetControlFocus(int focus) override;

protected:
    // What a completed press inside does (toggle and CN_CLICKED).
    virtual void OnClick();
    // What Space or the accelerator does (toggle and CN_CHECK_BY_KEY).
    virtual void OnCheckKey();
    // The resting state for the check and whether the pointer is over it.
    [[nodiscard]] int RestState(bool hover) const { return (m_check ? 4 : 0) + (hover ? 1 : 0); }
    void SetState(int state);
    // Where the title goes in a slot.
    virtual void PaintTitle(MCanvas& canvas, const CRect& box, ARGB color);
    // The plain mark drawn without a strip (see buttonpaint::DrawFrame).
    [[nodiscard]] virtual int PlainMark(int slot) const { return slot >= 4 ? 1 : 0; }

    int m_check = 0;
    int m_state = 0;
    int m_pressing = 0;
    int m_focusMark = 0;
};

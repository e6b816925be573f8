// CSwitchButton: an on/off switch drawn from one of two strips (on, off) of
// four frames each; a click toggles it and sends CN_CLICKED with lParam = the
// new state. No key of its own.
#pragma once

#include <memory>

#include "ui/control/MControlFont.h"

class MImage;

class CSwitchButton : public MControlFont {
public:
    CSwitchButton(MObject* parent, unsigned id, CRect rect, int visible = 1, int enabled = 1);
    ~CSwitchButton() override;
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"CSwitchButton"; }

    // (The single strip of the base class is not drawn by a switch.)
    using MControlFont::SetImage;
    // Both strips from the skin folder, owned by the switch; false when one
    // cannot be loaded (that side then draws a plain switch).
    bool SetImage(const char16_t* onFile, const char16_t* offFile, int count);
    void SetCheck(int check);
    [[nodiscard]] int GetCheck() const { return m_check; }
    [[nodiscard]] int GetState() const { return m_state; }

    void DrawControl(HDC& hdc, CRect clip) override;
    int OnControlMouseMove(unsigned flags, CPoint pt) override;
    int OnControlLButtonDown(unsigned flags, CPoint pt) override;
    int OnControlLButtonUp(unsigned flags, CPoint pt) override;
    void SetControlEnabled(int enabled) override;

private:
    void SetState(int state);
    void PaintSlot(MCanvas& canvas, const CRect& rc, int slot);

    std::unique_ptr<MImage> m_on;
    std::unique_ptr<MImage> m_off;
    CString m_onFile;
    CString m_offFile;
    int m_count = 4;
    int m_check = 0;
    int m_state = 0;
    int m_pressing = 0;
};

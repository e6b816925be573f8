// MButton: the reference push button. One state (0 normal, 1 hover, 2
// pressed, 3 disabled) picks a slot of its four-slot cache, so a hover or a
// press only copies another slot. CN_PRESSED on a press, CN_CLICKED when the
// press is released inside; Space and Enter on the focused button click it
// once (autorepeat ignored).
#pragma once

#include <memory>

#include "ui/control/MControlFont.h"

class MImage;

class MButton : public MControlFont {
public:
    enum State { kNormal = 0, kHover = 1, kPressed = 2, kDisabled = 3 };

    MButton(MObject* parent, unsigned id, CRect rect, const char16_t* title, int visible = 1, int enabled = 1);
    ~MButton() override;
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"MButton"; }

    // Nine-patch corner of the strip's frames.
    void SetFrameSize(int corner);
    // The text box in control coordinates (instead of the whole control).
    void SetTextRect(CRect rc);
    // An icon strip from the skin folder, owned by the button; false (and no
    // icon) when it cannot be loaded.
    bool SetIconImage(const char16_t* file, int count);
    [[nodiscard]] int GetState() const { return m_state; }

    void DrawControl(HDC& hdc, CRect clip) override;
    int OnControlMouseMove(unsigned flags, CPoint pt) override;
    int OnControlLButtonDown(unsigned flags, CPoint pt) override;
    int OnControlLButtonUp(unsigned flags, CPoint pt) override;
    int OnControlKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    void SetControlEnabled(int enabled) override;
    void SetControlTitle(const char16_t* title) override;

protected:
    // The cache's slots and the one shown now.
    [[nodiscard]] virtual int SlotCount() const { return 4; }
    [[nodiscard]] virtual int ShownSlot() const { return m_state; }
    // Paints slot `slot` (the background under the control is already in).
    virtual void PaintSlot(MCanvas& canvas, const CRect& rc, int slot);
    // A completed click (mouse or key): CN_CLICKED by default.
    virtual void OnClick();
    // Changes the state; repaints (without rebuilding) when it changed.
    bool SetState(int state);
    void PaintIcon(MCanvas& canvas, const CRect& rc, int slot, int dx, int dy);
    [[nodiscard]] CRect TextBox(const CRect& rc) const;

    int m_state = kNormal;
    int m_corner = 10;
    CRect m_textRect;
    bool m_hasTextRect = false;
    std::unique_ptr<MImage> m_icon;
    int m_iconCount = 1;
    bool m_handCursor = true;  // the hand over the button
};

// CImageButton: a button of images only: the strip at its natural size, an
// optional icon, no text. With a balloon mode its title shows as a balloon
// beside it while hovered.
class CImageButton : public MButton {
public:
    enum AIRBLADDER_MODE { kNoBalloon = 0, kBalloonRight = 1, kBalloonLeft = 2 };
    using MButton::MButton;
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"CImageButton"; }
    void SetAlrBladderMode(int mode) { m_balloonMode = mode; }
    int OnControlMouseMove(unsigned flags, CPoint pt) override;

protected:
    void PaintSlot(MCanvas& canvas, const CRect& rc, int slot) override;

private:
    int m_balloonMode = kNoBalloon;
};

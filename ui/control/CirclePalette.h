// CirclePalette: the colour wheel of the lighting page. A press or a drag
// moves a 10 x 10 thumb within 65 pixels of the centre; the colour is read
// from the wheel's own image at the thumb (never from the screen, which a
// tip or another window may cover) and reported with CN_COLOR_CHANGED
// (lParam = the colour as COLORREF).
//
// Threads: UI thread only.
#pragma once

#include "ui/control/MControlFont.h"

class CirclePalette : public MControlFont {
public:
    static constexpr int kRadius = 65;
    static constexpr int kThumbSize = 10;
    // Moves of a drag this small (on both axes) are ignored.
    static constexpr int kDragSlack = 5;

    CirclePalette(MObject* parent, unsigned id, CRect rect, int visible = 1, int enabled = 1);
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"CirclePalette"; }

    [[nodiscard]] COLORREF GetSelectColor() const { return m_color; }
    // Moves the thumb to pt (client coordinates); 0 when pt is too far from
    // the centre or the thumb is already there.
    int MoveThumbPos(CPoint pt);
    [[nodiscard]] int GetDistanse(CPoint pt) const;
    [[nodiscard]] CRect GetThumbRect() const { return m_thumb; }
    [[nodiscard]] int GetDragState() const { return m_drag; }
    // The wheel's colour at a client point, read from its image (or, with
    // no image, from the hue and saturation the point stands for).
    [[nodiscard]] COLORREF ColorAt(CPoint pt) const;

    void SetControlRect(CRect rc) override;
    void DrawControl(HDC& hdc, CRect clip) override;
    int OnControlLButtonDown(unsigned flags, CPoint pt) override;
    int OnControlLButtonUp(unsigned flags, CPoint pt) override;
    int OnControlMouseMove(unsigned flags, CPoint pt) override;

private:
    [[nodiscard]] CPoint Centre() const;
    void PlaceInitialThumb();

    CRect m_thumb;
    bool m_thumbPlaced = false;
    int m_drag = 0;  // 0 idle, 1 over the thumb, 2 dragging
    bool m_pressing = false;
    CPoint m_lastPick;
    COLORREF m_color = 0x0000FF;
};

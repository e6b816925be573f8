// MScroll: the scroll bar a panel or list keeps along its right (vertical)
// or bottom (horizontal) edge: a position in 0..range shown as a thumb in a
// track, with optional arrow zones at both ends. It is moved by dragging the
// thumb, by a click on the track (one page towards the point), by a click on
// an arrow (one line step), by the wheel and by the arrow and page keys of
// its owner; every move by the user sends CN_POS_CHANGED (wParam = the
// position). CScrollVertical and CScrollHorizontal fix the orientation.
//
// An empty range (a list that emptied) puts the thumb at the start, leaves
// the bar not needed and notifies nothing; the layout arithmetic runs in 64
// bits, multiplying before dividing, and the thumb never leaves the track.
#pragma once

#include "ui/control/MControlFont.h"

class MScroll : public MControlFont {
public:
    MScroll(MObject* parent, unsigned id, CRect rect, bool vertical, int visible = 1, int enabled = 1);
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"MScroll"; }

    // range, position, page (0: derived from the bar's length) and line step.
    void SetScrollInfo(int range, int pos, int page, int step);
    // page (0: derived) and the length of each arrow zone (0: no arrows).
    void SetScrollSize(int page, int arrow);
    void SetScrollMaxRange(int range) { SetRange(range); }
    [[nodiscard]] int GetScrollMaxRange() const { return m_range; }
    // Without notification.
    void SetScrollCurrentPos(int pos) { SetPos(pos, false); }
    // With CN_POS_CHANGED when it changed.
    void SetScrollCurrentPosEx(int pos) { SetPos(pos, true); }
    [[nodiscard]] int GetScrollCurrentPos() const { return m_pos; }
    // Puts the thumb at the end of the track (the position becomes range).
    void SetScrollFinalPos();
    // Moves by n line steps within 0..range; true when the position changed.
    bool ScrollRow(int n);
    // True while a CN_POS_CHANGED of this bar is being handled.
    [[nodiscard]] bool IsChangeing() const { return m_changing; }

    void SetRange(int range);
    [[nodiscard]] int GetRange() const { return m_range; }
    // Clamped to 0..range; notifies CN_POS_CHANGED when asked and changed.
    void SetPos(int pos, bool notify = false);
    [[nodiscard]] int GetPos() const { return m_pos; }
    void SetStep(int step) { m_step = step > 0 ? step : 1; }
    [[nodiscard]] int GetStep() const { return m_step; }
    [[nodiscard]] int GetPage() const { return m_page; }
    [[nodiscard]] bool IsVertical() const { return m_vertical; }
    // Whether the page is smaller than the range; a bar not needed ignores
    // the mouse.
    [[nodiscard]] bool IsNeeded() const { return m_needed; }
    // The thumb's rect for the current position and range.
    [[nodiscard]] CRect GetThumbRect() const;
    // 0 normal, 1 hovered, 2 dragged.
    [[nodiscard]] int GetThumbState() const { return m_thumbState; }
    // Moves the thumb by d pixels along the track (kept inside it) and sets
    // the position from where it lands; notifies when the position changed.
    // Returns the distance actually moved.
    int MoveRange(int d);

    void InitControl(PaintManager* manager) override;
    void SetControlRect(CRect rc) override;
    void DrawControl(HDC& hdc, CRect clip) override;
    int OnControlLButtonDown(unsigned flags, CPoint pt) override;
    int OnControlMouseMove(unsigned flags, CPoint pt) override;
    int OnControlLButtonUp(unsigned flags, CPoint pt) override;
    int OnControlScroll(int bar, unsigned dir, CPoint pt) override;

private:
    // Recomputes page, thumb length and offset from range, position and rect.
    void Layout();
    void Notify();
    void SetThumbState(int state);
    void LoadSkin();
    void PaintSlot(MCanvas& canvas, const CRect& rc, int slot);
    [[nodiscard]] int Length() const;
    [[nodiscard]] int Along(CPoint pt) const { return m_vertical ? pt.y : pt.x; }
    [[nodiscard]] int Start() const;

    bool m_vertical = true;
    int m_range = 1000;
    int m_pos = 0;
    int m_page = 0;
    bool m_pageDerived = true;
    int m_step = 10;
    int m_arrow = 0;
    int m_thumbLength = 0;
    int m_thumbOffset = 0;  // from the start of the track
    bool m_needed = false;
    int m_thumbState = 0;
    int m_anchor = 0;
    bool m_changing = false;
};

class CScrollVertical : public MScroll {
public:
    CScrollVertical(MObject* parent, unsigned id, CRect rect, int visible = 1, int enabled = 1)
        : MScroll(parent, id, rect, true, visible, enabled) {}
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"CScrollVertical"; }
};

class CScrollHorizontal : public MScroll {
public:
    CScrollHorizontal(MObject* parent, unsigned id, CRect rect, int visible = 1, int enabled = 1)
        : MScroll(parent, id, rect, false, visible, enabled) {}
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"CScrollHorizontal"; }
};

// MSlider: a horizontal slider over min..max: a two-row track image (empty
// above, filled below) and a four-frame thumb. A press jumps the thumb to
// the point and drags it (CN_POS_CHANGED, wParam = the value); every release
// and every wheel step that moves it sends CN_CLICKED.
#pragma once

#include "ui/control/MControlFont.h"

class MSlider : public MControlFont {
public:
    MSlider(MObject* parent, unsigned id, CRect rect, int visible = 1, int enabled = 1);
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"MSlider"; }

    // Clamped to min..max; no notification. Returns the progress.
    int SetProgress(int progress);
    [[nodiscard]] int GetProgress() const { return m_progress; }
    // A maximum below the minimum lowers the minimum with it (and a minimum
    // above the maximum raises the maximum); the progress stays in range.
    void SetMaxProgress(int max);
    [[nodiscard]] int GetMaxProgress() const { return m_max; }
    void SetMinProgress(int min);
    [[nodiscard]] int GetMinProgress() const { return m_min; }
    // The track: one image of two equal rows.
    using MControlFont::SetImage;
    // The thumb: a four-frame strip; its frame size becomes the thumb size.
    void SetThumbImage(const char16_t* file);
    void SetShowText(int show);
    void SetScale(int scale) { m_scale = scale; }
    // Sets the value from a point on the track; notifies when it changed.
    void MoveThumbPos(CPoint pt);
    [[nodiscard]] CRect GetThumbRect() const;
    [[nodiscard]] int GetState() const { return m_state; }

    void InitControl(PaintManager* manager) override;
    void SetControlRect(CRect rc) override;
    void SetControlEnabled(int enabled) override;
    void DrawControl(HDC& hdc, CRect clip) override;
    int OnControlMouseMove(unsigned flags, CPoint pt) override;
    int OnControlLButtonDown(unsigned flags, CPoint pt) override;
    int OnControlLButtonUp(unsigned flags, CPoint pt) override;
    int OnControlScroll(int bar, unsigned dir, CPoint pt) override;

private:
    void LoadThumb();
    [[nodiscard]] int ThumbOffset() const;
    void SetState(int state);
    void PaintSlot(MCanvas& canvas, const CRect& rc, int slot);

    int m_min = 0;
    int m_max = 10;
    int m_progress = 0;
    int m_state = 0;
    int m_showText = 1;
    int m_scale = 1;
    bool m_pressing = false;
    CString m_thumbPath;
    MImage* m_thumb = nullptr;
    CSize m_thumbSize{36, 36};
};

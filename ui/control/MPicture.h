// MPicture: one image (frame 0 of the control's image) drawn by a show
// mode: natural size placed by the control's alignment, tiled from the
// top-left, stretched, or as a nine-patch (one corner size, or four
// margins). A custom rect, relative to the control, replaces the control's
// own area as the box the picture is drawn in.
#pragma once

#include "ui/control/MControlFont.h"

enum enumShowMode {
    SHOW_MODE_NORMAL = 0,     // natural size, placed by the alignment
    SHOW_MODE_TILE = 1,       // repeated from the top-left, the last row and column cut
    SHOW_MODE_STRETCH = 2,    // stretched over the box
    SHOW_MODE_FRAME = 3,      // nine-patch with one corner size
    SHOW_MODE_FRAME_MID = 4,  // nine-patch with four margins
};

class MPicture : public MControlFont {
public:
    MPicture(MObject* parent, unsigned id, CRect rect, int visible = 1, int enabled = 1);
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"MPicture"; }

    void SetShowMode(enumShowMode mode, int corner = 4);
    // The four nine-patch margins; selects SHOW_MODE_FRAME_MID.
    void SetShowModeMID(int left, int top, int right, int bottom);
    [[nodiscard]] enumShowMode GetShowMode() const { return m_mode; }
    [[nodiscard]] int GetCorner() const { return m_corner; }
    // Relative to the control's top-left; an empty rect gives the control's
    // whole area back.
    void SetCustomRect(CRect rc);
    // The box the picture is drawn in, in window coordinates.
    [[nodiscard]] CRect GetPictureBox() const;
    // Where the image lands in SHOW_MODE_NORMAL (window coordinates); empty
    // without an image.
    [[nodiscard]] CRect GetNaturalRect() const;

    void DrawControl(HDC& hdc, CRect clip) override;

protected:
    // Draws the picture into box (cache coordinates).
    void PaintPicture(MCanvas& canvas, const CRect& box);

    enumShowMode m_mode = SHOW_MODE_NORMAL;
    int m_corner = 4;
    CRect m_margins;  // left, top, right, bottom of SHOW_MODE_FRAME_MID
    CRect m_custom;
};

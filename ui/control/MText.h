// MText: a label. Its title is drawn in the control's font, colour and
// alignment over the background under it (or over a solid colour); one
// substring of it (the mark) may stand out in a colour of its own, every
// piece may carry a one-pixel shadow, an optional icon (the control's image,
// one frame) sits at the left edge, and the text is one line (optionally cut
// with an ellipsis) or wrapped over several lines. A vertical scroll bar
// child with id 1, when the owner adds one, is kept at the right edge and
// its moves repaint the label.
#pragma once

#include "ui/control/MControlFont.h"

class MText : public MControlFont {
public:
    MText(MObject* parent, unsigned id, CRect rect, const char16_t* title, int visible = 1);
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"MText"; }

    // The mark alone; colour and start index stay.
    void SetMarkText(const char16_t* mark);
    // The mark, its colour and the character index the search starts from.
    void SetMarkText(const char16_t* mark, ARGB color, int from);
    void SetMarkText(const char16_t* title, const char16_t* mark, ARGB color, int from);
    // Title and mark in one step, the mark colour kept.
    void SetTitleMarkText(const char16_t* title, const char16_t* mark, int from);
    [[nodiscard]] CString GetMarkText() const { return m_mark; }
    // A solid background in that colour instead of what lies under the label.
    void EnableTextBack(int enable, ARGB color);
    // A copy of the text one pixel right and down in that colour under it.
    void EnableShadow(int enable, ARGB color);
    // Wrapped lines instead of one.
    void SetMultiLine(int multiLine);
    [[nodiscard]] int IsMultiLine() const { return m_multiLine; }
    // A single line too long for the label ends in an ellipsis.
    void SetEllipsis(int ellipsis);
    [[nodiscard]] int GetVirtualHeight() const { return 0; }

    // The title piece by piece as drawn: the text before the mark, the mark
    // and the rest, or the whole title as the first piece when there is no
    // mark in it (from the start index on).
    struct Pieces {
        CString before;
        CString mark;
        CString after;
        bool marked = false;
    };
    [[nodiscard]] Pieces SplitTitle() const;

    void SetControlTitle(const char16_t* title) override;
    void SetTextColor(ARGB color) override;
    void SetControlRect(CRect rc) override;
    void DrawControl(HDC& hdc, CRect clip) override;
    long OnBaseMessage(unsigned ctrlId, unsigned msg, unsigned wParam, long lParam) override;

private:
    void PaintLabel(MCanvas& canvas, const CRect& rc);
    void PlaceScrollBar();
    // Rebuilds the cache when changed is true.
    void Changed(bool changed);

    CString m_mark;
    ARGB m_markColor = 0xFFED801B;
    int m_markFrom = 0;
    int m_textBack = 0;
    ARGB m_textBackColor = 0xFF008000;
    int m_shadow = 0;
    ARGB m_shadowColor = 0xFF505050;
    int m_multiLine = 0;
    int m_ellipsis = 0;
};

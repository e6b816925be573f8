// DListBox: the list box the program's profile and macro lists use: the
// MListBox rows 32 pixels high, and an edit-field frame (SetEditImage)
// under the row being renamed. No double-click notification: a double
// click counts as a second press.
//
// Threads: UI thread only.
#pragma once

#include <memory>

#include "ui/control/MListBox.h"

class MImage;

class DListBox : public MListBox {
public:
    static constexpr int kRowHeight = 32;

    DListBox(MObject* parent, unsigned id, CRect rect, int visible = 1);
    ~DListBox() override;
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"DListBox"; }

    // The edit-field frame strip (frame 0 is drawn), from the skin folder.
    void SetEditImage(const char16_t* file, int count);

    int OnControlLButtonDblClk(unsigned flags, CPoint pt) override { return OnControlLButtonDown(flags, pt); }

protected:
    void PaintEditedRow(MCanvas& canvas, const CRect& rc) override;

private:
    std::unique_ptr<MImage> m_editImage;
    int m_editImageCount = 1;
};

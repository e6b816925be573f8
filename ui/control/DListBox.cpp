#include "ui/control/DListBox.h"

#include <algorithm>

#include "ui/core/MCanvas.h"
#include "ui/core/MImage.h"
#include "ui/core/PaintManager.h"
#include "ui/core/SkinPath.h"
#include "ui/render/MRender.h"

namespace {
constexpr int kEditFrameCorner = 6;
// The frame starts a little left of the text and stops short of the edge.
constexpr int kEditFrameLead = 3;
constexpr int kEditFrameTrail = 6;
// The rename edit's fill (COLORREF): the dark blue of the edit frame.
constexpr COLORREF kEditBack = 0x351806;
}  // namespace

DListBox::DListBox(MObject* parent, unsigned id, CRect rect, int visible)
    : MListBox(parent, id, rect, visible, kRowHeight) {
    m_editBack = kEditBack;
}

DListBox::~DListBox() = default;

void DListBox::SetEditImage(const char16_t* file, int count) {
    m_editImage = MImage::FromFile(skin::SkinPath(CString(file)));
    m_editImageCount = std::max(1, count);
    UpdateControl(1, 0);
}

void DListBox::PaintEditedRow(MCanvas& canvas, const CRect& rc) {
    if (!m_editImage) return;
    const int frameWidth = m_editImage->GetWidth() / m_editImageCount;
    HDC hdc = &canvas;
    MRender::DrawImageFrame(
        hdc, m_editImage.get(),
        CRect(rc.left + m_textMargin - kEditFrameLead, rc.top, rc.right - kEditFrameTrail, rc.bottom), 0, 0, frameWidth,
        m_editImage->GetHeight(), kEditFrameCorner);
}

// Joins the factory under its own name.
ORBEL_REGISTER_CONTROL(DListBox, [](MObject* p, unsigned id, CRect rc, const char16_t*, int v, int) {
    return static_cast<MControl*>(new DListBox(p, id, rc, v));
});

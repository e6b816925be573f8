/*
 * Draws one selectable row of a check box, a colour swatch and its value, and makes rows act as a
 * radio group. A press checks the row, ResetGroupCheck clears the checked rows with the same group
 * name, and CN_CLICKED goes out with the value as wParam. DrawCached keeps eight slots: unchecked
 * frames 0 to 3 and checked frames 4 to 7.
 */
#include "ui/control/DPIControl.h"

#include <algorithm>

#include "ui/control/ButtonPaint.h"
#include "ui/core/MCanvas.h"
#include "ui/core/MTheme.h"
#include "ui/core/PaintManager.h"

namespace {
constexpr int kCheckFrames = 8;  // unchecked normal, hover, pressed, disabled; then checked
constexpr int kSwatchSize = 14;
constexpr int kGap = 8;
constexpr int kCheckBoxWidth = 20;
}  // namespace

DPIControl::DPIControl(MObject* parent, unsigned id, CRect rect, int visible)
    : MPanel(parent, id, rect, u"", visible, 1) {
    m_imagePath = u"btn_checkbox.png";
    m_imageCount = kCheckFrames;
}

void DPIControl::SetDPIValue(int value) {
    if (value == m_value) return;
    m_value = value;
    UpdateControl(1, 0);
}

void DPIControl::SetColor(COLORREF color) {
    if (color == m_color) return;
    m_color = color;
    UpdateControl(1, 0);
}

void DPIControl::SetCheck(int check) {
    check = check ? 1 : 0;
    // The group is cleared before the equality test, so checking an already checked row still
    // clears the others.
    if (check) ResetGroupCheck();
    if (check == m_check) return;
    m_check = check;
    UpdateControl(0, 0);
}

void DPIControl::ResetGroupCheck() {
    buttonpaint::ForEachOfClass(*this, [this](MControl& other) {
        auto* row = dynamic_cast<DPIControl*>(&other);
        if (!row || row->m_group != m_group || !row->m_check) return;
        // Other rows are cleared directly and get no notification.
        row->m_check = 0;
        row->UpdateControl(0, 0);
    });
}

void DPIControl::SetHover(int hover) {
    if (hover == m_hover) return;
    m_hover = hover;
    UpdateControl(0, 0);
}

int DPIControl::OnControlMouseMove(unsigned, CPoint pt) {
    // Hover is set only for an enabled row with the pointer inside it.
    SetHover(IsEnabled() && GetRect().PtInRect(pt) ? 1 : 0);
    return m_hover;
}

int DPIControl::OnControlLButtonDown(unsigned, CPoint pt) {
    if (!IsEnabled() || !GetRect().PtInRect(pt)) return 0;
    SetCheck(1);
    SendMessageW(CN_CLICKED, static_cast<unsigned>(m_value), 0);
    return 1;
}

void DPIControl::DrawControl(HDC& hdc, CRect) {
    // Checked and hovered gives slot 5; unchecked and disabled gives slot 3. A disabled row
    // ignores hover.
    const int slot = (m_check ? 4 : 0) + (!IsEnabled() ? 3 : m_hover);
    DrawCached(hdc, kCheckFrames, slot, [this](MCanvas& canvas, const CRect& rc, int s) {
        const CRect box(rc.left, rc.top, rc.left + kCheckBoxWidth, rc.bottom);
        buttonpaint::DrawFrame(canvas, *this, box, s, buttonpaint::Fit::LeftCentred, 0, s >= 4 ? 1 : 0);
        // With rc.left at 0, the box spans 0 to 20, the swatch 28 to 42, and the text starts at
        // 50.
        const int sx = box.right + kGap;
        const int sy = rc.top + (rc.Height() - kSwatchSize) / 2;
        canvas.FillRect(CRect(sx, sy, sx + kSwatchSize, sy + kSwatchSize), ColorRefToArgb(m_color));
        canvas.DrawRect(CRect(sx, sy, sx + kSwatchSize, sy + kSwatchSize), Theme().buttonBorder);
        // (s & 3) == 3 matches both disabled slots, checked and unchecked.
        const ARGB text = (s & 3) == 3 ? Theme().textDisabled : GetTextColor();
        canvas.DrawString(CString::FromInt(m_value), CRect(sx + kSwatchSize + kGap, rc.top, rc.right, rc.bottom),
                          GetDrawFont(), text, kAlignLeft, kAlignVCenter, kTextNoWrap);
    });
}

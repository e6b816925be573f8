/*
 * Paints a button as its text alone. The colours come from the theme per state until
 * SetTextButtonColor replaces them. PaintSlot places the measured title by the alignment and
 * colours it by slot.
 */
#include "ui/control/CTextButton.h"

#include "ui/core/MCanvas.h"
#include "ui/core/MTheme.h"
#include "ui/core/PaintManager.h"

CTextButton::CTextButton(MObject* parent, unsigned id, CRect rect, const char16_t* title, int visible, int enabled)
    : MButton(parent, id, rect, title, visible, enabled) {
    const MTheme& theme = Theme();
    for (int i = 0; i < 4; ++i) m_colors[i] = theme.textButton[i];
    m_handCursor = false;
    m_vAlign = kAlignVCenter;
}

void CTextButton::SetTextButtonColor(ARGB normal, ARGB hover, ARGB pressed, ARGB disabled) {
    m_colors[0] = normal;
    m_colors[1] = hover;
    m_colors[2] = pressed;
    m_colors[3] = disabled;
    UpdateControl(1, 0);
}

void CTextButton::PaintSlot(MCanvas& canvas, const CRect& rc, int slot) {
    const CString title = GetControlTitle();
    // An empty title paints nothing in any state.
    if (title.IsEmpty()) return;
    const MFont font = GetDrawFont();
    const CSize size = canvas.MeasureString(title, font);
    const int w = rc.Width();
    const int h = rc.Height();
    // The text box is six pixels wider than the measured text. For width 100 and text 40, centring
    // gives x = (100 - 40 - 6) / 2 = 27.
    int x = m_hAlign == kAlignRight ? w - size.cx - 6 : m_hAlign == kAlignCenter ? (w - size.cx - 6) / 2 : 0;
    int y = m_vAlign == kAlignBottom ? h - size.cy : m_vAlign == kAlignVCenter ? (h - size.cy) / 2 : 0;
    y += 2;
    // The pressed slot shifts the text one pixel right and down.
    if (slot == kPressed) ++x, ++y;
    canvas.DrawString(title, CRect(rc.left + x, rc.top + y, rc.left + x + size.cx + 6, rc.top + y + size.cy), font,
                      m_colors[slot & 3], kAlignLeft, kAlignTop, kTextNoWrap | kTextNoClip);
}

// Joins the factory under its own name.
ORBEL_REGISTER_CONTROL(CTextButton, [](MObject* p, unsigned id, CRect rc, const char16_t* t, int v, int e) {
    return static_cast<MControl*>(new CTextButton(p, id, rc, t, v, e));
});

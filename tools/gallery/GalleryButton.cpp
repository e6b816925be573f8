/*
 * A hand-drawn push button for the gallery. Mouse events move it between state 0 (normal), 1
 * (hover) and 2 (pressed), and it repaints only when that state changes. It sends CN_PRESSED on a
 * press and CN_CLICKED only when the left button is released inside its rect. Drawing fills a
 * rounded face, coloured by state, into a cached canvas and then copies the cache to the target.
 */
#include "tools/gallery/GalleryButton.h"

#include "ui/core/MCanvas.h"

GalleryButton::GalleryButton(MObject* parent, unsigned id, CRect rect, const char16_t* title)
    : MControlFont(parent, id, rect, title) {
    m_hAlign = kAlignCenter;
    m_vAlign = kAlignVCenter;
    m_tabStop = 1;
}

void GalleryButton::SetState(int state) {
    // Skipping an unchanged state keeps mouse moves inside the button from repainting it on every
    // event.
    if (state == m_state) return;
    m_state = state;
    UpdateControl(1, 0);
}

void GalleryButton::DrawControl(HDC& hdc, CRect) {
    const CRect rc = GetRect();
    if (!hdc || rc.IsRectEmpty()) return;
    // The face and title are redrawn into the cache only while m_update is clear; in either case
    // the cache is then copied out at the end.
    if (!m_update) {
        MCanvas* cache = UpdateMemDC(hdc, rc.Width(), rc.Height());
        if (!cache || !cache->IsValid()) return;
        CopyBackgroundToCache(hdc);
        // A disabled button always gets the fixed grey face, whatever its hover or pressed state.
        const ARGB face = !IsEnabled() ? 0xFF505050 : m_state == 2 ? kPressed : m_state == 1 ? kHover : kNormal;
        cache->FillRoundRect(0, 0, rc.Width(), rc.Height(), 6, 6, face);
        cache->DrawString(GetTitle(), CRect(0, 0, rc.Width(), rc.Height()), GetDrawFont(), GetTextColor(), m_hAlign,
                          m_vAlign);
    }
    DrawCacheToTarget(hdc);
}

int GalleryButton::OnControlMouseMove(unsigned flags, CPoint pt) {
    const bool inside = GetRect().PtInRect(pt);
    // Moving inside with the left button held keeps the pressed look (2), moving inside without it
    // gives hover (1), and leaving the rect resets to 0.
    SetState(inside ? ((flags & MK_LBUTTON) ? 2 : 1) : 0);
    return 1;
}

int GalleryButton::OnControlLButtonDown(unsigned, CPoint) {
    SetState(2);
    SendMessageW(CN_PRESSED, 0, 0);
    return 1;
}

int GalleryButton::OnControlLButtonUp(unsigned, CPoint pt) {
    const bool inside = GetRect().PtInRect(pt);
    // A release outside the rect cancels the click: the state drops to 0 and no CN_CLICKED is
    // sent.
    SetState(inside ? 1 : 0);
    if (inside) SendMessageW(CN_CLICKED, 0, 0);
    return 1;
}

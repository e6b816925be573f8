/*
 * Draws and drives one menu row. The mouse handlers move m_state between the numbered states, and
 * SetState repaints only when the state really changes. DrawControl hands the state to DrawCached
 * as the slot to show and paints each slot through PaintSlot. A press is remembered in m_pressing,
 * so the notification comes from a release inside the row that follows a press on it. Checkable
 * rows keep m_check and pick states 2, 6 or 7 from it, while separators ignore input and cache a
 * single slot.
 */
#include "ui/control/MenuItem.h"

#include <algorithm>

#include "ui/core/MCanvas.h"
#include "ui/core/MImage.h"
#include "ui/core/PaintManager.h"

namespace {
constexpr ARGB kTitleColor = 0xFFFFFFFF;
// Title colour of the disabled slots 3 and 7.
constexpr ARGB kDisabledTitleColor = 0xFE808080;
constexpr ARGB kSeparatorColor = 0xFF3A4A55;
// Side of the square check box in pixels. The title's right edge is pulled in by this plus 12, so
// the text ends 4 pixels left of the box, which starts at right - 18.
constexpr int kCheckBox = 10;
}  // namespace

MenuItem::MenuItem(MObject* parent, unsigned id, CRect rect, const char16_t* title, int visible, int enabled)
    : MControlFont(parent, id, rect, title, visible, enabled, 1) {
    // PaintSlot draws image frame `slot` for slots 0 to 2 and falls back to frame 0 for any higher
    // slot.
    m_imageCount = 3;
    // A row created disabled starts in state 3, the disabled slot.
    if (!enabled) m_state = 3;
}

// Returns whether the state changed, which the mouse handlers pass on as "needs repaint".
bool MenuItem::SetState(int state) {
    if (state == m_state) return false;
    m_state = state;
    UpdateControl(0, 0);
    return true;
}

int MenuItem::SetCheck(int check) {
    // A plain row has no check: it reports 0 and leaves m_check as it is.
    if (!m_checkable) return 0;
    // A disabled row ignores the request and reports its current check.
    if (!IsEnabled()) return m_check;
    SetControlCheck(check);
    return m_check;
}

void MenuItem::SetControlCheck(int check) {
    // Any nonzero value counts as checked.
    m_check = check ? 1 : 0;
    // When enabled the row rests at 2 if checked or 0 if not. When disabled it takes 7 only if it
    // is both checked and checkable, otherwise 3.
    SetState(IsEnabled() ? RestingState() : (m_check && m_checkable ? 7 : 3));
}

void MenuItem::SetControlEnabled(int enabled) {
    MControlFont::SetControlEnabled(enabled);
    // Sets m_state without SetState, so the UpdateControl call below runs even when the state
    // stays the same.
    m_state = enabled ? RestingState() : (m_check && m_checkable ? 7 : 3);
    UpdateControl(1, 0);
}

int MenuItem::OnControlMouseMove(unsigned, CPoint pt) {
    // While a press is held, the state set by the press is left alone.
    if (!IsEnabled() || m_separator || m_pressing) return 0;
    const bool inside = GetRect().PtInRect(pt);
    // Returns 1 only on a real change. On an unchecked row the first move inside goes from 0 to 1,
    // and later moves inside return 0.
    return SetState(inside ? HoverState() : RestingState()) ? 1 : 0;
}

int MenuItem::OnControlLButtonDown(unsigned, CPoint pt) {
    if (!IsEnabled() || m_separator || !GetRect().PtInRect(pt)) return 0;
    m_pressing = true;
    // A checkable row shows hover (1, or 6 when checked) while pressed, because state 2 already
    // means checked. A plain row shows 2.
    SetState(m_checkable ? HoverState() : 2);
    return 1;
}

int MenuItem::OnControlLButtonUp(unsigned, CPoint pt) {
    if (!IsEnabled() || m_separator) return 0;
    // The press is read and cleared first, so every return below leaves m_pressing false.
    const bool pressed = m_pressing;
    m_pressing = false;
    // A release outside the row sends no notification and only returns the row to rest.
    if (!GetRect().PtInRect(pt)) {
        SetState(RestingState());
        return 1;
    }
    if (m_checkable) {
        // A release with no press begun on this row changes nothing.
        if (!pressed) return 1;
        // A row of a named group is checked by a click, never unchecked.
        m_check = m_group.IsEmpty() ? !m_check : 1;
        SetState(HoverState());
        UpdateControl(0, 0);
        SendMessageW(CN_CHECK_BY_KEY, static_cast<unsigned>(m_check), 1);
        return 1;
    }
    // A plain row is left in hover after the release. It notifies only when the press began on it.
    SetState(1);
    if (pressed) SendMessageW(CN_CLICKED, 0, 0);
    return 1;
}

// Paints one cache slot; slot numbers are the state numbers.
void MenuItem::PaintSlot(MCanvas& canvas, const CRect& rc, int slot) {
    if (m_separator) {
        // A separator image is centred vertically at its frame height and stretched to the row's
        // width. Without an image, a one-pixel line is drawn at the row's top.
        if (m_image)
            canvas.DrawImage(m_image, CRect(rc.left, rc.top + (rc.Height() - m_frameHeight) / 2, rc.right,
                                            rc.top + (rc.Height() - m_frameHeight) / 2 + m_frameHeight));
        else
            canvas.FillRect(CRect(rc.left, rc.top, rc.right, rc.top + 1), kSeparatorColor);
        return;
    }
    // The hover slots 1 and 6 get the hover colour, inset by m_frameWidth on both sides.
    if (slot == 1 || slot == 6)
        canvas.FillRect(CRect(rc.left + m_frameWidth, rc.top, rc.right - m_frameWidth, rc.bottom), m_hoverColor);
    if (m_image && m_frameWidth > 0 && m_frameHeight > 0) {
        const int frame = slot < m_imageCount ? slot : 0;
        const int fw = GetImageSize().cx;
        // The icon is centred in the icon column: with a 30-pixel column and a 16-pixel frame, x =
        // left + 7.
        const int x = rc.left + (m_iconColumn - fw) / 2;
        const int y = rc.top + (rc.Height() - m_frameHeight) / 2;
        canvas.DrawImage(m_image, CRect(x, y, x + fw, y + m_frameHeight),
                         CRect(frame * fw, 0, (frame + 1) * fw, m_frameHeight));
    }
    // Slots 2, 6 and 7 draw the tick, and only on a checkable row.
    const bool checked = m_checkable && (slot == 2 || slot == 6 || slot == 7);
    const ARGB color = slot == 3 || slot == 7 ? kDisabledTitleColor : kTitleColor;
    // The text starts after the icon column and stops 22 pixels from the right on checkable rows,
    // or 4 on plain rows.
    CRect text(rc.left + m_iconColumn, rc.top, rc.right - (m_checkable ? kCheckBox + 12 : 4), rc.bottom);
    canvas.DrawString(GetControlTitle(), text, GetDrawFont(), color, kAlignLeft, m_vAlign, kTextNoWrap | kTextEllipsis);
    if (m_checkable) {
        // A box at the right end, ticked while checked.
        const int x = rc.right - kCheckBox - 8;
        const int y = rc.top + (rc.Height() - kCheckBox) / 2;
        canvas.DrawRect(CRect(x, y, x + kCheckBox, y + kCheckBox), color);
        if (checked) {
            canvas.DrawLine(x + 2, y + 5, x + 4, y + 8, color, 1.5);
            canvas.DrawLine(x + 4, y + 8, x + 8, y + 2, color, 1.5);
        }
    }
}

void MenuItem::DrawControl(HDC& hdc, CRect) {
    // A separator caches 1 slot, a checkable row 8 (states up to 7), and a plain row 4 (states 0
    // to 3).
    const int slots = m_separator ? 1 : m_checkable ? 8 : 4;
    // A separator draws slot 0 whatever m_state holds.
    DrawCached(hdc, slots, m_separator ? 0 : m_state,
               [this](MCanvas& canvas, const CRect& rc, int slot) { PaintSlot(canvas, rc, slot); });
}

// Registers a maker under the class name, so PaintManager::MakeControl can create the row from its
// name.
ORBEL_REGISTER_CONTROL(MenuItem, [](MObject* p, unsigned id, CRect rc, const char16_t* t, int v, int e) {
    return static_cast<MControl*>(new MenuItem(p, id, rc, t, v, e));
});

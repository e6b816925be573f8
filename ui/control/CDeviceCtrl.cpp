/*
 * Keeps a list of device entries and draws the shown ones as rows in a single cached slot. Every
 * change to the entries or to the control's rect goes through Changed, which lays the rows out
 * again and rebuilds the drawing. Layout and PaintList walk the entries in the same order,
 * connected before known, so row rects and painting agree. Mouse moves set m_hover from the
 * laid-out rects, and a press uses that hover index, so it acts only on the row found by the last
 * move.
 */
#include "ui/control/CDeviceCtrl.h"

#include <algorithm>

#include "ui/control/ButtonPaint.h"
#include "ui/core/MCanvas.h"
#include "ui/core/MTheme.h"
#include "ui/core/PaintManager.h"
#include "ui/render/MRender.h"

namespace {
constexpr int kRowHeight = 38;
constexpr int kRowPitch = 50;
constexpr int kRowCorner = 12;
constexpr int kFrameKnown = 0;      // strip frame of a known, unconnected device
constexpr int kFrameConnected = 1;  // strip frame of a connected device
constexpr ARGB kKnownText = 0xFF808080;
}  // namespace

CDeviceCtrl::CDeviceCtrl(MObject* parent, unsigned id, CRect rect, int visible, int enabled)
    : MControlFont(parent, id, rect, u"", visible, enabled, 1) {
    m_imageCount = 2;
    m_hAlign = kAlignCenter;
}

void CDeviceCtrl::Changed() {
    Layout();
    UpdateControl(1, 0);
}

void CDeviceCtrl::AddDevice(const CString& name, int value1, int value2, int type, bool connected) {
    DeviceEntry entry;
    entry.name = name;
    entry.value1 = value1;
    entry.value2 = value2;
    entry.type = type;
    entry.connected = connected;
    // connected = true gives state 2 (known), so a list built only with AddDevice shows nothing
    // until SetDeviceState marks some entry connected.
    entry.state = connected ? kStateKnown : kStateNone;
    m_entries.push_back(entry);
    Changed();
}

void CDeviceCtrl::SetDeviceState(int type, int state) {
    for (int i = 0; i < GetDeviceCount(); ++i) {
        DeviceEntry& entry = m_entries[static_cast<size_t>(i)];
        if (entry.type != type) continue;
        entry.state = state;
        // Entries of the type are visited in order, so the last matching index becomes current; if
        // entries 1 and 3 match, m_current ends as 3.
        if (state != kStateNone) m_current = i;
    }
    Changed();
}

void CDeviceCtrl::ResetAllState() {
    for (DeviceEntry& entry : m_entries) entry.state = kStateNone;
    Changed();
}

void CDeviceCtrl::ClearList() {
    m_entries.clear();
    m_hover = -1;
    m_current = -1;
    Changed();
}

int CDeviceCtrl::GetConnectCount() const {
    return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(),
                                          [](const DeviceEntry& e) { return e.state == kStateConnected; }));
}

int CDeviceCtrl::GetCurDeviceType() const {
    // The current entry's type is returned whether that entry is connected or only known, provided
    // something is connected.
    if (m_current < 0 || m_current >= GetDeviceCount() || GetConnectCount() == 0) return 0;
    return m_entries[static_cast<size_t>(m_current)].type;
}

const CDeviceCtrl::DeviceEntry* CDeviceCtrl::GetDevice(int index) const {
    return index >= 0 && index < GetDeviceCount() ? &m_entries[static_cast<size_t>(index)] : nullptr;
}

void CDeviceCtrl::Layout() {
    const CRect rc = GetRect();
    // Every rect is cleared first, so entries in state 0 keep an empty rect, which hit-testing
    // never matches.
    for (DeviceEntry& entry : m_entries) entry.rect = CRect();
    // With nothing connected, even known entries get no row, which matches PaintList drawing
    // nothing then.
    if (GetConnectCount() == 0) return;
    int y = rc.top;
    for (int state : {kStateConnected, kStateKnown}) {
        for (DeviceEntry& entry : m_entries) {
            if (entry.state != state) continue;
            entry.rect = CRect(rc.left, y, rc.right, y + kRowHeight);
            // Rows are 38 tall on a 50 pitch, leaving a 12-pixel gap. Two connected devices and
            // one known device get rows at top, top + 50 and top + 100, with the known one last.
            y += kRowPitch;
        }
    }
}

void CDeviceCtrl::SetControlRect(CRect rc) {
    MControlFont::SetControlRect(rc);
    Changed();
}

void CDeviceCtrl::PaintList(MCanvas& canvas, const CRect& rc) {
    if (GetConnectCount() == 0) return;
    const CRect mine = GetRect();
    const bool skinned = buttonpaint::StripUsable(*this);
    for (int state : {kStateConnected, kStateKnown}) {
        for (const DeviceEntry& entry : m_entries) {
            if (entry.state != state) continue;
            CRect row = entry.rect;
            // Row rects are in control coordinates; this moves them onto the slot rc.
            row.OffsetRect(rc.left - mine.left, rc.top - mine.top);
            const int frame = state == kStateConnected ? kFrameConnected : kFrameKnown;
            if (skinned) {
                HDC hdc = &canvas;
                // frame * m_frameWidth is the source x in the strip, so connected rows use the
                // second frame and known rows the first.
                MRender::DrawImageFrame(hdc, m_image, row, frame * m_frameWidth, 0, m_frameWidth, m_frameHeight,
                                        kRowCorner);
            } else {
                // Without a usable strip, the row is a rounded rect in the theme's face colour
                // index 1 for connected rows or 3 for known rows.
                canvas.FillRoundRect(row.left, row.top, row.Width(), row.Height(), 6, 6,
                                     Theme().buttonFace[state == kStateConnected ? 1 : 3]);
            }
            canvas.DrawString(entry.name, row, GetDrawFont(), state == kStateConnected ? GetTextColor() : kKnownText,
                              kAlignCenter, kAlignVCenter, kTextNoWrap | kTextEllipsis);
        }
    }
}

void CDeviceCtrl::DrawControl(HDC& hdc, CRect) {
    DrawCached(hdc, 1, 0, [this](MCanvas& canvas, const CRect& rc, int) { PaintList(canvas, rc); });
}

int CDeviceCtrl::OnControlMouseMove(unsigned, CPoint pt) {
    if (!IsEnabled()) return 0;
    int hover = -1;
    for (int i = 0; i < GetDeviceCount(); ++i) {
        const DeviceEntry& entry = m_entries[static_cast<size_t>(i)];
        // A later row wins on overlap; entries in state 0 are skipped by state as well as by their
        // empty rects.
        if (entry.state != kStateNone && entry.rect.PtInRect(pt)) hover = i;
    }
    SetCursorEx(hover >= 0 ? MCURSOR_HAND : MCURSOR_ARROW);
    if (hover != m_hover) {
        m_hover = hover;
        UpdateControl(1, 0);
    }
    return hover >= 0 ? 1 : 0;
}

int CDeviceCtrl::OnControlLButtonDown(unsigned, CPoint pt) {
    // The bound check guards a hover index left from before the list shrank; a press off every row
    // does nothing.
    if (!IsEnabled() || !GetRect().PtInRect(pt) || m_hover < 0 || m_hover >= GetDeviceCount()) return 0;
    m_current = m_hover;
    // wParam is the entry's index in the list, not its row position on screen.
    SendMessageW(CN_PRESSED, static_cast<unsigned>(m_current), 0);
    return 1;
}

// Joins the factory under its own name.
ORBEL_REGISTER_CONTROL(CDeviceCtrl, [](MObject* p, unsigned id, CRect rc, const char16_t*, int v, int e) {
    return static_cast<MControl*>(new CDeviceCtrl(p, id, rc, v, e));
});

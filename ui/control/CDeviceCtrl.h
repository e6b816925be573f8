// CDeviceCtrl: the list of known devices: connected ones (state 1) first,
// then those known but not connected (state 2), one row each; devices in
// state 0 are not shown, and nothing at all is drawn while no device is
// connected. A press on a shown row makes it the current device and sends
// CN_PRESSED (wParam = its index).
#pragma once

#include <vector>

#include "ui/control/MControlFont.h"

class CDeviceCtrl : public MControlFont {
public:
    // Device states.
    static constexpr int kStateNone = 0;
    static constexpr int kStateConnected = 1;
    static constexpr int kStateKnown = 2;

    struct DeviceEntry {
        CString name;
        int value1 = 0;  // stored only
        int value2 = 0;  // stored only
        int type = 0;
        int state = kStateNone;
        bool connected = false;
        CRect rect;  // the row it was laid out in; empty when not shown
    };

    CDeviceCtrl(MObject* parent, unsigned id, CRect rect, int visible = 1, int enabled = 1);
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"CDeviceCtrl"; }

    // A new entry, in state 2 when connected is true, else 0.
    void AddDevice(const CString& name, int value1, int value2, int type, bool connected);
    // Every entry of that type takes the state; a non-zero state makes the
    // last such entry the current one.
    void SetDeviceState(int type, int state);
    void ResetAllState();
    void ClearList();
    // 0 without a current entry or while nothing is connected.
    [[nodiscard]] int GetCurDeviceType() const;
    [[nodiscard]] int GetConnectCount() const;
    [[nodiscard]] int GetDeviceCount() const { return static_cast<int>(m_entries.size()); }
    // Null for an index out of range.
    [[nodiscard]] const DeviceEntry* GetDevice(int index) const;
    [[nodiscard]] int GetHoverItem() const { return m_hover; }
    [[nodiscard]] int GetCurItem() const { return m_current; }

    void SetControlRect(CRect rc) override;
    void DrawControl(HDC& hdc, CRect clip) override;
    int OnControlMouseMove(unsigned flags, CPoint pt) override;
    int OnControlLButtonDown(unsigned flags, CPoint pt) override;

private:
    // Row rects in drawing order (state 1, then state 2).
    void Layout();
    void Changed();
    void PaintList(MCanvas& canvas, const CRect& rc);

    std::vector<DeviceEntry> m_entries;
    int m_hover = -1;
    int m_current = -1;
};

// MPanel: a scrolling container. Its content may be larger than the panel
// (the virtual size, set by its owner or a derived class); its two scroll
// bars (ids 1 and 2) are its own foreground children along the right and
// bottom edges. While the content is larger, the children are drawn shifted
// by the bars' positions and clipped to the panel, and points given to them
// are shifted the same way. The wheel, the bars and the arrow, page, Home
// and End keys (while the panel has the focus) scroll it. Children's
// notifications pass through unchanged to the owner; the bars' own are the
// panel's.
#pragma once

#include <memory>

#include "ui/control/MControlFont.h"

class MScroll;
class CScrollVertical;
class CScrollHorizontal;

class MPanel : public MControlFont {
public:
    MPanel(MObject* parent, unsigned id, CRect rect, const char16_t* title = u"", int visible = 1, int enabled = 1);
    ~MPanel() override;
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"MPanel"; }

    void InitControl(PaintManager* manager) override;
    void DrawControl(HDC&, CRect) override {}
    void DrawSubControls(HDC& hdc, CRect clip) override;
    void SetControlRect(CRect rc) override;
    void SetControlVisible(int visible) override;
    void SetControlEnabled(int enabled) override;
    int OnMousePointChange(CPoint& pt) override;
    int OnCheckMouseResponse(unsigned, CPoint) override { return 1; }
    int OnControlScroll(int bar, unsigned dir, CPoint pt) override;
    int OnControlKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    int OnWindowMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override;
    long OnBaseMessage(unsigned ctrlId, unsigned msg, unsigned wParam, long lParam) override;
    long OnMessage(unsigned ctrlId, unsigned msg, unsigned wParam, long lParam) override;
    int OnControlUpdate(CRect rc, int bUpdate, MControl* ctrl) override;

    // Factory into the panel's own lists, with the panel's manager.
    virtual MControl* CreateControl(const char16_t* cls, unsigned id, CRect rc, const char16_t* text, int visible = 1,
                                    int enabled = 1);
    virtual MControl* CreateArea(const char16_t* cls, unsigned id, CRect rc, const char16_t* text, int visible = 1,
                                 int enabled = 1);
    virtual MControl* CreateControl(unsigned kind, MObject* parent, const char16_t* cls, unsigned id, CRect rc,
                                    const char16_t* text, int visible, int enabled);

    [[nodiscard]] CScrollVertical* GetScrollVertical() const { return m_vScroll; }
    [[nodiscard]] CScrollHorizontal* GetScrollHorizontal() const { return m_hScroll; }
    void SetVirtualHeight(int h);
    void SetVirtualWidth(int w);
    [[nodiscard]] int GetVirtualHeight() const { return m_virtualHeight; }
    [[nodiscard]] int GetVirtualWidth() const { return m_virtualWidth; }
    void SetEnableScroll(int enable) { m_scrollEnabled = enable; }
    [[nodiscard]] int GetEnableScroll() const { return m_scrollEnabled; }
    // Content offsets from the bars' positions.
    [[nodiscard]] int GetScrollOffsetY() const;
    [[nodiscard]] int GetScrollOffsetX() const;
    // Scrolls so that content offset y (pixels from the top) shows at the
    // panel's top, as near as the bar's steps allow; notifies nothing.
    void ScrollToOffsetY(int y);
    // Whether its content is larger than itself and scrolls: the children
    // are then drawn into a canvas of the panel's own, moved by the scroll
    // and cut to the panel.
    [[nodiscard]] bool ScrollsContent() const;

protected:
    void LayoutScrollBars();
    // Repaints the panel after one of its bars moved.
    void OnScrolled();

    int m_initialised = 0;
    CScrollVertical* m_vScroll = nullptr;
    CScrollHorizontal* m_hScroll = nullptr;
    int m_scrollThickness = 7;
    int m_virtualHeight = 0;
    int m_virtualWidth = 0;
    int m_scrollEnabled = 1;
    // The visible part of the scrolled content, composed before it is laid
    // over the window.
    std::unique_ptr<MCanvas> m_content;
};

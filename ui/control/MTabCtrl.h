// MTabCtrl: a row (horizontal) or column (vertical) of tabs, each with an
// image strip, a title, the owner's id and optionally the panel it shows.
// Selecting a tab (by a click or by the program) shows that tab's panel,
// hides the others and sends CN_CLICKED (wParam = the tab). Optional small
// buttons inside the tabs send CN_ICON_PRESSED. The panels are the tab
// control's children and may lie outside its own rect (a page area beside
// the tabs); the pointer reaches them there.
//
// Drawing: the vertical layout caches four slots (frame k of every tab's
// strip, titles white in slot 0 and highlighted in the others) and shows
// slot 0 with the hovered tab taken from slot 1 and the selected one from
// slot 2; the horizontal layout caches two bands (frames 0 and 1) and takes
// both the hovered and the selected tab from band 1.
#pragma once

#include <memory>
#include <vector>

#include "ui/control/MControlFont.h"

enum TAB_TYPE { TAB_TYPE_HORIZONTAL = 0, TAB_TYPE_VERTICAL = 1 };

struct TabItemInfo {
    TabItemInfo();
    ~TabItemInfo();
    TabItemInfo(const TabItemInfo&) = delete;
    TabItemInfo& operator=(const TabItemInfo&) = delete;

    int visible = 1;
    std::unique_ptr<MImage> image;  // owned; null when the file did not load
    int frameWidth = 0;
    int frameHeight = 0;
    int frameCount = 3;
    CRect rect;
    CString title;
    unsigned id = 0;
    CRect buttonRect;     // the small tab button, when tab buttons are on
    int buttonState = 0;  // 2 while pressed
    MControl* panel = nullptr;
    CString tooltip;
};

class MTabCtrl : public MControlFont {
public:
    MTabCtrl(MObject* parent, unsigned id, CRect rect, int visible = 1, int enabled = 1);
    ~MTabCtrl() override;
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"MTabCtrl"; }

    // A new tab at the end: image strip from the skin file (count frames, 3
    // for -1), the panel it shows (may be null; not owned unless it is this
    // control's child), width for its rect before layout (0: the frame
    // width, else the item width). Returns 1.
    int InsertItem(unsigned id, const char16_t* title, const char16_t* imageFile, MControl* panel, int count = -1,
                   int width = 0);
    // Removes a tab (and frees its panel when it is this control's child);
    // false for an index out of range.
    bool DeleteItem(int index);
    // Selects tab index, shows its panel and hides the others, notifies
    // CN_CLICKED and returns the previous selection. The current selection
    // or an index outside 0..count-1 is ignored: nothing changes and the
    // current selection is returned.
    int SetSelectItem(int index);
    [[nodiscard]] int GetSelectItem() const { return m_select; }
    [[nodiscard]] int GetHoverItem() const { return m_hover; }
    [[nodiscard]] int GetItemCount() const { return static_cast<int>(m_items.size()); }
    // Null for an index out of range.
    [[nodiscard]] TabItemInfo* GetItemInfo(int index);
    // The font the tabs' titles are drawn with.
    [[nodiscard]] MFont GetTitleFont() const;
    // 0 for an index out of range.
    [[nodiscard]] unsigned GetItemID(int index) const;
    bool SetItemText(int index, const CString& text);
    bool SetItemVisible(int index, int visible);
    // 0 for an index out of range.
    [[nodiscard]] int GetItemVisible(int index) const;
    // The item width: width, or with minWidth > 0 the control's width over
    // the tabs, kept within minWidth..width. refresh lays out on a change.
    void SetItemWidth(int width, int minWidth, int refresh);
    void SetItemHeight(int height, int minHeight, int refresh);
    [[nodiscard]] int GetItemWidth() const { return m_itemWidth; }
    [[nodiscard]] int GetItemHeight() const { return m_itemHeight; }
    // Width of each tab in the vertical layout; height of each tab.
    void SetTabCtrlWidth(int width);
    void SetTabCtrlHeight(int height);
    [[nodiscard]] int GetCtrlWidth() const { return m_ctrlWidth; }
    [[nodiscard]] int GetCtrlHeight() const { return m_ctrlHeight; }
    void SetLeftRightPading(int left, int right);
    void SetTopBottomPading(int top, int bottom);
    // Lays the tabs out again and repaints.
    void RefreshItems();
    void SetTabType(TAB_TYPE type);
    [[nodiscard]] TAB_TYPE GetTabType() const { return m_type; }
    // Separators of size pixels between the tabs (0 for none).
    void SetSeparator(int size, ARGB color);
    // Small buttons inside the tabs, drawn from a four-frame strip (null: a
    // plain mark); off with on = 0.
    void SetTabButton(int on, const char16_t* imageFile);
    // A fade of the newly selected tab on a window timer.
    void EnableAnimateChangeTab(int enable) { m_animateChange = enable; }
    void SetTabTooltip(int index, const CString& text);
    void ClearTabTooltip();
    // Only "MTabLayout": a page panel that is this control's child, shown,
    // ticking, with this control's manager; null for any other class.
    MControl* CreatePanel(const char16_t* cls, unsigned id, CRect rect);
    // Whether pt is on a tab's button; info receives the tab's id, title,
    // rects and state.
    bool PtInTabButton(CPoint pt, TabItemInfo& info);
    // A rect repainted with the control on a change of selection (the page
    // area), empty for none.
    void SetUpdataRect(CRect rc) { m_updateRect = rc; }

    void InitControl(PaintManager* manager) override;
    int PtInRect(CPoint pt) override;
    void SetControlRect(CRect rc) override;
    void DrawControl(HDC& hdc, CRect clip) override;
    int OnControlMouseMove(unsigned flags, CPoint pt) override;
    int OnControlLButtonDown(unsigned flags, CPoint pt) override;
    int OnControlLButtonUp(unsigned flags, CPoint pt) override;
    int OnControlScroll(int bar, unsigned dir, CPoint pt) override;
    int OnControlKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    int OnWindowTimer(unsigned key) override;

private:
    [[nodiscard]] bool Valid(int index) const { return index >= 0 && index < GetItemCount(); }
    [[nodiscard]] int ItemAt(CPoint pt) const;
    void ShowSelectedPanel();
    void SetHover(int hover);
    void PaintVerticalSlot(MCanvas& canvas, const CRect& rc, int slot);
    void PaintHorizontalBand(MCanvas& canvas, const CRect& rc, int band);
    void PaintTabButton(MCanvas& canvas, const CRect& box, int state);
    // Copies tab index's rect from slot `slot` of the cache onto hdc.
    void CopyTabFromSlot(HDC& hdc, int index, int slot, double alpha);

    std::vector<std::unique_ptr<TabItemInfo>> m_items;
    int m_select = -1;
    int m_hover = -1;
    int m_previous = -1;
    TAB_TYPE m_type = TAB_TYPE_HORIZONTAL;
    int m_itemWidth = 0;
    int m_itemHeight = 0;
    int m_ctrlWidth = 0;
    int m_ctrlHeight = 0;
    int m_padLeft = 0;
    int m_padRight = 0;
    int m_padTop = 0;
    int m_padBottom = 0;
    int m_separator = 0;
    ARGB m_separatorColor = 0x40FFFFFF;
    int m_tabButtons = 0;
    std::unique_ptr<MImage> m_buttonImage;
    int m_animateChange = 0;
    int m_animateStep = 0;  // 0 when no fade runs
    CRect m_updateRect;
};

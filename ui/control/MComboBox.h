// MComboBox: a button showing the chosen item's text that opens a drop-down
// list of its items (CComboBoxWnd with a CComboBoxList) below itself, or
// above when the work area has no room below. The owner hears CN_CLICKED
// (wParam = the new row) after a choice in the list; the item and selection
// operations never notify.
//
// Keys while focused: Up and Down step the selection (or, while the list is
// open, its highlighted row), Enter and Space open the list or choose the
// highlighted row, Escape closes it, and a letter or digit jumps to the next
// item that starts with the letters typed in the last second.
//
// CComboBoxList: the rows of the drop-down, 30 pixels each, with a vertical
// scroll bar when they do not fit.
//
// Threads: UI thread; the item lists are guarded by their own locks.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "ui/control/MPanel.h"

class CComboBoxWnd;

// One row of a combo box or of its list.
struct ComboItem {
    CString text;
    CString icon;  // kept and copied, not drawn
    ARGB color = 0xFF000000;
    long data = 0;
    CRect rect;  // the row's rect once drawn
};

class CComboBoxList : public MPanel {
public:
    static constexpr int kRowHeight = 30;
    // The drop-down's id for its list and the code of its choices.
    static constexpr unsigned kListId = 88;
    static constexpr long kChoiceTag = 19;

    CComboBoxList(MObject* parent, unsigned id, CRect rect, int visible = 1, int enabled = 1);
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"CComboBoxList"; }

    void AddItem(const char16_t* text, long data, const char16_t* icon, ARGB color);
    void DelAllItems();
    [[nodiscard]] int GetItemCount() const;
    [[nodiscard]] int GetListHeight() const { return GetItemCount() * kRowHeight; }
    void SetTextColor(ARGB color) override;
    [[nodiscard]] CString GetItemText(int row) const;

    // The highlighted row (-1: none); keys move it and scroll it into view.
    [[nodiscard]] int GetHoverRow() const { return m_hoverRow; }
    void SetHoverRow(int row);
    [[nodiscard]] int GetPressedRow() const { return m_pressedRow; }

    void DrawControl(HDC& hdc, CRect clip) override;
    void SetControlRect(CRect rc) override;
    int OnControlMouseMove(unsigned flags, CPoint pt) override;
    int OnControlLButtonDown(unsigned flags, CPoint pt) override;
    int OnControlLButtonUp(unsigned flags, CPoint pt) override;
    int OnControlScroll(int bar, unsigned dir, CPoint pt) override;

private:
    void Relayout();
    // The row under a point in content coordinates, -1 outside the rows.
    [[nodiscard]] int RowAt(CPoint pt) const;

    mutable std::mutex m_itemLock;
    std::vector<ComboItem> m_items;
    int m_hoverRow = -1;
    int m_pressedRow = -1;
    ARGB m_highlightText = 0xFFFFFFFF;
};

class MComboBox : public MControlFont {
public:
    static constexpr int kMaxVisibleRows = 5;
    // Drop-down height beyond its rows (frame and padding).
    static constexpr int kDropDownPadding = 12;
    // The drop-down window's message when it is gone.
    static constexpr unsigned kDropDownClosed = 22;

    MComboBox(MObject* parent, unsigned id, CRect rect, int visible = 1, int enabled = 1);
    ~MComboBox() override;
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"MComboBox"; }

    // Items: InsertItem takes -1 (append) or 0 .. count - 1 (before that
    // row) and returns count - 1 afterwards, -1 when refused.
    int AddItem(const char16_t* text, long data = 0, const char16_t* icon = u"", ARGB color = 0xFF000000);
    int InsertItem(int index, const char16_t* text, long data = 0, const char16_t* icon = u"", ARGB color = 0xFF000000);
    bool SetItemData(int index, long data);
    [[nodiscard]] long GetItemData(int index) const;
    bool SetItemText(int index, const CString& text);
    [[nodiscard]] CString GetItemText(int index) const;
    [[nodiscard]] int GetItemCount() const;
    // -1 .. count - 1; false (nothing changed) otherwise.
    bool SetCurSel(int index);
    [[nodiscard]] int GetCurSel() const { return m_curSel; }
    [[nodiscard]] long GetCurData() const;
    bool DeleteItem(int index);
    void DelAllItems();
    [[nodiscard]] int FindData(long data) const;
    int SelectData(long data);

    void SetBackImage(const char16_t* file);
    void SetBackImage(unsigned resId, const CString& resType);
    void SetScrollResID(unsigned v, unsigned h) { m_scrollVId = v, m_scrollHId = h; }
    void SetShowModeMID(int l, int t, int r, int b) { m_mid = CRect(l, t, r, b); }

    // The drop-down.
    [[nodiscard]] int IsDropped() const { return m_dropped; }
    [[nodiscard]] CComboBoxWnd* GetDropDown() const { return m_dropWnd.get(); }
    bool ShowDropDown();
    void CloseDropDown();
    // Closes every open list, choosing nothing (the program's popups are
    // dismissed before a new state shows).
    static void CloseOpenDropDowns();
    // Where a drop-down of `count` rows goes for a combo at `screenRect`,
    // given the work area (screen coordinates): below, else above. With
    // fitInside (the list is drawn inside its window, which it cannot
    // leave) a list that fits on neither side gets the roomier one, shorter.
    [[nodiscard]] static CRect DropDownRect(const CRect& screenRect, int count, const CRect& work,
                                            bool fitInside = false);
    // Stands in for the display's usable bounds (an empty rect: the
    // platform's); tests fake a short screen with it.
    void SetWorkArea(const CRect& work) { m_workOverride = work; }

    [[nodiscard]] int GetState() const { return m_state; }
    [[nodiscard]] CRect GetTextRect() const;

    void DrawControl(HDC& hdc, CRect clip) override;
    void SetControlRect(CRect rc) override;
    void SetControlEnabled(int enabled) override;
    int OnControlMouseMove(unsigned flags, CPoint pt) override;
    int OnControlLButtonDown(unsigned flags, CPoint pt) override;
    int OnControlLButtonUp(unsigned flags, CPoint pt) override;
    int OnControlKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    int SetControlFocus(int focus) override;
    long OnMessage(unsigned ctrlId, unsigned msg, unsigned wParam, long lParam) override;

private:
    bool SetState(int state);
    // Selects row and tells the owner, only when the row was accepted.
    void Choose(int row);
    // The row after `from` whose text starts with the typed prefix.
    [[nodiscard]] int TypeAheadRow(char16_t letter);
    void MoveHighlight(int step);

    mutable std::mutex m_itemLock;
    std::vector<ComboItem> m_items;
    int m_curSel = -1;
    int m_state = 0;
    int m_dropped = 0;
    // A press that found the list open closes it; its release must not
    // open it again.
    bool m_pressClosedList = false;
    bool m_pressedHere = false;
    std::unique_ptr<CComboBoxWnd> m_dropWnd;
    CString m_dropImage = u"img_combobox_list.png";
    unsigned m_dropResId = 0;
    CString m_dropResType = u"PNG";
    unsigned m_scrollVId = 0;
    unsigned m_scrollHId = 0;
    CRect m_mid{8, 8, 36, 8};
    CRect m_workOverride;
    CString m_typed;
    uint64_t m_typedAtMs = 0;
    bool m_typeAheadGoing = false;
};

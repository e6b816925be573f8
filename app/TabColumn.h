// TabColumn: the main window's column of page tabs, the toolkit's tab
// control (control 49) in its vertical layout with items of 80 x 80, each
// bound to a page container. Choosing a tab shows its page, hides the
// others and notifies CN_CLICKED of control 49 (wParam = the tab's index,
// ItemOfIndex gives the item id). The settings tab sits at the bottom.
#pragma once

#include "ui/base/CString.h"
#include "ui/core/Types.h"

class MDialog;
class MTabCtrl;

class TabColumn {
public:
    static constexpr unsigned kControlId = 49;

    explicit TabColumn(MDialog& dialog);
    // A tab for page item `item` showing the container pageId.
    void AddItem(int item, unsigned pageId, const CString& text, const char16_t* image);
    // Places the column; the settings item (5) at its bottom.
    void Place(const CRect& column);
    void SetItemVisible(int item, bool visible);
    void SetVisible(bool visible);
    // Selects the item's tab and shows its page; the tab control notifies.
    // False when nothing changed (already selected, no such tab).
    bool Select(int item);
    [[nodiscard]] int Selected() const;
    // The item id of a tab index, or -1.
    [[nodiscard]] int ItemOfIndex(unsigned index) const;
    void SetItemText(int item, const CString& text);

private:
    [[nodiscard]] int IndexOf(int item) const;

    MDialog& m_dialog;
    MTabCtrl* m_tabs = nullptr;
    CRect m_column;
};

// TabColumn: the main window's column of page tabs (control 49). Each item
// is a latched icon button bound to a page container; choosing one shows
// that page, hides the others and reports the item as a CN_CLICKED of
// control 49 with the item id in wParam, as the tab control does. It stands
// in for the toolkit's tab control until the window takes that one.
#pragma once

#include <vector>

#include "ui/base/CString.h"
#include "ui/core/Types.h"

class MControl;
class MDialog;

class TabColumn {
public:
    // Button ids are kFirstButtonId + item.
    static constexpr unsigned kFirstButtonId = 900;

    explicit TabColumn(MDialog& dialog) : m_dialog(dialog) {}
    void AddItem(int item, unsigned pageId, const CString& text);
    // Places the items from the column's top; item 5 at the bottom.
    void Place(const CRect& column);
    void SetItemVisible(int item, bool visible);
    void SetVisible(bool visible);
    [[nodiscard]] bool Visible() const { return m_visible; }
    // Latches the item's button and shows its page (no notification).
    void Select(int item);
    [[nodiscard]] int Selected() const { return m_selected; }
    // The item of a button id, or -1.
    [[nodiscard]] int ItemOfButton(unsigned id) const;
    void SetItemText(int item, const CString& text);

private:
    struct Item {
        int item = 0;
        unsigned pageId = 0;
        MControl* button = nullptr;
        bool visible = true;
    };
    MDialog& m_dialog;
    std::vector<Item> m_items;
    CRect m_column;
    bool m_visible = true;
    int m_selected = -1;
};

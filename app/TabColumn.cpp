/*
 * Wraps the dialog's tab control, which the constructor creates once; if that fails m_tabs stays
 * null and every method does nothing or returns -1 or false. Callers address tabs by item id, and
 * IndexOf turns an id into the control's current index by a linear search over GetItemID. Place
 * records the column, lets the control lay out its items, then moves the settings item to the
 * bottom. SetItemVisible runs Place again, so hiding or showing a tab also updates the layout.
 */
#include "app/TabColumn.h"

#include "ui/control/MTabCtrl.h"
#include "ui/window/MDialog.h"

namespace {
constexpr int kItemSize = 80;
constexpr int kSettingsItem = 5;
// Together with kBottomItemBottom this fixes the settings tab's rect at 70 high: a column with
// bottom 600 puts it at y 494 to 564, from left to left + 80.
constexpr int kBottomItemTop = 106;
constexpr int kBottomItemBottom = 36;
constexpr int kImageFrames = 3;
}  // namespace

TabColumn::TabColumn(MDialog& dialog) : m_dialog(dialog) {
    m_tabs = dynamic_cast<MTabCtrl*>(dialog.CreateControl(u"MTabCtrl", kControlId, CRect(), u""));
    if (!m_tabs) return;
    m_tabs->SetTabType(TAB_TYPE_VERTICAL);
    m_tabs->SetItemWidth(kItemSize, kItemSize, 1);
    m_tabs->SetItemHeight(kItemSize, kItemSize, 1);
    m_tabs->SetTabCtrlWidth(kItemSize);
    m_tabs->SetTabCtrlHeight(kItemSize);
}

void TabColumn::AddItem(int item, unsigned pageId, const CString& text, const char16_t* image) {
    if (!m_tabs) return;
    m_tabs->InsertItem(static_cast<unsigned>(item), text.c_str(), image, m_dialog.GetControl(pageId), kImageFrames);
}

void TabColumn::Place(const CRect& column) {
    // Stored before the null check so that SetItemVisible can lay the same column out again.
    m_column = column;
    if (!m_tabs) return;
    m_tabs->SetRect(column);
    m_tabs->RefreshItems();
    // The settings tab leaves the others and goes to the column's bottom.
    if (TabItemInfo* settings = m_tabs->GetItemInfo(IndexOf(kSettingsItem)))
        settings->rect = CRect(column.left, column.bottom - kBottomItemTop, column.left + kItemSize,
                               column.bottom - kBottomItemBottom);
    m_tabs->UpdateControl(1, 1);
}

void TabColumn::SetItemVisible(int item, bool visible) {
    if (!m_tabs) return;
    m_tabs->SetItemVisible(IndexOf(item), visible ? 1 : 0);
    // An empty rect means Place has not run yet, so there is no layout to redo.
    if (!m_column.IsRectEmpty()) Place(m_column);
}

void TabColumn::SetVisible(bool visible) {
    if (m_tabs) m_tabs->SetVisible(visible ? 1 : 0);
}

bool TabColumn::Select(int item) {
    if (!m_tabs) return false;
    const int index = IndexOf(item);
    // An unknown item or the tab already selected changes nothing.
    if (index < 0 || index == m_tabs->GetSelectItem()) return false;
    m_tabs->SetSelectItem(index);
    return true;
}

int TabColumn::Selected() const {
    return m_tabs ? ItemOfIndex(static_cast<unsigned>(m_tabs->GetSelectItem())) : -1;
}

int TabColumn::ItemOfIndex(unsigned index) const {
    if (!m_tabs || static_cast<int>(index) >= m_tabs->GetItemCount()) return -1;
    return static_cast<int>(m_tabs->GetItemID(static_cast<int>(index)));
}

int TabColumn::IndexOf(int item) const {
    if (!m_tabs) return -1;
    for (int i = 0; i < m_tabs->GetItemCount(); ++i)
        if (static_cast<int>(m_tabs->GetItemID(i)) == item) return i;
    return -1;
}

void TabColumn::SetItemText(int item, const CString& text) {
    if (m_tabs) m_tabs->SetItemText(IndexOf(item), text);
}

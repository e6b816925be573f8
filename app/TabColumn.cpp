#include "app/TabColumn.h"

#include "ui/control/CIconButton.h"
#include "ui/window/MDialog.h"

namespace {
constexpr int kItemSize = 80;
constexpr int kSettingsItem = 5;
constexpr int kBottomItemTop = 106;
constexpr int kBottomItemBottom = 36;
}  // namespace

void TabColumn::AddItem(int item, unsigned pageId, const CString& text) {
    auto* button = dynamic_cast<CIconButton*>(
        m_dialog.CreateControl(u"CIconButton", kFirstButtonId + static_cast<unsigned>(item), CRect(), text.c_str()));
    if (button) {
        button->SetImage(u"btn_apply.png", 4);
        button->SetGroupName(u"main_tabs");
    }
    m_items.push_back({item, pageId, button, true});
}

void TabColumn::Place(const CRect& column) {
    m_column = column;
    int top = column.top;
    for (Item& it : m_items) {
        if (!it.button) continue;
        if (it.item == kSettingsItem) {
            it.button->SetRect(CRect(column.left, column.bottom - kBottomItemTop, column.left + kItemSize,
                                     column.bottom - kBottomItemBottom));
            continue;
        }
        if (!it.visible) continue;
        it.button->SetRect(CRect(column.left, top, column.left + kItemSize, top + kItemSize));
        top += kItemSize;
    }
}

void TabColumn::SetItemVisible(int item, bool visible) {
    for (Item& it : m_items)
        if (it.item == item) it.visible = visible;
    SetVisible(m_visible);
    if (!m_column.IsRectEmpty()) Place(m_column);
}

void TabColumn::SetVisible(bool visible) {
    m_visible = visible;
    for (Item& it : m_items)
        if (it.button) it.button->SetVisible(visible && it.visible ? 1 : 0);
}

void TabColumn::Select(int item) {
    m_selected = item;
    for (Item& it : m_items) {
        if (auto* b = dynamic_cast<CIconButton*>(it.button)) b->SetCheck(it.item == item ? 1 : 0);
        if (MControl* page = m_dialog.GetControl(it.pageId)) page->SetVisible(it.item == item ? 1 : 0);
    }
}

int TabColumn::ItemOfButton(unsigned id) const {
    for (const Item& it : m_items)
        if (kFirstButtonId + static_cast<unsigned>(it.item) == id) return it.item;
    return -1;
}

void TabColumn::SetItemText(int item, const CString& text) {
    for (Item& it : m_items)
        if (it.item == item)
            if (auto* b = dynamic_cast<CIconButton*>(it.button)) b->SetTitle(text.c_str());
}

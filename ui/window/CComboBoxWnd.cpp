/*
 * Builds the combo's drop-down. On init it creates the single list inset inside the client area,
 * fills it from the stored item copies and sets the text colour. It keeps the list inset on every
 * resize. A click in the list is forwarded to the parent before the window closes, and on destroy
 * it drops the list pointer and tells the parent the drop-down is closed.
 */
#include "ui/window/CComboBoxWnd.h"

namespace {
// The list sits inside the window's frame.
constexpr int kListInsetX = 3;
constexpr int kListInsetY = 6;

// Example: client (0, 0, 200, 100) gives the list (3, 6, 197, 94).
CRect ListRect(const CRect& client) {
    return {client.left + kListInsetX, client.top + kListInsetY, client.right - kListInsetX,
            client.bottom - kListInsetY};
}
}  // namespace

CComboBoxWnd::CComboBoxWnd(std::vector<ComboItem> items, ARGB textColor)
    : m_items(std::move(items)), m_textColor(textColor) {}

void CComboBoxWnd::InitUI(CRect client) {
    m_list = new CComboBoxList(this, CComboBoxList::kListId, ListRect(client));
    AddControl(m_list);
    for (const ComboItem& item : m_items) m_list->AddItem(item.text.c_str(), item.data, item.icon.c_str(), item.color);
    m_list->SetTextColor(m_textColor);
}

void CComboBoxWnd::UISize(CRect client) {
    if (m_list) m_list->SetControlRect(ListRect(client));
}

long CComboBoxWnd::OnMessage(unsigned ctrlId, unsigned msg, unsigned wParam, long lParam) {
    if (ctrlId == CComboBoxList::kListId && msg == CN_CLICKED) {
        SendMessageToParent(CN_CLICKED, wParam, lParam);
        CloseWindow();
        return 1;
    }
    return 0;
}

void CComboBoxWnd::OnDestroy() {
    // Cleared first, so any later UISize call leaves the list alone.
    m_list = nullptr;
    SendMessageToParent(MComboBox::kDropDownClosed, 0, 0);
}

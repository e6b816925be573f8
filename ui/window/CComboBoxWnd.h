// CComboBoxWnd: the combo box's drop-down, a popup holding one
// CComboBoxList (id 88) with copies of the combo's items. A choice in the
// list reaches the combo as (0, CN_CLICKED, row, 19) and closes the window;
// when the window is gone, for whatever reason, the combo hears
// (0, 22, 0, 0).
//
// Threads: UI thread only.
#pragma once

#include <vector>

#include "ui/control/MComboBox.h"
#include "ui/window/MPopupWnd.h"

class CComboBoxWnd : public MPopupWnd {
public:
    // The list gets these rows and this text colour when the window is made.
    CComboBoxWnd(std::vector<ComboItem> items, ARGB textColor);
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"CComboBoxWnd"; }

    [[nodiscard]] CComboBoxList* GetList() const { return m_list; }
    // Forgets the owner (it is going away) without telling it anything.
    void Detach() { m_owner = nullptr; }

    void InitUI(CRect client) override;
    void UISize(CRect client) override;
    long OnMessage(unsigned ctrlId, unsigned msg, unsigned wParam, long lParam) override;
    void OnDestroy() override;

private:
    std::vector<ComboItem> m_items;
    ARGB m_textColor;
    CComboBoxList* m_list = nullptr;
};

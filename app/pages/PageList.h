// The pages of the main window, in the order InitUI builds them: home,
// custom key, macro, lighting, settings. A page issue replaces its
// placeholder here with its own page class.
#pragma once

#include <memory>
#include <vector>

#include "app/pages/KeyboardPage.h"

std::vector<std::unique_ptr<KeyboardPage>> MakePages(KeyboardDlg& dlg);

// A page whose controls are not built yet: its tab and empty container.
class PlaceholderPage : public KeyboardPage {
public:
    PlaceholderPage(KeyboardDlg& dlg, int item, unsigned container, int flag, int textId, const char16_t* icon,
                    const char16_t* tabImage)
        : KeyboardPage(dlg),
          m_item(item),
          m_container(container),
          m_flag(flag),
          m_textId(textId),
          m_icon(icon),
          m_tabImage(tabImage) {}
    [[nodiscard]] int TabItem() const override { return m_item; }
    [[nodiscard]] unsigned ContainerId() const override { return m_container; }
    [[nodiscard]] int PageFlag() const override { return m_flag; }
    [[nodiscard]] int TitleTextId() const override { return m_textId; }
    [[nodiscard]] const char16_t* HeaderIcon() const override { return m_icon; }
    [[nodiscard]] const char16_t* TabImage() const override { return m_tabImage; }
    void InitUI(MTabLayout&) override {}

private:
    int m_item;
    unsigned m_container;
    int m_flag;
    int m_textId;
    const char16_t* m_icon;
    const char16_t* m_tabImage;
};

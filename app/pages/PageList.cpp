#include "app/pages/PageList.h"

#include "app/pages/CustomKeyPage.h"
#include "app/pages/HomePage.h"
#include "app/pages/LightingPage.h"
#include "app/pages/SettingsPage.h"

std::vector<std::unique_ptr<KeyboardPage>> MakePages(KeyboardDlg& dlg) {
    std::vector<std::unique_ptr<KeyboardPage>> pages;
    pages.push_back(std::make_unique<HomePage>(dlg));
    // Tab item, container, page flag, title text, header icon, tab image.
    pages.push_back(std::make_unique<CustomKeyPage>(dlg));
    pages.push_back(
        std::make_unique<PlaceholderPage>(dlg, 2, 53, 2, 52, u"icon\\icon_macro.png", u"icon\\tab_macro.png"));
    pages.push_back(std::make_unique<LightingPage>(dlg));
    pages.push_back(std::make_unique<SettingsPage>(dlg));
    return pages;
}

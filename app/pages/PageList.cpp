/*
 * Builds the main window's pages, one of each kind, all bound to the same dialog. Callers receive
 * them in the order they are pushed here: home, custom key, macro, lighting, settings.
 */
#include "app/pages/PageList.h"

#include "app/pages/CustomKeyPage.h"
#include "app/pages/HomePage.h"
#include "app/pages/LightingPage.h"
#include "app/pages/MacroPage.h"
#include "app/pages/SettingsPage.h"

std::vector<std::unique_ptr<KeyboardPage>> MakePages(KeyboardDlg& dlg) {
    std::vector<std::unique_ptr<KeyboardPage>> pages;
    pages.push_back(std::make_unique<HomePage>(dlg));
    pages.push_back(std::make_unique<CustomKeyPage>(dlg));
    pages.push_back(std::make_unique<MacroPage>(dlg));
    pages.push_back(std::make_unique<LightingPage>(dlg));
    pages.push_back(std::make_unique<SettingsPage>(dlg));
    return pages;
}

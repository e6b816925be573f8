// An in-process stand-in for the tray icon: it remembers what the program
// showed (tooltip, menu texts, removal) and lets the test click the icon or
// choose a menu item. Clicks run the callbacks on the test's thread, where the
// real tray runs them on its own thread; the program must hand them over to
// its UI thread either way.
#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "platform/Tray.h"

class FakeTray final : public Tray {
public:
    // Whether Show succeeds, and whether a tray host is there.
    explicit FakeTray(bool showSucceeds = true, bool hostPresent = true)
        : m_showSucceeds(showSucceeds), m_hostPresent(hostPresent) {}

    bool Show(TraySetup setup) override {
        std::lock_guard lock(m_mutex);
        ++m_showCount;
        m_setup = std::move(setup);
        m_shown = m_showSucceeds;
        return m_showSucceeds;
    }
    void SetMenu(std::vector<TrayMenuItem> items) override {
        std::lock_guard lock(m_mutex);
        m_setup.menu = std::move(items);
    }
    void SetToolTip(const CString& text) override {
        std::lock_guard lock(m_mutex);
        m_setup.toolTip = text;
    }
    [[nodiscard]] bool Available() const override {
        std::lock_guard lock(m_mutex);
        return m_shown && m_hostPresent;
    }
    void Remove() override {
        std::lock_guard lock(m_mutex);
        if (m_shown) ++m_removeCount;
        m_shown = false;
    }

    // The tray host appears or goes away.
    void SetHostPresent(bool present) {
        std::lock_guard lock(m_mutex);
        m_hostPresent = present;
    }
    // A left click on the icon; false when the icon is not shown.
    bool Activate() {
        std::function<void()> callback;
        {
            std::lock_guard lock(m_mutex);
            if (!m_shown) return false;
            callback = m_setup.onActivate;
        }
        if (callback) callback();
        return true;
    }
    // The user chooses the menu item `id`; false when the icon is not shown or
    // the menu has no such item.
    bool Choose(int id) {
        std::function<void(int)> callback;
        {
            std::lock_guard lock(m_mutex);
            if (!m_shown) return false;
            bool found = false;
            for (const TrayMenuItem& item : m_setup.menu) found = found || item.id == id;
            if (!found) return false;
            callback = m_setup.onMenuItem;
        }
        if (callback) callback(id);
        return true;
    }

    [[nodiscard]] bool Shown() const {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }
    [[nodiscard]] int ShowCount() const {
        std::lock_guard lock(m_mutex);
        return m_showCount;
    }
    // How many times a shown icon was removed.
    [[nodiscard]] int RemoveCount() const {
        std::lock_guard lock(m_mutex);
        return m_removeCount;
    }
    [[nodiscard]] CString ToolTip() const {
        std::lock_guard lock(m_mutex);
        return m_setup.toolTip;
    }
    [[nodiscard]] std::string IconPath() const {
        std::lock_guard lock(m_mutex);
        return m_setup.iconPath;
    }
    [[nodiscard]] std::vector<TrayMenuItem> Menu() const {
        std::lock_guard lock(m_mutex);
        return m_setup.menu;
    }

private:
    mutable std::mutex m_mutex;
    TraySetup m_setup;
    bool m_showSucceeds = true;
    bool m_hostPresent = true;
    bool m_shown = false;
    int m_showCount = 0;
    int m_removeCount = 0;
};

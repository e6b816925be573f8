// The program's icon in the desktop's notification area (system tray).
//
// The icon stays for the whole run so that the main window can be hidden and
// brought back: a left click asks for the window, and a small menu offers the
// program's commands. On Linux it is a StatusNotifierItem with a
// com.canonical.dbusmenu menu on the session bus, served by a thread of its
// own.
//
// Threads: Show, SetMenu, SetToolTip, Available and Remove may be called from
// any one thread (the UI thread). The callbacks run on the tray's own thread
// (the D-Bus thread), one at a time; they must only hand the request over
// (post it to the UI thread) and must not call Remove or destroy the Tray,
// which waits for that thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/base/CString.h"

// Menu item ids of the program's tray menu (its commands by number).
constexpr int kTrayItemCloseBehaviour = 200;  // choose what closing the window does
constexpr int kTrayItemExit = 100;            // quit the program

// One item of the tray menu. Ids are the caller's command numbers; 0 is
// reserved for the menu itself.
struct TrayMenuItem {
    int id = 0;
    CString text;
};

struct TraySetup {
    // Stable application id the desktop may remember the item by ("tastra").
    std::string appId;
    // Tooltip and title of the item: the product name.
    CString toolTip;
    // PNG file of the icon (UTF-8 path). When it cannot be read the item shows
    // the desktop theme's keyboard icon, so it is never invisible.
    std::string iconPath;
    // Menu items, in the order shown.
    std::vector<TrayMenuItem> menu;
    // Left click (activation) on the icon: bring the main window back. Runs
    // on the tray's thread.
    std::function<void()> onActivate;
    // A menu item was chosen; its id. Runs on the tray's thread.
    std::function<void(int id)> onMenuItem;
};

class Tray {
public:
    virtual ~Tray() = default;

    // Puts the icon up and starts serving it. False when the desktop offers
    // no way to show one (no session bus); Available() is then false. Call
    // once.
    virtual bool Show(TraySetup setup) = 0;
    // Replaces the menu items' texts (or items), e.g. after a language switch;
    // a menu already open shows the new texts.
    virtual void SetMenu(std::vector<TrayMenuItem> items) = 0;
    // Replaces the tooltip and title.
    virtual void SetToolTip(const CString& text) = 0;
    // Whether a tray host is there to show the icon right now. When it is
    // not, hiding the window would leave it unreachable: minimise instead.
    // Follows the host going and coming back (the icon is registered again).
    [[nodiscard]] virtual bool Available() const = 0;
    // Takes the icon down and stops the tray's thread; no callback runs once
    // this returns. Also done by the destructor; calling it twice is harmless.
    virtual void Remove() = 0;
};

// StatusNotifierItem + com.canonical.dbusmenu on the session bus.
std::unique_ptr<Tray> CreateTray();

// KeyboardPage: one page of the main window (home, custom keys, macros,
// lighting, settings) with its controls, its rows of the controller's two
// dispatch tables and its reload hook. The controller holds the shared
// state, the command queue and the dispatch; a page adds its own behaviour
// here and nothing to the controller's files but its line in PageList.cpp.
#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "app/DeviceCommand.h"
#include "ui/base/CString.h"
#include "ui/core/Types.h"

class KeyboardDlg;
class KeyboardPicture;
class MTabLayout;

// One control notification as the toolkit delivers it.
struct ControlEvent {
    unsigned ctrlId = 0;
    unsigned code = 0;
    unsigned wParam = 0;
    long lParam = 0;
};

// Codes a row matches besides one exact code.
inline constexpr int kAnyCode = -1;
inline constexpr int kAnyCodeButClicked = -2;

// A row of the control notification table: the rows are tried by `order`
// (the order numbers of the table: 1 tab control, 2 device selector, 3
// profile list ... 25 upgrade buttons); the first whose id range and code
// match decides, and its handler's result is returned.
struct ControlRow {
    int order = 0;
    unsigned firstId = 0;
    unsigned lastId = 0;  // inclusive
    int code = kAnyCode;  // a CN_* code, kAnyCode or kAnyCodeButClicked
    std::function<long(const ControlEvent&)> handler;
};

// A row of the window message table (WM_KEY_ACTION, WM_KEY_MENU,
// WM_MACRO_MENU ...). The handler returns true when it answered the message
// (its result in result); false lets the window's default handling go on.
struct MessageRow {
    unsigned message = 0;
    std::function<bool(WPARAM wParam, LPARAM lParam, LRESULT& result)> handler;
};

// A row of the device command table. run is called on the worker thread;
// it changes controls only through RunOnUiThread. A command whose row says
// needsBoard is dropped (its wait dialog closed) while no board is present.
struct CommandRow {
    int id = 0;
    bool needsBoard = true;
    std::function<void(DeviceCommand&)> run;
};

class KeyboardPage {
public:
    explicit KeyboardPage(KeyboardDlg& dlg) : m_dlg(dlg) {}
    virtual ~KeyboardPage() = default;
    KeyboardPage(const KeyboardPage&) = delete;
    KeyboardPage& operator=(const KeyboardPage&) = delete;

    // Item id of the page's tab (0 home, 1 custom key, 2 macro, 3 lighting,
    // 5 settings), its container control id (50 ... 54), the layout's page
    // flag that shows the tab (0: always), the tab's text id and the page
    // header's icon.
    [[nodiscard]] virtual int TabItem() const = 0;
    [[nodiscard]] virtual unsigned ContainerId() const = 0;
    [[nodiscard]] virtual int PageFlag() const { return 0; }
    [[nodiscard]] virtual int TitleTextId() const = 0;
    [[nodiscard]] virtual const char16_t* HeaderIcon() const { return nullptr; }
    // The tab's image strip.
    [[nodiscard]] virtual const char16_t* TabImage() const = 0;

    // Creates the page's controls in its container (UI thread). The
    // controller may call it only when the page is first shown or asked
    // for, long after the window opened: a page reads what it shows from the
    // store and the controller then, not from the start-up order.
    virtual void InitUI(MTabLayout& container) = 0;
    // Whether InitUI has run. Set on the UI thread, read by the worker's
    // reload (a page without controls has nothing to reload yet).
    [[nodiscard]] bool IsBuilt() const { return m_built.load(std::memory_order_acquire); }
    void MarkBuilt() { m_built.store(true, std::memory_order_release); }
    // Places them for the client rectangle.
    virtual void UISize(const CRect& client) { (void)client; }
    virtual std::vector<ControlRow> ControlRows() { return {}; }
    virtual std::vector<CommandRow> CommandRows() { return {}; }
    virtual std::vector<MessageRow> MessageRows() { return {}; }
    // DC_RELOAD and the factory reset, on the worker thread, when the
    // layout enables the page: read the store and the board again and post
    // what changes on screen to the UI thread.
    virtual void Reload() {}
    // The language changed: read every text again (UI thread).
    virtual void ReloadTexts() {}
    // The page became the current one or stopped being it (UI thread).
    virtual void OnShown(bool shown) { (void)shown; }
    // A window timer the page set on the main window went off (UI thread).
    virtual void OnTimer(unsigned id) { (void)id; }
    // The page's keyboard picture for a layout page flag bit, which the
    // layout loader places and fills (null: none).
    virtual KeyboardPicture* Picture(int pageBit) {
        (void)pageBit;
        return nullptr;
    }

protected:
    KeyboardDlg& m_dlg;

private:
    std::atomic<bool> m_built{false};
};

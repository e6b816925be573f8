// MenuWnd: a popup menu of MenuItem rows. The owner window receives the
// command message given to Create, posted with wParam = the item's
// notification parameter and lParam = the item's id: on the release of a
// normal row (the menu then closes) and on each toggle of a checkable row
// (the menu stays open). The menu also closes on a press elsewhere, on
// Escape and when it loses activation.
//
// Use: Create, AddMenu / AddSeparator, then TrackPopup to lay the rows out,
// keep the menu inside the work area and show it.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <vector>

#include "ui/control/MenuItem.h"
#include "ui/window/MPopupWnd.h"

class MenuWnd : public MPopupWnd {
public:
    static constexpr int kItemHeight = 35;
    static constexpr int kSeparatorHeight = 4;
    static constexpr int kDefaultWidth = 300;
    static constexpr int kTextLeftMargin = 5;

    explicit MenuWnd(MObject* parent = nullptr);
    ~MenuWnd() override;
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"MenuWnd"; }

    // A control's menu: its commands go to handler(id, wParam) instead of
    // a window message (the menu has no owner window of its own to post to).
    using CommandHandler = std::function<void(unsigned id, unsigned wParam)>;
    void SetCommandHandler(CommandHandler handler) { m_handler = std::move(handler); }

    // Asks every open menu of the program to close (as a press elsewhere
    // would); a sweep of the popups before a modal step or the quit.
    static void CloseOpenMenus();
    // How many menus have a window now.
    [[nodiscard]] static size_t OpenMenuCount();

    int Create(HWND owner, CPoint pt, unsigned msg);
    int Create(HWND owner, CPoint pt, unsigned msg, const CString& bkFile, int corner, int width, enumBackMode mode);

    // Appends a row; returns -1 as callers expect.
    int AddMenu(const CString& title, unsigned id, const CString& iconFile = CString(), int = 0, int = 0);
    // Appends a checkable row.
    int AddCheckMenu(const CString& title, unsigned id, int checked, const CString& group = CString());
    int AddSeparator(unsigned id, const CString& imageFile = CString());
    // Row changes by id (the key is the row's id in decimal), applied now
    // when the row exists, else when the window is made.
    void SetItemTitle(const CString& key, const CString& title);
    void SetItemVisible(const CString& key, int visible);
    void SetItemEnable(const CString& key, int enable);
    void SetItemCheck(const CString& key, int check);
    [[nodiscard]] MenuItem* GetItem(unsigned id);

    // Lays the rows out and sizes the window (position kept).
    void SetMenuPoint();
    // SetMenuPoint, then moves the menu inside the work area and shows it.
    void TrackPopup();
    [[nodiscard]] int GetMenuWidth() const { return m_width; }
    void SetHoverColor(ARGB color) { m_hoverColor = color; }
    // Width a title needs in the menu font.
    [[nodiscard]] int MeasureTitle(const CString& title) const;

    void InitUI(CRect client) override;
    long OnMessage(unsigned ctrlId, unsigned msg, unsigned wParam, long lParam) override;
    void OnDestroyMessage(HWND hwnd) override;
    [[nodiscard]] MObject* GetParentObject() const { return m_parentObject; }

private:
    struct PendingChange {
        unsigned id = 0;
        int what = 0;  // 0 title, 1 visible, 2 enable, 3 check
        CString title;
        int value = 0;
    };
    void Apply(const PendingChange& change);
    void Queue(const CString& key, int what, const CString& title, int value);
    MenuItem* NewItem(const CString& title, unsigned id);

    MObject* m_parentObject = nullptr;
    HWND m_commandWnd = nullptr;
    unsigned m_commandMsg = 0;
    int m_width = kDefaultWidth;
    int m_topMargin = 6;
    int m_bottomMargin = 6;
    ARGB m_hoverColor = 0xFF285055;
    int m_fontSize = 0;
    std::vector<MenuItem*> m_items;
    std::vector<PendingChange> m_pending;
    CommandHandler m_handler;
};

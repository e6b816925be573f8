/*
 * Builds a popup menu out of MenuItem rows. The Add methods create rows, widen the menu to fit
 * titles and lay the rows out again through SetMenuPoint. Changes addressed by key are applied at
 * once when the row exists; otherwise they are queued until NewItem creates that row or InitUI
 * runs. A list of menus with windows lets CloseOpenMenus close them all, and clicks go to a
 * handler or a posted message before the menu closes.
 */
#include "ui/window/MenuWnd.h"

#include <algorithm>

#include "ui/backend/Platform.h"
#include "ui/core/MCanvas.h"
#include "ui/core/Manager.h"

namespace {
// Room right of the widest title.
constexpr int kTitleSlack = 4;
constexpr DWORD kMenuStyle = 0x0000080B;
// Change kinds that select Apply's branch.
enum { kChangeTitle = 0, kChangeVisible = 1, kChangeEnable = 2, kChangeCheck = 3 };

// The menus that have a window (UI thread only).
std::vector<MenuWnd*>& OpenMenus() {
    static std::vector<MenuWnd*> menus;
    return menus;
}

void ForgetMenu(MenuWnd* menu) {
    auto& menus = OpenMenus();
    // Removes every occurrence; a menu that is not listed leaves the list unchanged.
    menus.erase(std::remove(menus.begin(), menus.end(), menu), menus.end());
}
}  // namespace

MenuWnd::MenuWnd(MObject* parent) : m_parentObject(parent), m_fontSize(Manager::GetFontWidth()) {}

MenuWnd::~MenuWnd() {
    ForgetMenu(this);
}

void MenuWnd::CloseOpenMenus() {
    // A close may take its menu off the list at once.
    const std::vector<MenuWnd*> open = OpenMenus();
    for (MenuWnd* menu : open) menu->CloseWindow();
}

size_t MenuWnd::OpenMenuCount() {
    return OpenMenus().size();
}

void MenuWnd::OnDestroyMessage(HWND hwnd) {
    // Removes the menu when its native window goes; the destructor covers a menu deleted without
    // that.
    ForgetMenu(this);
    MPopupWnd::OnDestroyMessage(hwnd);
}

int MenuWnd::Create(HWND owner, CPoint pt, unsigned msg) {
    return Create(owner, pt, msg, CString(), 0, m_width, BACK_MODE_NORMAL);
}

int MenuWnd::Create(HWND owner, CPoint pt, unsigned msg, const CString& bkFile, int corner, int width,
                    enumBackMode mode) {
    m_commandWnd = owner;
    m_commandMsg = msg;
    // The short Create passes the current m_width, so a width already grown by AddMenu is kept; a
    // non-positive width becomes kDefaultWidth.
    m_width = width > 0 ? width : kDefaultWidth;
    if (!bkFile.IsEmpty()) LoadBKImage(bkFile);
    SetBackMode(mode, corner);
    // A square placeholder; SetMenuPoint sets the real height once the window exists.
    const CRect rect(pt.x, pt.y, pt.x + m_width, pt.y + m_width);
    // Creation runs OnInitDialog, which calls InitUI, so queued changes are applied and rows laid
    // out before the menu is listed.
    if (MWindow::Create(owner, u"Menu Window", kMenuStyle, 0, rect) == nullptr) return 0;
    ForgetMenu(this);  // made again after an earlier window
    OpenMenus().push_back(this);
    return 1;
}

int MenuWnd::MeasureTitle(const CString& title) const {
    MCanvas probe(1, 1);
    return probe.MeasureString(title, MFont{Manager::GetFontName(), m_fontSize, FontStyleRegular}).cx;
}

MenuItem* MenuWnd::NewItem(const CString& title, unsigned id) {
    // The row starts with an empty rect that SetMenuPoint fills in; AddControl hands it to the
    // dialog.
    auto* item = new MenuItem(this, id, CRect(), title.c_str());
    item->SetFont(nullptr, m_fontSize);
    AddControl(item);
    m_items.push_back(item);
    // Changes asked for before the row existed.
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        // Applies every queued change for this id in queue order, leaving the others queued.
        if (it->id == id) {
            Apply(*it);
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    return item;
}

int MenuWnd::AddMenu(const CString& title, unsigned id, const CString& iconFile, int, int) {
    const int needed = MeasureTitle(title);
    // The menu grows so the title fits after kTextLeftMargin with 4 px to spare; it never shrinks.
    if (m_width - kTextLeftMargin - kTitleSlack < needed) m_width = needed + kTextLeftMargin + kTitleSlack;
    MenuItem* item = NewItem(title, id);
    if (!iconFile.IsEmpty()) item->SetImage(iconFile.c_str(), 4);
    SetMenuPoint();
    return -1;
}

int MenuWnd::AddCheckMenu(const CString& title, unsigned id, int checked, const CString& group) {
    AddMenu(title, id);
    // AddMenu always appends through NewItem, so the last row is the new one.
    MenuItem* item = m_items.back();
    item->SetCheckable(1);
    item->SetGroupName(group);
    item->SetControlCheck(checked);
    return -1;
}

int MenuWnd::AddSeparator(unsigned id, const CString& imageFile) {
    MenuItem* item = NewItem(CString(), id);
    item->SetSeparator(1);
    if (!imageFile.IsEmpty()) item->SetImage(imageFile.c_str(), 1);
    SetMenuPoint();
    return -1;
}

MenuItem* MenuWnd::GetItem(unsigned id) {
    for (MenuItem* item : m_items)
        if (item->GetControlID() == id) return item;
    return nullptr;
}

void MenuWnd::SetMenuPoint() {
    // Rows stack from m_topMargin: hidden rows get an empty rect and no height, separators take
    // kSeparatorHeight with a one-pixel line past the icon column, and other rows take
    // kItemHeight, inset by 2 px.
    int y = m_topMargin;
    for (MenuItem* item : m_items) {
        if (!item->IsVisible()) {
            item->SetControlRect(CRect());
            continue;
        }
        if (item->IsSeparator()) {
            item->SetControlRect(CRect(kTextLeftMargin + 1, y + 1, m_width - 1, y + 2));
            y += kSeparatorHeight;
        } else {
            item->SetControlRect(CRect(2, y, m_width - 2, y + kItemHeight));
            item->SetIconColumnWidth(kTextLeftMargin);
            item->SetHoverColor(m_hoverColor);
            y += kItemHeight;
        }
        item->UpdateControl(1, 0);
    }
    // A bottom margin of 0 still leaves a little room.
    const int bottom = m_bottomMargin == 0 ? 2 : m_bottomMargin;
    // Without a window only the row rects change; the size is applied on a later call.
    if (!GetSafeHwnd()) return;
    CRect rc;
    GetWindowRect(rc);
    // Keeps the top-left; the height is the top margin plus the row heights plus the bottom room.
    MoveWindow(rc.left, rc.top, m_width, y + bottom);
    InvalidateRect(nullptr);
}

void MenuWnd::TrackPopup() {
    SetMenuPoint();
    CRect rc;
    if (!GetWindowRect(rc)) return;
    // The anchor is a zero-size rect at the current top-left. The menu stays there when it fits,
    // moves above that point when it would pass the bottom and ends at it when it would pass the
    // right, then is clamped to the work area.
    const CRect where = PlacePopup(rc.Size(), CRect(rc.left, rc.top, rc.left, rc.top), Platform::GetWorkArea(m_hWnd));
    MoveWindow(where.left, where.top, where.Width(), where.Height());
    ShowWindow(SW_SHOWNOACTIVATE);
}

void MenuWnd::Queue(const CString& key, int what, const CString& title, int value) {
    PendingChange change;
    // Only leading decimal digits count, so "42abc" gives 42; the parse stops once the id passes
    // 0xFFFFFF, so "1234567890" gives 123456789.
    const std::string digits = key.ToUtf8();
    for (char c : digits) {
        if (c < '0' || c > '9') break;
        change.id = change.id * 10 + static_cast<unsigned>(c - '0');
        if (change.id > 0xFFFFFF) break;
    }
    change.what = what;
    change.title = title;
    change.value = value;
    // An existing row changes at once and the layout is redone; otherwise the change waits for
    // NewItem or InitUI.
    if (GetItem(change.id)) {
        Apply(change);
        SetMenuPoint();
    } else {
        m_pending.push_back(change);
    }
}

void MenuWnd::Apply(const PendingChange& change) {
    MenuItem* item = GetItem(change.id);
    if (!item) return;
    switch (change.what) {
        case kChangeTitle:
            item->SetControlTitle(change.title.c_str());
            item->UpdateControl(1, 0);
            break;
        case kChangeVisible:
            item->SetControlVisible(change.value);
            break;
        case kChangeEnable:
            item->SetControlEnabled(change.value);
            break;
        case kChangeCheck:
            // A check change is dropped for a row that is not checkable or is disabled.
            if (item->IsCheckable() && item->IsEnabled()) item->SetControlCheck(change.value);
            break;
        default:
            break;
    }
}

void MenuWnd::SetItemTitle(const CString& key, const CString& title) {
    Queue(key, kChangeTitle, title, 0);
}
void MenuWnd::SetItemVisible(const CString& key, int visible) {
    Queue(key, kChangeVisible, CString(), visible);
}
void MenuWnd::SetItemEnable(const CString& key, int enable) {
    Queue(key, kChangeEnable, CString(), enable);
}
void MenuWnd::SetItemCheck(const CString& key, int check) {
    Queue(key, kChangeCheck, CString(), check);
}

void MenuWnd::InitUI(CRect) {
    std::vector<PendingChange> pending;
    // Swapping empties the queue first, so each change is applied once; a change whose row still
    // does not exist is dropped.
    pending.swap(m_pending);
    for (const PendingChange& change : pending) Apply(change);
    SetMenuPoint();
}

long MenuWnd::OnMessage(unsigned ctrlId, unsigned msg, unsigned wParam, long) {
    // Only clicks and checks by key act; any other notification returns 0.
    if (msg != CN_CLICKED && msg != CN_CHECK_BY_KEY) return 0;
    if (m_handler)
        m_handler(ctrlId, wParam);
    else if (m_commandWnd)
        Platform::PostMessage(m_commandWnd, m_commandMsg, wParam, static_cast<LPARAM>(ctrlId));
    // A check by key leaves the menu open.
    if (msg == CN_CLICKED) CloseWindow();
    return 1;
}

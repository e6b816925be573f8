/*
 * Wraps one native window through the Platform layer. Create installs the shared static WndProc
 * and HitTestProc, creates the native window, sends WM_NCCREATE and WM_CREATE, and then calls
 * OnInitDialog. WndProc finds the MWindow behind a handle and forwards to the virtual
 * OnWindowMessage, clearing m_hWnd on WM_NCDESTROY. ShowModal runs its own message loop, disabling
 * the owner while it lasts.
 */
#include "ui/window/MWindow.h"

#include <algorithm>

#include "ui/backend/Platform.h"
#include "ui/core/MImage.h"
#include "ui/core/SkinPath.h"

namespace {

// The one-argument Create's window: an overlapped window of 800 x 600.
constexpr DWORD kDefaultStyle = 0x0000080B;
constexpr CRect kDefaultRect(0, 0, 800, 600);

}  // namespace

MWindow::~MWindow() {
    if (Platform::IsWindow(m_hWnd)) Platform::DestroyNativeWindow(m_hWnd);
}

WindowKind MWindow::GetWindowKind() const {
    return WindowKind::Normal;
}

void MWindow::ShowWindow(int cmd) {
    Platform::ShowWindow(m_hWnd, cmd);
}

LRESULT MWindow::OnWindowMessage(unsigned msg, WPARAM wParam, LPARAM lParam) {
    return Platform::DefWindowProc(m_hWnd, msg, wParam, lParam);
}

int MWindow::PreTranslateMessage(MSG*) {
    return 0;
}

HWND MWindow::Create(HWND parent) {
    return Create(parent, u"OrbelClient", kDefaultStyle, 0, kDefaultRect);
}

HWND MWindow::Create(HWND parent, const CRect& rect) {
    return Create(parent, u"OrbelClient", kDefaultStyle, 0, rect);
}

HWND MWindow::Create(HWND parent, const char16_t* name, DWORD style, DWORD exStyle, const CRect& rect) {
    // A second Create returns the existing handle and ignores the new parent, style and rect.
    if (Platform::IsWindow(m_hWnd)) return m_hWnd;
    m_hParent = parent;
    m_style = style;
    m_exStyle = exStyle;
    // The procs are installed before the native window exists, so messages sent while it is
    // created can already reach WndProc.
    Platform::SetWindowProc(&MWindow::WndProc);
    Platform::SetHitTestProc(&MWindow::HitTestProc);
    HWND hwnd = Platform::CreateNativeWindow(this, parent, CString(name), rect, GetWindowKind());
    if (!hwnd) return nullptr;
    m_hWnd = hwnd;
    // These are sent after m_hWnd is set, so their handlers can use the wrappers.
    Platform::SendMessage(hwnd, WM_NCCREATE, 0, 0);
    Platform::SendMessage(hwnd, WM_CREATE, 0, 0);
    // A WM_CREATE handler may destroy the window; Create then returns null without calling
    // OnInitDialog, and the same check follows OnInitDialog.
    if (!Platform::IsWindow(hwnd)) return nullptr;
    OnInitDialog();
    return Platform::IsWindow(hwnd) ? hwnd : nullptr;
}

HWND MWindow::GetSafeHwnd() const {
    return Platform::IsWindow(m_hWnd) ? m_hWnd : nullptr;
}

void MWindow::SetIcon(unsigned resId) {
    // Application icons are PNG files named by their id in the icon folder.
    SetIcon(CString(u"icon/") + CString::FromInt(resId) + u".png");
}

void MWindow::SetIcon(const CString& skinFile) {
    if (!GetSafeHwnd()) return;
    auto image = MImage::FromFile(skin::SkinPath(skinFile));
    if (image) Platform::SetWindowIcon(m_hWnd, image.get());
}

int MWindow::ModifyStyle(DWORD remove, DWORD add, unsigned) {
    if (!GetSafeHwnd()) return 0;
    // Only the stored style changes; no platform call is made. For example, style 0x0F with remove
    // 0x03 and add 0x10 gives 0x1C.
    m_style = (m_style & ~remove) | add;
    return 1;
}

int MWindow::ModifyExStyle(DWORD remove, DWORD add, unsigned) {
    if (!GetSafeHwnd()) return 0;
    m_exStyle = (m_exStyle & ~remove) | add;
    return 1;
}

int MWindow::GetClientRect(CRect& rc) const {
    if (!GetSafeHwnd()) return 0;
    rc = Platform::GetClientRect(m_hWnd);
    return 1;
}

int MWindow::GetWindowRect(CRect& rc) const {
    if (!GetSafeHwnd()) return 0;
    rc = Platform::GetWindowRect(m_hWnd);
    return 1;
}

int MWindow::SetWindowTextW(const CString& text) {
    if (!GetSafeHwnd()) return 0;
    Platform::SetWindowTitle(m_hWnd, text);
    return 1;
}

int MWindow::GetWindowTextW(CString& text) const {
    if (!GetSafeHwnd()) return 0;
    text = Platform::GetWindowTitle(m_hWnd);
    // An empty title also returns 0, the same as a missing window.
    return text.GetLength();
}

int MWindow::GetWindowTextLengthW() const {
    // Uses -1 so that a missing window differs from an empty title.
    if (!GetSafeHwnd()) return -1;
    return Platform::GetWindowTitle(m_hWnd).GetLength();
}

int MWindow::EnableWindow(int enable) {
    if (!GetSafeHwnd()) return 0;
    const int was = Platform::IsWindowEnabled(m_hWnd);
    Platform::EnableWindow(m_hWnd, enable != 0);
    // Returns 1 when the window was disabled before the call, 0 when it was enabled.
    return !was;
}

int MWindow::IsWindowEnabled() const {
    return Platform::IsWindowEnabled(m_hWnd);
}
int MWindow::IsWindowVisible() const {
    return Platform::IsWindowVisible(m_hWnd);
}
int MWindow::IsIconic() const {
    return Platform::IsIconic(m_hWnd);
}
int MWindow::IsZoomed() const {
    return Platform::IsZoomed(m_hWnd);
}

int MWindow::InvalidateRect(const CRect* rc, int) {
    if (!GetSafeHwnd()) return 0;
    Platform::InvalidateRect(m_hWnd, rc);
    return 1;
}

int MWindow::UpdateWindow() {
    if (!GetSafeHwnd()) return 0;
    Platform::UpdateWindow(m_hWnd);
    return 1;
}

void MWindow::SetCapture() {
    Platform::SetCapture(m_hWnd);
}
void MWindow::ReleaseCapture() {
    // Releases only a capture this window holds, so another window's capture is left in place.
    if (Platform::GetCapture() == m_hWnd && m_hWnd) Platform::ReleaseCapture();
}
void MWindow::SetFocus() {
    Platform::SetFocus(m_hWnd);
}

int MWindow::SetTimer(unsigned id, unsigned elapseMs) {
    return Platform::SetTimer(m_hWnd, id, elapseMs);
}
int MWindow::KillTimer(unsigned id) {
    return Platform::KillTimer(m_hWnd, id);
}

void MWindow::ClientToScreen(CPoint& pt) const {
    // The window rect's top-left serves as the client origin; a point (10, 5) in a window at (100,
    // 200) becomes (110, 205).
    const CRect w = Platform::GetWindowRect(m_hWnd);
    pt = pt + w.TopLeft();
}

void MWindow::ClientToScreen(CRect& rc) const {
    const CRect w = Platform::GetWindowRect(m_hWnd);
    rc.OffsetRect(w.TopLeft());
}

void MWindow::ScreenToClient(CPoint& pt) const {
    const CRect w = Platform::GetWindowRect(m_hWnd);
    pt = pt - w.TopLeft();
}

void MWindow::ScreenToClient(CRect& rc) const {
    const CRect w = Platform::GetWindowRect(m_hWnd);
    // The inverse of ClientToScreen, using the same window origin.
    rc.OffsetRect(-w.left, -w.top);
}

int MWindow::SetWindowPos(int x, int y, int cx, int cy, unsigned) {
    if (!GetSafeHwnd()) return 0;
    const CRect now = Platform::GetWindowRect(m_hWnd);
    // A non-positive width or height keeps the current size for both, so SetWindowPos(10, 10, 0,
    // 300) only moves the window.
    if (cx <= 0 || cy <= 0) {
        cx = now.Width();
        cy = now.Height();
    }
    Platform::SetWindowRect(m_hWnd, CRect(x, y, x + cx, y + cy));
    return 1;
}

int MWindow::MoveWindow(int x, int y, int w, int h, int repaint) {
    if (!SetWindowPos(x, y, w, h)) return 0;
    if (repaint) InvalidateRect(nullptr);
    return 1;
}

int MWindow::MoveWindow(const CRect* rc, int repaint) {
    if (!rc) return 0;
    return MoveWindow(rc->left, rc->top, rc->Width(), rc->Height(), repaint);
}

int MWindow::ShowModal(int cmdShow) {
    HWND hwnd = GetSafeHwnd();
    if (!hwnd) return -1;
    HWND owner = Platform::GetParent(hwnd);
    // Modal for its owner: kept above it (the wait dialog above the main
    // window) and the owner takes no input.
    if (owner) Platform::SetModalFor(hwnd, owner);
    ShowWindow(cmdShow);
    if (owner) Platform::EnableWindow(owner, false);
    int result = 0;
    bool quit = false;
    int quitCode = 0;
    MSG msg;
    while (Platform::IsWindow(hwnd)) {
        // A false return means a quit message; its code is kept and posted again after the loop so
        // that an outer loop also ends.
        if (!Platform::GetMessage(msg)) {
            quit = true;
            quitCode = static_cast<int>(msg.wParam);
            break;
        }
        // The last WM_CLOSE of this window gives the result. The owner is re-enabled before
        // dispatch, so it can take focus when this window goes; the block after the loop covers a
        // loop that ends any other way.
        if (msg.hwnd == hwnd && msg.message == WM_CLOSE) {
            result = static_cast<int>(msg.wParam);
            if (owner) {
                Platform::EnableWindow(owner, true);
                Platform::SetFocus(owner);
            }
        }
        // Runs after the close check, so a WM_CLOSE that PreTranslateMessage consumes still sets
        // the result.
        if (PreTranslateMessage(&msg)) continue;
        Platform::DispatchMessage(msg);
    }
    if (owner) {
        Platform::EnableWindow(owner, true);
        Platform::SetFocus(owner);
    }
    if (quit) Platform::PostQuitMessage(quitCode);
    return result;
}

int MWindow::DestroyWindow() {
    if (!GetSafeHwnd()) return 0;
    Platform::DestroyNativeWindow(m_hWnd);
    return 1;
}

void MWindow::CenterWindow(MWindow* relativeTo) {
    if (!GetSafeHwnd()) return;
    const CRect me = Platform::GetWindowRect(m_hWnd);
    const CRect work = Platform::GetWorkArea(m_hWnd);
    CRect around = work;
    // Uses relativeTo's window, else the parent; a hidden or minimised one falls back to the work
    // area.
    HWND other = relativeTo ? relativeTo->GetSafeHwnd() : Platform::GetParent(m_hWnd);
    if (other && Platform::IsWindowVisible(other) && !Platform::IsIconic(other))
        around = Platform::GetWindowRect(other);
    int x = around.left + (around.Width() - me.Width()) / 2;
    int y = around.top + (around.Height() - me.Height()) / 2;
    // For example, with a work area from 0 to 1920, a width of 400 and an anchor window at x 1700
    // with width 300, x is 1650 and is clamped to 1520.
    x = std::max(work.left, std::min(x, work.right - me.Width()));
    y = std::max(work.top, std::min(y, work.bottom - me.Height()));
    Platform::SetWindowRect(m_hWnd, CRect(x, y, x + me.Width(), y + me.Height()));
}

CRect MWindow::PlacePopup(CSize size, const CRect& anchor, const CRect& work) {
    int x = anchor.left;
    int y = anchor.bottom;
    // For example, size 200 x 150, anchor (100, 900, 180, 920) and work (0, 0, 1920, 1040): 920 +
    // 150 passes 1040, so y becomes 750 and the result is (100, 750, 300, 900).
    if (y + size.cy > work.bottom) y = anchor.top - size.cy;
    if (x + size.cx > work.right) x = anchor.right - size.cx;
    x = std::max(work.left, std::min(x, work.right - size.cx));
    y = std::max(work.top, std::min(y, work.bottom - size.cy));
    return {x, y, x + size.cx, y + size.cy};
}

void MWindow::BringToTop() {
    if (!GetSafeHwnd()) return;
    Platform::Raise(m_hWnd);
    // A minimised window is restored rather than only shown.
    Platform::ShowWindow(m_hWnd, Platform::IsIconic(m_hWnd) ? SW_RESTORE : SW_SHOW);
}

LRESULT MWindow::SendMessageW(unsigned msg, WPARAM wParam, LPARAM lParam) {
    return Platform::SendMessage(GetSafeHwnd(), msg, wParam, lParam);
}

int MWindow::PostMessageW(unsigned msg, WPARAM wParam, LPARAM lParam) {
    HWND hwnd = GetSafeHwnd();
    // Returns 0 when there is no window or the post fails.
    return hwnd && Platform::PostMessage(hwnd, msg, wParam, lParam);
}

LRESULT MWindow::WndProc(HWND hwnd, unsigned msg, WPARAM wParam, LPARAM lParam) {
    MWindow* window = Platform::GetOwner(hwnd);
    // Handles with no MWindow get default processing.
    if (!window) return Platform::DefWindowProc(hwnd, msg, wParam, lParam);
    if (msg == WM_NCDESTROY) {
        // The handler sees WM_NCDESTROY while m_hWnd is still set. m_hWnd is then cleared so the
        // wrappers report no window, and OnDestroyMessage gets the old handle. The window object
        // is not touched after that call.
        const LRESULT r = window->OnWindowMessage(msg, wParam, lParam);
        window->m_hWnd = nullptr;
        window->OnDestroyMessage(hwnd);
        return r;
    }
    return window->OnWindowMessage(msg, wParam, lParam);
}

unsigned MWindow::HitTestProc(HWND hwnd, CPoint client) {
    MWindow* window = Platform::GetOwner(hwnd);
    // Falls back to HTCLIENT for a handle with no MWindow.
    return window ? window->HitTest(client) : HTCLIENT;
}

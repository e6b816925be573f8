/*
 * Implements the dialog base. Each dialog registers with Manager for its lifetime and owns a paint
 * manager m_pm, which is bound to the window in OnInitDialog before InitUI builds the controls.
 * OnWindowMessage turns raw messages into virtual handlers and lets m_pm see keys before
 * OnKeyDown. Every message that leaves the switch without returning goes to m_pm and then to
 * MWindow. A close from the window manager goes through OnClose, WM_USER_CLOSE_WINDOW ends in a
 * posted WM_CLOSE carrying a code, and controls added through AddControl get this dialog as parent
 * and m_pm as manager.
 */
#include "ui/window/MDialog.h"

#include "ui/backend/Platform.h"
#include "ui/control/MControl.h"
#include "ui/core/Manager.h"

namespace {
constexpr int kMessageBoxWidth = 200;
constexpr int kMessageBoxHeight = 58;
constexpr int kMessageBoxBottomGap = 2;
}  // namespace

MDialog::MDialog() {
    // Paired with DeleteWnd in the destructor, so Manager holds the dialog for its whole lifetime.
    Manager::AddWnd(this);
}

MDialog::~MDialog() {
    // The window goes first, so its messages still find a whole dialog.
    if (GetSafeHwnd()) DestroyWindow();
    m_pm.DestroyData();
    Manager::DeleteWnd(this);
}

int MDialog::OnInitDialog() {
    // The paint manager gets the window handle before InitUI adds controls, and the client rect is
    // read first so InitUI gets the real size.
    m_pm.Init(m_hWnd, this);
    GetClientRect(m_clientRect);
    InitUI(m_clientRect);
    return 1;
}

void MDialog::OnDestroyMessage(HWND hwnd) {
    // Only the paint window's own destruction is passed to m_pm; PostNcDestroy runs in every case.
    if (m_pm.GetPaintWnd() == hwnd) m_pm.OnDestroyMessage(hwnd);
    PostNcDestroy();
}

int MDialog::PreTranslateMessage(MSG* msg) {
    return m_pm.PreTranslateMessage(msg);
}

CPoint MDialog::GetAirBladderPoint(MControl* ctrl, unsigned type) {
    if (!ctrl) return {0, 0};
    const CRect rc = ctrl->GetRect();
    // Type 1 anchors at the control's horizontal centre, type 2 at its right edge and any other
    // type at its left, always on the bottom edge; the point is then converted to screen
    // coordinates.
    CPoint pt(type == 1 ? rc.CenterPoint().x : type == 2 ? rc.right : rc.left, rc.bottom);
    ClientToScreen(pt);
    return pt;
}

void MDialog::OnMinimize() {
    ShowWindow(SW_MINIMIZE);
}

void MDialog::OnMaximize() {
    // Passes the opposite of the current zoomed state, so repeated calls toggle.
    Platform::Maximize(m_hWnd, !IsZoomed());
}

long MDialog::OnBaseMessage(unsigned ctrlId, unsigned msg, unsigned wParam, long lParam) {
    return OnMessage(ctrlId, msg, wParam, lParam);
}

int MDialog::OnControlUpdate(CRect rc, int bUpdate, MControl* ctrl) {
    return m_pm.OnControlUpdate(rc, bUpdate, ctrl);
}

LRESULT MDialog::OnUserCloseWindow(unsigned code, long) {
    PostMessageW(WM_CLOSE, code, 0);
    return 1;
}

int MDialog::OnCreate(void*) {
    return 1;
}

void MDialog::OnSize(unsigned type, int, int) {
    if (type == 1) return;  // minimised
    // Opacity is re-applied on each non-minimise resize; UISize is skipped while either client
    // dimension is 1 pixel or less, but the area is still invalidated.
    SetupBackTranslucent();
    GetClientRect(m_clientRect);
    if (m_clientRect.Width() > 1 && m_clientRect.Height() > 1) UISize(m_clientRect);
    InvalidateRect(&m_clientRect);
}

void MDialog::SetupBackTranslucent() {
    // At 255 nothing is called, leaving the window's opacity as it is.
    if (m_alpha != 255) Platform::SetWindowOpacity(m_hWnd, m_alpha);
}

void MDialog::SetMessage(const CString& text, CRect rc, MsgLevel level) {
    // An empty or null rect means the default 200 x 58 box, centred horizontally, with its bottom
    // 2 pixels above the client bottom plus m_messageOffset. Example: a 400 x 300 client with
    // offset 0 gives (100, 240, 300, 298).
    if (rc.IsRectEmpty() || rc.IsRectNull()) {
        CRect client;
        GetClientRect(client);
        const int left = client.Width() / 2 - kMessageBoxWidth / 2;
        const int bottom = client.bottom - kMessageBoxBottomGap + m_messageOffset;
        rc = CRect(left, bottom - kMessageBoxHeight, left + kMessageBoxWidth, bottom);
    }
    m_pm.SetMessage(text, rc, level);
}

int MDialog::SetAirBladderMsg(const char16_t* text, CPoint pt, AIRBLADDER_TYPE type) {
    // A point with either coordinate zero is taken as no anchor and rejected with 0; otherwise the
    // balloon is set in the default mode and shown.
    if (pt.x == 0 || pt.y == 0) return 0;
    m_pm.SetAirBladderMsg(CString(text), pt, type, AIRBLADDER_MODE_DEFAULT);
    m_pm.ShowAirBladder(SW_SHOW, 0);
    return 1;
}

MControl* MDialog::AddControl(MControl* ctrl) {
    if (!ctrl) return nullptr;
    // Parent and manager are set before m_pm takes the control.
    ctrl->SetParent(this);
    ctrl->SetManager(&m_pm);
    m_pm.AddControl(ctrl);
    return ctrl;
}

LRESULT MDialog::OnWindowMessage(unsigned msg, WPARAM wParam, LPARAM lParam) {
    const CPoint pt = PointFromLParam(lParam);
    // The low word of wParam is the key and button state passed to the mouse handlers.
    const auto flags = static_cast<unsigned>(wParam & 0xFFFF);
    switch (msg) {
        case WM_CREATE:
            OnCreate(nullptr);
            break;
        case WM_DESTROY:
            OnDestroy();
            break;
        case WM_SIZE:
            OnSize(static_cast<unsigned>(wParam), pt.x, pt.y);
            break;
        case WM_PAINT:
            OnPaint();
            break;
        case WM_SYSCOMMAND:
            // The window manager's close (the title bar, Alt+F4) is a
            // request: OnClose may refuse it or choose what closing means.
            if (wParam == SC_CLOSE) {
                // Returning 1 skips the default handling, so the request is acted on only through
                // PostCloseCode, which is called when OnClose returns non-zero.
                if (OnClose()) PostCloseCode(0);
                return 1;
            }
            break;
        case WM_WINDOWPOSCHANGING:
            OnWindowPosChanging(nullptr);
            break;
        case WM_WINDOWPOSCHANGED:
            OnWindowPosChanged(nullptr);
            break;
        case WM_NCACTIVATE:
            OnNcActivate(static_cast<int>(wParam));
            break;
        case WM_TIMER:
            OnTimer(static_cast<unsigned>(wParam));
            break;
        case WM_MOUSEMOVE:
            OnMouseMove(flags, pt);
            break;
        case WM_LBUTTONDOWN:
            OnLButtonDown(flags, pt);
            break;
        case WM_LBUTTONUP:
            OnLButtonUp(flags, pt);
            break;
        case WM_LBUTTONDBLCLK:
            OnLButtonDblClk(flags, pt);
            break;
        case WM_RBUTTONDOWN:
            OnRButtonDown(flags, pt);
            break;
        case WM_RBUTTONUP:
            OnRButtonUp(flags, pt);
            break;
        case WM_RBUTTONDBLCLK:
            OnRButtonDblClk(flags, pt);
            break;
        case WM_MOUSEHOVER:
            OnMouseHover(flags, pt);
            break;
        case WM_MOUSELEAVE:
            OnMouseLeave();
            break;
        case WM_MOUSEWHEEL:
            // Casting the high word to int16_t keeps its sign, so a scroll towards the user is
            // negative.
            OnMouseWheel(flags, static_cast<int16_t>((wParam >> 16) & 0xFFFF), pt);
            break;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            // The focused control and its parents first, the window last.
            if (m_pm.OnWindowMessage(msg, wParam, lParam)) return 1;
            return OnKeyDown(static_cast<unsigned>(wParam), 1, Platform::GetModifierFlags());
        case WM_ERASEBKGND:
            // Claimed as done, so nothing erases the background before WM_PAINT.
            return 1;
        case WM_USER_CLOSE_WINDOW:
            return OnUserCloseWindow(static_cast<unsigned>(wParam), static_cast<long>(lParam));
        default:
            break;
    }
    // Messages that broke out of the switch, handled or not, also reach m_pm; a non-zero result
    // from it ends processing.
    if (const LRESULT r = m_pm.OnWindowMessage(msg, wParam, lParam)) return r;
    return MWindow::OnWindowMessage(msg, wParam, lParam);
}

unsigned MDialog::HitTest(CPoint client) {
    // A non-zero answer from OnNcHitTest wins; otherwise m_pm's hit test decides.
    if (const int r = OnNcHitTest(client)) return static_cast<unsigned>(r);
    return m_pm.HitTest(client);
}

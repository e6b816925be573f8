/*
 * Shows a small fixed-size box centred over an owner window, with a looping picture, until
 * something ends its modal loop. Open creates, registers and shows the box; RunModal must come
 * after it, returns IDCANCEL when no window exists, and unregisters and destroys the box when the
 * loop ends. OnInitDialog starts the animation timer and InitUI places the picture.
 */
#include "app/dialogs/WaitDlg.h"

#include "app/dialogs/DialogParts.h"
#include "ui/render/CGifPicture.h"

namespace {
constexpr int kSize = 102;
constexpr DWORD kStyle = 0x96000000;
constexpr DWORD kExToolWindow = 0x80;
constexpr COLORREF kBackColour = 0x333333;
constexpr unsigned kAnimationPeriodMs = 10;
constexpr unsigned kPictureId = 30;
}  // namespace

WaitDlg::WaitDlg() = default;

// Also drops the registration of a box that was opened but never run modally.
WaitDlg::~WaitDlg() {
    dlgparts::UnregisterPopup(this);
}

bool WaitDlg::Open(MWindow* owner) {
    CRect around(0, 0, kSize, kSize);
    // Without an owner the rectangle stays 0..102, so its centre is (51,51) and the box lands at
    // the screen's top-left corner.
    if (owner) owner->GetWindowRect(around);
    const CPoint c = around.CenterPoint();
    // Half of kSize is 51: an owner centred at (500,300) gives a box from (449,249) to (551,351).
    const CRect rc(c.x - kSize / 2, c.y - kSize / 2, c.x + kSize / 2, c.y + kSize / 2);
    if (!Create(owner ? owner->GetSafeHwnd() : nullptr, u"WaitDlg", kStyle, kExToolWindow, rc)) return false;
    dlgparts::RegisterPopup(this, dlgparts::PopupKind::Wait);
    ShowWindow(SW_SHOW);
    UpdateWindow();
    return true;
}

int WaitDlg::RunModal() {
    if (!GetSafeHwnd()) return IDCANCEL;
    const int result = ShowModal(SW_SHOW);
    // The registration is dropped before the window is destroyed.
    dlgparts::UnregisterPopup(this);
    DestroyWindow();
    return result;
}

int WaitDlg::OnInitDialog() {
    m_pm.SetBackColor(kBackColour, kBackColour);
    const int r = MDialog::OnInitDialog();
    BringToTop();
    SetMTimer(kAnimationPeriodMs);
    EnableWndDrag(1);
    return r;
}

void WaitDlg::InitUI(CRect) {
    SetLayeredWindow(1);
    if (auto* gif = dynamic_cast<CGifPicture*>(CreateControl(u"CGifPicture", kPictureId, CRect(1, 1, 101, 101), u""))) {
        gif->SetImage(u"loading.gif", 0);
        gif->SetRunState(1, 0);
    }
}

/*
 * Runs a modal progress box for a download. Run builds and centres the window, registers it as a
 * Wait popup and blocks in ShowModal. SetProgress and Finish are called on the same object while
 * it runs. InitUI keeps pointers to the bar and the percentage label so that SetProgress can
 * update them. The cancel button, Escape and a close from the window manager all lead to DoCancel,
 * while Finish leads to DoOK.
 */
#include "app/dialogs/DownloadDlg.h"

#include "app/EventLog.h"
#include "app/dialogs/DialogParts.h"
#include "ui/control/MButton.h"
#include "ui/control/MControlFont.h"
#include "ui/control/MProgress.h"

namespace {

constexpr int kWidth = 380;
constexpr int kHeight = 170;
constexpr DWORD kStyle = 0x96000000;
constexpr DWORD kExToolWindow = 0x80;
constexpr unsigned kTitleId = 31;
constexpr unsigned kPercentId = 32;
constexpr unsigned kBarId = 33;
constexpr int kCancelText = 25;
constexpr int kFontSize = 16;
constexpr int kButtonFontSize = 14;
constexpr unsigned kVkEscape = 0x1B;
constexpr unsigned kAlignCentre = 1;
constexpr int kBarFrames = 2;

}  // namespace

DownloadDlg::DownloadDlg(CString title) : m_title(std::move(title)) {}

DownloadDlg::~DownloadDlg() {
    dlgparts::UnregisterPopup(this);
}

int DownloadDlg::Run(MWindow* owner) {
    LoadBKImage(u"bk_prompt.png");
    SetBackMode(BACK_MODE_FRAME, 30);
    if (!Create(owner ? owner->GetSafeHwnd() : nullptr, u"DownloadDlg", kStyle, kExToolWindow,
                CRect(0, 0, kWidth, kHeight)))
        return kNotShown;
    CenterWindow(owner);
    // Swept away only by a quit, like the wait box: a language switch or
    // another popup sweep must not cancel a download.
    dlgparts::RegisterPopup(this, dlgparts::PopupKind::Wait);
    eventlog::Write("download-box");
    const int result = ShowModal(SW_SHOW);
    dlgparts::UnregisterPopup(this);
    DestroyWindow();
    // Finish yields IDOK; the cancel button, Escape, OnClose and any other result yield IDCANCEL.
    return result == IDOK ? IDOK : IDCANCEL;
}

void DownloadDlg::SetProgress(int percent) {
    // Both pointers stay null until InitUI creates the controls, and also when creation fails. The
    // percent goes unchanged to the bar and the label; for example, 42 shows "42 %".
    if (m_bar) m_bar->SetProgress(percent);
    if (m_percent) {
        m_percent->SetTitle((CString::FromInt(percent) + u" %").c_str());
        m_percent->InvalidateRect(nullptr);
    }
}

int DownloadDlg::OnInitDialog() {
    const int r = MDialog::OnInitDialog();
    BringToTop();
    return r;
}

void DownloadDlg::InitUI(CRect client) {
    SetLayeredWindow(1);
    const int w = client.Width();
    const int h = client.Height();
    if (MControlFont* title = dlgparts::MakeText(*this, nullptr, kTitleId, CRect(20, 15, w - 20, 40), m_title)) {
        title->SetFont(nullptr, kFontSize);
        title->SetAlignment(kAlignCentre);
    }
    // The bar and label are kept in members so SetProgress can reach them without looking them up
    // by id.
    m_bar = dynamic_cast<MProgress*>(CreateControl(u"MProgress", kBarId, CRect(30, 60, w - 30, 80), u""));
    if (m_bar) m_bar->SetImage(u"img_progress.png", kBarFrames);
    m_percent = dlgparts::MakeText(*this, nullptr, kPercentId, CRect(20, 84, w - 20, 108), u"0 %");
    if (m_percent) m_percent->SetAlignment(kAlignCentre);
    // For w 380 the cancel button spans x 130 to 250, centred under the bar.
    if (auto* cancel = dynamic_cast<MButton*>(CreateControl(
            u"MButton", kCancelId, CRect(w / 2 - 60, h - 45, w / 2 + 60, h - 15), dlgparts::Text(kCancelText)))) {
        cancel->SetImage(u"btn_apply.png", 4);
        cancel->SetFont(nullptr, kButtonFontSize);
    }
}

long DownloadDlg::OnMessage(unsigned ctrlId, unsigned code, unsigned, long) {
    // Only a click on the cancel button is handled; everything else returns 0.
    if (ctrlId != kCancelId || code != CN_CLICKED) return 0;
    DoCancel();
    return 1;
}

int DownloadDlg::OnKeyDown(unsigned key, unsigned, unsigned) {
    if (key != kVkEscape) return 0;
    DoCancel();
    return 1;
}

int DownloadDlg::OnClose() {
    // Closing the box from the window manager cancels like the button.
    DoCancel();
    return 0;
}

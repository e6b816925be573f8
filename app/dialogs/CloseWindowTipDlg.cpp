/*
 * Asks what the close button should do and stores the answer as "exit_mode". OnInitDialog checks
 * the choice that matches the stored value. InitUI builds the title, two choices and an OK button,
 * and the OK click writes the chosen value before closing. ShowClosePrompt creates the dialog on
 * the stack and registers it as a Prompt popup for the span of ShowModal. It then maps the result
 * to IDOK or IDCANCEL.
 */
#include "app/dialogs/CloseWindowTipDlg.h"

#include "app/AppSettings.h"
#include "app/dialogs/DialogParts.h"
#include "ui/control/CRadioButton.h"
#include "ui/control/MButton.h"
#include "ui/control/MControlFont.h"

namespace {
constexpr int kWidth = 360;
constexpr int kHeight = 200;
constexpr DWORD kStyle = 0x96000000;
constexpr unsigned kTitleId = 30;
constexpr unsigned kHideChoiceId = 31;
constexpr unsigned kExitChoiceId = 32;
constexpr unsigned kOkId = 33;
constexpr int kTitleText = 170;
constexpr int kHideText = 171;
constexpr int kExitText = 172;
constexpr int kOkText = 22;
constexpr int kExitModeQuit = 2;
constexpr unsigned kVkEscape = 0x1B;
constexpr unsigned kAlignCentre = 1;
constexpr char16_t kExitMode[] = u"exit_mode";
}  // namespace

CloseWindowTipDlg::~CloseWindowTipDlg() {
    dlgparts::UnregisterPopup(this);
}

int CloseWindowTipDlg::OnInitDialog() {
    const int r = MDialog::OnInitDialog();
    BringToTop();
    // A stored 2 checks the exit choice; any other value, including a missing one, checks the hide
    // choice.
    const bool quit = ReadRegistryInt(kExitMode) == kExitModeQuit;
    if (auto* choice = dynamic_cast<CRadioButton*>(GetControl(quit ? kExitChoiceId : kHideChoiceId)))
        choice->SetCheck(1);
    return r;
}

void CloseWindowTipDlg::InitUI(CRect client) {
    const int w = client.Width();
    const int h = client.Height();
    // For w 360 the title spans x 50 to 310, and the choices use fixed x 30 to 355 at y 60 and 95.
    const int centre = w / 2;
    if (MControlFont* title = dlgparts::MakeText(*this, nullptr, kTitleId, CRect(centre - 130, 5, centre + 130, 35),
                                                 dlgparts::Text(kTitleText)))
        title->SetAlignment(kAlignCentre);
    auto choice = [&](unsigned id, const CRect& rc, int textId) {
        if (auto* r = dynamic_cast<CRadioButton*>(CreateControl(u"CRadioButton", id, rc, dlgparts::Text(textId)))) {
            r->SetImage(u"btn_radiobox.png", 8);
            // Both choices get the same group name, which is also the stored key.
            r->SetGroupName(kExitMode);
        }
    };
    choice(kHideChoiceId, CRect(30, 60, 355, 90), kHideText);
    choice(kExitChoiceId, CRect(30, 95, 355, 125), kExitText);
    if (auto* ok = dynamic_cast<MButton*>(
            CreateControl(u"MButton", kOkId, CRect(w - 120, h - 50, w - 20, h - 20), dlgparts::Text(kOkText))))
        ok->SetImage(u"btn_apply.png", 4);
}

long CloseWindowTipDlg::OnMessage(unsigned ctrlId, unsigned code, unsigned, long) {
    if (code != CN_CLICKED) return 0;
    // Clicks on anything but OK, such as the choices, are reported as handled and leave the dialog
    // open.
    if (ctrlId != kOkId) return 1;
    auto* hide = dynamic_cast<CRadioButton*>(GetControl(kHideChoiceId));
    // Stores "1" when the hide choice is checked and "2" otherwise, including when that control
    // cannot be found.
    WriteRegistryString(kExitMode, hide && hide->GetCheck() ? u"1" : u"2");
    DoOK();
    return 1;
}

int CloseWindowTipDlg::OnKeyDown(unsigned key, unsigned, unsigned) {
    if (key != kVkEscape) return 0;
    DoCancel();
    return 1;
}

int ShowClosePrompt(MWindow* parent) {
    CloseWindowTipDlg prompt;
    if (!prompt.Create(parent ? parent->GetSafeHwnd() : nullptr, u"CloseWindowTipDlg", kStyle, 0,
                       CRect(0, 0, kWidth, kHeight)))
        return IDCANCEL;
    prompt.CenterWindow(parent);
    dlgparts::RegisterPopup(&prompt, dlgparts::PopupKind::Prompt);
    const int result = prompt.ShowModal(SW_SHOW);
    dlgparts::UnregisterPopup(&prompt);
    prompt.DestroyWindow();
    // Escape and every other close give IDCANCEL and leave "exit_mode" unwritten.
    return result == IDOK ? IDOK : IDCANCEL;
}

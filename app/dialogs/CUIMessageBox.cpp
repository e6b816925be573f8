/*
 * Shows a modal notice or confirmation box and returns which way it was closed. Run builds and
 * centres the window, then lists it among the dlgparts popups while ShowModal runs; afterwards it
 * removes that entry and destroys the window. InitUI lays out the title, a centred wrapping
 * message and zero, one or two buttons, depending on the style. OnMessage and OnKeyDown turn
 * button clicks and Escape into DoOK or DoCancel. The free functions at the end build a box on the
 * stack, fill it from given or language texts and return Run's result.
 */
#include "app/dialogs/CUIMessageBox.h"

#include "app/EventLog.h"
#include "app/dialogs/DialogParts.h"
#include "ui/control/MButton.h"
#include "ui/control/MControlFont.h"
#include "ui/control/MText.h"

namespace {

constexpr int kWidth = 380;
constexpr int kHeight = 200;
constexpr DWORD kStyle = 0x96000000;
constexpr DWORD kExToolWindow = 0x80;
constexpr unsigned kTitleId = 31;
constexpr unsigned kMessageId = 32;
constexpr unsigned kOkId = 33;
constexpr unsigned kCancelId = 34;
constexpr int kOkText = 20;
constexpr int kConfirmText = 23;
constexpr int kCancelText = 25;
constexpr int kFontSize = 16;
constexpr int kButtonFontSize = 14;
constexpr unsigned kVkEscape = 0x1B;
constexpr unsigned kAlignCentre = 1;

}  // namespace

CUIMessageBox::CUIMessageBox(CString title, CString text, int style)
    : m_title(std::move(title)), m_text(std::move(text)), m_style(style) {}

CUIMessageBox::~CUIMessageBox() {
    dlgparts::UnregisterPopup(this);
}

// A failed Create returns IDCANCEL without registering anything, so callers see the same result as
// a dismissal.
int CUIMessageBox::Run(MWindow* parent) {
    LoadBKImage(u"bk_prompt.png");
    SetBackMode(BACK_MODE_FRAME, 30);
    if (!Create(parent ? parent->GetSafeHwnd() : nullptr, u"MessageBox", kStyle, kExToolWindow,
                CRect(0, 0, kWidth, kHeight)))
        return IDCANCEL;
    CenterWindow(parent);
    // The box is registered only while the modal loop runs. The destructor unregisters again,
    // which has no effect once the entry is gone.
    dlgparts::RegisterPopup(this, dlgparts::PopupKind::MessageBox);
    eventlog::Write("message-box");
    const int result = ShowModal(SW_SHOW);
    dlgparts::UnregisterPopup(this);
    DestroyWindow();
    // Any result other than IDOK, including an unexpected one, is returned as IDCANCEL.
    return result == IDOK ? IDOK : IDCANCEL;
}

int CUIMessageBox::OnInitDialog() {
    const int r = MDialog::OnInitDialog();
    BringToTop();
    return r;
}

void CUIMessageBox::InitUI(CRect client) {
    SetLayeredWindow(1);
    const int w = client.Width();
    const int h = client.Height();
    if (MControlFont* title = dlgparts::MakeText(*this, nullptr, kTitleId, CRect(20, 15, w - 20, 40), m_title)) {
        title->SetFont(nullptr, kFontSize);
        title->SetAlignment(kAlignCentre);
    }
    // The message takes the height between the title and the buttons (not
    // only 60 pixels), so a wrapped third or fourth line is not cut off.
    if (MControlFont* text = dlgparts::MakeText(*this, nullptr, kMessageId, CRect(20, 50, w - 20, h - 45), m_text)) {
        text->SetFont(nullptr, kFontSize);
        text->SetAlignment(kAlignCentre, kAlignCentre);
        // A message longer than the box wraps onto more lines.
        if (auto* label = dynamic_cast<MText*>(text)) label->SetMultiLine(1);
    }
    auto button = [&](unsigned id, const CRect& rc, int textId) {
        if (auto* b = dynamic_cast<MButton*>(CreateControl(u"MButton", id, rc, dlgparts::Text(textId)))) {
            b->SetImage(u"btn_apply.png", 4);
            b->SetFont(nullptr, kButtonFontSize);
        }
    };
    // With w 380, centre is 190: OK spans x 70 to 170 and Cancel 210 to 310. The single OK button
    // of kStyleOk spans 60 to 320.
    const int centre = w / 2;
    // A style other than these two creates no button, so Escape or DoCancel is the only way out,
    // and the result is IDCANCEL.
    if (m_style == kStyleOk) {
        button(kOkId, CRect(60, h - 40, w - 60, h - 10), kOkText);
    } else if (m_style == kStyleOkCancel) {
        button(kOkId, CRect(centre - 120, h - 40, centre - 20, h - 10), kConfirmText);
        button(kCancelId, CRect(centre + 20, h - 40, centre + 120, h - 10), kCancelText);
    }
}

long CUIMessageBox::OnMessage(unsigned ctrlId, unsigned code, unsigned, long) {
    // Returning 0 leaves every notification that is not a click unhandled.
    if (code != CN_CLICKED) return 0;
    if (ctrlId == kOkId) {
        DoOK();
        return 1;
    }
    if (ctrlId == kCancelId) {
        DoCancel();
        return 1;
    }
    return 0;
}

int CUIMessageBox::OnKeyDown(unsigned key, unsigned, unsigned) {
    if (key != kVkEscape) return 0;
    DoCancel();
    return 1;
}

int ShowMessageText(MWindow* parent, const CString& title, const CString& text) {
    CUIMessageBox box(title, text, CUIMessageBox::kStyleOk);
    return box.Run(parent);
}

int ShowMessageBox(MWindow* parent, int titleId, int textId) {
    return ShowMessageText(parent, dlgparts::Text(titleId), dlgparts::Text(textId));
}

// Works like ShowMessageBox but adds a Cancel button, so 1 means confirmed and 2 means anything
// else.
int AskConfirm(MWindow* parent, int titleId, int textId) {
    CUIMessageBox box(dlgparts::Text(titleId), dlgparts::Text(textId), CUIMessageBox::kStyleOkCancel);
    return box.Run(parent);
}

/*
 * The gallery dialog, which shows either a registered page or the default page of buttons, areas
 * and a scrolling panel. InitUI looks up m_page among the registered pages and lets that page
 * build the controls; otherwise it lays out the default controls and calls AddButtons. Both paths
 * start the same 10 ms timer. OnMessage gives the page's handler the first chance at each
 * notification, then prints it and routes clicks to OpenMenu or OpenDialog. Every line is flushed
 * as soon as it is printed so that a process reading stdout sees events in order.
 */
#include "tools/gallery/GalleryDialog.h"

#include <cstdio>

#include "tools/gallery/GalleryButton.h"
#include "tools/gallery/GalleryPages.h"
#include "ui/backend/Platform.h"
#include "ui/control/CArea.h"
#include "ui/control/CCheckButton.h"
#include "ui/control/CHelpButton.h"
#include "ui/control/CIconButton.h"
#include "ui/control/CRadioButton.h"
#include "ui/control/CSwitchButton.h"
#include "ui/control/CTimerButton.h"
#include "ui/control/DownloadButton.h"
#include "ui/control/MButton.h"
#include "ui/control/MPanel.h"
#include "ui/control/MProgress.h"
#include "ui/control/MSlider.h"
#include "ui/control/MTextEntry.h"
#include "ui/control/UpgradeButton.h"
#include "ui/core/MTheme.h"
#include "ui/core/UiThread.h"
#include "ui/render/CGifPicture.h"

namespace {
constexpr unsigned kAnimationPeriodMs = 10;

// The menu the gallery's menu button opens: two rows, dismissed by a press
// elsewhere or Escape.
class GalleryMenu : public MPopupWnd {
public:
    void InitUI(CRect client) override {
        SetBackColor(0x302820, 0x605040);
        // Two full-width rows with ids 600 and 601, each 32 pixels tall and 36 apart: row 0 spans
        // y 4..36 and row 1 spans y 40..72.
        for (int i = 0; i < 2; ++i)
            AddControl(new GalleryButton(this, 600 + static_cast<unsigned>(i),
                                         CRect(4, 4 + 36 * i, client.Width() - 4, 36 + 36 * i),
                                         i == 0 ? u"First item" : u"Second item"));
    }
    void OnDestroy() override {
        // The flush lets a process reading the pipe see the dismissal at once, not when the buffer
        // fills.
        std::printf("popup closed\n");
        std::fflush(stdout);
    }
    // Forwards both colours to the window's m_pm.
    void SetBackColor(COLORREF back, COLORREF frame) { m_pm.SetBackColor(back, frame); }
};

// The dialog the gallery's dialog button opens: a modal child with a
// rounded, per-pixel-alpha frame, closed with code 1 by a click on its
// button.
class GalleryChildDialog : public MDialog {
public:
    void InitUI(CRect client) override {
        LoadBKImage(u"bk_prompt.png");
        SetBackMode(BACK_MODE_FRAME, 30);
        SetLayeredWindow(1);
        // The button fills the client area less 20 pixels on each side; in the 300 x 160 dialog
        // that opens it, this is (20, 20)-(280, 140).
        AddControl(new GalleryButton(this, 1, CRect(20, 20, client.Width() - 20, client.Height() - 20), u"Close"));
    }
    long OnMessage(unsigned, unsigned msg, unsigned, long) override {
        // The button is the only control, so any click ends the modal loop; DoOK decides the code
        // that ShowModal returns.
        if (msg == CN_CLICKED) DoOK();
        return 0;
    }
};

}  // namespace

void GalleryDialog::InitUI(CRect client) {
    // A page found under m_page replaces the whole default layout; the early return skips every
    // default control below.
    if (const GalleryPage* page = FindGalleryPage(m_page)) {
        page->build(*this, client);
        SetMTimer(kAnimationPeriodMs);
        return;
    }
    AddControl(new GalleryButton(this, kButtonId, kButtonRect, u"Click me"));
    // AddControl returns the control it was given, so the tooltip can be set on the same line.
    AddControl(new GalleryButton(this, kButtonId + 1, kTipButtonRect, u"Second"))->SetTooltip(u"The second button");
    AddControl(new GalleryButton(this, kMenuButtonId, kMenuButtonRect, u"Menu"));
    AddControl(new GalleryButton(this, kDialogButtonId, kDialogButtonRect, u"Dialog"));
    // Controls made by class name through CreateControl can come back null, so each is configured
    // only inside a null check.
    if (auto* entry = static_cast<MTextEntry*>(CreateControl(u"MTextEntry", kEntryId, kEntryRect, u"")))
        entry->SetFont(nullptr, 16);
    // The disabled button sits at (400, 40)-(560, 80), to the right of the two clickable buttons.
    auto* disabled = AddControl(new GalleryButton(this, kButtonId + 2, CRect(400, 40, 560, 80), u"Disabled"));
    disabled->SetEnabled(0);

    if (auto* area = static_cast<CArea*>(CreateArea(u"CArea", 200, CRect(40, 120, 560, 320), u"")))
        area->SetTransparent(20, 90, 0xD0A040);
    if (auto* area = static_cast<CArea*>(CreateArea(u"CArea", 201, CRect(600, 120, 900, 320), u""))) {
        area->SetTransparent(0, 0, 0x302010);
        area->SetFrame(1, 0xFFE0E0E0);
    }
    // Id 300 is a 64 x 64 box; SetRunState(1, 0) starts the animation as soon as the dialog is
    // built.
    if (auto* gif = static_cast<CGifPicture*>(CreateControl(u"CGifPicture", 300, CRect(940, 120, 1004, 184), u""))) {
        gif->SetImage(u"loading\\loading.gif", 0);
        gif->SetRunState(1, 0);
    }
    // A panel whose content is taller than itself shows its scroll bar.
    auto* panel = new MPanel(this, 400, CRect(40, 360, 360, 560), u"");
    AddControl(panel);
    for (unsigned i = 0; i < 6; ++i) {
        // Six 30-pixel rows, 40 apart, cover y 370..600 in window coordinates. The panel itself
        // covers 360..560, so the last rows start out below its bottom edge.
        auto* b = new GalleryButton(
            panel, 410 + i, CRect(50, 370 + 40 * static_cast<int>(i), 330, 400 + 40 * static_cast<int>(i)), u"Row");
        // Buttons made with new do not get a paint manager on their own, so each row receives the
        // dialog's manager before the panel adopts it.
        b->SetManager(&GetPaintManager());
        panel->AddControl(b);
    }
    panel->SetEnableScroll(0);
    AddButtons();
    // Same 10 ms period as the page path, so both layouts are animated at the same rate.
    SetMTimer(kAnimationPeriodMs);
}

// Every control here uses an id from 700 to 717 and a fixed rect in the right-hand column, x
// 940..1240.
void GalleryDialog::AddButtons() {
    // The button family, in a column at the right: each class once, with a
    // checked, a disabled and a running-progress look where it has one.
    if (auto* b = static_cast<MButton*>(CreateControl(u"MButton", 700, CRect(940, 200, 1090, 236), u"Push")))
        b->SetImage(u"btn_apply.png", 4);
    CreateControl(u"CTextButton", 701, CRect(1100, 200, 1240, 236), u"Text button");
    auto* check = static_cast<CCheckButton*>(CreateControl(u"CCheckButton", 702, CRect(940, 250, 1090, 270), u"Check"));
    auto* checked =
        static_cast<CCheckButton*>(CreateControl(u"CCheckButton", 703, CRect(1100, 250, 1240, 270), u"Checked"));
    // Both check boxes receive the same image; only the second is then set checked, so the
    // unchecked and checked looks appear side by side.
    for (CCheckButton* c : {check, checked})
        if (c) c->SetImage(u"btn_checkbox.png", 8);
    if (checked) checked->SetCheck(1);
    // The two radios share the group name "gallery" and sit 160 pixels apart; A starts checked. A
    // radio that fails to be created is skipped without stopping the loop.
    for (unsigned i = 0; i < 2; ++i) {
        const int x = 940 + 160 * static_cast<int>(i);
        auto* radio = static_cast<CRadioButton*>(
            CreateControl(u"CRadioButton", 704 + i, CRect(x, 280, x + 150, 300), i == 0 ? u"Radio A" : u"Radio B"));
        if (!radio) continue;
        radio->SetImage(u"btn_radiobox.png", 8);
        radio->SetGroupName(u"gallery");
        if (i == 0) radio->SetCheck(1);
    }
    CreateControl(u"CSwitchButton", 706, CRect(940, 310, 1000, 330), u"");
    if (auto* on = static_cast<CSwitchButton*>(CreateControl(u"CSwitchButton", 707, CRect(1100, 310, 1160, 330), u"")))
        on->SetCheck(1);
    // DownloadButton and UpgradeButton are built directly and added with AddControl before their
    // images and progress or status are set.
    auto* download = new DownloadButton(this, 708, CRect(940, 340, 1090, 376), u"Download");
    AddControl(download);
    download->SetImage(u"btn_apply.png", 4);
    download->SetDownloadProcess(40);
    auto* upgrade = new UpgradeButton(this, 709, CRect(1100, 340, 1240, 376), u"Upgrade");
    AddControl(upgrade);
    upgrade->SetImage(u"btn_apply.png", 4);
    upgrade->SetUpgradeStatus(1);
    if (auto* t = static_cast<CTimerButton*>(CreateControl(u"CTimerButton", 710, CRect(940, 390, 1090, 426), u"Wait")))
        t->SetImage(u"btn_apply.png", 4);
    if (auto* icon =
            static_cast<CIconButton*>(CreateControl(u"CIconButton", 711, CRect(1100, 390, 1240, 426), u"Icon")))
        icon->SetImage(u"btn_apply.png", 4);
    // A disabled MButton (712) and a disabled check box (713) show the disabled look of each
    // family.
    if (auto* off = static_cast<MButton*>(CreateControl(u"MButton", 712, CRect(940, 440, 1090, 476), u"Disabled"))) {
        off->SetImage(u"btn_apply.png", 4);
        off->SetEnabled(0);
    }
    if (auto* offBox =
            static_cast<CCheckButton*>(CreateControl(u"CCheckButton", 713, CRect(1100, 440, 1240, 460), u"Disabled"))) {
        offBox->SetImage(u"btn_checkbox.png", 8);
        offBox->SetEnabled(0);
    }
    if (auto* help = static_cast<CHelpButton*>(CreateControl(u"CHelpButton", 714, CRect(940, 490, 964, 514), u"Help")))
        help->SetImage(u"btn_colorful.png", 1);
    if (auto* image = static_cast<CImageButton*>(CreateControl(u"CImageButton", 715, CRect(1100, 486, 1130, 516), u"")))
        image->SetImage(u"imgbtn_add.png", 4);
    if (auto* slider = static_cast<MSlider*>(CreateControl(u"MSlider", 716, CRect(940, 530, 1176, 586), u""))) {
        slider->SetImage(u"img_slider_back.png", 1);
        slider->SetThumbImage(u"img_thumb.png");
        slider->SetTextColor(Theme().text);
        slider->SetProgress(4);
    }
    if (auto* bar = static_cast<MProgress*>(CreateControl(u"MProgress", 717, CRect(940, 600, 1176, 620), u"")))
        bar->SetProgress(40);
}

// A nonzero result from the page's handler is returned as it stands and ends the handling here. A
// zero result falls through to the printing and routing below.
long GalleryDialog::OnMessage(unsigned ctrlId, unsigned msg, unsigned wParam, long lParam) {
    if (const GalleryPage* page = FindGalleryPage(m_page); page && page->onMessage)
        if (const long handled = page->onMessage(*this, ctrlId, msg, wParam, lParam)) return handled;
    // Each notification is printed as id, message and wParam.
    std::printf("notify %u %u %u\n", ctrlId, msg, wParam);
    std::fflush(stdout);
    // Only CN_CLICKED from the first button sets the overlay message; the second and disabled
    // buttons are printed but trigger nothing else.
    if (msg == CN_CLICKED && ctrlId == kButtonId) SetMessage(u"Clicked");
    if (msg == CN_CLICKED && ctrlId == kMenuButtonId) OpenMenu();
    if (msg == CN_CLICKED && ctrlId == kDialogButtonId) OpenDialog();
    if (msg == CN_TEXT_CHANGED && ctrlId == kEntryId)
        if (auto* entry = dynamic_cast<MTextEntry*>(GetControl(kEntryId))) {
            std::printf("text %s\n", entry->GetText().ToUtf8().c_str());
            std::fflush(stdout);
        }
    return 0;
}

void GalleryDialog::OpenMenu() {
    // Assigning a new menu destroys any menu still held from an earlier click.
    m_menu = std::make_unique<GalleryMenu>();
    CRect anchor = kMenuButtonRect;
    ClientToScreen(anchor);
    // The anchor is converted to screen coordinates because PlacePopup fits the 200 x 80 popup
    // against the platform's popup area, which is taken from the window handle.
    const CRect where = MWindow::PlacePopup(CSize(200, 80), anchor, Platform::GetPopupArea(GetSafeHwnd()));
    // If Create fails, the new menu object is kept but never shown, and no "popup open" line is
    // printed.
    if (!m_menu->Create(GetSafeHwnd(), u"menu", 0, 0, where)) return;
    m_menu->ShowWindow(SW_SHOW);
    std::printf("popup open\n");
    std::fflush(stdout);
}

void GalleryDialog::OpenDialog() {
    // The child dialog lives on the stack. ShowModal blocks until it closes, so "dialog closed" is
    // printed only after the child is gone.
    GalleryChildDialog dialog;
    if (!dialog.Create(GetSafeHwnd(), u"dialog", 0, 0, CRect(0, 0, 300, 160))) return;
    dialog.CenterWindow(this);
    std::printf("dialog open\n");
    std::fflush(stdout);
    const int code = dialog.ShowModal(SW_SHOW);
    std::printf("dialog closed %d\n", code);
    std::fflush(stdout);
}

void GalleryDialog::OnPaint() {
    // Only the first paint prints "ready"; later repaints return at once.
    if (m_announced) return;
    m_announced = true;
    std::printf("ready\n");
    std::fflush(stdout);
    // The scale the first frame was drawn at, once it is drawn (Wayland
    // learns it from the window's buffer).
    RunOnUiThread([] {
        std::printf("scale %g\n", Platform::ScaleFactor());
        std::fflush(stdout);
    });
}

// The gallery's "input" page: the combo box, edit fields, spin boxes, the
// colour wheel and swatches, and a button that opens a popup menu. Besides
// the gallery's "notify" lines it prints:
//   "text <utf-8>"       after each change of the edit field
//   "color <rrggbb>"     when the wheel reports a colour
//   "menu <id>"          when a menu row's command reaches its owner
//   "cover open"         when the window over the wheel is up
#include <cstdio>
#include <memory>

#include "tools/gallery/GalleryButton.h"
#include "tools/gallery/GalleryDialog.h"
#include "tools/gallery/GalleryPages.h"
#include "ui/backend/Platform.h"
#include "ui/control/CColorButton.h"
#include "ui/control/CirclePalette.h"
#include "ui/control/MComboBox.h"
#include "ui/control/MEdit.h"
#include "ui/control/MRichEdit.h"
#include "ui/control/MSpinButton.h"
#include "ui/window/LoadingWnd.h"
#include "ui/window/MenuWnd.h"

namespace {

constexpr unsigned kComboId = 800;
constexpr unsigned kEditId = 801;
constexpr unsigned kSpinId = 802;
constexpr unsigned kWheelId = 803;
constexpr unsigned kSwatchId = 804;
constexpr unsigned kMenuButtonId = 810;
constexpr unsigned kPickButtonId = 811;
constexpr unsigned kPasswordId = 812;
constexpr unsigned kNumberSpinId = 813;
constexpr unsigned kRichId = 814;
constexpr unsigned kPaletteId = 815;
constexpr unsigned kCellsId = 816;
constexpr unsigned kColorComboId = 817;
constexpr unsigned kMenuCommand = 0x0400 + 50;
// Where the "pick" button moves the wheel's thumb (window coordinates).
constexpr CPoint kPickPoint{420, 60};

// One line "<word> <value>" on stdout.
void Say(const char* word, const std::string& value) {
    std::printf("%s %s\n", word, value.c_str());
    std::fflush(stdout);
}

// The menu's command messages land here and are printed.
class CommandSink : public MWindow {
public:
    LRESULT OnWindowMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == kMenuCommand) {
            std::printf("menu %ld %lu\n", static_cast<long>(lParam), static_cast<unsigned long>(wParam));
            std::fflush(stdout);
            return 1;
        }
        return MWindow::OnWindowMessage(msg, wParam, lParam);
    }
};

struct InputPage {
    std::unique_ptr<CommandSink> sink;
    std::unique_ptr<MenuWnd> menu;
    std::unique_ptr<LoadingWnd> cover;
};

InputPage& Page() {
    static InputPage page;
    return page;
}

void Build(GalleryDialog& dialog, CRect) {
    auto* combo = static_cast<MComboBox*>(dialog.CreateControl(u"MComboBox", kComboId, CRect(40, 40, 240, 78), u""));
    for (const char16_t* name : {u"Wave", u"Breath", u"Static", u"Ripple", u"Rain", u"Spectrum", u"Off"})
        combo->AddItem(name);
    combo->SetCurSel(0);
    auto* edit = static_cast<MEdit*>(dialog.CreateControl(u"MEdit", kEditId, CRect(40, 120, 300, 152), u"Name"));
    edit->SetFont(nullptr, 16);
    auto* password =
        static_cast<MEdit*>(dialog.CreateControl(u"MEdit", kPasswordId, CRect(40, 170, 300, 202), u"Password"));
    password->EnablePassWord(1);
    auto* spin =
        static_cast<MSpinButton*>(dialog.CreateControl(u"MSpinButton", kSpinId, CRect(40, 230, 120, 260), u""));
    spin->SetCurValue(12);
    auto* number =
        static_cast<CSpinButton*>(dialog.CreateControl(u"CSpinButton", kNumberSpinId, CRect(140, 230, 240, 262), u""));
    number->SetRange(0, 255);
    number->SetCurValue(128);
    dialog.CreateControl(u"CirclePalette", kWheelId, CRect(380, 20, 520, 160), u"");
    const COLORREF colours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF};
    for (unsigned i = 0; i < 4; ++i) {
        auto* swatch = static_cast<CColorButton*>(
            dialog.CreateControl(u"CColorButton", kSwatchId + i,
                                 CRect(380 + 40 * static_cast<int>(i), 180, 410 + 40 * static_cast<int>(i), 210), u""));
        swatch->SetColor(colours[i]);
        swatch->SetGroupName(u"preset");
    }
    if (auto* rich = static_cast<MRichEdit*>(
            dialog.CreateControl(u"MRichEdit", kRichId, CRect(40, 440, 340, 560), u"Several\nlines of text")))
        rich->SetTipText(u"Notes");
    dialog.CreateControl(u"MPalette", kPaletteId, CRect(600, 20, 800, 190), u"");
    dialog.CreateControl(u"CColorPalette", kCellsId, CRect(600, 220, 800, 270), u"");
    dialog.CreateControl(u"CColorCombo", kColorComboId, CRect(600, 290, 720, 322), u"");
    dialog.AddControl(new GalleryButton(&dialog, kMenuButtonId, CRect(40, 300, 200, 340), u"Menu"));
    dialog.AddControl(new GalleryButton(&dialog, kPickButtonId, CRect(40, 360, 200, 400), u"Pick"));
    Page().sink = std::make_unique<CommandSink>();
    Page().sink->Create(dialog.GetSafeHwnd(), CRect(0, 0, 1, 1));
}

void OpenMenu(GalleryDialog& dialog) {
    auto& page = Page();
    page.menu = std::make_unique<MenuWnd>(&dialog);
    CPoint at(40, 340);
    dialog.ClientToScreen(at);
    if (!page.menu->Create(page.sink->GetSafeHwnd(), at, kMenuCommand)) return;
    page.menu->AddMenu(u"Copy", 901);
    page.menu->AddMenu(u"Paste", 902);
    page.menu->AddSeparator(903);
    page.menu->AddCheckMenu(u"Keep open", 904, 0);
    page.menu->TrackPopup();
    std::printf("popup open\n");
    std::fflush(stdout);
}

// Covers the wheel with another window, then moves the thumb: the pointer
// rests on the button and the screen over the wheel shows the cover.
void PickUnderCover(GalleryDialog& dialog) {
    auto& page = Page();
    page.cover = std::make_unique<LoadingWnd>();
    CRect over(360, 0, 560, 220);
    dialog.ClientToScreen(over);
    if (!page.cover->CreateDlg(dialog.GetSafeHwnd(), over)) return;
    page.cover->ShowWindow(SW_SHOWNOACTIVATE);
    std::printf("cover open\n");
    std::fflush(stdout);
    if (auto* wheel = dynamic_cast<CirclePalette*>(dialog.GetControl(kWheelId))) wheel->MoveThumbPos(kPickPoint);
}

long OnMessage(GalleryDialog& dialog, unsigned ctrlId, unsigned msg, unsigned, long lParam) {
    if (ctrlId == kEditId && msg == CN_TEXT_CHANGED)
        if (auto* edit = dynamic_cast<MEdit*>(dialog.GetControl(kEditId))) Say("text", edit->GetText().ToUtf8());
    if (ctrlId == kWheelId && msg == CN_COLOR_CHANGED) {
        char hex[16];
        const auto c = static_cast<unsigned long>(lParam);
        std::snprintf(hex, sizeof hex, "%02lx%02lx%02lx", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        Say("color", hex);
    }
    if (ctrlId == kMenuButtonId && msg == CN_CLICKED) OpenMenu(dialog);
    if (ctrlId == kPickButtonId && msg == CN_CLICKED) PickUnderCover(dialog);
    return 0;
}

const GalleryPageRegistration kRegistration("input", {&Build, &OnMessage});

}  // namespace

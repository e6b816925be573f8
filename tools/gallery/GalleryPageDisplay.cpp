// The gallery's "display" page: the value and display controls (labels,
// pictures, tabs, battery gauges, device lists, progress bars, sliders,
// scroll bars, level and resolution rows, framed and sliding pictures, text
// areas) in their states, inside a panel taller than the window that
// scrolls with the wheel, its bar, and the arrow and page keys. Each scroll
// of the panel prints "scroll <pixels>" (the content's offset).
//
// The gallery test relies on this layout (window coordinates, before any
// scroll): the panel at (10, 10)-(1270, 710) with content 1500 pixels tall;
// a column of probe buttons, ids 900 + i, at x 940..1080 and y 120 + 48 i
// (48 tall, no gaps, 28 of them); a green block at (1100, 300)-(1240, 340);
// a blue block at (1100, 12)-(1240, 212); the vertical tab control at
// (620, 20), 120 x 80 per tab, tab 1 selected; an empty device list at
// (620, 440)-(900, 560).
#include <cstdio>

#include "tools/gallery/GalleryButton.h"
#include "tools/gallery/GalleryDialog.h"
#include "tools/gallery/GalleryPages.h"
#include "ui/control/BatteryCtrl.h"
#include "ui/control/CDeviceCtrl.h"
#include "ui/control/CPhotoFrame.h"
#include "ui/control/CSliderPicture.h"
#include "ui/control/CTextArea.h"
#include "ui/control/DPIControl.h"
#include "ui/control/MLevelCtrl.h"
#include "ui/control/MPanel.h"
#include "ui/control/MPicture.h"
#include "ui/control/MProgress.h"
#include "ui/control/MScroll.h"
#include "ui/control/MSlider.h"
#include "ui/control/MTabCtrl.h"
#include "ui/control/MText.h"
#include "ui/core/MCanvas.h"
#include "ui/core/MTheme.h"

namespace {

// The panel is 1260 x 700, and its virtual content is set to 1500 pixels tall.
constexpr CRect kPanelRect{10, 10, 1270, 710};
constexpr int kContentHeight = 1500;
constexpr unsigned kProbeId = 900;
constexpr int kProbeTop = 120;
constexpr int kProbeHeight = 48;
// The probes run from y 120 to 120 + 28 x 48 = 1464, which lies inside the 1500-pixel content.
constexpr int kProbes = 28;

// The page's panel: prints the content offset after each scroll.
class DisplayPanel : public MPanel {
public:
    using MPanel::MPanel;
    int OnControlScroll(int bar, unsigned dir, CPoint pt) override {
        // The offset is read before and after the base handler, and only a real change is printed,
        // so a wheel step at either end prints nothing.
        const int before = GetScrollOffsetY();
        const int handled = MPanel::OnControlScroll(bar, dir, pt);
        Report(before);
        return handled;
    }
    int OnControlKeyDown(unsigned key, unsigned repeat, unsigned flags) override {
        const int before = GetScrollOffsetY();
        const int handled = MPanel::OnControlKeyDown(key, repeat, flags);
        Report(before);
        return handled;
    }
    // Scrolls that come in through the base message handler, rather than the wheel or the
    // keyboard, are reported in the same way.
    long OnBaseMessage(unsigned ctrlId, unsigned msg, unsigned wParam, long lParam) override {
        const int before = GetScrollOffsetY();
        const long result = MPanel::OnBaseMessage(ctrlId, msg, wParam, lParam);
        Report(before);
        return result;
    }

    // Adds a child the panel's factory makes, with the panel's manager.
    template <typename T>
    T* Make(const char16_t* cls, unsigned id, CRect rc, const char16_t* text = u"") {
        // The static_cast assumes that cls names a class of type T. The result may be null, and
        // every caller tests it before use.
        return static_cast<T*>(CreateControl(cls, id, rc, text));
    }
    // Adds a child made directly.
    template <typename T>
    T* Adopt(T* ctrl) {
        // The manager is set before AddControl, the same order the dialog uses for its panel rows,
        // and the control is returned so the caller can go on configuring it.
        ctrl->SetManager(GetManager());
        AddControl(ctrl);
        return ctrl;
    }

private:
    void Report(int before) const {
        const int now = GetScrollOffsetY();
        // Comparing with the offset taken before the call keeps keys and messages that do not
        // scroll from printing a line.
        if (now == before) return;
        std::printf("scroll %d\n", now);
        std::fflush(stdout);
    }
};

// Eight labels, ids 101 to 108, stacked at x 20..300 in the panel's top-left corner, each showing
// one label option.
void AddLabels(DisplayPanel& p) {
    if (auto* t = p.Make<MText>(u"MText", 101, CRect(20, 20, 300, 44), u"A plain label")) t->SetTextColor(Theme().text);
    if (auto* t = p.Make<MText>(u"MText", 102, CRect(20, 50, 300, 74), u""))
        t->SetMarkText(u"Press Fn + F1 to switch", u"Fn + F1", 0xFFED801B, 0);
    if (auto* t = p.Make<MText>(u"MText", 103, CRect(20, 80, 300, 104), u"Shadow on a green back")) {
        t->EnableShadow(1, 0xFF505050);
        t->EnableTextBack(1, 0xFF008000);
    }
    if (auto* t = p.Make<MText>(u"MText", 104, CRect(20, 110, 300, 170),
                                u"A label of several lines wraps at the words and stays inside its box.")) {
        t->SetMultiLine(1);
        t->SetAlignment(kAlignLeft, kAlignVCenter);
    }
    if (auto* t = p.Make<MText>(u"MText", 105, CRect(20, 180, 300, 204),
                                u"A single line far too long for its label ends in an ellipsis"))
        t->SetEllipsis(1);
    if (auto* t = p.Make<MText>(u"MText", 106, CRect(20, 210, 300, 240), u"With its icon"))
        t->SetImage(u"icon\\icon_keyboard.png", 1);
    if (auto* t = p.Make<MText>(u"MText", 107, CRect(20, 250, 300, 274), u"Centred")) t->SetAlignment(kAlignCenter);
    if (auto* t = p.Make<MText>(u"MText", 108, CRect(20, 280, 300, 304), u"Right")) t->SetAlignment(kAlignRight);
}

void AddPictures(DisplayPanel& p) {
    struct Shown {
        enumShowMode mode;
        const char16_t* file;
    };
    // The five modes are listed in the order they are placed, two per row.
    const Shown shown[] = {{SHOW_MODE_NORMAL, u"logo\\logo.png"},
                           {SHOW_MODE_TILE, u"icon\\icon_circle.png"},
                           {SHOW_MODE_STRETCH, u"icon\\icon_keyboard.png"},
                           {SHOW_MODE_FRAME, u"bk_menu.png"},
                           {SHOW_MODE_FRAME_MID, u"img_tip_bk.png"}};
    unsigned id = 20;
    for (int i = 0; i < 5; ++i) {
        // Index i goes to column i % 2 and row i / 2. For example, i = 3 lands at (460, 100) and i
        // = 4 at (320, 180), which leaves room at (460, 180) for the photo frame.
        const int x = 320 + (i % 2) * 140;
        const int y = 20 + (i / 2) * 80;
        auto* picture = p.Make<MPicture>(u"MPicture", id++, CRect(x, y, x + 130, y + 70));
        if (!picture) continue;
        picture->SetImage(shown[i].file, 1);
        picture->SetAlignment(kAlignCenter, kAlignVCenter);
        // The middle-frame mode takes four 12-pixel margins through its own setter; every other
        // mode goes through SetShowMode with 6.
        if (shown[i].mode == SHOW_MODE_FRAME_MID)
            picture->SetShowModeMID(12, 12, 12, 12);
        else
            picture->SetShowMode(shown[i].mode, 6);
    }
    // The photo frame takes the next free id after the five pictures (20 to 24), which is 25; the
    // sliding picture gets 26.
    if (auto* frame = p.Make<CPhotoFrame>(u"CPhotoFrame", id++, CRect(460, 180, 590, 250))) {
        frame->SetImage(u"icon\\icon_macro.png", 1);
        frame->SetAlignment(kAlignCenter, kAlignVCenter);
        frame->SetPhotoFrame(u"img_edit.png", 4);
    }
    if (auto* slide = p.Make<CSliderPicture>(u"CSliderPicture", id++, CRect(320, 260, 590, 300))) {
        slide->SetImage(u"icon\\icon_circle.png", 1);
        slide->SetRun(1, SLIDER_MODE_LEFT);
    }
}

void AddTabs(DisplayPanel& p) {
    const char16_t* icons[] = {u"icon\\tab_home.png", u"icon\\tab_customkey.png", u"icon\\tab_macro.png",
                               u"icon\\tab_light.png"};
    const char16_t* titles[] = {u"Home", u"Keys", u"Macros", u"Lighting"};
    // Four 80-pixel tabs fill 320 of the column's 400 pixels. Tab ids are 100 to 103, and tab 1
    // ("Keys") is selected, matching the layout the test relies on.
    if (auto* column = p.Make<MTabCtrl>(u"MTabCtrl", 40, CRect(620, 20, 740, 420))) {
        column->SetTabType(TAB_TYPE_VERTICAL);
        column->SetTabCtrlWidth(120);
        column->SetTabCtrlHeight(80);
        for (unsigned i = 0; i < 4; ++i) column->InsertItem(100 + i, titles[i], icons[i], nullptr, 3);
        column->SetSelectItem(1);
    }
    // Four tabs share 320 pixels: 80 each, between the minimum and the width.
    if (auto* row = p.Make<MTabCtrl>(u"MTabCtrl", 41, CRect(760, 20, 1080, 80))) {
        row->SetTabCtrlHeight(56);
        for (unsigned i = 0; i < 4; ++i) row->InsertItem(200 + i, titles[i], icons[i], nullptr, 3);
        row->SetItemWidth(120, 60, 1);
        row->SetTabButton(1, u"img_tab_button.png");
        // The row selects its third tab, id 202 ("Macros").
        row->SetSelectItem(2);
    }
}

void AddGauges(DisplayPanel& p) {
    struct Level {
        int level;
        int state;
    };
    // Full, half, empty, and 60 percent with the charging state.
    const Level levels[] = {{100, 0}, {50, 0}, {0, 0}, {60, BatteryCtrl::kStateCharging}};
    unsigned id = 50;
    for (int i = 0; i < 4; ++i) {
        // Only the window's factory knows the gauge; the panel adopts one.
        auto* battery = p.Adopt(new BatteryCtrl(&p, id++, CRect(20, 440 + 30 * i, 120, 460 + 30 * i)));
        battery->SetImage(u"icon\\icon_battery_bkg.png", 1);
        battery->SetBatteryIcon(u"icon\\icon_batteryvalue.png", u"icon\\icon_charge.png");
        battery->SetFont(nullptr, 10);
        battery->SetTextColor(Theme().text);
        battery->SetBatteryInfo(levels[i].level, levels[i].state);
    }
    // The populated list gets id 54 and shows two devices, one of them set to connected.
    if (auto* devices = p.Make<CDeviceCtrl>(u"CDeviceCtrl", id++, CRect(320, 440, 600, 560))) {
        devices->SetImage(u"img_device_state.png", 2);
        devices->SetTextColor(Theme().text);
        devices->AddDevice(u"Keyboard (wired)", 0, 0, 1, true);
        devices->AddDevice(u"Keyboard (receiver)", 0, 0, 2, true);
        devices->SetDeviceState(1, CDeviceCtrl::kStateConnected);
    }
    // Known devices but none connected: the list draws nothing.
    if (auto* none = p.Make<CDeviceCtrl>(u"CDeviceCtrl", id++, CRect(620, 440, 900, 560))) {
        none->SetImage(u"img_device_state.png", 2);
        none->AddDevice(u"Absent keyboard", 0, 0, 3, true);
    }
}

void AddBars(DisplayPanel& p) {
    if (auto* bar = p.Make<MProgress>(u"MProgress", 60, CRect(20, 580, 300, 600))) {
        bar->SetImage(u"img_progress.png", 2);
        bar->SetProgress(40);
    }
    if (auto* bar = p.Make<MProgress>(u"MProgress", 61, CRect(20, 610, 300, 630))) bar->SetProgress(70);
    if (auto* slider = p.Make<MSlider>(u"MSlider", 62, CRect(320, 580, 556, 636))) {
        slider->SetImage(u"img_slider_back.png", 1);
        slider->SetThumbImage(u"img_thumb.png");
        slider->SetTextColor(Theme().text);
        slider->SetProgress(6);
    }
    // A disabled slider (63) is set below the enabled one (62) so the two looks can be compared.
    if (auto* off = p.Make<MSlider>(u"MSlider", 63, CRect(320, 650, 556, 706))) {
        off->SetImage(u"img_slider_back.png", 1);
        off->SetThumbImage(u"img_thumb.png");
        off->SetProgress(3);
        off->SetEnabled(0);
    }
    if (auto* level = p.Make<MLevelCtrl>(u"MLevelCtrl", 64, CRect(620, 580, 900, 596))) {
        // Range 0..8 with the value 5.
        level->SetRangeValue(0, 8);
        level->SetLevelValue(5);
    }
    // Scroll bars made directly and adopted by the panel: a vertical one (65) and two horizontal
    // ones (66 and 67), the second set to all-zero values.
    auto* vertical = p.Adopt(new CScrollVertical(&p, 65, CRect(900, 640, 910, 900)));
    vertical->SetScrollInfo(1000, 300, 0, 10);
    auto* horizontal = p.Adopt(new CScrollHorizontal(&p, 66, CRect(20, 720, 600, 730)));
    horizontal->SetScrollInfo(3000, 1500, 0, 10);
    horizontal->SetScrollSize(0, 10);
    auto* empty = p.Adopt(new CScrollHorizontal(&p, 67, CRect(20, 740, 600, 750)));
    empty->SetScrollInfo(0, 0, 0, 10);  // an emptied list's bar: thumb at the start
}

void AddRows(DisplayPanel& p) {
    const COLORREF colours[] = {0x0000FF, 0x00FF00, 0xFF0000};
    for (int i = 0; i < 3; ++i) {
        auto* row =
            p.Adopt(new DPIControl(&p, 70 + static_cast<unsigned>(i), CRect(620, 620 + 30 * i, 900, 644 + 30 * i)));
        row->SetGroupName(u"steps");
        row->SetDPIValue(800 * (i + 1));
        row->SetColor(colours[i]);
        row->SetTextColor(Theme().text);
        if (i == 1) row->SetCheck(1);
    }
    // The same fading-fill and framed styles the default page gives its CArea controls, here
    // applied to text areas with text inside.
    auto* area = p.Adopt(new CTextArea(&p, 80, CRect(20, 780, 600, 840), u"A text area over a fading fill"));
    area->SetTransparent(20, 90, 0xD0A040);
    area->SetAlignment(kAlignCenter, kAlignVCenter);
    auto* framed = p.Adopt(new CTextArea(&p, 81, CRect(20, 850, 600, 900), u"Framed"));
    framed->SetTransparent(0, 0, 0x302010);
    framed->SetFrame(1, 0xFFE0E0E0);
    framed->SetTextColor(Theme().text);
}

void AddProbes(DisplayPanel& p) {
    for (int i = 0; i < kProbes; ++i) {
        // Probe i spans top..top + 48 with no gap between probes. For example, probe 5 covers y
        // 360..408 and carries the title "Probe 5".
        const int top = kProbeTop + kProbeHeight * i;
        const CString title = CString(u"Probe ") + CString::FromInt(i);
        p.Adopt(new GalleryButton(&p, kProbeId + static_cast<unsigned>(i), CRect(940, top, 1080, top + kProbeHeight),
                                  title.c_str()));
    }
    // Plain blocks whose position shows the scroll on the screen.
    auto* green = p.Adopt(new CTextArea(&p, 90, CRect(1100, 300, 1240, 340), u""));
    green->SetTransparent(0, 0, 0x00FF00);
    auto* blue = p.Adopt(new CTextArea(&p, 91, CRect(1100, 12, 1240, 212), u""));
    blue->SetTransparent(0, 0, 0xFF0000);
}

void BuildDisplayPage(GalleryDialog& dialog, CRect) {
    // The panel, id 10, is the dialog's only direct control on this page; every other control is
    // created inside it.
    auto* panel = new DisplayPanel(&dialog, 10, kPanelRect, u"");
    dialog.AddControl(panel);
    AddLabels(*panel);
    AddPictures(*panel);
    AddTabs(*panel);
    AddGauges(*panel);
    AddBars(*panel);
    AddRows(*panel);
    AddProbes(*panel);
    // The virtual height is set after every child has been added, so all of them exist before the
    // panel is given its 1500-pixel content.
    panel->SetVirtualHeight(kContentHeight);
}

// A static object registers the page under "display" when the program starts. Its null message
// handler means GalleryDialog::OnMessage handles every notification on this page.
const GalleryPageRegistration kDisplayPage("display", GalleryPage{BuildDisplayPage, nullptr});

}  // namespace

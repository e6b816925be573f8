// Control interaction costs, each including the repaint and present of the
// window: a button's hover change (target 0.2 ms) and one drag step of a
// slider thumb (target 0.5 ms), on a 1280 x 720 dialog that also holds a
// grid of other controls. Windows go to the display when there is one, else
// offscreen; the mode is in the report's label.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "ui/backend/Platform.h"
#include "ui/control/MButton.h"
#include "ui/control/MPanel.h"
#include "ui/control/MSlider.h"
#include "ui/control/MText.h"
#include "ui/core/Manager.h"
#include "ui/window/MDialog.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr CRect kButtonRect{40, 40, 190, 76};
constexpr CRect kSliderRect{40, 120, 276, 176};
constexpr CRect kPanelRect{40, 220, 360, 700};
constexpr int kPanelRows = 40;
constexpr int kRowHeight = 40;
constexpr int kPanelScroll = 600;

class ControlsDialog : public MDialog {
public:
    void InitUI(CRect) override {
        button = static_cast<MButton*>(CreateControl(u"MButton", 1, kButtonRect, u"Apply"));
        if (button) button->SetImage(u"btn_apply.png", 4);
        slider = static_cast<MSlider*>(CreateControl(u"MSlider", 2, kSliderRect, u""));
        if (slider) {
            slider->SetImage(u"img_slider_back.png", 1);
            slider->SetThumbImage(u"img_thumb.png");
            slider->SetMaxProgress(100);
        }
        // A scrolled panel of buttons, well down its content.
        panel = new MPanel(this, 3, kPanelRect, u"");
        AddControl(panel);
        for (int i = 0; i < kPanelRows; ++i) {
            const int top = kPanelRect.top + i * kRowHeight;
            MControl* row =
                panel->CreateControl(u"MButton", 200 + static_cast<unsigned>(i),
                                     CRect(kPanelRect.left, top, kPanelRect.right - 10, top + kRowHeight - 4), u"Row");
            if (auto* b = dynamic_cast<MButton*>(row)) b->SetImage(u"btn_apply.png", 4);
        }
        panel->SetVirtualHeight(kPanelRows * kRowHeight);
        panel->ScrollToOffsetY(kPanelScroll);
        // Labels elsewhere on the window, as a page has them.
        for (int i = 0; i < 40; ++i) {
            const int x = 400 + (i % 4) * 200;
            const int y = 40 + (i / 4) * 60;
            CreateControl(u"MText", 100 + static_cast<unsigned>(i), CRect(x, y, x + 180, y + 24), u"A label");
        }
    }
    long OnMessage(unsigned, unsigned, unsigned, long) override { return 0; }
    MButton* button = nullptr;
    MSlider* slider = nullptr;
    MPanel* panel = nullptr;
};

ControlsDialog* Dialog() {
    static ControlsDialog* dialog = [] {
        const char* x = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if ((!x || !x[0]) && (!wayland || !wayland[0])) setenv("TASTRA_UI_HEADLESS", "1", 0);
        Platform::Init();
        Manager::InitGdiplus();
        auto* d = new ControlsDialog;
        d->Create(nullptr, u"bench", 0, 0, CRect(0, 0, kWidth, kHeight));
        d->ShowWindow(SW_SHOW);
        Platform::PumpMessages();
        d->InvalidateRect(nullptr);
        d->UpdateWindow();
        return d;
    }();
    return dialog;
}

void AddMode(benchmark::State& state) {
    state.SetLabel(Platform::IsHeadless() ? "offscreen" : "display");
}

// The pointer enters and leaves the button by turns: each step changes its
// state slot and paints and presents the change.
void BM_ButtonHoverChange(benchmark::State& state) {
    ControlsDialog* d = Dialog();
    PaintManager& pm = d->GetPaintManager();
    const CPoint inside = kButtonRect.CenterPoint();
    const CPoint outside(kButtonRect.left + 5, kButtonRect.bottom + 20);
    bool in = false;
    for (auto _ : state) {
        in = !in;
        pm.OnMouseMove(0, in ? inside : outside);
        d->UpdateWindow();
    }
    if (!d->button || d->button->GetState() > 1) state.SkipWithError("the button did not follow the pointer");
    AddMode(state);
}
BENCHMARK(BM_ButtonHoverChange)->Unit(benchmark::kMicrosecond);

// The same hover change on a button inside a scrolled panel: the panel
// composes the changed part of its content and presents it.
void BM_ButtonHoverInScrolledPanel(benchmark::State& state) {
    ControlsDialog* d = Dialog();
    PaintManager& pm = d->GetPaintManager();
    // Content y 700 is inside row 17 (680..716); 718 is the gap below it.
    const CPoint inside(kPanelRect.left + 60, kPanelRect.top + 100);
    const CPoint outside(kPanelRect.left + 60, kPanelRect.top + 118);
    bool in = false;
    for (auto _ : state) {
        in = !in;
        pm.OnMouseMove(0, in ? inside : outside);
        d->UpdateWindow();
    }
    if (!d->panel || d->panel->GetScrollOffsetY() == 0) state.SkipWithError("the panel did not scroll");
    AddMode(state);
}
BENCHMARK(BM_ButtonHoverInScrolledPanel)->Unit(benchmark::kMicrosecond);

// The thumb is held and moved back and forth over the track; every step
// changes the value, rebuilds the slider's cache and presents it.
void BM_SliderDragStep(benchmark::State& state) {
    ControlsDialog* d = Dialog();
    PaintManager& pm = d->GetPaintManager();
    const int y = kSliderRect.top + 18;
    pm.OnMouseMove(0, {kSliderRect.left + 10, y});
    pm.OnLButtonDown(MK_LBUTTON, {kSliderRect.left + 10, y});
    int x = kSliderRect.left + 10;
    int dir = 3;
    for (auto _ : state) {
        x += dir;
        if (x > kSliderRect.right - 10 || x < kSliderRect.left + 10) dir = -dir;
        pm.OnMouseMove(MK_LBUTTON, {x, y});
        d->UpdateWindow();
    }
    pm.OnLButtonUp(0, {x, y});
    if (!d->slider || d->slider->GetProgress() <= 0) state.SkipWithError("the thumb did not move");
    AddMode(state);
}
BENCHMARK(BM_SliderDragStep)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

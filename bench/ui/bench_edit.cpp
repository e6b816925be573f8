// One keystroke in an edit field, from the injected text event through the
// edit and the repaint to the presented frame, on a 1280 x 720 dialog.
// Windows go to the display when there is one, else offscreen (the mode is
// the label). Target: at most 0.3 ms a keystroke.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "ui/backend/Platform.h"
#include "ui/control/MComboBox.h"
#include "ui/control/MEdit.h"
#include "ui/window/MDialog.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// The field is emptied after this many characters, so the text stays a
// realistic length.
constexpr int kCharsPerLine = 40;

class EditDialog : public MDialog {
public:
    void InitUI(CRect) override {
        // Some company for the field, as on a settings page.
        for (int i = 0; i < 6; ++i) {
            auto* combo = new MComboBox(this, 10u + static_cast<unsigned>(i), CRect(40, 40 + 50 * i, 300, 78 + 50 * i));
            combo->AddItem(u"Item");
            combo->SetCurSel(0);
            AddControl(combo);
        }
        edit = new MEdit(this, 1, CRect(400, 40, 700, 72), u"Name");
        edit->SetLimitText(0);
        AddControl(edit);
    }
    MEdit* edit = nullptr;
};

EditDialog* Dialog() {
    static EditDialog* dialog = [] {
        const char* x = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if ((!x || !x[0]) && (!wayland || !wayland[0])) setenv("TASTRA_UI_HEADLESS", "1", 0);
        Platform::Init();
        auto* d = new EditDialog;
        d->Create(nullptr, u"bench", 0, 0, CRect(0, 0, kWidth, kHeight));
        d->ShowWindow(SW_SHOW);
        Platform::PumpMessages();
        d->SetFocusControl(d->edit);
        d->InvalidateRect(nullptr);
        d->UpdateWindow();
        return d;
    }();
    return dialog;
}

void BM_EditKeystroke(benchmark::State& state) {
    EditDialog* d = Dialog();
    HWND hwnd = d->GetSafeHwnd();
    const CString letter(u"a");
    int typed = 0;
    for (auto _ : state) {
        Platform::InjectText(hwnd, letter);
        Platform::PumpMessages();
        d->UpdateWindow();
        if (++typed == kCharsPerLine) {
            state.PauseTiming();
            d->edit->SetText(CString());
            d->UpdateWindow();
            typed = 0;
            state.ResumeTiming();
        }
    }
    state.SetLabel(Platform::IsHeadless() ? "offscreen" : "display");
}
BENCHMARK(BM_EditKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

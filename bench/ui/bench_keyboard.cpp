// The keyboard picture with the 104-key layout: one light-preview frame
// step (the control's repaint and present), a key hover in custom mode, and
// the share of a core a running preview at speed 4 costs on the 10 ms
// animation timer, with every key changing in every frame and with a bar
// sweeping across the keys. Windows go to the display when there is one, else
// offscreen; the mode is in the report's label.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "model/KeyboardCatalogue.h"
#include "ui/backend/Platform.h"
#include "ui/control/KeyboardCtrl.h"
#include "ui/core/SkinPath.h"
#include "ui/window/MDialog.h"

namespace {

void InitPlatform() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!x || !x[0]) && (!wayland || !wayland[0])) setenv("TASTRA_UI_HEADLESS", "1", 0);
    Platform::Init();
}

// Preview frames for the benchmarks: every key a new level in every frame
// (the worst case), or a lit bar three keys wide sweeping across the
// keyboard, where a frame step changes only the keys at the bar's edges.
enum Pattern : int64_t { kEveryKeyEveryFrame = 0, kSweepingBar = 1 };

void SetFrames(KeyboardCtrl& kb, Pattern pattern) {
    constexpr int kFrames = 32;
    const auto keys = kb.GetKeyItems();
    const size_t count = keys.size();
    int width = 1;
    for (const KEY_INFO* k : keys) width = std::max(width, static_cast<int>(k->rect.right));
    std::vector<unsigned char> frames(count * kFrames);
    for (size_t f = 0; f < kFrames; ++f)
        for (size_t k = 0; k < count; ++k) {
            unsigned char level = 0;
            if (pattern == kEveryKeyEveryFrame) {
                level = static_cast<unsigned char>(((f * count + k) * 7) & 0xFF);
            } else {
                const int bar = 3 * 60;
                const int left = static_cast<int>(f) * (width + bar) / kFrames - bar;
                const CRect r = keys[k]->rect;
                const int centre = (r.left + r.right) / 2;
                level = centre >= left && centre < left + bar ? 255 : 0;
            }
            frames[f * count + k] = level;
        }
    kb.SetLightModeData(frames.data(), static_cast<int>(frames.size()));
}

struct Picture {
    MDialog dialog;
    KeyboardCtrl* keyboard = nullptr;
};

Picture& Shared() {
    static Picture* p = [] {
        InitPlatform();
        auto* picture = new Picture;
        picture->dialog.Create(nullptr, u"bench keyboard", 0, 0, CRect(0, 0, 1280, 720));
        KeyboardDefinition def;
        if (!KeyboardCatalogue::ReadLayoutFile(CString::FromUtf8(skin::DataRoot() + "layouts/k104.xml"), def))
            std::abort();
        // Placed as the layout places it.
        auto* kb = new KeyboardCtrl(&picture->dialog, 67, def.pictureRect);
        picture->dialog.AddControl(kb);
        kb->SetKeyboardImage(def.pictureImage);
        kb->SetWidthAndHeight(def.pictureRect.Width(), def.pictureRect.Height());
        kb->SetControlRect(kb->GetRect());
        for (const KeyItem& k : def.keys)
            kb->AddKeyItem(k.name.c_str(), k.description.c_str(), static_cast<DWORD>(k.code), k.rect);
        SetFrames(*kb, kEveryKeyEveryFrame);
        kb->SetLightSpeed(4);
        picture->keyboard = kb;
        picture->dialog.ShowWindow(SW_SHOW);
        Platform::PumpMessages();
        picture->dialog.InvalidateRect(nullptr);
        picture->dialog.UpdateWindow();
        return picture;
    }();
    return *p;
}

void AddMode(benchmark::State& state) {
    state.SetLabel(Platform::IsHeadless() ? "offscreen" : "display");
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// One frame step: the tick advances the frame and invalidates the
// control's cache; the window repaints and presents that control.
void BM_PreviewFrameStep104(benchmark::State& state) {
    Picture& p = Shared();
    p.keyboard->SetKeyboardCtrlMode(KeyboardCtrl::kModeLight);
    p.dialog.UpdateWindow();
    for (auto _ : state) {
        p.keyboard->OnControlTimer();
        p.dialog.UpdateWindow();
    }
    AddMode(state);
}
BENCHMARK(BM_PreviewFrameStep104)->Unit(benchmark::kMillisecond);

// The pointer moves from one key to the next in custom mode (the hover
// outline moves): routing, cache rebuild, repaint and present.
void BM_KeyHover104(benchmark::State& state) {
    Picture& p = Shared();
    p.keyboard->SetKeyboardCtrlMode(KeyboardCtrl::kModeCustom);
    p.dialog.UpdateWindow();
    const auto keys = p.keyboard->GetKeyItems();
    const CRect kb = p.keyboard->GetRect();
    const int offsetX = (kb.Width() - 924) / 2;
    auto centre = [&](int i) {
        const CRect r = keys[static_cast<size_t>(i)]->rect;
        return CPoint(kb.left + offsetX + r.left + r.Width() / 2, kb.top + r.top + r.Height() / 2);
    };
    const CPoint a = centre(40);
    const CPoint b = centre(41);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        p.dialog.GetPaintManager().OnMouseMove(0, flip ? a : b);
        p.dialog.UpdateWindow();
    }
    AddMode(state);
}
BENCHMARK(BM_KeyHover104)->Unit(benchmark::kMicrosecond);

// The preview at speed 4 (a frame per 10 ms tick) running for 10 s in the
// message loop: the share of one core. Arguments: the drawing mode and the
// frames. In mode 101 the same loop and timer run with nothing to animate:
// the floor the toolkit's timer and loop cost by themselves.
void BM_RunningPreviewCpu(benchmark::State& state) {
    Picture& p = Shared();
    SetFrames(*p.keyboard, static_cast<Pattern>(state.range(1)));
    p.keyboard->SetKeyboardCtrlMode(static_cast<int>(state.range(0)));
    p.keyboard->SetRunTimer(1);
    const unsigned timer = p.dialog.SetMTimer(10);
    for (auto _ : state) {
        const int before = p.keyboard->GetFrameIndex();
        const double cpuBefore = CpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::thread quitter([] {
            std::this_thread::sleep_for(std::chrono::seconds(10));
            Platform::PostQuitMessage(0);
        });
        MSG msg;
        while (Platform::GetMessage(msg)) Platform::DispatchMessage(msg);
        quitter.join();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["cpu_percent_of_core"] = 100.0 * (CpuSeconds() - cpuBefore) / wall;
        state.counters["frame_moved"] = p.keyboard->GetFrameIndex() != before ? 1 : 0;
    }
    p.dialog.KillMTimer(timer);
    p.keyboard->SetRunTimer(0);
    SetFrames(*p.keyboard, kEveryKeyEveryFrame);
    AddMode(state);
}
BENCHMARK(BM_RunningPreviewCpu)
    ->ArgNames({"mode", "frames"})
    ->Args({KeyboardCtrl::kModeLight, kEveryKeyEveryFrame})
    ->Args({KeyboardCtrl::kModeLight, kSweepingBar})
    ->Args({KeyboardCtrl::kModeCustom, kEveryKeyEveryFrame})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

// Platform: window timers (WM_TIMER on the UI thread) and the toolkit clock,
// which tests may drive by hand.
#include <SDL.h>

#include <algorithm>

#include "ui/backend/Platform.h"
#include "ui/backend/Platform_p.h"

using namespace platform_detail;

namespace platform_detail {

// Guards g_timers; SetTimer and KillTimer each hold it while they touch the list.
std::mutex g_timerLock;
std::vector<WindowTimer> g_timers;
std::atomic<bool> g_manualClock{false};

}  // namespace platform_detail

namespace {
std::atomic<uint64_t> g_manualNow{0};
}  // namespace

bool Platform::SetTimer(HWND hwnd, unsigned id, unsigned elapseMs) {
    if (!Live(hwnd)) return false;
    // A 0 ms interval becomes 1 ms.
    elapseMs = std::max(elapseMs, 1u);
    {
        std::lock_guard guard(g_timerLock);
        bool found = false;
        for (auto& t : g_timers)
            if (t.hwnd == hwnd && t.id == id) {
                t.elapse = elapseMs;
                t.due = NowMs() + elapseMs;
                found = true;
            }
        if (!found) g_timers.push_back({hwnd, id, elapseMs, NowMs() + elapseMs});
    }
    // The wake is pushed after the lock is released.
    PushWake();
    return true;
}

bool Platform::KillTimer(HWND hwnd, unsigned id) {
    std::lock_guard guard(g_timerLock);
    const auto before = g_timers.size();
    g_timers.erase(std::remove_if(g_timers.begin(), g_timers.end(),
                                  [&](const WindowTimer& t) { return t.hwnd == hwnd && t.id == id; }),
                   g_timers.end());
    // True only when a matching timer was removed.
    return g_timers.size() != before;
}

uint64_t Platform::NowMs() {
    if (g_manualClock) return g_manualNow;
    return SDL_GetTicks64();
}

void Platform::UseManualClock(bool manual) {
    // The manual clock starts from the real tick count, so turning it on never moves time
    // backwards; turning it off returns to SDL's ticks.
    if (manual && !g_manualClock) g_manualNow = SDL_GetTicks64();
    g_manualClock = manual;
}

void Platform::AdvanceClock(unsigned ms) {
    g_manualNow += ms;
}

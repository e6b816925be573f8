// The back end's shared state: one native window record and the globals
// the concerns of Platform (start-up, windows and presenting, event
// translation and the loop, timers, input state, injected input) share.
// Private to ui/backend.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ui/backend/Platform.h"
#include "ui/backend/PlatformShape.h"
#include "ui/core/MCanvas.h"

namespace platform_detail {
struct ShmPresenter;
}

struct OrbelWindow {
    SDL_Window* sdl = nullptr;
    Uint32 sdlId = 0;
    MWindow* owner = nullptr;
    HWND parent = nullptr;
    // The window it is modal for (transient child of), if any.
    HWND modalFor = nullptr;
    WindowKind kind = WindowKind::Normal;
    bool enabled = true;
    bool visible = false;
    // Guarded by the registry lock (read from any thread).
    CRect update;
    CSize size;
    bool wakePosted = false;
    // Shown and not minimised: only such a window paints; a hidden one keeps
    // its update rect until it is shown.
    bool paintable = false;
    // UI thread only.
    uint64_t lastPaintMs = 0;
    uint64_t paintCount = 0;
    bool painted = false;
    std::unique_ptr<MCanvas> back;
    bool backIsSurface = false;
    SDL_Surface* surface = nullptr;
    // Where the display server gives no window surface (Wayland), frames go
    // through a renderer: the back canvas's dirty rects are uploaded to a
    // streaming texture, which is then drawn whole and presented.
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    // On Wayland, before any renderer: frames go from shared memory to the
    // window's surface, damaged only where they changed
    // (PlatformWaylandShm.cpp).
    platform_detail::ShmPresenter* shm = nullptr;
    CString title;
    SDL_Surface* icon = nullptr;
    // A layered window keeps per-pixel alpha in its back buffer; on screen
    // its transparent pixels are cut from the shape and the rest is blended
    // over the matte colour (UI thread only).
    bool layered = false;
    uint32_t matteRgb = 0;
    std::vector<platform_detail::ShapeSpan> shape;
    // Where windows cannot be placed (Platform::PopupsAsOverlays), a popup
    // or tip has no SDL window: it is drawn over the window it belongs to
    // (its host), at a place in the host's client area, and takes the
    // host's pointer input there. Its sdlId is then one of the toolkit's own
    // (above SDL's), so that messages reach it as any window's do.
    HWND host = nullptr;
    CPoint overlayPos;
};

namespace platform_detail {

// ---- Start-up and the window registry (Platform.cpp) ----
// Posted toolkit messages and the loop's wake-ups.
extern Uint32 g_postEvent;
extern Uint32 g_wakeEvent;
extern std::atomic<bool> g_initialised;
extern bool g_headless;
// Windows present through a renderer rather than their window surface.
extern bool g_presentByRenderer;
extern bool g_wayland;
// X11 windows have a 32-bit visual shown by a compositor (see Init).
extern bool g_argbVisual;
// Device pixels per toolkit pixel where the back end scales windows itself
// (X11 and the offscreen driver): SDL's sizes, positions and event points
// are device pixels there and are converted at this boundary. SDL scales
// Wayland windows itself and reports toolkit pixels, so this stays 1 there.
extern double g_scale;
inline int ToDevice(int v) {
    return static_cast<int>(std::lround(v * g_scale));
}
inline int ToLogical(int v) {
    return static_cast<int>(std::lround(v / g_scale));
}
extern std::string g_initError;
extern std::thread::id g_uiThread;
extern Platform::WindowProc g_windowProc;
extern Platform::HitTestProc g_hitTestProc;
// Every live window; InvalidateRect and PostMessage look windows up here from
// any thread.
extern std::mutex g_registryLock;
extern std::map<HWND, Uint32> g_windows;
bool Live(HWND hwnd);
HWND FromSdlId(Uint32 id);

// ---- Windows and presenting (PlatformWindow.cpp) ----
CPoint WindowPosition(HWND hwnd);
void SetPaintable(HWND hwnd, bool paintable);
void ReleaseBackBuffer(HWND hwnd);
void EnsureBackBuffer(HWND hwnd);
// Whether the window is drawn inside its host rather than being a window of
// its own.
inline bool IsOverlay(HWND hwnd) {
    return hwnd && !hwnd->sdl && hwnd->host;
}
// The shown overlay of host topmost at a client point of host (null when
// none; tips let the pointer through); `local` gets the point in the
// overlay's client area.
HWND OverlayAt(HWND host, CPoint client, CPoint& local);

// ---- Presenting on Wayland from shared memory (PlatformWaylandShm.cpp) ----
// Null where the display is not Wayland or the back end was built without
// wayland-client.
ShmPresenter* MakeShmPresenter(SDL_Window* window);
void DestroyShmPresenter(ShmPresenter* presenter);
// Puts the rect (device pixels) of the back buffer on the screen; false
// when it cannot (the caller falls back to a renderer).
bool ShmPresent(ShmPresenter* presenter, MCanvas& back, const CRect& update);

// ---- Event translation, key tables and the loop (PlatformEvents.cpp) ----
// Translated messages waiting for GetMessage (UI thread).
extern std::deque<MSG> g_queue;
extern bool g_keys[256];
extern unsigned g_mouseButtons;
extern HWND g_focus;
// The tip or popup SDL last handed the focus to, and the window it is being
// given back to.
extern HWND g_focusHeldBy;
extern HWND g_focusReturning;
// Screen position of the pointer as the last mouse event put it.
extern CPoint g_lastPointer;
// The window the pointer was last over, to tell an overlay (or its host)
// that the pointer left it for the other.
extern HWND g_pointerIn;
// The display server ended the session (SDL's own quit).
extern bool g_displayLost;
// The function a WM_RUN_ON_UI_THREAD message carries.
using Task = std::function<void()>;
unsigned VkFromKeycode(SDL_Keycode k);
SDL_Keycode KeycodeFromVk(unsigned vk);
void Enqueue(HWND hwnd, unsigned msg, WPARAM w, LPARAM l);
bool CancelPopups(HWND except);
// The shown popups, in creation order.
std::vector<HWND> OpenPopups();
void Translate(const SDL_Event& e);
bool SynthesizeMessage(MSG& msg);
int NextDueInMs();
bool PollTranslated();
void PushWake();

// ---- Window timers and the clock (PlatformTimer.cpp) ----
struct WindowTimer {
    HWND hwnd = nullptr;
    unsigned id = 0;
    unsigned elapse = 0;
    uint64_t due = 0;
};
extern std::mutex g_timerLock;
extern std::vector<WindowTimer> g_timers;
// The clock is moved by hand (tests).
extern std::atomic<bool> g_manualClock;

// ---- Input state: capture, cursors, text input, window drag (PlatformInput.cpp) ----
extern HWND g_capture;
struct DragState {
    HWND hwnd = nullptr;
    CPoint startMouse;
    CPoint startWindow;
};
extern DragState g_drag;
// Holds SDL text input stopped while a key hook is set (suspend true) and
// starts it again if a control still wants it (suspend false).
void SuspendTextInput(bool suspend);

// ---- The key hook and the keyboard grab (PlatformKeyHook.cpp) ----
bool KeyHookSet();
// Offers a key event to the hook; true when the hook swallowed it.
bool OfferKeyToHook(const SDL_KeyboardEvent& key);
// Whether text events now belong to a key the hook swallowed.
bool SwallowText();
// Window teardown: releases the grab hwnd holds (and the hook with it).
void ReleaseKeyboardOf(HWND hwnd);

}  // namespace platform_detail

// Platform: start-up, the choice of the display back end and the registry
// of live windows. The other concerns live beside it: PlatformWindow.cpp
// (windows and presenting), PlatformEvents.cpp (event translation, key
// tables, the message loop), PlatformTimer.cpp (window timers, the clock),
// PlatformInput.cpp (input state, cursors, text input, clipboard) and
// PlatformTestInput.cpp (injected input and pixels for tests).
#include "ui/backend/Platform.h"

#include <SDL.h>

#include <cstdlib>
#include <string>

#include "ui/backend/Platform_p.h"

using namespace platform_detail;

namespace platform_detail {

Uint32 g_postEvent = static_cast<Uint32>(-1);
Uint32 g_wakeEvent = static_cast<Uint32>(-1);
std::atomic<bool> g_initialised{false};
bool g_headless = false;
bool g_presentByRenderer = false;
bool g_wayland = false;
bool g_argbVisual = false;
double g_scale = 1.0;
std::string g_initError;
std::thread::id g_uiThread;
Platform::WindowProc g_windowProc = nullptr;
Platform::HitTestProc g_hitTestProc = nullptr;
std::mutex g_registryLock;
std::map<HWND, Uint32> g_windows;

bool Live(HWND hwnd) {
    std::lock_guard guard(g_registryLock);
    return hwnd && g_windows.count(hwnd) != 0;
}

HWND FromSdlId(Uint32 id) {
    if (id == 0) return nullptr;
    std::lock_guard guard(g_registryLock);
    for (const auto& [hwnd, sdlId] : g_windows)
        if (sdlId == id) return hwnd;
    return nullptr;
}

}  // namespace platform_detail

namespace {

std::atomic<bool> g_overlayPopups{false};

bool HasEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && value[0];
}

// The desktop's scale factor: GDK_SCALE where the session sets it (an
// integer, as the desktops that use it write it), else the X server's
// Xft.dpi over 96. 1 when neither says otherwise.
double DesktopScale(bool x11) {
    if (const char* gdk = std::getenv("GDK_SCALE")) {
        char* end = nullptr;
        const long value = std::strtol(gdk, &end, 10);
        if (end != gdk && *end == '\0' && value >= 1 && value <= 4) return static_cast<double>(value);
    }
    if (x11) {
        const double dpi = X11ResourceDpi();
        if (dpi > 0) return dpi / 96.0;
    }
    return 1.0;
}

}  // namespace

bool Platform::Init() {
    if (g_initialised) return true;
    const char* forced = std::getenv("TASTRA_UI_HEADLESS");
    if (forced && forced[0] == '1') {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        g_headless = true;
    } else if (!HasEnv("DISPLAY") && !HasEnv("WAYLAND_DISPLAY") && !HasEnv("SDL_VIDEODRIVER")) {
        g_initError = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
        return false;
    } else {
        // With both servers present X11 stays the default; Wayland when the
        // user asks for it or when it is the only one. SDL_VIDEODRIVER, when
        // set, takes precedence over this default on its own.
        const char* backend = std::getenv("TASTRA_UI_BACKEND");
        if (backend && (SDL_strcmp(backend, "wayland") == 0 || SDL_strcmp(backend, "x11") == 0))
            SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, backend, SDL_HINT_OVERRIDE);
        else if (!HasEnv("SDL_VIDEODRIVER"))
            // Overrides an empty SDL_VIDEODRIVER too, with which SDL would
            // fall back to its offscreen driver.
            SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11,wayland", SDL_HINT_OVERRIDE);
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // On X11 the window surface itself is the back buffer: no GL texture
    // copy of the whole window on every present. (SDL's Wayland back end has
    // no window surface of its own; there a renderer presents, see
    // EnsureBackBuffer.)
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A present never waits for the compositor's frame callback: a hidden or
    // occluded Wayland window would block the UI thread.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // A press is held by the window it was made in (the server's implicit
    // grab). SDL's automatic capture would grab the window with the keyboard
    // focus instead, so a release could go to another window (a popup that
    // is gone by the time it is read) and be lost.
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        g_initError = std::string("no display server could be reached: ") + SDL_GetError();
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0)) {
        // Windowless only when asked for, never as a silent fallback.
        const char* asked = std::getenv("SDL_VIDEODRIVER");
        if (!g_headless && !(asked && SDL_strcmp(asked, driver) == 0)) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
            g_initError = "no display server could be reached";
            return false;
        }
        g_headless = true;
    }
    g_wayland = driver && SDL_strcmp(driver, "wayland") == 0;
    // SDL scales Wayland windows itself (each back buffer learns its factor
    // from the renderer's output size); elsewhere the toolkit scales.
    if (!g_wayland) {
        MCanvas::SetDefaultScale(DesktopScale(driver && SDL_strcmp(driver, "x11") == 0));
        g_scale = MCanvas::DefaultScale();
    }
    g_presentByRenderer = g_wayland;
    if (driver && SDL_strcmp(driver, "x11") == 0) {
        TolerateX11RequestErrors();
        // Under a compositor every window gets the ARGB visual (SDL reads
        // the hint when it makes a window): layered windows then show their
        // per-pixel alpha as it is; the others present opaque pixels only.
        if (const unsigned long visual = CompositedArgbVisual()) {
            SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, std::to_string(visual).c_str());
            g_argbVisual = true;
        }
    }
    const Uint32 first = SDL_RegisterEvents(2);
    if (first == static_cast<Uint32>(-1)) return false;
    g_postEvent = first;
    g_wakeEvent = first + 1;
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    // Text input runs only while an editable control has the focus.
    SDL_StopTextInput();
    g_uiThread = std::this_thread::get_id();
    g_initialised = true;
    return true;
}

bool Platform::PopupsAsOverlays() {
    return g_wayland || g_overlayPopups;
}

void Platform::UseOverlayPopups(bool overlays) {
    g_overlayPopups = overlays;
}

double Platform::ScaleFactor() {
    return MCanvas::DefaultScale();
}

bool Platform::IsHeadless() {
    return g_headless;
}

const std::string& Platform::InitError() {
    return g_initError;
}

std::string Platform::VideoDriver() {
    const char* driver = g_initialised ? SDL_GetCurrentVideoDriver() : nullptr;
    return driver ? driver : "";
}

bool Platform::IsUiThread() {
    return g_initialised && std::this_thread::get_id() == g_uiThread;
}

void Platform::SetHitTestProc(HitTestProc proc) {
    g_hitTestProc = proc;
}

unsigned Platform::HitTest(HWND hwnd, CPoint client) {
    if (!Live(hwnd) || !g_hitTestProc) return HTCLIENT;
    return g_hitTestProc(hwnd, client);
}

void Platform::SetWindowProc(WindowProc proc) {
    g_windowProc = proc;
}

// Platform: the key hook (key events offered to a hook before they become
// messages, the low-level keyboard hook of the macro recorder) and the
// keyboard grab that keeps the keys from other programs meanwhile.
#include <SDL.h>
#include <SDL_syswm.h>

#include <utility>

#include "ui/backend/Platform.h"
#include "ui/backend/Platform_p.h"

// Xlib's macros (None, Bool, Status...) end at this file.
#include <X11/Xlib.h>

using namespace platform_detail;

namespace {

std::function<bool(const Platform::HookKey&)> g_keyHook;
// The last key-down was swallowed by the hook: the text SDL makes of it
// goes too (until the next key event passes).
bool g_lastDownSwallowed = false;
HWND g_grabWindow = nullptr;
// The connection an X11 grab was taken on (SDL's), while it is held.
Display* g_grabDisplay = nullptr;

void ReleaseGrab() {
    HWND hwnd = g_grabWindow;
    g_grabWindow = nullptr;
    if (!hwnd || g_headless) return;
    if (Live(hwnd)) SDL_SetWindowKeyboardGrab(hwnd->sdl, SDL_FALSE);
    if (g_grabDisplay) {
        XUngrabKeyboard(g_grabDisplay, CurrentTime);
        XFlush(g_grabDisplay);
        g_grabDisplay = nullptr;
    }
}

}  // namespace

namespace platform_detail {

bool KeyHookSet() {
    return static_cast<bool>(g_keyHook);
}

bool OfferKeyToHook(const SDL_KeyboardEvent& key) {
    if (!g_keyHook) {
        g_lastDownSwallowed = false;
        return false;
    }
    Platform::HookKey k;
    k.usage = static_cast<unsigned>(key.keysym.scancode);
    k.down = key.type == SDL_KEYDOWN;
    k.repeat = key.repeat != 0;
    // A copy runs: the hook may replace or remove itself.
    const auto hook = g_keyHook;
    const bool swallowed = hook(k);
    if (k.down) g_lastDownSwallowed = swallowed;
    return swallowed;
}

bool SwallowText() {
    // Also when the hook removed itself while it swallowed the key.
    return g_lastDownSwallowed;
}

void ReleaseKeyboardOf(HWND hwnd) {
    if (!hwnd || hwnd != g_grabWindow) return;
    ReleaseGrab();
    // The recording that took the grab is over; its hook must not outlive
    // the window.
    Platform::SetKeyHook({});
}

}  // namespace platform_detail

void Platform::SetKeyHook(std::function<bool(const HookKey&)> hook) {
    const bool wasSet = static_cast<bool>(g_keyHook);
    g_keyHook = std::move(hook);
    const bool isSet = static_cast<bool>(g_keyHook);
    if (wasSet != isSet) SuspendTextInput(isSet);
}

bool Platform::HasKeyHook() {
    return KeyHookSet();
}

bool Platform::GrabKeyboard(HWND hwnd, bool grab) {
    if (!grab) {
        ReleaseGrab();
        return true;
    }
    if (!Live(hwnd)) return false;
    if (g_grabWindow && g_grabWindow != hwnd) ReleaseGrab();
    if (g_headless) {
        g_grabWindow = hwnd;
        return true;
    }
    if (!hwnd->visible) return false;
    // SDL keeps the grab across its own focus handling (and is the only way
    // on Wayland), but on X11 it does not say whether the server granted
    // it: the grab is asked for once more on SDL's connection, and its
    // answer decides. A focus loss ends the grab (SDL releases it then).
    // The window takes the input focus first: SDL keeps a keyboard grab only
    // for the window it knows focused, and releases it (its own and ours
    // alike) on any grab update while it thinks the window unfocused.
    if (SDL_GetKeyboardFocus() != hwnd->sdl) {
        SDL_RaiseWindow(hwnd->sdl);
        SDL_SetWindowInputFocus(hwnd->sdl);
    }
    SDL_SetWindowKeyboardGrab(hwnd->sdl, SDL_TRUE);
    bool taken = false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(hwnd->sdl, &info) && info.subsystem == SDL_SYSWM_X11) {
        Display* display = info.info.x11.display;
        const int status =
            XGrabKeyboard(display, info.info.x11.window, True, GrabModeAsync, GrabModeAsync, CurrentTime);
        taken = status == GrabSuccess;
        if (taken) g_grabDisplay = display;
    } else {
        taken = SDL_GetWindowKeyboardGrab(hwnd->sdl) == SDL_TRUE;
    }
    if (!taken) {
        SDL_SetWindowKeyboardGrab(hwnd->sdl, SDL_FALSE);
        return false;
    }
    g_grabWindow = hwnd;
    return true;
}

HWND Platform::KeyboardGrabWindow() {
    return Live(g_grabWindow) ? g_grabWindow : nullptr;
}

// Platform: injected input (the same path as real input) and the presented
// pixels, for tests.
#include <SDL.h>

#include "ui/backend/Platform.h"
#include "ui/backend/Platform_p.h"

using namespace platform_detail;

namespace {

// Logical coordinates are scaled to device pixels, as real events carry; clicks is SDL's click
// count, 2 for a double-click.
void PushMouseButton(HWND hwnd, CPoint p, int button, bool down, int clicks) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = hwnd->sdlId;
    e.button.button = static_cast<Uint8>(button);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = static_cast<Uint8>(clicks);
    e.button.x = ToDevice(p.x);
    e.button.y = ToDevice(p.y);
    SDL_PushEvent(&e);
}

}  // namespace

void Platform::InjectMouseMove(HWND hwnd, CPoint client) {
    if (!Live(hwnd)) return;
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = hwnd->sdlId;
    e.motion.x = ToDevice(client.x);
    e.motion.y = ToDevice(client.y);
    // The held buttons go with the move, so a move during an injected press reads as a drag.
    e.motion.state = g_mouseButtons;
    SDL_PushEvent(&e);
}

void Platform::InjectMouseButton(HWND hwnd, CPoint client, int button, bool down, int clicks) {
    if (!Live(hwnd)) return;
    PushMouseButton(hwnd, client, button, down, clicks);
}

void Platform::InjectWheel(HWND hwnd, CPoint client, int delta) {
    if (!Live(hwnd)) return;
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = hwnd->sdlId;
    // Delta is in 120ths of a notch: 120 gives 1.0 and 1, -240 gives -2.0 and -2, and 60 gives 0.5
    // but 0, as integer division truncates.
    e.wheel.preciseY = static_cast<float>(delta) / 120.0f;
    e.wheel.y = delta / 120;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    e.wheel.mouseX = ToDevice(client.x);
    e.wheel.mouseY = ToDevice(client.y);
    SDL_PushEvent(&e);
}

void Platform::InjectKey(HWND hwnd, unsigned vk, bool down) {
    if (!Live(hwnd)) return;
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = hwnd->sdlId;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    // Both keycode and scancode are filled, the scancode derived from the keycode, as a real key
    // event carries both; modifiers stay 0.
    e.key.keysym.sym = KeycodeFromVk(vk);
    e.key.keysym.scancode = SDL_GetScancodeFromKey(e.key.keysym.sym);
    SDL_PushEvent(&e);
}

void Platform::InjectKeyUsage(HWND hwnd, unsigned usage, bool down, bool repeat) {
    if (!Live(hwnd)) return;
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = hwnd->sdlId;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    // usage is taken as an SDL scancode, the same value OfferKeyToHook hands hooks as
    // HookKey::usage.
    e.key.keysym.scancode = static_cast<SDL_Scancode>(usage);
    e.key.keysym.sym = SDL_GetKeyFromScancode(e.key.keysym.scancode);
    SDL_PushEvent(&e);
}

void Platform::InjectText(HWND hwnd, const CString& text) {
    if (!Live(hwnd)) return;
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = hwnd->sdlId;
    const std::string utf8 = text.ToUtf8();
    // Text longer than the event's fixed buffer is cut to fit.
    SDL_strlcpy(e.text.text, utf8.c_str(), sizeof(e.text.text));
    SDL_PushEvent(&e);
}

void Platform::InjectComposition(HWND hwnd, const CString& text, int cursor) {
    if (!Live(hwnd)) return;
    SDL_Event e{};
    e.type = SDL_TEXTEDITING;
    e.edit.windowID = hwnd->sdlId;
    SDL_strlcpy(e.edit.text, text.ToUtf8().c_str(), sizeof(e.edit.text));
    // The cursor goes in as the edit start, with no selection length.
    e.edit.start = cursor;
    e.edit.length = 0;
    SDL_PushEvent(&e);
}

void Platform::InjectActivate(HWND hwnd, bool active) {
    if (!Live(hwnd)) return;
    // Activating one window deactivates the one that had the focus.
    if (active && Live(g_focus) && g_focus != hwnd) InjectActivate(g_focus, false);
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = hwnd->sdlId;
    e.window.event = active ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    // A tip or popup is only handed the focus (see FocusLeft).
    if (active && hwnd->kind == WindowKind::Normal)
        g_focus = hwnd;
    else if (!active && g_focus == hwnd)
        g_focus = nullptr;
    SDL_PushEvent(&e);
}

void Platform::InjectClose(HWND hwnd) {
    if (!Live(hwnd)) return;
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = hwnd->sdlId;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
}

void Platform::InjectFileDrop(HWND hwnd, const CString& path) {
    if (!Live(hwnd)) return;
    SDL_Event e{};
    e.type = SDL_DROPFILE;
    e.drop.windowID = hwnd->sdlId;
    e.drop.file = SDL_strdup(path.ToUtf8().c_str());
    // The duplicated path belongs to the event once pushed; it is freed here only when
    // SDL_PushEvent fails to queue it.
    if (SDL_PushEvent(&e) != 1) SDL_free(e.drop.file);
}

uint32_t Platform::GetPixel(HWND hwnd, int x, int y) {
    // A dead window or one without a back buffer reads as 0, the same as a fully transparent black
    // pixel.
    if (!Live(hwnd) || !hwnd->back) return 0;
    return hwnd->back->GetPixel(x, y);
}

bool Platform::SaveWindowPng(HWND hwnd, const std::string& utf8Path) {
    return Live(hwnd) && hwnd->back && hwnd->back->SavePng(utf8Path);
}

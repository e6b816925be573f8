// Platform: SDL events turned into toolkit messages (key tables, mouse,
// text input, window events, focus and popup dismissal) and the message
// loop (posting, waiting, dispatching).
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "ui/backend/Platform.h"
#include "ui/backend/Platform_p.h"

using namespace platform_detail;

namespace platform_detail {

std::deque<MSG> g_queue;
bool g_keys[256] = {};
unsigned g_mouseButtons = 0;
HWND g_focus = nullptr;
HWND g_focusHeldBy = nullptr;
HWND g_focusReturning = nullptr;
CPoint g_lastPointer;
bool g_displayLost = false;

unsigned VkFromKeycode(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return 'A' + static_cast<unsigned>(k - SDLK_a);
    if (k >= SDLK_0 && k <= SDLK_9) return '0' + static_cast<unsigned>(k - SDLK_0);
    if (k >= SDLK_F1 && k <= SDLK_F12) return VK_F1 + static_cast<unsigned>(k - SDLK_F1);
    if (k >= SDLK_F13 && k <= SDLK_F24) return VK_F1 + 12 + static_cast<unsigned>(k - SDLK_F13);
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return VK_NUMPAD0 + 1 + static_cast<unsigned>(k - SDLK_KP_1);
    static const std::pair<SDL_Keycode, unsigned> kTable[] = {
        {SDLK_BACKSPACE, VK_BACK},
        {SDLK_TAB, VK_TAB},
        {SDLK_RETURN, VK_RETURN},
        {SDLK_KP_ENTER, VK_RETURN},
        {SDLK_LSHIFT, VK_LSHIFT},
        {SDLK_RSHIFT, VK_RSHIFT},
        {SDLK_LCTRL, VK_LCONTROL},
        {SDLK_RCTRL, VK_RCONTROL},
        {SDLK_LALT, VK_LMENU},
        {SDLK_RALT, VK_RMENU},
        {SDLK_PAUSE, VK_PAUSE},
        {SDLK_CAPSLOCK, VK_CAPITAL},
        {SDLK_ESCAPE, VK_ESCAPE},
        {SDLK_SPACE, VK_SPACE},
        {SDLK_PAGEUP, VK_PRIOR},
        {SDLK_PAGEDOWN, VK_NEXT},
        {SDLK_END, VK_END},
        {SDLK_HOME, VK_HOME},
        {SDLK_LEFT, VK_LEFT},
        {SDLK_UP, VK_UP},
        {SDLK_RIGHT, VK_RIGHT},
        {SDLK_DOWN, VK_DOWN},
        {SDLK_PRINTSCREEN, VK_SNAPSHOT},
        {SDLK_INSERT, VK_INSERT},
        {SDLK_DELETE, VK_DELETE},
        {SDLK_LGUI, VK_LWIN},
        {SDLK_RGUI, VK_RWIN},
        {SDLK_APPLICATION, VK_APPS},
        {SDLK_KP_0, VK_NUMPAD0},
        {SDLK_KP_MULTIPLY, VK_MULTIPLY},
        {SDLK_KP_PLUS, VK_ADD},
        {SDLK_KP_MINUS, VK_SUBTRACT},
        {SDLK_KP_PERIOD, VK_DECIMAL},
        {SDLK_KP_DIVIDE, VK_DIVIDE},
        {SDLK_NUMLOCKCLEAR, VK_NUMLOCK},
        {SDLK_SCROLLLOCK, VK_SCROLL},
        {SDLK_SEMICOLON, VK_OEM_1},
        {SDLK_EQUALS, VK_OEM_PLUS},
        {SDLK_COMMA, VK_OEM_COMMA},
        {SDLK_MINUS, VK_OEM_MINUS},
        {SDLK_PERIOD, VK_OEM_PERIOD},
        {SDLK_SLASH, VK_OEM_2},
        {SDLK_BACKQUOTE, VK_OEM_3},
        {SDLK_LEFTBRACKET, VK_OEM_4},
        {SDLK_BACKSLASH, VK_OEM_5},
        {SDLK_RIGHTBRACKET, VK_OEM_6},
        {SDLK_QUOTE, VK_OEM_7},
    };
    for (const auto& [key, vk] : kTable)
        if (key == k) return vk;
    return 0;
}

SDL_Keycode KeycodeFromVk(unsigned vk) {
    if (vk == VK_SHIFT) return SDLK_LSHIFT;
    if (vk == VK_CONTROL) return SDLK_LCTRL;
    if (vk == VK_MENU) return SDLK_LALT;
    static const SDL_Keycode kProbe[] = {
        SDLK_BACKSPACE,    SDLK_TAB,   SDLK_RETURN, SDLK_LSHIFT, SDLK_RSHIFT,    SDLK_LCTRL,       SDLK_RCTRL,
        SDLK_LALT,         SDLK_RALT,  SDLK_ESCAPE, SDLK_SPACE,  SDLK_PAGEUP,    SDLK_PAGEDOWN,    SDLK_END,
        SDLK_HOME,         SDLK_LEFT,  SDLK_UP,     SDLK_RIGHT,  SDLK_DOWN,      SDLK_INSERT,      SDLK_DELETE,
        SDLK_F1,           SDLK_F2,    SDLK_F3,     SDLK_F4,     SDLK_F5,        SDLK_F6,          SDLK_F7,
        SDLK_F8,           SDLK_F9,    SDLK_F10,    SDLK_F11,    SDLK_F12,       SDLK_SEMICOLON,   SDLK_EQUALS,
        SDLK_COMMA,        SDLK_MINUS, SDLK_PERIOD, SDLK_SLASH,  SDLK_BACKQUOTE, SDLK_LEFTBRACKET, SDLK_BACKSLASH,
        SDLK_RIGHTBRACKET, SDLK_QUOTE, SDLK_KP_0,   SDLK_KP_1,   SDLK_KP_9,      SDLK_CAPSLOCK};
    if (vk >= 'A' && vk <= 'Z') return SDLK_a + static_cast<SDL_Keycode>(vk - 'A');
    if (vk >= '0' && vk <= '9') return SDLK_0 + static_cast<SDL_Keycode>(vk - '0');
    for (SDL_Keycode k : kProbe)
        if (VkFromKeycode(k) == vk) return k;
    return SDLK_UNKNOWN;
}

void UpdateModifierKeys() {
    g_keys[VK_SHIFT] = g_keys[VK_LSHIFT] || g_keys[VK_RSHIFT];
    g_keys[VK_CONTROL] = g_keys[VK_LCONTROL] || g_keys[VK_RCONTROL];
    g_keys[VK_MENU] = g_keys[VK_LMENU] || g_keys[VK_RMENU];
}

unsigned MouseKeyFlags() {
    unsigned f = 0;
    if (g_mouseButtons & SDL_BUTTON_LMASK) f |= MK_LBUTTON;
    if (g_mouseButtons & SDL_BUTTON_RMASK) f |= MK_RBUTTON;
    if (g_mouseButtons & SDL_BUTTON_MMASK) f |= MK_MBUTTON;
    if (g_keys[VK_SHIFT]) f |= MK_SHIFT;
    if (g_keys[VK_CONTROL]) f |= MK_CONTROL;
    return f;
}

void Enqueue(HWND hwnd, unsigned msg, WPARAM w, LPARAM l) {
    g_queue.push_back({hwnd, msg, w, l});
}

// Whether `owner` is hwnd or one of the windows hwnd belongs to.
bool IsOwnerOrSelf(HWND owner, HWND hwnd) {
    for (int depth = 0; hwnd && depth < 16; ++depth, hwnd = hwnd->parent)
        if (hwnd == owner) return true;
    return false;
}

// The shown popups, in creation order.
std::vector<HWND> OpenPopups() {
    std::vector<HWND> popups;
    std::lock_guard guard(g_registryLock);
    for (const auto& [hwnd, id] : g_windows) {
        (void)id;
        if (hwnd->kind == WindowKind::Popup && hwnd->visible) popups.push_back(hwnd);
    }
    std::sort(popups.begin(), popups.end(), [](HWND a, HWND b) { return a->sdlId < b->sdlId; });
    return popups;
}

// Dismisses every shown popup except those the window `except` belongs to
// (a press inside a popup or in a popup of that popup keeps it). Returns
// whether any was dismissed.
bool CancelPopups(HWND except) {
    bool any = false;
    for (HWND popup : OpenPopups())
        if (!IsOwnerOrSelf(popup, except)) {
            Enqueue(popup, WM_CANCELMODE, 0, 0);
            any = true;
        }
    return any;
}

// A window's focus went; seen once the events queued with the loss are
// read. Where no window manager runs, SDL gives the focus to every window it
// shows, tips and popups too: the focus goes straight back and the window
// never hears of it. A focus gone to another window of ours deactivates the
// window; a focus gone from the application also dismisses the popups.
void FocusLeft(HWND hwnd) {
    if (!Live(hwnd) || g_focus == hwnd) return;
    if (!g_focus && Live(g_focusHeldBy)) {
        g_focus = hwnd;
        g_focusReturning = hwnd;
        g_focusHeldBy = nullptr;
        if (g_headless) {
            // Offscreen windows get no focus events of their own.
            SDL_Event e{};
            e.type = SDL_WINDOWEVENT;
            e.window.windowID = hwnd->sdlId;
            e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
            SDL_PushEvent(&e);
        } else {
            SDL_SetWindowInputFocus(hwnd->sdl);
        }
        return;
    }
    Enqueue(hwnd, WM_NCACTIVATE, 0, 0);
    Enqueue(hwnd, WM_ACTIVATE, 0, 0);
    if (!g_focus) CancelPopups(nullptr);
}

// The buttons whose press only dismissed popups: that press and its
// release reach no window (a combo does not reopen its list from the press
// that closed it, a button under the pointer does not click).
Uint32 g_swallowedButtons = 0;

// Whether the server still holds the left button. SDL's own button state
// can miss a release (one delivered to a window destroyed meanwhile), so a
// window drag asks the server.
bool LeftButtonHeld() {
    if (g_headless) return (g_mouseButtons & SDL_BUTTON_LMASK) != 0;
    return (SDL_GetGlobalMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0;
}

HWND g_pointerIn = nullptr;

// A pointer event of a host belongs to the overlay under the pointer, or to
// the overlay holding the capture; the point becomes the overlay's own.
HWND RoutePointer(HWND hwnd, int& x, int& y) {
    if (!hwnd || IsOverlay(hwnd)) return hwnd;
    HWND target = hwnd;
    CPoint local(x, y);
    if (Live(g_capture)) {
        if (IsOverlay(g_capture) && g_capture->host == hwnd) {
            target = g_capture;
            local = CPoint(x, y) - g_capture->overlayPos;
        }
    } else if (HWND overlay = OverlayAt(hwnd, CPoint(x, y), local)) {
        target = overlay;
    }
    x = local.x;
    y = local.y;
    return target;
}

void NotePointerIn(HWND target) {
    if (g_pointerIn != target && Live(g_pointerIn) && (IsOverlay(g_pointerIn) || IsOverlay(target)))
        Enqueue(g_pointerIn, WM_MOUSELEAVE, 0, 0);
    g_pointerIn = target;
}

// Turns one SDL event into toolkit messages.
namespace {
// SDL's points and sizes in device pixels, as toolkit pixels.
SDL_Event ToToolkitPixels(const SDL_Event& raw) {
    SDL_Event e = raw;
    switch (e.type) {
        case SDL_MOUSEMOTION:
            e.motion.x = ToLogical(e.motion.x);
            e.motion.y = ToLogical(e.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            e.button.x = ToLogical(e.button.x);
            e.button.y = ToLogical(e.button.y);
            break;
        case SDL_MOUSEWHEEL:
            e.wheel.mouseX = ToLogical(e.wheel.mouseX);
            e.wheel.mouseY = ToLogical(e.wheel.mouseY);
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED ||
                e.window.event == SDL_WINDOWEVENT_MOVED) {
                e.window.data1 = ToLogical(e.window.data1);
                e.window.data2 = ToLogical(e.window.data2);
            }
            break;
        default:
            break;
    }
    return e;
}
}  // namespace

void Translate(const SDL_Event& raw) {
    if (raw.type == g_wakeEvent) return;
    const SDL_Event scaled = g_scale != 1.0 ? ToToolkitPixels(raw) : SDL_Event{};
    const SDL_Event& e = g_scale != 1.0 ? scaled : raw;
    if (e.type == g_postEvent) {
        if (e.user.code == static_cast<Sint32>(WM_CHECK_APP_FOCUS)) {
            FocusLeft(static_cast<HWND>(e.user.data1));
            return;
        }
        HWND hwnd = FromSdlId(e.user.windowID);
        if (e.user.windowID != 0 && !hwnd) return;  // the window is gone
        Enqueue(hwnd, static_cast<unsigned>(e.user.code), reinterpret_cast<WPARAM>(e.user.data1),
                reinterpret_cast<LPARAM>(e.user.data2));
        return;
    }
    switch (e.type) {
        case SDL_MOUSEMOTION: {
            HWND hwnd = FromSdlId(e.motion.windowID);
            if (!hwnd) return;
            if (g_drag.hwnd && !LeftButtonHeld()) {
                // The release went astray: the drag ends here.
                g_drag = DragState();
                g_mouseButtons &= ~static_cast<Uint32>(SDL_BUTTON_LMASK);
            }
            if (g_drag.hwnd == hwnd) {
                const CPoint pos = WindowPosition(hwnd);
                const CPoint mouse(pos.x + e.motion.x, pos.y + e.motion.y);
                g_lastPointer = mouse;
                SDL_SetWindowPosition(hwnd->sdl, ToDevice(g_drag.startWindow.x + mouse.x - g_drag.startMouse.x),
                                      ToDevice(g_drag.startWindow.y + mouse.y - g_drag.startMouse.y));
                return;
            }
            int x = e.motion.x;
            int y = e.motion.y;
            hwnd = RoutePointer(hwnd, x, y);
            NotePointerIn(hwnd);
            {
                const CPoint pos = WindowPosition(hwnd);
                g_lastPointer = {pos.x + x, pos.y + y};
            }
            if (!hwnd->enabled) return;
            Enqueue(hwnd, WM_MOUSEMOVE, MouseKeyFlags(), MakePointLParam(x, y));
            return;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            HWND hwnd = FromSdlId(e.button.windowID);
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            const Uint32 mask = SDL_BUTTON(e.button.button);
            if (down)
                g_mouseButtons |= mask;
            else
                g_mouseButtons &= ~mask;
            if (!down && g_drag.hwnd) {
                g_drag = DragState();
                return;
            }
            if (!down && (g_swallowedButtons & mask)) {
                g_swallowedButtons &= ~mask;
                return;
            }
            if (!hwnd) return;
            int x = e.button.x;
            int y = e.button.y;
            hwnd = RoutePointer(hwnd, x, y);
            {
                const CPoint pos = WindowPosition(hwnd);
                g_lastPointer = {pos.x + x, pos.y + y};
            }
            if (down && CancelPopups(hwnd) && hwnd->kind != WindowKind::Popup) {
                // The press closed popups; in a popup (a parent menu) it
                // still acts.
                g_swallowedButtons |= mask;
                return;
            }
            if (!hwnd->enabled) return;
            unsigned msg = 0;
            const bool dbl = down && e.button.clicks >= 2 && e.button.clicks % 2 == 0;
            if (e.button.button == SDL_BUTTON_LEFT)
                msg = down ? (dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN) : WM_LBUTTONUP;
            else if (e.button.button == SDL_BUTTON_RIGHT)
                msg = down ? (dbl ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN) : WM_RBUTTONUP;
            else if (e.button.button == SDL_BUTTON_MIDDLE)
                msg = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
            if (msg) Enqueue(hwnd, msg, MouseKeyFlags(), MakePointLParam(x, y));
            return;
        }
        case SDL_MOUSEWHEEL: {
            HWND hwnd = FromSdlId(e.wheel.windowID);
            int mx = e.wheel.mouseX;
            int my = e.wheel.mouseY;
            hwnd = RoutePointer(hwnd, mx, my);
            if (!hwnd || !hwnd->enabled) return;
            float notches = e.wheel.preciseY;
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
            const int delta = static_cast<int>(notches * 120.0f + (notches < 0 ? -0.5f : 0.5f));
            // The wheel message carries a screen point.
            const CPoint pos = WindowPosition(hwnd);
            const WPARAM w =
                (static_cast<WPARAM>(static_cast<uint16_t>(static_cast<int16_t>(delta))) << 16) | MouseKeyFlags();
            Enqueue(hwnd, WM_MOUSEWHEEL, w, MakePointLParam(pos.x + mx, pos.y + my));
            return;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const bool down = e.type == SDL_KEYDOWN;
            const unsigned vk = VkFromKeycode(e.key.keysym.sym);
            if (vk && vk < 256) g_keys[vk] = down;
            UpdateModifierKeys();
            // A key hook sees every key first; what it swallows becomes no
            // message at all (not even Escape's closing of a popup).
            if (OfferKeyToHook(e.key)) return;
            HWND hwnd = FromSdlId(e.key.windowID);
            if (down && vk == VK_ESCAPE) {
                // Escape dismisses the newest popup first, wherever the
                // keyboard focus is (popups take none).
                const std::vector<HWND> popups = OpenPopups();
                if (!popups.empty()) {
                    Enqueue(popups.back(), WM_CANCELMODE, 0, 0);
                    return;
                }
            }
            if (!hwnd || !hwnd->enabled || !vk) return;
            // The generic modifier codes, as the keys' messages name them.
            unsigned reported = vk;
            if (vk == VK_LSHIFT || vk == VK_RSHIFT) reported = VK_SHIFT;
            if (vk == VK_LCONTROL || vk == VK_RCONTROL) reported = VK_CONTROL;
            if (vk == VK_LMENU || vk == VK_RMENU) reported = VK_MENU;
            const bool sys = g_keys[VK_MENU] || reported == VK_MENU || reported == VK_F1 + 9;
            const unsigned msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
            const LPARAM l = (e.key.repeat ? (1L << 30) : 0) | 1 | (static_cast<LPARAM>(e.key.keysym.scancode) << 16);
            Enqueue(hwnd, msg, reported, l);
            return;
        }
        case SDL_TEXTEDITING: {
            if (SwallowText()) return;
            HWND hwnd = FromSdlId(e.edit.windowID);
            if (!hwnd || !hwnd->enabled) return;
            // SDL counts the cursor in code points; the controls in UTF-16
            // units.
            const CString text = CString::FromUtf8(e.edit.text);
            int cursor = 0;
            int points = 0;
            const std::u16string& units = text.str();
            while (static_cast<size_t>(cursor) < units.size() && points < e.edit.start) {
                const char16_t u = units[static_cast<size_t>(cursor)];
                cursor += (u >= 0xD800 && u <= 0xDBFF) ? 2 : 1;
                ++points;
            }
            auto* composition = new ImeComposition{text, std::min(cursor, static_cast<int>(units.size()))};
            Enqueue(hwnd, WM_IME_COMPOSITION, 0, reinterpret_cast<LPARAM>(composition));
            return;
        }
        case SDL_TEXTINPUT: {
            if (SwallowText()) return;
            HWND hwnd = FromSdlId(e.text.windowID);
            if (!hwnd || !hwnd->enabled) return;
            const CString text = CString::FromUtf8(e.text.text);
            for (char16_t ch : text.str()) Enqueue(hwnd, WM_CHAR, ch, 1);
            return;
        }
        case SDL_DROPFILE: {
            HWND hwnd = FromSdlId(e.drop.windowID);
            if (hwnd && e.drop.file) {
                // lParam carries a heap copy of the path; the receiver frees it
                // with delete (see MWindow).
                auto* path = new CString(CString::FromUtf8(e.drop.file));
                Enqueue(hwnd, WM_DROPFILES, 0, reinterpret_cast<LPARAM>(path));
            }
            if (e.drop.file) SDL_free(e.drop.file);
            return;
        }
        case SDL_WINDOWEVENT: {
            HWND hwnd = FromSdlId(e.window.windowID);
            if (!hwnd) return;
            // Tips and popups never hold the focus: what SDL hands them is
            // only noted, and given back (FocusLeft).
            if (hwnd->kind != WindowKind::Normal) {
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) g_focusHeldBy = hwnd;
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && g_focusHeldBy == hwnd) g_focusHeldBy = nullptr;
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                    return;
            }
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    // A request the window may refuse, not a destroy.
                    Enqueue(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    g_focus = hwnd;
                    if (g_focusReturning == hwnd) {
                        // The focus handed back from a tip or popup: the
                        // window never counted as deactivated.
                        g_focusReturning = nullptr;
                        break;
                    }
                    Enqueue(hwnd, WM_NCACTIVATE, 1, 0);
                    Enqueue(hwnd, WM_ACTIVATE, 1, 0);
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    if (g_focus == hwnd) g_focus = nullptr;
                    // Looked at once the events already queued are read: a
                    // focus moving to another window of ours arrives first.
                    Platform::PostMessage(nullptr, WM_CHECK_APP_FOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
                    break;
                case SDL_WINDOWEVENT_HIT_TEST:
                    // A press on the caption, taken by the compositor for a
                    // move: it still dismisses the popups.
                    CancelPopups(hwnd);
                    break;
                case SDL_WINDOWEVENT_LEAVE:
                    if (Live(g_pointerIn) && IsOverlay(g_pointerIn) && g_pointerIn->host == hwnd)
                        Enqueue(g_pointerIn, WM_MOUSELEAVE, 0, 0);
                    g_pointerIn = nullptr;
                    Enqueue(hwnd, WM_MOUSELEAVE, 0, 0);
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED: {
                    std::lock_guard guard(g_registryLock);
                    hwnd->size = {e.window.data1, e.window.data2};
                }
                    ReleaseBackBuffer(hwnd);
                    Enqueue(hwnd, WM_SIZE, 0, MakePointLParam(e.window.data1, e.window.data2));
                    Platform::InvalidateRect(hwnd, nullptr);
                    break;
                case SDL_WINDOWEVENT_MOVED:
                    Enqueue(hwnd, WM_MOVE, 0, MakePointLParam(e.window.data1, e.window.data2));
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                    Platform::InvalidateRect(hwnd, nullptr);
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    SetPaintable(hwnd, false);
                    Enqueue(hwnd, WM_SIZE, 1, 0);
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                    SetPaintable(hwnd, hwnd->visible);
                    Enqueue(hwnd, WM_SHOWWINDOW, hwnd->visible ? 1 : 0, 0);
                    Platform::InvalidateRect(hwnd, nullptr);
                    break;
                default:
                    break;
            }
            return;
        }
        case SDL_QUIT:
            // The toolkit quits through its own message; SDL's quit comes
            // from the display side (the Wayland compositor went away, the
            // session ends). The loop ends with exit code 1 instead of
            // waiting on a connection that is gone.
            if (!g_displayLost) std::fprintf(stderr, "OrbelUI: the display server ended the session; closing\n");
            g_displayLost = true;
            Enqueue(nullptr, WM_QUIT, 1, 0);
            return;
        default:
            return;
    }
}

// A due window timer or a due paint, when no posted message is waiting.
bool SynthesizeMessage(MSG& msg) {
    const uint64_t now = Platform::NowMs();
    {
        std::lock_guard guard(g_timerLock);
        WindowTimer* next = nullptr;
        for (auto& t : g_timers)
            if (t.due <= now && (!next || t.due < next->due)) next = &t;
        if (next) {
            next->due = now + next->elapse;
            msg = {next->hwnd, WM_TIMER, next->id, 0};
            return true;
        }
    }
    std::lock_guard guard(g_registryLock);
    for (auto& [hwnd, id] : g_windows) {
        (void)id;
        if (hwnd->update.IsRectEmpty() || !hwnd->paintable) continue;
        if (hwnd->painted && now < hwnd->lastPaintMs + Platform::kMinPaintIntervalMs) continue;
        msg = {hwnd, WM_PAINT, 0, 0};
        return true;
    }
    return false;
}

// Milliseconds until the next timer or paint is due (-1: none).
int NextDueInMs() {
    const uint64_t now = Platform::NowMs();
    uint64_t next = UINT64_MAX;
    {
        std::lock_guard guard(g_timerLock);
        for (const auto& t : g_timers) next = std::min(next, t.due);
    }
    {
        std::lock_guard guard(g_registryLock);
        for (const auto& [hwnd, id] : g_windows) {
            (void)id;
            if (!hwnd->update.IsRectEmpty() && hwnd->paintable)
                next = std::min(next, hwnd->painted ? hwnd->lastPaintMs + Platform::kMinPaintIntervalMs : now);
        }
    }
    if (next == UINT64_MAX) return -1;
    return next <= now ? 0 : static_cast<int>(std::min<uint64_t>(next - now, 1000));
}

// Translates pending events one at a time until one gives a message: what a
// message does (a window drag, a key state) shapes how the next event reads.
bool PollTranslated() {
    SDL_Event e;
    bool any = false;
    while (g_queue.empty() && SDL_PollEvent(&e)) {
        Translate(e);
        any = true;
    }
    return any;
}

void PushWake() {
    if (!g_initialised) return;
    SDL_Event e{};
    e.type = g_wakeEvent;
    SDL_PushEvent(&e);
}

}  // namespace platform_detail

bool Platform::PostMessage(HWND hwnd, unsigned msg, WPARAM wParam, LPARAM lParam) {
    if (!g_initialised) return false;
    SDL_Event e{};
    e.type = g_postEvent;
    {
        std::lock_guard guard(g_registryLock);
        if (hwnd) {
            auto it = g_windows.find(hwnd);
            if (it == g_windows.end()) return false;
            e.user.windowID = it->second;
        }
    }
    e.user.code = static_cast<Sint32>(msg);
    e.user.data1 = reinterpret_cast<void*>(wParam);
    e.user.data2 = reinterpret_cast<void*>(lParam);
    return SDL_PushEvent(&e) == 1;
}

void Platform::PostQuitMessage(int exitCode) {
    PostMessage(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

bool Platform::PostTask(std::function<void()> fn) {
    if (!fn) return false;
    auto* task = new Task(std::move(fn));
    if (PostMessage(nullptr, WM_RUN_ON_UI_THREAD, 0, reinterpret_cast<LPARAM>(task))) return true;
    delete task;
    return false;
}

LRESULT Platform::SendMessage(HWND hwnd, unsigned msg, WPARAM wParam, LPARAM lParam) {
    if (!Live(hwnd) || !g_windowProc) return 0;
    return g_windowProc(hwnd, msg, wParam, lParam);
}

bool Platform::PeekMessage(MSG& msg) {
    if (!g_initialised) return false;
    if (g_queue.empty()) PollTranslated();
    if (!g_queue.empty()) {
        msg = g_queue.front();
        g_queue.pop_front();
        return true;
    }
    return SynthesizeMessage(msg);
}

bool Platform::GetMessage(MSG& msg) {
    if (!Init()) {
        msg = {nullptr, WM_QUIT, 0, 0};
        return false;
    }
    for (;;) {
        if (PeekMessage(msg)) return msg.message != WM_QUIT;
        int wait = NextDueInMs();
        if (g_manualClock) wait = 10;  // the test moves the clock; look again soon
        SDL_Event e;
        if (wait < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, std::max(wait, 1))) Translate(e);
    }
}

LRESULT Platform::DispatchMessage(const MSG& msg) {
    if (msg.message == WM_RUN_ON_UI_THREAD) {
        std::unique_ptr<Task> task(reinterpret_cast<Task*>(msg.lParam));
        if (task && *task) (*task)();
        return 1;
    }
    if (msg.message == WM_IME_COMPOSITION) {
        // The message owns its payload whatever the window does with it.
        std::unique_ptr<ImeComposition> composition(reinterpret_cast<ImeComposition*>(msg.lParam));
        return SendMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
    }
    if (!msg.hwnd) return 0;
    if (msg.message == WM_PAINT) {
        if (!Live(msg.hwnd)) return 0;
        const uint64_t paintsBefore = msg.hwnd->paintCount;
        const LRESULT r = SendMessage(msg.hwnd, WM_PAINT, 0, 0);
        // A window that did not paint at all must not be asked again at once;
        // what was invalidated while it painted stays for the next paint.
        CRect rc;
        if (Live(msg.hwnd) && msg.hwnd->paintCount == paintsBefore && GetUpdateRect(msg.hwnd, rc)) {
            MCanvas* c = BeginPaint(msg.hwnd, rc);
            if (c) EndPaint(msg.hwnd, CRect());
        }
        return r;
    }
    return SendMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

LRESULT Platform::DefWindowProc(HWND hwnd, unsigned msg, WPARAM wParam, LPARAM) {
    if (!Live(hwnd)) return 0;
    switch (msg) {
        case WM_SYSCOMMAND:
            if (wParam == SC_CLOSE) return SendMessage(hwnd, WM_CLOSE, 0, 0);
            return 0;
        case WM_CLOSE:
            DestroyNativeWindow(hwnd);
            return 0;
        case WM_NCLBUTTONDOWN:
            if (wParam == HTCAPTION) StartWindowDrag(hwnd);
            return 0;
        default:
            return 0;
    }
}

bool Platform::PumpMessages() {
    if (!g_initialised) return true;
    MSG msg;
    // Bounded so that a window that keeps invalidating cannot hold a test.
    for (int i = 0; i < 10000 && PeekMessage(msg); ++i) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        DispatchMessage(msg);
    }
    return true;
}

bool Platform::DisplayLost() {
    return g_displayLost;
}

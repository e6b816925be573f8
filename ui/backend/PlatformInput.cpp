// Platform: input state (keys, pointer, focus, capture), cursors, text
// input and the input method's rectangle, the clipboard and window drags.
#include <SDL.h>

#include "ui/backend/Platform.h"
#include "ui/backend/Platform_p.h"

using namespace platform_detail;

namespace platform_detail {

HWND g_capture = nullptr;
DragState g_drag;

}  // namespace platform_detail

namespace {
std::map<CursorKind, SDL_Cursor*> g_cursors;
CursorKind g_cursor = CursorKind::Arrow;
bool g_textInput = false;
CRect g_textInputRect;
}  // namespace

bool Platform::IsKeyDown(unsigned vk) {
    return vk < 256 && g_keys[vk];
}

unsigned Platform::GetModifierFlags() {
    return ComputeModifierFlags(g_keys[VK_SHIFT], g_keys[VK_CONTROL], g_keys[VK_MENU]);
}

bool Platform::HasFocus(HWND hwnd) {
    return hwnd && g_focus == hwnd;
}

CPoint Platform::GetPointerPos() {
    // From the last mouse event (window position + event point): the global
    // query of some X servers answers a stale position.
    return g_lastPointer;
}

void Platform::SetFocus(HWND hwnd) {
    // A popup drawn inside its owner never takes the focus.
    if (!Live(hwnd) || IsOverlay(hwnd)) return;
    SDL_RaiseWindow(hwnd->sdl);
    if (g_headless && g_focus != hwnd) InjectActivate(hwnd, true);
}

void Platform::SetCapture(HWND hwnd) {
    if (!Live(hwnd)) return;
    g_capture = hwnd;
    // SDL captures for the window with the keyboard focus; for any other
    // window (a popup) the press's own implicit grab already holds the
    // pointer.
    if (!g_headless && hwnd->sdl && SDL_GetKeyboardFocus() == hwnd->sdl) SDL_CaptureMouse(SDL_TRUE);
}

void Platform::ReleaseCapture() {
    if (g_capture && !g_headless) SDL_CaptureMouse(SDL_FALSE);
    g_capture = nullptr;
}

HWND Platform::GetCapture() {
    return Live(g_capture) ? g_capture : nullptr;
}

void Platform::SetCursor(CursorKind kind) {
    if (!g_initialised || kind == g_cursor) return;
    g_cursor = kind;
    if (g_headless) return;
    auto it = g_cursors.find(kind);
    if (it == g_cursors.end()) {
        SDL_SystemCursor id = SDL_SYSTEM_CURSOR_ARROW;
        switch (kind) {
            case CursorKind::Wait:
                id = SDL_SYSTEM_CURSOR_WAIT;
                break;
            case CursorKind::Cross:
                id = SDL_SYSTEM_CURSOR_CROSSHAIR;
                break;
            case CursorKind::SizeWE:
                id = SDL_SYSTEM_CURSOR_SIZEWE;
                break;
            case CursorKind::SizeNS:
                id = SDL_SYSTEM_CURSOR_SIZENS;
                break;
            case CursorKind::Hand:
                id = SDL_SYSTEM_CURSOR_HAND;
                break;
            case CursorKind::IBeam:
                id = SDL_SYSTEM_CURSOR_IBEAM;
                break;
            default:
                break;
        }
        it = g_cursors.emplace(kind, SDL_CreateSystemCursor(id)).first;
    }
    if (it->second) SDL_SetCursor(it->second);
}

CursorKind Platform::GetCursor() {
    return g_cursor;
}

void Platform::StartTextInput(HWND hwnd) {
    if (!Live(hwnd)) return;
    g_textInput = true;
    // A key hook holds it stopped; it starts when the hook goes.
    if (!KeyHookSet()) SDL_StartTextInput();
}

void Platform::StopTextInput(HWND) {
    if (!g_initialised || !g_textInput) return;
    g_textInput = false;
    SDL_StopTextInput();
}

void platform_detail::SuspendTextInput(bool suspend) {
    if (!g_initialised) return;
    if (suspend)
        SDL_StopTextInput();
    else if (g_textInput)
        SDL_StartTextInput();
}

bool Platform::IsTextInputActive() {
    return g_textInput;
}

void Platform::SetTextInputRect(HWND hwnd, const CRect& rc) {
    if (!Live(hwnd)) return;
    g_textInputRect = rc;
    SDL_Rect r{ToDevice(rc.left), ToDevice(rc.top), ToDevice(rc.Width()), ToDevice(rc.Height())};
    SDL_SetTextInputRect(&r);
}

CRect Platform::GetTextInputRect() {
    return g_textInputRect;
}

bool Platform::SetClipboardText(const CString& text) {
    if (!Init()) return false;
    return SDL_SetClipboardText(text.ToUtf8().c_str()) == 0;
}

CString Platform::GetClipboardText() {
    if (!Init()) return CString();
    char* text = SDL_GetClipboardText();
    if (!text) return CString();
    CString result = CString::FromUtf8(text);
    SDL_free(text);
    return result;
}

void Platform::StartWindowDrag(HWND hwnd) {
    if (!Live(hwnd)) return;
    CPoint start = g_lastPointer;
    if (!g_headless) {
        int mx = 0, my = 0;
        SDL_GetGlobalMouseState(&mx, &my);
        start = {ToLogical(mx), ToLogical(my)};
    }
    g_drag = {hwnd, start, WindowPosition(hwnd)};
}

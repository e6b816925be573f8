// Platform: the toolkit's window system, on SDL2. One SDL event loop on the
// UI thread feeds every toolkit window; the toolkit's messages travel as SDL
// user events, so PostMessage works from any thread. Each window paints into
// one back buffer (the window surface itself where its pixel format allows)
// and presents only the changed rectangles.
//
// Index: start-up; windows; messages and the loop; painting; window timers
// and the clock; input state; injected input and pixels for tests.
//
// Everything but PostMessage, PostQuitMessage, PostTask, InvalidateRect,
// IsWindow and IsUiThread runs on the UI thread (the thread that called
// Init).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ui/base/CString.h"
#include "ui/core/Types.h"

class MWindow;
class MCanvas;
class MImage;

// What kind of native window to make.
enum class WindowKind { Normal, Popup, Tooltip };

// Cursor shapes.
enum class CursorKind { Arrow, Wait, Cross, SizeWE, SizeNS, Hand, Help, IBeam };

class Platform {
public:
    Platform() = delete;

    // Starts the video subsystem once. TASTRA_UI_HEADLESS=1 makes windows
    // offscreen. With both an X and a Wayland server X11 is used unless
    // TASTRA_UI_BACKEND=wayland (or SDL_VIDEODRIVER=wayland) asks for
    // Wayland. False when no display can be reached (InitError says why).
    static bool Init();
    // Why Init failed, one line; empty when it did not.
    [[nodiscard]] static const std::string& InitError();
    // SDL's name of the back end in use ("x11", "wayland", "offscreen"),
    // empty before Init.
    [[nodiscard]] static std::string VideoDriver();
    [[nodiscard]] static bool IsHeadless();
    // Whether the toolkit's tips and popups are drawn inside their owner
    // window rather than as windows of their own: where a client cannot
    // place its windows (Wayland). Tests may ask for it. Windows of kind
    // Popup and Tooltip are then made as overlays of their owner's window:
    // no native window, drawn over the owner's frame and cut to it, taking
    // the owner's pointer input over their rect; a press elsewhere closes
    // them as it closes separate popups.
    [[nodiscard]] static bool PopupsAsOverlays();
    static void UseOverlayPopups(bool overlays);
    // Whether the caller is the thread that called Init.
    [[nodiscard]] static bool IsUiThread();

    // The window procedure every message of a window is handed to (the
    // window layer installs it; the back end knows no window classes).
    using WindowProc = LRESULT (*)(HWND hwnd, unsigned msg, WPARAM wParam, LPARAM lParam);
    static void SetWindowProc(WindowProc proc);
    // Where a press at a client point lands: HTCAPTION moves the window
    // (on Wayland the compositor moves it: a client cannot place its own
    // windows), anything else is the client's.
    using HitTestProc = unsigned (*)(HWND hwnd, CPoint client);
    static void SetHitTestProc(HitTestProc proc);
    // The hit test of a window at a client point (HTCLIENT without one).
    [[nodiscard]] static unsigned HitTest(HWND hwnd, CPoint client);

    // Windows. The rect is in screen coordinates. The new window is hidden.
    static HWND CreateNativeWindow(MWindow* owner, HWND parent, const CString& title, const CRect& rect,
                                   WindowKind kind);
    // Sends WM_DESTROY and WM_NCDESTROY to the owner, then frees the window.
    static void DestroyNativeWindow(HWND hwnd);
    [[nodiscard]] static bool IsWindow(HWND hwnd);
    [[nodiscard]] static MWindow* GetOwner(HWND hwnd);
    [[nodiscard]] static HWND GetParent(HWND hwnd);
    static void ShowWindow(HWND hwnd, int cmd);
    [[nodiscard]] static bool IsWindowVisible(HWND hwnd);
    [[nodiscard]] static bool IsIconic(HWND hwnd);
    [[nodiscard]] static bool IsZoomed(HWND hwnd);
    static void Maximize(HWND hwnd, bool maximize);
    static void EnableWindow(HWND hwnd, bool enable);
    [[nodiscard]] static bool IsWindowEnabled(HWND hwnd);
    static void Raise(HWND hwnd);
    // Makes hwnd modal for its owner where the window system has the notion
    // (stays above it, the owner takes no input).
    static void SetModalFor(HWND hwnd, HWND owner);
    // The owner hwnd was made modal for, null when none.
    [[nodiscard]] static HWND GetModalFor(HWND hwnd);
    [[nodiscard]] static HWND GetActiveWindow();
    static void SetWindowRect(HWND hwnd, const CRect& screenRect);
    [[nodiscard]] static CRect GetWindowRect(HWND hwnd);
    [[nodiscard]] static CRect GetClientRect(HWND hwnd);
    static void SetWindowTitle(HWND hwnd, const CString& title);
    [[nodiscard]] static CString GetWindowTitle(HWND hwnd);
    // Usable area of the display that holds the window (or the first); for
    // a popup drawn inside its owner, the owner's window.
    [[nodiscard]] static CRect GetWorkArea(HWND hwnd);
    // Where a popup of the window may lie (screen coordinates): the work
    // area, or the window itself where popups are drawn inside it.
    [[nodiscard]] static CRect GetPopupArea(HWND owner);
    static void SetWindowIcon(HWND hwnd, const MImage* image);
    // Window opacity 0..255 where the platform offers it.
    static void SetWindowOpacity(HWND hwnd, uint8_t alpha);
    // A layered window draws with per-pixel alpha. Where the display gives
    // windows no alpha, its fully transparent pixels are cut out of the
    // window's shape (X11) and the partly transparent ones are shown over
    // matteRgb (0xRRGGBB), so rounded corners are never black.
    static void SetLayered(HWND hwnd, bool layered, uint32_t matteRgb);

    // Messages.
    static bool PostMessage(HWND hwnd, unsigned msg, WPARAM wParam, LPARAM lParam);
    static void PostQuitMessage(int exitCode);
    // Whether the display server ended the session (the compositor went
    // away): the loop then got WM_QUIT with exit code 1 and a line on
    // stderr said so.
    [[nodiscard]] static bool DisplayLost();
    // Queues fn to run on the UI thread from its loop (any thread). A task
    // still queued when the loop ends is destroyed unrun.
    static bool PostTask(std::function<void()> fn);
    static LRESULT SendMessage(HWND hwnd, unsigned msg, WPARAM wParam, LPARAM lParam);
    // Waits for the next message; false when it is WM_QUIT.
    static bool GetMessage(MSG& msg);
    // The next message if one is ready now.
    static bool PeekMessage(MSG& msg);
    static LRESULT DispatchMessage(const MSG& msg);
    // What a window does with a message nobody handled (close destroys,
    // a caption press drags the window).
    static LRESULT DefWindowProc(HWND hwnd, unsigned msg, WPARAM wParam, LPARAM lParam);
    // Dispatches every message that is ready now (tests and modal helpers).
    // Returns false when a WM_QUIT was met (it is posted again).
    static bool PumpMessages();

    // Painting. InvalidateRect may be called from any thread; a null rect
    // means the whole client area. Paints are coalesced: at most one per
    // kMinPaintIntervalMs for each window, without blocking the loop.
    static void InvalidateRect(HWND hwnd, const CRect* rc);
    static bool GetUpdateRect(HWND hwnd, CRect& rc);
    // The back buffer with the update rect taken (and cleared); null when
    // there is nothing to paint.
    static MCanvas* BeginPaint(HWND hwnd, CRect& update);
    // Presents the rect of the back buffer.
    static void EndPaint(HWND hwnd, const CRect& update);
    // Paints now when something is pending (ignores the rate cap).
    static void UpdateWindow(HWND hwnd);
    static constexpr unsigned kMinPaintIntervalMs = 15;

    // Window timers, delivered as WM_TIMER on the UI thread.
    static bool SetTimer(HWND hwnd, unsigned id, unsigned elapseMs);
    static bool KillTimer(HWND hwnd, unsigned id);
    // The toolkit clock in ms. Tests may drive it by hand.
    [[nodiscard]] static uint64_t NowMs();
    static void UseManualClock(bool manual);
    static void AdvanceClock(unsigned ms);

    // Input state as the loop has seen it.
    [[nodiscard]] static bool IsKeyDown(unsigned vk);
    [[nodiscard]] static unsigned GetModifierFlags();
    [[nodiscard]] static bool HasFocus(HWND hwnd);
    // The pointer's last known position, in screen coordinates.
    [[nodiscard]] static CPoint GetPointerPos();
    static void SetFocus(HWND hwnd);
    static void SetCapture(HWND hwnd);
    static void ReleaseCapture();
    [[nodiscard]] static HWND GetCapture();
    // System cursors, created once; the shape is set only when it changes.
    static void SetCursor(CursorKind kind);
    [[nodiscard]] static CursorKind GetCursor();

    // Text input: while started, typed and composed text arrives as WM_CHAR
    // and an input method's pre-edit as WM_IME_COMPOSITION; the rect (client
    // coordinates) is where the input method places its window.
    static void StartTextInput(HWND hwnd);
    static void StopTextInput(HWND hwnd);
    [[nodiscard]] static bool IsTextInputActive();
    static void SetTextInputRect(HWND hwnd, const CRect& rc);
    [[nodiscard]] static CRect GetTextInputRect();
    // The system clipboard, as text.
    static bool SetClipboardText(const CString& text);
    [[nodiscard]] static CString GetClipboardText();
    // Device pixels per toolkit pixel on this display (the desktop's scale
    // factor: 1, 1.25, 1.5, 2 ...). Sizes, positions and points of this
    // interface are toolkit pixels; canvases draw at device resolution.
    [[nodiscard]] static double ScaleFactor();
    // Moves the window with the pointer until the button goes up.
    static void StartWindowDrag(HWND hwnd);

    // A key event as a keyboard hook sees it: the key's USB HID usage (page
    // 0x07, SDL's scancode numbers), its direction and whether it is the
    // system's auto-repeat of a held key.
    struct HookKey {
        unsigned usage = 0;
        bool down = false;
        bool repeat = false;
    };
    // While a hook is set, every key event of the program's windows reaches
    // it first, on the UI thread; a true return swallows the event (no key
    // message, no text, and Escape closes no popup). An empty function
    // removes the hook. Call on the UI thread; the hook may remove itself
    // (or set another) while it runs. While a hook is set, SDL text input is
    // held stopped (an input method must not swallow keys before the hook
    // sees them) and started again, if a control wants it, when the hook is
    // removed.
    static void SetKeyHook(std::function<bool(const HookKey&)> hook);
    [[nodiscard]] static bool HasKeyHook();
    // Takes (grab true) or releases the keyboard for hwnd: while taken, keys
    // reach neither other programs nor the desktop's shortcuts. False when
    // the grab cannot be taken; releasing always succeeds. X11: an active
    // XGrabKeyboard on the window (false when another client holds the
    // keyboard or the window is not shown); Wayland: SDL's keyboard grab
    // (the compositor's shortcuts inhibitor), false unless SDL reports it
    // taken; headless: always true (nothing to grab from). The display
    // server drops the grab when its focus leaves the window (SDL releases
    // it then), and destroying the window that holds the grab releases it
    // and removes the key hook.
    static bool GrabKeyboard(HWND hwnd, bool grab);
    // The window holding the keyboard grab, or nullptr.
    [[nodiscard]] static HWND KeyboardGrabWindow();

    // Injected input: the same path as real input.
    static void InjectMouseMove(HWND hwnd, CPoint client);
    static void InjectMouseButton(HWND hwnd, CPoint client, int button, bool down, int clicks = 1);
    static void InjectWheel(HWND hwnd, CPoint client, int delta);
    static void InjectKey(HWND hwnd, unsigned vk, bool down);
    // A key by its USB HID usage (SDL scancode), with the auto-repeat flag.
    static void InjectKeyUsage(HWND hwnd, unsigned usage, bool down, bool repeat = false);
    static void InjectText(HWND hwnd, const CString& text);
    // An input method's pre-edit text with its cursor (SDL_TEXTEDITING).
    static void InjectComposition(HWND hwnd, const CString& text, int cursor);
    static void InjectActivate(HWND hwnd, bool active);
    static void InjectClose(HWND hwnd);
    static void InjectFileDrop(HWND hwnd, const CString& path);
    // Unpremultiplied ARGB of the presented back buffer.
    [[nodiscard]] static uint32_t GetPixel(HWND hwnd, int x, int y);
    static bool SaveWindowPng(HWND hwnd, const std::string& utf8Path);
};

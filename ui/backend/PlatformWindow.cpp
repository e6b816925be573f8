// Platform: native windows (creation, showing, geometry, icons, modality)
// and presenting (back buffers, the window surface or a renderer, dirty
// rectangles).
#include <SDL.h>
#include <cairo.h>

#include <algorithm>
#include <cstdio>

#include "ui/backend/Platform.h"
#include "ui/backend/Platform_p.h"
#include "ui/core/MImage.h"

using namespace platform_detail;

namespace platform_detail {

CPoint WindowPosition(HWND hwnd) {
    if (IsOverlay(hwnd)) return WindowPosition(hwnd->host) + hwnd->overlayPos;
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(hwnd->sdl, &x, &y);
    return {ToLogical(x), ToLogical(y)};
}

void SetPaintable(HWND hwnd, bool paintable) {
    std::lock_guard guard(g_registryLock);
    hwnd->paintable = paintable;
}

namespace {

// Overlays get ids above any SDL gives its windows (SDL counts from 1).
Uint32 g_nextOverlayId = 0x40000000u;

// The window an overlay of `parent` is drawn in: the first shown window of
// its own up the parent's chain (a hidden message window hands it on to
// its parent), else the active window, else the first shown one.
HWND OverlayHost(HWND parent) {
    for (int depth = 0; Live(parent) && depth < 16; ++depth) {
        if (IsOverlay(parent)) return parent->host;
        if (parent->sdl && parent->visible) return parent;
        parent = parent->parent;
    }
    if (Live(g_focus) && !IsOverlay(g_focus)) return g_focus;
    std::lock_guard guard(g_registryLock);
    for (const auto& [w, id] : g_windows) {
        (void)id;
        if (w->kind == WindowKind::Normal && w->visible && w->sdl) return w;
    }
    return nullptr;
}

// The overlay's rect in its host's client area.
CRect OverlayRect(HWND hwnd) {
    return {hwnd->overlayPos.x, hwnd->overlayPos.y, hwnd->overlayPos.x + hwnd->size.cx,
            hwnd->overlayPos.y + hwnd->size.cy};
}

// Puts an overlay at a screen rect, moved and cut to lie inside its host
// (nothing can be drawn outside it).
void PlaceOverlay(HWND hwnd, const CRect& screen) {
    const CPoint origin = WindowPosition(hwnd->host);
    const CSize room = hwnd->host->size;
    const int w = std::clamp(screen.Width(), 1, std::max(1, room.cx));
    const int h = std::clamp(screen.Height(), 1, std::max(1, room.cy));
    std::lock_guard guard(g_registryLock);
    hwnd->overlayPos = {std::clamp(screen.left - origin.x, 0, std::max(0, room.cx - w)),
                        std::clamp(screen.top - origin.y, 0, std::max(0, room.cy - h))};
    hwnd->size = {w, h};
}

// The host paints again where the overlay was (it went or moved).
void UncoverHost(HWND hwnd) {
    if (!hwnd->visible || !Live(hwnd->host)) return;
    const CRect rc = OverlayRect(hwnd);
    Platform::InvalidateRect(hwnd->host, &rc);
}

// The shown overlays of host, bottom first.
std::vector<HWND> OverlaysOf(HWND host) {
    std::vector<HWND> overlays;
    {
        std::lock_guard guard(g_registryLock);
        for (const auto& [w, id] : g_windows) {
            (void)id;
            if (w->host == host && !w->sdl && w->visible) overlays.push_back(w);
        }
    }
    std::sort(overlays.begin(), overlays.end(), [](HWND a, HWND b) { return a->sdlId < b->sdlId; });
    return overlays;
}

// Draws the shown overlays of host over its back buffer inside `update`
// (device pixels): copied where opaque, blended where layered.
void CompositeOverlays(HWND host, const CRect& update) {
    MCanvas& dst = *host->back;
    bool any = false;
    for (HWND o : OverlaysOf(host)) {
        if (!o->back || !o->back->IsValid()) continue;
        if (o->back->Scale() != dst.Scale()) {
            // The host went to another output scale: the overlay paints
            // again at it (BeginPaint makes its buffer anew).
            Platform::InvalidateRect(o, nullptr);
            continue;
        }
        const CRect place = dst.ToDevice(OverlayRect(o));
        CRect r;
        r.IntersectRect(place, update);
        r.IntersectRect(r, CRect(0, 0, dst.PixelWidth(), dst.PixelHeight()));
        r.IntersectRect(
            r, CRect(place.left, place.top, place.left + o->back->PixelWidth(), place.top + o->back->PixelHeight()));
        if (r.IsRectEmpty()) continue;
        const uint32_t* srcBase = o->back->Pixels();
        uint32_t* dstBase = dst.Pixels();
        for (int y = r.top; y < r.bottom; ++y) {
            const auto* src = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(srcBase) +
                                                                static_cast<size_t>(y - place.top) *
                                                                    static_cast<size_t>(o->back->Stride())) +
                              (r.left - place.left);
            auto* out = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dstBase) +
                                                    static_cast<size_t>(y) * static_cast<size_t>(dst.Stride())) +
                        r.left;
            if (!o->layered) {
                std::copy(src, src + r.Width(), out);
                continue;
            }
            // Premultiplied "over".
            for (int x = 0; x < r.Width(); ++x) {
                const uint32_t s = src[x];
                const uint32_t keep = 255u - (s >> 24);
                uint32_t d = out[x];
                uint32_t result = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    const uint32_t c = ((s >> shift) & 0xFFu) + (((d >> shift) & 0xFFu) * keep + 127u) / 255u;
                    result |= std::min(c, 255u) << shift;
                }
                out[x] = result;
            }
        }
        any = true;
    }
    if (any) dst.MarkDirty();
}

}  // namespace

HWND OverlayAt(HWND host, CPoint client, CPoint& local) {
    const std::vector<HWND> overlays = OverlaysOf(host);
    for (auto it = overlays.rbegin(); it != overlays.rend(); ++it)
        if ((*it)->enabled && (*it)->kind != WindowKind::Tooltip && OverlayRect(*it).PtInRect(client)) {
            local = client - (*it)->overlayPos;
            return *it;
        }
    return nullptr;
}

// Drops the back buffer (the window's size changed or it goes); the
// renderer stays with the window.
void ReleaseBackBuffer(HWND hwnd) {
    hwnd->back.reset();
    hwnd->surface = nullptr;
    if (hwnd->texture) SDL_DestroyTexture(hwnd->texture);
    hwnd->texture = nullptr;
}

namespace {

// A canvas of its own plus a streaming texture of the window's size. On
// Wayland the renderer's output is the window's buffer, in device pixels:
// its ratio to the window's size is the output's scale.
bool MakeRendererBackBuffer(HWND hwnd, int w, int h) {
    if (!hwnd->renderer) hwnd->renderer = SDL_CreateRenderer(hwnd->sdl, -1, 0);
    if (!hwnd->renderer) return false;
    double scale = g_scale;
    int pw = 0;
    int ph = 0;
    if (g_wayland && SDL_GetRendererOutputSize(hwnd->renderer, &pw, &ph) == 0 && pw > w && w > 0) {
        scale = static_cast<double>(pw) / w;
        // Canvases made later (cached paints) follow the window's output.
        MCanvas::SetDefaultScale(scale);
    }
    auto back = std::make_unique<MCanvas>(w, h, scale);
    if (!back->IsValid()) return false;
    hwnd->texture = SDL_CreateTexture(hwnd->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                      back->PixelWidth(), back->PixelHeight());
    if (!hwnd->texture) return false;
    SDL_SetTextureBlendMode(hwnd->texture, SDL_BLENDMODE_NONE);
    hwnd->back = std::move(back);
    hwnd->backIsSurface = false;
    return true;
}

// A canvas at the window's pixel size (the output's scale on Wayland) for
// the shared-memory presenter.
bool MakeShmBackBuffer(HWND hwnd, int w, int h) {
    int pw = 0;
    int ph = 0;
    SDL_GetWindowSizeInPixels(hwnd->sdl, &pw, &ph);
    double scale = g_scale;
    if (pw > w && w > 0) {
        scale = static_cast<double>(pw) / w;
        MCanvas::SetDefaultScale(scale);
    }
    auto back = std::make_unique<MCanvas>(w, h, scale);
    if (!back->IsValid() || back->PixelWidth() != pw || back->PixelHeight() != ph) return false;
    hwnd->back = std::move(back);
    hwnd->backIsSurface = false;
    return true;
}

}  // namespace

void EnsureBackBuffer(HWND hwnd) {
    if (hwnd->back) return;
    if (IsOverlay(hwnd)) {
        // Painted at its host's scale, to be copied into the host's buffer.
        const double scale = hwnd->host->back ? hwnd->host->back->Scale() : MCanvas::DefaultScale();
        hwnd->back = std::make_unique<MCanvas>(hwnd->size.cx, hwnd->size.cy, scale);
        hwnd->backIsSurface = false;
        return;
    }
    // SDL's size: device pixels where the toolkit scales (X11), toolkit
    // pixels where SDL does (Wayland).
    int pw = 0;
    int ph = 0;
    SDL_GetWindowSize(hwnd->sdl, &pw, &ph);
    const int w = ToLogical(pw);
    const int h = ToLogical(ph);
    if (!g_presentByRenderer && !hwnd->renderer) {
        hwnd->surface = SDL_GetWindowSurface(hwnd->sdl);
        SDL_Surface* s = hwnd->surface;
        if (s && s->w == pw && s->h == ph &&
            (s->format->format == SDL_PIXELFORMAT_ARGB8888 || s->format->format == SDL_PIXELFORMAT_RGB888)) {
            hwnd->back = std::make_unique<MCanvas>(static_cast<uint32_t*>(s->pixels), pw, ph, s->pitch, g_scale);
            hwnd->backIsSurface = true;
            return;
        }
    }
    if (!hwnd->surface && !g_headless) {
        if (hwnd->shm && !hwnd->renderer && MakeShmBackBuffer(hwnd, w, h)) return;
        if (MakeRendererBackBuffer(hwnd, w, h)) return;
        // Without a renderer nothing reaches the screen (a Wayland window
        // then never even maps): say so once rather than run unseen.
        static bool told = false;
        if (!told) std::fprintf(stderr, "OrbelUI: windows cannot be presented: %s\n", SDL_GetError());
        told = true;
    }
    hwnd->back = std::make_unique<MCanvas>(w, h, g_scale);
    hwnd->backIsSurface = false;
}

}  // namespace platform_detail

namespace {

// SDL asks on a press (on the event thread, which is the UI thread): the
// caption moves the window through the compositor.
SDL_HitTestResult SdlHitTest(SDL_Window*, const SDL_Point* area, void* data) {
    auto* hwnd = static_cast<HWND>(data);
    if (!Live(hwnd) || !area) return SDL_HITTEST_NORMAL;
    // While a popup is open the press is the toolkit's: it closes the
    // popup (and a press on a popup drawn over the window is the popup's),
    // rather than moving the window.
    if (!OpenPopups().empty()) return SDL_HITTEST_NORMAL;
    // SDL asks again on the release of a press it passed on: a move begun
    // there would keep the window on the pointer until the next click (the
    // compositor takes the move with no button held). Only a press moves.
    if ((SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0) return SDL_HITTEST_NORMAL;
    return Platform::HitTest(hwnd, CPoint(area->x, area->y)) == HTCAPTION ? SDL_HITTEST_DRAGGABLE : SDL_HITTEST_NORMAL;
}

}  // namespace

HWND Platform::CreateNativeWindow(MWindow* owner, HWND parent, const CString& title, const CRect& rect,
                                  WindowKind kind) {
    if (!Init()) return nullptr;
    if (kind != WindowKind::Normal && Platform::PopupsAsOverlays()) {
        if (HWND host = OverlayHost(parent)) {
            auto* window = new OrbelWindow;
            window->host = host;
            window->owner = owner;
            window->parent = Live(parent) ? parent : nullptr;
            window->kind = kind;
            window->title = title;
            PlaceOverlay(window, rect);
            std::lock_guard guard(g_registryLock);
            window->sdlId = g_nextOverlayId++;
            g_windows[window] = window->sdlId;
            return window;
        }
    }
    // Wayland windows get buffers at the output's scale (SDL keeps their
    // sizes in toolkit pixels); elsewhere the sizes below are scaled here.
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | (g_wayland ? SDL_WINDOW_ALLOW_HIGHDPI : 0);
    if (kind == WindowKind::Popup) flags |= SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_POPUP_MENU;
    if (kind == WindowKind::Tooltip) flags |= SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_TOOLTIP;
    const int w = std::max(1, rect.Width());
    const int h = std::max(1, rect.Height());
    SDL_Window* sdl = nullptr;
    const int x = ToDevice(rect.left);
    const int y = ToDevice(rect.top);
    // On Wayland frames go from shared memory to the surface where that
    // can be set up; otherwise the window is made for GL from the start, so
    // that the renderer need not make it again.
    ShmPresenter* shm = nullptr;
    if (g_presentByRenderer) {
        sdl = SDL_CreateWindow(title.ToUtf8().c_str(), x, y, ToDevice(w), ToDevice(h), flags);
        if (sdl) shm = MakeShmPresenter(sdl);
        if (sdl && !shm) {
            SDL_DestroyWindow(sdl);
            sdl = SDL_CreateWindow(title.ToUtf8().c_str(), x, y, ToDevice(w), ToDevice(h), flags | SDL_WINDOW_OPENGL);
        }
    }
    if (!sdl) sdl = SDL_CreateWindow(title.ToUtf8().c_str(), x, y, ToDevice(w), ToDevice(h), flags);
    if (!sdl) return nullptr;
    auto* window = new OrbelWindow;
    window->sdl = sdl;
    window->shm = shm;
    window->sdlId = SDL_GetWindowID(sdl);
    window->owner = owner;
    window->parent = Live(parent) ? parent : nullptr;
    window->kind = kind;
    window->title = title;
    window->size = {w, h};
    {
        std::lock_guard guard(g_registryLock);
        g_windows[window] = window->sdlId;
    }
    // On X11 an empty spot's press drags the window itself (StartWindowDrag,
    // which needs no window manager); Wayland leaves moves to the
    // compositor, asked through SDL's hit test.
    if (g_wayland && kind == WindowKind::Normal) SDL_SetWindowHitTest(sdl, &SdlHitTest, window);
    return window;
}

void Platform::DestroyNativeWindow(HWND hwnd) {
    if (!Live(hwnd)) return;
    // Owned windows go first, as the platform's own windows do.
    std::vector<HWND> owned;
    {
        std::lock_guard guard(g_registryLock);
        for (const auto& [w, id] : g_windows) {
            (void)id;
            if (w->parent == hwnd || w->host == hwnd) owned.push_back(w);
        }
    }
    for (HWND w : owned) DestroyNativeWindow(w);
    if (!Live(hwnd)) return;
    // A keyboard grab never outlives its window.
    ReleaseKeyboardOf(hwnd);
    if (IsOverlay(hwnd)) UncoverHost(hwnd);
    SendMessage(hwnd, WM_DESTROY, 0, 0);
    SendMessage(hwnd, WM_NCDESTROY, 0, 0);
    {
        std::lock_guard guard(g_registryLock);
        g_windows.erase(hwnd);
    }
    {
        std::lock_guard guard(g_timerLock);
        g_timers.erase(
            std::remove_if(g_timers.begin(), g_timers.end(), [&](const WindowTimer& t) { return t.hwnd == hwnd; }),
            g_timers.end());
    }
    g_queue.erase(std::remove_if(g_queue.begin(), g_queue.end(), [&](const MSG& m) { return m.hwnd == hwnd; }),
                  g_queue.end());
    if (g_capture == hwnd) g_capture = nullptr;
    if (g_focus == hwnd) g_focus = nullptr;
    if (g_focusHeldBy == hwnd) g_focusHeldBy = nullptr;
    if (g_focusReturning == hwnd) g_focusReturning = nullptr;
    if (g_pointerIn == hwnd) g_pointerIn = nullptr;
    if (g_drag.hwnd == hwnd) g_drag = DragState();
    ReleaseBackBuffer(hwnd);
    if (hwnd->renderer) SDL_DestroyRenderer(hwnd->renderer);
    DestroyShmPresenter(hwnd->shm);
    if (hwnd->icon) SDL_FreeSurface(hwnd->icon);
    if (hwnd->sdl) SDL_DestroyWindow(hwnd->sdl);
    delete hwnd;
}

bool Platform::IsWindow(HWND hwnd) {
    return Live(hwnd);
}

MWindow* Platform::GetOwner(HWND hwnd) {
    return Live(hwnd) ? hwnd->owner : nullptr;
}

HWND Platform::GetParent(HWND hwnd) {
    return Live(hwnd) && Live(hwnd->parent) ? hwnd->parent : nullptr;
}

void Platform::ShowWindow(HWND hwnd, int cmd) {
    if (!Live(hwnd)) return;
    const bool wasVisible = hwnd->visible;
    if (IsOverlay(hwnd)) {
        if (cmd == SW_HIDE) UncoverHost(hwnd);
        hwnd->visible = cmd != SW_HIDE;
        SetPaintable(hwnd, hwnd->visible);
        if (wasVisible != hwnd->visible) {
            SendMessage(hwnd, WM_SHOWWINDOW, hwnd->visible ? 1 : 0, 0);
            if (hwnd->visible) InvalidateRect(hwnd, nullptr);
        }
        return;
    }
    switch (cmd) {
        case SW_HIDE:
            SDL_HideWindow(hwnd->sdl);
            hwnd->visible = false;
            break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
            SDL_ShowWindow(hwnd->sdl);
            SDL_MinimizeWindow(hwnd->sdl);
            hwnd->visible = true;
            break;
        case SW_SHOWMAXIMIZED:
            SDL_ShowWindow(hwnd->sdl);
            SDL_MaximizeWindow(hwnd->sdl);
            hwnd->visible = true;
            break;
        case SW_RESTORE:
            SDL_ShowWindow(hwnd->sdl);
            SDL_RestoreWindow(hwnd->sdl);
            hwnd->visible = true;
            break;
        default:
            if (hwnd->kind == WindowKind::Normal) {
                SDL_ShowWindow(hwnd->sdl);
            } else {
                // Tips and popups never take the focus (an edit keeps
                // typing); see FocusLeft for the focus SDL hands them
                // where no window manager runs.
                SDL_ShowWindow(hwnd->sdl);
            }
            if (cmd != SW_SHOWNOACTIVATE && hwnd->kind == WindowKind::Normal) SDL_RaiseWindow(hwnd->sdl);
            hwnd->visible = true;
            break;
    }
    if (!wasVisible && hwnd->visible && !g_headless && Live(hwnd->modalFor) && g_wayland)
        SDL_SetWindowModalFor(hwnd->sdl, hwnd->modalFor->sdl);
    SetPaintable(hwnd, hwnd->visible && cmd != SW_SHOWMINIMIZED && cmd != SW_MINIMIZE);
    if (wasVisible != hwnd->visible) {
        SendMessage(hwnd, WM_SHOWWINDOW, hwnd->visible ? 1 : 0, 0);
        if (hwnd->visible) InvalidateRect(hwnd, nullptr);
    }
    // Offscreen windows get no focus events of their own.
    if (g_headless && hwnd->visible && cmd != SW_SHOWNOACTIVATE && hwnd->kind == WindowKind::Normal &&
        g_focus != hwnd && (cmd == SW_SHOW || cmd == SW_SHOWNORMAL || cmd == SW_RESTORE))
        InjectActivate(hwnd, true);
}

bool Platform::IsWindowVisible(HWND hwnd) {
    return Live(hwnd) && hwnd->visible;
}

bool Platform::IsIconic(HWND hwnd) {
    return Live(hwnd) && (SDL_GetWindowFlags(hwnd->sdl) & SDL_WINDOW_MINIMIZED) != 0;
}

bool Platform::IsZoomed(HWND hwnd) {
    return Live(hwnd) && (SDL_GetWindowFlags(hwnd->sdl) & SDL_WINDOW_MAXIMIZED) != 0;
}

void Platform::Maximize(HWND hwnd, bool maximize) {
    if (!Live(hwnd)) return;
    if (maximize)
        SDL_MaximizeWindow(hwnd->sdl);
    else
        SDL_RestoreWindow(hwnd->sdl);
}

void Platform::EnableWindow(HWND hwnd, bool enable) {
    if (Live(hwnd)) hwnd->enabled = enable;
}

bool Platform::IsWindowEnabled(HWND hwnd) {
    return Live(hwnd) && hwnd->enabled;
}

void Platform::Raise(HWND hwnd) {
    if (!Live(hwnd) || IsOverlay(hwnd)) return;
    SDL_RaiseWindow(hwnd->sdl);
    if (g_headless && g_focus != hwnd) InjectActivate(hwnd, true);
}

void Platform::SetModalFor(HWND hwnd, HWND owner) {
    if (!Live(hwnd) || !Live(owner)) return;
    hwnd->modalFor = owner;
    // X11: the window becomes transient for its owner (WM_TRANSIENT_FOR,
    // set before it is mapped, so the window manager places it over the
    // owner). Wayland takes the parent only once the window has its role,
    // that is once shown (ShowWindow sets it again).
    if (!g_headless) SDL_SetWindowModalFor(hwnd->sdl, owner->sdl);
}

HWND Platform::GetModalFor(HWND hwnd) {
    return Live(hwnd) && Live(hwnd->modalFor) ? hwnd->modalFor : nullptr;
}

HWND Platform::GetActiveWindow() {
    return Live(g_focus) ? g_focus : nullptr;
}

void Platform::SetWindowRect(HWND hwnd, const CRect& rc) {
    if (!Live(hwnd)) return;
    if (IsOverlay(hwnd)) {
        const CSize before = hwnd->size;
        UncoverHost(hwnd);
        PlaceOverlay(hwnd, rc);
        if (hwnd->size != before) {
            ReleaseBackBuffer(hwnd);
            Enqueue(hwnd, WM_SIZE, 0, MakePointLParam(hwnd->size.cx, hwnd->size.cy));
        }
        InvalidateRect(hwnd, nullptr);
        return;
    }
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(hwnd->sdl, &w, &h);
    SDL_SetWindowPosition(hwnd->sdl, ToDevice(rc.left), ToDevice(rc.top));
    if (rc.Width() > 0 && rc.Height() > 0 && (w != ToDevice(rc.Width()) || h != ToDevice(rc.Height()))) {
        SDL_SetWindowSize(hwnd->sdl, ToDevice(rc.Width()), ToDevice(rc.Height()));
        {
            std::lock_guard guard(g_registryLock);
            hwnd->size = rc.Size();
        }
        // Offscreen windows report no size change of their own.
        ReleaseBackBuffer(hwnd);
        Enqueue(hwnd, WM_SIZE, 0, MakePointLParam(rc.Width(), rc.Height()));
        InvalidateRect(hwnd, nullptr);
    }
}

CRect Platform::GetWindowRect(HWND hwnd) {
    if (!Live(hwnd)) return {};
    if (IsOverlay(hwnd)) {
        const CPoint at = WindowPosition(hwnd);
        return {at.x, at.y, at.x + hwnd->size.cx, at.y + hwnd->size.cy};
    }
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(hwnd->sdl, &x, &y);
    SDL_GetWindowSize(hwnd->sdl, &w, &h);
    x = ToLogical(x);
    y = ToLogical(y);
    return {x, y, x + ToLogical(w), y + ToLogical(h)};
}

CRect Platform::GetClientRect(HWND hwnd) {
    if (!Live(hwnd)) return {};
    if (IsOverlay(hwnd)) return {0, 0, hwnd->size.cx, hwnd->size.cy};
    int w = 0, h = 0;
    SDL_GetWindowSize(hwnd->sdl, &w, &h);
    return {0, 0, ToLogical(w), ToLogical(h)};
}

void Platform::SetWindowTitle(HWND hwnd, const CString& title) {
    if (!Live(hwnd)) return;
    hwnd->title = title;
    SDL_SetWindowTitle(hwnd->sdl, title.ToUtf8().c_str());
}

CString Platform::GetWindowTitle(HWND hwnd) {
    return Live(hwnd) ? hwnd->title : CString();
}

CRect Platform::GetWorkArea(HWND hwnd) {
    // An overlay lies inside its host.
    if (Live(hwnd) && IsOverlay(hwnd)) return GetWindowRect(hwnd->host);
    int display = Live(hwnd) ? SDL_GetWindowDisplayIndex(hwnd->sdl) : 0;
    if (display < 0) display = 0;
    SDL_Rect r{0, 0, 1280, 720};
    if (SDL_GetDisplayUsableBounds(display, &r) != 0) SDL_GetDisplayBounds(display, &r);
    if (r.w <= 0 || r.h <= 0) r = {0, 0, ToDevice(1920), ToDevice(1080)};
    return {ToLogical(r.x), ToLogical(r.y), ToLogical(r.x + r.w), ToLogical(r.y + r.h)};
}

CRect Platform::GetPopupArea(HWND owner) {
    if (!Live(owner) || !PopupsAsOverlays()) return GetWorkArea(owner);
    const HWND host = IsOverlay(owner) ? owner->host : owner;
    return GetWindowRect(host);
}

void Platform::SetWindowIcon(HWND hwnd, const MImage* image) {
    if (!Live(hwnd) || !image) return;
    auto* surface = static_cast<cairo_surface_t*>(image->FrameSurface(0));
    if (!surface) return;
    cairo_surface_flush(surface);
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormat(0, image->GetWidth(), image->GetHeight(), 32, SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return;
    for (int y = 0; y < image->GetHeight(); ++y)
        for (int x = 0; x < image->GetWidth(); ++x)
            static_cast<uint32_t*>(
                icon->pixels)[static_cast<size_t>(y) * static_cast<size_t>(icon->pitch / 4) + static_cast<size_t>(x)] =
                image->GetPixel(x, y);
    SDL_SetWindowIcon(hwnd->sdl, icon);
    if (hwnd->icon) SDL_FreeSurface(hwnd->icon);
    hwnd->icon = icon;
}

void Platform::SetWindowOpacity(HWND hwnd, uint8_t alpha) {
    if (Live(hwnd)) SDL_SetWindowOpacity(hwnd->sdl, alpha / 255.0f);
}

void Platform::InvalidateRect(HWND hwnd, const CRect* rc) {
    bool wake = false;
    {
        std::lock_guard guard(g_registryLock);
        if (!hwnd || g_windows.count(hwnd) == 0) return;
        // The size kept here, not SDL's: this runs on any thread.
        CRect area(0, 0, hwnd->size.cx, hwnd->size.cy);
        if (rc) area.IntersectRect(area, *rc);
        if (area.IsRectEmpty()) return;
        hwnd->update.UnionRect(hwnd->update, area);
        // A hidden window only gathers its update rect: nothing wakes.
        wake = hwnd->paintable && !hwnd->wakePosted;
        if (wake) hwnd->wakePosted = true;
    }
    if (wake) PushWake();
}

bool Platform::GetUpdateRect(HWND hwnd, CRect& rc) {
    std::lock_guard guard(g_registryLock);
    if (!hwnd || g_windows.count(hwnd) == 0) return false;
    rc = hwnd->update;
    return !rc.IsRectEmpty();
}

MCanvas* Platform::BeginPaint(HWND hwnd, CRect& update) {
    if (!Live(hwnd)) return nullptr;
    {
        std::lock_guard guard(g_registryLock);
        update = hwnd->update;
        hwnd->update = CRect();
        hwnd->wakePosted = false;
    }
    hwnd->lastPaintMs = NowMs();
    hwnd->painted = true;
    ++hwnd->paintCount;
    if (IsOverlay(hwnd) && hwnd->back && hwnd->host->back && hwnd->back->Scale() != hwnd->host->back->Scale()) {
        // The host's output scale changed: paint anew at the new one.
        ReleaseBackBuffer(hwnd);
        update = CRect(0, 0, hwnd->size.cx, hwnd->size.cy);
    }
    if (hwnd->shm && !hwnd->renderer && hwnd->back && g_wayland) {
        // As below, for frames from shared memory.
        int pw = 0;
        int ph = 0;
        SDL_GetWindowSizeInPixels(hwnd->sdl, &pw, &ph);
        if (pw != hwnd->back->PixelWidth() || ph != hwnd->back->PixelHeight()) {
            ReleaseBackBuffer(hwnd);
            update = CRect(0, 0, hwnd->size.cx, hwnd->size.cy);
        }
    }
    if (hwnd->texture && g_wayland) {
        // The output's scale arrives once the window has entered an output,
        // often after its first frame, and changes when it moves to another
        // one: a buffer of another size is made anew and painted whole.
        int pw = 0;
        int ph = 0;
        if (SDL_GetRendererOutputSize(hwnd->renderer, &pw, &ph) == 0 && hwnd->back &&
            (pw != hwnd->back->PixelWidth() || ph != hwnd->back->PixelHeight())) {
            ReleaseBackBuffer(hwnd);
            update = CRect(0, 0, hwnd->size.cx, hwnd->size.cy);
        }
    }
    EnsureBackBuffer(hwnd);
    if (!hwnd->back || !hwnd->back->IsValid()) return nullptr;
    // A layered window is painted whole: where the display has no per-pixel
    // alpha its shape comes from the whole back buffer, and pixels left from
    // the last present are already blended over the matte (opaque), so a
    // partial paint would fill the cut-out corners in.
    if (hwnd->layered && !update.IsRectEmpty()) update = hwnd->back->Bounds();
    update.IntersectRect(update, hwnd->back->Bounds());
    return hwnd->back.get();
}

void Platform::SetLayered(HWND hwnd, bool layered, uint32_t matteRgb) {
    if (!Live(hwnd)) return;
    if (hwnd->layered && !layered && !hwnd->shape.empty()) {
        // Back to a plain rectangle.
        const CSize size = hwnd->size;
        ApplyWindowShape(hwnd->sdl,
                         {{0, 0, static_cast<uint16_t>(ToDevice(size.cx)), static_cast<uint16_t>(ToDevice(size.cy))}});
        hwnd->shape.clear();
    }
    hwnd->layered = layered;
    hwnd->matteRgb = matteRgb & 0xFFFFFF;
}

namespace {
// What a display without per-pixel alpha can show of a layered window: its
// shape from the back buffer's alpha (set again only when it changed), and
// the dirty rect blended over the matte.
// (`update` in device pixels.)
void PrepareLayeredPresent(HWND hwnd, const CRect& update) {
    MCanvas& back = *hwnd->back;
    // The compositor blends the premultiplied pixels as they are.
    if (g_argbVisual) return;
    if (!g_wayland) {
        std::vector<ShapeSpan> shape =
            ShapeFromAlpha(back.Pixels(), back.PixelWidth(), back.PixelHeight(), back.Stride());
        if (shape != hwnd->shape && ApplyWindowShape(hwnd->sdl, shape)) hwnd->shape = std::move(shape);
    }
    BlendOverMatte(back.Pixels(), back.Stride(), update.left, update.top, update.Width(), update.Height(),
                   hwnd->matteRgb);
    back.MarkDirty();
}

// Full alpha over the rect (device pixels).
void OpaqueRect(MCanvas& back, const CRect& update) {
    for (int y = update.top; y < update.bottom; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(back.Pixels()) +
                                                static_cast<size_t>(y) * static_cast<size_t>(back.Stride()));
        for (int x = update.left; x < update.right; ++x) row[x] |= 0xFF000000u;
    }
    back.MarkDirty();
}
}  // namespace

namespace {
// Puts a rect of the back buffer (device pixels) on the screen.
void PresentBack(HWND hwnd, const CRect& update) {
    if (hwnd->shm && !hwnd->renderer && ShmPresent(hwnd->shm, *hwnd->back, update)) return;
    if (hwnd->texture) {
        // Only the dirty rect goes up; the whole texture is drawn, as the
        // renderer's back buffer holds nothing after a present.
        const SDL_Rect r{update.left, update.top, update.Width(), update.Height()};
        const auto* src = reinterpret_cast<const uint8_t*>(hwnd->back->Pixels()) + update.top * hwnd->back->Stride() +
                          update.left * 4;
        SDL_UpdateTexture(hwnd->texture, &r, src, hwnd->back->Stride());
        SDL_RenderCopy(hwnd->renderer, hwnd->texture, nullptr, nullptr);
        SDL_RenderPresent(hwnd->renderer);
        return;
    }
    SDL_Surface* s = hwnd->surface;
    if (!s) return;
    if (!hwnd->backIsSurface) {
        // The surface has another pixel format: convert the rect into it.
        const int bpp = s->format->BytesPerPixel;
        auto* dst = static_cast<uint8_t*>(s->pixels) + update.top * s->pitch + update.left * bpp;
        const auto* src = reinterpret_cast<const uint8_t*>(hwnd->back->Pixels()) + update.top * hwnd->back->Stride() +
                          update.left * 4;
        SDL_ConvertPixels(update.Width(), update.Height(), SDL_PIXELFORMAT_ARGB8888, src, hwnd->back->Stride(),
                          s->format->format, dst, s->pitch);
    }
    const SDL_Rect r{update.left, update.top, update.Width(), update.Height()};
    SDL_UpdateWindowSurfaceRects(hwnd->sdl, &r, 1);
}
}  // namespace

void Platform::EndPaint(HWND hwnd, const CRect& toolkitUpdate) {
    if (!Live(hwnd) || !hwnd->back || toolkitUpdate.IsRectEmpty()) return;
    if (IsOverlay(hwnd)) {
        hwnd->back->Flush();
        CRect inHost = toolkitUpdate;
        inHost.OffsetRect(hwnd->overlayPos);
        HWND host = hwnd->host;
        if (!hwnd->layered && !host->layered && host->back && host->paintable) {
            // Opaque over the host's last frame: copied in and presented
            // now, without painting the host again.
            CRect device = host->back->ToDevice(inHost);
            device.IntersectRect(device, CRect(0, 0, host->back->PixelWidth(), host->back->PixelHeight()));
            if (device.IsRectEmpty()) return;
            host->back->Flush();
            CompositeOverlays(host, device);
            if (g_argbVisual) OpaqueRect(*host->back, device);
            PresentBack(host, device);
        } else {
            // Blended over what the host paints there.
            InvalidateRect(host, &inHost);
        }
        return;
    }
    // From here on the rect is the back buffer's device pixels.
    const CRect update = hwnd->back->ToDevice(toolkitUpdate);
    if (update.IsRectEmpty()) return;
    hwnd->back->Flush();
    CompositeOverlays(hwnd, update);
    if (hwnd->layered && !g_headless) PrepareLayeredPresent(hwnd, update);
    // On an ARGB visual a window that is not layered must not let the
    // desktop through where a drawing left alpha below 255.
    if (!hwnd->layered && g_argbVisual) OpaqueRect(*hwnd->back, update);
    PresentBack(hwnd, update);
}

void Platform::UpdateWindow(HWND hwnd) {
    CRect rc;
    if (GetUpdateRect(hwnd, rc)) DispatchMessage({hwnd, WM_PAINT, 0, 0});
}

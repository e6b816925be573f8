// Platform (private): the window shape of layered windows where the display
// server gives windows no per-pixel alpha (X11 without a compositor), and the
// ARGB visual where a compositor runs. The
// fully transparent pixels of such a window are cut out of its shape, so a
// rounded frame never shows black corners; X11's headers stay in this file's
// implementation, away from the rest of the back end.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace platform_detail {

// A horizontal run of shown pixels, in window coordinates.
struct ShapeSpan {
    int16_t x = 0;
    int16_t y = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    bool operator==(const ShapeSpan&) const = default;
};

// The runs whose alpha is at least half, from premultiplied ARGB pixels;
// runs repeated on consecutive rows are merged into one rectangle.
std::vector<ShapeSpan> ShapeFromAlpha(const uint32_t* pixels, int width, int height, int stride);

// Sets the window's bounding shape to the spans (X11 only; elsewhere it
// does nothing and returns false).
bool ApplyWindowShape(SDL_Window* window, const std::vector<ShapeSpan>& spans);

// Blends premultiplied pixels of the rect over an opaque matte colour, in
// place, leaving them opaque: what a display without per-pixel alpha shows.
void BlendOverMatte(uint32_t* pixels, int stride, int left, int top, int width, int height, uint32_t matteRgb);

// The id of a 32-bit TrueColor visual of the X server named by DISPLAY when
// a compositor runs there (it owns _NET_WM_CM_Sn of the default screen), so
// windows made with it show per-pixel alpha; 0 when there is no compositor,
// no such visual or no X server.
unsigned long CompositedArgbVisual();

// X11 reports a request on a window the server has already destroyed (a
// closed dialog whose last focus or state change was still queued) as an
// error after the fact; Xlib's default handler then ends the process. This
// handler reports such errors once on stderr and goes on. A lost
// connection is still fatal (Xlib's I/O error path).
void TolerateX11RequestErrors();

// The X server's Xft.dpi resource (what desktops set for their scale
// factor); 0 when there is none or no X server.
double X11ResourceDpi();

}  // namespace platform_detail

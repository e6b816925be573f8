/*
 * Converts premultiplied 0xAARRGGBB pixels, addressed row by row through a stride in bytes, into
 * rectangles for an X11 bounding shape and applies them, blends translucent pixels over an opaque
 * matte, picks a 32-bit visual when a compositor holds its selection, swaps in a non-fatal X error
 * handler and reads the Xft.dpi resource. ShapeFromAlpha's output feeds ApplyWindowShape, which
 * sends it unchanged as XRectangles on SDL's own connection. CompositedArgbVisual and
 * X11ResourceDpi each open and close a connection of their own.
 */
#include "ui/backend/PlatformShape.h"

#include <SDL_syswm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

// Xlib's macros (None, Bool, Status...) end at this file.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

namespace platform_detail {
namespace {
// Alpha 0x80 (128) and above counts as shown; 0x7F and below is cut out.
constexpr uint32_t kHalfAlpha = 0x80;

uint32_t AlphaOf(uint32_t argb) {
    // The top byte: 0x80FFFFFF gives 0x80.
    return argb >> 24;
}
}  // namespace

// Example: rows 0 to 2 shown at x 2..7 and row 3 at x 0..9 give {2,0,6,1}, grown to height 3 by
// rows 1 and 2, then {0,3,10,1}.
std::vector<ShapeSpan> ShapeFromAlpha(const uint32_t* pixels, int width, int height, int stride) {
    std::vector<ShapeSpan> spans;
    if (!pixels || width <= 0 || height <= 0) return spans;
    // The spans of the previous row, extended downwards while the next row
    // has exactly the same ones (a rounded window is mostly one tall run).
    size_t rowStart = 0;
    size_t prevStart = 0;
    size_t prevCount = 0;
    for (int y = 0; y < height; ++y) {
        // The stride is in bytes, so the row start is found through a byte pointer.
        const auto* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) +
                                                            static_cast<size_t>(y) * static_cast<size_t>(stride));
        std::vector<ShapeSpan> current;
        int x = 0;
        while (x < width) {
            while (x < width && AlphaOf(row[x]) < kHalfAlpha) ++x;
            const int start = x;
            while (x < width && AlphaOf(row[x]) >= kHalfAlpha) ++x;
            // A row ending in transparent pixels leaves an empty run here, which is not kept.
            if (x > start)
                current.push_back(
                    {static_cast<int16_t>(start), static_cast<int16_t>(y), static_cast<uint16_t>(x - start), 1});
        }
        // An all-transparent row never merges; it inserts nothing and sets prevCount to 0, so the
        // next shown row starts new spans.
        bool same = current.size() == prevCount && prevCount > 0;
        // Only x and width are compared; y of the kept spans stays that of their first row.
        for (size_t i = 0; same && i < current.size(); ++i)
            same = spans[prevStart + i].x == current[i].x && spans[prevStart + i].width == current[i].width;
        if (same) {
            for (size_t i = 0; i < prevCount; ++i) ++spans[prevStart + i].height;
            // The continue keeps prevStart pointing at the group being extended.
            continue;
        }
        rowStart = spans.size();
        spans.insert(spans.end(), current.begin(), current.end());
        prevStart = rowStart;
        prevCount = current.size();
    }
    return spans;
}

bool ApplyWindowShape(SDL_Window* window, const std::vector<ShapeSpan>& spans) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // False off X11 or when SDL cannot report the window's system info.
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    int eventBase = 0;
    int errorBase = 0;
    // Without the SHAPE extension on the server the shape is left untouched.
    if (!display || !XShapeQueryExtension(display, &eventBase, &errorBase)) return false;
    std::vector<XRectangle> rects;
    rects.reserve(spans.size());
    for (const ShapeSpan& s : spans) rects.push_back({s.x, s.y, s.width, s.height});
    // ShapeSet replaces the whole bounding region with these rectangles; Unsorted claims no order,
    // as merged spans of different heights are not in bands.
    XShapeCombineRectangles(display, info.info.x11.window, ShapeBounding, 0, 0, rects.data(),
                            static_cast<int>(rects.size()), ShapeSet, Unsorted);
    // Pushes the request out of Xlib's buffer at once.
    XFlush(display);
    return true;
}

unsigned long CompositedArgbVisual() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 0;
    const int screen = DefaultScreen(display);
    // For screen 0 this names "_NET_WM_CM_S0".
    const std::string selection = "_NET_WM_CM_S" + std::to_string(screen);
    unsigned long id = 0;
    XVisualInfo info;
    // A nonzero owner means a compositor holds the selection; only then is a 32-bit TrueColor
    // visual looked for.
    if (XGetSelectionOwner(display, XInternAtom(display, selection.c_str(), False)) != 0 &&
        XMatchVisualInfo(display, screen, 32, TrueColor, &info))
        id = info.visualid;
    XCloseDisplay(display);
    return id;
}

namespace {
int ReportX11Error(Display* display, XErrorEvent* error) {
    // Only the first error is printed; later ones are dropped, and returning 0 lets Xlib go on.
    static bool reported = false;
    if (!reported) {
        reported = true;
        char text[256] = {};
        XGetErrorText(display, error->error_code, text, sizeof text);
        std::fprintf(stderr, "OrbelUI: the X server refused a request (%s, request %u); going on\n", text,
                     static_cast<unsigned>(error->request_code));
    }
    return 0;
}
}  // namespace

void TolerateX11RequestErrors() {
    // The handler is process-wide, for every Xlib connection including SDL's.
    XSetErrorHandler(ReportX11Error);
}

// No bounds are checked: the rect must lie inside the buffer. Example with matte 0xFFFFFF:
// 0x80402010 has keep 127, adding (255*127+127)/255 = 127 per channel, giving 0xFFBF9F8F.
void BlendOverMatte(uint32_t* pixels, int stride, int left, int top, int width, int height, uint32_t matteRgb) {
    if (!pixels) return;
    const uint32_t mr = (matteRgb >> 16) & 0xFF;
    const uint32_t mg = (matteRgb >> 8) & 0xFF;
    const uint32_t mb = matteRgb & 0xFF;
    for (int y = top; y < top + height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) +
                                                static_cast<size_t>(y) * static_cast<size_t>(stride));
        for (int x = left; x < left + width; ++x) {
            const uint32_t p = row[x];
            const uint32_t a = p >> 24;
            if (a == 0xFF) continue;
            // Premultiplied: colour + matte x (1 - alpha).
            const uint32_t keep = 0xFF - a;
            const uint32_t r = ((p >> 16) & 0xFF) + (mr * keep + 127) / 255;
            const uint32_t g = ((p >> 8) & 0xFF) + (mg * keep + 127) / 255;
            const uint32_t b = (p & 0xFF) + (mb * keep + 127) / 255;
            // The clamp holds channels that exceed 255 when a pixel's colour is larger than its
            // alpha allows.
            row[x] = 0xFF000000u | (std::min(r, 255u) << 16) | (std::min(g, 255u) << 8) | std::min(b, 255u);
        }
    }
}

double X11ResourceDpi() {
    // A connection of its own: the scale is needed before SDL opens any
    // window. The resource string is a property of the root window.
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 0;
    double dpi = 0;
    if (const char* resources = XResourceManagerString(display)) {
        const std::string text(resources);
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(at, end - at);
            at = end + 1;
            // rfind at position 0 tests the prefix; when several lines match, the last valid one
            // wins.
            if (line.rfind("Xft.dpi:", 0) != 0) continue;
            char* stop = nullptr;
            const double value = std::strtod(line.c_str() + 8, &stop);
            // strtod skips leading blanks, so "Xft.dpi:\t96" gives 96; unparsed text or values
            // outside 0..2000 leave dpi as it was.
            if (stop != line.c_str() + 8 && value > 0 && value < 2000) dpi = value;
        }
    }
    XCloseDisplay(display);
    return dpi;
}

}  // namespace platform_detail

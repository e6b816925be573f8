// A layered window on a private Xvfb with a compositor (xcompmgr), in
// process: the window gets the 32-bit visual and no shape, and its rounded
// frame's transparent corners show the owner under them through the
// compositor.
// gtest goes before Xlib, whose macros (None, Bool ...) would break it.
// clang-format off
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
// clang-format on

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/Process.h"
#include "ui/backend/Platform.h"
#include "ui/window/MDialog.h"

using testenv::ChildProcess;
using testenv::XvfbServer;

namespace {

// One style value shared by the owner and the framed box, so the two windows differ only in frame,
// colour and extended style.
constexpr DWORD kPopupStyle = 0x96000000;
constexpr int kFrameCorner = 30;

// A dialog filled with one colour; given a frame image it also turns layered and draws that image
// in frame mode, while the owner passes none and stays a plain window.
class Box : public MDialog {
public:
    Box(COLORREF colour, const char16_t* frame) : m_colour(colour), m_frame(frame) {}
    int OnInitDialog() override {
        m_pm.SetBackColor(m_colour, m_colour);
        return MDialog::OnInitDialog();
    }
    void InitUI(CRect) override {
        if (!m_frame) return;
        SetLayeredWindow(1);
        LoadBKImage(m_frame);
        SetBackMode(BACK_MODE_FRAME, kFrameCorner);
    }

private:
    COLORREF m_colour;
    const char16_t* m_frame;
};

// Reads one pixel of the root window, which is what the compositor put on screen with every window
// above it, keeping the low 24 bits; a failed grab returns all ones.
unsigned long ScreenPixel(Display* dpy, int x, int y) {
    XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0xFFFFFFFFul;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFFul;
    XDestroyImage(image);
    return pixel;
}

// True when each of the three low bytes differs by at most 3, so 0x208020 and 0x228321 count as
// near.
bool Near(unsigned long a, unsigned long b) {
    for (int shift = 0; shift < 24; shift += 8) {
        const long d = static_cast<long>((a >> shift) & 0xFF) - static_cast<long>((b >> shift) & 0xFF);
        if (d < -3 || d > 3) return false;
    }
    return true;
}

// Turns a COLORREF, red in the low byte, into X pixel order with red in bits 16-23: 0x0000FF
// becomes 0xFF0000.
unsigned long Rgb(COLORREF c) {
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// Runs the toolkit's loop until check() holds or the time is up.
template <typename Check>
bool PumpUntil(Check check, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        Platform::PumpMessages();
        if (check()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last check after the deadline, so a state reached during the final sleep still counts.
    return check();
}

// Searches only the root's direct children and returns the first whose name equals title, or 0;
// each fetched name and the child list are freed.
Window FindWindowNamed(Display* dpy, const char* title) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(dpy, children[i], &name) && name) {
            if (std::string(name) == title) found = children[i];
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

}  // namespace

TEST(CompositorXvfbTest, LayeredFrameHasPerPixelAlphaInsteadOfAShape) {
    XvfbServer x;
    if (!x.Start(1024, 768)) GTEST_SKIP() << "Xvfb did not start";
    Display* dpy = XOpenDisplay(x.Display().c_str());
    ASSERT_NE(dpy, nullptr);
    ChildProcess compositor;
    const std::string display = "DISPLAY=" + x.Display();
    // The compositor runs against the private server only, through its own DISPLAY setting.
    if (!compositor.Spawn({"xcompmgr"}, {display})) GTEST_SKIP() << "xcompmgr is not installed";
    const Atom selection = XInternAtom(dpy, "_NET_WM_CM_S0", False);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // _NET_WM_CM_S0 gets an owner once a compositing manager takes screen 0; the wait ends early
    // if xcompmgr exits, or after 10 seconds.
    while (XGetSelectionOwner(dpy, selection) == 0 && compositor.Running() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (XGetSelectionOwner(dpy, selection) == 0) GTEST_SKIP() << "xcompmgr did not take the screen";
    // These must be set before Platform::Init so the toolkit opens a real window on the private
    // server instead of running headless.
    setenv("DISPLAY", x.Display().c_str(), 1);
    setenv("TASTRA_UI_HEADLESS", "0", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_TRUE(Platform::Init()) << Platform::InitError();

    const COLORREF ownerColour = RGB(0x20, 0x80, 0x20);
    Box owner(ownerColour, nullptr);
    ASSERT_TRUE(owner.Create(nullptr, u"owner", kPopupStyle, 0, CRect(100, 100, 700, 700)));
    owner.ShowWindow(SW_SHOW);
    // (110, 110) lies inside the owner, so the owner's colour there shows it has been composited.
    ASSERT_TRUE(PumpUntil([&] { return Near(ScreenPixel(dpy, 110, 110), Rgb(ownerColour)); }, 10000))
        << std::hex << ScreenPixel(dpy, 110, 110);
    Box box(RGB(0x40, 0x40, 0x40), u"bk_prompt.png");
    const CRect rc(200, 200, 580, 400);
    ASSERT_TRUE(box.Create(owner.GetSafeHwnd(), u"frame", kPopupStyle, 0x80, rc));
    box.ShowWindow(SW_SHOW);
    const CPoint centre = rc.CenterPoint();
    // The box's centre turns away from the owner colour once the box is on screen.
    ASSERT_TRUE(PumpUntil([&] { return !Near(ScreenPixel(dpy, centre.x, centre.y), Rgb(ownerColour)); }, 10000));

    const Window frame = FindWindowNamed(dpy, "frame");
    ASSERT_NE(frame, 0u);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(dpy, frame, &attributes));
    // Depth 32 means the window got a visual with an alpha channel.
    EXPECT_EQ(attributes.depth, 32);
    Bool boundingShaped = False;
    Bool clipShaped = False;
    int bx = 0, by = 0, cx = 0, cy = 0;
    unsigned bw = 0, bh = 0, cw = 0, ch = 0;
    ASSERT_TRUE(XShapeQueryExtents(dpy, frame, &boundingShaped, &bx, &by, &bw, &bh, &clipShaped, &cx, &cy, &cw, &ch));
    // No bounding shape: the rounded outline must come from pixel alpha, not from clipping the
    // window.
    EXPECT_FALSE(boundingShaped);
    // The corners are transparent pixels of the window itself.
    EXPECT_TRUE(PumpUntil([&] { return Near(ScreenPixel(dpy, rc.left + 1, rc.top + 1), Rgb(ownerColour)); }, 5000))
        << std::hex << ScreenPixel(dpy, rc.left + 1, rc.top + 1);
    EXPECT_TRUE(PumpUntil([&] { return Near(ScreenPixel(dpy, rc.right - 2, rc.bottom - 2), Rgb(ownerColour)); }, 5000))
        << std::hex << ScreenPixel(dpy, rc.right - 2, rc.bottom - 2);
    box.DestroyWindow();
    owner.DestroyWindow();
    XCloseDisplay(dpy);
}

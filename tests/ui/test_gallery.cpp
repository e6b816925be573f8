// The gallery on a private Xvfb server: a real X window, clicked with
// xdotool; the click's notification comes out on stdout and the screenshot
// (read with Cairo from the X server) shows the pressed button's hover face
// and the overlay message.
// gtest goes before Xlib, whose macros (None, Bool ...) would break it.
// clang-format off
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <cairo-xlib.h>
#include <cairo.h>
// clang-format on

#include <chrono>
#include <memory>
#include <thread>

#include "tests/support/Process.h"
#include "tests/support/TestEnv.h"
#include "ui/core/MCanvas.h"
#include "ui/core/MImage.h"
#include "ui/core/SkinPath.h"

using testenv::ChildProcess;
using testenv::XvfbServer;

namespace {

// Unpremultiplied 0xRRGGBB of a pixel of the root window.
class Screenshot {
public:
    explicit Screenshot(const std::string& display) {
        Display* dpy = XOpenDisplay(display.c_str());
        if (!dpy) return;
        const int screen = DefaultScreen(dpy);
        const Window root = RootWindow(dpy, screen);
        XWindowAttributes attrs;
        XGetWindowAttributes(dpy, root, &attrs);
        cairo_surface_t* x =
            cairo_xlib_surface_create(dpy, root, DefaultVisual(dpy, screen), attrs.width, attrs.height);
        m_image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, attrs.width, attrs.height);
        cairo_t* cr = cairo_create(m_image);
        cairo_set_source_surface(cr, x, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(x);
        cairo_surface_flush(m_image);
        XCloseDisplay(dpy);
    }
    ~Screenshot() {
        if (m_image) cairo_surface_destroy(m_image);
    }
    [[nodiscard]] uint32_t Pixel(int x, int y) const {
        if (!m_image) return 0xDEADBEEF;
        const auto* row = cairo_image_surface_get_data(m_image) + y * cairo_image_surface_get_stride(m_image);
        return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
    }
    void Save(const std::string& path) const {
        if (m_image) cairo_surface_write_to_png(m_image, path.c_str());
    }

private:
    cairo_surface_t* m_image = nullptr;
};

bool Near(uint32_t a, uint32_t b, int tolerance = 6) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}

// Takes screenshots until check(shot) holds (the frame it waits for has
// been painted) or timeoutMs has passed; the last screenshot is returned
// for the assertions either way.
template <typename Check>
std::unique_ptr<Screenshot> WaitForScreen(const std::string& display, Check check, int timeoutMs = 15000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        auto shot = std::make_unique<Screenshot>(display);
        if (check(*shot) || std::chrono::steady_clock::now() >= deadline) return shot;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The top-level X window of that title (SDL's windows are children of the
// root where no window manager runs), or 0.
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

TEST(GalleryXvfbTest, ClickingTheButtonNotifiesAndShowsTheMessage) {
    XvfbServer x;
    if (!x.Start()) GTEST_SKIP() << "Xvfb did not start";
    const std::vector<std::string> env = {"DISPLAY=" + x.Display(), "TASTRA_UI_HEADLESS=0", "SDL_VIDEODRIVER=x11"};
    ChildProcess gallery;
    ASSERT_TRUE(gallery.Start({testenv::BinDir() + "/orbelui-gallery", "--quit-after", "30000"}, env));
    ASSERT_TRUE(gallery.WaitForLine("ready", 15000));
    {
        // The first frame on the screen: the button's face and the backdrop.
        const auto before = WaitForScreen(x.Display(), [](const Screenshot& s) {
            return Near(s.Pixel(45, 45), 0x285055) && Near(s.Pixel(700, 600), 0x090D13);
        });
        EXPECT_TRUE(Near(before->Pixel(45, 45), 0x285055)) << std::hex << before->Pixel(45, 45);
        EXPECT_TRUE(Near(before->Pixel(700, 600), 0x090D13)) << std::hex << before->Pixel(700, 600);
    }
    // The button "Click me" sits at (40, 40)-(200, 80) of the window at (0, 0).
    ASSERT_EQ(testenv::RunToEnd({"xdotool", "mousemove", "120", "60", "sleep", "0.2", "click", "1"}, env), 0);
    ASSERT_TRUE(gallery.WaitForLine("notify 100 2", 10000));  // CN_CLICKED from id 100
    // Hovered face of the button, away from its text; the overlay box:
    // 200 x 58, centred, 2 pixels above the bottom edge, its inner fill near
    // white. Waits for the frame that shows them.
    const auto after = WaitForScreen(x.Display(), [](const Screenshot& s) {
        return Near(s.Pixel(45, 45), 0x3A7A82) && Near(s.Pixel(545, 712), 0xFEFEFE) &&
               Near(s.Pixel(541, 661), 0xE6E6E6);
    });
    after->Save(testenv::MakeTempDir("shot") + "/gallery.png");
    EXPECT_TRUE(Near(after->Pixel(45, 45), 0x3A7A82)) << std::hex << after->Pixel(45, 45);
    EXPECT_TRUE(Near(after->Pixel(545, 712), 0xFEFEFE)) << std::hex << after->Pixel(545, 712);
    EXPECT_TRUE(Near(after->Pixel(541, 661), 0xE6E6E6)) << std::hex << after->Pixel(541, 661);
    gallery.Stop();
}

TEST(GalleryXvfbTest, TextFieldTakesTypedTextPopupClosesOnOutsideClick) {
    XvfbServer x;
    if (!x.Start()) GTEST_SKIP() << "Xvfb did not start";
    const std::vector<std::string> env = {"DISPLAY=" + x.Display(), "TASTRA_UI_HEADLESS=0", "SDL_VIDEODRIVER=x11"};
    ChildProcess gallery;
    ASSERT_TRUE(gallery.Start({testenv::BinDir() + "/orbelui-gallery", "--quit-after", "30000"}, env));
    ASSERT_TRUE(gallery.WaitForLine("ready", 15000));
    // The text field at (600, 360)-(900, 392): click, then type.
    ASSERT_EQ(testenv::RunToEnd({"xdotool", "mousemove", "700", "376", "sleep", "0.2", "click", "1"}, env), 0);
    ASSERT_EQ(testenv::RunToEnd({"xdotool", "sleep", "0.2", "type", "--delay", "40", "abc"}, env), 0);
    EXPECT_TRUE(gallery.WaitForLine("text abc", 10000));
    // The menu button at (600, 420)-(760, 460) opens a popup; a click on an
    // empty spot of the window closes it.
    ASSERT_EQ(testenv::RunToEnd({"xdotool", "mousemove", "680", "440", "sleep", "0.2", "click", "1"}, env), 0);
    ASSERT_TRUE(gallery.WaitForLine("popup open", 10000));
    ASSERT_EQ(
        testenv::RunToEnd({"xdotool", "sleep", "0.3", "mousemove", "1100", "650", "sleep", "0.2", "click", "1"}, env),
        0);
    EXPECT_TRUE(gallery.WaitForLine("popup closed", 10000));
    gallery.Stop();
}

// Characters an input method composes (the X server's own compose table, a
// dead key) reach the text field as the composed character.
TEST(GalleryXvfbTest, ComposedCharactersReachTheTextField) {
    XvfbServer x;
    if (!x.Start()) GTEST_SKIP() << "Xvfb did not start";
    const std::vector<std::string> env = {"DISPLAY=" + x.Display(), "TASTRA_UI_HEADLESS=0", "SDL_VIDEODRIVER=x11",
                                          "LC_ALL=C.UTF-8"};
    ChildProcess gallery;
    ASSERT_TRUE(gallery.Start({testenv::BinDir() + "/orbelui-gallery", "--quit-after", "30000"}, env));
    ASSERT_TRUE(gallery.WaitForLine("ready", 15000));
    ASSERT_EQ(
        testenv::RunToEnd(
            {"xdotool", "mousemove", "700", "376", "sleep", "0.2", "click", "1", "sleep", "0.2", "type", "a"}, env),
        0);
    ASSERT_TRUE(gallery.WaitForLine("text a", 10000));
    // Compose, e, apostrophe; then the dead acute and e.
    ASSERT_EQ(testenv::RunToEnd({"xdotool", "key", "Multi_key", "e", "apostrophe"}, env), 0);
    EXPECT_TRUE(gallery.WaitForLine("text a\xC3\xA9", 10000));
    ASSERT_EQ(testenv::RunToEnd({"xdotool", "key", "dead_acute", "e"}, env), 0);
    EXPECT_TRUE(gallery.WaitForLine("text a\xC3\xA9\xC3\xA9", 10000));
    gallery.Stop();
}

TEST(GalleryXvfbTest, ModalDialogIsATransientChildCentredOnItsOwner) {
    XvfbServer x;
    if (!x.Start()) GTEST_SKIP() << "Xvfb did not start";
    const std::vector<std::string> env = {"DISPLAY=" + x.Display(), "TASTRA_UI_HEADLESS=0", "SDL_VIDEODRIVER=x11"};
    ChildProcess gallery;
    ASSERT_TRUE(gallery.Start({testenv::BinDir() + "/orbelui-gallery", "--quit-after", "30000"}, env));
    ASSERT_TRUE(gallery.WaitForLine("ready", 15000));
    // The dialog button at (780, 420)-(940, 460) opens a 300 x 160 dialog.
    ASSERT_EQ(testenv::RunToEnd({"xdotool", "mousemove", "860", "440", "sleep", "0.2", "click", "1"}, env), 0);
    ASSERT_TRUE(gallery.WaitForLine("dialog open", 10000));
    Display* dpy = XOpenDisplay(x.Display().c_str());
    ASSERT_NE(dpy, nullptr);
    const Window owner = FindWindowNamed(dpy, "OrbelUI gallery");
    Window dialog = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(dialog = FindWindowNamed(dpy, "dialog")) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(owner, 0u);
    ASSERT_NE(dialog, 0u);
    Window transientFor = 0;
    EXPECT_TRUE(XGetTransientForHint(dpy, dialog, &transientFor));
    EXPECT_EQ(transientFor, owner);
    // Its rounded frame is drawn with per-pixel alpha: with no compositor
    // the transparent corners are cut out of the window's shape (never
    // black), the inside stays.
    auto inShape = [&](int px, int py) {
        int count = 0;
        int ordering = 0;
        XRectangle* rects = XShapeGetRectangles(dpy, dialog, ShapeBounding, &count, &ordering);
        bool inside = false;
        for (int i = 0; i < count && !inside; ++i)
            inside = px >= rects[i].x && px < rects[i].x + rects[i].width && py >= rects[i].y &&
                     py < rects[i].y + rects[i].height;
        if (rects) XFree(rects);
        return inside;
    };
    const auto shaped = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (inShape(0, 0) && std::chrono::steady_clock::now() < shaped)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(inShape(0, 0));
    EXPECT_FALSE(inShape(299, 159));
    EXPECT_TRUE(inShape(150, 80));
    EXPECT_TRUE(inShape(150, 1));
    // Centred on the gallery at (0, 0)-(1280, 720).
    int dx = 0;
    int dy = 0;
    Window child = 0;
    XTranslateCoordinates(dpy, dialog, DefaultRootWindow(dpy), 0, 0, &dx, &dy, &child);
    EXPECT_EQ(dx, (1280 - 300) / 2);
    EXPECT_EQ(dy, (720 - 160) / 2);
    XCloseDisplay(dpy);
    ASSERT_EQ(testenv::RunToEnd({"xdotool", "mousemove", "640", "360", "sleep", "0.2", "click", "1"}, env), 0);
    EXPECT_TRUE(gallery.WaitForLine("dialog closed 1", 10000));
    gallery.Stop();
}

TEST(GalleryXvfbTest, TooltipShowsAfterAPopupClosedByAnOutsideClick) {
    XvfbServer x;
    if (!x.Start()) GTEST_SKIP() << "Xvfb did not start";
    const std::vector<std::string> env = {"DISPLAY=" + x.Display(), "TASTRA_UI_HEADLESS=0", "SDL_VIDEODRIVER=x11"};
    ChildProcess gallery;
    ASSERT_TRUE(gallery.Start({testenv::BinDir() + "/orbelui-gallery", "--quit-after", "30000"}, env));
    ASSERT_TRUE(gallery.WaitForLine("ready", 15000));
    // A popup opened and closed by a click on an empty spot first: the
    // window must take hover and tooltips back at once.
    ASSERT_EQ(testenv::RunToEnd({"xdotool", "mousemove", "680", "440", "sleep", "0.2", "click", "1"}, env), 0);
    ASSERT_TRUE(gallery.WaitForLine("popup open", 10000));
    ASSERT_EQ(
        testenv::RunToEnd({"xdotool", "sleep", "0.3", "mousemove", "1100", "650", "sleep", "0.2", "click", "1"}, env),
        0);
    ASSERT_TRUE(gallery.WaitForLine("popup closed", 10000));
    // Hovering the second button (220, 40)-(380, 80) shows its tip below
    // and right of the pointer after the hover delay: near-white pixels
    // where the dark window background was.
    auto whiteBelowRight = [](const Screenshot& s) {
        int white = 0;
        for (int py = 82; py < 110; ++py)
            for (int px = 302; px < 400; ++px) white += Near(s.Pixel(px, py), 0xFFFFFF, 10) ? 1 : 0;
        return white;
    };
    ASSERT_EQ(testenv::RunToEnd({"xdotool", "mousemove", "300", "60", "sleep", "0.1", "mousemove", "302", "62"}, env),
              0);
    const auto tip = WaitForScreen(
        x.Display(), [&](const Screenshot& s) { return whiteBelowRight(s) >= 40; }, 5000);
    tip->Save(testenv::MakeTempDir("shot") + "/gallery_tip.png");
    EXPECT_GE(whiteBelowRight(*tip), 40);
    gallery.Stop();
}

// The gallery's button column shows the slot each box's state calls for:
// the pixel at a box's centre is the centre of that frame of its strip.
TEST(GalleryButtonsTest, EachBoxShowsTheFrameOfItsState) {
    const std::string shot = testenv::MakeTempDir("buttons") + "/gallery.png";
    std::string out;
    ASSERT_EQ(
        testenv::RunProcess({testenv::BinDir() + "/orbelui-gallery", "--quit-after", "1500", "--screenshot", shot},
                            &out, nullptr, {"TASTRA_UI_HEADLESS=1", "SDL_VIDEODRIVER=offscreen"}),
        0)
        << out;
    auto window = MImage::FromFile(shot);
    ASSERT_NE(window, nullptr);
    MCanvas screen(window->GetWidth(), window->GetHeight());
    screen.DrawImage(window.get(), screen.Bounds());
    struct Case {
        const char* what;
        const char16_t* strip;
        int frame;
        CPoint centre;  // of the box's 20 x 20 mark in the window
    };
    const Case cases[] = {
        {"unchecked", u"btn_checkbox.png", 0, {950, 260}},        {"checked", u"btn_checkbox.png", 4, {1110, 260}},
        {"disabled", u"btn_checkbox.png", 3, {1110, 450}},        {"radio checked", u"btn_radiobox.png", 4, {950, 290}},
        {"radio unchecked", u"btn_radiobox.png", 0, {1110, 290}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto strip = MImage::FromFile(skin::SkinPath(c.strip));
        ASSERT_NE(strip, nullptr);
        const int fw = strip->GetWidth() / 8;
        MCanvas frame(fw, strip->GetHeight());
        frame.DrawImage(strip.get(), frame.Bounds(), CRect(c.frame * fw, 0, (c.frame + 1) * fw, strip->GetHeight()));
        const uint32_t expected = frame.GetPixel(fw / 2, strip->GetHeight() / 2);
        EXPECT_TRUE(Near(screen.GetPixel(c.centre.x, c.centre.y), expected, 12))
            << std::hex << screen.GetPixel(c.centre.x, c.centre.y) << " vs " << expected;
    }
}

// The gallery's display page on a private Xvfb server: the tab control and
// device lists show the state they should, and after a wheel scroll of the
// page's panel the content has moved on the screen, stays inside the panel,
// and a click lands on the control now under the pointer.
// gtest goes before Xlib, whose macros (None, Bool ...) would break it.
// clang-format off
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <cairo-xlib.h>
#include <cairo.h>
// clang-format on

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/Process.h"
#include "tests/support/TestEnv.h"

using testenv::ChildProcess;
using testenv::XvfbServer;

namespace {

// The page's layout (tools/gallery/GalleryPageDisplay.cpp), window at (0, 0).
constexpr int kPanelTop = 10;
constexpr int kProbeTop = 120;
constexpr int kProbeHeight = 48;
constexpr unsigned kProbeId = 900;
constexpr int kGreenTop = 300;  // the green block: x 1100..1240, y 300..340
constexpr int kBlueTop = 12;    // the blue block: x 1100..1240, y 12..212
constexpr int kBlueBottom = 212;
constexpr uint32_t kBackground = 0x090D13;
constexpr uint32_t kHighlight = 0x11A9FD;  // titles of hovered and selected tabs
constexpr int kWheelNotches = 6;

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
    Screenshot(const Screenshot&) = delete;
    Screenshot& operator=(const Screenshot&) = delete;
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

// Pixels near `color` in the box.
int CountNear(const Screenshot& s, int left, int top, int right, int bottom, uint32_t color) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) n += Near(s.Pixel(x, y), color, 24) ? 1 : 0;
    return n;
}

// Screenshots until check holds (the awaited frame is painted) or the time
// is up; the last one is returned either way.
std::unique_ptr<Screenshot> WaitForScreen(const std::string& display,
                                          const std::function<bool(const Screenshot&)>& check, int timeoutMs = 15000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        auto shot = std::make_unique<Screenshot>(display);
        if (check(*shot) || std::chrono::steady_clock::now() >= deadline) return shot;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

TEST(GalleryDisplayXvfbTest, StatesShowAndAWheelScrolledPanelIsClickedWhereItShows) {
    XvfbServer x;
    if (!x.Start()) GTEST_SKIP() << "Xvfb did not start";
    const std::vector<std::string> env = {"DISPLAY=" + x.Display(), "TASTRA_UI_HEADLESS=0", "SDL_VIDEODRIVER=x11"};
    ChildProcess gallery;
    ASSERT_TRUE(
        gallery.Start({testenv::BinDir() + "/orbelui-gallery", "--page", "display", "--quit-after", "60000"}, env));
    ASSERT_TRUE(gallery.WaitForLine("ready", 15000));
    const std::string shots = testenv::MakeTempDir("displayshot");
    {
        const auto first = WaitForScreen(x.Display(), [](const Screenshot& s) {
            return Near(s.Pixel(1170, kGreenTop + 20), 0x00FF00) && Near(s.Pixel(1170, kBlueTop + 2), 0x0000FF);
        });
        first->Save(shots + "/before.png");
        ASSERT_TRUE(Near(first->Pixel(1170, kGreenTop + 20), 0x00FF00)) << std::hex << first->Pixel(1170, 320);
        // Vertical tabs (120 x 80 at x 620, tab 1 selected): the selected
        // tab's title is highlighted, the idle one's is not.
        EXPECT_GT(CountNear(*first, 620, 141, 740, 181, kHighlight), 5);
        EXPECT_EQ(CountNear(*first, 620, 60, 740, 100, kHighlight), 0);
        // Known but unconnected devices only: the list draws nothing.
        EXPECT_EQ(CountNear(*first, 620, 440, 900, 560, kBackground), 280 * 120);
        // The other list has a connected device: its row is drawn.
        EXPECT_LT(CountNear(*first, 320, 440, 600, 478, kBackground), 280 * 38 / 2);
        // Resolution rows at (620, 620 + 30 i): only row 1 is checked.
        EXPECT_GT(CountNear(*first, 620, 650, 642, 674, kHighlight), 10);
        EXPECT_EQ(CountNear(*first, 620, 620, 642, 644, kHighlight), 0);
        EXPECT_EQ(CountNear(*first, 620, 680, 642, 704, kHighlight), 0);
        // Sliders: the enabled thumb (progress 6 of 10) shows its normal
        // frame, the disabled one (3 of 10) its disabled frame.
        EXPECT_TRUE(Near(first->Pixel(458, 598), 0xFFFFFF, 24)) << std::hex << first->Pixel(458, 598);
        EXPECT_TRUE(Near(first->Pixel(398, 668), 0x808080, 24)) << std::hex << first->Pixel(398, 668);
    }
    // Hovering tab 2 of the vertical tabs highlights its title too.
    ASSERT_EQ(testenv::RunToEnd({"xdotool", "mousemove", "680", "222"}, env), 0);
    {
        const auto hovered = WaitForScreen(
            x.Display(), [](const Screenshot& s) { return CountNear(s, 620, 222, 740, 262, kHighlight) > 5; });
        EXPECT_GT(CountNear(*hovered, 620, 222, 740, 262, kHighlight), 5);
        EXPECT_GT(CountNear(*hovered, 620, 141, 740, 181, kHighlight), 5);
        EXPECT_EQ(CountNear(*hovered, 620, 60, 740, 100, kHighlight), 0);
    }
    // Wheel down over the probes, then click without moving the pointer.
    const int px = 1010;
    const int py = 400;
    ASSERT_EQ(testenv::RunToEnd({"xdotool", "mousemove", std::to_string(px), std::to_string(py), "sleep", "0.2",
                                 "click", "--repeat", std::to_string(kWheelNotches), "--delay", "60", "5"},
                                env),
              0);
    int offset = -1;
    for (int i = 0; i < kWheelNotches; ++i) {
        std::string line;
        do {
            ASSERT_TRUE(gallery.ReadLine(line, 10000)) << "no scroll reported";
        } while (line.rfind("scroll ", 0) != 0);
        offset = std::stoi(line.substr(7));
    }
    ASSERT_GT(offset, 20);
    ASSERT_LT(offset, kBlueBottom - 20);
    {
        const int greenNow = kGreenTop + 20 - offset;
        const auto after = WaitForScreen(x.Display(), [&](const Screenshot& s) {
            return Near(s.Pixel(1170, greenNow), 0x00FF00) && !Near(s.Pixel(1170, kGreenTop + 39), 0x00FF00);
        });
        after->Save(shots + "/after.png");
        EXPECT_TRUE(Near(after->Pixel(1170, greenNow), 0x00FF00)) << std::hex << after->Pixel(1170, greenNow);
        EXPECT_FALSE(Near(after->Pixel(1170, kGreenTop + 39), 0x00FF00));
        // The blue block now starts above the panel: clipped at its top edge.
        EXPECT_TRUE(Near(after->Pixel(1170, kPanelTop + 3), 0x0000FF)) << std::hex << after->Pixel(1170, 13);
        EXPECT_TRUE(Near(after->Pixel(1170, kPanelTop - 5), kBackground)) << std::hex << after->Pixel(1170, 5);
    }
    ASSERT_EQ(testenv::RunToEnd({"xdotool", "click", "1"}, env), 0);
    const unsigned expected = kProbeId + static_cast<unsigned>((py + offset - kProbeTop) / kProbeHeight);
    std::string line;
    std::string clicked;
    while (clicked.empty() && gallery.ReadLine(line, 10000))
        if (line.rfind("notify 9", 0) == 0 && line.find(" 2 ") != std::string::npos) clicked = line;
    EXPECT_EQ(clicked, "notify " + std::to_string(expected) + " 2 0");
    gallery.Stop();
}

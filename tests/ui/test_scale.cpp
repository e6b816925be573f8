// A display scale factor (GDK_SCALE=2 on the offscreen driver, Xft.dpi on
// an X server): windows keep their sizes and points in toolkit pixels while
// their pixels are the display's, and canvases draw at device resolution.
// gtest goes before Xlib, whose macros (None, Bool ...) would break it.
// clang-format off
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
// clang-format on

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/Process.h"
#include "tests/support/TestEnv.h"
#include "tests/ui/SwayServer.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/core/MImage.h"

using namespace uitest;

namespace {

class ScaleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("GDK_SCALE", "2", 1);
        UseHeadless();
    }
    void SetUp() override {
        ASSERT_TRUE(dialog.Open(CRect(100, 100, 500, 400)));
        control = dialog.Add<RecordingControl>(7u, CRect(50, 50, 150, 100), 0xFF2080C0);
        dialog.ShowWindow(SW_SHOW);
        Pump();
        dialog.UpdateWindow();
    }
    HWND Hwnd() { return dialog.GetSafeHwnd(); }
    TestDialog dialog;
    RecordingControl* control = nullptr;
};

TEST_F(ScaleTest, WindowsKeepToolkitSizesAndPointsWithDevicePixelsBehind) {
    EXPECT_EQ(Platform::ScaleFactor(), 2.0);
    const CRect client = Platform::GetClientRect(Hwnd());
    EXPECT_EQ(client.Width(), 400);
    EXPECT_EQ(client.Height(), 300);
    // A press at a toolkit point reaches the control at that point.
    Platform::InjectMouseMove(Hwnd(), CPoint(60, 70));
    Platform::InjectMouseButton(Hwnd(), CPoint(60, 70), 1, true);
    Platform::InjectMouseButton(Hwnd(), CPoint(60, 70), 1, false);
    Pump();
    EXPECT_EQ(control->downs, 1);
    EXPECT_EQ(control->lastPoint, CPoint(60, 70));
    // The control's colour up to its last toolkit pixel, not beyond.
    dialog.UpdateWindow();
    EXPECT_EQ(Platform::GetPixel(Hwnd(), 149, 99) & 0xFFFFFF, 0x2080C0u);
    EXPECT_NE(Platform::GetPixel(Hwnd(), 150, 99) & 0xFFFFFF, 0x2080C0u);
}

TEST(ScaleCanvasTest, DrawsAtDeviceResolution) {
    struct Case {
        double scale;
        int pixels;   // device pixels of a 10-pixel canvas
        int covered;  // device pixels a 1-pixel fill at (3, 3) covers per row
    };
    for (const Case c : {Case{1.0, 10, 1}, Case{2.0, 20, 2}, Case{1.5, 15, 2}}) {
        SCOPED_TRACE(c.scale);
        MCanvas canvas(10, 10, c.scale);
        ASSERT_TRUE(canvas.IsValid());
        EXPECT_EQ(canvas.Width(), 10);
        EXPECT_EQ(canvas.PixelWidth(), c.pixels);
        canvas.FillRect(CRect(3, 3, 4, 4), 0xFFFF0000);
        const CRect device = canvas.ToDevice(CRect(3, 3, 4, 4));
        EXPECT_EQ(device.Width(), c.covered);
        const uint32_t* px = canvas.Pixels();
        const int stride = canvas.Stride() / 4;
        // Fully covered inside, untouched past its right edge (a fractional
        // scale leaves its left pixel partly covered).
        const int row = (device.bottom - 1) * stride;
        EXPECT_EQ(px[row + device.right - 1] >> 24, 0xFFu);
        EXPECT_EQ(px[row + device.right] >> 24, 0u);
        // Text is laid out in toolkit pixels whatever the resolution.
        MFont font;
        font.size = 12;
        const CSize one = MCanvas(1, 1, 1.0).MeasureString(u"Tastra", font);
        const CSize here = canvas.MeasureString(u"Tastra", font);
        EXPECT_NEAR(here.cx, one.cx, 2);
        EXPECT_NEAR(here.cy, one.cy, 2);
    }
}

TEST(ScaleImageTest, ADoubleResolutionTwinIsDrawnFrameByFrame) {
    // A two-frame strip (red | blue) and its twin at twice the pixels in
    // other colours (green | yellow), so the test sees which one drew.
    const std::string dir = testenv::MakeTempDir("scaleimage");
    {
        MCanvas strip(2, 1, 1.0);
        strip.FillRect(CRect(0, 0, 1, 1), 0xFFFF0000);
        strip.FillRect(CRect(1, 0, 2, 1), 0xFF0000FF);
        ASSERT_TRUE(strip.SavePng(dir + "/strip.png"));
        MCanvas twin(2, 1, 2.0);
        twin.FillRect(CRect(0, 0, 1, 1), 0xFF00FF00);
        twin.FillRect(CRect(1, 0, 2, 1), 0xFFFFFF00);
        ASSERT_TRUE(twin.SavePng(dir + "/strip@2x.png"));
    }
    const double before = MCanvas::DefaultScale();
    struct Case {
        double scale;
        int imageScale;
        uint32_t second;  // the second frame's colour
    };
    for (const Case c : {Case{1.0, 1, 0x0000FFu}, Case{2.0, 2, 0xFFFF00u}}) {
        SCOPED_TRACE(c.scale);
        MCanvas::SetDefaultScale(c.scale);
        const auto image = MImage::FromFile(dir + "/strip.png");
        ASSERT_TRUE(image);
        EXPECT_EQ(image->GetWidth(), 2);
        EXPECT_EQ(image->GetScale(), c.imageScale);
        EXPECT_EQ(image->GetPixel(1, 0) & 0xFFFFFF, c.second);
        MCanvas target(1, 1);
        target.DrawImage(image.get(), CRect(0, 0, 1, 1), CRect(1, 0, 2, 1));
        const uint32_t* px = target.Pixels();
        const int stride = target.Stride() / 4;
        for (int y = 0; y < target.PixelHeight(); ++y)
            for (int x = 0; x < target.PixelWidth(); ++x) EXPECT_EQ(px[y * stride + x] & 0xFFFFFF, c.second);
    }
    MCanvas::SetDefaultScale(before);
}

// The size of the top-level window named `name`, or 0 x 0.
CSize TopLevelSize(const std::string& display, const char* name) {
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy) return {};
    CSize size;
    Window root = DefaultRootWindow(dpy);
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(dpy, root, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            char* title = nullptr;
            if (XFetchName(dpy, children[i], &title) && title) {
                XWindowAttributes attrs;
                if (std::strcmp(title, name) == 0 && XGetWindowAttributes(dpy, children[i], &attrs))
                    size = {attrs.width, attrs.height};
                XFree(title);
            }
        }
        if (children) XFree(children);
    }
    XCloseDisplay(dpy);
    return size;
}

TEST(ScaleXvfbTest, TheServersXftDpiSetsTheScale) {
    testenv::XvfbServer x;
    if (!x.Start()) GTEST_SKIP() << "Xvfb did not start";
    // What a desktop session (or xrdb) leaves on the root window. The
    // connection stays open: a server whose last client leaves resets, and
    // the property with it.
    Display* dpy = XOpenDisplay(x.Display().c_str());
    ASSERT_NE(dpy, nullptr);
    const std::string resources = "Xft.antialias:\t1\nXft.dpi:\t144\n";
    XChangeProperty(dpy, DefaultRootWindow(dpy), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
    XSync(dpy, False);
    testenv::ChildProcess gallery;
    ASSERT_TRUE(gallery.Start({testenv::BinDir() + "/orbelui-gallery", "--quit-after", "30000"},
                              {"DISPLAY=" + x.Display(), "TASTRA_UI_HEADLESS=0", "SDL_VIDEODRIVER=x11", "GDK_SCALE="}));
    std::string line;
    ASSERT_TRUE(gallery.WaitForLine("scale ", 15000, &line)) << "gallery ended with " << gallery.Stop();
    EXPECT_EQ(line, "scale 1.5");
    // The gallery asks for 1280 x 720 toolkit pixels.
    const CSize size = TopLevelSize(x.Display(), "OrbelUI gallery");
    EXPECT_EQ(size.cx, 1920);
    EXPECT_EQ(size.cy, 1080);
    XCloseDisplay(dpy);
}

TEST(ScaleWaylandTest, AScaledOutputGivesBuffersAtItsScale) {
    uitest::SwayServer sway;
    if (!sway.Start()) GTEST_SKIP() << sway.Why();
    ASSERT_FALSE(sway.Message({"output", "*", "scale", "2"}).empty());
    testenv::ChildProcess gallery;
    ASSERT_TRUE(gallery.Start({testenv::BinDir() + "/orbelui-gallery", "--quit-after", "30000"}, sway.ClientEnv()));
    std::string line;
    ASSERT_TRUE(gallery.WaitForLine("scale ", 15000, &line)) << "gallery ended with " << gallery.Stop();
    EXPECT_EQ(line, "scale 2");
    gallery.Stop();
}

}  // namespace

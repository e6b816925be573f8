// Dialogs on a private Xvfb, in process: a box opened right after another
// modal box of the same owner closed is on screen, every time, and where the
// server gives windows no per-pixel alpha a layered box's rounded corners are
// cut out of its shape (they show the owner under them), also right after a
// part of the box was repainted.
// gtest goes before Xlib, whose macros (None, Bool ...) would break it.
// clang-format off
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/Process.h"
#include "ui/backend/Platform.h"
#include "ui/window/MDialog.h"

using testenv::XvfbServer;

namespace {

constexpr DWORD kPopupStyle = 0x96000000;
constexpr unsigned kCloseTimer = 7;
constexpr int kOwnerSize = 600;
constexpr int kBoxSize = 102;
// The message box's frame image: rounded, its corners transparent.
constexpr int kFrameCorner = 30;

// A plain box of one colour; with closeAfterMs it ends its own modal loop
// once shown, as a user's click on its button would.
class Box : public MDialog {
public:
    Box(COLORREF colour, bool layered, unsigned closeAfterMs = 0, const char16_t* frame = nullptr)
        : m_colour(colour), m_layered(layered), m_closeAfterMs(closeAfterMs), m_frame(frame) {}
    int OnInitDialog() override {
        m_pm.SetBackColor(m_colour, m_colour);
        const int r = MDialog::OnInitDialog();
        BringToTop();
        if (m_closeAfterMs) SetTimer(kCloseTimer, m_closeAfterMs);
        return r;
    }
    void InitUI(CRect) override {
        if (m_layered) SetLayeredWindow(1);
        if (m_frame) {
            LoadBKImage(m_frame);
            SetBackMode(BACK_MODE_FRAME, kFrameCorner);
        }
    }
    void OnTimer(unsigned id) override {
        if (id != kCloseTimer) return;
        KillTimer(kCloseTimer);
        DoOK();
    }

private:
    COLORREF m_colour;
    bool m_layered;
    unsigned m_closeAfterMs;
    const char16_t* m_frame;
};

// The colour (0xRRGGBB) the X server shows at a root point.
unsigned long ScreenPixel(Display* dpy, int x, int y) {
    XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0xFFFFFFFFul;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFFul;
    XDestroyImage(image);
    return pixel;
}

unsigned long Rgb(COLORREF c) {
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// Equal up to the rounding of the drawing path (a step per channel).
bool Near(unsigned long a, unsigned long b) {
    for (int shift = 0; shift < 24; shift += 8) {
        const long d = static_cast<long>((a >> shift) & 0xFF) - static_cast<long>((b >> shift) & 0xFF);
        if (d < -2 || d > 2) return false;
    }
    return true;
}

// Runs the toolkit's loop until the screen shows `rgb` at (x, y).
bool PumpUntilScreenShows(Display* dpy, int x, int y, unsigned long rgb, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        Platform::PumpMessages();
        if (Near(ScreenPixel(dpy, x, y), rgb)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class DialogXvfbTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_x = new XvfbServer;
        if (!s_x->Start(1024, 768)) return;
        setenv("DISPLAY", s_x->Display().c_str(), 1);
        setenv("TASTRA_UI_HEADLESS", "0", 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        s_ready = Platform::Init();
    }
    static void TearDownTestSuite() {
        delete s_x;
        s_x = nullptr;
    }
    void SetUp() override {
        if (!s_ready) GTEST_SKIP() << "no private X server";
        m_dpy = XOpenDisplay(s_x->Display().c_str());
        ASSERT_NE(m_dpy, nullptr);
    }
    void TearDown() override {
        if (m_dpy) XCloseDisplay(m_dpy);
    }

    static XvfbServer* s_x;
    static bool s_ready;
    Display* m_dpy = nullptr;
};

XvfbServer* DialogXvfbTest::s_x = nullptr;
bool DialogXvfbTest::s_ready = false;

}  // namespace

TEST_F(DialogXvfbTest, BoxOpenedRightAfterAModalBoxClosedIsShown) {
    const COLORREF ownerColour = RGB(0x20, 0x40, 0x60);
    const COLORREF promptColour = RGB(0x60, 0x20, 0x20);
    const COLORREF waitColour = RGB(0x33, 0x33, 0x33);
    Box owner(ownerColour, false);
    ASSERT_TRUE(owner.Create(nullptr, u"owner", kPopupStyle, 0, CRect(100, 100, 100 + kOwnerSize, 100 + kOwnerSize)));
    owner.ShowWindow(SW_SHOW);
    const CPoint centre(100 + kOwnerSize / 2, 100 + kOwnerSize / 2);
    ASSERT_TRUE(PumpUntilScreenShows(m_dpy, centre.x, centre.y, Rgb(ownerColour), 10000))
        << std::hex << ScreenPixel(m_dpy, centre.x, centre.y);
    for (int round = 0; round < 15; ++round) {
        {
            Box prompt(promptColour, true, 60);
            ASSERT_TRUE(prompt.Create(owner.GetSafeHwnd(), u"prompt", kPopupStyle, 0x80, CRect(0, 0, 380, 200)));
            prompt.CenterWindow();
            prompt.ShowModal(SW_SHOW);
            prompt.DestroyWindow();
        }
        // What the wait dialog does: made, shown at once, then run.
        Box wait(waitColour, true);
        const CRect rc(centre.x - kBoxSize / 2, centre.y - kBoxSize / 2, centre.x + kBoxSize / 2,
                       centre.y + kBoxSize / 2);
        ASSERT_TRUE(wait.Create(owner.GetSafeHwnd(), u"wait", kPopupStyle, 0x80, rc));
        wait.ShowWindow(SW_SHOW);
        wait.UpdateWindow();
        EXPECT_TRUE(PumpUntilScreenShows(m_dpy, centre.x, centre.y, Rgb(waitColour), 5000))
            << "round " << round << ": the screen shows " << std::hex << ScreenPixel(m_dpy, centre.x, centre.y);
        wait.DestroyWindow();
        ASSERT_TRUE(PumpUntilScreenShows(m_dpy, centre.x, centre.y, Rgb(ownerColour), 5000));
        if (HasFailure()) break;
    }
    owner.DestroyWindow();
}

TEST_F(DialogXvfbTest, LayeredFrameCornersShowTheOwnerAlsoAfterAPartRepainted) {
    const COLORREF ownerColour = RGB(0x20, 0x80, 0x20);
    Box owner(ownerColour, false);
    ASSERT_TRUE(owner.Create(nullptr, u"owner", kPopupStyle, 0, CRect(100, 100, 100 + kOwnerSize, 100 + kOwnerSize)));
    owner.ShowWindow(SW_SHOW);
    ASSERT_TRUE(PumpUntilScreenShows(m_dpy, 110, 110, Rgb(ownerColour), 10000));
    Box box(RGB(0x40, 0x40, 0x40), true, 0, u"bk_prompt.png");
    const CRect rc(200, 200, 580, 400);
    ASSERT_TRUE(box.Create(owner.GetSafeHwnd(), u"frame", kPopupStyle, 0x80, rc));
    box.ShowWindow(SW_SHOW);
    // The frame shows (its middle is not the owner's colour) ...
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Near(ScreenPixel(m_dpy, rc.CenterPoint().x, rc.CenterPoint().y), Rgb(ownerColour)) &&
           std::chrono::steady_clock::now() < end) {
        Platform::PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(Near(ScreenPixel(m_dpy, rc.CenterPoint().x, rc.CenterPoint().y), Rgb(ownerColour)));
    // ... and its corner is the owner's, before and after a part of the box
    // is repainted.
    EXPECT_TRUE(PumpUntilScreenShows(m_dpy, rc.left + 1, rc.top + 1, Rgb(ownerColour), 5000))
        << std::hex << ScreenPixel(m_dpy, rc.left + 1, rc.top + 1);
    const CRect part(150, 80, 230, 120);
    Platform::InvalidateRect(box.GetSafeHwnd(), &part);
    CRect pending;
    const auto painted = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Platform::GetUpdateRect(box.GetSafeHwnd(), pending) && std::chrono::steady_clock::now() < painted) {
        Platform::PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Read before anything else is painted: the shape went out with that
    // present (a later whole repaint would hide a shape filled in by it).
    XSync(m_dpy, False);
    EXPECT_TRUE(Near(ScreenPixel(m_dpy, rc.left + 1, rc.top + 1), Rgb(ownerColour)))
        << std::hex << ScreenPixel(m_dpy, rc.left + 1, rc.top + 1);
    EXPECT_TRUE(Near(ScreenPixel(m_dpy, rc.right - 2, rc.bottom - 2), Rgb(ownerColour)))
        << std::hex << ScreenPixel(m_dpy, rc.right - 2, rc.bottom - 2);
    box.DestroyWindow();
    owner.DestroyWindow();
}

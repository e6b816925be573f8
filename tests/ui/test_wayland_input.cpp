// The gallery on a private headless sway, used as a user would: a pointer
// (the project's virtual pointer client) and keys (wtype). Its popups are
// drawn inside its window there (a client cannot place windows of its own):
// a menu and a combo list open and close by clicks and choose by clicks, a
// tooltip shows, and none of them is a window of its own in the
// compositor's tree; a dialog opens as a window of its own and closes;
// typed text, ASCII and not, reaches the text entry; and the window looks
// as it does on X11.
#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/TestEnv.h"
#include "tests/ui/SwayServer.h"
#include "ui/base/Geometry.h"
// Last: Xlib's macros would clash with the names above.
#include <X11/Xlib.h>
#include <cairo-xlib.h>

using testenv::ChildProcess;
using testenv::XvfbServer;
using uitest::SwayServer;

namespace {

// The gallery's default page (tools/gallery/GalleryDialog.h), window
// coordinates.
// The gallery's window, and the program's.
constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 720;
const CPoint kTipButton{300, 60};
const CPoint kEntry{750, 376};
const CPoint kMenuButton{680, 440};
const CPoint kDialogButton{860, 440};
const CPoint kEmptySpot{1100, 650};
// The menu's face colour (GalleryMenu's 0x302820 is blue, green, red).
constexpr uint32_t kMenuFace = 0x202830;

bool Near(uint32_t a, uint32_t b, int tolerance = 6) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}

// The pixels of a screenshot (grim's PNG, or an X server's root window),
// as 0xRRGGBB.
class Shot {
public:
    explicit Shot(const std::string& png) : m_image(cairo_image_surface_create_from_png(png.c_str())) {
        if (cairo_surface_status(m_image) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(m_image);
            m_image = nullptr;
        }
        if (m_image) cairo_surface_flush(m_image);
    }
    static std::unique_ptr<Shot> FromX11(const std::string& display) {
        auto shot = std::make_unique<Shot>("");
        Display* dpy = XOpenDisplay(display.c_str());
        if (!dpy) return shot;
        const int screen = DefaultScreen(dpy);
        const Window root = RootWindow(dpy, screen);
        XWindowAttributes attrs;
        XGetWindowAttributes(dpy, root, &attrs);
        cairo_surface_t* x =
            cairo_xlib_surface_create(dpy, root, DefaultVisual(dpy, screen), attrs.width, attrs.height);
        shot->m_image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, attrs.width, attrs.height);
        cairo_t* cr = cairo_create(shot->m_image);
        cairo_set_source_surface(cr, x, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(x);
        cairo_surface_flush(shot->m_image);
        XCloseDisplay(dpy);
        return shot;
    }
    void Save(const std::string& path) const {
        if (m_image) cairo_surface_write_to_png(m_image, path.c_str());
    }
    ~Shot() {
        if (m_image) cairo_surface_destroy(m_image);
    }
    Shot(const Shot&) = delete;
    Shot& operator=(const Shot&) = delete;
    [[nodiscard]] bool Valid() const { return m_image != nullptr; }
    [[nodiscard]] uint32_t Pixel(int x, int y) const {
        if (!m_image || x < 0 || y < 0 || x >= cairo_image_surface_get_width(m_image) ||
            y >= cairo_image_surface_get_height(m_image))
            return 0xDEADBEEF;
        const auto* row = cairo_image_surface_get_data(m_image) + y * cairo_image_surface_get_stride(m_image);
        return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
    }
    // Pixels near `colour` in the rect, every second one counted.
    [[nodiscard]] int Count(const CRect& rc, uint32_t colour, int tolerance = 6) const {
        int n = 0;
        for (int y = rc.top; y < rc.bottom; y += 2)
            for (int x = rc.left; x < rc.right; x += 2) n += Near(Pixel(x, y), colour, tolerance) ? 1 : 0;
        return n;
    }

private:
    cairo_surface_t* m_image = nullptr;
};

// tastra-virtual-pointer, fed through a FIFO; each command waits for the
// client's "ok" (the compositor has taken it).
class VirtualPointer {
public:
    ~VirtualPointer() {
        if (m_fd >= 0) close(m_fd);
    }
    bool Start(const std::vector<std::string>& env, std::string& why) {
        const std::string bin = testenv::BinDir() + "/tastra-virtual-pointer";
        if (!testenv::FileExists(bin)) {
            why = "the virtual pointer is not built (needs libwayland-dev and libwayland-bin: scripts/install-deps.sh)";
            return false;
        }
        const std::string fifo = testenv::MakeTempDir("pointer") + "/commands";
        if (mkfifo(fifo.c_str(), 0600) != 0) {
            why = "no FIFO for the virtual pointer";
            return false;
        }
        if (!m_child.Start({"/bin/sh", "-c", "exec \"$0\" <\"$1\"", bin, fifo}, env)) {
            why = "the virtual pointer did not start";
            return false;
        }
        // The writing end opens once the client has opened the reading one.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (m_fd < 0 && std::chrono::steady_clock::now() < deadline && m_child.Running()) {
            m_fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (m_fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (m_fd < 0 || !m_child.WaitForLine("ready", 10000)) {
            why = "the virtual pointer found no zwlr_virtual_pointer_manager_v1";
            return false;
        }
        fcntl(m_fd, F_SETFL, 0);
        return true;
    }
    bool Send(const std::string& command) {
        const std::string line = command + "\n";
        if (write(m_fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return false;
        std::string reply;
        return m_child.ReadLine(reply, 10000) && reply == "ok";
    }
    bool Move(CPoint at) { return Send("move " + std::to_string(at.x) + " " + std::to_string(at.y)); }
    // Moves there, then presses and releases the left button.
    bool Click(CPoint at) { return Move(at) && Send("press") && Send("release"); }

private:
    ChildProcess m_child;
    int m_fd = -1;
};

// The gallery (or another program) on its own sway, its window floated to
// the output's top-left corner without a border, so that window and output
// coordinates agree.
class WaylandSession : public ::testing::Test {
protected:
    void SetUp() override {
        if (!sway.Start()) GTEST_SKIP() << sway.Why();
        env = sway.ClientEnv();
        env.push_back("LANG=C.UTF-8");
        env.push_back("LC_ALL=C.UTF-8");
        std::string why;
        if (!pointer.Start(env, why)) GTEST_SKIP() << why;
        // A keyboard in the seat for the whole session (wtype holding its
        // virtual keyboard while it sleeps): a headless seat has none, and a
        // keyboard that comes and goes with each wtype run makes clients
        // bind theirs after the keys went by.
        if (!keyboardHolder.Spawn({"wtype", "-s", "600000"}, env)) GTEST_SKIP() << "wtype is missing";
        bool seated = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!seated && keyboardHolder.Running() && std::chrono::steady_clock::now() < deadline) {
            seated = sway.Message({"-r", "-t", "get_seats"}).find("\"capabilities\": 3") != std::string::npos;
            if (!seated) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!seated) GTEST_SKIP() << "wtype made no keyboard: " << sway.Message({"-t", "get_seats"});
    }
    // Starts the gallery on a page ("" for the default one) and waits until
    // its window is mapped, placed and painted.
    void StartGallery(const std::string& page) {
        std::vector<std::string> argv = {testenv::BinDir() + "/orbelui-gallery", "--quit-after", "120000"};
        if (!page.empty()) argv.insert(argv.end(), {"--page", page});
        ASSERT_TRUE(app.Start(argv, env));
        ASSERT_TRUE(app.WaitForLine("ready", 20000));
        Place();
        // Shown again at its new place (the backdrop of every page).
        const auto shown = WaitForScreen("placed", [](const Shot& s) { return Near(s.Pixel(700, 600), 0x090D13); });
        ASSERT_TRUE(Near(shown->Pixel(700, 600), 0x090D13)) << "see " << shots;
    }
    // Floats the program's one view to the top-left corner (at the size
    // sway gave it when it tiled it: the layouts stay at their own size) and
    // waits until
    // the compositor has moved it there (sway applies a layout change once
    // the client has taken the new size; until then input goes by the old
    // place).
    void Place() {
        const std::string criteria = "[pid=" + std::to_string(app.Pid()) + "]";
        const std::string key = "\"pid\": " + std::to_string(app.Pid()) + ",";
        bool asked = false;
        bool placed = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!placed && std::chrono::steady_clock::now() < deadline) {
            if (!asked)
                asked = sway.HasViewOf(app.Pid()) &&
                        sway.Message({criteria, "floating enable, border none, move absolute position 0 0"})
                                .find("\"success\": true") != std::string::npos;
            CRect outer;
            CRect inner;
            placed = asked && ViewRects(key, outer, inner) && outer.left == 0 && outer.top == 0 && inner.left == 0 &&
                     inner.top == 0 && outer.Width() == inner.Width() && outer.Height() == inner.Height();
            if (!placed) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(placed) << sway.Message({"-t", "get_tree"});
    }
    // The rect (on the output) and the window rect (inside it) of the first
    // view whose node holds `needle`.
    bool ViewRects(const std::string& needle, CRect& outer, CRect& inner) const {
        const std::string tree = sway.Message({"-r", "-t", "get_tree"});
        const size_t at = tree.find(needle);
        if (at == std::string::npos) return false;
        // A node's "rect" and "window_rect" come before its name and pid.
        const size_t rect = tree.rfind("\"rect\": {", at);
        const size_t window = tree.find("\"window_rect\": {", rect);
        if (rect == std::string::npos || window == std::string::npos || window > at) return false;
        // The fields after the brace that opens the object at `from`.
        auto read = [&](size_t from, CRect& rc) {
            const size_t brace = tree.find('{', from);
            int x = 0, y = 0, w = 0, h = 0;
            if (brace == std::string::npos ||
                std::sscanf(tree.c_str() + brace + 1, " \"x\": %d, \"y\": %d, \"width\": %d, \"height\": %d", &x, &y,
                            &w, &h) != 4)
                return false;
            rc = CRect(x, y, x + w, y + h);
            return true;
        };
        return read(rect, outer) && read(window, inner);
    }
    // Whether the program's view comes to lie at that point of the output.
    bool WindowAt(CPoint expected) const {
        const std::string key = "\"pid\": " + std::to_string(app.Pid()) + ",";
        CRect outer;
        CRect inner;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            if (ViewRects(key, outer, inner) && outer.TopLeft() == expected) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // How many views of the program the compositor lists.
    int Views() const {
        const std::string tree = sway.Message({"-r", "-t", "get_tree"});
        const std::string key = "\"pid\": " + std::to_string(app.Pid()) + ",";
        int n = 0;
        for (size_t at = tree.find(key); at != std::string::npos; at = tree.find(key, at + 1)) ++n;
        return n;
    }
    // Screenshots until check holds or the time is up; the last one is
    // returned either way (and kept as `name` in a temporary folder).
    template <typename Check>
    std::unique_ptr<Shot> WaitForScreen(const std::string& name, Check check, int timeoutMs = 10000) {
        const std::string path = shots + "/" + name + ".png";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            auto shot = sway.Screenshot(path) ? std::make_unique<Shot>(path) : std::make_unique<Shot>("");
            if ((shot->Valid() && check(*shot)) || std::chrono::steady_clock::now() >= deadline) return shot;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    }
    // Each wtype run brings its own keymap, and the first key after a
    // keymap change can be lost: a key that types nothing goes first.
    bool Type(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"wtype", "-k", "Shift_L"};
        argv.insert(argv.end(), args.begin(), args.end());
        return testenv::RunToEnd(argv, env) == 0;
    }
    // The next stdout line starting with prefix, or "" after the deadline.
    std::string LineStarting(const std::string& prefix, int timeoutMs = 10000) {
        std::string line;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end)
            if (app.ReadLine(line, 200) && line.rfind(prefix, 0) == 0) return line;
        return {};
    }

    SwayServer sway;
    std::vector<std::string> env;
    VirtualPointer pointer;
    ChildProcess keyboardHolder;
    ChildProcess app;
    std::string shots = testenv::MakeTempDir("wayland-shots");
};

}  // namespace

TEST_F(WaylandSession, MenuIsDrawnInsideTheWindowAndClosesOnAClickElsewhere) {
    StartGallery("");
    const CRect below(600, 462, 800, 540);
    const auto before = WaitForScreen("before", [&](const Shot& s) { return s.Count(below, kMenuFace) == 0; });
    ASSERT_TRUE(pointer.Click(kMenuButton));
    ASSERT_TRUE(app.WaitForLine("popup open", 10000));
    // The menu (200 x 80 below the button) in the window's own frame.
    const auto open = WaitForScreen("menu", [&](const Shot& s) { return s.Count(below, kMenuFace) > 400; });
    EXPECT_GT(open->Count(below, kMenuFace), 400) << "see " << shots;
    EXPECT_EQ(Views(), 1) << "the menu must not be a window of its own";
    ASSERT_TRUE(pointer.Click(kEmptySpot));
    EXPECT_TRUE(app.WaitForLine("popup closed", 10000));
    const auto closed = WaitForScreen("closed", [&](const Shot& s) { return s.Count(below, kMenuFace) == 0; });
    EXPECT_EQ(closed->Count(below, kMenuFace), 0) << "see " << shots;
}

// A press on an empty spot moves the window through the compositor. The
// move begins once the compositor has the program's request, which may come
// after the first motions: the pointer moves on in small steps until the
// window follows.
TEST_F(WaylandSession, AnEmptySpotMovesTheWindow) {
    StartGallery("");
    const std::string key = "\"pid\": " + std::to_string(app.Pid()) + ",";
    ASSERT_TRUE(pointer.Move(kEmptySpot));
    ASSERT_TRUE(pointer.Send("press"));
    CRect outer;
    CRect inner;
    bool moved = false;
    for (int step = 1; step <= 100 && !moved; ++step) {
        ASSERT_TRUE(pointer.Move({kEmptySpot.x + 2 * step, kEmptySpot.y + 2 * step}));
        moved = ViewRects(key, outer, inner) && outer.left > 0 && outer.top > 0;
    }
    ASSERT_TRUE(pointer.Send("release"));
    EXPECT_TRUE(moved) << sway.Message({"-t", "get_tree"});
}

TEST_F(WaylandSession, TooltipShowsInsideTheWindow) {
    StartGallery("");
    // The tip of the second button shows below and right of the pointer
    // after the hover delay: near-white pixels on the dark background.
    const CRect tipArea(kTipButton.x + 2, 82, kTipButton.x + 100, 110);
    ASSERT_TRUE(pointer.Move(kTipButton));
    ASSERT_TRUE(pointer.Move({kTipButton.x + 2, kTipButton.y + 2}));
    const auto tip = WaitForScreen(
        "tip", [&](const Shot& s) { return s.Count(tipArea, 0xFFFFFF, 10) >= 40; }, 10000);
    EXPECT_GE(tip->Count(tipArea, 0xFFFFFF, 10), 40) << "see " << shots;
    EXPECT_EQ(Views(), 1);
}

TEST_F(WaylandSession, DialogOpensAsAChildWindowAndCloses) {
    StartGallery("");
    ASSERT_TRUE(pointer.Click(kDialogButton));
    ASSERT_TRUE(app.WaitForLine("dialog open", 10000));
    // A window of its own, which the compositor places over its owner:
    // its place is read back from the tree once it has settled there.
    CRect outer;
    CRect inner;
    bool shown = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!shown && std::chrono::steady_clock::now() < deadline) {
        shown = ViewRects("\"name\": \"dialog\"", outer, inner) && inner.Width() == 300 && inner.Height() == 160 &&
                outer.Width() >= inner.Width();
        if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(shown) << sway.Message({"-t", "get_tree"});
    EXPECT_EQ(Views(), 2);
    const int x = outer.left + inner.left;
    const int y = outer.top + inner.top;
    const int w = inner.Width();
    const int h = inner.Height();
    // Its one button fills it but for a margin of 20; clicked once it is
    // on the screen.
    const auto dialog = WaitForScreen("dialog", [&](const Shot& s) { return Near(s.Pixel(x + 40, y + 40), 0x285055); });
    ASSERT_TRUE(Near(dialog->Pixel(x + 40, y + 40), 0x285055)) << "see " << shots;
    ASSERT_TRUE(pointer.Click({x + w / 2, y + h / 2}));
    EXPECT_EQ(LineStarting("dialog closed"), "dialog closed 1");
    EXPECT_EQ(Views(), 1);
}

TEST_F(WaylandSession, TypedTextReachesTheTextEntry) {
    StartGallery("");
    ASSERT_TRUE(pointer.Click(kEntry));
    ASSERT_TRUE(Type({"abc"}));
    EXPECT_EQ(LineStarting("text abc"), "text abc");
    ASSERT_TRUE(Type({"\xC3\xA9\xE2\x82\xAC\xC3\x9F"}));  // é€ß
    EXPECT_EQ(LineStarting("text abc\xC3\xA9\xE2\x82\xAC\xC3\x9F"), "text abc\xC3\xA9\xE2\x82\xAC\xC3\x9F");
}

// The input page's combo: its list is drawn inside the window below it,
// closes on a click elsewhere, and a click on a row chooses it.
TEST_F(WaylandSession, ComboListIsDrawnInsideTheWindowAndChoosesByClicks) {
    StartGallery("input");
    // The combo at (40, 40)-(240, 78); the list below it from y 80, rows of
    // 30 after a 6-pixel inset.
    const CPoint combo(120, 59);
    const CRect listArea(50, 90, 230, 230);
    ASSERT_TRUE(pointer.Move({1900, 1060}));  // the pointer's image away from the list
    const auto before = WaitForScreen("before", [](const Shot&) { return true; });
    auto changed = [&](const Shot& s) {
        int n = 0;
        for (int y = listArea.top; y < listArea.bottom; y += 4)
            for (int x = listArea.left; x < listArea.right; x += 4)
                n += Near(s.Pixel(x, y), before->Pixel(x, y)) ? 0 : 1;
        return n;
    };
    ASSERT_TRUE(pointer.Click(combo));
    const auto open = WaitForScreen("open", [&](const Shot& s) { return changed(s) > 200; });
    EXPECT_GT(changed(*open), 200) << "see " << shots;
    EXPECT_EQ(Views(), 1) << "the list must not be a window of its own";
    // A click on an empty spot closes it; its release there must not start
    // a window move (the window would follow the pointer to the combo).
    ASSERT_TRUE(pointer.Click({900, 600}));
    const auto closed = WaitForScreen("closed", [&](const Shot& s) { return changed(s) == 0; });
    EXPECT_EQ(changed(*closed), 0) << "see " << shots;
    ASSERT_TRUE(pointer.Move(combo));
    ASSERT_TRUE(WindowAt({0, 0})) << sway.Message({"-t", "get_tree"});

    ASSERT_TRUE(pointer.Click(combo));
    WaitForScreen("again", [&](const Shot& s) { return changed(s) > 200; });
    ASSERT_TRUE(pointer.Click({120, 80 + 6 + 2 * 30 + 15}));
    EXPECT_EQ(LineStarting("notify 800 2"), "notify 800 2 2");
}

// The same state of the gallery on Xvfb and on sway: the two screenshots
// of its layout agree but for a few pixels (its one animation, the sound
// bars, moves on). The window on sway keeps the larger size sway gave it
// when it tiled it, so its right and bottom frame lines lie elsewhere: the
// comparison stops inside them.
TEST_F(WaylandSession, ScreenshotMatchesTheX11One) {
    XvfbServer x;
    if (!x.Start()) GTEST_SKIP() << "Xvfb did not start";
    StartGallery("");
    ChildProcess onX11;
    const std::vector<std::string> x11Env = {"DISPLAY=" + x.Display(), "TASTRA_UI_HEADLESS=0", "SDL_VIDEODRIVER=x11",
                                             "LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
    ASSERT_TRUE(onX11.Start({testenv::BinDir() + "/orbelui-gallery", "--quit-after", "60000"}, x11Env));
    ASSERT_TRUE(onX11.WaitForLine("ready", 20000));
    // The pointers away from the windows (nothing hovered).
    ASSERT_EQ(testenv::RunToEnd({"xdotool", "mousemove", "1279", "799"}, x11Env), 0);
    ASSERT_TRUE(pointer.Move({1919, 1079}));
    // Both first frames on the screen: a button face and the backdrop.
    auto painted = [](const Shot& s) { return Near(s.Pixel(45, 45), 0x285055) && Near(s.Pixel(700, 600), 0x090D13); };
    std::unique_ptr<Shot> onX;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        onX = Shot::FromX11(x.Display());
    } while (!painted(*onX) && std::chrono::steady_clock::now() < deadline);
    onX->Save(shots + "/x11.png");
    const auto onWayland = WaitForScreen("wayland", painted);
    ASSERT_TRUE(painted(*onX)) << "see " << shots;
    ASSERT_TRUE(painted(*onWayland)) << "see " << shots;
    int differing = 0;
    for (int py = 0; py < kWindowHeight - 1; ++py)
        for (int px = 0; px < kWindowWidth - 1; ++px)
            differing += Near(onX->Pixel(px, py), onWayland->Pixel(px, py), 8) ? 0 : 1;
    EXPECT_LT(differing, kWindowWidth * kWindowHeight / 200) << "pixels differ; see " << shots;
}

// The program itself with a simulated K87: its window maps, the name typed
// into the profile list's field is taken, a tab click changes the page, and
// a key's menu, drawn inside the window, assigns a function by a click.
TEST_F(WaylandSession, TastraMainWindowTakesClicksKeysAndMenus) {
    const std::string base = testenv::MakeTempDir("tastra-wayland");
    for (const char* sub : {"/data", "/config", "/runtime"}) mkdir((base + sub).c_str(), 0700);
    for (const std::string& e : std::vector<std::string>{
             "TASTRA_EVENT_LOG=1", "XDG_DATA_HOME=" + base + "/data", "XDG_CONFIG_HOME=" + base + "/config",
             "XDG_RUNTIME_DIR=" + base + "/runtime", "DBUS_SESSION_BUS_ADDRESS=unix:path=" + base + "/no-bus",
             "TASTRA_SIM_STATE=" + base + "/sim-state.json", "LANG=en_US.UTF-8", "LC_ALL=en_US.UTF-8"})
        env.push_back(e);
    ASSERT_TRUE(app.Start({testenv::BinDir() + "/tastra", "--simulate", "k87"}, env));
    ASSERT_TRUE(app.WaitForLine("tastra: event first-frame", 30000));
    Place();
    // The first detection's reload refills the profile list, which would
    // close a rename field opened before it.
    ASSERT_TRUE(app.WaitForLine("tastra: event reload-shown", 20000));
    auto event = [&](const std::string& what) { return app.WaitForLine("tastra: event " + what, 20000); };

    // The rename button (180, 60, 210, 90) opens the field on the selected
    // profile; typed text and Return store the name.
    ASSERT_TRUE(pointer.Click({195, 75}));
    ASSERT_TRUE(Type({"G\xC3\xA9nial", "-k", "Return"}));
    EXPECT_TRUE(event("renamed"));

    // The tab column: items of 80 x 80 from (1, 60).
    ASSERT_TRUE(pointer.Click({40, 100}));
    EXPECT_TRUE(event("tab 0"));
    ASSERT_TRUE(pointer.Click({40, 180}));
    EXPECT_TRUE(event("tab 1"));

    // The key B of the K87 (at 686, 332): its menu opens under it, rows of
    // 35 below a margin of 6; the fourth disables the key.
    // The pointer away from the board (no hover, no tip) for the picture
    // before.
    ASSERT_TRUE(pointer.Move({1200, 700}));
    const CRect menuArea(700, 360, 860, 500);
    // The picture before waits for the page's first frame on the screen:
    // the key B's cap where the home page showed its backdrop.
    const auto before = WaitForScreen("keys", [](const Shot& s) { return !Near(s.Pixel(686, 332), 0x090D13); });
    ASSERT_FALSE(Near(before->Pixel(686, 332), 0x090D13)) << "see " << shots;
    ASSERT_TRUE(pointer.Move({686, 332}));
    auto changed = [&](const Shot& s) {
        int n = 0;
        for (int y = menuArea.top; y < menuArea.bottom; y += 4)
            for (int x = menuArea.left; x < menuArea.right; x += 4)
                n += Near(s.Pixel(x, y), before->Pixel(x, y)) ? 0 : 1;
        return n;
    };
    ASSERT_TRUE(pointer.Send("press right"));
    ASSERT_TRUE(pointer.Send("release right"));
    ASSERT_TRUE(event("key-menu"));
    // Drawn inside the window, not a window of its own.
    const auto menu = WaitForScreen("key-menu", [&](const Shot& s) { return changed(s) > 300; });
    EXPECT_GT(changed(*menu), 300) << "see " << shots;
    EXPECT_EQ(Views(), 1) << "the menu must not be a window of its own";
    ASSERT_TRUE(pointer.Click({724, 482}));
    EXPECT_TRUE(event("key-assigned 1"));
    EXPECT_TRUE(event("wait-closed"));
    app.Stop();
}

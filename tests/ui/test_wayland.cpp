// The gallery on a private headless sway, with no X server in sight: its
// window maps (the compositor lists a view of its process) and paints
// (grim's screenshot shows the gallery's background and button faces). And
// with no display at all the gallery says why on stderr and exits 1.
#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>

#include "tests/support/Process.h"
#include "tests/support/TestEnv.h"
#include "tests/ui/SwayServer.h"

using testenv::ChildProcess;
using testenv::XvfbServer;
using uitest::SwayServer;

namespace {

bool Near(uint32_t a, uint32_t b, int tolerance = 6) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}

// Pixels of the PNG near each colour.
std::vector<int> CountColours(const std::string& png, const std::vector<uint32_t>& colours) {
    std::vector<int> counts(colours.size(), 0);
    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(image);
        const int w = cairo_image_surface_get_width(image);
        const int h = cairo_image_surface_get_height(image);
        const int stride = cairo_image_surface_get_stride(image);
        const unsigned char* data = cairo_image_surface_get_data(image);
        for (int y = 0; y < h; y += 2) {
            const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
            for (int x = 0; x < w; x += 2)
                for (size_t i = 0; i < colours.size(); ++i) counts[i] += Near(row[x] & 0xFFFFFF, colours[i]) ? 1 : 0;
        }
    }
    cairo_surface_destroy(image);
    return counts;
}

}  // namespace

TEST(GalleryWaylandTest, MapsWithinTwoSecondsAndPaints) {
    SwayServer sway;
    if (!sway.Start()) GTEST_SKIP() << sway.Why();
    ChildProcess gallery;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(gallery.Start({testenv::BinDir() + "/orbelui-gallery", "--quit-after", "30000"}, sway.ClientEnv()));
    // A view appears in the tree only once the window has committed a
    // buffer: mapped means presented.
    bool mapped = false;
    while (!mapped && std::chrono::steady_clock::now() < started + std::chrono::seconds(2))
        mapped = sway.HasViewOf(gallery.Pid());
    ASSERT_TRUE(mapped) << sway.Message({"-t", "get_tree"});
    // The first frame may still be on its way when the view maps: wait for
    // the gallery's dark background and its button faces in the screenshot.
    const std::string shot = testenv::MakeTempDir("wayland") + "/gallery.png";
    std::vector<int> counts;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
        ASSERT_TRUE(sway.Screenshot(shot));
        counts = CountColours(shot, {0x090D13, 0x285055});
    } while ((counts[0] < 100000 || counts[1] < 1000) && std::chrono::steady_clock::now() < deadline);
    EXPECT_GE(counts[0], 100000) << "background pixels; see " << shot;
    EXPECT_GE(counts[1], 1000) << "button face pixels; see " << shot;
    gallery.Stop();
}

TEST(GalleryWaylandTest, CompositorGoingAwayEndsTheProgramWithAMessage) {
    SwayServer sway;
    if (!sway.Start()) GTEST_SKIP() << sway.Why();
    ChildProcess gallery;
    const std::string err = testenv::MakeTempDir("gone") + "/stderr.txt";
    std::vector<std::string> env = sway.ClientEnv();
    // With its compositor gone the program cannot tear down what the GL
    // driver holds for the dead connection (the driver is unloaded by then):
    // under the leak checker that is not this program's leak.
    env.push_back("ASAN_OPTIONS=detect_leaks=0:abort_on_error=1");
    ASSERT_TRUE(gallery.Start(
        {"/bin/sh", "-c", "exec \"$0\" --quit-after 30000 2>\"$1\"", testenv::BinDir() + "/orbelui-gallery", err},
        env));
    ASSERT_TRUE(gallery.WaitForLine("ready", 15000));
    sway.StopCompositor();
    // No hang and no busy loop: the program ends by itself, says why and
    // exits 1.
    ASSERT_TRUE(gallery.Wait(std::chrono::seconds(5)));
    EXPECT_TRUE(WIFEXITED(gallery.ExitStatus())) << testenv::ReadFile(err);
    EXPECT_EQ(WEXITSTATUS(gallery.ExitStatus()), 1) << testenv::ReadFile(err);
    EXPECT_NE(testenv::ReadFile(err).find("display"), std::string::npos) << testenv::ReadFile(err);
}

TEST(GalleryWaylandTest, NoDisplayAtAllExitsOneWithAMessage) {
    std::string out;
    std::string err;
    const int rc = testenv::RunProcess(
        {testenv::BinDir() + "/orbelui-gallery", "--quit-after", "1000"}, &out, &err,
        {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "TASTRA_UI_BACKEND=", "TASTRA_UI_HEADLESS=0"});
    EXPECT_EQ(rc, 1);
    EXPECT_NE(err.find("no window can be shown"), std::string::npos) << err;
    EXPECT_EQ(out.find("ready"), std::string::npos) << out;
}

TEST(GalleryWaylandTest, UnreachableWaylandSocketExitsOneWithAMessage) {
    std::string err;
    const int rc = testenv::RunProcess({testenv::BinDir() + "/orbelui-gallery", "--quit-after", "1000"}, nullptr, &err,
                                       {"DISPLAY=", "WAYLAND_DISPLAY=" + testenv::MakeTempDir("nowl") + "/wayland-9",
                                        "SDL_VIDEODRIVER=", "TASTRA_UI_BACKEND=", "TASTRA_UI_HEADLESS=0"});
    EXPECT_EQ(rc, 1);
    EXPECT_NE(err.find("no window can be shown"), std::string::npos) << err;
}

// With an X server and a Wayland compositor both present, X11 stays the
// default; TASTRA_UI_BACKEND=wayland or SDL_VIDEODRIVER=wayland choose
// Wayland, where the window then maps.
TEST(GalleryWaylandTest, BothServersKeepX11UnlessWaylandIsAskedFor) {
    SwayServer sway;
    if (!sway.Start()) GTEST_SKIP() << sway.Why();
    XvfbServer x;
    if (!x.Start()) GTEST_SKIP() << "Xvfb did not start";
    struct Case {
        std::vector<std::string> env;
        std::string backend;
    };
    const std::vector<Case> cases = {
        {{"DISPLAY=" + x.Display()}, "x11"},
        {{"DISPLAY=" + x.Display(), "TASTRA_UI_BACKEND=wayland"}, "wayland"},
        {{"DISPLAY=" + x.Display(), "SDL_VIDEODRIVER=wayland"}, "wayland"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> env = sway.ClientEnv();
        for (const auto& e : c.env) {
            const std::string name = e.substr(0, e.find('=') + 1);
            for (auto& have : env)
                if (have.rfind(name, 0) == 0) have = e;
            if (std::none_of(env.begin(), env.end(), [&](const std::string& have) { return have == e; }))
                env.push_back(e);
        }
        ChildProcess gallery;
        ASSERT_TRUE(gallery.Start({testenv::BinDir() + "/orbelui-gallery", "--quit-after", "30000"}, env));
        std::string line;
        ASSERT_TRUE(gallery.ReadLine(line, 10000));
        EXPECT_EQ(line, "backend " + c.backend) << c.env.back();
        if (c.backend == "wayland") {
            bool mapped = false;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (!mapped && std::chrono::steady_clock::now() < deadline) mapped = sway.HasViewOf(gallery.Pid());
            EXPECT_TRUE(mapped) << c.env.back();
        }
        gallery.Stop();
    }
}

// The program itself, on its start page: when its compositor goes away it
// stops its timers before its window goes, says why and exits 1.
TEST(GalleryWaylandTest, TastraEndsWithAMessageWhenTheCompositorGoesAway) {
    SwayServer sway;
    if (!sway.Start()) GTEST_SKIP() << sway.Why();
    const std::string base = testenv::MakeTempDir("tastra-gone");
    for (const char* sub : {"/data", "/config", "/runtime"}) mkdir((base + sub).c_str(), 0700);
    std::vector<std::string> env = sway.ClientEnv();
    for (const std::string& e : std::vector<std::string>{
             "TASTRA_EVENT_LOG=1", "XDG_DATA_HOME=" + base + "/data", "XDG_CONFIG_HOME=" + base + "/config",
             "XDG_RUNTIME_DIR=" + base + "/runtime", "DBUS_SESSION_BUS_ADDRESS=unix:path=" + base + "/no-bus",
             "LANG=en_US.UTF-8", "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"})
        env.push_back(e);
    const std::string err = base + "/stderr.txt";
    ChildProcess app;
    ASSERT_TRUE(
        app.Start({"/bin/sh", "-c", "exec \"$0\" --simulate none 2>\"$1\"", testenv::BinDir() + "/tastra", err}, env));
    ASSERT_TRUE(app.WaitForLine("tastra: event first-frame", 20000)) << testenv::ReadFile(err);
    sway.StopCompositor();
    ASSERT_TRUE(app.Wait(std::chrono::seconds(10))) << testenv::ReadFile(err);
    EXPECT_TRUE(WIFEXITED(app.ExitStatus())) << testenv::ReadFile(err);
    EXPECT_EQ(WEXITSTATUS(app.ExitStatus()), 1) << testenv::ReadFile(err);
    EXPECT_NE(testenv::ReadFile(err).find("display"), std::string::npos) << testenv::ReadFile(err);
}

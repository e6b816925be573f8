// The lighting page of the real tastra on a private Xvfb, driven with
// xdotool: modes picked from the effect list, a slider dragged and the
// option grid clicked, with the simulated boards' decoded lighting (the
// state file) following the page;
// keys painted on the K104's picture landing in its colour table.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "device/sim/SimStateJson.h"
#include "tests/lighting/LightingFixtures.h"
#include "tests/support/Process.h"
#include "tests/support/TestEnv.h"

using device::sim::SimJson;
using testenv::ChildProcess;
using testenv::XvfbServer;

namespace {

constexpr int kWait = 15000;
// The window (1280 x 720) lies at the screen's origin. The tab column's
// items are 80 x 80 from (1, 60): home, custom keys, macros, lighting. The
// effect list starts at (80, 50) with rows 32 high; the brightness slider
// lies at (510, 465, 750, 485); the K104's picture at (338, 100).
constexpr const char* kLightTabX = "40";
constexpr const char* kLightTabY = "340";
constexpr int kListTop = 50;
constexpr int kRowHeight = 32;

std::string RowY(int row) {
    return std::to_string(kListTop + kRowHeight * row + kRowHeight / 2);
}

class LightingWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_x.Start(1280, 720)) GTEST_SKIP() << "Xvfb did not start";
        const std::string base = testenv::MakeTempDir("lighting-window");
        for (const char* sub : {"/data", "/config", "/runtime"}) mkdir((base + sub).c_str(), 0700);
        m_base = base;
        m_env = {"DISPLAY=" + m_x.Display(),
                 "TASTRA_UI_HEADLESS=0",
                 "SDL_VIDEODRIVER=x11",
                 "TASTRA_EVENT_LOG=1",
                 "XDG_DATA_HOME=" + base + "/data",
                 "XDG_CONFIG_HOME=" + base + "/config",
                 "XDG_RUNTIME_DIR=" + base + "/runtime",
                 "DBUS_SESSION_BUS_ADDRESS=unix:path=" + base + "/no-bus",
                 "TASTRA_SIM_STATE=" + base + "/sim-state.json",
                 "LANG=en_US.UTF-8"};
    }

    // Starts the program on the board and opens the lighting page.
    void OpenLighting(ChildProcess& app, const std::string& board) {
        ASSERT_TRUE(app.Start({testenv::BinDir() + "/tastra", "--simulate", board}, m_env));
        ASSERT_TRUE(app.WaitForLine("tastra: event reloaded", kWait));
        // The page is made, and reads the board's mode, when first shown.
        ASSERT_EQ(Click(kLightTabX, kLightTabY), 0);
        ASSERT_TRUE(app.WaitForLine("tastra: event tab 3", kWait));
        ASSERT_TRUE(app.WaitForLine("tastra: event light-mode-shown 1", kWait));
    }
    int Xdo(const std::vector<std::string>& args) const {
        std::vector<std::string> argv{std::string("xdotool")};
        argv.insert(argv.end(), args.begin(), args.end());
        return testenv::RunToEnd(argv, m_env);
    }
    int Click(const std::string& x, const std::string& y) const {
        return Xdo({"mousemove", x, y, "sleep", "0.1", "click", "1"});
    }
    // Picks the effect list's row and waits for the page to show its mode.
    void Pick(ChildProcess& app, int row, int mode) {
        ASSERT_EQ(Click("200", RowY(row)), 0);
        ASSERT_TRUE(app.WaitForLine("tastra: event light-mode-shown " + std::to_string(mode), kWait));
    }
    // The board's member of the state file.
    [[nodiscard]] SimJson BoardState(const std::string& key) const {
        SimJson json;
        SimJson::Parse(testenv::ReadFile(m_base + "/sim-state.json"), json);
        return json.Get(key);
    }
    // Waits until the board's state satisfies done.
    bool WaitState(const std::string& key, const std::function<bool(const SimJson&)>& done) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
        while (std::chrono::steady_clock::now() < end) {
            if (done(BoardState(key))) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    XvfbServer m_x;
    std::string m_base;
    std::vector<std::string> m_env;
};

TEST_F(LightingWindowTest, PickedModesReachTheK104WithTheirStoredRow) {
    ChildProcess app;
    OpenLighting(app, "k104");
    // Layout order: wave 1, breathing 2, spectrum 3, static 4; each row is
    // seeded with brightness 5, speed 3 and the colourful look.
    for (const auto& [row, mode] : {std::pair{1, 2}, {3, 4}, {2, 3}, {0, 1}}) {
        SCOPED_TRACE(mode);
        Pick(app, row, mode);
        EXPECT_TRUE(WaitState("k104:wired", [mode = mode](const SimJson& s) {
            const SimJson& light = s.Get("light");
            const SimJson& params = light.Get("first_params");
            return light.Get("first_mode").IntOr(0, 255, -1) == mode &&
                   params.Get("brightness").IntOr(0, 255, -1) == 5 && params.Get("speed").IntOr(0, 255, -1) == 3 &&
                   params.Get("colourful").IsTrue();
        })) << BoardState("k104:wired").Write(1);
    }
    EXPECT_EQ(app.Stop(), 0);
}

TEST_F(LightingWindowTest, DraggedSliderEndsWithTheBoardHoldingItsLastValue) {
    struct Case {
        const char* board;
        const char* key;
        std::function<int(const SimJson&)> brightness;
    };
    const Case cases[] = {
        {"k104", "k104:wired",
         [](const SimJson& s) { return s.Get("light").Get("first_params").Get("brightness").IntOr(0, 255, -1); }},
        // This family holds the brightness less one.
        {"k87", "k87:wired",
         [](const SimJson& s) { return s.Get("light").Get("second").Get("brightness").IntOr(0, 255, -2) + 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.board);
        ChildProcess app;
        OpenLighting(app, c.board);
        Pick(app, 1, 2);  // breathing: brightness and speed
        // From the slider's left end to its right end in 20 steps 5 ms
        // apart, then back to the middle and released there.
        std::vector<std::string> drag = {"mousemove", "512", "475", "sleep", "0.1", "mousedown", "1"};
        for (int step = 1; step <= 20; ++step)
            drag.insert(drag.end(), {"mousemove", std::to_string(512 + step * 12), "475", "sleep", "0.005"});
        drag.insert(drag.end(), {"mousemove", "632", "475", "sleep", "0.005", "mouseup", "1"});
        ASSERT_EQ(Xdo(drag), 0);
        // The release names the row generation it stored; the light write
        // that reports it (or a later one) carried the released value.
        const std::string released = "tastra: event slider-released ";
        const std::string written = "tastra: event light-row-written ";
        std::string line;
        ASSERT_TRUE(app.WaitForLine(released, kWait, &line));
        const long generation = std::stol(line.substr(released.size()));
        bool carried = false;
        while (!carried && app.WaitForLine(written, kWait, &line))
            carried = std::stol(line.substr(written.size())) >= generation;
        ASSERT_TRUE(carried);
        // The middle of 0..5 on the track.
        const int held = c.brightness(BoardState(c.key));
        EXPECT_TRUE(held >= 2 && held <= 3) << BoardState(c.key).Write(1);
        // Nothing that was still on its way changes it afterwards.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(c.brightness(BoardState(c.key)), held);
        EXPECT_EQ(app.Stop(), 0);
    }
}

TEST_F(LightingWindowTest, PaintedKeysLandInTheK104ColourTable) {
    ChildProcess app;
    OpenLighting(app, "k104");
    Pick(app, 6, 7);  // custom: painting in red (the seeded colourful row)
    // Esc and F1 by clicks; F3 and F4 under a rubber band.
    ASSERT_EQ(Click("370", "132"), 0);
    ASSERT_TRUE(app.WaitForLine("tastra: event custom-colours-written", kWait));
    ASSERT_EQ(Click("450", "132"), 0);
    ASSERT_TRUE(app.WaitForLine("tastra: event custom-colours-written", kWait));
    ASSERT_EQ(Xdo({"mousemove", "520",  "125",       "sleep", "0.1", "mousedown", "1",
                   "sleep",     "0.05", "mousemove", "550",   "135", "sleep",     "0.05",
                   "mousemove", "580",  "140",       "sleep", "0.1", "mouseup",   "1"}),
              0);
    ASSERT_TRUE(app.WaitForLine("tastra: event custom-colours-written", kWait));
    // Light positions 0 (Esc), 1 (F1), 3 (F3) and 4 (F4) in red, every
    // other key unlit: four bytes a key (red, green, blue, then a fill byte
    // that is the firmware's business).
    auto colours = [](const std::string& table) {
        std::string rgb;
        for (size_t at = 0; at + 8 <= table.size(); at += 8) rgb += table.substr(at, 6) + " ";
        return rgb;
    };
    std::string expected;
    for (int position = 0; position < 110; ++position)
        expected += position == 0 || position == 1 || position == 3 || position == 4 ? "ff0000 " : "000000 ";
    EXPECT_TRUE(WaitState("k104:wired", [&](const SimJson& s) {
        return colours(s.Get("colour_table").Text()) == expected;
    })) << BoardState("k104:wired").Get("colour_table").Text();
    EXPECT_EQ(app.Stop(), 0);
}

TEST_F(LightingWindowTest, ToneMovesTheK87LevelAndStreamsFramesToTheK104) {
    lightingtest::SoundServer sound;
    if (!sound.Start()) GTEST_SKIP() << "no private sound server";
    const std::string tone = sound.MakeTone(440, 2.0, 0.8);
    if (tone.empty()) GTEST_SKIP() << "no tone maker";
    for (const std::string& env : sound.Env()) m_env.push_back(env);
    struct Case {
        const char* board;
        const char* key;
        std::function<bool(const SimJson&)> moved;
    };
    const Case cases[] = {
        {"k87", "k87:wired", [](const SimJson& s) { return s.Get("music").Get("level").IntOr(0, 255, -1) > 0; }},
        {"k104", "k104:wired",
         // Bars lit by the tone: brighter than the dim wash the visualizer
         // shows while it hears nothing (15 % of full).
         [](const SimJson& s) {
             const std::string& frame = s.Get("stream_frame").Text();
             bool bright = false;
             for (size_t at = 0; at + 1 < frame.size() && !bright; at += 2) bright = frame[at] >= '8';
             return s.Get("stream_starts").IntOr(0, 1 << 30, 0) > 0 && bright;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.board);
        ChildProcess app;
        OpenLighting(app, c.board);
        Pick(app, 7, 8);  // music
        bool moved = false;
        for (int attempt = 0; attempt < 5 && !moved; ++attempt) {
            ASSERT_NE(sound.Play(tone), nullptr);
            moved = WaitState(c.key, c.moved);
        }
        EXPECT_TRUE(moved) << BoardState(c.key).Write(1);
        EXPECT_EQ(app.Stop(), 0);
    }
}

// The option grid of the light show on the K87: each swatch clicked sets its
// part of the row, and the board holds it.
TEST_F(LightingWindowTest, OptionGridReachesTheK87) {
    ChildProcess app;
    OpenLighting(app, "k87");
    Pick(app, 8, 9);  // light show: brightness and the option grid
    ASSERT_TRUE(app.WaitForLine("tastra: event light-written", kWait));
    // The grid lies at (900, 460): swatches 30 wide every 36 pixels, one
    // row every 36 (speed, direction, style, colour, colour mode, tempo).
    auto option = [](int row, int index) {
        return std::pair{std::to_string(900 + index * 36 + 15), std::to_string(460 + row * 36 + 15)};
    };
    struct Case {
        int row, index;
        const char* field;
    };
    for (const Case& c : {Case{1, 2, "direction"}, Case{3, 5, "colour_index"}, Case{0, 1, "speed"}}) {
        SCOPED_TRACE(c.field);
        const auto [x, y] = option(c.row, c.index);
        ASSERT_EQ(Click(x, y), 0);
        EXPECT_TRUE(WaitState("k87:wired", [&](const SimJson& s) {
            return s.Get("light").Get("second").Get(c.field).IntOr(0, 255, -1) == c.index;
        })) << BoardState("k87:wired").Write(1);
    }
    EXPECT_EQ(app.Stop(), 0);
}

}  // namespace

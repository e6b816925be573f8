// The gallery's input page on a private Xvfb, driven with xdotool: typing
// into an edit field (with its one session begin and end), a dead key where
// the X server composes it, the combo's list closing on an outside click
// and choosing a row, a menu row posting its command once, and the colour
// wheel reporting its own image's colour while another window covers it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/TestEnv.h"
#include "ui/core/MImage.h"
#include "ui/core/SkinPath.h"

using testenv::ChildProcess;
using testenv::XvfbServer;

namespace {

class InputPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!x.Start()) GTEST_SKIP() << "Xvfb did not start";
        env = {"DISPLAY=" + x.Display(), "TASTRA_UI_HEADLESS=0", "SDL_VIDEODRIVER=x11", "LANG=C.UTF-8",
               "LC_ALL=C.UTF-8"};
        ASSERT_TRUE(
            gallery.Start({testenv::BinDir() + "/orbelui-gallery", "--page", "input", "--quit-after", "60000"}, env));
        ASSERT_TRUE(gallery.WaitForLine("ready", 15000));
    }
    int Xdo(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        return testenv::RunToEnd(argv, env);
    }
    void ClickAt(int px, int py) {
        ASSERT_EQ(Xdo({"mousemove", std::to_string(px), std::to_string(py), "sleep", "0.15", "click", "1"}), 0);
    }
    // Every stdout line until one starts with `marker` (included).
    std::vector<std::string> LinesUntil(const std::string& marker, int timeoutMs = 10000) {
        std::vector<std::string> lines;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::string line;
        while (std::chrono::steady_clock::now() < end) {
            if (!gallery.ReadLine(line, 200)) continue;
            lines.push_back(line);
            if (line.rfind(marker, 0) == 0) break;
        }
        return lines;
    }
    static int CountPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
        int n = 0;
        for (const auto& l : lines) n += l.rfind(prefix, 0) == 0;
        return n;
    }
    // Whether a shown window of that title exists, asked until it matches
    // `expected` or the time is up.
    bool WaitForWindow(const std::string& title, bool expected, int timeoutMs = 5000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const bool shown = Xdo({"search", "--onlyvisible", "--name", title}) == 0;
            if (shown == expected || std::chrono::steady_clock::now() >= end) return shown == expected;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    XvfbServer x;
    std::vector<std::string> env;
    ChildProcess gallery;
};

}  // namespace

TEST_F(InputPageTest, TypingIntoTheEditShowsTheTextAndOneSession) {
    // The edit field at (40, 120)-(300, 152).
    ClickAt(120, 136);
    ASSERT_EQ(Xdo({"sleep", "0.2", "type", "--delay", "40", "abc"}), 0);
    const auto typed = LinesUntil("text abc");
    ASSERT_EQ(CountPrefix(typed, "text abc"), 1);
    EXPECT_EQ(CountPrefix(typed, "notify 801 30"), 1);  // CN_EDIT_BEGIN
    // A click on an empty spot ends the session once.
    ClickAt(900, 600);
    ClickAt(120, 380);  // the pick button: a marker line after the end
    const auto after = LinesUntil("cover open");
    EXPECT_EQ(CountPrefix(after, "notify 801 29"), 1);  // CN_EDIT_END
    EXPECT_EQ(CountPrefix(after, "notify 801 30"), 0);
}

TEST_F(InputPageTest, ADeadKeyComposesWhereTheServerAllows) {
    if (testenv::RunToEnd({"setxkbmap", "-display", x.Display(), "-layout", "us", "-variant", "intl"}) != 0)
        GTEST_SKIP() << "no international layout on this X server";
    ClickAt(120, 136);
    ASSERT_EQ(Xdo({"sleep", "0.2", "key", "--delay", "60", "dead_acute", "e"}), 0);
    std::string line;
    bool composed = false;
    bool any = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!composed && std::chrono::steady_clock::now() < end) {
        if (!gallery.ReadLine(line, 200) || line.rfind("text ", 0) != 0) continue;
        any = true;
        composed = line == "text \xC3\xA9";
    }
    if (!any) GTEST_SKIP() << "the X server delivered no text for the dead key";
    EXPECT_TRUE(composed) << "last: " << line;
}

TEST_F(InputPageTest, ComboListClosesOnAnOutsideClickAndChoosesARow) {
    // The combo at (40, 40)-(240, 78); its list opens below it.
    ClickAt(120, 59);
    ASSERT_TRUE(WaitForWindow("ComboWnd", true));
    ClickAt(900, 600);
    EXPECT_TRUE(WaitForWindow("ComboWnd", false));
    // Open again and choose the third row (list from y 80, rows of 30
    // after a 6-pixel inset).
    ClickAt(120, 59);
    ASSERT_TRUE(WaitForWindow("ComboWnd", true));
    ClickAt(120, 80 + 6 + 2 * 30 + 15);
    const auto lines = LinesUntil("notify 800 2");
    EXPECT_EQ(lines.empty() ? "" : lines.back(), "notify 800 2 2");
    EXPECT_TRUE(WaitForWindow("ComboWnd", false));
}

TEST_F(InputPageTest, AMenuRowPostsItsCommandExactlyOnce) {
    ClickAt(120, 320);  // the menu button
    ASSERT_TRUE(gallery.WaitForLine("popup open", 10000));
    ASSERT_TRUE(WaitForWindow("Menu Window", true));
    // First row "Copy": the menu at (40, 340), rows from y 346.
    ClickAt(100, 346 + 17);
    EXPECT_TRUE(WaitForWindow("Menu Window", false));
    ClickAt(120, 380);  // marker
    const auto lines = LinesUntil("cover open");
    EXPECT_EQ(CountPrefix(lines, "menu 901 0"), 1);
    EXPECT_EQ(CountPrefix(lines, "menu "), 1);
}

TEST_F(InputPageTest, TheWheelReportsItsOwnImageUnderAnotherWindow) {
    auto wheel = MImage::FromFile(skin::SkinPath(u"img_circlepalette.png"));
    ASSERT_NE(wheel, nullptr);
    // The pick button covers the wheel with a window, then moves the thumb
    // to (420, 60) of the page, (40, 40) of the image; the pointer stays on
    // the button.
    ClickAt(120, 380);
    ASSERT_TRUE(gallery.WaitForLine("cover open", 10000));
    const auto lines = LinesUntil("color ");
    ASSERT_FALSE(lines.empty());
    const uint32_t argb = wheel->GetPixel(40, 40);
    char expected[16];
    std::snprintf(expected, sizeof expected, "color %02x%02x%02x", (argb >> 16) & 0xFF, (argb >> 8) & 0xFF,
                  argb & 0xFF);
    EXPECT_EQ(lines.back(), expected);
    ASSERT_TRUE(WaitForWindow("Loading Window", true));
}

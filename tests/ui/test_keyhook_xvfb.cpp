// The key hook and keyboard grab of macro recording on a private Xvfb,
// driven with xdotool through the gallery's "hook" page: keys typed while
// hooked reach the hook with the usage of their position and nothing else
// (no text, no key message); under a US and a French (AZERTY) keymap the
// same physical keys give the same usages and so the same recorded codes;
// a held key's auto-repeat is flagged and records one down step; while
// grabbed, keys reach no other X client (not even its shortcuts), and a grab
// another client holds is refused.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "macros/MacroRecorder.h"
#include "tests/support/Process.h"
#include "tests/support/TestEnv.h"

// Xlib's macros (None, Bool, Status...) come after every other header.
#include <X11/Xlib.h>
#include <X11/keysym.h>

using testenv::ChildProcess;
using testenv::XvfbServer;

namespace {

// Where the page's controls are (the window sits at 0,0: no window manager).
constexpr int kEditX = 100, kEditY = 56;
constexpr int kKeyFieldX = 100, kKeyFieldY = 120;
constexpr int kHookX = 100, kHookY = 190;
constexpr int kReleaseX = 300, kReleaseY = 190;

class KeyHookXvfbTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!x.Start()) GTEST_SKIP() << "Xvfb did not start";
        env = {"DISPLAY=" + x.Display(), "TASTRA_UI_HEADLESS=0", "SDL_VIDEODRIVER=x11", "LANG=C.UTF-8",
               "LC_ALL=C.UTF-8"};
    }
    // Sets the server's keymap, then starts the gallery under it.
    void StartGallery(const std::string& layout) {
        ASSERT_EQ(testenv::RunToEnd({"setxkbmap", "-display", x.Display(), layout}, env), 0)
            << "setxkbmap " << layout << " (x11-xkb-utils, scripts/install-deps.sh)";
        ASSERT_TRUE(
            gallery.Start({testenv::BinDir() + "/orbelui-gallery", "--page", "hook", "--quit-after", "60000"}, env));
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
    // Presses Hook and returns the "grab" line.
    std::string Hook() {
        ClickAt(kHookX, kHookY);
        std::string line;
        EXPECT_TRUE(gallery.WaitForLine("grab ", 5000, &line));
        return line;
    }
    // Presses Release; the lines printed meanwhile (up to "released").
    std::vector<std::string> Release() {
        ClickAt(kReleaseX, kReleaseY);
        return LinesUntil("released");
    }
    static std::vector<std::string> WithPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
        std::vector<std::string> out;
        for (const auto& l : lines)
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }

    XvfbServer x;
    std::vector<std::string> env;
    ChildProcess gallery;
};

// A second X client: a window of its own that reports the keys it gets.
class OtherClient {
public:
    explicit OtherClient(const std::string& display) {
        m_display = XOpenDisplay(display.c_str());
        if (!m_display) return;
        const int screen = DefaultScreen(m_display);
        m_window = XCreateSimpleWindow(m_display, RootWindow(m_display, screen), 700, 400, 200, 100, 0,
                                       BlackPixel(m_display, screen), WhitePixel(m_display, screen));
        XSelectInput(m_display, m_window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
        XSelectInput(m_display, DefaultRootWindow(m_display), KeyPressMask | KeyReleaseMask);
        XMapWindow(m_display, m_window);
        XSync(m_display, False);
        for (int i = 0; i < 100 && !Viewable(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ~OtherClient() {
        if (m_display) XCloseDisplay(m_display);
    }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    [[nodiscard]] bool Ok() const { return m_display && m_window; }
    bool Viewable() {
        XWindowAttributes a{};
        return XGetWindowAttributes(m_display, m_window, &a) && a.map_state == IsViewable;
    }
    // A passive grab of the key (any modifiers) on the root window.
    bool TakeShortcut(KeySym keysym) {
        const KeyCode code = XKeysymToKeycode(m_display, keysym);
        if (code == 0) return false;
        XGrabKey(m_display, code, AnyModifier, DefaultRootWindow(m_display), True, GrabModeAsync, GrabModeAsync);
        XSync(m_display, False);
        return true;
    }
    bool GrabKeyboard() {
        const int status = XGrabKeyboard(m_display, m_window, True, GrabModeAsync, GrabModeAsync, CurrentTime);
        XSync(m_display, False);
        return status == GrabSuccess;
    }
    void UngrabKeyboard() {
        XUngrabKeyboard(m_display, CurrentTime);
        XSync(m_display, False);
    }
    // Key presses that reached the window within waitMs (sooner once
    // `enough` have).
    int KeyPresses(int waitMs, int enough = 1 << 30) {
        int presses = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (std::chrono::steady_clock::now() < end && presses < enough) {
            while (XPending(m_display)) {
                XEvent e;
                XNextEvent(m_display, &e);
                if (e.type == KeyPress) ++presses;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return presses;
    }

private:
    Display* m_display = nullptr;
    Window m_window = 0;
};

}  // namespace

TEST_F(KeyHookXvfbTest, TheSameKeyPositionsGiveTheSameUsagesUnderUsAndAzerty) {
    struct Case {
        const char* layout;
        // The keysyms xdotool types: what the keys at the US positions of
        // A, Q, M, comma, 1 and keypad 7 (Num Lock off) give there.
        std::vector<std::string> keysyms;
    };
    const Case cases[] = {
        {"us", {"a", "q", "semicolon", "comma", "1", "KP_Home"}},
        {"fr", {"q", "a", "m", "semicolon", "ampersand", "KP_Home"}},
    };
    // Usages of those positions, and the codes the recorder makes of them.
    const std::vector<unsigned> wantUsages = {0x04, 0x14, 0x33, 0x36, 0x1E, 0x5F};
    const std::vector<int> wantVks = {'A', 'Q', 186, 188, '1', 103};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        StartGallery(c.layout);
        if (HasFatalFailure()) return;
        ClickAt(kEditX, kEditY);
        ASSERT_EQ(Hook(), "grab 1");
        std::vector<std::string> args = {"key", "--delay", "40"};
        args.insert(args.end(), c.keysyms.begin(), c.keysyms.end());
        ASSERT_EQ(Xdo(args), 0);
        const std::vector<std::string> lines = Release();
        EXPECT_TRUE(WithPrefix(lines, "text").empty()) << "a swallowed key typed text";
        EXPECT_TRUE(WithPrefix(lines, "keydown").empty());
        const std::vector<std::string> hooked = WithPrefix(lines, "hook ");
        ASSERT_EQ(hooked.size(), 2 * wantUsages.size());
        for (size_t i = 0; i < wantUsages.size(); ++i) {
            SCOPED_TRACE(c.keysyms[i]);
            unsigned usage = 0;
            int down = -1, repeat = -1;
            ASSERT_EQ(std::sscanf(hooked[2 * i].c_str(), "hook %u %d %d", &usage, &down, &repeat), 3);
            EXPECT_EQ(usage, wantUsages[i]);
            EXPECT_EQ(down, 1);
            EXPECT_EQ(repeat, 0);
            EXPECT_EQ(hooked[2 * i + 1], "hook " + std::to_string(usage) + " 0 0");
            EXPECT_EQ(MacroRecorder::VirtualKeyOfUsage(usage), wantVks[i]);
        }
        // Released: the keys type again.
        ClickAt(kEditX, kEditY);
        ASSERT_EQ(Xdo({"key", c.keysyms[0]}), 0);
        std::string text;
        EXPECT_TRUE(gallery.WaitForLine("text ", 5000, &text));
        EXPECT_EQ(text, "text " + c.keysyms[0]);
        gallery.Stop();
    }
}

TEST_F(KeyHookXvfbTest, AHeldKeyRepeatsAndRecordsOneDownStep) {
    StartGallery("us");
    ClickAt(kEditX, kEditY);
    ASSERT_EQ(Hook(), "grab 1");
    // Held past the server's auto-repeat delay (660 ms by default).
    ASSERT_EQ(Xdo({"keydown", "a", "sleep", "1.2", "keyup", "a"}), 0);
    const std::vector<std::string> lines = Release();
    EXPECT_TRUE(WithPrefix(lines, "text").empty());
    const std::vector<std::string> hooked = WithPrefix(lines, "hook ");
    ASSERT_GE(hooked.size(), 3u) << "the server repeats a held key";
    EXPECT_EQ(hooked.front(), "hook 4 1 0");
    EXPECT_EQ(hooked.back(), "hook 4 0 0");
    for (size_t i = 1; i + 1 < hooked.size(); ++i) EXPECT_EQ(hooked[i], "hook 4 1 1");

    // What the recorder makes of them: one down, one up.
    struct Sink : MacroRecorder::Sink {
        std::vector<MacroRecorder::Step> steps;
        void SetLastDelay(int ms) override { steps.back().delay = ms; }
        void AppendStep(const MacroRecorder::Step& step) override { steps.push_back(step); }
    } sink;
    MacroRecorder recorder(sink);
    recorder.Start(0, 2, 0);
    for (const std::string& line : hooked) {
        unsigned usage = 0;
        int down = 0, repeat = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "hook %u %d %d", &usage, &down, &repeat), 3);
        recorder.OnKey(usage, down != 0, repeat != 0);
    }
    recorder.Stop();
    ASSERT_EQ(sink.steps.size(), 2u);
    EXPECT_EQ(sink.steps[0].type, MacroRecorder::kStepKeyDown);
    EXPECT_EQ(sink.steps[0].value, 'A');
    EXPECT_EQ(sink.steps[1].type, MacroRecorder::kStepKeyUp);
    EXPECT_EQ(sink.steps[1].value, 'A');
}

TEST_F(KeyHookXvfbTest, WhileGrabbedKeysReachNoOtherClient) {
    StartGallery("us");
    OtherClient other(x.Display());
    ASSERT_TRUE(other.Ok());
    // The other client takes the key A as a desktop shortcut does (a
    // passive grab on the root window): it gets the key whoever has the
    // focus, unless a keyboard grab is active.
    ASSERT_TRUE(other.TakeShortcut(XK_a));
    ClickAt(kKeyFieldX, kKeyFieldY);
    ASSERT_EQ(Xdo({"key", "a"}), 0);
    EXPECT_EQ(other.KeyPresses(5000, 1), 1) << "without the grab the shortcut takes the key";

    ASSERT_EQ(Hook(), "grab 1");
    ASSERT_EQ(Xdo({"key", "--delay", "40", "a", "b", "a"}), 0);
    EXPECT_EQ(other.KeyPresses(1000), 0) << "the grab keeps the keys";
    const std::vector<std::string> lines = Release();
    EXPECT_EQ(WithPrefix(lines, "hook ").size(), 6u);
    EXPECT_TRUE(WithPrefix(lines, "keydown").empty());

    // Released: the shortcut has the key again.
    ASSERT_EQ(Xdo({"key", "a"}), 0);
    EXPECT_EQ(other.KeyPresses(5000, 1), 1);
}

TEST_F(KeyHookXvfbTest, AGrabAnotherClientHoldsIsRefused) {
    StartGallery("us");
    OtherClient other(x.Display());
    ASSERT_TRUE(other.Ok());
    ASSERT_TRUE(other.GrabKeyboard());
    EXPECT_EQ(Hook(), "grab 0");
    // Refused: no hook is left behind, the keys go where the grab says.
    ASSERT_EQ(Xdo({"key", "a"}), 0);
    EXPECT_EQ(other.KeyPresses(5000, 1), 1);
    other.UngrabKeyboard();
    EXPECT_EQ(Hook(), "grab 1");
    ASSERT_EQ(Xdo({"key", "a"}), 0);
    const std::vector<std::string> lines = Release();
    EXPECT_EQ(WithPrefix(lines, "hook ").size(), 2u);
}

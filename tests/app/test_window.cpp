// The real tastra with its window on a private Xvfb, driven with xdotool and
// with simulated boards plugged and unplugged through the single-instance
// socket. The program's event lines (TASTRA_EVENT_LOG) say what the window
// went through.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/SingleInstance.h"
#include "tests/support/Process.h"
#include "tests/support/TestEnv.h"
#include "tests/updater/TestHttpServer.h"
#include "tests/updater/ZipBuilder.h"

using testenv::ChildProcess;
using testenv::XvfbServer;

namespace {

constexpr int kWait = 15000;
// The window (1280 x 720) is centred on a screen of its size, so window and
// screen coordinates agree. The close button is at (w - 50, 20, w - 20, 50);
// the close prompt (360 x 200) is centred on the window, its choices at
// (30, 60) and (30, 95), its button at (w - 120, h - 50, w - 20, h - 20).
constexpr const char* kCloseX = "1245";
constexpr const char* kCloseY = "35";
constexpr const char* kExitChoiceX = "520";
constexpr const char* kExitChoiceY = "370";
constexpr const char* kHideChoiceY = "335";
constexpr const char* kPromptOkX = "750";
constexpr const char* kPromptOkY = "425";

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_x.Start(1280, 720)) GTEST_SKIP() << "Xvfb did not start";
        const std::string base = testenv::MakeTempDir("window");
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

    bool Start(ChildProcess& p, const std::string& simulate) {
        return p.Start({testenv::BinDir() + "/tastra", "--simulate", simulate}, m_env);
    }
    void SetExitMode(int mode) const {
        mkdir((m_base + "/config/Tastra").c_str(), 0700);
        testenv::WriteFile(m_base + "/config/Tastra/settings.ini", "exit_mode=" + std::to_string(mode) + "\r\n");
    }
    [[nodiscard]] std::string Settings() const { return testenv::ReadFile(m_base + "/config/Tastra/settings.ini"); }
    // Sends a line to the running program the way tastractl does.
    bool Send(const std::string& line) const {
        setenv("XDG_RUNTIME_DIR", (m_base + "/runtime").c_str(), 1);
        return SingleInstance::SendLine(u"Tastra", line);
    }
    int Xdo(std::vector<std::string> args) const {
        args.insert(args.begin(), "xdotool");
        return testenv::RunToEnd(args, m_env);
    }
    // The pointer comes from elsewhere, as a hand would bring it.
    int Click(const char* x, const char* y) const {
        return Xdo({"mousemove", "640", "600", "sleep", "0.1", "mousemove", x, y, "sleep", "0.2", "click", "1"});
    }
    // Waits until every line has come, in any order.
    static bool WaitForAll(ChildProcess& p, std::vector<std::string> lines) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
        std::string line;
        while (!lines.empty() && std::chrono::steady_clock::now() < end) {
            if (!p.ReadLine(line, kWait)) return false;
            std::erase(lines, line);
        }
        return lines.empty();
    }
    static int ExitCode(ChildProcess& p) {
        if (!p.Wait(std::chrono::milliseconds(kWait))) return -1;
        return WIFEXITED(p.ExitStatus()) ? WEXITSTATUS(p.ExitStatus()) : -1;
    }

    XvfbServer m_x;
    std::string m_base;
    std::vector<std::string> m_env;
};

TEST_F(WindowTest, NoBoardThenPlugAndUnplugSwitchesTheState) {
    ChildProcess app;
    ASSERT_TRUE(Start(app, "none"));
    ASSERT_TRUE(WaitForAll(app, {"tastra: event first-frame", "tastra: event status 61"}));

    ASSERT_TRUE(Send("sim plug k87"));
    ASSERT_TRUE(app.WaitForLine("tastra: event status 60", kWait));
    ASSERT_TRUE(app.WaitForLine("tastra: event tabs 1", kWait));
    ASSERT_TRUE(app.WaitForLine("tastra: event tab 1", kWait));
    ASSERT_TRUE(app.WaitForLine("tastra: event reloaded", kWait));

    ASSERT_TRUE(Send("sim unplug k87"));
    ASSERT_TRUE(app.WaitForLine("tastra: event status 61", kWait));

    // The session's termination request is an ordinary quit.
    EXPECT_EQ(app.Stop(), 0);
}

TEST_F(WindowTest, TabsFollowTheChosenPage) {
    ChildProcess app;
    ASSERT_TRUE(Start(app, "k104"));
    ASSERT_TRUE(app.WaitForLine("tastra: event reloaded", kWait));
    // The tab column: items of 80 x 80 from (1, 60); item 0 on top.
    ASSERT_EQ(Click("40", "100"), 0);
    ASSERT_TRUE(app.WaitForLine("tastra: event tab 0", kWait));
    ASSERT_EQ(Click("40", "180"), 0);
    ASSERT_TRUE(app.WaitForLine("tastra: event tab 1", kWait));
    EXPECT_EQ(app.Stop(), 0);
}

TEST_F(WindowTest, DeviceSelectorSwitchesTheBoard) {
    ChildProcess app;
    ASSERT_TRUE(Start(app, "k104,k87"));
    ASSERT_TRUE(app.WaitForLine("tastra: event reloaded", kWait));
    ASSERT_EQ(Click("40", "100"), 0);  // the home tab
    ASSERT_TRUE(app.WaitForLine("tastra: event tab 0", kWait));
    // The selector's rows from (460, 318), 50 pixels apart: K104, then K87.
    ASSERT_EQ(Click("646", "387"), 0);
    ASSERT_TRUE(app.WaitForLine("tastra: event device-selected 201", kWait));
    ASSERT_TRUE(app.WaitForLine("tastra: event reloaded", kWait));
    EXPECT_EQ(app.Stop(), 0);
}

TEST_F(WindowTest, ClosePromptStoresTheChoiceAndActsOnIt) {
    struct Case {
        const char* choiceY;
        const char* outcome;  // the event that follows the prompt
        int stored;
    };
    for (const Case& c :
         {Case{kHideChoiceY, "tastra: event minimised", 1}, Case{kExitChoiceY, "tastra: event quitting", 2}}) {
        SCOPED_TRACE(c.outcome);
        SetExitMode(0);
        ChildProcess app;
        ASSERT_TRUE(Start(app, "none"));
        ASSERT_TRUE(app.WaitForLine("tastra: event first-frame", kWait));
        ASSERT_EQ(Click(kCloseX, kCloseY), 0);
        ASSERT_TRUE(app.WaitForLine("tastra: event close-prompt", kWait));
        ASSERT_EQ(Click(kExitChoiceX, c.choiceY), 0);
        ASSERT_EQ(Click(kPromptOkX, kPromptOkY), 0);
        // Without a tray host a hidden window could not come back: it is
        // minimised instead.
        ASSERT_TRUE(app.WaitForLine(c.outcome, kWait));
        EXPECT_NE(Settings().find("exit_mode=" + std::to_string(c.stored) + "\r\n"), std::string::npos) << Settings();
        if (c.stored == 2)
            EXPECT_EQ(ExitCode(app), 0);
        else
            EXPECT_EQ(app.Stop(), 0);
    }
}

TEST_F(WindowTest, StoredExitModeActsWithoutAsking) {
    SetExitMode(2);
    ChildProcess app;
    ASSERT_TRUE(Start(app, "none"));
    ASSERT_TRUE(app.WaitForLine("tastra: event first-frame", kWait));
    ASSERT_EQ(Click(kCloseX, kCloseY), 0);
    ASSERT_TRUE(app.WaitForLine("tastra: event quitting", kWait));
    EXPECT_EQ(ExitCode(app), 0);
}

TEST_F(WindowTest, DismissedPromptOrPlugWhileItIsOpenKeepsTheProgram) {
    SetExitMode(0);
    ChildProcess app;
    ASSERT_TRUE(Start(app, "none"));
    ASSERT_TRUE(app.WaitForLine("tastra: event first-frame", kWait));
    // Escape dismisses the prompt: the close is cancelled.
    ASSERT_EQ(Click(kCloseX, kCloseY), 0);
    ASSERT_TRUE(app.WaitForLine("tastra: event close-prompt", kWait));
    ASSERT_EQ(Xdo({"key", "Escape"}), 0);
    ASSERT_TRUE(app.WaitForLine("tastra: event close-prompt-closed 2", kWait));
    // A board plugged while the prompt is open closes it, and the program
    // goes on to show the board.
    ASSERT_EQ(Click(kCloseX, kCloseY), 0);
    ASSERT_TRUE(app.WaitForLine("tastra: event close-prompt", kWait));
    ASSERT_TRUE(Send("sim plug k87"));
    EXPECT_TRUE(WaitForAll(app, {"tastra: event close-prompt-closed 2", "tastra: event status 60"}));
    EXPECT_TRUE(app.Running());
    EXPECT_EQ(Settings().find("exit_mode=1"), std::string::npos);
    EXPECT_EQ(app.Stop(), 0);
}

TEST_F(WindowTest, SecondStartRaisesTheFirstAndEnds) {
    ChildProcess app;
    ASSERT_TRUE(Start(app, "none"));
    ASSERT_TRUE(app.WaitForLine("tastra: event first-frame", kWait));
    ChildProcess second;
    ASSERT_TRUE(Start(second, "none"));
    EXPECT_EQ(ExitCode(second), 0);
    EXPECT_TRUE(app.WaitForLine("tastra: event raised", kWait));
    EXPECT_EQ(app.Stop(), 0);
}

TEST_F(WindowTest, SecondStartKeepsAnOpenPromptAboveTheRaisedWindow) {
    SetExitMode(0);
    ChildProcess app;
    ASSERT_TRUE(Start(app, "none"));
    ASSERT_TRUE(app.WaitForLine("tastra: event first-frame", kWait));
    ASSERT_EQ(Click(kCloseX, kCloseY), 0);
    ASSERT_TRUE(app.WaitForLine("tastra: event close-prompt", kWait));
    ChildProcess second;
    ASSERT_TRUE(Start(second, "none"));
    EXPECT_EQ(ExitCode(second), 0);
    ASSERT_TRUE(app.WaitForLine("tastra: event raised", kWait));
    // The prompt still takes the clicks: had the raised window covered it,
    // they would land on the window the prompt keeps disabled.
    ASSERT_EQ(Click(kExitChoiceX, kExitChoiceY), 0);
    ASSERT_EQ(Click(kPromptOkX, kPromptOkY), 0);
    EXPECT_TRUE(app.WaitForLine("tastra: event quitting", kWait));
    EXPECT_EQ(ExitCode(app), 0);
}

TEST_F(WindowTest, ReloadRequestReadsThePagesAgain) {
    ChildProcess app;
    ASSERT_TRUE(Start(app, "k87"));
    ASSERT_TRUE(app.WaitForLine("tastra: event reloaded", kWait));
    ASSERT_TRUE(Send("reload"));
    ASSERT_TRUE(app.WaitForLine("tastra: event reload-request", kWait));
    ASSERT_TRUE(app.WaitForLine("tastra: event reloaded", kWait));
    EXPECT_EQ(app.Stop(), 0);
}

TEST_F(WindowTest, DraggingTheCaptionMovesTheWindow) {
    ChildProcess app;
    ASSERT_TRUE(Start(app, "none"));
    ASSERT_TRUE(app.WaitForLine("tastra: event first-frame", kWait));
    std::string before, after;
    const std::vector<std::string> geometry = {"xdotool", "search", "--name", "^Tastra$", "getwindowgeometry"};
    ASSERT_EQ(testenv::RunProcess(geometry, &before, nullptr, m_env), 0);
    // A press on the caption, away from its controls, then a move.
    ASSERT_EQ(Xdo({"mousemove", "400",       "25",  "sleep",   "0.2",   "mousedown", "1",         "sleep",
                   "0.2",       "mousemove", "420", "45",      "sleep", "0.1",       "mousemove", "460",
                   "85",        "sleep",     "0.2", "mouseup", "1",     "sleep",     "0.3"}),
              0);
    ASSERT_EQ(testenv::RunProcess(geometry, &after, nullptr, m_env), 0);
    EXPECT_NE(before.find("Position: 0,0"), std::string::npos) << before;
    EXPECT_NE(after.find("Position: 60,60"), std::string::npos) << after;
    EXPECT_EQ(app.Stop(), 0);
}

TEST_F(WindowTest, DamagedFilesGiveAMessageNotACrash) {
    // The data root without its language files, and a database that is not
    // one: each says what is wrong in a message box, and the program runs.
    const std::string root = m_base + "/root";
    ASSERT_EQ(testenv::RunToEnd({"cp", "-r", testenv::DataRoot(), root}), 0);
    ASSERT_EQ(testenv::RunToEnd({"rm", "-r", root + "/language"}), 0);
    mkdir((m_base + "/data/Tastra Files").c_str(), 0700);
    mkdir((m_base + "/data/Tastra Files/db").c_str(), 0700);
    testenv::WriteFile(m_base + "/data/Tastra Files/db/Tastra K87_data_v1.db", std::string(4096, 'x'));
    m_env.push_back("TASTRA_DATA_ROOT=" + root);
    ChildProcess app;
    ASSERT_TRUE(Start(app, "none"));
    // One box at a time: the next shows once the first is closed.
    ASSERT_TRUE(app.WaitForLine("tastra: event fault-message", kWait));
    // The box (380 x 200) is centred on the window, its OK button at
    // (60, h - 40, w - 60, h - 10).
    ASSERT_EQ(Click("640", "435"), 0);
    ASSERT_TRUE(app.WaitForLine("tastra: event fault-message", kWait));
    EXPECT_TRUE(app.Running());
    EXPECT_EQ(app.Stop(), 0);
}

// The settings tab is the last of the column: (1, 604, 79, 674).
constexpr const char* kSettingsTabY = "640";

TEST_F(WindowTest, LanguageSwitchRelabelsTheWindowAndBack) {
    // Each page shown is saved as tab-<item>.png: the settings page in
    // English, in French, and in English again.
    const std::string shots = m_base + "/shots";
    mkdir(shots.c_str(), 0700);
    m_env.push_back("TASTRA_SCREENSHOT_DIR=" + shots);
    ChildProcess app;
    ASSERT_TRUE(Start(app, "k87"));
    ASSERT_TRUE(app.WaitForLine("tastra: event reloaded", kWait));
    auto showSettings = [&]() -> std::string {
        if (Click("40", "100") != 0 || !app.WaitForLine("tastra: event tab 0", kWait) ||
            !app.WaitForLine("tastra: event screenshot", kWait))
            return {};
        if (Click("40", kSettingsTabY) != 0 || !app.WaitForLine("tastra: event tab 5", kWait) ||
            !app.WaitForLine("tastra: event screenshot", kWait))
            return {};
        return testenv::ReadFile(shots + "/tab-5.png");
    };
    // The language list (100, 150, 300, 188) drops its two rows of 30
    // pixels below itself.
    auto choose = [&](const char* rowY, int language) {
        return Click("200", "169") == 0 && Click("200", rowY) == 0 &&
               app.WaitForLine("tastra: event language " + std::to_string(language), kWait);
    };
    const std::string english = showSettings();
    ASSERT_FALSE(english.empty());
    ASSERT_TRUE(choose("240", 1036));
    EXPECT_NE(Settings().find("LCID=1036"), std::string::npos) << Settings();
    const std::string french = showSettings();
    ASSERT_FALSE(french.empty());
    EXPECT_NE(english, french);
    ASSERT_TRUE(choose("210", 1033));
    EXPECT_NE(Settings().find("LCID=1033"), std::string::npos) << Settings();
    const std::string again = showSettings();
    // Back in English the page looks as it did.
    EXPECT_EQ(english, again);
    EXPECT_EQ(app.Stop(), 0);
}

TEST_F(WindowTest, FactoryResetResetsTheSimulatedBoard) {
    ChildProcess app;
    ASSERT_TRUE(Start(app, "k87"));
    ASSERT_TRUE(app.WaitForLine("tastra: event reloaded", kWait));
    ASSERT_EQ(Click("40", kSettingsTabY), 0);
    ASSERT_TRUE(app.WaitForLine("tastra: event tab 5", kWait));
    // The reset's wait dialog opens right after the confirmation box closed,
    // every time.
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(Click("200", "379"), 0);
        ASSERT_TRUE(app.WaitForLine("tastra: event message-box", kWait));
        // The box (380 x 200) is centred on the window; OK at (70, 160, 170,
        // 190).
        ASSERT_EQ(Click("565", "435"), 0);
        ASSERT_TRUE(
            WaitForAll(app, {"tastra: event wait-open", "tastra: event wait-closed", "tastra: event factory-reset"}));
        EXPECT_NE(testenv::ReadFile(m_base + "/sim-state.json").find("\"resets\": " + std::to_string(round)),
                  std::string::npos)
            << testenv::ReadFile(m_base + "/sim-state.json");
    }
    EXPECT_EQ(app.Stop(), 0);
}

TEST_F(WindowTest, ConfirmedUpdateStartsTheNativeInstallerAndTheProgramEnds) {
    // The data root names the test's server as the software folder; the
    // server publishes 1.0.1 against our 1.0.0, in a package whose installer
    // notes that it ran.
    testhttp::TestHttpServer server;
    const std::string marker = m_base + "/installed";
    const std::string zip = m_base + "/package.zip";
    ASSERT_TRUE(testzip::WriteZip(
        zip, {testzip::File("Keyboard-Software-1.0.1", "#!/bin/sh\necho \"$0\" > '" + marker + "'\n")}));
    server.Serve("/software/version", testhttp::Response{200, "1.0.1"});
    server.Serve("/software/Keyboard-Software-1.0.1.zip", testhttp::Response{200, testenv::ReadFile(zip)});
    const std::string root = m_base + "/root";
    ASSERT_EQ(testenv::RunToEnd({"cp", "-r", testenv::DataRoot(), root}), 0);
    std::string config = testenv::ReadFile(root + "/config.xml");
    const std::string published = "https://tastra.example.org/software/";
    const size_t at = config.find(published);
    ASSERT_NE(at, std::string::npos);
    config.replace(at, published.size(), server.BaseUrl() + "software/");
    testenv::WriteFile(root + "/config.xml", config);
    m_env.push_back("TASTRA_DATA_ROOT=" + root);

    ChildProcess app;
    ASSERT_TRUE(Start(app, "k87"));
    // The start-up check only marks the button.
    ASSERT_TRUE(WaitForAll(app, {"tastra: event reloaded", "tastra: event software-upgrade 1"}));
    EXPECT_EQ(0, server.RequestCount("/software/Keyboard-Software-1.0.1.zip"));
    ASSERT_EQ(Click("40", kSettingsTabY), 0);
    ASSERT_TRUE(app.WaitForLine("tastra: event tab 5", kWait));
    // The software button (100, 415, 300, 453), then the box's OK.
    ASSERT_EQ(Click("200", "434"), 0);
    ASSERT_TRUE(app.WaitForLine("tastra: event message-box", kWait));
    ASSERT_EQ(Click("565", "435"), 0);
    ASSERT_TRUE(app.WaitForLine("tastra: event quitting", kWait));
    EXPECT_EQ(ExitCode(app), 0);
    // The installer runs on alone; its note comes when it has run.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
    while (testenv::ReadFile(marker).empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(testenv::ReadFile(marker).find("temp/Keyboard-Software-1.0.1"), std::string::npos);
}

}  // namespace

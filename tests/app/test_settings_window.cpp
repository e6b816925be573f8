// The settings page of the real tastra on a private Xvfb, driven with
// xdotool: after a factory reset made through the window, the next start
// checks for updates against a server inside the test and only marks the
// buttons; nothing is downloaded and no installer runs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/TestEnv.h"
#include "tests/updater/TestHttpServer.h"
#include "tests/updater/ZipBuilder.h"

using testenv::ChildProcess;
using testenv::XvfbServer;

namespace {

constexpr int kWait = 20000;
// The window (1280 x 720) is centred on a screen of its size, so window and
// screen coordinates agree. The settings tab is the last of the column
// (1, 604, 79, 674); the factory reset button is (100, 360, 300, 398); a
// message box (380 x 200) is centred on the window with OK at (70, 160,
// 170, 190).
constexpr const char* kSettingsTabY = "640";
constexpr const char* kResetX = "200";
constexpr const char* kResetY = "379";
constexpr const char* kBoxOkX = "565";
constexpr const char* kBoxOkY = "435";

constexpr const char* kSoftwarePackage = "/software/Keyboard-Software-1.0.1.zip";
constexpr const char* kFirmwarePackage = "/firmware/k87/FirmwareUpdateTool-2a0.zip";

class SettingsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_x.Start(1280, 720)) GTEST_SKIP() << "Xvfb did not start";
        m_base = testenv::MakeTempDir("settings-window");
        for (const char* sub : {"/data", "/config", "/runtime"}) mkdir((m_base + sub).c_str(), 0700);
        m_env = {"DISPLAY=" + m_x.Display(),
                 "TASTRA_UI_HEADLESS=0",
                 "SDL_VIDEODRIVER=x11",
                 "TASTRA_EVENT_LOG=1",
                 "XDG_DATA_HOME=" + m_base + "/data",
                 "XDG_CONFIG_HOME=" + m_base + "/config",
                 "XDG_RUNTIME_DIR=" + m_base + "/runtime",
                 "DBUS_SESSION_BUS_ADDRESS=unix:path=" + m_base + "/no-bus",
                 "TASTRA_SIM_STATE=" + m_base + "/sim-state.json",
                 "LANG=en_US.UTF-8"};
    }

    // A copy of the data root whose software and firmware folders are on
    // the test's server.
    void UseServerFor(const std::string& root) {
        ASSERT_EQ(testenv::RunToEnd({"cp", "-r", testenv::DataRoot(), root}), 0);
        for (const auto& [file, from, to] :
             {std::tuple<std::string, std::string, std::string>{"/config.xml", "https://tastra.example.org/software/",
                                                                m_server.BaseUrl() + "software/"},
              {"/layouts/k87.xml", "https://tastra.example.org/firmware/k87/", m_server.BaseUrl() + "firmware/k87/"}}) {
            std::string text = testenv::ReadFile(root + file);
            const size_t at = text.find(from);
            ASSERT_NE(at, std::string::npos) << file;
            text.replace(at, from.size(), to);
            testenv::WriteFile(root + file, text);
        }
        m_env.push_back("TASTRA_DATA_ROOT=" + root);
    }
    // A package whose only program notes in `marker` that it ran.
    void ServePackage(const std::string& path, const std::string& program, const std::string& marker) {
        const std::string zip = m_base + "/" + program + ".zip";
        ASSERT_TRUE(testzip::WriteZip(zip, {testzip::File(program, "#!/bin/sh\necho \"$0\" > '" + marker + "'\n")}));
        m_server.Serve(path, testhttp::Response{200, testenv::ReadFile(zip)});
    }

    bool Start(ChildProcess& p) { return p.Start({testenv::BinDir() + "/tastra", "--simulate", "k87"}, m_env); }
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

    XvfbServer m_x;
    testhttp::TestHttpServer m_server;
    std::string m_base;
    std::vector<std::string> m_env;
};

TEST_F(SettingsWindowTest, AfterAFactoryResetTheNextStartOnlyMarksTheUpdateButtons) {
    // Newer software (1.0.1 against our 1.0.0) and newer firmware (0x2a0
    // against the board's 0x0203), each in a package whose program would
    // note that it ran.
    const std::string softwareRan = m_base + "/software-ran";
    const std::string firmwareRan = m_base + "/firmware-ran";
    m_server.Serve("/software/version", testhttp::Response{200, "1.0.1"});
    m_server.Serve("/firmware/k87/version", testhttp::Response{200, "2a0"});
    ServePackage(kSoftwarePackage, "Keyboard-Software-1.0.1", softwareRan);
    ServePackage(kFirmwarePackage, "FirmwareUpdateTool-2a0", firmwareRan);
    UseServerFor(m_base + "/root");
    const std::vector<std::string> marked = {"tastra: event reloaded", "tastra: event software-upgrade 1",
                                             "tastra: event firmware-upgrade 1"};

    {
        ChildProcess app;
        ASSERT_TRUE(Start(app));
        ASSERT_TRUE(WaitForAll(app, marked));
        ASSERT_EQ(Click("40", kSettingsTabY), 0);
        ASSERT_TRUE(app.WaitForLine("tastra: event tab 5", kWait));
        ASSERT_EQ(Click(kResetX, kResetY), 0);
        ASSERT_TRUE(app.WaitForLine("tastra: event message-box", kWait));
        ASSERT_EQ(Click(kBoxOkX, kBoxOkY), 0);
        ASSERT_TRUE(WaitForAll(app, {"tastra: event wait-closed", "tastra: event factory-reset"}));
        EXPECT_NE(testenv::ReadFile(m_base + "/sim-state.json").find("\"resets\": 1"), std::string::npos);
        EXPECT_EQ(app.Stop(), 0);
    }

    const int softwareChecks = m_server.RequestCount("/software/version");
    const int firmwareChecks = m_server.RequestCount("/firmware/k87/version");
    ChildProcess app;
    ASSERT_TRUE(Start(app));
    // The checks have answered once both buttons are marked.
    ASSERT_TRUE(WaitForAll(app, marked));
    EXPECT_LT(softwareChecks, m_server.RequestCount("/software/version"));
    EXPECT_LT(firmwareChecks, m_server.RequestCount("/firmware/k87/version"));
    EXPECT_EQ(0, m_server.RequestCount(kSoftwarePackage));
    EXPECT_EQ(0, m_server.RequestCount(kFirmwarePackage));
    EXPECT_FALSE(testenv::FileExists(softwareRan));
    EXPECT_FALSE(testenv::FileExists(firmwareRan));
    EXPECT_TRUE(app.Running());
    EXPECT_EQ(app.Stop(), 0);
    EXPECT_EQ(0, m_server.RequestCount(kSoftwarePackage) + m_server.RequestCount(kFirmwarePackage));
}

}  // namespace

// The update steps with a fake controller: version comparison, the software
// and firmware checks against an in-process server, the hand-over to a
// started program, and the failures that must leave the program running.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <mutex>

#include "tests/support/TestEnv.h"
#include "tests/updater/TestHttpServer.h"
#include "tests/updater/ZipBuilder.h"
#include "updater/Updater.h"
#include "updater/VersionText.h"

namespace {

using testhttp::Response;
using testhttp::TestHttpServer;
using updater::UpdateKind;

TEST(Versions, CompareAsNumbersPartByPart) {
    struct Case {
        const char16_t* current;
        const char16_t* latest;
        int expected;
    };
    // Parts compare as numbers, so 1.0.10 beats 1.0.9 and 1.10 beats 1.9. A different part count
    // is not comparable, "2.a" equals "2.0", and an 11-digit part still counts as newer than 1.
    const Case cases[] = {
        {u"1.0.1", u"1.0.2", updater::kLatestIsNewer},
        {u"1.0.10", u"1.0.9", updater::kCurrentIsNewer},
        {u"1.0", u"1.0.1", updater::kNotComparable},
        {u"1.0.1", u"1.0.1", updater::kVersionsEqual},
        {u"2.a", u"2.0", updater::kVersionsEqual},
        {u"1.9", u"1.10", updater::kLatestIsNewer},
        {u"", u"1", updater::kLatestIsNewer},
        {u"1.2b", u"1.3", updater::kLatestIsNewer},
        {u"99999999999", u"1", updater::kCurrentIsNewer},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, updater::CompareVersions(c.current, c.latest))
            << CString(c.current).ToUtf8() << " vs " << CString(c.latest).ToUtf8();
    }
}

TEST(Versions, OnlyShortPlainTextsAreUsable) {
    // The length cap follows from the cases: ten digits pass and eleven fail. Separators, spaces,
    // line ends, ';', backslash and non-ASCII letters are rejected.
    for (const char16_t* good : {u"1", u"1.0.2", u"1.0.2_beta", u"10-rc.1", u"0123456789"}) {
        EXPECT_TRUE(updater::IsUsableVersionText(good)) << CString(good).ToUtf8();
    }
    for (const char16_t* bad : {u"", u"1.0.2.3.4.5", u"12345678901", u".", u"..", u"../x", u"1/2", u"1.0 ", u"1.0\n",
                                u"1;rm", u"1\u00e9", u"a\\b"}) {
        EXPECT_FALSE(updater::IsUsableVersionText(bad)) << CString(bad).ToUtf8();
    }
}

// Records each callback as a string, in call order, so tests can compare the exact sequence, for
// example "software-status-1". QueryFirmwareVersion returns m_firmwareVersion, which defaults to
// -1.
class FakeHost : public updater::UpdaterHost {
public:
    void StopStartupTimer() override { Record("stop-timer"); }
    void SetUpgradeStatus(UpdateKind kind, int status) override {
        Record(std::string(kind == UpdateKind::Software ? "software" : "firmware") + "-status-" +
               std::to_string(status));
    }
    void QueueFirmwareUpdate() override { Record("queue-firmware"); }
    int QueryFirmwareVersion() override {
        Record("query-firmware");
        return m_firmwareVersion;
    }
    void CloseAllDevices() override { Record("close-all"); }
    void RescanDevices() override { Record("rescan"); }
    void EndProcess() override { Record("end"); }

    std::vector<std::string> Calls() {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // Searches a copy taken under the lock rather than the live list.
    bool Called(const std::string& call) {
        const auto calls = Calls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }

    int m_firmwareVersion = -1;

private:
    void Record(std::string call) {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
    }
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

// A program that notes its own path in `marker`, as the installer or tool
// inside a package.
std::string MarkerScript(const std::string& marker) {
    // The script writes $0, the path it was started by, plus a newline, which is why the tests
    // compare with a path + "\n".
    return "#!/bin/sh\necho \"$0\" > '" + marker + "'\n";
}

// Builds the archive in a temporary folder and returns its bytes, so the server can serve them as
// a body.
std::string ZipBytes(const std::vector<testzip::Entry>& entries) {
    const std::string path = testenv::MakeTempDir("zip") + "/p.zip";
    EXPECT_TRUE(testzip::WriteZip(path, entries));
    return testenv::ReadFile(path);
}

// Waits for a started child, so no test leaves a process behind; false when
// none was started.
bool ReapChild() {
    int status = 0;
    // With flag 0, waitpid blocks until some child exits. It returns -1 at once when there are no
    // children, which gives false.
    return waitpid(-1, &status, 0) > 0;
}

class UpdaterFlow : public ::testing::Test {
protected:
    // Fresh folders for every test, and the software source reports 1.0.1 as the current version.
    // The rescan delay of 0 keeps rescans from slowing the tests.
    void SetUp() override {
        m_temp = testenv::MakeTempDir("temp") + "/";
        m_program = testenv::MakeTempDir("program") + "/";
        m_marker = testenv::MakeTempDir("marker") + "/started";
        updater::TransferLimits limits;
        limits.timeouts.connectMs = 2000;
        limits.timeouts.lowSpeedSeconds = 2;
        m_updater = std::make_unique<updater::Updater>(m_host, nullptr, limits);
        m_updater->SetFolders(CString::FromUtf8(m_temp), CString::FromUtf8(m_program));
        m_updater->SetRescanDelay(std::chrono::milliseconds(0));
        m_updater->SetSoftwareSource(CString::FromUtf8(m_server.BaseUrl() + "sw/"), u"1.0.1");
        m_updater->SetFirmwareSource(CString::FromUtf8(m_server.BaseUrl() + "fw/"), u"tool.sh");
    }

    // Serves the version text and a package named Keyboard-Software-<version>.zip. Inside are a
    // marker script named like the installer and a readme.
    void ServeSoftware(const std::string& version) {
        m_server.Serve("/sw/version", Response{200, version});
        m_server.Serve(
            "/sw/Keyboard-Software-" + version + ".zip",
            Response{200, ZipBytes({testzip::File("Keyboard-Software-" + version + ".exe", MarkerScript(m_marker)),
                                    testzip::File("readme.txt", "notes")})});
    }

    TestHttpServer m_server;
    FakeHost m_host;
    // Declared after m_server and m_host, so it is destroyed before both.
    std::unique_ptr<updater::Updater> m_updater;
    std::string m_temp, m_program, m_marker;
};

TEST_F(UpdaterFlow, TheCheckOnlyMarksTheButtonForANewerVersion) {
    // A newer version marks the button; one with another number of parts
    // does not compare with ours and is no update. Nothing is downloaded.
    struct Case {
        const char16_t* current;
        bool marked;
    };
    // Published 1.0.2 against 1.0.1 marks status 1. Against 1.0 the part counts differ, so nothing
    // is marked, yet the latest text is stored either way.
    for (const Case& c : {Case{u"1.0.1", true}, Case{u"1.0", false}}) {
        SCOPED_TRACE(CString(c.current).ToUtf8());
        FakeHost host;
        updater::Updater updater(host, nullptr);
        updater.SetFolders(CString::FromUtf8(m_temp), CString::FromUtf8(m_program));
        updater.SetSoftwareSource(CString::FromUtf8(m_server.BaseUrl() + "sw/"), c.current);
        ServeSoftware("1.0.2");
        updater.CheckSoftwareVersion();
        EXPECT_EQ(c.marked, host.Called("software-status-1"));
        EXPECT_FALSE(host.Called("end"));
        EXPECT_EQ(CString(u"1.0.2"), updater.LatestSoftwareVersion());
    }
    // Neither check downloaded the package or started a program.
    EXPECT_EQ(0, m_server.RequestCount("/sw/Keyboard-Software-1.0.2.zip"));
    EXPECT_FALSE(ReapChild());
}

TEST_F(UpdaterFlow, AConfirmedInstallStartsTheNativeInstallerAndEnds) {
    ServeSoftware("1.0.2");
    m_updater->CheckSoftwareVersion();
    // The install downloads the package, unpacks it into the temp folder and starts the installer
    // from there. It then tells the host to end, removes the zip and keeps the other entries.
    const updater::InstallResult result = m_updater->InstallSoftwareUpdate();
    EXPECT_EQ(updater::InstallOutcome::Started, result.outcome);
    ASSERT_TRUE(ReapChild());
    EXPECT_EQ(m_temp + "Keyboard-Software-1.0.2.exe\n", testenv::ReadFile(m_marker));
    EXPECT_TRUE(m_host.Called("end"));
    EXPECT_FALSE(testenv::FileExists(m_temp + "Keyboard-Software-1.0.2.zip"));  // unpacked, then removed
    EXPECT_EQ("notes", testenv::ReadFile(m_temp + "readme.txt"));
}

TEST_F(UpdaterFlow, ADebianPackageGoesToTheDesktopsInstaller) {
    // A stand-in for xdg-open on PATH notes what it was given.
    const std::string bin = testenv::MakeTempDir("bin");
    testenv::WriteFile(bin + "/xdg-open", "#!/bin/sh\necho \"$1\" > '" + m_marker + "'\n");
    ::chmod((bin + "/xdg-open").c_str(), 0755);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The fake folder goes first on PATH so the updater finds it before any real xdg-open. The
    // original PATH is restored before the assertions, so a failing check cannot leave it changed.
    setenv("PATH", (bin + ":" + path).c_str(), 1);
    m_server.Serve("/sw/version", Response{200, "1.0.2"});
    m_server.Serve("/sw/Keyboard-Software-1.0.2.zip",
                   Response{200, ZipBytes({testzip::File("Keyboard-Software-1.0.2.deb", "!<arch>\n"),
                                           testzip::File("Keyboard-Software-1.0.2.exe", "MZ\x90\x00")})});
    m_updater->CheckSoftwareVersion();
    const updater::InstallResult result = m_updater->InstallSoftwareUpdate();
    setenv("PATH", path.c_str(), 1);
    // With both a .deb and an .exe inside, the .deb is passed to xdg-open by its full path, and
    // the host is told to end.
    EXPECT_EQ(updater::InstallOutcome::PackageOpened, result.outcome);
    ASSERT_TRUE(ReapChild());
    EXPECT_EQ(m_temp + "Keyboard-Software-1.0.2.deb\n", testenv::ReadFile(m_marker));
    EXPECT_TRUE(m_host.Called("end"));
}

TEST_F(UpdaterFlow, OlderOrUnusablePublishedVersionsChangeNothing) {
    // Older, equal, over-long, CR LF-ended, path-like and empty texts each cause no update. The
    // 1.0.9 against 1.0.10 case below shows the comparison is numeric.
    for (const std::string& published : {std::string("1.0.0"), std::string("1.0.1"), std::string("1.0.1.2.3.4"),
                                         std::string("1.0.2\r\n"), std::string("../../x"), std::string("")}) {
        SCOPED_TRACE(published);
        m_server.Serve("/sw/version", Response{200, published});
        m_updater->CheckSoftwareVersion();
    }
    m_updater->SetSoftwareSource(CString::FromUtf8(m_server.BaseUrl() + "sw/"), u"1.0.10");
    ServeSoftware("1.0.9");
    m_updater->CheckSoftwareVersion();
    EXPECT_FALSE(ReapChild());
    // Seven checks give exactly seven StopStartupTimer calls and nothing else. Every request asked
    // for the version file only.
    EXPECT_EQ(std::vector<std::string>(7, "stop-timer"), m_host.Calls());
    for (const std::string& request : m_server.Requests()) EXPECT_NE(std::string::npos, request.find("/sw/version"));
}

// The first half of a package holding the installer.
std::string TruncatedZip() {
    const std::string whole = ZipBytes({testzip::File("Keyboard-Software-1.0.2.exe", "#!/bin/sh\nexit 0\n")});
    // Half the bytes, cut at size / 2.
    return whole.substr(0, whole.size() / 2);
}

TEST_F(UpdaterFlow, APackageThatStartsNothingLeavesTheProgramRunning) {
    using updater::InstallOutcome;
    struct Case {
        const char* name;
        Response package;
        InstallOutcome outcome;
    };
    const Case cases[] = {
        {"404", Response{404, "<html>not here</html>"}, InstallOutcome::DownloadFailed},
        {"500", Response{500, "<html>oops</html>"}, InstallOutcome::DownloadFailed},
        {"truncated", Response{200, TruncatedZip()}, InstallOutcome::NotUnpacked},
        {"not a zip", Response{200, "<html>a portal page</html>"}, InstallOutcome::NotUnpacked},
        {"no installer inside", Response{200, ZipBytes({testzip::File("other.exe", "#!/bin/sh\n")})},
         InstallOutcome::NoProgram},
        {"windows installer",
         Response{200, ZipBytes({testzip::File("Keyboard-Software-1.0.2.exe", std::string("MZ\x90\0\3\0", 6))})},
         InstallOutcome::ForeignProgram},
    };
    // Each case uses its own host and updater, so the exact call list below covers only that case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        updater::Updater updater(host, nullptr);
        updater.SetFolders(CString::FromUtf8(m_temp), CString::FromUtf8(m_program));
        updater.SetSoftwareSource(CString::FromUtf8(m_server.BaseUrl() + "sw/"), u"1.0.1");
        m_server.Serve("/sw/version", Response{200, "1.0.2"});
        m_server.Serve("/sw/Keyboard-Software-1.0.2.zip", c.package);
        // An older installer of the same name, left by an earlier attempt,
        // is never what gets started.
        const std::string stale = m_temp + "Keyboard-Software-1.0.2";
        // The stale script is executable and named like the installer without an extension. It
        // must be removed and never started.
        testenv::WriteFile(stale, MarkerScript(m_marker));
        ::chmod(stale.c_str(), 0755);
        updater.CheckSoftwareVersion();
        const updater::InstallResult result = updater.InstallSoftwareUpdate();
        EXPECT_EQ(c.outcome, result.outcome);
        EXPECT_FALSE(result.Ended());
        // The only calls are the two from the check, so no failure told the host to end, and the
        // zip is removed every time.
        EXPECT_EQ((std::vector<std::string>{"stop-timer", "software-status-1"}), host.Calls());
        EXPECT_FALSE(testenv::FileExists(stale));
        EXPECT_FALSE(testenv::FileExists(m_temp + "Keyboard-Software-1.0.2.zip"));
        if (c.outcome == InstallOutcome::ForeignProgram) {
            EXPECT_EQ(CString::FromUtf8(m_temp), result.folder);
        }
    }
    EXPECT_FALSE(ReapChild());
    // Six cases, one download each.
    EXPECT_EQ(6, m_server.RequestCount("/sw/Keyboard-Software-1.0.2.zip"));
}

TEST_F(UpdaterFlow, FirmwareCheckReadsBothVersionsAsHexadecimalAndOnlyMarks) {
    struct Case {
        int keyboard;
        const char* published;
        bool newer;
    };
    // Both texts are read as hexadecimal, so "103" is 0x103, newer than 0x0102. "10A" beats
    // 0x0109, and -1, an over-long text or a dotted text never marks.
    const Case cases[] = {
        {0x0102, "103", true},          {0x0103, "103", false}, {0x0110, "103", false},
        {0x010A, "10a", false},  // as decimal digits "10a" read as 10: an update on every plug-in
        {0x0109, "10A", true},          {0x001a, "2", false},   {-1, "103", false},
        {0x0102, "12345678901", false}, {0x0102, "1.3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.keyboard) + " vs " + c.published);
        FakeHost host;
        host.m_firmwareVersion = c.keyboard;
        updater::Updater updater(host, nullptr);
        updater.SetFirmwareSource(CString::FromUtf8(m_server.BaseUrl() + "fw/"), u"tool.sh");
        m_server.Serve("/fw/version", Response{200, c.published});
        updater.CheckFirmwareVersion();
        EXPECT_EQ(c.newer, host.Called("firmware-status-1"));
        // The update itself waits for the user.
        EXPECT_FALSE(host.Called("queue-firmware"));
    }

    // Without a firmware url nothing is asked of the server or the keyboard.
    m_server.Serve("/fw/version", Response{200, "103"});
    // With a url the checked version is kept as "103". Clearing the url clears it and sends no
    // request.
    m_updater->CheckFirmwareVersion();
    EXPECT_EQ(CString(u"103"), m_updater->LatestFirmwareVersion());
    const size_t requests = m_server.Requests().size();
    m_updater->SetFirmwareSource(u"", u"tool.sh");
    m_updater->CheckFirmwareVersion();
    EXPECT_TRUE(m_updater->LatestFirmwareVersion().IsEmpty());
    EXPECT_EQ(requests, m_server.Requests().size());
}

TEST_F(UpdaterFlow, FirmwarePackageStartsTheToolInside) {
    m_host.m_firmwareVersion = 0x0102;
    m_server.Serve("/fw/version", Response{200, "103"});
    // The package name is FirmwareUpdateTool-<version>.zip, and the tool inside is started from
    // the temp folder.
    m_server.Serve("/fw/FirmwareUpdateTool-103.zip",
                   Response{200, ZipBytes({testzip::File("FirmwareUpdateTool-103.exe", MarkerScript(m_marker))})});
    m_updater->CheckFirmwareVersion();
    EXPECT_EQ(updater::InstallOutcome::Started, m_updater->InstallFirmwareUpdate().outcome);
    ASSERT_TRUE(ReapChild());
    EXPECT_EQ(m_temp + "FirmwareUpdateTool-103.exe\n", testenv::ReadFile(m_marker));
    EXPECT_TRUE(m_host.Called("end"));

    // Without a checked version there is no package name to ask for.
    FakeHost host;
    updater::Updater fresh(host, nullptr);
    fresh.SetFirmwareSource(CString::FromUtf8(m_server.BaseUrl() + "fw/"), u"tool.sh");
    // Without a check there is no version, so the install returns NoVersion before touching the
    // host.
    EXPECT_EQ(updater::InstallOutcome::NoVersion, fresh.InstallFirmwareUpdate().outcome);
    EXPECT_TRUE(host.Calls().empty());
}

TEST_F(UpdaterFlow, LocalFirmwareToolReleasesTheKeyboardAndStarts) {
    // Missing tool, or a name that climbs out of the firmware folder: nothing.
    testenv::WriteFile(m_program + "outside.sh", MarkerScript(m_marker));
    // A missing tool, a path climbing out of the firmware folder, an absolute path or an empty
    // name produce no host call at all.
    for (const char16_t* tool : {u"tool.sh", u"../outside.sh", u"/etc/hostname", u""}) {
        m_updater->SetFirmwareSource(u"", tool);
        m_updater->RunLocalFirmwareTool();
    }
    EXPECT_TRUE(m_host.Calls().empty());

    // A file that cannot run: keyboard released, then scanned again.
    mkdir((m_program + "firmware").c_str(), 0700);
    testenv::WriteFile(m_program + "firmware/broken.bin", std::string("\x01\x02garbage", 9));
    m_updater->SetFirmwareSource(u"", u"broken.bin");
    // The keyboard is released before the start attempt. When the file cannot run, the devices are
    // rescanned and the process is not ended.
    m_updater->RunLocalFirmwareTool();
    EXPECT_EQ((std::vector<std::string>{"close-all", "rescan"}), m_host.Calls());

    testenv::WriteFile(m_program + "firmware/tool.sh", MarkerScript(m_marker));
    m_updater->SetFirmwareSource(u"", u"tool.sh");
    m_updater->RunLocalFirmwareTool();
    ASSERT_TRUE(ReapChild());
    EXPECT_EQ(m_program + "firmware/tool.sh\n", testenv::ReadFile(m_marker));
    // A tool that starts releases the keyboard and ends the process without a rescan. It runs from
    // the firmware folder under the program folder.
    EXPECT_EQ((std::vector<std::string>{"close-all", "rescan", "close-all", "end"}), m_host.Calls());
}

}  // namespace

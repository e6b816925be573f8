// The key actions' launcher: web addresses go to xdg-open only with http or
// https; programs start only as existing executables at absolute paths, and
// no file's mode is ever changed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/Launcher.h"
#include "tests/support/TestEnv.h"

namespace {

using namespace std::chrono_literals;

// Waits until the started script has written its marker.
std::string WaitForFile(const std::string& path) {
    // Polls every 5 ms for up to 10 s and only returns once the text ends with a newline, so a
    // half-written marker is not taken; on timeout it returns an empty string, which fails the
    // caller's comparison.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end) {
        const std::string text = testenv::ReadFile(path);
        if (!text.empty() && text.back() == '\n') return text;
        std::this_thread::sleep_for(5ms);
    }
    return {};
}

TEST(Launcher, WebAddressesReachTheOpenerOnlyWithAWebScheme) {
    const std::string dir = testenv::MakeTempDir("launcher");
    const std::string marker = dir + "/opened";
    // The fake opener appends its first argument as a line to the marker; putting its folder first
    // on PATH makes the launcher find it before any system one.
    testenv::WriteFile(dir + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + marker + "'\n");
    chmod((dir + "/xdg-open").c_str(), 0755);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir + ":" + oldPath).c_str(), 1);
    auto launcher = CreateLauncher();
    // Refused: non-web schemes, a bare host, an empty string and a scheme with nothing after it.
    for (const char16_t* refused : {u"file:///etc/passwd", u"javascript:alert(1)", u"x.org", u"", u"http://"})
        EXPECT_FALSE(launcher->OpenWebAddress(refused)) << CString(refused).ToUtf8();
    // An uppercase scheme is accepted, and the address, space included, reaches the opener as one
    // argument.
    EXPECT_TRUE(launcher->OpenWebAddress(u"HTTPS://x.org/a b"));
    // PATH is restored right after the call, so only that call can see the fake opener.
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(WaitForFile(marker), "HTTPS://x.org/a b\n");
}

TEST(Launcher, ProgramsRunOnlyAsTheyAre) {
    const std::string dir = testenv::MakeTempDir("launcher");
    const std::string marker = dir + "/ran";
    const std::string program = dir + "/tool";
    testenv::WriteFile(program, "#!/bin/sh\necho ran > '" + marker + "'\n");
    const std::string plain = dir + "/notes.sh";
    testenv::WriteFile(plain, "#!/bin/sh\necho ran > '" + marker + "'\n");
    chmod(program.c_str(), 0755);
    chmod(plain.c_str(), 0644);
    auto launcher = CreateLauncher();
    // Refused: a file without execute permission, a relative name, a folder, a missing file and an
    // empty path.
    for (const std::string& path : {plain, std::string("tool"), dir, dir + "/missing", std::string()})
        EXPECT_FALSE(launcher->StartExecutable(CString::FromUtf8(path))) << path;
    // The refused plain file must still be 0644, showing no mode was changed on it.
    struct stat st {};
    ASSERT_EQ(0, stat(plain.c_str(), &st));
    EXPECT_EQ(0644u, st.st_mode & 0777);
    EXPECT_TRUE(launcher->StartExecutable(CString::FromUtf8(program)));
    EXPECT_EQ(WaitForFile(marker), "ran\n");
}

}  // namespace

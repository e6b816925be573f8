/*
 * Runs the tastra binary as a child process and checks how it starts, ends and names its files,
 * plus a few start-up functions called in this process. TastraProcess spawns the program with this
 * test's environment and the given variables replaced, keeps its standard output on a pipe and
 * gathers that output until an expected text shows up. StartupTest gives each test its own
 * temporary data, config, runtime and root folders, so one test's lock, socket and settings never
 * meet another's. The in-process tests change process-wide state with setenv and the name setters,
 * and ProductNameRules puts it back at its end.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/Startup.h"
#include "platform/Paths.h"
#include "tests/support/TestEnv.h"
#include "ui/core/Manager.h"

// The environment of this test process, copied into every child except the names the test
// overrides.
extern char** environ;

// Readable failure messages for the UTF-16 strings.
void PrintTo(const CString& text, std::ostream* out) {
    *out << '"' << text.ToUtf8() << '"';
}

namespace {

using namespace std::chrono_literals;
// Each wait below gets its own full 10 seconds; the limit is not shared between calls.
constexpr auto kPatience = 10s;

// A started tastra process with its standard output on a pipe.
class TastraProcess {
public:
    // If the pipe fails, the constructor returns with m_pid and m_out both -1, so Started is false
    // and WaitForOutput returns false at once.
    TastraProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
        int fds[2];
        // O_CLOEXEC keeps the read end out of the child; the dup2 copy onto descriptor 1 does not
        // carry that flag, so the child still writes to the pipe.
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        std::string exe = testenv::BinDir() + "/tastra";
        std::vector<std::string> argStore{exe};
        argStore.insert(argStore.end(), args.begin(), args.end());
        // The environment of this test with the given variables replaced.
        std::vector<std::string> envStore;
        // The name is the text before the first '='. Given {"LANG", "en_US.UTF-8"}, an inherited
        // LANG=C is dropped here and the new value is added below. An empty value such as LC_ALL
        // gives "LC_ALL=", which sets it to empty rather than removing it.
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            if (!env.count(entry.substr(0, entry.find('=')))) envStore.push_back(entry);
        }
        for (auto& [name, value] : env) envStore.push_back(name + "=" + value);
        // argv and envp point into argStore and envStore, which stay alive until posix_spawn has
        // returned.
        std::vector<char*> argv, envp;
        for (auto& a : argStore) argv.push_back(a.data());
        for (auto& e : envStore) envp.push_back(e.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        // The exe path is used as given, with no PATH search.
        if (posix_spawn(&m_pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // With the parent's write end closed, read returns 0 once the child's output closes, so
        // waits end early instead of running to kPatience.
        close(fds[1]);
        m_out = fds[0];
    }
    // After WaitForExit has reaped the child, m_pid is -1 and nothing is killed here.
    ~TastraProcess() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0) close(m_out);
    }

    // Waits until the output holds `text`; false after kPatience or at the
    // end of the output.
    bool WaitForOutput(const std::string& text) {
        if (m_out < 0) return false;
        auto deadline = std::chrono::steady_clock::now() + kPatience;
        // The search covers all output gathered so far, so a text split across two reads still
        // matches, and text seen in an earlier call returns true without reading.
        while (m_output.find(text) == std::string::npos) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{m_out, POLLIN, 0};
            // A timeout returns 0 from poll; a closed pipe wakes poll and then read returns 0
            // below, which also ends the wait.
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            char buf[256];
            ssize_t n = read(m_out, buf, sizeof buf);
            if (n <= 0) return false;
            m_output.append(buf, static_cast<size_t>(n));
        }
        return true;
    }

    // The exit code once the process has ended (128 + signal when killed);
    // -1 when it is still running after kPatience.
    int WaitForExit() {
        auto deadline = std::chrono::steady_clock::now() + kPatience;
        int status = 0;
        // Polls with WNOHANG every 10 ms so the wait can end at the deadline.
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) return -1;
            std::this_thread::sleep_for(10ms);
        }
        m_pid = -1;
        // The byte searched for is not expected in the output, so reading runs on until the output
        // ends or kPatience passes.
        WaitForOutput("\x01");  // collect what is left of the output
        // A child killed by SIGKILL (9) reports 128 + 9 = 137, which
        // KilledInstanceDoesNotBlockTheNextStart expects.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    void Signal(int signal) const { kill(m_pid, signal); }
    // After this, the child's later writes to standard output go to a pipe with no reader.
    void CloseOutput() {
        close(m_out);
        m_out = -1;
    }
    [[nodiscard]] bool Started() const { return m_pid > 0; }
    [[nodiscard]] const std::string& Output() const { return m_output; }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_output;
};

// The lines the program prints once it is up and when another start asks it to come forward.
constexpr char kStarted[] = "tastra: started";
constexpr char kRaised[] = "tastra: raise requested";

class StartupTest : public ::testing::Test {
protected:
    // An empty LC_ALL or LC_MESSAGES counts as unset in locale lookup, so LANG decides the
    // language.
    void SetUp() override {
        std::string base = testenv::MakeTempDir("session");
        for (const char* sub : {"/data", "/config", "/runtime", "/root"}) mkdir((base + sub).c_str(), 0700);
        m_env = {{"XDG_DATA_HOME", base + "/data"},
                 {"XDG_CONFIG_HOME", base + "/config"},
                 {"XDG_RUNTIME_DIR", base + "/runtime"},
                 {"TASTRA_DATA_ROOT", base + "/root"},
                 {"LC_ALL", ""},
                 {"LC_MESSAGES", ""},
                 {"LANG", "en_US.UTF-8"},
                 // The window opens offscreen: these tests are about start-up.
                 {"TASTRA_UI_HEADLESS", "1"}};
        m_base = base;
    }
    // The file lands in the folder that TASTRA_DATA_ROOT names for the child.
    void WriteConfig(const std::string& xml) const { testenv::WriteFile(m_base + "/root/config.xml", xml); }

    std::string m_base;
    std::map<std::string, std::string> m_env;
};

TEST_F(StartupTest, SecondStartRaisesTheFirstAndEnds) {
    TastraProcess first({}, m_env);
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(first.WaitForOutput(kStarted)) << first.Output();

    // Two extra starts show that the first instance still answers after it has handled one
    // request.
    for (int n = 0; n < 2; ++n) {
        TastraProcess second({}, m_env);
        EXPECT_EQ(second.WaitForExit(), 0);
        EXPECT_EQ(second.Output().find(kStarted), std::string::npos) << second.Output();
    }
    // Joining with a newline requires the two raise lines to come one right after the other.
    EXPECT_TRUE(first.WaitForOutput(std::string(kRaised) + "\n" + kRaised)) << first.Output();

    // A close by the session is a normal end.
    first.Signal(SIGTERM);
    EXPECT_EQ(first.WaitForExit(), 0);
}

TEST_F(StartupTest, LostOutputDoesNotEndTheFirstInstance) {
    // The session that started it has gone: announcing the raise request on
    // the closed output must not kill the program.
    TastraProcess first({}, m_env);
    ASSERT_TRUE(first.WaitForOutput(kStarted));
    first.CloseOutput();
    TastraProcess second({}, m_env);
    EXPECT_EQ(second.WaitForExit(), 0);
    // Gives the first instance time to handle the request and write to the closed pipe before
    // SIGTERM. Had that write ended it, WaitForExit would report a signal code instead of 0.
    std::this_thread::sleep_for(100ms);
    first.Signal(SIGTERM);
    EXPECT_EQ(first.WaitForExit(), 0);
}

TEST_F(StartupTest, KilledInstanceDoesNotBlockTheNextStart) {
    {
        TastraProcess crashed({}, m_env);
        ASSERT_TRUE(crashed.WaitForOutput(kStarted));
        crashed.Signal(SIGKILL);
        EXPECT_EQ(crashed.WaitForExit(), 128 + SIGKILL);
    }
    // SIGKILL leaves the lock and socket files behind, yet the next start below must still become
    // the first instance.
    EXPECT_TRUE(testenv::FileExists(m_env["XDG_RUNTIME_DIR"] + "/Tastra.lock"));
    EXPECT_TRUE(testenv::FileExists(m_env["XDG_RUNTIME_DIR"] + "/Tastra.sock"));

    TastraProcess next({}, m_env);
    ASSERT_TRUE(next.WaitForOutput(kStarted)) << next.Output();
    TastraProcess second({}, m_env);
    EXPECT_EQ(second.WaitForExit(), 0);
    EXPECT_TRUE(next.WaitForOutput(kRaised));
    next.Signal(SIGINT);
    EXPECT_EQ(next.WaitForExit(), 0);
    // After a SIGINT end the socket file is gone.
    EXPECT_FALSE(testenv::FileExists(m_env["XDG_RUNTIME_DIR"] + "/Tastra.sock"));
}

TEST_F(StartupTest, FirstRunStoresTheLanguageAndMakesTheDataFolder) {
    m_env["LANG"] = "de_DE.UTF-8";
    TastraProcess run({"--exit-after-start"}, m_env);
    EXPECT_EQ(run.WaitForExit(), 0);
    // Comparing the whole file requires exactly this single line, ending in CRLF.
    EXPECT_EQ(testenv::ReadFile(m_env["XDG_CONFIG_HOME"] + "/Tastra/settings.ini"), "LCID=1036\r\n");
    struct stat st {};
    EXPECT_EQ(stat((m_env["XDG_DATA_HOME"] + "/Tastra Files/db").c_str(), &st), 0);
}

TEST_F(StartupTest, ProductNameFromConfigNamesEveryFile) {
    // The software name in config.xml replaces "Tastra" in the lock, settings and data folder
    // names below.
    WriteConfig(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<config>\r\n<software name=\"Tastra Pro\" "
        "version=\"1.0\"/>\r\n</config>\r\n");
    TastraProcess first({}, m_env);
    ASSERT_TRUE(first.WaitForOutput(kStarted)) << first.Output();
    EXPECT_TRUE(testenv::FileExists(m_env["XDG_RUNTIME_DIR"] + "/Tastra Pro.lock"));
    EXPECT_TRUE(testenv::FileExists(m_env["XDG_CONFIG_HOME"] + "/Tastra Pro/settings.ini"));
    EXPECT_TRUE(testenv::FileExists(m_env["XDG_DATA_HOME"] + "/Tastra Pro Files/db"));
    first.Signal(SIGTERM);
    EXPECT_EQ(first.WaitForExit(), 0);
}

TEST_F(StartupTest, AutostartEntryStartsThisProgram) {
    // Points this process's config folder at the test's folder, so the autostart entry is written
    // there.
    setenv("XDG_CONFIG_HOME", m_env["XDG_CONFIG_HOME"].c_str(), 1);
    Manager::SetDeviceName(u"Tastra");
    paths::SetProductName(u"Tastra");
    const std::string exe = testenv::BinDir() + "/tastra";
    const std::string entry = m_env["XDG_CONFIG_HOME"] + "/autostart/Tastra.desktop";
    EXPECT_EQ(AutostartExecutable().ToUtf8(), exe);
    EXPECT_FALSE(IsAutostartEnabled());
    // The second round shows that enabling works again after disabling.
    for (int round = 0; round < 2; ++round) {
        SetAutostart(true);
        EXPECT_TRUE(IsAutostartEnabled());
        EXPECT_NE(testenv::ReadFile(entry).find("\nExec=" + exe + "\n"), std::string::npos);
        SetAutostart(false);
        EXPECT_FALSE(IsAutostartEnabled());
        EXPECT_FALSE(testenv::FileExists(entry));
    }
}

// In-process: what ReadProductName hands to the toolkit.
TEST_F(StartupTest, ProductNameRules) {
    // Saved so it can be restored at the end for later in-process tests.
    const std::string shippedRoot = testenv::DataRoot();
    setenv("TASTRA_DATA_ROOT", m_env["TASTRA_DATA_ROOT"].c_str(), 1);
    // name is what the device name becomes; pathName is the name used in file paths. An empty
    // name, a slash or ".." leaves the path name at Tastra.
    struct {
        const char* what;
        const char* xml;  // nullptr = no config.xml
        const char16_t* name;
        const char16_t* pathName;
    } cases[] = {
        {"named", "<config><software name=\"Keyboard &amp; Co\"/></config>", u"Keyboard & Co", u"Keyboard & Co"},
        {"no file", nullptr, u"Tastra", u"Tastra"},
        {"not XML", "\x01\x02 garbage <<", u"Tastra", u"Tastra"},
        {"cut off", "<config><software name=\"Half", u"Tastra", u"Tastra"},
        {"other root", "<configuration><software name=\"X\"/></configuration>", u"Tastra", u"Tastra"},
        {"no software", "<config><device/></config>", u"Tastra", u"Tastra"},
        // Shown as it is, but never used to build a path.
        {"no name attribute", "<config><software version=\"1\"/></config>", u"", u"Tastra"},
        {"name with a slash", "<config><software name=\"../../etc\"/></config>", u"../../etc", u"Tastra"},
        {"dot dot", "<config><software name=\"..\"/></config>", u"..", u"Tastra"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both names are reset, and the file removed, so one case's result never carries into the
        // next. The nullptr case then really sees no config.xml.
        Manager::SetDeviceName(u"Tastra");
        paths::SetProductName(u"Tastra");
        std::string path = m_env["TASTRA_DATA_ROOT"] + "/config.xml";
        unlink(path.c_str());
        if (c.xml) testenv::WriteFile(path, c.xml);
        ReadProductName();
        EXPECT_EQ(Manager::GetDeviceName(), CString(c.name));
        EXPECT_EQ(paths::PathProductName(), CString(c.pathName));
    }
    Manager::SetDeviceName(u"Tastra");
    paths::SetProductName(u"Tastra");
    setenv("TASTRA_DATA_ROOT", shippedRoot.c_str(), 1);
}

}  // namespace

// Each case gets a fresh empty data root. Exit code 2 must come with exactly one line on standard
// error, and the option wins over TASTRA_SIMULATE.
TEST(StartupDeviceLinkTest, SimulateListIsCheckedAtStart) {
    const std::string exe = testenv::BinDir() + "/tastra";
    struct Case {
        std::vector<std::string> args;
        std::string env;
        int exitCode;
    } cases[] = {
        {{"--simulate", "k87", "--exit-after-start"}, "", 0},
        {{"--simulate=k104,k68:receiver", "--exit-after-start"}, "", 0},
        {{"--simulate", "nosuch", "--exit-after-start"}, "", 2},
        {{"--exit-after-start"}, "TASTRA_SIMULATE=nosuch", 2},
        {{"--simulate", "k87", "--exit-after-start"}, "TASTRA_SIMULATE=nosuch", 0},  // the option wins
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{exe};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::vector<std::string> env{"TASTRA_DATA_ROOT=" + testenv::MakeTempDir("root")};
        // An empty string means the case adds no variable.
        if (!c.env.empty()) env.push_back(c.env);
        std::string out, err;
        EXPECT_EQ(testenv::RunProcess(argv, &out, &err, env), c.exitCode) << argv[1] << " " << c.env << ": " << err;
        if (c.exitCode == 2) {
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        }
    }
}

TEST(StartupOptionsTest, HelpVersionAndUnknownOptions) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* out;  // the start of the standard output
        bool oneErrorLine;
    } cases[] = {{{"--help"}, 0, "usage: tastra", false},
                 {{"--version"}, 0, "tastra ", false},
                 {{"--frobnicate"}, 2, "", true},
                 {{"extra"}, 2, "", true},
                 {{"--simulate", "k87", "--bogus", "--exit-after-start"}, 2, "", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        std::vector<std::string> argv = {testenv::BinDir() + "/tastra"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string out, err;
        EXPECT_EQ(testenv::RunProcess(argv, &out, &err), c.code);
        // rfind at position 0 is a starts-with test; an empty expected start always matches.
        EXPECT_EQ(out.rfind(c.out, 0), 0u) << out;
        if (c.oneErrorLine) {
            EXPECT_EQ(err.rfind("tastra: ", 0), 0u) << err;
            // The first newline must be the last character, so there is one line. An empty err
            // would pass this check, since size() - 1 wraps to npos, but it fails the check above.
            EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
            EXPECT_TRUE(out.empty()) << out;
        }
    }
}

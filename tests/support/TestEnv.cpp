/*
 * Helpers shared by the test programs: a per-process temporary root with uniquely numbered
 * subfolders, paths read from environment variables, whole-file reads and writes, and running a
 * child program to completion. The temporary root is stored here but assigned by the test main
 * before any test runs, so MakeTempDir only works after that. RunProcess captures the child's
 * stdout and stderr through pipes and returns its exit code.
 */
#include "tests/support/TestEnv.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testenv {

// Holds the root as a function-local static, so it is empty until the test main assigns it through
// the returned reference.
std::string& TempRootStorage() {
    static std::string root;
    return root;
}

const std::string& TempRoot() {
    return TempRootStorage();
}

std::string MakeTempDir(const std::string& hint) {
    // The counter is shared by all hints, so successive calls give names such as "catalogue-0",
    // then "buttonskin-1".
    static std::atomic<int> counter{0};
    std::string path = TempRoot() + "/" + hint + "-" + std::to_string(counter++);
    // The call throws rather than reuse a folder that already exists or cannot be made.
    if (mkdir(path.c_str(), 0700) != 0) throw std::runtime_error("mkdir failed: " + path);
    return path;
}

static std::string EnvOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    // A variable that is set but empty counts as unset, so the fallback is returned for both.
    return v && *v ? std::string(v) : fallback;
}

std::string DataRoot() {
    return EnvOr("TASTRA_DATA_ROOT", "");
}
std::string SourceDir() {
    return EnvOr("TASTRA_SOURCE_DIR", "");
}
std::string BinDir() {
    return EnvOr("TASTRA_BIN_DIR", "");
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream state covers both a failed open and a short write.
    if (!f) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    // A file that is missing or empty yields an empty string rather than an error.
    s << f.rdbuf();
    return s.str();
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

int RunProcess(const std::vector<std::string>& argv, std::string* out, std::string* err,
               const std::vector<std::string>& extraEnv) {
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    // Returns -1 before anything is spawned when either pipe cannot be made.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The extra variables replace those of the same name.
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        // Names are compared up to the first '=', so an entry such as "DISPLAY=" drops the
        // inherited DISPLAY and sets an empty one in its place.
        for (auto& x : extraEnv) replaced = replaced || nameOf(x) == nameOf(entry);
        if (!replaced) envStore.push_back(std::move(entry));
    }
    for (auto& e : extraEnv) envStore.push_back(e);
    std::vector<char*> env;
    for (auto& e : envStore) env.push_back(e.data());
    env.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    // Reads until end of file, which comes once every write end is closed; a null sink still
    // drains the pipe so the child never blocks on it.
    auto drain = [](int fd, std::string* sink) {
        char buf[4096];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0)
            if (sink) sink->append(buf, static_cast<size_t>(n));
        close(fd);
    };
    // stderr is read on its own thread while stdout is read here, so a child that fills one pipe
    // while the other is being waited on cannot stall both sides.
    std::thread errReader(drain, errPipe[0], err);
    drain(outPipe[0], out);
    errReader.join();
    // The write ends are already closed, so the drains above end even when the spawn failed.
    if (rc != 0) return -1;
    int status = 0;
    // Retries for as long as waitpid fails, for example when a signal interrupts it.
    while (waitpid(pid, &status, 0) < 0) {
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child killed by a signal reports 128 plus the signal number, so SIGKILL gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace testenv

// Launcher on posix_spawn: xdg-open for web addresses, the file itself for
// programs. A reaper thread collects each child so none is left a zombie.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <string>
#include <thread>

#include "platform/Launcher.h"

extern char** environ;

namespace {

bool HasWebScheme(const std::string& address) {
    auto starts = [&](const char* scheme) {
        const std::string s(scheme);
        if (address.size() <= s.size()) return false;
        for (size_t i = 0; i < s.size(); ++i)
            if (static_cast<char>(tolower(static_cast<unsigned char>(address[i]))) != s[i]) return false;
        return true;
    };
    return starts("http://") || starts("https://");
}

// Starts argv[0] (searched in PATH when search is set) with the default
// signal state in its own process group.
bool Spawn(const std::string& file, char* const argv[], bool search) {
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) return false;
    // The child gets an empty signal mask and every signal reset to default. A process group of 0
    // makes a new group whose id is the child's pid.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigfillset(&defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    // Without these flags posix_spawn ignores the mask, default and group attributes.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    pid_t pid = 0;
    const int error = search ? posix_spawnp(&pid, file.c_str(), nullptr, &attributes, argv, environ)
                             : posix_spawn(&pid, file.c_str(), nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return false;
    // One detached thread per child waits on that pid alone, so the exited child is reaped without
    // the caller waiting.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}

class SpawnLauncher final : public Launcher {
public:
    bool OpenWebAddress(const CString& address) override {
        const std::string url = address.ToUtf8();
        if (!HasWebScheme(url)) return false;
        std::string opener = "xdg-open";
        // The argument strings live in opener and url until Spawn returns; the new process image
        // takes its own copy of argv.
        char* argv[] = {opener.data(), const_cast<char*>(url.c_str()), nullptr};
        return Spawn(opener, argv, true);
    }

    bool StartExecutable(const CString& path) override {
        const std::string file = path.ToUtf8();
        struct stat st {};
        // Only an absolute path to an existing regular file that this user may execute is started.
        if (file.empty() || file[0] != '/' || stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            access(file.c_str(), X_OK) != 0)
            return false;
        // The program is given no arguments besides its own path as argv[0].
        char* argv[] = {const_cast<char*>(file.c_str()), nullptr};
        return Spawn(file, argv, false);
    }
};

}  // namespace

std::unique_ptr<Launcher> CreateLauncher() {
    return std::make_unique<SpawnLauncher>();
}

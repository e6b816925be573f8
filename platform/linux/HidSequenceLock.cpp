// The per-board sequence lock as an flock on
// $XDG_RUNTIME_DIR/tastra-board-VVVV-PPPP.lock (fallback
// /tmp/tastra-board-VVVV-PPPP-UID.lock).
#include "platform/HidSequenceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace hid {
namespace {

constexpr mode_t kLockFileMode = 0600;

std::string LockPath(uint16_t vendorId, uint16_t productId) {
    char name[64];
    std::snprintf(name, sizeof name, "tastra-board-%04X-%04X", static_cast<unsigned>(vendorId),
                  static_cast<unsigned>(productId));
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (runtime && runtime[0] == '/' && stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) {
        std::string base = runtime;
        if (base.back() != '/') base += '/';
        return base + name + ".lock";
    }
    return std::string("/tmp/") + name + "-" + std::to_string(getuid()) + ".lock";
}

class FlockSequenceLock final : public SequenceLock {
public:
    explicit FlockSequenceLock(int fd) : m_fd(fd) {}
    ~FlockSequenceLock() override {
        if (m_fd < 0) return;
        flock(m_fd, LOCK_UN);
        close(m_fd);
    }
    FlockSequenceLock(const FlockSequenceLock&) = delete;
    FlockSequenceLock& operator=(const FlockSequenceLock&) = delete;

private:
    int m_fd;
};

}  // namespace

std::unique_ptr<SequenceLock> LockBoardSequence(uint16_t vendorId, uint16_t productId, bool wait) {
    const std::string path = LockPath(vendorId, productId);
    // O_NOFOLLOW: a symbolic link planted in the shared /tmp fallback is not
    // followed into someone else's file.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kLockFileMode);
    if (fd < 0) return std::make_unique<FlockSequenceLock>(-1);
    int rc = 0;
    do {
        rc = flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return std::make_unique<FlockSequenceLock>(fd);
    const bool busy = errno == EWOULDBLOCK;
    close(fd);
    // A file system without flock must not stop the link.
    return busy ? nullptr : std::make_unique<FlockSequenceLock>(-1);
}

}  // namespace hid

/*
 * Writes go to a hidden temporary file beside the target, which is flushed, closed and renamed
 * over the target, and then the folder itself is flushed; any failure removes the temporary file
 * and reports the errno value. Reads open without blocking and check, on the opened descriptor,
 * that the file is a regular one no larger than the limit. They keep checking that limit while
 * reading, and clear the output on any error.
 */
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace atomicfile {
namespace {

// write may move fewer bytes than asked, so the rest is written in further calls. EINTR is
// retried; any other error returns false with errno still set for the caller.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Examples: "cfg/a.xml" gives "cfg", "/a.xml" gives "/" and "a.xml" gives ".".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

void SyncFolderOf(const std::string& path) {
    // Open failures are ignored: the rename this flushes has already succeeded.
    const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool WriteFile(const std::string& path, std::string_view bytes, unsigned mode, int* error) {
    int err = 0;
    // A path ending in "/" names a folder, not a file to replace.
    if (path.empty() || path.back() == '/') {
        if (error) *error = EINVAL;
        return false;
    }
    // Unique per process and call, so two threads never share a temporary;
    // hidden, so a folder listing does not show it while it is written.
    static std::atomic<unsigned> counter{0};
    const size_t slash = path.rfind('/');
    // The folder keeps its trailing slash, so "cfg/a.xml" written by process 1234 on its first
    // call uses "cfg/.a.xml.tmp-1234-0" in the same folder, and the rename stays within one file
    // system.
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string temp =
        folder + "." + name + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    // O_EXCL fails rather than reusing a leftover file, and O_NOFOLLOW refuses a symbolic link
    // planted at the temporary name.
    const int fd =
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, static_cast<mode_t>(mode));
    if (fd < 0) {
        if (error) *error = errno;
        return false;
    }
    bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    // errno is saved before close can overwrite it.
    if (!ok) err = errno;
    // A close error counts only when nothing failed earlier, so the first error is the one
    // reported.
    if (::close(fd) != 0 && ok) {
        err = errno;
        ok = false;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        err = errno;
        ok = false;
    }
    // The target has not been touched yet, so removing the temporary file is all the clean-up
    // needed.
    if (!ok) {
        ::unlink(temp.c_str());
        if (error) *error = err;
        return false;
    }
    // Flushing the folder makes the rename itself survive a power cut.
    SyncFolderOf(path);
    if (error) *error = 0;
    return true;
}

bool ReadFile(const std::string& path, size_t maxBytes, std::string* out, int* error) {
    out->clear();
    int err = 0;
    // O_NONBLOCK keeps a FIFO planted at the path from blocking the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        err = errno;
    } else {
        struct stat st {};
        // fstat on the opened descriptor checks the very file that is then read, not whatever the
        // path names later.
        if (::fstat(fd, &st) != 0) {
            err = errno;
        } else if (S_ISDIR(st.st_mode)) {
            err = EISDIR;
        } else if (!S_ISREG(st.st_mode)) {
            err = EINVAL;
        } else if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
            err = EFBIG;
        }
        char buf[8192];
        // The loop runs only when every check passed; an EINTR leaves err at 0 and reads again.
        while (err == 0) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n == 0) break;
            if (n < 0) {
                if (errno != EINTR) err = errno;
                continue;
            }
            out->append(buf, static_cast<size_t>(n));
            // The file may grow while it is read.
            if (out->size() > maxBytes) err = EFBIG;
        }
        ::close(fd);
    }
    // A partly read file is never handed out.
    if (err != 0) out->clear();
    if (error) *error = err;
    return err == 0;
}

}  // namespace atomicfile

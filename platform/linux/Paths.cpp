/*
 * Works out where the program reads and writes files: the executable's own folder, a data root
 * (TASTRA_DATA_ROOT, else a ../share/tastra/ folder beside the executable, else the executable's
 * folder), and per-user data and config folders taken from the XDG variables with HOME as
 * fallback. A product name shared between threads under a mutex names the per-user folders, but
 * only after it passes the checks for use as one path component. Folder trees are created top
 * down; private folders get mode 0700.
 */
#include "platform/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

namespace paths {
namespace {

constexpr char16_t kDefaultProductName[] = u"Tastra";
// Longest product name (UTF-8 bytes) used in file names: it must leave room
// for " Files", ".desktop" or "-<uid>.lock" within one path component.
constexpr size_t kMaxPathNameBytes = 200;

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string WithSlash(std::string s) {
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ExecutableFolder() {
    std::string buf(4096, '\0');
    // readlink writes no terminator, so the string is cut to the n bytes returned;
    // "/usr/bin/tastra" gives "/usr/bin/", and failure gives "./".
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return "./";
    buf.resize(static_cast<size_t>(n));
    auto slash = buf.rfind('/');
    return slash == std::string::npos ? "./" : buf.substr(0, slash + 1);
}

std::string HomeOr(const char* var, const char* underHome) {
    std::string v = Env(var);
    // The XDG rules ignore relative values.
    if (!v.empty() && v[0] == '/') return WithSlash(v);
    std::string home = Env("HOME");
    // With no HOME, "/tmp/" stands in as the home folder.
    if (home.empty()) home = "/tmp";
    return WithSlash(home) + underHome;
}

}  // namespace

CString ProgramFolder() {
    return CString::FromUtf8(ExecutableFolder());
}

CString DataRoot() {
    std::string root = Env("TASTRA_DATA_ROOT");
    if (!root.empty()) return CString::FromUtf8(WithSlash(root));
    std::string exe = ExecutableFolder();
    // The path is not collapsed: "/usr/bin/" yields "/usr/bin/../share/tastra/".
    std::string shared = exe + "../share/tastra/";
    if (IsDirectory(shared)) return CString::FromUtf8(shared);
    return CString::FromUtf8(exe);
}

// Backslashes become slashes, and leading or repeated slashes are dropped: "\a\\b/" becomes
// "a/b/". The trailing slash and any ".." stay.
CString NormalizeRelative(const CString& relative) {
    std::u16string out;
    out.reserve(static_cast<size_t>(relative.GetLength()));
    for (char16_t c : relative.str()) {
        if (c == u'\\') c = u'/';
        if (c == u'/' && (out.empty() || out.back() == u'/')) continue;
        out += c;
    }
    return CString(std::move(out));
}

CString DataPath(const CString& relative) {
    return DataRoot() + NormalizeRelative(relative);
}

namespace {

struct ProductNameState {
    std::mutex lock;
    CString name = kDefaultProductName;
};

ProductNameState& NameState() {
    // A function-local static is built on first use, with thread-safe initialisation, so the name
    // is ready before any other static needs it.
    static ProductNameState state;
    return state;
}

}  // namespace

void SetProductName(const CString& name) {
    std::lock_guard guard(NameState().lock);
    NameState().name = name;
}

CString ProductName() {
    std::lock_guard guard(NameState().lock);
    return NameState().name;
}

CString PathProductName() {
    CString name = ProductName();
    // Falls back to the default for an empty name, ".", "..", a name holding '/' or NUL, or more
    // than 200 UTF-8 bytes.
    if (name.IsEmpty() || name == u"." || name == u".." || name.Find(u'/') >= 0 || name.Find(u'\0') >= 0 ||
        name.ToUtf8().size() > kMaxPathNameBytes)
        return kDefaultProductName;
    return name;
}

CString DataFolder() {
    return CString::FromUtf8(HomeOr("XDG_DATA_HOME", ".local/share/")) + PathProductName() + u" Files/";
}

CString ConfigHome() {
    return CString::FromUtf8(HomeOr("XDG_CONFIG_HOME", ".config/"));
}

bool CreateFolderTree(const CString& path) {
    std::string p = path.ToUtf8();
    if (p.empty()) return false;
    if (IsDirectory(p)) return true;
    // Create every ancestor from the top down; errors are left to the final
    // check, which is what decides.
    for (size_t i = 1; i < p.size(); ++i) {
        if (p[i] == '/') mkdir(p.substr(0, i).c_str(), 0755);
    }
    // A trailing slash is fine: mkdir("/a/b/") reports EEXIST after the loop made "/a/b", and
    // IsDirectory decides.
    if (mkdir(p.c_str(), 0755) == 0 || errno == EEXIST) return IsDirectory(p);
    return false;
}

namespace {

constexpr mode_t kPrivateFolderMode = 0700;

bool CreatePrivateFolder(const std::string& path) {
    if (path.empty()) return false;
    if (::mkdir(path.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST) return false;
    struct stat info {};
    // lstat rejects a symlink, even one that points at a directory.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    // Group and other bits are cleared only on a folder the effective user owns. An existing
    // directory returns true whatever its owner or mode.
    if ((info.st_mode & 077) != 0 && info.st_uid == ::geteuid()) ::chmod(path.c_str(), kPrivateFolderMode);
    return true;
}

std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

bool CreatePrivateFolders(const CString& dataFolder, const CString& subFolder) {
    const std::string data = WithoutTrailingSlash(dataFolder.ToUtf8());
    const size_t slash = data.rfind('/');
    // The parent tree gets ordinary 0755 folders. A slash at index 0, as in "/x", means there is
    // no parent to create.
    if (slash != std::string::npos && slash > 0 && !CreateFolderTree(CString::FromUtf8(data.substr(0, slash))))
        return false;
    if (!CreatePrivateFolder(data)) return false;
    if (subFolder.IsEmpty()) return true;
    return CreatePrivateFolder(data + "/" + WithoutTrailingSlash(subFolder.ToUtf8()));
}

}  // namespace paths

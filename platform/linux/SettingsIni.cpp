#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/Settings.h"

namespace settings {
namespace {

// A settings file holds a handful of short values; a larger one is refused
// (never loaded, never replaced).
constexpr size_t kMaxSettingsBytes = 64 * 1024;
constexpr char kFileName[] = "settings.ini";

struct Entry {
    std::string name;
    std::string value;
};

enum class LoadResult { Missing, Loaded, Unreadable };

// The file's lines without their line ends, so a rewrite keeps every line
// the program does not own (comments, sections, unknown keys) as it was.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    }
    return lines;
}

// One lock for every read and read-modify-write of the file in this process.
std::mutex& FileLock() {
    static std::mutex lock;
    return lock;
}

std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return std::string(s.substr(b, e - b));
}

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

std::vector<Entry> Parse(std::string_view text) {
    std::vector<Entry> entries;
    while (!text.empty()) {
        size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        // Lines that are not "name=value" (garbage, a section header, a NUL
        // byte) are skipped: a damaged file loses only what is damaged.
        if (line.find('\0') != std::string_view::npos) continue;
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string name = Trim(line.substr(0, eq));
        if (name.empty() || name[0] == '[' || name[0] == ';' || name[0] == '#') continue;
        bool seen = false;
        for (auto& e : entries) seen = seen || SameName(e.name, name);
        if (!seen) entries.push_back({std::move(name), Trim(line.substr(eq + 1))});
    }
    return entries;
}

std::string FolderPath() {
    return (paths::ConfigHome() + paths::PathProductName()).ToUtf8() + "/";
}

LoadResult Load(std::vector<Entry>* entries, std::string* raw = nullptr) {
    entries->clear();
    std::string bytes;
    int error = 0;
    if (atomicfile::ReadFile(FolderPath() + kFileName, kMaxSettingsBytes, &bytes, &error)) {
        *entries = Parse(bytes);
        if (raw) *raw = std::move(bytes);
        return LoadResult::Loaded;
    }
    if (error == ENOENT) return LoadResult::Missing;
    // Unreadable, or too large to be ours (EFBIG): left alone either way.
    return LoadResult::Unreadable;
}

bool Store(const std::vector<std::string>& lines) {
    std::string folder = FolderPath();
    if (!paths::CreateFolderTree(CString::FromUtf8(folder))) return false;
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return atomicfile::WriteFile(folder + kFileName, bytes);
}

// The name of a "name=value" line before any section, empty otherwise.
std::string LineName(const std::string& line) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return "";
    std::string name = Trim(std::string_view(line).substr(0, eq));
    if (name.empty() || name[0] == '[' || name[0] == ';' || name[0] == '#') return "";
    return name;
}

bool FitsInLine(const std::string& s) {
    return s.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

}  // namespace

CString SettingsFilePath() {
    return CString::FromUtf8(FolderPath() + kFileName);
}

OpenResult Open() {
    std::lock_guard guard(FileLock());
    std::vector<Entry> entries;
    switch (Load(&entries)) {
        case LoadResult::Loaded:
            return OpenResult::Opened;
        case LoadResult::Unreadable:
            return OpenResult::Failed;
        case LoadResult::Missing:
            break;
    }
    return Store(std::vector<std::string>{}) ? OpenResult::Created : OpenResult::Failed;
}

bool ReadValue(const CString& name, CString* value) {
    std::string key = Trim(name.ToUtf8());
    std::lock_guard guard(FileLock());
    std::vector<Entry> entries;
    if (Load(&entries) != LoadResult::Loaded) return false;
    for (auto& e : entries) {
        if (SameName(e.name, key)) {
            *value = CString::FromUtf8(e.value);
            return true;
        }
    }
    return false;
}

bool WriteValue(const CString& name, const CString& text) {
    std::string key = Trim(name.ToUtf8());
    std::string value = text.ToUtf8();
    if (key.empty() || key.find('=') != std::string::npos || !FitsInLine(key) || !FitsInLine(value)) return false;
    std::lock_guard guard(FileLock());
    std::vector<Entry> entries;
    std::string raw;
    if (Load(&entries, &raw) == LoadResult::Unreadable) return false;
    // The value's own line is replaced where it is (the first of duplicates,
    // which is the one read); a new value is added at the end.
    std::vector<std::string> lines = SplitLines(raw);
    bool replaced = false;
    for (std::string& line : lines) {
        const std::string lineName = line.find('\0') == std::string::npos ? LineName(line) : std::string();
        if (SameName(lineName, key)) {
            line = lineName + "=" + value;  // the name keeps its spelling
            replaced = true;
            break;
        }
    }
    if (!replaced) lines.push_back(key + "=" + value);
    return Store(lines);
}

}  // namespace settings

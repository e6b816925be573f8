// Whole-file writes and bounded reads: the one way the program and its tools
// put a file on disk.
//
// A write goes to a temporary file in the target's folder, is flushed to
// disk, renamed over the target and the folder is flushed too, so a crash,
// a kill or a full disk leaves either the old file or the new one, never
// half of one, and no temporary file behind after a failure.
//
// A read takes a regular file of at most a given size: a FIFO, a device, a
// folder or a huge file at the path is a clear failure, never a hang.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace atomicfile {

// Mode of files holding what the user typed (macros, exports, settings).
inline constexpr unsigned kPrivateMode = 0600;
// Mode of files meant to be read by others (desktop entries, images).
inline constexpr unsigned kSharedMode = 0644;

// Replaces the file at path by bytes. The folder must exist. The new file
// gets mode (never more than the umask allows). False when any step failed;
// error then receives the errno value (ENOSPC, EACCES, EROFS ...), and the
// old file is left as it was.
[[nodiscard]] bool WriteFile(const std::string& path, std::string_view bytes, unsigned mode = kPrivateMode,
                             int* error = nullptr);

// Reads the regular file path, of at most maxBytes, into out. False when it
// is missing, not a regular file, unreadable or larger than maxBytes; error
// then receives the errno value (ENOENT, EFBIG when too large, EISDIR or
// EINVAL when not a regular file), and out is empty.
[[nodiscard]] bool ReadFile(const std::string& path, size_t maxBytes, std::string* out, int* error = nullptr);

// Flushes the folder holding path, so a rename or a new file in it survives
// a power cut.
void SyncFolderOf(const std::string& path);

}  // namespace atomicfile

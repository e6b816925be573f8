/*
 * Reads an entire file, capped at maxBytes, through the atomic-file reader.
 */
#include "platform/FileRead.h"

#include "platform/AtomicFile.h"

namespace files {

bool ReadWholeFile(const CString& path, size_t maxBytes, std::string* out) {
    return atomicfile::ReadFile(path.ToUtf8(), maxBytes, out);
}

}  // namespace files

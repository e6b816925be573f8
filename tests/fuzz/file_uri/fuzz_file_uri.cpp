// libFuzzer target for the file chooser's URI decoder: whatever the portal
// answers, the result is empty or an absolute path without NUL.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/linux/FileUri_p.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string uri(reinterpret_cast<const char*>(data), size);
    const std::string path = portal_uri::PathFromFileUri(uri);
    if (!path.empty() && (path[0] != '/' || path.find('\0') != std::string::npos)) std::abort();
    return 0;
}

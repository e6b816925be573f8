#include "platform/linux/FileUri_p.h"

namespace portal_uri {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string PathFromFileUri(const std::string& uri) {
    const std::string prefix = "file://";
    if (uri.compare(0, prefix.size(), prefix) != 0) return {};
    std::string path;
    for (size_t i = prefix.size(); i < uri.size(); ++i) {
        if (uri[i] != '%') {
            path += uri[i];
            continue;
        }
        // Exactly two hexadecimal digits; anything else is no URI of a file.
        const int high = i + 2 < uri.size() ? HexValue(uri[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(uri[i + 2]) : -1;
        if (low < 0) return {};
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    if (path.find('\0') != std::string::npos) return {};
    // A host part other than empty or localhost is not a local file.
    if (path.rfind("localhost/", 0) == 0) path.erase(0, 9);
    return !path.empty() && path[0] == '/' ? path : std::string();
}

}  // namespace portal_uri

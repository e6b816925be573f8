// The local path a file chooser answers with, from its "file://" URI.
#pragma once

#include <string>

namespace portal_uri {

// "file:///a%20b" -> "/a b", "file://localhost/a" -> "/a". Empty for any
// other scheme, a remote host, a relative path, a malformed escape and a
// path holding a NUL (which would name another file to the system calls).
[[nodiscard]] std::string PathFromFileUri(const std::string& uri);

}  // namespace portal_uri

// The two ways http::Get runs a transfer on Linux: libcurl in this process,
// or a short-lived helper process (tastra-http) that runs the same libcurl
// code and streams the answer back, so the long-running program never loads
// libcurl and the TLS libraries behind it.
#pragma once

#include <string>

#include "platform/Http.h"

namespace http {

// The file name of the helper, looked for beside the running executable.
inline constexpr const char* kHelperName = "tastra-http";

// True when `text` starts with the lowercase ASCII `prefix`, in any case.
bool StartsWithNoCase(const std::string& text, const char* prefix);

// The transfer through libcurl in the calling process (the helper's engine).
[[nodiscard]] int GetInProcess(const std::string& url, BodySink& sink, const Timeouts& timeouts);

// The transfer through the helper executable at `helper`: the same results
// and calls on `sink` as GetInProcess. kGetNoClient when it cannot start.
[[nodiscard]] int GetThroughHelper(const std::string& helper, const std::string& url, BodySink& sink,
                                   const Timeouts& timeouts);

// The helper's path: beside the running executable, else where the package
// installs it; empty when neither holds an executable one.
[[nodiscard]] std::string FindHelper();

// The helper's stream on its standard output: frames of a one-byte kind and
// a little-endian payload.
namespace frame {
inline constexpr char kStart = 'S';  // 8 bytes: the Content-Length (0 when absent)
inline constexpr char kData = 'D';   // 4 bytes of length (1..kChunkBytes), then the bytes
inline constexpr char kEnd = 'E';    // 4 bytes: the result code, signed
}  // namespace frame

}  // namespace http

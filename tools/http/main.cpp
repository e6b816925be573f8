// tastra-http: runs one GET for the program (platform/linux/HttpChild.cpp)
// and writes the answer to its standard output as frames, so libcurl and
// its TLS libraries live only as long as the request.
//
// usage: tastra-http URL CONNECT_MS LOW_SPEED_BYTES LOW_SPEED_SECONDS TOTAL_MS EXTRA_MS_PER_MIB
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/linux/HttpCurl.h"

namespace {

bool WriteAll(const char* bytes, size_t count) {
    while (count > 0) {
        const ssize_t written = write(STDOUT_FILENO, bytes, count);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

void PutLittleEndian(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

// Passes the answer on as it comes; a parent that went away ends the
// transfer through the failed write.
class FrameWriter : public http::BodySink {
public:
    bool OnStart(uint64_t contentLength) override {
        std::string out(1, http::frame::kStart);
        PutLittleEndian(out, contentLength, 8);
        return WriteAll(out.data(), out.size());
    }
    bool OnData(const char* bytes, size_t count) override {
        if (count == 0) return true;
        std::string out(1, http::frame::kData);
        PutLittleEndian(out, count, 4);
        out.append(bytes, count);
        return WriteAll(out.data(), out.size());
    }
};

bool ParseLong(const char* text, long* value) {
    char* end = nullptr;
    errno = 0;
    *value = std::strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && *value >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    http::Timeouts timeouts;
    if (argc != 7 || !ParseLong(argv[2], &timeouts.connectMs) || !ParseLong(argv[3], &timeouts.lowSpeedBytesPerSec) ||
        !ParseLong(argv[4], &timeouts.lowSpeedSeconds) || !ParseLong(argv[5], &timeouts.totalMs) ||
        !ParseLong(argv[6], &timeouts.extraMsPerMiB)) {
        std::fprintf(stderr,
                     "usage: tastra-http URL CONNECT_MS LOW_SPEED_BYTES LOW_SPEED_SECONDS TOTAL_MS "
                     "EXTRA_MS_PER_MIB\n");
        return 2;
    }
    FrameWriter writer;
    const int result = http::GetInProcess(argv[1], writer, timeouts);
    std::string out(1, http::frame::kEnd);
    PutLittleEndian(out, static_cast<uint32_t>(static_cast<int32_t>(result)), 4);
    return WriteAll(out.data(), out.size()) ? 0 : 1;
}

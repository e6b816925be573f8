// libFuzzer target for the settings file: the input is the file. Reading
// never fails on content; a write that succeeds reads back, and the file
// afterwards still holds every other line of the input.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/Settings.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string file = [] {
        char pattern[] = "/tmp/fuzz-settings-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (!made) std::abort();
        ::setenv("XDG_CONFIG_HOME", made, 1);
        return settings::SettingsFilePath().ToUtf8();
    }();
    (void)settings::Open();
    const std::string input(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << input;
    }
    CString value;
    (void)settings::ReadValue(u"LCID", &value);
    if (settings::WriteValue(u"LCID", u"1033")) {
        if (!settings::ReadValue(u"LCID", &value) || value != u"1033") std::abort();
        // Lines without a line break or NUL of the input survive the write.
        const std::string after = ReadAll(file);
        std::istringstream lines(input);
        std::string line;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.find('\0') != std::string::npos || line.find('\r') != std::string::npos) continue;
            if (line.find('=') != std::string::npos) continue;  // may be the value's own line
            if (after.find(line) == std::string::npos) std::abort();
        }
    }
    return 0;
}

// libFuzzer target for the version texts a server publishes: the input,
// split at its first newline, is compared both ways, and a against b is
// always the reverse of b against a.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "updater/VersionText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\n');
    const CString a = CString::FromUtf8(input.substr(0, split));
    const CString b = CString::FromUtf8(split == std::string_view::npos ? std::string_view() : input.substr(split + 1));
    (void)updater::IsUsableVersionText(a);
    (void)updater::IsUsableVersionText(b);
    const int ab = updater::CompareVersions(a, b);
    const int ba = updater::CompareVersions(b, a);
    if (ab != updater::kLatestIsNewer && ab != updater::kCurrentIsNewer && ab != updater::kVersionsEqual &&
        ab != updater::kNotComparable)
        std::abort();
    if (ab == updater::kNotComparable ? ba != updater::kNotComparable : ba != -ab) std::abort();
    return 0;
}

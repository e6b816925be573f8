// tastra-catalogue DATA_ROOT WHAT
//
// Reads the device catalogue (DATA_ROOT/config.xml) with the program's own
// reader and writes what the build and the packages derive from it:
//
//   udev-rules   the rules that let the user at the seat open each
//                catalogued board (TAG+="uaccess" on its hidraw nodes)
//   modaliases   AppStream <modalias> lines, one per connection of a board
//   models       the layout names, one per line (shell completion, --help)
//   keyboards    a Markdown table of the supported keyboards (README)
//
// Exit code: 0 written, 1 the catalogue could not be read, 2 usage error.
// Output goes to stdout; the build writes it to a temporary file and renames.
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/KeyboardCatalogue.h"

namespace {

constexpr int kExitWritten = 0;
constexpr int kExitUnreadable = 1;
constexpr int kExitUsage = 2;

// A connection of the catalogue as the kernel names it.
constexpr int kModeWired = 0;
constexpr int kModeReceiver = 1;
constexpr int kModeBluetooth = 2;
constexpr int kLargestId = 0xFFFF;

bool UsableIds(const KeyboardEntry& mode) {
    return mode.vendorId > 0 && mode.vendorId <= kLargestId && mode.productId > 0 && mode.productId <= kLargestId;
}

std::string Hex4(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
    return text;
}

std::string Hex8(int value) {
    char text[12];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
    return text;
}

const char* ConnectionName(int mode) {
    switch (mode) {
        case kModeWired:
            return "USB cable";
        case kModeReceiver:
            return "wireless receiver";
        case kModeBluetooth:
            return "Bluetooth";
        default:
            return "other";
    }
}

// The kernel names a HID device BBBB:VVVV:PPPP.NNNN whatever the bus, so one
// rule per vendor/product id covers the cable, the receiver and Bluetooth.
void WriteUdevRules(const std::vector<KeyboardEntry>& modes) {
    std::printf("# Tastra: lets the user at the seat open the keyboards Tastra supports.\n");
    std::printf("# Generated from the device catalogue at build time; do not edit.\n");
    std::set<std::pair<int, int>> written;
    for (const auto& mode : modes) {
        if (!UsableIds(mode)) {
            std::fprintf(stderr, "tastra-catalogue: skipping %s: no usable vendor and product id\n",
                         mode.name.ToUtf8().c_str());
            continue;
        }
        if (!written.insert({mode.vendorId, mode.productId}).second) continue;
        std::printf("SUBSYSTEM==\"hidraw\", KERNELS==\"*:%s:%s.*\", TAG+=\"uaccess\"\n", Hex4(mode.vendorId).c_str(),
                    Hex4(mode.productId).c_str());
    }
}

// Software centres match hardware by modalias: the USB device for a cable or
// a receiver, the HID device on the Bluetooth bus (0005) otherwise.
void WriteModaliases(const std::vector<KeyboardEntry>& modes) {
    std::set<std::string> written;
    for (const auto& mode : modes) {
        if (!UsableIds(mode)) continue;
        std::string alias;
        if (mode.modeValue == kModeBluetooth)
            alias = "hid:b0005g*v" + Hex8(mode.vendorId) + "p" + Hex8(mode.productId);
        else
            alias = "usb:v" + Hex4(mode.vendorId) + "p" + Hex4(mode.productId) + "d*";
        if (written.insert(alias).second) std::printf("    <modalias>%s</modalias>\n", alias.c_str());
    }
}

void WriteModels(const std::vector<KeyboardEntry>& keyboards) {
    std::set<std::string> written;
    for (const auto& keyboard : keyboards) {
        const std::string name = keyboard.layoutName.ToUtf8();
        if (!name.empty() && written.insert(name).second) std::printf("%s\n", name.c_str());
    }
}

void WriteKeyboardTable(const std::vector<KeyboardEntry>& keyboards, const std::vector<KeyboardEntry>& modes) {
    std::printf("| Keyboard | Model | Connections | Vendor:product ids |\n|---|---|---|---|\n");
    for (const auto& keyboard : keyboards) {
        std::string connections, ids;
        for (const auto& mode : modes) {
            if (mode.deviceType != keyboard.deviceType || !UsableIds(mode)) continue;
            if (!connections.empty()) connections += ", ", ids += ", ";
            connections += ConnectionName(mode.modeValue);
            ids += Hex4(mode.vendorId) + ":" + Hex4(mode.productId);
        }
        std::printf("| %s | `%s` | %s | %s |\n", keyboard.name.ToUtf8().c_str(), keyboard.layoutName.ToUtf8().c_str(),
                    connections.c_str(), ids.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::map<std::string, int> kinds = {{"udev-rules", 0}, {"modaliases", 1}, {"models", 2}, {"keyboards", 3}};
    if (argc != 3 || kinds.count(argv[2]) == 0) {
        std::fprintf(stderr, "usage: tastra-catalogue DATA_ROOT udev-rules|modaliases|models|keyboards\n");
        return kExitUsage;
    }
    KeyboardCatalogue catalogue;
    catalogue.SetDataRoot(CString::FromUtf8(argv[1]));
    if (!catalogue.ReadDeviceCatalogue()) {
        std::fprintf(stderr, "tastra-catalogue: cannot read %s/config.xml\n", argv[1]);
        return kExitUnreadable;
    }
    switch (kinds.at(argv[2])) {
        case 0:
            WriteUdevRules(catalogue.ModeList());
            break;
        case 1:
            WriteModaliases(catalogue.ModeList());
            break;
        case 2:
            WriteModels(catalogue.KeyboardList());
            break;
        default:
            WriteKeyboardTable(catalogue.KeyboardList(), catalogue.ModeList());
            break;
    }
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kExitWritten : kExitUnreadable;
}

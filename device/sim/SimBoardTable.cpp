/*
 * Holds the fixed table of boards the simulator can present and parses the --simulate list into
 * copies of its entries. Each list item is a model followed by colon-separated words. A mode word
 * picks which table entry is copied, and a fault word sets refuse or openError on that copy only.
 * The table is a function-local static, built on first use and shared by every later call.
 */
#include "device/sim/SimBoardTable.h"

#include <algorithm>
#include <cerrno>

#include "device/DeviceReports.h"

namespace device::sim {
namespace {

constexpr uint16_t kVendorId = 0x1209;
constexpr uint16_t kGenericDesktop = 0x01, kKeyboardUsage = 0x06;
constexpr uint16_t kConsumerPage = 0x0C, kConsumerControl = 0x01;

// A USB board: boot keyboard, media keys, vendor interface 2 and, for the
// first family, the control interface 3.
std::vector<SimInterfaceSpec> UsbInterfaces(bool withControl) {
    std::vector<SimInterfaceSpec> list = {{0, kGenericDesktop, kKeyboardUsage},
                                          {1, kConsumerPage, kConsumerControl},
                                          {2, kVendorUsagePage, kVendorUsage}};
    if (withControl) list.push_back({3, kVendorUsagePage, kVendorUsage});
    return list;
}

std::vector<SimInterfaceSpec> BluetoothInterfaces() {
    return {{-1, kGenericDesktop, kKeyboardUsage},
            {-1, kConsumerPage, kConsumerControl},
            {-1, kVendorUsagePage, kVendorUsage}};
}

// Used only in the missing-connection message. Every model in the table has a wired entry, so that
// message is reached only for receiver or Bluetooth, and the empty case never shows.
const char* ModeSuffix(int mode) {
    switch (mode) {
        case kConnReceiver:
            return "receiver";
        case kConnBluetooth:
            return "bluetooth";
        default:
            return "";
    }
}

}  // namespace

// Each row gives model, mode, vendor id, product id, product string, device type, release number,
// firmware version and interfaces. Only k104, device type 100, gets control interface 3.
const std::vector<SimBoardSpec>& SimBoardTable() {
    static const std::vector<SimBoardSpec> table = {
        {"k104", kConnWired, kVendorId, 0x0001, u"Tastra K104", 100, 0x0100, 0x0105, UsbInterfaces(true)},
        {"k87", kConnWired, kVendorId, 0x0002, u"Tastra K87", 201, 0x0100, 0x0203, UsbInterfaces(false)},
        {"k87", kConnReceiver, kVendorId, 0x0003, u"Tastra K87", 201, 0x0100, 0x0203, UsbInterfaces(false)},
        {"k87", kConnBluetooth, kVendorId, 0x0004, u"Tastra K87", 201, 0x0100, 0x0203, BluetoothInterfaces()},
        {"k68", kConnWired, kVendorId, 0x0005, u"Tastra K68", 202, 0x0100, 0x0110, UsbInterfaces(false)},
        {"k68", kConnReceiver, kVendorId, 0x0006, u"Tastra K68", 202, 0x0100, 0x0110, UsbInterfaces(false)},
    };
    return table;
}

namespace {

// The model names of the table, each once, for error messages.
std::string KnownModels() {
    std::vector<std::string> seen;
    std::string list;
    for (const SimBoardSpec& boardSpec : SimBoardTable()) {
        if (std::find(seen.begin(), seen.end(), boardSpec.deviceInfo) != seen.end()) continue;
        seen.push_back(boardSpec.deviceInfo);
        if (!list.empty()) list += ", ";
        list += boardSpec.deviceInfo;
    }
    return list;
}

}  // namespace

// Both outputs are cleared first, and every failure clears boards again. A false return therefore
// always leaves boards empty. The exact text "all" yields the whole table with no faults set.
bool ParseSimulateList(std::string_view text, std::vector<SimBoardSpec>& boards, std::string& error) {
    boards.clear();
    error.clear();
    const std::vector<SimBoardSpec>& table = SimBoardTable();
    if (text == "all") {
        boards = table;
        return true;
    }
    size_t start = 0;
    // Splits on commas with an item for every comma plus one. An empty text or a trailing comma
    // therefore gives an empty item, which matches no model and fails.
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view item = text.substr(start, end - start);
        start = end + 1;
        // The model is the item up to its first colon, or the whole item when it has none.
        std::string_view model = item.substr(0, item.find(':'));
        int modeValue = kConnWired;
        bool refuse = false;
        int openError = 0;
        std::string_view rest = item.size() > model.size() ? item.substr(model.size() + 1) : std::string_view();
        // Runs only when the item has a colon, one pass per word. A later mode word overrides an
        // earlier one, so "k87:receiver:bluetooth" picks Bluetooth. A bare "k87:" yields an empty
        // word and fails as unknown.
        while (item.size() > model.size()) {
            const size_t colon = rest.find(':');
            const std::string_view word = rest.substr(0, colon);
            if (word == "receiver") {
                modeValue = kConnReceiver;
            } else if (word == "bluetooth") {
                modeValue = kConnBluetooth;
            } else if (word == "refuse") {
                refuse = true;
            } else if (word == "noperm") {
                openError = EACCES;
            } else {
                error = "--simulate: unknown connection mode or fault \"" + std::string(word) +
                        "\" (use :receiver, :bluetooth, :refuse or :noperm)";
                boards.clear();
                return false;
            }
            if (colon == std::string_view::npos) break;
            rest = rest.substr(colon + 1);
        }
        bool modelKnown = false;
        const SimBoardSpec* found = nullptr;
        // modelKnown separates a wrong mode from a wrong model, so each gets its own message.
        for (const SimBoardSpec& boardSpec : table) {
            if (boardSpec.deviceInfo != model) continue;
            modelKnown = true;
            if (boardSpec.mode == modeValue) {
                found = &boardSpec;
                break;
            }
        }
        if (!found) {
            if (modelKnown)
                error = "--simulate: " + std::string(model) + " has no " + ModeSuffix(modeValue) + " connection";
            else
                error =
                    "--simulate: unknown keyboard \"" + std::string(model) + "\" (known: " + KnownModels() + ", all)";
            boards.clear();
            return false;
        }
        // The faults go on the copy, so the same model can be listed twice with different faults.
        boards.push_back(*found);
        boards.back().refuse = refuse;
        boards.back().openError = openError;
    }
    return true;
}

}  // namespace device::sim

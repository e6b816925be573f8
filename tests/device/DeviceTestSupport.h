// Shared pieces of the device link tests: the catalogue of the shipped
// boards and a HID layer that lists whatever a test needs.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "device/DeviceManager.h"
#include "device/ModeList.h"
#include "device/sim/SimBoardTable.h"
#include "device/sim/SimulatedHid.h"

namespace devtest {

// A linear search of the simulated board table by model text and mode. When nothing matches, it
// returns a default-constructed static spec, so callers always get a reference and can check its
// fields.
inline const device::sim::SimBoardSpec& Board(const std::string& model, int mode = 0) {
    for (const auto& boardSpec : device::sim::SimBoardTable())
        if (boardSpec.deviceInfo == model && boardSpec.mode == mode) return boardSpec;
    static device::sim::SimBoardSpec none;
    return none;
}

// The catalogue lines of the shipped boards, in catalogue order.
inline void AddCatalogue(device::DeviceManager& manager, device::ModeList* modes = nullptr) {
    for (const auto& boardSpec : device::sim::SimBoardTable()) {
        char pattern[40];
        // Each id is written as four upper-case hex digits, zero padded, and every line gets the
        // MI_02 suffix. For example, vendor 0x1209 and product 2 give VID_1209&PID_0002&MI_02,
        // which is 23 characters and fits the buffer.
        std::snprintf(pattern, sizeof pattern, "VID_%04X&PID_%04X&MI_02", boardSpec.vendorId, boardSpec.productId);
        CString hidInterface = CString::FromUtf8(pattern);
        manager.AddSupportedDevice(boardSpec.vendorId, boardSpec.productId, boardSpec.productString,
                                   boardSpec.deviceType, boardSpec.mode, hidInterface);
        // The ModeList is optional; when given, it receives the same values as the manager.
        if (modes)
            modes->AddLine({boardSpec.vendorId, boardSpec.productId, boardSpec.productString, boardSpec.deviceType,
                            boardSpec.mode, hidInterface, false});
    }
}

// A HID layer over a fixed list of collections; every handle records what
// it was sent and answers with the results a test sets.
class ListedHid final : public hid::Api {
public:
    struct Sent {
        std::string path;
        char kind;  // 'o' output, 's' set-feature, 'g' get-feature
        std::vector<uint8_t> bytes;
    };

    // Returned as-is by each Enumerate call, so a test can edit the list between scans.
    std::vector<hid::DeviceInfo> devices;
    // Paths whose Open fails with error 13.
    std::vector<std::string> unopenable;
    // One log shared by every handle, in send order.
    std::vector<Sent> sent;
    std::vector<std::string> opened;
    // The value every Write returns, whatever the length.
    int writeResult = 65;
    // Incremented by each handle's destructor.
    int closed = 0;

    bool Init() override { return true; }
    std::vector<hid::DeviceInfo> Enumerate() override { return devices; }
    std::unique_ptr<hid::Device> Open(const std::string& path, int& error) override;
};

class ListedDevice final : public hid::Device {
public:
    // Keeps a reference to its owner, so the ListedHid must outlive every handle it opened.
    ListedDevice(ListedHid& owner, std::string path) : m_owner(owner), m_path(std::move(path)) {}
    ~ListedDevice() override { ++m_owner.closed; }
    int Write(const uint8_t* data, size_t length) override {
        m_owner.sent.push_back({m_path, 'o', {data, data + length}});
        return m_owner.writeResult;
    }
    int SendFeatureReport(const uint8_t* data, size_t length) override {
        m_owner.sent.push_back({m_path, 's', {data, data + length}});
        return static_cast<int>(length);
    }
    // Logs the buffer as passed in and leaves it untouched, so callers read back their own request
    // bytes.
    int GetFeatureReport(uint8_t* data, size_t length) override {
        m_owner.sent.push_back({m_path, 'g', {data, data + length}});
        return static_cast<int>(length);
    }

private:
    ListedHid& m_owner;
    std::string m_path;
};

inline std::unique_ptr<hid::Device> ListedHid::Open(const std::string& path, int& error) {
    // Cleared first so that a successful open reports no error.
    error = 0;
    for (const auto& bad : unopenable)
        if (bad == path) {
            error = 13;  // EACCES
            return nullptr;
        }
    opened.push_back(path);
    return std::make_unique<ListedDevice>(*this, path);
}

// Builds a collection with vendor 0x1209 and the given product id; the usage page, usage and
// product string default to the values shown here.
inline hid::DeviceInfo Collection(const std::string& path, uint16_t pid, uint16_t usagePage = 0xFF01,
                                  uint16_t usage = 1, const char16_t* product = u"Tastra K87") {
    hid::DeviceInfo info;
    info.path = path;
    info.vendorId = 0x1209;
    info.productId = pid;
    info.productString = product;
    info.usagePage = usagePage;
    info.usage = usage;
    return info;
}

// Scan as the controller does.
inline void Scan(device::DeviceManager& manager, int selectedType = 0) {
    // Handles are closed before the rescan; after it, the open flag and the selected device type
    // are set.
    manager.CloseAll();
    manager.Rescan();
    manager.SetOpenFlag(true);
    manager.SetSelectedDeviceType(selectedType);
}

}  // namespace devtest

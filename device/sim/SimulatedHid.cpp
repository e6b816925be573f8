/*
 * Presents the simulated boards both as the HID access layer and as the hot-plug monitor. Plug
 * builds a SimulatedKeyboard, gives it the next run of HID numbers and a vanish handler, and
 * raises its arrivals; Unplug takes it out of the list and raises its removals. The board list is
 * guarded by m_mutex, and Enumerate and Open work on a copy of it, so no board call runs under
 * that lock. Events go to the single callback that Start installs, under m_callbackMutex, and are
 * raised only after m_mutex is released.
 */
#include "device/sim/SimulatedHid.h"

#include <algorithm>
#include <cerrno>
#include <set>

#include "device/sim/SimState.h"

namespace device::sim {
namespace {

// A handle on one interface of a board. It forwards each HID call with the interface number it was
// opened on. The shared_ptr keeps the board alive after Unplug, and from then on the board answers
// -1 because it is no longer plugged.
class SimDevice final : public hid::Device {
public:
    SimDevice(std::shared_ptr<SimulatedKeyboard> board, int interfaceNumber)
        : m_board(std::move(board)), m_interfaceNumber(interfaceNumber) {}

    int Write(const uint8_t* data, size_t length) override { return m_board->Write(m_interfaceNumber, data, length); }
    int SendFeatureReport(const uint8_t* data, size_t length) override {
        return m_board->SendFeatureReport(m_interfaceNumber, data, length);
    }
    int GetFeatureReport(uint8_t* data, size_t length) override {
        return m_board->GetFeatureReport(m_interfaceNumber, data, length);
    }

private:
    std::shared_ptr<SimulatedKeyboard> m_board;
    int m_interfaceNumber;
};

}  // namespace

// Stop comes first, so no event can reach the callback during teardown. The vanish handlers are
// then cleared because they capture this, and a board held elsewhere could outlive this object.
SimulatedHid::~SimulatedHid() {
    Stop();
    std::lock_guard lock(m_mutex);
    for (const auto& board : m_boards) board->SetVanishHandler(nullptr);
}

std::shared_ptr<SimulatedKeyboard> SimulatedHid::Plug(const SimBoardSpec& boardSpec) {
    std::shared_ptr<SimulatedKeyboard> board;
    {
        std::lock_guard lock(m_mutex);
        board = std::make_shared<SimulatedKeyboard>(boardSpec, m_nextHidNumber);
        // The first board starts at 1. A USB board with three interfaces uses numbers 1 to 3, so
        // the next board starts at 4; a Bluetooth board uses one number.
        m_nextHidNumber += board->HidNumbersUsed();
        AttachFamilyFirmware(board);
        // The handler holds only a weak pointer, so the board does not keep itself alive through
        // its own handler.
        std::weak_ptr<SimulatedKeyboard> weak = board;
        board->SetVanishHandler([this, weak] {
            if (auto self = weak.lock()) Unplug(self);
        });
        m_boards.push_back(board);
    }
    // Raised after the lock is released, so a callback that calls Boards or Enumerate does not
    // block on m_mutex.
    Raise(hotplug::Change::Arrival, board);
    return board;
}

bool SimulatedHid::Unplug(const std::shared_ptr<SimulatedKeyboard>& board) {
    {
        // Erasing under the lock makes a second Unplug of the same board return false, so its
        // removals are raised once.
        std::lock_guard lock(m_mutex);
        auto found = std::find(m_boards.begin(), m_boards.end(), board);
        if (found == m_boards.end()) return false;
        m_boards.erase(found);
    }
    // Handles that are already open fail from here on.
    board->SetPlugged(false);
    board->SetVanishHandler(nullptr);
    Raise(hotplug::Change::Removal, board);
    return true;
}

std::vector<std::shared_ptr<SimulatedKeyboard>> SimulatedHid::Boards() const {
    std::lock_guard lock(m_mutex);
    return m_boards;
}

std::shared_ptr<SimulatedKeyboard> SimulatedHid::FindBoard(uint16_t productId) const {
    std::lock_guard lock(m_mutex);
    for (const auto& board : m_boards)
        if (board->Description().productId == productId) return board;
    return nullptr;
}

std::vector<hid::DeviceInfo> SimulatedHid::Enumerate() {
    std::vector<hid::DeviceInfo> list;
    for (const auto& board : Boards()) {
        const SimBoardSpec& boardSpec = board->Description();
        for (const SimulatedKeyboard::Interface& iface : board->Interfaces()) {
            hid::DeviceInfo info;
            info.path = iface.path;
            info.vendorId = boardSpec.vendorId;
            info.productId = boardSpec.productId;
            info.releaseNumber = boardSpec.releaseNumber;
            info.productString = boardSpec.productString;
            info.usagePage = iface.description.usagePage;
            info.usage = iface.description.usage;
            info.interfaceNumber = iface.description.number;
            info.node = iface.node;
            list.push_back(std::move(info));
        }
    }
    return list;
}

std::unique_ptr<hid::Device> SimulatedHid::Open(const std::string& path, int& error) {
    error = 0;
    for (const auto& board : Boards()) {
        // A board that vanished has already cleared its plugged flag before its handler unplugs
        // it, so it can still be in the list for a moment.
        if (!board->IsPlugged()) continue;
        for (const SimulatedKeyboard::Interface& iface : board->Interfaces()) {
            if (iface.path != path) continue;
            // The spec's openError makes an existing path fail to open with that code.
            if (board->Description().openError != 0) {
                error = board->Description().openError;
                return nullptr;
            }
            // All interfaces of a Bluetooth board share one path, so the handle gets the number of
            // the first matching interface.
            return std::make_unique<SimDevice>(board, iface.description.number);
        }
    }
    error = ENOENT;
    return nullptr;
}

bool SimulatedHid::Start(hotplug::Callback callback) {
    std::lock_guard lock(m_callbackMutex);
    // Only one callback can be installed; a second Start, or an empty callback, is refused until
    // Stop.
    if (m_callback || !callback) return false;
    m_callback = std::move(callback);
    return true;
}

void SimulatedHid::Stop() {
    std::lock_guard lock(m_callbackMutex);
    m_callback = nullptr;
}

void SimulatedHid::Raise(hotplug::Change change, const std::shared_ptr<SimulatedKeyboard>& board) {
    // One event per HID device, as the system raises them.
    std::set<std::string> seen;
    std::lock_guard lock(m_callbackMutex);
    // The callback runs with m_callbackMutex held, so a callback that calls Start or Stop here
    // would deadlock.
    if (!m_callback) return;
    for (const SimulatedKeyboard::Interface& iface : board->Interfaces())
        if (seen.insert(iface.path).second) m_callback(hotplug::Event{change, iface.path});
}

}  // namespace device::sim

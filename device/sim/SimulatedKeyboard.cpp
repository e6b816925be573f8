/*
 * Simulates one board. The constructor lays out its interfaces with their paths and hidraw nodes.
 * Each of the three HID calls follows the same steps under m_mutex: it fails if the board is
 * unplugged, builds a SimReport, passes it through AdmitLocked, which applies the test's faults in
 * a fixed order, lets the firmware act on m_state when admitted, and logs it. A vanish is
 * signalled afterwards by Finish, outside the lock, because the handler that SimulatedHid installs
 * calls SetPlugged and SetVanishHandler, which lock m_mutex again.
 */
#include "device/sim/SimulatedKeyboard.h"

#include <cstdio>

#include "device/DeviceReports.h"
#include "platform/HidInterfaceName.h"

namespace device::sim {

SimulatedKeyboard::SimulatedKeyboard(SimBoardSpec boardSpec, int firstHidNumber) : m_spec(std::move(boardSpec)) {
    m_state.firmwareVersion = m_spec.firmwareVersion;
    // For vendor 0x1234, product 0x5678 and number 2, this gives "<bus>:1234:5678.0002". The
    // number is masked to 16 bits, so 0x10001 is printed as 0001.
    auto sysfsId = [&](uint16_t bus, int number) {
        char id[32];
        std::snprintf(id, sizeof id, "%04X:%04X:%04X.%04X", bus, m_spec.vendorId, m_spec.productId,
                      static_cast<unsigned>(number) & 0xFFFF);
        return std::string(id);
    };
    if (m_spec.mode == kConnBluetooth) {
        // One HID device carries every collection of a Bluetooth board.
        hid::InterfaceIdentity identity{hid::kBusBluetooth, m_spec.vendorId, m_spec.productId, -1,
                                        sysfsId(hid::kBusBluetooth, firstHidNumber)};
        std::string path = hid::BuildInterfaceName(identity);
        // Nodes count from 0 while HID numbers start at 1, so HID number 1 is /dev/hidraw0.
        const std::string node = "/dev/hidraw" + std::to_string(firstHidNumber - 1);
        for (const SimInterfaceSpec& iface : m_spec.interfaces) m_interfaces.push_back({iface, path, node});
        // A Bluetooth board uses one number, even when it has no interfaces.
        m_hidNumbersUsed = 1;
    } else {
        // A USB board has one HID device per interface.
        int number = firstHidNumber;
        for (const SimInterfaceSpec& iface : m_spec.interfaces) {
            const int hidNumber = number++;
            hid::InterfaceIdentity identity{hid::kBusUsb, m_spec.vendorId, m_spec.productId, iface.number,
                                            sysfsId(hid::kBusUsb, hidNumber)};
            m_interfaces.push_back(
                {iface, hid::BuildInterfaceName(identity), "/dev/hidraw" + std::to_string(hidNumber - 1)});
        }
        // For example, firstHidNumber 4 with three interfaces gives numbers 4, 5 and 6, nodes
        // hidraw3 to hidraw5, and 3 used; with no interfaces it is 0.
        m_hidNumbersUsed = number - firstHidNumber;
    }
}

void SimulatedKeyboard::SetFirmwareVersion(uint16_t version) {
    std::lock_guard lock(m_mutex);
    m_state.firmwareVersion = version;
}

void SimulatedKeyboard::SetSlotTable(const FeatureBlock& table) {
    std::lock_guard lock(m_mutex);
    m_state.slotTable = table;
}

FeatureBlock SimulatedKeyboard::SlotTable() const {
    std::lock_guard lock(m_mutex);
    return m_state.slotTable;
}

void SimulatedKeyboard::SetFirmware(std::unique_ptr<SimFirmware> firmware) {
    std::lock_guard lock(m_mutex);
    // A null argument restores the base firmware, so m_firmware is never null; the HID calls rely
    // on that.
    m_firmware = firmware ? std::move(firmware) : std::make_unique<SimFirmware>();
}

void SimulatedKeyboard::WithState(const std::function<void(SimBoardState&)>& f) {
    std::lock_guard lock(m_mutex);
    // f runs under the board's lock, so it must not call other members of this board; the mutex is
    // not recursive.
    f(m_state);
}

void SimulatedKeyboard::SetResponsive(bool responsive) {
    std::lock_guard lock(m_mutex);
    m_responsive = responsive;
}

void SimulatedKeyboard::AnswerFeatureGets(int count) {
    std::lock_guard lock(m_mutex);
    m_getsLeft = count;
}

void SimulatedKeyboard::SetRequestFilter(std::function<bool(const SimReport&)> filter) {
    std::lock_guard lock(m_mutex);
    m_filter = std::move(filter);
}

void SimulatedKeyboard::VanishAfterReports(int count) {
    std::lock_guard lock(m_mutex);
    m_reportsBeforeVanish = count;
}

std::vector<SimReport> SimulatedKeyboard::Log() const {
    std::lock_guard lock(m_mutex);
    return m_log;
}

void SimulatedKeyboard::ClearLog() {
    std::lock_guard lock(m_mutex);
    m_log.clear();
    // With m_lastReport reset, the next report logs a gap of 0, like the first one.
    m_lastReport = {};
}

bool SimulatedKeyboard::IsPlugged() const {
    std::lock_guard lock(m_mutex);
    return m_plugged;
}

void SimulatedKeyboard::SetPlugged(bool plugged) {
    std::lock_guard lock(m_mutex);
    m_plugged = plugged;
}

void SimulatedKeyboard::SetVanishHandler(std::function<void()> handler) {
    std::lock_guard lock(m_mutex);
    m_vanishHandler = std::move(handler);
}

// A refusing board still answers the read-backs (version, slot table) but
// fails every report that would change it, so a write can name its slot.
bool SimulatedKeyboard::Refused(const SimReport& request) {
    // The command byte is at index 1. An output report, or a feature set shorter than 2 bytes, is
    // always refused.
    if (request.kind == SimReportKind::FeatureGet) return false;
    if (request.kind == SimReportKind::Output || request.bytes.size() < 2) return true;
    return request.bytes[1] != kCmdFirmwareVersion && request.bytes[1] != kCmdReadSlotTable;
}

// The faults are checked in this order. The vanish count comes first, so even the reports of an
// unresponsive board count toward it. With a count of 1, the first report decrements it to 0 and
// may still succeed; the second sets it to -1, unplugs the board and fails, so the vanish happens
// once. The filter runs last and sees only requests that passed everything else; a get that the
// filter rejects has still used up one of the allowed gets.
bool SimulatedKeyboard::AdmitLocked(const SimReport& request, bool& vanishNow) {
    vanishNow = false;
    if (m_reportsBeforeVanish == 0) {
        m_reportsBeforeVanish = -1;
        m_plugged = false;
        vanishNow = true;
        return false;
    }
    if (m_reportsBeforeVanish > 0) --m_reportsBeforeVanish;
    if (!m_responsive) return false;
    if (m_spec.refuse && Refused(request)) return false;
    if (request.kind == SimReportKind::FeatureGet && m_getsLeft >= 0) {
        if (m_getsLeft == 0) return false;
        --m_getsLeft;
    }
    return !m_filter || m_filter(request);
}

void SimulatedKeyboard::LogLocked(SimReport report) {
    // A zero time point means there was no earlier report. Reports at t and t + 12.5 ms log a gap
    // of 12.5. Failed reports are logged as well, so they count in the gaps.
    if (m_lastReport != std::chrono::steady_clock::time_point{})
        report.gapMs = std::chrono::duration<double, std::milli>(report.time - m_lastReport).count();
    m_lastReport = report.time;
    m_log.push_back(std::move(report));
}

void SimulatedKeyboard::Finish(bool vanishNow) {
    if (!vanishNow) return;
    // The handler is copied under the lock and called outside it; see the overview for why.
    std::function<void()> handler;
    {
        std::lock_guard lock(m_mutex);
        handler = m_vanishHandler;
    }
    if (handler) handler();
}

int SimulatedKeyboard::Write(int interfaceNumber, const uint8_t* data, size_t length) {
    bool vanishNow = false;
    int result = -1;
    {
        std::lock_guard lock(m_mutex);
        // A call on an unplugged board is neither logged nor counted toward the vanish.
        if (!m_plugged) return -1;
        SimReport report{interfaceNumber, SimReportKind::Output, std::vector<uint8_t>(data, data + length), true,
                         std::chrono::steady_clock::now()};
        report.ok = AdmitLocked(report, vanishNow);
        if (report.ok) {
            m_firmware->OnOutputReport(m_state, interfaceNumber, data, length);
            // On success the full length is returned, whatever the firmware did with the data.
            result = static_cast<int>(length);
        }
        LogLocked(std::move(report));
    }
    Finish(vanishNow);
    return result;
}

int SimulatedKeyboard::SendFeatureReport(int interfaceNumber, const uint8_t* data, size_t length) {
    bool vanishNow = false;
    int result = -1;
    {
        std::lock_guard lock(m_mutex);
        if (!m_plugged) return -1;
        SimReport report{interfaceNumber, SimReportKind::FeatureSet, std::vector<uint8_t>(data, data + length), true,
                         std::chrono::steady_clock::now()};
        report.ok = AdmitLocked(report, vanishNow);
        if (report.ok) {
            m_firmware->OnSetFeature(m_state, data, length);
            result = static_cast<int>(length);
        }
        LogLocked(std::move(report));
    }
    Finish(vanishNow);
    return result;
}

int SimulatedKeyboard::GetFeatureReport(int interfaceNumber, uint8_t* data, size_t length) {
    bool vanishNow = false;
    int result = -1;
    {
        std::lock_guard lock(m_mutex);
        if (!m_plugged) return -1;
        SimReport report{interfaceNumber, SimReportKind::FeatureGet, std::vector<uint8_t>(data, data + length), true,
                         std::chrono::steady_clock::now()};
        report.ok = AdmitLocked(report, vanishNow);
        if (report.ok) {
            // The firmware's result is returned as is. The log entry counts as ok only when that
            // result is positive, and it records the buffer as the firmware left it; a request
            // that was not admitted keeps the caller's bytes.
            result = m_firmware->OnGetFeature(m_state, data, length);
            report.ok = result > 0;
            report.bytes.assign(data, data + length);
        }
        LogLocked(std::move(report));
    }
    Finish(vanishNow);
    return result;
}

}  // namespace device::sim

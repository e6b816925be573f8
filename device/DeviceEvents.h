// DeviceEvents: turns HID interface arrivals and removals into rescans.
//
// Any arrival or removal of an interface of a catalogued board (its vendor
// and product id in the name, on any bus, Bluetooth too, the control
// interface too), or of a name containing a mode line's interface pattern,
// asks for a rescan. The requests are coalesced: one command is queued once
// no further event came for the settle time (300 ms), so a board whose
// interfaces appear one by one, or whose permissions udev applies after its
// first event, is scanned once with everything in place. A removal clears
// the present flags of the board's lines and closes its handle at once;
// when the window held a removal the command queued is 3, else 2.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "device/IDeviceCommandQueue.h"
#include "device/ModeList.h"
#include "platform/Hotplug.h"
#include "ui/base/CString.h"

namespace device {

class DeviceManager;

// Event codes and the broadcast of a device-interface notification.
inline constexpr unsigned kDeviceArrival = 0x8000;
inline constexpr unsigned kDeviceRemoveComplete = 0x8004;
inline constexpr int kDeviceTypeInterface = 5;

// How long events are gathered into one rescan.
inline constexpr std::chrono::milliseconds kHotplugSettle{300};

struct DeviceBroadcast {
    int deviceType = kDeviceTypeInterface;
    CString name;  // device interface name
};

// The notification that a hot-plug event stands for.
void ToDeviceChange(const hotplug::Event& event, unsigned& code, DeviceBroadcast& broadcast);

class DeviceEvents {
public:
    // manager (may be null): its handle of a removed interface is closed at
    // once. settle 0 queues each command at once.
    DeviceEvents(ModeList& modes, IDeviceCommandQueue& queue, DeviceManager* manager = nullptr,
                 std::chrono::milliseconds settle = kHotplugSettle)
        : m_modes(modes), m_queue(queue), m_manager(manager), m_settle(settle) {}
    ~DeviceEvents();
    DeviceEvents(const DeviceEvents&) = delete;
    DeviceEvents& operator=(const DeviceEvents&) = delete;

    // Decides on one notification; callable from any thread.
    void OnDeviceChange(unsigned event, const DeviceBroadcast* broadcast);
    // The same for a hot-plug monitor's event.
    void OnHotplug(const hotplug::Event& event);
    // Waits until no rescan request is pending (the command, if any, is
    // queued), at most timeout; false when one is still pending.
    bool WaitUntilSettled(std::chrono::milliseconds timeout);

private:
    void Request(int command);
    void TimerLoop();

    ModeList& m_modes;
    IDeviceCommandQueue& m_queue;
    DeviceManager* m_manager;
    const std::chrono::milliseconds m_settle;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_pending = 0;  // command waiting for the settle time, 0 when none
    std::chrono::steady_clock::time_point m_deadline;
    bool m_stopping = false;
    std::thread m_timer;  // started by the first request
};

}  // namespace device

/*
 * Filters HID interface notifications against the ModeList and turns matches into coalesced rescan
 * commands. OnDeviceChange, and OnHotplug which first converts a hot-plug event into the same
 * notification, upper-cases the name, matches every line by its id text or interface pattern,
 * clears present flags and drops the manager's handle on removal, then calls Request. Request
 * either posts at once or stores a pending command with a deadline, starting TimerLoop on a
 * background thread the first time; TimerLoop posts once the deadline passes with no newer
 * request. m_mutex and m_changed are shared by Request, TimerLoop, WaitUntilSettled and the
 * destructor.
 */
#include "device/DeviceEvents.h"

#include <cstdio>

#include "device/DeviceManager.h"
#include "platform/HidInterfaceName.h"

namespace device {
namespace {

// Only ASCII letters change; since names are compared after this, a line's interface pattern
// matches only where its letters are upper case.
CString UpperAscii(const CString& text) {
    std::u16string out = text.str();
    for (char16_t& c : out)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return CString(std::move(out));
}

bool Contains(const CString& haystack, const CString& needle) {
    // An empty needle counts as found.
    return needle.IsEmpty() || haystack.str().find(needle.str()) != std::u16string::npos;
}

// "VID_1209&PID_0002": how every canonical name of the board spells its ids,
// whatever the bus.
CString IdsText(const ModeLine& line) {
    char text[32];
    // Masking to 16 bits keeps each id within four hex digits; for example a vendor id of -1
    // prints as FFFF.
    std::snprintf(text, sizeof text, "VID_%04X&PID_%04X", static_cast<unsigned>(line.vendorId) & 0xFFFFu,
                  static_cast<unsigned>(line.productId) & 0xFFFFu);
    return CString::FromUtf8(text);
}

bool LineMatches(const ModeLine& line, const CString& name) {
    return Contains(name, IdsText(line)) || Contains(name, line.hidInterface);
}

}  // namespace

void ToDeviceChange(const hotplug::Event& event, unsigned& code, DeviceBroadcast& broadcast) {
    // Every change that is not an arrival is treated as a removal.
    code = event.change == hotplug::Change::Arrival ? kDeviceArrival : kDeviceRemoveComplete;
    broadcast.deviceType = kDeviceTypeInterface;
    broadcast.name = CString::FromUtf8(event.interfaceName);
}

DeviceEvents::~DeviceEvents() {
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock so TimerLoop cannot miss it between its check and its wait; the join
        // must finish before members the thread uses are destroyed.
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_timer.joinable()) m_timer.join();
}

void DeviceEvents::OnDeviceChange(unsigned event, const DeviceBroadcast* broadcast) {
    if (event != kDeviceArrival && event != kDeviceRemoveComplete) return;
    // A null broadcast or one not for an interface is ignored.
    if (!broadcast || broadcast->deviceType != kDeviceTypeInterface) return;
    const CString name = UpperAscii(broadcast->name);
    bool matched = false;
    // Every matching line is handled, not just the first; an arrival leaves present flags alone,
    // which the next refresh sets.
    m_modes.Modify([&](std::vector<ModeLine>& lines) {
        for (ModeLine& line : lines) {
            if (!LineMatches(line, name)) continue;
            matched = true;
            if (event == kDeviceRemoveComplete) line.present = false;
        }
    });
    if (!matched) return;
    if (event == kDeviceRemoveComplete) {
        // The stale handle goes now, not after the settle time: a sequence
        // running meanwhile fails its next report instead of writing to a
        // node the system may already have given to another device.
        if (m_manager) m_manager->DropInterface(name.ToUtf8());
        Request(kCmdDeviceRemoved);
    } else {
        Request(kCmdDeviceArrived);
    }
}

void DeviceEvents::OnHotplug(const hotplug::Event& event) {
    unsigned code = 0;
    DeviceBroadcast broadcast;
    ToDeviceChange(event, code, broadcast);
    OnDeviceChange(code, &broadcast);
}

void DeviceEvents::Request(int command) {
    // A non-positive settle time posts on the caller's thread with no timer.
    if (m_settle.count() <= 0) {
        m_queue.PostDeviceCommand(command);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) return;
        // A removal in the window wins: the rescan must forget the board.
        if (m_pending != kCmdDeviceRemoved) m_pending = command;
        // Each request pushes the deadline a full settle time ahead: events at 0, 200 and 400 ms
        // with 300 ms settle post once, at about 700 ms.
        m_deadline = std::chrono::steady_clock::now() + m_settle;
        // The timer thread is created once, by the first delayed request, and lives until
        // destruction.
        if (!m_timer.joinable()) m_timer = std::thread([this] { TimerLoop(); });
    }
    m_changed.notify_all();
}

void DeviceEvents::TimerLoop() {
    std::unique_lock lock(m_mutex);
    // Waits release m_mutex, so Request can update the pending command and deadline meanwhile; a
    // woken wait re-checks everything from the top.
    while (!m_stopping) {
        if (m_pending == 0) {
            m_changed.wait(lock);
            continue;
        }
        if (std::chrono::steady_clock::now() < m_deadline) {
            m_changed.wait_until(lock, m_deadline);
            continue;
        }
        const int command = m_pending;
        m_pending = 0;
        m_queue.PostDeviceCommand(command);  // the queue takes its own lock only
        // Wakes WaitUntilSettled callers, which wait for m_pending to become 0.
        m_changed.notify_all();
    }
}

bool DeviceEvents::WaitUntilSettled(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    // Returns at once when nothing is pending, which is always the case with a zero settle time.
    return m_changed.wait_for(lock, timeout, [this] { return m_pending == 0; });
}

}  // namespace device

/*
 * Drives one device scan and turns its result into screen state. RefreshDeviceState closes and
 * rescans through the DeviceManager, marks ModeList lines present or records their open error,
 * stores the found types and unopened interfaces under m_foundMutex, and posts the selector rows
 * to the UI. ApplyDeviceState is meant to follow it: it reads m_anyDeviceOpen and the stored
 * lists, settles the device type and connection mode, and hands the view updates, the layout
 * switch and the command posting to the UI through OnUi. SelectDeviceType lets the selector move
 * among present lines, and the atomics carry the outcome to getters on other threads.
 */
#include "device/DeviceDetection.h"

namespace device {

// With no poster the task runs synchronously, so every view call is done before RefreshDeviceState
// or ApplyDeviceState returns; with one, tasks run later in the order they were posted.
void DeviceDetection::OnUi(std::function<void()> task) {
    if (m_runOnUi)
        m_runOnUi(std::move(task));
    else
        task();
}

void DeviceDetection::RefreshDeviceState() {
    m_connectedToCatalogue = false;
    // Rescan appends to the opened list without clearing it, so CloseAll must come first or every
    // record would appear twice; CloseAll also clears the open flag, which SetOpenFlag(true)
    // restores before any transport call.
    m_manager.CloseAll();
    m_manager.Rescan();
    m_manager.SetOpenFlag(true);
    // Type 0 makes the opened-list queries below cover every type, not the one selected before the
    // scan.
    m_manager.SetSelectedDeviceType(0);
    const std::vector<UnopenedInterface> unopened = m_manager.UnopenedInterfaces();

    // The device selector's rows: (type, state) in mode-list order.
    std::vector<std::pair<int, int>> rows;
    std::vector<int> foundTypes;
    // Per line: a line matching an opened record (ids, product name, mode) is present and gives a
    // Present row; otherwise the first unopened interface with the same ids and mode, and the same
    // product string when the line names one, gives its error and a NoPermission row. A line
    // matching neither adds no row.
    m_modes.Modify([&](std::vector<ModeLine>& lines) {
        for (ModeLine& line : lines) {
            // Cleared each scan so an error from an earlier scan is not shown for a line that now
            // opens or is gone.
            line.openError = 0;
            if (m_manager.FindOpenedDevice(line.vendorId, line.productId, line.productName, line.modeValue) != -1) {
                line.present = true;
                rows.emplace_back(line.deviceType, kDeviceListPresent);
                foundTypes.push_back(line.deviceType);
                continue;
            }
            for (const UnopenedInterface& iface : unopened)
                if (iface.vendorId == line.vendorId && iface.productId == line.productId &&
                    iface.connectionMode == line.modeValue &&
                    (line.productName.IsEmpty() || iface.productString == line.productName)) {
                    line.openError = iface.error;
                    rows.emplace_back(line.deviceType, kDeviceListNoPermission);
                    break;
                }
        }
    });
    // True when at least one mode line found its opened device.
    m_connectedToCatalogue = !foundTypes.empty();
    {
        // ApplyDeviceState reads both lists from here, possibly on another thread, so they are
        // swapped in together under the lock.
        std::lock_guard lock(m_foundMutex);
        m_foundTypes = std::move(foundTypes);
        m_unopened = unopened;
    }
    std::vector<OpenedDeviceInfo> opened;
    m_anyDeviceOpen = m_manager.GetOpenedOfSelectedType(opened);
    // rows is captured by value because the task may run after this function has returned.
    OnUi([this, rows] {
        m_view.ResetDeviceList();
        for (const auto& [type, state] : rows) m_view.SetDeviceListState(type, state);
    });
}

void DeviceDetection::LoadLayoutFor(int deviceType) {
    // Loading only when the type differs keeps the current layout and its store when the same
    // board is seen again.
    if (m_layouts.LoadedDeviceType() != deviceType) m_layouts.LoadLayout(deviceType);
}

void DeviceDetection::ApplyDeviceState() {
    if (!m_anyDeviceOpen) {
        m_connMode = kConnNone;
        std::vector<UnopenedInterface> unopened;
        {
            std::lock_guard lock(m_foundMutex);
            // Copied under the lock so the UI task owns its own list.
            unopened = m_unopened;
        }
        OnUi([this, unopened] {
            m_view.SetHeaderStatusText(kTextNotConnected);
            m_view.SelectTab(kTabNone);
            m_view.ShowPageArea(false);
            m_view.ClearTabPicture();
            // A board that is there but closed to this user is said so.
            if (!unopened.empty())
                m_view.ShowCannotOpen(unopened.front().productString, unopened.front().node, unopened.front().error);
            m_view.Repaint();
        });
        return;
    }

    // The board that carries the reports decides the type: the first line
    // the scan found, in catalogue order; without one, the first opened
    // interface.
    int deviceType = 0;
    {
        std::lock_guard lock(m_foundMutex);
        if (!m_foundTypes.empty()) deviceType = m_foundTypes.front();
    }
    // No line matched an opened record: with type 0 selected, GetOpenedOfSelectedType returns
    // every opened record and the first one's type is taken; with nothing opened the type stays 0.
    if (deviceType == 0) {
        m_manager.SetSelectedDeviceType(0);
        std::vector<OpenedDeviceInfo> opened;
        if (m_manager.GetOpenedOfSelectedType(opened)) deviceType = opened.front().deviceType;
    }
    m_deviceType = deviceType;
    // Changing the selected type drops the cached active handle, so GetConnectionMode and later
    // reports consider only this type's records.
    m_manager.SetSelectedDeviceType(deviceType);

    const int mode = m_manager.GetConnectionMode();
    m_connMode = mode;
    // Example: only a receiver interface opened and no mode line matched gives mode receiver,
    // connected false, and the not-connected branch below.
    const bool connected = mode == kConnWired || m_connectedToCatalogue;
    OnUi([this, deviceType, mode, connected] {
        LoadLayoutFor(deviceType);
        m_view.SetHeaderStatusText(kTextConnected);
        // Second-family boards get page flags chosen by whether the link is wired.
        if (IsSecondFamily(deviceType)) m_view.SetPageFlags(mode == kConnWired ? kPageFlagsWired : kPageFlagsWireless);
        if (connected) {
            m_view.ShowPageArea(true);
            m_view.ShowTabControl(true);
            m_view.ShowStatusLine(true);
            m_view.SetDeviceLabel(kTextDeviceLabel);
            m_view.SetDevicePicture(kKeyboardIcon);
            // Wired links and boards outside the second family open on the keys tab; a
            // second-family board on a wireless link opens on lighting.
            m_view.SelectTab(mode == kConnWired || !IsSecondFamily(deviceType) ? kTabKeys : kTabLighting);
            m_view.Repaint();
            // Queued once the layout (and its store) is the board's.
            m_queue.PostDeviceCommand(kCmdVersionQuery);
            m_queue.PostDeviceCommand(kCmdReload);
        } else {
            m_view.SetHeaderStatusText(kTextNotConnected);
            m_view.SelectTab(kTabNone);
            m_view.ShowTabControl(false);
            m_view.ShowPageAreaFrame(false);
            m_view.SetDevicePicture(CString());
            m_view.Repaint();
        }
    });
}

bool DeviceDetection::SelectDeviceType(int deviceType) {
    bool present = false;
    // Relies on the present flags set by the last refresh or cleared by a removal event; the
    // opened handles are not consulted.
    for (const ModeLine& line : m_modes.Lines()) present |= line.present && line.deviceType == deviceType;
    if (!present) return false;
    m_deviceType = deviceType;
    m_manager.SetSelectedDeviceType(deviceType);
    LoadLayoutFor(deviceType);
    m_connMode = m_manager.GetConnectionMode();
    return true;
}

}  // namespace device

// DeviceDetection: the controller's scan and what it makes of the result.
//
// Threads:
//   - RefreshDeviceState and ApplyDeviceState run on the controller's worker
//     thread and do the device part there: scan, present flags (ModeList),
//     selected type, connection mode.
//   - Their screen part (every IDeviceStateView call and the layout switch,
//     which reopens the model's store) is handed to the UI thread through
//     the controller's runOnUi, in order. The version query and the reload
//     are queued from there, after the new layout is loaded.
//   - The state getters may be read from any thread.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "device/DeviceManager.h"
#include "device/IDeviceCommandQueue.h"
#include "device/IDeviceStateView.h"
#include "device/ILayoutSwitcher.h"
#include "device/ModeList.h"

namespace device {

// Runs a task on the UI thread (posted; it may run later). Null: at once on
// the calling thread (tools and tests without a window).
using UiPost = std::function<void(std::function<void()>)>;

class DeviceDetection {
public:
    DeviceDetection(DeviceManager& manager, ModeList& modes, IDeviceStateView& view, IDeviceCommandQueue& queue,
                    ILayoutSwitcher& layouts, UiPost runOnUi = nullptr)
        : m_manager(manager),
          m_modes(modes),
          m_view(view),
          m_queue(queue),
          m_layouts(layouts),
          m_runOnUi(std::move(runOnUi)) {}

    void RefreshDeviceState();
    void ApplyDeviceState();

    // The device selector chose a board of this type: it becomes the
    // selected type (its layout is loaded when another one is). False when
    // no present line has that type. UI thread.
    bool SelectDeviceType(int deviceType);

    [[nodiscard]] bool AnyDeviceOpen() const noexcept { return m_anyDeviceOpen; }
    [[nodiscard]] bool ConnectedToCatalogue() const noexcept { return m_connectedToCatalogue; }
    [[nodiscard]] int ConnectionMode() const noexcept { return m_connMode; }
    [[nodiscard]] int DeviceType() const noexcept { return m_deviceType; }

private:
    void OnUi(std::function<void()> task);
    void LoadLayoutFor(int deviceType);

    DeviceManager& m_manager;
    ModeList& m_modes;
    IDeviceStateView& m_view;
    IDeviceCommandQueue& m_queue;
    ILayoutSwitcher& m_layouts;
    UiPost m_runOnUi;

    std::atomic<bool> m_anyDeviceOpen = false;
    std::atomic<bool> m_connectedToCatalogue = false;
    std::atomic<int> m_connMode = kConnNone;
    std::atomic<int> m_deviceType = 0;
    std::mutex m_foundMutex;
    std::vector<int> m_foundTypes;  // device types of the lines the last scan found, in mode-list order
    std::vector<UnopenedInterface> m_unopened;
};

}  // namespace device

// KeyboardDlg: the worker thread and the device command table. The worker
// takes one command at a time from the queue and sleeps on it while it is
// empty (it wakes every 16 ms only while an idle frame source is set). It
// touches no control: what changes on screen is posted to the UI thread.
#include <chrono>
#include <thread>

#include "app/EventLog.h"
#include "app/KeyboardDlg.h"
#include "app/dialogs/CUIMessageBox.h"
#include "device/commands/FirstFamilyCommands.h"
#include "device/commands/SecondFamilyCommands.h"
#include "platform/KeyNames.h"
#include "platform/Paths.h"
#include "store/DataStore.h"

namespace {

constexpr std::chrono::milliseconds kFramePeriod{16};
// How long a quit lets a running key write finish before it cancels it at
// its next report.
constexpr std::chrono::milliseconds kQuitWriteGrace{15000};
// The first family's board needs this long after its reset.
constexpr std::chrono::milliseconds kAfterResetPause{100};
constexpr int kTabKeys = 1;
constexpr int kTabLighting = 3;
constexpr int kFaultTitleText = 900;
constexpr int kKeyWriteFaultText = 905;

using device::commands::CommandContext;
using device::commands::FirstFamilyCommands;
using device::commands::SecondFamilyCommands;

}  // namespace

void KeyboardDlg::AddCommandRows() {
    m_commandRows.clear();
    auto add = [this](CommandRow row) { m_commandRows[row.id] = std::move(row); };
    add({DC_INITIAL_DETECT, false, [this](DeviceCommand&) {
             if (m_firstDetectDone) return;
             m_firstDetectDone = true;
             RunDetection();
         }});
    add({DC_DEVICE_ARRIVED, false, [this](DeviceCommand&) { RunDetection(); }});
    add({DC_DEVICE_REMOVED, false, [this](DeviceCommand&) { RunDetection(); }});
    add({DC_STARTUP, false, [this](DeviceCommand&) {
             m_updater->CheckSoftwareVersion();
             // The last of the start-up work (scripts wait for it).
             eventlog::Write("update-checked");
         }});
    add({DC_DEVICE_SELECTED, true, [this](DeviceCommand& c) {
             // Every command queued for the old board has run by now.
             const int type = c.deviceType;
             PostUi([this, type] {
                 if (!m_detection->SelectDeviceType(type)) return;
                 m_deviceType = type;
                 eventlog::Write("device-selected", type);
                 m_connMode = m_detection->ConnectionMode();
                 const int mode = m_connMode;
                 SelectTab(device::IsSecondFamily(type) &&
                                   (mode == device::kConnReceiver || mode == device::kConnBluetooth)
                               ? kTabLighting
                               : kTabKeys);
                 PostDeviceCommand(DC_RELOAD);
             });
         }});
    // A DC_RELOAD carrying a tab item reloads that page alone (a page made
    // after the last full reload).
    add({DC_RELOAD, true, [this](DeviceCommand& c) {
             const int* only = std::any_cast<int>(&c.data);
             RunReload(only ? *only : -1);
         }});
    add({DC_WRITE_KEYS, true, [this](DeviceCommand& c) { RunKeyWrite(c); }});
    add({DC_FACTORY_RESET, true, [this](DeviceCommand& c) { RunFactoryReset(c); }});
    add({DC_VERSION, true, [this](DeviceCommand&) { m_updater->CheckFirmwareVersion(); }});
    add({DC_SOFTWARE_UPDATE, false, [this](DeviceCommand&) { m_updater->InstallSoftwareUpdate(); }});
    add({DC_FIRMWARE_UPDATE, true, [this](DeviceCommand&) { m_updater->InstallFirmwareUpdate(); }});
    add({DC_FIRMWARE_LOCAL, true, [this](DeviceCommand&) { m_updater->RunLocalFirmwareTool(); }});
    for (const auto& page : m_pages)
        for (CommandRow& row : page->CommandRows()) add(std::move(row));
}

void KeyboardDlg::SetIdleFrame(std::function<void()> frame) {
    {
        std::lock_guard lock(m_idleMutex);
        m_idleFrame = std::move(frame);
        m_hasIdleFrame = static_cast<bool>(m_idleFrame);
    }
    m_queue.Wake();
}

void KeyboardDlg::WakeIdleFrame() {
    m_queue.Wake();
}

void KeyboardDlg::StartWorker() {
    if (m_worker.joinable()) return;
    m_worker = std::thread([this] { WorkerLoop(); });
}

void KeyboardDlg::StopWorker() {
    if (!m_worker.joinable()) return;
    m_queue.Stop();
    {
        // A running key write is let finish, so the board keeps a whole
        // table; anything else stops at its next report.
        std::unique_lock lock(m_endMutex);
        if (!m_writing) m_cancel = true;
        if (!m_ended.wait_for(lock, kQuitWriteGrace, [this] { return m_workerEnded; })) m_cancel = true;
    }
    m_worker.join();
}

void KeyboardDlg::WorkerLoop() {
    for (;;) {
        DeviceCommand command;
        const auto idle = m_hasIdleFrame ? kFramePeriod : std::chrono::milliseconds(0);
        const CommandQueue::Take taken = m_queue.WaitTake(command, idle);
        if (taken == CommandQueue::Take::Stopped) break;
        if (taken == CommandQueue::Take::Tick) {
            std::function<void()> frame;
            {
                std::lock_guard lock(m_idleMutex);
                frame = m_idleFrame;
            }
            if (frame) frame();
            continue;
        }
        RunCommand(command);
    }
    // Commands left behind still close their wait dialogs.
    for (const DeviceCommand& rest : m_queue.Drain()) FinishCommand(rest);
    {
        std::lock_guard lock(m_endMutex);
        m_workerEnded = true;
    }
    m_ended.notify_all();
}

void KeyboardDlg::RunCommand(DeviceCommand& command) {
    const auto row = m_commandRows.find(command.id);
    const bool known = row != m_commandRows.end() && row->second.run;
    // Without a board (or while a detection runs) a command that needs one
    // is dropped; its wait dialog closes all the same.
    if (!known || m_cancel || (row->second.needsBoard && (!m_connected || !m_detected))) {
        eventlog::Write("dropped", command.id);
        FinishCommand(command);
        return;
    }
    row->second.run(command);
    FinishCommand(command);
}

void KeyboardDlg::RunDetection() {
    m_detected = false;
    // Popups (the close prompt, a message) are dismissed before the new
    // state shows.
    PostUi([this] { ClosePopups(); });
    m_detection->RefreshDeviceState();
    m_detection->ApplyDeviceState();
    m_deviceType = m_detection->DeviceType();
    m_connMode = m_detection->ConnectionMode();
    m_connected = m_detection->AnyDeviceOpen();
    m_detected = true;
}

void KeyboardDlg::RunReload(int onlyItem) {
    const int flags = m_pageFlags;
    const int type = m_deviceType;
    if (onlyItem >= 0) {
        for (const auto& page : m_pages)
            if (page->TabItem() == onlyItem && page->IsBuilt() && (flags & page->PageFlag()) != 0) page->Reload();
        eventlog::Write("page-reloaded", onlyItem);
        return;
    }
    // In the order the pages depend on each other: macros, then the key
    // table (whose macro keys name them), then the lighting.
    for (const int flag :
         {KeyboardDefinition::kPageMacro, KeyboardDefinition::kPageKeys, KeyboardDefinition::kPageLight}) {
        if ((flags & flag) == 0) continue;
        if (flag == KeyboardDefinition::kPageKeys && device::IsSecondFamily(type)) {
            CommandContext context;
            context.profile = m_services.store->GetActiveProfile();
            SecondFamilyCommands(*m_services.manager, *m_services.store, &m_cancel).SyncSlotTableToStore(context, type);
        }
        // A page whose controls are not made yet is reloaded when it is.
        for (const auto& page : m_pages)
            if (page->PageFlag() == flag && page->IsBuilt()) page->Reload();
    }
    eventlog::Write("reloaded");
    // Behind the pages' own screen work in the UI queue: once this is said,
    // the window shows the reload (a driver acting before it could see its
    // work undone by the reload's refill of a list).
    PostUi([] { eventlog::Write("reload-shown"); });
}

void KeyboardDlg::RunKeyWrite(DeviceCommand& command) {
    const KeyboardDefinition definition = m_catalogue.Definition();
    CommandContext context;
    context.profile = command.profile;
    context.fnLayer = command.fnLayer;
    context.keyboardLayout = keynames::CurrentKeyboardLayout();
    context.definition = &definition;
    context.singleKey = command.singleKey;
    context.singleKeyCode = command.keyCode;
    m_writing = true;
    bool ok = false;
    bool cancelled = false;
    std::vector<device::commands::FailedSlot> failures;
    if (device::IsSecondFamily(m_deviceType)) {
        const auto result =
            SecondFamilyCommands(*m_services.manager, *m_services.store, &m_cancel).WriteKeyAssignments(context);
        ok = result.Ok();
        cancelled = result.cancelled;
        failures = result.failures;
    } else {
        const auto result = FirstFamilyCommands(*m_services.manager, *m_services.store, nullptr, &m_cancel)
                                .WriteKeyAssignmentsFirst(context);
        ok = result.Ok();
        cancelled = result.cancelled;
        failures = result.failures;
    }
    {
        std::lock_guard lock(m_endMutex);
        m_writing = false;
    }
    eventlog::Write(ok ? "keys-written" : "keys-write-failed");
    // Slots the board did not take are named, unless the board has gone
    // (the no-keyboard state says that) or the program is ending.
    if (!ok && !cancelled && !failures.empty() && m_services.manager->ActiveDevice()) {
        const CString detail = CString::FromUtf8(device::commands::DescribeFailedSlots(failures));
        PostUi([this, detail] {
            eventlog::Write("fault-message");
            ShowMessageText(this, Text(kFaultTitleText), KeyboardDlg::FormatText(kKeyWriteFaultText, detail));
        });
    }
}

void KeyboardDlg::RunFactoryReset(DeviceCommand&) {
    // The store is emptied here, between two commands of the worker, so no
    // command uses it while it is gone; the window is disabled meanwhile.
    DataStore& store = *m_services.store;
    const CString model = m_catalogue.Definition().deviceName;
    if (!model.IsEmpty()) {
        const CString folder = m_services.dataFolder.IsEmpty() ? paths::DataFolder() : m_services.dataFolder;
        store.Close();
        store.DeleteDatabaseFile(folder, model);
        (void)paths::CreatePrivateFolders(folder, u"db");
        // Empty; the custom key page's reload below gives it its default
        // profiles.
        (void)store.OpenOrCreate(folder, model);
        eventlog::Write("store-reset");
    }
    if (device::IsSecondFamily(m_deviceType)) {
        SecondFamilyCommands(*m_services.manager, *m_services.store, &m_cancel).FactoryReset();
    } else {
        FirstFamilyCommands(*m_services.manager, *m_services.store, nullptr, &m_cancel).FactoryResetFirst();
        std::this_thread::sleep_for(kAfterResetPause);
    }
    // Every page reads the emptied store and the reset board again, for
    // both families.
    const int active = store.IsOpen() ? store.GetActiveProfile() : 0;
    PostUi([this, active] {
        if (active > 0) m_profile = active;
    });
    RunReload();
    eventlog::Write("factory-reset");
}

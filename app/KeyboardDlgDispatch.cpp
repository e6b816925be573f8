// KeyboardDlg: the two dispatch tables (control notifications, window
// messages) and the UI side of the device command queue.
#include <algorithm>
#include <climits>

#include "app/EventLog.h"
#include "app/KeyboardDlg.h"
#include "app/TabColumn.h"
#include "app/dialogs/WaitDlg.h"

namespace {

constexpr unsigned kTabControlId = 49;
constexpr unsigned kCloseId = 41;
constexpr unsigned kMinimiseId = 42;
constexpr unsigned WM_COMMAND_MSG = 0x0111;
constexpr unsigned WM_DEVICECHANGE_MSG = 0x0219;
constexpr long kMouseLeftDown = 0x0201;
constexpr long kMouseLeftDblClk = 0x0203;

// Commands that keep the window disabled while they are queued or run. The
// lighting writes do not: a disabled window would end a slider drag, and
// each write reads the store when it starts.
bool MarksBusy(int id) {
    switch (id) {
        case DC_WRITE_KEYS:
        case DC_FACTORY_RESET:
        case DC_SOFTWARE_UPDATE:
        case DC_FIRMWARE_UPDATE:
        case DC_FIRMWARE_LOCAL:
            return true;
        default:
            return false;
    }
}

}  // namespace

void KeyboardDlg::BuildDispatchTables() {
    m_controlRows.clear();
    // Rows of the frame: 1 tab control; 13 any other code than a click
    // returns 0; 14 close; 15 minimise.
    m_controlRows.push_back({1, kTabControlId, kTabControlId, CN_CLICKED, [this](const ControlEvent& e) {
                                 SwitchPage(static_cast<int>(e.wParam));
                                 return 1L;
                             }});
    m_controlRows.push_back({13, 0, UINT_MAX, kAnyCodeButClicked, [](const ControlEvent&) { return 0L; }});
    m_controlRows.push_back({14, kCloseId, kCloseId, CN_CLICKED, [this](const ControlEvent&) {
                                 CloseMainWindow();
                                 return 1L;
                             }});
    m_controlRows.push_back({15, kMinimiseId, kMinimiseId, CN_CLICKED, [this](const ControlEvent&) {
                                 OnMinimize();
                                 return 1L;
                             }});
    for (const auto& page : m_pages)
        for (ControlRow& row : page->ControlRows()) m_controlRows.push_back(std::move(row));
    std::stable_sort(m_controlRows.begin(), m_controlRows.end(),
                     [](const ControlRow& a, const ControlRow& b) { return a.order < b.order; });
    AddCommandRows();
    AddMessageRows();
}

long KeyboardDlg::OnMessage(unsigned ctrlId, unsigned code, unsigned wParam, long lParam) {
    ControlEvent event{ctrlId, code, wParam, lParam};
    // The tab control says which tab; the pages know their item ids.
    if (m_tabs && ctrlId == kTabControlId && code == CN_CLICKED)
        event.wParam = static_cast<unsigned>(m_tabs->ItemOfIndex(wParam));
    for (const ControlRow& row : m_controlRows) {
        if (event.ctrlId < row.firstId || event.ctrlId > row.lastId) continue;
        const bool codeMatches = row.code == kAnyCode || (row.code == kAnyCodeButClicked && event.code != CN_CLICKED) ||
                                 (row.code >= 0 && static_cast<unsigned>(row.code) == event.code);
        if (codeMatches) return row.handler ? row.handler(event) : 1;
    }
    return 1;
}

LRESULT KeyboardDlg::OnWindowMessage(unsigned msg, WPARAM wParam, LPARAM lParam) {
    if (const auto row = m_messageRows.find(msg); row != m_messageRows.end() && row->second.handler) {
        LRESULT result = 0;
        if (row->second.handler(wParam, lParam, result)) return result;
    }
    return MDialog::OnWindowMessage(msg, wParam, lParam);
}

void KeyboardDlg::AddMessageRows() {
    m_messageRows.clear();
    auto add = [this](MessageRow row) { m_messageRows[row.message] = std::move(row); };
    // Tray menu items; then the default handling.
    add({WM_COMMAND_MSG, [this](WPARAM wParam, LPARAM, LRESULT&) {
             if (wParam == static_cast<WPARAM>(kTrayItemExit) || wParam == static_cast<WPARAM>(kTrayItemCloseBehaviour))
                 OnTrayMenu(static_cast<int>(wParam));
             return false;
         }});
    add({WM_DEVICECHANGE_MSG, [this](WPARAM wParam, LPARAM, LRESULT& result) {
             if (m_events) m_events->OnDeviceChange(static_cast<unsigned>(wParam), nullptr);
             result = 0;
             return true;
         }});
    // Download progress arrives here too; only the mouse counts.
    add({WM_TRAY_NOTIFY, [this](WPARAM, LPARAM lParam, LRESULT& result) {
             if (lParam == kMouseLeftDown || lParam == kMouseLeftDblClk) Restore();
             result = 0;
             return true;
         }});
    add({WM_APP_QUIT, [this](WPARAM, LPARAM lParam, LRESULT& result) {
             result = lParam == kAppQuitCode ? 1 : 0;
             if (lParam == kAppQuitCode) Quit();
             return true;
         }});
    add({WM_LANGUAGE_CHANGED, [this](WPARAM, LPARAM, LRESULT&) {
             ReloadTexts();
             return false;
         }});
    for (const auto& page : m_pages)
        for (MessageRow& row : page->MessageRows()) add(std::move(row));
}

long KeyboardDlg::OnDeviceSelected(int deviceType) {
    ShowTabControl(true);
    ShowPageArea(true);
    // The current board's page: its keys, or its lighting for a second-family
    // board without a cable.
    const bool lighting = device::IsSecondFamily(m_deviceType) &&
                          (m_connMode == device::kConnReceiver || m_connMode == device::kConnBluetooth);
    SelectTab(lighting ? device::kTabLighting : device::kTabKeys);
    if (deviceType == 0) return 0;
    if (deviceType == m_deviceType) return 1;
    // Queued behind every command for the old board, so none of them
    // reaches the new one; the worker then switches.
    DeviceCommand command;
    command.id = DC_DEVICE_SELECTED;
    command.deviceType = deviceType;
    PostDeviceCommand(std::move(command));
    return 1;
}

// --- the queue, UI side ---

void KeyboardDlg::PostDeviceCommand(int id) {
    // The device link posts from the worker or the hot-plug threads; the
    // controller state is read on the UI thread when it is the caller.
    DeviceCommand command;
    command.id = id;
    command.deviceType = m_deviceType;
    m_queue.Post(std::move(command));
}

void KeyboardDlg::PostDeviceCommand(DeviceCommand command) {
    if (command.profile == 0) command.profile = m_profile;
    command.fnLayer = m_fnLayer;
    if (command.deviceType == 0) command.deviceType = m_deviceType;
    command.marksBusy = MarksBusy(command.id);
    if (command.marksBusy && m_busy++ == 0) EnableWindow(0);
    m_queue.Post(std::move(command));
}

void KeyboardDlg::QueueKeyWrite() {
    DeviceCommand command;
    command.id = DC_WRITE_KEYS;
    // The one-key form is taken now and cleared at once: a write that is
    // dropped leaves nothing behind for the next one.
    command.singleKey = m_singleKeyEdit;
    command.keyCode = m_selKey;
    m_singleKeyEdit = false;
    PostWithWaitDialog(std::move(command));
}

void KeyboardDlg::PostWithWaitDialog(DeviceCommand command) {
    auto ticket = std::make_shared<WaitTicket>();
    command.wait = ticket;
    if (m_quitting) {
        PostDeviceCommand(std::move(command));
        return;
    }
    // The dialog is up before the worker can take the command, so it covers
    // the command's first report; the command's end (posted here) closes it.
    WaitDlg dialog;
    const bool shown = dialog.Open(this);
    if (shown) {
        ticket->dialog = &dialog;
        eventlog::Write("wait-open");
    }
    PostDeviceCommand(std::move(command));
    if (!shown) return;
    dialog.RunModal();
    ticket->dialog = nullptr;
    eventlog::Write("wait-closed");
}

void KeyboardDlg::FinishCommand(const DeviceCommand& command) {
    if (!command.wait && !command.marksBusy) return;
    PostUi([this, wait = command.wait, busy = command.marksBusy] {
        if (wait) {
            wait->done = true;
            if (wait->dialog) wait->dialog->DoOK();
        }
        if (busy && --m_busy == 0) EnableWindow(1);
    });
}

// KeyboardDlg: the program's main window and its controller.
//
// Index:
//   - life          Run, the OnInitDialog steps, DestroyWindow, quitting
//   - frame         InitUI/UISize of the frame, the tab column and the pages
//                   (KeyboardDlg.cpp); each page's controls and handlers live
//                   in app/pages/ (PageList.cpp lists them). The program
//                   makes a page's controls when the page is first shown
//                   or asked for (pagesOnDemand); tests may make all at once
//   - dispatch      the control notification table and the window message
//                   table (KeyboardDlgDispatch.cpp)
//   - worker        the device command queue, the worker thread and the
//                   command table (KeyboardWorker.cpp)
//   - device view   what detection shows (IDeviceStateView), the layout and
//                   store switch (KeyboardDevice.cpp)
//
// Threads: the window, the controls and the controller fields are the UI
// thread's. The worker runs the commands and reaches the screen only through
// PostUi. Quit, raise and reload requests may come from any thread (tray,
// single-instance listener, signal watcher) and are posted to the UI thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/CommandQueue.h"
#include "app/pages/KeyboardPage.h"
#include "device/DeviceDetection.h"
#include "device/DeviceEvents.h"
#include "device/DeviceManager.h"
#include "device/IDeviceCommandQueue.h"
#include "device/IDeviceStateView.h"
#include "device/ILayoutSwitcher.h"
#include "device/ModeList.h"
#include "model/KeyboardCatalogue.h"
#include "model/LayoutHost.h"
#include "platform/Hotplug.h"
#include "platform/Tray.h"
#include "ui/window/MDialog.h"
#include "updater/Updater.h"
#include "updater/UpdaterHost.h"

class DataStore;
class TabColumn;
class WaitDlg;

// Private window messages of the main window.
inline constexpr unsigned WM_KEY_ACTION = 0x0444;
inline constexpr unsigned WM_HOOK_KEY = 0x0676;
inline constexpr unsigned WM_TRAY_NOTIFY = 0x069A;
inline constexpr unsigned WM_APP_QUIT = 0x069B;
inline constexpr unsigned WM_KEY_MENU = 0x0721;
inline constexpr unsigned WM_MACRO_MENU = 0x0723;
inline constexpr unsigned WM_LANGUAGE_CHANGED = 0x07E6;
// lParam of WM_APP_QUIT that quits.
inline constexpr long kAppQuitCode = 610;

// What the controller works with; made by start-up, tests give their own.
struct ControllerServices {
    device::DeviceManager* manager = nullptr;
    DataStore* store = nullptr;
    std::shared_ptr<hotplug::Monitor> monitor;  // may be null
    std::unique_ptr<Tray> tray;                 // may be null: no tray icon
    // Where the per-user store and the temporary files live (with "/").
    CString dataFolder;
    // Make each page's controls when the page is first shown or asked for
    // (the program does, to open sooner and smaller); else all at start.
    bool pagesOnDemand = false;
};

class KeyboardDlg : public MDialog,
                    public device::IDeviceStateView,
                    public device::IDeviceCommandQueue,
                    public device::ILayoutSwitcher,
                    public LayoutHost,
                    public updater::UpdaterHost {
public:
    explicit KeyboardDlg(ControllerServices services);
    ~KeyboardDlg() override;

    // Creates the window, runs it until the program quits and tears down.
    // Returns the exit code (0 after a quit, 1 when no window could be made).
    int Run();

    // --- requests from any thread (posted to the UI thread) ---
    void RequestQuit();
    void RequestRaise();
    // tastractl changed the store or the board: reload the pages.
    void RequestReload();

    // --- the controller state, UI thread ---
    int m_profile = 1;
    int m_fnLayer = 0;
    int m_selKey = 0;
    int m_curTab = 0;
    std::atomic<int> m_deviceType{0};
    std::atomic<int> m_connMode{-1};
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_detected{false};
    bool m_firstDetectDone = false;  // worker only
    bool m_singleKeyEdit = false;

    // --- device commands ---
    // Appends a command (any thread); the device link's commands come here.
    void PostDeviceCommand(int id) override;
    // UI thread: queues the command with the controller state taken now;
    // marks the window busy while a command that needs it is queued.
    void PostDeviceCommand(DeviceCommand command);
    // UI thread: the key table of the current profile (or the one key of
    // m_singleKeyEdit) to the board, under a wait dialog.
    void QueueKeyWrite();
    // UI thread: queues the command with a wait dialog of its own and shows
    // the dialog modally until the command ends.
    void PostWithWaitDialog(DeviceCommand command);
    // The idle frame source of the worker (the lighting preview): while set
    // the worker calls it every 16 ms when the queue is empty. Any thread.
    void SetIdleFrame(std::function<void()> frame);
    // The frame source has something new to show: the worker runs it now
    // (after a command under way) instead of at its next tick. Any thread.
    void WakeIdleFrame();
    // A control of a page starts or stops animating (UI thread): the window's
    // 10 ms animation timer runs only while at least one does.
    void AnimationStarted();
    void AnimationStopped();
    // Runs fn on the UI thread unless the window is gone by then (any thread).
    void PostUi(std::function<void()> fn);
    [[nodiscard]] std::vector<int> QueuedCommands() const { return m_queue.Snapshot(); }

    // --- shared services for the pages ---
    [[nodiscard]] device::DeviceManager& Manager() { return *m_services.manager; }
    [[nodiscard]] DataStore& Store() { return *m_services.store; }
    [[nodiscard]] KeyboardCatalogue& Catalogue() { return m_catalogue; }
    [[nodiscard]] const std::atomic<bool>& CancelFlag() const { return m_cancel; }
    [[nodiscard]] int PageFlags() const { return m_pageFlags; }
    // The update steps (their install steps run on the worker).
    [[nodiscard]] updater::Updater& UpdateSteps() { return *m_updater; }
    // Text of the language file (section "KB.DIALOG").
    [[nodiscard]] static CString Text(int id);
    // The text id with its "%s" replaced by detail.
    [[nodiscard]] static CString FormatText(int id, const CString& detail);

    // --- dialogs (Part of the secondary dialogs) ---
    int ShowMessageBox(int titleId, int textId);
    int AskConfirm(int titleId, int textId);
    // Closes the program's secondary windows (prompts, menus, wait dialogs).
    void ClosePopups();
    void ReloadTexts();

    // --- MDialog ---
    int OnInitDialog() override;
    void InitUI(CRect client) override;
    void UISize(CRect client) override;
    long OnMessage(unsigned ctrlId, unsigned code, unsigned wParam, long lParam) override;
    LRESULT OnWindowMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override;
    int OnLButtonDown(unsigned flags, CPoint pt) override;
    int OnClose() override;
    void OnTimer(unsigned id) override {
        for (const auto& page : m_pages)
            if (page->IsBuilt()) page->OnTimer(id);
    }
    void OnPaint() override;

    // --- IDeviceStateView (UI thread) ---
    void ResetDeviceList() override;
    void SetDeviceListState(int deviceType, int state) override;
    void SetHeaderStatusText(int textId) override;
    void SetPageFlags(int flags) override;
    void ShowPageArea(bool visible) override;
    void ShowPageAreaFrame(bool visible) override;
    void ShowTabControl(bool visible) override;
    void ShowStatusLine(bool visible) override;
    void SetDeviceLabel(int textId) override;
    void SetDevicePicture(const CString& image) override;
    void ClearTabPicture() override;
    void SelectTab(int tab) override;
    void Repaint() override;
    void ShowCannotOpen(const CString& productName, const std::string& node, int error) override;

    // --- ILayoutSwitcher (UI thread) ---
    [[nodiscard]] int LoadedDeviceType() const override { return m_catalogue.LoadedDeviceType(); }
    void LoadLayout(int deviceType) override;

    // --- LayoutHost ---
    void AddSupportedDevice(int vendorId, int productId, const CString& productName, int deviceType, int modeValue,
                            const CString& hidInterface) override;
    void AddDevice(const CString& name, int deviceType) override;
    void SetSoftwareInfo(const SoftwareInfo& info) override;
    void CloseStore() override;
    void OpenStore(const CString& dataFolder, const CString& deviceName) override;
    void LayoutLoaded(const KeyboardDefinition& definition) override;
    KeyboardPicture* Picture(int pageBit) override;

    // --- UpdaterHost (worker thread) ---
    void StopStartupTimer() override {}
    void SetUpgradeStatus(updater::UpdateKind kind, int status) override;
    void QueueFirmwareUpdate() override;
    int QueryFirmwareVersion() override;
    void CloseAllDevices() override;
    void RescanDevices() override;
    void EndProcess() override;

    // What the close button does now (reads "exit_mode", may ask first).
    void CloseMainWindow();
    // Every way out ends here, on the UI thread: stop the worker between
    // reports (a running key write is let finish), take the tray icon down
    // and end the modal loop with exit code 0.
    void Quit();
    // Shows the window again (tray click, a second start).
    void Restore();
    // The tab column chose a page (the tab control's item id).
    void SwitchPage(int item);
    // The device selector chose a board of this type.
    long OnDeviceSelected(int deviceType);
    // The page with that tab item, or null; its controls are made first if
    // they were not yet (UI thread).
    [[nodiscard]] KeyboardPage* PageOfTab(int item);

private:
    // Frame and tab column.
    void CreateFrame();
    void PlaceFrame(const CRect& client);
    void BuildDispatchTables();
    void AddMessageRows();
    void SetUpShell();
    void RemoveTrayIcon();
    void OnTrayMenu(int id);
    void UpdateCloseTooltip();
    void SaveScreenshot(int item);
    void ShowStartupProblems();
    // The page with that tab item as it is (controls made or not), or null.
    [[nodiscard]] KeyboardPage* FindPage(int item) const;
    // Makes the page's controls if they are not made yet, places them, gives
    // its keyboard picture the loaded layout and has the worker reload it.
    void BuildPage(KeyboardPage& page);
    void FillPicture(KeyboardPage& page);

    // Worker.
    void StartWorker();
    void StopWorker();
    void WorkerLoop();
    void RunCommand(DeviceCommand& command);
    void FinishCommand(const DeviceCommand& command);
    void AddCommandRows();
    void RunDetection();
    // Every page the layout enables whose controls are made, or only the
    // page with tab item onlyItem (>= 0).
    void RunReload(int onlyItem = -1);
    void RunKeyWrite(DeviceCommand& command);
    void RunFactoryReset(DeviceCommand& command);

    ControllerServices m_services;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    KeyboardCatalogue m_catalogue;
    device::ModeList m_modes;
    std::unique_ptr<device::DeviceDetection> m_detection;
    std::unique_ptr<device::DeviceEvents> m_events;
    std::unique_ptr<updater::Updater> m_updater;

    std::vector<std::unique_ptr<KeyboardPage>> m_pages;
    std::vector<ControlRow> m_controlRows;  // sorted by order
    std::map<int, CommandRow> m_commandRows;
    std::map<unsigned, MessageRow> m_messageRows;
    std::unique_ptr<TabColumn> m_tabs;
    std::atomic<int> m_pageFlags{0};
    bool m_tabsVisible = false;
    bool m_frameMade = false;  // the frame exists: pages can be made
    CRect m_client;            // the client rectangle the pages were placed for
    // The update checks' last word, by upgrade button id (UI thread).
    std::map<unsigned, int> m_upgradeStatus;
    std::vector<std::pair<CString, int>> m_devices;  // the catalogue's keyboards (name, type)

    // Worker state.
    CommandQueue m_queue;
    std::thread m_worker;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_writing{false};  // a key-table write is running
    std::mutex m_idleMutex;
    std::function<void()> m_idleFrame;
    std::atomic<bool> m_hasIdleFrame{false};
    int m_busy = 0;  // commands queued that keep the window disabled
    std::mutex m_endMutex;
    std::condition_variable m_ended;
    bool m_workerEnded = false;

    int m_animations = 0;
    unsigned m_animationTimer = 0;

    // Life.
    bool m_quitting = false;
    bool m_trayShown = false;
    bool m_closePromptOpen = false;
    bool m_firstFrameAnnounced = false;
    int m_exitCode = 0;
    std::vector<CString> m_startupProblems;
};

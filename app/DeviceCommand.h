// Device commands: the numbered jobs the UI thread hands to the controller's
// worker, each carrying what it needs, taken on the UI thread when it was
// queued, so a command never reads fields the UI may change meanwhile.
#pragma once

#include <any>
#include <memory>

// Command numbers (the device link queues 2, 3, 5 and 13 itself).
inline constexpr int DC_INITIAL_DETECT = 1;
inline constexpr int DC_DEVICE_ARRIVED = 2;
inline constexpr int DC_DEVICE_REMOVED = 3;
inline constexpr int DC_DEVICE_SELECTED = 4;
inline constexpr int DC_RELOAD = 5;
inline constexpr int DC_WRITE_KEYS = 6;
inline constexpr int DC_WRITE_LIGHT = 7;
inline constexpr int DC_WRITE_CUSTOM_LIGHT = 8;
// The lighting page previews a custom area: the board selects it too.
inline constexpr int DC_SELECT_CUSTOM_AREA = 9;
inline constexpr int DC_FACTORY_RESET = 10;
inline constexpr int DC_STARTUP = 12;
inline constexpr int DC_VERSION = 13;
inline constexpr int DC_SOFTWARE_UPDATE = 14;
inline constexpr int DC_FIRMWARE_UPDATE = 15;
inline constexpr int DC_FIRMWARE_LOCAL = 16;

class WaitDlg;

// The wait dialog of one command. Touched on the UI thread only: the
// command's end is posted there, so a dialog opened after its command ended
// is never opened, and a command never closes another command's dialog.
struct WaitTicket {
    WaitDlg* dialog = nullptr;  // while it is shown
    bool done = false;          // the command ended
};

struct DeviceCommand {
    int id = 0;
    // The profile and Fn layer shown when the command was queued.
    int profile = 0;
    int fnLayer = 0;
    // A key write of the one key keyCode (else the whole table).
    bool singleKey = false;
    int keyCode = 0;
    // The device type the command was queued for (0: whatever is selected).
    int deviceType = 0;
    // Page-specific data (the lighting form, ...), read by that page's
    // handler.
    std::any data;
    // Set when the command covers the window with a wait dialog.
    std::shared_ptr<WaitTicket> wait;
    // The window was marked busy for this command when it was queued.
    bool marksBusy = false;
};

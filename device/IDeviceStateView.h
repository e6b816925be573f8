// What a device scan changes on screen; the main window implements it.
// Every call comes on the UI thread (DeviceDetection hands them over).
#pragma once

#include <string>

#include "ui/base/CString.h"

namespace device {

// Text ids (section "KB.DIALOG") and images the detection shows.
inline constexpr int kTextConnected = 60;
inline constexpr int kTextNotConnected = 61;
inline constexpr int kTextDeviceLabel = 51;
inline constexpr const char16_t* kKeyboardIcon = u"icon\\icon_keyboard.png";
// Page flags of second-family boards by connection.
inline constexpr int kPageFlagsWired = 71;
inline constexpr int kPageFlagsWireless = 68;
// States of a board in the device selector.
inline constexpr int kDeviceListAbsent = 0;
inline constexpr int kDeviceListPresent = 1;
inline constexpr int kDeviceListNoPermission = 2;  // found, but the user may not open it
// Tabs the detection selects.
inline constexpr int kTabNone = 0;
inline constexpr int kTabKeys = 1;
inline constexpr int kTabLighting = 3;

class IDeviceStateView {
public:
    virtual ~IDeviceStateView() = default;
    // The device selector: every board shown absent, then one shown present.
    virtual void ResetDeviceList() = 0;
    virtual void SetDeviceListState(int deviceType, int state) = 0;
    virtual void SetHeaderStatusText(int textId) = 0;
    virtual void SetPageFlags(int flags) = 0;
    virtual void ShowPageArea(bool visible) = 0;
    virtual void ShowPageAreaFrame(bool visible) = 0;
    virtual void ShowTabControl(bool visible) = 0;
    virtual void ShowStatusLine(bool visible) = 0;
    virtual void SetDeviceLabel(int textId) = 0;
    // An empty name clears the picture.
    virtual void SetDevicePicture(const CString& image) = 0;
    virtual void ClearTabPicture() = 0;
    virtual void SelectTab(int tab) = 0;
    virtual void Repaint() = 0;
    // A catalogued board was found but cannot be opened (error: errno,
    // EACCES when the udev rules are missing); shown while no board is
    // connected. node is the system device, e.g. /dev/hidraw3.
    virtual void ShowCannotOpen(const CString& productName, const std::string& node, int error) {
        (void)productName;
        (void)node;
        (void)error;
    }
};

}  // namespace device

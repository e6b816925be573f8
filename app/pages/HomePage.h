// HomePage: the device state page (container 50): the connection status
// line (55), the keyboards of the catalogue with their state (the device
// selector, 56), the version text (58) and the information line (57).
#pragma once

#include <vector>

#include "app/pages/KeyboardPage.h"

class CDeviceCtrl;
class MControlFont;
class MTabLayout;

class HomePage : public KeyboardPage {
public:
    static constexpr unsigned kContainerId = 50;
    static constexpr unsigned kStatusId = 55;
    static constexpr unsigned kSelectorId = 56;
    static constexpr unsigned kInfoId = 57;
    static constexpr unsigned kVersionId = 58;
    static constexpr unsigned kPermissionHelpId = 63;

    using KeyboardPage::KeyboardPage;
    [[nodiscard]] int TabItem() const override { return 0; }
    [[nodiscard]] unsigned ContainerId() const override { return kContainerId; }
    [[nodiscard]] int TitleTextId() const override { return 50; }
    [[nodiscard]] const char16_t* TabImage() const override { return u"icon\\tab_home.png"; }

    void InitUI(MTabLayout& container) override;
    void UISize(const CRect& client) override;
    std::vector<ControlRow> ControlRows() override;
    void ReloadTexts() override;

    // The status line's text (60 keyboard present, 61 none).
    void SetStatusText(int textId);
    [[nodiscard]] int StatusText() const { return m_statusText; }
    // The catalogue's keyboards (name, device type), in catalogue order.
    void SetDevices(const std::vector<std::pair<CString, int>>& devices);
    void ResetDeviceStates();
    void SetDeviceState(int deviceType, int state);
    void SetVersionText(const CString& version);
    void SetInfoText(const CString& info);
    // A catalogued board that cannot be opened (shown in the info line).
    void SetProblemText(const CString& text);
    // A catalogued board found but not opened for want of permission: the
    // page says so and gives the commands that install the device rules
    // (rulesFile: the rules as installed with the program). Shown while no
    // keyboard is connected; an empty product hides it.
    void SetPermissionHelp(const CString& product, const CString& rulesFile);
    [[nodiscard]] CString PermissionHelpText() const;
    [[nodiscard]] bool PermissionHelpShown() const;

private:
    MTabLayout* m_container = nullptr;
    CDeviceCtrl* m_selector = nullptr;
    MControlFont* m_status = nullptr;
    MControlFont* m_version = nullptr;
    MControlFont* m_info = nullptr;
    MControlFont* m_permissionHelp = nullptr;
    CString m_helpProduct;
    CString m_helpRules;
    int m_statusText = 61;
    CString m_infoText;
    CRect m_client;
};

// SettingsPage: the program-wide choices (container 54): the interface
// language (237), starting at login (238), restoring the factory settings
// (240) and the software and firmware update buttons (241, 242) with their
// download progress and its cancel; beside them the keyboard's picture
// (243), shown only, which the layout loader places and fills as the third
// picture. Nothing is downloaded or run without a click on an update button
// and the user's confirmation.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "app/pages/KeyboardPage.h"
#include "updater/ProgressSink.h"
#include "updater/Updater.h"

class CCheckButton;
class DownloadDlg;
class KeyboardCtrl;
class MComboBox;
class MControlFont;
class UpgradeButton;

class SettingsPage : public KeyboardPage, public updater::ProgressSink {
public:
    static constexpr unsigned kContainerId = 54;
    static constexpr unsigned kAreaId = 235;
    static constexpr unsigned kHeadingId = 236;
    static constexpr unsigned kLanguageId = 237;
    static constexpr unsigned kAutostartId = 238;
    static constexpr unsigned kFactoryResetId = 240;
    static constexpr unsigned kSoftwareUpdateId = 241;
    static constexpr unsigned kFirmwareUpdateId = 242;
    static constexpr unsigned kPictureId = 243;

    explicit SettingsPage(KeyboardDlg& dlg);
    ~SettingsPage() override;
    [[nodiscard]] int TabItem() const override { return 5; }
    [[nodiscard]] unsigned ContainerId() const override { return kContainerId; }
    [[nodiscard]] int TitleTextId() const override { return 56; }
    [[nodiscard]] const char16_t* HeaderIcon() const override { return u"icon\\icon_config.png"; }
    [[nodiscard]] const char16_t* TabImage() const override { return u"icon\\tab_config.png"; }

    void InitUI(MTabLayout& container) override;
    void UISize(const CRect& client) override;
    std::vector<ControlRow> ControlRows() override;
    std::vector<CommandRow> CommandRows() override;
    void ReloadTexts() override;
    KeyboardPicture* Picture(int pageBit) override;

    // The handlers (UI thread). Each returns what the dispatch returns.
    long ChangeLanguage(int languageId);
    long ApplyAutostart(bool enabled);
    // 1 when the board's reset was queued, 0 otherwise (cancelled, or only
    // the program settings were reset because no keyboard is present).
    long RestoreFactorySettings();
    long OnSoftwareUpdate();
    long OnFirmwareUpdate();

    // Download progress, from the worker.
    void PostProgress(int value) override;

private:
    // Queues the install step of kind and holds the download box up until
    // the step ends or the user cancels it.
    void StartDownload(updater::UpdateKind kind);
    // The worker's install step of kind, then what the user must hear.
    void RunInstall(updater::UpdateKind kind);
    void ShowInstallResult(updater::UpdateKind kind, const updater::InstallResult& result);
    void SetProgressTitle(int value);

    class PictureAdapter;

    MComboBox* m_language = nullptr;
    CCheckButton* m_autostart = nullptr;
    MControlFont* m_heading = nullptr;
    MControlFont* m_factoryReset = nullptr;
    UpgradeButton* m_software = nullptr;
    UpgradeButton* m_firmware = nullptr;
    KeyboardCtrl* m_picture = nullptr;
    std::unique_ptr<PictureAdapter> m_adapter;
    // The button whose download runs (UI thread).
    UpgradeButton* m_downloading = nullptr;
    int m_downloadTextId = 0;
    // The box over the window while a download runs (UI thread), and a
    // step's end that came while it was up.
    DownloadDlg* m_downloadBox = nullptr;
    std::optional<std::pair<updater::UpdateKind, updater::InstallResult>> m_finished;
};

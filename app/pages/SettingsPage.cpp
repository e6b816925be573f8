/*
 * Builds and runs the settings page: language choice, autostart, factory reset, the two update
 * buttons, and a display-only keyboard picture fed through PictureAdapter. Clicks reach the
 * handlers through ControlRows on the UI thread. An update click posts a device command, and
 * StartDownload then holds a modal DownloadDlg while the worker runs the install step registered
 * in CommandRows. Progress and results return to the UI thread through PostUi. ShowInstallResult
 * either parks a result in m_finished and closes the box, or shows its message directly when no
 * box is up. Every control pointer may stay null if its creation or cast fails, so each use checks
 * it first.
 */
#include "app/pages/SettingsPage.h"

#include <string>

#include "app/AppSettings.h"
#include "app/EventLog.h"
#include "app/KeyboardDlg.h"
#include "app/Language.h"
#include "app/Startup.h"
#include "app/dialogs/CUIMessageBox.h"
#include "app/dialogs/DialogParts.h"
#include "app/dialogs/DownloadDlg.h"
#include "model/KeyboardDefinition.h"
#include "model/KeyboardPicture.h"
#include "platform/Process.h"
#include "platform/UiLanguage.h"
#include "ui/control/CArea.h"
#include "ui/control/CCheckButton.h"
#include "ui/control/KeyboardCtrl.h"
#include "ui/control/MComboBox.h"
#include "ui/control/MTabLayout.h"
#include "ui/control/UpgradeButton.h"

namespace {

// Texts ("KB.DIALOG").
constexpr int kHeadingText = 150;
constexpr int kAutostartText = 151;
constexpr int kFactoryResetText = 153;
constexpr int kSoftwareUpdateText = 156;
constexpr int kFirmwareUpdateText = 157;
constexpr int kResetQuestionText = 167;
constexpr int kResetTitleText = 168;
constexpr int kSoftwareCurrentText = 175;
constexpr int kFirmwareNewerText = 176;
constexpr int kFirmwareForceText = 177;
constexpr int kSoftwareOfferText = 178;
constexpr int kDownloadFailedText = 179;
constexpr int kForeignProgramText = 180;
constexpr int kNoProgramText = 181;
constexpr int kDownloadCancelledText = 182;

// The lighting page's profile list, which a reset puts back on its first
// entry.
constexpr unsigned kLightingProfileListId = 101;

// The OK answer of a message box.
constexpr int kAnswerOk = 1;

// Registry value that the factory reset sets to "0".
constexpr char16_t kExitMode[] = u"exit_mode";
constexpr int kComboImageStates = 4;
constexpr int kCheckImageStates = 8;
constexpr int kButtonImageStates = 4;

}  // namespace

// The picture as the layout loader fills it.
class SettingsPage::PictureAdapter final : public KeyboardPicture {
public:
    // Forwards each picture call from the layout loader to the KeyboardCtrl. It holds a reference,
    // so it is only built once that control exists.
    explicit PictureAdapter(KeyboardCtrl& picture) : m_picture(picture) {}
    void SetRect(const CRect& rect) override { m_picture.SetRect(rect); }
    void SetKeyboardImage(const CString& file) override { m_picture.SetKeyboardImage(file); }
    void SetWidthAndHeight(int width, int height) override { m_picture.SetWidthAndHeight(width, height); }
    void ClearItem() override { m_picture.ClearItem(); }
    void AddKeyItem(const KeyItem& item) override {
        // The key item's code is narrowed to DWORD for the control's interface.
        m_picture.AddKeyItem(item.name.c_str(), item.description.c_str(), static_cast<DWORD>(item.code), item.rect,
                             item.imageName);
    }

private:
    KeyboardCtrl& m_picture;
};

SettingsPage::SettingsPage(KeyboardDlg& dlg) : KeyboardPage(dlg) {}

SettingsPage::~SettingsPage() = default;

void SettingsPage::InitUI(MTabLayout& container) {
    // The area is styled only when creation yields a CArea; if the cast fails, it stays as
    // created.
    if (auto* area =
            dynamic_cast<CArea*>(dlgparts::Make(m_dlg, &container, u"CArea", kAreaId, CRect(), CString(), true)))
        area->SetTransparent(0, 0, 0);
    m_heading = dlgparts::MakeText(m_dlg, &container, kHeadingId, CRect(), dlgparts::Text(kHeadingText));

    m_language = dynamic_cast<MComboBox*>(
        dlgparts::Make(m_dlg, &container, u"MComboBox", kLanguageId, CRect(), CString(), false));
    if (m_language) {
        m_language->SetBackImage(u"img_combobox.png");
        m_language->SetImageCount(kComboImageStates);
        // The language names are written in their own language.
        m_language->AddItem(u"English", kLanguageEnglish);
        m_language->AddItem(u"fran\u00e7ais", kLanguageFrench);
        // SelectData picks the item whose data equals the current global language id, the same ids
        // passed to AddItem above.
        m_language->SelectData(g_languageId.load());
    }

    m_autostart = dynamic_cast<CCheckButton*>(dlgparts::Make(m_dlg, &container, u"CCheckButton", kAutostartId, CRect(),
                                                             dlgparts::Text(kAutostartText), false));
    if (m_autostart) {
        m_autostart->SetImage(u"btn_checkbox.png", kCheckImageStates);
        // The box shows the autostart state as read while the page is built.
        m_autostart->SetCheck(IsAutostartEnabled() ? 1 : 0);
    }

    m_factoryReset = dynamic_cast<MControlFont*>(dlgparts::Make(m_dlg, &container, u"MButton", kFactoryResetId, CRect(),
                                                                dlgparts::Text(kFactoryResetText), false));
    if (m_factoryReset) m_factoryReset->SetImage(u"btn_apply.png", kButtonImageStates);
    m_software = dynamic_cast<UpgradeButton*>(dlgparts::Make(m_dlg, &container, u"UpgradeButton", kSoftwareUpdateId,
                                                             CRect(), dlgparts::Text(kSoftwareUpdateText), false));
    m_firmware = dynamic_cast<UpgradeButton*>(dlgparts::Make(m_dlg, &container, u"UpgradeButton", kFirmwareUpdateId,
                                                             CRect(), dlgparts::Text(kFirmwareUpdateText), false));
    for (UpgradeButton* button : {m_software, m_firmware})
        if (button) button->SetImage(u"btn_apply.png", kButtonImageStates);

    // The keyboard as it is, lit evenly; it takes no part in the settings.
    m_picture = dynamic_cast<KeyboardCtrl*>(
        dlgparts::Make(m_dlg, &container, u"KeyboardCtrl", kPictureId, CRect(), CString(), false));
    if (m_picture) {
        m_picture->SetKeyboardCtrlMode(KeyboardCtrl::kModeLight);
        // Without the picture control no adapter exists, and Picture() then returns null.
        m_adapter = std::make_unique<PictureAdapter>(*m_picture);
    }

    // The download's progress shows on the button that started it.
    m_dlg.UpdateSteps().SetProgressSink(this);
    // A quit stops a running download at its next piece.
    m_dlg.UpdateSteps().SetCancelFlag(&m_dlg.CancelFlag());
}

void SettingsPage::UISize(const CRect& client) {
    auto place = [](MControl* control, const CRect& rc) {
        if (control) control->SetRect(rc);
    };
    // The bottom edge sits one pixel above the client height; for a client 600 high, the area
    // spans 80,50 to 320,599. All other rectangles are fixed.
    const int bottom = client.Height() - 1;
    place(m_dlg.GetControl(kAreaId), CRect(80, 50, 320, bottom));
    place(m_heading, CRect(105, 120, 260, 150));
    place(m_language, CRect(100, 150, 300, 188));
    place(m_autostart, CRect(100, 200, 300, 238));
    place(m_factoryReset, CRect(100, 360, 300, 398));
    place(m_software, CRect(100, 415, 300, 453));
    place(m_firmware, CRect(100, 470, 300, 508));
}

std::vector<ControlRow> SettingsPage::ControlRows() {
    // Rows 22 to 25 of the control table.
    return {
        {22, kLanguageId, kLanguageId, CN_CLICKED,
         [this](const ControlEvent&) {
             // GetCurData yields the language id stored with the item; ChangeLanguage ignores any
             // other value.
             return m_language ? ChangeLanguage(static_cast<int>(m_language->GetCurData())) : 0L;
         }},
        {23, kAutostartId, kAutostartId, CN_CLICKED,
         [this](const ControlEvent&) { return m_autostart ? ApplyAutostart(m_autostart->GetCheck() != 0) : 0L; }},
        {24, kFactoryResetId, kFactoryResetId, CN_CLICKED,
         [this](const ControlEvent&) { return RestoreFactorySettings(); }},
        {25, kSoftwareUpdateId, kSoftwareUpdateId, CN_CLICKED,
         [this](const ControlEvent&) { return OnSoftwareUpdate(); }},
        {25, kFirmwareUpdateId, kFirmwareUpdateId, CN_CLICKED,
         [this](const ControlEvent&) { return OnFirmwareUpdate(); }},
    };
}

std::vector<CommandRow> SettingsPage::CommandRows() {
    // The install steps report how they ended, so a download that did not
    // lead to an installer leaves the program running with a message.
    return {
        {DC_SOFTWARE_UPDATE, false, [this](DeviceCommand&) { RunInstall(updater::UpdateKind::Software); }},
        {DC_FIRMWARE_UPDATE, true, [this](DeviceCommand&) { RunInstall(updater::UpdateKind::Firmware); }},
    };
}

void SettingsPage::ReloadTexts() {
    if (m_heading) m_heading->SetTitle(dlgparts::Text(kHeadingText).c_str());
    if (m_autostart) m_autostart->SetTitle(dlgparts::Text(kAutostartText).c_str());
    if (m_factoryReset) m_factoryReset->SetTitle(dlgparts::Text(kFactoryResetText).c_str());
    if (m_software) m_software->SetTitle(dlgparts::Text(kSoftwareUpdateText).c_str());
    if (m_firmware) m_firmware->SetTitle(dlgparts::Text(kFirmwareUpdateText).c_str());
    // Re-selects the combo so it matches the language even when the change came from somewhere
    // other than this combo.
    if (m_language) m_language->SelectData(g_languageId.load());
}

KeyboardPicture* SettingsPage::Picture(int pageBit) {
    // Only the third picture slot is served by this page; any other bit gets null.
    return pageBit == KeyboardDefinition::kPageThird ? m_adapter.get() : nullptr;
}

long SettingsPage::ChangeLanguage(int languageId) {
    // Ids other than the two offered are refused with 0, and nothing is changed or stored.
    if (languageId != kLanguageEnglish && languageId != kLanguageFrench) return 0;
    // The global is set before the write and the dialog-wide text reload, so that reload runs with
    // the new id already in place.
    g_languageId = languageId;
    WriteLanguageSetting(languageId);
    m_dlg.ReloadTexts();
    eventlog::Write("language", languageId);
    return 1;
}

long SettingsPage::ApplyAutostart(bool enabled) {
    SetAutostart(enabled);
    eventlog::Write("autostart", enabled ? 1 : 0);
    return 1;
}

long SettingsPage::RestoreFactorySettings() {
    // Any answer but OK leaves every setting as it was and returns 0.
    if (m_dlg.AskConfirm(kResetTitleText, kResetQuestionText) != kAnswerOk) return 0;
    // The close prompt comes back.
    WriteRegistryString(kExitMode, u"0");
    // The language the user's locale asks for.
    const int language = LanguageForLocale(uilanguage::UserLocaleName());
    WriteLanguageSetting(language);
    if (m_language) m_language->SelectData(language);
    if (auto* lightingList = dynamic_cast<MComboBox*>(m_dlg.GetControl(kLightingProfileListId)))
        lightingList->SetCurSel(0);
    // When the combo has any selection, its data wins over the locale's value. The next line
    // stores whichever value won, so the stored setting, the global and the combo agree.
    g_languageId = m_language && m_language->GetCurSel() >= 0 ? static_cast<int>(m_language->GetCurData()) : language;
    WriteLanguageSetting(g_languageId.load());
    m_dlg.ReloadTexts();
    if (m_autostart) m_autostart->SetCheck(0);
    SetAutostart(false);
    eventlog::Write("settings-reset");

    // Without a keyboard only the program settings go back.
    if (!m_dlg.m_connected || !m_dlg.m_detected) return 0;
    // The store is emptied and the board reset by the command itself, on
    // the worker, so nothing else uses the store meanwhile.
    DeviceCommand command;
    command.id = DC_FACTORY_RESET;
    // The reset itself is queued as a device command and runs with a wait dialog up.
    m_dlg.PostWithWaitDialog(std::move(command));
    return 1;
}

long SettingsPage::OnSoftwareUpdate() {
    // Only status 1 leads to the offer; any other status, or a missing button, tells the user the
    // software is current.
    if (!m_software || m_software->GetUpgradeStatus() != 1) {
        m_dlg.ShowMessageBox(kSoftwareUpdateText, kSoftwareCurrentText);
        return 1;
    }
    // The offer text is filled with the latest software version the update steps know.
    const CString offer = KeyboardDlg::FormatText(kSoftwareOfferText, m_dlg.UpdateSteps().LatestSoftwareVersion());
    eventlog::Write("update-offer");
    if (CUIMessageBox(dlgparts::Text(kSoftwareUpdateText), offer, CUIMessageBox::kStyleOkCancel).Run(&m_dlg) !=
        kAnswerOk)
        return 1;
    StartDownload(updater::UpdateKind::Software);
    return 1;
}

long SettingsPage::OnFirmwareUpdate() {
    const bool newer = m_firmware && m_firmware->GetUpgradeStatus() == 1;
    eventlog::Write("update-offer");
    // Unlike software, firmware is offered even without a newer version: the status only selects
    // which question is asked, and OK starts the download either way.
    if (m_dlg.AskConfirm(kFirmwareUpdateText, newer ? kFirmwareNewerText : kFirmwareForceText) != kAnswerOk) return 1;
    StartDownload(updater::UpdateKind::Firmware);
    return 1;
}

void SettingsPage::StartDownload(updater::UpdateKind kind) {
    const bool software = kind == updater::UpdateKind::Software;
    // The button and title are recorded before the command is posted, so progress arriving from
    // the worker already finds them.
    m_downloading = software ? m_software : m_firmware;
    m_downloadTextId = software ? kSoftwareUpdateText : kFirmwareUpdateText;
    // Clears any earlier cancel first, so a previous cancelled download does not stop this one at
    // its first piece.
    m_dlg.UpdateSteps().ResetDownloadCancel();
    DeviceCommand command;
    command.id = software ? DC_SOFTWARE_UPDATE : DC_FIRMWARE_UPDATE;
    m_dlg.PostDeviceCommand(std::move(command));
    // The window takes no input while the step runs: the box over it shows
    // the progress and is where the download can be cancelled.
    DownloadDlg box(dlgparts::Text(m_downloadTextId));
    // The pointer names a box on this stack frame and is valid only while Run is inside. It is
    // cleared right after, so ShowInstallResult and SetProgressTitle stop using it once the box is
    // gone.
    m_downloadBox = &box;
    const int answer = box.Run(&m_dlg);
    m_downloadBox = nullptr;
    if (answer == IDCANCEL) {
        // A quit stops the download by itself and says nothing more.
        if (m_dlg.CancelFlag()) return;
        // Its end comes from the worker shortly, with the message.
        m_dlg.UpdateSteps().CancelDownload();
        eventlog::Write("update-cancel");
        return;
    }
    // The step ended while the box was up: its message follows the box.
    if (m_finished) {
        // The pair is copied out before reset, so the message is shown once and a later download
        // starts with m_finished empty.
        const auto [finishedKind, result] = *m_finished;
        m_finished.reset();
        ShowInstallResult(finishedKind, result);
    }
}

void SettingsPage::RunInstall(updater::UpdateKind kind) {
    updater::Updater& steps = m_dlg.UpdateSteps();
    const updater::InstallResult result =
        kind == updater::UpdateKind::Software ? steps.InstallSoftwareUpdate() : steps.InstallFirmwareUpdate();
    eventlog::Write("install-outcome", static_cast<int>(result.outcome));
    // An outcome that counts as ended needs no message. Any other result is handed to the UI
    // thread, since this step runs on the worker.
    if (result.Ended()) return;
    // The result is captured by value, so it outlives this call.
    m_dlg.PostUi([this, kind, result] { ShowInstallResult(kind, result); });
}

void SettingsPage::ShowInstallResult(updater::UpdateKind kind, const updater::InstallResult& result) {
    // While the box is up, the result waits in m_finished and Finish ends the box's Run;
    // StartDownload then shows the message.
    if (m_downloadBox) {
        // The box goes first; StartDownload shows the message once it is down.
        m_finished = std::make_pair(kind, result);
        m_downloadBox->Finish();
        return;
    }
    // -1 puts back the button's plain title without a percentage and leaves the box's progress
    // alone.
    SetProgressTitle(-1);
    // Clearing the button stops any later progress post from retitling it.
    m_downloading = nullptr;
    const int title = kind == updater::UpdateKind::Software ? kSoftwareUpdateText : kFirmwareUpdateText;
    eventlog::Write("update-message", static_cast<int>(result.outcome));
    switch (result.outcome) {
        case updater::InstallOutcome::ForeignProgram: {
            // Never run here; the user may take it to a system it is for.
            const CString text = KeyboardDlg::FormatText(kForeignProgramText, result.folder);
            if (CUIMessageBox(dlgparts::Text(title), text, CUIMessageBox::kStyleOkCancel).Run(&m_dlg) == kAnswerOk)
                (void)process::OpenWithDesktop(result.folder);
            return;
        }
        case updater::InstallOutcome::Cancelled:
            m_dlg.ShowMessageBox(title, kDownloadCancelledText);
            return;
        // All three of these outcomes give the same "no program" message.
        case updater::InstallOutcome::NoProgram:
        case updater::InstallOutcome::NotUnpacked:
        case updater::InstallOutcome::StartFailed:
            m_dlg.ShowMessageBox(title, kNoProgramText);
            return;
        // Every other outcome gets the download-failed message.
        default:
            m_dlg.ShowMessageBox(title, kDownloadFailedText);
            return;
    }
}

void SettingsPage::PostProgress(int value) {
    // Called from the worker; the value is copied into a task that runs on the UI thread.
    m_dlg.PostUi([this, value] { SetProgressTitle(value); });
}

void SettingsPage::SetProgressTitle(int value) {
    // Negative values skip the box's progress bar but still reach the title reset below.
    if (m_downloadBox && value >= 0) m_downloadBox->SetProgress(value);
    if (!m_downloading) return;
    CString title = dlgparts::Text(m_downloadTextId);
    // For value 42, the title reads the update text followed by " 42 %".
    if (value >= 0) title += CString::FromUtf8(" " + std::to_string(value) + " %");
    m_downloading->SetTitle(title.c_str());
    // A null rectangle invalidates the whole button, so the new title is repainted.
    m_downloading->InvalidateRect(nullptr);
    eventlog::Write("update-progress", value);
}

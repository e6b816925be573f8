// CustomKeyPage: the custom key page (container 51): the profile list (66)
// with its add, delete, rename, import and export buttons (60-64), the
// keyboard picture (67) and the function picker (69).
//
// Profiles: the list shows the store's profiles; the board always holds the
// store's active profile, so every action that writes a key table (switch,
// add, delete, import, the profile-switch key action) makes that profile
// active in the store first.
//
// Keys: a click selects a key and shows its function in the picker; a
// picked function, the key menu's disable and restore become the key's
// assignment in the current profile, and only that key is written.
//
// Threads: UI thread, except Reload (worker), which posts the list reload.
#pragma once

#include <memory>
#include <vector>

#include "app/pages/KeyboardPage.h"
#include "exchange/ExchangeHost.h"
#include "platform/FileDialog.h"
#include "platform/KeySender.h"
#include "platform/Launcher.h"
#include "store/StoreRecords.h"

class DListBox;
class KeyboardCtrl;
class KeyFuncControl;
class KeyboardPicture;
class MControl;
class MenuWnd;
class MTabLayout;

class CustomKeyPage : public KeyboardPage, private IExchangeHost {
public:
    static constexpr unsigned kContainerId = 51;
    static constexpr unsigned kAddId = 60;
    static constexpr unsigned kDeleteId = 61;
    static constexpr unsigned kRenameId = 62;
    static constexpr unsigned kImportId = 63;
    static constexpr unsigned kExportId = 64;
    static constexpr unsigned kListId = 66;
    static constexpr unsigned kPictureId = 67;
    static constexpr unsigned kPickerId = 69;
    static constexpr int kMaxProfiles = 200;
    static constexpr int kMaxPicked = 10;
    static constexpr int kMaxMacroAndSpecial = 12;
    // Key-menu items (WM_KEY_MENU lParam).
    static constexpr int kMenuRestore = 606;
    static constexpr int kMenuDisable = 607;
    static constexpr int kMenuMacro = 608;
    static constexpr int kMenuSpecial = 609;

    explicit CustomKeyPage(KeyboardDlg& dlg);
    ~CustomKeyPage() override;

    [[nodiscard]] int TabItem() const override { return 1; }
    [[nodiscard]] unsigned ContainerId() const override { return kContainerId; }
    [[nodiscard]] int PageFlag() const override { return 1; }
    [[nodiscard]] int TitleTextId() const override { return 51; }
    [[nodiscard]] const char16_t* HeaderIcon() const override { return u"icon\\icon_keyboard.png"; }
    [[nodiscard]] const char16_t* TabImage() const override { return u"icon\\tab_customkey.png"; }

    void InitUI(MTabLayout& container) override;
    void UISize(const CRect& client) override;
    std::vector<ControlRow> ControlRows() override;
    std::vector<MessageRow> MessageRows() override;
    void Reload() override;
    void ReloadTexts() override;
    void OnTimer(unsigned id) override;
    KeyboardPicture* Picture(int pageBit) override;

    // The file dialog of import and export and the opener of the key
    // actions (tests give fakes).
    void SetFileDialog(std::unique_ptr<FileDialog> dialog);
    void SetLauncher(std::unique_ptr<Launcher> launcher);
    void SetKeySender(std::unique_ptr<KeySender> sender);

    // The address a web-page key action opens: as written when it names a
    // scheme, else https:// in front; empty for an empty text.
    [[nodiscard]] static CString WebAddressFor(const CString& desc);

    // --- profiles ---
    void LoadProfileList();
    long OnProfileClicked();
    long OnAddProfile();
    long OnDeleteProfile();
    long OnRenameProfile();
    long OnRenameEnded();
    long OnImportProfile();
    long OnExportProfile();
    // Makes profileId current and active and writes its whole table.
    bool SwitchToProfile(int profileId);

    // --- keys ---
    void ShowProfileKeys(int profile);
    long OnKeyClicked(bool menu);
    long ApplyPickedFunction();
    void AssignKeyFunction(KeyAssignmentRecord record);
    long OnKeyMenu(int item);
    long OnKeyAction(int extraId);

    [[nodiscard]] DListBox* List() const { return m_list; }
    [[nodiscard]] KeyboardCtrl* KeyPicture() const { return m_picture; }
    [[nodiscard]] KeyFuncControl* Picker() const { return m_picker; }

private:
    class PictureAdapter;

    // How many stored assignments of the current profile and layer have one
    // of the types.
    [[nodiscard]] int CountAssignments(std::initializer_list<int> types) const;
    // The tip header text of an assignment type (0: none).
    [[nodiscard]] static int TipHeader(int type);
    void SetKeyTip(const KeyAssignmentRecord& record);
    void Message(int titleId, int textId);
    [[nodiscard]] std::vector<CString> ListTexts() const;
    void SetPickerTexts();
    void OpenKeyMenu();
    void PasteText(const CString& text);
    void RestoreClipboard();
    // Queues the write of the selected key alone.
    void WriteChangedKey();
    // The lighting page follows a change of the current profile.
    void ReloadLightingPage();

    // IExchangeHost.
    bool SelectedProfile(CString& name, int& profileId) override;
    void AddProfileRow(const CString& name, int profileId) override;
    void ShowImportedProfile(int profileId) override;
    void QueueKeyWrite() override;
    bool SelectedMacro(int& macroId) override;
    void AddMacroRow(const CString& name, int macroId, bool select) override;
    void ShowMessage(int textId, int captionId) override;
    void ReportWriteFailure(const CString& path, const CString& cause) override;
    void ReportImportFailure(const CString& path, const CString& reason) override;

    std::vector<MControl*> m_buttons;
    MControl* m_barArea = nullptr;
    MControl* m_listArea = nullptr;
    DListBox* m_list = nullptr;
    KeyboardCtrl* m_picture = nullptr;
    KeyFuncControl* m_picker = nullptr;
    std::unique_ptr<PictureAdapter> m_adapter;
    std::unique_ptr<FileDialog> m_fileDialog;
    std::unique_ptr<Launcher> m_launcher;
    std::unique_ptr<MenuWnd> m_keyMenu;
    std::unique_ptr<KeySender> m_keySender;
    // The user's clipboard text while a typed text is being pasted.
    bool m_restorePending = false;
    CString m_savedClipboard;
};

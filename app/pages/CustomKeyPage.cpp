/*
 * Builds and drives the custom key page: a profile list with its buttons, a keyboard picture and a
 * function picker. ControlRows and MessageRows route control notifications and dialog messages to
 * the handlers here. Each change goes to the dialog's DataStore first, then the list and picture
 * follow, and the dialog's QueueKeyWrite sends the result to the board. The page also serves as
 * the import and export host for ExchangeFiles. Key actions start programs, open web addresses,
 * switch profiles or paste text through replaceable platform services. A paste saves the user's
 * clipboard and puts it back from a timer.
 */
#include "app/pages/CustomKeyPage.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

#include "app/EventLog.h"
#include "app/KeyboardDlg.h"
#include "app/Language.h"
#include "app/dialogs/CUIMessageBox.h"
#include "app/dialogs/CustomKeyDlg.h"
#include "app/dialogs/DialogParts.h"
#include "app/pages/LightingPage.h"
#include "app/pages/ProfileNames.h"
#include "exchange/ExchangeFiles.h"
#include "model/KeyboardPicture.h"
#include "store/DataStore.h"
#include "ui/backend/Platform.h"
#include "ui/control/DListBox.h"
#include "ui/control/KeyFuncControl.h"
#include "ui/control/KeyboardCtrl.h"
#include "ui/control/MControlFont.h"
#include "ui/control/MTabLayout.h"
#include "ui/core/UiThread.h"
#include "ui/window/MenuWnd.h"

namespace {

// Language texts (section "KB.DIALOG").
constexpr int kProfileWord = 65;
constexpr int kTooManyProfilesText = 295;
constexpr int kDeleteTitle = 291;
constexpr int kDeleteText = 290;
constexpr int kRenameTitle = 33;
constexpr int kBadNameText = 330;
constexpr int kNotCustomisableTitle = 366;
constexpr int kNotCustomisableText = 365;
constexpr int kPickedLimitTitle = 368;
constexpr int kPickedLimitText = 367;
constexpr int kMacroLimitTitle = 364;
constexpr int kMacroLimitText = 363;
constexpr int kDisabledText = 202;
constexpr int kPictureTitle = 304;
constexpr int kImportTitle = 26;
constexpr int kExportTitle = 27;

// Kinds of assignment.
constexpr int kTypeDefault = 0;
constexpr int kTypeDisabled = 1;
constexpr int kTypePicked = 2;
constexpr int kTypeMacro = 3;
constexpr int kTypeMouse = 5;
constexpr int kTypeSystem = 6;
constexpr int kTypeSpecial = 7;
constexpr int kTypeProgram = 8;
constexpr int kTypeWeb = 9;
constexpr int kTypeText = 10;
constexpr int kTypeProfile = 11;
constexpr int kTypePickedHigh = 12;
// Picked values at or above this are stored as kTypePickedHigh, and lower ones as kTypePicked: 499
// gives type 2, 500 gives type 12.
constexpr int kPickedHighFrom = 500;

// This is the key value the picture reports for a key that cannot be reassigned. A click, the
// picker and the key menu all refuse it.
constexpr int kNotCustomisable = 255;
// The paste: Ctrl and V held this long; the user's clipboard comes back
// this long after, when the target window has fetched the text.
constexpr int kPasteHoldMs = 100;
// This is the only timer id OnTimer acts on.
constexpr unsigned kClipboardTimerId = 0x2101;
constexpr unsigned kClipboardRestoreMs = 500;
constexpr int kPictureModeCustom = 101;

// The picker's function items and their descriptions.
constexpr std::pair<int, int> kPickerTexts[] = {
    {249, 252}, {242, 270}, {240, 271}, {232, 272}, {238, 230}, {236, 231}, {237, 232}, {239, 233}, {234, 234},
    {233, 235}, {235, 236}, {241, 273}, {246, 274}, {245, 275}, {243, 276}, {244, 277}, {248, 278}, {247, 279},
};

// left is the button's x position. UISize makes each button 30 wide, so 110 gives 110..140, and
// the next starts 5 pixels later.
struct BarButton {
    unsigned id;
    const char16_t* image;
    int tipText;
    int left;
};
// InitUI pushes one entry into m_buttons per row, nulls included. UISize and ReloadTexts then
// index this table by m_buttons position, so the order and the count must stay the same.
constexpr BarButton kButtons[] = {
    {CustomKeyPage::kAddId, u"imgbtn_add.png", 28, 110},
    {CustomKeyPage::kDeleteId, u"imgbtn_del.png", 30, 145},
    {CustomKeyPage::kRenameId, u"imgbtn_edit.png", 29, 180},
    {CustomKeyPage::kImportId, u"imgbtn_import.png", 26, 215},
    {CustomKeyPage::kExportId, u"imgbtn_export.png", 27, 250},
};

}  // namespace

// The picture as the layout loader fills it.
class CustomKeyPage::PictureAdapter final : public KeyboardPicture {
public:
    // Forwards each picture call to the KeyboardCtrl it holds by reference, so that control must
    // outlive the adapter.
    explicit PictureAdapter(KeyboardCtrl& picture) : m_picture(picture) {}
    void SetRect(const CRect& rect) override { m_picture.SetRect(rect); }
    void SetKeyboardImage(const CString& file) override { m_picture.SetKeyboardImage(file); }
    void SetWidthAndHeight(int width, int height) override { m_picture.SetWidthAndHeight(width, height); }
    void ClearItem() override { m_picture.ClearItem(); }
    // The key's code is passed on as a DWORD.
    void AddKeyItem(const KeyItem& item) override {
        m_picture.AddKeyItem(item.name.c_str(), item.description.c_str(), static_cast<DWORD>(item.code), item.rect,
                             item.imageName);
    }

private:
    KeyboardCtrl& m_picture;
};

// The three platform services are created here. The setters below can replace them before use.
CustomKeyPage::CustomKeyPage(KeyboardDlg& dlg)
    : KeyboardPage(dlg),
      m_fileDialog(CreateFileDialog()),
      m_launcher(CreateLauncher()),
      m_keySender(CreateKeySender()) {}

CustomKeyPage::~CustomKeyPage() = default;

void CustomKeyPage::SetFileDialog(std::unique_ptr<FileDialog> dialog) {
    m_fileDialog = std::move(dialog);
}

void CustomKeyPage::SetLauncher(std::unique_ptr<Launcher> launcher) {
    m_launcher = std::move(launcher);
}

void CustomKeyPage::SetKeySender(std::unique_ptr<KeySender> sender) {
    m_keySender = std::move(sender);
}

// A control that is not of the expected type leaves its pointer null. Every later method checks
// the pointer before using it.
void CustomKeyPage::InitUI(MTabLayout& container) {
    m_barArea = dlgparts::Make(m_dlg, &container, u"CArea", 59, CRect(), CString(), true);
    for (const BarButton& barButton : kButtons) {
        // A null button is still pushed, so indices keep matching kButtons.
        MControl* button = dlgparts::Make(m_dlg, &container, u"CImageButton", barButton.id, CRect(), CString(), false);
        if (auto* font = dynamic_cast<MControlFont*>(button)) font->SetImage(barButton.image, 4);
        if (button) button->SetTooltip(dlgparts::Text(barButton.tipText).c_str());
        m_buttons.push_back(button);
    }
    m_listArea = dlgparts::Make(m_dlg, &container, u"CArea", 65, CRect(), CString(), true);
    m_list =
        dynamic_cast<DListBox*>(dlgparts::Make(m_dlg, &container, u"DListBox", kListId, CRect(), CString(), false));
    if (m_list) {
        m_list->SetEditImage(u"img_edit.png", 4);
        m_list->EnableShowEdit(1);
    }
    m_picture = dynamic_cast<KeyboardCtrl*>(
        dlgparts::Make(m_dlg, &container, u"KeyboardCtrl", kPictureId, CRect(), dlgparts::Text(kPictureTitle), false));
    if (m_picture) {
        m_picture->SetKeyboardCtrlMode(kPictureModeCustom);
        // A hovered key tells what it does (its assignment's tip lines).
        m_picture->EnableKBTips(true);
        // The adapter exists only when the picture does, so Picture returns null otherwise.
        m_adapter = std::make_unique<PictureAdapter>(*m_picture);
    }
    m_picker = dynamic_cast<KeyFuncControl*>(
        dlgparts::Make(m_dlg, &container, u"KeyFuncControl", kPickerId, CRect(), CString(), false));
    if (m_picker) {
        m_picker->SetImage(u"img_customkey.png", 4);
        m_picker->SetTextColor(0xFFFFFFFF);
        m_picker->InitItemInfo();
        SetPickerTexts();
    }
}

// The left column spans x 80..320. The picker fills the bottom 270 rows right of x 340: for a
// height of 600, the list runs from 100 to 599 and the picker from 330 to 599.
void CustomKeyPage::UISize(const CRect& client) {
    const int w = client.Width();
    const int h = client.Height();
    if (m_barArea) m_barArea->SetRect(CRect(80, 50, 320, 100));
    for (size_t i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i]) m_buttons[i]->SetRect(CRect(kButtons[i].left, 60, kButtons[i].left + 30, 90));
    if (m_listArea) m_listArea->SetRect(CRect(80, 100, 320, h - 1));
    if (m_list) m_list->SetRect(CRect(80, 100, 320, h - 1));
    if (m_picker) m_picker->SetRect(CRect(340, h - 270, w - 1, h - 1));
}

void CustomKeyPage::SetPickerTexts() {
    if (!m_picker) return;
    for (const auto& [item, text] : kPickerTexts) m_picker->SetItemDesc(item, dlgparts::Text(text));
}

// Only this page's flag (1) gets the picture. The layout loader gets null for the other pages'
// bits.
KeyboardPicture* CustomKeyPage::Picture(int pageBit) {
    return pageBit == PageFlag() ? m_adapter.get() : nullptr;
}

// Each row holds a number, a range of control ids, a notification code filter and a handler.
std::vector<ControlRow> CustomKeyPage::ControlRows() {
    std::vector<ControlRow> rows;
    // Row 3: the profile list.
    rows.push_back({3, kListId, kListId, kAnyCode, [this](const ControlEvent& e) -> long {
                        if (e.code == CN_CLICKED) return OnProfileClicked();
                        if (e.code == CN_EDIT_END) return OnRenameEnded();
                        return 0;
                    }});
    // Row 4: the keyboard picture.
    rows.push_back({4, kPictureId, kPictureId, kAnyCode, [this](const ControlEvent& e) -> long {
                        if (e.code == CN_CLICKED) return OnKeyClicked(false);
                        if (e.code == CN_RCLICK) return OnKeyClicked(true);
                        return 0;
                    }});
    // Row 9: the function picker.
    rows.push_back({9, kPickerId, kPickerId, kAnyCode, [this](const ControlEvent&) { return ApplyPickedFunction(); }});
    // Row 16: the profile buttons.
    rows.push_back({16, kAddId, kExportId, CN_CLICKED, [this](const ControlEvent& e) -> long {
                        switch (e.ctrlId) {
                            case kAddId:
                                return OnAddProfile();
                            case kDeleteId:
                                return OnDeleteProfile();
                            case kRenameId:
                                return OnRenameProfile();
                            case kImportId:
                                return OnImportProfile();
                            default:
                                return OnExportProfile();
                        }
                    }});
    return rows;
}

std::vector<MessageRow> CustomKeyPage::MessageRows() {
    return {
        {WM_KEY_MENU,
         [this](WPARAM, LPARAM lParam, LRESULT& result) {
             // lParam carries the chosen menu item.
             result = OnKeyMenu(static_cast<int>(lParam));
             return true;
         }},
        {WM_KEY_ACTION,
         [this](WPARAM, LPARAM lParam, LRESULT& result) {
             // lParam carries the id of the key's extra data in the store.
             result = OnKeyAction(static_cast<int>(lParam));
             return true;
         }},
    };
}

// Runs on the worker, so the list is rebuilt on the UI thread through PostUi.
void CustomKeyPage::Reload() {
    // The worker has brought the store in line with the board.
    m_dlg.PostUi([this] { LoadProfileList(); });
}

void CustomKeyPage::ReloadTexts() {
    if (m_list) {
        // The generated names follow the language's word.
        const CString base = dlgparts::Text(kProfileWord);
        for (int row = 0; row < m_list->GetItemCount(); ++row) {
            CString stored;
            if (m_dlg.Store().GetProfileName(static_cast<int>(m_list->GetItemData(row)), stored))
                m_list->ModifyItemString(row, profilenames::DisplayName(stored, g_languageId, base).c_str());
        }
    }
    for (size_t i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i]) m_buttons[i]->SetTooltip(dlgparts::Text(kButtons[i].tipText).c_str());
    SetPickerTexts();
    if (m_picture) m_picture->SetControlTitle(dlgparts::Text(kPictureTitle).c_str());
    // The picture's tips are rebuilt so that the header texts follow the new language.
    ShowProfileKeys(m_dlg.m_profile);
}

void CustomKeyPage::Message(int titleId, int textId) {
    // The text id is logged before the box is shown.
    eventlog::Write("message", textId);
    m_dlg.ShowMessageBox(titleId, textId);
}

// Gives the shown names, so that MakeUniqueName avoids clashing with what the user sees.
std::vector<CString> CustomKeyPage::ListTexts() const {
    std::vector<CString> texts;
    if (m_list)
        for (int row = 0; row < m_list->GetItemCount(); ++row) texts.push_back(m_list->GetItemText(row));
    return texts;
}

// --- profiles ---

void CustomKeyPage::LoadProfileList() {
    if (!m_list) return;
    DataStore& store = m_dlg.Store();
    const CString base = dlgparts::Text(kProfileWord);
    std::vector<ProfileRecord> profiles;
    // A count below 1 means the store holds no profiles.
    if (store.ListProfiles(profiles) < 1) {
        // First use: three profiles, the first with the default lighting.
        auto add = [&](int n) {
            ProfileRecord record;
            record.name = CString::FormatUtf8("%s %d", base.ToUtf8().c_str(), n);
            return store.AddProfile(record);
        };
        const int first = add(1);
        store.InsertDefaultConfig();
        add(2);
        add(3);
        // Only the first id is kept. The list is read again to get all three records with their
        // ids.
        if (first > 0) store.SetActiveProfile(first);
        profiles.clear();
        store.ListProfiles(profiles);
    }
    // A list that already shows these profiles stays as it is: refilling it
    // would close a rename the user is typing (the first detection's reload
    // comes right after the page is made).
    bool same = m_list->GetItemCount() == static_cast<int>(profiles.size());
    for (size_t i = 0; same && i < profiles.size(); ++i) {
        const int row = static_cast<int>(i);
        same = m_list->GetItemData(row) == profiles[i].profileId &&
               m_list->GetItemText(row) == profilenames::DisplayName(profiles[i].name, g_languageId, base);
    }
    // A rebuild is needed when the count, any id or any shown name differs.
    if (!same) {
        m_list->DeleteAllItems();
        for (const ProfileRecord& profile : profiles)
            m_list->AddString(profilenames::DisplayName(profile.name, g_languageId, base).c_str(), profile.profileId,
                              -1);
    }
    int active = store.GetActiveProfile();
    // The store's active id falls back to the first row when it is not positive or is missing from
    // the list. For example, an active id 7 that is gone, with row 0 holding id 3, makes 3 active
    // and writes it back to the store.
    if (active <= 0 || m_list->FindItemData(active) < 0) {
        active = m_list->GetItemCount() > 0 ? static_cast<int>(m_list->GetItemData(0)) : 0;
        if (active > 0) store.SetActiveProfile(active);
    }
    m_list->SetCurData(active);
    // With an empty list, m_profile keeps its old value.
    if (active > 0) m_dlg.m_profile = active;
    // Each reload starts on the base layer.
    m_dlg.m_fnLayer = 0;
    if (m_picture) m_picture->SetEnabled(1);
    ShowProfileKeys(m_dlg.m_profile);
    eventlog::Write("profiles", m_list->GetItemCount());
}

// Order: the store first, then the list selection, m_profile, the picture, the lighting page and
// the table write. A false return leaves all of these untouched.
bool CustomKeyPage::SwitchToProfile(int profileId) {
    // The board holds the store's active profile: made active before its
    // table is written.
    if (profileId <= 0 || !m_dlg.Store().SetActiveProfile(profileId)) return false;
    if (m_list) m_list->SetCurData(profileId);
    m_dlg.m_profile = profileId;
    ShowProfileKeys(profileId);
    eventlog::Write("profile", profileId);
    ReloadLightingPage();
    m_dlg.QueueKeyWrite();
    return true;
}

void CustomKeyPage::ReloadLightingPage() {
    // Lighting rows are per profile too: the lighting page shows and sends
    // the new profile's (and makes its first rows for a new one).
    if (auto* lighting = dynamic_cast<LightingPage*>(m_dlg.PageOfTab(3))) lighting->OnProfileSwitched();
}

long CustomKeyPage::OnProfileClicked() {
    if (!m_list) return 0;
    // A click that leaves no row selected disables the picture until a profile is chosen.
    if (m_list->GetCurSel() < 0) {
        if (m_picture) m_picture->SetEnabled(0);
        return 0;
    }
    if (m_picture) m_picture->SetEnabled(1);
    SwitchToProfile(static_cast<int>(m_list->GetCurData()));
    return 1;
}

long CustomKeyPage::OnAddProfile() {
    if (!m_list) return 0;
    // The limit is 200 rows. An id of 0 or less from the store leaves the list unchanged.
    if (m_list->GetItemCount() >= kMaxProfiles) {
        Message(kProfileWord, kTooManyProfilesText);
        return 0;
    }
    ProfileRecord record;
    record.name = profilenames::MakeUniqueName(ListTexts(), dlgparts::Text(kProfileWord));
    const int id = m_dlg.Store().AddProfile(record);
    if (id <= 0) return 0;
    m_list->AddString(record.name.c_str(), id, -1);
    SwitchToProfile(id);
    return 1;
}

long CustomKeyPage::OnDeleteProfile() {
    // The last remaining profile cannot be deleted.
    if (!m_list || m_list->GetItemCount() <= 1 || m_list->GetCurSel() < 0) return 0;
    eventlog::Write("confirm", kDeleteText);
    if (m_dlg.AskConfirm(kDeleteTitle, kDeleteText) != 1) return 0;
    const int row = m_list->GetCurSel();
    // The store deletes first, so if it refuses, the list keeps the row.
    if (!m_dlg.Store().DeleteProfile(static_cast<int>(m_list->GetItemData(row)))) return 0;
    m_list->DeleteItem(row);
    // The row above becomes current: deleting row 3 selects row 2, and deleting row 0 selects the
    // new row 0 (formerly row 1).
    const int next = std::max(row - 1, 0);
    m_list->SetCurSel(next);
    SwitchToProfile(static_cast<int>(m_list->GetItemData(next)));
    return 1;
}

long CustomKeyPage::OnRenameProfile() {
    if (!m_list || m_list->GetCurSel() < 0) return 0;
    // Opens the in-place edit. Its end arrives as CN_EDIT_END and goes to OnRenameEnded.
    m_list->ShowEdit();
    m_list->UpdateControl(1, 0);
    m_list->SetControlFocus(1);
    return 1;
}

long CustomKeyPage::OnRenameEnded() {
    if (!m_list || m_list->GetCurSel() < 0) return 0;
    const int row = m_list->GetCurSel();
    const int id = static_cast<int>(m_list->GetItemData(row));
    // The row already shows the typed name when the edit ends.
    CString text = m_list->GetItemText(row);
    if (text.IsEmpty() || profilenames::CheckBlockedName(text) || !m_dlg.Store().RenameProfile(id, text)) {
        // The old name goes back before the message, so the list never
        // shows a name the store does not hold.
        CString old;
        if (m_dlg.Store().GetProfileName(id, old))
            m_list->ModifyItemString(
                row, profilenames::DisplayName(old, g_languageId, dlgparts::Text(kProfileWord)).c_str());
        Message(kRenameTitle, kBadNameText);
        return 0;
    }
    eventlog::Write("renamed", id);
    return 1;
}

long CustomKeyPage::OnImportProfile() {
    if (!m_fileDialog) return 0;
    // ExchangeFiles calls back into this page through the host methods below.
    ExchangeFiles files(*this, *m_fileDialog, m_dlg.Store());
    return files.ImportProfile() ? 1 : 0;
}

long CustomKeyPage::OnExportProfile() {
    if (!m_fileDialog) return 0;
    ExchangeFiles files(*this, *m_fileDialog, m_dlg.Store());
    // Only a completed export is logged and returns 1.
    const bool chosen = files.ExportProfile();
    if (chosen) eventlog::Write("exported");
    return chosen ? 1 : 0;
}

bool CustomKeyPage::SelectedProfile(CString& name, int& profileId) {
    if (!m_list || m_list->GetCurSel() < 0) return false;
    name = m_list->GetItemText(m_list->GetCurSel());
    profileId = static_cast<int>(m_list->GetCurData());
    // Returns false when no row is selected or the row's id is not positive.
    return profileId > 0;
}

void CustomKeyPage::AddProfileRow(const CString& name, int profileId) {
    if (!m_list) return;
    m_list->AddString(name.c_str(), profileId, -1);
    // Selects the row without switching profiles.
    m_list->SetCurData(profileId);
}

void CustomKeyPage::ShowImportedProfile(int profileId) {
    // Unlike SwitchToProfile, this neither makes the profile active in the store nor queues a
    // write.
    m_dlg.m_profile = profileId;
    ShowProfileKeys(profileId);
    eventlog::Write("profile", profileId);
    ReloadLightingPage();
}

void CustomKeyPage::QueueKeyWrite() {
    m_dlg.QueueKeyWrite();
}

bool CustomKeyPage::SelectedMacro(int& macroId) {
    (void)macroId;
    // This page has no macro list, so there is never a selected macro.
    return false;
}

void CustomKeyPage::AddMacroRow(const CString& name, int macroId, bool select) {
    // The macro page reads the store again when it is shown.
    (void)name, (void)macroId, (void)select;
}

void CustomKeyPage::ShowMessage(int textId, int captionId) {
    // Message takes the caption first, so the order is swapped here.
    Message(captionId, textId);
}

void CustomKeyPage::ReportWriteFailure(const CString& path, const CString& cause) {
    eventlog::Write("export-failed");
    ShowMessageText(&m_dlg, dlgparts::Text(kExportTitle), path + u": " + cause);
}

void CustomKeyPage::ReportImportFailure(const CString& path, const CString& reason) {
    eventlog::Write("import-failed");
    // The reason is shown, or the path when the reason is empty.
    ShowMessageText(&m_dlg, dlgparts::Text(kImportTitle), reason.IsEmpty() ? path : reason);
}

// --- keys ---

int CustomKeyPage::TipHeader(int type) {
    // Picked and high-picked share one header. Default, profile and any other type give 0, and
    // SetKeyTip shows no tip for those.
    switch (type) {
        case kTypeDisabled:
            return 202;
        case kTypePicked:
        case kTypePickedHigh:
            return 205;
        case kTypeMacro:
            return 206;
        case kTypeMouse:
            return 207;
        case kTypeSystem:
            return 208;
        case kTypeSpecial:
            return 209;
        case kTypeProgram:
            return 210;
        case kTypeWeb:
            return 211;
        case kTypeText:
            return 212;
        default:
            return 0;
    }
}

void CustomKeyPage::SetKeyTip(const KeyAssignmentRecord& record) {
    const int header = TipHeader(record.macroType);
    // A missing picture or a type without a header leaves the key's tip as it is.
    if (!m_picture || header == 0) return;
    m_picture->SetTipKey(static_cast<DWORD>(record.keyCode), dlgparts::Text(header),
                         record.macroType == kTypeDisabled ? CString() : record.macroDesc);
}

void CustomKeyPage::ShowProfileKeys(int profile) {
    // Clears the picker's check and all key marks and tips, then marks each stored assignment of
    // the profile in the current layer.
    if (m_picker) m_picker->SetItemCheckByItemData(0, 0, 0);
    if (!m_picture) return;
    m_picture->ResetAllItemCheck(0);
    m_picture->ResetTipKey();
    std::vector<KeyAssignmentRecord> list;
    m_dlg.Store().ListKeyAssignments(profile, m_dlg.m_fnLayer, list);
    for (const KeyAssignmentRecord& record : list) {
        m_picture->SetKeyCheck(static_cast<DWORD>(record.keyCode), 1);
        SetKeyTip(record);
    }
    m_picture->UpdateControl(1, 0);
}

int CustomKeyPage::CountAssignments(std::initializer_list<int> types) const {
    std::vector<KeyAssignmentRecord> list;
    m_dlg.Store().ListKeyAssignments(m_dlg.m_profile, m_dlg.m_fnLayer, list);
    // Counts over the current profile and layer. For example, 7 picked and 3 high-picked make 10,
    // which reaches kMaxPicked.
    return static_cast<int>(std::count_if(list.begin(), list.end(), [&](const KeyAssignmentRecord& r) {
        return std::find(types.begin(), types.end(), r.macroType) != types.end();
    }));
}

long CustomKeyPage::OnKeyClicked(bool menu) {
    if (!m_picture) return 0;
    // The selected key is stored even when it is below 1 or not customisable, and the picker and
    // menu handlers read it from there.
    m_dlg.m_selKey = static_cast<int>(m_picture->GetCurrentKeyValue());
    eventlog::Write("key-selected", m_dlg.m_selKey);
    if (m_dlg.m_selKey < 1) return 0;
    if (m_dlg.m_selKey == kNotCustomisable) {
        m_picture->SetSelectItem(-1);
        Message(kNotCustomisableTitle, kNotCustomisableText);
        return 0;
    }
    KeyAssignmentRecord record;
    // The picker then shows the stored values of this key.
    m_dlg.Store().GetKeyAssignment(m_dlg.m_profile, m_dlg.m_fnLayer, m_dlg.m_selKey, record);
    if (m_picker) m_picker->SetItemCheckByItemData(record.macroValue, record.macroValue2, record.macroValue3);
    // Only a right-click opens the key menu.
    if (menu) OpenKeyMenu();
    return 1;
}

void CustomKeyPage::OpenKeyMenu() {
    // Under the selected key; the chosen item comes back as WM_KEY_MENU.
    CPoint at;
    if (m_picture) {
        const CRect picture = m_picture->GetRect();
        at = CPoint(picture.left, picture.top);
        for (KEY_INFO* key : m_picture->GetKeyItems())
            if (key && key->keyValue == static_cast<DWORD>(m_dlg.m_selKey))
                at = CPoint(picture.left + key->rect.left, picture.top + key->rect.bottom);
    }
    m_dlg.ClientToScreen(at);
    // A new menu replaces the previous one, which is destroyed with the old pointer.
    m_keyMenu = std::make_unique<MenuWnd>();
    if (!m_keyMenu->Create(m_dlg.GetSafeHwnd(), at, WM_KEY_MENU)) {
        m_keyMenu.reset();
        return;
    }
    m_keyMenu->AddMenu(dlgparts::Text(201), kMenuRestore);
    m_keyMenu->AddMenu(dlgparts::Text(206), kMenuMacro);
    m_keyMenu->AddMenu(dlgparts::Text(209), kMenuSpecial);
    m_keyMenu->AddMenu(dlgparts::Text(kDisabledText), kMenuDisable);
    m_keyMenu->TrackPopup();
    eventlog::Write("key-menu");
}

long CustomKeyPage::ApplyPickedFunction() {
    const int key = m_dlg.m_selKey;
    if (key == kNotCustomisable) {
        Message(kNotCustomisableTitle, kNotCustomisableText);
        return 0;
    }
    if (key < 1 || !m_picker) return 0;
    // The count includes the selected key's own stored assignment.
    if (CountAssignments({kTypePicked, kTypePickedHigh}) >= kMaxPicked) {
        Message(kPickedLimitTitle, kPickedLimitText);
        return 0;
    }
    int type = 0;
    KeyAssignmentRecord record;
    if (!m_picker->GetCurItemData(type, record.macroValue, record.macroValue2, record.macroValue3, record.macroDesc))
        return 1;
    record.macroType = record.macroValue < kPickedHighFrom ? kTypePicked : kTypePickedHigh;
    AssignKeyFunction(record);
    return 1;
}

void CustomKeyPage::WriteChangedKey() {
    // Only this key changed: the write sends its slots alone (the board
    // moves it out of the other table when its kind changed).
    m_dlg.m_singleKeyEdit = true;
    m_dlg.QueueKeyWrite();
}

void CustomKeyPage::AssignKeyFunction(KeyAssignmentRecord record) {
    // The profile, key and layer always come from the dialog's state, overwriting whatever the
    // caller put in the record.
    record.profile = m_dlg.m_profile;
    record.keyCode = m_dlg.m_selKey;
    record.fnLayer = m_dlg.m_fnLayer;
    const int id = m_dlg.Store().SaveKeyAssignment(record);
    const auto code = static_cast<DWORD>(record.keyCode);
    if (m_picture) {
        // A save that gives an id of 0 or less shows the key as unassigned: no mark, no tip, no
        // selection.
        if (id <= 0) {
            m_picture->SetTipKey(code, CString(), CString());
            m_picture->SetKeyCheck(code, 0);
            m_picture->SetSelectItem(-1);
            m_picture->UpdateControl(1, 0);
        } else {
            m_picture->SetKeyCheck(code, 1);
            m_picture->UpdateControl(1, 0);
            SetKeyTip(record);
        }
    }
    if (m_picker) {
        // The picker keeps the new check only for picked types. A failed save clears it, and other
        // saved types leave it as it was.
        if (id > 0 && (record.macroType == kTypePicked || record.macroType == kTypePickedHigh))
            m_picker->SetItemCheckByItemData(record.macroValue, record.macroValue2, record.macroValue3);
        else if (id <= 0)
            m_picker->SetItemCheckByItemData(0, 0, 0);
    }
    // Logs the saved type, or the default type when nothing was saved.
    eventlog::Write("key-assigned", id > 0 ? record.macroType : kTypeDefault);
    WriteChangedKey();
}

long CustomKeyPage::OnKeyMenu(int item) {
    const int key = m_dlg.m_selKey;
    if (key < 1 || key == kNotCustomisable) return 0;
    KeyAssignmentRecord record;
    switch (item) {
        case kMenuRestore:
            // The record carries the default type to the store.
            record.macroType = kTypeDefault;
            AssignKeyFunction(record);
            return 1;
        case kMenuDisable:
            // Disabled keys share the picked limit of 10 with both picked types.
            if (CountAssignments({kTypeDisabled, kTypePicked, kTypePickedHigh}) >= kMaxPicked) {
                Message(kPickedLimitTitle, kPickedLimitText);
                return 0;
            }
            record.macroType = kTypeDisabled;
            record.macroValue = 1;
            record.macroDesc = dlgparts::Text(kDisabledText);
            AssignKeyFunction(record);
            return 1;
        case kMenuMacro:
        case kMenuSpecial: {
            // Macro and special keys share a separate limit of 12.
            if (CountAssignments({kTypeMacro, kTypeSpecial}) >= kMaxMacroAndSpecial) {
                Message(kMacroLimitTitle, kMacroLimitText);
                return 0;
            }
            // The dialog stores the assignment itself.
            if (ShowCustomKeyDialog(&m_dlg, m_dlg.Store(), key, m_dlg.m_profile,
                                    item == kMenuMacro ? CustomKeyDlg::kModeMacro : CustomKeyDlg::kModeSpecial) != 1)
                return 0;
            // The dialog saved the assignment itself, so the whole profile is redrawn rather than
            // a single key.
            ShowProfileKeys(m_dlg.m_profile);
            eventlog::Write("key-assigned", item == kMenuMacro ? kTypeMacro : kTypeSpecial);
            WriteChangedKey();
            return 1;
        }
        default:
            return 0;
    }
}

CString CustomKeyPage::WebAddressFor(const CString& desc) {
    // The text is trimmed first. Text containing "://" is returned as trimmed, and other non-empty
    // text gets the https prefix.
    CString address = desc;
    address.Trim();
    if (address.IsEmpty() || address.Find(u"://") >= 0) return address;
    return CString(u"https://") + address;
}

long CustomKeyPage::OnKeyAction(int extraId) {
    CString desc;
    CString param;
    int type = 0;
    // An unknown extra id, like every other path, still returns 1.
    if (!m_dlg.Store().GetKeyExtraData(extraId, desc, param, type)) return 1;
    switch (type) {
        case kTypeProgram:
            // Only an existing executable at an absolute path; the launcher
            // never makes a file executable, so an imported profile cannot
            // turn any file into a program.
            if (m_launcher && m_launcher->StartExecutable(param)) eventlog::Write("key-action", type);
            break;
        case kTypeWeb: {
            const CString address = WebAddressFor(desc);
            if (!address.IsEmpty() && m_launcher && m_launcher->OpenWebAddress(address))
                eventlog::Write("key-action", type);
            break;
        }
        case kTypeProfile: {
            // A full switch (store, list, board), and only to a profile the
            // store holds: a file could name any number.
            const std::string text = param.ToUtf8();
            char* end = nullptr;
            // Base 10 only. Leading whitespace is accepted, but trailing characters, an empty
            // text, zero, negatives and values above INT_MAX are all rejected: "12" gives 12,
            // while "12x" and "-3" give no switch.
            const long target = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || end == nullptr || *end != '\0' || target <= 0 || target > INT_MAX) break;
            CString name;
            // The name lookup serves only as a check that the profile exists.
            if (!m_dlg.Store().GetProfileName(static_cast<int>(target), name)) break;
            SwitchToProfile(static_cast<int>(target));
            break;
        }
        case kTypeText:
            PasteText(desc);
            break;
        default:
            break;
    }
    return 1;
}

void CustomKeyPage::PasteText(const CString& text) {
    if (text.IsEmpty() || !m_keySender) return;
    // The user's own text is kept once, also across pastes in a row.
    if (!m_restorePending) m_savedClipboard = Platform::GetClipboardText();
    // A clipboard that cannot be set pastes nothing (not what was on it).
    if (!Platform::SetClipboardText(text)) return;
    // The flag is set even if sending fails, so the timer still puts the user's text back.
    m_restorePending = true;
    if (m_keySender->SendPaste(kPasteHoldMs)) eventlog::Write("key-action", kTypeText);
    // After 500 ms the timer calls RestoreClipboard through OnTimer.
    m_dlg.SetTimer(kClipboardTimerId, kClipboardRestoreMs);
}

void CustomKeyPage::OnTimer(unsigned id) {
    if (id != kClipboardTimerId) return;
    // The timer is killed first, so it fires once per paste.
    m_dlg.KillTimer(kClipboardTimerId);
    RestoreClipboard();
}

void CustomKeyPage::RestoreClipboard() {
    // A second call, or a call with no paste pending, does nothing.
    if (!m_restorePending) return;
    m_restorePending = false;
    Platform::SetClipboardText(m_savedClipboard);
    // The saved text is dropped once it has been put back.
    m_savedClipboard.Empty();
    eventlog::Write("clipboard-restored");
}

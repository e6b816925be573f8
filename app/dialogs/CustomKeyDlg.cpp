/*
 * Lets the user give one key of one profile either a stored macro or a numbered special function.
 * The constructor fixes the mode, and InitUI builds the title, close button, key name, a one-item
 * kind list and an empty value list. OnInitDialog then fills the values through FillValues. On OK,
 * Apply turns the selected item into a KeyAssignmentRecord and saves it through the shared
 * DataStore; the dialog closes only when the save succeeds. ShowCustomKeyDialog creates the dialog
 * on the stack, registers it as a Prompt popup while it runs and returns IDOK or IDCANCEL.
 */
#include "app/dialogs/CustomKeyDlg.h"

#include <vector>

#include "app/EventLog.h"
#include "app/Language.h"
#include "app/dialogs/CUIMessageBox.h"
#include "app/dialogs/DialogParts.h"
#include "app/pages/ProfileNames.h"
#include "model/KeyCodes.h"
#include "store/DataStore.h"
#include "ui/control/MButton.h"
#include "ui/control/MComboBox.h"
#include "ui/control/MControlFont.h"

namespace {
constexpr int kWidth = 660;
constexpr int kHeight = 360;
constexpr DWORD kStyle = 0x96000000;
constexpr unsigned kTitleId = 31;
constexpr unsigned kKeyLabelId = 34;
constexpr unsigned kKindLabelId = 35;
constexpr int kMacroText = 206;
constexpr int kSpecialText = 209;
constexpr int kKindLabelText = 204;
constexpr int kNoStepsText = 293;
constexpr int kMacroWordText = 331;
constexpr int kCloseTipText = 1;
constexpr int kOkText = 22;
constexpr int kFirstSpecialText = 701;
constexpr int kSpecialCount = 15;
constexpr unsigned kVkEscape = 0x1B;
constexpr unsigned kAlignCentre = 1;
}  // namespace

// Any mode other than kModeMacro becomes kModeSpecial, so the title, value list and stored
// macroType only ever use 3 or 7.
CustomKeyDlg::CustomKeyDlg(DataStore& store, int keyCode, int profile, int mode)
    : m_store(store), m_keyCode(keyCode), m_profile(profile), m_mode(mode == kModeMacro ? kModeMacro : kModeSpecial) {}

CustomKeyDlg::~CustomKeyDlg() {
    dlgparts::UnregisterPopup(this);
}

MComboBox* CustomKeyDlg::ValueList() {
    return dynamic_cast<MComboBox*>(GetControl(kValueListId));
}

int CustomKeyDlg::OnInitDialog() {
    const int r = MDialog::OnInitDialog();
    BringToTop();
    FillValues();
    return r;
}

void CustomKeyDlg::InitUI(CRect client) {
    const int w = client.Width();
    const int h = client.Height();
    const int kindText = m_mode == kModeMacro ? kMacroText : kSpecialText;
    if (MControlFont* title = dlgparts::MakeText(*this, nullptr, kTitleId, CRect(w / 2 - 100, 1, w / 2 + 100, 51),
                                                 dlgparts::Text(kindText)))
        title->SetAlignment(kAlignCentre, kAlignCentre);
    if (auto* close = dynamic_cast<MControlFont*>(
            CreateControl(u"CImageButton", kCloseId, CRect(w - 50, 10, w - 20, 40), CString()))) {
        close->SetImage(u"main_sysbtn_close.png", 4);
        close->SetTooltip(dlgparts::Text(kCloseTipText).c_str());
    }
    if (MControlFont* key =
            dlgparts::MakeText(*this, nullptr, kKeyLabelId, CRect(50, 130, 170, 198), DeviceCodeName(m_keyCode)))
        key->SetAlignment(kAlignCentre, kAlignCentre);
    dlgparts::MakeText(*this, nullptr, kKindLabelId, CRect(200, 130, 320, 160), dlgparts::Text(kKindLabelText));
    // The kind list holds one item, the current mode's kind, with the mode as its item data.
    if (auto* kinds =
            dynamic_cast<MComboBox*>(CreateControl(u"MComboBox", kKindListId, CRect(200, 160, 400, 198), CString()))) {
        kinds->AddItem(dlgparts::Text(kindText).c_str(), m_mode);
        kinds->SetCurSel(0);
    }
    // The value list starts empty and is filled by FillValues once OnInitDialog runs.
    CreateControl(u"MComboBox", kValueListId, CRect(410, 160, 610, 198), CString());
    if (auto* ok = dynamic_cast<MButton*>(
            CreateControl(u"MButton", kOkId, CRect(w - 170, h - 50, w - 50, h - 12), dlgparts::Text(kOkText))))
        ok->SetImage(u"btn_apply.png", 4);
}

void CustomKeyDlg::FillValues() {
    MComboBox* values = ValueList();
    if (!values) return;
    while (values->GetItemCount() > 0) values->DeleteItem(0);
    if (m_mode == kModeMacro) {
        std::vector<MacroRecord> macros;
        m_store.ListMacros(macros);
        const CString word = dlgparts::Text(kMacroWordText);
        for (const MacroRecord& macro : macros)
            values->AddItem(profilenames::MacroDisplayName(macro.name, g_languageId, word).c_str(), macro.macroId);
    } else {
        // Special functions use text ids 701 to 715 and data 1 to 15; for n 3 the item shows text
        // 703 and stores 3.
        for (int n = 1; n <= kSpecialCount; ++n) values->AddItem(dlgparts::Text(kFirstSpecialText + n - 1).c_str(), n);
    }
    // With no stored macros the list stays empty and unselected. Apply then returns false and OK
    // does nothing.
    if (values->GetItemCount() > 0) values->SetCurSel(0);
}

bool CustomKeyDlg::Apply() {
    MComboBox* values = ValueList();
    if (!values || values->GetCurSel() < 0) return false;
    // The value is the item's data: a macro id, or a special function number from 1 to 15.
    const int value = static_cast<int>(values->GetItemData(values->GetCurSel()));
    // A macro with no steps other than delays is refused. The event is logged, a message box opens
    // over this dialog, and returning false keeps the dialog open.
    if (m_mode == kModeMacro && m_store.CountMacroNonDelaySteps(value) <= 0) {
        eventlog::Write("message", kNoStepsText);
        ShowMessageBox(this, kMacroText, kNoStepsText);
        return false;
    }
    KeyAssignmentRecord record;
    record.profile = m_profile;
    record.fnLayer = 0;
    record.keyCode = m_keyCode;
    record.macroType = m_mode;
    record.macroValue = value;
    // The description is the text the list shows, so a macro is stored with the display name
    // FillValues built.
    record.macroDesc = values->GetItemText(values->GetCurSel());
    // Only a positive result from SaveKeyAssignment counts as stored.
    return m_store.SaveKeyAssignment(record) > 0;
}

long CustomKeyDlg::OnMessage(unsigned ctrlId, unsigned code, unsigned, long) {
    if (code != CN_CLICKED) return 0;
    // A click on the kind list refills the value list and resets the selection to the first item.
    if (ctrlId == kKindListId) {
        FillValues();
    } else if (ctrlId == kOkId) {
        if (Apply()) DoOK();
    } else if (ctrlId == kCloseId) {
        DoCancel();
    }
    // Every click is reported as handled, including clicks on controls that have no branch here.
    return 1;
}

int CustomKeyDlg::OnKeyDown(unsigned key, unsigned, unsigned) {
    if (key != kVkEscape) return 0;
    DoCancel();
    return 1;
}

int ShowCustomKeyDialog(MWindow* parent, DataStore& store, int keyCode, int profile, int mode) {
    CustomKeyDlg dialog(store, keyCode, profile, mode);
    if (!dialog.Create(parent ? parent->GetSafeHwnd() : nullptr, u"CustomKeyDlg", kStyle, 0,
                       CRect(0, 0, kWidth, kHeight)))
        return IDCANCEL;
    dialog.CenterWindow(parent);
    dlgparts::RegisterPopup(&dialog, dlgparts::PopupKind::Prompt);
    // The log gets the mode as passed, before the constructor maps it to 3 or 7.
    eventlog::Write("custom-key-dialog", mode);
    const int result = dialog.ShowModal(SW_SHOW);
    dlgparts::UnregisterPopup(&dialog);
    dialog.DestroyWindow();
    return result == IDOK ? IDOK : IDCANCEL;
}

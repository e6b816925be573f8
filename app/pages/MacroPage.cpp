/*
 * MacroPage builds the macro tab's controls, places them, routes their events and two window
 * messages to handlers, and keeps the macro list, the playback fields and the step list in step
 * with the data store. Picking a macro runs ShowMacro, which fills the editors from the store.
 * Edits to play times, delay type, fixed delay or steps are written back at once by
 * SaveMacroPlayback or SaveMacroSteps. Both call WriteIfPlayed, which queues a key write when the
 * current profile's keys play that macro. While Recording() is true, list changes are refused and
 * Reload is deferred, and m_copySource remembers the last copy's source for the right-click "copy
 * again" menu.
 */
#include "app/pages/MacroPage.h"

#include <algorithm>
#include <string>

#include "app/EventLog.h"
#include "app/KeyboardDlg.h"
#include "app/Language.h"
#include "app/dialogs/DialogParts.h"
#include "app/pages/CustomKeyPage.h"
#include "app/pages/ProfileNames.h"
#include "store/DataStore.h"
#include "ui/backend/Platform.h"
#include "ui/control/CRadioButton.h"
#include "ui/control/CRecordList.h"
#include "ui/control/DListBox.h"
#include "ui/control/MButton.h"
#include "ui/control/MEdit.h"
#include "ui/control/MTabLayout.h"
#include "ui/window/MenuWnd.h"

namespace {

// Language texts (section "KB.DIALOG").
constexpr int kListHeadingText = 300;
constexpr int kPlayTimesText = 316;
constexpr int kUnitText = 320;
constexpr int kStepHeadingText = 323;
constexpr int kMacroWord = 331;
constexpr int kRenameTitle = 33;
constexpr int kEmptyNameText = 330;
constexpr int kBlockedNameText = 621;
constexpr int kCopyAgainText = 32;
// Column texts and column ids pair by index; UISize and ReloadTexts walk all three in the same
// order.
constexpr int kColumnTexts[] = {335, 336, 337};
constexpr unsigned kColumnIds[] = {230, 231, 232};
constexpr int kRadioTexts[] = {317, 318, 319};

// Delay types are 1-based so that radio i (0..2) is type i + 1, both in CheckDelayType and in
// OnDelayTypeClicked.
constexpr int kDelayRecorded = 1;
constexpr int kDelayNone = 2;
constexpr int kDelayFixed = 3;
// A key assignment with this macroType plays the macro whose id is its macroValue;
// PlayedByCurrentProfile matches on both.
constexpr int kMacroKeyType = 3;
// Characters the play-times and fixed-delay fields take.
constexpr int kNumberDigits = 5;

// ReloadTexts re-titles m_buttons[i] from kButtons[i], so the table order is the order of
// m_buttons and of UISize's rectangles.
struct PageButton {
    unsigned id;
    int text;
};
// New, delete, copy, rename, start, stop.
constexpr PageButton kButtons[] = {
    {MacroPage::kNewId, 311},   {MacroPage::kDeleteId, 312}, {MacroPage::kCopyId, 31},
    {MacroPage::kRenameId, 33}, {MacroPage::kStartId, 321},  {MacroPage::kStopId, 322},
};
// Start and stop share one rectangle in UISize; stop begins hidden.
constexpr size_t kStartButton = 4;
constexpr size_t kStopButton = 5;

struct ToolButton {
    unsigned id;
    const char16_t* image;
    int tipText;
};
// UISize places m_tools by index: up at w - 132, down at w - 102, delete at w - 162.
constexpr ToolButton kTools[] = {
    {MacroPage::kStepUpId, u"btn_record_up.png", 326},
    {MacroPage::kStepDownId, u"btn_record_down.png", 327},
    {MacroPage::kStepDeleteId, u"btn_record_del.png", 312},
};

// Null controls are skipped, so callers need not check what InitUI managed to create.
void Enable(MControl* control, bool enabled) {
    if (control) control->SetEnabled(enabled ? 1 : 0);
}

CString Number(int value) {
    return CString::FromUtf8(std::to_string(value));
}

}  // namespace

// Reads leading digits and stops at the first other character, so "12a3" gives 12 and "" or "-5"
// gives 0. Capping each step at 1000000 keeps value * 10 + 9 within int however many digits come.
int MacroPage::ReadNumber(const CString& text) {
    int value = 0;
    for (const char16_t c : text.view()) {
        if (c < u'0' || c > u'9') break;
        value = std::min(value * 10 + (c - u'0'), 1000000);
    }
    return value;
}

void MacroPage::InitUI(MTabLayout& container) {
    // Every control is made with an empty rectangle; UISize gives them their real ones.
    auto make = [&](const char16_t* cls, unsigned id, const CString& text, bool area) {
        return dlgparts::Make(m_dlg, &container, cls, id, CRect(), text, area);
    };
    auto text = [&](unsigned id, int textId) {
        return dlgparts::MakeText(m_dlg, &container, id, CRect(), dlgparts::Text(textId));
    };
    // The play-times and fixed-delay fields are number-only, take kNumberDigits characters and
    // start with the given text.
    auto edit = [&](unsigned id, const char16_t* initial) {
        auto* field = dynamic_cast<MEdit*>(make(u"MEdit", id, CString(), false));
        if (field) {
            field->SetImage(u"img_edit.png", 4);
            field->SetNumberOnly(1);
            field->SetLimitText(kNumberDigits);
            field->SetEditText(initial);
        }
        return field;
    };
    m_listArea = make(u"CArea", kListAreaId, CString(), true);
    m_listHeading = text(kListHeadingId, kListHeadingText);
    m_list = dynamic_cast<DListBox*>(make(u"DListBox", kListId, CString(), false));
    if (m_list) {
        m_list->SetEditImage(u"img_edit.png", 4);
        m_list->EnableShowEdit(1);
    }
    // A null button is still pushed, so m_buttons[i] always lines up with kButtons[i].
    for (const PageButton& pageButton : kButtons) {
        MControl* button = make(u"MButton", pageButton.id, dlgparts::Text(pageButton.text), false);
        if (auto* font = dynamic_cast<MControlFont*>(button)) font->SetImage(u"btn_apply.png", 4);
        m_buttons.push_back(button);
    }
    if (m_buttons[kStopButton]) m_buttons[kStopButton]->SetVisible(0);
    m_playTimesLabel = text(kPlayTimesLabelId, kPlayTimesText);
    m_playTimes = edit(kPlayTimesId, u"1");
    // Radio i stands for delay type i + 1. The first, recorded delays, starts checked, which is
    // also CheckedDelayType's fallback.
    for (unsigned i = 0; i < 3; ++i) {
        auto* radio = dynamic_cast<CRadioButton*>(
            make(u"CRadioButton", kRecordedDelaysId + i, dlgparts::Text(kRadioTexts[i]), false));
        if (radio) {
            radio->SetImage(u"btn_radiobox.png", 8);
            radio->SetGroupName(u"macro-delay");
            radio->SetControlCheck(i == 0 ? 1 : 0);
        }
        m_radios[i] = radio;
    }
    m_fixedDelay = edit(kFixedDelayId, u"10");
    // Off because the fixed-delay radio is not the checked one yet.
    Enable(m_fixedDelay, false);
    m_unitLabel = text(kUnitLabelId, kUnitText);
    m_stepHeading = text(kStepHeadingId, kStepHeadingText);
    m_stepArea = make(u"CArea", kStepAreaId, CString(), true);
    m_columnBar = make(u"CArea", kColumnBarId, CString(), true);
    for (size_t i = 0; i < 3; ++i) m_columns[i] = text(kColumnIds[i], kColumnTexts[i]);
    m_steps = dynamic_cast<CRecordList*>(make(u"CRecordList", kStepsId, CString(), false));
    for (const ToolButton& tool : kTools) {
        MControl* button = make(u"CImageButton", tool.id, CString(), false);
        if (auto* font = dynamic_cast<MControlFont*>(button)) font->SetImage(tool.image, 4);
        if (button) button->SetTooltip(dlgparts::Text(tool.tipText).c_str());
        m_tools.push_back(button);
    }
    // Nothing is selected yet. EnableEditor leaves the New button alone, so only it works until
    // ShowMacro gets a macro.
    EnableEditor(false);
}

void MacroPage::UISize(const CRect& client) {
    const int w = client.Width();
    const int h = client.Height();
    auto place = [](MControl* control, const CRect& rc) {
        if (control) control->SetRect(rc);
    };
    place(m_listArea, CRect(80, 80, 320, h - 1));
    place(m_listHeading, CRect(80, 50, 260, 80));
    place(m_list, CRect(80, 80, 320, h - 1));
    // Six rectangles in kButtons order. The last two, start and stop, are the same spot: at w =
    // 1280, h = 720 both are (970, 660)-(1090, 698).
    const CRect buttonRects[] = {
        CRect(350, 150, 460, 188),
        CRect(470, 150, 580, 188),
        CRect(350, 195, 460, 233),
        CRect(590, 150, 700, 188),
        CRect(w - 310, h - 60, w - 190, h - 22),
        CRect(w - 310, h - 60, w - 190, h - 22),
    };
    for (size_t i = 0; i < m_buttons.size(); ++i) place(m_buttons[i], buttonRects[i]);
    place(m_playTimesLabel, CRect(350, 295, 510, 325));
    place(m_playTimes, CRect(510, 295, 570, 325));
    for (int i = 0; i < 3; ++i) place(m_radios[i], CRect(350, 345 + i * 36, 510, 375 + i * 36));
    place(m_fixedDelay, CRect(510, 415, 570, 445));
    // The fields scrolled their text for the width they had before (none):
    // set again, it starts at the left edge of the new one.
    for (MEdit* field : {m_playTimes, m_fixedDelay})
        if (field) field->SetText(field->GetEditText());
    place(m_unitLabel, CRect(570, 415, 610, 445));
    place(m_stepHeading, CRect(750, 120, 910, 150));
    place(m_stepArea, CRect(750, 150, w - 60, h - 80));
    place(m_columnBar, CRect(750, 150, w - 60, 180));
    place(m_columns[0], CRect(750, 150, 910, 180));
    place(m_columns[1], CRect(930, 150, 1030, 180));
    place(m_columns[2], CRect(1050, 150, 1170, 180));
    place(m_steps, CRect(750, 180, w - 60, h - 80));
    // Tool i goes at toolLefts[i]; each is 20 by 20 at the top-right of the step area.
    const int toolLefts[] = {w - 132, w - 102, w - 162};
    for (size_t i = 0; i < m_tools.size(); ++i) place(m_tools[i], CRect(toolLefts[i], 120, toolLefts[i] + 20, 140));
}

std::vector<ControlRow> MacroPage::ControlRows() {
    std::vector<ControlRow> rows;
    // Row 8: the macro list.
    rows.push_back({8, kListId, kListId, kAnyCode, [this](const ControlEvent& e) { return OnListEvent(e); }});
    // Row 11: the end of an edit of the play times, and of the fixed delay,
    // which is a playback setting as well.
    rows.push_back(
        {11, kPlayTimesId, kPlayTimesId, CN_EDIT_END, [this](const ControlEvent&) { return SaveMacroPlayback(); }});
    rows.push_back(
        {11, kFixedDelayId, kFixedDelayId, CN_EDIT_END, [this](const ControlEvent&) { return SaveMacroPlayback(); }});
    // Row 12: a step's delay edited in place.
    rows.push_back({12, kStepsId, kStepsId, CN_EDIT_END,
                    [this](const ControlEvent& e) { return OnStepDelayEdited(static_cast<int>(e.lParam)); }});
    // Row 18: new, delete, copy, rename.
    rows.push_back({18, kNewId, kRenameId, CN_CLICKED, [this](const ControlEvent& e) -> long {
                        // The row covers every id from new to rename; an id in that range that is
                        // none of the four is still answered with 1.
                        switch (e.ctrlId) {
                            case kNewId:
                                return OnNewMacro();
                            case kDeleteId:
                                return OnDeleteMacro();
                            case kCopyId:
                                return OnCopyMacro(SelectedMacro());
                            case kRenameId:
                                return OnRenameMacro();
                            default:
                                return 1;
                        }
                    }});
    // Row 19: the delay-type radios.
    rows.push_back({19, kRecordedDelaysId, kFixedDelayRadioId, CN_CLICKED,
                    [this](const ControlEvent& e) { return OnDelayTypeClicked(e.ctrlId); }});
    // Row 20: recording.
    rows.push_back({20, kStartId, kStopId, CN_CLICKED, [this](const ControlEvent& e) {
                        // Any id in the start..stop range other than start stops the recording.
                        return e.ctrlId == kStartId ? StartRecording() : StopRecording();
                    }});
    // Row 21: the step tools.
    rows.push_back({21, kStepUpId, kStepDeleteId, CN_CLICKED, [this](const ControlEvent& e) -> long {
                        switch (e.ctrlId) {
                            case kStepUpId:
                                return OnStepUp();
                            case kStepDownId:
                                return OnStepDown();
                            case kStepDeleteId:
                                return OnStepDelete();
                            default:
                                return 1;
                        }
                    }});
    return rows;
}

std::vector<MessageRow> MacroPage::MessageRows() {
    return {
        {WM_MACRO_MENU,
         [this](WPARAM, LPARAM lParam, LRESULT& result) {
             result = OnMacroMenu(static_cast<int>(lParam));
             return true;
         }},
        // The window lost the focus: a recording ends (the keys typed
        // elsewhere are not the macro's).
        {WM_ACTIVATE,
         [this](WPARAM wParam, LPARAM, LRESULT&) {
             // A wParam of 0 is the Win32 inactive state; returning false passes the message on.
             if (wParam == 0 && Recording()) EndRecording(false);
             return false;
         }},
    };
}

void MacroPage::Reload() {
    m_dlg.PostUi([this] {
        // A recording in progress owns the step list; the list is read
        // again once it is saved.
        if (Recording()) {
            // LoadMacroList is skipped for now; the flag asks for it once the recording is saved.
            m_reloadPending = true;
            return;
        }
        LoadMacroList();
    });
}

void MacroPage::OnShown(bool shown) {
    // Profile files may have brought macros meanwhile.
    if (shown && !Recording()) LoadMacroList(SelectedMacro());
}

void MacroPage::ReloadTexts() {
    // List rows are renamed from the store through DisplayName, so a language change retitles
    // stored names; a row the store cannot read keeps its text.
    if (m_list)
        for (int row = 0; row < m_list->GetItemCount(); ++row) {
            MacroRecord record;
            if (m_dlg.Store().GetMacro(static_cast<int>(m_list->GetItemData(row)), record))
                m_list->ModifyItemString(row, DisplayName(record.name).c_str());
        }
    auto title = [](MControlFont* control, int textId) {
        if (control) control->SetTitle(dlgparts::Text(textId).c_str());
    };
    for (size_t i = 0; i < m_buttons.size(); ++i) title(dynamic_cast<MControlFont*>(m_buttons[i]), kButtons[i].text);
    for (size_t i = 0; i < 3; ++i) {
        title(m_radios[i], kRadioTexts[i]);
        title(m_columns[i], kColumnTexts[i]);
    }
    title(m_listHeading, kListHeadingText);
    title(m_playTimesLabel, kPlayTimesText);
    title(m_unitLabel, kUnitText);
    title(m_stepHeading, kStepHeadingText);
    for (size_t i = 0; i < m_tools.size(); ++i)
        if (m_tools[i]) m_tools[i]->SetTooltip(dlgparts::Text(kTools[i].tipText).c_str());
}

// --- helpers ---

CString MacroPage::DisplayName(const CString& stored) const {
    // Stored names go through profilenames with the current language and the translated word for
    // macro.
    return profilenames::MacroDisplayName(stored, g_languageId, dlgparts::Text(kMacroWord));
}

std::vector<CString> MacroPage::ListTexts() const {
    // What the list shows, used by MakeUniqueName so a new or copied name differs from every row.
    std::vector<CString> texts;
    if (m_list)
        for (int row = 0; row < m_list->GetItemCount(); ++row) texts.push_back(m_list->GetItemText(row));
    return texts;
}

void MacroPage::Message(int titleId, int textId) {
    eventlog::Write("message", textId);
    m_dlg.ShowMessageBox(titleId, textId);
}

int MacroPage::SelectedMacro() const {
    // Zero means no macro: nothing selected, or item data at or below zero. Every caller treats 0
    // as none.
    if (!m_list || m_list->GetCurSel() < 0) return 0;
    return std::max(0, static_cast<int>(m_list->GetCurData()));
}

int MacroPage::CheckedDelayType() const {
    // Radios 1 and 2 are checked explicitly; anything else, including no radio at all, reads as
    // recorded delays.
    if (m_radios[1] && m_radios[1]->GetCheck()) return kDelayNone;
    if (m_radios[2] && m_radios[2]->GetCheck()) return kDelayFixed;
    return kDelayRecorded;
}

void MacroPage::CheckDelayType(int delayType) {
    // A delayType outside 1..3 leaves every radio unchecked.
    for (int i = 0; i < 3; ++i)
        if (m_radios[i]) {
            m_radios[i]->SetControlCheck(i + 1 == delayType ? 1 : 0);
            m_radios[i]->UpdateControl(1, 0);
        }
}

void MacroPage::EnableEditor(bool enabled) {
    // Index 0 is New, which stays enabled even with no macro selected. The fixed-delay field is on
    // only while its radio is checked.
    for (size_t i = 1; i < m_buttons.size(); ++i) Enable(m_buttons[i], enabled);
    Enable(m_playTimes, enabled);
    for (CRadioButton* radio : m_radios) Enable(radio, enabled);
    Enable(m_fixedDelay, enabled && CheckedDelayType() == kDelayFixed);
    for (MControl* tool : m_tools) Enable(tool, enabled);
    Enable(m_steps, enabled);
}

bool MacroPage::PlayedByCurrentProfile(int macroId) const {
    std::vector<KeyAssignmentRecord> list;
    // Only the current profile's current Fn layer is searched; other profiles are not written
    // here.
    m_dlg.Store().ListKeyAssignments(m_dlg.m_profile, m_dlg.m_fnLayer, list);
    return std::any_of(list.begin(), list.end(), [macroId](const KeyAssignmentRecord& record) {
        return record.macroType == kMacroKeyType && record.macroValue == macroId;
    });
}

void MacroPage::WriteIfPlayed(int macroId) {
    if (macroId <= 0 || !PlayedByCurrentProfile(macroId)) return;
    eventlog::Write("macro-write", macroId);
    // The single-key flag is cleared before the key write is queued, as OnDeleteMacro does too.
    m_dlg.m_singleKeyEdit = false;
    m_dlg.QueueKeyWrite();
}

// --- the list ---

void MacroPage::LoadMacroList(int keepId) {
    // The step list is cleared with the macro list, so no steps sit under a macro that ShowMacro
    // has not loaded.
    if (!m_list) return;
    m_list->DeleteAllItems();
    if (m_steps) m_steps->DeleteAllItems();
    std::vector<MacroRecord> macros;
    m_dlg.Store().ListMacros(macros);
    for (const MacroRecord& macro : macros) m_list->AddString(DisplayName(macro.name).c_str(), macro.macroId, -1);
    eventlog::Write("macros", m_list->GetItemCount());
    if (m_list->GetItemCount() == 0) {
        ShowMacro(0);
        return;
    }
    // keepId wins only if the list still holds it. Otherwise the first row is shown: keepId 7
    // after macro 7 was deleted elsewhere shows row 0's macro.
    const int shown =
        keepId > 0 && m_list->FindItemData(keepId) >= 0 ? keepId : static_cast<int>(m_list->GetItemData(0));
    m_list->SetCurData(shown);
    ShowMacro(shown);
}

long MacroPage::ShowMacro(int macroId) {
    // No macro: editors off and steps cleared. The 0 return tells OnListEvent the press did
    // nothing.
    if (macroId <= 0) {
        EnableEditor(false);
        if (m_steps) {
            m_steps->DeleteAllItems();
            m_steps->UpdateControl(1, 0);
        }
        return 0;
    }
    // The defaults first: a macro the store cannot read shows them.
    CheckDelayType(kDelayRecorded);
    EnableEditor(true);
    if (m_steps) m_steps->DeleteAllItems();
    // Defaults go in first, so a macro the store cannot read shows play times 1, recorded delays
    // and the default fixed delay.
    if (m_playTimes) m_playTimes->SetEditText(u"1");
    if (m_fixedDelay) m_fixedDelay->SetEditText(Number(kDefaultFixedDelay).c_str());
    // A different macro shown forgets the copy to repeat; OnListEvent's right-click puts it back.
    m_copySource = 0;
    MacroRecord record;
    if (m_dlg.Store().GetMacro(macroId, record)) {
        if (m_playTimes) m_playTimes->SetEditText(Number(record.playTimes).c_str());
        // Stored delay types other than none and fixed, including bad values in the file, show as
        // recorded.
        const int type =
            record.delayType == kDelayNone || record.delayType == kDelayFixed ? record.delayType : kDelayRecorded;
        CheckDelayType(type);
        // Only a fixed type shows the stored delay; other types keep the default in the field.
        if (type == kDelayFixed && m_fixedDelay) m_fixedDelay->SetEditText(Number(record.delayTime).c_str());
        Enable(m_fixedDelay, type == kDelayFixed);
    }
    std::vector<MacroStepRecord> steps;
    m_dlg.Store().ListMacroSteps(macroId, steps);
    if (m_steps) {
        for (const MacroStepRecord& step : steps) m_steps->AddString(step.desc, step.type, step.value, step.delayTime);
        m_steps->UpdateControl(1, 0);
    }
    eventlog::Write("macro", macroId);
    return 1;
}

long MacroPage::OnListEvent(const ControlEvent& e) {
    switch (e.code) {
        case CN_PRESSED:
            return ShowMacro(SelectedMacro());
        case CN_EDIT_END:
            return OnRenameEnded(static_cast<int>(e.lParam));
        case CN_RCLICK: {
            // The press may have selected another macro: it is shown, and the
            // copy to repeat stays remembered.
            const int source = m_copySource;
            ShowMacro(SelectedMacro());
            m_copySource = source;
            // The menu only offers "copy again", so it opens only when there is a copy to repeat.
            if (m_copySource > 0) OpenListMenu();
            return 1;
        }
        default:
            return 0;
    }
}

void MacroPage::OpenListMenu() {
    // The menu opens at the pointer. Its pick comes back as WM_MACRO_MENU with the item in lParam,
    // which MessageRows sends to OnMacroMenu.
    CPoint at = Platform::GetPointerPos();
    m_menu = std::make_unique<MenuWnd>();
    if (!m_menu->Create(m_dlg.GetSafeHwnd(), at, WM_MACRO_MENU)) {
        // A menu that could not be created is dropped and nothing is logged.
        m_menu.reset();
        return;
    }
    m_menu->AddMenu(dlgparts::Text(kCopyAgainText), kMenuCopyAgain);
    m_menu->TrackPopup();
    eventlog::Write("macro-menu");
}

long MacroPage::OnMacroMenu(int item) {
    if (item != kMenuCopyAgain) return 0;
    return OnCopyMacro(m_copySource);
}

long MacroPage::OnNewMacro() {
    if (!m_list || Recording()) return 0;
    const CString name = profilenames::MakeUniqueName(ListTexts(), dlgparts::Text(kMacroWord));
    // The store is asked first, and the list gets a row only for an id above zero.
    const int id = m_dlg.Store().AddMacro(name);
    if (id <= 0) return 0;
    m_list->AddString(name.c_str(), id, -1);
    m_list->SetCurData(id);
    m_list->EnsureVisible(m_list->GetCurSel());
    ShowMacro(id);
    eventlog::Write("macro-added", id);
    return 1;
}

long MacroPage::OnDeleteMacro() {
    const int id = SelectedMacro();
    if (id <= 0 || Recording()) return 0;
    if (!m_dlg.Store().DeleteMacro(id)) return 0;
    // Read before DeleteItem, which moves the selection.
    const int row = m_list->GetCurSel();
    m_list->DeleteItem(row);
    if (m_copySource == id) m_copySource = 0;
    eventlog::Write("macro-deleted", id);
    // The macro before it is shown, steps and all: an empty step list under
    // a selected macro would be saved over its steps by the next edit.
    if (m_list->GetItemCount() > 0) {
        // The row before the deleted one is selected, or row 0 if the first was deleted: deleting
        // row 0 of three shows the macro that moved into row 0.
        m_list->SetCurSel(std::max(row - 1, 0));
        ShowMacro(SelectedMacro());
    } else {
        ShowMacro(0);
    }
    // Keys that played it are gone from every profile.
    if (auto* keys = dynamic_cast<CustomKeyPage*>(m_dlg.PageOfTab(1))) keys->ShowProfileKeys(m_dlg.m_profile);
    m_dlg.m_singleKeyEdit = false;
    m_dlg.QueueKeyWrite();
    return 1;
}

long MacroPage::OnCopyMacro(int sourceId) {
    if (!m_list || Recording()) return 0;
    // Set before any check, so "copy again" repeats this source even when this copy fails.
    m_copySource = sourceId;
    if (m_copySource <= 0) return 0;
    MacroRecord source;
    if (!m_dlg.Store().GetMacro(m_copySource, source)) return 0;
    MacroRecord copy = source;
    // The new name is built from the stored name plus " -" and kept unique against the list's
    // texts.
    copy.name = profilenames::MakeUniqueName(ListTexts(), source.name + u" -");
    // The copy starts with no links; the key assignments still point at the source.
    copy.linkCount = 0;
    const int id = m_dlg.Store().InsertMacro(copy);
    if (id <= 0) return 0;
    std::vector<MacroStepRecord> steps;
    m_dlg.Store().ListMacroSteps(m_copySource, steps);
    for (MacroStepRecord& step : steps) {
        // Step record ids are cleared and each step is pointed at the new macro, so the store
        // makes new rows instead of moving the source's.
        step.recordId = 0;
        step.macroId = id;
    }
    if (!steps.empty()) m_dlg.Store().ReplaceMacroSteps(id, steps);
    // The copy is added but not selected; the source stays shown.
    m_list->AddString(DisplayName(copy.name).c_str(), id, -1);
    m_list->UpdateControl(1, 0);
    eventlog::Write("macro-copied", id);
    return 1;
}

long MacroPage::OnRenameMacro() {
    if (!m_list || m_list->GetCurSel() < 0 || Recording()) return 0;
    // The list's own in-place edit takes the name; CN_EDIT_END brings it to OnRenameEnded.
    m_list->ShowEdit();
    m_list->UpdateControl(1, 0);
    m_list->SetControlFocus(1);
    return 1;
}

long MacroPage::OnRenameEnded(int row) {
    if (!m_list || row < 0 || row >= m_list->GetItemCount()) return 0;
    const int id = static_cast<int>(m_list->GetItemData(row));
    if (id <= 0) return 0;
    const CString text = m_list->GetItemText(row);
    // An empty name is refused first, then one profilenames blocks; either skips RenameMacro.
    const int refusal = text.IsEmpty() ? kEmptyNameText : profilenames::CheckBlockedName(text) ? kBlockedNameText : 0;
    if (refusal != 0 || !m_dlg.Store().RenameMacro(id, text)) {
        // The stored name goes back before the message, so the list never
        // shows a name the store does not hold.
        MacroRecord record;
        if (m_dlg.Store().GetMacro(id, record)) m_list->ModifyItemString(row, DisplayName(record.name).c_str());
        m_list->UpdateControl(1, 0);
        if (refusal != 0) Message(kRenameTitle, refusal);
        return 0;
    }
    eventlog::Write("macro-renamed", id);
    return 1;
}

// --- playback ---

long MacroPage::SaveMacroPlayback() {
    // With no macro selected nothing is saved and nothing is written to the board.
    const int id = SelectedMacro();
    if (id <= 0) return 0;
    MacroRecord record;
    record.macroId = id;
    // A field that is missing counts as 1. A typed value is clamped to
    // kMinPlayTimes..kMaxPlayTimes and the field then shows the clamped number.
    record.playTimes =
        std::clamp(m_playTimes ? ReadNumber(m_playTimes->GetEditText()) : 1, kMinPlayTimes, kMaxPlayTimes);
    if (m_playTimes) m_playTimes->SetEditText(Number(record.playTimes).c_str());
    record.delayType = CheckedDelayType();
    // Only the fixed type stores the typed delay; the others store the default, so a later switch
    // to fixed starts from it.
    record.delayTime = kDefaultFixedDelay;
    if (record.delayType == kDelayFixed && m_fixedDelay) {
        record.delayTime = std::clamp(ReadNumber(m_fixedDelay->GetEditText()), 0, kMaxDelay);
        m_fixedDelay->SetEditText(Number(record.delayTime).c_str());
    }
    MacroRecord before;
    const bool known = m_dlg.Store().GetMacro(id, before);
    if (!m_dlg.Store().UpdateMacroPlayback(record)) return 0;
    eventlog::Write("macro-playback", id);
    // The board is written only when a playback value really changed. A macro whose old record
    // could not be read counts as changed.
    const bool changed = !known || before.playTimes != record.playTimes || before.delayType != record.delayType ||
                         before.delayTime != record.delayTime;
    if (changed) WriteIfPlayed(id);
    return 1;
}

long MacroPage::OnDelayTypeClicked(unsigned radioId) {
    // The radio ids are consecutive from kRecordedDelaysId, so the second radio gives 1 + 1 = 2,
    // no delays.
    const int type = static_cast<int>(radioId - kRecordedDelaysId) + 1;
    CheckDelayType(type);
    // The field stays off with no macro selected, though its radio shows checked.
    Enable(m_fixedDelay, type == kDelayFixed && SelectedMacro() > 0);
    // The choice is a playback setting of its own: stored now, not only
    // with the next edit of the play times.
    return SaveMacroPlayback();
}

// --- steps ---

bool MacroPage::SaveMacroSteps(int macroId) {
    // Without a macro or a step list there is nothing to save, and false skips WriteIfPlayed.
    if (macroId <= 0 || !m_steps) return false;
    std::vector<MacroStepRecord> steps;
    int index = 0;
    for (const RecordItem* item : m_steps->GetRecordItems()) {
        MacroStepRecord step;
        step.macroId = macroId;
        step.type = item->event;
        // Steps are renumbered 0, 1, 2… in the order the list shows, so a move or delete is stored
        // as the new order.
        step.recordIndex = index++;
        step.desc = item->name;
        step.value = item->key;
        step.delayTime = item->delay;
        steps.push_back(step);
    }
    // ReplaceMacroSteps stores the whole list in place of the old one; an empty list is passed on
    // as well.
    if (!m_dlg.Store().ReplaceMacroSteps(macroId, steps)) return false;
    eventlog::Write("macro-steps", static_cast<int>(steps.size()));
    WriteIfPlayed(macroId);
    return true;
}

long MacroPage::OnStepUp() {
    const int id = SelectedMacro();
    if (id <= 0 || !m_steps) return 0;
    const int row = m_steps->GetCurSel();
    // Row 0 cannot move up, and no selection (-1) is refused too.
    if (row <= 0 || row >= m_steps->GetItemCount()) return 0;
    m_steps->SwapItem(row, row - 1);
    m_steps->SetCurSel(row - 1);
    m_steps->UpdateControl(1, 0);
    SaveMacroSteps(id);
    return 1;
}

long MacroPage::OnStepDown() {
    const int id = SelectedMacro();
    if (id <= 0 || !m_steps) return 0;
    const int row = m_steps->GetCurSel();
    // The last step has nowhere to go.
    if (row < 0 || row + 1 >= m_steps->GetItemCount()) return 0;
    m_steps->SwapItem(row, row + 1);
    m_steps->SetCurSel(row + 1);
    m_steps->UpdateControl(1, 0);
    SaveMacroSteps(id);
    return 1;
}

long MacroPage::OnStepDelete() {
    const int id = SelectedMacro();
    if (id <= 0 || !m_steps) return 0;
    const int row = m_steps->GetCurSel();
    if (row < 0 || row >= m_steps->GetItemCount()) return 0;
    m_steps->DeleteItem(row);
    // The next step takes the deleted one's place. After the last is deleted the row above is
    // selected, and an empty list gets -1.
    m_steps->SetCurSel(std::min(row, m_steps->GetItemCount() - 1));
    m_steps->UpdateControl(1, 0);
    SaveMacroSteps(id);
    return 1;
}

long MacroPage::OnStepDelayEdited(int row) {
    const int id = SelectedMacro();
    if (id <= 0 || !m_steps) return 0;
    const std::vector<RecordItem*> items = m_steps->GetRecordItems();
    if (row < 0 || static_cast<size_t>(row) >= items.size()) return 0;
    // The cell takes five digits; a pause is at most the recorder's longest.
    RecordItem& item = *items[static_cast<size_t>(row)];
    // The edit may have put any number in the cell: it is clamped to 0..kMaxDelay before the steps
    // are stored.
    item.delay = std::clamp(item.delay, 0, kMaxDelay);
    m_steps->UpdateControl(1, 0);
    SaveMacroSteps(id);
    return 1;
}

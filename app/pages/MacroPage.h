// MacroPage: the macro page (container 53): the macro list (198) with its
// new, delete, copy and rename buttons, the playback settings (play times,
// delay type, fixed delay), the steps of the shown macro (233) with their
// tools, and recording from the keyboard (221, 222).
//
// Macros are global; a key plays one through an assignment of type 3. Every
// change is stored at once. A macro that a key of the current profile plays
// lives on the board too, so a change to its steps or playback settings
// rewrites the key table.
//
// Threads: UI thread, except Reload (worker), which posts the list reload.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "app/pages/KeyboardPage.h"
#include "macros/MacroRecorder.h"
#include "ui/base/CString.h"

class CRadioButton;
class CRecordList;
class DListBox;
class MControl;
class MControlFont;
class MEdit;
class MenuWnd;
class MTabLayout;

class MacroPage : public KeyboardPage {
public:
    static constexpr unsigned kContainerId = 53;
    static constexpr unsigned kListAreaId = 196;
    static constexpr unsigned kListHeadingId = 197;
    static constexpr unsigned kListId = 198;
    static constexpr unsigned kNewId = 208;
    static constexpr unsigned kDeleteId = 209;
    static constexpr unsigned kCopyId = 210;
    static constexpr unsigned kRenameId = 213;
    static constexpr unsigned kPlayTimesId = 214;
    static constexpr unsigned kPlayTimesLabelId = 215;
    static constexpr unsigned kRecordedDelaysId = 216;
    static constexpr unsigned kNoDelaysId = 217;
    static constexpr unsigned kFixedDelayRadioId = 218;
    static constexpr unsigned kFixedDelayId = 219;
    static constexpr unsigned kUnitLabelId = 220;
    static constexpr unsigned kStartId = 221;
    static constexpr unsigned kStopId = 222;
    static constexpr unsigned kStepAreaId = 223;
    static constexpr unsigned kStepHeadingId = 224;
    static constexpr unsigned kStepUpId = 226;
    static constexpr unsigned kStepDownId = 227;
    static constexpr unsigned kStepDeleteId = 228;
    static constexpr unsigned kColumnBarId = 229;
    static constexpr unsigned kStepsId = 233;
    // The list menu's one item: copy the last copied macro again.
    static constexpr int kMenuCopyAgain = 610;

    static constexpr int kMinPlayTimes = 1;
    static constexpr int kMaxPlayTimes = 99;
    static constexpr int kDefaultFixedDelay = 10;
    // The longest pause a step or the fixed delay may hold (ms).
    static constexpr int kMaxDelay = 31000;
    // Key steps one macro may hold.
    static constexpr int kStepLimit = 80;

    explicit MacroPage(KeyboardDlg& dlg);
    ~MacroPage() override;

    [[nodiscard]] int TabItem() const override { return 2; }
    [[nodiscard]] unsigned ContainerId() const override { return kContainerId; }
    [[nodiscard]] int PageFlag() const override { return 2; }
    [[nodiscard]] int TitleTextId() const override { return 52; }
    [[nodiscard]] const char16_t* HeaderIcon() const override { return u"icon\\icon_macro.png"; }
    [[nodiscard]] const char16_t* TabImage() const override { return u"icon\\tab_macro.png"; }

    void InitUI(MTabLayout& container) override;
    void UISize(const CRect& client) override;
    std::vector<ControlRow> ControlRows() override;
    std::vector<MessageRow> MessageRows() override;
    void Reload() override;
    void ReloadTexts() override;
    void OnShown(bool shown) override;

    // --- the editor ---
    // Fills the list from the store and shows keepId when it is still
    // there, else the first macro.
    void LoadMacroList(int keepId = 0);
    // Shows one macro's settings and steps; 0 (no macro) disables the
    // editor.
    long ShowMacro(int macroId);
    long OnNewMacro();
    long OnDeleteMacro();
    // Copies sourceId (the selected macro for the button, the remembered
    // one for the menu) under the next free "<name> - n".
    long OnCopyMacro(int sourceId);
    long OnRenameMacro();
    long OnRenameEnded(int row);
    long OnMacroMenu(int item);
    // Stores play times and the delay settings of the selected macro, both
    // clamped and shown as stored.
    long SaveMacroPlayback();
    long OnDelayTypeClicked(unsigned radioId);
    long OnStepUp();
    long OnStepDown();
    long OnStepDelete();
    long OnStepDelayEdited(int row);
    // Replaces the stored steps of macroId by the step list.
    bool SaveMacroSteps(int macroId);

    // --- recording ---
    long StartRecording();
    long StopRecording();
    [[nodiscard]] bool Recording() const { return m_recordMacroId > 0; }
    // The clock of the recorded delays (tests inject theirs; empty: the
    // steady clock).
    void SetRecordClock(MacroRecorder::Clock clock) { m_recordClock = std::move(clock); }

    // The selected macro's id, 0 for none.
    [[nodiscard]] int SelectedMacro() const;
    [[nodiscard]] int CopySource() const { return m_copySource; }
    [[nodiscard]] DListBox* List() const { return m_list; }
    [[nodiscard]] CRecordList* Steps() const { return m_steps; }
    [[nodiscard]] MEdit* PlayTimesEdit() const { return m_playTimes; }
    [[nodiscard]] MEdit* FixedDelayEdit() const { return m_fixedDelay; }
    // 1, 2 or 3 by the checked radio.
    [[nodiscard]] int CheckedDelayType() const;

    // The number a field holds: its leading digits (0 for none), capped so
    // that it never overflows.
    [[nodiscard]] static int ReadNumber(const CString& text);

private:
    class RecordSession;

    void EnableEditor(bool enabled);
    void CheckDelayType(int delayType);
    void Message(int titleId, int textId);
    [[nodiscard]] std::vector<CString> ListTexts() const;
    [[nodiscard]] CString DisplayName(const CString& stored) const;
    // True when a key of the current profile and layer plays the macro.
    [[nodiscard]] bool PlayedByCurrentProfile(int macroId) const;
    // The board holds the macro: its changed form goes there now.
    void WriteIfPlayed(int macroId);
    void OpenListMenu();
    long OnListEvent(const ControlEvent& e);
    void SetRecordingControls(bool recording);
    void EndRecording(bool limitReached);
    // A key event while recording (the platform's key hook): true swallows.
    bool OnHookKey(unsigned usage, bool down, bool repeat);

    MControl* m_listArea = nullptr;
    MControlFont* m_listHeading = nullptr;
    DListBox* m_list = nullptr;
    std::vector<MControl*> m_buttons;  // 208, 209, 210, 213, 221, 222
    MControlFont* m_playTimesLabel = nullptr;
    MEdit* m_playTimes = nullptr;
    CRadioButton* m_radios[3] = {};
    MEdit* m_fixedDelay = nullptr;
    MControlFont* m_unitLabel = nullptr;
    MControlFont* m_stepHeading = nullptr;
    MControl* m_stepArea = nullptr;
    MControl* m_columnBar = nullptr;
    MControlFont* m_columns[3] = {};
    CRecordList* m_steps = nullptr;
    std::vector<MControl*> m_tools;  // 226, 227, 228
    std::unique_ptr<MenuWnd> m_menu;

    // The macro last copied (0: none); the menu copies it again.
    int m_copySource = 0;
    // The macro a running recording writes into (0: not recording), and a
    // reload that came meanwhile.
    int m_recordMacroId = 0;
    bool m_reloadPending = false;
    HWND m_grabWindow = nullptr;
    MacroRecorder::Clock m_recordClock;
    std::unique_ptr<RecordSession> m_session;
};

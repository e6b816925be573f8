// MacroPage: recording from the keyboard. While a recording runs the window
// holds the keyboard (no other program or desktop shortcut sees the keys),
// every key event goes to the recorder through the platform's key hook, and
// the page's other controls and the tabs are off, so nothing else can change
// the macro meanwhile.
#include <algorithm>

#include "app/EventLog.h"
#include "app/KeyboardDlg.h"
#include "app/dialogs/DialogParts.h"
#include "app/pages/MacroPage.h"
#include "store/DataStore.h"
#include "ui/backend/Platform.h"
#include "ui/control/CRadioButton.h"
#include "ui/control/CRecordList.h"
#include "ui/control/DListBox.h"
#include "ui/control/MEdit.h"
#include "ui/window/MenuWnd.h"

namespace {

constexpr int kRecordingTitle = 370;
constexpr int kMacroFullText = 369;
constexpr int kGrabRefusedText = 371;
constexpr unsigned kTabControlId = 49;

void Enable(MControl* control, bool enabled) {
    if (control) control->SetEnabled(enabled ? 1 : 0);
}

}  // namespace

// The recorder and where its steps go: the step list.
class MacroPage::RecordSession final : public MacroRecorder::Sink {
public:
    RecordSession(CRecordList* steps, const MacroRecorder::Clock& clock) : m_steps(steps), m_recorder(*this, clock) {}

    void SetLastDelay(int ms) override {
        if (m_steps) m_steps->UpdateDelayTime(ms);
    }
    void AppendStep(const MacroRecorder::Step& step) override {
        if (!m_steps) return;
        const int row = m_steps->AddString(step.name, step.type, step.value, step.delay);
        m_steps->EnsureVisible(row);
        m_steps->UpdateControl(1, 0);
    }
    MacroRecorder& Recorder() { return m_recorder; }

private:
    CRecordList* m_steps;
    MacroRecorder m_recorder;
};

MacroPage::MacroPage(KeyboardDlg& dlg) : KeyboardPage(dlg) {}

MacroPage::~MacroPage() {
    // The hook calls into this page and the grab holds the user's keyboard:
    // neither may outlive it.
    if (m_session) {
        Platform::SetKeyHook({});
        Platform::GrabKeyboard(m_grabWindow, false);
    }
}

long MacroPage::StartRecording() {
    const int id = SelectedMacro();
    if (id <= 0 || Recording()) return 0;
    const int stepCount = m_dlg.Store().CountMacroNonDelaySteps(id);
    if (!MacroRecorder::HasRoom(stepCount)) {
        Message(kRecordingTitle, kMacroFullText);
        return 0;
    }
    const int delayType = CheckedDelayType();
    const int fixedDelay = delayType == 3 && m_fixedDelay
                               ? std::clamp(ReadNumber(m_fixedDelay->GetEditText()), 0, kMaxDelay)
                               : kDefaultFixedDelay;
    // Without the grab the keys would also reach the desktop and the other
    // programs: no recording then.
    HWND hwnd = m_dlg.GetSafeHwnd();
    if (!Platform::GrabKeyboard(hwnd, true)) {
        eventlog::Write("record-grab-refused");
        Message(kRecordingTitle, kGrabRefusedText);
        return 0;
    }
    m_grabWindow = hwnd;
    // An input method must not take the keys before the hook sees them.
    Platform::StopTextInput(hwnd);
    m_session = std::make_unique<RecordSession>(m_steps, m_recordClock);
    m_session->Recorder().Start(stepCount, delayType, fixedDelay);
    // The macro the steps belong to, whatever the list shows later.
    m_recordMacroId = id;
    SetRecordingControls(true);
    Platform::SetKeyHook([this](const Platform::HookKey& key) { return OnHookKey(key.usage, key.down, key.repeat); });
    eventlog::Write("recording", id);
    return 1;
}

bool MacroPage::OnHookKey(unsigned usage, bool down, bool repeat) {
    if (!m_session) return false;
    if (m_session->Recorder().OnKey(usage, down, repeat) != MacroRecorder::Result::LimitReached) return true;
    // Full: nothing more goes in from here; the rest (save, message) runs
    // once this key event is done with.
    m_session->Recorder().Stop();
    m_dlg.PostUi([this] { EndRecording(true); });
    return true;
}

long MacroPage::StopRecording() {
    if (!Recording()) return 0;
    EndRecording(false);
    return 1;
}

void MacroPage::EndRecording(bool limitReached) {
    if (!m_session || m_recordMacroId <= 0) return;
    // Key-ups for the keys still held, then the keyboard goes back.
    m_session->Recorder().Stop();
    Platform::SetKeyHook({});
    Platform::GrabKeyboard(m_grabWindow, false);
    m_grabWindow = nullptr;
    const int id = m_recordMacroId;
    m_recordMacroId = 0;
    m_session.reset();
    SetRecordingControls(false);
    eventlog::Write("recorded", m_steps ? m_steps->GetItemCount() : 0);
    SaveMacroSteps(id);
    if (m_reloadPending) {
        m_reloadPending = false;
        LoadMacroList(id);
    }
    if (limitReached) Message(kRecordingTitle, kMacroFullText);
}

void MacroPage::SetRecordingControls(bool recording) {
    if (m_buttons.size() > 5) {
        if (m_buttons[4]) m_buttons[4]->SetVisible(recording ? 0 : 1);
        if (m_buttons[5]) {
            m_buttons[5]->SetVisible(recording ? 1 : 0);
            m_buttons[5]->SetEnabled(1);
        }
    }
    Enable(m_list, !recording);
    for (size_t i = 0; i < 4 && i < m_buttons.size(); ++i) Enable(m_buttons[i], !recording);
    Enable(m_playTimes, !recording);
    for (CRadioButton* radio : m_radios) Enable(radio, !recording);
    Enable(m_fixedDelay, !recording && CheckedDelayType() == 3);
    for (MControl* tool : m_tools) Enable(tool, !recording);
    Enable(m_steps, !recording);
    Enable(m_dlg.GetControl(kTabControlId), !recording);
    m_dlg.Repaint();
}

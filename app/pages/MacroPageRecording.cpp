// MacroPage: recording from the keyboard.
#include "app/pages/MacroPage.h"
#include "ui/window/MenuWnd.h"

class MacroPage::RecordSession {};

MacroPage::MacroPage(KeyboardDlg& dlg) : KeyboardPage(dlg) {}

MacroPage::~MacroPage() = default;

long MacroPage::StartRecording() {
    return 0;
}

long MacroPage::StopRecording() {
    return 0;
}

void MacroPage::SetRecordingControls(bool recording) {
    (void)recording;
}

void MacroPage::EndRecording(bool limitReached) {
    (void)limitReached;
}

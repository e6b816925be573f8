// DownloadDlg: the box over the main window while an update package
// downloads: what is being fetched, how far it got, and a button that
// cancels it. The main window takes no input meanwhile (the worker runs the
// step), so this box is where the user can stop a long or stuck download.
//
// Threads: UI thread only; the worker's progress and end reach it through
// posted tasks.
#pragma once

#include "ui/window/MDialog.h"

class MControlFont;
class MProgress;

class DownloadDlg : public MDialog {
public:
    explicit DownloadDlg(CString title);
    ~DownloadDlg() override;

    // Creates the box over owner and runs it until Finish (IDOK) or a cancel:
    // its button, Escape, or a quit sweeping the popups away (IDCANCEL).
    // kNotShown when no window could be made (nothing was cancelled).
    static constexpr int kNotShown = 0;
    int Run(MWindow* owner);
    // 0 ... 100; the percentage shows under the title.
    void SetProgress(int percent);
    // The download ended (whatever its outcome): the box closes.
    void Finish() { DoOK(); }

    int OnInitDialog() override;
    void InitUI(CRect client) override;
    long OnMessage(unsigned ctrlId, unsigned code, unsigned wParam, long lParam) override;
    int OnKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    int OnClose() override;

    // Id of the cancel button inside the box.
    static constexpr unsigned kCancelId = 34;

private:
    CString m_title;
    MControlFont* m_percent = nullptr;
    MProgress* m_bar = nullptr;
};

// CloseWindowTipDlg: asks what the close button shall do from now on
// (hide to the notification area, or exit) and stores the answer as
// "exit_mode". Closed any other way it leaves "exit_mode" as it was.
#pragma once

#include "ui/window/MDialog.h"

class CloseWindowTipDlg : public MDialog {
public:
    CloseWindowTipDlg() = default;
    ~CloseWindowTipDlg() override;
    int OnInitDialog() override;
    void InitUI(CRect client) override;
    long OnMessage(unsigned ctrlId, unsigned code, unsigned wParam, long lParam) override;
    int OnKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
};

// Creates, centres and runs the prompt over parent; 1 when its button
// stored an answer, 2 when it was dismissed.
int ShowClosePrompt(MWindow* parent);

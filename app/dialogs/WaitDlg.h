// WaitDlg: the small animated box that covers the main window while the
// worker writes a key table; it takes no input and is ended by its command.
#pragma once

#include "ui/window/MDialog.h"

class WaitDlg : public MDialog {
public:
    WaitDlg();
    ~WaitDlg() override;
    // Creates the box at the centre of owner and shows it at once; false when
    // no window could be made.
    bool Open(MWindow* owner);
    // Runs the open box until DoOK (or ClosePopups) ends it.
    int RunModal();

    int OnInitDialog() override;
    void InitUI(CRect client) override;
    long OnMessage(unsigned, unsigned, unsigned, long) override { return 0; }
    int OnClose() override { return 0; }
};

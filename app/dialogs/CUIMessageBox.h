// CUIMessageBox: the program's notice and confirmation box. Style 0 has one
// button (OK), style 4 two (OK, Cancel); any other style none. The result
// is 1 for button 33 (DoOK), 2 for button 34 or any other way of closing
// (DoCancel, ClosePopups, Escape).
#pragma once

#include "ui/window/MDialog.h"

class CUIMessageBox : public MDialog {
public:
    static constexpr int kStyleOk = 0;
    static constexpr int kStyleOkCancel = 4;

    CUIMessageBox(CString title, CString text, int style);
    ~CUIMessageBox() override;

    // Creates the box over parent (null: centred on the display) and runs
    // it; returns 1 or 2.
    int Run(MWindow* parent);

    int OnInitDialog() override;
    void InitUI(CRect client) override;
    long OnMessage(unsigned ctrlId, unsigned code, unsigned wParam, long lParam) override;
    int OnKeyDown(unsigned key, unsigned repeat, unsigned flags) override;

private:
    CString m_title;
    CString m_text;
    int m_style;
};

// The box with title and text from the language texts.
int ShowMessageBox(MWindow* parent, int titleId, int textId);
int AskConfirm(MWindow* parent, int titleId, int textId);
// The same with texts given as they are (fault messages naming a file).
int ShowMessageText(MWindow* parent, const CString& title, const CString& text);

// CustomKeyDlg: gives one key of one profile a macro (mode 3) or one of the
// fifteen special functions (mode 7). The kind list holds the mode's one
// kind; the value list the stored macros or the functions. OK stores the
// assignment (Fn layer 0) and ends with 1; a macro without key steps is
// refused with a message and the dialog stays open.
#pragma once

#include "ui/window/MDialog.h"

class DataStore;
class MComboBox;

class CustomKeyDlg : public MDialog {
public:
    static constexpr int kModeMacro = 3;
    static constexpr int kModeSpecial = 7;
    static constexpr unsigned kKindListId = 36;
    static constexpr unsigned kValueListId = 37;
    static constexpr unsigned kOkId = 44;
    static constexpr unsigned kCloseId = 32;

    CustomKeyDlg(DataStore& store, int keyCode, int profile, int mode);
    ~CustomKeyDlg() override;

    int OnInitDialog() override;
    void InitUI(CRect client) override;
    long OnMessage(unsigned ctrlId, unsigned code, unsigned wParam, long lParam) override;
    int OnKeyDown(unsigned key, unsigned repeat, unsigned flags) override;

    // OK: stores the chosen value (false when refused or nothing chosen).
    bool Apply();
    [[nodiscard]] MComboBox* ValueList();

private:
    void FillValues();

    DataStore& m_store;
    int m_keyCode;
    int m_profile;
    int m_mode;
};

// Creates, centres and runs the dialog over parent; 1 when an assignment was
// stored, 2 otherwise.
int ShowCustomKeyDialog(MWindow* parent, DataStore& store, int keyCode, int profile, int mode);

// CRecordList: the steps of a macro, one row each (key name, "Key Down" /
// "Key Up", delay in milliseconds); a press on a row's delay cell edits the
// delay in place (digits only, at most 5).
//
// Notifications to the owner: CN_PRESSED on every press inside the list and
// on every selection move by key (wParam = the selected row, -1 for none),
// CN_RCLICK on a right release on a row (wParam = row), CN_EDIT_END when an
// edit changed a delay (lParam = row).
//
// Threads: UI thread only.
#pragma once

#include <memory>
#include <vector>

#include "ui/control/MListBoxCore.h"

// One macro step; the list owns it.
struct RecordItem {
    CString name;   // the key name shown
    int event = 0;  // 2 "Key Down", 3 "Key Up", anything else shows nothing
    int key = 0;    // kept for the program
    int delay = 0;  // milliseconds
};

class CRecordList : public MListBoxCore {
public:
    static constexpr int kRowHeight = 41;
    static constexpr int kTextMargin = 85;
    // The delay cell: x from the list's left.
    static constexpr int kDelayLeft = 300;
    static constexpr int kDelayRight = 420;
    static constexpr int kMaxDelayDigits = 5;
    // What an emptied delay stands for.
    static constexpr int kEmptyDelay = 10;

    CRecordList(MObject* parent, unsigned id, CRect rect, int visible = 1);
    ~CRecordList() override;
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"CRecordList"; }

    // Appends a step; returns its row.
    int AddString(const CString& name, int event, int key, int delay);
    // The delay of the last row; false (and nothing changes) when empty.
    bool UpdateDelayTime(int delay);
    [[nodiscard]] int GetItemCount() const override;
    void DeleteItem(int row);
    void DeleteAllItems();
    // Exchanges two rows; nothing for equal or invalid rows; no repaint.
    void SwapItem(int a, int b);
    // A copy of the row pointers (valid until the rows change).
    [[nodiscard]] std::vector<RecordItem*> GetRecordItems();

    int OnControlLButtonDown(unsigned flags, CPoint pt) override;
    int OnControlLButtonDblClk(unsigned flags, CPoint pt) override { return OnControlLButtonDown(flags, pt); }
    int OnControlRButtonUp(unsigned flags, CPoint pt) override;

protected:
    void PaintRow(MCanvas& canvas, int row, const CRect& rc) override;
    [[nodiscard]] bool CanShowEdit() const override;
    CRect EditRect(int row) override;
    CString EditText(int row) override;
    void PrepareEdit(CListEdit& edit) override;
    bool CommitEdit(int row, const CString& text) override;
    void NotifyKeySelect(int row) override;

private:
    std::vector<std::unique_ptr<RecordItem>> m_items;
};

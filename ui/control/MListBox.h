// MListBox: a single-column list of texts with an optional state strip in a
// left cell, optional icons from an image list, and in-place renaming
// (off until EnableShowEdit(1)).
//
// Notifications to the owner: CN_PRESSED on a press on a row and CN_CLICKED
// on a release on a row (wParam = row); a selection move by key sends both,
// as a click on that row does; CN_RCLICK on a right release (wParam = row or
// -1); CN_DBLCLK on a double click (wParam = the selected row); CN_EDIT_END
// when a rename changed a row's text (lParam = row).
//
// Threads: UI thread only.
#pragma once

#include <memory>
#include <vector>

#include "ui/control/MListBoxCore.h"

class MListBox : public MListBoxCore {
public:
    static constexpr int kRowHeight = 30;
    static constexpr int kTextMargin = 50;

    MListBox(MObject* parent, unsigned id, CRect rect, int visible = 1);
    ~MListBox() override;
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"MListBox"; }

    // Appends a row; returns its index.
    int AddString(const char16_t* text, int icon = -1);
    int AddString(const char16_t* text, long data, int icon);
    // index -1 appends; returns the new count - 1, or -1 for an invalid index.
    int InsertString(int index, const char16_t* text, int icon, long data);
    void SetItemData(int row, long data);
    [[nodiscard]] long GetItemData(int row) const;
    void ModifyItemString(int row, const char16_t* text);
    // First row with exactly that text / data; -1 for none.
    [[nodiscard]] int FindString(const char16_t* text) const;
    [[nodiscard]] int FindItemData(long data) const;
    [[nodiscard]] int GetItemCount() const override;
    // Selects the first row with that data (nothing when none has it).
    void SetCurData(long data);
    // The selected row's data; 0 when none is selected.
    [[nodiscard]] long GetCurData() const;
    void DeleteItem(int row);
    void DeleteAllItems();
    // The row's rect in window coordinates (empty for an invalid row).
    [[nodiscard]] CRect GetItemRect(int row) const;
    [[nodiscard]] CString GetItemText(int row) const;
    // Exchanges two rows; nothing for equal or invalid rows; no repaint.
    void SwapItem(int a, int b);

    int OnControlLButtonDown(unsigned flags, CPoint pt) override;
    int OnControlLButtonUp(unsigned flags, CPoint pt) override;
    int OnControlLButtonDblClk(unsigned flags, CPoint pt) override;
    int OnControlRButtonUp(unsigned flags, CPoint pt) override;

protected:
    struct Item {
        CString text;
        int icon = -1;
        long data = 0;
    };
    MListBox(MObject* parent, unsigned id, CRect rect, int visible, int rowHeight);

    void PaintRow(MCanvas& canvas, int row, const CRect& rc) override;
    // What the edited row shows under the edit (DListBox: a field frame).
    virtual void PaintEditedRow(MCanvas&, const CRect&) {}
    CRect EditRect(int row) override;
    CString EditText(int row) override;
    void PrepareEdit(CListEdit&) override {}
    bool CommitEdit(int row, const CString& text) override;
    void NotifyKeySelect(int row) override;
    [[nodiscard]] bool ValidRow(int row) const { return row >= 0 && row < GetItemCount(); }

    std::vector<Item> m_items;
};

// MListBoxCore: what the scrolling lists (CRecordList, DListBox, MListBox)
// share: rows of one height in a panel whose vertical bar scrolls them,
// hover and selection, keyboard navigation, and the in-place edit on the
// toolkit's text entry (CListEdit).
//
// Rows are found from a point's y and the scroll offset, never from where
// they were last drawn, so a press after scrolling lands on the row under
// the pointer. The edit is closed (and its text committed) before anything
// changes the rows, so it never writes to a row that moved or went away.
//
// Keys (when the list has the focus): Up, Down, Home, End, Page Up and Page
// Down move the selection and send what a press on that row sends (see
// NotifyKeySelect). Enter in the edit commits it.
//
// Threads: UI thread only; the item lock guards the rows of a derived list.
#pragma once

#include <mutex>

#include "ui/control/MPanel.h"
#include "ui/control/MTextEntry.h"

class MImageList;
class MListBoxCore;

// The in-place edit: a text entry that can take digits only, and tells its
// list when it loses the focus.
class CListEdit : public MTextEntry {
public:
    CListEdit(MListBoxCore* list, unsigned id, CRect rect);
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"CListEdit"; }

    // Digits only: other typed characters, composed text and a paste that
    // is not all digits are refused and leave the text as it was.
    void SetNumeric(bool numeric) { m_numeric = numeric; }
    [[nodiscard]] bool IsNumeric() const { return m_numeric; }

    int SetControlFocus(int focus) override;
    int OnControlChar(unsigned ch, unsigned flags) override;
    int OnControlKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    int OnControlImeComposition(const ImeComposition& composition) override;

private:
    MListBoxCore* m_list;
    bool m_numeric = false;
};

class MListBoxCore : public MPanel {
public:
    // Id of the edit inside the list (1 and 2 are the scroll bars).
    static constexpr unsigned kEditId = 3;

    MListBoxCore(MObject* parent, unsigned id, CRect rect, int rowHeight, int textMargin, int visible = 1);
    ~MListBoxCore() override;

    void InitControl(PaintManager* manager) override;
    void SetControlRect(CRect rc) override;
    void DrawControl(HDC& hdc, CRect clip) override;
    // The bar and the edit are drawn over the rows, in window coordinates.
    void DrawSubControls(HDC& hdc, CRect clip) override { MControl::DrawSubControls(hdc, clip); }
    // Children (the bar, the edit) keep window coordinates; rows are found
    // from y and the scroll offset instead.
    int OnMousePointChange(CPoint&) override { return 0; }
    int OnControlUpdate(CRect rc, int bUpdate, MControl* ctrl) override;
    long OnBaseMessage(unsigned ctrlId, unsigned msg, unsigned wParam, long lParam) override;
    int SetControlFocus(int focus) override;
    int OnControlMouseMove(unsigned flags, CPoint pt) override;
    int OnControlScroll(int bar, unsigned dir, CPoint pt) override;
    int OnControlKeyDown(unsigned key, unsigned repeat, unsigned flags) override;

    [[nodiscard]] virtual int GetItemCount() const = 0;
    void SetItemHeight(int height);
    [[nodiscard]] int GetItemHeight() const { return m_rowHeight; }
    void SetImageList(MImageList* list) { m_imageList = list; }
    // -1 ... count - 1; anything else selects row 0. Repaints on a change.
    void SetCurSel(int row);
    [[nodiscard]] int GetCurSel() const { return m_selected; }
    [[nodiscard]] int GetHoverRow() const { return m_hover; }
    [[nodiscard]] int GetEditRow() const { return m_editRow; }
    void EnableShowEdit(int enable) { m_editEnabled = enable; }
    [[nodiscard]] CListEdit* GetEdit() const { return m_edit; }
    // The colour the edit's text takes on its fill (ARGB).
    [[nodiscard]] ARGB EditTextColor() const;

    // The row under a window point, -1 for none.
    [[nodiscard]] int RowAt(CPoint pt) const;
    // A row's rect in window coordinates at the current scroll offset.
    [[nodiscard]] CRect RowRect(int row) const;
    // Scrolls so that the row lies wholly inside the list.
    void EnsureVisible(int row);
    // The content offset in pixels.
    [[nodiscard]] int ScrollOffset() const { return GetScrollOffsetY(); }

    // Opens the in-place edit on the selected row.
    void ShowEdit();
    // Closes it; without force only when another row got selected.
    void HideEdit(int force);

protected:
    // After a change of the row count: the bar shows exactly when the rows
    // overflow; toEnd moves it to the end (a new row stays in view).
    void LayoutRows(bool toEnd);
    // The edit must not outlive a change of the rows it points at.
    void CloseEditBeforeChange() { HideEdit(1); }
    void SetHover(int row);

    // What derived lists supply.
    virtual void PaintRow(MCanvas& canvas, int row, const CRect& rc) = 0;
    // Whether the edit may open now (the list's own conditions).
    [[nodiscard]] virtual bool CanShowEdit() const { return m_editEnabled != 0; }
    // The edit's rect for a row (window coordinates), its start text, and
    // whether it takes digits only and how many characters.
    virtual CRect EditRect(int row) = 0;
    virtual CString EditText(int row) = 0;
    virtual void PrepareEdit(CListEdit& edit) = 0;
    // Applies an edit's text to its row; true when the row changed.
    virtual bool CommitEdit(int row, const CString& text) = 0;
    // The selection moved by a key to `row`.
    virtual void NotifyKeySelect(int row) = 0;

    mutable std::recursive_mutex m_itemLock;
    int m_rowHeight;
    int m_textMargin;
    int m_hover = -1;
    int m_selected = -1;
    int m_editRow = -1;
    MImageList* m_imageList = nullptr;
    ARGB m_hoverColor;
    ARGB m_selectColor;
    int m_editEnabled = 0;
    CListEdit* m_edit = nullptr;
    // The in-place edit's colours (COLORREF): its fill, and its text when
    // that does not follow the list's text colour. The defaults are the
    // edit's own; the list boxes give theirs.
    COLORREF m_editBack = 0x555028;
    COLORREF m_editText = 0xFFFFFF;
    bool m_editTextFollowsList = false;
};

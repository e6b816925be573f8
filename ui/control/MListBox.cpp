/*
 * Holds a one-column list's rows in m_items, each with a text, an icon index and a data value,
 * behind m_itemLock, and plugs them into MListBoxCore's drawing and renaming hooks. Methods that
 * reshape the rows close a running rename first, outside the lock, then change the vector, fix the
 * hover and selection indexes and lay out the scroll height again. The core's cached drawing calls
 * PaintRow, and its edit session calls EditRect, EditText and CommitEdit.
 */
#include "ui/control/MListBox.h"

#include <algorithm>

#include "ui/core/MCanvas.h"
#include "ui/core/PaintManager.h"
#include "ui/render/MImageList.h"

namespace {
// Space kept right of the edit.
constexpr int kEditRightGap = 10;
// The rename edit's fill (COLORREF); its text is the list's.
constexpr COLORREF kEditBack = 0xF8F8F7;

// The edit's height over the font size, and how far it is lifted, by size.
void EditHeight(int fontSize, int& extra, int& lift) {
    // Sizes 14 and 16 lift the edit by one pixel; size 8 adds 4 pixels of height, 16 adds 8, and
    // every other size adds 6.
    lift = fontSize == 14 || fontSize == 16 ? 1 : 0;
    extra = fontSize == 8 ? 4 : fontSize == 16 ? 8 : 6;
}
}  // namespace

MListBox::MListBox(MObject* parent, unsigned id, CRect rect, int visible)
    : MListBox(parent, id, rect, visible, kRowHeight) {}

MListBox::MListBox(MObject* parent, unsigned id, CRect rect, int visible, int rowHeight)
    : MListBoxCore(parent, id, rect, rowHeight, kTextMargin, visible) {
    // With m_editTextFollowsList set, the edit takes the list's text colour, which the core swaps
    // for black or white when it would not read on this near-white fill.
    m_editBack = kEditBack;
    m_editTextFollowsList = true;
}

MListBox::~MListBox() = default;

int MListBox::AddString(const char16_t* text, int icon) {
    return AddString(text, 0, icon);
}

int MListBox::AddString(const char16_t* text, long data, int icon) {
    return InsertString(-1, text, icon, data);
}

int MListBox::InsertString(int index, const char16_t* text, int icon, long data) {
    if (index < -1 || index > GetItemCount()) return -1;
    // Closed without the item lock: closing notifies and repaints.
    CloseEditBeforeChange();
    int last = 0;
    {
        std::lock_guard guard(m_itemLock);
        // Checked again under the lock, since the rename was closed before the lock was taken.
        if (index > static_cast<int>(m_items.size())) return -1;
        Item item{CString(text), icon, data};
        if (index == -1)
            m_items.push_back(std::move(item));
        else
            m_items.insert(m_items.begin() + index, std::move(item));
        // Rows at or after the new one moved down.
        if (index >= 0 && m_selected >= index) ++m_selected;
        // The hovered index may now point at another row, so hover is cleared until the next mouse
        // move.
        m_hover = -1;
        // This is the new count minus one, even for an insert in the middle, not the inserted
        // index.
        last = static_cast<int>(m_items.size()) - 1;
    }
    LayoutRows(index == -1);
    UpdateControl(1, 0);
    return last;
}

void MListBox::SetItemData(int row, long data) {
    std::lock_guard guard(m_itemLock);
    if (ValidRow(row)) m_items[static_cast<size_t>(row)].data = data;
}

long MListBox::GetItemData(int row) const {
    std::lock_guard guard(m_itemLock);
    return ValidRow(row) ? m_items[static_cast<size_t>(row)].data : 0;
}

void MListBox::ModifyItemString(int row, const char16_t* text) {
    if (!ValidRow(row)) return;
    // Only a rename of this very row is closed; a rename on another row stays open.
    if (row == m_editRow) CloseEditBeforeChange();
    {
        std::lock_guard guard(m_itemLock);
        // Checked again, since closing the rename notifies the owner first.
        if (!ValidRow(row)) return;
        m_items[static_cast<size_t>(row)].text = CString(text);
    }
    UpdateControl(1, 0);
}

int MListBox::FindString(const char16_t* text) const {
    std::lock_guard guard(m_itemLock);
    const CString wanted(text);
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].text == wanted) return static_cast<int>(i);
    return -1;
}

int MListBox::FindItemData(long data) const {
    std::lock_guard guard(m_itemLock);
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].data == data) return static_cast<int>(i);
    return -1;
}

int MListBox::GetItemCount() const {
    std::lock_guard guard(m_itemLock);
    return static_cast<int>(m_items.size());
}

void MListBox::SetCurData(long data) {
    const int row = FindItemData(data);
    if (row >= 0) SetCurSel(row);
}

long MListBox::GetCurData() const {
    return GetItemData(m_selected);
}

void MListBox::DeleteItem(int row) {
    CloseEditBeforeChange();
    {
        std::lock_guard guard(m_itemLock);
        if (!ValidRow(row)) return;
        m_items.erase(m_items.begin() + row);
    }
    m_hover = -1;
    // The selection is cleared whichever row went, because the later indexes shift by one.
    m_selected = -1;
    LayoutRows(false);
    UpdateControl(1, 0);
}

void MListBox::DeleteAllItems() {
    CloseEditBeforeChange();
    {
        std::lock_guard guard(m_itemLock);
        m_items.clear();
    }
    m_hover = -1;
    m_selected = -1;
    LayoutRows(false);
    UpdateControl(1, 0);
}

CRect MListBox::GetItemRect(int row) const {
    return ValidRow(row) ? RowRect(row) : CRect();
}

CString MListBox::GetItemText(int row) const {
    std::lock_guard guard(m_itemLock);
    return ValidRow(row) ? m_items[static_cast<size_t>(row)].text : CString();
}

void MListBox::SwapItem(int a, int b) {
    if (a == b || !ValidRow(a) || !ValidRow(b)) return;
    // Closed without the item lock: closing notifies and repaints.
    CloseEditBeforeChange();
    std::lock_guard guard(m_itemLock);
    // Rows are swapped by index only: m_selected stays on the same position, which now holds the
    // other row.
    if (ValidRow(a) && ValidRow(b)) std::swap(m_items[static_cast<size_t>(a)], m_items[static_cast<size_t>(b)]);
}

int MListBox::OnControlLButtonDown(unsigned, CPoint pt) {
    if (!IsEnabled()) return 0;
    const int row = RowAt(pt);
    m_hover = row;
    // A press below the last row clears the hover and reports nothing.
    if (row < 0) return 1;
    if (row != m_selected) {
        m_selected = row;
        // HideEdit(0) closes a rename only when the selection has left the edited row, so a press
        // on the row being renamed keeps the rename open.
        HideEdit(0);
    }
    UpdateControl(1, 0);
    SendMessageW(CN_PRESSED, static_cast<unsigned>(row), 0);
    return 1;
}

int MListBox::OnControlLButtonUp(unsigned, CPoint pt) {
    if (!IsEnabled()) return 0;
    const int row = RowAt(pt);
    if (row >= 0) SendMessageW(CN_CLICKED, static_cast<unsigned>(row), 0);
    return 1;
}

int MListBox::OnControlLButtonDblClk(unsigned flags, CPoint pt) {
    if (!IsEnabled()) return 0;
    // Handled as a press first, so the double-clicked row is selected and CN_PRESSED goes out
    // before CN_DBLCLK.
    OnControlLButtonDown(flags, pt);
    if (RowAt(pt) >= 0) SendMessageW(CN_DBLCLK, static_cast<unsigned>(m_selected), 0);
    return 1;
}

int MListBox::OnControlRButtonUp(unsigned, CPoint pt) {
    if (!IsEnabled()) return 0;
    if (!GetRect().PtInRect(pt)) return 1;
    // A release inside the list but below its rows gives -1, which clears the selection and is
    // sent as wParam.
    const int row = RowAt(pt);
    m_hover = row;
    if (row != m_selected) {
        m_selected = row;
        HideEdit(0);
        UpdateControl(1, 0);
    }
    SendMessageW(CN_RCLICK, static_cast<unsigned>(row), 0);
    return 1;
}

void MListBox::NotifyKeySelect(int row) {
    SendMessageW(CN_PRESSED, static_cast<unsigned>(row), 0);
    SendMessageW(CN_CLICKED, static_cast<unsigned>(row), 0);
}

void MListBox::PaintRow(MCanvas& canvas, int row, const CRect& rc) {
    // The core's DrawControl calls this with m_itemLock held, so the items are read here without
    // locking.
    const Item& item = m_items[static_cast<size_t>(row)];
    const bool selected = row == m_selected;
    if (selected)
        canvas.FillRect(CRect(rc.left + 1, rc.top, rc.right, rc.bottom), m_selectColor);
    else if (row == m_hover)
        canvas.FillRect(CRect(rc.left + 1, rc.top, rc.right, rc.bottom), m_hoverColor);
    if (m_image && m_frameWidth > 0 && m_frameHeight > 0) {
        // Frame 1 of the strip marks the selected row, unless the strip has only one frame.
        const int frame = std::min(selected ? 1 : 0, m_imageCount - 1);
        const int x = rc.left + (m_textMargin - m_frameWidth) / 2;
        const int y = rc.top + (rc.Height() - m_frameHeight) / 2;
        canvas.DrawImage(m_image, CRect(x, y, x + m_frameWidth, y + m_frameHeight),
                         CRect(frame * m_frameWidth, 0, (frame + 1) * m_frameWidth, m_frameHeight));
    }
    int textLeft = rc.left + m_textMargin;
    if (m_imageList) {
        const CSize size = m_imageList->GetIconSize();
        // When the image list reports no icon size, half the row height is used: a 30-pixel row
        // gets a 15 by 15 icon.
        const int w = size.cx > 0 ? size.cx : rc.Height() / 2;
        const int h = size.cy > 0 ? size.cy : rc.Height() / 2;
        // The icon is centred in a second margin-wide cell after the strip's cell, and the text
        // moves past both cells.
        const int x = textLeft + (m_textMargin - w) / 2;
        const int y = rc.top + (rc.Height() - h) / 2;
        if (item.icon >= 0) m_imageList->DrawItemIcon(&canvas, CRect(x, y, x + w, y + h), item.icon, selected ? 1 : 0);
        textLeft += m_textMargin;
    }
    if (row == m_editRow) {
        PaintEditedRow(canvas, rc);
        return;
    }
    canvas.DrawString(item.text, CRect(textLeft, rc.top, rc.right, rc.bottom), GetDrawFont(), GetTextColor(),
                      kAlignLeft, kAlignVCenter, kTextNoWrap | kTextEllipsis);
}

CRect MListBox::EditRect(int row) {
    const CRect r = RowRect(row);
    int extra = 0;
    int lift = 0;
    EditHeight(GetFontWidth(), extra, lift);
    const int h = GetFontWidth() + extra;
    // Font size 14 gives extra 6 and lift 1, so h is 20, and in a 30-pixel row the edit starts 5 -
    // 1 = 4 pixels below the row's top.
    const int top = r.top + (r.Height() - h) / 2 - lift;
    const int left = r.left + m_textMargin + (m_imageList ? m_textMargin : 0);
    return {left, top, r.right - kEditRightGap, top + h};
}

CString MListBox::EditText(int row) {
    std::lock_guard guard(m_itemLock);
    return m_items[static_cast<size_t>(row)].text;
}

bool MListBox::CommitEdit(int row, const CString& text) {
    // The core's HideEdit calls this under m_itemLock; returning false for an unchanged text keeps
    // CN_EDIT_END from being sent.
    Item& item = m_items[static_cast<size_t>(row)];
    if (item.text == text) return false;
    item.text = text;
    return true;
}

// Joins the factory under its own name.
ORBEL_REGISTER_CONTROL(MListBox, [](MObject* p, unsigned id, CRect rc, const char16_t*, int v, int) {
    return static_cast<MControl*>(new MListBox(p, id, rc, v));
});

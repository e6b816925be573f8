/*
 * Macro step list on top of MListBoxCore: the rows are owned through unique pointers. Each add,
 * delete or swap takes m_itemLock and first calls CloseEditBeforeChange, so an open delay edit
 * ends before rows shift. A press chooses the selected row and opens the in-place edit only on the
 * delay cell. The core calls back into CanShowEdit, EditRect, EditText, PrepareEdit and CommitEdit
 * to place, fill and apply that edit, and into PaintRow for each row.
 */
#include "ui/control/CRecordList.h"

#include <algorithm>

#include "ui/control/MScroll.h"
#include "ui/core/MCanvas.h"
#include "ui/core/PaintManager.h"

namespace {
constexpr int kEventDown = 2;
constexpr int kEventUp = 3;
// Column boxes of a row: name, event, delay (x, width).
constexpr int kNameLeft = 0;
constexpr int kNameWidth = 160;
constexpr int kEventLeft = 180;
constexpr int kEventWidth = 100;
constexpr int kDelayWidth = 120;
// The edit's height over the font size.
constexpr int kEditExtraHeight = 3;
}  // namespace

CRecordList::CRecordList(MObject* parent, unsigned id, CRect rect, int visible)
    : MListBoxCore(parent, id, rect, kRowHeight, kTextMargin, visible) {
    // Turns on the in-place delay edit for this list.
    m_editEnabled = 1;
}

CRecordList::~CRecordList() = default;

int CRecordList::AddString(const CString& name, int event, int key, int delay) {
    CloseEditBeforeChange();
    int row = 0;
    {
        std::lock_guard guard(m_itemLock);
        auto item = std::make_unique<RecordItem>();
        item->name = name;
        item->event = event;
        item->key = key;
        item->delay = delay;
        m_items.push_back(std::move(item));
        // The new row is always the last one.
        row = static_cast<int>(m_items.size()) - 1;
    }
    LayoutRows(true);
    UpdateControl(1, 0);
    return row;
}

bool CRecordList::UpdateDelayTime(int delay) {
    {
        std::lock_guard guard(m_itemLock);
        if (m_items.empty()) return false;
        m_items.back()->delay = delay;
    }
    UpdateControl(1, 0);
    return true;
}

int CRecordList::GetItemCount() const {
    std::lock_guard guard(m_itemLock);
    return static_cast<int>(m_items.size());
}

void CRecordList::DeleteItem(int row) {
    CloseEditBeforeChange();
    {
        std::lock_guard guard(m_itemLock);
        // An invalid row returns before hover and selection are touched.
        if (row < 0 || row >= static_cast<int>(m_items.size())) return;
        m_items.erase(m_items.begin() + row);
    }
    // Hover and selection are cleared because the indexes of rows after the erased one have
    // shifted.
    m_hover = -1;
    m_selected = -1;
    LayoutRows(false);
    UpdateControl(1, 0);
}

void CRecordList::DeleteAllItems() {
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

void CRecordList::SwapItem(int a, int b) {
    auto valid = [&] {
        const int n = static_cast<int>(m_items.size());
        return a != b && a >= 0 && b >= 0 && a < n && b < n;
    };
    {
        std::lock_guard guard(m_itemLock);
        // An invalid pair returns before the edit is closed, so a no-op swap leaves an open edit
        // alone.
        if (!valid()) return;
    }
    // Closed without the item lock: closing notifies and repaints.
    CloseEditBeforeChange();
    std::lock_guard guard(m_itemLock);
    // Checked again after closing, since the rows were unlocked in between.
    if (valid()) std::swap(m_items[static_cast<size_t>(a)], m_items[static_cast<size_t>(b)]);
}

std::vector<RecordItem*> CRecordList::GetRecordItems() {
    std::lock_guard guard(m_itemLock);
    std::vector<RecordItem*> items;
    items.reserve(m_items.size());
    // The list keeps ownership; deleting rows leaves these pointers dangling.
    for (auto& item : m_items) items.push_back(item.get());
    return items;
}

int CRecordList::OnControlLButtonDown(unsigned, CPoint pt) {
    if (!IsEnabled()) return 0;
    const CRect rc = GetRect();
    // A press outside is consumed without changing anything.
    if (!rc.PtInRect(pt)) return 1;
    // The row under the pointer now, whatever was drawn where before.
    m_hover = RowAt(pt);
    // If RowAt gives -1, no row is selected and the edit is hidden.
    m_selected = m_hover;
    // The delay cell spans x 300 to 419 from the list's left; with the list at x 50, a press at x
    // 400 is inside.
    const bool inDelayCell = pt.x >= rc.left + kDelayLeft && pt.x < rc.left + kDelayRight;
    if (m_selected >= 0 && inDelayCell)
        ShowEdit();
    else
        HideEdit(1);
    UpdateControl(1, 0);
    // Sent on every press inside, including when no row was hit.
    SendMessageW(CN_PRESSED, static_cast<unsigned>(m_selected), 0);
    return 1;
}

int CRecordList::OnControlRButtonUp(unsigned, CPoint pt) {
    if (!IsEnabled()) return 0;
    if (!GetRect().PtInRect(pt)) return 1;
    m_hover = RowAt(pt);
    // The selection only moves, and the edit only closes, when the right release lands on another
    // row.
    if (m_selected != m_hover) {
        m_selected = m_hover;
        HideEdit(0);
        UpdateControl(1, 0);
    }
    if (m_selected >= 0) SendMessageW(CN_RCLICK, static_cast<unsigned>(m_selected), 0);
    return 1;
}

void CRecordList::NotifyKeySelect(int row) {
    SendMessageW(CN_PRESSED, static_cast<unsigned>(row), 0);
}

void CRecordList::PaintRow(MCanvas& canvas, int row, const CRect& rc) {
    const RecordItem& item = *m_items[static_cast<size_t>(row)];
    const CRect frame(rc.left, rc.top, rc.right - 2, rc.bottom - 1);
    // The selection outline takes precedence over the hover outline on the same row.
    if (row == m_selected)
        canvas.DrawRect(frame, m_selectColor);
    else if (row == m_hover)
        canvas.DrawRect(frame, m_hoverColor);
    const MFont font = GetDrawFont();
    const ARGB color = GetTextColor();
    auto cell = [&](const CString& text, int left, int width) {
        canvas.DrawString(text, CRect(rc.left + left, rc.top, rc.left + left + width, rc.bottom), font, color,
                          kAlignCenter, kAlignVCenter, kTextNoWrap | kTextEllipsis);
    };
    cell(item.name, kNameLeft, kNameWidth);
    if (item.event == kEventDown) cell(u"Key Down", kEventLeft, kEventWidth);
    if (item.event == kEventUp) cell(u"Key Up", kEventLeft, kEventWidth);
    // The edited row's number is left out so it does not show under the edit.
    if (row != m_editRow) cell(CString::FromInt(item.delay), kDelayLeft, kDelayWidth);
}

bool CRecordList::CanShowEdit() const {
    // True only when the hovered row is the selected one, as OnControlLButtonDown leaves them.
    return m_editEnabled && m_hover == m_selected;
}

CRect CRecordList::EditRect(int row) {
    const CRect r = RowRect(row);
    const int h = GetFontWidth() + kEditExtraHeight;
    // Centred vertically: a 41-pixel row with a font width of 14 gives height 17 and top r.top +
    // 12.
    const int top = r.top + (r.Height() - h) / 2;
    return {r.left + kDelayLeft, top, r.left + kDelayRight, top + h};
}

CString CRecordList::EditText(int row) {
    std::lock_guard guard(m_itemLock);
    return CString::FromInt(m_items[static_cast<size_t>(row)]->delay);
}

void CRecordList::PrepareEdit(CListEdit& edit) {
    edit.SetNumeric(true);
    edit.SetMaxLength(kMaxDelayDigits);
    edit.SetAlignment(kAlignCenter);
}

bool CRecordList::CommitEdit(int row, const CString& text) {
    // Typing gives digits only (at most 5); a start text that was never a
    // number the edit could hold (a negative or huge delay) stays as it was.
    int delay = text.IsEmpty() ? kEmptyDelay : 0;
    if (text.GetLength() > kMaxDelayDigits) return false;
    for (char16_t u : text.str()) {
        if (u < u'0' || u > u'9') return false;
        delay = delay * 10 + (u - u'0');
    }
    RecordItem& item = *m_items[static_cast<size_t>(row)];
    // An unchanged delay returns false, so it does not count as a change.
    if (item.delay == delay) return false;
    item.delay = delay;
    return true;
}

// Joins the factory under its own name.
ORBEL_REGISTER_CONTROL(CRecordList, [](MObject* p, unsigned id, CRect rc, const char16_t*, int v, int) {
    return static_cast<MControl*>(new CRecordList(p, id, rc, v));
});

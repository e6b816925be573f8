/*
 * Implements a drop-down combo box and CComboBoxList, the scrolling row panel drawn inside its
 * popup. MComboBox keeps its items and the selected index under m_itemLock, and paints one of four
 * cached slots chosen by m_state. Releasing a press on the combo, or pressing Enter, Space or
 * Alt+Down, makes ShowDropDown copy the items into a new CComboBoxWnd placed by DropDownRect.
 * OnMessage takes CN_CLICKED with a row in wParam and passes it to Choose, which sets the
 * selection and sends CN_CLICKED on. A file-level registry of open combos lets CloseOpenDropDowns
 * close every open list.
 */
#include "ui/control/MComboBox.h"

#include <algorithm>

#include "ui/backend/Platform.h"
#include "ui/control/ButtonPaint.h"
#include "ui/control/MScroll.h"
#include "ui/core/MCanvas.h"
#include "ui/core/Manager.h"
#include "ui/core/PaintManager.h"
#include "ui/render/MRender.h"
#include "ui/window/CComboBoxWnd.h"

namespace {
// The combo's strip is a nine-patch whose wide right margin keeps the arrow
// at its natural size.
constexpr int kMarginLeft = 10;
constexpr int kMarginTop = 10;
constexpr int kMarginRight = 36;
constexpr int kMarginBottom = 10;
// Text box inside the control.
constexpr int kTextInset = 6;
constexpr int kTextInsetRight = 30;
// Drop-down placement relative to the control.
constexpr int kDropIndentLeft = 4;
constexpr int kDropIndentRight = 6;
constexpr int kDropGap = 2;
constexpr int kDropCorner = 6;
// Letters typed within this time extend the type-ahead prefix.
constexpr uint64_t kTypeAheadMs = 1000;

// The combos whose list is open (UI thread only).
std::vector<MComboBox*>& OpenDropDowns() {
    // Function-local static, so the vector exists before any combo first uses it.
    static std::vector<MComboBox*> combos;
    return combos;
}
void ForgetDropDown(MComboBox* combo) {
    auto& combos = OpenDropDowns();
    // Removes every entry for this combo, and does nothing if the combo is not registered.
    combos.erase(std::remove(combos.begin(), combos.end(), combo), combos.end());
}

bool StartsWithNoCase(const CString& text, const CString& prefix) {
    // Compares only as many characters as the prefix holds, folding ASCII a-z to upper case; other
    // characters must match exactly. An empty prefix matches any text.
    if (prefix.GetLength() > text.GetLength()) return false;
    for (int i = 0; i < prefix.GetLength(); ++i) {
        char16_t a = text.GetAt(i);
        char16_t b = prefix.GetAt(i);
        if (a >= u'a' && a <= u'z') a = static_cast<char16_t>(a - u'a' + u'A');
        if (b >= u'a' && b <= u'z') b = static_cast<char16_t>(b - u'a' + u'A');
        if (a != b) return false;
    }
    return true;
}
}  // namespace

// ---- CComboBoxList ----

CComboBoxList::CComboBoxList(MObject* parent, unsigned id, CRect rect, int visible, int enabled)
    : MPanel(parent, id, rect, u"", visible, enabled) {
    m_textColor = 0xFFFFFFFF;
    // With this step, the two steps of one OnControlScroll call move one row.
    m_vScroll->SetStep(kRowHeight / 2);
}

void CComboBoxList::AddItem(const char16_t* text, long data, const char16_t* icon, ARGB color) {
    {
        std::lock_guard guard(m_itemLock);
        ComboItem item;
        item.text = text ? text : u"";
        item.icon = icon ? icon : u"";
        item.color = color;
        item.data = data;
        m_items.push_back(std::move(item));
    }
    Relayout();
}

void CComboBoxList::DelAllItems() {
    {
        std::lock_guard guard(m_itemLock);
        m_items.clear();
    }
    // Resets the hover and pressed indexes, so no stale row outlives the items.
    m_hoverRow = m_pressedRow = -1;
    Relayout();
}

int CComboBoxList::GetItemCount() const {
    std::lock_guard guard(m_itemLock);
    return static_cast<int>(m_items.size());
}

CString CComboBoxList::GetItemText(int row) const {
    std::lock_guard guard(m_itemLock);
    return row >= 0 && row < static_cast<int>(m_items.size()) ? m_items[static_cast<size_t>(row)].text : CString();
}

void CComboBoxList::SetTextColor(ARGB color) {
    MPanel::SetTextColor(color);
    UpdateControl(1, 0);
}

void CComboBoxList::Relayout() {
    // The bar shows exactly when the rows are taller than the list.
    SetVirtualHeight(GetListHeight());
    UpdateControl(1, 0);
}

void CComboBoxList::SetControlRect(CRect rc) {
    MPanel::SetControlRect(rc);
    Relayout();
}

void CComboBoxList::SetHoverRow(int row) {
    const int count = GetItemCount();
    // Clamps into the rows, or gives -1 for an empty list, so callers may pass one row past either
    // end.
    row = count == 0 ? -1 : std::clamp(row, 0, count - 1);
    if (row == m_hoverRow) return;
    m_hoverRow = row;
    if (row >= 0) {
        // Scroll the row into view.
        const CRect rc = GetRect();
        // extra is the hidden height. Nothing scrolls when the rows fit.
        const int extra = m_virtualHeight - rc.Height();
        if (extra > 0 && m_vScroll->GetRange() > 0) {
            const int top = row * kRowHeight;
            int offset = GetScrollOffsetY();
            // The offset moves only as far as needed: up to the row's top, or down until its
            // bottom edge shows.
            if (top < offset) offset = top;
            if (top + kRowHeight > offset + rc.Height()) offset = top + kRowHeight - rc.Height();
            // Converts pixels to a scroll position, rounded up. With extra 120 and range 60, an
            // offset of 51 gives (3060 + 119) / 120 = 26.
            m_vScroll->SetPos((offset * m_vScroll->GetRange() + extra - 1) / extra);
        }
    }
    UpdateControl(1, 0);
}

int CComboBoxList::RowAt(CPoint pt) const {
    const CRect rc = GetRect();
    // There is no bottom check, because pt is in content coordinates, which extend past the rect
    // when scrolled. Rows past the last one give -1.
    if (pt.x < rc.left || pt.x >= rc.right || pt.y < rc.top) return -1;
    const int row = (pt.y - rc.top) / kRowHeight;
    return row < GetItemCount() ? row : -1;
}

int CComboBoxList::OnControlMouseMove(unsigned, CPoint pt) {
    // pt is in content coordinates (the panel adds the scroll offset); the
    // visible part is checked against the panel's rect.
    const CRect rc = GetRect();
    const int offset = GetScrollOffsetY();
    const bool inside = pt.x >= rc.left && pt.x < rc.right && pt.y - offset >= rc.top && pt.y - offset < rc.bottom;
    const int row = inside ? RowAt(pt) : -1;
    if (row == m_hoverRow) return 0;
    m_hoverRow = row;
    UpdateControl(1, 0);
    return 1;
}

int CComboBoxList::OnControlLButtonDown(unsigned flags, CPoint pt) {
    // Updates the hover first, so a press marks the row under the pointer even without a preceding
    // move.
    OnControlMouseMove(flags, pt);
    if (m_pressedRow != m_hoverRow) {
        m_pressedRow = m_hoverRow;
        UpdateControl(1, 0);
    }
    return 1;
}

int CComboBoxList::OnControlLButtonUp(unsigned, CPoint pt) {
    const int row = m_pressedRow;
    m_pressedRow = -1;
    // A click needs the release to land on the pressed row. The row goes in wParam and kChoiceTag
    // in lParam. The pressed row is cleared either way.
    if (row >= 0 && RowAt(pt) == row) SendMessageW(CN_CLICKED, static_cast<unsigned>(row), kChoiceTag);
    return 1;
}

int CComboBoxList::OnControlScroll(int, unsigned dir, CPoint) {
    // Returns 0 when the rows fit or the position did not move because it was already at an end.
    // Direction 1 scrolls up.
    if (m_virtualHeight <= GetRect().Height()) return 0;
    const int before = m_vScroll->GetPos();
    const int step = 2 * m_vScroll->GetStep();
    m_vScroll->SetPos(before + (dir == 1 ? -step : step));
    if (m_vScroll->GetPos() == before) return 0;
    UpdateControl(1, 0);
    return 1;
}

void CComboBoxList::DrawControl(HDC& hdc, CRect) {
    if (!hdc) return;
    const CRect rc = GetRect();
    const int offset = GetScrollOffsetY();
    const ARGB fill = Manager::GetSelectColor();
    // A pressed row is marked in preference to the hovered one.
    const int marked = m_pressedRow >= 0 ? m_pressedRow : m_hoverRow;
    const ARGB normal = GetTextColor();
    const MFont font = GetDrawFont();
    hdc->Save();
    hdc->IntersectClip(rc);
    std::lock_guard guard(m_itemLock);
    for (size_t k = 0; k < m_items.size(); ++k) {
        const int top = rc.top + static_cast<int>(k) * kRowHeight - offset;
        CRect row(rc.left, top, rc.right, top + kRowHeight);
        // Each item's on-screen row rect is stored as it is drawn, while the lock is held.
        m_items[k].rect = row;
        if (row.bottom <= rc.top || row.top >= rc.bottom) continue;
        const bool filled = static_cast<int>(k) == marked;
        if (filled) hdc->FillRect(CRect(rc.left + 2, top, rc.right - 2, top + kRowHeight), fill);
        CRect text = row;
        text.left += 8;
        // Text keeps 8 pixels from the left and leaves more room on the right when the vertical
        // bar shows.
        text.right -= m_vScroll->IsVisible() ? 10 : 4;
        hdc->DrawString(m_items[k].text, text, font, filled ? m_highlightText : normal, kAlignLeft, kAlignVCenter,
                        kTextNoWrap | kTextEllipsis);
    }
    hdc->Restore();
}

// ---- MComboBox ----

MComboBox::MComboBox(MObject* parent, unsigned id, CRect rect, int visible, int enabled)
    : MControlFont(parent, id, rect, u"", visible, enabled, 1) {
    m_imageCount = 4;
    m_tabStop = 1;
    // A combo created disabled starts on slot 3, the disabled slot.
    if (!enabled) m_state = 3;
    m_imagePath = u"img_combobox.png";
}

MComboBox::~MComboBox() {
    // No repaint request from a control being destroyed.
    m_dropped = 0;
    // Closing also takes this combo off the registry, so CloseOpenDropDowns never reaches a
    // destroyed combo.
    CloseDropDown();
}

int MComboBox::AddItem(const char16_t* text, long data, const char16_t* icon, ARGB color) {
    return InsertItem(-1, text, data, icon, color);
}

int MComboBox::InsertItem(int index, const char16_t* text, long data, const char16_t* icon, ARGB color) {
    int count = 0;
    {
        std::lock_guard guard(m_itemLock);
        const int n = static_cast<int>(m_items.size());
        // An index of -1 appends. Any other index must name an existing row, so index == size is
        // refused and an empty list accepts only -1.
        if (index < -1 || index >= n) return -1;
        ComboItem item;
        item.text = text ? text : u"";
        item.icon = icon ? icon : u"";
        item.color = color;
        item.data = data;
        m_items.insert(index < 0 ? m_items.end() : m_items.begin() + index, std::move(item));
        count = n + 1;
        // The selected item keeps its selection when a row goes in before it.
        if (index >= 0 && m_curSel >= index) ++m_curSel;
    }
    return count - 1;
}

bool MComboBox::SetItemData(int index, long data) {
    std::lock_guard guard(m_itemLock);
    if (index < 0 || index >= static_cast<int>(m_items.size())) return false;
    m_items[static_cast<size_t>(index)].data = data;
    return true;
}

long MComboBox::GetItemData(int index) const {
    std::lock_guard guard(m_itemLock);
    // Returns 0 for an out-of-range index, which cannot be told apart from stored data 0.
    if (index < 0 || index >= static_cast<int>(m_items.size())) return 0;
    return m_items[static_cast<size_t>(index)].data;
}

bool MComboBox::SetItemText(int index, const CString& text) {
    {
        std::lock_guard guard(m_itemLock);
        if (index < 0 || index >= static_cast<int>(m_items.size())) return false;
        m_items[static_cast<size_t>(index)].text = text;
    }
    // Renaming the selected row refreshes the shown title.
    if (index == m_curSel) SetControlTitle(text.c_str());
    UpdateControl(1, 0);
    return true;
}

CString MComboBox::GetItemText(int index) const {
    std::lock_guard guard(m_itemLock);
    if (index < 0 || index >= static_cast<int>(m_items.size())) return {};
    return m_items[static_cast<size_t>(index)].text;
}

int MComboBox::GetItemCount() const {
    std::lock_guard guard(m_itemLock);
    return static_cast<int>(m_items.size());
}

bool MComboBox::SetCurSel(int index) {
    CString title;
    {
        std::lock_guard guard(m_itemLock);
        // An index of -1 clears the selection and leaves an empty title. The text is copied under
        // the lock, and the title is set after the lock is released.
        if (index < -1 || index >= static_cast<int>(m_items.size())) return false;
        m_curSel = index;
        if (index >= 0) title = m_items[static_cast<size_t>(index)].text;
    }
    SetControlTitle(title.c_str());
    UpdateControl(1, 0);
    return true;
}

long MComboBox::GetCurData() const {
    std::lock_guard guard(m_itemLock);
    if (m_curSel < 0 || m_curSel >= static_cast<int>(m_items.size())) return 0;
    return m_items[static_cast<size_t>(m_curSel)].data;
}

bool MComboBox::DeleteItem(int index) {
    int newSel = 0;
    {
        std::lock_guard guard(m_itemLock);
        const int n = static_cast<int>(m_items.size());
        if (index < 0 || index >= n) return false;
        m_items.erase(m_items.begin() + index);
        // The selection follows its item; deleting the selected row leaves
        // nothing selected rather than an index past the end or a row the
        // owner never chose.
        newSel = m_curSel > index ? m_curSel - 1 : m_curSel == index ? -1 : m_curSel;
        // n is the old size, so an index at or past the new end means no selection. Example with 5
        // items and selection 3: deleting row 1 gives 2, deleting row 3 gives -1, and deleting row
        // 4 keeps 3.
        if (newSel >= n - 1) newSel = -1;
    }
    // SetCurSel runs only when the index moves or the selected row was deleted, which also
    // refreshes the title.
    if (newSel != m_curSel || index == m_curSel) SetCurSel(newSel);
    return true;
}

void MComboBox::DelAllItems() {
    {
        std::lock_guard guard(m_itemLock);
        m_items.clear();
        m_curSel = -1;
    }
    SetControlTitle(u"");
    UpdateControl(1, 0);
}

int MComboBox::FindData(long data) const {
    std::lock_guard guard(m_itemLock);
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].data == data) return static_cast<int>(i);
    return -1;
}

int MComboBox::SelectData(long data) {
    const int row = FindData(data);
    // Returns 1 only when the data is found (first match) and that row is selected.
    return row >= 0 && SetCurSel(row) ? 1 : 0;
}

void MComboBox::SetBackImage(const char16_t* file) {
    m_dropImage = file ? file : u"";
    // A file clears any resource id, because ShowDropDown prefers the resource whenever one is
    // set.
    m_dropResId = 0;
}

void MComboBox::SetBackImage(unsigned resId, const CString& resType) {
    m_dropResId = resId;
    m_dropResType = resType;
}

CRect MComboBox::GetTextRect() const {
    const CRect rc = GetRect();
    // Works in control coordinates. For example, rect (0,0,200,30) gives (6,6,170,24).
    return {rc.left + kTextInset, rc.top + kTextInset, rc.right - kTextInsetRight, rc.bottom - kTextInset};
}

void MComboBox::SetControlRect(CRect rc) {
    MControlFont::SetControlRect(rc);
    UpdateControl(1, 0);
}

void MComboBox::SetControlEnabled(int enabled) {
    MControlFont::SetControlEnabled(enabled);
    // Disabling closes an open list before the disabled slot is shown.
    if (!enabled) CloseDropDown();
    SetState(enabled ? 0 : 3);
}

bool MComboBox::SetState(int state) {
    if (state == m_state) return false;
    m_state = state;
    UpdateControl(0, 0);
    return true;
}

CRect MComboBox::DropDownRect(const CRect& screenRect, int count, const CRect& work, bool fitInside) {
    // Rows shown are clamped between 0 and kMaxVisibleRows; any further rows scroll inside the
    // list.
    const int rows = std::min(std::max(count, 0), kMaxVisibleRows);
    const int height = rows * CComboBoxList::kRowHeight + kDropDownPadding;
    CRect below(screenRect.left + kDropIndentLeft, screenRect.bottom + kDropGap, screenRect.right - kDropIndentRight,
                screenRect.bottom + kDropGap + height);
    // The list below is indented 4 pixels on the left and 6 on the right, with a 2-pixel gap. It
    // is used whenever its bottom fits the work area.
    if (below.bottom <= work.bottom) return below;
    CRect above(screenRect.left, screenRect.top - height, screenRect.right, screenRect.top);
    // The list above spans the control's full width with no gap. Outside overlay mode it is used
    // even if it leaves the work area. Example: a control from 470 to 500, a list height of 300
    // and a work area from 0 to 700 make the list below end at 802, so the list goes above, from
    // 170 to 470.
    if (!fitInside || above.top >= work.top) return above;
    // Neither side holds the whole list (a small window that the list is
    // drawn inside): the roomier side gets a shorter list, which scrolls.
    const int roomBelow = work.bottom - below.top;
    const int roomAbove = screenRect.top - work.top;
    const int least = CComboBoxList::kRowHeight + kDropDownPadding;
    // Each side keeps at least one row plus padding. Example: with a work area from 300 to 700,
    // roomBelow = 700 - 502 = 198 and roomAbove = 470 - 300 = 170, so the list goes below, from
    // 502 to 700.
    if (roomBelow >= roomAbove) {
        below.bottom = below.top + std::max(least, roomBelow);
        return below;
    }
    above.top = above.bottom - std::max(least, roomAbove);
    return above;
}

bool MComboBox::ShowDropDown() {
    if (!m_manager || !IsEnabled()) return false;
    // Closes any list already open for this combo, so each combo has at most one popup.
    CloseDropDown();
    std::vector<ComboItem> items;
    {
        std::lock_guard guard(m_itemLock);
        // The popup gets its own copy of the items, taken under the lock.
        items = m_items;
    }
    const int count = static_cast<int>(items.size());
    HWND owner = m_manager->GetPaintWnd();
    CRect screen = GetRect();
    const CRect window = Platform::GetWindowRect(owner);
    // Converts the control rect to screen coordinates using the paint window's position.
    screen.OffsetRect(window.left, window.top);
    // The screen, or the window itself where the list is drawn inside it.
    const CRect work = m_workOverride.IsRectEmpty() ? Platform::GetPopupArea(owner) : m_workOverride;
    const CRect where = DropDownRect(screen, count, work, Platform::PopupsAsOverlays());

    m_dropWnd = std::make_unique<CComboBoxWnd>(std::move(items), GetTextColor());
    m_dropWnd->SetParent(this);
    if (m_dropResId)
        m_dropWnd->LoadBKImage(m_dropResId, m_dropResType);
    else if (!m_dropImage.IsEmpty())
        m_dropWnd->LoadBKImage(m_dropImage);
    m_dropWnd->SetBackMode(BACK_MODE_FRAME, kDropCorner);
    if (m_scrollVId || m_scrollHId) m_dropWnd->SetScrollResID(m_scrollVId, m_scrollHId);
    // On failure the window object is dropped, and the combo is neither marked open nor
    // registered.
    if (!m_dropWnd->Create(owner, u"ComboWnd", 0, 0, where)) {
        m_dropWnd.reset();
        return false;
    }
    // The current selection starts highlighted and is scrolled into view.
    if (CComboBoxList* list = m_dropWnd->GetList(); list && m_curSel >= 0) list->SetHoverRow(m_curSel);
    // Shown without activation, so the owner window keeps activation.
    m_dropWnd->ShowWindow(SW_SHOWNOACTIVATE);
    m_dropped = 1;
    OpenDropDowns().push_back(this);
    return true;
}

void MComboBox::CloseOpenDropDowns() {
    // Each close takes its combo off the list.
    const std::vector<MComboBox*> open = OpenDropDowns();
    for (MComboBox* combo : open) combo->CloseDropDown();
}

void MComboBox::CloseDropDown() {
    // Forgotten even when there is no window, so the registry never keeps a combo without a list.
    ForgetDropDown(this);
    if (!m_dropWnd) return;
    // m_dropWnd is emptied before the window is destroyed, so a call that re-enters from the
    // window sees no list.
    std::unique_ptr<CComboBoxWnd> old = std::move(m_dropWnd);
    // The window must not call back into the combo from here on.
    old->Detach();
    old->DestroyWindow();
    // Repaints only when the combo was marked open; the destructor clears m_dropped beforehand.
    if (m_dropped) {
        m_dropped = 0;
        UpdateControl(0, 0);
    }
    // The window may still be inside its own message handler (a choice
    // whose owner then closes or frees the combo): the object goes once the
    // loop is back, or with the task when the loop has ended.
    std::shared_ptr<CComboBoxWnd> doomed(old.release());
    Platform::PostTask([doomed] {});
}

void MComboBox::Choose(int row) {
    // Sends CN_CLICKED with the row in wParam and 0 in lParam, and only when SetCurSel accepted
    // the row.
    if (SetCurSel(row)) SendMessageW(CN_CLICKED, static_cast<unsigned>(row), 0);
}

long MComboBox::OnMessage(unsigned, unsigned msg, unsigned wParam, long) {
    if (msg == CN_CLICKED) {
        m_dropped = 0;
        Choose(static_cast<int>(wParam));
        return 1;
    }
    if (msg == kDropDownClosed) {
        // The list closed by itself (a press elsewhere, Escape): its window
        // is being destroyed, so the object goes once the loop is back.
        m_dropped = 0;
        ForgetDropDown(this);
        if (m_dropWnd) {
            std::shared_ptr<CComboBoxWnd> doomed(m_dropWnd.release());
            doomed->Detach();
            Platform::PostTask([doomed] {});
        }
        UpdateControl(0, 0);
        return 1;
    }
    return 0;
}

int MComboBox::OnControlMouseMove(unsigned, CPoint pt) {
    // Moves are ignored while pressed (state 2), so the pressed slot stays shown.
    if (!IsEnabled() || m_state == 2) return 0;
    return SetState(GetRect().PtInRect(pt) ? 1 : 0) ? 1 : 0;
}

int MComboBox::OnControlLButtonDown(unsigned, CPoint pt) {
    if (!IsEnabled() || !GetRect().PtInRect(pt)) return 0;
    // Records that the press began on the combo; a release without such a press does not open the
    // list.
    m_pressedHere = true;
    // A press on the combo while its list is open only closes the list.
    m_pressClosedList = m_dropped != 0;
    if (m_pressClosedList) CloseDropDown();
    SetState(2);
    return 1;
}

int MComboBox::OnControlLButtonUp(unsigned, CPoint pt) {
    if (!IsEnabled()) return 0;
    const bool inside = GetRect().PtInRect(pt);
    // Example: clicking an open combo closes the list on the press, and the release then leaves it
    // closed. Both flags reset on every release.
    const bool open = inside && m_pressedHere && !m_pressClosedList;
    m_pressedHere = m_pressClosedList = false;
    SetState(inside ? 1 : 0);
    if (open) ShowDropDown();
    return 1;
}

int MComboBox::SetControlFocus(int focus) {
    const int r = MControlFont::SetControlFocus(focus);
    // Losing focus closes the list.
    if (!focus) CloseDropDown();
    return r;
}

void MComboBox::MoveHighlight(int step) {
    if (m_dropWnd && m_dropWnd->GetList()) {
        CComboBoxList* list = m_dropWnd->GetList();
        // With no hovered row, Down starts before row 0 and Up starts after the last row, so the
        // first step lands on the first or last row. SetHoverRow clamps at the ends.
        const int from = list->GetHoverRow() < 0 ? (step > 0 ? -1 : list->GetItemCount()) : list->GetHoverRow();
        list->SetHoverRow(from + step);
        return;
    }
    const int count = GetItemCount();
    if (count == 0) return;
    // With the list closed, the arrows change the selection directly, clamped to the ends. With no
    // selection, Down picks row 0 and Up picks the last row. No message is sent when the row stays
    // the same.
    const int row = std::clamp(m_curSel < 0 ? (step > 0 ? 0 : count - 1) : m_curSel + step, 0, count - 1);
    if (row != m_curSel) Choose(row);
}

int MComboBox::TypeAheadRow(char16_t letter) {
    const uint64_t now = Platform::NowMs();
    if (now - m_typedAtMs > kTypeAheadMs) m_typed.Empty();
    m_typedAtMs = now;
    m_typed += CString(std::u16string(1, letter));
    const bool open = m_dropWnd && m_dropWnd->GetList();
    const int count = open ? m_dropWnd->GetList()->GetItemCount() : GetItemCount();
    const int current = open ? m_dropWnd->GetList()->GetHoverRow() : m_curSel;
    // One letter, or the same letter again and again, steps from the
    // current row through the items of that letter; a longer prefix may
    // stay on the current row.
    bool repeated = true;
    for (int i = 1; i < m_typed.GetLength(); ++i) repeated = repeated && m_typed.GetAt(i) == m_typed.GetAt(0);
    const CString prefix = repeated ? m_typed.Left(1) : m_typed;
    // A repeated letter searches from the row after the current one. A longer prefix starts at the
    // current row (row 0 when there is none), so a row that still matches is kept.
    const int first = repeated ? current + 1 : std::max(current, 0);
    for (int i = 0; i < count; ++i) {
        // Wraps around once through all rows. Example: with Apple, Banana, Berry, Cherry, current
        // row 1 and the letter B, the search starts at row 2 and returns Berry. The prefix BE,
        // starting at row 1, skips Banana and also returns Berry. An empty list or no match gives
        // -1.
        const int row = (first + i) % count;
        const CString text = open ? m_dropWnd->GetList()->GetItemText(row) : GetItemText(row);
        if (StartsWithNoCase(text, prefix)) return row;
    }
    return -1;
}

int MComboBox::OnControlKeyDown(unsigned key, unsigned, unsigned flags) {
    if (!IsEnabled()) return 0;
    const bool open = m_dropWnd && m_dropWnd->GetList();
    // Any other key ends a type-ahead prefix.
    m_typeAheadGoing = false;
    if (flags == MF_ALT && (key == VK_DOWN || key == VK_UP)) {
        if (open)
            CloseDropDown();
        else
            ShowDropDown();
        return 1;
    }
    // The remaining keys act only with no modifier or with Shift.
    if (flags != MF_NONE && flags != MF_SHIFT) return 0;
    switch (key) {
        case VK_UP:
            MoveHighlight(-1);
            return 1;
        case VK_DOWN:
            MoveHighlight(1);
            return 1;
        case VK_RETURN:
        case VK_SPACE:
            if (!open) {
                ShowDropDown();
            } else {
                // The highlighted row is read before closing destroys the list, and is chosen
                // afterwards.
                const int row = m_dropWnd->GetList()->GetHoverRow();
                CloseDropDown();
                if (row >= 0) Choose(row);
            }
            return 1;
        case VK_ESCAPE:
            // Escape is passed on when no list is open.
            if (!open) return 0;
            CloseDropDown();
            return 1;
        default:
            break;
    }
    // Virtual-key codes for A-Z and 0-9 equal their uppercase characters, which the case-folding
    // match accepts.
    const bool letter = key >= 'A' && key <= 'Z';
    const bool digit = key >= '0' && key <= '9';
    if (!letter && !digit) return 0;
    if (!m_typeAheadGoing) m_typed.Empty();
    m_typeAheadGoing = true;
    const int row = TypeAheadRow(static_cast<char16_t>(key));
    // A letter with no matching row is still consumed.
    if (row < 0) return 1;
    // While the list is open, type-ahead only moves the highlight; while it is closed, type-ahead
    // selects.
    if (open)
        m_dropWnd->GetList()->SetHoverRow(row);
    else if (row != m_curSel)
        Choose(row);
    return 1;
}

void MComboBox::DrawControl(HDC& hdc, CRect) {
    DrawCached(hdc, 4, m_state, [this](MCanvas& canvas, const CRect& rc, int slot) {
        // The combo's own strip frame for this slot is drawn with the margins above when it is
        // usable and loaded. Otherwise the shared frame painter draws the frame.
        if (buttonpaint::StripUsable(*this) && m_image) {
            MCanvas* target = &canvas;
            MRender::DrawImageFrameMID(target, m_image, rc, slot * m_frameWidth, 0, m_frameWidth, m_frameHeight,
                                       kMarginLeft, kMarginTop, kMarginRight, kMarginBottom);
        } else {
            buttonpaint::DrawFrame(canvas, *this, rc, slot, buttonpaint::Fit::NinePatch, kMarginLeft);
        }
        CRect text = GetTextRect();
        const CRect mine = GetRect();
        // The text box is in control coordinates and is moved into the slot's rect. A control at
        // (100,50) painted into a slot at (0,60) shifts the box by (-100, +10).
        text.OffsetRect(rc.left - mine.left, rc.top - mine.top);
        canvas.DrawString(GetControlTitle(), text, GetDrawFont(), slot == 3 ? 0xFF808080 : GetTextColor(), kAlignLeft,
                          kAlignVCenter, kTextNoWrap | kTextEllipsis);
    });
}

// The factory's title argument is dropped, because the shown title follows the selection.
ORBEL_REGISTER_CONTROL(MComboBox, [](MObject* p, unsigned id, CRect rc, const char16_t*, int v, int e) {
    return static_cast<MControl*>(new MComboBox(p, id, rc, v, e));
});
ORBEL_REGISTER_CONTROL(CComboBoxList, [](MObject* p, unsigned id, CRect rc, const char16_t*, int v, int e) {
    return static_cast<MControl*>(new CComboBoxList(p, id, rc, v, e));
});

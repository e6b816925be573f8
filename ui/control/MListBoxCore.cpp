/*
 * Provides the machinery shared by the list controls and their in-place rename edit. The core
 * keeps the row height, the hover and selection indexes and a vertical scroll offset, and leaves
 * the items to subclasses through GetItemCount, PaintRow and the edit hooks. DrawControl paints
 * the rows into a memory cache and rebuilds it only when it is stale or resized. A rename runs
 * from ShowEdit, which builds the CListEdit once and places it over the selected row, to HideEdit,
 * which commits the text through CommitEdit.
 */
#include "ui/control/MListBoxCore.h"

#include <algorithm>
#include <cstdlib>

#include "ui/backend/Platform.h"
#include "ui/control/MScroll.h"
#include "ui/core/MCanvas.h"
#include "ui/core/Manager.h"
#include "ui/core/PaintManager.h"

namespace {
// Below this difference of luma a text cannot be read on its fill.
constexpr int kMinReadableContrast = 96;
constexpr ARGB kDarkText = 0xFF000000;
constexpr ARGB kLightText = 0xFFFFFFFF;

bool AllDigits(const CString& text) {
    for (char16_t u : text.str())
        if (u < u'0' || u > u'9') return false;
    return true;
}

int Luma(ARGB c) {
    const int r = static_cast<int>((c >> 16) & 0xFF);
    const int g = static_cast<int>((c >> 8) & 0xFF);
    const int b = static_cast<int>(c & 0xFF);
    // Weights the channels by the usual luma factors: the rename fill F8F8F7 gives 247 and white
    // text gives 255, a difference of only 8.
    return (299 * r + 587 * g + 114 * b) / 1000;
}
}  // namespace

// ---- The in-place edit ----

CListEdit::CListEdit(MListBoxCore* list, unsigned id, CRect rect)
    : MTextEntry(list, id, rect, u"", 0, 1), m_list(list) {
    m_tabStop = 0;
}

int CListEdit::SetControlFocus(int focus) {
    const int had = IsFocused();
    MTextEntry::SetControlFocus(focus);
    // Losing the focus ends the edit (and keeps what was typed).
    if (had && !focus && IsVisible()) m_list->HideEdit(1);
    return 0;
}

int CListEdit::OnControlChar(unsigned ch, unsigned flags) {
    if (m_numeric && (ch < u'0' || ch > u'9')) return 1;
    return MTextEntry::OnControlChar(ch, flags);
}

int CListEdit::OnControlKeyDown(unsigned key, unsigned repeat, unsigned flags) {
    const bool ctrl = (flags & MF_CTRL) == MF_CTRL && flags != MF_ALT;
    if (m_numeric && ctrl && key == 'V') {
        // A paste is taken whole or not at all.
        const CString pasted = Platform::GetClipboardText();
        // An empty clipboard, or one holding any non-digit, leaves the text as it is, and the key
        // is still consumed.
        if (!pasted.IsEmpty() && AllDigits(pasted)) ReplaceSelection(pasted);
        return 1;
    }
    return MTextEntry::OnControlKeyDown(key, repeat, flags);
}

int CListEdit::OnControlImeComposition(const ImeComposition& composition) {
    if (m_numeric) return 1;
    return MTextEntry::OnControlImeComposition(composition);
}

// ---- The list ----

MListBoxCore::MListBoxCore(MObject* parent, unsigned id, CRect rect, int rowHeight, int textMargin, int visible)
    : MPanel(parent, id, rect, u"", visible, 1),
      m_rowHeight(std::max(1, rowHeight)),
      m_textMargin(textMargin),
      m_hoverColor(Manager::GetSelectColor()),
      m_selectColor(Manager::GetSelectColor()) {
    m_tabStop = 1;
}

MListBoxCore::~MListBoxCore() = default;

void MListBoxCore::InitControl(PaintManager* manager) {
    MPanel::InitControl(manager);
    if (m_edit) m_edit->SetManager(manager);
    LayoutRows(false);
}

void MListBoxCore::SetControlRect(CRect rc) {
    MPanel::SetControlRect(rc);
    LayoutRows(false);
}

void MListBoxCore::SetItemHeight(int height) {
    CloseEditBeforeChange();
    // Kept at least 1, as in the constructor, because rows are found by dividing by it.
    m_rowHeight = std::max(1, height);
    LayoutRows(false);
    UpdateControl(1, 0);
}

void MListBoxCore::LayoutRows(bool toEnd) {
    const int content = GetItemCount() * m_rowHeight;
    SetVirtualHeight(content);
    if (toEnd) m_vScroll->SetPos(m_vScroll->GetRange());
}

int MListBoxCore::RowAt(CPoint pt) const {
    const CRect rc = GetRect();
    if (!rc.PtInRect(pt)) return -1;
    const int y = pt.y - rc.top + ScrollOffset();
    if (y < 0) return -1;
    // With row height 30 and scroll offset 45, a point 20 pixels below the top gives y 65 and row
    // 2.
    const int row = y / m_rowHeight;
    return row < GetItemCount() ? row : -1;
}

CRect MListBoxCore::RowRect(int row) const {
    const CRect rc = GetRect();
    const int top = rc.top + row * m_rowHeight - ScrollOffset();
    return {rc.left, top, rc.right, top + m_rowHeight};
}

void MListBoxCore::EnsureVisible(int row) {
    if (row < 0 || row >= GetItemCount()) return;
    const int height = GetRect().Height();
    const int extra = m_virtualHeight - height;
    const int range = m_vScroll->GetRange();
    if (extra <= 0 || range <= 0) return;
    const int top = row * m_rowHeight;
    const int offset = ScrollOffset();
    int wanted = offset;
    if (top < offset) wanted = top;
    // A row above the view is aligned to the top, and a row below it to the bottom; a row already
    // in view leaves the offset alone.
    if (top + m_rowHeight > offset + height) wanted = top + m_rowHeight - height;
    if (wanted == offset) return;
    wanted = std::clamp(wanted, 0, extra);
    // The smallest position whose offset (extra * pos / range) reaches it.
    const long long pos = (static_cast<long long>(wanted) * range + extra - 1) / extra;
    m_vScroll->SetPos(static_cast<int>(pos));
    UpdateControl(1, 0);
}

void MListBoxCore::SetHover(int row) {
    if (row == m_hover) return;
    m_hover = row;
    UpdateControl(1, 0);
}

void MListBoxCore::SetCurSel(int row) {
    // Out of range selects the first row; an empty list has none to select.
    if (row < -1 || row >= GetItemCount()) row = GetItemCount() > 0 ? 0 : -1;
    if (row == m_selected) return;
    m_selected = row;
    // Not forced: the rename stays open only when the selection is still on its row.
    HideEdit(0);
    UpdateControl(1, 0);
}

void MListBoxCore::DrawControl(HDC& hdc, CRect) {
    if (!hdc) return;
    const CRect rc = GetRect();
    if (rc.IsRectEmpty()) return;
    // The cache is rebuilt only when m_update is unset, there is no cache yet or its size differs;
    // otherwise the last bitmap is copied as it is.
    if (!m_update || !m_memDC || m_memDC->Width() != rc.Width() || m_memDC->Height() != rc.Height()) {
        MCanvas* cache = UpdateMemDC(hdc, rc.Width(), rc.Height());
        CopyBackgroundToCache(hdc);
        // The lock is held over all painting, which is why PaintRow implementations read the items
        // directly.
        std::lock_guard guard(m_itemLock);
        const int count = GetItemCount();
        // An empty list draws no rows at all.
        if (count > 0) {
            const int offset = ScrollOffset();
            const int first = offset / m_rowHeight;
            // Offset 45, row height 30 and height 100 paint rows 1 to 4, the last one partly; the
            // clip keeps their overhang inside the cache.
            const int last = std::min(count - 1, (rc.Height() + offset) / m_rowHeight);
            cache->Save();
            cache->IntersectClip(CRect(0, 0, rc.Width(), rc.Height()));
            for (int row = first; row <= last; ++row)
                PaintRow(*cache, row,
                         CRect(0, row * m_rowHeight - offset, rc.Width(), (row + 1) * m_rowHeight - offset));
            cache->Restore();
        }
    }
    DrawCacheToTarget(hdc);
}

int MListBoxCore::OnControlUpdate(CRect rc, int bUpdate, MControl* ctrl) {
    if (m_manager && !m_manager->IsUiThread()) {
        // Requests from other threads go to the manager's queue instead of being handled here.
        m_manager->QueueUpdate(this, rc, bUpdate, ctrl);
        return 1;
    }
    // The children draw in window coordinates over the rows: their area
    // is repainted as it is, and the rows' cache stays.
    if (ctrl && bUpdate) ctrl->SetUpdate(0);
    CRect inside;
    if (!inside.IntersectRect(rc, GetRect())) return 1;
    if (m_parent) return m_parent->OnControlUpdate(inside, 0, this);
    if (m_manager) m_manager->InvalidateRect(inside, 0);
    return 1;
}

long MListBoxCore::OnBaseMessage(unsigned ctrlId, unsigned msg, unsigned wParam, long lParam) {
    // The edit's own typing stays inside the list.
    if (ctrlId == kEditId) return 0;
    // The bar moved: the rows' cache shows other rows now, and the edit
    // would no longer sit on its row.
    if ((ctrlId == kVerticalScrollId || ctrlId == kHorizontalScrollId) && msg == CN_POS_CHANGED) {
        // Forced, so the text typed so far is committed before the rows move under the edit.
        HideEdit(1);
        UpdateControl(1, 0);
        return 0;
    }
    return MPanel::OnBaseMessage(ctrlId, msg, wParam, lParam);
}

int MListBoxCore::SetControlFocus(int focus) {
    const int had = IsFocused();
    MPanel::SetControlFocus(focus);
    // Focus going to the list's own edit is no loss.
    if (had && !focus && !(m_manager && m_edit && m_manager->GetFocusControl() == m_edit)) {
        HideEdit(1);
        UpdateControl(1, 0);
    }
    return 0;
}

int MListBoxCore::OnControlMouseMove(unsigned, CPoint pt) {
    if (!IsEnabled()) return 0;
    SetHover(RowAt(pt));
    return 1;
}

int MListBoxCore::OnControlScroll(int, unsigned dir, CPoint) {
    const int extra = m_virtualHeight - GetRect().Height();
    // When every row fits there is nothing to scroll, and the method returns 0.
    if (extra <= 0) return 0;
    HideEdit(1);
    // One notch moves the rows by one row.
    const int offset = ScrollOffset();
    // A dir of 1 scrolls down; the offset is clamped to 0..extra and mapped back to a bar position
    // with the same rounding up as in EnsureVisible.
    const int wanted = std::clamp(offset + (dir == 1 ? m_rowHeight : -m_rowHeight), 0, extra);
    const int range = m_vScroll->GetRange();
    const long long pos = (static_cast<long long>(wanted) * range + extra - 1) / extra;
    const int before = m_vScroll->GetPos();
    m_vScroll->SetPos(static_cast<int>(pos));
    // Repainted only when the bar really moved, which it does not do at either end.
    if (m_vScroll->GetPos() != before) UpdateControl(1, 0);
    return 1;
}

int MListBoxCore::OnControlKeyDown(unsigned key, unsigned, unsigned flags) {
    if (!IsEnabled()) return 0;
    // Return during a rename commits it, whatever the modifiers.
    if (key == VK_RETURN && m_editRow >= 0) {
        HideEdit(1);
        return 1;
    }
    if (flags != MF_NONE) return 0;
    const int count = GetItemCount();
    if (count == 0) return 0;
    // A page is the number of whole rows in view, at least 1: a height of 95 with 30-pixel rows
    // makes it 3.
    const int page = std::max(1, GetRect().Height() / m_rowHeight);
    const int from = m_selected;
    int row = from;
    switch (key) {
        case VK_UP:
            // With no selection (-1), Up, Down, Home and Page Up all land on row 0, and Page Down
            // lands on the last row of the first page.
            row = from <= 0 ? 0 : from - 1;
            break;
        case VK_DOWN:
            row = from < 0 ? 0 : std::min(count - 1, from + 1);
            break;
        case VK_HOME:
            row = 0;
            break;
        case VK_END:
            row = count - 1;
            break;
        case VK_PRIOR:
            row = std::max(0, from - page);
            break;
        case VK_NEXT:
            row = from < 0 ? std::min(count - 1, page - 1) : std::min(count - 1, from + page);
            break;
        default:
            return 0;
    }
    if (row == from) return 1;
    // The rename is committed before the selection leaves its row.
    HideEdit(1);
    m_selected = row;
    m_hover = row;
    EnsureVisible(row);
    UpdateControl(1, 0);
    NotifyKeySelect(row);
    return 1;
}

ARGB MListBoxCore::EditTextColor() const {
    // With following off, the fixed m_editText colour is used as it is.
    if (!m_editTextFollowsList) return ColorRefToArgb(m_editText);
    // The list's text colour, unless it would vanish on the edit's fill (the
    // white text of a list on the near-white fill of MListBox's edit): then
    // black or white, whichever stands out.
    const ARGB text = GetTextColor();
    const int back = Luma(ColorRefToArgb(m_editBack));
    if (std::abs(Luma(text) - back) >= kMinReadableContrast) return text;
    return back >= 128 ? kDarkText : kLightText;
}

void MListBoxCore::ShowEdit() {
    if (!CanShowEdit() || !IsEnabled() || m_selected < 0 || m_selected >= GetItemCount()) return;
    // A rename open on another row is committed before this one starts.
    if (m_editRow >= 0 && m_editRow != m_selected) HideEdit(1);
    // Scrolled first, because EditRect places the edit by the current scroll offset.
    EnsureVisible(m_selected);
    m_editRow = m_selected;
    if (!m_edit) {
        // The edit is made once and reused by every later rename.
        m_edit = new CListEdit(this, kEditId, CRect());
        AddControl(m_edit);
        if (m_manager) m_edit->SetManager(m_manager);
    }
    m_edit->SetFont(GetTextFont(), GetFontWidth(), GetFontStyle());
    m_edit->SetBackColor(ColorRefToArgb(m_editBack));
    m_edit->SetTextColor(EditTextColor());
    // Subclasses adjust the edit after the common setup and before it is sized and filled.
    PrepareEdit(*m_edit);
    m_edit->SetControlRect(EditRect(m_editRow));
    m_edit->SetText(EditText(m_editRow));
    m_edit->SetControlVisible(1);
    m_edit->SelectAll();
    if (m_manager) m_manager->SetFocusControl(m_edit);
    UpdateControl(1, 0);
}

void MListBoxCore::HideEdit(int force) {
    if (m_editRow < 0 || !m_edit) return;
    // Without force, the rename stays open while the selection is still on its row.
    if (!force && m_selected == m_editRow) return;
    // Cleared first: hiding moves the focus, which comes back here.
    const int row = m_editRow;
    m_editRow = -1;
    const CString text = m_edit->GetText();
    m_edit->SetControlVisible(0);
    if (m_manager && m_manager->GetFocusControl() == m_edit) m_manager->SetFocusControl(this);
    bool changed = false;
    {
        std::lock_guard guard(m_itemLock);
        // The row is checked against the count again, since rows may have gone while the edit was
        // open.
        if (row < GetItemCount()) changed = CommitEdit(row, text);
    }
    // Sent only for a changed text, after the lock is released, with the row as lParam.
    if (changed) SendMessageW(CN_EDIT_END, 0, row);
    UpdateControl(1, 0);
}

/*
 * Keeps a content size (the virtual size) apart from the panel's rect and turns the positions of
 * its two scroll bars into pixel offsets through OffsetFor. Every change of rect or virtual size
 * goes through LayoutScrollBars, which places, shows and ranges the bars. The offsets then shift
 * incoming mouse points into content coordinates, shift children's repaint requests back into
 * window coordinates, and place the children when they are drawn into m_content. Bar notifications
 * and scroll input end in OnScrolled, which recomposes the panel; all other notifications are
 * forwarded to the parent unchanged.
 */
#include "ui/control/MPanel.h"

#include <algorithm>
#include <cstdint>

#include "ui/control/MScroll.h"
#include "ui/core/MCanvas.h"
#include "ui/core/PaintManager.h"

namespace {
constexpr int kWheelStep = 40;  // bar position units per wheel notch or arrow key
}  // namespace

MPanel::MPanel(MObject* parent, unsigned id, CRect rect, const char16_t* title, int visible, int enabled)
    : MControlFont(parent, id, rect, title, visible, enabled, 1) {
    m_dblClk = 1;
    // Both bars start on the panel's whole rect; LayoutScrollBars then moves them to their edges.
    m_vScroll = new CScrollVertical(this, kVerticalScrollId, rect, 0, 1);
    m_hScroll = new CScrollHorizontal(this, kHorizontalScrollId, rect, 0, 1);
    m_vScroll->SetStep(kWheelStep);
    m_hScroll->SetStep(kWheelStep);
    // As ordinary children the bars show up in ChildSnapshot, so scrolled drawing has to skip them
    // and draw them separately.
    AddControl(m_vScroll);
    AddControl(m_hScroll);
    LayoutScrollBars();
}

MPanel::~MPanel() = default;

void MPanel::InitControl(PaintManager* manager) {
    MControlFont::InitControl(manager);
    // The bars receive the manager here; m_initialised then lets OnControlUpdate widen repaints
    // over overlapping children.
    m_vScroll->SetManager(manager);
    m_hScroll->SetManager(manager);
    m_initialised = 1;
}

// Example: a panel 200 high with content 500 high shows the vertical bar, with a page of 200 and a
// range of 500.
void MPanel::LayoutScrollBars() {
    const CRect rc = GetRect();
    m_vScroll->SetControlRect(CRect(rc.right - m_scrollThickness, rc.top, rc.right, rc.bottom));
    m_hScroll->SetControlRect(CRect(rc.left, rc.bottom - m_scrollThickness, rc.right, rc.bottom));
    m_vScroll->SetControlVisible(rc.Height() < m_virtualHeight);
    m_hScroll->SetControlVisible(rc.Width() < m_virtualWidth);
    // Position runs over the whole content with one panel as its page, so
    // the thumb's length shows the visible share.
    m_vScroll->SetScrollSize(rc.Height(), 0);
    m_hScroll->SetScrollSize(rc.Width(), 0);
    m_vScroll->SetRange(m_virtualHeight);
    m_hScroll->SetRange(m_virtualWidth);
}

void MPanel::SetControlRect(CRect rc) {
    MControlFont::SetControlRect(rc);
    // A new rect drops the virtual size, so the owner must set it again after each resize; until
    // then the bars hide and both offsets are 0.
    m_virtualHeight = 0;
    m_virtualWidth = 0;
    LayoutScrollBars();
    m_vScroll->UpdateControl(1, 0);
    m_hScroll->UpdateControl(1, 0);
}

void MPanel::SetVirtualHeight(int h) {
    m_virtualHeight = std::max(0, h);
    LayoutScrollBars();
}

void MPanel::SetVirtualWidth(int w) {
    m_virtualWidth = std::max(0, w);
    LayoutScrollBars();
}

namespace {
// The content offset for a bar position: position 0..range maps onto
// 0..(content - visible).
int OffsetFor(int pos, int range, int content, int visible) {
    // Computed in 64 bits so that extra * pos cannot overflow int. Example: content 500, panel
    // 200, range 500, position 250 gives 300*250/500 = 150.
    const int64_t extra = int64_t{content} - visible;
    // When there is no range or the content fits, the offset is 0.
    if (range <= 0 || extra <= 0) return 0;
    return static_cast<int>(std::clamp<int64_t>(extra * pos / range, 0, extra));
}
}  // namespace

int MPanel::GetScrollOffsetY() const {
    // With scrolling disabled the offset is 0 whatever the bar holds.
    if (!m_scrollEnabled) return 0;
    return OffsetFor(m_vScroll->GetPos(), m_vScroll->GetRange(), m_virtualHeight, GetRect().Height());
}

int MPanel::GetScrollOffsetX() const {
    if (!m_scrollEnabled) return 0;
    return OffsetFor(m_hScroll->GetPos(), m_hScroll->GetRange(), m_virtualWidth, GetRect().Width());
}

void MPanel::ScrollToOffsetY(int y) {
    const int64_t extra = int64_t{m_virtualHeight} - GetRect().Height();
    const int range = m_vScroll->GetRange();
    if (extra <= 0 || range <= 0) return;
    // Rounded up so that the offset reached is not short of y.
    const int64_t pos = (std::clamp<int64_t>(y, 0, extra) * range + extra - 1) / extra;
    const int before = GetScrollOffsetY();
    m_vScroll->SetPos(static_cast<int>(pos));
    // Repaints only when the offset really moved.
    if (GetScrollOffsetY() != before) OnScrolled();
}

bool MPanel::ScrollsContent() const {
    const CRect rc = GetRect();
    // True when either dimension overflows.
    return m_scrollEnabled && (m_virtualHeight > rc.Height() || m_virtualWidth > rc.Width());
}

void MPanel::OnScrolled() {
    // The children's caches hold their own drawing, which does not move:
    // only the panel's composition is redone.
    UpdateControl(0, 0);
}

int MPanel::OnMousePointChange(CPoint& pt) {
    // A point 10 pixels into the panel with offset 150 becomes content y 160, which is where the
    // children were laid out.
    pt.x += GetScrollOffsetX();
    pt.y += GetScrollOffsetY();
    return 1;
}

int MPanel::OnControlScroll(int, unsigned dir, CPoint) {
    // Only the vertical bar scrolls, whichever bar is named; 0 comes back when there is nothing to
    // scroll.
    if (!m_scrollEnabled || m_virtualHeight <= GetRect().Height()) return 0;
    if (m_vScroll->ScrollRow(dir == 1 ? 1 : -1)) OnScrolled();
    return 1;
}

int MPanel::OnControlKeyDown(unsigned key, unsigned, unsigned) {
    if (!m_scrollEnabled || m_virtualHeight <= GetRect().Height()) return 0;
    // One page in bar units is the panel's share of the range; with height 200, range 500 and
    // content 500 it is 200. Both max calls keep it at least 1 and avoid dividing by zero.
    const int page = std::max(1, GetRect().Height() * m_vScroll->GetRange() / std::max(1, m_virtualHeight));
    const int pos = m_vScroll->GetPos();
    int next = pos;
    switch (key) {
        case VK_UP:
            next = pos - m_vScroll->GetStep();
            break;
        case VK_DOWN:
            next = pos + m_vScroll->GetStep();
            break;
        case VK_PRIOR:
            next = pos - page;
            break;
        case VK_NEXT:
            next = pos + page;
            break;
        case VK_HOME:
            next = 0;
            break;
        case VK_END:
            // End jumps to the full range; OffsetFor clamps that to the last page.
            next = m_vScroll->GetRange();
            break;
        default:
            return 0;
    }
    m_vScroll->SetPos(next);
    // The position is read back so that a move at either end, which leaves it unchanged, causes no
    // repaint; the key still counts as handled.
    if (m_vScroll->GetPos() != pos) OnScrolled();
    return 1;
}

void MPanel::DrawSubControls(HDC& hdc, CRect clip) {
    const CRect rc = GetRect();
    if (!ScrollsContent()) {
        MControlFont::DrawSubControls(hdc, clip);
        return;
    }
    CRect visible;
    // Nothing is drawn without a context or when the clip misses the panel.
    if (!hdc || !visible.IntersectRect(rc, clip)) return;
    // The children are drawn into a canvas the size of the panel, moved so
    // that content coordinates land where they show, over the background
    // under the panel; its visible part is then copied into the panel.
    // What scrolls out of the panel is clipped with the canvas.
    if (!m_content || m_content->Width() != rc.Width() || m_content->Height() != rc.Height())
        m_content = std::make_unique<MCanvas>(rc.Width(), rc.Height());
    const int dx = GetScrollOffsetX();
    const int dy = GetScrollOffsetY();
    MCanvas* content = m_content.get();
    // Only the part being painted: every control rebuilt in this paint lies
    // inside it (its repaint asked for its rect).
    CRect local = visible;
    local.OffsetRect(-rc.left, -rc.top);
    // The window's current pixels under the panel are copied in first, so children that leave
    // pixels uncovered blend with what lies beneath.
    content->CopyCanvas(*hdc, PaintReadOffset::Apply(visible), local.TopLeft());
    CRect shown = visible;
    shown.OffsetRect(dx, dy);
    // Example: panel left 100, top 50, offset y 150; a child at window y 250 draws at canvas y
    // 250-50-150 = 50.
    const CPoint origin(-rc.left - dx, -rc.top - dy);
    // Save and Restore undo the translation and clip, so the canvas starts clean on the next
    // paint.
    content->Save();
    content->Translate(origin.x, origin.y);
    content->IntersectClip(shown);
    {
        const PaintReadOffset reads(origin);
        for (MControl* child : ChildSnapshot()) {
            if (child == m_vScroll || child == m_hScroll || !child->IsVisible()) continue;
            child->Draw(content, shown);
        }
    }
    content->Restore();
    hdc->CopyCanvas(*content, local, visible.TopLeft());
    // The bars go last, unshifted, over the composed content.
    m_vScroll->Draw(hdc, clip);
    m_hScroll->Draw(hdc, clip);
}

void MPanel::SetControlVisible(int visible) {
    MControlFont::SetControlVisible(visible);
    SetControlWndVisible(visible);
}

void MPanel::SetControlEnabled(int enabled) {
    MControlFont::SetControlEnabled(enabled);
    // Enabling cascades to every child, the bars included, and each visible one is repainted.
    for (MControl* child : ChildSnapshot()) {
        child->SetControlEnabled(enabled);
        if (child->IsVisible()) child->UpdateControl(1, 0);
    }
}

int MPanel::OnWindowMessage(unsigned msg, WPARAM wParam, LPARAM lParam) {
    for (MControl* child : ChildSnapshot())
        if (child->OnWindowMessage(msg, wParam, lParam)) return 1;
    return 0;
}

long MPanel::OnBaseMessage(unsigned ctrlId, unsigned msg, unsigned wParam, long lParam) {
    // The bars' moves are the panel's own business (their ids would clash
    // with the owner's controls).
    if ((ctrlId == kVerticalScrollId || ctrlId == kHorizontalScrollId) && msg == CN_POS_CHANGED) {
        OnScrolled();
        return 0;
    }
    return OnMessage(ctrlId, msg, wParam, lParam);
}

// Everything else reaches the parent unchanged; without a parent the result is 0.
long MPanel::OnMessage(unsigned ctrlId, unsigned msg, unsigned wParam, long lParam) {
    return m_parent ? m_parent->OnBaseMessage(ctrlId, msg, wParam, lParam) : 0;
}

int MPanel::OnControlUpdate(CRect rc, int bUpdate, MControl* ctrl) {
    // Off the UI thread the request is queued instead of being handled here.
    if (m_manager && !m_manager->IsUiThread()) {
        m_manager->QueueUpdate(this, rc, bUpdate, ctrl);
        return 1;
    }
    if (ctrl && bUpdate) ctrl->SetUpdate(0);
    CRect area = rc;
    if (m_initialised) {
        // Only controls listed after ctrl that are visible and overlap rc widen the area; with a
        // null ctrl none do.
        bool met = false;
        std::lock_guard guard(m_controlsLock);
        for (MControl* c : m_controls) {
            if (c == ctrl) {
                met = true;
                continue;
            }
            CRect o;
            if (!met || !c->IsVisible() || !o.IntersectRect(c->GetRect(), rc)) continue;
            c->SetUpdate(0);
            area.UnionRect(area, c->GetRect());
        }
    }
    // The bars sit where they show; everything else moves with the scroll.
    if (ctrl != m_vScroll && ctrl != m_hScroll) area.OffsetRect(-GetScrollOffsetX(), -GetScrollOffsetY());
    CRect inside;
    inside.IntersectRect(area, GetRect());
    // An empty intersection sends the whole panel rect up instead, and the parent is told that the
    // panel itself changed.
    if (m_parent)
        m_parent->OnControlUpdate(inside.IsRectEmpty() ? GetRect() : inside, 0, this);
    else if (m_manager)
        m_manager->InvalidateRect(inside, 0);
    return 1;
}

MControl* MPanel::CreateControl(const char16_t* cls, unsigned id, CRect rc, const char16_t* text, int visible,
                                int enabled) {
    return CreateControl(1, this, cls, id, rc, text, visible, enabled);
}

MControl* MPanel::CreateArea(const char16_t* cls, unsigned id, CRect rc, const char16_t* text, int visible,
                             int enabled) {
    return CreateControl(0, this, cls, id, rc, text, visible, enabled);
}

MControl* MPanel::CreateControl(unsigned kind, MObject* parent, const char16_t* cls, unsigned id, CRect rc,
                                const char16_t* text, int visible, int enabled) {
    // Returns null when the factory knows no such class; a made control gets the panel's manager.
    MControl* ctrl = PaintManager::MakeControl(cls, parent, id, rc, text, visible, enabled, true);
    if (!ctrl) return nullptr;
    ctrl->SetManager(m_manager);
    // Kind 0 joins the areas and kind 1 the controls; any other kind is made but added to neither.
    if (kind == 0)
        AddArea(ctrl);
    else if (kind == 1)
        AddControl(ctrl);
    return ctrl;
}

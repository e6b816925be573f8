/*
 * Implements the base control: a tree of child controls and "areas", each list under its own lock,
 * that routes mouse, key, scroll and timer events down to children and reports repaint requests up
 * through the parent's OnControlUpdate. Mouse events go through a captured child: a press picks
 * the topmost child under the point, and that child then gets the release and later moves.
 * Painting runs through Draw, which consults thread-local PaintFloor and PaintReadOffset scopes
 * set by the caller, and can keep a strip of pre-rendered slots in a memory canvas that is rebuilt
 * only when the update flag is cleared. Children are deleted through PrepareDelete and then either
 * the paint manager's deferred delete or a plain delete, always outside this control's locks.
 */
#include "ui/control/MControl.h"

#include <algorithm>

#include "ui/backend/Platform.h"
#include "ui/core/MCanvas.h"
#include "ui/core/PaintManager.h"

// SetCursorEx compares names by pointer, not by text, so callers must pass these arrays
// themselves; an equal string stored elsewhere leaves the cursor unchanged.
const char16_t MCURSOR_ARROW[] = u"arrow";
const char16_t MCURSOR_WAIT[] = u"wait";
const char16_t MCURSOR_CROSS[] = u"cross";
const char16_t MCURSOR_SIZEWE[] = u"sizewe";
const char16_t MCURSOR_SIZENS[] = u"sizens";
const char16_t MCURSOR_HAND[] = u"hand";
const char16_t MCURSOR_HELP[] = u"help";

// The manager stays null until SetManager, so InvalidateRect, focus checks, timers and tooltips do
// nothing until then.
MControl::MControl(MObject* parent, unsigned id, CRect rect, int visible, int enabled, int response)
    : m_parent(parent), m_id(id), m_rect(rect), m_visible(visible), m_enabled(enabled), m_response(response) {}

MControl::~MControl() {
    // Children are destroyed before this control's own record is dropped, so each child is
    // forgotten by the manager first.
    RemoveAllControl();
    // A control deleted directly (not through DestroyControl) is still taken
    // out of the manager's records here.
    if (m_manager) m_manager->ForgetControl(this);
}

void MControl::SetManager(PaintManager* manager) {
    m_manager = manager;
    // The manager is stored before InitControl runs, so InitControl can already use it.
    InitControl(manager);
}

int MControl::PtInRect(CPoint pt) {
    // An invisible control never contains a point, which keeps hidden children out of capture and
    // scroll routing.
    return IsVisible() && GetRect().PtInRect(pt);
}

void MControl::DrawSubControls(HDC& hdc, CRect clip) {
    // Children are drawn in list order under the list's lock, so a later child paints over an
    // earlier one.
    std::lock_guard guard(m_controlsLock);
    for (size_t i = 0; i < m_controls.size(); ++i)
        if (m_controls[i]->IsVisible()) m_controls[i]->Draw(hdc, clip);
}

// Only children whose rect overlaps this control's rect get the flag; a child placed wholly
// outside keeps its own.
void MControl::SetUpdate(int update, unsigned long backColor) {
    m_update = update;
    const CRect mine = GetRect();
    std::lock_guard guard(m_controlsLock);
    for (size_t i = 0; i < m_controls.size(); ++i) {
        CRect overlap;
        if (overlap.IntersectRect(mine, m_controls[i]->GetRect())) m_controls[i]->SetUpdate(update, backColor);
    }
}

int MControl::SetControlFocus(int focus) {
    m_focused = focus;
    if (!focus) {
        // The children are told outside the list's lock: a child losing the
        // focus repaints, which takes the paint manager's lock, and the
        // paint manager takes the list's lock under its own (lock order).
        // Children change on the UI thread only, which this runs on.
        std::vector<MControl*> children;
        {
            std::lock_guard guard(m_controlsLock);
            children.assign(m_controls.begin(), m_controls.end());
        }
        for (MControl* child : children) child->SetControlFocus(0);
    }
    return 0;
}

void MControl::SetControlRect(CRect rc) {
    std::lock_guard guard(m_stateLock);
    m_rect = rc;
}

// A negative m_cursor means no cursor was chosen; returns 1 only when it set the cursor, so the
// caller knows the point was claimed.
int MControl::OnControlSetCursor(unsigned, CPoint pt) {
    if (m_cursor < 0 || !GetRect().PtInRect(pt)) return 0;
    Platform::SetCursor(static_cast<CursorKind>(m_cursor));
    return 1;
}

void MControl::InvalidateRect(const CRect* rc, int) {
    if (!m_manager) return;
    // A layered window, or a null rect, repaints the whole window; otherwise only the given rect.
    if (m_manager->IsLayered() || !rc)
        m_manager->Invalidate();
    else
        m_manager->InvalidateRect(*rc, 0);
}

int MControl::OnControlUpdate(CRect rc, int bUpdate, MControl* ctrl) {
    // Clearing the child's update flag makes its cached canvas rebuild on the next draw, because
    // DrawCached rebuilds whenever m_update is 0.
    if (ctrl && bUpdate) ctrl->SetUpdate(0);
    // Ancestors are passed 0, so their caches are kept and only the rect travels up.
    return m_parent ? m_parent->OnControlUpdate(rc, 0, this) : 0;
}

CRect MControl::GetRect() const {
    std::lock_guard guard(m_stateLock);
    return m_rect;
}

void MControl::SetRect(CRect rc) {
    CRect both;
    // The union covers both the old and the new place: moving (0,0,10,10) to (5,0,15,10) repaints
    // (0,0,15,10).
    both.UnionRect(GetRect(), rc);
    SetControlRect(rc);
    if (IsVisible() && m_parent) m_parent->OnControlUpdate(both, 1, this);
}

void MControl::SetRect(int x, int y, int w, int h) {
    SetRect(CRect(x, y, x + w, y + h));
}

void MControl::SetVisible(int visible) {
    SetVisible(visible, 1);
}

void MControl::SetVisible(int visible, int notify) {
    // Values are compared as booleans, so setting 2 on a control already at 1 is a no-op and sends
    // no update.
    if ((m_visible != 0) == (visible != 0)) return;
    SetControlVisible(visible);
    if (notify && m_parent) m_parent->OnControlUpdate(GetRect(), 1, this);
}

int MControl::IsParentVisible() const {
    MObject* parent = m_parent;
    // Walks up the parents; reaching a dialog or popup counts as visible, while a hidden control,
    // a parent that is not a control, or the top of the chain counts as not visible.
    while (parent) {
        // Controls of popups tick like those of dialogs.
        if (parent->IsClass(u"MDialog") || parent->IsClass(u"MPopupWnd")) return 1;
        auto* control = dynamic_cast<MControl*>(parent);
        if (!control || !control->IsVisible()) return 0;
        parent = control->GetParantObject();
    }
    return 0;
}

void MControl::SetEnabled(int enabled) {
    // Enabling repaints with bUpdate 1, so the cached look is rebuilt for the new state.
    if ((m_enabled != 0) == (enabled != 0)) return;
    SetControlEnabled(enabled);
    if (IsVisible()) UpdateControl(1, 0);
}

int MControl::IsFocusControl() const {
    return m_manager && m_manager->GetFocusControl() == this;
}

// Depth-first: each child's own subtree is searched before the next child, and all plain children
// come before the areas; the first match wins.
MControl* MControl::GetControl(unsigned id) {
    {
        std::lock_guard guard(m_controlsLock);
        for (size_t i = 0; i < m_controls.size(); ++i) {
            if (m_controls[i]->GetControlID() == id) return m_controls[i];
            if (MControl* found = m_controls[i]->GetControl(id)) return found;
        }
    }
    std::lock_guard guard(m_areasLock);
    for (size_t i = 0; i < m_areas.size(); ++i) {
        if (m_areas[i]->GetControlID() == id) return m_areas[i];
        if (MControl* found = m_areas[i]->GetControl(id)) return found;
    }
    return nullptr;
}

void MControl::AddControl(MControl* ctrl) {
    if (!ctrl) return;
    std::lock_guard guard(m_controlsLock);
    m_controls.push_back(ctrl);
}

void MControl::AddArea(MControl* ctrl) {
    if (!ctrl) return;
    std::lock_guard guard(m_areasLock);
    m_areas.push_back(ctrl);
}

void MControl::RemoveControl(MControl* ctrl) {
    if (!ctrl) return;
    {
        std::lock_guard guard(m_controlsLock);
        auto it = std::find(m_controls.begin(), m_controls.end(), ctrl);
        if (it == m_controls.end()) return;
        m_controls.erase(it);
        if (m_captured == ctrl) m_captured = nullptr;
    }
    DestroyControl(ctrl);
}

void MControl::RemoveAllControl() {
    std::vector<MControl*> areas;
    std::vector<MControl*> controls;
    {
        std::lock_guard guard(m_areasLock);
        areas.swap(m_areas);
    }
    {
        std::lock_guard guard(m_controlsLock);
        controls.swap(m_controls);
        m_captured = nullptr;
    }
    for (MControl* c : areas) DestroyControl(c);
    for (MControl* c : controls) DestroyControl(c);
}

void MControl::PrepareDelete() {
    // Children first; no lock of this control is held while the manager's
    // animation lock is taken (the timer thread takes them the other way).
    std::vector<MControl*> children;
    {
        std::lock_guard guard(m_areasLock);
        children = m_areas;
    }
    {
        std::lock_guard guard(m_controlsLock);
        children.insert(children.end(), m_controls.begin(), m_controls.end());
    }
    for (MControl* c : children) c->PrepareDelete();
    if (m_manager) m_manager->ForgetControl(this);
}

// PrepareDelete runs first; if the manager takes the control for deferred deletion it is not
// deleted here, otherwise it is freed at once.
void MControl::DestroyControl(MControl* ctrl) {
    if (!ctrl) return;
    ctrl->PrepareDelete();
    PaintManager* manager = ctrl->m_manager;
    if (manager && manager->DeferDelete(ctrl)) return;
    delete ctrl;
}

MControl* MControl::GetFocusControl() {
    std::lock_guard guard(m_controlsLock);
    for (MControl* c : m_controls)
        if (c->IsFocused()) return c;
    return nullptr;
}

// Searches after the focused child and then wraps to the start, so with a single focusable child
// the focused one is returned again; null when none is visible, enabled and a tab stop.
MControl* MControl::GetNextFocusableControl() {
    std::lock_guard guard(m_controlsLock);
    auto focusable = [](MControl* c) { return c->IsVisible() && c->IsEnabled() && c->IsTabStop(); };
    auto focus = std::find_if(m_controls.begin(), m_controls.end(), [](MControl* c) { return c->IsFocused(); });
    if (focus != m_controls.end())
        for (auto it = focus + 1; it != m_controls.end(); ++it)
            if (focusable(*it)) return *it;
    for (MControl* c : m_controls)
        if (focusable(c)) return c;
    return nullptr;
}

// Mirror of GetNextFocusableControl, walking the list backwards from the focused child and then
// wrapping around from the end.
MControl* MControl::GetPrevFocusableControl() {
    std::lock_guard guard(m_controlsLock);
    auto focusable = [](MControl* c) { return c->IsVisible() && c->IsEnabled() && c->IsTabStop(); };
    auto focus = std::find_if(m_controls.rbegin(), m_controls.rend(), [](MControl* c) { return c->IsFocused(); });
    if (focus != m_controls.rend())
        for (auto it = focus + 1; it != m_controls.rend(); ++it)
            if (focusable(*it)) return *it;
    for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it)
        if (focusable(*it)) return *it;
    return nullptr;
}

std::vector<MControl*> MControl::ChildSnapshot() {
    std::lock_guard guard(m_controlsLock);
    return m_controls;
}

bool MControl::HasChild(MControl* ctrl) {
    std::lock_guard guard(m_controlsLock);
    return std::find(m_controls.begin(), m_controls.end(), ctrl) != m_controls.end();
}

CPoint MControl::ChildPoint(const MControl* child, CPoint raw, CPoint shifted) {
    const unsigned id = child->GetControlID();
    // Scroll bars receive the point as it came in, every other child gets the point after
    // OnMousePointChange has shifted it.
    return id == kVerticalScrollId || id == kHorizontalScrollId ? raw : shifted;
}

int MControl::OnMouseMove(unsigned flags, CPoint pt) {
    if (!IsVisible() || !GetRresponse()) return 0;
    const CPoint pt0 = pt;
    OnMousePointChange(pt);
    // A captured child keeps the moves while the point stays on it and it still responds, or while
    // a press that began inside this control is held; otherwise the capture is dropped.
    if (m_captured) {
        MControl* child = m_captured;
        const CPoint cp = ChildPoint(child, pt0, pt);
        if ((child->PtInRect(cp) && child->OnCheckMouseResponse(flags, cp)) || m_pressedInside)
            return child->OnMouseMove(flags, cp);
        m_captured = nullptr;
    }
    // The tooltip is set only when the manager shows a different control's, so it is not reset on
    // every move.
    if (!GetTooltip().IsEmpty() && GetRect().PtInRect(pt0) && OnCheckMouseResponse(flags, pt) && m_manager &&
        m_manager->GetTooltipCtrlID() != m_id) {
        m_manager->SetTooltip(GetTooltip(), GetRect());
        m_manager->SetTooltipCtrlID(m_id);
    }
    OnControlSetCursor(flags, pt);
    int result = OnControlMouseMove(flags, pt);
    // While a press that began inside is held, children other than the captured one get no moves.
    if (!m_pressedInside) {
        // No lock is held while a child handles the move: its handler may
        // change the lists (removed controls are freed only after the
        // message, so the snapshot stays valid).
        for (MControl* child : ChildSnapshot()) {
            const CPoint cp = ChildPoint(child, pt0, pt);
            const int handled = child->OnMouseMove(flags, cp);
            if (handled) result = handled;
            // HasChild guards against a handler that removed the child; the last handling child
            // under the point becomes the capture.
            if (handled && HasChild(child) && child->PtInRect(cp)) m_captured = child;
        }
    }
    // Reporting 1 while a child is captured lets the parent keep routing moves to this control.
    return m_captured ? 1 : result;
}

// The topmost visible, enabled and responsive child under the point, made
// the captured child so that the release and moves reach it; null when the
// press falls on this control itself.
MControl* MControl::CapturePressTarget(CPoint raw, CPoint shifted) {
    // The loop keeps the last match, so the child drawn on top wins when children overlap.
    MControl* target = nullptr;
    std::lock_guard guard(m_controlsLock);
    for (MControl* child : m_controls) {
        const CPoint cp = ChildPoint(child, raw, shifted);
        if (child->PtInRect(cp) && child->IsVisible() && child->IsEnabled() && child->GetRresponse()) target = child;
    }
    m_captured = target;
    return target;
}

// The class's hook for a button event; dblClk 0 press, 1 release, 2 double.
int MControl::ButtonHook(MouseButton button, int dblClk, unsigned flags, CPoint pt) {
    const bool left = button == MouseButton::Left;
    // Any value above 1 counts as a double click.
    switch (dblClk) {
        case 0:
            return left ? OnControlLButtonDown(flags, pt) : OnControlRButtonDown(flags, pt);
        case 1:
            return left ? OnControlLButtonUp(flags, pt) : OnControlRButtonUp(flags, pt);
        default:
            return left ? OnControlLButtonDblClk(flags, pt) : OnControlRButtonDblClk(flags, pt);
    }
}

int MControl::OnButtonDown(MouseButton button, unsigned flags, CPoint pt) {
    if (!IsVisible() || !GetRresponse()) return 0;
    const CPoint pt0 = pt;
    OnMousePointChange(pt);
    // Recorded before routing, so a drag that leaves the rect keeps reaching the captured child.
    m_pressedInside = GetRect().PtInRect(pt0);
    MControl* target = CapturePressTarget(pt0, pt);
    if (target) return target->OnButtonDown(button, flags, ChildPoint(target, pt0, pt));
    // This control takes the focus only when no child claimed the press.
    if (m_manager && m_manager->GetFocusControl() != this) m_manager->SetFocusControl(this);
    return ButtonHook(button, 0, flags, pt);
}

int MControl::OnButtonUp(MouseButton button, unsigned flags, CPoint pt) {
    const CPoint pt0 = pt;
    OnMousePointChange(pt);
    m_pressedInside = 0;
    // The release always goes to the captured child, even outside its rect; the capture itself is
    // cleared only by a later move or removal.
    if (MControl* child = m_captured) return child->OnButtonUp(button, flags, ChildPoint(child, pt0, pt));
    return ButtonHook(button, 1, flags, pt);
}

int MControl::OnButtonDblClk(MouseButton button, unsigned flags, CPoint pt) {
    const CPoint pt0 = pt;
    OnMousePointChange(pt);
    m_pressedInside = 0;
    if (MControl* child = m_captured) {
        const CPoint cp = ChildPoint(child, pt0, pt);
        const int handled = child->OnButtonDblClk(button, flags, cp);
        // A child that neither handled the double click nor accepts double clicks gets it as a
        // second press.
        if (!handled && !child->GetDblClk()) return child->OnButtonDown(button, flags, cp);
        return handled;
    }
    // A control without double-click handling treats the event as a press.
    return ButtonHook(button, GetDblClk() ? 2 : 0, flags, pt);
}

int MControl::OnScroll(int bar, unsigned dir, CPoint pt) {
    if (!IsVisible() || !GetRresponse() || !IsEnabled()) return 0;
    const CPoint pt0 = pt;
    OnMousePointChange(pt);
    if (MControl* child = m_captured) {
        const CPoint cp = ChildPoint(child, pt0, pt);
        // The captured child gets the first chance; this control and its other children are tried
        // only when it declines.
        if (child->PtInRect(cp) && child->OnCheckMouseResponse(0, cp) && child->OnScroll(bar, dir, cp)) return 1;
    }
    // Outside this control the wheel is never handled, even by a child lying beyond its parent's
    // rect.
    if (!GetRect().PtInRect(pt0)) return 0;
    if (OnControlScroll(bar, dir, pt)) return 1;
    for (MControl* child : ChildSnapshot()) {
        const CPoint cp = ChildPoint(child, pt0, pt);
        if (child->PtInRect(cp) && child->OnScroll(bar, dir, cp)) return 1;
    }
    return 0;
}

int MControl::OnKeyDown(unsigned key, unsigned repeat, unsigned flags) {
    if (!IsVisible() || !GetRresponse()) return 0;
    // The focused child handles the key first; this control's own handler runs only when the child
    // does not take it.
    if (MControl* focused = GetFocusControl())
        if (focused->IsVisible() && focused->GetRresponse() && focused->OnKeyDown(key, repeat, flags)) return 1;
    return OnFocusKeyDown(key, repeat, flags);
}

int MControl::OnFocusKeyDown(unsigned key, unsigned repeat, unsigned flags) {
    const int handled = OnControlKeyDown(key, repeat, flags);
    // The parent hears CN_KEYDOWN whether or not the control handled the key.
    SendMessageW(CN_KEYDOWN, key, static_cast<long>(flags));
    return handled ? 1 : 0;
}

int MControl::OnTimer() {
    int any = OnControlTimer();
    // Children tick under the list's lock; only visible ones that run a timer are ticked, and any
    // repaint request sets the result.
    std::lock_guard guard(m_controlsLock);
    for (size_t i = 0; i < m_controls.size(); ++i) {
        MControl* child = m_controls[i];
        if (child->IsRunTimer() && child->IsVisible() && child->OnTimer()) any = 1;
    }
    return any;
}

void MControl::Draw(HDC& hdc, CRect clip) {
    if (!IsVisible()) return;
    // Inside a PaintFloor scope, controls drawn before the floor are skipped and its ancestors
    // draw only their children.
    switch (PaintFloor::StepFor(this)) {
        case PaintFloor::Step::Skip:
            return;
        case PaintFloor::Step::ChildrenOnly:
            DrawSubControls(hdc, clip);
            return;
        case PaintFloor::Step::Draw:
            break;
    }
    const CRect mine = GetRect();
    CRect overlap;
    if (!overlap.IntersectRect(mine, clip)) {
        // Children may lie outside their parent (a tab control's pages
        // beside its tabs); each of them checks its own rect.
        bool hasChildren = false;
        {
            std::lock_guard guard(m_controlsLock);
            hasChildren = !m_controls.empty();
        }
        if (hasChildren) DrawSubControls(hdc, clip);
        return;
    }
    {
        // Areas overlapping this control are drawn before the control itself, so they lie
        // underneath it.
        std::lock_guard guard(m_areasLock);
        for (size_t i = 0; i < m_areas.size(); ++i) {
            CRect o;
            if (o.IntersectRect(mine, m_areas[i]->GetRect())) m_areas[i]->Draw(hdc, clip);
        }
    }
    DrawControl(hdc, clip);
    DrawSubControls(hdc, clip);
}

MCanvas* MControl::UpdateMemDC(HDC&, int w, int h) {
    // Taking the canvas marks the cache fresh; the canvas is replaced only when its size changes.
    m_update = 1;
    if (!m_memDC || m_memDC->Width() != w || m_memDC->Height() != h) m_memDC = std::make_unique<MCanvas>(w, h);
    return m_memDC.get();
}

MCanvas* MControl::UpdateAnimateDC(HDC&, int w, int h) {
    m_animate = 1;
    if (!m_animDC || m_animDC->Width() != w || m_animDC->Height() != h) m_animDC = std::make_unique<MCanvas>(w, h);
    return m_animDC.get();
}

namespace {
// Per-thread shift applied to rects when the background is read from the target; the scope object
// restores the previous shift, so nested scopes unwind in order.
thread_local CPoint t_paintReadOffset;
}  // namespace

PaintReadOffset::PaintReadOffset(CPoint offset) : m_saved(t_paintReadOffset) {
    t_paintReadOffset = offset;
}

PaintReadOffset::~PaintReadOffset() {
    t_paintReadOffset = m_saved;
}

CRect PaintReadOffset::Apply(CRect rc) {
    rc.OffsetRect(t_paintReadOffset);
    return rc;
}

namespace {
thread_local PaintFloor* t_paintFloor = nullptr;
}  // namespace

PaintFloor::PaintFloor(const MControl* floor, const CRect& shown)
    : m_floor(floor), m_shown(shown), m_saved(t_paintFloor) {
    // Collects the chain of control ancestors of the floor, stopping at the first parent that is
    // not a control.
    for (MObject* p = floor ? floor->GetParantObject() : nullptr; p;) {
        const auto* parent = dynamic_cast<const MControl*>(p);
        if (!parent) break;
        m_ancestors.push_back(parent);
        p = parent->GetParantObject();
    }
    t_paintFloor = this;
}

PaintFloor::~PaintFloor() {
    t_paintFloor = m_saved;
}

PaintFloor::Step PaintFloor::StepFor(const MControl* ctrl) {
    PaintFloor* scope = t_paintFloor;
    // Once the floor has been reached, or outside any scope, every control draws normally.
    if (!scope || !scope->m_floor || scope->m_reached) return Step::Draw;
    if (ctrl == scope->m_floor) {
        scope->m_reached = true;
        return Step::Draw;
    }
    // Everything drawn before the floor lies under it, except that an
    // ancestor's children include the floor itself.
    const bool ancestor =
        std::find(scope->m_ancestors.begin(), scope->m_ancestors.end(), ctrl) != scope->m_ancestors.end();
    return ancestor ? Step::ChildrenOnly : Step::Skip;
}

CRect PaintFloor::ShownUnder(const MControl* ctrl) {
    const PaintFloor* scope = t_paintFloor;
    // Empty for any control but the floor.
    return scope && ctrl && scope->m_floor == ctrl ? scope->m_shown : CRect();
}

void PaintFloor::KeepShown(const MControl* ctrl) {
    PaintFloor* scope = t_paintFloor;
    // The flag is set only for the floor and only when its shown rect is non-empty.
    if (scope && ctrl && scope->m_floor == ctrl && !scope->m_shown.IsRectEmpty()) scope->m_keptShown = true;
}

void MControl::CopyBackgroundToCache(HDC& hdc) {
    if (!hdc || !m_memDC) return;
    m_memDC->CopyCanvas(*hdc, PaintReadOffset::Apply(GetRect()), CPoint(0, 0));
}

void MControl::DrawCacheToTarget(HDC& hdc, int frameIndex) {
    if (!hdc || !m_memDC) return;
    const CRect mine = GetRect();
    // Frames sit side by side: frame 2 of a 40-pixel-wide control is read from x 80 to 120 of the
    // cache.
    const CRect src(frameIndex * mine.Width(), 0, (frameIndex + 1) * mine.Width(), mine.Height());
    hdc->CopyCanvas(*m_memDC, src, mine.TopLeft());
}

void MControl::DrawCached(HDC& hdc, int slotCount, int slot, const SlotPainter& paintSlot) {
    if (!hdc) return;
    const CRect mine = GetRect();
    const int w = mine.Width();
    const int h = mine.Height();
    if (w <= 0 || h <= 0) return;
    // Slots share one strip: w 40 with 3 slots gives a 120-pixel cache, and a slot of 5 is clamped
    // to 2.
    slotCount = std::max(1, slotCount);
    // Rebuilt when the update flag was cleared, when there is no cache, or when the slot count or
    // width changed.
    if (!m_update || !m_memDC || m_memDC->Width() != w * slotCount) {
        MCanvas* cache = UpdateMemDC(hdc, w * slotCount, h);
        for (int i = 0; i < slotCount; ++i) {
            // Each slot starts from the background under the control, then is painted clipped to
            // its own slot with its origin shifted to (0,0).
            cache->CopyCanvas(*hdc, PaintReadOffset::Apply(mine), CPoint(i * w, 0));
            cache->Save();
            cache->IntersectClip(CRect(i * w, 0, (i + 1) * w, h));
            cache->Translate(i * w, 0);
            paintSlot(*cache, CRect(0, 0, w, h), i);
            cache->Restore();
        }
    }
    DrawCacheToTarget(hdc, std::clamp(slot, 0, slotCount - 1));
}

void MControl::UpdateControl(int bUpdate, int force) {
    // force sends the update even for a hidden control, for example to erase it.
    if ((IsVisible() || force) && m_parent) m_parent->OnControlUpdate(GetRect(), bUpdate, this);
}

void MControl::UpdateControl(CRect rc, int bUpdate, int force) {
    if ((IsVisible() || force) && m_parent) m_parent->OnControlUpdate(rc, bUpdate, this);
}

void MControl::UpdateAControl(int keepAnimation, int force) {
    if (!(IsVisible() || force)) return;
    // The animation flag is cleared unless keepAnimation is set; bUpdate 0 keeps the cached
    // canvas.
    m_animate = !keepAnimation;
    if (m_parent) m_parent->OnControlUpdate(GetRect(), 0, this);
}

void MControl::SetTooltip(const CString& text, CRect) {
    std::lock_guard guard(m_stateLock);
    m_tooltip = text;
}

void MControl::SetTooltip(const char16_t* text) {
    SetTooltip(CString(text), CRect());
}

CString MControl::GetTooltip() const {
    std::lock_guard guard(m_stateLock);
    return m_tooltip;
}

void MControl::ClearTooltip() {
    {
        std::lock_guard guard(m_stateLock);
        m_tooltip.Empty();
    }
    // The manager's tooltip is cleared only when it is showing this control's.
    if (m_manager && m_manager->GetTooltipCtrlID() == m_id) m_manager->ClearTooltip();
}

void MControl::SetCursorEx(const char16_t* name) {
    static const struct {
        const char16_t* name;
        CursorKind kind;
    } kCursors[] = {{MCURSOR_ARROW, CursorKind::Arrow},   {MCURSOR_WAIT, CursorKind::Wait},
                    {MCURSOR_CROSS, CursorKind::Cross},   {MCURSOR_SIZEWE, CursorKind::SizeWE},
                    {MCURSOR_SIZENS, CursorKind::SizeNS}, {MCURSOR_HAND, CursorKind::Hand},
                    {MCURSOR_HELP, CursorKind::Help}};
    for (const auto& c : kCursors)
        if (c.name == name) m_cursor = static_cast<int>(c.kind);
}

long MControl::SendMessageW(unsigned msg, unsigned wParam, long lParam) {
    // The parent hears the message tagged with this control's id; with no parent the result is 0.
    return m_parent ? m_parent->OnBaseMessage(m_id, msg, wParam, lParam) : 0;
}

void MControl::AddMTimer() {
    if (m_manager) m_manager->AddMTimer(this);
}

int MControl::PositionItem2Value(const FS_POSITION_ITEM& item, int lo, int hi) {
    // With lo 0, hi 200 and value 25: mode 0 gives 25 (175 from the end), mode 1 gives 125 or 75
    // around the centre 100, and mode 2 takes 25 percent, 50, capped at hi; mode 2 ignores fromEnd
    // and any other mode gives 0.
    switch (item.mode) {
        case 0:
            return item.fromEnd ? static_cast<int>(static_cast<float>(hi) - item.value)
                                : static_cast<int>(static_cast<float>(lo) + item.value);
        case 1: {
            // The centre uses integer halving: lo 0 and hi 5 give 2.
            const auto centre = static_cast<float>(lo + (hi - lo) / 2);
            return static_cast<int>(item.fromEnd ? centre - item.value : centre + item.value);
        }
        case 2:
            return std::min(hi,
                            static_cast<int>(static_cast<float>(lo) + static_cast<float>(hi - lo) * item.value / 100));
        default:
            return 0;
    }
}

/*
 * Runs one window's control tree. It owns the top-level controls and areas, turns window messages
 * into mouse, key, focus and timer calls on them, and paints them into the platform's back buffer.
 * Repaint requests arrive through OnControlUpdate; those made off the UI thread are queued and
 * applied at the next message or paint. Paint draws either everything, or, where one opaque
 * control covers the area, only from that control up, and it remembers what the window buffer
 * already shows. Controls freed during a dispatch go to a graveyard that the outermost message
 * empties.
 */
#include "ui/core/PaintManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ui/backend/Platform.h"
#include "ui/control/MControl.h"
#include "ui/control/MControlFont.h"
#include "ui/control/MPanel.h"
#include "ui/core/MCanvas.h"
#include "ui/core/MImage.h"
#include "ui/core/MTheme.h"
#include "ui/core/Manager.h"
#include "ui/core/SkinPath.h"
#include "ui/window/MTipWindow.h"
#include "ui/window/MWindow.h"

namespace {

// Window-timer ids of controls run below this, skipping the overlay's.
constexpr unsigned kWindowTimerIdModulo = 240;
// One wheel notch. A delta of 240 gives two scroll steps, and a delta under 120 gives none.
constexpr int kWheelDelta = 120;
// Overlay geometry and timing.
constexpr unsigned kMessageHoldMs = 3000;
// The fade removes 10 alpha every 50 ms and stops below 20. From 255 that takes 24 ticks, about
// 1.2 seconds.
constexpr unsigned kFadeStepMs = 50;
// Progress creeps 2 percent every 10 ms, so a run from 0 to 50 takes 25 ticks.
constexpr unsigned kProgressStepMs = 10;
constexpr int kFadeStep = 10;
constexpr int kFadeEnd = 20;
constexpr int kProgressStep = 2;
// The overlay is drawn, and counts as covering, only above this alpha.
constexpr int kOverlayVisibleAlpha = 10;
constexpr unsigned kCaretBlinkMs = 530;
// Blinks (on and off each count) after the last caret move before the caret
// stops blinking: about five seconds.
constexpr int kCaretBlinksWhileActive = 10;
constexpr unsigned kTooltipDelayMs = 500;
// Rest time before WM_MOUSEHOVER is sent.
constexpr unsigned kHoverDelayMs = 400;
// The tip sits this far below and right of the pointer's hot spot.
constexpr int kTooltipCursorGap = 20;

// Class names of the window's factory, in the order they are compared.
const char16_t* const kWindowClasses[] = {
    u"CArea",        u"MText",         u"MPicture",      u"CPhotoFrame", u"CSliderPicture", u"CGifPicture",
    u"MProgress",    u"MSlider",       u"MLevelCtrl",    u"MButton",     u"CImageButton",   u"CTextButton",
    u"CCheckButton", u"CRadioButton",  u"CColorButton",  u"MSpinButton", u"CSpinButton",    u"CSwitchButton",
    u"CIconButton",  u"CTimerButton",  u"CHelpButton",   u"MEdit",       u"MRichEdit",      u"MEditEx",
    u"MComboBox",    u"MTabCtrl",      u"MTabLayout",    u"MListBox",    u"MPalette",       u"CColorPalette",
    u"CColorSelect", u"CirclePalette", u"CComboBoxList", u"MenuItem",    u"KeyboardCtrl",   u"CDeviceCtrl",
    u"BatteryCtrl"};
// A panel knows the same names but two, and five of its own.
const char16_t* const kPanelOnlyClasses[] = {u"KeyFuncControl", u"DListBox", u"CRecordList", u"UpgradeButton",
                                             u"DownloadButton"};

// Maps class names to makers for every PaintManager in the process. Its mutex guards registration
// and lookup.
struct ControlRegistry {
    std::mutex lock;
    std::map<std::u16string, PaintManager::ControlMaker> makers;
};

ControlRegistry& Registry() {
    // Built on first use and never destroyed. A registration from another file's static
    // initialiser therefore finds it regardless of initialisation order, and it outlives static
    // destruction.
    static ControlRegistry* registry = [] {
        // Each control class adds itself from its own file
        // (ORBEL_REGISTER_CONTROL).
        return new ControlRegistry;
    }();
    return *registry;
}

// Whether a factory of that kind (window or panel) may make the class: the
// names of the two lists as they stand; any other registered name on both.
bool InList(const std::u16string& name, bool panel) {
    // A window may make every name on the window list. A panel may make all of them but
    // CComboBoxList and BatteryCtrl. For example, MenuItem passes for both, and BatteryCtrl only
    // for a window.
    for (const char16_t* c : kWindowClasses) {
        if (name != c) continue;
        return !(panel && (name == u"CComboBoxList" || name == u"BatteryCtrl"));
    }
    // Panel-only names pass for a panel.
    if (panel)
        for (const char16_t* c : kPanelOnlyClasses)
            if (name == c) return true;
    // The same names fail for a window, so CreateControl("UpgradeButton") returns null.
    for (const char16_t* c : kPanelOnlyClasses)
        if (name == c) return false;
    // A registered name on neither list is allowed for both kinds.
    return true;
}

PaintManager::AirBladderFactory& AirBladderFactoryStorage() {
    // Leaked on purpose in the same way as the registry, so it survives static destruction.
    static PaintManager::AirBladderFactory* factory = new PaintManager::AirBladderFactory;
    return *factory;
}

}  // namespace

// ---- Life ----

PaintManager::PaintManager() = default;

PaintManager::~PaintManager() {
    // Ticks must stop before anything they reach goes away.
    RKTimer::KillTimer();
    // DestroyData returns early on a manager that was never initialised. The tip, the balloon and
    // the graveyard are therefore released here as well.
    DestroyData();
    m_tipWindow.reset();
    m_airBladder.reset();
    // Frees graveyard entries that DestroyData left because it ran mid-dispatch or returned early.
    for (MControl* c : m_graveyard) delete c;
}

// A dead window handle leaves m_initialised false, so OnControlUpdate then only marks caches and
// invalidates nothing.
void PaintManager::Init(HWND hwnd, MWindow* window) {
    if (!Platform::IsWindow(hwnd)) return;
    m_hwnd = hwnd;
    m_window = window;
    m_uiThread = std::this_thread::get_id();
    // Registers the data folder's font files with fontconfig for this process.
    MFontRegistry::AddFontFolder(skin::DataFile(u"font"));
    m_initialised = true;
    m_scrollVId = 102;
    m_scrollHId = 101;
}

void PaintManager::DestroyData() {
    // Does its work once per Init. A second call, such as WM_NCDESTROY after OnDestroyMessage,
    // finds nothing to do.
    if (!m_initialised && m_controls.empty() && m_areas.empty()) return;
    m_bkImage.reset();
    // Every timer is stopped before any control is destroyed, so no tick reaches a freed control.
    KillMTimer();
    RKTimer::KillTimer();
    ClearTimers();
    ClearAreaControls();
    ClearControls();
    // A control whose handler destroyed the window is still on the stack:
    // the end of that message frees it.
    if (!IsDispatching()) {
        for (MControl* c : m_graveyard) delete c;
        m_graveyard.clear();
    }
    ClearImgResInfo();
    ClearTempFont();
    m_tipWindow.reset();
    // Drops the raw pointers into the tree that was just destroyed.
    m_hover = m_focus = m_caretOwner = nullptr;
    m_initialised = false;
    m_hwnd = nullptr;
}

// ---- Window ----

void PaintManager::GetClientRect(CRect& rc) const {
    rc = Platform::GetClientRect(m_hwnd);
}
void PaintManager::GetWindowRect(CRect& rc) const {
    rc = Platform::GetWindowRect(m_hwnd);
}

void PaintManager::GetClientSize(int& w, int& h) const {
    const CRect rc = Platform::GetClientRect(m_hwnd);
    w = rc.Width();
    h = rc.Height();
}

void PaintManager::SetCapture() {
    if (!Platform::IsWindow(m_hwnd)) return;
    Platform::SetCapture(m_hwnd);
    m_captured = 1;
}

void PaintManager::ReleaseCapture() {
    // Releases the platform capture only while this window holds it, leaving another window's
    // capture alone. m_captured is cleared either way.
    if (m_captured && Platform::GetCapture() == m_hwnd) Platform::ReleaseCapture();
    m_captured = 0;
}

LRESULT PaintManager::SendMessageW(unsigned msg, WPARAM wParam, LPARAM lParam) {
    return Platform::SendMessage(m_hwnd, msg, wParam, lParam);
}

int PaintManager::PostMessageW(unsigned msg, WPARAM wParam, LPARAM lParam) {
    return Platform::PostMessage(m_hwnd, msg, wParam, lParam);
}

void PaintManager::Invalidate() {
    Platform::InvalidateRect(m_hwnd, nullptr);
}

void PaintManager::InvalidateRect(const CRect& rc, int) {
    if (m_layered)
        Platform::InvalidateRect(m_hwnd, nullptr);
    else
        Platform::InvalidateRect(m_hwnd, &rc);
}

// ---- Controls ----

void PaintManager::RegisterControlClass(const char16_t* cls, ControlMaker maker) {
    // Null or empty names are ignored. A second registration under the same name replaces the
    // first.
    if (!cls || !*cls) return;
    std::lock_guard guard(Registry().lock);
    Registry().makers[cls] = std::move(maker);
}

MControl* PaintManager::MakeControl(const char16_t* cls, MObject* parent, unsigned id, CRect rc, const char16_t* text,
                                    int visible, int enabled, bool panel) {
    if (!cls || !*cls) return nullptr;
    const std::u16string name(cls);
    // The window and panel lists gate the name before the registry is searched.
    if (!InList(name, panel)) return nullptr;
    ControlMaker maker;
    {
        std::lock_guard guard(Registry().lock);
        auto it = Registry().makers.find(name);
        if (it == Registry().makers.end()) return nullptr;
        // The maker is copied so the registry lock is released before the constructor runs. A
        // constructor that registers or creates controls therefore does not block on it.
        maker = it->second;
    }
    // Null text becomes an empty string.
    return maker(parent, id, rc, text ? text : u"", visible, enabled);
}

MControl* PaintManager::CreateControl(MObject* parent, const char16_t* cls, unsigned id, CRect rc, const char16_t* text,
                                      int visible, int enabled) {
    return CreateControl(1, parent, cls, id, rc, text, visible, enabled);
}

MControl* PaintManager::CreateArea(MObject* parent, const char16_t* cls, unsigned id, CRect rc, const char16_t* text,
                                   int visible, int enabled) {
    return CreateControl(0, parent, cls, id, rc, text, visible, enabled);
}

MControl* PaintManager::CreateControl(unsigned kind, MObject* parent, const char16_t* cls, unsigned id, CRect rc,
                                      const char16_t* text, int visible, int enabled) {
    // Always asks as a window factory (panel false), so panel-only classes give null here.
    MControl* ctrl = MakeControl(cls, parent, id, rc, text, visible, enabled, false);
    if (!ctrl) return nullptr;
    ctrl->SetManager(this);
    // Kind 0 joins m_areas, which paint and are searched before m_controls, and kind 1 joins
    // m_controls. Any other kind is made and given the manager but joins no list.
    if (kind == 0)
        AddArea(ctrl);
    else if (kind == 1)
        AddControl(ctrl);
    return ctrl;
}

void PaintManager::AddControl(MControl* ctrl) {
    if (!ctrl) return;
    std::lock_guard guard(m_controlsLock);
    m_controls.push_back(ctrl);
}

void PaintManager::AddArea(MControl* ctrl) {
    if (!ctrl) return;
    std::lock_guard guard(m_areasLock);
    m_areas.push_back(ctrl);
}

// Controls are searched before areas. Each top-level entry is checked itself and then through its
// own GetControl, so among duplicate ids the first in this order wins.
MControl* PaintManager::GetControl(unsigned id) {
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

void PaintManager::RemoveControl(MControl* ctrl) {
    {
        std::lock_guard guard(m_controlsLock);
        auto it = std::find(m_controls.begin(), m_controls.end(), ctrl);
        // A control that is not in the list is neither removed nor destroyed. A listed one is
        // destroyed only after the lock is released.
        if (it == m_controls.end()) return;
        m_controls.erase(it);
    }
    MControl::DestroyControl(ctrl);
}

void PaintManager::ClearAllControls() {
    ClearAreaControls();
    ClearControls();
}

void PaintManager::ClearAreaControls() {
    std::vector<MControl*> list;
    {
        std::lock_guard guard(m_areasLock);
        // Swaps the list out under the lock and destroys the controls outside it, so a teardown
        // that calls back into the manager does not re-enter the held mutex.
        list.swap(m_areas);
    }
    for (MControl* c : list) MControl::DestroyControl(c);
}

void PaintManager::ClearControls() {
    std::vector<MControl*> list;
    {
        std::lock_guard guard(m_controlsLock);
        list.swap(m_controls);
    }
    for (MControl* c : list) MControl::DestroyControl(c);
}

// ---- Repaint requests and painting ----

int PaintManager::OnControlUpdate(CRect rc, int bUpdate, MControl* ctrl) {
    if (!ctrl) return 0;
    // Off the UI thread the request is queued, and the next OnPaint or window message on the UI
    // thread applies it.
    if (!IsUiThread()) {
        QueueUpdate(nullptr, rc, bUpdate, ctrl);
        return 1;
    }
    // The control's cache is marked stale even before Init. Only the invalidation waits for
    // initialisation.
    if (bUpdate) ctrl->SetUpdate(0, m_backColor);
    if (!m_initialised) return 1;
    CRect area = rc;
    // A cache rebuilt from a partial repaint would copy the stale pixels
    // outside rc into it: the whole control is repainted.
    if (bUpdate) area.UnionRect(area, ctrl->GetRect());
    // Visible controls listed after ctrl whose rect meets rc are drawn above it, so each is marked
    // stale and its whole rect joins the repaint. met carries over from areas to controls, so when
    // ctrl is an area every overlapping control is included.
    bool met = false;
    auto walk = [&](std::vector<MControl*>& list) {
        for (size_t i = 0; i < list.size(); ++i) {
            MControl* c = list[i];
            if (c == ctrl) {
                met = true;
                continue;
            }
            if (!met || !c->IsVisible()) continue;
            const CRect r = c->GetRect();
            CRect o;
            if (!o.IntersectRect(r, rc)) continue;
            c->SetUpdate(0, m_backColor);
            area.UnionRect(area, r);
        }
    };
    {
        std::lock_guard guard(m_areasLock);
        walk(m_areas);
    }
    {
        std::lock_guard guard(m_controlsLock);
        walk(m_controls);
    }
    InvalidateRect(area, 0);
    return 1;
}

void PaintManager::QueueUpdate(MObject* target, CRect rc, int bUpdate, MControl* ctrl) {
    {
        std::lock_guard guard(m_queueLock);
        // One pending request per control: a control animating in a window
        // that is not painting merges its requests instead of piling them up.
        auto same = std::find_if(m_queuedUpdates.begin(), m_queuedUpdates.end(),
                                 [&](const QueuedUpdate& u) { return u.target == target && u.ctrl == ctrl; });
        if (same != m_queuedUpdates.end()) {
            same->rc.UnionRect(same->rc, rc);
            // A merged request rebuilds the cache if any of its parts asked for it.
            same->bUpdate = same->bUpdate || bUpdate;
        } else {
            m_queuedUpdates.push_back({target, rc, bUpdate, ctrl});
        }
    }
    // Wakes the loop; the applied request adds what lies above.
    Platform::InvalidateRect(m_hwnd, &rc);
}

void PaintManager::ApplyQueuedUpdates() {
    // Swaps the queue out first, so a request queued while these are applied waits for the next
    // call. A request with a target goes to that object's own OnControlUpdate.
    std::vector<QueuedUpdate> updates;
    {
        std::lock_guard guard(m_queueLock);
        updates.swap(m_queuedUpdates);
    }
    for (const auto& u : updates) {
        if (u.target)
            u.target->OnControlUpdate(u.rc, u.bUpdate, u.ctrl);
        else
            OnControlUpdate(u.rc, u.bUpdate, u.ctrl);
    }
}

void PaintManager::SetBackColor(COLORREF back, COLORREF frame) {
    m_backColor = back;
    m_frameColor = frame;
}

void PaintManager::DrawBackground(MCanvas& canvas, const CRect& client) {
    if (m_bkImage) {
        if (m_backMode == BACK_MODE_FRAME) {
            // A frame stretched with fixed corners. Its translucent rounded
            // edges blend over a cleared area, never over the last frame
            // (they would darken with every paint); a window without
            // per-pixel alpha shows its back colour there, not black.
            canvas.ClearRect(client, m_layered ? 0 : ColorRefToArgb(m_backColor));
            // c is the fixed corner size. Corners copy unscaled, edges stretch along one axis and
            // the centre along both. For example, c = 8 on a 100 by 60 image in a 400 by 300
            // client maps source x 8..92 of the top edge onto 8..392.
            const int c = m_backCorner;
            const int w = m_bkImage->GetWidth();
            const int h = m_bkImage->GetHeight();
            const CRect d = client;
            auto part = [&](CRect dst, CRect src) { canvas.DrawImage(m_bkImage.get(), dst, src); };
            part({d.left, d.top, d.left + c, d.top + c}, {0, 0, c, c});
            part({d.left, d.top + c, d.left + c, d.bottom - c}, {0, c, c, h - c});
            part({d.left, d.bottom - c, d.left + c, d.bottom}, {0, h - c, c, h});
            part({d.left + c, d.top, d.right - c, d.top + c}, {c, 0, w - c, c});
            part({d.right - c, d.top, d.right, d.top + c}, {w - c, 0, w, c});
            part({d.right - c, d.top + c, d.right, d.bottom - c}, {w - c, c, w, h - c});
            part({d.right - c, d.bottom - c, d.right, d.bottom}, {w - c, h - c, w, h});
            part({d.left + c, d.bottom - c, d.right - c, d.bottom}, {c, h - c, w - c, h});
            part({d.left + c, d.top + c, d.right - c, d.bottom - c}, {c, c, w - c, h - c});
        } else {
            // Other modes draw the image once at its own size from the top left, and the back
            // colour fills the client beyond it.
            canvas.ClearRect(client, ColorRefToArgb(m_backColor));
            canvas.DrawImage(m_bkImage.get(), CRect(0, 0, m_bkImage->GetWidth(), m_bkImage->GetHeight()));
        }
        return;
    }
    // Without an image: a frame-colour edge one pixel wide with the back colour inside.
    canvas.ClearRect(client, ColorRefToArgb(m_frameColor, 254));
    CRect inner = client;
    inner.DeflateRect(1, 1);
    canvas.ClearRect(inner, ColorRefToArgb(m_backColor, 254));
}

namespace {

// Whether every edge of rc falls between device pixels of the canvas: only
// then does a paint limited to rc replace whole pixels (at a scale of 1.5 an
// odd edge cuts pixels in half, and what a half-covered pixel shows depends
// on everything drawn into it).
bool OnDevicePixels(const MCanvas& canvas, const CRect& rc) {
    const double s = canvas.Scale();
    for (const int v : {rc.left, rc.top, rc.right, rc.bottom})
        if (v * s != std::floor(v * s)) return false;
    return true;
}

}  // namespace

// Finds the topmost visible opaque control whose rect contains the whole clip. It also reports,
// through coveredAbove, whether anything painted later meets the clip.
MControl* PaintManager::FindOpaqueFloor(const MCanvas& canvas, const CRect& clip, bool& coveredAbove) {
    coveredAbove = false;
    if (m_layered || clip.IsRectEmpty() || !OnDevicePixels(canvas, clip)) return nullptr;
    MControl* floor = nullptr;
    // In paint order, so the last one found is the topmost; what comes after
    // it over the area is drawn over it.
    auto visit = [&](auto& self, MControl* c) -> void {
        if (!c->IsVisible()) return;
        const CRect r = c->GetRect();
        if (c->IsOpaque() && r.left <= clip.left && r.top <= clip.top && r.right >= clip.right &&
            r.bottom >= clip.bottom) {
            // A later covering control becomes the new floor and clears coveredAbove, because what
            // lay above the old floor now lies below the new one.
            floor = c;
            coveredAbove = false;
        } else if (CRect o; floor && o.IntersectRect(r, clip)) {
            coveredAbove = true;
        }
        // A panel whose content is larger than itself draws its children
        // into a canvas of its own, moved by the scroll and cut to the panel:
        // none of them is a floor of the window's canvas.
        if (const auto* panel = dynamic_cast<const MPanel*>(c); panel && panel->ScrollsContent()) return;
        // Children follow their parent in paint order, so a child that covers the clip takes the
        // floor from its parent.
        std::lock_guard guard(c->GetControlsLock());
        for (MControl* child : c->GetControls()) self(self, child);
    };
    {
        std::lock_guard guard(m_areasLock);
        for (MControl* c : m_areas) visit(visit, c);
    }
    {
        std::lock_guard guard(m_controlsLock);
        for (MControl* c : m_controls) visit(visit, c);
    }
    // The caret, the tip and the overlay message are drawn last.
    CRect o;
    if ((m_caretShown && o.IntersectRect(m_caretRect, clip)) ||
        (m_tipOverlay && o.IntersectRect(m_tipOverlayRect, clip)) ||
        (m_overlayAlpha > kOverlayVisibleAlpha && o.IntersectRect(m_overlayRect, clip)))
        coveredAbove = true;
    return floor;
}

void PaintManager::DrawControls(HDC hdc, const CRect& clip) {
    {
        std::lock_guard guard(m_areasLock);
        for (size_t i = 0; i < m_areas.size(); ++i) m_areas[i]->Draw(hdc, clip);
    }
    {
        std::lock_guard guard(m_controlsLock);
        for (size_t i = 0; i < m_controls.size(); ++i) m_controls[i]->Draw(hdc, clip);
    }
}

// Paints into a caller's canvas. windowBuffer false leaves the shown-buffer record untouched.
void PaintManager::PaintTo(MCanvas& canvas, const CRect& clip) {
    Paint(canvas, clip, false);
}

// Returns the rect actually painted, which may have grown to the floor's whole visible rect.
CRect PaintManager::Paint(MCanvas& canvas, const CRect& area, bool windowBuffer) {
    const CRect client(0, 0, canvas.Width(), canvas.Height());
    CRect clip = area;
    // The canvas itself is the HDC handed to the controls' Draw calls.
    HDC hdc = &canvas;
    // Where one opaque control covers the whole area, nothing under it is
    // drawn: neither the window's background nor the controls beneath it
    // (the preview of the keyboard picture repaints sixty times a second).
    // On the window's own buffer, where the control is known to show
    // already, it may draw only what changed.
    bool coveredAbove = false;
    MControl* floor = FindOpaqueFloor(canvas, clip, coveredAbove);
    // Popups drawn inside the window are laid into its buffer by the
    // platform, unseen here: with them nothing is known of the buffer.
    const bool sameBuffer = windowBuffer && !Platform::PopupsAsOverlays() && &canvas == m_shownCanvas &&
                            CSize(canvas.PixelWidth(), canvas.PixelHeight()) == m_shownCanvasSize;
    // shown stays empty unless the same floor was last drawn whole over a rect containing this
    // clip, on this very buffer at this size. Only then may the floor draw just what changed.
    CRect shown;
    if (floor && sameBuffer && floor == m_shownFloor && m_shownRect.left <= clip.left && m_shownRect.top <= clip.top &&
        m_shownRect.right >= clip.right && m_shownRect.bottom >= clip.bottom)
        shown = m_shownRect;
    // A floor that draws its changes in place but must be drawn anew here
    // is drawn whole: otherwise the buffer is known to show it only over
    // this area, and its next changes, elsewhere on it, would each be drawn
    // anew too (a bar sweeping across the keyboard picture).
    if (floor && shown.IsRectEmpty() && !coveredAbove && windowBuffer && !Platform::PopupsAsOverlays() &&
        floor->DrawsChangesInPlace()) {
        // The clip grows to the floor's visible rect only if the floor is still the floor there
        // with nothing above it. For example, a 20 by 20 change on a 600 by 200 picture repaints
        // all 600 by 200 once, and later changes then find it shown.
        CRect whole;
        whole.IntersectRect(floor->GetRect(), client);
        bool wholeCovered = false;
        if (whole != clip && FindOpaqueFloor(canvas, whole, wholeCovered) == floor && !wholeCovered) clip = whole;
    }
    // The clip is pushed on the canvas state so nothing drawn below leaves it; Restore pops it at
    // the end.
    canvas.Save();
    canvas.IntersectClip(clip);
    bool painted = false;
    bool kept = false;
    if (floor) {
        PaintFloor above(floor, shown);
        DrawControls(hdc, clip);
        // Whether this pass counts as painted comes from the PaintFloor scope. When it does not,
        // the full pass below runs.
        painted = above.Reached();
        kept = above.KeptShown();
    }
    if (windowBuffer) {
        // What the buffer is known to hold: the floor's drawing alone, over
        // the area it last drew whole (or over the area it kept up to date).
        CRect o;
        // The record is set only when the floor drew with nothing above it. If the floor kept an
        // existing record, that record stays as it was.
        if (painted && !coveredAbove) {
            if (!kept) {
                m_shownFloor = floor;
                m_shownRect = clip;
                m_shownCanvas = &canvas;
                m_shownCanvasSize = CSize(canvas.PixelWidth(), canvas.PixelHeight());
            }
        } else if (!sameBuffer || o.IntersectRect(m_shownRect, clip)) {
            m_shownFloor = nullptr;
            m_shownRect.SetRectEmpty();
        }
    }
    // Full pass: background, then every control. A layered window clears the clip first, and its
    // controls get the whole client as their clip.
    if (!painted) {
        const PaintFloor everything(nullptr);
        if (m_layered) canvas.ClearRect(clip, 0);
        DrawBackground(canvas, client);
        DrawControls(hdc, m_layered ? client : clip);
    }
    // The caret, the tip and the overlay go on top on both paths, inside the clip.
    DrawCaret(hdc, clip);
    if (m_tipOverlay) MTipWindow::Paint(canvas, m_tipOverlayRect, m_tooltipText);
    if (m_overlayAlpha > kOverlayVisibleAlpha && !m_overlayText.IsEmpty()) DrawOverlay(canvas);
    canvas.Restore();
    return clip;
}

void PaintManager::OnPaint() {
    // Queued off-thread updates are applied first, so their invalidations join this paint.
    ApplyQueuedUpdates();
    if (Platform::IsIconic(m_hwnd)) return;
    CRect update;
    MCanvas* back = Platform::BeginPaint(m_hwnd, update);
    if (!back || update.IsRectEmpty()) return;
    const CRect painted = Paint(*back, update, true);
    // The layered flag and the back colour with its alpha byte masked off are passed to the
    // platform after each paint.
    Platform::SetLayered(m_hwnd, m_layered != 0, ColorRefToArgb(m_backColor) & 0xFFFFFFu);
    // Presents only what was painted; the rate cap (one paint per interval)
    // is the loop's, so nothing sleeps here.
    Platform::EndPaint(m_hwnd, painted);
}

void PaintManager::DrawOverlay(MCanvas& canvas) {
    const CRect& rc = m_overlayRect;
    // The alpha is clamped to 0..255 and applied to the frame, the fill and the text.
    const auto alpha = static_cast<uint8_t>(std::clamp(m_overlayAlpha, 0, 255));
    canvas.FillRect(rc, ColorRefToArgb(0xE6E6E6, alpha));
    CRect inner = rc;
    inner.DeflateRect(2, 2);
    canvas.FillRect(inner, ColorRefToArgb(0xFEFEFE, alpha));
    MFont font{Manager::GetFontName(), 12, FontStyleRegular};
    const ARGB text = ColorRefToArgb(0x050505, alpha);
    // Without progress, one left-aligned line sits in a 190 by 50 box. With progress, a centred
    // title fills the top 30 pixels and a bar sits 15 pixels above the bottom.
    if (m_progress <= 0 && m_targetProgress <= 0) {
        canvas.DrawString(m_overlayText, CRect(rc.left + 5, rc.top + 5, rc.left + 195, rc.top + 55), font, text,
                          kAlignLeft, kAlignVCenter, kTextNoWrap);
        return;
    }
    canvas.DrawString(m_overlayText, CRect(rc.left + 5, rc.top + 5, rc.right - 5, rc.top + 35), font, text,
                      kAlignCenter, kAlignVCenter, kTextNoWrap);
    canvas.DrawLine(rc.left + 10, rc.bottom - 15, rc.right - 20, rc.bottom - 15, 0xC8C8C8C8, 1.0);
    // The bar width scales m_progress over the width minus 20. For example, in a 400-wide overlay,
    // 50 percent gives 50 * 380 / 100 = 190 pixels.
    const int width = m_progress * (rc.Width() - 20) / 100;
    canvas.FillRect(CRect(rc.left + 10, rc.bottom - 16, rc.left + 10 + width, rc.bottom - 13), 0xFEFFE100);
}

// ---- Mouse, keys and focus ----

int PaintManager::OnMouseMove(unsigned flags, CPoint pt) {
    if (!m_tracking) m_tracking = 1;  // leave notifications always arrive
    // WM_MOUSEHOVER once the pointer rests for the hover delay (one shot).
    Platform::KillTimer(m_hwnd, kTimerHover);
    Platform::SetTimer(m_hwnd, kTimerHover, kHoverDelayMs);
    // The current hover control keeps the move while the point is inside it and it still accepts
    // the mouse. Otherwise its tooltip is cleared and a new hover is sought.
    if (m_hover) {
        if (m_hover->PtInRect(pt) && m_hover->OnCheckMouseResponse(flags, pt) && m_tracking) {
            m_hover->OnMouseMove(flags, pt);
            return 1;
        }
        ClearTooltip();
    }
    if ((m_pressed[0] || m_pressed[1]) && m_hover) {
        // The press that started on the hover control keeps it.
        m_hover->OnMouseMove(flags, pt);
        return 1;
    }
    if (!m_tracking) {
        m_hover = nullptr;
        return 0;
    }
    MControl* previous = m_hover;
    MControl* found = nullptr;
    std::lock_guard guard(m_controlsLock);
    // Every top-level control sees the move, and the last one in list order that holds the point
    // and responds becomes the hover. The index check skips a control that left the list during
    // its own call.
    for (size_t i = 0; i < m_controls.size(); ++i) {
        MControl* c = m_controls[i];
        c->OnMouseMove(flags, pt);
        if (i < m_controls.size() && m_controls[i] == c && c->PtInRect(pt) && c->GetRresponse()) found = c;
    }
    m_hover = found;
    (void)previous;
    return 1;
}

unsigned PaintManager::HitTest(CPoint pt) {
    // Only with window drag on does empty space count as caption, so the platform moves the
    // window. Any visible, responsive control under the point keeps it client area.
    if (!m_wndDrag) return HTCLIENT;
    std::lock_guard guard(m_controlsLock);
    for (MControl* c : m_controls)
        if (c->IsVisible() && c->GetRresponse() && c->PtInRect(pt)) return HTCLIENT;
    return HTCAPTION;
}

int PaintManager::OnMouseLeave() {
    Platform::KillTimer(m_hwnd, kTimerHover);
    ClearTooltip();
    m_tracking = 0;
    // While a button is held, the hover is kept so the release still reaches it. Otherwise the
    // control gets a move at (-1, -1) to see the pointer gone.
    if (!m_pressed[0] && !m_pressed[1] && m_hover) {
        MControl* hover = m_hover;
        m_hover = nullptr;
        hover->OnMouseMove(0, CPoint(-1, -1));
    }
    return 1;
}

int PaintManager::OnMouseWheel(unsigned, int delta, CPoint screenPt) {
    // The screen point is made client-relative. Each notch is offered to the hover control first
    // and then to the top-level controls in order until one takes it. direction is 0 for positive
    // deltas and 1 otherwise.
    CPoint pt = screenPt;
    if (m_window) m_window->ScreenToClient(pt);
    HideTooltipWindow();
    const int steps = delta / kWheelDelta;
    const unsigned direction = steps <= 0 ? 1 : 0;
    int taken = 0;
    for (int i = 0; i < std::abs(steps); ++i) {
        if (m_hover && m_hover->OnScroll(1, direction, pt)) {
            taken = 1;
            continue;
        }
        std::lock_guard guard(m_controlsLock);
        for (size_t k = 0; k < m_controls.size(); ++k)
            if (m_controls[k]->OnScroll(1, direction, pt)) {
                taken = 1;
                break;
            }
    }
    return taken;
}

namespace {

// The control a child was created in, or null at the top of the window.
MControl* ParentControl(const MControl* c) {
    return dynamic_cast<MControl*>(c->GetParantObject());
}

// True when c is the ancestor or lies anywhere below it along the parent chain; a null c gives
// false.
bool IsSelfOrAncestor(const MControl* ancestor, const MControl* c) {
    for (; c; c = ParentControl(c))
        if (c == ancestor) return true;
    return false;
}

size_t ButtonIndex(MouseButton button) {
    return button == MouseButton::Left ? 0 : 1;
}

}  // namespace

int PaintManager::OnButtonDown(MouseButton button, unsigned flags, CPoint pt) {
    const size_t b = ButtonIndex(button);
    // A fresh press clears this button's double-click flag.
    m_dblClk[b] = 0;
    HideTooltipWindow();
    // A press elsewhere takes the focus away; a press inside the focused
    // control's own top-level control leaves it to that control's routing,
    // unless that control lets it through (a page's background).
    MControl* hover = m_hover;
    const bool taken = hover && hover->IsVisible() && hover->GetRresponse() && hover->PtInRect(pt) &&
                       hover->OnCheckMouseResponse(flags, pt);
    // For example, with the focus on an edit inside a page, a press on that page keeps the focus,
    // while a press on another control or on empty space clears it.
    if (m_focus && !(taken && IsSelfOrAncestor(hover, m_focus))) SetFocusControl(nullptr);
    if (taken) {
        m_pressed[b] = 1;
        // The pressed control takes the focus unless it already contains it.
        if (!IsSelfOrAncestor(hover, m_focus)) SetFocusControl(hover);
        hover->OnButtonDown(button, flags, pt);
        // Capture is taken only if the handler left this control as hover and it still accepts the
        // mouse here.
        if (!m_captured && m_hover == hover && hover->OnCheckMouseResponse(flags, pt)) SetCapture();
        return 1;
    }
    // A left press on nothing starts a caption drag on windows that allow it. Capture is released
    // first so the platform's move gets the mouse.
    if (button == MouseButton::Left && m_wndDrag) {
        ReleaseCapture();
        SendMessageW(WM_NCLBUTTONDOWN, HTCAPTION, MakePointLParam(pt.x, pt.y));
    }
    return 1;
}

int PaintManager::OnButtonUp(MouseButton button, unsigned flags, CPoint pt) {
    // Any release ends the capture.
    ReleaseCapture();
    m_pressed[ButtonIndex(button)] = 0;
    MControl* hover = m_hover;
    if (!hover) return 0;
    if (hover->IsVisible() && hover->GetRresponse()) {
        const CRect before = hover->GetRect();
        hover->OnButtonUp(button, flags, pt);
        // The rect from before the call is used because the handler may move or resize the
        // control. A release outside it drops the hover.
        if (!before.PtInRect(pt) && m_hover == hover) m_hover = nullptr;
    } else {
        m_hover = nullptr;
    }
    return 1;
}

int PaintManager::OnButtonDblClk(MouseButton button, unsigned flags, CPoint pt) {
    // Marks the double click and passes it to the hover control, with the same hover rule as a
    // release.
    m_dblClk[ButtonIndex(button)] = 1;
    MControl* hover = m_hover;
    if (hover && hover->IsVisible() && hover->GetRresponse()) {
        const CRect before = hover->GetRect();
        hover->OnButtonDblClk(button, flags, pt);
        if (!before.PtInRect(pt) && m_hover == hover) m_hover = nullptr;
    }
    return 1;
}

template <typename Fn>
int PaintManager::RouteToFocus(Fn&& offer) {
    // Offers the event to the focused control and then to each ancestor in turn, skipping hidden,
    // disabled or unresponsive ones. The first that takes it ends the walk; if none does, the
    // result is 0.
    for (MControl* c = m_focus; c; c = ParentControl(c)) {
        if (!c->IsVisible() || !c->IsEnabled() || !c->GetRresponse()) continue;
        if (offer(c)) return 1;
    }
    return 0;
}

int PaintManager::OnKeyDown(unsigned key, unsigned repeat) {
    const unsigned flags = Platform::GetModifierFlags();
    if (RouteToFocus([&](MControl* c) { return c->OnFocusKeyDown(key, repeat, flags); })) return 1;
    // Tab or Shift+Tab that the focus did not take moves the focus forward or back; other
    // modifiers leave Tab alone. Returns 1 only if the focus actually moved.
    if (key == VK_TAB && (flags == MF_NONE || flags == MF_SHIFT)) return StepFocus(flags == MF_NONE) ? 1 : 0;
    return 0;
}

int PaintManager::OnChar(unsigned ch) {
    const unsigned flags = Platform::GetModifierFlags();
    return RouteToFocus([&](MControl* c) { return c->OnControlChar(ch, flags); });
}

int PaintManager::OnImeComposition(const ImeComposition& composition) {
    return RouteToFocus([&](MControl* c) { return c->OnControlImeComposition(composition); });
}

void PaintManager::SetTextInputRect(const CRect& rc) {
    Platform::SetTextInputRect(m_hwnd, rc);
}

MControl* PaintManager::StepFocus(bool forward) {
    MControl* next = forward ? GetNextFocusableControl() : GetPrevFocusableControl();
    if (!next || next == m_focus) return nullptr;
    SetFocusControl(next);
    return next;
}

int PaintManager::OnNcActivate(int active) {
    m_active = active;
    // On deactivation, tracking and capture end and the hover control is told the pointer left. A
    // held button is released to it at (-1, -1), with left preferred if both are held; otherwise
    // it gets a move there.
    if (!active) {
        m_tracking = 0;
        ReleaseCapture();
        m_dblClk[0] = 0;
        MControl* hover = m_hover;
        m_hover = nullptr;
        if (hover) {
            if (m_pressed[0] || m_pressed[1]) {
                const MouseButton button = m_pressed[0] ? MouseButton::Left : MouseButton::Right;
                m_pressed[0] = m_pressed[1] = 0;
                hover->OnButtonUp(button, 0, CPoint(-1, -1));
            } else {
                hover->OnMouseMove(0, CPoint(-1, -1));
            }
        }
    }
    Invalidate();
    return 1;
}

int PaintManager::PreTranslateMessage(MSG*) {
    // Tab reaches the focused control first (OnKeyDown moves the focus when
    // the control leaves it), so nothing is taken here.
    return 0;
}

void PaintManager::SetFocusControl(MControl* ctrl) {
    if (ctrl == m_focus) return;
    MControl* old = m_focus;
    // m_focus is set before the old control is told, so its handler sees the new focus. The new
    // control is told only if no handler has moved the focus meanwhile.
    m_focus = ctrl;
    if (old) old->SetControlFocus(0);
    if (ctrl && m_focus == ctrl) ctrl->SetControlFocus(1);
    // An input method runs only while an editable control holds the focus.
    const bool text = m_focus && m_focus->IsTextInput();
    // Text input stops only when the old focus took text and the new one does not.
    if (text)
        Platform::StartTextInput(m_hwnd);
    else if (old && old->IsTextInput())
        Platform::StopTextInput(m_hwnd);
}

std::vector<MControl*> PaintManager::TabOrder() {
    std::vector<MControl*> order;
    // Depth first in paint order: a control precedes its children, and a hidden or disabled
    // control hides its whole subtree. Child lists are copied under their lock, so the walk itself
    // runs unlocked. Areas take no part.
    auto walk = [&](auto&& self, std::vector<MControl*> list) -> void {
        for (MControl* c : list) {
            if (!c->IsVisible() || !c->IsEnabled()) continue;
            if (c->IsTabStop()) order.push_back(c);
            std::vector<MControl*> children;
            {
                std::lock_guard guard(c->GetControlsLock());
                children = c->GetControls();
            }
            self(self, children);
        }
    };
    std::vector<MControl*> top;
    {
        std::lock_guard guard(m_controlsLock);
        top = m_controls;
    }
    walk(walk, top);
    return order;
}

MControl* PaintManager::GetNextFocusableControl() {
    const std::vector<MControl*> order = TabOrder();
    if (order.empty()) return nullptr;
    auto at = std::find(order.begin(), order.end(), m_focus);
    // The order wraps. With the focus not in the order, or on the last entry, the first comes
    // next; for example, order A, B, C with focus on C gives A.
    if (at == order.end() || at + 1 == order.end()) return order.front();
    return *(at + 1);
}

MControl* PaintManager::GetPrevFocusableControl() {
    const std::vector<MControl*> order = TabOrder();
    if (order.empty()) return nullptr;
    auto at = std::find(order.begin(), order.end(), m_focus);
    // The mirror case: from A, or with no focus in the order, the previous control is C.
    if (at == order.end() || at == order.begin()) return order.back();
    return *(at - 1);
}

// ---- Window messages ----

LRESULT PaintManager::OnWindowMessage(unsigned msg, WPARAM wParam, LPARAM lParam) {
    // Counts nested messages. The guard's EndDispatch runs on every return below and frees the
    // graveyard when the outermost message ends.
    ++m_dispatchDepth;
    struct DepthGuard {
        PaintManager* pm;
        ~DepthGuard() { pm->EndDispatch(); }
    } depthGuard{this};
    // Queued off-thread updates are applied before any handler sees the message.
    ApplyQueuedUpdates();
    // Keyboard input is routed to the focus below, never offered to every
    // control.
    const bool keyboard = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN || msg == WM_KEYUP || msg == WM_SYSKEYUP ||
                          msg == WM_CHAR || msg == WM_IME_COMPOSITION;
    // Non-keyboard messages go to each top-level control first. The first control to take one ends
    // handling with 0.
    if (!keyboard) {
        std::lock_guard guard(m_controlsLock);
        for (size_t i = 0; i < m_controls.size(); ++i)
            if (m_controls[i]->OnWindowMessage(msg, wParam, lParam)) return 0;
    }
    // Mouse messages carry the point in lParam and the button and modifier flags in wParam's low
    // word.
    const CPoint pt = PointFromLParam(lParam);
    const unsigned flags = static_cast<unsigned>(wParam & 0xFFFF);
    switch (msg) {
        case WM_PAINT:
            OnPaint();
            return 1;
        case WM_SIZE:
            // wParam 1: minimised.
            OnWindowShown(wParam != 1 && Platform::IsWindowVisible(m_hwnd));
            return 1;
        case WM_CREATE:
        case WM_DESTROY:
        case WM_MOUSEHOVER:
            return 1;
        case WM_CHAR:
            return OnChar(static_cast<unsigned>(wParam));
        case WM_IME_COMPOSITION:
            // lParam points at the composition; a null pointer is ignored.
            return lParam ? OnImeComposition(*reinterpret_cast<const ImeComposition*>(lParam)) : 0;
        case WM_NCDESTROY:
            // Teardown on the window's last message.
            DestroyData();
            return 1;
        case WM_SHOWWINDOW:
            OnWindowShown(wParam != 0 && !Platform::IsIconic(m_hwnd));
            return 0;
        case WM_NCACTIVATE:
            return OnNcActivate(static_cast<int>(wParam));
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            // Bit 30: the key was already down (autorepeat).
            return OnKeyDown(static_cast<unsigned>(wParam), (lParam & (1L << 30)) ? 2U : 1U);
        case WM_KEYUP:
        case WM_SYSKEYUP:
            return OnKeyUp(static_cast<unsigned>(wParam));
        case WM_COMMAND:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:
            if (lParam) return 0;
            return 0;
        case WM_TIMER:
            OnTimer(static_cast<unsigned>(wParam));
            return 1;
        case WM_MOUSEMOVE:
            return OnMouseMove(flags, pt);
        case WM_MOUSELEAVE:
            return OnMouseLeave();
        case WM_MOUSEWHEEL:
            // The wheel delta is the signed high word of wParam.
            return OnMouseWheel(flags, static_cast<int16_t>((wParam >> 16) & 0xFFFF), pt);
        case WM_LBUTTONDOWN:
            return OnLButtonDown(flags, pt);
        case WM_LBUTTONUP:
            return OnLButtonUp(flags, pt);
        case WM_LBUTTONDBLCLK:
            return OnLButtonDblClk(flags, pt);
        case WM_RBUTTONDOWN:
            return OnRButtonDown(flags, pt);
        case WM_RBUTTONUP:
            return OnRButtonUp(flags, pt);
        case WM_RBUTTONDBLCLK:
            return OnRButtonDblClk(flags, pt);
        case WM_DROPFILES: {
            // The path belongs to the message and is deleted here whether or not drops are
            // enabled.
            auto* path = reinterpret_cast<CString*>(lParam);
            if (path && m_dropEnabled) OnDrop(*path);
            delete path;
            return 1;
        }
        default:
            return 0;
    }
}

void PaintManager::EndDispatch() {
    // Only the outermost dispatch frees deferred controls. The list is swapped out before
    // deleting, so destructors do not disturb the loop.
    if (--m_dispatchDepth > 0) return;
    std::vector<MControl*> dead;
    dead.swap(m_graveyard);
    for (MControl* c : dead) delete c;
}

void PaintManager::OnDestroyMessage(HWND hwnd) {
    // Only this manager's own window triggers teardown.
    if (hwnd == m_hwnd) DestroyData();
}

// ---- Control timers and animation ----

unsigned PaintManager::NextWindowTimerId() {
    // Ids in use are skipped too, so two records never share a platform id.
    for (int tries = 0; tries < static_cast<int>(kWindowTimerIdModulo); ++tries) {
        // Ids cycle through 1..239, skipping 0 and the three overlay ids. After 240 tries with
        // every id taken, 0 means none is free.
        m_timerCounter = (m_timerCounter + 1) % kWindowTimerIdModulo;
        const unsigned id = m_timerCounter;
        if (id == 0 || id == kTimerMessageHold || id == kTimerOverlayFade || id == kTimerProgressRun) continue;
        const bool used = std::any_of(m_windowTimers.begin(), m_windowTimers.end(),
                                      [&](const WindowTimerRecord& r) { return r.timerId == id; });
        if (!used) return id;
    }
    return 0;
}

int PaintManager::SetTimer(MControl* ctrl, unsigned key, unsigned elapseMs) {
    std::lock_guard guard(m_timerLock);
    // There is one record per control and key. A running timer is left as it is and returns 0 with
    // its period unchanged. A stopped one restarts on its old id with the new period. A new pair
    // gets a fresh id, and 1 means a timer was started.
    for (auto& r : m_windowTimers) {
        if (r.ctrl != ctrl || r.key != key) continue;
        if (!r.stopped) return 0;
        if (!Platform::SetTimer(m_hwnd, r.timerId, elapseMs)) return 0;
        r.stopped = false;
        return 1;
    }
    const unsigned id = NextWindowTimerId();
    if (id == 0 || !Platform::SetTimer(m_hwnd, id, elapseMs)) return 0;
    m_windowTimers.push_back({key, id, false, ctrl});
    return 1;
}

int PaintManager::KillTimer(MControl* ctrl, unsigned key) {
    std::lock_guard guard(m_timerLock);
    for (auto& r : m_windowTimers)
        if (r.ctrl == ctrl && r.key == key && !r.stopped) {
            // The record stays, marked stopped, so a later SetTimer reuses its id.
            Platform::KillTimer(m_hwnd, r.timerId);
            r.stopped = true;
            return 1;
        }
    return 0;
}

void PaintManager::KillTimer(MControl* ctrl) {
    std::lock_guard guard(m_timerLock);
    // Drops every record of the control, whether running or stopped.
    for (const auto& r : m_windowTimers)
        if (r.ctrl == ctrl) Platform::KillTimer(m_hwnd, r.timerId);
    m_windowTimers.erase(std::remove_if(m_windowTimers.begin(), m_windowTimers.end(),
                                        [&](const WindowTimerRecord& r) { return r.ctrl == ctrl; }),
                         m_windowTimers.end());
}

void PaintManager::ClearTimers() {
    std::lock_guard guard(m_timerLock);
    for (const auto& r : m_windowTimers) Platform::KillTimer(m_hwnd, r.timerId);
    m_windowTimers.clear();
}

void PaintManager::OnTimer(unsigned id) {
    switch (id) {
        case kTimerHover: {
            // Hover fires once. The timer is killed, and WM_MOUSEHOVER is sent with the pointer in
            // client coordinates, where the controls may take it.
            Platform::KillTimer(m_hwnd, kTimerHover);
            CPoint pt = Platform::GetPointerPos();
            if (m_window) m_window->ScreenToClient(pt);
            SendMessageW(WM_MOUSEHOVER, Platform::GetModifierFlags(), MakePointLParam(pt.x, pt.y));
            return;
        }
        case kTimerTooltipDelay:
            Platform::KillTimer(m_hwnd, kTimerTooltipDelay);
            ShowTooltipWindow();
            return;
        case kTimerCaretBlink:
            m_caretPhase = !m_caretPhase;
            InvalidateRect(m_caretRect);
            // Once the user has left the field alone for a while the caret
            // stays on and the timer stops, so an idle window sleeps.
            if (++m_caretBlinks >= kCaretBlinksWhileActive && m_caretPhase) {
                Platform::KillTimer(m_hwnd, kTimerCaretBlink);
                m_caretBlinking = false;
            }
            return;
        case kTimerMessageHold:
            // When the hold ends the overlay starts to fade.
            Platform::KillTimer(m_hwnd, kTimerMessageHold);
            Platform::SetTimer(m_hwnd, kTimerOverlayFade, kFadeStepMs);
            return;
        case kTimerOverlayFade:
            m_overlayAlpha -= kFadeStep;
            // Below 20 the overlay is hidden and progress reset. The whole window is invalidated
            // as well as the overlay rect.
            if (m_overlayAlpha < kFadeEnd) {
                m_overlayAlpha = 0;
                m_progress = 0;
                Platform::KillTimer(m_hwnd, kTimerOverlayFade);
                Invalidate();
            }
            InvalidateRect(m_overlayRect);
            return;
        case kTimerProgressRun:
            // Progress steps by 2 toward the target, with a negative target counting as 0.
            // Reaching 100 starts the fade.
            m_progress = std::min(m_progress + kProgressStep, std::max(m_targetProgress, 0));
            if (m_progress >= m_targetProgress) Platform::KillTimer(m_hwnd, kTimerProgressRun);
            InvalidateRect(m_overlayRect);
            if (m_progress >= 100) Platform::SetTimer(m_hwnd, kTimerOverlayFade, kFadeStepMs);
            return;
        default:
            break;
    }
    // Any other id is a control timer. Each running record with that platform id gets its own key.
    std::vector<std::pair<MControl*, unsigned>> targets;
    {
        std::lock_guard guard(m_timerLock);
        for (const auto& r : m_windowTimers)
            if (r.timerId == id && !r.stopped && r.ctrl) targets.emplace_back(r.ctrl, r.key);
        for (const auto& [c, key] : targets) c->OnWindowTimer(key);
    }
}

void PaintManager::OnWindowShown(bool shown) {
    m_windowShown = shown;
    // The animation timer is paused while the window is hidden or minimised.
    if (m_animTimerId) PauseTimer(m_animTimerId, !shown);
}

unsigned PaintManager::SetMTimer(unsigned period) {
    m_animPeriod = period;
    m_animTimerId = RKTimer::SetTimer(period, CString(), 0);
    // A timer started while the window is hidden starts paused.
    if (m_animTimerId && !m_windowShown) PauseTimer(m_animTimerId, true);
    return m_animTimerId;
}

void PaintManager::KillMTimer(unsigned id) {
    RKTimer::KillTimer(id);
    if (id == m_animTimerId) m_animTimerId = 0;
}

void PaintManager::KillMTimer() {
    if (m_animTimerId) RKTimer::KillTimer(m_animTimerId);
    m_animTimerId = 0;
}

void PaintManager::AddMTimer(MControl* ctrl) {
    if (!ctrl) return;
    std::lock_guard guard(m_animLock);
    m_animList.push_back(ctrl);
}

void PaintManager::DeleteFSTimer(MControl* ctrl) {
    std::lock_guard guard(m_animLock);
    auto it = std::find(m_animList.begin(), m_animList.end(), ctrl);
    if (it != m_animList.end()) m_animList.erase(it);
}

void PaintManager::OnMTimer(unsigned id) {
    // Ticks only for the current animation id. A control runs when its timer is on and both it and
    // its parent are visible. The lock is held through the calls, and ForgetControl waits on it.
    if (id == 0 || id != m_animTimerId) return;
    std::lock_guard guard(m_animLock);
    for (size_t i = 0; i < m_animList.size(); ++i) {
        MControl* c = m_animList[i];
        if (c->IsRunTimer() && c->IsVisible() && c->IsParentVisible()) c->OnTimer();
    }
}

// ---- Overlay ----

void PaintManager::SetMessage(const CString& text, CRect rc, MsgLevel level) {
    // A new message cancels any hold or fade and shows at full alpha for 3 seconds before fading.
    Platform::KillTimer(m_hwnd, kTimerMessageHold);
    Platform::KillTimer(m_hwnd, kTimerOverlayFade);
    m_overlayAlpha = 255;
    m_overlayText = text;
    m_overlayLevel = level;
    // Progress is cleared so DrawOverlay uses the plain message layout.
    m_progress = 0;
    m_targetProgress = 0;
    m_overlayRect = rc;
    InvalidateRect(rc);
    Platform::SetTimer(m_hwnd, kTimerMessageHold, kMessageHoldMs);
}

void PaintManager::SetProgress(int percent, const CString& text, CRect rc) {
    // A repeated target is ignored.
    if (percent == m_targetProgress) return;
    if (percent < 5) Platform::KillTimer(m_hwnd, kTimerOverlayFade);
    m_overlayAlpha = 255;
    m_overlayText = text;
    m_targetProgress = percent;
    // An empty rect places the bar across the client's bottom, from 60 to 2 pixels above the
    // bottom edge.
    if (rc.IsRectEmpty()) {
        CRect client;
        GetClientRect(client);
        rc = CRect(client.left, client.bottom - 60, client.right, client.bottom - 2);
    }
    m_overlayRect = rc;
    // A step under 6 jumps straight to the target; for example, 40 to 44 jumps and 40 to 50
    // animates through the progress timer. A jump above 99 starts the fade.
    if (m_targetProgress - m_progress < 6) {
        m_progress = m_targetProgress;
        InvalidateRect(rc);
        if (m_progress > 99) Platform::SetTimer(m_hwnd, kTimerOverlayFade, kFadeStepMs);
    } else {
        Platform::SetTimer(m_hwnd, kTimerProgressRun, kProgressStepMs);
    }
}

// ---- Tooltip ----

void PaintManager::SetTooltip(const CString& text, CRect) {
    if (text.IsEmpty()) {
        ClearTooltip();
        return;
    }
    // The tip appears once the pointer has rested on the control for the
    // hover delay; a new text restarts the wait.
    HideTooltipWindow();
    m_tooltipText = text;
    m_tooltipActive = true;
    Platform::SetTimer(m_hwnd, kTimerTooltipDelay, kTooltipDelayMs);
}

void PaintManager::ClearTooltip() {
    m_tooltipText.Empty();
    m_tooltipActive = false;
    m_tooltipOwner = 0;
    HideTooltipWindow();
}

void PaintManager::HideTooltipWindow() {
    // Also cancels a pending show, so a tip that was waiting does not appear.
    Platform::KillTimer(m_hwnd, kTimerTooltipDelay);
    if (m_tipOverlay) {
        m_tipOverlay = false;
        InvalidateRect(m_tipOverlayRect);
    }
    if (m_tipWindow) m_tipWindow->ShowWindow(SW_HIDE);
}

bool PaintManager::IsTooltipShown() const {
    return m_tipOverlay || (m_tipWindow && m_tipWindow->IsWindowVisible());
}

CRect PaintManager::GetTooltipWindowRect() const {
    // Both tip kinds report in screen coordinates; with no tip the rect is empty.
    CRect rc;
    if (m_tipOverlay) {
        rc = m_tipOverlayRect;
        if (m_window) m_window->ClientToScreen(rc);
    } else if (m_tipWindow) {
        m_tipWindow->GetWindowRect(rc);
    }
    return rc;
}

void PaintManager::ShowTooltipWindow() {
    if (!Platform::IsWindow(m_hwnd) || m_tooltipText.IsEmpty()) return;
    // Below and right of the pointer (clear of the cursor), flipped and
    // kept on the display.
    if (Platform::PopupsAsOverlays()) {
        // Drawn inside this window, kept inside it.
        CPoint pt = Platform::GetPointerPos();
        if (m_window) m_window->ScreenToClient(pt);
        const CRect anchor(pt.x, pt.y, pt.x + kTooltipCursorGap, pt.y + kTooltipCursorGap);
        CRect client;
        GetClientRect(client);
        // PlacePopup sets the tip's measured size beside a 20 by 20 anchor at the pointer, inside
        // the client.
        m_tipOverlayRect = MWindow::PlacePopup(MTipWindow::Measure(m_tooltipText), anchor, client);
        m_tipOverlay = true;
        InvalidateRect(m_tipOverlayRect);
        return;
    }
    if (!m_tipWindow) m_tipWindow = std::make_unique<MTipWindow>();
    const CSize size = m_tipWindow->SetText(m_tooltipText);
    const CPoint pointer = Platform::GetPointerPos();
    const CRect anchor(pointer.x, pointer.y, pointer.x + kTooltipCursorGap, pointer.y + kTooltipCursorGap);
    const CRect where = MWindow::PlacePopup(size, anchor, Platform::GetWorkArea(m_hwnd));
    // The tip window is created on first show; if that fails, nothing is shown.
    if (!m_tipWindow->GetSafeHwnd() && !m_tipWindow->Create(m_hwnd, u"tooltip", 0, 0, where)) return;
    m_tipWindow->MoveWindow(&where);
    m_tipWindow->ShowWindow(SW_SHOWNOACTIVATE);
}

// ---- Background and images ----

MImage* PaintManager::LoadSkinImage(const CString& file) {
    auto image = MImage::FromFile(skin::SkinPath(file));
    if (!image) return nullptr;
    // m_imageStore owns the image until ClearImgResInfo, and callers keep only the raw pointer.
    m_imageStore.push_back(std::move(image));
    return m_imageStore.back().get();
}

int PaintManager::LoadBKImage(const CString& file) {
    m_bkImage = MImage::FromFile(skin::SkinPath(file));
    Invalidate();
    return m_bkImage != nullptr;
}

int PaintManager::LoadBKImage(unsigned resId, const CString& resType) {
    CString type = resType;
    // A resource id maps to res/<id>.<type> with the type lower-cased, so 120 and "PNG" give
    // res/120.png.
    m_bkImage = MImage::FromFile(skin::SkinPath(CString(u"res/") + CString::FromInt(resId) + u"." + type.MakeLower()));
    Invalidate();
    return m_bkImage != nullptr;
}

void PaintManager::SetBackMode(enumBackMode mode, int corner) {
    m_backMode = mode;
    // A negative corner clamps to 0.
    m_backCorner = std::max(0, corner);
}

ImgResInfo* PaintManager::AddImgResInfo(const char16_t* file, int count) {
    if (!file || !*file) return nullptr;
    std::lock_guard guard(m_imageLock);
    // The cache is keyed by file name, so a repeated name returns the first entry whatever count
    // it now asks for.
    auto it = m_imagesByName.find(CString(file));
    if (it != m_imagesByName.end()) return it->second.get();
    MImage* image = LoadSkinImage(CString(file));
    if (!image) return nullptr;
    auto info = std::make_unique<ImgResInfo>();
    info->image = image;
    info->count = std::max(1, count);
    // Frames split the width evenly, with count at least 1. A 96-pixel strip with count 3 gives
    // 32-pixel frames, and integer division drops any remainder.
    info->frameWidth = image->GetWidth() / info->count;
    info->frameHeight = image->GetHeight();
    info->name = file;
    ImgResInfo* raw = info.get();
    m_imagesByName[CString(file)] = std::move(info);
    return raw;
}

ImgResInfo* PaintManager::AddImgResInfo(unsigned resId, const CString& resType, int count, int fromApplication) {
    std::lock_guard guard(m_imageLock);
    // Application and library ids have separate caches, so one id can name two entries.
    auto& map = fromApplication ? m_imagesByAppId : m_imagesByLibId;
    auto it = map.find(resId);
    if (it != map.end()) return it->second.get();
    // Resources are PNG files named by id under the skin's res/ folder.
    CString type = resType;
    MImage* image = LoadSkinImage(CString(u"res/") + CString::FromInt(resId) + u"." + type.MakeLower());
    if (!image) return nullptr;
    auto info = std::make_unique<ImgResInfo>();
    info->image = image;
    info->count = std::max(1, count);
    info->frameWidth = image->GetWidth() / info->count;
    info->frameHeight = image->GetHeight();
    info->resId = resId;
    ImgResInfo* raw = info.get();
    map[resId] = std::move(info);
    return raw;
}

void PaintManager::ClearImgResInfo() {
    std::lock_guard guard(m_imageLock);
    // The info maps are cleared before the images they point into.
    m_imagesByName.clear();
    m_imagesByAppId.clear();
    m_imagesByLibId.clear();
    m_imageStore.clear();
}

// ---- Fonts ----

CString PaintManager::FindTempFont(const CString&) {
    // Ignores its argument and resolves the manager's font name. A known key is cached in m_fonts;
    // an unknown one gives an empty string.
    const CString key = Manager::GetFontName();
    std::lock_guard guard(m_fontLock);
    auto it = m_fonts.find(key);
    if (it != m_fonts.end()) return it->second;
    // The Source Han key is accepted without asking fontconfig, since FamilyList gives it its own
    // family list.
    if (key == u"SourceHanSansCN-Regular" || MFontRegistry::HasFamily(key)) {
        m_fonts[key] = key;
        return key;
    }
    return CString();
}

CString PaintManager::AddTempFont(const CString& key, const CString& filePath) {
    // A file fontconfig rejects gives an empty string. Otherwise the key maps to itself.
    if (!MFontRegistry::AddFontFile(filePath.ToUtf8())) return CString();
    std::lock_guard guard(m_fontLock);
    m_fonts[key] = key;
    return key;
}

void PaintManager::ClearTempFont() {
    std::lock_guard guard(m_fontLock);
    m_fonts.clear();
}

// ---- Caret ----

void PaintManager::CreateCaret(int w, int h) {
    // Keeps the caret's top-left corner and sets its size, at least 1 by 1.
    m_caretRect.right = m_caretRect.left + std::max(1, w);
    m_caretRect.bottom = m_caretRect.top + std::max(1, h);
}

void PaintManager::SetCaretPos(MControl* owner, int x, int y) {
    const CRect old = m_caretRect;
    m_caretOwner = owner;
    // The user acted: blink again from the visible phase.
    m_caretBlinks = 0;
    // A shown caret snaps back to its visible phase, and blinking restarts if it had stopped after
    // idling.
    m_caretPhase = m_caretShown || m_caretPhase;
    if (m_caretShown && !m_caretBlinking) {
        Platform::SetTimer(m_hwnd, kTimerCaretBlink, kCaretBlinkMs);
        m_caretBlinking = true;
    }
    m_caretRect.MoveToXY(x, y);
    // Both the old and the new rect are invalidated, so the caret is erased where it was.
    InvalidateRect(old);
    InvalidateRect(m_caretRect);
}

void PaintManager::ShowCaret(int show) {
    // Unchanged visibility does nothing. Showing starts blinking from the visible phase; hiding
    // stops the timer and erases a drawn caret.
    if ((show != 0) == m_caretShown) return;
    m_caretShown = show != 0;
    m_caretBlinks = 0;
    m_caretBlinking = m_caretShown;
    if (m_caretShown) {
        Platform::SetTimer(m_hwnd, kTimerCaretBlink, kCaretBlinkMs);
        if (!m_caretPhase) {
            InvalidateRect(m_caretRect);
            m_caretPhase = true;
        }
    } else {
        Platform::KillTimer(m_hwnd, kTimerCaretBlink);
        if (m_caretPhase) {
            InvalidateRect(m_caretRect);
            m_caretPhase = false;
        }
    }
}

void PaintManager::DrawCaret(HDC hdc, const CRect& clip) {
    // A caret whose owner lost focus, or in an unfocused window, is switched off here during
    // painting, timer included.
    if (!m_caretOwner || !m_caretOwner->IsFocused() || !Platform::HasFocus(m_hwnd)) {
        if (m_caretShown || m_caretPhase) {
            Platform::KillTimer(m_hwnd, kTimerCaretBlink);
            m_caretShown = false;
            m_caretBlinking = false;
            if (m_caretPhase) InvalidateRect(m_caretRect);
            m_caretPhase = false;
        }
        return;
    }
    CRect o;
    if (!m_caretShown || !m_caretPhase || !o.IntersectRect(m_caretRect, clip) || !hdc) return;
    ARGB color = 0xFE000000;
    if (auto* font = dynamic_cast<MControlFont*>(m_caretOwner))
        color = (font->GetTextColor() & 0x00FFFFFF) | 0xFE000000;
    hdc->FillRect(m_caretRect, color);
}

// ---- Balloon tip ----

void PaintManager::SetAirBladderFactory(AirBladderFactory factory) {
    // One factory serves the whole process. Each manager makes its balloon with it on the first
    // SetAirBladderMsg.
    AirBladderFactoryStorage() = std::move(factory);
}

int PaintManager::SetAirBladderMsg(const CString& text, CPoint pt, AIRBLADDER_TYPE type, AIRBLADDER_MODE mode) {
    if (!m_airBladder) {
        // With no factory, or when it makes nothing, the message is dropped and 0 returned.
        if (!AirBladderFactoryStorage()) return 0;
        m_airBladder = AirBladderFactoryStorage()(this);
        if (!m_airBladder) return 0;
    }
    m_airBladder->SetAirBladderMsg(text, pt, type, mode);
    return 1;
}

int PaintManager::ShowAirBladder(int show, int tag) {
    if (!m_airBladder) return 0;
    // A nonzero tag claims the balloon when showing. Hiding with a tag works only for the tag that
    // last showed it, so one caller cannot hide another's. Tag 0 shows or hides unconditionally.
    if (tag) {
        if (show)
            m_airBladderTag = tag;
        else if (tag != m_airBladderTag)
            return 0;
    }
    m_airBladder->ShowAirBladder(show);
    return 1;
}

// ---- Drops ----

void PaintManager::OnDrop(const CString& path) {
    CPoint pt = PointFromLParam(0);
    // A left-button release is sent first, so a press in progress ends before the image is handed
    // over.
    SendMessageW(WM_LBUTTONUP, 0, MakePointLParam(pt.x, pt.y));
    auto image = MImage::FromFile(path.ToUtf8());
    if (!image) return;
    // The window takes the image; it returns the one it had (or null),
    // which is freed here.
    auto* old = reinterpret_cast<MImage*>(SendMessageW(STM_SETIMAGE, 0, reinterpret_cast<LPARAM>(image.get())));
    if (old != image.get()) {
        image.release();
        delete old;
    }
}

MCanvas* PaintManager::GetDropBitmap(MControl* ctrl, const CRect&, DWORD) {
    return ctrl ? ctrl->GetDropBitmap() : nullptr;
}

// ---- Lifetime of controls ----

void PaintManager::ForgetControl(MControl* ctrl) {
    // Clears each raw pointer the manager keeps to the control: the shown-buffer record, hover,
    // focus, caret, tooltip, animation list, timers and queued updates. Nothing then reaches the
    // control after it is freed.
    if (!ctrl) return;
    if (m_shownFloor == ctrl) {
        m_shownFloor = nullptr;
        m_shownRect.SetRectEmpty();
    }
    if (m_hover == ctrl) m_hover = nullptr;
    if (m_focus == ctrl) {
        // The control may be the editable one that started text input.
        m_focus = nullptr;
        Platform::StopTextInput(m_hwnd);
    }
    if (m_caretOwner == ctrl) {
        m_caretOwner = nullptr;
        ShowCaret(0);
    }
    if (m_tooltipOwner && m_tooltipOwner == ctrl->GetControlID()) ClearTooltip();
    {
        // Waits for a running tick, which may be inside this control.
        std::lock_guard guard(m_animLock);
        m_animList.erase(std::remove(m_animList.begin(), m_animList.end(), ctrl), m_animList.end());
    }
    KillTimer(ctrl);
    {
        std::lock_guard guard(m_queueLock);
        m_queuedUpdates.erase(std::remove_if(m_queuedUpdates.begin(), m_queuedUpdates.end(),
                                             [&](const QueuedUpdate& u) {
                                                 return u.ctrl == ctrl || u.target == static_cast<MObject*>(ctrl);
                                             }),
                              m_queuedUpdates.end());
    }
}

bool PaintManager::DeferDelete(MControl* ctrl) {
    // Works only during a dispatch on the UI thread, and the control is freed when the outermost
    // message ends. false leaves the deletion to the caller.
    if (!IsDispatching() || !IsUiThread()) return false;
    m_graveyard.push_back(ctrl);
    return true;
}

// MControl: the base of every control. A control has a rect in window client
// coordinates, flags, two child lists (background areas drawn first, and
// foreground controls that also take input), a cached drawing, and routes
// mouse and key input down to its children.
//
// Index: construction and identity; geometry and flags; children; input
// entry points and the OnControl... hooks a class overrides; drawing and the
// cache; repaint requests; tooltip and cursor; notification; timers.
//
// Threads: drawing and input run on the UI thread; animation ticks
// (OnTimer, OnControlTimer) run on the timer thread. Flags a tick reads or
// writes are atomic, the rect and tooltip sit behind a small lock, and each
// child list has its own recursive lock (a parent's before a child's).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "ui/base/CString.h"
#include "ui/control/MObject.h"
#include "ui/core/Types.h"

class PaintManager;
class MCanvas;

// Cursor names: SetCursorEx compares the pointer, not the text, so only
// these constants select a cursor.
extern const char16_t MCURSOR_ARROW[];
extern const char16_t MCURSOR_WAIT[];
extern const char16_t MCURSOR_CROSS[];
extern const char16_t MCURSOR_SIZEWE[];
extern const char16_t MCURSOR_SIZENS[];
extern const char16_t MCURSOR_HAND[];
extern const char16_t MCURSOR_HELP[];

// A position given relative to a range (layout helpers).
struct FS_POSITION_ITEM {
    int mode = 0;     // 0 from an edge, 1 from the centre, 2 percent
    int fromEnd = 0;  // measured from the far end
    float value = 0;
};

// The ids a panel gives its own scroll bars.
constexpr unsigned kVerticalScrollId = 1;
constexpr unsigned kHorizontalScrollId = 2;

// While one lives, reads of what lies under a control (the background a
// cache is built over) are moved by offset: a scrolled panel paints its
// children into a canvas of its own whose origin the scroll moves, and a
// control's rect is then not where its pixels lie on that canvas. Painting
// runs on the UI thread only; scopes nest.
class PaintReadOffset {
public:
    explicit PaintReadOffset(CPoint offset);
    ~PaintReadOffset();
    PaintReadOffset(const PaintReadOffset&) = delete;
    PaintReadOffset& operator=(const PaintReadOffset&) = delete;
    // Where a rect of the canvas being painted lies in its pixels.
    [[nodiscard]] static CRect Apply(CRect rc);

private:
    CPoint m_saved;
};

// While one lives, the controls drawn before `floor` (beneath it in paint
// order) draw nothing, and the floor's ancestors draw only their children:
// the paint manager has found that the floor replaces every pixel of the
// area being painted. Painting runs on the UI thread only; scopes nest (a
// null floor paints everything).
class PaintFloor {
public:
    // shown: where the canvas still holds exactly what the floor last drew
    // on it, nothing drawn over it since (empty when that is not known). It
    // holds the area being painted.
    explicit PaintFloor(const MControl* floor, const CRect& shown = CRect());
    ~PaintFloor();
    PaintFloor(const PaintFloor&) = delete;
    PaintFloor& operator=(const PaintFloor&) = delete;
    // Whether the floor was drawn: a parent that never draws its children
    // leaves the area unpainted, and the caller then paints it whole.
    [[nodiscard]] bool Reached() const { return m_reached; }
    // Whether the floor drew only what changed and kept the whole shown
    // area up to date (else what it drew holds only the area being painted).
    [[nodiscard]] bool KeptShown() const { return m_keptShown; }

    enum class Step { Draw, ChildrenOnly, Skip };
    // What the control about to draw does under the innermost scope.
    [[nodiscard]] static Step StepFor(const MControl* ctrl);
    // For the floor while it draws: the shown area, which it may bring up to
    // date by drawing only what changed there; empty for any other control.
    [[nodiscard]] static CRect ShownUnder(const MControl* ctrl);
    // The floor tells that it did so.
    static void KeepShown(const MControl* ctrl);

private:
    const MControl* m_floor = nullptr;
    std::vector<const MControl*> m_ancestors;
    CRect m_shown;
    bool m_reached = false;
    bool m_keptShown = false;
    PaintFloor* m_saved = nullptr;
};

class MControl : public MObject {
public:
    MControl(MObject* parent, unsigned id, CRect rect, int visible = 1, int enabled = 1, int response = 1);
    ~MControl() override;

    // Identity.
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"FSControl"; }
    [[nodiscard]] unsigned GetControlID() const { return m_id; }
    [[nodiscard]] MObject* GetParantObject() const { return m_parent; }
    void SetParent(MObject* parent) { m_parent = parent; }
    [[nodiscard]] PaintManager* GetManager() const { return m_manager; }
    // Stores the manager, then calls InitControl.
    void SetManager(PaintManager* manager);

    // Virtual hooks, in the order a class overrides them.
    virtual void InitControl(PaintManager*) {}
    virtual int PtInRect(CPoint pt);
    virtual void DrawControl(HDC& hdc, CRect clip) = 0;
    virtual void DrawSubControls(HDC& hdc, CRect clip);
    virtual int IsDraw(CPoint) { return 0; }
    // Stores update for this control and every foreground child over it.
    virtual void SetUpdate(int update, unsigned long backColor = 0);
    virtual int SetControlFocus(int focus);
    virtual void InitUI(CRect) {}
    // A scrolling container shifts the point into content coordinates.
    virtual int OnMousePointChange(CPoint&) { return 0; }
    virtual int OnCheckMouseResponse(unsigned, CPoint) { return 1; }
    // Non-zero consumes a raw window message.
    virtual int OnWindowMessage(unsigned, WPARAM, LPARAM) { return 0; }
    virtual long OnMessage(unsigned, unsigned, unsigned, long) { return 0; }
    virtual void SetControlRect(CRect rc);
    virtual void SetControlVisible(int visible) { m_visible = visible; }
    virtual void SetControlWndVisible(int) {}
    virtual void SetControlEnabled(int enabled) { m_enabled = enabled; }
    virtual int OnControlTimer() { return 0; }
    // A window timer the control started with PaintManager::SetTimer, with
    // its key; the base runs the animation tick.
    virtual int OnWindowTimer(unsigned) { return OnTimer(); }
    virtual MCanvas* GetControlDropBitmap() { return nullptr; }
    virtual int OnControlMouseMove(unsigned, CPoint) { return 0; }
    virtual int OnControlSetCursor(unsigned flags, CPoint pt);
    virtual int OnControlLButtonDown(unsigned, CPoint) { return 0; }
    virtual int OnControlLButtonUp(unsigned, CPoint) { return 0; }
    virtual int OnControlLButtonDblClk(unsigned, CPoint) { return 0; }
    virtual int OnControlScroll(int, unsigned, CPoint) { return 0; }
    virtual int OnControlRButtonDown(unsigned, CPoint) { return 0; }
    virtual int OnControlRButtonUp(unsigned, CPoint) { return 0; }
    virtual int OnControlRButtonDblClk(unsigned, CPoint) { return 0; }
    virtual int OnControlKeyDown(unsigned, unsigned, unsigned) { return 0; }
    // A typed character (UTF-16 unit) while this control or a child has the
    // focus; flags as for keys.
    virtual int OnControlChar(unsigned, unsigned) { return 0; }
    // An input method's pre-edit text while this control has the focus.
    virtual int OnControlImeComposition(const ImeComposition&) { return 0; }
    // Non-zero for controls that take typed text: their focus starts the
    // platform's text input (input methods, composed characters).
    [[nodiscard]] virtual int IsTextInput() const { return 0; }
    virtual void OnPositionChange() {}
    virtual void InvalidateRect(const CRect* rc, int erase = 0);
    // Children's repaint requests go on to this control's owner.
    int OnControlUpdate(CRect rc, int bUpdate, MControl* ctrl) override;

    // Geometry.
    [[nodiscard]] CRect GetRect() const;
    void SetRect(CRect rc);
    void SetRect(int x, int y, int w, int h);

    // Flags.
    [[nodiscard]] int IsVisible() const { return m_visible; }
    void SetVisible(int visible);
    void SetVisible(int visible, int notify);
    // Whether every ancestor up to the dialog is visible.
    [[nodiscard]] int IsParentVisible() const;
    [[nodiscard]] int IsEnabled() const { return m_enabled; }
    void SetEnabled(int enabled);
    [[nodiscard]] int GetRresponse() const { return m_response; }
    void SetRresponse(int response) { m_response = response; }
    [[nodiscard]] int IsTabStop() const { return m_tabStop; }
    void SetTabStop(int tabStop) { m_tabStop = tabStop; }
    // A key (with modifier flags, MF_...) that acts on the control as its
    // own key does; key 0 clears it.
    void SetAccelerator(unsigned key, unsigned flags) { m_accelKey = key, m_accelFlags = flags; }
    [[nodiscard]] int IsAccelerator(unsigned key, unsigned flags) const {
        return m_accelKey != 0 && key == m_accelKey && flags == m_accelFlags;
    }
    [[nodiscard]] int IsDragDrop() const { return m_dragDrop; }
    void SetDragDrop(int dragDrop) { m_dragDrop = dragDrop; }
    [[nodiscard]] int GetDblClk() const { return m_dblClk; }
    [[nodiscard]] int IsFocused() const { return m_focused; }
    [[nodiscard]] int IsFocusControl() const;
    [[nodiscard]] int IsKeyDown() const { return m_keyDown; }
    [[nodiscard]] int IsRunTimer() const { return m_runTimer; }
    void SetRunTimer(int run) { m_runTimer = run; }
    [[nodiscard]] int GetUpdate() const { return m_update; }
    [[nodiscard]] int IsRun() const { return m_running; }
    void SetRun(int run) { m_running = run; }
    // A control whose Draw replaces every pixel of its rect, whatever lies
    // under it, says so: the paint manager then draws nothing under it where
    // it covers the area being painted. A class whose drawing reads what
    // lies under it (a cache built over the background) answers 0 while
    // that read is still to come.
    void SetOpaque(int opaque) { m_opaque = opaque; }
    [[nodiscard]] virtual int IsOpaque() const { return m_opaque; }
    // An opaque control that can draw just what changed straight into the
    // window's buffer where it knows the buffer shows its last drawing
    // (PaintFloor::ShownUnder) says so: when it has to be drawn anew, all
    // of it is, so that the changes after that are drawn in place wherever
    // on it they fall.
    [[nodiscard]] virtual int DrawsChangesInPlace() const { return 0; }

    // Children. The returned vector is the live list; hold GetControlsLock()
    // while walking it off the UI thread.
    [[nodiscard]] std::vector<MControl*>& GetControls() { return m_controls; }
    [[nodiscard]] std::vector<MControl*>& GetAreas() { return m_areas; }
    [[nodiscard]] std::recursive_mutex& GetControlsLock() { return m_controlsLock; }
    // Foreground children depth first, then the areas; null when absent.
    [[nodiscard]] virtual MControl* GetControl(unsigned id);
    void AddControl(MControl* ctrl);
    void AddArea(MControl* ctrl);
    void RemoveControl(MControl* ctrl);
    void RemoveAllControl();
    [[nodiscard]] MControl* GetFocusControl();
    [[nodiscard]] MControl* GetNextFocusableControl();
    [[nodiscard]] MControl* GetPrevFocusableControl();
    [[nodiscard]] MControl* GetCapturedControl() const { return m_captured; }

    // Frees a control the toolkit owns: it is first taken out of everything
    // the paint manager holds (hover, focus, capture, caret, tooltip,
    // animation list, window timers, queued repaints), and the memory is
    // given back once the message being handled has returned.
    static void DestroyControl(MControl* ctrl);

    // Input entry points (routing); non-zero when handled.
    int OnMouseMove(unsigned flags, CPoint pt);
    // One path for both buttons: the press goes to the topmost child under
    // the point (which keeps the release), else to this control's hook.
    int OnButtonDown(MouseButton button, unsigned flags, CPoint pt);
    int OnButtonUp(MouseButton button, unsigned flags, CPoint pt);
    int OnButtonDblClk(MouseButton button, unsigned flags, CPoint pt);
    int OnLButtonDown(unsigned flags, CPoint pt) { return OnButtonDown(MouseButton::Left, flags, pt); }
    int OnLButtonUp(unsigned flags, CPoint pt) { return OnButtonUp(MouseButton::Left, flags, pt); }
    int OnLButtonDblClk(unsigned flags, CPoint pt) { return OnButtonDblClk(MouseButton::Left, flags, pt); }
    int OnRButtonDown(unsigned flags, CPoint pt) { return OnButtonDown(MouseButton::Right, flags, pt); }
    int OnRButtonUp(unsigned flags, CPoint pt) { return OnButtonUp(MouseButton::Right, flags, pt); }
    int OnRButtonDblClk(unsigned flags, CPoint pt) { return OnButtonDblClk(MouseButton::Right, flags, pt); }
    int OnScroll(int bar, unsigned dir, CPoint pt);
    // A key for this control's focused child first, then for itself.
    int OnKeyDown(unsigned key, unsigned repeat, unsigned flags);
    // A key for this control alone (its hook, then CN_KEYDOWN to the owner).
    int OnFocusKeyDown(unsigned key, unsigned repeat, unsigned flags);
    int OnKeyUp(unsigned, unsigned, unsigned) { return 0; }
    // One animation tick: this control, then its running visible children.
    int OnTimer();
    int OnFocus(int focus) { return SetControlFocus(focus); }

    // Drawing.
    void Draw(HDC& hdc, CRect clip);
    // Marks the cache valid and (re)creates it when the size changed.
    MCanvas* UpdateMemDC(HDC& hdc, int w, int h);
    MCanvas* UpdateAnimateDC(HDC& hdc, int w, int h);
    [[nodiscard]] MCanvas* GetMemDC() const { return m_memDC.get(); }
    [[nodiscard]] MCanvas* GetAnimateDC() const { return m_animDC.get(); }
    // Copies what lies under the control in hdc into the cache.
    void CopyBackgroundToCache(HDC& hdc);
    // Draws the cache (a frame of frameWidth at index) at the control's rect.
    void DrawCacheToTarget(HDC& hdc, int frameIndex = 0);
    // The cached-paint helper every control draws through: when the cache is
    // invalid it is rebuilt as slotCount images side by side (normal, hover,
    // pressed, disabled ...), each painted by paintSlot over the background
    // under the control, into a canvas the size of the control; then slot
    // `slot` is copied to the target. A change of state only changes the
    // slot; UpdateControl(1) rebuilds.
    using SlotPainter = std::function<void(MCanvas& canvas, const CRect& rc, int slot)>;
    void DrawCached(HDC& hdc, int slotCount, int slot, const SlotPainter& paintSlot);
    MCanvas* GetDropBitmap() { return GetControlDropBitmap(); }

    // Repaint requests.
    void UpdateControl(int bUpdate = 1, int force = 0);
    void UpdateControl(CRect rc, int bUpdate, int force);
    void UpdateAControl(int keepAnimation, int force = 0);
    [[nodiscard]] int IsAnimate() const { return m_animate; }

    // Tooltip and cursor.
    void SetTooltip(const CString& text, CRect rc);
    void SetTooltip(const char16_t* text);
    [[nodiscard]] CString GetTooltip() const;
    void ClearTooltip();
    void SetTooltipCtrlID(unsigned) {}
    [[nodiscard]] unsigned GetTooltipCtrlID() const { return 0; }
    void SetCursorEx(const char16_t* name);
    // The cursor shape index (-1: none).
    [[nodiscard]] int GetCursorKind() const { return m_cursor; }

    // Notification of the owner.
    long SendMessageW(unsigned msg, unsigned wParam = 0, long lParam = 0);

    // Animation ticks (the run flag switches them on).
    void AddMTimer();

    static int PositionItem2Value(const FS_POSITION_ITEM& item, int lo, int hi);

protected:
    // Takes the control and its subtree out of everything the manager holds.
    void PrepareDelete();
    // Point a child is given: raw for the scroll bars, shifted for others.
    static CPoint ChildPoint(const MControl* child, CPoint raw, CPoint shifted);
    MControl* CapturePressTarget(CPoint raw, CPoint shifted);
    int ButtonHook(MouseButton button, int dblClk, unsigned flags, CPoint pt);
    [[nodiscard]] std::vector<MControl*> ChildSnapshot();
    [[nodiscard]] bool HasChild(MControl* ctrl);

    MObject* m_parent = nullptr;
    PaintManager* m_manager = nullptr;
    unsigned m_id = 0;
    mutable std::mutex m_stateLock;  // m_rect and m_tooltip
    CRect m_rect;
    std::atomic<int> m_visible{1};
    std::atomic<int> m_enabled{1};
    int m_dragDrop = 0;
    std::atomic<int> m_response{1};
    int m_tabStop = 0;
    int m_dblClk = 0;
    int m_pressedInside = 0;
    int m_keyDown = 0;
    std::atomic<int> m_focused{0};
    unsigned m_accelKey = 0;
    unsigned m_accelFlags = 0;
    std::atomic<int> m_update{0};
    std::atomic<int> m_animate{0};
    std::atomic<int> m_runTimer{0};
    std::atomic<int> m_running{0};
    std::atomic<int> m_opaque{0};
    int m_imageECM = 0;
    std::vector<MControl*> m_areas;
    std::vector<MControl*> m_controls;
    std::recursive_mutex m_areasLock;
    std::recursive_mutex m_controlsLock;
    MControl* m_captured = nullptr;
    std::unique_ptr<MCanvas> m_memDC;
    std::unique_ptr<MCanvas> m_animDC;
    CString m_tooltip;
    int m_cursor = -1;
    int m_mouseOutside = 1;
};

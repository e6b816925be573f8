/*
 * Runs a countdown on a push button. SetRun records the start time and starts a window timer. Each
 * tick checks the elapsed time and repaints when the whole seconds left change. Once the duration
 * has passed, the tick stops the timer and sends CN_CLICKED. A click or SetRun(0) goes through
 * Stop, which kills the timer and repaints so the plain title returns. InitControl starts the
 * timer for a countdown begun before the control had a paint manager.
 */
#include "ui/control/CTimerButton.h"

#include "ui/backend/Platform.h"
#include "ui/control/ButtonPaint.h"
#include "ui/core/MCanvas.h"
#include "ui/core/MTheme.h"
#include "ui/core/PaintManager.h"

namespace {
constexpr unsigned kCountdownTimer = 1;
constexpr unsigned kTickMs = 200;  // often enough to turn each second over in time
}  // namespace

CTimerButton::CTimerButton(MObject* parent, unsigned id, CRect rect, const char16_t* title, int visible, int enabled)
    : MButton(parent, id, rect, title, visible, enabled) {
    m_corner = 4;
}

// DestroyControl takes the window timer out with the control.
CTimerButton::~CTimerButton() = default;

void CTimerButton::InitControl(PaintManager* manager) {
    MButton::InitControl(manager);
    if (m_counting && manager) manager->SetTimer(this, kCountdownTimer, kTickMs);
}

int CTimerButton::SetRun(int run) {
    // A disabled button neither starts nor stops; it only reports whether it is counting.
    if (!IsEnabled()) return IsCounting();
    if (!run) {
        Stop();
        return 0;
    }
    m_counting = true;
    // Calling this while running restarts from the full duration.
    m_startMs = Platform::NowMs();
    m_shownSeconds = SecondsLeft();
    if (m_manager) m_manager->SetTimer(this, kCountdownTimer, kTickMs);
    UpdateControl(1, 0);
    return 1;
}

void CTimerButton::Stop() {
    if (!m_counting) return;
    m_counting = false;
    if (m_manager) m_manager->KillTimer(this, kCountdownTimer);
    UpdateControl(1, 0);
}

int CTimerButton::SecondsLeft() const {
    const uint64_t elapsed = Platform::NowMs() - m_startMs;
    // Both sides are whole seconds: with 10000 ms and 2500 ms elapsed it shows 8. It shows 0 from
    // 10000 ms until the first tick past the duration sends the notification.
    const uint64_t total = m_durationMs / 1000U;
    const uint64_t gone = elapsed / 1000U;
    return gone >= total ? 0 : static_cast<int>(total - gone);
}

CString CTimerButton::GetShownTitle() const {
    const CString title = GetControlTitle();
    if (!m_counting) return title;
    return title + u"(" + CString::FromInt(SecondsLeft()) + u"s)";
}

int CTimerButton::OnWindowTimer(unsigned key) {
    if (key != kCountdownTimer || !m_counting) return 0;
    if (Platform::NowMs() - m_startMs > m_durationMs) {
        // Time is up: the same notification a click sends, once.
        Stop();
        SendMessageW(CN_CLICKED, 0, 0);
        return 1;
    }
    const int seconds = SecondsLeft();
    // Only a change of the shown number repaints, and only while visible. m_shownSeconds is left
    // behind while hidden, so the first tick after the button shows again repaints it.
    if (seconds != m_shownSeconds && IsVisible()) {
        m_shownSeconds = seconds;
        UpdateControl(1, 0);
    }
    return 1;
}

void CTimerButton::OnClick() {
    // Stopping first means the timeout cannot send a second notification after the click.
    Stop();
    MButton::OnClick();
}

int CTimerButton::SetControlFocus(int focus) {
    const int result = MButton::SetControlFocus(focus);
    // Repaints so the focus mark drawn in PaintSlot appears or goes away.
    if (IsEnabled()) UpdateControl(1, 0);
    return result;
}

void CTimerButton::PaintSlot(MCanvas& canvas, const CRect& rc, int slot) {
    buttonpaint::DrawFrame(canvas, *this, rc, slot, buttonpaint::Fit::NinePatch, m_corner);
    const ARGB color = slot == kDisabled ? Theme().textDisabled : GetTextColor();
    buttonpaint::DrawTitle(canvas, *this, GetShownTitle(), TextBox(rc), color, slot == kPressed, m_hAlign);
    if (IsFocused() && IsEnabled())
        canvas.DrawRect(CRect(rc.left + 6, rc.top + 2, rc.right - 6, rc.bottom - 2), Theme().focusMark, 1.0, 2.0);
}

// Joins the factory under its own name.
ORBEL_REGISTER_CONTROL(CTimerButton, [](MObject* p, unsigned id, CRect rc, const char16_t* t, int v, int e) {
    return static_cast<MControl*>(new CTimerButton(p, id, rc, t, v, e));
});

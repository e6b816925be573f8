// CTimerButton: a push button with a ten-second countdown: while it runs the
// title reads "Title(Ns)", and when the time is up it sends CN_CLICKED as a
// click would, once. A click stops it. The countdown runs on a window timer,
// so the tick, the click and the notification all happen on the UI thread.
#pragma once

#include <cstdint>

#include "ui/control/MButton.h"

class CTimerButton : public MButton {
public:
    CTimerButton(MObject* parent, unsigned id, CRect rect, const char16_t* title, int visible = 1, int enabled = 1);
    ~CTimerButton() override;
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"CTimerButton"; }

    // Starts (non-zero) or stops the countdown; enabled buttons only.
    // Returns whether it runs.
    int SetRun(int run);
    [[nodiscard]] int IsCounting() const { return m_counting ? 1 : 0; }
    // The countdown's length (ten seconds unless set).
    void SetDuration(unsigned ms) { m_durationMs = ms; }
    // The text drawn now.
    [[nodiscard]] CString GetShownTitle() const;

    void InitControl(PaintManager* manager) override;
    int OnWindowTimer(unsigned key) override;
    int SetControlFocus(int focus) override;

protected:
    void PaintSlot(MCanvas& canvas, const CRect& rc, int slot) override;
    void OnClick() override;

private:
    void Stop();
    [[nodiscard]] int SecondsLeft() const;

    bool m_counting = false;
    uint64_t m_startMs = 0;
    unsigned m_durationMs = 10000;
    int m_shownSeconds = -1;
};

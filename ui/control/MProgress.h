// MProgress: a progress bar over 0..maximum, drawn from a background and a
// foreground image, from a two-frame strip, or as a plain line with a bar.
// SetRun makes it cycle on its own (a busy indicator) until stopped.
#pragma once

#include "ui/control/MControlFont.h"

class MProgress : public MControlFont {
public:
    MProgress(MObject* parent, unsigned id, CRect rect, int visible = 1, int enabled = 1);
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"MProgress"; }

    // Enabled bars only; clamped to 0..maximum. Returns the progress.
    int SetProgress(int progress);
    [[nodiscard]] int GetProgress() const { return m_progress; }
    // Negative maxima count as 0 (an empty bar).
    void SetMaxProgress(int max);
    [[nodiscard]] int GetMaxProgress() const { return m_max; }
    void SetBackGroundImage(const CString& file);
    void SetForeGroundImage(const CString& file);
    void EnableShowText(int show);
    // Enabled bars only: starts or stops cycling, and sets the progress when
    // 0 <= progress <= maximum.
    void SetRun(int run, int progress);
    [[nodiscard]] int IsRunning() const { return m_cycling ? 1 : 0; }

    void InitControl(PaintManager* manager) override;
    int OnWindowTimer(unsigned key) override;
    void DrawControl(HDC& hdc, CRect clip) override;

private:
    // Width of the done part for a bar w pixels wide.
    [[nodiscard]] int DoneWidth(int w) const;
    [[nodiscard]] MImage* LoadLayer(const CString& file);

    int m_max = 100;
    int m_progress = 0;
    int m_showText = 0;
    int m_edge = 12;
    int m_barHeight = 14;
    bool m_cycling = false;
    CString m_backFile;
    CString m_foreFile;
};

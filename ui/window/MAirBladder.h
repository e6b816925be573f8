// MAirBladder: the balloon tip a paint manager shows beside a control (an
// image button's title, a key's hint). One window per paint manager, made
// on first use and kept; it places itself by its mode relative to the
// anchor point and hides itself 5 s after each new message unless the type
// is kAirBladderSticky.
//
// Threads: UI thread only.
#pragma once

#include <memory>

#include "ui/core/PaintManager.h"
#include "ui/window/MWindow.h"

class MImage;

class MAirBladder : public MWindow, public IAirBladder {
public:
    // The type that stays until hidden.
    static constexpr int kAirBladderSticky = 4;
    static constexpr unsigned kHideTimerId = 10;
    static constexpr unsigned kHideAfterMs = 5000;

    explicit MAirBladder(PaintManager* manager);
    ~MAirBladder() override;

    void SetAirBladderMsg(const CString& text, CPoint pt, AIRBLADDER_TYPE type, AIRBLADDER_MODE mode) override;
    void ShowAirBladder(int show) override;
    int LoadBKImage(const CString& file);
    int LoadArrowLImage(const CString& file);
    int LoadArrowRImage(const CString& file);
    int LoadArrowTImage(const CString& file);
    void SetBackMode(enumBackMode mode, int corner) { m_backMode = mode, m_corner = corner; }

    [[nodiscard]] const CString& GetText() const { return m_text; }
    [[nodiscard]] CRect GetFitRect() const { return m_rect; }
    [[nodiscard]] int GetLineCount() const { return m_lines; }
    [[nodiscard]] bool IsCentred() const { return m_centred; }

    // The window rect (screen) for a text of size w x h (h = lines x line
    // height) at pt, by mode; *drawLines gets the lines to draw.
    [[nodiscard]] static CRect FitRect(int mode, CPoint pt, int w, int h, int lines, int* drawLines);

    LRESULT OnWindowMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override;

protected:
    [[nodiscard]] WindowKind GetWindowKind() const override;

private:
    void AutoFit();
    void Paint();
    [[nodiscard]] MFont Font() const;

    PaintManager* m_manager;
    CString m_text;
    CPoint m_pt;
    int m_type = 1;
    int m_mode = 3;
    int m_lines = 0;
    int m_lineHeight = 0;
    bool m_centred = false;
    bool m_hasMessage = false;
    CRect m_rect;
    std::unique_ptr<MImage> m_back;
    std::unique_ptr<MImage> m_arrowL;
    std::unique_ptr<MImage> m_arrowR;
    std::unique_ptr<MImage> m_arrowT;
    enumBackMode m_backMode = BACK_MODE_FRAME;
    int m_corner = 6;
};

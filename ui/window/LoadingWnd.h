// LoadingWnd: the busy window shown while a long step runs: a logo, an
// animated GIF and a close button. The animation timer runs only while the
// window is shown. A click on the close button posts message 1524 to the
// owner, which decides what it means and closes the window.
//
// Threads: UI thread only.
#pragma once

#include <memory>

#include "ui/core/PaintManager.h"
#include "ui/window/MWindow.h"

class MImage;

class LoadingWnd : public MWindow {
public:
    static constexpr unsigned kCloseMessage = 1524;
    static constexpr unsigned kAnimationTimerId = 100;
    static constexpr unsigned kAnimationPeriodMs = 18;
    // The GIF advances on every second tick.
    static constexpr int kTicksPerFrame = 2;

    LoadingWnd();
    ~LoadingWnd() override;

    // Loads the GIF and the logo and makes the window (hidden) at rect.
    HWND CreateDlg(HWND owner, const CRect& rect);
    int LoadBKImage(const CString& file);
    void SetBackMode(enumBackMode mode, int corner) { m_backMode = mode, m_corner = corner; }
    int LoadGifImage(const CString& file);
    int LoadAnimateImage(const CString& file, int index);
    void CloseWindow();

    void ShowWindow(int cmd) override;
    [[nodiscard]] int GetFrameCount() const;
    [[nodiscard]] int GetCurrentFrame() const { return m_frame; }
    [[nodiscard]] bool IsAnimating() const { return m_animating; }
    [[nodiscard]] CRect GetCloseRect() const { return m_closeRect; }
    [[nodiscard]] int GetCloseState() const { return m_closeState; }

    int OnInitDialog() override;
    LRESULT OnWindowMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override;

protected:
    [[nodiscard]] WindowKind GetWindowKind() const override;

private:
    void Paint();
    void SetCloseState(int state);

    std::unique_ptr<MImage> m_back;
    std::unique_ptr<MImage> m_logo;
    std::unique_ptr<MImage> m_gif;
    std::unique_ptr<MImage> m_close;
    enumBackMode m_backMode = BACK_MODE_FRAME;
    int m_corner = 10;
    int m_frame = 0;
    int m_ticks = 0;
    bool m_animating = false;
    CRect m_closeRect;
    int m_closeState = 0;
};

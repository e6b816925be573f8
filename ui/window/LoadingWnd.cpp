/*
 * Runs the loading window. CreateDlg loads the GIF and the logo before creating the window;
 * OnInitDialog loads the close-button strip and places its rect from the client width; ShowWindow
 * starts or stops the animation timer. Timer ticks advance the GIF frame every kTicksPerFrame
 * ticks and repaint, and Paint draws the background, logo, current frame and close-button state
 * onto the platform canvas. Mouse messages move the close button between states 0 (normal), 1
 * (hover) and 2 (pressed), and a release on it after a press posts kCloseMessage to the parent.
 */
#include "ui/window/LoadingWnd.h"

#include <algorithm>

#include "ui/backend/Platform.h"
#include "ui/core/MCanvas.h"
#include "ui/core/MImage.h"
#include "ui/core/SkinPath.h"
#include "ui/render/MRender.h"

namespace {
constexpr ARGB kPlainBack = 0xF0FFFFFF;
constexpr int kGifBoxWidth = 232;
constexpr int kGifBoxHeight = 58;
constexpr int kLogoGap = 20;
constexpr int kCloseFrames = 4;
constexpr int kCloseRight = 39;
constexpr int kCloseTop = 10;

// An empty name yields null without building a skin path; otherwise the result is whatever
// MImage::FromFile gives for it.
std::unique_ptr<MImage> LoadSkin(const CString& file) {
    return file.IsEmpty() ? nullptr : MImage::FromFile(skin::SkinPath(file));
}
}  // namespace

LoadingWnd::LoadingWnd() = default;
LoadingWnd::~LoadingWnd() = default;

WindowKind LoadingWnd::GetWindowKind() const {
    return WindowKind::Popup;
}

int LoadingWnd::LoadBKImage(const CString& file) {
    m_back = LoadSkin(file);
    return m_back != nullptr;
}

int LoadingWnd::LoadGifImage(const CString& file) {
    m_gif = LoadSkin(file);
    // A picture without frames shows no animation.
    if (m_gif && m_gif->GetFrameCount() < 1) m_gif.reset();
    // Resetting the frame keeps m_frame within the new GIF's frame count.
    m_frame = 0;
    return m_gif != nullptr;
}

int LoadingWnd::LoadAnimateImage(const CString& file, int) {
    return LoadGifImage(file);
}

int LoadingWnd::GetFrameCount() const {
    return m_gif ? m_gif->GetFrameCount() : 0;
}

HWND LoadingWnd::CreateDlg(HWND owner, const CRect& rect) {
    LoadGifImage(u"loading/loading.gif");
    m_logo = LoadSkin(u"logo/logo_loading.png");
    return Create(owner, u"Loading Window", 0, 0, rect);
}

int LoadingWnd::OnInitDialog() {
    m_close = LoadSkin(u"img_sys_close.png");
    if (m_close) {
        // The close image is a strip of kCloseFrames equal states side by side, and w is one
        // state's width. Example: a 120-pixel strip gives w = 30, and on a 400-wide client the
        // rect is (361, 10, 391, 10 + height).
        const int w = m_close->GetWidth() / kCloseFrames;
        CRect client;
        GetClientRect(client);
        m_closeRect = CRect(client.right - kCloseRight, kCloseTop, client.right - kCloseRight + w,
                            kCloseTop + m_close->GetHeight());
    }
    return 1;
}

void LoadingWnd::ShowWindow(int cmd) {
    MWindow::ShowWindow(cmd);
    // The animation runs only while there is something to see.
    const bool shown = cmd != SW_HIDE && cmd != SW_MINIMIZE && IsWindowVisible();
    // Needs at least two frames; a timer that fails to start leaves m_animating false, so the next
    // show tries again.
    if (shown && !m_animating && GetFrameCount() > 1) {
        m_animating = SetTimer(kAnimationTimerId, kAnimationPeriodMs) != 0;
    } else if (!shown && m_animating) {
        KillTimer(kAnimationTimerId);
        m_animating = false;
    }
}

void LoadingWnd::CloseWindow() {
    PostMessageW(WM_CLOSE, 0, 0);
}

void LoadingWnd::SetCloseState(int state) {
    if (state == m_closeState) return;
    m_closeState = state;
    InvalidateRect(&m_closeRect);
}

void LoadingWnd::Paint() {
    CRect update;
    MCanvas* c = Platform::BeginPaint(GetSafeHwnd(), update);
    if (!c) return;
    const CRect all = c->Bounds();
    // Cleared to fully transparent first, so anything the frame image leaves uncovered stays
    // transparent.
    c->ClearRect(all, 0);
    if (m_back) {
        MCanvas* target = c;
        MRender::DrawImageFrame(target, m_back.get(), all, 0, 0, m_back->GetWidth(), m_back->GetHeight(), m_corner);
    } else {
        c->ClearRect(all, kPlainBack);
    }
    if (m_logo) {
        // The logo is centred horizontally and ends kLogoGap above the GIF box, which is centred
        // in the window. Example: a 400 x 300 window and a 100 x 40 logo give x = 150 and y = (300
        // - 58) / 2 - 40 - 20 = 61.
        const int x = (all.Width() - m_logo->GetWidth()) / 2;
        const int y = (all.Height() - kGifBoxHeight) / 2 - m_logo->GetHeight() - kLogoGap;
        c->DrawImage(m_logo.get(), CRect(x, y, x + m_logo->GetWidth(), y + m_logo->GetHeight()));
    }
    // A single-frame GIF is not drawn, the same rule that keeps the timer off in ShowWindow.
    if (m_gif && m_gif->GetFrameCount() > 1) {
        m_gif->SelectActiveFrame(m_frame);
        const int x = (all.Width() - kGifBoxWidth) / 2;
        const int y = (all.Height() - kGifBoxHeight) / 2;
        c->DrawImage(m_gif.get(), CRect(x, y, x + kGifBoxWidth, y + kGifBoxHeight));
    }
    if (m_close && !m_closeRect.IsRectEmpty()) {
        const int w = m_closeRect.Width();
        c->DrawImage(m_close.get(), m_closeRect,
                     CRect(m_closeState * w, 0, (m_closeState + 1) * w, m_closeRect.Height()));
    }
    // The whole canvas is flushed, not just the update rect.
    Platform::EndPaint(GetSafeHwnd(), all);
}

LRESULT LoadingWnd::OnWindowMessage(unsigned msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_PAINT:
            Paint();
            return 1;
        case WM_TIMER:
            if (wParam != kAnimationTimerId) break;
            // With an 18 ms period and two ticks per frame, the frame advances about every 36 ms.
            if (++m_ticks >= kTicksPerFrame) {
                m_ticks = 0;
                const int count = GetFrameCount();
                // The modulo wraps back to frame 0; if the GIF has gone meanwhile, the frame
                // becomes 0 instead of dividing by zero.
                m_frame = count > 0 ? (m_frame + 1) % count : 0;
                InvalidateRect(nullptr);
            }
            return 1;
        case WM_MOUSEMOVE:
            // While the button is pressed the hover state is frozen, so dragging off it keeps the
            // press.
            if (m_closeState != 2) SetCloseState(m_closeRect.PtInRect(PointFromLParam(lParam)) ? 1 : 0);
            return 1;
        case WM_LBUTTONDOWN:
            if (m_closeRect.PtInRect(PointFromLParam(lParam))) SetCloseState(2);
            return 1;
        case WM_LBUTTONUP: {
            const bool onClose = m_closeRect.PtInRect(PointFromLParam(lParam));
            const bool wasPressed = m_closeState == 2;
            SetCloseState(onClose ? 1 : 0);
            // The action fires only when both the press and the release were on the button; the
            // state drops back to hover or normal before posting.
            if (onClose && wasPressed && GetParentHwnd()) Platform::PostMessage(GetParentHwnd(), kCloseMessage, 0, 0);
            return 1;
        }
        default:
            break;
    }
    // Unhandled messages and other timers fall through to the base window.
    return MWindow::OnWindowMessage(msg, wParam, lParam);
}

/*
 * Measures and paints tooltip text in the theme's tip font and colours, with 4 px of horizontal
 * and 3 px of vertical padding inside the border. SetText stores the text, measures it and
 * repaints an existing window. WM_PAINT repaints the whole canvas, and every other message gets
 * MWindow's default handling.
 */
#include "ui/window/MTipWindow.h"

#include <algorithm>

#include "ui/backend/Platform.h"
#include "ui/core/MCanvas.h"
#include "ui/core/MTheme.h"

namespace {
constexpr int kPadX = 4;
constexpr int kPadY = 3;
}  // namespace

WindowKind MTipWindow::GetWindowKind() const {
    return WindowKind::Tooltip;
}

MFont MTipWindow::Font() {
    return {Theme().tipFontFamily, Theme().tipFontSize, FontStyleRegular};
}

CSize MTipWindow::Measure(const CString& text) {
    MCanvas probe(1, 1);
    // Text wraps at 256 - 8 = 248 px, so the padded width never exceeds kMaxWidth; for example, a
    // 100 x 16 text gives a 108 x 22 tip.
    const CSize size = probe.MeasureString(text, Font(), kMaxWidth - 2 * kPadX, kTextWordWrap);
    return {std::min(kMaxWidth, size.cx + 2 * kPadX), size.cy + 2 * kPadY};
}

void MTipWindow::Paint(MCanvas& c, const CRect& rc, const CString& text) {
    const MTheme& theme = Theme();
    c.ClearRect(rc, theme.tipBack);
    c.DrawRect(rc, theme.tipBorder);
    c.DrawString(text, CRect(rc.left + kPadX, rc.top + kPadY, rc.right - kPadX, rc.bottom - kPadY), Font(),
                 theme.tipText, kAlignLeft, kAlignTop, kTextWordWrap);
}

CSize MTipWindow::SetText(const CString& text) {
    m_text = text;
    m_size = Measure(m_text);
    if (GetSafeHwnd()) InvalidateRect(nullptr);
    return m_size;
}

LRESULT MTipWindow::OnWindowMessage(unsigned msg, WPARAM wParam, LPARAM lParam) {
    if (msg != WM_PAINT) return MWindow::OnWindowMessage(msg, wParam, lParam);
    CRect update;
    MCanvas* c = Platform::BeginPaint(GetSafeHwnd(), update);
    // Without a canvas the message is still reported as handled.
    if (!c) return 1;
    const CRect all = c->Bounds();
    // The whole canvas is painted, not only the update rectangle.
    Paint(*c, all, m_text);
    Platform::EndPaint(GetSafeHwnd(), all);
    return 1;
}

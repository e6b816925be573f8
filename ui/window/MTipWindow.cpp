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

MFont MTipWindow::Font() const {
    return {Theme().tipFontFamily, Theme().tipFontSize, FontStyleRegular};
}

CSize MTipWindow::SetText(const CString& text) {
    m_text = text;
    MCanvas probe(1, 1);
    const CSize size = probe.MeasureString(m_text, Font(), kMaxWidth - 2 * kPadX, kTextWordWrap);
    m_size = {std::min(kMaxWidth, size.cx + 2 * kPadX), size.cy + 2 * kPadY};
    if (GetSafeHwnd()) InvalidateRect(nullptr);
    return m_size;
}

LRESULT MTipWindow::OnWindowMessage(unsigned msg, WPARAM wParam, LPARAM lParam) {
    if (msg != WM_PAINT) return MWindow::OnWindowMessage(msg, wParam, lParam);
    CRect update;
    MCanvas* c = Platform::BeginPaint(GetSafeHwnd(), update);
    if (!c) return 1;
    const MTheme& theme = Theme();
    const CRect all = c->Bounds();
    c->ClearRect(all, theme.tipBack);
    c->DrawRect(all, theme.tipBorder);
    c->DrawString(m_text, CRect(kPadX, kPadY, all.right - kPadX, all.bottom - kPadY), Font(), theme.tipText, kAlignLeft,
                  kAlignTop, kTextWordWrap);
    Platform::EndPaint(GetSafeHwnd(), all);
    return 1;
}

/*
 * Implements the balloon tip. SetAirBladderMsg stores the text, anchor, type and mode, creates the
 * window on first use under the manager's paint window, and calls AutoFit, which measures the text
 * on a 1 x 1 probe canvas and places the window through FitRect. Paint draws the background frame
 * and the text, centred or left-aligned. A hide timer, restarted by each new message unless the
 * type is sticky, hides the window when it fires, and ShowAirBladder shows it without activating
 * only when there is text and a non-empty rect. A static initialiser registers this class as the
 * paint manager's balloon factory.
 */
#include "ui/window/MAirBladder.h"

#include <algorithm>

#include "ui/backend/Platform.h"
#include "ui/core/MCanvas.h"
#include "ui/core/MImage.h"
#include "ui/core/Manager.h"
#include "ui/core/SkinPath.h"
#include "ui/render/MRender.h"

namespace {
constexpr int kFontSize = 14;
constexpr ARGB kTextColor = 0xFE141414;
constexpr ARGB kPlainBack = 0xFFF5F5F5;
constexpr int kTextInsetX = 8;

std::unique_ptr<MImage> LoadSkin(const CString& file) {
    return file.IsEmpty() ? nullptr : MImage::FromFile(skin::SkinPath(file));
}

// Newline count plus one: empty text and text without a newline both count as one line, and
// "a\nb\n" counts as three.
int CountLines(const CString& text) {
    int lines = 1;
    for (int i = 0; i < text.GetLength(); ++i) lines += text.GetAt(i) == u'\n';
    return lines;
}
}  // namespace

MAirBladder::MAirBladder(PaintManager* manager) : m_manager(manager) {
    m_back = LoadSkin(u"img_tip_bk.png");
}

MAirBladder::~MAirBladder() = default;

WindowKind MAirBladder::GetWindowKind() const {
    return WindowKind::Tooltip;
}

MFont MAirBladder::Font() const {
    return {Manager::GetFontName(), kFontSize, FontStyleRegular};
}

int MAirBladder::LoadBKImage(const CString& file) {
    m_back = LoadSkin(file);
    return m_back != nullptr;
}
int MAirBladder::LoadArrowLImage(const CString& file) {
    m_arrowL = LoadSkin(file);
    return m_arrowL != nullptr;
}
int MAirBladder::LoadArrowRImage(const CString& file) {
    m_arrowR = LoadSkin(file);
    return m_arrowR != nullptr;
}
int MAirBladder::LoadArrowTImage(const CString& file) {
    m_arrowT = LoadSkin(file);
    return m_arrowT != nullptr;
}

// Modes 1 to 5 place the box relative to pt; any other mode yields an empty rect, which AutoFit
// and ShowAirBladder treat as nothing to show. Example, mode 3 with pt (100, 200), w 80 and h 20:
// (75, 200, 195, 250).
CRect MAirBladder::FitRect(int mode, CPoint pt, int w, int h, int lines, int* drawLines) {
    if (drawLines) *drawLines = lines;
    switch (mode) {
        case 1:
            return {pt.x, pt.y - h / 2 - 10, pt.x + w + 40, pt.y - h / 2 + h + 10};
        case 2:
            return {pt.x - w - 40, pt.y - 27, pt.x, pt.y - 7 + h};
        case 3:
            return {pt.x - 25, pt.y, pt.x + w + 15, pt.y + h + 30};
        case 4:
            // Centres a box of width w + 30 on pt.x, ending at pt.y.
            return {pt.x - (w + 30) / 2, pt.y - h - 20, pt.x - (w + 30) / 2 + w + 30, pt.y};
        case 5:
            // The compact form drops two lines of height; a short text would
            // go below nothing, so both stop at zero.
            if (drawLines) *drawLines = std::max(0, lines - 2);
            // Example: h 50 with 3 lines gives 1 line to draw and a height of max(0, 50 - 35) =
            // 15.
            return {pt.x, pt.y - 10, pt.x + w + 40, pt.y - 10 + std::max(0, h - 35)};
        default:
            return {};
    }
}

void MAirBladder::SetAirBladderMsg(const CString& text, CPoint pt, AIRBLADDER_TYPE type, AIRBLADDER_MODE mode) {
    const int t = static_cast<int>(type);
    const int m = static_cast<int>(mode);
    // An identical message that is already set is ignored, so repeated calls neither refit the
    // window nor restart the hide timer.
    if (m_hasMessage && text == m_text && pt == m_pt && t == m_type && m == m_mode) return;
    m_hasMessage = true;
    m_text = text;
    m_pt = pt;
    m_type = t;
    m_mode = m;
    // Created at a 1 x 1 placeholder; AutoFit moves it to the fitted rect.
    if (!GetSafeHwnd()) Create(m_manager ? m_manager->GetPaintWnd() : nullptr, u"AirBladder", 0, 0, CRect(0, 0, 1, 1));
    AutoFit();
    // Each new non-sticky message restarts the hide countdown, and a sticky one cancels any
    // pending hide.
    if (m_type != kAirBladderSticky)
        SetTimer(kHideTimerId, kHideAfterMs);
    else
        KillTimer(kHideTimerId);
}

void MAirBladder::AutoFit() {
    // Empty text clears the rect and the lines, so ShowAirBladder hides instead of showing.
    if (m_text.IsEmpty()) {
        m_rect = CRect();
        m_lines = 0;
        return;
    }
    MCanvas probe(1, 1);
    const CSize size = probe.MeasureString(m_text, Font());
    const int lines = CountLines(m_text);
    // The measured height is split evenly across the lines, with at least 1 so the height cannot
    // become zero; 3 lines measuring 48 high give 16.
    m_lineHeight = std::max(1, size.cy / lines);
    m_centred = lines == 1 || m_mode == 4;
    m_rect = FitRect(m_mode, m_pt, size.cx, lines * m_lineHeight, lines, &m_lines);
    // Before the window exists the rect is only stored.
    if (GetSafeHwnd() && !m_rect.IsRectEmpty()) {
        MoveWindow(&m_rect);
        InvalidateRect(nullptr);
    }
}

void MAirBladder::ShowAirBladder(int show) {
    if (!GetSafeHwnd()) return;
    if (show && m_hasMessage && !m_text.IsEmpty() && !m_rect.IsRectEmpty())
        ShowWindow(SW_SHOWNOACTIVATE);
    else
        ShowWindow(SW_HIDE);
}

void MAirBladder::Paint() {
    CRect update;
    MCanvas* c = Platform::BeginPaint(GetSafeHwnd(), update);
    if (!c) return;
    const CRect all = c->Bounds();
    c->ClearRect(all, kPlainBack);
    if (m_back) {
        MCanvas* target = c;
        // The frame is drawn one pixel inside the right and bottom edges.
        MRender::DrawImageFrame(target, m_back.get(), CRect(0, 0, all.right - 1, all.bottom - 1), 0, 0,
                                m_back->GetWidth(), m_back->GetHeight(), m_corner);
    }
    const int textHeight = m_lines * m_lineHeight;
    // The text block is centred vertically, moved down by m_lines - 1 and given 2 extra pixels of
    // height. Example: a 50-high window with 2 lines of 16 gives top (50 - 32) / 2 + 1 = 10 and
    // bottom 44.
    const CRect box(kTextInsetX, (all.Height() - textHeight) / 2 + m_lines - 1, all.right - kTextInsetX,
                    (all.Height() - textHeight) / 2 + m_lines - 1 + textHeight + 2);
    // Zero lines, from empty text or mode 5 with two lines or fewer, draws no text.
    if (m_lines > 0)
        c->DrawString(m_text, box, Font(), kTextColor, m_centred ? kAlignCenter : kAlignLeft,
                      m_centred ? kAlignVCenter : kAlignTop, kTextNoWrap);
    Platform::EndPaint(GetSafeHwnd(), all);
}

LRESULT MAirBladder::OnWindowMessage(unsigned msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PAINT) {
        Paint();
        return 1;
    }
    if (msg == WM_TIMER && wParam == kHideTimerId) {
        KillTimer(kHideTimerId);
        // One-shot: the timer is killed on its first tick.
        if (IsWindowVisible()) ShowWindow(SW_HIDE);
        return 1;
    }
    return MWindow::OnWindowMessage(msg, wParam, lParam);
}

// Every paint manager's balloon is one of these.
[[maybe_unused]] static const bool kAirBladderRegistered = [] {
    // Runs once during static initialisation.
    PaintManager::SetAirBladderFactory(
        [](PaintManager* manager) { return std::unique_ptr<IAirBladder>(new MAirBladder(manager)); });
    return true;
}();

/*
 * Key tip window: each instance adds itself to a process-wide list on construction and removes
 * itself on destruction, so HideAll can hide every one that has a window. SetAirBladderMsg stores
 * the three texts and the anchor. When there is a title and a window, it also moves the window to
 * GetTipRect and repaints. Painting happens only for WM_PAINT, drawing the skin background (or a
 * plain fill) and three centred single-line texts.
 */
#include "ui/control/CKeyboardTips.h"

#include <algorithm>
#include <vector>

#include "ui/backend/Platform.h"
#include "ui/core/MCanvas.h"
#include "ui/core/MImage.h"
#include "ui/core/MTheme.h"
#include "ui/core/SkinPath.h"
#include "ui/render/MRender.h"

namespace {
constexpr int kFrameCorner = 6;
constexpr int kTextLeft = 10;
constexpr int kTextHeight = 20;
constexpr int kTitleTop = 8;
constexpr int kLine1Top = 35;
constexpr int kLine2Top = 63;
constexpr int kTitleSize = 14;
constexpr int kLine1Size = 14;
constexpr int kLine2Size = 18;
constexpr ARGB kTitleColor = 0xFFC8C8C8;
constexpr ARGB kLineColor = 0xFFFFFFFF;
// Fill under the texts when the skin has no tip background.
constexpr ARGB kPlainBack = 0xF0202830;

// Every tip window there is (UI thread only).
std::vector<CKeyboardTips*>& AllTips() {
    static std::vector<CKeyboardTips*> tips;
    return tips;
}
}  // namespace

void CKeyboardTips::HideAll() {
    for (CKeyboardTips* tip : AllTips())
        if (tip->GetSafeHwnd()) tip->ShowWindow(SW_HIDE);
}

// The background is loaded once per window; when it is absent, Paint falls back to the plain fill.
CKeyboardTips::CKeyboardTips() : m_background(MImage::FromFile(skin::SkinPath(u"img_tip_bk.png"))) {
    AllTips().push_back(this);
}

CKeyboardTips::~CKeyboardTips() {
    auto& tips = AllTips();
    // Erase-remove drops every entry for this object, so HideAll never reaches a destroyed tip.
    tips.erase(std::remove(tips.begin(), tips.end(), this), tips.end());
}

CRect CKeyboardTips::GetTipRect() const {
    // The tip is centred on the anchor with its bottom edge on it. An anchor of (500, 300) gives
    // left 405, top 200, right 595, bottom 300.
    const int left = m_anchor.x - kWidth / 2;
    const int top = m_anchor.y - kHeight;
    return {left, top, left + kWidth, top + kHeight};
}

int CKeyboardTips::SetAirBladderMsg(const CString& title, const CString& line1, const CString& line2, CPoint pt) {
    // An unchanged call returns before any move or repaint.
    if (title == m_title && line1 == m_line1 && line2 == m_line2 && pt == m_anchor) return 1;
    m_title = title;
    m_line1 = line1;
    m_line2 = line2;
    m_anchor = pt;
    // With an empty title, the texts and anchor are still stored, but the window stays where it
    // was.
    if (!m_title.IsEmpty() && GetSafeHwnd()) {
        const CRect where = GetTipRect();
        MoveWindow(&where);
        InvalidateRect(nullptr);
    }
    return 1;
}

void CKeyboardTips::Paint(MCanvas& canvas) const {
    const CRect all = canvas.Bounds();
    // Cleared to 0 first, so nothing from an earlier paint remains under the frame.
    canvas.ClearRect(all, 0);
    HDC hdc = &canvas;
    if (m_background)
        MRender::DrawImageFrame(hdc, m_background.get(), CRect(0, 0, all.right - 1, all.bottom - 1), 0, 0,
                                m_background->GetWidth(), m_background->GetHeight(), kFrameCorner);
    else
        canvas.FillRect(all, kPlainBack);
    // The tip face every toolkit tip uses, not the window's text face.
    const CString family(Theme().tipFontFamily);
    // Each line's box spans the window minus a 10-pixel margin on both sides (170 pixels for the
    // 190-pixel window) and is 20 pixels high. No wrap and no clip let longer text run past it.
    const int width = all.Width() - 2 * kTextLeft;
    auto line = [&](const CString& text, int top, int size, ARGB color) {
        canvas.DrawString(text, CRect(kTextLeft, top, kTextLeft + width, top + kTextHeight), MFont{family, size}, color,
                          kAlignCenter, kAlignVCenter, kTextNoWrap | kTextNoClip);
    };
    line(m_title, kTitleTop, kTitleSize, kTitleColor);
    line(m_line1, kLine1Top, kLine1Size, kLineColor);
    line(m_line2, kLine2Top, kLine2Size, kLineColor);
}

LRESULT CKeyboardTips::OnWindowMessage(unsigned msg, WPARAM wParam, LPARAM lParam) {
    if (msg != WM_PAINT) return MTipWindow::OnWindowMessage(msg, wParam, lParam);
    CRect update;
    MCanvas* c = Platform::BeginPaint(GetSafeHwnd(), update);
    // Without a canvas, the message still counts as handled.
    if (!c) return 1;
    Paint(*c);
    Platform::EndPaint(GetSafeHwnd(), c->Bounds());
    return 1;
}

/*
 * Draws and drives a two-position switch. SetImage loads an on strip and an off strip, m_check
 * picks which strip is painted, and m_state picks the frame (0 normal, 1 hovered or pressed, 3
 * disabled). The mouse handlers move m_state through SetState. A click that both starts and ends
 * inside the control toggles m_check and sends CN_CLICKED with the new check as lParam.
 * DrawControl asks DrawCached for four slots and shows the one m_state names. With no usable
 * strip, PaintSlot draws a rounded track and knob in theme colours instead.
 */
#include "ui/control/CSwitchButton.h"

#include "ui/control/ButtonPaint.h"
#include "ui/core/MCanvas.h"
#include "ui/core/MImage.h"
#include "ui/core/MTheme.h"
#include "ui/core/PaintManager.h"
#include "ui/core/SkinPath.h"

namespace {

// A null or empty name gives no strip and no report. A strip whose width cannot be cut into count
// equal frames is dropped: 200 pixels over 4 frames gives 50-pixel frames, while 202 is rejected.
std::unique_ptr<MImage> LoadStrip(const char16_t* file, int count) {
    if (!file || !*file) return nullptr;
    auto image = MImage::FromFile(skin::SkinPath(CString(file)));
    if (!image) {
        buttonpaint::ReportOnce(CString(file), "is missing; drawing a plain switch");
    } else if (image->GetWidth() < count || image->GetWidth() % count != 0) {
        buttonpaint::ReportOnce(CString(file), "does not divide into its frames; drawing a plain switch");
        image.reset();
    }
    return image;
}

}  // namespace

CSwitchButton::CSwitchButton(MObject* parent, unsigned id, CRect rect, int visible, int enabled)
    : MControlFont(parent, id, rect, u"", visible, enabled, 1) {
    // A control made disabled starts on the disabled frame.
    if (!enabled) m_state = 3;
}

CSwitchButton::~CSwitchButton() = default;

bool CSwitchButton::SetImage(const char16_t* onFile, const char16_t* offFile, int count) {
    // A count of zero or less is read as one frame, so the width division in PaintSlot never
    // divides by zero.
    m_count = std::max(1, count);
    m_on = LoadStrip(onFile, m_count);
    m_off = LoadStrip(offFile, m_count);
    UpdateControl(1, 0);
    return m_on && m_off;
}

void CSwitchButton::SetState(int state) {
    if (state == m_state) return;
    m_state = state;
    UpdateControl(0, 0);
}

void CSwitchButton::SetCheck(int check) {
    check = check ? 1 : 0;
    if (check == m_check) return;
    m_check = check;
    // Setting the check from code puts the state back to normal (or disabled) and sends no
    // notification.
    m_state = IsEnabled() ? 0 : 3;
    UpdateControl(1, 0);
}

void CSwitchButton::SetControlEnabled(int enabled) {
    MControlFont::SetControlEnabled(enabled);
    SetState(enabled ? 0 : 3);
}

int CSwitchButton::OnControlMouseMove(unsigned, CPoint pt) {
    // While the button is held, moves are ignored so the state set by the press stays. The return
    // tells whether the state changed.
    if (!IsEnabled() || m_pressing) return 0;
    const int before = m_state;
    SetState(GetRect().PtInRect(pt) ? 1 : 0);
    return before != m_state ? 1 : 0;
}

int CSwitchButton::OnControlLButtonDown(unsigned, CPoint pt) {
    if (!IsEnabled() || !GetRect().PtInRect(pt)) return 0;
    m_pressing = 1;
    SetState(1);
    return 1;
}

int CSwitchButton::OnControlLButtonUp(unsigned, CPoint pt) {
    if (!IsEnabled()) return 0;
    const bool inside = GetRect().PtInRect(pt);
    // A click needs both the press and the release inside. A release outside only clears the
    // highlight, and a release inside without a press changes nothing.
    const bool click = inside && m_pressing;
    m_pressing = 0;
    if (click) {
        m_check = !m_check;
        UpdateControl(1, 0);
        SendMessageW(CN_CLICKED, 0, m_check);
    } else if (!inside) {
        SetState(0);
    }
    return 1;
}

void CSwitchButton::PaintSlot(MCanvas& canvas, const CRect& rc, int slot) {
    const MImage* strip = m_check ? m_on.get() : m_off.get();
    if (strip) {
        const int fw = strip->GetWidth() / m_count;
        const int fh = strip->GetHeight();
        // Slots past the end of the strip use its last frame. The frame is left-aligned and
        // vertically centred in rc.
        const int frame = std::min(slot, m_count - 1);
        const int top = rc.top + (rc.Height() - fh) / 2;
        canvas.DrawImage(strip, CRect(rc.left, top, rc.left + fw, top + fh),
                         CRect(frame * fw, 0, (frame + 1) * fw, fh));
        return;
    }
    // Plain switch: a track with the knob at the side it is switched to.
    const MTheme& theme = Theme();
    // For a 60 x 30 control: h = 20, w = 40, the track sits 5 pixels down, the knob is 16, and
    // when checked it starts at left + 22.
    const int h = std::min(rc.Height(), 20);
    const int w = std::min(rc.Width(), 2 * h);
    const double top = rc.top + (rc.Height() - h) / 2.0;
    const ARGB track = slot == 3 ? theme.buttonFace[3] : m_check ? theme.checkMark : theme.buttonFace[slot & 3];
    canvas.FillRoundRect(rc.left, top, w, h, h / 2.0, h / 2.0, track);
    const double knob = h - 4.0;
    const double x = m_check ? rc.left + w - 2.0 - knob : rc.left + 2.0;
    canvas.FillEllipse(x, top + 2.0, knob, knob, slot == 3 ? theme.textDisabled : theme.text);
}

void CSwitchButton::DrawControl(HDC& hdc, CRect) {
    DrawCached(hdc, 4, m_state, [this](MCanvas& canvas, const CRect& rc, int slot) { PaintSlot(canvas, rc, slot); });
}

// Joins the factory under its own name.
ORBEL_REGISTER_CONTROL(CSwitchButton, [](MObject* p, unsigned id, CRect rc, const char16_t*, int v, int e) {
    return static_cast<MControl*>(new CSwitchButton(p, id, rc, v, e));
});

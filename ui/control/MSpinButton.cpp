/*
 * Two numeric spinners, each with an up and a down image button stacked at its right edge.
 * MSpinButton holds an int value itself, draws it, and edits it from digits, Backspace, Up/Down
 * and the numpad plus and minus keys. CSpinButton is a number-only MEdit whose text is the value,
 * read back by GetCurValue and written by SetCurValue. In both, the arrows' CN_CLICKED reach
 * OnBaseMessage and step the value, wrapping from one end of the range to the other, and each user
 * step sends CN_VALUE_CHANGED. The arrows are created in the constructor and are handed the
 * manager in InitControl.
 */
#include "ui/control/MSpinButton.h"

#include <algorithm>
#include <string>

#include "ui/control/MButton.h"
#include "ui/core/MCanvas.h"
#include "ui/core/MTheme.h"
#include "ui/core/PaintManager.h"

namespace {
constexpr int kArrowWidth = 16;
constexpr int kArrowHeight = 12;
constexpr int kArrowInset = 4;
constexpr int kTextInset = 6;
constexpr int kValueCap = 1'000'000'000;

// The two arrow buttons at the right edge of rc, stacked.
void PlaceArrows(const CRect& rc, CImageButton* up, CImageButton* down) {
    // Example: a rect 0..30 high gives mid 15, so the up arrow covers 3..15 and the down arrow
    // 15..27, 20 pixels in from the right edge.
    const int x = rc.right - kArrowInset - kArrowWidth;
    const int mid = rc.top + rc.Height() / 2;
    if (up) up->SetControlRect(CRect(x, mid - kArrowHeight, x + kArrowWidth, mid));
    if (down) down->SetControlRect(CRect(x, mid, x + kArrowWidth, mid + kArrowHeight));
}

CImageButton* MakeArrow(MControl* owner, unsigned id, const char16_t* image) {
    auto* button = new CImageButton(owner, id, CRect(), u"");
    button->SetImage(image, 4);
    // The arrows take no tab stop, so keyboard focus goes to the spinner itself.
    button->SetTabStop(0);
    owner->AddControl(button);
    return button;
}

int DigitOf(unsigned key) {
    if (key >= '0' && key <= '9') return static_cast<int>(key - '0');
    // Numpad digits count the same as the top-row digits.
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9) return static_cast<int>(key - VK_NUMPAD0);
    return -1;
}
}  // namespace

// ---- MSpinButton ----

MSpinButton::MSpinButton(MObject* parent, unsigned id, CRect rect, int visible, int enabled)
    : MPanel(parent, id, rect, u"", visible, enabled) {
    m_tabStop = 1;
    m_up = MakeArrow(this, kSpinUpId, u"img_spin_up.png");
    m_down = MakeArrow(this, kSpinDownId, u"img_spin_down.png");
    LayoutButtons();
}

void MSpinButton::InitControl(PaintManager* manager) {
    MPanel::InitControl(manager);
    m_up->SetManager(manager);
    m_down->SetManager(manager);
}

void MSpinButton::LayoutButtons() {
    PlaceArrows(GetRect(), m_up, m_down);
}

void MSpinButton::SetControlRect(CRect rc) {
    MPanel::SetControlRect(rc);
    LayoutButtons();
}

void MSpinButton::SetCurValue(int value) {
    m_value = value;
    Changed(false);
}

void MSpinButton::SetRange(int lo, int hi) {
    // Reversed bounds are swapped; the current value is not clamped until the next Wrap.
    m_min = std::min(lo, hi);
    m_max = std::max(lo, hi);
}

void MSpinButton::Wrap() {
    // Each call wraps to the opposite bound: in 0..9, 10 becomes 0 and -1 becomes 9; a value far
    // outside also lands on the opposite bound.
    if (m_value > m_max)
        m_value = m_min;
    else if (m_value < m_min)
        m_value = m_max;
}

void MSpinButton::Changed(bool notify) {
    UpdateControl(0, 0);
    if (notify) SendMessageW(CN_VALUE_CHANGED, 0, 0);
}

void MSpinButton::Step(int delta) {
    m_value += delta;
    Wrap();
    Changed(true);
}

long MSpinButton::OnBaseMessage(unsigned ctrlId, unsigned msg, unsigned wParam, long lParam) {
    if (msg == CN_CLICKED && (ctrlId == kSpinUpId || ctrlId == kSpinDownId)) {
        Step(ctrlId == kSpinUpId ? 1 : -1);
        return 1;
    }
    // The arrows' presses are theirs alone.
    if (ctrlId == kSpinUpId || ctrlId == kSpinDownId) return 0;
    return MPanel::OnBaseMessage(ctrlId, msg, wParam, lParam);
}

int MSpinButton::OnControlLButtonDown(unsigned, CPoint pt) {
    return IsEnabled() && GetRect().PtInRect(pt) ? 1 : 0;
}

int MSpinButton::OnControlKeyDown(unsigned key, unsigned, unsigned flags) {
    // Any modifier leaves the key to others.
    if (!IsEnabled() || flags != MF_NONE) return 0;
    switch (key) {
        case VK_BACK: {
            const int before = m_value;
            // Drops the last digit: 123 becomes 12 and -7 becomes 0, since integer division
            // truncates towards zero.
            m_value = m_value / 10;
            if (m_value != before) Changed(true);
            return 1;
        }
        case VK_UP:
        case VK_ADD:
            Step(1);
            return 1;
        case VK_DOWN:
        case VK_SUBTRACT:
            Step(-1);
            return 1;
        case VK_LEFT:
        case VK_RIGHT:
            // Left and Right are claimed and do nothing.
            return 1;
        default:
            break;
    }
    const int digit = DigitOf(key);
    if (digit < 0) return 0;
    // The digit goes after the value; a number longer than the digit limit
    // starts again from the digit alone.
    const std::string joined = std::to_string(m_value) + std::to_string(digit);
    // Example with m_digits 3: 12 then 5 gives 125; 125 then 7 gives "1257", four digits, so the
    // value restarts as 7; a negative value also restarts from the digit.
    if (static_cast<int>(joined.size()) > m_digits || m_value < 0)
        m_value = digit;
    else
        m_value = static_cast<int>(std::min<long long>(std::stoll(joined), kValueCap));
    // A typed value outside the range wraps: with range 0..100, typing 125 gives 0.
    Wrap();
    Changed(true);
    return 1;
}

void MSpinButton::DrawControl(HDC& hdc, CRect) {
    if (!hdc) return;
    const CRect rc = GetRect();
    const MTheme& theme = Theme();
    hdc->FillRect(rc, theme.editBack);
    hdc->DrawRect(rc, IsFocused() ? theme.editBorderFocus : theme.editBorder);
    // The number stops short of the arrow column.
    const CRect text(rc.left + kTextInset, rc.top, rc.right - kArrowInset - kArrowWidth - 2, rc.bottom);
    hdc->DrawString(CString::FromInt(m_value), text, GetDrawFont(), IsEnabled() ? GetTextColor() : theme.textDisabled,
                    kAlignLeft, kAlignVCenter, kTextNoWrap);
}

// ---- CSpinButton ----

CSpinButton::CSpinButton(MObject* parent, unsigned id, CRect rect, int visible, int enabled)
    : MEdit(parent, id, rect, u"", visible, enabled) {
    SetNumberOnly(1);
    // The edit's accepted range starts from the spinner's default bounds.
    SetValueRange(m_min, m_max);
    SetText(CString(u"0"));
    m_up = MakeArrow(this, kSpinUpId, u"img_spin_up.png");
    m_down = MakeArrow(this, kSpinDownId, u"img_spin_down.png");
    LayoutButtons();
}

void CSpinButton::InitControl(PaintManager* manager) {
    MEdit::InitControl(manager);
    m_up->SetManager(manager);
    m_down->SetManager(manager);
}

void CSpinButton::LayoutButtons() {
    PlaceArrows(GetRect(), m_up, m_down);
}

void CSpinButton::SetControlRect(CRect rc) {
    MEdit::SetControlRect(rc);
    LayoutButtons();
}

CRect CSpinButton::TextArea() const {
    CRect area = MEdit::TextArea();
    // Keeps typed text out from under the arrows, never letting the width go below zero.
    area.right = std::max(area.left, GetRect().right - kArrowInset - kArrowWidth - 2);
    return area;
}

int CSpinButton::GetCurValue() const {
    const CString text = GetText();
    // An empty field reads as the minimum.
    if (text.IsEmpty()) return m_min;
    long long value = 0;
    // Digits accumulate left to right with the total capped at kValueCap, so "42" reads as 42.
    for (int i = 0; i < text.GetLength(); ++i)
        value = std::min<long long>(value * 10 + (text.GetAt(i) - u'0'), kValueCap);
    return static_cast<int>(value);
}

void CSpinButton::SetCurValue(int value) {
    SetText(CString::FromInt(value));
}

void CSpinButton::SetRange(int lo, int hi) {
    m_min = std::min(lo, hi);
    m_max = std::max(lo, hi);
    SetValueRange(m_min, m_max);
}

void CSpinButton::Step(int delta) {
    int value = GetCurValue() + delta;
    // Wraps like MSpinButton: past the maximum to the minimum, below the minimum to the maximum.
    if (value > m_max) value = m_min;
    if (value < m_min) value = m_max;
    SetCurValue(value);
    // Sent after every step, whatever the resulting value.
    SendMessageW(CN_VALUE_CHANGED, 0, 0);
}

long CSpinButton::OnBaseMessage(unsigned ctrlId, unsigned msg, unsigned, long) {
    // Every child message is claimed, including those of other children and those other than
    // CN_CLICKED.
    if (msg == CN_CLICKED && (ctrlId == kSpinUpId || ctrlId == kSpinDownId)) Step(ctrlId == kSpinUpId ? 1 : -1);
    return 1;
}

int CSpinButton::OnControlKeyDown(unsigned key, unsigned repeat, unsigned flags) {
    // Up and Down with no modifier step the value; every other key goes to the edit.
    if (IsEnabled() && flags == MF_NONE && (key == VK_UP || key == VK_DOWN)) {
        Step(key == VK_UP ? 1 : -1);
        return 1;
    }
    return MEdit::OnControlKeyDown(key, repeat, flags);
}

// The title argument is ignored by both factories.
ORBEL_REGISTER_CONTROL(MSpinButton, [](MObject* p, unsigned id, CRect rc, const char16_t*, int v, int e) {
    return static_cast<MControl*>(new MSpinButton(p, id, rc, v, e));
});
ORBEL_REGISTER_CONTROL(CSpinButton, [](MObject* p, unsigned id, CRect rc, const char16_t*, int v, int e) {
    return static_cast<MControl*>(new CSpinButton(p, id, rc, v, e));
});

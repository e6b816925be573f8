/*
 * Implements a single-line edit field on top of MTextEntry: a four-state framed box, a grey tip
 * while empty, an optional icon at the right edge, password masking, digit-only input with an
 * optional value range, and a context menu. Editing runs as a session: ShowEdit opens it on focus,
 * click or typing. HideEdit closes it on focus loss, Return, an icon press, read-only or
 * disabling; it applies the range and sends CN_EDIT_BEGIN/CN_EDIT_END to the owner. m_state picks
 * the cached frame slot, so a state change repaints without a rebuild; m_iconState picks the icon
 * frame.
 */
#include "ui/control/MEdit.h"

#include <algorithm>

#include "ui/control/ButtonPaint.h"
#include "ui/control/EditMenu.h"
#include "ui/core/MCanvas.h"
#include "ui/core/MImage.h"
#include "ui/core/PaintManager.h"
#include "ui/core/SkinPath.h"
#include "ui/window/MenuWnd.h"

namespace {
// Text box inside the frame, and the gap between text and icon.
constexpr int kTextInsetX = 8;
constexpr int kIconGap = 6;
constexpr int kIconInsetRight = 9;
constexpr ARGB kTipColor = 0xFF808080;

// Accepts ASCII digits only; other Unicode digits are rejected.
bool IsDigit(char16_t u) {
    return u >= u'0' && u <= u'9';
}
}  // namespace

MEdit::MEdit(MObject* parent, unsigned id, CRect rect, const char16_t* title, int visible, int enabled)
    : MTextEntry(parent, id, rect, u"", visible, enabled), m_tip(title ? title : u"") {
    m_imagePath = u"img_edit.png";
    m_imageCount = 4;
    m_fontSize = 14;
    m_textColor = 0xFFFFFFFF;
    SetMaxLength(kDefaultLimit);
    // A control created disabled starts on the disabled frame slot.
    if (!enabled) m_state = kDisabled;
}

MEdit::~MEdit() = default;

void MEdit::SetControlTitle(const char16_t* title) {
    // Here the title sets the edited text, unlike the constructor, where it sets the tip; null
    // gives empty text.
    SetText(CString(title ? title : u""));
}

void MEdit::SetEditText(const char16_t* text) {
    const CString t(text ? text : u"");
    // SetText runs only when the value differs, so passing the current text leaves the field
    // untouched.
    if (t != GetText()) SetText(t);
}

void MEdit::SetTipInfo(const char16_t* tip) {
    m_tip = tip ? tip : u"";
    // Keeps the cache (bUpdate 0): PaintFrame draws the tip over the cached frame, not into it.
    UpdateControl(0, 0);
}

bool MEdit::SetIconImage(const char16_t* file, int count) {
    // Resolved through the skin path. A missing file is reported once and leaves no icon; a null
    // or empty name clears the icon without a report.
    m_icon = file && *file ? MImage::FromFile(skin::SkinPath(CString(file))) : nullptr;
    m_iconCount = std::max(1, count);
    if (!m_icon && file && *file) buttonpaint::ReportOnce(CString(file), "is missing; no icon");
    UpdateControl(1, 0);
    return m_icon != nullptr;
}

CRect MEdit::GetIconRect() const {
    if (!m_icon) return {};
    const CRect rc = GetRect();
    // The icon is one frame of the strip, centred vertically and kIconInsetRight from the right
    // edge; e.g. a 48x16 strip of 3 in a 200x30 rect at the origin gives (175,7,191,23).
    const int w = m_icon->GetWidth() / m_iconCount;
    const int h = m_icon->GetHeight();
    const int left = rc.right - kIconInsetRight - w;
    const int top = rc.top + (rc.Height() - h) / 2;
    return {left, top, left + w, top + h};
}

void MEdit::SetTextRect(CRect rc) {
    m_textRect = rc;
    UpdateControl(0, 0);
}

CRect MEdit::TextArea() const {
    // An explicit text rect wins. Otherwise the area is the frame inset by kTextInsetX on both
    // sides and ending kIconGap before the icon, clamped so it is never narrower than zero.
    if (!m_textRect.IsRectEmpty()) return m_textRect;
    const CRect rc = GetRect();
    CRect area(rc.left + kTextInsetX, rc.top, rc.right - kTextInsetX, rc.bottom);
    if (m_icon) area.right = GetIconRect().left - kIconGap;
    if (area.right < area.left) area.right = area.left;
    return area;
}

void MEdit::SetEditFont(const char16_t* face, int size, int bold, int underline, int italic) {
    int style = FontStyleRegular;
    if (bold) style |= FontStyleBold;
    if (italic) style |= FontStyleItalic;
    if (underline) style |= FontStyleUnderline;
    // A non-positive size keeps the current size; the three flags are combined into one style.
    SetFont(face, size > 0 ? size : m_fontSize, style);
    UpdateControl(0, 0);
}

void MEdit::EnablePassWord(int enable) {
    m_password = enable;
    // Mask char 0 turns masking off. The chosen password char is kept so that masking can be
    // switched back on.
    SetMaskChar(enable ? m_passChar : u'\0');
}

void MEdit::SetPassWordChar(char16_t ch) {
    // A zero char falls back to kPasswordChar.
    m_passChar = ch ? ch : kPasswordChar;
    if (m_password) SetMaskChar(m_passChar);
}

void MEdit::SetReadOnly(int readOnly) {
    // The session is closed first, so the range is applied and CN_EDIT_END is sent before the
    // field turns read-only.
    if (readOnly) HideEdit();
    MTextEntry::SetReadOnly(readOnly);
}

void MEdit::SetValueRange(int lo, int hi) {
    m_hasRange = true;
    // The bounds are ordered, so SetValueRange(10, 1) means the range 1..10.
    m_rangeLo = std::min(lo, hi);
    m_rangeHi = std::max(lo, hi);
}

CString MEdit::FilterInsertion(const CString& text) const {
    // With digit-only mode off, text passes through unchanged. With it on, each non-digit is
    // dropped, so inserting "a1b2" inserts "12".
    if (!m_numberOnly) return text;
    std::u16string digits;
    for (int i = 0; i < text.GetLength(); ++i)
        if (IsDigit(text.GetAt(i))) digits.push_back(text.GetAt(i));
    return CString(std::move(digits));
}

void MEdit::ApplyValueRange() {
    // Runs only in digit-only mode, with a range set and non-empty text.
    if (!m_numberOnly || !m_hasRange || GetText().IsEmpty()) return;
    // Read with a cap so that a long row of digits cannot overflow.
    long long value = 0;
    const CString text = GetText();
    // Only the leading digits are read. The cap of 2^40 keeps each multiply-by-ten far inside the
    // long long range.
    for (int i = 0; i < text.GetLength() && IsDigit(text.GetAt(i)); ++i)
        value = std::min<long long>(value * 10 + (text.GetAt(i) - u'0'), 1LL << 40);
    // E.g. with range 1..100, "250" becomes "100" and the owner gets CN_TEXT_CHANGED; "007"
    // becomes "7", since the rewritten text differs.
    const long long clamped = std::clamp<long long>(value, m_rangeLo, m_rangeHi);
    const CString rewritten = CString::FromInt(clamped);
    if (rewritten == text) return;
    SetText(rewritten);
    SendMessageW(CN_TEXT_CHANGED, 0, 0);
}

bool MEdit::SetState(int state) {
    // Returns whether the state changed. Only then is a repaint requested, and the cache is kept
    // because the state only selects a slot.
    if (state == m_state) return false;
    m_state = state;
    UpdateControl(0, 0);
    return true;
}

bool MEdit::InIcon(CPoint pt) const {
    return m_icon && GetIconRect().PtInRect(pt);
}

void MEdit::ShowEdit() {
    // No session opens on a read-only or disabled field, and none opens twice.
    if (GetReadOnly() || !IsEnabled() || m_session) return;
    // Marked first: taking the focus below comes back here.
    m_session = true;
    if (m_manager && m_manager->GetFocusControl() != this) m_manager->SetFocusControl(this);
    // Puts the caret at the end of the text, with nothing selected.
    SetSelection(GetText().GetLength(), GetText().GetLength());
    SetState(kPressed);
    SendMessageW(CN_EDIT_BEGIN, 0, 0);
}

void MEdit::HideEdit() {
    if (!m_session) return;
    m_session = false;
    ApplyValueRange();
    UpdateControl(0, 0);
    SendMessageW(CN_EDIT_END, 0, 0);
}

int MEdit::SetControlFocus(int focus) {
    const int before = m_state;
    MTextEntry::SetControlFocus(focus);
    if (focus && IsEnabled()) {
        SetState(kPressed);
        ShowEdit();
    } else if (!focus) {
        SetState(IsEnabled() ? kNormal : kDisabled);
        HideEdit();
    }
    // Returns 1 when the frame state ends up different from the state held before the base handled
    // the focus.
    return before != m_state;
}

void MEdit::SetControlEnabled(int enabled) {
    // The session, with its range check and end notice, ends before the field is disabled.
    if (!enabled) HideEdit();
    MTextEntry::SetControlEnabled(enabled);
    SetState(enabled ? kNormal : kDisabled);
}

int MEdit::OnControlMouseMove(unsigned flags, CPoint pt) {
    MTextEntry::OnControlMouseMove(flags, pt);
    // While the frame is pressed (editing or held), hover tracking leaves the state alone.
    if (!IsEnabled() || m_state == kPressed) return 0;
    const bool inside = GetRect().PtInRect(pt);
    // m_iconState is 0 normal, 1 hover, 2 pressed, and PaintFrame uses it as the icon frame index.
    const int icon = inside && InIcon(pt) ? 1 : 0;
    bool changed = SetState(inside ? kHover : kNormal);
    if (icon != m_iconState) {
        m_iconState = icon;
        UpdateControl(0, 0);
        changed = true;
    }
    return changed ? 1 : 0;
}

int MEdit::OnControlLButtonDown(unsigned flags, CPoint pt) {
    if (!IsEnabled() || !GetRect().PtInRect(pt)) return 0;
    m_pressed = true;
    // A press on the icon ends any session instead of starting one and tells the owner with
    // CN_ICON_PRESSED.
    if (InIcon(pt)) {
        m_iconState = 2;
        HideEdit();
        UpdateControl(0, 0);
        SendMessageW(CN_ICON_PRESSED, 0, 0);
        return 1;
    }
    SetState(kPressed);
    ShowEdit();
    // The base places the caret only when a session actually opened, so a read-only field gets no
    // caret positioning from the press.
    if (m_session) MTextEntry::OnControlLButtonDown(flags, pt);
    SendMessageW(CN_PRESSED, 0, 0);
    return 1;
}

int MEdit::OnControlLButtonUp(unsigned flags, CPoint pt) {
    MTextEntry::OnControlLButtonUp(flags, pt);
    if (!IsEnabled()) return 0;
    // Click notices need a press that began here; m_pressed is cleared on every release while
    // enabled.
    const bool wasPressed = m_pressed;
    m_pressed = false;
    // Released outside the frame: no click is sent, and the frame returns to normal unless a
    // session runs.
    if (!GetRect().PtInRect(pt)) {
        m_iconState = 0;
        if (!m_session) SetState(kNormal);
        return 1;
    }
    if (InIcon(pt)) {
        m_iconState = 1;
        HideEdit();
        UpdateControl(0, 0);
        if (wasPressed) SendMessageW(CN_EDIT_CLICK, 0, 0);
        return 1;
    }
    m_iconState = 0;
    // The frame stays pressed while the session runs.
    if (!m_session) SetState(kHover);
    if (wasPressed) SendMessageW(CN_CLICKED, 0, 0);
    return 1;
}

int MEdit::OnControlKeyDown(unsigned key, unsigned repeat, unsigned flags) {
    if (!IsEnabled()) return 0;
    if (GetReadOnly()) {
        // A read-only field acts as a button for Space.
        if (key == VK_SPACE && flags == MF_NONE && repeat <= 1) {
            SendMessageW(CN_PRESSED, 0, 0);
            SendMessageW(CN_CLICKED, 0, 0);
            return 1;
        }
        // Selection and copying still work.
        return MTextEntry::OnControlKeyDown(key, repeat, flags);
    }
    // Return commits the text as leaving the field does; the key goes on to
    // the parents all the same (a dialog's default button).
    if (key == VK_RETURN && flags == MF_NONE) HideEdit();
    // Return, Escape and Tab are not consumed, so the parents see them after Return has closed the
    // session.
    if (key == VK_RETURN || key == VK_ESCAPE || key == VK_TAB) return 0;
    // Any other key opens a session before the base handles it.
    if (!m_session) ShowEdit();
    return MTextEntry::OnControlKeyDown(key, repeat, flags);
}

int MEdit::OnControlChar(unsigned ch, unsigned flags) {
    // Typed characters are ignored unless m_charMessage is set.
    if (!m_charMessage || GetReadOnly() || !IsEnabled()) return 0;
    // In digit-only mode a non-digit is swallowed (returns 1) rather than passed on to the
    // parents.
    if (m_numberOnly && (ch < u'0' || ch > u'9')) return 1;
    if (!m_session) ShowEdit();
    return MTextEntry::OnControlChar(ch, flags);
}

int MEdit::OnControlImeComposition(const ImeComposition& composition) {
    if (GetReadOnly() || !IsEnabled()) return 0;
    // Only a non-empty pre-edit opens a session.
    if (!m_session && !composition.text.IsEmpty()) ShowEdit();
    return MTextEntry::OnControlImeComposition(composition);
}

int MEdit::OnControlRButtonUp(unsigned, CPoint pt) {
    if (!IsEnabled() || !GetRect().PtInRect(pt)) return 0;
    if (m_manager && m_manager->GetFocusControl() != this) m_manager->SetFocusControl(this);
    EditMenuState state;
    state.canUndo = CanUndo();
    state.canRedo = CanRedo();
    state.readOnly = GetReadOnly() != 0;
    state.hasSelection = GetAnchor() != GetCaret();
    // Copy is offered only when no mask char hides the text.
    state.canCopy = GetMaskChar() == 0;
    ShowEditMenu(*this, pt, state, m_menu, [this](unsigned id) {
        // Copy and Select All run without a session; any other command on an editable field opens
        // one first.
        if (!GetReadOnly() && !m_session && id != kEditMenuCopy && id != kEditMenuSelectAll) ShowEdit();
        RunEditCommand(*this, id);
    });
    return 1;
}

void MEdit::PaintFrame(HDC& hdc) {
    // The frame comes from the four-slot cache keyed by m_state. Tip and icon are drawn over it on
    // each paint, so they change without a rebuild.
    DrawCached(hdc, 4, m_state, [this](MCanvas& canvas, const CRect& rc, int slot) {
        buttonpaint::DrawFrame(canvas, *this, rc, slot, buttonpaint::Fit::NinePatch, m_corner);
    });
    // The tip shows only when both text and pre-edit are empty. It is clipped to the text area and
    // centred only when the field's alignment is centred.
    if (GetText().IsEmpty() && GetPreedit().IsEmpty() && !m_tip.IsEmpty()) {
        const CRect area = TextArea();
        hdc->Save();
        hdc->IntersectClip(area);
        hdc->DrawString(m_tip, area, GetDrawFont(), kTipColor, m_hAlign == kAlignCenter ? kAlignCenter : kAlignLeft,
                        kAlignVCenter, kTextNoWrap | kTextEllipsis);
        hdc->Restore();
    }
    if (m_icon) {
        const CRect icon = GetIconRect();
        const int w = icon.Width();
        // The frame index is capped at the strip's last frame, so a one-frame icon looks the same
        // on hover and press.
        const int frame = std::min(m_iconState, m_iconCount - 1);
        hdc->DrawImage(m_icon.get(), icon, CRect(frame * w, 0, (frame + 1) * w, icon.Height()));
    }
}

// Registers a factory that builds an MEdit from the generic control-creation arguments.
ORBEL_REGISTER_CONTROL(MEdit, [](MObject* p, unsigned id, CRect rc, const char16_t* t, int v, int e) {
    return static_cast<MControl*>(new MEdit(p, id, rc, t, v, e));
});

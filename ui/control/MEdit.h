// MEdit: the edit field of the dialogs and pages: a skin frame (4 states),
// a grey tip text while empty, an optional icon at the right, and the
// toolkit's own text entry inside (caret, selection, clipboard, input
// methods, undo). An edit session runs from the moment the field takes the
// focus or a press (ShowEdit) until it loses it (also to a press on the
// window's background), Return is pressed, the icon is pressed or HideEdit
// is called: the owner hears exactly one CN_EDIT_BEGIN and one
// CN_EDIT_END per session, CN_TEXT_CHANGED after every change, CN_PRESSED
// and CN_CLICKED for presses, CN_ICON_PRESSED and CN_EDIT_CLICK for the icon.
//
// Modes: password (each character shown as U+25CF, no copying), number only
// (digits alone go in; with a value range the number is clamped and
// rewritten when the session ends), read-only (no session; Space clicks it
// like a button), and a character limit (120 by default).
//
// Threads: UI thread only.
#pragma once

#include <memory>

#include "ui/control/MTextEntry.h"

class MImage;
class MenuWnd;

class MEdit : public MTextEntry {
public:
    enum State { kNormal = 0, kHover = 1, kPressed = 2, kDisabled = 3 };
    static constexpr char16_t kPasswordChar = u'\u25CF';
    static constexpr int kDefaultLimit = 120;

    // title: the tip text shown while the field is empty.
    MEdit(MObject* parent, unsigned id, CRect rect, const char16_t* title, int visible = 1, int enabled = 1);
    ~MEdit() override;
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"MEdit"; }

    // Text: the title of the field is its text.
    void SetControlTitle(const char16_t* title) override;
    [[nodiscard]] CString GetControlTitle() const override { return GetText(); }
    // Stores the text without a notification, only when it differs.
    void SetEditText(const char16_t* text);
    [[nodiscard]] CString GetEditText() const { return GetText(); }
    [[nodiscard]] CString GetTitleEx() const { return GetText(); }
    void SetTipInfo(const char16_t* tip);
    [[nodiscard]] const CString& GetTipInfo() const { return m_tip; }

    // Icon strip (normal, hover, pressed) at the right, from the skin folder.
    bool SetIconImage(const char16_t* file, int count);
    [[nodiscard]] CRect GetIconRect() const;
    // The text box in client coordinates (empty: computed from the rect).
    void SetTextRect(CRect rc);
    [[nodiscard]] CRect GetTextRect() const { return TextArea(); }
    void SetEditFont() {}
    void SetEditFont(const char16_t* face, int size, int bold, int underline, int italic);

    void EnablePassWord(int enable);
    [[nodiscard]] int IsPassWordMode() const { return m_password; }
    void SetPassWordChar(char16_t ch);
    [[nodiscard]] char16_t GetPassWordChar() const { return m_passChar; }
    // Kept for callers; the field edits one line.
    void EnableMultLine(int enable) { m_multiLine = enable; }
    [[nodiscard]] int IsMultLineMode() const { return m_multiLine; }
    void SetReadOnly(int readOnly);
    [[nodiscard]] int IsReadOnly() const { return GetReadOnly(); }
    void SetNumberOnly(int numberOnly) { m_numberOnly = numberOnly; }
    [[nodiscard]] int IsNumberOnly() const { return m_numberOnly; }
    // A number-only field's value range, applied when a session ends.
    void SetValueRange(int lo, int hi);
    void SetLimitText(int limit) { SetMaxLength(limit > 0 ? limit : 0); }
    [[nodiscard]] int GetLimitText() const { return GetMaxLength(); }
    // Typed characters go in only while on.
    void EnableCharMessage(int enable) { m_charMessage = enable; }
    [[nodiscard]] int GetCharMessage() const { return m_charMessage; }
    void SetEditBKColor(COLORREF color) { m_editBack = color; }
    [[nodiscard]] COLORREF GetEditBKColor() const { return m_editBack; }
    [[nodiscard]] ARGB GetEditTextColor() const { return GetTextColor(); }

    // The edit session.
    void ShowEdit();
    void HideEdit();
    [[nodiscard]] int IsEditFocused() const { return m_session ? 1 : 0; }
    [[nodiscard]] int GetState() const { return m_state; }
    [[nodiscard]] int GetIconState() const { return m_iconState; }

    [[nodiscard]] int IsTextInput() const override { return !GetReadOnly() && IsEnabled(); }
    int SetControlFocus(int focus) override;
    void SetControlEnabled(int enabled) override;
    int OnControlMouseMove(unsigned flags, CPoint pt) override;
    int OnControlLButtonDown(unsigned flags, CPoint pt) override;
    int OnControlLButtonUp(unsigned flags, CPoint pt) override;
    int OnControlKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    int OnControlChar(unsigned ch, unsigned flags) override;
    int OnControlImeComposition(const ImeComposition& composition) override;
    // The context menu (Undo ... Select all).
    int OnControlRButtonUp(unsigned flags, CPoint pt) override;
    [[nodiscard]] MenuWnd* GetContextMenu() const { return m_menu.get(); }

protected:
    [[nodiscard]] CRect TextArea() const override;
    void PaintFrame(HDC& hdc) override;
    [[nodiscard]] CString FilterInsertion(const CString& text) const override;

private:
    bool SetState(int state);
    [[nodiscard]] bool InIcon(CPoint pt) const;
    void ApplyValueRange();

    CString m_tip;
    int m_state = kNormal;
    int m_iconState = 0;
    bool m_session = false;
    bool m_pressed = false;
    int m_password = 0;
    char16_t m_passChar = kPasswordChar;
    int m_multiLine = 0;
    int m_numberOnly = 0;
    bool m_hasRange = false;
    int m_rangeLo = 0;
    int m_rangeHi = 0;
    int m_charMessage = 1;
    COLORREF m_editBack = 0x351806;
    int m_corner = 4;
    std::unique_ptr<MImage> m_icon;
    int m_iconCount = 1;
    CRect m_textRect;
    std::unique_ptr<MenuWnd> m_menu;
};

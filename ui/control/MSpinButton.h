// The spin boxes: an integer with two arrow buttons (ids 30 up, 31 down)
// that wrap around its range; CN_VALUE_CHANGED after every change by the
// buttons or keys (never after SetCurValue).
//
// MSpinButton: the value drawn as a number; typed digits are appended
// (past the digit limit a digit starts a new number), Backspace drops the
// last digit, Up/Down and numpad +/- step, and a value out of the range
// wraps to the other end.
//
// CSpinButton: the value in an editable number field; what is typed is
// read when it changes and clamped to the range when the edit ends.
//
// Threads: UI thread only.
#pragma once

#include "ui/control/MEdit.h"
#include "ui/control/MPanel.h"

class CImageButton;

// The ids and images of the arrow buttons both spin boxes carry.
constexpr unsigned kSpinUpId = 30;
constexpr unsigned kSpinDownId = 31;

class MSpinButton : public MPanel {
public:
    MSpinButton(MObject* parent, unsigned id, CRect rect, int visible = 1, int enabled = 1);
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"MSpinButton"; }

    // Stores and repaints without notifying.
    void SetCurValue(int value);
    [[nodiscard]] int GetCurValue() const { return m_value; }
    void SetRange(int lo, int hi);
    [[nodiscard]] int GetMinValue() const { return m_min; }
    [[nodiscard]] int GetMaxValue() const { return m_max; }
    // The most digits typing builds up (at least 1).
    void SetLimitLength(int digits) { m_digits = digits < 1 ? 1 : digits; }

    void InitControl(PaintManager* manager) override;
    void SetControlRect(CRect rc) override;
    void DrawControl(HDC& hdc, CRect clip) override;
    int OnControlKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    int OnControlLButtonDown(unsigned flags, CPoint pt) override;
    long OnBaseMessage(unsigned ctrlId, unsigned msg, unsigned wParam, long lParam) override;

private:
    void LayoutButtons();
    void Step(int delta);
    void Changed(bool notify);
    // Past the maximum: the minimum; below the minimum: the maximum.
    void Wrap();

    int m_value = 0;
    int m_min = 1;
    int m_max = 100;
    int m_digits = 3;
    CImageButton* m_up = nullptr;
    CImageButton* m_down = nullptr;
};

class CSpinButton : public MEdit {
public:
    CSpinButton(MObject* parent, unsigned id, CRect rect, int visible = 1, int enabled = 1);
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"CSpinButton"; }

    // The value is the field's text read as a number (the minimum while
    // the field is empty).
    void SetCurValue(int value);
    [[nodiscard]] int GetCurValue() const;
    void SetRange(int lo, int hi);
    [[nodiscard]] int GetMinValue() const { return m_min; }
    [[nodiscard]] int GetMaxValue() const { return m_max; }

    void InitControl(PaintManager* manager) override;
    void SetControlRect(CRect rc) override;
    int OnControlKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    long OnBaseMessage(unsigned ctrlId, unsigned msg, unsigned wParam, long lParam) override;

protected:
    [[nodiscard]] CRect TextArea() const override;

private:
    void LayoutButtons();
    void Step(int delta);

    int m_min = 0;
    int m_max = 100;
    CImageButton* m_up = nullptr;
    CImageButton* m_down = nullptr;
};

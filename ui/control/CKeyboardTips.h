// CKeyboardTips: the tip window the keyboard picture shows directly above
// the hovered key: a title (the key's description) and two lines, centred on
// the skin's tip background.
//
// Threads: UI thread only.
#pragma once

#include <memory>

#include "ui/window/MTipWindow.h"

class MImage;

class CKeyboardTips : public MTipWindow {
public:
    static constexpr int kWidth = 190;
    static constexpr int kHeight = 100;

    CKeyboardTips();
    ~CKeyboardTips() override;

    // Hides every key tip (the program's popups are dismissed before a new
    // state shows); the next move over a key shows its tip again.
    static void HideAll();

    // Stores the texts and the anchor (screen coordinates: the top centre
    // of the key); with a title the window moves above the anchor and is
    // repainted. Returns 1 (also when nothing changed).
    int SetAirBladderMsg(const CString& title, const CString& line1, const CString& line2, CPoint pt);
    [[nodiscard]] const CString& GetTitle() const { return m_title; }
    [[nodiscard]] const CString& GetLine1() const { return m_line1; }
    [[nodiscard]] const CString& GetLine2() const { return m_line2; }
    [[nodiscard]] CPoint GetAnchor() const { return m_anchor; }
    // Where the window goes for the current anchor (screen coordinates).
    [[nodiscard]] CRect GetTipRect() const;

    // Draws the tip into a canvas of the window's size.
    void Paint(MCanvas& canvas) const;
    LRESULT OnWindowMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override;

private:
    CString m_title;
    CString m_line1;
    CString m_line2;
    CPoint m_anchor{-1, -1};
    std::unique_ptr<MImage> m_background;
};

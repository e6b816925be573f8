// MTipWindow: the small window of a control tooltip. It takes no focus and
// has no taskbar entry; it paints its text in the theme's tip colours
// whenever the window system asks (a tip mapped late is not left black).
//
// Threads: UI thread only.
#pragma once

#include "ui/core/MFont.h"
#include "ui/window/MWindow.h"

class MTipWindow : public MWindow {
public:
    // Sets the text and returns the window size it needs.
    CSize SetText(const CString& text);
    [[nodiscard]] const CString& GetText() const { return m_text; }
    LRESULT OnWindowMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override;

    static constexpr int kMaxWidth = 256;

protected:
    [[nodiscard]] WindowKind GetWindowKind() const override;

private:
    [[nodiscard]] MFont Font() const;
    CString m_text;
    CSize m_size;
};

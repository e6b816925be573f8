// MTipWindow: the small window of a control tooltip. It takes no focus and
// has no taskbar entry; it paints its text in the theme's tip colours
// whenever the window system asks (a tip mapped late is not left black).
//
// Threads: UI thread only.
#pragma once

#include "ui/core/MFont.h"
#include "ui/window/MWindow.h"

class MCanvas;

class MTipWindow : public MWindow {
public:
    // Sets the text and returns the window size it needs.
    CSize SetText(const CString& text);
    // The size a tip of that text needs, and the tip drawn into rc of a
    // canvas (the tip window's own paint, and the tip drawn as an overlay
    // inside its owner where windows cannot be placed).
    [[nodiscard]] static CSize Measure(const CString& text);
    static void Paint(MCanvas& canvas, const CRect& rc, const CString& text);
    [[nodiscard]] const CString& GetText() const { return m_text; }
    LRESULT OnWindowMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override;

    static constexpr int kMaxWidth = 256;

protected:
    [[nodiscard]] WindowKind GetWindowKind() const override;

private:
    [[nodiscard]] static MFont Font();
    CString m_text;
    CSize m_size;
};

// The gallery's dialog: every control class the toolkit has, laid out on a
// 1280 x 720 window. Notifications are printed on stdout ("notify <id>
// <msg>") and a click on a button shows the overlay message "Clicked".
#pragma once

#include <memory>
#include <string>

#include "ui/window/MPopupWnd.h"

class GalleryDialog : public MDialog {
public:
    // Controls a test may click, and where.
    static constexpr unsigned kButtonId = 100;
    static constexpr CRect kButtonRect{40, 40, 200, 80};
    // The second button carries a tooltip.
    static constexpr CRect kTipButtonRect{220, 40, 380, 80};
    // A text field; its text is printed after each edit ("text <utf-8>").
    static constexpr unsigned kEntryId = 500;
    static constexpr CRect kEntryRect{600, 360, 900, 392};
    // A button that opens a popup menu below itself ("popup open"; "popup
    // closed" once it is dismissed).
    static constexpr unsigned kMenuButtonId = 103;
    static constexpr CRect kMenuButtonRect{600, 420, 760, 460};
    // A button that opens a modal dialog centred on the gallery ("dialog
    // open"; a click inside it closes it: "dialog closed <code>").
    static constexpr unsigned kDialogButtonId = 104;
    static constexpr CRect kDialogButtonRect{780, 420, 940, 460};

    // The page to show: "buttons" (the default) or a registered page
    // (GalleryPages.h). Set before Create.
    void SetPage(std::string page) { m_page = std::move(page); }

    void InitUI(CRect client) override;
    void AddButtons();
    long OnMessage(unsigned ctrlId, unsigned msg, unsigned wParam, long lParam) override;
    void OnPaint() override;

private:
    void OpenMenu();
    void OpenDialog();
    bool m_announced = false;
    std::string m_page = "buttons";
    std::unique_ptr<MPopupWnd> m_menu;
};

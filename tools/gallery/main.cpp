// orbelui-gallery [--page NAME] [--x X --y Y] [--quit-after MS] [--screenshot FILE]
// Opens the gallery dialog on page NAME (default "buttons") at (X, Y) (default 0, 0) and runs it until it is
// closed; --quit-after ends it after MS milliseconds; --screenshot writes
// the window's drawing as a PNG when it ends. It prints the display
// back end in use ("backend x11") before the window opens.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/gallery/GalleryDialog.h"
#include "tools/gallery/GalleryPages.h"
#include "ui/backend/Platform.h"
#include "ui/core/Manager.h"

namespace {
constexpr unsigned kQuitTimerId = 1;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

class TimedGallery : public GalleryDialog {
public:
    LRESULT OnWindowMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_TIMER && wParam == kQuitTimerId) {
            KillTimer(kQuitTimerId);
            if (!screenshot.empty()) {
                UpdateWindow();
                Platform::SaveWindowPng(GetSafeHwnd(), screenshot);
            }
            DoClose();
            return 1;
        }
        return GalleryDialog::OnWindowMessage(msg, wParam, lParam);
    }
    std::string screenshot;
};
}  // namespace

int main(int argc, char** argv) {
    int x = 0;
    int y = 0;
    int quitAfter = 0;
    std::string screenshot;
    std::string page = "buttons";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--x"))
            x = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--y"))
            y = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--quit-after"))
            quitAfter = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--screenshot"))
            screenshot = argv[i + 1];
        else if (!std::strcmp(argv[i], "--page"))
            page = argv[i + 1];
    }
    if (page != "buttons" && !FindGalleryPage(page)) {
        std::fprintf(stderr, "orbelui-gallery: no page \"%s\" (pages: %s)\n", page.c_str(), GalleryPageNames().c_str());
        return 2;
    }
    if (!Platform::Init()) {
        std::fprintf(stderr, "orbelui-gallery: no window can be shown (%s)\n", Platform::InitError().c_str());
        return 1;
    }
    // Which display server the windows go to: "x11", "wayland", "offscreen".
    std::printf("backend %s\n", Platform::VideoDriver().c_str());
    std::fflush(stdout);
    Manager::InitGdiplus();
    TimedGallery dialog;
    dialog.screenshot = screenshot;
    dialog.SetPage(page);
    if (!dialog.Create(nullptr, u"OrbelUI gallery", 0, 0, CRect(x, y, x + kWidth, y + kHeight))) {
        std::fprintf(stderr, "orbelui-gallery: no window could be created\n");
        return 1;
    }
    if (quitAfter > 0) dialog.SetTimer(kQuitTimerId, static_cast<unsigned>(quitAfter));
    const int result = dialog.ShowModal(SW_SHOW);
    // The loop also ends when the display server goes away, with the window
    // never destroyed: its animation timer must stop before the dialog is.
    dialog.GetPaintManager().KillMTimer();
    std::printf("closed %d\n", result);
    Manager::UnInitGdiplus();
    return Platform::DisplayLost() ? 1 : 0;
}

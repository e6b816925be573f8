#include "tools/gallery/GalleryDialog.h"

#include <cstdio>

#include "tools/gallery/GalleryButton.h"
#include "ui/backend/Platform.h"
#include "ui/control/CArea.h"
#include "ui/control/MPanel.h"
#include "ui/control/MTextEntry.h"
#include "ui/render/CGifPicture.h"

namespace {
constexpr unsigned kAnimationPeriodMs = 10;

// The menu the gallery's menu button opens: two rows, dismissed by a press
// elsewhere or Escape.
class GalleryMenu : public MPopupWnd {
public:
    void InitUI(CRect client) override {
        SetBackColor(0x302820, 0x605040);
        for (int i = 0; i < 2; ++i)
            AddControl(new GalleryButton(this, 600 + static_cast<unsigned>(i),
                                         CRect(4, 4 + 36 * i, client.Width() - 4, 36 + 36 * i),
                                         i == 0 ? u"First item" : u"Second item"));
    }
    void OnDestroy() override {
        std::printf("popup closed\n");
        std::fflush(stdout);
    }
    void SetBackColor(COLORREF back, COLORREF frame) { m_pm.SetBackColor(back, frame); }
};

}  // namespace

void GalleryDialog::InitUI(CRect) {
    AddControl(new GalleryButton(this, kButtonId, kButtonRect, u"Click me"));
    AddControl(new GalleryButton(this, kButtonId + 1, kTipButtonRect, u"Second"))->SetTooltip(u"The second button");
    AddControl(new GalleryButton(this, kMenuButtonId, kMenuButtonRect, u"Menu"));
    if (auto* entry = static_cast<MTextEntry*>(CreateControl(u"MTextEntry", kEntryId, kEntryRect, u"")))
        entry->SetFont(nullptr, 16);
    auto* disabled = AddControl(new GalleryButton(this, kButtonId + 2, CRect(400, 40, 560, 80), u"Disabled"));
    disabled->SetEnabled(0);

    if (auto* area = static_cast<CArea*>(CreateArea(u"CArea", 200, CRect(40, 120, 560, 320), u"")))
        area->SetTransparent(20, 90, 0xD0A040);
    if (auto* area = static_cast<CArea*>(CreateArea(u"CArea", 201, CRect(600, 120, 900, 320), u""))) {
        area->SetTransparent(0, 0, 0x302010);
        area->SetFrame(1, 0xFFE0E0E0);
    }
    if (auto* gif = static_cast<CGifPicture*>(CreateControl(u"CGifPicture", 300, CRect(940, 120, 1004, 184), u""))) {
        gif->SetImage(u"loading\\loading.gif", 0);
        gif->SetRunState(1, 0);
    }
    // A panel whose content is taller than itself shows its scroll bar.
    auto* panel = new MPanel(this, 400, CRect(40, 360, 360, 560), u"");
    AddControl(panel);
    for (unsigned i = 0; i < 6; ++i) {
        auto* b = new GalleryButton(
            panel, 410 + i, CRect(50, 370 + 40 * static_cast<int>(i), 330, 400 + 40 * static_cast<int>(i)), u"Row");
        b->SetManager(&GetPaintManager());
        panel->AddControl(b);
    }
    panel->SetEnableScroll(0);
    SetMTimer(kAnimationPeriodMs);
}

long GalleryDialog::OnMessage(unsigned ctrlId, unsigned msg, unsigned wParam, long) {
    std::printf("notify %u %u %u\n", ctrlId, msg, wParam);
    std::fflush(stdout);
    if (msg == CN_CLICKED && ctrlId == kButtonId) SetMessage(u"Clicked");
    if (msg == CN_CLICKED && ctrlId == kMenuButtonId) OpenMenu();
    if (msg == CN_TEXT_CHANGED && ctrlId == kEntryId)
        if (auto* entry = dynamic_cast<MTextEntry*>(GetControl(kEntryId))) {
            std::printf("text %s\n", entry->GetText().ToUtf8().c_str());
            std::fflush(stdout);
        }
    return 0;
}

void GalleryDialog::OpenMenu() {
    m_menu = std::make_unique<GalleryMenu>();
    CRect anchor = kMenuButtonRect;
    ClientToScreen(anchor);
    const CRect where = MWindow::PlacePopup(CSize(200, 80), anchor, Platform::GetWorkArea(GetSafeHwnd()));
    if (!m_menu->Create(GetSafeHwnd(), u"menu", 0, 0, where)) return;
    m_menu->ShowWindow(SW_SHOW);
    std::printf("popup open\n");
    std::fflush(stdout);
}

void GalleryDialog::OnPaint() {
    if (m_announced) return;
    m_announced = true;
    std::printf("ready\n");
    std::fflush(stdout);
}

// The gallery's "hook" page: the key hook and keyboard grab of macro
// recording. "Hook" sets a key hook that swallows every key and takes the
// keyboard grab; "Release" removes both. Besides the gallery's "notify"
// lines it prints:
//   "grab 1" / "grab 0"           whether the grab was taken (after "Hook")
//   "released"                    after "Release"
//   "hook <usage> <down> <repeat>" for each key the hook sees (0/1 flags)
//   "keydown <vk>"                when a key-down reaches the key field
//   "text <utf-8>"                after each change of the edit field
#include <cstdio>

#include "tools/gallery/GalleryButton.h"
#include "tools/gallery/GalleryDialog.h"
#include "tools/gallery/GalleryPages.h"
#include "ui/backend/Platform.h"
#include "ui/control/MEdit.h"

namespace {

constexpr unsigned kEditId = 850;
constexpr unsigned kHookButtonId = 851;
constexpr unsigned kReleaseButtonId = 852;
constexpr unsigned kKeyFieldId = 853;

// A field that takes the focus on a press and prints the key-downs that
// reach it.
class KeyField : public GalleryButton {
public:
    using GalleryButton::GalleryButton;
    int OnControlKeyDown(unsigned key, unsigned, unsigned) override {
        std::printf("keydown %u\n", key);
        std::fflush(stdout);
        return 1;
    }
};

void Build(GalleryDialog& dialog, CRect) {
    if (auto* edit = static_cast<MEdit*>(dialog.CreateControl(u"MEdit", kEditId, CRect(40, 40, 300, 72), u"")))
        edit->SetFont(nullptr, 16);
    dialog.AddControl(new KeyField(&dialog, kKeyFieldId, CRect(40, 100, 300, 140), u"Keys"));
    dialog.AddControl(new GalleryButton(&dialog, kHookButtonId, CRect(40, 170, 200, 210), u"Hook"));
    dialog.AddControl(new GalleryButton(&dialog, kReleaseButtonId, CRect(220, 170, 380, 210), u"Release"));
}

void Hook(GalleryDialog& dialog) {
    Platform::SetKeyHook([](const Platform::HookKey& k) {
        std::printf("hook %u %d %d\n", k.usage, k.down ? 1 : 0, k.repeat ? 1 : 0);
        std::fflush(stdout);
        return true;
    });
    const bool taken = Platform::GrabKeyboard(dialog.GetSafeHwnd(), true);
    if (!taken) Platform::SetKeyHook({});
    std::printf("grab %d\n", taken ? 1 : 0);
    std::fflush(stdout);
}

void Release(GalleryDialog& dialog) {
    Platform::SetKeyHook({});
    Platform::GrabKeyboard(dialog.GetSafeHwnd(), false);
    std::printf("released\n");
    std::fflush(stdout);
}

long OnMessage(GalleryDialog& dialog, unsigned ctrlId, unsigned msg, unsigned, long) {
    if (ctrlId == kEditId && msg == CN_TEXT_CHANGED)
        if (auto* edit = dynamic_cast<MEdit*>(dialog.GetControl(kEditId))) {
            std::printf("text %s\n", edit->GetText().ToUtf8().c_str());
            std::fflush(stdout);
        }
    if (ctrlId == kHookButtonId && msg == CN_CLICKED) Hook(dialog);
    if (ctrlId == kReleaseButtonId && msg == CN_CLICKED) Release(dialog);
    return 0;
}

const GalleryPageRegistration kRegistration("hook", {&Build, &OnMessage});

}  // namespace

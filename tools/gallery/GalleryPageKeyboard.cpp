// Gallery pages of the keyboard controls.
//
// "keyboard": the keyboard picture with a shipped layout (K87 at first; the
// "K104" button switches), buttons for its five drawing modes, the key
// function picker and a profile-style list. Besides the gallery's
// "notify <id> <msg> <wParam>" lines it prints "key <value>" after a click
// on the picture and "checked <values...>" after a band selection.
//
// "lists": the record list (20 steps), a DListBox and an MListBox (30
// rows; a double click renames a row in place and "renamed <row> <text>" is
// printed when the edit ends).
#include <cstdio>
#include <string>
#include <vector>

#include "model/KeyboardCatalogue.h"
#include "tools/gallery/GalleryButton.h"
#include "tools/gallery/GalleryDialog.h"
#include "tools/gallery/GalleryPages.h"
#include "ui/control/CRecordList.h"
#include "ui/control/DListBox.h"
#include "ui/control/KeyFuncControl.h"
#include "ui/control/KeyboardCtrl.h"
#include "ui/control/MListBox.h"
#include "ui/control/MScroll.h"
#include "ui/core/SkinPath.h"

namespace {

// Controls of the keyboard page.
constexpr unsigned kPictureId = 67;
// Spans the top of the page, 936 by 342; the mode buttons sit at y 352, just below it.
constexpr CRect kPictureRect{0, 0, 936, 342};
// The five ids must stay contiguous and in mode order: OnKeyboardMessage turns id 802 into
// kModeNone + 2.
constexpr unsigned kFirstModeButton = 800;  // 800 ... 804: modes 100 ... 104
constexpr unsigned kLayoutButton = 805;
constexpr unsigned kPickerId = 69;
// Below the row of buttons, which ends at y 388.
constexpr CRect kPickerRect{10, 400, 920, 640};
constexpr unsigned kProfileListId = 66;
// Right of the picture, which ends at x 936.
constexpr CRect kProfileListRect{950, 10, 1270, 330};

// Controls of the lists page.
constexpr unsigned kRecordListId = 233;
constexpr unsigned kDListId = 198;
constexpr unsigned kMListId = 199;

// Page state kept across the build and message callbacks in a function-local static.
struct KeyboardPage {
    // Set by BuildKeyboard; it stays nullptr if the picture could not be created, and then
    // OnKeyboardMessage ignores every message.
    KeyboardCtrl* picture = nullptr;
    // Flipped by the layout button to choose between k104.xml and k87.xml.
    bool wide = false;  // the K104 layout is shown
};
KeyboardPage& Page() {
    static KeyboardPage page;
    return page;
}

// Flushes each line so that it leaves at once, even when stdout is a pipe.
void Print(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// A brightness wave running across the keys, one frame per step.
std::vector<unsigned char> PreviewFrames(int keys) {
    // The data is frame-major: 24 frames of `keys` bytes each, so byte f * keys + k is key k in
    // frame f.
    constexpr int kFrames = 24;
    std::vector<unsigned char> data(static_cast<size_t>(kFrames * keys));
    for (int f = 0; f < kFrames; ++f)
        for (int k = 0; k < keys; ++k) {
            // The wave has a period of 48 keys and moves 4 keys per frame, so the 24 frames cover
            // exactly two periods and loop without a jump.
            const int phase = (k + f * 4) % 48;
            // A triangle that climbs to 24 and falls back: phase 30 gives level 18, and 18 * 255 /
            // 24 = 191; phase 24 gives the peak, 255.
            const int level = phase < 24 ? phase : 48 - phase;
            data[static_cast<size_t>(f * keys + k)] = static_cast<unsigned char>(level * 255 / 24);
        }
    return data;
}

void LoadLayout(KeyboardCtrl& picture, const char* file) {
    KeyboardDefinition def;
    const CString path = CString::FromUtf8(skin::DataRoot() + "layouts/" + file);
    // A missing file is only reported; the steps below still run with the untouched definition, so
    // the old keys are cleared and none are added from the file.
    if (!KeyboardCatalogue::ReadLayoutFile(path, def)) Print(std::string("layout missing ") + file);
    picture.ClearItem();
    picture.SetKeyboardImage(def.pictureImage);
    picture.SetWidthAndHeight(def.pictureRect.Width(), def.pictureRect.Height());
    picture.SetControlRect(picture.GetRect());
    for (const KeyItem& k : def.keys)
        picture.AddKeyItem(k.name.c_str(), k.description.c_str(), static_cast<DWORD>(k.code), k.rect);
    // Built after the keys are added, so there is one byte per key the picture now holds in each
    // frame.
    const auto frames = PreviewFrames(picture.GetKeyCount());
    picture.SetLightModeData(frames.data(), static_cast<int>(frames.size()));
}

void SetMode(KeyboardCtrl& picture, int mode) {
    picture.SetKeyboardCtrlMode(mode);
    // User-light mode also gets light-mode colour 0 and a custom colour of 0x0000FF, which is red
    // in COLORREF's 0x00BBGGRR order.
    if (mode == KeyboardCtrl::kModeUserLight) {
        picture.SetLightModeColor(0, 0);
        picture.SetCustomColor(0x0000FF);
    }
    if (mode == KeyboardCtrl::kModeMusic) picture.SetMusicBrightness(128);
    // Redraws after every change of mode.
    picture.UpdateControl(1, 0);
}

void BuildKeyboard(GalleryDialog& dialog, CRect) {
    auto* picture = static_cast<KeyboardCtrl*>(dialog.CreateControl(u"KeyboardCtrl", kPictureId, kPictureRect, u""));
    if (!picture) return;
    Page().picture = picture;
    picture->SetControlTitle(u"Click a key to change it");
    picture->EnableKBTips(true);
    picture->EnableFrameSelect(1);
    picture->SetLightSpeed(2);
    picture->SetRunTimer(1);
    LoadLayout(*picture, "k87.xml");
    // Starts in custom mode, matching the "101 custom" button.
    SetMode(*picture, KeyboardCtrl::kModeCustom);
    const char16_t* modes[] = {u"100 none", u"101 custom", u"102 light", u"103 paint", u"104 music"};
    for (unsigned i = 0; i < 5; ++i) {
        // Buttons are 120 wide on a 130 step: x is 10, 140, 270, 400 and 530.
        const int x = 10 + 130 * static_cast<int>(i);
        dialog.AddControl(new GalleryButton(&dialog, kFirstModeButton + i, CRect(x, 352, x + 120, 388), modes[i]));
    }
    dialog.AddControl(new GalleryButton(&dialog, kLayoutButton, CRect(700, 352, 820, 388), u"K104"));
    if (auto* picker =
            static_cast<KeyFuncControl*>(dialog.AddControl(new KeyFuncControl(&dialog, kPickerId, kPickerRect)))) {
        picker->SetImage(u"img_customkey.png", 4);
        picker->InitItemInfo();
        picker->SetItemDesc(235, u"Mute");
        picker->SetItemDesc(249, u"My computer");
        picker->SetItemCheckByItemData(20, 0, 0);
    }
    if (auto* profiles =
            static_cast<DListBox*>(dialog.AddControl(new DListBox(&dialog, kProfileListId, kProfileListRect)))) {
        profiles->SetImage(u"icon//icon_circle.png", 2);
        profiles->SetEditImage(u"img_edit.png", 4);
        profiles->EnableShowEdit(1);
        for (int i = 1; i <= 3; ++i)
            profiles->AddString(CString::FormatUtf8("Profile %d", i).c_str(), static_cast<long>(i), -1);
        profiles->SetCurSel(0);
    }
}

long OnKeyboardMessage(GalleryDialog& dialog, unsigned ctrlId, unsigned msg, unsigned wParam, long lParam) {
    KeyboardCtrl* picture = Page().picture;
    if (!picture) return 0;
    // The picture passes the clicked key's value in lParam.
    if (ctrlId == kPictureId && msg == CN_CLICKED) Print("key " + std::to_string(lParam));
    if (ctrlId == kPictureId && msg == CN_FRAME_SELECTED) {
        std::string line = "checked";
        // After a band selection, lists the keyValue of every key whose check flag is set, in the
        // order GetKeyItems returns them.
        for (const KEY_INFO* k : picture->GetKeyItems())
            if (k->check) line += " " + std::to_string(k->keyValue);
        Print(line);
    }
    if (msg == CN_CLICKED && ctrlId >= kFirstModeButton && ctrlId < kFirstModeButton + 5)
        SetMode(*picture, KeyboardCtrl::kModeNone + static_cast<int>(ctrlId - kFirstModeButton));
    if (msg == CN_CLICKED && ctrlId == kLayoutButton) {
        // Each press toggles the layout; LoadLayout clears the keys and rebuilds the preview
        // frames for the new key count.
        Page().wide = !Page().wide;
        LoadLayout(*picture, Page().wide ? "k104.xml" : "k87.xml");
        picture->UpdateControl(1, 0);
    }
    (void)dialog, (void)wParam;
    return 0;
}

void BuildLists(GalleryDialog& dialog, CRect) {
    if (auto* steps = static_cast<CRecordList*>(
            dialog.AddControl(new CRecordList(&dialog, kRecordListId, CRect(20, 20, 520, 348))))) {
        for (int i = 0; i < 20; ++i)
            steps->AddString(CString::FormatUtf8("Key %c", 'A' + i), 2 + i % 2, 4 + i, 10 * (i + 1));
        // Puts the scroll back at the top after filling the list.
        steps->GetScrollVertical()->SetPos(0);
    }
    if (auto* d =
            static_cast<DListBox*>(dialog.AddControl(new DListBox(&dialog, kDListId, CRect(560, 20, 860, 340))))) {
        d->SetImage(u"icon//icon_circle.png", 2);
        d->SetEditImage(u"img_edit.png", 4);
        d->EnableShowEdit(1);
        for (int i = 1; i <= 6; ++i) d->AddString(CString::FormatUtf8("Macro %d", i).c_str(), static_cast<long>(i), -1);
    }
    if (auto* m = static_cast<MListBox*>(dialog.CreateControl(u"MListBox", kMListId, CRect(900, 20, 1200, 320), u""))) {
        m->EnableShowEdit(1);
        for (int i = 0; i < 30; ++i) m->AddString(CString::FormatUtf8("Row %d", i).c_str(), static_cast<long>(i), -1);
        m->GetScrollVertical()->SetPos(0);
    }
}

long OnListsMessage(GalleryDialog& dialog, unsigned ctrlId, unsigned msg, unsigned, long lParam) {
    // No control id is checked: the handler acts on any control whose cast to MListBox succeeds.
    auto* m = dynamic_cast<MListBox*>(dialog.GetControl(ctrlId));
    if (!m) return 0;
    // What the program's rename button does: the in-place edit on the row.
    if (msg == CN_DBLCLK) m->ShowEdit();
    if (msg == CN_EDIT_END)
        Print("renamed " + std::to_string(lParam) + " " + m->GetItemText(static_cast<int>(lParam)).ToUtf8());
    return 0;
}

// Both pages register during static initialisation, under the names given to --page.
const GalleryPageRegistration kKeyboardPage("keyboard", GalleryPage{BuildKeyboard, OnKeyboardMessage});
const GalleryPageRegistration kListsPage("lists", GalleryPage{BuildLists, OnListsMessage});

}  // namespace

/*
 * Provides helpers shared by the dialogs. Make and MakeText create controls by class name, either
 * on the dialog itself or inside one of its containers. Text looks up a language string and falls
 * back to a built-in English table. A process-wide vector records open popups: dialogs add
 * themselves around their modal loops and remove themselves afterwards, and OpenPopups hands out a
 * snapshot.
 */
#include "app/dialogs/DialogParts.h"

#include <algorithm>
#include <map>

#include "app/Language.h"
#include "ui/control/MControl.h"
#include "ui/control/MControlFont.h"
#include "ui/window/MDialog.h"

namespace dlgparts {
namespace {

// The texts a fault message needs when the language file itself is gone.
const std::map<int, const char16_t*>& FallbackTexts() {
    // The table is built once on first use. An id missing from both the language file and this
    // table yields an empty text.
    static const std::map<int, const char16_t*> texts = {
        {10, u"Close button behavior"},
        {11, u"Exit"},
        {20, u"OK"},
        {22, u"OK"},
        {23, u"OK"},
        {25, u"Cancel"},
        {50, u"Home"},
        {51, u"Custom keys"},
        {52, u"Macros"},
        {53, u"Lighting"},
        {56, u"Settings"},
        {60, u"Keyboard connected"},
        {61, u"No keyboard connected"},
        {170, u"When I close the window"},
        {171, u"Minimize to the notification area"},
        {172, u"Exit the program"},
        {900, u"Tastra cannot run as it should"},
        {905, u"The keyboard did not take every key: %s"},
        {906, u"%s was found, but Tastra may not open it (permission denied)."},
        {907, u"Install the device rules, then unplug the keyboard and plug it in again:"},
    };
    return texts;
}

std::vector<OpenPopup>& Popups() {
    static std::vector<OpenPopup> popups;
    return popups;
}

}  // namespace

MControl* Make(MDialog& dialog, MObject* container, const char16_t* cls, unsigned id, const CRect& rc,
               const CString& text, bool area) {
    // A null container, or the dialog itself, goes through the dialog's own creation methods.
    if (!container || container == &dialog)
        return area ? dialog.CreateArea(cls, id, rc, text.c_str()) : dialog.CreateControl(cls, id, rc, text.c_str());
    MControl* ctrl = PaintManager::MakeControl(cls, container, id, rc, text.c_str(), 1, 1, true);
    if (!ctrl) return nullptr;
    // A control made for a container is tied to the dialog's paint manager. It is added to the
    // container only when the container is an MControl; otherwise it is returned unattached.
    ctrl->SetManager(&dialog.GetPaintManager());
    if (auto* parent = dynamic_cast<MControl*>(container)) {
        if (area)
            parent->AddArea(ctrl);
        else
            parent->AddControl(ctrl);
    }
    return ctrl;
}

MControlFont* MakeText(MDialog& dialog, MObject* container, unsigned id, const CRect& rc, const CString& text) {
    // Tries the text class as an area first. When that class cannot be made, it falls back to a
    // CTextButton.
    if (auto* t = dynamic_cast<MControlFont*>(Make(dialog, container, u"MText", id, rc, text, true))) return t;
    auto* fallback = dynamic_cast<MControlFont*>(Make(dialog, container, u"CTextButton", id, rc, text, false));
    if (fallback) fallback->SetRresponse(0);
    return fallback;
}

CString Text(int id) {
    CString text = LoadLanguageString(kDialogSection, id);
    // An empty language string also falls back; for example, Text(25) with no language file gives
    // "Cancel".
    if (!text.IsEmpty()) return text;
    const auto it = FallbackTexts().find(id);
    return it == FallbackTexts().end() ? CString() : CString(it->second);
}

void RegisterPopup(MDialog* dialog, PopupKind kind) {
    Popups().push_back({dialog, kind});
}

void UnregisterPopup(MDialog* dialog) {
    auto& popups = Popups();
    // Removes every entry for the dialog, so unregistering twice, or a dialog that was never
    // registered, changes nothing.
    popups.erase(std::remove_if(popups.begin(), popups.end(), [&](const OpenPopup& p) { return p.dialog == dialog; }),
                 popups.end());
}

std::vector<OpenPopup> OpenPopups() {
    // Returns a copy of the vector, so entries removed while a caller walks the result do not
    // disturb its loop.
    return Popups();
}

}  // namespace dlgparts

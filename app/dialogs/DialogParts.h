// Small helpers the program's windows share: text and image controls made by
// class name (inside the dialog or inside one of its page containers), the
// language texts with their English fallbacks, and the register of open
// secondary windows that ClosePopups walks.
#pragma once

#include <vector>

#include "ui/base/CString.h"
#include "ui/core/Types.h"

class MControl;
class MControlFont;
class MDialog;
class MObject;

namespace dlgparts {

// Creates a control of class cls with id and rect on the dialog, or inside
// container when it is given (coordinates stay window coordinates). Null when
// the class is not in the toolkit.
MControl* Make(MDialog& dialog, MObject* container, const char16_t* cls, unsigned id, const CRect& rc,
               const CString& text, bool area);
// A static text: the toolkit's text control, or until it exists a text
// button that takes no input.
MControlFont* MakeText(MDialog& dialog, MObject* container, unsigned id, const CRect& rc, const CString& text);

// The language text id; when the language file or the text is missing, the
// built-in English text so a window never shows empty where it must explain
// a fault.
[[nodiscard]] CString Text(int id);

// How ClosePopups ends a secondary window.
enum class PopupKind { Prompt, MessageBox, Wait };

// The open secondary windows, in opening order (UI thread).
struct OpenPopup {
    MDialog* dialog = nullptr;
    PopupKind kind = PopupKind::Prompt;
};
void RegisterPopup(MDialog* dialog, PopupKind kind);
void UnregisterPopup(MDialog* dialog);
[[nodiscard]] std::vector<OpenPopup> OpenPopups();

}  // namespace dlgparts

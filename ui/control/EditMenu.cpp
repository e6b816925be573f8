/*
 * Builds the text controls' context menu and maps its command ids back onto a text entry.
 * ShowEditMenu turns the client point into a screen position by adding the paint window's origin,
 * creates the menu, and adds seven commands split by two separators. It enables each command from
 * EditMenuState, tracks the menu and hands ownership to the caller's holder. The menu's command
 * handler forwards each chosen id to the caller's run function, and RunEditCommand performs such
 * an id on an MTextEntry.
 */
#include "ui/control/EditMenu.h"

#include "ui/backend/Platform.h"
#include "ui/control/MTextEntry.h"
#include "ui/core/PaintManager.h"
#include "ui/window/MenuWnd.h"

namespace {
// The fixed width of the popup menu passed to Create.
constexpr int kMenuWidth = 180;
// The separators get ids of their own, outside the command range 101 to 107.
constexpr unsigned kSeparatorA = 110;
constexpr unsigned kSeparatorB = 111;
}  // namespace

void ShowEditMenu(MControl& ctrl, CPoint clientPt, const EditMenuState& state, std::unique_ptr<MenuWnd>& holder,
                  std::function<void(unsigned)> run) {
    PaintManager* manager = ctrl.GetManager();
    if (!manager || !manager->GetPaintWnd()) return;
    // Any earlier menu is destroyed before the new one is created.
    holder.reset();
    auto menu = std::make_unique<MenuWnd>(&ctrl);
    CPoint at = clientPt;
    const CRect window = Platform::GetWindowRect(manager->GetPaintWnd());
    at.x += window.left;
    at.y += window.top;
    menu->SetCommandHandler([run = std::move(run)](unsigned id, unsigned) { run(id); });
    // If Create fails, the function returns here, and the holder stays empty because it was reset
    // above.
    if (!menu->Create(manager->GetPaintWnd(), at, 0, CString(), 0, kMenuWidth, BACK_MODE_NORMAL)) return;
    const bool canChange = !state.readOnly;
    menu->AddMenu(u"Undo(U)", kEditMenuUndo);
    menu->AddMenu(u"Redo(R)", kEditMenuRedo);
    menu->AddSeparator(kSeparatorA);
    menu->AddMenu(u"Cut(X)", kEditMenuCut);
    menu->AddMenu(u"Copy(C)", kEditMenuCopy);
    menu->AddMenu(u"Paste(V)", kEditMenuPaste);
    menu->AddMenu(u"Clear(L)", kEditMenuClear);
    menu->AddSeparator(kSeparatorB);
    menu->AddMenu(u"SelectAll(A)", kEditMenuSelectAll);
    // SetItemEnable finds an item by its id written as a string.
    const auto enable = [&](unsigned id, bool on) { menu->SetItemEnable(CString::FromInt(id), on ? 1 : 0); };
    enable(kEditMenuUndo, state.canUndo && canChange);
    enable(kEditMenuRedo, state.canRedo && canChange);
    // Cut needs a writable text, a selection and permission to copy, so a masked text never offers
    // it.
    enable(kEditMenuCut, canChange && state.hasSelection && state.canCopy);
    enable(kEditMenuClear, canChange && state.hasSelection);
    enable(kEditMenuCopy, state.hasSelection && state.canCopy);
    // Paste depends only on the text being writable; the clipboard's content is not checked.
    enable(kEditMenuPaste, canChange);
    menu->TrackPopup();
    // The holder keeps the menu alive after this function returns, until the next call resets it.
    holder = std::move(menu);
}

bool RunEditCommand(MTextEntry& entry, unsigned id) {
    switch (id) {
        case kEditMenuUndo:
            entry.Undo();
            return true;
        case kEditMenuRedo:
            entry.Redo();
            return true;
        case kEditMenuCut:
            entry.Cut();
            return true;
        case kEditMenuCopy:
            entry.Copy();
            return true;
        case kEditMenuPaste:
            entry.Paste();
            return true;
        case kEditMenuClear:
            // Clear replaces the selection with an empty string.
            entry.ReplaceSelection(CString());
            return true;
        case kEditMenuSelectAll:
            entry.SelectAll();
            return true;
        default:
            // False tells the caller the id is not one of the menu's, so it can handle the id
            // itself.
            return false;
    }
}

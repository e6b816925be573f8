// The context menu of the text controls (MEdit, MRichEdit): Undo, Redo,
// Cut, Copy, Paste, Clear and Select all on a MenuWnd, each enabled when it
// can act. The chosen command comes back to the control by its id.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <memory>

#include "ui/base/Geometry.h"

class MControl;
class MTextEntry;
class MenuWnd;

enum : unsigned {
    kEditMenuUndo = 101,
    kEditMenuCut = 102,
    kEditMenuCopy = 103,
    kEditMenuPaste = 104,
    kEditMenuClear = 105,
    kEditMenuSelectAll = 106,
    kEditMenuRedo = 107,
};

struct EditMenuState {
    bool canUndo = false;
    bool canRedo = false;
    bool readOnly = false;
    bool hasSelection = false;
    bool canCopy = true;  // false for a masked (password) text
};

// Opens the menu at clientPt of ctrl's window, replacing the one in holder;
// run(id) performs a chosen command.
void ShowEditMenu(MControl& ctrl, CPoint clientPt, const EditMenuState& state, std::unique_ptr<MenuWnd>& holder,
                  std::function<void(unsigned)> run);

// Runs a menu command on a text entry; true when the id was one of the
// menu's.
bool RunEditCommand(MTextEntry& entry, unsigned id);

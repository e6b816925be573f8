// MTheme: the skin colours the toolkit's own drawing uses, in one place, so
// that no control carries a colour literal. Controls read Theme(); the
// program may change it at start-up (before windows are created).
//
// Threads: read on the UI thread; change only before the UI runs.
#pragma once

#include "ui/core/Types.h"

struct MTheme {
    ARGB text = 0xFFFFFFFF;          // text on the dark window background
    ARGB textDisabled = 0xFF808080;  // text of disabled controls
    ARGB selection = 0xFF285055;     // selected rows and selected text
    ARGB editBack = 0xFF151B24;      // inside of text-entry fields
    ARGB editBorder = 0xFF285055;    // frame of text-entry fields
    ARGB editBorderFocus = 0xFF3C8C96;
    ARGB tipBack = 0xFFFFFFFF;  // control tooltips
    ARGB tipBorder = 0xFF767676;
    ARGB tipText = 0xFF1E1E1E;
    int tipFontSize = 12;
};

// The process's theme.
MTheme& Theme();

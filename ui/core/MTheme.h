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
    // The toolkit's tip face, bundled in the data root's font/ folder.
    const char16_t* tipFontFamily = u"Open Sans Semibold";
    // Push buttons drawn without their skin strip: face per state (normal,
    // hover, pressed, disabled) and frame.
    ARGB buttonFace[4] = {0xFF285055, 0xFF3A7A82, 0xFF1B3A3E, 0xFF2A2F36};
    ARGB buttonBorder = 0xFF3C8C96;
    ARGB focusMark = 0xFFC8C8C8;  // dashed focus frame
    // Text buttons: text per state.
    ARGB textButton[4] = {0xFECCCCCC, 0xFEFEDB00, 0xFEA0A0A0, 0xFE808080};
    ARGB iconButtonText = 0xFEC8C8C8;  // icon buttons' text off their hover slot
    ARGB checkMark = 0xFF3CC8D2;       // check, radio and switch marks without a skin
    ARGB badge = 0xFFFF0000;           // the upgrade badge
    ARGB progressFill = 0xFF3C8C96;    // download progress without a skin
    // Sliders and progress bars.
    ARGB sliderText = 0xFF050505;
    ARGB sliderTrack = 0xFF285055;  // track without a skin
    ARGB progressText = 0xFF808080;
    ARGB progressLine = 0x64050505;  // the unskinned bar's base line
    ARGB progressBar = 0xFFFFE100;   // the unskinned bar's done part
};

// The process's theme.
MTheme& Theme();

// ButtonPaint: what the button family shares: drawing a frame of a control's
// skin strip (with a plain face when the strip is missing or does not divide
// into its frames, reported once), the family's text, and the group reset of
// radio and icon buttons.
#pragma once

#include <functional>

#include "ui/control/MControlFont.h"
#include "ui/core/MCanvas.h"

namespace buttonpaint {

// How a strip frame is placed: at its natural size at the top-left of the
// box, vertically centred at its left edge, stretched, or as a nine-patch.
enum class Fit { Natural, LeftCentred, Stretch, NinePatch };

// Whether the control's strip can be drawn; when an image was asked for but
// is missing or not `count` equal frames wide, says so once on stderr.
bool StripUsable(const MControlFont& ctrl);

// Frame `frame` of the control's strip in box. Without a usable strip a
// plain face for the state frame % 4 is drawn instead (plainCheck >= 0 draws
// a check box, 1 = checked; plainCheck = 2, 3 a radio button off, on).
void DrawFrame(MCanvas& canvas, const MControlFont& ctrl, const CRect& box, int frame, Fit fit, int corner = 0,
               int plainMark = -1);

// The family's text: centred both ways, one line, the control's font; the
// pressed slot moves it one pixel right and down.
void DrawTitle(MCanvas& canvas, const MControlFont& ctrl, const CString& text, CRect box, ARGB color, bool pressed,
               unsigned hAlign = kAlignCenter, unsigned vAlign = kAlignVCenter);

// Runs visitOther on every other control of ctrl's owner whose class name is
// ctrl's (the dialog's top-level controls when the owner is a dialog, else
// the owner's children), under that list's lock. Group resets build on it.
void ForEachOfClass(MControl& ctrl, const std::function<void(MControl&)>& visitOther);

// Reports a skin problem on stderr, once per name and problem.
void ReportOnce(const CString& name, const char* problem);

}  // namespace buttonpaint

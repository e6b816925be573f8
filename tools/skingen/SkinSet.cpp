// Contents:
//   strip helpers      one Canvas per image, one BeginFrame per state
//   control strips     buttons, check and radio boxes, edits, combo, picker
//   bars and pickers   slider, scroll bars, spin buttons, colour wheel
//   windows            caption bar, message box, tips and balloon arrows
//   pictures           logo, page and tab icons, picker icons, battery,
//                      connection modes, application icon, busy animations
//   BuildSkinSet       the table of every image with its size
#include "tools/skingen/SkinSet.h"

#include <cairo-svg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

#include "tools/skingen/Canvas.h"
#include "tools/skingen/Glyphs.h"
#include "tools/skingen/ImageFiles.h"

namespace skingen {

namespace {

using namespace theme;

using FrameDrawer = std::function<void(const Canvas&, int frame, double w, double h)>;

// A PNG strip: `frames` frames side by side, each drawn by `draw` in its own
// clipped frame-local coordinate system.
SkinImage Strip(std::string path, int frameWidth, int height, int frames, FrameDrawer draw) {
    // Only the manifest fields are filled in here; the picture is drawn later, when write is
    // called. Four frames of 30 x 30 give a 120 x 30 image.
    SkinImage image;
    image.path = std::move(path);
    image.width = frameWidth * frames;
    image.height = height;
    image.frames = frames;
    // The lambda holds copies of the sizes and the drawer, so the SkinImage stays usable after
    // this function returns. The Canvas is built inside it and therefore takes the resolution in
    // force at write time.
    image.write = [frameWidth, height, frames, draw = std::move(draw)](const std::string& file) {
        Canvas canvas(frameWidth * frames, height);
        for (int i = 0; i < frames; ++i) {
            canvas.BeginFrame(i, frameWidth);
            draw(canvas, i, frameWidth, height);
            canvas.EndFrame();
        }
        // An empty PNG from a failed encode makes WriteFileAtomically return false without
        // touching the file.
        return WriteFileAtomically(file, canvas.EncodePng());
    };
    return image;
}

// One of the library's own images, which the scroll bar cuts into four
// frames of width / 4 (whatever is left over at the right stays clear).
// The manifest lists `frames` as the strip's own count of equal frames.
SkinImage ResourceStrip(std::string path, int width, int height, int frames, int cuts, FrameDrawer draw) {
    // frames is only recorded for the manifest, while cuts decides how many clipped frames are
    // drawn.
    SkinImage image;
    image.path = std::move(path);
    image.width = width;
    image.height = height;
    image.frames = frames;
    image.write = [width, height, cuts, draw = std::move(draw)](const std::string& file) {
        Canvas canvas(width, height);
        // Integer division: width 22 with 4 cuts gives 5-wide frames covering x 0..20, so the last
        // 2 columns are never drawn; 28 with 4 cuts gives exactly 7.
        const int frameWidth = width / cuts;
        for (int i = 0; i < cuts; ++i) {
            canvas.BeginFrame(i, frameWidth);
            draw(canvas, i, frameWidth, height);
            canvas.EndFrame();
        }
        return WriteFileAtomically(file, canvas.EncodePng());
    };
    return image;
}

// A one-frame strip, so draw gets frame 0 at the image's own size.
SkinImage Single(std::string path, int width, int height, FrameDrawer draw) {
    return Strip(std::move(path), width, height, 1, std::move(draw));
}

// Wraps every four frames, so frame 5 of an eight-frame check strip is Hover of the checked half.
State StateOf(int frame) {
    return static_cast<State>(frame % kButtonStates);
}

// --- control strips ------------------------------------------------------

// Symbol buttons: no plate at rest, a soft plate on hover and press.
FrameDrawer SymbolButton(Glyph glyph, const Rgba& hoverColour, double glyphSize) {
    // The glyph is centred in the frame: a 30 x 30 button with an 18-unit glyph draws it at (6,
    // 6).
    return [glyph, hoverColour, glyphSize](const Canvas& c, int frame, double w, double h) {
        const double gx = (w - glyphSize) / 2;
        const double gy = (h - glyphSize) / 2;
        switch (StateOf(frame)) {
            case State::Normal:
                DrawGlyph(c, glyph, gx, gy, glyphSize, kGlyph);
                break;
            case State::Hover:
                c.FillRounded(0, 0, w, h, 4, hoverColour.WithAlpha(0.16));
                DrawGlyph(c, glyph, gx, gy, glyphSize, hoverColour);
                break;
            case State::Pressed:
                c.FillRounded(0, 0, w, h, 4, hoverColour.WithAlpha(0.34));
                // Pressed also moves the glyph one unit down.
                DrawGlyph(c, glyph, gx, gy + 1, glyphSize, kText);
                break;
            case State::Disabled:
                DrawGlyph(c, glyph, gx, gy, glyphSize, kDisabledLine);
                break;
        }
    };
}

// The text push button (nine-patch with 10-pixel corners).
void DrawPushButton(const Canvas& c, int frame, double w, double h) {
    constexpr double kRadius = 6;
    // Normal keeps these defaults, so its case in the switch changes nothing.
    Rgba top = kPanelRaised, bottom = kPanel, line = kFrameLight;
    switch (StateOf(frame)) {
        case State::Normal:
            break;
        case State::Hover:
            top = kPanelRaised.Mix(kAccent, 0.22);
            bottom = kPanel.Mix(kAccent, 0.12);
            line = kAccent;
            break;
        case State::Pressed:
            top = kAccentDark;
            bottom = kAccent.Mix(kAccentDark, 0.4);
            line = kAccent;
            break;
        case State::Disabled:
            top = bottom = kDisabledFill;
            line = kDisabledLine;
            break;
    }
    cairo_t* cr = c.Cr();
    // The gradient fills a plain rectangle, so it is clipped to the rounded shape first. The
    // save/restore drops that clip again so the border stroke below is not cut.
    cairo_save(cr);
    c.RoundedRect(0, 0, w, h, kRadius);
    cairo_clip(cr);
    c.VerticalGradient(0, 0, w, h, top, bottom);
    cairo_restore(cr);
    // The border is drawn last so it sits on top of the gradient.
    c.StrokeRounded(0, 0, w, h, kRadius, 1, line);
}

// Check and radio boxes: 8 frames, the four states unchecked then checked.
FrameDrawer CheckMark(bool radio) {
    return [radio](const Canvas& c, int frame, double w, double h) {
        // Frames 0..3 are unchecked and 4..7 checked, each half in the order of State.
        const bool checked = frame >= kButtonStates;
        const State state = StateOf(frame);
        // A 14-unit box centred in the frame, which puts it at (3, 3) in the 20 x 20 strip frames.
        const double box = 14;
        const double x = (w - box) / 2;
        const double y = (h - box) / 2;
        Rgba fill = checked ? kAccent : kPanel;
        Rgba line = checked ? kAccent : kFrameLight;
        if (state == State::Hover) {
            fill = checked ? kAccent.Mix(kText, 0.2) : kPanel.Mix(kAccent, 0.15);
            line = checked ? kAccent.Mix(kText, 0.2) : kAccent;
        } else if (state == State::Pressed) {
            fill = checked ? kAccentDark : kAccent.WithAlpha(0.35);
            line = kAccent;
        } else if (state == State::Disabled) {
            fill = checked ? kDisabledLine : kDisabledFill;
            line = kDisabledLine;
        }
        const Rgba ink = state == State::Disabled ? kDisabled : kText;
        if (radio) {
            // A checked radio keeps its circle on the panel colour and moves the state colour into
            // the centre dot below; an unchecked radio fills the whole circle with it.
            c.FillCircle(w / 2, h / 2, box / 2, checked ? kPanel : fill);
            // Radius 7 - 0.75 with a 1.5 line puts the stroke's outer edge exactly on the filled
            // circle's radius of 7.
            c.StrokeCircle(w / 2, h / 2, box / 2 - 0.75, 1.5, line);
            if (checked) {
                c.FillCircle(w / 2, h / 2, 3.5, state == State::Disabled ? kDisabled : fill);
            }
            return;
        }
        c.FillRounded(x, y, box, box, 3, fill);
        c.StrokeRounded(x, y, box, box, 3, 1.5, line);
        if (checked) {
            cairo_t* cr = c.Cr();
            // The tick's three points are fixed offsets inside the 14-unit box.
            cairo_move_to(cr, x + 3.2, y + 7.2);
            cairo_line_to(cr, x + 6.0, y + 10.0);
            cairo_line_to(cr, x + 10.8, y + 4.2);
            c.SetColour(ink);
            cairo_set_line_width(cr, 2);
            cairo_stroke(cr);
        }
    };
}

// Direction choices of the lighting page: radio strips with an arrow.
FrameDrawer DirectionButton(Glyph arrow) {
    return [arrow](const Canvas& c, int frame, double w, double h) {
        // Uses the same unchecked-then-checked frame layout as CheckMark.
        const bool checked = frame >= kButtonStates;
        const State state = StateOf(frame);
        Rgba fill = checked ? kAccent.WithAlpha(0.85) : kPanel;
        Rgba line = checked ? kAccent : kFrameLight;
        Rgba ink = checked ? kText : kGlyph;
        if (state == State::Hover) {
            fill = checked ? kAccent : kPanel.Mix(kAccent, 0.18);
            line = kAccent;
            ink = kText;
        } else if (state == State::Pressed) {
            fill = kAccentDark;
            line = kAccent;
            ink = kText;
        } else if (state == State::Disabled) {
            fill = checked ? kDisabledLine : kDisabledFill;
            line = kDisabledLine;
            ink = kDisabled;
        }
        c.FillRounded(1, 1, w - 2, h - 2, 5, fill);
        c.StrokeRounded(1, 1, w - 2, h - 2, 5, 1, line);
        // The arrow is drawn at (6, 6) with size w - 12, which is 18 in a 30-unit frame.
        DrawGlyph(c, arrow, 6, 6, w - 12, ink);
    };
}

// Edit fields and the list's in-place edit frame (nine-patch 4 and 6).
void DrawEditFrame(const Canvas& c, int frame, double w, double h) {
    constexpr double kRadius = 3;
    // Each state changes only the fill and border colours; the radius of 3 is shared by all four.
    switch (StateOf(frame)) {
        case State::Normal:
            c.FillRounded(0, 0, w, h, kRadius, kPanel);
            c.StrokeRounded(0, 0, w, h, kRadius, 1, kFrame);
            break;
        case State::Hover:
            c.FillRounded(0, 0, w, h, kRadius, kPanel);
            c.StrokeRounded(0, 0, w, h, kRadius, 1, kFrameLight);
            break;
        case State::Pressed:
            c.FillRounded(0, 0, w, h, kRadius, kPanel.Mix(kAccent, 0.08));
            c.StrokeRounded(0, 0, w, h, kRadius, 1, kAccent);
            break;
        case State::Disabled:
            c.FillRounded(0, 0, w, h, kRadius, kDisabledFill);
            c.StrokeRounded(0, 0, w, h, kRadius, 1, kDisabledLine);
            break;
    }
}

// Combo box: an edit-like field with the drop arrow in the unscaled right
// 36 pixels of the nine-patch.
void DrawComboFrame(const Canvas& c, int frame, double w, double h) {
    constexpr double kArrowZone = 36;
    // The field comes from DrawEditFrame, so both strips share the state colours; only the
    // separator and the arrow are added.
    DrawEditFrame(c, frame, w, h);
    const State state = StateOf(frame);
    const Rgba ink = state == State::Disabled ? kDisabled : (state == State::Normal ? kGlyph : kAccent);
    // The separator sits half a unit into the 36-unit zone so the 1-wide line covers one whole
    // column; for w = 200 it is drawn at x = 164.5.
    c.Line(w - kArrowZone + 0.5, 8, w - kArrowZone + 0.5, h - 8, 1, state == State::Disabled ? kDisabledLine : kFrame);
    cairo_t* cr = c.Cr();
    // The arrow is centred in the zone, at x = 182 for w = 200; Pressed moves it one unit down.
    const double cx = w - kArrowZone / 2;
    const double cy = h / 2 + (state == State::Pressed ? 1 : 0);
    // A chevron pointing down: two outer points 2.5 above the centre and the tip 2.5 below it.
    cairo_move_to(cr, cx - 5, cy - 2.5);
    cairo_line_to(cr, cx, cy + 2.5);
    cairo_line_to(cr, cx + 5, cy - 2.5);
    c.SetColour(ink);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
}

// Function picker items: normal, hover, checked or pressed, disabled.
void DrawPickerItem(const Canvas& c, int frame, double w, double h) {
    constexpr double kRadius = 3;
    switch (StateOf(frame)) {
        case State::Normal:
            c.FillRounded(0, 0, w, h, kRadius, kPanelRaised);
            c.StrokeRounded(0, 0, w, h, kRadius, 1, kFrame);
            break;
        case State::Hover:
            c.FillRounded(0, 0, w, h, kRadius, kPanelRaised.Mix(kAccent, 0.2));
            c.StrokeRounded(0, 0, w, h, kRadius, 1, kAccent);
            break;
        case State::Pressed:
            c.FillRounded(0, 0, w, h, kRadius, kAccentDark);
            c.StrokeRounded(0, 0, w, h, kRadius, 1, kAccent);
            break;
        case State::Disabled:
            c.FillRounded(0, 0, w, h, kRadius, kDisabledFill);
            c.StrokeRounded(0, 0, w, h, kRadius, 1, kDisabledLine);
            break;
    }
}

// Device list rows: frame 0 a known keyboard that is absent, 1 a connected one.
void DrawDeviceRow(const Canvas& c, int frame, double w, double h) {
    constexpr double kRadius = 8;
    // Only frame 0 gets the absent look; any other frame index draws the connected one.
    if (frame == 0) {
        c.FillRounded(0, 0, w, h, kRadius, kPanel);
        c.StrokeRounded(0, 0, w, h, kRadius, 1, kDisabledLine);
        return;
    }
    c.FillRounded(0, 0, w, h, kRadius, kPanelRaised.Mix(kAccent, 0.14));
    c.StrokeRounded(0, 0, w, h, kRadius, 1, kAccent);
}

// --- bars and pickers ----------------------------------------------------

// Slider track: the upper row empty, the lower row filled.
void DrawSliderTrack(const Canvas& c, int, double w, double h) {
    // The image holds two rows of h / 2. With h = 12 each bar is 4 high with radius 2: the empty
    // one at y 1..5 and the filled one at y 7..11.
    const double row = h / 2;
    c.FillRounded(0, 1, w, row - 2, (row - 2) / 2, kPanelRaised);
    c.StrokeRounded(0, 1, w, row - 2, (row - 2) / 2, 1, kFrame);
    cairo_t* cr = c.Cr();
    // The fill runs left to right from kAccentDark to kAccent across the full width.
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, w, 0);
    cairo_pattern_add_color_stop_rgb(fill, 0, kAccentDark.r, kAccentDark.g, kAccentDark.b);
    cairo_pattern_add_color_stop_rgb(fill, 1, kAccent.r, kAccent.g, kAccent.b);
    c.RoundedRect(0, row + 1, w, row - 2, (row - 2) / 2);
    cairo_set_source(cr, fill);
    cairo_fill(cr);
    cairo_pattern_destroy(fill);
}

void DrawSliderThumb(const Canvas& c, int frame, double w, double h) {
    const double cx = w / 2;
    const double cy = h / 2;
    switch (StateOf(frame)) {
        case State::Normal:
            c.FillCircle(cx, cy, 8, kText);
            c.StrokeCircle(cx, cy, 7, 2, kAccent);
            break;
        case State::Hover:
            // The 36-unit frame leaves room for the radius-12 halo that Hover and Pressed add
            // around the radius-8 knob; Pressed also swaps the knob and ring colours.
            c.FillCircle(cx, cy, 12, kAccent.WithAlpha(0.25));
            c.FillCircle(cx, cy, 8, kText);
            c.StrokeCircle(cx, cy, 7, 2, kAccent);
            break;
        case State::Pressed:
            c.FillCircle(cx, cy, 12, kAccent.WithAlpha(0.35));
            c.FillCircle(cx, cy, 8, kAccent);
            c.StrokeCircle(cx, cy, 7, 2, kText);
            break;
        case State::Disabled:
            c.FillCircle(cx, cy, 8, kDisabled);
            c.StrokeCircle(cx, cy, 7, 2, kDisabledLine);
            break;
    }
}

FrameDrawer ScrollThumb(bool vertical) {
    return [vertical](const Canvas& c, int frame, double w, double h) {
        // Only the colour depends on the state; the shape is the same in all four frames.
        Rgba colour = kFrame;
        switch (StateOf(frame)) {
            case State::Normal:
                colour = kFrame;
                break;
            case State::Hover:
                colour = kFrameLight;
                break;
            case State::Pressed:
                colour = kAccent;
                break;
            case State::Disabled:
                colour = kDisabledLine;
                break;
        }
        // Pill shapes: after a 1-unit margin the radius is half the remaining cross-size, so an
        // 8-wide vertical thumb becomes 6 wide with radius 3.
        if (vertical) {
            c.FillRounded(1, 0, w - 2, h, (w - 2) / 2, colour);
        } else {
            c.FillRounded(0, 1, w, h - 2, (h - 2) / 2, colour);
        }
    };
}

// A frame of the horizontal resource image: a cell narrower than it is
// high, stretched along the bar by the scroll bar.
void ScrollCell(const Canvas& c, int frame, double w, double h) {
    Rgba colour = kFrame;
    switch (StateOf(frame)) {
        case State::Normal:
            break;
        case State::Hover:
            colour = kFrameLight;
            break;
        case State::Pressed:
            colour = kAccent;
            break;
        case State::Disabled:
            colour = kDisabledLine;
            break;
    }
    // The radius is capped by the cell width: a 5-wide cell in a 20-high image gives min(5, 18) /
    // 2 = 2.5, so each end is rounded across the full width.
    c.FillRounded(0, 1, w, h - 2, std::min(w, h - 2) / 2, colour);
}

// On/off switches: a track with a knob at the right (on) or left (off);
// frames normal, hover, pressed, disabled.
FrameDrawer SwitchTrack(bool on) {
    return [on](const Canvas& c, int frame, double w, double h) {
        const State state = StateOf(frame);
        // Half the track height after a 1-unit margin, which makes the track ends semicircles: 11
        // for the 24-high strip.
        const double r = (h - 2) / 2;
        Rgba track = on ? kAccent : kPanelRaised;
        // The states are exclusive, so at most one of these three lines changes the track colour.
        if (state == State::Hover) track = on ? kAccent.Mix(kText, 0.2) : kPanelRaised.Mix(kText, 0.1);
        if (state == State::Pressed) track = on ? kAccentDark : kPanel;
        if (state == State::Disabled) track = kDisabled;
        c.FillRounded(1, 1, w - 2, h - 2, r, track);
        c.StrokeRounded(1, 1, w - 2, h - 2, r, 1, state == State::Disabled ? kDisabledLine : kFrame);
        // The knob centre sits one radius in from the track end. With w = 44 and r = 11 it is at x
        // = 32 when on and at x = 12 when off, and the knob radius is 8.
        const double cx = on ? w - 1 - r : 1 + r;
        c.FillCircle(cx, h / 2, r - 3, state == State::Disabled ? kDisabledLine : kText);
    };
}

// The small close mark of a tab's own button.
FrameDrawer TabButton() {
    return [](const Canvas& c, int frame, double w, double h) {
        const State state = StateOf(frame);
        // Hover and Pressed get a backing disc that fills the frame; Normal and Disabled show only
        // the cross.
        if (state == State::Hover || state == State::Pressed)
            c.FillCircle(w / 2, h / 2, w / 2, state == State::Pressed ? kAccentDark : kAccent.WithAlpha(0.5));
        const Rgba ink = state == State::Disabled ? kDisabledLine : kText;
        // The two diagonals, inset 3 from each corner, form the cross.
        c.Line(3, 3, w - 3, h - 3, 1.5, ink);
        c.Line(w - 3, 3, 3, h - 3, 1.5, ink);
    };
}

// Progress bar: frame 0 the empty bar, frame 1 the done part.
void DrawProgressStrip(const Canvas& c, int frame, double w, double h) {
    const double r = h / 2;
    // Frame 0 is the empty track with its border; any other frame is the plain accent fill of the
    // same pill shape.
    if (frame == 0) {
        c.FillRounded(0, 0, w, h, r, kPanelRaised);
        // The box passed in is already shrunk by half a unit, and StrokeRounded insets it by half
        // the line again, so the border runs 1 unit in from the edge.
        c.StrokeRounded(0.5, 0.5, w - 1, h - 1, r, 1, kFrame);
        return;
    }
    c.FillRounded(0, 0, w, h, r, kAccent);
}

FrameDrawer SpinButton(bool up) {
    return [up](const Canvas& c, int frame, double w, double h) {
        const State state = StateOf(frame);
        if (state == State::Hover || state == State::Pressed) {
            // Only Hover and Pressed get a plate, at alpha 0.18 and 0.4.
            c.FillRounded(0, 0, w, h, 2, kAccent.WithAlpha(state == State::Hover ? 0.18 : 0.4));
        }
        const Rgba ink = state == State::Disabled ? kDisabledLine : (state == State::Normal ? kGlyph : kText);
        cairo_t* cr = c.Cr();
        const double cx = w / 2;
        const double cy = h / 2;
        // dy flips the chevron. For up, the outer points are at cy + 2 and the tip at cy - 2, so
        // it points up; down mirrors this.
        const double dy = up ? -2 : 2;
        cairo_move_to(cr, cx - 4, cy - dy);
        cairo_line_to(cr, cx, cy + dy);
        cairo_line_to(cr, cx + 4, cy - dy);
        c.SetColour(ink);
        cairo_set_line_width(cr, 1.6);
        cairo_stroke(cr);
    };
}

// The colour wheel: hue around the centre, white in the middle, so the
// pixel under the pointer is the colour the user picks.
void DrawColourWheel(const Canvas& c, int, double w, double h) {
    // Writes straight into the surface's pixel memory, so the frame's translation and clip do not
    // apply and the wheel starts at the surface's top-left pixel.
    cairo_surface_t* surface = c.Surface();
    // The flush here and mark_dirty at the end keep Cairo's view of the surface in step with the
    // direct writes.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const double cx = w / 2;
    const double cy = h / 2;
    // One unit less than the half-size, so the anti-aliased rim stays inside the image: 69 for 140
    // x 140.
    const double radius = std::min(w, h) / 2 - 1;
    for (int y = 0; y < static_cast<int>(h); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < static_cast<int>(w); ++x) {
            // Distances are measured from pixel centres.
            const double dx = x + 0.5 - cx;
            const double dy = y + 0.5 - cy;
            const double distance = std::sqrt(dx * dx + dy * dy);
            // A one-unit anti-aliasing ramp. A pixel centre exactly on the radius gets coverage
            // 0.5, and one more than half a unit outside gets 0 and is cleared to transparent.
            const double coverage = std::clamp(radius - distance + 0.5, 0.0, 1.0);
            if (coverage <= 0) {
                row[x] = 0;
                continue;
            }
            // dy is negated because y grows downwards, so hue rises counter-clockwise on screen
            // with 0 (red) at the right. The negative half of atan2 is moved into 0..1.
            double hue = std::atan2(-dy, dx) / (2 * M_PI);
            if (hue < 0) {
                hue += 1;
            }
            // Saturation grows linearly with distance: white at the centre, full colour at the
            // rim.
            const double saturation = std::min(1.0, distance / radius);
            // HSV to RGB at full value.
            const double sector = hue * 6;
            // The modulo sends sector 6, a hue of exactly 1, to case 0.
            const int i = static_cast<int>(sector) % 6;
            const double f = sector - std::floor(sector);
            const double p = 1 - saturation;
            const double q = 1 - saturation * f;
            const double t = 1 - saturation * (1 - f);
            double r = 1, g = 1, b = 1;
            // Six-sector HSV conversion with value 1. Hue 0 at full saturation gives t = 0 and p =
            // 0, which is pure red.
            switch (i) {
                case 0:
                    r = 1, g = t, b = p;
                    break;
                case 1:
                    r = q, g = 1, b = p;
                    break;
                case 2:
                    r = p, g = 1, b = t;
                    break;
                case 3:
                    r = p, g = q, b = 1;
                    break;
                case 4:
                    r = t, g = p, b = 1;
                    break;
                default:
                    r = 1, g = p, b = q;
                    break;
            }
            // The colour channels are premultiplied by coverage, as Cairo's ARGB32 format stores
            // them, and alpha is the coverage itself.
            const auto channel = [coverage](double v) { return static_cast<uint32_t>(v * coverage * 255 + 0.5); };
            row[x] = (static_cast<uint32_t>(coverage * 255 + 0.5) << 24) | (channel(r) << 16) | (channel(g) << 8) |
                     channel(b);
        }
    }
    cairo_surface_mark_dirty(surface);
}

// The "colourful" swatch: a rainbow tile.
void DrawRainbowSwatch(const Canvas& c, int, double w, double h) {
    cairo_t* cr = c.Cr();
    // The gradient runs along the diagonal from top-left to bottom-right.
    cairo_pattern_t* rainbow = cairo_pattern_create_linear(0, 0, w, h);
    constexpr uint32_t kStops[] = {0xFF0000, 0xFFA000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x0040FF, 0xC000FF};
    constexpr int kStopCount = sizeof(kStops) / sizeof(kStops[0]);
    for (int i = 0; i < kStopCount; ++i) {
        const Rgba s = Rgba::FromArgb(0xFF000000 | kStops[i]);
        // Seven stops spread evenly, with stop i at i / 6 along the gradient.
        cairo_pattern_add_color_stop_rgb(rainbow, static_cast<double>(i) / (kStopCount - 1), s.r, s.g, s.b);
    }
    // A 2-unit margin on each side, so a 30 x 30 swatch holds a 26 x 26 tile.
    c.RoundedRect(2, 2, w - 4, h - 4, 3);
    cairo_set_source(cr, rainbow);
    cairo_fill(cr);
    cairo_pattern_destroy(rainbow);
}

// --- windows -------------------------------------------------------------

void DrawCaptionBar(const Canvas& c, int, double w, double h) {
    c.VerticalGradient(0, 0, w, h, Rgba::FromArgb(0xFF142030), Rgba::FromArgb(0xFF0C131C));
    // The bottom border is on the last row: y = h - 0.5 centres a 1-wide line on that pixel row.
    c.Line(0, h - 0.5, w, h - 0.5, 1, kFrame);
    // An accent under the tab column, so the caption and the column read as one.
    c.Line(0, h - 1, 76, h - 1, 2, kAccent);
}

// Window and prompt backgrounds are drawn as frames with large fixed corners.
void DrawPromptBackground(const Canvas& c, int, double w, double h) {
    constexpr double kRadius = 10;
    // The whole shape is filled first; the gradient below then lightens only its top 50 units.
    c.FillRounded(0, 0, w, h, kRadius, Rgba::FromArgb(0xFF0E1620));
    cairo_t* cr = c.Cr();
    // Clipped to the rounded outline so the top corners of the gradient rectangle stay round; the
    // restore removes the clip before the border is stroked.
    cairo_save(cr);
    c.RoundedRect(0, 0, w, h, kRadius);
    cairo_clip(cr);
    c.VerticalGradient(0, 0, w, 50, Rgba::FromArgb(0xFF17283A), Rgba::FromArgb(0xFF0E1620));
    cairo_restore(cr);
    c.StrokeRounded(0, 0, w, h, kRadius, 1, kFrame);
    // A separator under the 50-unit band, inset 20 from both sides; the half unit keeps the 1-wide
    // line on one pixel row.
    c.Line(20, 49.5, w - 20, 49.5, 1, kFrame.WithAlpha(0.7));
}

// Popup menus: the key and macro list menus (frame with corner 6).
void DrawMenuBackground(const Canvas& c, int, double w, double h) {
    c.FillRounded(0, 0, w, h, 5, kPanel);
    c.StrokeRounded(0, 0, w, h, 5, 1, kFrameLight);
}

void DrawDropDownBackground(const Canvas& c, int, double w, double h) {
    c.FillRounded(0, 0, w, h, 5, kBackground);
    c.StrokeRounded(0, 0, w, h, 5, 1, kFrame);
}

// Tip background (nine-patch with 6-pixel corners) and the balloon arrows in
// the same fill, so a caller can butt them together.
constexpr Rgba kTipFill = Rgba::FromArgb(0xF5162230);
void DrawTipBackground(const Canvas& c, int, double w, double h) {
    // The fill is kTipFill, the same constant TipArrow uses, so the arrows and the body have the
    // same colour.
    c.FillRounded(0, 0, w, h, 5, kTipFill);
    c.StrokeRounded(0, 0, w, h, 5, 1, kAccent.WithAlpha(0.8));
}

enum class ArrowSide { Left, Right, Top };
FrameDrawer TipArrow(ArrowSide side) {
    // Each triangle spans the whole frame, with its point at the middle of the named side.
    return [side](const Canvas& c, int, double w, double h) {
        cairo_t* cr = c.Cr();
        switch (side) {
            case ArrowSide::Left:
                cairo_move_to(cr, w, 0);
                cairo_line_to(cr, 0, h / 2);
                cairo_line_to(cr, w, h);
                break;
            case ArrowSide::Right:
                cairo_move_to(cr, 0, 0);
                cairo_line_to(cr, w, h / 2);
                cairo_line_to(cr, 0, h);
                break;
            case ArrowSide::Top:
                cairo_move_to(cr, 0, h);
                cairo_line_to(cr, w / 2, 0);
                cairo_line_to(cr, w, h);
                break;
        }
        // Closing the path makes the stroke include the triangle's base edge.
        cairo_close_path(cr);
        c.SetColour(kTipFill);
        // fill_preserve keeps the triangle path so the same outline can be stroked after the fill.
        cairo_fill_preserve(cr);
        c.SetColour(kAccent.WithAlpha(0.8));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    };
}

void DrawPaletteThumb(const Canvas& c, int, double w, double h) {
    // The outer ring's 2-wide line at radius w/2 - 1.5 ends half a unit inside the frame; the
    // 1-wide dark ring sits just inside it at radius w/2 - 3.
    c.StrokeCircle(w / 2, h / 2, w / 2 - 1.5, 2, kText);
    c.StrokeCircle(w / 2, h / 2, w / 2 - 3, 1, Rgba::FromArgb(0xFF404040));
}

// --- pictures ------------------------------------------------------------

// List row marker: frame 0 a ring, frame 1 (selected row) a lit dot.
void DrawRowMarker(const Canvas& c, int frame, double w, double h) {
    if (frame == 0) {
        // Unselected rows get a ring of radius 4.5; selected rows get a faint halo of radius 6.5
        // behind a solid dot of radius 4.5.
        c.StrokeCircle(w / 2, h / 2, 4.5, 1.5, kFrameLight);
    } else {
        c.FillCircle(w / 2, h / 2, 6.5, kAccent.WithAlpha(0.3));
        c.FillCircle(w / 2, h / 2, 4.5, kAccent);
    }
}

// Page tabs: normal, hover and selected icon (the tab title is drawn by the
// control in white, then in the blue accent).
FrameDrawer TabIcon(Glyph glyph) {
    return [glyph](const Canvas& c, int frame, double w, double h) {
        // Frame 0 is normal, 1 hover and 2 selected; only the selected frame gets the tinted disc
        // behind the glyph.
        const Rgba ink = frame == 0 ? kGlyph : (frame == 1 ? kText : kAccent);
        if (frame == 2) {
            c.FillCircle(w / 2, h / 2, w / 2, kAccent.WithAlpha(0.16));
        }
        DrawGlyph(c, glyph, 3, 3, w - 6, ink);
        (void)h;
    };
}

FrameDrawer PlainGlyph(Glyph glyph, const Rgba& colour, double inset) {
    return [glyph, colour, inset](const Canvas& c, int, double w, double) {
        // The glyph is inset evenly and sized from the width alone; for the 12 x 16 charge icon
        // with inset 0 the size is 12.
        DrawGlyph(c, glyph, inset, inset, w - 2 * inset, colour);
    };
}

void DrawLogo(const Canvas& c, int, double w, double h) {
    // The mark is a square of h - 4 at (2, 2), and the wordmark starts 10 units past it: for 120 x
    // 30 the mark is 26 and the wordmark begins at x = 36.
    const double mark = h - 4;
    DrawMark(c, 2, 2, mark, false);
    DrawWordmark(c, mark + 10, h * 0.22, h * 0.56, kText);
    (void)w;
}

// Battery gauge: the outline, the fill cropped by the level, the charging bolt.
constexpr double kBatteryBodyWidth = 26;
void DrawBatteryOutline(const Canvas& c, int, double, double h) {
    // The body is 26 wide starting at x = 1, and a 2.5-wide, 6-high terminal nub is centred
    // against its right end at x = 27.
    c.StrokeRounded(1, 2, kBatteryBodyWidth, h - 4, 3, 1.5, kGlyph);
    c.FillRounded(kBatteryBodyWidth + 1, h / 2 - 3, 2.5, 6, 1, kGlyph);
}

void DrawBatteryFill(const Canvas& c, int, double, double h) {
    // The fill sits inside the body outline, from x = 3.5 to 24.5 and from 4.5 below the top.
    c.FillRounded(3.5, 4.5, kBatteryBodyWidth - 5, h - 9, 1.5, kAccent);
}

void DrawApplicationIcon(const Canvas& c, int, double w, double) {
    // The mark takes the whole w x w area; every size of the application icon uses this drawer.
    DrawMark(c, 0, 0, w, true);
}

// The wait animation: twelve dots on a ring, a bright head and a fading tail.
void DrawSpinnerFrame(const Canvas& c, int step, int steps) {
    // Centred on the canvas itself, since each animation frame has its own Canvas.
    const double cx = c.Width() / 2.0;
    const double cy = c.Height() / 2.0;
    // The ring radius is 30% of the smaller side: 30 for the 100 x 100 wait image.
    const double ring = std::min(c.Width(), c.Height()) * 0.3;
    for (int i = 0; i < steps; ++i) {
        // Counts how many steps ago the head passed dot i: at step 3 of 12, dot 3 has age 0, dot 2
        // age 1 and dot 4 age 11, the faintest.
        const int age = (step - i + steps) % steps;  // 0 = the head
        // Dot 0 is at the top and the dots follow clockwise on screen, so the head moves clockwise
        // as the step grows.
        const double angle = -M_PI / 2 + i * 2 * M_PI / steps;
        // fade runs from 1 at the head down to 1/12 for the oldest dot, so the dot radius shrinks
        // from 5.5 and the colour moves from the full ink towards the background.
        const double fade = 1.0 - static_cast<double>(age) / steps;
        const Rgba colour = kWaitBackground.Mix(age == 0 ? kText : kAccent, 0.15 + 0.85 * fade);
        c.FillCircle(cx + ring * std::cos(angle), cy + ring * std::sin(angle), 3 + 2.5 * fade, colour);
    }
}

// The loading bar animation: a wave running along a row of bars.
void DrawBarsFrame(const Canvas& c, int step, int steps) {
    constexpr int kBars = 9;
    constexpr double kBarWidth = 8;
    constexpr double kBarGap = 10;
    // Nine bars of 8 with eight gaps of 10 make 152 units, centred at x0 = 40 in the 232-wide box.
    const double total = kBars * kBarWidth + (kBars - 1) * kBarGap;
    const double x0 = (c.Width() - total) / 2;
    for (int i = 0; i < kBars; ++i) {
        // Each bar lags the one before it by 1/9 of a cycle, and step / steps covers one full
        // cycle over the animation, so the last frame leads back into the first.
        const double phase = 2 * M_PI * (static_cast<double>(step) / steps - static_cast<double>(i) / kBars);
        const double level = 0.5 + 0.5 * std::cos(phase);
        // Heights run from 10 to 40 with level; a 40-high bar in the 58-high box has its top at y
        // = 9.
        const double barHeight = 10 + 30 * level;
        const Rgba colour = kBackground.Mix(kAccent, 0.35 + 0.65 * level);
        c.FillRounded(x0 + i * (kBarWidth + kBarGap), (c.Height() - barHeight) / 2, kBarWidth, barHeight, 3, colour);
    }
}

// The matte serves both as each frame's background and as input to the GIF writer, which
// composites every pixel over it and builds the palette from it and the inks.
SkinImage Animation(std::string path, int width, int height, int frames, int delayCentiseconds, Rgba matte,
                    std::vector<Rgba> inks, void (*drawFrame)(const Canvas&, int, int)) {
    SkinImage image;
    image.path = std::move(path);
    image.width = width;
    image.height = height;
    image.frames = frames;
    // Captures everything by value, the inks vector included, so the writer still works after
    // BuildSkinSet has returned.
    image.write = [=](const std::string& file) {
        std::vector<std::unique_ptr<Canvas>> canvases;
        for (int i = 0; i < frames; ++i) {
            auto canvas = std::make_unique<Canvas>(width, height);
            // A zero-radius fill covers the whole canvas with the matte, so the GIF, which has no
            // transparent index, gets no transparent pixels.
            canvas->FillRounded(0, 0, width, height, 0, matte);
            drawFrame(*canvas, i, frames);
            canvases.push_back(std::move(canvas));
        }
        return WriteAnimatedGif(file, canvases, delayCentiseconds, matte, inks);
    };
    return image;
}

constexpr int kIconSizes[] = {16, 32, 48, 256};

SkinImage IconFile(std::string path) {
    SkinImage image;
    image.path = std::move(path);
    // The manifest reports the largest size, 256, and one frame per size, four in all.
    image.width = kIconSizes[std::size(kIconSizes) - 1];
    image.height = image.width;
    image.frames = static_cast<int>(std::size(kIconSizes));
    image.write = [](const std::string& file) {
        std::vector<std::unique_ptr<Canvas>> sizes;
        // Each size is drawn from scratch at its own size, not scaled down from the largest.
        for (int size : kIconSizes) {
            auto canvas = std::make_unique<Canvas>(size, size);
            DrawApplicationIcon(*canvas, 0, size, size);
            sizes.push_back(std::move(canvas));
        }
        return WriteIcon(file, sizes);
    };
    return image;
}

// Image sizes that controls and the window layout rely on.
constexpr int kSysButton = 30;   // close and minimise, profile tools
constexpr int kStepTool = 20;    // macro step up, down, delete
constexpr int kPushWidth = 110;  // the most common push button
constexpr int kPushHeight = 38;
constexpr int kCheckBox = 20;   // check and radio box frames
constexpr int kDirection = 30;  // lighting direction choices
constexpr int kEditWidth = 60;
constexpr int kEditHeight = 30;
constexpr int kComboWidth = 200;
constexpr int kComboHeight = 38;
constexpr int kPickerWidth = 40;  // function picker key cap
constexpr int kPickerHeight = 28;
constexpr int kPickerIcon = 20;  // drawn at 20 x 20 in the picker
constexpr int kTabIcon = 32;
constexpr int kHeaderIcon = 28;
constexpr int kModeIcon = 24;
constexpr int kDeviceRowWidth = 372;
constexpr int kDeviceRowHeight = 38;
constexpr int kTipWidth = 190;  // key tip window size
constexpr int kTipHeight = 100;
constexpr int kPromptWidth = 380;  // message box
constexpr int kPromptHeight = 200;
constexpr int kDialogWidth = 660;  // key dialog
constexpr int kDialogHeight = 360;
constexpr int kCaptionWidth = 1278;  // caption bar inside the 1-pixel border
constexpr int kCaptionHeight = 49;
constexpr int kWaitSize = 100;      // wait dialog animation
constexpr int kLoadingWidth = 232;  // loading window animation box
constexpr int kLoadingHeight = 58;
// Twelve frames at 5 hundredths of a second each make one cycle of 0.6 s.
constexpr int kAnimationFrames = 12;
constexpr int kAnimationDelayCs = 5;

}  // namespace

// Each entry is only described here, and nothing is drawn until a caller invokes its write
// function. The vector keeps the order of the add calls.
std::vector<SkinImage> BuildSkinSet() {
    std::vector<SkinImage> set;
    const auto add = [&set](SkinImage image) { set.push_back(std::move(image)); };

    // Window frame and caption.
    add(Single("pic_caption.png", kCaptionWidth, kCaptionHeight, DrawCaptionBar));
    // Close buttons take the warm accent on hover and press; the other symbol buttons take the
    // blue one.
    add(Strip("main_sysbtn_close.png", kSysButton, kSysButton, kButtonStates,
              SymbolButton(Glyph::Close, kAccentWarm, 18)));
    add(Strip("main_sysbtn_min.png", kSysButton, kSysButton, kButtonStates,
              SymbolButton(Glyph::Minimise, kAccent, 18)));
    add(Strip("img_sys_close.png", 24, 24, kButtonStates, SymbolButton(Glyph::Close, kAccentWarm, 16)));
    add(Single("bk_prompt.png", kPromptWidth, kPromptHeight, DrawPromptBackground));
    // The close prompt and key dialog: the same look at the larger size.
    add(Single("bk_dialog.png", kDialogWidth, kDialogHeight, DrawPromptBackground));
    add(Single("bk_menu.png", 40, 40, DrawMenuBackground));

    // Profile list tools and macro step tools.
    add(Strip("imgbtn_add.png", kSysButton, kSysButton, kButtonStates, SymbolButton(Glyph::Add, kAccent, 18)));
    add(Strip("imgbtn_del.png", kSysButton, kSysButton, kButtonStates, SymbolButton(Glyph::Trash, kAccentWarm, 18)));
    add(Strip("imgbtn_edit.png", kSysButton, kSysButton, kButtonStates, SymbolButton(Glyph::Edit, kAccent, 18)));
    add(Strip("imgbtn_import.png", kSysButton, kSysButton, kButtonStates, SymbolButton(Glyph::Import, kAccent, 18)));
    add(Strip("imgbtn_export.png", kSysButton, kSysButton, kButtonStates, SymbolButton(Glyph::Export, kAccent, 18)));
    add(Strip("btn_record_up.png", kStepTool, kStepTool, kButtonStates, SymbolButton(Glyph::ArrowUp, kAccent, 14)));
    add(Strip("btn_record_down.png", kStepTool, kStepTool, kButtonStates, SymbolButton(Glyph::ArrowDown, kAccent, 14)));
    add(Strip("btn_record_del.png", kStepTool, kStepTool, kButtonStates, SymbolButton(Glyph::Trash, kAccentWarm, 14)));

    // Buttons, boxes, fields.
    add(Strip("btn_apply.png", kPushWidth, kPushHeight, kButtonStates, DrawPushButton));
    // Eight frames of 20 make the check and radio strips 160 x 20.
    add(Strip("btn_checkbox.png", kCheckBox, kCheckBox, kCheckStates, CheckMark(false)));
    add(Strip("btn_radiobox.png", kCheckBox, kCheckBox, kCheckStates, CheckMark(true)));
    add(Strip("btn_direction_left.png", kDirection, kDirection, kCheckStates, DirectionButton(Glyph::ArrowLeft)));
    add(Strip("btn_direction_right.png", kDirection, kDirection, kCheckStates, DirectionButton(Glyph::ArrowRight)));
    add(Strip("btn_direction_top.png", kDirection, kDirection, kCheckStates, DirectionButton(Glyph::ArrowUp)));
    add(Strip("btn_direction_bottom.png", kDirection, kDirection, kCheckStates, DirectionButton(Glyph::ArrowDown)));
    add(Strip("img_edit.png", kEditWidth, kEditHeight, kButtonStates, DrawEditFrame));
    add(Strip("img_combobox.png", kComboWidth, kComboHeight, kButtonStates, DrawComboFrame));
    add(Single("img_combobox_list.png", 40, 40, DrawDropDownBackground));
    add(Strip("img_customkey.png", kPickerWidth, kPickerHeight, kButtonStates, DrawPickerItem));
    // Two frames, absent and connected, matching DrawDeviceRow.
    add(Strip("img_device_state.png", kDeviceRowWidth, kDeviceRowHeight, 2, DrawDeviceRow));

    // Bars, spin buttons and colour pickers.
    add(Single("img_slider_back.png", 220, 12, DrawSliderTrack));
    add(Strip("img_thumb.png", 36, 36, kButtonStates, DrawSliderThumb));
    add(Strip("img_scroll_v.png", 8, 240, kButtonStates, ScrollThumb(true)));
    add(Strip("img_scroll_h.png", 60, 8, kButtonStates, ScrollThumb(false)));
    // The library's default scroll-bar images, resource ids 101 (horizontal,
    // 22 x 20) and 102 (vertical, 28 x 239), looked up as res/<id>.png.
    add(ResourceStrip("res/101.png", 22, 20, 1, kButtonStates, ScrollCell));
    // Four cuts of 7 across the 28-wide image; after ScrollThumb's 1-unit margins each vertical
    // thumb is 5 wide.
    add(ResourceStrip("res/102.png", 28, 239, kButtonStates, kButtonStates, ScrollThumb(true)));
    add(Strip("btn_switch_on.png", 44, 24, kButtonStates, SwitchTrack(true)));
    add(Strip("btn_switch_off.png", 44, 24, kButtonStates, SwitchTrack(false)));
    add(Strip("img_tab_button.png", 12, 12, kButtonStates, TabButton()));
    add(Strip("img_progress.png", 40, 14, 2, DrawProgressStrip));
    add(Strip("img_spin_up.png", 16, 12, kButtonStates, SpinButton(true)));
    add(Strip("img_spin_down.png", 16, 12, kButtonStates, SpinButton(false)));
    add(Single("img_circlepalette.png", 140, 140, DrawColourWheel));
    add(Single("img_palette_thumb.png", 12, 12, DrawPaletteThumb));
    add(Single("btn_colorful.png", 30, 30, DrawRainbowSwatch));

    // Tips and balloons.
    add(Single("img_tip_bk.png", kTipWidth, kTipHeight, DrawTipBackground));
    add(Single("img_tip_arrow_left.png", 10, 16, TipArrow(ArrowSide::Left)));
    add(Single("img_tip_arrow_right.png", 10, 16, TipArrow(ArrowSide::Right)));
    add(Single("img_tip_arrow_top.png", 16, 10, TipArrow(ArrowSide::Top)));

    // Busy animations: the wait dialog's (on its grey back colour) and the
    // loading window's.
    add(Animation("loading.gif", kWaitSize, kWaitSize, kAnimationFrames, kAnimationDelayCs, kWaitBackground,
                  {kAccent, kText}, DrawSpinnerFrame));
    // A single ink, so the palette is one 255-step ramp from the background to kAccent, while the
    // wait animation above gets two ramps of 127 steps.
    add(Animation("loading/loading.gif", kLoadingWidth, kLoadingHeight, kAnimationFrames, kAnimationDelayCs,
                  kBackground, {kAccent}, DrawBarsFrame));

    // Product mark.
    add(Single("logo/logo.png", 120, 30, DrawLogo));
    add(Single("logo/logo_loading.png", 200, 50, DrawLogo));
    // An icon file holding PNGs at 16, 32, 48 and 256.
    add(IconFile("Tastra.ico"));
    add(Single("Tastra.png", 64, 64, DrawApplicationIcon));

    // Page tabs and page header icons.
    add(Strip("icon/tab_home.png", kTabIcon, kTabIcon, 3, TabIcon(Glyph::Home)));
    add(Strip("icon/tab_customkey.png", kTabIcon, kTabIcon, 3, TabIcon(Glyph::Keyboard)));
    add(Strip("icon/tab_macro.png", kTabIcon, kTabIcon, 3, TabIcon(Glyph::Macro)));
    add(Strip("icon/tab_light.png", kTabIcon, kTabIcon, 3, TabIcon(Glyph::Light)));
    add(Strip("icon/tab_config.png", kTabIcon, kTabIcon, 3, TabIcon(Glyph::Gear)));
    add(Single("icon/icon_keyboard.png", kHeaderIcon, kHeaderIcon, PlainGlyph(Glyph::Keyboard, kAccent, 1)));
    add(Single("icon/icon_macro.png", kHeaderIcon, kHeaderIcon, PlainGlyph(Glyph::Macro, kAccent, 2)));
    add(Single("icon/icon_lightmode.png", kHeaderIcon, kHeaderIcon, PlainGlyph(Glyph::Light, kAccent, 1)));
    add(Single("icon/icon_config.png", kHeaderIcon, kHeaderIcon, PlainGlyph(Glyph::Gear, kAccent, 1)));
    add(Strip("icon/icon_circle.png", 16, 16, 2, DrawRowMarker));

    // Caption status: battery and connection mode.
    add(Single("icon/icon_battery_bkg.png", 30, 16, DrawBatteryOutline));
    add(Single("icon/icon_batteryvalue.png", 30, 16, DrawBatteryFill));
    add(Single("icon/icon_charge.png", 12, 16, PlainGlyph(Glyph::Bolt, kAccentWarm, 0)));
    add(Single("icon/mode_usb.png", kModeIcon, kModeIcon, PlainGlyph(Glyph::Usb, kGlyph, 1)));
    add(Single("icon/mode_wireless.png", kModeIcon, kModeIcon, PlainGlyph(Glyph::Wireless, kGlyph, 1)));
    add(Single("icon/mode_bluetooth.png", kModeIcon, kModeIcon, PlainGlyph(Glyph::Bluetooth, kGlyph, 1)));

    // Function picker icons, by function code order of the picker's top row.
    const std::pair<const char*, Glyph> pickerIcons[] = {
        {"icon/icon_pc.png", Glyph::Computer},          {"icon/icon_cal.png", Glyph::Calculator},
        {"icon/icon_email.png", Glyph::Mail},           {"icon/icon_multimedia.png", Glyph::Media},
        {"icon/icon_playpause.png", Glyph::PlayPause},  {"icon/icon_stop.png", Glyph::Stop},
        {"icon/icon_pre.png", Glyph::Previous},         {"icon/icon_next.png", Glyph::Next},
        {"icon/icon_vol_down.png", Glyph::VolumeDown},  {"icon/icon_vol_up.png", Glyph::VolumeUp},
        {"icon/icon_vol_mute.png", Glyph::Mute},        {"icon/icon_home.png", Glyph::Home},
        {"icon/icon_web_refresh.png", Glyph::Refresh},  {"icon/icon_web_stop.png", Glyph::WebStop},
        {"icon/icon_web_backward.png", Glyph::Back},    {"icon/icon_web_foreward.png", Glyph::Forward},
        {"icon/icon_favorites.png", Glyph::Favourites}, {"icon/icon_web_search.png", Glyph::Search},
    };
    // Each pair becomes a single 20 x 20 image; the const char* path converts to the std::string
    // that Single takes.
    for (const auto& [path, glyph] : pickerIcons) {
        add(Single(path, kPickerIcon, kPickerIcon, PlainGlyph(glyph, kText, 1)));
    }
    return set;
}

// A square PNG of the application icon whose pixel size follows the current resolution.
bool WriteApplicationIcon(const std::string& path, int size) {
    Canvas canvas(size, size);
    DrawApplicationIcon(canvas, 0, size, size);
    return WriteFileAtomically(path, canvas.EncodePng());
}

bool WriteApplicationIconSvg(const std::string& path, int size) {
    // The SVG is written under a .tmp name and renamed into place only once Cairo reports success.
    const std::string temporary = path + ".tmp";
    bool written = false;
    {
        // Cairo reports a failed create through the surface's status, which is checked before use;
        // the surface is destroyed here because no Canvas owns it yet.
        cairo_surface_t* surface = cairo_svg_surface_create(temporary.c_str(), size, size);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            return false;
        }
        // From here the Canvas owns the surface and destroys it, together with the context, at the
        // end of this block, before the rename.
        Canvas canvas(surface, size, size);
        DrawApplicationIcon(canvas, 0, size, size);
        // Finishing writes out the remaining SVG output, so the status read afterwards also covers
        // errors from that step.
        cairo_surface_finish(surface);
        written = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    }
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        // On any failure the temporary file is removed and the target stays as it was.
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace skingen

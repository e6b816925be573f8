/*
 * Painting helpers for button-like controls: a check that a control's image strip divides into its
 * frames, drawing one frame of it in one of four fits or a plain themed face instead, drawing the
 * title, and visiting same-class siblings. Skin problems go to stderr once per name and problem,
 * through a process-wide set guarded by a mutex, so repeated paints do not flood the output.
 */
#include "ui/control/ButtonPaint.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "ui/core/MCanvas.h"
#include "ui/core/MImage.h"
#include "ui/core/MTheme.h"
#include "ui/core/PaintManager.h"
#include "ui/render/MRender.h"
#include "ui/window/MDialog.h"

namespace buttonpaint {

void ReportOnce(const CString& name, const char* problem) {
    static std::mutex lock;
    static std::set<std::string> reported;
    // The key joins name and problem, so one file can be reported once for each distinct problem.
    // The set keeps every key for the life of the process.
    std::string key = name.ToUtf8() + ": " + problem;
    std::lock_guard guard(lock);
    if (!reported.insert(key).second) return;
    std::fprintf(stderr, "orbelui: skin image %s\n", key.c_str());
}

bool StripUsable(const MControlFont& ctrl) {
    const MImage* image = ctrl.GetImage();
    const CString path = ctrl.GetImagePath();
    // A missing image is reported only when a path was set and the control has a manager;
    // otherwise it silently falls back.
    if (!image) {
        if (!path.IsEmpty() && ctrl.GetManager()) ReportOnce(path, "is missing; drawing a plain face");
        return false;
    }
    const int count = ctrl.GetImageCount();
    // E.g. a 90-pixel strip with count 4 fails (90 % 4 = 2), while a 90-pixel strip with count 3
    // gives three 30-pixel frames and passes.
    if (count <= 0 || image->GetWidth() < count || image->GetWidth() % count != 0 || image->GetHeight() <= 0) {
        ReportOnce(path, ("does not divide into " + std::to_string(count) + " frames; drawing a plain face").c_str());
        return false;
    }
    return true;
}

namespace {

void DrawPlain(MCanvas& canvas, const CRect& box, int state, int plainMark) {
    const MTheme& theme = Theme();
    // Only the low two bits of state choose the face, so state 5 uses face 1.
    const ARGB face = theme.buttonFace[state & 3];
    if (plainMark < 0) {
        canvas.FillRoundRect(box.left, box.top, box.Width(), box.Height(), 3, 3, face);
        // Offsetting by half a pixel and shrinking by one keeps the one-pixel border inside the
        // box.
        canvas.DrawRoundRect(box.left + 0.5, box.top + 0.5, box.Width() - 1.0, box.Height() - 1.0, 3, 3,
                             theme.buttonBorder, 1.0);
        return;
    }
    // A square (check box) or round (radio) mark box at the left, centred.
    const int side = std::min(16, std::min(box.Width(), box.Height()));
    const double x = box.left + 1.0;
    const double y = box.top + (box.Height() - side) / 2.0;
    // Bit 0 means on and values 2 and above mean round: 0 is an empty square, 1 a checked square,
    // 2 an empty radio, 3 a selected radio.
    const bool round = plainMark >= 2;
    const bool on = (plainMark & 1) != 0;
    if (round) {
        canvas.FillEllipse(x, y, side, side, face);
        canvas.DrawEllipse(x + 0.5, y + 0.5, side - 1.0, side - 1.0, theme.buttonBorder, 1.0);
        if (on) canvas.FillEllipse(x + side / 4.0, y + side / 4.0, side / 2.0, side / 2.0, theme.checkMark);
    } else {
        canvas.FillRect(
            CRect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(x) + side, static_cast<int>(y) + side),
            face);
        canvas.DrawRect(
            CRect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(x) + side, static_cast<int>(y) + side),
            theme.buttonBorder);
        if (on) {
            // The mark is inset a quarter of the side: a 16-pixel box gets an 8 by 8 mark starting
            // 4 pixels in.
            const int inset = side / 4;
            canvas.FillRect(CRect(static_cast<int>(x) + inset, static_cast<int>(y) + inset,
                                  static_cast<int>(x) + side - inset, static_cast<int>(y) + side - inset),
                            theme.checkMark);
        }
    }
}

}  // namespace

void DrawFrame(MCanvas& canvas, const MControlFont& ctrl, const CRect& box, int frame, Fit fit, int corner,
               int plainMark) {
    if (!StripUsable(ctrl)) {
        // Without a usable strip, the frame number is passed on as the plain face's state.
        DrawPlain(canvas, box, frame, plainMark);
        return;
    }
    const MImage* image = ctrl.GetImage();
    const CSize size = ctrl.GetImageSize();
    // An out-of-range frame is clamped to the first or last frame; src is that frame's column,
    // e.g. frame 2 of 30-pixel frames covers x 60 to 90.
    frame = std::clamp(frame, 0, ctrl.GetImageCount() - 1);
    const CRect src(frame * size.cx, 0, (frame + 1) * size.cx, size.cy);
    switch (fit) {
        case Fit::Natural:
            canvas.DrawImage(image, CRect(box.left, box.top, box.left + size.cx, box.top + size.cy), src);
            break;
        case Fit::LeftCentred: {
            const int top = box.top + (box.Height() - size.cy) / 2;
            canvas.DrawImage(image, CRect(box.left, top, box.left + size.cx, top + size.cy), src);
            break;
        }
        case Fit::Stretch:
            canvas.DrawImage(image, box, src);
            break;
        case Fit::NinePatch: {
            HDC hdc = &canvas;
            // The nine-patch path hands the canvas to MRender as an HDC and passes the frame's
            // offset in the strip along with the corner size.
            MRender::DrawImageFrame(hdc, image, box, src.left, 0, size.cx, size.cy, corner);
            break;
        }
    }
}

void DrawTitle(MCanvas& canvas, const MControlFont& ctrl, const CString& text, CRect box, ARGB color, bool pressed,
               unsigned hAlign, unsigned vAlign) {
    if (text.IsEmpty()) return;
    // The offset moves the whole box, so the alignment inside it is kept.
    if (pressed) box.OffsetRect(1, 1);
    canvas.DrawString(text, box, ctrl.GetDrawFont(), color, hAlign, vAlign, kTextNoWrap);
}

// Controls match by class name, and the walk skips ctrl itself. When the owner is neither a dialog
// nor a control, nothing is visited. The list's lock stays held while visitOther runs for each
// match.
void ForEachOfClass(MControl& ctrl, const std::function<void(MControl&)>& visitOther) {
    const char16_t* cls = ctrl.GetClassNameW();
    auto visit = [&](std::vector<MControl*>& list) {
        for (size_t i = 0; i < list.size(); ++i) {
            MControl* other = list[i];
            if (other == &ctrl || !other->IsClass(cls)) continue;
            visitOther(*other);
        }
    };
    MObject* owner = ctrl.GetParantObject();
    if (auto* dialog = dynamic_cast<MDialog*>(owner)) {
        PaintManager& pm = dialog->GetPaintManager();
        std::lock_guard guard(pm.GetControlsLock());
        visit(pm.GetControls());
    } else if (auto* parent = dynamic_cast<MControl*>(owner)) {
        std::lock_guard guard(parent->GetControlsLock());
        visit(parent->GetControls());
    }
}

}  // namespace buttonpaint

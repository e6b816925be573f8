// The paint manager's opaque floor: where one opaque control covers the
// whole area being painted, nothing under it is drawn, and the area shows
// the same pixels as a full repaint, whatever lies over the control, at
// scales 1, 1.5 and 2.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/ui/UiTestSupport.h"
#include "ui/control/MPanel.h"
#include "ui/core/PaintManager.h"

using namespace uitest;

namespace {

// Fills its rect: replacing the pixels (and then it may say it is opaque)
// or blending a translucent colour over them. Counts its draws.
class Box : public MControl {
public:
    Box(MObject* parent, unsigned id, CRect rc, ARGB fill, bool replaces)
        : MControl(parent, id, rc, 1, 1, 1), color(fill), replace(replaces) {
        SetOpaque(replaces ? 1 : 0);
    }
    void DrawControl(HDC& hdc, CRect) override {
        ++draws;
        if (replace)
            hdc->ClearRect(GetRect(), color);
        else
            hdc->FillRect(GetRect(), color);
    }
    ARGB color;
    bool replace;
    int draws = 0;
};

// A parent that never draws its children.
class Closed : public Box {
public:
    using Box::Box;
    void DrawSubControls(HDC&, CRect) override {}
};

constexpr CRect kClient(0, 0, 200, 150);
constexpr ARGB kMagenta = 0xFFFF00FF;

}  // namespace

TEST(PaintFloorTest, AnOpaqueControlOverTheWholeAreaHidesWhatLiesUnderItWithTheSamePixels) {
    UseHeadless();
    enum Scene { kOpaque, kTranslucentOver, kHidden, kPastTheEdge, kScrolledPanel, kPlainParent, kClosedParent };
    struct Case {
        const char* name;
        Scene scene;
        double scale;
        CRect clip;
        bool underDrawn;
    };
    const Case cases[] = {
        {"opaque control over the area", kOpaque, 1.0, {30, 30, 80, 80}, false},
        {"translucent control over the opaque one", kTranslucentOver, 1.0, {30, 30, 80, 80}, false},
        {"hidden opaque control", kHidden, 1.0, {30, 30, 80, 80}, true},
        {"area reaching past the opaque control", kPastTheEdge, 1.0, {10, 10, 80, 80}, true},
        {"opaque control partly outside its scrolled panel", kScrolledPanel, 1.0, {30, 30, 80, 80}, true},
        {"opaque control in a plain parent", kPlainParent, 1.0, {30, 30, 80, 80}, false},
        {"opaque control whose parent draws no children", kClosedParent, 1.0, {30, 30, 80, 80}, true},
        {"scale 2", kTranslucentOver, 2.0, {31, 31, 81, 81}, false},
        {"scale 1.5, edges on device pixels", kTranslucentOver, 1.5, {30, 30, 80, 80}, false},
        {"scale 1.5, edges cutting device pixels", kTranslucentOver, 1.5, {31, 31, 81, 81}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MCanvas::SetDefaultScale(c.scale);
        TestDialog dialog;
        ASSERT_TRUE(dialog.Open(kClient));
        // Under everything: a translucent box over the window's background.
        auto* under = dialog.Add<Box>(1u, CRect(10, 10, 190, 140), 0x8040C040, false);
        const CRect opaqueRect(20, 20, 120, 100);
        Box* opaque = nullptr;
        Box* parent = nullptr;
        switch (c.scene) {
            case kScrolledPanel: {
                auto* panel = dialog.Add<MPanel>(2u, CRect(20, 20, 120, 60));
                panel->SetVirtualHeight(300);
                opaque = new Box(panel, 3u, opaqueRect, 0xFFC02020, true);
                panel->AddControl(opaque);
                break;
            }
            case kPlainParent:
            case kClosedParent:
                parent = c.scene == kPlainParent ? dialog.Add<Box>(2u, CRect(15, 15, 150, 130), 0xFF2020C0, false)
                                                 : dialog.Add<Closed>(2u, CRect(15, 15, 150, 130), 0xFF2020C0, false);
                opaque = new Box(parent, 3u, opaqueRect, 0xFFC02020, true);
                parent->AddControl(opaque);
                break;
            default:
                opaque = dialog.Add<Box>(3u, opaqueRect, 0xFFC02020, true);
                break;
        }
        opaque->SetManager(&dialog.GetPaintManager());
        if (c.scene == kHidden) opaque->SetVisible(0);
        if (c.scene == kTranslucentOver) dialog.Add<Box>(4u, CRect(50, 50, 150, 120), 0x802060FF, false);

        MCanvas whole(kClient.Width(), kClient.Height(), c.scale);
        dialog.GetPaintManager().PaintTo(whole, kClient);
        // The area alone, over pixels that show any it leaves unpainted.
        MCanvas part(kClient.Width(), kClient.Height(), c.scale);
        part.ClearRect(kClient, kMagenta);
        under->draws = 0;
        if (parent) parent->draws = 0;
        dialog.GetPaintManager().PaintTo(part, c.clip);
        EXPECT_EQ(under->draws > 0, c.underDrawn);
        if (parent) {
            EXPECT_EQ(parent->draws > 0, c.underDrawn);
        }

        // Every device pixel wholly inside the area.
        whole.Flush();
        part.Flush();
        const int left = static_cast<int>(std::ceil(c.clip.left * c.scale));
        const int top = static_cast<int>(std::ceil(c.clip.top * c.scale));
        const int right = static_cast<int>(std::floor(c.clip.right * c.scale));
        const int bottom = static_cast<int>(std::floor(c.clip.bottom * c.scale));
        int differing = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                if (whole.Pixels()[y * whole.Stride() / 4 + x] != part.Pixels()[y * part.Stride() / 4 + x]) ++differing;
        EXPECT_EQ(differing, 0);
    }
    MCanvas::SetDefaultScale(1.0);
}

namespace {

// An opaque box that, like the keyboard picture's preview, may draw only
// what changed where the window's buffer shows its last drawing. Records
// the area of each draw and what it was told the buffer shows.
class InPlaceBox : public Box {
public:
    InPlaceBox(MObject* parent, unsigned id, CRect rc, bool inPlace)
        : Box(parent, id, rc, 0xFFC02020, true), m_inPlace(inPlace) {}
    int DrawsChangesInPlace() const override { return m_inPlace ? 1 : 0; }
    void DrawControl(HDC& hdc, CRect clip) override {
        Box::DrawControl(hdc, clip);
        clips.push_back(clip);
        shown.push_back(PaintFloor::ShownUnder(this));
        PaintFloor::KeepShown(this);
    }
    std::vector<CRect> clips;
    std::vector<CRect> shown;

private:
    bool m_inPlace;
};

}  // namespace

// Drawn anew over part of it, a control that draws its changes in place is
// drawn whole, so that its next change elsewhere on it finds the window's
// buffer showing it there; any other opaque control draws just the area.
TEST(PaintFloorTest, AControlThatDrawsInPlaceIsDrawnWholeWhenDrawnAnew) {
    UseHeadless();
    const CRect boxRect(20, 20, 120, 100);
    const CRect first(30, 30, 40, 40);
    const CRect second(90, 70, 100, 80);
    for (const bool inPlace : {true, false}) {
        SCOPED_TRACE(inPlace ? "draws in place" : "plain opaque");
        TestDialog dialog;
        ASSERT_TRUE(dialog.Open(kClient));
        dialog.Add<Box>(1u, CRect(10, 10, 190, 140), 0x8040C040, false);
        auto* box = dialog.Add<InPlaceBox>(2u, boxRect, inPlace);
        dialog.ShowWindow(SW_SHOW);
        dialog.UpdateWindow();
        for (const bool isFirst : {true, false}) {
            const CRect area = isFirst ? first : second;
            box->clips.clear();
            box->shown.clear();
            Platform::InvalidateRect(dialog.GetSafeHwnd(), &area);
            dialog.UpdateWindow();
            ASSERT_EQ(box->clips.size(), 1u);
            if (isFirst) {
                EXPECT_EQ(box->clips[0], inPlace ? boxRect : first);
                EXPECT_TRUE(box->shown[0].IsRectEmpty());
            } else {
                EXPECT_EQ(box->clips[0], second);
                EXPECT_EQ(box->shown[0], inPlace ? boxRect : CRect());
            }
        }
    }
}

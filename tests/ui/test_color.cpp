// The colour controls: the wheel's reach and drag slack, its colour read
// from its own image, the swatches' group check (hidden swatches included,
// other groups untouched), and the further pickers.
#include <gtest/gtest.h>

#include "tests/ui/UiTestSupport.h"
#include "ui/control/CColorButton.h"
#include "ui/control/CColorCombo.h"
#include "ui/control/CColorPalette.h"
#include "ui/control/CColorSelect.h"
#include "ui/control/CirclePalette.h"
#include "ui/control/MPalette.h"
#include "ui/core/MImage.h"
#include "ui/core/SkinPath.h"

using namespace uitest;

namespace {

// Used both to add the wheel and to filter its notes in Changes(), so the two uses must agree.
constexpr unsigned kWheelId = 12;

// Each test gets a fresh headless dialog holding one wheel at (20, 20)-(160, 160), a 140-pixel
// square centred on client point (90, 90).
class ColorTest : public ::testing::Test {
protected:
    // Headless mode is chosen before Open, and a failed Open stops the test; the final Pump lets
    // the wheel settle before input is injected.
    void SetUp() override {
        UseHeadless();
        ASSERT_TRUE(dialog.Open());
        dialog.ShowWindow(SW_SHOW);
        wheel = dialog.Add<CirclePalette>(kWheelId, CRect(20, 20, 160, 160));
        Pump();
    }
    HWND Hwnd() { return dialog.GetSafeHwnd(); }
    // Counts the wheel's CN_COLOR_CHANGED notes among all notes recorded since SetUp, so the count
    // only grows and tests compare it with running totals.
    int Changes() {
        int n = 0;
        for (const auto& note : dialog.notes) n += note.id == kWheelId && note.msg == CN_COLOR_CHANGED;
        return n;
    }
    TestDialog dialog;
    CirclePalette* wheel = nullptr;
};

}  // namespace

TEST_F(ColorTest, WheelReachAndDragSlack) {
    // The centre is (90, 90); 66 pixels out is too far.
    Platform::InjectMouseMove(Hwnd(), {90 + 66, 90});
    Platform::InjectMouseButton(Hwnd(), {90 + 66, 90}, 1, true);
    Platform::InjectMouseButton(Hwnd(), {90 + 66, 90}, 1, false);
    Pump();
    EXPECT_EQ(Changes(), 0);
    // The refused press leaves the 10 x 10 thumb at its starting place, centred on (125, 55).
    EXPECT_EQ(wheel->GetThumbRect(), CRect(120, 50, 130, 60));
    // A point 65 pixels straight out measures as 65, the last distance inside the reach that 66
    // overshoots.
    EXPECT_EQ(wheel->GetDistanse({90 + 65, 90}), 65);

    // A press inside moves the thumb and notifies; a drag of 5 pixels
    // says nothing, one of 6 does.
    Platform::InjectMouseMove(Hwnd(), {80, 80});
    Platform::InjectMouseButton(Hwnd(), {80, 80}, 1, true);
    Pump();
    EXPECT_EQ(Changes(), 1);
    EXPECT_EQ(wheel->GetThumbRect(), CRect(75, 75, 85, 85));
    Platform::InjectMouseMove(Hwnd(), {85, 75});
    Pump();
    // (85, 75) is 5 pixels off the press point in each axis, which is within the slack.
    EXPECT_EQ(Changes(), 1);
    Platform::InjectMouseMove(Hwnd(), {86, 80});
    Pump();
    // (86, 80) is only 1 and 5 pixels from the previous position (85, 75), so the slack is
    // measured from the press at (80, 80), where it is 6 pixels off in x.
    EXPECT_EQ(Changes(), 2);
    Platform::InjectMouseButton(Hwnd(), {86, 80}, 1, false);
    Pump();
    EXPECT_EQ(wheel->GetDragState(), 1);
    // The notification carries the colour.
    EXPECT_EQ(static_cast<COLORREF>(dialog.notes.back().lParam), wheel->GetSelectColor());
}

TEST_F(ColorTest, TheColourComesFromTheWheelsOwnImage) {
    // The same skin image the wheel draws, so its pixels give the expected colours without going
    // through the control.
    auto image = MImage::FromFile(skin::SkinPath(u"img_circlepalette.png"));
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->GetWidth(), 140);
    // The control is as large as the image, so client (x, y) is image
    // (x - 20, y - 20).
    for (CPoint pt : {CPoint(40, 90), CPoint(90, 40), CPoint(130, 120), CPoint(91, 91)}) {
        // Three points lie exactly 50 pixels from the centre ((130, 120) is 40 across and 30 down,
        // and 40² + 30² = 50²) and one is next to it, so each move is accepted.
        ASSERT_EQ(wheel->MoveThumbPos(pt), 1);
        const uint32_t argb = image->GetPixel(pt.x - 20, pt.y - 20);
        // The image pixel is ARGB; swapping the red and blue bytes and dropping alpha gives a
        // COLORREF, so 0xFF112233 becomes 0x00332211.
        const COLORREF expected = ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16);
        EXPECT_EQ(wheel->GetSelectColor(), expected) << pt.x << "," << pt.y;
    }
    // Left and right of the centre lie far apart on the wheel.
    EXPECT_NE(wheel->ColorAt({40, 90}), wheel->ColorAt({140, 90}));
}

TEST_F(ColorTest, SwatchGroupsIncludingHiddenOnes) {
    auto* a = dialog.Add<CColorButton>(21u, CRect(200, 20, 230, 50));
    auto* b = dialog.Add<CColorButton>(22u, CRect(240, 20, 270, 50));
    auto* hidden = dialog.Add<CColorButton>(23u, CRect(280, 20, 310, 50));
    auto* other = dialog.Add<CColorButton>(24u, CRect(320, 20, 350, 50));
    // The hidden swatch joins the same group, so the click on a must uncheck a swatch that is not
    // drawn.
    for (CColorButton* s : {a, b, hidden}) s->SetGroupName(u"row");
    other->SetGroupName(u"other");
    // Both start checked: other in its own group, hidden in the row group before it is hidden.
    other->SetCheck(1);
    hidden->SetCheck(1);
    hidden->SetVisible(0);
    // COLORREF keeps red in the low byte, so this is red; the paint check at the end depends on
    // it.
    a->SetColor(0x0000FF);
    // A click on a checks it and unchecks the hidden one, not the other
    // group's.
    Platform::InjectMouseMove(Hwnd(), {215, 35});
    Platform::InjectMouseButton(Hwnd(), {215, 35}, 1, true);
    Platform::InjectMouseButton(Hwnd(), {215, 35}, 1, false);
    Pump();
    EXPECT_EQ(a->GetCheck(), 1);
    EXPECT_EQ(hidden->GetCheck(), 0);
    EXPECT_EQ(other->GetCheck(), 1);
    // Checking b in code returns 1 and applies the same group rule, clearing a without a click.
    EXPECT_EQ(b->SetCheck(1), 1);
    EXPECT_EQ(a->GetCheck(), 0);
    // Only a's notes are counted: one press and release must yield exactly one CN_PRESSED and one
    // CN_CLICKED.
    int pressed = 0, clicked = 0;
    for (const auto& n : dialog.notes) {
        pressed += n.id == 21 && n.msg == CN_PRESSED;
        clicked += n.id == 21 && n.msg == CN_CLICKED;
    }
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(clicked, 1);
    // The swatch shows its colour.
    MCanvas canvas(400, 300);
    dialog.GetPaintManager().PaintTo(canvas, CRect(0, 0, 400, 300));
    // The canvas keeps red in bits 16-23, the reverse of COLORREF, so red 0x0000FF reads back as
    // 0x00FF0000 once alpha is masked off.
    EXPECT_EQ(canvas.GetPixel(215, 35) & 0x00FFFFFF, 0x00FF0000u);
}

TEST_F(ColorTest, HslPaletteRoundTripsAndPicks) {
    struct Case {
        COLORREF color;
        int hue, saturation, lightness;
    };
    // Hue runs in degrees, with blue at 240, while saturation and lightness reach 200: pure
    // colours have lightness 100, white 200, black 0.
    const Case cases[] = {
        {0x0000FF, 0, 200, 100},    // red
        {0x00FF00, 120, 200, 100},  // green
        {0xFF0000, 240, 200, 100},  // blue
        {0xFFFFFF, 0, 0, 200},     {0x000000, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Seeded with -1 so an output that ColorToHsl never writes cannot pass as 0.
        int h = -1, sat = -1, l = -1;
        MPalette::ColorToHsl(c.color, h, sat, l);
        EXPECT_EQ(h, c.hue) << std::hex << c.color;
        EXPECT_EQ(sat, c.saturation) << std::hex << c.color;
        EXPECT_EQ(l, c.lightness) << std::hex << c.color;
        // Converting the expected triple back must reproduce the exact colour, so both directions
        // are checked.
        EXPECT_EQ(MPalette::HslToColor(c.hue, c.saturation, c.lightness), c.color);
    }
    auto* palette = dialog.Add<MPalette>(30u, CRect(200, 60, 380, 230));
    EXPECT_EQ(palette->GetSelectColor(), MPalette::HslToColor(180, 200, 120));
    // A press at the left end of the hue bar picks hue 0 and notifies.
    Platform::InjectMouseMove(Hwnd(), {200, 68});
    Platform::InjectMouseButton(Hwnd(), {200, 68}, 1, true);
    Platform::InjectMouseButton(Hwnd(), {200, 68}, 1, false);
    Pump();
    EXPECT_EQ(palette->GetHue(), 0);
    ASSERT_FALSE(dialog.notes.empty());
    EXPECT_EQ(dialog.notes.back().msg, static_cast<unsigned>(CN_COLOR_CHANGED));
    EXPECT_EQ(static_cast<COLORREF>(dialog.notes.back().lParam), palette->GetSelectColor());
}

TEST_F(ColorTest, PresetPanelsAndTheColourCombo) {
    auto* cells = dialog.Add<CColorPalette>(31u, CRect(200, 20, 380, 80));
    const CPoint third = cells->CellRect(2).CenterPoint();
    Platform::InjectMouseMove(Hwnd(), third);
    Platform::InjectMouseButton(Hwnd(), third, 1, true);
    Platform::InjectMouseButton(Hwnd(), third, 1, false);
    Pump();
    EXPECT_EQ(cells->GetSelectedCell(), 2);
    EXPECT_EQ(cells->GetSelectColor(), 0x00FFFFu);
    cells->SetSelectColor(0x123456);
    // A colour that no preset cell holds clears the cell selection to -1.
    EXPECT_EQ(cells->GetSelectedCell(), -1);

    auto* select = dialog.Add<CColorSelect>(32u, CRect(200, 100, 400, 130));
    select->SetSelectColor(0x0000FF);
    EXPECT_EQ(select->GetChoice(0)->GetCheck(), 1);
    const CPoint second = select->GetChoice(1)->GetRect().CenterPoint();
    Platform::InjectMouseMove(Hwnd(), second);
    Platform::InjectMouseButton(Hwnd(), second, 1, true);
    Platform::InjectMouseButton(Hwnd(), second, 1, false);
    Pump();
    EXPECT_EQ(select->GetSelectColor(), 0x00FF00u);
    EXPECT_EQ(select->GetChoice(0)->GetCheck(), 0);
    EXPECT_EQ(select->GetChoice(1)->GetCheck(), 1);
    EXPECT_EQ(static_cast<COLORREF>(dialog.notes.back().lParam), 0x00FF00u);
    EXPECT_EQ(dialog.notes.back().id, 32u);

    auto* combo = dialog.Add<CColorCombo>(33u, CRect(200, 150, 320, 180));
    // Green reads the same in COLORREF and canvas byte order, so the pixel check below compares it
    // directly.
    combo->SetAreaColor(0x00FF00);
    Platform::InjectMouseMove(Hwnd(), {230, 165});
    Platform::InjectMouseButton(Hwnd(), {230, 165}, 1, true);
    Platform::InjectMouseButton(Hwnd(), {230, 165}, 1, false);
    Pump();
    EXPECT_EQ(dialog.notes.back().id, 33u);
    EXPECT_EQ(dialog.notes.back().msg, static_cast<unsigned>(CN_CLICKED));
    MCanvas canvas(400, 300);
    dialog.GetPaintManager().PaintTo(canvas, CRect(0, 0, 400, 300));
    EXPECT_EQ(canvas.GetPixel(230, 165) & 0x00FFFFFF, 0x0000FF00u);
}

// The display controls: the label's mark, shadow and background, the
// picture's show modes, and their creation by class name.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/TestEnv.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/control/BatteryCtrl.h"
#include "ui/control/CDeviceCtrl.h"
#include "ui/control/CPhotoFrame.h"
#include "ui/control/CSliderPicture.h"
#include "ui/control/CTextArea.h"
#include "ui/control/DPIControl.h"
#include "ui/control/MLevelCtrl.h"
#include "ui/control/MPicture.h"
#include "ui/control/MScroll.h"
#include "ui/control/MText.h"
#include "ui/core/Manager.h"
#include "ui/core/PaintManager.h"

using namespace uitest;

namespace {

// Fully opaque colours. The same values fill the generated images and are compared with drawn
// pixels by exact equality.
constexpr ARGB kRed = 0xFFFF0000;
constexpr ARGB kGreen = 0xFF00FF00;
constexpr ARGB kBlue = 0xFF0000FF;
constexpr ARGB kWhite = 0xFFFFFFFF;

// A skin folder of the test's own, with the images the cases draw, used as
// the data root while the fixture lives.
class DisplayTest : public ::testing::Test {
protected:
    // Writes the test images under root/skins/<theme>, then points TASTRA_DATA_ROOT at root and
    // opens the dialog last. The previous value of the variable is remembered so TearDown can put
    // it back.
    void SetUp() override {
        UseHeadless();
        const std::string root = testenv::MakeTempDir("displayskin");
        const std::string folder = root + "/skins/" + Manager::GetTheme().ToUtf8();
        // The -p flag creates the nested skins/<theme> folders in one call.
        testenv::RunProcess({"mkdir", "-p", folder});
        {
            // 10 x 10: a red top-left pixel on blue (tiles show where each starts).
            MCanvas tile(10, 10);
            tile.ClearRect(tile.Bounds(), kBlue);
            tile.ClearRect(CRect(0, 0, 1, 1), kRed);
            ASSERT_TRUE(tile.SavePng(folder + "/tile.png"));
        }
        {
            // 12 x 12: red 4 x 4 corners, green edges, blue centre.
            MCanvas patch(12, 12);
            patch.ClearRect(patch.Bounds(), kGreen);
            patch.ClearRect(CRect(4, 4, 8, 8), kBlue);
            for (CPoint c : {CPoint(0, 0), CPoint(8, 0), CPoint(0, 8), CPoint(8, 8)})
                patch.ClearRect(CRect(c.x, c.y, c.x + 4, c.y + 4), kRed);
            ASSERT_TRUE(patch.SavePng(folder + "/patch.png"));
        }
        // A failing ASSERT inside this lambda only leaves the lambda. The SetUp code that follows
        // still runs, but the failure is recorded.
        auto solid = [&](const char* name, int w, int h, ARGB color) {
            MCanvas image(w, h);
            image.ClearRect(image.Bounds(), color);
            ASSERT_TRUE(image.SavePng(folder + "/" + name));
        };
        solid("outline.png", 30, 16, 0xFF404040);
        solid("fill.png", 30, 16, kGreen);
        solid("charging.png", 12, 16, kRed);
        {
            // Two 40 x 38 frames: blue (known) and green (connected).
            MCanvas rows(80, 38);
            rows.ClearRect(CRect(0, 0, 40, 38), kBlue);
            rows.ClearRect(CRect(40, 0, 80, 38), kGreen);
            ASSERT_TRUE(rows.SavePng(folder + "/rows.png"));
        }
        // The value is copied into a std::string before setenv runs, because setenv may invalidate
        // the pointer that getenv returned.
        const char* old = std::getenv("TASTRA_DATA_ROOT");
        m_hadRoot = old != nullptr;
        m_savedRoot = old ? old : "";
        setenv("TASTRA_DATA_ROOT", root.c_str(), 1);
        ASSERT_TRUE(dialog.Open(CRect(0, 0, 400, 300)));
    }
    // Restores the variable as it was: its old value if there was one, otherwise unset.
    void TearDown() override {
        if (m_hadRoot)
            setenv("TASTRA_DATA_ROOT", m_savedRoot.c_str(), 1);
        else
            unsetenv("TASTRA_DATA_ROOT");
    }
    // Pixels of exactly `color` inside box.
    static int Count(MCanvas& canvas, const CRect& box, ARGB color) {
        // The box is half-open: top and left are included, bottom and right are not. Only exact
        // colour matches count, so blended edge pixels are left out.
        int n = 0;
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x) n += canvas.GetPixel(x, y) == color ? 1 : 0;
        return n;
    }
    TestDialog dialog;

private:
    bool m_hadRoot = false;
    std::string m_savedRoot;
};

}  // namespace

TEST_F(DisplayTest, FactoriesKnowTheDisplayClasses) {
    for (const char16_t* cls : {u"MText", u"MPicture", u"BatteryCtrl", u"CDeviceCtrl", u"MTabCtrl", u"CPhotoFrame",
                                u"CSliderPicture", u"MLevelCtrl"}) {
        MControl* c = PaintManager::MakeControl(cls, &dialog, 7, CRect(0, 0, 10, 10), u"x", 1, 1, false);
        ASSERT_NE(c, nullptr);
        // Each class name must round-trip: the control made for a name reports that same name.
        EXPECT_EQ(CString(c->GetClassNameW()), CString(cls));
        delete c;
    }
}

TEST_F(DisplayTest, MarkTextSplitsAtTheFirstOccurrenceFromItsStart) {
    struct Case {
        const char16_t* title;
        const char16_t* mark;
        int from;
        const char16_t* before;
        const char16_t* marked;
        const char16_t* after;
    };
    const Case cases[] = {
        {u"Press Fn + F1 twice", u"Fn + F1", 0, u"Press ", u"Fn + F1", u" twice"},
        {u"ab ab ab", u"ab", 1, u"ab ", u"ab", u" ab"},
        {u"ab ab", u"ab", 4, u"ab ab", u"", u""},  // none from index 4 on
        {u"mark at end", u"end", 0, u"mark at ", u"end", u""},
        {u"no mark", u"", 0, u"no mark", u"", u""},    // empty mark
        {u"short", u"short", -3, u"short", u"", u""},  // negative start
        {u"short", u"short", 99, u"short", u"", u""},  // start past the end
        {u"", u"x", 0, u"", u"", u""},
    };
    auto* label = dialog.Add<MText>(1u, CRect(0, 0, 200, 30), u"");
    // The mark is searched for from index `from`. For "ab ab ab" from 1, the first "ab" is skipped
    // and the second one is marked, leaving "ab " before it. From 4 nothing is found, because the
    // second "ab" of "ab ab" starts at 3, so the whole title goes into the part before. An empty
    // mark, a negative start or a start past the end do the same.
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.title).ToUtf8());
        label->SetMarkText(c.title, c.mark, 0xFFED801B, c.from);
        const MText::Pieces p = label->SplitTitle();
        EXPECT_EQ(p.before, CString(c.before));
        EXPECT_EQ(p.mark, CString(c.marked));
        EXPECT_EQ(p.after, CString(c.after));
    }
}

TEST_F(DisplayTest, LabelDrawsMarkShadowAndBackgroundInTheirColours) {
    MCanvas target(400, 100);
    HDC hdc = &target;
    auto* label = dialog.Add<MText>(1u, CRect(10, 10, 390, 60), u"");
    label->SetFont(nullptr, 30, FontStyleBold);
    label->SetTextColor(kWhite);
    const CRect box = label->GetRect();
    auto render = [&] {
        target.ClearRect(target.Bounds(), 0xFF000000);
        label->Draw(hdc, target.Bounds());
    };
    // The mark in its colour, the rest in the text colour.
    label->SetMarkText(u"WWW MMM WWW", u"MMM", kRed, 0);
    render();
    // A threshold of more than 20 pixels allows for glyph edges that blend into the background and
    // so match no exact colour.
    EXPECT_GT(Count(target, box, kRed), 20);
    EXPECT_GT(Count(target, box, kWhite), 20);
    EXPECT_EQ(Count(target, box, kGreen), 0);
    // The mark follows the text before it: red lies right of the first white.
    int firstWhite = 400;
    int firstRed = 400;
    for (int x = 0; x < 400; ++x)
        for (int y = box.top; y < box.bottom; ++y) {
            if (target.GetPixel(x, y) == kWhite) firstWhite = std::min(firstWhite, x);
            if (target.GetPixel(x, y) == kRed) firstRed = std::min(firstRed, x);
        }
    EXPECT_LT(firstWhite, firstRed);
    // No mark in the title: no mark colour.
    label->SetMarkText(u"WWW WWW", u"MMM", kRed, 0);
    render();
    EXPECT_EQ(Count(target, box, kRed), 0);
    // Shadow and solid background.
    label->EnableShadow(1, kGreen);
    label->EnableTextBack(1, kBlue);
    render();
    EXPECT_GT(Count(target, box, kGreen), 20);
    // The solid background fills the label's rect up to its bottom-right corner. Two pixels past
    // its right edge the black canvas shows.
    EXPECT_EQ(target.GetPixel(box.right - 2, box.bottom - 2), kBlue);
    EXPECT_EQ(target.GetPixel(box.right + 2, box.bottom - 2), 0xFF000000u);
    // Multi-line and ellipsis draw inside the label.
    label->EnableTextBack(0, kBlue);
    label->EnableShadow(0, kGreen);
    label->SetEllipsis(1);
    label->SetControlTitle(u"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
    render();
    // With an ellipsis, the over-long title draws nothing to the right of the label's rect.
    EXPECT_EQ(Count(target, CRect(box.right, 0, 400, 100), kWhite), 0);
    label->SetMultiLine(1);
    render();
    EXPECT_GT(Count(target, box, kWhite), 20);
}

// After a Draw, GetUpdate() reads 1. A setter given the values already in force keeps it at 1; a
// real change drops it to 0 so the next draw rebuilds.
TEST_F(DisplayTest, LabelRebuildsOnlyWhenSomethingChanged) {
    MCanvas target(300, 100);
    HDC hdc = &target;
    auto* label = dialog.Add<MText>(1u, CRect(0, 0, 200, 30), u"title");
    using Change = std::function<void()>;
    const std::pair<const char*, Change> same[] = {
        {"title", [&] { label->SetControlTitle(u"title"); }},
        {"mark", [&] { label->SetMarkText(u"it", 0xFF00FF00, 0); }},
        {"title and mark", [&] { label->SetTitleMarkText(u"title", u"it", 0); }},
        {"back", [&] { label->EnableTextBack(0, 0xFF008000); }},
    };
    // The mark is set before the loop so that the "mark" change below repeats a value already in
    // force.
    label->SetMarkText(u"it", 0xFF00FF00, 0);
    for (const auto& [name, change] : same) {
        SCOPED_TRACE(name);
        label->Draw(hdc, target.Bounds());
        ASSERT_EQ(label->GetUpdate(), 1);
        change();
        EXPECT_EQ(label->GetUpdate(), 1);
    }
    label->SetMarkText(u"ti", 0xFF00FF00, 0);
    // Changing the mark from "it" to "ti" is a real change, so the label is due for a rebuild.
    EXPECT_EQ(label->GetUpdate(), 0);
}

TEST_F(DisplayTest, PictureShowModes) {
    struct Probe {
        CPoint at;  // from the picture's top-left
        ARGB color;
    };
    struct Case {
        const char* name;
        const char16_t* file;
        enumShowMode mode;
        unsigned hAlign;
        unsigned vAlign;
        std::vector<Probe> probes;
    };
    // The picture is 60 x 40 at (100, 100); the target starts black.
    const Case cases[] = {
        {"natural, centred",
         u"tile.png",
         SHOW_MODE_NORMAL,
         kAlignCenter,
         kAlignVCenter,
         {{{25, 15}, kRed}, {{26, 16}, kBlue}, {{24, 14}, 0xFF000000}, {{36, 26}, 0xFF000000}}},
        {"natural, right and bottom",
         u"tile.png",
         SHOW_MODE_NORMAL,
         kAlignRight,
         kAlignBottom,
         {{{50, 30}, kRed}, {{59, 39}, kBlue}, {{49, 29}, 0xFF000000}}},
        {"tiled from the top-left, last column cut",
         u"tile.png",
         SHOW_MODE_TILE,
         kAlignLeft,
         kAlignTop,
         {{{0, 0}, kRed}, {{10, 0}, kRed}, {{50, 30}, kRed}, {{59, 39}, kBlue}, {{5, 5}, kBlue}}},
        {"stretched",
         u"patch.png",
         SHOW_MODE_STRETCH,
         kAlignLeft,
         kAlignTop,
         {{{2, 2}, kRed}, {{30, 20}, kBlue}, {{59, 39}, kRed}, {{30, 1}, kGreen}}},
        {"nine-patch keeps its corners",
         u"patch.png",
         SHOW_MODE_FRAME,
         kAlignLeft,
         kAlignTop,
         {{{3, 3}, kRed}, {{56, 36}, kRed}, {{5, 5}, kBlue}, {{30, 20}, kBlue}, {{30, 1}, kGreen}, {{1, 20}, kGreen}}},
    };
    MCanvas target(300, 200);
    HDC hdc = &target;
    unsigned id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* picture = dialog.Add<MPicture>(++id, CRect(100, 100, 160, 140));
        picture->SetImage(c.file, 1);
        picture->SetAlignment(c.hAlign, c.vAlign);
        // The 4 passed here matches the 4-pixel corners of the patch, as the nine-patch probes
        // show.
        picture->SetShowMode(c.mode, 4);
        target.ClearRect(target.Bounds(), 0xFF000000);
        picture->Draw(hdc, target.Bounds());
        for (const Probe& p : c.probes)
            EXPECT_EQ(target.GetPixel(100 + p.at.x, 100 + p.at.y), p.color) << p.at.x << "," << p.at.y;
        // Each case's picture leaves the manager before the next case adds its own.
        dialog.GetPaintManager().RemoveControl(picture);
    }
    // Four margins, and a custom rect of its own.
    auto* picture = dialog.Add<MPicture>(++id, CRect(100, 100, 160, 140));
    picture->SetImage(u"patch.png", 1);
    picture->SetShowModeMID(4, 4, 4, 4);
    EXPECT_EQ(picture->GetShowMode(), SHOW_MODE_FRAME_MID);
    // The custom rect is relative to the picture, so the four-margin frame lands at
    // (110,110)..(130,130): its red corner at (111,111) and its blue centre at (120,120). The
    // picture's own corner (105,105) and the area beyond, (135,135), stay black.
    picture->SetCustomRect(CRect(10, 10, 30, 30));
    target.ClearRect(target.Bounds(), 0xFF000000);
    picture->Draw(hdc, target.Bounds());
    EXPECT_EQ(target.GetPixel(111, 111), kRed);
    EXPECT_EQ(target.GetPixel(120, 120), kBlue);
    EXPECT_EQ(target.GetPixel(105, 105), 0xFF000000u);
    EXPECT_EQ(target.GetPixel(135, 135), 0xFF000000u);
}

TEST_F(DisplayTest, PictureWithoutItsImageDrawsNothingAndSaysSoOnce) {
    MCanvas target(300, 200);
    HDC hdc = &target;
    target.ClearRect(target.Bounds(), 0xFF000000);
    auto* picture = dialog.Add<MPicture>(1u, CRect(100, 100, 160, 140));
    testing::internal::CaptureStderr();
    picture->SetImage(u"no_such_picture.png", 1);
    // Draws once in each of the five modes 0..4, so a report made per draw would appear five
    // times.
    for (int mode = 0; mode <= 4; ++mode) {
        picture->SetShowMode(static_cast<enumShowMode>(mode), 4);
        picture->Draw(hdc, target.Bounds());
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count(target, target.Bounds(), 0xFF000000), 300 * 200);
    const std::string reported = "no_such_picture.png: is missing";
    EXPECT_NE(err.find(reported), std::string::npos) << err;
    // The first and last occurrence are the same position, so the missing file is reported exactly
    // once despite five draws.
    EXPECT_EQ(err.find(reported), err.rfind(reported)) << err;
}

TEST_F(DisplayTest, BatteryGaugeClampsItsLevelAndShowsChargingOrText) {
    struct Case {
        int level;
        int state;
        int fillWidth;  // of the 30-pixel fill
        bool icon;      // the charging icon beside the outline
        bool text;
    };
    const Case cases[] = {
        {50, 0, 15, false, true}, {100, 0, 30, false, true}, {150, 0, 30, false, true},
        {-5, 0, 0, false, false}, {0, 0, 0, false, false},   {60, 1, 0, true, false},
    };
    MCanvas target(200, 100);
    HDC hdc = &target;
    auto* battery = dialog.Add<BatteryCtrl>(1u, CRect(10, 10, 70, 26));
    battery->SetImage(u"outline.png", 1);
    battery->SetBatteryIcon(u"fill.png", u"charging.png");
    battery->SetTextColor(kWhite);
    battery->SetFont(nullptr, 14, FontStyleBold);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // The fill is the level's share of the 30-pixel fill image, with the level clamped to
        // 0..100. So 50 gives 15, both 100 and 150 give 30, and -5 gives 0. While charging (state
        // 1) no fill is drawn; the icon shows instead and there is no text, as with level 0.
        battery->SetBatteryInfo(c.level, c.state);
        EXPECT_GE(battery->GetLevel(), 0);
        EXPECT_LE(battery->GetLevel(), 100);
        EXPECT_EQ(battery->GetFillWidth(), c.fillWidth);
        target.ClearRect(target.Bounds(), 0xFF000000);
        battery->Draw(hdc, target.Bounds());
        if (c.fillWidth > 0) {
            // The last filled column, 10 + fill - 1, shows the fill image, and the column just
            // after it shows the outline.
            EXPECT_EQ(target.GetPixel(10 + c.fillWidth - 1, 11), kGreen);
        }
        if (c.fillWidth < 30) {
            EXPECT_EQ(target.GetPixel(10 + c.fillWidth, 11), 0xFF404040u);
        }
        // x = 10 + 30 + 5 + 6 = 51 lies six pixels into the 12-wide icon, placed five pixels after
        // the outline ends at 40.
        EXPECT_EQ(target.GetPixel(10 + 30 + 5 + 6, 18) == kRed, c.icon);
        EXPECT_EQ(Count(target, CRect(10, 10, 40, 26), kWhite) > 0, c.text);
    }
    // The same values again rebuild nothing.
    battery->Draw(hdc, target.Bounds());
    battery->SetBatteryInfo(60, 1);
    // Setting the state already in force after a Draw leaves the gauge marked as built.
    EXPECT_EQ(battery->GetUpdate(), 1);
}

TEST_F(DisplayTest, DeviceListShowsNothingUntilADeviceIsConnected) {
    MCanvas target(300, 300);
    HDC hdc = &target;
    auto* list = dialog.Add<CDeviceCtrl>(1u, CRect(0, 0, 200, 200));
    list->SetImage(u"rows.png", 2);
    list->AddDevice(u"first", 0, 0, 11, true);
    list->AddDevice(u"second", 0, 0, 22, true);
    list->AddDevice(u"third", 0, 0, 33, false);
    EXPECT_EQ(list->GetDevice(0)->state, CDeviceCtrl::kStateKnown);
    EXPECT_EQ(list->GetDevice(2)->state, CDeviceCtrl::kStateNone);
    auto render = [&] {
        target.ClearRect(target.Bounds(), 0xFF000000);
        list->Draw(hdc, target.Bounds());
    };
    render();
    // No device is connected yet. Known devices alone draw nothing, so the whole canvas stays
    // black.
    EXPECT_EQ(Count(target, target.Bounds(), 0xFF000000), 300 * 300);
    EXPECT_EQ(list->GetConnectCount(), 0);
    EXPECT_EQ(list->GetCurDeviceType(), 0);
    // Nothing shown: nothing to press.
    list->OnControlMouseMove(0, {100, 20});
    EXPECT_EQ(list->GetHoverItem(), -1);
    EXPECT_EQ(list->OnControlLButtonDown(MK_LBUTTON, {100, 20}), 0);
    // The second connects: it comes first, the first (known) one a row below.
    list->SetDeviceState(22, CDeviceCtrl::kStateConnected);
    EXPECT_EQ(list->GetCurDeviceType(), 22);
    EXPECT_EQ(list->GetDevice(1)->rect, CRect(0, 0, 200, 38));
    EXPECT_EQ(list->GetDevice(0)->rect, CRect(0, 50, 200, 88));
    EXPECT_TRUE(list->GetDevice(2)->rect.IsRectEmpty());
    render();
    // (15,19) shows the green connected frame of rows.png and (15,69) its blue known frame.
    // (15,44) falls in the gap between the rows, and (15,110) is below the last row.
    EXPECT_EQ(target.GetPixel(15, 19), kGreen);
    EXPECT_EQ(target.GetPixel(15, 69), kBlue);
    EXPECT_EQ(target.GetPixel(15, 44), 0xFF000000u);
    EXPECT_EQ(target.GetPixel(15, 110), 0xFF000000u);
    // A press on the known device's row makes it current.
    dialog.notes.clear();
    list->OnControlMouseMove(0, {100, 60});
    EXPECT_EQ(list->GetHoverItem(), 0);
    EXPECT_EQ(list->GetCursorKind(), static_cast<int>(CursorKind::Hand));
    // The press is handled. It sends CN_PRESSED with the device index 0 as wParam and makes that
    // device's type, 11, current.
    EXPECT_EQ(list->OnControlLButtonDown(MK_LBUTTON, {100, 60}), 1);
    ASSERT_EQ(dialog.notes.size(), 1u);
    EXPECT_EQ(dialog.notes[0].msg, unsigned{CN_PRESSED});
    EXPECT_EQ(dialog.notes[0].wParam, 0u);
    EXPECT_EQ(list->GetCurDeviceType(), 11);
    // y = 44 lies in the 38..50 gap, so nothing is hovered and the cursor goes back to the arrow.
    list->OnControlMouseMove(0, {100, 44});
    EXPECT_EQ(list->GetHoverItem(), -1);
    EXPECT_EQ(list->GetCursorKind(), static_cast<int>(CursorKind::Arrow));
    // Reset and cleared: nothing drawn, no current device.
    list->ResetAllState();
    EXPECT_EQ(list->GetCurDeviceType(), 0);
    render();
    EXPECT_EQ(Count(target, target.Bounds(), 0xFF000000), 300 * 300);
    list->ClearList();
    EXPECT_EQ(list->GetDeviceCount(), 0);
    EXPECT_EQ(list->GetCurItem(), -1);
    EXPECT_EQ(list->GetDevice(0), nullptr);
}

TEST_F(DisplayTest, PhotoFramePressesAndClicksAsAButton) {
    struct Case {
        const char* name;
        CPoint press;
        CPoint release;
        std::vector<unsigned> notes;
    };
    const Case cases[] = {
        {"press and release inside", {20, 20}, {25, 25}, {CN_PRESSED, CN_CLICKED}},
        {"press inside, release outside", {20, 20}, {200, 200}, {CN_PRESSED}},
        {"press outside", {200, 200}, {20, 20}, {}},
    };
    // A click needs both the press and the release inside the frame. A release outside yields only
    // CN_PRESSED, and a press outside yields nothing, even when the release lands inside.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* frame = dialog.Add<CPhotoFrame>(1u, CRect(10, 10, 70, 50));
        frame->SetImage(u"tile.png", 1);
        frame->SetPhotoFrame(u"patch.png", 1);
        dialog.notes.clear();
        frame->OnControlLButtonDown(MK_LBUTTON, c.press);
        frame->OnControlLButtonUp(0, c.release);
        std::vector<unsigned> got;
        for (const auto& n : dialog.notes) got.push_back(n.msg);
        EXPECT_EQ(got, c.notes);
        MCanvas target(100, 100);
        HDC hdc = &target;
        frame->Draw(hdc, target.Bounds());
        // The frame image is drawn around the picture, so the red corner of the patch shows at
        // (11,11), just inside the control's origin (10,10).
        EXPECT_EQ(target.GetPixel(11, 11), kRed);  // the frame's corner around the picture
        dialog.GetPaintManager().RemoveControl(frame);
    }
}

TEST_F(DisplayTest, LevelControlPicksTheClickedCell) {
    struct Case {
        int min;
        int max;
        int x;  // from the left of a 100-pixel control
        int level;
    };
    const Case cases[] = {
        {0, 5, 0, 0},
        {0, 5, 1, 1},
        {0, 5, 19, 1},
        {0, 5, 21, 2},
        {0, 5, 99, 5},
        {3, 3, 50, 3},  // empty range
        // 99 % of the widest range, rounded up to its cell, without overflow.
        {-2147483647, 2147483647, 99, 2104533975},
    };
    MCanvas target(200, 100);
    HDC hdc = &target;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        auto* level = dialog.Add<MLevelCtrl>(1u, CRect(0, 0, 100, 20));
        level->SetRangeValue(c.min, c.max);
        dialog.notes.clear();
        // Every press is handled and sends one CN_CLICKED, even for the empty range, where the
        // level stays 3.
        EXPECT_EQ(level->OnControlLButtonDown(MK_LBUTTON, {c.x, 10}), 1);
        EXPECT_EQ(level->GetLevelValue(), c.level);
        ASSERT_EQ(dialog.notes.size(), 1u);
        EXPECT_EQ(dialog.notes[0].msg, unsigned{CN_CLICKED});
        level->Draw(hdc, target.Bounds());
        dialog.GetPaintManager().RemoveControl(level);
    }
}

TEST_F(DisplayTest, ResolutionRowsAreExclusiveWithinTheirGroup) {
    DPIControl* rows[4];
    for (unsigned i = 0; i < 4; ++i) {
        rows[i] = dialog.Add<DPIControl>(i + 1, CRect(0, static_cast<int>(i) * 30, 200, static_cast<int>(i) * 30 + 24));
        rows[i]->SetGroupName(i < 3 ? u"steps" : u"other");
        rows[i]->SetDPIValue(400 * static_cast<int>(i + 1));
    }
    rows[3]->SetCheck(1);
    rows[0]->SetCheck(1);
    dialog.notes.clear();
    // (50,40) falls in the second row, y = 30..54. Checking it clears the other rows of the
    // "steps" group only, and the note carries the row's own value, 800, as wParam.
    rows[1]->OnControlLButtonDown(MK_LBUTTON, {50, 40});
    EXPECT_EQ(rows[0]->GetCheck(), 0);
    EXPECT_EQ(rows[1]->GetCheck(), 1);
    EXPECT_EQ(rows[2]->GetCheck(), 0);
    EXPECT_EQ(rows[3]->GetCheck(), 1);  // another group
    ASSERT_EQ(dialog.notes.size(), 1u);
    EXPECT_EQ(dialog.notes[0].msg, unsigned{CN_CLICKED});
    EXPECT_EQ(dialog.notes[0].wParam, 800u);
    MCanvas target(300, 200);
    HDC hdc = &target;
    // Draws every row once, checked and unchecked, to run the paint path; nothing is probed.
    for (DPIControl* row : rows) row->Draw(hdc, target.Bounds());
}

TEST_F(DisplayTest, SlidingPictureMovesOnlyWhileRunning) {
    auto* slide = dialog.Add<CSliderPicture>(1u, CRect(0, 0, 40, 20));
    slide->SetImage(u"tile.png", 1);
    MCanvas target(100, 100);
    HDC hdc = &target;
    slide->SetRun(1, SLIDER_MODE_LEFT);
    // Twelve ticks at one pixel each wrap within the 10-pixel image: 12 mod 10 = 2.
    for (int i = 0; i < 12; ++i) slide->OnWindowTimer(1);
    EXPECT_EQ(slide->GetOffset(), 2);  // 12 pixels within a 10-pixel image
    target.ClearRect(target.Bounds(), 0xFF000000);
    slide->Draw(hdc, target.Bounds());
    // The red pixel of the next tile, which started at x = 10, has moved left by the offset of 2
    // to x = 8.
    EXPECT_EQ(target.GetPixel(8, 0), kRed);  // the tile's red corner moved left by 2
    slide->SetRun(0, SLIDER_MODE_LEFT);
    slide->OnWindowTimer(1);
    EXPECT_EQ(slide->GetOffset(), 2);
    // The text area draws its fill and title.
    auto* area = dialog.Add<CTextArea>(2u, CRect(0, 40, 100, 80), u"Area");
    // 0x00FF00 has only its middle byte set, so it reads as green in either byte order. The fill
    // shows as kGreen at (3,43), inside the red frame drawn at the rect's edge (0,40).
    area->SetTransparent(0, 0, 0x00FF00);
    area->SetFrame(1, kRed);
    area->Draw(hdc, target.Bounds());
    EXPECT_EQ(target.GetPixel(0, 40), kRed);
    EXPECT_EQ(target.GetPixel(3, 43), kGreen);
}

TEST_F(DisplayTest, LabelKeepsItsScrollBarAtTheRightEdgeAndRepaintsOnItsMoves) {
    auto* label = dialog.Add<MText>(1u, CRect(0, 0, 200, 100), u"Several lines");
    auto* bar = new CScrollVertical(label, kVerticalScrollId, CRect(0, 0, 10, 10));
    bar->SetManager(&dialog.GetPaintManager());
    label->AddControl(bar);
    label->SetControlRect(CRect(50, 20, 250, 120));
    // Whatever rect it was created with, the bar is placed at the label's right edge. It is 8
    // wide, 250 - 8 = 242, and spans the label's full height, 20..120.
    EXPECT_EQ(bar->GetRect(), CRect(242, 20, 250, 120));
    MCanvas target(300, 200);
    HDC hdc = &target;
    label->Draw(hdc, target.Bounds());
    ASSERT_EQ(label->GetUpdate(), 1);
    dialog.notes.clear();
    bar->SetScrollCurrentPosEx(500);
    // Moving the bar marks the label for a rebuild, and it sends no note to the dialog.
    EXPECT_EQ(label->GetUpdate(), 0);  // the label rebuilds
    EXPECT_TRUE(dialog.notes.empty());
}

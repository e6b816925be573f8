// The keyboard picture: the light preview's frames and speeds, what a frame
// step repaints, a switch of layout under a running preview, clicks, mode 103 painting, band
// selection, key texts and the key tips, and hostile layouts.
#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <set>

#include "model/KeyboardCatalogue.h"
#include "tests/support/TestEnv.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/control/CKeyboardTips.h"
#include "ui/control/KeyboardCtrl.h"

using namespace uitest;

namespace {

constexpr unsigned kCtrlId = 67;
constexpr CRect kCtrlRect{40, 40, 1240, 440};

KeyboardDefinition ReadLayout(const char* name) {
    KeyboardDefinition def;
    const std::string path = testenv::DataRoot() + "/layouts/" + name;
    EXPECT_TRUE(KeyboardCatalogue::ReadLayoutFile(CString::FromUtf8(path), def)) << path;
    return def;
}

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseHeadless();
        ASSERT_TRUE(dialog.Open(CRect(0, 0, 1280, 720)));
        dialog.ShowWindow(SW_SHOW);
        kb = dialog.Add<KeyboardCtrl>(kCtrlId, kCtrlRect);
        kb->SetManager(&dialog.GetPaintManager());
        Pump();
    }
    HWND Hwnd() { return dialog.GetSafeHwnd(); }
    void LoadLayout(const KeyboardDefinition& def) {
        kb->ClearItem();
        kb->SetKeyboardImage(def.pictureImage);
        kb->SetWidthAndHeight(def.pictureRect.Width(), def.pictureRect.Height());
        for (const KeyItem& k : def.keys)
            kb->AddKeyItem(k.name.c_str(), k.description.c_str(), static_cast<DWORD>(k.code), k.rect);
    }
    // A grid of 40 x 40 keys, 50 pixels apart, codes 1, 2, ...
    void LoadGrid(int count, int columns = 10) {
        kb->ClearItem();
        kb->SetKeyboardImage(u"keyboard\\k87.png");
        kb->SetWidthAndHeight(900, 336);
        for (int i = 0; i < count; ++i) {
            const int x = 10 + 50 * (i % columns);
            const int y = 10 + 50 * (i / columns);
            const CString name = CString::FromInt(i + 1);
            kb->AddKeyItem(name.c_str(), name.c_str(), static_cast<DWORD>(i + 1), CRect(x, y, x + 40, y + 40));
        }
    }
    // The window point at the centre of key `position`.
    CPoint KeyCentre(int position) {
        const CRect r = kb->GetKeyItems()[static_cast<size_t>(position)]->rect;
        const CRect ctrl = kb->GetRect();
        // Picture offset: the picture is centred horizontally, top-aligned.
        const int offsetX = (ctrl.Width() - 900) / 2;
        return {ctrl.left + offsetX + r.left + r.Width() / 2, ctrl.top + r.top + r.Height() / 2};
    }
    void Paint() {
        MCanvas canvas(1280, 720);
        dialog.GetPaintManager().PaintTo(canvas, CRect(0, 0, 1280, 720));
    }
    void Click(CPoint pt, int button = 1) {
        Platform::InjectMouseMove(Hwnd(), pt);
        Platform::InjectMouseButton(Hwnd(), pt, button, true);
        Platform::InjectMouseButton(Hwnd(), pt, button, false);
        Pump();
    }
    std::vector<TestDialog::Note> Notes(unsigned msg) {
        std::vector<TestDialog::Note> found;
        for (const auto& n : dialog.notes)
            if (n.id == kCtrlId && n.msg == msg) found.push_back(n);
        return found;
    }
    TestDialog dialog;
    KeyboardCtrl* kb = nullptr;
};

}  // namespace

TEST_F(KeyboardTest, PreviewFramesAreWholeFramesOfTheDataSteppedByTheTicks) {
    LoadGrid(100);
    // 250 bytes for 100 keys: two frames; byte f * 100 + k is its own index.
    std::vector<unsigned char> data(250);
    std::iota(data.begin(), data.end(), 0);
    kb->SetLightModeData(data.data(), static_cast<int>(data.size()));
    kb->SetKeyboardCtrlMode(KeyboardCtrl::kModeLight);
    kb->SetLightSpeed(4);
    ASSERT_EQ(kb->GetFrameCount(), 2);
    for (int frame : {0, 1, 0}) {
        Paint();
        for (int k = 0; k < 100; ++k) ASSERT_EQ(kb->GetDrawnBrightness(k), frame * 100 + k) << "frame " << frame;
        kb->OnControlTimer();
    }
    // Speeds: ticks per frame step.
    struct Case {
        int speed;
        int ticks;
    };
    for (const Case c : {Case{0, 5}, Case{1, 4}, Case{2, 3}, Case{3, 2}, Case{4, 1}, Case{7, 1}, Case{-1, 1}}) {
        kb->SetLightSpeed(c.speed);
        kb->SetLightModeData(data.data(), static_cast<int>(data.size()));
        for (int t = 1; t < c.ticks; ++t) kb->OnControlTimer();
        EXPECT_EQ(kb->GetFrameIndex(), 0) << "speed " << c.speed;
        kb->OnControlTimer();
        EXPECT_EQ(kb->GetFrameIndex(), 1) << "speed " << c.speed;
    }
    // No data: nothing to step; too little data for one frame likewise.
    kb->SetLightModeData(nullptr, 0);
    EXPECT_EQ(kb->GetFrameCount(), 0);
    EXPECT_EQ(kb->OnControlTimer(), 0);
    kb->SetLightModeData(data.data(), 99);
    EXPECT_EQ(kb->GetFrameCount(), 0);
    // A hidden picture does not step.
    kb->SetLightModeData(data.data(), 250);
    kb->SetVisible(0);
    kb->OnControlTimer();
    EXPECT_EQ(kb->GetFrameIndex(), 0);
}

// Frames shorter than the window's shortest paint interval ask for a
// repaint every n-th step, so that the frames shown are evenly spaced; the
// frames themselves advance at every step.
TEST_F(KeyboardTest, PreviewStepsFasterThanTheWindowPaintsAskForEvenlySpacedRepaints) {
    constexpr int kKeys = 20;
    // Every key a new level in every frame.
    std::vector<unsigned char> data(kKeys * 8);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 37);
    struct Case {
        unsigned timerMs;  // 0: no animation timer
        int speed;
        const char* asks;  // per step: whether it asked for a repaint
    };
    const Case cases[] = {
        {10, 4, "-x-x-x"},  // 10 ms frames: every other one
        {10, 3, "xxxxxx"},  // 20 ms frames
        {5, 4, "--x--x"},   // 5 ms frames: every third
        {0, 4, "xxxxxx"},   // stepped by hand
    };
    LoadGrid(kKeys);
    kb->SetKeyboardCtrlMode(KeyboardCtrl::kModeLight);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.timerMs << " ms, speed " << c.speed);
        // The picture's run flag stays off: the timer's own ticks pass it by.
        const unsigned timer = c.timerMs ? dialog.SetMTimer(c.timerMs) : 0;
        kb->SetLightSpeed(c.speed);
        kb->SetLightModeData(data.data(), static_cast<int>(data.size()));
        dialog.UpdateWindow();
        std::string asks;
        for (int step = 0; step < 6; ++step) {
            const int before = kb->GetFrameIndex();
            do kb->OnControlTimer();
            while (kb->GetFrameIndex() == before);
            CRect pending;
            asks += Platform::GetUpdateRect(Hwnd(), pending) ? 'x' : '-';
            dialog.UpdateWindow();
        }
        EXPECT_EQ(asks, c.asks);
        if (timer) dialog.KillMTimer(timer);
    }
}

TEST_F(KeyboardTest, APreviewStepRepaintsOnlyTheKeysWhoseLevelChangedAndDrawsThemAsAWholeRepaint) {
    // Frame 1 lights key 7 and darkens key 12; frame 2 changes key 7 only;
    // frame 3 repeats frame 2.
    constexpr int kKeys = 20;
    std::vector<unsigned char> data(kKeys * 4, 100);
    for (int f = 1; f < 4; ++f) {
        data[static_cast<size_t>(f * kKeys + 7)] = f == 1 ? 255 : 30;
        data[static_cast<size_t>(f * kKeys + 12)] = 0;
    }
    // At the toolkit's own resolution and on a display scaled twice and one
    // and a half times (canvases then hold more pixels than toolkit units).
    for (const double scale : {1.0, 2.0, 1.5}) {
        SCOPED_TRACE(scale);
        MCanvas::SetDefaultScale(scale);
        // A picture whose caches are made at this resolution.
        dialog.GetPaintManager().RemoveControl(kb);
        kb = dialog.Add<KeyboardCtrl>(kCtrlId, kCtrlRect);
        kb->SetManager(&dialog.GetPaintManager());
        LoadGrid(kKeys);
        kb->SetLightModeData(data.data(), static_cast<int>(data.size()));
        kb->SetKeyboardCtrlMode(KeyboardCtrl::kModeLight);
        kb->SetLightSpeed(4);
        auto capture = [&] {
            MCanvas canvas(1280, 720);
            dialog.GetPaintManager().PaintTo(canvas, CRect(0, 0, 1280, 720));
            canvas.Flush();
            const CRect device = canvas.ToDevice(kCtrlRect);
            std::vector<uint32_t> pixels;
            for (int y = device.top; y < device.bottom; ++y) {
                const uint32_t* row = canvas.Pixels() + y * canvas.Stride() / 4;
                pixels.insert(pixels.end(), row + device.left, row + device.right);
            }
            return pixels;
        };
        auto keyRect = [&](int position) {
            CRect r = kb->GetKeyItems()[static_cast<size_t>(position)]->rect;
            r.OffsetRect(kCtrlRect.left + (kCtrlRect.Width() - 900) / 2, kCtrlRect.top);
            return r;
        };
        const std::vector<uint32_t> first = capture();
        dialog.UpdateWindow();
        struct Step {
            int frame;
            CRect repainted;
        };
        CRect both;
        both.UnionRect(keyRect(7), keyRect(12));
        for (const Step& step : {Step{1, both}, Step{2, keyRect(7)}, Step{3, CRect()}, Step{0, both}}) {
            kb->OnControlTimer();
            ASSERT_EQ(kb->GetFrameIndex(), step.frame);
            CRect pending;
            Platform::GetUpdateRect(Hwnd(), pending);
            EXPECT_EQ(pending, step.repainted) << "frame " << step.frame;
            dialog.UpdateWindow();
            // What the step drew equals what a rebuilt picture shows, in the
            // window too, where a step may draw only the changed keys (the
            // headless window's buffer keeps the display's scale, 1).
            const std::vector<uint32_t> stepped = capture();
            if (scale == 1.0) {
                MCanvas canvas(1280, 720);
                dialog.GetPaintManager().PaintTo(canvas, CRect(0, 0, 1280, 720));
                int differing = 0;
                for (int y = kCtrlRect.top; y < kCtrlRect.bottom; ++y)
                    for (int x = kCtrlRect.left; x < kCtrlRect.right; ++x)
                        if (Platform::GetPixel(Hwnd(), x, y) != canvas.GetPixel(x, y)) ++differing;
                EXPECT_EQ(differing, 0) << "frame " << step.frame;
            }
            kb->UpdateControl(1, 0);
            EXPECT_TRUE(stepped == capture()) << "frame " << step.frame;
            EXPECT_EQ(stepped != first, step.frame != 0) << "frame " << step.frame;
            EXPECT_EQ(kb->GetDrawnBrightness(7), data[static_cast<size_t>(step.frame * kKeys + 7)]);
            if (step.frame == 1) {
                // Where the window shows them: key 7's outline in full
                // cyan, key 12's not lit at all.
                MCanvas canvas(1280, 720);
                dialog.GetPaintManager().PaintTo(canvas, CRect(0, 0, 1280, 720));
                auto leftEdge = [&](int position) {
                    const CRect r = keyRect(position);
                    return canvas.GetPixel(r.left + 1, r.top + r.Height() / 2) & 0xFFFFFFu;
                };
                EXPECT_EQ(0x00FFFFu, leftEdge(7));
                EXPECT_NE(0x00FFFFu, leftEdge(12));
            }
            dialog.UpdateWindow();
        }
    }
    MCanvas::SetDefaultScale(1.0);
}

TEST_F(KeyboardTest, SwitchFrom87To104KeysUnderARunningPreviewStaysInsideItsData) {
    const KeyboardDefinition k87 = ReadLayout("k87.xml");
    const KeyboardDefinition k104 = ReadLayout("k104.xml");
    ASSERT_EQ(k87.keys.size(), 87u);
    ASSERT_EQ(k104.keys.size(), 104u);
    LoadLayout(k87);
    std::vector<unsigned char> data(87 * 3, 200);
    kb->SetLightModeData(data.data(), static_cast<int>(data.size()));
    kb->SetKeyboardCtrlMode(KeyboardCtrl::kModeLight);
    kb->SetLightSpeed(4);
    kb->OnControlTimer();
    kb->OnControlTimer();
    ASSERT_EQ(kb->GetFrameIndex(), 2);
    // Hover and select the last key, then switch layouts.
    const CPoint last = KeyCentre(86);
    Platform::InjectMouseMove(Hwnd(), last);
    Pump();
    kb->SetSelectItem(86);
    LoadLayout(k104);
    EXPECT_EQ(kb->GetHoverItem(), -1);
    EXPECT_EQ(kb->GetSelectItem(), -1);
    // 261 bytes hold two whole frames of 104 keys; the frame index came back
    // inside them, and every key reads inside the data (ASan watches).
    EXPECT_EQ(kb->GetFrameCount(), 2);
    EXPECT_LT(kb->GetFrameIndex(), 2);
    for (int i = 0; i < 5; ++i) {
        kb->OnControlTimer();
        Paint();
        for (int k = 0; k < 104; ++k) ASSERT_EQ(kb->GetDrawnBrightness(k), 200) << k;
    }
    for (int mode = 100; mode <= 105; ++mode) {
        kb->SetKeyboardCtrlMode(mode);
        Paint();
    }
    Platform::InjectMouseMove(Hwnd(), KeyCentre(103));
    Platform::InjectMouseMove(Hwnd(), KeyCentre(103));
    Pump();
    EXPECT_EQ(kb->GetHoverItem(), 103);
}

TEST_F(KeyboardTest, ClicksSelectKeysAndNotifyMode103PaintsRightClicksToo) {
    LoadGrid(20);
    kb->SetKeyboardCtrlMode(KeyboardCtrl::kModeCustom);
    Click(KeyCentre(12));
    auto clicks = Notes(CN_CLICKED);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].wParam, 12u);
    EXPECT_EQ(clicks[0].lParam, 13);
    EXPECT_EQ(kb->GetSelectItem(), 12);
    EXPECT_EQ(kb->GetCurrentKeyValue(), 13u);
    // Inside the control, outside every key.
    const CPoint gap = {kb->GetRect().left + 3, kb->GetRect().bottom - 3};
    Click(gap);
    clicks = Notes(CN_CLICKED);
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[1].wParam, static_cast<unsigned>(-1));
    EXPECT_EQ(clicks[1].lParam, 0);
    EXPECT_EQ(kb->GetCurrentKeyValue(), 0u);
    // Mode 103: a key of colour 0 takes the custom colour, then 0 again.
    kb->SetKeyboardCtrlMode(KeyboardCtrl::kModeUserLight);
    kb->SetLightModeColor(0, 0);
    kb->SetCustomColor(0x00FF00);
    Click(KeyCentre(3));
    EXPECT_EQ(kb->GetKeyColor(4), 0x00FF00u);
    Click(KeyCentre(3));
    EXPECT_EQ(kb->GetKeyColor(4), 0u);
    // A right click selects and notifies CN_RCLICK.
    Click(KeyCentre(5), 3);
    const auto rclicks = Notes(CN_RCLICK);
    ASSERT_EQ(rclicks.size(), 1u);
    EXPECT_EQ(rclicks[0].wParam, 5u);
    EXPECT_EQ(rclicks[0].lParam, 6);
    EXPECT_EQ(kb->GetSelectItem(), 5);
    // Disabled: nothing.
    kb->SetEnabled(0);
    dialog.notes.clear();
    Click(KeyCentre(7));
    EXPECT_TRUE(Notes(CN_CLICKED).empty());
}

TEST_F(KeyboardTest, BandSelectionChecksTheKeysItMeets) {
    LoadGrid(20);
    kb->SetKeyboardCtrlMode(KeyboardCtrl::kModeCustom);
    kb->EnableFrameSelect(1);
    struct Case {
        const char* what;
        CPoint from;
        CPoint to;
        std::vector<int> checked;
    };
    const CPoint k0 = KeyCentre(0);
    const std::vector<Case> cases = {
        // From the middle of key 0 to the middle of key 12: keys 0-2, 10-12.
        {"two rows of three", k0, KeyCentre(12), {0, 1, 2, 10, 11, 12}},
        // Dragged up and left: the same keys.
        {"reversed", KeyCentre(12), k0, {0, 1, 2, 10, 11, 12}},
        // 30 x 3 pixels: under 6 high, the band is empty.
        {"thin band", k0, {k0.x + 30, k0.y + 3}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kb->SetKeyCheck(20, 1);
        kb->SetKeyCheck(8, 1);
        dialog.notes.clear();
        kb->OnControlRButtonDown(MK_RBUTTON, c.from);
        kb->OnControlMouseMove(MK_RBUTTON, c.to);
        kb->OnControlRButtonUp(0, c.to);
        std::vector<int> checked;
        const auto keys = kb->GetKeyItems();
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i]->check) checked.push_back(static_cast<int>(i));
        EXPECT_EQ(checked, c.checked);
        EXPECT_EQ(kb->GetCheckItemCount(), static_cast<int>(c.checked.size()));
        EXPECT_EQ(Notes(CN_FRAME_SELECTED).size(), 1u);
        EXPECT_TRUE(Notes(CN_RCLICK).empty());
    }
    // A move within 20 pixels of the anchor is no band: the release is a
    // right click.
    dialog.notes.clear();
    kb->OnControlRButtonDown(MK_RBUTTON, k0);
    kb->OnControlMouseMove(MK_RBUTTON, {k0.x + 10, k0.y + 10});
    kb->OnControlRButtonUp(0, {k0.x + 10, k0.y + 10});
    EXPECT_TRUE(Notes(CN_FRAME_SELECTED).empty());
    EXPECT_EQ(Notes(CN_RCLICK).size(), 1u);
    // Without frame selection a drag drives no band.
    kb->EnableFrameSelect(0);
    kb->ResetAllItemCheck();
    kb->OnControlRButtonDown(MK_RBUTTON, k0);
    kb->OnControlMouseMove(MK_RBUTTON, KeyCentre(12));
    EXPECT_TRUE(kb->GetBandRect().IsRectEmpty());
    EXPECT_EQ(kb->GetCheckItemCount(), 0);
}

TEST_F(KeyboardTest, KeyTextsAndTipsFollowTheKeys) {
    LoadGrid(20);
    kb->SetKeyboardCtrlMode(KeyboardCtrl::kModeCustom);
    kb->EnableKBTips(true);
    kb->SetControlTitle(u"Click a key");
    kb->SetKeyDesc(3, u"Mute");
    const auto keys = kb->GetKeyItems();
    EXPECT_EQ(keys[2]->name, CString(u"Mute"));
    EXPECT_EQ(keys[2]->description, CString(u"Mute"));
    // The first move hovers, the next one inside the key shows the tip.
    auto hover = [&](int position) {
        const CPoint c = KeyCentre(position);
        Platform::InjectMouseMove(Hwnd(), c);
        Platform::InjectMouseMove(Hwnd(), {c.x + 1, c.y});
        Pump();
    };
    hover(2);
    CKeyboardTips* tips = kb->GetTipWindow();
    ASSERT_NE(tips, nullptr);
    EXPECT_EQ(tips->GetTitle(), CString(u"Mute"));
    EXPECT_EQ(tips->GetLine1(), CString(u"Click a key"));
    EXPECT_EQ(tips->GetLine2(), CString(u"Mute"));
    // Directly above the key, centred on it.
    CRect key = keys[2]->rect;
    key.OffsetRect(kb->GetRect().left + (kb->GetRect().Width() - 900) / 2, kb->GetRect().top);
    CPoint top(key.left + key.Width() / 2, key.top);
    dialog.ClientToScreen(top);
    const CRect where = tips->GetTipRect();
    EXPECT_EQ(where, CRect(top.x - 95, top.y - 100, top.x + 95, top.y));
    kb->SetTipKey(5, u"Macro", u"Copy");
    hover(4);
    EXPECT_EQ(tips->GetTitle(), CString(u"5"));
    EXPECT_EQ(tips->GetLine1(), CString(u"Macro"));
    EXPECT_EQ(tips->GetLine2(), CString(u"Copy"));
    kb->ResetTipKey();
    hover(3);
    hover(4);
    EXPECT_EQ(tips->GetLine1(), CString(u"Click a key"));
    // The tip paints its texts over the skin's background.
    MCanvas canvas(CKeyboardTips::kWidth, CKeyboardTips::kHeight);
    tips->Paint(canvas);
    EXPECT_NE(canvas.GetPixel(95, 50), 0u);
    // Leaving the keys or hiding the picture hides the tip.
    EXPECT_TRUE(tips->IsWindowVisible());
    kb->SetVisible(0);
    EXPECT_FALSE(tips->IsWindowVisible());
    kb->SetVisible(1);
    hover(4);
    EXPECT_TRUE(tips->IsWindowVisible());
    Platform::InjectMouseMove(Hwnd(), {kb->GetRect().left + 2, kb->GetRect().bottom - 2});
    Pump();
    EXPECT_FALSE(tips->IsWindowVisible());
}

TEST_F(KeyboardTest, HostileLayoutsDrawWhatTheyCanAndLookupsTakeTheFirstKey) {
    kb->SetKeyboardImage(u"keyboard\\k87.png");
    kb->SetWidthAndHeight(900, 336);
    // Overlapping keys, keys outside the picture (and the control), empty
    // and inverted rects, a key far larger than the control, a repeated code.
    kb->AddKeyItem(u"A", u"a", 4, CRect(10, 10, 60, 60));
    kb->AddKeyItem(u"B", u"b", 5, CRect(30, 30, 80, 80));
    kb->AddKeyItem(u"C", u"c", 4, CRect(100, 10, 150, 60));
    kb->AddKeyItem(u"Far", u"far", 6, CRect(5000, 5000, 5050, 5050));
    kb->AddKeyItem(u"Neg", u"neg", 7, CRect(-400, -400, -300, -300));
    kb->AddKeyItem(u"Inv", u"inv", 8, CRect(60, 60, 10, 10));
    kb->AddKeyItem(u"Huge", u"huge", 10, CRect(-20000, -20000, 20000, 20000));
    kb->AddKeyItem(nullptr, nullptr, 9, CRect(), u"icon\\missing.png");
    for (int mode = 99; mode <= 105; ++mode) {
        kb->SetKeyboardCtrlMode(mode);
        Paint();
    }
    kb->SetKeyColor(4, 0x123456);
    EXPECT_EQ(kb->GetKeyColor(4), 0x123456u);
    EXPECT_EQ(kb->GetKeyItems()[2]->color, 0x00E1FFu);
    EXPECT_EQ(kb->GetKeyColor(99), 0u);
    // The overlap belongs to the first key.
    kb->SetKeyboardCtrlMode(KeyboardCtrl::kModeCustom);
    const CRect ctrl = kb->GetRect();
    Click({ctrl.left + (ctrl.Width() - 900) / 2 + 45, ctrl.top + 45});
    EXPECT_EQ(kb->GetSelectItem(), 0);
    // Light data with no picture and a selection far out of range.
    kb->SetSelectItem(1000);
    kb->SetAllSelectColor(0x111111);
    kb->SetKeyboardImage(u"keyboard\\none.png");
    kb->SetKeyboardCtrlMode(KeyboardCtrl::kModeLight);
    Paint();
    Click({ctrl.left + 5, ctrl.top + 5});
}

TEST_F(KeyboardTest, PreviewStepsOnTheTimerThreadWhileTheUiThreadChangesTheKeys) {
    LoadGrid(40);
    std::vector<unsigned char> data(40 * 8, 128);
    kb->SetLightModeData(data.data(), static_cast<int>(data.size()));
    kb->SetKeyboardCtrlMode(KeyboardCtrl::kModeLight);
    kb->SetLightSpeed(4);
    kb->SetRunTimer(1);
    const unsigned timer = dialog.SetMTimer(10);
    ASSERT_NE(timer, 0u);
    // The frames keep moving while the UI thread keeps changing the colours,
    // and once replaces the key list and the data, under the running ticks.
    int steps = 0;
    int last = kb->GetFrameIndex();
    bool reloaded = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int round = 0; steps < 16 && std::chrono::steady_clock::now() < deadline; ++round) {
        Pump(1);
        const int now = kb->GetFrameIndex();
        ASSERT_LT(now, kb->GetFrameCount());
        if (now != last) ++steps;
        last = now;
        kb->SetLightModeColor(round % 2, 0x102030);
        if (!reloaded && steps >= 8) {
            reloaded = true;
            LoadGrid(40);
            kb->SetLightModeData(data.data(), static_cast<int>(data.size()));
            last = kb->GetFrameIndex();
        }
        dialog.UpdateWindow();
    }
    dialog.KillMTimer(timer);
    EXPECT_EQ(steps, 16);
}

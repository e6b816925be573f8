// The popup menu: width and height arithmetic, a normal row posting its
// command once and closing the menu, a checkable row toggling on release
// inside (not on press, not outside) and staying open, and queued row
// changes.
#include <gtest/gtest.h>

#include "tests/ui/UiTestSupport.h"
#include "ui/window/MenuWnd.h"

using namespace uitest;

namespace {

constexpr unsigned kCommand = 0x0400 + 77;

class OwnerDialog : public TestDialog {
public:
    LRESULT OnWindowMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == kCommand) {
            commands.push_back({static_cast<unsigned>(wParam), static_cast<unsigned>(lParam)});
            return 1;
        }
        return TestDialog::OnWindowMessage(msg, wParam, lParam);
    }
    struct Command {
        unsigned wParam;
        unsigned id;
    };
    std::vector<Command> commands;
};

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseHeadless();
        ASSERT_TRUE(owner.Open());
        owner.ShowWindow(SW_SHOW);
        Pump();
    }
    void Click(HWND hwnd, CPoint down, CPoint up) {
        Platform::InjectMouseMove(hwnd, down);
        Platform::InjectMouseButton(hwnd, down, 1, true);
        Platform::InjectMouseMove(hwnd, up);
        Platform::InjectMouseButton(hwnd, up, 1, false);
        Pump(4);
    }
    OwnerDialog owner;
};

}  // namespace

TEST_F(MenuTest, WidthAndHeight) {
    MenuWnd menu;
    ASSERT_TRUE(menu.Create(owner.GetSafeHwnd(), CPoint(50, 50), kCommand));
    menu.AddMenu(u"Open", 101);
    menu.AddMenu(u"Save", 102);
    menu.AddSeparator(103);
    menu.AddMenu(u"Quit", 104);
    CRect rc;
    menu.GetWindowRect(rc);
    EXPECT_EQ(rc.Height(), 6 + 3 * 35 + 4 + 6);
    EXPECT_EQ(rc.Width(), 300);
    // A title wider than the menu widens it by the margin and 4.
    CString longTitle;
    while (menu.MeasureTitle(longTitle) <= 320) longTitle += u"W";
    const int measured = menu.MeasureTitle(longTitle);
    menu.AddMenu(longTitle, 105);
    EXPECT_EQ(menu.GetMenuWidth(), measured + 5 + 4);
    // A hidden row takes no room.
    menu.SetItemVisible(u"102", 0);
    menu.GetWindowRect(rc);
    EXPECT_EQ(rc.Height(), 6 + 3 * 35 + 4 + 6);
}

TEST_F(MenuTest, NormalRowPostsOnceAndCloses) {
    MenuWnd menu;
    ASSERT_TRUE(menu.Create(owner.GetSafeHwnd(), CPoint(50, 50), kCommand));
    menu.AddMenu(u"First", 201);
    menu.AddMenu(u"Second", 202);
    menu.TrackPopup();
    Pump();
    HWND hwnd = menu.GetSafeHwnd();
    // A press released outside its row posts nothing.
    Click(hwnd, CPoint(20, 6 + 10), CPoint(20, 6 + 35 + 10));
    EXPECT_TRUE(owner.commands.empty());
    Click(hwnd, CPoint(20, 6 + 35 + 10), CPoint(22, 6 + 35 + 12));
    ASSERT_EQ(owner.commands.size(), 1u);
    EXPECT_EQ(owner.commands[0].id, 202u);
    EXPECT_EQ(owner.commands[0].wParam, 0u);
    EXPECT_FALSE(Platform::IsWindow(hwnd));
}

TEST_F(MenuTest, CheckableRowTogglesOnReleaseAndStaysOpen) {
    MenuWnd menu;
    ASSERT_TRUE(menu.Create(owner.GetSafeHwnd(), CPoint(50, 50), kCommand));
    menu.AddCheckMenu(u"Free", 301, 0);
    menu.AddCheckMenu(u"Grouped", 302, 0, u"mode");
    menu.TrackPopup();
    Pump();
    HWND hwnd = menu.GetSafeHwnd();
    const CPoint free(20, 6 + 10);
    const CPoint grouped(20, 6 + 35 + 10);
    // Pressed, then released outside: nothing happens.
    Click(hwnd, free, CPoint(20, 200));
    EXPECT_TRUE(owner.commands.empty());
    EXPECT_EQ(menu.GetItem(301)->GetCheck(), 0);
    // Each click toggles and posts the new state.
    Click(hwnd, free, free);
    Click(hwnd, free, free);
    ASSERT_EQ(owner.commands.size(), 2u);
    EXPECT_EQ(owner.commands[0].wParam, 1u);
    EXPECT_EQ(owner.commands[1].wParam, 0u);
    EXPECT_EQ(owner.commands[1].id, 301u);
    // A grouped row only checks.
    Click(hwnd, grouped, grouped);
    Click(hwnd, grouped, grouped);
    EXPECT_EQ(menu.GetItem(302)->GetCheck(), 1);
    EXPECT_TRUE(Platform::IsWindow(hwnd));
    // Queued changes: a disabled row takes no clicks.
    menu.SetItemEnable(u"301", 0);
    const size_t before = owner.commands.size();
    Click(hwnd, free, free);
    EXPECT_EQ(owner.commands.size(), before);
}

TEST_F(MenuTest, APressElsewhereCloses) {
    MenuWnd menu;
    ASSERT_TRUE(menu.Create(owner.GetSafeHwnd(), CPoint(50, 50), kCommand));
    menu.AddMenu(u"Only", 401);
    menu.TrackPopup();
    Pump();
    HWND hwnd = menu.GetSafeHwnd();
    Platform::InjectMouseButton(owner.GetSafeHwnd(), CPoint(300, 250), 1, true);
    Platform::InjectMouseButton(owner.GetSafeHwnd(), CPoint(300, 250), 1, false);
    Pump(4);
    EXPECT_FALSE(Platform::IsWindow(hwnd));
    EXPECT_TRUE(owner.commands.empty());
}

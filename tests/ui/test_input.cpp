// Keyboard and mouse input of a window: keys, characters and pre-edit text
// follow the focus (never the pointer), Tab order, one path for both mouse
// buttons, the window manager's close as a request, and work carried to the
// UI thread from other threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/ui/UiTestSupport.h"
#include "ui/core/UiThread.h"

using namespace uitest;

namespace {

// Records characters and pre-edit text too; optionally takes keys.
class InputControl : public RecordingControl {
public:
    // The two flags drive everything the tests observe: takes becomes the key handler's return
    // value, so 0 lets keys travel on to parents and the window, and isEditable is what
    // IsTextInput reports. SetTabStop(1) puts every InputControl into Tab traversal.
    InputControl(MObject* parent, unsigned id, CRect rc, int takes = 0, int isEditable = 0)
        : RecordingControl(parent, id, rc), takesKeys(takes), editable(isEditable) {
        SetTabStop(1);
    }
    // The base records the key, which the tests read back through keys. Returning takesKeys
    // decides whether the key counts as handled here or goes up to the parent and then the window.
    int OnControlKeyDown(unsigned key, unsigned repeat, unsigned flags) override {
        RecordingControl::OnControlKeyDown(key, repeat, flags);
        return takesKeys;
    }
    // Each character is appended as one UTF-16 unit and always reported as handled. With "é&\""
    // the text ends up holding exactly three units.
    int OnControlChar(unsigned ch, unsigned) override {
        text.push_back(static_cast<char16_t>(ch));
        return 1;
    }
    // Only the latest composition is kept, so an empty composition clears the shown pre-edit text.
    int OnControlImeComposition(const ImeComposition& c) override {
        preedit = c.text;
        preeditCursor = c.cursor;
        return 1;
    }
    // Right-button counters are kept apart from the base's left-button ones, so the button test
    // can check which path a press took.
    int OnControlRButtonDown(unsigned, CPoint) override {
        ++rdowns;
        return 1;
    }
    // The release point is stored so the test can see that a release outside the control still
    // arrives with its own coordinates.
    int OnControlRButtonUp(unsigned, CPoint pt) override {
        ++rups;
        lastPoint = pt;
        return 1;
    }
    [[nodiscard]] int IsTextInput() const override { return editable; }

    int takesKeys;
    int editable;
    std::u16string text;
    CString preedit;
    int preeditCursor = -1;
    int rdowns = 0;
    int rups = 0;
};

// Keys that no control handled end in OnKeyDown. OnClose counts each close request and answers
// with allowClose, where 0 refuses the close.
class KeyDialog : public TestDialog {
public:
    int OnKeyDown(unsigned key, unsigned, unsigned) override {
        windowKeys.push_back(key);
        return 1;
    }
    int OnClose() override {
        ++closeRequests;
        return allowClose;
    }
    std::vector<unsigned> windowKeys;
    int closeRequests = 0;
    int allowClose = 1;
};

// The move comes first so the hover and hit test see the point before the press. Pump then
// dispatches the injected events before the caller checks any state.
void Click(HWND hwnd, CPoint pt, int button = 1) {
    Platform::InjectMouseMove(hwnd, pt);
    Platform::InjectMouseButton(hwnd, pt, button, true);
    Platform::InjectMouseButton(hwnd, pt, button, false);
    Pump();
}

void Key(HWND hwnd, unsigned vk) {
    Platform::InjectKey(hwnd, vk, true);
    Platform::InjectKey(hwnd, vk, false);
    Pump();
}

}  // namespace

// Focus and hover are split on purpose: c has the focus from the click, e has the pointer.
TEST(InputTest, KeysAndCharactersFollowTheFocusNotThePointer) {
    UseHeadless();
    KeyDialog dialog;
    ASSERT_TRUE(dialog.Open());
    dialog.ShowWindow(SW_SHOW);
    // takes = 1, so c handles every key, which is why windowKeys stays empty below.
    auto* c = dialog.Add<InputControl>(1u, CRect(10, 10, 60, 60), 1);
    auto* e = dialog.Add<InputControl>(2u, CRect(100, 10, 150, 60), 1);
    HWND hwnd = dialog.GetSafeHwnd();
    Click(hwnd, {20, 20});
    ASSERT_EQ(dialog.GetPaintManager().GetFocusControl(), c);
    Platform::InjectMouseMove(hwnd, {120, 20});
    Pump();
    ASSERT_EQ(dialog.GetPaintManager().GetHoverControl(), e);
    for (unsigned vk : {unsigned{'A'}, unsigned{VK_RETURN}, unsigned{VK_ESCAPE}, unsigned{VK_SPACE}}) Key(hwnd, vk);
    // The text arrives as characters, not key presses, and goes to the focused control c.
    Platform::InjectText(hwnd, CString(u"\u00e9&\""));
    Pump();
    EXPECT_EQ(c->keys, (std::vector<unsigned>{'A', VK_RETURN, VK_ESCAPE, VK_SPACE}));
    EXPECT_EQ(c->text, u"\u00e9&\"");
    EXPECT_TRUE(e->keys.empty());
    EXPECT_TRUE(e->text.empty());
    EXPECT_TRUE(dialog.windowKeys.empty());  // the focused control took them
}

// Neither control takes keys, so a key goes child, then parent, then window, each recording it.
TEST(InputTest, AnUnhandledKeyGoesUpToTheParentsThenTheWindow) {
    UseHeadless();
    KeyDialog dialog;
    ASSERT_TRUE(dialog.Open());
    dialog.ShowWindow(SW_SHOW);
    auto* parent = dialog.Add<InputControl>(1u, CRect(0, 0, 200, 200), 0);
    // The nested control is built by hand: attached to the parent and given the dialog's paint
    // manager, so the click at (20, 20) focuses it rather than the parent.
    auto* child = new InputControl(parent, 2, CRect(10, 10, 50, 50), 0);
    parent->AddControl(child);
    child->SetManager(&dialog.GetPaintManager());
    HWND hwnd = dialog.GetSafeHwnd();
    Click(hwnd, {20, 20});
    ASSERT_EQ(dialog.GetPaintManager().GetFocusControl(), child);
    Key(hwnd, 'K');
    EXPECT_EQ(child->keys, std::vector<unsigned>{'K'});
    EXPECT_EQ(parent->keys, std::vector<unsigned>{'K'});
    EXPECT_EQ(dialog.windowKeys, std::vector<unsigned>{'K'});
    // Without a focused control only the window sees the key.
    dialog.GetPaintManager().SetFocusControl(nullptr);
    // With no focus, 'L' reaches only windowKeys; the child's list stays at one entry.
    Key(hwnd, 'L');
    EXPECT_EQ(child->keys.size(), 1u);
    EXPECT_EQ(dialog.windowKeys, (std::vector<unsigned>{'K', 'L'}));
}

TEST(InputTest, TabMovesTheFocusInCreationOrderUnlessTheControlTakesIt) {
    UseHeadless();
    KeyDialog dialog;
    ASSERT_TRUE(dialog.Open());
    dialog.ShowWindow(SW_SHOW);
    // Traversal order is a, its child a1, then b; hidden is skipped because it is not visible.
    auto* a = dialog.Add<InputControl>(1u, CRect(0, 0, 200, 100));
    auto* a1 = new InputControl(a, 11, CRect(10, 10, 50, 50));
    a->AddControl(a1);
    a1->SetManager(&dialog.GetPaintManager());
    auto* b = dialog.Add<InputControl>(2u, CRect(0, 120, 200, 200));
    auto* hidden = dialog.Add<InputControl>(3u, CRect(0, 220, 200, 240));
    hidden->SetVisible(0);
    PaintManager& pm = dialog.GetPaintManager();
    HWND hwnd = dialog.GetSafeHwnd();
    std::vector<MControl*> seen;
    for (int i = 0; i < 4; ++i) {
        Key(hwnd, VK_TAB);
        seen.push_back(pm.GetFocusControl());
    }
    // The fourth Tab wraps from b back to a.
    EXPECT_EQ(seen, (std::vector<MControl*>{a, a1, b, a}));
    // Shift is held across the Tab, so the focus moves backwards and wraps from a to b.
    Platform::InjectKey(hwnd, VK_SHIFT, true);
    Key(hwnd, VK_TAB);
    Platform::InjectKey(hwnd, VK_SHIFT, false);
    Pump();
    EXPECT_EQ(pm.GetFocusControl(), b);
    // A control that uses Tab itself keeps the focus.
    b->takesKeys = 1;
    // b now returns 1 for keys, so the Tab is recorded as its key and the focus stays on b.
    Key(hwnd, VK_TAB);
    EXPECT_EQ(pm.GetFocusControl(), b);
    EXPECT_EQ(b->keys.back(), unsigned{VK_TAB});
}

TEST(InputTest, BothMouseButtonsPressReleaseCaptureAndFocus) {
    UseHeadless();
    struct Case {
        int sdlButton;
        unsigned downMsg;
        unsigned upMsg;
    } cases[] = {{1, WM_LBUTTONDOWN, WM_LBUTTONUP}, {3, WM_RBUTTONDOWN, WM_RBUTTONUP}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.sdlButton);
        KeyDialog dialog;
        ASSERT_TRUE(dialog.Open());
        dialog.ShowWindow(SW_SHOW);
        auto* other = dialog.Add<InputControl>(1u, CRect(100, 10, 150, 60));
        auto* c = dialog.Add<InputControl>(2u, CRect(10, 10, 60, 60));
        // Focus starts on other so the test proves that the press itself moves the focus to c.
        dialog.GetPaintManager().SetFocusControl(other);
        HWND hwnd = dialog.GetSafeHwnd();
        Platform::InjectMouseMove(hwnd, {20, 20});
        // Only the press is injected here, so the capture must still be held when it is checked.
        Platform::InjectMouseButton(hwnd, {20, 20}, k.sdlButton, true);
        Pump();
        EXPECT_EQ(dialog.GetPaintManager().GetFocusControl(), c);
        EXPECT_TRUE(dialog.GetPaintManager().IsCaptured());
        EXPECT_EQ(k.sdlButton == 1 ? c->downs : c->rdowns, 1);
        // The release outside still reaches the pressed control.
        Platform::InjectMouseMove(hwnd, {300, 200});
        // (300, 200) lies outside c; capture routes the release to c anyway and then ends.
        Platform::InjectMouseButton(hwnd, {300, 200}, k.sdlButton, false);
        Pump();
        EXPECT_EQ(k.sdlButton == 1 ? c->ups : c->rups, 1);
        EXPECT_EQ(c->lastPoint, CPoint(300, 200));
        EXPECT_FALSE(dialog.GetPaintManager().IsCaptured());
        EXPECT_EQ(other->downs + other->rdowns, 0);
    }
}

TEST(InputTest, TheWindowManagersCloseIsARequestTheDialogMayRefuse) {
    UseHeadless();
    KeyDialog dialog;
    ASSERT_TRUE(dialog.Open());
    dialog.ShowWindow(SW_SHOW);
    // The first close is refused: the window must survive with its handle intact.
    dialog.allowClose = 0;
    Platform::InjectClose(dialog.GetSafeHwnd());
    Pump();
    EXPECT_EQ(dialog.closeRequests, 1);
    EXPECT_NE(dialog.GetSafeHwnd(), nullptr);
    dialog.allowClose = 1;
    // The close is queued before ShowModal, so the modal loop handles it, the dialog accepts, and
    // the loop returns 0 with the window gone.
    Platform::InjectClose(dialog.GetSafeHwnd());
    EXPECT_EQ(dialog.ShowModal(), 0);
    EXPECT_EQ(dialog.closeRequests, 2);
    EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
}

TEST(InputTest, AnEditableFocusRunsTextInputAndReceivesPreeditText) {
    UseHeadless();
    KeyDialog dialog;
    ASSERT_TRUE(dialog.Open());
    dialog.ShowWindow(SW_SHOW);
    // editable = 1, so focusing it by click must switch platform text input on.
    auto* edit = dialog.Add<InputControl>(1u, CRect(10, 10, 60, 60), 0, 1);
    auto* plain = dialog.Add<InputControl>(2u, CRect(100, 10, 150, 60));
    HWND hwnd = dialog.GetSafeHwnd();
    Click(hwnd, {20, 20});
    EXPECT_TRUE(Platform::IsTextInputActive());
    // "ka" composing to a kana: the cursor counts code points, the control
    // gets UTF-16 units.
    Platform::InjectComposition(hwnd, CString(u"\U0001F600k"), 2);
    Pump();
    EXPECT_EQ(edit->preedit, CString(u"\U0001F600k"));
    // Two code points sit before the cursor: the emoji takes 2 UTF-16 units and 'k' takes 1,
    // giving 3.
    EXPECT_EQ(edit->preeditCursor, 3);
    // An empty composition clears the pre-edit text, and the committed text then arrives as a
    // character.
    Platform::InjectComposition(hwnd, CString(), 0);
    Platform::InjectText(hwnd, CString(u"\u304b"));
    Pump();
    EXPECT_TRUE(edit->preedit.IsEmpty());
    EXPECT_EQ(edit->text, u"\u304b");
    // Focus moves to a control that is not editable, so text input must stop.
    Click(hwnd, {120, 20});
    EXPECT_EQ(dialog.GetPaintManager().GetFocusControl(), plain);
    EXPECT_FALSE(Platform::IsTextInputActive());
}

TEST(InputTest, OtherThreadsRunWorkOnTheUiThread) {
    UseHeadless();
    const std::thread::id ui = std::this_thread::get_id();
    std::atomic<int> ranOnUi{0};
    std::atomic<bool> waited{false};
    std::thread worker([&] {
        // Each function adds 1 on the UI thread and 100 anywhere else, so the total 2 means both
        // ran on the right thread.
        RunOnUiThread([&] { ranOnUi += std::this_thread::get_id() == ui ? 1 : 100; });
        // The waiting form returns after the function has run.
        const bool ok = RunOnUiThreadAndWait([&] { ranOnUi += std::this_thread::get_id() == ui ? 1 : 100; });
        waited = ok && ranOnUi.load() == 2;
    });
    MSG msg;
    // The test thread pumps messages as the UI thread. It stops early at 100 or more, when a
    // function ran on the wrong thread, so the test fails instead of hanging.
    while (!waited && ranOnUi.load() < 100) {
        if (Platform::GetMessage(msg)) Platform::DispatchMessage(msg);
        if (ranOnUi.load() == 2) break;
    }
    // The join waits for the worker to set waited, even when the loop broke at 2.
    worker.join();
    EXPECT_TRUE(waited);
    EXPECT_EQ(ranOnUi.load(), 2);
    // On the UI thread the waiting form runs at once.
    int direct = 0;
    // Called on the UI thread, the function runs before the call returns, with no pump needed.
    EXPECT_TRUE(RunOnUiThreadAndWait([&] { direct = 1; }));
    EXPECT_EQ(direct, 1);
}

TEST(InputTest, DestroyingTheFocusedEditableControlStopsTextInput) {
    UseHeadless();
    KeyDialog dialog;
    ASSERT_TRUE(dialog.Open());
    dialog.ShowWindow(SW_SHOW);
    auto* edit = dialog.Add<InputControl>(1u, CRect(10, 10, 60, 60), 0, 1);
    // Setting the focus directly, without a click, is enough to start text input.
    dialog.GetPaintManager().SetFocusControl(edit);
    ASSERT_TRUE(Platform::IsTextInputActive());
    // Removing the focused editable control must stop text input, or the platform would keep it on
    // with no control to receive it.
    dialog.GetPaintManager().RemoveControl(edit);
    Pump();
    EXPECT_FALSE(Platform::IsTextInputActive());
}

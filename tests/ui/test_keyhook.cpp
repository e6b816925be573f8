// The key hook and the keyboard grab (headless): a hook sees every key
// first with its usage, direction and repeat flag; what it swallows reaches
// no control (no key, no text, no Escape closing a popup); a hook may remove
// itself while it runs; the grab is released with its window, which also
// removes the hook.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/ui/UiTestSupport.h"
#include "ui/control/MEdit.h"
#include "ui/window/MPopupWnd.h"

using namespace uitest;

namespace {

constexpr unsigned kEditId = 3;
constexpr unsigned kUsageA = 0x04, kUsageB = 0x05, kUsageKeypad7 = 0x5F, kUsageEscape = 0x29;

class Popup : public MPopupWnd {
public:
    bool Open(HWND owner) { return Create(owner, u"popup", 0, 0, CRect(10, 10, 110, 60)) != nullptr; }
};

class KeyHookTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseHeadless();
        ASSERT_TRUE(dialog.Open());
        dialog.ShowWindow(SW_SHOW);
        edit = dialog.Add<MEdit>(kEditId, CRect(10, 10, 210, 40), u"");
        keys = dialog.Add<RecordingControl>(4u, CRect(10, 60, 210, 90));
        Pump();
        // The edit field has the focus and takes text.
        const CPoint in(30, 25);
        Platform::InjectMouseMove(Hwnd(), in);
        Platform::InjectMouseButton(Hwnd(), in, 1, true);
        Platform::InjectMouseButton(Hwnd(), in, 1, false);
        Pump();
        ASSERT_TRUE(edit->IsEditFocused());
    }
    void TearDown() override {
        Platform::SetKeyHook({});
        Platform::GrabKeyboard(nullptr, false);
    }
    HWND Hwnd() { return dialog.GetSafeHwnd(); }
    // A key as the display server gives it: the key event, then its text.
    void Press(unsigned usage, const char16_t* text) {
        Platform::InjectKeyUsage(Hwnd(), usage, true);
        if (text) Platform::InjectText(Hwnd(), text);
        Platform::InjectKeyUsage(Hwnd(), usage, false);
        Pump();
    }
    void HookAll(bool swallow = true) {
        Platform::SetKeyHook([this, swallow](const Platform::HookKey& k) {
            seen.push_back(k);
            return swallow;
        });
    }
    TestDialog dialog;
    MEdit* edit = nullptr;
    RecordingControl* keys = nullptr;
    std::vector<Platform::HookKey> seen;
};

}  // namespace

TEST_F(KeyHookTest, TheHookSeesEveryKeyAndSwallowsIt) {
    HookAll();
    EXPECT_TRUE(Platform::HasKeyHook());
    Press(kUsageA, u"a");
    Platform::InjectKeyUsage(Hwnd(), kUsageKeypad7, true);
    Platform::InjectKeyUsage(Hwnd(), kUsageKeypad7, true, true);
    Platform::InjectKeyUsage(Hwnd(), kUsageKeypad7, false);
    Pump();
    struct Want {
        unsigned usage;
        bool down;
        bool repeat;
    };
    const Want want[] = {{kUsageA, true, false},
                         {kUsageA, false, false},
                         {kUsageKeypad7, true, false},
                         {kUsageKeypad7, true, true},
                         {kUsageKeypad7, false, false}};
    ASSERT_EQ(seen.size(), std::size(want));
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].usage, want[i].usage) << i;
        EXPECT_EQ(seen[i].down, want[i].down) << i;
        EXPECT_EQ(seen[i].repeat, want[i].repeat) << i;
    }
    EXPECT_TRUE(edit->GetEditText().IsEmpty()) << "no text from a swallowed key";

    // Without the hook the same keys type again.
    Platform::SetKeyHook({});
    EXPECT_FALSE(Platform::HasKeyHook());
    Press(kUsageB, u"b");
    EXPECT_EQ(edit->GetEditText(), u"b");
    EXPECT_EQ(seen.size(), std::size(want));
}

TEST_F(KeyHookTest, AKeyTheHookLetsThroughArrives) {
    HookAll(false);
    Press(kUsageA, u"a");
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(edit->GetEditText(), u"a");
}

TEST_F(KeyHookTest, SwallowedKeysReachNoControl) {
    // The recording control takes the focus: key downs reach it.
    const CPoint in(30, 75);
    Platform::InjectMouseMove(Hwnd(), in);
    Platform::InjectMouseButton(Hwnd(), in, 1, true);
    Platform::InjectMouseButton(Hwnd(), in, 1, false);
    Pump();
    Press(kUsageA, nullptr);
    const size_t before = keys->keys.size();
    HookAll();
    Press(kUsageB, nullptr);
    Press(kUsageA, nullptr);
    EXPECT_EQ(keys->keys.size(), before) << "no key message while hooked";
    EXPECT_EQ(seen.size(), 4u);
}

TEST_F(KeyHookTest, EscapeClosesNoPopupWhileHooked) {
    Popup popup;
    ASSERT_TRUE(popup.Open(Hwnd()));
    popup.ShowWindow(SW_SHOW);
    Pump();
    HookAll();
    Press(kUsageEscape, nullptr);
    Pump(5);
    EXPECT_NE(popup.GetSafeHwnd(), nullptr);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].usage, kUsageEscape);
    Platform::SetKeyHook({});
    Press(kUsageEscape, nullptr);
    Pump(5);
    EXPECT_EQ(popup.GetSafeHwnd(), nullptr);
}

TEST_F(KeyHookTest, AHookMayRemoveItselfWhileItRuns) {
    int calls = 0;
    Platform::SetKeyHook([&calls](const Platform::HookKey&) {
        ++calls;
        Platform::SetKeyHook({});
        return true;
    });
    Press(kUsageA, u"a");
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(Platform::HasKeyHook());
    // The down was swallowed; its text went with it; the up arrives.
    EXPECT_TRUE(edit->GetEditText().IsEmpty());
    Press(kUsageB, u"b");
    EXPECT_EQ(edit->GetEditText(), u"b");
}

TEST_F(KeyHookTest, TextInputIsHeldWhileHookedAndComesBack) {
    ASSERT_TRUE(Platform::IsTextInputActive());
    HookAll();
    // The control still wants text: it is back once the hook goes.
    EXPECT_TRUE(Platform::IsTextInputActive());
    Platform::SetKeyHook({});
    Press(kUsageA, u"a");
    EXPECT_EQ(edit->GetEditText(), u"a");
}

TEST_F(KeyHookTest, TheGrabGoesWithItsWindow) {
    EXPECT_TRUE(Platform::GrabKeyboard(Hwnd(), true));
    EXPECT_EQ(Platform::KeyboardGrabWindow(), Hwnd());
    EXPECT_TRUE(Platform::GrabKeyboard(Hwnd(), false));
    EXPECT_EQ(Platform::KeyboardGrabWindow(), nullptr);
    EXPECT_TRUE(Platform::GrabKeyboard(Hwnd(), false)) << "releasing twice works";
    EXPECT_FALSE(Platform::GrabKeyboard(nullptr, true));

    auto other = std::make_unique<TestDialog>();
    ASSERT_TRUE(other->Open());
    other->ShowWindow(SW_SHOW);
    Pump();
    HookAll();
    ASSERT_TRUE(Platform::GrabKeyboard(other->GetSafeHwnd(), true));
    other.reset();
    EXPECT_EQ(Platform::KeyboardGrabWindow(), nullptr);
    EXPECT_FALSE(Platform::HasKeyHook()) << "the hook goes with the grab's window";
}

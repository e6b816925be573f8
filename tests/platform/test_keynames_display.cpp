// Key names with a display: the character keys are named by the current
// layout (through SDL), the others keep their English names. The test starts
// its own Xvfb and stops it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/KeyNames.h"
#include "tests/support/Process.h"

namespace {

TEST(KeyNamesWithDisplay, CharacterKeysFollowTheLayoutOthersStayEnglish) {
    testenv::XvfbServer display;
    if (!display.Start(640, 480)) GTEST_SKIP() << "Xvfb could not be started";
    setenv("DISPLAY", display.Display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();

    // The private server's default map is US.
    EXPECT_EQ(keynames::KeyNameText(0x1EL << 16), u"A");
    EXPECT_EQ(keynames::KeyNameText(0x27L << 16), u";");
    EXPECT_EQ(keynames::KeyNameText(0x02L << 16), u"1");
    // Keys that type no character keep the system's English names.
    EXPECT_EQ(keynames::KeyNameText(0x1CL << 16), u"Enter");
    EXPECT_EQ(keynames::KeyNameText(0x39L << 16), u"Space");
    EXPECT_EQ(keynames::KeyNameText(0x147L << 16), u"Home");
    SDL_Quit();
    // Without the display again: the built-in names.
    EXPECT_EQ(keynames::KeyNameText(0x1EL << 16), u"A");
}

}  // namespace

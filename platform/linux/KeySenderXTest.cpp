// KeySender on the X Test extension, through a display connection of its
// own for each paste (the toolkit's connection belongs to its thread).
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <thread>

#include "platform/KeySender.h"

namespace {

class XTestKeySender final : public KeySender {
public:
    // Holds Ctrl+V on a connection opened for this call: both keys go down, then a flush, a pause
    // of pauseMs, and V is released before Control. Returns false if the display won't open, XTest
    // is absent or either keysym has no keycode in the current mapping.
    bool SendPaste(int pauseMs) override {
        Display* display = XOpenDisplay(nullptr);
        if (!display) return false;
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
        const KeyCode v = XKeysymToKeycode(display, XK_v);
        const bool usable =
            XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor) != 0 && control != 0 && v != 0;
        if (usable) {
            XTestFakeKeyEvent(display, control, True, CurrentTime);
            XTestFakeKeyEvent(display, v, True, CurrentTime);
            // The flush sends the presses before the sleep instead of leaving them buffered, so
            // the target sees the keys held.
            XFlush(display);
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            XTestFakeKeyEvent(display, v, False, CurrentTime);
            XTestFakeKeyEvent(display, control, False, CurrentTime);
            XFlush(display);
        }
        XCloseDisplay(display);
        return usable;
    }
};

}  // namespace

std::unique_ptr<KeySender> CreateKeySender() {
    return std::make_unique<XTestKeySender>();
}

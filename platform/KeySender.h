// Synthetic key presses for the window that has the keyboard focus (the
// text key action pastes with them).
#pragma once

#include <memory>

class KeySender {
public:
    virtual ~KeySender() = default;

    // Ctrl+V: Ctrl down, V down, a pause of pauseMs, V up, Ctrl up. False
    // (nothing sent) when no display takes synthetic keys.
    virtual bool SendPaste(int pauseMs) = 0;
};

std::unique_ptr<KeySender> CreateKeySender();

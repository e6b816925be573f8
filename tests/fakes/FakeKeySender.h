// A key sender that sends nothing and counts the pastes, noting the
// clipboard text each one would have pasted.
#pragma once

#include <functional>
#include <vector>

#include "platform/KeySender.h"
#include "ui/base/CString.h"

class FakeKeySender final : public KeySender {
public:
    // Reads the clipboard at the moment of the paste (set by the test).
    std::function<CString()> readClipboard;
    std::vector<CString> pasted;

    bool SendPaste(int) override {
        pasted.push_back(readClipboard ? readClipboard() : CString());
        return true;
    }
};

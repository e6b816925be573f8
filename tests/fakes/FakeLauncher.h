// A launcher that starts nothing and remembers what it was asked to open.
#pragma once

#include <vector>

#include "platform/Launcher.h"

class FakeLauncher final : public Launcher {
public:
    std::vector<CString> addresses;
    std::vector<CString> programs;

    bool OpenWebAddress(const CString& address) override {
        addresses.push_back(address);
        return true;
    }
    bool StartExecutable(const CString& path) override {
        programs.push_back(path);
        return true;
    }
};

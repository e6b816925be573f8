// Opening what a key action names: a web address in the desktop's browser
// and a program file.
#pragma once

#include <memory>

#include "ui/base/CString.h"

class Launcher {
public:
    virtual ~Launcher() = default;

    // Hands an http or https address to the desktop's opener (xdg-open).
    // False for any other scheme or when the opener cannot be started.
    virtual bool OpenWebAddress(const CString& address) = 0;
    // Starts the program at an absolute path when it is a regular file the
    // user may execute; the file's mode is never changed. No arguments; it
    // runs on alone in its own process group.
    virtual bool StartExecutable(const CString& path) = 0;
};

std::unique_ptr<Launcher> CreateLauncher();

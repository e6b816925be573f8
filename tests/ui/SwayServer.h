// A private headless Wayland compositor for window tests: sway with the
// headless wlroots back end and the pixman renderer, one 1920 x 1080 output,
// no input devices. sway refuses to run as root, so under root it runs as
// nobody with a runtime folder of that user; the programs under test stay
// root and connect through the absolute socket path (WaylandDisplay). The
// object stops sway and removes the folder.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace uitest {

class SwayServer {
public:
    SwayServer() = default;
    ~SwayServer();
    SwayServer(const SwayServer&) = delete;
    SwayServer& operator=(const SwayServer&) = delete;

    // Starts sway and waits until it has run its configuration (outputs
    // up). False when it cannot: Why() says so.
    bool Start();
    [[nodiscard]] const std::string& Why() const { return m_why; }

    // Ends the compositor now (its clients see it go away); the folder
    // stays until the object goes.
    void StopCompositor();

    // The absolute path of the Wayland socket, for WAYLAND_DISPLAY.
    [[nodiscard]] const std::string& WaylandDisplay() const { return m_wayland; }
    // Environment for clients: only the Wayland socket, no X display.
    [[nodiscard]] std::vector<std::string> ClientEnv() const;

    // swaymsg with the given arguments; its stdout, empty on failure.
    [[nodiscard]] std::string Message(const std::vector<std::string>& args) const;
    // Whether the compositor's tree holds a mapped view of process pid.
    [[nodiscard]] bool HasViewOf(pid_t pid) const;
    // A PNG of the output taken with grim; false when grim fails.
    [[nodiscard]] bool Screenshot(const std::string& pngPath) const;

private:
    pid_t m_pid = -1;
    std::string m_runtime;
    std::string m_wayland;
    std::string m_ipc;
    std::string m_why;
};

}  // namespace uitest

// The termination request of the session (SIGTERM, SIGINT), taken as an
// ordinary event instead of killing the process, so a close by the session
// still runs the normal shut-down and ends with exit code 0.
#pragma once

namespace stopsignal {

// Holds the termination signals back from every thread. Call first in main,
// before any thread starts, so that all threads inherit the mask. SIGPIPE is
// ignored as well: a write to a closed pipe or socket (the standard output of
// a session that went away) is an error return, never the end of the program.
void Block();

// Waits until a termination signal arrives (after Block()).
void Wait();

}  // namespace stopsignal

#include <functional>
#include <thread>

namespace stopsignal {

// Watches for the termination signals (after Block()) on a thread of its
// own and runs onStop there for each; onStop must only hand the request
// over. Stop (or the destructor) ends the watch.
class Watcher {
public:
    Watcher() = default;
    ~Watcher();
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;
    bool Start(std::function<void()> onStop);
    void Stop();

private:
    std::thread m_thread;
    int m_signalFd = -1;
    int m_wakeFd = -1;
};

}  // namespace stopsignal

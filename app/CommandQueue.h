// CommandQueue: the controller's device command queue. The UI thread (and
// the device link) append; the worker takes one command at a time and waits
// on a condition variable while the queue is empty, so an idle program does
// not wake. The lock is held only to append or take, never while a command
// runs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "app/DeviceCommand.h"

class CommandQueue {
public:
    enum class Take {
        Command,  // a command was taken
        Tick,     // the idle period passed with the queue empty
        Stopped,  // Stop was called
    };

    void Post(DeviceCommand command);
    // Waits for the next command. idlePeriod > 0: returns Tick after that
    // long without one (an idle frame source is active); 0 waits without
    // end.
    Take WaitTake(DeviceCommand& out, std::chrono::milliseconds idlePeriod);
    // Ends every wait now and from now on.
    void Stop();
    // Wakes the worker so it reconsiders its idle period.
    void Wake();
    [[nodiscard]] bool Stopped() const;
    [[nodiscard]] std::vector<int> Snapshot() const;
    // The commands still queued, removed (quit, tests).
    std::vector<DeviceCommand> Drain();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<DeviceCommand> m_commands;
    bool m_stopped = false;
    unsigned m_wakes = 0;
};

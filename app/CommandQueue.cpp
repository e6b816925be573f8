/*
 * A mutex-guarded deque of device commands with one condition variable. Post, Stop and Wake each
 * change state under the lock, release it, then notify. Post wakes one waiter; Stop and Wake wake
 * them all. WaitTake checks that state in its wait predicate, so a notify sent before the wait
 * begins is not lost.
 */
#include "app/CommandQueue.h"

void CommandQueue::Post(DeviceCommand command) {
    {
        std::lock_guard lock(m_mutex);
        m_commands.push_back(std::move(command));
    }
    // The notify comes after the lock is released, so the woken worker does not block again on the
    // mutex.
    m_changed.notify_one();
}

CommandQueue::Take CommandQueue::WaitTake(DeviceCommand& out, std::chrono::milliseconds idlePeriod) {
    std::unique_lock lock(m_mutex);
    // The wake count is captured on entry, so only a Wake made during this call ends the wait; the
    // comparison is by inequality, so the counter wrapping round does no harm.
    const unsigned wakes = m_wakes;
    auto ready = [&] { return m_stopped || !m_commands.empty() || m_wakes != wakes; };
    if (idlePeriod.count() > 0) {
        if (!m_changed.wait_for(lock, idlePeriod, ready)) return Take::Tick;
    } else {
        m_changed.wait(lock, ready);
    }
    // A stop wins even when commands are still queued; they stay for Drain.
    if (m_stopped) return Take::Stopped;
    // Woken by Wake with nothing queued: Tick lets the caller pick a new idle period.
    if (m_commands.empty()) return Take::Tick;
    out = std::move(m_commands.front());
    m_commands.pop_front();
    return Take::Command;
}

void CommandQueue::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_changed.notify_all();
}

void CommandQueue::Wake() {
    {
        std::lock_guard lock(m_mutex);
        ++m_wakes;
    }
    m_changed.notify_all();
}

bool CommandQueue::Stopped() const {
    std::lock_guard lock(m_mutex);
    return m_stopped;
}

std::vector<int> CommandQueue::Snapshot() const {
    std::lock_guard lock(m_mutex);
    std::vector<int> ids;
    for (const DeviceCommand& c : m_commands) ids.push_back(c.id);
    return ids;
}

std::vector<DeviceCommand> CommandQueue::Drain() {
    std::lock_guard lock(m_mutex);
    std::vector<DeviceCommand> rest(std::make_move_iterator(m_commands.begin()),
                                    std::make_move_iterator(m_commands.end()));
    m_commands.clear();
    return rest;
}

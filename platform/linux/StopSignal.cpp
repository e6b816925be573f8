/*
 * Turns SIGTERM and SIGINT into an orderly stop request. Block masks both on the calling thread,
 * so threads started afterwards inherit the mask, and ignores SIGPIPE. After that, either Wait
 * blocks until one arrives, or a Watcher thread polls a signalfd for them alongside an eventfd
 * that Stop writes to end it, running onStop once per signal read. Block has to come first,
 * because a signalfd only receives signals that are blocked.
 */
#include "platform/StopSignal.h"

#include <pthread.h>
#include <signal.h>

namespace stopsignal {
namespace {

sigset_t TerminationSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

}  // namespace

void Block() {
    sigset_t set = TerminationSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

void Wait() {
    sigset_t set = TerminationSignals();
    int signal = 0;
    // sigwait returns nonzero only on failure, so the loop ends once a signal has been taken.
    while (sigwait(&set, &signal) != 0) {
    }
}

}  // namespace stopsignal

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace stopsignal {

Watcher::~Watcher() {
    Stop();
}

bool Watcher::Start(std::function<void()> onStop) {
    if (m_thread.joinable()) return false;
    sigset_t set = TerminationSignals();
    m_signalFd = signalfd(-1, &set, SFD_CLOEXEC);
    m_wakeFd = eventfd(0, EFD_CLOEXEC);
    if (m_signalFd < 0 || m_wakeFd < 0) {
        Stop();
        return false;
    }
    m_thread = std::thread([this, onStop = std::move(onStop)] {
        for (;;) {
            pollfd fds[2] = {{m_signalFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents) return;
            signalfd_siginfo info{};
            if (read(m_signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info) && onStop) onStop();
        }
    });
    return true;
}

void Watcher::Stop() {
    if (m_thread.joinable()) {
        const uint64_t one = 1;
        ssize_t ignored = write(m_wakeFd, &one, sizeof one);
        (void)ignored;
        m_thread.join();
    }
    if (m_signalFd >= 0) close(m_signalFd);
    if (m_wakeFd >= 0) close(m_wakeFd);
    m_signalFd = -1;
    m_wakeFd = -1;
}

}  // namespace stopsignal

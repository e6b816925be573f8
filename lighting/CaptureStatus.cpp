/*
 * Turns capture statuses into lines for the user and logs each change once. Two process-wide
 * hooks, a text lookup and a sink, share one mutex. Describe prefers the lookup's text and falls
 * back to English. Report keeps the last status per log and writes out only a changed one.
 */
#include "lighting/CaptureStatus.h"

#include <algorithm>
#include <cstdio>

namespace {

// Guards g_lookup and g_sink; each hook is read or replaced only under it.
std::mutex g_hooksMutex;
CaptureStatusLog::TextLookup g_lookup;
CaptureStatusLog::Sink g_sink;

const char* EnglishText(CaptureState state) {
    switch (state) {
        case CaptureState::kRecording:
            return "Music lighting: listening to what the computer plays.";
        case CaptureState::kNoServer:
            return "Music lighting: no sound server answers.";
        case CaptureState::kNoDefaultOutput:
            return "Music lighting: there is no sound output to listen to.";
        case CaptureState::kFailed:
            return "Music lighting: the sound server refused the recording.";
        case CaptureState::kClosed:
            break;
    }
    return "";
}

}  // namespace

// Doubles from first once per failure after the first, up to longest. With 1000 and 4000 ms, 0 or
// 1 failures give 1000, 2 give 2000, and 3 or more give 4000. A longest below first yields first,
// and first is raised to at least 1 ms.
std::chrono::milliseconds ReopenPauseAfter(int failures, std::chrono::milliseconds first,
                                           std::chrono::milliseconds longest) noexcept {
    const auto shortest = std::max(first, std::chrono::milliseconds(1));
    auto pause = shortest;
    for (int i = 1; i < failures && pause < longest; ++i) pause *= 2;
    return std::max(std::min(pause, longest), shortest);
}

int CaptureStateTextId(CaptureState state) noexcept {
    switch (state) {
        case CaptureState::kRecording:
            return kCaptureTextRecording;
        case CaptureState::kNoServer:
            return kCaptureTextNoServer;
        case CaptureState::kNoDefaultOutput:
            return kCaptureTextNoDefaultOutput;
        case CaptureState::kFailed:
            return kCaptureTextFailed;
        case CaptureState::kClosed:
            break;
    }
    return 0;
}

void CaptureStatusLog::SetTextLookup(TextLookup lookup) {
    std::lock_guard lock(g_hooksMutex);
    g_lookup = std::move(lookup);
}

void CaptureStatusLog::SetSink(Sink sink) {
    std::lock_guard lock(g_hooksMutex);
    g_sink = std::move(sink);
}

std::string CaptureStatusLog::Describe(const CaptureStatus& status) {
    std::string text;
    {
        std::lock_guard lock(g_hooksMutex);
        if (g_lookup) text = g_lookup(CaptureStateTextId(status.state));
    }
    if (text.empty()) text = EnglishText(status.state);
    if (!status.message.empty()) text += " (" + status.message + ")";
    return text;
}

bool CaptureStatusLog::Report(const CaptureStatus& status) {
    {
        std::lock_guard lock(m_mutex);
        // The comparison and the update happen in one step under m_mutex, so two threads reporting
        // the same new status log it once.
        if (status == m_last) return false;
        m_last = status;
    }
    // kClosed still becomes m_last, so a later state counts as a change, but it is never written
    // out.
    if (status.state == CaptureState::kClosed) return false;
    std::string line = Describe(status);
    Sink sink;
    {
        std::lock_guard lock(g_hooksMutex);
        // The sink is copied and then called outside the lock, so a sink may itself call SetSink
        // or Describe without deadlocking.
        sink = g_sink;
    }
    if (sink)
        sink(line);
    else
        std::fprintf(stderr, "tastra: %s\n", line.c_str());
    return true;
}

CaptureStatus CaptureStatusLog::Last() const {
    std::lock_guard lock(m_mutex);
    return m_last;
}

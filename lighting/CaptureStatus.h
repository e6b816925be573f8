// What the music capture is doing, in words for the user. The lighting page
// shows the text of the current state; the log says each change once, so a
// keyboard that does not follow the music always has a stated reason.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

#include "platform/AudioLoopback.h"

using CaptureState = AudioLoopback::State;
using CaptureStatus = AudioLoopback::Status;

// Texts of section KB.DIALOG, one per state the user is told about.
inline constexpr int kCaptureTextRecording = 800;
inline constexpr int kCaptureTextNoServer = 801;
inline constexpr int kCaptureTextNoDefaultOutput = 802;
inline constexpr int kCaptureTextFailed = 803;

// A capture that cannot open (or loses its stream) tries again after the
// first pause, then after twice as long each time, up to the longest; a new
// default output is tried at once whatever the pause.
inline constexpr std::chrono::milliseconds kFirstReopenPause{1000};
inline constexpr std::chrono::milliseconds kLongestReopenPause{4000};
// The pause after `failures` failures in a row (at least 1).
[[nodiscard]] std::chrono::milliseconds ReopenPauseAfter(int failures, std::chrono::milliseconds first,
                                                         std::chrono::milliseconds longest) noexcept;

// The text id of a state; 0 for kClosed (nothing to say yet).
[[nodiscard]] int CaptureStateTextId(CaptureState state) noexcept;
// True for every state in which no sound arrives.
[[nodiscard]] inline bool CaptureIsIdle(CaptureState state) noexcept {
    return state != CaptureState::kRecording;
}

// Says each change of one capture's status once.
class CaptureStatusLog {
public:
    // Gives the text `id` in the current language (UTF-8), empty when
    // unknown; the built-in English texts stand in for an empty answer.
    using TextLookup = std::function<std::string(int id)>;
    // Receives each finished log line.
    using Sink = std::function<void(const std::string& line)>;

    // Process-wide; the program sets the language file reader at start.
    static void SetTextLookup(TextLookup lookup);
    // Process-wide; standard error when none is set.
    static void SetSink(Sink sink);
    // The state's text, then the server's words when there are any.
    [[nodiscard]] static std::string Describe(const CaptureStatus& status);

    // True (and one line logged) when the status differs from the last one
    // reported; the initial kClosed is never logged.
    bool Report(const CaptureStatus& status);
    [[nodiscard]] CaptureStatus Last() const;

private:
    mutable std::mutex m_mutex;
    CaptureStatus m_last;
};

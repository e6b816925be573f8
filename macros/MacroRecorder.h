// Turns key events into the steps of a macro while a recording runs: the key
// is named by its position (the VK and set-1 scan code the US layout gives
// it), auto-repeat and the media keys add nothing, each event sets the pause
// after the step before it, and the recording ends at the step limit.
//
// The limit and the closing key-ups: Stop() ends the macro with a key-up for
// every key still held, and those key-ups count against the limit too. So a
// recording keeps room for them: it is full (LimitReached) as soon as the
// steps so far plus one key-up per held key leave no room for one more key
// press (its down and its up), and a key-down that would not fit with its up
// is refused. The stored macro therefore never exceeds kStepLimit steps and
// never ends with a key held down.
//
// Wiring (the macro page): check HasRoom(count), then Start(count, type,
// fixed); Platform::SetKeyHook with a hook that calls OnKey(k.usage, k.down,
// k.repeat), returns true (every key is swallowed) and stops the recording
// on LimitReached; then Platform::GrabKeyboard(window, true), and when it
// returns false remove the hook and say why. Stopping (button, limit, focus
// loss): SetKeyHook({}), GrabKeyboard(window, false), Stop() (the closing
// key-ups reach the sink), then save. The hook may stop the recording from
// inside itself.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "ui/base/CString.h"

class MacroRecorder {
public:
    // Step types as the store keeps them.
    static constexpr int kStepKeyDown = 2;
    static constexpr int kStepKeyUp = 3;
    // Non-delay steps one macro may hold.
    static constexpr int kStepLimit = 80;
    // The longest pause a step keeps.
    static constexpr int kMaxDelayMs = 31000;

    struct Step {
        CString name;
        int type = kStepKeyDown;
        int value = 0;  // virtual-key code
        int delay = 0;  // ms after this step
    };
    // Where the steps go (the page's step list).
    class Sink {
    public:
        virtual ~Sink() = default;
        // The pause after the last step appended so far.
        virtual void SetLastDelay(int ms) = 0;
        virtual void AppendStep(const Step& step) = 0;
    };
    // Monotonic milliseconds; tests inject their own.
    using Clock = std::function<int64_t()>;

    enum class Result {
        Swallowed,     // no step (repeat, media key, unknown key, not recording)
        Added,         // one step appended
        LimitReached,  // appended, and the macro is now full: the caller stops
    };

    // An empty clock reads the steady clock.
    explicit MacroRecorder(Sink& sink, Clock clock = {});

    // stepCount: the non-delay steps the macro already holds. delayType 1
    // (recorded delays), 2 (none) or 3 (fixedDelayMs after every step).
    void Start(int stepCount, int delayType, int fixedDelayMs);
    // A key event by USB HID usage (what Platform's key hook reports).
    Result OnKey(unsigned usage, bool down, bool repeat);
    // A key event by virtual-key code (already corrected), with its name.
    // LimitReached without a step: a key-down that no longer fits together
    // with its closing key-up (the caller stops).
    Result OnVirtualKey(int vk, bool down, bool repeat, const CString& name);
    // Ends the recording: a key-up step for every key still held (the last
    // pressed first), so the board never plays a stuck key. Idempotent.
    void Stop();

    [[nodiscard]] bool Recording() const { return m_recording; }
    [[nodiscard]] int StepCount() const { return m_stepCount; }
    // Codes held down now (in the recording), in no particular order.
    [[nodiscard]] const std::set<int>& HeldKeys() const { return m_heldKeys; }

    // Whether a macro with stepCount non-delay steps has room for one more
    // key press (a down and its up): a recording started with less records
    // nothing.
    [[nodiscard]] static bool HasRoom(int stepCount) { return stepCount + 2 <= kStepLimit; }
    // The VK a key at a USB HID usage records (0 for none): its set-1 scan
    // code by US position, the keypad correction (keypad 7 is 103 whatever
    // Num Lock says), the left modifiers for the neutral ones; the media,
    // browser and launch keys give their codes 166 to 183.
    [[nodiscard]] static int VirtualKeyOfUsage(unsigned usage);
    // The step name of a VK (KeyNameOf: the layout's name with the
    // recorder's overrides).
    [[nodiscard]] static CString KeyNameOf(int vk);
    // The media, browser and launch keys: swallowed, never recorded.
    [[nodiscard]] static bool IsIgnoredKey(int vk) { return vk >= 166 && vk <= 183; }

private:
    int ElapsedSinceLastEvent();
    Result AddRecordedStep(int vk, bool down, const CString& name);

    Sink& m_sink;
    Clock m_clock;
    bool m_recording = false;
    int m_stepCount = 0;
    int m_delayType = 1;
    int m_fixedDelay = 10;
    int64_t m_lastEventMs = 0;
    bool m_hadEvent = false;
    std::set<int> m_heldKeys;
    // m_heldKeys in the order pressed (Stop releases the last one first).
    std::vector<int> m_pressOrder;
};

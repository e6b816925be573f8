// The recording steps: OnHookKey, AddRecordedStep, ElapsedSinceLastEvent
// and KeyNameOf, fed by key positions (USB HID usages) from the toolkit's
// key hook.
#include "macros/MacroRecorder.h"

#include <algorithm>
#include <chrono>

#include "model/KeyCodes.h"
#include "platform/KeyNames.h"

namespace {

constexpr int kDelayRecorded = 1;
constexpr int kDelayNone = 2;
constexpr int kDelayFixed = 3;

// The neutral modifier codes and the left ones the steps keep.
constexpr int kVkShift = 16, kVkControl = 17, kVkMenu = 18;
constexpr int kVkLShift = 160, kVkLControl = 162, kVkLMenu = 164;

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The keys outside the keyboard page's position table that have a
// virtual-key code of their own: SDL's scancode numbers (consumer and
// application-launch keys) -> the Windows browser, volume, media and launch
// codes 166..183.
int MediaVk(unsigned usage) {
    switch (usage) {
        case 270:  // AC Back
            return 166;
        case 271:  // AC Forward
            return 167;
        case 273:  // AC Refresh
            return 168;
        case 272:  // AC Stop
            return 169;
        case 268:  // AC Search
            return 170;
        case 274:  // AC Bookmarks
            return 171;
        case 269:  // AC Home
        case 264:  // AL Internet Browser
            return 172;
        case 127:  // Mute (keyboard page)
        case 262:  // Audio mute
            return 173;
        case 129:  // Volume down
            return 174;
        case 128:  // Volume up
            return 175;
        case 258:  // Next track
            return 176;
        case 259:  // Previous track
            return 177;
        case 260:  // Stop
            return 178;
        case 261:  // Play / pause
            return 179;
        case 265:  // Mail
            return 180;
        case 263:  // Media select
            return 181;
        case 267:  // My computer
        case 283:  // App 1
            return 182;
        case 266:  // Calculator
        case 284:  // App 2
            return 183;
        default:
            return 0;
    }
}

int LeftModifier(int vk) {
    switch (vk) {
        case kVkShift:
            return kVkLShift;
        case kVkControl:
            return kVkLControl;
        case kVkMenu:
            return kVkLMenu;
        default:
            return vk;
    }
}

}  // namespace

MacroRecorder::MacroRecorder(Sink& sink, Clock clock)
    : m_sink(sink), m_clock(clock ? std::move(clock) : Clock(SteadyMs)) {}

void MacroRecorder::Start(int stepCount, int delayType, int fixedDelayMs) {
    m_stepCount = std::max(0, stepCount);
    m_delayType = (delayType == kDelayNone || delayType == kDelayFixed) ? delayType : kDelayRecorded;
    m_fixedDelay = std::clamp(fixedDelayMs, 0, kMaxDelayMs);
    m_lastEventMs = 0;
    m_hadEvent = false;
    m_heldKeys.clear();
    m_pressOrder.clear();
    m_recording = true;
}

int MacroRecorder::VirtualKeyOfUsage(unsigned usage) {
    if (const int media = MediaVk(usage)) return media;
    unsigned scan = 0;
    bool extended = false;
    if (!keynames::UsageToScanCode(usage, scan, extended)) return 0;
    const auto vk = static_cast<int>(keynames::ScanCodeToVk(scan, extended, keynames::CurrentKeyboardLayout()));
    if (vk == 0) return 0;
    return LeftModifier(CorrectRecordedKeypadVk(vk, static_cast<int>(scan), extended));
}

CString MacroRecorder::KeyNameOf(int vk) {
    return VkDisplayName(vk, VkNameVariant::Recorder);
}

MacroRecorder::Result MacroRecorder::OnKey(unsigned usage, bool down, bool repeat) {
    if (!m_recording) return Result::Swallowed;
    const int vk = VirtualKeyOfUsage(usage);
    if (vk == 0 || IsIgnoredKey(vk)) return Result::Swallowed;
    return OnVirtualKey(vk, down, repeat, KeyNameOf(vk));
}

MacroRecorder::Result MacroRecorder::OnVirtualKey(int vk, bool down, bool repeat, const CString& name) {
    if (!m_recording) return Result::Swallowed;
    vk = LeftModifier(vk);
    if (vk <= 0 || vk > 255 || IsIgnoredKey(vk)) return Result::Swallowed;
    const bool held = m_heldKeys.count(vk) != 0;
    if (down) {
        // Auto-repeat, or a second down of a held key: nothing.
        if (repeat || held) return Result::Swallowed;
        // The down, its closing up and the ups of the keys held now.
        const auto reserved = static_cast<int>(m_heldKeys.size());
        if (m_stepCount + reserved + 2 > kStepLimit) return Result::LimitReached;
        m_heldKeys.insert(vk);
        m_pressOrder.push_back(vk);
    } else if (held) {
        m_heldKeys.erase(vk);
        m_pressOrder.erase(std::remove(m_pressOrder.begin(), m_pressOrder.end(), vk), m_pressOrder.end());
    } else if (m_stepCount + static_cast<int>(m_heldKeys.size()) + 1 > kStepLimit) {
        // The up of a key pressed before the recording: recorded as any
        // other up, while it fits.
        return Result::LimitReached;
    }
    return AddRecordedStep(vk, down, name);
}

MacroRecorder::Result MacroRecorder::AddRecordedStep(int vk, bool down, const CString& name) {
    const bool first = !m_hadEvent;
    int delay = ElapsedSinceLastEvent();
    if (m_delayType == kDelayNone) delay = 0;
    if (m_delayType == kDelayFixed) delay = m_fixedDelay;
    // The first event of a recording sets no delay.
    if (!first && delay != 0) m_sink.SetLastDelay(delay);
    Step step;
    step.name = name;
    step.type = down ? kStepKeyDown : kStepKeyUp;
    step.value = vk;
    step.delay = 0;
    m_sink.AppendStep(step);
    ++m_stepCount;
    // Full when one more key press would not fit with the closing key-ups.
    const auto reserved = static_cast<int>(m_heldKeys.size());
    return m_stepCount + reserved + 2 > kStepLimit ? Result::LimitReached : Result::Added;
}

int MacroRecorder::ElapsedSinceLastEvent() {
    const int64_t now = m_clock();
    int64_t elapsed = 0;
    if (m_hadEvent) {
        elapsed = now - m_lastEventMs;
        if (elapsed < 0 || elapsed > kMaxDelayMs) elapsed = kMaxDelayMs;
    }
    m_lastEventMs = now;
    m_hadEvent = true;
    return static_cast<int>(elapsed);
}

void MacroRecorder::Stop() {
    if (!m_recording) return;
    // Every key still held gets its up (the last pressed first), within the
    // room the limit kept for them.
    while (!m_pressOrder.empty()) {
        const int vk = m_pressOrder.back();
        m_pressOrder.pop_back();
        m_heldKeys.erase(vk);
        AddRecordedStep(vk, false, KeyNameOf(vk));
    }
    m_heldKeys.clear();
    m_recording = false;
}

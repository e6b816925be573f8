// Macro recording: key events by position become steps, with
// delays from an injected clock, the media keys swallowed and the step limit
// closed by key-ups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "macros/MacroRecorder.h"

namespace {

using Result = MacroRecorder::Result;

// USB HID usages (SDL's scancodes) of the keys the cases press.
constexpr unsigned kUsageA = 0x04, kUsageB = 0x05, kUsageQ = 0x14, kUsageKeypad7 = 0x5F, kUsageHome = 0x4A;
// Modifier usages sit at 0xE0 to 0xE7, above the ordinary keys, and the cases expect each to
// become a separate left or right virtual key.
constexpr unsigned kUsageLCtrl = 0xE0, kUsageLShift = 0xE1, kUsageRCtrl = 0xE4, kUsageRAlt = 0xE6;
// These usages lie beyond the 0xE7 modifier range in the scancode numbering, and the recorder
// swallows rather than records them.
constexpr unsigned kUsageVolumeUp = 128, kUsagePlay = 261, kUsageBrowserBack = 270, kUsageCalculator = 266;
constexpr unsigned kUsageKeypadEnter = 0x58;
// Step types the recorder appends; the expected steps below compare against these rather than
// against literal numbers.
constexpr int kDown = MacroRecorder::kStepKeyDown, kUp = MacroRecorder::kStepKeyUp;

// Stands in for the macro editor: it keeps every appended step in order and applies each delay to
// whichever step was appended last.
struct FakeSink : MacroRecorder::Sink {
    std::vector<MacroRecorder::Step> steps;
    // Counts SetLastDelay calls made before any step existed, which the tests require to stay
    // zero.
    int delaysWithoutStep = 0;
    // The recorder learns a step's delay only when the next event arrives, so it writes the delay
    // onto the previous step; the last step therefore keeps 0.
    void SetLastDelay(int ms) override {
        if (steps.empty())
            ++delaysWithoutStep;
        else
            steps.back().delay = ms;
    }
    void AppendStep(const MacroRecorder::Step& step) override { steps.push_back(step); }
};

// One key event, after `afterMs` on the injected clock.
struct Event {
    unsigned usage;
    bool down;
    int64_t afterMs = 0;
    bool repeat = false;
};
// Expected step: its type, the virtual key it carries as its value, and its delay in milliseconds.
struct StepWant {
    int type;
    int vk;
    int delay;
};
// delayType 1 records the clock differences, 2 records none and 3 gives each step fixedDelay, as
// the case names below show.
struct Case {
    const char* name;
    int delayType;
    int fixedDelay;
    std::vector<Event> events;
    std::vector<StepWant> steps;
};

// Bundles a sink, a hand-driven clock starting at 1000 ms and a recorder reading that clock; sink
// and now are declared first so they are initialised before recorder is constructed with them.
class Recording {
public:
    FakeSink sink;
    int64_t now = 1000;
    MacroRecorder recorder{sink, [this] { return now; }};
    std::vector<Result> results;

    // Each event advances the clock and then reaches the recorder, and every Result is kept so
    // tests can check none reported the limit.
    void Play(const std::vector<Event>& events) {
        for (const Event& e : events) {
            now += e.afterMs;
            results.push_back(recorder.OnKey(e.usage, e.down, e.repeat));
        }
    }
};

// Renders the recorded steps one per line as name, direction, value and delay, so a failed size
// check shows what was actually recorded.
std::string Describe(const std::vector<MacroRecorder::Step>& steps) {
    std::string out;
    for (const auto& s : steps)
        out += s.name.ToUtf8() + (s.type == kDown ? " down " : " up ") + std::to_string(s.value) + " +" +
               std::to_string(s.delay) + "\n";
    return out;
}

TEST(MacroRecorder, KeyEventsBecomeSteps) {
    // For example, in the first case A goes down at 1000, repeats at 1030 and 1060 and comes up at
    // 1100, so the single down step gets 100 and the repeats add nothing; waits past 31000 ms, and
    // a clock that steps backwards, come out as 31000.
    const Case cases[] = {
        {"a held key gives one down step",
         1,
         0,
         {{kUsageA, true}, {kUsageA, true, 30, true}, {kUsageA, true, 30, true}, {kUsageA, false, 40}},
         {{kDown, 'A', 100}, {kUp, 'A', 0}}},
        {"a down of a held key without the repeat flag adds nothing",
         1,
         0,
         {{kUsageA, true}, {kUsageA, true, 50}, {kUsageA, false, 50}},
         {{kDown, 'A', 100}, {kUp, 'A', 0}}},
        {"A, then B after 200 ms",
         1,
         0,
         {{kUsageA, true}, {kUsageA, false, 80}, {kUsageB, true, 200}, {kUsageB, false, 90}},
         {{kDown, 'A', 80}, {kUp, 'A', 200}, {kDown, 'B', 90}, {kUp, 'B', 0}}},
        {"a minute's pause is kept as 31000 ms",
         1,
         0,
         {{kUsageA, true}, {kUsageA, false, 10}, {kUsageB, true, 60000}, {kUsageB, false, 31001}},
         {{kDown, 'A', 10}, {kUp, 'A', 31000}, {kDown, 'B', 31000}, {kUp, 'B', 0}}},
        {"a clock going back is kept as 31000 ms",
         1,
         0,
         {{kUsageA, true}, {kUsageA, false, -5}},
         {{kDown, 'A', 31000}, {kUp, 'A', 0}}},
        {"delay type 2 writes no delays",
         2,
         0,
         {{kUsageA, true}, {kUsageA, false, 80}, {kUsageB, true, 200}, {kUsageB, false, 90}},
         {{kDown, 'A', 0}, {kUp, 'A', 0}, {kDown, 'B', 0}, {kUp, 'B', 0}}},
        {"delay type 3 gives every step but the last the fixed delay",
         3,
         25,
         {{kUsageA, true}, {kUsageA, false, 80}, {kUsageB, true, 60000}, {kUsageB, false, 0}},
         {{kDown, 'A', 25}, {kUp, 'A', 25}, {kDown, 'B', 25}, {kUp, 'B', 0}}},
        {"keypad 7 is 103 whatever Num Lock says; Home is 36",
         2,
         0,
         {{kUsageKeypad7, true}, {kUsageKeypad7, false}, {kUsageHome, true}, {kUsageHome, false}},
         {{kDown, 103, 0}, {kUp, 103, 0}, {kDown, 36, 0}, {kUp, 36, 0}}},
        {"keypad Enter is 108",
         2,
         0,
         {{kUsageKeypadEnter, true}, {kUsageKeypadEnter, false}},
         {{kDown, 108, 0}, {kUp, 108, 0}}},
        {"modifiers are the left or right ones",
         2,
         0,
         {{kUsageLShift, true},
          {kUsageLCtrl, true},
          {kUsageRCtrl, true},
          {kUsageRAlt, true},
          {kUsageRAlt, false},
          {kUsageRCtrl, false},
          {kUsageLCtrl, false},
          {kUsageLShift, false}},
         {{kDown, 160, 0},
          {kDown, 162, 0},
          {kDown, 163, 0},
          {kDown, 165, 0},
          {kUp, 165, 0},
          {kUp, 163, 0},
          {kUp, 162, 0},
          {kUp, 160, 0}}},
        {"media, browser and launch keys are swallowed and not recorded",
         1,
         0,
         {{kUsageA, true},
          {kUsageVolumeUp, true, 10},
          {kUsageVolumeUp, false, 10},
          {kUsagePlay, true},
          {kUsageBrowserBack, true},
          {kUsageCalculator, true},
          {kUsageA, false, 10}},
         {{kDown, 'A', 30}, {kUp, 'A', 0}}},
        {"a key by position: Q is 81 whatever it types",
         2,
         0,
         {{kUsageQ, true}, {kUsageQ, false}},
         {{kDown, 'Q', 0}, {kUp, 'Q', 0}}},
        {"an unknown key is swallowed",
         2,
         0,
         {{0x00, true}, {0xA5, true}, {400, true}, {kUsageA, true}, {kUsageA, false}},
         {{kDown, 'A', 0}, {kUp, 'A', 0}}},
    };
    // Each case gets a fresh Recording, so the clock restarts at 1000 and the macro starts empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recording r;
        r.recorder.Start(0, c.delayType, c.fixedDelay);
        r.Play(c.events);
        // No case comes anywhere near the step limit.
        for (Result result : r.results) EXPECT_NE(result, Result::LimitReached);
        ASSERT_EQ(r.sink.steps.size(), c.steps.size()) << Describe(r.sink.steps);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            EXPECT_EQ(r.sink.steps[i].type, c.steps[i].type);
            EXPECT_EQ(r.sink.steps[i].value, c.steps[i].vk);
            EXPECT_EQ(r.sink.steps[i].delay, c.steps[i].delay);
            // Every recorded step, including the closing key-ups of later tests, carries a display
            // name.
            EXPECT_FALSE(r.sink.steps[i].name.IsEmpty());
        }
        // The first event of a recording sets no delay.
        EXPECT_EQ(r.sink.delaysWithoutStep, 0);
        // Every case releases its keys, so Stop finds nothing held and must append nothing.
        r.recorder.Stop();
        EXPECT_EQ(r.sink.steps.size(), c.steps.size()) << "nothing was held";
    }
}

// Added means a step was appended; auto-repeats, media keys and any key after Stop are Swallowed
// and leave the sink untouched.
TEST(MacroRecorder, ResultsSayWhatWasAdded) {
    Recording r;
    r.recorder.Start(0, 1, 10);
    EXPECT_EQ(r.recorder.OnKey(kUsageA, true, false), Result::Added);
    EXPECT_EQ(r.recorder.OnKey(kUsageA, true, true), Result::Swallowed);
    EXPECT_EQ(r.recorder.OnKey(kUsageVolumeUp, true, false), Result::Swallowed);
    EXPECT_EQ(r.recorder.OnKey(kUsageA, false, false), Result::Added);
    EXPECT_EQ(r.recorder.StepCount(), 2);
    r.recorder.Stop();
    EXPECT_FALSE(r.recorder.Recording());
    EXPECT_EQ(r.recorder.OnKey(kUsageB, true, false), Result::Swallowed) << "not recording";
    EXPECT_EQ(r.sink.steps.size(), 2u);
}

// Names are looked up by virtual key: the left Shift is plain "Shift" while the right-hand Ctrl
// and Alt carry an R prefix.
TEST(MacroRecorder, NamesAreTheRecordersNames) {
    EXPECT_EQ(MacroRecorder::KeyNameOf('A'), u"A");
    EXPECT_EQ(MacroRecorder::KeyNameOf(160), u"Shift");
    EXPECT_EQ(MacroRecorder::KeyNameOf(163), u"RCtrl");
    EXPECT_EQ(MacroRecorder::KeyNameOf(165), u"RAlt");
    EXPECT_EQ(MacroRecorder::KeyNameOf(144), u"Num Lock");
    EXPECT_EQ(MacroRecorder::KeyNameOf(19), u"Pause");
    EXPECT_FALSE(MacroRecorder::KeyNameOf(103).IsEmpty());
}

// Letters run from 0x04 to 0x1D as 'A' to 'Z' and digits from 0x1E to 0x27 as '1' through '0';
// usages with no virtual key, such as 0, 0xA5 and 1000, give 0.
TEST(MacroRecorder, UsagesGiveTheVirtualKeysOfTheirPositions) {
    struct UsageVk {
        unsigned usage;
        int vk;
    };
    const UsageVk cases[] = {
        {0x04, 'A'}, {0x1D, 'Z'}, {0x1E, '1'}, {0x27, '0'}, {0x28, 13},  {0x29, 27},  {0x2C, 32},  {0x33, 186},
        {0x38, 191}, {0x3A, 112}, {0x45, 123}, {0x46, 44},  {0x48, 19},  {0x49, 45},  {0x4C, 46},  {0x4F, 39},
        {0x52, 38},  {0x53, 144}, {0x54, 111}, {0x55, 106}, {0x58, 108}, {0x59, 97},  {0x5F, 103}, {0x62, 96},
        {0x63, 110}, {0x64, 226}, {0x65, 93},  {0xE0, 162}, {0xE1, 160}, {0xE2, 164}, {0xE3, 91},  {0xE4, 163},
        {0xE5, 161}, {0xE6, 165}, {0xE7, 92},  {127, 173},  {128, 175},  {129, 174},  {258, 176},  {261, 179},
        {270, 166},  {0, 0},      {0xA5, 0},   {1000, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(MacroRecorder::VirtualKeyOfUsage(c.usage), c.vk) << "usage " << c.usage;
}

// Presses and releases keys (A, B, C ...) until the recorder reports the
// limit; with holdShift, Shift is held down first and through all of it.
void TypeUntilFull(Recording& r, bool holdShift) {
    // A Shift held from the start must itself be recorded, so that Stop has a key-up to add for
    // it.
    if (holdShift) {
        EXPECT_EQ(r.recorder.OnKey(kUsageLShift, true, false), Result::Added);
    }
    // 200 presses, or 400 events, is far more than the limit allows, so falling out of the loop
    // means the limit was never reported.
    for (unsigned i = 0; i < 200; ++i) {
        // Cycles through A to Z, so a key is pressed again only after its previous release.
        const unsigned usage = kUsageA + i % 26;
        // The limit may be reported on either a down or an up, so both events are checked and the
        // first report ends the typing.
        if (r.recorder.OnKey(usage, true, false) == Result::LimitReached) return;
        if (r.recorder.OnKey(usage, false, false) == Result::LimitReached) return;
    }
    ADD_FAILURE() << "no limit";
}

// Worked example for the held key: Shift down, 38 full presses and a 39th down make 78 steps, and
// Stop adds that key's up and Shift's up to reach 80.
TEST(MacroRecorder, TheLimitLeavesRoomForTheClosingKeyUps) {
    struct LimitCase {
        const char* name;
        int startCount;
        bool holdShift;
        size_t wantSteps;  // recorded before Stop
        size_t wantTotal;  // with the closing key-ups
    };
    const LimitCase cases[] = {
        // 39 presses, then the 40th down is the one that fills it: its up
        // closes the macro at exactly 80.
        {"an empty macro", 0, false, 79, 80},
        {"an odd count", 1, false, 77, 78},
        // Shift held all along: its up is kept for the end.
        {"a key held through the recording", 0, true, 78, 80},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        Recording r;
        r.recorder.Start(c.startCount, 2, 0);
        TypeUntilFull(r, c.holdShift);
        EXPECT_EQ(r.sink.steps.size(), c.wantSteps) << Describe(r.sink.steps);
        r.recorder.Stop();
        ASSERT_EQ(r.sink.steps.size(), c.wantTotal) << Describe(r.sink.steps);
        // The existing steps plus everything recorded, closing key-ups included, must fit within
        // kStepLimit, so the limit is at least 80.
        EXPECT_LE(static_cast<int>(c.wantTotal) + c.startCount, MacroRecorder::kStepLimit);
        // Every key pressed is released by the end.
        std::vector<int> held;
        // Each up removes one earlier down of the same key, so anything left over was pressed and
        // never released in the recorded steps.
        for (const auto& s : r.sink.steps) {
            if (s.type == kDown) held.push_back(s.value);
            if (s.type == kUp) held.erase(std::find(held.begin(), held.end(), s.value));
        }
        EXPECT_TRUE(held.empty());
        EXPECT_EQ(r.sink.steps.back().type, kUp);
        // Stop clears the recorder's own list of held keys as well as writing their key-ups.
        EXPECT_TRUE(r.recorder.HeldKeys().empty());
    }
}

// A macro that already holds 79 steps has no room for even one more down and up pair, while 78
// still does.
TEST(MacroRecorder, AFullMacroRecordsNothing) {
    for (int count : {79, 80, 120}) {
        SCOPED_TRACE(count);
        EXPECT_FALSE(MacroRecorder::HasRoom(count));
        Recording r;
        r.recorder.Start(count, 1, 0);
        // The very first key is refused with LimitReached, and no step is appended for it.
        EXPECT_EQ(r.recorder.OnKey(kUsageA, true, false), Result::LimitReached);
        r.recorder.Stop();
        EXPECT_TRUE(r.sink.steps.empty());
    }
    EXPECT_TRUE(MacroRecorder::HasRoom(78));
    EXPECT_TRUE(MacroRecorder::HasRoom(0));
}

// The clock runs Ctrl at 1000, Shift at 1050, A at 1100, B down at 1120 and B up at 1130, so the
// delays are 50, 50, 20 and 10; B's up then waits the 300 ms before Stop.
TEST(MacroRecorder, StopReleasesTheHeldKeysLastPressedFirst) {
    Recording r;
    r.recorder.Start(0, 1, 0);
    r.Play({{kUsageLCtrl, true},
            {kUsageLShift, true, 50},
            {kUsageA, true, 50},
            {kUsageB, true, 20},
            {kUsageB, false, 10}});
    // B was released, which leaves Ctrl, Shift and A held.
    EXPECT_EQ(r.recorder.HeldKeys().size(), 3u);
    r.now += 300;
    // Stop releases the held keys in reverse order of pressing, A then Shift then Ctrl, and these
    // closing key-ups carry no delay of their own.
    r.recorder.Stop();
    const std::vector<StepWant> want = {{kDown, 162, 50}, {kDown, 160, 50}, {kDown, 'A', 20}, {kDown, 'B', 10},
                                        {kUp, 'B', 300},  {kUp, 'A', 0},    {kUp, 160, 0},    {kUp, 162, 0}};
    ASSERT_EQ(r.sink.steps.size(), want.size()) << Describe(r.sink.steps);
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        EXPECT_EQ(r.sink.steps[i].type, want[i].type);
        EXPECT_EQ(r.sink.steps[i].value, want[i].vk);
        EXPECT_EQ(r.sink.steps[i].delay, want[i].delay);
    }
    // Closing key-ups get the same names as recorded ones.
    EXPECT_EQ(r.sink.steps[5].name, u"A");
    EXPECT_EQ(r.sink.steps[6].name, u"Shift");
    // Idempotent.
    r.recorder.Stop();
    EXPECT_EQ(r.sink.steps.size(), want.size());
    EXPECT_FALSE(r.recorder.Recording());
}

// Fixed delays are held to the range 0 to 31000, the same ceiling as recorded waits.
TEST(MacroRecorder, TheFixedDelayIsClamped) {
    for (const auto& [given, want] : std::vector<std::pair<int, int>>{{-5, 0}, {40000, 31000}, {0, 0}}) {
        SCOPED_TRACE(given);
        Recording r;
        r.recorder.Start(0, 3, given);
        r.Play({{kUsageA, true}, {kUsageA, false}});
        ASSERT_EQ(r.sink.steps.size(), 2u);
        EXPECT_EQ(r.sink.steps[0].delay, want);
    }
}

// The sink already holds one step and Start is told the macro has 1, so the recorder must not
// treat that step as its own when the first event arrives after 500 ms.
TEST(MacroRecorder, ARecordingAppendedToStepsSetsNoDelayOnTheirLastStep) {
    Recording r;
    r.sink.steps.push_back({u"X", kUp, 'X', 0});
    r.recorder.Start(1, 3, 40);
    r.Play({{kUsageA, true, 500}});
    EXPECT_EQ(r.sink.steps[0].delay, 0);
    // StepCount includes the starting count: 1 existing plus the new down gives 2.
    EXPECT_EQ(r.recorder.StepCount(), 2);
}

}  // namespace

// The second firmware family's commands: their bytes on the edge cases,
// and whole sequences decoded by the simulated firmware.
#include <gtest/gtest.h>

#include "device/commands/MacroTiming.h"
#include "device/commands/SecondFamilyCommands.h"
#include "tests/device/CmdTestSupport.h"

using namespace device;
using namespace device::commands;
using cmdtest::Bench;
using cmdtest::Bytes;

namespace {

// In the decoded macros below, A turns up as key 0x04 and B as key 0x05.
constexpr int kVkA = 0x41, kVkB = 0x42;

}  // namespace

// The cases pin the encoding at its edges. Release sets bit 0x80 (a 10 ms release gives 0x81).
// Zero, negative and 11 ms presses give 0x01. 40000 ms saturates at 0x7F.
TEST(CmdSecondTest, TimingBytes) {
    struct Case {
        bool release;
        int ms;
        uint8_t expected;
    } cases[] = {{true, 10, 0x81},  {false, 100, 0x0A}, {false, 500, 0x2A}, {false, 5000, 0x65}, {false, 40000, 0x7F},
                 {false, -5, 0x01}, {true, -5, 0x80},   {false, 0, 0x01},   {false, 2000, 0x34}, {false, 11, 0x01}};
    for (const Case& c : cases)
        EXPECT_EQ(EncodeMacroTiming(c.release, c.ms), c.expected) << c.ms << (c.release ? " release" : " press");
}

TEST(CmdSecondTest, RemapSlotBytesAndDecodedSlot) {
    Bench bench;
    // Bench.Assign takes a key, an assignment type and a value; these three calls set up a remap,
    // a disabled key and a macro.
    bench.Assign(0x04, 2, 0x05);
    bench.Assign(0x06, 1, 1);  // disabled: remapped to code 1
    bench.Assign(0x07, 3, 9);  // plays a macro: clears the remap slot
    SecondFamilyCommands commands(bench.manager, bench.store);
    // Slots are 1-based in the report and 0-based in the simulated state, so slot 3 lands in
    // remapSlots[2].
    commands.WriteRemapSlot(bench.context, 0x04, 3);
    commands.WriteRemapSlot(bench.context, 0x06, 5);
    auto sent = bench.Sent();
    ASSERT_EQ(sent.size(), 2u);
    // Only the first report's bytes are checked; the second report writes key 0x06 with target 1
    // into slot 5.
    EXPECT_EQ(sent[0], Bytes({0x07, 0xFA, 0x01, 0x03, 0x04, 0x01, 0x05, 0x01}));
    auto state = bench.State();
    EXPECT_EQ(state.remapSlots[2], (sim::SimRemapSlot{4, 5}));
    EXPECT_EQ(state.remapSlots[4], (sim::SimRemapSlot{6, 1}));
    // Key 0x07 plays a macro, so writing it to slot 3 empties that slot instead of remapping it.
    commands.WriteRemapSlot(bench.context, 0x07, 3);
    EXPECT_EQ(bench.State().remapSlots[2], (sim::SimRemapSlot{0, 0}));
    FeatureBlock block{};
    int answered = 0;
    // The table arrives in four replies.
    ASSERT_TRUE(commands.ReadSlotTable(block, &answered));
    EXPECT_EQ(answered, 4);
    // Remap slot n sits at index 13+n, so slot 5 is index 18 and holds key 0x06; slot 3, at index
    // 16, was emptied above.
    EXPECT_EQ(block[14 + 4], 6);
    EXPECT_EQ(block[14 + 2], 0);
}

TEST(CmdSecondTest, ClearingAMacroSlotSends28Reports) {
    Bench bench;
    SecondFamilyCommands commands(bench.manager, bench.store);
    ASSERT_TRUE(commands.UploadMacroSlot(bench.context, 0x10, 3, 7, 1));  // fill slot 3 first
    EXPECT_EQ(bench.State().macroSlots[2].key, 0x10);
    // Clears the log so that Sent() holds only the clearing sequence.
    bench.board->ClearLog();
    // With zero in both last arguments, this empties slot 2 (index 1), while slot 3 keeps key
    // 0x10.
    ASSERT_TRUE(commands.UploadMacroSlot(bench.context, 0x10, 2, 0, 0));
    auto sent = bench.Sent();
    ASSERT_EQ(sent.size(), 28u);
    EXPECT_EQ(sent[0], Bytes({0x07, 0xF1, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00}));
    // After the start report, the other 27 reports are all zero past the leading 0x07.
    for (size_t i = 1; i < sent.size(); ++i) EXPECT_EQ(sent[i], Bytes({0x07, 0, 0, 0, 0, 0, 0, 0})) << i;
    auto state = bench.State();
    EXPECT_EQ(state.macroSlots[1].key, 0);
    EXPECT_TRUE(state.macroSlots[1].events.empty());
    EXPECT_EQ(state.macroSlots[2].key, 0x10);
    EXPECT_EQ(state.rejectedReports, 0);
    // The pauses keep their meaning: 28 gaps of 16 ms at least.
    auto log = bench.board->Log();
    // The 28 reports span 27 intervals, so at least 27 × 16 = 432 ms must pass between the first
    // and the last.
    EXPECT_GE(log.back().time - log.front().time, std::chrono::milliseconds(27 * 16));
}

TEST(CmdSecondTest, MacroImageCarriesPresetsAndUserMacros) {
    Bench bench;
    SecondFamilyCommands commands(bench.manager, bench.store);
    // Built-in id 13 yields a fixed event list that ends with a zero at byte 16. Id 16 keeps the
    // key at byte 2 but leaves byte 4 zero, so no events follow.
    MacroImage preset = commands.BuildImage(bench.context, 0x3A, 5, 7, 13);
    EXPECT_EQ(std::vector<uint8_t>(preset.begin(), preset.begin() + 16),
              Bytes({1, 5, 0x3A, 1, 0xE2, 0x01, 0x2C, 0x01, 0x1B, 0x01, 0x1B, 0x81, 0x2C, 0x81, 0xE2, 0x81}));
    EXPECT_EQ(preset[16], 0);
    MacroImage unknown = commands.BuildImage(bench.context, 0x3A, 5, 7, 16);
    EXPECT_EQ(unknown[2], 0x3A);
    EXPECT_EQ(unknown[4], 0);

    // 100 key steps and delays: only press and release become events, 82 fit.
    std::vector<std::array<int, 3>> steps;
    // Each round is a press, a delay and a release of A, giving 300 steps in all. The 200 presses
    // and releases become two-byte events starting at byte 4, with event k at byte 4 + 2k. The
    // 82nd event therefore sits at byte 166, and byte 168 is left zero.
    for (int i = 0; i < 100; ++i) {
        steps.push_back({2, kVkA, 100});
        steps.push_back({1, 0, 500});
        steps.push_back({3, kVkA, 10});
    }
    const int id = bench.AddMacro(260, steps);
    MacroImage image = commands.BuildImage(bench.context, 0x3B, 1, 3, id);
    // AddMacro's first argument (the play count, as playTimes shows further down) is stored in one
    // byte: 260 & 0xFF is 4.
    EXPECT_EQ(image[3], 260 & 0xFF);
    EXPECT_EQ(image[4], 0x04);
    // Timing bytes come from each key step's own time: 0x0A is a 100 ms press and 0x81 a 10 ms
    // release, while the 500 ms delay step leaves no mark.
    EXPECT_EQ(image[5], 0x0A);
    EXPECT_EQ(image[6], 0x04);
    EXPECT_EQ(image[7], 0x81);
    EXPECT_EQ(image[4 + 2 * 81], 0x04);
    EXPECT_EQ(image[168], 0);
    // A missing macro clears the slot.
    MacroImage missing = commands.BuildImage(bench.context, 0x3B, 1, 3, 9999);
    // Id 9999 was never added, so the key byte is zero.
    EXPECT_EQ(missing[2], 0);
}

TEST(CmdSecondTest, LightModeWiredAndWireless) {
    {
        Bench bench;
        bench.AddLight(4, 5, 3, 0, 0xFF8040, 2);
        SecondFamilyCommands commands(bench.manager, bench.store);
        ASSERT_TRUE(commands.SetLightMode(bench.context));
        auto sent = bench.Sent();
        ASSERT_EQ(sent.size(), 1u);
        // The report is 0x07 0xF7 followed by the six bytes the simulator stores as lightSecond.
        EXPECT_EQ(sent[0], Bytes({0x07, 0xF7, 0x03, 0x02, 0x40, 0x80, 0x04, 0xFF}));
        EXPECT_EQ(bench.State().lightSecond, Bytes({0x03, 0x02, 0x40, 0x80, 0x04, 0xFF}));
    }
    struct Case {
        int mode;
        int connection;
        std::vector<uint8_t> expected;  // mode-1 ci dir sp br opt
    } cases[] = {
        {9, kConnWired, Bytes({8, 2, 1, 3, 4, 6})},  // mode 9 keeps its speed over the cable
        {9, kConnReceiver, Bytes({8, 2, 1, 2, 4, 6})},
        {2, kConnBluetooth, Bytes({1, 2, 1, 2, 4, 6})},  // option list selection
    };
    // Each case runs on a fresh K87 bench over the given connection, with option index 6, which
    // shows up as the sixth byte. Mode 9's two rows differ only in the fourth byte: 3 over the
    // cable and 2 over the receiver.
    for (const Case& c : cases) {
        Bench bench("k87", c.connection);
        bench.AddLight(c.mode, 5, 3, 1, 0, 2, 0x100);
        bench.context.optionIndex = 6;
        SecondFamilyCommands commands(bench.manager, bench.store);
        ASSERT_TRUE(commands.SetLightMode(bench.context));
        auto state = bench.State();
        EXPECT_EQ(state.lightSecond, c.expected) << c.mode << " " << c.connection;
        EXPECT_EQ(state.rejectedReports, 0);
    }
    // No record: nothing is sent.
    Bench bench;
    SecondFamilyCommands commands(bench.manager, bench.store);
    EXPECT_FALSE(commands.SetLightMode(bench.context));
    EXPECT_TRUE(bench.Sent().empty());
}

TEST(CmdSecondTest, SingleKeyKeepsItsSlot) {
    Bench bench;
    FeatureBlock table{};
    // Layout of the slot table: macro slots sit at indexes 1-13 and remap slot n at 13+n. Here
    // remap slot 1 holds key 0x20, remap slot 4 holds key 0x04 and macro slot 1 holds key 0x30.
    table[14 + 0] = 0x20;
    table[14 + 3] = 0x04;  // key 04 already in remap slot 4
    table[1] = 0x30;       // macro slot 1 taken
    bench.board->SetSlotTable(table);
    bench.Assign(0x04, 2, 0x2C);
    bench.Assign(0x05, 7, 2);
    SecondFamilyCommands commands(bench.manager, bench.store);
    bench.context.singleKey = true;
    bench.context.singleKeyCode = 0x04;
    auto result = commands.WriteKeyAssignments(bench.context);
    EXPECT_TRUE(result.sent);
    auto sent = bench.Sent();
    ASSERT_FALSE(sent.empty());
    // Remap slot 2 is the first free one, yet byte 3 names slot 4, where key 0x04 already sat.
    EXPECT_EQ(sent.back(), Bytes({0x07, 0xFA, 0x01, 0x04, 0x04, 0x01, 0x2C, 0x01}));
    // A macro key takes the first free macro slot.
    bench.context.singleKeyCode = 0x05;
    // Key 0x05's preset takes macro slot 2 (index 1), because slot 1 is held by key 0x30; the
    // preset decodes to four events.
    commands.WriteKeyAssignments(bench.context);
    auto state = bench.State();
    EXPECT_EQ(state.macroSlots[1].key, 0x05);
    EXPECT_EQ(state.macroSlots[1].events.size(), 4u);
    EXPECT_EQ(state.macroSlots[0].key, 0x30);
    // A key that lost its assignment is cleared where it was.
    KeyAssignmentRecord none;
    none.profile = bench.profile;
    none.keyCode = 0x05;
    none.macroType = 0;
    // Saving a record with macro type 0 for key 0x05 replaces its preset assignment.
    bench.store.SaveKeyAssignment(none);
    commands.WriteKeyAssignments(bench.context);
    EXPECT_EQ(bench.State().macroSlots[1].key, 0);
}

TEST(CmdSecondTest, SingleKeyMovingBetweenTablesLeavesTheOther) {
    // Key 04 goes remap -> preset -> user macro -> disabled -> default; the
    // board must hold it in one table at a time, and each step sends only
    // that key's slots: 1 remap report, 28 per macro image.
    Bench bench;
    FeatureBlock table{};
    table[14 + 0] = 0x20;  // another key's remap and macro stay untouched
    table[1] = 0x30;
    bench.board->SetSlotTable(table);
    // A two-step user macro: press A, then release A.
    const int macro = bench.AddMacro(1, {{2, kVkA, 10}, {3, kVkA, 10}});
    struct Step {
        int type, value;
        int remapReports, macroReports;
        int remapSlot, macroSlot;  // where the key is afterwards (1-based, 0 = nowhere)
    } steps[] = {
        {2, 0x2C, 1, 0, 2, 0}, {7, 2, 1, 28, 0, 2}, {3, macro, 0, 28, 0, 2}, {1, 1, 1, 28, 2, 0}, {0, 0, 1, 0, 0, 0},
    };
    SecondFamilyCommands commands(bench.manager, bench.store);
    bench.context.singleKey = true;
    bench.context.singleKeyCode = 0x04;
    // Each row gives the assignment type and value, the remap and macro report counts expected,
    // and the 1-based slots the key ends in. Slot 1 of each table belongs to another key, so key
    // 0x04 lands in slot 2. For example, the disabled row sends one remap report into slot 2 plus
    // 28 reports emptying macro slot 2.
    for (const Step& step : steps) {
        bench.Assign(0x04, step.type, step.value);
        // The log is cleared at each step, so the counts below cover only that step.
        bench.board->ClearLog();
        const KeyWriteResult result = commands.WriteKeyAssignments(bench.context);
        EXPECT_TRUE(result.Ok()) << step.type;
        int remaps = 0, macros = 0;
        for (const auto& report : bench.Sent()) {
            // The second byte identifies the report: 0xFA is a remap, 0xF1 a macro start and 0x00
            // a macro continuation; each bool adds 0 or 1.
            remaps += report[1] == 0xFA;
            macros += report[1] == 0xF1 || report[1] == 0x00;
        }
        EXPECT_EQ(remaps, step.remapReports) << "type " << step.type;
        EXPECT_EQ(macros, step.macroReports) << "type " << step.type;
        const FeatureBlock held = bench.board->SlotTable();
        // Comparing two bools requires key 0x04 to be in the expected slot and in no other; remap
        // slot n is held[13+n] and macro slot n is held[n].
        for (size_t slot = 1; slot <= 10; ++slot)
            EXPECT_EQ(held[13 + slot] == 0x04, static_cast<int>(slot) == step.remapSlot)
                << "type " << step.type << " remap " << slot;
        for (size_t slot = 1; slot <= 13; ++slot)
            EXPECT_EQ(held[slot] == 0x04, static_cast<int>(slot) == step.macroSlot)
                << "type " << step.type << " macro " << slot;
        EXPECT_EQ(held[14], 0x20);
        EXPECT_EQ(held[1], 0x30);
        EXPECT_EQ(bench.State().rejectedReports, 0);
    }
}

TEST(CmdSecondTest, WholeProfileEndToEnd) {
    Bench bench;
    FeatureBlock stale{};
    stale[13] = 0x50;      // slot 13 held from before
    stale[14 + 9] = 0x51;  // remap slot 10 held from before
    // Neither stale key has an assignment, so the whole-profile write must empty macro slot 13 and
    // remap slot 10.
    bench.board->SetSlotTable(stale);
    // The macro plays 3 times. The 400 ms delay step yields no event, and the 500 ms release of A
    // becomes 0xAA, which is the release bit 0x80 over 0x2A.
    const int macro = bench.AddMacro(3, {{2, kVkA, 100}, {1, 0, 400}, {3, kVkA, 500}, {2, kVkB, 5000}, {3, kVkB, 10}});
    bench.Assign(0x04, 2, 0x05);   // remap
    bench.Assign(0x06, 1, 1);      // disabled
    bench.Assign(0x07, 3, macro);  // user macro
    bench.Assign(0x08, 7, 2);      // Ctrl+C
    bench.Assign(0x09, 0, 0);      // nothing: skipped
    SecondFamilyCommands commands(bench.manager, bench.store);
    auto result = commands.WriteKeyAssignments(bench.context);
    // Two macros (keys 0x07 and 0x08) and two remaps (0x04, and 0x06 written as target 1) are
    // written; key 0x09 counts toward neither.
    EXPECT_TRUE(result.sent);
    EXPECT_EQ(result.macrosWritten, 2);
    EXPECT_EQ(result.remapsWritten, 2);
    auto state = bench.State();
    EXPECT_EQ(state.remapSlots[0], (sim::SimRemapSlot{0x04, 0x05}));
    EXPECT_EQ(state.remapSlots[1], (sim::SimRemapSlot{0x06, 0x01}));
    EXPECT_EQ(state.remapSlots[9], (sim::SimRemapSlot{0, 0}));
    EXPECT_EQ(state.macroSlots[0].key, 0x07);
    EXPECT_EQ(state.macroSlots[0].playTimes, 3);
    EXPECT_EQ(state.macroSlots[0].events,
              (std::vector<std::pair<int, int>>{{0x04, 0x0A}, {0x04, 0xAA}, {0x05, 0x65}, {0x05, 0x81}}));
    EXPECT_EQ(state.macroSlots[1].key, 0x08);
    EXPECT_EQ(state.macroSlots[1].events,
              (std::vector<std::pair<int, int>>{{0xE0, 0x01}, {0x06, 0x01}, {0x06, 0x81}, {0xE0, 0x81}}));
    EXPECT_EQ(state.macroSlots[12].key, 0);
    EXPECT_EQ(state.rejectedReports, 0);
    // Over the receiver nothing is written.
    Bench wireless("k87", kConnReceiver);
    SecondFamilyCommands other(wireless.manager, wireless.store);
    EXPECT_FALSE(other.WriteKeyAssignments(wireless.context).sent);
    EXPECT_TRUE(wireless.Sent().empty());
}

TEST(CmdSecondTest, WholeProfileStopsAtTheLastSlots) {
    Bench bench;
    // Since i stays below 15, i % 15 is just i, so the preset values run from 1 to 15. Fifteen
    // macro keys meet 13 macro slots, and twelve remaps meet 10 remap slots.
    for (int i = 0; i < 15; ++i) bench.Assign(0x04 + i, 7, 1 + i % 15);
    for (int i = 0; i < 12; ++i) bench.Assign(0x20 + i, 2, 0x04 + i);
    SecondFamilyCommands commands(bench.manager, bench.store);
    auto result = commands.WriteKeyAssignments(bench.context);
    EXPECT_EQ(result.macrosWritten, 13);
    EXPECT_EQ(result.macrosSkipped, 2);
    EXPECT_EQ(result.remapsWritten, 10);
    EXPECT_EQ(result.remapsSkipped, 2);
    auto state = bench.State();
    EXPECT_EQ(state.rejectedReports, 0);
    // The last slots hold the 13th macro key and the 10th remap key in assignment order; the two
    // extras of each kind are counted as skipped.
    EXPECT_EQ(state.macroSlots[12].key, 0x04 + 12);
    EXPECT_EQ(state.remapSlots[9].key, 0x20 + 9);
}

TEST(CmdSecondTest, SyncActsOnlyOnACompleteTableOfTheSecondFamily) {
    Bench bench;
    FeatureBlock table{};
    // The board holds key 0x07 in macro slot 1 and key 0x04 in remap slot 1; the store also has
    // key 0x08, which the board does not hold.
    table[1] = 0x07;
    table[14] = 0x04;
    bench.board->SetSlotTable(table);
    bench.Assign(0x04, 2, 5);
    bench.Assign(0x07, 7, 1);
    bench.Assign(0x08, 2, 6);
    SecondFamilyCommands commands(bench.manager, bench.store);
    auto count = [&] {
        std::vector<KeyAssignmentRecord> list;
        return bench.store.ListKeyAssignments(bench.profile, 0, list);
    };
    // A flaky link: two replies of four.
    bench.board->AnswerFeatureGets(2);
    // The table needs four replies; with only two, sync fails and the store keeps all three
    // records.
    EXPECT_FALSE(commands.SyncSlotTableToStore(bench.context, 201));
    EXPECT_EQ(count(), 3);
    // -1 lets every request be answered again.
    bench.board->AnswerFeatureGets(-1);
    // A first-family board of type 200 is not asked.
    EXPECT_FALSE(commands.SyncSlotTableToStore(bench.context, 200));
    EXPECT_EQ(count(), 3);
    // A complete read from a type-201 board drops key 0x08 from the store and keeps the two keys
    // the board holds.
    EXPECT_TRUE(commands.SyncSlotTableToStore(bench.context, 201));
    KeyAssignmentRecord record;
    EXPECT_EQ(count(), 2);
    EXPECT_FALSE(bench.store.GetKeyAssignment(bench.profile, 0, 0x08, record));
    EXPECT_TRUE(bench.store.GetKeyAssignment(bench.profile, 0, 0x07, record));
}

TEST(CmdSecondTest, ResetMusicAndRefusedReports) {
    // Runs over the cable and over Bluetooth. Each reset must reach the board once and empty the
    // macro slot set up here.
    for (int mode : {kConnWired, kConnBluetooth}) {
        Bench bench("k87", mode);
        FeatureBlock table{};
        table[1] = 0x07;
        bench.board->SetSlotTable(table);
        SecondFamilyCommands commands(bench.manager, bench.store);
        EXPECT_TRUE(commands.FactoryReset());
        auto state = bench.State();
        EXPECT_EQ(state.resets, 1) << mode;
        EXPECT_EQ(state.macroSlots[0].key, 0);
        EXPECT_EQ(state.rejectedReports, 0);
    }
    Bench bench;
    SecondFamilyCommands commands(bench.manager, bench.store);
    EXPECT_TRUE(commands.SendMusicLevel(2, 77));
    // Level 77 lands in the last byte and the first argument, 2, in byte 5; the bytes in between
    // are fixed.
    EXPECT_EQ(bench.Sent().back(), Bytes({0x07, 0x23, 0x45, 0x67, 0x89, 0x02, 0x00, 77}));
    EXPECT_EQ(bench.State().musicLevel, 77);
    // Out of range and unknown reports are counted and change nothing.
    const FeatureReport bad[] = {{7, 0xFA, 1, 11, 4, 1, 5, 1},  // remap slot 11
                                 {7, 0xFA, 2, 1, 4, 1, 5, 1},   // wrong marker
                                 {7, 0xF1, 1, 14},              // macro slot 14
                                 {7, 0x00, 1, 2, 3, 4, 5, 6},   // continuation without start
                                 {7, 0x55}};
    // These are sent straight through the manager, bypassing the command layer, so only the
    // simulator's own checks apply.
    for (const FeatureReport& report : bad) bench.manager.SendFeature(report);
    auto state = bench.State();
    EXPECT_EQ(state.rejectedReports, 5);
    EXPECT_EQ(state.remapSlots[0], (sim::SimRemapSlot{0, 0}));
}

TEST(CmdSecondTest, AnIncompleteSlotTableWritesNothing) {
    // The board holds key 0x30 in remap slot 1; the table read loses its
    // last replies, which would read as free slots.
    Bench bench;
    FeatureBlock held{};
    held[14] = 0x30;
    bench.board->SetSlotTable(held);
    bench.Assign(0x04, 2, 0x05);
    bench.Assign(0x30, 2, 0x06);
    // 0, 2 and 3 replies are each short of the four that a full table takes.
    for (int answered : {0, 2, 3}) {
        bench.board->ClearLog();
        bench.board->AnswerFeatureGets(answered);
        // Fresh commands are built each round, over the same bench and store.
        SecondFamilyCommands commands(bench.manager, bench.store);
        for (bool single : {false, true}) {
            bench.context.singleKey = single;
            bench.context.singleKeyCode = 0x04;
            const KeyWriteResult result = commands.WriteKeyAssignments(bench.context);
            EXPECT_FALSE(result.sent);
            // The whole-profile write reports how many replies it got; the single-key write
            // reports none.
            EXPECT_EQ(result.slotTableReplies, single ? 0 : answered);
        }
        // No remap or macro report may follow a short table read, so the board keeps key 0x30 in
        // remap slot 1.
        for (const auto& report : bench.Sent()) EXPECT_EQ(report[1], 0xFB) << "only the table request went out";
        EXPECT_EQ(bench.board->SlotTable()[14], 0x30);
    }
}

TEST(CmdSecondTest, EveryFailedSlotIsNamed) {
    Bench bench;
    bench.Assign(0x04, 2, 0x05);
    bench.Assign(0x05, 2, 0x06);
    bench.Assign(0x06, 7, 2);
    // The board refuses remap slot 2 and the fifth report of every macro image.
    int macroReports = 0;
    // The filter returns false to refuse a report. Feature sets for remap slot 2 are refused. For
    // macros, a counter restarts at each 0xF1 start report, so the fifth report of each image is
    // refused. Other report kinds pass.
    bench.board->SetRequestFilter([&](const sim::SimReport& r) {
        if (r.kind != sim::SimReportKind::FeatureSet) return true;
        if (r.bytes[1] == 0xFA) return r.bytes[3] != 2;
        if (r.bytes[1] == 0xF1) macroReports = 0;
        return ++macroReports != 5;
    });
    SecondFamilyCommands commands(bench.manager, bench.store);
    const KeyWriteResult result = commands.WriteKeyAssignments(bench.context);
    EXPECT_TRUE(result.sent);
    EXPECT_FALSE(result.Ok());
    // Key 0x05 was the second remap, so it got slot 2; key 0x06's preset went to macro slot 1.
    EXPECT_EQ(DescribeFailedSlots(result.failures), "remap slot 2 (key 0x05), macro slot 1 (key 0x06)");
    // The sequence went on past the failures.
    EXPECT_EQ(bench.State().remapSlots[0].target, 0x05);
    // Lighting and reset report their failed reports too.
    bench.board->SetRequestFilter([](const sim::SimReport&) { return false; });
    // With every report refused, lighting, reset and the firmware version query each return false.
    bench.AddLight(2, 3, 3, 0, 0);
    EXPECT_FALSE(commands.SetLightMode(bench.context));
    EXPECT_FALSE(commands.FactoryReset());
    int version = 0;
    EXPECT_FALSE(commands.QueryFirmwareVersion(version));
}

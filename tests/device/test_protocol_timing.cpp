// The simulated firmware decodes as strictly as a board: connection modes,
// lighting ranges, chunk framing, uploads cut short; and the pauses the
// host leaves before each report, as the board measured them. Also the
// table edges past byte 255.
#include <gtest/gtest.h>

#include "device/commands/FirstFamilyCommands.h"
#include "device/commands/SecondFamilyCommands.h"
#include "tests/device/CmdTestSupport.h"

using namespace device;
using namespace device::commands;
using cmdtest::Bench;

namespace {

constexpr int kVkA = 0x41;
// sleep_until never wakes early; the board's clock and the host's are one.
constexpr double kClockSlackMs = 0.5;

std::vector<sim::SimReport> Writes(const Bench& bench) {
    std::vector<sim::SimReport> out;
    for (const auto& report : bench.board->Log())
        if (report.kind != sim::SimReportKind::FeatureGet) out.push_back(report);
    return out;
}

OutputReport Output(std::initializer_list<int> bytes) {
    OutputReport report{};
    size_t i = 0;
    for (int b : bytes) report[i++] = static_cast<uint8_t>(b);
    return report;
}

FeatureReport Feature(std::initializer_list<int> bytes) {
    FeatureReport report{};
    size_t i = 0;
    for (int b : bytes) report[i++] = static_cast<uint8_t>(b);
    return report;
}

}  // namespace

TEST(SimStrictTest, EachConnectionTakesOnlyItsFraming) {
    {
        Bench wired("k87", kConnWired);
        OutputData data{0xBB, 0xAA, 0x99, 0x88, 0xAA, 0x01, 0x00, 0x00, 0x01, 0x02, 0x00};
        EXPECT_TRUE(wired.manager.WriteReportPadded(data));  // delivered, but the board refuses it
        EXPECT_EQ(wired.State().rejectedReports, 1);
        EXPECT_TRUE(wired.State().lightSecond.empty());
    }
    for (int mode : {kConnReceiver, kConnBluetooth}) {
        Bench wireless("k87", mode);
        EXPECT_TRUE(wireless.manager.SendFeature(Feature({7, 0xF7, 0x01, 0, 0, 1, 2, 0})));
        EXPECT_TRUE(wireless.manager.SendFeature(Feature({7, 0xFA, 0x01, 1, 0x04, 0x01, 0x05, 0x01})));
        const auto state = wireless.State();
        EXPECT_EQ(state.rejectedReports, 2) << mode;
        EXPECT_TRUE(state.lightSecond.empty());
        EXPECT_EQ(state.remapSlots[0].key, 0);
        int version = 0;  // the version query still answers
        EXPECT_TRUE(wireless.manager.QueryFirmwareVersion(version));
    }
}

TEST(SimStrictTest, LightingFieldsOutOfRangeAreRefused) {
    struct Case {
        std::array<int, 6> fields;  // mode-1 ci dir sp br opt
        bool accepted;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0}, true},          {{19, 15, 3, 4, 4, 15}, true},
        {{20, 0, 0, 0, 0, 0}, false},        {{0, 16, 0, 0, 0, 0}, false},
        {{0, 0, 4, 0, 0, 0}, false},         {{0, 0, 0, 5, 0, 0}, false},
        {{0, 0, 0, 0, 5, 0}, false},         {{0, 0, 0, 0, 0, 16}, false},
        {{3, 0, 0xFF, 0x80, 4, 0x40}, true},  // single colour: the colour rides in dir, sp, opt
        {{8, 0, 0, 5, 0, 0}, true},           // mode 9 keeps its raw speed over the cable
    };
    for (const Case& c : cases) {
        Bench bench("k87");
        const auto& f = c.fields;
        bench.manager.SendFeature(Feature({7, 0xF7, f[0], f[1], f[2], f[3], f[4], f[5]}));
        const auto state = bench.State();
        EXPECT_EQ(state.rejectedReports, c.accepted ? 0 : 1) << f[0] << " " << f[3];
        EXPECT_EQ(state.lightSecond.empty(), !c.accepted);
    }
    // First family: the parameter form's speed and brightness, the mode number.
    Bench first("k104");
    first.manager.WriteReport(Output({0, 0x89, 0, 0x06, 1, 2, 3, 4}));  // speed 6
    first.manager.WriteReport(Output({0, 0x89, 0, 0x05, 1, 2, 3, 6}));  // brightness 6
    first.manager.WriteReport(Output({0, 0x88, 0, 0}));                 // mode 0
    EXPECT_EQ(first.State().rejectedReports, 3);
    first.manager.WriteReport(Output({0, 0x89, 0, 0x75, 1, 2, 3, 5}));
    EXPECT_EQ(first.State().lightFirstParams.size(), 5u);
}

TEST(SimStrictTest, FirstFamilyChunksKeepTheirFraming) {
    struct Case {
        int command, length, offset;
    } refused[] = {
        {0x8D, 60, 30},   // key table off its 60-byte steps
        {0x8D, 50, 0},    // not the declared length of the first chunk
        {0x8D, 60, 180},  // the last chunk holds 40
        {0x8B, 60, 420},  // colour table: the last holds 20
        {0x8E, 59, 30},   // macro chunk off its 59-byte steps
        {0x8E, 59, 59},   // a continuation without its start
    };
    for (const Case& c : refused) {
        Bench bench("k104");
        bench.manager.WriteReport(Output({0, c.command, c.length, c.offset & 0xFF, c.offset >> 8, 0}));
        EXPECT_EQ(bench.State().rejectedReports, 1) << c.command << " " << c.offset;
    }
}

TEST(SimStrictTest, AQueryInTheMiddleOfAnUploadDropsIt) {
    {
        // Second family: an image cut by a version query.
        Bench bench("k87");
        SecondFamilyCommands commands(bench.manager, bench.store);
        MacroImage image = BuildMacroImage(2, 0x30, 1, {{0x04, 0x01}, {0x04, 0x81}});
        auto reports = MacroImageReports(image);
        for (size_t i = 0; i < 10; ++i) bench.manager.SendFeature(reports[i]);
        int version = 0;
        bench.manager.QueryFirmwareVersion(version);
        for (size_t i = 10; i < reports.size(); ++i) bench.manager.SendFeature(reports[i]);
        const auto state = bench.State();
        EXPECT_EQ(state.macroSlots[1].key, 0);
        EXPECT_GE(state.rejectedReports, 1);
    }
    {
        // First family: a block cut by a version query is not kept.
        Bench bench("k104");
        std::vector<BlockStep> steps(40, BlockStep{2, 0x04, 10});
        auto reports = UserMacroReports(0, BuildMacroBlock(1, steps));
        ASSERT_EQ(reports.size(), 3u);
        bench.manager.WriteReport(reports[0]);
        int version = 0;
        bench.manager.QueryFirmwareVersion(version);
        bench.manager.WriteReport(reports[1]);
        bench.manager.WriteReport(reports[2]);
        const auto state = bench.State();
        EXPECT_EQ(state.userMacros.count(0), 0u);
        EXPECT_GE(state.rejectedReports, 1);
    }
}

TEST(ProtocolTimingTest, SecondFamilyPauses) {
    Bench bench("k87");
    FeatureBlock held{};
    held[1] = 0x30;   // macro slot 1
    held[14] = 0x31;  // remap slot 1
    bench.board->SetSlotTable(held);
    bench.Assign(0x04, 3, bench.AddMacro(1, {{2, kVkA, 10}, {3, kVkA, 10}}));
    bench.Assign(0x05, 2, 0x06);
    SecondFamilyCommands commands(bench.manager, bench.store);
    bench.board->ClearLog();
    ASSERT_TRUE(commands.WriteKeyAssignments(bench.context).Ok());
    const auto writes = Writes(bench);
    // Slot-table request, clear macro 1 (28), clear remap 1, macro (28), remap.
    ASSERT_EQ(writes.size(), 1u + 28 + 1 + 28 + 1);
    for (size_t i = 1; i < writes.size(); ++i) {
        const bool opensASlot = writes[i].bytes[1] != 0x00;  // F1 or FA: 16 ms before the slot, 16 before the report
        EXPECT_GE(writes[i].gapMs, (opensASlot ? 32 : 16) - kClockSlackMs) << "report " << i;
    }

    // A single key waits 100 ms after the slot-table read.
    bench.context.singleKey = true;
    bench.context.singleKeyCode = 0x05;
    bench.board->ClearLog();
    ASSERT_TRUE(commands.WriteKeyAssignments(bench.context).Ok());
    const auto single = Writes(bench);
    ASSERT_EQ(single.size(), 2u);
    EXPECT_GE(single[1].gapMs, 100 + 16 - kClockSlackMs);

    // A factory reset leaves 100 ms before whatever comes next.
    ASSERT_TRUE(commands.FactoryReset());
    int version = 0;
    bench.manager.QueryFirmwareVersion(version);
    const auto afterReset = Writes(bench);
    EXPECT_GE(afterReset.back().gapMs, 100 + 16 - kClockSlackMs);
}

TEST(ProtocolTimingTest, RetriesAndTheReceiverReset) {
    {
        // A write the driver refuses once is tried again after 10 ms
        // (output) or 32 ms (padded).
        Bench wired("k104");
        int calls = 0;
        wired.board->SetRequestFilter([&](const sim::SimReport&) { return ++calls % 2 == 0; });
        ASSERT_TRUE(wired.manager.WriteReport(Output({0, 0x88, 0, 1})));
        ASSERT_EQ(wired.board->Log().size(), 2u);
        EXPECT_GE(wired.board->Log()[1].gapMs, 10 - kClockSlackMs);
    }
    Bench receiver("k87", kConnReceiver);
    int calls = 0;
    receiver.board->SetRequestFilter([&](const sim::SimReport&) { return ++calls != 1; });
    ASSERT_TRUE(receiver.manager.WriteReportPadded(OutputData{0xBB, 0xAA, 0x99, 0x88, 0xAA}));
    ASSERT_EQ(receiver.board->Log().size(), 2u);
    EXPECT_GE(receiver.board->Log()[1].gapMs, 32 - kClockSlackMs);

    receiver.board->SetRequestFilter(nullptr);
    receiver.board->ClearLog();
    SecondFamilyCommands commands(receiver.manager, receiver.store);
    ASSERT_TRUE(commands.FactoryReset());
    const auto log = receiver.board->Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_GE(log[1].gapMs, 1600 - kClockSlackMs);
    EXPECT_EQ(receiver.State().resets, 1);
}

TEST(ProtocolTimingTest, FirstFamilyPausesAndTablesPastByte255) {
    Bench bench("k104");
    KeyboardDefinition layout;
    for (int code = 0x04; code < 0x04 + 100; ++code) {
        layout.keyIndexMap[code] = code - 0x04;
        layout.lightIndexMap[code] = code - 0x04;
    }
    bench.context.definition = &layout;
    std::atomic<bool> streamStarted = false;
    FirstFamilyCommands commands(bench.manager, bench.store, &streamStarted);
    // A macro of 99 press steps: L = 300, six chunks, offsets up to 295.
    std::vector<std::array<int, 3>> steps(99, std::array<int, 3>{2, kVkA, 5});
    bench.Assign(0x04, 3, bench.AddMacro(1, steps));
    bench.Assign(0x05, 7, 1);
    bench.board->ClearLog();
    ASSERT_TRUE(commands.WriteKeyAssignmentsFirst(bench.context).Ok());
    const auto writes = Writes(bench);
    ASSERT_EQ(writes.size(), 6u + 1 + 4);  // macro chunks, preset, key table
    for (size_t i = 1; i < 6; ++i) EXPECT_GE(writes[i].gapMs, 100 - kClockSlackMs) << i;
    EXPECT_GE(writes[6].gapMs, 10 - kClockSlackMs);
    EXPECT_GE(writes[7].gapMs, 20 + 10 - kClockSlackMs);
    for (size_t i = 8; i < writes.size(); ++i) EXPECT_GE(writes[i].gapMs, 10 - kClockSlackMs);
    auto state = bench.State();
    ASSERT_EQ(state.userMacros.count(0), 1u);
    EXPECT_EQ(sim::DecodeUserMacroBlock(state.userMacros[0]).size(), 99u);
    EXPECT_EQ(state.rejectedReports, 0);

    // Per-key colours past light position 75 (table bytes from 304) and a
    // stream frame past key 100 (frame bytes from 297).
    std::vector<KeyLightRecord> lights;
    for (int code = 0x04; code < 0x04 + 100; ++code) {
        KeyLightRecord light;
        light.profile = bench.profile;
        light.lightId = kCustomColoursLightId;
        light.keyCode = code;
        light.keyRgb = 0x000100 + code;
        lights.push_back(light);
    }
    bench.store.AddKeyLights(lights);
    ASSERT_TRUE(commands.WriteCustomColoursFirst(bench.context));
    std::map<int, int> frame;
    for (int code = 0x04; code < 0x04 + 100; ++code) frame[code] = 0x030000 + code;
    ASSERT_TRUE(commands.StreamColours(bench.context, frame));
    state = bench.State();
    EXPECT_EQ(state.colourTable[4 * 99], 0x04 + 99);  // light position 99, offset 396
    EXPECT_EQ(state.colourTable[4 * 99 + 1], 0x01);
    EXPECT_EQ(state.colourTable[4 * 99 + 3], 0xFF);
    EXPECT_EQ(state.streamFrame[3 * 99], 0x04 + 99);  // offset 297
    EXPECT_EQ(state.streamFrame[3 * 99 + 2], 0x03);
    EXPECT_EQ(state.rejectedReports, 0);
}

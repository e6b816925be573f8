// The macro page of the real tastra on a private Xvfb: a macro recorded from
// keys typed with xdotool, played by a key of the custom key page, reaches
// the simulated boards of both families; recording it again changes the
// board with no other action; a recording that fills the macro ends with the
// key still held let go.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "device/sim/SimState.h"
#include "device/sim/SimStateJson.h"
#include "store/DataStore.h"
#include "tests/support/Process.h"
#include "tests/support/TestEnv.h"

using device::sim::SimJson;
using testenv::ChildProcess;
using testenv::XvfbServer;

namespace {

constexpr int kWait = 20000;
using Point = std::pair<const char*, const char*>;
// The macro tab, the custom key tab, and the page's buttons (new at (350,
// 150, 460, 188); start and stop at (w - 310, h - 60, w - 190, h - 22)).
constexpr Point kMacroTab{"40", "260"};
constexpr Point kKeysTab{"40", "180"};
constexpr Point kNew{"405", "169"};
constexpr Point kRecord{"1030", "679"};
// The key dialog (660 x 360) centred on the window: its OK button.
constexpr Point kDialogOk{"860", "509"};
// The second family's timing byte: set for a release.
constexpr int kReleaseBit = 0x80;
// Usages of A, B and C.
constexpr int kUsageA = 0x04, kUsageB = 0x05, kUsageC = 0x06;

// Where a board's key is and where its key menu's macro item opens: the menu
// opens under the key, its rows 35 high below a margin of 6 (restore,
// macro, ...).
struct BoardKey {
    const char* model;
    int keyCode;
    Point key;
    Point menuMacro;
};
// K87: key B (314, 230, 44 x 44) in the picture at (350, 80). K104: key A
// (84, 154, 36 x 36) in the picture at (338, 100).
constexpr BoardKey kK87{"k87", 0x05, {"686", "332"}, {"724", "412"}};
constexpr BoardKey kK104{"k104", 0x04, {"440", "272"}, {"482", "348"}};

// The store's file carries the model's name in capitals.
std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

class MacroWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_x.Start(1280, 720)) GTEST_SKIP() << "Xvfb did not start";
        m_base = testenv::MakeTempDir("macro-window");
        for (const char* sub : {"/data", "/config", "/runtime"}) mkdir((m_base + sub).c_str(), 0700);
        m_env = {"DISPLAY=" + m_x.Display(),
                 "TASTRA_UI_HEADLESS=0",
                 "SDL_VIDEODRIVER=x11",
                 "TASTRA_EVENT_LOG=1",
                 "XDG_DATA_HOME=" + m_base + "/data",
                 "XDG_CONFIG_HOME=" + m_base + "/config",
                 "XDG_RUNTIME_DIR=" + m_base + "/runtime",
                 "DBUS_SESSION_BUS_ADDRESS=unix:path=" + m_base + "/no-bus",
                 "TASTRA_SIM_STATE=" + m_base + "/sim-state.json",
                 "LANG=en_US.UTF-8"};
        mkdir((m_base + "/config/Tastra").c_str(), 0700);
        testenv::WriteFile(m_base + "/config/Tastra/settings.ini", "exit_mode=2\r\n");
    }

    bool Start(ChildProcess& p, const std::string& simulate) {
        return p.Start({testenv::BinDir() + "/tastra", "--simulate", simulate}, m_env);
    }
    int Xdo(std::vector<std::string> args) const {
        args.insert(args.begin(), "xdotool");
        return testenv::RunToEnd(args, m_env);
    }
    int Click(Point at, const char* button = "1") const {
        return Xdo({"mousemove", "640", "700", "sleep", "0.1", "mousemove", at.first, at.second, "sleep", "0.2",
                    "click", button});
    }
    static bool Wait(ChildProcess& p, const std::string& event) {
        return p.WaitForLine("tastra: event " + event, kWait);
    }
    static int WaitValue(ChildProcess& p, const std::string& event) {
        std::string line;
        const std::string prefix = "tastra: event " + event + " ";
        while (p.ReadLine(line, kWait))
            if (line.rfind(prefix, 0) == 0) return std::stoi(line.substr(prefix.size()));
        return -1;
    }
    // Presses and lets go of each key name in turn.
    int Type(const std::vector<std::string>& keys) const {
        std::vector<std::string> args;
        for (const std::string& key : keys)
            for (const char* step : {"keydown", "sleep", "keyup", "sleep"}) {
                args.push_back(step);
                args.push_back(std::string(step) == "sleep" ? "0.2" : key);
            }
        return Xdo(args);
    }

    // What the board holds, as the simulator keeps it.
    [[nodiscard]] device::sim::SimFirmwareData Board(const std::string& model) const {
        SimJson json;
        SimJson::Parse(testenv::ReadFile(m_base + "/sim-state.json"), json);
        device::sim::SimFirmwareData data;
        uint16_t version = 0;
        std::array<uint8_t, 28> slots{};
        device::sim::BoardFromJson(json.Get(model + ":wired"), data, version, slots);
        return data;
    }
    // The key's macro on the board, whichever the family keeps it: each
    // event as its usage (negative for a release) and its pause (first
    // family only; -1 for the second, whose timing byte is coarse).
    struct BoardEvent {
        int code = 0;
        int delay = -1;
        bool operator==(const BoardEvent&) const = default;
    };
    [[nodiscard]] std::vector<BoardEvent> BoardMacro(const BoardKey& key) const {
        const device::sim::SimFirmwareData data = Board(key.model);
        std::vector<BoardEvent> events;
        for (const auto& slot : data.macroSlots)
            if (slot.key == key.keyCode)
                for (const auto& [code, timing] : slot.events)
                    events.push_back({(timing & kReleaseBit) != 0 ? -code : code, -1});
        // First family: the user macros' block (slot 0).
        if (const auto block = data.userMacros.find(0); block != data.userMacros.end())
            for (const auto& event : device::sim::DecodeUserMacroBlock(block->second))
                events.push_back({event.press ? event.code : -event.code, event.delay});
        return events;
    }
    [[nodiscard]] static std::vector<int> Codes(const std::vector<BoardEvent>& events) {
        std::vector<int> codes;
        for (const BoardEvent& event : events) codes.push_back(event.code);
        return codes;
    }
    // The macros' stored steps as (type, value).
    [[nodiscard]] std::vector<std::pair<int, int>> StoredSteps(const std::string& model, int macroId) const {
        const std::string folder = m_base + "/data/Tastra Files/";
        std::string name;
        for (const auto& entry : std::filesystem::directory_iterator(folder + "db")) {
            const std::string file = entry.path().filename().string();
            if (file.find(Upper(model)) != std::string::npos && entry.path().extension() == ".db")
                name = file.substr(0, file.size() - std::string("_data_v1.db").size());
        }
        DataStore store;
        std::vector<std::pair<int, int>> steps;
        if (name.empty() || !store.OpenOrCreate(CString::FromUtf8(folder), CString::FromUtf8(name))) return steps;
        std::vector<MacroStepRecord> list;
        store.ListMacroSteps(macroId, list);
        for (const auto& step : list) steps.emplace_back(step.type, step.value);
        return steps;
    }

    // Records keys into the shown macro; returns the steps the page saved.
    int Record(ChildProcess& app, const std::vector<std::string>& keys) {
        if (Click(kRecord) != 0 || !Wait(app, "recording")) return -1;
        if (Type(keys) != 0) return -1;
        if (Click(kRecord) != 0) return -1;
        return WaitValue(app, "recorded");
    }

    void RecordAssignAndReRecord(const BoardKey& key) {
        ChildProcess app;
        ASSERT_TRUE(Start(app, key.model));
        ASSERT_TRUE(Wait(app, "profiles 3"));
        ASSERT_EQ(Click(kMacroTab), 0);
        ASSERT_TRUE(Wait(app, "tab 2"));
        ASSERT_EQ(Click(kNew), 0);
        const int id = WaitValue(app, "macro-added");
        ASSERT_GT(id, 0);
        ASSERT_EQ(Record(app, {"a", "b"}), 4);
        const std::vector<std::pair<int, int>> ab{{2, 0x41}, {3, 0x41}, {2, 0x42}, {3, 0x42}};
        EXPECT_EQ(StoredSteps(key.model, id), ab);

        // The key plays it: the board gets its events.
        ASSERT_EQ(Click(kKeysTab), 0);
        ASSERT_TRUE(Wait(app, "tab 1"));
        ASSERT_EQ(Click(key.key, "3"), 0);
        ASSERT_TRUE(Wait(app, "key-menu"));
        ASSERT_EQ(Click(key.menuMacro), 0);
        ASSERT_TRUE(Wait(app, "custom-key-dialog 3"));
        ASSERT_EQ(Click(kDialogOk), 0);
        ASSERT_TRUE(Wait(app, "key-assigned 3"));
        ASSERT_TRUE(Wait(app, "keys-written"));
        const std::vector<BoardEvent> first = BoardMacro(key);
        EXPECT_EQ(Codes(first), (std::vector<int>{kUsageA, -kUsageA, kUsageB, -kUsageB})) << key.model;
        // The pauses typed (about 200 ms each; the last step has none).
        if (first.size() == 4 && first[0].delay >= 0) {
            for (size_t i = 0; i < 3; ++i) {
                EXPECT_GE(first[i].delay, 150) << i;
                EXPECT_LE(first[i].delay, 5000) << i;
            }
            EXPECT_EQ(first[3].delay, 0);
        }

        // Recorded again (one more key): the board follows by itself.
        ASSERT_EQ(Click(kMacroTab), 0);
        ASSERT_TRUE(Wait(app, "tab 2"));
        ASSERT_EQ(Record(app, {"c"}), 6);
        ASSERT_TRUE(Wait(app, "macro-write " + std::to_string(id)));
        ASSERT_TRUE(Wait(app, "keys-written"));
        const std::vector<BoardEvent> second = BoardMacro(key);
        EXPECT_EQ(Codes(second), (std::vector<int>{kUsageA, -kUsageA, kUsageB, -kUsageB, kUsageC, -kUsageC}))
            << key.model;
        app.Stop();
    }

    XvfbServer m_x;
    std::string m_base;
    std::vector<std::string> m_env;
};

}  // namespace

TEST_F(MacroWindowTest, RecordedMacroReachesTheSecondFamilyBoardAndFollowsARecording) {
    RecordAssignAndReRecord(kK87);
}

TEST_F(MacroWindowTest, RecordedMacroReachesTheFirstFamilyBoardAndFollowsARecording) {
    RecordAssignAndReRecord(kK104);
}

TEST_F(MacroWindowTest, RecordingStoppedByTheLimitLetsTheHeldKeyGo) {
    ChildProcess app;
    ASSERT_TRUE(Start(app, "k87"));
    ASSERT_TRUE(Wait(app, "profiles 3"));
    ASSERT_EQ(Click(kMacroTab), 0);
    ASSERT_TRUE(Wait(app, "tab 2"));
    ASSERT_EQ(Click(kNew), 0);
    const int id = WaitValue(app, "macro-added");
    ASSERT_EQ(Click(kRecord), 0);
    ASSERT_TRUE(Wait(app, "recording"));
    // Shift held while letters are typed until the macro is full.
    std::vector<std::string> args = {"keydown", "shift"};
    for (int i = 0; i < 45; ++i)
        for (const char* step : {"keydown", "x", "keyup", "x"}) args.push_back(step);
    ASSERT_EQ(Xdo(args), 0);
    const int saved = WaitValue(app, "recorded");
    ASSERT_TRUE(Wait(app, "message 369"));
    ASSERT_EQ(Xdo({"keyup", "shift", "key", "Return"}), 0);
    EXPECT_GE(saved, 78);
    EXPECT_LE(saved, 80);
    const std::vector<std::pair<int, int>> steps = StoredSteps("k87", id);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front(), (std::pair<int, int>{2, 160}));
    EXPECT_EQ(steps.back(), (std::pair<int, int>{3, 160}));
    app.Stop();
}

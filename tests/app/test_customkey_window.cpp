// The custom key page of the real tastra on a private Xvfb, driven with
// xdotool on simulated boards whose state file says what the board holds:
// a key remapped with the picker, profiles added and switched, and the board
// and the store after a restart and a replug.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "device/sim/SimStateJson.h"
#include "platform/SingleInstance.h"
#include "store/DataStore.h"
#include "tests/support/Process.h"
#include "tests/support/TestEnv.h"

using device::sim::SimJson;
using testenv::ChildProcess;
using testenv::XvfbServer;

namespace {

constexpr int kWait = 15000;
// Screen points (the 1280 x 720 window is centred on a screen of its size).
// The key "A" is the layout's rect inside the picture placed at the layout's
// xpos, ypos: K87 (350, 80) + (98, 182, 44 x 44); K104 (338, 100) + (84,
// 154, 36 x 36).
constexpr std::pair<const char*, const char*> kK87KeyA{"470", "284"};
constexpr std::pair<const char*, const char*> kK104KeyA{"440", "272"};
// The picker (340, h - 270): its first function item (code 249) is 43 x 28
// at its top left.
constexpr std::pair<const char*, const char*> kPickerFirst{"361", "464"};
// The add button (110, 60, 140, 90) and the list rows (32 high from y 100).
constexpr std::pair<const char*, const char*> kAdd{"125", "75"};
constexpr std::pair<const char*, const char*> kFirstRow{"200", "116"};
constexpr std::pair<const char*, const char*> kFourthRow{"200", "212"};
// The delete button (145, 60, 175, 90) and the confirmation's OK: the box
// (380 x 200) centred on the window, OK at (centre - 120, h - 40) to
// (centre - 20, h - 10).
constexpr std::pair<const char*, const char*> kDelete{"160", "75"};
// The rename, import and export buttons beside it.
constexpr std::pair<const char*, const char*> kRename{"195", "75"};
constexpr std::pair<const char*, const char*> kImport{"230", "75"};
constexpr std::pair<const char*, const char*> kExport{"265", "75"};
constexpr std::pair<const char*, const char*> kConfirmOk{"570", "435"};
constexpr int kFunctionCode = 249;
// The key "B" of the K87 (314, 230, 44 x 44) and its menu, which opens under
// the key at (664, 354): rows of 35 below a margin of 6 (restore, macro,
// special function, disable).
constexpr std::pair<const char*, const char*> kK87KeyB{"686", "332"};
constexpr std::pair<const char*, const char*> kMenuRestore{"724", "377"};
constexpr std::pair<const char*, const char*> kMenuSpecial{"724", "447"};
constexpr std::pair<const char*, const char*> kMenuDisable{"724", "482"};
// A message box (380 x 200) centred on the window: its one OK button.
constexpr std::pair<const char*, const char*> kMessageOk{"640", "435"};
// The key dialog (660 x 360) centred on the window: its OK button.
constexpr std::pair<const char*, const char*> kDialogOk{"860", "509"};
// Commands as the HID trace shows them: the second family's slot-table
// read, remap slot, macro image start and continuation; the first family's
// key table.
constexpr int kSlotTableRead = 0xFB;
constexpr int kRemapSlot = 0xFA;
constexpr int kMacroStart = 0xF1;
constexpr int kMacroMore = 0x00;
constexpr int kKeyTable = 0x8D;
using Writes = std::map<int, int>;

class CustomKeyWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_x.Start(1280, 720)) GTEST_SKIP() << "Xvfb did not start";
        m_base = testenv::MakeTempDir("customkey-window");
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
                 "TASTRA_HID_TRACE=" + m_base + "/hid-trace.log",
                 "LANG=en_US.UTF-8"};
        // The program quits without asking.
        mkdir((m_base + "/config/Tastra").c_str(), 0700);
        testenv::WriteFile(m_base + "/config/Tastra/settings.ini", "exit_mode=2\r\n");
    }

    bool Start(ChildProcess& p, const std::string& simulate) {
        return p.Start({testenv::BinDir() + "/tastra", "--simulate", simulate}, m_env);
    }
    bool Send(const std::string& line) const {
        setenv("XDG_RUNTIME_DIR", (m_base + "/runtime").c_str(), 1);
        return SingleInstance::SendLine(u"Tastra", line);
    }
    int Click(std::pair<const char*, const char*> at, const char* button = "1") const {
        return testenv::RunToEnd({"xdotool", "mousemove", "640", "700", "sleep", "0.1", "mousemove", at.first,
                                  at.second, "sleep", "0.2", "click", button},
                                 m_env);
    }
    static bool Wait(ChildProcess& p, const std::string& event) {
        return p.WaitForLine("tastra: event " + event, kWait);
    }
    // Waits for the event and returns its value.
    static int WaitValue(ChildProcess& p, const std::string& event) {
        std::string line;
        const std::string prefix = "tastra: event " + event + " ";
        while (p.ReadLine(line, kWait))
            if (line.rfind(prefix, 0) == 0) return std::stoi(line.substr(prefix.size()));
        return -1;
    }

    // The board's member of the state file.
    [[nodiscard]] SimJson Board(const std::string& model) const {
        SimJson json;
        SimJson::Parse(testenv::ReadFile(m_base + "/sim-state.json"), json);
        return json.Get(model + ":wired");
    }
    // The second-family board's filled remap slots (key, target).
    [[nodiscard]] std::vector<std::pair<int, int>> Remaps() const {
        std::vector<std::pair<int, int>> slots;
        const SimJson board = Board("k87");
        for (const SimJson& slot : board.Get("remap_slots").Items()) {
            const int key = slot.Get("key").IntOr(0, 255, 0);
            if (key != 0) slots.emplace_back(key, slot.Get("target").IntOr(0, 255, 0));
        }
        return slots;
    }
    // The second-family board's filled macro slots (their keys).
    [[nodiscard]] std::vector<int> MacroKeys() const {
        std::vector<int> keys;
        const SimJson board = Board("k87");
        for (const SimJson& slot : board.Get("macro_slots").Items())
            if (const int key = slot.Get("key").IntOr(0, 255, 0); key != 0) keys.push_back(key);
        return keys;
    }
    // The lines of the HID trace so far.
    [[nodiscard]] std::vector<std::string> TraceLines() const {
        std::vector<std::string> lines;
        std::istringstream in(testenv::ReadFile(m_base + "/hid-trace.log"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // The reports written to the board after the first `from` lines of the
    // trace, counted by their command (the byte after the report id); the
    // slot-table requests and the replies are left out.
    [[nodiscard]] std::map<int, int> WritesSince(size_t from) const {
        const std::vector<std::string> lines = TraceLines();
        std::map<int, int> writes;
        for (size_t i = from; i < lines.size(); ++i) {
            std::istringstream fields(lines[i]);
            std::string ms, pid, interface, kind, hex;
            fields >> ms >> pid >> interface >> kind >> hex;
            if (kind == "feature-get" || hex.size() < 4) continue;
            const int command = std::stoi(hex.substr(2, 2), nullptr, 16);
            if (command != kSlotTableRead) ++writes[command];
        }
        return writes;
    }

    // The file dialog is the desktop's helper program: a stand-in on PATH
    // answers every open and save with file (no portal is reachable here).
    void AnswerFileDialogs(const std::string& file) {
        mkdir((m_base + "/bin").c_str(), 0700);
        testenv::WriteFile(m_base + "/bin/zenity", "#!/bin/sh\necho '" + file + "'\n");
        chmod((m_base + "/bin/zenity").c_str(), 0700);
        const char* path = std::getenv("PATH");
        m_env.push_back("PATH=" + m_base + "/bin:" + (path ? path : "/usr/bin:/bin"));
    }

    // The model's store, read while the program is not writing.
    struct Stored {
        int active = 0;
        std::vector<std::pair<int, int>> counts;  // profile, assignments
        std::vector<std::pair<int, int>> picked;  // of the active profile: key, value
        std::map<int, std::string> names;
    };
    [[nodiscard]] Stored ReadStore(const std::string& model) const {
        Stored out;
        const std::string folder = m_base + "/data/Tastra Files/";
        std::string name;
        for (const auto& entry : std::filesystem::directory_iterator(folder + "db")) {
            const std::string file = entry.path().filename().string();
            if (file.find(model) != std::string::npos && entry.path().extension() == ".db")
                name = file.substr(0, file.size() - std::string("_data_v1.db").size());
        }
        DataStore store;
        if (name.empty() || !store.OpenOrCreate(CString::FromUtf8(folder), CString::FromUtf8(name))) return out;
        out.active = store.GetActiveProfile();
        std::vector<ProfileRecord> profiles;
        store.ListProfiles(profiles);
        for (const ProfileRecord& profile : profiles) {
            std::vector<KeyAssignmentRecord> list;
            out.counts.emplace_back(profile.profileId, store.ListKeyAssignments(profile.profileId, 0, list));
            out.names[profile.profileId] = profile.name.ToUtf8();
            if (profile.profileId == out.active)
                for (const auto& r : list) out.picked.emplace_back(r.keyCode, r.macroValue);
        }
        return out;
    }

    XvfbServer m_x;
    std::string m_base;
    std::vector<std::string> m_env;
};

TEST_F(CustomKeyWindowTest, SecondFamilyBoardFollowsThePageThroughRestartAndReplug) {
    const std::vector<std::pair<int, int>> remapped{{0x04, kFunctionCode}};
    Stored before;
    {
        ChildProcess app;
        ASSERT_TRUE(Start(app, "k87"));
        ASSERT_TRUE(Wait(app, "profiles 3"));
        ASSERT_EQ(Click(kK87KeyA), 0);
        ASSERT_TRUE(Wait(app, "key-selected 4"));
        ASSERT_EQ(Click(kPickerFirst), 0);
        ASSERT_TRUE(Wait(app, "key-assigned 2"));
        ASSERT_TRUE(Wait(app, "wait-closed"));
        EXPECT_EQ(Remaps(), remapped);

        // A new profile is empty, active and on the board.
        ASSERT_EQ(Click(kAdd), 0);
        const int added = WaitValue(app, "profile");
        ASSERT_TRUE(Wait(app, "wait-closed"));
        EXPECT_TRUE(Remaps().empty());
        // Back to the first: its whole table returns.
        ASSERT_EQ(Click(kFirstRow), 0);
        const int first = WaitValue(app, "profile");
        EXPECT_NE(first, added);
        ASSERT_TRUE(Wait(app, "wait-closed"));
        EXPECT_EQ(Remaps(), remapped);

        // The added profile deleted: the one before it is shown and on the
        // board; then the first again.
        ASSERT_EQ(Click(kFourthRow), 0);
        EXPECT_EQ(WaitValue(app, "profile"), added);
        ASSERT_TRUE(Wait(app, "wait-closed"));
        ASSERT_EQ(Click(kDelete), 0);
        ASSERT_TRUE(Wait(app, "confirm 290"));
        ASSERT_EQ(Click(kConfirmOk), 0);
        const int third = WaitValue(app, "profile");
        EXPECT_NE(third, added);
        // (The wait dialog right after the confirmation box does not always
        // open; the write's end is what counts here.)
        ASSERT_TRUE(Wait(app, "keys-written"));
        EXPECT_TRUE(Remaps().empty());
        ASSERT_EQ(Click(kFirstRow), 0);
        EXPECT_EQ(WaitValue(app, "profile"), first);
        ASSERT_TRUE(Wait(app, "wait-closed"));
        EXPECT_EQ(Remaps(), remapped);
        EXPECT_EQ(app.Stop(), 0);
        before = ReadStore("K87");
        EXPECT_EQ(before.active, first);
        EXPECT_EQ(before.picked, remapped);
        ASSERT_EQ(before.counts.size(), 3u);
    }
    ChildProcess app;
    ASSERT_TRUE(Start(app, "k87"));
    ASSERT_TRUE(Wait(app, "profiles 3"));
    ASSERT_TRUE(Send("sim unplug k87"));
    ASSERT_TRUE(Wait(app, "status 61"));
    ASSERT_TRUE(Send("sim plug k87"));
    ASSERT_TRUE(Wait(app, "profiles 3"));
    EXPECT_EQ(Remaps(), remapped);
    EXPECT_EQ(app.Stop(), 0);
    const Stored after = ReadStore("K87");
    EXPECT_EQ(after.active, before.active);
    EXPECT_EQ(after.counts, before.counts);
}

TEST_F(CustomKeyWindowTest, RenameExportAndImportThroughTheButtons) {
    const std::string file = m_base + "/Keys.xml";
    AnswerFileDialogs(file);

    ChildProcess app;
    ASSERT_TRUE(Start(app, "k87"));
    ASSERT_TRUE(Wait(app, "profiles 3"));
    // The name typed into the list's field for the selected first profile
    // is stored on Return. (First, while the window has the keyboard: with
    // no window manager on this server nothing gives it back after a wait
    // dialog.)
    ASSERT_EQ(Click(kRename), 0);
    ASSERT_EQ(testenv::RunToEnd({"xdotool", "type", "--delay", "50", "Gaming"}, m_env), 0);
    ASSERT_EQ(testenv::RunToEnd({"xdotool", "key", "Return"}, m_env), 0);
    const int first = WaitValue(app, "renamed");
    ASSERT_GT(first, 0);

    ASSERT_EQ(Click(kK87KeyA), 0);
    ASSERT_TRUE(Wait(app, "key-selected 4"));
    ASSERT_EQ(Click(kPickerFirst), 0);
    ASSERT_TRUE(Wait(app, "wait-closed"));

    ASSERT_EQ(Click(kExport), 0);
    ASSERT_TRUE(Wait(app, "exported"));
    EXPECT_NE(testenv::ReadFile(file).find("key_code"), std::string::npos);

    // The import is a fourth profile, active, with the same key on the
    // board.
    ASSERT_EQ(Click(kImport), 0);
    const int imported = WaitValue(app, "profile");
    EXPECT_NE(imported, first);
    ASSERT_TRUE(Wait(app, "keys-written"));
    EXPECT_EQ(Remaps(), (std::vector<std::pair<int, int>>{{0x04, kFunctionCode}}));
    EXPECT_EQ(app.Stop(), 0);

    const Stored stored = ReadStore("K87");
    EXPECT_EQ(stored.active, imported);
    EXPECT_EQ(stored.picked, (std::vector<std::pair<int, int>>{{0x04, kFunctionCode}}));
    ASSERT_EQ(stored.counts.size(), 4u);
    EXPECT_EQ(stored.names.at(first), "Gaming");
    EXPECT_EQ(stored.names.at(imported), "Keys");
}

TEST_F(CustomKeyWindowTest, AnImportedFullProfileRefusesMoreKeysAndKeepsTheBoard) {
    // Ten picked keys and twelve special functions: every limit is reached.
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<profile><profileinfo name=\"Full\"/><keyitems>";
    auto item = [&xml](int key, int type, int value) {
        xml += "<item fn_layer=\"0\" key_code=\"" + std::to_string(key) + "\" macro_type=\"" + std::to_string(type) +
               "\" macro_value=\"" + std::to_string(value) + "\" macro_desc=\"x\"/>";
    };
    for (int i = 0; i < 10; ++i) item(0x10 + i, 2, 0x04 + i);
    for (int i = 0; i < 12; ++i) item(0x1E + i, 7, 1 + i);
    xml += "</keyitems></profile>";
    const std::string file = m_base + "/Full.xml";
    testenv::WriteFile(file, xml);
    AnswerFileDialogs(file);

    ChildProcess app;
    ASSERT_TRUE(Start(app, "k87"));
    ASSERT_TRUE(Wait(app, "profiles 3"));
    ASSERT_EQ(Click(kImport), 0);
    const int imported = WaitValue(app, "profile");
    ASSERT_GT(imported, 0);
    ASSERT_TRUE(Wait(app, "keys-written"));
    ASSERT_EQ(Remaps().size(), 10u);
    ASSERT_EQ(MacroKeys().size(), 12u);
    const std::string board = testenv::ReadFile(m_base + "/sim-state.json");

    // An eleventh picked key, a disabled one and a thirteenth special
    // function: each shows its message, answered with OK, and nothing is
    // written.
    const size_t mark = TraceLines().size();
    ASSERT_EQ(Click(kK87KeyA), 0);
    ASSERT_TRUE(Wait(app, "key-selected 4"));
    ASSERT_EQ(Click(kPickerFirst), 0);
    ASSERT_TRUE(Wait(app, "message 367"));
    ASSERT_TRUE(Wait(app, "message-box"));
    ASSERT_EQ(Click(kMessageOk), 0);
    for (const auto& [menuItem, text] : {std::pair{kMenuDisable, "367"}, std::pair{kMenuSpecial, "363"}}) {
        ASSERT_EQ(Click(kK87KeyB, "3"), 0);
        ASSERT_TRUE(Wait(app, "key-menu"));
        ASSERT_EQ(Click(menuItem), 0);
        ASSERT_TRUE(Wait(app, std::string("message ") + text));
        ASSERT_TRUE(Wait(app, "message-box"));
        ASSERT_EQ(Click(kMessageOk), 0);
    }
    // The window takes clicks again: the boxes are closed.
    ASSERT_EQ(Click(kK87KeyB), 0);
    ASSERT_TRUE(Wait(app, "key-selected 5"));
    EXPECT_TRUE(WritesSince(mark).empty());
    EXPECT_EQ(testenv::ReadFile(m_base + "/sim-state.json"), board);
    EXPECT_EQ(app.Stop(), 0);
    const Stored stored = ReadStore("K87");
    EXPECT_EQ(stored.active, imported);
    EXPECT_EQ(stored.picked.size(), 22u);
}

TEST_F(CustomKeyWindowTest, KeyMenuDisablesGivesASpecialFunctionAndRestores) {
    ChildProcess app;
    ASSERT_TRUE(Start(app, "k87"));
    ASSERT_TRUE(Wait(app, "profiles 3"));
    // Each change writes only the key's slots (the trace counts them): one
    // remap report, or a macro image of 28.
    size_t mark = TraceLines().size();
    ASSERT_EQ(Click(kK87KeyB, "3"), 0);
    ASSERT_TRUE(Wait(app, "key-menu"));
    ASSERT_EQ(Click(kMenuDisable), 0);
    ASSERT_TRUE(Wait(app, "key-assigned 1"));
    ASSERT_TRUE(Wait(app, "wait-closed"));
    EXPECT_EQ(Remaps(), (std::vector<std::pair<int, int>>{{0x05, 1}}));
    EXPECT_EQ(WritesSince(mark), (Writes{{kRemapSlot, 1}}));

    // A special function takes the key to a macro slot and out of its remap
    // slot.
    mark = TraceLines().size();
    ASSERT_EQ(Click(kK87KeyB, "3"), 0);
    ASSERT_TRUE(Wait(app, "key-menu"));
    ASSERT_EQ(Click(kMenuSpecial), 0);
    ASSERT_TRUE(Wait(app, "custom-key-dialog 7"));
    ASSERT_EQ(Click(kDialogOk), 0);
    ASSERT_TRUE(Wait(app, "key-assigned 7"));
    // As after the confirmation box, the write's end is what counts.
    ASSERT_TRUE(Wait(app, "keys-written"));
    EXPECT_TRUE(Remaps().empty());
    EXPECT_EQ(MacroKeys(), (std::vector<int>{0x05}));
    EXPECT_EQ(WritesSince(mark), (Writes{{kRemapSlot, 1}, {kMacroStart, 1}, {kMacroMore, 27}}));

    mark = TraceLines().size();
    ASSERT_EQ(Click(kK87KeyB, "3"), 0);
    ASSERT_TRUE(Wait(app, "key-menu"));
    ASSERT_EQ(Click(kMenuRestore), 0);
    ASSERT_TRUE(Wait(app, "key-assigned 0"));
    ASSERT_TRUE(Wait(app, "wait-closed"));
    EXPECT_TRUE(Remaps().empty());
    EXPECT_TRUE(MacroKeys().empty());
    EXPECT_EQ(WritesSince(mark), (Writes{{kMacroStart, 1}, {kMacroMore, 27}}));
    EXPECT_EQ(app.Stop(), 0);
    EXPECT_TRUE(ReadStore("K87").picked.empty());
}

TEST_F(CustomKeyWindowTest, FirstFamilyBoardTakesThePickedKeyAndTheSwitch) {
    ChildProcess app;
    ASSERT_TRUE(Start(app, "k104"));
    ASSERT_TRUE(Wait(app, "profiles 3"));
    const std::string table = Board("k104").Get("key_table").Text();
    const size_t mark = TraceLines().size();
    ASSERT_EQ(Click(kK104KeyA), 0);
    ASSERT_TRUE(Wait(app, "key-selected 4"));
    ASSERT_EQ(Click(kPickerFirst), 0);
    ASSERT_TRUE(Wait(app, "key-assigned 2"));
    ASSERT_TRUE(Wait(app, "wait-closed"));
    const std::string remapped = Board("k104").Get("key_table").Text();
    // This family takes its key table as one block: the change sends the
    // table's reports and nothing else, and only the key's entry differs.
    EXPECT_EQ(WritesSince(mark), (Writes{{kKeyTable, 4}}));
    ASSERT_EQ(remapped.size(), table.size());
    std::vector<size_t> changed;
    for (size_t i = 0; i < table.size(); ++i)
        if (remapped[i] != table[i]) changed.push_back(i);
    ASSERT_FALSE(changed.empty());
    EXPECT_EQ(changed.front() / 4, changed.back() / 4) << "one two-byte entry";

    // The new profile's default table, then the first one's again.
    ASSERT_EQ(Click(kAdd), 0);
    ASSERT_TRUE(Wait(app, "wait-closed"));
    EXPECT_EQ(Board("k104").Get("key_table").Text(), table);
    ASSERT_EQ(Click(kFirstRow), 0);
    ASSERT_TRUE(Wait(app, "wait-closed"));
    EXPECT_EQ(Board("k104").Get("key_table").Text(), remapped);
    EXPECT_EQ(app.Stop(), 0);
    const Stored stored = ReadStore("K104");
    EXPECT_EQ(stored.picked, (std::vector<std::pair<int, int>>{{0x04, kFunctionCode}}));
}

}  // namespace

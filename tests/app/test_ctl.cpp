// tastractl end to end: the real executable over simulated boards whose
// state lives in a state file, and a data folder of the test's own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "device/sim/SimStateJson.h"
#include "platform/HidSequenceLock.h"
#include "store/DataStore.h"
#include "tests/support/TestEnv.h"

namespace {

using device::sim::SimJson;

// Each instance gets its own temporary folder, holding the data folder and the simulated boards'
// state file. Runs made through one instance therefore share the store and the board state, and
// nothing else.
struct Ctl {
    std::string dir = testenv::MakeTempDir("ctl");
    std::string data = dir + "/data";
    std::string state = dir + "/state.json";
    std::string out, err;

    // The global flags come first and the caller's args after them, so args may add more global
    // options before the command. The default simulate list has k104 and k87 with no suffix, which
    // report as wired, and k68 on the receiver. An empty simulate drops the flag altogether. The
    // return value is the process exit code.
    int Run(const std::vector<std::string>& args, const std::string& simulate = "k104,k87,k68:receiver") {
        std::vector<std::string> argv = {testenv::BinDir() + "/tastractl", "--data-dir", data};
        if (!simulate.empty()) argv.push_back("--simulate=" + simulate);
        argv.insert(argv.end(), args.begin(), args.end());
        // Tests inspect out and err straight after each Run, so both are emptied first.
        out.clear(), err.clear();
        return testenv::RunProcess(argv, &out, &err, {"TASTRA_SIM_STATE=" + state});  // empty: no file
    }

    // Re-reads the state file as the last run left it. The result of Parse is not checked, so
    // callers test the board entry with IsObject before relying on it.
    SimJson State() const {
        SimJson json;
        SimJson::Parse(testenv::ReadFile(state), json);
        return json;
    }

    // The model's store, opened by the test.
    std::string Database(const std::string& model) const {
        // Scans data/db for the first file ending in .db whose name contains the given text. The
        // match is case-sensitive, so callers pass "K87" as the store names it. It returns the
        // bare file name, or an empty string when nothing matches.
        // std::filesystem::directory_iterator throws if data/db cannot be opened, so call this
        // only after a run has created the store.
        for (const auto& entry : std::filesystem::directory_iterator(data + "/db"))
            if (entry.path().filename().string().find(model) != std::string::npos && entry.path().extension() == ".db")
                return entry.path().filename().string();
        return {};
    }
};

// Cuts the last 11 characters, the length of "_data_v1.db", without checking that they match it.
// For example, "X_data_v1.db" gives "X", the store name that DataStore::OpenOrCreate takes next to
// the data folder.
std::string Name(const std::string& file) {
    return file.substr(0, file.size() - std::string("_data_v1.db").size());
}

// Every test starts by checking this and skips when the tastractl binary was not built into
// BinDir.
bool Available() {
    return testenv::FileExists(testenv::BinDir() + "/tastractl");
}

}  // namespace

TEST(CtlTest, UsageAndHelp) {
    if (!Available()) GTEST_SKIP() << "tastractl not built";
    Ctl ctl;
    EXPECT_EQ(ctl.Run({"--help"}, ""), 0);
    for (const char* word : {"--simulate", "--data-dir", "apply [--profile ID] [--key CODE]", "sim-state"})
        EXPECT_NE(ctl.out.find(word), std::string::npos) << word;
    // Exit code 2 marks usage errors: unknown options, commands or models, and bad or missing
    // option values. Exit code 1 marks failures at run time: a command the model lacks, no board
    // on the requested connection, or a trace or import path that cannot be opened.
    struct Case {
        std::vector<std::string> args;
        int code;
    } cases[] = {{{}, 2},
                 {{"--bogus", "devices"}, 2},
                 {{"frobnicate"}, 2},
                 {{"apply", "--key", "zz"}, 2},
                 {{"apply", "--profile"}, 2},
                 {{"reset"}, 2},
                 {{"--model", "k99", "version"}, 2},
                 {{"--connection", "serial", "devices"}, 2},
                 {{"-x", "devices"}, 2},
                 {{"version", "--xml"}, 2},
                 {{"--simulate=k999", "devices"}, 2},
                 {{"--model", "k68", "custom"}, 1},
                 {{"--model", "k104", "--connection", "bluetooth", "version"}, 1},
                 {{"--hid-trace", "/nonexistent/folder/trace", "devices"}, 1},
                 {{"import-profile", "/nonexistent"}, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(ctl.Run(c.args), c.code) << c.args.back();
        // rfind with position 0 is a prefix test: every error message must begin with "tastractl:
        // ".
        EXPECT_EQ(ctl.err.rfind("tastractl: ", 0), 0u) << ctl.err;
        // The first newline must be the final character, so each message is exactly one line.
        EXPECT_EQ(ctl.err.find('\n'), ctl.err.size() - 1) << ctl.err;  // one line
    }
    // Without --simulate the tool looks for real boards, and the test expects none.
    EXPECT_EQ(ctl.Run({"version"}, ""), 1) << "no board without --simulate in a test";
}

// The devices listing is tab-separated: model, connection, state and, for present boards only,
// firmware in hex. Each model appears once per connection, including connections the simulate list
// did not start.
TEST(CtlTest, DevicesAndVersion) {
    if (!Available()) GTEST_SKIP() << "tastractl not built";
    Ctl ctl;
    ASSERT_EQ(ctl.Run({"devices"}), 0) << ctl.err;
    EXPECT_NE(ctl.out.find("k104\twired\tpresent\t0x0105\n"), std::string::npos) << ctl.out;
    EXPECT_NE(ctl.out.find("k87\twired\tpresent\t0x0203\n"), std::string::npos);
    EXPECT_NE(ctl.out.find("k87\treceiver\tabsent\n"), std::string::npos);
    EXPECT_NE(ctl.out.find("k68\treceiver\tpresent\t0x0110\n"), std::string::npos);
    EXPECT_NE(ctl.out.find("k68\twired\tabsent\n"), std::string::npos);
    ASSERT_EQ(ctl.Run({"--model=k87", "version"}), 0);
    EXPECT_EQ(ctl.out, "0x0203\n");
    // Without a state file the boards of the run are printed.
    ctl.state.clear();
    ASSERT_EQ(ctl.Run({"sim-state"}, "k87"), 0);
    SimJson printed;
    ASSERT_TRUE(SimJson::Parse(ctl.out, printed)) << ctl.out;
    EXPECT_EQ(printed.Get("k87:wired").Get("firmware_version").IntOr(0, 0xFFFF, -1), 0x0203);
    // A fresh k87 board has 13 macro slots; the apply test below relies on the same count.
    EXPECT_EQ(printed.Get("k87:wired").Get("macro_slots").Items().size(), 13u);
}

TEST(CtlTest, ApplyLightAndResetThroughTheStateFile) {
    if (!Available()) GTEST_SKIP() << "tastractl not built";
    Ctl ctl;
    // The first run creates the store with its default profiles.
    ASSERT_EQ(ctl.Run({"--model", "k87", "apply"}), 0) << ctl.err;
    // The store file carries the model name in capitals, so "K87" is searched.
    const std::string file = ctl.Database("K87");
    ASSERT_FALSE(file.empty());
    int profile = 0;
    {
        DataStore store;
        // The test opens the store the tool created. The block closes it before tastractl runs
        // again.
        ASSERT_TRUE(store.OpenOrCreate(CString::FromUtf8(ctl.data + "/"), CString::FromUtf8(Name(file))));
        std::vector<ProfileRecord> profiles;
        // The store starts with three profiles. The second one's id is kept, so the following
        // apply uses --profile rather than the active profile.
        ASSERT_EQ(store.ListProfiles(profiles), 3);
        profile = profiles[1].profileId;
        // The assignments land on the board as follows. Key 0x04 with type 2 and key 0x06 with
        // type 1 both go into remap slots, with the value as the target (0x05 and 0x01). Key 0x08
        // with type 7 goes into macro slot 0 as 4 events.
        for (auto [key, type, value] : std::vector<std::array<int, 3>>{{0x04, 2, 0x05}, {0x06, 1, 1}, {0x08, 7, 2}}) {
            KeyAssignmentRecord r;
            r.profile = profile, r.keyCode = key, r.macroType = type, r.macroValue = value;
            store.SaveKeyAssignment(r);
        }
        // Keys 0x20 to 0x2A bring the remap-type assignments to 13, but the board has only 10
        // remap slots. The extra three are reported as "were not written" on stderr while apply
        // still exits 0.
        for (int i = 0; i < 11; ++i) {
            KeyAssignmentRecord r;
            r.profile = profile, r.keyCode = 0x20 + i, r.macroType = 2, r.macroValue = 0x30;
            store.SaveKeyAssignment(r);
        }
    }
    ASSERT_EQ(ctl.Run({"--model", "k87", "apply", "--profile", std::to_string(profile)}), 0) << ctl.err;
    EXPECT_NE(ctl.err.find("were not written"), std::string::npos) << ctl.err;
    SimJson board = ctl.State().Get("k87:wired");
    ASSERT_TRUE(board.IsObject()) << testenv::ReadFile(ctl.state);
    const auto& remaps = board.Get("remap_slots").Items();
    ASSERT_EQ(remaps.size(), 10u);
    EXPECT_EQ(remaps[0].Get("key").IntOr(0, 255, -1), 0x04);
    EXPECT_EQ(remaps[0].Get("target").IntOr(0, 255, -1), 0x05);
    EXPECT_EQ(remaps[1].Get("target").IntOr(0, 255, -1), 0x01);
    const auto& macros = board.Get("macro_slots").Items();
    ASSERT_EQ(macros.size(), 13u);
    EXPECT_EQ(macros[0].Get("key").IntOr(0, 255, -1), 0x08);
    EXPECT_EQ(macros[0].Get("events").Items().size(), 4u);
    // Zero rejected reports means the board accepted every report this apply sent.
    EXPECT_EQ(board.Get("rejected_reports").IntOr(0, 1000, -1), 0);

    // The next process finds the board as this one left it: a single key
    // goes into the slot the table already gives it.
    {
        DataStore store;
        ASSERT_TRUE(store.OpenOrCreate(CString::FromUtf8(ctl.data + "/"), CString::FromUtf8(Name(file))));
        KeyAssignmentRecord r;
        // Key 0x04's target changes from 0x05 to 0x2C. After the --key apply, slot 0 holds 0x2C,
        // which shows that the new process read the slot layout from the state file.
        r.profile = profile, r.keyCode = 0x04, r.macroType = 2, r.macroValue = 0x2C;
        store.SaveKeyAssignment(r);
    }
    ASSERT_EQ(ctl.Run({"--model", "k87", "apply", "--key", "0x04"}), 0) << ctl.err;
    board = ctl.State().Get("k87:wired");
    EXPECT_EQ(board.Get("remap_slots").Items()[0].Get("target").IntOr(0, 255, -1), 0x2C);

    // Lighting of the default profile of each family.
    ASSERT_EQ(ctl.Run({"--model", "k87", "light"}), 0) << ctl.err;
    // The board shows what it understood, by field.
    const SimJson second = ctl.State().Get("k87:wired").Get("light").Get("second");
    // Second-family boards keep lighting under "second", with mode and brightness fields. K104
    // keeps it as first_mode and first_params, and first_params includes a colour string.
    EXPECT_GE(second.Get("mode").IntOr(1, 20, -1), 1);
    EXPECT_GE(second.Get("brightness").IntOr(0, 4, -1), 0);
    ASSERT_EQ(ctl.Run({"--model", "k104", "light"}), 0) << ctl.err;
    SimJson first = ctl.State().Get("k104:wired").Get("light");
    EXPECT_GE(first.Get("first_mode").IntOr(-1, 255, -1), 1);
    EXPECT_GE(first.Get("first_params").Get("brightness").IntOr(0, 5, -1), 0);
    EXPECT_TRUE(first.Get("first_params").Get("colour").IsString());
    // In the default simulate list k68 exists only on the receiver, and key writes need the cable,
    // so apply exits 1.
    EXPECT_EQ(ctl.Run({"--model", "k68", "apply"}), 1);
    EXPECT_EQ(ctl.err, "tastractl: key assignments can only be written over the cable\n");
    // The first family takes its key table whole: one key is refused, not
    // widened to the whole table.
    EXPECT_EQ(ctl.Run({"--model", "k104", "apply", "--key", "4"}), 1);
    EXPECT_EQ(ctl.err, "tastractl: Tastra K104 (wired) takes its key table only as a whole; run apply without --key\n");

    // Restore: the store is recreated and the board reset.
    ASSERT_EQ(ctl.Run({"--model", "k87", "reset", "--yes"}), 0) << ctl.err;
    board = ctl.State().Get("k87:wired");
    // The resets counter goes from 0 to 1. Slot 0's key of 0 shows the remap table was cleared on
    // the board as well.
    EXPECT_EQ(board.Get("resets").IntOr(0, 10, -1), 1);
    EXPECT_EQ(board.Get("remap_slots").Items()[0].Get("key").IntOr(0, 255, -1), 0);
    DataStore store;
    ASSERT_TRUE(store.OpenOrCreate(CString::FromUtf8(ctl.data + "/"), CString::FromUtf8(Name(file))));
    std::vector<KeyAssignmentRecord> list;
    std::vector<ProfileRecord> profiles;
    EXPECT_EQ(store.ListProfiles(profiles), 3);
    // The recreated store has its three default profiles again. The saved profile id now lists
    // zero key assignments.
    EXPECT_EQ(store.ListKeyAssignments(profile, 0, list), 0);

    // With the state file set, sim-state prints every board recorded there, including k68:receiver
    // from earlier runs.
    ASSERT_EQ(ctl.Run({"sim-state"}), 0);
    SimJson printed;
    ASSERT_TRUE(SimJson::Parse(ctl.out, printed));
    EXPECT_TRUE(printed.Get("k68:receiver").IsObject());
}

// Four state files the tool cannot use as written. The first nests 100000 brackets. The second is
// an unclosed object holding 1e308. The third has wrong types and negative numbers. The fourth is
// raw bytes built with an explicit length, because it contains a NUL that would end a C string.
// For each one, version and light must still exit 0 and leave a k87:wired object in the state
// file.
TEST(CtlTest, HostileStateFile) {
    if (!Available()) GTEST_SKIP() << "tastractl not built";
    const std::string texts[] = {std::string(100000, '['), "{\"k87:wired\": {\"macro_slots\": [{\"key\": 1e308}]",
                                 "{\"k87:wired\": {\"firmware_version\": -5, \"key_table\": \"zz\", "
                                 "\"user_macros\": {\"-1\": \"00\", \"7\": 5}, \"remap_slots\": 3}}",
                                 std::string("\0\xff\xfe", 3)};
    for (const std::string& text : texts) {
        // A new Ctl per text means each case starts from its own folder, never from a file an
        // earlier case rewrote.
        Ctl ctl;
        testenv::WriteFile(ctl.state, text);
        ASSERT_EQ(ctl.Run({"--model", "k87", "version"}), 0) << ctl.err;
        EXPECT_EQ(ctl.out, "0x0203\n");
        ASSERT_EQ(ctl.Run({"--model", "k87", "light"}), 0) << ctl.err;
        SimJson state = ctl.State();
        EXPECT_TRUE(state.Get("k87:wired").IsObject());
    }
}

TEST(CtlTest, BoardsThatRefuseOrCannotBeOpened) {
    if (!Available()) GTEST_SKIP() << "tastractl not built";
    Ctl ctl;
    // Only k87 is simulated here, so the store and the board start with just that model.
    ASSERT_EQ(ctl.Run({"--model", "k87", "apply"}, "k87"), 0) << ctl.err;
    const std::string file = ctl.Database("K87");
    ASSERT_FALSE(file.empty());
    {
        DataStore store;
        ASSERT_TRUE(store.OpenOrCreate(CString::FromUtf8(ctl.data + "/"), CString::FromUtf8(Name(file))));
        KeyAssignmentRecord r;
        // One remap-type assignment, key 0x30 to 0x2C, is added to the active profile so that
        // apply has a slot to write.
        r.profile = store.GetActiveProfile(), r.keyCode = 0x30, r.macroType = 2, r.macroValue = 0x2C;
        store.SaveKeyAssignment(r);
    }
    // A board that refuses its reports: the write says which slot failed.
    EXPECT_EQ(ctl.Run({"--model", "k87", "apply"}, "k87:refuse"), 1);
    // k87:refuse makes the board reject reports. The error names the failing slot and the key it
    // carried, and light and reset fail with exit 1 too.
    EXPECT_EQ(ctl.err, "tastractl: writing remap slot 1 (key 0x30) failed\n");
    EXPECT_EQ(ctl.Run({"--model", "k87", "light"}, "k87:refuse"), 1);
    EXPECT_EQ(ctl.Run({"--model", "k87", "reset", "--yes"}, "k87:refuse"), 1);

    // A board the user may not open is not "absent".
    ASSERT_EQ(ctl.Run({"devices", "--header"}, "k87:noperm,k104"), 0) << ctl.err;
    EXPECT_EQ(ctl.out.rfind("model\tconnection\tstate\tfirmware\n", 0), 0u) << ctl.out;
    EXPECT_NE(ctl.out.find("k87\twired\tno-permission\n"), std::string::npos) << ctl.out;
    EXPECT_NE(ctl.out.find("k104\twired\tpresent\t0x0105\n"), std::string::npos) << ctl.out;
    // With no --model, the only simulated board is chosen. Every command then fails with the same
    // one-line hint naming the device path and the rules file.
    for (const char* command : {"apply", "version", "light"}) {
        EXPECT_EQ(ctl.Run({command}, "k87:noperm"), 1) << command;
        EXPECT_EQ(ctl.err,
                  "tastractl: found Tastra K87 but cannot open /dev/hidraw2: permission denied; install "
                  "60-tastra.rules (see README)\n")
            << command;
    }
}

namespace {

// Whether some process waits for the flock of the file with that inode
// (/proc/locks lists waiters with "->").
bool SomeoneWaitsFor(ino_t inode) {
    // Each /proc/locks line names the locked file as major:minor:inode, followed by a space. For
    // inode 1234 the suffix is ":1234 ", and the trailing space keeps it from matching inode
    // 12345.
    std::ifstream locks("/proc/locks");
    std::string line;
    const std::string suffix = ":" + std::to_string(inode) + " ";
    while (std::getline(locks, line))
        if (line.find("->") != std::string::npos && line.find(suffix) != std::string::npos) return true;
    return false;
}

}  // namespace

// While this process holds the board's sequence lock, the child's reset must block on it rather
// than write. It finishes only after the lock is released.
TEST(CtlTest, AnotherProcessWaitsForARunningSequence) {
    if (!Available()) GTEST_SKIP() << "tastractl not built";
    Ctl ctl;
    ASSERT_EQ(ctl.Run({"--model", "k87", "light"}, "k87"), 0) << ctl.err;  // creates the store and lights

    // This process holds the board's sequence (as tastra does while it
    // uploads or streams); tastractl's lighting write must wait for it.
    auto held = hid::LockBoardSequence(0x1209, 0x0002, true);
    ASSERT_TRUE(held);
    // The lock file lives under XDG_RUNTIME_DIR, named after the two ids passed to
    // LockBoardSequence in hex. Its inode is what the /proc/locks scan looks for.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_NE(runtime, nullptr);
    struct stat st {};
    ASSERT_EQ(stat((std::string(runtime) + "/tastra-board-1209-0002.lock").c_str(), &st), 0);
    std::string out, err;
    // The child is launched by hand rather than through Run, so its output goes into local strings
    // while Run's fields stay untouched on this thread.
    std::vector<std::string> argv = {
        testenv::BinDir() + "/tastractl", "--data-dir", ctl.data, "--simulate=k87", "--model", "k87", "reset", "--yes"};
    // std::async lets the test thread keep polling /proc/locks while the child blocks on the lock.
    auto child = std::async(std::launch::async,
                            [&] { return testenv::RunProcess(argv, &out, &err, {"TASTRA_SIM_STATE=" + ctl.state}); });
    // The test polls every 5 ms for up to 20 seconds, long enough for the child to start and reach
    // the lock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!SomeoneWaitsFor(st.st_ino) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(SomeoneWaitsFor(st.st_ino)) << "tastractl never asked for the board";
    // While the lock is still held, the resets counter must remain 0.
    EXPECT_EQ(ctl.State().Get("k87:wired").Get("resets").IntOr(0, 10, -1), 0) << "it wrote while the lock was held";
    // Dropping the lock lets the child's reset go ahead. child.get() then waits for the child to
    // exit, and resets becomes 1.
    held.reset();
    ASSERT_EQ(child.get(), 0) << err;
    EXPECT_EQ(ctl.State().Get("k87:wired").Get("resets").IntOr(0, 10, -1), 1);
}

namespace {

// Runs tastractl with stdout on /dev/full.
int RunToFullDisk(Ctl& ctl, const std::vector<std::string>& args) {
    // In sh -c, "$0" takes the tastractl path and "$@" takes the rest of the argv. exec replaces
    // the shell, so the exit code is tastractl's own. Every write to /dev/full fails, which forces
    // the tool's standard-output error path.
    std::vector<std::string> argv = {"/bin/sh",
                                     "-c",
                                     "exec \"$0\" \"$@\" > /dev/full",
                                     testenv::BinDir() + "/tastractl",
                                     "--data-dir",
                                     ctl.data,
                                     "--simulate=k104,k87"};
    argv.insert(argv.end(), args.begin(), args.end());
    ctl.out.clear(), ctl.err.clear();
    return testenv::RunProcess(argv, &ctl.out, &ctl.err, {"TASTRA_SIM_STATE=" + ctl.state});
}

}  // namespace

// Covers the version flag, help contents, model names given in any case, and the message for an
// unknown model.
TEST(CtlTest, VersionHelpAndModelNames) {
    if (!Available()) GTEST_SKIP() << "tastractl not built";
    Ctl ctl;
    for (const char* flag : {"--version", "-V"}) {
        ASSERT_EQ(ctl.Run({flag}, ""), 0) << flag;
        EXPECT_EQ(ctl.out.rfind("tastractl ", 0), 0u) << ctl.out;
        EXPECT_NE(ctl.out.find_first_of("0123456789"), std::string::npos) << ctl.out;
        EXPECT_EQ(ctl.out.find('\n'), ctl.out.size() - 1) << ctl.out;
        // A build without a version would print "unknown", and that counts as a failure.
        EXPECT_EQ(ctl.out.find("unknown"), std::string::npos) << "the build gives the version";
    }
    ASSERT_EQ(ctl.Run({"--help"}, ""), 0);
    for (const char* word : {" k104", " k87", " k68", "--connection", "TASTRA_SIMULATE", "TASTRA_SIM_STATE",
                             "EXIT STATUS", "2 a usage error", "--json"})
        EXPECT_NE(ctl.out.find(word), std::string::npos) << word;

    // Model names in any case; an unknown one lists the catalogue's.
    for (const char* model : {"K87", "k87"}) {
        ASSERT_EQ(ctl.Run({"--model", model, "version"}), 0) << model << ctl.err;
        EXPECT_EQ(ctl.out, "0x0203\n");
    }
    ASSERT_EQ(ctl.Run({"--model=K68", "light"}), 0) << ctl.err;
    EXPECT_NE(ctl.out.find(" to Tastra K68 (receiver)\n"), std::string::npos) << ctl.out;
    // An unknown model is a usage error (exit 2). The message lists the catalogue's model names in
    // lower case.
    EXPECT_EQ(ctl.Run({"--model", "K99", "devices"}), 2);
    EXPECT_EQ(ctl.err, "tastractl: unknown model K99; the models are k104, k87, k68 (see tastractl --help)\n");
}

TEST(CtlTest, JsonDocuments) {
    if (!Available()) GTEST_SKIP() << "tastractl not built";
    Ctl ctl;
    ASSERT_EQ(ctl.Run({"devices"}), 0) << ctl.err;
    const std::string plain = ctl.out;
    ASSERT_EQ(ctl.Run({"devices", "--json"}), 0) << ctl.err;
    SimJson devices;
    ASSERT_TRUE(SimJson::Parse(ctl.out, devices)) << ctl.out;
    EXPECT_EQ(devices.Get("schema_version").IntOr(0, 100, -1), 1);
    const auto& list = devices.Get("devices").Items();
    // The plain listing without --header has one line per device, so the number of newlines must
    // equal the number of JSON entries.
    ASSERT_EQ(list.size(), static_cast<size_t>(std::count(plain.begin(), plain.end(), '\n')));
    const std::vector<std::string> keys = {"connection", "firmware", "firmware_version", "model", "name",
                                           "product_id", "state",    "vendor_id"};
    int present = 0;
    for (const SimJson& entry : list) {
        std::vector<std::string> names;
        for (const auto& [key, value] : entry.Members()) names.push_back(key);
        // Members must yield exactly these keys and in this order, the same for present and absent
        // boards.
        EXPECT_EQ(names, keys);
        // Each line of the plain listing, rebuilt from the document.
        std::string line =
            entry.Get("model").Text() + "\t" + entry.Get("connection").Text() + "\t" + entry.Get("state").Text();
        if (entry.Get("firmware").IsString()) line += "\t" + entry.Get("firmware").Text();
        EXPECT_NE(plain.find(line + "\n"), std::string::npos) << line;
        // Boards that are not present carry a null firmware_version and have no firmware column in
        // the plain listing.
        if (entry.Get("state").Text() != "present") {
            EXPECT_EQ(entry.Get("firmware_version").GetKind(), SimJson::Kind::Null);
            continue;
        }
        ++present;
        // vendor_id is text of exactly four characters.
        EXPECT_EQ(entry.Get("vendor_id").Text().size(), 4u);
    }
    // Three boards are present: k104 wired, k87 wired and k68 on the receiver.
    EXPECT_EQ(present, 3);

    ASSERT_EQ(ctl.Run({"--model", "k87", "version", "--json"}), 0) << ctl.err;
    SimJson version;
    ASSERT_TRUE(SimJson::Parse(ctl.out, version)) << ctl.out;
    EXPECT_EQ(version.Get("model").Text(), "k87");
    EXPECT_EQ(version.Get("connection").Text(), "wired");
    EXPECT_EQ(version.Get("firmware").Text(), "0x0203");
    EXPECT_EQ(version.Get("firmware_version").IntOr(0, 0xFFFF, -1), 0x0203);

    ASSERT_EQ(ctl.Run({"sim-state", "--json"}), 0) << ctl.err;
    SimJson state;
    ASSERT_TRUE(SimJson::Parse(ctl.out, state)) << ctl.out;
    EXPECT_TRUE(state.Get("k68:receiver").IsObject());
}

// With k87 simulated on both the cable and the receiver, the default choice is the cable.
// --connection selects a mode among the present ones, and only the chosen board's state changes.
TEST(CtlTest, ConnectionChoosesAmongPresentModes) {
    if (!Available()) GTEST_SKIP() << "tastractl not built";
    Ctl ctl;
    const std::string both = "k87,k87:receiver";
    ASSERT_EQ(ctl.Run({"--model", "k87", "version", "--json"}, both), 0) << ctl.err;
    SimJson version;
    ASSERT_TRUE(SimJson::Parse(ctl.out, version));
    EXPECT_EQ(version.Get("connection").Text(), "wired") << "the cable first";

    ASSERT_EQ(ctl.Run({"--model", "k87", "light"}, both), 0) << ctl.err;
    // Write serialises each board's light object, so before and after can be compared as strings.
    const std::string wiredBefore = ctl.State().Get("k87:wired").Get("light").Write();
    const std::string receiverBefore = ctl.State().Get("k87:receiver").Get("light").Write();
    ASSERT_EQ(ctl.Run({"--connection", "receiver", "--model", "k87", "light"}, both), 0) << ctl.err;
    EXPECT_EQ(ctl.out.substr(ctl.out.find(" to ")), " to Tastra K87 (receiver)\n") << ctl.out;
    EXPECT_EQ(ctl.State().Get("k87:wired").Get("light").Write(), wiredBefore);
    EXPECT_NE(ctl.State().Get("k87:receiver").Get("light").Write(), receiverBefore);

    // --connection on its own, without --model, also selects the receiver board.
    ASSERT_EQ(ctl.Run({"--connection=receiver", "version", "--json"}, both), 0) << ctl.err;
    ASSERT_TRUE(SimJson::Parse(ctl.out, version));
    EXPECT_EQ(version.Get("connection").Text(), "receiver");
    // Asking for a connection no simulated board has is a run-time failure (exit 1), not a usage
    // error.
    EXPECT_EQ(ctl.Run({"--connection", "bluetooth", "version"}, both), 1);
    EXPECT_EQ(ctl.err, "tastractl: no keyboard on a bluetooth connection found\n");
}

// Each write command prints exactly one line. It starts with what was written and ends with the
// board's name and connection.
TEST(CtlTest, WritesSayWhatWentToWhichBoard) {
    if (!Available()) GTEST_SKIP() << "tastractl not built";
    Ctl ctl;
    struct Case {
        std::vector<std::string> args;
        std::string start, end;
    } cases[] = {
        {{"--model", "k87", "apply"}, "wrote the key table of profile ", " to Tastra K87 (wired)\n"},
        {{"--model", "k87", "apply", "--key", "0x04"}, "wrote key 0x04 of profile ", " to Tastra K87 (wired)\n"},
        {{"--model", "k104", "apply"}, "wrote the key table of profile ", " to Tastra K104 (wired)\n"},
        {{"--model", "k104", "light"}, "wrote lighting mode ", " to Tastra K104 (wired)\n"},
        {{"--model", "k68", "light"}, "wrote lighting mode ", " to Tastra K68 (receiver)\n"},
        {{"--model", "k104", "custom"}, "wrote the per-key colours of profile ", " to Tastra K104 (wired)\n"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(ctl.Run(c.args), 0) << c.args.back() << ctl.err;
        EXPECT_EQ(ctl.out.rfind(c.start, 0), 0u) << ctl.out;
        // This checks the length first so the substr below cannot start past the end of the
        // output.
        ASSERT_GE(ctl.out.size(), c.end.size());
        EXPECT_EQ(ctl.out.substr(ctl.out.size() - c.end.size()), c.end) << ctl.out;
        EXPECT_EQ(std::count(ctl.out.begin(), ctl.out.end(), '\n'), 1) << ctl.out;
    }
}

TEST(CtlTest, OutputGoesWhereAskedOrFails) {
    if (!Available()) GTEST_SKIP() << "tastractl not built";
    Ctl ctl;
    // A full disk under stdout is a failure, whatever the command.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"devices"}, {"devices", "--json"}, {"--version"}, {"--help"}, {"--model", "k87", "light"}}) {
        // Every listed command must exit 1 when stdout cannot be written, whether it is a listing,
        // version, help or a board write.
        EXPECT_EQ(RunToFullDisk(ctl, args), 1) << args.back();
        EXPECT_EQ(ctl.err.rfind("tastractl: cannot write to standard output", 0), 0u) << ctl.err;
    }

    // export-profile - writes the same exchange file to stdout.
    const std::string file = ctl.dir + "/profile.xml";
    ASSERT_EQ(ctl.Run({"--model", "k87", "export-profile", file}), 0) << ctl.err;
    // "-" sends the export to stdout. The output must match the file exported before it byte for
    // byte, and no file named "-" may be created.
    ASSERT_EQ(ctl.Run({"--model", "k87", "export-profile", "-"}), 0) << ctl.err;
    EXPECT_EQ(ctl.out.rfind("<?xml", 0), 0u) << ctl.out.substr(0, 80);
    EXPECT_EQ(ctl.out, testenv::ReadFile(file));
    EXPECT_FALSE(testenv::FileExists(ctl.dir + "/-"));

    // A trace that cannot be written ends the run before any report.
    EXPECT_EQ(ctl.Run({"--hid-trace", ctl.dir + "/no/such/trace", "--model", "k87", "light"}), 1);
    EXPECT_EQ(ctl.err,
              "tastractl: cannot open the trace file " + ctl.dir + "/no/such/trace: no such file or directory\n");
    EXPECT_TRUE(ctl.out.empty());
    // A writable trace path gets trace data even for a read-only version query.
    ASSERT_EQ(ctl.Run({"--hid-trace", ctl.dir + "/trace", "--model", "k87", "version"}), 0) << ctl.err;
    EXPECT_FALSE(testenv::ReadFile(ctl.dir + "/trace").empty());
}

// tastractl's exchange-file commands end to end: the real executable over a
// simulated board, and with no board at all (the start-up layout's model).
#include <gtest/gtest.h>

#include <filesystem>

#include "exchange/MacroExchange.h"
#include "store/DataStore.h"
#include "tests/support/TestEnv.h"

namespace {

// Each instance owns a fresh temporary folder with the data folder inside it, and out and err hold
// what the latest Run printed.
struct Ctl {
    std::string dir = testenv::MakeTempDir("ctlx");
    std::string data = dir + "/data";
    std::string out, err;

    // Starts the built tastractl with this test's data folder and, unless simulate is empty, a
    // simulated board of that model. The board's state file is placed in the temporary folder, so
    // tests never share board state. The return value is the process's exit code.
    int Run(const std::vector<std::string>& args, const std::string& simulate = "k104") {
        std::vector<std::string> argv = {testenv::BinDir() + "/tastractl", "--data-dir", data};
        // An empty simulate adds no option at all, which is how the no-board test runs the
        // command.
        if (!simulate.empty()) argv.push_back("--simulate=" + simulate);
        argv.insert(argv.end(), args.begin(), args.end());
        // Each run starts from empty buffers, so the checks after it see only that run's output.
        out.clear(), err.clear();
        return testenv::RunProcess(argv, &out, &err, {"TASTRA_SIM_STATE=" + dir + "/state.json"});
    }
    std::string File(const std::string& name) const { return dir + "/" + name; }
    // The only database file of the data folder whose name holds model.
    std::string Database(const std::string& model) const {
        // The first .db file in data/db whose name contains model, or an empty string if there is
        // none. std::filesystem::directory_iterator throws if data/db does not exist yet.
        for (const auto& entry : std::filesystem::directory_iterator(data + "/db"))
            if (entry.path().filename().string().find(model) != std::string::npos && entry.path().extension() == ".db")
                return entry.path().string();
        return {};
    }
};

// Every test skips rather than fails when the executable was not built.
bool Available() {
    return testenv::FileExists(testenv::BinDir() + "/tastractl");
}

// True only for one or more ASCII digits followed by a single final newline, the shape of the id
// that an import prints. "12\n" passes; "\n", "12" and "-1\n" fail.
bool IsDecimalLine(const std::string& text) {
    if (text.size() < 2 || text.back() != '\n') return false;
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

TEST(CtlExchange, ProfileAndMacroRoundTripOnASimulatedBoard) {
    if (!Available()) GTEST_SKIP() << "tastractl not built";
    Ctl ctl;
    // A macro file made by the library, imported by the command.
    {
        // A separate store in its own folder, so writing the macro file does not touch the data
        // folder the command uses.
        DataStore scratch;
        const std::string folder = ctl.File("scratch/");
        std::filesystem::create_directories(folder + "db");
        ASSERT_TRUE(scratch.OpenOrCreate(CString::FromUtf8(folder), u"m"));
        MacroRecord macro;
        macro.name = u"x";
        macro.playTimes = 2;
        const int id = scratch.InsertMacro(macro);
        MacroStepRecord step;
        step.macroId = id;
        step.type = 2;
        step.value = 4;
        // Markup characters plus a non-ASCII UTF-8 character, so the round trip checks both the
        // XML escaping and the encoding.
        step.desc = CString::FromUtf8("A <&> \xC3\xA9");
        scratch.AddMacroStep(step);
        ASSERT_TRUE(MacroExchange::WriteMacroFile(scratch, id, CString::FromUtf8(ctl.File("Burst.xml"))));
    }
    ASSERT_EQ(ctl.Run({"import-macro", ctl.File("Burst.xml")}), 0) << ctl.err;
    ASSERT_TRUE(IsDecimalLine(ctl.out)) << ctl.out;
    // Drops the trailing newline, leaving only the new macro's id.
    const std::string macroId = ctl.out.substr(0, ctl.out.size() - 1);
    ASSERT_EQ(ctl.Run({"export-macro", macroId, ctl.File("again.xml")}), 0) << ctl.err;
    const std::string again = testenv::ReadFile(ctl.File("again.xml"));
    // The macro was stored as "x" but comes back as "Burst": the import names it after the file it
    // was read from.
    EXPECT_NE(again.find("<macroinfo name=\"Burst\" times=\"2\""), std::string::npos) << again;
    EXPECT_NE(again.find("desc=\"A &lt;&amp;&gt; \xC3\xA9\""), std::string::npos) << again;
    // A successful export prints nothing on stdout.
    EXPECT_TRUE(ctl.out.empty());

    // The profile shown on the simulated board is exported, then read back in as a new profile,
    // whose id the import prints.
    ASSERT_EQ(ctl.Run({"export-profile", ctl.File("Backup.v1.xml")}), 0) << ctl.err;
    ASSERT_EQ(ctl.Run({"import-profile", ctl.File("Backup.v1.xml")}), 0) << ctl.err;
    ASSERT_TRUE(IsDecimalLine(ctl.out)) << ctl.out;
    const std::string profileId = ctl.out.substr(0, ctl.out.size() - 1);
    // The imported profile is the active one and carries the file's name.
    DataStore store;
    // The simulated k104 must have left a database whose file name contains K104 before the test
    // opens the store directly.
    const std::string db = ctl.Database("K104");
    ASSERT_FALSE(db.empty());
    ASSERT_TRUE(store.OpenOrCreate(CString::FromUtf8(ctl.data + "/"), u"Tastra K104"));
    EXPECT_EQ(std::to_string(store.GetActiveProfile()), profileId);
    CString name;
    ASSERT_TRUE(store.GetProfileName(std::stoi(profileId), name));
    // Only the file name up to its first dot is used, so Backup.v1.xml gives a profile named
    // Backup.
    EXPECT_EQ(name.ToUtf8(), "Backup");
    store.Close();
    // --profile exports the profile with that id instead of the active one.
    ASSERT_EQ(ctl.Run({"export-profile", "--profile", profileId, ctl.File("second.xml")}), 0) << ctl.err;
    EXPECT_NE(testenv::ReadFile(ctl.File("second.xml")).find("<profileinfo name=\"Backup\"/>"), std::string::npos);
}

// Usage mistakes (missing arguments, or a non-numeric --profile) exit with 2. Failures while
// running (a missing folder, an unknown id, an unreadable or malformed file) exit with 1.
TEST(CtlExchange, FailuresAndUsage) {
    if (!Available()) GTEST_SKIP() << "tastractl not built";
    Ctl ctl;
    // old.xml already exists, so the failing exports aimed at it can show that they leave it
    // untouched.
    testenv::WriteFile(ctl.File("old.xml"), "earlier backup");
    testenv::WriteFile(ctl.File("junk.xml"), "not xml at all");
    struct Case {
        std::vector<std::string> args;
        int code;
    } cases[] = {
        {{"export-profile"}, 2},
        {{"export-profile", "--profile", "x", ctl.File("a.xml")}, 2},
        {{"export-macro", "1"}, 2},
        {{"import-profile"}, 2},
        {{"import-macro", "a", "b"}, 2},
        {{"export-profile", ctl.File("no such folder/a.xml")}, 1},
        {{"export-profile", "--profile", "999", ctl.File("old.xml")}, 1},
        {{"export-macro", "999", ctl.File("old.xml")}, 1},
        {{"import-profile", ctl.File("missing.xml")}, 1},
        {{"import-profile", ctl.File("junk.xml")}, 1},
        {{"import-macro", ctl.File("junk.xml")}, 1},
    };
    for (const Case& c : cases) {
        // On failure the message names the command and its first argument, so the failing case can
        // be told apart.
        EXPECT_EQ(ctl.Run(c.args), c.code) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "");
        EXPECT_TRUE(ctl.out.empty()) << ctl.out;
        // Any error text is a single line whose only newline is its last character.
        EXPECT_EQ(ctl.err.find('\n'), ctl.err.size() - 1) << ctl.err;
    }
    // An export whose profile or macro id is unknown does not overwrite the file it was given.
    EXPECT_EQ(testenv::ReadFile(ctl.File("old.xml")), "earlier backup");
}

TEST(CtlExchange, WithoutABoardUsesTheStartupModel) {
    if (!Available()) GTEST_SKIP() << "tastractl not built";
    Ctl ctl;
    // A hand-written file with CRLF line ends and one key item on layer 0, the same shape the
    // export writes.
    testenv::WriteFile(ctl.File("Solo.xml"),
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<profile>\r\n<profileinfo name=\"x\"/>\r\n"
                       "<keyitems>\r\n<item fn_layer=\"0\" key_code=\"4\" macro_type=\"1\" macro_value=\"5\"/>\r\n"
                       "</keyitems>\r\n</profile>\r\n");
    // The empty simulate argument means no board is present, so the command must fall back to the
    // start-up model's database.
    ASSERT_EQ(ctl.Run({"import-profile", ctl.File("Solo.xml")}, ""), 0) << ctl.err;
    EXPECT_TRUE(IsDecimalLine(ctl.out)) << ctl.out;
    // Working without a board is not an error, so nothing is printed on stderr.
    EXPECT_TRUE(ctl.err.empty()) << ctl.err;
    ASSERT_EQ(ctl.Run({"export-profile", ctl.File("out.xml")}, ""), 0) << ctl.err;
    // The export reads back the profile that was just imported, so key code 4 appears in it.
    EXPECT_NE(testenv::ReadFile(ctl.File("out.xml")).find("key_code=\"4\""), std::string::npos);
}

}  // namespace

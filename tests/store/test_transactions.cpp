// Multi-statement operations are single transactions: a reader on another
// thread sees the old set or the new one, a failing statement undoes what
// came before it, and DataStore::Transaction nests as savepoints.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "store/DataStore.h"
#include "tests/store/StoreTestUtil.h"

using storetest::MakeDataFolder;

namespace {

// Every set the writer puts in has this many rows; the reader counts a list of any other length as
// a half-replaced set.
constexpr int kRows = 104;
constexpr int kRounds = 300;
constexpr int kLightGroup = 128;

// Each instance opens a fresh data folder. A failed open is only an EXPECT, so the test goes on
// and fails later.
struct OpenStore {
    OpenStore() { EXPECT_TRUE(store.OpenOrCreate(CString::FromUtf8(MakeDataFolder()), u"Tx")); }
    DataStore store;
};

// The round number goes into each row's keyRgb field, so a set read back whole carries one value
// throughout; the fourth field runs from 4 to 107.
std::vector<KeyLightRecord> Colours(int round) {
    std::vector<KeyLightRecord> rows;
    for (int key = 0; key < kRows; ++key) rows.push_back({0, 1, kLightGroup, key + 4, round});
    return rows;
}

// The round number goes into delayTime, and the record index runs from 0 to 103, so a trigger on
// index 50 fires mid-set.
std::vector<MacroStepRecord> Steps(int round) {
    std::vector<MacroStepRecord> steps;
    for (int i = 0; i < kRows; ++i) steps.push_back({0, 0, 2 + i % 2, i, 4 + i, round, u"k"});
    return steps;
}

int CountRows(DataStore& store, const char* table) {
    // Stays -1 when the query fails and the callback never runs.
    int count = -1;
    const std::string sql = std::string("SELECT count(*) FROM ") + table;
    store.Execute(
        sql.c_str(),
        [](void* context, int, char** values, char**) {
            *static_cast<int*>(context) = std::stoi(values[0]);
            return 0;
        },
        &count);
    return count;
}

}  // namespace

// A reader of the colour set and of the step list, racing the writer that
// replaces them, always finds a whole set of one round.
TEST(StoreTransactions, ReadersNeverSeeAHalfReplacedSet) {
    OpenStore s;
    const int macro = s.store.AddMacro(u"m");
    ASSERT_GT(macro, 0);
    ASSERT_TRUE(s.store.ReplaceKeyLights(kLightGroup, Colours(0)));
    ASSERT_TRUE(s.store.ReplaceMacroSteps(macro, Steps(0)));

    std::atomic<bool> done{false};
    std::atomic<int> badReads{0};
    std::thread reader([&] {
        std::vector<KeyLightRecord> colours;
        std::vector<MacroStepRecord> steps;
        while (!done) {
            s.store.ListKeyLights(kLightGroup, colours);
            s.store.ListMacroSteps(macro, steps);
            // The two lists come from separate calls, so each list is only checked for being
            // uniform on its own, not for matching the other's round.
            bool whole = colours.size() == kRows && steps.size() == kRows;
            // An empty list skips these loops, but the size test already marks it bad.
            for (const KeyLightRecord& c : colours) whole = whole && c.keyRgb == colours[0].keyRgb;
            for (const MacroStepRecord& st : steps) whole = whole && st.delayTime == steps[0].delayTime;
            if (!whole) ++badReads;
        }
    });
    for (int round = 1; round <= kRounds; ++round) {
        EXPECT_TRUE(s.store.ReplaceKeyLights(kLightGroup, Colours(round)));
        EXPECT_TRUE(s.store.ReplaceMacroSteps(macro, Steps(round)));
    }
    done = true;
    reader.join();
    EXPECT_EQ(badReads, 0);
    // Only one light group and one macro exist, so the table totals also show that no rows from
    // earlier rounds were left behind.
    EXPECT_EQ(CountRows(s.store, "t_key_light_data"), kRows);
    EXPECT_EQ(CountRows(s.store, "t_macrorecord"), kRows);
}

// A statement refused half-way (a trigger stands in for a full disk) undoes
// the statements of the same operation that ran before it.
TEST(StoreTransactions, AFailingStatementUndoesTheWholeOperation) {
    struct Ids {
        int first = 0;
        int second = 0;
        int macro = 0;
    };
    struct Case {
        const char* name;
        const char* trigger;
        std::function<bool(DataStore&, const Ids&)> operation;
    };
    // RAISE(ABORT) fails the statement that fired the trigger, so the operation receives an error
    // partway through its work.
    const char* failOnInsert = "BEGIN SELECT RAISE(ABORT, 'full'); END;";
    const std::vector<Case> cases = {
        {"replace colours", "BEFORE INSERT ON t_key_light_data WHEN NEW.key_code = 50",
         [](DataStore& st, const Ids&) { return st.ReplaceKeyLights(kLightGroup, Colours(2)); }},
        {"replace steps", "BEFORE INSERT ON t_macrorecord WHEN NEW.record_index = 50",
         [](DataStore& st, const Ids& id) { return st.ReplaceMacroSteps(id.macro, Steps(2)); }},
        {"save key", "BEFORE INSERT ON t_key_macro_data",
         [](DataStore& st, const Ids& id) {
             // A non-macro assignment for the same profile and key as the stored macro key; its
             // insert is blocked, so the old macro link must survive.
             return st.SaveKeyAssignment({0, id.first, 0, 4, 0, u"", 1, 7, 0, 0, u""}) > 0;
         }},
        {"delete macro", "BEFORE DELETE ON t_key_macro_data",
         [](DataStore& st, const Ids& id) { return st.DeleteMacro(id.macro); }},
        {"active profile", "BEFORE UPDATE ON t_profile_data WHEN NEW.status = 1",
         [](DataStore& st, const Ids& id) { return st.SetActiveProfile(id.second); }},
    };
    // Each case gets its own store, so a trigger from one case never affects the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenStore s;
        ProfileRecord profile;
        Ids ids;
        ids.first = s.store.AddProfile(profile);
        ids.second = s.store.AddProfile(profile);
        // The second profile's switch fires its trigger on the row set to status 1, so any earlier
        // change to the first profile must be undone.
        ASSERT_TRUE(s.store.SetActiveProfile(ids.first));
        ids.macro = s.store.AddMacro(u"m");
        ASSERT_TRUE(s.store.ReplaceKeyLights(kLightGroup, Colours(1)));
        ASSERT_TRUE(s.store.ReplaceMacroSteps(ids.macro, Steps(1)));
        KeyAssignmentRecord key{0, ids.first, 0, 4, 0, u"", DataStore::kMacroKeyType, ids.macro, 0, 0, u"m"};
        ASSERT_GT(s.store.SaveKeyAssignment(key), 0);
        const std::string trigger = std::string("CREATE TRIGGER t ") + c.trigger + " " + failOnInsert;
        // Execute returns 0 on success; the trigger is added only after the setup, so the setup
        // itself is never blocked.
        ASSERT_EQ(s.store.Execute(trigger.c_str()), 0);

        EXPECT_FALSE(c.operation(s.store, ids));

        std::vector<KeyLightRecord> colours;
        std::vector<MacroStepRecord> steps;
        // Every case checks all of the state, so an operation that touches tables beyond its own
        // also fails here.
        ASSERT_EQ(s.store.ListKeyLights(kLightGroup, colours), kRows);
        EXPECT_EQ(colours[0].keyRgb, 1);
        ASSERT_EQ(s.store.ListMacroSteps(ids.macro, steps), kRows);
        EXPECT_EQ(steps[0].delayTime, 1);
        KeyAssignmentRecord stored;
        EXPECT_TRUE(s.store.GetKeyAssignment(ids.first, 0, 4, stored));
        EXPECT_EQ(stored.macroValue, ids.macro);
        EXPECT_EQ(s.store.GetActiveProfile(), ids.first);
        // One macro row means the delete case left its macro in place.
        EXPECT_EQ(CountRows(s.store, "t_macro_data"), 1);
    }
}

// Nested transactions are savepoints: an inner rollback keeps the outer
// work, an outer rollback undoes the inner commits too.
TEST(StoreTransactions, NestedTransactionsAreSavepoints) {
    OpenStore s;
    ProfileRecord profile;
    {
        DataStore::Transaction outer(s.store);
        ASSERT_TRUE(outer.IsBegun());
        EXPECT_GT(s.store.AddProfile(profile), 0);
        {
            // Leaving scope without Commit rolls back only this savepoint; the outer transaction
            // stays open.
            DataStore::Transaction inner(s.store);
            ASSERT_TRUE(inner.IsBegun());
            EXPECT_GT(s.store.AddProfile(profile), 0);
        }  // rolled back
        {
            DataStore::Transaction inner(s.store);
            EXPECT_GT(s.store.AddProfile(profile), 0);
            EXPECT_TRUE(inner.Commit());
        }
        EXPECT_TRUE(outer.Commit());
    }
    // Two rows: the outer add and the committed inner add. The inner add that was rolled back is
    // gone.
    EXPECT_EQ(CountRows(s.store, "t_profile_data"), 2);
    {
        // The outer transaction is never committed, so its destructor also undoes the inner commit
        // made inside it.
        DataStore::Transaction outer(s.store);
        {
            DataStore::Transaction inner(s.store);
            EXPECT_GT(s.store.AddProfile(profile), 0);
            EXPECT_TRUE(inner.Commit());
        }
    }  // rolled back with the inner commit
    EXPECT_EQ(CountRows(s.store, "t_profile_data"), 2);
    // A transaction on a closed store begins nothing and commits nothing.
    DataStore closed;
    // The store was never opened, so nothing can begin.
    DataStore::Transaction none(closed);
    EXPECT_FALSE(none.IsBegun());
    EXPECT_FALSE(none.Commit());
}

// FindById answers from a map of ids the table keeps beside its list. Every case below changes the
// list or its records in one of the ways the programs do, after a lookup built the map, and then
// asks for every id from 0 to past the largest: the answers must be what a walk of the list gives
// (the first record in the list with the id), whatever the map went through.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/RecordTable.h"
#include "core/store/RecordStore.h"
#include "platform/File.h"
#include "tests/core/TestRecord.h"

namespace recordtest {
namespace {

// The answer FindById must give: the first record in the list with that id.
CRecord* WalkFor(const CRecordTable& table, uint32_t id) {
    // An id of 0 means that a record has none. The list may hold such records, yet asking for 0
    // has to give null instead of the first of them.
    if (id == 0) return nullptr;
    for (uint32_t i = 1; i <= table.Count(); ++i) {
        CRecord* record = table.RecordAt(i);
        if (record != nullptr && record->Id() == id) return record;
    }
    return nullptr;
}

// Asks for every id from 0 to two past the largest the list holds, and a few far past it.
void ExpectLookupsAsTheWalk(const CRecordTable& table, const std::string& where) {
    // An empty list leaves this at 0, and the questions are then 0, 1, 2 and the two far ids.
    uint32_t largest = 0;
    for (uint32_t i = 1; i <= table.Count(); ++i) {
        if (CRecord* record = table.RecordAt(i)) largest = std::max(largest, record->Id());
    }
    std::vector<uint32_t> ids;
    for (uint32_t id = 0; id <= largest + 2; ++id) ids.push_back(id);
    // Both lie beyond the ids the cases give out, and the second is the largest a uint32_t can
    // hold, so a lookup that used the id as an index without a bound would show here.
    for (uint32_t id : {0x7FFFFFFFu, 0xFFFFFFFFu}) ids.push_back(id);
    for (uint32_t id : ids) {
        EXPECT_EQ(table.FindById(id), WalkFor(table, id)) << where << ", id " << id;
    }
}

// What a case works on: the fixture's table of 40 stored records sorted by name, its store, and
// a place for records a case takes out of the list by hand (the table no longer owns those).
struct Scene {
    TestTable& table;
    CRecordStore& store;
    // Owns what is put in it and is destroyed with the test body, before the fixture's table. A
    // record placed here must therefore be out of the list by the end of the case, or it would be
    // deleted twice.
    std::vector<std::unique_ptr<CRecord>>& loose;

    TestRecord* Find(uint32_t id) const { return static_cast<TestRecord*>(table.FindById(id)); }
    // Takes the record with that id out of the list by hand.
    void TakeOut(uint32_t id) const {
        // The record is found through the table's own lookup, so a wrong answer after an earlier
        // removal already stops this call. The assertion leaves only this function, not the case
        // that called it.
        CRecord* record = table.FindById(id);
        ASSERT_NE(record, nullptr);
        // RemoveAt takes the number of rows first and the starting position second. It hands back
        // no ownership, which is why the pointer was fetched before and goes to loose afterwards.
        table.RemoveAt(1, table.IndexOf(record));
        loose.emplace_back(record);
    }
    // A record not stored, with that id, the case's to insert.
    CRecord* Made(uint32_t id, const std::string& name) const {
        // A bare pointer that nobody owns yet: the case has to put it in the table, which then
        // deletes it, or in loose.
        auto* record = new TestRecord(name);
        record->SetId(id);
        return record;
    }
    void Check(const std::string& where) const { ExpectLookupsAsTheWalk(table, where); }
};

// One way of changing the list. The name becomes part of the test's name, so it must be unique and
// made of letters, digits or underscores.
struct IdMapCase {
    const char* name;
    std::function<void(const Scene&)> change;
};

class RecordTableIdMapTest : public StoreFixture,
                             public testing::WithParamInterface<IdMapCase> {};

TEST_P(RecordTableIdMapTest, LookupsAfterTheChangeAnswerAsAWalkOfTheList) {
    // Gives the ids 1 to 40, which the cases count on: 41 is the next id the store hands out, and
    // numbers from 99 up are free for records made by hand.
    StoreRecords(40);
    table.LoadAll(true);
    std::vector<std::unique_ptr<CRecord>> loose;
    const Scene scene{table, store, loose};
    scene.Check("before the change");

    GetParam().change(scene);

    // The first round after the change may itself make the table bring its map up to date. The
    // second round asks the same again, so that an answer that is right only once is caught too.
    scene.Check("after the change");
    scene.Check("asked again");
}

const IdMapCase kIdMapCases[] = {
    {"AddedThroughTheStore",
     [](const Scene& s) {
         auto* record = new TestRecord("added");
         ASSERT_EQ(s.table.AddRecord(record), dbNoError);
         EXPECT_EQ(s.Find(41), record);
     }},
    {"DeletedFromTheFile",
     [](const Scene& s) {
         // A record deleted through the table stays the table's to free, so unlike the rows
         // removed by hand it must not go to loose.
         ASSERT_EQ(s.table.DeleteRecord(s.Find(12), false), dbNoError);
         EXPECT_EQ(s.Find(12), nullptr);
     }},
    {"MarkedDeletedStaysFound",
     [](const Scene& s) {
         TestRecord* record = s.Find(12);
         // With true the record is only marked: it keeps its row and its id, and a lookup still
         // gives the same object.
         ASSERT_EQ(s.table.DeleteRecord(record, true), dbNoError);
         EXPECT_EQ(s.Find(12), record);
     }},
    {"ForgottenThenLoadedAgainAsAnotherObject",
     [](const Scene& s) {
         TestRecord* old = s.Find(7);
         s.table.ForgetRecord(old);
         s.Check("after the forget");
         CRecord* again = s.table.LoadRecord(7);
         ASSERT_NE(again, nullptr);
         // The forgotten object is still alive in the table's keeping, so the new one cannot have
         // been given its address and the pointers must differ.
         EXPECT_NE(again, old);
         EXPECT_EQ(s.Find(7), again);
     }},
    {"TakenOutAndPutBackElsewhere",
     [](const Scene& s) {
         CRecord* record = s.Find(30);
         // From here until InsertAt the record belongs to nobody. It returns to row 1 instead of
         // its sorted place, so the list is out of order afterwards and lookups must not depend on
         // the order.
         s.table.RemoveValue(record);
         s.Check("while out");
         s.table.InsertAt(1, 1, &record);
         EXPECT_EQ(s.Find(30), record);
     }},
    {"ReplacedInItsPlace",
     [](const Scene& s) {
         CRecord* old = s.Find(5);
         CRecord* replacement = s.Made(99, "replacement");
         // The new pointer takes over the row and the count stays 40. The old record is not
         // deleted by this, so the case takes it into loose.
         s.table.SetValueAt(s.table.IndexOf(old), replacement);
         s.loose.emplace_back(old);
         EXPECT_EQ(s.Find(5), nullptr);
         EXPECT_EQ(s.Find(99), replacement);
     }},
    {"ReadAgainAfterAnotherWriterRenamedIt",
     [](const Scene& s) {
         TestRecord renamed("zzz", 3);
         std::vector<uint8_t> body;
         ASSERT_TRUE(renamed.SerializeToMemory(body));
         // The write goes through the store and past the table, whose object keeps its old name
         // until ReloadRecord. The new name sorts behind the others, so the reload also moves the
         // record to the last row.
         ASSERT_EQ(s.store.WriteRecord(kTestTable, 3, body.data(), uint32_t(body.size())),
                   dbNoError);
         TestRecord* record = s.Find(3);
         s.table.ReloadRecord(record);
         EXPECT_EQ(record->name, "zzz");
         EXPECT_EQ(s.table.RecordAt(s.table.Count()), record);
         EXPECT_EQ(s.Find(3), record);
     }},
    {"UpdatedToAnotherPlace",
     [](const Scene& s) {
         TestRecord* record = s.Find(20);
         // This name sorts before the others, so the update moves the record to row 1 while its id
         // stays the same.
         record->name = "aaa";
         ASSERT_EQ(s.table.UpdateRecord(record), dbNoError);
         EXPECT_EQ(s.table.RecordAt(1), record);
     }},
    {"UpdateWhoseWriteFails",
     [](const Scene& s) {
         TestRecord* record = s.Find(20);
         record->name = "aaa";
         platform::SetWriteHook([](const platform::WriteHookCall&) {
             platform::WriteHookDecision decision;
             decision.action = platform::WriteHookDecision::Fail;
             return decision;
         });
         // The hook is removed straight after the call, before the checks. They ask only that the
         // record is still found, not in which row the failed update left it.
         const DBStatus status = s.table.UpdateRecord(record);
         platform::SetWriteHook(nullptr);
         EXPECT_NE(status, dbNoError);
         EXPECT_EQ(s.Find(20), record);
     }},
    {"SortedByAnotherFieldDescending",
     [](const Scene& s) {
         s.table.SetPrimarySortField(kFieldValue);
         s.table.SetSortDirection(CRecordTable::kSortDescending);
         s.table.Sort();
         // The values rise with the ids, so descending order by value puts record 40 in the first
         // row.
         EXPECT_EQ(s.table.RecordAt(1)->Id(), 40u);
     }},
    {"RowsSwappedAndMoved",
     [](const Scene& s) {
         // Neither call adds or removes a record, so with each id held once the answers must stay
         // the same although the rows differ.
         s.table.Swap(1, 40);
         s.table.Move(2, 30);
     }},
    {"IdChangedWhileHeld",
     [](const Scene& s) {
         TestRecord* record = s.Find(8);
         // The id is changed on the record itself, with no call to the table. The lookup must
         // notice both halves: 400 is found and 8 is not.
         record->SetId(400);
         EXPECT_EQ(s.Find(400), record);
         EXPECT_EQ(s.Find(8), nullptr);
     }},
    {"IdTakenAwayWhileHeld",
     [](const Scene& s) {
         TestRecord* record = s.Find(8);
         // The record keeps its row but can no longer be found, under 8 or under 0, until it has
         // an id again.
         record->SetId(0);
         EXPECT_EQ(s.Find(8), nullptr);
         s.Check("without its id");
         record->SetId(8);
         EXPECT_EQ(s.Find(8), record);
     }},
    {"IdTakenAwayThenAnotherGivenWhileHeld",
     [](const Scene& s) {
         TestRecord* record = s.Find(8);
         // No lookup comes between the two changes, so the table meets the step from 8 by way of 0
         // to 450 in one go.
         record->SetId(0);
         record->SetId(450);
         EXPECT_EQ(s.Find(450), record);
         EXPECT_EQ(s.Find(8), nullptr);
     }},
    {"HeldRecordWithoutAnIdGivenOneLater",
     [](const Scene& s) {
         CRecord* record = s.Made(0, "new");
         s.table.InsertSorted(record);
         s.Check("with a record without an id");
         record->SetId(500);
         EXPECT_EQ(s.Find(500), record);
     }},
    {"SameIdTwiceTheNewOneFirst",
     [](const Scene& s) {
         CRecord* original = s.Find(10);
         CRecord* twin = s.Made(10, "twin");
         s.table.InsertAt(1, 1, &twin);
         EXPECT_EQ(s.Find(10), twin);
         // Removes one row at position 1, the twin. Id 10 must not vanish with it, because the
         // original further down still carries the id and is now the first to do so.
         s.table.RemoveAt(1, 1);
         s.loose.emplace_back(twin);
         EXPECT_EQ(s.Find(10), original);
     }},
    {"SameIdTwiceTheNewOneLast",
     [](const Scene& s) {
         CRecord* original = s.Find(10);
         CRecord* twin = s.Made(10, "twin");
         s.table.InsertAt(1, CRecordTable::kEndIndex, &twin);
         EXPECT_EQ(s.Find(10), original);
         // Nothing is inserted or removed here; the order alone decides between the two holders of
         // id 10, so moving the twin from the last row to the first changes the answer.
         s.table.Move(s.table.Count(), 1);
         EXPECT_EQ(s.Find(10), twin);
         s.table.RemoveAt(1, 1);
         s.loose.emplace_back(twin);
     }},
    {"OneRecordHeldTwiceThenOnce",
     [](const Scene& s) {
         CRecord* record = s.Find(15);
         // Puts the same pointer in two new rows, 41 and 42, beside the row it already has.
         // RemoveAt(2, 41) below takes those two out again, and the id must outlast them.
         s.table.InsertAt(2, CRecordTable::kEndIndex, &record);
         s.Check("held three times");
         s.table.RemoveAt(2, s.table.Count() - 1);
         s.Check("held once");
         s.table.RemoveValue(record);
         // One object, so it goes into loose once, however many rows held it.
         s.loose.emplace_back(record);
         EXPECT_EQ(s.Find(15), nullptr);
     }},
    {"ANewRecordInsertedTwiceThenTakenOutOnce",
     [](const Scene& s) {
         CRecord* record = s.Made(77, "twice");
         s.table.InsertAt(2, 3, &record);
         EXPECT_EQ(s.Find(77), record);
         // The record was in rows 3 and 4. Taking out row 3 moves the other entry up to it, so 77
         // must still be found.
         s.table.RemoveAt(1, 3);
         EXPECT_EQ(s.Find(77), record);
         s.table.RemoveValue(record);
         s.loose.emplace_back(record);
     }},
    {"AFewRowsRemovedAtOnce",
     [](const Scene& s) {
         std::vector<CRecord*> rows;
         // Rows 5, 6 and 7 are noted first, because the removal of three rows from position 5
         // leaves no other way to reach them.
         for (uint32_t i = 5; i < 8; ++i) rows.push_back(s.table.RecordAt(i));
         s.table.RemoveAt(3, 5);
         for (CRecord* row : rows) {
             EXPECT_EQ(s.Find(row->Id()), nullptr);
             s.loose.emplace_back(row);
         }
     }},
    {"EveryRowRemovedThenLoadedAgainInFileOrder",
     [](const Scene& s) {
         // The records must be collected before the list is emptied. They stay alive in loose, so
         // the 40 loaded afterwards are new objects with the same ids.
         for (uint32_t i = 1; i <= s.table.Count(); ++i) {
             s.loose.emplace_back(s.table.RecordAt(i));
         }
         s.table.RemoveAt(s.table.Count(), 1);
         s.Check("emptied");
         s.table.LoadAll(false);
         EXPECT_EQ(s.table.Count(), 40u);
     }},
    {"ManyNewIdsInDescendingOrder",
     [](const Scene& s) {
         for (uint32_t id = 1200; id > 1000; --id) {
             CRecord* record = s.Made(id, "n" + std::to_string(id));
             s.table.InsertAt(1, CRecordTable::kEndIndex, &record);
             // The ids run from 1200 down to 1001, and a full round asks for over 1200 ids.
             // Checking at multiples of 7 gives 29 rounds, from 1197 to 1001, instead of 200.
             if (id % 7 == 0) s.Check("while inserting");
         }
     }},
    {"MostRowsTakenOutOneByOne",
     [](const Scene& s) {
         for (uint32_t id = 1001; id <= 1300; ++id) {
             CRecord* record = s.Made(id, "n" + std::to_string(id));
             s.table.InsertAt(1, CRecordTable::kEndIndex, &record);
         }
         s.Check("grown");
         // The list has grown to 340 rows. This takes out 270 and the next loop 20, which leaves
         // 50: the ids 21 to 40 and 1001 to 1030.
         for (uint32_t id = 1300; id > 1030; --id) s.TakeOut(id);
         for (uint32_t id = 1; id <= 20; ++id) s.TakeOut(id);
     }},
    {"TakenOutRowsComeBackInReverse",
     [](const Scene& s) {
         std::vector<CRecord*> out;
         for (uint32_t id = 11; id <= 30; ++id) {
             out.push_back(s.Find(id));
             s.table.RemoveValue(out.back());
         }
         s.Check("taken out");
         // The 20 records, owned by nobody meanwhile, return in the opposite order to their
         // removal. InsertSorted gives each its place by name, so the order of return must not
         // show in the list.
         for (auto it = out.rbegin(); it != out.rend(); ++it) s.table.InsertSorted(*it);
     }},
};

INSTANTIATE_TEST_SUITE_P(Changes, RecordTableIdMapTest, testing::ValuesIn(kIdMapCases),
                         [](const testing::TestParamInfo<IdMapCase>& info) {
                             return std::string(info.param.name);
                         });

class RecordTableViewIdMapTest : public StoreFixture {};

// A view of another table's records keeps a map of its own: the owner's changes are not its.
TEST_F(RecordTableViewIdMapTest, AViewFindsWhatItHoldsWhileItsOwnerChanges) {
    StoreRecords(30);
    table.LoadAll(true);
    // Clones share the owner's record objects and free none of them, so the view may hold a record
    // only as long as the owner keeps it alive.
    std::unique_ptr<CRecordTable> view =
        table.CloneWithSort(kFieldValue, CRecordTable::kSortAscending);
    ExpectLookupsAsTheWalk(*view, "a new view");
    ExpectLookupsAsTheWalk(table, "its owner");

    CRecord* removed = table.FindById(4);
    ASSERT_EQ(table.DeleteRecord(removed, false), dbNoError);
    ASSERT_EQ(table.AddRecord(new TestRecord("added")), dbNoError);
    EXPECT_EQ(view->FindById(4), removed);  // the view still holds it; the owner keeps it alive
    // The added record got id 31, after the 30 stored ones. It entered the owner's list only, so
    // the view answers null.
    EXPECT_EQ(view->FindById(31), nullptr);
    ExpectLookupsAsTheWalk(table, "the owner after its changes");

    // The record leaves the view's list and stays in the owner's, which still owns it, so nothing
    // has to be put aside here.
    view->RemoveValue(view->FindById(9));
    EXPECT_EQ(view->FindById(9), nullptr);
    EXPECT_NE(table.FindById(9), nullptr);
    ExpectLookupsAsTheWalk(*view, "the view after its change");
}

}  // namespace
}  // namespace recordtest

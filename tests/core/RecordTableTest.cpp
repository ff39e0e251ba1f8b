/*
 * Runs a record table against a store on a real file and checks after each operation that the
 * list, the file and the marks on the records agree. Loads are tried with damaged records, failing
 * reads and a lack of memory; adding, updating, marking and deleting are run through one set of
 * cases with the file free, locked by a second store, or refusing writes. Prompts are answered by
 * a scripted service, so a question nobody expected fails the test. The later cases cover sorting,
 * forgetting and reloading records, locks, and views that share records without owning them. Who
 * frees a record matters throughout: those a test keeps on its stack have to leave the table
 * before they go.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/RecordTable.h"
#include "core/store/RecordStore.h"
#include "platform/File.h"
#include "platform/PromptService.h"
#include "support/ReadFaults.h"
#include "support/ScriptedPromptService.h"
#include "tests/core/TestRecord.h"

namespace recordtest {
namespace {

using platform::PromptAnswer;
using platform::PromptButtons;

// Compared as a whole with the prompt's text, both when it is shown and when it is only observed
// without a desktop.
constexpr char kBusyText[] =
    "The database is currently busy. Click Retry to continue waiting, Cancel to abort.";

// A scripted prompt service that also runs an action when a prompt is shown, before answering.
class ActingPromptService : public ScriptedPromptService {
public:
    PromptAnswer Show(const platform::Prompt& prompt) override {
        // The action is optional, and calling an empty std::function would throw. Running it
        // before the base class answers lets a test change the store while the table is still
        // waiting.
        if (onShow) onShow(prompt);
        return ScriptedPromptService::Show(prompt);
    }
    std::function<void(const platform::Prompt&)> onShow;
};

// Fails every write and sync to one file while it lives.
class FailingWrites {
public:
    explicit FailingWrites(std::string path) {
        // The path is copied into the hook, which therefore does not depend on the caller's
        // string. Writes to other files keep the decision's default action.
        platform::SetWriteHook([path](const platform::WriteHookCall& call) {
            platform::WriteHookDecision decision;
            if (call.path == path) decision.action = platform::WriteHookDecision::Fail;
            return decision;
        });
    }
    // Clears the hook instead of restoring an earlier one, so two of these must not overlap.
    ~FailingWrites() { platform::SetWriteHook(nullptr); }
};

class RecordTableTest : public StoreFixture {};

// ---- Loading ----------------------------------------------------------------------------------

struct CorruptCase {
    const char* name;
    Damage damage;
    PromptAnswer answer;
    // The ids in the list after the load. The damaged record is missing whichever answer is given.
    std::vector<uint32_t> loadedIds;
    // How many records the file still holds: 4 after OK, which deletes the damaged one, and 5
    // after Cancel.
    uint32_t storedAfter;
};

class RecordTableLoadTest : public StoreFixture,
                            public testing::WithParamInterface<CorruptCase> {};

TEST_P(RecordTableLoadTest, CorruptThirdOfFiveIsOfferedForDeletionAfterTheBatch) {
    const CorruptCase& c = GetParam();
    StoreRecords(5);
    // The file is altered while the store is closed, and opening it again makes the store read the
    // altered bytes.
    store.Close();
    DamageRecord(path, 3, "name3", c.damage);
    ASSERT_EQ(store.Open(path), dbNoError);

    ActingPromptService prompts;
    ScopedPromptService installed(prompts);
    prompts.Expect(c.answer);
    // Starts as true so that the check below also fails if the prompt never came and the value was
    // never set.
    bool inBatchWhileAsked = true;
    // Samples the store at the moment of the question. The question must come after the batch has
    // ended, so that the batch is not held open while a user thinks.
    prompts.onShow = [&](const platform::Prompt&) { inBatchWhileAsked = store.InBatch(); };

    table.LoadAll(false);

    EXPECT_EQ(table.Ids(), c.loadedIds);
    EXPECT_EQ(StoredCount(), c.storedAfter);
    ASSERT_EQ(prompts.Shown().size(), 1u);
    EXPECT_EQ(prompts.Shown()[0].text,
              "Component record #3 is corrupt and cannot be loaded. Do you want to delete it?");
    EXPECT_EQ(prompts.Shown()[0].buttons, PromptButtons::OkCancel);
    EXPECT_FALSE(inBatchWhileAsked);
    EXPECT_FALSE(store.InBatch());
}

// Two kinds of damage, each with both answers. The list comes out the same in the four cases; only
// the answer decides what is left in the file.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordTableLoadTest,
    testing::Values(
        CorruptCase{"ChecksumOk", Damage::kBodyByte, PromptAnswer::Ok, {1, 2, 4, 5}, 4},
        CorruptCase{"ChecksumCancel", Damage::kBodyByte, PromptAnswer::Cancel, {1, 2, 4, 5}, 5},
        CorruptCase{"HeaderOk", Damage::kHeaderId, PromptAnswer::Ok, {1, 2, 4, 5}, 4},
        CorruptCase{"HeaderCancel", Damage::kHeaderId, PromptAnswer::Cancel, {1, 2, 4, 5}, 5}),
    [](const testing::TestParamInfo<CorruptCase>& info) { return info.param.name; });

TEST_F(RecordTableTest, LoadAllEndsAtAFileErrorAfterTheBatchAndDeletesNothing) {
    StoreRecords(5);
    store.Close();
    DamageRecord(path, 2, "name2", Damage::kBodyByte);  // corrupt, offered only if the load ends
    // Record 4 fails with a file error, which ends the load, unlike the damaged record 2, which is
    // passed over. So 1 and 3 are in the list, 5 is never reached, and the question about 2 is
    // dropped.
    DamageRecord(path, 4, "name4", Damage::kIndexOutside);
    ASSERT_EQ(store.Open(path), dbNoError);
    ScriptedPromptService prompts;  // no answer scripted: any question fails the test
    ScopedPromptService installed(prompts);

    // LoadAll reports failure by throwing a DBStatus. The starting value stands for no throw, so a
    // load that wrongly succeeds fails the comparison below.
    DBStatus thrown = dbNoError;
    try {
        table.LoadAll(true);
    } catch (DBStatus status) {
        thrown = status;
    }

    EXPECT_EQ(thrown, dbFileError);
    EXPECT_TRUE(prompts.Shown().empty());
    EXPECT_FALSE(store.InBatch());
    EXPECT_EQ(StoredCount(), 5u);
    EXPECT_EQ(table.Ids(), (std::vector<uint32_t>{1, 3}));  // what was read before stays
    // The access slot is free again: a write goes through at once.
    TestRecord extra("extra", 0);
    EXPECT_EQ(table.AddRecord(&extra), dbNoError);
    // The record lives on this function's stack, and the table would delete it as its own, so it
    // has to leave the list before the test ends.
    table.RemoveValue(&extra);
}

// Record kinds throw kRecordMemoryFailure when memory for a record runs out; the load ends
// with the out-of-memory status, keeping what it read before.
// Every read of a whole load fails once in turn: the load ends with the failure, offers no
// record for deletion (none is damaged) and deletes nothing; a load after the fault finds all.
TEST_F(RecordTableTest, ALoadWhoseReadFailsOffersNothingForDeletion) {
    StoreRecords(5);
    ScriptedPromptService prompts;  // no answer scripted: any question fails the test
    ScopedPromptService installed(prompts);
    // One undisturbed load counts the reads, and that number sets how many rounds the loop below
    // runs, each failing a different read.
    const size_t reads = CountReads([&] {
        TestTable once;
        once.SetStore(&store);
        once.LoadAll(true);
        ASSERT_EQ(once.Count(), 5u);
    });
    // Guards the loop: with a count of 0 it would run no round and the test would pass without
    // testing a failure.
    ASSERT_GE(reads, 3u);
    for (size_t k = 0; k < reads; ++k) {
        SCOPED_TRACE("read " + std::to_string(k) + " of " + std::to_string(reads) + " failing");
        TestTable loaded;
        loaded.SetStore(&store);
        DBStatus thrown = dbNoError;
        {
            // The fault lasts until the inner braces close, so the checks and the second load
            // after them read the file undisturbed.
            ReadFaults fault = ReadFaults::Once(k);
            try {
                loaded.LoadAll(true);
            } catch (DBStatus status) {
                thrown = status;
            }
        }
        EXPECT_NE(thrown, dbNoError);
        // The statuses for a damaged checksum and a damaged header are ruled out because they are
        // the ones that lead to an offer to delete, and here the records are intact.
        EXPECT_NE(thrown, dbChecksumMismatch);
        EXPECT_NE(thrown, dbBadRecordHeader);
        // The load stops at the failure, so the list may hold the records read before it but can
        // never be complete.
        EXPECT_LT(loaded.Count(), 5u);
        EXPECT_TRUE(prompts.Shown().empty());
        EXPECT_FALSE(store.InBatch());
        EXPECT_EQ(StoredCount(), 5u);
        TestTable again;
        again.SetStore(&store);
        again.LoadAll(true);
        EXPECT_EQ(again.Count(), 5u);
    }
}

TEST_F(RecordTableTest, ARecordKindOutOfMemoryEndsTheLoadAsOutOfMemory) {
    StoreRecords(3);
    class ThirdRunsOutOfMemory : public TestTable {
    public:
        CRecord* CreateRecordFromBuffer(const uint8_t* body, size_t length) override {
            // The load context names the record being built, which lets this kind fail at the
            // third one only. What is thrown is not what the caller sees: LoadAll turns it into
            // dbOutOfMemory and keeps records 1 and 2.
            if (LoadContext().recordId == 3) throw kRecordMemoryFailure;
            return TestTable::CreateRecordFromBuffer(body, length);
        }
    } kinds;
    kinds.SetStore(&store);
    DBStatus thrown = dbNoError;
    try {
        kinds.LoadAll(true);
    } catch (DBStatus status) {
        thrown = status;
    }
    EXPECT_EQ(thrown, dbOutOfMemory);
    EXPECT_EQ(kinds.Ids(), (std::vector<uint32_t>{1, 2}));
}

TEST_F(RecordTableTest, LoadAllThrowsWhenTheBatchCannotStart) {
    // The store has no table with this code, so the load fails before a record is read, and no
    // batch may be left open.
    CRecordTable missing(FourCharCode("none"), nullptr);
    missing.SetStore(&store);
    DBStatus thrown = dbNoError;
    try {
        missing.LoadAll(true);
    } catch (DBStatus status) {
        thrown = status;
    }
    EXPECT_EQ(thrown, dbNoSuchTable);
    EXPECT_FALSE(store.InBatch());
}

TEST_F(RecordTableTest, LoadAllPassesOverPositionsPastTheIndex) {
    StoreRecords(5);
    store.Close();
    RaiseDirectoryCount(path, 5, 6, 7);
    ASSERT_EQ(store.Open(path), dbNoError);
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);

    table.LoadAll(true);

    // Positions without an index entry are skipped silently: the five real records load, and
    // nothing is taken for damaged or offered for deletion.
    EXPECT_EQ(table.Ids(), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(prompts.Shown().empty());
}

TEST_F(RecordTableTest, LoadAllKeepsIndexOrderUnlessAskedToSort) {
    // The records go in through the store in this order and get the ids 1, 2 and 3. Unsorted, the
    // list reads c, a, b; sorted by name it reads a, b, c.
    for (const char* name : {"c", "a", "b"}) {
        TestRecord record(name);
        std::vector<uint8_t> stream;
        record.SerializeToMemory(stream);
        ASSERT_EQ(store.AddRecord(kTestTable, stream.data(), uint32_t(stream.size()), nullptr),
                  dbNoError);
    }
    table.LoadAll(false);
    EXPECT_EQ(table.Names(), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(table.Ids(), (std::vector<uint32_t>{1, 2, 3}));

    TestTable sorted;
    sorted.SetStore(&store);
    sorted.LoadAll(true);
    EXPECT_EQ(sorted.Names(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(RecordTableTest, RecordsSeeTheLoadContextWhileBuilt) {
    StoreRecords(3);
    ASSERT_EQ(store.DeleteRecord(kTestTable, 1), dbNoError);  // ids 2 and 3 at positions 1, 2
    table.LoadAll(false);
    ASSERT_EQ(table.Count(), 2u);
    for (uint32_t position = 1; position <= 2; ++position) {
        const RecordLoadContext& seen = table.At(position)->builtIn;
        // With record 1 gone, id and position differ by one, so a context that mixed the two up
        // would show: position 1 has to name record 2.
        EXPECT_EQ(seen.recordId, position + 1);
        EXPECT_EQ(seen.position, position);
        EXPECT_EQ(seen.tableCode, kTestTable);
        EXPECT_EQ(seen.store, &store);
    }
    // A single load is given an id and no index position. Its context carries 3 as the position,
    // although record 3 now stands second in the index.
    TestRecord* loaded = static_cast<TestRecord*>(table.LoadRecord(3));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->builtIn.position, 3u);
    EXPECT_EQ(CRecordTable::LoadContext().store, nullptr);  // published only during the build
}

// ---- Busy file --------------------------------------------------------------------------------

enum class Op { kAdd, kUpdate, kMarkDeleted, kDelete };

const char* OpName(Op op) {
    switch (op) {
        case Op::kAdd: return "Add";
        case Op::kUpdate: return "Update";
        case Op::kMarkDeleted: return "MarkDeleted";
        case Op::kDelete: return "Delete";
    }
    // Reached only by a value outside the enumeration, since each of the four operations returns
    // above.
    return "?";
}

// Two stored records loaded into the table, and a second station on the same file.
class RecordTableOpTest : public StoreFixture, public testing::WithParamInterface<Op> {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        StoreRecords(2);
        table.LoadAll(true);
        ASSERT_EQ(table.Count(), 2u);
        // Record 1, owned by the table. Its pointer stays valid through a delete, because the
        // table keeps removed records alive.
        subject = table.At(1);
        // This name sorts before name1 and name2, so a successful add must put the record first
        // and give the ids 3, 1, 2.
        added = std::make_unique<TestRecord>("name0", 0);
    }

    // Runs the operation on the first record (a new one for Add).
    DBStatus Run() {
        switch (GetParam()) {
            // The table gets a bare pointer while the unique_ptr still owns the record. After a
            // successful add the record must be taken out of the list again, which ExpectDone
            // does.
            case Op::kAdd: return table.AddRecord(added.get());
            case Op::kUpdate:
                // The name is changed in memory before the call, so an update that fails leaves
                // the object with the new name while the file must still say name1.
                subject->name = "changed";
                return table.UpdateRecord(subject);
            case Op::kMarkDeleted: return table.DeleteRecord(subject, true);
            case Op::kDelete: return table.DeleteRecord(subject, false);
        }
        return dbPlatformError;
    }

    // What a failed operation must leave: the table, the file and the marks as before.
    void ExpectNothingChanged() {
        EXPECT_EQ(table.Ids(), (std::vector<uint32_t>{1, 2}));
        EXPECT_EQ(StoredCount(), 2u);
        // Read back from the file, not from the object, whose name a failed update has already
        // changed.
        EXPECT_EQ(StoredRecord(1).name, "name1");
        EXPECT_FALSE(StoredRecord(1).deleted);
        EXPECT_FALSE(subject->IsDeleted());
        EXPECT_EQ(subject->deletedNotices, 0);
        // A record whose add failed must not keep an id, or it would look like one that is stored.
        EXPECT_EQ(added->Id(), 0u);
        EXPECT_TRUE(table.RemovedRecords().empty());
    }

    // What a successful operation must leave.
    void ExpectDone() {
        switch (GetParam()) {
            case Op::kAdd:
                EXPECT_EQ(added->Id(), 3u);
                EXPECT_EQ(StoredCount(), 3u);
                EXPECT_EQ(StoredRecord(3).name, "name0");
                EXPECT_EQ(table.Ids(), (std::vector<uint32_t>{3, 1, 2}));
                table.RemoveValue(added.get());  // the test keeps owning it
                break;
            case Op::kUpdate:
                EXPECT_EQ(StoredCount(), 2u);
                EXPECT_EQ(StoredRecord(1).name, "changed");
                EXPECT_EQ(subject->changedNotices, 1);
                break;
            case Op::kMarkDeleted:
                EXPECT_TRUE(StoredRecord(1).deleted);
                EXPECT_TRUE(subject->IsDeleted());
                // A marked record keeps its row, in contrast to the delete below, which takes it
                // out of the list and the file.
                EXPECT_EQ(table.Ids(), (std::vector<uint32_t>{1, 2}));
                EXPECT_EQ(subject->deletedNotices, 1);
                break;
            case Op::kDelete:
                EXPECT_EQ(StoredCount(), 1u);
                EXPECT_FALSE(StoredRecord(1).found);
                EXPECT_EQ(table.Ids(), (std::vector<uint32_t>{2}));
                // The deleted record has left the list but not the table, which keeps it here so
                // that pointers to it stay valid.
                EXPECT_EQ(table.RemovedRecords(), (std::vector<CRecord*>{subject}));
                EXPECT_TRUE(subject->IsDeleted());
                EXPECT_EQ(subject->deletedNotices, 1);
                break;
        }
    }

    // Another station takes the write lock and keeps it.
    void HoldWriteLockElsewhere() {
        ASSERT_EQ(other.Open(path), dbNoError);
        // The lock stays until a test calls EndExclusive on the same store. The assertions leave
        // only this helper, so a failure here does not stop the test that called it.
        ASSERT_EQ(other.BeginExclusive(false), dbNoError);
    }

    // Shares the fixture's clock and wait limit, so both stations measure the wait on the same
    // time.
    CRecordStore other{clock, kWaitTicks};
    TestRecord* subject = nullptr;
    // Destroyed before the table, which belongs to the base class. A record left in the list would
    // then be a dangling pointer there.
    std::unique_ptr<TestRecord> added;
};

TEST_P(RecordTableOpTest, CancelWhileBusyGives1024AndChangesNothing) {
    HoldWriteLockElsewhere();
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    prompts.Expect(PromptAnswer::Cancel);

    EXPECT_EQ(Run(), dbBusy);

    ASSERT_EQ(prompts.Shown().size(), 1u);
    EXPECT_EQ(prompts.Shown()[0].text, kBusyText);
    EXPECT_EQ(prompts.Shown()[0].buttons, PromptButtons::RetryCancel);
    // Cancel is the default, so an answer given without thought gives up instead of waiting on.
    EXPECT_EQ(prompts.Shown()[0].defaultAnswer, PromptAnswer::Cancel);
    other.EndExclusive(false);
    if (GetParam() == Op::kUpdate) {
        subject->name = "name1";  // only the stored record matters here
        EXPECT_EQ(subject->changedNotices, 1);  // the record in memory did change
    }
    ExpectNothingChanged();
}

TEST_P(RecordTableOpTest, RetryAfterTheLockIsReleasedStoresOnce) {
    HoldWriteLockElsewhere();
    ActingPromptService prompts;
    ScopedPromptService installed(prompts);
    prompts.Expect(PromptAnswer::Retry);
    // The lock is released while the prompt is open, before Retry is returned, so the second
    // attempt finds the file free.
    prompts.onShow = [&](const platform::Prompt&) { other.EndExclusive(false); };

    EXPECT_EQ(Run(), dbNoError);

    EXPECT_EQ(prompts.Shown().size(), 1u);
    // The counts in here show that the retry did not store twice: an add leaves 3 records, not 4.
    ExpectDone();
}

TEST_P(RecordTableOpTest, HeadlessNeverAsks) {
    HoldWriteLockElsewhere();
    ScriptedPromptService prompts;  // nothing scripted: a shown prompt fails the test
    ScopedPromptService installed(prompts);
    const uint64_t before = clock.ElapsedMilliseconds();
    {
        // While this lives nobody can be asked. The question is recorded under Observed instead of
        // Shown, and the operation ends as busy.
        platform::NonInteractiveScope noDesktop;
        EXPECT_EQ(Run(), dbBusy);
    }
    EXPECT_TRUE(prompts.Shown().empty());
    ASSERT_EQ(prompts.Observed().size(), 1u);
    EXPECT_EQ(prompts.Observed()[0].text, kBusyText);
    // One wait of the store's limit, not one per retry.
    EXPECT_LT(clock.ElapsedMilliseconds() - before, 2 * 1000 * kWaitTicks / 60);
    other.EndExclusive(false);
    if (GetParam() == Op::kUpdate) subject->name = "name1";
    ExpectNothingChanged();
}

TEST_P(RecordTableOpTest, FailedWriteLeavesTheMarksClear) {
    ScriptedPromptService prompts;
    prompts.AllowUnscripted();  // the store reports the file error in a box
    ScopedPromptService installed(prompts);
    DBStatus status;
    {
        // The hook covers the operation alone and is gone before the file is read back.
        FailingWrites failing(path);
        status = Run();
    }
    EXPECT_EQ(status, dbFileError);
    if (GetParam() == Op::kUpdate) subject->name = "name1";
    ExpectNothingChanged();
}

TEST_P(RecordTableOpTest, NoStreamStoresNothing) {
    // Both records get the flag because the parameter decides which of them the operation uses.
    subject->noStream = true;
    added->noStream = true;
    if (GetParam() == Op::kDelete) {  // a removal writes no stream
        EXPECT_EQ(Run(), dbNoError);
        ExpectDone();
        return;
    }
    // A record without a stream is refused as a bad argument, whereas a stream that fails while it
    // is written answers dbOutOfMemory in the next test.
    EXPECT_EQ(Run(), dbBadArgument);
    if (GetParam() == Op::kUpdate) subject->name = "name1";
    ExpectNothingChanged();
}

TEST_P(RecordTableOpTest, FailedSerialisationStoresNothing) {
    // A mark is stored by writing the record again, so it fails here like an add or an update.
    // Only the delete needs no stream and goes through.
    subject->failSerialize = true;
    added->failSerialize = true;
    if (GetParam() == Op::kDelete) {
        EXPECT_EQ(Run(), dbNoError);
        ExpectDone();
        return;
    }
    EXPECT_EQ(Run(), dbOutOfMemory);
    if (GetParam() == Op::kUpdate) subject->name = "name1";
    ExpectNothingChanged();
}

TEST_P(RecordTableOpTest, SucceedsWithAFreeFile) {
    EXPECT_EQ(Run(), dbNoError);
    ExpectDone();
}

TEST_P(RecordTableOpTest, WithoutAStoreAnswersNotOpen) {
    // The operation must find out that it has no store before it touches the list, the id or the
    // deleted mark, because the check below expects them unchanged.
    table.SetStore(nullptr);
    EXPECT_EQ(Run(), dbNotOpen);
    if (GetParam() == Op::kUpdate) subject->name = "name1";
    table.SetStore(&store);
    ExpectNothingChanged();
}

INSTANTIATE_TEST_SUITE_P(Ops, RecordTableOpTest,
                         testing::Values(Op::kAdd, Op::kUpdate, Op::kMarkDeleted, Op::kDelete),
                         [](const testing::TestParamInfo<Op>& info) {
                             return std::string(OpName(info.param));
                         });

// ---- Single operations ------------------------------------------------------------------------

TEST_F(RecordTableTest, NullRecordIsRefused) {
    // Null is refused with a status by each of the three calls, without a store access that could
    // leave something in the file.
    EXPECT_EQ(table.AddRecord(nullptr), dbBadArgument);
    EXPECT_EQ(table.UpdateRecord(nullptr), dbBadArgument);
    EXPECT_EQ(table.DeleteRecord(nullptr, false), dbBadArgument);
    EXPECT_EQ(StoredCount(), 0u);
}

// The store gives out 1, 2 and 3 in the order of adding, so the list is a2, b1, b3. If the second
// b were sorted while its id was still 0, it would land before b1 and the ids would read 2, 3, 1.
TEST_F(RecordTableTest, AddRecordGivesTheIdBeforeSortingSoTiesGoById) {
    auto* b1 = new TestRecord("b");
    auto* a = new TestRecord("a");
    auto* b3 = new TestRecord("b");
    for (TestRecord* record : {b1, a, b3}) ASSERT_EQ(table.AddRecord(record), dbNoError);
    EXPECT_EQ(table.Ids(), (std::vector<uint32_t>{2, 1, 3}));
    EXPECT_EQ(StoredCount(), 3u);
    EXPECT_EQ(a->AddedTime(), kDateNotSet);  // stamped by the windows and commands, not here

    table.SetSortDirection(CRecordTable::kSortDescending);
    table.Sort();
    EXPECT_EQ(table.Ids(), (std::vector<uint32_t>{1, 3, 2}));  // ties still ascending by id
}

struct UpdateOrderCase {
    const char* name;
    uint32_t id;          // the record renamed, of b1 d2 f3 h4 j5
    const char* newName;  // its name at the update
    std::vector<uint32_t> ids;
};

class RecordTableUpdateOrderTest : public StoreFixture,
                                   public testing::WithParamInterface<UpdateOrderCase> {};

// An update moves the one record whose sort key changed, and nothing else: to its place among
// the others by name, ties by id, or nowhere when it still sorts between its neighbours.
TEST_P(RecordTableUpdateOrderTest, UpdateLandsTheRecordAtItsSortedPlace) {
    const UpdateOrderCase& c = GetParam();
    for (const char* name : {"b", "d", "f", "h", "j"}) {
        // The names are added in ascending order, so ids and rows agree at the start and each
        // expected list can be read as a move away from 1, 2, 3, 4, 5.
        ASSERT_EQ(table.AddRecord(new TestRecord(name)), dbNoError);
    }
    ASSERT_EQ(table.Ids(), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
    auto* record = static_cast<TestRecord*>(table.FindById(c.id));
    ASSERT_NE(record, nullptr);
    // From here until the update the list may be out of order at this record, so its new place has
    // to be found among the other four.
    record->name = c.newName;

    ASSERT_EQ(table.UpdateRecord(record), dbNoError);

    EXPECT_EQ(table.Ids(), c.ids);
    EXPECT_EQ(table.Count(), 5u);
    EXPECT_EQ(record->changedNotices, 1);
    EXPECT_EQ(StoredRecord(c.id).name, c.newName);
    // What the update left is what a full sort gives.
    const std::vector<uint32_t> left = table.Ids();
    table.Sort();
    EXPECT_EQ(table.Ids(), left);
}

// Ties show the rule by id: j5 renamed d stands behind d2 and gives 1, 2, 5, 3, 4, while b1
// renamed h stands before h4 and gives 2, 3, 1, 4, 5.
INSTANTIATE_TEST_SUITE_P(
    Moves, RecordTableUpdateOrderTest,
    testing::Values(UpdateOrderCase{"Unchanged", 3, "f", {1, 2, 3, 4, 5}},
                    UpdateOrderCase{"ChangedBetweenNeighbours", 3, "e", {1, 2, 3, 4, 5}},
                    UpdateOrderCase{"ToTheFront", 3, "a", {3, 1, 2, 4, 5}},
                    UpdateOrderCase{"ToTheEnd", 3, "z", {1, 2, 4, 5, 3}},
                    UpdateOrderCase{"PastOneNeighbour", 3, "i", {1, 2, 4, 3, 5}},
                    UpdateOrderCase{"BackPastOneNeighbour", 4, "c", {1, 4, 2, 3, 5}},
                    UpdateOrderCase{"FirstToLast", 1, "k", {2, 3, 4, 5, 1}},
                    UpdateOrderCase{"LastToFirst", 5, "a", {5, 1, 2, 3, 4}},
                    UpdateOrderCase{"TieGoesAfterTheLowerId", 5, "d", {1, 2, 5, 3, 4}},
                    UpdateOrderCase{"TieGoesBeforeTheHigherId", 1, "h", {2, 3, 1, 4, 5}},
                    UpdateOrderCase{"TieWithTheNeighbourStays", 3, "h", {1, 2, 3, 4, 5}}),
    [](const testing::TestParamInfo<UpdateOrderCase>& info) { return info.param.name; });

TEST_F(RecordTableTest, UpdateOfARecordTheTableDoesNotHoldLeavesTheListAlone) {
    ASSERT_EQ(table.AddRecord(new TestRecord("b")), dbNoError);
    TestRecord stranger("a");
    // The same id as the held record, but another object. The update itself succeeds, yet the list
    // must neither take the stranger in nor change the name of the record it holds.
    stranger.SetId(1);
    ASSERT_EQ(table.UpdateRecord(&stranger), dbNoError);
    EXPECT_EQ(table.Count(), 1u);
    EXPECT_EQ(table.At(1)->name, "b");
}

TEST_F(RecordTableTest, DeletedRecordsLiveUntilTheTableGoes) {
    // The number of live records before the table exists; the difference shows what the table
    // still keeps and, at the end, whether it freed everything.
    const int before = TestRecord::liveCount;
    {
        TestTable owner;
        owner.SetStore(&store);
        StoreRecords(3);
        owner.LoadAll(true);
        CRecord* removed = owner.FindById(2);
        ASSERT_EQ(owner.DeleteRecord(removed, false), dbNoError);
        EXPECT_EQ(owner.FindById(2), nullptr);
        EXPECT_EQ(static_cast<TestRecord*>(removed)->name, "name2");  // still alive
        // Still three: two in the list and the deleted one, which is freed only when the table is
        // destroyed.
        EXPECT_EQ(TestRecord::liveCount, before + 3);
    }
    EXPECT_EQ(TestRecord::liveCount, before);
}

TEST_F(RecordTableTest, AForgottenRecordLeavesTheListButNotTheFile) {
    const int before = TestRecord::liveCount;
    {
        TestTable owner;
        owner.SetStore(&store);
        StoreRecords(3);
        owner.LoadAll(true);
        auto* gone = static_cast<TestRecord*>(owner.FindById(2));
        ASSERT_NE(gone, nullptr);
        // The whole file is kept for comparison, so that even a change which leaves the record
        // readable would be noticed.
        const Bytes file = ReadFileBytes(path);

        owner.ForgetRecord(gone);
        EXPECT_EQ(owner.Ids(), (std::vector<uint32_t>{1, 3}));
        EXPECT_EQ(owner.RemovedRecords(), std::vector<CRecord*>{gone});
        EXPECT_TRUE(gone->IsDeleted());
        EXPECT_EQ(gone->deletedNotices, 1);
        EXPECT_EQ(gone->name, "name2");  // alive for whoever still points at it
        EXPECT_EQ(ReadFileBytes(path), file);
        EXPECT_FALSE(StoredRecord(2).deleted);

        // Forgotten once only: a second notice finds it no longer held.
        owner.ForgetRecord(gone);
        EXPECT_EQ(gone->deletedNotices, 1);
        EXPECT_EQ(owner.RemovedRecords().size(), 1u);

        // Without a store it works the same: it never needed the file.
        owner.SetStore(nullptr);
        // Record 3 joins record 2 among the removed ones. One stays in the list, and the three are
        // still alive.
        owner.ForgetRecord(owner.FindById(3));
        EXPECT_EQ(owner.Ids(), std::vector<uint32_t>{1});
        EXPECT_EQ(TestRecord::liveCount, before + 3);
    }
    EXPECT_EQ(TestRecord::liveCount, before);
}

TEST_F(RecordTableTest, ForgettingNothingOrAStrangersRecordChangesNothing) {
    StoreRecords(2);
    table.LoadAll(true);
    TestRecord stranger("stranger");
    stranger.SetId(1);  // the same id as a held record: only the object counts
    // The stranger shares an id with record 1, so a search by id would forget the wrong record and
    // mark it as deleted.
    table.ForgetRecord(&stranger);
    table.ForgetRecord(nullptr);
    EXPECT_EQ(table.Ids(), (std::vector<uint32_t>{1, 2}));
    EXPECT_TRUE(table.RemovedRecords().empty());
    EXPECT_FALSE(stranger.IsDeleted());
    EXPECT_EQ(stranger.deletedNotices, 0);
    EXPECT_FALSE(table.At(1)->IsDeleted());
}

TEST_F(RecordTableTest, AViewForgetsARecordWithoutKeepingIt) {
    StoreRecords(3);
    table.LoadAll(true);
    const int before = TestRecord::liveCount;
    TestRecord* record = table.At(2);
    {
        std::unique_ptr<CRecordTable> view = table.Clone();
        // The record gets its notice, but the view must not put it among its removed records, or
        // destroying the view could free what the table still holds.
        view->ForgetRecord(record);
        EXPECT_EQ(view->Count(), 2u);
        EXPECT_EQ(view->IndexOf(record), 0u);
        EXPECT_TRUE(view->RemovedRecords().empty());  // the view never owned it
        EXPECT_EQ(record->deletedNotices, 1);
    }
    EXPECT_EQ(TestRecord::liveCount, before);
    EXPECT_EQ(table.At(2), record);  // the owner decides about its own list
}

TEST_F(RecordTableTest, LoadRecordInsertsAtItsSortedPlace) {
    StoreRecords(3);
    table.LoadAll(true);
    // This name sorts between name2 and name3, so the loaded record, id 4, belongs in the third
    // row.
    TestRecord record("name25", 0);
    std::vector<uint8_t> stream;
    record.SerializeToMemory(stream);
    // Stored past the table, as another station would do it, so the table learns of the record
    // only through LoadRecord.
    ASSERT_EQ(store.AddRecord(kTestTable, stream.data(), uint32_t(stream.size()), nullptr),
              dbNoError);

    CRecord* loaded = table.LoadRecord(4);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Id(), 4u);
    EXPECT_EQ(table.Ids(), (std::vector<uint32_t>{1, 2, 4, 3}));
    // An id the file does not hold gives null and must leave no row behind.
    EXPECT_EQ(table.LoadRecord(99), nullptr);
    EXPECT_EQ(table.Count(), 4u);
}

// A look for records another station added must tell a record it could not read from one the
// file does not hold: the first is read again, the second passed over for good.
TEST_F(RecordTableTest, LoadRecordTellsAFailedReadFromAnAbsentOrDamagedRecord) {
    StoreRecords(5);
    store.Close();
    DamageRecord(path, 2, "name2", Damage::kBodyByte);
    DamageRecord(path, 3, "name3", Damage::kHeaderId);
    ASSERT_EQ(store.Open(path), dbNoError);

    // The status tells the three kinds of null apart: absent, damaged in the body, damaged in the
    // header. A load that succeeds must set it back to dbNoError, since it still holds the last
    // failure.
    DBStatus status = dbNoError;
    EXPECT_EQ(table.LoadRecord(99, status), nullptr);
    EXPECT_EQ(status, dbNoSuchRecord);
    EXPECT_EQ(table.LoadRecord(2, status), nullptr);
    EXPECT_EQ(status, dbChecksumMismatch);
    EXPECT_EQ(table.LoadRecord(3, status), nullptr);
    EXPECT_EQ(status, dbBadRecordHeader);
    CRecord* loaded = table.LoadRecord(4, status);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(status, dbNoError);
    EXPECT_EQ(loaded->Id(), 4u);

    table.SetStore(nullptr);
    EXPECT_EQ(table.LoadRecord(4, status), nullptr);
    EXPECT_EQ(status, dbNotOpen);
}

// Every read of a load fails once, in turn: the load answers the failure as neither absent nor
// damaged, leaves the table as it was, and the same load afterwards finds the record.
TEST_F(RecordTableTest, LoadRecordWhoseReadFailsSaysSoAndLoadsOnceItPasses) {
    StoreRecords(5);
    // The opening of the file is counted too, because each round below opens a new store and can
    // fail in that part as well.
    const size_t reads = CountReads([&] {
        // A fresh station's load: nothing of the index is loaded yet.
        CRecordStore fresh(clock, kWaitTicks);
        TestTable other;
        ASSERT_EQ(fresh.Open(path), dbNoError);
        other.SetStore(&fresh);
        DBStatus status = dbNoError;
        ASSERT_NE(other.LoadRecord(4, status), nullptr);
    });
    ASSERT_GT(reads, 3u);
    // Runs one past the last read on purpose: in that round no read fails, which checks the same
    // steps without a fault.
    for (size_t k = 0; k <= reads; ++k) {
        SCOPED_TRACE("read " + std::to_string(k) + " of " + std::to_string(reads));
        CRecordStore fresh(clock, kWaitTicks);
        TestTable other;
        DBStatus status = dbNoError;
        CRecord* loaded = nullptr;
        {
            ReadFaults fault = ReadFaults::Once(k);
            // Without an open store there is no load to judge, so the round ends here and the next
            // one tries the following read.
            if (fresh.Open(path) != dbNoError) continue;  // the open's own read failed
            other.SetStore(&fresh);
            loaded = other.LoadRecord(4, status);
        }
        // A failed read need not fail the load, so both outcomes are allowed. If null came back,
        // the status must blame neither the record nor its absence, and the list must be empty.
        if (loaded == nullptr) {
            EXPECT_NE(status, dbNoError);
            EXPECT_NE(status, dbNoSuchRecord);
            EXPECT_NE(status, dbChecksumMismatch);
            EXPECT_NE(status, dbBadRecordHeader);
            EXPECT_EQ(other.Count(), 0u);
            // The fault is over by now, so the same call on the same table has to succeed without
            // opening the file again.
            loaded = other.LoadRecord(4, status);
        }
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(status, dbNoError);
        EXPECT_EQ(static_cast<TestRecord*>(loaded)->name, "name4");
        EXPECT_EQ(other.Count(), 1u);
    }
}

TEST_F(RecordTableTest, ReloadRecordDiscardsChangesInMemory) {
    StoreRecords(3);
    table.LoadAll(true);
    TestRecord* first = table.At(1);
    first->name = "zzz";
    first->value = 99;
    // Sorting by the changed name puts the record last, so the reload has to restore its place as
    // well as its fields.
    table.Sort();
    ASSERT_EQ(table.At(3), first);

    // The file's contents are read into the same object, so pointers to the record stay valid.
    table.ReloadRecord(first);
    EXPECT_EQ(first->name, "name1");
    EXPECT_EQ(first->value, 1);
    EXPECT_EQ(table.At(1), first);  // sorted again
    EXPECT_EQ(first->changedNotices, 1);

    // A record gone from the file stays as it is in memory, unnotified, and the reload says
    // the file holds no such record.
    ASSERT_EQ(store.DeleteRecord(kTestTable, 1), dbNoError);
    first->name = "kept";
    EXPECT_EQ(table.ReloadRecord(first), dbNoSuchRecord);
    EXPECT_EQ(first->name, "kept");
    EXPECT_EQ(first->changedNotices, 1);
}

TEST_F(RecordTableTest, FindByIdSearchesLoadedRecordsOnly) {
    StoreRecords(2);
    table.LoadAll(true);
    EXPECT_EQ(table.FindById(2), table.At(2));
    EXPECT_EQ(table.FindById(3), nullptr);
    EXPECT_EQ(table.FindById(0), nullptr);
    table.At(1)->SetDeleted(true);
    EXPECT_EQ(table.FindById(1), table.At(1));  // the callers test the mark
}

TEST_F(RecordTableTest, IsRecordLockedWhileALiveStationHoldsTheLock) {
    StoreRecords(2);
    table.LoadAll(true);
    CRecordStore other(clock, kWaitTicks);
    ASSERT_EQ(other.Open(path), dbNoError);
    ASSERT_EQ(other.RegisterUser(7, "other"), dbNoError);
    // The lock is taken in the name of user 7, whom this second station has registered just
    // before.
    ASSERT_EQ(other.LockRecord(kTestTable, 2, 7), dbNoError);

    EXPECT_TRUE(table.IsRecordLocked(table.FindById(2)));
    EXPECT_FALSE(table.IsRecordLocked(table.FindById(1)));
    EXPECT_FALSE(table.IsRecordLocked(nullptr));

    other.Close();  // the station ends: its lock is dead
    EXPECT_FALSE(table.IsRecordLocked(table.FindById(2)));
}

// A look at a record's lock whose read fails never answers "free": the caller would go on to
// change a record another station may be editing.
TEST_F(RecordTableTest, ALockThatCannotBeReadIsNeverTakenForFree) {
    StoreRecords(2);
    table.LoadAll(true);
    CRecordStore other(clock, kWaitTicks);
    ASSERT_EQ(other.Open(path), dbNoError);
    ASSERT_EQ(other.RegisterUser(7, "other"), dbNoError);
    ASSERT_EQ(other.LockRecord(kTestTable, 2, 7), dbNoError);
    // Record 1 is free and record 2 is locked, so a table that gave the same answer for both would
    // fail.
    for (const uint32_t id : {1u, 2u}) {
        CRecord* record = table.FindById(id);
        // The reads are counted for each record on its own, as a free and a locked record may need
        // a different number.
        const size_t reads = CountReads([&] { table.IsRecordLocked(record); });
        ASSERT_GE(reads, 1u);
        for (size_t k = 0; k <= reads; ++k) {
            SCOPED_TRACE("record " + std::to_string(id) + ", read " + std::to_string(k) + " of " +
                         std::to_string(reads) + " failing");
            DBStatus status = dbNoError;
            bool locked = false;
            {
                ReadFaults fault = ReadFaults::Once(k);
                locked = table.IsRecordLocked(record, status);
            }
            // The round after the last read has no fault, so here a failure status would be wrong.
            if (k == reads) EXPECT_EQ(status, dbNoError);
            if (status != dbNoError) {
                // When the lock could not be read, the answer must be locked. Where the status is
                // clean, even though a read failed on the way, the answer has to be the true one.
                EXPECT_TRUE(locked);
            } else {
                EXPECT_EQ(locked, id == 2);
            }
            // Once the fault passed, the answer is the file's.
            EXPECT_EQ(table.IsRecordLocked(record), id == 2);
        }
    }
}

TEST_F(RecordTableTest, WithoutAStoreNothingIsRead) {
    StoreRecords(2);
    table.SetStore(nullptr);
    // The file holds two records, but without a store the load returns quietly with an empty list
    // instead of throwing.
    table.LoadAll(true);
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_EQ(table.LoadRecord(1), nullptr);
    TestRecord record;
    EXPECT_FALSE(table.IsRecordLocked(&record));
    EXPECT_FALSE(table.IsRecordLocked(nullptr));
}

// ---- Views of the records ---------------------------------------------------------------------

class RecordTableViewTest : public testing::Test {
protected:
    void SetUp() override {
        // (name, value): ids 1..4
        const std::pair<const char*, int32_t> rows[] = {{"a", 2}, {"b", 5}, {"c", 2}, {"d", 5}};
        uint32_t id = 0;
        for (const auto& [name, value] : rows) {
            auto* record = new TestRecord(name, value);
            record->SetId(++id);
            table.InsertSorted(record);
        }
        table.SetStore(&store);  // never opened: the views only pass it on
    }

    // Declared before the table and so destroyed after it, which means the table's pointer to it
    // holds for the table's whole life.
    CRecordStore store;
    TestTable table;
};

TEST_F(RecordTableViewTest, CloneViewsTheSameRecordsWithoutOwningThem) {
    table.SetSortDirection(CRecordTable::kSortDescending);
    // Set so that the clone has something to leave out: it takes over the direction and the
    // primary field but starts without a secondary one.
    table.SetSecondarySortField(kFieldValue);
    const int before = TestRecord::liveCount;
    {
        std::unique_ptr<CRecordTable> clone = table.Clone();
        ASSERT_EQ(clone->Count(), 4u);
        for (uint32_t i = 1; i <= 4; ++i) EXPECT_EQ(clone->RecordAt(i), table.RecordAt(i));
        EXPECT_EQ(clone->TableCode(), kTestTable);
        EXPECT_EQ(clone->Store(), table.Store());
        EXPECT_EQ(clone->SortDirection(), CRecordTable::kSortDescending);
        EXPECT_EQ(clone->PrimarySortField(), kFieldName);
        EXPECT_EQ(clone->SecondarySortField(), CRecordTable::kNoSortField);
        EXPECT_FALSE(clone->OwnsRecords());
    }
    // Destroying the clone must free no record; the table would otherwise be left with dangling
    // pointers.
    EXPECT_EQ(TestRecord::liveCount, before);
}

TEST_F(RecordTableViewTest, CloneWithSortOrdersByTheSourcesFieldThenId) {
    struct Case {
        uint16_t field;
        uint16_t direction;
        std::vector<uint32_t> ids;
    };
    // Descending by value puts 2 and 4 (value 5) before 1 and 3 (value 2). Within a tie the ids
    // still rise, since the direction applies to the field and not to the id.
    const Case cases[] = {
        {kFieldValue, CRecordTable::kSortDescending, {2, 4, 1, 3}},
        {kFieldValue, CRecordTable::kSortAscending, {1, 3, 2, 4}},
        {kFieldName, CRecordTable::kSortDescending, {4, 3, 2, 1}},
        {0, CRecordTable::kSortAscending, {1, 2, 3, 4}},  // no such field: by id
    };
    for (const Case& c : cases) {
        std::unique_ptr<CRecordTable> clone = table.CloneWithSort(c.field, c.direction);
        std::vector<uint32_t> ids;
        for (uint32_t i = 1; i <= clone->Count(); ++i) ids.push_back(clone->RecordAt(i)->Id());
        EXPECT_EQ(ids, c.ids) << "field " << c.field << " direction " << c.direction;
        EXPECT_EQ(clone->PrimarySortField(), c.field);
        EXPECT_EQ(clone->SortDirection(), c.direction);
        EXPECT_FALSE(clone->OwnsRecords());
    }
    EXPECT_EQ(table.Ids(), (std::vector<uint32_t>{1, 2, 3, 4}));  // the source stays
}

TEST_F(RecordTableViewTest, SecondarySortFieldBreaksTiesBeforeTheId) {
    table.SetPrimarySortField(kFieldValue);
    table.SetSecondarySortField(kFieldName);
    table.SetSortDirection(CRecordTable::kSortDescending);
    table.Sort();
    // Value 5 comes first with d before b, then value 2 with c before a: the direction applies to
    // the secondary field too. With ties settled by id alone the order would be b, d, a, c.
    EXPECT_EQ(table.Names(), (std::vector<std::string>{"d", "b", "c", "a"}));
}

TEST_F(RecordTableViewTest, CollectMatchingKeepsTableOrder) {
    // The limit arrives through the first of the two pointers passed along with the call, so the
    // function captures nothing.
    auto valueAtLeast = [](CRecord* record, void* least, void*) {
        return static_cast<TestRecord*>(record)->value >= *static_cast<int32_t*>(least);
    };
    int32_t least = 3;
    // The values are 2, 5, 2, 5 in table order, so a limit of 3 picks the ids 2 and 4 and keeps
    // them in that order.
    std::unique_ptr<CObjectList> matching = table.CollectMatching(valueAtLeast, &least, nullptr);
    ASSERT_NE(matching, nullptr);
    ASSERT_EQ(matching->Count(), 2u);
    EXPECT_EQ(matching->GetValueAt(1), table.FindById(2));
    EXPECT_EQ(matching->GetValueAt(2), table.FindById(4));
    // Without a test function the answer is null, not an empty list, so callers have to tell the
    // two apart.
    EXPECT_EQ(table.CollectMatching(nullptr, nullptr, nullptr), nullptr);
}

TEST(RecordTableBaseTest, DefaultsAndEmptyFieldDescriptions) {
    // The plain base class, with no kind of record behind it: it creates no records and describes
    // no fields.
    CRecordTable table(kTestTable, nullptr);
    EXPECT_EQ(table.SortDirection(), CRecordTable::kSortAscending);
    EXPECT_EQ(table.PrimarySortField(), 0u);
    EXPECT_EQ(table.SecondarySortField(), CRecordTable::kNoSortField);
    EXPECT_EQ(table.Store(), nullptr);
    EXPECT_TRUE(table.OwnsRecords());
    EXPECT_EQ(table.CreateRecord(), nullptr);
    EXPECT_EQ(table.CreateRecordFromBuffer(nullptr, 0), nullptr);
    EXPECT_EQ(table.GetFieldCount(), 0u);
    // Starts with text so that the check can see that the name is emptied even though the call
    // answers false.
    std::string name = "old";
    EXPECT_FALSE(table.GetFieldName(1, name));
    EXPECT_EQ(name, "");
    // Each member starts with something other than empty or 0, so a member the call failed to
    // clear would show.
    FieldDescriptor descriptor{"old", 0x81, 7, 1};
    table.GetFieldDescriptor(1, descriptor);
    EXPECT_EQ(descriptor.name, "");
    EXPECT_EQ(descriptor.flags, 0u);
    EXPECT_EQ(descriptor.fieldId, 0u);
    EXPECT_EQ(descriptor.reserved, 0u);
}

}  // namespace
}  // namespace recordtest

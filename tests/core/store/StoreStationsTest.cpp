// Several stations on one file: stores in this process (open-file-description locks make each
// its own station) and kntool in a second process.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "StoreTestSupport.h"
#include "support/HoldLockProcess.h"

using namespace storetest;

namespace {

// A manual clock that keeps the length of each sleep of the store using it and lets the test act
// at each one, as another station would while that store waits.
class ProbeClock : public platform::ManualClock {
public:
    void SleepMilliseconds(uint32_t milliseconds) override {
        sleeps.push_back(milliseconds);
        if (onSleep) onSleep();
        ManualClock::SleepMilliseconds(milliseconds);
    }

    std::vector<uint32_t> sleeps;
    std::function<void()> onSleep;
};

class StoreStationsTest : public StoreFixture {
protected:
    void SetUp() override { path_ = MakeFile("shared.knr", {Body("one"), Body("two")}); }

    uint64_t Elapsed(uint64_t since) const { return clock_.Ticks() - since; }

    std::string path_;
};

TEST_F(StoreStationsTest, AWriterWaitsForTheWriteLockUntilItsLimit) {
    CRecordStore a(clock_), b(clock_, 60);
    ASSERT_EQ(a.Open(path_), dbNoError);
    ASSERT_EQ(b.Open(path_), dbNoError);
    ASSERT_EQ(a.BeginExclusive(true), dbNoError);
    const uint64_t start = clock_.Ticks();
    EXPECT_EQ(b.AddRecord(kDefects, "b", 1, nullptr), dbBusy);
    // The wait slept in steps of at most 30 ticks until the limit passed.
    EXPECT_GE(Elapsed(start), 60u);
    EXPECT_LE(Elapsed(start), 90u);
    Bytes body;
    EXPECT_EQ(b.ReadRecord(kDefects, 1, body), dbBusy);
    ASSERT_EQ(a.EndExclusive(false), dbNoError);
    const uint64_t after = clock_.Ticks();
    uint32_t id = 0;
    EXPECT_EQ(b.AddRecord(kDefects, "b", 1, &id), dbNoError);
    EXPECT_EQ(id, 3u);
    EXPECT_EQ(Elapsed(after), 0u);
    // Each station sees the other's records.
    ASSERT_EQ(a.ReadRecord(kDefects, 3, body), dbNoError);
    EXPECT_EQ(body, Body("b"));
    ASSERT_EQ(a.AddRecord(kDefects, "a", 1, &id), dbNoError);
    EXPECT_EQ(id, 4u);
    ASSERT_EQ(b.ReadRecord(kDefects, 4, body), dbNoError);
}

// While it waits for the write lock a station holds the waiting mark (shared), polls every
// millisecond for 30 ticks, then doubles its steps up to 30 ticks until its limit; giving up
// drops the mark.
TEST_F(StoreStationsTest, AWaiterShowsItsWaitAndPollsQuicklyAtFirst) {
    ProbeClock probe;
    CRecordStore a(clock_), b(probe, 90);
    ASSERT_EQ(a.Open(path_), dbNoError);
    ASSERT_EQ(b.Open(path_), dbNoError);
    ASSERT_EQ(a.BeginExclusive(true), dbNoError);
    int markSeen = 0;
    probe.onSleep = [&] { markSeen += ByteLockedElsewhere(path_, kWaitingMarkIndex); };
    const uint64_t start = probe.Ticks();
    EXPECT_EQ(b.AddRecord(kDefects, "b", 1, nullptr), dbBusy);
    const uint64_t waited = probe.Ticks() - start;
    EXPECT_GE(waited, 90u);
    EXPECT_LE(waited, 120u);
    ASSERT_FALSE(probe.sleeps.empty());
    EXPECT_EQ(markSeen, int(probe.sleeps.size()));
    EXPECT_FALSE(ByteLockedElsewhere(path_, kWaitingMarkIndex));
    // 500 ms of 1-ms polls, then 1, 2, 4 ... 500.
    size_t i = 0;
    uint64_t quick = 0;
    while (i < probe.sleeps.size() && probe.sleeps[i] == 1 && quick < 500) quick += probe.sleeps[i++];
    EXPECT_GE(quick, 500u);
    uint32_t step = 1;
    for (; i < probe.sleeps.size(); ++i) {
        EXPECT_EQ(probe.sleeps[i], step) << i;
        step = std::min<uint32_t>(step * 2, 500);
    }
    ASSERT_EQ(a.EndExclusive(false), dbNoError);
}

// While another station waits too (stations taking turns), a waiter keeps its 1-ms polls past
// the first 500 ms, so that it is there when a turn ends; alone it slows down (above).
TEST_F(StoreStationsTest, AWaiterAmongWaitersKeepsPollingQuickly) {
    ProbeClock probe;
    CRecordStore a(clock_), b(probe, 90);
    ASSERT_EQ(a.Open(path_), dbNoError);
    ASSERT_EQ(b.Open(path_), dbNoError);
    ASSERT_EQ(a.BeginExclusive(true), dbNoError);
    platform::File other = platform::File::Open(path_, platform::OpenMode::ReadWrite);
    ASSERT_TRUE(other.TryLock(LockByteOffset(kWaitingMarkIndex), 1, platform::LockKind::Shared));
    EXPECT_EQ(b.AddRecord(kDefects, "b", 1, nullptr), dbBusy);
    ASSERT_GE(probe.sleeps.size(), 1400u);  // 1.5 s of 1-ms polls
    for (size_t i = 0; i < probe.sleeps.size(); ++i) ASSERT_EQ(probe.sleeps[i], 1u) << i;
    ASSERT_EQ(a.EndExclusive(false), dbNoError);
}

// A station that took the write lock 32 times in a row looks for waiting stations. With none it
// goes on at once; with one it leaves the free lock to it instead of taking it again, and once
// the other has taken it, waits its own turn.
TEST_F(StoreStationsTest, AStationEndsItsTurnWhenAnotherWaits) {
    ProbeClock probe;
    CRecordStore a(probe);
    ASSERT_EQ(a.Open(path_), dbNoError);
    uint32_t count = 0;
    for (int n = 0; n < 40; ++n) ASSERT_EQ(a.GetRecordCount(kDefects, count), dbNoError);
    EXPECT_TRUE(probe.sleeps.empty());

    // Another station waiting, as far as the lock bytes tell.
    platform::File other = platform::File::Open(path_, platform::OpenMode::ReadWrite);
    ASSERT_TRUE(other.TryLock(LockByteOffset(kWaitingMarkIndex), 1, platform::LockKind::Shared));
    std::vector<std::string> seen;
    probe.onSleep = [&] {
        const bool writeLocked = ByteLockedElsewhere(path_, kWriteLockIndex);
        const bool marked = ByteLockedElsewhere(path_, kWaitingMarkIndex);
        if (seen.empty()) {
            // a's courtesy: the lock is free. The other takes it and stops waiting.
            seen.push_back(std::string("courtesy") + (writeLocked ? " locked" : " free"));
            EXPECT_TRUE(other.TryLock(LockByteOffset(kWriteLockIndex), 1, platform::LockKind::Exclusive));
            other.Unlock(LockByteOffset(kWaitingMarkIndex), 1);
        } else if (seen.size() == 1) {
            // a waits for its turn, marked as waiting; the other lets go.
            seen.push_back(std::string("waiting") + (marked ? " marked" : " unmarked"));
            other.Unlock(LockByteOffset(kWriteLockIndex), 1);
        } else {
            seen.push_back("more");
        }
    };
    for (int n = 0; n < 32; ++n) ASSERT_EQ(a.GetRecordCount(kDefects, count), dbNoError) << n;
    EXPECT_EQ(seen, (std::vector<std::string>{"courtesy free", "waiting marked"}));
    EXPECT_FALSE(ByteLockedElsewhere(path_, kWaitingMarkIndex));
    EXPECT_FALSE(ByteLockedElsewhere(path_, kWriteLockIndex));

    // A waiter that never comes: after a few milliseconds the station takes the lock again.
    ASSERT_TRUE(other.TryLock(LockByteOffset(kWaitingMarkIndex), 1, platform::LockKind::Shared));
    probe.onSleep = nullptr;
    probe.sleeps.clear();
    for (int n = 0; n < 32; ++n) ASSERT_EQ(a.GetRecordCount(kDefects, count), dbNoError) << n;
    EXPECT_EQ(probe.sleeps, (std::vector<uint32_t>{1, 1, 1}));
}

TEST_F(StoreStationsTest, AnotherProcessHoldsTheWriteLockUntilItIsKilled) {
    CRecordStore b(clock_, 60);
    ASSERT_EQ(b.Open(path_), dbNoError);
    HoldLockProcess holder;
    ASSERT_TRUE(holder.Start(path_));
    Bytes body;
    EXPECT_EQ(b.ReadRecord(kDefects, 2, body), dbBusy);
    CRecordStore late(clock_, 60);
    EXPECT_EQ(late.Open(path_), dbBusy);
    holder.Kill();
    const uint64_t start = clock_.Ticks();
    EXPECT_EQ(b.ReadRecord(kDefects, 2, body), dbNoError);
    EXPECT_EQ(body, Body("two"));
    EXPECT_EQ(late.Open(path_), dbNoError);
    EXPECT_EQ(Elapsed(start), 0u);
}

TEST_F(StoreStationsTest, ABatchInAnotherProcessMakesWritersWait) {
    CRecordStore b(clock_, 60);
    ASSERT_EQ(b.Open(path_), dbNoError);
    HoldLockProcess reader;
    ASSERT_TRUE(reader.Start(path_, "dfct"));
    EXPECT_TRUE(b.IsBusy());
    EXPECT_EQ(b.AddRecord(kDefects, "x", 1, nullptr), dbBusy);
    // The writer let go of the write lock when it gave up.
    EXPECT_FALSE(ByteLockedElsewhere(path_, kWriteLockIndex));
    EXPECT_EQ(reader.Release(), 0);
    EXPECT_FALSE(b.IsBusy());
    EXPECT_EQ(b.AddRecord(kDefects, "x", 1, nullptr), dbNoError);
}

TEST_F(StoreStationsTest, BatchesAndWritesExcludeEachOther) {
    CRecordStore a(clock_), b(clock_, 60);
    ASSERT_EQ(a.Open(path_), dbNoError);
    ASSERT_EQ(b.Open(path_), dbNoError);
    // A slot held by another store: BeginExclusive waits, then gives up.
    ASSERT_EQ(a.BeginBatch(kDefects), dbNoError);
    EXPECT_TRUE(a.InBatch());
    EXPECT_EQ(a.AccessSlot(), 0);
    EXPECT_EQ(b.BeginExclusive(true), dbBusy);
    EXPECT_EQ(b.ExclusiveDepth(), 0);
    // Batches share the file: a second one takes the next slot.
    ASSERT_EQ(b.BeginBatch(kDefects), dbNoError);
    EXPECT_EQ(b.AccessSlot(), 1);
    Bytes body;
    uint32_t id = 0;
    ASSERT_EQ(b.ReadRecordAt(kDefects, 2, body, &id), dbNoError);
    EXPECT_EQ(id, 2u);
    EXPECT_EQ(b.EndBatch(), dbNoError);
    EXPECT_EQ(a.EndBatch(), dbNoError);
    // A writer holds the write lock: no batch starts.
    ASSERT_EQ(a.BeginExclusive(true), dbNoError);
    EXPECT_EQ(b.BeginBatch(kDefects), dbBusy);
    EXPECT_FALSE(b.InBatch());
    ASSERT_EQ(a.EndExclusive(false), dbNoError);
    EXPECT_EQ(b.BeginBatch(kDefects), dbNoError);
    EXPECT_EQ(b.BeginBatch(FourCharCode("none")), dbNoError);  // one batch at a time: nothing
    b.EndBatch();
    EXPECT_EQ(b.BeginBatch(FourCharCode("none")), dbNoSuchTable);
}

TEST_F(StoreStationsTest, TheTenthSlotWritesItsWordBesideTheDirectory) {
    std::vector<std::unique_ptr<CRecordStore>> readers;
    for (int i = 0; i < 11; ++i) {
        readers.push_back(std::make_unique<CRecordStore>(clock_));
        ASSERT_EQ(readers.back()->Open(path_), dbNoError);
    }
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(readers[i]->BeginBatch(kDefects), dbNoError);
        EXPECT_EQ(readers[i]->AccessSlot(), i);
    }
    const Bytes bytes = ReadFileBytes(path_);
    EXPECT_EQ(bytes[390], 0x00);
    EXPECT_EQ(bytes[391], 0x09);
    EXPECT_EQ(Get32(bytes, 392), FourCharCode("tabl"));
    EXPECT_EQ(Get16(bytes, 372 + 2 * 4), 4);
    EXPECT_EQ(readers[10]->BeginBatch(kDefects), dbNoAccessSlot);
    readers[3]->EndBatch();
    ASSERT_EQ(readers[10]->BeginBatch(kDefects), dbNoError);
    EXPECT_EQ(readers[10]->AccessSlot(), 3);
}

TEST_F(StoreStationsTest, OnlyTheOutermostEndReleasesTheWriteLock) {
    CRecordStore a(clock_), b(clock_, 0);
    ASSERT_EQ(a.Open(path_), dbNoError);
    ASSERT_EQ(b.Open(path_), dbNoError);
    ASSERT_EQ(a.BeginExclusive(true), dbNoError);
    {
        CExclusiveAccess inner(a, true);
        ASSERT_EQ(inner.Status(), dbNoError);
        EXPECT_EQ(a.ExclusiveDepth(), 2);
        // An operation inside the bracket nests too.
        EXPECT_EQ(a.AddRecord(kDefects, "n", 1, nullptr), dbNoError);
        EXPECT_EQ(inner.End(true), dbNoError);
    }
    EXPECT_EQ(a.ExclusiveDepth(), 1);
    EXPECT_FALSE(b.TryLockByte(kWriteLockIndex));
    ASSERT_EQ(a.EndExclusive(true), dbNoError);
    EXPECT_TRUE(b.TryLockByte(kWriteLockIndex));
    b.UnlockByte(kWriteLockIndex);
    {
        CExclusiveAccess guard(a, true);
        EXPECT_FALSE(b.TryLockByte(kWriteLockIndex));
    }
    EXPECT_TRUE(b.TryLockByte(kWriteLockIndex));
}

TEST_F(StoreStationsTest, ASingleUserFileBelongsToOneStore) {
    const std::string single = MakeFile("single.knr", {Body("s")}, 0);
    CRecordStore a(clock_), b(clock_);
    ASSERT_EQ(a.Open(single), dbNoError);
    EXPECT_EQ(a.MultiUser(), 0);
    const uint64_t start = clock_.Ticks();
    EXPECT_EQ(b.Open(single), dbBusy);
    EXPECT_EQ(Elapsed(start), 0u);
    EXPECT_FALSE(b.IsOpen());
    // The same store opens a multi-user file next, at once, and holds nothing of the first.
    ASSERT_EQ(a.Open(path_), dbNoError);
    EXPECT_EQ(a.MultiUser(), 1);
    ASSERT_EQ(b.Open(single), dbNoError);
    CRecordStore c(clock_, 0);
    ASSERT_EQ(c.Open(path_), dbNoError);
    ASSERT_EQ(a.AddRecord(kDefects, "m", 1, nullptr), dbNoError);
    EXPECT_TRUE(c.TryLockByte(kWriteLockIndex));
}

TEST_F(StoreStationsTest, SetMultiUserHoldsTheWriteLockWhileSingleUser) {
    CRecordStore a(clock_), b(clock_, 0);
    ASSERT_EQ(a.Open(path_), dbNoError);
    ASSERT_EQ(b.Open(path_), dbNoError);
    ASSERT_EQ(a.SetMultiUser(0), dbNoError);
    EXPECT_EQ(Get16(ReadFileBytes(path_), 6), 0);
    EXPECT_FALSE(b.TryLockByte(kWriteLockIndex));
    ASSERT_EQ(a.AddRecord(kDefects, "s", 1, nullptr), dbNoError);
    EXPECT_FALSE(b.TryLockByte(kWriteLockIndex));
    ASSERT_EQ(a.SetMultiUser(1), dbNoError);
    EXPECT_EQ(Get16(ReadFileBytes(path_), 6), 1);
    EXPECT_TRUE(b.TryLockByte(kWriteLockIndex));
    b.UnlockByte(kWriteLockIndex);
    EXPECT_EQ(a.SetMultiUser(1), dbNoError);
}

TEST_F(StoreStationsTest, AfterCreateTheStoreActsMultiUser) {
    const std::string path = PathOf("created single.knr");
    CRecordStore a(clock_);
    ASSERT_EQ(a.Create(path, 0), dbNoError);
    EXPECT_EQ(a.MultiUser(), 1);
    EXPECT_EQ(a.Header().multiUser, 0);
    ASSERT_EQ(a.CreateTable(kDefects, ""), dbNoError);
    ASSERT_EQ(a.AddRecord(kDefects, "c", 1, nullptr), dbNoError);
    EXPECT_FALSE(ByteLockedElsewhere(path, kWriteLockIndex));
    EXPECT_TRUE(ByteLockedElsewhere(path, kPresenceLockIndex));
    a.Close();
    EXPECT_FALSE(ByteLockedElsewhere(path, kPresenceLockIndex));
    ASSERT_EQ(a.Open(path), dbNoError);
    EXPECT_EQ(a.MultiUser(), 0);
    EXPECT_TRUE(ByteLockedElsewhere(path, kWriteLockIndex));
}

TEST_F(StoreStationsTest, EveryOpenStoreHoldsThePresenceByte) {
    CRecordStore a(clock_);
    EXPECT_FALSE(ByteLockedElsewhere(path_, kPresenceLockIndex));
    ASSERT_EQ(a.Open(path_), dbNoError);
    EXPECT_TRUE(ByteLockedElsewhere(path_, kPresenceLockIndex));
    EXPECT_TRUE(a.IsByteLocked(kPresenceLockIndex));
    // Shared: a second store opens beside it.
    CRecordStore b(clock_);
    ASSERT_EQ(b.Open(path_), dbNoError);
    a.Close();
    EXPECT_TRUE(ByteLockedElsewhere(path_, kPresenceLockIndex));
    b.Close();
    EXPECT_FALSE(ByteLockedElsewhere(path_, kPresenceLockIndex));
    EXPECT_FALSE(a.IsByteLocked(kPresenceLockIndex));
}

TEST_F(StoreStationsTest, HasDatabaseChangedTellsOfAnotherStationsWriteOnce) {
    CRecordStore a(clock_), b(clock_);
    ASSERT_EQ(a.Open(path_), dbNoError);
    ASSERT_EQ(b.Open(path_), dbNoError);
    EXPECT_FALSE(a.HasDatabaseChanged());
    ASSERT_EQ(b.AddRecord(kDefects, "c", 1, nullptr), dbNoError);
    EXPECT_TRUE(a.HasDatabaseChanged());
    EXPECT_FALSE(a.HasDatabaseChanged());
    ASSERT_EQ(b.DeleteRecord(kDefects, 1), dbNoError);
    EXPECT_TRUE(a.HasDatabaseChanged());
}

// Under exclusive access, a station learns without a read of its own whether another station
// wrote since it last took the others' changes in: its own writes never count, another's always
// does, and so does one that came between the look's read of the counter and its mark.
TEST_F(StoreStationsTest, UntakenChangesAreAnotherStationsWritesSinceTheLastLook) {
    struct Case {
        const char* what;
        std::function<void(CRecordStore& a, CRecordStore& b)> meanwhile;
        bool untaken;
    };
    const auto look = [](CRecordStore& a) {
        a.HasDatabaseChanged();
        a.MarkChangesTakenIn();
    };
    const Case cases[] = {
        {"nothing", [](CRecordStore&, CRecordStore&) {}, false},
        {"own add, rewrite and delete",
         [](CRecordStore& a, CRecordStore&) {
             uint32_t id = 0;
             ASSERT_EQ(a.AddRecord(kDefects, "a", 1, &id), dbNoError);
             ASSERT_EQ(a.WriteRecord(kDefects, id, "aa", 2), dbNoError);
             ASSERT_EQ(a.DeleteRecord(kDefects, id), dbNoError);
         },
         false},
        {"own bracket of adds",
         [](CRecordStore& a, CRecordStore&) {
             CExclusiveAccess access(a, true);
             ASSERT_EQ(access.Status(), dbNoError);
             ASSERT_EQ(a.AddRecord(kDefects, "a", 1, nullptr), dbNoError);
             ASSERT_EQ(a.AddRecord(kDefects, "b", 1, nullptr), dbNoError);
             ASSERT_EQ(access.End(false), dbNoError);
         },
         false},
        {"the other's add",
         [](CRecordStore&, CRecordStore& b) {
             ASSERT_EQ(b.AddRecord(kDefects, "b", 1, nullptr), dbNoError);
         },
         true},
        {"the other's delete between two own writes",
         [](CRecordStore& a, CRecordStore& b) {
             ASSERT_EQ(a.AddRecord(kDefects, "a", 1, nullptr), dbNoError);
             ASSERT_EQ(b.DeleteRecord(kDefects, 2), dbNoError);
             ASSERT_EQ(a.AddRecord(kDefects, "a", 1, nullptr), dbNoError);
         },
         true},
        {"the other's add, then a look",
         [&look](CRecordStore& a, CRecordStore& b) {
             ASSERT_EQ(b.AddRecord(kDefects, "b", 1, nullptr), dbNoError);
             look(a);
         },
         false},
        {"the other's add between the look's read and its mark",
         [](CRecordStore& a, CRecordStore& b) {
             ASSERT_EQ(b.AddRecord(kDefects, "b", 1, nullptr), dbNoError);
             a.HasDatabaseChanged();
             ASSERT_EQ(b.AddRecord(kDefects, "b", 1, nullptr), dbNoError);
             Bytes body;
             ASSERT_EQ(a.ReadRecord(kDefects, 1, body), dbNoError);
             a.MarkChangesTakenIn();
         },
         true},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        path_ = MakeFile("untaken" + std::to_string(++made) + ".knr", {Body("one"), Body("two")});
        CRecordStore a(clock_), b(clock_);
        ASSERT_EQ(a.Open(path_), dbNoError);
        ASSERT_EQ(b.Open(path_), dbNoError);
        // Nothing is taken in until the station says it loaded what it holds.
        ASSERT_EQ(a.BeginExclusive(true), dbNoError);
        EXPECT_TRUE(a.HasUntakenChanges());
        ASSERT_EQ(a.EndExclusive(false), dbNoError);
        look(a);
        c.meanwhile(a, b);
        if (HasFatalFailure()) return;
        // Outside the file's lock another station may write at any moment.
        EXPECT_TRUE(a.HasUntakenChanges());
        ASSERT_EQ(a.BeginExclusive(true), dbNoError);
        EXPECT_EQ(a.HasUntakenChanges(), c.untaken);
        ASSERT_EQ(a.EndExclusive(false), dbNoError);
    }
}

// A single-user file has no other station, also while the store that created it still takes
// the write lock for each access as a multi-user one does.
TEST_F(StoreStationsTest, ASingleUserFileHasNoUntakenChanges) {
    const std::string single = MakeFile("single.knr", {Body("one")}, 0);
    CRecordStore a(clock_);
    ASSERT_EQ(a.Open(single), dbNoError);
    ASSERT_EQ(a.AddRecord(kDefects, "a", 1, nullptr), dbNoError);
    EXPECT_FALSE(a.HasUntakenChanges());

    CRecordStore made(clock_);
    ASSERT_EQ(made.Create(PathOf("made.knr"), 0), dbNoError);
    ASSERT_EQ(made.CreateTable(kDefects, "Defects"), dbNoError);
    ASSERT_EQ(made.BeginExclusive(true), dbNoError);
    EXPECT_FALSE(made.HasUntakenChanges());
    ASSERT_EQ(made.EndExclusive(false), dbNoError);
}

// Station B opened the file before station A made a table. Inside B's bracket an add to A's
// table is found before an add the bracket holds and after it, and the bracket keeps the held
// add: both are stored, counted, and B's next add takes the next id.
TEST_F(StoreStationsTest, ABracketFindsATableAnotherStationMadeWhileItHoldsAnAdd) {
    const uint32_t made = FourCharCode("made");
    for (const bool heldFirst : {false, true}) {
        SCOPED_TRACE(heldFirst ? "after the held add" : "before the held add");
        const std::string path = MakeFile(heldFirst ? "after.knr" : "before.knr", {Body("one")});
        CRecordStore a(clock_), b(clock_);
        ASSERT_EQ(b.Open(path), dbNoError);
        ASSERT_EQ(a.Open(path), dbNoError);
        ASSERT_EQ(a.CreateTable(made, "Made"), dbNoError);
        uint32_t heldId = 0, madeId = 0;
        {
            CExclusiveAccess access(b, true);
            ASSERT_EQ(access.Status(), dbNoError);
            if (heldFirst) ASSERT_EQ(b.AddRecord(kDefects, "held", 4, &heldId), dbNoError);
            ASSERT_EQ(b.AddRecord(made, "in A's table", 12, &madeId), dbNoError);
            if (!heldFirst) ASSERT_EQ(b.AddRecord(kDefects, "held", 4, &heldId), dbNoError);
            ASSERT_EQ(access.End(true), dbNoError);
        }
        EXPECT_EQ(heldId, 2u);
        EXPECT_EQ(madeId, 1u);
        uint32_t next = 0;
        ASSERT_EQ(b.AddRecord(kDefects, "next", 4, &next), dbNoError);
        EXPECT_EQ(next, 3u);
        CRecordStore reader(clock_);
        ASSERT_EQ(reader.Open(path), dbNoError);
        Bytes body;
        ASSERT_EQ(reader.ReadRecord(kDefects, heldId, body), dbNoError);
        EXPECT_EQ(body, Body("held"));
        ASSERT_EQ(reader.ReadRecord(made, madeId, body), dbNoError);
        EXPECT_EQ(body, Body("in A's table"));
        uint32_t count = 0;
        ASSERT_EQ(reader.GetRecordCount(kDefects, count), dbNoError);
        EXPECT_EQ(count, 3u);
        ASSERT_EQ(reader.GetRecordCount(made, count), dbNoError);
        EXPECT_EQ(count, 1u);
    }
}

TEST_F(StoreStationsTest, LockBytesOfOtherStationsAreSeenWithoutReadingThem) {
    CRecordStore a(clock_), b(clock_);
    ASSERT_EQ(a.Open(path_), dbNoError);
    ASSERT_EQ(b.Open(path_), dbNoError);
    EXPECT_FALSE(b.IsByteLocked(210));
    ASSERT_TRUE(a.TryLockByte(210));
    EXPECT_FALSE(a.TryLockByte(210));  // held already
    EXPECT_TRUE(a.IsByteLocked(210));
    EXPECT_TRUE(b.IsByteLocked(210));
    EXPECT_FALSE(b.TryLockByte(210));
    EXPECT_FALSE(b.IsByteLocked(kNoLockIndex));
    EXPECT_EQ(b.WaitForByte(210, 30), dbBusy);
    a.UnlockByte(210);
    EXPECT_EQ(b.WaitForByte(210, 30), dbNoError);
    EXPECT_TRUE(b.TryLockByte(210));
}

TEST_F(StoreStationsTest, AStoreHoldingABatchWritesNothing) {
    CRecordStore a(clock_);
    ASSERT_EQ(a.Open(path_), dbNoError);
    ASSERT_EQ(a.BeginBatch(kDefects), dbNoError);
    const Bytes before = ReadFileBytes(path_);
    EXPECT_DEBUG_DEATH(
        { EXPECT_EQ(a.AddRecord(kDefects, "w", 1, nullptr), dbBusy); }, "batch writes nothing");
    EXPECT_EQ(ReadFileBytes(path_), before);
}

// A batch begun inside exclusive access holds the write lock past that access's end (the batch
// began under it); the batch's end then releases it instead of keeping it until Close.
TEST_F(StoreStationsTest, ABatchThatOutlivesItsBracketReleasesTheWriteLockAtItsEnd) {
    CRecordStore a(clock_);
    ASSERT_EQ(a.Open(path_), dbNoError);
    ASSERT_EQ(a.BeginExclusive(true), dbNoError);
    ASSERT_EQ(a.BeginBatch(kDefects), dbNoError);
    ASSERT_EQ(a.EndExclusive(false), dbNoError);
    EXPECT_TRUE(ByteLockedElsewhere(path_, kWriteLockIndex));
    ASSERT_EQ(a.EndBatch(), dbNoError);
    EXPECT_FALSE(ByteLockedElsewhere(path_, kWriteLockIndex));
    // Ended inside the bracket, the batch leaves the lock to the bracket.
    ASSERT_EQ(a.BeginExclusive(true), dbNoError);
    ASSERT_EQ(a.BeginBatch(kDefects), dbNoError);
    ASSERT_EQ(a.EndBatch(), dbNoError);
    EXPECT_TRUE(ByteLockedElsewhere(path_, kWriteLockIndex));
    ASSERT_EQ(a.EndExclusive(false), dbNoError);
    EXPECT_FALSE(ByteLockedElsewhere(path_, kWriteLockIndex));
}

// Station operations that may write the user block or the lock table refuse in a batch, as
// record writes do; the reads still answer.
TEST_F(StoreStationsTest, StationWritesInABatchAnswer1024AndWriteNothing) {
    CRecordStore a(clock_);
    ASSERT_EQ(a.Open(path_), dbNoError);
    ASSERT_EQ(a.RegisterUser(7), dbNoError);
    ASSERT_EQ(a.LockRecord(kDefects, 1, 7), dbNoError);
    ASSERT_EQ(a.BeginBatch(kDefects), dbNoError);
    const Bytes before = ReadFileBytes(path_);
    bool locked = false;
    const std::pair<const char*, std::function<DBStatus()>> writes[] = {
        {"RegisterUser", [&] { return a.RegisterUser(8); }},
        {"UnregisterUser", [&] { return a.UnregisterUser(7); }},
        {"LockRecord", [&] { return a.LockRecord(kDefects, 2, 7); }},
        {"IsRecordLocked", [&] { return a.IsRecordLocked(kDefects, 1, locked); }},
        {"UnlockRecord", [&] { return a.UnlockRecord(kDefects, 1); }},
        {"UnlockAllRecords", [&] { return a.UnlockAllRecords(7); }},
        {"PostUserMessage", [&] { return a.PostUserMessage(7, 1000, 0, nullptr); }},
    };
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        EXPECT_EQ(write(), dbBusy);
    }
    bool registered = false;
    EXPECT_EQ(a.IsUserRegistered(7, registered), dbNoError);
    EXPECT_TRUE(registered);
    EXPECT_EQ(ReadFileBytes(path_), before);
    ASSERT_EQ(a.EndBatch(), dbNoError);
    EXPECT_EQ(a.IsRecordLocked(kDefects, 1, locked), dbNoError);
    EXPECT_TRUE(locked);
}

// WaitUntil polls every millisecond for its fast ticks, then doubles its steps up to 30 ticks,
// and looks once more after its last sleep.
TEST_F(StoreStationsTest, WaitUntilStepsAndGivesUpAfterItsTicks) {
    ProbeClock probe;
    int polls = 0;
    EXPECT_EQ(WaitUntil(probe, 60, [&] { return ++polls == 4; }), dbNoError);
    EXPECT_EQ(probe.sleeps, (std::vector<uint32_t>{1, 2, 4}));
    probe.sleeps.clear();
    polls = 0;
    EXPECT_EQ(WaitUntil(probe, 60, [&] { return ++polls < 0; }), dbBusy);
    EXPECT_EQ(probe.sleeps, (std::vector<uint32_t>{1, 2, 4, 8, 16, 32, 64, 128, 256, 500}));
    EXPECT_EQ(polls, 11);
    ProbeClock fast;
    EXPECT_EQ(WaitUntil(fast, 1, [] { return false; }, 1), dbBusy);
    EXPECT_EQ(fast.sleeps, std::vector<uint32_t>(17, 1));  // 1 tick: 16.7 ms of 1 ms polls
}

// kntool's other store commands work on the same file as any station.
TEST_F(StoreStationsTest, KntoolAddsAndReadsRecords) {
    WriteFileBytes(PathOf("note.txt"), Body("a note"));
    const std::string tool = std::string("'") + KORRIN_KNTOOL + "' store ";
    const auto run = [&](const std::string& args) {
        std::string out;
        FILE* pipe = popen((tool + args + " 2>/dev/null").c_str(), "r");
        if (pipe == nullptr) return std::string("popen failed");
        char buffer[256];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
        return pclose(pipe) == 0 ? out : "failed: " + out;
    };
    EXPECT_EQ(run("add '" + path_ + "' note '" + PathOf("note.txt") + "'"), "1\n");
    EXPECT_EQ(run("read '" + path_ + "' note 1"), "a note");
    EXPECT_EQ(run("read '" + path_ + "' dfct 2"), "two");
    CRecordStore store(clock_);
    ASSERT_EQ(store.Open(path_), dbNoError);
    Bytes body;
    ASSERT_EQ(store.ReadRecord(FourCharCode("note"), 1, body), dbNoError);
    EXPECT_EQ(body, Body("a note"));
    const std::string dump = run("dump '" + path_ + "'");
    EXPECT_NE(dump.find("table 'note': 1 records, next id 2"), std::string::npos) << dump;
    EXPECT_NE(run("create '" + PathOf("made.knr") + "' --single").find("failed"), 0u);
    const Bytes made = ReadFileBytes(PathOf("made.knr"));
    ASSERT_GE(made.size(), 8u) << "kntool made no file";
    EXPECT_EQ(Get16(made, 6), 0);
}

}  // namespace

// Station A made a table (and stored a record in it) after B opened the file. B's bracket, which
// holds an add, must find A's table when it makes one of that code, and put a table of its own
// at a directory entry A's does not use.
TEST_F(StoreStationsTest, ABracketHoldingAnAddMakesNoTableOverOneAnotherStationMade) {
    const uint32_t made = FourCharCode("made");
    const uint32_t mine = FourCharCode("mine");
    const std::string path = MakeFile("made over.knr", {Body("one")});
    CRecordStore a(clock_), b(clock_);
    ASSERT_EQ(b.Open(path), dbNoError);
    ASSERT_EQ(a.Open(path), dbNoError);
    ASSERT_EQ(a.CreateTable(made, "Made"), dbNoError);
    uint32_t id = 0;
    ASSERT_EQ(a.AddRecord(made, "A's record", 10, &id), dbNoError);
    {
        CExclusiveAccess access(b, true);
        ASSERT_EQ(access.Status(), dbNoError);
        ASSERT_EQ(b.AddRecord(kDefects, "held", 4, nullptr), dbNoError);
        EXPECT_EQ(b.CreateTable(made, "Made"), dbTableExists);
        EXPECT_EQ(b.CreateTable(mine, "Mine"), dbNoError);
        ASSERT_EQ(b.AddRecord(mine, "B's record", 10, nullptr), dbNoError);
        TableEntry e;
        EXPECT_EQ(b.GetTableEntry(kDefects, e), dbNoError);
        EXPECT_EQ(e.recordCount, 2u);
        ASSERT_EQ(access.End(true), dbNoError);
    }
    CRecordStore reader(clock_);
    ASSERT_EQ(reader.Open(path), dbNoError);
    Bytes body;
    EXPECT_EQ(reader.ReadRecord(made, 1, body), dbNoError);
    EXPECT_EQ(body, Body("A's record"));
    EXPECT_EQ(reader.ReadRecord(mine, 1, body), dbNoError);
    EXPECT_EQ(body, Body("B's record"));
    uint32_t count = 0;
    EXPECT_EQ(reader.GetRecordCount(kDefects, count), dbNoError);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(reader.Directory().inUse, 4);
}

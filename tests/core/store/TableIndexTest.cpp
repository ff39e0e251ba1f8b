// CTableIndex keeping its loaded entries current while other stations change the index: after
// each kind of change, what a store that had loaded the entries reads equals what a fresh store
// reads, and only plain adds are read as a tail.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "core/store/TableIndex.h"
#include "StoreTestSupport.h"

namespace {

using namespace storetest;

// What a store reads of a table: every position and every id, with statuses.
struct TableView {
    std::vector<std::tuple<DBStatus, uint32_t, Bytes>> byPosition;
    std::vector<std::tuple<DBStatus, Bytes>> byId;
    bool operator==(const TableView&) const = default;
};

TableView ReadAll(CRecordStore& store, uint32_t positions, uint32_t ids) {
    TableView view;
    for (uint32_t p = 0; p <= positions; ++p) {
        Bytes body;
        uint32_t id = 0;
        const DBStatus status = store.ReadRecordAt(kDefects, p, body, &id);
        view.byPosition.emplace_back(status, id, body);
    }
    for (uint32_t id = 0; id <= ids; ++id) {
        Bytes body;
        const DBStatus status = store.ReadRecord(kDefects, id, body);
        view.byId.emplace_back(status, body);
    }
    return view;
}

Bytes BodyOf(uint32_t n) { return Body("record " + std::to_string(n)); }

class TableIndexTest : public StoreFixture {
protected:
    // A file whose 'dfct' table holds ids 1..records.
    std::string MakeRecords(uint32_t records) {
        std::vector<Bytes> bodies;
        for (uint32_t n = 1; n <= records; ++n) bodies.push_back(BodyOf(n));
        return MakeFile("t.knr", bodies);
    }

    uint32_t IndexOffset(CRecordStore& store) {
        TableEntry entry;
        EXPECT_EQ(store.GetTableEntry(kDefects, entry), dbNoError);
        return entry.indexOffset;
    }

    static uint64_t EntriesRead(CRecordStore& store) {
        return store.FindTable(kDefects)->EntriesRead();
    }
};

// Store B's change between two reads of store A.
struct Change {
    const char* name;
    uint32_t records;  // in the file at the start
    std::function<void(CRecordStore& b, uint32_t indexOffset)> apply;
    bool tail;  // A reads only the added entries
};

// B's PutRecord replacement of id 2, stopped by the write hook at the index write chosen by
// stop (the writes after the record itself: spare entry, raised head, moved entries, head,
// spare bytes back), whole or torn after half its bytes. Every write after it fails too, as on
// a disk that is gone, so B cannot put back what it overwrote: the index stays cut short there,
// as a station killed at that write leaves it.
void CutReplacement(CRecordStore& b, uint32_t indexOffset, int stopAt, bool half) {
    int headWrites = 0;
    bool stopped = false;
    int sinceRaisedHead = -1;
    HookGuard hook([&](const platform::WriteHookCall& call) {
        platform::WriteHookDecision d;
        if (call.isSync) return d;
        if (stopped) {
            d.action = platform::WriteHookDecision::Fail;
            return d;
        }
        if (sinceRaisedHead >= 0) ++sinceRaisedHead;
        if (call.offset == indexOffset && call.length == IndexHead::kSize && ++headWrites == 1) {
            sinceRaisedHead = 0;
        }
        if (sinceRaisedHead == stopAt) {
            stopped = true;
            d.action = half ? platform::WriteHookDecision::FailAfterPart
                            : platform::WriteHookDecision::Fail;
            d.partBytes = call.length / 2;
        }
        return d;
    });
    const Bytes body = Body("replacement");
    EXPECT_NE(b.PutRecord(kDefects, body.data(), uint32_t(body.size()), 2, 0), dbNoError);
    EXPECT_TRUE(stopped);
}

// B's DeleteRecord of id 2, stopped at the index head written after the entries moved down
// (and every write after it, as above).
void CutDeletion(CRecordStore& b, uint32_t indexOffset) {
    bool entriesMoved = false;
    bool stopped = false;
    HookGuard hook([&](const platform::WriteHookCall& call) {
        platform::WriteHookDecision d;
        if (call.isSync) return d;
        if (stopped) {
            d.action = platform::WriteHookDecision::Fail;
            return d;
        }
        if (call.offset > indexOffset && call.offset < indexOffset + IndexHead::kSize + 12 * 128) {
            entriesMoved = true;
        } else if (entriesMoved && call.offset == indexOffset && call.length == IndexHead::kSize) {
            stopped = true;
            d.action = platform::WriteHookDecision::Fail;
        }
        return d;
    });
    EXPECT_NE(b.DeleteRecord(kDefects, 2), dbNoError);
    EXPECT_TRUE(stopped);
}

void Add(CRecordStore& b, uint32_t n) {
    const Bytes body = BodyOf(n);
    uint32_t id = 0;
    ASSERT_EQ(b.AddRecord(kDefects, body.data(), uint32_t(body.size()), &id), dbNoError);
}

const Change kChanges[] = {
    {"adds only", 5, [](CRecordStore& b, uint32_t) { for (uint32_t n = 6; n <= 8; ++n) Add(b, n); },
     true},
    {"nothing", 5, [](CRecordStore&, uint32_t) {}, true},
    {"add and delete", 5,
     [](CRecordStore& b, uint32_t) {
         Add(b, 6);
         ASSERT_EQ(b.DeleteRecord(kDefects, 2), dbNoError);
     },
     false},
    {"delete the last, add", 5,
     [](CRecordStore& b, uint32_t) {
         ASSERT_EQ(b.DeleteRecord(kDefects, 5), dbNoError);
         Add(b, 6);
     },
     false},
    {"replace in place", 5,
     [](CRecordStore& b, uint32_t) {
         const Bytes body = Body("record X");  // the length of "record 3"
         ASSERT_EQ(b.WriteRecord(kDefects, 3, body.data(), uint32_t(body.size())), dbNoError);
     },
     false},
    {"replace appended, same place in the index", 5,
     [](CRecordStore& b, uint32_t) {
         const Bytes body = Body("a longer record 3");
         ASSERT_EQ(b.WriteRecord(kDefects, 3, body.data(), uint32_t(body.size())), dbNoError);
     },
     false},
    {"PutRecord replace", 5,
     [](CRecordStore& b, uint32_t) {
         const Bytes body = Body("replaced 2");
         ASSERT_EQ(b.PutRecord(kDefects, body.data(), uint32_t(body.size()), 2, 0), dbNoError);
     },
     false},
    {"PutRecord replace of the last", 5,
     [](CRecordStore& b, uint32_t) {
         const Bytes body = Body("replaced 5");
         ASSERT_EQ(b.PutRecord(kDefects, body.data(), uint32_t(body.size()), 5, 0), dbNoError);
     },
     false},
    {"PutRecord of a new id below the highest", 5,
     [](CRecordStore& b, uint32_t) {
         ASSERT_EQ(b.DeleteRecord(kDefects, 3), dbNoError);
         const Bytes body = Body("back again");
         ASSERT_EQ(b.PutRecord(kDefects, body.data(), uint32_t(body.size()), 3, 0), dbNoError);
     },
     false},
    {"index moved by the 129th add", 128, [](CRecordStore& b, uint32_t) { Add(b, 129); }, false},
    {"replacement cut after its raised head", 5,
     [](CRecordStore& b, uint32_t offset) { CutReplacement(b, offset, 1, false); }, false},
    {"replacement torn in its moved entries", 5,
     [](CRecordStore& b, uint32_t offset) { CutReplacement(b, offset, 1, true); }, false},
    {"replacement cut at its final head", 5,
     [](CRecordStore& b, uint32_t offset) { CutReplacement(b, offset, 2, false); }, false},
    {"deletion cut before its final head", 5,
     [](CRecordStore& b, uint32_t offset) { CutDeletion(b, offset); }, false},
    {"replacement cut after its raised head, then an add", 5,
     [](CRecordStore& b, uint32_t offset) {
         CutReplacement(b, offset, 1, false);
         Add(b, 6);
     },
     false},
};

TEST_F(TableIndexTest, AStationReadsWhatAFreshStoreReadsAfterAnotherStationsChange) {
    for (const Change& change : kChanges) {
        SCOPED_TRACE(change.name);
        const std::string path = MakeRecords(change.records);
        {
            CRecordStore a(clock_);
            CRecordStore b(clock_);
            ASSERT_EQ(a.Open(path), dbNoError);
            ASSERT_EQ(b.Open(path), dbNoError);
            const uint32_t limit = change.records + 5;
            ReadAll(a, limit, limit);  // loads A's entries and its map
            const uint64_t before = EntriesRead(a);

            change.apply(b, IndexOffset(b));
            if (HasFatalFailure()) return;

            const TableView seen = ReadAll(a, limit, limit);
            const uint64_t read = EntriesRead(a) - before;
            CRecordStore fresh(clock_);
            ASSERT_EQ(fresh.Open(path), dbNoError);
            EXPECT_EQ(seen, ReadAll(fresh, limit, limit));
            const uint32_t count = fresh.FindTable(kDefects)->Head().count;
            if (change.tail) {
                EXPECT_EQ(read, count - change.records);
            } else {
                EXPECT_GE(read, count);  // the whole index again
            }

            // A's own write on top of what it read leaves what a fresh store reads too.
            Add(a, 1000);
            const TableView after = ReadAll(a, limit + 1, limit + 1);
            CRecordStore again(clock_);
            ASSERT_EQ(again.Open(path), dbNoError);
            EXPECT_EQ(after, ReadAll(again, limit + 1, limit + 1));
        }
        std::remove(path.c_str());
    }
}

// A store's own writes keep its entries current: a multi-user store reads the head at every use,
// but no entry again after them.
TEST_F(TableIndexTest, OwnWritesAreNotReadBack) {
    const std::string path = MakeRecords(127);
    CRecordStore a(clock_);
    ASSERT_EQ(a.Open(path), dbNoError);
    ReadAll(a, 130, 130);
    const uint64_t before = EntriesRead(a);
    const Bytes same = Body("record X");
    const Bytes longer = Body("a longer body");
    const std::function<void()> writes[] = {
        [&] { Add(a, 128); },
        [&] { Add(a, 129); },  // moves the index
        [&] { ASSERT_EQ(a.DeleteRecord(kDefects, 4), dbNoError); },
        [&] { ASSERT_EQ(a.WriteRecord(kDefects, 5, same.data(), uint32_t(same.size())), dbNoError); },
        [&] { ASSERT_EQ(a.WriteRecord(kDefects, 6, longer.data(), uint32_t(longer.size())), dbNoError); },
        [&] { ASSERT_EQ(a.PutRecord(kDefects, longer.data(), uint32_t(longer.size()), 7, 0), dbNoError); },
    };
    for (const auto& write : writes) {
        write();
        ReadAll(a, 130, 130);
        EXPECT_EQ(EntriesRead(a), before);
    }
    CRecordStore fresh(clock_);
    ASSERT_EQ(fresh.Open(path), dbNoError);
    EXPECT_EQ(ReadAll(a, 130, 130), ReadAll(fresh, 130, 130));
}

// A store's own replacements, adds and removals keep its id map in step, without building it
// from every entry again: after each, every id and every position reads as a fresh store reads
// them. A failed write makes the store forget its entries; it then builds the map once more and
// goes on reading what a fresh store reads, also where a torn replacement left ids indexed
// twice (while the index holds such a pair, every removal builds the map again, so that the
// older entry comes back into it).
TEST_F(TableIndexTest, TheIdMapFollowsOwnWritesWithoutBeingBuiltAgain) {
    const std::string path = MakeRecords(40);
    CRecordStore a(clock_);
    ASSERT_EQ(a.Open(path), dbNoError);
    constexpr uint32_t kLimit = 46;
    ReadAll(a, kLimit, kLimit);  // maps the ids
    uint64_t builds = a.FindTable(kDefects)->MapBuilds();
    const auto put = [&](uint32_t id, const std::string& text) {
        const Bytes body = Body(text);
        return a.PutRecord(kDefects, body.data(), uint32_t(body.size()), id, CRecordStore::kPutReplace);
    };
    const auto add = [&] {
        const Bytes body = Body("added");
        return a.AddRecord(kDefects, body.data(), uint32_t(body.size()), nullptr);
    };
    // Fails the store's n-th write (not a sync) of the file, torn after half its bytes.
    const auto failing = [&](int n, const std::function<DBStatus()>& run) {
        int writes = 0;
        HookGuard hook([&](const platform::WriteHookCall& call) {
            platform::WriteHookDecision d;
            if (call.path == path && !call.isSync && ++writes == n) {
                d.action = platform::WriteHookDecision::FailAfterPart;
                d.partBytes = call.length / 2;
            }
            return d;
        });
        return run();
    };
    struct Write {
        const char* name;
        std::function<DBStatus()> run;
        bool fails;
        bool mayBuild = false;  // the index may hold an id twice
    };
    const Write writes[] = {
        {"replace one in the middle", [&] { return put(17, "replaced 17"); }, false},
        {"replace the first", [&] { return put(1, "replaced 1"); }, false},
        {"replace the last where it stands", [&] { return put(1, "replaced 1 again"); }, false},
        {"replace one moved before", [&] { return put(17, "replaced 17 again"); }, false},
        {"remove one in the middle", [&] { return a.DeleteRecord(kDefects, 9); }, false},
        {"remove the first", [&] { return a.DeleteRecord(kDefects, 2); }, false},
        {"add", add, false},
        {"replace the added", [&] { return put(41, "added, replaced"); }, false},
        {"remove the last", [&] { return a.DeleteRecord(kDefects, 41); }, false},
        {"remove the highest id left", [&] { return a.DeleteRecord(kDefects, 40); }, false},
        {"add above the removed", add, false},
        {"rewrite at another length", [&] { return put(5, "a much longer record 5"); }, false},
        {"a replacement failing at its record",
         [&] { return failing(1, [&] { return put(20, "never stored"); }); }, true},
        {"replace after the failure", [&] { return put(21, "replaced 21"); }, false},
        {"a replacement torn in its moved entries",
         [&] { return failing(4, [&] { return put(3, "torn 3"); }); }, true},
        {"remove an id the tear left twice", [&] { return a.DeleteRecord(kDefects, 3); }, false,
         true},
        {"replace after the tear", [&] { return put(30, "replaced 30"); }, false, true},
        {"remove after the tear", [&] { return a.DeleteRecord(kDefects, 31); }, false, true},
    };
    for (const Write& write : writes) {
        SCOPED_TRACE(write.name);
        if (write.fails) {
            EXPECT_NE(write.run(), dbNoError);
        } else {
            ASSERT_EQ(write.run(), dbNoError);
        }
        const TableView seen = ReadAll(a, kLimit, kLimit);
        CRecordStore fresh(clock_);
        ASSERT_EQ(fresh.Open(path), dbNoError);
        EXPECT_EQ(seen, ReadAll(fresh, kLimit, kLimit));
        const uint64_t now = a.FindTable(kDefects)->MapBuilds();
        if (write.fails) {
            EXPECT_EQ(now, builds + 1) << "the entries read afresh are mapped once";
            builds = now;
        } else if (write.mayBuild) {
            builds = now;
        } else {
            EXPECT_EQ(now, builds) << "the map was built again after an own write";
        }
    }
}

}  // namespace

// Batch reads: what a table load reads through the read-ahead window must be what single reads
// give, status for status and byte for byte, however the records lie and whatever is damaged; a
// batch writes only its slot word and syncs nothing.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "StoreTestSupport.h"

using namespace storetest;

namespace {

struct Read {
    DBStatus status;
    uint32_t id;
    Bytes body;
    bool operator==(const Read&) const = default;
};

// ReadRecordAt for positions 1..count, inside a batch or one by one.
std::vector<Read> ReadAll(CRecordStore& store, uint32_t count, bool inBatch) {
    std::vector<Read> reads;
    if (inBatch) {
        EXPECT_EQ(store.BeginBatch(kDefects), dbNoError);
    }
    for (uint32_t position = 1; position <= count; ++position) {
        Read read{dbNoError, 0, {}};
        read.status = store.ReadRecordAt(kDefects, position, read.body, &read.id);
        reads.push_back(read);
    }
    if (inBatch) {
        EXPECT_EQ(store.EndBatch(), dbNoError);
    }
    return reads;
}

std::ostream& operator<<(std::ostream& out, const Read& read) {
    return out << "{status " << read.status << ", id " << read.id << ", " << read.body.size()
               << " bytes}";
}

Bytes PatternBody(uint32_t seed, size_t length) {
    Bytes body(length);
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t& b : body) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    return body;
}

class RecordStoreBatchTest : public StoreFixture {
protected:
    // File offset of the index entry at position (1-based) of the 'dfct' table.
    size_t IndexEntryAt(const std::string& path, uint32_t position) {
        CRecordStore store(clock_);
        EXPECT_EQ(store.Open(path), dbNoError);
        TableEntry entry;
        EXPECT_EQ(store.GetTableEntry(kDefects, entry), dbNoError);
        return size_t{entry.indexOffset} + 20 + 12 * size_t{position - 1};
    }
};

// Records of many sizes, some rewritten elsewhere or in place, one deleted, one larger than the
// window, one empty, across two moves of the index block: the batch reads what single reads
// read, in a multi-user and a single-user file, and a lookup by id inside the batch agrees.
TEST_F(RecordStoreBatchTest, ABatchReadsWhatSingleReadsRead) {
    for (const uint16_t multiUser : {uint16_t{1}, uint16_t{0}}) {
        SCOPED_TRACE(multiUser);
        const std::string path = MakeFile("scan.knr", {}, multiUser);
        std::map<uint32_t, Bytes> model;
        {
            CRecordStore store(clock_);
            ASSERT_EQ(store.Open(path), dbNoError);
            for (uint32_t i = 1; i <= 300; ++i) {
                size_t length = (i * 7919) % 3000;
                if (i == 150) length = 70000;  // more than one window
                if (i == 151) length = 0;
                const Bytes body = PatternBody(i, length);
                uint32_t id = 0;
                ASSERT_EQ(store.AddRecord(kDefects, body.data(), uint32_t(body.size()), &id),
                          dbNoError);
                model[id] = body;
            }
            for (const uint32_t id : {3u, 40u, 200u}) {  // another length: appended
                model[id] = PatternBody(id + 1000, model[id].size() + 17);
                ASSERT_EQ(store.WriteRecord(kDefects, id, model[id].data(),
                                            uint32_t(model[id].size())), dbNoError);
            }
            model[41] = PatternBody(4141, model[41].size());  // the same length: in place
            ASSERT_EQ(store.WriteRecord(kDefects, 41, model[41].data(),
                                        uint32_t(model[41].size())), dbNoError);
            ASSERT_EQ(store.DeleteRecord(kDefects, 100), dbNoError);
            model.erase(100);
        }
        CRecordStore single(clock_), batch(clock_);
        ASSERT_EQ(single.Open(path), dbNoError);
        const std::vector<Read> expected = ReadAll(single, uint32_t(model.size()), false);
        single.Close();
        ASSERT_EQ(batch.Open(path), dbNoError);
        EXPECT_EQ(ReadAll(batch, uint32_t(model.size()), true), expected);
        for (const Read& read : expected) {
            ASSERT_EQ(read.status, dbNoError);
            EXPECT_EQ(read.body, model[read.id]) << "record " << read.id;
        }

        ASSERT_EQ(batch.BeginBatch(kDefects), dbNoError);
        Bytes body;
        uint32_t id = 0;
        ASSERT_EQ(batch.ReadRecordAt(kDefects, 5, body, &id), dbNoError);
        for (const uint32_t wanted : {200u, 150u, 2u}) {
            ASSERT_EQ(batch.ReadRecord(kDefects, wanted, body), dbNoError);
            EXPECT_EQ(body, model[wanted]);
        }
        EXPECT_EQ(batch.ReadRecord(kDefects, 100, body), dbNoSuchRecord);
        EXPECT_EQ(batch.ReadRecordAt(kDefects, uint32_t(model.size()) + 1, body, &id),
                  dbBadPosition);
        EXPECT_EQ(batch.EndBatch(), dbNoError);
    }
}

// Five records of 100 bytes lie in one window. Each case damages the file; the batch must give
// each record the status a single read gives (1011 for whatever lies past the end of the file,
// 1036 and 1037 for damaged records) and go on to read the ones after it.
TEST_F(RecordStoreBatchTest, DamageInsideTheWindowReadsAsSingleReadsDo) {
    constexpr DBStatus k0 = dbNoError, kEnd = dbFileError, kSum = dbChecksumMismatch,
                       kHead = dbBadRecordHeader;
    struct Case {
        const char* name;
        // Changes the file's bytes; entry(p) is the offset of index entry p, record(p) that of
        // its record header.
        std::function<void(Bytes&, const std::function<size_t(uint32_t)>& entry,
                           const std::function<size_t(uint32_t)>& record)> damage;
        std::vector<DBStatus> statuses;
    };
    const std::vector<Case> cases = {
        {"a body byte flipped", [](Bytes& f, auto&, auto& record) { f[record(2) + 20 + 50] ^= 1; },
         {k0, kSum, k0, k0, k0}},
        {"a header naming another id",
         [](Bytes& f, auto&, auto& record) { Put32(f, record(4) + 8, 3); },
         {k0, k0, k0, kHead, k0}},
        {"a header naming another table",
         [](Bytes& f, auto&, auto& record) { PutCode(f, record(1) + 4, "msgs"); },
         {kHead, k0, k0, k0, k0}},
        {"a stored length below the header",
         [](Bytes& f, auto& entry, auto&) { Put32(f, entry(3) + 8, 19); },
         {k0, k0, kEnd, k0, k0}},
        {"a record past the end of the file",
         [](Bytes& f, auto& entry, auto&) { Put32(f, entry(2) + 4, uint32_t(f.size() + 100)); },
         {k0, kEnd, k0, k0, k0}},
        {"a header across the end of the file",
         [](Bytes& f, auto& entry, auto&) { Put32(f, entry(5) + 4, uint32_t(f.size() - 10)); },
         {k0, k0, k0, k0, kEnd}},
        {"a file that ends inside the last body",
         [](Bytes& f, auto&, auto&) { f.resize(f.size() - 5); }, {k0, k0, k0, k0, kEnd}},
        {"a header body length past the end of the file",
         [](Bytes& f, auto&, auto& record) { Put32(f, record(3) + 12, 0x7FFFFFF0); },
         {k0, k0, kEnd, k0, k0}},
        {"an index length shorter than the record",
         [](Bytes& f, auto& entry, auto&) { Put32(f, entry(2) + 8, 30); }, {k0, k0, k0, k0, k0}},
        {"an index length running past the end of the file",
         [](Bytes& f, auto& entry, auto&) { Put32(f, entry(5) + 8, 4000); },
         {k0, k0, k0, k0, k0}},
        {"a version without record headers",
         [](Bytes& f, auto&, auto&) { Put16(f, 4, 357); }, {k0, k0, k0, k0, k0}},
        {"no record headers and a file that ends inside the last record",
         [](Bytes& f, auto&, auto&) {
             Put16(f, 4, 357);
             f.resize(f.size() - 1);
         },
         {k0, k0, k0, k0, kEnd}},
    };
    std::vector<Bytes> bodies;
    for (uint32_t i = 1; i <= 5; ++i) bodies.push_back(PatternBody(i, 100));
    const std::string clean = MakeFile("clean.knr", bodies);
    const Bytes original = ReadFileBytes(clean);
    std::vector<size_t> entries, records;
    for (uint32_t p = 1; p <= 5; ++p) {
        entries.push_back(IndexEntryAt(clean, p));
        records.push_back(Get32(original, entries.back() + 4));
    }
    ASSERT_EQ(records[1], records[0] + 120);  // one after another: one window serves them all
    const auto entry = [&](uint32_t p) { return entries[p - 1]; };
    const auto record = [&](uint32_t p) { return records[p - 1]; };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes damaged = original;
        c.damage(damaged, entry, record);
        const std::string path = PathOf("damaged.knr");
        WriteFileBytes(path, damaged);
        CRecordStore single(clock_), batch(clock_);
        ASSERT_EQ(single.Open(path), dbNoError);
        ASSERT_EQ(batch.Open(path), dbNoError);
        const std::vector<Read> expected = ReadAll(single, 5, false);
        const std::vector<Read> got = ReadAll(batch, 5, true);
        EXPECT_EQ(got, expected);
        for (uint32_t p = 1; p <= 5; ++p) {
            EXPECT_EQ(got[p - 1].status, c.statuses[p - 1]) << "position " << p;
            // Whatever a record's state, the ones around it read whole.
            if (c.statuses[p - 1] == dbNoError && Get16(damaged, 4) == 358) {
                EXPECT_EQ(got[p - 1].body, bodies[p - 1]) << "position " << p;
            }
        }
        // A failed read leaves no lock behind: another station writes at once.
        CRecordStore writer(clock_, 0);
        ASSERT_EQ(writer.Open(path), dbNoError);
        EXPECT_EQ(writer.BeginExclusive(false), dbNoError);
        writer.EndExclusive(false);
    }
}

// The window lives only as long as the batch: what this store or another station wrote between
// two batches is what the next batch reads.
TEST_F(RecordStoreBatchTest, WritesBetweenBatchesAreRead) {
    std::vector<Bytes> bodies;
    for (uint32_t i = 1; i <= 4; ++i) bodies.push_back(PatternBody(i, 64));
    const std::string path = MakeFile("between.knr", bodies);
    CRecordStore reader(clock_), writer(clock_);
    ASSERT_EQ(reader.Open(path), dbNoError);
    ASSERT_EQ(writer.Open(path), dbNoError);
    std::vector<Read> reads = ReadAll(reader, 4, true);
    ASSERT_EQ(reads[1].body, bodies[1]);

    bodies[1] = PatternBody(22, 64);  // same length: rewritten in place, in the old window
    ASSERT_EQ(writer.WriteRecord(kDefects, 2, bodies[1].data(), 64), dbNoError);
    reads = ReadAll(reader, 4, true);
    EXPECT_EQ(reads[1].body, bodies[1]);

    // The reader's own write, then a read outside any batch.
    ASSERT_EQ(reader.BeginBatch(kDefects), dbNoError);
    Bytes body;
    ASSERT_EQ(reader.ReadRecordAt(kDefects, 3, body, nullptr), dbNoError);
    ASSERT_EQ(reader.EndBatch(), dbNoError);
    bodies[2] = PatternBody(33, 64);
    ASSERT_EQ(reader.WriteRecord(kDefects, 3, bodies[2].data(), 64), dbNoError);
    ASSERT_EQ(reader.ReadRecordAt(kDefects, 3, body, nullptr), dbNoError);
    EXPECT_EQ(body, bodies[2]);
    EXPECT_EQ(ReadAll(reader, 4, true)[2].body, bodies[2]);
}

// From BeginBatch to EndBatch the file sees one write, the slot word, and no sync.
TEST_F(RecordStoreBatchTest, ABatchWritesItsSlotWordAndSyncsNothing) {
    const std::string path = MakeFile("slot.knr", {Body("one"), Body("two")});
    CRecordStore other(clock_), store(clock_);
    ASSERT_EQ(other.Open(path), dbNoError);
    ASSERT_EQ(store.Open(path), dbNoError);
    ASSERT_EQ(other.BeginBatch(kDefects), dbNoError);  // slot 0
    struct Call {
        uint64_t offset;
        size_t length;
        bool isSync;
    };
    std::vector<Call> calls;
    {
        HookGuard hook([&](const platform::WriteHookCall& call) {
            calls.push_back({call.offset, call.length, call.isSync});
            return platform::WriteHookDecision{};
        });
        ASSERT_EQ(store.BeginBatch(kDefects), dbNoError);
        EXPECT_EQ(store.AccessSlot(), 1);
        uint32_t count = 0;
        ASSERT_EQ(store.GetRecordCount(kDefects, count), dbNoError);
        ASSERT_EQ(count, 2u);
        Bytes body;
        ASSERT_EQ(store.ReadRecordAt(kDefects, 2, body, nullptr), dbNoError);
        EXPECT_EQ(body, Body("two"));
        ASSERT_EQ(store.EndBatch(), dbNoError);
    }
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].isSync);
    EXPECT_EQ(calls[0].offset, 374u);
    EXPECT_EQ(calls[0].length, 2u);
    EXPECT_EQ(Get16(ReadFileBytes(path), 374), 1);
    EXPECT_EQ(other.EndBatch(), dbNoError);
}

// A slot word that cannot be written: 1011 after the "GetLastError" box, no batch, and neither
// the slot nor the write lock stays held.
TEST_F(RecordStoreBatchTest, AFailedSlotWordLeavesNoBatch) {
    const std::string path = MakeFile("failed.knr", {Body("one")});
    CRecordStore store(clock_), other(clock_, 0);
    ASSERT_EQ(store.Open(path), dbNoError);
    ASSERT_EQ(other.Open(path), dbNoError);
    {
        HookGuard hook([&](const platform::WriteHookCall&) {
            platform::WriteHookDecision decision;
            decision.action = platform::WriteHookDecision::Fail;
            return decision;
        });
        EXPECT_EQ(store.BeginBatch(kDefects), dbFileError);
    }
    EXPECT_FALSE(store.InBatch());
    EXPECT_EQ(store.AccessSlot(), -1);
    bool sawBox = false;
    for (const platform::Prompt& p : prompts_.Shown()) sawBox |= p.title == "GetLastError";
    EXPECT_TRUE(sawBox);
    EXPECT_FALSE(other.IsBusy());
    ASSERT_EQ(other.BeginExclusive(true), dbNoError);
    EXPECT_EQ(other.EndExclusive(false), dbNoError);
    ASSERT_EQ(store.BeginBatch(kDefects), dbNoError);
    EXPECT_EQ(store.AccessSlot(), 0);
    Bytes body;
    EXPECT_EQ(store.ReadRecordAt(kDefects, 1, body, nullptr), dbNoError);
    EXPECT_EQ(body, Body("one"));
    EXPECT_EQ(store.EndBatch(), dbNoError);
}

// ---- Every record in one walk ----------------------------------------------------------------

// ReadEveryRecord's walk: the records handed out, and its answer.
struct Walk {
    DBStatus status = dbNoError;
    std::vector<Read> records;
};

Walk WalkEveryRecord(CRecordStore& store, size_t stopAfter = SIZE_MAX) {
    Walk walk;
    walk.status = store.ReadEveryRecord(kDefects, [&](uint32_t id, const Bytes& body) {
        walk.records.push_back(Read{dbNoError, id, body});
        return walk.records.size() < stopAfter;
    });
    return walk;
}

// The records of the first test, rewritten and deleted alike, in a multi-user and a single-user
// file: one walk hands out every record a single read gives, in index order, and a visit that
// answers false ends it there with 0.
TEST_F(RecordStoreBatchTest, AWalkOverEveryRecordReadsWhatSingleReadsRead) {
    for (const uint16_t multiUser : {uint16_t{1}, uint16_t{0}}) {
        SCOPED_TRACE(multiUser);
        const std::string path = MakeFile("walk.knr", {}, multiUser);
        uint32_t count = 0;
        {
            CRecordStore store(clock_);
            ASSERT_EQ(store.Open(path), dbNoError);
            for (uint32_t i = 1; i <= 300; ++i) {
                size_t length = (i * 7919) % 3000;
                if (i == 150) length = 70000;  // more than one window
                if (i == 151) length = 0;
                const Bytes body = PatternBody(i, length);
                ASSERT_EQ(store.AddRecord(kDefects, body.data(), uint32_t(body.size()), nullptr),
                          dbNoError);
            }
            for (const uint32_t id : {3u, 40u, 41u}) {  // appended, appended, in place
                const Bytes body = PatternBody(id + 1000, id == 41 ? (41 * 7919) % 3000 : 99);
                ASSERT_EQ(store.WriteRecord(kDefects, id, body.data(), uint32_t(body.size())),
                          dbNoError);
            }
            ASSERT_EQ(store.DeleteRecord(kDefects, 100), dbNoError);
            ASSERT_EQ(store.GetRecordCount(kDefects, count), dbNoError);
        }
        CRecordStore single(clock_), walker(clock_);
        ASSERT_EQ(single.Open(path), dbNoError);
        const std::vector<Read> expected = ReadAll(single, count, false);
        single.Close();
        ASSERT_EQ(walker.Open(path), dbNoError);
        const Walk walk = WalkEveryRecord(walker);
        EXPECT_EQ(walk.status, dbNoError);
        EXPECT_EQ(walk.records, expected);
        const Walk stopped = WalkEveryRecord(walker, 7);
        EXPECT_EQ(stopped.status, dbNoError);
        EXPECT_EQ(stopped.records, std::vector<Read>(expected.begin(), expected.begin() + 7));
    }
}

// The first record that cannot be read ends the walk with the status a single read of it gives,
// after the records before it; so does an index that cannot be read, before any record. No lock
// stays held.
TEST_F(RecordStoreBatchTest, AWalkOverEveryRecordEndsAtTheFirstDamage) {
    std::vector<Bytes> bodies;
    for (uint32_t i = 1; i <= 5; ++i) bodies.push_back(PatternBody(i, 100));
    const std::string clean = MakeFile("walkclean.knr", bodies);
    const Bytes original = ReadFileBytes(clean);
    const size_t firstEntry = IndexEntryAt(clean, 1);
    const auto record = [&](uint32_t p) { return Get32(original, firstEntry + 12 * (p - 1) + 4); };
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        DBStatus status;
        size_t handedOut;
    };
    const std::vector<Case> cases = {
        {"a body byte flipped", [&](Bytes& f) { f[record(3) + 20 + 50] ^= 1; },
         dbChecksumMismatch, 2},
        {"a header naming another id", [&](Bytes& f) { Put32(f, record(2) + 8, 4); },
         dbBadRecordHeader, 1},
        {"a file that ends inside the last body", [](Bytes& f) { f.resize(f.size() - 5); },
         dbFileError, 4},
        {"an index head that is no index head", [&](Bytes& f) { Put32(f, firstEntry - 20, 0); },
         dbFileError, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes damaged = original;
        c.damage(damaged);
        const std::string path = PathOf("walkdamaged.knr");
        WriteFileBytes(path, damaged);
        CRecordStore store(clock_);
        ASSERT_EQ(store.Open(path), dbNoError);
        const Walk walk = WalkEveryRecord(store);
        EXPECT_EQ(walk.status, c.status);
        ASSERT_EQ(walk.records.size(), c.handedOut);
        for (size_t n = 0; n < c.handedOut; ++n) EXPECT_EQ(walk.records[n].body, bodies[n]);
        CRecordStore writer(clock_, 0);
        ASSERT_EQ(writer.Open(path), dbNoError);
        EXPECT_EQ(writer.BeginExclusive(false), dbNoError);
        writer.EndExclusive(false);
    }
}

// Another station rewrites a record in place at the same length between two walks, and this
// store writes nothing in between: the second walk reads the new bytes, in a batch of its own
// store too.
TEST_F(RecordStoreBatchTest, AWalkReadsWhatAnotherStationRewroteInPlaceSinceTheLastOne) {
    std::vector<Bytes> bodies;
    for (uint32_t i = 1; i <= 4; ++i) bodies.push_back(PatternBody(i, 64));
    const std::string path = MakeFile("walkagain.knr", bodies);
    CRecordStore reader(clock_), writer(clock_);
    ASSERT_EQ(reader.Open(path), dbNoError);
    ASSERT_EQ(writer.Open(path), dbNoError);
    ASSERT_EQ(WalkEveryRecord(reader).records.at(1).body, bodies[1]);

    bodies[1] = PatternBody(22, 64);
    ASSERT_EQ(writer.WriteRecord(kDefects, 2, bodies[1].data(), 64), dbNoError);
    Walk walk = WalkEveryRecord(reader);
    EXPECT_EQ(walk.status, dbNoError);
    ASSERT_EQ(walk.records.size(), 4u);
    EXPECT_EQ(walk.records[1].body, bodies[1]);

    // The walk's window is gone with it; a batch after it reads the file again.
    bodies[2] = PatternBody(33, 64);
    ASSERT_EQ(writer.WriteRecord(kDefects, 3, bodies[2].data(), 64), dbNoError);
    EXPECT_EQ(ReadAll(reader, 4, true)[2].body, bodies[2]);
}

}  // namespace

// The record store on one station: opening damaged and old files, the records' life cycle, the
// bytes each operation leaves, free space and the purge of messages at open.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sys/stat.h>

#include "StoreTestSupport.h"

using namespace storetest;

namespace {

// Drives CRecordStore through its calls and checks both the answers and the raw bytes left on
// disk, at offsets worked out from the block sizes. A test gets a file from MakeFile, from
// BuildOldFile or from the store's own Create, may patch its bytes, then opens a store on it. Two
// stores on one path stand for two stations, so the point at which a store is closed or leaves its
// scope decides what the next Open finds. Open is a writing step too: it drops stale users and,
// with nobody else in a multi-user file, purges the messages. The offsets share one layout:
// directory at 392, user block at 1044, free-space block at 3880, record-lock table at 4928,
// 'msgs' index at 7240, and appended data from 8796.
class RecordStoreTest : public StoreFixture {
protected:
    // Offsets in a file made by MakeFile: 'dfct' index right after the new file's 8796 bytes,
    // its first record right after the 1556-byte index block.
    static constexpr size_t kDefectsIndex = 8796;
    // An index block is a 20-byte head and 128 entries of 12 bytes (id, file offset, stored
    // length), 20 + 1536 = 1556. The first record therefore starts at 10352, as long as 'dfct' is
    // the first thing added to the new file.
    static constexpr size_t kFirstRecord = 8796 + 1556;
    // The directory is a 12-byte head and 32 entries of 20 bytes, with 'msgs' in entry 0, so this
    // is 424. Within an entry the code is at 0, the record count at 4, the next id at 8, the index
    // offset at 12 and the change count at 16.
    static constexpr size_t kDefectsEntry = 392 + 12 + 20;  // directory entry 1

    // Uses EXPECT because gtest's ASSERT macros return without a value and so work only in void
    // functions. After a failed lookup the caller still goes on with whatever the entry holds.
    TableEntry EntryOf(CRecordStore& store, uint32_t code) {
        TableEntry entry;
        EXPECT_EQ(store.GetTableEntry(code, entry), dbNoError);
        return entry;
    }

    // Walks positions 1 to count and reads each record whole, so the order comes from the index
    // itself and a record that cannot be read fails here as well. Such a record leaves whatever id
    // the call reported in the list, which keeps the list as long as the count.
    std::vector<uint32_t> IdsInOrder(CRecordStore& store, uint32_t code) {
        std::vector<uint32_t> ids;
        uint32_t count = 0;
        EXPECT_EQ(store.GetRecordCount(code, count), dbNoError);
        Bytes body;
        for (uint32_t p = 1; p <= count; ++p) {
            uint32_t id = 0;
            EXPECT_EQ(store.ReadRecordAt(code, p, body, &id), dbNoError);
            ids.push_back(id);
        }
        return ids;
    }
};

// ---- Open --------------------------------------------------------------------------------------

struct OpenCase {
    const char* name;
    // Changes the copy of the base file's bytes in place before it is written out, so one case
    // does not carry over into the next.
    std::function<void(Bytes&)> damage;
    DBStatus open;
    DBStatus readFirst;  // ReadRecord('dfct', 1) after a successful open
};

// Separates damage that makes the whole file unusable from damage confined to one table. Header,
// directory, free-space, record-lock and 'msgs' index faults stop Open, while a bad 'dfct' index
// or record lets the file open and shows only when that record is read.
TEST_F(RecordStoreTest, OpenAnswersDamageAndVersionsAsATable) {
    const std::string base = MakeFile("base.knr", {Body("hello")});
    const Bytes baseBytes = ReadFileBytes(base);
    // Each case changes as little as it can, so the expected status has one cause. A stored length
    // of 19 is one byte short of a record header, and an index count of 129 is one above the
    // capacity of 128. A free-space capacity of 200 makes that block 24 + 200 * 8 = 1624 bytes,
    // which from 3880 reaches 5504 and so runs into the record-lock table at 4928. Where Open is
    // expected to fail, the last column is not looked at.
    const OpenCase cases[] = {
        {"sound", [](Bytes&) {}, dbNoError, dbNoError},
        {"bad magic", [](Bytes& f) { PutCode(f, 0, "xbdb"); }, dbBadMagic, dbNoError},
        {"version 335", [](Bytes& f) { Put16(f, 4, 335); }, dbVersionTooOld, dbNoError},
        {"version 359", [](Bytes& f) { Put16(f, 4, 359); }, dbVersionTooNew, dbNoError},
        // Without record headers the 25 stored bytes read back as the body.
        {"version 336", [](Bytes& f) { Put16(f, 4, 336); }, dbNoError, dbNoError},
        {"33 tables in use", [](Bytes& f) { Put16(f, 398, 33); }, dbFileError, dbNoError},
        {"directory magic", [](Bytes& f) { PutCode(f, 392, "tabX"); }, dbFileError, dbNoError},
        {"free-space count beyond the file",
         [](Bytes& f) { Put32(f, 3884, 0x10000000); Put32(f, 3888, 0x10000000); }, dbFileError,
         dbNoError},
        {"free-space magic", [](Bytes& f) { PutCode(f, 3880, "spaX"); }, dbFileError, dbNoError},
        {"record-lock table damaged", [](Bytes& f) { Put32(f, 4928, 128); }, dbFileError, dbNoError},
        {"'msgs' index capacity 0xFFFFFFFF", [](Bytes& f) { Put32(f, 7244, 0xFFFFFFFF); },
         dbFileError, dbNoError},
        {"unsound user block reads empty", [](Bytes& f) { Put32(f, 1052, 500); }, dbNoError,
         dbNoError},
        {"index capacity 0xFFFFFFFF",
         [](Bytes& f) { Put32(f, kDefectsIndex + 4, 0xFFFFFFFF); }, dbNoError, dbFileError},
        {"index count above capacity", [](Bytes& f) { Put32(f, kDefectsIndex + 8, 129); },
         dbNoError, dbFileError},
        {"index past the end", [](Bytes& f) { Put32(f, kDefectsEntry + 12, 0xFFFFF000); },
         dbNoError, dbFileError},
        {"stored length 19", [](Bytes& f) { Put32(f, kDefectsIndex + 20 + 8, 19); }, dbNoError,
         dbFileError},
        {"record past the end", [](Bytes& f) { Put32(f, kDefectsIndex + 20 + 4, 0x7FFFFFF0); },
         dbNoError, dbFileError},
        {"huge body length in the record header",
         [](Bytes& f) { Put32(f, kFirstRecord + 12, 0xFFFFFFF0); }, dbNoError, dbFileError},
        // Blocks are written in place where the header says: one that lies in the header, the
        // lock area, another block or past the end is refused before anything is written.
        {"user block at 0", [](Bytes& f) { Put32(f, 20, 0); }, dbFileError, dbNoError},
        {"user block in the lock area", [](Bytes& f) { Put32(f, 20, 200); }, dbFileError,
         dbNoError},
        {"user block over the directory", [](Bytes& f) { Put32(f, 20, 392); }, dbFileError,
         dbNoError},
        {"user block past the end", [](Bytes& f) { Put32(f, 20, uint32_t(f.size()) - 100); },
         dbFileError, dbNoError},
        {"record-lock table in the user block", [](Bytes& f) { Put32(f, 28, 1044 + 8); },
         dbFileError, dbNoError},
        {"directory over the record-lock table",
         [](Bytes& f) {
             // A sound directory copy inside the lock table's bytes.
             std::copy(f.begin() + 392, f.begin() + 392 + 652, f.begin() + 4928 + 8);
             // The copy is 652 bytes long and ends at 5588, inside the record-lock table that runs
             // to 7240. Its contents are valid, so only the overlap of the two blocks can be the
             // ground for refusal.
             Put32(f, 8, 4928 + 8);
         },
         dbFileError, dbNoError},
        {"free-space capacity over the record-lock table", [](Bytes& f) { Put32(f, 3884, 200); },
         dbFileError, dbNoError},
        {"free-space capacity past the end", [](Bytes& f) { Put32(f, 3884, 0x10000000); },
         dbFileError, dbNoError},
    };
    // One path serves all cases: the file is rewritten from the base bytes each time, and the
    // store of the previous round is gone before the next round writes.
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = baseBytes;
        c.damage(bytes);
        const std::string path = PathOf("case.knr");
        WriteFileBytes(path, bytes);
        CRecordStore store(clock_);
        EXPECT_EQ(store.Open(path), c.open);
        // After a successful open the file is not compared, since opening may itself write, for
        // instance when it clears users. A refused open has to leave the exact bytes it was given
        // and hold neither the write lock nor the presence lock, or other stations would be
        // blocked by a file nobody has open.
        if (c.open == dbNoError) {
            Bytes body;
            EXPECT_EQ(store.ReadRecord(kDefects, 1, body), c.readFirst);
        } else {
            EXPECT_FALSE(store.IsOpen());
            EXPECT_EQ(FirstDifference(ReadFileBytes(path), bytes), -1);
            EXPECT_FALSE(ByteLockedElsewhere(path, kWriteLockIndex));
            EXPECT_FALSE(ByteLockedElsewhere(path, kPresenceLockIndex));
        }
    }
    CRecordStore store(clock_);
    EXPECT_EQ(store.Open(PathOf("missing.knr")), dbFileNotFound);
    // A directory exists on disk but is not a file to open, and it gets the same answer as a
    // missing path.
    EXPECT_EQ(store.Open(dir_.Path()), dbFileNotFound);
}

TEST_F(RecordStoreTest, ThirtyTwoTablesOpenAndTheThirtyThirdIsRefused) {
    const std::string path = PathOf("full.knr");
    {
        CRecordStore store(clock_);
        ASSERT_EQ(store.Create(path, 1), dbNoError);
        // Create has already made 'msgs', so 31 more tables fill the 32 directory entries.
        for (int i = 0; i < 31; ++i) {
            // The codes run tbA0 to tbA9, then tbB0 and so on, up to tbD0 for i = 30. The trailing
            // zero ends the string handed to FourCharCode.
            const char code[5] = {'t', 'b', char('A' + i / 10), char('0' + i % 10), 0};
            ASSERT_EQ(store.CreateTable(FourCharCode(code), ""), dbNoError) << i;
        }
        EXPECT_EQ(store.CreateTable(FourCharCode("more"), ""), dbDirectoryFull);
        // With the directory full, an existing code still answers dbTableExists, so the search for
        // a duplicate takes precedence over the check for room.
        EXPECT_EQ(store.CreateTable(FourCharCode("tbA0"), ""), dbTableExists);
        EXPECT_EQ(store.CreateTable(kMessagesTable, ""), dbTableExists);
    }
    CRecordStore store(clock_);
    ASSERT_EQ(store.Open(path), dbNoError);
    EXPECT_EQ(store.Directory().inUse, 32);
    uint32_t id = 0;
    // 'tbC0' is the table made at i = 20. Adding to it after a reopen shows that an entry well
    // inside the full directory was stored and can be used, with ids starting at 1.
    EXPECT_EQ(store.AddRecord(FourCharCode("tbC0"), "x", 1, &id), dbNoError);
    EXPECT_EQ(id, 1u);
}

// ---- Old versions --------------------------------------------------------------------------------

// A file of an old version, built byte by byte: a 'msgs' and a 'dfct' table, the records given
// (ids 1..n), a stale user whose session byte nobody holds.
Bytes BuildOldFile(uint16_t version, const std::vector<Bytes>& records) {
    // Two properties vary independently over these versions: 352 and 358 put a 20-byte header
    // before each record, while 357 and 358 have the longer user block.
    const bool headers = version == 352 || version == 358;
    // Both sizes are a 20-byte head and 128 entries, of 22 bytes in the long form (20 + 2816 =
    // 2836) and of 6 bytes in the short one (20 + 768 = 788). The blocks behind the user block
    // shift with this choice, so their offsets are added up from it.
    const size_t userSize = (version == 357 || version == 358) ? 2836 : 788;
    const size_t directory = 392, users = 1044, freeSpace = users + userSize;
    const size_t locks = freeSpace + 1048, messagesIndex = locks + 2312;
    const size_t defectsIndex = messagesIndex + 1556, firstRecord = defectsIndex + 1556;
    // The buffer ends exactly where the first record belongs, so from here on its size is the
    // offset of the next record. Fields not set below stay zero.
    Bytes f(firstRecord, 0);
    PutCode(f, 0, "dbdb");
    Put16(f, 4, version);
    Put16(f, 6, 1);
    Put32(f, 8, directory);
    Put32(f, 12, 128);
    Put32(f, 16, uint32_t(freeSpace));
    Put32(f, 20, uint32_t(users));
    Put32(f, 24, 77);
    Put32(f, 28, uint32_t(locks));
    PutCode(f, directory, "tabl");
    Put16(f, directory + 4, 32);
    Put16(f, directory + 6, 2);
    for (int i = 0; i < 32; ++i) {
        PutCode(f, directory + 12 + 20 * i, "????");
        Put32(f, directory + 12 + 20 * i + 8, 1);
    }
    const size_t msgsEntry = directory + 12, dfctEntry = directory + 32;
    PutCode(f, msgsEntry, "msgs");
    Put32(f, msgsEntry + 12, uint32_t(messagesIndex));
    PutCode(f, dfctEntry, "dfct");
    Put32(f, dfctEntry + 4, uint32_t(records.size()));
    // Ids run from 1 to n, so the next one is n + 1. With two records the following add must
    // return 3.
    Put32(f, dfctEntry + 8, uint32_t(records.size() + 1));
    Put32(f, dfctEntry + 12, uint32_t(defectsIndex));
    Put32(f, dfctEntry + 16, uint32_t(records.size()));
    PutCode(f, users, "user");
    Put32(f, users + 4, 128);
    // One user in use; its entry starts at byte 20 with the user id, and the session number
    // follows at 24. That much is the same in the short and the long form.
    Put32(f, users + 8, 1);
    Put32(f, users + 20, 9);    // user 9 ...
    Put16(f, users + 24, 200);  // ... on a session byte nobody holds
    PutCode(f, freeSpace, "spac");
    Put32(f, freeSpace + 4, 128);
    // The record-lock table has an 8-byte head and 128 entries of 18 bytes, 2312 in all, each
    // marked free by its code.
    for (int i = 0; i < 128; ++i) PutCode(f, locks + 8 + 18 * i, "????");
    PutCode(f, messagesIndex, "indx");
    Put32(f, messagesIndex + 4, 128);
    PutCode(f, defectsIndex, "indx");
    Put32(f, defectsIndex + 4, 128);
    Put32(f, defectsIndex + 8, uint32_t(records.size()));
    // The index's own change count, set to one change per record. The directory entry above holds
    // the same number.
    Put32(f, defectsIndex + 12, uint32_t(records.size()));
    for (size_t i = 0; i < records.size(); ++i) {
        // Taken before anything is appended, since the index entry below has to name the start of
        // the record: its header if the version has one, otherwise its body.
        const size_t at = f.size();
        const uint32_t id = uint32_t(i + 1);
        if (headers) {
            PutCode(f, at, "RcRd");
            PutCode(f, at + 4, "dfct");
            Put32(f, at + 8, id);
            Put32(f, at + 12, uint32_t(records[i].size()));
            Put16(f, at + 16, RecordChecksum(records[i].data(), records[i].size()));
            // This zero half-word completes the 20-byte header. The body is inserted at the end of
            // the buffer, so the header has to end exactly there for the body to follow it at 20.
            Put16(f, at + 18, 0);
        }
        f.insert(f.end(), records[i].begin(), records[i].end());
        const size_t entry = defectsIndex + 20 + 12 * i;
        Put32(f, entry, id);
        Put32(f, entry + 4, uint32_t(at));
        // The stored length counts the header, so the 5 bytes of "first" are entered as 25 in
        // version 352 and as 5 in version 357.
        Put32(f, entry + 8, uint32_t(records[i].size() + (headers ? 20 : 0)));
    }
    return f;
}

// Versions 352 and 357 are opposites: the first has record headers and short user entries, the
// second long user entries and bare bodies. Between them they cover both forms of each property.
TEST_F(RecordStoreTest, OldVersionsReadAndAddInTheirOwnForm) {
    const std::vector<Bytes> records = {Body("first"), Body("the second record")};
    for (const uint16_t version : {uint16_t{352}, uint16_t{357}}) {
        SCOPED_TRACE(version);
        const bool headers = version == 352;
        const size_t userSize = version == 352 ? 788 : 2836;
        // The same sum as in BuildOldFile: 6748 for version 352 and 8796 for version 357.
        const size_t defectsIndex = 1044 + userSize + 1048 + 2312 + 1556;
        const std::string path = PathOf("old.knr");
        WriteFileBytes(path, BuildOldFile(version, records));
        {
            CRecordStore store(clock_);
            ASSERT_EQ(store.Open(path), dbNoError);
            Bytes body;
            for (uint32_t id = 1; id <= 2; ++id) {
                ASSERT_EQ(store.ReadRecord(kDefects, id, body), dbNoError);
                EXPECT_EQ(body, records[id - 1]);
            }
            uint32_t id = 0;
            // Measured after the open, so that the growth checked below comes from the add alone.
            const size_t before = ReadFileBytes(path).size();
            ASSERT_EQ(store.AddRecord(kDefects, "third", 5, &id), dbNoError);
            EXPECT_EQ(id, 3u);
            const Bytes after = ReadFileBytes(path);
            EXPECT_EQ(after.size(), before + (headers ? 25 : 5));
            // The third entry lies 24 bytes into the entries, and its stored length is 8 bytes
            // into the entry. The version checked next stays as it was: adding a record does not
            // convert the file.
            EXPECT_EQ(Get32(after, defectsIndex + 20 + 24 + 8), headers ? 25u : 5u);
            EXPECT_EQ(Get16(after, 4), version);
            // The stale user was dropped and the block written back in the version's form: the
            // free-space block right behind it is untouched.
            EXPECT_EQ(Get32(after, 1044 + 8), 0u);
            EXPECT_EQ(Get32(after, 1044 + 20), 0u);
            // In version 352 the free-space block starts at 1832. A user block written back in the
            // long form would reach to 3880 and wipe out this code.
            EXPECT_EQ(Get32(after, 1044 + userSize), FourCharCode("spac"));
        }
        // A second store has only the file to go by, so the record added in the old form must be
        // readable with no help from the first store's memory.
        CRecordStore store(clock_);
        ASSERT_EQ(store.Open(path), dbNoError);
        Bytes body;
        for (uint32_t id = 1; id <= 2; ++id) {
            ASSERT_EQ(store.ReadRecord(kDefects, id, body), dbNoError);
            EXPECT_EQ(body, records[id - 1]);
        }
        ASSERT_EQ(store.ReadRecord(kDefects, 3, body), dbNoError);
        EXPECT_EQ(body, Body("third"));
    }
}

// ---- Records -------------------------------------------------------------------------------------

TEST_F(RecordStoreTest, IdsRiseAndAreNeverHandedOutTwice) {
    CRecordStore store(clock_);
    MakeFile("ids.knr");
    ASSERT_EQ(store.Open(PathOf("ids.knr")), dbNoError);
    uint32_t id = 0;
    ASSERT_EQ(store.AddRecord(kDefects, "a", 1, &id), dbNoError);
    EXPECT_EQ(id, 1u);
    ASSERT_EQ(store.AddRecord(kDefects, "b", 1, &id), dbNoError);
    EXPECT_EQ(id, 2u);
    ASSERT_EQ(store.DeleteRecord(kDefects, 2), dbNoError);
    ASSERT_EQ(store.AddRecord(kDefects, "c", 1, &id), dbNoError);
    EXPECT_EQ(id, 3u);
    EXPECT_EQ(store.DeleteRecord(kDefects, 2), dbNoSuchRecord);
    Bytes body;
    EXPECT_EQ(store.ReadRecord(kDefects, 2, body), dbNoSuchRecord);
    EXPECT_EQ(store.ReadRecord(FourCharCode("none"), 1, body), dbNoSuchTable);

    // PutRecord above the next id raises it; below it leaves it.
    ASSERT_EQ(store.PutRecord(kDefects, "p", 1, 50, CRecordStore::kPutRefuse), dbNoError);
    EXPECT_EQ(EntryOf(store, kDefects).nextId, 51u);
    // Id 5 was not in use, so it can be stored even though the next id is already 51. The order of
    // these two puts matters, as 5 comes after 50 and must not pull the next id back.
    ASSERT_EQ(store.PutRecord(kDefects, "q", 1, 5, CRecordStore::kPutRefuse), dbNoError);
    EXPECT_EQ(EntryOf(store, kDefects).nextId, 51u);
    ASSERT_EQ(store.ReadRecord(kDefects, 5, body), dbNoError);
    EXPECT_EQ(body, Body("q"));
    // Now that id 5 exists, kPutRefuse turns the same call down instead of overwriting the record.
    EXPECT_EQ(store.PutRecord(kDefects, "r", 1, 5, CRecordStore::kPutRefuse), dbRecordExists);
    ASSERT_EQ(store.AddRecord(kDefects, "d", 1, &id), dbNoError);
    EXPECT_EQ(id, 51u);
}

TEST_F(RecordStoreTest, PutRecordBelowTheNextIdLeavesIt) {
    const std::string path = MakeFile("put.knr", {Body("1"), Body("2"), Body("3"), Body("4"),
                                                  Body("5"), Body("6")});
    CRecordStore store(clock_);
    ASSERT_EQ(store.Open(path), dbNoError);
    // Six records put the next id at 7. Storing 5 again fills a gap below it, and a next id of 6
    // afterwards would collide with the record that still has that id.
    ASSERT_EQ(store.DeleteRecord(kDefects, 5), dbNoError);
    ASSERT_EQ(store.PutRecord(kDefects, "five", 4, 5, CRecordStore::kPutRefuse), dbNoError);
    EXPECT_EQ(EntryOf(store, kDefects).nextId, 7u);
}

TEST_F(RecordStoreTest, PutRecordModeTwoRefusesShorterAndReplacesLast) {
    const std::string path = MakeFile("mode2.knr", {Body("twelve bytes"), Body("other")});
    CRecordStore store(clock_);
    ASSERT_EQ(store.Open(path), dbNoError);
    const Bytes before = ReadFileBytes(path);
    // The stored body has 12 bytes and the new one 10, so kPutRefuseShorter answers as if no
    // replacement were allowed, and not one byte of the file may differ afterwards.
    EXPECT_EQ(store.PutRecord(kDefects, "ten bytes!", 10, 1, CRecordStore::kPutRefuseShorter),
              dbRecordExists);
    EXPECT_EQ(ReadFileBytes(path), before);

    const uint32_t counter = store.Header().changeCounter;
    const uint32_t changes = EntryOf(store, kDefects).changeCount;
    // An equal length is enough for this mode: 12 bytes replace 12. Although the new body would
    // fit into the old place, the record moves to the end of the index order.
    ASSERT_EQ(store.PutRecord(kDefects, "TWELVE BYTES", 12, 1, CRecordStore::kPutRefuseShorter),
              dbNoError);
    EXPECT_EQ(IdsInOrder(store, kDefects), (std::vector<uint32_t>{2, 1}));
    // A replacement counts as two changes, the removal and the add, both in the file's counter and
    // in the table's. The record count ends where it began.
    EXPECT_EQ(store.Header().changeCounter, counter + 2);
    const TableEntry entry = EntryOf(store, kDefects);
    EXPECT_EQ(entry.changeCount, changes + 2);
    EXPECT_EQ(entry.recordCount, 2u);
    Bytes body;
    ASSERT_EQ(store.ReadRecord(kDefects, 1, body), dbNoError);
    EXPECT_EQ(body, Body("TWELVE BYTES"));
    // Replacing the last record keeps it last.
    ASSERT_EQ(store.PutRecord(kDefects, "again", 5, 1, CRecordStore::kPutReplace), dbNoError);
    EXPECT_EQ(IdsInOrder(store, kDefects), (std::vector<uint32_t>{2, 1}));
    ASSERT_EQ(store.ReadRecord(kDefects, 1, body), dbNoError);
    EXPECT_EQ(body, Body("again"));
}

// A replacement is one index update, but it leaves the bytes of a removal followed by an add:
// the spare slot it passes through (here holding a stale entry behind the count) ends as it was.
TEST_F(RecordStoreTest, PutRecordReplaceLeavesTheBytesOfADeleteAndAnAdd) {
    std::vector<Bytes> bodies;
    for (int i = 1; i <= 6; ++i) bodies.push_back(Body("body " + std::to_string(i)));
    const std::string base = MakeFile("base.knr", bodies);
    {
        CRecordStore store(clock_);
        ASSERT_EQ(store.Open(base), dbNoError);
        // Deleting the last record lowers the count to 5 but leaves its entry in slot 5. That is
        // the first slot behind the count, the one a replacement can pass through.
        ASSERT_EQ(store.DeleteRecord(kDefects, 6), dbNoError);
    }
    const Bytes baseBytes = ReadFileBytes(base);
    // Checks the premise: with a zeroed slot, a replacement that left its own entry there would
    // not be compared against stale content.
    ASSERT_EQ(Get32(baseBytes, kDefectsIndex + 20 + 5 * 12), 6u);  // stale behind the count
    const std::string replaced = PathOf("replaced.knr"), twoSteps = PathOf("two-steps.knr");
    WriteFileBytes(replaced, baseBytes);
    WriteFileBytes(twoSteps, baseBytes);
    const Bytes longer = Body("a longer body for record 2");
    {
        CRecordStore store(clock_);
        ASSERT_EQ(store.Open(replaced), dbNoError);
        ASSERT_EQ(store.PutRecord(kDefects, longer.data(), uint32_t(longer.size()), 2,
                                  CRecordStore::kPutReplace),
                  dbNoError);
        EXPECT_EQ(IdsInOrder(store, kDefects), (std::vector<uint32_t>{1, 3, 4, 5, 2}));
    }
    {
        CRecordStore store(clock_);
        ASSERT_EQ(store.Open(twoSteps), dbNoError);
        // The removal moves 3, 4 and 5 down one slot, and the add then puts 2 into slot 4, again
        // just in front of the stale 6. The single call above has to end with the same entries,
        // the same change counts and the same record bytes.
        ASSERT_EQ(store.DeleteRecord(kDefects, 2), dbNoError);
        ASSERT_EQ(store.PutRecord(kDefects, longer.data(), uint32_t(longer.size()), 2,
                                  CRecordStore::kPutRefuse),
                  dbNoError);
    }
    EXPECT_EQ(FirstDifference(ReadFileBytes(replaced), ReadFileBytes(twoSteps)), -1);
}

// Each replacement moves an entry to the end and every entry behind it down one place; an open
// store must still find each record by id after a run of them, whichever entry moved.
TEST_F(RecordStoreTest, ReplacementsInARowLeaveEveryRecordFoundById) {
    std::vector<Bytes> bodies;
    for (int i = 1; i <= 6; ++i) bodies.push_back(Body("body " + std::to_string(i)));
    const std::string path = MakeFile("replaced.knr", bodies);
    CRecordStore store(clock_);
    ASSERT_EQ(store.Open(path), dbNoError);
    Bytes body;
    ASSERT_EQ(store.ReadRecord(kDefects, 6, body), dbNoError);  // the ids are mapped
    // The edit number goes into each body together with as many dots, so that no two bodies are
    // alike and an old copy read by mistake is noticed.
    int edit = 0;
    // The order runs 1 3 4 5 6 2, then 1 3 4 6 2 5, 1 3 4 6 5 2, 3 4 6 5 2 1, 3 4 5 2 1 6 and 4 5
    // 2 1 6 3. The second 3 replaces the record that is already last and changes nothing in the
    // order.
    for (const uint32_t id : {2u, 5u, 2u, 1u, 6u, 3u, 3u}) {
        bodies[id - 1] = Body("replacement " + std::to_string(++edit) + " of record " +
                              std::to_string(id) + std::string(size_t(edit), '.'));
        ASSERT_EQ(store.PutRecord(kDefects, bodies[id - 1].data(),
                                  uint32_t(bodies[id - 1].size()), id, CRecordStore::kPutReplace),
                  dbNoError);
        // Reading all six ids after each edit catches a map from id to slot that was corrected for
        // the moved record but not for those that slid down behind it.
        for (uint32_t read = 1; read <= 6; ++read) {
            ASSERT_EQ(store.ReadRecord(kDefects, read, body), dbNoError) << "after edit " << edit;
            EXPECT_EQ(body, bodies[read - 1]) << "record " << read << " after edit " << edit;
        }
    }
    EXPECT_EQ(IdsInOrder(store, kDefects), (std::vector<uint32_t>{4, 5, 2, 1, 6, 3}));
}

// A full index block has no spare slot: the replacement grows the block and moves it, with the
// entries in their new order, to the end of the file; the old block stays as it was.
TEST_F(RecordStoreTest, PutRecordReplaceInAFullIndexMovesItGrown) {
    std::vector<Bytes> bodies(128, Body("x"));
    const std::string path = MakeFile("full.knr", bodies);
    const Bytes before = ReadFileBytes(path);
    const size_t end = before.size();
    CRecordStore store(clock_);
    ASSERT_EQ(store.Open(path), dbNoError);
    ASSERT_EQ(store.PutRecord(kDefects, "yy", 2, 2, CRecordStore::kPutReplace), dbNoError);
    const Bytes after = ReadFileBytes(path);
    // The new record goes to the old end of the file and takes 20 + 2 bytes; the grown index
    // follows right behind it.
    const size_t block = end + 22;
    ASSERT_EQ(after.size(), block + 20 + 256 * 12);
    EXPECT_EQ(Get32(after, kDefectsEntry + 12), block);
    EXPECT_EQ(Get32(after, kDefectsEntry + 4), 128u);
    EXPECT_EQ(Get32(after, block + 4), 256u);
    EXPECT_EQ(Get32(after, block + 8), 128u);
    // The change count is carried over from the old block and raised by two, for the removal and
    // the add.
    EXPECT_EQ(Get32(after, block + 12), Get32(before, kDefectsIndex + 12) + 2);
    // Slot 0 keeps id 1, slot 1 now holds 3, and the replaced id 2 sits in slot 127 with the
    // offset of its new copy. Slot 128, the first one behind the count, must be zero.
    EXPECT_EQ(Get32(after, block + 20), 1u);
    EXPECT_EQ(Get32(after, block + 20 + 12), 3u);
    EXPECT_EQ(Get32(after, block + 20 + 127 * 12), 2u);
    EXPECT_EQ(Get32(after, block + 20 + 127 * 12 + 4), end);
    EXPECT_EQ(Get32(after, block + 20 + 128 * 12), 0u);
    EXPECT_TRUE(std::equal(before.begin() + kDefectsIndex, before.begin() + kDefectsIndex + 1556,
                           after.begin() + kDefectsIndex));
    Bytes body;
    ASSERT_EQ(store.ReadRecord(kDefects, 2, body), dbNoError);
    EXPECT_EQ(body, Body("yy"));
    uint32_t id = 0;
    // The table holds 128 records in a block for 256, so this add writes its entry into slot 128
    // and the file grows by the record alone, 20 + 1 bytes.
    ASSERT_EQ(store.AddRecord(kDefects, "z", 1, &id), dbNoError);
    EXPECT_EQ(id, 129u);
    EXPECT_EQ(ReadFileBytes(path).size(), block + 20 + 256 * 12 + 21);  // in place: room for 128 more
}

TEST_F(RecordStoreTest, WriteRecordInPlaceOrAppended) {
    const std::string path = MakeFile("write.knr", {Body("alpha"), Body("beta")});
    CRecordStore store(clock_);
    ASSERT_EQ(store.Open(path), dbNoError);
    const size_t length = ReadFileBytes(path).size();
    // The new body is as long as the old one, so it is written over it and the file keeps its
    // size.
    ASSERT_EQ(store.WriteRecord(kDefects, 1, "ALPHA", 5), dbNoError);
    Bytes bytes = ReadFileBytes(path);
    EXPECT_EQ(bytes.size(), length);
    EXPECT_EQ(Bytes(bytes.begin() + kFirstRecord + 20, bytes.begin() + kFirstRecord + 25), Body("ALPHA"));

    // A longer body cannot stay where it is: it is appended with a header of its own, 12 + 20
    // bytes, and the index entry is pointed at it. Unlike a replacement by PutRecord, this leaves
    // the record's position alone.
    ASSERT_EQ(store.WriteRecord(kDefects, 1, "longer alpha", 12), dbNoError);
    bytes = ReadFileBytes(path);
    EXPECT_EQ(bytes.size(), length + 12 + 20);
    // The old copy stays where it was; the record keeps its place in index order.
    EXPECT_EQ(Bytes(bytes.begin() + kFirstRecord + 20, bytes.begin() + kFirstRecord + 25), Body("ALPHA"));
    EXPECT_EQ(IdsInOrder(store, kDefects), (std::vector<uint32_t>{1, 2}));
    Bytes body;
    ASSERT_EQ(store.ReadRecord(kDefects, 1, body), dbNoError);
    EXPECT_EQ(body, Body("longer alpha"));
    // WriteRecord changes existing records only; an unknown id is an error and does not create
    // one.
    EXPECT_EQ(store.WriteRecord(kDefects, 9, "x", 1), dbNoSuchRecord);

    // WriteLongRecord stores a big-endian word, adding the record when it is missing.
    ASSERT_EQ(store.WriteLongRecord(kDefects, 20, 0x01020304), dbNoError);
    ASSERT_EQ(store.ReadRecord(kDefects, 20, body), dbNoError);
    EXPECT_EQ(body, (Bytes{1, 2, 3, 4}));
    // The second write finds the record and replaces its value. All four bytes are checked, so a
    // leftover of the first value would show.
    ASSERT_EQ(store.WriteLongRecord(kDefects, 20, 7), dbNoError);
    ASSERT_EQ(store.ReadRecord(kDefects, 20, body), dbNoError);
    EXPECT_EQ(body, (Bytes{0, 0, 0, 7}));
}

TEST_F(RecordStoreTest, EmptyBodyHasAHeaderOfItsOwn) {
    const std::string path = MakeFile("empty.knr");
    CRecordStore store(clock_);
    ASSERT_EQ(store.Open(path), dbNoError);
    uint32_t id = 0;
    // A null pointer is accepted together with a length of 0.
    ASSERT_EQ(store.AddRecord(kDefects, nullptr, 0, &id), dbNoError);
    const Bytes bytes = ReadFileBytes(path);
    EXPECT_EQ(Get32(bytes, kFirstRecord), FourCharCode("RcRd"));
    EXPECT_EQ(Get32(bytes, kFirstRecord + 8), id);
    EXPECT_EQ(Get32(bytes, kFirstRecord + 12), 0u);
    EXPECT_EQ(Get16(bytes, kFirstRecord + 16), 0);
    // The index counts the header, so an empty record has a stored length of 20, while
    // GetRecordLength reports the body alone and answers 0.
    EXPECT_EQ(Get32(bytes, kDefectsIndex + 20 + 8), 20u);
    uint32_t length = 99;
    ASSERT_EQ(store.GetRecordLength(kDefects, id, &length), dbNoError);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(store.GetRecordLength(kDefects, id, nullptr), dbBadArgument);
    // Filled beforehand, so that a read which left the vector alone could not pass as an empty
    // body.
    Bytes body = Body("x");
    ASSERT_EQ(store.ReadRecord(kDefects, id, body), dbNoError);
    EXPECT_TRUE(body.empty());
}

TEST_F(RecordStoreTest, TheIndexMovesToTheEndAtThe129thRecord) {
    const std::string path = MakeFile("grow.knr");
    {
        CRecordStore store(clock_);
        ASSERT_EQ(store.Open(path), dbNoError);
        // Fills the 128 entries of the first index block exactly, so the next add is the first one
        // without a free slot.
        for (uint32_t i = 1; i <= 128; ++i) {
            ASSERT_EQ(store.AddRecord(kDefects, &i, 4, nullptr), dbNoError);
        }
        const size_t before = ReadFileBytes(path).size();
        uint32_t id = 0;
        const uint32_t value = 129;
        // Record 129 takes 20 + 4 bytes at the old end of the file. The index grows by another 128
        // entries and goes behind it, which makes the file end at the index offset + 20 + 256 *
        // 12.
        ASSERT_EQ(store.AddRecord(kDefects, &value, 4, &id), dbNoError);
        EXPECT_EQ(id, 129u);
        const Bytes bytes = ReadFileBytes(path);
        const uint32_t indexAt = Get32(bytes, kDefectsEntry + 12);
        EXPECT_EQ(indexAt, before + 24);  // right behind the new record
        EXPECT_EQ(Get32(bytes, indexAt), FourCharCode("indx"));
        EXPECT_EQ(Get32(bytes, indexAt + 4), 256u);
        EXPECT_EQ(Get32(bytes, indexAt + 8), 129u);
        EXPECT_EQ(bytes.size(), indexAt + 20 + 256 * 12);
        // The old block stays behind, still naming 128 records.
        EXPECT_EQ(Get32(bytes, kDefectsIndex + 8), 128u);
    }
    CRecordStore store(clock_);
    ASSERT_EQ(store.Open(path), dbNoError);
    Bytes body;
    for (uint32_t i = 1; i <= 129; ++i) {
        ASSERT_EQ(store.ReadRecord(kDefects, i, body), dbNoError) << i;
        uint32_t value = 0;
        // The values were stored in the machine's own byte order and are read back the same way;
        // the store treats a body as plain bytes.
        std::memcpy(&value, body.data(), 4);
        EXPECT_EQ(value, i);
    }
}

TEST_F(RecordStoreTest, ChangeCounterSkipsZero) {
    const std::string path = MakeFile("counter.knr", {Body("x")});
    // With the counter at its highest value, the add would wrap it to 0. Zero is passed over, so
    // the file holds 1, and the deletion then counts on to 2.
    Poke32(path, 24, 0xFFFFFFFF);
    CRecordStore store(clock_);
    ASSERT_EQ(store.Open(path), dbNoError);
    ASSERT_EQ(store.AddRecord(kDefects, "y", 1, nullptr), dbNoError);
    EXPECT_EQ(Get32(ReadFileBytes(path), 24), 1u);
    ASSERT_EQ(store.DeleteRecord(kDefects, 1), dbNoError);
    EXPECT_EQ(Get32(ReadFileBytes(path), 24), 2u);
}

TEST_F(RecordStoreTest, PositionsCountFromOne) {
    const std::string path = MakeFile("pos.knr", {Body("a"), Body("b")});
    CRecordStore store(clock_);
    ASSERT_EQ(store.Open(path), dbNoError);
    Bytes body;
    // Starts at a value no record has, to show that a refused position sets the id to 0 and does
    // not leave the caller's old one.
    uint32_t id = 77;
    EXPECT_EQ(store.ReadRecordAt(kDefects, 0, body, &id), dbBadPosition);
    EXPECT_EQ(id, 0u);
    // With two records, 3 is the first position past the end.
    EXPECT_EQ(store.ReadRecordAt(kDefects, 3, body, &id), dbBadPosition);
    ASSERT_EQ(store.ReadRecordAt(kDefects, 2, body, &id), dbNoError);
    EXPECT_EQ(id, 2u);
    EXPECT_EQ(body, Body("b"));
}

TEST_F(RecordStoreTest, IndexBytesAreThoseOfAWholeBlockWrite) {
    const std::string path = MakeFile("bytes.knr", {Body("a"), Body("bb"), Body("ccc")});
    CRecordStore store(clock_);
    ASSERT_EQ(store.Open(path), dbNoError);
    // Removing the middle of three entries moves the third into slot 1. The count drops to 2, but
    // slot 2 is not cleared, so record 3 stands in the block twice.
    ASSERT_EQ(store.DeleteRecord(kDefects, 2), dbNoError);
    const Bytes bytes = ReadFileBytes(path);
    Bytes expected(1556, 0);
    PutCode(expected, 0, "indx");
    Put32(expected, 4, 128);
    Put32(expected, 8, 2);
    Put32(expected, 12, 4);  // three adds and a removal
    // The records take 21, 22 and 23 bytes with their headers, so the third one starts 43 bytes
    // behind the first.
    const uint32_t first = kFirstRecord, third = kFirstRecord + 21 + 22;
    Put32(expected, 20, 1), Put32(expected, 24, first), Put32(expected, 28, 21);
    Put32(expected, 32, 3), Put32(expected, 36, third), Put32(expected, 40, 23);
    // The old last entry stays behind the count.
    Put32(expected, 44, 3), Put32(expected, 48, third), Put32(expected, 52, 23);
    EXPECT_EQ(FirstDifference(Bytes(bytes.begin() + kDefectsIndex, bytes.begin() + kDefectsIndex + 1556),
                              expected), -1);
    // Directory entry: 'dfct', 2 records, next id 4, the index, 4 changes.
    EXPECT_EQ(Get32(bytes, kDefectsEntry + 4), 2u);
    // The deletion does not lower the next id: three adds brought it to 4, and there it stays.
    EXPECT_EQ(Get32(bytes, kDefectsEntry + 8), 4u);
    EXPECT_EQ(Get32(bytes, kDefectsEntry + 16), 4u);
}

TEST_F(RecordStoreTest, FilesRoundTripThroughRecords) {
    const std::string path = MakeFile("files.knr");
    Bytes content(5000);
    for (size_t i = 0; i < content.size(); ++i) content[i] = uint8_t(i * 31 + 7);
    const std::string source = PathOf("source.bin");
    WriteFileBytes(source, content);
    // With write permission taken away, the source has to be opened for reading only.
    ASSERT_EQ(chmod(source.c_str(), 0444), 0);
    CRecordStore store(clock_);
    ASSERT_EQ(store.Open(path), dbNoError);
    uint32_t id = 0;
    ASSERT_EQ(store.AddRecordFromFile(kDefects, source, &id), dbNoError);
    EXPECT_EQ(id, 1u);
    const Bytes bytes = ReadFileBytes(path);
    EXPECT_EQ(Get32(bytes, kFirstRecord + 12), 5000u);
    // The checksum has to equal the one taken over the whole content at once, however the file is
    // read in.
    EXPECT_EQ(Get16(bytes, kFirstRecord + 16), RecordChecksum(content.data(), content.size()));
    ASSERT_EQ(store.ExtractRecordToFile(kDefects, id, PathOf("out.bin")), dbNoError);
    EXPECT_EQ(ReadFileBytes(PathOf("out.bin")), content);
    EXPECT_EQ(store.AddRecordFromFile(kDefects, PathOf("nothing.bin"), &id), dbFileNotFound);
    EXPECT_EQ(store.ExtractRecordToFile(kDefects, 1, PathOf("no/such/folder/out.bin")),
              dbCreateFailed);
}

// Extracting onto the project itself, or onto a file another station has open, would truncate
// it under its stations.
TEST_F(RecordStoreTest, ExtractRefusesTheOwnFileAndAFileOpenElsewhere) {
    const std::string path = MakeFile("own.knr", {Body("attachment body")});
    const std::string other = MakeFile("other.knr");
    CRecordStore holder(clock_);
    ASSERT_EQ(holder.Open(other), dbNoError);
    // Both files are recorded after the holder has opened the other one, so changes made by that
    // open are not blamed on the extraction.
    const Bytes ownBefore = ReadFileBytes(path), otherBefore = ReadFileBytes(other);
    CRecordStore store(clock_);
    ASSERT_EQ(store.Open(path), dbNoError);
    EXPECT_EQ(store.ExtractRecordToFile(kDefects, 1, path), dbCreateFailed);
    EXPECT_EQ(store.ExtractRecordToFile(kDefects, 1, other), dbCreateFailed);
    EXPECT_EQ(FirstDifference(ReadFileBytes(path), ownBefore), -1);
    EXPECT_EQ(FirstDifference(ReadFileBytes(other), otherBefore), -1);
    // A failed extraction must leave the store usable: its own file is still open and the record
    // can still be read.
    Bytes body;
    EXPECT_EQ(store.ReadRecord(kDefects, 1, body), dbNoError);
    // A closed file is replaced as any other target is.
    holder.Close();
    ASSERT_EQ(store.ExtractRecordToFile(kDefects, 1, other), dbNoError);
    EXPECT_EQ(ReadFileBytes(other), Body("attachment body"));
}

TEST_F(RecordStoreTest, ReadRecordIntoChecksTheWholeBodyAndCopiesWhatFits) {
    const std::string path = MakeFile("into.knr", {Body("0123456789abcdef")});
    CRecordStore store(clock_);
    ASSERT_EQ(store.Open(path), dbNoError);
    char buffer[8] = {};
    uint32_t length = 0;
    // The buffer takes 8 of the 16 body bytes. The length returned is the number copied, not the
    // length of the record.
    ASSERT_EQ(store.ReadRecordInto(kDefects, 1, buffer, length, sizeof buffer), dbNoError);
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(std::string(buffer, 8), "01234567");
    // A damaged byte past what fits is still found.
    Bytes bytes = ReadFileBytes(path);
    // Byte 12 of the body lies outside the 8 that are copied. A checksum mismatch can come out
    // only if the whole body is read and summed, whatever the size of the buffer.
    bytes[kFirstRecord + 20 + 12] ^= 0x40;
    WriteFileBytes(path, bytes);
    EXPECT_EQ(store.ReadRecordInto(kDefects, 1, buffer, length, sizeof buffer), dbChecksumMismatch);
}

TEST_F(RecordStoreTest, DamagedRecordsAreReportedAndLeaveNoLock) {
    const std::string path = MakeFile("damage.knr", {Body("first body"), Body("second body")});
    Bytes bytes = ReadFileBytes(path);
    bytes[kFirstRecord + 20 + 3] ^= 0x01;                 // a body byte of record 1
    // Record 1 takes 20 + 10 bytes, so record 2 starts at 30 and its id is 8 bytes into its
    // header. The index still calls it 2, and this disagreement is what the read must report.
    Put32(bytes, kFirstRecord + 30 + 8, 5);               // record 2's header names id 5
    WriteFileBytes(path, bytes);
    CRecordStore store(clock_);
    CRecordStore other(clock_, 0);
    ASSERT_EQ(store.Open(path), dbNoError);
    ASSERT_EQ(other.Open(path), dbNoError);
    Bytes body;
    EXPECT_EQ(store.ReadRecord(kDefects, 1, body), dbChecksumMismatch);
    // The damaged body is withheld, so a caller that ignores the status does not get wrong data.
    EXPECT_TRUE(body.empty());
    // The second store can take the write lock only if the failed read has let go of it. It gives
    // the byte back at once, because the next reads by the first store need it free.
    EXPECT_TRUE(other.TryLockByte(kWriteLockIndex));
    other.UnlockByte(kWriteLockIndex);
    EXPECT_EQ(store.ReadRecord(kDefects, 2, body), dbBadRecordHeader);
    EXPECT_TRUE(other.TryLockByte(kWriteLockIndex));
    other.UnlockByte(kWriteLockIndex);
    EXPECT_EQ(store.ReadRecordAt(kDefects, 2, body, nullptr), dbBadRecordHeader);
    EXPECT_EQ(store.ExtractRecordToFile(kDefects, 1, PathOf("out.bin")), dbChecksumMismatch);
}

TEST_F(RecordStoreTest, GuardedWriteRefusesRangesTouchingFixedBlocks) {
    const std::string path = MakeFile("guard.knr");
    CRecordStore store(clock_);
    ASSERT_EQ(store.Open(path), dbNoError);
    ASSERT_EQ(store.ReadFreeSpaceList(), dbNoError);
    const uint8_t data[64] = {};
    // The arguments are the data, its length, the offset and whether to check. One byte of overlap
    // is enough for a refusal: 64 bytes from 360 start before the directory and reach past 392.
    EXPECT_EQ(store.GuardedWrite(data, 10, 0, true), dbProtectedArea);
    EXPECT_EQ(store.GuardedWrite(data, 10, 128, true), dbProtectedArea);
    EXPECT_EQ(store.GuardedWrite(data, 64, 392 - 32, true), dbProtectedArea);  // runs into the directory
    EXPECT_EQ(store.GuardedWrite(data, 64, 1044 - 10, true), dbProtectedArea);  // into the user block
    EXPECT_EQ(store.GuardedWrite(data, 8, 3880 + 1040, true), dbProtectedArea);  // free-space tail
    EXPECT_EQ(store.GuardedWrite(data, 8, 4928 + 2300, true), dbProtectedArea);  // record-lock tail
    // Offset 9000 lies in the 'dfct' index, which runs from 8796 to 10352. Index blocks move when
    // they grow, so they do not belong to the fixed areas.
    EXPECT_EQ(store.GuardedWrite(data, 8, 9000, true), dbNoError);                // an index: not fixed
    // Without the check the write goes through, here over the file's own header. It comes last
    // because the file cannot be used as a database afterwards.
    EXPECT_EQ(store.GuardedWrite(data, 8, 0, false), dbNoError);
}

// ---- Tables --------------------------------------------------------------------------------------

TEST_F(RecordStoreTest, CreateTableWritesItsIndexAndEntry) {
    const std::string path = PathOf("tables.knr");
    CRecordStore store(clock_);
    ASSERT_EQ(store.Create(path, 1), dbNoError);
    const uint32_t counter = store.Header().changeCounter;
    ASSERT_EQ(store.CreateTable(kDefects, "Defects"), dbNoError);
    const Bytes bytes = ReadFileBytes(path);
    // The new table adds exactly one empty index block at the end of the file, and its directory
    // entry points there.
    EXPECT_EQ(bytes.size(), 8796u + 1556u);
    EXPECT_EQ(Get16(bytes, 398), 2);
    EXPECT_EQ(Get32(bytes, kDefectsEntry), kDefects);
    EXPECT_EQ(Get32(bytes, kDefectsEntry + 8), 1u);
    EXPECT_EQ(Get32(bytes, kDefectsEntry + 12), 8796u);
    EXPECT_EQ(Get32(bytes, 8796), FourCharCode("indx"));
    EXPECT_EQ(Get32(bytes, 24), counter);  // tables are not counted as record changes
    EXPECT_EQ(store.CreateTable(kDefects, "Defects"), dbTableExists);
    // "????" is the code of a free entry: such a table could never be found again.
    EXPECT_EQ(store.CreateTable(FourCharCode("????"), ""), dbBadArgument);
    // Neither refused call may leave an index block behind, so the size is still that of a file
    // with one added table.
    EXPECT_EQ(ReadFileBytes(path).size(), 8796u + 1556u);
    TableEntry entry;
    EXPECT_EQ(store.GetTableEntry(FourCharCode("none"), entry), dbNoSuchTable);
}

TEST_F(RecordStoreTest, ATableAnotherStationMadeIsFound) {
    const std::string path = MakeFile("found.knr");
    CRecordStore a(clock_), b(clock_);
    ASSERT_EQ(a.Open(path), dbNoError);
    ASSERT_EQ(b.Open(path), dbNoError);
    // The first store read the directory before this table existed. Its add succeeds only if it
    // looks at the directory in the file again and does not answer from what it read at open.
    ASSERT_EQ(b.CreateTable(FourCharCode("user"), "Users"), dbNoError);
    uint32_t id = 0;
    EXPECT_EQ(a.AddRecord(FourCharCode("user"), "u", 1, &id), dbNoError);
    EXPECT_EQ(id, 1u);
    Bytes body;
    EXPECT_EQ(b.ReadRecord(FourCharCode("user"), 1, body), dbNoError);
}

// ---- Free space and the purge of messages --------------------------------------------------------

TEST_F(RecordStoreTest, FreedRangesStaySortedAndMergeWithBothNeighbours) {
    std::vector<Bytes> bodies;
    for (int i = 0; i < 5; ++i) bodies.push_back(Bytes(10, uint8_t('a' + i)));  // 30 bytes each
    const std::string path = MakeFile("free.knr", bodies);
    CRecordStore store(clock_);
    ASSERT_EQ(store.Open(path), dbNoError);
    EXPECT_EQ(store.GetFreeSpace(), 0u);
    ASSERT_EQ(store.ReadFreeSpaceList(), dbNoError);
    const uint32_t r = kFirstRecord;
    // The ranges are freed out of order on purpose: record 4, then 2, then 1. The list must sort
    // them and join 1 to 2, giving 60 bytes at the start and 30 bytes at 90.
    ASSERT_EQ(store.FreeSpace(r + 90, 30), dbNoError);  // record 4
    ASSERT_EQ(store.FreeSpace(r + 30, 30), dbNoError);  // record 2
    ASSERT_EQ(store.FreeSpace(r + 0, 30), dbNoError);   // record 1: joins record 2
    EXPECT_EQ(store.FreeList().ranges, (std::vector<FreeRange>{{r, 60}, {r + 90, 30}}));
    // The 30 bytes at 60 touch the range before and the range behind, so two entries become one of
    // 120 and the largest range is raised to match.
    ASSERT_EQ(store.FreeSpace(r + 60, 30), dbNoError);  // record 3: joins both sides
    EXPECT_EQ(store.FreeList().ranges, (std::vector<FreeRange>{{r, 120}}));
    EXPECT_EQ(store.FreeList().head.largest, 120u);
    const Bytes bytes = ReadFileBytes(path);
    // Freed bytes are overwritten with 0xFE, so the old records cannot be read back by following a
    // stale offset. The first byte behind the range belongs to record 5 and must survive.
    for (uint32_t i = r; i < r + 120; ++i) ASSERT_EQ(bytes[i], 0xFE) << i;
    EXPECT_EQ(bytes[r + 120], 'R');  // record 5's header is untouched
    ASSERT_EQ(store.WriteFreeSpaceList(false), dbNoError);
    EXPECT_EQ(store.GetFreeSpace(), 120u);
    EXPECT_EQ(store.FreeSpace(1000, 4), dbFileError);          // inside the directory
    // The length alone reaches past the end of the file. Both refusals come before the range
    // enters the list.
    EXPECT_EQ(store.FreeSpace(r, 0x7FFFFFFF), dbFileError);    // beyond the file
}

TEST_F(RecordStoreTest, AFreeListThatOutgrowsItsBlockMovesToTheEnd) {
    std::vector<Bytes> bodies(260, Bytes(4, 0x11));  // 24 bytes each
    const std::string path = MakeFile("spill.knr", bodies);
    CRecordStore store(clock_);
    ASSERT_EQ(store.Open(path), dbNoError);
    ASSERT_EQ(store.BeginExclusive(true), dbNoError);
    ASSERT_EQ(store.ReadFreeSpaceList(), dbNoError);
    // The index moved at 129, so records are at known places only up to 128: free every other
    // one of the first 128 and of the ones behind the second index block.
    uint32_t freed = 0;
    // Leaving 24 bytes between the ranges keeps them from merging, so this loop adds 64 entries to
    // the list.
    for (uint32_t i = 0; i < 128; i += 2, ++freed) {
        ASSERT_EQ(store.FreeSpace(uint32_t(kFirstRecord + 24 * i), 24), dbNoError);
    }
    // The first 129 records are followed by the grown index of 20 + 256 * 12 = 3092 bytes. What
    // was appended next starts behind that block.
    const uint32_t afterMove = uint32_t(kFirstRecord + 24 * 129 + 20 + 256 * 12);
    // Goes on to 130 ranges, two more than a block of 128 can hold, so the capacity rises by 128
    // to 256.
    for (uint32_t i = 0; freed < 130; i += 2, ++freed) {
        ASSERT_EQ(store.FreeSpace(afterMove + 24 * i, 24), dbNoError);
    }
    EXPECT_EQ(store.FreeList().ranges.size(), 130u);
    EXPECT_EQ(store.FreeList().head.capacity, 256u);
    // So far the longer list exists in memory only. The file grows when the list is written, which
    // is why the moved block starts at this size.
    const size_t end = ReadFileBytes(path).size();
    ASSERT_EQ(store.WriteFreeSpaceList(false), dbNoError);
    ASSERT_EQ(store.EndExclusive(true), dbNoError);
    const Bytes bytes = ReadFileBytes(path);
    // The header's free-space offset must follow the move. The block there is a 24-byte head and
    // 256 entries of 8 bytes, with 130 of them in use.
    EXPECT_EQ(Get32(bytes, 16), end);
    EXPECT_EQ(bytes.size(), end + 24 + 256 * 8);
    EXPECT_EQ(Get32(bytes, end + 4), 256u);
    EXPECT_EQ(Get32(bytes, end + 8), 130u);
    store.Close();
    // Reopening reads the list through the new offset, and the total of 130 * 24 bytes shows that
    // no range was lost on the way.
    ASSERT_EQ(store.Open(path), dbNoError);
    EXPECT_EQ(store.GetFreeSpace(), 130u * 24);
}

// A multi-user file with three adjacent 24-byte messages and two users whose session bytes are
// free or do not exist.
std::string MakeFileWithMessages(CRecordStore& store, const std::string& path) {
    // The store is the caller's and is still open on return, so the caller chooses: closing it
    // lets the next Open purge the messages, and keeping it open prevents that.
    EXPECT_EQ(store.Create(path, 1), dbNoError);
    for (int i = 0; i < 3; ++i) {
        const Bytes message(24, uint8_t(i + 1));
        EXPECT_EQ(store.AddRecord(kMessagesTable, message.data(), 24, nullptr), dbNoError);
    }
    Bytes bytes = ReadFileBytes(path);
    // User entries are 22 bytes apart, at 20 and 42 in the block, with the user id first and the
    // session number 4 bytes on. The count must say 2 for both to be in use.
    Put32(bytes, 1044 + 8, 2);
    Put32(bytes, 1044 + 20, 7), Put16(bytes, 1044 + 24, 200);
    Put32(bytes, 1044 + 42, 8), Put16(bytes, 1044 + 46, 300);
    WriteFileBytes(path, bytes);
    return path;
}

TEST_F(RecordStoreTest, PurgeOpeningWithNobodyElseEmptiesTheMessages) {
    CRecordStore creator(clock_);
    const std::string path = MakeFileWithMessages(creator, PathOf("msgs.knr"));
    // Without this close the file would still be in use and the messages would have to stay.
    creator.Close();
    CRecordStore store(clock_);
    ASSERT_EQ(store.Open(path), dbNoError);
    const Bytes bytes = ReadFileBytes(path);
    EXPECT_EQ(Get32(bytes, 7240 + 8), 0u);  // 'msgs' index count
    // The purge zeroes the entries, unlike DeleteRecord, which leaves the old last entry behind
    // the count.
    EXPECT_EQ(Get32(bytes, 7240 + 20), 0u);  // entries cleared
    EXPECT_EQ(Get32(bytes, 404 + 8), 4u);    // next id kept
    // This file has no 'dfct' table, so the messages start at 8796. Each takes 20 + 24 = 44 bytes,
    // and the three adjacent ones are freed as one range of 132.
    for (size_t i = 8796; i < 8796 + 3 * 44; ++i) ASSERT_EQ(bytes[i], 0xFE) << i;
    EXPECT_EQ(bytes.size(), 8796u + 3 * 44);
    EXPECT_EQ(Get32(bytes, 3880 + 8), 1u);            // one merged range
    EXPECT_EQ(Get32(bytes, 3880 + 24), 8796u);
    EXPECT_EQ(Get32(bytes, 3880 + 28), 3u * 44);
    EXPECT_EQ(Get32(bytes, 3880 + 20), 3u * 44);      // largest
    EXPECT_EQ(Get32(bytes, 1044 + 8), 0u);            // users purged
    EXPECT_EQ(Get32(bytes, 1044 + 20), 0u);
    EXPECT_EQ(Get32(bytes, 1044 + 42), 0u);
    // The purge keeps the next id at 4, so the ids of the purged messages 1 to 3 are not given to
    // new ones.
    EXPECT_EQ(store.NextMessageId(), 4u);
    Bytes body;
    EXPECT_EQ(store.ReadRecordAt(kMessagesTable, 1, body, nullptr), dbBadPosition);
    uint32_t id = 0;
    ASSERT_EQ(store.AddRecord(kMessagesTable, Bytes(24, 9).data(), 24, &id), dbNoError);
    EXPECT_EQ(id, 4u);
}

// A damaged 'msgs' entry pointing at another table's record frees nothing: only bytes whose
// record header names that message are overwritten.
TEST_F(RecordStoreTest, PurgeOverwritesOnlyTheMessagesThemselves) {
    const Bytes defect = Body("a defect of 24 bytes....");
    // The defect has to be as long as a message: the stored lengths then agree, and only the
    // identity in the record header can tell the two apart.
    ASSERT_EQ(defect.size(), 24u);
    const std::string path = MakeFile("msgs.knr", {defect});
    {
        CRecordStore store(clock_);
        ASSERT_EQ(store.Open(path), dbNoError);
        for (int i = 0; i < 2; ++i) {
            const Bytes message(24, uint8_t(i + 1));
            ASSERT_EQ(store.AddRecord(kMessagesTable, message.data(), 24, nullptr), dbNoError);
        }
    }
    // Entry 1 of the 'msgs' index, offset field: the place of the second message, read while the
    // index is still intact.
    const size_t second = Get32(ReadFileBytes(path), 7240 + 20 + 12 + 4);
    Poke32(path, 7240 + 20 + 4, uint32_t(kFirstRecord));  // message 1 -> the 'dfct' record
    CRecordStore store(clock_);
    ASSERT_EQ(store.Open(path), dbNoError);  // nobody else: purges
    const Bytes bytes = ReadFileBytes(path);
    EXPECT_EQ(Get32(bytes, 7240 + 8), 0u);
    for (size_t i = second; i < second + 44; ++i) ASSERT_EQ(bytes[i], 0xFE) << i;
    // One range only, the second message. The first entry is dropped from the index as well, but
    // it frees nothing, because the header it points at names a 'dfct' record.
    EXPECT_EQ(Get32(bytes, 3880 + 8), 1u);
    EXPECT_EQ(Get32(bytes, 3880 + 24), second);
    Bytes body;
    ASSERT_EQ(store.ReadRecord(kDefects, 1, body), dbNoError);
    EXPECT_EQ(body, defect);
}

// Each time the purge's list outgrows its block, the grown block (its entries so far, zeros to
// the capacity) goes to the end of the file: 129 ranges need a block of 256, 257 one of 384.
TEST_F(RecordStoreTest, PurgeMovesTheFreeListAtEachOutgrowth) {
    const std::string path = PathOf("spread.knr");
    {
        CRecordStore store(clock_);
        ASSERT_EQ(store.Create(path, 1), dbNoError);
        ASSERT_EQ(store.CreateTable(kDefects, ""), dbNoError);
        // One exclusive access covers all 514 adds. It has to be ended before the store goes out
        // of scope, and its status is checked so that a failed end does not pass unnoticed.
        CExclusiveAccess access(store, true);
        ASSERT_EQ(access.Status(), dbNoError);
        // A defect between every two messages keeps their ranges apart.
        for (int i = 0; i < 257; ++i) {
            ASSERT_EQ(store.AddRecord(kMessagesTable, Bytes(24, 1).data(), 24, nullptr), dbNoError);
            ASSERT_EQ(store.AddRecord(kDefects, "d", 1, nullptr), dbNoError);
        }
        ASSERT_EQ(access.End(true), dbNoError);
    }
    // Measured with the file closed. The open that follows runs the purge, and whatever lies past
    // this size was put there by it.
    const size_t end = ReadFileBytes(path).size();
    CRecordStore store(clock_);
    ASSERT_EQ(store.Open(path), dbNoError);
    const Bytes bytes = ReadFileBytes(path);
    // The block of 256 goes to the old end and the block of 384 right behind it: 24 bytes of head
    // and 8 for each entry.
    const size_t first = end, second = end + 24 + 256 * 8;
    ASSERT_EQ(bytes.size(), second + 24 + 384 * 8);
    EXPECT_EQ(Get32(bytes, 16), second);
    EXPECT_EQ(Get32(bytes, first + 4), 256u);
    // The first grown block was written when the 129th range was added and then left behind by the
    // next move, so it still says 129. Its slots 0 to 128 are filled and slot 129 is zero.
    EXPECT_EQ(Get32(bytes, first + 8), 129u);
    EXPECT_EQ(Get32(bytes, first + 24 + 129 * 8), 0u);
    EXPECT_EQ(Get32(bytes, second + 4), 384u);
    EXPECT_EQ(Get32(bytes, second + 8), 257u);
    // Only the 257 messages of 44 bytes count as free. The list blocks left behind by the moves
    // are not entered as free space.
    EXPECT_EQ(store.GetFreeSpace(), 257u * 44);
}

TEST_F(RecordStoreTest, PurgeMessagesStayWhileAnotherStoreHasTheFileOpen) {
    CRecordStore creator(clock_);
    const std::string path = MakeFileWithMessages(creator, PathOf("msgs.knr"));
    CRecordStore store(clock_);
    // The creator is still open here, and its presence is what keeps the messages.
    ASSERT_EQ(store.Open(path), dbNoError);
    uint32_t count = 0;
    ASSERT_EQ(store.GetRecordCount(kMessagesTable, count), dbNoError);
    EXPECT_EQ(count, 3u);
    Bytes body;
    ASSERT_EQ(store.ReadRecordAt(kMessagesTable, 3, body, nullptr), dbNoError);
    EXPECT_EQ(body, Bytes(24, 3));
    EXPECT_EQ(store.NextMessageId(), 4u);
    // Cleaning up users depends on their own sessions and not on whether another store is present:
    // nobody holds 200 or 300, so both entries go.
    EXPECT_EQ(store.Users().count, 0u);  // stale users still go
}

TEST_F(RecordStoreTest, PurgeASingleUserFileKeepsItsMessages) {
    CRecordStore creator(clock_);
    const std::string path = MakeFileWithMessages(creator, PathOf("msgs.knr"));
    creator.Close();
    // The half-word at 6 in the header marks a multi-user file; 0 makes it a single-user one.
    // Everything else is as in the purge test, so this flag alone keeps the three messages.
    Poke16(path, 6, 0);
    CRecordStore store(clock_);
    ASSERT_EQ(store.Open(path), dbNoError);
    EXPECT_EQ(Get32(ReadFileBytes(path), 7240 + 8), 3u);
}

// ---- Create ----------------------------------------------------------------------------------------

TEST_F(RecordStoreTest, CreateReplacesAnExistingFileUnlessItIsOpen) {
    const std::string path = MakeFile("replace.knr", {Body("old record")});
    {
        CRecordStore store(clock_);
        ASSERT_EQ(store.Create(path, 1), dbNoError);
        // The size of a new file without added tables: the old 'dfct' index and its record are
        // gone.
        EXPECT_EQ(ReadFileBytes(path).size(), 8796u);
    }
    CRecordStore holder(clock_);
    ASSERT_EQ(holder.Open(path), dbNoError);
    const Bytes before = ReadFileBytes(path);
    CRecordStore store(clock_);
    // Replacing a file that another station has open would pull it from under that station, so
    // Create gives up and the store is left closed.
    EXPECT_EQ(store.Create(path, 1), dbCreateFailed);
    EXPECT_FALSE(store.IsOpen());
    EXPECT_EQ(ReadFileBytes(path), before);
    // The folder still holds just the one file, so the failed attempt left no extra file beside
    // it.
    EXPECT_EQ(platform::Glob(dir_.File("*")).size(), 1u);
    EXPECT_EQ(store.Create(PathOf("no/folder/x.knr"), 1), dbCreateFailed);
}

TEST_F(RecordStoreTest, CreateMakesTheFileWithTheUsersMode) {
    // The process's mask can be read only by setting a new one, so it is changed for a moment and
    // put back on the next line.
    const mode_t mask = umask(022);
    umask(mask);
    CRecordStore store(clock_);
    ASSERT_EQ(store.Create(PathOf("mode.knr"), 1), dbNoError);
    struct stat info {};
    ASSERT_EQ(stat(PathOf("mode.knr").c_str(), &info), 0);
    // With a mask of 022 this is 0644. A file first made with a private mode, as temporary files
    // are, would fail here.
    EXPECT_EQ(info.st_mode & 0777, 0666u & ~mask);
    EXPECT_EQ(platform::Glob(dir_.File("*")).size(), 1u);
}

TEST_F(RecordStoreTest, FileTitleKeepsItsExtensionAndLongPathsWork) {
    std::string folder = dir_.Path();
    for (int i = 0; i < 3; ++i) {
        // Three folder names of 100 characters take the path past 300, while each name stays below
        // the usual limit of 255 for a single one.
        folder += "/" + std::string(100, char('a' + i));
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    }
    const std::string path = folder + "/Project Demo.knr";
    ASSERT_GT(path.size(), 259u);
    CRecordStore store(clock_);
    // Before any file is open the title is empty.
    EXPECT_EQ(store.GetFileTitle(), "");
    ASSERT_EQ(store.Create(path, 1), dbNoError);
    EXPECT_EQ(store.GetFileTitle(), "Project Demo.knr");
    store.Close();
    // The title must come out the same from Open as from Create, with the space and the extension
    // kept and the folders removed.
    ASSERT_EQ(store.Open(path), dbNoError);
    EXPECT_EQ(store.GetFileTitle(), "Project Demo.knr");
    EXPECT_EQ(store.GetFile()->Size(), 8796u);
}

}  // namespace

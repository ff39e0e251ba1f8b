// Failures at every read: the read hook fails the k-th read of the project file, once or from
// then on, and the store must answer the failure as a failure: never as a record, table, lock,
// user or message that is absent, nor as one that is damaged; and it must write nothing on it
// that a fresh reader would find wrong, nor leave a lock that no live operation holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "StoreTestSupport.h"
#include "support/ReadFaults.h"

using namespace storetest;

namespace {


// How a read fails in a case of a table.
enum class Fault { Once, Lasting };

const char* FaultName(Fault fault) { return fault == Fault::Once ? "once" : "from then on"; }

ReadFaults FailRead(Fault fault, size_t k) {
    return fault == Fault::Once ? ReadFaults::Once(k) : ReadFaults::From(k);
}

// A status that tells the caller the file holds no such thing, or holds it damaged.
bool SaysAbsentOrDamaged(DBStatus status) {
    return status == dbNoSuchRecord || status == dbNoSuchTable || status == dbBadPosition ||
           status == dbChecksumMismatch || status == dbBadRecordHeader || status == dbNoMessage;
}

Bytes BodyOf(uint32_t id) { return Body("defect " + std::to_string(id) + std::string(id % 5, '*')); }

class StoreReadFaultsTest : public StoreFixture {
protected:
    // Whether a fresh station finds a live lock of the record.
    bool LockedForAFreshStation(const std::string& path, uint32_t recordId) {
        CRecordStore fresh(clock_);
        EXPECT_EQ(fresh.Open(path), dbNoError);
        bool locked = false;
        EXPECT_EQ(fresh.IsRecordLocked(kDefects, recordId, locked), dbNoError);
        return locked;
    }
};

// ---- Record locks ---------------------------------------------------------------------------------

// A form's lock is released (or taken) while the lock table cannot be read: once the fault is
// gone, and the failed station has written anything or paid what it owes, no station finds a
// lock that no live operation holds, and every lock a live form holds is still there.
TEST_F(StoreReadFaultsTest, ALockOrReleaseWhoseReadFailsLeavesNoLockBehind) {
    enum class Op { Lock, Unlock, UnlockAll };
    const char* const opNames[] = {"lock", "unlock", "unlock all"};
    enum class After { AtOnce, NextWrite, PaysWhatIsOwed };
    const char* const afterNames[] = {"at once", "after its next write", "after it pays what it owes"};
    const uint32_t kA = 7, kB = 9;
    const uint32_t kRecord = 5, kHeldByA = 4, kHeldByB = 6, kOther = 3;
    int made = 0;
    for (const Op op : {Op::Lock, Op::Unlock, Op::UnlockAll}) {
        const auto run = [&](CRecordStore& a) {
            switch (op) {
            case Op::Lock: return a.LockRecord(kDefects, kRecord, kA);
            case Op::Unlock: return a.UnlockRecord(kDefects, kRecord);
            case Op::UnlockAll: return a.UnlockAllRecords(kA);
            }
            return dbBadArgument;
        };
        // Two stations, each with a form open; a holds the record when it is to release it.
        const auto setUp = [&](const std::string& path, CRecordStore& a, CRecordStore& b) {
            ASSERT_EQ(a.Open(path), dbNoError);
            ASSERT_EQ(b.Open(path), dbNoError);
            ASSERT_EQ(a.RegisterUser(kA), dbNoError);
            ASSERT_EQ(b.RegisterUser(kB), dbNoError);
            ASSERT_EQ(a.LockRecord(kDefects, kHeldByA, kA), dbNoError);
            ASSERT_EQ(b.LockRecord(kDefects, kHeldByB, kB), dbNoError);
            if (op != Op::Lock) ASSERT_EQ(a.LockRecord(kDefects, kRecord, kA), dbNoError);
        };
        size_t reads = 0;
        {
            const std::string path = MakeFile("count" + std::to_string(made++) + ".knr");
            CRecordStore a(clock_), b(clock_);
            setUp(path, a, b);
            reads = CountReads([&] { ASSERT_EQ(run(a), dbNoError); });
        }
        ASSERT_GE(reads, 1u);
        // k == reads: the control, no read failing.
        for (size_t k = 0; k <= reads; ++k) {
            for (const Fault fault : {Fault::Once, Fault::Lasting}) {
                for (const After after : {After::AtOnce, After::NextWrite, After::PaysWhatIsOwed}) {
                    // A passing fault is paid at once; a lasting one once the station writes
                    // again or pays what it owes.
                    if ((fault == Fault::Once) != (after == After::AtOnce)) continue;
                    SCOPED_TRACE(std::string(opNames[int(op)]) + ", read " + std::to_string(k) +
                                 " of " + std::to_string(reads) + " failing " + FaultName(fault) +
                                 ", " + afterNames[int(after)]);
                    const std::string path = MakeFile("locks" + std::to_string(made++) + ".knr");
                    CRecordStore a(clock_), b(clock_);
                    setUp(path, a, b);
                    DBStatus status = dbNoError;
                    {
                        ReadFaults faults = FailRead(fault, k);
                        status = run(a);
                        // While the fault lasts nothing owed can be paid.
                        if (fault == Fault::Lasting) a.PayWhatIsOwed();
                    }
                    if (k == reads) EXPECT_EQ(status, dbNoError);
                    EXPECT_NE(status, dbRecordLocked);
                    if (after == After::NextWrite) {
                        ASSERT_EQ(a.LockRecord(kDefects, kOther, kA), dbNoError);
                    } else if (after == After::PaysWhatIsOwed) {
                        EXPECT_EQ(a.PayWhatIsOwed(), dbNoError);
                    }

                    // The record: held by a only after a lock that answered success.
                    const bool heldByA = op == Op::Lock && status == dbNoError;
                    EXPECT_EQ(LockedForAFreshStation(path, kRecord), heldByA);
                    EXPECT_EQ(b.LockRecord(kDefects, kRecord, kB), heldByA ? dbRecordLocked : dbNoError)
                        << "the other station";
                    // The forms still open hold their records.
                    EXPECT_TRUE(LockedForAFreshStation(path, kHeldByB));
                    EXPECT_EQ(a.LockRecord(kDefects, kHeldByB, kA), dbRecordLocked);
                    // a's own form goes only with the release of all its locks, which a failed
                    // read leaves owed and then paid.
                    EXPECT_EQ(LockedForAFreshStation(path, kHeldByA), op != Op::UnlockAll);
                    // Nothing is owed now: an idle station writes nothing.
                    int writes = 0;
                    {
                        HookGuard hook([&](const platform::WriteHookCall& call) {
                            if (call.path == path) ++writes;
                            return platform::WriteHookDecision{};
                        });
                        EXPECT_EQ(a.PayWhatIsOwed(), dbNoError);
                    }
                    EXPECT_EQ(writes, 0);
                }
            }
        }
    }
}

// A release whose read fails frees only what this store holds: another station's lock of the
// record, taken once this store's lock had gone, stays.
TEST_F(StoreReadFaultsTest, AnOwedReleaseFreesNoLockOfAnotherStation) {
    const std::string path = MakeFile("others.knr");
    CRecordStore a(clock_), b(clock_);
    ASSERT_EQ(a.Open(path), dbNoError);
    ASSERT_EQ(b.Open(path), dbNoError);
    ASSERT_EQ(a.RegisterUser(7), dbNoError);
    ASSERT_EQ(b.RegisterUser(9), dbNoError);
    ASSERT_EQ(b.LockRecord(kDefects, 5, 9), dbNoError);
    {
        ReadFaults faults = ReadFaults::Once(0);
        EXPECT_EQ(a.UnlockRecord(kDefects, 5), dbFileError);
    }
    EXPECT_EQ(a.PayWhatIsOwed(), dbNoError);
    EXPECT_TRUE(LockedForAFreshStation(path, 5));
    EXPECT_EQ(a.LockRecord(kDefects, 5, 7), dbRecordLocked);
}

// ---- Users -----------------------------------------------------------------------------------------

// A log-in or log-out whose read fails drops no other user and frees no other lock, and one that
// answered a failure registered nothing.
TEST_F(StoreReadFaultsTest, ARegistrationWhoseReadFailsDropsNobody) {
    enum class Op { Register, Unregister, Purge };
    const char* const opNames[] = {"register", "unregister", "purge"};
    int made = 0;
    for (const Op op : {Op::Register, Op::Unregister, Op::Purge}) {
        const auto setUp = [&](const std::string& path, CRecordStore& a, CRecordStore& b) {
            ASSERT_EQ(a.Open(path), dbNoError);
            ASSERT_EQ(b.Open(path), dbNoError);
            ASSERT_EQ(b.RegisterUser(9), dbNoError);
            ASSERT_EQ(b.LockRecord(kDefects, 6, 9), dbNoError);
            ASSERT_EQ(a.RegisterSessionUser(11), dbNoError);
        };
        const auto run = [&](CRecordStore& a) {
            switch (op) {
            case Op::Register: return a.RegisterUser(7);
            case Op::Unregister: return a.UnregisterUser(11);
            case Op::Purge: return a.PurgeStaleUsers();
            }
            return dbBadArgument;
        };
        size_t reads = 0;
        {
            const std::string path = MakeFile("ucount" + std::to_string(made++) + ".knr");
            CRecordStore a(clock_), b(clock_);
            setUp(path, a, b);
            reads = CountReads([&] { ASSERT_EQ(run(a), dbNoError); });
        }
        for (size_t k = 0; k <= reads; ++k) {
            SCOPED_TRACE(std::string(opNames[int(op)]) + ", read " + std::to_string(k) + " of " +
                         std::to_string(reads) + " failing");
            const std::string path = MakeFile("users" + std::to_string(made++) + ".knr");
            CRecordStore a(clock_), b(clock_);
            setUp(path, a, b);
            DBStatus status = dbNoError;
            {
                ReadFaults faults = ReadFaults::Once(k);
                status = run(a);
            }
            if (k == reads) EXPECT_EQ(status, dbNoError);
            EXPECT_FALSE(SaysAbsentOrDamaged(status)) << status;
            EXPECT_NE(status, dbUserNotRegistered);
            EXPECT_NE(status, dbUserRegistered);
            CRecordStore fresh(clock_);
            ASSERT_EQ(fresh.Open(path), dbNoError);
            std::vector<uint32_t> users;
            ASSERT_EQ(fresh.GetRegisteredUsers(users), dbNoError);
            const std::set<uint32_t> found(users.begin(), users.end());
            std::set<uint32_t> expected = {9, 11};
            if (op == Op::Register && status == dbNoError) expected.insert(7);
            if (op == Op::Unregister && status == dbNoError) expected.erase(11);
            EXPECT_EQ(found, expected);
            bool locked = false;
            ASSERT_EQ(fresh.IsRecordLocked(kDefects, 6, locked), dbNoError);
            EXPECT_TRUE(locked) << "the other station's form";
        }
    }
}

// ---- Messages ---------------------------------------------------------------------------------------

// Every read of a look at the messages fails in turn: a message is passed over only when its
// checksum or header says it is damaged, never because a read failed; the reader stays on it and
// reads it at its next call. Three messages from another station, the second damaged.
TEST_F(StoreReadFaultsTest, AMessageIsPassedOverOnlyWhenItIsDamaged) {
    const auto data = [](uint32_t seq) {
        Bytes bytes;
        Put32(bytes, 0, 5);
        Put32(bytes, 4, seq);
        return bytes;
    };
    const auto setUp = [&](const std::string& path, CRecordStore& reader) {
        ASSERT_EQ(reader.Open(path), dbNoError);
        CRecordStore poster(clock_);
        ASSERT_EQ(poster.Open(path), dbNoError);
        for (uint32_t seq = 1; seq <= 3; ++seq) {
            ASSERT_EQ(poster.PostUserMessage(5, 1002, 8, data(seq).data()), dbNoError);
        }
        // The second message's body: its checksum fails.
        poster.Close();
        Bytes file = ReadFileBytes(path);
        const Bytes pattern = data(2);
        size_t at = 0;
        for (size_t i = 0; i + pattern.size() <= file.size(); ++i) {
            if (std::equal(pattern.begin(), pattern.end(), file.begin() + long(i))) at = i;
        }
        ASSERT_NE(at, 0u);
        file[at + 7] ^= 0x40;
        WriteFileBytes(path, file);
    };
    // The doc's look: on after a damaged message, stopping at anything else.
    struct Look {
        std::vector<Bytes> messages;
        std::vector<DBStatus> answers;  // every answer but 0
    };
    const auto look = [](CRecordStore& reader, Look& seen) {
        UserMessage message;
        for (int calls = 0; calls < 100; ++calls) {
            const DBStatus status = reader.GetNextUserMessage(message);
            if (status == dbNoError) {
                seen.messages.push_back(message.data);
                continue;
            }
            seen.answers.push_back(status);
            if (status != dbChecksumMismatch && status != dbBadRecordHeader) return status == dbNoMessage;
        }
        ADD_FAILURE() << "the look does not end";
        return false;
    };
    size_t reads = 0;
    {
        CRecordStore reader(clock_);
        setUp(MakeFile("mcount.knr"), reader);
        Look seen;
        reads = CountReads([&] { EXPECT_TRUE(look(reader, seen)); });
        ASSERT_EQ(seen.messages, (std::vector<Bytes>{data(1), data(3)}));
        ASSERT_EQ(seen.answers, (std::vector<DBStatus>{dbChecksumMismatch, dbNoMessage}));
    }
    int made = 0;
    for (size_t k = 0; k < reads; ++k) {
        for (const Fault fault : {Fault::Once, Fault::Lasting}) {
            SCOPED_TRACE("read " + std::to_string(k) + " of " + std::to_string(reads) + " failing " +
                         FaultName(fault));
            CRecordStore reader(clock_);
            setUp(MakeFile("msgs" + std::to_string(made++) + ".knr"), reader);
            Look seen;
            {
                ReadFaults faults = FailRead(fault, k);
                // A look that keeps failing ends, unfinished.
                EXPECT_FALSE(look(reader, seen));
                if (fault == Fault::Lasting) EXPECT_FALSE(look(reader, seen));
            }
            // The looks after the fault read on from where the failed one stopped.
            for (int again = 0; again < 3 && !look(reader, seen); ++again) {
            }
            EXPECT_EQ(seen.messages, (std::vector<Bytes>{data(1), data(3)}));
            std::vector<DBStatus> damaged;
            for (const DBStatus status : seen.answers) {
                EXPECT_TRUE(status == dbFileError || status == dbChecksumMismatch ||
                            status == dbNoMessage)
                    << status;
                if (status == dbChecksumMismatch) damaged.push_back(status);
            }
            EXPECT_EQ(damaged.size(), 1u) << "the damaged message, reported once";
        }
    }
}

// ---- Reads of records and tables ---------------------------------------------------------------

// Each read of the record operations fails once in turn: no operation answers absent or damaged
// for what a failed read kept from it, and a fresh reader finds every record as the operation's
// answer says.
TEST_F(StoreReadFaultsTest, ARecordReadThatFailsIsNeverAnsweredAsAbsent) {
    struct Case {
        const char* name;
        // What the station does; the file holds records 1..4 and, once, a fifth under another
        // table another station made after this one opened the file.
        std::function<DBStatus(CRecordStore&)> run;
        // The record the case changes (0: none) and whether the change stood when it answered 0.
        uint32_t changed = 0;
        bool deletes = false;
    };
    const uint32_t kLater = FourCharCode("late");
    std::vector<uint8_t> body;
    uint32_t number = 0;
    std::vector<uint32_t> ids;
    const Case cases[] = {
        {"read", [&](CRecordStore& s) { return s.ReadRecord(kDefects, 3, body); }},
        {"read by position", [&](CRecordStore& s) { return s.ReadRecordAt(kDefects, 3, body, &number); }},
        {"length", [&](CRecordStore& s) { return s.GetRecordLength(kDefects, 3, &number); }},
        {"count", [&](CRecordStore& s) { return s.GetRecordCount(kDefects, number); }},
        {"ids", [&](CRecordStore& s) { return s.GetRecordIds(kDefects, 1, 10, ids); }},
        {"every record",
         [&](CRecordStore& s) {
             return s.ReadEveryRecord(kDefects, [](uint32_t, const std::vector<uint8_t>&) { return true; });
         }},
        {"read of a table another station made",
         [&](CRecordStore& s) { return s.ReadRecord(kLater, 1, body); }},
        {"table entry", [&](CRecordStore& s) {
             TableEntry entry;
             return s.GetTableEntry(kLater, entry);
         }},
        {"counter", [&](CRecordStore& s) { return s.WriteLongRecord(kDefects, 2, 77); }, 2},
        {"rewrite", [&](CRecordStore& s) {
             const Bytes changed = Body("changed!");
             return s.WriteRecord(kDefects, 2, changed.data(), uint32_t(changed.size()));
         }, 2},
        {"put unless shorter", [&](CRecordStore& s) {
             const Bytes changed = Body("a longer body than any of the others");
             return s.PutRecord(kDefects, changed.data(), uint32_t(changed.size()), 2,
                                CRecordStore::kPutRefuseShorter);
         }, 2},
        {"delete", [&](CRecordStore& s) { return s.DeleteRecord(kDefects, 2); }, 2, true},
    };
    int made = 0;
    for (const Case& c : cases) {
        const auto setUp = [&](const std::string& path, CRecordStore& station) {
            ASSERT_EQ(station.Open(path), dbNoError);
            CRecordStore other(clock_);
            ASSERT_EQ(other.Open(path), dbNoError);
            ASSERT_EQ(other.CreateTable(kLater, "Later"), dbNoError);
            const Bytes later = BodyOf(9);
            ASSERT_EQ(other.AddRecord(kLater, later.data(), uint32_t(later.size()), nullptr), dbNoError);
            // The station has read the defects once, as a project's open does.
            ASSERT_EQ(station.GetRecordIds(kDefects, 1, 10, ids), dbNoError);
        };
        std::vector<Bytes> bodies;
        for (uint32_t id = 1; id <= 4; ++id) bodies.push_back(BodyOf(id));
        size_t reads = 0;
        Bytes expectedBody;
        {
            const std::string path = MakeFile("rcount" + std::to_string(made++) + ".knr", bodies);
            CRecordStore station(clock_);
            setUp(path, station);
            reads = CountReads([&] { ASSERT_EQ(c.run(station), dbNoError) << c.name; });
            if (c.changed != 0 && !c.deletes) {
                ASSERT_EQ(station.ReadRecord(kDefects, c.changed, expectedBody), dbNoError);
            }
        }
        for (size_t k = 0; k < reads; ++k) {
            SCOPED_TRACE(std::string(c.name) + ", read " + std::to_string(k) + " of " +
                         std::to_string(reads) + " failing");
            const std::string path = MakeFile("records" + std::to_string(made++) + ".knr", bodies);
            CRecordStore station(clock_);
            setUp(path, station);
            DBStatus status = dbNoError;
            {
                ReadFaults faults = ReadFaults::Once(k);
                status = c.run(station);
            }
            EXPECT_FALSE(SaysAbsentOrDamaged(status)) << status;
            // The same operation once the fault passed gives what it gives without one.
            if (status != dbNoError && c.changed == 0) EXPECT_EQ(c.run(station), dbNoError);

            CRecordStore fresh(clock_);
            ASSERT_EQ(fresh.Open(path), dbNoError);
            for (uint32_t id = 1; id <= 4; ++id) {
                std::vector<uint8_t> stored;
                const DBStatus read = fresh.ReadRecord(kDefects, id, stored);
                if (id != c.changed) {
                    ASSERT_EQ(read, dbNoError) << "record " << id;
                    EXPECT_EQ(stored, BodyOf(id)) << "record " << id;
                } else if (status == dbNoError) {
                    EXPECT_EQ(read, c.deletes ? dbNoSuchRecord : dbNoError);
                    if (!c.deletes) EXPECT_EQ(stored, expectedBody);
                } else {
                    ASSERT_EQ(read, dbNoError) << "a change that answered a failure";
                    EXPECT_EQ(stored, BodyOf(id));
                }
            }
        }
    }
}

// A replacement cut short leaves an id indexed twice; a delete must take both entries, or
// answer a failure: a read that fails between them must not leave the older copy to come back.
TEST_F(StoreReadFaultsTest, ADeleteOfAnIdIndexedTwiceLeavesNoCopyBehind) {
    std::vector<Bytes> bodies = {BodyOf(1), BodyOf(2), BodyOf(3)};
    const std::string base = MakeFile("twice.knr", bodies);
    // Record 2 also carries id 1, in its header and in its index entry: the file then indexes
    // id 1 twice, the later entry the one read.
    {
        Bytes file = ReadFileBytes(base);
        Bytes header;
        PutCode(header, 0, "RcRd");
        PutCode(header, 4, "dfct");
        Put32(header, 8, 2);
        size_t at = 0;
        for (size_t i = 0; i + 12 <= file.size(); ++i) {
            if (std::equal(header.begin(), header.end(), file.begin() + long(i))) at = i;
        }
        ASSERT_NE(at, 0u);
        Put32(file, at + 8, 1);
        Bytes entry;
        Put32(entry, 0, 2);
        Put32(entry, 4, uint32_t(at));
        size_t entryAt = 0;
        for (size_t i = 0; i + 8 <= file.size(); ++i) {
            if (std::equal(entry.begin(), entry.end(), file.begin() + long(i))) entryAt = i;
        }
        ASSERT_NE(entryAt, 0u);
        Put32(file, entryAt, 1);
        WriteFileBytes(base, file);
    }
    const Bytes original = ReadFileBytes(base);
    size_t reads = 0;
    {
        CRecordStore store(clock_);
        ASSERT_EQ(store.Open(base), dbNoError);
        std::vector<uint8_t> body;
        ASSERT_EQ(store.ReadRecord(kDefects, 1, body), dbNoError);
        ASSERT_EQ(body, BodyOf(2));
        reads = CountReads([&] { ASSERT_EQ(store.DeleteRecord(kDefects, 1), dbNoError); });
        ASSERT_EQ(store.ReadRecord(kDefects, 1, body), dbNoSuchRecord);
    }
    for (size_t k = 0; k < reads; ++k) {
        SCOPED_TRACE("read " + std::to_string(k) + " of " + std::to_string(reads) + " failing");
        const std::string path = PathOf("twice-run.knr");
        WriteFileBytes(path, original);
        CRecordStore store(clock_);
        ASSERT_EQ(store.Open(path), dbNoError);
        std::vector<uint8_t> body;
        ASSERT_EQ(store.ReadRecord(kDefects, 3, body), dbNoError);
        DBStatus status = dbNoError;
        {
            ReadFaults faults = ReadFaults::Once(k);
            status = store.DeleteRecord(kDefects, 1);
        }
        EXPECT_FALSE(SaysAbsentOrDamaged(status)) << status;
        CRecordStore fresh(clock_);
        ASSERT_EQ(fresh.Open(path), dbNoError);
        const DBStatus read = fresh.ReadRecord(kDefects, 1, body);
        if (status == dbNoError) {
            EXPECT_EQ(read, dbNoSuchRecord) << "a delete that answered success";
        } else {
            EXPECT_EQ(read, dbNoError) << "a delete that answered a failure";
            EXPECT_EQ(body, BodyOf(2));
        }
        ASSERT_EQ(fresh.ReadRecord(kDefects, 3, body), dbNoError);
    }
}

// ---- Open ---------------------------------------------------------------------------------------------

// Every read of an open fails once in turn: the open fails with the failure or succeeds whole; it
// drops no live user or lock of the station that has the file open, and a station that opened
// reads the messages posted after it opened, and only those.
TEST_F(StoreReadFaultsTest, AnOpenWhoseReadFailsFailsOrReadsOnlyLaterMessages) {
    const auto data = [](uint32_t seq) {
        Bytes bytes;
        Put32(bytes, 0, 5);
        Put32(bytes, 4, seq);
        return bytes;
    };
    const std::string path = MakeFile("open.knr", {BodyOf(1), BodyOf(2)});
    CRecordStore other(clock_);
    ASSERT_EQ(other.Open(path), dbNoError);
    ASSERT_EQ(other.RegisterUser(9), dbNoError);
    ASSERT_EQ(other.LockRecord(kDefects, 2, 9), dbNoError);
    ASSERT_EQ(other.PostUserMessage(9, 1002, 8, data(1).data()), dbNoError);
    // The post was cut short after its index write: the directory's next id stays behind it, and
    // only the index tells a station that opens now that the message came before it.
    {
        Bytes file = ReadFileBytes(path);
        Bytes entry;
        PutCode(entry, 0, "msgs");
        Put32(entry, 4, 1);
        Put32(entry, 8, 2);
        const auto at = std::search(file.begin(), file.end(), entry.begin(), entry.end());
        ASSERT_NE(at, file.end());
        Put32(file, size_t(at - file.begin()) + 8, 1);
        WriteFileBytes(path, file);
    }
    const size_t reads = CountReads([&] {
        CRecordStore station(clock_);
        ASSERT_EQ(station.Open(path), dbNoError);
    });
    uint32_t seq = 1;
    for (size_t k = 0; k < reads; ++k) {
        SCOPED_TRACE("read " + std::to_string(k) + " of " + std::to_string(reads) + " failing");
        CRecordStore station(clock_);
        DBStatus status = dbNoError;
        {
            ReadFaults faults = ReadFaults::Once(k);
            status = station.Open(path);
        }
        EXPECT_TRUE(status == dbNoError || status == dbFileError) << status;
        EXPECT_EQ(station.IsOpen(), status == dbNoError);
        if (status == dbNoError) {
            ++seq;
            ASSERT_EQ(other.PostUserMessage(9, 1002, 8, data(seq).data()), dbNoError);
            UserMessage message;
            ASSERT_EQ(station.GetNextUserMessage(message), dbNoError);
            EXPECT_EQ(message.data, data(seq));
            EXPECT_EQ(station.GetNextUserMessage(message), dbNoMessage);
        }
        station.Close();
        bool registered = false;
        ASSERT_EQ(other.IsUserRegistered(9, registered), dbNoError);
        EXPECT_TRUE(registered);
        EXPECT_TRUE(LockedForAFreshStation(path, 2));
    }
}

// ---- The same view after a switch to single-user ---------------------------------------------------

// A station that opened the file multi-user is told of every change another station made, even
// once that station turned the file single-user and closed it, until it opens the file again.
TEST_F(StoreReadFaultsTest, AStationThatOpenedMultiUserIsToldOfChangesAfterASwitchToSingleUser) {
    for (const bool changes : {true, false}) {
        SCOPED_TRACE(changes ? "the other station adds a record" : "the other station changes nothing");
        const std::string path = MakeFile(changes ? "switch-add.knr" : "switch-none.knr", {BodyOf(1)});
        CRecordStore station(clock_), other(clock_);
        ASSERT_EQ(station.Open(path), dbNoError);
        ASSERT_EQ(other.Open(path), dbNoError);
        {
            CExclusiveAccess access(station, true);
            ASSERT_EQ(access.Status(), dbNoError);
            station.HasDatabaseChanged();
            station.MarkChangesTakenIn();
            ASSERT_FALSE(station.HasUntakenChanges());
            ASSERT_EQ(access.End(false), dbNoError);
        }
        if (changes) {
            const Bytes body = BodyOf(2);
            ASSERT_EQ(other.AddRecord(kDefects, body.data(), uint32_t(body.size()), nullptr), dbNoError);
        }
        ASSERT_EQ(other.SetMultiUser(0), dbNoError);
        other.Close();

        CExclusiveAccess access(station, true);
        ASSERT_EQ(access.Status(), dbNoError);
        EXPECT_EQ(station.Header().multiUser, 0);
        EXPECT_EQ(station.HasUntakenChanges(), changes);
        // Taken in, the station is current again.
        station.HasDatabaseChanged();
        station.MarkChangesTakenIn();
        EXPECT_FALSE(station.HasUntakenChanges());
        ASSERT_EQ(access.End(false), dbNoError);
        station.Close();
        // Opened again, it holds the single-user file alone.
        ASSERT_EQ(station.Open(path), dbNoError);
        EXPECT_EQ(station.MultiUser(), 0);
        EXPECT_FALSE(station.HasUntakenChanges());
    }
}

}  // namespace

// Registered users, record locks and messages between stations: stores in this process, and
// forked children that each open their own store and are stopped and killed part way.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <set>
#include <tuple>
#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "StoreTestSupport.h"
#include "support/ForkedChild.h"
#include "core/containers/Dates.h"

using namespace storetest;

namespace {

constexpr uint32_t kMsgs = FourCharCode("msgs");
// Offsets of a new file's blocks.
constexpr size_t kUserBlock = 1044;
constexpr size_t kLockTable = 4928;
constexpr size_t kMsgsIndex = 7240;
// A child's stores give up after 20 s rather than 5 minutes, should a test go wrong.
constexpr uint64_t kChildWaitTicks = 1200;

Bytes Slice(const Bytes& bytes, size_t at, size_t length) {
    return Bytes(bytes.begin() + long(at), bytes.begin() + long(at + length));
}

// 8 data bytes: a tag and a sequence number, big-endian.
Bytes MessageData(uint32_t tag, uint32_t seq) {
    Bytes data;
    Put32(data, 0, tag);
    Put32(data, 4, seq);
    return data;
}

// Memory a test shares with its forked children.
template <class T>
class Shared {
public:
    Shared() {
        void* memory = mmap(nullptr, sizeof(T), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
                            -1, 0);
        if (memory == MAP_FAILED) std::abort();
        value_ = new (memory) T();
    }
    ~Shared() {
        value_->~T();
        munmap(value_, sizeof(T));
    }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;
    T* operator->() { return value_; }
    T& operator*() { return *value_; }

private:
    T* value_;
};

// Lock polling of a child that waits for a record lock: a millisecond between tries.
void PollPause() {
    const timespec pause{0, 1'000'000};
    nanosleep(&pause, nullptr);
}

struct Message {
    uint32_t kind;
    uint32_t sender;
    Bytes data;
    bool operator==(const Message&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Message& m) {
    out << "{" << m.kind << ", " << m.sender << ", [";
    for (uint8_t b : m.data) out << int(b) << " ";
    return out << "]}";
}

// Every message the store has not read yet, until 1015; other statuses land in failures.
std::vector<Message> ReadAll(CRecordStore& store, std::vector<DBStatus>* failures = nullptr) {
    std::vector<Message> read;
    UserMessage message;
    for (int guard = 0; guard < 10000; ++guard) {
        const DBStatus status = store.GetNextUserMessage(message);
        if (status == dbNoMessage) break;
        if (status != dbNoError) {
            if (failures != nullptr) failures->push_back(status);
            else ADD_FAILURE() << "GetNextUserMessage gave " << status;
            continue;
        }
        EXPECT_EQ(message.data.size(), message.length);
        read.push_back(Message{message.kind, message.sender, message.data});
        CRecordStore::FreeUserMessage(message);
    }
    return read;
}

class StationsTest : public StoreFixture {
protected:
    void SetUp() override { path_ = MakeFile("shared.knr"); }

    // The 'msgs' index entries of the file, read through a store of their own.
    std::vector<IndexEntry> MessageEntries(CRecordStore& store) {
        TableEntry entry;  // reads the directory afresh: the index may have moved
        EXPECT_EQ(store.GetTableEntry(kMsgs, entry), dbNoError);
        CTableIndex* table = store.FindTable(kMsgs);
        if (table == nullptr || table->ReadIndex() != dbNoError) {
            ADD_FAILURE() << "no readable 'msgs' index";
            return {};
        }
        return table->Entries();
    }

    std::string path_;
};

// ---- Users --------------------------------------------------------------------------------------

TEST_F(StationsTest, RegisteringAnIdTwiceGives1020AlsoBehindAFreeEntry) {
    CRecordStore a(clock_), b(clock_);
    ASSERT_EQ(a.Open(path_), dbNoError);
    ASSERT_EQ(b.Open(path_), dbNoError);
    ASSERT_EQ(a.RegisterUser(5), dbNoError);
    ASSERT_EQ(a.RegisterUser(7, "Station A"), dbNoError);
    EXPECT_EQ(a.RegisterUser(7), dbUserRegistered);
    EXPECT_EQ(b.RegisterUser(7), dbUserRegistered);
    ASSERT_EQ(a.UnregisterUser(5), dbNoError);  // entry 1 is free now, 7 sits in entry 2
    EXPECT_EQ(b.RegisterUser(7), dbUserRegistered);
    EXPECT_EQ(a.RegisterUser(0), dbBadArgument);
    std::vector<uint32_t> users;
    ASSERT_EQ(b.GetRegisteredUsers(users), dbNoError);
    EXPECT_EQ(users, std::vector<uint32_t>{7});
    ASSERT_EQ(b.RegisterUser(9), dbNoError);  // takes the free first entry
    ASSERT_EQ(a.GetRegisteredUsers(users), dbNoError);
    EXPECT_EQ(users, (std::vector<uint32_t>{9, 7}));
    EXPECT_EQ(a.LockIndexOfUser(7), 201);
    EXPECT_EQ(b.LockIndexOfUser(9), 200);
    EXPECT_EQ(a.LockIndexOfUser(9), kNoLockIndex);
    EXPECT_EQ(b.OwnUser(), 9u);
}

TEST_F(StationsTest, FortyFourUsersFillTheSessionBytesThen1029ChangesNothing) {
    CRecordStore a(clock_), b(clock_);
    ASSERT_EQ(a.Open(path_), dbNoError);
    ASSERT_EQ(b.Open(path_), dbNoError);
    for (uint32_t id = 1; id <= 44; ++id) {
        ASSERT_EQ((id % 2 ? a : b).RegisterUser(id), dbNoError) << id;
    }
    const Bytes before = ReadFileBytes(path_);
    EXPECT_EQ(Get32(before, kUserBlock + 8), 44u);
    EXPECT_EQ(a.RegisterUser(45), dbNoUserSlot);
    EXPECT_EQ(b.RegisterUser(46), dbNoUserSlot);
    EXPECT_EQ(ReadFileBytes(path_), before);
    EXPECT_EQ(a.OwnUser(), 43u);
    for (uint16_t index = 200; index <= 243; ++index) EXPECT_TRUE(a.IsByteLocked(index));
    // A byte given back is taken again.
    ASSERT_EQ(b.UnregisterUser(20), dbNoError);
    ASSERT_EQ(a.RegisterUser(45), dbNoError);
    EXPECT_EQ(a.LockIndexOfUser(45), 219);
}

TEST_F(StationsTest, OnlyTheStationHoldingTheByteUnregistersAUser) {
    CRecordStore a(clock_), b(clock_);
    ASSERT_EQ(a.Open(path_), dbNoError);
    ASSERT_EQ(b.Open(path_), dbNoError);
    ASSERT_EQ(a.RegisterUser(7), dbNoError);
    const Bytes before = ReadFileBytes(path_);
    EXPECT_EQ(b.UnregisterUser(7), dbUserNotRegistered);
    EXPECT_EQ(b.UnregisterUser(8), dbUserNotRegistered);
    EXPECT_EQ(ReadFileBytes(path_), before);
    bool registered = false;
    ASSERT_EQ(b.IsUserRegistered(7, registered), dbNoError);
    EXPECT_TRUE(registered);
    EXPECT_TRUE(ByteLockedElsewhere(path_, 200));
    ASSERT_EQ(a.UnregisterUser(7), dbNoError);
    EXPECT_EQ(a.OwnUser(), 0u);
    EXPECT_FALSE(ByteLockedElsewhere(path_, 200));
    ASSERT_EQ(b.IsUserRegistered(7, registered), dbNoError);
    EXPECT_FALSE(registered);
    const Bytes after = ReadFileBytes(path_);
    EXPECT_EQ(Get32(after, kUserBlock + 8), 0u);   // count
    EXPECT_EQ(Get32(after, kUserBlock + 12), 2u);  // stamp: one add, one removal
    EXPECT_EQ(Slice(after, kUserBlock + 20, 22), Bytes(22, 0));
}

TEST_F(StationsTest, AUserWhoseStationEndedIsPurged) {
    CRecordStore a(clock_), b(clock_);
    ASSERT_EQ(a.Open(path_), dbNoError);
    ASSERT_EQ(b.Open(path_), dbNoError);
    ASSERT_EQ(a.RegisterUser(7), dbNoError);
    a.Close();  // the entry stays; the byte is free
    EXPECT_EQ(Get32(ReadFileBytes(path_), kUserBlock + 20), 7u);
    bool registered = true;
    ASSERT_EQ(b.IsUserRegistered(7, registered), dbNoError);
    EXPECT_FALSE(registered);
    EXPECT_EQ(Get32(ReadFileBytes(path_), kUserBlock + 20), 0u);
}

// Each operation without a file, and in a single-user file.
TEST_F(StationsTest, WithoutAFile1013AndSingleUserNothingHappens) {
    const std::string single = MakeFile("single.knr", {}, 0);
    enum Answer { kNone, kFlag, kUsers };  // what the operation hands back
    struct Case {
        const char* name;
        std::function<DBStatus(CRecordStore&)> run;
        DBStatus singleUser;
        Answer answer = kNone;
    };
    bool flag = false;
    std::vector<uint32_t> users{1};
    UserMessage message;
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const Case cases[] = {
        {"RegisterUser", [](CRecordStore& s) { return s.RegisterUser(7); }, dbNoError},
        {"UnregisterUser", [](CRecordStore& s) { return s.UnregisterUser(7); }, dbNoError},
        {"IsUserRegistered", [&](CRecordStore& s) { return s.IsUserRegistered(7, flag); },
         dbNoError, kFlag},
        {"GetRegisteredUsers", [&](CRecordStore& s) { return s.GetRegisteredUsers(users); },
         dbNoError, kUsers},
        {"LockRecord", [](CRecordStore& s) { return s.LockRecord(kDefects, 5, 7); }, dbNoError},
        {"IsRecordLocked", [&](CRecordStore& s) { return s.IsRecordLocked(kDefects, 5, flag); },
         dbNoError, kFlag},
        {"UnlockRecord", [](CRecordStore& s) { return s.UnlockRecord(kDefects, 5); }, dbNoError},
        {"UnlockAllRecords", [](CRecordStore& s) { return s.UnlockAllRecords(7); }, dbNoError},
        {"PostUserMessage", [&](CRecordStore& s) { return s.PostUserMessage(7, 1002, 8, data); },
         dbNoError},
        {"GetNextUserMessage", [&](CRecordStore& s) { return s.GetNextUserMessage(message); },
         dbNoMessage},
    };
    CRecordStore closed(clock_);
    CRecordStore store(clock_);
    ASSERT_EQ(store.Open(single), dbNoError);
    ASSERT_EQ(store.MultiUser(), 0);
    const Bytes before = ReadFileBytes(single);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (CRecordStore* s : {&closed, &store}) {
            flag = true;
            users = {1};
            EXPECT_EQ(c.run(*s), s == &closed ? dbNotOpen : c.singleUser);
            if (c.answer == kFlag) {
                EXPECT_FALSE(flag);
            }
            if (c.answer == kUsers) {
                EXPECT_TRUE(users.empty());
            }
        }
    }
    EXPECT_EQ(ReadFileBytes(single), before);
}

TEST_F(StationsTest, AVersion340FileKeepsItsUsersInTheShortForm) {
    Poke16(path_, 4, 340);
    CRecordStore a(clock_), b(clock_);
    ASSERT_EQ(a.Open(path_), dbNoError);
    ASSERT_EQ(b.Open(path_), dbNoError);
    const Bytes before = ReadFileBytes(path_);
    ASSERT_EQ(a.RegisterUser(7), dbNoError);
    ASSERT_EQ(b.RegisterUser(8), dbNoError);
    const Bytes after = ReadFileBytes(path_);
    EXPECT_EQ(Slice(after, kUserBlock + 20, 12), (Bytes{0, 0, 0, 7, 0, 200, 0, 0, 0, 8, 0, 201}));
    EXPECT_EQ(Get32(after, kUserBlock + 8), 2u);
    // Nothing past the 788 bytes changed.
    EXPECT_EQ(Slice(after, kUserBlock + 788, 8796 - kUserBlock - 788),
              Slice(before, kUserBlock + 788, 8796 - kUserBlock - 788));
    bool registered = false;
    ASSERT_EQ(a.IsUserRegistered(8, registered), dbNoError);
    EXPECT_TRUE(registered);
    ASSERT_EQ(b.UnregisterUser(8), dbNoError);
    EXPECT_EQ(Slice(ReadFileBytes(path_), kUserBlock + 26, 6), Bytes(6, 0));
}

// Every read-change-write of the station blocks waits for the write lock of another station.
TEST_F(StationsTest, StationBlocksChangeOnlyUnderTheWriteLock) {
    CRecordStore a(clock_), b(clock_, 60);
    ASSERT_EQ(a.Open(path_), dbNoError);
    ASSERT_EQ(b.Open(path_), dbNoError);
    ASSERT_EQ(b.RegisterUser(9), dbNoError);
    ASSERT_EQ(b.LockRecord(kDefects, 1, 9), dbNoError);
    bool flag = false;
    std::vector<uint32_t> users;
    UserMessage message;
    const std::vector<std::pair<const char*, std::function<DBStatus()>>> operations = {
        {"RegisterUser", [&] { return b.RegisterUser(7); }},
        {"IsUserRegistered", [&] { return b.IsUserRegistered(9, flag); }},
        {"GetRegisteredUsers", [&] { return b.GetRegisteredUsers(users); }},
        {"LockRecord", [&] { return b.LockRecord(kDefects, 2, 9); }},
        {"IsRecordLocked", [&] { return b.IsRecordLocked(kDefects, 1, flag); }},
        {"UnlockRecord", [&] { return b.UnlockRecord(kDefects, 1); }},
        {"UnlockAllRecords", [&] { return b.UnlockAllRecords(9); }},
        {"PostUserMessage", [&] { return b.PostUserMessage(9, 1002, 0, nullptr); }},
        {"GetNextUserMessage", [&] { return b.GetNextUserMessage(message); }},
        {"UnregisterUser", [&] { return b.UnregisterUser(9); }},
    };
    ASSERT_EQ(a.BeginExclusive(true), dbNoError);
    const Bytes before = ReadFileBytes(path_);
    for (const auto& [name, run] : operations) {
        SCOPED_TRACE(name);
        const uint64_t start = clock_.Ticks();
        EXPECT_EQ(run(), dbBusy);
        EXPECT_GE(clock_.Ticks() - start, 60u);
    }
    EXPECT_EQ(ReadFileBytes(path_), before);
    EXPECT_EQ(b.LockIndexOfUser(9), 200);
    ASSERT_EQ(a.EndExclusive(false), dbNoError);
    for (const auto& [name, run] : operations) {
        SCOPED_TRACE(name);
        const DBStatus status = run();
        EXPECT_TRUE(status == dbNoError || status == dbNoMessage) << status;
    }
}

// ---- Golden bytes ------------------------------------------------------------------------------

TEST_F(StationsTest, StationOperationsLeaveTheseBytes) {
    CRecordStore store(clock_);
    ASSERT_EQ(store.Open(path_), dbNoError);

    ASSERT_EQ(store.RegisterUser(7), dbNoError);
    Bytes bytes = ReadFileBytes(path_);
    Bytes expected{0, 0, 0, 7, 0, 0xC8};
    expected.resize(22, 0);
    EXPECT_EQ(Slice(bytes, kUserBlock + 20, 22), expected);
    EXPECT_EQ(Get32(bytes, kUserBlock + 8), 1u);
    EXPECT_EQ(Get32(bytes, kUserBlock + 12), 1u);

    const uint32_t counter = Get32(bytes, 24);
    const Bytes data{0x64, 0x66, 0x63, 0x74, 0, 0, 0, 5};
    ASSERT_EQ(store.PostUserMessage(7, 1002, 8, data.data()), dbNoError);
    bytes = ReadFileBytes(path_);
    EXPECT_EQ(Get32(bytes, 24), counter + 2);
    Bytes body;
    ASSERT_EQ(store.ReadRecord(kMsgs, 1, body), dbNoError);
    EXPECT_EQ(body, (Bytes{0, 0, 3, 0xEA, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 8,
                           0x64, 0x66, 0x63, 0x74, 0, 0, 0, 5}));

    ASSERT_EQ(store.LockRecord(kDefects, 5, 7), dbNoError);
    uint32_t now = 0;
    GetNowSeconds(&now, clock_);
    bytes = ReadFileBytes(path_);
    Bytes lock{0x64, 0x66, 0x63, 0x74, 0, 0, 0, 5, 0, 0, 0, 7, 0, 0xC8};
    Put32(lock, 14, now);
    EXPECT_EQ(Slice(bytes, kLockTable + 8, 18), lock);
    EXPECT_EQ(Get32(bytes, kLockTable + 4), 1u);  // stamp
    clock_.AdvanceMilliseconds(5000);
    bool locked = false;
    RecordLockInfo info;
    ASSERT_EQ(store.IsRecordLocked(kDefects, 5, locked, &info), dbNoError);
    EXPECT_TRUE(locked);
    EXPECT_EQ(info.sessionLockIndex, 200);
    EXPECT_EQ(info.owner, 7u);
    EXPECT_EQ(info.time, now);
    // The time reads back as the moment the lock was taken.
    DateFields fields;
    SecondsToDateFields(info.time, fields);
    platform::LocalTimeFields local;
    ASSERT_TRUE(platform::LocalTimeOf(clock_.UnixNow() - 5, local));
    EXPECT_EQ(fields.year, local.year);
    EXPECT_EQ(fields.hour, local.hour);
    EXPECT_EQ(fields.second, local.second);

    ASSERT_EQ(store.UnlockRecord(kDefects, 5), dbNoError);
    bytes = ReadFileBytes(path_);
    Bytes freed{0x3F, 0x3F, 0x3F, 0x3F};
    freed.resize(14, 0);
    freed.insert(freed.end(), {0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(Slice(bytes, kLockTable + 8, 18), freed);
    EXPECT_EQ(Get32(bytes, kLockTable + 4), 2u);
    EXPECT_EQ(Get32(bytes, 24), counter + 2);  // locks leave the change counter alone
}

// ---- Record locks -------------------------------------------------------------------------------

TEST_F(StationsTest, ALiveLockRefusesEveryoneUntilItIsUnlocked) {
    CRecordStore a(clock_), b(clock_);
    ASSERT_EQ(a.Open(path_), dbNoError);
    ASSERT_EQ(b.Open(path_), dbNoError);
    ASSERT_EQ(a.RegisterUser(7), dbNoError);
    ASSERT_EQ(b.RegisterUser(9), dbNoError);
    ASSERT_EQ(a.LockRecord(kDefects, 5, 7), dbNoError);
    EXPECT_EQ(a.LockRecord(kDefects, 5, 7), dbRecordLocked);
    EXPECT_EQ(b.LockRecord(kDefects, 5, 9), dbRecordLocked);
    EXPECT_EQ(b.LockRecord(FourCharCode("user"), 5, 9), dbNoError);  // another table
    bool locked = false;
    RecordLockInfo info;
    ASSERT_EQ(b.IsRecordLocked(kDefects, 5, locked, &info), dbNoError);
    EXPECT_TRUE(locked);
    EXPECT_EQ(info.owner, 7u);
    ASSERT_EQ(b.UnlockRecord(kDefects, 5), dbNoError);
    EXPECT_EQ(b.LockRecord(kDefects, 5, 9), dbNoError);
    EXPECT_EQ(a.UnlockRecord(kDefects, 77), dbNoError);  // no lock: nothing to do
}

TEST_F(StationsTest, AnOwnerWithoutASessionByteHereLocksNothing) {
    CRecordStore a(clock_), b(clock_);
    ASSERT_EQ(a.Open(path_), dbNoError);
    ASSERT_EQ(b.Open(path_), dbNoError);
    ASSERT_EQ(a.RegisterUser(7), dbNoError);
    const Bytes before = ReadFileBytes(path_);
    EXPECT_EQ(b.LockRecord(kDefects, 5, 7), dbUserNotRegistered);  // 7 is a's
    EXPECT_EQ(a.LockRecord(kDefects, 5, 8), dbUserNotRegistered);
    EXPECT_EQ(a.LockRecord(kDefects, 5, 0), dbUserNotRegistered);
    EXPECT_EQ(ReadFileBytes(path_), before);
}

TEST_F(StationsTest, ALockRevivesNotWhenItsByteServesAnotherUser) {
    CRecordStore a(clock_), b(clock_);
    ASSERT_EQ(a.Open(path_), dbNoError);
    ASSERT_EQ(b.Open(path_), dbNoError);
    ASSERT_EQ(a.RegisterUser(7), dbNoError);
    ASSERT_EQ(a.LockRecord(kDefects, 5, 7), dbNoError);
    ASSERT_EQ(a.UnregisterUser(7), dbNoError);  // the lock entry stays behind
    ASSERT_EQ(a.RegisterUser(8), dbNoError);
    ASSERT_EQ(a.LockIndexOfUser(8), 200);        // the same byte, for another user
    bool locked = true;
    ASSERT_EQ(b.IsRecordLocked(kDefects, 5, locked), dbNoError);
    EXPECT_FALSE(locked);
    const Bytes bytes = ReadFileBytes(path_);
    EXPECT_EQ(Get32(bytes, kLockTable + 8), 0x3F3F3F3Fu);  // freed by the query
    EXPECT_EQ(Get32(bytes, kLockTable + 8 + 14), 0xFFFFFFFFu);

    // A stale lock is taken over by the next LockRecord of its record.
    ASSERT_EQ(a.LockRecord(kDefects, 6, 8), dbNoError);
    ASSERT_EQ(a.UnregisterUser(8), dbNoError);
    ASSERT_EQ(b.RegisterUser(9), dbNoError);
    ASSERT_EQ(b.LockRecord(kDefects, 6, 9), dbNoError);
    RecordLockInfo info;
    ASSERT_EQ(a.IsRecordLocked(kDefects, 6, locked, &info), dbNoError);
    EXPECT_TRUE(locked);
    EXPECT_EQ(info.owner, 9u);
}

TEST_F(StationsTest, ALockOfAnEndedStationRevivesNotWhenItsUserComesBackOnTheSameByte) {
    CRecordStore b(clock_);
    ASSERT_EQ(b.Open(path_), dbNoError);
    {
        CRecordStore a(clock_);
        ASSERT_EQ(a.Open(path_), dbNoError);
        ASSERT_EQ(a.RegisterUser(7), dbNoError);
        ASSERT_EQ(a.LockRecord(kDefects, 5, 7), dbNoError);
        ASSERT_EQ(b.RegisterUser(9), dbNoError);
        ASSERT_EQ(b.LockRecord(kDefects, 6, 9), dbNoError);
    }  // a ends without unlocking or unregistering
    CRecordStore c(clock_);
    ASSERT_EQ(c.Open(path_), dbNoError);
    ASSERT_EQ(c.RegisterUser(7), dbNoError);
    ASSERT_EQ(c.LockIndexOfUser(7), 200);  // the byte a held for the same user
    bool locked = true;
    ASSERT_EQ(b.IsRecordLocked(kDefects, 5, locked), dbNoError);
    EXPECT_FALSE(locked);
    EXPECT_EQ(c.LockRecord(kDefects, 5, 7), dbNoError);
    // The live lock of another station's user stays.
    ASSERT_EQ(c.IsRecordLocked(kDefects, 6, locked), dbNoError);
    EXPECT_TRUE(locked);
    EXPECT_EQ(c.LockRecord(kDefects, 6, 7), dbRecordLocked);
}

TEST_F(StationsTest, WithADamagedUserBlockTheByteAloneDecides) {
    CRecordStore a(clock_), b(clock_);
    ASSERT_EQ(a.Open(path_), dbNoError);
    ASSERT_EQ(b.Open(path_), dbNoError);
    ASSERT_EQ(a.RegisterUser(7), dbNoError);
    ASSERT_EQ(a.LockRecord(kDefects, 5, 7), dbNoError);
    Poke32(path_, kUserBlock, 0x75736571);  // "useq"
    bool locked = false;
    ASSERT_EQ(b.IsRecordLocked(kDefects, 5, locked), dbNoError);
    EXPECT_TRUE(locked);
    a.Close();
    ASSERT_EQ(b.IsRecordLocked(kDefects, 5, locked), dbNoError);
    EXPECT_FALSE(locked);
}

TEST_F(StationsTest, The129thLiveLockIsRefusedButDeadLocksMakeRoom) {
    CRecordStore a(clock_), b(clock_);
    ASSERT_EQ(a.Open(path_), dbNoError);
    ASSERT_EQ(b.Open(path_), dbNoError);
    ASSERT_EQ(a.RegisterUser(7), dbNoError);
    ASSERT_EQ(b.RegisterUser(9), dbNoError);
    for (uint32_t id = 1; id <= 128; ++id) {
        ASSERT_EQ(a.LockRecord(kDefects, id, 7), dbNoError) << id;
    }
    EXPECT_EQ(b.LockRecord(kDefects, 129, 9), dbRecordLocked);
    a.Close();  // every one of its locks is dead now
    ASSERT_EQ(b.LockRecord(kDefects, 129, 9), dbNoError);
    const Bytes bytes = ReadFileBytes(path_);
    EXPECT_EQ(Get32(bytes, kLockTable + 8 + 4), 129u);  // the first entry was reused
    bool locked = true;
    ASSERT_EQ(b.IsRecordLocked(kDefects, 2, locked), dbNoError);
    EXPECT_FALSE(locked);
}

TEST_F(StationsTest, UnlockAllRecordsFreesOnlyThatOwnersLocks) {
    CRecordStore a(clock_);
    ASSERT_EQ(a.Open(path_), dbNoError);
    ASSERT_EQ(a.RegisterUser(7), dbNoError);
    ASSERT_EQ(a.RegisterUser(8), dbNoError);
    ASSERT_EQ(a.LockRecord(kDefects, 1, 7), dbNoError);
    ASSERT_EQ(a.LockRecord(kDefects, 2, 8), dbNoError);
    ASSERT_EQ(a.LockRecord(kDefects, 3, 7), dbNoError);
    ASSERT_EQ(a.UnlockAllRecords(7), dbNoError);
    Bytes bytes = ReadFileBytes(path_);
    EXPECT_EQ(Get32(bytes, kLockTable + 4), 4u);  // three locks, one release of two
    bool locked = false;
    for (uint32_t id = 1; id <= 3; ++id) {
        ASSERT_EQ(a.IsRecordLocked(kDefects, id, locked), dbNoError);
        EXPECT_EQ(locked, id == 2) << id;
    }
    bytes = ReadFileBytes(path_);
    ASSERT_EQ(a.UnlockAllRecords(7), dbNoError);  // none left: nothing written
    EXPECT_EQ(ReadFileBytes(path_), bytes);
}

TEST_F(StationsTest, ADamagedLockTableGives1011AndIsNotWritten) {
    CRecordStore a(clock_);
    ASSERT_EQ(a.Open(path_), dbNoError);
    ASSERT_EQ(a.RegisterUser(7), dbNoError);
    Poke32(path_, kLockTable, 128);
    const Bytes before = ReadFileBytes(path_);
    bool locked = true;
    EXPECT_EQ(a.LockRecord(kDefects, 1, 7), dbFileError);
    EXPECT_EQ(a.IsRecordLocked(kDefects, 1, locked), dbFileError);
    EXPECT_FALSE(locked);
    EXPECT_EQ(a.UnlockRecord(kDefects, 1), dbFileError);
    EXPECT_EQ(a.UnlockAllRecords(7), dbFileError);
    EXPECT_EQ(ReadFileBytes(path_), before);
}

// ---- Messages -----------------------------------------------------------------------------------

TEST_F(StationsTest, MessagesCarryUpToEightBytesAndSkipTheOwnUser) {
    CRecordStore a(clock_), b(clock_);
    ASSERT_EQ(a.Open(path_), dbNoError);
    ASSERT_EQ(b.Open(path_), dbNoError);
    ASSERT_EQ(a.RegisterUser(7), dbNoError);
    const Bytes nine(9, 1);
    const uint32_t counter = Get32(ReadFileBytes(path_), 24);
    EXPECT_EQ(a.PostUserMessage(7, 1002, 9, nine.data()), dbBadArgument);
    EXPECT_EQ(a.PostUserMessage(7, 1002, 1, nullptr), dbBadArgument);
    EXPECT_EQ(Get32(ReadFileBytes(path_), 24), counter);
    ASSERT_EQ(a.PostUserMessage(7, 1003, 0, nullptr), dbNoError);
    ASSERT_EQ(a.PostUserMessage(7, 1002, 3, nine.data()), dbNoError);
    Bytes body;
    ASSERT_EQ(b.ReadRecord(kMsgs, 1, body), dbNoError);
    EXPECT_EQ(Get32(body, 12), 0u);
    EXPECT_EQ(Slice(body, 16, 8), Bytes(8, 0));
    ASSERT_EQ(b.ReadRecord(kMsgs, 2, body), dbNoError);
    EXPECT_EQ(Slice(body, 16, 8), (Bytes{1, 1, 1, 0, 0, 0, 0, 0}));

    EXPECT_TRUE(ReadAll(a).empty());  // its own
    EXPECT_EQ(ReadAll(b), (std::vector<Message>{{1003, 7, {}}, {1002, 7, {1, 1, 1}}}));
    EXPECT_EQ(a.NextMessageId(), 3u);
}

// A damaged message is answered once, a message that is gone not at all; the next one follows.
TEST_F(StationsTest, DamagedMessagesAreReportedOnceAndPassed) {
    struct Case {
        const char* name;
        std::function<void(CRecordStore&, const IndexEntry&)> damage;
        DBStatus reported;  // dbNoError: passed silently
    };
    const auto poke = [this](size_t at, uint8_t value) {
        Bytes bytes = ReadFileBytes(path_);
        bytes[at] = value;
        WriteFileBytes(path_, bytes);
    };
    const Case cases[] = {
        {"flipped body byte",
         [&](CRecordStore&, const IndexEntry& e) { poke(e.offset + 20 + 17, 0x55); },
         dbChecksumMismatch},
        {"header naming another id",
         [&](CRecordStore&, const IndexEntry& e) { Poke32(path_, e.offset + 8, 99); },
         dbBadRecordHeader},
        {"data length 9",
         [&](CRecordStore& s, const IndexEntry&) {
             Bytes body(24, 0);
             Put32(body, 8, 5), Put32(body, 12, 9);
             ASSERT_EQ(s.PutRecord(kMsgs, body.data(), 24, 1, CRecordStore::kPutReplace),
                       dbNoError);
         },
         dbBadRecordHeader},
        {"body of 23 bytes",
         [&](CRecordStore& s, const IndexEntry&) {
             const Bytes body(23, 0);
             ASSERT_EQ(s.PutRecord(kMsgs, body.data(), 23, 1, CRecordStore::kPutReplace),
                       dbNoError);
         },
         dbBadRecordHeader},
        {"deleted",
         [&](CRecordStore& s, const IndexEntry&) {
             ASSERT_EQ(s.DeleteRecord(kMsgs, 1), dbNoError);
         },
         dbNoError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        path_ = MakeFile(std::string("damage-") + c.name + ".knr");
        CRecordStore reader(clock_), poster(clock_);
        ASSERT_EQ(reader.Open(path_), dbNoError);
        ASSERT_EQ(poster.Open(path_), dbNoError);
        for (uint32_t seq = 1; seq <= 2; ++seq) {
            ASSERT_EQ(poster.PostUserMessage(5, 1002, 8, MessageData(5, seq).data()), dbNoError);
        }
        const std::vector<IndexEntry> entries = MessageEntries(poster);
        ASSERT_EQ(entries.size(), 2u);
        c.damage(poster, entries[0]);
        UserMessage message;
        if (c.reported != dbNoError) {
            EXPECT_EQ(reader.GetNextUserMessage(message), c.reported);
        }
        ASSERT_EQ(reader.GetNextUserMessage(message), dbNoError);
        EXPECT_EQ(message.data, MessageData(5, 2));
        EXPECT_EQ(reader.GetNextUserMessage(message), dbNoMessage);
        EXPECT_TRUE(message.data.empty());
    }
}

TEST_F(StationsTest, AnOpenStationKeepsMessagesUntilAllHaveClosed) {
    CRecordStore a(clock_);
    ASSERT_EQ(a.Open(path_), dbNoError);  // open, no user
    {
        CRecordStore c(clock_);
        ASSERT_EQ(c.Open(path_), dbNoError);
        ASSERT_EQ(c.PostUserMessage(3, 1002, 8, MessageData(3, 1).data()), dbNoError);
    }
    CRecordStore b(clock_);
    ASSERT_EQ(b.Open(path_), dbNoError);  // nobody registered, but a has the file open
    ASSERT_EQ(b.PurgeMessages(), dbNoError);  // nor does a direct call purge
    EXPECT_EQ(ReadAll(a), (std::vector<Message>{{1002, 3, MessageData(3, 1)}}));
    const std::vector<IndexEntry> entries = MessageEntries(b);
    ASSERT_EQ(entries.size(), 1u);
    a.Close();
    b.Close();
    CRecordStore d(clock_);
    ASSERT_EQ(d.Open(path_), dbNoError);
    const Bytes bytes = ReadFileBytes(path_);
    EXPECT_EQ(Get32(bytes, kMsgsIndex + 8), 0u);
    EXPECT_EQ(Slice(bytes, entries[0].offset, entries[0].storedLength),
              Bytes(entries[0].storedLength, 0xFE));
    uint32_t id = 0;
    ASSERT_EQ(d.AddRecord(kMsgs, Bytes(24, 0).data(), 24, &id), dbNoError);
    EXPECT_EQ(id, 2u);  // ids keep rising
}

// A post cut short after its index write leaves the directory's next id behind the index. A
// station opening then still reads only what is posted after it opened: the next post takes the
// id above the highest indexed one, and that is where its reading starts.
TEST_F(StationsTest, AStationOpeningBehindALaggingDirectoryReadsOnlyLaterMessages) {
    CRecordStore a(clock_);
    ASSERT_EQ(a.Open(path_), dbNoError);
    ASSERT_EQ(a.RegisterUser(5), dbNoError);
    ASSERT_EQ(a.PostUserMessage(5, 1000, 8, MessageData(1, 1).data()), dbNoError);
    Poke32(path_, 392 + 12 + 8, 1);  // the 'msgs' entry's next id, as before the post
    CRecordStore b(clock_);
    ASSERT_EQ(b.Open(path_), dbNoError);
    EXPECT_EQ(b.NextMessageId(), 2u);
    ASSERT_EQ(a.PostUserMessage(5, 1001, 8, MessageData(1, 2).data()), dbNoError);
    EXPECT_EQ(ReadAll(b), (std::vector<Message>{{1001, 5, MessageData(1, 2)}}));
}

// A post in a bracket of its own writes its record, its index entry, the index head, the directory
// entry and the header, then syncs once; a post whose add moves the 'msgs' block keeps the sync
// between the moved block and the directory entry that names it.
TEST_F(StationsTest, APostEndsWithOneSyncUnlessItMovesTheIndex) {
    struct Call {
        uint64_t offset;
        size_t length;
        bool isSync;
    };
    constexpr uint64_t kMsgsEntry = 392 + 12;  // the directory's first entry
    CRecordStore store(clock_);
    ASSERT_EQ(store.Open(path_), dbNoError);
    ASSERT_EQ(store.RegisterUser(7), dbNoError);
    std::vector<Call> calls;
    const auto post = [&](uint32_t seq) {
        calls.clear();
        HookGuard hook([&](const platform::WriteHookCall& call) {
            calls.push_back({call.offset, call.length, call.isSync});
            return platform::WriteHookDecision{};
        });
        ASSERT_EQ(store.PostUserMessage(7, 1002, 8, MessageData(7, seq).data()), dbNoError);
    };
    const uint64_t end = ReadFileBytes(path_).size();
    ASSERT_NO_FATAL_FAILURE(post(1));
    const std::vector<std::tuple<uint64_t, size_t, bool>> expected = {
        {end, 44, false},        {kMsgsIndex + 20, 12, false}, {kMsgsIndex, 20, false},
        {kMsgsEntry, 20, false}, {0, 128, false},              {0, 0, true},
    };
    ASSERT_EQ(calls.size(), expected.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].offset, std::get<0>(expected[i])) << i;
        EXPECT_EQ(calls[i].length, std::get<1>(expected[i])) << i;
        EXPECT_EQ(calls[i].isSync, std::get<2>(expected[i])) << i;
    }
    {
        CExclusiveAccess access(store, true);
        for (uint32_t seq = 2; seq <= 128; ++seq) {
            ASSERT_EQ(store.PostUserMessage(7, 1002, 8, MessageData(7, seq).data()), dbNoError);
        }
        ASSERT_EQ(access.End(true), dbNoError);
    }
    const uint64_t full = ReadFileBytes(path_).size();
    ASSERT_NO_FATAL_FAILURE(post(129));
    std::vector<size_t> syncs;
    size_t entryWrite = calls.size();
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].isSync) syncs.push_back(i);
        if (!calls[i].isSync && calls[i].offset == kMsgsEntry) entryWrite = i;
    }
    ASSERT_EQ(syncs.size(), 2u);
    EXPECT_EQ(calls[syncs[0] - 1].offset, full + 44);  // the moved block, behind the record
    EXPECT_EQ(calls[syncs[0] - 1].length, 20u + 12u * 256u);
    EXPECT_GT(entryWrite, syncs[0]);
    EXPECT_LT(entryWrite, calls.size());
    EXPECT_EQ(syncs[1], calls.size() - 1);
    // Another station reads all 129.
    CRecordStore reader(clock_);
    ASSERT_EQ(reader.Open(path_), dbNoError);
    TableEntry entry;
    ASSERT_EQ(reader.GetTableEntry(kMsgs, entry), dbNoError);
    EXPECT_EQ(entry.recordCount, 129u);
    Bytes body;
    ASSERT_EQ(reader.ReadRecord(kMsgs, 129, body), dbNoError);
    EXPECT_EQ(Slice(body, 16, 8), MessageData(7, 129));
}

// The user block and the record-lock table are written without a sync: an entry counts only
// while its session byte is held, and after a machine stops no byte is held. Each change writes
// its block once, in place, and another station sees it at once; nor does a read after it sync.
// The session byte is held at every write of its user's entry: taken before the registration's,
// given back after the removal's. A save (a record rewritten in place, its lock let go, the
// change posted) syncs twice, the record's and the post's; in one bracket, once at its end, and
// a rewrite at another length keeps its sync before the index names the new copy.
TEST_F(StationsTest, StationBlockChangesWriteOnceWithoutASync) {
    struct Call {
        uint64_t offset;
        size_t length;
        bool isSync;
        bool byteHeld;
    };
    CRecordStore store(clock_), other(clock_);
    ASSERT_EQ(store.Open(path_), dbNoError);
    ASSERT_EQ(other.Open(path_), dbNoError);
    {
        CRecordStore dead(clock_);  // a station that ends without cleaning up
        ASSERT_EQ(dead.Open(path_), dbNoError);
        ASSERT_EQ(dead.RegisterUser(6), dbNoError);
    }
    const Bytes body = Body("defect 1");
    ASSERT_EQ(store.AddRecord(kDefects, body.data(), uint32_t(body.size()), nullptr), dbNoError);
    const auto registered = [&](uint32_t user) {
        bool is = false;
        EXPECT_EQ(other.IsUserRegistered(user, is), dbNoError);
        return is;
    };
    const auto locked = [&] {
        bool is = false;
        EXPECT_EQ(other.IsRecordLocked(kDefects, 1, is), dbNoError);
        return is;
    };
    struct Step {
        const char* name;
        std::function<DBStatus()> run;
        size_t block;
        size_t length;
        std::function<bool()> seen;  // what the other station sees afterwards
    };
    const Step steps[] = {
        {"purge of a dead user", [&] { bool is = true; return store.IsUserRegistered(6, is); },
         kUserBlock, 2836, [&] { return !registered(6); }},
        {"register", [&] { return store.RegisterUser(7); }, kUserBlock, 2836,
         [&] { return registered(7); }},
        {"lock", [&] { return store.LockRecord(kDefects, 1, 7); }, kLockTable, 2312, locked},
        {"unlock", [&] { return store.UnlockRecord(kDefects, 1); }, kLockTable, 2312,
         [&] { return !locked(); }},
        {"lock again", [&] { return store.LockRecord(kDefects, 1, 7); }, kLockTable, 2312, locked},
        {"unlock all", [&] { return store.UnlockAllRecords(7); }, kLockTable, 2312,
         [&] { return !locked(); }},
        {"unregister", [&] { return store.UnregisterUser(7); }, kUserBlock, 2836,
         [&] { return !registered(7); }},
    };
    std::vector<Call> calls;
    const auto record = [&](const std::function<DBStatus()>& run) {
        calls.clear();
        HookGuard hook([&](const platform::WriteHookCall& call) {
            if (call.path == path_) {
                calls.push_back({call.offset, call.length, call.isSync,
                                 ByteLockedElsewhere(path_, kFirstSessionIndex)});
            }
            return platform::WriteHookDecision{};
        });
        return run();
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_EQ(record(step.run), dbNoError);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].offset, step.block);
        EXPECT_EQ(calls[0].length, step.length);
        EXPECT_FALSE(calls[0].isSync);
        if (step.block == kUserBlock && std::string(step.name) != "purge of a dead user") {
            EXPECT_TRUE(calls[0].byteHeld) << "the user's entry written while its byte is free";
        }
        EXPECT_TRUE(step.seen());
        Bytes read;
        ASSERT_EQ(record([&] { return store.ReadRecord(kDefects, 1, read); }), dbNoError);
        EXPECT_TRUE(calls.empty()) << "a read after the change wrote or synced";
    }

    // A save: the rewrite's sync, none for the lock, one for the post.
    ASSERT_EQ(store.RegisterUser(7), dbNoError);
    ASSERT_EQ(store.LockRecord(kDefects, 1, 7), dbNoError);
    const Bytes edited = Body("defect X");
    ASSERT_EQ(record([&] {
                  DBStatus status = store.WriteRecord(kDefects, 1, edited.data(), uint32_t(edited.size()));
                  if (status == dbNoError) status = store.UnlockRecord(kDefects, 1);
                  if (status == dbNoError) {
                      status = store.PostUserMessage(7, 1002, 8, MessageData(kDefects, 1).data());
                  }
                  return status;
              }),
              dbNoError);
    const auto syncs = [&] {
        size_t count = 0;
        for (const Call& call : calls) count += call.isSync;
        return count;
    };
    EXPECT_EQ(syncs(), 2u);
    EXPECT_TRUE(calls.back().isSync);
    EXPECT_FALSE(locked());
    Bytes back;
    ASSERT_EQ(other.ReadRecord(kDefects, 1, back), dbNoError);
    EXPECT_EQ(back, edited);

    std::vector<Message> read;
    ASSERT_NO_FATAL_FAILURE(read = ReadAll(other));
    const struct {
        const char* name;
        std::string body;
        size_t syncs;
    } bracketed[] = {
        {"in place", "defect Y", 1},
        {"at another length", "defect 1, longer now", 2},
    };
    uint32_t seq = 1;
    for (const auto& save : bracketed) {
        SCOPED_TRACE(save.name);
        ASSERT_EQ(store.LockRecord(kDefects, 1, 7), dbNoError);
        const Bytes body = Body(save.body);
        ++seq;
        ASSERT_EQ(record([&] {
                      CExclusiveAccess access(store, true);
                      DBStatus status = store.WriteRecord(kDefects, 1, body.data(), uint32_t(body.size()));
                      if (status == dbNoError) status = store.UnlockRecord(kDefects, 1);
                      if (status == dbNoError) {
                          status = store.PostUserMessage(7, 1002, 8, MessageData(kDefects, seq).data());
                      }
                      const DBStatus ended = access.End(false);
                      return status != dbNoError ? status : ended;
                  }),
                  dbNoError);
        EXPECT_EQ(syncs(), save.syncs);
        EXPECT_TRUE(calls.back().isSync);
        EXPECT_FALSE(locked());
        ASSERT_EQ(other.ReadRecord(kDefects, 1, back), dbNoError);
        EXPECT_EQ(back, body);
        ASSERT_NO_FATAL_FAILURE(read = ReadAll(other));
        EXPECT_EQ(read, (std::vector<Message>{{1002, 7, MessageData(kDefects, seq)}}));
    }
}

// ---- Stations in other processes ----------------------------------------------------------------

TEST_F(StationsTest, AKilledStationLeavesNothingLive) {
    CRecordStore survivor(clock_);
    ASSERT_EQ(survivor.Open(path_), dbNoError);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const std::string path = path_;
    ForkedChild child([&] {
        close(report[0]);
        CRecordStore store(platform::SystemClock(), kChildWaitTicks);
        if (store.Open(path) != dbNoError || store.RegisterUser(7) != dbNoError ||
            store.LockRecord(kDefects, 5, 7) != dbNoError) {
            return 1;
        }
        for (uint32_t seq = 1; seq <= 3; ++seq) {
            if (store.PostUserMessage(7, 1002, 8, MessageData(7, seq).data()) != dbNoError)
                return 2;
        }
        const char done = 'x';
        if (write(report[1], &done, 1) != 1) return 3;
        raise(SIGSTOP);
        return 4;
    });
    close(report[1]);
    char said = 0;
    const bool reported = read(report[0], &said, 1) == 1;
    close(report[0]);
    int code = 0;
    ASSERT_TRUE(child.KillWhenStopped(code)) << "child ended with " << code;
    ASSERT_TRUE(reported);

    const uint64_t start = clock_.Ticks();
    ASSERT_EQ(survivor.BeginExclusive(true), dbNoError);
    EXPECT_EQ(clock_.Ticks(), start);
    ASSERT_EQ(survivor.EndExclusive(false), dbNoError);
    bool registered = true;
    ASSERT_EQ(survivor.IsUserRegistered(7, registered), dbNoError);
    EXPECT_FALSE(registered);
    ASSERT_EQ(survivor.RegisterUser(9), dbNoError);
    EXPECT_EQ(survivor.LockIndexOfUser(9), 200);  // the dead station's byte
    bool locked = true;
    ASSERT_EQ(survivor.IsRecordLocked(kDefects, 5, locked), dbNoError);
    EXPECT_FALSE(locked);
    EXPECT_EQ(survivor.LockRecord(kDefects, 5, 9), dbNoError);
    EXPECT_EQ(ReadAll(survivor), (std::vector<Message>{{1002, 7, MessageData(7, 1)},
                                                       {1002, 7, MessageData(7, 2)},
                                                       {1002, 7, MessageData(7, 3)}}));
}

// The state a station killed part way leaves, as the station that goes on sees it.
enum class KillOp { Register, Lock, Unlock, Post, PostGrowingIndex, OpenPurging };

struct KillCase {
    const char* name;
    KillOp op;
};

// In the child: the steps before the one cut short, then that one with the stop armed.
int RunKilledStation(const std::string& path, KillOp op, int stopAt) {
    CRecordStore store(platform::SystemClock(), kChildWaitTicks);
    if (op == KillOp::OpenPurging) {
        ForkedChild::StopBeforeWrite(stopAt);
        return store.Open(path) == dbNoError ? 0 : 1;
    }
    if (store.Open(path) != dbNoError) return 2;
    if (op == KillOp::Register) {
        // A station that ends after this one opened: the registration's purge drops its user.
        CRecordStore dead(platform::SystemClock(), kChildWaitTicks);
        if (dead.Open(path) != dbNoError || dead.RegisterUser(6) != dbNoError) return 7;
    }
    if (op != KillOp::Register && store.RegisterUser(7) != dbNoError) return 3;
    if (op == KillOp::Unlock && store.LockRecord(kDefects, 5, 7) != dbNoError) return 4;
    const bool posts = op == KillOp::Post || op == KillOp::PostGrowingIndex;
    for (uint32_t seq = 1; posts && seq <= 2; ++seq) {
        if (store.PostUserMessage(7, 1002, 8, MessageData(7, seq).data()) != dbNoError) return 5;
    }
    ForkedChild::StopBeforeWrite(stopAt);
    DBStatus status = dbNoError;
    switch (op) {
        case KillOp::Register: status = store.RegisterUser(7); break;
        case KillOp::Lock: status = store.LockRecord(kDefects, 5, 7); break;
        case KillOp::Unlock: status = store.UnlockRecord(kDefects, 5); break;
        default: status = store.PostUserMessage(7, 1002, 8, MessageData(7, 3).data()); break;
    }
    return status == dbNoError ? 0 : 6;
}

class StationsKillTest : public StationsTest, public testing::WithParamInterface<KillCase> {
protected:
    // What every station sees after the kill: the write lock free, sound blocks, no user 7 and
    // no live lock of ('dfct', 5), readable messages under ids that are never handed out twice.
    void CheckFile(CRecordStore& store) {
        EXPECT_TRUE(store.TryLockByte(kWriteLockIndex));
        store.UnlockByte(kWriteLockIndex);
        for (uint32_t user : {5u, 6u, 7u}) {
            bool registered = true;
            ASSERT_EQ(store.IsUserRegistered(user, registered), dbNoError);
            EXPECT_FALSE(registered) << user;
        }
        const Bytes bytes = ReadFileBytes(path_);
        const UserBlock users = UserBlock::Decode(bytes.data() + kUserBlock, true);
        EXPECT_TRUE(users.IsSound());
        uint32_t inUse = 0;
        for (const UserEntry& user : users.entries) inUse += user.userId != 0;
        EXPECT_EQ(users.count, inUse);
        EXPECT_TRUE(RecordLockTable::Decode(bytes.data() + kLockTable).IsSound());
        ASSERT_EQ(store.ReadFreeSpaceList(), dbNoError);
        const std::vector<IndexEntry> entries = MessageEntries(store);
        std::set<uint32_t> ids;
        for (uint32_t position = 1; position <= entries.size(); ++position) {
            const uint32_t id = entries[position - 1].recordId;
            EXPECT_TRUE(ids.insert(id).second) << "id " << id << " twice";
            Bytes body;
            EXPECT_EQ(store.ReadRecordAt(kMsgs, position, body, nullptr), dbNoError) << id;
            EXPECT_EQ(body.size(), 24u);
        }
    }
};

TEST_P(StationsKillTest, TheOthersGoOnAfterAKillBeforeEveryWrite) {
    const KillCase& kase = GetParam();
    const bool posts = kase.op == KillOp::Post || kase.op == KillOp::PostGrowingIndex;
    int completedAfter = -1;
    for (int k = 1; k <= 40 && completedAfter < 0; ++k) {
        SCOPED_TRACE(testing::Message() << kase.name << ", stopped before write " << k);
        path_ = MakeFile(std::string("kill-") + kase.name + "-" + std::to_string(k) + ".knr");
        std::unique_ptr<CRecordStore> survivor, poster;
        if (kase.op != KillOp::OpenPurging) {
            poster = std::make_unique<CRecordStore>(clock_);
            ASSERT_EQ(poster->Open(path_), dbNoError);
            // With 126 messages in it, the 'msgs' index grows on the child's third post.
            for (int n = 0; kase.op == KillOp::PostGrowingIndex && n < 126; ++n) {
                ASSERT_EQ(poster->PostUserMessage(9, 1000, 0, nullptr), dbNoError);
            }
            survivor = std::make_unique<CRecordStore>(clock_);
            ASSERT_EQ(survivor->Open(path_), dbNoError);
        }
        {
            // A station that ended without cleaning up: the child's first purge drops its user.
            CRecordStore dead(clock_);
            ASSERT_EQ(dead.Open(path_), dbNoError);
            ASSERT_EQ(dead.RegisterUser(5), dbNoError);
            if (kase.op == KillOp::OpenPurging) {
                ASSERT_EQ(dead.RegisterUser(7), dbNoError);
                ASSERT_EQ(dead.LockRecord(kDefects, 5, 7), dbNoError);
                for (uint32_t seq = 1; seq <= 3; ++seq) {
                    ASSERT_EQ(dead.PostUserMessage(7, 1002, 8, MessageData(7, seq).data()),
                              dbNoError);
                }
            }
        }

        const std::string path = path_;
        ForkedChild child([&] { return RunKilledStation(path, kase.op, k); });
        int code = -1;
        if (!child.KillWhenStopped(code)) {
            ASSERT_EQ(code, 0) << "the child failed before its last write";
            completedAfter = k - 1;
        }

        if (kase.op == KillOp::OpenPurging) {
            survivor = std::make_unique<CRecordStore>(clock_);
            ASSERT_EQ(survivor->Open(path_), dbNoError);
            poster = std::make_unique<CRecordStore>(clock_);
            ASSERT_EQ(poster->Open(path_), dbNoError);
            EXPECT_TRUE(MessageEntries(*survivor).empty());
        }
        CheckFile(*survivor);
        bool locked = true;
        ASSERT_EQ(survivor->IsRecordLocked(kDefects, 5, locked), dbNoError);
        EXPECT_FALSE(locked);
        ASSERT_EQ(survivor->RegisterUser(9), dbNoError);
        EXPECT_EQ(survivor->LockRecord(kDefects, 5, 9), dbNoError);

        // The confirmed posts once and in order, the cut-off one whole or not at all, and the
        // posts after the kill.
        for (uint32_t seq = 4; seq <= 5; ++seq) {
            ASSERT_EQ(poster->PostUserMessage(8, 1002, 8, MessageData(8, seq).data()), dbNoError);
        }
        std::vector<Message> expected;
        if (posts) {
            expected = {{1002, 7, MessageData(7, 1)}, {1002, 7, MessageData(7, 2)}};
        }
        const Message cutOff{1002, 7, MessageData(7, 3)};
        std::vector<Message> read = ReadAll(*survivor);
        if (posts && read.size() == 5) {
            EXPECT_EQ(read[2], cutOff);
            read.erase(read.begin() + 2);
        } else if (posts && completedAfter >= 0) {
            ADD_FAILURE() << "the completed post is missing";
        }
        expected.push_back({1002, 8, MessageData(8, 4)});
        expected.push_back({1002, 8, MessageData(8, 5)});
        EXPECT_EQ(read, expected);

        // A station that opens now sees the same file.
        CRecordStore fresh(clock_);
        ASSERT_EQ(fresh.Open(path_), dbNoError);
        CheckFile(fresh);
        RecordLockInfo info;
        ASSERT_EQ(fresh.IsRecordLocked(kDefects, 5, locked, &info), dbNoError);
        EXPECT_TRUE(locked);
        EXPECT_EQ(info.owner, 9u);
        uint32_t id = 0;
        ASSERT_EQ(fresh.AddRecord(kMsgs, Bytes(24, 0).data(), 24, &id), dbNoError);
        for (const IndexEntry& entry : MessageEntries(fresh)) {
            if (entry.recordId != id) {
                EXPECT_LT(entry.recordId, id);
            }
        }
        if (HasFatalFailure()) return;
    }
    ASSERT_GE(completedAfter, 1) << "the operation never completed";
    RecordProperty("writes", completedAfter);
    std::printf("[ kill     ] %s: %d writes, killed before each\n", kase.name, completedAfter);
}

INSTANTIATE_TEST_SUITE_P(Operations, StationsKillTest,
                         testing::Values(KillCase{"RegisterUser", KillOp::Register},
                                         KillCase{"LockRecord", KillOp::Lock},
                                         KillCase{"UnlockRecord", KillOp::Unlock},
                                         KillCase{"PostUserMessage", KillOp::Post},
                                         KillCase{"PostGrowingIndex", KillOp::PostGrowingIndex},
                                         KillCase{"OpenPurging", KillOp::OpenPurging}),
                         [](const testing::TestParamInfo<KillCase>& info) {
                             return std::string(info.param.name);
                         });

// Runs count stations in forked children. Station i opens its own store on path (on clock, which
// each child has a copy of) and registers user 100 + i; ready, when given, prepares the station
// (a watch on its store). When every station is prepared, the start pipe closes so that all
// begin together, none still opening while the others work, and body does the rest, its result
// the child's exit status. Expects every child to end with 0.
void RunStationsTogether(const std::string& path, int count,
                         const std::function<int(CRecordStore&, int, uint32_t)>& body,
                         const std::function<void(CRecordStore&, int)>& ready = {},
                         platform::Clock& clock = platform::SystemClock()) {
    int start[2], prepared[2];
    ASSERT_EQ(pipe(start), 0);
    ASSERT_EQ(pipe(prepared), 0);
    std::vector<std::unique_ptr<ForkedChild>> children;
    for (int i = 0; i < count; ++i) {
        children.push_back(std::make_unique<ForkedChild>([&, i] {
            close(start[1]);
            close(prepared[0]);
            CRecordStore store(clock, kChildWaitTicks);
            const uint32_t user = 100 + uint32_t(i);
            if (store.Open(path) != dbNoError || store.RegisterUser(user) != dbNoError) return 1;
            if (ready) ready(store, i);
            const char done = 'p';
            if (write(prepared[1], &done, 1) != 1) return 2;
            close(prepared[1]);
            char go;
            if (read(start[0], &go, 1) != 0) return 2;  // all start when the pipe closes
            return body(store, i, user);
        }));
    }
    close(start[0]);
    close(prepared[1]);
    char done;
    for (int i = 0; i < count && read(prepared[0], &done, 1) == 1; ++i) {
    }
    close(prepared[0]);
    close(start[1]);
    for (const auto& child : children) {
        int code = -1;
        EXPECT_FALSE(child->KillWhenStopped(code)) << "a station stopped";
        EXPECT_EQ(code, 0);
    }
}

// Four stations take turns on one record lock.
struct Contention {
    std::atomic<int> holders{0};
    std::atomic<int> mostHolders{0};
    std::atomic<int> wins[4]{};
    std::atomic<int> unexpected{0};  // any status but 0 and 1001
    std::atomic<int> lastUnexpected{0};
};

TEST_F(StationsTest, FourStationsTakeTurnsOnOneRecordLock) {
    constexpr int kStations = 4;
    constexpr int kRounds = 500;
    Shared<Contention> shared;
    ASSERT_NO_FATAL_FAILURE(
        RunStationsTogether(path_, kStations, [&](CRecordStore& store, int i, uint32_t user) {
            const auto note = [&](DBStatus status) {
                shared->unexpected++;
                shared->lastUnexpected = status;
            };
            for (int round = 0; round < kRounds; ++round) {
                DBStatus status = dbRecordLocked;
                for (int attempt = 0; attempt < 100000 && status == dbRecordLocked; ++attempt) {
                    status = store.LockRecord(kDefects, 5, user);
                    if (status == dbRecordLocked) PollPause();
                }
                if (status != dbNoError) {
                    note(status);
                    return 3;
                }
                const int now = ++shared->holders;
                int most = shared->mostHolders;
                while (now > most && !shared->mostHolders.compare_exchange_weak(most, now)) {
                }
                shared->wins[i]++;
                --shared->holders;
                status = store.UnlockRecord(kDefects, 5);
                if (status != dbNoError) {
                    note(status);
                    return 4;
                }
            }
            return 0;
        }));
    EXPECT_EQ(shared->mostHolders.load(), 1);
    EXPECT_EQ(shared->unexpected.load(), 0) << "last " << shared->lastUnexpected.load();
    for (int i = 0; i < kStations; ++i) EXPECT_EQ(shared->wins[i].load(), kRounds) << i;
    CRecordStore store(clock_);
    ASSERT_EQ(store.Open(path_), dbNoError);
    bool locked = true;
    ASSERT_EQ(store.IsRecordLocked(kDefects, 5, locked), dbNoError);
    EXPECT_FALSE(locked);
}

// Four stations that want the write lock all the time, each doing a fixed number of operations.
// What the turns promise is counted in takes and turns, never in time, so that it holds however
// the machine shares its processors out:
//   - while a station waits, no other takes the lock more than 32 times between two ends of its
//     turn (an end of turn is where a station stands aside for the waiters or finds the lock
//     taken), so the takes a waiter sees are at most 32 for each turn it missed, and one turn's
//     worth for each other station before its first end;
//   - a station that stood aside and took the lock again with no other take between had stood
//     aside for 3 ms: no waiter took it, though the lock was there for it.
// Which waiter the lock goes to is not promised: the waiters race for it, and one the machine
// leaves without a processor misses the turns that pass meanwhile (the takes it sees are printed,
// not bounded). With a stopped station's waiting mark held all along, every station still ends
// its work, and no waiter ever slows its polls, since another always waits.
constexpr int kTurnStations = 4;
constexpr uint32_t kTurnTakes = 32;
constexpr uint32_t kCourtesyMs = 3;

struct TurnCounts {
    std::atomic<uint64_t> takes{0};      // write-lock takes of all stations
    std::atomic<int> lastTaker{-1};      // the station of the latest take
    std::atomic<uint64_t> turnEnds{0};   // ends of turn of all stations
    std::atomic<bool> waiting[kTurnStations]{};
    // runs[w][s]: takes of station s in station w's current wait since s last ended its turn.
    std::atomic<uint32_t> runs[kTurnStations][kTurnStations]{};
    std::atomic<uint64_t> longestRun{0};
    std::atomic<int> takesOverMissedTurns{0};  // waits that saw more takes than the turns allow
    std::atomic<uint64_t> mostSeen[kTurnStations]{};    // the most takes by others in one wait
    std::atomic<uint64_t> mostMissed[kTurnStations]{};  // the most turns of others in one wait
    std::atomic<int> retakes{0};          // takes again after standing aside, no other between
    std::atomic<int> shortStandAsides{0};  // ... that stood aside less than kCourtesyMs
    std::atomic<uint64_t> longestSleep{0};  // the longest sleep a store asked for
    std::atomic<int> done[kTurnStations]{};
    std::atomic<int> unexpected{0};
};

void Raise(std::atomic<uint64_t>& most, uint64_t value) {
    uint64_t seen = most.load();
    while (value > seen && !most.compare_exchange_weak(seen, value)) {
    }
}

// Counts a station's takes, ends of turn and sleeps into the shared counts. A take is called
// under the write lock, so no other station's take comes between its reads and writes there.
class TurnWatch : public CRecordStore::WriteLockWatch {
public:
    TurnWatch(TurnCounts& counts, int station) : counts_(counts), station_(station) {}

    void Slept(uint32_t milliseconds) {
        sleptSinceTake_ += milliseconds;
        Raise(counts_.longestSleep, milliseconds);
    }

    void StartedWaiting() override {
        // This station's turn ended: its run in every other station's wait starts again.
        for (auto& runs : counts_.runs) runs[station_] = 0;
        for (auto& run : counts_.runs[station_]) run = 0;
        waitStart_ = counts_.takes.load();
        turnEndsAtStart_ = ++counts_.turnEnds;
        counts_.waiting[station_] = true;
        waiting_ = true;
    }

    void Took() override {
        const uint64_t before = counts_.takes.fetch_add(1);
        const bool followsOwnTake = counts_.lastTaker.exchange(station_) == station_;
        for (int w = 0; w < kTurnStations; ++w) {
            if (w == station_) continue;
            if (!counts_.waiting[w]) {
                counts_.runs[w][station_] = 0;
                continue;
            }
            Raise(counts_.longestRun, ++counts_.runs[w][station_]);
        }
        if (waiting_) {
            waiting_ = false;
            counts_.waiting[station_] = false;
            const uint64_t seen = before - waitStart_;
            const uint64_t missed = counts_.turnEnds.load() - turnEndsAtStart_;
            if (seen > kTurnTakes * (missed + kTurnStations - 1)) counts_.takesOverMissedTurns++;
            Raise(counts_.mostSeen[station_], seen);
            Raise(counts_.mostMissed[station_], missed);
            if (followsOwnTake) {
                counts_.retakes++;
                if (sleptSinceTake_ < kCourtesyMs) counts_.shortStandAsides++;
            }
        }
        sleptSinceTake_ = 0;
    }

private:
    TurnCounts& counts_;
    int station_;
    bool waiting_ = false;
    uint64_t waitStart_ = 0;
    uint64_t turnEndsAtStart_ = 0;
    uint64_t sleptSinceTake_ = 0;
};

// The machine's clock, telling a station's watch of every sleep its store asks for.
class SleepWatchClock : public platform::Clock {
public:
    int64_t UnixNow() const override { return platform::SystemClock().UnixNow(); }
    uint64_t Ticks() const override { return platform::SystemClock().Ticks(); }
    void SleepMilliseconds(uint32_t milliseconds) override {
        if (watch != nullptr) watch->Slept(milliseconds);
        platform::SystemClock().SleepMilliseconds(milliseconds);
    }

    TurnWatch* watch = nullptr;  // each child sets its own copy's
};

TEST_F(StationsTest, FourStationsWritingWithoutPauseEachGetTurns) {
    constexpr int kPairs = 300;  // lock + unlock pairs of each station: two takes each
    struct Case {
        const char* name;
        bool stoppedWaiter;  // a stopped station holds the waiting mark all along
    };
    for (const Case& kase : {Case{"all running", false}, Case{"one stopped waiting", true}}) {
        SCOPED_TRACE(kase.name);
        platform::File stopped = platform::File::Open(path_, platform::OpenMode::ReadWrite);
        if (kase.stoppedWaiter) {
            ASSERT_TRUE(
                stopped.TryLock(LockByteOffset(kWaitingMarkIndex), 1, platform::LockKind::Shared));
        }
        Shared<TurnCounts> shared;
        SleepWatchClock clock;
        std::unique_ptr<TurnWatch> watch;  // each child's own
        ASSERT_NO_FATAL_FAILURE(RunStationsTogether(
            path_, kTurnStations,
            [&](CRecordStore& store, int i, uint32_t user) {
                for (uint32_t n = 0; n < kPairs; ++n) {
                    const uint32_t record = 1000 * uint32_t(i) + n % 50 + 1;
                    if (store.LockRecord(kDefects, record, user) != dbNoError ||
                        store.UnlockRecord(kDefects, record) != dbNoError) {
                        shared->unexpected++;
                        return 3;
                    }
                    shared->done[i]++;
                }
                store.SetWriteLockWatch(nullptr);
                clock.watch = nullptr;
                return 0;
            },
            [&](CRecordStore& store, int i) {
                watch = std::make_unique<TurnWatch>(*shared, i);
                store.SetWriteLockWatch(watch.get());
                clock.watch = watch.get();
            },
            clock));
        EXPECT_EQ(shared->unexpected.load(), 0);
        EXPECT_GE(shared->takes.load(), uint64_t(2 * kPairs * kTurnStations));
        EXPECT_LE(shared->longestRun.load(), kTurnTakes);
        EXPECT_EQ(shared->takesOverMissedTurns.load(), 0);
        EXPECT_EQ(shared->shortStandAsides.load(), 0) << "of " << shared->retakes.load();
        if (kase.stoppedWaiter) {
            EXPECT_LE(shared->longestSleep.load(), 1u);
        }
        for (int i = 0; i < kTurnStations; ++i) {
            EXPECT_EQ(shared->done[i].load(), kPairs) << "station " << i;
            std::printf("[ turns    ] %s, station %d: at most %llu takes by the others in one "
                        "wait, %llu turns of theirs\n",
                        kase.name, i, static_cast<unsigned long long>(shared->mostSeen[i].load()),
                        static_cast<unsigned long long>(shared->mostMissed[i].load()));
        }
        std::printf("[ turns    ] %s: longest run %llu takes; of %llu ends of turn, %d were "
                    "taken again after standing aside\n",
                    kase.name, static_cast<unsigned long long>(shared->longestRun.load()),
                    static_cast<unsigned long long>(shared->turnEnds.load()),
                    shared->retakes.load());
    }
}

// Stations that register, lock, post, unlock and unregister in a loop, killed at random writes.
struct Soak {
    std::atomic<uint32_t> confirmed[3]{};  // posts each station saw succeed
    std::atomic<int> unexpected{0};
    std::atomic<int> lastUnexpected{0};
};

TEST_F(StationsTest, StationsKilledAtRandomLeaveASoundFile) {
    constexpr int kRoundCount = 50;
    constexpr int kStations = 3;
    constexpr int kLoops = 10;
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> stopAt(1, 110);
    CRecordStore survivor(clock_);
    ASSERT_EQ(survivor.Open(path_), dbNoError);
    const std::string path = path_;
    int killed = 0;
    for (int round = 0; round < kRoundCount; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        Shared<Soak> shared;
        std::map<pid_t, std::unique_ptr<ForkedChild>> children;
        for (int i = 0; i < kStations; ++i) {
            const int stop = stopAt(random);
            const uint32_t user = 1000 + uint32_t(round) * 10 + uint32_t(i);
            auto child = std::make_unique<ForkedChild>([&, i, stop, user] {
                CRecordStore store(platform::SystemClock(), kChildWaitTicks);
                if (store.Open(path) != dbNoError) return 1;
                ForkedChild::StopBeforeWrite(stop);
                const auto check = [&](DBStatus status) {
                    if (status == dbNoError) return true;
                    shared->unexpected++;
                    shared->lastUnexpected = status;
                    return false;
                };
                const uint32_t record = 10 + uint32_t(i);
                for (uint32_t loop = 1; loop <= kLoops; ++loop) {
                    if (!check(store.RegisterUser(user)) ||
                        !check(store.LockRecord(kDefects, record, user)) ||
                        !check(store.PostUserMessage(user, 1002, 8,
                                                     MessageData(uint32_t(i), loop).data()))) {
                        return 2;
                    }
                    shared->confirmed[i] = loop;
                    if (!check(store.UnlockRecord(kDefects, record)) ||
                        !check(store.UnregisterUser(user))) {
                        return 3;
                    }
                }
                return 0;
            });
            const pid_t pid = child->Pid();
            children[pid] = std::move(child);
        }
        // Whichever stops is killed at once: the others may be waiting for its write lock.
        for (size_t left = children.size(); left > 0; --left) {
            int status = 0;
            const pid_t pid = waitpid(-1, &status, WUNTRACED);
            ASSERT_TRUE(children.count(pid)) << "unknown child " << pid;
            if (WIFSTOPPED(status)) {
                children[pid]->Kill();
                ++killed;
            } else {
                children[pid]->Reaped();
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
            }
        }
        EXPECT_EQ(shared->unexpected.load(), 0) << "last " << shared->lastUnexpected.load();

        EXPECT_TRUE(survivor.TryLockByte(kWriteLockIndex));
        survivor.UnlockByte(kWriteLockIndex);
        std::vector<uint32_t> users;
        ASSERT_EQ(survivor.GetRegisteredUsers(users), dbNoError);
        EXPECT_TRUE(users.empty());
        for (int i = 0; i < kStations; ++i) {
            bool locked = true;
            ASSERT_EQ(survivor.IsRecordLocked(kDefects, 10 + uint32_t(i), locked), dbNoError);
            EXPECT_FALSE(locked);
        }
        // Each station's posts once, in order: the confirmed ones, perhaps one more.
        std::map<uint32_t, std::vector<uint32_t>> seen;
        for (const Message& message : ReadAll(survivor)) {
            ASSERT_EQ(message.data.size(), 8u);
            seen[message.sender].push_back(Get32(message.data, 4));
        }
        for (int i = 0; i < kStations; ++i) {
            const uint32_t user = 1000 + uint32_t(round) * 10 + uint32_t(i);
            const std::vector<uint32_t>& seqs = seen[user];
            const uint32_t confirmed = shared->confirmed[i];
            EXPECT_TRUE(seqs.size() == confirmed || seqs.size() == confirmed + 1)
                << "station " << i << ": " << seqs.size() << " read, " << confirmed
                << " confirmed";
            for (size_t n = 0; n < seqs.size(); ++n) EXPECT_EQ(seqs[n], n + 1) << "station " << i;
        }
        if (HasFailure()) return;
    }
    EXPECT_GT(killed, 0);
    // A station opening now reads every message and hands out ids above them all.
    CRecordStore fresh(clock_);
    ASSERT_EQ(fresh.Open(path_), dbNoError);
    const std::vector<IndexEntry> entries = MessageEntries(fresh);
    uint32_t highest = 0;
    for (uint32_t position = 1; position <= entries.size(); ++position) {
        Bytes body;
        EXPECT_EQ(fresh.ReadRecordAt(kMsgs, position, body, nullptr), dbNoError);
        highest = std::max(highest, entries[position - 1].recordId);
    }
    uint32_t id = 0;
    ASSERT_EQ(fresh.AddRecord(kMsgs, Bytes(24, 0).data(), 24, &id), dbNoError);
    EXPECT_GT(id, highest);
}

}  // namespace

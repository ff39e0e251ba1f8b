// Users a station registers for the sessions it serves besides its own user: they hold session
// bytes like any registration, but the station's own user, whose messages it passes over and
// whom compaction registers again, stays the one it logged in with.
#include <gtest/gtest.h>

#include "StoreTestSupport.h"

using namespace storetest;

namespace {

// Exercises RegisterSessionUser through two stores on one multi-user file. The fixture opens both
// and registers 7 as the own user of the first, so a test starts with one session byte held and
// one user in the file. The first store then makes the change, and the second store, or a lock
// probe on the path, checks what other stations can see of it. The cases run from success through
// refusal and a failed write to messages, compaction and a single-user file.
constexpr uint32_t kOwn = 7;
constexpr uint32_t kSession = 9;

class StoreSessionUserTest : public StoreFixture {
protected:
    // A failed ASSERT here makes gtest skip the test body, so no test runs on a half-opened pair.
    // Both stores open before 7 is registered, so the second one has to pick up the registration
    // afterwards.
    void SetUp() override {
        path_ = MakeFile("shared.knr");
        ASSERT_EQ(station_.Open(path_), dbNoError);
        ASSERT_EQ(other_.Open(path_), dbNoError);
        ASSERT_EQ(station_.RegisterUser(kOwn), dbNoError);
    }

    // Asks the second store, so nothing the first one merely remembers can answer. If the query
    // itself fails, this returns false but the EXPECT still fails the test, so an EXPECT_FALSE on
    // the result cannot hide the error.
    bool SeenRegistered(uint32_t userId) {
        bool registered = false;
        EXPECT_EQ(other_.IsUserRegistered(userId, registered), dbNoError);
        return registered;
    }

    std::string path_;
    CRecordStore station_{clock_};
    CRecordStore other_{clock_};
};

TEST_F(StoreSessionUserTest, ASessionUserIsRegisteredWithItsOwnByteAndTheOwnUserStays) {
    ASSERT_EQ(station_.RegisterSessionUser(kSession), dbNoError);
    EXPECT_EQ(station_.OwnUser(), kOwn);
    EXPECT_TRUE(SeenRegistered(kSession));
    std::vector<uint32_t> users;
    ASSERT_EQ(other_.GetRegisteredUsers(users), dbNoError);
    // Vector equality also compares order: 7, registered first, must come before 9.
    EXPECT_EQ(users, (std::vector<uint32_t>{kOwn, kSession}));

    const uint16_t byte = station_.LockIndexOfUser(kSession);
    ASSERT_NE(byte, kNoLockIndex);
    EXPECT_NE(byte, station_.LockIndexOfUser(kOwn));
    EXPECT_TRUE(ByteLockedElsewhere(path_, byte));
    // The byte makes its record locks live for the other stations.
    ASSERT_EQ(station_.LockRecord(kDefects, 1, kSession), dbNoError);
    bool locked = false;
    RecordLockInfo holder;
    ASSERT_EQ(other_.IsRecordLocked(kDefects, 1, locked, &holder), dbNoError);
    EXPECT_TRUE(locked);
    EXPECT_EQ(holder.owner, kSession);
}

TEST_F(StoreSessionUserTest, UnregisteringTheSessionUserKeepsTheOwnUserRegistered) {
    ASSERT_EQ(station_.RegisterSessionUser(kSession), dbNoError);
    // Kept before unregistering, because the check below needs the index to show that this very
    // byte was let go.
    const uint16_t byte = station_.LockIndexOfUser(kSession);
    ASSERT_EQ(station_.UnregisterUser(kSession), dbNoError);
    EXPECT_EQ(station_.OwnUser(), kOwn);
    EXPECT_TRUE(SeenRegistered(kOwn));
    EXPECT_FALSE(SeenRegistered(kSession));
    EXPECT_FALSE(ByteLockedElsewhere(path_, byte));
    EXPECT_TRUE(ByteLockedElsewhere(path_, station_.LockIndexOfUser(kOwn)));
    // The session may come back.
    EXPECT_EQ(station_.RegisterSessionUser(kSession), dbNoError);
}

TEST_F(StoreSessionUserTest, AStationWithoutAnOwnUserRegistersSessionsAndStaysWithout) {
    // A third store with no login of its own. User 7 is registered in the same file meanwhile, so
    // the 0 below also shows that it does not adopt another station's user.
    CRecordStore server(clock_);
    ASSERT_EQ(server.Open(path_), dbNoError);
    ASSERT_EQ(server.RegisterSessionUser(kSession), dbNoError);
    EXPECT_EQ(server.OwnUser(), 0u);
    EXPECT_TRUE(SeenRegistered(kSession));
}

// A refused registration leaves the file, the station's bytes and its own user as they were.
TEST_F(StoreSessionUserTest, ARefusedRegistrationChangesNothing) {
    // Makes 9 a user of the other station, so the first case meets an id already in the file. The
    // first store must still answer kNoLockIndex for 9, as that byte is not its own.
    ASSERT_EQ(other_.RegisterUser(kSession), dbNoError);
    struct Case {
        const char* name;
        uint32_t userId;
        DBStatus expected;
    };
    const Case cases[] = {
        {"registered by another station", kSession, dbUserRegistered},
        {"the station's own user", kOwn, dbUserRegistered},
        {"the free-entry id 0", 0, dbBadArgument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, so a stray write is reported under the case that made it.
        const Bytes before = ReadFileBytes(path_);
        EXPECT_EQ(station_.RegisterSessionUser(c.userId), c.expected);
        EXPECT_EQ(ReadFileBytes(path_), before);
        EXPECT_EQ(station_.OwnUser(), kOwn);
        EXPECT_EQ(station_.LockIndexOfUser(kSession), kNoLockIndex);
        // Only the own user's byte is held by this station.
        int held = 0;
        // Counts over the whole session range, so a byte taken for a refused user and not returned
        // shows up whatever its index.
        for (uint16_t index = kFirstSessionIndex; index <= kLastSessionIndex; ++index) {
            held += station_.HoldsByte(index) ? 1 : 0;
        }
        EXPECT_EQ(held, 1);
    }
}

TEST_F(StoreSessionUserTest, AFailedWriteGivesTheByteBackAndKeepsTheOwnUser) {
    const uint16_t firstFree = kFirstSessionIndex + 1;  // the own user holds the first byte
    {
        // Fails each write but lets syncs through. The inner block ends the guard before the
        // checks, which need the file to work normally again.
        HookGuard failing([](const platform::WriteHookCall& call) {
            platform::WriteHookDecision decision;
            if (!call.isSync) decision.action = platform::WriteHookDecision::Fail;
            return decision;
        });
        EXPECT_NE(station_.RegisterSessionUser(kSession), dbNoError);
    }
    EXPECT_FALSE(station_.HoldsByte(firstFree));
    EXPECT_EQ(station_.LockIndexOfUser(kSession), kNoLockIndex);
    EXPECT_EQ(station_.OwnUser(), kOwn);
    EXPECT_FALSE(SeenRegistered(kSession));
    EXPECT_TRUE(SeenRegistered(kOwn));
}

TEST_F(StoreSessionUserTest, OnlyTheOwnUsersMessagesArePassedOver) {
    ASSERT_EQ(station_.RegisterSessionUser(kSession), dbNoError);
    ASSERT_EQ(station_.PostUserMessage(kOwn, 1002, 0, nullptr), dbNoError);
    ASSERT_EQ(station_.PostUserMessage(kSession, 1003, 0, nullptr), dbNoError);
    // User 5 is registered nowhere in this test, so posting does not require a registered sender.
    ASSERT_EQ(other_.PostUserMessage(5, 1004, 0, nullptr), dbNoError);

    std::vector<std::pair<uint32_t, uint32_t>> read;  // kind, sender
    UserMessage message;
    DBStatus status = dbNoError;
    // Any status but dbNoError ends the loop, so the check for dbNoMessage afterwards tells a
    // drained queue from a failed read.
    while ((status = station_.GetNextUserMessage(message)) == dbNoError) {
        read.emplace_back(message.kind, message.sender);
    }
    CRecordStore::FreeUserMessage(message);
    EXPECT_EQ(status, dbNoMessage);
    // 1002 and 1003 were posted through the same store, yet only 1002 is missing: the sender's id
    // decides what is passed over, not the station that posted it.
    EXPECT_EQ(read, (std::vector<std::pair<uint32_t, uint32_t>>{{1003, kSession}, {1004, 5}}));
}

TEST_F(StoreSessionUserTest, CompactionRegistersOnlyTheOwnUserAgain) {
    ASSERT_EQ(station_.RegisterSessionUser(kSession), dbNoError);
    other_.Close();  // compaction needs the file to itself
    ASSERT_EQ(station_.Compact(), dbNoError);
    EXPECT_EQ(station_.OwnUser(), kOwn);
    EXPECT_EQ(station_.LockIndexOfUser(kSession), kNoLockIndex);
    ASSERT_EQ(other_.Open(path_), dbNoError);
    std::vector<uint32_t> users;
    ASSERT_EQ(other_.GetRegisteredUsers(users), dbNoError);
    EXPECT_EQ(users, std::vector<uint32_t>{kOwn});
    EXPECT_TRUE(ByteLockedElsewhere(path_, station_.LockIndexOfUser(kOwn)));
    // The session registers again on the new file.
    EXPECT_EQ(station_.RegisterSessionUser(kSession), dbNoError);
    EXPECT_TRUE(SeenRegistered(kSession));
}

TEST_F(StoreSessionUserTest, WithoutAFile1013AndSingleUserNothingHappens) {
    CRecordStore closed(clock_);
    EXPECT_EQ(closed.RegisterSessionUser(kSession), dbNotOpen);

    const std::string single = MakeFile("single.knr", {}, 0);
    CRecordStore store(clock_);
    ASSERT_EQ(store.Open(single), dbNoError);
    const Bytes before = ReadFileBytes(single);
    // Success here does not mean a byte is held: on a single-user file the call returns dbNoError,
    // assigns no index and leaves the file unchanged.
    EXPECT_EQ(store.RegisterSessionUser(kSession), dbNoError);
    EXPECT_EQ(store.LockIndexOfUser(kSession), kNoLockIndex);
    EXPECT_EQ(ReadFileBytes(single), before);
}

}  // namespace

// The project's counters ('misc' 5 to 7): values taken by several stations at once, a counter
// whose record lock another station holds, and the failures. Other stations are korrin_station
// processes (each its own document and user) or a bare record store in this process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <new>
#include <memory>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "platform/Clock.h"
#include "records/project/AccessControl.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "platform/File.h"
#include "support/ScriptedPromptService.h"
#include "support/TempDir.h"
#include "support/station/StationProcess.h"

namespace {

constexpr uint32_t kMisc = FourCharCode("misc");

// A manual clock that runs an action once, in the first sleep that reaches a given tick: another
// station acting while the document waits.
class ScheduledClock : public platform::ManualClock {
public:
    void At(uint64_t tick, std::function<void()> action) {
        tick_ = tick;
        action_ = std::move(action);
    }

    void SleepMilliseconds(uint32_t milliseconds) override {
        ManualClock::SleepMilliseconds(milliseconds);
        if (action_ && Ticks() >= tick_) {
            std::function<void()> action = std::move(action_);
            action_ = nullptr;
            action();
        }
    }

private:
    uint64_t tick_ = 0;
    std::function<void()> action_;
};

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

class DocCountersTest : public ::testing::Test {
protected:
    // A secured project with "admin" logged in, and the users ann and bob.
    void MakeProject(platform::Clock& clock) {
        document_ = std::make_unique<CDBDoc>(clock);
        ASSERT_TRUE(document_->CreateProject(path_, 1));
        annId_ = AddUser("Ann", "ann");
        bobId_ = AddUser("Bob", "bob");
    }

    uint32_t AddUser(const char* first, const char* login) {
        auto* user = new CUserRecord(document_.get());
        user->SetFirstName(first);
        user->SetLoginName(login);
        const DBStatus status = document_->Users().AddRecord(user);
        if (status != dbNoError) {
            delete user;
            ADD_FAILURE() << "adding " << login << ": " << status;
            return 0;
        }
        return user->Id();
    }

    uint32_t Counter(uint32_t id) {
        uint32_t value = 0;
        EXPECT_EQ(document_->ReadCounter(kMisc, id, value), dbNoError);
        return value;
    }

    CRecordStore& Store() { return *document_->GetRecordStore(); }

    TempDir dir_;
    std::string path_ = dir_.File("counters.knr");
    std::unique_ptr<CDBDoc> document_;
    uint32_t annId_ = 0;
    uint32_t bobId_ = 0;
};

// ---- Stations in processes of their own -----------------------------------------------------------

class DocCountersStationsTest : public DocCountersTest {
protected:
    void SetUp() override {
        MakeProject(platform::SystemClock());
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(ann_.Start(KORRIN_STATION, path_, "ann")) << ann_.Failure();
        ASSERT_TRUE(bob_.Start(KORRIN_STATION, path_, "bob")) << bob_.Failure();
        // Both are up and idle; the commands that follow reach them together.
        ASSERT_EQ(ann_.Ask("go"), "go");
        ASSERT_EQ(bob_.Ask("go"), "go");
    }

    StationProcess ann_;
    StationProcess bob_;
};

// Two stations, each its own user, take 100 values each at once: every value once, none missing,
// each station's values rising.
TEST_F(DocCountersStationsTest, TwoStationsTakeEveryValueOnce) {
    const uint32_t start = Counter(kMiscDefectNumberCounter);
    ASSERT_TRUE(ann_.Send("increment misc 7 100"));
    ASSERT_TRUE(bob_.Send("increment misc 7 100"));
    const std::optional<std::string> annSaid = ann_.ReadLine();
    const std::optional<std::string> bobSaid = bob_.ReadLine();
    ASSERT_TRUE(annSaid && bobSaid);

    std::vector<uint32_t> all;
    for (const std::string& line : {*annSaid, *bobSaid}) {
        const std::vector<std::string> words = Words(line);
        ASSERT_EQ(words.size(), 100u) << line;
        std::vector<uint32_t> values;
        for (const std::string& word : words) {
            ASSERT_NE(word[0], 'E') << "a failed increment: " << line;
            values.push_back(uint32_t(std::stoul(word)));
        }
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
        all.insert(all.end(), values.begin(), values.end());
    }
    std::sort(all.begin(), all.end());
    std::vector<uint32_t> expected(200);
    std::iota(expected.begin(), expected.end(), start + 1);
    EXPECT_EQ(all, expected);
    EXPECT_EQ(Counter(kMiscDefectNumberCounter), start + 200);
}

// One station takes values while the other rewrites the counter: taking the exclusive access
// before the record lock on both sides, neither ever finds the counter locked, so neither ever
// pauses for it.
TEST_F(DocCountersStationsTest, IncrementAndWriteAtOnceNeverFindTheCounterLocked) {
    ASSERT_TRUE(ann_.Send("increment misc 7 100"));
    ASSERT_TRUE(bob_.Send("rewrite misc 7 100"));
    const std::optional<std::string> annSaid = ann_.ReadLine();
    const std::optional<std::string> bobSaid = bob_.ReadLine();
    ASSERT_TRUE(annSaid && bobSaid);
    const std::vector<std::string> taken = Words(*annSaid);
    const std::vector<std::string> written = Words(*bobSaid);
    ASSERT_EQ(taken.size(), 100u);
    ASSERT_EQ(written.size(), 100u);
    for (const std::string& word : taken) EXPECT_NE(word[0], 'E') << *annSaid;
    for (const std::string& word : written) EXPECT_EQ(word, "0") << *bobSaid;
    EXPECT_EQ(ann_.Ask("pauses"), "0");
    EXPECT_EQ(bob_.Ask("pauses"), "0");
    // Neither left the record locked.
    bool locked = true;
    EXPECT_EQ(Store().IsRecordLocked(kMisc, kMiscDefectNumberCounter, locked), dbNoError);
    EXPECT_FALSE(locked);
}

// ---- A station in this process holding the counter's record lock ----------------------------------

class DocCountersWaitTest : public DocCountersTest {
protected:
    void SetUp() override {
        MakeProject(clock_);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(other_.Open(path_), dbNoError);
        ASSERT_EQ(other_.RegisterUser(bobId_), dbNoError);
    }

    void HoldLock(uint32_t id) { ASSERT_EQ(other_.LockRecord(kMisc, id, bobId_), dbNoError); }

    ScheduledClock clock_;
    // The other station waits on a clock of its own: how long it waits shows on it alone.
    platform::ManualClock otherClock_;
    CRecordStore other_{otherClock_};
};

struct WaitCase {
    const char* name;
    uint64_t waitLimit;   // of the document's store
    int64_t releaseAt;    // tick of the other's unlock; -1 never
    DBStatus status;
    uint64_t waitedAtLeast;
    uint64_t waitedAtMost;
};

// Tried again every 6 ticks on the document's clock; between the tries the exclusive access is
// given up, so that the other station can let go. A lock that stays answers 1001 after at most
// 600 ticks, or the store's wait limit when it is lower, and the counter stays.
TEST_F(DocCountersWaitTest, ALockedCounterIsWaitedForThenGivenUp) {
    const WaitCase cases[] = {
        {"released at tick 120", CRecordStore::kDefaultWaitTicks, 120, dbNoError, 120, 126},
        {"released as the wait ends: the last try", CRecordStore::kDefaultWaitTicks, 600,
         dbNoError, 600, 600},
        {"never released", CRecordStore::kDefaultWaitTicks, -1, dbRecordLocked, 600, 600},
        {"never released, limit 300", 300, -1, dbRecordLocked, 300, 300},
    };
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.name);
        Store().SetWaitLimit(c.waitLimit);
        HoldLock(kMiscDefectNumberCounter);
        const uint32_t old = Counter(kMiscDefectNumberCounter);
        const uint64_t start = clock_.Ticks();
        DBStatus unlocked = DBStatus(-2);
        if (c.releaseAt >= 0) {
            clock_.At(start + uint64_t(c.releaseAt),
                      [&] { unlocked = other_.UnlockRecord(kMisc, kMiscDefectNumberCounter); });
        }
        uint32_t value = 12345;
        EXPECT_EQ(document_->IncrementCounter(kMisc, kMiscDefectNumberCounter, value), c.status);
        const uint64_t waited = clock_.Ticks() - start;
        EXPECT_GE(waited, c.waitedAtLeast);
        EXPECT_LE(waited, c.waitedAtMost);
        if (c.status == dbNoError) {
            EXPECT_EQ(unlocked, dbNoError);
            EXPECT_EQ(value, old + 1);
            EXPECT_EQ(Counter(kMiscDefectNumberCounter), old + 1);
        } else {
            EXPECT_EQ(value, 0u);
            EXPECT_EQ(Counter(kMiscDefectNumberCounter), old);
            // The exclusive access went with the failure: the other has the write lock at once.
            EXPECT_EQ(Store().ExclusiveDepth(), 0);
            const uint64_t otherBefore = otherClock_.Ticks();
            EXPECT_EQ(other_.BeginExclusive(false), dbNoError);
            EXPECT_EQ(otherClock_.Ticks(), otherBefore);
            EXPECT_EQ(other_.EndExclusive(false), dbNoError);
            ASSERT_EQ(other_.UnlockRecord(kMisc, kMiscDefectNumberCounter), dbNoError);
        }
    }
}

TEST_F(DocCountersWaitTest, TheImportSequenceNumberIsZeroWhenItCannotBeTaken) {
    EXPECT_EQ(document_->NextImportSequenceNumber(), 1u);
    Store().SetWaitLimit(300);
    HoldLock(kMiscImportSequenceCounter);
    const uint64_t start = clock_.Ticks();
    EXPECT_EQ(document_->NextImportSequenceNumber(), 0u);
    EXPECT_EQ(clock_.Ticks() - start, 300u);
    EXPECT_EQ(Counter(kMiscImportSequenceCounter), 1u);
    ASSERT_EQ(other_.UnlockRecord(kMisc, kMiscImportSequenceCounter), dbNoError);
    EXPECT_EQ(document_->NextImportSequenceNumber(), 2u);
}

// A write meets the other's lock once and answers at once, storing nothing.
TEST_F(DocCountersWaitTest, AWriteToALockedCounterIsRefusedAtOnce) {
    ASSERT_EQ(document_->WriteCounter(kMisc, kMiscAttachmentCounter, 40), dbNoError);
    HoldLock(kMiscAttachmentCounter);
    const uint64_t start = clock_.Ticks();
    EXPECT_EQ(document_->WriteCounter(kMisc, kMiscAttachmentCounter, 41), dbRecordLocked);
    EXPECT_EQ(clock_.Ticks(), start);
    EXPECT_EQ(Store().ExclusiveDepth(), 0);
    EXPECT_EQ(Counter(kMiscAttachmentCounter), 40u);
}

// A station without a logged-in user takes no record lock, so another's lock does not stop it.
TEST_F(DocCountersWaitTest, WithoutAUserNoRecordLockIsTaken) {
    HoldLock(kMiscDefectNumberCounter);
    platform::ManualClock clock;
    CDBDoc attached(clock);
    ASSERT_EQ(attached.AttachFile(path_), dbNoError);
    ASSERT_EQ(attached.GetCurrentUserId(), 0u);
    uint32_t value = 0;
    EXPECT_EQ(attached.IncrementCounter(kMisc, kMiscDefectNumberCounter, value), dbNoError);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(attached.WriteCounter(kMisc, kMiscDefectNumberCounter, 9), dbNoError);
    EXPECT_EQ(clock.Ticks(), 0u);
    // The other's lock is still there.
    bool locked = false;
    EXPECT_EQ(other_.IsRecordLocked(kMisc, kMiscDefectNumberCounter, locked), dbNoError);
    EXPECT_TRUE(locked);
}

// ---- One station --------------------------------------------------------------------------------

class DocCountersAloneTest : public DocCountersTest {
protected:
    void SetUp() override { MakeProject(clock_); }

    bool Locked(uint32_t id) {
        bool locked = true;
        EXPECT_EQ(Store().IsRecordLocked(kMisc, id, locked), dbNoError);
        return locked;
    }

    platform::ManualClock clock_;
};

// Big-endian 4-byte records; every operation lets go of the record lock and the exclusive access.
TEST_F(DocCountersAloneTest, CountersAreFourBigEndianBytes) {
    EXPECT_EQ(Counter(kMiscAttachmentCounter), 0u);
    ASSERT_EQ(document_->WriteCounter(kMisc, kMiscAttachmentCounter, 0x010203FF), dbNoError);
    EXPECT_FALSE(Locked(kMiscAttachmentCounter));
    std::vector<uint8_t> body;
    ASSERT_EQ(Store().ReadRecord(kMisc, kMiscAttachmentCounter, body), dbNoError);
    EXPECT_EQ(body, (std::vector<uint8_t>{0x01, 0x02, 0x03, 0xFF}));

    uint32_t value = 0;
    ASSERT_EQ(document_->IncrementCounter(kMisc, kMiscAttachmentCounter, value), dbNoError);
    EXPECT_EQ(value, 0x01020400u);
    ASSERT_EQ(Store().ReadRecord(kMisc, kMiscAttachmentCounter, body), dbNoError);
    EXPECT_EQ(body, (std::vector<uint8_t>{0x01, 0x02, 0x04, 0x00}));
    EXPECT_FALSE(Locked(kMiscAttachmentCounter));
    EXPECT_EQ(Store().ExclusiveDepth(), 0);
    EXPECT_EQ(clock_.Ticks(), 0u);
}

// Failures answer the store's status with the value 0 and leave the record as it was, unlocked.
TEST_F(DocCountersAloneTest, FailuresAnswerTheStatusAndChangeNothing) {
    const std::vector<uint8_t> fiveBytes = {0, 0, 0, 7, 1};
    ASSERT_EQ(Store().WriteRecord(kMisc, kMiscDefectNumberCounter, fiveBytes.data(), 5),
              dbNoError);
    uint32_t value = 99;
    EXPECT_EQ(document_->ReadCounter(kMisc, kMiscDefectNumberCounter, value), dbFileError);
    EXPECT_EQ(value, 0u);
    value = 99;
    EXPECT_EQ(document_->IncrementCounter(kMisc, kMiscDefectNumberCounter, value), dbFileError);
    EXPECT_EQ(value, 0u);
    std::vector<uint8_t> body;
    ASSERT_EQ(Store().ReadRecord(kMisc, kMiscDefectNumberCounter, body), dbNoError);
    EXPECT_EQ(body, fiveBytes);
    EXPECT_FALSE(Locked(kMiscDefectNumberCounter));
    EXPECT_EQ(Store().ExclusiveDepth(), 0);

    // A counter that does not exist cannot be taken; a write makes it.
    value = 99;
    EXPECT_EQ(document_->ReadCounter(kMisc, 99, value), dbNoSuchRecord);
    EXPECT_EQ(value, 0u);
    value = 99;
    EXPECT_EQ(document_->IncrementCounter(kMisc, 99, value), dbNoSuchRecord);
    EXPECT_EQ(value, 0u);
    EXPECT_FALSE(Locked(99));
    EXPECT_EQ(document_->WriteCounter(kMisc, 99, 5), dbNoError);
    EXPECT_EQ(Counter(99), 5u);
}

// Inside a bracket of the caller the counter works and the bracket stays held.
TEST_F(DocCountersAloneTest, ACallersExclusiveAccessStaysHeld) {
    CExclusiveAccess access(Store(), true);
    ASSERT_EQ(access.Status(), dbNoError);
    uint32_t value = 0;
    EXPECT_EQ(document_->IncrementCounter(kMisc, kMiscDefectNumberCounter, value), dbNoError);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(document_->WriteCounter(kMisc, kMiscDefectNumberCounter, 3), dbNoError);
    EXPECT_EQ(Store().ExclusiveDepth(), 1);
    EXPECT_EQ(access.End(false), dbNoError);
    EXPECT_EQ(Counter(kMiscDefectNumberCounter), 3u);
}

// ---- Failed writes ------------------------------------------------------------------------------

class DocCountersFaultTest : public DocCountersTest {
protected:
    DocCountersFaultTest() { prompts_.AllowUnscripted(); }

    void SetUp() override {
        MakeProject(clock_);
        ASSERT_FALSE(HasFatalFailure());
        other_ = std::make_unique<CDBDoc>(otherClock_);
        ASSERT_EQ(other_->AttachFile(path_), dbNoError);
        ASSERT_EQ(other_->LogIn("bob", ""), CAccessControl::kLoggedIn);
        ASSERT_EQ(other_->GetCurrentUserId(), bobId_);
    }

    // A number taken and given back at once by station, which waits for nothing on its clock.
    void TakeAndGiveBack(CDBDoc& station, platform::ManualClock& clock, const char* who) {
        SCOPED_TRACE(who);
        const uint64_t start = clock.Ticks();
        const uint32_t stored = Counter(kMiscDefectNumberCounter);
        uint32_t value = 0;
        EXPECT_EQ(station.IncrementCounter(kMisc, kMiscDefectNumberCounter, value), dbNoError);
        EXPECT_EQ(value, stored + 1);
        EXPECT_EQ(station.GiveBackCounter(kMisc, kMiscDefectNumberCounter, value), dbNoError);
        EXPECT_EQ(Counter(kMiscDefectNumberCounter), stored);
        EXPECT_EQ(clock.Ticks(), start) << "waited for a counter nobody holds";
    }

    ScriptedPromptService prompts_;
    ScopedPromptService installed_{prompts_};
    platform::ManualClock clock_;
    platform::ManualClock otherClock_;
    std::unique_ptr<CDBDoc> other_;
};

// Each write and sync of taking a number, giving one back and writing the counter fails in turn
// (an error, a short write, memory running out; once, or from that write on), the record lock's
// among them, alone or inside an import's bracket that added a record first. Once the fault is
// gone, both stations take a number and give it back without a wait and without a new log-in:
// after a passing fault the other station first; after a lasting one the failed station, whose
// next write frees what it could not, or the other station once the failed one, idle, looked at
// the file. A form the failed station holds open stays locked.
TEST_F(DocCountersFaultTest, AFailedWriteLeavesNoCounterLockedOnceTheFaultIsGone) {
    enum class Fault { Error, ShortWrite, OutOfMemory };
    struct Operation {
        const char* name;
        std::function<DBStatus()> run;
    };
    uint32_t taken = 0;
    const Operation operations[] = {
        {"increment", [&] { return document_->IncrementCounter(kMisc, kMiscDefectNumberCounter, taken); }},
        {"give back",
         [&] {
             uint32_t value = 0;
             const DBStatus status = document_->IncrementCounter(kMisc, kMiscDefectNumberCounter, value);
             if (status != dbNoError) return status;
             return document_->GiveBackCounter(kMisc, kMiscDefectNumberCounter, value);
         }},
        {"write", [&] { return document_->WriteCounter(kMisc, kMiscDefectNumberCounter, Counter(kMiscDefectNumberCounter) + 1); }},
        {"import",
         [&] {
             // The import's bracket: its record held, then a number taken for it.
             CExclusiveAccess access(Store(), true);
             uint32_t id = 0;
             DBStatus status = Store().AddRecord(kMisc, "imported", 8, &id);
             if (status == dbNoError) status = document_->IncrementCounter(kMisc, kMiscDefectNumberCounter, taken);
             const DBStatus ended = access.End(true);
             return status != dbNoError ? status : ended;
         }},
    };
    // A defect form open at the failed station.
    constexpr uint32_t kFormRecord = 12;
    ASSERT_EQ(Store().LockRecord(kMisc, kFormRecord, document_->GetCurrentUserId()), dbNoError);
    for (const Operation& operation : operations) {
        SCOPED_TRACE(operation.name);
        // The writes and syncs of the operation on a run without faults.
        int calls = 0;
        bool counting = false;
        {
            platform::SetWriteHook([&](const platform::WriteHookCall& call) {
                if (call.path == path_ && counting) ++calls;
                return platform::WriteHookDecision{};
            });
            counting = true;
            ASSERT_EQ(operation.run(), dbNoError);
            platform::SetWriteHook(nullptr);
        }
        ASSERT_GT(calls, 0);
        for (int k = 0; k < calls; ++k) {
            for (const Fault fault : {Fault::Error, Fault::ShortWrite, Fault::OutOfMemory}) {
                for (const int after : {0, 1, 2}) {
                    const bool lasting = after != 0;
                    const bool idles = after == 2;
                    SCOPED_TRACE("call " + std::to_string(k) + ", fault " + std::to_string(int(fault)) +
                                 (lasting ? ", from that call on" : ", once") + (idles ? ", idle" : ""));
                    int index = 0;
                    platform::SetWriteHook([&](const platform::WriteHookCall& call) {
                        platform::WriteHookDecision d;
                        if (call.path != path_) return d;
                        const int at = index++;
                        if (at < k || (at > k && !lasting)) return d;
                        if (fault == Fault::OutOfMemory) throw std::bad_alloc();
                        d.action = fault == Fault::ShortWrite && !call.isSync
                                       ? platform::WriteHookDecision::FailAfterPart
                                       : platform::WriteHookDecision::Fail;
                        d.partBytes = call.length / 2;
                        return d;
                    });
                    operation.run();
                    platform::SetWriteHook(nullptr);
                    if (idles) {
                        clock_.AdvanceMilliseconds(uint64_t(document_->Periodic().databaseCheckInterval + 1) * 1000);
                        document_->DoPeriodicWork();
                        TakeAndGiveBack(*other_, otherClock_, "the other station, after an idle look");
                        TakeAndGiveBack(*document_, clock_, "the failed station");
                    } else if (lasting) {
                        TakeAndGiveBack(*document_, clock_, "the failed station");
                        TakeAndGiveBack(*other_, otherClock_, "the other station");
                    } else {
                        TakeAndGiveBack(*other_, otherClock_, "the other station, at once");
                        TakeAndGiveBack(*document_, clock_, "the failed station");
                    }
                    EXPECT_EQ(other_->GetRecordStore()->LockRecord(kMisc, kFormRecord, bobId_), dbRecordLocked)
                        << "the open form";
                    if (HasFailure()) return;
                }
            }
        }
    }
}


TEST(DocCountersClosedTest, WithoutAFileEveryCounterAnswersNotOpen) {
    platform::ManualClock clock;
    CDBDoc document(clock);
    uint32_t value = 7;
    EXPECT_EQ(document.ReadCounter(kMisc, kMiscDefectNumberCounter, value), dbNotOpen);
    EXPECT_EQ(value, 0u);
    value = 7;
    EXPECT_EQ(document.IncrementCounter(kMisc, kMiscDefectNumberCounter, value), dbNotOpen);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(document.WriteCounter(kMisc, kMiscDefectNumberCounter, 1), dbNotOpen);
    EXPECT_EQ(document.NextImportSequenceNumber(), 0u);
}

}  // namespace

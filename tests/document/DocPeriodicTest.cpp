// The periodic work on a manual clock: when each part runs, the end of idle web sessions, the
// Fennick import and the re-entry guard. Another station, where one is needed, is a second
// document of this process on the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "StationFixture.h"
#include "core/containers/Dates.h"

namespace {

using namespace station_fixture;
using fakes::FakeWebSession;

// Runs the periodic work by hand: a test sets due times and intervals in Periodic(), moves the
// manual clock, calls DoPeriodicWork and looks at what the fakes recorded and which due times
// moved on. Due times are in seconds as NowSeconds gives them, while the activity of a web session
// is in clock ticks, 60 to the second. Time stands still unless a test advances it, so sums such
// as now plus 60 can be compared exactly. Tests with a second station use a secured project and
// read that station's changes or messages through the shared file.
class DocPeriodicTest : public StationFixture {
protected:
    platform::ManualClock& Clock() { return manual_; }
    // The manual clock takes milliseconds, so 5 seconds are passed on as 5000.
    void AdvanceSeconds(uint64_t seconds) { Clock().AdvanceMilliseconds(seconds * 1000); }

    const CDBDoc::Command* FindCommand(uint32_t id) {
        for (const CDBDoc::Command& command : CDBDoc::Commands()) {
            if (command.id == id) return &command;
        }
        return nullptr;
    }
    // An id that is not in the command table counts as disabled; nothing is reported for it.
    bool Enabled(uint32_t id) {
        const CDBDoc::Command* command = FindCommand(id);
        return command != nullptr && (Doc().*(command->enabled))();
    }

    // The user's record as stored in the file.
    uint32_t StoredLastLogout(uint32_t userId) {
        std::vector<uint8_t> body;
        // Reads the file and not the user table, so a logout stamped only in memory would not be
        // seen.
        EXPECT_EQ(Doc().GetRecordStore()->ReadRecord(kUser, userId, body), dbNoError);
        CUserRecord stored(document_.get(), body.data(), body.size());
        return stored.GetLastLogout();
    }
};

// ---- The flag --------------------------------------------------------------------------------------

TEST_F(DocPeriodicTest, TheWorkRunsOnlyWhileItsFlagIsSetAndClearsItOnlyForItsOwnRun) {
    MakeProject(0);
    ASSERT_TRUE(Doc().Periodic().periodicWork) << "set once the project is open";
    AdvanceSeconds(5);

    Doc().Periodic().periodicWork = false;
    Doc().DoPeriodicWork();
    // The session expiry serves as the trace of a run: it is 0 before the first one, and a run
    // moves it to 60 seconds from now.
    EXPECT_EQ(Doc().Periodic().nextSessionExpiry, 0u) << "nothing ran";

    Doc().Periodic().periodicWork = true;
    Doc().DoPeriodicWork();
    EXPECT_EQ(Doc().Periodic().nextSessionExpiry, Doc().NowSeconds() + 60);
    // The flag is down during the work and has to be up again afterwards, or no later tick would
    // do anything.
    EXPECT_TRUE(Doc().Periodic().periodicWork);
}

// A mail import switched on after the project opened starts at the next tick; a tick that comes
// while it runs (its dialogs let ticks in) does nothing, whoever started the import.
TEST_F(DocPeriodicTest, AMailImportSwitchedOnLaterRunsAndATickInsideItDoesNothing) {
    MakeProject(0);
    Doc().SetPop3ImportOn(true);
    Doc().SetPop3Host("pop.example.com");
    Doc().Periodic().mailImportInterval = 300;
    AdvanceSeconds(1);

    // A tick inside the import: everything it could do is due.
    std::vector<bool> flagInside;
    std::vector<uint64_t> expiryAfterInnerTick;
    // The fake calls this in the middle of an import. Both due times are set to 0, so only the
    // cleared flag can hold the inner tick back.
    services_.mail.duringImport = [&] {
        flagInside.push_back(Doc().Periodic().periodicWork);
        Doc().Periodic().nextSessionExpiry = 0;
        Doc().Periodic().nextMailImport = 0;
        Doc().DoPeriodicWork();
        // Still 0 if the inner tick did nothing; a tick that ran would have left the present
        // second plus 60.
        expiryAfterInnerTick.push_back(Doc().Periodic().nextSessionExpiry);
    };
    Doc().DoPeriodicWork();
    ASSERT_EQ(services_.mail.mailImports.size(), 1u) << "no import inside the import";
    EXPECT_EQ(services_.mail.mailImports[0].server, "pop.example.com");
    EXPECT_EQ(flagInside, std::vector<bool>{false});
    EXPECT_EQ(expiryAfterInnerTick, std::vector<uint64_t>{0}) << "the inner tick did nothing";
    EXPECT_EQ(Doc().Periodic().nextMailImport, Doc().NowSeconds() + 300);
    EXPECT_TRUE(Doc().Periodic().periodicWork);

    // The command: the same guard while it runs, and the flag as it was afterwards.
    Doc().ImportMail();
    // The command imports at once, although the tick before it had just put the next import 300
    // seconds off.
    EXPECT_EQ(services_.mail.mailImports.size(), 2u);
    // The lists go on from the first import, so they now hold one entry for each of the two.
    EXPECT_EQ(flagInside, (std::vector<bool>{false, false}));
    EXPECT_EQ(expiryAfterInnerTick, (std::vector<uint64_t>{0, 0}));
    EXPECT_TRUE(Doc().Periodic().periodicWork);

    // Not due yet: no import.
    services_.mail.duringImport = nullptr;
    // The callback set the due time to 0 during the command's import as well, so the wait shows
    // that the command set it anew. At 299 seconds the import is not due; at exactly 300 it is.
    AdvanceSeconds(299);
    Doc().DoPeriodicWork();
    EXPECT_EQ(services_.mail.mailImports.size(), 2u);
    AdvanceSeconds(1);
    Doc().DoPeriodicWork();
    EXPECT_EQ(services_.mail.mailImports.size(), 3u);
}

// ---- The file check ------------------------------------------------------------------------------

TEST_F(DocPeriodicTest, ASingleUserFileIsNeverCheckedAndItsCommandIsDisabled) {
    MakeProject(0);
    // With the interval and the due time both 0 a check would be due at once, so only the project
    // being single-user holds it back.
    Doc().Periodic().databaseCheckInterval = 0;
    Doc().Periodic().nextDatabaseCheck = 0;
    AdvanceSeconds(1);

    Doc().DoPeriodicWork();
    Doc().CheckForUpdates();
    // Neither the tick nor the direct call moved the due time.
    EXPECT_EQ(Doc().Periodic().nextDatabaseCheck, 0u);
    EXPECT_FALSE(Enabled(32816));
    EXPECT_TRUE(Enabled(32935));
}

TEST_F(DocPeriodicTest, ACheckIntervalOfZeroChecksAtEveryTick) {
    MakeProject(1);
    EXPECT_TRUE(Enabled(32816));
    Doc().Periodic().databaseCheckInterval = 0;
    Doc().Periodic().nextDatabaseCheck = 0;
    CDBDoc& bob = OtherStation("bob");

    for (int tick = 1; tick <= 3; ++tick) {
        SCOPED_TRACE(tick);
        // A new filter for each tick, so that finding it proves a check made in this very tick.
        CFilterRecord* added = AddFilter(bob, ("Filter " + std::to_string(tick)).c_str());
        ASSERT_NE(added, nullptr);
        AdvanceSeconds(1);
        Doc().DoPeriodicWork();
        CRecord* loaded = Doc().Filters().FindById(added->Id());
        ASSERT_NE(loaded, nullptr);
        // A record that another station added counts as new here when the check takes it in.
        EXPECT_TRUE(loaded->IsNew());
        // The present second plus an interval of 0 is the present second, so the next tick finds
        // the check due again.
        EXPECT_EQ(Doc().Periodic().nextDatabaseCheck, Doc().NowSeconds());
    }
}

// Everything runs on the monotonic ticks: moving the wall clock an hour either way ends no
// session and holds no check back.
TEST_F(DocPeriodicTest, AWallClockShiftExpiresNothingAndDelaysNoCheck) {
    MakeProject(1);
    Doc().Periodic().databaseCheckInterval = 10;
    Doc().Periodic().nextDatabaseCheck = Doc().NowSeconds() + 10;
    CDBDoc& bob = OtherStation("bob");
    AddSession(bobId_);
    AddSession(carlId_);

    // The second shift takes back the first: one tick follows a jump forward, the other a jump
    // back.
    for (int64_t shift : {3600, -3600}) {
        SCOPED_TRACE(shift);
        CFilterRecord* added = AddFilter(bob, "Shifted");
        ASSERT_NE(added, nullptr);
        Clock().ShiftWallClock(shift);
        // Just the interval of the file check, so the check is due in this tick and not before.
        AdvanceSeconds(10);
        // Without this the second pass would not judge the sessions at all: the first one put the
        // next expiry 60 seconds off, and only 10 have passed.
        Doc().Periodic().nextSessionExpiry = 0;
        Doc().DoPeriodicWork();
        EXPECT_EQ(Doc().WebSessions().size(), 2u);
        EXPECT_NE(Doc().Filters().FindById(added->Id()), nullptr) << "checked when due";
        EXPECT_EQ(Doc().Periodic().nextDatabaseCheck, Doc().NowSeconds() + 10);
    }
}

// ---- Idle web sessions ------------------------------------------------------------------------------

TEST_F(DocPeriodicTest, TheMiddleSessionIdlePastTheTimeoutEndsAloneWithItsLogoutStamped) {
    MakeProject(0);  // single-user; no Fennick check, no mail import
    const uint32_t daveId = AddUser("Dave", "dave");
    const uint32_t erinId = AddUser("Erin", "erin");
    // With no Fennick check and no mail import on, the tick below has only the sessions to deal
    // with.
    ASSERT_EQ(Doc().Periodic().fennickCheckInterval, -1);
    ASSERT_FALSE(Doc().GetPop3ImportOn());
    // Ticks are unsigned: the clock must be further on than the timeout and one second more, or
    // the subtractions below would wrap round.
    AdvanceSeconds(3600);

    const uint64_t now = Clock().Ticks();
    // The timeout is in seconds and 60 ticks make one, so 600 seconds would be 36000 ticks.
    const uint64_t timeout = uint64_t(Doc().SessionTimeout()) * 60;
    FakeWebSession* first = AddSession(carlId_);
    FakeWebSession* middle = AddSession(daveId);
    FakeWebSession* last = AddSession(erinId);
    first->lastActivityTicks = now - timeout;  // idle exactly the timeout: kept
    // One second past the timeout, enough to end it.
    middle->lastActivityTicks = now - timeout - 60;
    last->lastActivityTicks = now;
    // The session sets this through its pointer when it is destroyed, so the test need not touch
    // the object afterwards.
    bool middleGone = false;
    middle->destroyed = &middleGone;

    // The middle session is already idle for too long, but it stays until the expiry itself is
    // due.
    Doc().Periodic().nextSessionExpiry = Doc().NowSeconds() + 1;
    Doc().DoPeriodicWork();
    EXPECT_FALSE(middleGone) << "not due yet";

    AdvanceSeconds(1);
    // The clock moved one second, which is 60 ticks. Moving each activity as far keeps the idle
    // times as they were, so the first session is still at exactly the timeout.
    first->lastActivityTicks += 60;
    middle->lastActivityTicks += 60;
    last->lastActivityTicks += 60;
    services_.journal.clear();
    Doc().DoPeriodicWork();

    EXPECT_TRUE(middleGone);
    ASSERT_EQ(Doc().WebSessions().size(), 2u);
    // Compared by address: both neighbours are the same objects as before and in the same order.
    EXPECT_EQ(Doc().WebSessions()[0].get(), first);
    EXPECT_EQ(Doc().WebSessions()[1].get(), last);
    const std::string name = "session " + std::to_string(daveId);
    // The user record is saved while the session still exists, and only then is the session
    // deleted.
    EXPECT_EQ(services_.journal, (fakes::Journal{name + ": SaveUserRecord", name + ": deleted"}));

    uint32_t stamp = 0;
    // The clock has not moved since the tick, so the present time is exactly the stamp the logout
    // must carry.
    GetNowSeconds(&stamp, Clock());
    EXPECT_EQ(StoredLastLogout(daveId), stamp);
    EXPECT_EQ(StoredLastLogout(carlId_), 0u);
    EXPECT_EQ(StoredLastLogout(erinId), 0u);
    EXPECT_EQ(Doc().Periodic().nextSessionExpiry, Doc().NowSeconds() + 60);
    EXPECT_TRUE(services_.mail.folderImports.empty());
    EXPECT_TRUE(services_.mail.mailImports.empty());
}

TEST_F(DocPeriodicTest, EndingASessionStoresAndPostsItsLogoutOnce) {
    MakeProject(1);
    CDBDoc& bob = OtherStation("bob");
    FakeWebSession* session = AddSession(carlId_);
    const uint32_t messages = NextMessageId();
    AdvanceSeconds(100);

    // A session the document does not hold is left alone.
    FakeWebSession stranger(carlId_);
    // The stranger has carl's user id, like the session the document holds, so a match by user
    // alone would end the wrong one.
    Doc().EndWebSession(&stranger);
    EXPECT_EQ(stranger.saveUserRecordCalls, 0);
    EXPECT_EQ(NextMessageId(), messages);

    bool gone = false;
    session->destroyed = &gone;
    Doc().EndWebSession(session);
    EXPECT_TRUE(gone);
    EXPECT_TRUE(Doc().WebSessions().empty());
    // One message for the whole ending, although both the session and its user's record are
    // concerned.
    EXPECT_EQ(NextMessageId(), messages + 1);

    UserMessage message;
    ASSERT_EQ(bob.GetRecordStore()->GetNextUserMessage(message), dbNoError);
    EXPECT_EQ(message.kind, kRecordChangedMessage);
    // The sender is the user logged in at this station, not carl, whose session ended.
    EXPECT_EQ(message.sender, Doc().GetCurrentUserId());
    EXPECT_EQ(message.data, RecordData(kUser, carlId_));
    EXPECT_EQ(bob.GetRecordStore()->GetNextUserMessage(message), dbNoMessage);
    EXPECT_NE(StoredLastLogout(carlId_), 0u);
}

// ---- Fennick files -------------------------------------------------------------------------------

TEST_F(DocPeriodicTest, TheFennickCountIsShownAndSoundedForOneOrMore) {
    struct Case {
        int32_t added;
        const char* text;
        std::vector<int> sounds;
    };
    const Case cases[] = {
        {0, "No Fennick files were found.", {}},
        {1, "1 Fennick file was added to the defect list.", {128}},
        {2, "2 Fennick files were added to the defect list.", {128}},
    };
    MakeProject(0);
    preferences_.SetFennickSourcePath(dir_.Path());
    preferences_.SetFennickTargetPath(dir_.File("done"));
    preferences_.FennickAfterImport = 2;
    Doc().Periodic().fennickCheckInterval = 60;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.added);
        // What the fakes recorded is cleared in each round, so the comparisons see only this case.
        services_.shell.statusTexts.clear();
        services_.mail.folderImports.clear();
        sound_.played.clear();
        services_.mail.folderImportAnswer = c.added;
        // Moves the clock on so that the due time expected below differs from the last case's and
        // must have been set again.
        AdvanceSeconds(7);
        // Called directly and not by a tick, so it looks whether or not a check is due, and still
        // puts the next one an interval ahead.
        Doc().OnLookForFennickFiles();

        EXPECT_EQ(services_.shell.statusTexts,
                  (std::vector<std::string>{"Looking for new Fennick files...", c.text}));
        EXPECT_EQ(sound_.played, c.sounds);
        ASSERT_EQ(services_.mail.folderImports.size(), 1u);
        EXPECT_EQ(services_.mail.folderImports[0].sourceFolder, dir_.Path());
        EXPECT_EQ(services_.mail.folderImports[0].destinationFolder, dir_.File("done"));
        EXPECT_EQ(services_.mail.folderImports[0].afterImport, 2);
        EXPECT_EQ(Doc().Periodic().nextFennickCheck, Doc().NowSeconds() + 60);
    }
}

TEST_F(DocPeriodicTest, TheFennickCheckRunsWhenDueAndNeverWithoutAnInterval) {
    MakeProject(0);
    preferences_.SetFennickSourcePath(dir_.Path());
    AdvanceSeconds(1);

    Doc().Periodic().fennickCheckInterval = -1;
    // The check is long due here, so only the interval of -1 keeps it from running.
    Doc().Periodic().nextFennickCheck = 0;
    Doc().DoPeriodicWork();
    EXPECT_TRUE(services_.mail.folderImports.empty());

    Doc().Periodic().fennickCheckInterval = 30;
    // The due time is still 0, so the first tick with an interval looks at once.
    Doc().DoPeriodicWork();
    EXPECT_EQ(services_.mail.folderImports.size(), 1u);
    // 29 seconds fall one short of the interval; the next second makes the full 30, and that is
    // enough.
    AdvanceSeconds(29);
    Doc().DoPeriodicWork();
    EXPECT_EQ(services_.mail.folderImports.size(), 1u);
    AdvanceSeconds(1);
    Doc().DoPeriodicWork();
    EXPECT_EQ(services_.mail.folderImports.size(), 2u);
}

// Without a folder to look in nothing is imported: an empty name would be the working folder.
TEST_F(DocPeriodicTest, WithoutAFennickFolderNothingIsImported) {
    MakeProject(0);
    services_.shell.statusTexts.clear();
    // If an import did run, this answer would show as 3 files in the status bar and play a sound.
    services_.mail.folderImportAnswer = 3;
    Doc().OnLookForFennickFiles();
    EXPECT_TRUE(services_.mail.folderImports.empty());
    // The status bar shows the same two texts as for a folder in which nothing was found.
    EXPECT_EQ(services_.shell.statusTexts,
              (std::vector<std::string>{"Looking for new Fennick files...",
                                        "No Fennick files were found."}));
    EXPECT_TRUE(sound_.played.empty());
}

}  // namespace

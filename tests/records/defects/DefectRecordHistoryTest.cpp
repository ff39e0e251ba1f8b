// The defect record's copies, its history and its reported-by entries, and merging two defects.
#include "records/defects/DefectRecord.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DefectTestSupport.h"

namespace {

using namespace defecttest;

// Dates in these tests are uint32_t counts of seconds, so day 100 is 100 * 86,400 = 8,640,000.
// Writing dates as multiples of kDay keeps their order easy to see.
constexpr uint32_t kDay = 86400;

// Adds a ready-made history to the base fixture. The tests read the events back with Types to
// check their order, and read the workflow to check what the events left in the defect's own
// fields.
class DefectRecordHistoryTest : public DefectTest {
protected:
    // A defect assigned, fixed, estimated and released, on days 100 to 103.
    std::unique_ptr<CDefectRecord> WithHistory() {
        auto defect = std::make_unique<CDefectRecord>(&document);
        defect->AddEvent(std::make_unique<CAssignEvent>(7, 100 * kDay, "take it"));
        // This event alone makes the state kStateFixed, and it gives the fixed version "4.1".
        // Tests that detach, delete or clear the history look for both to be gone.
        defect->AddEvent(std::make_unique<CFixEvent>(3, 101 * kDay, "done", 2.5, 1, 1, 12, "4.1"));
        // The estimate has a version of its own, "4.2", so a test can tell it from the "4.1" that
        // the fix and the release notes share.
        defect->AddEvent(
            std::make_unique<CEstimateEvent>(3, 102 * kDay, "", 4.0, 110 * kDay, "4.2"));
        defect->AddEvent(std::make_unique<CReleaseNotesEvent>(8, 103 * kDay, "Out now", "4.1"));
        return defect;
    }

    static std::vector<int> Types(const CDefectRecord& defect) {
        std::vector<int> types;
        // Events are numbered from 1, so the loop includes the count itself. GetEvent gives null
        // for 0 and for count + 1, and the result is used here without a check.
        for (uint32_t n = 1; n <= defect.GetEventCount(); ++n) {
            types.push_back(defect.GetEvent(n)->GetType());
        }
        return types;
    }
};

// A clone must be deep. Every entry, event and attachment is compared by pointer, which must
// differ, and the entries and events by serial, which must be the same.
TEST_F(DefectRecordHistoryTest, ACloneMatchesItsSourceEntryByEntryAndEventByEvent) {
    std::unique_ptr<CDefectRecord> source = GoldenDefect(&document);
    // The source now has two entries and three events. The first entry is the one with an
    // attachment, which is compared by pointer further down.
    source->AddReportedByEntry(std::make_unique<CReportedByEntry>(&document));
    source->AddEvent(std::make_unique<CCommentEvent>(8, 0xBC1B7C80, "same day as the fix"));
    source->SetId(5);

    std::unique_ptr<CDefectRecord> copy = source->Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Owner(), &document);
    ASSERT_EQ(copy->GetReportedByCount(), 2);
    for (uint32_t n = 1; n <= 2; ++n) {
        EXPECT_NE(copy->GetReportedByEntry(n), source->GetReportedByEntry(n));
        EXPECT_EQ(copy->GetReportedByEntry(n)->GetSerial(),
                  source->GetReportedByEntry(n)->GetSerial());
    }
    EXPECT_NE(copy->GetReportedByEntry(1)->GetAttachment(1),
              source->GetReportedByEntry(1)->GetAttachment(1));
    ASSERT_EQ(copy->GetEventCount(), 3u);
    for (uint32_t n = 1; n <= 3; ++n) {
        EXPECT_NE(copy->GetEvent(n), source->GetEvent(n));
        EXPECT_EQ(copy->GetEvent(n)->GetSerial(), source->GetEvent(n)->GetSerial());
        EXPECT_EQ(copy->GetEvent(n)->GetType(), source->GetEvent(n)->GetType());
    }
    // Comparing the written bytes covers whatever the stream holds beyond the serials and types
    // checked above.
    EXPECT_EQ(WriteDefect(*copy), WriteDefect(*source));
    EXPECT_TRUE(Messages().empty());
}

// Detaching hands the events over and puts the workflow back to its unset values. Adding the same
// events in the same order must rebuild the workflow and the written stream exactly.
TEST_F(DefectRecordHistoryTest, DetachedEventsComeOutInOrderAndAddedBackRestoreTheDefect) {
    std::unique_ptr<CDefectRecord> defect = WithHistory();
    // Taken before the events leave, since this is what the rebuilt defect is compared with at the
    // end.
    const std::vector<uint8_t> before = WriteDefect(*defect);
    const std::vector<int> order = Types(*defect);
    ASSERT_NE(defect->GetWorkflow().releaseNotes, nullptr);

    std::vector<std::unique_ptr<CDefectEvent>> events = defect->DetachAllEvents();
    EXPECT_EQ(defect->GetEventCount(), 0u);
    ASSERT_EQ(events.size(), order.size());
    for (size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i]->GetType(), order[i]);
    // The workflow is held by reference, so these lines read the defect's live fields. Hours not
    // given are -1.0 and not 0, which keeps them apart from a fix that took no time.
    const DefectWorkflow& cleared = defect->GetWorkflow();
    EXPECT_EQ(cleared.releaseNotes, nullptr);
    EXPECT_EQ(cleared.fixedBy, 0u);
    EXPECT_EQ(cleared.hoursToFix, -1.0);
    EXPECT_EQ(cleared.estimatedVersion, "");
    EXPECT_EQ(defect->GetResolution(), 0u);
    EXPECT_EQ(defect->GetState(), kStateOpen);

    // The raw pointer is taken while the vector still owns the event. Moving the unique_ptr passes
    // on ownership but leaves the object where it is, so the pointer stays good after the loop.
    const CDefectEvent* release = events.back().get();
    for (auto& event : events) defect->AddEvent(std::move(event));
    EXPECT_EQ(Types(*defect), order);
    EXPECT_EQ(defect->GetState(), kStateFixed);
    // Equal pointers show that the defect keeps the very event it was given, and that the workflow
    // refers to that event's notes without copying them.
    EXPECT_EQ(defect->GetWorkflow().releaseNotes, release->GetNotes());
    EXPECT_EQ(WriteDefect(*defect), before);
}

// The workflow's releaseNotes points into the release notes event. Once that event is deleted the
// pointer would dangle, so it has to become null together with the released date.
TEST_F(DefectRecordHistoryTest, DeletingEveryEventLeavesNoReleaseNotesBehind) {
    std::unique_ptr<CDefectRecord> defect = WithHistory();
    defect->DeleteAllEvents();
    EXPECT_EQ(defect->GetEventCount(), 0u);
    EXPECT_EQ(defect->GetWorkflow().releaseNotes, nullptr);
    EXPECT_EQ(defect->GetWorkflow().released, 0);
    EXPECT_EQ(defect->GetState(), kStateOpen);
}

// The workflow's versions read the texts of the events (or the defect's own set ones) that set
// them: they must follow the history, survive the events handed out or a clone's source deleted,
// and a version set on its own must stay until the history sets it again.
TEST_F(DefectRecordHistoryTest, WorkflowVersionsFollowTheHistoryAndOutliveWhatIsGone) {
    auto defect = std::make_unique<CDefectRecord>(&document);
    // Both versions are set with no event behind them. The comment event that follows carries no
    // version, so adding it must leave "7.0" and "7.1" alone.
    defect->SetVersionFixed("7.0");
    defect->SetEstimatedVersion("7.1");
    defect->AddEvent(std::make_unique<CCommentEvent>(3, 100 * kDay, "note"));
    EXPECT_EQ(defect->GetVersionFixed(), "7.0");
    EXPECT_EQ(defect->GetEstimatedVersion(), "7.1");

    // A fix event does carry a version, so "8.0" replaces the "7.0" set by hand.
    defect->AddEvent(std::make_unique<CFixEvent>(3, 101 * kDay, "", 1.0, 0, 0, 0, "8.0"));
    EXPECT_EQ(defect->GetVersionFixed(), "8.0");
    // A version set by hand wins over the fix event already in the history, even when it is empty:
    // the "8.0" must not come back.
    defect->SetVersionFixed("");
    EXPECT_EQ(defect->GetVersionFixed(), "");
    defect->SetVersionFixed("9.0");
    EXPECT_EQ(defect->GetWorkflow().versionFixed, "9.0");

    std::unique_ptr<CDefectRecord> source = WithHistory();
    std::unique_ptr<CDefectRecord> copy = source->Clone();
    ASSERT_NE(copy, nullptr);
    // The events are still alive in handedOut when the source's versions are checked, so the empty
    // strings come from the source letting go of them and not from the events being destroyed.
    std::vector<std::unique_ptr<CDefectEvent>> handedOut = source->DetachAllEvents();
    EXPECT_EQ(source->GetVersionFixed(), "");
    EXPECT_EQ(source->GetVersionReleased(), "");
    // First the events go and then the source itself. From here on the copy can give its versions
    // only from events of its own.
    handedOut.clear();
    source.reset();
    EXPECT_EQ(copy->GetVersionFixed(), "4.1");
    EXPECT_EQ(copy->GetEstimatedVersion(), "4.2");
    EXPECT_EQ(copy->GetVersionReleased(), "4.1");
    std::string column;
    // The column text is asked for after the source is gone as well, since it too must not reach
    // into freed text.
    ASSERT_TRUE(copy->GetFieldText(18, column, nullptr));
    EXPECT_EQ(column, "4.1");
}

// ClearEventFields resets only the fields copied from the events. All four events stay, yet the
// state is open again, so the state follows those fields and is not worked out from the history
// each time.
TEST_F(DefectRecordHistoryTest, ClearingTheEventFieldsKeepsTheEventsAndDropsTheEstimate) {
    std::unique_ptr<CDefectRecord> defect = WithHistory();
    // Makes sure the estimate was there to begin with; otherwise the empty version below would
    // prove nothing.
    ASSERT_EQ(defect->GetWorkflow().estimatedVersion, "4.2");
    defect->ClearEventFields();
    EXPECT_EQ(defect->GetEventCount(), 4u);
    const DefectWorkflow& workflow = defect->GetWorkflow();
    EXPECT_EQ(workflow.estimatedVersion, "");
    EXPECT_EQ(workflow.estimatedHours, -1.0);
    EXPECT_EQ(workflow.estimatedBy, 0u);
    EXPECT_EQ(workflow.releaseNotes, nullptr);
    EXPECT_EQ(workflow.versionFixed, "");
    EXPECT_EQ(defect->GetState(), kStateOpen);
}

TEST_F(DefectRecordHistoryTest, EventsAndTheirDates) {
    CDefectRecord defect(&document);
    defect.SetDateFound(50 * kDay);
    // With no events, the last event date falls back to the date found.
    EXPECT_EQ(defect.GetLastEventDate(), 50 * kDay);
    // A null event is ignored, so the history has no empty slots for a later loop to trip over.
    defect.AddEvent(nullptr);
    EXPECT_EQ(defect.GetEventCount(), 0u);
    defect.AddEvent(std::make_unique<CCommentEvent>(7, 60 * kDay));
    // Added last but dated earlier. The answer stays day 60, so the order of adding does not
    // decide the last event date.
    defect.AddEvent(std::make_unique<CCommentEvent>(7, 55 * kDay));
    EXPECT_EQ(defect.GetLastEventDate(), 60 * kDay);
    // With two events the valid numbers are 1 and 2. The numbers just outside, 0 and 3, give null.
    EXPECT_EQ(defect.GetEvent(0), nullptr);
    EXPECT_EQ(defect.GetEvent(3), nullptr);
    // ApplyEvent copies one event into the fields without touching the history.
    CFixEvent fix(3, 61 * kDay, "", 1.0, 0, 0, 12, "4.1");
    defect.ApplyEvent(fix);
    EXPECT_EQ(defect.GetWorkflow().fixedBy, 3u);
    EXPECT_EQ(defect.GetEventCount(), 2u);
}

// The summary mirrors entry 1 alone. The test puts a custom entry first and then removes it, so
// that the standard one moves up and the summary must change with it.
TEST_F(DefectRecordHistoryTest, TheFoundBySummaryFollowsTheFirstEntry) {
    CDefectRecord defect(&document);
    auto standard = std::make_unique<CReportedByEntry>(&document);
    standard->SetReporter(7);
    standard->SetDateFound(kDateFound);
    standard->SetVersionFound("4.1b2");
    standard->SetReproduced(3);
    standard->SetConfigurationKind(CReportedByEntry::kStandardConfiguration);
    standard->SetStandardConfiguration(9);
    auto own = std::make_unique<CReportedByEntry>(&document);
    own->SetReporter(8);
    own->SetConfigurationKind(CReportedByEntry::kCustomConfiguration);
    ASSERT_TRUE(defect.AddReportedByEntry(std::move(own)));
    ASSERT_TRUE(defect.AddReportedByEntry(std::move(standard)));
    defect.UpdateFoundBySummary();
    EXPECT_EQ(defect.GetFoundBySummary().foundBy, 8u);
    // Entry 1 has a custom configuration, so there is no standard one to show. The 9 of the second
    // entry must not leak in.
    EXPECT_EQ(defect.GetFoundBySummary().standardConfiguration, 0u);

    // Entries count from 1, so with two of them 0 and 3 name nothing and both calls must do
    // nothing.
    defect.RemoveReportedByEntry(0);
    defect.RemoveReportedByEntry(3);
    EXPECT_EQ(defect.GetReportedByCount(), 2);
    defect.RemoveReportedByEntry(1);
    defect.UpdateFoundBySummary();
    const FoundBySummary& found = defect.GetFoundBySummary();
    EXPECT_EQ(found.foundBy, 7u);
    EXPECT_EQ(found.dateFound, kDateFound);
    EXPECT_EQ(found.versionFound, "4.1b2");
    EXPECT_EQ(found.reproducibility, 3u);
    EXPECT_EQ(found.standardConfiguration, 9u);

    // With no entries left, the summary must go back to its unset values and not keep those of
    // reporter 7.
    defect.RemoveAllReportedByEntries();
    defect.UpdateFoundBySummary();
    EXPECT_EQ(defect.GetReportedByEntry(1), nullptr);
    EXPECT_EQ(defect.GetFoundBySummary().foundBy, 0u);
    EXPECT_EQ(defect.GetFoundBySummary().dateFound, kDateNotSet);
    EXPECT_EQ(defect.GetFoundBySummary().versionFound, "");
}

TEST_F(DefectRecordHistoryTest, A257thEntryIsRefusedAndStaysTheCallers) {
    CDefectRecord defect(&document);
    for (size_t i = 0; i < kMaxReportedByEntries; ++i) {
        ASSERT_TRUE(defect.AddReportedByEntry(std::make_unique<CReportedByEntry>(&document)));
    }
    auto extra = std::make_unique<CReportedByEntry>(&document);
    // std::move is only a cast. The entry leaves extra only if the defect accepts it, so after a
    // refusal the caller still owns it and can use it. A parameter taken by value would have
    // emptied extra.
    EXPECT_FALSE(defect.AddReportedByEntry(std::move(extra)));
    EXPECT_NE(extra, nullptr);
    EXPECT_EQ(defect.GetReportedByCount(), kMaxReportedByEntries);
    std::unique_ptr<CReportedByEntry> none;
    // A null entry is refused by the return value, where AddEvent passes over a null event
    // silently.
    EXPECT_FALSE(defect.AddReportedByEntry(std::move(none)));
    // What the defect holds, it writes and reads back.
    EXPECT_EQ(ReadDefect(WriteDefect(defect))->GetReportedByCount(), kMaxReportedByEntries);
    EXPECT_TRUE(Messages().empty());
}

// ---- Merging ----------------------------------------------------------------------------------

class DefectRecordMergeTest : public DefectTest {};

// Six fields share one rule, so each is run through the same six cases by way of pointers to its
// getter and setter.
TEST_F(DefectRecordMergeTest, PickListValuesTakeTheSmallerIdAndReportTheConflict) {
    using Get = uint32_t (CDefectRecord::*)() const;
    using Set = void (CDefectRecord::*)(uint32_t);
    const struct {
        const char* name;
        Get get;
        Set set;
    } fields[] = {
        {"type", &CDefectRecord::GetType, &CDefectRecord::SetType},
        {"priority", &CDefectRecord::GetPriority, &CDefectRecord::SetPriority},
        {"product", &CDefectRecord::GetProduct, &CDefectRecord::SetProduct},
        {"component", &CDefectRecord::GetComponent, &CDefectRecord::SetComponent},
        {"disposition", &CDefectRecord::GetDisposition, &CDefectRecord::SetDisposition},
        {"severity", &CDefectRecord::GetSeverity, &CDefectRecord::SetSeverity},
    };
    // Zero means not set, and otherwise the smaller id wins whichever side holds it: 3 into 5 and
    // 5 into 3 both give 3. Note the uneven report: theirs being 0 agrees, while filling my 0 with
    // their 5 counts as a difference.
    const struct {
        uint32_t mine, theirs, merged;
        bool agreed;
    } cases[] = {{5, 3, 3, false}, {3, 5, 3, false}, {5, 0, 5, true},
                 {0, 5, 5, false}, {5, 5, 5, true},  {0, 0, 0, true}};
    for (const auto& field : fields) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(field.name) + " " + std::to_string(c.theirs) + " into " +
                         std::to_string(c.mine));
            // New defects for each case, since MergeDefect changes mine and a value left over
            // would spoil the next one.
            CDefectRecord mine(&document);
            CDefectRecord theirs(&document);
            (mine.*field.set)(c.mine);
            (theirs.*field.set)(c.theirs);
            EXPECT_EQ(mine.MergeDefect(theirs), c.agreed);
            EXPECT_EQ((mine.*field.get)(), c.merged);
        }
    }
    // The resolution is not merged.
    CDefectRecord mine(&document);
    CDefectRecord theirs(&document);
    theirs.SetResolution(4);
    EXPECT_TRUE(mine.MergeDefect(theirs));
    EXPECT_EQ(mine.GetResolution(), 0u);
}

TEST_F(DefectRecordMergeTest, ReferencesFillAnEmptyOneAndConflictWhenTheyDiffer) {
    // Reference texts are compared without regard to case, and my spelling stays: "REF-1" into
    // "ref-1" agrees and leaves "ref-1". On a real difference mine is kept too. Unlike a pick list
    // value, filling an empty reference is no conflict.
    const struct {
        const char* mine;
        const char* theirs;
        const char* merged;
        bool agreed;
    } cases[] = {{"", "REF-2", "REF-2", true},
                 {"REF-1", "", "REF-1", true},
                 {"ref-1", "REF-1", "ref-1", true},
                 {"REF-1", "REF-2", "REF-1", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.theirs) + " into " + c.mine);
        CDefectRecord mine(&document);
        CDefectRecord theirs(&document);
        mine.SetReference(c.mine);
        theirs.SetReference(c.theirs);
        EXPECT_EQ(mine.MergeDefect(theirs), c.agreed);
        EXPECT_EQ(mine.GetReference(), c.merged);
    }
}

TEST_F(DefectRecordMergeTest, AnEarlierDateEnteredTakesItsEnteringUserOnlyWhenThatUserExists) {
    // The earlier date wins, and an unset date loses to any set one. Taking their date reports a
    // conflict, even where mine was not set. Keeping mine reports none.
    const struct {
        const char* name;
        uint32_t myDate, theirDate, theirUser;
        uint32_t date, user;
        bool agreed;
    } cases[] = {
        {"earlier, user 7 exists", 200, 100, 7, 100, 7, false},
        {"earlier, user 99 is missing", 200, 100, 99, 100, 8, false},
        {"mine not set", kDateNotSet, 300, 7, 300, 7, false},
        {"theirs later", 200, 300, 7, 200, 8, true},
        {"theirs not set", 200, kDateNotSet, 7, 200, 8, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDefectRecord mine(&document);
        CDefectRecord theirs(&document);
        mine.SetDateEntered(c.myDate);
        // User 8 is the one to fall back on. With their date 100 and the missing user 99, the date
        // becomes 100 but the entering user stays 8.
        mine.SetEnteredBy(8);
        theirs.SetDateEntered(c.theirDate);
        theirs.SetEnteredBy(c.theirUser);
        EXPECT_EQ(mine.MergeDefect(theirs), c.agreed);
        EXPECT_EQ(mine.GetDateEntered(), c.date);
        EXPECT_EQ(mine.GetEnteredBy(), c.user);
    }
}

TEST_F(DefectRecordMergeTest, WorkaroundsJoinWithACarriageReturnCutAtACharacterBoundary) {
    CDefectRecord mine(&document);
    CDefectRecord theirs(&document);
    mine.SetWorkaround("Use Save As");
    theirs.SetWorkaround("Save twice");
    EXPECT_TRUE(mine.MergeDefect(theirs));
    EXPECT_STREQ(mine.GetWorkaround().GetText(), "Use Save As\rSave twice");

    // An empty workaround must add nothing, not even the separating carriage return.
    CDefectRecord empty(&document);
    EXPECT_TRUE(mine.MergeDefect(empty));
    EXPECT_STREQ(mine.GetWorkaround().GetText(), "Use Save As\rSave twice");

    // 32,765 bytes, the CR, then a two-byte character that would end at byte 32,768.
    CDefectRecord longer(&document);
    longer.SetWorkaround(std::string(32765, 'w').c_str());
    CDefectRecord accented(&document);
    accented.SetWorkaround("\xC3\xA9t\xC3\xA9");
    EXPECT_TRUE(longer.MergeDefect(accented));
    // 32,765 and the CR make 32,766. The two-byte character would reach 32,768, one past the
    // 32,767 a text can hold, so it is dropped whole. The "t" after it is not pulled forward to
    // fill the gap.
    EXPECT_EQ(longer.GetWorkaround().GetLength(), 32766);
    EXPECT_EQ(std::string(longer.GetWorkaround().GetText()), std::string(32765, 'w') + "\r");
}

TEST_F(DefectRecordMergeTest, EventsEntriesAndUsersToNotifyAreJoined) {
    CDefectRecord mine(&document);
    mine.AddEvent(std::make_unique<CAssignEvent>(7, 100 * kDay));
    AddUser(mine.GetNotificationList(), 3);
    AddUser(mine.GetNotificationList(), 7);

    CDefectRecord theirs(&document);
    theirs.AddEvent(std::make_unique<CFixEvent>(3, 101 * kDay, "fixed", 1.5, 0, 0, 12, "4.1"));
    auto entry = std::make_unique<CReportedByEntry>(&document);
    entry->SetReporter(8);
    entry->SetDateFound(kDateFound);
    theirs.AddReportedByEntry(std::move(entry));
    // Users 7 and 3 are in my list already, so only 9 and 11 are new and the merged list has four
    // ids, not six.
    for (uint32_t user : {7, 9, 3, 11}) AddUser(theirs.GetNotificationList(), user);

    EXPECT_TRUE(mine.MergeDefect(theirs));
    ASSERT_EQ(mine.GetEventCount(), 2u);
    // The merged event is a copy with the same serial: each defect owns its own object, but both
    // stand for the same event.
    EXPECT_NE(mine.GetEvent(2), theirs.GetEvent(1));
    EXPECT_EQ(mine.GetEvent(2)->GetSerial(), theirs.GetEvent(1)->GetSerial());
    EXPECT_EQ(mine.GetState(), kStateFixed);
    EXPECT_EQ(mine.GetWorkflow().hoursToFix, 1.5);
    ASSERT_EQ(mine.GetReportedByCount(), 1);
    EXPECT_NE(mine.GetReportedByEntry(1), theirs.GetReportedByEntry(1));
    EXPECT_EQ(mine.GetReportedByEntry(1)->GetSerial(), theirs.GetReportedByEntry(1)->GetSerial());
    // Nothing here calls UpdateFoundBySummary, so MergeDefect has to refresh the summary itself
    // once it has added the entry.
    EXPECT_EQ(mine.GetFoundBySummary().foundBy, 8u);
    EXPECT_EQ(mine.GetFoundBySummary().dateFound, kDateFound);
    EXPECT_EQ(Ids(mine.GetNotificationList()), (std::vector<uint32_t>{3, 7, 9, 11}));
    // The other defect is left as it was.
    EXPECT_EQ(theirs.GetEventCount(), 1u);
    EXPECT_EQ(theirs.GetReportedByCount(), 1);
}

TEST_F(DefectRecordMergeTest, EntriesStopAtTheMostADefectHolds) {
    CDefectRecord mine(&document);
    // 255 entries leave room for one more. Of the two merged in, reporter 21 becomes entry 256 and
    // reporter 22 is left out, which makes the merge report false.
    for (int i = 0; i < 255; ++i) {
        ASSERT_TRUE(mine.AddReportedByEntry(std::make_unique<CReportedByEntry>(&document)));
    }
    CDefectRecord theirs(&document);
    for (uint32_t reporter : {21, 22}) {
        auto entry = std::make_unique<CReportedByEntry>(&document);
        entry->SetReporter(reporter);
        theirs.AddReportedByEntry(std::move(entry));
    }
    AddUser(theirs.GetNotificationList(), 5);
    EXPECT_FALSE(mine.MergeDefect(theirs));
    EXPECT_EQ(mine.GetReportedByCount(), 256);
    EXPECT_EQ(mine.GetReportedByEntry(256)->GetReporter(), 21u);
    // The users to notify are still joined, so running out of room for entries must not end the
    // merge early.
    EXPECT_EQ(Ids(mine.GetNotificationList()), std::vector<uint32_t>{5});
}

// Here the source list grows while it is being copied. The copying has to stop at the count it
// started with, or it would go on to copy its own copies; one event must become exactly two.
TEST_F(DefectRecordMergeTest, ADefectMergedIntoItselfCopiesItsHistoryOnce) {
    CDefectRecord defect(&document);
    defect.AddEvent(std::make_unique<CCommentEvent>(7, 100 * kDay, "once"));
    defect.AddReportedByEntry(std::make_unique<CReportedByEntry>(&document));
    AddUser(defect.GetNotificationList(), 3);
    EXPECT_TRUE(defect.MergeDefect(defect));
    EXPECT_EQ(defect.GetEventCount(), 2u);
    EXPECT_EQ(defect.GetReportedByCount(), 2);
    EXPECT_EQ(Ids(defect.GetNotificationList()), std::vector<uint32_t>{3});
}

}  // namespace

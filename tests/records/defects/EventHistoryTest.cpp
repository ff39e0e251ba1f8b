/*
 * Tests how a defect's events are ordered and how the workflow fields are derived from that order.
 * The fixture owns each event, lets the event list choose its place, then has the workflow rebuild
 * its fields from the whole list. Dated events sort by calendar day and, within a day, by creation
 * order; rank matters only when an undated event is placed. Because events are applied in list
 * order, a wrong position shows up as a wrong assignee, and several tests check both. A few tests
 * build their own list or apply a single event directly, to start from a chosen state.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fakes/FakeDBDoc.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectEventList.h"

namespace {

constexpr uint32_t kSecondsPerDay = 86400;

// Noon of day n (seconds since 1904), or another hour of that day.
uint32_t Day(uint32_t n, uint32_t hour = 12) {
    // The hour changes the timestamp but not the day: Day(5, 1) is 435600 and Day(5, 23) is
    // 514800, and both divide by 86400 to 5. That lets a test vary creation order and time of day
    // separately.
    return n * kSecondsPerDay + hour * 3600;
}

// A defect's history as the defect keeps it: the events (owned here), their list and the
// workflow fields rebuilt after every addition.
class EventHistoryTest : public ::testing::Test {
protected:
    // Adds event as the defect does: placed in the list, then every field rebuilt.
    template <class Event>
    Event* Add(std::unique_ptr<Event> event) {
        // Taken before the move, since event is empty afterwards.
        Event* raw = event.get();
        // The list is given only a raw pointer, so the event has to be kept here. Growth of the
        // vector moves the unique_ptrs but not the events, so earlier pointers stay valid.
        owned_.push_back(std::move(event));
        events_.PlaceEvent(raw);
        // A full rebuild is needed because the new event may have landed in the middle of the
        // list; applying it on top of the current fields would treat it as the last one.
        workflow_.RebuildWorkflow(events_, &document_);
        return raw;
    }
    CAssignEvent* Assign(uint32_t user, uint32_t date) {
        return Add(std::make_unique<CAssignEvent>(user, date));
    }
    CFixEvent* Fix(uint32_t user, uint32_t date, double hours = kHoursNotGiven) {
        // The fixed arguments set affects documentation to 1, the resolution to 33 and the version
        // to "4.1", which the reopening test looks for afterwards.
        return Add(std::make_unique<CFixEvent>(user, date, "fixed", hours, 1, 0, 33, "4.1"));
    }
    CCommentEvent* Comment(uint32_t user, uint32_t date) {
        return Add(std::make_unique<CCommentEvent>(user, date, "a comment"));
    }

    // The events' types in list order.
    std::vector<int> Types() const {
        std::vector<int> types;
        // List positions run from 1 to Count(), not from 0.
        for (uint32_t i = 1; i <= events_.Count(); ++i) {
            types.push_back(events_.GetEvent(i)->GetType());
        }
        return types;
    }

    fakes::FakeDBDoc document_;
    // Declared before the list and the workflow so that it is destroyed after them; both hold
    // pointers into these events.
    std::vector<std::unique_ptr<CDefectEvent>> owned_;
    CDefectEventList events_;
    DefectWorkflow workflow_;
};

// Ranks do not follow the type numbers: type 8 ranks 3 and type 7 ranks 4, ahead of type 3 with
// rank 5. Any type outside 0 to 9, negative ones included, gets 10 and so sorts behind every known
// kind.
TEST_F(EventHistoryTest, RanksEveryKindAndPutsUnknownTypesLast) {
    const struct {
        int16_t type;
        int16_t rank;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 5}, {4, 6}, {5, 7}, {6, 8}, {7, 4}, {8, 3}, {9, 9},
                 {10, 10}, {-1, 10}, {0x7FFF, 10}, {-0x8000, 10}};
    for (const auto& c : cases) EXPECT_EQ(EventTypeRank(c.type), c.rank) << "type " << c.type;
}

// The fix stays ahead of the assignment on day 9 although an assignment ranks lower, so rank plays
// no part between dated events.
TEST_F(EventHistoryTest, SortsByDayAndKeepsTheCreationOrderWithinADay) {
    Comment(1, Day(10));
    Fix(2, Day(9));
    Assign(3, Day(9));
    EXPECT_EQ(Types(), (std::vector<int>{kEventFix, kEventAssign, kEventComment}));
}

TEST_F(EventHistoryTest, ANewEventGoesBehindItsDayWhateverItsTimeOfDay) {
    Comment(1, Day(5, 23));
    Assign(2, Day(5, 1));   // made later, earlier in the day: still behind
    Fix(3, Day(4, 23));     // an earlier day goes in front
    Assign(4, Day(6, 0));   // a later day goes to the end
    ASSERT_EQ(events_.Count(), 4u);
    EXPECT_EQ(events_.GetEvent(1)->GetUser(), 3u);
    EXPECT_EQ(events_.GetEvent(2)->GetUser(), 1u);
    EXPECT_EQ(events_.GetEvent(3)->GetUser(), 2u);
    EXPECT_EQ(events_.GetEvent(4)->GetUser(), 4u);
}

TEST_F(EventHistoryTest, AnUndatedEventGoesBeforeTheFirstEventOfHigherRank) {
    Assign(1, Day(1));
    Fix(1, Day(2));
    Comment(1, Day(3));
    auto estimate = std::make_unique<CEstimateEvent>(1, kDateNotSet, nullptr, 4.0, kDateNotSet, "");
    // The scan passes the assignment and stops at the fix, the first event of higher rank, so the
    // estimate lands second.
    Add(std::move(estimate));
    EXPECT_EQ(Types(), (std::vector<int>{kEventAssign, kEventEstimate, kEventFix, kEventComment}));
}

TEST_F(EventHistoryTest, AnUndatedEventStandsOnTheDayOfTheDatedEventBeforeIt) {
    // Without a dated event before it, an undated one stands before every day: a dated event
    // goes behind it whatever its kind.
    Add(std::make_unique<CCloseEvent>(1, kDateNotSet, nullptr, 0));
    Comment(1, Day(1));
    Add(std::make_unique<CReleaseNotesEvent>(1, Day(1), nullptr, ""));
    EXPECT_EQ(Types(), (std::vector<int>{kEventClose, kEventComment, kEventReleaseNotes}));

    // A new undated event still goes by rank: the fix (5) before the close (7).
    Add(std::make_unique<CFixEvent>(2, kDateNotSet, "", kHoursNotGiven, 0, 0, 0, ""));
    EXPECT_EQ(Types(), (std::vector<int>{kEventFix, kEventClose, kEventComment, kEventReleaseNotes}));
}

TEST_F(EventHistoryTest, AnUndatedEventBehindADatedOneTakesItsDay) {
    Assign(1, Day(3));
    Add(std::make_unique<CFixEvent>(2, kDateNotSet, "", kHoursNotGiven, 0, 0, 0, ""));
    Comment(3, Day(4));
    Assign(4, Day(2));  // an earlier day: in front of the assignment and the fix on day 3
    Assign(5, Day(3));  // made later on day 3: behind the fix, so it takes effect
    ASSERT_EQ(events_.Count(), 5u);
    // User 4 goes in front by day and user 5 behind the undated fix of user 2, which counts as day
    // 3. The assignment to 5 is therefore applied after the fix, and it changes the assignee
    // without taking the state back from fixed.
    const uint32_t users[] = {4, 1, 2, 5, 3};
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(events_.GetEvent(i + 1)->GetUser(), users[i]);
    EXPECT_EQ(workflow_.assignedTo, 5u);
    EXPECT_EQ(workflow_.state, kStateFixed);
}

TEST_F(EventHistoryTest, PlacingNoEventChangesNothing) {
    Comment(1, Day(1));
    EXPECT_EQ(events_.PlaceEvent(nullptr), 0u);
    EXPECT_EQ(events_.Count(), 1u);
}

// Zero and negative hours are skipped, so 2.5, 0 and -1 give 2.5. When no fix has positive hours
// the total is kHoursNotGiven rather than 0.
TEST_F(EventHistoryTest, HoursToFixAddUpThePositiveHoursOfEveryFix) {
    const struct {
        std::vector<double> hours;
        double expected;
    } cases[] = {
        {{2.5, 1.0}, 3.5},
        {{2.5, 0.0, -1.0}, 2.5},
        {{0.0}, kHoursNotGiven},
        {{-1.0}, kHoursNotGiven},
        {{}, kHoursNotGiven},
    };
    for (const auto& c : cases) {
        CDefectEventList events;
        std::vector<std::unique_ptr<CFixEvent>> fixes;
        DefectWorkflow workflow;
        for (size_t i = 0; i < c.hours.size(); ++i) {
            fixes.push_back(
                std::make_unique<CFixEvent>(1, Day(1 + i), nullptr, c.hours[i], 0, 0, 0, ""));
            events.PlaceEvent(fixes.back().get());
            // Rebuilding after each fix also proves that a rebuild starts from nothing: with 2.5
            // and 1.0, a total carried over would reach 6.0 instead of 3.5. The row without fixes
            // never gets here and checks the value of a new workflow.
            workflow.RebuildWorkflow(events, &document_);
        }
        EXPECT_DOUBLE_EQ(workflow.hoursToFix, c.expected) << c.hours.size() << " fixes";
    }
}

TEST_F(EventHistoryTest, AReopeningUndoesTheFixButKeepsItsHoursAndTheLastAssignee) {
    Assign(8, Day(1));
    Fix(2, Day(2), 3.0);
    Add(std::make_unique<CReopenEvent>(4, Day(3)));

    EXPECT_EQ(workflow_.state, kStateReopened);
    EXPECT_EQ(workflow_.assignedTo, 0u);
    EXPECT_EQ(workflow_.dateAssigned, kDateNotSet);
    EXPECT_EQ(workflow_.fixedBy, 0u);
    EXPECT_EQ(workflow_.dateFixed, kDateNotSet);
    EXPECT_EQ(workflow_.resolution, 0u);
    EXPECT_DOUBLE_EQ(workflow_.hoursToFix, 3.0);
    EXPECT_EQ(workflow_.versionFixed, "4.1");
    EXPECT_EQ(workflow_.affectsDocumentation, 1);

    // The derived state answers differently from the workflow on purpose: it still names user 8,
    // the last assignee, while workflow_.assignedTo is 0. The two cannot be swapped for each
    // other.
    const DerivedDefectState derived = events_.DeriveDefectState();
    EXPECT_EQ(derived.state, kStateReopened);
    EXPECT_EQ(derived.assignedTo, 8u);
}

// Only a plain pass closes the defect, with the verifier as closer and the verification date as
// closing date. A pass that leaves the customer to verify keeps the state fixed, yet verifiedBy is
// recorded for all three results.
TEST_F(EventHistoryTest, AVerificationSetsTheStateByItsResult) {
    const struct {
        uint8_t result;
        DefectState state;
        uint32_t closedBy;
    } cases[] = {
        {kVerifyFailed, kStateFailedVerification, 0},
        {kVerifyPassed, kStatePassedVerification, 5},
        {kVerifyPassedCustomerToVerify, kStateFixed, 0},
    };
    for (const auto& c : cases) {
        CFixEvent fix(2, Day(1), nullptr, kHoursNotGiven, 0, 0, 0, "");
        CVerifyEvent verify(5, Day(2), nullptr, c.result);
        CDefectEventList events;
        events.PlaceEvent(&fix);
        events.PlaceEvent(&verify);
        DefectWorkflow workflow;
        workflow.RebuildWorkflow(events, &document_);
        EXPECT_EQ(workflow.state, c.state) << "result " << int(c.result);
        EXPECT_EQ(workflow.verifiedBy, 5u);
        EXPECT_EQ(workflow.closedBy, c.closedBy) << "result " << int(c.result);
        EXPECT_EQ(workflow.dateClosed, c.closedBy != 0 ? Day(2) : kDateNotSet);
    }
}

// A fix clears the assignee, so the order decides the outcome. Sorted by time, the 9:00 assignment
// would come before the 15:00 fix and assignedTo would end as 0 instead of 8.
TEST_F(EventHistoryTest, AFixMadeBeforeASameDayAssignIsAppliedFirst) {
    Fix(2, Day(3, 15));
    Assign(8, Day(3, 9));
    EXPECT_EQ(Types(), (std::vector<int>{kEventFix, kEventAssign}));
    EXPECT_EQ(workflow_.state, kStateFixed);
    EXPECT_EQ(workflow_.assignedTo, 8u);
    EXPECT_EQ(workflow_.dateAssigned, Day(3, 9));
}

TEST_F(EventHistoryTest, AClosingSetsBothResolutionsAndUnassigns) {
    Assign(8, Day(1));
    Add(std::make_unique<CCloseEvent>(3, Day(2), nullptr, 41));
    EXPECT_EQ(workflow_.state, kStateClosed);
    EXPECT_EQ(workflow_.resolution, 41u);
    EXPECT_EQ(workflow_.closeResolution, 41u);
    EXPECT_EQ(workflow_.closedBy, 3u);
    EXPECT_EQ(workflow_.dateClosed, Day(2));
    EXPECT_EQ(workflow_.assignedTo, 0u);
}

TEST_F(EventHistoryTest, AssignedToMeFollowsTheLoggedInUser) {
    const struct {
        uint32_t loggedIn;
        bool hasOwner;
        uint8_t before;
        uint32_t assignee;
        uint8_t after;
    } cases[] = {
        {7, true, 0, 7, 1},
        {7, true, 1, 8, 0},
        {0, true, 1, 8, 1},   // nobody logged in: left as it was
        {0, true, 0, 7, 0},
        {7, false, 1, 8, 1},  // no project to ask
    };
    for (const auto& c : cases) {
        fakes::FakeDBDoc document;
        document.currentUserId = c.loggedIn;
        DefectWorkflow workflow;
        workflow.assignedToMe = c.before;
        // Applies one event to the prepared workflow, so that each row's before value is what the
        // event meets. Without a user or a project to compare with, the assignee still changes but
        // the flag keeps that value.
        workflow.ApplyEvent(CAssignEvent(c.assignee, Day(1)), c.hasOwner ? &document : nullptr);
        EXPECT_EQ(workflow.assignedTo, c.assignee);
        EXPECT_EQ(workflow.assignedToMe, c.after)
            << "logged in " << c.loggedIn << ", assignee " << c.assignee;
    }
}

TEST_F(EventHistoryTest, ADefectAssignedToNobodyIsNotAssignedToMe) {
    document_.currentUserId = 7;
    Assign(7, Day(1));
    EXPECT_EQ(workflow_.assignedToMe, 1);
    // The fix unassigns the defect, and the flag has to drop along with assignedTo even though
    // user 7 is still logged in.
    Fix(7, Day(2));
    EXPECT_EQ(workflow_.assignedTo, 0u);
    EXPECT_EQ(workflow_.assignedToMe, 0);
}

TEST_F(EventHistoryTest, TheReleaseNotesPointAtTheLatestReleaseAndARebuildWithoutOneDropsThem) {
    auto* first = Add(std::make_unique<CReleaseNotesEvent>(4, Day(1), "first notes", "1.0"));
    // The workflow refers to the event's own notes, so they are usable only as long as that event
    // lives.
    EXPECT_EQ(workflow_.releaseNotes, first->GetNotes());
    auto* second = Add(std::make_unique<CReleaseNotesEvent>(5, Day(2), "second notes", "1.1"));
    EXPECT_EQ(workflow_.releaseNotes, second->GetNotes());
    EXPECT_EQ(workflow_.released, 1);
    EXPECT_EQ(workflow_.versionReleased, "1.1");
    EXPECT_EQ(workflow_.releasedBy, 5u);
    EXPECT_EQ(workflow_.dateReleased, Day(2));

    // The defect's events without the releases, added again as a window does.
    CDefectEventList remaining;
    CCommentEvent comment(1, Day(3));
    remaining.PlaceEvent(&comment);
    // The rebuild depends only on the list it is given. The release events still exist in events_,
    // but nothing of them may remain in the fields.
    workflow_.RebuildWorkflow(remaining, &document_);
    EXPECT_EQ(workflow_.released, 0);
    EXPECT_EQ(workflow_.versionReleased, "");
    EXPECT_EQ(workflow_.releasedBy, 0u);
    EXPECT_EQ(workflow_.dateReleased, kDateNotSet);
    EXPECT_EQ(workflow_.releaseNotes, nullptr);
}

TEST_F(EventHistoryTest, AnEstimateSetsItsFieldsAndClearLeavesNothingOfThem) {
    document_.currentUserId = 7;
    Assign(7, Day(1));
    Add(std::make_unique<CEstimateEvent>(6, Day(2), nullptr, 12.5, Day(30), "5.0"));
    Fix(2, Day(3), 4.0);
    // A passed verification also fills closedBy and dateClosed, so the history needs no close
    // event for Clear() to have those fields to reset.
    Add(std::make_unique<CVerifyEvent>(3, Day(4), nullptr, kVerifyPassed));
    Add(std::make_unique<CReleaseNotesEvent>(4, Day(5), "notes", "5.0"));
    EXPECT_EQ(workflow_.estimatedBy, 6u);
    EXPECT_EQ(workflow_.dateEstimated, Day(2));
    EXPECT_DOUBLE_EQ(workflow_.estimatedHours, 12.5);
    EXPECT_EQ(workflow_.estimatedCompletionDate, Day(30));
    EXPECT_EQ(workflow_.estimatedVersion, "5.0");
    EXPECT_EQ(workflow_.state, kStatePassedVerification);

    // Resets only the derived fields; the events stay in events_, and another rebuild from them
    // would fill the fields again.
    workflow_.Clear();
    EXPECT_EQ(workflow_.assignedTo, 0u);
    EXPECT_EQ(workflow_.assignedToMe, 0);
    EXPECT_EQ(workflow_.fixedBy, 0u);
    EXPECT_EQ(workflow_.dateFixed, kDateNotSet);
    EXPECT_DOUBLE_EQ(workflow_.hoursToFix, kHoursNotGiven);
    EXPECT_EQ(workflow_.versionFixed, "");
    EXPECT_EQ(workflow_.resolution, 0u);
    EXPECT_EQ(workflow_.affectsDocumentation, 0);
    EXPECT_EQ(workflow_.verifiedBy, 0u);
    EXPECT_EQ(workflow_.closedBy, 0u);
    EXPECT_EQ(workflow_.dateClosed, kDateNotSet);
    EXPECT_EQ(workflow_.estimatedBy, 0u);
    EXPECT_EQ(workflow_.dateEstimated, kDateNotSet);
    EXPECT_DOUBLE_EQ(workflow_.estimatedHours, kHoursNotGiven);
    EXPECT_EQ(workflow_.estimatedCompletionDate, kDateNotSet);
    EXPECT_EQ(workflow_.estimatedVersion, "");
    EXPECT_EQ(workflow_.released, 0);
    EXPECT_EQ(workflow_.releaseNotes, nullptr);
    EXPECT_EQ(workflow_.state, kStateOpen);
}

// A comment leaves the state alone, so open is the starting value, and the derived state and the
// workflow agree on it.
TEST_F(EventHistoryTest, AHistoryStartsOpenAndNamesNobody) {
    Comment(1, Day(1));
    const DerivedDefectState derived = events_.DeriveDefectState();
    EXPECT_EQ(derived.state, kStateOpen);
    EXPECT_EQ(derived.assignedTo, 0u);
    EXPECT_EQ(workflow_.state, kStateOpen);
}

}  // namespace

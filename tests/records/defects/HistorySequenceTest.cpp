// A defect's history is one sequence: generated tables over every short history of the
// workflow's kinds, with days and without, stored and read back, merged, and followed by an event
// of today.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DefectTestSupport.h"
#include "support/HistoryTable.h"

namespace {

using namespace defecttest;
using namespace historytable;

class HistorySequenceTest : public DefectTest {
protected:
    std::unique_ptr<CDefectRecord> Added(const std::vector<Step>& steps) {
        auto defect = std::make_unique<CDefectRecord>(&document);
        for (size_t i = 0; i < steps.size(); ++i) defect->AddEvent(Make(steps[i], i));
        return defect;
    }
    // As a file written by hand or by an older program may hold it: the steps in their sequence.
    std::unique_ptr<CDefectRecord> Stored(const std::vector<Step>& steps) {
        auto defect = std::make_unique<CDefectRecord>(&document);
        std::vector<std::unique_ptr<CDefectEvent>> events;
        for (size_t i = 0; i < steps.size(); ++i) events.push_back(Make(steps[i], i));
        defect->SetEvents(std::move(events));
        return defect;
    }
    std::unique_ptr<CDefectRecord> ReadBack(CDefectRecord& defect) {
        return ReadDefect(WriteDefect(defect));
    }

    // Stored, read, stored again and read again: each read shows what the first defect showed.
    void ExpectReadsBackAsStored(CDefectRecord& defect, const std::vector<Step>& steps) {
        const std::string shown = Shown(defect);
        std::unique_ptr<CDefectRecord> once = ReadBack(defect);
        ASSERT_EQ(Shown(*once), shown) << Describe(steps);
        std::unique_ptr<CDefectRecord> twice = ReadBack(*once);
        ASSERT_EQ(Shown(*twice), shown) << Describe(steps);
    }

    // An event of today of each kind, added to a copy of the history read from its bytes, lands
    // behind every event and does what its kind does.
    void ExpectTodayLandsLastAndTakesEffect(const std::vector<uint8_t>& bytes,
                                            const std::vector<Step>& steps, int kinds) {
        for (int kind = 0; kind < kinds; ++kind) {
            std::unique_ptr<CDefectRecord> defect = ReadDefect(bytes);
            const DefectState before = defect->GetState();
            const uint32_t count = defect->GetEventCount();
            const uint32_t today = DateOf(kToday, 9);
            defect->AddEvent(Make(kind, today, 99));
            ASSERT_EQ(defect->GetEventCount(), count + 1);
            const CDefectEvent* last = defect->GetEvent(count + 1);
            ASSERT_EQ(last->GetUser(), 99u) << Describe(steps) << "then today's " << kind;
            ASSERT_EQ(last->GetDate(), today);
            const DefectWorkflow& w = defect->GetWorkflow();
            const struct {
                DefectState state;
                uint32_t person;
            } expected[] = {
                {before, w.assignedTo}, {kStateFixed, w.fixedBy},
                {kStatePassedVerification, w.closedBy}, {kStateFailedVerification, w.verifiedBy},
                {kStateClosed, w.closedBy}, {kStateReopened, 99}, {before, 99},
            };
            ASSERT_EQ(w.state, expected[kind].state) << Describe(steps) << "then today's " << kind;
            ASSERT_EQ(expected[kind].person, 99u) << Describe(steps) << "then today's " << kind;
            if (kind == kAssign) ASSERT_EQ(w.dateAssigned, today);
        }
    }
};

// Sharded by the kind of the first event, so that the table runs in parallel.
class HistorySequenceTableTest : public HistorySequenceTest,
                                 public testing::WithParamInterface<int> {};

TEST_P(HistorySequenceTableTest, EveryHistoryReadsBackAsItWasMadeAndAnEventOfTodayLandsLast) {
    for (int length = 1; length <= 4; ++length) {
        const uint64_t count = Count(length);
        for (uint64_t n = 0; n < count; ++n) {
            const std::vector<Step> steps = Decode(n, length);
            if (steps[0].kind != GetParam()) continue;
            std::unique_ptr<CDefectRecord> defect = Added(steps);
            ExpectReadsBackAsStored(*defect, steps);
            if (HasFatalFailure()) return;
            ExpectTodayLandsLastAndTakesEffect(WriteDefect(*defect), steps,
                                               length < 4 ? kKindCount : kPass);
            if (HasFatalFailure()) return;
        }
    }
}

TEST_P(HistorySequenceTableTest, AnyStoredSequenceReadsBackAsItWasStored) {
    for (int length = 1; length <= 3; ++length) {
        const uint64_t count = Count(length);
        for (uint64_t n = 0; n < count; ++n) {
            const std::vector<Step> steps = Decode(n, length);
            if (steps[0].kind != GetParam()) continue;
            std::unique_ptr<CDefectRecord> defect = Stored(steps);
            ExpectReadsBackAsStored(*defect, steps);
            if (HasFatalFailure()) return;
            for (uint32_t i = 1; i <= defect->GetEventCount(); ++i) {
                ASSERT_EQ(defect->GetEvent(i)->GetUser(), UserAt(i - 1)) << Describe(steps);
            }
            ExpectTodayLandsLastAndTakesEffect(WriteDefect(*defect), steps, kKindCount);
            if (HasFatalFailure()) return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FirstAnAssignment, HistorySequenceTableTest, testing::Values(int(kAssign)));
INSTANTIATE_TEST_SUITE_P(FirstAFix, HistorySequenceTableTest, testing::Values(int(kFix)));
INSTANTIATE_TEST_SUITE_P(FirstAPass, HistorySequenceTableTest, testing::Values(int(kPass)));
INSTANTIATE_TEST_SUITE_P(FirstAFailure, HistorySequenceTableTest, testing::Values(int(kFail)));
INSTANTIATE_TEST_SUITE_P(FirstAClose, HistorySequenceTableTest, testing::Values(int(kClose)));
INSTANTIATE_TEST_SUITE_P(FirstAReopening, HistorySequenceTableTest, testing::Values(int(kReopen)));
INSTANTIATE_TEST_SUITE_P(FirstAComment, HistorySequenceTableTest, testing::Values(int(kComment)));

// The users of a history's events in sequence, those of one range only.
std::vector<uint32_t> UsersIn(const CDefectRecord& defect, uint32_t from, uint32_t to) {
    std::vector<uint32_t> users;
    for (uint32_t n = 1; n <= defect.GetEventCount(); ++n) {
        const uint32_t user = defect.GetEvent(n)->GetUser();
        if (user >= from && user < to) users.push_back(user);
    }
    return users;
}

TEST_F(HistorySequenceTest, AMergeKeepsTheSequenceOfBothHistoriesAndTheirDays) {
    // Targets whose users start at 40, so that their events can be told from the source's.
    const std::vector<std::vector<Step>> targets = {
        {},
        {{kAssign, 1}},
        {{kFix, 0}},
        {{kAssign, 2}, {kComment, 0}},
        {{kFix, 0}, {kClose, 1}, {kComment, 2}},
    };
    for (const std::vector<Step>& target : targets) {
        for (int length = 1; length <= 3; ++length) {
            for (uint64_t n = 0; n < Count(length); ++n) {
                const std::vector<Step> steps = Decode(n, length);
                std::unique_ptr<CDefectRecord> source = Added(steps);
                auto merged = std::make_unique<CDefectRecord>(&document);
                std::vector<std::unique_ptr<CDefectEvent>> own;
                for (size_t i = 0; i < target.size(); ++i) {
                    own.push_back(Make(target[i].kind, DateOf(target[i].day), 40 + uint32_t(i)));
                }
                merged->SetEvents(std::move(own));
                merged->MergeDefect(*source);
                const std::string what = Describe(target) + "<- " + Describe(steps);
                ASSERT_EQ(merged->GetEventCount(), target.size() + steps.size()) << what;
                ASSERT_EQ(UsersIn(*merged, 20, 40), UsersIn(*source, 20, 40)) << what;
                std::vector<uint32_t> targetUsers;
                for (size_t i = 0; i < target.size(); ++i) targetUsers.push_back(40 + uint32_t(i));
                ASSERT_EQ(UsersIn(*merged, 40, 60), targetUsers) << what;
                // The dated events of both stand in day order where each history had them so.
                uint32_t lastDay = 0;
                bool sorted = true;
                for (const auto* history : {&target, &steps}) {
                    uint32_t previous = 0;
                    for (const Step& step : *history) {
                        if (step.day == 0) continue;
                        sorted = sorted && uint32_t(step.day) >= previous;
                        previous = uint32_t(step.day);
                    }
                }
                if (sorted) {
                    for (uint32_t i = 1; i <= merged->GetEventCount(); ++i) {
                        const uint32_t date = merged->GetEvent(i)->GetDate();
                        if (date == kDateNotSet) continue;
                        ASSERT_GE(date, lastDay) << what;
                        lastDay = date;
                    }
                }
                ExpectReadsBackAsStored(*merged, steps);
                if (HasFatalFailure()) return;
            }
        }
    }
}

TEST_F(HistorySequenceTest, AnUndatedEventTakesTheDayOfTheDatedEventBeforeIt) {
    // An undated fix, then a close of day 1 and a comment of day 2: the comment must not carry
    // the fix behind the close, at any read.
    std::unique_ptr<CDefectRecord> defect = Added({{kFix, 0}, {kClose, 1}, {kComment, 2}});
    EXPECT_EQ(defect->GetState(), kStateClosed);
    std::unique_ptr<CDefectRecord> read = ReadBack(*defect);
    EXPECT_EQ(read->GetState(), kStateClosed);

    // A close then an undated fix, as an older file may hold them: a new event of day 1 made
    // now goes behind both, one of an earlier day in front of both.
    std::unique_ptr<CDefectRecord> stored = Stored({{kClose, 1}, {kFix, 0}});
    stored->AddEvent(Make(kComment, DateOf(1, 8), 50));
    stored->AddEvent(Make(kAssign, DateOf(1) - kSecondsPerDay, 51));
    ASSERT_EQ(stored->GetEventCount(), 4u);
    EXPECT_EQ(stored->GetEvent(1)->GetUser(), 51u);
    EXPECT_EQ(stored->GetEvent(2)->GetUser(), UserAt(0));
    EXPECT_EQ(stored->GetEvent(3)->GetUser(), UserAt(1));
    EXPECT_EQ(stored->GetEvent(4)->GetUser(), 50u);
    EXPECT_EQ(stored->GetState(), kStateFixed);
}

TEST_F(HistorySequenceTest, ARedatedEventMovesAndTheRestKeepTheirSequence) {
    std::unique_ptr<CDefectRecord> defect = Stored({{kClose, 1}, {kFix, 0}, {kComment, 2}});
    CDefectEvent* comment = defect->GetEvent(3);
    comment->SetDate(DateOf(1) - kSecondsPerDay);
    defect->PlaceEventAgain(comment);
    ASSERT_EQ(defect->GetEventCount(), 3u);
    EXPECT_EQ(defect->GetEvent(1), comment);
    EXPECT_EQ(defect->GetEvent(2)->GetUser(), UserAt(0));
    EXPECT_EQ(defect->GetEvent(3)->GetUser(), UserAt(1));
    EXPECT_EQ(defect->GetState(), kStateFixed);
}

}  // namespace

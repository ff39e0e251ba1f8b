// Two stations of one project, each in a process of its own: this test process, with the fakes,
// and a korrin_station (tests/support/station/main.cpp) logged in as bob. What one station
// stores reaches the other through the file alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "StationFixture.h"
#include "records/project/TaskTable.h"
#include "support/station/StationProcess.h"

namespace {

using namespace station_fixture;
using fakes::FakeRecordListFrame;
using fakes::FakeWebSession;
using NoticeKind = FakeWebSession::NoticeKind;

std::vector<std::string> Words(const std::optional<std::string>& line) {
    std::vector<std::string> words;
    if (!line) return words;
    std::istringstream in(*line);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// The id of a record the station stored ("0 <id>"); 0 when it failed.
uint32_t StoredId(const std::optional<std::string>& answer) {
    const std::vector<std::string> words = Words(answer);
    if (words.size() != 2 || words[0] != "0") {
        ADD_FAILURE() << "the station answered " << answer.value_or("nothing");
        return 0;
    }
    return uint32_t(std::stoul(words[1]));
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

class DocStationsTest : public StationFixture {
protected:
    DocStationsTest() : StationFixture(false) {}

    // The project, then bob's station on it.
    void StartStations() {
        MakeProject(1);
        ASSERT_FALSE(HasFatalFailure());
        PrepareProject();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(bob_.Start(KORRIN_STATION, path_, "bob")) << bob_.Failure();
        // What bob did on opening (registering) is no change for this station to load.
        Doc().CheckForUpdates();
    }
    virtual void PrepareProject() {}

    // This station checks the file at every tick.
    void CheckEveryTick() {
        Doc().Periodic().databaseCheckInterval = 0;
        Doc().Periodic().nextDatabaseCheck = 0;
    }

    size_t NoticesOf(const FakeWebSession* session, NoticeKind kind, uint32_t code) {
        size_t count = 0;
        for (const auto& notice : session->notices) {
            if (notice.kind == kind && notice.tableCode == code) ++count;
        }
        return count;
    }

    uint32_t MessagesOfBob() {
        const std::optional<std::string> answer = bob_.Ask("msgs");
        return answer ? uint32_t(std::stoul(*answer)) : 0;
    }

    StationProcess bob_;
};

// Bob adds two filters, a customer and a defect assigned to this station's user; one tick loads
// them all and shows them where they belong; the next loads nothing.
TEST_F(DocStationsTest, RecordsAddedElsewhereReachTablesListsSessionsAndTheToDoList) {
    StartStations();
    CheckEveryTick();
    FakeRecordListFrame* customers = OpenFrame(ListWindowKind::kCustomers);
    FakeWebSession* first = AddSession(bobId_);
    FakeWebSession* second = AddSession(carlId_);

    const uint32_t filter1 = StoredId(bob_.Ask("add-filter"));
    const uint32_t filter2 = StoredId(bob_.Ask("add-filter"));
    const uint32_t customer = StoredId(bob_.Ask("add-customer"));
    const uint32_t defect = StoredId(bob_.Ask("add-defect Crash admin"));
    services_.shell.inBackground = true;

    Doc().DoPeriodicWork();

    for (uint32_t id : {filter1, filter2}) {
        CRecord* filter = Doc().Filters().FindById(id);
        ASSERT_NE(filter, nullptr) << id;
        EXPECT_TRUE(filter->IsNew());
    }
    for (FakeWebSession* session : {first, second}) {
        EXPECT_EQ(NoticesOf(session, NoticeKind::kAdded, kDflt), 2u);
        EXPECT_EQ(NoticesOf(session, NoticeKind::kAdded, kCust), 1u);
        EXPECT_EQ(NoticesOf(session, NoticeKind::kAdded, kUser), 0u);
        EXPECT_EQ(NoticesOf(session, NoticeKind::kAdded, kDfct), 1u);
    }
    CRecord* person = Doc().Users().FindById(customer);
    ASSERT_NE(person, nullptr);
    EXPECT_EQ(customers->rows, std::vector<CRecord*>{person});
    auto* loaded = static_cast<CDefectRecord*>(Doc().Defects().FindById(defect));
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->IsNew());
    EXPECT_EQ(loaded->GetWorkflow().assignedToMe, 1);
    EXPECT_NE(Doc().Tasks().FindDefectItem(loaded), nullptr);
    EXPECT_EQ(services_.shell.newAssignmentAlerts, 1);
    EXPECT_TRUE(sound_.played.empty());

    // Nothing new: nothing loaded, nobody told.
    const size_t notices = first->notices.size();
    const uint32_t defects = Doc().Defects().Count();
    Doc().DoPeriodicWork();
    EXPECT_EQ(first->notices.size(), notices);
    EXPECT_EQ(Doc().Defects().Count(), defects);

    // In the foreground a new assignment sounds instead.
    services_.shell.inBackground = false;
    StoredId(bob_.Ask("add-defect Hang admin"));
    Doc().DoPeriodicWork();
    EXPECT_EQ(sound_.played, std::vector<int>{201});
    EXPECT_EQ(services_.shell.newAssignmentAlerts, 1);
}

// Both stations with two sessions each that would post every change they are told of: one
// change is posted once and never echoed, however often both stations look.
class DocStationsStormTest : public DocStationsTest {
protected:
    void PrepareProject() override {
        for (int n = 1; n <= 5; ++n) ASSERT_NE(AddDefect(Doc(), "Defect", 0), nullptr);
    }
};

TEST_F(DocStationsStormTest, OneChangeIsPostedOnceAndNeverEchoed) {
    StartStations();
    PostingSession* first = AddSession<PostingSession>(bobId_, Doc());
    PostingSession* second = AddSession<PostingSession>(carlId_, Doc());
    ASSERT_EQ(bob_.Ask("sessions 2"), "2");
    const uint32_t start = MessagesOfBob();
    ASSERT_EQ(NextMessageId(), start);

    CRecord* defect = Doc().Defects().FindById(5);
    ASSERT_NE(defect, nullptr);
    static_cast<CDefectRecord*>(defect)->SetSummary("Changed here");
    ASSERT_EQ(Doc().Defects().UpdateRecord(defect), dbNoError);
    Doc().NotifyDefectChanged(defect, 0);
    EXPECT_EQ(Doc().PostRecordChange(kRecordChangedMessage, kDfct, 5), dbNoError);
    EXPECT_EQ(NextMessageId(), start + 1);

    EXPECT_EQ(bob_.Ask("check"), "loaded 0 read 1 sessions 2 posts 0");
    for (int round = 0; round < 10; ++round) {
        Doc().CheckForUpdates();
        EXPECT_EQ(bob_.Ask("check"), "loaded 0 read 0 sessions 0 posts 0") << round;
    }
    EXPECT_EQ(MessagesOfBob(), start + 1);
    EXPECT_EQ(NextMessageId(), start + 1);
    for (PostingSession* session : {first, second}) {
        EXPECT_EQ(session->notices.size(), 1u) << "told once, of this station's own change";
    }
}

// Bob deletes a filter this station shows in a record window and a session holds: the session
// is told and the window closed while the filter is still whole, and the object stays readable.
class DocStationsDeleteTest : public DocStationsTest {
protected:
    void PrepareProject() override {
        filter_ = AddFilter(Doc(), "Shown");
        ASSERT_NE(filter_, nullptr);
    }
    CFilterRecord* filter_ = nullptr;
};

TEST_F(DocStationsDeleteTest, ADeletionElsewhereReachesWindowsAndSessionsBeforeTheTable) {
    StartStations();
    auto* session = AddSession<OrderWatchingSession>(carlId_, Doc(), services_.shell);
    const uint32_t id = filter_->Id();
    services_.journal.clear();

    EXPECT_EQ(bob_.Ask("delete dflt " + std::to_string(id)), "0 0");
    Doc().CheckForUpdates();

    EXPECT_EQ(services_.journal,
              (fakes::Journal{"session " + std::to_string(carlId_) + ": OnRecordDeleted",
                              "close record windows showing"}));
    ASSERT_EQ(session->notices.size(), 1u);
    EXPECT_EQ(session->notices[0].record, filter_);
    EXPECT_EQ(session->stillInTable, std::vector<bool>{true});
    EXPECT_EQ(session->windowsStillOpen, std::vector<bool>{true});
    EXPECT_EQ(services_.shell.closedShowing, std::vector<const CRecord*>{filter_});
    EXPECT_EQ(Doc().Filters().FindById(id), nullptr);
    EXPECT_TRUE(filter_->IsDeleted());
    std::string name;
    filter_->GetName(name);
    EXPECT_EQ(name, "Shown");
}

// Messages bob posts by hand: an add of a defect this station holds, an add of a filter it
// lacks, and a text that fills all eight bytes.
class DocStationsMessagesTest : public DocStationsTest {
protected:
    void PrepareProject() override { ASSERT_NE(AddDefect(Doc(), "Held", 0), nullptr); }
};

TEST_F(DocStationsMessagesTest, PostedAddsAndTextsAreHandledAsTheirCodesSay) {
    StartStations();
    FakeRecordListFrame* defects = OpenFrame(ListWindowKind::kDefects);
    const uint32_t count = Doc().Defects().Count();

    EXPECT_EQ(bob_.Ask("post 1004 " + Hex(RecordData(kDfct, 1))), "0");
    EXPECT_EQ(bob_.Ask("post 1004 " + Hex(RecordData(kDflt, 999))), "0");
    EXPECT_EQ(bob_.Ask("post 1001 4142434445464748"), "0");
    EXPECT_EQ(bob_.Ask("post 1001 414243444546474849"), "1022");
    Doc().CheckForUpdates();

    EXPECT_EQ(Doc().Defects().Count(), count);
    EXPECT_TRUE(defects->rows.empty());
    EXPECT_EQ(Doc().Filters().FindById(999), nullptr);
    ASSERT_EQ(prompts_.Shown().size(), 1u);
    EXPECT_EQ(prompts_.Shown()[0].text, "ABCDEFGH");
}

}  // namespace

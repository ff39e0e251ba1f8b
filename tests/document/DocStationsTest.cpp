// Two stations of one project, each in a process of its own: this test process, with the fakes,
// and a korrin_station (tests/support/station/main.cpp) logged in as bob. What one station
// stores reaches the other through the file alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "StationFixture.h"
#include "core/services/IRecordWindows.h"
#include "records/project/SystemRecord.h"
#include "records/project/TaskTable.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"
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

std::vector<std::string> TextsShown(const ScriptedPromptService& prompts) {
    std::vector<std::string> texts;
    for (const platform::Prompt& prompt : prompts.Shown()) texts.push_back(prompt.text);
    return texts;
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
        ASSERT_TRUE(bob_.Start(KORRIN_STATION, path_, "bob", kBobPassword)) << bob_.Failure();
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

    // OK in the Defect Numbering dialog with the project's numbering flags and next as the next
    // number, scripted twice: after a refusal the dialog comes back.
    void AnswerNumberingTwice(uint32_t next) {
        DefectNumberingChoice choice;
        choice.submittedByUsers = Doc().GetNumbering().numberSubmitted != 0;
        choice.importedFromFennick = Doc().GetNumbering().numberFennickImports != 0;
        choice.importedViaMail = Doc().GetNumbering().numberMailImports != 0;
        choice.nextNumber = next;
        for (int run = 0; run < 2; ++run) services_.recordWindows.numberingAnswers.Push(choice);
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

// ---- A user's own settings ----------------------------------------------------------------------

// This station is bob's; the administrator works at a station of its own, which stores bob whole
// as it holds him whenever it stores him (a rename in the user window, a group move).
class DocStationsOwnUserTest : public DocStationsTest {
protected:
    void StartAsBob() {
        MakeProject(1);
        ASSERT_FALSE(HasFatalFailure());
        CFilterRecord* filter = AddFilter(Doc(), "Bob's");
        ASSERT_NE(filter, nullptr);
        filterId_ = filter->Id();
        document_ = std::make_unique<CDBDoc>(clock_);
        ASSERT_TRUE(Doc().OpenProject(path_, "bob", kBobPassword));
        ASSERT_TRUE(admin_.Start(KORRIN_STATION, path_, "admin")) << admin_.Failure();
        Doc().CheckForUpdates();
    }
    CUserRecord& Bob() { return *Doc().Users().FindByLoginName("bob"); }

    StationProcess admin_;
    uint32_t filterId_ = 0;
};

// Every desktop path that stores bob's own record: each posts it once, so the administrator's
// station reads bob again before it stores him, and the setting survives that store. (The Options
// sheet's is in the options' tests; the other desktop stores of a person, a group move, a
// customer mark and the log-out stamps, post as the window or command that made them.)
TEST_F(DocStationsOwnUserTest, EachOwnSettingSurvivesTheAdministratorsNextStoreOfTheUser) {
    StartAsBob();
    ASSERT_FALSE(HasFatalFailure());
    struct Case {
        const char* path;
        std::function<DBStatus(CDBDoc&, uint32_t filter)> change;
        std::function<bool(CUserRecord&, uint32_t filter)> holds;
    };
    const auto filterOf = [](CUserRecord& user) {
        UserListSettings list;
        user.GetListSettings(list);
        return list;
    };
    const int16_t order = Bob().GetNameOrder() == 0 ? 1 : 0;
    const Case cases[] = {
        {"a filter chosen in the defect list",
         [](CDBDoc& doc, uint32_t filter) { return doc.SetDefectListFilter(filter); },
         [&](CUserRecord& user, uint32_t filter) {
             return filterOf(user).defectFilterId == filter;
         }},
        {"the name order", [&](CDBDoc& doc, uint32_t) { return doc.SetNameOrder(order); },
         [&](CUserRecord& user, uint32_t) { return user.GetNameOrder() == order; }},
        {"the double-click option",
         [](CDBDoc& doc, uint32_t) { return doc.SetDoubleClickEdits(false); },
         [&](CUserRecord& user, uint32_t) { return filterOf(user).doubleClickEdits == 0; }},
        {"a new password (Set Password)",
         [&](CDBDoc& doc, uint32_t) {
             services_.loginDialogs.newPasswordAnswers.Push("n3w-secret");
             doc.OnSetPassword();
             return dbNoError;
         },
         [](CUserRecord& user, uint32_t) {
             std::string password;
             user.GetPassword(password);
             return password == "n3w-secret";
         }},
        {"the filter in use deleted",
         [](CDBDoc& doc, uint32_t filter) {
             doc.NotifyRecordDeleted(kDflt, doc.Filters().FindById(filter));
             return dbNoError;
         },
         [&](CUserRecord& user, uint32_t) { return filterOf(user).defectFilterId == 0; }},
    };
    const std::string storeBob = "change user " + std::to_string(bobId_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_FALSE(c.holds(Bob(), filterId_));
        const uint32_t messages = NextMessageId();
        ASSERT_EQ(c.change(Doc(), filterId_), dbNoError);
        EXPECT_TRUE(c.holds(Bob(), filterId_));
        EXPECT_EQ(NextMessageId(), messages + 1) << "one store, one message";

        // The administrator's station looks at the file, then stores bob as it holds him.
        EXPECT_TRUE(admin_.Ask("check").has_value());
        EXPECT_EQ(admin_.Ask(storeBob), "0 0");
        // Its message reads bob again here, from the file.
        Doc().CheckForUpdates();
        EXPECT_TRUE(c.holds(Bob(), filterId_));
    }
}

// ---- Records added elsewhere ---------------------------------------------------------------------

// A record of each table that posts add messages, stored by this station before bob's starts.
class DocStationsAddedTest : public DocStationsTest {
protected:
    void PrepareProject() override {
        CFilterRecord* filter = AddFilter(Doc(), "Shared");
        ASSERT_NE(filter, nullptr);
        records_[kDflt] = filter;
        const uint8_t body[] = {0, 1, 2, 3};
        Store(FourCharCode("rprt"), Doc().GetTable(FourCharCode("rprt"))->CreateRecordFromBuffer(
                                        body, sizeof body));
        auto* config = static_cast<CSystemRecord*>(Doc().TestConfigs().CreateRecord());
        Store(FourCharCode("scfg"), config);
        auto* group = static_cast<CUserGroupRecord*>(Doc().UserGroups().CreateRecord());
        group->SetName("Testers");
        Store(FourCharCode("ugrp"), group);
        records_[kUser] = Doc().Users().FindById(AddUser("Dana", "dana"));
        auto* customer = new CUserRecord(document_.get());
        customer->SetFirstName("Customer");
        customer->SetCustomer(true);
        ASSERT_EQ(Doc().Users().AddRecord(customer), dbNoError);
        customer_ = customer;
    }
    void Store(uint32_t code, CRecord* record) {
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(Doc().GetTable(code)->AddRecord(record), dbNoError);
        records_[code] = record;
    }
    std::string Added(uint32_t code, uint32_t id) {
        return "post 1004 " + Hex(RecordData(code, id));
    }

    std::map<uint32_t, CRecord*> records_;
    CRecord* customer_ = nullptr;
};

// Bob posts an add for a filter, a report, a test configuration, a group, a user and a customer
// this station holds: each is marked new and shown once in its own list, however often it is
// posted; an add of a record this station lacks changes nothing.
TEST_F(DocStationsAddedTest, AnAddPostedElsewhereMarksTheHeldRecordNewInItsOwnList) {
    StartStations();
    const std::map<uint32_t, ListWindowKind> lists = {
        {kDflt, ListWindowKind::kFilters},
        {FourCharCode("rprt"), ListWindowKind::kReports},
        {FourCharCode("scfg"), ListWindowKind::kTestConfigs},
        {FourCharCode("ugrp"), ListWindowKind::kUserGroups},
        {kUser, ListWindowKind::kUsers},
    };
    std::map<uint32_t, FakeRecordListFrame*> frames;
    for (const auto& [code, kind] : lists) frames[code] = OpenFrame(kind);
    FakeRecordListFrame* customers = OpenFrame(ListWindowKind::kCustomers);
    for (const auto& [code, record] : records_) {
        ASSERT_FALSE(record->IsNew());
        EXPECT_EQ(bob_.Ask(Added(code, record->Id())), "0");
    }
    EXPECT_EQ(bob_.Ask(Added(kUser, customer_->Id())), "0");
    EXPECT_EQ(bob_.Ask(Added(kDflt, records_[kDflt]->Id())), "0");
    EXPECT_EQ(bob_.Ask(Added(FourCharCode("rprt"), 999)), "0");
    const uint32_t reports = Doc().GetTable(FourCharCode("rprt"))->Count();

    Doc().CheckForUpdates();

    for (const auto& [code, record] : records_) {
        SCOPED_TRACE(code);
        EXPECT_TRUE(record->IsNew());
        EXPECT_EQ(frames[code]->rows, std::vector<CRecord*>{record});
    }
    EXPECT_TRUE(customer_->IsNew());
    EXPECT_EQ(customers->rows, std::vector<CRecord*>{customer_});
    EXPECT_EQ(Doc().GetTable(FourCharCode("rprt"))->Count(), reports);
}

// ---- Defect numbering ----------------------------------------------------------------------------

// A prompt service that notes, for every box it shows, whether this station held the file then,
// and lets the test act while the box stands.
class HeldWatchingPrompts : public ScriptedPromptService {
public:
    HeldWatchingPrompts(CDBDoc& document, std::function<void(const std::string&)> onShow)
        : document_(document), onShow_(std::move(onShow)) {
        AllowUnscripted();
    }
    platform::PromptAnswer Show(const platform::Prompt& prompt) override {
        heldWhenShown.push_back(document_.GetRecordStore()->ExclusiveDepth() > 0);
        onShow_(prompt.text);
        return ScriptedPromptService::Show(prompt);
    }

    std::vector<bool> heldWhenShown;

private:
    CDBDoc& document_;
    std::function<void(const std::string&)> onShow_;
};

// Bob holds the lock of the defect number counter and has left this station a text. The user
// asks for 500: the refusal is told with the counter as it was, the dialog comes back with 500,
// and once bob lets go the same OK stores it. No box stood while this station held the file.
TEST_F(DocStationsTest, ARefusedNextNumberIsToldAndKeptForAnotherTryWithNoBoxWhileTheFileIsHeld) {
    StartStations();
    constexpr uint32_t kMisc = FourCharCode("misc");
    ASSERT_EQ(Doc().WriteCounter(kMisc, kMiscDefectNumberCounter, 120), dbNoError);
    ASSERT_EQ(bob_.Ask("lock misc " + std::to_string(kMiscDefectNumberCounter)), "0");
    ASSERT_EQ(bob_.Ask("post 1001 " + Hex({'L', 'u', 'n', 'c', 'h'})), "0");
    const std::string refused =
        "Error #1001 occured while updating the item in the database. The item was not updated.";
    std::optional<uint32_t> counterWhenTold;
    HeldWatchingPrompts prompts(Doc(), [&](const std::string& text) {
        if (text != refused) return;
        uint32_t value = 0;
        EXPECT_EQ(Doc().ReadCounter(kMisc, kMiscDefectNumberCounter, value), dbNoError);
        counterWhenTold = value;
        EXPECT_EQ(bob_.Ask("unlock misc " + std::to_string(kMiscDefectNumberCounter)), "0");
    });
    ScopedPromptService installed(prompts);
    AnswerNumberingTwice(500);
    fakes::FakeRecordWindows& windows = services_.recordWindows;

    Doc().OnDefectNumbering();

    const std::vector<std::string> texts = TextsShown(prompts);
    EXPECT_EQ(texts, (std::vector<std::string>{"Lunch", refused}));
    EXPECT_EQ(prompts.heldWhenShown, (std::vector<bool>{false, false}));
    EXPECT_EQ(counterWhenTold, 120u);
    ASSERT_EQ(windows.numberingShown.size(), 2u);
    EXPECT_EQ(windows.numberingShown[0].nextNumber, 121u);
    EXPECT_EQ(windows.numberingShown[1].nextNumber, 500u) << "the dialog keeps what was entered";
    uint32_t counter = 0;
    ASSERT_EQ(Doc().ReadCounter(kMisc, kMiscDefectNumberCounter, counter), dbNoError);
    EXPECT_EQ(counter, 499u);
}

// A web session that asks bob to number one more defect each time this station, reading the
// file's news, tells it of a defect bob numbered, while bob has adds left: bob numbers as an
// import does while it runs, one defect each time this station looks.
class NumberingOnEveryLook : public FakeWebSession {
public:
    NumberingOnEveryLook(uint32_t userId, uint64_t ticks, CDBDoc& document, StationProcess& bob,
                         int adds)
        : FakeWebSession(userId, ticks), remaining(adds), document_(document), bob_(bob) {}

    void OnRecordAdded(uint32_t tableCode, CRecord* record) override {
        FakeWebSession::OnRecordAdded(tableCode, record);
        if (tableCode != kDfct || remaining == 0) return;
        // Bob would wait for the file for ever.
        if (document_.GetRecordStore()->ExclusiveDepth() > 0) {
            ADD_FAILURE() << "a notice while this station holds the file";
            return;
        }
        --remaining;
        EXPECT_NE(StoredId(bob_.Ask("add-defect Imported carl numbered")), 0u);
    }

    int remaining;

private:
    CDBDoc& document_;
    StationProcess& bob_;
};

struct NumberingRace {
    int adds;                        // defects bob numbers, the first before the user's OK
    std::vector<std::string> told;   // the boxes, in order
    std::vector<uint32_t> shown;     // the next numbers the dialog showed
    uint32_t counter;                // the counter at the end
};

void PrintTo(const NumberingRace& race, std::ostream* out) { *out << race.adds << " adds"; }

class DocStationsNumberingTest : public DocStationsTest,
                                 public ::testing::WithParamInterface<NumberingRace> {};

constexpr char kTooLow[] =
    "You must enter a defect number that is higher than the highest defect number.";
constexpr char kBusy[] =
    "The project is busy: other users are adding or numbering defects. The next defect number "
    "was not changed. Please try again.";

// The counter stands at 120 and bob numbers 121 while the dialog is open. The user enters 124
// as the next number, higher than every defect this station knows then; bob numbers on, one
// defect each time this station looks. Stored or refused, the counter never falls below a
// number bob gave, a refusal says why, and no box stands while this station holds the file.
TEST_P(DocStationsNumberingTest, TheCounterNeverFallsBelowANumberAnotherStationGaveMeanwhile) {
    const NumberingRace& race = GetParam();
    StartStations();
    constexpr uint32_t kMisc = FourCharCode("misc");
    ASSERT_EQ(Doc().WriteCounter(kMisc, kMiscDefectNumberCounter, 120), dbNoError);
    NumberingOnEveryLook* looks =
        AddSession<NumberingOnEveryLook>(bobId_, Doc(), bob_, race.adds - 1);
    HeldWatchingPrompts prompts(Doc(), [](const std::string&) {});
    ScopedPromptService installed(prompts);
    ASSERT_NE(StoredId(bob_.Ask("add-defect Imported carl numbered")), 0u);
    AnswerNumberingTwice(124);
    fakes::FakeRecordWindows& windows = services_.recordWindows;

    Doc().OnDefectNumbering();

    const std::vector<std::string> texts = TextsShown(prompts);
    EXPECT_EQ(texts, race.told);
    EXPECT_EQ(prompts.heldWhenShown, std::vector<bool>(race.told.size(), false));
    std::vector<uint32_t> shown;
    for (const DefectNumberingChoice& run : windows.numberingShown) shown.push_back(run.nextNumber);
    EXPECT_EQ(shown, race.shown);
    EXPECT_EQ(looks->remaining, 0) << "bob numbered all his defects";

    looks->remaining = 0;
    Doc().CheckForUpdates();
    int64_t highest = 0;
    for (uint32_t n = 1; n <= Doc().Defects().Count(); ++n) {
        auto* defect = static_cast<CDefectRecord*>(Doc().Defects().RecordAt(n));
        if (!defect->IsDeleted()) highest = std::max<int64_t>(highest, defect->GetNumber());
    }
    EXPECT_EQ(highest, 120 + race.adds);
    uint32_t counter = 0;
    ASSERT_EQ(Doc().ReadCounter(kMisc, kMiscDefectNumberCounter, counter), dbNoError);
    EXPECT_GE(int64_t(counter), highest) << "the next defect numbered would take a number in use";
    EXPECT_EQ(counter, race.counter);
}

// With up to three adds the last look before the bracket sees them all and 124 is stored. With
// five, bob is still numbering at the third look: the user is told the project is busy, the
// dialog comes back with 124, and the next try finds bob's 125 and refuses 124 as too low.
INSTANTIATE_TEST_SUITE_P(
    BobNumbersOnEveryLook, DocStationsNumberingTest,
    ::testing::Values(NumberingRace{1, {}, {122}, 123}, NumberingRace{2, {}, {122}, 123},
                      NumberingRace{3, {}, {122}, 123},
                      NumberingRace{5, {kBusy, kTooLow}, {122, 124}, 125}),
    [](const ::testing::TestParamInfo<NumberingRace>& info) {
        return std::to_string(info.param.adds) + "Adds";
    });

}  // namespace

// The list pages' bulk commands on the request server: deleting, copying, and turning users into
// customers and back; what each stores and posts, what it passes over, and what rights and locks
// refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Record.h"
#include "core/services/IDBDoc.h"
#include "core/services/IListWindows.h"
#include "core/store/RecordStore.h"
#include "core/store/Stations.h"
#include "document/DBDoc.h"
#include "fakes/FakeListWindows.h"
#include "platform/File.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/project/FilterRecord.h"
#include "records/project/FilterTable.h"
#include "records/project/TaskRecord.h"
#include "records/project/TaskTable.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "server/ServerTestSupport.h"
#include "server/WebSession.h"
#include "support/WebTestProject.h"
#include "wire/BulkMessages.h"
#include "wire/DefectMessages.h"

namespace {

using namespace servertest;
using webtest::kAliceId;
using webtest::kErinId;
using webtest::kVicId;
using webtest::kViewersGroupId;

// The table codes serve both in requests and for reading the store directly, so a test asks for a
// record and checks its stored body with the same code. Customers have a code of their own in
// requests, though they live in the users' table.
constexpr uint32_t kDfct = wire::kDefectTableCode;
constexpr uint32_t kUser = wire::kUserTableCode;
constexpr uint32_t kCust = wire::kCustomerTableCode;
constexpr uint32_t kUgrp = wire::kGroupTableCode;
constexpr uint32_t kDflt = wire::kFilterTableCode;
constexpr uint32_t kTask = wire::kTaskTableCode;
constexpr uint32_t kRprt = wire::kReportTableCode;
// Not a code the requests here use: it names the store's table that holds the defect number
// counter.
constexpr uint32_t kMisc = FourCharCode("misc");

// The bulk commands answer with a single status byte. A reply of any other length, an empty one
// included, becomes 0xEE, which matches no status expected here.
uint8_t StatusOf(const Bytes& reply) { return reply.size() == 1 ? reply[0] : 0xEE; }

using Posted = servertest::PostedMessage;

// Fixture for the bulk commands. A test logs people in, sends a command through one of the
// helpers, and then compares three things: the records in the document, the bodies read back from
// the store, and the messages posted since a count taken beforehand. That count must be taken
// after the setup, or the setup's own messages could be mistaken for the command's.
class WebBulkCommandsTest : public WebProjectTest {
protected:
    // A test's workbook frame is a local of the test body and is already gone here, so the
    // document must forget it before the project is torn down.
    void TearDown() override {
        Document().SetListFrame(ListWindowKind::kWorkbook, nullptr);
        WebProjectTest::TearDown();
    }

    uint8_t Delete(uint32_t cookie, uint32_t table, std::vector<uint32_t> ids) {
        return StatusOf(Send(wire::DeleteRecordsRequest{cookie, table, std::move(ids)}));
    }
    uint8_t Duplicate(uint32_t cookie, uint32_t table, std::vector<uint32_t> ids) {
        return StatusOf(Send(wire::DuplicateRecordsRequest{cookie, table, std::move(ids)}));
    }
    uint8_t MakeCustomers(uint32_t cookie, std::vector<uint32_t> ids) {
        return StatusOf(Send(wire::MakeCustomersFromUsersRequest{{cookie, std::move(ids)}}));
    }
    uint8_t MakeUsers(uint32_t cookie, std::vector<uint32_t> ids) {
        return StatusOf(Send(wire::MakeUsersFromCustomersRequest{{cookie, std::move(ids)}}));
    }

    // Reads the body from the store instead of the document's records, to show that a change was
    // written and not only made in memory. A failed read is reported as a test failure, and the
    // caller gets whatever body holds.
    std::vector<uint8_t> StoredBody(uint32_t table, uint32_t id) {
        std::vector<uint8_t> body;
        EXPECT_EQ(Document().GetRecordStore()->ReadRecord(table, id, body), dbNoError);
        return body;
    }
    // Decodes the stored body into a separate record on each call, so it shows the store's state
    // at that moment and does not follow later changes.
    std::unique_ptr<CDefectRecord> StoredDefect(uint32_t id) {
        const std::vector<uint8_t> body = StoredBody(kDfct, id);
        return std::make_unique<CDefectRecord>(body.data(), body.size(), &Document());
    }
    std::unique_ptr<CUserGroupRecord> StoredGroup(uint32_t id) {
        const std::vector<uint8_t> body = StoredBody(kUgrp, id);
        return std::make_unique<CUserGroupRecord>(body.data(), body.size(), &Document());
    }
    static std::string LoginOf(const CUserRecord& user) {
        std::string login;
        user.GetLoginName(login);
        return login;
    }
    static std::string PasswordOf(const CUserRecord& user) {
        std::string password;
        user.GetPassword(password);
        return password;
    }

    // The largest record id of a table, the records marked deleted included.
    uint32_t LastId(CRecordTable& table) {
        uint32_t last = 0;
        // Records are counted from 1. The tests use the result plus one as the id of the next
        // record added; an empty table gives 0.
        for (uint32_t i = 1; i <= table.Count(); ++i) last = std::max(last, table.RecordAt(i)->Id());
        return last;
    }

    // A customer added as the program adds one; in group when given.
    CUserRecord& AddCustomer(const std::string& name, CUserGroupRecord* group = nullptr) {
        // Handed to the users' table by AddRecord, so the test does not delete it. The record must
        // be added first, because the group needs its id.
        auto* customer = new CUserRecord(&Document());
        customer->SetFirstName(name);
        customer->SetCustomer(true);
        EXPECT_EQ(Document().Users().AddRecord(customer), dbNoError);
        Document().NotifyUserAdded(customer);
        if (group != nullptr) {
            // Membership is kept on both sides: the person holds the group's id and the group
            // lists the person's id. Both are written here, as the deletion tests check both.
            customer->SetGroupId(group->Id());
            EXPECT_EQ(Document().Users().UpdateRecord(customer), dbNoError);
            EXPECT_EQ(group->AddUser(customer->Id()), dbNoError);
        }
        return *customer;
    }
    CUserGroupRecord& AddGroup(const std::string& name) {
        auto* group = new CUserGroupRecord(&Document());
        group->SetName(name);
        EXPECT_EQ(Document().UserGroups().AddRecord(group), dbNoError);
        Document().NotifyUserGroupAdded(group);
        return *group;
    }
    // Returns a task stored in the table and announced to the document. By default it is meant
    // only for the user given; another audience opens it to others.
    CTaskRecord& AddTask(int16_t kind, uint32_t userId, int16_t audience = CTaskRecord::kOwnUserOnly) {
        auto* task = new CTaskRecord(&Document(), clock);
        task->SetKind(kind);
        task->SetUserId(userId);
        task->SetAudience(audience);
        task->SetToDoText("Check the build");
        EXPECT_EQ(Document().Tasks().AddRecord(task), dbNoError);
        Document().NotifyTaskAdded(task);
        return *task;
    }
    // The defect page's load, which locks the defect for the session.
    uint8_t Load(uint32_t cookie, uint32_t id) {
        // The reply carries the defect after its status byte, so StatusOf, which accepts only one
        // byte, cannot read it.
        const Bytes reply = Send(wire::LoadEditDefectRequest{cookie, id, 0, 0, wire::kDefectModeEdit});
        return reply.empty() ? 0xEE : reply[0];
    }
    // Expects defect 7 to be held by someone else and defect 8 to be free. The command still
    // answers 0: a held record is skipped without an error and the rest are handled.
    void ExpectSevenPassedOver(uint32_t erin) {
        const uint32_t defects = Document().Defects().Count();
        // Copying comes before deleting, since defect 8 must still be there to copy.
        EXPECT_EQ(Duplicate(erin, kDfct, {7, 8}), 0);
        EXPECT_EQ(Document().Defects().Count(), defects + 1);
        // The newest defect is a copy of 8, which shows that the one record added did not come
        // from 7.
        EXPECT_EQ(Defect(LastId(Document().Defects())).GetSummary(), Defect(8).GetSummary());

        EXPECT_EQ(Delete(erin, kDfct, {7, 8}), 0);
        EXPECT_FALSE(Defect(7).IsDeleted());
        EXPECT_FALSE(StoredDefect(7)->IsDeleted());
        EXPECT_TRUE(Defect(8).IsDeleted());
        EXPECT_TRUE(StoredDefect(8)->IsDeleted());
        // The holder's lock must survive; passing a record over must not release a lock the
        // command did not take.
        EXPECT_TRUE(IsLocked(kDfct, 7));
    }
    // Asks the store, so locks taken by another station on the same file are seen as well as those
    // of this document's sessions.
    bool IsLocked(uint32_t table, uint32_t id) {
        bool locked = false;
        EXPECT_EQ(Document().GetRecordStore()->IsRecordLocked(table, id, locked), dbNoError);
        return locked;
    }
};

// What is refused changes nothing and posts nothing.
TEST_F(WebBulkCommandsTest, RefusedRequestsChangeNothing) {
    const uint32_t erin = Login("erin", "erinpw");
    const uint32_t bob = Login("bob", "bobpw");
    const uint32_t vic = Login("vic", "vicpw");
    const uint32_t defects = Document().Defects().Count();
    const uint32_t people = Document().Users().Count();
    const uint32_t messages = MessageCount();
    struct Refusal {
        const char* name;
        std::function<uint8_t()> send;
        uint8_t status;
    };
    // The statuses seen here are 10 for a request that makes no sense, 5 for a missing right and
    // 16 for an unknown session. Empty lists differ by command: deleting nothing is refused with
    // 10, while copying or converting nothing succeeds with 0.
    const std::vector<Refusal> refusals = {
        {"207 of no ids", [&] { return Delete(erin, kDfct, {}); }, 10},
        {"207 of table abcd", [&] { return Delete(erin, wire::WireFourCharCode("abcd"), {1}); }, 10},
        {"208 of table abcd", [&] { return Duplicate(erin, wire::WireFourCharCode("abcd"), {1}); }, 10},
        {"208 of no ids", [&] { return Duplicate(erin, kDfct, {}); }, 0},
        {"209 of no ids", [&] { return MakeCustomers(erin, {}); }, 0},
        {"210 of no ids", [&] { return MakeUsers(erin, {}); }, 0},
        {"bob's 207", [&] { return Delete(bob, kDfct, {1}); }, 5},
        {"vic's 208", [&] { return Duplicate(vic, kDfct, {1}); }, 5},
        {"vic's 208 of a user", [&] { return Duplicate(vic, kUser, {kAliceId}); }, 5},
        {"vic's 209", [&] { return MakeCustomers(vic, {kAliceId}); }, 5},
        {"no session", [&] { return Delete(erin + 0x100, kDfct, {1}); }, 16},
    };
    // The requests run one after the other on the same project, so the counts below cover them all
    // together.
    for (const Refusal& r : refusals) EXPECT_EQ(r.send(), r.status) << r.name;

    EXPECT_EQ(Document().Defects().Count(), defects);
    EXPECT_EQ(Document().Users().Count(), people);
    EXPECT_FALSE(Defect(1).IsDeleted());
    EXPECT_FALSE(StoredDefect(1)->IsDeleted());
    EXPECT_FALSE(User(kAliceId).IsCustomer());
    EXPECT_EQ(MessageCount(), messages);
}

TEST_F(WebBulkCommandsTest, TooManyIdsCloseWithoutAReply) {
    const uint32_t erin = Login("erin", "erinpw");
    wire::ByteSink sink;
    sink.WriteU8(static_cast<uint8_t>(wire::WireCommandCode::DeleteRecords));
    sink.WriteU32(erin);
    sink.WriteU32(kDfct);
    // Claims 65536 ids, one more than 16 bits can count, and only one follows. The bytes are
    // written by hand so that the count need not match the list.
    sink.WriteU32(0x10000);
    sink.WriteU32(1);
    EXPECT_TRUE(Exchange(sink.Bytes()).empty());
    EXPECT_FALSE(Defect(1).IsDeleted());
    // A request cut short gets no reply either.
    wire::ByteSink cut;
    cut.WriteU8(static_cast<uint8_t>(wire::WireCommandCode::MakeCustomersFromUsers));
    cut.WriteU32(erin);
    // Claims two ids but sends one. Vic's id did arrive, so the check below shows that nothing is
    // done until the whole list has been read.
    cut.WriteU32(2);
    cut.WriteU32(kVicId);
    EXPECT_TRUE(Exchange(cut.Bytes()).empty());
    EXPECT_FALSE(User(kVicId).IsCustomer());
    // The next request is served.
    EXPECT_EQ(Delete(erin, kDfct, {1}), 0);
    EXPECT_TRUE(Defect(1).IsDeleted());
}

// Ids of records the user may not touch are passed over as ids not found.
TEST_F(WebBulkCommandsTest, RecordsTheUserMayNotTouchAreLeftAlone) {
    const uint32_t erin = Login("erin", "erinpw");
    const uint32_t carol = Login("carol", "carolpw");
    CUserRecord& customer = AddCustomer("Cody");
    // Belongs to erin herself, so only its kind can be what keeps it from her.
    CTaskRecord& mirrorKind = AddTask(CTaskRecord::kDefectItem, kErinId);
    CTaskRecord& alicesTask = AddTask(CTaskRecord::kReminder, kAliceId);
    // Makes the to-do item that mirrors defect 1. Unlike the task above it is added by
    // AddDefectItem and found again through its defect.
    Document().Tasks().AddDefectItem(&Defect(1), &User(kAliceId));
    CTaskRecord* mirror = Document().Tasks().FindDefectItem(&Defect(1));
    ASSERT_NE(mirror, nullptr);
    // The counts are taken once the setup is complete, as the records added above would otherwise
    // show up as changes.
    const uint32_t tasks = Document().Tasks().Count();
    const uint32_t people = Document().Users().Count();
    const uint32_t filters = Document().Filters().Count();
    const uint32_t reports = Document().Reports().Count();
    const uint32_t messages = MessageCount();

    // One request whose ids must all be skipped. The record is the one to look at afterwards, or
    // null where there is none to check.
    struct PassedOver {
        const char* name;
        uint32_t cookie;
        uint32_t table;
        std::vector<uint32_t> ids;
        CRecord* record;
    };
    // Users and customers share a table, so the code in the request must also match what the
    // person is: a customer is not found under the user code, nor a user under the customer code.
    const std::vector<PassedOver> cases = {
        {"a customer under user", erin, kUser, {customer.Id()}, &customer},
        {"a user under cust", erin, kCust, {kVicId}, &User(kVicId)},
        {"alice's private filter", erin, kDflt, {webtest::kAlicePrivateFilterId},
         Document().Filters().FindById(webtest::kAlicePrivateFilterId)},
        {"a stored task of the mirror kind", erin, kTask, {mirrorKind.Id()}, &mirrorKind},
        {"alice's own task", erin, kTask, {alicesTask.Id()}, &alicesTask},
        {"a mirror task", erin, kTask, {mirror->Id()}, mirror},
        {"a report", erin, kRprt, {1, 2, 3}, nullptr},
        {"a defect hidden from carol", carol, kDfct, {webtest::kCarolHiddenDefect},
         &Defect(webtest::kCarolHiddenDefect)},
        {"no such records", erin, kDfct, {0, 999, webtest::kDeletedDefect}, nullptr},
    };
    for (const PassedOver& c : cases) {
        EXPECT_EQ(Delete(c.cookie, c.table, c.ids), 0) << c.name;
        if (c.record != nullptr) {
            EXPECT_FALSE(c.record->IsDeleted()) << c.name;
        }
        EXPECT_EQ(Duplicate(c.cookie, c.table, c.ids), 0) << c.name;
    }
    // Deleting the session's own user would leave the session standing on nothing.
    EXPECT_EQ(Delete(erin, kUser, {kErinId}), 0);
    EXPECT_FALSE(User(kErinId).IsDeleted());
    // The same item must still be there, neither removed nor replaced by a new one.
    EXPECT_EQ(Document().Tasks().FindDefectItem(&Defect(1)), mirror);
    EXPECT_EQ(Document().Tasks().Count(), tasks);
    EXPECT_EQ(MessageCount(), messages);
    EXPECT_EQ(Document().Users().Count(), people);
    // No defect was added either, so the hidden defect was not copied for carol.
    EXPECT_EQ(Document().Defects().Count(), webtest::kDefectCount);
    // Nor was any copied.
    EXPECT_EQ(Document().Filters().Count(), filters);
    EXPECT_EQ(Document().Reports().Count(), reports);

    // A task meant for everybody is erin's to delete, and alice's private filter is alice's: what
    // was passed over above was passed over for whose it is.
    EXPECT_EQ(Delete(erin, kTask, {AddTask(CTaskRecord::kReminder, kAliceId, 1).Id()}), 0);
    EXPECT_EQ(MessagesSince(messages).size(), 1u);
    CRecord* alicesFilter = Document().Filters().FindById(webtest::kAlicePrivateFilterId);
    ASSERT_NE(alicesFilter, nullptr);
    EXPECT_EQ(Delete(Login("alice", "alicepw"), kDflt, {webtest::kAlicePrivateFilterId}), 0);
    EXPECT_TRUE(alicesFilter->IsDeleted());
}

TEST_F(WebBulkCommandsTest, ADeletedDefectIsPostedOnceAndLeavesTheWorkbook) {
    const uint32_t erin = Login("erin", "erinpw");
    // Records the calls the document makes to a workbook window. TearDown unregisters it.
    fakes::FakeRecordListFrame workbook(ListWindowKind::kWorkbook);
    Document().SetListFrame(ListWindowKind::kWorkbook, &workbook);
    const uint32_t messages = MessageCount();

    EXPECT_EQ(Delete(erin, kDfct, {8}), 0);
    EXPECT_TRUE(Defect(8).IsDeleted());
    EXPECT_TRUE(StoredDefect(8)->IsDeleted());
    EXPECT_EQ(MessagesSince(messages), (std::vector<Posted>{{kRecordDeletedMessage, kDfct, 8}}));
    bool removed = false;
    // Compares by address: a deleted record is marked and stays in memory, so Defect(8) still
    // names it.
    for (const auto& call : workbook.calls) removed |= call.name == "RemoveDefectTask" && call.record == &Defect(8);
    EXPECT_TRUE(removed);
    EXPECT_FALSE(IsLocked(kDfct, 8));
    // Gone from erin's defect list too.
    CRecordTable* list = SessionOf(erin).GetList(kDfct);
    ASSERT_NE(list, nullptr);
    for (uint32_t i = 1; i <= list->Count(); ++i) EXPECT_NE(list->RecordAt(i), &Defect(8));
}

// No frame is registered here, so the defect's to-do item must be taken out of the project's task
// table directly.
TEST_F(WebBulkCommandsTest, WithoutAWorkbookTheDefectLeavesTheProjectsToDoList) {
    const uint32_t erin = Login("erin", "erinpw");
    Document().Tasks().AddDefectItem(&Defect(9), &User(kAliceId));
    ASSERT_NE(Document().Tasks().FindDefectItem(&Defect(9)), nullptr);
    EXPECT_EQ(Delete(erin, kDfct, {9}), 0);
    EXPECT_EQ(Document().Tasks().FindDefectItem(&Defect(9)), nullptr);
}

// Deleting people takes them out of their group, written once for each.
TEST_F(WebBulkCommandsTest, DeletingTwoCustomersOfAGroupWritesTheGroupForEach) {
    const uint32_t erin = Login("erin", "erinpw");
    CUserGroupRecord& group = AddGroup("Partners");
    CUserRecord& first = AddCustomer("Cody", &group);
    CUserRecord& second = AddCustomer("Dana", &group);
    // Makes sure both are members to begin with; otherwise the empty group below would prove
    // nothing.
    ASSERT_EQ(Members(group).size(), 2u);
    const uint32_t messages = MessageCount();

    EXPECT_EQ(Delete(erin, kCust, {first.Id(), second.Id()}), 0);
    EXPECT_TRUE(first.IsDeleted());
    EXPECT_TRUE(second.IsDeleted());
    EXPECT_TRUE(StoredUser(first.Id())->IsDeleted());
    EXPECT_TRUE(Members(group).empty());
    EXPECT_TRUE(Members(*StoredGroup(group.Id())).empty());
    // For each person the group's change is posted before the deletion. The deletion names the
    // user table although the request named the customer table, since that is where customers are
    // stored.
    EXPECT_EQ(MessagesSince(messages), (std::vector<Posted>{{kRecordChangedMessage, kUgrp, group.Id()},
                                                          {kRecordDeletedMessage, kUser, first.Id()},
                                                          {kRecordChangedMessage, kUgrp, group.Id()},
                                                          {kRecordDeletedMessage, kUser, second.Id()}}));
}

// The members are released first and the group goes last: vic's change is posted before the
// group's deletion. His group id becomes 0 both in memory and in the store.
TEST_F(WebBulkCommandsTest, DeletingAGroupLeavesItsMembersWithoutOne) {
    const uint32_t erin = Login("erin", "erinpw");
    const uint32_t messages = MessageCount();
    EXPECT_EQ(Delete(erin, kUgrp, {kViewersGroupId}), 0);
    EXPECT_TRUE(Group(kViewersGroupId).IsDeleted());
    EXPECT_TRUE(StoredGroup(kViewersGroupId)->IsDeleted());
    EXPECT_EQ(User(kVicId).GetGroupId(), 0u);
    EXPECT_EQ(StoredUser(kVicId)->GetGroupId(), 0u);
    EXPECT_EQ(MessagesSince(messages), (std::vector<Posted>{{kRecordChangedMessage, kUser, kVicId},
                                                          {kRecordDeletedMessage, kUgrp, kViewersGroupId}}));
}

TEST_F(WebBulkCommandsTest, CopiesAreAddedAndPostNothing) {
    const uint32_t erin = Login("erin", "erinpw");
    // An unnumbered defect, added as the program adds one.
    std::unique_ptr<CDefectRecord> unnumbered = Defect(2).Clone();
    unnumbered->SetNumber(0);
    // The unique_ptr keeps the record until AddRecord has succeeded, so a failed assertion still
    // frees it; release then leaves it to the table.
    ASSERT_EQ(Document().Defects().AddRecord(unnumbered.get()), dbNoError);
    CDefectRecord* plain = unnumbered.release();
    Document().NotifyDefectAdded(plain);
    // Taken after the defect above was added, so that only the copies are measured.
    const uint32_t messages = MessageCount();

    uint32_t last = LastId(Document().Defects());
    EXPECT_EQ(Duplicate(erin, kDfct, {3}), 0);
    // A copy takes the next id after the largest one, which is why last is read before each
    // request.
    CDefectRecord& copy = Defect(last + 1);
    // The copy draws a new number from the counter instead of repeating the original's: one past
    // the defects the project starts with.
    EXPECT_EQ(copy.GetNumber(), static_cast<int32_t>(webtest::kDefectCount + 1));
    EXPECT_EQ(copy.GetSummary(), Defect(3).GetSummary());
    EXPECT_EQ(StoredDefect(copy.Id())->GetNumber(), copy.GetNumber());
    EXPECT_EQ(Duplicate(erin, kDfct, {plain->Id()}), 0);
    // An original without a number gives a copy without one, and nothing is drawn from the counter
    // for it.
    EXPECT_EQ(Defect(last + 2).GetNumber(), 0);

    last = LastId(Document().Users());
    EXPECT_EQ(Duplicate(erin, kUser, {kVicId}), 0);
    CUserRecord& person = User(last + 1);
    // A copied person gets neither login nor password; two people with the same login could not be
    // told apart. Vic's own login still works, as checked below.
    EXPECT_EQ(LoginOf(person), "");
    EXPECT_EQ(PasswordOf(person), "");
    EXPECT_EQ(LoginOf(*StoredUser(person.Id())), "");
    EXPECT_EQ(person.GetGroupId(), kViewersGroupId);
    EXPECT_EQ(Members(Group(kViewersGroupId)), (std::vector<uint32_t>{kVicId}));
    EXPECT_NE(Login("vic", "vicpw"), 0u);

    last = LastId(Document().UserGroups());
    EXPECT_EQ(Duplicate(erin, kUgrp, {kViewersGroupId}), 0);
    // The copied group starts empty, in memory and in the store: its members stay with the
    // original.
    EXPECT_TRUE(Members(Group(last + 1)).empty());
    EXPECT_TRUE(Members(*StoredGroup(last + 1)).empty());

    const uint32_t tasks = Document().Tasks().Count();
    EXPECT_EQ(Duplicate(erin, kTask, {AddTask(CTaskRecord::kReminder, kErinId).Id()}), 0);
    // Two more than before: the task added within the request's argument and its copy.
    EXPECT_EQ(Document().Tasks().Count(), tasks + 2);

    EXPECT_EQ(MessageCount(), messages);
}

// A copy whose number cannot be taken is not added.
TEST_F(WebBulkCommandsTest, ACopyWhoseNumberCannotBeTakenIsNotAdded) {
    const uint32_t erin = Login("erin", "erinpw");
    // Plays another station: a second store open on the same file, registered as bob, holding the
    // lock on the defect number counter.
    CRecordStore other(clock);
    ASSERT_EQ(other.Open(Path()), dbNoError);
    ASSERT_EQ(other.RegisterUser(webtest::kBobId), dbNoError);
    ASSERT_EQ(other.LockRecord(kMisc, kMiscDefectNumberCounter, webtest::kBobId), dbNoError);
    const uint32_t defects = Document().Defects().Count();

    // Drawing a number needs the counter's lock, so the first copy already fails with 11 and the
    // second defect is not copied either.
    EXPECT_EQ(Duplicate(erin, kDfct, {1, 2}), 11);
    EXPECT_EQ(Document().Defects().Count(), defects);
    other.Close();
    uint32_t counter = 0;
    EXPECT_EQ(Document().ReadCounter(kMisc, kMiscDefectNumberCounter, counter), dbNoError);
    // The counter stands where it was, so the failed attempt used up no number.
    EXPECT_EQ(counter, webtest::kDefectCount);
}

TEST_F(WebBulkCommandsTest, UsersBecomeCustomersAndBack) {
    const uint32_t erin = Login("erin", "erinpw");
    const uint32_t messages = MessageCount();
    // The same record serves before and after each conversion, so the reference stays good
    // throughout and also identifies vic in the session's lists.
    CUserRecord& vic = User(kVicId);

    // Becoming a customer clears group, login and password together, and each is checked in
    // memory; all but the password are checked again in the stored record.
    EXPECT_EQ(MakeCustomers(erin, {kVicId}), 0);
    EXPECT_TRUE(vic.IsCustomer());
    EXPECT_EQ(vic.GetGroupId(), 0u);
    EXPECT_EQ(LoginOf(vic), "");
    EXPECT_EQ(PasswordOf(vic), "");
    const std::unique_ptr<CUserRecord> stored = StoredUser(kVicId);
    EXPECT_TRUE(stored->IsCustomer());
    EXPECT_EQ(stored->GetGroupId(), 0u);
    EXPECT_EQ(LoginOf(*stored), "");
    EXPECT_TRUE(Members(Group(kViewersGroupId)).empty());
    EXPECT_TRUE(Members(*StoredGroup(kViewersGroupId)).empty());
    // The person is stored before its group: a group that no longer lists someone who is still
    // its member would leave that member without rights.
    EXPECT_EQ(MessagesSince(messages), (std::vector<Posted>{{kRecordChangedMessage, kUser, kVicId},
                                                          {kRecordChangedMessage, kUgrp, kViewersGroupId}}));
    EXPECT_FALSE(IsLocked(kUser, kVicId));
    // It left erin's user list for her customer list.
    auto listed = [&](uint32_t table) {
        CRecordTable* list = SessionOf(erin).GetList(table);
        for (uint32_t i = 1; list != nullptr && i <= list->Count(); ++i) {
            if (list->RecordAt(i) == &vic) return true;
        }
        return false;
    };
    EXPECT_FALSE(listed(kUser));
    EXPECT_TRUE(listed(kCust));

    // A customer, or the session's own user, is no user to make a customer; a user is no
    // customer to make a user.
    const uint32_t before = MessageCount();
    // Neither id qualifies: vic is a customer by now and erin is the one asking. Both are skipped
    // and the command still answers 0.
    EXPECT_EQ(MakeCustomers(erin, {kVicId, kErinId}), 0);
    EXPECT_EQ(MakeUsers(erin, {kAliceId}), 0);
    EXPECT_FALSE(User(kErinId).IsCustomer());
    EXPECT_EQ(User(kErinId).GetGroupId(), webtest::kLeadsGroupId);
    EXPECT_FALSE(User(kAliceId).IsCustomer());
    EXPECT_EQ(LoginOf(User(kAliceId)), "alice");
    EXPECT_EQ(MessageCount(), before);

    EXPECT_EQ(MakeUsers(erin, {kVicId}), 0);
    EXPECT_FALSE(vic.IsCustomer());
    EXPECT_FALSE(StoredUser(kVicId)->IsCustomer());
    // Only the person is posted on the way back. Vic belongs to no group as a customer, so there
    // is no group to write.
    EXPECT_EQ(MessagesSince(before), (std::vector<Posted>{{kRecordChangedMessage, kUser, kVicId}}));
    EXPECT_TRUE(listed(kUser));
    EXPECT_FALSE(listed(kCust));
}

// Records another session or station holds are passed over: erin copies and deletes 7 and 8 while
// 7 is held.
TEST_F(WebBulkCommandsTest, ADefectAnotherSessionHoldsIsPassedOver) {
    const uint32_t erin = Login("erin", "erinpw");
    const uint32_t alice = Login("alice", "alicepw");
    // Loading the defect for editing is what takes the lock, and alice's session keeps it while
    // erin's commands run.
    ASSERT_EQ(Load(alice, 7), 0);
    ASSERT_TRUE(SessionOf(alice).HoldsLock());
    ExpectSevenPassedOver(erin);
    // Alice still has the same defect open, so erin's commands did not disturb her session.
    EXPECT_EQ(SessionOf(alice).GetOpenRecord(kDfct), &Defect(7));
}

TEST_F(WebBulkCommandsTest, ADefectAnotherStationHoldsIsPassedOver) {
    const uint32_t erin = Login("erin", "erinpw");
    CRecordStore other(clock);
    ASSERT_EQ(other.Open(Path()), dbNoError);
    ASSERT_EQ(other.RegisterUser(webtest::kBobId), dbNoError);
    // This lock is taken through the file by a second store, with no web session behind it, and
    // must have the same effect as one held by a session.
    ASSERT_EQ(other.LockRecord(kDfct, 7, webtest::kBobId), dbNoError);
    ExpectSevenPassedOver(erin);
    // Closed only now, so that the lock holds through all the checks.
    other.Close();
}

// A lock held by the asking session counts like anyone else's: the command does not use it to
// change the open defect, and does not give it up.
TEST_F(WebBulkCommandsTest, TheSessionsOwnOpenRecordIsPassedOver) {
    const uint32_t erin = Login("erin", "erinpw");
    ASSERT_EQ(Load(erin, 7), 0);
    ASSERT_TRUE(SessionOf(erin).HoldsLock());
    const uint32_t defects = Document().Defects().Count();
    EXPECT_EQ(Delete(erin, kDfct, {7}), 0);
    EXPECT_EQ(Duplicate(erin, kDfct, {7}), 0);
    EXPECT_FALSE(Defect(7).IsDeleted());
    EXPECT_EQ(Document().Defects().Count(), defects);
    EXPECT_TRUE(SessionOf(erin).HoldsLock());
}

// A person deleted or made a customer while logged in on the web loses that session; the command
// goes on with the rest.
TEST_F(WebBulkCommandsTest, APersonWithASessionLosesIt) {
    const uint32_t erin = Login("erin", "erinpw");
    const uint32_t vic = Login("vic", "vicpw");
    const uint32_t bob = Login("bob", "bobpw");
    EXPECT_EQ(MakeCustomers(erin, {kVicId, webtest::kBobId}), 0);
    // The same request from bob answers 5 while he has a session, for want of the right; 16 shows
    // that the session itself is gone.
    EXPECT_EQ(Delete(bob, kDfct, {1}), 16);
    EXPECT_EQ(Duplicate(vic, kDfct, {1}), 16);
    EXPECT_TRUE(User(webtest::kBobId).IsCustomer());

    const uint32_t carol = Login("carol", "carolpw");
    // Carol is logged in and alice is not. Ending carol's session must not stop the command before
    // it reaches alice.
    EXPECT_EQ(Delete(erin, kUser, {webtest::kCarolId, kAliceId}), 0);
    EXPECT_EQ(Delete(carol, kDfct, {5}), 16);
    EXPECT_TRUE(User(webtest::kCarolId).IsDeleted());
    EXPECT_TRUE(User(kAliceId).IsDeleted());
    // Erin's own session is still served after the others were ended.
    EXPECT_EQ(Delete(erin, kDfct, {1}), 0);
}

// The first write that fails ends the command: what was stored stays stored and posted, the
// record that failed stays what the file holds, unlocked.
TEST_F(WebBulkCommandsTest, AFailedMarkEndsTheDeletionsThere) {
    const uint32_t erin = Login("erin", "erinpw");
    const uint32_t messages = MessageCount();
    // The second defect body written fails (lock tables, headers, indexes and messages are
    // other sizes).
    int bodies = 0;
    // The hook runs on each write and sync. It captures bodies by reference, so it must be removed
    // before the test returns.
    platform::SetWriteHook([&](const platform::WriteHookCall& call) {
        platform::WriteHookDecision decision;
        // The count goes up only for writes of 201 to 999 bytes. Defect 1 is the first such write
        // and defect 4 the second, so 4 fails and 5 is never tried. If defect bodies grow or
        // shrink past these bounds, the range must follow.
        if (!call.isSync && call.length > 200 && call.length < 1000 && ++bodies == 2) {
            decision.action = platform::WriteHookDecision::Fail;
        }
        return decision;
    });
    const uint8_t status = Delete(erin, kDfct, {1, 4, 5});
    // Removed before the checks, which use the store again.
    platform::SetWriteHook(nullptr);

    EXPECT_EQ(status, 11);
    EXPECT_TRUE(StoredDefect(1)->IsDeleted());
    // Defect 4 is unmarked in memory too; otherwise the document would show a deletion that the
    // file does not have.
    EXPECT_FALSE(Defect(4).IsDeleted());
    EXPECT_FALSE(StoredDefect(4)->IsDeleted());
    EXPECT_FALSE(Defect(5).IsDeleted());
    EXPECT_EQ(MessagesSince(messages), (std::vector<Posted>{{kRecordDeletedMessage, kDfct, 1}}));
    EXPECT_FALSE(IsLocked(kDfct, 4));
}

// The run holds the file for all its deletions and syncs them once at its end; when a write fails
// part way, the deletions stored before it are still synced, and another station reading the
// file finds them.
TEST_F(WebBulkCommandsTest, ARunsDeletionsReachTheFileAlsoWhenOneFails) {
    const uint32_t erin = Login("erin", "erinpw");
    // One write or sync on the project file, in the order they came, and whether the hook made it
    // fail.
    struct Call {
        bool isSync;
        bool failed;
    };
    std::vector<Call> calls;
    int bodies = 0;
    int failOnBody = 0;  // none
    platform::SetWriteHook([&](const platform::WriteHookCall& call) {
        platform::WriteHookDecision decision;
        // Only the project's own file is of interest; calls for other files go through unrecorded.
        if (call.path != Path()) return decision;
        const bool body = !call.isSync && call.length > 200 && call.length < 1000;
        // bodies is raised before it is compared, so it is at least 1 here and a failOnBody of 0
        // never matches.
        if (body && ++bodies == failOnBody) decision.action = platform::WriteHookDecision::Fail;
        calls.push_back({call.isSync, decision.action == platform::WriteHookDecision::Fail});
        return decision;
    });
    const auto lastSyncComesLast = [&] {
        return !calls.empty() && calls.back().isSync;
    };

    // A run without failures, as the base case: its last call on the file must be a sync.
    EXPECT_EQ(Delete(erin, kDfct, {2, 3}), 0);
    EXPECT_TRUE(lastSyncComesLast());

    calls.clear();
    bodies = 0;
    // The bodies are written in the order of the ids, so the third is defect 5: 1 and 4 are
    // stored, 5 fails and 6 is not reached.
    failOnBody = 3;
    const uint8_t status = Delete(erin, kDfct, {1, 4, 5, 6});
    platform::SetWriteHook(nullptr);
    EXPECT_EQ(status, 11);
    const auto failed = std::find_if(calls.begin(), calls.end(), [](const Call& c) { return c.failed; });
    ASSERT_NE(failed, calls.end());
    // Searching from the failed write onwards finds a sync that came after it. One from before the
    // failure would not count.
    EXPECT_TRUE(std::any_of(failed, calls.end(), [](const Call& c) { return c.isSync; }));

    // A second store reads the file by itself, so what it finds does not come from this document's
    // records.
    CRecordStore other(clock);
    ASSERT_EQ(other.Open(Path()), dbNoError);
    const auto storedThere = [&](uint32_t id) {
        std::vector<uint8_t> body;
        EXPECT_EQ(other.ReadRecord(kDfct, id, body), dbNoError);
        return std::make_unique<CDefectRecord>(body.data(), body.size(), &Document());
    };
    // 2 and 3 come from the first run, 1 and 4 from the second before its failure.
    for (const uint32_t id : {2u, 3u, 1u, 4u}) EXPECT_TRUE(storedThere(id)->IsDeleted()) << id;
    for (const uint32_t id : {5u, 6u}) EXPECT_FALSE(storedThere(id)->IsDeleted()) << id;
    other.Close();
    EXPECT_FALSE(IsLocked(kDfct, 5));
    EXPECT_FALSE(Defect(5).IsDeleted());
}

// A person whose group cannot be written stays what it was: a user of that group, with its
// login, in the user list.
TEST_F(WebBulkCommandsTest, APersonWhoseGroupCannotBeWrittenStaysAsItWas) {
    const uint32_t erin = Login("erin", "erinpw");
    // Asking for the list here gives the count that must be unchanged after the failed command.
    CRecordTable* users = SessionOf(erin).GetList(kUser);
    ASSERT_NE(users, nullptr);
    const uint32_t listed = users->Count();
    const uint32_t messages = MessageCount();
    // Every write but the lock table's (the largest) fails.
    platform::SetWriteHook([](const platform::WriteHookCall& call) {
        platform::WriteHookDecision decision;
        // With these writes failing, neither the person nor the group can be stored. The lock
        // table is let through, so the command gets its lock and fails later, at the records.
        if (!call.isSync && call.length < 2000) decision.action = platform::WriteHookDecision::Fail;
        return decision;
    });
    const uint8_t status = MakeCustomers(erin, {kVicId});
    platform::SetWriteHook(nullptr);

    EXPECT_EQ(status, 11);
    CUserRecord& vic = User(kVicId);
    // The changes made in memory must be undone when the write fails: customer flag, group, login
    // and the group's list of members all read as before.
    EXPECT_FALSE(vic.IsCustomer());
    EXPECT_EQ(vic.GetGroupId(), kViewersGroupId);
    EXPECT_EQ(LoginOf(vic), "vic");
    EXPECT_EQ(Members(Group(kViewersGroupId)), (std::vector<uint32_t>{kVicId}));
    EXPECT_EQ(SessionOf(erin).GetList(kUser)->Count(), listed);
    EXPECT_EQ(MessageCount(), messages);
    EXPECT_FALSE(IsLocked(kUser, kVicId));
    // Logging in needs both the login name and the password, so this shows that the password was
    // kept as well.
    EXPECT_NE(Login("vic", "vicpw"), 0u);
}

}  // namespace

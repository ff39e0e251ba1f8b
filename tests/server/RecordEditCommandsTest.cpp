// The record edit commands of users, customers, test configurations and groups, served as the
// gateway sends them: the open record's rules, the rights, passwords and logins, membership moves
// and the change messages other stations read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/RecordTable.h"
#include "core/services/IDBDoc.h"
#include "core/store/RecordStore.h"
#include "core/store/Stations.h"
#include "document/DBDoc.h"
#include "platform/File.h"
#include "records/project/AccessControl.h"
#include "records/project/SystemRecord.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "server/ServerTestSupport.h"
#include "server/WebSession.h"
#include "support/WebTestProject.h"
#include "wire/ByteStream.h"
#include "wire/RecordEditMessages.h"
#include "wire/WireProtocol.h"

namespace {

using servertest::Bytes;
using wire::WireCommandCode;
using namespace webtest;

// Sends the edit commands to a project and checks their status bytes, the records, the change
// messages and what the session still holds open. An edit takes several requests in one session,
// named by the cookie from Login: a load opens the record, updates write the page's fields into
// it, and a save or cancel ends it. The add commands do the whole in one request. Changes made by
// one step stay in the document for the next, so the order of steps within a test matters.
constexpr uint32_t kUser = wire::kUserTableCode;
constexpr uint32_t kCust = wire::kCustomerTableCode;
constexpr uint32_t kScfg = wire::kTestConfigTableCode;
constexpr uint32_t kUgrp = wire::kGroupTableCode;
using Message = servertest::PostedMessage;
using Fields = servertest::PostedFields;
using servertest::Tagged;

// Wraps the shared request helpers with the usual defaults. The status bytes the tests meet are 0
// for done, 5 for a missing right, 6 for a record that is not found or not the open one, 10 for a
// refused value or table, 11 for a failed write, and 255 when the session has no edit of its own
// that fits the request.
class RecordEditCommandsTest : public servertest::WebProjectTest {
protected:
    // The tests send mode 0 together with id 0 for a record not stored yet, and mode 1 for a
    // stored one.
    uint8_t Edit(WireCommandCode code, uint32_t cookie, uint32_t id, uint8_t mode = 1) {
        return servertest::EditStatus(code, cookie, id, mode);
    }
    // Fields are pairs of a four-letter tag and a text; numbers such as group ids travel as
    // decimal text too.
    uint8_t Update(uint32_t cookie, uint32_t id, uint32_t table, const Fields& fields,
                   uint16_t page = 1, uint8_t mode = 1) {
        return servertest::UpdateStatus(cookie, id, table, fields, page, mode);
    }
    uint8_t Add(WireCommandCode code, uint32_t cookie, const Fields& fields) {
        return servertest::AddStatus(code, cookie, fields);
    }

    std::string Password(uint32_t id) {
        std::string text;
        StoredUser(id)->GetPassword(text);
        return text;
    }
    // Compares the login exactly, case included, which is stricter than the server's own test for
    // a taken login. Returns null when nobody has it, which tells a test that a new user has not
    // been stored.
    CUserRecord* FindLogin(const std::string& login) {
        CUserTable& users = Document().Users();
        // Positions in a record table count from 1 up to and including Count().
        for (uint32_t i = 1; i <= users.Count(); ++i) {
            auto* person = dynamic_cast<CUserRecord*>(users.RecordAt(i));
            std::string name;
            person->GetLoginName(name);
            if (name == login) return person;
        }
        return nullptr;
    }
};

TEST_F(RecordEditCommandsTest, TheOpenRecordRulesOfTheFamily) {
    const uint32_t alice = Login("alice", "alicepw");
    // A new user keeps what was typed across its tabs until saved.
    EXPECT_EQ(Edit(WireCommandCode::LoadAddUser, alice, 0, 0), 0);
    EXPECT_EQ(Update(alice, 0, kUser, {{"FNAM", "Newt"}, {"UNAM", "newt"}}, 1, 0), 0);
    // Loading id 0 while a new user is open goes back to that unsaved record instead of looking
    // for a stored one.
    EXPECT_EQ(Edit(WireCommandCode::LoadEditUser, alice, 0, 0), 0);
    // The new user has no id yet, so it is looked up through the session that holds it open.
    auto* open = dynamic_cast<CUserRecord*>(SessionOf(alice).GetOpenRecord(kUser));
    ASSERT_NE(open, nullptr);
    std::string first;
    open->GetFirstName(first);
    EXPECT_EQ(first, "Newt");
    // The mode byte is ignored; the id decides.
    EXPECT_EQ(Update(alice, 99, kUser, {{"FNAM", "X"}}, 1, 0), 255);
    // A save with the wrong id leaves the open edit alone: the next line still saves it under id
    // 0.
    EXPECT_EQ(Edit(WireCommandCode::SaveEditUser, alice, 5), 6);
    EXPECT_EQ(Edit(WireCommandCode::SaveEditUser, alice, 0, 0), 0);
    ASSERT_NE(FindLogin("newt"), nullptr);

    struct Case {
        const char* what;
        WireCommandCode code;
        uint32_t id;
        uint8_t status;
    };
    // Users and customers share one table, yet each load command finds just its own kind: Ann is
    // missing for the user command and found by the customer command, and the reverse holds for
    // Alice.
    for (const Case& c : {Case{"missing user", WireCommandCode::LoadEditUser, 999, 6},
                          Case{"a customer by 32", WireCommandCode::LoadEditUser, kAnnId, 6},
                          Case{"a user by 42", WireCommandCode::LoadEditCust, kAliceId, 6},
                          Case{"Ann by 42", WireCommandCode::LoadEditCust, kAnnId, 0},
                          Case{"Lab", WireCommandCode::LoadEditConfig, kLabConfigId, 0},
                          Case{"Odd", WireCommandCode::LoadEditGroup, kOddGroupId, 0}}) {
        EXPECT_EQ(Edit(c.code, alice, c.id), c.status) << c.what;
    }
    // A deleted record is not found.
    CUserRecord& vic = User(kVicId);
    ASSERT_EQ(Document().Users().DeleteRecord(&vic, true), dbNoError);
    EXPECT_EQ(Edit(WireCommandCode::LoadEditUser, alice, kVicId), 6);

    // 38 needs the open record under its table code and its id; 'rprt' is no kind of this page.
    EXPECT_EQ(Edit(WireCommandCode::LoadEditCust, alice, kAnnId), 0);
    // Four ways to miss the open record: the right id under the wrong table, the right table with
    // the wrong id, a table this command does not serve, which gives 10, and a table it knows but
    // for which nothing is open.
    EXPECT_EQ(Update(alice, kAnnId, kUser, {{"FNAM", "X"}}), 255);
    EXPECT_EQ(Update(alice, kAliceId, kCust, {{"FNAM", "X"}}), 255);
    EXPECT_EQ(Update(alice, kAnnId, wire::kReportTableCode, {{"NAME", "X"}}), 10);
    EXPECT_EQ(Update(alice, kAnnId, wire::kTaskTableCode, {{"NAME", "X"}}), 255);
    EXPECT_EQ(Update(alice, kAnnId, kCust, {{"ADDR", "a\r\nb"}, {"FNAM", "Annie"}}), 0);
    EXPECT_EQ(Edit(WireCommandCode::SaveEditCust, alice, kAnnId), 0);
    std::string address;
    StoredUser(kAnnId)->GetAddress(address);
    // A line break posted as CR LF is kept as a single CR, so the four characters sent become
    // three.
    EXPECT_EQ(address, "a\rb");

    // Cancel reads a stored record back.
    EXPECT_EQ(Edit(WireCommandCode::LoadEditUser, alice, kBobId), 0);
    // The update changes the record in memory at once, without a save, which is why the cancel has
    // to read the stored one back.
    EXPECT_EQ(Update(alice, kBobId, kUser, {{"FNAM", "Robert"}, {"MLAS", "1"}}, 2), 0);
    EXPECT_EQ(Edit(WireCommandCode::CancelEditUser, alice, kBobId), 0);
    User(kBobId).GetFirstName(first);
    EXPECT_EQ(first, "bob");
    // The first cancel closed the edit, so a second finds nothing to cancel.
    EXPECT_EQ(Edit(WireCommandCode::CancelEditUser, alice, kBobId), 6);
}

TEST_F(RecordEditCommandsTest, RightsDecideBeforeAnythingChanges) {
    const uint32_t dave = Login("dave", "davepw");
    const uint32_t erin = Login("erin", "erinpw");
    struct Case {
        const char* what;
        uint32_t cookie;
        WireCommandCode code;
        uint32_t id;
        uint8_t status;
    };
    // Viewing and changing are separate rights: dave may open Staff, but his save of it is
    // refused. The rows run in order, so the group is open when that save arrives.
    for (const Case& c : {Case{"dave adds no user", dave, WireCommandCode::LoadAddUser, 0, 5},
                          Case{"dave adds no group", dave, WireCommandCode::LoadAddGroup, 0, 5},
                          Case{"dave views Staff", dave, WireCommandCode::LoadEditGroup, kStaffGroupId, 0},
                          Case{"dave saves no group", dave, WireCommandCode::SaveEditGroup, kStaffGroupId, 5},
                          Case{"dave adds a customer", dave, WireCommandCode::LoadAddCust, 0, 0},
                          Case{"erin views Lab", erin, WireCommandCode::LoadEditConfig, kLabConfigId, 0}}) {
        EXPECT_EQ(Edit(c.code, c.cookie, c.id, c.id == 0 ? 0 : 1), c.status) << c.what;
    }
    // dave's 38 on Staff is refused; his group keeps its rights.
    EXPECT_EQ(Edit(WireCommandCode::LoadEditGroup, dave, kStaffGroupId), 0);
    // Here the update itself is refused, before the save, so the rights in SCMD never reach the
    // group in memory.
    EXPECT_EQ(Update(dave, kStaffGroupId, kUgrp, {{"SCMD", "1,2,3"}}, 2), 5);
    EXPECT_EQ(Add(WireCommandCode::AddGroup, dave, {{"NAME", "Mine"}}), 5);

    // dave's own record: without right 38 his login, password and group stay.
    EXPECT_EQ(Edit(WireCommandCode::LoadEditUser, dave, kDaveId), 0);
    // Unlike the group update above, this one answers 0: the request is accepted, but the login,
    // password and group in it are passed over. The checks after the save show that each of the
    // three kept its value.
    EXPECT_EQ(Update(dave, kDaveId, kUser,
                     {{"UNAM", "boss"}, {"PWRD", "x"}, {"UGRP", std::to_string(kAdministrationGroupId)}}),
              0);
    EXPECT_EQ(Edit(WireCommandCode::SaveEditUser, dave, kDaveId), 0);
    EXPECT_EQ(StoredUser(kDaveId)->GetGroupId(), kStaffGroupId);
    EXPECT_EQ(Password(kDaveId), "davepw");
    EXPECT_EQ(FindLogin("dave")->Id(), kDaveId);

    // erin, without right 13, renames Staff but leaves its rights.
    const auto denied = [&] {
        // Copies the denied rights into a vector of its own, so that the state before the edit can
        // be compared with the state after it.
        std::vector<uint32_t> rights;
        for (uint32_t i = 1; i <= Group(kStaffGroupId).GetDisabledRights().Count(); ++i) {
            uint32_t r = 0;
            Group(kStaffGroupId).GetDisabledRights().GetAt(i, &r);
            rights.push_back(r);
        }
        return rights;
    };
    const std::vector<uint32_t> before = denied();
    // SCMD lists the rights a group is granted, while the record keeps those it is denied. The
    // update below grants every right from 1 to 67, so a group with nothing denied would look the
    // same either way and prove nothing.
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(Edit(WireCommandCode::LoadEditGroup, erin, kStaffGroupId), 0);
    std::string all;
    for (int r = 1; r <= 67; ++r) all += (r > 1 ? "," : "") + std::to_string(r);
    // One request mixes a field erin may change with two she may not. It answers 0, the new name
    // is taken, and SCMD and DAUS have no effect.
    EXPECT_EQ(Update(erin, kStaffGroupId, kUgrp, {{"NAME", "Crew"}, {"SCMD", all}, {"DAUS", "1"}}, 3), 0);
    EXPECT_EQ(Edit(WireCommandCode::SaveEditGroup, erin, kStaffGroupId), 0);
    std::string name;
    Group(kStaffGroupId).GetName(name);
    EXPECT_EQ(name, "Crew");
    EXPECT_EQ(denied(), before);
    EXPECT_FALSE(Group(kStaffGroupId).IsLimitedToOwnDefects());
}

TEST_F(RecordEditCommandsTest, AnotherHoldersEditIsNeitherChangedNorDropped) {
    const uint32_t dave = Login("dave", "davepw");
    const uint32_t alice = Login("alice", "alicepw");
    // dave loads first and so holds the record; alice's later load succeeds, but just for viewing.
    EXPECT_EQ(Edit(WireCommandCode::LoadEditUser, dave, kDaveId), 0);
    EXPECT_EQ(Update(dave, kDaveId, kUser, {{"FNAM", "David"}}), 0);
    EXPECT_EQ(Edit(WireCommandCode::LoadEditUser, alice, kDaveId), 0);  // in use
    EXPECT_EQ(Update(alice, kDaveId, kUser, {{"LNAM", "Alice was here"}}), 255);
    EXPECT_EQ(Edit(WireCommandCode::SaveEditUser, alice, kDaveId), 255);
    // alice's cancel closes her own view. It must not read the record back as a cancel normally
    // does, because dave's unsaved "David" lives in the same record and would be lost.
    EXPECT_EQ(Edit(WireCommandCode::CancelEditUser, alice, kDaveId), 0);
    std::string first, last;
    User(kDaveId).GetFirstName(first);
    User(kDaveId).GetLastName(last);
    EXPECT_EQ(first, "David");
    EXPECT_EQ(last, "");
}

TEST_F(RecordEditCommandsTest, GroupRightThirtySevenKeepsItsState) {
    const uint32_t alice = Login("alice", "alicepw");
    std::string all;
    for (int r = 1; r <= 67; ++r) all += (r > 1 ? "," : "") + std::to_string(r);
    uint32_t right37 = 37;
    EXPECT_EQ(Edit(WireCommandCode::LoadEditGroup, alice, kOddGroupId), 0);
    EXPECT_EQ(Update(alice, kOddGroupId, kUgrp, {{"SCMD", all}}, 2), 0);
    EXPECT_EQ(Edit(WireCommandCode::SaveEditGroup, alice, kOddGroupId), 0);
    // Find returns the position counted from 1, or 0 when the value is absent. Odd had right 37
    // denied, and naming it in SCMD does not grant it.
    EXPECT_NE(Group(kOddGroupId).GetDisabledRights().Find(&right37), 0u);
    // Every other right in the posted list was granted, so 37 is the one denial left.
    EXPECT_EQ(Group(kOddGroupId).GetDisabledRights().Count(), 1u);

    EXPECT_EQ(Edit(WireCommandCode::LoadEditGroup, alice, kLeadsGroupId), 0);
    EXPECT_EQ(Update(alice, kLeadsGroupId, kUgrp, {{"SCMD", "1,2"}}, 2), 0);
    EXPECT_EQ(Edit(WireCommandCode::SaveEditGroup, alice, kLeadsGroupId), 0);
    // The opposite case: SCMD "1,2" leaves out 37, which would deny any other right, but Leads had
    // it and keeps it.
    EXPECT_EQ(Group(kLeadsGroupId).GetDisabledRights().Find(&right37), 0u);
    // A new group allows it.
    EXPECT_EQ(Add(WireCommandCode::AddGroup, alice, {{"NAME", "Fresh"}, {"SCMD", "1"}}), 0);
    auto* fresh = dynamic_cast<CUserGroupRecord*>(Document().FindRecordByName(kUgrp, "Fresh"));
    ASSERT_NE(fresh, nullptr);
    // SCMD "1" does not name 37 either, and a group with no earlier state to keep gets it granted.
    EXPECT_EQ(fresh->GetDisabledRights().Find(&right37), 0u);
}

TEST_F(RecordEditCommandsTest, PasswordsAndLoginsAreRefusedWholeOrStoredOnce) {
    const uint32_t alice = Login("alice", "alicepw");
    EXPECT_EQ(Edit(WireCommandCode::LoadEditUser, alice, kBobId), 0);
    // A valid first name goes along with the bad password of 33 characters. The request must be
    // refused as a whole, so "Robert" may not stay behind.
    EXPECT_EQ(Update(alice, kBobId, kUser, {{"FNAM", "Robert"}, {"PWRD", std::string(33, 'a')}}), 10);
    // Logins are compared without regard to case, so "ALICE" is already taken by alice.
    EXPECT_EQ(Update(alice, kBobId, kUser, {{"FNAM", "Robert"}, {"UNAM", "ALICE"}}), 10);
    std::string first;
    User(kBobId).GetFirstName(first);
    EXPECT_EQ(first, "bob");
    EXPECT_EQ(Update(alice, kBobId, kUser, {{"PWRD", ""}}), 0);  // keeps it
    EXPECT_EQ(Update(alice, kBobId, kUser, {{"PWRD", "SeCreT"}}), 0);
    EXPECT_EQ(Edit(WireCommandCode::SaveEditUser, alice, kBobId), 0);
    // The password is stored in lower case, and the login below with capitals shows that case does
    // not count when it is checked.
    EXPECT_EQ(Password(kBobId), "secret");
    Login("bob", "SECRET");

    const uint32_t users = Document().Users().Count();
    EXPECT_EQ(Add(WireCommandCode::AddUser, alice, {{"FNAM", "Zed"}, {"UNAM", "Alice"}}), 10);
    EXPECT_EQ(Add(WireCommandCode::AddUser, alice, {{"FNAM", "Zed"}, {"PWRD", std::string(33, 'z')}}), 10);
    // The refused adds may not leave a half-made user in the table.
    EXPECT_EQ(Document().Users().Count(), users);
}

TEST_F(RecordEditCommandsTest, EachStoredRecordPostsOneChangeMessage) {
    const uint32_t alice = Login("alice", "alicepw");
    // Saved in its own group: the user alone.
    uint32_t since = MessageCount();
    EXPECT_EQ(Edit(WireCommandCode::LoadEditUser, alice, kBobId), 0);
    EXPECT_EQ(Update(alice, kBobId, kUser, {{"FNAM", "Bobby"}}), 0);
    EXPECT_EQ(Edit(WireCommandCode::SaveEditUser, alice, kBobId), 0);
    // A message is made of its kind, the table code and the record's id. The comparison is exact,
    // so an extra message or another order fails too.
    EXPECT_EQ(MessagesSince(since), (std::vector<Message>{{kRecordChangedMessage, kUser, kBobId}}));

    // Moved: the user, the old group, the new group.
    since = MessageCount();
    EXPECT_EQ(Edit(WireCommandCode::LoadEditUser, alice, kBobId), 0);
    EXPECT_EQ(Update(alice, kBobId, kUser, {{"UGRP", std::to_string(kLeadsGroupId)}}), 0);
    EXPECT_EQ(Edit(WireCommandCode::SaveEditUser, alice, kBobId), 0);
    EXPECT_EQ(MessagesSince(since), (std::vector<Message>{{kRecordChangedMessage, kUser, kBobId},
                                                          {kRecordChangedMessage, kUgrp, kReportReadersGroupId},
                                                          {kRecordChangedMessage, kUgrp, kLeadsGroupId}}));
    EXPECT_FALSE(Group(kReportReadersGroupId).IsMember(kBobId));
    EXPECT_TRUE(Group(kLeadsGroupId).IsMember(kBobId));
    uint32_t firstMember = 0;
    // Member positions count from 1. A user who joins goes to the front of the list, not to the
    // end.
    Group(kLeadsGroupId).GetMembers().GetAt(1, &firstMember);
    EXPECT_EQ(firstMember, kBobId);

    // Cancel and an add without a group post nothing.
    since = MessageCount();
    EXPECT_EQ(Edit(WireCommandCode::LoadEditUser, alice, kBobId), 0);
    EXPECT_EQ(Edit(WireCommandCode::CancelEditUser, alice, kBobId), 0);
    EXPECT_EQ(Add(WireCommandCode::AddUser, alice, {{"FNAM", "Una"}, {"UNAM", "una"}}), 0);
    EXPECT_EQ(Add(WireCommandCode::AddConfig, alice, {{"NAME", "Rig"}}), 0);
    // Both adds did store a record, yet neither is announced; a message comes from a change to a
    // record that already existed.
    EXPECT_TRUE(MessagesSince(since).empty());
    // An add with a group puts the user first in it.
    EXPECT_EQ(Add(WireCommandCode::AddUser, alice, {{"UNAM", "ivy"}, {"UGRP", std::to_string(kViewersGroupId)}}), 0);
    CUserRecord* ivy = FindLogin("ivy");
    ASSERT_NE(ivy, nullptr);
    EXPECT_EQ(ivy->GetGroupId(), kViewersGroupId);
    Group(kViewersGroupId).GetMembers().GetAt(1, &firstMember);
    EXPECT_EQ(firstMember, ivy->Id());
}

// A save whose write of the new group's member list fails answers 11 and keeps the edit open.
// The page then posts its fields and the save again: the retry stores only what is missing, so
// the person is written and announced once and enters the list once.
TEST_F(RecordEditCommandsTest, ARetriedSaveFinishesOnlyWhatTheFailedOneLeft) {
    // A case gives the edit, the group joined and the messages expected from both attempts
    // together. The messages are a function of the person's id because a new user has no id until
    // the save.
    struct Case {
        const char* what;
        uint32_t id;  // 0: a new user
        Fields fields;
        uint32_t group;
        std::function<std::vector<Message>(uint32_t person)> posts;
    };
    const Case cases[] = {
        {"a stored user moved", kBobId, {{"UGRP", std::to_string(kLeadsGroupId)}}, kLeadsGroupId,
         [](uint32_t person) {
             return std::vector<Message>{{kRecordChangedMessage, kUser, person},
                                         {kRecordChangedMessage, kUgrp, kReportReadersGroupId},
                                         {kRecordChangedMessage, kUgrp, kLeadsGroupId}};
         }},
        {"a new user in a group", 0, {{"UNAM", "kim"}, {"UGRP", std::to_string(kViewersGroupId)}},
         kViewersGroupId,
         [](uint32_t) { return std::vector<Message>{{kRecordChangedMessage, kUgrp, kViewersGroupId}}; }},
    };
    const uint32_t alice = Login("alice", "alicepw");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint8_t mode = c.id == 0 ? 0 : 1;
        // Looks the person up afresh on every call: for the new user it gives null until the save
        // has put kim into the table.
        const auto person = [&]() -> CUserRecord* {
            return c.id != 0 ? &User(c.id) : FindLogin("kim");
        };
        // Both counts are taken before the first attempt, so the checks at the end cover the
        // failed save and the retry together.
        const uint32_t users = Document().Users().Count();
        const uint32_t since = MessageCount();
        ASSERT_EQ(Edit(c.id == 0 ? WireCommandCode::LoadAddUser : WireCommandCode::LoadEditUser, alice, c.id, mode), 0);
        ASSERT_EQ(Update(alice, c.id, kUser, c.fields, 1, mode), 0);

        // The group's body once it lists one more member.
        CUserGroupRecord& group = Group(c.group);
        // The group's write can be recognised by its size alone, so a made-up member is inserted
        // to learn how long the body gets with one more entry. It must be taken out again before
        // the save, or the list would be one longer than measured.
        const uint32_t probe = 0xFFFF;
        const_cast<CSerializableArray&>(group.GetMembers()).InsertAt(1, 1, &probe);
        std::vector<uint8_t> body;
        ASSERT_TRUE(group.SerializeToMemory(body));
        group.RemoveUser(probe);
        // Fails the write of the group's body, with or without its record header. Another record
        // could have the same size, so the person must also be in the group's list already, which
        // is so just while the save is adding them. Other writes keep the default decision.
        platform::SetWriteHook([&](const platform::WriteHookCall& call) {
            platform::WriteHookDecision decision;
            const CUserRecord* who = person();
            if ((call.length == body.size() || call.length == body.size() + RecordHeader::kSize) &&
                who != nullptr && group.IsMember(who->Id())) {
                decision.action = platform::WriteHookDecision::Fail;
            }
            return decision;
        });
        const uint8_t failed = Edit(WireCommandCode::SaveEditUser, alice, c.id, mode);
        // The hook refers to local variables and would also break the retry, so it is removed
        // before the first check that could end the test.
        platform::SetWriteHook(nullptr);
        EXPECT_EQ(failed, 11);
        // The person was written before the group, so even the new user is in the table after the
        // failed save.
        ASSERT_NE(person(), nullptr);
        // The member added in memory is taken out again when the write fails, so the list in
        // memory matches the stored one.
        EXPECT_FALSE(group.IsMember(person()->Id()));
        // The edit stays open on the very object the table holds, which lets the retry go on with
        // it instead of creating a second user.
        EXPECT_EQ(SessionOf(alice).GetOpenRecord(kUser), person());

        // The retry, as the page sends it.
        EXPECT_EQ(Update(alice, c.id, kUser, c.fields, 1, mode), 0);
        EXPECT_EQ(Edit(WireCommandCode::SaveEditUser, alice, c.id, mode), 0);
        const uint32_t id = person()->Id();
        // Covers both attempts: a message posted by the failed save and repeated by the retry
        // would show up here as a duplicate.
        EXPECT_EQ(MessagesSince(since), c.posts(id));
        EXPECT_EQ(Document().Users().Count(), users + (c.id == 0 ? 1 : 0));
        EXPECT_EQ(StoredUser(id)->GetGroupId(), c.group);
        const std::vector<uint32_t> members = servertest::Members(group);
        ASSERT_FALSE(members.empty());
        EXPECT_EQ(members.front(), id);
        // Being at the front is not enough, since a second entry further down would mean that the
        // retry added the person again.
        EXPECT_EQ(std::count(members.begin(), members.end(), id), 1);
        EXPECT_EQ(SessionOf(alice).GetOpenRecord(kUser), nullptr);
    }
}

TEST_F(RecordEditCommandsTest, ANewGroupTakesItsMembersFromTheirOldGroups) {
    const uint32_t alice = Login("alice", "alicepw");
    EXPECT_EQ(Edit(WireCommandCode::LoadAddGroup, alice, 0, 0), 0);
    EXPECT_EQ(Update(alice, 0, kUgrp, {{"NAME", "Interns"}}, 1, 0), 0);
    auto* group = dynamic_cast<CUserGroupRecord*>(SessionOf(alice).GetOpenRecord(kUgrp));
    ASSERT_NE(group, nullptr);
    // As the membership command leaves it: two members in the unsaved group.
    uint32_t ids[] = {kBobId, kVicId};
    // Writes to the member list directly, so the two users still name their old groups and those
    // groups still list them. Moving them is left to the save.
    for (uint32_t id : ids) const_cast<CSerializableArray&>(group->GetMembers()).InsertAt(1, 1, &id);
    const uint32_t since = MessageCount();
    EXPECT_EQ(Edit(WireCommandCode::SaveEditGroup, alice, 0, 0), 0);
    // The save gives the open record its id, and the same object stays in use as the stored group.
    const uint32_t interns = group->Id();
    ASSERT_NE(interns, 0u);
    EXPECT_EQ(StoredUser(kBobId)->GetGroupId(), interns);
    EXPECT_EQ(StoredUser(kVicId)->GetGroupId(), interns);
    EXPECT_FALSE(Group(kReportReadersGroupId).IsMember(kBobId));
    EXPECT_FALSE(Group(kViewersGroupId).IsMember(kVicId));
    // The new group adds no message of its own, in line with other added records.
    EXPECT_EQ(MessagesSince(since).size(), 4u);  // two users, their two old groups
}

TEST_F(RecordEditCommandsTest, GroupAndFilterIdsAreTakenOnlyWhenOffered) {
    const uint32_t alice = Login("alice", "alicepw");
    CUserGroupRecord& viewers = Group(kViewersGroupId);
    // The group is deleted before the cases run, so its id is a real one that is no longer
    // offered.
    ASSERT_EQ(Document().UserGroups().DeleteRecord(&viewers, true), dbNoError);
    struct Case {
        const char* what;
        Fields fields;
        uint32_t group;
        uint32_t filter;
    };
    // The cases build on each other because each is saved: the public filter set in the fifth is
    // still expected in the sixth, which changes just the group. A value that is not offered
    // leaves the current one in place, and the update still answers 0.
    for (const Case& c : {Case{"a deleted group", {{"UGRP", std::to_string(kViewersGroupId)}}, kReportReadersGroupId, 0},
                          Case{"no group", {{"UGRP", "999"}}, kReportReadersGroupId, 0},
                          Case{"a text", {{"UGRP", "Leads"}}, kReportReadersGroupId, 0},
                          Case{"another's private filter", {{"FILT", std::to_string(kDaveOnlyFilterId)}}, kReportReadersGroupId, 0},
                          Case{"a public filter", {{"FILT", std::to_string(kPublicFilterId)}}, kReportReadersGroupId, kPublicFilterId},
                          Case{"a live group", {{"UGRP", std::to_string(kLeadsGroupId)}}, kLeadsGroupId, kPublicFilterId}}) {
        EXPECT_EQ(Edit(WireCommandCode::LoadEditUser, alice, kBobId), 0) << c.what;
        EXPECT_EQ(Update(alice, kBobId, kUser, c.fields), 0) << c.what;
        // Checked between the update and the save, so it is the update that turns the value down.
        EXPECT_EQ(User(kBobId).GetGroupId(), c.group) << c.what;
        EXPECT_EQ(User(kBobId).GetMailFilterId(), c.filter) << c.what;
        EXPECT_EQ(Edit(WireCommandCode::SaveEditUser, alice, kBobId), 0) << c.what;
    }
    // A group's security filter: only what the page's FILT list offers, saved as the file keeps
    // it (the save lets the group go, which reads it back).
    const struct {
        const char* what;
        std::string value;
        uint32_t saved;
    } groupCases[] = {
        {"another's private filter", std::to_string(kDaveOnlyFilterId), 0},
        {"the session's user's private filter", std::to_string(kAlicePrivateFilterId), kAlicePrivateFilterId},
        {"a shared filter the list leaves out", std::to_string(kSharedFilterId), kAlicePrivateFilterId},
        {"a name", "First ten", kAlicePrivateFilterId},
        {"the group's own filter again", std::to_string(kAlicePrivateFilterId), kAlicePrivateFilterId},
        {"a public filter", std::to_string(kPublicFilterId), kPublicFilterId},
    };
    for (const auto& c : groupCases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Edit(WireCommandCode::LoadEditGroup, alice, kOddGroupId), 0);
        EXPECT_EQ(Update(alice, kOddGroupId, kUgrp, {{"FILT", c.value}}, 3), 0);
        EXPECT_EQ(Edit(WireCommandCode::SaveEditGroup, alice, kOddGroupId), 0);
        EXPECT_EQ(Group(kOddGroupId).GetFilterId(), c.saved);
    }
}

}  // namespace

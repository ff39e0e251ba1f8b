// Changing a person between user and customer: what is stored, in which order, what is posted,
// and what a refused write leaves behind. The show commands of the people and filter lists.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "StationFixture.h"
#include "records/project/AccessControl.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"

namespace {

using namespace station_fixture;

// The code under which user group records are stored, used to read a group's bytes back and to
// recognise its messages.
constexpr uint32_t kUgrp = FourCharCode("ugrp");

// Puts bob into a stored group, so that changing his kind concerns two records, and then compares
// the objects in memory with the bodies in the file and the messages a second station reads.
// PutBobInAGroup needs a project from MakeProject, and the tests use group_ only after it has
// succeeded. The last test uses the same group to withhold rights, and asks the command table what
// bob may then do.
class DocPeopleTest : public StationFixture {
protected:
    // bob joins a new group "Developers", both stored.
    void PutBobInAGroup() {
        // Until AddRecord has succeeded the unique_ptr owns the group, so a failed assertion,
        // which returns here, frees it. Afterwards group_ only points to it.
        auto group = std::make_unique<CUserGroupRecord>(document_.get());
        group->SetName("Developers");
        ASSERT_EQ(Doc().UserGroups().AddRecord(group.get()), dbNoError);
        group_ = group.release();
        // Membership is kept on both sides, as the person's group id and in the group's member
        // list, so both records have to be written. The id is taken after AddRecord.
        Bob().SetGroupId(group_->Id());
        ASSERT_EQ(Doc().Users().UpdateRecord(&Bob()), dbNoError);
        // AddUser stores the group.
        ASSERT_EQ(group_->AddUser(bobId_), dbNoError);
    }
    // Looks bob up anew at each call and dereferences the result unchecked, so he must be in the
    // table.
    CUserRecord& Bob() { return *static_cast<CUserRecord*>(Doc().Users().FindById(bobId_)); }

    // Builds a person from the bytes in the file, so a change made only in memory does not show. A
    // failed read is reported but does not stop the test, as ASSERT cannot be used in a function
    // that returns a value.
    std::unique_ptr<CUserRecord> StoredPerson(uint32_t id) {
        std::vector<uint8_t> body;
        EXPECT_EQ(Doc().GetRecordStore()->ReadRecord(kUser, id, body), dbNoError);
        return std::make_unique<CUserRecord>(document_.get(), body.data(), body.size());
    }
    std::unique_ptr<CUserGroupRecord> StoredGroup(uint32_t id) {
        std::vector<uint8_t> body;
        EXPECT_EQ(Doc().GetRecordStore()->ReadRecord(kUgrp, id, body), dbNoError);
        return std::make_unique<CUserGroupRecord>(body.data(), body.size(), document_.get());
    }
    // The messages another station reads, as (kind, table code).
    std::vector<std::pair<uint32_t, uint32_t>> Read(CDBDoc& station) {
        std::vector<std::pair<uint32_t, uint32_t>> read;
        UserMessage message;
        // Reading uses the messages up: a second call returns only what was posted since the
        // first.
        while (station.GetRecordStore()->GetNextUserMessage(message) == dbNoError) {
            const auto& d = message.data;
            // The first four bytes are the table code, highest byte first: 75 73 65 72 gives
            // 0x75736572. Shorter data gives 0.
            read.emplace_back(message.kind, d.size() >= 4 ? (uint32_t(d[0]) << 24 | uint32_t(d[1]) << 16 |
                                                              uint32_t(d[2]) << 8 | d[3])
                                                           : 0u);
        }
        return read;
    }

    CUserGroupRecord* group_ = nullptr;
};

TEST_F(DocPeopleTest, APersonBecomesACustomerStoredBeforeItsGroupAndBack) {
    MakeProject(1);
    PutBobInAGroup();
    // A failed ASSERT in the helper returns only from the helper; without this check the test
    // would go on with a null group_.
    if (HasFatalFailure()) return;
    CDBDoc& carl = OtherStation("carl");
    auto* users = OpenFrame(ListWindowKind::kUsers);
    auto* customers = OpenFrame(ListWindowKind::kCustomers);
    // The frame lists bob and is also his child, so the change has an open list to take him out
    // of.
    users->rows.push_back(&Bob());
    Bob().AddChild(users);

    ASSERT_EQ(Doc().ChangeCustomerMark(Bob(), true), dbNoError);
    EXPECT_TRUE(Bob().IsCustomer());
    EXPECT_EQ(Bob().GetGroupId(), 0u);
    std::string login;
    Bob().GetLoginName(login);
    EXPECT_EQ(login, "");
    const std::unique_ptr<CUserRecord> stored = StoredPerson(bobId_);
    EXPECT_TRUE(stored->IsCustomer());
    EXPECT_EQ(stored->GetGroupId(), 0u);
    EXPECT_FALSE(group_->IsMember(bobId_));
    EXPECT_FALSE(StoredGroup(group_->Id())->IsMember(bobId_));
    // The vectors compare in order, so the person's message must come before the group's.
    EXPECT_EQ(Read(carl), (std::vector<std::pair<uint32_t, uint32_t>>{
                              {kRecordChangedMessage, kUser}, {kRecordChangedMessage, kUgrp}}));
    // The old login opens nothing any more.
    CUserRecord* who = nullptr;
    EXPECT_NE(Doc().GetAccessControl()->CheckLogin("bob", kBobPassword, &who),
              CAccessControl::kLoginAccepted);
    // Out of the user list, into the customer list.
    EXPECT_EQ(users->rows.size(), 0u);
    ASSERT_EQ(customers->rows.size(), 1u);
    EXPECT_EQ(customers->rows[0], &Bob());

    ASSERT_EQ(Doc().ChangeCustomerMark(Bob(), false), dbNoError);
    EXPECT_FALSE(StoredPerson(bobId_)->IsCustomer());
    // Only the person is written on the way back: his group id was already 0, so no group changes.
    EXPECT_EQ(Read(carl), (std::vector<std::pair<uint32_t, uint32_t>>{
                              {kRecordChangedMessage, kUser}}));
}

TEST_F(DocPeopleTest, ARefusedPersonWriteLeavesPersonAndGroupAsTheFileHoldsThem) {
    MakeProject(1);
    PutBobInAGroup();
    if (HasFatalFailure()) return;
    auto* users = OpenFrame(ListWindowKind::kUsers);
    users->rows.push_back(&Bob());
    Bob().AddChild(users);
    // The id the next message would get; if it is the same afterwards, nothing was posted.
    const uint32_t messages = NextMessageId();

    // Every write fails from here until the hook is taken out. No assertion stands in between, so
    // the test cannot return with the hook still set.
    platform::SetWriteHook([](const platform::WriteHookCall&) {
        platform::WriteHookDecision decision;
        decision.action = platform::WriteHookDecision::Fail;
        return decision;
    });
    const DBStatus status = Doc().ChangeCustomerMark(Bob(), true);
    platform::SetWriteHook(nullptr);

    EXPECT_NE(status, dbNoError);
    EXPECT_FALSE(Bob().IsCustomer());
    EXPECT_EQ(Bob().GetGroupId(), group_->Id());
    std::string login;
    Bob().GetLoginName(login);
    EXPECT_EQ(login, "bob");
    EXPECT_TRUE(group_->IsMember(bobId_));
    // The group's record still names bob, so the refused write of the person also kept the group
    // from being changed.
    EXPECT_TRUE(StoredGroup(group_->Id())->IsMember(bobId_));
    EXPECT_EQ(NextMessageId(), messages);
    // Back in the list of its kind.
    ASSERT_EQ(users->rows.size(), 1u);
    EXPECT_EQ(users->rows[0], &Bob());
}

TEST_F(DocPeopleTest, TheToolBarShowCommandsNeedTheRightToSeeTheListAndTheMenuOnesNothing) {
    MakeProject(1);
    // bob's group withholds the rights to see customers and user groups.
    PutBobInAGroup();
    for (const uint32_t right : {57u, 10u}) {
        group_->GetDisabledRights().InsertAt(1, CDynamicArray::kEndIndex, &right);
    }
    ASSERT_EQ(Doc().UserGroups().UpdateRecord(group_), dbNoError);
    ASSERT_EQ(Doc().LogIn("bob", kBobPassword), CAccessControl::kLoggedIn);

    const auto enabled = [&](uint32_t id) {
        for (const CDBDoc::Command& command : CDBDoc::Commands()) {
            if (command.id == id) return (Doc().*(command.enabled))();
        }
        // An unknown id must fail the test by itself, because the plain false would pass for a
        // command expected to be disabled.
        ADD_FAILURE() << "no command " << id;
        return false;
    };
    // Each row pairs the menu and tool bar commands of one list; held tells whether bob's group
    // leaves him the right to see it.
    const struct {
        uint32_t menu;
        uint32_t toolBar;
        bool held;
    } cases[] = {{32951, 32960, false}, {32821, 32837, true}, {32822, 32838, false},
                 {32824, 32839, true}};
    for (const auto& c : cases) {
        // Expected in every row, also where the tool bar command beside it is disabled.
        EXPECT_TRUE(enabled(c.menu)) << c.menu;
        EXPECT_EQ(enabled(c.toolBar), c.held) << c.toolBar;
    }
}

}  // namespace

/*
 * Moves people between the user list and the customer list with the transfer command, and sends
 * mail to a selection. The tests select records in a list frame and run the command through
 * OnCmdMsg, then check the rows, the records in memory, the copies stored in the file and what
 * Alice's station reads. A person is stored before the group that is left, so a failed write must
 * leave both as they were. Prompts and mail answers are scripted before the command that uses
 * them.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "records/project/AccessControl.h"
#include "ui/tables/TableListsFixture.h"

namespace {

using ListTransferTest = TableListsFixture;

// Compares pointers, not names or ids: the very same record object has to move from one list to
// the other.
bool Listed(CRecordListFrame* frame, CRecord* record) {
    const std::vector<CRecord*> rows = frame->GetRecords();
    return std::find(rows.begin(), rows.end(), record) != rows.end();
}

TEST_F(ListTransferTest, TwoCustomersBecomeUsersKeepingTheirIds) {
    CUserRecord* second = AddCustomer("Dana", "Okafor");
    CUserRecord* first = Customer("Reyes");
    ASSERT_NE(first, nullptr);
    // The ids are kept apart from the records, since the transfer changes the records and the test
    // must show that it leaves their ids alone.
    const uint32_t firstId = first->Id();
    const uint32_t secondId = second->Id();
    CCustomerListFrame* customers = Customers();
    CUserListFrame* users = Users();
    ASSERT_EQ(Title(customers), "Customers - (2 items, 0 selected)");
    // Broadcasts and reads caused by setting up the two customers are dropped here, so the
    // comparisons at the end hold just what the transfer caused.
    shell.broadcasts.clear();
    AliceReads();

    Select(customers, {first, second});
    // In selection order, which is the rows' order.
    std::vector<uint32_t> order;
    // Read before the transfer, because the customer list is empty afterwards and can no longer
    // tell the order.
    for (CRecord* record : customers->GetSelectedRecords()) order.push_back(record->Id());
    ASSERT_EQ(order.size(), 2u);
    // With a null second argument OnCmdMsg runs the command; given a CCmdUI it reports the
    // command's state instead.
    customers->OnCmdMsg(CPeopleListFrame::kTransferCommand, nullptr);

    EXPECT_TRUE(customers->GetRecords().empty());
    EXPECT_EQ(Title(customers), "Customers - (0 items, 0 selected)");
    // Three users were there before, and the two customers make five.
    EXPECT_EQ(Title(users), "Users - (5 items, 0 selected)");
    EXPECT_TRUE(Listed(users, first));
    EXPECT_TRUE(Listed(users, second));
    EXPECT_EQ(first->Id(), firstId);
    EXPECT_EQ(second->Id(), secondId);
    // Read back from the file, so the change is known to be stored and not just made in memory.
    EXPECT_FALSE(StoredPerson(firstId)->IsCustomer());
    // The record windows hear each leave its list, then join the other.
    std::vector<int32_t> heard;
    for (const auto& broadcast : shell.broadcasts) {
        const int32_t code = static_cast<int32_t>(broadcast.code);
        // Other broadcasts may come in between and are passed over. For two people the list holds
        // 4003, 4001 for the first and then the same pair for the second, not both departures
        // followed by both arrivals.
        if (code >= 4001 && code <= 4003) heard.push_back(code);
    }
    EXPECT_EQ(heard, (std::vector<int32_t>{4003, 4001, 4003, 4001}));
    EXPECT_EQ(AliceReads(), (std::vector<Read>{{1002, kUser, order[0]}, {1002, kUser, order[1]}}));
}

TEST_F(ListTransferTest, BobBecomesACustomerLeavingHisGroupAndHisLogin) {
    CUserListFrame* users = Users();
    CCustomerListFrame* customers = Customers();
    CUserRecord* bob = Person("bob");
    const uint32_t bobId = bob->Id();
    CUserGroupRecord* developers = Group("Developers");
    Select(users, {bob});
    users->OnCmdMsg(CPeopleListFrame::kTransferCommand, nullptr);

    EXPECT_TRUE(bob->IsCustomer());
    EXPECT_TRUE(Listed(customers, bob));
    EXPECT_FALSE(Listed(users, bob));
    EXPECT_EQ(bob->GetGroupId(), 0u);
    // StoredPerson hands over a copy read from the file, owned by this test and separate from bob
    // in memory.
    const std::unique_ptr<CUserRecord> stored = StoredPerson(bobId);
    std::string text;
    stored->GetLoginName(text);
    EXPECT_EQ(text, "");
    stored->GetPassword(text);
    EXPECT_EQ(text, "");
    EXPECT_FALSE(developers->IsMember(bobId));
    EXPECT_FALSE(StoredGroup(developers->Id())->IsMember(bobId));
    // The person comes first and the group second, the order in which a failed person write can
    // still leave the group untouched.
    EXPECT_EQ(AliceReads(), (std::vector<Read>{{1002, kUser, bobId},
                                               {1002, kUgrp, developers->Id()}}));
    CUserRecord* who = nullptr;
    EXPECT_NE(document->GetAccessControl()->CheckLogin("bob", "bob", &who),
              CAccessControl::kLoginAccepted);
}

TEST_F(ListTransferTest, OwnRecordAndRecordsAnotherStationHoldsStayWithAMessageEach) {
    CUserListFrame* users = Users();
    CUserRecord* demo = Person("demo");
    CUserRecord* bob = Person("bob");
    CUserRecord* alicePerson = Person("alice");
    // Alice's station holds bob's record, not the one of the user alice, which therefore stays
    // free to move.
    AliceLocks(kUser, bob);
    Select(users, {demo, bob, alicePerson});
    // Lets both messages appear without an answer queued for each.
    prompts.AllowUnscripted();
    users->OnCmdMsg(CPeopleListFrame::kTransferCommand, nullptr);
    EXPECT_EQ(Texts(), (std::vector<std::string>{
                           "One or more users will not be transferred because they are in use by "
                           "another user.",
                           "Your own user record will not be transferred."}));
    EXPECT_FALSE(demo->IsCustomer());
    EXPECT_FALSE(bob->IsCustomer());
    EXPECT_TRUE(alicePerson->IsCustomer());
}

TEST_F(ListTransferTest, AFailedPersonWriteLeavesPersonAndGroupAsTheFileHoldsThem) {
    CUserListFrame* users = Users();
    CUserRecord* bob = Person("bob");
    CUserGroupRecord* developers = Group("Developers");
    Select(users, {bob});
    // Set after the records are looked up and selected, so that the transfer's own writes are the
    // ones that fail.
    FailWrites();
    prompts.AllowUnscripted();
    users->OnCmdMsg(CPeopleListFrame::kTransferCommand, nullptr);
    // The hook belongs to the process, not to this test, so it is taken out before any assertion
    // can end the test and leave it in place for the next one.
    platform::SetWriteHook(nullptr);

    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_NE(Texts()[0].find("was not updated"), std::string::npos);
    EXPECT_FALSE(bob->IsCustomer());
    EXPECT_EQ(bob->GetGroupId(), developers->Id());
    // Membership is checked in memory and in the file, as a change to just one of them would leave
    // the two apart.
    EXPECT_TRUE(developers->IsMember(bob->Id()));
    EXPECT_TRUE(StoredGroup(developers->Id())->IsMember(bob->Id()));
    EXPECT_TRUE(Listed(users, bob));
    EXPECT_TRUE(AliceReads().empty());
}

TEST_F(ListTransferTest, SendMailQueuesOneMessageToTheRecipientsTheDialogKept) {
    CUserListFrame* users = Users();
    CUserRecord* demo = Person("demo");
    CUserRecord* alicePerson = Person("alice");
    CUserRecord* bob = Person("bob");
    // All three users are selected, but the dialog's answer names two. The recipients must follow
    // the answer, in its order, and not the selection.
    users->ListView()->SelectAll();
    SendMailRequest answer;
    answer.subject = "Release";
    answer.text = "It is out.";
    answer.recipientIds = {bob->Id(), alicePerson->Id()};
    mail.sendMailAnswers.Push(answer);
    users->SendMailToSelection();
    ASSERT_EQ(mail.notifications.size(), 1u);
    EXPECT_EQ(mail.notifications[0].subject, "Release");
    EXPECT_EQ(mail.notifications[0].recipients, (std::vector<CUserRecord*>{bob, alicePerson}));
    EXPECT_EQ(mail.notifications[0].sender, demo);
    EXPECT_EQ(mail.deliverCalls, 1);

    // Cancel sends nothing.
    users->SendMailToSelection();
    // No second answer was pushed, which counts as Cancel; both counts keep the 1 from the first
    // mail.
    EXPECT_EQ(mail.notifications.size(), 1u);
    EXPECT_EQ(mail.deliverCalls, 1);
}

}  // namespace

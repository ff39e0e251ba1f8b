// The user group page's data and its membership commands on the request server: the rights in
// the page's order, the people lists, the security filter as the session's user may see it, and
// what the open record, its lock and the session's rights let 203 and 204 change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "document/DBDoc.h"
#include "records/project/AccessControl.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "records/project/UserGroupTable.h"
#include "server/GroupPageData.h"
#include "server/ListEncoders.h"
#include "server/ServerTestSupport.h"
#include "server/WebSession.h"
#include "support/WebTestProject.h"
#include "wire/GroupMessages.h"
#include "wire/RecordEditMessages.h"

namespace {

using namespace servertest;
using webtest::kAliceId;
using webtest::kCarolGroupFilterId;
using webtest::kErinId;
using webtest::kOwnDefectsGroupId;

// Kind code under which the session keeps an open group. Page fetches the record by it, while the
// release calls in the tests pass 0 with a null record.
constexpr uint32_t kUgrp = wire::kGroupTableCode;

// A bare status reply is a single byte. An empty reply, or a longer one such as a loaded page,
// yields 0xEE (238), which matches none of the statuses expected here (0, 5, 6, 255), so a wrong
// kind of reply fails the comparison instead of passing on its first byte.
uint8_t StatusOf(const Bytes& reply) { return reply.size() == 1 ? reply[0] : 0xEE; }

// Load, Save or Cancel of a group.
Bytes Edit(wire::WireCommandCode code, uint32_t cookie, uint32_t recordId, uint8_t mode) {
    // Load, Save and Cancel share one request body, so the leading command byte alone tells them
    // apart. The whole reply is returned because a successful load carries the page after its
    // status: loads are checked with at(0), saves and cancels with StatusOf.
    wire::ByteSink sink;
    sink.WriteU8(static_cast<uint8_t>(code));
    wire::RecordEditRequest{cookie, recordId, mode}.Encode(sink);
    return Exchange(sink.Bytes());
}

// UpdateRecord of the open group's page.
Bytes Update(uint32_t cookie, uint32_t recordId, uint8_t mode, uint16_t page,
             std::vector<std::pair<std::string, std::string>> fields) {
    wire::UpdateRecordRequest request{cookie, recordId, mode, wire::kGroupTableCode, 0, page, {}};
    // Fields travel in the order the caller lists them, each tag, such as NAME or SCMD, turned
    // into its four-character wire code.
    for (const auto& [tag, value] : fields) request.record.fields.push_back({wire::WireFourCharCode(tag), value});
    return Send(request);
}

// Every right of the page, as its boxes post them all checked.
std::string EveryPageRight() {
    std::string text;
    for (const RightsPageRow& row : RightsPageLayout()) {
        // The comma goes in front of each number but the first, so the text starts with "27," and
        // has no trailing comma. kRightSetOwnPassword is not in the layout and so is never posted.
        for (const RightsPageRight& right : row) text += (text.empty() ? "" : ",") + std::to_string(right.right);
    }
    return text;
}

class GroupPageDataTest : public WebProjectTest {
protected:
    // The page as LoadEditGroup sends it after status 0, of the session's open group.
    wire::GroupPageReply Page(uint32_t cookie, Bytes* bytes = nullptr) {
        // The session must already hold an open group, put there by Open or by a load command: the
        // page is built from that record, so unsaved changes to it show up here.
        CWebSession& session = SessionOf(cookie);
        auto* group = dynamic_cast<CUserGroupRecord*>(session.GetOpenRecord(kUgrp));
        EXPECT_NE(group, nullptr);
        wire::ByteSink sink;
        SendRecordPageHeader(sink, session);
        SendGroupPageData(Document(), sink, session, *group);
        wire::ByteSource source(sink.Bytes());
        wire::GroupPageReply page;
        EXPECT_TRUE(page.Decode(source));
        // Decoding must use up the sent bytes exactly. A field written by the sender but unknown
        // to the decoder would otherwise go unnoticed at the end.
        EXPECT_EQ(source.Remaining(), 0u);
        if (bytes != nullptr) *bytes = sink.Bytes();
        return page;
    }
    // Puts the record straight into the session without sending a load command. The lock comes
    // with it if no other session holds the group, which the tests on rights and locks rely on.
    void Open(uint32_t cookie, CUserGroupRecord& group) { SessionOf(cookie).SetOpenRecord(kUgrp, &group); }

    // Keeps the order of the entries, so comparing the result checks the order on the page as well
    // as its content.
    static std::vector<uint32_t> Ids(const wire::FlaggedOptionList& list) {
        std::vector<uint32_t> ids;
        for (const auto& entry : list.entries) ids.push_back(entry.id);
        return ids;
    }
};

TEST(GroupPageDataLayoutTest, SixtySixRightsInNineRowsNamedAsTheRightsList) {
    ASSERT_EQ(RightsPageLayout().size(), 9u);
    std::set<int> seen;
    for (const RightsPageRow& row : RightsPageLayout()) {
        for (const RightsPageRight& right : row) {
            // insert reports false for a number already seen, so a right placed in two rows fails
            // here and is named in the message.
            EXPECT_TRUE(seen.insert(right.right).second) << right.right;
            std::string name;
            CAccessControl::GetRightName(right.right, name);
            EXPECT_EQ(right.name, name) << right.right;
        }
    }
    // Together with the lowest number 1 and the highest 67, 66 distinct rights leave exactly one
    // gap in the range. The next check shows that the gap is kRightSetOwnPassword, so no other
    // right can be missing from the page.
    EXPECT_EQ(seen.size(), 66u);
    EXPECT_EQ(seen.count(kRightSetOwnPassword), 0u);
    EXPECT_EQ(*seen.begin(), 1);
    EXPECT_EQ(*seen.rbegin(), 67);
    EXPECT_EQ(RightsPageLayout()[0][0].right, kRightChangeProjectInfo);
    EXPECT_EQ(RightsPageLayout()[8].back().right, kRightDeleteTasks);
}

TEST_F(GroupPageDataTest, OddSendsSixtySixRightsRightFiveDisabledAndNoThirtySeven) {
    const uint32_t alice = Login("alice", "alicepw");
    CUserGroupRecord& odd = Group(webtest::kOddGroupId);
    Open(alice, odd);
    Bytes bytes;
    const wire::GroupPageReply page = Page(alice, &bytes);

    ASSERT_EQ(page.rights.size(), 66u);
    // Runs through the flat list of the page while the loops walk the rows, so the rights must
    // arrive row by row in layout order.
    size_t at = 0;
    for (const RightsPageRow& row : RightsPageLayout()) {
        for (const RightsPageRight& right : row) {
            EXPECT_EQ(page.rights[at].right, static_cast<uint32_t>(right.right));
            // Odd denies three rights, but just one of them has a box on the page, so a single
            // entry comes out as 0 and the other 65 as 1.
            EXPECT_EQ(page.rights[at].enabled, right.right == kRightAddUsers ? 0 : 1) << right.right;
            ++at;
        }
    }
    // The count, then right 27 enabled, as they travel.
    const std::vector<uint8_t> head = {0x42, 0x00, 0x00, 0x00, 0x1B, 0x00, 0x00, 0x00, 0x01, 0x00};
    // 0x42 is 66 and 0x1B is 27, each in four bytes with the lowest first, then 01 00 for enabled.
    // The sequence is searched for, not read at a fixed offset, so the check does not depend on
    // what the page sends ahead of the rights.
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), head.begin(), head.end()), bytes.end());
    // Sending changed nothing: 37 and 99 stay in the list.
    EXPECT_EQ(odd.GetDisabledRights().Count(), 3u);
}

TEST_F(GroupPageDataTest, LoadEditGroupSendsThePageAfterTheHeader) {
    const uint32_t alice = Login("alice", "alicepw");
    const Bytes reply = Edit(wire::WireCommandCode::LoadEditGroup, alice, webtest::kOddGroupId, 1);
    ASSERT_FALSE(reply.empty());
    ASSERT_EQ(reply[0], 0);
    // Byte 0 is the status, so the page is decoded from byte 1 and the length shrinks by one.
    wire::ByteSource source(reply.data() + 1, reply.size() - 1);
    wire::GroupPageReply page;
    ASSERT_TRUE(page.Decode(source));
    EXPECT_EQ(source.Remaining(), 0u);
    EXPECT_EQ(page.name, "Odd");
    // No other session has the group open, so alice gets it free for editing.
    EXPECT_EQ(page.inUse, 0);
    ASSERT_EQ(page.rights.size(), 66u);
    for (const auto& right : page.rights) {
        EXPECT_NE(right.right, static_cast<uint32_t>(kRightSetOwnPassword));
        EXPECT_EQ(right.enabled, right.right == kRightAddUsers ? 0 : 1) << right.right;
    }
}

TEST_F(GroupPageDataTest, EveryPageRightKeepsThirtySevenAsStored) {
    const uint32_t alice = Login("alice", "alicepw");
    auto denied = [&](uint32_t groupId) {
        std::vector<uint32_t> ids;
        const CSerializableArray& list = Group(groupId).GetDisabledRights();
        // The list counts from 1 and hands each value back through the pointer, so the loop runs
        // up to and including Count.
        for (uint32_t i = 1; i <= list.Count(); ++i) {
            uint32_t id = 0;
            list.GetAt(i, &id);
            ids.push_back(id);
        }
        return ids;
    };
    // Odd denies 37, Staff does not; every box checked leaves each as it was.
    const std::vector<std::pair<uint32_t, std::vector<uint32_t>>> cases = {
        {webtest::kOddGroupId, {static_cast<uint32_t>(kRightSetOwnPassword)}},
        {webtest::kStaffGroupId, {}},
    };
    // Each round loads the group, posts the rights page and saves, in that order, since the update
    // works on the record the load opened. Odd starts with 5, 37 and 99 denied and must end with
    // 37 alone: the checked box clears 5, 99 is dropped, and 37 survives because the page cannot
    // speak for it.
    for (const auto& [groupId, after] : cases) {
        ASSERT_EQ(Edit(wire::WireCommandCode::LoadEditGroup, alice, groupId, 1).at(0), 0) << groupId;
        EXPECT_EQ(StatusOf(Update(alice, groupId, 1, 2, {{"SCMD", EveryPageRight()}})), 0) << groupId;
        EXPECT_EQ(StatusOf(Edit(wire::WireCommandCode::SaveEditGroup, alice, groupId, 1)), 0) << groupId;
        EXPECT_EQ(denied(groupId), after) << groupId;
    }
}

TEST_F(GroupPageDataTest, ANewGroupSavedWithMembersTakesThemFromTheirGroups) {
    const uint32_t alice = Login("alice", "alicepw");
    // A group not yet stored has no id, so the load, the update and the save all pass record id 0
    // with mode 0, where editing a stored group passes its id with mode 1.
    ASSERT_EQ(Edit(wire::WireCommandCode::LoadAddGroup, alice, 0, 0).at(0), 0);
    EXPECT_EQ(StatusOf(Update(alice, 0, 0, 1, {{"NAME", "Interns"}})), 0);
    const std::string ids = std::to_string(kErinId) + "," + std::to_string(webtest::kDaveId);
    // The request names no group: the members go to the record the session has open, here the
    // unsaved Interns.
    EXPECT_EQ(StatusOf(Send(wire::AddGroupMembersRequest{alice, ids})), 0);
    EXPECT_EQ(StatusOf(Edit(wire::WireCommandCode::SaveEditGroup, alice, 0, 0)), 0);

    // The new id is never sent back in the status, so it is read from erin's own record after the
    // save. It must differ from Leads, her old group, or the save did not move her.
    const uint32_t interns = User(kErinId).GetGroupId();
    ASSERT_NE(interns, webtest::kLeadsGroupId);
    EXPECT_EQ(User(webtest::kDaveId).GetGroupId(), interns);
    EXPECT_EQ(Members(Group(interns)), (std::vector<uint32_t>{kErinId, webtest::kDaveId}));
    // A user belongs to one group, so joining Interns has to take erin out of Leads and dave out
    // of Staff. Without this the old lists would still name them.
    EXPECT_FALSE(Group(webtest::kLeadsGroupId).IsMember(kErinId));
    EXPECT_FALSE(Group(webtest::kStaffGroupId).IsMember(webtest::kDaveId));
    EXPECT_EQ(StoredUser(kErinId)->GetGroupId(), interns);
}

TEST_F(GroupPageDataTest, MembershipAfterACancelFindsNoGroup) {
    const uint32_t alice = Login("alice", "alicepw");
    const std::string erin = std::to_string(kErinId);
    ASSERT_EQ(Edit(wire::WireCommandCode::LoadEditGroup, alice, webtest::kStaffGroupId, 1).at(0), 0);
    EXPECT_EQ(StatusOf(Send(wire::AddGroupMembersRequest{alice, erin})), 0);
    EXPECT_EQ(StatusOf(Edit(wire::WireCommandCode::CancelEditGroup, alice, webtest::kStaffGroupId, 1)), 0);
    // The cancel undoes the accepted add, leaving dave as the one member.
    EXPECT_EQ(Members(Group(webtest::kStaffGroupId)), std::vector<uint32_t>{webtest::kDaveId});
    // The cancel also closed the record, so both commands now answer 6, although the same add
    // succeeded a moment before.
    EXPECT_EQ(StatusOf(Send(wire::AddGroupMembersRequest{alice, erin})), 6);
    EXPECT_EQ(StatusOf(Send(wire::RemoveGroupMembersRequest{alice, erin})), 6);
}

TEST_F(GroupPageDataTest, PeopleListsSplitTheLivePeopleByMembership) {
    const uint32_t alice = Login("alice", "alicepw");
    CUserGroupRecord& leads = Group(webtest::kLeadsGroupId);
    Open(alice, leads);
    User(webtest::kVicId).SetDeleted(true);  // in memory only: a deleted person shows nowhere
    const wire::GroupPageReply page = Page(alice);

    EXPECT_EQ(Ids(page.members), std::vector<uint32_t>{kErinId});
    std::vector<uint32_t> expected;  // in table order
    // RecordAt counts from 1. Leaving out erin, the one member, and the deleted vic gives the
    // people who must be offered, so each live person is on one list and not on both.
    for (uint32_t i = 1; i <= Document().Users().Count(); ++i) {
        const uint32_t id = Document().Users().RecordAt(i)->Id();
        if (id != kErinId && id != webtest::kVicId) expected.push_back(id);
    }
    EXPECT_EQ(Ids(page.available), expected);
    for (const auto& entry : page.available.entries) EXPECT_EQ(entry.flag, 0);
    EXPECT_EQ(page.name, "Leads");
    EXPECT_EQ(page.includeInPopups, 1);
}

TEST_F(GroupPageDataTest, MembersJoinOnceAtTheEndAndLeaveInMemoryOnly) {
    const uint32_t alice = Login("alice", "alicepw");
    CUserGroupRecord& staff = Group(webtest::kStaffGroupId);
    const uint32_t dave = webtest::kDaveId;
    Open(alice, staff);
    ASSERT_EQ(Members(staff), std::vector<uint32_t>{dave});
    // Erin is named first and dave is already a member. The result must still be dave, then erin:
    // a present member keeps his place and is not added twice, and a new one goes to the end.
    const std::string erinAndDave = std::to_string(kErinId) + "," + std::to_string(dave);

    EXPECT_EQ(StatusOf(Send(wire::AddGroupMembersRequest{alice, erinAndDave})), 0);
    EXPECT_EQ(Members(staff), (std::vector<uint32_t>{dave, kErinId}));
    const wire::GroupPageReply page = Page(alice);
    EXPECT_EQ(Ids(page.members), (std::vector<uint32_t>{dave, kErinId}));
    const std::vector<uint32_t> available = Ids(page.available);
    EXPECT_EQ(std::count(available.begin(), available.end(), kErinId), 0);
    // The user's own side waits for the save.
    EXPECT_EQ(User(kErinId).GetGroupId(), webtest::kLeadsGroupId);

    EXPECT_EQ(StatusOf(Send(wire::RemoveGroupMembersRequest{alice, std::to_string(dave)})), 0);
    EXPECT_EQ(Members(staff), std::vector<uint32_t>{kErinId});
    // Removing an id that is not a member, or sending an empty list, still succeeds with 0 and
    // leaves the members alone.
    EXPECT_EQ(StatusOf(Send(wire::RemoveGroupMembersRequest{alice, "99"})), 0);
    EXPECT_EQ(Members(staff), std::vector<uint32_t>{kErinId});
    EXPECT_EQ(StatusOf(Send(wire::RemoveGroupMembersRequest{alice, ""})), 0);
    EXPECT_EQ(Members(staff), std::vector<uint32_t>{kErinId});

    // Nothing was stored: a release reads the group back as it was.
    SessionOf(alice).SetOpenRecord(0, nullptr);
    EXPECT_EQ(Members(staff), std::vector<uint32_t>{dave});
}

TEST_F(GroupPageDataTest, OnlyLivePeopleOfTheUserTableJoin) {
    const uint32_t alice = Login("alice", "alicepw");
    CUserGroupRecord& staff = Group(webtest::kStaffGroupId);
    const uint32_t dave = webtest::kDaveId;
    const uint32_t ann = webtest::kAnnId;
    User(webtest::kVicId).SetDeleted(true);
    Open(alice, staff);

    // Five items must be passed over: zero, a non-number, an id without a user, a deleted user and
    // an empty item. None of them stops the request, so ann at the end still joins and the status
    // is 0.
    const std::string ids = "0,x,99999," + std::to_string(webtest::kVicId) + ",," + std::to_string(ann);
    EXPECT_EQ(StatusOf(Send(wire::AddGroupMembersRequest{alice, ids})), 0);
    EXPECT_EQ(Members(staff), (std::vector<uint32_t>{dave, ann}));
}

TEST_F(GroupPageDataTest, MembershipNeedsTheOpenGroupItsLockAndTheRight) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t erin = Login("erin", "erinpw");
    const uint32_t dave = Login("dave", "davepw");
    CUserGroupRecord& staff = Group(webtest::kStaffGroupId);
    const std::vector<uint32_t> before = Members(staff);
    const std::string erinId = std::to_string(kErinId);

    // No open group: none at all, a released one, or another kind.
    EXPECT_EQ(StatusOf(Send(wire::AddGroupMembersRequest{alice, erinId})), 6);
    Open(alice, staff);
    SessionOf(alice).SetOpenRecord(0, nullptr);
    EXPECT_EQ(StatusOf(Send(wire::AddGroupMembersRequest{alice, erinId})), 6);
    // A record is open this time, but a user, so the command still finds no group and answers 6.
    SessionOf(alice).SetOpenRecord(wire::kUserTableCode, &User(kErinId));
    EXPECT_EQ(StatusOf(Send(wire::RemoveGroupMembersRequest{alice, erinId})), 6);

    // Held by alice: erin, who may edit groups, has it in use and changes nothing.
    Open(alice, staff);
    Open(erin, staff);
    // Checked first because the 255 below means something only if erin really lacks the lock. The
    // first session to open a group holds it, and alice was first.
    ASSERT_FALSE(SessionOf(erin).HoldsLock());
    EXPECT_EQ(StatusOf(Send(wire::AddGroupMembersRequest{erin, erinId})), 255);
    EXPECT_EQ(Members(staff), before);

    // Dave may view groups but neither edit nor add them.
    SessionOf(alice).SetOpenRecord(0, nullptr);
    // Both sessions must let go before dave opens the group. He then holds the lock, so the 5 he
    // gets can come only from his missing right.
    SessionOf(erin).SetOpenRecord(0, nullptr);
    Open(dave, staff);
    ASSERT_TRUE(SessionOf(dave).HoldsLock());
    EXPECT_EQ(StatusOf(Send(wire::AddGroupMembersRequest{dave, erinId})), 5);
    EXPECT_EQ(StatusOf(Send(wire::RemoveGroupMembersRequest{dave, erinId})), 5);
    EXPECT_EQ(Members(staff), before);
    // A new group has no stored record, so this covers the case where the right to add groups
    // would count. Dave lacks that too and gets 5 again.
    SessionOf(dave).SetOpenRecord(kUgrp, new CUserGroupRecord(&Document()));
    EXPECT_EQ(StatusOf(Send(wire::AddGroupMembersRequest{dave, erinId})), 5);

    // Erin may: a stored group under her lock and a new one.
    SessionOf(dave).SetOpenRecord(0, nullptr);
    Open(erin, staff);
    EXPECT_EQ(StatusOf(Send(wire::AddGroupMembersRequest{erin, erinId})), 0);
    auto* fresh = new CUserGroupRecord(&Document());
    // Opening the new group replaces Staff as erin's open record, so the next add must land in
    // fresh.
    SessionOf(erin).SetOpenRecord(kUgrp, fresh);
    EXPECT_EQ(StatusOf(Send(wire::AddGroupMembersRequest{erin, erinId})), 0);
    EXPECT_EQ(Members(*fresh), std::vector<uint32_t>{kErinId});
}

TEST_F(GroupPageDataTest, RightsShowWithoutTheSecurityRight) {
    // Erin lacks right 13; the page still carries every right of the layout.
    const uint32_t erin = Login("erin", "erinpw");
    Open(erin, Group(webtest::kLeadsGroupId));
    const wire::GroupPageReply page = Page(erin);
    ASSERT_EQ(page.rights.size(), 66u);
    for (const auto& right : page.rights) {
        // These three are the rights Leads denies, so the other 63 must come out enabled. What
        // erin herself may see does not shorten the list.
        const bool denied = right.right == kRightSeeSecurityTab || right.right == kRightEditUserLogin ||
                            right.right == kRightEditClosedDefects;
        EXPECT_EQ(right.enabled, denied ? 0 : 1) << right.right;
    }
}

TEST_F(GroupPageDataTest, AFilterTheSessionMayNotSeeTravelsWithoutItsName) {
    // "Below 45" is demo's private filter and the group's security filter.
    CUserGroupRecord& own = Group(kOwnDefectsGroupId);
    // The rest of the test depends on this starting point, so it stops here if the test project
    // changes.
    ASSERT_EQ(own.GetFilterId(), kCarolGroupFilterId);

    const uint32_t alice = Login("alice", "alicepw");
    Open(alice, own);
    const wire::GroupPageReply alicePage = Page(alice);
    EXPECT_EQ(alicePage.filter.selectedId, kCarolGroupFilterId);
    const wire::OptionList::Entry hidden{kCarolGroupFilterId, "(private filter)"};
    EXPECT_EQ(std::count(alicePage.filter.entries.begin(), alicePage.filter.entries.end(), hidden), 1);
    for (const auto& entry : alicePage.filter.entries) EXPECT_NE(entry.text, "Below 45");
    EXPECT_EQ(alicePage.filter.entries.front(), (wire::OptionList::Entry{0, "Not Filtered"}));
    // Alice's own private filter is on her list; the shared one on nobody's.
    auto has = [](const wire::OptionList& list, uint32_t id) {
        return std::any_of(list.entries.begin(), list.entries.end(), [&](auto& e) { return e.id == id; });
    };
    EXPECT_TRUE(has(alicePage.filter, webtest::kAlicePrivateFilterId));
    EXPECT_FALSE(has(alicePage.filter, webtest::kSharedFilterId));

    // Alice's private filter as the group's: alice sees its name, erin a stand-in.
    own.SetFilterId(webtest::kAlicePrivateFilterId);
    const wire::OptionList::Entry named{webtest::kAlicePrivateFilterId, "Reported by carol"};
    const wire::GroupPageReply ownerPage = Page(alice);
    // The filter is both on alice's own list and the group's choice, yet it may appear only once
    // and under its name.
    EXPECT_EQ(std::count(ownerPage.filter.entries.begin(), ownerPage.filter.entries.end(), named), 1);
    for (const auto& entry : ownerPage.filter.entries) EXPECT_NE(entry.text, "(private filter)");
    SessionOf(alice).SetOpenRecord(0, nullptr);
    // The release read the group back, and erin's page reads it from the file: stored.
    own.SetFilterId(webtest::kAlicePrivateFilterId);
    ASSERT_EQ(Document().UserGroups().UpdateRecord(&own), dbNoError);

    const uint32_t erin = Login("erin", "erinpw");
    Open(erin, own);
    const wire::GroupPageReply erinPage = Page(erin);
    EXPECT_EQ(erinPage.filter.selectedId, webtest::kAlicePrivateFilterId);
    const wire::OptionList::Entry standIn{webtest::kAlicePrivateFilterId, "(private filter)"};
    EXPECT_EQ(std::count(erinPage.filter.entries.begin(), erinPage.filter.entries.end(), standIn), 1);
    for (const auto& entry : erinPage.filter.entries) EXPECT_NE(entry.text, "Reported by carol");
    // Erin still gets the filters open to her by name: hiding one private filter does not empty
    // the list.
    EXPECT_TRUE(has(erinPage.filter, webtest::kPublicFilterId));

    // Without a filter no stand-in.
    own.SetFilterId(0);
    // Erin's session still has this record open, so the page shows the cleared filter without a
    // save. Id 0 is the "Not Filtered" entry, which leaves nothing to hide.
    const wire::GroupPageReply unfiltered = Page(erin);
    for (const auto& entry : unfiltered.filter.entries) EXPECT_NE(entry.text, "(private filter)");
}

}  // namespace

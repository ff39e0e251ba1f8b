// Group membership kept in step from both sides: a person moved between groups after its save, a
// group's member list settled onto its people after the group's save; what is stored, posted and
// told, and where a refused write stops the move.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "StationFixture.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"

namespace {

using namespace station_fixture;

constexpr uint32_t kUgrp = FourCharCode("ugrp");
using Posted = std::vector<std::pair<uint32_t, uint32_t>>;

class DocMembershipTest : public StationFixture {
protected:
    void SetUp() override {
        MakeProject(1);
        if (HasFatalFailure()) return;
        testers_ = AddGroup("Testers");
        developers_ = AddGroup("Developers");
        // bob is a tester on both sides.
        Person(bobId_).SetGroupId(testers_->Id());
        ASSERT_EQ(Doc().Users().UpdateRecord(&Person(bobId_)), dbNoError);
        ASSERT_EQ(testers_->AddUser(bobId_), dbNoError);
    }

    CUserGroupRecord* AddGroup(const char* name) {
        auto group = std::make_unique<CUserGroupRecord>(document_.get());
        group->SetName(name);
        EXPECT_EQ(Doc().UserGroups().AddRecord(group.get()), dbNoError);
        return group.release();
    }
    // Lists id in group's member list, as a group page's edit does before its save.
    static void AddMember(CUserGroupRecord& group, uint32_t id) {
        group.GetMembers().InsertAt(1, CDynamicArray::kEndIndex, &id, 4);
    }
    CUserRecord& Person(uint32_t id) { return *static_cast<CUserRecord*>(Doc().Users().FindById(id)); }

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
    Posted Read(CDBDoc& station) {
        Posted read;
        UserMessage message;
        while (station.GetRecordStore()->GetNextUserMessage(message) == dbNoError) {
            const auto& d = message.data;
            read.emplace_back(message.kind, d.size() >= 4 ? (uint32_t(d[0]) << 24 | uint32_t(d[1]) << 16 |
                                                              uint32_t(d[2]) << 8 | d[3])
                                                           : 0u);
        }
        return read;
    }
    // Fails every write to the file from the nth on (1 the first).
    static void FailWritesFrom(int nth) {
        auto count = std::make_shared<int>(0);
        platform::SetWriteHook([count, nth](const platform::WriteHookCall& call) {
            platform::WriteHookDecision decision;
            if (!call.isSync && ++*count >= nth) decision.action = platform::WriteHookDecision::Fail;
            return decision;
        });
    }

    CUserGroupRecord* testers_ = nullptr;
    CUserGroupRecord* developers_ = nullptr;
};

TEST_F(DocMembershipTest, APersonMovedLeavesTheOldGroupAndJoinsTheNewOneStoredAndPosted) {
    CDBDoc& carl = OtherStation("carl");
    Person(bobId_).SetGroupId(developers_->Id());
    ASSERT_EQ(Doc().Users().UpdateRecord(&Person(bobId_)), dbNoError);

    EXPECT_EQ(Doc().MovePersonToGroup(Person(bobId_), testers_->Id(), true), dbNoError);

    EXPECT_FALSE(StoredGroup(testers_->Id())->IsMember(bobId_));
    EXPECT_TRUE(StoredGroup(developers_->Id())->IsMember(bobId_));
    EXPECT_EQ(Read(carl), (Posted{{kRecordChangedMessage, kUgrp}, {kRecordChangedMessage, kUgrp}}));

    // The same group again, and a group id that names no group, move nothing.
    EXPECT_EQ(Doc().MovePersonToGroup(Person(bobId_), developers_->Id(), true), dbNoError);
    Person(bobId_).SetGroupId(9999);
    EXPECT_EQ(Doc().MovePersonToGroup(Person(bobId_), 0, true), dbNoError);
    EXPECT_EQ(Read(carl), Posted{});
}

TEST_F(DocMembershipTest, ARefusedGroupWriteStopsTheMoveWithThatGroupReadAgain) {
    const uint32_t messages = NextMessageId();
    Person(bobId_).SetGroupId(developers_->Id());

    FailWritesFrom(1);
    const DBStatus status = Doc().MovePersonToGroup(Person(bobId_), testers_->Id(), true);
    platform::SetWriteHook(nullptr);

    EXPECT_NE(status, dbNoError);
    // The old group is what the file holds; the new one was never touched.
    EXPECT_TRUE(testers_->IsMember(bobId_));
    EXPECT_TRUE(StoredGroup(testers_->Id())->IsMember(bobId_));
    EXPECT_FALSE(developers_->IsMember(bobId_));
    EXPECT_EQ(NextMessageId(), messages);

    // A retry finishes the move.
    EXPECT_EQ(Doc().MovePersonToGroup(Person(bobId_), testers_->Id(), true), dbNoError);
    EXPECT_FALSE(StoredGroup(testers_->Id())->IsMember(bobId_));
    EXPECT_TRUE(StoredGroup(developers_->Id())->IsMember(bobId_));
}

TEST_F(DocMembershipTest, ASettledGroupNamesItsMembersAndLetsGoOfThoseItNoLongerLists) {
    CDBDoc& carl = OtherStation("carl");
    // carl names developers without being listed; bob is listed there but names testers.
    Person(carlId_).SetGroupId(developers_->Id());
    ASSERT_EQ(Doc().Users().UpdateRecord(&Person(carlId_)), dbNoError);
    AddMember(*developers_, bobId_);
    ASSERT_EQ(Doc().UserGroups().UpdateRecord(developers_), dbNoError);

    EXPECT_EQ(Doc().SettleMembers(*developers_, true), dbNoError);

    EXPECT_EQ(StoredPerson(bobId_)->GetGroupId(), developers_->Id());
    EXPECT_EQ(StoredPerson(carlId_)->GetGroupId(), 0u);
    EXPECT_FALSE(StoredGroup(testers_->Id())->IsMember(bobId_));
    const Posted read = Read(carl);
    EXPECT_EQ(std::count(read.begin(), read.end(), std::pair{kRecordChangedMessage, kUser}), 2);
    EXPECT_EQ(std::count(read.begin(), read.end(), std::pair{kRecordChangedMessage, kUgrp}), 1);
}

TEST_F(DocMembershipTest, ARefusedPersonWriteStopsTheSettlingWithThatPersonReadAgain) {
    AddMember(*developers_, bobId_);
    ASSERT_EQ(Doc().UserGroups().UpdateRecord(developers_), dbNoError);
    // The old group lets bob go first; the person write after it is refused.
    FailWritesFrom(2);
    const DBStatus status = Doc().SettleMembers(*developers_, true);
    platform::SetWriteHook(nullptr);

    EXPECT_NE(status, dbNoError);
    EXPECT_EQ(Person(bobId_).GetGroupId(), StoredPerson(bobId_)->GetGroupId());
    EXPECT_EQ(Doc().SettleMembers(*developers_, true), dbNoError);
    EXPECT_EQ(StoredPerson(bobId_)->GetGroupId(), developers_->Id());
}

}  // namespace

// The project document: what changing a person between user and customer stores and tells.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/RecordTable.h"
#include "document/DBDoc.h"
#include "document/RecordSnapshot.h"
#include "records/project/AccessControl.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"

namespace {

// Keeps two records in step: a person names one group by id, and that group lists its members by
// person id. ChangeCustomerMark takes a person out of the group along with the login,
// MovePersonToGroup brings the groups' lists in line with a person's group id, and SettleMembers
// brings the persons' group ids in line with a group's list. A stored change is told to the
// document's lists and posted as a record change. After a refused write the record in memory is
// restored from a snapshot or read again, so that it doesn't keep values the file refused.
constexpr uint32_t kUserCode = FourCharCode("user");
constexpr uint32_t kCustomerCode = FourCharCode("cust");
constexpr uint32_t kUserGroupCode = FourCharCode("ugrp");

// The live group of an id; null for 0, an id no group has, or a group marked deleted.
CUserGroupRecord* LiveGroup(CDBDoc& document, uint32_t id) {
    if (id == 0) return nullptr;
    auto* group = dynamic_cast<CUserGroupRecord*>(document.UserGroups().FindById(id));
    return group != nullptr && !group->IsDeleted() ? group : nullptr;
}

// A group was written: told and posted; a refused write reads it again.
DBStatus GroupWritten(CDBDoc& document, CUserGroupRecord& group, DBStatus status, bool resort) {
    // RemoveUser has already changed the list in memory by now, so without the reading the group
    // would show a membership the file doesn't hold.
    if (status != dbNoError) {
        document.ReadAgainAfterRefusal(kUserGroupCode, group);
        return status;
    }
    document.NotifyUserGroupChanged(&group, resort);
    document.PostRecordChange(kRecordChangedMessage, kUserGroupCode, group.Id());
    return dbNoError;
}

// AddUser's own status is taken as the outcome of the write, whereas LeaveGroup has to store the
// group itself. Someone already listed causes no write, notice or message.
DBStatus EnterGroup(CDBDoc& document, CUserGroupRecord& group, uint32_t personId, bool resort) {
    if (group.IsMember(personId)) return dbNoError;
    return GroupWritten(document, group, group.AddUser(personId), resort);
}

DBStatus LeaveGroup(CDBDoc& document, CUserGroupRecord& group, uint32_t personId, bool resort) {
    if (!group.RemoveUser(personId)) return dbNoError;
    return GroupWritten(document, group, document.UserGroups().UpdateRecord(&group), resort);
}

}  // namespace

// Group, login name and password are cleared even if the mark stays the same. The person is stored
// before the group is touched, so a refusal there leaves the group as it was. A later failure
// doesn't undo the person's change; the first one is returned.
DBStatus CDBDoc::ChangeCustomerMark(CUserRecord& person, bool customer) {
    RecordSnapshot stored(person);
    // Has to come before SetCustomer, because the code is that of the old kind: a user turning
    // customer leaves under 'user'.
    NotifyRecordDeleted(person.IsCustomer() ? kCustomerCode : kUserCode, &person);
    // Fetched while the person still names the group; SetGroupId(0) below drops the link.
    CUserGroupRecord* group = person.GetGroupRecord();
    person.SetCustomer(customer);
    person.SetGroupId(0);
    person.SetLoginName("");
    person.SetPassword("");
    const DBStatus written = Users().UpdateRecord(&person);
    if (written != dbNoError) {
        // Group, login and kind as the file holds them; the group still lists the person.
        stored.Restore();
        NotifyUserAdded(&person);
        return written;
    }
    DBStatus status = PostRecordChange(kRecordChangedMessage, kUserCode, person.Id());
    if (group != nullptr) {
        RecordSnapshot groupBefore(*group);
        if (group->RemoveUser(person.Id())) {
            const DBStatus groupWritten = UserGroups().UpdateRecord(group);
            if (groupWritten == dbNoError) {
                const DBStatus posted =
                    PostRecordChange(kRecordChangedMessage, kUserGroupCode, group->Id());
                if (status == dbNoError) status = posted;
                NotifyUserGroupChanged(group, false);
            } else {
                groupBefore.Restore();
                if (status == dbNoError) status = groupWritten;
            }
        }
    }
    NotifyUserAdded(&person);
    return status;
}

// Expects the new group id to be set on the person already. With 3 before and 5 now, the person
// leaves 3 and enters 5; if 5 is deleted, after is 0 and the person just leaves 3. A failed
// leaving stops the move before the new group is entered.
DBStatus CDBDoc::MovePersonToGroup(CUserRecord& person, uint32_t previousGroupId, bool resort) {
    CUserGroupRecord* now = LiveGroup(*this, person.GetGroupId());
    const uint32_t after = now != nullptr ? now->Id() : 0;
    if (previousGroupId == after) return dbNoError;
    if (CUserGroupRecord* old = LiveGroup(*this, previousGroupId)) {
        const DBStatus left = LeaveGroup(*this, *old, person.Id(), resort);
        if (left != dbNoError) return left;
    }
    return now != nullptr ? EnterGroup(*this, *now, person.Id(), resort) : dbNoError;
}

// The group's member list decides. For group 7, a listed person naming group 3 leaves 3 and gets
// 7, an unlisted one naming 7 gets 0, and the others are skipped. The first failure ends the walk;
// persons stored before it stay changed.
DBStatus CDBDoc::SettleMembers(CUserGroupRecord& group, bool resort) {
    CUserTable& users = Users();
    // Taken first: a notice with resort sorts the table again under the walk.
    std::vector<CUserRecord*> people;
    for (uint32_t i = 1; i <= users.Count(); ++i) {
        auto* person = dynamic_cast<CUserRecord*>(users.RecordAt(i));
        if (person != nullptr && !person->IsDeleted()) people.push_back(person);
    }
    for (CUserRecord* person : people) {
        const bool member = group.IsMember(person->Id());
        const uint32_t was = person->GetGroupId();
        if (member && was != group.Id()) {
            if (CUserGroupRecord* old = LiveGroup(*this, was); old != nullptr && old != &group) {
                const DBStatus left = LeaveGroup(*this, *old, person->Id(), resort);
                if (left != dbNoError) return left;
            }
            person->SetGroupId(group.Id());
        } else if (!member && was == group.Id()) {
            person->SetGroupId(0);
        } else {
            continue;
        }
        const DBStatus written = users.UpdateRecord(person);
        if (written != dbNoError) {
            ReadAgainAfterRefusal(kUserCode, *person);
            return written;
        }
        NotifyUserChanged(person, resort);
        PostRecordChange(kRecordChangedMessage, kUserCode, person->Id());
    }
    return dbNoError;
}

// If the reading fails too, it is noted as an owed reload, which a later file check makes.
void CDBDoc::ReadAgainAfterRefusal(uint32_t code, CRecord& record) {
    CRecordTable* table = GetTable(code);
    if (table == nullptr) return;
    const DBStatus status = table->ReloadRecord(&record);
    if (status != dbNoError) OweRead(code, record.Id(), true, status);
}

bool CDBDoc::HoldsRight(int16_t right) const {
    return accessControl_ != nullptr && accessControl_->IsAllowed(right);
}

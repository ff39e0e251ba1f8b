// The project document: what changing a person between user and customer stores and tells.
#include <cstdint>

#include "app/document/DBDoc.h"
#include "app/document/RecordSnapshot.h"
#include "records/project/AccessControl.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"

namespace {

constexpr uint32_t kUserCode = FourCharCode("user");
constexpr uint32_t kCustomerCode = FourCharCode("cust");
constexpr uint32_t kUserGroupCode = FourCharCode("ugrp");

}  // namespace

// Changes the person's kind, clears group and login, stores the record and then takes the person
// off the group's list. Windows are told of a deletion under the old kind and an addition under
// the new one.
DBStatus CDBDoc::ChangeCustomerMark(CUserRecord& person, bool customer) {
    RecordSnapshot stored(person);
    // Must precede SetCustomer, while IsCustomer() still names the old kind.
    NotifyRecordDeleted(person.IsCustomer() ? kCustomerCode : kUserCode, &person);
    // Fetched before SetGroupId(0) cuts the link to it.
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
                // The first failure is the one returned; later steps still run.
                if (status == dbNoError) status = posted;
                NotifyUserGroupChanged(group, false);
            } else {
                // Only the group goes back to its former state; the person's change is already
                // stored and stands.
                groupBefore.Restore();
                if (status == dbNoError) status = groupWritten;
            }
        }
    }
    NotifyUserAdded(&person);
    return status;
}

bool CDBDoc::HoldsRight(int16_t right) const {
    // Without an access control object every right is refused.
    return accessControl_ != nullptr && accessControl_->IsAllowed(right);
}

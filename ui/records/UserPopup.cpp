#include "ui/records/UserPopup.h"

#include "records/project/UserGroupRecord.h"
#include "records/project/UserRecord.h"

CUserPopup::CUserPopup(QWidget* parent) : CRecordPopup(parent) {}

bool CUserPopup::AcceptRecord(CRecord* record) {
    if (!CRecordPopup::AcceptRecord(record)) return false;
    auto* user = static_cast<CUserRecord*>(record);
    if (user->IsCustomer()) return false;
    // A user without a group (or whose group is gone) is listed.
    const CUserGroupRecord* group = user->GetGroupRecord();
    return group == nullptr || group->GetIncludeInPopups();
}

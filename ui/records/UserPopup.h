// CUserPopup: the pick list of the users who may be chosen for a defect's events and assignments:
// every user that is not deleted and not a customer, whose group (when it has one) lets its
// members appear in pick lists.
//
//   auto* assignee = new CUserPopup(dialog);
//   assignee->Fill(&document.Users(), false, nullptr, false);
//   assignee->SelectRecordId(event.GetUser());
#pragma once

#include "ui/framework/RecordPopup.h"

class CUserPopup : public CRecordPopup {
public:
    explicit CUserPopup(QWidget* parent = nullptr);

    bool AcceptRecord(CRecord* record) override;
};

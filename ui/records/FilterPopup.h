// CFilterPopup: the pick list of a defect filter (the defect list's filter, a user's
// notification filter, a group's security filter, a report's filter). It lists the project's
// filters as CRecordPopup does, except another user's private filters: a private filter is
// offered only to its owner.
//
//   auto* filter = pane->GetDlgItem<CFilterPopup>(1022);    // "custom:KNFilterPopup"
//   filter->Fill(&document->Filters(), true, "Not Filtered");
//   filter->SelectRecordId(list->GetFilterId());
//
// The logged-in user is the access control's of the collection's document; a collection
// without a document or one without access control lists every filter. With nobody logged in, a
// private filter is listed only when it has no owner to be found.
//
// GUI thread only.
#pragma once

#include "ui/framework/RecordPopup.h"

class CFilterPopup : public CRecordPopup {
public:
    static constexpr const char* kClassName = "KNFilterPopup";

    explicit CFilterPopup(QWidget* parent = nullptr);

protected:
    bool AcceptRecord(CRecord* record) override;
};

// Makes templates' "custom:KNFilterPopup" controls CFilterPopup. Once at start-up.
void RegisterRecordControlClasses();

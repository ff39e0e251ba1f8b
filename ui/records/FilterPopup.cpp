/*
 * Offers a filter only after the base list has accepted it, and hides a private one unless its
 * owner is the current user of the document's access control.
 */
#include "ui/records/FilterPopup.h"

#include "core/RecordTable.h"
#include "core/services/IDBDoc.h"
#include "platform/qt/TemplateBuilder.h"
#include "records/project/AccessControl.h"
#include "records/project/FilterRecord.h"

CFilterPopup::CFilterPopup(QWidget* parent) : CRecordPopup(parent) {}

bool CFilterPopup::AcceptRecord(CRecord* record) {
    if (!CRecordPopup::AcceptRecord(record)) return false;
    IDBDoc* document = Collection() != nullptr ? Collection()->Owner() : nullptr;
    CAccessControl* access = document != nullptr ? document->GetAccessControl() : nullptr;
    if (access == nullptr) return true;
    auto* filter = dynamic_cast<CFilterRecord*>(record);
    if (filter == nullptr || filter->GetSharing() != CFilterRecord::kSharingPrivate) return true;
    // Compares record pointers, not names. With neither an owner nor a current user both sides are
    // null, which counts as a match.
    return filter->GetOwnerRecord() == access->GetCurrentUser();
}

void RegisterRecordControlClasses() {
    platform::TemplateBuilder::RegisterControlClass(
        CFilterPopup::kClassName,
        [](const platform::DialogControl&, QWidget* parent) { return new CFilterPopup(parent); });
}

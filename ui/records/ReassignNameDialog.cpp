/*
 * Offers the records of a source table, less an excluded set, and hands back the id of the one
 * picked. RunReassignNameDialog sets the dialog's fields before DoModal, because OnInitDialog
 * reads them to build the list. On saving, DoDataExchange copies the selected id into chosenId,
 * from where the function passes it to its caller.
 */
#include <algorithm>

#include "core/RecordTable.h"
#include "document/DBDoc.h"
#include "ui/framework/RecordPopup.h"
#include "ui/records/SmallDialogs.h"

CReassignNameDialog::CReassignNameDialog(QWidget* parent) : CDialog(kTemplateId, parent) {
    Builder().SetFactory(kIdList, [this](const platform::DialogControl&, QWidget* parent) {
        list_ = new CRecordPopup(parent);
        return list_;
    });
}

// The list goes before the collection it points into.
CReassignNameDialog::~CReassignNameDialog() = default;

bool CReassignNameDialog::OnInitDialog() {
    SetDlgItemText(kIdMessage, message);
    SetDlgItemText(kIdLabel, label);
    if (source != nullptr && list_ != nullptr) {
        // A collection of its own that holds, never owns, the records offered.
        shown_ = std::make_unique<CRecordTable>(source->TableCode(), document);
        shown_->SetOwnsRecords(false);
        // RecordAt counts from 1, so the loop runs up to Count() itself. Of three records with the
        // second excluded, the first and third are inserted, in that order.
        for (uint32_t n = 1; n <= source->Count(); ++n) {
            CRecord* record = source->RecordAt(n);
            if (std::find(excluded.begin(), excluded.end(), record) != excluded.end()) continue;
            shown_->InsertAt(1, CDynamicArray::kEndIndex, &record);
        }
        list_->Fill(shown_.get(), false, nullptr, false);
        if (list_->count() > 0) list_->setCurrentIndex(0);
    }
    GotoDlgCtrl(kIdList);
    return false;
}

void CReassignNameDialog::DoDataExchange(platform::DataExchange& dx) {
    if (dx.IsSaving() && list_ != nullptr) chosenId = list_->GetSelectedRecordId();
}

// The caller's chosenId is written only after OK; with any other ending the answer is kIdCancel
// and the value stays as it was.
int RunReassignNameDialog(CDBDoc& document, CRecordTable& source,
                          std::span<CRecord* const> leaveOut, uint32_t& chosenId,
                          const std::string& message, const std::string& label) {
    CReassignNameDialog dialog;
    dialog.message = message;
    dialog.label = label;
    dialog.document = &document;
    dialog.source = &source;
    dialog.excluded.assign(leaveOut.begin(), leaveOut.end());
    if (dialog.DoModal() != platform::kIdOk) return platform::kIdCancel;
    chosenId = dialog.chosenId;
    return platform::kIdOk;
}

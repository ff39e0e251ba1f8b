/*
 * Lists the document's reports and runs the commands on them. kSpec supplies the shared table-list
 * code with texts, rights, columns and callbacks, and the frame adds what is particular to
 * reports: who may see one, printing and previewing. Clicks on Print and Preview arrive as codes
 * in OnBroadcast, which calls PrintSelected or PreviewSelected. Refresh rebuilds the list from the
 * document and then calls UpdateButtons, so the buttons follow the selection and the user's
 * rights.
 */
#include "ui/reports/windows/ReportListFrame.h"

#include <algorithm>
#include <memory>

#include <QAbstractButton>

#include "core/RecordTable.h"
#include "document/DBDoc.h"
#include "platform/qt/Dialog.h"
#include "records/project/AccessControl.h"
#include "records/project/UserRecord.h"
#include "reports/model/ReportRecord.h"
#include "reports/model/ReportTable.h"
#include "ui/framework/lists/RecordListView.h"
#include "ui/reports/windows/CreateReportDialog.h"
#include "ui/reports/windows/ReportButtonPane.h"
#include "ui/reports/windows/ReportListView.h"

namespace {

const ColumnDescriptor kColumns[] = {
    {1, 120, 50, 200, 129, "Name", 0, 0},
    {2, 252, 50, 400, 129, "Title", 0, 0},
    {3, 80, 50, 200, 129, "Type", 0, 0},
};

const ListField kFields[] = {
    {"Name", 1, 129}, {"Title", 2, 129}, {"Type", 3, 129}, {"Owner", 4, 129}, {"Access", 5, 129},
};

using platform::MenuEntryKind;
// Menu 227.
const platform::MenuEntry kHeaderMenu[] = {
    {MenuEntryKind::kPopup, 0, "Header"},
    {MenuEntryKind::kPopup, 0, "Columns"},
    {MenuEntryKind::kItem, 32842, "Insert Column"},
    {MenuEntryKind::kItem, 32843, "Remove Column"},
    {MenuEntryKind::kEnd, 0, nullptr},
    {MenuEntryKind::kSeparator, 0, nullptr},
    {MenuEntryKind::kItem, 32844, "Name"},
    {MenuEntryKind::kItem, 32845, "Title"},
    {MenuEntryKind::kItem, 32846, "Type"},
    {MenuEntryKind::kItem, 32847, "Owner"},
    {MenuEntryKind::kItem, 32848, "Access"},
    {MenuEntryKind::kEnd, 0, nullptr},
};

void OpenWindow(CDBDoc& document, RecordWindowMode mode, std::vector<CRecord*> records,
                int32_t position) {
    if (auto* reports = dynamic_cast<CReportTable*>(&document.Reports())) {
        reports->OpenWindow(mode, std::move(records), position, 1);
    }
}

std::unique_ptr<CRecordTable> NewTable(CDBDoc& document) {
    return std::make_unique<CReportTable>(&document);
}

std::unique_ptr<CRecord> CloneReport(CRecord& record) {
    auto* report = dynamic_cast<CReportRecord*>(&record);
    if (report == nullptr) return nullptr;
    return report->Clone();
}

void ReportAdded(CDBDoc& document, CRecord* record) { document.NotifyReportAdded(record); }
void ReportChanged(CDBDoc& document, CRecord* record) {
    document.NotifyReportChanged(record, false);
}

// Filled by position: an entry added, dropped or moved here has to match the member order of
// TableListSpec, or later values land in the wrong members.
const TableListSpec kSpec = {
    ListWindowKind::kReports,
    "Reports",
    "ReportListPos",
    186,
    CReportRecord::kTableCode,
    kRightAddReports,
    kRightViewReports,
    kRightEditReports,
    kRightDeleteReports,
    kRightDuplicateReports,
    7,
    32801,
    {"Add Report", "View Report", "Edit Report", "Delete Report"},
    kColumns,
    true,
    3,
    1,
    kFields,
    227,
    kHeaderMenu,
    "One or more reports will not be deleted because they are in use by another user.",
    "One or more reports will not be duplicated because they are in use by another user.",
    &OpenWindow,
    &NewTable,
    &CloneReport,
    &ReportAdded,
    &ReportChanged,
};

}  // namespace

// Hands out the one static instance, so the reference stays valid for the life of the program;
// CReportButtonPane's constructor uses it as well.
const TableListSpec& ReportListSpec() { return kSpec; }

// The static_cast relies on Pane() returning the CReportButtonPane just passed to the base;
// handing over another type would break PrintButton and PreviewButton.
CReportListFrame::CReportListFrame(QWidget* parent)
    : CTableListFrame(kSpec, new CReportButtonPane, parent),
      pane_(static_cast<CReportButtonPane*>(Pane())) {}

QAbstractButton* CReportListFrame::PrintButton() const {
    return pane_->Button(CReportButtonPane::kPrintButton);
}

QAbstractButton* CReportListFrame::PreviewButton() const {
    return pane_->Button(CReportButtonPane::kPreviewButton);
}

// Public and Shared reports are shown to everyone, Private ones to their owner alone, and deleted
// records or those of another kind to nobody.
bool CReportListFrame::IsReportVisible(CRecord* record) const {
    auto* report = dynamic_cast<CReportRecord*>(record);
    if (report == nullptr || report->IsDeleted()) return false;
    if (report->GetSharing() != CSharedRecord::kSharingPrivate) return true;
    CDBDoc* document = Document();
    CAccessControl* access = document != nullptr ? document->GetAccessControl() : nullptr;
    // By id: the owner's record would be looked up among every person of the project, for each
    // private report of a list that may hold thousands.
    const uint32_t me = access != nullptr ? access->GetCurrentUserId() : 0;
    // Without the test for 0, a private report whose owner id is 0 would show when nobody is
    // logged in.
    return me != 0 && report->GetOwnerId() == me;
}

void CReportListFrame::AddRecord(CRecord* record) {
    if (!IsReportVisible(record)) return;
    CTableListFrame::AddRecord(record);
}

// The selection is carried over by record pointer: with A, B and C selected and B no longer listed
// afterwards, A and C are selected again. Old pointers are compared with the new list and not
// followed.
void CReportListFrame::Refresh(bool resort) {
    CDBDoc* document = Document();
    if (document == nullptr || IsClosing()) return;
    const std::vector<CRecord*> selected = GetSelectedRecords();
    if (resort && Collection() != nullptr) Collection()->Sort();
    ReplaceRecords(&document->Reports());
    std::vector<CRecord*> kept;
    const std::vector<CRecord*> listed = GetRecords();
    for (CRecord* record : selected) {
        if (std::find(listed.begin(), listed.end(), record) != listed.end()) kept.push_back(record);
    }
    if (!kept.empty()) SelectRecords(kept, false);
    UpdateButtons();
    RedrawList();
}

void CReportListFrame::OnUserChanged() {
    CTableListFrame::OnUserChanged();
    // A different user may see other private reports and hold other rights, so the list is rebuilt
    // and not just redrawn.
    Refresh(true);
}

// The base class sets the buttons first and this adjusts them: Add depends on its right alone,
// Print and Preview also need a selection.
void CReportListFrame::UpdateButtons() {
    CTableListFrame::UpdateButtons();
    if (AddButton() != nullptr) AddButton()->setEnabled(Allowed(kRightAddReports));
    const bool run = ListView() != nullptr && ListView()->HasSelection() &&
                     Allowed(kRightRunReports);
    for (QAbstractButton* button : {PrintButton(), PreviewButton()}) {
        if (button != nullptr) button->setEnabled(run);
    }
}

void CReportListFrame::OnBroadcast(int32_t code, void* data) {
    switch (code) {
        case kAddBroadcast: AddItem(); break;
        case CReportButtonPane::kPrintBroadcast: PrintSelected(); break;
        case CReportButtonPane::kPreviewBroadcast: PreviewSelected(); break;
        default: CTableListFrame::OnBroadcast(code, data); break;
    }
}

void CReportListFrame::AddItem() {
    CDBDoc* document = Document();
    if (document == nullptr || !Allowed(kRightAddReports)) return;
    CCreateReportDialog dialog;
    dialog.selected = 0;
    if (dialog.DoModal() != platform::kIdOk || dialog.selected < 0) return;
    // The dialog counts from 0 and the report kinds from 1, so a choice of 2 becomes kind 3.
    document->NewReport(static_cast<ReportKind>(dialog.selected + 1));
}

void CReportListFrame::PrintSelected() {
    // Tested again here, since a broadcast code can reach this method without the button's enabled
    // state being consulted.
    if (!Allowed(kRightRunReports)) return;
    for (CRecord* record : GetSelectedRecords()) {
        if (auto* report = dynamic_cast<CReportRecord*>(record)) report->PrintReport();
    }
}

void CReportListFrame::PreviewSelected() {
    if (!Allowed(kRightRunReports)) return;
    for (CRecord* record : GetSelectedRecords()) {
        if (auto* report = dynamic_cast<CReportRecord*>(record)) report->ShowPreview(true);
    }
}

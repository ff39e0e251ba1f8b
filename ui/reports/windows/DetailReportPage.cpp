/*
 * Moves a detail report's settings between a report record and the pane's controls, and keeps the
 * record list in step with the kind chosen. Buttons and the drop-down send page commands to
 * OnPageCommand, which shows, hides, ticks or refills. shownKind_ is the state the methods share:
 * OnKindChanged does nothing when it equals the chosen kind, so ClearFields and LoadFromReport
 * first set it to a value that cannot match. FillRecords reads the document's tables, so
 * SetDocument has to come before a load.
 */
#include "ui/reports/windows/DetailReportPage.h"

#include <string>
#include <vector>

#include <QAbstractButton>
#include <QComboBox>

#include "document/DBDoc.h"
#include "core/containers/Messages.h"
#include "core/RecordTable.h"
#include "records/project/FilterTable.h"
#include "records/project/SystemRecord.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "reports/model/DetailReportRecord.h"
#include "reports/model/ReportRecord.h"
#include "ui/framework/CheckableItemList.h"
#include "ui/records/FilterPopup.h"

namespace {

// A kind is the stored subject + 1, so customers, kind 5, are stored as subject 4. These two kinds
// are named because they share the user table.
constexpr uint16_t kKindUsers = 2;
constexpr uint16_t kKindCustomers = 5;

}  // namespace

// Null when the control is absent or of another class; the callers test for that.
CCheckableItemList* CDetailReportPage::RecordList() const {
    return dynamic_cast<CCheckableItemList*>(GetDlgItem(kRecordList));
}

CFilterPopup* CDetailReportPage::FilterChoice() const {
    return dynamic_cast<CFilterPopup*>(GetDlgItem(kFilter));
}

void CDetailReportPage::OnInitialUpdate() {
    CReportPage::OnInitialUpdate();
    MakeRadioGroup({kAllChoice, kSelectedChoice});
    SendOnClick(kAllChoice, kHideList);
    SendOnClick(kSelectedChoice, kShowList);
    SendOnClick(kAllButton, kCheckAll);
    SendOnClick(kNoneButton, kUncheckAll);
    // activated comes from the user's choice, not from a selection set in code, which is why
    // ClearFields and LoadFromReport call OnKindChanged themselves.
    if (auto* kinds = GetDlgItem<QComboBox>(kKindList)) {
        QObject::connect(kinds, &QComboBox::activated, this,
                         [this] { OnPageCommand(kKindChanged, kKindList); });
    }
}

void CDetailReportPage::OnPageCommand(int code, int) {
    CCheckableItemList* list = RecordList();
    switch (code) {
        case kKindChanged: OnKindChanged(); break;
        case kHideList: ShowControls({kRecordList, kAllButton, kNoneButton}, false); break;
        case kShowList: ShowControls({kRecordList, kAllButton, kNoneButton}, true); break;
        case kCheckAll:
            if (list != nullptr) list->CheckAll();
            break;
        case kUncheckAll:
            if (list != nullptr) list->UncheckAll();
            break;
        default: break;
    }
}

void CDetailReportPage::ShowKindControls(int kind) {
    if (kind == 1) {
        // Defects are narrowed by a filter, so the list and both radio buttons go. The label
        // appears only if there is a filter control beside it.
        if (FilterChoice() != nullptr) ShowControls({kFilter, kFilterLabel}, true);
        ShowControls({kRecordList, kAllButton, kNoneButton, kAllChoice, kSelectedChoice}, false);
        return;
    }
    // "All Users", "Selected Users", ... two captions a kind from the second kind on.
    const int first = 2 * (kind - 1) - 1;
    // Kind 2 takes captions 1 and 2, kind 5 takes captions 7 and 8.
    if (auto* all = GetDlgItem<QAbstractButton>(kAllChoice)) {
        all->setText(QString::fromStdString(IndexedText(kAllItemsCaptionList, first)));
    }
    if (auto* selected = GetDlgItem<QAbstractButton>(kSelectedChoice)) {
        selected->setText(QString::fromStdString(IndexedText(kAllItemsCaptionList, first + 1)));
    }
    ShowControls({kFilter, kFilterLabel}, false);
    ShowControls({kAllChoice, kSelectedChoice}, true);
    // Follows the radio button as it stands now; a caller that changes the button afterwards has
    // to show or hide the list itself.
    ShowControls({kRecordList, kAllButton, kNoneButton}, !IsChecked(kAllChoice));
}

void CDetailReportPage::FillRecords(int kind) {
    CCheckableItemList* list = RecordList();
    CDBDoc* document = Document();
    if (list == nullptr || document == nullptr) return;
    CRecordTable* table = nullptr;
    switch (kind) {
        case kKindUsers:
        case kKindCustomers: table = &document->Users(); break;
        case 3: table = &document->UserGroups(); break;
        case 4: table = &document->TestConfigs(); break;
        default: return;
    }
    // Table rows count from 1, so Count() itself is a valid row.
    for (uint32_t i = 1; i <= table->Count(); ++i) {
        CRecord* record = table->RecordAt(i);
        if (record == nullptr || record->IsDeleted()) continue;
        if (kind == kKindUsers || kind == kKindCustomers) {
            // Kind 2 keeps the people who are not customers, kind 5 those who are.
            auto* person = dynamic_cast<CUserRecord*>(record);
            if (person == nullptr || person->IsCustomer() != (kind == kKindCustomers)) continue;
        }
        std::string name;
        record->GetName(name);
        // The record's id goes in as the row's value, and StoreIntoReport gets the ids back
        // through GetCheckedValues.
        list->AddItem(name, false, record->Id());
    }
}

void CDetailReportPage::OnKindChanged() {
    // With nothing selected the -1 becomes 0, so the pane falls back to kind 1, defects.
    const int kind = std::max(0, Selection(kKindList)) + 1;
    // Picking the shown kind again leaves the ticks alone.
    if (kind == shownKind_) return;
    // FillRecords only appends, so the old rows go first. For defects it adds nothing and the list
    // stays empty.
    if (CCheckableItemList* list = RecordList()) list->RemoveAll();
    ShowKindControls(kind);
    FillRecords(kind);
    shownKind_ = static_cast<int16_t>(kind);
}

void CDetailReportPage::SetDocument(CDBDoc* document, int16_t mode) {
    CReportPage::SetDocument(document, mode);
    SetHelpContext(kHelpContext);
    if (CFilterPopup* filter = FilterChoice(); filter != nullptr && document != nullptr) {
        filter->Fill(&document->Filters(), true, "Not Filtered");
    }
    if (mode == 2) {
        EnableControls({kKindList, kRecordList, kPageBreak, kFilter, kAllChoice, kSelectedChoice,
                        kAllButton, kNoneButton},
                       false);
    }
    ClearFields();
}

void CDetailReportPage::ClearFields() {
    if (CFilterPopup* filter = FilterChoice()) filter->SelectRecordId(0);
    SetChecked(kPageBreak, true);
    SetChecked(kAllChoice, true);
    SetChecked(kSelectedChoice, false);
    ShowControls({kRecordList, kAllButton, kNoneButton}, false);
    Select(kKindList, 0);
    ShowKindControls(1);
    // Kinds start at 1, so -1 makes OnKindChanged refill the list even if the kind is the same, as
    // after a change of document.
    shownKind_ = -1;
    OnKindChanged();
}

void CDetailReportPage::LoadFromReport(CReportRecord* record) {
    auto* report = dynamic_cast<CDetailReportRecord*>(record);
    if (report == nullptr) return;
    uint16_t subject = report->GetSubject();
    if (subject > kLastReportSubject) subject = 0;
    Select(kKindList, subject);
    ShowKindControls(subject + 1);
    // One below the kind, so that the refill below always runs.
    shownKind_ = static_cast<int16_t>(subject);
    const bool all = subject != 0 && report->GetAllItems();
    SetChecked(kAllChoice, all);
    SetChecked(kSelectedChoice, !all);
    // For defects all is false and this shows the list, but OnKindChanged below runs
    // ShowKindControls(1), which hides it again. The order matters.
    ShowControls({kRecordList, kAllButton, kNoneButton}, !all);
    OnKindChanged();
    SetChecked(kPageBreak, report->GetPageBreak());
    if (subject == 0) {
        if (CFilterPopup* filter = FilterChoice()) filter->SelectKeeping(report->GetFilterId());
    } else if (!all) {
        // Ticks come after the refill, which adds its rows unticked.
        if (CCheckableItemList* list = RecordList()) list->CheckRecords(report->GetItems());
    }
}

void CDetailReportPage::StoreIntoReport(CReportRecord* record) {
    auto* report = dynamic_cast<CDetailReportRecord*>(record);
    if (report == nullptr) return;
    const int subject = std::max(0, Selection(kKindList));
    report->SetSubject(static_cast<uint16_t>(subject));
    report->SetPageBreak(IsChecked(kPageBreak));
    // A defects report stores its filter only; the all-items flag and the item ids are not set
    // here.
    if (subject == 0) {
        CFilterPopup* filter = FilterChoice();
        report->SetFilterId(filter != nullptr ? filter->GetSelectedRecordId() : 0);
        return;
    }
    const bool all = IsChecked(kAllChoice);
    report->SetAllItems(all);
    if (!all) {
        std::vector<uint32_t> ids;
        if (CCheckableItemList* list = RecordList()) list->GetCheckedValues(ids);
        report->SetItems(ids);
    }
}

/*
 * Lets the user build the ordered field list of a list report by moving items between two list
 * boxes, and carries it to and from the report record. A field is one heap item that TakeItem
 * detaches from one list and the other list receives, so a move makes no copy. OfferFields starts
 * both lists over for a kind; loading then picks the stored fields out one by one, and storing
 * reads the chosen list from top to bottom. Rows count from 1 throughout.
 */
#include "ui/reports/windows/ListReportPage.h"

#include <algorithm>
#include <string>

#include <QComboBox>
#include <QListWidget>

#include "core/containers/Messages.h"
#include "document/DBDoc.h"
#include "records/defects/DefectTable.h"
#include "records/project/FilterTable.h"
#include "reports/model/ListReportRecord.h"
#include "ui/framework/AdvListbox.h"
#include "ui/records/FilterPopup.h"

namespace {

constexpr int kMessages = 23600;
constexpr int kNoFieldsMessage = 21;

// A row of either list: one field of the kind's table, by its number. A kept field is one the
// report stores that the kind's table does not hold (the defects' long texts, which the web
// offers): it is listed among the report's fields so that an OK keeps it, and never offered.
struct FieldItem : AdvListItem {
    FieldItem(std::string_view caption, uint32_t fieldNumber, bool keptField = false)
        : AdvListItem(caption, nullptr), number(fieldNumber), kept(keptField) {}
    uint32_t number;
    bool kept;
};

// Gives 0 for a row whose item is not a FieldItem.
uint32_t NumberAt(const CItemToTrackListbox* list, int row) {
    const auto* item = dynamic_cast<const FieldItem*>(list->GetItem(row));
    return item != nullptr ? item->number : 0;
}

// Takes the row's item out of list without freeing it.
AdvListItem* TakeItem(CItemToTrackListbox* list, int row) {
    // The pointer is read before the row goes. The caller then holds the item and must put it into
    // a list, or it leaks.
    AdvListItem* item = list->GetItem(row);
    list->DeleteItem(row, false);
    return item;
}

}  // namespace

CListReportPage::CListReportPage() {
    // Both field lists are the pane's own controls.
    for (int id : {kAvailable, kChosen}) {
        // Available and Chosen cast to CItemToTrackListbox, so these two controls have to be made
        // as that class; with another one both would give null and the field commands would do
        // nothing.
        SetFactory(id, [](const platform::DialogControl&, QWidget* parent) -> QWidget* {
            return new CItemToTrackListbox(parent);
        });
    }
}

CListReportPage::~CListReportPage() {
    // The lists go with the base's children, after this part of the pane: the selection they
    // drop as they go must not reach it.
    for (int id : {kAvailable, kChosen}) {
        // Cuts the connections made in OnInitialUpdate, whose lambda would otherwise call
        // OnPageCommand on a pane already partly destroyed.
        if (auto* list = GetDlgItem<QListWidget>(id))
            QObject::disconnect(list, nullptr, this, nullptr);
    }
}

CItemToTrackListbox* CListReportPage::Available() const {
    return dynamic_cast<CItemToTrackListbox*>(GetDlgItem(kAvailable));
}

CItemToTrackListbox* CListReportPage::Chosen() const {
    return dynamic_cast<CItemToTrackListbox*>(GetDlgItem(kChosen));
}

CFilterPopup* CListReportPage::FilterChoice() const {
    return dynamic_cast<CFilterPopup*>(GetDlgItem(kFilter));
}

std::vector<uint32_t> CListReportPage::FieldNumbers(const CItemToTrackListbox* list) {
    std::vector<uint32_t> numbers;
    if (list == nullptr) return numbers;
    // The order of the rows is the order the report prints, so the numbers are collected as they
    // stand, unsorted.
    for (int row = 1; row <= list->GetCount(); ++row) numbers.push_back(NumberAt(list, row));
    return numbers;
}

void CListReportPage::OnInitialUpdate() {
    CReportPage::OnInitialUpdate();
    SendOnClick(kAddButton, kAdd);
    SendOnClick(kRemoveButton, kRemove);
    SendOnClick(kUpButton, kUp);
    SendOnClick(kDownButton, kDown);
    if (auto* kinds = GetDlgItem<QComboBox>(kKindList)) {
        // Sent for the user's choice only; ClearFields and LoadFromReport select a kind in code
        // and so repeat the steps of kKindChanged themselves.
        QObject::connect(kinds, &QComboBox::activated, this,
                         [this] { OnPageCommand(kKindChanged, kKindList); });
    }
    for (int id : {kAvailable, kChosen}) {
        if (auto* list = GetDlgItem<QListWidget>(id)) {
            // Both lists send the same command; the captured id tells OnPageCommand which one
            // changed.
            QObject::connect(list, &QListWidget::itemSelectionChanged, this,
                             [this, id] { OnPageCommand(kSelectionChanged, id); });
        }
    }
}

void CListReportPage::OnPageCommand(int code, int data) {
    switch (code) {
        case kKindChanged: {
            const int kind = std::max(0, Selection(kKindList)) + 1;
            // Only defects, kind 1, can be filtered.
            ShowControls({kFilter, kFilterLabel}, kind == 1);
            OfferFields(kind);
            shownKind_ = static_cast<int16_t>(kind);
            break;
        }
        case kAdd: AddSelected(); break;
        case kRemove: RemoveSelected(); break;
        case kUp: MoveSelected(-1); break;
        case kDown: MoveSelected(+1); break;
        case kSelectionChanged:
            // Each list turns on the buttons that act on its own selection and turns off the
            // button that moves fields the other way.
            if (data == kChosen) {
                const bool any = Chosen() != nullptr && Chosen()->HasSelection();
                EnableControls({kUpButton, kDownButton, kRemoveButton}, any);
                EnableControls({kAddButton}, false);
            } else if (data == kAvailable) {
                const bool any = Available() != nullptr && Available()->HasSelection();
                EnableControls({kAddButton}, any);
                EnableControls({kRemoveButton}, false);
            }
            break;
        default: break;
    }
}

void CListReportPage::OfferFields(int kind) {
    CItemToTrackListbox* available = Available();
    CItemToTrackListbox* chosen = Chosen();
    if (available == nullptr || chosen == nullptr) return;
    available->DeleteAll();
    chosen->DeleteAll();
    // The field tables go by subject, one below the kind: kind 1 asks for subject 0.
    for (const ListReportField& field : ListReportFields(static_cast<uint16_t>(kind - 1))) {
        available->AddItem("", 0, new FieldItem(field.heading, field.row));
    }
}

bool CListReportPage::ChooseField(uint32_t number) {
    CItemToTrackListbox* available = Available();
    CItemToTrackListbox* chosen = Chosen();
    if (available == nullptr || chosen == nullptr) return false;
    for (int row = 1; row <= available->GetCount(); ++row) {
        if (NumberAt(available, row) == number) {
            // Returning at once matters, as the take has shifted the rows below. A number stored
            // twice is no longer available the second time, so it gives false.
            chosen->AddItem("", 0, TakeItem(available, row));
            return true;
        }
    }
    return false;
}

void CListReportPage::AddSelected() {
    CItemToTrackListbox* available = Available();
    CItemToTrackListbox* chosen = Chosen();
    if (available == nullptr || chosen == nullptr) return;
    // Runs from the bottom because a take shifts the rows after it, not those still to be looked
    // at. With rows 2 and 5 selected, 5 is appended first, then 2.
    for (int row = available->GetCount(); row >= 1; --row) {
        if (!available->IsSelected(row)) continue;
        AdvListItem* item = TakeItem(available, row);
        // The item carries its own selection flag, cleared here so that it does not arrive
        // selected.
        item->selected = 0;
        chosen->AddItem("", 0, item);
    }
    EnableControls({kAddButton}, false);
}

void CListReportPage::RemoveSelected() {
    CItemToTrackListbox* available = Available();
    CItemToTrackListbox* chosen = Chosen();
    if (available == nullptr || chosen == nullptr) return;
    // From the bottom again, so that rows taken out do not shift the ones still to be visited.
    for (int row = chosen->GetCount(); row >= 1; --row) {
        if (!chosen->IsSelected(row)) continue;
        chosen->SetSelected(row, false);
        // A kept field has no place among the available ones, so its item is freed instead of
        // moved.
        if (const auto* item = dynamic_cast<const FieldItem*>(chosen->GetItem(row));
            item && item->kept) {
            chosen->DeleteItem(row, true);
            continue;
        }
        const uint32_t number = NumberAt(chosen, row);
        // Stops at the first row with a higher number, which relies on the available fields being
        // in number order. Putting 4 back among 1, 3 and 6 stops at row 3, and InsertItem(2)
        // places it after row 2, between 3 and 6.
        int before = 1;
        while (before <= available->GetCount() && NumberAt(available, before) <= number) ++before;
        available->InsertItem(before - 1, "", 0, TakeItem(chosen, row));
    }
    EnableControls({kRemoveButton}, false);
}

void CListReportPage::MoveSelected(int step) {
    CItemToTrackListbox* chosen = Chosen();
    if (chosen == nullptr) return;
    const int count = chosen->GetCount();
    auto swapDown = [chosen](int row) {
        // The entries at row and row + 1 change places, each keeping its selection.
        const bool upperSelected = chosen->IsSelected(row);
        const bool lowerSelected = chosen->IsSelected(row + 1);
        // Once the upper item is out, the lower one stands at row, so inserting after row puts the
        // upper one at row + 1. The selection does not travel with them and is set again by row.
        AdvListItem* item = TakeItem(chosen, row);
        chosen->InsertItem(row, "", 0, item);
        chosen->SetSelected(row, lowerSelected);
        chosen->SetSelected(row + 1, upperSelected);
    };
    if (step < 0) {
        // Moving up works from the top, so a block stays together: in A, B, C with B and C
        // selected, B passes A, then C passes A, giving B, C, A. Starting at row 2 leaves out row
        // 1, which has nothing above it.
        for (int row = 2; row <= count; ++row) {
            if (chosen->IsSelected(row)) swapDown(row - 1);
        }
    } else {
        // Moving down works from the bottom, so an entry just moved is not met again and goes one
        // place only. The last row has nowhere to go and is left out.
        for (int row = count - 1; row >= 1; --row) {
            if (chosen->IsSelected(row)) swapDown(row);
        }
    }
}

void CListReportPage::SetDocument(CDBDoc* document, int16_t mode) {
    CReportPage::SetDocument(document, mode);
    SetHelpContext(kHelpContext);
    if (CFilterPopup* filter = FilterChoice(); filter != nullptr && document != nullptr) {
        filter->Fill(&document->Filters(), true, "Not Filtered");
    }
    OfferFields(shownKind_);
    EnableControls({kAddButton, kRemoveButton, kUpButton, kDownButton}, false);
    // The buttons are already off, and with the lists disabled the user cannot make a selection
    // that would turn them on again.
    if (mode == 2) EnableControls({kKindList, kFilter, kGridLines, kAvailable, kChosen}, false);
    ClearFields();
}

void CListReportPage::ClearFields() {
    SetChecked(kGridLines, false);
    if (CFilterPopup* filter = FilterChoice()) filter->SelectRecordId(0);
    Select(kKindList, 0);
    ShowControls({kFilter, kFilterLabel}, true);
    // Set along with the drop-down and the fields, so that all three agree on defects.
    shownKind_ = 1;
    OfferFields(1);
}

void CListReportPage::LoadFromReport(CReportRecord* record) {
    auto* report = dynamic_cast<CListReportRecord*>(record);
    if (report == nullptr) return;
    SetChecked(kGridLines, report->GetGridLines());
    uint16_t subject = report->GetSubject();
    if (subject > kLastReportSubject) subject = 0;
    Select(kKindList, subject);
    ShowControls({kFilter, kFilterLabel}, subject == 0);
    shownKind_ = static_cast<int16_t>(subject + 1);
    // Has to come before the stored fields are chosen: it empties the report's list and makes the
    // kind's fields available to ChooseField.
    OfferFields(shownKind_);
    if (subject == 0) {
        if (CFilterPopup* filter = FilterChoice()) filter->SelectKeeping(report->GetFilterId());
    }
    // Each field found is appended, so stored fields 5, 2 are listed as 5, 2. The long texts
    // belong to defects, so for another subject an unknown number is dropped.
    for (uint32_t number : report->GetFields()) {
        if (!ChooseField(number) && subject == 0) KeepLongTextField(number);
    }
}

void CListReportPage::KeepLongTextField(uint32_t number) {
    CItemToTrackListbox* chosen = Chosen();
    if (chosen == nullptr || Document() == nullptr) return;
    // The range is tested on the full number, before the cast to 16 bits below; otherwise 65736
    // would turn into 200 and pass for a long text.
    if (number < CDefectTable::kFirstLongTextField || number > CDefectTable::kLastLongTextField)
        return;
    std::string heading;
    Document()->Defects().GetFieldName(static_cast<uint16_t>(number), heading);
    // The true marks the item as kept, which makes RemoveSelected free it.
    chosen->AddItem("", 0, new FieldItem(heading, number, true));
}

void CListReportPage::StoreIntoReport(CReportRecord* record) {
    auto* report = dynamic_cast<CListReportRecord*>(record);
    if (report == nullptr) return;
    const int subject = std::max(0, Selection(kKindList));
    report->SetSubject(static_cast<uint16_t>(subject));
    report->SetGridLines(IsChecked(kGridLines));
    // For other subjects the record's filter is left as it was.
    if (subject == 0) {
        CFilterPopup* filter = FilterChoice();
        report->SetFilterId(filter != nullptr ? filter->GetSelectedRecordId() : 0);
    }
    // Kept long texts are stored with the rest, in the place they have in the list.
    report->SetFields(FieldNumbers(Chosen()));
}

// Also refuses when the list control itself is absent. StoreIntoReport makes no such test and
// would store an empty field list, so this check has to come first.
bool CListReportPage::Validate() {
    if (Chosen() != nullptr && Chosen()->GetCount() > 0) return true;
    AlertIndexed(kMessages, kNoFieldsMessage);
    return false;
}

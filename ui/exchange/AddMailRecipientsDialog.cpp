/*
 * Fills a candidate list from the document's people according to two check boxes and turns the
 * selected rows into ids. FillList does the work both at start and after a click on either box: it
 * rebuilds the rows, shownIds and the caption from users and customers. The caller sets document
 * before DoModal and reads chosenIds after an OK; with no document the list stays empty.
 */
#include "ui/exchange/AddMailRecipientsDialog.h"

#include <QListWidget>

#include "document/DBDoc.h"
#include "platform/qt/QtText.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"

CAddMailRecipientsDialog::CAddMailRecipientsDialog(QWidget* parent) : CDialog(kTemplateId, parent) {}

void CAddMailRecipientsDialog::DoDataExchange(platform::DataExchange& dx) {
    dx.Check(kUsers, users);
    dx.Check(kCustomers, customers);
}

bool CAddMailRecipientsDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    if (auto* list = GetDlgItem<QListWidget>(kCandidates)) list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FillList();
    return true;
}

void CAddMailRecipientsDialog::OnCommand(int id) {
    if (id != kUsers && id != kCustomers) return;
    // FillList reads the fields and not the boxes, so the clicked state has to be transferred
    // first. The rebuild drops the current selection.
    UpdateData(true);
    FillList();
}

void CAddMailRecipientsDialog::FillList() {
    auto* list = GetDlgItem<QListWidget>(kCandidates);
    if (list == nullptr) return;
    list->clear();
    shownIds.clear();
    if (document != nullptr) {
        CUserTable& people = document->Users();
        for (uint32_t i = 1; i <= people.Count(); ++i) {
            auto* person = dynamic_cast<CUserRecord*>(people.RecordAt(i));
            if (person == nullptr || person->IsDeleted()) continue;
            // A customer is judged by the Customers box alone and anyone else by the Users box:
            // with users 1 and customers 0, customers are skipped and the rest stay.
            if (person->IsCustomer() ? customers == 0 : users == 0) continue;
            std::string name;
            person->GetDisplayName(name);
            auto* item = new QListWidgetItem(platform::ToQString(name));
            item->setData(Qt::UserRole, person->Id());
            list->addItem(item);
            shownIds.push_back(person->Id());
        }
    }
    const char* caption = users != 0 && customers != 0 ? "Available users and customers"
                          : users != 0                 ? "Available users"
                          : customers != 0             ? "Available customers"
                                                       : "Click users and/or customers checkbox";
    SetDlgItemText(kCaption, caption);
}

void CAddMailRecipientsDialog::OnOK() {
    chosenIds.clear();
    if (auto* list = GetDlgItem<QListWidget>(kCandidates)) {
        for (int row = 0; row < list->count(); ++row) {
            if (list->item(row)->isSelected()) chosenIds.push_back(list->item(row)->data(Qt::UserRole).toUInt());
        }
    }
    EndDialog(platform::kIdOk);
}

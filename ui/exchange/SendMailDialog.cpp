/*
 * Keeps a sorted list box and recipientIds in step while the user edits a message. OnInitDialog
 * fills the list through ListRecipient, and OnCommand adds or removes entries in both places at
 * once. Subject and body are copied back only in OnOK, whereas recipientIds changes with each Add
 * or Remove, whichever way the dialog is closed later.
 */
#include "ui/exchange/SendMailDialog.h"

#include <algorithm>

#include <QListWidget>
#include <QPlainTextEdit>

#include "core/containers/LineEnds.h"
#include "core/containers/Messages.h"
#include "document/DBDoc.h"
#include "platform/qt/QtText.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "ui/exchange/AddMailRecipientsDialog.h"

namespace {

constexpr char kNoRecipients[] = "Please add one or more users to the recipient list.";

}  // namespace

CSendMailDialog::CSendMailDialog(QWidget* parent) : CDialog(kTemplateId, parent) {}

bool CSendMailDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    if (auto* list = GetDlgItem<QListWidget>(kRecipients)) list->setSelectionMode(QAbstractItemView::SingleSelection);
    std::vector<uint32_t> shown;
    for (const uint32_t id : recipientIds) {
        if (ListRecipient(id)) shown.push_back(id);
    }
    recipientIds = std::move(shown);
    SetDlgItemText(kSubject, subject);
    std::string text = body;
    ConvertCRToCRLF(text);
    if (auto* edit = GetDlgItem<QPlainTextEdit>(kBody)) {
        edit->setTabChangesFocus(true);
        edit->setPlainText(platform::ToQString(text));
    }
    return true;
}

bool CSendMailDialog::ListRecipient(uint32_t id) {
    // The cast gives null both for an unknown id and for a record that is not a CUserRecord, so
    // either is refused.
    auto* person = document != nullptr ? dynamic_cast<CUserRecord*>(document->Users().FindById(id)) : nullptr;
    auto* list = GetDlgItem<QListWidget>(kRecipients);
    if (person == nullptr || list == nullptr) return false;
    std::string name;
    person->GetDisplayName(name);
    // A sorted list, as people look names up: case ignored, a name after its equals.
    const QString text = platform::ToQString(name);
    // With "Anna" and "bob" listed, "Bob" passes both, since an equal name compares as 0, and goes
    // in at row 2.
    int row = 0;
    while (row < list->count() && list->item(row)->text().compare(text, Qt::CaseInsensitive) <= 0) ++row;
    auto* item = new QListWidgetItem(text);
    item->setData(Qt::UserRole, id);
    list->insertItem(row, item);
    return true;
}

void CSendMailDialog::OnCommand(int id) {
    auto* list = GetDlgItem<QListWidget>(kRecipients);
    if (list == nullptr || document == nullptr) return;
    if (id == kAdd) {
        CAddMailRecipientsDialog add(this);
        add.document = document;
        if (add.DoModal() != platform::kIdOk) return;
        for (const uint32_t chosen : add.chosenIds) {
            // Someone already listed is skipped, so no second entry appears for the same id.
            if (std::find(recipientIds.begin(), recipientIds.end(), chosen) != recipientIds.end()) continue;
            if (ListRecipient(chosen)) recipientIds.push_back(chosen);
        }
    } else if (id == kRemove) {
        // Last to first, so the rows still to be taken keep their places.
        for (int row = list->count() - 1; row >= 0; --row) {
            QListWidgetItem* item = list->item(row);
            if (!item->isSelected()) continue;
            const uint32_t person = item->data(Qt::UserRole).toUInt();
            recipientIds.erase(std::remove(recipientIds.begin(), recipientIds.end(), person), recipientIds.end());
            // takeItem hands the entry over to the caller, so it has to be deleted here.
            delete list->takeItem(row);
        }
    }
}

void CSendMailDialog::OnOK() {
    auto* list = GetDlgItem<QListWidget>(kRecipients);
    // Checked before anything is copied, so a refused Send leaves subject and body as they were.
    if (list == nullptr || list->count() == 0) {
        AlertBox(kNoRecipients);
        return;
    }
    subject = GetDlgItemText(kSubject);
    // Each character is replaced by itself, so a CR LF pair leaves two blanks.
    std::replace_if(subject.begin(), subject.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    body = GetDlgItemText(kBody);
    // The edit hands back LF line ends; the message keeps CR.
    std::replace(body.begin(), body.end(), '\n', '\r');
    ConvertCRLFToCR(body);
    EndDialog(platform::kIdOk);
}

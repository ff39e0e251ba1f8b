/*
 * Lists the template kinds and runs one edit at a time: load from the document, edit in a nested
 * dialog, save on OK. A template is identified by its kind, which is the list row plus 1, so the
 * order of MailTemplateKinds() must match the kind numbers. EditSelected serves both the Edit
 * button and a double click, and does nothing without a document or a current row.
 */
#include "ui/exchange/EditMailTemplatesDialog.h"

#include <QListWidget>

#include "core/containers/LineEnds.h"
#include "core/containers/Messages.h"
#include "exchange/mail/MailTemplates.h"
#include "platform/qt/QtText.h"
#include "ui/exchange/MailTemplateEditDialog.h"

namespace {

constexpr char kCannotLoad[] = "Database error - cannot load template";
constexpr char kCannotSave[] = "Database error - cannot save template";

}  // namespace

CEditMailTemplatesDialog::CEditMailTemplatesDialog(QWidget* parent) : CDialog(kTemplateId, parent) {}

bool CEditMailTemplatesDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    auto* list = GetDlgItem<QListWidget>(kTemplates);
    if (list == nullptr) return true;
    for (const MailTemplateKindRow& row : MailTemplateKinds()) list->addItem(platform::ToQString(row.name));
    connect(list, &QListWidget::currentRowChanged, this, [this](int row) {
        const MailTemplateKindRow* kind = FindMailTemplateKind(row + 1);
        SetDlgItemText(kDescription, kind != nullptr ? kind->description : std::string_view());
    });
    connect(list, &QListWidget::itemDoubleClicked, this, [this] { EditSelected(); });
    // Set after the handlers are connected, so that the change of row also fills in the first
    // description.
    list->setCurrentRow(0);
    return true;
}

void CEditMailTemplatesDialog::OnCommand(int id) {
    if (id == kEdit) EditSelected();
}

void CEditMailTemplatesDialog::EditSelected() {
    auto* list = GetDlgItem<QListWidget>(kTemplates);
    if (list == nullptr || document == nullptr || list->currentRow() < 0) return;
    const int kind = list->currentRow() + 1;
    const MailTemplateKindRow* row = FindMailTemplateKind(kind);
    std::string subject, body;
    if (row == nullptr || !LoadMailTemplate(*document, kind, subject, body)) {
        AlertBox(kCannotLoad);
        return;
    }
    // The editor is given CRLF line ends and the store CR, so the texts are converted on the way
    // in and back after OK.
    ConvertCRToCRLF(subject);
    ConvertCRToCRLF(body);
    CMailTemplateEditDialog editor(this);
    editor.caption = "Edit E-Mail Template - " + std::string(row->name);
    editor.subject = subject;
    editor.body = body;
    if (editor.DoModal() != platform::kIdOk) return;
    ConvertCRLFToCR(editor.subject);
    ConvertCRLFToCR(editor.body);
    if (!SaveMailTemplate(*document, kind, editor.subject, editor.body)) AlertBox(kCannotSave);
}

/*
 * Gathers a source file and the ids or byte range to copy from it, and passes them as typed to
 * merge_, which keeps the source between one Add and the next. Set File must succeed before Add
 * does anything. Both steps report through a Result, whose message is shown; after Add its select
 * value also decides which field gets the focus.
 */
#include "app/dialogs/MergeDataDialog.h"

#include <QAbstractButton>

#include "core/containers/Messages.h"
#include "platform/ModalDialog.h"
#include "platform/PromptService.h"

namespace {

void Message(const std::string& text) {
    platform::Alert(text, std::string(kApplicationTitle), platform::PromptIcon::None);
}

}  // namespace

CMergeDataDialog::CMergeDataDialog(CDBDoc& document, QWidget* parent)
    : CDialog(kTemplateId, parent), merge_(document) {}

bool CMergeDataDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    if (auto* record = GetDlgItem<QAbstractButton>(kIdRecordMode)) record->setChecked(true);
    return true;
}

void CMergeDataDialog::OnCommand(int id) {
    switch (id) {
        case kIdSetFile: OnSetFile(); break;
        case kIdAdd: OnAdd(); break;
        default: break;
    }
}

void CMergeDataDialog::OnSetFile() {
    platform::FileDialog dialog;
    dialog.kind = platform::FileDialogKind::Open;
    dialog.title = "Open";
    dialog.filters = {{"All Files (*.*)", "*.*"}};
    const std::string path = platform::ChooseFile(dialog);
    // An empty path means no file was chosen: the source and the fields stay as they are.
    if (path.empty()) return;
    const CMergeData::Result opened = merge_.Data().SetFile(path);
    if (!opened.Ok()) {
        Message(opened.message);
        return;
    }
    // Reached only after the file has opened. A later failed attempt returns above and leaves
    // these controls enabled, so OnAdd asks HasFile itself.
    for (const int field : {kIdTable, kIdRecordId, kIdOffset, kIdLength, kIdAdd}) {
        if (QWidget* control = GetDlgItem(field)) control->setEnabled(true);
    }
    SetDlgItemText(kIdFile, merge_.Data().FileText());
}

void CMergeDataDialog::OnAdd() {
    if (!merge_.Data().HasFile()) return;
    auto* byteRange = GetDlgItem<QAbstractButton>(kIdByteRangeMode);
    const std::string table = GetDlgItemText(kIdTable);
    // Record mode is the fallback when the byte-range button is missing or unchecked.
    const CMergeData::Result result =
        byteRange != nullptr && byteRange->isChecked()
            ? merge_.AddByteRange(table, GetDlgItemText(kIdOffset), GetDlgItemText(kIdLength))
            : merge_.AddRecord(table, GetDlgItemText(kIdRecordId));
    if (!result.Ok()) Message(result.message);
    // Looked at apart from Ok(), so the result can direct the focus whether or not the record was
    // stored.
    switch (result.select) {
        case CMergeData::Field::TableId: GotoDlgCtrl(kIdTable); break;
        case CMergeData::Field::RecordId: GotoDlgCtrl(kIdRecordId); break;
        case CMergeData::Field::Offset: GotoDlgCtrl(kIdOffset); break;
        case CMergeData::Field::Length: GotoDlgCtrl(kIdLength); break;
        case CMergeData::Field::None: break;
    }
}

int RunMergeDataDialog(CDBDoc& document) {
    CMergeDataDialog dialog(document);
    return dialog.DoModal() == platform::kIdOk ? 1 : 2;
}

/*
 * Runs each exchange or mail dialog as a local object: hand over the document and any inputs, call
 * DoModal, copy results back on OK. Inputs must be set before DoModal, because a dialog may fill
 * its controls from them as it opens.
 */
#include "ui/exchange/ExchangeDialogs.h"

#include "ui/exchange/AddMailRecipientsDialog.h"
#include "ui/exchange/CustomizeFennickDialog.h"
#include "ui/exchange/EditMailTemplatesDialog.h"
#include "ui/exchange/ExportDialog.h"
#include "ui/exchange/ImportDialog.h"
#include "ui/exchange/SendMailDialog.h"

void CExchangeDialogs::RunImportDialog(CDBDoc& document) {
    CImportDialog dialog(document);
    dialog.DoModal();
}

// The dialog keeps the records pointer, not a copy, so the vector must stay valid until this
// returns; null means that there is no list to restrict the export to.
void CExchangeDialogs::RunExportDialog(CDBDoc& document, const std::vector<CRecord*>* records, uint32_t tableCode) {
    CExportDialog dialog(document);
    dialog.SetRecords(records, tableCode);
    dialog.DoModal();
}

void CExchangeDialogs::RunCustomizeFennickDialog(CDBDoc& document) {
    CCustomizeFennickDialog dialog;
    dialog.SetProject(document);
    dialog.DoModal();
}

// request is written on OK alone, so a cancelled mail leaves the caller's draft as it was.
bool CExchangeDialogs::RunSendMailDialog(CDBDoc& document, SendMailRequest& request) {
    CSendMailDialog dialog;
    dialog.document = &document;
    dialog.subject = request.subject;
    dialog.body = request.text;
    dialog.recipientIds = request.recipientIds;
    if (dialog.DoModal() != platform::kIdOk) return false;
    request.subject = dialog.subject;
    request.text = dialog.body;
    request.recipientIds = dialog.recipientIds;
    return true;
}

// ids is replaced, not extended, and can come back empty after OK if no row was selected.
bool CExchangeDialogs::RunAddMailRecipientsDialog(CDBDoc& document, std::vector<uint32_t>& ids) {
    CAddMailRecipientsDialog dialog;
    dialog.document = &document;
    if (dialog.DoModal() != platform::kIdOk) return false;
    ids = dialog.chosenIds;
    return true;
}

void CExchangeDialogs::RunEditMailTemplatesDialog(CDBDoc& document) {
    CEditMailTemplatesDialog dialog;
    dialog.document = &document;
    dialog.DoModal();
}

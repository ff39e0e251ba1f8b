/*
 * Builds the import, export and Fennick customization dialogs on the stack, hands each the
 * document and runs it modally, so a call returns only when its window is over and what DoModal
 * answers is dropped.
 */
#include "exchange/dialogs/ExchangeDialogs.h"

#include "exchange/dialogs/CustomizeFennickDialog.h"
#include "exchange/dialogs/ExportDialog.h"
#include "exchange/dialogs/ImportDialog.h"

void CExchangeDialogs::RunImportDialog(CDBDoc& document) {
    CImportDialog dialog(document);
    dialog.DoModal();
}

void CExchangeDialogs::RunExportDialog(CDBDoc& document, const std::vector<CRecord*>* records, uint32_t tableCode) {
    CExportDialog dialog(document);
    // The records must be set before DoModal, which does not return until the dialog has ended.
    dialog.SetRecords(records, tableCode);
    dialog.DoModal();
}

void CExchangeDialogs::RunCustomizeFennickDialog(CDBDoc& document) {
    CCustomizeFennickDialog dialog;
    dialog.SetProject(document);
    dialog.DoModal();
}

bool CExchangeDialogs::RunSendMailDialog(CDBDoc&, SendMailRequest&) { return false; }

bool CExchangeDialogs::RunAddMailRecipientsDialog(CDBDoc&, std::vector<uint32_t>&) { return false; }

void CExchangeDialogs::RunEditMailTemplatesDialog(CDBDoc&) {}

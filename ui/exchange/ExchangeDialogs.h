// CExchangeDialogs: the desktop's dialogs of the exchange and mail commands, handed to the mail
// exchange at start-up so that Services().mail runs them:
//
//   CExchangeDialogs dialogs;
//   mail.SetDialogs(&dialogs);        // before a project opens
//
// Each entry builds its dialog for the open project, runs it modally (through the prompt
// service: cancelled unshown where nobody can answer) and destroys it.
#pragma once

#include "exchange/MailExchange.h"

class CExchangeDialogs : public IExchangeDialogs {
public:
    void RunImportDialog(CDBDoc& document) override;
    void RunExportDialog(CDBDoc& document, const std::vector<CRecord*>* records, uint32_t tableCode) override;
    void RunCustomizeFennickDialog(CDBDoc& document) override;
    bool RunSendMailDialog(CDBDoc& document, SendMailRequest& request) override;
    bool RunAddMailRecipientsDialog(CDBDoc& document, std::vector<uint32_t>& ids) override;
    void RunEditMailTemplatesDialog(CDBDoc& document) override;
};

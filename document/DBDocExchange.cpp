// The project commands that bring records in and out of the project and send mail: each opens
// one dialog of the mail exchange (Services().mail), which is nothing without a desktop.
#include <vector>

#include "core/services/IMailExchange.h"
#include "core/services/Services.h"
#include "core/store/FileFormat.h"
#include "document/DBDoc.h"
#include "document/prefs/Preferences.h"
#include "records/project/AccessControl.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"

void CDBDoc::OnImport() {
    if (IMailExchange* mail = Services().mail) mail->RunImportDialog(*this);
}

void CDBDoc::OnExport() {
    if (IMailExchange* mail = Services().mail) mail->RunExportDialog(*this, nullptr, FourCharCode("dfct"));
}

void CDBDoc::OnCustomizeFennick() {
    if (IMailExchange* mail = Services().mail) mail->RunCustomizeFennickDialog(*this);
}

void CDBDoc::OnEditMailTemplates() {
    if (IMailExchange* mail = Services().mail) mail->RunEditMailTemplatesDialog(*this);
}

bool CDBDoc::MaySendMail() const {
    return gPreferences != nullptr && (gPreferences->EnableMAPI != 0 || gPreferences->EnableSMTP != 0);
}

void CDBDoc::OnSendMail() {
    IMailExchange* mail = Services().mail;
    if (mail == nullptr) return;
    SendMailRequest request;
    if (!mail->RunSendMailDialog(*this, request)) return;
    // An id whose record went meanwhile has nobody to send to.
    std::vector<CUserRecord*> recipients;
    for (const uint32_t id : request.recipientIds) {
        if (auto* person = dynamic_cast<CUserRecord*>(Users().FindById(id))) recipients.push_back(person);
    }
    CAccessControl* access = GetAccessControl();
    CUserRecord* sender = access != nullptr ? access->GetCurrentUser() : nullptr;
    std::vector<CUserRecord*> skipped;
    mail->SendNotificationMail(request.subject, request.text, recipients, sender, &skipped);
    mail->DeliverQueuedMail();
}

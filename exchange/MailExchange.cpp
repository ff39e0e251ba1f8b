/*
 * Forwards the program's mail and exchange calls to the mail sender, the free functions of the
 * mail and import modules, or the attached dialogs. Queue calls go to the sender's queue of the
 * given kind, while notices get both queues bundled with freshly fetched settings. The sender
 * lives as long as the object, and its thread is stopped first on destruction. Dialog calls depend
 * on a pointer that may be null.
 */
#include "exchange/MailExchange.h"

#include "exchange/import/AttachmentStore.h"
#include "exchange/import/FennickReport.h"
#include "exchange/import/MailImport.h"
#include "exchange/mail/MailTemplates.h"
#include "exchange/mail/MailUi.h"
#include "exchange/mail/MapiSession.h"
#include "exchange/mail/Notifications.h"

// Returns a copy fetched anew on each call, so a caller that keeps the result does not see later
// preference changes.
MailSettings CurrentMailSettings() {
    return gPreferences != nullptr ? gPreferences->GetMailSettings() : MailSettings();
}

// The sender gets the address of CurrentMailSettings rather than one set of values, so it can ask
// again later. realSessions_ is declared before sender_ and is therefore constructed earlier and
// destroyed later; keep that order, because the sender may be handed a reference to it.
CMailExchange::CMailExchange(IMailUi& ui, IMailSessionFactory* sessions)
    : ui_(ui),
      sender_(std::make_unique<CMailSender>(ui, sessions != nullptr ? *sessions : realSessions_,
                                            &CurrentMailSettings)) {}

// The thread is stopped while the members still exist; ui_ refers to an object that must also be
// alive at this point.
CMailExchange::~CMailExchange() { sender_->StopMailThread(); }

uint32_t CMailExchange::GetMessageCount(MailQueueKind queue) const { return Queue(queue).GetCount(); }

bool CMailExchange::IsSendingEnabled(MailQueueKind queue) const { return Queue(queue).IsSendingEnabled(); }

void CMailExchange::SetSendingEnabled(MailQueueKind queue, bool enabled) { Queue(queue).SetSendingEnabled(enabled); }

void CMailExchange::LoadFromTempFile(MailQueueKind queue, std::string_view fileName) {
    // A queue loaded paused with nobody to resume it would never send again.
    Queue(queue).LoadFromTempFile(fileName, ui_.CanAsk());
}

void CMailExchange::SaveToTempFile(MailQueueKind queue) {
    // The interface returns nothing here, so the alert is the only way a failed save reaches
    // anyone.
    if (!Queue(queue).SaveToTempFile()) ui_.Alert(kMailQueueSaveFailedText);
}

void CMailExchange::RemoveAll(MailQueueKind queue) { Queue(queue).RemoveAll(); }

// The thread calls pass straight through, so their rules are the sender's. The destructor calls
// StopMailThread again even if the program has already done so.
void CMailExchange::StartMailThread() { sender_->StartMailThread(); }
void CMailExchange::StopMailThread() { sender_->StopMailThread(); }
void CMailExchange::WakeMailThread() { sender_->WakeMailThread(); }
void CMailExchange::SendQueuedMail(bool foreground) { sender_->SendQueuedMail(foreground); }
void CMailExchange::DeliverQueuedMail() { sender_->DeliverQueuedMail(); }

int CMailExchange::SendNotificationMail(std::string_view subject, std::string_view text,
                                        std::span<CUserRecord* const> recipients, CUserRecord* sender,
                                        std::vector<CUserRecord*>* skipped) {
    // The bundle is a local built for this one call: it takes both queues, because the transport
    // is not chosen here, and the settings as they are now. The same pattern serves the notices
    // below.
    NotificationQueues queues{Queue(MailQueueKind::kMapi), Queue(MailQueueKind::kSmtp), CurrentMailSettings()};
    // The leading :: is needed: inside the class the plain name finds the member, which hides the
    // free function of the same name.
    return ::SendNotificationMail(queues, subject, text, recipients, sender, skipped);
}

void CMailExchange::NotifyAssignee(CDBDoc& document, CUserRecord& assignee, CDefectRecord& defect,
                                   CUserRecord* sender) {
    NotificationQueues queues{Queue(MailQueueKind::kMapi), Queue(MailQueueKind::kSmtp), CurrentMailSettings()};
    ::NotifyAssignee(queues, document, assignee, defect, sender);
}

void CMailExchange::NotifyDefectChanged(CDBDoc& document, CDefectRecord& defect, std::string_view changeText,
                                        CUserRecord* sender) {
    NotificationQueues queues{Queue(MailQueueKind::kMapi), Queue(MailQueueKind::kSmtp), CurrentMailSettings()};
    ::NotifyDefectChanged(queues, document, defect, changeText, sender);
}

void CMailExchange::NotifyNewDefect(CDBDoc& document, CDefectRecord& defect, CUserRecord* sender) {
    NotificationQueues queues{Queue(MailQueueKind::kMapi), Queue(MailQueueKind::kSmtp), CurrentMailSettings()};
    ::NotifyNewDefect(queues, document, defect, sender);
}

void CMailExchange::NotifyDefectsMerged(CDBDoc& document, CDefectRecord& target, std::string_view text) {
    NotificationQueues queues{Queue(MailQueueKind::kMapi), Queue(MailQueueKind::kSmtp), CurrentMailSettings()};
    ::NotifyDefectsMerged(queues, document, target, text);
}

void CMailExchange::NotifyDefectsRenumbered(CDBDoc& document, std::span<CDefectRecord* const> defects,
                                            std::string_view text) {
    NotificationQueues queues{Queue(MailQueueKind::kMapi), Queue(MailQueueKind::kSmtp), CurrentMailSettings()};
    ::NotifyDefectsRenumbered(queues, document, defects, text);
}

// Member and free function take the same arguments, so without the :: this would compile and call
// itself without end.
bool CMailExchange::LoadMailTemplate(CDBDoc& document, int kind, std::string& subject, std::string& body) {
    return ::LoadMailTemplate(document, kind, subject, body);
}

void CMailExchange::QuoteMailText(std::string_view text, std::string& quoted) { ::QuoteMailText(text, quoted); }

// The interface wants an int, but the import reports only success, so the result is 1 or 0 and not
// a number of messages.
int CMailExchange::ImportPop3Mail(CDBDoc& document, std::string_view server, std::string_view account,
                                  std::string_view password) {
    return ::ImportPop3Mail(document, server, account, password) ? 1 : 0;
}

// The folder views are copied into strings for the import function; the result is handed back
// unchanged.
int32_t CMailExchange::ImportFennickFolder(CDBDoc& document, std::string_view sourceFolder,
                                           std::string_view destinationFolder, int32_t afterImport) {
    return ::ImportFennickFolder(document, std::string(sourceFolder), std::string(destinationFolder), afterImport);
}

bool CMailExchange::ImportFennickReport(CDBDoc& document, std::string_view path, bool reportFailure) {
    return ::ImportFennickReport(document, std::string(path), reportFailure, nullptr);
}

void CMailExchange::StoreAttachment(CDBDoc& document, CAttachment& attachment) {
    ::StoreAttachment(document, attachment);
}

// Without attached dialogs the command quietly does nothing. The pointer is tested at each call,
// so SetDialogs may attach or clear them at any time between calls.
void CMailExchange::RunImportDialog(CDBDoc& document) {
    if (dialogs_ != nullptr) dialogs_->RunImportDialog(document);
}

void CMailExchange::RunExportDialog(CDBDoc& document, const std::vector<CRecord*>* records, uint32_t tableCode) {
    if (dialogs_ != nullptr) dialogs_->RunExportDialog(document, records, tableCode);
}

void CMailExchange::RunCustomizeFennickDialog(CDBDoc& document) {
    if (dialogs_ != nullptr) dialogs_->RunCustomizeFennickDialog(document);
}

// The && skips the call when there are no dialogs: the answer is false, as for a cancel, and
// request stays as the caller filled it.
bool CMailExchange::RunSendMailDialog(CDBDoc& document, SendMailRequest& request) {
    return dialogs_ != nullptr && dialogs_->RunSendMailDialog(document, request);
}

bool CMailExchange::RunAddMailRecipientsDialog(CDBDoc& document, std::vector<uint32_t>& ids) {
    return dialogs_ != nullptr && dialogs_->RunAddMailRecipientsDialog(document, ids);
}

void CMailExchange::RunEditMailTemplatesDialog(CDBDoc& document) {
    if (dialogs_ != nullptr) dialogs_->RunEditMailTemplatesDialog(document);
}

// Each call makes a new session owned by the caller. It is given the settings of this moment, so a
// session made after a preference change gets the new ones.
std::unique_ptr<IMapiSession> CMailExchange::CreateMapiSession() {
    return std::make_unique<CMapiSession>(CurrentMailSettings());
}

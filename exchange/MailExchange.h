// CMailExchange: the program's mail and data exchange behind Services().mail. It owns the two
// mail queues and the mail thread (CMailSender), addresses the notices from the project's
// templates, and hands out the mail binding the Send Mail option page asks about.
//
//   HeadlessMailUi ui;                       // or the desktop's prompts
//   CMailExchange mail(ui);
//   Services().mail = &mail;                 // before a project opens
//
// The mail settings are read from gPreferences at each use (defaults without it). With nobody to
// ask (IMailUi::CanAsk false) a queue loaded at project open is enabled whatever its file stored,
// since nobody could resume it; a failed save of the queues is told through the same IMailUi.
//
// The imports (POP3 mail, report files) and the storing of attachments are those of
// exchange/import. The dialogs of the exchange and mail commands are the desktop's: a program
// with a desktop hands them in with SetDialogs (korrinweb takes ui/exchange); without them
// every dialog answers Cancel and shows nothing.
#pragma once

#include <memory>

#include "core/services/IMailExchange.h"
#include "exchange/mail/MailSender.h"

class IMailUi;

// The dialog entries of IMailExchange, as the desktop gives them.
class IExchangeDialogs {
public:
    virtual ~IExchangeDialogs() = default;
    virtual void RunImportDialog(CDBDoc& document) = 0;
    virtual void RunExportDialog(CDBDoc& document, const std::vector<CRecord*>* records, uint32_t tableCode) = 0;
    virtual void RunCustomizeFennickDialog(CDBDoc& document) = 0;
    virtual bool RunSendMailDialog(CDBDoc& document, SendMailRequest& request) = 0;
    virtual bool RunAddMailRecipientsDialog(CDBDoc& document, std::vector<uint32_t>& ids) = 0;
    virtual void RunEditMailTemplatesDialog(CDBDoc& document) = 0;
};

class CMailExchange : public IMailExchange {
public:
    // ui must outlive the exchange; sessions too when given (null: the real transports).
    explicit CMailExchange(IMailUi& ui, IMailSessionFactory* sessions = nullptr);
    ~CMailExchange() override;

    CMailSender& Sender() { return *sender_; }

    // The desktop's dialogs (null: none); they must outlive the exchange or be unset first.
    void SetDialogs(IExchangeDialogs* dialogs) { dialogs_ = dialogs; }

    uint32_t GetMessageCount(MailQueueKind queue) const override;
    bool IsSendingEnabled(MailQueueKind queue) const override;
    void SetSendingEnabled(MailQueueKind queue, bool enabled) override;
    void LoadFromTempFile(MailQueueKind queue, std::string_view fileName) override;
    void SaveToTempFile(MailQueueKind queue) override;
    void RemoveAll(MailQueueKind queue) override;

    void StartMailThread() override;
    void StopMailThread() override;
    void WakeMailThread() override;
    void SendQueuedMail(bool foreground) override;

    int SendNotificationMail(std::string_view subject, std::string_view text,
                             std::span<CUserRecord* const> recipients, CUserRecord* sender,
                             std::vector<CUserRecord*>* skipped) override;
    void NotifyAssignee(CDBDoc& document, CUserRecord& assignee, CDefectRecord& defect,
                        CUserRecord* sender) override;
    void NotifyDefectChanged(CDBDoc& document, CDefectRecord& defect, std::string_view changeText,
                             CUserRecord* sender) override;
    void NotifyNewDefect(CDBDoc& document, CDefectRecord& defect, CUserRecord* sender) override;
    void NotifyDefectsMerged(CDBDoc& document, CDefectRecord& target, std::string_view text) override;
    void NotifyDefectsRenumbered(CDBDoc& document, std::span<CDefectRecord* const> defects,
                                 std::string_view text) override;
    bool LoadMailTemplate(CDBDoc& document, int kind, std::string& subject, std::string& body) override;
    void QuoteMailText(std::string_view text, std::string& quoted) override;
    void DeliverQueuedMail() override;

    int ImportPop3Mail(CDBDoc& document, std::string_view server, std::string_view account,
                       std::string_view password) override;
    int32_t ImportFennickFolder(CDBDoc& document, std::string_view sourceFolder,
                                std::string_view destinationFolder, int32_t afterImport) override;
    bool ImportFennickReport(CDBDoc& document, std::string_view path, bool reportFailure) override;
    void StoreAttachment(CDBDoc& document, CAttachment& attachment) override;

    void RunImportDialog(CDBDoc& document) override;
    void RunExportDialog(CDBDoc& document, const std::vector<CRecord*>* records, uint32_t tableCode) override;
    void RunCustomizeFennickDialog(CDBDoc& document) override;
    bool RunSendMailDialog(CDBDoc& document, SendMailRequest& request) override;
    bool RunAddMailRecipientsDialog(CDBDoc& document, std::vector<uint32_t>& ids) override;
    void RunEditMailTemplatesDialog(CDBDoc& document) override;

    std::unique_ptr<IMapiSession> CreateMapiSession() override;

private:
    CMailQueue& Queue(MailQueueKind kind) { return sender_->Queue(kind); }
    const CMailQueue& Queue(MailQueueKind kind) const { return sender_->Queue(kind); }

    IMailUi& ui_;
    CMailSessions realSessions_;
    std::unique_ptr<CMailSender> sender_;
    IExchangeDialogs* dialogs_ = nullptr;
};

// The mail settings of the preferences, or the defaults without them.
MailSettings CurrentMailSettings();

// Mail and data exchange as the project document, the application shell and the records see
// them: the two queues of outgoing mail and the mail thread, notifications, the imports, the
// storing of new attachments, the exchange dialogs, and the mail binding that the Send Mail option
// page asks about.
//
// Unless said otherwise, callers are on the GUI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CAttachment;
class CDBDoc;
class CDefectRecord;
class CRecord;
class CUserRecord;

// The two queues of outgoing mail. Both live for the whole run of the program.
enum class MailQueueKind { kMapi, kSmtp };

// The files in the temporary folder that keep unsent mail from one run to the next.
inline constexpr std::string_view kMapiQueueFileName = "knmapi.dat";
inline constexpr std::string_view kSmtpQueueFileName = "knsmtp.dat";

// The mail binding that the Send Mail option page asks for its profile list. On this system it
// stands for the mail submission program (`sendmail -t -i`, as any mail transport agent
// installs it); where none is installed the binding does not load, as when the mail library is
// missing. One session per page load: LoadMapi, the profile questions, UnloadMapi.
class IMapiSession {
public:
    // Unloads.
    virtual ~IMapiSession() = default;

    // True when the mail system can be used. A session that did not load leaves the page's
    // controls as they are.
    virtual bool LoadMapi() = 0;
    virtual void UnloadMapi() = 0;
    // The name of the default profile; false (name empty) when there is none or the mail
    // system knows no profiles.
    virtual bool GetDefaultProfile(std::string& name) = 0;
    // Appends the name of every profile, at most 20, in the mail system's order; false when
    // there are none or they cannot be listed.
    virtual bool GetProfileNames(std::vector<std::string>& names) = 0;
};

// The mail pane of the main window's status bar, which the mail sender sets when a background
// sending pass starts (1) and ends (0).
class IMailIndicator {
public:
    virtual ~IMailIndicator() = default;

    // May be called from any thread, the mail thread included. The state is taken at once; the
    // pane is redrawn on the GUI thread, never from the calling thread, and the call does not
    // wait for it.
    virtual void SetMailIndicator(int32_t state) = 0;
};

// What the Send Mail dialog gives its command after OK.
struct SendMailRequest {
    std::string subject;
    std::string text;
    // The chosen recipients' user record ids, in their order.
    std::vector<uint32_t> recipientIds;
};

class IMailExchange {
public:
    virtual ~IMailExchange() = default;

    // --- Queues ---
    // The counts and flags are read without the queue's lock and may be a moment stale.

    virtual uint32_t GetMessageCount(MailQueueKind queue) const = 0;
    // False while the queue is paused (by the pause commands or by "Stop Sending").
    virtual bool IsSendingEnabled(MailQueueKind queue) const = 0;
    virtual void SetSendingEnabled(MailQueueKind queue, bool enabled) = 0;
    // Enables sending, keeps the path of fileName in the temporary folder for SaveToTempFile,
    // appends the messages an earlier run left there (taking its paused state) and deletes the
    // file. A file that cannot be opened reads nothing and reports nothing. Called for both
    // queues whenever a project is created or opened.
    virtual void LoadFromTempFile(MailQueueKind queue, std::string_view fileName) = 0;
    // When the queue holds messages, writes them to the file that LoadFromTempFile named; a
    // file that cannot be created is passed over silently.
    virtual void SaveToTempFile(MailQueueKind queue) = 0;
    // Deletes every queued message.
    virtual void RemoveAll(MailQueueKind queue) = 0;

    // --- Sending ---

    // Starts the mail thread at the lowest priority; it sends while an enabled queue holds
    // messages and then sleeps until woken.
    virtual void StartMailThread() = 0;
    // Ends the mail thread after its current pass and waits for it; nothing without a thread.
    virtual void StopMailThread() = 0;
    // Wakes the mail thread when it exists and an enabled queue holds messages; nothing
    // otherwise. A wake during a pass makes the thread run one more pass.
    virtual void WakeMailThread() = 0;
    // One sending pass over the MAPI queue, then the SMTP queue, each only while its sending is
    // enabled, on the calling thread. In the foreground a progress window shows the progress.
    // Failures are put to the user here; giving up on a queue pauses it, and a message is never
    // lost by a failure.
    virtual void SendQueuedMail(bool foreground) = 0;

    // Queues one message to each recipient by the recipient's e-mail type; sender may be null.
    // 0 when every recipient was queued, 1 when no transport is enabled, 2 when some were
    // skipped (appended to skipped when it is not null).
    virtual int SendNotificationMail(std::string_view subject, std::string_view text,
                                     std::span<CUserRecord* const> recipients,
                                     CUserRecord* sender,
                                     std::vector<CUserRecord*>* skipped) = 0;

    // --- Notifications of defects ---
    // Each builds its mail from the project's template of its kind and queues it by
    // SendNotificationMail; none sends. The sender is the user the change is made by.

    // Queues the "Defect Assignment" mail of defect to its new assignee.
    virtual void NotifyAssignee(CDBDoc& document, CUserRecord& assignee, CDefectRecord& defect,
                                CUserRecord* sender) = 0;
    // Queues the "Defect Changed" mail of defect, changeText telling what changed. This is mail
    // only; the document's own notice of a changed defect is a different thing.
    virtual void NotifyDefectChanged(CDBDoc& document, CDefectRecord& defect,
                                     std::string_view changeText, CUserRecord* sender) = 0;
    // Queues the "Defect Added" mail of defect to the users who asked to hear of new defects.
    virtual void NotifyNewDefect(CDBDoc& document, CDefectRecord& defect,
                                 CUserRecord* sender) = 0;
    // Queues the merging mail of target, text telling which defects were merged into it.
    virtual void NotifyDefectsMerged(CDBDoc& document, CDefectRecord& target,
                                     std::string_view text) = 0;
    // Queues the renumbering mail of the defects, text telling their old and new numbers.
    virtual void NotifyDefectsRenumbered(CDBDoc& document, std::span<CDefectRecord* const> defects,
                                         std::string_view text) = 0;
    // The subject and body of the e-mail template of kind (1 "E-Mail Acknowledgement" ...): the
    // project's own template of that kind when it has one, else the default. False when neither
    // can be had (subject and body are then empty).
    virtual bool LoadMailTemplate(CDBDoc& document, int kind, std::string& subject,
                                  std::string& body) = 0;
    // Appends text to quoted with ">" in front of every line (lines end in CR).
    virtual void QuoteMailText(std::string_view text, std::string& quoted) = 0;
    // The step every producer of mail runs once after its last message was queued: wakes the
    // mail thread when BackgroundMail is set, else sends the queues at once on the calling thread
    // (SendQueuedMail in the foreground).
    virtual void DeliverQueuedMail() = 0;

    // --- Imports ---

    // Turns each message of the POP3 mailbox into a new defect and deletes it on the server. It
    // reports its own failures; the answer is of no use to the caller.
    virtual int ImportPop3Mail(CDBDoc& document, std::string_view server,
                               std::string_view account, std::string_view password) = 0;
    // Imports every report file of sourceFolder as a new defect, then leaves (1), moves to
    // destinationFolder (2) or deletes (3) each imported file. The number of defects added; less
    // than 1 when none.
    virtual int32_t ImportFennickFolder(CDBDoc& document, std::string_view sourceFolder,
                                        std::string_view destinationFolder,
                                        int32_t afterImport) = 0;
    // Imports one report file as a new defect. True when a defect was added. With reportFailure
    // a file that cannot be loaded shows "Could not load bug report.".
    virtual bool ImportFennickReport(CDBDoc& document, std::string_view path,
                                     bool reportFailure) = 0;
    // Stores the contents of an attachment that is not stored yet: as a new 'atch' record of the
    // project file, or as a numbered file of the attachments folder. An attachment already
    // stored is left alone. A temporary source file is deleted only after its contents were
    // stored; when storing fails it stays, with the attachment still unstored.
    virtual void StoreAttachment(CDBDoc& document, CAttachment& attachment) = 0;

    // --- Dialogs of the exchange and mail commands, each modal ---

    // The Import dialog; it does the whole import while shown.
    virtual void RunImportDialog(CDBDoc& document) = 0;
    // The Export dialog for records of the table tableCode: those of records, or the whole
    // table when records is null.
    virtual void RunExportDialog(CDBDoc& document, const std::vector<CRecord*>* records,
                                 uint32_t tableCode) = 0;
    virtual void RunCustomizeFennickDialog(CDBDoc& document) = 0;
    // True after OK, with request filled; request is left alone on Cancel.
    virtual bool RunSendMailDialog(CDBDoc& document, SendMailRequest& request) = 0;
    // The Add Mail Recipients dialog: true after OK, with the chosen user and customer ids in ids;
    // ids is left alone on Cancel.
    virtual bool RunAddMailRecipientsDialog(CDBDoc& document, std::vector<uint32_t>& ids) = 0;
    virtual void RunEditMailTemplatesDialog(CDBDoc& document) = 0;

    // A new, unloaded mail binding session; the caller owns it.
    virtual std::unique_ptr<IMapiSession> CreateMapiSession() = 0;
};

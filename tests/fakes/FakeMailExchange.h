// Mail and exchange that keep the queues' counts and flags as plain values and record every call;
// the mail binding and the Send Mail dialog answer as scripted.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/services/IMailExchange.h"
#include "fakes/Scripted.h"

namespace fakes {

// What the mail binding answers, and what it was asked, kept by the exchange after a session is
// gone.
struct MapiScript {
    bool loads = false;
    std::string defaultProfile;  // empty: no default profile
    std::vector<std::string> profileNames;

    int loadCalls = 0;
    int unloadCalls = 0;
    int sessionsDestroyed = 0;
};

class FakeMapiSession : public IMapiSession {
public:
    explicit FakeMapiSession(std::shared_ptr<MapiScript> script) : script_(std::move(script)) {}
    ~FakeMapiSession() override { ++script_->sessionsDestroyed; }

    bool LoadMapi() override {
        ++script_->loadCalls;
        return script_->loads;
    }
    void UnloadMapi() override { ++script_->unloadCalls; }
    bool GetDefaultProfile(std::string& name) override {
        name = script_->defaultProfile;
        return !name.empty();
    }
    bool GetProfileNames(std::vector<std::string>& names) override {
        for (size_t i = 0; i < script_->profileNames.size() && i < 20; ++i) {
            names.push_back(script_->profileNames[i]);
        }
        return !script_->profileNames.empty();
    }

private:
    std::shared_ptr<MapiScript> script_;
};

// Records every state; safe to call from any thread, as the real indicator is.
class FakeMailIndicator : public IMailIndicator {
public:
    void SetMailIndicator(int32_t state) override {
        std::lock_guard<std::mutex> lock(mutex_);
        states_.push_back(state);
    }
    std::vector<int32_t> States() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return states_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<int32_t> states_;
};

class FakeMailExchange : public IMailExchange {
public:
    struct Queue {
        uint32_t messageCount = 0;
        bool sendingEnabled = true;
        std::string loadedFrom;  // the file name LoadFromTempFile was given
        int saveCalls = 0;
    };
    struct Notification {
        std::string subject;
        std::string text;
        std::vector<CUserRecord*> recipients;
        CUserRecord* sender;
        std::string about{};  // what describe made of the recipients when it was queued
    };
    // One call of NotifyAssignee (assignee set, changeText empty), NotifyDefectChanged
    // (assignee null), NotifyNewDefect (both unset), NotifyDefectsMerged (defect the target,
    // changeText the text, no sender) or NotifyDefectsRenumbered (defect null, defects and
    // changeText set); kind says which.
    struct DefectNotice {
        std::string kind;  // "assignee", "changed", "new", "merged" or "renumbered"
        CDBDoc* document;
        CDefectRecord* defect;
        CUserRecord* assignee;
        std::string changeText;
        CUserRecord* sender;
        std::vector<CDefectRecord*> defects{};
        std::string about{};  // what describe made of the defect and the assignee when it was queued
    };
    struct FolderImport {
        CDBDoc* document;
        std::string sourceFolder;
        std::string destinationFolder;
        int32_t afterImport;
    };
    struct ReportImport {
        CDBDoc* document;
        std::string path;
        bool reportFailure;
    };
    struct MailImport {
        CDBDoc* document;
        std::string server;
        std::string account;
        std::string password;
    };
    struct Export {
        CDBDoc* document;
        bool wholeTable;
        std::vector<CRecord*> records;
        uint32_t tableCode;
    };

    Queue& QueueOf(MailQueueKind kind) { return kind == MailQueueKind::kMapi ? mapi : smtp; }
    const Queue& QueueOf(MailQueueKind kind) const {
        return kind == MailQueueKind::kMapi ? mapi : smtp;
    }

    // --- Queues ---
    uint32_t GetMessageCount(MailQueueKind queue) const override {
        return QueueOf(queue).messageCount;
    }
    bool IsSendingEnabled(MailQueueKind queue) const override {
        return QueueOf(queue).sendingEnabled;
    }
    void SetSendingEnabled(MailQueueKind queue, bool enabled) override {
        QueueOf(queue).sendingEnabled = enabled;
        Note(journal, std::string("set sending ") + (enabled ? "on" : "off"));
    }
    void LoadFromTempFile(MailQueueKind queue, std::string_view fileName) override {
        QueueOf(queue).sendingEnabled = true;
        QueueOf(queue).loadedFrom = std::string(fileName);
        Note(journal, "load " + std::string(fileName));
    }
    void SaveToTempFile(MailQueueKind queue) override {
        ++QueueOf(queue).saveCalls;
        Note(journal, "save queue");
    }
    void RemoveAll(MailQueueKind queue) override {
        QueueOf(queue).messageCount = 0;
        Note(journal, "remove all");
    }

    // --- Sending ---
    void StartMailThread() override {
        ++startThreadCalls;
        threadRunning = true;
        Note(journal, "start mail thread");
    }
    void StopMailThread() override {
        ++stopThreadCalls;
        threadRunning = false;
        Note(journal, "stop mail thread");
    }
    void WakeMailThread() override {
        ++wakeThreadCalls;
        Note(journal, "wake mail thread");
    }
    void SendQueuedMail(bool foreground) override {
        sendQueuedMail.push_back(foreground);
        Note(journal, "send queued mail");
    }
    int SendNotificationMail(std::string_view subject, std::string_view text,
                             std::span<CUserRecord* const> recipients, CUserRecord* sender,
                             std::vector<CUserRecord*>* skipped) override {
        notifications.push_back({std::string(subject), std::string(text),
                                 std::vector<CUserRecord*>(recipients.begin(), recipients.end()),
                                 sender});
        if (describe) {
            for (CUserRecord* recipient : recipients) notifications.back().about += describe(nullptr, recipient) + " ";
        }
        if (skipped != nullptr) {
            skipped->insert(skipped->end(), skippedAnswer.begin(), skippedAnswer.end());
        }
        return notificationAnswer;
    }

    // --- Notifications of defects ---
    void NotifyAssignee(CDBDoc& document, CUserRecord& assignee, CDefectRecord& defect,
                        CUserRecord* sender) override {
        defectNotices.push_back({"assignee", &document, &defect, &assignee, {}, sender});
        if (describe) defectNotices.back().about = describe(&defect, &assignee);
        Note(journal, "notify assignee");
    }
    void NotifyDefectChanged(CDBDoc& document, CDefectRecord& defect,
                             std::string_view changeText, CUserRecord* sender) override {
        defectNotices.push_back(
            {"changed", &document, &defect, nullptr, std::string(changeText), sender});
        Note(journal, "notify defect changed");
    }
    void NotifyNewDefect(CDBDoc& document, CDefectRecord& defect,
                         CUserRecord* sender) override {
        defectNotices.push_back({"new", &document, &defect, nullptr, {}, sender});
        if (describe) defectNotices.back().about = describe(&defect, nullptr);
        Note(journal, "notify new defect");
    }
    void NotifyDefectsMerged(CDBDoc& document, CDefectRecord& target,
                             std::string_view text) override {
        defectNotices.push_back({"merged", &document, &target, nullptr, std::string(text), nullptr});
        Note(journal, "notify defects merged");
    }
    void NotifyDefectsRenumbered(CDBDoc& document, std::span<CDefectRecord* const> defects,
                                 std::string_view text) override {
        defectNotices.push_back({"renumbered", &document, nullptr, nullptr, std::string(text),
                                 nullptr, {defects.begin(), defects.end()}});
        Note(journal, "notify defects renumbered");
    }
    // The templates by kind; a kind without an entry has none (false).
    bool LoadMailTemplate(CDBDoc& /*document*/, int kind, std::string& subject,
                          std::string& body) override {
        ++templateLoads;
        const auto found = mailTemplates.find(kind);
        if (found == mailTemplates.end()) {
            subject.clear();
            body.clear();
            return false;
        }
        subject = found->second.first;
        body = found->second.second;
        return true;
    }
    void QuoteMailText(std::string_view text, std::string& quoted) override {
        bool lineStart = true;
        for (const char c : text) {
            if (lineStart) quoted += '>';
            quoted += c;
            lineStart = c == '\r';
        }
    }
    void DeliverQueuedMail() override {
        ++deliverCalls;
        Note(journal, "deliver queued mail");
    }

    // --- Imports ---
    int ImportPop3Mail(CDBDoc& document, std::string_view server, std::string_view account,
                       std::string_view password) override {
        mailImports.push_back(
            {&document, std::string(server), std::string(account), std::string(password)});
        if (duringImport) duringImport();
        return 0;
    }
    int32_t ImportFennickFolder(CDBDoc& document, std::string_view sourceFolder,
                                std::string_view destinationFolder,
                                int32_t afterImport) override {
        folderImports.push_back({&document, std::string(sourceFolder),
                                 std::string(destinationFolder), afterImport});
        if (duringImport) duringImport();
        return folderImportAnswers.Next(folderImportAnswer);
    }
    bool ImportFennickReport(CDBDoc& document, std::string_view path,
                             bool reportFailure) override {
        reportImports.push_back({&document, std::string(path), reportFailure});
        if (duringImport) duringImport();
        return reportImportAnswer;
    }
    void StoreAttachment(CDBDoc& document, CAttachment& attachment) override {
        storedAttachments.push_back(&attachment);
    }

    // --- Dialogs ---
    void RunImportDialog(CDBDoc& document) override { dialogs.push_back("import"); }
    void RunExportDialog(CDBDoc& document, const std::vector<CRecord*>* records,
                         uint32_t tableCode) override {
        dialogs.push_back("export");
        exports.push_back({&document, records == nullptr,
                           records != nullptr ? *records : std::vector<CRecord*>{}, tableCode});
    }
    void RunCustomizeFennickDialog(CDBDoc& document) override {
        dialogs.push_back("customize fennick");
    }
    bool RunSendMailDialog(CDBDoc& document, SendMailRequest& request) override {
        dialogs.push_back("send mail");
        sendMailShown.push_back(request);
        std::optional<SendMailRequest> answer = sendMailAnswers.Next(std::nullopt);
        if (!answer) {
            return false;
        }
        request = std::move(*answer);
        return true;
    }
    bool RunAddMailRecipientsDialog(CDBDoc& document, std::vector<uint32_t>& ids) override {
        dialogs.push_back("add mail recipients");
        std::optional<std::vector<uint32_t>> answer = addRecipientsAnswers.Next(std::nullopt);
        if (!answer) return false;
        ids = std::move(*answer);
        return true;
    }
    void RunEditMailTemplatesDialog(CDBDoc& document) override {
        dialogs.push_back("edit mail templates");
    }

    std::unique_ptr<IMapiSession> CreateMapiSession() override {
        return std::make_unique<FakeMapiSession>(mapiScript);
    }

    // State and answers.
    Queue mapi;
    Queue smtp;
    bool threadRunning = false;
    int notificationAnswer = 0;
    std::vector<CUserRecord*> skippedAnswer;
    // The defects each folder import added, in turn; folderImportAnswer once they have run out.
    ScriptedAnswers<int32_t> folderImportAnswers;
    int32_t folderImportAnswer = 0;
    bool reportImportAnswer = true;
    // Describes a defect or a person of a notice as it is queued (a test's words for what it
    // holds then, since the records may be gone by the time the test looks).
    std::function<std::string(CDefectRecord*, CUserRecord*)> describe;
    // Run inside each import before it answers, where the real import works on the document.
    std::function<void()> duringImport;
    // OK with the request, or std::nullopt for Cancel; Cancel when none is left.
    ScriptedAnswers<std::optional<SendMailRequest>> sendMailAnswers;
    // The Add Mail Recipients dialog's answers: ids for OK, nullopt (or none left) for Cancel.
    ScriptedAnswers<std::optional<std::vector<uint32_t>>> addRecipientsAnswers;
    std::shared_ptr<MapiScript> mapiScript = std::make_shared<MapiScript>();

    // Calls.
    int startThreadCalls = 0;
    int stopThreadCalls = 0;
    int wakeThreadCalls = 0;
    std::vector<bool> sendQueuedMail;  // the foreground flag of each pass
    std::vector<Notification> notifications;
    std::vector<DefectNotice> defectNotices;  // in the order of the calls
    int deliverCalls = 0;
    // What each Send Mail dialog was opened with.
    std::vector<SendMailRequest> sendMailShown;
    // LoadMailTemplate's answers: kind -> subject, body; and how often it was asked.
    std::map<int, std::pair<std::string, std::string>> mailTemplates;
    int templateLoads = 0;
    std::vector<MailImport> mailImports;
    std::vector<FolderImport> folderImports;
    std::vector<ReportImport> reportImports;
    std::vector<CAttachment*> storedAttachments;
    std::vector<std::string> dialogs;
    std::vector<Export> exports;
    Journal* journal = nullptr;
};

}  // namespace fakes

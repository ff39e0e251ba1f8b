/*
 * Decides who is told of a change to a defect, builds the text from a template and queues it as
 * mail. The Notify functions for defects settle the acting user first, collect recipients from the
 * user table and the notification lists, then go through BuildNotice to SendNotificationMail,
 * which splits the people by route and appends at most one message to each queue. One
 * MailFilterTests object serves a whole notice, so its filters share one reading of the clock.
 * NotifyDefectSaved stands above this and works through the mail service, asking for delivery
 * last.
 */
#include "exchange/mail/Notifications.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_set>

#include "core/services/Services.h"
#include "document/DBDoc.h"
#include "exchange/mail/MailQueue.h"
#include "exchange/mail/MailTemplates.h"
#include "platform/Clock.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/TemplateExpander.h"
#include "records/project/AccessControl.h"
#include "records/project/FilterRecord.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"

namespace {

enum class Route { kSmtp, kMapi, kSkip };

// SMTP wins when both ways are enabled: type 6 goes to SMTP then, to MAPI when only that is on,
// and is skipped when neither is. Types 2 and 8 never fall back to SMTP.
Route RouteOf(int16_t type, const MailSettings& settings) {
    switch (type) {
        case 1:
        case 6:
        case 7:
            if (settings.EnableSMTP != 0) return Route::kSmtp;
            return settings.EnableMAPI != 0 ? Route::kMapi : Route::kSkip;
        case 2:
        case 8:
            // With MAPI off these people cannot be reached either; they are told of as skipped.
            return settings.EnableMAPI != 0 ? Route::kMapi : Route::kSkip;
        default:
            return Route::kSkip;
    }
}

// The address of type 6 and 7 with the service's domain when it has no "@".
std::string WithServiceDomain(std::string address, int16_t type) {
    if ((type == 6 || type == 7) && address.find('@') == std::string::npos) {
        address += '@';
        address += type == 6 ? kAmericaOnlineDomain : kCompuServeDomain;
    }
    return address;
}

// The result can still be null, without access control or a current user. IsOwnChange then matches
// nobody, and the mail goes out with an empty sender name and the return address.
CUserRecord* ActorOr(CDBDoc& document, CUserRecord* actor) {
    if (actor != nullptr) return actor;
    CAccessControl* access = document.GetAccessControl();
    return access != nullptr ? access->GetCurrentUser() : nullptr;
}

// The mail filter tests of one notice. Each filter's relative dates ("this week") are resolved at
// its first test in the notice, all from one reading of the clock: reading the local time makes
// the C library look at the time zone file each time, and one notice tests the same few filters
// for every person and, when renumbering, every defect.
class MailFilterTests {
public:
    bool Passes(const CUserRecord& person, const CDefectRecord& defect) {
        CFilterRecord* filter = person.GetMailFilter();
        if (filter == nullptr) return true;
        // insert reports true only for a filter not seen before. The set is keyed by the filter,
        // not the person, so people who share a filter share its one resolution.
        if (resolved_.insert(filter).second) {
            filter->ResolveDateRestrictionsAt([this] {
                // The clock is read when a filter first asks for the time; later filters get the
                // kept value, so two filters cannot fall on different sides of midnight within one
                // notice.
                if (!now_) {
                    uint32_t now = kDateNotSet;
                    GetNowSeconds(&now, platform::SystemClock());
                    now_ = now;
                }
                return *now_;
            });
        }
        return filter->DefectPassesFilter(defect, person.Id());
    }

private:
    std::unordered_set<const CFilterRecord*> resolved_;
    std::optional<uint32_t> now_;
};

// Compares record pointers, so the actor must be the same object that the user table returns. A
// null actor matches nobody.
bool IsOwnChange(const CUserRecord& person, const CUserRecord* actor) {
    return &person == actor && (person.GetNotificationBits() & CUserRecord::kNoMailAboutOwn) != 0;
}

// Keeps the order of first entry. The search is linear over the list built so far.
void AddOnce(std::vector<CUserRecord*>& list, CUserRecord* person) {
    if (person != nullptr && std::find(list.begin(), list.end(), person) == list.end()) {
        list.push_back(person);
    }
}

// The expanded subject and body of kind for defect (null: only the date codes), with the first
// "%CHNG%" of the body replaced by change. Empty texts when the template cannot be had.
void BuildNotice(CDBDoc& document, int kind, CDefectRecord* defect, std::string_view change,
                 std::string& subject, std::string& body) {
    std::string subjectTemplate, bodyTemplate;
    subject.clear();
    body.clear();
    if (!LoadMailTemplate(document, kind, subjectTemplate, bodyTemplate)) return;
    auto expand = [defect](const std::string& text, std::string_view find, std::string_view replacement,
                           std::string& out) {
        // Each text gets an expander of its own. Unless the expansion ends with kDone, out keeps
        // the empty text set above.
        CTemplateExpander expander;
        if (expander.ExpandTemplate(defect, text.data(), static_cast<uint32_t>(text.size())) !=
            CTemplateExpander::kDone) {
            return;
        }
        if (!find.empty()) {
            // string_view does not promise a closing null, which ReplaceText needs from its C
            // strings; hence the copies.
            const std::string findText(find), replacementText(replacement);
            expander.ReplaceText(findText.c_str(), replacementText.c_str());
        }
        if (expander.GetBuffer() != nullptr) out.assign(expander.GetBuffer(), expander.GetLength());
    };
    expand(subjectTemplate, {}, {}, subject);
    // Only the body gets the replacement. An empty change passes an empty search text, which turns
    // the replacement off.
    expand(bodyTemplate, change.empty() ? std::string_view() : "%CHNG%", change, body);
}

void Notify(NotificationQueues& queues, CDBDoc& document, int kind, CDefectRecord* defect,
            std::string_view change, const std::vector<CUserRecord*>& recipients, CUserRecord* actor) {
    std::string subject, body;
    BuildNotice(document, kind, defect, change, subject, body);
    std::vector<CUserRecord*> skipped;
    SendNotificationMail(queues, subject, body, recipients, actor, &skipped);
}

// Everyone whose options ask for a notice of kind about defect.
std::vector<CUserRecord*> SelectByOptions(CDBDoc& document, int kind, const CDefectRecord& defect,
                                          const CUserRecord* actor, MailFilterTests& filters) {
    std::vector<CUserRecord*> selected;
    CUserTable& people = document.Users();
    // Record numbers run from 1 to Count() inclusive, and a number may have no record.
    for (uint32_t i = 1; i <= people.Count(); ++i) {
        auto* person = static_cast<CUserRecord*>(people.RecordAt(i));
        if (person == nullptr || person->IsDeleted() || IsOwnChange(*person, actor)) continue;
        const uint32_t bits = person->GetNotificationBits();
        bool wanted = false;
        switch (kind) {
            case kMailTemplateAdded:
            case kMailTemplateChanged: {
                const uint32_t option = kind == kMailTemplateAdded ? CUserRecord::kMailWhenAdded
                                                                   : CUserRecord::kMailWhenChanged;
                // The option bit is tested first, so the filters of people who did not ask for
                // this kind are neither resolved nor run. With kOnlyAssignedToMe set, the defect's
                // assignee must also be this very record.
                wanted = (bits & option) != 0 && filters.Passes(*person, defect) &&
                         ((bits & CUserRecord::kOnlyAssignedToMe) == 0 ||
                          defect.GetAssignedToRecord() == person);
                break;
            }
            case kMailTemplateMerged:
                wanted = (bits & CUserRecord::kMailWhenChanged) != 0 && filters.Passes(*person, defect);
                break;
            // Other kinds select nobody here: assignment and renumbering choose their recipients
            // in their own functions.
            default:
                break;
        }
        if (wanted) selected.push_back(person);
    }
    return selected;
}

// filters: null for a list taken whatever the people's mail filters say.
void AddNotificationList(CDBDoc& document, const CDefectRecord& defect, MailFilterTests* filters,
                         std::vector<CUserRecord*>& recipients) {
    // An id with no matching user is passed over. AddOnce keeps out people whom the options, or an
    // earlier defect's list, have already brought in.
    for (uint32_t id : defect.NotificationIds()) {
        auto* person = static_cast<CUserRecord*>(document.Users().FindById(id));
        if (person == nullptr) continue;
        if (filters != nullptr && !filters->Passes(*person, defect)) continue;
        AddOnce(recipients, person);
    }
}

}  // namespace

int SendNotificationMail(NotificationQueues& queues, std::string_view subject, std::string_view body,
                         std::span<CUserRecord* const> recipients, CUserRecord* sender,
                         std::vector<CUserRecord*>* skipped) {
    const MailSettings& settings = queues.settings;
    // Leaves before skipped is touched, so with answer 1 the caller's list is unchanged.
    if (settings.EnableSMTP == 0 && settings.EnableMAPI == 0) return 1;

    // notReached gathers people from every stage: those without a route here, then those turned
    // away while a message is built or queued.
    std::vector<CUserRecord*> mapiList, smtpList, notReached;
    for (CUserRecord* person : recipients) {
        if (person == nullptr) continue;
        switch (RouteOf(person->GetEmailType(), settings)) {
            case Route::kSmtp: smtpList.push_back(person); break;
            case Route::kMapi: mapiList.push_back(person); break;
            case Route::kSkip: notReached.push_back(person); break;
        }
    }

    std::string senderName, senderAddress;
    if (sender != nullptr) {
        sender->GetFirstLastName(senderName);
        sender->GetEmailAddress(senderAddress);
    }
    // A sender without an address of its own (the station's user often has none) would make a
    // "From:" with no address, which mail servers refuse: the return address stands in.
    if (senderAddress.empty()) senderAddress = settings.EMailReturnAddress;

    // Builds one message for the whole list. added holds just the people the message accepted; if
    // the queue then refuses it, they can be reported without repeating anyone already in
    // notReached.
    auto queue = [&](const std::vector<CUserRecord*>& list, CMailQueue& target, bool mapi) {
        if (list.empty()) return;
        auto message = std::make_unique<CMailMessage>();
        message->SetSubject(subject);
        message->SetBody(body);
        message->SetSender(senderName, senderAddress);
        std::vector<CUserRecord*> added;
        for (CUserRecord* person : list) {
            std::string address;
            person->GetEmailAddress(address);
            const int16_t type = person->GetEmailType();
            if (address.empty()) {
                notReached.push_back(person);
                continue;
            }
            // The domain must be added before the "@" test below, or a type 6 or 7 user with a
            // bare account name would be skipped on the SMTP route.
            address = WithServiceDomain(std::move(address), type);
            if (mapi) {
                if (type == 1 || type == 6 || type == 7) address = "SMTP:" + address;
            } else if (address.find('@') == std::string::npos) {
                notReached.push_back(person);
                continue;
            }
            std::string name;
            person->GetFirstLastName(name);
            if (!message->AddRecipient(name, address, 1)) {
                notReached.push_back(person);
                continue;
            }
            added.push_back(person);
        }
        // Everyone on the list was turned away and is already in notReached, so there is nothing
        // to queue.
        if (message->GetRecipientCount() == 0) return;
        if (!target.Append(std::move(message))) {
            // A full queue takes no more; its would-be recipients are told of as skipped.
            notReached.insert(notReached.end(), added.begin(), added.end());
        }
    };
    // The MAPI list goes first, so skipped people are reported in the order no route, MAPI, SMTP.
    queue(mapiList, queues.mapi, true);
    queue(smtpList, queues.smtp, false);

    // Appends, so what the caller's list already held stays.
    if (skipped != nullptr) skipped->insert(skipped->end(), notReached.begin(), notReached.end());
    // 2 does not mean that nothing was queued: with three recipients and one lacking an address,
    // the other two are still mailed.
    return notReached.empty() ? 0 : 2;
}

void NotifyNewDefect(NotificationQueues& queues, CDBDoc& document, CDefectRecord& defect,
                     CUserRecord* actor) {
    // The actor has to be settled before the selection, which uses it to leave out own changes,
    // and again as the sender.
    actor = ActorOr(document, actor);
    MailFilterTests filters;
    std::vector<CUserRecord*> recipients = SelectByOptions(document, kMailTemplateAdded, defect, actor, filters);
    // The null filters argument adds the listed people even when their own mail filter would
    // reject the defect.
    AddNotificationList(document, defect, nullptr, recipients);
    Notify(queues, document, kMailTemplateAdded, &defect, {}, recipients, actor);
}

void NotifyDefectChanged(NotificationQueues& queues, CDBDoc& document, CDefectRecord& defect,
                         std::string_view changeText, CUserRecord* actor) {
    actor = ActorOr(document, actor);
    MailFilterTests filters;
    std::vector<CUserRecord*> recipients = SelectByOptions(document, kMailTemplateChanged, defect, actor, filters);
    AddNotificationList(document, defect, nullptr, recipients);
    Notify(queues, document, kMailTemplateChanged, &defect, changeText, recipients, actor);
}

int NotifyAssignee(NotificationQueues& queues, CDBDoc& document, CUserRecord& assignee,
                   CDefectRecord& defect, CUserRecord* actor) {
    actor = ActorOr(document, actor);
    // The filter test stands last because it is the costly one; a deleted assignee, a missing
    // option or an own change ends the check before it.
    if (assignee.IsDeleted() || (assignee.GetNotificationBits() & CUserRecord::kMailWhenAssigned) == 0 ||
        IsOwnChange(assignee, actor) || !MailFilterTests().Passes(assignee, defect)) {
        return 0;
    }
    std::string subject, body;
    BuildNotice(document, kMailTemplateAssignment, &defect, {}, subject, body);
    CUserRecord* recipients[] = {&assignee};
    return SendNotificationMail(queues, subject, body, recipients, actor, nullptr);
}

void NotifyDefectsMerged(NotificationQueues& queues, CDBDoc& document, CDefectRecord& target,
                         std::string_view mergeText) {
    // Takes no actor from the caller, so the current user is always the sender and the one whose
    // own change is tested.
    CUserRecord* actor = ActorOr(document, nullptr);
    MailFilterTests filters;
    std::vector<CUserRecord*> recipients = SelectByOptions(document, kMailTemplateMerged, target, actor, filters);
    AddNotificationList(document, target, nullptr, recipients);
    Notify(queues, document, kMailTemplateMerged, &target, mergeText, recipients, actor);
}

// Sends one notice for the whole batch, not one for each defect. BuildNotice therefore gets no
// defect, and renumberText has to carry the details.
void NotifyDefectsRenumbered(NotificationQueues& queues, CDBDoc& document,
                             std::span<CDefectRecord* const> defects, std::string_view renumberText) {
    CUserRecord* actor = ActorOr(document, nullptr);
    std::vector<CUserRecord*> recipients;
    CUserTable& people = document.Users();
    for (uint32_t i = 1; i <= people.Count(); ++i) {
        auto* person = static_cast<CUserRecord*>(people.RecordAt(i));
        if (person == nullptr || person->IsDeleted() || IsOwnChange(*person, actor)) continue;
        // Each record is visited once, so a plain push_back adds no duplicates; the lists below go
        // through AddOnce.
        if ((person->GetNotificationBits() & CUserRecord::kMailWhenChanged) != 0) recipients.push_back(person);
    }
    // Shared by all the defects: a filter tested against 200 of them is resolved once, not 200
    // times.
    MailFilterTests filters;
    for (CDefectRecord* defect : defects) {
        if (defect != nullptr) AddNotificationList(document, *defect, &filters, recipients);
    }
    Notify(queues, document, kMailTemplateRenumbered, nullptr, renumberText, recipients, actor);
}

void NotifyDefectSaved(CDBDoc& document, CDefectRecord& defect, std::string_view changeText,
                       CUserRecord* loadedAssignee) {
    IMailExchange* mail = Services().mail;
    if (mail == nullptr) return;
    if (!changeText.empty()) mail->NotifyDefectChanged(document, defect, changeText, nullptr);
    CUserRecord* assignee = defect.GetAssignedToRecord();
    // Pointers are compared. A defect that had no assignee and now has one gives a notice; one
    // that lost its assignee gives none.
    if (assignee != nullptr && assignee != loadedAssignee) {
        mail->NotifyAssignee(document, *assignee, defect, nullptr);
    }
    // Runs even when neither notice was asked for, so mail queued earlier is also given its
    // chance.
    mail->DeliverQueuedMail();
}

// For example "a", CR LF, CR LF, "b" becomes ">a", CR LF, ">", CR LF, ">b": an empty line is
// quoted too. Text is appended, so quoted keeps what it held, and empty text adds nothing.
void QuoteMailText(std::string_view text, std::string& quoted) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) {
            end = text.size();
        } else if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
            // CR LF is taken as one line end; split in two, the LF would count as an empty line
            // and get a ">" of its own.
            end += 2;
        } else {
            end += 1;
        }
        quoted += '>';
        quoted.append(text.substr(at, end - at));
        at = end;
    }
}

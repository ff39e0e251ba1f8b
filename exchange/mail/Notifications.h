// The defect notices: when a defect is added, changed, assigned, merged or renumbered, the users
// who asked for it get a mail made from the project's template of that kind (MailTemplates.h),
// expanded with the defect's values. SendNotificationMail addresses every mail the server sends
// and puts it on the MAPI or the SMTP queue by each recipient's e-mail type. Nothing here sends:
// callers run DeliverQueuedMail once after their last notice.
//
//   NotificationQueues queues{mapiQueue, smtpQueue, gPreferences->GetMailSettings()};
//   NotifyDefectChanged(queues, document, defect, "Priority: High -> Low", actor);
//   NotifyAssignee(queues, document, *bob, defect, actor);
//
// Who hears of what. The acting user (actor; the logged-in user when null) is the sender. Every
// person of the users-and-customers table is looked at in table order; one carrying the deleted
// mark never qualifies by the rules below. An "own change" is the actor itself with "Don't send
// me mail if I change or add a defect" (kNoMailAboutOwn).
//  - added (kMailWhenAdded) and changed (kMailWhenChanged): not an own change; the defect passes
//    the person's mail filter, if any; with kOnlyAssignedToMe it is assigned to that person.
//  - merged: as changed, without the kOnlyAssignedToMe test.
//  - renumbered: kMailWhenChanged and not an own change; no filter test.
//  - assigned: the assignee alone, with kMailWhenAssigned, not an own change, passing its filter.
// Then the people on the defect's notification list are added whatever their options (for the
// renumbering, of every defect, and only those whose filter, if any, that defect passes). Nobody
// is mailed twice. A filter's "me" is the person being tested, never the actor.
//
// Routes by e-mail type: 1 Internet, 6 America Online and 7 CompuServe go to the SMTP queue when
// SMTP is enabled, else to the MAPI queue as "SMTP:<address>" when MAPI is; 2 Microsoft Mail and
// 8 Microsoft Exchange to the MAPI queue when MAPI is enabled; 3 to 5 nowhere. For types 6 and 7
// an address without "@" gets the service's domain. People who cannot be addressed (no route, no
// address, an SMTP address without "@", more than a message can hold) are skipped.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/prefs/Preferences.h"

class CDBDoc;
class CDefectRecord;
class CMailQueue;
class CUserRecord;

// Where the notices go and the settings that route them.
struct NotificationQueues {
    CMailQueue& mapi;
    CMailQueue& smtp;
    MailSettings settings;
};

// The domains types 6 and 7 get when an address has no "@".
inline constexpr std::string_view kAmericaOnlineDomain = "aol.com";
inline constexpr std::string_view kCompuServeDomain = "compuserve.com";

// Addresses one mail to recipients and queues it (one message per queue). 0 when everyone was
// queued; 1 when neither SMTP nor MAPI is enabled (nothing queued); 2 when someone was skipped,
// each skipped person appended to skipped when it is not null. The sender's name and address;
// EMailReturnAddress for a sender without an address, and for none (with an empty name).
int SendNotificationMail(NotificationQueues& queues, std::string_view subject, std::string_view body,
                         std::span<CUserRecord* const> recipients, CUserRecord* sender,
                         std::vector<CUserRecord*>* skipped);

void NotifyNewDefect(NotificationQueues& queues, CDBDoc& document, CDefectRecord& defect,
                     CUserRecord* actor);
// changeText replaces the first "%CHNG%" of the body; empty leaves it.
void NotifyDefectChanged(NotificationQueues& queues, CDBDoc& document, CDefectRecord& defect,
                         std::string_view changeText, CUserRecord* actor);
// SendNotificationMail's answer, or 0 when the assignee is not to be told.
int NotifyAssignee(NotificationQueues& queues, CDBDoc& document, CUserRecord& assignee,
                   CDefectRecord& defect, CUserRecord* actor);
void NotifyDefectsMerged(NotificationQueues& queues, CDBDoc& document, CDefectRecord& target,
                         std::string_view mergeText);
void NotifyDefectsRenumbered(NotificationQueues& queues, CDBDoc& document,
                             std::span<CDefectRecord* const> defects, std::string_view renumberText);

// The mail a defect saved from its window sends, through Services().mail: "Defect Changed" when
// changeText is not empty, "Defect Assignment" to the assignee when that is someone other than
// loadedAssignee (the one assigned when the window loaded the defect), then DeliverQueuedMail.
// Nothing without the mail service.
void NotifyDefectSaved(CDBDoc& document, CDefectRecord& defect, std::string_view changeText,
                       CUserRecord* loadedAssignee);

// Appends text to quoted with ">" before every line. A line ends in CR LF, CR or LF, which is
// kept; what follows the last line end is one more line, unless it is empty.
void QuoteMailText(std::string_view text, std::string& quoted);

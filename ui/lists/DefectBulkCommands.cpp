/*
 * Carries out the commands that work on the selected defects of a list, and tells which of them
 * are enabled. A command typically copies the selection, drops locked or unfit defects with a
 * message for each reason, asks the user where needed and then works defect by defect. Changes to
 * existing defects go through SaveListedRecord and deletions through MarkDeleted; the document
 * hears of a change only after its write succeeded. Mail is handed over along the way, and
 * DeliverMail follows once the loop is done. The kEventRules table drives both the enabling test
 * and RunEventCommand.
 */
#include "ui/lists/DefectBulkCommands.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>

#include "core/containers/Dates.h"
#include "core/containers/LineEnds.h"
#include "core/containers/Messages.h"
#include "core/services/Services.h"
#include "document/DBDoc.h"
#include "document/prefs/Preferences.h"
#include "platform/PromptService.h"
#include "records/defects/ClosedState.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ProjectInfo.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/AccessControl.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "ui/lists/HandleFile.h"

namespace {

constexpr uint32_t kDefectCode = CDefectTable::kTableCode;
constexpr uint32_t kMiscCode = FourCharCode("misc");

constexpr const char* kUpdateFailed =
    "Error #%d occured while updating the item in the database. The item was not updated.";
constexpr const char* kAddFailed =
    "Error #%d occured while adding the item to the database. The item was not added.";
constexpr const char* kDatabaseError = "Cannot complete command. Database error %d";
constexpr const char* kDeleteQuestion =
    "Are you sure that you want to delete the selected items(s)? There is no undo available.";

// The after-event assignment rules of the project information.
constexpr uint16_t kKeepAssignment = 1;
constexpr uint16_t kToEnteredBy = 2;
constexpr uint16_t kToNamedUser = 3;

// The largest defect number: a stored 0xFFFFFFFF reads back as "numbered by its record id".
constexpr uint64_t kLargestNumber = 0xFFFFFFFE;

// Replaces only the first "%d" and leaves a text without one unchanged, so a format needs no other
// printf syntax: "Database error %d" with 7 becomes "Database error 7".
std::string WithNumber(const char* format, int value) {
    std::string text(format);
    const size_t at = text.find("%d");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(value));
    return text;
}

// Any answer other than Ok counts as a refusal, so callers can simply return on false.
bool Confirm(const std::string& text) {
    return platform::Ask(text, std::string(kApplicationTitle), platform::PromptIcon::Warning,
                         platform::PromptButtons::OkCancel,
                         platform::PromptAnswer::Cancel) == platform::PromptAnswer::Ok;
}

uint32_t Now(CDBDoc& document) {
    uint32_t now = 0;
    GetNowSeconds(&now, document.Clock());
    return now;
}

// Null when the document has no access control; ReplyToSubmitters passes that null on as it is.
CUserRecord* CurrentUser(CDBDoc& document) {
    CAccessControl* access = document.GetAccessControl();
    return access != nullptr ? access->GetCurrentUser() : nullptr;
}

// 0 stands for "assigned to nobody", which lets callers compare the assignee before and after a
// change as plain ids.
uint32_t AssigneeId(const CDefectRecord& defect) {
    const CUserRecord* user = defect.GetAssignedToRecord();
    return user != nullptr ? user->Id() : 0;
}

std::string DisplayName(CDBDoc& document, uint32_t id) {
    // Id 0, an id that is not in the table and a record that is not a CUserRecord all end in the
    // same text, so the mail text can always be built.
    auto* person = id != 0 ? dynamic_cast<CUserRecord*>(document.Users().FindById(id)) : nullptr;
    if (person == nullptr) return "not assigned";
    std::string name;
    person->GetDisplayName(name);
    return name;
}

// The change mail of a stored assignment, and the new assignee's notice when there is one.
void QueueAssignmentMail(CDBDoc& document, CDefectRecord& defect, uint32_t before) {
    IMailExchange* mail = Services().mail;
    if (mail == nullptr) return;
    const uint32_t after = AssigneeId(defect);
    mail->NotifyDefectChanged(document, defect, AssignmentChangeText(document, before, after), nullptr);
    // The notice goes out only for a real change to somebody: 0 to 7 or 5 to 7 sends one, 7 to 7
    // and 7 to 0 do not. The change mail above is handed over in all four cases.
    if (after != 0 && after != before) {
        if (CUserRecord* assignee = defect.GetAssignedToRecord()) {
            mail->NotifyAssignee(document, *assignee, defect, nullptr);
        }
    }
}

// Called after a command's loop, not inside it, so that the mail of many defects is delivered
// together. Helpers such as AutoAssignAfterEvent rely on their caller to do this.
void DeliverMail() {
    if (IMailExchange* mail = Services().mail) mail->DeliverQueuedMail();
}

// A new event of the command's kind with its defaults, dated now.
std::unique_ptr<CDefectEvent> NewCommandEvent(CDBDoc& document, int16_t type) {
    std::unique_ptr<CDefectEvent> event = CreateDefectEvent(type);
    if (event == nullptr) return nullptr;
    event->SetUser(0);
    event->SetDate(Now(document));
    // Other kinds fail the cast and are left alone. Starting at passed means that RunEventCommand
    // treats a verification as failed only if the dialog changed the result.
    if (auto* verify = dynamic_cast<CVerifyEvent*>(event.get())) verify->SetResult(kVerifyPassed);
    return event;
}

// One row ties an event kind to its menu command, the right that enables it and the defects thrown
// out before the dialog. stateMessage may be null only together with kNoRule: the count of defects
// in the wrong state then stays 0, and the null never reaches AlertBox.
struct EventCommandRule {
    int16_t type;
    uint32_t command;
    int right;
    const char* lockedMessage;
    enum { kNoRule, kDropClosed, kDropUnclosed } stateRule;
    const char* stateMessage;
    // Where false, a save-and-assign result ends the command without storing anything, just as a
    // cancelled dialog does.
    bool acceptsSaveAndAssign;
};

// The lookups stop at the first match, so a type or command repeated in a later row would never be
// found. Reopening is the one kind that drops the defects that are not closed.
constexpr EventCommandRule kEventRules[] = {
    {kEventAssign, defect_command::kAssign, 31,
     "One or more defects will not be assigned because they are in use by another user.",
     EventCommandRule::kDropClosed,
     "One or more defects will not be assigned because they are closed.", false},
    {kEventEstimate, defect_command::kEstimate, 40,
     "One or more defects will not be updated because they are in use by another user.",
     EventCommandRule::kDropClosed,
     "One or more defects will not be updated because they are closed.", true},
    {kEventFix, defect_command::kFix, 32,
     "One or more defects will not be updated because they are in use by another user.",
     EventCommandRule::kDropClosed,
     "One or more defects will not be updated because they are closed.", true},
    {kEventVerify, defect_command::kVerify, 33,
     "One or more defects will not be verified because they are in use by another user.",
     EventCommandRule::kDropClosed,
     "One or more defects will not be verified because they are closed.", true},
    {kEventClose, defect_command::kClose, 34,
     "One or more defects will not be closed because they are in use by another user.",
     EventCommandRule::kDropClosed,
     "One or more defects will not be closed because they are not open.", false},
    {kEventReopen, defect_command::kReopen, 35,
     "One or more defects will not be re-opened because they are in use by another user.",
     EventCommandRule::kDropUnclosed,
     "One or more defects will not be re-opened because they are not closed.", true},
    {kEventReleaseNotes, defect_command::kReleaseNotes, 46,
     "One or more defects will not be released because they are in use by another user.",
     EventCommandRule::kNoRule, nullptr, false},
    {kEventComment, defect_command::kComment, 41,
     "One or more defects will not be commented because they are in use by another user.",
     EventCommandRule::kNoRule, nullptr, false},
};

const EventCommandRule* RuleOfType(int16_t type) {
    for (const EventCommandRule& rule : kEventRules) {
        if (rule.type == type) return &rule;
    }
    return nullptr;
}

// Whether every selected defect is in a state the event command takes.
bool StatesAllow(uint32_t command, std::span<CDefectRecord* const> selection) {
    for (const CDefectRecord* defect : selection) {
        const int16_t state = defect->GetState();
        switch (command) {
            case defect_command::kAssign:
            case defect_command::kClose:
                if (IsClosedState(defect->GetState())) return false;
                break;
            case defect_command::kEstimate:
            case defect_command::kFix:
                // Stricter than kDropClosed: a defect in kStateFixed disables estimate and fix
                // here, while RunEventCommand itself drops only closed ones.
                if (state == kStateFixed || IsClosedState(defect->GetState())) return false;
                break;
            case defect_command::kVerify:
                if (state != kStateFixed) return false;
                break;
            case defect_command::kReopen:
                // Names the states that rule reopening out and lets every other state pass;
                // DropUnclosedDefects applies IsClosedState when the command runs.
                if (state == kStateOpen || state == kStateFixed ||
                    state == kStateFailedVerification || state == kStateReopened) {
                    return false;
                }
                break;
            default: break;
        }
    }
    // An empty selection gets here as well, which is why DefectCommandEnabled tests for a
    // selection first.
    return true;
}

// Writes a deletion mark first; only a stored mark is told, posted and leaves the to-do list.
DBStatus MarkDeleted(CDBDoc& document, CDefectRecord& defect) {
    // The second argument is the same as in the other lists' delete command. On failure nothing
    // below runs, so the defect stays known to the document and keeps its task.
    const DBStatus status = document.Defects().DeleteRecord(&defect, true);
    if (status != dbNoError) return status;
    document.NotifyRecordDeleted(kDefectCode, &defect);
    document.PostRecordChange(kRecordDeletedMessage, kDefectCode, defect.Id());
    document.RemoveDefectTask(&defect);
    return dbNoError;
}

std::string NumberText(const CDefectRecord& defect) {
    // Numbers are stored signed but meant unsigned: without the cast, a stored -2 would print as
    // "-2" instead of 4294967294.
    return std::to_string(static_cast<uint32_t>(defect.GetNumber()));
}

}  // namespace

// A document without access control has no rights to check, so everything is allowed there.
bool DefectListAllows(CDBDoc& document, int right) {
    CAccessControl* access = document.GetAccessControl();
    return access == nullptr || access->IsAllowed(static_cast<int16_t>(right));
}

// 0 means that the command does not stand for an event kind in kEventRules.
int16_t EventTypeOfCommand(uint32_t command) {
    for (const EventCommandRule& rule : kEventRules) {
        if (rule.command == command) return rule.type;
    }
    return 0;
}

// Commands with a rule of their own are settled in the switch; the others fall through to
// kEventRules, where the right and the state of every selected defect must both fit. A command
// found in neither place is disabled, and so is each command when nothing is selected.
bool DefectCommandEnabled(CDBDoc& document, uint32_t command,
                          std::span<CDefectRecord* const> selection) {
    using namespace defect_command;
    const bool selected = !selection.empty();
    switch (command) {
        case kView: return selected && DefectListAllows(document, 2);
        case kEdit: return selected && DefectListAllows(document, 3);
        case kDelete: return selected && DefectListAllows(document, 4);
        case kDuplicate: return selected && DefectListAllows(document, 49);
        case kMerge: return selected && DefectListAllows(document, 47);
        case kReply: {
            const CPreferences* prefs = gPreferences;
            return selected && prefs != nullptr && (prefs->EnableMAPI != 0 || prefs->EnableSMTP != 0);
        }
        case kNumber:
            // One numbered defect in the selection is enough to disable the command.
            // AssignDefectNumbers still drops numbered defects itself, because it does not depend
            // on this test having been made.
            return selected && DefectListAllows(document, 62) &&
                   std::all_of(selection.begin(), selection.end(),
                               [](const CDefectRecord* d) { return d->GetNumber() == 0; });
        case kRenumber: return selected && DefectListAllows(document, 63);
        case kCopy: return selected && HasDefectClipboardWriter();
        case kPaste:
        case kNewReportedBy:
        case kDeleteReportedBy: return false;
        default: break;
    }
    for (const EventCommandRule& rule : kEventRules) {
        if (rule.command == command) {
            return selected && DefectListAllows(document, rule.right) &&
                   StatesAllow(command, selection);
        }
    }
    return false;
}

size_t DropLockedRecords(CDBDoc& document, std::vector<CDefectRecord*>& selection) {
    size_t dropped = 0;
    // Runs from the back, so an erase moves only entries already looked at: with three defects the
    // indexes are 2, 1, 0. Testing i before the decrement ends the loop at 0 without the unsigned
    // index wrapping, and an empty vector is never entered.
    for (size_t i = selection.size(); i-- > 0;) {
        if (document.Defects().IsRecordLocked(selection[i])) {
            selection.erase(selection.begin() + static_cast<std::ptrdiff_t>(i));
            ++dropped;
        }
    }
    return dropped;
}

size_t DropClosedDefects(std::vector<CDefectRecord*>& selection) {
    // std::erase_if keeps the order of the remaining defects and returns how many it removed;
    // RunEventCommand uses that count to decide whether to show its message.
    return std::erase_if(selection,
                         [](const CDefectRecord* d) { return IsClosedState(d->GetState()); });
}

size_t DropUnclosedDefects(std::vector<CDefectRecord*>& selection) {
    return std::erase_if(selection,
                         [](const CDefectRecord* d) { return !IsClosedState(d->GetState()); });
}

// Stores a defect whose fields the caller has already changed in memory. The time is set before
// the write so that it is stored with the change. After a failed write the record is reloaded,
// since the caller's changes were made on the listed object itself and not on a copy. Other
// stations hear of the change only on success; telling the document is left to the caller.
DBStatus SaveListedRecord(CDBDoc& document, CDefectRecord& defect) {
    defect.SetCreationTimeNow(document.Clock());
    const DBStatus status = document.Defects().UpdateRecord(&defect);
    if (status != dbNoError) {
        document.Defects().ReloadRecord(&defect);
        return status;
    }
    document.PostRecordChange(kRecordChangedMessage, kDefectCode, defect.Id());
    return dbNoError;
}

// Takes ids, not records, so an unassigned side is simply 0: from 0 to a user the line ends in
// "[not assigned] to [" and that user's display name.
std::string AssignmentChangeText(CDBDoc& document, uint32_t before, uint32_t after) {
    return "The following fields changed:\r\rDefect assignment:  [" + DisplayName(document, before) +
           "] to [" + DisplayName(document, after) + "]";
}

// Gives an unassigned, open defect an assignee by the project's rule, as the follow-up to an
// estimate, a fix or a failed verification. Having nothing to do is a success, so dbNoError does
// not mean that an assignment was made. A returned error is a failed save, which the caller has to
// report.
DBStatus AutoAssignAfterEvent(CDBDoc& document, CDefectRecord& defect) {
    if (defect.GetAssignedToRecord() != nullptr || IsClosedState(defect.GetState())) {
        return dbNoError;
    }
    const CProjectInfo& info = document.ProjectInfo();
    const uint32_t now = Now(document);
    std::unique_ptr<CDefectEvent> event;
    switch (info.AfterEventAssignment()) {
        case kKeepAssignment:
            // Events count from 1 and the search starts at the newest, so of assignments at 2 and
            // 5 the one at 5 is repeated. The loop stops at the first match, and n reaching 0 ends
            // it safely within its unsigned type.
            for (uint32_t n = defect.GetEventCount(); n >= 1 && event == nullptr; --n) {
                const CDefectEvent* past = defect.GetEvent(n);
                if (past != nullptr && past->GetType() == kEventAssign) {
                    event = past->Clone();
                    // The clone is a new event in the history, so it needs its own date and serial
                    // instead of those of the event it repeats.
                    event->SetDate(now);
                    event->SetSerial(NextEventSerial());
                }
            }
            break;
        case kToEnteredBy:
            event = std::make_unique<CAssignEvent>(defect.GetEnteredBy(), now);
            break;
        case kToNamedUser:
            event = std::make_unique<CAssignEvent>(info.AfterEventAssignee(), now);
            break;
        default: break;
    }
    // Covers a history without an assignment, a rule value outside the three cases and a rule that
    // yields user id 0; none of them writes to the database.
    if (event == nullptr || event->GetUser() == 0) return dbNoError;
    defect.AddEvent(std::move(event));
    const DBStatus status = SaveListedRecord(document, defect);
    if (status != dbNoError) return status;
    document.NotifyDefectChanged(&defect, 0);
    // The assignee before is known to be 0, because an assigned defect returned at the top.
    QueueAssignmentMail(document, defect, 0);
    return dbNoError;
}

// Walks the listed defects, so the result keeps the order of the list; the set spares a search
// through the selection for each row.
std::vector<CDefectRecord*> GetUnselectedRecords(const IDefectCommandList& list) {
    const std::vector<CDefectRecord*> selected = list.GetSelectedDefects();
    const std::unordered_set<CDefectRecord*> chosen(selected.begin(), selected.end());
    std::vector<CDefectRecord*> unselected;
    for (CDefectRecord* defect : list.GetListedDefects()) {
        if (!chosen.contains(defect)) unselected.push_back(defect);
    }
    return unselected;
}

void OpenForEdit(CDBDoc& document, std::vector<CDefectRecord*> defects) {
    if (defects.empty()) return;
    // A vector of CDefectRecord pointers does not convert to one of CRecord pointers, so the
    // elements are copied over one by one.
    std::vector<CRecord*> records(defects.begin(), defects.end());
    OpenRecordWindow(&document, RecordWindowKind::kDefect, RecordWindowMode::kEdit,
                     std::move(records), 1, 1);
}

void CDefectBulkCommands::DuplicateItems() {
    CDBDoc& document = Document();
    std::vector<CDefectRecord*> selection = list_.GetSelectedDefects();
    if (selection.empty()) return;
    if (DropLockedRecords(document, selection) > 0) {
        AlertBox("One or more defects will not be duplicated because they are in use by another user.");
    }
    if (selection.empty()) return;
    // Read afresh after the locked defects were dropped from the working copy, so the selection
    // put back at the end still includes them.
    const std::vector<CDefectRecord*> remembered = list_.GetSelectedDefects();
    DBStatus addFailure = dbNoError;
    for (CDefectRecord* source : selection) {
        std::unique_ptr<CDefectRecord> copy = source->Clone();
        if (copy == nullptr) continue;
        // A copy gets a number of its own only if its source has one; the copy of an unnumbered
        // defect stays unnumbered.
        if (source->GetNumber() != 0) {
            uint32_t number = 0;
            const DBStatus status =
                document.IncrementCounter(kMiscCode, kMiscDefectNumberCounter, number);
            // A counter that gives no usable number ends the loop, as the next defect would need
            // it too. Copies added before this point remain. The number 0 is refused because it
            // means "unnumbered".
            if (status != dbNoError || number == 0 || number > kLargestNumber) {
                AlertBox(WithNumber(kDatabaseError, status));
                break;
            }
            copy->SetNumber(static_cast<int32_t>(number));
        }
        // The clone must not carry its source's record id into the table, or it would not count as
        // a new record.
        copy->SetId(0);
        const DBStatus status = document.Defects().AddRecord(copy.get());
        if (status != dbNoError) {
            if (addFailure == dbNoError) addFailure = status;
            continue;
        }
        // The unique_ptr owns the copy until AddRecord has succeeded, so a copy that was not added
        // is freed by the continue above. Releasing it earlier would leak it on failure.
        document.NotifyDefectAdded(copy.release());
    }
    if (addFailure != dbNoError) AlertBox(WithNumber(kAddFailed, addFailure));
    list_.SelectDefects(remembered);
}

void CDefectBulkCommands::DeleteItems() {
    CDBDoc& document = Document();
    std::vector<CDefectRecord*> selection = list_.GetSelectedDefects();
    if (selection.empty()) return;
    if (DropLockedRecords(document, selection) > 0) {
        AlertBox("One or more defects will not be deleted because they are in use by another user.");
    }
    if (selection.empty()) return;
    // Asked only after the locked defects are gone, so the user confirms just what will be
    // deleted.
    if (!Confirm(kDeleteQuestion)) return;
    DBStatus failure = dbNoError;
    for (CDefectRecord* defect : selection) {
        const DBStatus status = MarkDeleted(document, *defect);
        // A failed defect does not stop the others, and the first status is the one reported.
        if (status != dbNoError && failure == dbNoError) failure = status;
    }
    if (failure != dbNoError) AlertBox(WithNumber(kUpdateFailed, failure));
}

// Shows one dialog for the whole selection and stores a copy of the resulting event in each
// defect. Locked defects and those in the wrong state are dropped before the dialog opens, and
// nothing is written unless it is accepted. Afterwards the command may go on to an assignment,
// chosen by the user or made by the project's rule.
void CDefectBulkCommands::RunEventCommand(int16_t type) {
    const EventCommandRule* rule = RuleOfType(type);
    if (rule == nullptr) return;
    CDBDoc& document = Document();
    std::vector<CDefectRecord*> selection = list_.GetSelectedDefects();
    if (selection.empty()) return;
    if (DropLockedRecords(document, selection) > 0) AlertBox(rule->lockedMessage);
    size_t wrongState = 0;
    // At most one of the two filters runs, as a row has a single state rule; wrongState is
    // therefore the count for the message of that same row.
    if (rule->stateRule == EventCommandRule::kDropClosed) wrongState = DropClosedDefects(selection);
    if (rule->stateRule == EventCommandRule::kDropUnclosed) wrongState = DropUnclosedDefects(selection);
    if (wrongState > 0) AlertBox(rule->stateMessage);
    if (selection.empty()) return;

    std::unique_ptr<CDefectEvent> event = NewCommandEvent(document, type);
    if (event == nullptr) return;
    const int result = event->OpenEditDialog(&document);
    const bool accepted = result == kEventDialogOk ||
                          (result == kEventDialogSaveAndAssign && rule->acceptsSaveAndAssign);
    if (!accepted) return;
    const auto* verify = dynamic_cast<const CVerifyEvent*>(event.get());
    // Read out now, because the first pass of the loop gives the event away to a defect and verify
    // must not be used after that.
    const bool failedVerification = verify != nullptr && verify->GetResult() == kVerifyFailed;

    IMailExchange* mail = Services().mail;
    DBStatus failure = dbNoError;
    std::vector<CDefectRecord*> stored;
    for (CDefectRecord* defect : selection) {
        // Each defect owns its event, so the clone for the next pass is made before this one is
        // moved away. With three defects there are three clones, and the last is dropped unused
        // when the function returns.
        std::unique_ptr<CDefectEvent> next = event->Clone();
        // Taken before AddEvent, since an assignment event can change the assignee and the mail
        // has to name the old one.
        const uint32_t before = AssigneeId(*defect);
        // Made before the dialog opened; a defect read again meanwhile holds events made later.
        // Stored now, the event goes behind every event of its day the defect holds.
        event->SetSerial(NextEventSerial());
        defect->AddEvent(std::move(event));
        event = std::move(next);
        const DBStatus status = SaveListedRecord(document, *defect);
        if (status != dbNoError) {
            if (failure == dbNoError) failure = status;
            continue;
        }
        // Only defects whose event was saved are considered for automatic assignment below.
        stored.push_back(defect);
        document.NotifyDefectChanged(defect, 0);
        // Assignment mail carries the before-and-after text and may add a notice to the new
        // assignee; other kinds send the plain change mail with no such text.
        if (type == kEventAssign) {
            QueueAssignmentMail(document, *defect, before);
        } else if (mail != nullptr) {
            mail->NotifyDefectChanged(document, *defect, {}, nullptr);
        }
    }
    if (failure != dbNoError) AlertBox(WithNumber(kUpdateFailed, failure));

    // A verification that passed needs no further work, so it asks for no new assignee. Reopening
    // is left out as well: it can lead to the assign dialog, but never to the automatic rule.
    const bool followUp = type == kEventEstimate || type == kEventFix ||
                          (type == kEventVerify && failedVerification);
    if ((followUp || type == kEventReopen) && result == kEventDialogSaveAndAssign) {
        // Goes one level deep only: the nested call has type kEventAssign, which is neither a
        // follow-up kind nor kEventReopen. It reads the selection from the list again and makes
        // its own checks for locks and states.
        RunEventCommand(kEventAssign);
    }
    // Must come after the assign dialog. Defects assigned there are skipped by
    // AutoAssignAfterEvent, so the user's choice wins; if that dialog was cancelled, the project's
    // rule still applies to the unassigned ones.
    if (followUp) {
        DBStatus assignFailure = dbNoError;
        for (CDefectRecord* defect : stored) {
            const DBStatus status = AutoAssignAfterEvent(document, *defect);
            if (status != dbNoError && assignFailure == dbNoError) assignFailure = status;
        }
        if (assignFailure != dbNoError) AlertBox(WithNumber(kUpdateFailed, assignFailure));
    }
    DeliverMail();
    list_.Refill(true);
}

void CDefectBulkCommands::AssignDefectNumbers() {
    CDBDoc& document = Document();
    std::vector<CDefectRecord*> selection = list_.GetSelectedDefects();
    if (selection.empty()) return;
    if (DropLockedRecords(document, selection) > 0) {
        AlertBox("One or more defects will not be numbered because they are in use by another user.");
    }
    if (selection.empty()) return;
    // Numbered defects are left out here so that this command never changes a number; that is the
    // task of RenumberDefects.
    if (std::erase_if(selection, [](const CDefectRecord* d) { return d->GetNumber() != 0; }) > 0) {
        AlertBox("One or more defects will not be numbered because they already are numbered");
    }
    if (selection.empty()) return;

    const auto progress = [&](size_t position) {
        return "Numbering record " + std::to_string(position) + " of " +
               std::to_string(selection.size());
    };
    // Opened with the text for position 1; the loop index starts at 0, hence the i + 1 in the
    // later updates.
    std::unique_ptr<IStatusWindow> status = ShowStatusWindow(progress(1));
    IMailExchange* mail = Services().mail;
    DBStatus failure = dbNoError;
    for (size_t i = 0; i < selection.size(); ++i) {
        CDefectRecord& defect = *selection[i];
        uint32_t number = 0;
        const DBStatus taken = document.IncrementCounter(kMiscCode, kMiscDefectNumberCounter, number);
        // Numbers given before the counter failed stay given; the loop just stops, and the rest of
        // the selection remains unnumbered.
        if (taken != dbNoError || number == 0 || number > kLargestNumber) {
            AlertBox(WithNumber(kDatabaseError, taken));
            break;
        }
        SetStatusWindowText(status.get(), progress(i + 1));
        defect.SetNumber(static_cast<int32_t>(number));
        const DBStatus saved = SaveListedRecord(document, defect);
        // The number already taken from the counter is not returned. If the counter yields 12, 13
        // and 14 and the second save fails, 13 stays unused and the third defect gets 14.
        if (saved != dbNoError) {
            if (failure == dbNoError) failure = saved;
            continue;
        }
        document.NotifyDefectChanged(&defect, 0);
        // A defect is announced as new when it receives its number, not as changed.
        if (mail != nullptr) mail->NotifyNewDefect(document, defect, nullptr);
    }
    // Releases the status window before an error box can appear.
    status.reset();
    if (failure != dbNoError) AlertBox(WithNumber(kUpdateFailed, failure));
    DeliverMail();
}

void CDefectBulkCommands::RenumberDefects() {
    CDBDoc& document = Document();
    std::vector<CDefectRecord*> selection = list_.GetSelectedDefects();
    if (selection.empty()) return;
    if (DropLockedRecords(document, selection) > 0) {
        AlertBox("One or more defects will not be renumbered because they are in use by another user.");
    }
    if (selection.empty()) return;
    uint32_t last = 0;
    // Only reads the counter; unlike numbering, renumbering writes it once at the end, and then
    // only if it has to grow.
    if (const DBStatus read = document.ReadCounter(kMiscCode, kMiscDefectNumberCounter, last);
        read != dbNoError) {
        AlertBox(WithNumber(kDatabaseError, read));
        return;
    }
    // The dialog is offered the number after the last one given: a counter of 41 proposes 42.
    uint32_t start = last + 1;
    IRecordWindows* windows = Services().recordWindows;
    if (windows == nullptr || !windows->RunRenumberDefectsDialog(start)) return;

    // The numbers that defects outside the selection keep from the start on, deleted ones and
    // those the filter hides included, so that no renumbered defect takes one of them.
    const std::unordered_set<CDefectRecord*> chosen(selection.begin(), selection.end());
    std::vector<uint32_t> inUse;
    CDefectTable& defects = document.Defects();
    for (uint32_t i = 1; i <= defects.Count(); ++i) {
        auto* defect = static_cast<CDefectRecord*>(defects.RecordAt(i));
        // Compared unsigned, as in NumberText, so that numbers stored as negative values count as
        // the large numbers they are.
        const auto number = static_cast<uint32_t>(defect->GetNumber());
        // The selected defects do not block a number, since they are about to give up their own;
        // numbers below start cannot be reached and are left out.
        if (number >= start && !chosen.contains(defect)) inUse.push_back(number);
    }
    // Both std::lower_bound and the std::binary_search in taken need the numbers sorted.
    std::sort(inUse.begin(), inUse.end());
    // 64 bits wide so that start + n - 1 cannot wrap: from 4294967290, ten defects reach
    // 4294967299, where 32 bits would give 3 and hide a conflict.
    const uint64_t n = selection.size();
    const auto conflict = std::lower_bound(inUse.begin(), inUse.end(), start);
    // Asks once if a number in use lies among the first n candidates. With start 10, three defects
    // and 11 in use elsewhere, the question appears and the defects then get 10, 12 and 13.
    if (conflict != inUse.end() && *conflict <= start + n - 1) {
        if (!Confirm("Renumbering will result in duplicate defect numbers. When duplicate numbers "
                     "are encountered, the next available number will be used.")) {
            return;
        }
    }
    const auto taken = [&](uint64_t number) {
        return number == 0 || std::binary_search(inUse.begin(), inUse.end(), number);
    };

    const auto progress = [&](size_t position) {
        return "Renumbering record " + std::to_string(position) + " of " + std::to_string(n);
    };
    std::unique_ptr<IStatusWindow> status = ShowStatusWindow(progress(1));
    std::string text = "The following defects were renumbered:\r";
    std::vector<CDefectRecord*> renumbered;
    // Wider than the stored number, so counting past the largest one ends the loop instead of
    // starting over at 0.
    uint64_t next = start;
    uint64_t lastGiven = 0;
    DBStatus failure = dbNoError;
    for (size_t i = 0; i < selection.size(); ++i) {
        CDefectRecord& defect = *selection[i];
        SetStatusWindowText(status.get(), progress(i + 1));
        while (next <= kLargestNumber && taken(next)) ++next;
        if (next > kLargestNumber) break;  // no number left that is not "unnumbered" or in use
        // Built before SetNumber because it quotes the old number, and added to the mail text only
        // after the save succeeded.
        const std::string line =
            "    #" + NumberText(defect) + " is now " + std::to_string(next) + "\r";
        defect.SetNumber(static_cast<int32_t>(static_cast<uint32_t>(next)));
        const DBStatus saved = SaveListedRecord(document, defect);
        if (saved != dbNoError) {
            if (failure == dbNoError) failure = saved;
            // next is not advanced, so the number that could not be stored is offered to the
            // following defect and leaves no gap.
            continue;
        }
        text += line;
        renumbered.push_back(&defect);
        document.NotifyDefectChanged(&defect, 0);
        lastGiven = next++;
    }
    if (failure != dbNoError) AlertBox(WithNumber(kUpdateFailed, failure));
    if (!renumbered.empty()) {
        if (IMailExchange* mail = Services().mail) {
            mail->NotifyDefectsRenumbered(document, renumbered, text);
        }
        DeliverMail();
    }
    // The counter only moves up. With the counter at 41, renumbering to 10, 12 and 13 leaves it
    // alone, as lowering it would hand out numbers up to 41 again; giving 42 to 44 sets it to 44.
    // If nothing was saved, lastGiven is 0 and nothing is written.
    if (lastGiven > last) {
        document.WriteCounter(kMiscCode, kMiscDefectNumberCounter, static_cast<uint32_t>(lastGiven));
    }
}

void CDefectBulkCommands::MergeDefects() {
    CDBDoc& document = Document();
    std::vector<CDefectRecord*> selection = list_.GetSelectedDefects();
    if (selection.empty()) return;
    if (selection.size() < 2) {
        AlertBox("You must select two or more defects to merge.");
        return;
    }
    // One locked defect stops the whole merge, unlike the other commands, which go on with the
    // rest.
    if (DropLockedRecords(document, selection) > 0) {
        AlertBox("Cannot merge because one or more defects are in use by another user.");
        return;
    }
    if (!Confirm("Warning! After merging the selected defects into the one with the lowest defect "
                 "number, they will be deleted from the database.")) {
        return;
    }
    const auto lowest = std::min_element(selection.begin(), selection.end(),
                                         [](auto* a, auto* b) { return a->Id() < b->Id(); });
    // Refers to the record and not to the vector's slot, so it stays valid when the next line
    // erases that slot.
    CDefectRecord& survivor = **lowest;
    selection.erase(lowest);

    std::string text = "The following defect(s) merged into defect #" + std::to_string(survivor.Id()) + ": ";
    for (size_t i = 0; i < selection.size(); ++i) {
        text += NumberText(*selection[i]);
        text += i + 1 < selection.size() ? ", " : "\r";
    }
    text += "\rMore detail:\r";
    bool conflicted = false;
    for (CDefectRecord* other : selection) {
        // The entries a merge adds are found by comparing the counts: from 2 to 4 means that
        // entries 3 and 4 are new, and the text reads "reported by #3, 4".
        const uint32_t before = survivor.GetReportedByCount();
        // The |= evaluates its right side each time, so every defect is merged even after a
        // conflict was found; a short-circuiting || could skip the call.
        conflicted |= !survivor.MergeDefect(*other);
        const uint32_t after = survivor.GetReportedByCount();
        text += "   Defect #" + NumberText(*other) + " has become reported by #";
        for (uint32_t n = before + 1; n <= after; ++n) {
            text += std::to_string(n);
            if (n < after) text += ", ";
        }
        text += "\r";
    }
    // The survivor holds everything before anything is marked deleted, so that no failure leaves
    // the others' reports and history only in defects nobody sees.
    survivor.SetDuplicate(0);
    const DBStatus saved = SaveListedRecord(document, survivor);
    // Stops before the deletions, so after a failed save the other defects are all still there.
    if (saved != dbNoError) {
        AlertBox(WithNumber(kUpdateFailed, saved));
        return;
    }
    document.NotifyDefectChanged(&survivor, 0);
    DBStatus failure = dbNoError;
    for (CDefectRecord* other : selection) {
        const DBStatus status = MarkDeleted(document, *other);
        // A defect that could not be marked stays in the database although its content is already
        // in the survivor; the remaining ones are still tried.
        if (status != dbNoError && failure == dbNoError) failure = status;
    }
    if (failure != dbNoError) AlertBox(WithNumber(kUpdateFailed, failure));
    // The question appears only after a conflict, and declining it changes nothing about the
    // merge, which is already stored.
    if (conflicted &&
        Confirm("One or more of the fields (e.g., Type) conflicted. Do you want to review the "
                "resulting defect?")) {
        OpenForEdit(document, {&survivor});
    }
    if (IMailExchange* mail = Services().mail) mail->NotifyDefectsMerged(document, survivor, text);
    DeliverMail();
}

// Collects the reporters of all selected defects and quotes each defect's first report into one
// message, which the user can review in the dialog before it is sent. It changes no defect, so
// locks are not checked.
void CDefectBulkCommands::ReplyToSubmitters() {
    CDBDoc& document = Document();
    IMailExchange* mail = Services().mail;
    const std::vector<CDefectRecord*> selection = list_.GetSelectedDefects();
    if (mail == nullptr || selection.empty()) return;
    SendMailRequest request;
    for (CDefectRecord* defect : selection) {
        for (uint32_t n = 1; n <= defect->GetReportedByCount(); ++n) {
            CReportedByEntry* entry = defect->GetReportedByEntry(n);
            CRecord* reporter = entry != nullptr ? entry->GetReporterRecord() : nullptr;
            // An entry without a reporter record has nobody to write to and is passed over.
            if (reporter == nullptr) continue;
            // Someone who reported several of the defects is listed once; the order is that of
            // first appearance.
            if (std::find(request.recipientIds.begin(), request.recipientIds.end(), reporter->Id()) ==
                request.recipientIds.end()) {
                request.recipientIds.push_back(reporter->Id());
            }
        }
        // Set by the first defect only, since "Re: " already makes it non-empty. With several
        // selected, a first summary "Crash" gives "Re: Crash, etc.".
        if (request.subject.empty()) {
            request.subject = "Re: " + defect->GetSummary();
            if (selection.size() > 1) request.subject += ", etc.";
        }
        if (CReportedByEntry* first = defect->GetReportedByEntry(1)) {
            std::string description(first->GetDescription().View());
            // Line ends are converted before quoting, so that QuoteMailText receives the same CRLF
            // form that is appended after each quotation.
            ConvertCRToCRLF(description);
            std::string quoted;
            mail->QuoteMailText(description, quoted);
            request.text += quoted;
            request.text += "\r\n>\r\n";
        }
    }
    if (!mail->RunSendMailDialog(document, request)) return;
    std::vector<CUserRecord*> recipients;
    // Taken from the request after the dialog has returned. Ids that no longer lead to a user
    // record are left out without a message.
    for (const uint32_t id : request.recipientIds) {
        if (auto* person = dynamic_cast<CUserRecord*>(document.Users().FindById(id))) {
            recipients.push_back(person);
        }
    }
    std::vector<CUserRecord*> skipped;
    mail->SendNotificationMail(request.subject, request.text, recipients, CurrentUser(document),
                               &skipped);
    DeliverMail();
}

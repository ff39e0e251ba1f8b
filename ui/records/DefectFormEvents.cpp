// The defect window's events and commands: the event buttons with their rights, the History
// page's view, edit and delete, the Notify page, the reply to the reporters, and the notices the
// pages and the frame pass to the form.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

#include "document/DBDoc.h"
#include "document/prefs/Preferences.h"
#include "core/containers/Compare.h"
#include "core/containers/Dates.h"
#include "core/containers/LineEnds.h"
#include "core/containers/Messages.h"
#include "core/services/IMailExchange.h"
#include "core/services/Services.h"
#include "exchange/mail/Notifications.h"
#include "platform/PromptService.h"
#include "platform/qt/CommandTarget.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TabControl.h"
#include "ui/framework/FolderTabCtrl.h"
#include "records/defects/Attachment.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectEventList.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/AccessControl.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "ui/records/DefectEventTable.h"
#include "ui/records/DefectForm.h"
#include "ui/records/RecordFrame.h"

namespace {

// Runs the defect's event history and the window's commands against the form's working copies.
// OnCmdMsg takes commands in and, for the event commands, looks up a rule that decides whether the
// command is enabled and which event it creates. Creating, editing or deleting an event changes
// events_ and the history table together, sets modified_ and ends in RefreshStatusFromHistory,
// which works out status and assignee again and so which buttons are enabled. Table row n must
// stay events_[n], because selections are turned straight into indexes. OnFormEvent brings in
// selections, broadcasts and report choices, and stores the shown report before another replaces
// it.
struct EventRule {
    uint32_t command;
    int16_t type;
    int16_t right;
    std::initializer_list<int16_t> states;  // empty: any state
};

// One row per event command; the buttons, the enabling and the creation of events all read it. At
// status 2, for example, Assign, Verify and Close pass the state test, and so do the release notes
// and comment rows, whose empty lists admit any status. At status 4 Reopen passes with those two.
const EventRule kEventRules[] = {
    {CDefectForm::kCmdAssign, kEventAssign, 31, {1, 2, 3, 6}},
    {CDefectForm::kCmdEstimate, kEventEstimate, 40, {1, 3, 6}},
    {CDefectForm::kCmdFix, kEventFix, 32, {1, 3, 6}},
    {CDefectForm::kCmdVerify, kEventVerify, 33, {2}},
    {CDefectForm::kCmdClose, kEventClose, 34, {1, 2, 3, 6}},
    {CDefectForm::kCmdReopen, kEventReopen, 35, {4, 5}},
    {CDefectForm::kCmdReleaseNotes, kEventReleaseNotes, 46, {}},
    {CDefectForm::kCmdComment, kEventComment, 41, {}},
};

// Null means the id is no event command; OnCmdMsg relies on that to pass the id on to its other
// cases.
const EventRule* RuleOf(uint32_t command) {
    for (const EventRule& rule : kEventRules) {
        if (rule.command == command) return &rule;
    }
    return nullptr;
}

}  // namespace

// A command needs a rule, a document, a mode other than view, a form that is not locked out, a
// listed status and the user's right. OnEventCommand asks again before acting, so a stale button
// cannot start an event.
bool CDefectForm::IsEventCommandEnabled(uint32_t command) const {
    const EventRule* rule = RuleOf(command);
    if (rule == nullptr || GetDocument() == nullptr || Mode() == kModeView || IsLockedOut())
        return false;
    // An empty list starts as allowed and the loop can only keep it so; a filled list starts as
    // refused until one entry equals status_.
    bool stateAllowed = rule->states.size() == 0;
    for (int16_t state : rule->states) stateAllowed = stateAllowed || state == status_;
    CAccessControl* access = GetDocument()->GetAccessControl();
    // A document without access control has no rights to check, so the state alone decides.
    return stateAllowed && (access == nullptr || access->IsAllowed(rule->right));
}

// Must run after status_ changes, since the enabling is read from it. View mode hides the buttons
// as well as disabling them.
void CDefectForm::UpdateEventButtons() {
    for (const EventRule& rule : kEventRules) {
        QWidget* button = EventButton(rule.command);
        if (button == nullptr) continue;
        button->setVisible(Mode() != kModeView);
        button->setEnabled(IsEventCommandEnabled(rule.command));
    }
}

// The working events as a history, in the sequence the window shows; the list only points at
// them.
void CDefectForm::WorkingHistory(CDefectEventList& list) const {
    // The list holds pointers into events_, so it serves one calculation; callers build a new one
    // after events_ changes.
    for (const auto& event : events_) list.AppendEvent(event.get());
}

// Puts a working event at the place the history gives it among the others, on view as well.
void CDefectForm::PlaceWorkingEvent(std::unique_ptr<CDefectEvent> event) {
    CDefectEventList list;
    WorkingHistory(list);
    // PlaceOf counts from 1, while the table and events_ count from 0: place 3 becomes row 2.
    const size_t row = list.PlaceOf(*event) - 1;
    // The table takes its pointer before the move on the next line, which leaves event empty.
    History()->InsertEvent(static_cast<int>(row), event.get());
    events_.insert(events_.begin() + static_cast<std::ptrdiff_t>(row), std::move(event));
}

// Nothing is adjusted step by step: state and assignee are worked out again from the whole
// history, so an insertion, a move or a deletion anywhere in it gives the right result.
void CDefectForm::RefreshStatusFromHistory() {
    CDefectEventList list;
    WorkingHistory(list);
    const DerivedDefectState derived = list.DeriveDefectState();
    status_ = derived.state;
    // The assignee as the events leave it: fixes, verifications, closings and re-openings clear it.
    uint32_t assigned = 0;
    // Replays the events in history order, so the last one that matters wins. Assign to user 7,
    // then a fix, then assign to user 9 gives 7, 0 and finally 9; without the last event the
    // defect ends unassigned.
    for (const auto& event : events_) {
        switch (event->GetType()) {
            case kEventAssign: assigned = event->GetUser(); break;
            case kEventFix: case kEventVerify: case kEventClose: case kEventReopen: assigned = 0; break;
            default: break;
        }
    }
    ShowStatus(assigned);
    UpdateEventButtons();
}

// Takes a 0-based row. Callers pass the table's 1-based selection minus 1, so no selection arrives
// as -1 and empties the notes.
void CDefectForm::ShowEventNotes(int row) {
    QPlainTextEdit* notes = NotesEdit();
    CDefectEvent* event = row >= 0 && row < static_cast<int>(events_.size()) ? events_[row].get()
                                                                              : nullptr;
    if (event == nullptr) {
        notes->clear();
        return;
    }
    std::string text = event->GetNotes()->GetText() != nullptr ? event->GetNotes()->GetText() : "";
    ConvertCRToCRLF(text);
    notes->setPlainText(platform::ToQString(text));
}

// The event stays outside the history until its dialog is accepted. On any other result the
// unique_ptr destroys it and the form is left unchanged.
void CDefectForm::OnEventCommand(uint32_t command) {
    const EventRule* rule = RuleOf(command);
    if (rule == nullptr || !IsEventCommandEnabled(command)) return;
    std::unique_ptr<CDefectEvent> event = CreateDefectEvent(rule->type);
    if (event == nullptr) return;
    uint32_t now = 0;
    GetNowSeconds(&now, GetDocument()->Clock());
    // Dated before the dialog opens, so the dialog starts from the present time by the document's
    // clock.
    event->SetDate(now);
    const int result = event->OpenEditDialog(GetDocument());
    if (result != kEventDialogOk && result != kEventDialogSaveAndAssign) return;
    PlaceWorkingEvent(std::move(event));
    modified_ = true;
    // Has to come before the follow-up assignment below, which is tested against the new status.
    // After a re-opening from status 4, an old status_ of 4 would make the Assign rule refuse.
    RefreshStatusFromHistory();
    if (result == kEventDialogSaveAndAssign &&
        (rule->type == kEventVerify || rule->type == kEventEstimate || rule->type == kEventFix ||
         rule->type == kEventReopen)) {
        // Goes one level deep: the inner call runs the assign rule, whose type is not in the
        // condition above. It is still subject to the Assign right.
        OnEventCommand(kCmdAssign);
    }
}

// Edits the working event in place. In view mode the same command opens the viewer instead and
// changes nothing.
void CDefectForm::EditSelectedEvent() {
    const int row = History()->GetFirstSelected() - 1;
    if (row < 0 || row >= static_cast<int>(events_.size())) return;
    CDefectEvent& event = *events_[row];
    if (Mode() == kModeView) {
        event.OpenViewDialog(GetDocument());
        return;
    }
    // Kept from before the dialog, because the dialog writes into the event itself and the old day
    // could not be read afterwards.
    const uint32_t dateBefore = event.GetDate();
    if (event.OpenEditDialog(GetDocument()) != kEventDialogOk) return;
    modified_ = true;
    // The date box shows a day, so the dialog hands back another time of the same day: only
    // another day is a new place in the history; the other events keep theirs.
    if (CompareDateTimes(event.GetDate(), dateBefore, false) != 0) {
        // The event is taken out of events_ and the table first, so that PlaceWorkingEvent finds
        // its place among the others without meeting the event itself.
        std::unique_ptr<CDefectEvent> moved = std::move(events_[row]);
        events_.erase(events_.begin() + row);
        history_->DeleteItem(row);
        // The move empties the unique_ptr, so this plain pointer is what finds the event's new row
        // for the selection and the notes.
        CDefectEvent* placed = moved.get();
        PlaceWorkingEvent(std::move(moved));
        for (size_t n = 0; n < events_.size(); ++n) {
            if (events_[n].get() == placed) {
                History()->SelectItem(static_cast<int>(n));
                ShowEventNotes(static_cast<int>(n));
            }
        }
        RefreshStatusFromHistory();
        return;
    }
    // The day is the same, so the row stays; a repaint is enough to bring the edited values into
    // view.
    history_->viewport()->update();
    ShowEventNotes(row);
    RefreshStatusFromHistory();
}

void CDefectForm::DeleteSelectedEvent() {
    const int row = History()->GetFirstSelected() - 1;
    if (row < 0 || row >= static_cast<int>(events_.size()) || Mode() == kModeView) return;
    std::string question;
    LoadIndexedString(question, 22900, 26);
    // Cancel is the default answer, and anything but Ok leaves the history as it was.
    if (platform::Ask(question, std::string(kApplicationTitle), platform::PromptIcon::Warning,
                      platform::PromptButtons::OkCancel,
                      platform::PromptAnswer::Cancel) != platform::PromptAnswer::Ok) {
        return;
    }
    // The table's row goes before the event, since erasing from events_ destroys the object whose
    // pointer the table was given.
    history_->DeleteItem(row);
    events_.erase(events_.begin() + row);
    history_->clearSelection();
    // Shows the notes of the event before the deleted one. Deleting the first passes -1, which
    // empties the notes.
    ShowEventNotes(row - 1);
    modified_ = true;
    RefreshStatusFromHistory();
}

// ---- Notify page ---------------------------------------------------------------------------------

void CDefectForm::AddNotifyRecipients() {
    IMailExchange* mail = Services().mail;
    std::vector<uint32_t> ids;
    if (mail == nullptr || !mail->RunAddMailRecipientsDialog(*GetDocument(), ids)) return;
    for (uint32_t id : ids) {
        // Someone already on the list is passed over, as is an id with no user record; modified_
        // is set just for an actual addition.
        if (std::find(notifyIds_.begin(), notifyIds_.end(), id) != notifyIds_.end()) continue;
        if (GetDocument()->Users().FindById(id) == nullptr) continue;
        AddNotifyName(id);
        modified_ = true;
    }
}

void CDefectForm::RemoveNotifyRecipients() {
    QListWidget* list = NotifyList();
    // Runs from the bottom because each removal shifts the rows below it. With rows 1 and 3
    // selected, 3 goes first and row 1 still names the same person in both the widget and
    // notifyIds_.
    for (int row = list->count() - 1; row >= 0; --row) {
        if (!list->item(row)->isSelected()) continue;
        // Qt's takeItem hands the item over to the caller, so it must be deleted here.
        delete list->takeItem(row);
        notifyIds_.erase(notifyIds_.begin() + row);
        modified_ = true;
    }
}

// ---- Reply ---------------------------------------------------------------------------------------

void CDefectForm::OnReply() {
    IMailExchange* mail = Services().mail;
    if (mail == nullptr || GetDocument() == nullptr) return;
    // Brings the shown report's unsaved reporter and description into its working entry, because
    // the recipients and the quoted text below are read from the entries.
    StoreEntry(current_);
    CDBDoc& document = *GetDocument();
    SendMailRequest request;
    for (const WorkingEntry& working : entries_) {
        const uint32_t id = working.entry->GetReporter();
        if (id == 0 || document.Users().FindById(id) == nullptr) continue;
        // A reporter of several reports is written to once.
        if (std::find(request.recipientIds.begin(), request.recipientIds.end(), id) ==
            request.recipientIds.end())
            request.recipientIds.push_back(id);
    }
    // Read from the edit, so a summary changed but not yet saved is the one used.
    request.subject = "Re: " + platform::FromQString(SummaryEdit()->text());
    if (CReportedByEntry* entry = GetCurrentEntry()) {
        const char* description = entry->GetDescription().GetText();
        QuoteMailText(description != nullptr ? description : "", request.text);
    }
    if (!mail->RunSendMailDialog(document, request)) return;
    std::vector<CUserRecord*> recipients;
    // The ids are looked up again after the dialog, and one without a user record is left out.
    for (uint32_t id : request.recipientIds) {
        if (CRecord* person = document.Users().FindById(id))
            recipients.push_back(static_cast<CUserRecord*>(person));
    }
    CUserRecord* sender = LoggedInUser();
    std::vector<CUserRecord*> skipped;
    mail->SendNotificationMail(request.subject, request.text, recipients, sender, &skipped);
    mail->DeliverQueuedMail();
}

// ---- Notices -------------------------------------------------------------------------------------

void CDefectForm::OnFormEvent(int code, int id, const CRecord* record) {
    switch (code) {
        case kEventSelection:
            if (id == kIdHistory) ShowEventNotes(history_->GetFirstSelected() - 1);
            break;
        case 4001: case 4002: case 4003: {
            if (GetDocument() == nullptr) break;
            const bool wasLoading = loadingEntry_;
            // Refilling a list can move its selection. While this flag is set StoreEntry does
            // nothing, so such a move is not written into the report; the earlier value is put
            // back because a load may already be under way.
            loadingEntry_ = true;
            FillReporterLists(code == 4003 ? record : nullptr);
            loadingEntry_ = wasLoading;
            if (code == 4003) {
                // A report not on view may have gone back to its stored reporter.
                ListCaptions();
                // ListCaptions empties the choice and fills it anew, so the shown report must be
                // selected again; current_ counts from 1 and the choice from 0.
                ReportChoice()->setCurrentIndex(current_ - 1);
            } else {
                RefreshEntryCaption();
            }
            break;
        }
        case 4007: case 4008: case 4009:
            if (GetDocument() != nullptr) FillTestConfigs(code == 4009 ? record : nullptr);
            break;
        case kEventConfigChoice: OnConfigurationChoice(); break;
        case kEventReporter:
            // Stored first, because the caption is built from the entry's reporter and not from
            // the control.
            StoreEntry(current_);
            RefreshEntryCaption();
            break;
        case kEventReportChosen: {
            // An empty choice has index -1, which gives 0 here and is ignored.
            const int index = ReportChoice()->currentIndex() + 1;
            if (index < 1 || index > EntryCount()) break;
            // Must precede the change of current_: the controls still hold the old report, and
            // storing them under the new index would overwrite the wrong one.
            StoreEntry(current_);
            current_ = index;
            LoadEntry(index);
            break;
        }
        default: break;
    }
}

// ---- Commands ------------------------------------------------------------------------------------

bool CDefectForm::OnCmdMsg(uint32_t id, platform::CCmdUI* update) {
    // With update given, the call asks for the command's state; without it, the command is carried
    // out. Returning true keeps the base form from handling the id too.
    if (RuleOf(id) != nullptr) {
        if (update != nullptr) {
            update->Enable(IsEventCommandEnabled(id));
        } else {
            OnEventCommand(id);
        }
        return true;
    }
    const bool canEdit = Mode() != kModeView && !IsLockedOut();
    switch (id) {
        case kCmdNewEntry:
        case kCmdRemoveEntry: {
            QWidget* button = DetailItem(id == kCmdNewEntry ? kIdNewEntry : kIdRemoveEntry);
            // Follows the button's own enabled state as well, so menu and button agree.
            const bool enabled = button != nullptr && button->isEnabled() && canEdit;
            if (update != nullptr) {
                update->Enable(enabled);
            } else if (enabled) {
                if (id == kCmdNewEntry) AddEntry(); else RemoveEntry();
            }
            return true;
        }
        case kCmdReply: {
            const CPreferences* prefs = gPreferences;
            const bool enabled =
                prefs != nullptr && (prefs->EnableMAPI != 0 || prefs->EnableSMTP != 0);
            if (update != nullptr) {
                update->Enable(enabled);
            } else if (enabled) {
                OnReply();
            }
            return true;
        }
        case kCmdViewItem:
        case kCmdEditItem:
        case kCmdDeleteItem: {
            auto* tabs = dynamic_cast<platform::CTabControl*>(GetDlgItem(kIdTabs));
            // Without a tab control the page is -1, which matches no page and ends in the disabled
            // defect texts below.
            const int page = tabs != nullptr ? tabs->GetCurSel() : -1;
            if (page == kPageHistory) {
                const bool selected = History()->GetFirstSelected() > 0;
                if (update != nullptr) {
                    update->SetText(id == kCmdViewItem   ? "View Action\tAlt+Enter"
                                    : id == kCmdEditItem ? "Edit Action\tAlt+E"
                                                         : "Delete Action\tAlt+Del");
                    // Viewing needs a selected event; editing and deleting also need a mode other
                    // than view.
                    update->Enable(selected && (id == kCmdViewItem || Mode() != kModeView));
                } else if (id == kCmdViewItem && selected) {
                    events_[History()->GetFirstSelected() - 1]->OpenViewDialog(GetDocument());
                } else if (id == kCmdEditItem) {
                    EditSelectedEvent();
                } else {
                    DeleteSelectedEvent();
                }
                return true;
            }
            if (page == kPageDetail && folderTabs_ != nullptr && folderTabs_->GetCurrentPage() == kFolderAttachments &&
                attachments_ != nullptr) {
                if (update != nullptr) {
                    const bool selected = attachments_->List().GetFirstSelected() > 0;
                    update->SetText(id == kCmdViewItem   ? "View Attachment\tAlt+Enter"
                                    : id == kCmdEditItem ? "Extract Attachment\tAlt+E"
                                                         : "Delete Attachment\tAlt+Del");
                    update->Enable(id == kCmdViewItem ? attachments_->CanView() : selected);
                } else {
                    attachments_->OnCommand(id);
                }
                return true;
            }
            // On the other pages the three commands show the defect's wording but are disabled,
            // and carrying one out does nothing.
            if (update != nullptr) {
                update->SetText(id == kCmdViewItem   ? "View Defect\tAlt+Enter"
                                : id == kCmdEditItem ? "Edit Defect\tAlt+E"
                                                     : "Delete Defect\tAlt+Del");
                update->Enable(false);
            }
            return true;
        }
        default: break;
    }
    return CRecordForm::OnCmdMsg(id, update);
}

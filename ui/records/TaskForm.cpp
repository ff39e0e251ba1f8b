/*
 * Shows, checks and saves one to-do task on a single page. Both SetMode and OpenTask lead to the
 * same set-up, which resets the kind, fills the priority list, puts in the defaults and then lets
 * CRecordForm load the records. The kind has no control of its own: it lives in taskKind_, is set
 * through SetTaskKind, shows in the title, chooses the message in Validate and is written back by
 * StoreFields.
 */
#include "ui/records/TaskForm.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QResizeEvent>

#include "core/containers/Dates.h"
#include "core/containers/Messages.h"
#include "core/store/FileFormat.h"
#include "document/DBDoc.h"
#include "platform/qt/QtText.h"
#include "records/defects/ListItem.h"
#include "records/project/TaskRecord.h"
#include "records/project/TaskTable.h"
#include "ui/framework/DateEdit.h"
#include "ui/framework/RecordPopup.h"
#include "ui/records/FormText.h"
#include "ui/records/RecordFrame.h"

namespace {

constexpr int kHelpAdd = 256;
constexpr int kHelpView = 260;
constexpr int kHelpEdit = 262;
constexpr int kModeTitles = 23700;
// Entries of the title list naming the kinds: defect assignment, to-do item, notification.
constexpr int kKindTitleEntries[] = {15, 16, 17};
constexpr int kFormMessages = 23600;
constexpr int kTaskSummaryMissing = 22;
constexpr int kNotificationSummaryMissing = 23;

// Used for the blank test in Validate; StoreFields passes the text on untrimmed. Text of spaces
// alone gives an empty string.
std::string Trimmed(std::string text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

}  // namespace

CTaskForm::CTaskForm() = default;
CTaskForm::~CTaskForm() = default;

QLineEdit* CTaskForm::ToDoEdit() const { return GetDlgItem<QLineEdit>(kIdToDo); }
// The cast gives null if the control is missing or has another class. The set-up and the load and
// store steps use the result unchecked, so the template must hold a CRecordPopup under this id.
CRecordPopup* CTaskForm::PriorityPopup() const {
    return dynamic_cast<CRecordPopup*>(GetDlgItem(kIdPriority));
}
CDateEdit* CTaskForm::DateEnteredEdit() const {
    return dynamic_cast<CDateEdit*>(GetDlgItem(kIdDateEntered));
}
QCheckBox* CTaskForm::DoneBox() const { return GetDlgItem<QCheckBox>(kIdDone); }
CDateEdit* CTaskForm::DateNeededEdit() const {
    return dynamic_cast<CDateEdit*>(GetDlgItem(kIdDateNeeded));
}
QLineEdit* CTaskForm::VersionEdit() const { return GetDlgItem<QLineEdit>(kIdVersionNeeded); }
QPlainTextEdit* CTaskForm::DescriptionEdit() const {
    return GetDlgItem<QPlainTextEdit>(kIdDescription);
}

void CTaskForm::OnInitialUpdate() {
    CRecordForm::OnInitialUpdate();
    // Typing stops at the record's own limits, so the user sees at once what fits.
    ToDoEdit()->setMaxLength(static_cast<int>(CTaskRecord::kToDoTextLimit));
    VersionEdit()->setMaxLength(static_cast<int>(CTaskRecord::kVersionNeededLimit));
    lastSize_ = size();
}

// ---- Opening -------------------------------------------------------------------------------------

void CTaskForm::SetMode(CDBDoc* document, int16_t mode, std::vector<CRecord*> records,
                        int32_t position, int32_t value) {
    // OpenTask calls the base's SetMode by its qualified name, so this override is not entered
    // again.
    OpenTask(document, mode, std::move(records), position, value);
}

void CTaskForm::OpenTask(CDBDoc* document, int16_t mode, std::vector<CRecord*> records,
                         int32_t position, int32_t value) {
    tableCode_ = FourCharCode("task");
    table_ = document != nullptr ? &document->Tasks() : nullptr;
    // A kind left from an earlier call must not reach the new title. LoadFields or the opener sets
    // the right one later.
    taskKind_ = 0;
    if (document == nullptr) return;
    if (CRecordFrame* frame = Frame()) {
        frame->SetHelpContext(mode == kModeAdd || mode == kModeAddSingle ? kHelpAdd
                              : mode == kModeEdit                        ? kHelpEdit
                                                                         : kHelpView);
    }
    // The base keeps the document, which the defaults of a new task need (the clock).
    CRecordForm::SetMode(document, mode, {}, 0, value);
    // The list has to be filled before a priority is selected in it, which PrepareNewRecord does
    // next and LoadFields does for a stored task.
    PriorityPopup()->Fill(document->GetPickList(FourCharCode("prio")), false);
    // Defaults go in before the real records: an added task keeps them, while loading a stored
    // task overwrites them. The other order would wipe what was loaded.
    PrepareNewRecord();
    EnableFields(mode != kModeView);
    // The second call brings the real records and position; the first passed an empty list, so the
    // vector is moved from just once.
    CRecordForm::SetMode(document, mode, std::move(records), position, value);
    if (mode != kModeView) ToDoEdit()->setFocus();
}

// Works in both directions, so a form opened for viewing can be opened again for editing. An id
// without a control is skipped.
void CTaskForm::EnableFields(bool enabled) {
    for (int id : {kIdToDo, kIdPriority, kIdDateEntered, kIdDone, kIdDateNeeded, kIdVersionNeeded,
                   kIdDescription}) {
        if (QWidget* field = GetDlgItem(id)) field->setEnabled(enabled);
    }
}

// The kind is assigned before the title is built, because GetModeTitle reads taskKind_. The title
// is cut to 255 bytes, and without a frame only the kind changes.
void CTaskForm::SetTaskKind(int16_t kind) {
    taskKind_ = kind;
    std::string title;
    GetModeTitle(Mode(), title);
    if (title.size() > 255) title.resize(255);
    if (CRecordFrame* frame = Frame()) frame->setWindowTitle(platform::ToQString(title));
}

// Kinds count from 1 and the entry array from 0, so a notification, kind 3, reads index 2 and gets
// entry 17. The name is appended to the base's text for the mode.
void CTaskForm::GetModeTitle(int16_t mode, std::string& text) {
    CRecordForm::GetModeTitle(mode, text);
    // Kind 0 (not set yet) and any unknown kind read as a defect assignment.
    const int entry = taskKind_ >= CTaskRecord::kDefectItem && taskKind_ <= CTaskRecord::kNotification
                          ? kKindTitleEntries[taskKind_ - 1]
                          : kKindTitleEntries[0];
    std::string name;
    LoadIndexedString(name, kModeTitles, entry);
    text += name;
}

// ---- New, clear, load, store ---------------------------------------------------------------------

void CTaskForm::PrepareNewRecord() { ClearFields(); }

void CTaskForm::ClearFields() {
    ToDoEdit()->clear();
    PriorityPopup()->SelectRecordId(0);
    DoneBox()->setChecked(false);
    DateNeededEdit()->SetDate(kDateNotSet);
    VersionEdit()->clear();
    uint32_t now = 0;
    // The entry date comes from the document's clock, so GetDocument() must already be set. That
    // is why OpenTask calls the base once before the defaults.
    GetNowSeconds(&now, GetDocument()->Clock());
    DateEnteredEdit()->SetDate(now);
    DescriptionEdit()->clear();
    ToDoEdit()->setFocus();
}

void CTaskForm::LoadFields(CRecord* record) {
    auto* task = static_cast<CTaskRecord*>(record);
    std::string text;
    task->GetToDoText(text);
    ToDoEdit()->setText(platform::ToQString(text));
    DoneBox()->setChecked(task->GetStatus() == CTaskRecord::kDone);
    PriorityPopup()->SelectKeeping(task->GetPriority());
    DateNeededEdit()->SetDate(task->GetDateNeeded());
    task->GetVersionNeeded(text);
    VersionEdit()->setText(platform::ToQString(text));
    DateEnteredEdit()->SetDate(task->GetDateEntered());
    ShowRecordText(DescriptionEdit(), task->GetDescription().GetText());
    // Takes the stored kind into the form and rebuilds the title; StoreFields later writes this
    // same kind back.
    SetTaskKind(task->GetKind());
    if (Mode() != kModeView) {
        ToDoEdit()->setFocus();
        ToDoEdit()->selectAll();
    }
}

void CTaskForm::StoreFields(CRecord* record) {
    auto* task = static_cast<CTaskRecord*>(record);
    // A tick always stores done. Without it a done task is opened again, an open one stays open,
    // and one on hold is not touched.
    if (DoneBox()->isChecked()) {
        task->SetStatus(CTaskRecord::kDone);
    } else if (task->GetStatus() != CTaskRecord::kOnHold) {
        task->SetStatus(CTaskRecord::kOpen);
    }
    task->SetPriority(PriorityPopup()->GetSelectedRecordId());
    task->SetKind(taskKind_);
    task->SetToDoText(platform::FromQString(ToDoEdit()->text()));
    task->SetDateNeeded(DateNeededEdit()->GetDate());
    task->SetDateEntered(DateEnteredEdit()->GetDate());
    task->SetVersionNeeded(platform::FromQString(VersionEdit()->text()));
    task->SetDescription(StoredText(DescriptionEdit()));
    // A task without a user goes to the current one; an existing user id is kept, whoever saves
    // the task.
    if (task->GetUserId() == 0) task->SetUserId(GetDocument()->GetCurrentUserId());
}

// The to-do text is the one field required here. Kind 3 gets the notification's message, and other
// kinds, 0 included, get the task's.
bool CTaskForm::Validate() {
    if (!Trimmed(platform::FromQString(ToDoEdit()->text())).empty()) return true;
    AlertIndexed(kFormMessages, taskKind_ == CTaskRecord::kNotification
                                    ? kNotificationSummaryMissing
                                    : kTaskSummaryMissing);
    return false;
}

void CTaskForm::OnRecordAdded(CRecord* record) { GetDocument()->NotifyTaskAdded(record); }

void CTaskForm::OnRecordUpdated(CRecord* record) { GetDocument()->NotifyTaskChanged(record); }

// ---- Size ----------------------------------------------------------------------------------------

void CTaskForm::resizeEvent(QResizeEvent* event) {
    const QSize now = event->size();
    // Before OnInitialUpdate there is no valid earlier size to measure from, so nothing is
    // stretched.
    if (lastSize_.isValid()) {
        const int dx = now.width() - lastSize_.width();
        const int dy = now.height() - lastSize_.height();
        // The one-line text grows in width only, the description both ways: 40 wider and 30 higher
        // adds 40 x 0 to the first and 40 x 30 to the second.
        if (QWidget* toDo = GetDlgItem(kIdToDo)) toDo->resize(toDo->size() + QSize(dx, 0));
        if (QWidget* description = GetDlgItem(kIdDescription))
            description->resize(description->size() + QSize(dx, dy));
    }
    // Stored on each resize, so that the next difference is measured from this size and no growth
    // is added twice.
    lastSize_ = now;
    CRecordForm::resizeEvent(event);
}

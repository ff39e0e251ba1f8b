/*
 * Shows the workbook: ordinary tasks together with items that mirror defects, both kept as task
 * records. Setup builds the pane, binds its buttons to the frame and opens a collection that
 * borrows records from the document's task table. That table is changed first and the list
 * follows, through AddRecord, ResortList or a deletion notice. Lists decides per user what is
 * shown, and deleting or duplicating first passes the selection through RealFreeTasks, which
 * leaves mirrors and held tasks out.
 */
#include "ui/lists/TaskListFrame.h"

#include <array>
#include <utility>

#include <QAbstractButton>
#include <QPainter>
#include <QResizeEvent>

#include "core/containers/Messages.h"
#include "document/DBDoc.h"
#include "platform/PromptService.h"
#include "platform/qt/IconButton.h"
#include "records/defects/DefectRecord.h"
#include "records/project/TaskRecord.h"
#include "records/project/TaskTable.h"
#include "records/project/UserRecord.h"
#include "ui/lists/DefectBulkCommands.h"
#include "ui/framework/lists/ListIcons.h"

namespace {

using platform::MenuEntry;
using platform::MenuEntryKind;

constexpr uint32_t kTaskCode = FourCharCode("task");

// Indexed by field id. Ids start at 1, so slot 0 is only a filler, and moving an entry would give
// a column the wrong caption.
constexpr std::array<std::string_view, 8> kCaptions = {
    "", "Status", "Type", "Priority", "Summary", "Due By", "Date Entered", "Assigned to",
};

// Menu 228: the workbook's column menu.
constexpr MenuEntry kTaskColumnMenu[] = {
    {MenuEntryKind::kPopup, 0, "Columns"},
    {MenuEntryKind::kItem, CRecordListView::kInsertColumnCommand, "Insert Column"},
    {MenuEntryKind::kItem, CRecordListView::kRemoveColumnCommand, "Remove Column"},
    {MenuEntryKind::kSeparator, 0, nullptr},
    {MenuEntryKind::kItem, 32844, "Done"},
    {MenuEntryKind::kItem, 32845, "Type"},
    {MenuEntryKind::kItem, 32846, "Priority"},
    {MenuEntryKind::kItem, 32847, "Summary"},
    {MenuEntryKind::kItem, 32848, "Due By"},
    {MenuEntryKind::kItem, 32849, "Date Entered"},
    {MenuEntryKind::kItem, 32850, "Assigned To"},
    {MenuEntryKind::kEnd, 0, nullptr},
};

bool Confirm(const std::string& text) {
    return platform::Ask(text, std::string(kApplicationTitle), platform::PromptIcon::Warning,
                         platform::PromptButtons::OkCancel,
                         platform::PromptAnswer::Cancel) == platform::PromptAnswer::Ok;
}

// What a command on the workbook's selection tells of the tasks it leaves out.
struct LeftOutTexts {
    const char* mirrors;
    const char* locked;
};

constexpr LeftOutTexts kNotDeleted = {
    "One or more tasks will not be deleted because they are defects. You must delete defects "
    "from the defect list window.",
    "One or more tasks will not be deleted because they are in use by another user.",
};
constexpr LeftOutTexts kNotDuplicated = {
    "One or more tasks will not be duplicated because they are defects. You must duplicate "
    "defects from the defect list window.",
    "One or more tasks will not be duplicated because they are in use by another user.",
};

// The real tasks of selection that no other station holds; the mirrors and the held tasks left
// out are told once each.
std::vector<CRecord*> RealFreeTasks(CDBDoc& document, std::vector<CRecord*> selection,
                                    const LeftOutTexts& texts) {
    // A record that is no task at all counts as a mirror too. Whatever RealFreeTasks returns is
    // therefore a CTaskRecord, which the static_cast in DuplicateItems depends on.
    const auto isMirror = [](CRecord* r) {
        auto* task = dynamic_cast<CTaskRecord*>(r);
        return task == nullptr || task->GetKind() == CTaskRecord::kDefectItem;
    };
    // Mirrors go first, so a mirror that is also held is told only as a mirror. Of five items with
    // two mirrors and one held task, both alerts appear once and two items remain.
    if (std::erase_if(selection, isMirror) > 0) AlertBox(texts.mirrors);
    const auto isHeld = [&](CRecord* r) { return document.Tasks().IsRecordLocked(r); };
    if (std::erase_if(selection, isHeld) > 0) AlertBox(texts.locked);
    // selection came in by value; the caller's own vector is unchanged, and DuplicateItems uses
    // that to restore the selection.
    return selection;
}

}  // namespace

std::string_view TaskColumnCaption(int fieldId) {
    // Valid ids are 1 to 7 here. Zero, negative and larger ids get an empty caption, and the test
    // before the cast keeps a negative id from turning into a huge index.
    if (fieldId < 1 || fieldId >= static_cast<int>(kCaptions.size())) return {};
    return kCaptions[static_cast<size_t>(fieldId)];
}

// ---- CTaskListView -------------------------------------------------------------------------------

CTaskListView::CTaskListView(QWidget* parent) : CRecordListView(parent) {
    // The header menu is found by its id, as every menu is.
    if (!platform::MenuTable::Find(228)) platform::MenuTable::Register(228, kTaskColumnMenu);
}

namespace {

// The picture the Done (1) or Type (2) column shows for record, 0 for none; -1 for another
// column, which shows text.
int TaskPicture(const CRecord& record, int16_t fieldId) {
    if (fieldId != 1 && fieldId != 2) return -1;
    const auto* task = dynamic_cast<const CTaskRecord*>(&record);
    if (task == nullptr) return 0;
    // For field 2 a reminder gives 202 and a defect item 201; for field 1 only the status counts,
    // so both kinds give 187 once done.
    if (fieldId == 2) {
        return task->GetKind() == CTaskRecord::kDefectItem ? 201
               : task->GetKind() == CTaskRecord::kReminder ? 202 : 0;
    }
    return task->GetStatus() == CTaskRecord::kDone ? 187 : 0;
}

}  // namespace

bool CTaskListView::PaintPictureCell(QPainter& painter, const QRect& cell, CRecord& record,
                                     const ColumnDescriptor& column) const {
    const int icon = TaskPicture(record, column.fieldId);
    // False hands the cell back to the caller undrawn. An icon of 0 still returns true, so the
    // cell stays blank and is not filled with text.
    if (icon < 0) return false;
    if (icon != 0) painter.drawPixmap(cell.left() + 2, cell.top(), ListIcon(icon));
    return true;
}

bool CTaskListView::PictureCellText(const CRecord& record, const ColumnDescriptor& column,
                                    std::string& text) const {
    // Uses the same choice as PaintPictureCell, so words and picture agree. On false, text is left
    // as the caller had it.
    const int icon = TaskPicture(record, column.fieldId);
    if (icon < 0) return false;
    text = icon == 201 ? "Defect" : icon == 202 ? "To do task" : icon == 187 ? "Done" : "";
    return true;
}

bool CTaskListView::IsRowGreyed(const CRecord& record) const {
    const auto* task = dynamic_cast<const CTaskRecord*>(&record);
    return task != nullptr && task->GetStatus() == CTaskRecord::kDone;
}

void CTaskListView::BuildColumns() {
    InitColumnState();
    // Columns are placed by field id in the order 1, 2, 4, 5, 3, so a column's position is not its
    // id. Fields 6 and 7, Date Entered and Assigned to, are not among the starting columns.
    AppendColumn({1, 32, 0, 0, 129, "Done", 0});
    AppendColumn({2, 32, 0, 0, 129, "Type", 0});
    AppendColumn({4, 234, 50, 400, 129, "Summary", 0});
    AppendColumn({5, 112, 50, 200, 129, "Due By", 0});
    AppendColumn({3, 78, 50, 200, 129, "Priority", 0});
    SetSortColumns(2, 1);
}

uint32_t CTaskListView::GetContextMenuId() const { return 228; }

bool CTaskListView::SetColumn(int column, int code) {
    // These two codes are commands for the base class. Any other code is taken as a field id: 5
    // makes the column "Due By", and an id outside 1 to 7 passes an empty caption on.
    if (code == kInsertColumnCode || code == kRemoveColumnCode) {
        return CRecordListView::SetColumn(column, code);
    }
    return SetFieldColumn(column, code, TaskColumnCaption(code));
}

// ---- CTaskButtonPane -----------------------------------------------------------------------------

CTaskButtonPane::CTaskButtonPane() : CDialogPane(kTemplateId) {
    for (int id : {kViewButton, kAddButton, kEditButton, kDeleteButton}) {
        Builder().SetFactory(id, [](const platform::DialogControl&, QWidget* host) -> QWidget* {
            return new platform::CIconButton(host);
        });
    }
    // ListView() finds the list by casting to CTaskListView, so the control has to be made as that
    // class here.
    Builder().SetFactory(kList, [](const platform::DialogControl&, QWidget* parent) -> QWidget* {
        return new CTaskListView(parent);
    });
}

CTaskListView* CTaskButtonPane::ListView() const {
    return dynamic_cast<CTaskListView*>(GetDlgItem(kList));
}

void CTaskButtonPane::resizeEvent(QResizeEvent* event) {
    CDialogPane::resizeEvent(event);
    // Qt gives the first resize an old size of -1 by -1; there is no real difference to apply yet.
    if (event->oldSize().width() < 0 || event->oldSize().height() < 0) return;
    const int dx = event->size().width() - event->oldSize().width();
    const int dy = event->size().height() - event->oldSize().height();
    // The list takes the whole change: from 400x300 to 450x280, dx is 50 and dy -20, so a list of
    // 380x200 becomes 430x180.
    if (QWidget* list = GetDlgItem(kList)) list->resize(list->width() + dx, list->height() + dy);
}

// ---- CTaskListFrame ------------------------------------------------------------------------------

CTaskListFrame::CTaskListFrame(QWidget* parent)
    : CRecordListFrame(ListWindowKind::kWorkbook, "TaskListPos", parent) {}

void CTaskListFrame::Setup(CDBDoc& document, int32_t value1, int32_t value2,
                           const UserListSettings* settings) {
    // Goes first because the steps below, NewCollection and UpdateFonts among them, ask the frame
    // for its document.
    CRecordListFrame::Setup(document, value1, value2, settings);
    setWindowTitle("Task List");
    SetListTitle("Workbook");
    pane_ = new CTaskButtonPane;
    InstallPane(*pane_);
    CTaskListView* view = pane_->ListView();
    view->InitColumnState();
    SetListView(view);
    BindPaneButtons(*pane_, CTaskButtonPane::kAddButton, CTaskButtonPane::kViewButton,
                    CTaskButtonPane::kEditButton, CTaskButtonPane::kDeleteButton);
    // The tips say what each button does to the workbook's items, where the captions say a verb.
    const std::pair<int, const char*> tips[] = {
        {CTaskButtonPane::kViewButton, "View Task/Defect"},
        {CTaskButtonPane::kAddButton, "Add To Do Task"},
        {CTaskButtonPane::kEditButton, "Edit Task/Defect"},
        {CTaskButtonPane::kDeleteButton, "Delete Task/Defect"},
    };
    for (const auto& [id, tip] : tips) {
        if (QWidget* control = pane_->GetDlgItem(id)) control->setToolTip(QString::fromUtf8(tip));
    }
    OpenList(document, NewCollection());
    TakeSortFromView();  // the default columns' sort until a stored layout replaces it
    UpdateFonts();
}

std::unique_ptr<CRecordTable> CTaskListFrame::NewCollection() {
    auto table = std::make_unique<CTaskTable>(CRecordListFrame::Document());
    // The records belong to the document's task table. An owning collection would delete records
    // the document still uses when the window closes.
    table->SetOwnsRecords(false);
    return table;
}

bool CTaskListFrame::Lists(CRecord* record) const {
    auto* task = dynamic_cast<CTaskRecord*>(record);
    CDBDoc* document = CRecordListFrame::Document();
    if (task == nullptr || document == nullptr) return false;
    if (task->GetAudience() != CTaskRecord::kOwnUserOnly) return true;
    // The null test matters with nobody logged in: a task without a user would otherwise match,
    // null against null.
    return task->GetUserRecord() != nullptr && task->GetUserRecord() == CurrentUser();
}

void CTaskListFrame::ReplaceRecords(CRecordTable* source) {
    CDBDoc* document = CRecordListFrame::Document();
    if (document == nullptr || source == nullptr || Collection() == nullptr) return;
    if (document->GetAccessControl() == nullptr) {
        // Nobody to list for: the list stays empty.
        CTaskTable empty(document);
        empty.SetOwnsRecords(false);
        CRecordListFrame::ReplaceRecords(&empty);
        return;
    }
    CRecordListFrame::ReplaceRecords(source);
}

void CTaskListFrame::OnUserChanged() {
    // Cleared first, so that UpdateButtons finds no selection and switches View, Edit and Delete
    // off before the other user's rows come in.
    ClearSelection();
    UpdateButtons();
    UpdateFonts();
    if (CDBDoc* document = CRecordListFrame::Document()) ReplaceRecords(&document->Tasks());
    Refill(true);
}

void CTaskListFrame::UpdateFonts() {
    CDBDoc* document = CRecordListFrame::Document();
    QAbstractButton* view = ViewButton();
    QAbstractButton* edit = EditButton();
    if (document == nullptr || view == nullptr || edit == nullptr) return;
    // The same test as for kOpenBroadcast in OnBroadcast: the bold button is the one a double
    // click stands for, so the two conditions must change together.
    const bool editsOnOpen = DefectListAllows(*document, 44) && document->DoubleClickEdits();
    QFont bold = view->font();
    bold.setBold(true);
    QFont normal = bold;
    normal.setBold(false);
    view->setFont(editsOnOpen ? normal : bold);
    edit->setFont(editsOnOpen ? bold : normal);
}

void CTaskListFrame::UpdateButtons() {
    CDBDoc* document = CRecordListFrame::Document();
    CRecordListView* view = ListView();
    if (document == nullptr || view == nullptr || EditButton() == nullptr) return;
    const bool any = view->HasSelection();
    bool addBound = false;
    // Add also needs the document's command table to hold the new-task command, because AddItem
    // runs through that table; without the entry the button would do nothing.
    for (const CDBDoc::Command& command : CDBDoc::Commands()) addBound |= command.id == kNewTaskCommand;
    if (AddButton() != nullptr) AddButton()->setEnabled(addBound && DefectListAllows(*document, 42));
    if (ViewButton() != nullptr) ViewButton()->setEnabled(any && DefectListAllows(*document, 43));
    EditButton()->setEnabled(any && DefectListAllows(*document, 44));
    if (DeleteButton() != nullptr) DeleteButton()->setEnabled(any && DefectListAllows(*document, 45));
}

void CTaskListFrame::OnBroadcast(int32_t code, void* data) {
    CDBDoc* document = CRecordListFrame::Document();
    switch (code) {
        case kFontsBroadcast: UpdateFonts(); break;
        case kOpenBroadcast:
            if (document != nullptr && DefectListAllows(*document, 44) && document->DoubleClickEdits()) {
                EditItems();
            } else {
                ViewItems();
            }
            break;
        default: CRecordListFrame::OnBroadcast(code, data); break;
    }
}

bool CTaskListFrame::OnFrameCommand(uint32_t id, platform::CCmdUI* update) {
    CDBDoc* document = CRecordListFrame::Document();
    // Only state questions are answered here. To run a command, update is null and the call falls
    // through to the base class.
    if (update != nullptr && document != nullptr) {
        const bool any = ListView() != nullptr && ListView()->HasSelection();
        switch (id) {
            case kDeleteCommand:
                update->Enable(any && DefectListAllows(*document, 45));
                update->SetText("Delete Tasks");
                return true;
            case kViewCommand:
                update->Enable(any && DefectListAllows(*document, 43));
                update->SetText("View Tasks");
                return true;
            case kEditCommand:
                update->Enable(any && DefectListAllows(*document, 44));
                update->SetText("Edit Tasks");
                return true;
            case kDuplicateCommand:
                update->Enable(true);
                update->SetText("Duplicate Tasks");
                return true;
            default: break;
        }
    }
    return CRecordListFrame::OnFrameCommand(id, update);
}

// ---- Mirrors ---------------------------------------------------------------------------------------

CTaskRecord* CTaskListFrame::FindListedDefectItem(const CRecord* defect) const {
    CRecordTable* collection = Collection();
    if (collection == nullptr || defect == nullptr) return nullptr;
    // Positions count from 1 up to and including Count(); IndexOf in ListDefectItem accordingly
    // answers 0 for a record that is not listed.
    for (uint32_t i = 1; i <= collection->Count(); ++i) {
        auto* task = dynamic_cast<CTaskRecord*>(collection->RecordAt(i));
        if (task != nullptr && task->GetKind() == CTaskRecord::kDefectItem &&
            task->GetMirroredDefect() == defect) {
            return task;
        }
    }
    return nullptr;
}

void CTaskListFrame::ListDefectItem(CRecord* defect) {
    CDBDoc* document = CRecordListFrame::Document();
    if (document == nullptr) return;
    CTaskRecord* item = document->Tasks().FindDefectItem(dynamic_cast<CDefectRecord*>(defect));
    if (item == nullptr) return;
    // A mirror not yet listed is added. One already listed is only sorted again, since a changed
    // defect can belong elsewhere in the order, and adding it could show it twice.
    if (Collection() != nullptr && Collection()->IndexOf(item) == 0) {
        AddRecord(item);
    } else {
        ResortList();
    }
}

void CTaskListFrame::AddDefectTask(CRecord* record) {
    auto* defect = dynamic_cast<CDefectRecord*>(record);
    CDBDoc* document = CRecordListFrame::Document();
    if (defect == nullptr || document == nullptr || CurrentUser() == nullptr) return;
    // The table comes first: ListDefectItem looks the mirror up there and could find none before
    // this call.
    document->Tasks().AddDefectItem(defect);
    ListDefectItem(defect);
}

void CTaskListFrame::UpdateDefectTask(CRecord* record) {
    auto* defect = dynamic_cast<CDefectRecord*>(record);
    CDBDoc* document = CRecordListFrame::Document();
    if (defect == nullptr || document == nullptr || CurrentUser() == nullptr) return;
    // A mirror the table takes away is told as a deleted 'task', which drops its row.
    document->Tasks().UpdateDefectItem(defect);
    // If the update removed the mirror, the lookup finds nothing and this call ends quietly.
    ListDefectItem(defect);
}

void CTaskListFrame::RemoveDefectTask(CRecord* record) {
    auto* defect = dynamic_cast<CDefectRecord*>(record);
    CDBDoc* document = CRecordListFrame::Document();
    if (defect == nullptr || document == nullptr) return;
    document->Tasks().RemoveDefectItem(defect);
}

void CTaskListFrame::ResortList() {
    if (Collection() == nullptr) return;
    Collection()->Sort();
    RedrawList();
}

// ---- Commands ------------------------------------------------------------------------------------

void CTaskListFrame::AddItem() {
    CDBDoc* document = CRecordListFrame::Document();
    if (document == nullptr) return;
    for (const CDBDoc::Command& command : CDBDoc::Commands()) {
        // The handler runs only if the document reports the command as enabled, so a call while
        // the button is stale does nothing.
        if (command.id == kNewTaskCommand && (document->*command.enabled)()) (document->*command.handler)();
    }
}

void CTaskListFrame::ViewItems() {
    CDBDoc* document = CRecordListFrame::Document();
    const std::vector<CRecord*> selected = GetSelectedRecords();
    if (document == nullptr || selected.empty()) return;
    document->Tasks().OpenRecordWindow(RecordWindowMode::kView, selected);
}

void CTaskListFrame::EditItems() {
    CDBDoc* document = CRecordListFrame::Document();
    const std::vector<CRecord*> selected = GetSelectedRecords();
    if (document == nullptr || selected.empty()) return;
    document->Tasks().OpenRecordWindow(RecordWindowMode::kEdit, selected);
}

void CTaskListFrame::DeleteItems() {
    CDBDoc* document = CRecordListFrame::Document();
    const std::vector<CRecord*> selected = GetSelectedRecords();
    if (document == nullptr || selected.empty()) return;
    // Filtered before the question, so the user confirms only what will be tried, and is not asked
    // at all when nothing is left.
    const std::vector<CRecord*> selection = RealFreeTasks(*document, selected, kNotDeleted);
    if (selection.empty()) return;
    if (!Confirm("Are you sure that you want to delete the selected items(s)? There is no undo "
                 "available.")) {
        return;
    }
    CRecord* last = nullptr;
    DBStatus failure = dbNoError;
    for (CRecord* task : selection) {
        const DBStatus status = document->Tasks().DeleteRecord(task, true);
        if (status != dbNoError) {
            // One failure does not stop the rest. If the second of three tasks fails, the first
            // and third are still deleted and announced, its status goes into one alert, and last
            // ends as the third.
            if (failure == dbNoError) failure = status;
            continue;
        }
        // NotifyRecordDeleted gets the record itself, PostRecordChange only its id. Both read the
        // task after DeleteRecord, so they rely on that call leaving the object alive.
        document->NotifyRecordDeleted(kTaskCode, task);
        document->PostRecordChange(kRecordDeletedMessage, kTaskCode, task->Id());
        last = task;
    }
    if (failure != dbNoError) {
        AlertItemNotUpdated(failure);
    }
    // Sent once after the loop, with the last task deleted, and not at all when every deletion
    // failed.
    if (last != nullptr) document->NotifyTaskChanged(last);
}

void CTaskListFrame::DuplicateItems() {
    CDBDoc* document = CRecordListFrame::Document();
    const std::vector<CRecord*> remembered = GetSelectedRecords();
    if (document == nullptr || remembered.empty()) return;
    const std::vector<CRecord*> selection = RealFreeTasks(*document, remembered, kNotDuplicated);
    if (selection.empty()) return;
    DBStatus failure = dbNoError;
    for (CRecord* record : selection) {
        std::unique_ptr<CTaskRecord> copy = static_cast<CTaskRecord*>(record)->Clone();
        if (copy == nullptr) continue;
        copy->SetId(0);
        const DBStatus status = document->Tasks().AddRecord(copy.get());
        if (status != dbNoError) {
            if (failure == dbNoError) failure = status;
            continue;
        }
        // Given up only after AddRecord succeeded; a copy that was refused is still owned by the
        // unique_ptr and is freed at continue.
        document->NotifyTaskAdded(copy.release());
    }
    if (failure != dbNoError) {
        AlertItemNotAdded(failure);
    }
    // Selects the originals again, the left-out mirrors and held tasks included, and not the
    // copies.
    SelectRecords(remembered, false);
}

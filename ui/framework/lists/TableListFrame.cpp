/*
 * Runs a family of table list windows whose differences come from a TableListSpec. A button pane
 * turns clicks and the Enter key into broadcast codes, and the frame that owns it answers them by
 * opening, duplicating or deleting records through the document's table or the spec's hooks.
 * Rights, selection and the document's double click setting decide which buttons are enabled and
 * which one is bold. Frame, pane and view each keep a reference to the same spec, so it must
 * outlive them. The pane has to be created before the frame's Setup, which uses its buttons and
 * list. The specification of the test configuration list stands at the end.
 */
#include "ui/framework/lists/TableListFrame.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include <QAbstractButton>
#include <QFont>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QToolButton>

#include "core/RecordTable.h"
#include "core/containers/Messages.h"
#include "core/store/FileFormat.h"
#include "document/DBDoc.h"
#include "platform/PromptService.h"
#include "platform/qt/IconButton.h"
#include "records/project/AccessControl.h"
#include "records/project/SystemRecord.h"

namespace {

// The lists of the menu texts a table list gives the Edit menu's items while it is active.
constexpr int kViewTexts = 23900;
constexpr int kEditTexts = 24100;
constexpr int kDuplicateTexts = 24800;
constexpr int kDeleteTexts = 24000;

constexpr int kDocumentTexts = 22900;
// "Are you sure that you want to delete the selected items(s)? There is no undo available."
constexpr int kDeleteQuestion = 18;

// The document's command of id; null while the program does not carry it.
const CDBDoc::Command* FindDocumentCommand(uint32_t command) {
    // A linear search; the answer points into the table Commands() hands out, so that table has to
    // outlive the call.
    for (const CDBDoc::Command& entry : CDBDoc::Commands()) {
        if (entry.id == command) return &entry;
    }
    return nullptr;
}

}  // namespace

// ---- View --------------------------------------------------------------------------------------

CTableListView::CTableListView(const TableListSpec& spec, QWidget* parent)
    : CRecordListView(parent), spec_(spec) {
    // Several windows of one list share a menu id, so only the first view registers the entries
    // and later ones find them.
    if (!platform::MenuTable::Find(spec_.headerMenuId)) {
        platform::MenuTable::Register(spec_.headerMenuId, spec_.headerMenu);
    }
}

void CTableListView::BuildColumns() {
    for (const ColumnDescriptor& column : spec_.defaultColumns) AppendColumn(column);
    if (spec_.setsSort) SetSortColumns(spec_.primarySort, spec_.secondarySort);
}

// A code is either one of the two insert and remove codes, which the base handles, or a 1-based
// position in the field table. With the test configuration fields, code 2 reads fields[1] and
// shows "Brand" with field id 2; 0 and 19 lie outside 1 to 18 and answer false.
bool CTableListView::SetColumn(int column, int code) {
    if (code == kInsertColumnCode || code == kRemoveColumnCode) {
        return CRecordListView::SetColumn(column, code);
    }
    if (code < 1 || code > static_cast<int>(spec_.fields.size())) return false;
    if (const ColumnDescriptor* current = GetColumn(column)) {
        const ListField& field = spec_.fields[code - 1];
        // Runs before the copy, because the copy takes over whatever is not replaced below, the
        // width included. The current pointer must stay valid across this call.
        RefreshColumnGeometry();
        ColumnDescriptor replaced = *current;
        replaced.caption = field.caption;
        replaced.fieldId = field.fieldId;
        replaced.format = field.format;
        ReplaceColumn(column, replaced);
    }
    viewport()->update();
    return true;
}

// ---- Pane --------------------------------------------------------------------------------------

CTableButtonPane::CTableButtonPane(const TableListSpec& spec, QWidget* parent)
    : platform::CDialogPane(static_cast<int>(spec.kind), parent), spec_(spec) {
    // The factories have to be set before Create builds the controls, which is why they are in the
    // constructor.
    for (int id : {kViewButton, kAddButton, kEditButton, kDeleteButton}) {
        Builder().SetFactory(id, [](const platform::DialogControl&, QWidget* host) -> QWidget* {
            return new platform::CIconButton(host);
        });
    }
    // view_ stays null until this factory has run during the pane's creation; the code that uses
    // the list without a check relies on that having happened.
    Builder().SetFactory(kList, [this](const platform::DialogControl&, QWidget* host) -> QWidget* {
        view_ = new CTableListView(spec_, host);
        return view_;
    });
}

QAbstractButton* CTableButtonPane::Button(int id) const { return GetDlgItem<QAbstractButton>(id); }

void CTableButtonPane::OnInitialUpdate() {
    // The tip numbers index the spec's tips, which are ordered Add, View, Edit, Delete. That is
    // why View takes tip 1 and Add tip 0, although View comes first here.
    const struct {
        int id;
        int32_t code;
        int tip;
        int icon;
    } buttons[] = {
        {kViewButton, CRecordListFrame::kViewBroadcast, 1, 162},
        {kAddButton, CRecordListFrame::kAddBroadcast, 0, 161},
        {kEditButton, CRecordListFrame::kEditBroadcast, 2, 163},
        {kDeleteButton, CRecordListFrame::kDeleteBroadcast, 3, 165},
    };
    for (const auto& entry : buttons) {
        QAbstractButton* button = Button(entry.id);
        if (button == nullptr) continue;
        // A button of another class gets no icon, but still its tool tip and its click handler.
        if (auto* iconButton = dynamic_cast<platform::CIconButton*>(button)) {
            iconButton->SetIcon(entry.icon);
        }
        button->setToolTip(QString::fromUtf8(spec_.tips[entry.tip]));
        // Nothing is selected yet, so the three buttons that act on a selection start disabled;
        // UpdateButtons enables them later.
        if (entry.id != kAddButton) button->setEnabled(false);
        // Copied so that the handler keeps the value: the buttons array is gone once this method
        // returns.
        const int32_t code = entry.code;
        QObject::connect(button, &QAbstractButton::clicked, this, [this, code] { Broadcast(code); });
    }
    // The starting size from which resizeEvent measures the next change.
    lastSize_ = size();
}

void CTableButtonPane::Broadcast(int32_t code) {
    // Without an owner, before SetListOwner, a click or Enter does nothing.
    if (listOwner_ != nullptr) listOwner_->OnBroadcast(code, nullptr);
}

// The frame is kept twice: as its own type here, so that Broadcast can call OnBroadcast, and as
// owner frame in the base pane.
void CTableButtonPane::SetListOwner(CTableListFrame* frame) {
    listOwner_ = frame;
    SetOwnerFrame(frame);
}

bool CTableButtonPane::OnListKey(int key) {
    // Qt tells the main Return key from the keypad's Enter, so both are tested.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        Broadcast(CRecordListFrame::kOpenBroadcast);
        return true;
    }
    return false;
}

void CTableButtonPane::keyPressEvent(QKeyEvent* event) {
    if (OnListKey(event->key())) {
        event->accept();
        return;
    }
    platform::CDialogPane::keyPressEvent(event);
}

void CTableButtonPane::resizeEvent(QResizeEvent* event) {
    platform::CDialogPane::resizeEvent(event);
    // The list keeps its left and top edges; its right and bottom follow the pane's.
    if (view_ != nullptr && lastSize_.isValid()) {
        // The list grows or shrinks by the pane's change, not to a computed size. If the pane goes
        // from 400 to 500 wide, a list 380 wide becomes 480. A default QSize is invalid, so the
        // first event may only record a size, and max keeps the list from getting a negative one.
        const QSize change = event->size() - lastSize_;
        view_->resize(std::max(0, view_->width() + change.width()),
                      std::max(0, view_->height() + change.height()));
    }
    lastSize_ = event->size();
}

// ---- Frame -------------------------------------------------------------------------------------

CTableListFrame::CTableListFrame(const TableListSpec& spec, QWidget* parent)
    : CTableListFrame(spec, new CTableButtonPane(spec), parent) {}

// Create comes first, since it makes the buttons and the list that Setup later asks the pane for.
// setWidget then hands the pane to this window, and the owner is set last, so broadcasts reach the
// frame only from then on.
CTableListFrame::CTableListFrame(const TableListSpec& spec, CTableButtonPane* pane,
                                 QWidget* parent)
    : CRecordListFrame(spec.kind, spec.placementName, parent), spec_(spec), pane_(pane) {
    pane_->Create(this);
    setWidget(pane_);
    AttachPane(pane_);
    pane_->SetListOwner(this);
}

// Buttons and list view are handed over before OpenList, because UpdateButtons does nothing while
// the list view, Edit or Delete is missing. SetButtons takes Add, View, Edit, Delete, which is not
// the order of the control ids. UpdateFonts comes last, as its choice depends on the document. The
// two values and the settings are not used here.
void CTableListFrame::Setup(CDBDoc& document, int32_t, int32_t, const UserListSettings*) {
    SetListTitle(spec_.title);
    pane_->ResetListColumns();
    SetButtons(pane_->Button(CTableButtonPane::kAddButton),
               pane_->Button(CTableButtonPane::kViewButton),
               pane_->Button(CTableButtonPane::kEditButton),
               pane_->Button(CTableButtonPane::kDeleteButton));
    SetListView(pane_->ListView());
    SetHelpContext(spec_.helpContext);
    OpenList(document, spec_.newCollection(document));
    UpdateFonts();
}

std::unique_ptr<CRecordTable> CTableListFrame::NewCollection() {
    if (Document() == nullptr) return nullptr;
    std::unique_ptr<CRecordTable> collection = spec_.newCollection(*Document());
    // This collection only refers to its records; destroying it must not destroy them.
    if (collection != nullptr) collection->SetOwnsRecords(false);
    return collection;
}

// Without a document or its access control the answer is no, so the buttons and menu items that
// depend on a right are disabled.
bool CTableListFrame::Allowed(int16_t right) const {
    CDBDoc* document = Document();
    if (document == nullptr) return false;
    CAccessControl* access = document->GetAccessControl();
    return access != nullptr && access->IsAllowed(right);
}

// Both are needed: a user without the edit right gets the view window even when the document is
// set to edit on double click.
bool CTableListFrame::OpensForEdit() const {
    return Allowed(spec_.editRight) && Document() != nullptr && Document()->DoubleClickEdits();
}

void CTableListFrame::RunDocumentCommand(uint32_t command) {
    CDBDoc* document = Document();
    const CDBDoc::Command* entry = FindDocumentCommand(command);
    if (document == nullptr || entry == nullptr) return;
    // The document is asked first whether the command is enabled, so an Add click does nothing
    // while it is not.
    if ((document->*entry->enabled)()) (document->*entry->handler)();
}

void CTableListFrame::UpdateButtons() {
    if (ListView() == nullptr || EditButton() == nullptr || DeleteButton() == nullptr) return;
    // A list whose add command the program does not carry yet keeps Add disabled.
    if (AddButton() != nullptr) {
        AddButton()->setEnabled(Allowed(spec_.addRight) &&
                                FindDocumentCommand(spec_.addCommand) != nullptr);
    }
    // Add does not depend on the selection; the other three need at least one selected row as well
    // as their right.
    const bool any = ListView()->HasSelection();
    if (ViewButton() != nullptr) ViewButton()->setEnabled(any && Allowed(spec_.viewRight));
    EditButton()->setEnabled(any && Allowed(spec_.editRight));
    DeleteButton()->setEnabled(any && Allowed(spec_.deleteRight));
}

void CTableListFrame::UpdateFonts() {
    QAbstractButton* view = ViewButton();
    QAbstractButton* edit = EditButton();
    if (view == nullptr || edit == nullptr) return;
    // Both fonts come from the View button's own font, so they share family and size and differ
    // only in weight. Exactly one of the two buttons ends up bold.
    QFont bold = view->font();
    bold.setPointSize(9);
    bold.setBold(true);
    QFont normal = bold;
    normal.setBold(false);
    const bool edits = OpensForEdit();
    view->setFont(edits ? normal : bold);
    edit->setFont(edits ? bold : normal);
}

void CTableListFrame::OnUserChanged() {
    // The selection goes first, so that UpdateButtons sees none and disables View, Edit and
    // Delete; the rights and the bold button are then worked out again.
    ClearSelection();
    UpdateButtons();
    UpdateFonts();
}

void CTableListFrame::OnBroadcast(int32_t code, void* data) {
    switch (code) {
        case kAddBroadcast:
            RunDocumentCommand(spec_.addCommand);
            break;
        case kFontsBroadcast:
            UpdateFonts();
            break;
        case kOpenBroadcast:
            // The same test chooses the bold button in UpdateFonts, so what Enter opens matches
            // what is shown.
            if (OpensForEdit()) {
                EditItems();
            } else {
                ViewItems();
            }
            break;
        case kEditBroadcast: EditItems(); break;
        case kDeleteBroadcast: DeleteItems(); break;
        case kViewBroadcast: ViewItems(); break;
        default:
            CRecordListFrame::OnBroadcast(code, data);
            break;
    }
}

bool CTableListFrame::OnFrameCommand(uint32_t id, platform::CCmdUI* update) {
    // With an update object the caller asks for the menu item's state, and nothing is carried out.
    // Without one the command goes on to the base class.
    if (update != nullptr) {
        int16_t right = 0;
        int list = 0;
        switch (id) {
            case kViewCommand: right = spec_.viewRight; list = kViewTexts; break;
            case kEditCommand: right = spec_.editRight; list = kEditTexts; break;
            case kDuplicateCommand: right = spec_.duplicateRight; list = kDuplicateTexts; break;
            case kDeleteCommand: right = spec_.deleteRight; list = kDeleteTexts; break;
            default: break;
        }
        // list stays 0 for other commands, which then fall through to the base. For the test
        // configurations, with menuTextIndex 5, the View item takes text 5 of list 23900; an empty
        // text leaves the item's caption alone.
        if (list != 0) {
            update->Enable(Allowed(right) && GetSelectedCount() > 0);
            const std::string text = IndexedText(list, spec_.menuTextIndex);
            if (!text.empty()) update->SetText(text);
            return true;
        }
    }
    return CRecordListFrame::OnFrameCommand(id, update);
}

int CTableListFrame::RemoveLockedRecords(std::vector<CRecord*>& records) {
    // Locks are asked of the document's own table, not of the list's collection. Without that
    // table nothing is removed and the answer is 0.
    CRecordTable* table = Document() != nullptr ? Document()->GetTable(spec_.tableCode) : nullptr;
    if (table == nullptr) return 0;
    return static_cast<int>(
        std::erase_if(records, [table](CRecord* record) { return table->IsRecordLocked(record); }));
}

void CTableListFrame::OpenItems(RecordWindowMode mode) {
    if (Document() == nullptr) return;
    const std::vector<CRecord*> selected = GetSelectedRecords();
    if (selected.empty()) return;
    std::vector<CRecord*> records;
    int32_t position = 1;
    // A single selected record opens with the whole list around it: the third of ten rows gives
    // ten records and position 3. Several selected records open alone, starting at position 1. A
    // record not found in the list also falls back to 1.
    if (selected.size() == 1) {
        records = GetRecords();
        const auto at = std::find(records.begin(), records.end(), selected.front());
        position = at != records.end() ? static_cast<int32_t>(at - records.begin()) + 1 : 1;
    } else {
        records = selected;
    }
    spec_.openRecordWindow(*Document(), mode, std::move(records), position);
}

void CTableListFrame::DuplicateItems() {
    CDBDoc* document = Document();
    if (document == nullptr) return;
    std::vector<CRecord*> records = GetSelectedRecords();
    if (records.empty()) return;
    if (RemoveLockedRecords(records) > 0) AlertBox(spec_.notDuplicatedText);
    if (records.empty()) return;
    CRecordTable* table = document->GetTable(spec_.tableCode);
    if (table == nullptr) return;
    // Taken again because records has lost the locked ones; the full original selection is
    // restored after the loop.
    const std::vector<CRecord*> selected = GetSelectedRecords();
    int failure = 0;
    for (CRecord* record : records) {
        std::unique_ptr<CRecord> copy = spec_.cloneRecord(*record);
        // CloneOf answers null for a record of another class; such a record is skipped without a
        // message.
        if (copy == nullptr) continue;
        // The clone carries every field of the original, so its id and creation time must be
        // replaced before it is added.
        copy->SetId(0);
        copy->SetCreationTimeNow();
        const DBStatus status = table->AddRecord(copy.get());
        if (status != dbNoError) {
            // Still ours: the table refused it.
            failure = status;
            continue;
        }
        // Ownership passes to the table only after AddRecord succeeded. Releasing earlier would
        // leak a refused copy, and keeping it would free a record the table holds.
        CRecord* stored = copy.release();
        spec_.notifyAdded(*document, stored);
    }
    if (failure != 0) AlertItemNotAdded(failure);
    SelectRecords(selected, false);
}

void CTableListFrame::DeleteItems() {
    CDBDoc* document = Document();
    if (document == nullptr) return;
    std::vector<CRecord*> records = GetSelectedRecords();
    if (records.empty()) return;
    // Judged on the full selection, before locked records are taken out, while RefusesRemaining
    // below sees only what is left after that.
    if (IsMultiUser() && RefusesDeleting(records)) return;
    if (RemoveLockedRecords(records) > 0) AlertBox(spec_.notDeletedText);
    if (records.empty()) return;
    // Cancel is the preset answer, so only an explicit OK goes on to delete.
    if (platform::Ask(DocumentText(kDeleteQuestion), std::string(kApplicationTitle),
                      platform::PromptIcon::Warning, platform::PromptButtons::OkCancel,
                      platform::PromptAnswer::Cancel) != platform::PromptAnswer::Ok) {
        return;
    }
    if (RefusesRemaining(records)) return;
    CRecordTable* table = document->GetTable(spec_.tableCode);
    if (table == nullptr) return;
    const bool multiUser = IsMultiUser();
    CRecord* last = nullptr;
    int failure = 0;
    for (CRecord* record : records) {
        if (!Removes(record)) continue;
        // The file first: a record that could not be marked stays listed and stored as it was.
        const DBStatus status = table->DeleteRecord(record, true);
        if (status != dbNoError) {
            // The first failure is the one reported; DuplicateItems reports the last.
            if (failure == 0) failure = status;
            continue;
        }
        AfterDeleted(record);
        // Read before the notice, so that the message to the other stations does not depend on the
        // record afterwards.
        const uint32_t id = record->Id();
        document->NotifyRecordDeleted(spec_.tableCode, record);
        if (multiUser) document->PostRecordChange(kRecordDeletedMessage, spec_.tableCode, id);
        last = record;
    }
    if (failure != 0) AlertItemNotUpdated(failure);
    // last is used after its own deletion notice, so that notice must not free the record.
    if (last != nullptr) spec_.notifyChanged(*document, last);
}

std::string CTableListFrame::DocumentText(int index) { return IndexedText(kDocumentTexts, index); }

bool CTableListFrame::IsMultiUser() const {
    return Document() != nullptr && Document()->IsMultiUserMode();
}

// A subclass can use this to refuse a delete that would leave nothing listed. With five records,
// one deleted and one not shown, selecting the other three answers true. A table with nothing to
// list answers true for any selection, while a missing table answers false.
bool CTableListFrame::SelectsEveryListed(const std::vector<CRecord*>& selected) const {
    CRecordTable* table = Document() != nullptr ? Document()->GetTable(spec_.tableCode) : nullptr;
    if (table == nullptr) return false;
    const std::unordered_set<const CRecord*> chosen(selected.begin(), selected.end());
    // Records are numbered from 1 to Count() inclusive, and Count() can include deleted ones,
    // hence the test below.
    for (uint32_t i = 1; i <= table->Count(); ++i) {
        CRecord* record = table->RecordAt(i);
        if (record == nullptr || record->IsDeleted() || !Lists(record)) continue;
        if (!chosen.contains(record)) return false;
    }
    return true;
}

// ---- The test configuration list -----------------------------------------------------------------

namespace {

constexpr uint32_t kTestConfigCode = FourCharCode("scfg");

// The columns of a new list; the first number is the field id, matching the ids in kSystemFields.
const ColumnDescriptor kSystemColumns[] = {
    {1, 292, 20, 800, 129, "Name", 0, 0},
    {2, 80, 20, 200, 129, "Brand", 0, 0},
    {3, 80, 20, 200, 130, "Model", 0, 0},
};

// SetColumn finds a field by its position here, not by its id, so the order matters. The header
// menu lists the same eighteen fields in the same order; a field added or moved in one must be
// changed in the other.
const ListField kSystemFields[] = {
    {"Name", 1, 129},           {"Brand", 2, 129},         {"Model", 3, 129},
    {"CPU Type", 4, 129},       {"CPU Speed", 5, 129},     {"OS Name", 6, 129},
    {"OS Version", 7, 129},     {"RAM", 8, 129},           {"ROM", 9, 129},
    {"Hard Disk Type", 10, 129}, {"Hard Disk Size", 11, 129}, {"Video Controller", 12, 129},
    {"Mult. Monitors", 13, 129}, {"CD ROM", 14, 129},      {"Scanner", 15, 129},
    {"Modem", 16, 129},         {"Printer", 17, 129},      {"Virtual Memory", 18, 129},
};

using platform::MenuEntryKind;
// The first end entry closes the Columns popup, the last one the Header popup. Items 32844 to
// 32861 are the fields, from Name to Virtual Memory.
const platform::MenuEntry kSystemHeaderMenu[] = {
    {MenuEntryKind::kPopup, 0, "Header"},
    {MenuEntryKind::kPopup, 0, "Columns"},
    {MenuEntryKind::kItem, 32842, "Insert Column"},
    {MenuEntryKind::kItem, 32843, "Remove Column"},
    {MenuEntryKind::kEnd, 0, nullptr},
    {MenuEntryKind::kSeparator, 0, nullptr},
    {MenuEntryKind::kItem, 32844, "Name"},
    {MenuEntryKind::kItem, 32845, "Brand"},
    {MenuEntryKind::kItem, 32846, "Model"},
    {MenuEntryKind::kItem, 32847, "CPU Type"},
    {MenuEntryKind::kItem, 32848, "CPU Speed"},
    {MenuEntryKind::kItem, 32849, "OS Name"},
    {MenuEntryKind::kItem, 32850, "OS Version"},
    {MenuEntryKind::kItem, 32851, "RAM"},
    {MenuEntryKind::kItem, 32852, "ROM"},
    {MenuEntryKind::kItem, 32853, "Hard Disk Type"},
    {MenuEntryKind::kItem, 32854, "Hard Disk Size"},
    {MenuEntryKind::kItem, 32855, "Video Controller"},
    {MenuEntryKind::kItem, 32856, "Mult. Monitors"},
    {MenuEntryKind::kItem, 32857, "CD-ROM"},
    {MenuEntryKind::kItem, 32858, "Scanner"},
    {MenuEntryKind::kItem, 32859, "Modem"},
    {MenuEntryKind::kItem, 32860, "Printer"},
    {MenuEntryKind::kItem, 32861, "Virtual Memory"},
    {MenuEntryKind::kEnd, 0, nullptr},
};

// The values are matched to TableListSpec by position, so a new member there must get its value at
// the same place here. The five rights are in the order add, view, edit, delete, duplicate;
// swapping two would still compile. The columns, fields and menu are spans over the arrays above,
// not copies.
const TableListSpec kSystemListSpec = {
    ListWindowKind::kTestConfigs,
    "Test Configs",
    "ConfigListPos",
    140,
    kTestConfigCode,
    kRightAddTestConfigs,
    kRightViewTestConfigs,
    kRightEditTestConfigs,
    kRightDeleteTestConfigs,
    kRightDuplicateTestConfigs,
    5,
    32799,
    {"Add Test Config", "View Test Config", "Edit Test Config", "Delete Test Config"},
    kSystemColumns,
    // The view keeps the sort columns a new list starts with: Brand, no secondary.
    false,
    2,
    -1,
    kSystemFields,
    224,
    kSystemHeaderMenu,
    "One or more test configurations will not be deleted because they are in use by another user.",
    "One or more test configs will not be duplicated because they are in use by another user.",
    &OpenTableWindow<&CDBDoc::TestConfigs>,
    &NewTableOf<CSystemTable>,
    &CloneOf<CSystemRecord>,
    &NotifyAddedBy<&CDBDoc::NotifyTestConfigAdded>,
    &NotifyChangedBy<&CDBDoc::NotifyTestConfigChanged>,
};

}  // namespace

// Answers the one static object, which lives as long as the program and so suits the references
// kept by view, pane and frame.
const TableListSpec& SystemListSpec() { return kSystemListSpec; }

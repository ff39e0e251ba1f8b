/*
 * Keeps three things in step for a record list window: the sorted collection, the view's rows and
 * the child links that tie each listed record to the frame. Changes reach the collection first or
 * empty the view first, so a row number and a collection position, both counted from 1, name the
 * same record. The view must be set before rows can be filled, and the sort settings are taken
 * from it once its saved layout is loaded. Button clicks and menu commands end in the same virtual
 * record commands. Printing, template reports and export work on copied lists of record pointers.
 */
#include "ui/framework/lists/RecordListFrame.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>
#include <vector>

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QMdiArea>
#include <QScrollBar>

#include "core/RecordTable.h"
#include "core/containers/Messages.h"
#include "core/services/Services.h"
#include "document/DBDoc.h"
#include "exchange/text/TextExport.h"
#include "platform/File.h"
#include "platform/KeyState.h"
#include "platform/KeyStore.h"
#include "platform/PromptService.h"
#include "platform/qt/DialogPane.h"
#include "platform/qt/IconButton.h"
#include "platform/qt/Resources.h"
#include "records/defects/DefectTable.h"
#include "records/defects/TemplateExpander.h"
#include "records/project/AccessControl.h"
#include "reports/view/RecordReportView.h"
#include "ui/framework/lists/RecordListView.h"
#include "ui/framework/lists/PrintOptionsDialog.h"

namespace {

constexpr const char* kProgramKey = "Software\\Velmora Software\\Korrin Web";
// Splits the stored value: in one of 60 bytes, the first 22 are the frame's placement and the
// other 38 the column layout. Reader and writer both use it, so a change here makes values already
// stored unreadable as layouts.
constexpr size_t kPlacementBytes = 22;

// How far ahead of a walk over many records their memory is asked for.
constexpr uint32_t kPrefetchDistance = 8;

constexpr const char* kCannotCreate = "Could not create the file.";
constexpr const char* kCannotUpdate =
    "Could not update the file. Verify it is not locked and that you have read/write permission.";

// The value stored under name, empty when there is none or it cannot be read.
std::vector<uint8_t> ReadStoredValue(const std::string& name) {
    platform::KeyStore store = platform::KeyStore::ForProcess();
    platform::KeyStore::Key key;
    std::vector<uint8_t> bytes;
    if (store.OpenKey(kProgramKey, false, key) != 0) return bytes;
    uint32_t size = 0;
    // The first query passes no buffer and only learns the size; a value of zero bytes counts as
    // no value.
    if (store.QueryValue(key, name, nullptr, nullptr, &size) != 0 || size == 0) return bytes;
    bytes.resize(size);
    if (store.QueryValue(key, name, nullptr, bytes.data(), &size) != 0) bytes.clear();
    // The second query may report fewer bytes than the first, and the tail is then cut off. The
    // minimum keeps the buffer from growing again after a failed read has cleared it.
    bytes.resize(std::min<size_t>(bytes.size(), size));
    return bytes;
}

// The whole text of a template file, or nothing when it cannot be read.
std::optional<std::string> ReadTemplate(const std::string& path) {
    try {
        platform::File file = platform::File::Open(path, platform::OpenMode::ReadOnly);
        std::string text(static_cast<size_t>(file.Size()), '\0');
        // Trimmed to the bytes really read, so a file that got shorter after Size was asked leaves
        // no zero bytes at the end of the text.
        text.resize(file.ReadAt(0, text.data(), text.size()));
        return text;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Every CR not followed by LF becomes CR LF.
std::string WithLineFeeds(const char* text, size_t length) {
    std::string out;
    out.reserve(length + length / 16);
    for (size_t i = 0; i < length; ++i) {
        out.push_back(text[i]);
        // A CR at the very end counts as lone too. "a\rb\r\n" becomes "a\r\nb\r\n": the first CR
        // gains its LF, the second already has one. An LF without a CR passes unchanged.
        if (text[i] == '\r' && (i + 1 >= length || text[i + 1] != '\n')) out.push_back('\n');
    }
    return out;
}

}  // namespace

// The kind also serves as the base frame's id. The frame has no document, view or collection yet,
// which is why the methods below test for null.
CRecordListFrame::CRecordListFrame(ListWindowKind kind, std::string placementName,
                                   QWidget* parent)
    : platform::CAppChildFrame(static_cast<uint32_t>(kind), parent),
      listKind_(kind),
      placementName_(std::move(placementName)) {}

CRecordListFrame::~CRecordListFrame() {
    // Needs the collection, which is still alive in the destructor's body. After Close it is empty
    // and the walk does nothing.
    LeaveRecords();
    // A frame deleted without Close (its main window went first) must not stay in the slot.
    if (!closing_ && document_ != nullptr && document_->GetListFrame(listKind_) == this) {
        document_->SetListFrame(listKind_, nullptr);
    }
    // The view holds a bare pointer to the collection, which is destroyed right after this body,
    // so it has to let go first.
    if (listView_ != nullptr) listView_->SetRecords(nullptr);
}

// ---- Creation ----------------------------------------------------------------------------------

void CRecordListFrame::Setup(CDBDoc& document, int32_t, int32_t, const UserListSettings*) {
    document_ = &document;
}

void CRecordListFrame::SetListView(CRecordListView* view) {
    listView_ = view;
    if (listView_ == nullptr) return;
    // The collection may still be null here, when the view is set before OpenList; OpenList then
    // hands it over.
    listView_->SetRecords(records_.get());
    listView_->SetOwnerBroadcast([this](int32_t code) { OnBroadcast(code, nullptr); });
    listView_->SetSelectionListener([this] { UpdateAll(); });
}

// Any of the four may be null. UpdateButtons does nothing unless both Edit and Delete are there,
// while View is optional.
void CRecordListFrame::SetButtons(QAbstractButton* add, QAbstractButton* view,
                                  QAbstractButton* edit, QAbstractButton* remove) {
    addButton_ = add;
    viewButton_ = view;
    editButton_ = edit;
    deleteButton_ = remove;
}

CUserRecord* CRecordListFrame::CurrentUser() const {
    CAccessControl* access = document_ != nullptr ? document_->GetAccessControl() : nullptr;
    return access != nullptr ? access->GetCurrentUser() : nullptr;
}

void CRecordListFrame::InstallPane(platform::CDialogPane& pane) {
    pane.Create(this);
    setWidget(&pane);
    AttachPane(&pane);
    resize(pane.PaneSize());
}

void CRecordListFrame::BindPaneButtons(const platform::CDialogPane& pane, int addId, int viewId,
                                       int editId, int deleteId) {
    const struct {
        int id;
        int32_t code;
        int icon;
    } buttons[] = {
        {addId, kAddBroadcast, platform::Resources::kAddIcon},
        {viewId, kViewBroadcast, platform::Resources::kViewIcon},
        {editId, kEditBroadcast, platform::Resources::kEditIcon},
        {deleteId, kDeleteBroadcast, platform::Resources::kDeleteIcon},
    };
    for (const auto& entry : buttons) {
        // A control id the pane does not have is passed over, and SetButtons below stores null for
        // it.
        if (auto* button = pane.GetDlgItem<QAbstractButton>(entry.id)) {
            if (auto* iconButton = dynamic_cast<platform::CIconButton*>(button)) {
                iconButton->SetIcon(entry.icon);
            }
            // The code is copied because the handler outlives the local table that entry refers
            // to. Each call of this method adds another connection, so binding the same pane twice
            // would run a command twice per click.
            const int32_t broadcast = entry.code;
            QObject::connect(button, &QAbstractButton::clicked, this,
                             [this, broadcast] { OnBroadcast(broadcast, nullptr); });
        }
    }
    SetButtons(pane.GetDlgItem<QAbstractButton>(addId), pane.GetDlgItem<QAbstractButton>(viewId),
               pane.GetDlgItem<QAbstractButton>(editId), pane.GetDlgItem<QAbstractButton>(deleteId));
}

void CRecordListFrame::OpenList(CDBDoc& document, std::unique_ptr<CRecordTable> collection) {
    document_ = &document;
    records_ = std::move(collection);
    // The records belong to the document's table; without this, dropping the collection could take
    // them with it.
    if (records_ != nullptr) records_->SetOwnsRecords(false);
    if (listView_ != nullptr) {
        // The collection goes in before the columns are built, and both before any row: rows come
        // later, from ReplaceRecords or AddRecord.
        listView_->SetRecords(records_.get());
        listView_->BuildColumns();
        // After the columns: a list that builds them from a fresh column state forgets its owner.
        listView_->SetOwnerBroadcast([this](int32_t code) { OnBroadcast(code, nullptr); });
    }
    printGridLines = true;
    printSelectedOnly = false;
    printSeparatePages = true;
    printKind = kPrintAsList;
    UpdateButtons();
}

bool CRecordListFrame::RestorePlacement(std::string_view valueName, bool leaveHidden,
                                        const ListWindowSizes& sizes) {
    // Copied before placementName_ is assigned, so valueName may itself be a view into
    // placementName_.
    const std::string name(valueName);
    placementName_ = name;
    const bool show = RestoreWindowPlacement(
        name, true, QSize(sizes.defaultWidth, sizes.defaultHeight),
        QSize(sizes.minWidth, sizes.minHeight), QSize(sizes.maxWidth, sizes.maxHeight));
    const std::vector<uint8_t> stored = ReadStoredValue(name);
    // A value of exactly 22 bytes holds a placement without a layout, and the view then keeps its
    // default columns.
    if (stored.size() > kPlacementBytes && listView_ != nullptr) {
        CMemoryFile layout(stored.data() + kPlacementBytes, stored.size() - kPlacementBytes);
        listView_->LoadLayout(layout);
    }
    // Must follow LoadLayout, which may change the sort columns. It runs without a stored layout
    // too, so the collection always starts from the view's own sort.
    TakeSortFromView();
    // The base's ShowFrame is called by name, so the list does not take the focus here. The result
    // is the stored wish to show even when leaveHidden kept the frame hidden, so that the caller
    // can show it once the rows are in.
    if (show && !leaveHidden) CAppChildFrame::ShowFrame();
    return show;
}

// Only sets the fields and the direction; the rows keep their order until the next Sort. A change
// of sort column in the view therefore needs both steps.
void CRecordListFrame::TakeSortFromView() {
    if (records_ == nullptr || listView_ == nullptr) return;
    records_->SetPrimarySortField(static_cast<uint16_t>(listView_->GetPrimarySortFieldId()));
    // With no secondary column the lookup gives null, and the collection is told so explicitly;
    // otherwise an earlier secondary field would stay in force.
    const ColumnDescriptor* secondary = listView_->GetColumn(listView_->SecondarySortColumn());
    records_->SetSecondarySortField(secondary != nullptr ? secondary->fieldId
                                                         : CRecordTable::kNoSortField);
    records_->SetSortDirection(static_cast<uint16_t>(listView_->PrimaryDirection()));
}

void CRecordListFrame::ShowFrame() {
    CAppChildFrame::ShowFrame();
    if (listView_ != nullptr) listView_->setFocus();
}

void CRecordListFrame::BringToFront() {
    show();
    setEnabled(true);
    raise();
    // Activation goes through the MDI area, so it is skipped for a frame that is not in one. The
    // frame is shown and enabled beforehand, even if it was hidden or disabled.
    if (QMdiArea* area = mdiArea()) area->setActiveSubWindow(this);
}

// ---- Closing -----------------------------------------------------------------------------------

void CRecordListFrame::StorePlacement() {
    // The child frame writes its 22 bytes; the layout goes after them in the same value.
    SaveWindowPlacement(placementName_);
    // Reads back what the child frame has just written, to put the layout behind it. Fewer than 22
    // bytes means there is no whole placement to build on, and the value is left alone.
    std::vector<uint8_t> bytes = ReadStoredValue(placementName_);
    if (bytes.size() < kPlacementBytes || listView_ == nullptr) return;
    // Drops whatever follows the placement, so that an older layout is replaced and not kept in
    // front of the new one.
    bytes.resize(kPlacementBytes);
    CMemoryFile layout;
    listView_->SaveLayout(layout);
    bytes.insert(bytes.end(), layout.GetData(), layout.GetData() + layout.GetLength());
    platform::KeyStore store = platform::KeyStore::ForProcess();
    platform::KeyStore::Key key;
    if (store.OpenKey(kProgramKey, true, key) != 0) return;
    store.SetValue(key, placementName_, platform::ValueType::Binary, bytes.data(),
                   static_cast<uint32_t>(bytes.size()));
}

// Unlinks the records but leaves them in the collection; the caller empties or destroys it
// afterwards.
void CRecordListFrame::LeaveRecords() {
    if (records_ == nullptr) return;
    for (uint32_t i = 1; i <= records_->Count(); ++i) {
        if (CRecord* record = records_->RecordAt(i)) record->RemoveChild(this);
    }
}

// The order matters: the layout is saved while the view is intact, the child links are undone
// while the collection still names the records, and only then are collection and rows emptied.
// Setting closing_ first makes a nested call return at once and stops later adds and refills.
void CRecordListFrame::Close() {
    if (closing_) return;
    closing_ = true;
    StorePlacement();
    LeaveRecords();
    // The arguments are count, then position: with three records this is RemoveAt(3, 1), all of
    // them from the first on.
    if (records_ != nullptr && records_->Count() > 0) records_->RemoveAt(records_->Count(), 1);
    if (listView_ != nullptr) listView_->DeleteAllRows();
    // The slot is cleared only if it still holds this frame, so another frame registered for the
    // same kind stays.
    if (document_ != nullptr && document_->GetListFrame(listKind_) == this) {
        document_->SetListFrame(listKind_, nullptr);
    }
    // Deleted once control is back in the event loop: Close may come from the frame's own
    // handlers.
    CloseFrame();
}

// ---- Rows --------------------------------------------------------------------------------------

void CRecordListFrame::AddRecord(CRecord* record) {
    if (closing_ || record == nullptr || records_ == nullptr || listView_ == nullptr) return;
    // What the fill would leave out stays out: the same test, or the list shows until its next
    // refill what it may not show.
    if (!Takes(*record)) return;
    records_->InsertSorted(record);
    // The sort decides the place, so it has to be looked up. A record that lands third gets
    // position 3, and the view inserts its row at 3 to match.
    const uint32_t position = records_->IndexOf(record);
    listView_->InsertItemAt(static_cast<int>(position));
    record->AddChild(this);
    listView_->RedrawItems();
    UpdateTitle();
}

void CRecordListFrame::RemoveRecord(CRecord* record) {
    if (record == nullptr || records_ == nullptr) return;
    const uint32_t position = records_->IndexOf(record);
    // Position 0 means the record is not listed. That also covers a notice arriving after Close,
    // when the collection is empty.
    if (position == 0) return;
    record->RemoveChild(this);
    records_->RemoveAt(1, position);
    if (listView_ != nullptr) listView_->DeleteRows(1, static_cast<int>(position));
    UpdateAll();
}

// Swaps the whole content: the view is emptied, the old records are noted, the collection is
// filled and sorted, the child links are adjusted, and the rows are set last. A null source
// changes nothing, so it cannot be used to clear the list.
void CRecordListFrame::ReplaceRecords(CRecordTable* source) {
    if (closing_ || records_ == nullptr || listView_ == nullptr || source == nullptr) return;
    listView_->DeleteAllRows();
    std::vector<CRecord*> before;
    before.reserve(records_->Count());
    for (uint32_t i = 1; i <= records_->Count(); ++i) before.push_back(records_->RecordAt(i));
    if (records_->Count() > 0) records_->RemoveAt(records_->Count(), 1);
    records_->Reserve(source->Count());
    std::vector<CRecord*> after;
    after.reserve(source->Count());
    CollectRecords(*source, after);
    // Appends one pointer at a time; the call takes the address of the pointer, not of the record.
    // Order does not matter yet, as Sort follows.
    for (CRecord* record : after) records_->InsertAt(1, CDynamicArray::kEndIndex, &record);
    records_->Sort();
    // A refill mostly lists the records it listed before, often in the same order: only those
    // that leave or join the list have their child links changed, rather than every record left
    // and joined again.
    bool same = before.size() == records_->Count();
    // Compares position by position, so the same records in another order count as different; the
    // merge below then simply finds nothing to change.
    for (uint32_t i = 1; same && i <= records_->Count(); ++i) {
        same = before[i - 1] == records_->RecordAt(i);
    }
    if (!same) {
        // Both scratch lists are ordered by address so that one pass through each finds the
        // differences; the collection keeps its own order. With before {10, 20, 30} and after {20,
        // 30, 40}, record 10 loses its link, 40 gains one, and 20 and 30 are untouched.
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        auto kept = after.begin();
        for (CRecord* record : before) {
            while (kept != after.end() && *kept < record) ++kept;
            if (kept == after.end() || *kept != record) record->RemoveChild(this);
        }
        auto old = before.begin();
        for (CRecord* record : after) {
            while (old != before.end() && *old < record) ++old;
            if (old == before.end() || *old != record) record->AddChild(this);
        }
    }
    // The rows are created only now, when the collection can answer for each of them.
    listView_->SetRowCount(static_cast<int>(records_->Count()));
    UpdateAll();
}

void CRecordListFrame::CollectRecords(CRecordTable& source, std::vector<CRecord*>& listed) const {
    const uint32_t count = source.Count();
    for (uint32_t i = 1; i <= count; ++i) {
        // A large table's records lie all over the heap: asking for one a few steps ahead keeps
        // the walk from waiting on each in turn.
        if (i + kPrefetchDistance <= count) {
            // In a table of 10 records, step 1 asks for record 9 and step 2 for record 10; later
            // steps ask for nothing, so the look-ahead never passes the end. It is only a hint and
            // has no effect on which records are listed.
            if (const CRecord* ahead = source.RecordAt(i + kPrefetchDistance)) {
                __builtin_prefetch(ahead);
            }
        }
        CRecord* record = source.RecordAt(i);
        if (record == nullptr || !Takes(*record)) continue;
        listed.push_back(record);
    }
}

void CRecordListFrame::Refill(bool resort) {
    if (closing_ || listView_ == nullptr || records_ == nullptr) return;
    // The selection is remembered as records, not row numbers, because a sort moves records to
    // other rows.
    const std::vector<CRecord*> selected = listView_->GetSelectedRecords();
    // Painting stays off until order, scroll position and selection agree again, so no half-done
    // state is shown. Every path from here must reach the call that turns it back on.
    listView_->setUpdatesEnabled(false);
    const bool keepScroll = records_->Count() >= 3;
    const int top = listView_->verticalScrollBar()->value();
    const int left = listView_->horizontalScrollBar()->value();
    if (resort) records_->Sort();
    if (keepScroll) {
        listView_->verticalScrollBar()->setValue(top);
        listView_->horizontalScrollBar()->setValue(left);
    }
    if (!selected.empty()) {
        // Scrolling is off here, or selecting the records would undo the scroll position just
        // restored.
        SelectRecords(selected, false);
    } else {
        listView_->RedrawItems();
    }
    listView_->setUpdatesEnabled(true);
    UpdateButtons();
}

// The result is a copy in row order: it stays unchanged when the list is refilled, but the records
// in it can still be deleted by the document.
std::vector<CRecord*> CRecordListFrame::GetRecords() const {
    std::vector<CRecord*> records;
    if (records_ == nullptr) return records;
    records.reserve(records_->Count());
    for (uint32_t i = 1; i <= records_->Count(); ++i) records.push_back(records_->RecordAt(i));
    return records;
}

std::vector<CRecord*> CRecordListFrame::GetSelectedRecords() const {
    return listView_ != nullptr ? listView_->GetSelectedRecords() : std::vector<CRecord*>{};
}

void CRecordListFrame::SelectRecords(std::span<CRecord* const> records, bool scroll) {
    if (listView_ != nullptr) listView_->SelectRecords(records, scroll);
    UpdateButtons();
    UpdateTitle();
}

void CRecordListFrame::RedrawList() {
    if (listView_ != nullptr) listView_->RedrawItems();
}

void CRecordListFrame::ClearSelection() {
    if (listView_ != nullptr) listView_->ClearSelection();
}

int CRecordListFrame::GetSelectedCount() const {
    return listView_ != nullptr ? listView_->GetSelectedCount() : 0;
}

// ---- Title, buttons, broadcasts ----------------------------------------------------------------

void CRecordListFrame::UpdateTitle() {
    const uint32_t count = records_ != nullptr ? records_->Count() : 0;
    const int selected = GetSelectedCount();
    char counts[80];
    if (count == 1) {
        std::snprintf(counts, sizeof counts, " - (1 item, %d selected)", selected);
    } else {
        // The longest text, with a ten-digit count and an eleven-character number, takes 43
        // characters, well within the buffer. An empty list reads "(0 items, 0 selected)".
        std::snprintf(counts, sizeof counts, " - (%u items, %d selected)", count, selected);
    }
    setWindowTitle(QString::fromStdString(title_ + counts));
}

void CRecordListFrame::UpdateButtons() {
    if (listView_ == nullptr || editButton_ == nullptr || deleteButton_ == nullptr) return;
    const bool any = listView_->HasSelection();
    if (viewButton_ != nullptr) viewButton_->setEnabled(any);
    editButton_->setEnabled(any);
    deleteButton_->setEnabled(any);
}

void CRecordListFrame::OnBroadcast(int32_t code, void*) {
    switch (code) {
        case kAddBroadcast: AddItem(); break;
        case kDuplicateBroadcast: DuplicateItems(); break;
        case kEditBroadcast: EditItems(); break;
        case kDeleteBroadcast: DeleteItems(); break;
        case kViewBroadcast: ViewItems(); break;
        default: break;
    }
}

// Serves two calls: with update set, the menu asks for the command's state and nothing may run;
// with null, the command is carried out. True means the command is known here, in both cases.
bool CRecordListFrame::OnFrameCommand(uint32_t id, platform::CCmdUI* update) {
    switch (id) {
        case kSelectAllCommand:
            if (update == nullptr && listView_ != nullptr) listView_->SelectAll();
            return true;
        case kDuplicateCommand:
            if (update == nullptr) DuplicateItems();
            return true;
        case kViewCommand:
            if (update == nullptr) ViewItems();
            return true;
        case kEditCommand:
            if (update == nullptr) EditItems();
            return true;
        case kDeleteCommand:
            if (update == nullptr) DeleteItems();
            return true;
        case kPrintCommand:
            if (update != nullptr) {
                update->Enable(records_ != nullptr && records_->Count() > 0);
            } else {
                PrintList();
            }
            return true;
        case kExportCommand:
            if (update == nullptr) ExportList();
            return true;
        case kClearCommand:
            // Edit > Delete is the list's own Delete, with its rights and its selection; the
            // menu keeps its own text.
            if (update != nullptr) {
                // Asks about Delete through OnCmdMsg with a separate object, so a subclass's rule
                // for Delete applies here as well, and only the enabled state is carried over to
                // the Edit menu's item.
                platform::CCmdUI remove(kDeleteCommand);
                OnCmdMsg(kDeleteCommand, &remove);
                update->Enable(remove.IsEnabled());
            } else {
                OnCmdMsg(kDeleteCommand, nullptr);
            }
            return true;
        case kCopyCommand:
            // The selected rows as the screen shows them, for whoever may view them.
            if (update != nullptr) {
                platform::CCmdUI view(kViewCommand);
                OnCmdMsg(kViewCommand, &view);
                // Copying needs the same permission as View, and at least one selected row.
                update->Enable(view.IsEnabled() && GetSelectedCount() > 0);
            } else {
                CopySelectedRows();
            }
            return true;
        default:
            return CAppChildFrame::OnFrameCommand(id, update);
    }
}

void CRecordListFrame::CopySelectedRows() {
    if (listView_ == nullptr) return;
    QString text;
    for (int row : listView_->GetSelectedRows()) {
        // Columns count from 1, and the tab goes in front of each but the first, so no line ends
        // in a tab. Rows "7, Open" and "9, Fixed" give two lines, each ended by a line feed.
        for (int n = 1; n <= listView_->GetColumnCount(); ++n) {
            if (n > 1) text += QLatin1Char('\t');
            text += QString::fromStdString(listView_->CellText(row, n));
        }
        text += QLatin1Char('\n');
    }
    // Without a selected row the clipboard keeps what it had.
    if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
}

// ---- Print and export --------------------------------------------------------------------------

std::vector<CRecord*> CRecordListFrame::RecordsToPrint() const {
    if (printSelectedOnly && listView_ != nullptr && listView_->HasSelection()) {
        return listView_->GetSelectedRecords();
    }
    return GetRecords();
}

std::unique_ptr<CReportPageView> CRecordListFrame::MakeReportView() {
    std::vector<CRecord*> records = RecordsToPrint();
    if (printKind == kPrintAsList) {
        std::vector<ReportColumn> columns;
        if (listView_ != nullptr) {
            // Follows the view's current layout, so the printed columns are those of the list with
            // their captions and formats.
            for (const ColumnDescriptor& column : listView_->Layout().columns) {
                columns.push_back({static_cast<uint16_t>(column.fieldId), 0,
                                   static_cast<uint16_t>(column.format), column.caption});
            }
        }
        auto view = std::make_unique<CListReportView>();
        view->SetRecords(document_, std::move(records), std::move(columns), title_);
        view->SetGridLines(printGridLines);
        return view;
    }
    if (printKind == kPrintAsDetail) {
        auto view = std::make_unique<CDetailReportView>();
        view->SetRecords(document_, std::move(records), title_);
        view->SetPageBreak(printSeparatePages);
        return view;
    }
    return nullptr;
}

void CRecordListFrame::PrintList() {
    const bool hasSelection = listView_ != nullptr && listView_->HasSelection();
    CPrintOptionsDialog options(this);
    options.gridLines = printGridLines ? 1 : 0;
    options.selectedOnly = printSelectedOnly ? 1 : 0;
    options.separatePages = printSeparatePages ? 1 : 0;
    // The dialog counts its choices from 0 and printKind from 1: list is 1 here and 0 there, the
    // template report 3 and 2.
    options.choice = printKind - 1;
    options.hasSelection = hasSelection ? 1 : 0;
    const int result = options.DoModal();
    // Any other result leaves the stored options as they were, since nothing is copied back before
    // this point.
    if (result != platform::kIdOk && result != CPrintOptionsDialog::kIdPreview) return;
    printGridLines = options.gridLines != 0;
    printSeparatePages = options.separatePages != 0;
    // A choice outside 0 to 2 keeps the former kind.
    if (options.choice >= 0 && options.choice <= 2) printKind = static_cast<int16_t>(options.choice + 1);
    // Without a selection the answer is not taken over, so an earlier "selected only" comes back
    // into force when rows are selected again.
    if (hasSelection) printSelectedOnly = options.selectedOnly != 0;
    // Tested before the preview, so with this kind both buttons write the report file.
    if (printKind == kPrintFromTemplate) {
        WriteTemplateReport();
        return;
    }
    if (result == CPrintOptionsDialog::kIdPreview) {
        PreviewList();
        return;
    }
    if (std::unique_ptr<CReportPageView> view = MakeReportView()) view->Print();
}

void CRecordListFrame::PreviewList() {
    std::unique_ptr<CReportPageView> view = MakeReportView();
    if (view == nullptr) return;
    // Ownership is given up before the call, so the view is not destroyed when this method
    // returns.
    view.release()->PrintPreview(document_, "Print Preview [" + title_ + "]", true);
}

void CRecordListFrame::WriteTemplateReport() {
    platform::FileDialog open;
    open.kind = platform::FileDialogKind::Open;
    open.title = "Select report template";
    open.defaultExtension = ".rpt";
    open.filters = {{"Report Templates (*.rpt)", "*.rpt"},
                    {"Text Files (*.txt)", "*.txt"},
                    {"All Files (*.*)", "*.*"}};
    const std::string templatePath = platform::ChooseFile(open);
    // Both files are chosen before either is opened: cancelling one of the dialogs leaves the disk
    // untouched.
    if (templatePath.empty()) return;
    platform::FileDialog save;
    save.kind = platform::FileDialogKind::Save;
    save.title = "Save Report As";
    save.defaultExtension = ".txt";
    save.suggestedName = "Untitled";
    save.filters = {{"Text Files (*.txt)", "*.txt"}, {"All Files (*.*)", "*.*"}};
    save.warnOverwrite = true;
    const std::string outputPath = platform::ChooseFile(save);
    if (outputPath.empty()) return;

    const std::vector<CRecord*> records = RecordsToPrint();
    platform::File output;
    try {
        // An existing file is replaced here, before any record has been expanded.
        output = platform::File::Open(outputPath, platform::OpenMode::CreateOrReplace);
    } catch (const std::exception&) {
        AlertBox(kCannotCreate);
        return;
    }
    // Where the next text goes. It moves on only after a successful write: texts of 120 and 80
    // bytes start at 0 and 120, and the third at 200.
    uint64_t offset = 0;
    for (CRecord* record : records) {
        // Read again for every record, as the template may be edited while the report runs.
        const std::optional<std::string> text = ReadTemplate(templatePath);
        // A template that cannot be read, or a record it cannot be expanded for, costs only that
        // record's text; the next one follows without a gap.
        if (!text) continue;
        CTemplateExpander expander;
        if (expander.ExpandTemplate(record, text->data(), static_cast<uint32_t>(text->size())) !=
            CTemplateExpander::kDone) {
            continue;
        }
        const std::string expanded = WithLineFeeds(expander.GetBuffer(), expander.GetLength());
        try {
            output.WriteAt(offset, expanded.data(), expanded.size());
            offset += expanded.size();
        } catch (const std::exception&) {
            // Closed before the message, so the file is not held open while the box waits. What
            // was written up to then stays in it.
            output.Close();
            AlertBox(kCannotUpdate);
            return;
        }
    }
    output.Close();
}

void CRecordListFrame::ExportList() {
    if (document_ == nullptr) return;
    // Passed on by address, and as null when nothing is selected. The list is local, so the
    // pointer is good only until the export call returns.
    const std::vector<CRecord*> selected = GetSelectedRecords();
    const uint32_t tableCode = records_ != nullptr ? records_->TableCode() : 0;
    // Shift on a defect list exports the comments instead of opening the export dialog; on other
    // lists Shift changes nothing.
    if (platform::IsShiftKeyDown() && tableCode == CDefectTable::kTableCode) {
        ExportComments(*document_, selected.empty() ? nullptr : &selected);
        return;
    }
    // Without a mail service the command does nothing.
    if (IMailExchange* mail = Services().mail) {
        mail->RunExportDialog(*document_, selected.empty() ? nullptr : &selected, tableCode);
    }
}

/*
 * Runs the defect list window: a column view with mark pictures, a pane with buttons and a filter
 * choice, and the frame that decides which defects are listed. The chosen filter becomes
 * currentFilter_, and RefilterAll then walks the document's whole defect table and lists what
 * Shows lets through, while one changed defect goes through UpdateRecord and touches its own row.
 * Buttons and the Enter key arrive as broadcast codes in OnBroadcast; menu commands arrive by id
 * in OnFrameCommand, which asks DefectCommandEnabled before it runs anything. Setup has to come
 * first, because it creates pane_ and ties the view to the frame. Rows in collection and view are
 * counted from 1, with 0 meaning not listed, and both must receive the same row changes.
 */
#include "ui/lists/DefectListFrame.h"

#include <algorithm>
#include <utility>
#include <array>

#include <QAbstractButton>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFont>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>

#include "document/DBDoc.h"
#include "document/prefs/Preferences.h"
#include "core/containers/Messages.h"
#include "core/services/Services.h"
#include "platform/KeyState.h"
#include "platform/qt/MenuTable.h"
#include "platform/qt/DroppedFiles.h"
#include "platform/qt/IconButton.h"
#include "platform/qt/MainClient.h"
#include "records/defects/ClosedState.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/project/FilterRecord.h"
#include "records/project/FilterTable.h"
#include "records/project/UserListSettings.h"
#include "records/project/UserRecord.h"
#include "ui/lists/DefectListDrop.h"
#include "ui/lists/HandleFile.h"
#include "ui/framework/lists/ListIcons.h"
#include "ui/records/FilterForm.h"
#include "ui/records/FilterFrame.h"
#include "ui/records/FilterPopup.h"

namespace {

using platform::MenuEntry;
using platform::MenuEntryKind;

constexpr int kNewFilterIcon = 242;

// The index is the field id, so the blank entry 0 makes "No." field 1 and "Released By" field 47.
// An entry left out of the middle would shift the later captions onto the wrong fields and leave
// the last one empty, and the compiler would not complain.
constexpr std::array<std::string_view, 48> kCaptions = {
    "",
    "No.",          "Summary",          "Product",          "Type",
    "Priority",     "Status",           "Resolution",       "Date Found",
    "Found by",     "Duplicate",        "Reproduced",       "Version Found",
    "Test Config",  "Date Assigned",    "Assigned To",      "Date Fixed",
    "Fixed By",     "Version Fixed",    "Hours to Fix",     "Affects Doc?",
    "Affects Test Plan?", "Date Verified", "Verified By",   "Component",
    "Reference",    "How Many",         "Date Entered",     "Entered By",
    "Date Estimated", "Estimated By",   "Est. Effort",      "Est. Completion Date",
    "Severity",     "Workaround?",      "Release Notes?",   "Version Released",
    "Last Modified", "Estimated Version", "Company",        "Date Closed",
    "Closed By",    "Close Resolution", "Disposition",      "Found By Group",
    "Attachments?", "Date Released",    "Released By",
};

// The command id of a field's column item, for example C(1) = 32844 and C(47) = 32890. That range
// stays clear of the ids the row menu uses, which lie below 32815 or above 32945.
constexpr uint32_t C(int field) { return 32843u + static_cast<uint32_t>(field); }

// Menu 222: the column menu of the defect list.
constexpr MenuEntry kDefectColumnMenu[] = {
    {MenuEntryKind::kPopup, 0, "Columns"},
    {MenuEntryKind::kItem, CRecordListView::kInsertColumnCommand, "Insert Column"},
    {MenuEntryKind::kItem, CRecordListView::kRemoveColumnCommand, "Remove Column"},
    {MenuEntryKind::kSeparator, 0, nullptr},
    {MenuEntryKind::kPopup, 0, "General"},
    {MenuEntryKind::kItem, C(1), "No."},
    {MenuEntryKind::kItem, C(2), "Summary"},
    {MenuEntryKind::kItem, C(4), "Type"},
    {MenuEntryKind::kItem, C(5), "Priority"},
    {MenuEntryKind::kItem, C(6), "Status"},
    {MenuEntryKind::kItem, C(43), "Disposition"},
    {MenuEntryKind::kItem, C(3), "Product"},
    {MenuEntryKind::kItem, C(24), "Component"},
    {MenuEntryKind::kItem, C(25), "Reference"},
    {MenuEntryKind::kItem, C(33), "Severity"},
    {MenuEntryKind::kItem, C(28), "Entered By"},
    {MenuEntryKind::kItem, C(27), "Date Entered"},
    {MenuEntryKind::kItem, C(10), "Duplicate"},
    {MenuEntryKind::kItem, C(45), "Attachments?"},
    {MenuEntryKind::kEnd, 0, nullptr},
    {MenuEntryKind::kPopup, 0, "Reported By"},
    {MenuEntryKind::kItem, C(9), "Found By"},
    {MenuEntryKind::kItem, C(44), "Found By Group"},
    {MenuEntryKind::kItem, C(39), "Company"},
    {MenuEntryKind::kItem, C(8), "Date Found"},
    {MenuEntryKind::kItem, C(11), "Reproduced"},
    {MenuEntryKind::kItem, C(12), "Version Found"},
    {MenuEntryKind::kItem, C(13), "Test Config"},
    {MenuEntryKind::kItem, C(26), "How Many"},
    {MenuEntryKind::kEnd, 0, nullptr},
    {MenuEntryKind::kPopup, 0, "History"},
    {MenuEntryKind::kItem, C(14), "Date Assigned"},
    {MenuEntryKind::kItem, C(15), "Assigned To"},
    {MenuEntryKind::kItem, C(30), "Estimated By"},
    {MenuEntryKind::kItem, C(29), "Date Estimated"},
    {MenuEntryKind::kItem, C(31), "Est. Effort"},
    {MenuEntryKind::kItem, C(32), "Est. Completion Date"},
    {MenuEntryKind::kItem, C(17), "Fixed By"},
    {MenuEntryKind::kItem, C(16), "Date Fixed"},
    {MenuEntryKind::kItem, C(18), "Version Fixed"},
    {MenuEntryKind::kItem, C(19), "Hours to Fix"},
    {MenuEntryKind::kItem, C(7), "Resolution"},
    {MenuEntryKind::kItem, C(20), "Affects Doc?"},
    {MenuEntryKind::kItem, C(21), "Affects Test Plan?"},
    {MenuEntryKind::kItem, C(22), "Date Verified"},
    {MenuEntryKind::kItem, C(23), "Verified By"},
    {MenuEntryKind::kItem, C(35), "Release Notes?"},
    {MenuEntryKind::kItem, C(36), "Version Released"},
    {MenuEntryKind::kItem, C(46), "Date Released"},
    {MenuEntryKind::kItem, C(47), "Released By"},
    {MenuEntryKind::kItem, C(38), "Estimated Version"},
    {MenuEntryKind::kItem, C(40), "Date Closed"},
    {MenuEntryKind::kItem, C(41), "Closed By"},
    {MenuEntryKind::kItem, C(42), "Close Resolution"},
    {MenuEntryKind::kEnd, 0, nullptr},
    {MenuEntryKind::kItem, C(34), "Workaround?"},
    {MenuEntryKind::kItem, C(37), "Last Modified"},
    {MenuEntryKind::kEnd, 0, nullptr},
};

// Menu 274's first pop-up: the row menu.
struct RowMenuItem {
    uint32_t id;  // 0: a separator
    // Null for a separator. What follows the tab is shown as the shortcut; it binds no key here.
    const char* text;
};
// The order here is the order on screen. BuildRowMenu sends each id through OnCmdMsg, both to ask
// for its state and to run it, so a new item also needs its id handled there or it stays disabled.
constexpr RowMenuItem kRowMenu[] = {
    {32789, "&View Item\tAlt+Enter"},
    {32790, "&Edit Item...\tAlt+E"},
    {0, nullptr},
    {32946, "&Reply to Submitter..."},
    {0, nullptr},
    {32805, "&Assign..."},
    {32806, "&Estimate..."},
    {32807, "&Fix..."},
    {32808, "&Verify..."},
    {0, nullptr},
    {32809, "&Close..."},
    {32810, "Re-&Open..."},
    {32811, "&Release Notes..."},
    {0, nullptr},
    {32812, "Co&mment..."},
    {0, nullptr},
    {32813, "&New Reported By"},
    {32814, "&Delete Reported By"},
    {0, nullptr},
    {32957, "Assign Defec&t Numbers"},
    {32958, "Ren&umber Defects..."},
};

}  // namespace

// Gives an empty view for ids outside 1 to 47, the mark column's -1 included. The view points at a
// string literal, so a caller may keep it.
std::string_view DefectColumnCaption(int fieldId) {
    if (fieldId < 1 || fieldId >= static_cast<int>(kCaptions.size())) return {};
    return kCaptions[static_cast<size_t>(fieldId)];
}

// ---- CDefectListView -----------------------------------------------------------------------------

CDefectListView::CDefectListView(QWidget* parent) : CRecordListView(parent) {
    // The header menu is found by its id, as every menu is.
    if (!platform::MenuTable::Find(222)) platform::MenuTable::Register(222, kDefectColumnMenu);
}

namespace {

// The mark column's two pictures of defect (0 for none), and what each says.
struct DefectMarks {
    // The left picture: 164, 245 or none.
    int first = 0;
    // The right picture: 187, 150 or none.
    int second = 0;
};

// Each slot holds one picture and the earlier test wins. A defect that is both new and changed
// gets 164, and a closed defect assigned to the logged-in user gets 187, so its assignment does
// not show. Painting and cell text both read this, which keeps them in agreement.
DefectMarks MarksOf(const CDefectRecord& defect) {
    DefectMarks marks;
    // New or changed first; then closed, or assigned to the logged-in user.
    marks.first = defect.IsNew() ? 164 : defect.IsChanged() ? 245 : 0;
    const bool closed = IsClosedState(defect.GetState());
    marks.second = closed ? 187 : defect.GetWorkflow().assignedToMe != 0 ? 150 : 0;
    return marks;
}

// Needs a case for each picture MarksOf can give. A picture without one would add an empty entry
// to the cell's text, such as "New, " with nothing after the comma.
const char* MarkMeaning(int icon) {
    switch (icon) {
        case 164: return "New";
        case 245: return "Changed";
        case 187: return "Closed";
        case 150: return "Assigned to you";
        default: return "";
    }
}

}  // namespace

// False means the column is not the mark column and nothing was drawn. True means the cell is
// dealt with, even when the defect has no marks or the record is not a defect.
bool CDefectListView::PaintPictureCell(QPainter& painter, const QRect& cell, CRecord& record,
                                       const ColumnDescriptor& column) const {
    if (column.fieldId != -1) return false;
    auto* defect = dynamic_cast<CDefectRecord*>(&record);
    if (defect == nullptr) return true;
    const DefectMarks marks = MarksOf(*defect);
    // The two slots start 12 pixels apart at fixed offsets, so the second picture keeps its place
    // when the first is absent and the marks line up from row to row.
    if (marks.first != 0) painter.drawPixmap(cell.left() + 2, cell.top() + 2, ListIcon(marks.first));
    if (marks.second != 0) {
        painter.drawPixmap(cell.left() + 14, cell.top() + 2, ListIcon(marks.second));
    }
    return true;
}

// The words for what PaintPictureCell draws, in the same left to right order: a new defect
// assigned to the user gives "New, Assigned to you". The return value follows the same rule as
// there.
bool CDefectListView::PictureCellText(const CRecord& record, const ColumnDescriptor& column,
                                      std::string& text) const {
    if (column.fieldId != -1) return false;
    // Cleared before the record is looked at, so an unmarked defect yields an empty text and not
    // what the caller's string held before.
    text.clear();
    const auto* defect = dynamic_cast<const CDefectRecord*>(&record);
    if (defect == nullptr) return true;
    const DefectMarks marks = MarksOf(*defect);
    for (int icon : {marks.first, marks.second}) {
        if (icon == 0) continue;
        if (!text.empty()) text += ", ";
        text += MarkMeaning(icon);
    }
    return true;
}

// Without loaded preferences the setting counts as on, so closed defects are greyed.
bool CDefectListView::IsRowGreyed(const CRecord& record) const {
    const auto* defect = dynamic_cast<const CDefectRecord*>(&record);
    return defect != nullptr && IsClosedState(defect->GetState()) &&
           (gPreferences == nullptr || gPreferences->StrikeClosedDefects != 0);
}

// The default layout. The first value of each column is its field id, -1 for the mark column, and
// the captions repeat those in kCaptions for the same ids.
void CDefectListView::BuildColumns() {
    InitColumnState();
    AppendColumn({-1, 28, 0, 0, 0, "", 1});
    AppendColumn({1, 32, 20, 100, 130, "No.", 0});
    AppendColumn({2, 234, 50, 400, 129, "Summary", 0});
    AppendColumn({4, 112, 50, 200, 129, "Type", 0});
    AppendColumn({5, 78, 50, 200, 129, "Priority", 0});
    AppendColumn({6, 102, 50, 200, 129, "Status", 0});
    SetSortColumns(2, -1);
}

// Has to be the id under which the constructor registers kDefectColumnMenu.
uint32_t CDefectListView::GetContextMenuId() const { return 222; }

// Two codes stand for inserting and removing a column and go to the base class; any other code is
// taken as a field id. These two must be tested first, or they would be looked up as fields and
// get an empty caption.
bool CDefectListView::SetColumn(int column, int code) {
    if (code == kInsertColumnCode || code == kRemoveColumnCode) {
        return CRecordListView::SetColumn(column, code);
    }
    return SetFieldColumn(column, code, DefectColumnCaption(code));
}

// Without a frame, before SetFrame, a right click does nothing. popup returns while the menu is
// still open, so the menu cannot be a local object: it deletes itself when it closes. Its item
// states are those of the selection at the moment it is built.
void CDefectListView::contextMenuEvent(QContextMenuEvent* event) {
    if (frame_ == nullptr) return;
    frame_->setFocus();
    QMenu* menu = frame_->BuildRowMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

// ---- CDefectButtonPane -------------------------------------------------------------------------

CDefectButtonPane::CDefectButtonPane() : CDialogPane(kTemplateId) {
    // The casts in ListView, FilterChoice and Setup rely on the classes made by these factories. A
    // control built as some other class would come back from those casts as null.
    for (int id : {kViewButton, kAddButton, kEditButton, kDeleteButton, kNewFilterButton}) {
        Builder().SetFactory(id, [](const platform::DialogControl&, QWidget* host) -> QWidget* {
            return new platform::CIconButton(host);
        });
    }
    Builder().SetFactory(kList, [](const platform::DialogControl&, QWidget* parent) -> QWidget* {
        return new CDefectListView(parent);
    });
    Builder().SetFactory(kFilterChoice, [](const platform::DialogControl&, QWidget* parent) -> QWidget* {
        return new CFilterPopup(parent);
    });
}

// Null when the control does not exist or is not a CDefectListView, so callers have to check.
CDefectListView* CDefectButtonPane::ListView() const {
    return dynamic_cast<CDefectListView*>(GetDlgItem(kList));
}

CFilterPopup* CDefectButtonPane::FilterChoice() const {
    return dynamic_cast<CFilterPopup*>(GetDlgItem(kFilterChoice));
}

// Controls are shifted by the change in size, not laid out afresh. Going from 600x400 to 650x380
// makes the list 50 wider and 20 lower, and moves the filter controls 50 to the right so that they
// keep their distance from the right edge.
void CDefectButtonPane::resizeEvent(QResizeEvent* event) {
    CDialogPane::resizeEvent(event);
    const int dx = event->size().width() - event->oldSize().width();
    const int dy = event->size().height() - event->oldSize().height();
    // A widget's first resize event carries an old size of -1 by -1. Counting from that, a first
    // width of 600 would stretch the list by 601 pixels, so the template's own placing is left
    // alone.
    if (event->oldSize().width() < 0 || event->oldSize().height() < 0) return;
    if (QWidget* list = GetDlgItem(kList)) list->resize(list->width() + dx, list->height() + dy);
    for (int id : {kFilterLabel, kFilterChoice, kNewFilterButton}) {
        if (QWidget* control = GetDlgItem(id)) control->move(control->x() + dx, control->y());
    }
}

// ---- CDefectListFrame: set-up ---------------------------------------------------------------------

CDefectListFrame::CDefectListFrame(QWidget* parent)
    : CRecordListFrame(ListWindowKind::kDefects, "DefectListPos", parent) {}

CDefectListFrame::~CDefectListFrame() = default;

// Null until Setup has created the pane.
CDefectListView* CDefectListFrame::DefectView() const {
    return pane_ != nullptr ? pane_->ListView() : nullptr;
}

// The order matters: the pane must be installed before its controls are looked up, the view known
// before the list is opened, and the filter choice filled before an entry is selected in it.
// settings may be null, which means no stored filter.
void CDefectListFrame::Setup(CDBDoc& document, int32_t value1, int32_t value2,
                             const UserListSettings* settings) {
    CRecordListFrame::Setup(document, value1, value2, settings);
    setWindowTitle("Defect List");
    SetListTitle("Defects");
    pane_ = new CDefectButtonPane;
    InstallPane(*pane_);
    CDefectListView* view = pane_->ListView();
    // contextMenuEvent gets the row menu through this pointer; without it a right click is
    // ignored.
    view->SetFrame(this);
    view->InitColumnState();
    SetListView(view);
    BindPaneButtons(*pane_, CDefectButtonPane::kAddButton, CDefectButtonPane::kViewButton,
                    CDefectButtonPane::kEditButton, CDefectButtonPane::kDeleteButton);
    if (auto* newFilter = dynamic_cast<platform::CIconButton*>(
            pane_->GetDlgItem(CDefectButtonPane::kNewFilterButton))) {
        // The template hides it; here it is offered, drawn as a funnel with its caption as tip.
        newFilter->SetIcon(QIcon(ListIcon(kNewFilterIcon)));
        newFilter->show();
        QObject::connect(newFilter, &QAbstractButton::clicked, this,
                         [this] { OnBroadcast(kNewFilterBroadcast, nullptr); });
    }
    // The tips say what each control does to defects, where the captions say a verb.
    const std::pair<int, const char*> tips[] = {
        {CDefectButtonPane::kViewButton, "View Defect"},
        {CDefectButtonPane::kAddButton, "Add Defect"},
        {CDefectButtonPane::kEditButton, "Edit Defect"},
        {CDefectButtonPane::kDeleteButton, "Delete Defect"},
        {CDefectButtonPane::kFilterChoice, "Select Filter"},
        {CDefectButtonPane::kNewFilterButton, "New Filter"},
    };
    for (const auto& [id, tip] : tips) {
        if (QWidget* control = pane_->GetDlgItem(id)) control->setToolTip(QString::fromUtf8(tip));
    }
    OpenList(document, NewCollection());
    TakeSortFromView();  // the default columns' sort until a stored layout replaces it
    if (CFilterPopup* choice = pane_->FilterChoice()) {
        choice->SetOnChange([this](CRecord*) { OnBroadcast(kFilterChoiceBroadcast, nullptr); });
    }
    FillFilterChoice();
    // Id 0 selects "Not Filtered". As currentFilter_ is still null at this point,
    // ApplyFilterChoice then finds no change and neither refills the list nor tells the document.
    SetFilterChoice(settings != nullptr ? settings->defectFilterId : 0);
    UpdateFonts();
    // The base class's Document() gives a pointer that may be null, while this class's own gives a
    // reference. The pointer is therefore tested before the reference is used.
    platform::DroppedFiles::Accept(*view->viewport(), [this](const std::vector<std::string>& paths) {
        if (CRecordListFrame::Document() != nullptr) ImportDroppedFiles(Document(), paths);
    });
}

// The records in this table belong to the document's defect table. If the list owned them as well,
// dropping a row or closing the window would destroy defects the project still uses.
std::unique_ptr<CRecordTable> CDefectListFrame::NewCollection() {
    CDBDoc* document = CRecordListFrame::Document();
    auto table = std::make_unique<CDefectTable>(document);
    table->SetOwnsRecords(false);
    return table;
}

// ---- Visibility and fills --------------------------------------------------------------------------

CDefectListFrame::Viewer CDefectListFrame::CurrentViewer() const {
    // Left as it is when there is no document: known stays false and Shows then refuses every
    // defect.
    Viewer viewer;
    CDBDoc* document = CRecordListFrame::Document();
    if (document == nullptr) return viewer;
    viewer.known = true;
    CUserRecord* user = CurrentUser();
    // Without a logged-in user the id is 0 and no group filter is made, so the chosen filter alone
    // decides.
    viewer.userId = user != nullptr ? user->Id() : 0;
    if (user != nullptr) viewer.group.emplace(user, document->Clock());
    return viewer;
}

// A defect has to pass both the chosen filter and the user's group filter, and one that is absent
// lets everything through. The deletion mark is not looked at here; CollectRecords and
// UpdateRecord test it themselves.
bool CDefectListFrame::Shows(const CDefectRecord& defect, const Viewer& viewer) const {
    if (!viewer.known) return false;
    if (currentFilter_ != nullptr && !currentFilter_->DefectPassesFilter(defect, viewer.userId)) {
        return false;
    }
    return !viewer.group || viewer.group->Passes(defect);
}

// During a fill the viewer made for the walk is reused. Outside one a new viewer is built for each
// call, so a loop over many defects should set up fillViewer_ as ReplaceRecords does.
bool CDefectListFrame::IsDefectShown(const CDefectRecord& defect) const {
    return Shows(defect, fillViewer_ != nullptr ? *fillViewer_ : CurrentViewer());
}

void CDefectListFrame::CollectRecords(CRecordTable& source, std::vector<CRecord*>& listed) const {
    auto* defects = dynamic_cast<CDefectTable*>(&source);
    if (defects == nullptr) {
        CRecordListFrame::CollectRecords(source, listed);
        return;
    }
    // The defect table's own walk reads each defect's filter fields ahead of the test.
    const Viewer viewer = fillViewer_ != nullptr ? *fillViewer_ : CurrentViewer();
    defects->VisitAll([&](CDefectRecord& defect) {
        // Deleted defects are left out whatever the filter says. A recovery fill gets them in
        // because ReplaceRecords has cleared their marks by the time this walk runs.
        if (!defect.IsDeleted() && Shows(defect, viewer)) listed.push_back(&defect);
    });
}

// The filter's relative dates were last fixed at some earlier fill, perhaps on another day. They
// are worked out again before the base class takes the record, so that the new defect is tested
// against the present date.
void CDefectListFrame::AddRecord(CRecord* record) {
    CDBDoc* document = CRecordListFrame::Document();
    if (document != nullptr && currentFilter_ != nullptr) {
        currentFilter_->ResolveDateRestrictions(document->Clock());
    }
    CRecordListFrame::AddRecord(record);
}

// False for null and for a record that is not a defect.
bool CDefectListFrame::Lists(CRecord* record) const {
    auto* defect = dynamic_cast<CDefectRecord*>(record);
    return defect != nullptr && IsDefectShown(*defect);
}

// Fills the list from source, which is expected to be the document's whole table. It does nothing
// without a source, a document or a collection, and in that case leaves recoveryFill_ set, so
// callers clear it themselves.
void CDefectListFrame::ReplaceRecords(CRecordTable* source) {
    CDBDoc* document = CRecordListFrame::Document();
    if (source == nullptr || document == nullptr || Collection() == nullptr) return;
    if (recoveryFill_) {
        // Cleared before the message box opens, so that one request gives one recovery fill.
        recoveryFill_ = false;
        AlertBox("Defects marked for deletion will appear in the defect list.");
        // This unmarks every record of source, not just those the filter will show, and calls no
        // save itself. It has to precede the walk, which skips marked defects.
        for (uint32_t i = 1; i <= source->Count(); ++i) {
            if (CRecord* record = source->RecordAt(i)) record->SetDeleted(false);
        }
    }
    // Relative dates become fixed ones once for the whole walk (the group filter's as the viewer
    // is made).
    if (currentFilter_ != nullptr) currentFilter_->ResolveDateRestrictions(document->Clock());
    // Who is looking, and through which group filter, is the same for every defect of the walk.
    const Viewer viewer = CurrentViewer();
    // Points at a local variable, so it must be null again before this function returns. While it
    // is set, CollectRecords and IsDefectShown use it in place of a new viewer.
    fillViewer_ = &viewer;
    CRecordListFrame::ReplaceRecords(source);
    fillViewer_ = nullptr;
}

void CDefectListFrame::RefilterAll() {
    CDBDoc* document = CRecordListFrame::Document();
    if (document == nullptr) return;
    // The source is the whole defect table and not the present rows, so defects the previous
    // filter hid can come back.
    ReplaceRecords(&document->Defects());
    RedrawList();
    UpdateButtons();
}

void CDefectListFrame::RefillWithDeleted() {
    recoveryFill_ = true;
    RefilterAll();
    // ReplaceRecords clears the flag once it starts the recovery. This covers its early returns,
    // after which a later ordinary fill would otherwise unmark deleted defects.
    recoveryFill_ = false;
}

// Fills the list again while the user's place in it stays put. The argument is ignored: the refill
// happens either way.
void CDefectListFrame::Refill(bool /*resort*/) {
    CRecordListView* view = ListView();
    if (IsClosing() || view == nullptr || Collection() == nullptr) return;
    // Kept as records and not as row numbers, because a defect may stand in another row after the
    // refill.
    const std::vector<CRecord*> selected = view->GetSelectedRecords();
    const int top = view->verticalScrollBar()->value();
    const int left = view->horizontalScrollBar()->value();
    // Painting stays off until the selection and scroll position are back, so the steps in between
    // are not seen. Each path from here on has to reach the call that turns it on again.
    view->setUpdatesEnabled(false);
    // Sorted by the collection's own settings, never taken from the view: a column removed or
    // given another field leaves the order as the user last chose it.
    RefilterAll();
    if (!selected.empty()) {
        view->SelectRecords(selected, false);
    } else {
        view->RedrawItems();
    }
    // Set only after the rows are back, since a scroll bar cuts a value down to the range it has
    // at that moment.
    view->verticalScrollBar()->setValue(top);
    view->horizontalScrollBar()->setValue(left);
    view->setUpdatesEnabled(true);
    UpdateAll();
}

namespace {

// Whether the record at position still sorts after the one above it and before the one below:
// the order the list's collection keeps with the rest of it in order.
bool SortsBetweenNeighbours(const CRecordTable& collection, uint32_t position) {
    // At the first and last row the neighbour is expected to come back as null from RecordAt, for
    // position 0 and for Count() + 1, and a null neighbour sets no limit. Equal keys count as in
    // order: with keys 3, 5, 5 the middle record stays where it is.
    CRecord* record = collection.RecordAt(position);
    CRecord* before = collection.RecordAt(position - 1);
    CRecord* after = collection.RecordAt(position + 1);
    return (before == nullptr || collection.CompareItems(before, record) <= 0) &&
           (after == nullptr || collection.CompareItems(record, after) <= 0);
}

// The record's place found by halving on its own sort keys, or 0. It is found when it still
// sorts where it stands, which is what most changes leave; a record whose keys moved it may
// be missed, and the caller then looks through the whole list.
uint32_t FindBySortKeys(const CRecordTable& collection, CRecord* record) {
    // For the sixth of seven records the search looks at row 4, then at row 6, and finds it.
    // Positions start at 1, so the unsigned high can fall to 0 and end the loop but cannot wrap
    // below it.
    uint32_t low = 1;
    uint32_t high = collection.Count();
    while (low <= high) {
        const uint32_t middle = low + (high - low) / 2;
        CRecord* at = collection.RecordAt(middle);
        if (at == record) return middle;
        const int order = collection.CompareItems(record, at);
        if (order < 0) {
            high = middle - 1;
        } else if (order > 0) {
            low = middle + 1;
        } else {
            // Another record with equal keys: the one sought could lie on either side, so the
            // search gives up and leaves it to the full look-through.
            return 0;
        }
    }
    return 0;
}

}  // namespace

// Brings one row up to date after its defect changed. A listed defect is redrawn in place, moved
// to its new sorted place, or taken out if it no longer passes the filter; an unlisted one is
// inserted if it now passes. The sort order of the other rows is taken as given.
void CDefectListFrame::UpdateRecord(CRecord* record) {
    auto* defect = dynamic_cast<CDefectRecord*>(record);
    CRecordListView* view = ListView();
    CRecordTable* collection = Collection();
    if (defect == nullptr || view == nullptr || collection == nullptr || IsClosing()) return;
    if (defect->IsDeleted()) return;  // its deletion notice takes the row
    uint32_t position = FindBySortKeys(*collection, defect);
    // Needed before the defect can be called unlisted: a wrong 0 here would insert it a second
    // time.
    if (position == 0) position = collection->IndexOf(defect);
    const bool visible = IsDefectShown(*defect);
    if (position != 0 && visible && SortsBetweenNeighbours(*collection, position)) {
        // Most changes (a summary, a state) leave the defect where it was: no row comes or goes,
        // so the selection and the scroll stand as they are and only the cells are drawn again.
        // Setting the selection again would walk every row of the list.
        view->RedrawItems();
        UpdateAll();
        return;
    }
    // Read before any row changes, since deleting and inserting rows may disturb the selection and
    // the scroll position.
    const std::vector<CRecord*> selected = view->GetSelectedRecords();
    const int top = view->verticalScrollBar()->value();
    const int left = view->horizontalScrollBar()->value();
    view->setUpdatesEnabled(false);
    if (position != 0 && !visible) {
        // Undoes the AddChild made when a defect is inserted below. The record leaves the
        // collection and its row leaves the view at the same position, or the later rows would
        // show the wrong defects.
        defect->RemoveChild(this);
        collection->RemoveAt(1, position);
        view->DeleteRows(1, static_cast<int>(position));
    } else if (position != 0) {
        // A change of its sort keys moves the defect, and only its row.
        const uint32_t now = collection->MoveToSortedPlace(defect);
        if (now != position) {
            view->DeleteRows(1, static_cast<int>(position));
            view->InsertItemAt(static_cast<int>(now));
        }
    } else if (visible) {
        collection->InsertSorted(defect);
        view->InsertItemAt(static_cast<int>(collection->IndexOf(defect)));
        defect->AddChild(this);
    }
    // A defect that was just filtered out drops from the selection, while the other selected ones
    // stay selected.
    std::vector<CRecord*> keep;
    for (CRecord* r : selected) {
        if (collection->IndexOf(r) != 0) keep.push_back(r);
    }
    if (!keep.empty()) {
        view->SelectRecords(keep, false);
    } else {
        // With nothing left to select, the selection is emptied outright and not left to what the
        // row changes made of it.
        view->ClearSelection();
        view->RedrawItems();
    }
    view->verticalScrollBar()->setValue(top);
    view->horizontalScrollBar()->setValue(left);
    view->setUpdatesEnabled(true);
    view->RedrawItems();
    UpdateAll();
}

// ---- Filter choice -------------------------------------------------------------------------------

void CDefectListFrame::FillFilterChoice() {
    CFilterPopup* choice = pane_ != nullptr ? pane_->FilterChoice() : nullptr;
    CDBDoc* document = CRecordListFrame::Document();
    if (choice == nullptr || document == nullptr) return;
    // The "Not Filtered" entry is the one read back as id 0. Nothing is selected here, so the
    // caller picks the entry afterwards.
    choice->Fill(&document->Filters(), true, "Not Filtered");
}

// Selects the entry and applies it at once. The recovery flag is false, so a Shift key held by
// chance brings no deleted defects back when the program sets the filter.
void CDefectListFrame::SetFilterChoice(uint32_t filterId) {
    CFilterPopup* choice = pane_ != nullptr ? pane_->FilterChoice() : nullptr;
    if (choice == nullptr) return;
    choice->SelectRecordId(filterId);
    ApplyFilterChoice(false);
}

// Holding Shift while choosing a filter asks for a recovery fill, even when the chosen filter is
// the current one.
void CDefectListFrame::OnFilterChoiceChanged() { ApplyFilterChoice(platform::IsShiftKeyDown()); }

// Takes over whatever the box now shows. The flag is set just around the refill, and the document
// learns the new filter after the list has been filled with it.
void CDefectListFrame::ApplyFilterChoice(bool recovery) {
    CDBDoc* document = CRecordListFrame::Document();
    CFilterPopup* choice = pane_ != nullptr ? pane_->FilterChoice() : nullptr;
    if (document == nullptr || choice == nullptr) return;
    if (choice->currentIndex() < 0) return;  // no selection: the filter stays
    const uint32_t id = choice->GetSelectedRecordId();
    CFilterRecord* previous = currentFilter_;
    if (id == 0) {
        currentFilter_ = nullptr;
        currentFilterId_ = 0;
    } else {
        currentFilterId_ = id;
        currentFilter_ = dynamic_cast<CFilterRecord*>(document->Filters().FindById(id));
    }
    // Filters are compared as objects, so choosing the same one again costs no refill. A filter
    // whose contents changed looks the same here, which is why OnFilterChanged sets currentFilter_
    // to null first.
    if (currentFilter_ == previous && !recovery) return;
    recoveryFill_ = recovery;
    RefilterAll();
    recoveryFill_ = false;
    // Taken from the filter that was found, so an id that matches no filter is passed on as 0.
    document->SetDefectListFilter(currentFilter_ != nullptr ? currentFilter_->Id() : 0);
}

void CDefectListFrame::NewFilter() {
    CDBDoc* document = CRecordListFrame::Document();
    // The window's modal loop goes on handling events, so the button or a broadcast could ask for
    // a second window; newFilterRunning_ refuses it.
    if (document == nullptr || !document->MayAddFilters() || newFilterRunning_) return;
    auto* frame = new CFilterFrame;
    if (auto* area = qobject_cast<QMdiArea*>(platform::MainClient())) area->addSubWindow(frame);
    frame->SetModal(1);
    if (!frame->CreateFrame()) {
        frame->Destroy();
        return;
    }
    frame->FilterForm().SetMode(document, static_cast<int16_t>(RecordWindowMode::kAddSingle), {},
                                1, 0);
    // SetMode may have destroyed the window, and a destroyed one must not be run.
    if (frame->IsDestroyed()) return;
    // The list may go while the window runs (the project closing): only a live list reads on.
    QPointer<CDefectListFrame> self(this);
    QPointer<CFilterFrame> window(frame);
    newFilterRunning_ = true;
    UpdateButtons();
    platform::RunModal(*frame);
    // Tested before newFilterRunning_ is touched, since that member belongs to a list that may be
    // gone.
    if (!self) return;
    newFilterRunning_ = false;
    UpdateButtons();
    // The closed frame is deleted only once the event loop has it again: its form still holds
    // what it added.
    CFilterRecord* added = window ? window->FilterForm().AddedFilter() : nullptr;
    // added is null when the window is gone or nothing was added. The lookup confirms that the
    // document still holds this very filter before it is chosen.
    if (added == nullptr || document->Filters().FindById(added->Id()) != added) return;
    // The box needs an entry for the new filter before SetFilterChoice can select it.
    FillFilterChoice();
    SetFilterChoice(added->Id());
}

void CDefectListFrame::OnFilterAdded(CRecord*) {
    FillFilterChoice();
    // Puts the selection back after the entries were rebuilt. While the same filter object is
    // found again, the list is not refilled.
    SetFilterChoice(currentFilterId_);
}

void CDefectListFrame::OnFilterChanged(CRecord* filter) {
    FillFilterChoice();
    if (filter != nullptr && filter == currentFilter_) {
        currentFilterId_ = filter->Id();
        // The same filter object: apply it again whatever the choice thinks.
        currentFilter_ = nullptr;
        // With currentFilter_ null, ApplyFilterChoice sees a change from nothing to this filter
        // and refills the list by its new rules.
        SetFilterChoice(currentFilterId_);
    } else if (CFilterPopup* choice = pane_ != nullptr ? pane_->FilterChoice() : nullptr) {
        // Another filter changed: the entry is selected again, and the rows stay as they are.
        choice->SelectRecordId(currentFilterId_);
    }
}

void CDefectListFrame::OnFilterRemoved(CRecord* filter) {
    FillFilterChoice();
    CDBDoc* document = CRecordListFrame::Document();
    CFilterPopup* choice = pane_ != nullptr ? pane_->FilterChoice() : nullptr;
    // Deleted with others, the current filter may not be the one told of (the filter list tells
    // of the last it deleted): its own mark says it went.
    const bool currentGone = currentFilter_ != nullptr &&
                             (filter == currentFilter_ || currentFilter_->IsDeleted());
    if (currentGone) {
        // SetFilterChoice(0) would not do here: with currentFilter_ already null,
        // ApplyFilterChoice would see no change and leave the removed filter's rows standing. So
        // the refill and the document's notice are made directly.
        currentFilter_ = nullptr;
        currentFilterId_ = 0;
        if (choice != nullptr) choice->SelectRecordId(0);
        RefilterAll();
        if (document != nullptr) document->SetDefectListFilter(0);
    } else if (choice != nullptr) {
        choice->SelectRecordId(currentFilterId_);
    }
}

// Moves the list to the newly logged-in user: that user's rights on the buttons, stored filter and
// group filter. With nobody logged in, the chosen filter stays as it was.
void CDefectListFrame::OnUserChanged() {
    ClearSelection();
    UpdateButtons();
    UpdateFonts();
    CDBDoc* document = CRecordListFrame::Document();
    if (document == nullptr) return;
    FillFilterChoice();
    if (CUserRecord* user = CurrentUser()) {
        UserListSettings settings;
        user->GetListSettings(settings);
        // Dropped first, so that the new user's filter counts as a change even if the previous
        // user had the same one.
        currentFilter_ = nullptr;
        currentFilterId_ = 0;
        SetFilterChoice(settings.defectFilterId);
    }
    // Needed even when SetFilterChoice refilled nothing, for instance from stored id 0: the group
    // filter and the user id that filters are tested with have changed with the user.
    Refill(true);
}

// ---- Buttons and fonts -----------------------------------------------------------------------------

bool CDefectListFrame::CanAdd() const {
    // Asks just whether the document has the command at all; AddItem checks whether it is enabled
    // at that moment.
    for (const CDBDoc::Command& command : CDBDoc::Commands()) {
        if (command.id == kNewDefectCommand) return true;
    }
    return false;
}

// Adding needs right 1, viewing 2, editing 3 and deleting 4, and the last three also need a
// selection. A missing edit button means the pane's buttons are not bound yet, and then nothing is
// done.
void CDefectListFrame::UpdateButtons() {
    CDBDoc* document = CRecordListFrame::Document();
    CRecordListView* view = ListView();
    if (document == nullptr || view == nullptr || EditButton() == nullptr) return;
    const bool any = view->HasSelection();
    if (AddButton() != nullptr) AddButton()->setEnabled(CanAdd() && DefectListAllows(*document, 1));
    if (ViewButton() != nullptr) ViewButton()->setEnabled(any && DefectListAllows(*document, 2));
    EditButton()->setEnabled(any && DefectListAllows(*document, 3));
    if (DeleteButton() != nullptr) DeleteButton()->setEnabled(any && DefectListAllows(*document, 4));
    if (pane_ != nullptr) {
        if (QWidget* newFilter = pane_->GetDlgItem(CDefectButtonPane::kNewFilterButton)) {
            newFilter->setEnabled(document->MayAddFilters() && !newFilterRunning_);
        }
    }
}

void CDefectListFrame::UpdateFonts() {
    CDBDoc* document = CRecordListFrame::Document();
    QAbstractButton* view = ViewButton();
    QAbstractButton* edit = EditButton();
    if (document == nullptr || view == nullptr || edit == nullptr) return;
    // The same test as for kOpenBroadcast in OnBroadcast. The two must stay alike, because the
    // bold button is the one that shows what opening a row will do.
    const bool editsOnOpen = DefectListAllows(*document, 3) && document->DoubleClickEdits();
    QFont bold = view->font();
    bold.setBold(true);
    // Copied from the same font, so the two buttons differ in weight alone.
    QFont normal = bold;
    normal.setBold(false);
    view->setFont(editsOnOpen ? normal : bold);
    edit->setFont(editsOnOpen ? bold : normal);
}

// ---- Broadcasts and commands -----------------------------------------------------------------------

void CDefectListFrame::OnBroadcast(int32_t code, void*) {
    CDBDoc* document = CRecordListFrame::Document();
    switch (code) {
        case kAddBroadcast: AddItem(); break;
        case kFilterChoiceBroadcast: OnFilterChoiceChanged(); break;
        case kNewFilterBroadcast: NewFilter(); break;
        case kOpenBroadcast:
            // Opening a row edits it only when the user may edit and the project asks for it;
            // otherwise the row opens for viewing.
            if (document != nullptr && DefectListAllows(*document, 3) && document->DoubleClickEdits()) {
                EditItems();
            } else {
                ViewItems();
            }
            break;
        case kEditBroadcast: EditItems(); break;
        case kDeleteBroadcast: DeleteItems(); break;
        case kViewBroadcast: ViewItems(); break;
        case kFontsBroadcast: UpdateFonts(); break;
        case kUpdateButtonsBroadcast: UpdateButtons(); break;
        default: break;
    }
}

// Return and the keypad's Enter open the selection and are not passed on to the base class.
void CDefectListFrame::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnBroadcast(kOpenBroadcast, nullptr);
        return;
    }
    CRecordListFrame::keyPressEvent(event);
}

void CDefectListFrame::AddItem() {
    CDBDoc* document = CRecordListFrame::Document();
    if (document == nullptr) return;
    // Adding goes through the document's own command, so its enabled test holds here too, and a
    // disabled command does nothing.
    for (const CDBDoc::Command& command : CDBDoc::Commands()) {
        if (command.id == kNewDefectCommand && (document->*command.enabled)()) {
            (document->*command.handler)();
        }
    }
}

// Keeps the order of GetSelectedRecords and leaves out anything that is not a defect.
std::vector<CDefectRecord*> CDefectListFrame::GetSelectedDefects() const {
    std::vector<CDefectRecord*> defects;
    for (CRecord* record : GetSelectedRecords()) {
        if (auto* defect = dynamic_cast<CDefectRecord*>(record)) defects.push_back(defect);
    }
    return defects;
}

std::vector<CDefectRecord*> CDefectListFrame::GetListedDefects() const {
    std::vector<CDefectRecord*> defects;
    for (CRecord* record : GetRecords()) {
        if (auto* defect = dynamic_cast<CDefectRecord*>(record)) defects.push_back(defect);
    }
    return defects;
}

void CDefectListFrame::SelectDefects(std::span<CDefectRecord* const> defects) {
    std::vector<CRecord*> records(defects.begin(), defects.end());
    SelectRecords(records, false);
    // The focus is set after the selection, on the first record given. An empty span clears
    // nothing further and leaves the focus alone.
    if (!records.empty() && ListView() != nullptr) ListView()->SetFocusedRecord(records.front());
}

void CDefectListFrame::OpenDefects(RecordWindowMode mode) {
    CDBDoc* document = CRecordListFrame::Document();
    const std::vector<CRecord*> selected = GetSelectedRecords();
    if (document == nullptr || selected.empty()) return;
    if (selected.size() == 1) {
        // One defect opens among all the listed ones, so the window steps through the list.
        std::vector<CRecord*> all = GetRecords();
        const auto at = std::find(all.begin(), all.end(), selected.front());
        // Positions count from 1: the defect at index 4 opens as number 5. This is worked out
        // before the list is moved into the call below.
        const int32_t position = static_cast<int32_t>(at - all.begin()) + 1;
        document->Defects().OpenDefectWindow(mode, std::move(all), position, 1);
    } else {
        // Several selected defects open among themselves, starting with the first, and the window
        // does not step to unselected ones.
        document->Defects().OpenDefectWindow(mode, selected, 1, 1);
    }
}

void CDefectListFrame::ViewItems() { OpenDefects(RecordWindowMode::kView); }
void CDefectListFrame::EditItems() { OpenDefects(RecordWindowMode::kEdit); }
void CDefectListFrame::DuplicateItems() { CDefectBulkCommands(*this).DuplicateItems(); }
void CDefectListFrame::DeleteItems() { CDefectBulkCommands(*this).DeleteItems(); }
void CDefectListFrame::MergeDefects() { CDefectBulkCommands(*this).MergeDefects(); }

// With update set this only reports the command's state and caption; with null it runs the
// command. True means the id was dealt with here, including when the command was not allowed and
// nothing ran.
bool CDefectListFrame::OnFrameCommand(uint32_t id, platform::CCmdUI* update) {
    using namespace defect_command;
    CDBDoc* document = CRecordListFrame::Document();
    // Nonzero for the event commands, which saves listing them one by one below.
    const int16_t eventType = EventTypeOfCommand(id);
    const bool ours = eventType != 0 || id == kDuplicate || id == kMerge || id == kView ||
                      id == kEdit || id == kDelete || id == kReply || id == kNumber ||
                      id == kRenumber || id == kCopy || id == kPaste || id == kNewReportedBy ||
                      id == kDeleteReportedBy;
    if (!ours || document == nullptr) return CRecordListFrame::OnFrameCommand(id, update);
    if (update != nullptr) {
        const std::vector<CDefectRecord*> selection = GetSelectedDefects();
        update->Enable(DefectCommandEnabled(*document, id, selection));
        switch (id) {
            case kView: update->SetText("View Defects"); break;
            case kEdit: update->SetText("Edit Defects"); break;
            case kDelete: update->SetText("Delete Defects"); break;
            case kDuplicate: update->SetText("Duplicate Defects"); break;
            case kMerge: update->SetText("Merge Defects\tCtrl+M"); break;
            default: break;
        }
        return true;
    }
    // Asked again at the moment of running, because a command can arrive without its menu having
    // been updated, and rights or the selection may have changed since it was.
    if (!DefectCommandEnabled(*document, id, GetSelectedDefects())) return true;
    CDefectBulkCommands commands(*this);
    if (eventType != 0) {
        commands.RunEventCommand(eventType);
        return true;
    }
    switch (id) {
        case kView: ViewItems(); break;
        case kEdit: EditItems(); break;
        case kDelete: DeleteItems(); break;
        case kDuplicate: DuplicateItems(); break;
        case kMerge: MergeDefects(); break;
        case kReply: commands.ReplyToSubmitters(); break;
        case kNumber: commands.AssignDefectNumbers(); break;
        case kRenumber: commands.RenumberDefects(); break;
        case kCopy: {
            const std::vector<CRecord*> selected = GetSelectedRecords();
            CopyDefectsToClipboard(*document, selected);
            break;
        }
        default: break;
    }
    return true;
}

// Makes a new menu on each call, with the states that hold at that moment. parent owns it unless
// the caller arranges otherwise, as contextMenuEvent does.
QMenu* CDefectListFrame::BuildRowMenu(QWidget* parent) {
    auto* menu = new QMenu("&Defect Actions", parent);
    for (const RowMenuItem& item : kRowMenu) {
        if (item.id == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromUtf8(item.text));
        const uint32_t id = item.id;
        action->setData(static_cast<uint>(id));
        platform::CCmdUI state(id);
        // An id that nobody answers for is disabled, so a click on it cannot vanish without
        // effect.
        if (!OnCmdMsg(id, &state)) state.Enable(false);
        action->setEnabled(state.IsEnabled());
        // The id is captured by value because the loop's variable is gone by the time of the
        // click. The frame as context object ends the connection if the list is destroyed while
        // the menu is open.
        QObject::connect(action, &QAction::triggered, this, [this, id] { OnCmdMsg(id, nullptr); });
    }
    return menu;
}

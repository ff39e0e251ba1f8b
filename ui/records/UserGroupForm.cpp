/*
 * Edits one user group: its members, the rights it withholds and its defect limits. List
 * selections, button clicks and user notices arrive in OnFormEvent, which moves people between two
 * lists or switches the category of rights on show. LoadFields copies the record into the controls
 * and flags_; edits stay there until StoreFields copies them back. Validate and BeforeWrite can
 * refuse a save, and SettleMembers brings the people's own group ids into line after the write.
 * OnInitialUpdate has to build the pages before SetMode can fill them.
 */
#include "ui/records/UserGroupForm.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QResizeEvent>

#include "core/containers/Messages.h"
#include "core/containers/TextFunctions.h"
#include "core/store/FileFormat.h"
#include "document/DBDoc.h"
#include "platform/PromptService.h"
#include "platform/qt/QtText.h"
#include "records/defects/SerializableArray.h"
#include "records/project/AccessControl.h"
#include "records/project/FilterTable.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "ui/framework/AdvListbox.h"
#include "ui/framework/CheckableItemList.h"
#include "ui/records/FilterPopup.h"
#include "ui/records/FormText.h"
#include "ui/records/RecordFrame.h"

namespace {

constexpr int kHelpAdd = 193;
constexpr int kHelpView = 201;
constexpr int kHelpEdit = 203;
constexpr int kModeTitles = 23700;
constexpr int kTitleEntry = 7;  // "User Group"
constexpr int kCategoryNames = 23800;
constexpr int kFormMessages = 23600;
constexpr int kNameMissing = 6;
constexpr int kNameTaken = 7;
constexpr int kTextLimit = 254;

// The order inside a list is the row order on screen, and row n stands for entry n - 1. Together
// the nine lists name 66 of the 67 rights, once each. A right added here twice would have two
// ticks fighting over one flag, and one left out could not be edited in this form.
constexpr int16_t kGeneral[] = {27, 28, 29, 36, 48, 60, 61, 64, 62, 63, 67};
constexpr int16_t kDefects[] = {1, 2, 3, 4, 49, 31, 40, 32, 33, 34, 35, 39, 41, 46, 47};
constexpr int16_t kCustomers[] = {56, 57, 58, 59, 55, 66};
constexpr int16_t kUsers[] = {5, 6, 7, 8, 50, 30, 38, 65};
constexpr int16_t kUserGroups[] = {9, 10, 11, 12, 51, 13};
constexpr int16_t kTestConfigs[] = {14, 15, 16, 17, 52};
constexpr int16_t kFilters[] = {18, 19, 20, 21, 53};
constexpr int16_t kReports[] = {22, 23, 24, 25, 54, 26};
constexpr int16_t kWorkbook[] = {42, 43, 44, 45};
// The order must match the names loaded from kCategoryNames, since SetMode adds name n as the list
// row that selects entry n - 1 here.
constexpr std::span<const int16_t> kCategories[] = {kGeneral,     kDefects,     kCustomers,
                                                     kUsers,      kUserGroups,  kTestConfigs,
                                                     kFilters,    kReports,     kWorkbook};

// Strips blanks at both ends; tabs and other white space stay. For two blanks, "QA" and two
// blanks, first is 2 and last is 3, so substr takes 2 characters from position 2. Text made up of
// blanks gives an empty string, which Validate treats as a missing name.
std::string Trimmed(std::string text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string Read(const QLineEdit* edit) {
    std::string text = platform::FromQString(edit->text());
    // This limit counts the bytes of the converted std::string, while the field's setMaxLength
    // counts UTF-16 units, so the two limits need not agree.
    if (text.size() > kTextLimit) text.resize(kTextLimit);
    return text;
}

void Shift(QWidget* widget, int dx, int dy) {
    if (widget != nullptr) widget->move(widget->pos() + QPoint(dx, dy));
}
void Grow(QWidget* widget, int dx, int dy) {
    if (widget != nullptr) widget->resize(widget->size() + QSize(dx, dy));
}

}  // namespace

// A null document or a single-user file answers false before any right is asked for.
bool UserGroupSecurityShown(CDBDoc* document) {
    return document != nullptr && document->IsMultiUserMode() &&
           document->HoldsRight(kRightSeeSecurityTab);
}

// Categories count from 1, so 8 picks kCategories[7], the report rights. A number outside 1 to 9
// gives an empty span, which turns the loops over it into no-ops; this covers currentCategory_
// while it is still 0.
std::span<const int16_t> CUserGroupForm::CategoryRights(int category) {
    if (category < 1 || category > kCategoryCount) return {};
    return kCategories[category - 1];
}

// The choice is fixed for the life of the form: it decides which pages are built, at which index
// Notes sits, and whether StoreFields touches the rights.
CUserGroupForm::CUserGroupForm(bool securityShown) : securityShown_(securityShown) {
    flags_.fill(true);
}

CUserGroupForm::~CUserGroupForm() = default;

// ---- Controls ------------------------------------------------------------------------------------

QWidget* CUserGroupForm::Page(int index) const {
    return index >= 0 && index < static_cast<int>(pages_.size()) ? pages_[index] : nullptr;
}
// Controls on the pages carry their numeric id as Qt object name, so the pages are searched in
// turn for that text. The result is null before OnInitialUpdate has built the pages and for ids
// that live outside them, such as the name field.
QWidget* CUserGroupForm::Item(int id) const {
    const QString name = QString::number(id);
    for (QWidget* page : pages_) {
        if (page == nullptr) continue;
        if (auto* found = page->findChild<QWidget*>(name)) return found;
    }
    return nullptr;
}
QLineEdit* CUserGroupForm::NameEdit() const { return GetDlgItem<QLineEdit>(kIdName); }
QLineEdit* CUserGroupForm::DescriptionEdit() const { return GetDlgItem<QLineEdit>(kIdDescription); }
CItemToTrackListbox* CUserGroupForm::Available() const {
    return dynamic_cast<CItemToTrackListbox*>(Item(kIdAvailable));
}
CItemToTrackListbox* CUserGroupForm::Members() const {
    return dynamic_cast<CItemToTrackListbox*>(Item(kIdMembers));
}
QAbstractButton* CUserGroupForm::AddButton() const {
    return qobject_cast<QAbstractButton*>(Item(kIdAdd));
}
QAbstractButton* CUserGroupForm::RemoveButton() const {
    return qobject_cast<QAbstractButton*>(Item(kIdRemove));
}
QCheckBox* CUserGroupForm::IncludeInPopups() const {
    return qobject_cast<QCheckBox*>(Item(kIdIncludeInPopups));
}
QListWidget* CUserGroupForm::Categories() const {
    // Null without the security pages, as with the three accessors below that test the same flag.
    // The command list helpers check for that null and return, so they can be called in either
    // layout.
    return securityShown_ ? qobject_cast<QListWidget*>(Item(kIdCategories)) : nullptr;
}
CCheckableItemList* CUserGroupForm::Commands() const {
    return securityShown_ ? dynamic_cast<CCheckableItemList*>(Item(kIdCommands)) : nullptr;
}
QCheckBox* CUserGroupForm::OwnDefectsOnly() const {
    return securityShown_ ? qobject_cast<QCheckBox*>(Item(kIdOwnDefectsOnly)) : nullptr;
}
CFilterPopup* CUserGroupForm::FilterPopup() const {
    return securityShown_ ? dynamic_cast<CFilterPopup*>(Item(kIdFilter)) : nullptr;
}
QPlainTextEdit* CUserGroupForm::NotesEdit() const {
    return qobject_cast<QPlainTextEdit*>(Item(kIdNotes));
}

// ---- Set-up --------------------------------------------------------------------------------------

void CUserGroupForm::OnInitialUpdate() {
    currentCategory_ = 0;
    flags_.fill(true);
    CRecordForm::OnInitialUpdate();
    pages_.push_back(AddTabPage(199, "Users"));
    if (securityShown_) {
        pages_.push_back(AddTabPage(200, "Command Security"));
        pages_.push_back(AddTabPage(272, "Defect Security"));
    }
    // Notes goes last in both layouts. NotesPageIndex and the test in SetMode rely on that
    // position.
    pages_.push_back(AddTabPage(201, "Notes"));
    for (QWidget* page : pages_) {
        if (page == nullptr) return;
    }
    NameEdit()->setMaxLength(static_cast<int>(CUserGroupRecord::kNameLimit));
    DescriptionEdit()->setMaxLength(kTextLimit);
    for (CItemToTrackListbox* list : {Available(), Members()}) {
        // Both lists share one event code; the id sent as data tells OnFormEvent which of them
        // changed.
        const int id = list == Available() ? kIdAvailable : kIdMembers;
        QObject::connect(list, &QListWidget::itemSelectionChanged, this,
                         [this, id] { OnFormEvent(kEventSelection, id); });
    }
    QObject::connect(AddButton(), &QAbstractButton::clicked, this,
                     [this] { OnFormEvent(kEventAdd, 0); });
    QObject::connect(RemoveButton(), &QAbstractButton::clicked, this,
                     [this] { OnFormEvent(kEventRemove, 0); });
    if (securityShown_) {
        QObject::connect(Categories(), &QListWidget::currentRowChanged, this,
                         [this] { OnFormEvent(kEventSelection, kIdCategories); });
        if (auto* button = qobject_cast<QAbstractButton*>(Item(kIdEnableAll)))
            QObject::connect(button, &QAbstractButton::clicked, this,
                             [this] { OnFormEvent(kEventEnableAll, 0); });
        if (auto* button = qobject_cast<QAbstractButton*>(Item(kIdDisableAll)))
            QObject::connect(button, &QAbstractButton::clicked, this,
                             [this] { OnFormEvent(kEventDisableAll, 0); });
    }
    SelectTab(kPageUsers);
    // The starting size for resizeEvent, which moves the controls by differences and not to
    // computed positions.
    lastSize_ = size();
}

void CUserGroupForm::SetMode(CDBDoc* document, int16_t mode, std::vector<CRecord*> records,
                             int32_t position, int32_t value) {
    tableCode_ = FourCharCode("ugrp");
    table_ = document != nullptr ? &document->UserGroups() : nullptr;
    // Stops here when the pages were not built, because everything below uses their controls
    // without further checks.
    if (document == nullptr || pages_.empty() || pages_.back() == nullptr) return;
    if (CRecordFrame* frame = Frame()) {
        // Both add modes share one help topic, and any mode other than adding or editing gets the
        // viewing topic.
        frame->SetHelpContext(mode == kModeAdd || mode == kModeAddSingle ? kHelpAdd
                              : mode == kModeEdit                        ? kHelpEdit
                                                                         : kHelpView);
    }
    // The base keeps the document, which the lists below read.
    CRecordForm::SetMode(document, mode, {}, 0, value);
    if (mode == kModeAdd || mode == kModeAddSingle) FillAvailableUsers();
    if (mode == kModeView) {
        for (QWidget* control :
             {static_cast<QWidget*>(NameEdit()), static_cast<QWidget*>(DescriptionEdit()),
              static_cast<QWidget*>(NotesEdit()), static_cast<QWidget*>(IncludeInPopups()),
              static_cast<QWidget*>(Available()), static_cast<QWidget*>(Members())}) {
            control->setEnabled(false);
        }
        // The category list is not among these ids, so a reader can still go through the
        // categories while the ticks themselves stay locked.
        if (securityShown_) {
            for (int id : {kIdCommands, kIdEnableAll, kIdDisableAll, kIdOwnDefectsOnly, kIdFilter})
                Item(id)->setEnabled(false);
        }
    }
    if (securityShown_) {
        QListWidget* categories = Categories();
        categories->clear();
        for (int n = 1; n <= kCategoryCount; ++n) {
            std::string name;
            LoadIndexedString(name, kCategoryNames, n);
            categories->addItem(platform::ToQString(name));
        }
        // Set before setCurrentRow on purpose: the row signal then asks ShowCategory for the
        // category already current, and it returns at once. Otherwise it would store ticks and
        // fill the list a second time.
        currentCategory_ = 1;
        FillCommandList(1);
        categories->setCurrentRow(0);
        Commands()->CheckAll();
        flags_.fill(true);
        FilterPopup()->Fill(&document->Filters(), true, "Not Filtered");
    }
    IncludeInPopups()->setChecked(true);
    // The records are handed over only now, once the category rows, the command rows and the
    // filter popup are filled, because LoadFields sets ticks and selects a filter in them.
    CRecordForm::SetMode(document, mode, std::move(records), position, value);
}

void CUserGroupForm::GetModeTitle(int16_t mode, std::string& text) {
    CRecordForm::GetModeTitle(mode, text);
    std::string name;
    LoadIndexedString(name, kModeTitles, kTitleEntry);
    text += name;
}

// ---- Lists ---------------------------------------------------------------------------------------

void CUserGroupForm::FillAvailableUsers() {
    CItemToTrackListbox* available = Available();
    available->DeleteAll();
    CUserTable& users = GetDocument()->Users();
    for (uint32_t n = 1; n <= users.Count(); ++n) {
        CRecord* person = users.RecordAt(n);
        if (person != nullptr && !person->IsDeleted()) available->AddRecordSorted(person);
    }
}

// Rows come out in CategoryRights order, which StoreCategoryChecks and ShowCategoryChecks depend
// on because they match rows to rights by position. The ticks set here are a starting state, not
// the group's own; flags_ has to be applied afterwards where it may hold false.
void CUserGroupForm::FillCommandList(int category) {
    CCheckableItemList* commands = Commands();
    if (commands == nullptr) return;
    commands->RemoveAll();
    for (int16_t right : CategoryRights(category)) {
        std::string name;
        CAccessControl::GetRightName(right, name);
        commands->AddItem(name, true, static_cast<uint32_t>(right));
    }
}

// Copies the visible ticks into flags_. List rows count from 1 and the span from 0: in category 8,
// row 6 is rights[5], which is right 26, so its tick lands in flags_[26]. Rights of the other
// categories are left as they were.
void CUserGroupForm::StoreCategoryChecks() {
    CCheckableItemList* commands = Commands();
    if (commands == nullptr) return;
    const std::span<const int16_t> rights = CategoryRights(currentCategory_);
    for (size_t i = 0; i < rights.size(); ++i)
        flags_[rights[i]] = commands->IsChecked(static_cast<int>(i) + 1);
}

void CUserGroupForm::ShowCategoryChecks() {
    CCheckableItemList* commands = Commands();
    if (commands == nullptr) return;
    const std::span<const int16_t> rights = CategoryRights(currentCategory_);
    for (size_t i = 0; i < rights.size(); ++i)
        commands->SetChecked(static_cast<int>(i) + 1, flags_[rights[i]]);
}

void CUserGroupForm::ShowCategory(int category) {
    if (category == currentCategory_ || category < 1 || category > kCategoryCount) return;
    // Has to run while currentCategory_ still names the category on screen. After the assignment
    // below, the old ticks would be written to the new category's rights. FillCommandList then
    // ticks every new row, and ShowCategoryChecks corrects them from flags_.
    StoreCategoryChecks();
    currentCategory_ = category;
    FillCommandList(category);
    ShowCategoryChecks();
}

void CUserGroupForm::MoveSelected(CItemToTrackListbox* from, CItemToTrackListbox* to) {
    // Runs from the last row up so that a removal does not renumber rows still to be visited. With
    // rows 2 and 4 selected, taking out 4 leaves 2 where it was; going down, removing 2 would turn
    // 4 into 3. The record pointer is fetched before its row goes.
    for (int row = from->GetCount(); row >= 1; --row) {
        if (!from->IsSelected(row)) continue;
        auto* record = static_cast<CRecord*>(from->GetItemPointer(row));
        from->RemoveRecord(record);
        to->AddRecordSorted(record);
    }
}

// The cast relies on these two lists holding user records and nothing else. Rows without a record
// are skipped, so the result can be shorter than the list.
std::vector<CUserRecord*> CUserGroupForm::Listed(CItemToTrackListbox* list) const {
    std::vector<CUserRecord*> people;
    for (int row = 1; row <= list->GetCount(); ++row) {
        if (auto* person = static_cast<CUserRecord*>(list->GetItemPointer(row)))
            people.push_back(person);
    }
    return people;
}

void CUserGroupForm::OnFormEvent(int code, int data, CRecord* record) {
    switch (code) {
        case kEventAdd:
            MoveSelected(Available(), Members());
            // The selected people have just left the list, so there is nothing for the button to
            // act on until a new selection.
            AddButton()->setEnabled(false);
            break;
        case kEventRemove:
            MoveSelected(Members(), Available());
            RemoveButton()->setEnabled(false);
            break;
        case kEventSelection:
            if (data == kIdAvailable) {
                // A selection in one list turns off the other list's button, so at most one of Add
                // and Remove is enabled. In view mode neither becomes enabled.
                AddButton()->setEnabled(Mode() != kModeView && Available()->HasSelection());
                RemoveButton()->setEnabled(false);
            } else if (data == kIdMembers) {
                RemoveButton()->setEnabled(Mode() != kModeView && Members()->HasSelection());
                AddButton()->setEnabled(false);
            } else if (data == kIdCategories && Categories() != nullptr) {
                ShowCategory(Categories()->currentRow() + 1);
            }
            break;
        case kEventEnableAll:
            // Changes ticks on screen only, for the category shown. They reach flags_ when the
            // category changes or the group is stored.
            if (Commands() != nullptr) Commands()->CheckAll();
            break;
        case kEventDisableAll:
            if (Commands() != nullptr) Commands()->UncheckAll();
            break;
        case kEventUserAdded:
            // FindRecord gives 0 for a record that is not listed. Checking both lists keeps a
            // person who is already a member from showing up as available as well.
            if (record != nullptr && !record->IsDeleted() && Available()->FindRecord(record) == 0 &&
                Members()->FindRecord(record) == 0) {
                Available()->AddRecordSorted(record);
            }
            break;
        case kEventUserDeleted:
            // Never written back as a member, nor kept as one who may join.
            if (record != nullptr) {
                Available()->RemoveRecord(record);
                Members()->RemoveRecord(record);
            }
            break;
        default: break;
    }
}

// ---- New, clear, load, store ---------------------------------------------------------------------

void CUserGroupForm::PrepareNewRecord() { ClearFields(); }

void CUserGroupForm::ClearFields() {
    NameEdit()->clear();
    DescriptionEdit()->clear();
    NotesEdit()->clear();
    FillAvailableUsers();
    IncludeInPopups()->setChecked(true);
    Members()->DeleteAll();
    if (securityShown_) {
        if (currentCategory_ != 1) {
            Categories()->setCurrentRow(0);
            currentCategory_ = 1;
            FillCommandList(1);
        }
        // Must follow the row change above. That signal can make ShowCategory store the previous
        // record's ticks into flags_, and this fill wipes them.
        flags_.fill(true);
        FilterPopup()->SelectRecordId(0);
        OwnDefectsOnly()->setChecked(false);
        Commands()->CheckAll();
    } else {
        flags_.fill(true);
    }
    if (Mode() != kModeView) NameEdit()->setFocus();
    SelectTab(kPageUsers);
}

void CUserGroupForm::LoadFields(CRecord* record) {
    auto* group = static_cast<CUserGroupRecord*>(record);
    std::string text;
    group->GetName(text);
    NameEdit()->setText(platform::ToQString(text));
    group->GetDescription(text);
    DescriptionEdit()->setText(platform::ToQString(text));
    group->GetNotes(text);
    ShowRecordText(NotesEdit(), text.c_str());
    IncludeInPopups()->setChecked(group->GetIncludeInPopups());

    // Everybody starts as available, and the loop below moves the members across, so no person
    // ends up in both lists.
    FillAvailableUsers();
    Members()->DeleteAll();
    CUserTable& users = GetDocument()->Users();
    CSerializableArray& members = group->GetMembers();
    // The index advances only past entries that are kept. With ids 5, 9 and 12 where 9 is gone,
    // removing entry 2 moves 12 into its place, and the next pass reads index 2 again; advancing
    // would skip 12.
    for (uint32_t index = 1; index <= members.Count();) {
        uint32_t id = 0;
        members.GetAt(index, &id);
        CRecord* person = users.FindById(id);
        if (person == nullptr || person->IsDeleted()) {
            // Gone: it leaves the list the next save writes.
            members.RemoveAt(1, index);
            continue;
        }
        // An id that occurs twice in the stored list still gives a single row.
        if (Members()->FindRecord(person) == 0) Members()->AddRecordSorted(person);
        Available()->RemoveRecord(person);
        ++index;
    }

    // Every right allowed, then those the group withholds.
    flags_.fill(true);
    const CSerializableArray& disabled = group->GetDisabledRights();
    for (uint32_t index = 1; index <= disabled.Count(); ++index) {
        int32_t right = 0;
        disabled.GetAt(index, &right);
        // Numbers read from the file are checked before they index flags_, which has 68 entries so
        // that a right's number is its index; entry 0 stands for no right.
        if (right >= 1 && right <= kRightCount) flags_[right] = false;
    }
    if (securityShown_) {
        if (currentCategory_ != 1) {
            // Here the category is set before the row, since flags_ already holds the loaded
            // rights. With the old category still current, the row signal would make ShowCategory
            // store the previous group's ticks over them.
            currentCategory_ = 1;
            Categories()->setCurrentRow(0);
            FillCommandList(1);
        }
        ShowCategoryChecks();
        OwnDefectsOnly()->setChecked(group->IsLimitedToOwnDefects());
        FilterPopup()->SelectKeeping(group->GetFilterId());
    }
    if (Mode() != kModeView) {
        NameEdit()->setFocus();
        NameEdit()->selectAll();
    }
}

void CUserGroupForm::StoreFields(CRecord* record) {
    auto* group = static_cast<CUserGroupRecord*>(record);
    group->SetName(Read(NameEdit()));
    group->SetDescription(Read(DescriptionEdit()));
    group->SetNotes(StoredText(NotesEdit()));
    group->SetIncludeInPopups(IncludeInPopups()->isChecked());
    // The member list is rebuilt from the rows on screen, not patched. The people's own group ids
    // are left alone here; BeforeWrite compares against them, and SettleMembers updates them
    // later.
    group->RemoveAllUsers();
    CSerializableArray& members = group->GetMembers();
    for (CUserRecord* person : Listed(Members())) {
        const uint32_t id = person->Id();
        members.InsertAt(1, CDynamicArray::kEndIndex, &id);
    }
    // Leaves before flags_ is written back, so the group keeps its disabled rights, own-defects
    // limit and filter as they are.
    if (!securityShown_) return;
    CSerializableArray& disabled = group->GetDisabledRights();
    // The arguments are a count and a first index, so a list of three is emptied by RemoveAt(3,
    // 1). An empty list is left alone.
    if (disabled.Count() > 0) disabled.RemoveAt(disabled.Count(), 1);
    // Ticks of the category on screen exist only in the control until this call. Without it,
    // changes made since the last change of category would be missing from the list written below.
    StoreCategoryChecks();
    // The counter is an int32_t because InsertAt takes its address, and LoadFields reads the
    // entries back with that type. Going up from 1 leaves the stored list in ascending order.
    for (int32_t right = 1; right <= kRightCount; ++right) {
        if (!flags_[right]) disabled.InsertAt(1, CDynamicArray::kEndIndex, &right);
    }
    group->SetLimitedToOwnDefects(OwnDefectsOnly()->isChecked());
    group->SetFilterId(FilterPopup()->GetSelectedRecordId());
}

bool CUserGroupForm::Validate() {
    const std::string name = Trimmed(Read(NameEdit()));
    if (name.empty()) {
        AlertIndexed(kFormMessages, kNameMissing);
        NameEdit()->setFocus();
        return false;
    }
    CUserGroupTable& groups = GetDocument()->UserGroups();
    // When editing, the group's own record is passed over, or saving it under an unchanged name
    // would be refused as taken. When adding there is nothing to pass over, and deleted groups do
    // not block a name.
    const CRecord* editing = Mode() == kModeEdit ? Record() : nullptr;
    for (uint32_t n = 1; n <= groups.Count(); ++n) {
        CRecord* other = groups.RecordAt(n);
        if (other == nullptr || other == editing || other->IsDeleted()) continue;
        std::string stored;
        other->GetName(stored);
        if (StringsEqual(stored.c_str(), name.c_str(), false)) {
            AlertIndexed(kFormMessages, kNameTaken);
            NameEdit()->setFocus();
            NameEdit()->selectAll();
            return false;
        }
    }
    return true;
}

// ---- Saving --------------------------------------------------------------------------------------

bool CUserGroupForm::BeforeWrite(CRecord* record) {
    // The question concerns people leaving an existing group in a file with log-ins, so adding a
    // group or saving in a single-user file goes straight through.
    if (Mode() != kModeEdit || !GetDocument()->IsMultiUserMode()) return true;
    bool removesLogin = false;
    for (CUserRecord* person : Listed(Available())) {
        std::string login;
        person->GetLoginName(login);
        // A person's own group id has not been changed yet at this point, so somebody listed as
        // available who still names this group is being removed by this save. People without a
        // login name raise no question.
        if (person->GetGroupId() == record->Id() && !login.empty()) removesLogin = true;
    }
    if (!removesLogin) return true;
    const platform::PromptAnswer answer = platform::Ask(
        "Users removed from this group will belong to no user group, which gives them every "
        "right. Do you want to save the group?",
        std::string(kApplicationTitle), platform::PromptIcon::Question,
        platform::PromptButtons::OkCancel, platform::PromptAnswer::Cancel);
    if (answer == platform::PromptAnswer::Ok) return true;
    // StoreFields changed the object: it goes back to what the file holds.
    table_->ReloadRecord(record);
    return false;
}

void CUserGroupForm::OnRecordAdded(CRecord* record) { GetDocument()->NotifyUserGroupAdded(record); }

void CUserGroupForm::OnRecordUpdated(CRecord* record) {
    GetDocument()->NotifyUserGroupChanged(record, true);
}

// Adding and updating reach the membership move through different hooks, this one and
// BroadcastRecordChange, but both end in SettleMembers.
void CUserGroupForm::AfterAdd(CRecord* record) {
    SettleMembers(*static_cast<CUserGroupRecord*>(record));
}

void CUserGroupForm::BroadcastRecordChange(CRecord* record) {
    SettleMembers(*static_cast<CUserGroupRecord*>(record));
}

void CUserGroupForm::SettleMembers(CUserGroupRecord& group) {
    // The document's move writes each person and old group, tells and posts it; the first
    // refusal ends it with that record read again.
    const DBStatus status = GetDocument()->SettleMembers(group, true);
    // The group itself is already written by now, so a failure is reported to the user and the
    // group's save is not undone here.
    if (status != dbNoError) {
        AlertItemNotUpdated(status);
    }
}

// ---- Size ----------------------------------------------------------------------------------------

void CUserGroupForm::resizeEvent(QResizeEvent* event) {
    const QSize now = event->size();
    // Before a first size is known there is nothing to measure against, so the event just records
    // its size below. The default QSize is invalid, which is what marks that state.
    if (lastSize_.isValid() && GetDlgItem(kIdTabs) != nullptr && !pages_.empty()) {
        const int dx = now.width() - lastSize_.width();
        const int dy = now.height() - lastSize_.height();
        // The two columns share the extra width. When the window gets 40 wider, h is 20: the left
        // list grows by 20, the buttons and the right list shift by 20, and the right list also
        // grows by 20, so its right edge moves the full 40.
        const int h = dx / 2;
        Grow(Page(kPageUsers), dx, dy);
        // The test matters because index 1 is the Notes page when there are no security pages;
        // without it, Notes would grow twice, here and on the next line.
        if (securityShown_) Grow(Page(kPageCommands), dx, dy);
        Grow(Page(NotesPageIndex()), dx, dy);
        for (int id : {kIdAdd, kIdRemove, kIdMembersLabel, kIdMembers}) Shift(Item(id), h, 0);
        Shift(Item(kIdIncludeInPopups), h, dy);
        Grow(Available(), h, dy);
        Grow(Members(), h, dy);
        if (securityShown_) {
            Shift(Item(kIdCommandLabel), h, 0);
            Shift(Item(kIdCommands), h, 0);
            Shift(Item(kIdEnableAll), h, dy);
            Shift(Item(kIdDisableAll), h, dy);
            Grow(Item(kIdCategories), h, dy);
            Grow(Item(kIdCommands), h, dy);
        }
        Grow(NotesEdit(), dx, dy);
    }
    lastSize_ = now;
    CRecordForm::resizeEvent(event);
}

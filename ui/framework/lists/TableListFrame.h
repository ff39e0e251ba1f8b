// The table list windows: the lists of customers, users, user groups, test configurations and
// filters. They are one family that differs only in values (titles, rights, columns, field
// tables, messages, which record window opens), so the family is one set of classes driven by a
// TableListSpec, one spec per table:
//
//   CTableListFrame   the frame: set-up, buttons and their rights, fonts, the commands View, Edit,
//                     Duplicate and Delete with their menu texts, records locked elsewhere left out
//   CTableButtonPane  the pane of the table's template: View, Add, Edit and Delete over the list
//   CTableListView    the list: default columns, header menu and field table
//
//   auto* frame = new CSystemListFrame;          // the test configuration list
//   area->addSubWindow(frame);
//   frame->Setup(document, 0, 0, nullptr);
//
// Deleting, in this order: nothing selected does nothing; a list may refuse the selection as a
// whole (RefusesDeleting, multi-user only: deleting every user or group would leave the project
// without anyone to open it); records another station holds are left out with the list's
// message; the user confirms; a list may then refuse what remains (RefusesRemaining). Each
// record is stored first: its deletion mark is written (DeleteRecord with markOnly), and only
// after the write succeeded the list's own bookkeeping runs (AfterDeleted), the document hears of
// the deletion (its row goes) and the other stations (multi-user) get 1003. A record whose write
// failed keeps its row and everything around it; one message after the loop says so. A record
// the list does not remove (Removes false) is neither written nor announced. The document hears
// of a change once, with the last record deleted, when one was.
//
// Duplicating checks each copy's add: a copy the table refused is freed and one message says so;
// each stored copy is announced (it gets its row); adds post nothing.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/services/IRecordWindows.h"
#include "platform/qt/DialogPane.h"
#include "platform/qt/MenuTable.h"
#include "ui/framework/lists/RecordListFrame.h"
#include "ui/framework/lists/RecordListView.h"

class QAbstractButton;
class CDBDoc;
class CTableListFrame;

// One field of a list's header menu: field n of the table puts this into the column.
struct ListField {
    const char* caption;
    int16_t fieldId;
    int16_t format;  // 129 left, 130 right
};

// Everything that tells one table list from another.
struct TableListSpec {
    ListWindowKind kind;
    const char* title;
    const char* placementName;
    int helpContext;
    uint32_t tableCode;
    // Rights of the Add button, the View, Edit and Delete buttons and commands, and Duplicate.
    int16_t addRight, viewRight, editRight, deleteRight, duplicateRight;
    // Index of the list's menu texts in the lists 23900 (View), 24100 (Edit), 24800 (Duplicate)
    // and 24000 (Delete).
    int menuTextIndex;
    // The document's command the Add button runs.
    uint32_t addCommand;
    // Tool tips of Add, View, Edit, Delete.
    const char* tips[4];
    std::span<const ColumnDescriptor> defaultColumns;
    // The view's sort columns after the default columns; setsSort false leaves the view's own.
    bool setsSort;
    int16_t primarySort, secondarySort;
    std::span<const ListField> fields;
    // The header menu's resource id and entries, registered as that menu by the list's view.
    uint32_t headerMenuId;
    std::span<const platform::MenuEntry> headerMenu;
    const char* notDeletedText;
    const char* notDuplicatedText;
    // The list's record window: opened on records, showing the one at position first.
    void (*openRecordWindow)(CDBDoc& document, RecordWindowMode mode,
                             std::vector<CRecord*> records, int32_t position);
    // A new, empty table of the list's kind for document.
    std::unique_ptr<CRecordTable> (*newCollection)(CDBDoc& document);
    // A copy of record with every field, or null.
    std::unique_ptr<CRecord> (*cloneRecord)(CRecord& record);
    // The document's notices of an added and a changed record of the table.
    void (*notifyAdded)(CDBDoc& document, CRecord* record);
    void (*notifyChanged)(CDBDoc& document, CRecord* record);
};

// A TableListSpec's hooks for a table the document keeps, written once for every list:
//   &OpenTableWindow<&CDBDoc::Filters>, &NewTableOf<CFilterTable>, &CloneOf<CSharedRecord>,
//   &NotifyAddedBy<&CDBDoc::NotifyFilterAdded>, &NotifyChangedBy<&CDBDoc::NotifyFilterChanged>
template <auto table>
void OpenTableWindow(CDBDoc& document, RecordWindowMode mode, std::vector<CRecord*> records,
                     int32_t position) {
    (document.*table)().OpenRecordWindow(mode, std::move(records), position, 1);
}

template <class Table>
std::unique_ptr<CRecordTable> NewTableOf(CDBDoc& document) {
    return std::make_unique<Table>(&document);
}

template <class Record>
std::unique_ptr<CRecord> CloneOf(CRecord& record) {
    auto* typed = dynamic_cast<Record*>(&record);
    if (typed == nullptr) return nullptr;
    return typed->Clone();
}

template <auto notify>
void NotifyAddedBy(CDBDoc& document, CRecord* record) {
    (document.*notify)(record);
}

// A change of one record, announced without re-sorting.
template <auto notify>
void NotifyChangedBy(CDBDoc& document, CRecord* record) {
    (document.*notify)(record, false);
}

class CTableListView : public CRecordListView {
public:
    explicit CTableListView(const TableListSpec& spec, QWidget* parent = nullptr);

    // The default columns, and the default sort columns where the list has its own.
    void BuildColumns() override;
    uint32_t GetContextMenuId() const override { return spec_.headerMenuId; }
    // Field n of the list's field table into column: its caption, field id and alignment, the
    // width kept. True also when there is no such column.
    bool SetColumn(int column, int code) override;

private:
    const TableListSpec& spec_;
};

class CTableButtonPane : public platform::CDialogPane {
public:
    static constexpr int kViewButton = 1028;
    static constexpr int kAddButton = 1029;
    static constexpr int kEditButton = 1030;
    static constexpr int kDeleteButton = 1031;
    static constexpr int kList = 1035;

    CTableButtonPane(const TableListSpec& spec, QWidget* parent = nullptr);

    CTableListView* ListView() const { return view_; }
    QAbstractButton* Button(int id) const;
    // The pane's owner frame and the view's owner become frame.
    void SetListOwner(CTableListFrame* frame);
    // The view's column state as new.
    void ResetListColumns() { view_->InitColumnState(); }
    // Enter opens; other keys are not the pane's.
    bool OnListKey(int key);

protected:
    void OnInitialUpdate() override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Broadcast(int32_t code);

    const TableListSpec& spec_;
    CTableListView* view_ = nullptr;
    CTableListFrame* listOwner_ = nullptr;
    QSize lastSize_;
};

class CTableListFrame : public CRecordListFrame {
public:
    explicit CTableListFrame(const TableListSpec& spec, QWidget* parent = nullptr);

    const TableListSpec& Spec() const { return spec_; }
    CTableButtonPane* Pane() const { return pane_; }

    void Setup(CDBDoc& document, int32_t value1, int32_t value2,
               const UserListSettings* settings) override;
    std::unique_ptr<CRecordTable> NewCollection() override;
    void OnBroadcast(int32_t code, void* data) override;
    // Add follows the Add right; View, Edit and Delete their rights while a row is selected.
    void UpdateButtons() override;
    // The bold button is the one Enter and a double click open.
    void UpdateFonts() override;
    void OnUserChanged() override;

    void DuplicateItems() override;
    void ViewItems() override { OpenItems(RecordWindowMode::kView); }
    void EditItems() override { OpenItems(RecordWindowMode::kEdit); }
    void DeleteItems() override;

    // Takes out of records every record another station holds locked, keeping the order of the
    // others; answers how many went.
    int RemoveLockedRecords(std::vector<CRecord*>& records);
    // Whether Enter and a double click open the edit window.
    bool OpensForEdit() const;
    bool Allowed(int16_t right) const;

    // Text index of list 22900.
    static std::string DocumentText(int index);

protected:
    // A list whose pane is a subclass of the family's, made by the list and given over here.
    CTableListFrame(const TableListSpec& spec, CTableButtonPane* pane, QWidget* parent);

    bool OnFrameCommand(uint32_t id, platform::CCmdUI* update) override;

    // The delete command's rules of a list's table; the base has none.
    // Multi-user only, before anything else: true (after telling the user) stops the command.
    virtual bool RefusesDeleting(const std::vector<CRecord*>&) { return false; }
    // After the confirmation: true (after telling the user, if at all) stops the command.
    virtual bool RefusesRemaining(const std::vector<CRecord*>&) { return false; }
    // Whether the command removes record at all.
    virtual bool Removes(CRecord*) const { return true; }
    // What the list keeps in step once record is stored as deleted, before it is announced.
    virtual void AfterDeleted(CRecord*) {}
    bool IsMultiUser() const;
    // Whether selected holds every record of the list's table that is not deleted and that the
    // list shows (Lists).
    bool SelectsEveryListed(const std::vector<CRecord*>& selected) const;

private:
    void OpenItems(RecordWindowMode mode);
    void RunDocumentCommand(uint32_t command);

    const TableListSpec& spec_;
    CTableButtonPane* pane_;
};

// ---- The test configuration list -----------------------------------------------------------------

const TableListSpec& SystemListSpec();

class CSystemListView : public CTableListView {
public:
    explicit CSystemListView(QWidget* parent = nullptr) : CTableListView(SystemListSpec(), parent) {}
};

class CSystemButtonPane : public CTableButtonPane {
public:
    explicit CSystemButtonPane(QWidget* parent = nullptr)
        : CTableButtonPane(SystemListSpec(), parent) {}
};

class CSystemListFrame : public CTableListFrame {
public:
    explicit CSystemListFrame(QWidget* parent = nullptr)
        : CTableListFrame(SystemListSpec(), parent) {}
};

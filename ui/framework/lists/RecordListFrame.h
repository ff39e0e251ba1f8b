// CRecordListFrame: the child frame of every record list window (customers, users, user groups,
// test configurations, filters, defects, the workbook, reports). A concrete list window is a
// subclass with its button pane and its CRecordListView; the base keeps the collection the window
// lists, tells each listed record which frames list it, keeps the title and the buttons up to
// date, refills the list keeping selection and scroll position, stores the placement together
// with the column layout, and prints, previews, exports and writes template reports.
//
//   The project document drives it through IRecordListFrame:
//   frame->Setup(document, 0, 0, nullptr);                   // the subclass: pane, columns
//   bool show = frame->RestorePlacement("ConfigListPos", true, ListWindowSizes{});
//   frame->SetTable(&document.TestConfigs());                 // fills the rows, sorted
//   if (show) frame->ShowFrame();
//   ...
//   frame->Close();                                            // stores, leaves, clears the slot
//
// Ownership. The frame owns its collection, never the records in it: they are the document's
// table's. Every record the frame lists has the frame in its child list (CRecord::AddChild), so
// that the document's deletion notice finds the frame; the frame leaves every child list when it
// drops a row and when it closes, so no record ever points at a frame that is gone.
//
// The stored value under the window's placement name is the child frame's 22 placement bytes
// followed by the list's ColumnLayout.
//
// Closing. Close, and the user's close of the window, store the value, leave every record's child
// list, clear the document's slot (CDBDoc::SetListFrame) and delete the frame once control
// returns to the event loop. A closed frame answers nothing more.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/RecordTable.h"
#include "core/services/IListWindows.h"
#include "platform/qt/AppChildFrame.h"

class QAbstractButton;
class CDBDoc;
class CUserRecord;
namespace platform {
class CDialogPane;
}
class CRecordListView;
class CReportPageView;

class CRecordListFrame : public platform::CAppChildFrame, public IRecordListFrame {
public:
    // Commands of every list window.
    static constexpr uint32_t kSelectAllCommand = 32786;
    static constexpr uint32_t kDuplicateCommand = 32787;
    static constexpr uint32_t kViewCommand = 32789;
    static constexpr uint32_t kEditCommand = 32790;
    static constexpr uint32_t kDeleteCommand = 32791;
    static constexpr uint32_t kPrintCommand = 57607;
    static constexpr uint32_t kExportCommand = 32784;
    // The Edit menu's Delete and Copy: the list's Delete, and its selected rows as text.
    static constexpr uint32_t kClearCommand = 32785;
    static constexpr uint32_t kCopyCommand = 57634;

    // Broadcast codes a list window hears.
    static constexpr int32_t kAddBroadcast = 1300;
    static constexpr int32_t kFontsBroadcast = 1600;
    static constexpr int32_t kUpdateButtonsBroadcast = 9000;
    static constexpr int32_t kOpenBroadcast = 9002;
    static constexpr int32_t kDuplicateBroadcast = 20065;
    static constexpr int32_t kEditBroadcast = 30001;
    static constexpr int32_t kDeleteBroadcast = 30002;
    static constexpr int32_t kViewBroadcast = 30003;

    // Print kinds.
    static constexpr int16_t kPrintAsList = 1;
    static constexpr int16_t kPrintAsDetail = 2;
    static constexpr int16_t kPrintFromTemplate = 3;

    CRecordListFrame(ListWindowKind kind, std::string placementName, QWidget* parent = nullptr);
    ~CRecordListFrame() override;

    // ---- IRecordListFrame -----------------------------------------------------------------------

    ListWindowKind GetListWindowKind() const override { return listKind_; }
    // The base keeps the document; subclasses build their pane and columns, then call OpenList.
    void Setup(CDBDoc& document, int32_t value1, int32_t value2,
               const UserListSettings* settings) override;
    bool RestorePlacement(std::string_view valueName, bool leaveHidden,
                          const ListWindowSizes& sizes) override;
    void SetTable(CRecordTable* table) override { ReplaceRecords(table); }
    void ShowFrame() override;
    void BringToFront() override;
    void Hide() override { hide(); }
    bool IsVisible() const override { return !isHidden(); }
    void Close() override;
    void AddRecord(CRecord* record) override;
    void Refresh(bool resort) override { Refill(resort); }
    void RefillWithDeleted() override {}
    void UpdateRecord(CRecord*) override {}
    void OnFilterAdded(CRecord*) override {}
    void OnFilterChanged(CRecord*) override {}
    void OnFilterRemoved(CRecord*) override {}
    void OnRecordDeleted(CRecord* record) override { RemoveRecord(record); }
    void OnUserChanged() override {}
    std::vector<CRecord*> GetRecords() const override;
    std::vector<CRecord*> GetSelectedRecords() const override;
    void SelectRecords(std::span<CRecord* const> records, bool scroll) override;
    void RedrawList() override;
    void ClearSelection() override;
    void UpdateFonts() override {}
    void AddDefectTask(CRecord*) override {}
    void UpdateDefectTask(CRecord*) override {}
    void RemoveDefectTask(CRecord*) override {}
    void ResortList() override {}

    // ---- The list -------------------------------------------------------------------------------

    // Binds the frame to the project and takes collection (made empty by NewCollection; it must
    // not own its records): the view gets it and builds its default columns, the print options
    // start as list with grid lines, separate pages, all records.
    void OpenList(CDBDoc& document, std::unique_ptr<CRecordTable> collection);
    // The broadcasts of the pane and the document (kAddBroadcast and the rest); the base runs the
    // record commands and ignores the others.
    void OnBroadcast(int32_t code, void* data) override;
    // Enables View, Edit and Delete while a row is selected.
    virtual void UpdateButtons();
    // "<title> - (n items, s selected)", "(1 item, s selected)" for one record.
    virtual void UpdateTitle();
    void UpdateAll() {
        UpdateButtons();
        UpdateTitle();
    }
    // Drops the record's row and leaves its child list; nothing for a record not listed.
    virtual void RemoveRecord(CRecord* record);
    // Lists every record of source without the deleted mark that Lists accepts, sorted.
    virtual void ReplaceRecords(CRecordTable* source);
    // Redraws every row, re-sorting first when resort; selection and scroll position stay.
    void Refill(bool resort);
    // A new, empty collection of the list's kind that owns no records; null in the base.
    virtual std::unique_ptr<CRecordTable> NewCollection() { return nullptr; }
    // Whether ReplaceRecords lists record (already known not to be deleted); all in the base.
    // AddRecord asks the same, so a record added while the list is open shows only when a fill
    // would list it.
    virtual bool Lists(CRecord*) const { return true; }
    // What a fill and AddRecord take: a record without the deleted mark that Lists accepts.
    bool Takes(CRecord& record) const { return !record.IsDeleted() && Lists(&record); }
    // Appends to listed, in table order, the records of source that are not deleted and that
    // Lists takes: ReplaceRecords' walk, which a list of one kind may make faster.
    virtual void CollectRecords(CRecordTable& source, std::vector<CRecord*>& listed) const;

    // The report view printing and preview use for the print kind: list or detail; null for the
    // template report.
    virtual std::unique_ptr<CReportPageView> MakeReportView();
    virtual void PrintList();
    virtual void PreviewList();
    virtual void ExportList();
    // Puts the selected rows on the clipboard as text: one line a row, its cells as the list
    // shows them, separated by tabs.
    void CopySelectedRows();

    // The record commands; nothing in the base.
    virtual void AddItem() {}
    virtual void DuplicateItems() {}
    virtual void ViewItems() {}
    virtual void EditItems() {}
    virtual void DeleteItems() {}

    int GetKindId() const { return static_cast<int>(listKind_); }
    int GetSelectedCount() const;
    const std::string& PlacementName() const { return placementName_; }
    const std::string& Title() const { return title_; }
    CRecordListView* ListView() const { return listView_; }
    CRecordTable* Collection() const { return records_.get(); }
    CDBDoc* Document() const { return document_; }
    bool IsClosing() const { return closing_; }

    // Print options, as the Print Options dialog left them.
    bool printGridLines = true;
    bool printSelectedOnly = false;
    bool printSeparatePages = true;
    int16_t printKind = kPrintAsList;

protected:
    // The subclass's set-up names these.
    void SetListView(CRecordListView* view);
    void SetButtons(QAbstractButton* add, QAbstractButton* view, QAbstractButton* edit,
                    QAbstractButton* remove);
    // Builds pane in the frame, makes it the frame's content and sizes the frame to it.
    void InstallPane(platform::CDialogPane& pane);
    // The pane's buttons of these control ids become the frame's Add, View, Edit and Delete
    // buttons (SetButtons), a click on each broadcast to OnBroadcast as kAddBroadcast,
    // kViewBroadcast, kEditBroadcast and kDeleteBroadcast.
    void BindPaneButtons(const platform::CDialogPane& pane, int addId, int viewId, int editId,
                         int deleteId);
    // The logged-in user of the list's document; null without a document or without a user.
    CUserRecord* CurrentUser() const;
    void SetListTitle(std::string title) { title_ = std::move(title); }
    QAbstractButton* AddButton() const { return addButton_; }
    QAbstractButton* ViewButton() const { return viewButton_; }
    QAbstractButton* EditButton() const { return editButton_; }
    QAbstractButton* DeleteButton() const { return deleteButton_; }

    // The collection's sort settings from the view's sort columns and direction.
    void TakeSortFromView();
    // The records the print commands print: the selected ones when only those are asked for and
    // some are selected, else all, in row order.
    std::vector<CRecord*> RecordsToPrint() const;
    // The template report: asks for the template and the output file, writes one expanded
    // template per record.
    void WriteTemplateReport();

    bool OnFrameCommand(uint32_t id, platform::CCmdUI* update) override;
    // The user's close (the close button, Close Window) is Close.
    void OnClose() override { Close(); }

private:
    void StorePlacement();
    // Leaves the child list of every listed record.
    void LeaveRecords();

    ListWindowKind listKind_;
    std::string placementName_;
    std::string title_;
    CRecordListView* listView_ = nullptr;
    std::unique_ptr<CRecordTable> records_;
    QAbstractButton* addButton_ = nullptr;
    QAbstractButton* viewButton_ = nullptr;
    QAbstractButton* editButton_ = nullptr;
    QAbstractButton* deleteButton_ = nullptr;
    CDBDoc* document_ = nullptr;
    bool closing_ = false;
};

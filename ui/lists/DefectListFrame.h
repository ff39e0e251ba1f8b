// The defect list window: the project's main view of its defects. CDefectListFrame (kind 141,
// placement "DefectListPos") lists the defects that pass the filter chosen in the window, the
// logged-in user's own-defects limit and the group's defect filter, never one marked deleted;
// CDefectButtonPane (template 141) holds View, Add, Edit, Delete, the filter choice, New Filter
// and the list;
// CDefectListView draws the rows with their marks and offers the column menu 222 and the row
// menu "&Defect Actions".
//
//   auto* frame = new CDefectListFrame(mainClient);      // the list windows' maker does this
//   frame->Setup(document, 201, 128, &settings);          // pane, columns, filter choice
//   frame->RestorePlacement("DefectListPos", true, {});
//   frame->SetTable(&document.Defects());                 // the fill
//
// Fills. A fill walks the document's defect table in its order and lists every visible defect,
// resolving the filter's relative dates once first. A fill the user starts by choosing a filter
// with Shift held takes the recovery form: "Defects marked for deletion will appear in the
// defect list." and every deleted defect has its mark cleared in memory and is listed (a later
// save stores it undeleted). No other fill ever does.
//
// Adds. A defect the document adds (New Defect, the imports, the web, another station) is listed
// only when a fill would list it, by the same test.
//
// Changes. The document calls UpdateRecord for a changed defect: it moves to its sorted row,
// appears, or leaves, keeping the selection and the scroll position; a deleted one changes
// nothing here (its deletion notice removes the row). Re-choosing the current filter neither
// refills nor stores anything; deleting the current filter leaves the list "Not Filtered".
//
// New Filter (the funnel beside the choice, for users who may add filters) runs the filter
// window modally to add one filter; the filter saved there becomes the list's filter at once, so
// that the choice never names a filter the list does not apply.
//
// Commands. The record commands, the bulk commands (DefectBulkCommands.h), Copy once a clipboard
// writer is set; dropped files are imported (DefectListDrop.h).
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/services/IRecordWindows.h"
#include "platform/qt/DialogPane.h"
#include "records/defects/DefectTable.h"
#include "ui/lists/DefectBulkCommands.h"
#include "ui/framework/lists/RecordListFrame.h"
#include "ui/framework/lists/RecordListView.h"

class CFilterPopup;
class QMenu;
class CDefectRecord;
class CFilterRecord;
class CDefectListFrame;

// The defect columns: field n (1..47) and its caption.
std::string_view DefectColumnCaption(int fieldId);

class CDefectListView : public CRecordListView {
public:
    static constexpr uint32_t kColumnMenu = 222;

    explicit CDefectListView(QWidget* parent = nullptr);

    void SetFrame(CDefectListFrame* frame) { frame_ = frame; }
    CDefectListFrame* Frame() const { return frame_; }

    // The mark column, No., Summary, Type, Priority and Status; sorted by Summary.
    void BuildColumns() override;
    uint32_t GetContextMenuId() const override;
    // A field code (1..47) gives column the field's caption and id, left-aligned.
    bool SetColumn(int column, int code) override;
    // The mark column's pictures: new or changed, then closed or assigned to the user.
    bool PaintPictureCell(QPainter& painter, const QRect& cell, CRecord& record,
                          const ColumnDescriptor& column) const override;
    // The same marks in words: "New" or "Changed", then "Closed" or "Assigned to you".
    bool PictureCellText(const CRecord& record, const ColumnDescriptor& column,
                         std::string& text) const override;
    // A closed defect's row, while closed defects are greyed.
    bool IsRowGreyed(const CRecord& record) const override;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    CDefectListFrame* frame_ = nullptr;
};

class CDefectButtonPane : public platform::CDialogPane {
public:
    static constexpr int kTemplateId = 141;
    static constexpr int kViewButton = 1028;
    static constexpr int kAddButton = 1029;
    static constexpr int kEditButton = 1030;
    static constexpr int kDeleteButton = 1031;
    static constexpr int kFilterChoice = 1034;
    static constexpr int kList = 1035;
    static constexpr int kFilterLabel = 1108;
    static constexpr int kNewFilterButton = 1312;

    CDefectButtonPane();

    CDefectListView* ListView() const;
    CFilterPopup* FilterChoice() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

class CDefectListFrame : public CRecordListFrame, public IDefectCommandList {
public:
    static constexpr int kHelpContext = 55;
    static constexpr int32_t kFilterChoiceBroadcast = 2003;
    static constexpr uint32_t kNewDefectCommand = 32796;
    static constexpr int32_t kNewFilterBroadcast = 20008;

    explicit CDefectListFrame(QWidget* parent = nullptr);
    ~CDefectListFrame() override;

    // ---- IRecordListFrame -------------------------------------------------------------------------
    void Setup(CDBDoc& document, int32_t value1, int32_t value2,
               const UserListSettings* settings) override;
    void Refresh(bool resort) override { Refill(resort); }
    void RefillWithDeleted() override;
    void UpdateRecord(CRecord* record) override;
    void OnFilterAdded(CRecord* filter) override;
    void OnFilterChanged(CRecord* filter) override;
    void OnFilterRemoved(CRecord* filter) override;
    void OnUserChanged() override;
    void UpdateFonts() override;

    // ---- IDefectCommandList -----------------------------------------------------------------------
    CDBDoc& Document() override { return *CRecordListFrame::Document(); }
    std::vector<CDefectRecord*> GetSelectedDefects() const override;
    std::vector<CDefectRecord*> GetListedDefects() const override;
    void SelectDefects(std::span<CDefectRecord* const> defects) override;
    // Lists the visible defects again from the document's table, keeping the selection and the
    // scroll position. The fill always sorts by the collection's own settings, so resort asks
    // nothing more of it.
    void Refill(bool resort) override;

    // ---- The list ---------------------------------------------------------------------------------
    std::unique_ptr<CRecordTable> NewCollection() override;
    void ReplaceRecords(CRecordTable* source) override;
    // A defect added to the project: listed when a fill would list it, the filter's relative
    // dates taken from today as a fill takes them.
    void AddRecord(CRecord* record) override;
    bool Lists(CRecord* record) const override;
    void CollectRecords(CRecordTable& source, std::vector<CRecord*>& listed) const override;
    // Whether a defect passes the filter, the own-defects limit and the group's filter (its
    // deletion mark aside).
    bool IsDefectShown(const CDefectRecord& defect) const;
    void RefilterAll();

    void OnBroadcast(int32_t code, void* data) override;
    void UpdateButtons() override;

    // ---- Filter choice ----------------------------------------------------------------------------
    // Selects the entry of filter id (0 "Not Filtered") and applies it.
    void SetFilterChoice(uint32_t filterId);
    // The user picked an entry; with Shift held the fill takes the recovery form.
    void OnFilterChoiceChanged();
    uint32_t CurrentFilterId() const { return currentFilterId_; }
    // The filter window in add-single mode, run modally; a filter it saved is chosen and applied.
    // Nothing without the right to add filters, or while one such window runs.
    void NewFilter();
    CFilterRecord* CurrentFilter() const { return currentFilter_; }

    // ---- Commands ---------------------------------------------------------------------------------
    void AddItem() override;
    void DuplicateItems() override;
    void ViewItems() override;
    void EditItems() override;
    void DeleteItems() override;
    void MergeDefects();
    // "&Defect Actions", its items enabled as their commands are now; owned by parent.
    QMenu* BuildRowMenu(QWidget* parent);

    CDefectButtonPane* Pane() const { return pane_; }
    CDefectListView* DefectView() const;

protected:
    bool OnFrameCommand(uint32_t id, platform::CCmdUI* update) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The logged-in user as the visibility rules see it.
    struct Viewer {
        bool known = false;  // false without a document: nothing is shown
        uint32_t userId = 0;
        // What the user's group lets the user see, as the web sees it too; none without a user
        // (a project without log-in), who sees every defect the filter passes.
        std::optional<DefectVisibility> group;
    };
    Viewer CurrentViewer() const;
    bool Shows(const CDefectRecord& defect, const Viewer& viewer) const;

    void FillFilterChoice();
    // Applies the filter chosen in the choice; recovery asks for the recovery form.
    void ApplyFilterChoice(bool recovery);
    void OpenDefects(RecordWindowMode mode);
    bool CanAdd() const;

    CDefectButtonPane* pane_ = nullptr;
    CFilterRecord* currentFilter_ = nullptr;
    uint32_t currentFilterId_ = 0;
    bool recoveryFill_ = false;
    bool newFilterRunning_ = false;
    // The viewer of the fill under way, worked out once for all its defects; null between fills.
    const Viewer* fillViewer_ = nullptr;
};

// The workbook: the logged-in user's to-do list. CTaskListFrame (kind 146, placement
// "TaskListPos") lists the user's own tasks and one mirror item for every defect assigned to the
// user; CTaskButtonPane (template 146) holds View, Add, Edit, Delete and the list; CTaskListView
// draws the rows with their kind and done pictures and offers the column menu 228.
//
// Mirrors. The task table makes, updates and removes mirror items (AddDefectItem,
// UpdateDefectItem, RemoveDefectItem); the workbook then lists or drops the row. A removed mirror
// is told once as a deleted 'task' record, which takes its row; nothing else is told of an item
// about to be destroyed.
//
// Deleting and duplicating work on real tasks only ("... because they are defects ..."), leave
// out those another station holds, store first and tell after.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/qt/DialogPane.h"
#include "ui/framework/lists/RecordListFrame.h"
#include "ui/framework/lists/RecordListView.h"

class CTaskRecord;

// The workbook's columns 1..7: the caption SetColumn gives.
std::string_view TaskColumnCaption(int fieldId);

class CTaskListView : public CRecordListView {
public:
    explicit CTaskListView(QWidget* parent = nullptr);

    // Done, Type, Summary, Due By, Priority; sorted by Type, then Done.
    void BuildColumns() override;
    uint32_t GetContextMenuId() const override;
    bool SetColumn(int column, int code) override;
    // The Type column's kind picture and the Done column's tick.
    bool PaintPictureCell(QPainter& painter, const QRect& cell, CRecord& record,
                          const ColumnDescriptor& column) const override;
    // The same pictures in words: "Defect" or "To do task"; "Done".
    bool PictureCellText(const CRecord& record, const ColumnDescriptor& column,
                         std::string& text) const override;
    // A done task's row.
    bool IsRowGreyed(const CRecord& record) const override;
};

class CTaskButtonPane : public platform::CDialogPane {
public:
    static constexpr int kTemplateId = 146;
    static constexpr int kViewButton = 1028;
    static constexpr int kAddButton = 1029;
    static constexpr int kEditButton = 1030;
    static constexpr int kDeleteButton = 1031;
    static constexpr int kList = 1035;

    CTaskButtonPane();
    CTaskListView* ListView() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

class CTaskListFrame : public CRecordListFrame {
public:
    static constexpr int kHelpContext = 227;
    static constexpr uint32_t kNewTaskCommand = 32795;

    explicit CTaskListFrame(QWidget* parent = nullptr);

    void Setup(CDBDoc& document, int32_t value1, int32_t value2,
               const UserListSettings* settings) override;
    void OnUserChanged() override;
    void UpdateFonts() override;
    void AddDefectTask(CRecord* defect) override;
    void UpdateDefectTask(CRecord* defect) override;
    void RemoveDefectTask(CRecord* defect) override;
    void ResortList() override;

    std::unique_ptr<CRecordTable> NewCollection() override;
    void ReplaceRecords(CRecordTable* source) override;
    bool Lists(CRecord* record) const override;
    void OnBroadcast(int32_t code, void* data) override;
    void UpdateButtons() override;

    void AddItem() override;
    void DuplicateItems() override;
    void ViewItems() override;
    void EditItems() override;
    void DeleteItems() override;

    CTaskButtonPane* Pane() const { return pane_; }
    // The listed mirror item of defect; null when none.
    CTaskRecord* FindListedDefectItem(const CRecord* defect) const;

protected:
    bool OnFrameCommand(uint32_t id, platform::CCmdUI* update) override;

private:
    // Lists the table's mirror item of defect when there is one and it is not listed yet.
    void ListDefectItem(CRecord* defect);

    CTaskButtonPane* pane_ = nullptr;
};

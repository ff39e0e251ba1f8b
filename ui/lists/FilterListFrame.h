// The filter list: the filters the logged-in user may see. Another user's private filter is
// never listed (IsFilterVisible); the list is built again from the document's filter table at
// every change of a filter and after another user logs in, and then nothing is selected.
// Deleting removes only filters of kind 1; others stay, unannounced.
#pragma once

#include "ui/framework/lists/TableListFrame.h"

const TableListSpec& FilterListSpec();

class CFilterListView : public CTableListView {
public:
    explicit CFilterListView(QWidget* parent = nullptr)
        : CTableListView(FilterListSpec(), parent) {}
};

class CFilterButtonPane : public CTableButtonPane {
public:
    explicit CFilterButtonPane(QWidget* parent = nullptr)
        : CTableButtonPane(FilterListSpec(), parent) {}
};

class CFilterListFrame : public CTableListFrame {
public:
    explicit CFilterListFrame(QWidget* parent = nullptr)
        : CTableListFrame(FilterListSpec(), parent) {}

    // False for a private filter whose owner is not the logged-in user (with nobody logged in,
    // for one whose owner is found).
    bool IsFilterVisible(CRecord* filter) const;
    bool Lists(CRecord* record) const override { return IsFilterVisible(record); }
    // Without an access control the list stays empty.
    void ReplaceRecords(CRecordTable* source) override;
    // A filter the user may not see is not added.
    void AddRecord(CRecord* record) override;
    // Built again from the document's filter table, nothing selected.
    void Refresh(bool resort) override;
    void OnUserChanged() override;

protected:
    bool Removes(CRecord* record) const override;
};

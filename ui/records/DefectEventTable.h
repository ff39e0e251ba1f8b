// CDefectEventTable: the defect window's history, one row per event under the headings
// "Action", "Date", "Who" and "Other Information", painted by the list itself (FittedTextTable).
//
//   CDefectEventTable history;
//   history.Setup(&document);
//   for (CDefectEvent* event : defect.Events()) history.AddEvent(event);
//   int row = history.GetFirstSelected();        // 1-based, 0 for none
//
// A row shows its event's type name, its date in the short form (empty when not set), the
// display name of its user as the document's user table has it (empty without a document or for
// a user the table lacks), and the event's own summary. The events belong to the defect: taking
// rows out or destroying the list frees none.
#pragma once

#include <cstdint>
#include <string>

#include "ui/records/FittedTextTable.h"

class CDBDoc;
class CDefectEvent;

class CDefectEventTable : public CFittedTextTable {
public:
    static constexpr int kControlId = 1085;

    explicit CDefectEventTable(QWidget* parent = nullptr);

    // Keeps the document and makes the four columns. Once.
    void Setup(CDBDoc* document);

    // Appends (or inserts before row, 0-based) a row showing event; answers its index.
    int AddEvent(CDefectEvent* event);
    int InsertEvent(int row, CDefectEvent* event);
    // The event of a row, 0-based; null outside the rows.
    CDefectEvent* GetEvent(int row) const;

    std::string CellText(int row, int column) const override;

protected:
    bool HasRowData(int row) const override { return GetEvent(row) != nullptr; }

private:
    CDBDoc* document_ = nullptr;
};

// CReportListView: the report list's rows: Name, Title and Type by default, sorted by Type and
// then Name, with Owner and Access offered by the header menu (227).
#pragma once

#include "ui/framework/lists/TableListFrame.h"

const TableListSpec& ReportListSpec();

class CReportListView : public CTableListView {
public:
    explicit CReportListView(QWidget* parent = nullptr)
        : CTableListView(ReportListSpec(), parent) {}
};

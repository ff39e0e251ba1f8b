// CReportService: the reports service the project document and the desktop reach through
// Services().reports. The programs install it before they make a document, so that the
// document's 'rprt' table holds report definitions (CReportTable) rather than opaque records.
//
//   CReportService reports;
//   Services().reports = &reports;       // korrinweb, kntool, knreport; tests over FakeServices
//   CDBDoc document;                     // its report table is a CReportTable
//
// New report windows open through the record windows (RecordWindowKind::kReport, add mode, no
// records, the report type as the request's value); without the record windows nothing opens.
// Release notes are not made here: the command does nothing.
#pragma once

#include "core/services/IReports.h"

class CReportService : public IReports {
public:
    // A new CReportTable of document, empty and without a store; the caller owns it.
    CRecordTable* CreateReportTable(CDBDoc& document) override;
    void OpenNewReportWindow(CDBDoc& document, ReportKind kind) override;
    // Nothing.
    void CreateReleaseNotes(CDBDoc& document) override;
};

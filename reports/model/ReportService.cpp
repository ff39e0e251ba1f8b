/*
 * Makes the project's report table and asks the record windows for a form that adds a report.
 */
#include "reports/model/ReportService.h"

#include <new>

#include "core/services/Services.h"
#include "document/DBDoc.h"
#include "reports/model/ReportTable.h"

CRecordTable* CReportService::CreateReportTable(CDBDoc& document) {
    // A failed allocation gives null, not an exception.
    return new (std::nothrow) CReportTable(&document);
}

void CReportService::OpenNewReportWindow(CDBDoc& document, ReportKind kind) {
    IRecordWindows* windows = Services().recordWindows;
    if (windows == nullptr) return;
    RecordWindowRequest request;
    request.kind = RecordWindowKind::kReport;
    request.document = &document;
    request.mode = RecordWindowMode::kAdd;
    request.position = 1;
    // The form learns the report type from this number alone, as no record is selected.
    request.value = static_cast<int32_t>(kind);
    windows->OpenRecordWindow(request);
}

void CReportService::CreateReleaseNotes(CDBDoc&) {}

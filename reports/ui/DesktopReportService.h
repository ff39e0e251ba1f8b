// CDesktopReportService: the reports service of the desktop program. It keeps the release notes
// options for as long as the program runs (they are stored nowhere else) and runs the Create
// Release Notes command with them.
//
//   CDesktopReportService reports;
//   Services().reports = &reports;          // before a project opens
#pragma once

#include "core/services/Printing.h"
#include "reports/release/ReleaseNotes.h"

class CDesktopReportService : public IReports {
public:
    // The project document keeps its stored definitions as they are read.
    CRecordTable* CreateReportTable(CDBDoc&) override { return nullptr; }
    // The report definition windows are not on the desktop yet: nothing opens.
    void OpenNewReportWindow(CDBDoc&, ReportKind) override {}
    // The dialog, then the file or the preview (ReleaseNotesDialog.h).
    void CreateReleaseNotes(CDBDoc& document) override;

    // The options of the next run: the defaults at start, then what the last run ended with.
    ReleaseNotesOptions& Options() { return options_; }

private:
    ReleaseNotesOptions options_;
};

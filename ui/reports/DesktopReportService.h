// CDesktopReportService: the reports service of the desktop program. It is the reports service
// of the definitions (CReportService) that also runs the Create Release Notes command, and keeps
// the release notes options for as long as the program runs (they are stored nowhere else).
//
//   CDesktopReportService reports;
//   Services().reports = &reports;          // before a project opens
#pragma once

#include "reports/model/ReportService.h"
#include "reports/release/ReleaseNotes.h"

class CDesktopReportService : public CReportService {
public:
    // The dialog, then the file or the preview (ReleaseNotesDialog.h).
    void CreateReleaseNotes(CDBDoc& document) override;

    // The options of the next run: the defaults at start, then what the last run ended with.
    ReleaseNotesOptions& Options() { return options_; }

private:
    ReleaseNotesOptions options_;
};

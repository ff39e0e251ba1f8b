/*
 * Forwards the command with the member options, which it updates in place.
 */
#include "ui/reports/DesktopReportService.h"

#include "ui/reports/ReleaseNotesDialog.h"

void CDesktopReportService::CreateReleaseNotes(CDBDoc& document) {
    ::CreateReleaseNotes(document, options_);
}

/*
 * Runs the free function CreateReleaseNotes on the service's own options block.
 */
#include "reports/ui/DesktopReportService.h"

#include "reports/ui/ReleaseNotesDialog.h"

void CDesktopReportService::CreateReleaseNotes(CDBDoc& document) {
    ::CreateReleaseNotes(document, options_);
}

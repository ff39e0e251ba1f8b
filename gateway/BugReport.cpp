// The public bug form: its report goes to the server without a log-in, then the site's own page
// thanks the submitter.
#include "gateway/GatewayApp.h"

void CGatewayApp::HandleReportBug(GatewayRequest& request) { SubmitBugReport(request); }

void CGatewayApp::SubmitBugReport(GatewayRequest& request) { HandleUnsupportedCommand(request); }

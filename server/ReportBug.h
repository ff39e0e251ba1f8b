// ReportBug (112): anyone's bug report from the public web form becomes a defect of the open
// project, its submitter a customer (found or made), without a log-in.
#pragma once

class CGatewaySocket;

void ReportBugCommand(CGatewaySocket& socket);  // 112

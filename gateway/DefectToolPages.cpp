// The defect list's tools: the renumber, find and merge pages and their forms, and numbering the
// checked defects.
#include <cstdint>
#include <vector>

#include "gateway/GatewayApp.h"

// Stand-ins until the tool pages are built.
void CGatewayApp::HandleRenumberDefects(GatewayRequest& request) { HandleUnsupportedCommand(request); }
void CGatewayApp::HandleFindDefects(GatewayRequest& request) { HandleUnsupportedCommand(request); }
void CGatewayApp::HandleMergeDefects(GatewayRequest& request) { HandleUnsupportedCommand(request); }

uint8_t CGatewayApp::BuildRenumberPage(GatewayRequest& request, uint32_t) {
    HandleUnsupportedCommand(request);
    return 14;
}

int CGatewayApp::BuildFindPage(GatewayRequest& request, uint32_t) {
    HandleUnsupportedCommand(request);
    return 0;
}

uint8_t CGatewayApp::ConfirmMergeSelection(GatewayRequest& request, uint32_t) {
    HandleUnsupportedCommand(request);
    return 14;
}

int CGatewayApp::BuildConfirmMergePage(GatewayRequest& request, uint32_t, const std::vector<uint32_t>&) {
    HandleUnsupportedCommand(request);
    return 0;
}

uint8_t CGatewayApp::NumberSelectedDefects(GatewayRequest& request, uint32_t) {
    HandleUnsupportedCommand(request);
    return 14;
}

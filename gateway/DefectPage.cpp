// The defect page: one defect on one of its four tabs, filled from one LoadEditDefect exchange.
#include <cstdint>

#include "gateway/GatewayApp.h"

void CGatewayApp::HandleLoadDefectPage(GatewayRequest& request) { HandleUnsupportedCommand(request); }

int CGatewayApp::BuildDefectPage(GatewayRequest& request, uint32_t /*cookie*/, uint32_t /*recordId*/,
                                 int /*subView*/, int /*reportedBy*/, int /*historyNumber*/,
                                 int /*nextCommand*/, uint8_t /*mode*/) {
    HandleUnsupportedCommand(request);
    return 0;
}

// The pages that enter and edit one event of a defect's history, and the history tab's view of one.
#include <array>
#include <cstdint>
#include <vector>

#include "gateway/GatewayApp.h"

const std::array<const char*, 13> EventTagList{{
    "ENAM", "EDAT", "NOTE", "RESO", "ESTE", "ESTD", "ESTV", "FIXV", "FIXT", "ADOC", "APLN", "VPAS", "VERS",
}};

void CGatewayApp::HandleSaveDefectAction(GatewayRequest& request) { HandleUnsupportedCommand(request); }

bool CGatewayApp::FillDefectEventView(CTcpSocket& /*socket*/, CPageTemplate& /*page*/,
                                      uint16_t /*eventType*/, bool /*display*/) {
    return false;
}

int CGatewayApp::BuildEditDefectEventPage(GatewayRequest& request, uint32_t /*cookie*/,
                                          uint32_t /*recordId*/, int /*subView*/, int /*reportedBy*/,
                                          int /*eventNumber*/, uint8_t /*mode*/, int /*nextCommand*/,
                                          uint8_t /*returnMode*/) {
    HandleUnsupportedCommand(request);
    return 0;
}

int CGatewayApp::BuildNewDefectEventPage(GatewayRequest& request, uint32_t /*cookie*/,
                                         const std::vector<uint32_t>& /*recordIds*/, int /*subView*/,
                                         int /*reportedBy*/, uint8_t /*mode*/, uint16_t /*eventType*/,
                                         int /*nextCommand*/, uint8_t /*returnMode*/) {
    HandleUnsupportedCommand(request);
    return 0;
}

wire::WireStatus CGatewayApp::SendDefectEvent(GatewayRequest& /*request*/, uint32_t /*cookie*/,
                                              uint16_t /*eventType*/,
                                              const std::vector<uint32_t>& /*recordIds*/,
                                              uint32_t /*eventNumber*/, uint8_t /*mode*/) {
    return wire::WireStatus::UnsupportedCommand;
}

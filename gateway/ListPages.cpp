// Stand-in for the list pages until they are built: the list request is made, and any answer but
// a failure shows error page 14.
#include "gateway/FieldCodecs.h"
#include "gateway/GatewayApp.h"
#include "wire/ByteStream.h"
#include "wire/ListCommands.h"
#include "wire/SessionCommands.h"

uint32_t ListTableCode(std::string_view text) {
    if (text.size() < 4) return 0;
    const uint32_t code = wire::WireFourCharCode(text.substr(0, 4));
    return wire::IsWireTableCode(code) ? code : 0;
}

void CGatewayApp::FormatListButtons(const GatewayRequest&, uint16_t, std::string& text) { text.clear(); }

int CGatewayApp::BuildRecordListPage(GatewayRequest& request, uint32_t cookie, uint32_t table,
                                     uint32_t firstRow) {
    CTcpSocket socket;
    const ConnectTarget target = request.ServerTarget();
    wire::WireStatus status = ConnectToServer(socket, target.host, target.port);
    if (status == wire::WireStatus::NoError) {
        wire::ByteSink sink;
        wire::WriteRequest(sink, wire::RecordListRequest{table, cookie, firstRow});
        socket.Send(sink.Bytes().data(), static_cast<int>(sink.Bytes().size()));
        status = ReceiveStatus(socket);
    }
    BuildErrorPage(request, static_cast<int>(status == wire::WireStatus::NoError
                                                 ? wire::WireStatus::UnsupportedCommand
                                                 : status));
    return 0;
}

int CGatewayApp::BuildDefectListPage(GatewayRequest& request, uint32_t cookie, uint32_t firstRow) {
    return BuildRecordListPage(request, cookie, wire::kDefectTableCode, firstRow);
}

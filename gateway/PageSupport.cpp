#include "gateway/PageSupport.h"

#include "gateway/FieldCodecs.h"
#include "platform/Utf8.h"

std::string CutMessage(std::string_view text) {
    return std::string(platform::CutAtCharBoundary(text, CGatewayApp::kMessageLimit));
}

std::string FormValue(const GatewayRequest& request, std::string_view name) {
    const std::string* value = CGatewayApp::FindFormValue(request.formVariables, name);
    return value != nullptr ? *value : std::string();
}

bool HasValue(const GatewayRequest& request, std::string_view name) {
    const std::string* value = CGatewayApp::FindFormValue(request.formVariables, name);
    return value != nullptr && !value->empty();
}

std::string JoinIds(const std::vector<uint32_t>& ids) {
    std::string text;
    for (const uint32_t id : ids) {
        if (!text.empty()) text += ',';
        text += std::to_string(id);
    }
    return text;
}

std::string LowerCase(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

wire::WireStatus OpenExchange(GatewayRequest& request, CTcpSocket& socket) {
    request.message.clear();
    const ConnectTarget target = request.ServerTarget();
    return ConnectToServer(socket, target.host, target.port);
}

void SendBytes(CTcpSocket& socket, const wire::ByteSink& sink) {
    const std::vector<uint8_t>& bytes = sink.Bytes();
    socket.Send(bytes.data(), static_cast<int>(bytes.size()));
}

wire::WireStatus Exchange(GatewayRequest& request, CTcpSocket& socket, const wire::ByteSink& sink) {
    request.message.clear();
    return SendAndReceiveStatus(request, socket, sink);
}

wire::WireStatus SendAndReceiveStatus(GatewayRequest& request, CTcpSocket& socket,
                                      const wire::ByteSink& sink) {
    const ConnectTarget target = request.ServerTarget();
    if (const wire::WireStatus failed = ConnectToServer(socket, target.host, target.port);
        failed != wire::WireStatus::NoError) {
        return failed;
    }
    SendBytes(socket, sink);
    return ReceiveStatus(socket);
}

wire::WireStatus ReceiveListPermissions(CTcpSocket& socket, uint16_t& mask) {
    mask = 0;
    uint8_t low = 0;
    uint8_t high = 0;
    if (!ReceiveU8(socket, low)) return wire::WireStatus::NetworkError;
    if (!ReceiveU8(socket, high)) {
        return low != 0 ? static_cast<wire::WireStatus>(low) : wire::WireStatus::NetworkError;
    }
    mask = static_cast<uint16_t>(low | (high << 8));
    return wire::WireStatus::NoError;
}

// The small pieces that the gateway's page builders and command handlers share: the numbers a
// page opens with, reading the form's variables, and the steps of an exchange with the request
// server. Internal to the gateway; the handlers themselves are declared in GatewayApp.h.
//
// An exchange is one connection. It starts by emptying the request's message, so that a failure
// shows its code's own text and never one left over from an earlier step:
//
//   CTcpSocket socket;
//   wire::ByteSink sink;
//   wire::WriteRequest(sink, wire::LoadRenumberDefectsRequest{cookie});
//   if (WireStatus status = Exchange(request, socket, sink); status != WireStatus::NoError)
//       return status;                        // 8, 9 or the server's own status
//   ReceiveU32(socket, nextNumber);           // the reply's fields follow on the same socket
//
// StatusExchange is the whole of an exchange whose reply is the status alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/GatewayApp.h"
#include "gateway/TcpSocket.h"
#include "wire/ByteStream.h"
#include "wire/DefectCommands.h"
#include "wire/WireProtocol.h"

// A status as the code of its error page.
constexpr int StatusCode(wire::WireStatus status) { return static_cast<int>(status); }

// The row a list page asks for to show the row the server remembers for the table.
inline constexpr int32_t kRememberedRow = -1;

// How the defect page opens on a defect: its first tab and reported-by entry, no event shown,
// and the defect list after it.
inline constexpr int kFirstSubView = 1;
inline constexpr int kFirstReportedBy = 1;
inline constexpr int kNoHistory = 0;
inline constexpr int kNextCommandDefects = static_cast<int>(wire::WireCommandCode::Defects);
// The defect page's modes.
inline constexpr uint8_t kAddMode = wire::kDefectModeAdd;
inline constexpr uint8_t kEditMode = wire::kDefectModeEdit;
inline constexpr uint8_t kViewMode = wire::kDefectModeView;

// A text as the request's message takes it: cut to CGatewayApp::kMessageLimit bytes at a
// character boundary.
std::string CutMessage(std::string_view text);

// The first value of a form variable; empty when there is none.
std::string FormValue(const GatewayRequest& request, std::string_view name);
// Whether the form carries the variable with a value that is not empty.
bool HasValue(const GatewayRequest& request, std::string_view name);

// The most rows a list page shows, and so the largest records-per-page a user may ask for (0
// stands for kDefaultRowsPerPage); a reply's rows beyond them are read and dropped.
inline constexpr int32_t kMaxRowsPerPage = 999;
// The most ids one selection holds: a list page's rows at most.
inline constexpr size_t kMaxSelectedIds = kMaxRowsPerPage;

// Record ids as a form or a page carries them: decimal, between commas ("5,9,12").
std::string JoinIds(const std::vector<uint32_t>& ids);

// ASCII letters made lower case; the defect word as messages use it inside a sentence.
std::string LowerCase(std::string text);

// The first step of an exchange: the message emptied, the connection made. NoError, or
// ServerUnreachable.
wire::WireStatus OpenExchange(GatewayRequest& request, CTcpSocket& socket);

// Sends what was written. The result is not looked at: a broken connection shows at the next
// receive, as a reply that does not come.
void SendBytes(CTcpSocket& socket, const wire::ByteSink& sink);

// One exchange up to its status: opens the connection (OpenExchange), sends the request's bytes
// and answers the status byte, NetworkError when it does not come. The socket stays open for
// the reply's fields.
wire::WireStatus Exchange(GatewayRequest& request, CTcpSocket& socket, const wire::ByteSink& sink);

// The same steps with the request's message left as it is, for the page builders that never
// emptied it (the defect page and the event pages).
wire::WireStatus SendAndReceiveStatus(GatewayRequest& request, CTcpSocket& socket,
                                      const wire::ByteSink& sink);

// An exchange whose reply is the status alone.
template <typename Request>
wire::WireStatus StatusExchange(GatewayRequest& request, const Request& fields) {
    wire::ByteSink sink;
    wire::WriteRequest(sink, fields);
    CTcpSocket socket;
    return Exchange(request, socket, sink);
}

// The reply of GetListPermissions, which is the mask alone without a status byte in front: two
// bytes are the mask. A server that refuses the request sends its status byte alone, so one
// byte and then the end is that status; nothing at all, or a lone 0, is a reply that did not
// come (NetworkError). The mask is 0 unless the answer is NoError.
wire::WireStatus ReceiveListPermissions(CTcpSocket& socket, uint16_t& mask);

// The defect list's tools: the renumber, find and merge pages and their forms, and numbering the
// checked defects.
//
// An id list travels as text ("5,9,12") and the server takes one only while it stays below
// kIdListLimit bytes; a longer list would reach it as nothing at all. So every list is checked
// before anything is sent: the checked rows before their renumber or merge page is made (a page
// whose list could not come back whole is never shown), and the "records" of the returning form,
// which a crafted request may fill with anything, before its exchange. A find text is held to
// the server's limit the same way. What breaks a limit is refused with error page 10 and no
// exchange.
//
// A reply field after the status byte that does not come is error page 9: no page shows a number
// or a button that the server did not send.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/LineEnds.h"
#include "gateway/FieldCodecs.h"
#include "gateway/GatewayApp.h"
#include "gateway/PageTemplate.h"
#include "gateway/TcpSocket.h"
#include "wire/ByteStream.h"
#include "wire/DefectToolCommands.h"
#include "wire/ListCommands.h"
#include "wire/SessionCommands.h"
#include "wire/WireProtocol.h"

using Code = wire::WireCommandCode;
using wire::WireStatus;

const std::array<Code, 4> DefectToolCodes{Code::ConfirmMerge, Code::LoadFind, Code::NumberDefects,
                                          Code::LoadRenumberDefects};

namespace {

// The most ids one selection holds: a list page's rows at most.
constexpr size_t kMaxSelectedIds = 999;
// The server reads an id list, and a find text, only when it is shorter than these.
constexpr size_t kIdListLimit = wire::kDefectIdListLimit;
constexpr size_t kFindTextLimit = wire::kFindTextLimit;

constexpr int32_t kRememberedRow = -1;

constexpr const char* kNoRowsToRenumber =
    "Please select one more more records by clicking the check boxes in the list before clicking "
    "the renumber button.";
constexpr const char* kNoRowsToNumber =
    "Please select one more more records by clicking the check boxes in the list before clicking "
    "the number button.";
constexpr const char* kNoRowsToMerge =
    "Please select one more more records by clicking the check boxes in the list before clicking "
    "the merge button.";

constexpr int StatusCode(WireStatus status) { return static_cast<int>(status); }

// Digits only, of a value that fits 32 bits.
bool ParseUnsigned32(std::string_view text, uint32_t& value) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t result = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        result = result * 10 + static_cast<uint64_t>(c - '0');
    }
    if (result > 0xFFFFFFFFu) return false;
    value = static_cast<uint32_t>(result);
    return true;
}

// A form's id list as the server may be given it: record ids in decimal between commas (empty
// pieces are passed over), at least one and at most kMaxSelectedIds, shorter than kIdListLimit.
bool IsSendableIdList(std::string_view text) {
    if (text.size() >= kIdListLimit) return false;
    size_t count = 0;
    while (true) {
        const size_t comma = text.find(',');
        const std::string_view piece = text.substr(0, comma);
        if (!piece.empty()) {
            uint32_t id = 0;
            if (!ParseUnsigned32(piece, id) || id == 0 || ++count > kMaxSelectedIds) return false;
        }
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return count > 0;
}

std::string JoinIds(const std::vector<uint32_t>& ids) {
    std::string text;
    for (const uint32_t id : ids) {
        if (!text.empty()) text += ',';
        text += std::to_string(id);
    }
    return text;
}

bool HasValue(const GatewayRequest& request, std::string_view name) {
    const std::string* value = CGatewayApp::FindFormValue(request.formVariables, name);
    return value != nullptr && !value->empty();
}

std::string FormValue(const GatewayRequest& request, std::string_view name) {
    const std::string* value = CGatewayApp::FindFormValue(request.formVariables, name);
    return value != nullptr ? *value : std::string();
}

// The first part of every exchange: the message emptied, the connection made.
WireStatus Open(GatewayRequest& request, CTcpSocket& socket) {
    request.message.clear();
    const ConnectTarget target = request.ServerTarget();
    return ConnectToServer(socket, target.host, target.port);
}

// Sends what was written; a broken connection shows at the next receive.
void SendBytes(CTcpSocket& socket, const wire::ByteSink& sink) {
    const std::vector<uint8_t>& bytes = sink.Bytes();
    socket.Send(bytes.data(), static_cast<int>(bytes.size()));
}

// An exchange whose reply is the status alone.
template <typename Request>
WireStatus StatusExchange(GatewayRequest& request, const Request& fields) {
    CTcpSocket socket;
    if (const WireStatus failed = Open(request, socket); failed != WireStatus::NoError) {
        return failed;
    }
    wire::ByteSink sink;
    wire::WriteRequest(sink, fields);
    SendBytes(socket, sink);
    return ReceiveStatus(socket);
}

// GetListPermissions answers with its mask alone, without a status byte; a server that refuses
// the request sends its status byte alone. So one byte and then the end is that status, and a
// reply that brings nothing, or a lone 0, is broken.
WireStatus ReceiveListPermissions(CTcpSocket& socket, uint16_t& mask) {
    mask = 0;
    uint8_t low = 0;
    uint8_t high = 0;
    if (!ReceiveU8(socket, low)) return WireStatus::NetworkError;
    if (!ReceiveU8(socket, high)) {
        return low != 0 ? static_cast<WireStatus>(low) : WireStatus::NetworkError;
    }
    mask = static_cast<uint16_t>(low | (high << 8));
    return WireStatus::NoError;
}

// The session's ListPermissionMask, asked for on its own connection.
WireStatus FetchListPermissions(GatewayRequest& request, uint32_t cookie, uint16_t& mask) {
    mask = 0;
    CTcpSocket socket;
    if (const WireStatus failed = Open(request, socket); failed != WireStatus::NoError) {
        return failed;
    }
    wire::ByteSink sink;
    wire::WriteRequest(sink, wire::GetListPermissionsRequest{cookie});
    SendBytes(socket, sink);
    return ReceiveListPermissions(socket, mask);
}

// LoadRenumberDefects: the next defect number and the session's ListPermissionMask.
WireStatus FetchRenumberData(GatewayRequest& request, uint32_t cookie, uint32_t& nextNumber,
                             uint16_t& mask) {
    nextNumber = 0;
    mask = 0;
    CTcpSocket socket;
    if (const WireStatus failed = Open(request, socket); failed != WireStatus::NoError) {
        return failed;
    }
    wire::ByteSink sink;
    wire::WriteRequest(sink, wire::LoadRenumberDefectsRequest{cookie});
    SendBytes(socket, sink);
    if (const WireStatus status = ReceiveStatus(socket); status != WireStatus::NoError) {
        return status;
    }
    if (!ReceiveU32(socket, nextNumber) || !ReceiveU16(socket, mask)) {
        nextNumber = 0;
        mask = 0;
        return WireStatus::NetworkError;
    }
    return WireStatus::NoError;
}

// The placeholders every tool page shares, in their filling order after the page's own.
void FinishToolPage(GatewayRequest& request, CPageTemplate& page, uint32_t cookie, uint16_t mask) {
    page.ReplaceText("%LSTS%", CGatewayApp::FormatListButtons(request, mask));
    page.ReplaceAll("%COOK%", FormatCookie(cookie));
    page.ReplaceAll("%CGIB%", PageText(request.gatewayUrl));
    CGatewayApp::SetPage(request, page);
}

// The merge confirmation for the ids: NoError when the page was made, else the code of the error
// page made instead.
WireStatus MakeConfirmMergePage(CGatewayApp& app, GatewayRequest& request, uint32_t cookie,
                                const std::vector<uint32_t>& ids) {
    const std::string idList = JoinIds(ids);
    if (ids.empty() || ids.size() > kMaxSelectedIds || idList.size() >= kIdListLimit) {
        app.BuildErrorPage(request, StatusCode(WireStatus::InvalidParameters));
        return WireStatus::InvalidParameters;
    }
    CPageTemplate page;
    if (!app.LoadPageTemplate(request, "knweb_confirmmerge.htm", page)) {
        return WireStatus::MissingWebPage;
    }
    uint16_t mask = 0;
    if (const WireStatus status = FetchListPermissions(request, cookie, mask);
        status != WireStatus::NoError) {
        app.BuildErrorPage(request, StatusCode(status));
        return status;
    }
    page.ReplaceText("%RLST%", idList);
    FinishToolPage(request, page, cookie, mask);
    return WireStatus::NoError;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The pages

uint8_t CGatewayApp::BuildRenumberPage(GatewayRequest& request, uint32_t cookie) {
    const std::vector<uint32_t> ids = CollectCheckedRows(request);
    if (ids.empty()) {
        request.message = kNoRowsToRenumber;
        BuildErrorPage(request, StatusCode(WireStatus::GatewayError), request.message);
        return static_cast<uint8_t>(WireStatus::GatewayError);
    }
    const std::string idList = JoinIds(ids);
    if (idList.size() >= kIdListLimit) {
        BuildErrorPage(request, StatusCode(WireStatus::InvalidParameters));
        return static_cast<uint8_t>(WireStatus::InvalidParameters);
    }
    CPageTemplate page;
    if (!LoadPageTemplate(request, "knweb_renumber.htm", page)) {
        return static_cast<uint8_t>(WireStatus::MissingWebPage);
    }
    uint32_t nextNumber = 0;
    uint16_t mask = 0;
    if (const WireStatus status = FetchRenumberData(request, cookie, nextNumber, mask);
        status != WireStatus::NoError) {
        BuildErrorPage(request, StatusCode(status));
        return static_cast<uint8_t>(status);
    }
    page.ReplaceText("%NMBR%", std::to_string(nextNumber));
    page.ReplaceText("%RLST%", idList);
    FinishToolPage(request, page, cookie, mask);
    return static_cast<uint8_t>(WireStatus::NoError);
}

int CGatewayApp::BuildFindPage(GatewayRequest& request, uint32_t cookie) {
    CPageTemplate page;
    if (!LoadPageTemplate(request, "knweb_finddefects.htm", page)) return 0;
    uint16_t mask = 0;
    if (const WireStatus status = FetchListPermissions(request, cookie, mask);
        status != WireStatus::NoError) {
        BuildErrorPage(request, StatusCode(status));
        return 0;
    }
    FinishToolPage(request, page, cookie, mask);
    return 1;
}

uint8_t CGatewayApp::ConfirmMergeSelection(GatewayRequest& request, uint32_t cookie) {
    const std::vector<uint32_t> ids = CollectCheckedRows(request);
    if (ids.empty()) {
        request.message = kNoRowsToMerge;
        BuildErrorPage(request, StatusCode(WireStatus::GatewayError), request.message);
        return static_cast<uint8_t>(WireStatus::GatewayError);
    }
    return static_cast<uint8_t>(MakeConfirmMergePage(*this, request, cookie, ids));
}

int CGatewayApp::BuildConfirmMergePage(GatewayRequest& request, uint32_t cookie,
                                       const std::vector<uint32_t>& recordIds) {
    return MakeConfirmMergePage(*this, request, cookie, recordIds) == WireStatus::NoError ? 1 : 0;
}

uint8_t CGatewayApp::NumberSelectedDefects(GatewayRequest& request, uint32_t cookie) {
    const std::vector<uint32_t> ids = CollectCheckedRows(request);
    if (ids.empty()) {
        request.message = kNoRowsToNumber;
        BuildErrorPage(request, StatusCode(WireStatus::GatewayError), request.message);
        return static_cast<uint8_t>(WireStatus::GatewayError);
    }
    const WireStatus status = StatusExchange(request, wire::NumberDefectsRequest{cookie, ids});
    if (status != WireStatus::NoError) {
        BuildErrorPage(request, StatusCode(status));
    } else {
        BuildDefectListPage(request, cookie, kRememberedRow);
    }
    return static_cast<uint8_t>(status);
}

// ---------------------------------------------------------------------------------------------
// The pages' forms

void CGatewayApp::HandleRenumberDefects(GatewayRequest& request) {
    if (!HasValue(request, "cookie") || !HasValue(request, "startnumber") ||
        !HasValue(request, "records")) {
        BuildErrorPage(request, StatusCode(WireStatus::MissingParameters));
        return;
    }
    const uint32_t cookie = ParseCookieText(FormValue(request, "cookie"));
    if (FindFormValue(request.formVariables, "OKBtn") == nullptr) {
        BuildDefectListPage(request, cookie, kRememberedRow);
        return;
    }
    const std::string records = FormValue(request, "records");
    uint32_t start = 0;
    // A start beyond 32 bits would reach the server as some other number.
    if (!IsSendableIdList(records) || !ParseUnsigned32(FormValue(request, "startnumber"), start)) {
        BuildErrorPage(request, StatusCode(WireStatus::InvalidParameters));
        return;
    }
    if (const WireStatus status =
            StatusExchange(request, wire::RenumberDefectsRequest{cookie, start, records});
        status != WireStatus::NoError) {
        BuildErrorPage(request, StatusCode(status));
        return;
    }
    BuildDefectListPage(request, cookie, kRememberedRow);
}

void CGatewayApp::HandleFindDefects(GatewayRequest& request) {
    if (!HasValue(request, "cookie") || !HasValue(request, "lookwhere")) {
        BuildErrorPage(request, StatusCode(WireStatus::MissingParameters));
        return;
    }
    const uint32_t cookie = ParseCookieText(FormValue(request, "cookie"));
    if (FindFormValue(request.formVariables, "CancelBtn") != nullptr) {
        BuildDefectListPage(request, cookie, kRememberedRow);
        return;
    }
    std::string text = FormValue(request, "lookfor");
    if (text.size() >= kFindTextLimit) {
        BuildErrorPage(request, StatusCode(WireStatus::InvalidParameters));
        return;
    }
    // Line ends go as the project stores them.
    ConvertLineEndsToCR(text);
    const auto where = static_cast<uint32_t>(ParseDecimalText(FormValue(request, "lookwhere")));
    if (const WireStatus status =
            StatusExchange(request, wire::FindDefectsRequest{cookie, where, text});
        status != WireStatus::NoError) {
        BuildErrorPage(request, StatusCode(status));
        return;
    }
    // The server shows the found defects from their first row when asked for its remembered one.
    BuildDefectListPage(request, cookie, kRememberedRow);
}

void CGatewayApp::HandleMergeDefects(GatewayRequest& request) {
    if (!HasValue(request, "cookie") || !HasValue(request, "records")) {
        BuildErrorPage(request, StatusCode(WireStatus::MissingParameters));
        return;
    }
    const uint32_t cookie = ParseCookieText(FormValue(request, "cookie"));
    if (FindFormValue(request.formVariables, "OKBtn") == nullptr) {
        BuildDefectListPage(request, cookie, kRememberedRow);
        return;
    }
    const std::string records = FormValue(request, "records");
    if (!IsSendableIdList(records)) {
        BuildErrorPage(request, StatusCode(WireStatus::InvalidParameters));
        return;
    }
    if (const WireStatus status =
            StatusExchange(request, wire::MergeDefectsRequest{cookie, records});
        status != WireStatus::NoError) {
        BuildErrorPage(request, StatusCode(status));
        return;
    }
    BuildDefectListPage(request, cookie, kRememberedRow);
}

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
#include "gateway/PageSupport.h"
#include "gateway/PageTemplate.h"
#include "gateway/TcpSocket.h"
#include "wire/ByteStream.h"
#include "wire/DefectToolMessages.h"
#include "wire/ListMessages.h"
#include "wire/SessionMessages.h"
#include "wire/WireProtocol.h"

using Code = wire::WireCommandCode;
using wire::WireStatus;

const std::array<Code, 4> DefectToolCodes{Code::ConfirmMerge, Code::LoadFind, Code::NumberDefects,
                                          Code::LoadRenumberDefects};

namespace {

// The server reads an id list, and a find text, only when it is shorter than these.
constexpr size_t kIdListLimit = wire::kDefectIdListLimit;
constexpr size_t kFindTextLimit = wire::kFindTextLimit;

// A form's id list as the server may be given it (ParseIdList, shorter than kIdListLimit). The
// text itself is sent.
bool IsSendableIdList(std::string_view text) {
    std::vector<uint32_t> ids;
    return ParseIdList(text, kIdListLimit, ids);
}

// LoadRenumberDefects: the next defect number and the session's ListPermissionMask.
WireStatus FetchRenumberData(GatewayRequest& request, uint32_t cookie, uint32_t& nextNumber,
                             uint16_t& mask) {
    nextNumber = 0;
    mask = 0;
    CTcpSocket socket;
    if (const WireStatus status =
            RequestExchange(request, socket, wire::LoadRenumberDefectsRequest{cookie});
        status != WireStatus::NoError) {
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
    PutListLinks(request, page, mask, cookie);
    CGatewayApp::SetPage(request, page);
}

// An exchange answered by the status alone, then the defect list on the row the server
// remembers; the refusal's error page instead.
template <typename Request>
WireStatus ExchangeThenList(CGatewayApp& app, GatewayRequest& request, uint32_t cookie,
                            const Request& fields) {
    const WireStatus status = StatusExchange(request, fields);
    if (!ShowFailure(app, request, status)) app.BuildDefectListPage(request, cookie, kRememberedRow);
    return status;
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
        request.message = NoRowsChecked("renumber");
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
        request.message = NoRowsChecked("merge");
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
        request.message = NoRowsChecked("number");
        BuildErrorPage(request, StatusCode(WireStatus::GatewayError), request.message);
        return static_cast<uint8_t>(WireStatus::GatewayError);
    }
    return static_cast<uint8_t>(
        ExchangeThenList(*this, request, cookie, wire::NumberDefectsRequest{cookie, ids}));
}

// ---------------------------------------------------------------------------------------------
// The pages' forms

void CGatewayApp::HandleRenumberDefects(GatewayRequest& request) {
    const auto cookie = ListFormCookie(*this, request, {"cookie", "startnumber", "records"},
                                       !HasVariable(request, "OKBtn"));
    if (!cookie) return;
    const std::string records = FormValue(request, "records");
    uint32_t start = 0;
    // A start beyond 32 bits would reach the server as some other number.
    if (!IsSendableIdList(records) || !ParseUnsigned32(FormValue(request, "startnumber"), start)) {
        BuildErrorPage(request, StatusCode(WireStatus::InvalidParameters));
        return;
    }
    ExchangeThenList(*this, request, *cookie, wire::RenumberDefectsRequest{*cookie, start, records});
}

void CGatewayApp::HandleFindDefects(GatewayRequest& request) {
    const auto cookie = ListFormCookie(*this, request, {"cookie", "lookwhere"},
                                       HasVariable(request, "CancelBtn"));
    if (!cookie) return;
    std::string text = FormValue(request, "lookfor");
    if (text.size() >= kFindTextLimit) {
        BuildErrorPage(request, StatusCode(WireStatus::InvalidParameters));
        return;
    }
    // Line ends go as the project stores them.
    ConvertLineEndsToCR(text);
    const auto where = static_cast<uint32_t>(ParseDecimalText(FormValue(request, "lookwhere")));
    // The server shows the found defects from their first row when asked for its remembered one.
    ExchangeThenList(*this, request, *cookie, wire::FindDefectsRequest{*cookie, where, text});
}

void CGatewayApp::HandleMergeDefects(GatewayRequest& request) {
    const auto cookie = ListFormCookie(*this, request, {"cookie", "records"},
                                       !HasVariable(request, "OKBtn"));
    if (!cookie) return;
    const std::string records = FormValue(request, "records");
    if (!IsSendableIdList(records)) {
        BuildErrorPage(request, StatusCode(WireStatus::InvalidParameters));
        return;
    }
    ExchangeThenList(*this, request, *cookie, wire::MergeDefectsRequest{*cookie, records});
}

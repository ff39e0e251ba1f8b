// The pages that enter and edit one event of a defect's history, the history tab's view of one,
// and SaveDefectAction, to which the event pages post.
//
// An event page is the edit page of its kind (kDefectEventTable) filled from one exchange:
// EditDefectAction for an event the defect has, AddDefectAction for a new one. Both replies end
// with the event's fields, which FillDefectEventView puts into the page for editing; the defect
// page's history tab puts the same fields into the kind's view snippet for display. The fields
// are read whole before any of them goes into a page, so a reply that breaks off leaves the page
// as it was.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/EventMessages.h"
#include "gateway/ActionButtons.h"
#include "gateway/FieldCodecs.h"
#include "gateway/GatewayApp.h"
#include "gateway/PageSupport.h"
#include "gateway/PageTemplate.h"
#include "gateway/TcpSocket.h"
#include "platform/Utf8.h"
#include "wire/ByteStream.h"
#include "wire/DefectMessages.h"
#include "wire/SessionMessages.h"
#include "wire/WireProtocol.h"

const std::array<const char*, 13> EventTagList{{
    "ENAM", "EDAT", "NOTE", "RESO", "ESTE", "ESTD", "ESTV", "FIXV", "FIXT", "ADOC", "APLN", "VPAS", "VERS",
}};

namespace {

using wire::WireStatus;
using Code = wire::WireCommandCode;

// The event types whose fields go on after the notes.
constexpr uint16_t kFixEvent = 3;
constexpr uint16_t kVerifyEvent = 4;
constexpr uint16_t kCloseEvent = 5;
constexpr uint16_t kEstimateEvent = 7;
constexpr uint16_t kReleaseEvent = 9;

// The marker around the tags of a SaveDefectAction.
constexpr std::string_view kTagMarker = "****";

// An event page's own save button; its Cancel and Close are those of the record pages.
constexpr const char* kOkButton = "<INPUT TYPE=SUBMIT NAME=OKBtn VALUE=OK>";

// A fixed-width text: the server pads it with bytes of no meaning after a zero byte, so only what
// comes before the first zero byte is the text. It is cut there before it is encoded, so that the
// padding never decides how the text's bytes are read. Cut to the page's room for a reply text.
bool ReceiveFixedText(CTcpSocket& socket, std::string& text) {
    text.clear();
    uint16_t length = 0;
    if (!ReceiveU16(socket, length)) return false;
    std::string raw;
    char chunk[4096];
    size_t left = length;
    while (left > 0) {
        const int want = static_cast<int>(left < sizeof chunk ? left : sizeof chunk);
        if (ReceiveExactly(socket, chunk, want) != want) return false;
        raw.append(chunk, static_cast<size_t>(want));
        left -= static_cast<size_t>(want);
    }
    if (const size_t zero = raw.find('\0'); zero != std::string::npos) raw.resize(zero);
    text = std::string(platform::CutAtCharBoundary(raw, kReplyTextSize - 1));
    if (!EncodeEntities(text)) text.clear();
    return true;
}

// One event's fields as they arrive, ready for a page: texts encoded, lists as option elements
// with the chosen entry's text beside them.
struct EventFieldTexts {
    std::string userOptions, userName;
    std::string date;
    std::string notes;
    std::string fixVersion, fixHours;
    std::string resolutionOptions, resolutionName;
    uint16_t affectsDocumentation = 0;
    uint16_t affectsTestPlan = 0;
    uint16_t verifyResult = 0;
    std::string estimatedEffort, estimatedDate, estimatedVersion;
    std::string releasedVersion;
};

bool ReceiveEventFields(CTcpSocket& socket, uint16_t eventType, EventFieldTexts& fields) {
    if (!ReceiveOptionList(socket, fields.userOptions, &fields.userName) ||
        !ReceiveFixedText(socket, fields.date) || !ReceiveString16Alloc(socket, fields.notes)) {
        return false;
    }
    switch (eventType) {
        case kFixEvent:
            return ReceiveFixedText(socket, fields.fixVersion) &&
                   ReceiveOptionList(socket, fields.resolutionOptions, &fields.resolutionName) &&
                   ReceiveFixedText(socket, fields.fixHours) &&
                   ReceiveU16(socket, fields.affectsDocumentation) &&
                   ReceiveU16(socket, fields.affectsTestPlan);
        case kVerifyEvent:
            return ReceiveU16(socket, fields.verifyResult);
        case kCloseEvent:
            return ReceiveOptionList(socket, fields.resolutionOptions, &fields.resolutionName);
        case kEstimateEvent:
            return ReceiveFixedText(socket, fields.estimatedEffort) &&
                   ReceiveFixedText(socket, fields.estimatedDate) &&
                   ReceiveFixedText(socket, fields.estimatedVersion);
        case kReleaseEvent:
            return ReceiveFixedText(socket, fields.releasedVersion);
        default:
            return true;
    }
}

const char* VerifyResultText(uint16_t result) {
    switch (result) {
        case 0: return "Failed verification";
        case 1: return "Passed verification";
        default: return "Passed internal verification, needs customer verification";
    }
}

void FillEventFields(CPageTemplate& page, uint16_t eventType, const EventFieldTexts& fields,
                     bool display) {
    page.ReplaceText("%ENAM%", display ? fields.userName : fields.userOptions);
    page.ReplaceText("%EDAT%", fields.date);
    page.ReplaceText("%NOTE%", display && fields.notes.empty() ? std::string("None") : fields.notes);
    switch (eventType) {
        case kFixEvent:
            page.ReplaceText("%FIXV%", fields.fixVersion);
            page.ReplaceText("%FIXT%", fields.fixHours);
            page.ReplaceText("%RESO%", display ? fields.resolutionName : fields.resolutionOptions);
            if (display) {
                page.ReplaceText("%ADOC%", fields.affectsDocumentation != 0 ? "Yes" : "No");
                page.ReplaceText("%APLN%", fields.affectsTestPlan != 0 ? "Yes" : "No");
            } else {
                page.ReplaceText("%ADOC%", Checked(fields.affectsDocumentation != 0));
                page.ReplaceText("%APLN%", Checked(fields.affectsTestPlan != 0));
            }
            break;
        case kVerifyEvent:
            if (display) {
                page.ReplaceText("%VPAS%", VerifyResultText(fields.verifyResult));
            } else {
                page.ReplaceText("%VPAS%", Checked(fields.verifyResult == 1));
                page.ReplaceText("%VFAL%", Checked(fields.verifyResult == 0));
                page.ReplaceText("%VPNV%", Checked(fields.verifyResult > 1));
            }
            break;
        case kCloseEvent:
            page.ReplaceText("%RESO%", display ? fields.resolutionName : fields.resolutionOptions);
            break;
        case kEstimateEvent:
            page.ReplaceText("%ESTE%", fields.estimatedEffort);
            page.ReplaceText("%ESTD%", fields.estimatedDate);
            page.ReplaceText("%ESTV%", fields.estimatedVersion);
            break;
        case kReleaseEvent:
            page.ReplaceText("%VERS%", fields.releasedVersion);
            break;
        default:
            break;
    }
}

void SendText(CTcpSocket& socket, std::string_view text) {
    socket.Send(text.data(), static_cast<int>(text.size()));
}


constexpr ModeTitles kEventTitles{"Add", "View", "Edit"};

// The record ids of a form's "record": each piece between "," a decimal id, in order.
std::vector<uint32_t> ParseRecordIds(std::string_view text) {
    std::vector<uint32_t> ids;
    while (true) {
        const size_t comma = text.find(',');
        ids.push_back(static_cast<uint32_t>(ParseDecimalText(text.substr(0, comma))));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return ids;
}

// What an event page carries in its hidden variables: the defects it is for, the place on the
// defect page it came from, and the page to return to.
struct EventPagePlace {
    uint32_t cookie;
    std::string records;  // the record ids, between commas
    int subView;
    int reportedBy;
    int eventNumber;  // 0 for a new event
    uint8_t mode;
    int nextCommand;
    uint8_t returnMode;
};

// The replacements every event page ends with, after the event's fields.
void FinishEventPage(const GatewayRequest& request, CPageTemplate& page, const EventPagePlace& place,
                     uint16_t permissions) {
    page.ReplaceText("%RNUM%", place.records);
    page.ReplaceText("%RIDX%", std::to_string(place.reportedBy));
    page.ReplaceText("%HIDX%", std::to_string(place.eventNumber));
    page.ReplaceText("%SUBV%", std::to_string(place.subView));
    page.ReplaceText("%MODE%", std::to_string(place.mode));
    page.ReplaceText("%NEXT%", CommandName(place.nextCommand));
    page.ReplaceText("%CMOD%", std::to_string(place.returnMode));
    page.ReplaceText("%LSTS%", CGatewayApp::FormatListButtons(request, permissions));
    if (place.mode == kViewMode) {
        page.ReplaceAll("%CLBT%", "");
        page.ReplaceAll("%OKBT%", kCloseButton);
    } else {
        page.ReplaceAll("%CLBT%", kCancelButton);
        page.ReplaceAll("%OKBT%", kOkButton);
    }
    page.ReplaceAll("%COOK%", FormatCookie(place.cookie));
    page.ReplaceAll("%CGIB%", PageText(request.gatewayUrl));
    page.ReplaceAll("%DNMS%", PageText(request.defectWord));
    page.ReplaceAll("%DNMP%", PageText(request.defectWordPlural));
}

}  // namespace

bool CGatewayApp::FillDefectEventView(CTcpSocket& socket, CPageTemplate& page, uint16_t eventType,
                                      bool display) {
    EventFieldTexts fields;
    if (!ReceiveEventFields(socket, eventType, fields)) return false;
    FillEventFields(page, eventType, fields, display);
    return true;
}

int CGatewayApp::BuildEditDefectEventPage(GatewayRequest& request, uint32_t cookie,
                                          uint32_t recordId, int subView, int reportedBy,
                                          int eventNumber, uint8_t mode, int nextCommand,
                                          uint8_t returnMode) {
    wire::EditDefectActionRequest ask;
    ask.cookie = cookie;
    ask.recordId = recordId;
    ask.reportedBy = static_cast<uint32_t>(reportedBy);
    ask.event = static_cast<uint32_t>(eventNumber);
    CTcpSocket socket;
    if (!PageExchange(*this, request, socket, ask)) return 0;
    uint16_t permissions = 0;
    uint16_t eventType = 0;
    if (!ReceiveU16(socket, permissions) || !ReceiveU16(socket, eventType)) {
        BuildErrorPage(request, StatusCode(WireStatus::NetworkError));
        return 0;
    }
    // The server answers only with the types of the table; any other reply is not one to read on.
    const DefectEventKind* kind = FindDefectEventKind(eventType);
    if (kind == nullptr) {
        BuildErrorPage(request, StatusCode(WireStatus::NetworkError));
        return 0;
    }
    CPageTemplate page;
    if (!LoadPageTemplate(request, kind->editPage, page)) return 0;

    page.ReplaceAll("%MTTL%", kEventTitles.For(mode));
    if (!FillDefectEventView(socket, page, eventType, false)) {
        BuildErrorPage(request, StatusCode(WireStatus::NetworkError));
        return 0;
    }
    FinishEventPage(request, page,
                    {cookie, std::to_string(recordId), subView, reportedBy, eventNumber, mode,
                     nextCommand, returnMode},
                    permissions);
    SetPage(request, page);
    return 1;
}

int CGatewayApp::BuildNewDefectEventPage(GatewayRequest& request, uint32_t cookie,
                                         const std::vector<uint32_t>& recordIds, int subView,
                                         int reportedBy, uint8_t mode, uint16_t eventType,
                                         int nextCommand, uint8_t returnMode) {
    // Only the kinds of the table have a page; the server refuses the others the same way.
    const DefectEventKind* kind = FindDefectEventKind(eventType);
    if (kind == nullptr) {
        BuildErrorPage(request, StatusCode(WireStatus::InvalidParameters));
        return 0;
    }
    wire::AddDefectActionRequest ask;
    ask.cookie = cookie;
    ask.eventType = eventType;
    ask.recordIds = recordIds;
    CTcpSocket socket;
    if (!PageExchange(*this, request, socket, ask)) return 0;
    uint16_t permissions = 0;
    if (!ReceiveU16(socket, permissions)) {
        BuildErrorPage(request, StatusCode(WireStatus::NetworkError));
        return 0;
    }
    CPageTemplate page;
    if (!LoadPageTemplate(request, kind->editPage, page)) return 0;

    page.ReplaceAll("%MTTL%", kEventTitles.For(mode));
    uint32_t count = 0;
    bool whole = ReceiveU32(socket, count) && count <= wire::kMaxEventRecords;
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; whole && i < count; ++i) {
        uint32_t id = 0;
        whole = ReceiveU32(socket, id);
        ids.push_back(id);
    }
    if (!whole || !FillDefectEventView(socket, page, eventType, false)) {
        BuildErrorPage(request, StatusCode(WireStatus::NetworkError));
        return 0;
    }
    FinishEventPage(request, page,
                    {cookie, JoinIds(ids), subView, reportedBy, 0, mode, nextCommand, returnMode},
                    permissions);
    SetPage(request, page);
    return 1;
}

wire::WireStatus CGatewayApp::SendDefectEvent(GatewayRequest& request, uint32_t cookie,
                                              uint16_t eventType,
                                              const std::vector<uint32_t>& recordIds,
                                              uint32_t eventNumber, uint8_t mode) {
    // From the list every checked defect is stored at once; from the defect page the event joins
    // the open defect, stored with it.
    const std::string* next = FindFormValue(request.formVariables, "NextCommand");
    const bool store = next == nullptr || LookupCommand(*next) == static_cast<int>(Code::Defects);

    CTcpSocket socket;
    if (const WireStatus failed = OpenExchange(request, socket); failed != WireStatus::NoError) {
        return failed;
    }
    wire::ByteSink head;
    head.WriteU8(static_cast<uint8_t>(Code::SaveDefectAction));
    head.WriteU32(cookie);
    head.WriteU16(eventType);
    head.WriteU32(static_cast<uint32_t>(recordIds.size()));
    for (const uint32_t id : recordIds) head.WriteU32(id);
    head.WriteU32(eventNumber);
    head.WriteU8(mode);
    head.WriteU16(store ? 1 : 0);
    SendBytes(socket, head);
    SendText(socket, kTagMarker);
    for (const char* tag : EventTagList) {
        const std::string* value = FindFormValue(request.formVariables, tag);
        if (value == nullptr) continue;
        SendText(socket, tag);
        SendString16(socket, *value);
    }
    SendText(socket, kTagMarker);
    return ReceiveStatus(socket);
}

void CGatewayApp::HandleSaveDefectAction(GatewayRequest& request) {
    if (!RequireValues(*this, request, {"cookie", "history", "record", "viewmode", "nextmode"},
                       WireStatus::InvalidParameters)) {
        return;
    }
    const uint32_t cookie = ParseCookieText(FormValue(request, "cookie"));
    const auto eventNumber = static_cast<uint32_t>(ParseDecimalText(FormValue(request, "history")));
    const std::vector<uint32_t> recordIds = ParseRecordIds(FormValue(request, "record"));
    const auto mode = static_cast<uint8_t>(ParseDecimalText(FormValue(request, "viewmode")));
    const auto returnMode = static_cast<uint8_t>(ParseDecimalText(FormValue(request, "nextmode")));

    const std::string* actionType = FindFormValue(request.formVariables, "ActionType");
    const DefectEventKind* kind = actionType == nullptr ? nullptr : FindDefectEventKindByButton(*actionType);
    if (kind == nullptr) {
        request.message = "Unknown or unspecified " + LowerCase(request.defectWord) + " action type.";
        BuildErrorPage(request, StatusCode(WireStatus::GatewayError), request.message);
        return;
    }
    // The page's type is one of the events and its record ids are never none, so the server
    // refuses the parameters for one reason alone: the date box is empty or names no day. The
    // page tells it as the desktop's event dialog of the kind does.
    if (FindFormValue(request.formVariables, "OKBtn") != nullptr &&
        ShowFailure(*this, request,
                    SendDefectEvent(request, cookie, kind->code, recordIds, eventNumber, mode),
                    EventDateMessage(kind->code))) {
        return;
    }

    const std::string* next = FindFormValue(request.formVariables, "NextCommand");
    if (next == nullptr) {
        request.message = "I've lost my way!";
        BuildErrorPage(request, StatusCode(WireStatus::GatewayError), request.message);
        return;
    }
    switch (static_cast<Code>(LookupCommand(*next))) {
        case Code::Defects: {
            int32_t from = ParseDecimalText(FormValue(request, "from"));
            if (from < 1) from = 1;
            BuildDefectListPage(request, cookie, from);
            return;
        }
        case Code::ContEditDefect: {
            if (!RequireValues(*this, request, {"reportedby", "subview"},
                               WireStatus::InvalidParameters)) {
                return;
            }
            BuildDefectPage(request, cookie, recordIds.back(),
                            ParseDecimalText(FormValue(request, "subview")),
                            ParseDecimalText(FormValue(request, "reportedby")),
                            static_cast<int>(eventNumber), static_cast<int>(Code::Defects),
                            returnMode);
            return;
        }
        default:
            // No page of this program follows; the bare page says what there is to say.
            return;
    }
}

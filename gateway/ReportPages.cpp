// The report pages: the page of one report definition (a new one, an edit or a view), the page on
// which a new report's type is chosen, the continuation of a posted report page, adding a
// definition in one exchange, and running checked definitions into a page of their HTML.
//
// A report page is one LoadEditReport exchange whose reply is read field by field while the
// template is filled, in the order the fields travel, with the snippet of the reply's report type;
// a field that does not come makes error page 9, never a page whose later fields were left empty.
// Every post of an edit page first applies the page's fields to the session's open definition
// (UpdateReport), then carries out its button. A view has nothing to apply, and a definition
// someone else holds is shown as a view, so that closing it never needs its lock.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/FieldCodecs.h"
#include "gateway/GatewayApp.h"
#include "gateway/PageSupport.h"
#include "gateway/PageTemplate.h"
#include "gateway/TcpSocket.h"
#include "wire/ByteStream.h"
#include "wire/RecordEditMessages.h"
#include "wire/ReportMessages.h"
#include "wire/SessionMessages.h"
#include "wire/WireFields.h"
#include "wire/WireProtocol.h"

const std::array<const char*, 8> DetailReportTags{{
    "NAME", "SHAR", "TTLE", "ALLI", "LIST", "WHAT", "FILT", "PGBK"}};
const std::array<const char*, 10> DistributionReportTags{{
    "NAME", "SHAR", "TTLE", "RPON", "POP1", "POP2", "POP3", "FROM", "THRU", "TOTL"}};
const std::array<const char*, 8> ListReportTags{{
    "NAME", "SHAR", "TTLE", "WHAT", "FILT", "GRID", "AVAL", "INCL"}};
const std::array<const char*, 10> TrendReportTags{{
    "NAME", "SHAR", "TTLE", "RPON", "POP1", "POP2", "PERI", "FROM", "THRU", "TOTL"}};

std::span<const char* const> ReportTags(uint16_t reportType) {
    switch (reportType) {
        case wire::kDetailReport: return DetailReportTags;
        case wire::kDistributionReport: return DistributionReportTags;
        case wire::kListReport: return ListReportTags;
        case wire::kTrendReport: return TrendReportTags;
        default: return {};
    }
}

namespace {

using wire::WireStatus;
using Code = wire::WireCommandCode;

constexpr const char* kReportPageTemplate = "knweb_editreport.htm";
constexpr const char* kNewReportTemplate = "knweb_newreport.htm";
constexpr const char* kReportWindowTemplate = "knweb_report.htm";
constexpr const char* kRunReportTemplate = "knweb_runreport.htm";

// The message of a run with no definition checked, as users of the list pages know it.
constexpr const char* kNoReportChecked =
    "Please select one more more records by clicking the check boxes in the list before clicking "
    "the run report button.";

constexpr ModeTitles kReportTitles{"Add ", "View ", "Edit "};

bool IsReportType(int64_t type) {
    return type >= wire::kDetailReport && type <= wire::kTrendReport;
}

const char* TypeTitle(uint16_t type) {
    switch (type) {
        case wire::kDetailReport: return " Detail Report";
        case wire::kDistributionReport: return " Distribution Report";
        case wire::kListReport: return " List Report";
        case wire::kTrendReport: return " Trend Report";
        default: return " Unknown Report";
    }
}

const char* TypeSnippet(uint16_t type) {
    switch (type) {
        case wire::kDetailReport: return "detailrptview.snip";
        case wire::kDistributionReport: return "distribrptview.snip";
        case wire::kListReport: return "listrptview.snip";
        default: return "trendrptview.snip";
    }
}

// The sharing box by the reply's share state. Only the owner may change the sharing: another
// user's definition carries the box hidden and ticked, so that posting the page keeps it.
constexpr const char* kSharedBox = "<INPUT TYPE=CHECKBOX VALUE=1 NAME=shar CHECKED> Share";
constexpr const char* kPrivateBox = "<INPUT TYPE=CHECKBOX VALUE=1 NAME=shar> Share";
constexpr const char* kOtherOwnerBox = "<INPUT TYPE=HIDDEN VALUE=1 NAME=shar>";

// The fields of a LoadEditReport reply after the report type, read as the page is filled.
class ReportPageFiller : private ReplyPageFiller {
public:
    struct Settings {
        uint32_t cookie;
        uint32_t recordId;
        uint8_t mode;  // the mode the page shows: a definition in use shows as a view
        uint16_t reportType;
        RecordPageHeader header;
    };

    ReportPageFiller(GatewayRequest& request, CTcpSocket& socket, CPageTemplate& page,
                     const Settings& settings)
        : ReplyPageFiller(socket, page), request_(request), s_(settings) {}

    bool Fill();

private:
    bool PutAll(const char* placeholder) { return PutText(placeholder, true); }
    bool PutSharing();
    bool PutFlag(const char* placeholder);
    // The subject list, the defects flag and, for defects, the filter select.
    bool PutSubject(bool& defects);
    bool PutFilterSelect();
    bool PutDetail();
    bool PutDistribution();
    bool PutList();
    bool PutTrend();

    GatewayRequest& request_;
    const Settings& s_;
};

bool ReportPageFiller::Fill() {
    page_.ReplaceAll("%TITL%", std::string(kReportTitles.For(s_.mode)) + TypeTitle(s_.reportType));
    PutRecordPagePlace(page_, s_.recordId, s_.mode, 0);
    page_.ReplaceText("%RTYP%", std::to_string(s_.reportType));
    // The snippet goes in before the reply's fields, which fill its placeholders too.
    page_.ReplaceText("%VIEW%",
                      ReadSnippet(request_, request_.formsDirectory + TypeSnippet(s_.reportType)));

    if (!PutAll("%NAME%") || !PutSharing() || !PutAll("%TTLE%")) return false;
    bool filled = false;
    switch (s_.reportType) {
        case wire::kDetailReport: filled = PutDetail(); break;
        case wire::kDistributionReport: filled = PutDistribution(); break;
        case wire::kListReport: filled = PutList(); break;
        default: filled = PutTrend(); break;
    }
    if (!filled) return false;

    FinishRecordPage(request_, page_, s_.header, s_.mode == kViewMode, kSaveButton, s_.cookie);
    return true;
}

bool ReportPageFiller::PutSharing() {
    uint16_t share = 0;
    if (!ReceiveU16(socket_, share)) return false;
    page_.ReplaceAll("%SHAR%", share == wire::kShareOwnShared  ? kSharedBox
                               : share == wire::kShareOwnPrivate ? kPrivateBox
                                                                 : kOtherOwnerBox);
    return true;
}

bool ReportPageFiller::PutFlag(const char* placeholder) {
    uint16_t flag = 0;
    if (!ReceiveU16(socket_, flag)) return false;
    page_.ReplaceAll(placeholder, Checked(flag != 0));
    return true;
}

// The subjects to choose from; the first "Defects" takes the project's own word for them.
bool ReportPageFiller::PutSubject(bool& defects) {
    std::string html;
    uint16_t flag = 0;
    if (!ReceiveOptionList(socket_, html) || !ReceiveU16(socket_, flag)) return false;
    static constexpr std::string_view kDefects = "Defects";
    if (const size_t at = html.find(kDefects); at != std::string::npos) {
        html.replace(at, kDefects.size(), PageText(request_.defectWordPlural));
    }
    page_.ReplaceText("%WHAT%", html);
    defects = flag != 0;
    return true;
}

bool ReportPageFiller::PutFilterSelect() {
    std::string html;
    if (!ReceiveOptionList(socket_, html)) return false;
    page_.ReplaceText("%FILT%", "Filter: <SELECT name=filt size=1>" + html + "</SELECT>");
    return true;
}

bool ReportPageFiller::PutDetail() {
    bool defects = false;
    if (!PutSubject(defects)) return false;
    if (defects) {
        if (!PutFilterSelect()) return false;
        page_.ReplaceText("%RADO%", "");
        page_.ReplaceText("%LIST%", "");
    } else {
        uint16_t allItems = 0;
        std::string kind;
        std::string items;
        if (!ReceiveU16(socket_, allItems) || !ReceiveString16(socket_, kind, kReplyTextSize) ||
            !ReceiveFlaggedOptionList(socket_, items)) {
            return false;
        }
        const bool all = allItems == 1;
        const auto radio = [&kind](char value, bool checked, std::string_view word) {
            return std::string("<input type=radio value=") + value + " name=ALLI" +
                   (checked ? " CHECKED>" : ">") + std::string(word) + " " + kind + "<br>";
        };
        page_.ReplaceText("%RADO%", radio('0', all, "All") + radio('1', !all, "Selected"));
        // The select's own options go inside it as they came, never searched for placeholders.
        page_.ReplaceText("%LIST%", "<SELECT name=LIST size=8 multiple>" + items + "</SELECT>");
        page_.ReplaceText("%FILT%", "");
    }
    return PutFlag("%PGBK%");
}

bool ReportPageFiller::PutDistribution() {
    uint16_t reportOn = 0;
    if (!ReceiveU16(socket_, reportOn)) return false;
    const int chosen = reportOn == 1 ? 1 : reportOn == 2 ? 2 : 3;
    for (int i = 1; i <= 3; ++i) {
        page_.ReplaceText("%BUT" + std::to_string(i) + "%", Checked(i == chosen));
    }
    return PutOptions("%POP1%") && PutOptions("%POP2%") && PutOptions("%POP3%") &&
           PutAll("%FROM%") && PutAll("%THRU%") && PutFlag("%TOTL%");
}

bool ReportPageFiller::PutList() {
    bool defects = false;
    if (!PutSubject(defects)) return false;
    if (defects) {
        if (!PutFilterSelect()) return false;
    } else {
        page_.ReplaceText("%FILT%", "");
    }
    uint16_t grid = 0;
    if (!ReceiveU16(socket_, grid)) return false;
    page_.ReplaceText("%GRID%", Checked(grid != 0));
    return PutFlaggedOptions("%AVAL%") && PutFlaggedOptions("%INCL%");
}

bool ReportPageFiller::PutTrend() {
    uint16_t reportOn = 0;
    if (!ReceiveU16(socket_, reportOn)) return false;
    page_.ReplaceText("%BUT1%", Checked(reportOn == 1));
    page_.ReplaceText("%BUT2%", Checked(reportOn != 1));
    return PutOptions("%POP1%") && PutOptions("%POP2%") && PutOptions("%PERI%") &&
           PutAll("%FROM%") && PutAll("%THRU%") && PutFlag("%TOTL%");
}

// What a button of the report page asks for: the command it leads to, 0 for none.
Code ChooseAction(const GatewayRequest& request) {
    Code action{0};
    if (HasVariable(request, "OKBtn")) action = Code::SaveEditReport;
    if (HasVariable(request, "CancelBtn")) action = Code::CancelEditReport;
    // The item buttons win over both; the first of them present counts.
    if (HasVariable(request, "contedit_contains")) {
        action = Code::ClearReportSelection;
    } else if (HasVariable(request, "contedit_add")) {
        action = Code::AddReportItem;
    } else if (HasVariable(request, "contedit_remove")) {
        action = Code::RemoveReportItem;
    }
    return action;
}

// Whether every value of a form variable the form carries is a decimal number of 32 bits: the
// chosen fields travel as such, and anything else is no page of this program.
bool DecimalValues(const GatewayRequest& request, std::string_view name) {
    for (const CFormVariable& variable : request.formVariables) {
        if (LowerCase(variable.name) != name) continue;
        uint32_t value = 0;
        if (!ParseUnsigned32(variable.value, value)) return false;
    }
    return true;
}

}  // namespace

wire::WireStatus CGatewayApp::SendReportUpdate(GatewayRequest& request, uint32_t cookie,
                                               uint32_t recordId, uint16_t reportType,
                                               uint8_t mode) {
    wire::UpdateReportRequest update;
    update.cookie = cookie;
    update.recordId = recordId;
    update.reportType = reportType;
    update.mode = mode;
    update.record = *FormTaggedRecord(request, ReportTags(reportType), OverlongValue::Cut, true);
    return StatusExchange(request, update);
}

int CGatewayApp::BuildReportPage(GatewayRequest& request, uint32_t cookie, uint32_t recordId,
                                 uint8_t mode, uint16_t reportType) {
    wire::ByteSink sink;
    sink.WriteU8(static_cast<uint8_t>(Code::LoadEditReport));
    wire::LoadReportRequest{cookie, recordId, mode, reportType}.Encode(sink);
    CTcpSocket socket;
    const std::optional<RecordPageHeader> header = LoadRecordPageHeader(*this, request, socket, sink);
    if (!header) return 0;
    ReportPageFiller::Settings settings{cookie, recordId, mode, 0, *header};
    // From here on the reply's type counts; one this program does not know has fields it cannot
    // read, so the reply cannot make a page.
    if (!ReceiveU16(socket, settings.reportType) || !IsReportType(settings.reportType)) {
        BuildErrorPage(request, StatusCode(WireStatus::NetworkError));
        return 0;
    }
    // A definition someone else holds can only be looked at, and its page posts as a view.
    if (settings.header.inUse) settings.mode = kViewMode;

    return FillReplyPage(*this, request, kReportPageTemplate, [&](CPageTemplate& page) {
        return ReportPageFiller(request, socket, page, settings).Fill();
    });
}

int CGatewayApp::BuildNewReportPage(GatewayRequest& request, uint32_t cookie) {
    CPageTemplate page;
    if (!LoadPageTemplate(request, kNewReportTemplate, page)) return 0;
    uint16_t mask = 0;
    if (ShowFailure(*this, request, FetchListPermissions(request, cookie, mask))) return 0;
    PutListLinks(request, page, mask, cookie);
    SetPage(request, page);
    return 1;
}

int CGatewayApp::BuildRunReportPage(GatewayRequest& request, uint32_t cookie, bool newWindow) {
    const std::vector<uint32_t> ids = CollectCheckedRows(request);
    if (ids.empty()) {
        request.message = kNoReportChecked;
        BuildErrorPage(request, StatusCode(WireStatus::GatewayError), request.message);
        return 0;
    }
    // The server runs no more at once; asking for more is no page of this program.
    if (ids.size() > wire::kRunReportLimit) {
        BuildErrorPage(request, StatusCode(WireStatus::InvalidParameters));
        return 0;
    }

    CTcpSocket socket;
    if (!PageExchange(*this, request, socket, wire::RunReportRequest{cookie, ids})) return 0;
    uint16_t mask = 0;
    if (!ReceiveU16(socket, mask)) {
        BuildErrorPage(request, StatusCode(WireStatus::NetworkError));
        return 0;
    }
    CPageTemplate page;
    if (!LoadPageTemplate(request, newWindow ? kReportWindowTemplate : kRunReportTemplate, page)) {
        return 0;
    }
    std::string html;
    if (!ReceiveString32(socket, html)) {
        BuildErrorPage(request, StatusCode(WireStatus::NetworkError));
        return 0;
    }
    PutListLinks(request, page, mask, cookie);
    // The reports' HTML goes in last, so that nothing in it is taken for a placeholder.
    page.ReplaceText("%BODY%", html);
    SetPage(request, page);
    return 1;
}

void CGatewayApp::HandleNewReportType(GatewayRequest& request) {
    if (!RequireValues(*this, request, {"cookie", "reporttype"}, WireStatus::MissingParameters)) {
        return;
    }
    const uint32_t cookie = ParseCookieText(FormValue(request, "cookie"));
    if (HasVariable(request, "CancelBtn")) {
        BuildRecordListPage(request, cookie, wire::kReportTableCode, kRememberedRow);
        return;
    }
    if (!HasVariable(request, "OKBtn")) {
        BuildErrorPage(request, StatusCode(WireStatus::InvalidParameters));
        return;
    }
    const auto type = static_cast<uint16_t>(ParseDecimalText(FormValue(request, "reporttype")));
    BuildReportPage(request, cookie, 0, kAddMode, type);
}

void CGatewayApp::HandleContEditReport(GatewayRequest& request) {
    const Code action = ChooseAction(request);
    if (!RequireValues(*this, request, {"record", "cookie", "reporttype", "viewmode"},
                       WireStatus::InvalidParameters)) {
        return;
    }
    PostedRecordPage posted;
    posted.cookie = ParseCookieText(FormValue(request, "cookie"));
    posted.recordId = static_cast<uint32_t>(ParseDecimalText(FormValue(request, "record")));
    posted.mode = static_cast<uint8_t>(ParseDecimalText(FormValue(request, "viewmode")));
    const int64_t typeNumber = ParseDecimalText(FormValue(request, "reporttype"));
    // A type without fields, or chosen fields that are no numbers, come from no page of this
    // program: nothing is sent for them.
    if (!IsReportType(typeNumber) || !DecimalValues(request, "aval") ||
        !DecimalValues(request, "incl")) {
        BuildErrorPage(request, StatusCode(WireStatus::InvalidParameters));
        return;
    }
    const auto type = static_cast<uint16_t>(typeNumber);

    // A view has nothing to keep, and may belong to someone else.
    if (posted.mode != kViewMode &&
        ShowFailure(*this, request,
                    SendReportUpdate(request, posted.cookie, posted.recordId, type, posted.mode))) {
        return;
    }

    const auto showAgain = [&] {
        BuildReportPage(request, posted.cookie, posted.recordId, posted.mode, type);
    };
    switch (action) {
        case Code::SaveEditReport:
            EndRecordEdit(*this, request, Code::SaveEditReport, posted, wire::kReportTableCode,
                          [&] { BuildReportPage(request, posted.cookie, 0, kAddMode, type); });
            return;
        case Code::CancelEditReport:
            EndRecordEdit(*this, request, Code::CancelEditReport, posted, wire::kReportTableCode);
            return;
        case Code::ClearReportSelection:
            if (ShowFailure(*this, request,
                            StatusExchange(request,
                                           wire::ClearReportSelectionRequest{posted.cookie}))) {
                return;
            }
            showAgain();
            return;
        case Code::AddReportItem:
        case Code::RemoveReportItem: {
            const char* list = action == Code::AddReportItem ? "aval" : "incl";
            const std::string* value = FindFormValue(request.formVariables, list);
            if (value == nullptr) return;  // nothing chosen: no exchange and no page
            uint32_t item = 0;
            ParseUnsigned32(*value, item);
            wire::ByteSink sink;
            sink.WriteU8(static_cast<uint8_t>(action));
            wire::ReportItemRequest{posted.cookie, type, item}.Encode(sink);
            CTcpSocket socket;
            if (ShowFailure(*this, request, Exchange(request, socket, sink))) return;
            showAgain();
            return;
        }
        default: return;  // no button: the fields went, and no page follows
    }
}

void CGatewayApp::HandleAddReport(GatewayRequest& request) {
    const std::optional<uint32_t> cookie = FormCookie(*this, request);
    if (!cookie) return;
    // The server adds detail definitions alone; the fields of another type would be lost.
    int64_t type = wire::kDetailReport;
    if (const std::string* text = FindFormValue(request.formVariables, "reporttype")) {
        type = ParseDecimalText(*text);
    }
    if (type != wire::kDetailReport) {
        BuildErrorPage(request, StatusCode(WireStatus::InvalidParameters));
        return;
    }

    wire::ByteSink sink;
    sink.WriteU8(static_cast<uint8_t>(Code::AddReport));
    wire::AddRecordRequest{
        *cookie, *FormTaggedRecord(request, DetailReportTags, OverlongValue::Cut)}.Encode(sink);
    CTcpSocket socket;
    const WireStatus status = Exchange(request, socket, sink);
    if (status == WireStatus::ServerUnreachable) {
        BuildErrorPage(request, StatusCode(status));
        return;
    }
    // Whatever the server answers, the form's fields were not taken.
    if (status != WireStatus::NoError) {
        BuildErrorPage(request, StatusCode(WireStatus::InvalidParameters));
        return;
    }
    ShowAddedPage(*this, request, kReportPageTemplate,
                  std::string(kReportTitles.add) + TypeTitle(wire::kDetailReport), *cookie);
}

void CGatewayApp::HandleRunReport2(GatewayRequest& request) {
    const std::optional<uint32_t> cookie = FormCookie(*this, request);
    if (!cookie) return;
    BuildRunReportPage(request, *cookie, true);
}

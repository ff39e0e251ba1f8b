// The defect page's form: ContEditDefect carries out its buttons, AddDefect adds a defect at once.
//
// Every button of the defect page posts the whole form. Before the button is carried out the form's
// fields go to the session's open defect (UpdateDefect), so that switching tabs, events or reports
// never loses what was typed; the gateway itself keeps nothing between requests, and the page's
// hidden variables carry the record, entry, event, tab and mode from one request to the next.
//
// Each exchange is one connection: the command byte and the request's fields go out, the status byte
// and, with status 0, the reply's fields come back.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/LineEnds.h"
#include "gateway/ActionButtons.h"
#include "gateway/FieldCodecs.h"
#include "gateway/GatewayApp.h"
#include "gateway/PageSupport.h"
#include "gateway/PageTemplate.h"
#include "gateway/TcpSocket.h"
#include "wire/ByteStream.h"
#include "wire/DefectMessages.h"
#include "wire/SessionMessages.h"
#include "wire/WireFields.h"
#include "wire/WireProtocol.h"

const std::array<const char*, 65> DefectTagTable{{
    "DNUM", "SUMM", "TYPE", "SEVR", "PRIO", "PROD", "STAT", "RESO",
    "FNDD", "FNDB", "FIXV", "DUPL", "REPR", "FNDV",
    "TCFG", "ASSD", "ASST", "FIXD", "FIXB",
    "FIXT", "DOCA", "TPLA", "VERD", "VERB",
    "COMP", "REFR", "NUMR", "DESC", "WRKH",
    "RELH", "RELV", "RELN", "WORK", "ENTD",
    "ENTB", "ESTB", "ESTD", "ESTW", "ESTE",
    "FIXN", "STEP", "MODD", "HWSW", "DSPO",
    "FNAM", "LNAM", "EMAL", "PHON",
    "MODL", "BRND", "OTYP", "OSTP", "OSVR", "CPUT", "CPUS", "RAMS",
    "ROMS", "VIDC", "HDTP", "HDSZ", "CDMD", "MDMD", "PRMD", "SCMD", "ADHW",
}};

namespace {

using wire::WireStatus;
using Code = wire::WireCommandCode;

constexpr int kNextCommandContEdit = static_cast<int>(Code::ContEditDefect);
constexpr int kHistoryTab = 2;

// What a button of the defect page asks for; the codes of the server commands they lead to where
// there is one.
enum class FormAction {
    None = 0,
    ShowReport = 100,
    AddReport = 101,
    RemoveReport = 102,
    Save = 12,
    Cancel = 13,
    EditEvent = 17,
    DeleteEvent = 18,
    NewEvent = 20,
    SwitchTab = 200,
    AddNotify = 211,
    RemoveNotify = 212,
};

// The submit buttons of the history tab and the notify tab.
struct SubmitButton {
    const char* name;
    FormAction action;
};
constexpr std::array<SubmitButton, 4> kSubmitButtons{{
    {"contedit_editdefectaction", FormAction::EditEvent},
    {"contedit_deletedefectaction", FormAction::DeleteEvent},
    {"contedit_add", FormAction::AddNotify},
    {"contedit_remove", FormAction::RemoveNotify},
}};

struct ChosenAction {
    FormAction action = FormAction::None;
    int tab = 0;             // SwitchTab
    uint16_t eventType = 0;  // NewEvent
};

// The button that was pressed. A form may carry more than one (a browser posts the submit button
// pressed by Enter besides the image clicked); the checks run from the page's main buttons to its
// smaller ones, and a later match wins.
ChosenAction ChooseAction(const GatewayRequest& request) {
    ChosenAction chosen;
    if (HasVariable(request, "OKBtn")) chosen.action = FormAction::Save;
    if (HasVariable(request, "CancelBtn")) chosen.action = FormAction::Cancel;
    for (size_t i = 0; i < kDefectPageTabs.size(); ++i) {
        if (ImageClicked(request, kDefectPageTabs[i].buttonName)) {
            chosen = {FormAction::SwitchTab, static_cast<int>(i + 1), 0};
            break;
        }
    }
    for (size_t i = 0; i < kDefectEventButtons.size(); ++i) {
        if (ImageClicked(request, kDefectEventButtons[i].inputName)) {
            chosen = {FormAction::NewEvent, 0, kDefectEventTable[i].code};
            break;
        }
    }
    if (HasVariable(request, "ChangeReportedBy")) chosen = {FormAction::ShowReport, 0, 0};
    if (ImageClicked(request, "contedit_newreport")) chosen = {FormAction::AddReport, 0, 0};
    if (ImageClicked(request, "contedit_removereport")) chosen = {FormAction::RemoveReport, 0, 0};
    for (const SubmitButton& button : kSubmitButtons) {
        if (HasVariable(request, button.name)) {
            chosen = {button.action, 0, 0};
            break;
        }
    }
    return chosen;
}

// A text as SendString16 sends it.
void WriteSentString16(wire::ByteSink& sink, std::string text) {
    ConvertLineEndsToCR(text);
    sink.WriteString16(text, kSentString16Limit);
}

// An exchange answered by the number of a reported-by entry.
template <typename Request>
WireStatus EntryExchange(GatewayRequest& request, const Request& fields, uint32_t& entry) {
    CTcpSocket socket;
    const WireStatus status = RequestExchange(request, socket, fields);
    if (status != WireStatus::NoError) return status;
    return ReceiveU32(socket, entry) ? WireStatus::NoError : WireStatus::NetworkError;
}

}  // namespace

WireStatus CGatewayApp::SendDefectUpdate(GatewayRequest& request, uint32_t cookie, uint32_t recordId,
                                         int reportedBy, uint8_t mode) {
    wire::UpdateDefectRequest update;
    update.cookie = cookie;
    update.recordId = recordId;
    update.mode = mode;
    update.table = wire::kDefectTableCode;
    update.reportedBy = static_cast<uint32_t>(reportedBy);
    update.formPage = PostedFormPage(request);
    update.record = *FormTaggedRecord(request, DefectTagTable, OverlongValue::Cut);
    return StatusExchange(request, update);
}

void CGatewayApp::HandleContEditDefect(GatewayRequest& request) {
    const ChosenAction chosen = ChooseAction(request);
    if (!RequireValues(*this, request, {"cookie", "record", "history", "subview", "viewmode"},
                       WireStatus::InvalidParameters)) {
        return;
    }
    const uint32_t cookie = ParseCookieText(FormValue(request, "cookie"));
    const auto recordId = static_cast<uint32_t>(ParseDecimalText(FormValue(request, "record")));
    const int history = ParseDecimalText(FormValue(request, "history"));
    const int subView = ParseDecimalText(FormValue(request, "subview"));
    const auto mode = static_cast<uint8_t>(ParseDecimalText(FormValue(request, "viewmode")));
    int reportedBy = 1;
    if (const std::string* entry = FindFormValue(request.formVariables, "reportedby")) {
        reportedBy = ParseDecimalText(*entry);
    }
    const int nextCommand = LookupCommand(
        HasVariable(request, "NextCommand") ? FormValue(request, "NextCommand") : "Defects");
    const bool toWorkbook = static_cast<Code>(nextCommand) == Code::Workbook;

    // A viewed page has nothing to keep, and a cancelled edit drops what it has: neither changes
    // the open defect (a view may not hold it at all).
    if (chosen.action != FormAction::Cancel && mode != kViewMode) {
        const WireStatus status = SendDefectUpdate(request, cookie, recordId, reportedBy, mode);
        if (status != WireStatus::NoError) {
            BuildErrorPage(request, StatusCode(status));
            return;
        }
    }

    // The entry that the report buttons act on: the list's selection, else the one on show.
    int chosenEntry = reportedBy;
    if (const std::string* selected = FindFormValue(request.formVariables, "rpbl")) {
        chosenEntry = ParseDecimalText(*selected);
    }

    const auto showPage = [&](int tab, int entry, int event) {
        BuildDefectPage(request, cookie, recordId, tab, entry, event, kNextCommandDefects, mode);
    };
    const auto failed = [&](WireStatus status) { return ShowFailure(*this, request, status); };

    switch (chosen.action) {
        case FormAction::Save: {
            if (failed(StatusExchange(request, wire::SaveEditDefectRequest{cookie, recordId, mode})))
                return;
            if (toWorkbook) {
                BuildRecordListPage(request, cookie, wire::kTaskTableCode, kRememberedRow);
            } else if (mode == kAddMode) {
                // A fresh page, so that the next defect can be entered at once.
                BuildDefectPage(request, cookie, 0, kFirstSubView, kFirstReportedBy, kNoHistory,
                                kNextCommandDefects, kAddMode);
            } else {
                BuildDefectListPage(request, cookie, kRememberedRow);
            }
            return;
        }
        case FormAction::Cancel: {
            if (failed(StatusExchange(request, wire::CancelEditDefectRequest{cookie, recordId, mode})))
                return;
            if (toWorkbook) {
                BuildRecordListPage(request, cookie, wire::kTaskTableCode, kRememberedRow);
            } else {
                BuildDefectListPage(request, cookie, kRememberedRow);
            }
            return;
        }
        case FormAction::SwitchTab:
            // The shown event belongs to the history tab only.
            showPage(chosen.tab, reportedBy, chosen.tab == kHistoryTab ? history : 0);
            return;
        case FormAction::NewEvent:
            BuildNewDefectEventPage(request, cookie, {recordId}, subView, reportedBy, kAddMode,
                                    chosen.eventType, kNextCommandContEdit, mode);
            return;
        case FormAction::EditEvent:
            BuildEditDefectEventPage(request, cookie, recordId, subView, reportedBy, history, mode,
                                     kNextCommandContEdit, mode);
            return;
        case FormAction::DeleteEvent: {
            const wire::DeleteDefectActionRequest remove{cookie, recordId, static_cast<uint32_t>(history)};
            if (failed(StatusExchange(request, remove))) return;
            showPage(subView, reportedBy, 0);
            return;
        }
        case FormAction::ShowReport:
            showPage(subView, chosenEntry, history);
            return;
        case FormAction::AddReport:
        case FormAction::RemoveReport: {
            uint32_t entry = 0;
            const auto selected = static_cast<uint32_t>(chosenEntry);
            const WireStatus status =
                chosen.action == FormAction::AddReport
                    ? EntryExchange(request, wire::AddReportedByRequest{cookie, recordId, selected}, entry)
                    : EntryExchange(request, wire::RemoveReportedByRequest{cookie, recordId, selected},
                                    entry);
            if (failed(status)) return;
            showPage(subView, static_cast<int>(entry), history);
            return;
        }
        case FormAction::AddNotify:
        case FormAction::RemoveNotify: {
            const char* list = chosen.action == FormAction::AddNotify ? "aval" : "ntfy";
            // Nothing chosen in the list: nothing to do, and no page.
            if (!HasVariable(request, list)) return;
            std::string ids;
            GetFormVariable(request.formVariables, list, ids, false);
            wire::ByteSink sink;
            sink.WriteU8(static_cast<uint8_t>(chosen.action == FormAction::AddNotify
                                                  ? Code::AddNotifyUsers
                                                  : Code::RemoveNotifyUsers));
            sink.WriteU32(cookie);
            WriteSentString16(sink, ids);
            CTcpSocket socket;
            if (failed(Exchange(request, socket, sink))) return;
            showPage(subView, reportedBy, history);
            return;
        }
        case FormAction::None: return;
    }
}

void CGatewayApp::HandleAddDefect(GatewayRequest& request) {
    const std::optional<uint32_t> formCookie = FormCookie(*this, request);
    if (!formCookie) return;
    const wire::AddDefectRequest add{
        *formCookie, *FormTaggedRecord(request, DefectTagTable, OverlongValue::Cut)};
    CTcpSocket socket;
    const WireStatus status = RequestExchange(request, socket, add);
    if (status == WireStatus::ServerUnreachable) {
        BuildErrorPage(request, StatusCode(status));
        return;
    }
    if (status != WireStatus::NoError) {
        BuildErrorPage(request, StatusCode(WireStatus::InvalidParameters));
        return;
    }

    CPageTemplate page;
    if (!LoadPageTemplate(request, "knweb_editdefect.htm", page)) return;
    uint32_t cookie = 0;
    if (!ReceiveU32(socket, cookie)) {
        BuildErrorPage(request, StatusCode(WireStatus::NetworkError));
        return;
    }
    // The page is the add page's template with only its title, cookie and links filled.
    page.ReplaceAll("%TITL%", "Add " + PageText(request.defectWord));
    page.ReplaceAll("%COOK%", FormatCookie(cookie));
    page.ReplaceAll("%CGIB%", PageText(request.gatewayUrl));
    SetPage(request, page);
}

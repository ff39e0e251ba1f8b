#include "server/ReportCommands.h"

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/Dates.h"
#include "core/containers/FileStream.h"
#include "core/services/IDBDoc.h"
#include "document/DBDoc.h"
#include "records/project/AccessControl.h"
#include "reports/model/DetailReportRecord.h"
#include "reports/model/DistributionReportRecord.h"
#include "reports/model/ListReportRecord.h"
#include "reports/model/ReportRecord.h"
#include "reports/model/ReportTable.h"
#include "reports/model/SubjectRecords.h"
#include "reports/model/TrendReportRecord.h"
#include "reports/view/ReportPageView.h"
#include "server/CommandSupport.h"
#include "server/GatewaySocket.h"
#include "server/ListEncoders.h"
#include "server/RecordListCommand.h"
#include "server/WebSession.h"
#include "wire/RecordEditMessages.h"
#include "wire/ReportMessages.h"
#include "wire/WireProtocol.h"

namespace {

using wire::WireCommandCode;
using wire::WireStatus;

// ---- The page's choices -------------------------------------------------------------------------

// The choices sent with ids 1 to n; a definition stores the chosen id.
constexpr std::string_view kSubjectChoices[] = {"Defects", "Users", "User Groups", "Test Configs",
                                                "Customers"};
constexpr std::string_view kDistributionStatusChoices[] = {"Open",     "Assigned", "Fixed",
                                                           "Verified", "Closed",   "Re-Opened"};
constexpr std::string_view kDistributionBreakdownChoices[] = {
    "Status",     "Type",      "Priority",  "Product", "Resolution", "Test Configuration",
    "Component", "Disposition"};
constexpr std::string_view kDistributionFieldChoices[] = {"Type", "Priority", "Product",
                                                          "Component"};
constexpr std::string_view kTrendStatusChoices[] = {"Open",          "Fixed",  "Passed Verify",
                                                    "Failed Verify", "Closed", "Re-Opened"};
constexpr std::string_view kTrendBreakdownChoices[] = {"Type", "Priority", "Resolution"};
constexpr std::string_view kTrendPeriodChoices[] = {"Days", "Weeks", "Months"};

// The kind of record a detail definition on another subject than defects chooses from, by
// subject 1 to 4.
constexpr std::string_view kDetailKindTexts[] = {"Users", "Users Groups", "Test Configs",
                                                 "Customers"};

// ---- The web field lists of a list definition -----------------------------------------------------

// A list definition offers the fields of its subject that the subject's list page offers as
// columns, by the same headings and ids.
using WebField = ListColumn;

// The subject a stored definition shows with: a stored subject outside 0..4 shows as defects.
uint16_t ShownSubject(uint16_t subject) { return subject > kLastReportSubject ? 0 : subject; }

// The table whose records a subject reports on.
uint32_t SubjectTableCode(uint16_t subject) {
    switch (static_cast<ReportSubject>(ShownSubject(subject))) {
        case ReportSubject::kUsers: return wire::kUserTableCode;
        case ReportSubject::kUserGroups: return wire::kGroupTableCode;
        case ReportSubject::kTestConfigs: return wire::kTestConfigTableCode;
        case ReportSubject::kCustomers: return wire::kCustomerTableCode;
        default: return wire::kDefectTableCode;
    }
}

std::span<const WebField> WebFields(uint16_t subject) {
    return ListColumnTable(SubjectTableCode(subject));
}

// The first field of the list with that id (a defect field may stand twice).
const WebField* FindWebField(std::span<const WebField> fields, uint32_t id) {
    for (const WebField& field : fields) {
        if (field.code == id) return &field;
    }
    return nullptr;
}

// People's list tables number their rows apart from the fields the rows show (users' row 5
// shows field 8); the other subjects' rows are their field ids. A web id names the row that
// shows that field.
bool RowsDifferFromIds(uint16_t subject) {
    const auto shown = static_cast<ReportSubject>(ShownSubject(subject));
    return shown == ReportSubject::kUsers || shown == ReportSubject::kCustomers;
}

uint32_t RowOfWebId(uint16_t subject, uint32_t id) {
    if (!RowsDifferFromIds(subject)) return id;
    for (const ListReportField& row : ListReportFields(ShownSubject(subject))) {
        if (row.fieldId == id) return row.row;
    }
    return id;
}

// The web field a stored row shows; null for a row that shows none.
const WebField* WebFieldOfRow(uint16_t subject, uint32_t row) {
    const std::span<const WebField> fields = WebFields(subject);
    if (!RowsDifferFromIds(subject)) return FindWebField(fields, row);
    for (const ListReportField& field : ListReportFields(ShownSubject(subject))) {
        if (field.row == row) return FindWebField(fields, field.fieldId);
    }
    return nullptr;
}

// ---- The open definition ----------------------------------------------------------------------

CReportTable& RequireReportTable(CDBDoc& document) {
    auto* table = dynamic_cast<CReportTable*>(document.GetTable(wire::kReportTableCode));
    if (table == nullptr) throw WireStatus::DatabaseError;
    return *table;
}

CReportRecord* OpenReport(const CWebSession& session) {
    return dynamic_cast<CReportRecord*>(session.GetOpenRecord(wire::kReportTableCode));
}

// The open definition when its id is the request's, else null.
CReportRecord* OpenReport(const CWebSession& session, uint32_t recordId) {
    CReportRecord* report = OpenReport(session);
    return report != nullptr && report->Id() == recordId ? report : nullptr;
}

// Throws unless the session may change its open definition: the lock of a stored one, the add
// right for a new one, the edit right for a stored one.
void RequireChangeable(const CWebSession& session, const CReportRecord& report) {
    RequireWritable(session, report.Id() == 0, kRightAddReports, kRightEditReports);
}

std::unique_ptr<CReportRecord> NewReport(CDBDoc& document, uint16_t type) {
    switch (type) {
        case wire::kDetailReport: return std::make_unique<CDetailReportRecord>(&document);
        case wire::kDistributionReport: return std::make_unique<CDistributionReportRecord>(&document);
        case wire::kListReport: return std::make_unique<CListReportRecord>(&document);
        case wire::kTrendReport: return std::make_unique<CTrendReportRecord>(&document);
        default: throw WireStatus::InvalidParameters;
    }
}

// ---- The Load reply -------------------------------------------------------------------------------

void WriteText(wire::ByteSink& out, std::string_view text) {
    out.WriteString16(text, wire::kReplyTextLimit);
}

std::string DateText(uint32_t date) {
    std::string text;
    FormatDate(date, false, text);
    return text;
}

uint16_t ShareState(const CReportRecord& report, const CWebSession& session) {
    if (report.GetOwnerId() != session.GetUserId()) return wire::kShareNotOwner;
    return report.GetSharing() == CSharedRecord::kSharingPrivate ? wire::kShareOwnPrivate
                                                                 : wire::kShareOwnShared;
}

// The subject choice, the defects flag and, on defects, the session's filter choice.
void SendSubject(CDBDoc& document, wire::ByteSink& out, const CWebSession& session,
                 uint16_t subject, uint32_t filterId) {
    SendStringOptions(kSubjectChoices, out, subject + 1u);
    out.WriteU16(subject == 0 ? 1 : 0);
    if (subject == 0) SendFilterOptions(document, out, session.GetUser(), filterId, session);
}

void SendDetailFields(CDBDoc& document, wire::ByteSink& out, const CWebSession& session,
                      CDetailReportRecord& report) {
    const uint16_t subject = ShownSubject(report.GetSubject());
    SendSubject(document, out, session, subject, report.GetFilterId());
    if (subject != 0) {
        out.WriteU16(report.GetAllItems() ? 1 : 0);
        WriteText(out, kDetailKindTexts[subject - 1]);
        const std::vector<uint32_t> chosen = report.GetItems();
        wire::FlaggedOptionList items;
        // Users and customers are both records of the 'user' table.
        const uint32_t tableCode = SubjectTableCode(subject);
        const uint32_t storeCode = tableCode == wire::kCustomerTableCode ? wire::kUserTableCode : tableCode;
        if (const CRecordTable* table = document.GetTable(storeCode)) {
            for (CRecord* record : LiveSubjectRecords(*table, subject)) {
                std::string name;
                record->GetName(name);
                const bool isChosen = std::find(chosen.begin(), chosen.end(), record->Id()) != chosen.end();
                items.entries.push_back({record->Id(), uint16_t(isChosen ? 1 : 0), std::move(name)});
            }
        }
        items.Encode(out);
    }
    out.WriteU16(report.GetPageBreak() ? 1 : 0);
}

// The period's dates (empty when not set) and the totals flag, which both tabular types end with.
void SendPeriodAndTotals(wire::ByteSink& out, const CReportRecord& report, bool totals) {
    WriteText(out, DateText(report.GetPeriodStart()));
    WriteText(out, DateText(report.GetPeriodEnd()));
    out.WriteU16(totals ? 1 : 0);
}

void SendDistributionFields(wire::ByteSink& out, const CDistributionReportRecord& report) {
    out.WriteU16(report.ReportOn());
    SendStringOptions(kDistributionStatusChoices, out, report.Choice1());
    SendStringOptions(kDistributionBreakdownChoices, out, report.Choice2());
    SendStringOptions(kDistributionFieldChoices, out, report.Choice3());
    SendPeriodAndTotals(out, report, report.Totals());
}

void SendTrendFields(wire::ByteSink& out, const CTrendReportRecord& report) {
    out.WriteU16(report.ReportOn());
    SendStringOptions(kTrendStatusChoices, out, report.Choice1());
    SendStringOptions(kTrendBreakdownChoices, out, report.Choice2());
    SendStringOptions(kTrendPeriodChoices, out, report.Period());
    SendPeriodAndTotals(out, report, report.Totals());
}

void SendListFields(CDBDoc& document, wire::ByteSink& out, const CWebSession& session,
                    const CListReportRecord& report) {
    const uint16_t subject = ShownSubject(report.GetSubject());
    SendSubject(document, out, session, subject, report.GetFilterId());
    out.WriteU16(report.GetGridLines() ? 1 : 0);
    const std::span<const WebField> fields = WebFields(subject);
    wire::FlaggedOptionList available;
    for (const WebField& field : fields) {
        available.entries.push_back({field.code, 0, std::string(field.heading)});
    }
    available.Encode(out);
    wire::FlaggedOptionList chosen;
    for (uint32_t row : report.GetFields()) {
        // A row that shows no web field keeps its value, with the list's first heading.
        const WebField* field = WebFieldOfRow(subject, row);
        if (field != nullptr) {
            chosen.entries.push_back({field->code, 0, std::string(field->heading)});
        } else {
            chosen.entries.push_back({row, 0, std::string(fields.front().heading)});
        }
    }
    chosen.Encode(out);
}

void SendReportPage(CDBDoc& document, wire::ByteSink& out, const CWebSession& session,
                    CReportRecord& report) {
    SendRecordPageHeader(out, session);
    out.WriteU16(static_cast<uint16_t>(report.GetType()));
    std::string text;
    report.GetName(text);
    WriteText(out, text);
    out.WriteU16(ShareState(report, session));
    report.GetTitle(text);
    WriteText(out, text);
    if (auto* detail = dynamic_cast<CDetailReportRecord*>(&report)) {
        SendDetailFields(document, out, session, *detail);
    } else if (auto* distribution = dynamic_cast<CDistributionReportRecord*>(&report)) {
        SendDistributionFields(out, *distribution);
    } else if (auto* list = dynamic_cast<CListReportRecord*>(&report)) {
        SendListFields(document, out, session, *list);
    } else if (auto* trend = dynamic_cast<CTrendReportRecord*>(&report)) {
        SendTrendFields(out, *trend);
    }
}

// A posted page: the check boxes, which a browser leaves out when cleared, start cleared.
// Somebody else's definition keeps its sharing.
void ApplyPage(CReportRecord& report, const CWebSession& session, const wire::TaggedRecord& posted) {
    const bool owner = report.GetOwnerId() == session.GetUserId();
    report.ClearFormFlags(0);
    for (const auto& field : posted.fields) report.SetFieldByCode(field.tag, PostedValue(field));
    if (!owner) report.SetSharing(report.SharingBeforeForm());
}

// AddReportItem and RemoveReportItem on a list definition: the web id's row of the subject goes
// to the end of the fields unless it is there, or leaves them.
void ChangeListField(CListReportRecord& report, uint32_t webId, bool add) {
    const uint16_t subject = ShownSubject(report.GetSubject());
    if (FindWebField(WebFields(subject), webId) == nullptr) return;
    const uint32_t row = RowOfWebId(subject, webId);
    std::vector<uint32_t> fields = report.GetFields();
    const auto at = std::find(fields.begin(), fields.end(), row);
    if (add && at == fields.end()) {
        fields.push_back(row);
    } else if (!add && at != fields.end()) {
        fields.erase(at);
    } else {
        return;
    }
    report.SetFields(fields);
}

}  // namespace

void LoadReportCommand(CGatewaySocket& socket) {
    wire::LoadReportRequest request;
    CWebSession& session = ReceiveWholeRequest(socket, request);
    CDBDoc& document = session.Document();

    CReportRecord* report = nullptr;
    if (request.recordId == 0) {
        RequireRight(session, kRightAddReports);
        report = OpenReport(session, 0);
        if (report == nullptr) {
            std::unique_ptr<CReportRecord> made = NewReport(document, request.reportType);
            made->SetOwnerId(session.GetUserId());
            report = made.release();
            session.SetOpenRecord(wire::kReportTableCode, report);  // the session's from here
        }
    } else {
        RequireViewOrEditRight(session, kRightViewReports, kRightEditReports);
        auto* found = dynamic_cast<CReportRecord*>(RequireReportTable(document).FindById(request.recordId));
        if (found == nullptr || !found->IsOpenTo(session.GetUserId())) throw WireStatus::RecordNotFound;
        report = found;
        OpenForEditing(session, wire::kReportTableCode, report);
    }
    socket.SendStatus(WireStatus::NoError);
    SendReportPage(document, socket.Reply(), session, *report);
}

void UpdateReportCommand(CGatewaySocket& socket) {
    wire::UpdateReportRequest request;
    CWebSession& session = ReceiveCheckedRequest(socket, request);
    CReportRecord* report = OpenReport(session, request.recordId);
    if (report == nullptr) throw WireStatus::OtherError;
    RequireChangeable(session, *report);
    // A record that did not open with its marker carries no field; clearing the check boxes for
    // it would change the definition with nothing posted.
    if (request.record.opened) ApplyPage(*report, session, request.record);
    socket.SendStatus(WireStatus::NoError);
}

void ReportItemCommand(CGatewaySocket& socket) {
    const auto code = static_cast<WireCommandCode>(socket.Code());
    CReportRecord* report = nullptr;
    uint32_t value = 0;
    CWebSession* session = nullptr;
    if (code == WireCommandCode::ClearReportSelection) {
        wire::ClearReportSelectionRequest request;
        session = &ReceiveWholeRequest(socket, request);
        report = OpenReport(*session);
        if (report == nullptr) throw WireStatus::RecordNotFound;
    } else {
        wire::ReportItemRequest request;
        session = &ReceiveWholeRequest(socket, request);
        report = OpenReport(*session);
        if (report == nullptr) throw WireStatus::OtherError;
        value = request.value;
    }
    RequireChangeable(*session, *report);
    // The open definition's own class decides, whatever type the request names.
    auto* list = dynamic_cast<CListReportRecord*>(report);
    if (code == WireCommandCode::ClearReportSelection) {
        if (auto* detail = dynamic_cast<CDetailReportRecord*>(report)) detail->ClearSelection();
        if (list != nullptr) list->ClearFields();
    } else if (list != nullptr) {
        ChangeListField(*list, value, code == WireCommandCode::AddReportItem);
    }
    socket.SendStatus(WireStatus::NoError);
}

void SaveOrCancelReportCommand(CGatewaySocket& socket) {
    const bool save = socket.Code() == uint8_t(WireCommandCode::SaveEditReport);
    wire::RecordEditRequest request;
    CWebSession& session = ReceiveWholeRequest(socket, request);
    CDBDoc& document = session.Document();

    CReportRecord* report = OpenReport(session, request.recordId);
    if (report == nullptr) throw WireStatus::RecordNotFound;
    if (!save) {
        // A new definition is destroyed; a stored one is read again only where this session
        // held it, so that another holder's edit survives.
        CloseOpenRecord(socket, session);
        return;
    }
    const bool isNew = report->Id() == 0;
    if (!isNew && !report->IsOpenTo(session.GetUserId())) throw WireStatus::RecordNotFound;
    RequireChangeable(session, *report);

    // A failure leaves the definition open with its edits, so that the page can be saved again.
    CReportTable& table = RequireReportTable(document);
    if (isNew) {
        report->SetAddedTime(Now(document));
        RequireStored(table.AddRecord(report));
        document.NotifyReportAdded(report);
    } else {
        RequireStored(table.UpdateRecord(report));
        document.NotifyReportChanged(report, true);
        document.PostRecordChange(kRecordChangedMessage, wire::kReportTableCode, report->Id());
    }
    CloseOpenRecord(socket, session);
}

void RunReportCommand(CGatewaySocket& socket) {
    wire::RunReportRequest request;
    CWebSession& session = ReceiveCheckedRequest(socket, request);
    RequireRight(session, kRightRunReports);
    CDBDoc& document = session.Document();
    CRecordTable* table = document.GetTable(wire::kReportTableCode);

    std::vector<CReportRecord*> reports;
    for (uint32_t id : request.ids) {
        if (id == 0 || table == nullptr) continue;
        auto* report = dynamic_cast<CReportRecord*>(table->FindById(id));
        if (report != nullptr && report->IsOpenTo(session.GetUserId())) reports.push_back(report);
    }

    CMemoryFile html;
    {
        CViewerScope viewer(document, [&session](int16_t right) { return session.HasRight(right); });
        for (CReportRecord* report : reports) {
            std::unique_ptr<CReportPageView> view = report->CreateReportView(session.GetUserId());
            if (view != nullptr) view->WriteHtml(html);
        }
    }
    wire::RunReportReply reply;
    reply.listPermissions = ListPermissionMask(session);
    const std::vector<unsigned char> bytes = html.TakeData();
    reply.html.assign(bytes.begin(), bytes.end());
    socket.SendStatus(wire::WireStatus::NoError);
    reply.Encode(socket.Reply());
}

void AddReportCommand(CGatewaySocket& socket) {
    wire::AddRecordRequest request;
    CWebSession& session = ReceiveCheckedRequest(socket, request);
    RequireRight(session, kRightAddReports);
    if (!request.record.opened) {
        socket.SendStatus(wire::WireStatus::NoError);
        return;
    }
    CDBDoc& document = session.Document();
    CReportTable& table = RequireReportTable(document);
    auto report = std::make_unique<CDetailReportRecord>(&document);
    report->SetOwnerId(session.GetUserId());
    // The sharing box is a check box, which a browser leaves out when it is cleared.
    report->ClearFormFlags(0);
    for (const auto& field : request.record.fields) {
        report->SetFieldByCode(field.tag, PostedValue(field));
    }
    report->SetAddedTime(Now(document));
    RequireStored(table.AddRecord(report.get()));
    CRecord* added = report.release();  // the table's from here
    document.NotifyReportAdded(added);
    socket.SendStatus(wire::WireStatus::NoError);
}

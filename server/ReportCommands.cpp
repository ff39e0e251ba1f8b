#include "server/ReportCommands.h"

#include <string>
#include <vector>

#include "app/document/DBDoc.h"
#include "core/containers/FileStream.h"
#include "records/project/AccessControl.h"
#include "reports/model/DetailReportRecord.h"
#include "reports/model/ReportRecord.h"
#include "reports/model/ReportTable.h"
#include "reports/view/ReportPageView.h"
#include "server/CommandSupport.h"
#include "server/GatewaySocket.h"
#include "server/ListEncoders.h"
#include "server/WebSession.h"
#include "wire/RecordEditCommands.h"
#include "wire/ReportCommands.h"
#include "wire/WireProtocol.h"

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
    auto* table = dynamic_cast<CReportTable*>(document.GetTable(wire::kReportTableCode));
    if (table == nullptr) throw wire::WireStatus::DatabaseError;
    auto report = std::make_unique<CDetailReportRecord>(&document);
    report->SetOwnerId(session.GetUserId());
    // The sharing box is a check box, which a browser leaves out when it is cleared.
    report->ClearFormFlags(0);
    for (const auto& field : request.record.fields) {
        report->SetFieldByCode(field.tag, PostedValue(field));
    }
    report->SetAddedTime(Now(document));
    RequireStored(table->AddRecord(report.get()));
    CRecord* added = report.release();  // the table's from here
    document.NotifyReportAdded(added);
    socket.SendStatus(wire::WireStatus::NoError);
}

/*
 * Turns a command byte received on an accepted connection into a call of the matching command
 * function. ServeGatewayConnection sets the time limits and reads the byte; HandleGatewayRequest
 * looks the command up, runs it inside a CRequestScope and turns a thrown status into the reply.
 * Mail noted along the way is delivered once the connection is closed. The port and the mail flag
 * are plain file-level variables without a lock, so the code depends on requests being served one
 * after another on one thread.
 */
#include "server/GatewayConnection.h"

#include <array>

#include "core/services/IMailExchange.h"
#include "core/services/Services.h"
#include "core/services/Shell.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "platform/PromptService.h"
#include "server/BulkCommands.h"
#include "server/ColumnCommands.h"
#include "server/DefectEditCommands.h"
#include "server/DefectEventCommands.h"
#include "server/DefectPageData.h"
#include "server/DefectTools.h"
#include "server/FilterCommands.h"
#include "server/GatewaySocket.h"
#include "server/GroupPageData.h"
#include "server/RecordEditCommands.h"
#include "server/RecordListCommand.h"
#include "server/ReportBug.h"
#include "server/ReportCommands.h"
#include "server/SessionCommands.h"
#include "server/ToDoCommands.h"
#include "wire/WireProtocol.h"

CRequestScope::CRequestScope(CRecordStore* store) : store_(store) {
    if (store_ != nullptr) {
        // Must be read before the new limit is set: in the other order 300 would be saved as the
        // old limit and would stay in force after the request.
        savedWaitLimit_ = store_->WaitLimit();
        store_->SetWaitLimit(kRequestWaitLimitTicks);
    }
}

// Also runs when an exception leaves HandleGatewayRequest, where the scope is a local. The store
// is used again here, so it has to outlive the scope.
CRequestScope::~CRequestScope() {
    if (store_ != nullptr) store_->SetWaitLimit(savedWaitLimit_);
}

namespace {

// Several codes may share one function, as LoadAddFilter and LoadEditFilter share
// LoadFilterCommand. A function receives only the socket, which is constructed with the request's
// code.
struct GatewayCommandEntry {
    wire::WireCommandCode code;
    GatewayCommand command;
};

// The commands the server serves. A command family adds its rows here.
constexpr GatewayCommandEntry kGatewayCommands[] = {
    {wire::WireCommandCode::Login, &LoginCommand},
    {wire::WireCommandCode::DefectStatus, &DefectStatusCommand},
    {wire::WireCommandCode::UseFilter, &UseFilterCommand},
    {wire::WireCommandCode::Logout, &LogoutCommand},
    {wire::WireCommandCode::DefectIDToRecordID, &DefectIDToRecordIDCommand},
    {wire::WireCommandCode::LoadEditPrefs, &LoadEditPrefsCommand},
    {wire::WireCommandCode::SaveEditPrefs, &SaveEditPrefsCommand},
    {wire::WireCommandCode::GetListPermissions, &GetListPermissionsCommand},
    {wire::WireCommandCode::Defects, &DefectsCommand},
    {wire::WireCommandCode::RecordList, &RecordListCommand},
    {wire::WireCommandCode::LoadEditColHead, &LoadEditColHeadCommand},
    {wire::WireCommandCode::SaveColumnHeadings, &SaveColumnHeadingsCommand},
    {wire::WireCommandCode::SortOnColumn, &SortOnColumnCommand},
    {wire::WireCommandCode::LoadAddDefect, &LoadEditDefectCommand},
    {wire::WireCommandCode::LoadEditDefect, &LoadEditDefectCommand},
    {wire::WireCommandCode::AddDefect, &AddDefectCommand},
    {wire::WireCommandCode::SaveEditDefect, &SaveEditDefectCommand},
    {wire::WireCommandCode::CancelEditDefect, &CancelEditDefectCommand},
    {wire::WireCommandCode::UpdateDefect, &UpdateDefectCommand},
    {wire::WireCommandCode::AddReportedBy, &AddReportedByCommand},
    {wire::WireCommandCode::RemoveReportedBy, &RemoveReportedByCommand},
    {wire::WireCommandCode::EditDefectAction, &EditDefectActionCommand},
    {wire::WireCommandCode::DeleteDefectAction, &DeleteDefectActionCommand},
    {wire::WireCommandCode::SaveDefectAction, &SaveDefectActionCommand},
    {wire::WireCommandCode::AddDefectAction, &AddDefectActionCommand},
    {wire::WireCommandCode::AddNotifyUsers, &AddNotifyUsersCommand},
    {wire::WireCommandCode::RemoveNotifyUsers, &RemoveNotifyUsersCommand},
    {wire::WireCommandCode::ReportBug, &ReportBugCommand},
    {wire::WireCommandCode::DeleteRecords, &DeleteRecordsCommand},
    {wire::WireCommandCode::DuplicateRecords, &DuplicateRecordsCommand},
    {wire::WireCommandCode::MakeCustomersFromUsers, &MakeCustomersFromUsersCommand},
    {wire::WireCommandCode::MakeUsersFromCustomers, &MakeUsersFromCustomersCommand},
    {wire::WireCommandCode::LoadRenumberDefects, &LoadRenumberDefectsCommand},
    {wire::WireCommandCode::NumberDefects, &NumberDefectsCommand},
    {wire::WireCommandCode::RenumberDefects, &RenumberDefectsCommand},
    {wire::WireCommandCode::FindDefects, &FindDefectsCommand},
    {wire::WireCommandCode::MergeDefects, &MergeDefectsCommand},
    {wire::WireCommandCode::LoadAddFilter, &LoadFilterCommand},
    {wire::WireCommandCode::LoadEditFilter, &LoadFilterCommand},
    {wire::WireCommandCode::SaveEditFilter, &SaveOrCancelFilterCommand},
    {wire::WireCommandCode::CancelEditFilter, &SaveOrCancelFilterCommand},
    {wire::WireCommandCode::UpdateFilter, &UpdateFilterCommand},
    {wire::WireCommandCode::AddFilter, &AddFilterCommand},
    {wire::WireCommandCode::LoadAddUser, &LoadRecordCommand},
    {wire::WireCommandCode::LoadEditUser, &LoadRecordCommand},
    {wire::WireCommandCode::LoadAddCust, &LoadRecordCommand},
    {wire::WireCommandCode::LoadEditCust, &LoadRecordCommand},
    {wire::WireCommandCode::LoadAddConfig, &LoadRecordCommand},
    {wire::WireCommandCode::LoadEditConfig, &LoadRecordCommand},
    {wire::WireCommandCode::LoadAddGroup, &LoadRecordCommand},
    {wire::WireCommandCode::LoadEditGroup, &LoadRecordCommand},
    {wire::WireCommandCode::SaveEditUser, &SaveOrCancelRecordCommand},
    {wire::WireCommandCode::CancelEditUser, &SaveOrCancelRecordCommand},
    {wire::WireCommandCode::SaveEditCust, &SaveOrCancelRecordCommand},
    {wire::WireCommandCode::CancelEditCust, &SaveOrCancelRecordCommand},
    {wire::WireCommandCode::SaveEditConfig, &SaveOrCancelRecordCommand},
    {wire::WireCommandCode::CancelEditConfig, &SaveOrCancelRecordCommand},
    {wire::WireCommandCode::SaveEditGroup, &SaveOrCancelRecordCommand},
    {wire::WireCommandCode::CancelEditGroup, &SaveOrCancelRecordCommand},
    {wire::WireCommandCode::UpdateRecord, &UpdateRecordCommand},
    {wire::WireCommandCode::AddUser, &AddRecordCommand},
    {wire::WireCommandCode::AddCust, &AddRecordCommand},
    {wire::WireCommandCode::AddConfig, &AddRecordCommand},
    {wire::WireCommandCode::AddGroup, &AddRecordCommand},
    {wire::WireCommandCode::AddGroupMembers, &AddGroupMembersCommand},
    {wire::WireCommandCode::RemoveGroupMembers, &RemoveGroupMembersCommand},
    {wire::WireCommandCode::LoadAddToDo, &LoadToDoCommand},
    {wire::WireCommandCode::LoadEditToDo, &LoadToDoCommand},
    {wire::WireCommandCode::SaveEditToDo, &SaveOrCancelToDoCommand},
    {wire::WireCommandCode::CancelEditToDo, &SaveOrCancelToDoCommand},
    {wire::WireCommandCode::AddToDo, &AddToDoCommand},
    {wire::WireCommandCode::LoadAddReport, &LoadReportCommand},
    {wire::WireCommandCode::LoadEditReport, &LoadReportCommand},
    {wire::WireCommandCode::SaveEditReport, &SaveOrCancelReportCommand},
    {wire::WireCommandCode::CancelEditReport, &SaveOrCancelReportCommand},
    {wire::WireCommandCode::UpdateReport, &UpdateReportCommand},
    {wire::WireCommandCode::ClearReportSelection, &ReportItemCommand},
    {wire::WireCommandCode::AddReportItem, &ReportItemCommand},
    {wire::WireCommandCode::RemoveReportItem, &ReportItemCommand},
    {wire::WireCommandCode::RunReport, &RunReportCommand},
    {wire::WireCommandCode::AddReport, &AddReportCommand},
};

// Spreads the rows over one slot for each value a byte can have, so a lookup is a plain index. The
// empty braces make each slot null first, which is how a code without a row is recognised later.
// Two rows with the same code would not be reported; the later one would win.
std::array<GatewayCommand, 256> BuildDispatchTable() {
    std::array<GatewayCommand, 256> table{};
    for (const GatewayCommandEntry& entry : kGatewayCommands) {
        const uint8_t code = static_cast<uint8_t>(entry.code);
        // A row alone does not make a command reachable: its code must also pass
        // wire::IsServedCode, or the slot stays null.
        if (wire::IsServedCode(code)) table[code] = entry.command;
    }
    return table;
}

// Asks the shell at each call instead of keeping the pointer, so a project opened or closed
// between two requests is noticed. Callers get null both for no shell and for no project.
CDBDoc* OpenProject() {
    IShell* shell = Services().shell;
    return shell != nullptr ? shell->GetOpenProject() : nullptr;
}

// Set once listening has succeeded. Closing the listener does not reset it, so the last port
// remains readable.
uint16_t gatewayPort = 0;
// Whether the request being served queued mail.
bool mailQueued = false;

}  // namespace

uint16_t GatewayPort() { return gatewayPort; }
void SetGatewayPort(uint16_t port) { gatewayPort = port; }

// Throws the status value itself, which the handler in HandleGatewayRequest catches and sends, so
// a command can call this without checking anything.
CDBDoc& RequireOpenProject() {
    CDBDoc* project = OpenProject();
    if (project == nullptr) throw wire::WireStatus::DatabaseNotOpen;
    return *project;
}

GatewayCommand FindGatewayCommand(uint8_t code) {
    // Built on the first call and kept for the life of the program. A uint8_t cannot exceed 255,
    // so the index needs no range check.
    static const std::array<GatewayCommand, 256> table = BuildDispatchTable();
    return table[code];
}

void HandleGatewayRequest(platform::TcpConnection& connection, uint8_t code) {
    const GatewayCommand command = FindGatewayCommand(code);
    if (command == nullptr) return;
    CDBDoc* project = OpenProject();
    // Declared before the socket and outside the try block, so the limits still apply while a
    // failure status is sent and during the final flush. With no project open the command runs all
    // the same and reports that itself through RequireOpenProject.
    CRequestScope scope(project != nullptr ? project->GetRecordStore() : nullptr);
    CGatewaySocket socket(connection, code);
    try {
        command(socket);
    } catch (wire::WireStatus status) {
        // A status has to be the whole reply, so whatever the command has already written is
        // dropped first. If that is no longer possible, the request ends here without a status or
        // a flush.
        if (status == wire::WireStatus::NetworkError || !socket.DiscardReply()) return;
        socket.SendStatus(status);
    }
    socket.Flush();
}

// Takes effect only under ServeGatewayConnection, which clears the flag at the start and reads it
// at the end. Calling it repeatedly in one request changes nothing more.
void NoteMailQueued() { mailQueued = true; }

void ServeGatewayConnection(platform::TcpConnection& connection) noexcept {
    mailQueued = false;
    try {
        connection.SetWaitTimeout(kGatewayWaitTimeout);
        // The wait timeout starts afresh with each wait, while the deadline is a fixed moment. A
        // peer sending a byte every 1.5 seconds passes each 2000 ms wait, but its seventh byte, at
        // 10.5 seconds, falls past the 10000 ms limit.
        connection.SetDeadline(platform::TcpConnection::Clock::now() + kGatewayRequestLimit);
        uint8_t code = 0;
        if (!connection.Receive(&code, 1)) return;
        HandleGatewayRequest(connection, code);
    } catch (...) {
        // Whatever escaped the command: the request ends without another byte, the server goes on.
    }
    // Reached after a failed command too, so mail noted before the failure is still delivered.
    if (!mailQueued) return;
    mailQueued = false;
    connection.Close();
    try {
        // Nobody sits at the desktop for a request: a mail failure must not hold the server with
        // a prompt.
        platform::NonInteractiveScope nonInteractive;
        // The request's CRequestScope has ended by now, hence the separate prompt scope here; the
        // store's usual wait limit is back in force.
        if (IMailExchange* mail = Services().mail) mail->DeliverQueuedMail();
    } catch (...) {
        // A mail failure is the mail layer's to report; the request was answered.
    }
}

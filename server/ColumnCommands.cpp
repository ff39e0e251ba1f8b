/*
 * Answers the requests that read, replace and re-sort the columns of one of the session user's
 * lists. Each handler makes its checks first, so a refusal thrown as a wire status leaves the
 * settings untouched. The two that change something take a ListSettingsSnapshot, change the
 * settings through the session and pass both to StoreListSettings. That call either puts the old
 * settings back and throws, or publishes the change, so status 0 goes out only after the user
 * record is stored.
 */
#include "server/ColumnCommands.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/services/IDBDoc.h"
#include "document/DBDoc.h"
#include "records/defects/SerializableArray.h"
#include "records/project/UserRecord.h"
#include "server/CommandRights.h"
#include "server/GatewayConnection.h"
#include "server/GatewaySocket.h"
#include "server/ListEncoders.h"
#include "server/RecordListCommand.h"
#include "server/WebLogin.h"
#include "server/WebSession.h"
#include "wire/ListMessages.h"
#include "wire/WireProtocol.h"

namespace {

constexpr uint32_t kUserTable = wire::kUserTableCode;

// The list settings of one table as the user record holds them, to put back when storing the
// changed ones fails.
class ListSettingsSnapshot {
public:
    // Copies the settings at construction, so it must be built before the first setter runs. It
    // keeps a reference to the user record, which has to outlive it.
    ListSettingsSnapshot(CUserRecord& user, uint32_t tableCode)
        : user_(user),
          tableCode_(tableCode),
          columns_(4),
          sortColumn_(user.GetSortColumn(tableCode)),
          secondarySortColumn_(user.GetSecondarySortColumn(tableCode)),
          sortDirection_(user.GetSortDirection(tableCode)) {
        // A user record may have no column list for the table; then there is nothing to copy, and
        // Restore checks for null in the same way.
        if (const CSerializableArray* columns = user.GetColumnList(tableCode)) {
            columns_.CopyFrom(*columns);
        }
    }

    // Puts the settings back in the record in memory only and stores nothing. The values go
    // through the record's own setters, in the same form the constructor read them.
    void Restore() {
        if (CSerializableArray* columns = user_.GetColumnList(tableCode_)) {
            columns->CopyFrom(columns_);
        }
        user_.SetSortColumn(tableCode_, sortColumn_);
        user_.SetSecondarySortColumn(tableCode_, secondarySortColumn_);
        user_.SetSortDirection(tableCode_, sortDirection_);
    }

private:
    CUserRecord& user_;
    uint32_t tableCode_;
    CSerializableArray columns_;
    int16_t sortColumn_;
    int16_t secondarySortColumn_;
    int16_t sortDirection_;
};

// Stores the session user's record with the changed settings of the table: on failure puts the
// settings back and answers 11; once stored, tells the other stations and rebuilds the session's
// list of the table in the new order.
void StoreListSettings(CDBDoc& document, CWebSession& session, ListSettingsSnapshot& snapshot,
                       uint32_t tableCode) {
    // The posting and the rebuild below must wait for this to succeed, or other stations would be
    // told of settings that were never stored.
    if (!session.SaveUserRecord()) {
        snapshot.Restore();
        // Leaves the handler before its SendStatus(NoError), so no success is answered after a
        // failed store.
        throw wire::WireStatus::DatabaseError;
    }
    document.PostRecordChange(kRecordChangedMessage, kUserTable, session.GetUserId());
    session.RebuildList(tableCode);
}

// A table code counts as a list exactly when it has columns to offer; an unknown code is expected
// to give an empty table.
bool IsListTable(uint32_t tableCode) { return !ListColumnTable(tableCode).empty(); }

bool IsListedCode(uint32_t tableCode, uint16_t code) {
    const auto table = ListColumnTable(tableCode);
    return std::any_of(table.begin(), table.end(),
                       [code](const ListColumn& column) { return column.code == code; });
}

// Returns the record itself, not a copy, so a snapshot built on it restores the very settings the
// session changes.
CUserRecord& RequireUser(CWebSession& session) {
    CUserRecord* user = session.GetUser();
    if (user == nullptr) throw wire::WireStatus::UnknownUserName;
    return *user;
}

}  // namespace

void LoadEditColHeadCommand(CGatewaySocket& socket) {
    wire::LoadEditColHeadRequest request;
    socket.Receive([&](wire::ByteSource& in) { return request.Decode(in); });
    CDBDoc& document = RequireOpenProject();
    CWebSession& session = RequireWebSession(document, request.cookie);
    if (!IsListTable(request.table)) throw wire::WireStatus::InvalidParameters;
    // Called only for its throw when the session has no user; the returned record is not needed
    // here.
    RequireUser(session);
    RequireSessionRight(request.kCode, session, request.table);

    const auto table = ListColumnTable(request.table);
    // Fetched, like the heading table, before status 0 is sent, and every check that may refuse
    // the request also stands above that line.
    const std::vector<uint16_t> columns = session.GetColumnList(request.table);
    socket.SendStatus(wire::WireStatus::NoError);
    wire::ByteSink& out = socket.Reply();
    SendListPermissionMask(out, session);
    out.WriteU32(static_cast<uint32_t>(table.size()));
    out.WriteI16(session.GetSortColumn(request.table));
    out.WriteI16(session.GetSecondarySortColumn(request.table));
    for (const ListColumn& column : table) {
        out.WriteString16(column.heading, wire::kReplyTextLimit);
        out.WriteU16(column.code);
    }
    // The count goes first so the reader knows how many codes follow: three shown columns give 3
    // and then three codes, in display order.
    out.WriteU16(static_cast<uint16_t>(columns.size()));
    for (uint16_t code : columns) out.WriteU16(code);
}

void SaveColumnHeadingsCommand(CGatewaySocket& socket) {
    wire::SaveColumnHeadingsRequest request;
    // Only the head is read before the session is looked up; the table and columns are read once
    // the cookie has been accepted.
    socket.Receive([&](wire::ByteSource& in) { return request.DecodeHead(in); });
    CDBDoc& document = RequireOpenProject();
    CWebSession& session = RequireWebSession(document, request.cookie);
    socket.Receive([&](wire::ByteSource& in) { return request.DecodeTail(in); });
    const uint32_t table = request.table;
    if (!IsListTable(table) || request.columns.size() > kMaxListColumns) {
        throw wire::WireStatus::InvalidParameters;
    }
    // Every code is tested before anything is changed. Duplicates are not refused, and an empty
    // list passes.
    for (uint16_t code : request.columns) {
        if (!IsListedCode(table, code)) throw wire::WireStatus::InvalidParameters;
    }
    CUserRecord& user = RequireUser(session);
    RequireSessionRight(request.kCode, session, table);

    ListSettingsSnapshot snapshot(user, table);
    // The columns must be set before the sort columns, because the positions count the new list.
    // With the codes 7, 3, 9 and primary position 2, the sort column is 3; set earlier, position 2
    // would name a column of the old list. The sort direction is left as it was.
    session.SetColumnList(table, request.columns);
    session.SetSortColumn(table, request.primarySort);
    session.SetSecondarySortColumn(table, request.secondarySort);
    StoreListSettings(document, session, snapshot, table);
    socket.SendStatus(wire::WireStatus::NoError);
}

void SortOnColumnCommand(CGatewaySocket& socket) {
    wire::SortOnColumnRequest request;
    socket.Receive([&](wire::ByteSource& in) { return request.Decode(in); });
    CDBDoc& document = RequireOpenProject();
    CWebSession& session = RequireWebSession(document, request.cookie);
    const uint32_t table = request.table;
    if (!IsListTable(table)) throw wire::WireStatus::InvalidParameters;
    CUserRecord& user = RequireUser(session);
    const std::vector<uint16_t> columns = session.GetColumnList(table);
    const int16_t position = request.position;
    // Testing below 1 first keeps a negative value from becoming a huge size_t in the cast. With
    // three columns shown, positions 1 to 3 pass and 0 and 4 are refused.
    if (position < 1 || static_cast<size_t>(position) > columns.size()) {
        throw wire::WireStatus::InvalidParameters;
    }
    RequireSessionRight(request.kCode, session, table);

    // A column shown twice sorts as one: a click on either reverses the order it sorts by.
    const int16_t primary = session.GetSortColumn(table);
    // The range test guards the index, since primary is 0 when the sort column is not shown. Codes
    // are compared rather than positions: with columns 5, 8, 5 and primary 1, a click on position
    // 3 finds 5 again and reverses the order.
    const bool isPrimary = primary >= 1 && static_cast<size_t>(primary) <= columns.size() &&
                           columns[primary - 1] == columns[position - 1];
    ListSettingsSnapshot snapshot(user, table);
    if (isPrimary) {
        // Direction 1 becomes 2, and any other value becomes 1.
        session.SetSortDirection(table, session.GetSortDirection(table) == 1 ? 2 : 1);
    } else {
        session.SetSortColumn(table, position);
        session.SetSortDirection(table, 1);
    }
    StoreListSettings(document, session, snapshot, table);
    socket.SendStatus(wire::WireStatus::NoError);
}

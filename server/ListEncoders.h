// The choice lists, date blocks and permission masks that the record page commands send, entry by
// entry, so that each command names a writer and its arguments.
//
//   SendListPermissionMask(socket.Reply(), *session);
//   SendPickListOptions(document, socket.Reply(), 'prio', defect->GetPriorityId());
//
// Every writer appends to a reply being built (CGatewaySocket::Reply); the reply is sent, and its
// sends checked, by the request frame. Records are taken in the order of their table. An entry's
// text is the record's name, a person's display name; entry texts longer than 255 bytes are cut
// at a character boundary. The fixed first entry "&lt;not set&gt;" travels in that HTML-entity
// form. A table the project lacks contributes no entry: the fixed entries go with their count.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "wire/ByteStream.h"

class CDBDoc;
class CRecordTable;
class CUserRecord;
class CWebSession;

inline constexpr std::string_view kNotSetOption = "&lt;not set&gt;";

// ListPermissionMask bits: the lists the session may open.
enum ListPermission : uint16_t {
    kListDefects = 0x01,
    kListCustomers = 0x02,
    kListUsers = 0x04,
    kListGroups = 0x08,
    kListTestConfigs = 0x10,
    kListFilters = 0x20,
    kListReports = 0x40,
    kListToDo = 0x80,
};

uint16_t ListPermissionMask(const CWebSession& session);
void SendListPermissionMask(wire::ByteSink& out, const CWebSession& session);

// The start of every record page reply after status 0: the mask, the in-use byte (1 when another
// user holds the open record's lock) and the holder's display name.
void SendRecordPageHeader(wire::ByteSink& out, const CWebSession& session);

// OptionList writers.
// "&lt;not set&gt;" (0), then every record of the table (deleted or not).
void SendPickListOptions(CDBDoc& document, wire::ByteSink& out, uint32_t tableCode,
                         uint32_t selectedId);
// "&lt;not set&gt;" (0), then every person IsListedUser takes, by display name.
void SendUserOptions(CDBDoc& document, wire::ByteSink& out, uint32_t selectedId,
                     bool includeCustomers, bool onlyListedGroups);
// "&lt;not set&gt;" (0), then every user group not deleted.
void SendGroupOptions(CDBDoc& document, wire::ByteSink& out, uint32_t selectedId);
// "User's Test Config" (0), then every test configuration not deleted.
void SendTestConfigOptions(CDBDoc& document, wire::ByteSink& out, uint32_t selectedId);
// "Not Filtered" (0), then, when the session may open the filter list, every filter not deleted
// that is public, or private and owned by user. Shared filters are never offered.
void SendFilterOptions(CDBDoc& document, wire::ByteSink& out, const CUserRecord* user,
                       uint32_t selectedId, const CWebSession& session);
// The texts with ids 1, 2, ... in order.
void SendStringOptions(std::span<const std::string_view> texts, wire::ByteSink& out,
                       uint32_t selectedId);

// FlaggedOptionList writers: an entry's flag is 1 when its id is among chosenIds.
// "Unknown" (0), "Current User" (0xFFFFFFFF), then every user not deleted and not a customer, or
// with includeAll every person at all.
void SendUserChoices(CDBDoc& document, wire::ByteSink& out, std::span<const uint32_t> chosenIds,
                     bool includeAll);
// "&lt;not set&gt;" (0), then every record of the table not deleted.
void SendTableChoices(CDBDoc& document, wire::ByteSink& out, uint32_t tableCode,
                      std::span<const uint32_t> chosenIds);
// Every record of the list, flag 0, by its display name (a person's) or name.
void SendRecordChoices(const CRecordTable& list, wire::ByteSink& out);

// Whether the person goes into a user choice: never when deleted, a customer only with
// includeCustomers, and with onlyListedGroups only when the group is shown in lists (a person
// without a group is).
bool IsListedUser(CUserRecord& user, bool includeCustomers, bool onlyListedGroups);

// A filter field's date restriction, as the filter stores it: u16 kind + 1, the from and through
// dates as short dates (empty for -1), the eleven relative ranges, the count (empty for 0), the
// four units.
void SendDateRangeBlock(wire::ByteSink& out, uint16_t kind, int32_t fromDate, int32_t throughDate,
                        uint32_t relativeRange, uint32_t count, uint32_t unit);

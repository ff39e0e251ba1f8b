/*
 * Writes the option lists, flagged choice lists, permission mask and date block of the record
 * pages straight into the reply, without building a list in memory. Because a list's count
 * precedes its entries, the table writers walk the table twice, first through CountTaken and then
 * to write, and both walks must accept the same records. The public functions mostly pick a table,
 * a fixed first entry and a test, and leave the rest to WriteRecordOptions or a loop of the same
 * shape. Nothing is sent from here.
 */
#include "server/ListEncoders.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/RecordTable.h"
#include "core/containers/Dates.h"
#include "document/DBDoc.h"
#include "platform/Utf8.h"
#include "records/project/FilterRecord.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserRecord.h"
#include "server/CommandRights.h"
#include "server/WebSession.h"
#include "wire/WireFields.h"
#include "wire/WireProtocol.h"

namespace {

// Travels as an entry's id next to real record ids, so it can appear among the chosen ids like any
// other.
constexpr uint32_t kAllUsersChoice = 0xFFFFFFFF;  // "Current User": whoever looks

// Position decides the id, because SendStringOptions numbers the texts from 1: "Today" is 1 and
// "Last Year to Date" is 11. Add new ranges at the end, or the ids filters already hold would
// select other texts.
constexpr std::array<std::string_view, 11> kRelativeRanges = {
    "Today",     "This Week", "This Month",        "This Year",  "Yesterday",         "Last Week",
    "Last Week to Date", "Last Month", "Last Month to Date", "Last Year", "Last Year to Date",
};
// Numbered the same way, from 1 for "Days" to 4 for "Years".
constexpr std::array<std::string_view, 4> kRangeUnits = {"Days", "Weeks", "Months", "Years"};

// An OptionList entry: u32 id, u8 length, the text cut to what the length byte carries.
void WriteOptionEntry(wire::ByteSink& out, uint32_t id, std::string_view text) {
    // Cut before the length is written, so that the length byte and the bytes after it agree. The
    // result may be shorter than the limit: if a two-byte character fills bytes 255 and 256, the
    // text is cut to 254 bytes.
    const std::string_view cut = platform::CutAtCharBoundary(text, wire::kOptionTextLimit);
    out.WriteU32(id);
    out.WriteU8(static_cast<uint8_t>(cut.size()));
    out.WriteBytes(cut);
}

// A FlaggedOptionList entry: u32 id, u16 flag, u8 length, the text.
void WriteFlaggedEntry(wire::ByteSink& out, uint32_t id, bool chosen, std::string_view text) {
    const std::string_view cut = platform::CutAtCharBoundary(text, wire::kOptionTextLimit);
    out.WriteU32(id);
    out.WriteU16(chosen ? 1 : 0);
    out.WriteU8(static_cast<uint8_t>(cut.size()));
    out.WriteBytes(cut);
}

bool IsChosen(std::span<const uint32_t> chosenIds, uint32_t id) {
    return std::find(chosenIds.begin(), chosenIds.end(), id) != chosenIds.end();
}

std::string RecordName(CRecord& record) {
    std::string name;
    record.GetName(name);
    return name;
}

// Each writer counts the records it takes before it writes them: the count goes first.
template <typename Takes>
uint32_t CountTaken(const CRecordTable* table, Takes takes) {
    // The test runs here and again while writing, so it must give the same answer both times and
    // change nothing; otherwise the count would not match the entries that follow. A missing table
    // counts as 0.
    uint32_t count = 0;
    if (table == nullptr) return 0;
    for (uint32_t i = 1; i <= table->Count(); ++i) {
        CRecord* record = table->RecordAt(i);
        if (record != nullptr && takes(*record)) ++count;
    }
    return count;
}

// An OptionList of one fixed entry and the records of table that takes accepts, by name.
template <typename Takes>
void WriteRecordOptions(wire::ByteSink& out, const CRecordTable* table, uint32_t selectedId,
                        std::string_view fixedText, Takes takes) {
    // The extra 1 is the fixed entry. A table of five records of which three are accepted gives a
    // count of 4, and a missing table gives 1.
    out.WriteU32(CountTaken(table, takes) + 1);
    // Sent as given, without checking that an entry with this id follows.
    out.WriteU32(selectedId);
    WriteOptionEntry(out, 0, fixedText);
    if (table == nullptr) return;
    for (uint32_t i = 1; i <= table->Count(); ++i) {
        CRecord* record = table->RecordAt(i);
        if (record != nullptr && takes(*record)) WriteOptionEntry(out, record->Id(), RecordName(*record));
    }
}

bool NotDeleted(CRecord& record) { return !record.IsDeleted(); }

// Gives null for a record that is not a person, so callers must test the result before using it.
CUserRecord* AsUser(CRecord& record) { return dynamic_cast<CUserRecord*>(&record); }

void WriteDateText(wire::ByteSink& out, int32_t date) {
    std::string text;
    // The date arrives signed while the marker is unsigned, so it is cast before the comparison.
    // An unset date still writes its field, as an empty text, which keeps the later fields in
    // place.
    if (static_cast<uint32_t>(date) != kDateNotSet) FormatDate(static_cast<uint32_t>(date), false, text);
    out.WriteString16(text, wire::kReplyTextLimit);
}

}  // namespace

// Gathers one bit per list from the session's own checks. A session that may open defects, filters
// and reports gets 0x01 + 0x20 + 0x40 = 0x61.
uint16_t ListPermissionMask(const CWebSession& session) {
    uint16_t mask = 0;
    if (session.CanOpenDefectList()) mask |= kListDefects;
    if (session.CanOpenCustomerList()) mask |= kListCustomers;
    if (session.CanOpenUserList()) mask |= kListUsers;
    if (session.CanOpenGroupList()) mask |= kListGroups;
    if (session.CanOpenTestConfigList()) mask |= kListTestConfigs;
    if (session.CanOpenFilterList()) mask |= kListFilters;
    if (session.CanOpenReportList()) mask |= kListReports;
    if (session.CanOpenToDoList()) mask |= kListToDo;
    return mask;
}

void SendListPermissionMask(wire::ByteSink& out, const CWebSession& session) {
    out.WriteU16(ListPermissionMask(session));
}

void SendRecordPageHeader(wire::ByteSink& out, const CWebSession& session) {
    SendListPermissionMask(out, session);
    std::string holder;
    // GetInUseBy runs first so that the holder's name is filled in. When this session itself holds
    // the lock the record does not count as in use, and the name is cleared so that the user's own
    // name is not sent as the holder.
    const bool inUse = session.GetInUseBy(holder) && !session.HoldsLock();
    if (!inUse) holder.clear();
    out.WriteU8(inUse ? 1 : 0);
    out.WriteString16(holder, wire::kReplyTextLimit);
}

void SendPickListOptions(CDBDoc& document, wire::ByteSink& out, uint32_t tableCode,
                         uint32_t selectedId) {
    WriteRecordOptions(out, document.GetTable(tableCode), selectedId, kNotSetOption,
                       [](CRecord&) { return true; });
}

void SendUserOptions(CDBDoc& document, wire::ByteSink& out, uint32_t selectedId,
                     bool includeCustomers, bool onlyListedGroups) {
    WriteRecordOptions(out, document.GetTable(wire::kUserTableCode), selectedId, kNotSetOption,
                       [&](CRecord& record) {
                           CUserRecord* user = AsUser(record);
                           return user != nullptr &&
                                  IsListedUser(*user, includeCustomers, onlyListedGroups);
                       });
}

void SendGroupOptions(CDBDoc& document, wire::ByteSink& out, uint32_t selectedId) {
    WriteRecordOptions(out, document.GetTable(wire::kGroupTableCode), selectedId, kNotSetOption,
                       NotDeleted);
}

void SendTestConfigOptions(CDBDoc& document, wire::ByteSink& out, uint32_t selectedId) {
    WriteRecordOptions(out, document.GetTable(wire::kTestConfigTableCode), selectedId,
                       "User's Test Config", NotDeleted);
}

void SendFilterOptions(CDBDoc& document, wire::ByteSink& out, const CUserRecord* user,
                       uint32_t selectedId, const CWebSession& session) {
    // A session without the filter list's rights is offered no filter at all.
    const CRecordTable* filters =
        session.CanOpenFilterList() ? document.GetTable(wire::kFilterTableCode) : nullptr;
    // The null table of a session without rights leaves the single entry "Not Filtered" with count
    // 1. The selected id still goes out unchanged, even when its filter is not among the entries.
    WriteRecordOptions(out, filters, selectedId, "Not Filtered", [&](CRecord& record) {
        auto* filter = dynamic_cast<CFilterRecord*>(&record);
        return filter != nullptr && IsOfferedFilter(*filter, user);
    });
}

void SendStringOptions(std::span<const std::string_view> texts, wire::ByteSink& out,
                       uint32_t selectedId) {
    out.WriteU32(static_cast<uint32_t>(texts.size()));
    out.WriteU32(selectedId);
    // Raised before each entry, so the first text gets id 1 and a selected id of 0 matches none of
    // them.
    uint32_t id = 0;
    for (std::string_view text : texts) WriteOptionEntry(out, ++id, text);
}

void SendUserChoices(CDBDoc& document, wire::ByteSink& out, std::span<const uint32_t> chosenIds,
                     bool includeAll) {
    const CRecordTable* users = document.GetTable(wire::kUserTableCode);
    auto takes = [&](CRecord& record) {
        // Comes before the type and deletion tests, so includeAll takes whatever the table holds,
        // deleted people and customers included.
        if (includeAll) return true;
        CUserRecord* user = AsUser(record);
        return user != nullptr && !user->IsDeleted() && !user->IsCustomer();
    };
    // The 2 stands for "Unknown" and "Current User", which are written even when the table is
    // missing.
    out.WriteU32(CountTaken(users, takes) + 2);
    WriteFlaggedEntry(out, 0, IsChosen(chosenIds, 0), "Unknown");
    WriteFlaggedEntry(out, kAllUsersChoice, IsChosen(chosenIds, kAllUsersChoice), "Current User");
    if (users == nullptr) return;
    for (uint32_t i = 1; i <= users->Count(); ++i) {
        CRecord* record = users->RecordAt(i);
        if (record == nullptr || !takes(*record)) continue;
        WriteFlaggedEntry(out, record->Id(), IsChosen(chosenIds, record->Id()), RecordName(*record));
    }
}

void SendTableChoices(CDBDoc& document, wire::ByteSink& out, uint32_t tableCode,
                      std::span<const uint32_t> chosenIds) {
    const CRecordTable* table = document.GetTable(tableCode);
    // Counts with NotDeleted, so the loop below has to skip exactly the deleted records; change
    // one and the other must follow.
    out.WriteU32(CountTaken(table, NotDeleted) + 1);
    WriteFlaggedEntry(out, 0, IsChosen(chosenIds, 0), kNotSetOption);
    if (table == nullptr) return;
    for (uint32_t i = 1; i <= table->Count(); ++i) {
        CRecord* record = table->RecordAt(i);
        if (record == nullptr || record->IsDeleted()) continue;
        WriteFlaggedEntry(out, record->Id(), IsChosen(chosenIds, record->Id()), RecordName(*record));
    }
}

void SendRecordChoices(const CRecordTable& list, wire::ByteSink& out) {
    // Accepts every record, yet null slots are still left out of the count, just as the loop
    // leaves them out.
    out.WriteU32(CountTaken(&list, [](CRecord&) { return true; }));
    for (uint32_t i = 1; i <= list.Count(); ++i) {
        CRecord* record = list.RecordAt(i);
        if (record != nullptr) WriteFlaggedEntry(out, record->Id(), false, RecordName(*record));
    }
}

// The tests run from strictest to loosest: deletion rules a person out whatever the flags say,
// then the customer flag applies, and the group is looked up only if the caller asked for it. A
// customer in a hidden group needs includeCustomers set and onlyListedGroups clear to be listed.
bool IsListedUser(CUserRecord& user, bool includeCustomers, bool onlyListedGroups) {
    if (user.IsDeleted()) return false;
    if (user.IsCustomer() && !includeCustomers) return false;
    if (!onlyListedGroups) return true;
    const CUserGroupRecord* group = user.GetGroupRecord();
    return group == nullptr || group->GetIncludeInPopups();
}

void SendDateRangeBlock(wire::ByteSink& out, uint16_t kind, int32_t fromDate, int32_t throughDate,
                        uint32_t relativeRange, uint32_t count, uint32_t unit) {
    // The kind is sent one higher than it is stored, so kind 0 travels as 1. The sum is computed
    // as an int and cut back to 16 bits.
    out.WriteU16(static_cast<uint16_t>(kind + 1));
    WriteDateText(out, fromDate);
    WriteDateText(out, throughDate);
    SendStringOptions(kRelativeRanges, out, relativeRange);
    // Zero becomes an empty text and 14 becomes "14"; the field is written in both cases, so the
    // units list stays in its place.
    out.WriteString16(count == 0 ? std::string() : std::to_string(count), wire::kReplyTextLimit);
    SendStringOptions(kRangeUnits, out, unit);
}

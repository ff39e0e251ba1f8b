// The filter page is edited one restriction at a time, so a restriction's number selects both
// the fields its reply carries and the fields its posted values go to; one table gives, per
// number, the name the page lists and how its fields travel.
#include "server/FilterCommands.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Record.h"
#include "core/services/IDBDoc.h"
#include "core/store/DBStatus.h"
#include "document/DBDoc.h"
#include "records/project/AccessControl.h"
#include "records/project/FilterRecord.h"
#include "records/project/FilterTable.h"
#include "server/CommandSupport.h"
#include "server/GatewaySocket.h"
#include "server/ListEncoders.h"
#include "server/WebSession.h"
#include "wire/FilterMessages.h"
#include "wire/RecordEditMessages.h"
#include "wire/WireProtocol.h"

namespace {

using wire::WireCommandCode;
using wire::WireStatus;

// How a restriction's fields travel.
enum class FieldKind {
    kNumberRange,   // from and thru numbers
    kText,          // the text the defect's field must contain
    kTableList,     // chosen records of a table
    kUserList,      // chosen users
    kPersonList,    // chosen people of every kind: customers and deleted users too
    kDate,          // the date block
    kVersionRange,  // from and thru versions
    kYesNo,         // the choice between two labels
};

// One row of the table below. Which of the last three members count depends on the kind: a table
// code for kTableList, two labels for kYesNo. Rows of other kinds leave them at their defaults,
// and the switch in SendFilterRestrictionFields does not read them there.
struct RestrictionRow {
    uint32_t number;
    std::string_view name;
    FieldKind kind;
    uint32_t table = 0;          // kTableList
    std::string_view first{};    // kYesNo
    std::string_view second{};
};

// Being constexpr, the codes are worked out at compile time, which lets the whole table be a
// constant that RowsInOrder can check.
constexpr uint32_t Code(std::string_view code) { return wire::WireFourCharCode(code); }

// A row's place is its key: FindRestriction indexes by number instead of searching, so rows must
// stay in number order without gaps. The kind must also suit what CFilterRecord keeps under that
// number, because the sending code picks GetRange, GetText, GetList and the like by kind and
// dereferences the result unchecked.
constexpr RestrictionRow kRestrictions[] = {
    {1, "Defect Number", FieldKind::kNumberRange},
    {2, "Summary", FieldKind::kText},
    {3, "Product Name", FieldKind::kTableList, Code("prod")},
    {4, "Status", FieldKind::kTableList, Code("stat")},
    {5, "Type", FieldKind::kTableList, Code("type")},
    {6, "Priority", FieldKind::kTableList, Code("prio")},
    {7, "Resolution", FieldKind::kTableList, Code("reso")},
    {8, "Description", FieldKind::kText},
    {9, "Date Found", FieldKind::kDate},
    {10, "Found By", FieldKind::kPersonList},
    {11, "Version Found", FieldKind::kVersionRange},
    {12, "Assigned To", FieldKind::kUserList},
    {13, "Date Fixed", FieldKind::kDate},
    {14, "Fixed By", FieldKind::kUserList},
    {15, "Version Fixed", FieldKind::kVersionRange},
    {16, "Affects Documentation", FieldKind::kYesNo, 0, "Fix affects documentation",
     "Fix does not affect documentation"},
    {17, "Affects Test Plan", FieldKind::kYesNo, 0, "Fix affects test plan",
     "Fix does not affect test plan"},
    {18, "Date Verified", FieldKind::kDate},
    {19, "Verified By", FieldKind::kUserList},
    {20, "Reproducible", FieldKind::kTableList, Code("rpro")},
    {21, "Duplicate", FieldKind::kYesNo, 0, "Duplicate", "Not Duplicate"},
    {22, "Test Configuration", FieldKind::kTableList, Code("scfg")},
    {23, "Component", FieldKind::kTableList, Code("comp")},
    {24, "Reference", FieldKind::kText},
    {25, "Date Entered", FieldKind::kDate},
    {26, "Entered By", FieldKind::kUserList},
    {27, "Date Estimated", FieldKind::kDate},
    {28, "Estimated By", FieldKind::kUserList},
    {29, "Severity", FieldKind::kTableList, Code("sevr")},
    {30, "Date Modified", FieldKind::kDate},
    {31, "Has Release Notes", FieldKind::kYesNo, 0, "Has release notes",
     "Does not have release notes"},
    {32, "User or Customer", FieldKind::kYesNo, 0, "Found By User", "Found By Customer"},
    {33, "Date Closed", FieldKind::kDate},
    {34, "Closed By", FieldKind::kUserList},
    {35, "Found By Group", FieldKind::kTableList, Code("ugrp")},
    {36, "Disposition", FieldKind::kTableList, Code("usta")},
    {37, "Has Attachments", FieldKind::kYesNo, 0, "Defect has attachments",
     "Defect does not have attachments"},
    {38, "Estimated Effort", FieldKind::kNumberRange},
    {39, "Actual Hours to Fix", FieldKind::kNumberRange},
    {40, "Estimated Date", FieldKind::kDate},
    {41, "Estimated Version", FieldKind::kVersionRange},
};

// Walks the rows with a running number that starts at the first restriction. A gap, a repeat or a
// swapped pair makes a row differ from it and ends the walk with false.
constexpr bool RowsInOrder() {
    uint32_t number = wire::kFirstFilterRestriction;
    for (const RestrictionRow& row : kRestrictions) {
        if (row.number != number++) return false;
    }
    // The running number stands one past the last row here: 41 rows numbered from 1 leave it at
    // 42. Comparing it with the last restriction plus one catches rows missing from, or added to,
    // the end of the table.
    return number == wire::kLastFilterRestriction + 1;
}
// Without this check a misplaced row would still compile, and FindRestriction would hand out
// another restriction's name and kind.
static_assert(RowsInOrder(), "one row per restriction number, in order");

// Copies the names out of the table at compile time, so that the list the page shows cannot drift
// from the rows. The views point at string literals and stay valid for the whole run.
constexpr std::array<std::string_view, std::size(kRestrictions)> RestrictionNames() {
    std::array<std::string_view, std::size(kRestrictions)> names{};
    for (size_t i = 0; i < names.size(); ++i) names[i] = kRestrictions[i].name;
    return names;
}
constexpr auto kRestrictionNames = RestrictionNames();

// Null for a number outside the table, so callers must test the result before using it. The range
// test comes before the subtraction, which would otherwise wrap for 0 and index far outside the
// array. Number 35 gives index 34, the "Found By Group" row.
const RestrictionRow* FindRestriction(uint32_t number) {
    if (number < wire::kFirstFilterRestriction || number > wire::kLastFilterRestriction) {
        return nullptr;
    }
    return &kRestrictions[number - wire::kFirstFilterRestriction];
}

// The restriction number a posted page names; a number the filter has not refuses the request
// before anything changes.
int16_t RequireRestriction(uint32_t number) {
    if (FindRestriction(number) == nullptr) throw WireStatus::InvalidParameters;
    // The narrowing is harmless after the check above, since the largest number in the table is
    // 41.
    return static_cast<int16_t>(number);
}

// Modes travel one higher than the filter keeps them, so a mode of -1 goes out as 0, 0 as 1 and 1
// as 2. The date block does not use this shift.
uint16_t Choice(int16_t mode) { return static_cast<uint16_t>(mode + 1); }

void WriteText(wire::ByteSink& out, std::string_view text) {
    out.WriteString16(text, wire::kReplyTextLimit);
}

// A negative bound stands for an open end and shows as an empty field; 0 is a real bound and shows
// as "0".
std::string BoundText(int32_t bound) { return bound < 0 ? std::string() : std::to_string(bound); }

// The list counts its items from 1 and the vector from 0, hence the i - 1: three items are read
// with GetAt 1 to 3 into ids[0] to ids[2]. An empty list gives an empty vector, as the loop never
// runs.
std::vector<uint32_t> ChosenIds(const ListRestriction& list) {
    std::vector<uint32_t> ids(list.items->Count());
    for (uint32_t i = 1; i <= ids.size(); ++i) list.items->GetAt(i, &ids[i - 1]);
    return ids;
}

// 0 for the owner's private filter, 1 for the owner's public or shared one, 0xFFFF for a
// filter of another user.
uint16_t SharingState(const CFilterRecord& filter, const CWebSession& session) {
    if (filter.GetOwnerId() != session.GetUserId()) return 0xFFFF;
    return filter.GetSharing() == CSharedRecord::kSharingPrivate ? 0 : 1;
}

// Null both when nothing is open under the filter code and when the open record is not a filter.
// The record stays the session's; callers only borrow the pointer.
CFilterRecord* OpenFilter(const CWebSession& session) {
    return dynamic_cast<CFilterRecord*>(session.GetOpenRecord(wire::kFilterTableCode));
}

// A new filter of the session's user. As on the desktop it starts private: sharing it is a
// choice the page makes.
std::unique_ptr<CFilterRecord> NewFilter(CDBDoc& document, const CWebSession& session) {
    std::unique_ptr<CRecord> record(document.Filters().CreateRecord());
    auto* filter = dynamic_cast<CFilterRecord*>(record.get());
    if (filter == nullptr) throw WireStatus::DatabaseError;
    // Ownership passes from the base pointer to the typed one only after the cast has succeeded.
    // Had the cast failed, record would still own the object and destroy it during the throw.
    record.release();
    filter->SetOwnerId(session.GetUserId());
    filter->SetSharing(CSharedRecord::kSharingPrivate);
    return std::unique_ptr<CFilterRecord>(filter);
}

// A posted page: the sharing box is a check box, which a browser leaves out when it is cleared,
// so the page starts from private. Somebody else's filter keeps its sharing.
void ApplyPage(CFilterRecord& filter, const CWebSession& session, const wire::TaggedRecord& posted,
               int16_t number) {
    const bool owner = filter.GetOwnerId() == session.GetUserId();
    // The flags must be cleared before the fields are applied; done afterwards, it would wipe what
    // the page has just posted.
    filter.ClearFormFlags(0);
    for (const auto& field : posted.fields) {
        std::string value = PostedValue(field);
        // The restriction number goes along with each field, because the same field tags can serve
        // whichever restriction the page was showing.
        filter.SetFilterFieldByCode(field.tag, value, number);
    }
    // This comes after the loop so that it also overrides a sharing field that somebody other than
    // the owner posted.
    if (!owner) filter.SetSharing(filter.SharingBeforeForm());
}

// Refuses a name that is empty or only blanks, and one that clashes with another filter as this
// user sees them. Trimming serves the test alone; the filter keeps its name as typed. Callers run
// this before storing, so a refusal writes nothing.
void RequireUsableName(CDBDoc& document, CFilterRecord& filter, const CWebSession& session) {
    std::string name;
    filter.GetName(name);
    if (TrimBlanks(name).empty() ||
        document.Filters().FindNameClash(name, filter.Id(), session.GetUserId()) != nullptr) {
        throw WireStatus::InvalidParameters;
    }
}

// The page is a plain sequence of fields, so the order of these writes is the reply's format. The
// restriction's own fields come last because their number and layout vary with its kind.
void SendFilterPage(CDBDoc& document, wire::ByteSink& out, const CWebSession& session,
                    CFilterRecord& filter, uint32_t number) {
    SendRecordPageHeader(out, session);
    std::string text;
    filter.GetName(text);
    WriteText(out, text);
    out.WriteU16(SharingState(filter, session));
    filter.GetDescription(text);
    WriteText(out, text);
    SendStringOptions(kRestrictionNames, out, number);
    filter.GetRestrictionSummary(text);
    WriteText(out, text);
    SendFilterRestrictionFields(document, out, filter, number);
}

}  // namespace

void SendFilterRestrictionFields(CDBDoc& document, wire::ByteSink& out, CFilterRecord& filter,
                                 uint32_t number) {
    const RestrictionRow* row = FindRestriction(number);
    // An unknown number writes nothing at all, not even a mode, so a page loaded with such a
    // number simply ends after the restriction summary.
    if (row == nullptr) return;
    const auto n = static_cast<int16_t>(number);
    switch (row->kind) {
        case FieldKind::kNumberRange: {
            const RangeRestriction& range = *filter.GetRange(n);
            out.WriteU16(Choice(range.mode));
            // The bounds are shown only while the range is in force. With mode 1, from 10 and thru
            // -1 the fields are 2, "10" and ""; with another mode both texts are empty, whatever
            // bounds the filter still holds. Both texts are written in either case, to keep the
            // layout fixed.
            const bool bounded = range.mode == 1;
            WriteText(out, bounded ? BoundText(range.from) : std::string());
            WriteText(out, bounded ? BoundText(range.thru) : std::string());
            break;
        }
        case FieldKind::kText: {
            const TextRestriction& contains = *filter.GetText(n);
            out.WriteU16(Choice(contains.mode));
            WriteText(out, contains.text);
            break;
        }
        case FieldKind::kVersionRange: {
            const VersionRestriction& versions = *filter.GetVersion(n);
            out.WriteU16(Choice(versions.mode));
            WriteText(out, versions.from);
            WriteText(out, versions.thru);
            break;
        }
        case FieldKind::kTableList: {
            const ListRestriction& list = *filter.GetList(n);
            out.WriteU16(Choice(list.mode));
            SendTableChoices(document, out, row->table, ChosenIds(list));
            break;
        }
        case FieldKind::kUserList:
        case FieldKind::kPersonList: {
            const ListRestriction& list = *filter.GetList(n);
            out.WriteU16(Choice(list.mode));
            // Both list kinds share this code and differ only in the last argument, which widens
            // the choices to customers and deleted users for kPersonList.
            SendUserChoices(document, out, ChosenIds(list), row->kind == FieldKind::kPersonList);
            break;
        }
        case FieldKind::kDate: {
            const DateRestriction& date = *filter.GetDate(n);
            // The mode goes out as stored, without the +1 that Choice adds for the other kinds.
            SendDateRangeBlock(out, static_cast<uint16_t>(date.mode), static_cast<int32_t>(date.from),
                               static_cast<int32_t>(date.thru), static_cast<uint32_t>(date.when),
                               static_cast<uint32_t>(date.lastCount),
                               static_cast<uint32_t>(date.periodUnit));
            break;
        }
        case FieldKind::kYesNo: {
            out.WriteU16(Choice(filter.GetFlag(n)->mode));
            // The labels come from the table and go out whichever choice is set; only the mode
            // before them depends on the filter.
            WriteText(out, row->first);
            WriteText(out, row->second);
            break;
        }
    }
}

// Every refusal is thrown before the status is sent, so a failed load answers its error status and
// no part of a page.
void LoadFilterCommand(CGatewaySocket& socket) {
    wire::LoadFilterRequest request;
    CWebSession& session = ReceiveWholeRequest(socket, request);
    CDBDoc& document = session.Document();

    CFilterRecord* filter = nullptr;
    if (request.recordId == 0) {
        RequireRight(session, kRightAddFilters);
        filter = OpenFilter(session);
        // A new filter already open is shown again with its edits, which lets the user move
        // between restrictions before saving. An open stored filter, whose id is not 0, gives way
        // to a fresh one.
        if (filter == nullptr || filter->Id() != 0) {
            filter = NewFilter(document, session).release();
            session.SetOpenRecord(wire::kFilterTableCode, filter);  // the session's from here
        }
    } else {
        RequireViewOrEditRight(session, kRightViewFilters, kRightEditFilters);
        filter = dynamic_cast<CFilterRecord*>(document.Filters().FindById(request.recordId));
        // A filter that exists but is not open to this user gets the same answer as a missing one,
        // so the reply does not reveal that it exists.
        if (filter == nullptr || !filter->IsOpenTo(session.GetUserId())) throw WireStatus::RecordNotFound;
        OpenForEditing(session, wire::kFilterTableCode, filter);
    }
    socket.SendStatus(WireStatus::NoError);
    SendFilterPage(document, socket.Reply(), session, *filter, request.restriction);
}

// Changes only the session's open filter in memory; the table is written when
// SaveOrCancelFilterCommand saves. The right and the restriction number are checked before
// ApplyPage, so a refused request leaves the filter as it was.
void UpdateFilterCommand(CGatewaySocket& socket) {
    wire::UpdateFilterRequest request;
    CWebSession& session = ReceiveCheckedRequest(socket, request);
    CFilterRecord* filter = OpenFilter(session);
    // The id must match the open filter, so that a page left over from an earlier filter cannot
    // post its values into the one open now. A new filter matches id 0.
    if (filter == nullptr || filter->Id() != request.recordId) throw WireStatus::OtherError;
    RequireWritable(session, filter->Id() == 0, kRightAddFilters, kRightEditFilters);
    const int16_t number = RequireRestriction(request.restriction);
    // A record that did not open with its marker carries no field; clearing the sharing for it
    // would change the filter with nothing posted.
    if (request.record.opened) ApplyPage(*filter, session, request.record, number);
    socket.SendStatus(WireStatus::NoError);
}

void SaveOrCancelFilterCommand(CGatewaySocket& socket) {
    // One handler serves both commands; any code other than SaveEditFilter is taken as a cancel.
    const bool save = socket.Code() == uint8_t(WireCommandCode::SaveEditFilter);
    wire::RecordEditRequest request;
    CWebSession& session = ReceiveWholeRequest(socket, request);
    CDBDoc& document = session.Document();

    CFilterRecord* filter = OpenFilter(session);
    if (filter == nullptr || filter->Id() != request.recordId) throw WireStatus::RecordNotFound;
    // Cancelling comes before the right and name checks, so a filter with an unusable name can
    // still be abandoned.
    if (!save) {
        // A new filter is destroyed; a stored one is read again only where this session held
        // it, so that another holder's edit survives.
        CloseOpenRecord(socket, session);
        return;
    }
    const bool isNew = filter->Id() == 0;
    RequireWritable(session, isNew, kRightAddFilters, kRightEditFilters);
    RequireUsableName(document, *filter, session);

    // A failure leaves the filter open with its edits, so that the page can be saved again.
    CFilterTable& table = document.Filters();
    if (isNew) {
        // The time is set before AddRecord, so that it is stored with the new filter.
        filter->SetAddedTime(Now(document));
        RequireStored(table.AddRecord(filter));
        document.NotifyFilterAdded(filter);
    } else {
        RequireStored(table.UpdateRecord(filter));
        document.NotifyFilterChanged(filter, true);
        document.PostRecordChange(kRecordChangedMessage, wire::kFilterTableCode, filter->Id());
    }
    // Reached only once the store has succeeded; closing the record also ends the request, as on
    // the cancel path.
    CloseOpenRecord(socket, session);
}

// Adds a filter in a single request, without opening it: the session's open filter, if there is
// one, is neither used nor replaced.
void AddFilterCommand(CGatewaySocket& socket) {
    wire::AddFilterRequest request;
    CWebSession& session = ReceiveCheckedRequest(socket, request);
    CDBDoc& document = session.Document();
    RequireRight(session, kRightAddFilters);
    const int16_t number = RequireRestriction(request.restriction);
    // With no record opened there is nothing to add, so the request succeeds without creating a
    // filter. The right and the restriction number have been checked by then, so a bad one is
    // still refused.
    if (!request.record.opened) {
        socket.SendStatus(WireStatus::NoError);
        return;
    }
    std::unique_ptr<CFilterRecord> filter = NewFilter(document, session);
    ApplyPage(*filter, session, request.record, number);
    RequireUsableName(document, *filter, session);
    filter->SetAddedTime(Now(document));
    RequireStored(document.Filters().AddRecord(filter.get()));
    // Until this point the unique_ptr owns the filter, and a refused name or failed store destroys
    // it. Releasing it any earlier would leak it on those paths; keeping it any longer would
    // destroy a filter the table now holds.
    document.NotifyFilterAdded(filter.release());
    socket.SendStatus(WireStatus::NoError);
}

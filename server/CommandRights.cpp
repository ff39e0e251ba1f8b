/*
 * Decides whether a command may go ahead for a session or a user. RequireSessionRight looks up the
 * command's test in the table, runs it on the session and throws when it fails. The filter
 * functions build on each other: RequireFilterChoice finds the live filter, then asks
 * IsOfferedFilter about it. The last two answer for a user record alone, with no session.
 */
#include "server/CommandRights.h"

#include "document/DBDoc.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/project/FilterRecord.h"
#include "records/project/FilterTable.h"
#include "records/project/UserRecord.h"
#include "server/WebSession.h"

namespace {

struct CommandRightEntry {
    wire::WireCommandCode code;
    SessionRightTest test;
};

// The commands that need a list right of the session. A command family adds its rows here.
constexpr CommandRightEntry kCommandRights[] = {
    {wire::WireCommandCode::Defects, SessionRightTest::DefectList},
    {wire::WireCommandCode::DefectIDToRecordID, SessionRightTest::DefectList},
    {wire::WireCommandCode::LoadEditColHead, SessionRightTest::RequestTable},
    {wire::WireCommandCode::SaveColumnHeadings, SessionRightTest::RequestTable},
    {wire::WireCommandCode::SortOnColumn, SessionRightTest::RequestTable},
    {wire::WireCommandCode::RecordList, SessionRightTest::RequestTable},
};

}  // namespace

SessionRightTest CommandRightTest(wire::WireCommandCode code) {
    for (const CommandRightEntry& entry : kCommandRights) {
        if (entry.code == code) return entry.test;
    }
    return SessionRightTest::None;
}

void RequireSessionRight(wire::WireCommandCode code, const CWebSession& session,
                         uint32_t tableCode) {
    // Starts as true, so a command without a row passes. A new SessionRightTest value needs its
    // own case here, or it would let every session through.
    bool allowed = true;
    switch (CommandRightTest(code)) {
        case SessionRightTest::None:
            break;
        case SessionRightTest::DefectList:
            allowed = session.CanOpenDefectList();
            break;
        case SessionRightTest::RequestTable:
            allowed = session.CanOpenList(tableCode);
            break;
    }
    if (!allowed) throw wire::WireStatus::SecurityError;
}

CFilterRecord* FindLiveFilter(CDBDoc& document, uint32_t filterId) {
    if (filterId == 0) return nullptr;
    // The cast gives null both for an id that is not found and for a record of another type, so
    // one null test covers both.
    auto* filter = dynamic_cast<CFilterRecord*>(document.Filters().FindById(filterId));
    return filter != nullptr && !filter->IsDeleted() ? filter : nullptr;
}

bool IsOfferedFilter(CFilterRecord& filter, const CUserRecord* user) {
    if (filter.IsDeleted()) return false;
    switch (filter.GetSharing()) {
        case CFilterRecord::kSharingPublic:
            return true;
        case CFilterRecord::kSharingPrivate:
            return user != nullptr && filter.GetOwnerId() == user->Id();
        // Shared filters and any sharing value not named above end here and are not offered.
        default:
            return false;
    }
}

void RequireFilterChoice(CDBDoc& document, const CWebSession& session, uint32_t filterId) {
    CFilterRecord* filter = FindLiveFilter(document, filterId);
    // Comes before the rights test, so choosing no filter works even for a session that may not
    // open the filter list.
    if (filter == nullptr) return;
    if (!session.CanOpenFilterList() || !IsOfferedFilter(*filter, session.GetUser())) {
        throw wire::WireStatus::SecurityError;
    }
}

bool UserHasRight(CUserRecord& user, int right) {
    if (right == 0) return true;
    // Keeps the index below in range: right 1 reads element 0, and kRightCount is the highest
    // number let through.
    if (right < 1 || right > CWebSession::kRightCount) return false;
    return RightsOfPerson(user)[static_cast<size_t>(right - 1)] != 0;
}

bool DefectVisibleToUser(CUserRecord& user, CDefectRecord& defect, const platform::Clock& clock) {
    // Builds the visibility anew for each call, so its cost is paid per defect tested.
    return DefectVisibility(&user, clock).Passes(defect);
}

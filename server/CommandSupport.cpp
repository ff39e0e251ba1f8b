/*
 * Holds the steps that gateway commands share: finding the session, checking rights, opening and
 * locking records, and reading posted text. Most checks refuse by throwing a wire status, so a
 * caller that gets past them may simply go on. RecordLock and StreamOf instead report some
 * outcomes as values, which the caller has to test.
 */
#include "server/CommandSupport.h"

#include <memory>
#include <utility>
#include <vector>

#include "document/DBDoc.h"
#include "core/containers/Dates.h"
#include "core/Record.h"
#include "core/containers/LineEnds.h"
#include "core/services/IListWindows.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/project/TaskTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "server/GatewayConnection.h"
#include "server/WebLogin.h"
#include "server/WebSession.h"
#include "wire/WireProtocol.h"

CWebSession& CheckedSession(uint32_t cookie) {
    CDBDoc& document = RequireOpenProject();
    CWebSession& session = RequireWebSession(document, cookie);
    // Reached only when the project and the session were both found. Commands that must not count
    // as activity call RequireWebSession directly, as the column commands do.
    session.Touch();
    return session;
}

void RequireRight(const CWebSession& session, int right) {
    if (!session.HasRight(right)) throw wire::WireStatus::SecurityError;
}

void RequireViewOrEditRight(const CWebSession& session, int viewRight, int editRight) {
    if (!session.HasRight(viewRight) && !session.HasRight(editRight)) {
        throw wire::WireStatus::SecurityError;
    }
}

void RequireWritable(const CWebSession& session, bool isNew, int addRight, int editRight) {
    // A new record has no lock to hold, so only an existing one is tested. The lock comes before
    // the right: a session lacking both gets OtherError, not SecurityError.
    if (!isNew && !session.HoldsLock()) throw wire::WireStatus::OtherError;
    RequireRight(session, isNew ? addRight : editRight);
}

void RequireStored(DBStatus status) {
    if (status != dbNoError) throw wire::WireStatus::DatabaseError;
}

void OpenForEditing(CWebSession& session, uint32_t tableCode, CRecord* record) {
    const DBStatus read = session.SetOpenRecord(tableCode, record);
    // Must precede the general test below, which would otherwise report a missing record as a
    // database error.
    if (read == dbNoSuchRecord) throw wire::WireStatus::RecordNotFound;
    if (read != dbNoError) throw wire::WireStatus::DatabaseError;
}

void CloseOpenRecord(CGatewaySocket& socket, CWebSession& session) {
    session.SetOpenRecord(0, nullptr);
    socket.SendStatus(wire::WireStatus::NoError);
}

uint32_t Now(const CDBDoc& document) {
    uint32_t now = 0;
    GetNowSeconds(&now, document.Clock());
    return now;
}

CUserRecord* FindPerson(CDBDoc& document, uint32_t id) {
    if (id == 0) return nullptr;
    // Gives null for a record of another type too. The deleted mark is not looked at, so a caller
    // that needs a live person must test it.
    return dynamic_cast<CUserRecord*>(document.Users().FindById(id));
}

void RemoveDefectEvent(CDefectRecord& defect, const CDefectEvent* target) {
    // In place: a history taken out and handed back would be lost where room for it could not be
    // had.
    defect.RemoveEvent(target);
}

RecordLock::RecordLock(CRecordStore* store, uint32_t table, uint32_t id, uint32_t userId)
    : store_(store), table_(table), id_(id) {
    // Without a store no lock is tried, and state_ keeps the value the class gives it.
    if (store_ == nullptr) return;
    const DBStatus status = store_->LockRecord(table_, id_, userId);
    // A record locked by someone else is kept apart from a real failure, because TakenOrThrow
    // returns false for the first and throws for the second.
    state_ = status == dbNoError        ? State::kTaken
             : status == dbRecordLocked ? State::kHeldElsewhere
                                        : State::kFailed;
}

bool RecordLock::TakenOrThrow() const {
    if (state_ == State::kFailed) throw wire::WireStatus::DatabaseError;
    return state_ == State::kTaken;
}

void RecordLock::Release() {
    // Unlocks only what this object locked, and only once. state_ stays kTaken after the release,
    // so TakenOrThrow still returns true then.
    if (state_ != State::kTaken || released_) return;
    released_ = true;
    store_->UnlockRecord(table_, id_);
}

std::optional<std::vector<uint8_t>> StreamOf(CRecord& record) {
    std::vector<uint8_t> stream;
    // A false result and any exception both become nullopt, so a partly written stream never
    // reaches the caller.
    try {
        if (!record.SerializeToMemory(stream)) return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
    return stream;
}

std::string PostedValue(const wire::TaggedRecord::Field& field) {
    // Keeps the text before the first NUL. Without one, find gives npos and substr takes the whole
    // value.
    std::string value = field.value.substr(0, field.value.find('\0'));
    ConvertLineEndsToCR(value);
    return value;
}

std::vector<uint32_t> ParsePostedIds(std::string_view text) {
    std::vector<uint32_t> ids;
    size_t start = 0;
    // The <= lets a final empty piece through, which is then skipped; after the last piece start
    // is size + 1 and the loop ends. The text "12,,7x,5" gives 12 and 5; order and duplicates are
    // kept.
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view piece = TrimBlanks(text.substr(start, end - start));
        start = end + 1;
        // Ten digits are enough for the largest 32-bit id, 4294967295, and the limit also keeps
        // the 64-bit sum from overflowing.
        if (piece.empty() || piece.size() > 10) continue;
        uint64_t value = 0;
        bool number = true;
        for (const char c : piece) {
            number = number && c >= '0' && c <= '9';
            // A character that is no digit may wrap this sum, which does no harm as number is
            // already false and the value is dropped.
            value = value * 10 + static_cast<uint64_t>(c - '0');
        }
        // Ten digits can still be too large: 4294967296 passes the length test and is dropped
        // here, as is 0.
        if (number && value != 0 && value <= 0xFFFFFFFFu) ids.push_back(static_cast<uint32_t>(value));
    }
    return ids;
}

uint32_t PickListOfTag(uint32_t tag) {
    // Two tags, DISP and DSPO, share one list. The result 0 means the tag has no pick list.
    switch (tag) {
        case FourCharCode("TYPE"): return FourCharCode("type");
        case FourCharCode("PRIO"): return FourCharCode("prio");
        case FourCharCode("SEVR"): return FourCharCode("sevr");
        case FourCharCode("PROD"): return FourCharCode("prod");
        case FourCharCode("COMP"): return FourCharCode("comp");
        case FourCharCode("DISP"):
        case FourCharCode("DSPO"): return FourCharCode("usta");
        case FourCharCode("REPR"): return FourCharCode("rpro");
        default: return 0;
    }
}

std::string WithoutBlanks(std::string_view text) {
    std::string out;
    for (const char c : text) {
        // Drops blanks inside the text as well as at its ends.
        if (c != ' ' && c != '\t') out.push_back(c);
    }
    return out;
}

bool IsShownDate(std::string_view posted, uint32_t date) {
    std::string shown;
    FormatDate(date, false, shown);
    // Compares texts, not dates: "1 / 2" equals "1/2", but the same day written in another form
    // counts as different.
    return WithoutBlanks(posted) == WithoutBlanks(shown);
}

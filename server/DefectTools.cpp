#include "server/DefectTools.h"

#include <algorithm>
#include <charconv>
#include <span>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/RecordTable.h"
#include "core/containers/TextFunctions.h"
#include "core/services/IDBDoc.h"
#include "core/services/IMailExchange.h"
#include "core/services/Services.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "server/CommandSupport.h"
#include "server/DefectEditCommands.h"
#include "server/DefectPageData.h"
#include "server/GatewayConnection.h"
#include "server/GatewaySocket.h"
#include "server/ListEncoders.h"
#include "server/WebLogin.h"
#include "server/WebSession.h"
#include "wire/DefectToolMessages.h"
#include "wire/WireProtocol.h"

namespace {

using wire::WireStatus;

constexpr uint32_t kDefectCode = CDefectTable::kTableCode;
constexpr uint32_t kMiscCode = FourCharCode("misc");

// The rights of the tools: renumbering (and its page), numbering, viewing defects, merging.
constexpr int kRenumberRight = 63;
constexpr int kNumberRight = 62;
constexpr int kViewDefectsRight = 2;
constexpr int kMergeRight = 47;

// The largest defect number: a stored 0xFFFFFFFF reads back as "numbered by its record id".
constexpr uint64_t kLargestNumber = 0xFFFFFFFE;

// Reads the fields up to the session check, then the session, then the rest; then the tool's
// right. None of the tools counts as the session's activity.
template <typename Request>
CWebSession& ReceiveChecked(CGatewaySocket& socket, Request& request, int right) {
    socket.Receive([&](wire::ByteSource& in) { return request.DecodeHead(in); });
    CDBDoc& document = RequireOpenProject();
    CWebSession& session = RequireWebSession(document, request.cookie);
    socket.Receive([&](wire::ByteSource& in) { return request.DecodeTail(in); });
    RequireRight(session, right);
    return session;
}

// A piece of an id list: decimal digits only, within 32 bits; anything else names no record.
uint32_t ParseId(std::string_view piece) {
    uint32_t id = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), id);
    if (error != std::errc() || end != piece.data() + piece.size()) return 0;
    return id;
}

// The ids of a list, in the order given, repeats kept; empty pieces and pieces that are no id
// are left out.
std::vector<uint32_t> ParseIdList(std::string_view text) {
    std::vector<uint32_t> ids;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find(',', at);
        if (end == std::string_view::npos) end = text.size();
        if (const uint32_t id = ParseId(text.substr(at, end - at)); id != 0) ids.push_back(id);
        at = end + 1;
    }
    return ids;
}

// A defect the session's user may work on with the tools: in the table, not deleted, and one the
// user's group lets the user see. Anything else is passed over as if the id named nothing.
CDefectRecord* FindWorkableDefect(CDBDoc& document, CWebSession& session, uint32_t id) {
    if (id == 0) return nullptr;
    auto* defect = dynamic_cast<CDefectRecord*>(document.Defects().FindById(id));
    if (defect == nullptr || !session.VisibleToUser(*defect)) return nullptr;
    return defect;
}

// The record lock of one defect for the session's user while it is written.
RecordLock LockDefect(CDBDoc& document, const CWebSession& session, const CDefectRecord& defect) {
    return RecordLock(document.GetRecordStore(), kDefectCode, defect.Id(), session.GetUserId());
}

// Whether someone holds the defect: the session itself (its open record may carry an edit not
// yet saved), another session of this server, or another station.
bool IsHeld(CDBDoc& document, CWebSession& session, CDefectRecord& defect) {
    return OpenDefect(session) == &defect || document.Defects().IsRecordLocked(&defect);
}

// Gives the defect a new number and stores it; on failure the defect in memory keeps what the
// file holds and the store's status is thrown.
void StoreNumber(CDBDoc& document, CDefectRecord& defect, uint32_t number) {
    const int32_t numberBefore = defect.GetNumber();
    const uint32_t changedBefore = defect.LastChangeTime();
    defect.SetNumber(static_cast<int32_t>(number));
    const WireStatus stored = StoreDefectChange(document, defect);
    if (stored != WireStatus::NoError) {
        defect.SetNumber(numberBefore);
        defect.SetLastChangeTime(changedBefore);
        throw stored;
    }
    document.NotifyDefectChanged(&defect, 0);
}

// Raises the project's last defect number to last when it is lower; never lowers it.
void RaiseLastNumber(CDBDoc& document, uint32_t last) {
    uint32_t counter = 0;
    if (document.ReadCounter(kMiscCode, kMiscDefectNumberCounter, counter) != dbNoError) {
        throw WireStatus::DatabaseError;
    }
    if (last > counter &&
        document.WriteCounter(kMiscCode, kMiscDefectNumberCounter, last) != dbNoError) {
        throw WireStatus::DatabaseError;
    }
}

std::string JoinNumbers(uint32_t first, uint32_t last) {
    std::string text;
    for (uint32_t n = first; n <= last; ++n) {
        if (!text.empty()) text += ", ";
        text += std::to_string(n);
    }
    return text;
}

std::string NumberText(const CDefectRecord& defect) {
    return std::to_string(static_cast<uint32_t>(defect.GetNumber()));
}

}  // namespace

void LoadRenumberDefectsCommand(CGatewaySocket& socket) {
    wire::LoadRenumberDefectsRequest request;
    socket.Receive([&](wire::ByteSource& in) { return request.Decode(in); });
    CDBDoc& document = RequireOpenProject();
    CWebSession& session = RequireWebSession(document, request.cookie);
    RequireRight(session, kRenumberRight);

    uint32_t counter = 0;
    if (document.ReadCounter(kMiscCode, kMiscDefectNumberCounter, counter) != dbNoError) {
        throw WireStatus::DatabaseError;
    }
    socket.SendStatus(WireStatus::NoError);
    wire::LoadRenumberDefectsReply{counter + 1, ListPermissionMask(session)}.Encode(socket.Reply());
}

void NumberDefectsCommand(CGatewaySocket& socket) {
    wire::NumberDefectsRequest request;
    CWebSession& session = ReceiveChecked(socket, request, kNumberRight);
    CDBDoc& document = session.Document();

    std::vector<CDefectRecord*> unnumbered;
    for (const uint32_t id : request.recordIds) {
        CDefectRecord* defect = FindWorkableDefect(document, session, id);
        if (defect != nullptr && defect->GetNumber() == 0 && !IsHeld(document, session, *defect)) {
            unnumbered.push_back(defect);
        }
    }

    IMailExchange* mail = Services().mail;
    for (CDefectRecord* defect : unnumbered) {
        // A repeated id, numbered a moment ago, is not numbered twice.
        if (defect->GetNumber() != 0) continue;
        const RecordLock lock = LockDefect(document, session, *defect);
        if (!lock.TakenOrThrow()) continue;
        // The number is taken only once the defect is ours to write.
        uint32_t number = 0;
        if (document.IncrementCounter(kMiscCode, kMiscDefectNumberCounter, number) != dbNoError) {
            throw WireStatus::DatabaseError;
        }
        StoreNumber(document, *defect, number);
        if (mail != nullptr) {
            mail->NotifyNewDefect(document, *defect, session.GetUser());
            NoteMailQueued();
        }
    }
    socket.SendStatus(WireStatus::NoError);
}

void RenumberDefectsCommand(CGatewaySocket& socket) {
    wire::RenumberDefectsRequest request;
    CWebSession& session = ReceiveChecked(socket, request, kRenumberRight);
    CDBDoc& document = session.Document();
    if (request.TooLong() || request.start == 0) throw WireStatus::InvalidParameters;

    std::vector<CDefectRecord*> renumbered;
    std::unordered_set<const CDefectRecord*> listed;
    for (const uint32_t id : ParseIdList(request.recordIds)) {
        CDefectRecord* defect = FindWorkableDefect(document, session, id);
        if (defect == nullptr || IsHeld(document, session, *defect)) continue;
        renumbered.push_back(defect);
        listed.insert(defect);
    }
    const uint64_t start = request.start;
    if (!renumbered.empty() && start + renumbered.size() - 1 > kLargestNumber) {
        throw WireStatus::InvalidParameters;
    }

    // Numbers from the start on that defects outside the list keep, deleted ones included, are
    // passed over.
    std::vector<uint32_t> inUse;
    CDefectTable& defects = document.Defects();
    for (uint32_t i = 1; i <= defects.Count(); ++i) {
        auto* defect = static_cast<CDefectRecord*>(defects.RecordAt(i));
        const auto number = static_cast<uint32_t>(defect->GetNumber());
        if (number >= start && !listed.contains(defect)) inUse.push_back(number);
    }
    std::sort(inUse.begin(), inUse.end());
    const auto taken = [&](uint64_t n) { return std::binary_search(inUse.begin(), inUse.end(), n); };

    // Every number is known before anything is written: one that would pass the largest number
    // refuses the whole request rather than wrap round to "not numbered" or be read back as
    // the record id.
    std::vector<uint32_t> numbers;
    uint64_t next = start;
    for (size_t i = 0; i < renumbered.size(); ++i) {
        while (next <= kLargestNumber && taken(next)) ++next;
        if (next > kLargestNumber) throw WireStatus::InvalidParameters;
        numbers.push_back(static_cast<uint32_t>(next++));
    }

    std::string text = "The following defects were renumbered:\r";
    size_t done = 0;
    // What was renumbered before a failure stays so, is told, and counts for the last number.
    const auto finish = [&] {
        if (IMailExchange* mail = Services().mail; mail != nullptr && done > 0) {
            mail->NotifyDefectsRenumbered(
                document, std::span<CDefectRecord* const>(renumbered.data(), done), text);
            NoteMailQueued();
        }
        RaiseLastNumber(document, done > 0 ? numbers[done - 1] : request.start - 1);
    };
    try {
        for (; done < renumbered.size(); ++done) {
            CDefectRecord& defect = *renumbered[done];
            // Whoever took the defect since it was looked at holds a number of this plan.
            const RecordLock lock = LockDefect(document, session, defect);
            if (lock.GetState() != RecordLock::State::kTaken) throw WireStatus::DatabaseError;
            const std::string line =
                "    #" + NumberText(defect) + " is now " + std::to_string(numbers[done]) + "\r";
            StoreNumber(document, defect, numbers[done]);
            text += line;
        }
    } catch (WireStatus) {
        if (done > 0) finish();
        throw;
    }
    finish();
    socket.SendStatus(WireStatus::NoError);
}

void FindDefectsCommand(CGatewaySocket& socket) {
    wire::FindDefectsRequest request;
    CWebSession& session = ReceiveChecked(socket, request, kViewDefectsRight);
    CDBDoc& document = session.Document();
    if (request.TooLong()) throw WireStatus::InvalidParameters;

    CRecordTable* list = session.GetList(kDefectCode);
    if (list == nullptr) throw WireStatus::OtherError;
    if (list->Count() > 0) list->RemoveAt(list->Count(), 1);

    const bool inSummary = request.where == wire::kFindInSummary;
    const bool inDescription = request.where == wire::kFindInDescription;
    if (!request.text.empty() && (inSummary || inDescription)) {
        // Up to its first NUL, as the text has always been taken.
        const CFoldedSearch search(std::string_view(request.text.c_str()));
        CDefectTable& defects = document.Defects();
        for (uint32_t i = 1; i <= defects.Count(); ++i) {
            auto* defect = static_cast<CDefectRecord*>(defects.RecordAt(i));
            if (defect->IsDeleted()) continue;
            const bool found = inSummary ? search.FoundBeforeNul(defect->GetSummary())
                                         : defect->DescriptionContains(search);
            if (!found || !session.VisibleToUser(*defect)) continue;
            CRecord* record = defect;
            list->InsertAt(1, CRecordTable::kEndIndex, &record);
        }
    }
    // The found defects are the list until something builds it again.
    session.SetFilter(0, false);
    session.SetListStart(kDefectCode, 1);
    socket.SendStatus(WireStatus::NoError);
}

void MergeDefectsCommand(CGatewaySocket& socket) {
    wire::MergeDefectsRequest request;
    CWebSession& session = ReceiveChecked(socket, request, kMergeRight);
    CDBDoc& document = session.Document();
    if (request.TooLong()) throw WireStatus::InvalidParameters;

    std::vector<CDefectRecord*> merged;
    std::unordered_set<uint32_t> seen;
    for (const uint32_t id : ParseIdList(request.recordIds)) {
        if (!seen.insert(id).second) continue;
        if (CDefectRecord* defect = FindWorkableDefect(document, session, id)) merged.push_back(defect);
    }
    if (merged.size() < 2) throw WireStatus::InvalidParameters;
    const auto smallest = std::min_element(merged.begin(), merged.end(),
                                           [](auto* a, auto* b) { return a->Id() < b->Id(); });
    CDefectRecord& target = **smallest;
    merged.erase(smallest);

    // A defect that someone holds (the session's own page included) may carry an edit of its
    // holder's: the merge stops before anything changes.
    if (IsHeld(document, session, target)) throw WireStatus::OtherError;
    for (CDefectRecord* defect : merged) {
        if (IsHeld(document, session, *defect)) throw WireStatus::OtherError;
    }

    std::string text = "The following defect(s) merged into defect #" + std::to_string(target.Id()) + ": ";
    for (size_t i = 0; i < merged.size(); ++i) {
        text += NumberText(*merged[i]);
        text += i + 1 < merged.size() ? ", " : "\r";
    }
    text += "\rMore detail:\r";

    // The target takes everything and is stored first, so that no failure later leaves the
    // merged defects' reports and history nowhere but in defects marked deleted.
    const uint32_t changedBefore = target.LastChangeTime();
    for (CDefectRecord* defect : merged) {
        const uint32_t before = target.GetReportedByCount();
        target.MergeDefect(*defect);
        text += "   Defect #" + NumberText(*defect) + " has become reported by #" +
                JoinNumbers(before + 1, target.GetReportedByCount()) + "\r";
    }
    target.SetDuplicate(0);
    target.SetCreationTimeNow(document.Clock());
    {
        const RecordLock lock = LockDefect(document, session, target);
        if (lock.GetState() != RecordLock::State::kTaken ||
            document.Defects().UpdateRecord(&target) != dbNoError) {
            // The target in memory goes back to what the file holds.
            document.Defects().ReloadRecord(&target);
            target.SetLastChangeTime(changedBefore);
            if (lock.GetState() == RecordLock::State::kHeldElsewhere) throw WireStatus::OtherError;
            throw WireStatus::DatabaseError;
        }
    }
    document.PostRecordChange(kRecordChangedMessage, kDefectCode, target.Id());
    document.NotifyDefectChanged(&target, 0);

    for (CDefectRecord* defect : merged) {
        const RecordLock lock = LockDefect(document, session, *defect);
        if (lock.GetState() != RecordLock::State::kTaken ||
            document.Defects().DeleteRecord(defect, true) != dbNoError) {
            throw WireStatus::DatabaseError;
        }
        document.NotifyRecordDeleted(kDefectCode, defect);
        document.PostRecordChange(kRecordDeletedMessage, kDefectCode, defect->Id());
        document.RemoveDefectTask(defect);
    }

    if (IMailExchange* mail = Services().mail) {
        mail->NotifyDefectsMerged(document, target, text);
        NoteMailQueued();
    }
    socket.SendStatus(WireStatus::NoError);
}

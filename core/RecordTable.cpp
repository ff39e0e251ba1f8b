#include "core/RecordTable.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>

#include "core/containers/Dates.h"
#include "core/containers/FileStream.h"
#include "core/containers/Messages.h"
#include "core/containers/SharedBlock.h"
#include "core/services/IDBDoc.h"
#include "core/services/Shell.h"
#include "core/store/RecordStore.h"
#include "platform/PromptService.h"

namespace {

constexpr char kBusyText[] =
    "The database is currently busy. Click Retry to continue waiting, Cancel to abort.";

// Ticks between two IdleYield calls of a long load.
constexpr uint64_t kYieldTicks = 5;

// Records loaded between two looks at the clock for IdleYield.
constexpr uint32_t kRecordsPerClockLook = 32;

// From this many records on, a load fills its records' shared blocks into runs
// (core/containers/SharedBlock.h): below it a run would hold more than the records take.
constexpr uint32_t kBulkLoadRecords = 1000;

// Below this many records FindById walks the list: a map would not pay for itself.
constexpr uint32_t kIdMapMinRecords = 16;

thread_local RecordLoadContext tLoadContext;

// Publishes the values of one record build for its scope, restoring those of an outer build.
class LoadContextScope {
public:
    LoadContextScope(uint32_t recordId, uint32_t position, uint32_t tableCode,
                     CRecordStore* store)
        : saved_(tLoadContext) {
        tLoadContext = {recordId, position, tableCode, store};
    }
    ~LoadContextScope() { tLoadContext = saved_; }
    LoadContextScope(const LoadContextScope&) = delete;
    LoadContextScope& operator=(const LoadContextScope&) = delete;

private:
    RecordLoadContext saved_;
};

// The store answers with statuses, but a failure may also arrive thrown.
template <class Operation>
DBStatus CallStore(Operation operation) {
    try {
        return operation();
    } catch (...) {
        return StatusOfCurrentException();
    }
}

// The status of a record build that threw: the containers throw plain integers and the record
// kinds kRecordMemoryFailure for exhausted memory.
DBStatus StatusOfBuildFailure() {
    try {
        throw;
    } catch (int) {
        return dbOutOfMemory;
    } catch (uint32_t) {
        return dbOutOfMemory;
    } catch (long) {
        return dbOutOfMemory;
    } catch (...) {
        return StatusOfCurrentException();
    }
}

// Builds a record from a body; null when the kind makes none or the build threw (status then
// set).
CRecord* BuildRecord(CRecordTable& table, const std::vector<uint8_t>& body, DBStatus& status) {
    status = dbNoError;
    try {
        return table.CreateRecordFromBuffer(body.data(), body.size());
    } catch (...) {
        status = StatusOfBuildFailure();
        return nullptr;
    }
}

// Every load and reload of a record ends here, so that a kind's rule tied to its id (a defect
// stored without a number takes its id as one) holds after a reload as after the first load.
void EndLoad(CRecord& record, uint32_t id) {
    record.SetId(id);
}

int Sign(int value) {
    return (value > 0) - (value < 0);
}

}  // namespace

CRecordTable::CRecordTable(uint32_t tableCode, IDBDoc* owner)
    : tableCode_(tableCode), owner_(owner) {}

CRecordTable::~CRecordTable() {
    if (!ownsRecords_) return;
    for (uint32_t i = 1; i <= Count(); ++i) delete RecordAt(i);
    for (CRecord* record : removed_) delete record;
}

const RecordLoadContext& CRecordTable::LoadContext() {
    return tLoadContext;
}

// ---- The id map -------------------------------------------------------------------------------

CRecord* CRecordTable::FindById(uint32_t id) const {
    if (id == 0) return nullptr;
    if (idMapState_ == IdMapState::kDropped || idMapIdChanges_ != CRecord::IdChanges()) {
        BuildIdMap();
    }
    if (idMapState_ == IdMapState::kWalk) return WalkForId(id);
    const auto entry = IdMapPlace(id);
    CRecord* record = entry != idMap_.end() && entry->id == id ? entry->record : nullptr;
    if (record != nullptr && record->Id() == id) return record;
    if (record == nullptr) {
        // A record whose id was taken away may have been given this one since: copies are
        // made ready that way, one after another in a bulk copy, and their lookups find what
        // they seek, so only an id the map lacks pays for a new build.
        if (idMapIdsTakenAway_ == CRecord::IdsTakenAway()) return nullptr;
        BuildIdMap();
        return FindById(id);
    }
    // The record's id was taken away, or the list changed in a way none of its operations
    // told: the walk answers, and the map is built again at the next lookup.
    DropIdMap();
    return WalkForId(id);
}

std::vector<CRecordTable::IdEntry>::iterator CRecordTable::IdMapPlace(uint32_t id) const {
    return std::lower_bound(idMap_.begin(), idMap_.end(), id,
                            [](const IdEntry& e, uint32_t sought) { return e.id < sought; });
}

CRecord* CRecordTable::WalkForId(uint32_t id) const {
    for (uint32_t i = 1; i <= Count(); ++i) {
        CRecord* record = RecordAt(i);
        if (record != nullptr && record->Id() == id) return record;
    }
    return nullptr;
}

void CRecordTable::DropIdMap() const {
    if (idMapState_ == IdMapState::kDropped) return;
    idMapState_ = IdMapState::kDropped;
    std::vector<IdEntry>().swap(idMap_);
    idMapHoles_ = 0;
    idMapShifted_ = 0;
}

void CRecordTable::BuildIdMap() const {
    DropIdMap();
    idMapIdChanges_ = CRecord::IdChanges();
    idMapIdsTakenAway_ = CRecord::IdsTakenAway();
    const uint32_t count = Count();
    idMapState_ = IdMapState::kWalk;
    if (count < kIdMapMinRecords) return;
    try {
        idMap_.reserve(count);
        bool ascending = true;
        uint32_t lowest = UINT32_MAX;
        uint32_t highest = 0;
        for (uint32_t i = 1; i <= count; ++i) {
            CRecord* record = RecordAt(i);
            if (record == nullptr) continue;
            const uint32_t id = record->Id();
            // A record without an id may be given one behind the table's back.
            if (id == 0) {
                DropIdMap();
                idMapState_ = IdMapState::kWalk;
                return;
            }
            if (!idMap_.empty() && id <= idMap_.back().id) ascending = false;
            lowest = std::min(lowest, id);
            highest = std::max(highest, id);
            idMap_.push_back({id, record});
        }
        // A table loaded in the file's order, or sorted by id, is in order already. Otherwise
        // (a table sorted by a field) the ids are mostly those the file handed out one after
        // another, so they are laid out by id in one pass, not sorted.
        bool twice = false;
        if (!ascending && highest - lowest < 4 * static_cast<uint64_t>(idMap_.size())) {
            std::vector<CRecord*> byId(highest - lowest + 1, nullptr);
            for (const IdEntry& entry : idMap_) {
                CRecord*& slot = byId[entry.id - lowest];
                twice = twice || slot != nullptr;
                slot = entry.record;
            }
            idMap_.clear();
            for (uint32_t offset = 0; offset < byId.size(); ++offset) {
                if (byId[offset] != nullptr) idMap_.push_back({lowest + offset, byId[offset]});
            }
        } else if (!ascending) {
            std::sort(idMap_.begin(), idMap_.end(),
                      [](const IdEntry& a, const IdEntry& b) { return a.id < b.id; });
            twice = std::adjacent_find(idMap_.begin(), idMap_.end(),
                                       [](const IdEntry& a, const IdEntry& b) {
                                           return a.id == b.id;
                                       }) != idMap_.end();
        }
        // Which of two records with one id is first depends on the order: the walk knows.
        if (twice) {
            DropIdMap();
            idMapState_ = IdMapState::kWalk;
            return;
        }
    } catch (const std::bad_alloc&) {
        // Without room for the map the walk still answers.
        DropIdMap();
        idMapState_ = IdMapState::kWalk;
        return;
    }
    idMapState_ = IdMapState::kBuilt;
}

void CRecordTable::MapEnteringRecord(CRecord* record) {
    if (record == nullptr) return;
    const uint32_t id = record->Id();
    if (id == 0) {
        DropIdMap();
        return;
    }
    // Ids handed out by the file grow, so a new record usually goes at the end.
    if (idMap_.empty() || idMap_.back().id < id) {
        idMap_.push_back({id, record});
        return;
    }
    const auto entry = IdMapPlace(id);
    if (entry->id == id) {
        // A record moving to another place left its hole: it fills it again.
        if (entry->record != nullptr) {
            DropIdMap();  // an id twice
            return;
        }
        entry->record = record;
        --idMapHoles_;
        return;
    }
    idMapShifted_ += static_cast<uint64_t>(idMap_.end() - entry);
    if (idMapShifted_ > 4 * static_cast<uint64_t>(idMap_.size())) {
        DropIdMap();
        return;
    }
    idMap_.insert(entry, {id, record});
}

void CRecordTable::MapLeavingRecord(CRecord* record) {
    if (record == nullptr) return;
    const uint32_t id = record->Id();
    const auto entry = IdMapPlace(id);
    if (entry == idMap_.end() || entry->id != id || entry->record != record) {
        DropIdMap();
        return;
    }
    entry->record = nullptr;
    // Holes are cheap to keep (a record that moves comes back at once); when they are most of
    // the map it is packed.
    if (++idMapHoles_ > idMap_.size() / 2 + 64) {
        std::erase_if(idMap_, [](const IdEntry& e) { return e.record == nullptr; });
        idMapHoles_ = 0;
    }
}

uint32_t CRecordTable::InsertAt(uint32_t n, uint32_t index, const void* source,
                                uint32_t length) {
    // The source may lie inside the list, which the insert may move.
    CRecord* entering = nullptr;
    if (source != nullptr && idMapState_ == IdMapState::kBuilt) {
        std::memcpy(&entering, source, sizeof entering);
    }
    const uint32_t first = CObjectList::InsertAt(n, index, source, length);
    if (first == 0) return first;
    if (idMapState_ != IdMapState::kBuilt || n != 1) {
        DropIdMap();
        return first;
    }
    try {
        MapEnteringRecord(entering);
    } catch (const std::bad_alloc&) {
        DropIdMap();
    }
    return first;
}

void CRecordTable::RemoveAt(uint32_t n, uint32_t index) {
    uint32_t first = index;
    if (!IsValidIndex(first)) {
        CObjectList::RemoveAt(n, index);
        return;
    }
    if (idMapState_ != IdMapState::kBuilt) {
        // A walked list is looked at again at the next lookup: what kept it from a map may
        // have left.
        DropIdMap();
        CObjectList::RemoveAt(n, index);
        return;
    }
    // One by one for the few a delete or a move takes out; a larger removal is a new list.
    constexpr uint32_t kFollowed = 8;
    const uint32_t taken = std::min(n, Count() - first + 1);
    CRecord* leaving[kFollowed] = {};
    if (taken > kFollowed) {
        DropIdMap();
        CObjectList::RemoveAt(n, index);
        return;
    }
    for (uint32_t i = 0; i < taken; ++i) leaving[i] = RecordAt(first + i);
    const uint32_t before = Count();
    CObjectList::RemoveAt(n, index);
    if (Count() == before) return;  // refused: the list is locked
    for (uint32_t i = 0; i < taken && idMapState_ == IdMapState::kBuilt; ++i) {
        MapLeavingRecord(leaving[i]);
    }
}

void CRecordTable::ReplaceAt(uint32_t n, uint32_t index, const void* source, uint32_t length) {
    // A sort that writes the list place by place holds a record twice on the way: only the end
    // tells which records the list holds.
    DropIdMap();
    CObjectList::ReplaceAt(n, index, source, length);
}

DBStatus CRecordTable::WithBusyRule(const std::function<DBStatus()>& operation) {
    for (;;) {
        const DBStatus status = CallStore(operation);
        if (status != dbBusy) return status;
        const platform::PromptAnswer answer = platform::Ask(
            kBusyText, std::string(kApplicationTitle), platform::PromptIcon::Warning,
            platform::PromptButtons::RetryCancel, platform::PromptAnswer::Cancel);
        if (answer != platform::PromptAnswer::Retry) return dbBusy;
    }
}

int CRecordTable::CompareItems(void* a, void* b) const {
    auto* x = static_cast<CRecord*>(a);
    auto* y = static_cast<CRecord*>(b);
    if (x == y) return 0;
    if (x == nullptr || y == nullptr) return x == nullptr ? -1 : 1;
    return CompareInSortOrder(x, y, 0);
}

uint16_t CRecordTable::TieSortField(uint16_t fallback) const {
    if (secondarySortField_ >= 0) return static_cast<uint16_t>(secondarySortField_);
    return primarySortField_ != fallback ? fallback : 0;
}

int CRecordTable::CompareInSortOrder(CRecord* a, CRecord* b, uint16_t fallback) const {
    int result = Sign(CompareByField(primarySortField_, a, b));
    if (result == 0) {
        const uint16_t tie = TieSortField(fallback);
        if (tie != 0) result = Sign(CompareByField(tie, a, b));
    }
    if (sortDirection_ == kSortDescending) result = -result;
    if (result == 0 && a != b && a != nullptr && b != nullptr) {
        result = (a->Id() > b->Id()) - (a->Id() < b->Id());
    }
    return result;
}

// ---- Reading ----------------------------------------------------------------------------------

void CRecordTable::LoadAll(bool sort) {
    if (store_ == nullptr) return;

    DBStatus failure = CallStore([&] { return store_->BeginBatch(tableCode_); });
    if (failure != dbNoError) throw failure;

    std::vector<uint32_t> corrupt;
    try {
        failure = LoadBatch(corrupt);
    } catch (...) {
        CallStore([&] { return store_->EndBatch(); });
        throw;
    }
    // The deletions wait for the batch to end: a batch holds no write lock.
    CallStore([&] { return store_->EndBatch(); });
    if (failure != dbNoError) throw failure;
    OfferCorruptRecordsForDeletion(corrupt);
    if (sort) Sort();
}

DBStatus CRecordTable::LoadBatch(std::vector<uint32_t>& corrupt) {
    uint32_t count = 0;
    DBStatus failure = CallStore([&] { return store_->GetRecordCount(tableCode_, count); });
    uint64_t lastYield = TickCount();
    // One body buffer for every record: each read reuses what the largest so far left.
    std::vector<uint8_t> body;
    // A large table's records take their shared blocks from runs, not one allocation each.
    std::optional<CSharedBlock::BulkScope> bulk;
    if (failure == dbNoError && count >= kBulkLoadRecords) bulk.emplace();
    // The list takes its final size at once instead of growing (and copying) as it fills; when
    // that memory is not there, the inserts grow it as they need.
    if (failure == dbNoError && count > 0) {
        try {
            Reserve(count);
        } catch (...) {
        }
    }
    for (uint32_t position = 1; failure == dbNoError && position <= count; ++position) {
        uint32_t id = 0;
        const DBStatus status = CallStore(
            [&] { return store_->ReadRecordAt(tableCode_, position, body, &id); });
        if (status == dbChecksumMismatch || status == dbBadRecordHeader) {
            if (id != 0) corrupt.push_back(id);
        } else if (status == dbBadPosition) {
            // Gone since the count was read: nothing to load there.
        } else if (status != dbNoError) {
            failure = status;
        } else {
            CRecord* record = nullptr;
            {
                LoadContextScope context(id, position, tableCode_, store_);
                record = BuildRecord(*this, body, failure);
            }
            if (record != nullptr) {
                EndLoad(*record, id);
                try {
                    InsertAt(1, kEndIndex, &record);
                } catch (...) {
                    delete record;
                    throw;
                }
            }
        }
        // The clock is asked every few records: a record takes microseconds, a tick 16 ms.
        if (position % kRecordsPerClockLook == 0 && TickCount() - lastYield >= kYieldTicks) {
            IdleYield();
            lastYield = TickCount();
        }
    }
    return failure;
}

void CRecordTable::OfferCorruptRecordsForDeletion(const std::vector<uint32_t>& ids) {
    if (ids.empty()) return;
    std::string name;
    if (!GetTableDisplayName(tableCode_, name)) name = TableCodeText(tableCode_);
    for (const uint32_t id : ids) {
        const std::string text = name + " record #" + std::to_string(id) +
                                 " is corrupt and cannot be loaded. Do you want to delete it?";
        const platform::PromptAnswer answer = platform::Ask(
            text, std::string(kApplicationTitle), platform::PromptIcon::Question,
            platform::PromptButtons::OkCancel, platform::PromptAnswer::Cancel);
        if (answer != platform::PromptAnswer::Ok) continue;
        // A delete that fails leaves the record in the file, to be offered again next time.
        WithBusyRule([&] { return store_->DeleteRecord(tableCode_, id); });
    }
}

CRecord* CRecordTable::LoadRecord(uint32_t id) {
    DBStatus status = dbNoError;
    return LoadRecord(id, status);
}

CRecord* CRecordTable::LoadRecord(uint32_t id, DBStatus& status) {
    if (store_ == nullptr) {
        status = dbNotOpen;
        return nullptr;
    }
    std::vector<uint8_t> body;
    status = CallStore([&] { return store_->ReadRecord(tableCode_, id, body); });
    if (status != dbNoError) return nullptr;
    CRecord* record = nullptr;
    {
        LoadContextScope context(id, id, tableCode_, store_);
        try {
            record = CreateRecordFromBuffer(body.data(), body.size());
        } catch (const platform::FileException&) {
            // The body is in memory: a stream that runs out or reads nonsense is a damaged
            // record, not a failed read.
            status = dbChecksumMismatch;
            return nullptr;
        } catch (...) {
            status = StatusOfBuildFailure();
            return nullptr;
        }
    }
    if (record == nullptr) {
        status = dbChecksumMismatch;
        return nullptr;
    }
    EndLoad(*record, id);
    try {
        InsertSorted(record);
    } catch (...) {
        delete record;
        throw;
    }
    return record;
}

DBStatus CRecordTable::ReloadRecord(CRecord* record) {
    if (record == nullptr || store_ == nullptr) return dbNoError;
    {
        LoadContextScope context(record->Id(), record->Id(), tableCode_, store_);
        std::vector<uint8_t> body;
        const DBStatus status =
            CallStore([&] { return store_->ReadRecord(tableCode_, record->Id(), body); });
        if (status != dbNoError) return status;
        CMemoryFile file(body.data(), body.size());
        try {
            record->ReadStream(file);
        } catch (const CFileException&) {
        } catch (DBStatus) {
        }
        EndLoad(*record, record->Id());
    }
    MoveToSortedPlace(record);
    record->NotifyChanged();
    return dbNoError;
}

bool CRecordTable::IsRecordLocked(CRecord* record) {
    DBStatus status = dbNoError;
    return IsRecordLocked(record, status);
}

bool CRecordTable::IsRecordLocked(CRecord* record, DBStatus& status) {
    status = dbNoError;
    if (record == nullptr || store_ == nullptr) return false;
    bool locked = false;
    status = CallStore(
        [&] { return store_->IsRecordLocked(tableCode_, record->Id(), locked, nullptr); });
    return status != dbNoError || locked;
}

// ---- Storing ----------------------------------------------------------------------------------

DBStatus CRecordTable::Serialize(CRecord* record, std::vector<uint8_t>& stream) {
    try {
        if (!record->SerializeToMemory(stream)) return dbBadArgument;
    } catch (...) {
        return dbOutOfMemory;
    }
    return dbNoError;
}

DBStatus CRecordTable::AddRecord(CRecord* record) {
    if (record == nullptr) return dbBadArgument;
    if (store_ == nullptr) return dbNotOpen;
    std::vector<uint8_t> stream;
    DBStatus status = Serialize(record, stream);
    if (status != dbNoError) return status;
    uint32_t newId = 0;
    status = WithBusyRule([&] {
        return store_->AddRecord(tableCode_, stream.data(), static_cast<uint32_t>(stream.size()),
                                 &newId);
    });
    if (status != dbNoError) return status;
    // The id first: the table's order falls back on it.
    record->SetId(newId);
    InsertSorted(record);
    return dbNoError;
}

DBStatus CRecordTable::WriteBack(CRecord* record) {
    // A copy whose reload the owner owes is older than the file: written back, it would put out
    // what another station stored, whatever command holds its lock. The next look that reads it
    // again lets it be written.
    if (owner_ != nullptr && owner_->OwesReadOf(tableCode_, record->Id())) return dbFileError;
    std::vector<uint8_t> stream;
    const DBStatus status = Serialize(record, stream);
    if (status != dbNoError) return status;
    return WithBusyRule([&] {
        return store_->WriteRecord(tableCode_, record->Id(), stream.data(),
                                   static_cast<uint32_t>(stream.size()));
    });
}

DBStatus CRecordTable::UpdateRecord(CRecord* record) {
    if (record == nullptr) return dbBadArgument;
    if (store_ == nullptr) return dbNotOpen;
    // One record changed: sorting the whole table again would cost a large project far more
    // than the write itself.
    MoveToSortedPlace(record);
    const DBStatus status = WriteBack(record);
    record->NotifyChanged();
    return status;
}

uint32_t CRecordTable::MoveToSortedPlace(CRecord* record) {
    const uint32_t index = IndexOf(record);
    if (index == 0) return 0;
    // Neighbours compare through the virtual CompareItems, as Sort and InsertSorted do.
    CRecord* before = RecordAt(index - 1);
    CRecord* after = RecordAt(index + 1);
    const bool afterBefore = before == nullptr || CompareItems(before, record) <= 0;
    const bool beforeAfter = after == nullptr || CompareItems(record, after) <= 0;
    if (afterBefore && beforeAfter) return index;
    RemoveAt(1, index);
    InsertSorted(record);
    return IndexOf(record);
}

DBStatus CRecordTable::DeleteRecord(CRecord* record, bool markOnly) {
    if (record == nullptr) return dbBadArgument;
    if (store_ == nullptr) return dbNotOpen;
    record->SetDeleted(true);
    DBStatus status;
    if (markOnly) {
        status = WriteBack(record);
    } else {
        status = WithBusyRule([&] { return store_->DeleteRecord(tableCode_, record->Id()); });
        // A record the file no longer holds is deleted already: a delete that answered a failure
        // (a full disk) yet stood, or another station's. Answering the failure again would keep
        // it in the list, and fail every later deletion of it, until the project is opened anew.
        if (status == dbNoSuchRecord) status = dbNoError;
        if (status == dbNoError) {
            if (const uint32_t index = IndexOf(record)) {
                removed_.reserve(removed_.size() + 1);
                RemoveAt(1, index);
                removed_.push_back(record);
            }
        }
    }
    if (status != dbNoError) {
        record->SetDeleted(false);
        return status;
    }
    record->NotifyDeleted();
    return dbNoError;
}

void CRecordTable::ForgetRecord(CRecord* record) {
    if (record == nullptr) return;
    const uint32_t index = IndexOf(record);
    if (index == 0) return;
    if (ownsRecords_) removed_.reserve(removed_.size() + 1);
    record->SetDeleted(true);
    RemoveAt(1, index);
    if (ownsRecords_) removed_.push_back(record);
    record->NotifyDeleted();
}

// ---- Kinds ------------------------------------------------------------------------------------

CRecord* CRecordTable::CreateRecordFromBuffer(const uint8_t* body, size_t length) {
    return nullptr;
}

CRecord* CRecordTable::CreateRecord() {
    return nullptr;
}

std::unique_ptr<CRecordTable> CRecordTable::Clone() {
    auto clone = std::make_unique<CRecordTable>(tableCode_, owner_);
    clone->ownsRecords_ = false;
    clone->store_ = store_;
    clone->sortDirection_ = sortDirection_;
    clone->primarySortField_ = primarySortField_;
    clone->Reserve(Count());
    for (uint32_t i = 1; i <= Count(); ++i) {
        CRecord* record = RecordAt(i);
        clone->InsertAt(1, kEndIndex, &record);
    }
    return clone;
}

std::unique_ptr<CRecordTable> CRecordTable::CloneWithSort(uint16_t primaryField,
                                                          uint16_t direction) {
    auto clone = std::make_unique<CRecordTable>(tableCode_, owner_);
    clone->ownsRecords_ = false;
    clone->store_ = store_;
    clone->sortDirection_ = direction;
    clone->primarySortField_ = primaryField;

    // The clone is of the base class, which cannot compare the fields of this table's kind:
    // order the records here, with this table's comparison.
    std::vector<CRecord*> records;
    records.reserve(Count());
    for (uint32_t i = 1; i <= Count(); ++i) records.push_back(RecordAt(i));
    std::stable_sort(records.begin(), records.end(), [&](CRecord* a, CRecord* b) {
        int result = Sign(CompareByField(primaryField, a, b));
        if (direction == kSortDescending) result = -result;
        if (result != 0) return result < 0;
        return a->Id() < b->Id();
    });
    clone->Reserve(records.size());
    for (CRecord* record : records) clone->InsertAt(1, kEndIndex, &record);
    return clone;
}

std::unique_ptr<CObjectList> CRecordTable::CollectMatching(MatchFunction match, void* value1,
                                                           void* value2) {
    if (match == nullptr) return nullptr;
    auto result = std::make_unique<CObjectList>();
    for (uint32_t i = 1; i <= Count(); ++i) {
        CRecord* record = RecordAt(i);
        if (match(record, value1, value2)) result->InsertAt(1, kEndIndex, &record);
    }
    return result;
}

// ---- Fields -----------------------------------------------------------------------------------

bool CRecordTable::GetFieldName(uint16_t fieldId, std::string& text) const {
    text.clear();
    return false;
}

uint16_t CRecordTable::GetFieldCount() const {
    return 0;
}

void CRecordTable::GetFieldDescriptor(uint16_t n, FieldDescriptor& descriptor) const {
    descriptor = FieldDescriptor{};
}

int CRecordTable::CompareByField(uint16_t fieldId, CRecord* a, CRecord* b) const {
    return 0;
}

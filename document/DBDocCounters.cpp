// The counters of the 'misc' table (attachment file number, import sequence number, last defect
// number): 4-byte big-endian records that several stations take values from at once.
//
// A value is taken under the file's exclusive access, from the read to the write, so no two
// stations ever read the same value; the logged-in user's record lock on the counter is taken
// inside that access. Both operations that change a counter take the two in that order,
// exclusive access first, and let go of the record lock before the access: so no station ever
// holds a counter's record lock while it waits for the write lock, and two counter operations
// never find each other's record lock held.
//
// A counter whose record lock another station holds (one that locked the record by other means)
// is waited for. Between tries the exclusive access is given up: the holder needs the write
// lock to let go of its record lock, and would otherwise wait out the whole wait.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"

namespace {

constexpr uint32_t kCounterLength = 4;
// The pause between tries, and the longest wait for a locked counter, in ticks.
constexpr uint64_t kCounterRetryTicks = 6;
constexpr uint64_t kCounterWaitTicks = 600;

// The value of a counter's body. A body of another length is no counter: 1011, value 0.
DBStatus DecodeCounter(const std::vector<uint8_t>& body, uint32_t& value) {
    value = 0;
    if (body.size() != kCounterLength) return dbFileError;
    value = GetBigEndian32(body.data());
    return dbNoError;
}

// Runs change (a callable answering a DBStatus) under the file's exclusive access, its header read
// afresh, and, for a user (not 0), the counter's record lock; lets go of the lock, then of the
// access. The first failing status; nothing is held when it returns.
template <typename Change>
DBStatus UnderCounterLocks(CRecordStore& store, uint32_t code, uint32_t id, uint32_t user,
                           Change change) {
    CExclusiveAccess access(store, true);
    if (access.Status() != dbNoError) return access.Status();
    if (user != 0) {
        const DBStatus locked = store.LockRecord(code, id, user);
        if (locked != dbNoError) return locked;
    }
    DBStatus status = change();
    if (user != 0) {
        // A release whose read of the lock table failed is made once more: a lock left held
        // would answer "locked" to every later use of the counter, on every station.
        DBStatus unlocked = store.UnlockRecord(code, id);
        if (unlocked != dbNoError) unlocked = store.UnlockRecord(code, id);
        if (status == dbNoError) status = unlocked;
    }
    // After a failed write the store no longer trusts the header it holds: it is not written
    // back then.
    const DBStatus ended = access.End(status == dbNoError);
    return status != dbNoError ? status : ended;
}

// The counter record's value, as stored.
DBStatus ReadStoredCounter(CRecordStore& store, uint32_t code, uint32_t id, uint32_t& value) {
    value = 0;
    std::vector<uint8_t> body;
    const DBStatus status = store.ReadRecord(code, id, body);
    if (status != dbNoError) return status;
    return DecodeCounter(body, value);
}

DBStatus WriteStoredCounter(CRecordStore& store, uint32_t code, uint32_t id, uint32_t value) {
    uint8_t bytes[kCounterLength];
    PutBigEndian32(bytes, value);
    return store.WriteRecord(code, id, bytes, kCounterLength);
}

// One try at the next value: read, add 1, write back, under the counter's locks. value is 0
// unless it answers 0.
DBStatus TakeNextValue(CRecordStore& store, uint32_t code, uint32_t id, uint32_t user,
                       uint32_t& value, uint32_t& written) {
    value = 0;
    written = 0;
    uint32_t next = 0;
    const DBStatus status = UnderCounterLocks(store, code, id, user, [&] {
        uint32_t current = 0;
        const DBStatus read = ReadStoredCounter(store, code, id, current);
        if (read != dbNoError) return read;
        next = current + 1;
        const DBStatus stored = WriteStoredCounter(store, code, id, next);
        if (stored == dbNoError) written = next;
        return stored;
    });
    if (status == dbNoError) value = next;
    return status;
}

}  // namespace

DBStatus CDBDoc::ReadCounter(uint32_t code, uint32_t id, uint32_t& value) {
    value = 0;
    if (!store_ || !store_->IsOpen()) return dbNotOpen;
    return ReadStoredCounter(*store_, code, id, value);
}

DBStatus CDBDoc::WriteCounter(uint32_t code, uint32_t id, uint32_t value) {
    if (!store_ || !store_->IsOpen()) return dbNotOpen;
    CRecordStore& store = *store_;
    return UnderCounterLocks(store, code, id, GetCurrentUserId(),
                             [&] { return store.WriteLongRecord(code, id, value); });
}

DBStatus CDBDoc::IncrementCounter(uint32_t code, uint32_t id, uint32_t& value, uint32_t* written) {
    value = 0;
    uint32_t ignored = 0;
    uint32_t& stood = written != nullptr ? *written : ignored;
    stood = 0;
    if (!store_ || !store_->IsOpen()) return dbNotOpen;
    CRecordStore& store = *store_;
    const uint32_t user = GetCurrentUserId();
    DBStatus status = TakeNextValue(store, code, id, user, value, stood);
    if (status != dbRecordLocked) return status;

    // Locked by another station: tried again every few ticks until the wait is over; the try
    // that follows the last pause is the last one. A request server lowers the store's wait
    // limit so that a gateway command gives up sooner.
    const uint64_t limit = std::min(kCounterWaitTicks, store.WaitLimit());
    const uint64_t start = clock_.Ticks();
    uint64_t waited = 0;
    while (status == dbRecordLocked && waited < limit) {
        clock_.SleepTicks(std::min(kCounterRetryTicks, limit - waited));
        waited = clock_.Ticks() - start;
        status = TakeNextValue(store, code, id, user, value, stood);
    }
    return status;
}

uint32_t CDBDoc::NextImportSequenceNumber() {
    uint32_t value = 0;
    if (IncrementCounter(FourCharCode("misc"), kMiscImportSequenceCounter, value) != dbNoError) {
        return 0;
    }
    return value;
}

DBStatus CDBDoc::GiveBackCounter(uint32_t code, uint32_t id, uint32_t value) {
    if (!store_ || !store_->IsOpen()) return dbNotOpen;
    if (value == 0) return dbNoError;
    CRecordStore& store = *store_;
    return UnderCounterLocks(store, code, id, GetCurrentUserId(), [&] {
        uint32_t current = 0;
        const DBStatus read = ReadStoredCounter(store, code, id, current);
        if (read != dbNoError || current != value) return read;
        return WriteStoredCounter(store, code, id, value - 1);
    });
}

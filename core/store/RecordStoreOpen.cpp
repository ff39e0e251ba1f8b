// CRecordStore: opening, creating and closing, the header, lock bytes, exclusive access,
// batches, and reads and writes at an offset.
#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>

#include "core/store/RecordStore.h"
#include "core/store/TargetFile.h"
#include "platform/PromptService.h"

namespace {

// A wait sleeps 1 ms first and doubles its step up to 30 ticks.
constexpr uint32_t kLongestWaitStepMs = 30 * 1000 / 60;

// Turns on the write lock (see RecordStore.h). A station takes the write lock this many times
// in a row before it looks for waiting stations and, when there are any, leaves them the lock.
// What the turns promise is counted in takes: while a station waits, no other takes the lock more
// than this many times before it stands aside (or finds the lock taken and waits in its turn),
// and one that stood aside takes it again only after kCourtesyMs with no waiter taking it. They
// do not promise which waiter has the lock next: the waiters race for it, and one the machine
// leaves without a processor misses the turns that pass meanwhile. A hand-over to one waiter in
// particular would hold every other station until that process ran, and until a time limit for
// a stopped one.
constexpr uint32_t kTurnLength = 32;
// How long a station that ends its turn leaves the free lock to the waiting stations, polling
// every millisecond; a waiter that polls slowly may miss it, and then the lock is taken again.
constexpr uint32_t kCourtesyMs = 3;
// For this long a station waiting for the write lock polls every millisecond, so that it is
// there when a turn ends; after that it goes on so while other stations wait too (they take
// turns, and a waiter that slowed its polls missed nearly every turn they left it, seeing
// thousands of their takes before its own). A longer wait alone (a long operation, a
// single-user holder) doubles its steps as every other wait does.
constexpr uint64_t kFastPollTicks = 30;

// What the bytes kept for an undo may hold between operations: the index of a table of a million
// records.
constexpr size_t kKeptBytesReused = 12 * 1024 * 1024;

bool SameLockEntry(const RecordLockEntry& a, const RecordLockEntry& b) {
    return a.code == b.code && a.recordId == b.recordId && a.owner == b.owner &&
           a.sessionLockIndex == b.sessionLockIndex && a.time == b.time;
}

// Whether found is what a write of written over before may have left: before, written, or a
// write cut short (the head of written, the rest of before).
bool LeftByWriteOver(const RecordLockEntry& found, const RecordLockEntry& before,
                     const RecordLockEntry& written) {
    uint8_t f[RecordLockEntry::kSize];
    uint8_t b[RecordLockEntry::kSize];
    uint8_t w[RecordLockEntry::kSize];
    found.Encode(f);
    before.Encode(b);
    written.Encode(w);
    size_t head = 0;
    while (head < RecordLockEntry::kSize && f[head] == w[head]) ++head;
    return std::equal(f + head, f + RecordLockEntry::kSize, b + head);
}

}  // namespace

DBStatus WaitUntil(platform::Clock& clock, uint64_t ticks, const std::function<bool()>& done,
                   uint64_t fastPollTicks, const std::function<bool()>& stayQuick) {
    const uint64_t start = clock.Ticks();
    uint32_t step = 1;
    for (;;) {
        if (done()) return dbNoError;
        const uint64_t elapsed = clock.Ticks() - start;
        if (elapsed >= ticks) return dbBusy;
        if (elapsed < fastPollTicks) {
            clock.SleepMilliseconds(1);
        } else if (stayQuick && stayQuick()) {
            clock.SleepMilliseconds(1);
            step = 1;
        } else {
            clock.SleepMilliseconds(step);
            step = std::min(step * 2, kLongestWaitStepMs);
        }
    }
}

CRecordStore::CRecordStore(platform::Clock& clock, uint64_t waitLimitTicks)
    : clock_(clock), waitLimit_(waitLimitTicks) {}

CRecordStore::~CRecordStore() { Close(); }

// ---- Reads and writes at an offset --------------------------------------------------------------

DBStatus CRecordStore::SafeRead(const platform::File& file, void* buffer, size_t length,
                                uint64_t offset) {
    try {
        // The store's own file through its counting read (see CWriteThroughFile::ReadAt).
        const size_t got = &file == file_.get() ? file_->ReadAt(offset, buffer, length)
                                                : file.ReadAt(offset, buffer, length);
        if (got < length) std::memset(static_cast<uint8_t*>(buffer) + got, 0, length - got);
        return dbNoError;
    } catch (...) {
        return StatusOfCurrentException();
    }
}

// A write's status: a file error shows the system's error text in a box titled "GetLastError"
// and gives 1011.
template <class Write>
static DBStatus WriteStatus(Write&& write) {
    try {
        write();
        return dbNoError;
    } catch (const platform::FileException& error) {
        platform::Alert(std::strerror(error.Errno()), "GetLastError",
                        platform::PromptIcon::Information);
        return dbFileError;
    } catch (...) {
        return StatusOfCurrentException();
    }
}

DBStatus CRecordStore::SafeWrite(CWriteThroughFile& file, const void* buffer, size_t length,
                                 uint64_t offset) {
    assert(!batch_ && "a store holding a batch writes nothing");
    ++writeCount_;
    return WriteStatus([&] {
        if (&file == file_.get()) {
            PayOwed();
            KeepForUndo(offset, length);
        }
        file.WriteAt(offset, buffer, length);
    });
}

void CRecordStore::PayOwed() {
    PayOwedLocks();
    MakeOwedRaise();
}

bool CRecordStore::ApplyOwedLocks(RecordLockTable& table) {
    // A release that could not read the table becomes, at the first read that succeeds, the
    // owed free of each entry of this store it was to free, as if it had read and failed to
    // write: from then on it is paid as those are.
    for (const OwedRelease& release : releasesOwed_) {
        for (size_t position = 0; position < RecordLockTable::kCapacity; ++position) {
            const RecordLockEntry& entry = table.entries[position];
            if (!IsOwnLockEntry(entry)) continue;
            const bool asked = release.ofOwner
                                   ? entry.owner == release.owner
                                   : entry.code == release.tableCode && entry.recordId == release.recordId;
            if (!asked) continue;
            std::erase_if(locksOwed_, [position](const OwedLockFree& owed) { return owed.position == position; });
            locksOwed_.push_back(OwedLockFree{position, entry, RecordLockEntry::Freed(), false});
        }
    }
    releasesOwed_.clear();
    if (locksOwed_.empty()) return false;
    bool changed = false;
    std::vector<OwedLockFree> still;
    for (const OwedLockFree& owed : locksOwed_) {
        RecordLockEntry& entry = table.entries[owed.position];
        if (entry.IsFree() || !LeftByWriteOver(entry, owed.before, owed.written) ||
            (owed.beforeIsOthers && SameLockEntry(entry, owed.before))) {
            continue;
        }
        entry = RecordLockEntry::Freed();
        changed = true;
        still.push_back(owed);
    }
    locksOwed_ = std::move(still);
    if (changed) table.stamp += 1;
    return changed;
}

void CRecordStore::PayOwedLocks() {
    if ((locksOwed_.empty() && releasesOwed_.empty()) || writingOwedLocks_) return;
    // A header that could not be read names no table: nothing is written where it might lie.
    if (header_.recordLockOffset < kLockAreaOffset + kLockAreaSize) throw dbFileError;
    std::array<uint8_t, RecordLockTable::kSize> raw;
    if (file_->ReadAt(header_.recordLockOffset, raw.data(), raw.size()) != raw.size()) {
        throw dbFileError;
    }
    RecordLockTable table = RecordLockTable::Decode(raw.data());
    if (!table.IsSound()) throw dbFileError;
    if (ApplyOwedLocks(table)) {
        table.Encode(raw.data());
        ++writeCount_;
        // As every write of the table: no sync, and the file's mark of unsynced bytes as it was.
        file_->platform::File::WriteAt(header_.recordLockOffset, raw.data(), raw.size());
        // A table read before in this access had the same entries freed: a write of it that
        // fails owes only what it changes besides.
        lockTableRead_ = raw;
    }
    locksOwed_.clear();
}

bool CRecordStore::IsOwnLockEntry(const RecordLockEntry& entry) const {
    return !entry.IsFree() && IsSessionIndex(entry.sessionLockIndex) && HoldsByte(entry.sessionLockIndex);
}

void CRecordStore::ForgetOwedLocksOf(uint16_t index) {
    std::erase_if(locksOwed_, [index](const OwedLockFree& owed) {
        return (!owed.before.IsFree() && owed.before.sessionLockIndex == index) ||
               (!owed.written.IsFree() && owed.written.sessionLockIndex == index);
    });
}

void CRecordStore::PayOwedAtClose() {
    if (!file_) return;
    // What a bracket's operations wrote in place stands without a header that tells it.
    if (unannounced_) raiseOwed_ = true;
    if (!OwesLocks() && !raiseOwed_ && stampsOwed_.empty()) return;
    if (batch_) EndBatch();
    // The access is not ended: Close drops it with every other lock.
    if (exclusiveDepth_ == 0 && multiUser_ != 0 && BeginExclusive(false) != dbNoError) return;
    try {
        PayOwed();
    } catch (...) {
        // Lost with the file: a station that opens it reads it as it is.
    }
}

DBStatus CRecordStore::PayWhatIsOwed() {
    if (!file_ || batch_) return dbNoError;
    if (!OwesLocks() && !raiseOwed_ && stampsOwed_.empty()) return dbNoError;
    try {
        CExclusiveAccess access(*this, false);
        if (access.Status() != dbNoError) return access.Status();
        PayOwed();
        return access.End(false);
    } catch (...) {
        return StatusOfCurrentException();
    }
}

void CRecordStore::MakeOwedRaise() {
    if (!raiseOwed_ && stampsOwed_.empty()) return;
    // The stamps first, owed too where a header write told the counter since: a station that
    // saw the counter reads the indexes it tells of afresh.
    while (!stampsOwed_.empty()) {
        const uint64_t head = stampsOwed_.back();
        uint8_t raw[IndexHead::kSize];
        if (file_->ReadAt(head, raw, sizeof raw) != sizeof raw) throw dbFileError;
        IndexHead decoded = IndexHead::Decode(raw);
        // Freed space is never reused before compaction: the block is an index still, the
        // table's or one it has left behind; a damaged head is left as it is.
        if (decoded.IsSound()) {
            decoded.stamp += 1;
            decoded.Encode(raw);
            constexpr size_t kStampAt = 12;  // the head's stamp: magic, capacity, count come first
            ++writeCount_;
            file_->WriteAt(head + kStampAt, raw + kStampAt, 4);
        }
        stampsOwed_.pop_back();
    }
    if (!raiseOwed_) return;
    // From the file: the header in memory may be older than the counter another station wrote
    // since, and the value written must differ from every one the others may have seen.
    uint8_t counter[4];
    if (file_->ReadAt(kChangeCounterOffset, counter, sizeof counter) != sizeof counter) {
        throw dbFileError;
    }
    NoteCounterRead(GetBigEndian32(counter));
    const uint32_t raised = NextChangeCounter(GetBigEndian32(counter));
    PutBigEndian32(counter, raised);
    ++writeCount_;
    file_->WriteAt(kChangeCounterOffset, counter, sizeof counter);
    NoteCounterWritten(raised);
    raiseOwed_ = false;
    // The operation's own raise goes above it, so that a station that saw this one sees that.
    header_.changeCounter = raised;
}

void CRecordStore::KeepForUndo(uint64_t offset, size_t length) {
    if (!keepUndo_) return;
    if (!undoLimitKnown_) {
        undoLimit_ = file_->Size();
        undoLimitKnown_ = true;
    }
    if (offset >= undoLimit_ || length == 0) return;
    const size_t kept = static_cast<size_t>(std::min<uint64_t>(length, undoLimit_ - offset));
    // The buffer keeps its size from one operation to the next, so that an operation that
    // rewrites a large index in place (a replacement moves the entries behind it) neither
    // allocates nor clears it again.
    const size_t start = keptWrites_.empty() ? 0 : keptWrites_.back().start + keptWrites_.back().length;
    if (keptBytes_.size() < start + kept) keptBytes_.resize(start + kept);
    const size_t got = file_->ReadAt(offset, keptBytes_.data() + start, kept);
    keptWrites_.push_back(KeptWrite{offset, start, got});
}

bool CRecordStore::UndoKeptWrites() {
    // What the writes back leave in the counter is not followed: the next read of it counts as
    // another station's change.
    untakenChanges_ = true;
    // The change counter stays as the operation raised it: another station reads it without
    // the write lock, and one that saw the raised value must not take the next change, which
    // raises the old value to that same one, for no change at all.
    uint8_t counter[4];
    PutBigEndian32(counter, header_.changeCounter);
    const uint64_t counterEnd = uint64_t{kChangeCounterOffset} + sizeof counter;
    bool complete = true;
    size_t standing = 0;  // the kept writes before it stand as written
    for (size_t i = keptWrites_.size(); complete && i-- > 0;) {
        const KeptWrite& kept = keptWrites_[i];
        standing = i + 1;
        // An index head goes back with its stamp raised: should a later write back fail, the
        // entries written before the head (a rewrite writes them first) stay changed, and a
        // station that loaded the index before must then read it afresh rather than take the
        // head for the one it knows. A station told by the counter, which the header written
        // back carries raised, then reads what a fresh reader reads.
        for (const auto& table : tables_) {
            const uint64_t head = table->IndexOffset();
            if (head == 0 || head < kept.offset || head + IndexHead::kSize > kept.offset + kept.length) {
                continue;
            }
            uint8_t* raw = keptBytes_.data() + kept.start + (head - kept.offset);
            IndexHead decoded = IndexHead::Decode(raw);
            if (!decoded.IsSound()) continue;
            decoded.stamp += 1;
            decoded.Encode(raw);
        }
        for (uint64_t at = std::max<uint64_t>(kept.offset, kChangeCounterOffset);
             at < std::min<uint64_t>(kept.offset + kept.length, counterEnd); ++at) {
            keptBytes_[kept.start + (at - kept.offset)] = counter[at - kChangeCounterOffset];
        }
        ++writeCount_;
        try {
            file_->WriteAt(kept.offset, keptBytes_.data() + kept.start, kept.length);
        } catch (...) {
            complete = false;
        }
    }
    if (!complete) {
        // An index entry that stays changed under a head that does not tell it (the head that
        // raises the stamp comes after the entries) would leave a station that loaded the index
        // before with its old copy, to write a record where the file no longer names it: the
        // raise owed for the counter raises that index's stamp too.
        for (size_t i = 0; i < standing; ++i) {
            const KeptWrite& kept = keptWrites_[i];
            for (const auto& table : tables_) {
                const uint64_t head = table->IndexOffset();
                if (head == 0 || kept.offset + kept.length <= head ||
                    kept.offset >= head + IndexBlockSize(table->Head().capacity)) {
                    continue;
                }
                if (std::find(stampsOwed_.begin(), stampsOwed_.end(), head) == stampsOwed_.end()) {
                    stampsOwed_.push_back(head);
                }
            }
        }
    }
    ForgetKeptWrites();
    if (!complete) {
        // What the writes left stands: a change, told by the next header write (which carries
        // a counter above the one in the file) or by the raise the end of the access makes.
        unannounced_ = true;
        header_.changeCounter = NextChangeCounter(header_.changeCounter);
    }
    return complete;
}

void CRecordStore::ForgetKeptWrites() {
    keptWrites_.clear();
    // Kept for the next operation, unless a rewrite in place of a large record grew it.
    if (keptBytes_.size() > kKeptBytesReused) std::vector<uint8_t>().swap(keptBytes_);
    undoLimitKnown_ = false;
}

DBStatus CRecordStore::WriteStationBlock(const void* buffer, size_t length, uint64_t offset) {
    assert(!batch_ && "a store holding a batch writes nothing");
    ++writeCount_;
    // Through the platform's write, which leaves the file's mark of unsynced bytes alone: so an
    // operation after this one that writes nothing (a read) syncs nothing either.
    return WriteStatus([&] {
        PayOwed();
        file_->platform::File::WriteAt(offset, buffer, length);
    });
}

void CRecordStore::Flush() {
    if (!file_ || !file_->HasUnsyncedWrites()) return;
    ++writeCount_;
    file_->Flush();
}

// ---- Header --------------------------------------------------------------------------------------

DBStatus CRecordStore::ReadHeader() {
    if (!file_) return dbNotOpen;
    uint8_t raw[FileHeader::kSize];
    const DBStatus status = SafeRead(*file_, raw, sizeof raw, 0);
    if (status != dbNoError) return status;
    header_ = FileHeader::Decode(raw);
    headerStale_ = false;
    NoteCounterRead(header_.changeCounter);
    headerReadInHold_ = HoldsByte(kWriteLockIndex);
    if (header_.magic != kFileMagic) {
        header_.directoryOffset = header_.lockAreaOffset = header_.freeSpaceOffset = 0;
        header_.userBlockOffset = header_.recordLockOffset = header_.changeCounter = 0;
        header_.version = 352;
        header_.multiUser = 1;
        return dbBadMagic;
    }
    return dbNoError;
}

DBStatus CRecordStore::WriteHeader() {
    if (!file_) return dbNotOpen;
    uint8_t raw[FileHeader::kSize];
    header_.Encode(raw);
    const DBStatus status = SafeWrite(*file_, raw, sizeof raw, 0);
    // Its counter is above every one the file held since the changes it tells were written.
    if (status == dbNoError) unannounced_ = false;
    if (status == dbNoError) {
        // A counter raised from a header this hold did not read may have passed over another
        // station's write unseen.
        if (!headerReadInHold_) untakenChanges_ = true;
        NoteCounterWritten(header_.changeCounter);
    }
    return status;
}

void CRecordStore::NoteCounterRead(uint32_t counter) {
    if (counter != counterSeen_) untakenChanges_ = true;
    counterSeen_ = counter;
}

void CRecordStore::NoteCounterWritten(uint32_t counter) { counterSeen_ = counter; }

bool CRecordStore::HasUntakenChanges() const {
    // A file whose header says single-user has one station (a store that created it acts as a
    // multi-user one until it opens it again, and then holds it alone). Not so for a store that
    // opened it multi-user: another station that turned it single-user since may have written
    // before, and this store keeps the file open, and reads and writes it, as it opened it.
    if (!file_ || multiUser_ == 0 || (header_.multiUser == 0 && !openedMultiUser_)) return false;
    // Outside a hold of the write lock whose header read came first, another station may have
    // written since any read.
    if (!HoldsByte(kWriteLockIndex) || !headerReadInHold_) return true;
    return untakenChanges_;
}

void CRecordStore::MarkChangesTakenIn() {
    if (counterSeen_ == lastChangeCounter_) untakenChanges_ = false;
}

// ---- Lock bytes ----------------------------------------------------------------------------------

bool CRecordStore::HoldsByte(uint16_t index) const {
    return index < kLockByteCount && lockBytes_[index].held;
}

bool CRecordStore::TryLockByte(uint16_t index) {
    if (!file_ || index >= kLockByteCount || lockBytes_[index].held) return false;
    try {
        if (!file_->TryLock(LockByteOffset(index), 1, platform::LockKind::Exclusive)) return false;
    } catch (...) {
        return false;
    }
    lockBytes_[index].held = true;
    return true;
}

void CRecordStore::UnlockByte(uint16_t index) {
    if (!file_ || index >= kLockByteCount) return;
    // Every lock entry naming a session byte this store gives back is stale from now on: one
    // owed free would only ever meet another station's entry there.
    if (IsSessionIndex(index)) ForgetOwedLocksOf(index);
    // No sync first: the other stations read what this one wrote through the same file (the
    // page cache, or a network file system's client, which writes back before a lock goes), and
    // what must outlive a machine that stops is synced where it is written.
    try {
        file_->Unlock(LockByteOffset(index), 1);
    } catch (...) {
    }
    lockBytes_[index].held = false;
}

bool CRecordStore::IsByteLocked(uint16_t index) const {
    if (index >= kLockByteCount) return false;
    if (lockBytes_[index].held) return true;
    if (!file_) return false;
    try {
        return file_->IsLockedByOther(LockByteOffset(index), 1, platform::LockKind::Exclusive);
    } catch (...) {
        return true;  // cannot tell: as a byte that cannot be read
    }
}

DBStatus CRecordStore::WaitForByte(uint16_t index, uint64_t ticks) {
    return WaitUntil(clock_, ticks, [&] { return !IsByteLocked(index); });
}

bool CRecordStore::OthersWaiting() const {
    if (!file_) return false;
    try {
        return file_->IsLockedByOther(LockByteOffset(kWaitingMarkIndex), 1,
                                      platform::LockKind::Exclusive);
    } catch (...) {
        return false;  // cannot tell: no courtesy, as before the mark existed
    }
}

void CRecordStore::SetWaitingMark(bool waiting) {
    if (!file_ || lockBytes_[kWaitingMarkIndex].held == waiting) return;
    try {
        if (waiting) {
            lockBytes_[kWaitingMarkIndex].held =
                file_->TryLock(LockByteOffset(kWaitingMarkIndex), 1, platform::LockKind::Shared);
        } else {
            lockBytes_[kWaitingMarkIndex].held = false;
            file_->Unlock(LockByteOffset(kWaitingMarkIndex), 1);
        }
    } catch (...) {
        // Without the mark the station only waits unseen; with a stale one, it is dropped at
        // Close.
    }
}

bool CRecordStore::YieldTurn() {
    if (!OthersWaiting()) return false;
    // Counted among the waiters, so that the station taking over hands the lock on in its turn.
    SetWaitingMark(true);
    for (uint32_t waited = 0; waited < kCourtesyMs; ++waited) {
        clock_.SleepMilliseconds(1);
        if (!OthersWaiting()) break;
        bool handedOver = false;
        try {
            handedOver = file_->IsLockedByOther(LockByteOffset(kWriteLockIndex), 1);
        } catch (...) {
            break;
        }
        if (handedOver) break;
    }
    return true;
}

DBStatus CRecordStore::TakeWriteLock(uint64_t ticks) {
    if (!file_) return dbNotOpen;
    bool waited = false;
    if (turnLength_ >= kTurnLength) {
        turnLength_ = 0;
        waited = YieldTurn();
        if (waited && writeLockWatch_ != nullptr) writeLockWatch_->StartedWaiting();
    }
    const DBStatus status = WaitUntil(
        clock_, ticks,
        [&] {
            if (TryLockByte(kWriteLockIndex)) return true;
            if (!waited) {
                waited = true;
                SetWaitingMark(true);
                if (writeLockWatch_ != nullptr) writeLockWatch_->StartedWaiting();
            }
            return false;
        },
        kFastPollTicks, [this] { return OthersWaiting(); });
    if (status != dbNoError) {
        SetWaitingMark(false);
        return status;
    }
    if (waited) {
        SetWaitingMark(false);
        turnLength_ = 0;
    }
    ++turnLength_;
    headerReadInHold_ = false;
    if (writeLockWatch_ != nullptr) writeLockWatch_->Took();
    return dbNoError;
}

bool CRecordStore::IsBusy() const {
    if (multiUser_ == 0) return false;
    if (batch_) return true;
    if (!file_) return false;
    try {
        return file_->IsLockedByOther(LockByteOffset(kFirstAccessSlotIndex), kAccessSlotCount,
                                      platform::LockKind::Exclusive);
    } catch (...) {
        return true;
    }
}

DBStatus CRecordStore::WaitWhileBusy(uint64_t ticks) {
    return WaitUntil(clock_, ticks, [&] { return !IsBusy(); });
}

bool CRecordStore::TakePresence() {
    try {
        if (!file_->TryLock(LockByteOffset(kPresenceLockIndex), 1, platform::LockKind::Shared)) {
            return false;
        }
    } catch (...) {
        return false;
    }
    lockBytes_[kPresenceLockIndex].held = true;
    return true;
}

bool CRecordStore::AnotherStationHasFileOpen() const {
    if (!file_) return false;
    try {
        return file_->IsLockedByOther(LockByteOffset(kPresenceLockIndex), 1,
                                      platform::LockKind::Exclusive);
    } catch (...) {
        return true;
    }
}

// ---- Exclusive access ----------------------------------------------------------------------------

DBStatus CRecordStore::BeginExclusive(bool reReadHeader) {
    if (!file_) return dbNotOpen;
    // A bracket whose settle failed answers that failure to everything until its End.
    if (exclusiveDepth_ > 0 && settleFailure_ != dbNoError) return settleFailure_;
    if (exclusiveDepth_ > 0 || multiUser_ == 0 || batch_) {
        // Nested, single-user (the file is ours alone) or in a batch (reading only): no lock.
        if (exclusiveDepth_ == 0 && headerStale_) {
            const DBStatus status = ReadHeader();
            if (status != dbNoError) return status;
        }
        ++exclusiveDepth_;
        return dbNoError;
    }
    // The write lock first: no batch can start while it is held, so the wait for the slots
    // below ends when the batches already running end.
    DBStatus status = TakeWriteLock(waitLimit_);
    if (status != dbNoError) return status;
    status = WaitWhileBusy(waitLimit_);
    if (status == dbNoError && (reReadHeader || headerStale_)) status = ReadHeader();
    if (status != dbNoError) {
        UnlockByte(kWriteLockIndex);
        return status;
    }
    exclusiveDepth_ = 1;
    return dbNoError;
}

DBStatus CRecordStore::EndExclusive(bool writeHeader) {
    const uint64_t writesBefore = writeCount_;
    DBStatus status = dbNoError;
    if (file_ && exclusiveDepth_ > 1) {
        // An inner access leaves its header write, and its sync, to the outermost one: what
        // it wrote reaches the disk with the rest of the caller's bracket. Bytes whose order
        // matters (a record before the index that names it) are synced where they are written,
        // or held until the bracket settles.
        if (writeHeader) headerHeld_ = true;
    } else if (file_) {
        // What the end writes goes back with the rest when it fails: the held adds are then
        // named by nothing, as their bracket's failure says.
        keepUndo_ = true;
        if (settleFailure_ != dbNoError) {
            status = settleFailure_;
            DropHeld();
        } else {
            try {
                const bool header = writeHeader || headerHeld_;
                if (holding_) {
                    // What was appended is on the disk before the heads and the directory
                    // entries name it (a post's message aside, see PostUserMessage).
                    WriteHeldEntries();
                    if (heldAppended_) Flush();
                    WriteHeld(false);
                }
                headerHeld_ = false;
                if (header) ThrowIfFailed(WriteHeader());
                Flush();
            } catch (...) {
                status = StatusOfCurrentException();
                DropHeld();
            }
        }
        if (status != dbNoError && !keptWrites_.empty()) UndoKeptWrites();
        ForgetKeptWrites();
        keepUndo_ = false;
        // What stands without a header write that told it: the operations of the bracket that
        // answered 0, what an undo could not give back. Told now, or by the next write.
        const bool announce = unannounced_;
        if (announce) {
            unannounced_ = false;
            raiseOwed_ = true;
            try {
                MakeOwedRaise();
            } catch (...) {
                // Owed: the store's next write makes it first.
            }
        }
        if (status != dbNoError || announce) {
            try {
                Flush();
            } catch (...) {
                // The failure is answered already; the next operation syncs again.
            }
        }
        settleFailure_ = dbNoError;
    }
    if (status != dbNoError && writeCount_ != writesBefore) ForgetLoadedState();
    if (exclusiveDepth_ > 0) --exclusiveDepth_;
    if (exclusiveDepth_ == 0) {
        // A single-user store keeps the write lock for as long as the file is open.
        if (multiUser_ != 0 && !batch_ && HoldsByte(kWriteLockIndex)) UnlockByte(kWriteLockIndex);
    }
    return status;
}

// ---- Batches -------------------------------------------------------------------------------------

DBStatus CRecordStore::BeginBatch(uint32_t tableCode) {
    if (!file_) return dbNotOpen;
    if (multiUser_ == 0 || batch_) return dbNoError;
    // Under the write lock: no batch starts while another station writes.
    const bool tookWriteLock = !HoldsByte(kWriteLockIndex);
    if (tookWriteLock) {
        const DBStatus status = TakeWriteLock(waitLimit_);
        if (status != dbNoError) return status;
    }
    DBStatus status = ReadTableDirectory();
    CTableIndex* table = nullptr;
    if (status == dbNoError) {
        for (const auto& t : tables_) {
            if (t->Code() == tableCode) table = t.get();
        }
        if (table == nullptr) status = dbNoSuchTable;
    }
    int slot = -1;
    if (status == dbNoError) {
        table->DropEntries();
        for (int n = 0; n < kAccessSlotCount && slot < 0; ++n) {
            if (TryLockByte(static_cast<uint16_t>(kFirstAccessSlotIndex + n))) slot = n;
        }
        if (slot < 0) status = dbNoAccessSlot;
    }
    if (status == dbNoError) {
        // Bytes an enclosing exclusive access wrote are synced as before, and what it holds
        // is written first: the batch reads the table from the file.
        try {
            SettleHeld(true);
            Flush();
        } catch (...) {
            status = StatusOfCurrentException();
        }
    }
    if (status == dbNoError) {
        // The slot word is advisory (no station reads it; the slot byte's lock is what counts),
        // so it is written without a sync of its own and without marking the file as holding
        // unsynced bytes: a batch's reads and its end then sync nothing.
        uint8_t word[2];
        PutBigEndian16(word, static_cast<uint16_t>(slot));
        status = WriteStationBlock(word, sizeof word, kSlotTableOffset + 2u * slot);
    }
    if (status != dbNoError && slot >= 0) {
        UnlockByte(static_cast<uint16_t>(kFirstAccessSlotIndex + slot));
    }
    if (tookWriteLock) UnlockByte(kWriteLockIndex);
    if (status != dbNoError) return status;
    DropReadAhead();
    batch_ = true;
    accessSlot_ = slot;
    return dbNoError;
}

DBStatus CRecordStore::EndBatch() {
    if (multiUser_ != 0 && batch_) {
        batch_ = false;
        DropReadAhead();
        UnlockByte(static_cast<uint16_t>(kFirstAccessSlotIndex + accessSlot_));
        accessSlot_ = -1;
        // A batch begun inside exclusive access kept the write lock past that access's end
        // (EndExclusive leaves it to the batch); with the batch over, nothing holds it.
        if (exclusiveDepth_ == 0 && HoldsByte(kWriteLockIndex)) UnlockByte(kWriteLockIndex);
    }
    return dbNoError;
}

// ---- Open, create, close -------------------------------------------------------------------------

void CRecordStore::DropLocks() {
    DropHeld();
    settleFailure_ = dbNoError;
    batch_ = false;
    accessSlot_ = -1;
    exclusiveDepth_ = 0;
    turnLength_ = 0;
    lockBytes_.fill(LockByteState{});
    ownUser_ = 0;
}

void CRecordStore::Close() {
    PayOwedAtClose();
    // Closing the descriptor ends every lock this open of the file holds.
    file_.reset();
    DropLocks();
    unannounced_ = raiseOwed_ = false;
    stampsOwed_.clear();
    locksOwed_.clear();
    releasesOwed_.clear();
    lockTableCarriesOwed_ = writingOwedLocks_ = false;
    ForgetKeptWrites();
    keepUndo_ = false;
    tables_.clear();
    freeList_ = FreeSpaceList{};
    freeListLoaded_ = false;
    freeSpaceMustMove_ = false;
    directoryStale_ = false;
    headerStale_ = false;
    changeErrorShown_ = false;
    untakenChanges_ = true;
    headerReadInHold_ = false;
    openedMultiUser_ = false;
}

DBStatus CRecordStore::FailOpen(DBStatus status) {
    Close();
    return status;
}

bool CRecordStore::BlocksAreSound() const {
    struct Block {
        uint64_t offset;
        uint64_t size;
    };
    const Block blocks[] = {
        {header_.directoryOffset, TableDirectory::kSize},
        {header_.userBlockOffset, UserBlock::SizeFor(header_.version)},
        {header_.recordLockOffset, RecordLockTable::kSize},
        {header_.freeSpaceOffset, FreeSpaceBlockSize(freeList_.head.capacity)},
    };
    uint64_t fileSize = 0;
    try {
        fileSize = file_->Size();
    } catch (...) {
        return false;
    }
    for (size_t i = 0; i < std::size(blocks); ++i) {
        const Block& block = blocks[i];
        if (block.offset < kLockAreaOffset + kLockAreaSize ||
            block.offset + block.size > fileSize) {
            return false;
        }
        for (size_t j = 0; j < i; ++j) {
            if (block.offset < blocks[j].offset + blocks[j].size &&
                blocks[j].offset < block.offset + block.size) {
                return false;
            }
        }
    }
    return true;
}

DBStatus CRecordStore::Open(const std::string& path) {
    // A compaction renames its new file over the project while it holds the write lock, so an
    // open that waited for that lock on the old file starts again on the new one. Each new try
    // follows another whole compaction: a few are plenty.
    constexpr int kMostTries = 8;
    const std::string target = path;  // path may be path_ itself, which Close keeps
    DBStatus status = dbBusy;
    for (int attempt = 0; attempt < kMostTries; ++attempt) {
        bool replaced = false;
        status = OpenOnce(target, replaced);
        if (!replaced) return status;
    }
    return status;
}

DBStatus CRecordStore::OpenOnce(const std::string& path, bool& replaced) {
    replaced = false;
    Close();
    try {
        file_ = std::make_unique<CWriteThroughFile>(
            CWriteThroughFile::Open(path, platform::OpenMode::ReadWrite));
    } catch (...) {
        return FailOpen(StatusOfCurrentException(dbFileNotFound));
    }
    path_ = path;
    if (!TakePresence()) return FailOpen(dbBusy);

    // A first look without any lock: a single-user file held by another station fails at once
    // instead of after the whole wait for its write lock.
    {
        uint8_t raw[FileHeader::kSize];
        const DBStatus status = SafeRead(*file_, raw, sizeof raw, 0);
        if (status != dbNoError) return FailOpen(status);
        const FileHeader first = FileHeader::Decode(raw);
        if (first.magic != kFileMagic) return FailOpen(dbBadMagic);
        if (first.version < kOldestVersion) return FailOpen(dbVersionTooOld);
        if (first.version > kCurrentVersion) return FailOpen(dbVersionTooNew);
        bool held = false;
        try {
            held = file_->IsLockedByOther(LockByteOffset(kWriteLockIndex), 1);
        } catch (...) {
            held = true;
        }
        if (first.multiUser == 0 && held) return FailOpen(dbBusy);
    }

    multiUser_ = 1;
    DBStatus status = BeginExclusive(false);
    if (status != dbNoError) return FailOpen(status);
    // A compaction renames over the path only while it holds the write lock, so now the path
    // must still name the file opened above.
    try {
        replaced = !(platform::IdentityOf(path) == file_->Identity());
    } catch (...) {
        replaced = true;  // gone or unreadable: the next try tells which
    }
    if (replaced) return FailOpen(dbBusy);
    status = ReadHeader();
    if (status != dbNoError) return FailOpen(status);
    lastChangeCounter_ = header_.changeCounter;
    if (header_.version < kOldestVersion) return FailOpen(dbVersionTooOld);
    if (header_.version > kCurrentVersion) return FailOpen(dbVersionTooNew);
    multiUser_ = header_.multiUser;
    openedMultiUser_ = multiUser_ != 0;

    status = ReadTableDirectory();
    if (status != dbNoError) return FailOpen(status);
    status = ReadFreeSpaceList();
    if (status != dbNoError) return FailOpen(status);
    // The blocks are written in place at the offsets the header names: an offset into the
    // header, the lock area or another block would have those writes destroy it.
    if (!BlocksAreSound()) return FailOpen(dbFileError);
    status = PurgeStaleUsers();
    if (status != dbNoError) return FailOpen(status);
    status = ReadRecordLockTable();
    if (status != dbNoError) return FailOpen(status);

    const TableEntry* messages = nullptr;
    for (const TableEntry& entry : directory_.entries) {
        if (entry.code == kMessagesTable) {
            messages = &entry;
            break;
        }
    }
    if (messages == nullptr) return FailOpen(dbNoSuchTable);
    // A post cut short after its index write leaves the directory's next id behind the index;
    // the next post then takes the id above the highest indexed one, which this station must
    // not read as posted after it opened. A damaged index is left to the reads to report.
    nextMessageId_ = messages->nextId;
    if (CTableIndex* index = FindTable(kMessagesTable); index != nullptr) {
        const uint64_t failedReads = file_->FailedReads();
        status = index->ReadIndex();
        if (status == dbNoError) {
            nextMessageId_ = std::max(nextMessageId_, index->NewRecordId());
        } else if (file_->FailedReads() != failedReads) {
            // Unread, the index would leave this station reading messages posted before it
            // opened the file.
            return FailOpen(status);
        }
    }

    bool usersRegistered = false;
    if (multiUser_ != 0) {
        for (const UserEntry& user : users_.entries) usersRegistered |= user.userId != 0;
    }
    // Messages go only when no station could still want them: no registered user and no other
    // store with the file open.
    if (multiUser_ != 0 && !usersRegistered && !AnotherStationHasFileOpen()) {
        status = PurgeMessages();
        if (status != dbNoError) return FailOpen(status);
    }
    status = EndExclusive(false);
    if (status != dbNoError) return FailOpen(status);
    return dbNoError;
}

DBStatus CRecordStore::Create(const std::string& path, uint16_t multiUser) {
    Close();
    path_ = path;
    // A file another station has open is not replaced under it, and none opens it until the
    // new file has taken its place.
    CTargetFile target;
    if (!target.Claim(path)) return dbCreateFailed;

    // The new file's image, block by block.
    const FileHeader header = FileHeader::Initial(multiUser);
    TableDirectory directory = TableDirectory::Empty();
    directory.inUse = 1;
    directory.entries[0] = TableEntry{kMessagesTable, 0, 1, kNewMessagesIndexOffset, 0};
    FreeSpaceList freeList;
    IndexBlock messagesIndex;

    std::string temporaryPath;
    try {
        CWriteThroughFile temporary(
            platform::CreateTemporaryFile(platform::DirectoryName(path), false));
        temporaryPath = temporary.Path();
        // Held before the rename, so that the new file is never seen unclaimed.
        temporary.TryLock(LockByteOffset(kPresenceLockIndex), 1, platform::LockKind::Shared);

        std::vector<uint8_t> block(FileHeader::kSize);
        header.Encode(block.data());
        temporary.WriteAt(0, block.data(), block.size());
        block.assign(kLockAreaSize, 0);
        temporary.WriteAt(kLockAreaOffset, block.data(), block.size());
        block.assign(TableDirectory::kSize, 0);
        directory.Encode(block.data());
        temporary.WriteAt(kNewDirectoryOffset, block.data(), block.size());
        block.assign(UserBlock::kLongSize, 0);
        UserBlock::Empty().Encode(block.data(), true);
        temporary.WriteAt(kNewUserBlockOffset, block.data(), block.size());
        block = freeList.Encode(true);
        temporary.WriteAt(kNewFreeSpaceOffset, block.data(), block.size());
        block.assign(RecordLockTable::kSize, 0);
        RecordLockTable::Empty().Encode(block.data());
        temporary.WriteAt(kNewRecordLockOffset, block.data(), block.size());
        block = messagesIndex.Encode();
        temporary.WriteAt(kNewMessagesIndexOffset, block.data(), block.size());
        temporary.Flush();
        if (!target.ReplaceWith(temporaryPath)) throw dbCreateFailed;
        temporaryPath.clear();

        // Open the file by its own name; it must still be the one just built.
        auto file = std::make_unique<CWriteThroughFile>(
            CWriteThroughFile::Open(path, platform::OpenMode::ReadWrite));
        if (!(file->Identity() == temporary.Identity())) return FailOpen(dbCreateFailed);
        file_ = std::move(file);
        if (!TakePresence()) return FailOpen(dbCreateFailed);
    } catch (...) {
        if (!temporaryPath.empty()) RemoveFileQuietly(temporaryPath);
        return FailOpen(dbCreateFailed);
    }

    header_ = header;
    directory_ = directory;
    RefreshTables();
    freeList_ = freeList;
    freeListStamp_ = 0;
    freeListLoaded_ = true;
    users_ = UserBlock::Empty();
    recordLocks_ = RecordLockTable::Empty();
    recordLocks_.Encode(lockTableRead_.data());
    lastChangeCounter_ = 0;
    nextMessageId_ = 1;
    // Until the next Open the store acts as a new store does: multi-user.
    multiUser_ = 1;
    return dbNoError;
}

DBStatus CRecordStore::SetMultiUser(uint16_t flag) {
    if (!file_) return dbNotOpen;
    if (flag == multiUser_ && flag == header_.multiUser) return dbNoError;
    DBStatus status = BeginExclusive(true);
    if (status != dbNoError) return status;
    header_.multiUser = flag;
    multiUser_ = flag;
    // Going single-user: the write lock taken above stays held until Close or the way back.
    status = EndExclusive(true);
    if (flag != 0 && exclusiveDepth_ == 0 && HoldsByte(kWriteLockIndex)) {
        UnlockByte(kWriteLockIndex);
    }
    return status;
}

std::string CRecordStore::GetFileTitle() const {
    if (!file_) return std::string();
    return platform::FileTitle(path_);
}

// ---- Change detection ----------------------------------------------------------------------------

bool CRecordStore::HasDatabaseChanged() {
    if (!file_) return false;
    uint8_t raw[4];
    const DBStatus status = SafeRead(*file_, raw, sizeof raw, kChangeCounterOffset);
    if (status != dbNoError) {
        if (!changeErrorShown_) {
            changeErrorShown_ = true;
            platform::Alert("HasDatabaseChanged database error " + std::to_string(status), "");
        }
        return false;
    }
    changeErrorShown_ = false;
    const uint32_t counter = GetBigEndian32(raw);
    NoteCounterRead(counter);
    if (counter == lastChangeCounter_) return false;
    lastChangeCounter_ = counter;
    return true;
}

// ---- Station blocks read at open -----------------------------------------------------------------

DBStatus CRecordStore::ReadUserBlock(bool* sound) {
    if (sound != nullptr) *sound = false;
    if (!file_) return dbNotOpen;
    const bool longForm = VersionHasLongUserBlock(header_.version);
    std::vector<uint8_t> raw(UserBlock::SizeFor(header_.version));
    const DBStatus status = SafeRead(*file_, raw.data(), raw.size(), header_.userBlockOffset);
    if (status != dbNoError) {
        users_ = UserBlock::Empty();
        return status;
    }
    users_ = UserBlock::Decode(raw.data(), longForm);
    const bool isSound = users_.IsSound();
    if (sound != nullptr) *sound = isSound;
    if (!isSound) users_ = UserBlock::Empty();
    return dbNoError;
}

DBStatus CRecordStore::WriteUserBlock() {
    if (!file_) return dbNotOpen;
    const bool longForm = VersionHasLongUserBlock(header_.version);
    std::vector<uint8_t> raw(UserBlock::SizeFor(header_.version));
    users_.Encode(raw.data(), longForm);
    return WriteStationBlock(raw.data(), raw.size(), header_.userBlockOffset);
}

DBStatus CRecordStore::PurgeStaleUsers() {
    if (!file_) return dbNotOpen;
    if (multiUser_ == 0) return dbNoError;
    CExclusiveAccess access(*this, false);
    if (access.Status() != dbNoError) return access.Status();
    DBStatus status = ReadUserBlock();
    if (status != dbNoError) return status;
    uint32_t count = 0;
    bool dropped = false;
    for (UserEntry& user : users_.entries) {
        if (user.userId == 0) continue;
        // A session index outside the session bytes names no byte: the user is stale.
        if (IsSessionIndex(user.sessionLockIndex) && IsByteLocked(user.sessionLockIndex)) {
            ++count;
        } else {
            user.userId = 0;
            user.sessionLockIndex = 0;
            dropped = true;
        }
    }
    users_.count = count;
    // A store holding a batch writes nothing; the next purge outside it writes the block.
    if (dropped && !batch_) {
        users_.stamp += 1;
        status = WriteUserBlock();
    }
    const DBStatus end = access.End(false);
    return status != dbNoError ? status : end;
}

DBStatus CRecordStore::ReadRecordLockTable() {
    if (!file_) return dbNotOpen;
    // Into the store's own bytes: every lock and release of a record reads the table, and a heap
    // block of its size makes the allocator gather up all the small blocks freed since.
    std::array<uint8_t, RecordLockTable::kSize>& raw = lockTableRead_;
    lockTableCarriesOwed_ = false;
    const DBStatus status = SafeRead(*file_, raw.data(), raw.size(), header_.recordLockOffset);
    if (status != dbNoError) {
        recordLocks_ = RecordLockTable::Empty();
        return status;
    }
    recordLocks_ = RecordLockTable::Decode(raw.data());
    if (!recordLocks_.IsSound()) {
        recordLocks_ = RecordLockTable::Empty();
        return dbFileError;
    }
    // What this store owes free is free to it at once: it never refuses a lock, nor answers a
    // record locked, for an entry it failed to free itself. The next write of the table pays.
    ApplyOwedLocks(recordLocks_);
    lockTableCarriesOwed_ = true;
    return dbNoError;
}

DBStatus CRecordStore::WriteRecordLockTable() {
    if (!file_) return dbNotOpen;
    std::array<uint8_t, RecordLockTable::kSize> raw{};
    recordLocks_.Encode(raw.data());
    writingOwedLocks_ = lockTableCarriesOwed_;
    const DBStatus status = WriteStationBlock(raw.data(), raw.size(), header_.recordLockOffset);
    writingOwedLocks_ = false;
    if (status == dbNoError) {
        if (lockTableCarriesOwed_) locksOwed_.clear();
        return status;
    }
    // Whatever of the write reached the file, none of its changes counts: each entry it was to
    // change is owed free, in place of what was owed there before (the file held that as its
    // before).
    const RecordLockTable inFile = RecordLockTable::Decode(lockTableRead_.data());
    for (size_t position = 0; position < RecordLockTable::kCapacity; ++position) {
        const RecordLockEntry& before = inFile.entries[position];
        const RecordLockEntry& written = recordLocks_.entries[position];
        if (SameLockEntry(before, written)) continue;
        const bool beforeIsOwn = IsOwnLockEntry(before);
        if (!beforeIsOwn && !IsOwnLockEntry(written)) continue;
        std::erase_if(locksOwed_, [position](const OwedLockFree& owed) { return owed.position == position; });
        locksOwed_.push_back(OwedLockFree{position, before, written, !beforeIsOwn});
    }
    lockTableCarriesOwed_ = false;
    return status;
}

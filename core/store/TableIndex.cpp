#include "core/store/TableIndex.h"

#include <algorithm>
#include <cassert>

#include "core/store/RecordStore.h"

namespace {

// Index entries read from the file at a time.
constexpr uint32_t kEntriesPerRead = 4096;
// Removals the map follows before it is built again: each lookup counts the removals below its
// entry, so the list stays short.
constexpr size_t kMaxRemovedInMap = 1024;

}  // namespace

CTableIndex::CTableIndex(CRecordStore& store, uint32_t position)
    : store_(store), position_(position) {}

TableEntry& CTableIndex::Entry() const {
    return store_.directory_.entries[position_];
}

uint32_t CTableIndex::EntryOffset() const {
    return TableDirectory::EntryOffset(store_.header_.directoryOffset, position_);
}

void CTableIndex::DropEntries() {
    entries_.clear();
    entries_.shrink_to_fit();
    positions_.clear();
    removed_.clear();
    mapCurrent_ = false;
    highestId_ = 0;
    loaded_ = false;
}

void CTableIndex::SetDamaged() {
    DropEntries();
    head_ = IndexHead{};
}

void CTableIndex::RebuildMap() {
    // The map itself waits for the first lookup by id: a batch reads by position only.
    positions_.clear();
    removed_.clear();
    mapCurrent_ = false;
    highestId_ = 0;
    for (const IndexEntry& entry : entries_) highestId_ = std::max(highestId_, entry.recordId);
}

void CTableIndex::BuildMap() {
    positions_.clear();
    removed_.clear();
    positions_.reserve(entries_.size());
    for (uint32_t i = 0; i < entries_.size(); ++i) positions_[entries_[i].recordId] = i + 1;
    mapHasDuplicates_ = positions_.size() != entries_.size();
    mapCurrent_ = true;
    ++mapBuilds_;
}

uint32_t CTableIndex::MappedPosition(uint32_t recordId) const {
    const auto found = positions_.find(recordId);
    if (found == positions_.end()) return 0;
    const uint32_t counted = found->second;
    const auto below = std::lower_bound(removed_.begin(), removed_.end(), counted) - removed_.begin();
    return counted - static_cast<uint32_t>(below);
}

void CTableIndex::MapAppended(uint32_t recordId, uint32_t position) {
    if (!mapCurrent_) return;
    // Every count taken out lies below the new entry's, which is the next count after all.
    const uint32_t counted = position + static_cast<uint32_t>(removed_.size());
    const auto [slot, inserted] = positions_.try_emplace(recordId, counted);
    if (!inserted) {
        slot->second = counted;  // the later entry wins
        mapHasDuplicates_ = true;
    }
}

void CTableIndex::MapRemoved(uint32_t recordId, uint32_t position) {
    if (!mapCurrent_) return;
    const auto found = positions_.find(recordId);
    // With two entries of one id the older one must come back into the map: built again then.
    if (mapHasDuplicates_ || removed_.size() >= kMaxRemovedInMap || found == positions_.end() ||
        MappedPosition(recordId) != position) {
        positions_.clear();
        removed_.clear();
        mapCurrent_ = false;
        return;
    }
    const uint32_t counted = found->second;
    removed_.insert(std::upper_bound(removed_.begin(), removed_.end(), counted), counted);
    positions_.erase(found);
}

uint32_t CTableIndex::NewRecordId() const {
    const uint64_t id = std::max<uint64_t>(Entry().nextId, uint64_t{highestId_} + 1);
    return id > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(id);
}

DBStatus CTableIndex::ReadEntries(uint32_t first, uint32_t last) {
    // Read in pieces through a small buffer: a large table's entries are not held twice.
    if (first > last) return dbNoError;
    entries_.reserve(last);
    std::vector<uint8_t> bytes(size_t{std::min(last - first + 1, kEntriesPerRead)} *
                               IndexEntry::kSize);
    for (uint32_t done = first - 1; done < last;) {
        const uint32_t piece = std::min(last - done, kEntriesPerRead);
        const DBStatus status = store_.SafeRead(
            *store_.file_, bytes.data(), size_t{piece} * IndexEntry::kSize,
            IndexOffset() + IndexHead::kSize + uint64_t{done} * IndexEntry::kSize);
        if (status != dbNoError) return status;
        entriesRead_ += piece;
        for (uint32_t i = 0; i < piece; ++i) {
            entries_.push_back(IndexEntry::Decode(bytes.data() + size_t{i} * IndexEntry::kSize));
        }
        done += piece;
    }
    return dbNoError;
}

bool CTableIndex::OnlyAddedSinceLoaded(const IndexHead& head) const {
    // Every add raises the count and the stamp by one; every other change raises the stamp
    // without raising the count. Equal rises (in unsigned arithmetic, as the stamp wraps)
    // therefore mean adds alone, at the same block: head_ is the head the loaded entries were
    // read or written with.
    const uint32_t loadedCount = static_cast<uint32_t>(entries_.size());
    return loaded_ && loadedOffset_ == IndexOffset() && head.capacity == head_.capacity &&
           head_.count == loadedCount && head.count >= loadedCount &&
           head.stamp - loadedStamp_ == head.count - loadedCount;
}

DBStatus CTableIndex::ReadIndex() {
    if (IndexOffset() == 0) return dbNoIndex;
    // Held by a bracket: the file's head is older than the one in memory.
    if (held_ && loaded_) return dbNoError;
    if (loaded_ && loadedOffset_ == IndexOffset() && (store_.batch_ || store_.multiUser_ == 0)) {
        return dbNoError;
    }
    try {
        uint8_t raw[IndexHead::kSize];
        DBStatus status = store_.SafeRead(*store_.file_, raw, sizeof raw, IndexOffset());
        if (status != dbNoError) {
            SetDamaged();
            return status;
        }
        const IndexHead head = IndexHead::Decode(raw);
        status = CheckIndexBlock(head, IndexOffset(), store_.file_->Size());
        if (status != dbNoError) {
            SetDamaged();
            return status;
        }
        if (OnlyAddedSinceLoaded(head)) {
            // Another station appended: read only the new entries. An add hands out an id above
            // every indexed one, so a new entry whose id is not above the loaded ones is no
            // plain add (a replacement cut short after its entries moved looks like one to the
            // head alone): then the whole index is read again.
            const uint32_t loadedCount = static_cast<uint32_t>(entries_.size());
            status = ReadEntries(loadedCount + 1, head.count);
            if (status != dbNoError) {
                SetDamaged();
                return status;
            }
            const bool appended =
                std::all_of(entries_.begin() + loadedCount, entries_.end(),
                            [&](const IndexEntry& entry) { return entry.recordId > highestId_; });
            if (appended) {
                for (uint32_t p = loadedCount + 1; p <= head.count; ++p) {
                    const uint32_t id = entries_[p - 1].recordId;
                    MapAppended(id, p);
                    highestId_ = std::max(highestId_, id);
                }
                head_ = head;
                loadedStamp_ = head.stamp;
                return dbNoError;
            }
        }
        DropEntries();
        head_ = head;
        status = ReadEntries(1, head.count);
        if (status != dbNoError) {
            SetDamaged();
            return status;
        }
        RebuildMap();
        loadedStamp_ = head.stamp;
        loadedOffset_ = Entry().indexOffset;
        loaded_ = true;
        return dbNoError;
    } catch (...) {
        SetDamaged();
        return StatusOfCurrentException();
    }
}

DBStatus CTableIndex::WriteHead() {
    uint8_t raw[IndexHead::kSize];
    head_.Encode(raw);
    return store_.SafeWrite(*store_.file_, raw, sizeof raw, IndexOffset());
}

DBStatus CTableIndex::WriteEntries(uint32_t first, uint32_t last) {
    if (first > last) return dbNoError;
    std::vector<uint8_t> raw(size_t{last - first + 1} * IndexEntry::kSize);
    for (uint32_t p = first; p <= last; ++p) {
        entries_[p - 1].Encode(raw.data() + size_t{p - first} * IndexEntry::kSize);
    }
    return store_.SafeWrite(*store_.file_, raw.data(), raw.size(),
                            IndexOffset() + IndexHead::kSize + uint64_t{first - 1} * IndexEntry::kSize);
}

DBStatus CTableIndex::WriteIndex() {
    if (IndexOffset() == 0 || !loaded_) return dbNoIndex;
    DBStatus status = WriteHead();
    if (status != dbNoError) return status;
    return WriteEntries(1, static_cast<uint32_t>(entries_.size()));
}

DBStatus CTableIndex::ReadEntry() {
    if (held_) return dbNoError;  // the file's copy is older than the held one
    uint8_t raw[TableEntry::kSize];
    const DBStatus status = store_.SafeRead(*store_.file_, raw, sizeof raw, EntryOffset());
    if (status != dbNoError) return status;
    Entry() = TableEntry::Decode(raw);
    return dbNoError;
}

DBStatus CTableIndex::WriteEntry() {
    uint8_t raw[TableEntry::kSize];
    Entry().Encode(raw);
    return store_.SafeWrite(*store_.file_, raw, sizeof raw, EntryOffset());
}

DBStatus CTableIndex::WriteHeldEntries() {
    if (unwrittenFrom_ == 0) return dbNoError;
    const uint32_t from = unwrittenFrom_;
    unwrittenFrom_ = 0;
    // Entries dropped after a failure cannot be written: the head must not name their slots.
    if (!loaded_ || entries_.size() < head_.count) return dbFileError;
    return WriteEntries(from, head_.count);
}

DBStatus CTableIndex::WriteHeld() {
    const DBStatus entries = WriteHeldEntries();
    if (entries != dbNoError) return entries;
    held_ = false;
    const DBStatus status = WriteHead();
    return status != dbNoError ? status : WriteEntry();
}

DBStatus CTableIndex::AddEntry(uint32_t storedLength, uint32_t offset, uint32_t& recordId) {
    try {
        ThrowIfFailed(ReadIndex());
        // In a caller's bracket nothing the file names is written: see RecordStore.h.
        const bool deferred = store_.InBracket();
        TableEntry& entry = Entry();
        uint32_t id = recordId;
        uint32_t nextId = entry.nextId;
        if (id == 0) {
            id = NewRecordId();
            if (id == 0) throw dbFileError;  // every 32-bit id is used
            nextId = id + 1;
        } else if (id >= nextId) {
            nextId = id + 1;
        }
        const IndexEntry added{id, offset, storedLength};
        IndexHead head = head_;
        head.count += 1;
        head.stamp += 1;
        uint32_t indexOffset = entry.indexOffset;
        const uint32_t loadedOffsetBefore = indexOffset;

        if (head_.count >= head_.capacity) {
            // A full block grows (GrownCapacity) and moves, whole, to the end of the file; the
            // old block stays behind untouched, still naming the old entries.
            head.capacity = GrownCapacity(head_.capacity);
            if (head.capacity == 0) throw dbFileError;
            IndexBlock block{head, entries_};
            block.entries.push_back(added);
            const std::vector<uint8_t> bytes = block.Encode();
            const uint32_t place = store_.AppendOffset(bytes.size());
            ThrowIfFailed(store_.SafeWrite(*store_.file_, bytes.data(), bytes.size(), place));
            if (!deferred) store_.Flush();
            unwrittenFrom_ = 0;  // the grown block holds every entry
            store_.ReleaseRecordSpace(entry.indexOffset, static_cast<uint32_t>(
                IndexBlockSize(head_.capacity)));
            indexOffset = place;
        } else if (deferred) {
            // The slot past the count, which no head the file holds counts yet: written with
            // the others behind it before the bracket's first sync.
            if (unwrittenFrom_ == 0) unwrittenFrom_ = head.count;
        } else {
            // The record is on the disk before the index names it.
            store_.Flush();
            uint8_t raw[IndexEntry::kSize];
            added.Encode(raw);
            ThrowIfFailed(store_.SafeWrite(*store_.file_, raw, sizeof raw,
                                           IndexOffset() + IndexHead::kSize +
                                               uint64_t{head_.count} * IndexEntry::kSize));
            uint8_t headRaw[IndexHead::kSize];
            head.Encode(headRaw);
            ThrowIfFailed(store_.SafeWrite(*store_.file_, headRaw, sizeof headRaw, IndexOffset()));
        }

        entries_.push_back(added);
        MapAppended(id, head.count);
        highestId_ = std::max(highestId_, id);
        head_ = head;
        loadedStamp_ = head.stamp;
        loadedOffset_ = indexOffset;
        loaded_ = true;

        entry.indexOffset = indexOffset;
        entry.nextId = nextId;
        entry.recordCount = head.count;
        entry.changeCount += 1;
        if (deferred) {
            held_ = true;
            store_.holding_ = true;
            store_.heldAppended_ = true;
            if (indexOffset != loadedOffsetBefore) store_.heldMoved_ = true;
        } else {
            ThrowIfFailed(WriteEntry());
        }
        recordId = id;
        return dbNoError;
    } catch (...) {
        // The loaded entries may have changed before the failure, the file not (yet). Held
        // entries change only once the writes are done, and are the only copy of the bracket's.
        if (!held_) DropEntries();
        return StatusOfCurrentException();
    }
}

DBStatus CTableIndex::MoveEntryToEnd(uint32_t position, const IndexEntry& replacement) {
    try {
        ThrowIfFailed(ReadIndex());
        const uint32_t count = static_cast<uint32_t>(entries_.size());
        if (position == 0 || position > count) return dbBadPosition;
        // The record is on the disk before the index names it; so is what a bracket holds,
        // which is written before the entries move.
        store_.SettleHeld(true);
        const uint32_t movedId = entries_[position - 1].recordId;
        const bool lastInPlace = position == count && movedId == replacement.recordId;
        entries_.erase(entries_.begin() + (position - 1));
        entries_.push_back(replacement);
        // The map follows the move (nothing changes for the last entry rewritten where it
        // stands); a replacement under another id changes the highest id too: built again.
        if (movedId != replacement.recordId) {
            RebuildMap();
        } else if (!lastInPlace) {
            MapRemoved(movedId, position);
            MapAppended(movedId, count);
        }
        const uint64_t slots = IndexOffset() + IndexHead::kSize;
        const uint64_t spareSlot = slots + uint64_t{count} * IndexEntry::kSize;
        uint32_t indexOffset = Entry().indexOffset;
        if (lastInPlace) {
            // Only offset and length change: a write cut short leaves the id whole.
            uint8_t raw[IndexEntry::kSize];
            replacement.Encode(raw);
            ThrowIfFailed(store_.SafeWrite(*store_.file_, raw + 4, 8,
                                           slots + uint64_t{count - 1} * IndexEntry::kSize + 4));
            head_.stamp += 2;
            ThrowIfFailed(WriteHead());
        } else if (count < head_.capacity) {
            // Moving the entries down overwrites the old entry first, so the replacement is
            // indexed before that: in the spare slot behind the count, with the count raised.
            // Both copies are then indexed and the later one wins. Once the entries have moved
            // and the head has its count again, the spare slot gets its old bytes back, so the
            // block ends as a removal and an add would leave it.
            uint8_t spare[IndexEntry::kSize];
            ThrowIfFailed(store_.SafeRead(*store_.file_, spare, sizeof spare, spareSlot));
            uint8_t raw[IndexEntry::kSize];
            replacement.Encode(raw);
            ThrowIfFailed(store_.SafeWrite(*store_.file_, raw, sizeof raw, spareSlot));
            IndexHead both = head_;
            both.count = count + 1;
            both.stamp = head_.stamp + 1;
            uint8_t headRaw[IndexHead::kSize];
            both.Encode(headRaw);
            ThrowIfFailed(store_.SafeWrite(*store_.file_, headRaw, sizeof headRaw, IndexOffset()));
            ThrowIfFailed(WriteEntries(position, count));
            head_.stamp += 2;
            ThrowIfFailed(WriteHead());
            ThrowIfFailed(store_.SafeWrite(*store_.file_, spare, sizeof spare, spareSlot));
        } else {
            // A full block has no spare slot: the moved entries go, with the grown block, to
            // the end of the file as an add to a full block does, and the directory entry
            // switches to it; the old block stays behind untouched.
            IndexHead head = head_;
            head.capacity = GrownCapacity(head_.capacity);
            if (head.capacity == 0) throw dbFileError;
            head.stamp = head_.stamp + 2;
            const std::vector<uint8_t> bytes = IndexBlock{head, entries_}.Encode();
            const uint32_t place = store_.AppendOffset(bytes.size());
            ThrowIfFailed(store_.SafeWrite(*store_.file_, bytes.data(), bytes.size(), place));
            store_.Flush();
            store_.ReleaseRecordSpace(indexOffset,
                                      static_cast<uint32_t>(IndexBlockSize(head_.capacity)));
            head_ = head;
            indexOffset = place;
        }
        loadedStamp_ = head_.stamp;
        loadedOffset_ = indexOffset;
        TableEntry& entry = Entry();
        entry.indexOffset = indexOffset;
        if (replacement.recordId >= entry.nextId) entry.nextId = replacement.recordId + 1;
        entry.recordCount = head_.count;
        entry.changeCount += 2;
        return WriteEntry();
    } catch (...) {
        // The loaded entries may have changed before the failure, the file not (yet).
        DropEntries();
        return StatusOfCurrentException();
    }
}

DBStatus CTableIndex::GetRecordSpace(uint32_t recordId, IndexEntry& entry, uint32_t& position) {
    const DBStatus status = ReadIndex();
    if (status != dbNoError) return status;
    if (!mapCurrent_) BuildMap();
    uint32_t found = MappedPosition(recordId);
    if (found > entries_.size() || (found != 0 && entries_[found - 1].recordId != recordId)) {
        assert(!"the id map lost step with the index entries");
        BuildMap();
        found = MappedPosition(recordId);
    }
    if (found == 0) return dbNoSuchRecord;
    position = found;
    entry = entries_[position - 1];
    return dbNoError;
}

DBStatus CTableIndex::EntryAt(uint32_t position, IndexEntry& entry, bool reReadEntry) {
    DBStatus status = reReadEntry ? ReadEntry() : dbNoError;
    if (status != dbNoError) return status;
    status = ReadIndex();
    if (status != dbNoError) return status;
    if (position == 0 || position > entries_.size()) return dbBadPosition;
    entry = entries_[position - 1];
    return dbNoError;
}

DBStatus CTableIndex::CheckEntryInFile(uint32_t position, bool& current) {
    current = true;
    if (!loaded_ || position == 0 || position > entries_.size()) return dbBadPosition;
    if (held_ && unwrittenFrom_ != 0 && position >= unwrittenFrom_) return dbNoError;
    uint8_t raw[IndexEntry::kSize];
    const DBStatus status = store_.SafeRead(
        *store_.file_, raw, sizeof raw,
        IndexOffset() + IndexHead::kSize + uint64_t{position - 1} * IndexEntry::kSize);
    if (status != dbNoError) return status;
    const IndexEntry inFile = IndexEntry::Decode(raw);
    if (inFile == entries_[position - 1]) return dbNoError;
    current = false;
    if (!held_) {
        DropEntries();
        return dbNoError;
    }
    if (inFile.recordId != entries_[position - 1].recordId) return dbFileError;
    entries_[position - 1] = inFile;
    return dbNoError;
}

DBStatus CTableIndex::ReplaceEntry(uint32_t position, const IndexEntry& entry) {
    try {
        ThrowIfFailed(ReadIndex());
        if (position == 0 || position > entries_.size()) return dbBadPosition;
        const bool sameId = entries_[position - 1].recordId == entry.recordId;
        const bool unchanged = entries_[position - 1] == entry;
        if (held_ && unchanged) {
            // A rewrite in place inside a bracket: the held head takes the stamp.
            head_.stamp += 1;
            loadedStamp_ = head_.stamp;
            return dbNoError;
        }
        // What a bracket holds goes out before an entry the file names changes.
        if (!unchanged) store_.SettleHeld(false);
        entries_[position - 1] = entry;
        uint8_t raw[IndexEntry::kSize];
        entry.Encode(raw);
        const uint64_t at = IndexOffset() + IndexHead::kSize + uint64_t{position - 1} * IndexEntry::kSize;
        // With the id unchanged only offset and length are written, so that a write cut short
        // cannot leave a torn id; an entry that stays as it was is not written at all.
        if (unchanged) {
        } else if (sameId) {
            ThrowIfFailed(store_.SafeWrite(*store_.file_, raw + 4, 8, at + 4));
        } else {
            ThrowIfFailed(store_.SafeWrite(*store_.file_, raw, sizeof raw, at));
        }
        head_.stamp += 1;
        ThrowIfFailed(WriteHead());
        loadedStamp_ = head_.stamp;
        if (!sameId) RebuildMap();
        return dbNoError;
    } catch (...) {
        // The loaded entries may have changed before the failure, the file not (yet).
        DropEntries();
        return StatusOfCurrentException();
    }
}

DBStatus CTableIndex::RemoveEntry(uint32_t position) {
    try {
        ThrowIfFailed(ReadIndex());
        const uint32_t count = static_cast<uint32_t>(entries_.size());
        if (position == 0 || position > count) return dbBadPosition;
        store_.SettleHeld(false);
        const uint32_t removedId = entries_[position - 1].recordId;
        entries_.erase(entries_.begin() + (position - 1));
        MapRemoved(removedId, position);
        if (removedId == highestId_) {
            highestId_ = 0;
            for (const IndexEntry& entry : entries_) highestId_ = std::max(highestId_, entry.recordId);
        }
        head_.stamp += 1;
        if (position < count) {
            // The raised stamp goes out before any entry moves: a station that loaded the index
            // earlier must see that it changed, even if the removal is cut off before its head.
            ThrowIfFailed(WriteHead());
        }
        // The following entries move down one place, in ascending order, so that a write cut
        // short leaves each of them at least once; the old last entry stays behind the count.
        ThrowIfFailed(WriteEntries(position, count - 1));
        head_.count = count - 1;
        ThrowIfFailed(WriteHead());
        loadedStamp_ = head_.stamp;
        TableEntry& entry = Entry();
        entry.recordCount = head_.count;
        entry.changeCount += 1;
        return WriteEntry();
    } catch (...) {
        // The loaded entries may have changed before the failure, the file not (yet).
        DropEntries();
        return StatusOfCurrentException();
    }
}

DBStatus CTableIndex::Clear() {
    try {
        ThrowIfFailed(ReadIndex());
        store_.SettleHeld(false);
        const uint32_t count = static_cast<uint32_t>(entries_.size());
        head_.count = 0;
        ThrowIfFailed(WriteHead());
        if (count > 0) {
            const std::vector<uint8_t> zeros(size_t{count} * IndexEntry::kSize, 0);
            ThrowIfFailed(store_.SafeWrite(*store_.file_, zeros.data(), zeros.size(),
                                           IndexOffset() + IndexHead::kSize));
        }
        entries_.clear();
        RebuildMap();
        return dbNoError;
    } catch (...) {
        // The loaded entries may have changed before the failure, the file not (yet).
        DropEntries();
        return StatusOfCurrentException();
    }
}

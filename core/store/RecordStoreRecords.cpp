// CRecordStore: the directory, records, where new bytes go, the free-space list and the purge of
// the message table.
#include <algorithm>
#include <cassert>
#include <cstring>

#include "core/store/RecordStore.h"
#include "platform/PromptService.h"

namespace {

enum OperationFlags : unsigned {
    kWrites = 1,        // the operation changes the file
    kEntryInBatch = 2,  // re-read the directory entry in a batch too
    kNoTable = 4,       // the work needs no table object
};

// Record bodies up to this size are written with their header in one write.
constexpr uint32_t kJoinedWriteLimit = 64 * 1024;
// Files are copied in pieces of this size.
constexpr size_t kCopyPiece = 2048;

}  // namespace

// The bracket of every record operation: exclusive access (re-reading the header), the table,
// its directory entry read afresh in a multi-user store, the work, then the end of the access,
// which writes the header after a write and syncs. A failure inside the work is thrown as a
// DBStatus (or a platform exception) and becomes the operation's status; when the operation had
// written anything by then, what it overwrote goes back and the store forgets what it had
// loaded.
class CRecordStore::Operation {
public:
    template <class Work>
    static DBStatus Run(CRecordStore& store, uint32_t tableCode, unsigned flags, Work&& work) {
        if (!store.file_) return dbNotOpen;
        if ((flags & kWrites) && store.batch_) {
            assert(!"a store holding a batch writes nothing");
            return dbBusy;
        }
        DBStatus status = store.BeginExclusive(true);
        if (status != dbNoError) return status;
        const uint64_t writesBefore = store.writeCount_;
        // Only the outermost writer keeps and gives back; nothing nests one today.
        const bool keeps = (flags & kWrites) && !store.keepUndo_;
        if (keeps) store.keepUndo_ = true;
        bool wrote = false;
        try {
            if (store.directoryStale_) ThrowIfFailed(store.ReadTableDirectory());
            CTableIndex* table = nullptr;
            if (!(flags & kNoTable)) {
                ThrowIfFailed(store.LookUpTable(tableCode, table));
                if (store.multiUser_ != 0 && (!store.batch_ || (flags & kEntryInBatch))) {
                    ThrowIfFailed(table->ReadEntry());
                }
            }
            wrote = work(table);
        } catch (...) {
            status = StatusOfCurrentException();
        }
        if (status != dbNoError) {
            // A failure that wrote nothing leaves what a bracket holds as it was; one that
            // wrote gives back what it overwrote, then settles the bracket's earlier operations
            // before the store forgets. A settle that fails leaves its writes kept for the
            // bracket's end to give back.
            if (store.writeCount_ != writesBefore) {
                if (keeps) store.UndoKeptWrites();
                store.ForgetLoadedState();
            }
            if (keeps) {
                if (store.settleFailure_ == dbNoError) store.ForgetKeptWrites();
                store.keepUndo_ = false;
            }
            store.EndExclusive(false);
            return status;
        }
        // Inside a caller's bracket the operation's writes stand once it answered; its own
        // end (outermost) keeps on, and gives everything back when its header write or sync
        // fails.
        if (keeps && store.InBracket()) {
            // What it wrote in place (past any settle, whose header told what came before) is
            // a change that only the bracket's header will tell.
            if (wrote && !store.keptWrites_.empty()) store.unannounced_ = true;
            store.ForgetKeptWrites();
            store.keepUndo_ = false;
        }
        const DBStatus end = store.EndExclusive(wrote);
        if (keeps) store.keepUndo_ = false;
        return end;
    }
};

// ---- Loaded state --------------------------------------------------------------------------------

void CRecordStore::DropHeld() {
    for (const auto& table : tables_) {
        table->held_ = false;
        table->unwrittenFrom_ = 0;
    }
    holding_ = heldAppended_ = heldMoved_ = headerHeld_ = false;
    heldEnd_ = 0;
}

void CRecordStore::WriteHeldEntries() {
    for (const auto& table : tables_) ThrowIfFailed(table->WriteHeldEntries());
}

void CRecordStore::WriteHeld(bool header) {
    WriteHeldEntries();
    // Cleared first: a write that fails leaves nothing held, and the caller forgets.
    std::vector<CTableIndex*> held;
    for (const auto& table : tables_) {
        if (table->held_) held.push_back(table.get());
    }
    const bool writeHeader = header && headerHeld_;
    DropHeld();
    for (CTableIndex* table : held) ThrowIfFailed(table->WriteHeld());
    if (writeHeader) ThrowIfFailed(WriteHeader());
}

void CRecordStore::SettleHeld(bool syncAlways) {
    const bool settles = holding_ || headerHeld_;
    try {
        if (holding_) WriteHeldEntries();
        if (syncAlways || (holding_ && heldAppended_)) Flush();
        if (holding_ || headerHeld_) {
            WriteHeld(true);
            // The earlier operations of the bracket stay stored whatever becomes of this one.
            ForgetKeptWrites();
        }
    } catch (...) {
        // What this settle wrote goes back with the failed operation's writes, and what the
        // bracket held is no longer whole in memory: the bracket's earlier adds are lost, and
        // its End must say so rather than settle again over slots given back.
        if (settles) {
            settleFailure_ = StatusOfCurrentException();
            DropHeld();
        }
        throw;
    }
}

void CRecordStore::SettleAfterFailure() {
    if (!file_ || (!holding_ && !headerHeld_) || settleFailure_ != dbNoError) return;
    try {
        if (holding_) WriteHeldEntries();
        if (holding_ && heldAppended_) Flush();
        WriteHeld(true);
        Flush();
        ForgetKeptWrites();
    } catch (...) {
        settleFailure_ = StatusOfCurrentException();
        DropHeld();
    }
}

void CRecordStore::ForgetLoadedState() {
    SettleAfterFailure();
    for (const auto& table : tables_) table->DropEntries();
    directoryStale_ = true;
    freeListLoaded_ = false;
    freeSpaceMustMove_ = false;
    headerStale_ = true;
}

void CRecordStore::RefreshTables() {
    for (uint32_t position = 0; position < TableDirectory::kCapacity; ++position) {
        if (directory_.entries[position].IsFree()) continue;
        const bool known = std::any_of(tables_.begin(), tables_.end(), [&](const auto& table) {
            return table->Position() == position;
        });
        if (!known) tables_.push_back(std::make_unique<CTableIndex>(*this, position));
    }
}

// ---- Directory -----------------------------------------------------------------------------------

DBStatus CRecordStore::ReadTableDirectory() {
    if (!file_) return dbNotOpen;
    uint8_t raw[TableDirectory::kSize];
    DBStatus status = SafeRead(*file_, raw, sizeof raw, header_.directoryOffset);
    const bool readFailed = status != dbNoError;
    TableDirectory directory;
    if (status == dbNoError) {
        directory = TableDirectory::Decode(raw);
        if (!directory.IsSound()) status = dbFileError;
    }
    if (status != dbNoError) {
        // A read that failed tells nothing of the file: the copy stays, to be read again by the
        // next operation. A damaged one reads as empty, but for the entries a bracket holds,
        // the only copy of its adds.
        if (readFailed) {
            directoryStale_ = true;
        } else if (!holding_) {
            directory_ = TableDirectory::Empty();
        }
        return status;
    }
    // A bracket holds newer entries of the tables it added to than the file's. The rest is the
    // file's: no other station writes while the bracket holds the lock, but one may have made a
    // table before it began, after this store last read the directory.
    for (const auto& table : tables_) {
        if (table->held_) directory.entries[table->Position()] = table->Entry();
    }
    directory_ = directory;
    directoryStale_ = false;
    RefreshTables();
    return dbNoError;
}

DBStatus CRecordStore::WriteTableDirectory() {
    if (!file_) return dbNotOpen;
    uint8_t raw[TableDirectory::kSize];
    directory_.Encode(raw);
    return SafeWrite(*file_, raw, sizeof raw, header_.directoryOffset);
}

CTableIndex* CRecordStore::FindTable(uint32_t tableCode) {
    CTableIndex* table = nullptr;
    return LookUpTable(tableCode, table) == dbNoError ? table : nullptr;
}

DBStatus CRecordStore::LookUpTable(uint32_t tableCode, CTableIndex*& found) {
    found = nullptr;
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (const auto& table : tables_) {
            if (table->Code() == tableCode) {
                found = table.get();
                return dbNoError;
            }
        }
        // Another station may have made the table since the directory was read; a directory
        // that cannot be read says nothing of whether it did.
        if (attempt == 0) {
            if (!file_) return dbNotOpen;
            const DBStatus status = ReadTableDirectory();
            if (status != dbNoError) return status;
        }
    }
    return dbNoSuchTable;
}

DBStatus CRecordStore::GetTableEntry(uint32_t tableCode, TableEntry& entry) {
    return Operation::Run(*this, tableCode, kNoTable, [&](CTableIndex*) {
        ThrowIfFailed(ReadTableDirectory());
        for (const TableEntry& candidate : directory_.entries) {
            if (candidate.code == tableCode) {
                entry = candidate;
                return false;
            }
        }
        throw dbNoSuchTable;
    });
}

DBStatus CRecordStore::CreateTable(uint32_t tableCode, const std::string&) {
    // "????" marks a free directory entry: a table of that code could never be found.
    if (tableCode == kFreeCode) return dbBadArgument;
    return Operation::Run(*this, tableCode, kWrites | kNoTable, [&](CTableIndex*) {
        ThrowIfFailed(ReadTableDirectory());
        int position = -1;
        uint32_t inUse = 0;
        for (uint32_t i = 0; i < TableDirectory::kCapacity; ++i) {
            const TableEntry& entry = directory_.entries[i];
            if (entry.IsFree()) continue;
            ++inUse;
            if (entry.code != tableCode) continue;
            // An entry without an index block is a creation that was cut short: made again.
            if (entry.indexOffset != 0) throw dbTableExists;
            position = static_cast<int>(i);
        }
        if (position < 0) {
            if (inUse >= directory_.capacity || inUse >= TableDirectory::kCapacity) {
                throw dbDirectoryFull;
            }
            for (uint32_t i = 0; i < TableDirectory::kCapacity && position < 0; ++i) {
                if (directory_.entries[i].IsFree()) position = static_cast<int>(i);
            }
            if (position < 0) throw dbTableExists;
            ++inUse;
        }
        // The new index block at the end of the file, on the disk before the directory names it.
        const std::vector<uint8_t> block = IndexBlock{}.Encode();
        const uint32_t place = AppendOffset(block.size());
        ThrowIfFailed(SafeWrite(*file_, block.data(), block.size(), place));
        SettleHeld(true);
        directory_.entries[position] = TableEntry{tableCode, 0, 1, place, 0};
        directory_.inUse = static_cast<uint16_t>(inUse);
        uint8_t raw[TableDirectory::kSize];
        directory_.Encode(raw);
        const uint32_t entryAt = TableDirectory::EntryOffset(0, position);
        ThrowIfFailed(SafeWrite(*file_, raw + entryAt, TableEntry::kSize,
                                uint64_t{header_.directoryOffset} + entryAt));
        ThrowIfFailed(SafeWrite(*file_, raw, TableDirectory::kHeadSize, header_.directoryOffset));
        RefreshTables();
        return false;  // the directory is not counted as a change of the records
    });
}

// ---- Where new bytes go --------------------------------------------------------------------------

DBStatus CRecordStore::FindHoleForRecord(uint32_t, FreeRange& hole) {
    hole = FreeRange{0, 0};
    const DBStatus status = ReadFreeSpaceList();
    if (status != dbNoError) return status;
    hole = FreeRange{0, 0x7FFFFFFF};
    return dbHolePastEnd;
}

DBStatus CRecordStore::ReleaseRecordSpace(uint32_t, uint32_t) { return dbNoError; }

uint32_t CRecordStore::AppendOffset(uint64_t size) {
    // While a bracket holds adds, only this store has appended since the first of them looked
    // at the free-space block and the end of the file: the end is known.
    if (holding_ && heldEnd_ != 0) {
        if (heldEnd_ + size > 0xFFFFFFFFu) throw dbFileError;
        const uint32_t place = static_cast<uint32_t>(heldEnd_);
        heldEnd_ += size;
        return place;
    }
    FreeRange hole;
    const DBStatus status = FindHoleForRecord(static_cast<uint32_t>(std::min<uint64_t>(size, 0xFFFFFFFFu)), hole);
    if (status != dbHolePastEnd) {
        ThrowIfFailed(status);
        throw dbFileError;  // a reusable hole is never handed out
    }
    const uint64_t end = file_->Size();
    // Offsets in the file are 32-bit.
    if (end + size > 0xFFFFFFFFu) throw dbFileError;
    uint8_t probe = 0;
    size_t got = 0;
    try {
        got = file_->ReadAt(end, &probe, 1);
    } catch (const platform::FileException&) {
        got = 0;  // the check itself failing counts as success
    }
    if (got != 0) {
        platform::Alert("Database Error: Invalid end of file.", "");
        throw dbFileError;
    }
    // Every caller writes its size bytes there; a failed write forgets this with the rest.
    if (InBracket()) heldEnd_ = end + size;
    return static_cast<uint32_t>(end);
}

bool CRecordStore::TouchesProtectedArea(uint64_t offset, uint64_t length) const {
    const uint64_t end = offset + std::max<uint64_t>(length, 1);
    const auto touches = [&](uint64_t start, uint64_t size) {
        return offset < start + size && start < end;
    };
    return offset <= kLockAreaOffset || touches(0, FileHeader::kSize) ||
           touches(kLockAreaOffset, kLockAreaSize) ||
           touches(header_.lockAreaOffset, kLockAreaSize) ||
           touches(header_.directoryOffset, TableDirectory::kSize) ||
           touches(header_.userBlockOffset, UserBlock::kLongSize) ||
           touches(header_.recordLockOffset, RecordLockTable::kSize) ||
           touches(header_.freeSpaceOffset, FreeSpaceBlockSize(freeList_.head.capacity));
}

DBStatus CRecordStore::GuardedWrite(const void* data, uint32_t length, uint32_t offset,
                                    bool guard) {
    if (!file_) return dbNotOpen;
    if (guard && TouchesProtectedArea(offset, length)) return dbProtectedArea;
    assert(!batch_ && "a store holding a batch writes nothing");
    ++writeCount_;
    try {
        PayOwed();
        KeepForUndo(offset, length);
        file_->WriteAt(offset, data, length);
        return dbNoError;
    } catch (...) {
        return StatusOfCurrentException();
    }
}

// ---- Record bytes --------------------------------------------------------------------------------

void CRecordStore::WriteRecordBytes(uint32_t tableCode, uint32_t recordId, const void* body,
                                    uint32_t length, uint32_t place) {
    const uint32_t headerSize = HeaderSize();
    if (headerSize == 0) {
        ThrowIfFailed(GuardedWrite(body, length, place, true));
        return;
    }
    RecordHeader header;
    header.tableCode = tableCode;
    header.recordId = recordId;
    header.bodyLength = length;
    header.checksum = RecordChecksum(body, length);
    if (length <= kJoinedWriteLimit) {
        std::vector<uint8_t>& bytes = writeBuffer_;
        bytes.resize(RecordHeader::kSize + size_t{length});
        header.Encode(bytes.data());
        if (length > 0) std::memcpy(bytes.data() + RecordHeader::kSize, body, length);
        ThrowIfFailed(GuardedWrite(bytes.data(), static_cast<uint32_t>(bytes.size()), place, true));
        return;
    }
    uint8_t raw[RecordHeader::kSize];
    header.Encode(raw);
    ThrowIfFailed(GuardedWrite(raw, sizeof raw, place, true));
    ThrowIfFailed(GuardedWrite(body, length, place + RecordHeader::kSize, true));
}

void CRecordStore::LocateBody(uint32_t tableCode, const IndexEntry& entry, uint64_t& bodyOffset,
                              uint32_t& bodyLength, uint16_t& checksum, bool& hasChecksum) {
    const uint32_t headerSize = HeaderSize();
    const uint64_t fileSize = file_->Size();
    ThrowIfFailed(CheckRecordStart(entry, headerSize, fileSize));
    uint8_t raw[RecordHeader::kSize];
    if (headerSize != 0) ThrowIfFailed(SafeRead(*file_, raw, sizeof raw, entry.offset));
    RecordBodyPlace place;
    ThrowIfFailed(LocateRecordBody(tableCode, entry, headerSize, raw, fileSize, place));
    bodyOffset = place.offset;
    bodyLength = place.length;
    if (place.hasChecksum) checksum = place.checksum;
    hasChecksum = place.hasChecksum;
}

void CRecordStore::ReadChecked(CTableIndex& table, const IndexEntry& entry,
                               std::vector<uint8_t>& body) {
    if (entry.storedLength <= kReadAheadSize) {
        ReadJoined(table.Code(), entry, body);
        return;
    }
    uint64_t bodyOffset = 0;
    uint32_t bodyLength = 0;
    uint16_t checksum = 0;
    bool hasChecksum = false;
    LocateBody(table.Code(), entry, bodyOffset, bodyLength, checksum, hasChecksum);
    body.resize(bodyLength);
    ThrowIfFailed(SafeRead(*file_, body.data(), bodyLength, bodyOffset));
    if (hasChecksum && RecordChecksum(body.data(), body.size()) != checksum) {
        throw dbChecksumMismatch;
    }
}

// ---- Joined reads and the batch's read-ahead -----------------------------------------------------

void CRecordStore::DropReadAhead() {
    readAhead_.clear();
    readAhead_.shrink_to_fit();
    readAheadOffset_ = 0;
    readAheadLength_ = 0;
}

const uint8_t* CRecordStore::ReadAheadBytes(uint64_t offset, size_t length,
                                            const IndexEntry* following, size_t count,
                                            size_t& available) {
    assert(length <= kReadAheadSize);
    const bool inside = readAheadWrites_ == writeCount_ && readAheadLength_ > 0 &&
                        offset >= readAheadOffset_ &&
                        offset + length <= readAheadOffset_ + readAheadLength_;
    if (!inside) {
        // Only the records that follow without a gap: the bytes between two runs (an index
        // block left behind when it grew, a record rewritten elsewhere) are not copied.
        uint64_t want = length;
        for (size_t i = 0; i < count; ++i) {
            const IndexEntry& next = following[i];
            if (next.offset != offset + want || want + next.storedLength > kReadAheadSize) break;
            want += next.storedLength;
        }
        readAheadLength_ = 0;  // a read that throws leaves no window behind
        readAhead_.resize(kReadAheadSize);
        // Bounded by the buffer and by the file: a short read means the file ends there.
        const size_t got = file_->ReadAt(offset, readAhead_.data(), static_cast<size_t>(want));
        readAheadOffset_ = offset;
        readAheadLength_ = got;
        readAheadWrites_ = writeCount_;
    }
    available = static_cast<size_t>(
        std::min<uint64_t>(length, readAheadOffset_ + readAheadLength_ - offset));
    return readAhead_.data() + (offset - readAheadOffset_);
}

// The checks are those of LocateBody in the same order, with the file's length learnt from the
// read itself: a read ends early only where the file ends, so no separate look at the length is
// needed unless the record header claims more bytes than the index entry and the read gave.
void CRecordStore::ReadJoined(uint32_t tableCode, const IndexEntry& entry,
                              std::vector<uint8_t>& body, const IndexEntry* following,
                              size_t count) {
    const bool readAhead = following != nullptr;
    const uint32_t headerSize = HeaderSize();
    const uint32_t stored = entry.storedLength;
    if (stored < headerSize) throw dbFileError;
    assert(stored <= kReadAheadSize);
    const uint8_t* bytes = nullptr;
    size_t got = 0;
    if (readAhead) {
        bytes = ReadAheadBytes(entry.offset, stored, following, count, got);
    } else {
        body.resize(stored);
        got = file_->ReadAt(entry.offset, body.data(), stored);
        bytes = body.data();
    }
    if (headerSize == 0) {
        if (got < stored) throw dbFileError;  // the record runs past the end of the file
        if (readAhead) body.assign(bytes, bytes + stored);
        return;
    }
    if (got < headerSize) throw dbFileError;
    const RecordHeader header = RecordHeader::Decode(bytes);
    ThrowIfFailed(CheckRecordHeader(header, tableCode, entry.recordId));
    // As on the longer path, the record header decides the body's length.
    const uint64_t whole = uint64_t{headerSize} + header.bodyLength;
    if (whole <= got) {
        if (readAhead) {
            body.assign(bytes + headerSize, bytes + whole);
        } else {
            std::memmove(body.data(), body.data() + headerSize, header.bodyLength);
            body.resize(header.bodyLength);
        }
    } else if (got < stored) {
        throw dbFileError;  // the file ends before the body does
    } else {
        // A longer body than the index entry names (its length update was cut short).
        if (entry.offset + whole > file_->Size()) throw dbFileError;
        body.resize(header.bodyLength);
        ThrowIfFailed(SafeRead(*file_, body.data(), header.bodyLength,
                               uint64_t{entry.offset} + headerSize));
    }
    if (RecordChecksum(body.data(), body.size()) != header.checksum) throw dbChecksumMismatch;
}

// ---- Records -------------------------------------------------------------------------------------

DBStatus CRecordStore::GetRecordCount(uint32_t tableCode, uint32_t& count) {
    count = 0;
    return Operation::Run(*this, tableCode, kEntryInBatch, [&](CTableIndex* table) {
        count = table->Entry().recordCount;
        return false;
    });
}

DBStatus CRecordStore::GetRecordLength(uint32_t tableCode, uint32_t recordId, uint32_t* length) {
    if (length == nullptr) return dbBadArgument;
    *length = 0;
    return Operation::Run(*this, tableCode, kEntryInBatch, [&](CTableIndex* table) {
        IndexEntry entry;
        uint32_t position = 0;
        ThrowIfFailed(table->GetRecordSpace(recordId, entry, position));
        if (entry.storedLength < HeaderSize()) throw dbFileError;
        *length = entry.storedLength - HeaderSize();
        return false;
    });
}

DBStatus CRecordStore::GetRecordIds(uint32_t tableCode, uint32_t firstId, uint32_t endId,
                                    std::vector<uint32_t>& ids) {
    ids.clear();
    const DBStatus status = Operation::Run(*this, tableCode, kEntryInBatch, [&](CTableIndex* table) {
        ThrowIfFailed(table->ReadIndex());
        for (const IndexEntry& entry : table->Entries()) {
            if (entry.recordId >= firstId && entry.recordId < endId) ids.push_back(entry.recordId);
        }
        return false;
    });
    if (status != dbNoError) {
        ids.clear();
        return status;
    }
    // A replacement cut short can leave an id indexed twice.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return dbNoError;
}

DBStatus CRecordStore::AddRecord(uint32_t tableCode, const void* body, uint32_t length,
                                 uint32_t* newId) {
    if (length > 0 && body == nullptr) return dbBadArgument;
    uint32_t id = 0;
    const DBStatus status = Operation::Run(*this, tableCode, kWrites, [&](CTableIndex* table) {
        const uint64_t size = uint64_t{length} + HeaderSize();
        if (size > 0xFFFFFFFFu) throw dbBadArgument;
        ThrowIfFailed(table->ReadIndex());
        // The id is known before anything is written, so the header carries it from the start.
        id = table->NewRecordId();
        if (id == 0) throw dbFileError;
        const uint32_t place = AppendOffset(size);
        WriteRecordBytes(tableCode, id, body, length, place);
        uint32_t given = id;
        ThrowIfFailed(table->AddEntry(static_cast<uint32_t>(size), place, given));
        header_.changeCounter = NextChangeCounter(header_.changeCounter);
        return true;
    });
    if (status == dbNoError && newId != nullptr) *newId = id;
    return status;
}

DBStatus CRecordStore::PutRecord(uint32_t tableCode, const void* body, uint32_t length,
                                 uint32_t recordId, int mode) {
    if ((length > 0 && body == nullptr) || recordId == 0) return dbBadArgument;
    return Operation::Run(*this, tableCode, kWrites, [&](CTableIndex* table) {
        const uint64_t size = uint64_t{length} + HeaderSize();
        if (size > 0xFFFFFFFFu) throw dbBadArgument;
        IndexEntry old;
        uint32_t position = 0;
        const DBStatus found = table->GetRecordSpace(recordId, old, position);
        if (found != dbNoError && found != dbNoSuchRecord) throw found;
        if (found == dbNoError) {
            const uint32_t oldBody = old.storedLength >= HeaderSize() ? old.storedLength - HeaderSize() : 0;
            if (mode == kPutRefuse) throw dbRecordExists;
            if (mode == kPutRefuseShorter && length < oldBody) throw dbRecordExists;
        }
        // The new record first; only then does the index let go of the old one.
        const uint32_t place = AppendOffset(size);
        WriteRecordBytes(tableCode, recordId, body, length, place);
        if (found == dbNoError) {
            ThrowIfFailed(table->MoveEntryToEnd(
                position, IndexEntry{recordId, place, static_cast<uint32_t>(size)}));
            // A replacement counts as a delete and an add.
            header_.changeCounter = NextChangeCounter(NextChangeCounter(header_.changeCounter));
        } else {
            uint32_t given = recordId;
            ThrowIfFailed(table->AddEntry(static_cast<uint32_t>(size), place, given));
            header_.changeCounter = NextChangeCounter(header_.changeCounter);
        }
        return true;
    });
}

DBStatus CRecordStore::WriteRecord(uint32_t tableCode, uint32_t recordId, const void* body,
                                   uint32_t length) {
    if (length > 0 && body == nullptr) return dbBadArgument;
    return Operation::Run(*this, tableCode, kWrites, [&](CTableIndex* table) {
        IndexEntry old;
        uint32_t position = 0;
        ThrowIfFailed(table->GetRecordSpace(recordId, old, position));
        const uint64_t size = uint64_t{length} + HeaderSize();
        if (size > 0xFFFFFFFFu) throw dbBadArgument;
        if (size == old.storedLength && multiUser_ != 0 && !batch_) {
            // Another station's rewrite that failed under a lasting fault may have moved the
            // record in the file without raising the stamp that would tell: a write in place
            // where the loaded entry points would land where nothing names it.
            bool current = true;
            ThrowIfFailed(table->CheckEntryInFile(position, current));
            if (!current) ThrowIfFailed(table->GetRecordSpace(recordId, old, position));
        }
        uint32_t place = 0;
        if (size == old.storedLength) {
            // Same length: rewritten in place, but only where the record lies inside the file.
            if (uint64_t{old.offset} + old.storedLength > file_->Size()) throw dbFileError;
            place = old.offset;
            WriteRecordBytes(tableCode, recordId, body, length, place);
        } else {
            place = AppendOffset(size);
            WriteRecordBytes(tableCode, recordId, body, length, place);
            SettleHeld(true);  // the new copy is on the disk before the index names it
        }
        ThrowIfFailed(table->ReplaceEntry(
            position, IndexEntry{recordId, place, static_cast<uint32_t>(size)}));
        if (place != old.offset) ReleaseRecordSpace(old.offset, old.storedLength);
        if (multiUser_ != 0 && !batch_ && !table->Held()) ThrowIfFailed(table->WriteEntry());
        header_.changeCounter = NextChangeCounter(header_.changeCounter);
        return true;
    });
}

DBStatus CRecordStore::DeleteRecord(uint32_t tableCode, uint32_t recordId) {
    return Operation::Run(*this, tableCode, kWrites, [&](CTableIndex* table) {
        IndexEntry old;
        uint32_t position = 0;
        ThrowIfFailed(table->GetRecordSpace(recordId, old, position));
        // A replacement cut short can leave the id indexed twice (the later entry wins): every
        // entry goes, so that a deleted record never comes back as its older copy.
        // An index that cannot be read again says nothing of a copy left: the delete fails
        // rather than leave one to come back.
        DBStatus again = dbNoError;
        do {
            ThrowIfFailed(table->RemoveEntry(position));
            ReleaseRecordSpace(old.offset, old.storedLength);
        } while ((again = table->GetRecordSpace(recordId, old, position)) == dbNoError);
        if (again != dbNoSuchRecord) throw again;
        header_.changeCounter = NextChangeCounter(header_.changeCounter);
        return true;
    });
}

DBStatus CRecordStore::WriteLongRecord(uint32_t tableCode, uint32_t recordId, uint32_t value) {
    uint8_t body[4];
    PutBigEndian32(body, value);
    uint32_t length = 0;
    const DBStatus status = GetRecordLength(tableCode, recordId, &length);
    if (status == dbNoSuchRecord) return PutRecord(tableCode, body, 4, recordId, kPutRefuseShorter);
    if (status != dbNoError) return status;
    return WriteRecord(tableCode, recordId, body, 4);
}

DBStatus CRecordStore::ReadRecord(uint32_t tableCode, uint32_t recordId,
                                  std::vector<uint8_t>& body) {
    body.clear();
    const DBStatus status = Operation::Run(*this, tableCode, 0, [&](CTableIndex* table) {
        IndexEntry entry;
        uint32_t position = 0;
        ThrowIfFailed(table->GetRecordSpace(recordId, entry, position));
        ReadChecked(*table, entry, body);
        return false;
    });
    if (status != dbNoError) body.clear();
    return status;
}

DBStatus CRecordStore::ReadRecordAt(uint32_t tableCode, uint32_t position,
                                    std::vector<uint8_t>& body, uint32_t* recordId) {
    body.clear();
    if (recordId != nullptr) *recordId = 0;
    // In a batch the directory entry is the one BeginBatch read: no station writes while a
    // batch is held, so reading it again would give the same bytes.
    const DBStatus status = Operation::Run(*this, tableCode, 0, [&](CTableIndex* table) {
        IndexEntry entry;
        ThrowIfFailed(table->EntryAt(position, entry, false));
        if (recordId != nullptr) *recordId = entry.recordId;
        if (batch_ && entry.storedLength <= kReadAheadSize) {
            const std::vector<IndexEntry>& entries = table->Entries();
            ReadJoined(table->Code(), entry, body, entries.data() + position,
                       entries.size() - position);
        } else {
            ReadChecked(*table, entry, body);
        }
        return false;
    });
    if (status != dbNoError) body.clear();
    return status;
}

DBStatus CRecordStore::ReadEveryRecord(
    uint32_t tableCode,
    const std::function<bool(uint32_t recordId, const std::vector<uint8_t>& body)>& visit) {
    // The window is this walk's alone: outside a batch another station may have written since
    // an earlier one was read, and no station writes while this operation holds the file.
    DropReadAhead();
    std::vector<uint8_t> body;
    const auto walk = [&](CTableIndex* table) {
        ThrowIfFailed(table->ReadIndex());
        const std::vector<IndexEntry>& entries = table->Entries();
        for (size_t n = 0; n < entries.size(); ++n) {
            const IndexEntry& entry = entries[n];
            if (entry.storedLength <= kReadAheadSize) {
                ReadJoined(table->Code(), entry, body, entries.data() + n + 1,
                           entries.size() - n - 1);
            } else {
                ReadChecked(*table, entry, body);
            }
            if (!visit(entry.recordId, body)) break;
        }
        return false;
    };
    const DBStatus status = Operation::Run(*this, tableCode, kEntryInBatch, walk);
    DropReadAhead();
    return status;
}

DBStatus CRecordStore::ReadRecordInto(uint32_t tableCode, uint32_t recordId, void* buffer,
                                      uint32_t& length, uint32_t bufferSize) {
    length = 0;
    if (buffer == nullptr && bufferSize > 0) return dbBadArgument;
    std::vector<uint8_t> body;
    const DBStatus status = ReadRecord(tableCode, recordId, body);
    if (status != dbNoError) return status;
    length = static_cast<uint32_t>(std::min<size_t>(body.size(), bufferSize));
    if (length > 0) std::memcpy(buffer, body.data(), length);
    return dbNoError;
}

DBStatus CRecordStore::AddRecordFromFile(uint32_t tableCode, const std::string& path,
                                         uint32_t* newId) {
    uint32_t id = 0;
    const DBStatus status = Operation::Run(*this, tableCode, kWrites, [&](CTableIndex* table) {
        platform::File source;
        try {
            source = platform::File::Open(path, platform::OpenMode::ReadOnly);
        } catch (const platform::FileException&) {
            throw dbFileNotFound;
        }
        const uint64_t fileLength = source.Size();
        const uint32_t headerSize = HeaderSize();
        if (fileLength + headerSize > 0xFFFFFFFFu) throw dbFileError;
        const uint32_t size = static_cast<uint32_t>(fileLength + headerSize);
        ThrowIfFailed(table->ReadIndex());
        id = table->NewRecordId();
        if (id == 0) throw dbFileError;
        const uint32_t place = AppendOffset(size);
        // The body is copied first, summing as it goes; the header follows with the final id
        // and checksum. Neither is named by the index until both are on the disk.
        std::vector<uint8_t> piece(kCopyPiece);
        uint16_t checksum = 0;
        for (uint64_t done = 0; done < fileLength;) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(kCopyPiece, fileLength - done));
            const size_t got = source.ReadAt(done, piece.data(), want);
            if (got != want) throw dbFileError;  // the source shrank while it was copied
            checksum = RecordChecksum(piece.data(), got, checksum);
            ThrowIfFailed(GuardedWrite(piece.data(), static_cast<uint32_t>(got),
                                       static_cast<uint32_t>(place + headerSize + done), true));
            done += got;
        }
        if (headerSize != 0) {
            RecordHeader header;
            header.tableCode = tableCode;
            header.recordId = id;
            header.bodyLength = static_cast<uint32_t>(fileLength);
            header.checksum = checksum;
            uint8_t raw[RecordHeader::kSize];
            header.Encode(raw);
            ThrowIfFailed(GuardedWrite(raw, sizeof raw, place, true));
        }
        uint32_t given = id;
        ThrowIfFailed(table->AddEntry(size, place, given));
        header_.changeCounter = NextChangeCounter(header_.changeCounter);
        return true;
    });
    if (status == dbNoError && newId != nullptr) *newId = id;
    return status;
}

DBStatus CRecordStore::ExtractRecordToFile(uint32_t tableCode, uint32_t recordId,
                                           const std::string& path) {
    return Operation::Run(*this, tableCode, 0, [&](CTableIndex* table) {
        IndexEntry entry;
        uint32_t position = 0;
        ThrowIfFailed(table->GetRecordSpace(recordId, entry, position));
        uint64_t bodyOffset = 0;
        uint32_t bodyLength = 0;
        uint16_t checksum = 0;
        bool hasChecksum = false;
        LocateBody(tableCode, entry, bodyOffset, bodyLength, checksum, hasChecksum);
        // Replacing the project's own file (or one another station has open) would truncate
        // it under its stations.
        if (platform::FileExists(path)) {
            try {
                if (platform::IdentityOf(path) == file_->Identity()) throw dbCreateFailed;
                const platform::File existing =
                    platform::File::Open(path, platform::OpenMode::ReadOnly);
                if (existing.IsLockedByOther(LockByteOffset(kPresenceLockIndex), 1)) {
                    throw dbCreateFailed;
                }
            } catch (const platform::FileException&) {
                // Not a file that can be opened: the create below tells what it is.
            }
        }
        platform::File target;
        try {
            target = platform::File::Open(path, platform::OpenMode::CreateOrReplace);
        } catch (const platform::FileException&) {
            throw dbCreateFailed;
        }
        std::vector<uint8_t> piece(kCopyPiece);
        for (uint32_t done = 0; done < bodyLength;) {
            const uint32_t want = std::min<uint32_t>(kCopyPiece, bodyLength - done);
            ThrowIfFailed(SafeRead(*file_, piece.data(), want, bodyOffset + done));
            target.WriteAt(done, piece.data(), want);
            done += want;
        }
        if (hasChecksum && FileChecksum(target) != checksum) throw dbChecksumMismatch;
        return false;
    });
}

// ---- Free space ----------------------------------------------------------------------------------

DBStatus CRecordStore::ReadFreeSpaceList() {
    if (!file_) return dbNotOpen;
    const auto damaged = [&](DBStatus status) {
        freeList_.head = FreeSpaceHead{};
        freeList_.head.capacity = 0;
        freeList_.ranges.clear();
        freeListLoaded_ = false;
        return status;
    };
    // A read that fails tells nothing of the block: the copy (and the capacity the writes keep
    // clear of) stays, to be read again.
    const auto unread = [&](DBStatus status) {
        freeListLoaded_ = false;
        return status;
    };
    try {
        uint8_t raw[FreeSpaceHead::kSize];
        DBStatus status = SafeRead(*file_, raw, sizeof raw, header_.freeSpaceOffset);
        if (status != dbNoError) return unread(status);
        const FreeSpaceHead head = FreeSpaceHead::Decode(raw);
        // The whole block at its capacity: every block this store writes is zero-filled to
        // its capacity, and the capacity sizes the range that record writes must keep clear of.
        if (head.magic != kFreeSpaceMagic || head.count > head.capacity ||
            uint64_t{header_.freeSpaceOffset} + FreeSpaceBlockSize(head.capacity) > file_->Size()) {
            return damaged(dbFileError);
        }
        if (!freeListLoaded_ || head.stamp != freeListStamp_ ||
            freeList_.ranges.size() != head.count) {
            std::vector<uint8_t> bytes(size_t{head.count} * FreeRange::kSize);
            status = SafeRead(*file_, bytes.data(), bytes.size(),
                              uint64_t{header_.freeSpaceOffset} + FreeSpaceHead::kSize);
            if (status != dbNoError) return unread(status);
            freeList_.ranges.resize(head.count);
            for (uint32_t i = 0; i < head.count; ++i) {
                freeList_.ranges[i] = FreeSpaceList::DecodeRange(bytes.data() + size_t{i} * FreeRange::kSize);
            }
            std::sort(freeList_.ranges.begin(), freeList_.ranges.end(),
                      [](const FreeRange& a, const FreeRange& b) { return a.offset < b.offset; });
            freeListStamp_ = head.stamp;
            freeListLoaded_ = true;
        }
        freeList_.head = head;
        freeSpaceMustMove_ = false;
        freeSpaceBlockCapacity_ = head.capacity;
        return dbNoError;
    } catch (...) {
        return damaged(StatusOfCurrentException());
    }
}

DBStatus CRecordStore::WriteFreeSpaceList(bool zeroFill) {
    if (!file_) return dbNotOpen;
    try {
        freeList_.head.count = static_cast<uint32_t>(freeList_.ranges.size());
        if (freeSpaceMustMove_) {
            // Outgrown: the whole grown block goes to the end of the file; the header, written
            // by the caller's operation, then points there.
            const std::vector<uint8_t> bytes = freeList_.Encode(true);
            // The end-of-file look reads the list on the disk; the one in memory is newer.
            const FreeSpaceList pending = freeList_;
            const uint32_t place = AppendOffset(bytes.size());
            freeList_ = pending;
            ThrowIfFailed(SafeWrite(*file_, bytes.data(), bytes.size(), place));
            Flush();
            // The block left behind has the capacity it was read or written with, whatever the
            // list grew to since.
            ReleaseRecordSpace(header_.freeSpaceOffset,
                               static_cast<uint32_t>(FreeSpaceBlockSize(freeSpaceBlockCapacity_)));
            freeSpaceBlockCapacity_ = freeList_.head.capacity;
            header_.freeSpaceOffset = place;
            freeSpaceMustMove_ = false;
        } else {
            const std::vector<uint8_t> bytes = freeList_.Encode(zeroFill);
            ThrowIfFailed(SafeWrite(*file_, bytes.data(), bytes.size(), header_.freeSpaceOffset));
        }
        freeListStamp_ = freeList_.head.stamp;
        freeListLoaded_ = true;
        return dbNoError;
    } catch (...) {
        return StatusOfCurrentException();
    }
}

DBStatus CRecordStore::FreeSpace(uint32_t offset, uint32_t length) {
    if (!file_) return dbNotOpen;
    if (length == 0) return dbNoError;
    try {
        // Only bytes inside the file that belong to no fixed block are ever overwritten.
        if (uint64_t{offset} + length > file_->Size() || TouchesProtectedArea(offset, length)) {
            return dbFileError;
        }
        const std::vector<uint8_t> fill(std::min<uint32_t>(length, kCopyPiece), kFreedByte);
        for (uint32_t done = 0; done < length;) {
            const uint32_t piece = std::min<uint32_t>(static_cast<uint32_t>(fill.size()), length - done);
            const DBStatus status = SafeWrite(*file_, fill.data(), piece, uint64_t{offset} + done);
            if (status != dbNoError) return status;
            done += piece;
        }
    } catch (...) {
        return StatusOfCurrentException();
    }

    // Sorted by offset, merged with the neighbour on either side.
    std::vector<FreeRange>& ranges = freeList_.ranges;
    const auto at = std::lower_bound(ranges.begin(), ranges.end(), offset,
                                     [](const FreeRange& r, uint32_t o) { return r.offset < o; });
    const size_t i = static_cast<size_t>(at - ranges.begin());
    uint32_t merged = 0;
    if (i > 0 && uint64_t{ranges[i - 1].offset} + ranges[i - 1].length == offset) {
        ranges[i - 1].length += length;
        if (i < ranges.size() && ranges[i].offset == uint64_t{offset} + length) {
            ranges[i - 1].length += ranges[i].length;
            ranges.erase(ranges.begin() + static_cast<std::ptrdiff_t>(i));
        }
        merged = ranges[i - 1].length;
    } else if (i < ranges.size() && ranges[i].offset == uint64_t{offset} + length) {
        ranges[i].offset = offset;
        ranges[i].length += length;
        merged = ranges[i].length;
    } else {
        ranges.insert(at, FreeRange{offset, length});
        merged = length;
    }
    FreeSpaceHead& head = freeList_.head;
    head.count = static_cast<uint32_t>(ranges.size());
    head.largest = std::max(head.largest, merged);
    head.stamp += 1;
    freeListStamp_ = head.stamp;
    freeListLoaded_ = true;
    if (ranges.size() > head.capacity) {
        if (!freeSpaceMustMove_) freeSpaceBlockCapacity_ = head.capacity;
        const uint32_t grown = GrownCapacity(head.capacity);
        if (grown == 0) return dbFileError;
        head.capacity = grown;
        freeSpaceMustMove_ = true;
    }
    return dbNoError;
}

uint32_t CRecordStore::GetFreeSpace() {
    uint64_t total = 0;
    const DBStatus status = Operation::Run(*this, 0, kNoTable, [&](CTableIndex*) {
        ThrowIfFailed(ReadFreeSpaceList());
        for (const FreeRange& range : freeList_.ranges) total += range.length;
        return false;
    });
    if (status != dbNoError) return 0;
    return static_cast<uint32_t>(std::min<uint64_t>(total, 0xFFFFFFFFu));
}

// ---- Messages purge ------------------------------------------------------------------------------

DBStatus CRecordStore::PurgeMessages() {
    if (!file_) return dbNotOpen;
    if (multiUser_ == 0) return dbNoError;
    // Another station with the file open may still want the messages.
    if (AnotherStationHasFileOpen()) return dbNoError;
    CTableIndex* messages = nullptr;
    const DBStatus found = LookUpTable(kMessagesTable, messages);
    if (found != dbNoError) return found;
    CExclusiveAccess access(*this, false);
    if (access.Status() != dbNoError) return access.Status();
    const uint64_t writesBefore = writeCount_;
    const uint32_t freeSpaceOffset = header_.freeSpaceOffset;
    DBStatus status = dbNoError;
    try {
        ThrowIfFailed(ReadFreeSpaceList());
        ThrowIfFailed(messages->ReadIndex());
        const std::vector<IndexEntry> gone = messages->Entries();
        if (!gone.empty()) {
            // The emptied index reaches the disk before any message is overwritten, so no
            // index ever names bytes of 0xFE.
            ThrowIfFailed(messages->Clear());
            Flush();
            const uint64_t fileSize = file_->Size();
            const uint32_t headerSize = HeaderSize();
            for (const IndexEntry& entry : gone) {
                if (entry.recordId == 0 || entry.storedLength == 0) continue;
                // An entry pointing outside the file or into a fixed block frees nothing.
                if (uint64_t{entry.offset} + entry.storedLength > fileSize ||
                    TouchesProtectedArea(entry.offset, entry.storedLength)) {
                    continue;
                }
                // Where records carry headers, only bytes that are this very message go: a
                // damaged entry pointing at another table's record or block frees nothing.
                if (headerSize != 0) {
                    uint8_t raw[RecordHeader::kSize];
                    ThrowIfFailed(SafeRead(*file_, raw, sizeof raw, entry.offset));
                    const RecordHeader header = RecordHeader::Decode(raw);
                    if (CheckRecordHeader(header, kMessagesTable, entry.recordId) != dbNoError ||
                        uint64_t{header.bodyLength} + headerSize != entry.storedLength) {
                        continue;
                    }
                }
                ThrowIfFailed(FreeSpace(entry.offset, entry.storedLength));
                // Each time the list outgrows its block, the grown block goes to the end of
                // the file at once.
                if (freeSpaceMustMove_) ThrowIfFailed(WriteFreeSpaceList(true));
            }
            ThrowIfFailed(WriteFreeSpaceList(false));
        }
    } catch (...) {
        status = StatusOfCurrentException();
    }
    if (status != dbNoError && writeCount_ != writesBefore) ForgetLoadedState();
    // A free-space block that moved is named by the header.
    const DBStatus end = access.End(status == dbNoError && header_.freeSpaceOffset != freeSpaceOffset);
    return status != dbNoError ? status : end;
}

// CMergeData: records and byte ranges of another file copied into the open project.
#include "core/store/MergeData.h"

#include <algorithm>
#include <cctype>
#include <new>

#include "core/store/RecordStore.h"

namespace {

constexpr char kCannotOpen[] = "Cannot open the project file.";
constexpr char kNoFile[] = "(no file selected)";
// Reads exactly length bytes at offset; false when the file holds fewer.
bool ReadExact(const platform::File& file, uint64_t offset, void* buffer, size_t length) {
    return file.ReadAt(offset, buffer, length) == length;
}

// The header argument is overwritten even when magic or version is refused, so its contents count
// only when the answer is true.
bool ReadFileHeader(const platform::File& file, FileHeader& header) {
    uint8_t raw[FileHeader::kSize];
    if (!ReadExact(file, 0, raw, sizeof raw)) return false;
    header = FileHeader::Decode(raw);
    return header.magic == kFileMagic && VersionIsReadable(header.version);
}

// directoryOffset comes straight from the file and is not compared with its length first; an
// offset too near or past the end shows up as a short read in ReadExact.
bool ReadDirectory(const platform::File& file, const FileHeader& header,
                   TableDirectory& directory) {
    uint8_t raw[TableDirectory::kSize];
    if (!ReadExact(file, header.directoryOffset, raw, sizeof raw)) return false;
    directory = TableDirectory::Decode(raw);
    return directory.IsSound();
}

// Reads the count entries of the index block at indexOffset, which CheckIndexBlock found inside
// the file.
bool ReadIndexEntries(const platform::File& file, uint64_t indexOffset, uint32_t count,
                      std::vector<IndexEntry>& entries) {
    // count is widened to size_t before the multiplication, so that the byte size is not worked
    // out in 32 bits where size_t is wider.
    std::vector<uint8_t> raw(size_t{count} * IndexEntry::kSize);
    if (!ReadExact(file, indexOffset + IndexHead::kSize, raw.data(), raw.size())) return false;
    entries.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        entries[i] = IndexEntry::Decode(raw.data() + size_t{i} * IndexEntry::kSize);
    }
    return true;
}

// Reads a record of a project file the way the record store does, checking every offset and
// length against the file before it is used. The caller holds the write-lock byte shared.
DBStatus ReadProjectRecord(const platform::File& file, uint32_t tableCode, uint32_t recordId,
                           std::vector<uint8_t>& body) {
    // Taken once, under the caller's lock, and used as the bound for the index block, the record's
    // start and its body alike.
    const uint64_t fileSize = file.Size();
    FileHeader header;
    // Header and directory are read again for each record rather than kept from SetFile, because
    // other stations may have written to the file between two copies.
    if (!ReadFileHeader(file, header)) return dbBadMagic;
    TableDirectory directory;
    if (!ReadDirectory(file, header, directory)) return dbFileError;
    const TableEntry* table = nullptr;
    for (const TableEntry& entry : directory.entries) {
        if (!entry.IsFree() && entry.code == tableCode) {
            table = &entry;
            break;
        }
    }
    if (table == nullptr) return dbNoSuchTable;
    // Offset 0 means the table has no index block. Without this test the file header, which lies
    // at offset 0, would be decoded as an index head.
    if (table->indexOffset == 0) return dbNoIndex;

    uint8_t rawHead[IndexHead::kSize];
    if (!ReadExact(file, table->indexOffset, rawHead, sizeof rawHead)) return dbFileError;
    const IndexHead head = IndexHead::Decode(rawHead);
    // This check has to come before ReadIndexEntries, which sizes its buffers by head.count
    // without looking at it.
    DBStatus status = CheckIndexBlock(head, table->indexOffset, fileSize);
    if (status != dbNoError) return status;
    std::vector<IndexEntry> entries;
    if (!ReadIndexEntries(file, table->indexOffset, head.count, entries)) return dbFileError;
    // The position is 1-based, with 0 for an absent id, hence the - 1 below. The last entry
    // matters because an interrupted replacement can leave an id indexed twice, and a replacement
    // puts its new entry last.
    const size_t position = FindLastEntry(entries, recordId);
    if (position == 0) return dbNoSuchRecord;
    const IndexEntry entry = entries[position - 1];

    const uint32_t headerSize = RecordHeaderSize(header.version);
    status = CheckRecordStart(entry, headerSize, fileSize);
    if (status != dbNoError) return status;
    // Filled only when the file's version has record headers. LocateRecordBody is given headerSize
    // too; when that is 0 these bytes hold nothing.
    uint8_t rawHeader[RecordHeader::kSize];
    if (headerSize != 0 && !ReadExact(file, entry.offset, rawHeader, sizeof rawHeader)) {
        return dbFileError;
    }
    RecordBodyPlace place;
    status = LocateRecordBody(tableCode, entry, headerSize, rawHeader, fileSize, place);
    if (status != dbNoError) return status;
    body.resize(place.length);
    if (!ReadExact(file, place.offset, body.data(), place.length)) return dbFileError;
    // The body is already filled here, so on a mismatch the caller gets both the bytes and an
    // error status and must go by the status.
    if (place.hasChecksum && RecordChecksum(body.data(), body.size()) != place.checksum) {
        return dbChecksumMismatch;
    }
    return dbNoError;
}

// A number as the C library's strtol reads it (leading blanks, a sign, digits up to the first
// other character; base 16 allows a "0x"), saturated at 2^63 - 1. negative: a minus sign came
// before a value other than 0.
struct ParsedNumber {
    uint64_t value = 0;
    bool negative = false;
};

// Text without digits gives 0 and is not an error, and parsing stops quietly at the first foreign
// character: "" reads as 0 and "12ab" in base 10 as 12.
ParsedNumber ParseNumber(std::string_view text, int base) {
    ParsedNumber number;
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool minus = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) minus = text[i++] == '-';
    // The prefix is skipped only when a hex digit follows it. "0x1F" gives 31, while "0xg" reads
    // the 0 and stops at the x.
    if (base == 16 && i + 2 < text.size() && text[i] == '0' &&
        (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
        i += 2;
    }
    constexpr uint64_t kLimit = 0x7FFFFFFFFFFFFFFFull;
    for (; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        int digit = -1;
        if (std::isdigit(c)) {
            digit = c - '0';
        } else if (base == 16 && std::isxdigit(c)) {
            digit = std::tolower(c) - 'a' + 10;
        }
        if (digit < 0) break;
        const uint64_t d = static_cast<uint64_t>(digit);
        // The limit is tested before multiplying, so nothing wraps. In base 10, with value
        // 922337203685477580, a digit 7 gives exactly kLimit, while a digit 8 lowers the quotient
        // to 922337203685477579 and saturates. Once at kLimit, further digits leave it there.
        number.value = number.value > (kLimit - d) / base ? kLimit : number.value * base + d;
    }
    number.negative = minus && number.value != 0;
    return number;
}

// message must not be empty, since Result::Ok() takes an empty message for success. recordId keeps
// its default of 0.
CMergeData::Result Failure(std::string message,
                           CMergeData::Field select = CMergeData::Field::None) {
    return CMergeData::Result{std::move(message), select};
}

}  // namespace

// target and clock are kept by reference and must outlive this object.
CMergeData::CMergeData(CRecordStore& target, platform::Clock& clock, uint64_t waitLimitTicks)
    : target_(target), clock_(clock), waitLimit_(waitLimitTicks) {}

CMergeData::~CMergeData() { CloseFile(); }

void CMergeData::CloseFile() { source_.Close(); }

std::string CMergeData::FileText() const { return HasFile() ? source_.Path() : kNoFile; }

uint32_t CMergeData::TableCodeOf(std::string_view text) {
    uint32_t code = 0;
    for (size_t i = 0; i < 4; ++i) {
        // The cast to unsigned char keeps a byte above 0x7F from sign-extending over the
        // characters already shifted in. "dfc" becomes 0x64666320.
        code = (code << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : ' ');
    }
    return code;
}

bool CMergeData::LockWriteByteShared(platform::File& file) {
    bool failed = false;
    const DBStatus status = WaitUntil(clock_, waitLimit_, [&] {
        try {
            return file.TryLock(LockByteOffset(kWriteLockIndex), 1, platform::LockKind::Shared);
        } catch (const platform::FileException&) {
            // Answering true ends the wait at once instead of retrying a failing file until the
            // limit; failed then tells this end from a lock that was obtained.
            failed = true;
            return true;
        }
    });
    return status == dbNoError && !failed;
}

CMergeData::Result CMergeData::SetFile(const std::string& path) {
    try {
        // All checks work on this local file, and source_ is assigned only after the last of them,
        // so an early return or an exception leaves the previous source as it was.
        platform::File file = platform::File::Open(path, platform::OpenMode::ReadOnly);
        // The open project's own file is no source: a record would be copied onto itself.
        if (const CWriteThroughFile* own = target_.GetFile()) {
            if (own->Identity() == file.Identity()) return Failure(kCannotOpen);
        }
        FileHeader header;
        // This first read takes no lock and serves to learn whether the file is single-user; the
        // header is read again below, under the write-lock byte.
        if (!ReadFileHeader(file, header)) return Failure(kCannotOpen);
        // A single-user file is held under its write lock for as long as its station has it.
        if (header.multiUser == 0 && file.IsLockedByOther(LockByteOffset(kWriteLockIndex), 1)) {
            return Failure(kCannotOpen);
        }
        // Tried once, without waiting. The byte is not unlocked here: it stays held with the file
        // when that moves into source_.
        if (!file.TryLock(LockByteOffset(kPresenceLockIndex), 1, platform::LockKind::Shared)) {
            return Failure(kCannotOpen);
        }
        if (!LockWriteByteShared(file)) return Failure(kCannotOpen);
        TableDirectory directory;
        // A station may have been writing during the first read, so only this header, read while
        // writers are kept out, is used to find the directory.
        const bool sound = ReadFileHeader(file, header) && ReadDirectory(file, header, directory);
        // Released before sound is looked at, so that both outcomes give the byte back and a
        // source that stays set does not block writers.
        file.Unlock(LockByteOffset(kWriteLockIndex), 1);
        if (!sound) return Failure(kCannotOpen);
        source_ = std::move(file);
    } catch (...) {
        return Failure(kCannotOpen);
    }
    return Result{};
}

DBStatus CMergeData::ReadSourceRecord(uint32_t tableCode, uint32_t recordId,
                                      std::vector<uint8_t>& body) {
    body.clear();
    if (!HasFile()) return dbNotOpen;
    if (!LockWriteByteShared(source_)) return dbBusy;
    DBStatus status = dbNoError;
    try {
        status = ReadProjectRecord(source_, tableCode, recordId, body);
    } catch (...) {
        // The exception is turned into a status here rather than leaving the method, so that the
        // unlock below still runs.
        status = StatusOfCurrentException();
    }
    try {
        source_.Unlock(LockByteOffset(kWriteLockIndex), 1);
    } catch (...) {
    }
    return status;
}

CMergeData::Result CMergeData::AddRecord(std::string_view tableIdText,
                                         std::string_view recordIdText) {
    const uint32_t tableCode = TableCodeOf(tableIdText);
    const ParsedNumber id = ParseNumber(recordIdText, 10);
    // "999999" passes and "1000000" or "-5" is refused. An empty text or "0" passes too, and is
    // turned away below with the load message.
    if (id.negative || id.value > kHighestRecordId) {
        return Failure("Record is out of range.", Field::RecordId);
    }
    const uint32_t recordId = static_cast<uint32_t>(id.value);
    std::vector<uint8_t> body;
    // Every failing status, a busy or closed source included, gives the same message.
    // ReadSourceRecord has released the source's lock by the time the target is written.
    if (recordId == 0 || ReadSourceRecord(tableCode, recordId, body) != dbNoError) {
        return Failure("Could not load record. May not exist in database.");
    }
    if (target_.PutRecord(tableCode, body.data(), static_cast<uint32_t>(body.size()), recordId,
                          CRecordStore::kPutRefuseShorter) != dbNoError) {
        return Failure("Could not add record to new database.");
    }
    return Result{std::string(), Field::None, recordId};
}

CMergeData::Result CMergeData::AddByteRange(std::string_view tableIdText,
                                            std::string_view offsetText,
                                            std::string_view lengthText) {
    const uint32_t tableCode = TableCodeOf(tableIdText);
    // Stays 0 without a source, so every offset then fails the range test below and the code after
    // it runs only with an open file.
    uint64_t fileLength = 0;
    try {
        if (HasFile()) fileLength = source_.Size();
    } catch (const platform::FileException&) {
        return Failure("File Exception");
    }
    const ParsedNumber offset = ParseNumber(offsetText, 16);
    if (offset.negative || offset.value >= fileLength) {
        return Failure("Offset is out of range.", Field::Offset);
    }
    // The offset is already known to be below fileLength, so the subtraction cannot wrap. In a
    // file of 0x100 bytes, offset "F0" leaves 0x10: length "10" passes and "11" is refused.
    const ParsedNumber length = ParseNumber(lengthText, 16);
    // A record's length, header included, is 32-bit.
    if (length.negative || length.value > fileLength - offset.value ||
        length.value > 0xFFFFFFFFull - RecordHeader::kSize) {
        return Failure("Length is out of range.", Field::Length);
    }
    std::vector<uint8_t> bytes;
    try {
        // The buffer is made before the lock is taken, so a failed allocation has nothing to
        // release and other stations wait only for the read itself.
        bytes.resize(static_cast<size_t>(length.value));
    } catch (const std::bad_alloc&) {
        return Failure("Could not allocate " + std::to_string(length.value) + " bytes");
    }
    if (!LockWriteByteShared(source_)) return Failure("File Exception");
    bool read = false;
    try {
        // The file's length was taken before the lock; should the file have shrunk since, the
        // exact read fails rather than storing a partly filled buffer.
        read = ReadExact(source_, offset.value, bytes.data(), bytes.size());
    } catch (const platform::FileException&) {
        read = false;
    }
    try {
        source_.Unlock(LockByteOffset(kWriteLockIndex), 1);
    } catch (...) {
    }
    if (!read) return Failure("File Exception");
    uint32_t newId = 0;
    const DBStatus status =
        target_.AddRecord(tableCode, bytes.data(), static_cast<uint32_t>(bytes.size()), &newId);
    if (status != dbNoError) return Failure("Error adding record: " + std::to_string(status));
    // Unlike AddRecord, success here names a field to select as well, so a caller must judge by
    // Ok() and not by select.
    return Result{std::string(), Field::RecordId, newId};
}

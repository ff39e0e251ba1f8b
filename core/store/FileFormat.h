// The project file's blocks, as plain structs with big-endian codecs.
//
// Every multi-byte integer in a project file is big-endian; a four-character code ('dfct',
// "tabl") is stored as its four characters in reading order, which is the same as a big-endian
// 32-bit value whose most significant byte is the first character. The structs below hold the
// fields in host order; Encode writes exactly the block's size in file order and Decode reads it
// back. Decoders never fail: whether a block is sound is a separate question (IsSound), because
// the engine answers a damaged block with a status of its own and an empty block in memory.
//
// A new file (version 358) is laid out as kNew*Offset says; only the header and the lock area
// have fixed places, every other block is found through the header, the directory and the index
// blocks. The file only grows: new records, grown index and free-space blocks go at its end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/store/DBStatus.h"

namespace platform {
class File;
}

// ---- Big-endian codec -------------------------------------------------------------------------

inline uint16_t GetBigEndian16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline uint32_t GetBigEndian32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
inline void PutBigEndian16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void PutBigEndian32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// The 32-bit value of a four-character code: FourCharCode("dfct") == 'dfct'.
constexpr uint32_t FourCharCode(const char (&text)[5]) {
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

// The four characters of a code in reading order: TableCodeText('dfct') == "dfct". With
// printable, a byte outside printable ASCII shows as '.' (for dumps of damaged files).
std::string TableCodeText(uint32_t code, bool printable = false);

// ---- Codes and constants ----------------------------------------------------------------------

constexpr uint32_t kFileMagic = FourCharCode("dbdb");
constexpr uint32_t kDirectoryMagic = FourCharCode("tabl");
constexpr uint32_t kIndexMagic = FourCharCode("indx");
constexpr uint32_t kUserBlockMagic = FourCharCode("user");
constexpr uint32_t kFreeSpaceMagic = FourCharCode("spac");
constexpr uint32_t kRecordMagic = FourCharCode("RcRd");
constexpr uint32_t kFreeCode = FourCharCode("????");  // a free directory or record-lock entry
constexpr uint32_t kMessagesTable = FourCharCode("msgs");

// Versions: new files are 358; 336 to 358 are read.
constexpr uint16_t kCurrentVersion = 358;
constexpr uint16_t kOldestVersion = 336;
// Whether records of a version carry a 20-byte RecordHeader (352 and 358).
constexpr bool VersionHasRecordHeaders(uint32_t version) {
    return version == 352 || version == 358;
}
// Whether the user block of a version is the 2836-byte form (357 and 358), else 788 bytes.
constexpr bool VersionHasLongUserBlock(uint32_t version) {
    return version == 357 || version == 358;
}
constexpr bool VersionIsReadable(uint32_t version) {
    return version >= kOldestVersion && version <= kCurrentVersion;
}

// Lock area: lock byte i is the one byte at file offset kLockAreaOffset + i.
constexpr uint32_t kLockAreaOffset = 128;
constexpr uint32_t kLockAreaSize = 264;
constexpr uint16_t kLockByteCount = 244;
constexpr uint16_t kWriteLockIndex = 128;      // held for exclusive access
constexpr uint16_t kPresenceLockIndex = 129;   // held shared by every store with the file open
constexpr uint16_t kWaitingMarkIndex = 130;    // held shared by stations waiting for the write lock
constexpr uint16_t kFirstAccessSlotIndex = 131;  // access slots 0 to 9 are lock bytes 131 to 140
constexpr uint16_t kAccessSlotCount = 10;
constexpr uint16_t kFirstSessionIndex = 200;   // session bytes, one per registered user
constexpr uint16_t kLastSessionIndex = 243;
constexpr uint16_t kNoLockIndex = 0xFFFF;
constexpr uint32_t kSlotTableOffset = kLockAreaOffset + kLockByteCount;  // ten 16-bit words
constexpr uint32_t LockByteOffset(uint16_t index) { return kLockAreaOffset + index; }
constexpr bool IsSessionIndex(uint32_t index) {
    return index >= kFirstSessionIndex && index <= kLastSessionIndex;
}

// Layout of a new file.
constexpr uint32_t kNewDirectoryOffset = 392;
constexpr uint32_t kNewUserBlockOffset = 1044;
constexpr uint32_t kNewFreeSpaceOffset = 3880;
constexpr uint32_t kNewRecordLockOffset = 4928;
constexpr uint32_t kNewMessagesIndexOffset = 7240;
constexpr uint32_t kNewFileSize = 8796;

// Bytes of a range given back to the free-space list.
constexpr uint8_t kFreedByte = 0xFE;

// ---- File header (128 bytes at offset 0) -------------------------------------------------------

struct FileHeader {
    static constexpr size_t kSize = 128;

    uint32_t magic = 0;
    uint16_t version = 0;
    uint16_t multiUser = 0;  // 0 single-user, anything else multi-user
    uint32_t directoryOffset = 0;
    uint32_t lockAreaOffset = 0;
    uint32_t freeSpaceOffset = 0;
    uint32_t userBlockOffset = 0;
    uint32_t changeCounter = 0;
    uint32_t recordLockOffset = 0;
    std::array<uint8_t, 96> reserved{};  // zero in files this system writes; kept as read

    void Encode(uint8_t* out) const;
    static FileHeader Decode(const uint8_t* in);
    // The header a new file starts with: "dbdb", 358, the flag, every offset and the counter 0.
    static FileHeader Initial(uint16_t multiUser);
};

// The change counter after a write: it skips 0, so 0xFFFFFFFF is followed by 1.
constexpr uint32_t NextChangeCounter(uint32_t counter) {
    return counter == 0xFFFFFFFFu ? 1u : counter + 1u;
}

// Offset of the change counter inside the header.
constexpr uint32_t kChangeCounterOffset = 24;

// ---- Table directory (652 bytes) ---------------------------------------------------------------

struct TableEntry {
    static constexpr size_t kSize = 20;

    uint32_t code = kFreeCode;
    uint32_t recordCount = 0;
    uint32_t nextId = 1;
    uint32_t indexOffset = 0;
    uint32_t changeCount = 0;

    bool IsFree() const { return code == kFreeCode; }
    void Encode(uint8_t* out) const;
    static TableEntry Decode(const uint8_t* in);
    bool operator==(const TableEntry&) const = default;
};

struct TableDirectory {
    static constexpr size_t kCapacity = 32;
    static constexpr size_t kHeadSize = 12;
    static constexpr size_t kSize = kHeadSize + kCapacity * TableEntry::kSize;  // 652

    uint32_t magic = kDirectoryMagic;
    uint16_t capacity = kCapacity;
    uint16_t inUse = 0;
    uint32_t reserved = 0;
    std::array<TableEntry, kCapacity> entries{};

    // "tabl", in use not above the capacity and not above 32.
    bool IsSound() const;
    void Encode(uint8_t* out) const;
    static TableDirectory Decode(const uint8_t* in);
    // "tabl", capacity 32, none in use, 32 free entries.
    static TableDirectory Empty() { return TableDirectory{}; }
    // File offset of entry `position` (0-based) of a directory at `directoryOffset`.
    static constexpr uint32_t EntryOffset(uint32_t directoryOffset, uint32_t position) {
        return directoryOffset + kHeadSize + uint32_t(TableEntry::kSize) * position;
    }
};

// ---- Index block (20 + capacity x 12 bytes) ----------------------------------------------------

struct IndexHead {
    static constexpr size_t kSize = 20;

    uint32_t magic = kIndexMagic;
    uint32_t capacity = 128;
    uint32_t count = 0;
    uint32_t stamp = 0;
    uint32_t reserved = 0;

    // "indx", count not above capacity, reserved 0.
    bool IsSound() const { return magic == kIndexMagic && count <= capacity && reserved == 0; }
    void Encode(uint8_t* out) const;
    static IndexHead Decode(const uint8_t* in);
};

struct IndexEntry {
    static constexpr size_t kSize = 12;

    uint32_t recordId = 0;
    uint32_t offset = 0;        // of the record header where the version has them
    uint32_t storedLength = 0;  // body length, plus 20 where the version has record headers

    void Encode(uint8_t* out) const;
    static IndexEntry Decode(const uint8_t* in);
    bool operator==(const IndexEntry&) const = default;
};

constexpr uint32_t kIndexGrowth = 128;  // capacities are multiples of this many entries
// The capacity a full index block or free-space block grows to: the least multiple of 128 at or
// above 1.5 times the old one (128, 256, 384, 640, 1024, 1536, 2304, 3456, 5248, ...), so that a
// table of n records leaves outgrown blocks of about 2n entries behind rather than n * n / 256.
// The stored capacity field tells every reader the block's size, whatever rule grew it. 0 when
// the grown block could not be counted in 32 bits.
constexpr uint32_t GrownCapacity(uint32_t capacity) {
    const uint64_t wanted = (uint64_t{capacity} * 3 + 1) / 2;
    const uint64_t grown = (wanted + kIndexGrowth - 1) / kIndexGrowth * kIndexGrowth;
    const uint64_t atLeast = grown > capacity ? grown : uint64_t{capacity} + kIndexGrowth;
    return atLeast > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(atLeast);
}
constexpr uint64_t IndexBlockSize(uint64_t capacity) {
    return IndexHead::kSize + capacity * IndexEntry::kSize;
}

// A whole index block: the head and its entries in use. Encoding writes capacity entries, the
// ones past the count as zeros, which is what a new or grown block holds.
struct IndexBlock {
    IndexHead head;
    std::vector<IndexEntry> entries;

    std::vector<uint8_t> Encode() const;
};

// ---- User block (2836 or 788 bytes) -------------------------------------------------------------

struct UserEntry {
    uint32_t userId = 0;  // 0: free
    uint16_t sessionLockIndex = 0;
    std::array<uint8_t, 16> reserved{};
};

struct UserBlock {
    static constexpr size_t kCapacity = 128;
    static constexpr size_t kHeadSize = 20;
    static constexpr size_t kLongEntrySize = 22;
    static constexpr size_t kShortEntrySize = 6;
    static constexpr size_t kLongSize = kHeadSize + kCapacity * kLongEntrySize;    // 2836
    static constexpr size_t kShortSize = kHeadSize + kCapacity * kShortEntrySize;  // 788
    static constexpr size_t SizeFor(uint32_t version) {
        return VersionHasLongUserBlock(version) ? kLongSize : kShortSize;
    }

    uint32_t magic = kUserBlockMagic;
    uint32_t capacity = kCapacity;
    uint32_t count = 0;
    uint32_t stamp = 0;
    uint32_t reserved = 0;
    std::array<UserEntry, kCapacity> entries{};

    // "user", capacity not below the count, count below 128.
    bool IsSound() const { return magic == kUserBlockMagic && capacity >= count && count < 128; }
    // longForm: the 2836-byte form; else the 788-byte form (user id and session index only).
    void Encode(uint8_t* out, bool longForm) const;
    static UserBlock Decode(const uint8_t* in, bool longForm);
    static UserBlock Empty() { return UserBlock{}; }
};

// ---- Free-space block (24 + capacity x 8 bytes) -------------------------------------------------

struct FreeRange {
    static constexpr size_t kSize = 8;

    uint32_t offset = 0;
    uint32_t length = 0;

    bool operator==(const FreeRange&) const = default;
};

struct FreeSpaceHead {
    static constexpr size_t kSize = 24;

    uint32_t magic = kFreeSpaceMagic;
    uint32_t capacity = 128;
    uint32_t count = 0;
    uint32_t stamp = 0;
    uint32_t reserved = 0;
    uint32_t largest = 0;

    void Encode(uint8_t* out) const;
    static FreeSpaceHead Decode(const uint8_t* in);
};

constexpr uint64_t FreeSpaceBlockSize(uint64_t capacity) {
    return FreeSpaceHead::kSize + capacity * FreeRange::kSize;
}

// The free ranges in memory, kept sorted by offset; adjacent ranges are merged.
struct FreeSpaceList {
    FreeSpaceHead head;
    std::vector<FreeRange> ranges;

    // The head and count ranges in file order (24 + 8 x count bytes); with zeroFill, zero entries
    // up to the capacity as well.
    std::vector<uint8_t> Encode(bool zeroFill) const;
    static void EncodeRange(uint8_t* out, const FreeRange& range);
    static FreeRange DecodeRange(const uint8_t* in);
};

// ---- Record-lock table (2312 bytes) ------------------------------------------------------------

struct RecordLockEntry {
    static constexpr size_t kSize = 18;

    uint32_t code = kFreeCode;
    uint32_t recordId = 0;
    uint32_t owner = 0;
    uint16_t sessionLockIndex = 0;
    uint32_t time = 0;  // seconds since 1 January 1904; 0xFFFFFFFF in an entry freed later

    bool IsFree() const { return code == kFreeCode; }
    void Encode(uint8_t* out) const;
    static RecordLockEntry Decode(const uint8_t* in);
    // An entry freed after use: "????", 0, 0, 0, 0xFFFFFFFF.
    static RecordLockEntry Freed() { return RecordLockEntry{kFreeCode, 0, 0, 0, 0xFFFFFFFFu}; }
};

struct RecordLockTable {
    static constexpr size_t kCapacity = 128;
    static constexpr size_t kHeadSize = 8;
    static constexpr size_t kSize = kHeadSize + kCapacity * RecordLockEntry::kSize;  // 2312

    uint32_t first = 0;  // reserved; 128 or more marks the block damaged
    uint32_t stamp = 0;
    std::array<RecordLockEntry, kCapacity> entries{};

    bool IsSound() const { return first < 128; }
    void Encode(uint8_t* out) const;
    static RecordLockTable Decode(const uint8_t* in);
    // A new file's table: 0, 0 and 128 entries of "????" and zeros.
    static RecordLockTable Empty() { return RecordLockTable{}; }
};

// ---- Record header (20 bytes, versions 352 and 358) --------------------------------------------

struct RecordHeader {
    static constexpr size_t kSize = 20;

    uint32_t magic = kRecordMagic;
    uint32_t tableCode = 0;
    uint32_t recordId = 0;
    uint32_t bodyLength = 0;
    uint16_t checksum = 0;
    uint16_t reserved = 0;

    void Encode(uint8_t* out) const;
    static RecordHeader Decode(const uint8_t* in);
};

constexpr uint32_t RecordHeaderSize(uint32_t version) {
    return VersionHasRecordHeaders(version) ? uint32_t(RecordHeader::kSize) : 0u;
}

// ---- Checks before a read -----------------------------------------------------------------------
//
// Whether what a block names can be read, decided from blocks already read and the file's
// length. They read nothing themselves, so every reader of a project file (the record store, and
// readers that must not write to the file) follows the same rules: no offset or length from the
// file is used before it is checked against the file's end, and nothing is sized by a field the
// file could get wrong.

// dbFileError unless head is sound and the whole block at indexOffset, at its capacity, lies
// inside a file of fileSize bytes. After this the head's count entries can be read.
DBStatus CheckIndexBlock(const IndexHead& head, uint64_t indexOffset, uint64_t fileSize);

// The position (1-based) of the last of entries for recordId; 0 when there is none. After an
// index update cut short, a stale copy of an entry can come before the sound one: the last one
// counts.
size_t FindLastEntry(std::span<const IndexEntry> entries, uint32_t recordId);

// Where a record's body lies in the file.
struct RecordBodyPlace {
    uint64_t offset = 0;
    uint32_t length = 0;
    uint16_t checksum = 0;     // of the body, from the record header
    bool hasChecksum = false;  // whether the version has record headers (and so a checksum)
};

// dbFileError when entry's stored length is below headerSize (RecordHeaderSize of the file's
// version), or when what is read first, the record header (the whole record where the version
// has none), runs past the end of a file of fileSize bytes. Checked before the header is read.
DBStatus CheckRecordStart(const IndexEntry& entry, uint32_t headerSize, uint64_t fileSize);

// dbBadRecordHeader unless header is "RcRd" and names tableCode and recordId.
DBStatus CheckRecordHeader(const RecordHeader& header, uint32_t tableCode, uint32_t recordId);

// Where the body of the record entry names lies, in a file of fileSize bytes: CheckRecordStart,
// then (where headerSize is not 0) CheckRecordHeader of the RecordHeader::kSize bytes at
// rawHeader, read from entry.offset (rawHeader may be null when headerSize is 0). The record
// header decides the body's length: an index entry whose length update was cut short still
// finds its record, and the checksum covers what is read. dbFileError as well when the body runs
// past the end of the file.
DBStatus LocateRecordBody(uint32_t tableCode, const IndexEntry& entry, uint32_t headerSize,
                          const uint8_t* rawHeader, uint64_t fileSize, RecordBodyPlace& place);

// ---- Checksums ----------------------------------------------------------------------------------

// The per-byte values of the record checksum.
extern const uint16_t kRecordChecksumTable[256];

// The 16-bit sum of kRecordChecksumTable[b] over every byte b, added to `start` (so a body can
// be summed in pieces). An empty body has checksum 0; "abc" has 0x620B.
uint16_t RecordChecksum(const void* data, size_t length, uint16_t start = 0);

// RecordChecksum of a whole file read from its start in 512-byte pieces. Throws the platform's
// FileException when a read fails.
uint16_t FileChecksum(const platform::File& file);

/*
 * Converts the project file's blocks between host-order structs and big-endian bytes, decides
 * whether an index block or record lies inside the file, and computes the table-driven checksum.
 * The codecs take bare pointers without a length, so the caller must supply a buffer of the
 * block's full size. To reach a record, a reader decodes an index head, passes it through
 * CheckIndexBlock, picks an entry with FindLastEntry and hands it to LocateRecordBody, which runs
 * the two record checks in order. Nothing here keeps state between calls, and only FileChecksum
 * reads from a file.
 */
#include "core/store/FileFormat.h"

#include <algorithm>
#include <cstring>

#include "platform/File.h"

// The shift runs 24, 16, 8, 0, so the most significant byte becomes the first character;
// 0x64666374 gives "dfct". Without printable the bytes pass through unchanged, zeros included, and
// the text is still four characters long.
std::string TableCodeText(uint32_t code, bool printable) {
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
        // Bytes from 0x80 up are caught whichever way the platform treats char: as signed they are
        // negative and fall below 0x20, as unsigned they are above 0x7F.
        text[i] = (printable && (c < 0x20 || c >= 0x7F)) ? '.' : c;
    }
    return text;
}

// ---- FileHeader ----

void FileHeader::Encode(uint8_t* out) const {
    PutBigEndian32(out + 0, magic);
    PutBigEndian16(out + 4, version);
    PutBigEndian16(out + 6, multiUser);
    PutBigEndian32(out + 8, directoryOffset);
    PutBigEndian32(out + 12, lockAreaOffset);
    PutBigEndian32(out + 16, freeSpaceOffset);
    PutBigEndian32(out + 20, userBlockOffset);
    // This place has to agree with kChangeCounterOffset, which names the same 24 separately.
    PutBigEndian32(out + 24, changeCounter);
    PutBigEndian32(out + 28, recordLockOffset);
    // The eight fields fill bytes 0 to 31 and the 96 reserved bytes fill the rest up to 128, so
    // every byte of the header is written.
    std::memcpy(out + 32, reserved.data(), reserved.size());
}

// Takes the fields as they come, without testing magic or version; the caller has to do that
// before it relies on the offsets. The reserved bytes are copied too, so that decoding and
// encoding again gives back the same 128 bytes.
FileHeader FileHeader::Decode(const uint8_t* in) {
    FileHeader h;
    h.magic = GetBigEndian32(in + 0);
    h.version = GetBigEndian16(in + 4);
    h.multiUser = GetBigEndian16(in + 6);
    h.directoryOffset = GetBigEndian32(in + 8);
    h.lockAreaOffset = GetBigEndian32(in + 12);
    h.freeSpaceOffset = GetBigEndian32(in + 16);
    h.userBlockOffset = GetBigEndian32(in + 20);
    h.changeCounter = GetBigEndian32(in + 24);
    h.recordLockOffset = GetBigEndian32(in + 28);
    std::memcpy(h.reserved.data(), in + 32, h.reserved.size());
    return h;
}

FileHeader FileHeader::Initial(uint16_t multiUser) {
    FileHeader h;
    h.magic = kFileMagic;
    h.version = kCurrentVersion;
    h.multiUser = multiUser;
    // The new blocks follow one another without gaps, so changing the size of one moves all that
    // come after it: 128 + 264 = 392 for the directory, + 652 = 1044 for the user block, + 2836 =
    // 3880 for free space, + 1048 = 4928 for record locks, + 2312 = 7240 for the messages index.
    h.directoryOffset = kNewDirectoryOffset;
    h.lockAreaOffset = kLockAreaOffset;
    h.freeSpaceOffset = kNewFreeSpaceOffset;
    h.userBlockOffset = kNewUserBlockOffset;
    h.changeCounter = 0;
    h.recordLockOffset = kNewRecordLockOffset;
    return h;
}

// ---- Directory ----

void TableEntry::Encode(uint8_t* out) const {
    PutBigEndian32(out + 0, code);
    PutBigEndian32(out + 4, recordCount);
    PutBigEndian32(out + 8, nextId);
    PutBigEndian32(out + 12, indexOffset);
    PutBigEndian32(out + 16, changeCount);
}

TableEntry TableEntry::Decode(const uint8_t* in) {
    TableEntry e;
    e.code = GetBigEndian32(in + 0);
    e.recordCount = GetBigEndian32(in + 4);
    e.nextId = GetBigEndian32(in + 8);
    e.indexOffset = GetBigEndian32(in + 12);
    e.changeCount = GetBigEndian32(in + 16);
    return e;
}

// Both limits are needed because capacity itself comes from the file: with capacity 40 and inUse
// 35 the first comparison passes, and only the second keeps inUse within the 32 entries held in
// memory.
bool TableDirectory::IsSound() const {
    return magic == kDirectoryMagic && inUse <= capacity && inUse <= kCapacity;
}

void TableDirectory::Encode(uint8_t* out) const {
    PutBigEndian32(out + 0, magic);
    PutBigEndian16(out + 4, capacity);
    PutBigEndian16(out + 6, inUse);
    PutBigEndian32(out + 8, reserved);
    // All 32 entries are written whatever inUse says, free ones included. Entry 0 starts at byte
    // 12, entry 1 at 32 and entry 31 at 632, which ends the block at 652.
    for (size_t i = 0; i < kCapacity; ++i) entries[i].Encode(out + kHeadSize + i * TableEntry::kSize);
}

TableDirectory TableDirectory::Decode(const uint8_t* in) {
    TableDirectory d;
    d.magic = GetBigEndian32(in + 0);
    d.capacity = GetBigEndian16(in + 4);
    d.inUse = GetBigEndian16(in + 6);
    d.reserved = GetBigEndian32(in + 8);
    // Never more than the 32 entries the block holds, whatever its capacity field says.
    for (size_t i = 0; i < kCapacity; ++i) {
        d.entries[i] = TableEntry::Decode(in + kHeadSize + i * TableEntry::kSize);
    }
    return d;
}

// ---- Index ----

void IndexHead::Encode(uint8_t* out) const {
    PutBigEndian32(out + 0, magic);
    PutBigEndian32(out + 4, capacity);
    PutBigEndian32(out + 8, count);
    PutBigEndian32(out + 12, stamp);
    PutBigEndian32(out + 16, reserved);
}

IndexHead IndexHead::Decode(const uint8_t* in) {
    IndexHead h;
    h.magic = GetBigEndian32(in + 0);
    h.capacity = GetBigEndian32(in + 4);
    h.count = GetBigEndian32(in + 8);
    h.stamp = GetBigEndian32(in + 12);
    h.reserved = GetBigEndian32(in + 16);
    return h;
}

void IndexEntry::Encode(uint8_t* out) const {
    PutBigEndian32(out + 0, recordId);
    PutBigEndian32(out + 4, offset);
    PutBigEndian32(out + 8, storedLength);
}

IndexEntry IndexEntry::Decode(const uint8_t* in) {
    return IndexEntry{GetBigEndian32(in + 0), GetBigEndian32(in + 4), GetBigEndian32(in + 8)};
}

// Builds the block in a zeroed buffer, so slots after the last entry need no separate fill. The
// head is written as it stands: count is not taken from entries.size(), so the caller must have
// set it beforehand.
std::vector<uint8_t> IndexBlock::Encode() const {
    // Taking the larger of the two keeps the loop below inside the buffer even when there are more
    // entries than head.capacity. Capacity 128 with 3 entries gives 20 + 128 x 12 = 1556 bytes.
    const uint64_t capacity = std::max<uint64_t>(head.capacity, entries.size());
    std::vector<uint8_t> out(IndexBlockSize(capacity), 0);
    head.Encode(out.data());
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i].Encode(out.data() + IndexHead::kSize + i * IndexEntry::kSize);
    }
    return out;
}

// ---- Checks before a read ----

DBStatus CheckIndexBlock(const IndexHead& head, uint64_t indexOffset, uint64_t fileSize) {
    // The size is worked out in 64 bits, so a huge capacity from a damaged head cannot wrap to a
    // small number and pass. A block may end exactly at the end of the file: capacity 128 at
    // offset 7240 ends at 8796, which is accepted for a file of 8796 bytes.
    if (!head.IsSound() || indexOffset + IndexBlockSize(head.capacity) > fileSize) {
        return dbFileError;
    }
    return dbNoError;
}

size_t FindLastEntry(std::span<const IndexEntry> entries, uint32_t recordId) {
    // Here i is one past the entry being looked at, which lets an unsigned counter stop at 0 and
    // makes i the 1-based position to return. For ids 5, 7, 5 a search for 5 gives 3; subtract 1
    // before indexing.
    for (size_t i = entries.size(); i > 0; --i) {
        if (entries[i - 1].recordId == recordId) return i;
    }
    return 0;
}

DBStatus CheckRecordStart(const IndexEntry& entry, uint32_t headerSize, uint64_t fileSize) {
    if (entry.storedLength < headerSize) return dbFileError;
    // With a header only the header has to fit at this point, since the body is checked later
    // against the length the header gives. Without one, the stored length is the only length there
    // is, so the whole record has to fit.
    const uint32_t first = headerSize == 0 ? entry.storedLength : headerSize;
    // Widened before adding: in 32 bits an offset of 0xFFFFFFF0 plus 20 would wrap to 4 and seem
    // to lie inside the file.
    if (uint64_t{entry.offset} + first > fileSize) return dbFileError;
    return dbNoError;
}

DBStatus CheckRecordHeader(const RecordHeader& header, uint32_t tableCode, uint32_t recordId) {
    // Comparing table and id as well as the magic catches an index entry that points at the intact
    // header of a different record.
    if (header.magic != kRecordMagic || header.tableCode != tableCode ||
        header.recordId != recordId) {
        return dbBadRecordHeader;
    }
    return dbNoError;
}

// Fills place only on success; on a failure status it keeps what the caller had in it.
DBStatus LocateRecordBody(uint32_t tableCode, const IndexEntry& entry, uint32_t headerSize,
                          const uint8_t* rawHeader, uint64_t fileSize, RecordBodyPlace& place) {
    DBStatus status = CheckRecordStart(entry, headerSize, fileSize);
    if (status != dbNoError) return status;
    // This return comes before rawHeader is touched, which is why it may be null here. The body
    // then starts at the entry's own offset.
    if (headerSize == 0) {
        place = RecordBodyPlace{entry.offset, entry.storedLength, 0, false};
        return dbNoError;
    }
    const RecordHeader header = RecordHeader::Decode(rawHeader);
    // The header must prove to be this record's before its bodyLength is used, as otherwise stray
    // bytes would decide how much is read.
    status = CheckRecordHeader(header, tableCode, entry.recordId);
    if (status != dbNoError) return status;
    const uint64_t bodyOffset = uint64_t{entry.offset} + headerSize;
    // For an entry at offset 9000 with a 20-byte header and a bodyLength of 100, the body starts
    // at 9020 and the file needs at least 9120 bytes.
    if (bodyOffset + header.bodyLength > fileSize) return dbFileError;
    place = RecordBodyPlace{bodyOffset, header.bodyLength, header.checksum, true};
    return dbNoError;
}

// ---- User block ----

void UserBlock::Encode(uint8_t* out, bool longForm) const {
    PutBigEndian32(out + 0, magic);
    PutBigEndian32(out + 4, capacity);
    PutBigEndian32(out + 8, count);
    PutBigEndian32(out + 12, stamp);
    PutBigEndian32(out + 16, reserved);
    // Entries differ in size between the forms, 4 + 2 + 16 = 22 bytes or 4 + 2 = 6, so entry 1
    // starts at byte 42 in the long form and at 26 in the short one. Encode and Decode must be
    // given the form that fits the file's version, or every entry after the first lands in the
    // wrong place.
    const size_t entrySize = longForm ? kLongEntrySize : kShortEntrySize;
    for (size_t i = 0; i < kCapacity; ++i) {
        uint8_t* p = out + kHeadSize + i * entrySize;
        PutBigEndian32(p, entries[i].userId);
        PutBigEndian16(p + 4, entries[i].sessionLockIndex);
        // The short form has no room for the reserved bytes, so whatever they hold in memory is
        // not written.
        if (longForm) std::memcpy(p + 6, entries[i].reserved.data(), entries[i].reserved.size());
    }
}

UserBlock UserBlock::Decode(const uint8_t* in, bool longForm) {
    UserBlock b;
    b.magic = GetBigEndian32(in + 0);
    b.capacity = GetBigEndian32(in + 4);
    b.count = GetBigEndian32(in + 8);
    b.stamp = GetBigEndian32(in + 12);
    b.reserved = GetBigEndian32(in + 16);
    const size_t entrySize = longForm ? kLongEntrySize : kShortEntrySize;
    for (size_t i = 0; i < kCapacity; ++i) {
        const uint8_t* p = in + kHeadSize + i * entrySize;
        b.entries[i].userId = GetBigEndian32(p);
        b.entries[i].sessionLockIndex = GetBigEndian16(p + 4);
        // In the short form the reserved bytes stay at the zeros a new UserEntry starts with.
        if (longForm) std::memcpy(b.entries[i].reserved.data(), p + 6, 16);
    }
    return b;
}

// ---- Free space ----

void FreeSpaceHead::Encode(uint8_t* out) const {
    PutBigEndian32(out + 0, magic);
    PutBigEndian32(out + 4, capacity);
    PutBigEndian32(out + 8, count);
    PutBigEndian32(out + 12, stamp);
    PutBigEndian32(out + 16, reserved);
    PutBigEndian32(out + 20, largest);
}

FreeSpaceHead FreeSpaceHead::Decode(const uint8_t* in) {
    FreeSpaceHead h;
    h.magic = GetBigEndian32(in + 0);
    h.capacity = GetBigEndian32(in + 4);
    h.count = GetBigEndian32(in + 8);
    h.stamp = GetBigEndian32(in + 12);
    h.reserved = GetBigEndian32(in + 16);
    h.largest = GetBigEndian32(in + 20);
    return h;
}

void FreeSpaceList::EncodeRange(uint8_t* out, const FreeRange& range) {
    PutBigEndian32(out, range.offset);
    PutBigEndian32(out + 4, range.length);
}

FreeRange FreeSpaceList::DecodeRange(const uint8_t* in) {
    return FreeRange{GetBigEndian32(in), GetBigEndian32(in + 4)};
}

std::vector<uint8_t> FreeSpaceList::Encode(bool zeroFill) const {
    // Without zeroFill the buffer ends after the last range: 3 ranges take 24 + 3 x 8 = 48 bytes.
    // With it and capacity 128 it is 24 + 1024 = 1048 bytes, the room a new file leaves for this
    // block.
    const uint64_t slots = zeroFill ? std::max<uint64_t>(head.capacity, ranges.size())
                                    : ranges.size();
    std::vector<uint8_t> out(FreeSpaceBlockSize(slots), 0);
    // The count is set in a copy, because Encode is const and ranges is what decides it;
    // head.count in memory may lag behind. The capacity and largest fields are written as the
    // caller left them.
    FreeSpaceHead written = head;
    written.count = static_cast<uint32_t>(ranges.size());
    written.Encode(out.data());
    for (size_t i = 0; i < ranges.size(); ++i) {
        EncodeRange(out.data() + FreeSpaceHead::kSize + i * FreeRange::kSize, ranges[i]);
    }
    return out;
}

// ---- Record locks ----

void RecordLockEntry::Encode(uint8_t* out) const {
    PutBigEndian32(out + 0, code);
    PutBigEndian32(out + 4, recordId);
    PutBigEndian32(out + 8, owner);
    PutBigEndian16(out + 12, sessionLockIndex);
    // The 16-bit index before it puts time at byte 14, off a four-byte boundary. Entries are
    // packed to 18 bytes, so they cannot be copied to or from the struct as a whole.
    PutBigEndian32(out + 14, time);
}

RecordLockEntry RecordLockEntry::Decode(const uint8_t* in) {
    RecordLockEntry e;
    e.code = GetBigEndian32(in + 0);
    e.recordId = GetBigEndian32(in + 4);
    e.owner = GetBigEndian32(in + 8);
    e.sessionLockIndex = GetBigEndian16(in + 12);
    e.time = GetBigEndian32(in + 14);
    return e;
}

void RecordLockTable::Encode(uint8_t* out) const {
    PutBigEndian32(out + 0, first);
    PutBigEndian32(out + 4, stamp);
    for (size_t i = 0; i < kCapacity; ++i) {
        entries[i].Encode(out + kHeadSize + i * RecordLockEntry::kSize);
    }
}

RecordLockTable RecordLockTable::Decode(const uint8_t* in) {
    RecordLockTable t;
    t.first = GetBigEndian32(in + 0);
    t.stamp = GetBigEndian32(in + 4);
    for (size_t i = 0; i < kCapacity; ++i) {
        t.entries[i] = RecordLockEntry::Decode(in + kHeadSize + i * RecordLockEntry::kSize);
    }
    return t;
}

// ---- Record header ----

void RecordHeader::Encode(uint8_t* out) const {
    PutBigEndian32(out + 0, magic);
    PutBigEndian32(out + 4, tableCode);
    PutBigEndian32(out + 8, recordId);
    PutBigEndian32(out + 12, bodyLength);
    // The checksum is stored as given; the caller computes it over the body with RecordChecksum
    // before encoding.
    PutBigEndian16(out + 16, checksum);
    PutBigEndian16(out + 18, reserved);
}

RecordHeader RecordHeader::Decode(const uint8_t* in) {
    RecordHeader h;
    h.magic = GetBigEndian32(in + 0);
    h.tableCode = GetBigEndian32(in + 4);
    h.recordId = GetBigEndian32(in + 8);
    h.bodyLength = GetBigEndian32(in + 12);
    h.checksum = GetBigEndian16(in + 16);
    h.reserved = GetBigEndian16(in + 18);
    return h;
}

// ---- Checksums ----

// Row: high four bits of the byte; column: low four bits.
const uint16_t kRecordChecksumTable[256] = {
    0x0001, 0x0004, 0x1021, 0xF426, 0x0401, 0xC648, 0x2E61, 0x074A,
    0x8001, 0xDE0C, 0x96A1, 0x266E, 0xCC01, 0x4050, 0x44E1, 0x8E92,
    0x0001, 0x2614, 0xE521, 0xACB6, 0xD401, 0xE858, 0xB361, 0xFDDA,
    0x8001, 0xE01C, 0x5BA1, 0xEEFE, 0x9C01, 0x4660, 0xD9E1, 0xBD22,
    0x0001, 0x1424, 0x5A21, 0x5546, 0xA401, 0xE268, 0x1861, 0x346A,
    0x8001, 0xCA2C, 0x40A1, 0x478E, 0x6C01, 0x4470, 0xCEE1, 0xCBB2,
    0x0001, 0x0A34, 0x6F21, 0x2DD6, 0x7401, 0xF478, 0x5D61, 0xEAFA,
    0x8001, 0xDC3C, 0x45A1, 0x701E, 0x3C01, 0x7A80, 0x23E1, 0xFA42,
    0x0001, 0x4844, 0x2421, 0x7666, 0x4401, 0x5E88, 0x8261, 0x618A,
    0x8001, 0x564C, 0x6AA1, 0xA8AE, 0x0C01, 0x2890, 0xD8E1, 0x88D2,
    0x0001, 0x0E54, 0x7921, 0x6EF6, 0x1401, 0x6098, 0x8761, 0xD81A,
    0x8001, 0x785C, 0xAFA1, 0x313E, 0xDC01, 0x8EA0, 0xEDE1, 0xB762,
    0x0001, 0x9C64, 0x6E21, 0x5786, 0xE401, 0x3AA8, 0x6C61, 0x8EAA,
    0x8001, 0x826C, 0x14A1, 0x49CE, 0xAC01, 0xECB0, 0x62E1, 0xC5F2,
    0x0001, 0x3274, 0x0321, 0x7016, 0xB401, 0x2CB8, 0x3161, 0xC53A,
    0x8001, 0xB47C, 0x99A1, 0x325E, 0x7C01, 0x82C0, 0x37E1, 0xF482,
    0x0001, 0x1084, 0x3821, 0xF8A6, 0x8401, 0x76C8, 0xD661, 0xBBCA,
    0x8001, 0x4E8C, 0x3EA1, 0x2AEE, 0x4C01, 0x90D0, 0x6CE1, 0x8312,
    0x0001, 0x7694, 0x0D21, 0x3136, 0x5401, 0x58D8, 0x5B61, 0xB25A,
    0x8001, 0x909C, 0x03A1, 0x737E, 0x1C01, 0x56E0, 0x01E1, 0xB1A2,
    0x0001, 0xA4A4, 0x8221, 0x59C6, 0x2401, 0x12E8, 0xC061, 0xE8EA,
    0x8001, 0xBAAC, 0xE8A1, 0x4C0E, 0xEC01, 0x14F0, 0xF6E1, 0xC032,
    0x0001, 0xDAB4, 0x9721, 0xB256, 0xF401, 0xE4F8, 0x0561, 0x9F7A,
    0x8001, 0x0CBC, 0xEDA1, 0xF49E, 0xBC01, 0x0B00, 0x4BE1, 0xEEC2,
    0x0001, 0x58C4, 0x4C21, 0x7AE6, 0xC401, 0x0F08, 0x2A61, 0x160A,
    0x8001, 0xC6CC, 0x12A1, 0xAD2E, 0x8C01, 0x7910, 0x00E1, 0x7D52,
    0x0001, 0x5ED4, 0xA121, 0xF376, 0x9401, 0xD118, 0x2F61, 0x8C9A,
    0x8001, 0x28DC, 0x57A1, 0xB5BE, 0x5C01, 0x9F20, 0x15E1, 0xABE2,
    0x0001, 0x2CE4, 0x9621, 0x5C06, 0x6401, 0x6B28, 0x1461, 0x432A,
    0x8001, 0x72EC, 0xBCA1, 0x4E4E, 0x2C01, 0xBD30, 0x8AE1, 0xBA72,
    0x0001, 0x02F4, 0x2B21, 0xF496, 0x3401, 0x1D38, 0xD961, 0x79BA,
    0x8001, 0xE4FC, 0x41A1, 0xB6DE, 0xFC01, 0x1340, 0x5FE1, 0xE902,
};

uint16_t RecordChecksum(const void* data, size_t length, uint16_t start) {
    // Every record read sums its whole body, so this loop is much of a table scan's work. The
    // sum does not depend on the order of the bytes: 16 bytes are taken per step as four 32-bit
    // words (in host order, which does not matter), and their values go into four running sums,
    // so that the additions do not wait on one another. Unsigned sums wrap modulo 2^32, a
    // multiple of 2^16, so the low 16 bits come out as with one sum.
    const uint8_t* p = static_cast<const uint8_t*>(data);
    const uint16_t* table = kRecordChecksumTable;
    // Only s0 takes the start value; putting it into the other sums as well would count it more
    // than once.
    uint32_t s0 = start, s1 = 0, s2 = 0, s3 = 0;
    size_t i = 0;
    // Only full groups of 16 are taken here. For 35 bytes the loop stops at i = 32 and the last
    // three go through the single-byte loop below.
    for (; i + 16 <= length; i += 16) {
        uint32_t w[4];
        // Copying avoids reading p as 32-bit words directly, which would need an aligned address
        // that a body does not promise.
        std::memcpy(w, p + i, sizeof w);
        for (const uint32_t word : w) {
            s0 += table[word & 0xFF];
            s1 += table[(word >> 8) & 0xFF];
            s2 += table[(word >> 16) & 0xFF];
            s3 += table[word >> 24];
        }
    }
    // Short input is summed here alone: "abc" adds 0x9C64 + 0x6E21 + 0x5786 = 0x1620B, and the
    // cast below leaves 0x620B.
    for (; i < length; ++i) s0 += table[p[i]];
    return static_cast<uint16_t>(s0 + s1 + s2 + s3);
}

uint16_t FileChecksum(const platform::File& file) {
    uint8_t piece[512];
    uint16_t sum = 0;
    uint64_t offset = 0;
    for (;;) {
        const size_t got = file.ReadAt(offset, piece, sizeof piece);
        if (got == 0) break;
        // Passing the sum so far as the start value makes the result the same as one pass over the
        // whole file, wherever the pieces are split.
        sum = RecordChecksum(piece, got, sum);
        // Advances by what was really read, so a short read leaves no gap. A file of 1100 bytes
        // comes as 512, 512 and 76, and a read of 0 bytes ends the loop; an empty file gives 0.
        offset += got;
    }
    return sum;
}

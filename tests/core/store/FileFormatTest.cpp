// The file layout, pinned with literal offsets and values: a new file byte for byte, the record
// checksum, and the codecs' round trips.
#include <gtest/gtest.h>

#include <random>

#include "StoreTestSupport.h"
#include "core/store/FileFormat.h"

using namespace storetest;

namespace {

// A new file as the layout describes it, built from literals.
Bytes ExpectedNewFile(uint16_t multiUser) {
    // The blocks follow one another without gaps, so each offset is the sum of the sizes before
    // it: 1044 + 2836 for the user block gives 3880, 4928 + 8 + 128 * 18 for the record locks
    // gives 7240, and the last block ends at 7240 + 20 + 128 * 12 = 8796. Bytes that no line below
    // sets must be zero in the file too.
    Bytes f(8796, 0);
    // Header.
    PutCode(f, 0, "dbdb");
    Put16(f, 4, 358);
    Put16(f, 6, multiUser);
    Put32(f, 8, 392);    // directory
    Put32(f, 12, 128);   // lock area
    Put32(f, 16, 3880);  // free space
    Put32(f, 20, 1044);  // user block
    Put32(f, 24, 0);     // change counter
    Put32(f, 28, 4928);  // record locks
    // Lock area 128..391: zeros. Directory at 392.
    PutCode(f, 392, "tabl");
    // Room for 32 entries, of which one is in use. The head takes 12 bytes, so the first entry
    // starts at 404.
    Put16(f, 396, 32);
    Put16(f, 398, 1);
    PutCode(f, 404, "msgs");
    Put32(f, 408, 0);
    Put32(f, 412, 1);
    // Must name the offset where the index block is written below; moving one means moving the
    // other.
    Put32(f, 416, 7240);
    Put32(f, 420, 0);
    // The other 31 entries start at 424 and the last ends at 404 + 20 * 32 = 1044, right where the
    // user block begins. A free entry is not all zeros: it carries the free code and a 1 at +8,
    // the same value the used entry has there.
    for (int i = 1; i < 32; ++i) {
        const size_t at = 404 + 20 * i;
        PutCode(f, at, "????");
        Put32(f, at + 8, 1);
    }
    // User block at 1044.
    PutCode(f, 1044, "user");
    // 128 entries of 22 bytes after a 20-byte head make the 2836 bytes up to 3880.
    Put32(f, 1048, 128);
    // Free-space block at 3880.
    PutCode(f, 3880, "spac");
    Put32(f, 3884, 128);
    // Record-lock table at 4928: two zero words, 128 entries of "????" and 14 zeros.
    for (int i = 0; i < 128; ++i) PutCode(f, 4936 + 18 * i, "????");
    // 'msgs' index block at 7240.
    PutCode(f, 7240, "indx");
    // Capacity 128 with a count of zero: the room for all entries is already part of the new file.
    Put32(f, 7244, 128);
    return f;
}

// The checksum table, copied here independently of the engine's.
const uint16_t kTable[256] = {
    0x0001, 0x0004, 0x1021, 0xF426, 0x0401, 0xC648, 0x2E61, 0x074A, 0x8001, 0xDE0C, 0x96A1, 0x266E, 0xCC01, 0x4050, 0x44E1, 0x8E92,
    0x0001, 0x2614, 0xE521, 0xACB6, 0xD401, 0xE858, 0xB361, 0xFDDA, 0x8001, 0xE01C, 0x5BA1, 0xEEFE, 0x9C01, 0x4660, 0xD9E1, 0xBD22,
    0x0001, 0x1424, 0x5A21, 0x5546, 0xA401, 0xE268, 0x1861, 0x346A, 0x8001, 0xCA2C, 0x40A1, 0x478E, 0x6C01, 0x4470, 0xCEE1, 0xCBB2,
    0x0001, 0x0A34, 0x6F21, 0x2DD6, 0x7401, 0xF478, 0x5D61, 0xEAFA, 0x8001, 0xDC3C, 0x45A1, 0x701E, 0x3C01, 0x7A80, 0x23E1, 0xFA42,
    0x0001, 0x4844, 0x2421, 0x7666, 0x4401, 0x5E88, 0x8261, 0x618A, 0x8001, 0x564C, 0x6AA1, 0xA8AE, 0x0C01, 0x2890, 0xD8E1, 0x88D2,
    0x0001, 0x0E54, 0x7921, 0x6EF6, 0x1401, 0x6098, 0x8761, 0xD81A, 0x8001, 0x785C, 0xAFA1, 0x313E, 0xDC01, 0x8EA0, 0xEDE1, 0xB762,
    0x0001, 0x9C64, 0x6E21, 0x5786, 0xE401, 0x3AA8, 0x6C61, 0x8EAA, 0x8001, 0x826C, 0x14A1, 0x49CE, 0xAC01, 0xECB0, 0x62E1, 0xC5F2,
    0x0001, 0x3274, 0x0321, 0x7016, 0xB401, 0x2CB8, 0x3161, 0xC53A, 0x8001, 0xB47C, 0x99A1, 0x325E, 0x7C01, 0x82C0, 0x37E1, 0xF482,
    0x0001, 0x1084, 0x3821, 0xF8A6, 0x8401, 0x76C8, 0xD661, 0xBBCA, 0x8001, 0x4E8C, 0x3EA1, 0x2AEE, 0x4C01, 0x90D0, 0x6CE1, 0x8312,
    0x0001, 0x7694, 0x0D21, 0x3136, 0x5401, 0x58D8, 0x5B61, 0xB25A, 0x8001, 0x909C, 0x03A1, 0x737E, 0x1C01, 0x56E0, 0x01E1, 0xB1A2,
    0x0001, 0xA4A4, 0x8221, 0x59C6, 0x2401, 0x12E8, 0xC061, 0xE8EA, 0x8001, 0xBAAC, 0xE8A1, 0x4C0E, 0xEC01, 0x14F0, 0xF6E1, 0xC032,
    0x0001, 0xDAB4, 0x9721, 0xB256, 0xF401, 0xE4F8, 0x0561, 0x9F7A, 0x8001, 0x0CBC, 0xEDA1, 0xF49E, 0xBC01, 0x0B00, 0x4BE1, 0xEEC2,
    0x0001, 0x58C4, 0x4C21, 0x7AE6, 0xC401, 0x0F08, 0x2A61, 0x160A, 0x8001, 0xC6CC, 0x12A1, 0xAD2E, 0x8C01, 0x7910, 0x00E1, 0x7D52,
    0x0001, 0x5ED4, 0xA121, 0xF376, 0x9401, 0xD118, 0x2F61, 0x8C9A, 0x8001, 0x28DC, 0x57A1, 0xB5BE, 0x5C01, 0x9F20, 0x15E1, 0xABE2,
    0x0001, 0x2CE4, 0x9621, 0x5C06, 0x6401, 0x6B28, 0x1461, 0x432A, 0x8001, 0x72EC, 0xBCA1, 0x4E4E, 0x2C01, 0xBD30, 0x8AE1, 0xBA72,
    0x0001, 0x02F4, 0x2B21, 0xF496, 0x3401, 0x1D38, 0xD961, 0x79BA, 0x8001, 0xE4FC, 0x41A1, 0xB6DE, 0xFC01, 0x1340, 0x5FE1, 0xE902,
};

// Takes the clock and the temporary paths from StoreFixture; most of the tests call the format
// functions directly and need no store.
class FileFormatTest : public StoreFixture {};

TEST_F(FileFormatTest, NewFileMatchesTheLayoutByteForByte) {
    // Both passes use the same path, so the second also shows that Create replaces an existing
    // file completely.
    for (const uint16_t multiUser : {uint16_t{1}, uint16_t{0}}) {
        SCOPED_TRACE(multiUser);
        const std::string path = PathOf("new.knr");
        {
            // The inner scope destroys the store before the file is read, so the comparison sees
            // what a closed store leaves behind.
            CRecordStore store(clock_);
            ASSERT_EQ(store.Create(path, multiUser), dbNoError);
        }
        const Bytes actual = ReadFileBytes(path);
        const Bytes expected = ExpectedNewFile(multiUser);
        // Checked apart from the content so that a wrong length is reported as a size and not just
        // as an offset.
        EXPECT_EQ(actual.size(), 8796u);
        EXPECT_EQ(FirstDifference(actual, expected), -1) << "first differing offset";
    }
}

TEST_F(FileFormatTest, RecordChecksumSumsTheTable) {
    // The table gives 0x9C64 for 'a', 0x6E21 for 'b' and 0x5786 for 'c'. Their sum is 0x1620B, and
    // dropping the carry out of 16 bits leaves 0x620B.
    EXPECT_EQ(RecordChecksum("abc", 3), 0x620B);
    // A null pointer is allowed when the length is zero, and the sum is then the starting value, 0
    // by default.
    EXPECT_EQ(RecordChecksum(nullptr, 0), 0);
    for (int b = 0; b < 256; ++b) {
        const uint8_t byte = uint8_t(b);
        // A body of one byte sums to exactly its table entry, so this loop compares all 256
        // entries of the engine's table with the copy above.
        ASSERT_EQ(RecordChecksum(&byte, 1), kTable[b]) << "byte " << b;
    }
    // Summed in pieces it is the same as in one go, and it wraps at 16 bits.
    Bytes body(5000);
    // 5000 entries of at most 0xFFFF stay far below 32 bits, so this sum keeps its carries and is
    // cut to 16 bits only in the comparison.
    uint32_t sum = 0;
    for (size_t i = 0; i < body.size(); ++i) {
        // 7 is odd, so the pattern runs through all 256 byte values before it repeats, and 5000
        // bytes hold each value at least 19 times.
        body[i] = uint8_t(i * 7 + 3);
        sum += kTable[body[i]];
    }
    const uint16_t whole = RecordChecksum(body.data(), body.size());
    EXPECT_EQ(whole, uint16_t(sum));
    // The third argument is the sum so far. Callers can therefore feed a body in pieces, here 100
    // bytes and then the remaining 4900, as long as each piece starts from the result of the one
    // before.
    EXPECT_EQ(RecordChecksum(body.data() + 100, body.size() - 100, RecordChecksum(body.data(), 100)), whole);
}

// The sum taken several bytes at a time equals the plain byte-by-byte sum of the test's own table
// for every length around the step sizes, every start within a word, and any starting sum.
TEST_F(FileFormatTest, RecordChecksumMatchesAPlainSumForAnyLengthAndAlignment) {
    // The fixed seed makes each run draw the same bytes, lengths and starting sums, so a failure
    // can be repeated.
    std::mt19937 random(20240611);
    // The longest length, 4096, read from the highest offset, 15, ends at 4111; the 64 spare bytes
    // keep that inside the buffer.
    Bytes buffer(4096 + 64);
    for (uint8_t& b : buffer) b = uint8_t(random());
    // The reference sum cuts to 16 bits after every byte. Addition modulo 65536 gives the same
    // result in any grouping, which is what lets the engine take several bytes at once.
    const auto plain = [](const uint8_t* p, size_t length, uint16_t start) {
        uint16_t sum = start;
        for (size_t i = 0; i < length; ++i) sum = uint16_t(sum + kTable[p[i]]);
        return sum;
    };
    std::vector<size_t> lengths;
    // Covers the empty body and the short ones, where leftover bytes after the last full step
    // matter most.
    for (size_t n = 0; n <= 80; ++n) lengths.push_back(n);
    for (size_t n : {127, 128, 129, 255, 256, 257, 1000, 1023, 1024, 1025, 4095, 4096}) lengths.push_back(n);
    // The remainder lies in 0..4096, so a random length is never longer than the buffer allows.
    for (int n = 0; n < 40; ++n) lengths.push_back(random() % 4097);
    for (const size_t length : lengths) {
        // Sixteen neighbouring starts cover every alignment within a 16-byte block, wherever the
        // buffer itself happens to lie.
        for (size_t offset = 0; offset < 16; ++offset) {
            const uint16_t start = uint16_t(random());
            const uint8_t* p = buffer.data() + offset;
            ASSERT_EQ(RecordChecksum(p, length, start), plain(p, length, start))
                << "length " << length << " offset " << offset;
        }
    }
    // Bodies of one repeated byte: every lane of the sum wraps many times.
    for (const int b : {0x00, 0x0F, 0xFF}) {
        // 70001 is more than 65536, so the sum wraps even for the smallest entry: byte 0x00 has
        // the entry 0x0001, and 70001 of them leave 70001 - 65536 = 4465. The odd length also
        // leaves a remainder after steps of any even size.
        const Bytes same(70001, uint8_t(b));
        EXPECT_EQ(RecordChecksum(same.data(), same.size()), plain(same.data(), same.size(), 0)) << b;
    }
}

TEST_F(FileFormatTest, FileChecksumReadsTheWholeFile) {
    Bytes content(1300);
    for (size_t i = 0; i < content.size(); ++i) content[i] = uint8_t(i);
    WriteFileBytes(PathOf("f.bin"), content);
    platform::File file = platform::File::Open(PathOf("f.bin"), platform::OpenMode::ReadOnly);
    // The file's checksum is the record checksum of its whole content with a starting sum of 0, so
    // it can be compared with the sum over the bytes in memory.
    EXPECT_EQ(FileChecksum(file), RecordChecksum(content.data(), content.size()));
}

TEST_F(FileFormatTest, VersionRules) {
    // The two properties do not simply come with higher numbers. 352 has record headers but the
    // short user block, 357 has the long user block but no record headers, and 358 has both. Code
    // must ask about each one separately and not compare versions.
    EXPECT_TRUE(VersionHasRecordHeaders(352));
    EXPECT_TRUE(VersionHasRecordHeaders(358));
    EXPECT_FALSE(VersionHasRecordHeaders(357));
    EXPECT_FALSE(VersionHasRecordHeaders(351));
    EXPECT_TRUE(VersionHasLongUserBlock(357));
    EXPECT_TRUE(VersionHasLongUserBlock(358));
    EXPECT_FALSE(VersionHasLongUserBlock(352));
    // Both sizes are a 20-byte head and 128 entries: 20 + 128 * 6 = 788 in the short form and 20 +
    // 128 * 22 = 2836 in the long one.
    EXPECT_EQ(UserBlock::SizeFor(352), 788u);
    EXPECT_EQ(UserBlock::SizeFor(358), 2836u);
    // The counter skips 0 when it wraps: the successor of the largest value is 1, as is the
    // successor of the 0 that a new file starts with.
    EXPECT_EQ(NextChangeCounter(0xFFFFFFFFu), 1u);
    EXPECT_EQ(NextChangeCounter(0), 1u);
}

TEST_F(FileFormatTest, CodeTextReadsTheFourCharactersInOrder) {
    EXPECT_EQ(TableCodeText(FourCharCode("dfct")), "dfct");
    // The explicit length 4 is needed because the text contains a zero byte, at which a plain
    // literal would end.
    EXPECT_EQ(TableCodeText(0x64000A80u), std::string("d\0\n\x80", 4));
    // With the second argument set, each unprintable byte becomes a dot, so the text keeps its
    // four characters and can be shown.
    EXPECT_EQ(TableCodeText(0x64000A80u, true), "d...");
    EXPECT_EQ(TableCodeText(kFreeCode, true), "????");
}

TEST_F(FileFormatTest, CodecsWriteFieldsBigEndianAtTheirOffsets) {
    Bytes raw(RecordHeader::kSize);
    RecordHeader header;
    header.tableCode = FourCharCode("dfct");
    header.recordId = 0x01020304;
    header.bodyLength = 5;
    header.checksum = 0xBEEF;
    header.Encode(raw.data());
    // The test never sets the magic, so a default RecordHeader must already carry it. The last two
    // bytes are written as zeros, which keeps the header at 20 bytes.
    const Bytes expected = {'R', 'c', 'R', 'd', 'd', 'f', 'c', 't', 1, 2, 3, 4, 0, 0, 0, 5, 0xBE, 0xEF, 0, 0};
    EXPECT_EQ(raw, expected);
    const RecordHeader back = RecordHeader::Decode(raw.data());
    EXPECT_EQ(back.recordId, 0x01020304u);
    EXPECT_EQ(back.checksum, 0xBEEF);

    // The short user block keeps only user id and session index per 6-byte entry.
    UserBlock users;
    users.count = 1;
    // The entry goes into slot 1 while slot 0 stays empty. Its place in the block must survive the
    // codec, and the count tells how many slots are used, not where they are.
    users.entries[1].userId = 7;
    users.entries[1].sessionLockIndex = 200;
    Bytes shortForm(UserBlock::kShortSize);
    users.Encode(shortForm.data(), false);
    // Slot 1 begins after the 20-byte head and one 6-byte entry, at 26; the session index follows
    // the 4-byte user id at 30.
    EXPECT_EQ(Get32(shortForm, 20 + 6), 7u);
    EXPECT_EQ(Get16(shortForm, 20 + 6 + 4), 200);
    const UserBlock again = UserBlock::Decode(shortForm.data(), false);
    EXPECT_EQ(again.entries[1].userId, 7u);
    EXPECT_TRUE(again.IsSound());

    RecordLockTable locks;
    // A freed entry and one never used both carry the free code, but they differ in the last four
    // bytes: all ones after a release, zeros otherwise. Entry 0 shows the first case, entry 1,
    // left at its default, the second.
    locks.entries[0] = RecordLockEntry::Freed();
    Bytes lockRaw(RecordLockTable::kSize);
    locks.Encode(lockRaw.data());
    EXPECT_EQ(Get32(lockRaw, 8), FourCharCode("????"));
    EXPECT_EQ(Get32(lockRaw, 8 + 14), 0xFFFFFFFFu);
    EXPECT_EQ(Get32(lockRaw, 8 + 18 + 14), 0u);
}

// The checks every reader of a project file makes before it reads what a block names.

TEST_F(FileFormatTest, IndexBlockMustBeSoundAndInsideTheFileAtItsCapacity) {
    struct Case {
        const char* name;
        IndexHead head;
        uint64_t offset;
        uint64_t fileSize;
        DBStatus expected;
    };
    // The second and third values are capacity and count, and the last is the reserved field that
    // has to be zero.
    const IndexHead sound{kIndexMagic, 128, 3, 9, 0};
    // The whole capacity has to lie inside the file, not just the 3 entries in use: 1000 + 20 +
    // 128 * 12 = 2556.
    const uint64_t fits = 1000 + 20 + 128 * 12;
    const Case cases[] = {
        {"fits exactly", sound, 1000, fits, dbNoError},
        {"capacity one byte past the end", sound, 1000, fits - 1, dbFileError},
        {"offset past the end", sound, 5000, fits, dbFileError},
        {"huge capacity", IndexHead{kIndexMagic, 0xFFFFFFFFu, 0, 0, 0}, 1000, fits, dbFileError},
        {"count above capacity", IndexHead{kIndexMagic, 2, 3, 0, 0}, 1000, fits, dbFileError},
        {"not indx", IndexHead{FourCharCode("indy"), 128, 3, 0, 0}, 1000, fits, dbFileError},
        {"reserved set", IndexHead{kIndexMagic, 128, 3, 0, 1}, 1000, fits, dbFileError},
    };
    // The huge capacity needs 64-bit arithmetic. In 32 bits, 20 + 0xFFFFFFFF * 12 wraps to 8, and
    // a block of 8 bytes at 1000 would seem to fit. The offset 5000 would likewise make a careless
    // "file size minus offset" wrap to a large number.
    for (const Case& c : cases) {
        EXPECT_EQ(CheckIndexBlock(c.head, c.offset, c.fileSize), c.expected) << c.name;
    }
}

TEST_F(FileFormatTest, LastEntryForAnIdWins) {
    const std::vector<IndexEntry> entries = {{5, 100, 20}, {7, 200, 20}, {5, 300, 24}};
    // Positions count from 1, which leaves 0 free to mean that no entry has the id. Id 5 stands at
    // positions 1 and 3 and the later one is returned, so an entry appended for a replacement
    // hides the older one.
    EXPECT_EQ(FindLastEntry(entries, 5), 3u);
    EXPECT_EQ(FindLastEntry(entries, 7), 2u);
    EXPECT_EQ(FindLastEntry(entries, 9), 0u);
    EXPECT_EQ(FindLastEntry({}, 5), 0u);
}

TEST_F(FileFormatTest, LocateRecordBodyChecksEveryOffsetAndLength) {
    const uint32_t dfct = FourCharCode("dfct");
    struct Case {
        const char* name;
        uint32_t headerSize;
        IndexEntry entry;
        RecordHeader header;  // what the file holds at entry.offset
        uint64_t fileSize;
        // The check has two stages. CheckRecordStart judges only the index entry, before the
        // header may be read at all; LocateRecordBody then also judges what that header says.
        bool startFails;  // CheckRecordStart alone refuses it
        DBStatus expected;
        RecordBodyPlace place;
    };
    // Matches an entry of length 25: 20 bytes of header and 5 of body.
    const RecordHeader good{kRecordMagic, dfct, 7, 5, 0xBEEF, 0};
    const Case cases[] = {
        {"sound", 20, {7, 1000, 25}, good, 1025, false, dbNoError, {1020, 5, 0xBEEF, true}},
        {"header names a longer body", 20, {7, 1000, 25}, {kRecordMagic, dfct, 7, 9, 1, 0}, 1029,
         false, dbNoError, {1020, 9, 1, true}},
        {"longer body past the end", 20, {7, 1000, 25}, {kRecordMagic, dfct, 7, 9, 1, 0}, 1028,
         false, dbFileError, {}},
        {"header names another id", 20, {7, 1000, 25}, {kRecordMagic, dfct, 8, 5, 0, 0}, 1025,
         false, dbBadRecordHeader, {}},
        {"header names another table", 20, {7, 1000, 25},
         {kRecordMagic, FourCharCode("msgs"), 7, 5, 0, 0}, 1025, false, dbBadRecordHeader, {}},
        {"no RcRd", 20, {7, 1000, 25}, {FourCharCode("RcRe"), dfct, 7, 5, 0, 0}, 1025, false,
         dbBadRecordHeader, {}},
        {"length below the header size", 20, {7, 1000, 19}, good, 1025, true, dbFileError, {}},
        {"offset past the end", 20, {7, 2000, 25}, good, 1025, true, dbFileError, {}},
        {"header runs past the end", 20, {7, 1010, 25}, good, 1025, true, dbFileError, {}},
        {"largest offset and length", 20, {7, 0xFFFFFFFFu, 0xFFFFFFFFu}, good, 1025, true,
         dbFileError, {}},
        {"no headers", 0, {7, 1000, 25}, good, 1025, false, dbNoError, {1000, 25, 0, false}},
        {"no headers, one byte past the end", 0, {7, 1000, 25}, good, 1024, true, dbFileError,
         {}},
        {"no headers, empty at the end", 0, {7, 1025, 0}, good, 1025, false, dbNoError,
         {1025, 0, 0, false}},
    };
    // Where there are headers, the body length comes from the header and not from the entry: an
    // entry of 25 with a header saying 9 gives a body from 1020 to 1029, which a file of 1028
    // bytes cannot hold. Without headers the entry's length is the body's, there is no checksum,
    // and an empty body may start exactly at the end of the file.
    for (const Case& c : cases) {
        EXPECT_EQ(CheckRecordStart(c.entry, c.headerSize, c.fileSize),
                  c.startFails ? dbFileError : dbNoError)
            << c.name;
        uint8_t raw[RecordHeader::kSize];
        c.header.Encode(raw);
        RecordBodyPlace place;
        // A table without record headers has none to pass, so the pointer is null exactly when the
        // header size is 0.
        ASSERT_EQ(LocateRecordBody(dfct, c.entry, c.headerSize, c.headerSize ? raw : nullptr,
                                   c.fileSize, place),
                  c.expected)
            << c.name;
        // The place is compared only on success; after a refusal its content means nothing.
        if (c.expected != dbNoError) continue;
        EXPECT_EQ(place.offset, c.place.offset) << c.name;
        EXPECT_EQ(place.length, c.place.length) << c.name;
        EXPECT_EQ(place.checksum, c.place.checksum) << c.name;
        EXPECT_EQ(place.hasChecksum, c.place.hasChecksum) << c.name;
    }
}

}  // namespace

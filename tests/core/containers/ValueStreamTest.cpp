/*
 * Checks the functions that store integers, dates, doubles and strings in a CFileStream and read
 * them back, along with the in-place byte swaps and string conversions. Most tests write to a
 * CMemoryFile, then either compare its raw bytes or seek to the beginning and read, because reads
 * and writes share one position. A known value placed after an over-long string shows whether the
 * reader stopped at the right byte. Failures come from FailingFile, whose exceptions OutcomeOf
 * turns into plain values that a parameterised table can compare. A value function answers 1 for
 * success and 0 for a refusal or a swallowed failure.
 */
#include "core/containers/ValueStream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "core/containers/FileStream.h"
#include "support/WatchedFile.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Copies from the first byte up to the length, whatever the current position, so a test can
// compare bytes straight after writing without seeking back.
Bytes Contents(CMemoryFile& file) {
    return Bytes(file.GetData(), file.GetData() + file.GetLength());
}

// A file whose every read and write fails in a chosen way, and which remembers the largest
// read it was asked for.
class FailingFile : public CFileStream {
public:
    // One kind for each path a failure can take through the code under test: a CFileException, a
    // std::bad_alloc, and a thrown int that matches neither.
    enum Failure { kFileError, kMemory, kOther };
    explicit FailingFile(Failure failure) : failure_(failure) {}

    // The overrides that return a value need no return statement, because Fail is declared
    // [[noreturn]].
    size_t Read(void*, size_t) override { Fail(); }
    void Write(const void*, size_t) override { Fail(); }
    uint64_t Seek(int64_t, SeekFrom) override { Fail(); }
    // Position and length answer 0 instead of throwing, so a failure comes from an operation on
    // the file and not from a mere question about it.
    uint64_t GetPosition() const override { return 0; }
    uint64_t GetLength() const override { return 0; }
    void SetLength(uint64_t) override { Fail(); }
    void Flush() override { Fail(); }

private:
    [[noreturn]] void Fail() const {
        switch (failure_) {
            case kFileError: throw CFileException(platform::FileError::DiskFull, ENOSPC, "x");
            case kMemory: throw std::bad_alloc();
            case kOther: throw 7;
        }
        // Reached only when failure_ holds none of the enumerators. Without this throw the
        // function could return, which is undefined behaviour for a [[noreturn]] function.
        throw 7;
    }
    Failure failure_;
};

struct GoldenCase {
    const char* name;
    // Held as a std::function so that writers taking different value types fit into one table;
    // each lambda supplies its own value and a clear swallow flag.
    std::function<int(CFileStream&)> write;
    Bytes expected;
};

TEST(ValueStreamTest, WritesBigEndianGoldenBytes) {
    const std::string text300(300, 'a');
    // The most significant byte comes first: 0x0102 is stored as 01 02, and 1.0, whose IEEE 754
    // pattern is 0x3FF0000000000000, begins with 3F F0. A string16 carries a two-byte length and a
    // pstring a one-byte length; neither stores a terminator, so an empty pstring is the single
    // byte 0.
    const GoldenCase cases[] = {
        {"byte", [](CFileStream& f) { return WriteByte(f, 0xAB, false); }, {0xAB}},
        {"short", [](CFileStream& f) { return WriteShort(f, 0x0102, false); }, {0x01, 0x02}},
        {"long", [](CFileStream& f) { return WriteLong(f, 0x01020304, false); },
         {0x01, 0x02, 0x03, 0x04}},
        {"unset date", [](CFileStream& f) { return WriteDate(f, static_cast<uint32_t>(-1), false); },
         {0xFF, 0xFF, 0xFF, 0xFF}},
        {"double 1.0", [](CFileStream& f) { return WriteDouble(f, 1.0, false); },
         {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        {"string16", [](CFileStream& f) { return WriteString16(f, "abc", false); },
         {0x00, 0x03, 'a', 'b', 'c'}},
        {"empty pstring", [](CFileStream& f) { return WritePString(f, "", false); }, {0x00}},
        {"pstring", [](CFileStream& f) { return WritePString(f, "Hi", false); }, {0x02, 'H', 'i'}},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new file for each case, so that the bytes compared are those of this case alone.
        CMemoryFile file;
        EXPECT_EQ(c.write(file), 1);
        EXPECT_EQ(Contents(file), c.expected);
    }
}

// One length byte can count no further than 255, so 300 characters become 256 stored bytes: the
// length, then text[0] to text[254]. The two marked characters show on which side of the limit the
// cut falls.
TEST(ValueStreamTest, PStringOfThreeHundredCharactersStoresTheFirst255) {
    CMemoryFile file;
    std::string text(300, 'x');
    text[254] = 'L';  // the last one kept
    text[255] = 'C';  // the first one cut
    EXPECT_EQ(WritePString(file, text.c_str(), false), 1);
    Bytes bytes = Contents(file);
    // Must stop the test on failure, since the checks below index up to byte 255.
    ASSERT_EQ(bytes.size(), 256u);
    EXPECT_EQ(bytes[0], 255);
    // The length byte moves the text along by one, so byte 255 of the file is text[254].
    EXPECT_EQ(bytes[255], 'L');
}

// The stream holds no type tags, so the reads must follow the exact order and widths of the
// writes. Most of the numbers have their top bit set, to show that reading into signed variables
// keeps the bit pattern: 0xFE comes back as -2.
TEST(ValueStreamTest, ValuesReadBackAsWritten) {
    CMemoryFile file;
    WriteByte(file, 0xFE, false);
    WriteShort(file, 0x8001, false);
    WriteLong(file, 0x80000001u, false);
    WriteDate(file, 0xFFFFFFFFu, false);
    WriteDouble(file, -2.5, false);
    const unsigned char raw[3] = {0, 1, 2};
    WriteBytes(file, raw, sizeof raw, false);
    WriteString16(file, "sixteen", false);
    WritePString(file, "short", false);
    file.SeekToBegin();

    int8_t b = 0;
    int16_t s = 0;
    int32_t l = 0;
    uint32_t date = 0;
    double d = 0;
    unsigned char back[3] = {9, 9, 9};
    // The limit passed to the string readers leaves out the terminator, so a 32-byte buffer is
    // read with 31 and a 256-byte one with 255.
    char s16[32];
    char ps[256];
    EXPECT_EQ(ReadByte(file, &b, false), 1);
    EXPECT_EQ(ReadShort(file, &s, false), 1);
    EXPECT_EQ(ReadLong(file, &l, false), 1);
    EXPECT_EQ(ReadDate(file, &date, false), 1);
    EXPECT_EQ(ReadDouble(file, &d, false), 1);
    EXPECT_EQ(ReadBytes(file, back, sizeof back, false), 1);
    EXPECT_EQ(ReadString16(file, s16, 31, false), 1);
    EXPECT_EQ(ReadPString(file, ps, 255, false), 1);
    EXPECT_EQ(b, -2);
    EXPECT_EQ(s, static_cast<int16_t>(0x8001));
    EXPECT_EQ(l, static_cast<int32_t>(0x80000001u));
    EXPECT_EQ(date, 0xFFFFFFFFu);
    // An unset date is stored as -1, so the unsigned value must still compare equal to -1 after a
    // cast.
    EXPECT_EQ(static_cast<int32_t>(date), -1);
    EXPECT_EQ(d, -2.5);
    EXPECT_EQ(0, std::memcmp(back, raw, sizeof raw));
    EXPECT_STREQ(s16, "sixteen");
    EXPECT_STREQ(ps, "short");
    // Ending exactly at the length proves that the readers together consumed as many bytes as the
    // writers produced.
    EXPECT_EQ(file.GetPosition(), file.GetLength());
}

// The bytes within each value are all different, so one that lands in the wrong place changes the
// result.
TEST(ValueStreamTest, SwapsReverseBytesInPlace) {
    uint16_t a = 0x0102;
    uint32_t b = 0x01020304;
    uint64_t c = 0x0102030405060708ull;
    SwapBytes16(&a);
    SwapBytes32(&b);
    SwapBytes64(&c);
    EXPECT_EQ(a, 0x0201);
    EXPECT_EQ(b, 0x04030201u);
    EXPECT_EQ(c, 0x0807060504030201ull);
    SwapBytes32(nullptr);  // nothing, no crash
}

// Bytes missing at the end read as zeros and the read still succeeds.
TEST(ValueStreamTest, LongWithTwoBytesLeftReadsZerosForTheRest) {
    const unsigned char data[] = {0xAB, 0xCD};
    CMemoryFile file(data, sizeof data);
    // Starts as a nonzero pattern so that the zeros can only come from the read. AB CD fill the
    // two high bytes and the missing two become 00, giving 0xABCD0000.
    uint32_t value = 0x11111111;
    EXPECT_EQ(ReadLong(file, &value, false), 1);
    EXPECT_EQ(value, 0xABCD0000u);
    // Nothing is left by now, and the read still answers 1 and stores 0; the return value
    // therefore can't be used to detect the end of the file.
    uint16_t more = 0x2222;
    EXPECT_EQ(ReadShort(file, &more, false), 1);
    EXPECT_EQ(more, 0);
}

// The text is 64 characters and the limit 63, one too many. The reader answers 0 and leaves the
// buffer alone, yet moves past the whole string, so the short behind it still reads as 0x4242.
TEST(ValueStreamTest, PStringLongerThanTheMostIsRefusedAndSkipped) {
    CMemoryFile file;
    WritePString(file, std::string(64, 'z').c_str(), false);
    WriteShort(file, 0x4242, false);
    file.SeekToBegin();

    char buffer[64];
    std::strcpy(buffer, "untouched");
    EXPECT_EQ(ReadPString(file, buffer, 63, false), 0);
    EXPECT_STREQ(buffer, "untouched");
    uint16_t next = 0;
    EXPECT_EQ(ReadShort(file, &next, false), 1);
    EXPECT_EQ(next, 0x4242);
}

// A zero byte inside the text would end the C string early, so it is replaced by a space. The
// buffer has room for exactly three characters and the terminator.
TEST(ValueStreamTest, PStringTurnsNulIntoSpaceAndFitsExactly) {
    const unsigned char data[] = {3, 'a', 0, 'b'};
    CMemoryFile file(data, sizeof data);
    char buffer[4];
    EXPECT_EQ(ReadPString(file, buffer, 3, false), 1);
    EXPECT_STREQ(buffer, "a b");
}

// Unlike a pstring over the limit, this one succeeds with its first four characters. The other six
// are skipped, so the short and the string after it are still read from their proper places.
TEST(ValueStreamTest, String16LongerThanTheMostIsCutAndSkipped) {
    CMemoryFile file;
    WriteString16(file, "abcdefghij", false);
    WriteShort(file, 0x4242, false);
    WriteString16(file, "0123456789", false);
    file.SeekToBegin();

    char buffer[5];
    EXPECT_EQ(ReadString16(file, buffer, 4, false), 1);
    EXPECT_STREQ(buffer, "abcd");
    uint16_t next = 0;
    EXPECT_EQ(ReadShort(file, &next, false), 1);
    EXPECT_EQ(next, 0x4242);
    char wide[65];
    EXPECT_EQ(ReadString16(file, wide, 64, false), 1);
    EXPECT_STREQ(wide, "0123456789");
}

// A stored length far beyond the data neither allocates nor reads by that length.
TEST(ValueStreamTest, HugeLengthsReadOnlyWhatIsThere) {
    // The stored length is 65535 but only two characters follow. The file notes its largest read
    // request, which must stay within the limit of 64 and not follow the stored length.
    WatchedFile file(Bytes{0xFF, 0xFF, 'a', 'b'});
    char buffer[65];
    EXPECT_EQ(ReadString16(file, buffer, 64, false), 1);
    EXPECT_STREQ(buffer, "ab");
    EXPECT_LE(file.largestRead, 64u);

    // A length of 200 is within the limit of 255, so the string isn't refused; it simply ends
    // where the data does, after one character.
    const unsigned char shortString[] = {200, 'q'};
    CMemoryFile cut(shortString, sizeof shortString);
    char pbuffer[256];
    EXPECT_EQ(ReadPString(cut, pbuffer, 255, false), 1);
    EXPECT_STREQ(pbuffer, "q");
}

// The swallow flag: which failures each kind of value function swallows.
struct SwallowCase {
    const char* name;
    FailingFile::Failure failure;
    bool swallow;
    // Expected outcomes for the two groups of functions. fixedWidth also covers WriteBytes and the
    // string16 pair; shortString covers the pstring pair. They differ only for the thrown int: the
    // first group swallows it whatever the flag says, the second lets it through whatever the flag
    // says.
    enum Outcome { kAnswersZero, kThrowsFile, kThrowsMemory, kThrowsOther } fixedWidth, shortString;
};

class ValueStreamSwallowTest : public testing::TestWithParam<SwallowCase> {};

template <typename Call>
SwallowCase::Outcome OutcomeOf(Call call) {
    try {
        // A call that returns is recorded as kAnswersZero even if its answer isn't 0; this
        // expectation is what reports the wrong answer.
        EXPECT_EQ(call(), 0);
        return SwallowCase::kAnswersZero;
    } catch (const CFileException&) {
        return SwallowCase::kThrowsFile;
    } catch (const std::bad_alloc&) {
        return SwallowCase::kThrowsMemory;
    } catch (...) {
        return SwallowCase::kThrowsOther;
    }
}

TEST_P(ValueStreamSwallowTest, FollowsTheFlagByKindOfFailure) {
    const SwallowCase& c = GetParam();
    FailingFile file(c.failure);
    const bool flag = c.swallow;
    char buffer[256] = "kept";
    uint32_t value = 77;
    double d = 1.5;
    // The lambdas capture by reference, so the calls share value, d and buffer, and the checks at
    // the end notice if one of the failed reads changed them.
    const std::vector<std::pair<const char*, std::function<int()>>> fixedWidth = {
        {"WriteByte", [&] { return WriteByte(file, 1, flag); }},
        {"ReadShort", [&] { uint16_t v = 0; return ReadShort(file, &v, flag); }},
        {"ReadLong", [&] { return ReadLong(file, &value, flag); }},
        {"WriteDate", [&] { return WriteDate(file, 5, flag); }},
        {"ReadDouble", [&] { return ReadDouble(file, &d, flag); }},
        {"WriteBytes", [&] { return WriteBytes(file, "ab", 2, flag); }},
        {"WriteString16", [&] { return WriteString16(file, "ab", flag); }},
        {"ReadString16", [&] { return ReadString16(file, buffer, 10, flag); }},
    };
    for (const auto& [name, call] : fixedWidth) {
        SCOPED_TRACE(name);
        EXPECT_EQ(OutcomeOf(call), c.fixedWidth);
    }
    const std::vector<std::pair<const char*, std::function<int()>>> shortStrings = {
        {"WritePString", [&] { return WritePString(file, "ab", flag); }},
        {"ReadPString", [&] { return ReadPString(file, buffer, 255, flag); }},
    };
    for (const auto& [name, call] : shortStrings) {
        SCOPED_TRACE(name);
        EXPECT_EQ(OutcomeOf(call), c.shortString);
    }
    // A failed read leaves the values where they were.
    EXPECT_EQ(value, 77u);
    EXPECT_EQ(d, 1.5);
    EXPECT_STREQ(buffer, "kept");
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ValueStreamSwallowTest,
    testing::Values(
        SwallowCase{"file, flag set", FailingFile::kFileError, true, SwallowCase::kAnswersZero,
                    SwallowCase::kAnswersZero},
        SwallowCase{"file, flag clear", FailingFile::kFileError, false, SwallowCase::kThrowsFile,
                    SwallowCase::kThrowsFile},
        SwallowCase{"memory, flag set", FailingFile::kMemory, true, SwallowCase::kAnswersZero,
                    SwallowCase::kAnswersZero},
        SwallowCase{"memory, flag clear", FailingFile::kMemory, false,
                    SwallowCase::kThrowsMemory, SwallowCase::kThrowsMemory},
        SwallowCase{"other, flag set", FailingFile::kOther, true, SwallowCase::kAnswersZero,
                    SwallowCase::kThrowsOther},
        SwallowCase{"other, flag clear", FailingFile::kOther, false, SwallowCase::kAnswersZero,
                    SwallowCase::kThrowsOther}),
    [](const testing::TestParamInfo<SwallowCase>& info) {
        // GoogleTest accepts only letters, digits and underscores here, and the names must be
        // unique. "file, flag set" becomes "file__flag_set".
        std::string name = info.param.name;
        for (char& ch : name) {
            // The cast matters because isalnum is undefined for a negative char value other than
            // EOF.
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

// A CMemoryFile built over the caller's const bytes can't be written. The refusal is a
// CFileException, so the flag decides between an answer of 0 and the exception.
TEST(ValueStreamTest, WritingToABorrowedBlockIsAFileFailure) {
    const unsigned char data[4] = {};
    CMemoryFile file(data, sizeof data);
    EXPECT_EQ(WriteLong(file, 1, true), 0);
    EXPECT_THROW(WriteLong(file, 1, false), CFileException);
}

// The width is a minimum and never cuts: "abcdef" at width 3 is written whole. Neither a length
// nor a terminator is stored, and padding may run past 255, as the 300-wide case shows.
TEST(ValueStreamTest, PaddedStringPadsToTheWidth) {
    struct Case {
        const char* text;
        size_t width;
        std::string expected;
    } cases[] = {
        {"abc", 6, "abc   "},
        {"abc", 0, "abc"},
        {"abcdef", 3, "abcdef"},
        {"", 2, "  "},
        {"x", 300, "x" + std::string(299, ' ')},
    };
    for (const Case& c : cases) {
        CMemoryFile file;
        WritePaddedString(file, c.text, c.width);
        Bytes bytes = Contents(file);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.expected) << c.text << " " << c.width;
    }
}

// Both conversions work within the caller's buffer. Going to a pstring moves the text up by one to
// make room for the length, so "hello" becomes 5 followed by its letters; going back moves it down
// and terminates it.
TEST(ValueStreamTest, ShortStringConversionsInPlace) {
    char buffer[300];
    std::strcpy(buffer, "hello");
    CStringToPString(buffer);
    EXPECT_EQ(buffer[0], 5);
    EXPECT_EQ(0, std::memcmp(buffer + 1, "hello", 5));
    PStringToCString(buffer);
    EXPECT_STREQ(buffer, "hello");

    // 280 characters exceed what the length byte can count, so the conversion keeps 255 and the
    // rest is lost on the way back.
    std::string longText(280, 'k');
    std::strcpy(buffer, longText.c_str());
    CStringToPString(buffer);
    // Where char is signed, a stored 255 reads as -1, hence the cast.
    EXPECT_EQ(static_cast<unsigned char>(buffer[0]), 255);
    PStringToCString(buffer);
    EXPECT_EQ(std::strlen(buffer), 255u);

    // Null is accepted by both conversions; returning without a crash is the whole check.
    PStringToCString(nullptr);
    CStringToPString(nullptr);
}

}  // namespace

namespace {

// The length word holds 16 bits: a longer text is stored cut, never with a wrapped length that
// would leave the rest of its characters to be read as the next fields.
TEST(ValueStreamTest, String16LongerThanTheLengthWordIsStoredCut) {
    // 70000 wrapped to 16 bits would be 4464. The stored length must instead be 65535, with
    // exactly that many characters behind its two bytes.
    CMemoryFile file;
    EXPECT_EQ(WriteString16(file, std::string(70000, 'w').c_str(), false), 1);
    ASSERT_EQ(file.GetLength(), 2u + 65535u);
    EXPECT_EQ(file.GetData()[0], 0xFF);
    EXPECT_EQ(file.GetData()[1], 0xFF);
}

}  // namespace

/*
 * Runs the file stream interface over memory and over disk: short reads, seeks, length changes,
 * gaps and the failures that must arrive as CFileException. The value functions work on the same
 * streams; with false as their last argument the high byte comes first. Memory files either own a
 * growing buffer or borrow a caller's block read-only. Disk tests keep their files in a TempDir,
 * and the round trip closes its writer before any reader opens.
 */
#include "core/containers/FileStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/containers/ValueStream.h"
#include "support/TempDir.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A memory file that hands out at most one byte per Read, as a pipe or a slow device may.
class DribblingFile : public CMemoryFile {
public:
    using CMemoryFile::CMemoryFile;
    // A request for 0 stays 0. Any caller that takes a short read for the end would stop after one
    // byte.
    size_t Read(void* buffer, size_t count) override {
        return CMemoryFile::Read(buffer, count < 1 ? count : 1);
    }
};

TEST(FileStreamTest, ReadUpToGathersShortReadsUntilTheEnd) {
    DribblingFile file(Bytes{1, 2, 3, 4, 5});
    unsigned char buffer[8] = {};
    // Takes three one-byte reads. Of the five bytes two remain, so the next request for eight
    // gives 2 and the one after it 0.
    EXPECT_EQ(file.ReadUpTo(buffer, 3), 3u);
    EXPECT_EQ(Bytes(buffer, buffer + 3), (Bytes{1, 2, 3}));
    EXPECT_EQ(file.ReadUpTo(buffer, sizeof buffer), 2u);  // short only at the end
    EXPECT_EQ(file.ReadUpTo(buffer, sizeof buffer), 0u);

    // The value functions read whole fields from such a file.
    DribblingFile values(Bytes{0x01, 0x02, 0x03, 0x04, 0x02, 'h', 'i'});
    uint32_t number = 0;
    char text[8] = {};
    EXPECT_EQ(ReadLong(values, &number, false), 1);
    // The string is a length byte, 2, followed by its characters. The limit of 7 leaves one byte
    // of the buffer for the terminating zero.
    EXPECT_EQ(ReadPString(values, text, 7, false), 1);
    EXPECT_EQ(number, 0x01020304u);
    EXPECT_STREQ(text, "hi");
}

TEST(FileStreamTest, MemoryFileGrowsAndSeeks) {
    CMemoryFile file;
    file.Write("abc", 3);
    EXPECT_EQ(file.GetLength(), 3u);
    file.Seek(5, CFileStream::kBegin);
    // Position 5 plus one byte makes the length 6, with bytes 3 and 4 filling the gap.
    file.Write("z", 1);  // the gap reads as zeros
    EXPECT_EQ(file.GetLength(), 6u);
    EXPECT_EQ(Bytes(file.GetData(), file.GetData() + 6), (Bytes{'a', 'b', 'c', 0, 0, 'z'}));

    EXPECT_EQ(file.Seek(-2, CFileStream::kEnd), 4u);
    char two[4] = {};
    EXPECT_EQ(file.Read(two, sizeof two), 2u);  // short only at the end
    EXPECT_EQ(file.Read(two, sizeof two), 0u);
    // Seven back from the end of six bytes would be -1. The refused seek leaves the position at 6,
    // where the reads ended.
    EXPECT_THROW(file.Seek(-7, CFileStream::kEnd), CFileException);
    EXPECT_EQ(file.GetPosition(), 6u);

    file.SetLength(2);
    EXPECT_EQ(file.GetLength(), 2u);
    // Hands the bytes over to the caller and leaves the file empty.
    Bytes taken = file.TakeData();
    EXPECT_EQ(taken, (Bytes{'a', 'b'}));
    EXPECT_EQ(file.GetLength(), 0u);
}

TEST(FileStreamTest, MemoryFileBorrowsWithoutCopyingOrWriting) {
    unsigned char block[] = {0x00, 0x2A, 0x99};
    CMemoryFile file(block, sizeof block);
    EXPECT_TRUE(file.IsBorrowed());
    EXPECT_EQ(file.GetData(), block);

    uint16_t value = 0;
    // The bytes 00 2A, high byte first, make 42.
    EXPECT_EQ(ReadShort(file, &value, false), 1);
    EXPECT_EQ(value, 42);
    block[2] = 0x07;  // seen through the view: the file reads the caller's block itself
    uint8_t next = 0;
    EXPECT_EQ(ReadByte(file, &next, false), 1);
    EXPECT_EQ(next, 0x07);

    // Back at the start, a write that got through would show in block[0].
    file.SeekToBegin();
    EXPECT_THROW(file.Write("x", 1), CFileException);
    EXPECT_THROW(file.SetLength(0), CFileException);
    EXPECT_EQ(block[0], 0x00);
    EXPECT_EQ(file.GetLength(), 3u);

    // A null block of no length still counts as borrowed, so writing throws instead of growing a
    // buffer.
    CMemoryFile nothing(nullptr, 0);
    EXPECT_THROW(nothing.Write("x", 1), CFileException);
}

TEST(FileStreamTest, DiskFileRoundTrip) {
    TempDir dir;
    const std::string path = dir.File("values.bin");
    {
        CDiskFile file(path, CDiskFile::kCreate);
        WriteShort(file, 0x0102, false);
        WritePString(file, "name", false);
        WriteDouble(file, 0.25, false);
        file.Flush();
        // Two bytes for the short, 1 + 4 for the length byte and "name", and eight for the double.
        EXPECT_EQ(file.GetLength(), 2u + 5u + 8u);
    }
    CDiskFile file(path, CDiskFile::kReadShared);
    // Another opener reads at the same time: opens share.
    CDiskFile second(path, CDiskFile::kReadShared);
    uint16_t s = 0;
    char name[256];
    double d = 0;
    EXPECT_EQ(ReadShort(file, &s, false), 1);
    EXPECT_EQ(ReadPString(file, name, 255, false), 1);
    EXPECT_EQ(ReadDouble(file, &d, false), 1);
    EXPECT_EQ(s, 0x0102);
    EXPECT_STREQ(name, "name");
    EXPECT_EQ(d, 0.25);
    EXPECT_EQ(file.GetPosition(), file.GetLength());
    // Each opener has its own position: reading through the first did not move the second.
    EXPECT_EQ(second.GetPosition(), 0u);
    EXPECT_THROW(file.Write("x", 1), CFileException);  // opened for reading only
}

TEST(FileStreamTest, DiskFileFailuresAreFileExceptions) {
    TempDir dir;
    EXPECT_THROW(CDiskFile(dir.File("absent"), CDiskFile::kReadShared), CFileException);
    // The unnamed file closes at the end of the statement and leaves an existing path for
    // kCreateNew to refuse.
    CDiskFile(dir.File("there"), CDiskFile::kCreate);
    EXPECT_THROW(CDiskFile(dir.File("there"), CDiskFile::kCreateNew), CFileException);

    CDiskFile closed;
    char c;
    EXPECT_THROW(closed.Read(&c, 1), CFileException);
    // On a file that was never opened Read throws, while ReadByte turns the failure into a 0
    // answer.
    EXPECT_EQ(ReadByte(closed, reinterpret_cast<uint8_t*>(&c), true), 0);
}

TEST(FileStreamTest, DiskFileSetLengthAndSeekPastTheEnd) {
    TempDir dir;
    CDiskFile file(dir.File("len.bin"), CDiskFile::kCreate);
    file.Write("abcdef", 6);
    file.SetLength(3);
    EXPECT_EQ(file.GetLength(), 3u);
    EXPECT_EQ(file.SeekToEnd(), 3u);
    // Moves from 3 to 5, past the end, which is allowed. Reading there gives nothing, and writing
    // one byte makes the length 6.
    file.Seek(2, CFileStream::kCurrent);
    char c = 'x';
    EXPECT_EQ(file.Read(&c, 1), 0u);
    file.Write("z", 1);
    EXPECT_EQ(file.GetLength(), 6u);
}

}  // namespace

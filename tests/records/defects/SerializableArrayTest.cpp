/*
 * Checks the block a serializable array writes to a file and how it reads one back: element size,
 * count, then the elements, all high byte first. Append fills an array, Written turns it into
 * bytes, and Values lists its elements for comparison. Blocks that cannot be right, null files and
 * failing files are covered as well, along with copying between arrays of different element sizes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/containers/FileStream.h"
#include "core/containers/ValueStream.h"
#include "records/defects/SerializableArray.h"
#include "support/ByteBuilder.h"

namespace {

// T has to be as wide as the array's elements, because GetAt is handed only the address of a T.
// Items are counted from 1, and the values are widened to 32 bits so arrays of either size compare
// with the same kind of list.
template <class T>
std::vector<uint32_t> Values(const CDynamicArray& array) {
    std::vector<uint32_t> values;
    for (uint32_t i = 1; i <= array.Count(); ++i) {
        T value = 0;
        EXPECT_TRUE(array.GetAt(i, &value));
        values.push_back(value);
    }
    return values;
}

// Inserts one element at a time at the end, so the array keeps the order of the list. T must match
// the element size here too.
template <class T>
void Append(CDynamicArray& array, std::vector<T> values) {
    for (T value : values) array.InsertAt(1, CDynamicArray::kEndIndex, &value);
}

std::vector<uint8_t> Written(const CSerializableArray& array) {
    CMemoryFile file;
    array.Write(&file);
    return file.TakeData();
}

TEST(SerializableArrayTest, WritesABigEndianBlockAndReadsItBack) {
    CSerializableArray ids(4);
    Append<uint32_t>(ids, {1, 258});
    // Size 4 and count 2 come first, then 1 and 258, which is 0x0102.
    EXPECT_EQ(Written(ids), ParseHexText("00000004 00000002 00000001 00000102"));
    EXPECT_EQ(Values<uint32_t>(ids), (std::vector<uint32_t>{1, 258}));  // unchanged in memory

    CMemoryFile file(Written(ids));
    // The constructor takes the element size from the block; the caller does not state it.
    CSerializableArray read(&file);
    EXPECT_EQ(read.ElementSize(), 4u);
    EXPECT_EQ(Values<uint32_t>(read), (std::vector<uint32_t>{1, 258}));
    EXPECT_FALSE(read.IsSorted());
}

TEST(SerializableArrayTest, TwoByteIdsTakeTwoBytesEach) {
    CSerializableArray ids(2);
    Append<uint16_t>(ids, {1, 258});
    EXPECT_EQ(Written(ids), ParseHexText("00000002 00000002 0001 0102"));

    CMemoryFile file(Written(ids));
    // Made for 4-byte elements on purpose: the 2 in the block has to replace that size, or the two
    // ids would be read as one.
    CSerializableArray read(4);
    read.Read(&file);
    EXPECT_EQ(read.ElementSize(), 2u);
    EXPECT_EQ(Values<uint16_t>(read), (std::vector<uint32_t>{1, 258}));
}

TEST(SerializableArrayTest, StartsEmptyAndUnsorted) {
    CSerializableArray sized(4);
    // A null file is accepted by the constructor and gives an empty array, whereas Read and Write
    // throw on one.
    CSerializableArray fromNoFile(nullptr);
    for (const CSerializableArray* array : {&sized, &fromNoFile}) {
        EXPECT_EQ(array->Count(), 0u);
        EXPECT_FALSE(array->IsSorted());
    }
    // An array that never had an element size says so in its block.
    EXPECT_EQ(Written(fromNoFile), ParseHexText("00000000 00000000"));
    EXPECT_EQ(Written(sized), ParseHexText("00000004 00000000"));
}

TEST(SerializableArrayTest, ReadingLeavesTheFileAtTheNextField) {
    // Blocks carry no end mark, so each read must consume exactly its own bytes: 8 + 4 for the
    // first and 8 + 2 * 2 for the second. The trailer at offset 24 is right only if both did.
    CSerializableArray first(4);
    Append<uint32_t>(first, {7});
    CSerializableArray second(2);
    Append<uint16_t>(second, {9, 10});
    CMemoryFile file;
    first.Write(&file);
    second.Write(&file);
    WriteLong(file, 0xCAFEF00D, false);

    file.SeekToBegin();
    CSerializableArray readFirst(&file);
    CSerializableArray readSecond(&file);
    uint32_t trailer = 0;
    ReadLong(file, &trailer, false);
    EXPECT_EQ(Values<uint32_t>(readFirst), (std::vector<uint32_t>{7}));
    EXPECT_EQ(Values<uint16_t>(readSecond), (std::vector<uint32_t>{9, 10}));
    EXPECT_EQ(trailer, 0xCAFEF00Du);
}

TEST(SerializableArrayTest, ACountOfZeroReadsEmpty) {
    // With no elements to read, even an element size of 0 is accepted. The old elements go,
    // exactly the two leading longs are consumed, and the array takes over the block's size, as
    // writing it again shows.
    for (uint32_t size : {0u, 2u, 4u}) {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> block = ByteBuilder().U32(size).U32(0).Take();
        CMemoryFile file(block.data(), block.size());
        CSerializableArray array(4);
        Append<uint32_t>(array, {5, 6});
        array.Read(&file);
        EXPECT_EQ(array.Count(), 0u);
        EXPECT_EQ(file.GetPosition(), 8u);
        EXPECT_EQ(Written(array), block);
    }
}

TEST(SerializableArrayTest, ABlockThatCannotBeRightIsRefusedAndLeavesTheArrayEmpty) {
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
    };
    // In the overflow case 0x40000001 * 4 wraps to 4 in 32 bits, just the number of bytes present,
    // so the product must not be trusted at that width. 0x3FFFFFFF * 4 does not wrap and has to be
    // held against what is left in the file. Size 2 with count 3 needs 6 bytes where only 4
    // follow.
    const Case cases[] = {
        {"size 3", ByteBuilder().U32(3).U32(1).U8(0).U8(0).U8(7).Take()},
        {"size 0 with items", ByteBuilder().U32(0).U32(2).U32(1).Take()},
        {"size 4, 32-bit byte count overflows",
         ByteBuilder().U32(4).U32(0x40000001).U32(1).Take()},
        {"size 4, count far beyond the file", ByteBuilder().U32(4).U32(0x3FFFFFFF).U32(1).Take()},
        {"size 2, count beyond the file", ByteBuilder().U32(2).U32(3).U16(1).U16(2).Take()},
        {"size 4, count -1", ByteBuilder().U32(4).U32(0xFFFFFFFF).Take()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            CMemoryFile file(c.block.data(), c.block.size());
            CSerializableArray array(4);
            // The array starts with an element so that the count of 0 after the throw proves the
            // old contents were dropped.
            Append<uint32_t>(array, {5});
            try {
                array.Read(&file);
                ADD_FAILURE() << "no throw";
            } catch (long code) {
                EXPECT_EQ(code, 0x6E696C50);
            }
            EXPECT_EQ(array.Count(), 0u);
        }
        {
            CMemoryFile file(c.block.data(), c.block.size());
            // Given the same block, the constructor lets no exception out and leaves an empty
            // array, so a caller can notice the refusal only through Read.
            CSerializableArray array(&file);
            EXPECT_EQ(array.Count(), 0u);
        }
    }
}

TEST(SerializableArrayTest, ANullFileThrows) {
    CSerializableArray array(4);
    Append<uint32_t>(array, {5});
    EXPECT_THROW(array.Read(nullptr), long);
    // Unlike a refused block, a null file leaves the elements in place.
    EXPECT_EQ(array.Count(), 1u);
    try {
        array.Write(nullptr);
        ADD_FAILURE() << "no throw";
    } catch (long code) {
        EXPECT_EQ(code, 0x6E696C50);
    }
}

TEST(SerializableArrayTest, AFileFailureWhileWritingReachesTheCaller) {
    CSerializableArray array(4);
    Append<uint32_t>(array, {5});
    const uint8_t bytes[4] = {};
    // A memory file laid over existing constant bytes cannot be written. The file's own exception
    // must come through as it is, not turned into the long code used for null files and bad
    // blocks.
    CMemoryFile readOnly(bytes, sizeof bytes);
    EXPECT_THROW(array.Write(&readOnly), CFileException);
}

TEST(SerializableArrayTest, CopyFromReplacesTheElementsInOrder) {
    CSerializableArray source(4);
    Append<uint32_t>(source, {30, 10, 20});
    CSerializableArray target(4);
    Append<uint32_t>(target, {99});
    target.CopyFrom(source);
    EXPECT_EQ(Values<uint32_t>(target), (std::vector<uint32_t>{30, 10, 20}));
    EXPECT_EQ(Values<uint32_t>(source), (std::vector<uint32_t>{30, 10, 20}));

    // Copying an array onto itself must keep its elements; emptying the target before reading the
    // source would lose them.
    target.CopyFrom(target);
    EXPECT_EQ(Values<uint32_t>(target), (std::vector<uint32_t>{30, 10, 20}));

    // Ids keep their value across element sizes.
    CSerializableArray narrow(2);
    // Elements are converted by value, not copied as raw bytes, from 4 bytes to 2 and back to 4.
    // The ids used here all fit in 16 bits.
    narrow.CopyFrom(source);
    EXPECT_EQ(Values<uint16_t>(narrow), (std::vector<uint32_t>{30, 10, 20}));
    CSerializableArray wide(4);
    wide.CopyFrom(narrow);
    EXPECT_EQ(Values<uint32_t>(wide), (std::vector<uint32_t>{30, 10, 20}));
}

}  // namespace

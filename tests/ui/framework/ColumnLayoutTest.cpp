/*
 * Checks how a column layout is written to bytes and read back. One pair of columns and its
 * expected stream serve as the reference: the tests compare with that stream whole, or alter and
 * shorten copies of it, or spell out a short stream of their own. Numbers take two bytes, high
 * byte first; a caption is a length byte followed by its text. A refused read must leave the
 * target layout as it was, so those reads go into Built() and are compared with a fresh one.
 */
#include "ui/framework/lists/ColumnLayout.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/containers/FileStream.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The defect list's marks column (fixed, no heading) and a right-aligned "No." column.
ColumnLayout MarksAndNumber() {
    ColumnLayout layout;
    ColumnDescriptor marks;
    marks.fieldId = -1;
    marks.width = 28;
    marks.spareValue1 = 0;
    marks.spareValue2 = 0;
    marks.format = 0;
    marks.flags = 1;
    ColumnDescriptor number;
    number.fieldId = 1;
    number.width = 32;
    number.spareValue1 = 20;
    number.spareValue2 = 100;
    number.format = 130;
    number.caption = "No.";
    layout.columns = {marks, number};
    // Runs after both columns are in place: a position is the sum of the widths before it, so
    // "No." starts at 28.
    layout.RecomputePositions();
    return layout;
}

// 41 bytes: 4 of header, 13 for the marks column, 16 for "No." and 8 of sort state.
// MarksAndNumber() sets no sort fields, so the closing values 2, -1, 1 and 1 are those of a fresh
// layout.
const Bytes kMarksAndNumber258 = {
    0x01, 0x02, 0x00, 0x02,                                      // version, count
    0xFF, 0xFF, 0x00, 0x1C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // marks
    0x00, 0x00, 0x01,                                            // no caption, fixed
    0x00, 0x01, 0x00, 0x20, 0x00, 0x14, 0x00, 0x64, 0x00, 0x82,  // "No."
    0x03, 0x4E, 0x6F, 0x2E, 0x00, 0x00,
    0x00, 0x02, 0xFF, 0xFF, 0x00, 0x01, 0x00, 0x01};             // sort state

Bytes Written(const ColumnLayout& layout) {
    CMemoryFile file;
    layout.Write(file);
    return file.TakeData();
}

bool ReadInto(ColumnLayout& layout, const Bytes& bytes) {
    CMemoryFile file(bytes.data(), bytes.size());
    return layout.Read(file);
}

// A layout that differs from anything the streams below hold, to see it stay.
ColumnLayout Built() {
    ColumnLayout layout;
    ColumnDescriptor summary;
    summary.fieldId = 7;
    summary.width = 120;
    summary.caption = "Summary";
    layout.columns = {summary};
    layout.primarySortColumn = 1;
    layout.primaryDirection = 2;
    layout.RecomputePositions();
    return layout;
}

TEST(ColumnLayoutTest, WritesVersion258ByteForByteAndReadsItBackEqual) {
    ColumnLayout layout = MarksAndNumber();
    EXPECT_EQ(Written(layout), kMarksAndNumber258);

    // Reading over a different layout shows that the old column and sort values are replaced, not
    // added to.
    ColumnLayout read = Built();
    ASSERT_TRUE(ReadInto(read, kMarksAndNumber258));
    EXPECT_EQ(read, layout);
    EXPECT_EQ(read.columns[1].position, 28);
}

TEST(ColumnLayoutTest, Version256MarksNegativeFieldIdsFixedAndKeepsTheSortState) {
    // 256: no flags and no sort values.
    const Bytes v256 = {0x01, 0x00, 0x00, 0x02,
                        0xFF, 0xFE, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x81, 0x00,
                        0x00, 0x00, 0x00, 0x30, 0x00, 0x14, 0x01, 0x90, 0x00, 0x81, 0x01, 0x41};
    // The stream ends with the last column, so the sort values 1 and 2 expected below can only be
    // the ones Built() set.
    ColumnLayout read = Built();
    ASSERT_TRUE(ReadInto(read, v256));
    ASSERT_EQ(read.columns.size(), 2u);
    EXPECT_EQ(read.columns[0].fieldId, -2);
    EXPECT_EQ(read.columns[0].flags, 1);
    EXPECT_TRUE(read.columns[0].IsFixed());
    EXPECT_EQ(read.columns[1].fieldId, 0);
    EXPECT_EQ(read.columns[1].flags, 0);
    EXPECT_EQ(read.columns[1].caption, "A");
    EXPECT_EQ(read.primarySortColumn, 1);
    EXPECT_EQ(read.primaryDirection, 2);
}

TEST(ColumnLayoutTest, NotSetColumnsAreNeverFixedAndNegativeWidthsReadZero) {
    Bytes bytes = kMarksAndNumber258;
    bytes[4] = 0x00;  // the marks column's field id becomes 0 while its flags stay 1
    bytes[5] = 0x00;
    bytes[6] = 0xFF;  // width -4
    bytes[7] = 0xFC;
    ColumnLayout read;
    ASSERT_TRUE(ReadInto(read, bytes));
    EXPECT_EQ(read.columns[0].flags, 0);
    EXPECT_EQ(read.columns[0].width, 0);
    // The width has to become 0 before positions are summed; a width of -4 would put the second
    // column at -4.
    EXPECT_EQ(read.columns[1].position, 0);
}

TEST(ColumnLayoutTest, UnknownVersionsAndEveryCutKeepTheBuiltColumns) {
    std::vector<Bytes> refused;
    for (uint8_t low : {0xFF, 0x03}) {  // 255 and 259
        Bytes bytes = kMarksAndNumber258;
        bytes[0] = low == 0xFF ? 0x00 : 0x01;
        bytes[1] = low;
        refused.push_back(bytes);
    }
    // Cuts of 0 to 40 bytes. At 33 both columns are complete and only the sort state is missing,
    // yet that is refused too, so nothing may reach the layout before the last value has been
    // read.
    for (size_t cut = 0; cut < kMarksAndNumber258.size(); ++cut) {
        refused.emplace_back(kMarksAndNumber258.begin(), kMarksAndNumber258.begin() + cut);
    }
    Bytes zeroCount = {0x01, 0x02, 0x00, 0x00, 0x00, 0x02, 0xFF, 0xFF, 0x00, 0x01, 0x00, 0x01};
    refused.push_back(zeroCount);

    for (const Bytes& bytes : refused) {
        ColumnLayout read = Built();
        EXPECT_FALSE(ReadInto(read, bytes)) << bytes.size() << " bytes";
        EXPECT_EQ(read, Built()) << bytes.size() << " bytes";
    }
}

TEST(ColumnLayoutTest, AHugeCountOverAFewBytesIsRefusedBeforeAnythingIsRead) {
    // 30000 columns claimed over 40 bytes: refused on the count alone.
    Bytes bytes(40, 0);
    bytes[0] = 0x01;
    bytes[1] = 0x02;
    bytes[2] = 0x75;
    bytes[3] = 0x30;
    ColumnLayout read = Built();
    EXPECT_FALSE(ReadInto(read, bytes));
    EXPECT_EQ(read, Built());
    // The capacity of the single built column shows that the layout's own vector was not grown for
    // the claimed count.
    EXPECT_EQ(read.columns.capacity(), 1u);
}

}  // namespace

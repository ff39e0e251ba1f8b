/*
 * Checks how list settings are written to and read from a fixed 76-byte block, and how the sort
 * settings of a list are found by its code. DistinctSettings and the golden file hold the same
 * values, so a write is compared with stored bytes. The two directions are not mirror images: the
 * writer fills the whole block, while the reader skips bytes 14 to 23 and leaves alone the
 * settings that have no place in it. The read tests compare whole objects where they can, which
 * also shows a field changed by mistake.
 */
#include "records/project/UserListSettings.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/store/FileFormat.h"
#include "support/ByteBuilder.h"

namespace {

ListSortSettings Sort(int16_t column, int16_t secondary, int16_t direction) {
    return ListSortSettings{column, secondary, direction};
}

// Every field a value of its own; the stored ones match list-settings-block.hex.
UserListSettings DistinctSettings() {
    UserListSettings s;
    s.defectFilterId = 0x01020304;
    s.secondId = 0x05060708;
    s.defects = Sort(0x0111, 0x0112, 0x0113);
    s.defectsReserved = 0x21222324;
    s.customers = Sort(0x0131, 0x0132, 0x0133);
    s.customersReserved = 0x41424344;
    // The negative column checks the sign: it is stored as 0xFFFE and has to come back as -2, not
    // as 65534.
    s.users = Sort(0x0151, -2, 0x0153);
    s.usersReserved = 0x51525354;
    s.userGroups = Sort(0x0161, 0x0162, 0x0163);
    s.userGroupsReserved = 0x61626364;
    s.testConfigs = Sort(0x0171, 0x0172, 0x0173);
    s.testConfigsReserved = 0x71727374;
    s.reports = Sort(0x0181, 0x0182, 0x0183);
    s.reportsReserved = 0x81828384;
    s.filters = Sort(0x0191, 0x0192, 0x0193);
    // The block has room for the high half only, so a read gives 0x91920000.
    s.filtersReserved = 0x91929394;
    s.tasks = Sort(0x01A1, 0x01A2, 0x01A3);
    s.soundAlert = 7;
    s.dialogAlert = 8;
    s.doubleClickEdits = 9;
    return s;
}

std::vector<uint8_t> Written(const UserListSettings& settings) {
    CMemoryFile file;
    WriteListSettingsBlock(settings, file);
    return file.TakeData();
}

TEST(UserListSettingsTest, Defaults) {
    const UserListSettings s;
    EXPECT_EQ(s.defectFilterId, 0u);
    EXPECT_EQ(s.secondId, 0u);
    // The defect list starts on column 2, the other lists on column 1.
    EXPECT_EQ(s.defects, Sort(2, -1, 1));
    for (const ListSortSettings* group : {&s.customers, &s.users, &s.userGroups, &s.testConfigs,
                                          &s.reports, &s.filters, &s.tasks}) {
        EXPECT_EQ(*group, Sort(1, -1, 1));
    }
    for (uint32_t reserved : {s.defectsReserved, s.customersReserved, s.usersReserved,
                              s.userGroupsReserved, s.testConfigsReserved, s.reportsReserved,
                              s.filtersReserved}) {
        EXPECT_EQ(reserved, 0u);
    }
    EXPECT_EQ(s.soundAlert, 1);
    EXPECT_EQ(s.dialogAlert, 0);
    EXPECT_EQ(s.doubleClickEdits, 1);
}

TEST(UserListSettingsTest, WritesTheStoredBlock) {
    const std::vector<uint8_t> golden = ReadGoldenFile("list-settings-block.hex");
    ASSERT_EQ(golden.size(), kListSettingsBlockSize);
    EXPECT_EQ(Written(DistinctSettings()), golden);
}

TEST(UserListSettingsTest, WritingPassesAFileFailureOn) {
    const uint8_t readOnly[1] = {0};
    // A memory file over a const buffer refuses writes, so the error has to travel through the
    // writer to the caller.
    CMemoryFile file(readOnly, sizeof readOnly);
    EXPECT_THROW(WriteListSettingsBlock(UserListSettings(), file), CFileException);
}

TEST(UserListSettingsTest, ReadsTheFieldsTheBlockCarries) {
    // Values are big-endian. The parts add up to 8 + 6 + 10 + 4 + 4 * 10 + 6 + 2 = 76 bytes, the
    // size asserted below.
    const std::vector<uint8_t> block = ByteBuilder()
        .U32(0x0A0B0C0D).U32(77)          // filter id, second id
        .U16(5).U16(0xFFFF).U16(2)        // defect list
        .Fill(0xEE, 10)                   // stored again later in the user stream
        .U32(0xC1C2C3C4)                  // customer list reserved
        .U16(3).U16(4).U16(2).U32(0xD1D2D3D4)
        .U16(6).U16(7).U16(1).U32(11)
        .U16(8).U16(9).U16(2).U32(12)
        .U16(10).U16(0xFFFE).U16(1).U32(13)
        .U16(14).U16(15).U16(2)           // filter list
        .U16(0xABCD)                      // high half of its reserved value
        .Take();
    ASSERT_EQ(block.size(), kListSettingsBlockSize);

    UserListSettings s;
    ASSERT_TRUE(DecodeListSettingsBlock(block, s));

    UserListSettings expected;
    expected.defectFilterId = 0x0A0B0C0D;
    expected.secondId = 77;
    expected.defects = Sort(5, -1, 2);
    expected.customersReserved = 0xC1C2C3C4;
    expected.users = Sort(3, 4, 2);
    expected.usersReserved = 0xD1D2D3D4;
    expected.userGroups = Sort(6, 7, 1);
    expected.userGroupsReserved = 11;
    expected.testConfigs = Sort(8, 9, 2);
    expected.testConfigsReserved = 12;
    expected.reports = Sort(10, -2, 1);
    expected.reportsReserved = 13;
    expected.filters = Sort(14, 15, 2);
    expected.filtersReserved = 0xABCD0000;
    // Defect reserved value, customer sort values, to-do list and the option bytes: defaults.
    EXPECT_EQ(s, expected);
}

TEST(UserListSettingsTest, ReadingLeavesWhatTheBlockLacksAsItWas) {
    UserListSettings s = DistinctSettings();
    UserListSettings expected = s;
    // The defaults differ from DistinctSettings in each carried field, so a field the reader
    // forgets keeps its old value and fails the comparison.
    ASSERT_TRUE(DecodeListSettingsBlock(Written(UserListSettings()), s));
    // What the block carries comes back as written; the rest keeps the values held before.
    expected.defectFilterId = 0;
    expected.secondId = 0;
    expected.defects = Sort(2, -1, 1);
    expected.customersReserved = 0;
    // The customer and task lists are missing here because the reader does not take their sort
    // values from the block.
    for (ListSortSettings* group : {&expected.users, &expected.userGroups,
                                    &expected.testConfigs, &expected.reports,
                                    &expected.filters}) {
        *group = Sort(1, -1, 1);
    }
    expected.usersReserved = expected.userGroupsReserved = expected.testConfigsReserved =
        expected.reportsReserved = expected.filtersReserved = 0;
    EXPECT_EQ(s, expected);
}

TEST(UserListSettingsTest, ReadsFromAStreamAndStopsAfterTheBlock) {
    std::vector<uint8_t> stream = ReadGoldenFile("list-settings-block.hex");
    stream.push_back(0);  // the double-click byte that follows the block
    CMemoryFile file(stream.data(), stream.size());

    UserListSettings s;
    ASSERT_TRUE(ReadListSettingsBlock(file, s));
    // Position 76 of 77 bytes: the extra byte is left for the caller to read.
    EXPECT_EQ(file.GetPosition(), kListSettingsBlockSize);
    EXPECT_EQ(s.defectFilterId, 0x01020304u);
    EXPECT_EQ(s.users, Sort(0x0151, -2, 0x0153));
    EXPECT_EQ(s.filtersReserved, 0x91920000u);
    // The byte after the block is 0, so the default 1 shows that it was not taken for the option.
    EXPECT_EQ(s.doubleClickEdits, 1);
}

TEST(UserListSettingsTest, AShortBlockChangesNothing) {
    const std::vector<uint8_t> whole = Written(DistinctSettings());
    // No bytes, one byte and 75 of 76: the reader may not store a field before it knows that the
    // whole block is there.
    for (size_t size : {size_t(0), size_t(1), kListSettingsBlockSize - 1}) {
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + size);
        UserListSettings s;
        EXPECT_FALSE(DecodeListSettingsBlock(cut, s)) << size;
        EXPECT_EQ(s, UserListSettings()) << size;

        // For size 0 data() may be null, so this also covers a stream with nothing in it.
        CMemoryFile file(cut.data(), cut.size());
        EXPECT_FALSE(ReadListSettingsBlock(file, s)) << size;
        EXPECT_EQ(s, UserListSettings()) << size;
    }
}

TEST(UserListSettingsTest, FindsTheSortSettingsOfEachList) {
    UserListSettings s;
    // The codes dfct and dflt differ in one letter but belong to the defect list and the filter
    // list.
    const struct {
        uint32_t code;
        ListSortSettings* group;
    } cases[] = {
        {FourCharCode("dfct"), &s.defects},    {FourCharCode("cust"), &s.customers},
        {FourCharCode("user"), &s.users},      {FourCharCode("ugrp"), &s.userGroups},
        {FourCharCode("scfg"), &s.testConfigs}, {FourCharCode("rprt"), &s.reports},
        {FourCharCode("dflt"), &s.filters},    {FourCharCode("task"), &s.tasks},
        {FourCharCode("misc"), nullptr},
    };
    for (const auto& c : cases) {
        // Addresses are compared, not values, because seven of the eight groups start out equal.
        EXPECT_EQ(FindListSortSettings(s, c.code), c.group) << TableCodeText(c.code);
        EXPECT_EQ(FindListSortSettings(static_cast<const UserListSettings&>(s), c.code), c.group)
            << TableCodeText(c.code);
    }
}

}  // namespace

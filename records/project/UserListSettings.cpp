/*
 * Converts a person's list settings to and from the fixed block kept in a user record's stream,
 * and finds one list's sort values by table code. Writing builds the whole block in memory with
 * EncodeBlock and hands it to the file in one call. Reading fetches the whole block first and
 * decodes it afterwards, so a short stream changes nothing in the settings. EncodeBlock and
 * DecodeListSettingsBlock use the same offsets and must change together.
 */
#include "records/project/UserListSettings.h"

#include <array>

#include "core/containers/ValueStream.h"
#include "core/store/FileFormat.h"

namespace {

using Block = std::array<uint8_t, kListSettingsBlockSize>;

// The value goes through uint16_t so that the shift works on its bit pattern: -1 is stored as FF
// FF and 258 as 01 02.
void PutBig16(uint8_t* p, int16_t value) {
    const auto v = static_cast<uint16_t>(value);
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

void PutBig32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// The low byte comes first here: 2 is stored as 02 00, where PutBig16 gives 00 02.
void PutLittle16(uint8_t* p, int16_t value) {
    const auto v = static_cast<uint16_t>(value);
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void PutLittle32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// The bytes are joined as an unsigned number and then turned back into a signed one, so FF FF
// gives -1, which is kNoColumn.
int16_t GetBig16(const uint8_t* p) {
    return static_cast<int16_t>(static_cast<uint16_t>((p[0] << 8) | p[1]));
}

// Each byte is widened before its shift; as a plain int, a first byte of 0x80 or more shifted by
// 24 would not fit.
uint32_t GetBig32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) |
           uint32_t(p[3]);
}

// The three values take six bytes, so what follows a list starts 6 after it: the defect list is at
// 8 and its reserved value at 14.
void PutSortBig(uint8_t* p, const ListSortSettings& sort) {
    PutBig16(p, sort.sortColumn);
    PutBig16(p + 2, sort.secondarySortColumn);
    PutBig16(p + 4, sort.direction);
}

void GetSortBig(const uint8_t* p, ListSortSettings& sort) {
    sort.sortColumn = GetBig16(p);
    sort.secondarySortColumn = GetBig16(p + 2);
    sort.direction = GetBig16(p + 4);
}

Block EncodeBlock(const UserListSettings& s) {
    Block b{};
    PutBig32(&b[0], s.defectFilterId);
    PutBig32(&b[4], s.secondId);
    PutSortBig(&b[8], s.defects);
    // Every earlier program wrote these ten bytes in its machine's order; stored files have them
    // so, and the big-endian copies later in the user stream are what a reader takes.
    PutLittle32(&b[14], s.defectsReserved);
    PutLittle16(&b[18], s.customers.sortColumn);
    PutLittle16(&b[20], s.customers.secondarySortColumn);
    PutLittle16(&b[22], s.customers.direction);
    PutBig32(&b[24], s.customersReserved);
    PutSortBig(&b[28], s.users);
    PutBig32(&b[34], s.usersReserved);
    PutSortBig(&b[38], s.userGroups);
    PutBig32(&b[44], s.userGroupsReserved);
    PutSortBig(&b[48], s.testConfigs);
    PutBig32(&b[54], s.testConfigsReserved);
    PutSortBig(&b[58], s.reports);
    PutBig32(&b[64], s.reportsReserved);
    PutSortBig(&b[68], s.filters);
    // The block ends here: only the high-order half of the last reserved value fits.
    PutBig16(&b[74], static_cast<int16_t>(s.filtersReserved >> 16));
    return b;
}

}  // namespace

// The pointer leads into settings itself, so a change made through it is a change of the settings,
// and it is good only as long as they are.
ListSortSettings* FindListSortSettings(UserListSettings& settings, uint32_t tableCode) {
    switch (tableCode) {
        case FourCharCode("dfct"): return &settings.defects;
        case FourCharCode("cust"): return &settings.customers;
        case FourCharCode("user"): return &settings.users;
        case FourCharCode("ugrp"): return &settings.userGroups;
        case FourCharCode("scfg"): return &settings.testConfigs;
        case FourCharCode("rprt"): return &settings.reports;
        case FourCharCode("dflt"): return &settings.filters;
        case FourCharCode("task"): return &settings.tasks;
        default: return nullptr;
    }
}

const ListSortSettings* FindListSortSettings(const UserListSettings& settings,
                                             uint32_t tableCode) {
    // The cast is sound because the other overload just takes an address, and the result is const
    // again on return.
    return FindListSortSettings(const_cast<UserListSettings&>(settings), tableCode);
}

void WriteListSettingsBlock(const UserListSettings& settings, CFileStream& file) {
    const Block block = EncodeBlock(settings);
    WriteBytes(file, block.data(), block.size(), false);
}

bool DecodeListSettingsBlock(std::span<const uint8_t> block, UserListSettings& settings) {
    // The size is tested before the first assignment, which is what keeps settings whole on a
    // refusal.
    if (block.size() < kListSettingsBlockSize) return false;
    const uint8_t* b = block.data();
    settings.defectFilterId = GetBig32(b + 0);
    settings.secondId = GetBig32(b + 4);
    GetSortBig(b + 8, settings.defects);
    // Bytes 14 to 23 are skipped: see the header.
    settings.customersReserved = GetBig32(b + 24);
    GetSortBig(b + 28, settings.users);
    settings.usersReserved = GetBig32(b + 34);
    GetSortBig(b + 38, settings.userGroups);
    settings.userGroupsReserved = GetBig32(b + 44);
    GetSortBig(b + 48, settings.testConfigs);
    settings.testConfigsReserved = GetBig32(b + 54);
    GetSortBig(b + 58, settings.reports);
    settings.reportsReserved = GetBig32(b + 64);
    GetSortBig(b + 68, settings.filters);
    // A value of 0x12345678 was stored as 12 34 and comes back as 0x12340000; encoding it again
    // gives the same two bytes.
    settings.filtersReserved = uint32_t(static_cast<uint16_t>(GetBig16(b + 74))) << 16;
    return true;
}

bool ReadListSettingsBlock(CFileStream& file, UserListSettings& settings) {
    Block block{};
    if (file.ReadUpTo(block.data(), block.size()) < block.size()) return false;
    return DecodeListSettingsBlock(block, settings);
}

// A person's list settings: the filter of the defect list, how each record list is sorted, and
// three option bytes. Every user record keeps one, and the project document keeps a project-level
// copy of the same structure; the web sessions read it when they start. It is a plain value: copy
// it whole in and out.
//
// Stored form
// -----------
// Inside a user record's stream the settings are one block of exactly 76 bytes
// (kListSettingsBlockSize), then the double-click byte as a field of its own:
//
//   offset  size  content                                           byte order
//    0      4     defect filter id                                  big-endian
//    4      4     second id                                         big-endian
//    8      2+2+2 defect list: sort column, secondary, direction    big-endian
//   14      4     defect list reserved value                        LITTLE-endian
//   18      2+2+2 customer list: sort column, secondary, direction  LITTLE-endian
//   24      4     customer list reserved value                      big-endian
//   28     10     user list: three sort values, reserved value      big-endian
//   38     10     user group list, the same                         big-endian
//   48     10     test configuration list, the same                 big-endian
//   58     10     report list, the same                             big-endian
//   68      2+2+2 filter list: sort column, secondary, direction    big-endian
//   74      2     high-order half of the filter list reserved value big-endian
//
// Bytes 14 to 23 are written little-endian, as every earlier program wrote them, and are never
// read back: the user stream stores the defect list's reserved value and the customer list's
// sort values again, big-endian, later in the stream. The filter list's reserved value keeps only
// its high-order half; it reads back with a low-order half of 0. The to-do list's sort values and
// the sound and dialog alert bytes are not stored at all: a record built from a stored body has
// their defaults, so their changes last only while the project stays open.
//
// How the user record uses it
// ---------------------------
// The record keeps one UserListSettings, default-constructed before it reads a stored body.
//  - Writing: WriteListSettingsBlock at the block's place in the stream (it passes a file
//    failure on, for the record's writer to catch), then the double-click byte with WriteByte.
//    In the group its stream version 263 added, after the notification bits and the customer
//    flag: defectsReserved as a 32-bit value, then customers.sortColumn,
//    customers.secondarySortColumn and customers.direction as three 16-bit values.
//  - Reading: ReadListSettingsBlock at the block's place; false means the stream ended inside
//    the block (the settings are untouched and nothing after it is there to read). The
//    double-click byte follows from stream version 257 (older: 1). From version 263 the defect
//    reserved value and the customer sort values come from their copies; an older stream gives
//    them 0 and 1, -1, 1 (on a reload, set them so rather than keep what the record held).
//  - The per-table sort accessors reach one list's sort values through FindListSortSettings.
// Decoding leaves every field the block does not carry as it was, so a record that starts from
// a default-constructed UserListSettings has the defaults the block lacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/containers/FileStream.h"

// How one record list is sorted.
struct ListSortSettings {
    static constexpr int16_t kAscending = 1;
    static constexpr int16_t kDescending = 2;
    static constexpr int16_t kNoColumn = -1;

    int16_t sortColumn = 1;                     // a column id of that list
    int16_t secondarySortColumn = kNoColumn;    // kNoColumn: none
    int16_t direction = kAscending;             // kAscending or kDescending

    friend bool operator==(const ListSortSettings&, const ListSortSettings&) = default;
};

// The reserved values are stored and copied; nothing reads their meaning, and the second id is
// the same.
struct UserListSettings {
    uint32_t defectFilterId = 0;  // the 'dflt' record the defect list uses; 0: none
    uint32_t secondId = 0;

    ListSortSettings defects{2, ListSortSettings::kNoColumn, ListSortSettings::kAscending};
    uint32_t defectsReserved = 0;
    ListSortSettings customers;
    uint32_t customersReserved = 0;
    ListSortSettings users;
    uint32_t usersReserved = 0;
    ListSortSettings userGroups;
    uint32_t userGroupsReserved = 0;
    ListSortSettings testConfigs;
    uint32_t testConfigsReserved = 0;
    ListSortSettings reports;
    uint32_t reportsReserved = 0;
    ListSortSettings filters;
    uint32_t filtersReserved = 0;  // only its high-order half is stored
    ListSortSettings tasks;        // the to-do list; never stored

    uint8_t soundAlert = 1;        // play the sound when defects are newly assigned to the person
    uint8_t dialogAlert = 0;       // ask with a message box when defects are newly assigned
    uint8_t doubleClickEdits = 1;  // a double click in a list edits (0: views) the record

    friend bool operator==(const UserListSettings&, const UserListSettings&) = default;
};

// The sort settings of the list of a table code: 'dfct', 'cust', 'user', 'ugrp', 'scfg', 'rprt',
// 'dflt' or 'task'; null for any other code.
ListSortSettings* FindListSortSettings(UserListSettings& settings, uint32_t tableCode);
const ListSortSettings* FindListSortSettings(const UserListSettings& settings,
                                             uint32_t tableCode);

inline constexpr size_t kListSettingsBlockSize = 76;

// Writes the 76-byte block. A file failure is thrown (CFileException), never swallowed.
void WriteListSettingsBlock(const UserListSettings& settings, CFileStream& file);

// Takes the fields the block carries from its first 76 bytes into settings and leaves the rest
// (the defect reserved value, the customer sort values, the to-do list, the three option bytes)
// as they were. False, settings unchanged, when fewer than 76 bytes are given.
bool DecodeListSettingsBlock(std::span<const uint8_t> block, UserListSettings& settings);

// Reads 76 bytes from file and decodes them as above. False, settings unchanged, when the data
// ends before them (the file then stands at its end). A file failure is thrown.
bool ReadListSettingsBlock(CFileStream& file, UserListSettings& settings);

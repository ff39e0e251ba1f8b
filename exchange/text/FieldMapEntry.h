// FieldMapEntry: one row of an import or export field map. Row i of an import map says what
// column i of every line fills; an export field list names the fields written, in their order.
// Import templates ("*.itm") and export templates ("*.etm") hold the rows as 76 bytes each:
//
//   offset 0   4   table code, little-endian ('dfct' is stored "tcfd")
//   offset 4   4   field code, signed, little-endian; -1 maps to nothing
//   offset 8   1   enabled: non-zero takes part
//   offset 9   67  name, NUL-terminated, zeros after it
//
// The templates are the only place these bytes live, so the codec writes and reads them field by
// field: a row read from a file never depends on how this program lays out its structs, and a
// name without its NUL is cut at byte 66.
//
//   const std::array<FieldMapEntry, kImportMapRows>& map = InitialImportMap();
//   uint8_t bytes[kFieldMapEntrySize];
//   EncodeFieldMapEntry(map[1], bytes);         // "Summary", enabled
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr size_t kFieldMapEntrySize = 76;
inline constexpr size_t kFieldMapNameSize = 67;
// The rows of an import map: the 46 defect fields and twelve spare rows.
inline constexpr size_t kImportMapRows = 58;

struct FieldMapEntry {
    uint32_t tableCode = 0;
    int32_t fieldCode = -1;
    uint8_t enabled = 0;
    char name[kFieldMapNameSize] = {};

    // The name up to its NUL (at most 66 bytes).
    std::string_view Name() const;
    // Cut to 66 bytes without splitting a character, zeros after it.
    void SetName(std::string_view text);

    friend bool operator==(const FieldMapEntry& a, const FieldMapEntry& b);
};

// A row of table code, field code, enabled flag and name.
FieldMapEntry MakeFieldMapEntry(uint32_t tableCode, int32_t fieldCode, bool enabled,
                                std::string_view name);

// The 76 bytes of a row (see the top of this file).
void EncodeFieldMapEntry(const FieldMapEntry& entry, uint8_t* out);
// A row from its 76 bytes; the name ends at its NUL or at byte 66, whichever comes first.
FieldMapEntry DecodeFieldMapEntry(const uint8_t* bytes);

// The import map every program run starts with: the defect fields in the order a defect is
// usually written, every one enabled but "Defect Number", then the spare rows.
const std::array<FieldMapEntry, kImportMapRows>& InitialImportMap();

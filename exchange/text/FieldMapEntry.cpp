/*
 * Holds the field map row, its 76-byte stored form and the map an import starts with. Rows are
 * made through SetName, which keeps a name within its array and zero-filled, and Name relies on
 * the same bound when it reads one back. Encoding and decoding place each value at a fixed offset,
 * so files do not depend on struct padding or the machine's byte order. The starting map is built
 * from a constant table on first use and shared read-only after that.
 */
#include "exchange/text/FieldMapEntry.h"

#include <cstring>

#include "core/store/FileFormat.h"
#include "platform/Utf8.h"

namespace {

void PutLittleEndian32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

uint32_t GetLittleEndian32(const uint8_t* p) {
    // Each byte is widened to unsigned before its shift, since a top byte of 0x80 or more would
    // otherwise be shifted into the sign bit of an int.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct InitialRow {
    int32_t code;
    const char* name;
    bool enabled;
};

// The order matters: a row's place here is the column it fills in the starting map. The codes are
// positive and occur once each, which the heading code relies on when it looks a field up by code.
// At most kImportMapRows rows fit, because the loop that copies them does not check.
constexpr InitialRow kInitialRows[] = {
    {1, "Defect Number", false},
    {2, "Summary", true},
    {200, "Description", true},
    {4, "Type", true},
    {5, "Priority", true},
    {11, "Reproduced", true},
    {3, "Product", true},
    {24, "Component", true},
    {25, "Reference", true},
    {9, "Found by", true},
    {8, "Date Found", true},
    {12, "Version Found", true},
    {7, "Resolution", true},
    {33, "Severity", true},
    {28, "Entered By", true},
    {27, "Date Entered", true},
    {15, "Assigned To", true},
    {14, "Date Assigned", true},
    {30, "Estimated By", true},
    {29, "Date Estimated", true},
    {32, "Est. Completion Date", true},
    {31, "Estimated Effort", true},
    {17, "Fixed By", true},
    {16, "Date Fixed", true},
    {18, "Version Fixed", true},
    {19, "Hours to Fix", true},
    {20, "Affects Docs?", true},
    {21, "Affects Test Plan?", true},
    {203, "Fix Notes", true},
    {23, "Verified By", true},
    {22, "Date Verified", true},
    {36, "Version Released", true},
    {202, "Release Notes", true},
    {201, "Workaround", true},
    {204, "Steps to Reproduce", true},
    {205, "Comments", true},
    {206, "Date Commented", true},
    {207, "Comment By", true},
    {40, "Date Closed", true},
    {41, "Closed By", true},
    {208, "Close Notes", true},
    {42, "Close Resolution", true},
    {38, "Estimated Version", true},
    {43, "Disposition", true},
    {46, "Date Released", true},
    {47, "Released By", true},
};

}  // namespace

std::string_view FieldMapEntry::Name() const {
    // The bound keeps the scan inside the array even if no NUL is there.
    return std::string_view(name, strnlen(name, kFieldMapNameSize - 1));
}

void FieldMapEntry::SetName(std::string_view text) {
    // Clears the whole array first, so a shorter name leaves nothing of a longer one behind. The
    // new text must therefore not be a view of this entry's own name.
    std::memset(name, 0, sizeof name);
    const std::string_view kept = platform::CutAtCharBoundary(text.substr(0, text.find('\0')),
                                                              kFieldMapNameSize - 1);
    std::memcpy(name, kept.data(), kept.size());
}

bool operator==(const FieldMapEntry& a, const FieldMapEntry& b) {
    // Names are compared up to their NUL, so bytes after it make no difference. The enabled bytes
    // are compared as they are: 1 and 2 differ, though both mean enabled.
    return a.tableCode == b.tableCode && a.fieldCode == b.fieldCode && a.enabled == b.enabled &&
           a.Name() == b.Name();
}

FieldMapEntry MakeFieldMapEntry(uint32_t tableCode, int32_t fieldCode, bool enabled,
                                std::string_view name) {
    FieldMapEntry entry;
    entry.tableCode = tableCode;
    entry.fieldCode = fieldCode;
    entry.enabled = enabled ? 1 : 0;
    entry.SetName(name);
    return entry;
}

void EncodeFieldMapEntry(const FieldMapEntry& entry, uint8_t* out) {
    // Supplies the zeros after the name, so a row buffer can be used again for the next entry. A
    // name has at most 66 bytes and ends at offset 74, which leaves the last byte, 75, zero.
    std::memset(out, 0, kFieldMapEntrySize);
    PutLittleEndian32(out, entry.tableCode);
    PutLittleEndian32(out + 4, uint32_t(entry.fieldCode));
    out[8] = entry.enabled;
    const std::string_view name = entry.Name();
    std::memcpy(out + 9, name.data(), name.size());
}

FieldMapEntry DecodeFieldMapEntry(const uint8_t* bytes) {
    FieldMapEntry entry;
    entry.tableCode = GetLittleEndian32(bytes);
    // Undoes the unsigned cast of the encoder: -1 is stored as four bytes of 0xFF and comes back
    // as -1.
    entry.fieldCode = int32_t(GetLittleEndian32(bytes + 4));
    entry.enabled = bytes[8];
    const char* name = reinterpret_cast<const char*>(bytes + 9);
    // A name that fills its 67 bytes without a NUL keeps 66 of them, cut byte-wise as stored.
    const size_t length = strnlen(name, kFieldMapNameSize - 1);
    // The entry starts out zeroed, so the copied name is followed by a NUL without one being
    // written.
    std::memcpy(entry.name, name, length);
    return entry;
}

const std::array<FieldMapEntry, kImportMapRows>& InitialImportMap() {
    static const std::array<FieldMapEntry, kImportMapRows> map = [] {
        std::array<FieldMapEntry, kImportMapRows> rows;
        const uint32_t defects = FourCharCode("dfct");
        size_t i = 0;
        for (const InitialRow& row : kInitialRows) {
            rows[i++] = MakeFieldMapEntry(defects, row.code, row.enabled, row.name);
        }
        // Fills the places after the named fields, 46 to 57, with disabled rows that map to
        // nothing.
        for (; i < kImportMapRows; ++i) rows[i] = MakeFieldMapEntry(defects, -1, false, "");
        return rows;
    }();
    return map;
}

/*
 * Stores a list's columns and sort state as a versioned stream and restores them. Write puts out
 * the newest version, while Read accepts the older ones too and fills in what they lack. The
 * helpers check the bytes left before every read, because the value reader doesn't report a short
 * stream. Positions aren't stored; they follow from the widths.
 */
#include "ui/framework/lists/ColumnLayout.h"

#include <array>

#include "core/containers/ValueStream.h"

namespace {

// The fewest bytes one column takes: five shorts and the caption's length byte, then the flags
// from version 257 on.
uint64_t SmallestColumnBytes(uint16_t version) { return version >= 257 ? 13 : 11; }

// Answers 0 when the position is at or past the end, where the unsigned subtraction would wrap to
// a huge number.
uint64_t BytesLeft(const CFileStream& file) {
    uint64_t length = file.GetLength();
    uint64_t position = file.GetPosition();
    return position < length ? length - position : 0;
}

// Reads a short only when its two bytes are there.
bool ReadWhole(CFileStream& file, int16_t* value) {
    if (BytesLeft(file) < 2) return false;
    return ReadShort(file, value, true) == 1;
}

// Reads a length byte and then that many bytes; caption is set only once all of them have arrived.
bool ReadCaption(CFileStream& file, std::string* caption) {
    if (BytesLeft(file) < 1) return false;
    uint8_t length = 0;
    if (ReadByte(file, &length, true) != 1) return false;
    if (BytesLeft(file) < length) return false;
    std::string text(length, '\0');
    if (length > 0 && ReadBytes(file, text.data(), length, true) != 1) return false;
    *caption = std::move(text);
    return true;
}

}  // namespace

void ColumnLayout::RecomputePositions() {
    int32_t left = 0;
    for (ColumnDescriptor& column : columns) {
        // Widths 50, 80 and 30 give positions 0, 50 and 130.
        column.position = static_cast<int16_t>(left);
        left += column.width;
    }
}

void ColumnLayout::Write(CFileStream& file) const {
    try {
        WriteShort(file, kVersion, true);
        WriteShort(file, static_cast<uint16_t>(columns.size()), true);
        // The order of the fields here is the format: Read takes them in the same order, so a
        // change needs a new version and a branch there.
        for (const ColumnDescriptor& column : columns) {
            WriteShort(file, static_cast<uint16_t>(column.fieldId), true);
            WriteShort(file, static_cast<uint16_t>(column.width), true);
            WriteShort(file, static_cast<uint16_t>(column.spareValue1), true);
            WriteShort(file, static_cast<uint16_t>(column.spareValue2), true);
            WriteShort(file, static_cast<uint16_t>(column.format), true);
            WritePString(file, column.caption.c_str(), true);
            WriteShort(file, static_cast<uint16_t>(column.flags), true);
        }
        WriteShort(file, static_cast<uint16_t>(primarySortColumn), true);
        WriteShort(file, static_cast<uint16_t>(secondarySortColumn), true);
        WriteShort(file, static_cast<uint16_t>(primaryDirection), true);
        WriteShort(file, static_cast<uint16_t>(secondaryDirection), true);
    } catch (const std::exception&) {
        // The short string lets failures other than the file's pass; a layout is never worth
        // more than a list without its saved columns.
    }
}

bool ColumnLayout::Read(CFileStream& file) {
    int16_t version = 0;
    if (!ReadWhole(file, &version)) return false;
    if (version < static_cast<int16_t>(kOldestVersion) || version > static_cast<int16_t>(kVersion)) {
        return false;
    }
    const uint16_t v = static_cast<uint16_t>(version);
    int16_t count = 0;
    // The count is read as signed, so a stored value above 32767 turns negative and is refused
    // along with 0.
    if (!ReadWhole(file, &count) || count < 1) return false;
    // Three columns need at least 3 * 13 + 8 = 47 bytes in version 258 and 3 * 11 = 33 in 256.
    // This bounds the reserve below; captions add to it, so each read still checks for itself.
    uint64_t needed = static_cast<uint64_t>(count) * SmallestColumnBytes(v) + (v >= 258 ? 8 : 0);
    if (BytesLeft(file) < needed) return false;

    std::vector<ColumnDescriptor> read;
    read.reserve(static_cast<size_t>(count));
    for (int16_t i = 0; i < count; ++i) {
        ColumnDescriptor column;
        if (!ReadWhole(file, &column.fieldId) || !ReadWhole(file, &column.width) ||
            !ReadWhole(file, &column.spareValue1) || !ReadWhole(file, &column.spareValue2) ||
            !ReadWhole(file, &column.format) || !ReadCaption(file, &column.caption)) {
            return false;
        }
        if (v >= 257) {
            if (!ReadWhole(file, &column.flags)) return false;
        } else {
            // Version 256 has no flags; there a negative field id marks the fixed column.
            column.flags = column.fieldId < 0 ? 1 : 0;
        }
        if (column.fieldId == 0) column.flags = 0;
        if (column.width < 0) column.width = 0;
        read.push_back(std::move(column));
    }
    // Starts from the present sort state, so versions before 258 put the same values back at the
    // end.
    std::array<int16_t, 4> sort = {primarySortColumn, secondarySortColumn, primaryDirection,
                                   secondaryDirection};
    if (v >= 258) {
        for (int16_t& value : sort) {
            if (!ReadWhole(file, &value)) return false;
        }
    }
    // No read follows from here on, so a false answer always leaves the layout untouched.
    columns = std::move(read);
    primarySortColumn = sort[0];
    secondarySortColumn = sort[1];
    primaryDirection = sort[2];
    secondaryDirection = sort[3];
    RecomputePositions();
    return true;
}

// The columns of a record list and its sort state, and their stored form: the "ColumnLayout"
// stream that a list window keeps after its placement in the key store.
//
//   ColumnLayout layout;                 // sort columns 2 and -1, directions 1 and 1
//   layout.columns.push_back(descriptor);
//   CMemoryFile file;
//   layout.Write(file);                  // version 258, always
//   ColumnLayout restored;
//   file.SeekToBegin();
//   bool used = restored.Read(file);     // false: restored is exactly as it was
//
// Why reading is all or nothing
// -----------------------------
// The value reader answers zeros for bytes missing at the end and reports nothing, so a cut
// stream would otherwise rebuild a list of empty columns, and a damaged count could ask for
// thousands of them. Read therefore works on temporaries and applies them only when the version
// is one it knows (256 to 258), the count is at least 1 and the bytes left can hold that many
// columns and, in 258, the four sort values. Anything else leaves columns and sort as they stood.
//
// Plain C++: the list view keeps one of these and draws from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/containers/FileStream.h"

// One column of a record list.
struct ColumnDescriptor {
    int16_t fieldId = 0;         // passed to the record's GetFieldText; 0 shows nothing
    int16_t width = 0;           // pixels
    int16_t spareValue1 = 0;     // carried and stored, never interpreted
    int16_t spareValue2 = 0;
    int16_t format = 129;        // 130 right-aligns the column; anything else is left
    std::string caption;         // at most 255 bytes
    int16_t flags = 0;           // bit 0: a fixed column, which opens no header menu
    int16_t position = 0;        // left edge: the sum of the widths before it

    bool IsFixed() const { return (flags & 1) != 0; }
    bool operator==(const ColumnDescriptor&) const = default;
};

struct ColumnLayout {
    static constexpr uint16_t kVersion = 258;
    static constexpr uint16_t kOldestVersion = 256;

    std::vector<ColumnDescriptor> columns;
    // 1-based column indexes; 0 or -1 mean none.
    int16_t primarySortColumn = 2;
    int16_t secondarySortColumn = -1;
    int16_t primaryDirection = 1;
    int16_t secondaryDirection = 1;

    // Writes version 258. Failures of the file are absorbed: a layout that cannot be saved is
    // simply not there next time.
    void Write(CFileStream& file) const;
    // Reads a stream of version 256 to 258 and replaces columns (and, in 258, the sort state)
    // with it; answers whether it did. Positions are recomputed from the widths read.
    bool Read(CFileStream& file);

    // Every column's position from the widths before it.
    void RecomputePositions();

    bool operator==(const ColumnLayout&) const = default;
};

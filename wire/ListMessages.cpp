/*
 * Converts the record list and column commands between structs and bytes. Within a type, Encode
 * and Decode follow one field order, and the two change together. Counts travel ahead of their
 * items, and Decode compares each count with the bytes left before it sizes a vector. Where a
 * session check falls inside a request, DecodeHead reads up to the cookie and DecodeTail goes on
 * from there, so both need the same source, head first; Decode runs the two in a row.
 */
#include "wire/ListMessages.h"

namespace wire {

void DefectsRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(cookie);
    sink.WriteU32(firstRow);
}

bool DefectsRequest::Decode(ByteSource& source) { return DecodeHead(source) && DecodeTail(source); }

bool DefectsRequest::DecodeHead(ByteSource& source) { return source.ReadU32(cookie); }

bool DefectsRequest::DecodeTail(ByteSource& source) { return source.ReadU32(firstRow); }

void RecordListRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(table);
    sink.WriteU32(cookie);
    sink.WriteU32(firstRow);
}

bool RecordListRequest::Decode(ByteSource& source) { return DecodeHead(source) && DecodeTail(source); }

// The table code travels first, so it has to be read before the cookie can be reached; the head
// therefore yields both, and only the row is left to the tail.
bool RecordListRequest::DecodeHead(ByteSource& source) { return source.ReadU32(table) && source.ReadU32(cookie); }

bool RecordListRequest::DecodeTail(ByteSource& source) { return source.ReadU32(firstRow); }

// The column count comes from headings, but rowCount goes out as stored, not as rows.size(). The
// caller keeps the two equal when rowCount is above 0, and gives each row one cell per heading,
// because no cell count travels with a row.
void ListReply::Encode(ByteSink& sink) const {
    sink.WriteU16(listPermissions);
    if (defects) filters.Encode(sink);
    sink.WriteU32(firstRow);
    sink.WriteU32(total);
    sink.WriteU32(static_cast<uint32_t>(headings.size()));
    sink.WriteI32(rowCount);
    sink.WriteU16(listButtons);
    sink.WriteU16(rowsPerPage);
    if (defects) {
        sink.WriteU16(eventButtons);
        sink.WriteU16(defectTools);
    }
    for (const std::string& heading : headings) sink.WriteString16(heading, kReplyTextLimit);
    for (const Row& row : rows) {
        sink.WriteU32(row.id);
        if (defects) sink.WriteU16(row.flags);
        for (const std::string& cell : row.cells) sink.WriteString16(cell, kReplyTextLimit);
    }
}

// Clears the containers one by one instead of assigning a fresh ListReply, which would also reset
// defects, the caller's choice of layout that the reads below depend on.
bool ListReply::Decode(ByteSource& source) {
    headings.clear();
    rows.clear();
    filters = OptionList();
    if (!source.ReadU16(listPermissions)) return false;
    if (defects && !filters.Decode(source)) return false;
    uint32_t columns;
    if (!source.ReadU32(firstRow) || !source.ReadU32(total) || !source.ReadU32(columns) ||
        !source.ReadI32(rowCount) || !source.ReadU16(listButtons) || !source.ReadU16(rowsPerPage)) {
        return false;
    }
    if (defects && (!source.ReadU16(eventButtons) || !source.ReadU16(defectTools))) return false;

    // Every heading and cell takes its two length bytes at least.
    if (!source.CanHold(columns, 2)) return false;
    headings.resize(columns);
    for (std::string& heading : headings) {
        if (!source.ReadString16Cut(heading, kReplyTextLimit)) return false;
    }
    // Leaving here on 0 or below also protects the cast further down: a rowCount of -1 would turn
    // into 4294967295 rows.
    if (rowCount <= 0) return true;
    // The least a row can take: its id, the flags of a defect row, and two length bytes per cell.
    // A defect list of 5 columns gives 4 + 2 + 10 = 16, so 10 rows need at least 160 bytes left.
    const size_t rowBytes = 4 + (defects ? 2 : 0) + 2 * size_t{columns};
    if (!source.CanHold(static_cast<uint32_t>(rowCount), rowBytes)) return false;
    rows.resize(static_cast<size_t>(rowCount));
    for (Row& row : rows) {
        if (!source.ReadU32(row.id)) return false;
        if (defects && !source.ReadU16(row.flags)) return false;
        row.cells.resize(columns);
        for (std::string& cell : row.cells) {
            if (!source.ReadString16Cut(cell, kReplyTextLimit)) return false;
        }
    }
    return true;
}

void LoadEditColHeadRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(cookie);
    sink.WriteU32(table);
}

bool LoadEditColHeadRequest::Decode(ByteSource& source) { return source.ReadU32(cookie) && source.ReadU32(table); }

void LoadEditColHeadReply::Encode(ByteSink& sink) const {
    sink.WriteU16(listPermissions);
    // The number of choices goes ahead of the two sort positions, while the choices themselves
    // follow them. This count is 32 bits wide; the one for the shown columns below is 16.
    sink.WriteU32(static_cast<uint32_t>(choices.size()));
    sink.WriteI16(primarySort);
    sink.WriteI16(secondarySort);
    for (const Choice& choice : choices) {
        sink.WriteString16(choice.heading, kReplyTextLimit);
        sink.WriteU16(choice.code);
    }
    sink.WriteU16(static_cast<uint16_t>(columns.size()));
    for (uint16_t code : columns) sink.WriteU16(code);
}

bool LoadEditColHeadReply::Decode(ByteSource& source) {
    choices.clear();
    columns.clear();
    uint32_t choiceCount;
    if (!source.ReadU16(listPermissions) || !source.ReadU32(choiceCount) || !source.ReadI16(primarySort) ||
        !source.ReadI16(secondarySort)) {
        return false;
    }
    // A choice is a String16 and a code: four bytes at least.
    if (!source.CanHold(choiceCount, 4)) return false;
    choices.resize(choiceCount);
    for (Choice& choice : choices) {
        if (!source.ReadString16Cut(choice.heading, kReplyTextLimit) || !source.ReadU16(choice.code)) return false;
    }
    uint16_t columnCount;
    if (!source.ReadU16(columnCount) || !source.CanHold(columnCount, 2)) return false;
    columns.resize(columnCount);
    for (uint16_t& code : columns) {
        if (!source.ReadU16(code)) return false;
    }
    return true;
}

void SaveColumnHeadingsRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(cookie);
    sink.WriteU32(table);
    sink.WriteI16(primarySort);
    sink.WriteI16(secondarySort);
    sink.WriteU16(static_cast<uint16_t>(columns.size()));
    for (uint16_t code : columns) sink.WriteU16(code);
}

bool SaveColumnHeadingsRequest::Decode(ByteSource& source) { return DecodeHead(source) && DecodeTail(source); }

bool SaveColumnHeadingsRequest::DecodeHead(ByteSource& source) { return source.ReadU32(cookie); }

// Replaces whatever columns held, and sizes the vector only once the count fits: 3 codes need 6
// bytes left in the source. An empty list is accepted here.
bool SaveColumnHeadingsRequest::DecodeTail(ByteSource& source) {
    columns.clear();
    uint16_t count;
    if (!source.ReadU32(table) || !source.ReadI16(primarySort) || !source.ReadI16(secondarySort) ||
        !source.ReadU16(count) || !source.CanHold(count, 2)) {
        return false;
    }
    columns.resize(count);
    for (uint16_t& code : columns) {
        if (!source.ReadU16(code)) return false;
    }
    return true;
}

void SortOnColumnRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(cookie);
    sink.WriteU32(table);
    sink.WriteI16(position);
}

bool SortOnColumnRequest::Decode(ByteSource& source) {
    return source.ReadU32(cookie) && source.ReadU32(table) && source.ReadI16(position);
}

}  // namespace wire

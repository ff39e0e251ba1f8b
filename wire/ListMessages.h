// The requests and replies of the record list commands (Defects, RecordList) and of the column
// commands (LoadEditColHead, SaveColumnHeadings, SortOnColumn).
//
// As in SessionMessages.h: a request is its fields after the command byte, a reply its fields after
// the status byte 0, and a request whose session is checked part way through splits Decode into
// DecodeHead and DecodeTail.
//
// Sort positions are 1-based positions in the user's shown columns, signed: -1 (0xFFFF on the
// wire) is no secondary sort.
#pragma once

#include "wire/ByteStream.h"
#include "wire/SessionMessages.h"
#include "wire/WireFields.h"
#include "wire/WireProtocol.h"

#include <cstdint>
#include <string>
#include <vector>

namespace wire {

// The first row that asks for the row the session showed last for the table.
inline constexpr uint32_t kRememberedRow = 0xFFFFFFFF;

// The defect list; answered as RecordList for 'dfct'.
struct DefectsRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::Defects;

    uint32_t cookie = 0;
    uint32_t firstRow = 0;  // 1-based, or kRememberedRow

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    bool DecodeHead(ByteSource& source);
    bool DecodeTail(ByteSource& source);
    friend bool operator==(const DefectsRequest&, const DefectsRequest&) = default;
};

// One page of any of the eight lists. The table code comes before the cookie.
struct RecordListRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::RecordList;

    uint32_t table = 0;
    uint32_t cookie = 0;
    uint32_t firstRow = 0;  // 1-based, or kRememberedRow

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    bool DecodeHead(ByteSource& source);
    bool DecodeTail(ByteSource& source);
    friend bool operator==(const RecordListRequest&, const RecordListRequest&) = default;
};

// The page of a list, in the order it travels. The filter choices, the event and tool masks and the
// row flags travel for the defect list only; defects says which layout the bytes have, and must be
// set before Decode.
//
// The row count travels signed and as the server computed it: 0 or below means no rows follow. rows
// holds that many rows when it is above 0, each with one cell per heading; the column count that
// travels is the number of headings. Headings and cells go cut to kReplyTextLimit.
struct ListReply {
    struct Row {
        uint32_t id = 0;
        uint16_t flags = 0;  // defects only
        std::vector<std::string> cells;

        friend bool operator==(const Row&, const Row&) = default;
    };

    bool defects = false;
    uint16_t listPermissions = 0;
    OptionList filters;  // defects only
    uint32_t firstRow = 0;
    uint32_t total = 0;
    int32_t rowCount = 0;
    uint16_t listButtons = 0;
    uint16_t rowsPerPage = 0;
    uint16_t eventButtons = 0;  // defects only
    uint16_t defectTools = 0;   // defects only
    std::vector<std::string> headings;
    std::vector<Row> rows;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const ListReply&, const ListReply&) = default;
};

struct LoadEditColHeadRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::LoadEditColHead;

    uint32_t cookie = 0;
    uint32_t table = 0;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const LoadEditColHeadRequest&, const LoadEditColHeadRequest&) = default;
};

// What the column headings page offers (every heading the table may show, with its field code) and
// what the user has chosen.
struct LoadEditColHeadReply {
    struct Choice {
        std::string heading;
        uint16_t code = 0;

        friend bool operator==(const Choice&, const Choice&) = default;
    };

    uint16_t listPermissions = 0;
    int16_t primarySort = 0;
    int16_t secondarySort = -1;
    std::vector<Choice> choices;
    std::vector<uint16_t> columns;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const LoadEditColHeadReply&, const LoadEditColHeadReply&) = default;
};

// The session is checked after the cookie; the table and the choices follow. No reply fields.
struct SaveColumnHeadingsRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::SaveColumnHeadings;

    uint32_t cookie = 0;
    uint32_t table = 0;
    int16_t primarySort = 0;
    int16_t secondarySort = -1;
    std::vector<uint16_t> columns;  // field codes, in column order

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    bool DecodeHead(ByteSource& source);
    bool DecodeTail(ByteSource& source);
    friend bool operator==(const SaveColumnHeadingsRequest&, const SaveColumnHeadingsRequest&) = default;
};

// No reply fields.
struct SortOnColumnRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::SortOnColumn;

    uint32_t cookie = 0;
    uint32_t table = 0;
    int16_t position = 0;  // 1-based in the shown columns

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const SortOnColumnRequest&, const SortOnColumnRequest&) = default;
};

}  // namespace wire

// The requests and replies of the defect list's tools: the next defect number for the renumber page,
// numbering the unnumbered, renumbering from a start, finding by summary or description, and merging
// several defects into one.
//
// As in SessionMessages.h: a request is its fields after the command byte, a reply its fields after
// the status byte 0, and a request whose session is checked part way through splits Decode into
// DecodeHead (the cookie) and DecodeTail.
//
// The id lists and the find text are read whole whatever their length, so that the connection stays
// in step; one at or above its limit is kept as it came and says so through TooLong(), and the
// server answers it with status 10 instead of acting on it.
#pragma once

#include "wire/ByteStream.h"
#include "wire/SessionMessages.h"
#include "wire/WireProtocol.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wire {

// A list of record ids as decimal numbers separated by ",", and the text a find looks for: each
// must be shorter than its limit.
inline constexpr size_t kDefectIdListLimit = 2048;
inline constexpr size_t kFindTextLimit = 256;

// The most record ids NumberDefects carries; a longer list is refused.
inline constexpr uint32_t kMaxNumberRecords = 0xFFFF;

// Where FindDefects looks.
inline constexpr uint32_t kFindInSummary = 1;
inline constexpr uint32_t kFindInDescription = 2;

// Answered with LoadRenumberDefectsReply.
struct LoadRenumberDefectsRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::LoadRenumberDefects;

    uint32_t cookie = 0;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const LoadRenumberDefectsRequest&, const LoadRenumberDefectsRequest&) = default;
};

struct LoadRenumberDefectsReply {
    uint32_t nextNumber = 0;  // the project's last defect number + 1
    uint16_t listPermissions = 0;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const LoadRenumberDefectsReply&, const LoadRenumberDefectsReply&) = default;
};

// Gives each unnumbered defect of the list the next defect number, in the order given. A count
// above kMaxNumberRecords is refused. No reply fields.
struct NumberDefectsRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::NumberDefects;

    uint32_t cookie = 0;
    std::vector<uint32_t> recordIds;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    bool DecodeHead(ByteSource& source);
    bool DecodeTail(ByteSource& source);
    friend bool operator==(const NumberDefectsRequest&, const NumberDefectsRequest&) = default;
};

// Gives the listed defects new numbers from start on. No reply fields.
struct RenumberDefectsRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::RenumberDefects;

    uint32_t cookie = 0;
    uint32_t start = 0;
    std::string recordIds;  // "5,9,12"

    bool TooLong() const { return recordIds.size() >= kDefectIdListLimit; }

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    bool DecodeHead(ByteSource& source);
    bool DecodeTail(ByteSource& source);
    friend bool operator==(const RenumberDefectsRequest&, const RenumberDefectsRequest&) = default;
};

// Fills the session's defect list with the defects whose summary or description holds the text.
// No reply fields.
struct FindDefectsRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::FindDefects;

    uint32_t cookie = 0;
    uint32_t where = kFindInSummary;
    std::string text;

    bool TooLong() const { return text.size() >= kFindTextLimit; }

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    bool DecodeHead(ByteSource& source);
    bool DecodeTail(ByteSource& source);
    friend bool operator==(const FindDefectsRequest&, const FindDefectsRequest&) = default;
};

// Folds the listed defects into the one of them with the smallest record id. No reply fields.
struct MergeDefectsRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::MergeDefects;

    uint32_t cookie = 0;
    std::string recordIds;

    bool TooLong() const { return recordIds.size() >= kDefectIdListLimit; }

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    bool DecodeHead(ByteSource& source);
    bool DecodeTail(ByteSource& source);
    friend bool operator==(const MergeDefectsRequest&, const MergeDefectsRequest&) = default;
};

}  // namespace wire

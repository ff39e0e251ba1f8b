// The requests of the filter page. The browser edits a filter one restriction at a time, so the
// load and the page's update name the restriction (1 to 41) besides the record; saving or
// cancelling the edit is the record edit pages' RecordEditRequest (SaveEditFilter 84,
// CancelEditFilter 85). As in RecordEditMessages.h, a request whose session is checked before
// its TaggedRecord is read splits Decode into DecodeHead and DecodeTail.
#pragma once

#include <cstdint>

#include "wire/ByteStream.h"
#include "wire/RecordEditMessages.h"
#include "wire/WireFields.h"
#include "wire/WireProtocol.h"

namespace wire {

// The restrictions a filter page offers, numbered from 1.
inline constexpr uint32_t kFirstFilterRestriction = 1;
inline constexpr uint32_t kLastFilterRestriction = 41;

// LoadAddFilter and LoadEditFilter (81, 82): the filter page of a record (0: a new filter)
// showing one restriction.
struct LoadFilterRequest {
    uint32_t cookie = 0;
    uint32_t recordId = 0;
    uint8_t mode = kRecordModeEdit;
    uint32_t restriction = kFirstFilterRestriction;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const LoadFilterRequest&, const LoadFilterRequest&) = default;
};

// UpdateFilter (88): the posted fields of the page, applied to the restriction it showed.
struct UpdateFilterRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::UpdateFilter;

    uint32_t cookie = 0;
    uint32_t recordId = 0;
    uint32_t restriction = kFirstFilterRestriction;
    uint8_t mode = kRecordModeEdit;
    TaggedRecord record;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    // Up to the mode; then the TaggedRecord.
    bool DecodeHead(ByteSource& source);
    bool DecodeTail(ByteSource& source);
    friend bool operator==(const UpdateFilterRequest&, const UpdateFilterRequest&) = default;
};

// AddFilter (89): raw form values of a new filter, for one restriction.
struct AddFilterRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::AddFilter;

    uint32_t cookie = 0;
    uint32_t restriction = kFirstFilterRestriction;
    TaggedRecord record;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    // Up to the restriction; then the TaggedRecord.
    bool DecodeHead(ByteSource& source);
    bool DecodeTail(ByteSource& source);
    friend bool operator==(const AddFilterRequest&, const AddFilterRequest&) = default;
};

}  // namespace wire

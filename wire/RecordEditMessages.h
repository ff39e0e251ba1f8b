// The requests of the record edit pages of users, customers, test configurations and user
// groups: loading a record for its page, the page's UpdateRecord, saving or cancelling the edit,
// and adding a record in one exchange.
//
// As in SessionMessages.h: a request is its fields after the command byte, and a request whose
// session is checked part way through splits Decode into DecodeHead and DecodeTail. The Load
// replies are the page data's (server/RecordPageData.h, server/GroupPageData.h); the others
// answer the status byte alone.
#pragma once

#include <cstdint>

#include "wire/ByteStream.h"
#include "wire/WireFields.h"
#include "wire/WireProtocol.h"

namespace wire {

// The record edit mode: 0 a new record; any other value (1 edit, 2 view) a stored one.
inline constexpr uint8_t kRecordModeAdd = 0;
inline constexpr uint8_t kRecordModeEdit = 1;
inline constexpr uint8_t kRecordModeView = 2;

// Load (31/32, 41/42, 51/52, 71/72) and Save or Cancel (34/35, 44/45, 54/55, 74/75): the same
// fields; the command code names the kind and the step.
struct RecordEditRequest {
    uint32_t cookie = 0;
    uint32_t recordId = 0;  // 0: a new record
    uint8_t mode = kRecordModeEdit;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const RecordEditRequest&, const RecordEditRequest&) = default;
};

// UpdateRecord (38): the fields of one page of the open record. The reported-by entry index
// travels only with the table code 'dfct'.
struct UpdateRecordRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::UpdateRecord;

    uint32_t cookie = 0;
    uint32_t recordId = 0;
    uint8_t mode = kRecordModeEdit;
    uint32_t table = kUserTableCode;
    uint32_t reportedBy = 0;  // 'dfct' only
    uint16_t formPage = 0;
    TaggedRecord record;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    // Up to the form page; then the TaggedRecord.
    bool DecodeHead(ByteSource& source);
    bool DecodeTail(ByteSource& source);
    friend bool operator==(const UpdateRecordRequest&, const UpdateRecordRequest&) = default;
};

// AddUser, AddCust, AddConfig, AddGroup (39, 49, 59, 79): raw form values of a new record.
struct AddRecordRequest {
    uint32_t cookie = 0;
    TaggedRecord record;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    bool DecodeHead(ByteSource& source);
    bool DecodeTail(ByteSource& source);
    friend bool operator==(const AddRecordRequest&, const AddRecordRequest&) = default;
};

}  // namespace wire

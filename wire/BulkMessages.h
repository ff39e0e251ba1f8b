// The requests of the commands a list page's checked rows run: delete them (DeleteRecords), add a
// copy of each (DuplicateRecords), and turn users into customers or customers into users
// (MakeCustomersFromUsers, MakeUsersFromCustomers). Each is answered by its status byte alone.
//
// As in SessionMessages.h: a request is its fields after the command byte, and the session is
// checked after the cookie, so DecodeHead reads the cookie and DecodeTail the rest. A count of
// record ids above kMaxBulkRecords is refused: the server closes the connection without a reply.
#pragma once

#include "wire/ByteStream.h"
#include "wire/SessionMessages.h"
#include "wire/WireProtocol.h"

#include <cstdint>
#include <vector>

namespace wire {

// The most record ids one bulk command carries.
inline constexpr uint32_t kMaxBulkRecords = 0xFFFF;

// Marks the named records of a list table deleted. table is one of the eight list table codes.
struct DeleteRecordsRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::DeleteRecords;

    uint32_t cookie = 0;
    uint32_t table = 0;
    std::vector<uint32_t> recordIds;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    bool DecodeHead(ByteSource& source);
    bool DecodeTail(ByteSource& source);
    friend bool operator==(const DeleteRecordsRequest&, const DeleteRecordsRequest&) = default;
};

// Adds a copy of each named record of a list table.
struct DuplicateRecordsRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::DuplicateRecords;

    uint32_t cookie = 0;
    uint32_t table = 0;
    std::vector<uint32_t> recordIds;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    bool DecodeHead(ByteSource& source);
    bool DecodeTail(ByteSource& source);
    friend bool operator==(const DuplicateRecordsRequest&, const DuplicateRecordsRequest&) = default;
};

// The fields both customer-mark commands carry: no table code, the ids name records of the one
// table that holds users and customers. Sent as one of the two requests below, whose code says
// which way the records go.
struct ChangeCustomerMarkRequest {
    uint32_t cookie = 0;
    std::vector<uint32_t> recordIds;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    bool DecodeHead(ByteSource& source);
    bool DecodeTail(ByteSource& source);
    friend bool operator==(const ChangeCustomerMarkRequest&, const ChangeCustomerMarkRequest&) = default;
};

// Turns the named users into customers.
struct MakeCustomersFromUsersRequest : ChangeCustomerMarkRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::MakeCustomersFromUsers;
};

// Turns the named customers into users.
struct MakeUsersFromCustomersRequest : ChangeCustomerMarkRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::MakeUsersFromCustomers;
};

}  // namespace wire

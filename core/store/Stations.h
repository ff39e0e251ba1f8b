// What the station operations of CRecordStore hand out: the holder of a record lock, one message
// read from the 'msgs' table, and that table's record body.
//
//   RecordLockInfo holder;
//   bool locked = false;
//   store.IsRecordLocked('dfct', 5, locked, &holder);
//
//   UserMessage message;
//   while (store.GetNextUserMessage(message) == dbNoError) {
//       ... message.kind, message.sender, message.data ...
//       CRecordStore::FreeUserMessage(message);
//   }
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/store/FileFormat.h"

// The holder of a live record lock.
struct RecordLockInfo {
    uint16_t sessionLockIndex = 0;  // the session byte of the holder's user
    uint32_t time = 0;              // when the lock was taken, seconds since 1 January 1904
    uint32_t owner = 0;             // the user id that took the lock
};

// One message another station posted.
struct UserMessage {
    uint32_t kind = 0;
    uint32_t sender = 0;        // the poster's user id
    uint32_t length = 0;        // number of data bytes, 0 to 8
    std::vector<uint8_t> data;  // exactly length bytes; released by FreeUserMessage
};

// The 24-byte body of a 'msgs' record, big-endian: kind, a reserved zero word, sender, data
// length, then 8 data bytes of which the first `length` carry meaning (the rest are zero in the
// records this system writes).
struct MessageRecord {
    static constexpr size_t kSize = 24;
    static constexpr uint32_t kMaxData = 8;

    uint32_t kind = 0;
    uint32_t reserved = 0;
    uint32_t sender = 0;
    uint32_t length = 0;
    std::array<uint8_t, kMaxData> data{};

    void Encode(uint8_t* out) const {
        PutBigEndian32(out, kind);
        PutBigEndian32(out + 4, reserved);
        PutBigEndian32(out + 8, sender);
        PutBigEndian32(out + 12, length);
        for (size_t i = 0; i < kMaxData; ++i) out[16 + i] = data[i];
    }
    static MessageRecord Decode(const uint8_t* in) {
        MessageRecord record;
        record.kind = GetBigEndian32(in);
        record.reserved = GetBigEndian32(in + 4);
        record.sender = GetBigEndian32(in + 8);
        record.length = GetBigEndian32(in + 12);
        for (size_t i = 0; i < kMaxData; ++i) record.data[i] = in[16 + i];
        return record;
    }
};

/*
 * Encodes and decodes the bulk requests that name records by id: a cookie, a table code where the
 * command needs one, then a counted id list. Each Decode runs DecodeHead and then DecodeTail on
 * the same source, so a caller that splits them must keep that order. Any failure ends the read
 * with false.
 */
#include "wire/BulkCommands.h"

namespace wire {

namespace {

// Two ids take 12 bytes: the count and four bytes each. The sender applies no limit, so it must
// keep to kMaxBulkRecords itself.
void WriteRecordIds(ByteSink& sink, const std::vector<uint32_t>& ids) {
    sink.WriteU32(static_cast<uint32_t>(ids.size()));
    for (const uint32_t id : ids) sink.WriteU32(id);
}

// The count is refused before anything waits for the ids it announces; the room for them is taken
// only once they are all there.
bool ReadRecordIds(ByteSource& source, std::vector<uint32_t>& ids) {
    ids.clear();
    uint32_t count = 0;
    if (!source.ReadU32(count)) return false;
    // 65535 ids pass and 65536 are refused, which further bytes cannot change.
    if (count > kMaxBulkRecords) return source.Refuse();
    // With a count of 3 and 8 bytes left only two ids fit, so the source fails as missing and no
    // room is taken.
    if (!source.CanHold(count, 4)) return false;
    ids.resize(count);
    for (uint32_t& id : ids) {
        if (!source.ReadU32(id)) return false;
    }
    return true;
}

}  // namespace

void DeleteRecordsRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(cookie);
    sink.WriteU32(table);
    WriteRecordIds(sink, recordIds);
}

bool DeleteRecordsRequest::Decode(ByteSource& source) { return DecodeHead(source) && DecodeTail(source); }

bool DeleteRecordsRequest::DecodeHead(ByteSource& source) { return source.ReadU32(cookie); }

bool DeleteRecordsRequest::DecodeTail(ByteSource& source) {
    return source.ReadU32(table) && ReadRecordIds(source, recordIds);
}

void DuplicateRecordsRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(cookie);
    sink.WriteU32(table);
    WriteRecordIds(sink, recordIds);
}

bool DuplicateRecordsRequest::Decode(ByteSource& source) { return DecodeHead(source) && DecodeTail(source); }

bool DuplicateRecordsRequest::DecodeHead(ByteSource& source) { return source.ReadU32(cookie); }

bool DuplicateRecordsRequest::DecodeTail(ByteSource& source) {
    return source.ReadU32(table) && ReadRecordIds(source, recordIds);
}

void ChangeCustomerMarkRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(cookie);
    WriteRecordIds(sink, recordIds);
}

bool ChangeCustomerMarkRequest::Decode(ByteSource& source) { return DecodeHead(source) && DecodeTail(source); }

bool ChangeCustomerMarkRequest::DecodeHead(ByteSource& source) { return source.ReadU32(cookie); }

bool ChangeCustomerMarkRequest::DecodeTail(ByteSource& source) { return ReadRecordIds(source, recordIds); }

}  // namespace wire

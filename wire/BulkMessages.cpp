/*
 * Encodes and decodes the bulk delete, duplicate and customer-mark requests, leaving the id list's
 * format to the shared list helpers. The cookie forms the head, so a caller can check it before
 * DecodeTail reads any ids. Encode and the two decoding steps must keep the same field order,
 * since nothing on the wire names a field.
 */
#include "wire/BulkMessages.h"

#include "wire/WireFields.h"

namespace wire {

void DeleteRecordsRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(cookie);
    sink.WriteU32(table);
    WriteIdList(sink, recordIds);
}

bool DeleteRecordsRequest::Decode(ByteSource& source) { return DecodeHead(source) && DecodeTail(source); }

bool DeleteRecordsRequest::DecodeHead(ByteSource& source) { return source.ReadU32(cookie); }

// The table code is read first; if it is missing, the id list is not touched.
bool DeleteRecordsRequest::DecodeTail(ByteSource& source) {
    return source.ReadU32(table) && ReadIdList(source, recordIds, kMaxBulkRecords);
}

void DuplicateRecordsRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(cookie);
    sink.WriteU32(table);
    WriteIdList(sink, recordIds);
}

bool DuplicateRecordsRequest::Decode(ByteSource& source) { return DecodeHead(source) && DecodeTail(source); }

bool DuplicateRecordsRequest::DecodeHead(ByteSource& source) { return source.ReadU32(cookie); }

bool DuplicateRecordsRequest::DecodeTail(ByteSource& source) {
    return source.ReadU32(table) && ReadIdList(source, recordIds, kMaxBulkRecords);
}

// Both customer-mark commands share this body, so the direction is not part of it.
void ChangeCustomerMarkRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(cookie);
    WriteIdList(sink, recordIds);
}

bool ChangeCustomerMarkRequest::Decode(ByteSource& source) { return DecodeHead(source) && DecodeTail(source); }

bool ChangeCustomerMarkRequest::DecodeHead(ByteSource& source) { return source.ReadU32(cookie); }

bool ChangeCustomerMarkRequest::DecodeTail(ByteSource& source) { return ReadIdList(source, recordIds, kMaxBulkRecords); }

}  // namespace wire

/*
 * Converts the requests of the record edit pages to and from bytes, field by field in one fixed
 * order. Requests that carry a TaggedRecord leave it to DecodeTail, so a caller can look at the
 * head first; the tail has to follow on the same source.
 */
#include "wire/RecordEditMessages.h"

namespace wire {

void RecordEditRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(cookie);
    sink.WriteU32(recordId);
    sink.WriteU8(mode);
}

bool RecordEditRequest::Decode(ByteSource& source) {
    return source.ReadU32(cookie) && source.ReadU32(recordId) && source.ReadU8(mode);
}

void UpdateRecordRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(cookie);
    sink.WriteU32(recordId);
    sink.WriteU8(mode);
    sink.WriteU32(table);
    if (table == kDefectTableCode) sink.WriteU32(reportedBy);
    sink.WriteU16(formPage);
    record.Encode(sink);
}

bool UpdateRecordRequest::Decode(ByteSource& source) { return DecodeHead(source) && DecodeTail(source); }

bool UpdateRecordRequest::DecodeHead(ByteSource& source) {
    // Cleared first because the field is read for defects only; a request object used again would
    // otherwise keep the index of an earlier defect. The table code has to be read before it,
    // since it decides whether the index is there.
    reportedBy = 0;
    if (!(source.ReadU32(cookie) && source.ReadU32(recordId) && source.ReadU8(mode) && source.ReadU32(table))) {
        return false;
    }
    if (table == kDefectTableCode && !source.ReadU32(reportedBy)) return false;
    return source.ReadU16(formPage);
}

bool UpdateRecordRequest::DecodeTail(ByteSource& source) { return record.Decode(source); }

void AddRecordRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(cookie);
    record.Encode(sink);
}

bool AddRecordRequest::Decode(ByteSource& source) { return DecodeHead(source) && DecodeTail(source); }

bool AddRecordRequest::DecodeHead(ByteSource& source) { return source.ReadU32(cookie); }

bool AddRecordRequest::DecodeTail(ByteSource& source) { return record.Decode(source); }

}  // namespace wire

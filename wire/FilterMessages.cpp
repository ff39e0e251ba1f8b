/*
 * Writes and reads the filter requests field by field. Loading decodes in one go, while updating
 * and adding split Decode, so that a caller can stop before the record is read. The record goes
 * last in both, after the fixed-size fields.
 */
#include "wire/FilterMessages.h"

namespace wire {

void LoadFilterRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(cookie);
    sink.WriteU32(recordId);
    sink.WriteU8(mode);
    sink.WriteU32(restriction);
}

bool LoadFilterRequest::Decode(ByteSource& source) {
    return source.ReadU32(cookie) && source.ReadU32(recordId) && source.ReadU8(mode) &&
           source.ReadU32(restriction);
}

void UpdateFilterRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(cookie);
    sink.WriteU32(recordId);
    sink.WriteU32(restriction);
    sink.WriteU8(mode);
    record.Encode(sink);
}

bool UpdateFilterRequest::Decode(ByteSource& source) { return DecodeHead(source) && DecodeTail(source); }

bool UpdateFilterRequest::DecodeHead(ByteSource& source) {
    // Restriction comes before mode here, the reverse of LoadFilterRequest; reading them in that
    // other order would misplace both values.
    return source.ReadU32(cookie) && source.ReadU32(recordId) && source.ReadU32(restriction) &&
           source.ReadU8(mode);
}

bool UpdateFilterRequest::DecodeTail(ByteSource& source) { return record.Decode(source); }

void AddFilterRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(cookie);
    sink.WriteU32(restriction);
    record.Encode(sink);
}

bool AddFilterRequest::Decode(ByteSource& source) { return DecodeHead(source) && DecodeTail(source); }

// No record id or mode travels, so this head takes 8 bytes against 13 for an update.
bool AddFilterRequest::DecodeHead(ByteSource& source) {
    return source.ReadU32(cookie) && source.ReadU32(restriction);
}

bool AddFilterRequest::DecodeTail(ByteSource& source) { return record.Decode(source); }

}  // namespace wire

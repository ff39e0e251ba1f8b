/*
 * Turns the messages of the defect list's tools into bytes and back. Each Decode reads the fields
 * in the order its Encode writes them and stops at the first read that fails, so the two must
 * change together. The four requests with a split Decode read only the cookie in DecodeHead;
 * DecodeTail must then go on from the same source, right where the head stopped.
 */
#include "wire/DefectToolMessages.h"

#include "wire/WireFields.h"

namespace wire {

namespace {

// A String16 of any length, kept whole; its owner tells whether it broke its limit.
bool ReadWholeString16(ByteSource& source, std::string& text) {
    // Clearing first leaves the text empty when the length itself can't be read. The u16 length
    // caps the text at 65535 bytes; a find text of 300 bytes is consumed in full, and TooLong()
    // then reports it.
    text.clear();
    uint16_t length;
    return source.ReadU16(length) && source.ReadBytes(length, text);
}

}  // namespace

void LoadRenumberDefectsRequest::Encode(ByteSink& sink) const { sink.WriteU32(cookie); }

bool LoadRenumberDefectsRequest::Decode(ByteSource& source) { return source.ReadU32(cookie); }

void LoadRenumberDefectsReply::Encode(ByteSink& sink) const {
    sink.WriteU32(nextNumber);
    sink.WriteU16(listPermissions);
}

bool LoadRenumberDefectsReply::Decode(ByteSource& source) {
    return source.ReadU32(nextNumber) && source.ReadU16(listPermissions);
}

void NumberDefectsRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(cookie);
    WriteIdList(sink, recordIds);
}

bool NumberDefectsRequest::Decode(ByteSource& source) { return DecodeHead(source) && DecodeTail(source); }

bool NumberDefectsRequest::DecodeHead(ByteSource& source) { return source.ReadU32(cookie); }

bool NumberDefectsRequest::DecodeTail(ByteSource& source) {
    // A list over the limit fails the decode here, unlike the text id lists below, which decode
    // and leave the verdict to TooLong().
    return ReadIdList(source, recordIds, kMaxNumberRecords);
}

void RenumberDefectsRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(cookie);
    sink.WriteU32(start);
    sink.WriteString16(recordIds);
}

bool RenumberDefectsRequest::Decode(ByteSource& source) { return DecodeHead(source) && DecodeTail(source); }

bool RenumberDefectsRequest::DecodeHead(ByteSource& source) { return source.ReadU32(cookie); }

bool RenumberDefectsRequest::DecodeTail(ByteSource& source) {
    // True means only that the bytes were there; ask TooLong() before using the ids.
    return source.ReadU32(start) && ReadWholeString16(source, recordIds);
}

void FindDefectsRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(cookie);
    sink.WriteU32(where);
    sink.WriteString16(text);
}

bool FindDefectsRequest::Decode(ByteSource& source) { return DecodeHead(source) && DecodeTail(source); }

bool FindDefectsRequest::DecodeHead(ByteSource& source) { return source.ReadU32(cookie); }

bool FindDefectsRequest::DecodeTail(ByteSource& source) {
    return source.ReadU32(where) && ReadWholeString16(source, text);
}

void MergeDefectsRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(cookie);
    sink.WriteString16(recordIds);
}

bool MergeDefectsRequest::Decode(ByteSource& source) { return DecodeHead(source) && DecodeTail(source); }

bool MergeDefectsRequest::DecodeHead(ByteSource& source) { return source.ReadU32(cookie); }

bool MergeDefectsRequest::DecodeTail(ByteSource& source) { return ReadWholeString16(source, recordIds); }

}  // namespace wire

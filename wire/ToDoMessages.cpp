/*
 * Writes and reads the to-do page: a common header, then one of two bodies. Both sides choose the
 * body with IsMirror(), so kind has to travel before it.
 */
#include "wire/ToDoMessages.h"

namespace wire {

void ToDoPageReply::Encode(ByteSink& sink) const {
    sink.WriteU16(listPermissions);
    sink.WriteU8(inUse);
    sink.WriteString16(holder, kReplyTextLimit);
    sink.WriteU16(kind);
    if (IsMirror()) {
        sink.WriteU32(defectId);
        // Encode is const, so the flags are set on a copy; they must follow the data being sent,
        // not what the caller left in them.
        LoadEditDefectReply fields = defect;
        fields.withEntry = !fields.reportedBy.empty();
        fields.withEvent = false;
        fields.EncodeFields(sink);
        return;
    }
    sink.WriteString16(toDo, kReplyTextLimit);
    priority.Encode(sink);
    sink.WriteString16(date, kReplyTextLimit);
    sink.WriteU16(done);
    sink.WriteString16(neededBy, kReplyTextLimit);
    sink.WriteString16(versionNeeded, kReplyTextLimit);
    sink.WriteString16(description);
}

// Starts from a default object because only one body is read, and the other must not keep values
// from an earlier page.
bool ToDoPageReply::Decode(ByteSource& source) {
    *this = ToDoPageReply();
    if (!source.ReadU16(listPermissions) || !source.ReadU8(inUse) ||
        !source.ReadString16Cut(holder, kReplyTextLimit) || !source.ReadU16(kind)) {
        return false;
    }
    if (IsMirror()) return source.ReadU32(defectId) && defect.DecodeFields(source, true);
    return source.ReadString16Cut(toDo, kReplyTextLimit) && priority.Decode(source) &&
           source.ReadString16Cut(date, kReplyTextLimit) && source.ReadU16(done) &&
           source.ReadString16Cut(neededBy, kReplyTextLimit) &&
           source.ReadString16Cut(versionNeeded, kReplyTextLimit) &&
           source.ReadString16Cut(description, kString16Max);
}

}  // namespace wire

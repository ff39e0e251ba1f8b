/*
 * Writes and reads the reply that fills the group page and the two requests that change the
 * group's members. Encode and Decode of a type go through the same fields in the same order, and
 * that order is the layout, so a change to one has to be made in the other. Decode stops at the
 * first read that fails and then leaves the object partly filled.
 */
#include "wire/GroupMessages.h"

namespace wire {

void GroupPageReply::Encode(ByteSink& sink) const {
    sink.WriteU16(listPermissions);
    sink.WriteU8(inUse);
    sink.WriteString16(holder, kReplyTextLimit);
    sink.WriteString16(name, kReplyTextLimit);
    sink.WriteString16(description, kReplyTextLimit);
    available.Encode(sink);
    members.Encode(sink);
    sink.WriteU16(includeInPopups);
    sink.WriteU32(static_cast<uint32_t>(rights.size()));
    for (const Right& right : rights) {
        sink.WriteU32(right.right);
        sink.WriteU16(right.enabled);
    }
    sink.WriteU16(ownDefectsOnly);
    filter.Encode(sink);
    sink.WriteString16(notes, kReplyTextLimit);
}

bool GroupPageReply::Decode(ByteSource& source) {
    *this = GroupPageReply();
    if (!source.ReadU16(listPermissions) || !source.ReadU8(inUse) ||
        !source.ReadString16Cut(holder, kReplyTextLimit) || !source.ReadString16Cut(name, kReplyTextLimit) ||
        !source.ReadString16Cut(description, kReplyTextLimit) || !available.Decode(source) ||
        !members.Decode(source) || !source.ReadU16(includeInPopups)) {
        return false;
    }
    uint32_t count;
    if (!source.ReadU32(count)) return false;
    // A count of 68 is refused here, and 67 still has to pass CanHold at six bytes a right: four
    // for the number, two for the flag. Both tests come before resize, so a false count does not
    // reserve memory.
    if (count > kGroupPageRightLimit) return source.Refuse();
    if (!source.CanHold(count, 6)) return false;
    rights.resize(count);
    for (Right& right : rights) {
        if (!source.ReadU32(right.right) || !source.ReadU16(right.enabled)) return false;
    }
    return source.ReadU16(ownDefectsOnly) && filter.Decode(source) &&
           source.ReadString16Cut(notes, kReplyTextLimit);
}

void AddGroupMembersRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(cookie);
    // The limit itself is already too long, so the bound here is 4095.
    sink.WriteString16(userIds, kGroupMemberIdsLimit - 1);
}

bool AddGroupMembersRequest::Decode(ByteSource& source) {
    return source.ReadU32(cookie) && source.ReadString16(userIds, kGroupMemberIdsLimit);
}

void RemoveGroupMembersRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(cookie);
    sink.WriteString16(userIds, kGroupMemberIdsLimit - 1);
}

bool RemoveGroupMembersRequest::Decode(ByteSource& source) {
    return source.ReadU32(cookie) && source.ReadString16(userIds, kGroupMemberIdsLimit);
}

}  // namespace wire

// The user group page's reply and the two requests that move users into and out of the group a
// session is editing.
//
//   wire::AddGroupMembersRequest request{cookie, "12,15"};
//   wire::WriteRequest(sink, request);             // then the status byte, and nothing after it
//
//   wire::GroupPageReply page;                     // after LoadEditGroup's status 0
//   if (!page.Decode(source)) ...                  // a reply cut short reads as missing
//
// As in SessionMessages.h: a request is its fields after the command byte, a reply its fields after
// the status byte 0.
#pragma once

#include "wire/ByteStream.h"
#include "wire/SessionMessages.h"
#include "wire/WireFields.h"
#include "wire/WireProtocol.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wire {

// The id text of AddGroupMembers and RemoveGroupMembers: decimal user ids separated by ",",
// shorter than this.
inline constexpr size_t kGroupMemberIdsLimit = 4096;

// The most rights a group page reply carries: there are 67 in all, of which the page shows 66.
inline constexpr uint32_t kGroupPageRightLimit = 67;

// LoadAddGroup and LoadEditGroup's fields after the status byte: the record page header, then the
// group. Texts are read as the gateway reads them, cut to kReplyTextLimit.
struct GroupPageReply {
    struct Right {
        uint32_t right = 0;
        uint16_t enabled = 0;  // 1: the members hold it

        friend bool operator==(const Right&, const Right&) = default;
    };

    // The record page header: who may open which list, and who holds the group when it is in use.
    uint16_t listPermissions = 0;
    uint8_t inUse = 0;
    std::string holder;

    std::string name;             // NAME
    std::string description;      // DESC
    FlaggedOptionList available;  // AVAL: the people who are not members
    FlaggedOptionList members;    // INGP
    uint16_t includeInPopups = 0; // INCL
    std::vector<Right> rights;    // in the page's order; a count above kGroupPageRightLimit is refused
    uint16_t ownDefectsOnly = 0;  // DAUS
    OptionList filter;            // FILT: the defect-security filter
    std::string notes;            // NOTE

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const GroupPageReply&, const GroupPageReply&) = default;
};

// Appends users to the open group's member list. No reply fields.
struct AddGroupMembersRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::AddGroupMembers;

    uint32_t cookie = 0;
    std::string userIds;  // "12,15"; a text of kGroupMemberIdsLimit bytes or more is refused

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const AddGroupMembersRequest&, const AddGroupMembersRequest&) = default;
};

// Takes users out of the open group's member list. No reply fields.
struct RemoveGroupMembersRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::RemoveGroupMembers;

    uint32_t cookie = 0;
    std::string userIds;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const RemoveGroupMembersRequest&, const RemoveGroupMembersRequest&) = default;
};

}  // namespace wire

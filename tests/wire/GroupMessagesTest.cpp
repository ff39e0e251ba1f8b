/*
 * Checks the group page reply and the two requests that change a group's members. SamplePage feeds
 * the round trip, golden bytes pin the member requests, and the last two tests make the reader
 * refuse an id text or a list of rights that is too long.
 */
#include "wire/GroupMessages.h"

#include <gtest/gtest.h>

#include "tests/wire/MessageCases.h"

#include <string>
#include <vector>

namespace {

constexpr uint32_t kCookie = 0x0030ED76;

using wiretest::ExpectRoundTripAndCleanCuts;
using wiretest::MessageCase;
using wiretest::RequestBytes;

wire::GroupPageReply SamplePage() {
    wire::GroupPageReply page;
    page.listPermissions = 0xFF;
    page.inUse = 1;
    page.holder = "dave";
    page.name = "Staff";
    page.description = "Everyone";
    // The comma inside a name must survive, as names are entries of their own and not a joined
    // text.
    page.available.entries = {{2, 0, "alice"}, {7, 0, "Acme, Ann"}};
    page.members.entries = {{8, 0, "dave"}};
    page.includeInPopups = 1;
    // The rights are out of numeric order on purpose of the check: they must come back as they
    // were listed.
    page.rights = {{27, 1}, {1, 0}, {45, 1}};
    page.ownDefectsOnly = 0;
    page.filter.selectedId = 5;
    page.filter.entries = {{0, "Not Filtered"}, {5, "(private filter)"}};
    page.notes = "a\rb";
    return page;
}

TEST(WireGroupCommandsTest, EveryMessageDecodesWhatItEncodes) {
    ExpectRoundTripAndCleanCuts({
        MessageCase("group page", SamplePage()),
        MessageCase("empty group page", wire::GroupPageReply{}),
        MessageCase("AddGroupMembers", wire::AddGroupMembersRequest{kCookie, "12,15"}),
        MessageCase("RemoveGroupMembers", wire::RemoveGroupMembersRequest{kCookie, "99"}),
        MessageCase("AddGroupMembers 4095", wire::AddGroupMembersRequest{kCookie, std::string(4095, '1')}),
    });
}

TEST(WireGroupCommandsTest, GoldenAddGroupMembers) {
    const std::vector<uint8_t> bytes = {0xCB, 0x76, 0xED, 0x30, 0x00, 0x05, 0x00,
                                        0x31, 0x32, 0x2C, 0x31, 0x35};
    EXPECT_EQ(RequestBytes(wire::AddGroupMembersRequest{kCookie, "12,15"}), bytes);
    // The two requests differ in the command byte alone, so the remove bytes are the add bytes
    // with CC in front.
    std::vector<uint8_t> remove = bytes;
    remove[0] = 0xCC;
    EXPECT_EQ(RequestBytes(wire::RemoveGroupMembersRequest{kCookie, "12,15"}), remove);
}

TEST(WireGroupCommandsTest, IdTextOfTheLimitIsRefused) {
    for (const size_t n : {size_t{4095}, size_t{4096}}) {
        // Written field by field, with the text complete, so the refusal at 4096 can't come from
        // missing bytes. 4095 is the longest text that passes.
        wire::ByteSink sink;
        sink.WriteU32(kCookie);
        sink.WriteString16(std::string(n, '1'));
        wire::ByteSource source(sink.Bytes());
        wire::AddGroupMembersRequest request;
        EXPECT_EQ(request.Decode(source), n < 4096) << n;
        EXPECT_EQ(source.Refused(), n >= 4096) << n;
    }
}

TEST(WireGroupCommandsTest, RightsBeyondEveryRightAreRefused) {
    wire::GroupPageReply page;
    // Encode writes the 68 rights without complaint; it is the reader that enforces the limit.
    page.rights.assign(68, {1, 1});
    wire::ByteSink sink;
    page.Encode(sink);
    wire::ByteSource source(sink.Bytes());
    wire::GroupPageReply back;
    EXPECT_FALSE(back.Decode(source));
    EXPECT_TRUE(source.Refused());
}

}  // namespace

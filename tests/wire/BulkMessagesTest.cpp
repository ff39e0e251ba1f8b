/*
 * Pins the byte layout of the bulk record requests and the limits their decoders keep. After the
 * command byte come the cookie, a four-byte table code in the delete and duplicate requests, then
 * a 32-bit count and that many 32-bit ids, numbers low byte first. RequestBytes includes the
 * command byte, but Encode, Decode and DecodeHead work from the cookie onwards, so the refusal
 * inputs start there.
 */
#include "wire/BulkMessages.h"

#include <gtest/gtest.h>

#include "tests/wire/MessageCases.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// Its bytes differ from one another, so a wrong byte order would show: it travels as 76 ED 30 00.
constexpr uint32_t kCookie = 0x0030ED76;

using wiretest::ExpectRoundTripAndCleanCuts;
using wiretest::MessageCase;
using wiretest::RequestBytes;

TEST(WireBulkRequestTest, EveryRequestDecodesWhatItEncodes) {
    // An empty id list, a repeated id and id 0 must all survive the trip, as the codec neither
    // drops nor merges ids. The inner braces of the last two fill the part that holds cookie and
    // ids.
    ExpectRoundTripAndCleanCuts({
        MessageCase("DeleteRecords", wire::DeleteRecordsRequest{kCookie, wire::kDefectTableCode, {12, 15}}),
        MessageCase("DeleteRecords none", wire::DeleteRecordsRequest{kCookie, wire::WireFourCharCode("abcd"), {}}),
        MessageCase("DuplicateRecords", wire::DuplicateRecordsRequest{kCookie, wire::kGroupTableCode, {3}}),
        MessageCase("ChangeCustomerMark", wire::ChangeCustomerMarkRequest{kCookie, {4, 4, 0}}),
        MessageCase("MakeCustomersFromUsers", wire::MakeCustomersFromUsersRequest{{kCookie, {4}}}),
        MessageCase("MakeUsersFromCustomers", wire::MakeUsersFromCustomersRequest{{kCookie, {}}}),
    });
}

// Literal bytes catch a layout change made alike in Encode and Decode, which a round trip would
// pass.
TEST(WireBulkRequestTest, GoldenRequests) {
    // The gateway's confirmed delete of records "12,,15," from the defect list.
    const std::vector<uint8_t> remove = {0xCF, 0x76, 0xED, 0x30, 0x00, 0x74, 0x63, 0x66, 0x64, 0x02, 0x00,
                                         0x00, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x0F, 0x00, 0x00, 0x00};
    // Here 02 00 00 00 is the count, and 0C and 0F open the ids 12 and 15: 1 + 4 + 4 + 4 + 8 = 21
    // bytes.
    EXPECT_EQ(RequestBytes(wire::DeleteRecordsRequest{kCookie, wire::kDefectTableCode, {12, 15}}), remove);

    const std::vector<uint8_t> copy = {0xD0, 0x76, 0xED, 0x30, 0x00, 0x70, 0x72, 0x67, 0x75,
                                       0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00};
    EXPECT_EQ(RequestBytes(wire::DuplicateRecordsRequest{kCookie, wire::kGroupTableCode, {3}}), copy);

    // The two customer-mark requests differ only in their command byte, and carry no table code.
    const std::vector<uint8_t> toCustomers = {0xD1, 0x76, 0xED, 0x30, 0x00, 0x01, 0x00, 0x00, 0x00,
                                              0x04, 0x00, 0x00, 0x00};
    EXPECT_EQ(RequestBytes(wire::MakeCustomersFromUsersRequest{{kCookie, {4}}}), toCustomers);
    std::vector<uint8_t> toUsers = toCustomers;
    toUsers[0] = 0xD2;
    EXPECT_EQ(RequestBytes(wire::MakeUsersFromCustomersRequest{{kCookie, {4}}}), toUsers);
}

TEST(WireBulkRequestTest, TheCookieAloneComesBeforeTheSessionCheck) {
    const std::vector<uint8_t> bytes = RequestBytes(wire::DeleteRecordsRequest{kCookie, wire::kUserTableCode, {7}});
    // Skips the command byte and offers just the cookie's four bytes, so DecodeHead fails here if
    // it reads any further.
    wire::ByteSource head(bytes.data() + 1, 4);
    wire::DeleteRecordsRequest back;
    ASSERT_TRUE(back.DecodeHead(head));
    EXPECT_EQ(back.cookie, kCookie);
    EXPECT_EQ(head.Remaining(), 0u);
}

TEST(WireBulkRequestTest, CountsAboveTheMostAreRefusedAtOnce) {
    // A count with no id behind it: 65536 and 0xFFFFFFFF are refused, not waited for.
    const std::vector<uint8_t> withTable65536 = {0x76, 0xED, 0x30, 0x00, 0x74, 0x63, 0x66, 0x64,
                                                 0x00, 0x00, 0x01, 0x00};
    const std::vector<uint8_t> withTableAll = {0x76, 0xED, 0x30, 0x00, 0x74, 0x63, 0x66, 0x64,
                                               0xFF, 0xFF, 0xFF, 0xFF};
    const std::vector<uint8_t> noTable65536 = {0x76, 0xED, 0x30, 0x00, 0x00, 0x00, 0x01, 0x00};
    // Low byte first, FF FF 00 00 is 65535, one below the 00 00 01 00 used above.
    const std::vector<uint8_t> noTable65535 = {0x76, 0xED, 0x30, 0x00, 0xFF, 0xFF, 0x00, 0x00};
    struct Refusal {
        std::string name;
        std::vector<uint8_t> bytes;
        // Hides the request type, so one loop can run decoders of different classes.
        std::function<bool(wire::ByteSource&)> decode;
    };
    const std::vector<Refusal> refusals = {
        {"DeleteRecords 65536", withTable65536, [](wire::ByteSource& s) { return wire::DeleteRecordsRequest().Decode(s); }},
        {"DeleteRecords all", withTableAll, [](wire::ByteSource& s) { return wire::DeleteRecordsRequest().Decode(s); }},
        {"DuplicateRecords 65536", withTable65536,
         [](wire::ByteSource& s) { return wire::DuplicateRecordsRequest().Decode(s); }},
        {"ChangeCustomerMark 65536", noTable65536,
         [](wire::ByteSource& s) { return wire::ChangeCustomerMarkRequest().Decode(s); }},
    };
    for (const Refusal& r : refusals) {
        wire::ByteSource source(r.bytes);
        EXPECT_FALSE(r.decode(source)) << r.name;
        EXPECT_TRUE(source.Refused()) << r.name;
        EXPECT_FALSE(source.Missing()) << r.name;
    }

    // 65535 is the most: its ids are awaited, not refused.
    wire::ByteSource waiting(noTable65535);
    // Decode returns false here too, with 262140 bytes of ids still to come, so only the flags
    // tell waiting from refusal.
    EXPECT_FALSE(wire::ChangeCustomerMarkRequest().Decode(waiting));
    EXPECT_TRUE(waiting.Missing());
    EXPECT_FALSE(waiting.Refused());

    // The parentheses matter: braces would make a list of two ids instead of a full one of nines.
    const wire::DeleteRecordsRequest most{kCookie, wire::kTaskTableCode, std::vector<uint32_t>(wire::kMaxBulkRecords, 9)};
    wire::ByteSink sink;
    most.Encode(sink);
    wire::ByteSource source(sink.Bytes());
    wire::DeleteRecordsRequest back;
    EXPECT_TRUE(back.Decode(source));
    EXPECT_EQ(back, most);
}

}  // namespace

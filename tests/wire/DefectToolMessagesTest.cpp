/*
 * Checks the messages for numbering, renumbering, finding and merging defects. Round trips cover
 * the ordinary cases, and one golden array pins the renumber layout. The rest is about two kinds
 * of limit: a text that is too long is still read whole and then flagged through TooLong, while an
 * id count that is too high makes Decode refuse the message.
 */
#include "wire/DefectToolMessages.h"

#include <gtest/gtest.h>

#include "tests/wire/MessageCases.h"

#include <string>
#include <vector>

namespace {

constexpr uint32_t kCookie = 0x0030ED76;

using wiretest::ExpectRoundTripAndCleanCuts;
using wiretest::MessageCase;
using wiretest::RequestBytes;

TEST(WireDefectToolTest, EveryMessageDecodesWhatItEncodes) {
    ExpectRoundTripAndCleanCuts({
        MessageCase("LoadRenumberDefects", wire::LoadRenumberDefectsRequest{kCookie}),
        MessageCase("LoadRenumberDefects reply", wire::LoadRenumberDefectsReply{42, 0x1FF}),
        MessageCase("NumberDefects", wire::NumberDefectsRequest{kCookie, {7, 0, 7, 0xFFFFFFFF}}),
        MessageCase("NumberDefects no ids", wire::NumberDefectsRequest{kCookie, {}}),
        MessageCase("RenumberDefects", wire::RenumberDefectsRequest{kCookie, 100, "5,9,12"}),
        MessageCase("RenumberDefects empty", wire::RenumberDefectsRequest{kCookie, 0, ""}),
        MessageCase("FindDefects", wire::FindDefectsRequest{kCookie, wire::kFindInDescription, "crash"}),
        MessageCase("MergeDefects", wire::MergeDefectsRequest{kCookie, "12,7,30"}),
        // Texts at or above their limits still travel whole.
        MessageCase("RenumberDefects 2048", wire::RenumberDefectsRequest{kCookie, 1, std::string(2048, '1')}),
        MessageCase("FindDefects 256", wire::FindDefectsRequest{kCookie, 1, std::string(256, 'x')}),
    });
}

TEST(WireDefectToolTest, GoldenRenumber) {
    // Command byte, cookie, the start number 100 as 64 00 00 00, then the text length 6 and the
    // characters of "5,9,12".
    const std::vector<uint8_t> bytes = {0x6C, 0x76, 0xED, 0x30, 0x00, 0x64, 0x00, 0x00, 0x00,
                                        0x06, 0x00, 0x35, 0x2C, 0x39, 0x2C, 0x31, 0x32};
    EXPECT_EQ(RequestBytes(wire::RenumberDefectsRequest{kCookie, 100, "5,9,12"}), bytes);
}

template <typename Request>
bool DecodesBackFlagged(const Request& request) {
    // The source starts behind the command byte, because Decode expects the cookie first. The flag
    // is taken from the decoded copy, after checks that the text arrived whole and nothing was
    // left over.
    const std::vector<uint8_t> bytes = RequestBytes(request);
    wire::ByteSource source(bytes.data() + 1, bytes.size() - 1);
    Request back;
    EXPECT_TRUE(back.Decode(source));
    EXPECT_EQ(source.Remaining(), 0u);
    EXPECT_EQ(back, request);
    return back.TooLong();
}

TEST(WireDefectToolTest, TextsAtTheirLimitAreReadWholeAndFlagged) {
    // The flag starts at the limit itself: 2047 characters pass and 2048 are flagged. 0xFFFF is
    // the longest text a 2 byte length can state.
    for (size_t n : {size_t{0}, size_t{2047}, size_t{2048}, size_t{0xFFFF}}) {
        const bool over = n >= 2048;
        EXPECT_EQ(DecodesBackFlagged(wire::RenumberDefectsRequest{kCookie, 1, std::string(n, '1')}), over) << n;
        EXPECT_EQ(DecodesBackFlagged(wire::MergeDefectsRequest{kCookie, std::string(n, '1')}), over) << n;
    }
    for (size_t n : {size_t{0}, size_t{255}, size_t{256}, size_t{0xFFFF}}) {
        EXPECT_EQ(DecodesBackFlagged(wire::FindDefectsRequest{kCookie, 1, std::string(n, 'x')}), n >= 256) << n;
    }
}

TEST(WireDefectToolTest, CountAboveTheMostIsRefusedAtOnce) {
    // A count of 65536 ids with nothing behind it: refused, not waited for.
    const std::vector<uint8_t> tooMany = {0x76, 0xED, 0x30, 0x00, 0x00, 0x00, 0x01, 0x00};
    wire::ByteSource source(tooMany);
    EXPECT_FALSE(wire::NumberDefectsRequest().Decode(source));
    EXPECT_TRUE(source.Refused());
    EXPECT_FALSE(source.Missing());

    // The head alone is the cookie: the session is checked before the count is read.
    wire::ByteSource head(tooMany.data(), 4);
    wire::NumberDefectsRequest request;
    EXPECT_TRUE(request.DecodeHead(head));
    EXPECT_EQ(request.cookie, kCookie);

    // The highest allowed count has to decode, and since 65536 is refused above, kMaxNumberRecords
    // must stay below that.
    const wire::NumberDefectsRequest most{kCookie, std::vector<uint32_t>(wire::kMaxNumberRecords, 7)};
    wire::ByteSink sink;
    most.Encode(sink);
    wire::ByteSource mostSource(sink.Bytes());
    wire::NumberDefectsRequest back;
    EXPECT_TRUE(back.Decode(mostSource));
    EXPECT_EQ(back, most);
}

}  // namespace

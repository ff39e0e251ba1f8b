/*
 * Pins the byte form of the bug report request: a record of tagged text fields between two
 * four-byte markers, sent after a command code. Report() builds the requests, which are encoded,
 * compared with bytes written by hand and decoded back. The last two tests start from raw bytes
 * and check what Decode does with an overlong length and with an absent marker.
 */
#include "wire/ReportBugMessages.h"

#include <gtest/gtest.h>

#include "tests/wire/MessageCases.h"
#include "wire/SessionMessages.h"

#include <string>
#include <vector>

namespace {

using wiretest::ExpectRoundTripAndCleanCuts;
using wiretest::MessageCase;

// Takes the fields by value so that a braced list can be moved into the record; their order is the
// order on the wire.
wire::ReportBugRequest Report(std::vector<wire::TaggedRecord::Field> fields) {
    wire::ReportBugRequest request;
    request.record.fields = std::move(fields);
    return request;
}

TEST(WireReportBugTest, RequestDecodesWhatItEncodes) {
    ExpectRoundTripAndCleanCuts({
        MessageCase("ReportBug", Report({{wire::WireFourCharCode("SUMM"), "s"},
                                         {wire::WireFourCharCode("DESC"), "line\r\nline"}})),
        MessageCase("ReportBug no fields", Report({})),
        MessageCase("ReportBug empty value", Report({{wire::WireFourCharCode("EMAL"), ""}})),
    });
}

// The form's fields as the gateway sends them, with no cookie in front.
TEST(WireReportBugTest, GoldenRequest) {
    // After the command code 0x70 and the opening marker, a field is a four-byte tag, a two-byte
    // length with its low byte first, and the bare text. DESC has length 3 for x, CR, y: the
    // carriage return travels unchanged.
    const std::vector<uint8_t> expected = {0x70, 0x2A, 0x2A, 0x2A, 0x2A, 0x53, 0x55, 0x4D, 0x4D, 0x01, 0x00, 0x73,
                                           0x44, 0x45, 0x53, 0x43, 0x03, 0x00, 0x78, 0x0D, 0x79, 0x45, 0x4D, 0x41,
                                           0x4C, 0x03, 0x00, 0x61, 0x40, 0x62, 0x2A, 0x2A, 0x2A, 0x2A};
    wire::ByteSink sink;
    wire::WriteRequest(sink, Report({{wire::WireFourCharCode("SUMM"), "s"},
                                     {wire::WireFourCharCode("DESC"), "x\ry"},
                                     {wire::WireFourCharCode("EMAL"), "a@b"}}));
    EXPECT_EQ(sink.Bytes(), expected);

    // Decode expects the body alone, so the command code is skipped.
    wire::ByteSource source(expected.data() + 1, expected.size() - 1);
    wire::ReportBugRequest back;
    ASSERT_TRUE(back.Decode(source));
    ASSERT_EQ(back.record.fields.size(), 3u);
    EXPECT_EQ(back.record.fields[1].value, "x\ry");
}

TEST(WireReportBugTest, LongestValueTravelsWhole) {
    const wire::ReportBugRequest longest =
        Report({{wire::WireFourCharCode("ADHW"), std::string(wire::kTaggedValueLimit, 'h')}});
    wire::ByteSink sink;
    longest.Encode(sink);
    wire::ByteSource source(sink.Bytes());
    wire::ReportBugRequest back;
    ASSERT_TRUE(back.Decode(source));
    EXPECT_EQ(back, longest);
}

TEST(WireReportBugTest, ValueOfTheSignedLimitIsRefused) {
    // The length is 0x8000, one past the largest signed 16-bit value. No value bytes follow, so
    // Refused shows that the length is judged before its text is awaited.
    std::vector<uint8_t> bytes = {0x2A, 0x2A, 0x2A, 0x2A, 'A', 'D', 'H', 'W', 0x00, 0x80};
    wire::ByteSource source(bytes);
    wire::ReportBugRequest request;
    EXPECT_FALSE(request.Decode(source));
    EXPECT_TRUE(source.Refused());
}

// Four bytes that are no marker are the whole record: nothing after them is read as a field.
TEST(WireReportBugTest, RecordWithoutMarkerCarriesNoField) {
    const std::vector<uint8_t> bytes = {'S', 'U', 'M', 'M', 0x01, 0x00, 's'};
    wire::ByteSource source(bytes);
    wire::ReportBugRequest request;
    ASSERT_TRUE(request.Decode(source));
    EXPECT_FALSE(request.record.opened);
    EXPECT_TRUE(request.record.fields.empty());
    EXPECT_EQ(source.Consumed(), 4u);
}

}  // namespace

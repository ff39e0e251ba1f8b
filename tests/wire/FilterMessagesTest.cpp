/*
 * Checks the requests that load, update and add a filter, first by round trips and cut messages,
 * then against exact bytes. The exact bytes matter most for the restriction, a 4 byte number whose
 * place differs between requests, which a round trip alone would not notice. Bytes encodes the
 * fields without a command byte, so the arrays start at the cookie.
 */
#include "wire/FilterMessages.h"

#include <gtest/gtest.h>

#include "tests/wire/MessageCases.h"

#include <string>
#include <vector>

namespace {

constexpr uint32_t kCookie = 0x0030ED76;

using wiretest::Bytes;
using wiretest::ExpectRoundTripAndCleanCuts;
using wiretest::MessageCase;

// The empty DESC shows that a field with no text still travels and is not dropped.
wire::TaggedRecord Named(const char* name) {
    wire::TaggedRecord record;
    record.fields = {{wire::WireFourCharCode("NAME"), name}, {wire::WireFourCharCode("DESC"), ""}};
    return record;
}

TEST(WireFilterRequestTest, EveryRequestRoundTripsAndACutOneIsMissingAField) {
    ExpectRoundTripAndCleanCuts({
        MessageCase("Load new", wire::LoadFilterRequest{kCookie, 0, wire::kRecordModeAdd, 1}),
        MessageCase("Load stored", wire::LoadFilterRequest{kCookie, 4, wire::kRecordModeEdit, 16}),
        MessageCase("UpdateFilter", wire::UpdateFilterRequest{kCookie, 4, 9, 1, Named("Open")}),
        MessageCase("UpdateFilter empty", wire::UpdateFilterRequest{kCookie, 0, 1, 0, {}}),
        MessageCase("AddFilter", wire::AddFilterRequest{kCookie, 1, Named("Mine")}),
    });
}

// The bytes kncgi sends when a page of filter 4 showing restriction 9 switches to 16: the
// restriction travels after the mode in the load, before it in the update.
TEST(WireFilterRequestTest, TheRestrictionSitsWhereEachRequestPutsIt) {
    EXPECT_EQ(Bytes(wire::LoadFilterRequest{kCookie, 4, 1, 16}),
              (std::vector<uint8_t>{0x76, 0xED, 0x30, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x10,
                                    0x00, 0x00, 0x00}));
    // A record with one field keeps the array short: 2A four times, NAME, the length 04 00,
    // "Open", and 2A four times again.
    wire::TaggedRecord name;
    name.fields = {{wire::WireFourCharCode("NAME"), "Open"}};
    EXPECT_EQ(Bytes(wire::UpdateFilterRequest{kCookie, 4, 9, 1, name}),
              (std::vector<uint8_t>{0x76, 0xED, 0x30, 0x00, 0x04, 0x00, 0x00, 0x00, 0x09, 0x00,
                                    0x00, 0x00, 0x01, 0x2A, 0x2A, 0x2A, 0x2A, 0x4E, 0x41, 0x4D,
                                    0x45, 0x04, 0x00, 0x4F, 0x70, 0x65, 0x6E, 0x2A, 0x2A, 0x2A,
                                    0x2A}));
    // An empty record is still its opening and closing marks, eight 2A bytes in a row.
    EXPECT_EQ(Bytes(wire::AddFilterRequest{kCookie, 1, {}}),
              (std::vector<uint8_t>{0x76, 0xED, 0x30, 0x00, 0x01, 0x00, 0x00, 0x00, 0x2A, 0x2A,
                                    0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A}));
}

}  // namespace

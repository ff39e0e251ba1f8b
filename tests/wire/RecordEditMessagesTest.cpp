/*
 * Checks the requests that load, save, update and add records of several tables. The update
 * request has two layouts, chosen by its table code: for defects it holds a 4 byte reportedBy
 * index before the form page, for users it does not. The tests compare both layouts and check what
 * a head decoder leaves behind.
 */
#include "wire/RecordEditMessages.h"

#include <gtest/gtest.h>

#include "tests/wire/MessageCases.h"

#include <string>
#include <vector>

namespace {

constexpr uint32_t kCookie = 0x0030ED76;

using wiretest::Bytes;
using wiretest::ExpectRoundTripAndCleanCuts;
using wiretest::MessageCase;

wire::TaggedRecord Mlas() {
    wire::TaggedRecord record;
    record.fields = {{wire::WireFourCharCode("MLAS"), "1"}};
    return record;
}

TEST(WireRecordEditRequestTest, EveryRequestRoundTripsAndACutOneIsMissingAField) {
    // reportedBy must be 0 here: it does not travel for users, so another value would not come
    // back.
    wire::UpdateRecordRequest user{kCookie, 7, 1, wire::kUserTableCode, 0, 2, Mlas()};
    wire::UpdateRecordRequest defect{kCookie, 7, 1, wire::kDefectTableCode, 3, 2, Mlas()};
    ExpectRoundTripAndCleanCuts({
        MessageCase("Load", wire::RecordEditRequest{kCookie, 0, wire::kRecordModeAdd}),
        MessageCase("Save", wire::RecordEditRequest{kCookie, 7, wire::kRecordModeView}),
        MessageCase("UpdateRecord user", user),
        MessageCase("UpdateRecord dfct", defect),
        MessageCase("AddCust", wire::AddRecordRequest{kCookie, Mlas()}),
        MessageCase("AddCust empty", wire::AddRecordRequest{kCookie, {}}),
    });
}

// The bytes kncgi sends for a user page's CPU tab.
TEST(WireRecordEditRequestTest, UpdateRecordCarriesTheEntryIndexOnlyForDefects) {
    // The code 'user' travels low byte first, as 72 65 73 75, with the form page 02 00 straight
    // after it.
    const wire::UpdateRecordRequest user{kCookie, 7, 1, wire::kUserTableCode, 0, 2, Mlas()};
    EXPECT_EQ(Bytes(user),
              (std::vector<uint8_t>{0x76, 0xED, 0x30, 0x00, 0x07, 0x00, 0x00, 0x00, 0x01, 0x72, 0x65,
                                    0x73, 0x75, 0x02, 0x00, 0x2A, 0x2A, 0x2A, 0x2A, 0x4D, 0x4C, 0x41,
                                    0x53, 0x01, 0x00, 0x31, 0x2A, 0x2A, 0x2A, 0x2A}));
    wire::UpdateRecordRequest defect = user;
    defect.table = wire::kDefectTableCode;
    defect.reportedBy = 3;
    EXPECT_EQ(Bytes(defect).size(), Bytes(user).size() + 4);
    // A head read for 'user' stops at the form page, whatever follows.
    const std::vector<uint8_t> bytes = Bytes(user);
    // The 15 bytes are cookie 4, id 4, mode 1, table code 4 and form page 2.
    wire::ByteSource head(bytes.data(), 15);
    wire::UpdateRecordRequest back;
    // A stale 9 shows that DecodeHead resets the index to 0 when the table has none, so a reused
    // request can't keep an old one.
    back.reportedBy = 9;
    ASSERT_TRUE(back.DecodeHead(head));
    EXPECT_EQ(back.reportedBy, 0u);
    EXPECT_EQ(back.formPage, 2);
}

}  // namespace

/*
 * Checks the report commands and their replies, both by encoding and decoding them again and
 * against hand-written bytes. Header() fills the part common to the sample pages, and
 * DistributionPage() and EveryPage() add the block that goes with the report type: tabular, detail
 * or list. The golden tests fix field order and widths, which a round trip alone can't prove,
 * since encoder and decoder could share the same mistake. The last test sends values beyond the
 * limits and expects a refusal before the promised data is there.
 */
#include "wire/ReportMessages.h"

#include <gtest/gtest.h>

#include "tests/wire/MessageCases.h"

#include <string>
#include <vector>

namespace {

constexpr uint32_t kCookie = 0x0030ED76;

using wiretest::Bytes;
using wiretest::ExpectRoundTripAndCleanCuts;
using wiretest::MessageCase;
using wiretest::RequestBytes;

// Numbers the entries from 1 in the order of the texts, so Options(2, {"Status", "Type"}) selects
// Type. A selected id of 0 matches no entry made here.
wire::OptionList Options(uint32_t selected, std::vector<std::string> texts) {
    wire::OptionList list;
    list.selectedId = selected;
    uint32_t id = 0;
    for (std::string& text : texts) list.entries.push_back({++id, std::move(text)});
    return list;
}

wire::ReportPageReply Header(uint16_t type) {
    wire::ReportPageReply page;
    page.listPermissions = 0x7F;
    page.reportType = type;
    page.name = "By type";
    page.share = wire::kShareOwnShared;
    page.title = "<b>Types</b>";
    return page;
}

wire::ReportPageReply DistributionPage() {
    wire::ReportPageReply page = Header(wire::kDistributionReport);
    page.tabular.reportOn = 2;
    page.tabular.statuses = Options(1, {"Open", "Assigned"});
    page.tabular.breakdown = Options(2, {"Status", "Type"});
    page.tabular.field = Options(1, {"Type"});
    page.tabular.periodStart = "1/2/2001";
    page.tabular.totals = 1;
    return page;
}

// Covers the four report types. Detail and list reports appear twice, once with defects set and a
// filter filled in, and once about users without them.
std::vector<wire::ReportPageReply> EveryPage() {
    wire::ReportPageReply detailDefects = Header(wire::kDetailReport);
    detailDefects.detail.subject = Options(1, {"Defects", "Users"});
    detailDefects.detail.defects = 1;
    detailDefects.detail.filter = Options(0, {"Not Filtered"});
    detailDefects.detail.pageBreak = 1;
    wire::ReportPageReply detailUsers = Header(wire::kDetailReport);
    detailUsers.inUse = 1;
    detailUsers.holder = "bob";
    detailUsers.share = wire::kShareNotOwner;
    detailUsers.detail.subject = Options(2, {"Defects", "Users"});
    detailUsers.detail.allItems = 0;
    detailUsers.detail.kindText = "Users";
    // One entry has 1 and the other 0 in the middle member, so both values go through the round
    // trip.
    detailUsers.detail.items.entries = {{3, 1, "alice"}, {4, 0, "bob"}};
    wire::ReportPageReply list = Header(wire::kListReport);
    list.list.subject = Options(2, {"Defects", "Users"});
    list.list.gridLines = 1;
    list.list.available.entries = {{1, 0, "Name"}, {8, 0, "e-mail Type"}};
    // The same two columns as above in the other order: the position in the chosen list carries
    // meaning and must survive, whatever the ids are.
    list.list.chosen.entries = {{8, 0, "e-mail Type"}, {1, 0, "Name"}};
    // The copy is taken after the list block is filled, so the two list pages differ only in the
    // defects flag and the filter.
    wire::ReportPageReply listDefects = list;
    listDefects.list.defects = 1;
    listDefects.list.filter = Options(4, {"Not Filtered", "Mine"});
    wire::ReportPageReply trend = Header(wire::kTrendReport);
    trend.share = wire::kShareOwnPrivate;
    trend.tabular.statuses = Options(1, {"Open"});
    trend.tabular.breakdown = Options(1, {"Type"});
    trend.tabular.period = Options(3, {"Days", "Weeks", "Months"});
    trend.tabular.periodEnd = "3/1/2001";
    return {detailDefects, detailUsers, DistributionPage(), list, listDefects, trend};
}

TEST(WireReportCommandsTest, EveryMessageRoundTripsAndACutOneIsMissingAField) {
    wire::TaggedRecord named;
    named.fields = {{wire::WireFourCharCode("NAME"), "Mine"}, {wire::WireFourCharCode("RPON"), "2"}};
    // Where a message holds a count, a record or a text, an empty form stands beside the filled
    // one: no fields to update, no ids to run, no HTML.
    std::vector<wiretest::Case> cases = {
        MessageCase("Load new", wire::LoadReportRequest{kCookie, 0, wire::kRecordModeAdd, 2}),
        MessageCase("Load stored", wire::LoadReportRequest{kCookie, 7, wire::kRecordModeView, 1}),
        MessageCase("Update", wire::UpdateReportRequest{kCookie, 7, 2, 1, named}),
        MessageCase("Update empty", wire::UpdateReportRequest{kCookie, 0, 4, 0, {}}),
        MessageCase("Run", wire::RunReportRequest{kCookie, {1, 0, 1}}),
        MessageCase("Run none", wire::RunReportRequest{kCookie, {}}),
        MessageCase("Run reply", wire::RunReportReply{0x7F, "<p>%COOK%</p>"}),
        MessageCase("Run reply empty", wire::RunReportReply{0x01, ""}),
        MessageCase("Clear", wire::ClearReportSelectionRequest{kCookie}),
        MessageCase("Item", wire::ReportItemRequest{kCookie, 3, 8}),
    };
    for (const wire::ReportPageReply& page : EveryPage()) {
        cases.push_back(MessageCase("page of type " + std::to_string(page.reportType), page));
    }
    ExpectRoundTripAndCleanCuts(cases);
}

// RequestBytes puts the command code in front, while Bytes gives the message alone. An update with
// no fields still ends in eight 0x2A bytes, the opening and the closing marker of its empty
// record.
TEST(WireReportCommandsTest, GoldenRequests) {
    // After the code 0x6F and the cookie come a four-byte count of 3 and three four-byte ids; the
    // id 0 is sent like the others.
    EXPECT_EQ(RequestBytes(wire::RunReportRequest{kCookie, {1, 0, 1}}),
              (std::vector<uint8_t>{0x6F, 0x76, 0xED, 0x30, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01,
                                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
                                    0x00}));
    // Four bytes of cookie, four of id, one of mode and two of type: eleven in all.
    EXPECT_EQ(Bytes(wire::LoadReportRequest{kCookie, 0, 0, 2}),
              (std::vector<uint8_t>{0x76, 0xED, 0x30, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02,
                                    0x00}));
    // The report type sits before the mode in an update, after it in a load.
    EXPECT_EQ(RequestBytes(wire::UpdateReportRequest{kCookie, 5, 2, 1, {}}),
              (std::vector<uint8_t>{0x62, 0x76, 0xED, 0x30, 0x00, 0x05, 0x00, 0x00, 0x00, 0x02,
                                    0x00, 0x01, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A}));
    EXPECT_EQ(RequestBytes(wire::ClearReportSelectionRequest{kCookie}),
              (std::vector<uint8_t>{0xC8, 0x76, 0xED, 0x30, 0x00}));
    // The two numbers differ in width: 3 goes as two bytes, 8 as four.
    EXPECT_EQ(Bytes(wire::ReportItemRequest{kCookie, 3, 8}),
              (std::vector<uint8_t>{0x76, 0xED, 0x30, 0x00, 0x03, 0x00, 0x08, 0x00, 0x00, 0x00}));
}

TEST(WireReportCommandsTest, GoldenDistributionPage) {
    wire::ReportPageReply page;
    page.reportType = wire::kDistributionReport;
    page.tabular.reportOn = 1;
    page.tabular.statuses = Options(1, {"Open"});
    page.tabular.breakdown = Options(1, {"Status"});
    page.tabular.field = Options(1, {"Type"});
    page.tabular.totals = 1;
    // Text inside an option entry has a one-byte length, as in 0x04 before Open, while the page's
    // own texts have a two-byte length, so an empty name or title still takes two bytes. Apart
    // from the type and the tabular block the page is at its defaults, and the default share goes
    // out as 1, 0.
    const std::vector<uint8_t> expected = {
        0x00, 0x00, 0x00, 0x00, 0x00,                    // header: mask, not in use, no holder
        0x02, 0x00, 0x00, 0x00,                          // type 2, no name
        0x01, 0x00, 0x00, 0x00,                          // own, not private; no title
        0x01, 0x00,                                      // RPON
        0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // statuses: one, selected 1
        0x01, 0x00, 0x00, 0x00, 0x04, 'O', 'p', 'e', 'n',
        0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // breakdown
        0x01, 0x00, 0x00, 0x00, 0x06, 'S', 't', 'a', 't', 'u', 's',
        0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // field
        0x01, 0x00, 0x00, 0x00, 0x04, 'T', 'y', 'p', 'e',
        0x00, 0x00, 0x00, 0x00,                          // two empty dates
        0x01, 0x00,                                      // totals
    };
    EXPECT_EQ(Bytes(page), expected);
}

TEST(WireReportCommandsTest, GoldenRunReply) {
    // The mask goes low byte first, and the HTML has a four-byte length, so a report may be longer
    // than 65535 bytes.
    EXPECT_EQ(Bytes(wire::RunReportReply{0x0102, "<p>"}),
              (std::vector<uint8_t>{0x02, 0x01, 0x03, 0x00, 0x00, 0x00, '<', 'p', '>'}));
}

TEST(WireReportCommandsTest, LimitsAreRefusedBeforeTheirBytesArrive) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // A plain function pointer is enough because the three lambdas below capture nothing.
        bool (*decode)(wire::ByteSource&);
    };
    auto run = [](wire::ByteSource& source) {
        wire::RunReportRequest request;
        return request.Decode(source);
    };
    auto reply = [](wire::ByteSource& source) {
        wire::RunReportReply message;
        return message.Decode(source);
    };
    auto page = [](wire::ByteSource& source) {
        wire::ReportPageReply message;
        return message.Decode(source);
    };
    // Each input ends right after the value that is judged, so a decoder that went on to wait for
    // data would report Missing instead of Refused. 0x65 is 101 ids, and 0x04000001 is 64 MiB plus
    // one byte. The report type stands after two bytes of mask, the in-use byte and the two-byte
    // length of an empty holder.
    const Case cases[] = {
        {"101 ids", {0x76, 0xED, 0x30, 0x00, 0x65, 0x00, 0x00, 0x00}, run},
        {"HTML over 64 MiB", {0x00, 0x00, 0x01, 0x00, 0x00, 0x04}, reply},
        {"report type 5", {0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00}, page},
        {"report type 0", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, page},
    };
    for (const Case& c : cases) {
        wire::ByteSource source(c.bytes);
        EXPECT_FALSE(c.decode(source)) << c.name;
        EXPECT_TRUE(source.Refused()) << c.name;
    }
    // 100 ids are fine.
    wire::RunReportRequest hundred{kCookie, std::vector<uint32_t>(100, 1)};
    // The limit includes 100 itself. The message is 4 bytes of cookie, 4 of count and 400 of ids,
    // 408 in all.
    const std::vector<uint8_t> bytes = Bytes(hundred);
    wire::ByteSource source(bytes);
    wire::RunReportRequest back;
    EXPECT_TRUE(back.Decode(source));
    EXPECT_EQ(back, hundred);
}

}  // namespace

/*
 * Checks the replies that fill the user, customer and test configuration pages. Person and
 * Configuration build the parts that the pages share, and User and Customer add what is their own.
 * Round trips cover filled and nearly empty pages; the other tests pin one exact layout, the
 * cutting of long texts and the handling of a false history count.
 */
#include "wire/RecordPageMessages.h"

#include <gtest/gtest.h>

#include "tests/wire/MessageCases.h"

#include <string>
#include <vector>

namespace {

using wiretest::ExpectRoundTripAndCleanCuts;
using wiretest::MessageCase;

wire::OptionList Options(uint32_t selected, std::vector<wire::OptionList::Entry> entries) {
    wire::OptionList list;
    list.selectedId = selected;
    list.entries = std::move(entries);
    return list;
}

wire::ConfigurationFields Configuration() {
    wire::ConfigurationFields c;
    c.model = "Tower";
    c.osType = "Linux";
    c.diskSize = "2 TB";
    c.multipleMonitors = 1;
    c.hasModem = 1;
    c.modemModel = "56k";
    c.hasScanner = 1;
    c.otherHardware = "a\rb";
    return c;
}

wire::PersonFields Person() {
    wire::PersonFields p;
    p.firstName = "Ann";
    p.lastName = "Acme";
    p.group = Options(0, {{0, "&lt;not set&gt;"}, {4, "Leads"}});
    p.phoneType1 = Options(1, {{1, "Work"}, {2, "Fax"}});
    p.phone1 = "555";
    p.phoneType2 = Options(2, {{1, "Work"}, {2, "Fax"}});
    p.emailType = Options(1, {{1, "Internet"}});
    p.email = "ann@example.com";
    return p;
}

wire::UserPageReply User() {
    wire::UserPageReply reply;
    reply.listPermissions = 0xFF;
    reply.person = Person();
    reply.notification = 0x9;
    reply.filter = Options(2, {{0, "Not Filtered"}, {2, "(private filter)"}});
    reply.configuration = Configuration();
    // 3000 bytes are more than the other texts may keep, so this round trip also shows that the
    // note is not cut like them.
    reply.note = std::string(3000, 'n');
    reply.statistics = {"Never", "3 (42%)", "0 (0%)", "0 (0%)", "0 (0%)", "0 (0%)", "0 (0%)", "Never",
                        " 0.00 hrs"};
    return reply;
}

wire::CustomerPageReply Customer() {
    wire::CustomerPageReply reply;
    reply.inUse = 1;
    reply.holder = "dave";
    reply.person = Person();
    reply.company = "Acme";
    reply.betaSite = 1;
    reply.address = "1 Road\rTown";
    reply.configuration = Configuration();
    reply.reportedText = "2 (4%)";
    reply.lastReported = "01/02/2026";
    // Each row is five texts, and both rows have an empty one to show that it keeps its place.
    reply.history = {{"5", "01/02/2026", "Crash 5", "", "Open"}, {"9", "", "Slow 9", "R-1", "Fixed"}};
    return reply;
}

TEST(WireRecordPageRepliesTest, EveryReplyDecodesWhatItEncodes) {
    wire::CustomerPageReply noHistory = Customer();
    noHistory.history.clear();
    wire::TestConfigPageReply lab;
    lab.listPermissions = 0xFF;
    lab.name = "Lab";
    lab.configuration.multipleMonitors = 1;
    wire::TestConfigPageReply full = lab;
    full.configuration = Configuration();
    ExpectRoundTripAndCleanCuts({
        MessageCase("user", User()),
        MessageCase("new user", wire::UserPageReply{.statistics = std::vector<std::string>(9)}),
        MessageCase("customer", Customer()),
        MessageCase("customer without history", noHistory),
        MessageCase("test configuration", lab),
        MessageCase("test configuration with devices", full),
    });
}

TEST(WireRecordPageRepliesTest, GoldenTestConfiguration) {
    wire::TestConfigPageReply lab;
    lab.listPermissions = 0xFF;
    lab.name = "Lab";
    lab.configuration.multipleMonitors = 1;
    // The permissions FF 00, three zero bytes, then the name as length 03 00 and "Lab". Unset
    // fields are not left out but travel as zeros, which is why runs of 22 and 18 zeros surround
    // the multipleMonitors value.
    std::vector<uint8_t> golden = {0xFF, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x4C, 0x61, 0x62};
    golden.insert(golden.end(), 22, 0x00);
    golden.insert(golden.end(), {0x01, 0x00});
    golden.insert(golden.end(), 18, 0x00);
    wire::ByteSink sink;
    lab.Encode(sink);
    EXPECT_EQ(sink.Bytes(), golden);
}

// A person's note travels whole up to what a person keeps; every other text is cut at a character
// boundary where the gateway's buffers end.
TEST(WireRecordPageRepliesTest, NotesTravelWholeOtherTextsAreCut) {
    wire::UserPageReply reply = User();
    reply.note = std::string(wire::kPersonNoteLimit, 'n');
    // Keeping the first byte of the last character would leave broken UTF-8, so both its bytes go
    // and 2046 remain.
    reply.person.firstName = std::string(2046, 'a') + "\xC3\xA9";  // 2048 bytes, the last two one character
    wire::ByteSink sink;
    reply.Encode(sink);
    wire::ByteSource source(sink.Bytes());
    wire::UserPageReply back;
    ASSERT_TRUE(back.Decode(source));
    EXPECT_EQ(source.Remaining(), 0u);
    EXPECT_EQ(back.note.size(), wire::kPersonNoteLimit);
    EXPECT_EQ(back.person.firstName, std::string(2046, 'a'));
}

TEST(WireRecordPageRepliesTest, AHistoryCountBeyondTheBytesIsMissingNotReserved) {
    wire::CustomerPageReply reply = Customer();
    // With no rows, the reply ends in the 4 byte history count, so the count can be replaced at
    // the end of the bytes.
    reply.history.clear();
    wire::ByteSink sink;
    reply.Encode(sink);
    std::vector<uint8_t> bytes = sink.Take();
    bytes.resize(bytes.size() - 4);
    // Low byte first this is 0x7FFFFFFF, over two billion rows with nothing behind them. Decode
    // must report missing bytes and not try to reserve that much memory.
    for (uint8_t b : {0xFF, 0xFF, 0xFF, 0x7F}) bytes.push_back(b);
    wire::ByteSource source(bytes);
    wire::CustomerPageReply back;
    EXPECT_FALSE(back.Decode(source));
    EXPECT_TRUE(source.Missing());
}

}  // namespace

/*
 * Checks the bytes of defect requests and replies in three ways: round trips through
 * ExpectRoundTripAndCleanCuts, golden arrays that pin field order and widths, and hand built
 * inputs that must fail in a given way. Small builders make the messages, and MessageCase encodes
 * each one and compares it with what a default constructed copy decodes. The golden arrays catch
 * what a round trip can't, since an encoder and decoder changed alike still agree. Where a layout
 * depends on something the bytes do not carry, the reader must be told before Decode runs.
 */
#include "wire/DefectMessages.h"

#include <gtest/gtest.h>

#include "tests/wire/MessageCases.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// Travels low byte first, as 76 ED 30 00, which is how it appears in the byte arrays below.
constexpr uint32_t kCookie = 0x0030ED76;

using wiretest::Case;
using wiretest::ExpectRoundTripAndCleanCuts;
using wiretest::MessageCase;
using wiretest::RequestBytes;

wire::TaggedRecord Record(std::vector<wire::TaggedRecord::Field> fields) {
    wire::TaggedRecord record;
    record.fields = std::move(fields);
    return record;
}

wire::OptionList ResolutionList(uint32_t selected) {
    return {selected, {{0, "&lt;not set&gt;"}, {4, "Fixed"}, {5, "Won't fix"}}};
}

// Fills the shared fields, then those the given type has of its own. A type that reaches default
// keeps the shared ones alone, which TypesWithoutOwnFieldsEndAtTheNotes relies on. A field set
// here but not sent for its type would be absent from the decoded copy.
wire::DefectEventFields EventOf(uint16_t type) {
    wire::DefectEventFields fields;
    fields.eventType = type;
    fields.user = {2, {{1, "Alice Admin"}, {2, "Bob Builder"}}};
    fields.date = "12/12/2026";
    fields.notes = "line one\rline two";
    switch (type) {
        case wire::kEventFix:
            fields.fixVersion = "2.1";
            fields.resolution = ResolutionList(4);
            fields.fixHours = " 2.50";
            // The two flags differ so that a decoder that swapped them would fail the comparison.
            fields.affectsDocumentation = 1;
            fields.affectsTestPlan = 0;
            break;
        case wire::kEventVerify: fields.verifyResult = 2; break;
        case wire::kEventClose: fields.resolution = ResolutionList(5); break;
        case wire::kEventEstimate:
            fields.estimatedEffort = " 1.00";
            fields.estimatedDate = "1/4/2027";
            fields.estimatedVersion = "3.0";
            break;
        case wire::kEventReleaseNotes: fields.releasedVersion = "2.2"; break;
        default: break;
    }
    return fields;
}

TEST(WireDefectRequestTest, EveryRequestDecodesWhatItEncodes) {
    const wire::TaggedRecord summary = Record({{wire::WireFourCharCode("SUMM"), "ab"}});
    // Id texts are not parsed at this level: "5,5,0,x", with its duplicate, zero and letter, comes
    // back as it went. Empty id lists and empty records get cases of their own.
    ExpectRoundTripAndCleanCuts({
        MessageCase("LoadEditDefect", wire::LoadEditDefectRequest{kCookie, 7, 1, 2, wire::kDefectModeView}),
        MessageCase("AddDefect", wire::AddDefectRequest{kCookie, summary}),
        MessageCase("AddDefect empty", wire::AddDefectRequest{kCookie, {}}),
        MessageCase("SaveEditDefect", wire::SaveEditDefectRequest{kCookie, 0, wire::kDefectModeAdd}),
        MessageCase("CancelEditDefect", wire::CancelEditDefectRequest{kCookie, 9, wire::kDefectModeEdit}),
        MessageCase("UpdateDefect", wire::UpdateDefectRequest{kCookie, 7, 1, wire::kDefectTableCode, 1, 2, summary}),
        MessageCase("AddReportedBy", wire::AddReportedByRequest{kCookie, 7, 0}),
        MessageCase("RemoveReportedBy", wire::RemoveReportedByRequest{kCookie, 7, 3}),
        MessageCase("AddNotifyUsers", wire::AddNotifyUsersRequest{kCookie, "5,5,0,x"}),
        MessageCase("RemoveNotifyUsers", wire::RemoveNotifyUsersRequest{kCookie, std::string(4095, '1')}),
        MessageCase("EditDefectAction", wire::EditDefectActionRequest{kCookie, 0, 1, 2}),
        MessageCase("DeleteDefectAction", wire::DeleteDefectActionRequest{kCookie, 7, 5}),
        MessageCase("SaveDefectAction", wire::SaveDefectActionRequest{kCookie, 2, {7, 8, 9}, 0, 0, 1, summary}),
        MessageCase("SaveDefectAction no ids", wire::SaveDefectActionRequest{kCookie, 3, {}, 2, 1, 0, {}}),
        MessageCase("AddDefectAction", wire::AddDefectActionRequest{kCookie, 3, {7}}),
        MessageCase("AddDefectAction no ids", wire::AddDefectActionRequest{kCookie, 8, {}}),
    });
}

// DecodeHead reads the fields needed before the session check and leaves the rest for later. Each
// source holds just the head's bytes, so reaching for one more field would fail the assertion.
TEST(WireDefectRequestTest, HeadAndTailSplitAtTheSessionCheck) {
    const wire::SaveDefectActionRequest save{kCookie, 4, {7, 8}, 0, 0, 1, {}};
    // RequestBytes puts the command byte first, so the sources start one byte in. The 6 bytes are
    // 4 of cookie and 2 of event type.
    const std::vector<uint8_t> bytes = RequestBytes(save);
    // Cookie and event type only: the count of record ids is not needed to check the session.
    wire::ByteSource head(bytes.data() + 1, 6);
    wire::SaveDefectActionRequest back;
    ASSERT_TRUE(back.DecodeHead(head));
    EXPECT_EQ(back.cookie, kCookie);
    EXPECT_EQ(back.eventType, 4);

    const wire::UpdateDefectRequest update{kCookie, 7, 1, wire::kDefectTableCode, 1, 2, {}};
    // The 19 bytes are cookie 4, id 4, mode 1, table code 4, the value 1 in 4 and form page 2.
    const std::vector<uint8_t> updateBytes = RequestBytes(update);
    // Every field but the record comes before the check.
    wire::ByteSource updateHead(updateBytes.data() + 1, 19);
    wire::UpdateDefectRequest updateBack;
    ASSERT_TRUE(updateBack.DecodeHead(updateHead));
    EXPECT_EQ(updateBack.formPage, 2);
    EXPECT_EQ(updateHead.Remaining(), 0u);
}

TEST(WireDefectRequestTest, GoldenRequests) {
    // The table code travels low byte first, so 'dfct' appears as 74 63 66 64, while the field
    // code SUMM stands in reading order. Four 2A bytes open and close the record. Inside, a field
    // is its code, a 2 byte length and its text, here 02 00 61 62 for "ab".
    const std::vector<uint8_t> update = {0x0E, 0x76, 0xED, 0x30, 0x00, 0x07, 0x00, 0x00, 0x00, 0x01, 0x74, 0x63,
                                         0x66, 0x64, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x2A, 0x2A, 0x2A, 0x2A,
                                         0x53, 0x55, 0x4D, 0x4D, 0x02, 0x00, 0x61, 0x62, 0x2A, 0x2A, 0x2A, 0x2A};
    EXPECT_EQ(RequestBytes(wire::UpdateDefectRequest{kCookie, 7, 1, wire::kDefectTableCode, 1, 2,
                                                     Record({{wire::WireFourCharCode("SUMM"), "ab"}})}),
              update);

    // After the cookie come event type 3, an id count of 1 and the id 7, then seven zero bytes for
    // the three zero fields. The record's two fields follow each other with no mark between them.
    const std::vector<uint8_t> save = {0x13, 0x76, 0xED, 0x30, 0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07,
                                       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2A, 0x2A,
                                       0x2A, 0x2A, 0x45, 0x4E, 0x41, 0x4D, 0x01, 0x00, 0x35, 0x46, 0x49, 0x58,
                                       0x54, 0x03, 0x00, 0x32, 0x2E, 0x35, 0x2A, 0x2A, 0x2A, 0x2A};
    EXPECT_EQ(RequestBytes(wire::SaveDefectActionRequest{
                  kCookie, wire::kEventFix, {7}, 0, 0, 0,
                  Record({{wire::WireFourCharCode("ENAM"), "5"}, {wire::WireFourCharCode("FIXT"), "2.5"}})}),
              save);
}

// Going over a limit must refuse the message, not report it as short, so Refused is set and
// Missing is not. The last part takes messages exactly to their limits and expects success.
TEST(WireDefectRequestTest, LimitsAreRefused) {
    struct Refusal {
        std::string name;
        std::vector<uint8_t> bytes;  // after the command byte
        std::function<bool(wire::ByteSource&)> decode;
    };
    // Builds a cookie and a length prefixed text by hand. The length goes low byte first, so 4096
    // becomes 00 10, and the text is complete, which leaves its length as the reason to fail.
    auto notifyIds = [](size_t length) {
        std::vector<uint8_t> bytes = {0x76, 0xED, 0x30, 0x00, static_cast<uint8_t>(length & 0xFF),
                                      static_cast<uint8_t>(length >> 8)};
        bytes.resize(bytes.size() + length, '1');
        return bytes;
    };
    // A count of 65536 ids, with no id behind it: refused at once, not waited for.
    const std::vector<uint8_t> tooManyIds = {0x76, 0xED, 0x30, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00};
    const std::vector<uint8_t> allIds = {0x76, 0xED, 0x30, 0x00, 0x02, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    // One array serves both action requests, since both begin with cookie, event type and id
    // count.
    const std::vector<Refusal> refusals = {
        {"AddNotifyUsers 4096", notifyIds(4096),
         [](wire::ByteSource& s) { return wire::AddNotifyUsersRequest().Decode(s); }},
        {"RemoveNotifyUsers 4096", notifyIds(4096),
         [](wire::ByteSource& s) { return wire::RemoveNotifyUsersRequest().Decode(s); }},
        {"SaveDefectAction 65536 ids", tooManyIds,
         [](wire::ByteSource& s) { return wire::SaveDefectActionRequest().Decode(s); }},
        {"SaveDefectAction 0xFFFFFFFF ids", allIds,
         [](wire::ByteSource& s) { return wire::SaveDefectActionRequest().Decode(s); }},
        {"AddDefectAction 65536 ids", tooManyIds,
         [](wire::ByteSource& s) { return wire::AddDefectActionRequest().Decode(s); }},
    };
    for (const Refusal& r : refusals) {
        wire::ByteSource source(r.bytes);
        EXPECT_FALSE(r.decode(source)) << r.name;
        EXPECT_TRUE(source.Refused()) << r.name;
        EXPECT_FALSE(source.Missing()) << r.name;
    }

    // The longest id text and the most ids pass.
    const std::vector<uint8_t> longestBytes = notifyIds(4095);
    wire::ByteSource longest(longestBytes);
    EXPECT_TRUE(wire::AddNotifyUsersRequest().Decode(longest));
    // This many ids must pass while 65536 are refused above, so the constant has to stay below
    // 65536.
    wire::AddDefectActionRequest most{kCookie, 2, std::vector<uint32_t>(wire::kMaxEventRecords, 7)};
    wire::ByteSink sink;
    most.Encode(sink);
    wire::ByteSource mostSource(sink.Bytes());
    wire::AddDefectActionRequest back;
    EXPECT_TRUE(back.Decode(mostSource));
    EXPECT_EQ(back, most);
}

TEST(WireDefectReplyTest, EveryReplyDecodesWhatItEncodes) {
    std::vector<Case> cases = {
        MessageCase("AddDefect", wire::AddDefectReply{kCookie}),
        MessageCase("EntryNumber", wire::EntryNumberReply{2}),
        MessageCase("DeleteDefectAction", wire::DeleteDefectActionReply{}),
    };
    for (uint16_t type = 2; type <= 9; ++type) {
        const wire::DefectEventFields fields = EventOf(type);
        const std::string name = "type " + std::to_string(type);
        // The block does not carry its event type, so the prepare function sets it before Decode;
        // the type decides which fields follow the notes. The template argument is spelled out
        // because Message can't be deduced from a lambda passed as a std::function.
        cases.push_back(MessageCase<wire::DefectEventFields>(
            "DefectEventFields " + name, fields, [type](wire::DefectEventFields& f) { f.eventType = type; }));
        // No prepare function is given, so the reply has to bring the event type in its own bytes
        // to compare equal.
        cases.push_back(MessageCase("EditDefectAction " + name, wire::EditDefectActionReply{0x3F, fields}));
        cases.push_back(MessageCase<wire::AddDefectActionReply>(
            "AddDefectAction " + name, wire::AddDefectActionReply{0x3F, {7, 8}, fields},
            [type](wire::AddDefectActionReply& r) { r.fields.eventType = type; }));
    }
    ExpectRoundTripAndCleanCuts(cases);
}

// Builds a page with awkward values: an empty option list, an empty text among the reporters, a
// text that starts with a line end and the id 0xFFFFFFFF. The entry and the event are filled just
// when their flag is set, since a part that does not travel can't come back in the decoded copy.
wire::LoadEditDefectReply SomePage(bool withEntry, bool withEvent) {
    wire::LoadEditDefectReply page;
    page.withEntry = withEntry;
    page.withEvent = withEvent;
    page.listPermissions = 0xFF;
    page.inUse = 1;
    page.holder = "Alice Admin";
    page.number = "-";
    page.summary = "Crash on save";
    page.status = "Open, not assigned";
    page.disposition = {0, {{0, "&lt;not set&gt;"}}};
    page.enteredBy = {1, {{1, "Alice Admin"}, {2, "Bob Builder"}}};
    page.enteredDate = "12/12/2026";
    page.reference = "ref";
    page.type = {7, {{0, "&lt;not set&gt;"}, {7, "Bug"}}};
    page.severity = {0, {}};
    page.eventButtons = 0xC5;
    page.reportedBy = {"Alice Admin on 12/12/2026", ""};
    if (withEntry) {
        page.entry.foundBy = {1, {{1, "Alice Admin"}}};
        page.entry.foundDate = "12/12/2026";
        page.entry.foundVersion = "2.0";
        page.entry.description = std::string(3000, 'd');
        page.entry.reproducibility = {0, {{0, "&lt;not set&gt;"}}};
        page.entry.steps = "1.\r2.";
        page.entry.testConfig = {0xFFFFFFFF, {{0, "User's Test Config"}, {0xFFFFFFFF, "Report's Own Config"}}};
        page.entry.hardware = "x86";
    }
    page.history = {"Fix by Bob Builder on 12/12/2026; 2.1"};
    // The page carries this event's type itself: the prepare function in the test below sets the
    // two flags and nothing else.
    if (withEvent) page.event = EventOf(wire::kEventFix);
    page.workaround = "\rstart with a line end";
    page.available = {{{3, 0, "Carol"}, {4, 0, "Dave"}}};
    page.notified = {{{2, 0, "Bob Builder"}}};
    return page;
}

TEST(WireDefectReplyTest, DefectPageDecodesWhatItEncodes) {
    std::vector<Case> cases;
    for (bool withEntry : {false, true}) {
        for (bool withEvent : {false, true}) {
            cases.push_back(MessageCase<wire::LoadEditDefectReply>(
                "page entry " + std::to_string(withEntry) + " event " + std::to_string(withEvent),
                SomePage(withEntry, withEvent), [withEntry, withEvent](wire::LoadEditDefectReply& page) {
                    page.withEntry = withEntry;
                    page.withEvent = withEvent;
                }));
        }
    }
    cases.push_back(MessageCase("flagged", wire::FlaggedOptionList{{{1, 1, "a"}, {2, 0, std::string(255, 'b')}}}));
    cases.push_back(MessageCase("flagged empty", wire::FlaggedOptionList{}));
    ExpectRoundTripAndCleanCuts(cases);
}

TEST(WireDefectReplyTest, FlaggedListCountIsCheckedBeforeAllocation) {
    // The count claims 4294967295 entries with 7 bytes behind it. Decode has to notice the
    // shortage before it makes room for them, and the list stays empty.
    const std::vector<uint8_t> bytes = {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00};
    wire::FlaggedOptionList list;
    wire::ByteSource source(bytes);
    EXPECT_FALSE(list.Decode(source));
    EXPECT_TRUE(source.Missing());
    EXPECT_TRUE(list.entries.empty());
}

// A fixed text takes 258 bytes whatever its length: the length 256, the text, then zeros. The last
// byte stays zero, so at most 255 bytes of text survive.
TEST(WireDefectReplyTest, FixedTextsAreZeroPaddedAndReadToTheirFirstZero) {
    struct Text {
        std::string name;
        std::string sent;
        std::string read;
    };
    const std::string euro = "\xE2\x82\xAC";
    // The 300 bytes do not fit; the 255 that do are 85 whole three byte characters.
    std::string manyEuros;
    for (int i = 0; i < 100; ++i) manyEuros += euro;  // 300 bytes
    // The last row passes the length 5 because a std::string built from the bare literal would end
    // at the inner zero.
    const std::vector<Text> texts = {
        {"empty", "", ""},
        {"short", "2.1", "2.1"},
        {"255 bytes", std::string(255, 'v'), std::string(255, 'v')},
        {"256 bytes keeps its zero", std::string(256, 'v'), std::string(255, 'v')},
        {"cut at a character", manyEuros, manyEuros.substr(0, 255)},
        {"an inner zero ends it", std::string("ab\0cd", 5), "ab"},
    };
    for (const Text& t : texts) {
        wire::DefectEventFields fields;
        fields.eventType = wire::kEventReleaseNotes;
        fields.releasedVersion = t.sent;
        wire::ByteSink sink;
        fields.Encode(sink);
        const std::vector<uint8_t>& bytes = sink.Bytes();
        // The release version is the block's last field: 2 length bytes and 256 bytes of text.
        ASSERT_GE(bytes.size(), 258u) << t.name;
        const size_t at = bytes.size() - 258;
        EXPECT_EQ(bytes[at], 0x00) << t.name;
        EXPECT_EQ(bytes[at + 1], 0x01) << t.name;
        EXPECT_EQ(bytes.back(), 0x00) << t.name;
        wire::DefectEventFields back;
        back.eventType = wire::kEventReleaseNotes;
        wire::ByteSource source(bytes);
        ASSERT_TRUE(back.Decode(source)) << t.name;
        EXPECT_EQ(back.releasedVersion, t.read) << t.name;
    }

    // A fixed text sent narrower than its width still reads, up to its end.
    wire::ByteSink narrow;
    // The shared fields in travel order: an empty user list, the date as a 3 byte text and empty
    // notes. The default event type of back expects nothing after them.
    wire::OptionList{}.Encode(narrow);
    narrow.WriteString16("9.9");
    narrow.WriteString16("");
    wire::DefectEventFields back;
    wire::ByteSource source(narrow.Bytes());
    ASSERT_TRUE(back.Decode(source));
    EXPECT_EQ(back.date, "9.9");
}

TEST(WireDefectReplyTest, NotesTravelWholeOtherTextsCut) {
    // Type 2 ends at the notes, whose 5000 bytes are far more than a fixed text can keep.
    wire::DefectEventFields fields = EventOf(2);
    fields.notes = std::string(5000, 'n');
    wire::ByteSink sink;
    fields.Encode(sink);
    wire::DefectEventFields back;
    back.eventType = 2;
    wire::ByteSource source(sink.Bytes());
    ASSERT_TRUE(back.Decode(source));
    EXPECT_EQ(back.notes.size(), 5000u);
}

// Appends a fixed text as it travels. The text is already in when resize runs, so "12/12/2026"
// gets 256 - 10 = 246 zeros. Keep the text to 255 bytes if a closing zero is to remain.
void AppendFixed(std::vector<uint8_t>& bytes, const std::string& text) {
    bytes.push_back(0x00);
    bytes.push_back(0x01);
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.resize(bytes.size() + 256 - text.size(), 0x00);
}

// Appends one option: a 4 byte id, low byte first, a one byte length and the text without a
// closing zero. The text must stay under 256 bytes, or the cast would cut its length.
void AppendEntry(std::vector<uint8_t>& bytes, uint32_t id, const std::string& text) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(id >> shift));
    bytes.push_back(static_cast<uint8_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
}

TEST(WireDefectReplyTest, GoldenNewFixEvent) {
    wire::AddDefectActionReply reply;
    reply.listPermissions = 0x00FF;
    reply.recordIds = {7};
    reply.fields.eventType = wire::kEventFix;
    reply.fields.user = {1, {{1, "Alice Admin"}}};
    reply.fields.date = "12/12/2026";
    reply.fields.resolution = {0, {{0, "&lt;not set&gt;"}}};
    wire::ByteSink sink;
    reply.Encode(sink);

    // Permissions, an id count of 1 and the id 7. The event type is not among the bytes, so the
    // reader must already know it.
    std::vector<uint8_t> expected = {0xFF, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00};
    expected.insert(expected.end(), {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00});
    AppendEntry(expected, 1, "Alice Admin");
    AppendFixed(expected, "12/12/2026");
    expected.insert(expected.end(), {0x00, 0x00});  // NOTE
    AppendFixed(expected, "");                      // FIXV
    // Count 1 comes before selected id 0. The user list above has 1 for both and can't show that
    // order.
    expected.insert(expected.end(), {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    AppendEntry(expected, 0, "&lt;not set&gt;");
    AppendFixed(expected, "");                                 // FIXT
    expected.insert(expected.end(), {0x00, 0x00, 0x00, 0x00});  // ADOC, APLN
    EXPECT_EQ(sink.Bytes(), expected);
}

// These types must encode to the same bytes as type 2, which also shows that the type itself is
// not written. Types 1 and 10 lie just outside the 2 to 9 of the round trips.
TEST(WireDefectReplyTest, TypesWithoutOwnFieldsEndAtTheNotes) {
    for (uint16_t type : {uint16_t{1}, uint16_t{2}, uint16_t{6}, uint16_t{8}, uint16_t{10}}) {
        wire::DefectEventFields fields = EventOf(type);
        wire::DefectEventFields commonOnly;
        commonOnly.eventType = 2;
        commonOnly.user = fields.user;
        commonOnly.date = fields.date;
        commonOnly.notes = fields.notes;
        wire::ByteSink a, b;
        fields.Encode(a);
        commonOnly.Encode(b);
        EXPECT_EQ(a.Bytes(), b.Bytes()) << type;
    }
}

}  // namespace

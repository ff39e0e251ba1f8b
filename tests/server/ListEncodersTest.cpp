// The choice lists, date blocks and record page headers the request server writes, read back as
// the gateway reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/Dates.h"
#include "core/store/FileFormat.h"
#include "document/DBDoc.h"
#include "records/defects/ListItem.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "server/ListEncoders.h"
#include "server/ServerTestSupport.h"
#include "server/WebLogin.h"
#include "server/WebSession.h"
#include "support/WebTestProject.h"
#include "wire/ByteStream.h"
#include "wire/WireFields.h"

namespace {

using servertest::WebProjectTest;

// Encodes lists, date blocks and page headers from a test project into a byte sink, then decodes
// the bytes and compares what a reader would get. Option lists are read by wire::OptionList
// itself, while lists with a flag per entry are taken apart by hand into this struct. Both readers
// also demand that no byte is left over, which exposes a count that disagrees with the entries
// written. Tests that need a session log in first and find it by the login's cookie, and tests
// that need special persons or items put them in the document before encoding.
struct FlaggedEntry {
    uint32_t id = 0;
    uint16_t flag = 0;
    std::string text;
};

// A FlaggedOptionList as the gateway reads it: u32 count, then {u32 id, u16 flag, u8 length,
// text} per entry, and nothing after it.
std::vector<FlaggedEntry> ReadFlaggedList(const wire::ByteSink& out) {
    wire::ByteSource in(out.Bytes());
    std::vector<FlaggedEntry> entries;
    uint32_t count = 0;
    // gtest's fatal ASSERT_ macros return nothing, so a helper that returns a value has to use
    // EXPECT_: a short buffer is reported and reading goes on.
    EXPECT_TRUE(in.ReadU32(count));
    for (uint32_t i = 0; i < count; ++i) {
        FlaggedEntry entry;
        uint8_t length = 0;
        // The && chain keeps the reads in wire order, so length is known before ReadBytes uses it,
        // and a failed read stops the rest of the entry.
        EXPECT_TRUE(in.ReadU32(entry.id) && in.ReadU16(entry.flag) && in.ReadU8(length) &&
                    in.ReadBytes(length, entry.text));
        entries.push_back(entry);
    }
    EXPECT_EQ(in.Remaining(), 0u);
    return entries;
}

// An OptionList that must be all the sink holds.
wire::OptionList ReadOptionList(const wire::ByteSink& out) {
    wire::ByteSource in(out.Bytes());
    wire::OptionList list;
    EXPECT_TRUE(list.Decode(in));
    EXPECT_EQ(in.Remaining(), 0u);
    return list;
}

// Keeps the wire order. Tests compare it directly where the order is part of the rule, and sort
// behind the first entry where it is not.
std::vector<uint32_t> Ids(const wire::OptionList& list) {
    std::vector<uint32_t> ids;
    for (const auto& entry : list.entries) ids.push_back(entry.id);
    return ids;
}

class ListEncodersTest : public WebProjectTest {
protected:
    // Logs in anew on each call and turns the cookie into the session object the encoders take, so
    // a test keeps the reference for as long as it needs the same session.
    CWebSession& SessionOf(const std::string& user, const std::string& password) {
        CWebSession* session = FindWebSession(Document(), Login(user, password));
        EXPECT_NE(session, nullptr);
        return *session;
    }

    // A person stored in the user table.
    CUserRecord* AddPerson(const char* firstName, bool customer, bool deleted) {
        // The name and flags are set before AddRecord, so the person is already complete when it
        // is stored.
        auto* person = new CUserRecord(&Document());
        person->SetFirstName(firstName);
        person->SetCustomer(customer);
        person->SetDeleted(deleted);
        // After dbNoError the record is left to the table and the caller must not delete it. On
        // failure it is still ours, so it is deleted here and null is returned for the test to
        // check.
        if (Document().Users().AddRecord(person) != dbNoError) {
            delete person;
            ADD_FAILURE() << "could not store " << firstName;
            return nullptr;
        }
        return person;
    }
};

TEST_F(ListEncodersTest, APickListSendsEveryItemDeletedOrNotAfterNotSet) {
    // An empty list, filled in memory with three items of which one is marked deleted.
    const uint32_t code = FourCharCode("comp");
    CListItemTable* list = Document().GetPickList(code);
    ASSERT_NE(list, nullptr);
    // The ids expected below are an exact list, so leftover items would make the comparison
    // meaningless.
    ASSERT_EQ(list->Count(), 0u);
    list->AddItem("Parser", 1, 501);
    list->AddItem("Printer", 2, 502);
    list->AddItem("Planner", 3, 503);
    // The middle item is the deleted one: if the encoder skipped it, the ids would show a gap
    // between 501 and 503.
    list->FindById(502)->SetDeleted(true);

    wire::ByteSink out;
    SendPickListOptions(Document(), out, code, 503);
    const wire::OptionList options = ReadOptionList(out);
    ASSERT_EQ(options.entries.size(), 4u);
    EXPECT_EQ(options.selectedId, 503u);
    EXPECT_EQ(options.entries[0].id, 0u);
    // The angle brackets travel already written as HTML entities, so the expected text holds the
    // entities.
    EXPECT_EQ(options.entries[0].text, "&lt;not set&gt;");
    EXPECT_EQ(Ids(options), (std::vector<uint32_t>{0, 501, 502, 503}));
    EXPECT_EQ(options.entries[2].text, "Printer");
}

// A table the project does not have still sends its fixed entry, counted: the gateway can read on.
TEST_F(ListEncodersTest, AMissingTableSendsTheFixedEntriesAndTheirCount) {
    wire::ByteSink out;
    SendPickListOptions(Document(), out, FourCharCode("none"), 9);
    const wire::OptionList options = ReadOptionList(out);
    ASSERT_EQ(options.entries.size(), 1u);
    // The selected id is sent as it was given, although no entry with id 9 exists here.
    EXPECT_EQ(options.selectedId, 9u);

    wire::ByteSink flagged;
    const std::vector<uint32_t> chosen = {0};
    SendTableChoices(Document(), flagged, FourCharCode("none"), chosen);
    const std::vector<FlaggedEntry> entries = ReadFlaggedList(flagged);
    ASSERT_EQ(entries.size(), 1u);
    // The fixed entry can be chosen like any other: 0 is among the chosen ids, so the one entry
    // comes back with flag 1.
    EXPECT_EQ(entries[0].flag, 1);
}

TEST_F(ListEncodersTest, FilterOptionsHoldPublicAndOwnPrivateFiltersOfAUserWithFilterRights) {
    struct Case {
        const char* user;
        const char* password;
        std::vector<uint32_t> ids;
    };
    const Case cases[] = {
        // Bob may not open the filter list: only "Not Filtered".
        {"bob", "bobpw", {0}},
        // Shared filters go to nobody; private ones only to their owner.
        {"alice", "alicepw", {0, webtest::kPublicFilterId, webtest::kAlicePrivateFilterId}},
        {"carol", "carolpw", {0, webtest::kPublicFilterId}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        CWebSession& session = SessionOf(c.user, c.password);
        wire::ByteSink out;
        SendFilterOptions(Document(), out, session.GetUser(), 77, session);
        const wire::OptionList options = ReadOptionList(out);
        std::vector<uint32_t> ids = Ids(options);
        // Just the first place is fixed, for the entry with id 0. The order of the filters behind
        // it is left open, so the sort starts at the second id and the expected lists must be
        // written in ascending order.
        std::sort(ids.begin() + 1, ids.end());
        EXPECT_EQ(ids, c.ids);
        // 77 comes back unchanged even for Bob, whose list has no entry but 0: the encoder does
        // not check the selection against the entries.
        EXPECT_EQ(options.selectedId, 77u);
        EXPECT_EQ(options.entries[0].text, "Not Filtered");
    }
}

TEST_F(ListEncodersTest, UserChoicesFlagTheChosenIdsAndTakeEveryPersonOnlyWithIncludeAll) {
    const CUserRecord* customer = AddPerson("Cyril", true, false);
    const CUserRecord* gone = AddPerson("Gone", false, true);
    ASSERT_TRUE(customer != nullptr && gone != nullptr);
    // One chosen id belongs to a fixed entry and one to a stored person, so both ways of flagging
    // are covered.
    const std::vector<uint32_t> chosen = {0xFFFFFFFF, webtest::kBobId};

    for (bool includeAll : {false, true}) {
        SCOPED_TRACE(includeAll);
        wire::ByteSink out;
        SendUserChoices(Document(), out, chosen, includeAll);
        const std::vector<FlaggedEntry> entries = ReadFlaggedList(out);
        // The checks below index the first two entries, so a shorter list has to end the test
        // here.
        ASSERT_GE(entries.size(), 2u);
        EXPECT_EQ(entries[0].id, 0u);
        EXPECT_EQ(entries[0].text, "Unknown");
        EXPECT_EQ(entries[0].flag, 0);
        EXPECT_EQ(entries[1].id, 0xFFFFFFFFu);
        EXPECT_EQ(entries[1].text, "Current User");
        EXPECT_EQ(entries[1].flag, 1);

        std::vector<uint32_t> ids;
        // Starts behind the two fixed entries; what follows are stored persons, of whom Bob alone
        // may carry flag 1.
        for (size_t i = 2; i < entries.size(); ++i) {
            ids.push_back(entries[i].id);
            EXPECT_EQ(entries[i].flag, entries[i].id == webtest::kBobId ? 1 : 0) << entries[i].id;
        }
        // The received ids are sorted but this list is not, so it has to be written in ascending
        // id order, including the ids appended below.
        std::vector<uint32_t> expected = {webtest::kDemoId,  webtest::kAliceId,
                                          webtest::kBobId,   webtest::kCarolId,
                                          webtest::kErinId, webtest::kVicId,
                                          webtest::kDaveId};
        // includeAll adds the customers Ann and Cyril and the deleted Gone, which makes ten
        // persons instead of seven.
        if (includeAll) {
            expected.push_back(webtest::kAnnId);
            expected.push_back(customer->Id());
            expected.push_back(gone->Id());
        }
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, expected);
    }
}

TEST_F(ListEncodersTest, UserOptionsLeaveOutGroupsNotShownInListsOnlyWhenAsked) {
    auto* readers = dynamic_cast<CUserGroupRecord*>(
        Document().FindRecord(FourCharCode("ugrp"), webtest::kReportReadersGroupId));
    ASSERT_NE(readers, nullptr);
    // This is Bob's group. Hiding it from lists is what should remove Bob once onlyListedGroups is
    // set.
    readers->SetIncludeInPopups(false);
    // Cyril is given no group, so the customer flag alone decides whether he is listed.
    const CUserRecord* customer = AddPerson("Cyril", true, false);
    ASSERT_NE(customer, nullptr);

    struct Case {
        bool includeCustomers;
        bool onlyListedGroups;
        bool bobListed;
        bool customerListed;
    };
    // The two flags work independently: with neither set Bob is listed, onlyListedGroups alone
    // drops him with his hidden group, and both together still drop Bob but bring in Cyril.
    for (const Case& c : {Case{false, false, true, false}, Case{false, true, false, false},
                          Case{true, true, false, true}}) {
        SCOPED_TRACE(testing::Message() << c.includeCustomers << c.onlyListedGroups);
        wire::ByteSink out;
        SendUserOptions(Document(), out, 0, c.includeCustomers, c.onlyListedGroups);
        const std::vector<uint32_t> ids = Ids(ReadOptionList(out));
        auto has = [&](uint32_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
        EXPECT_EQ(has(webtest::kBobId), c.bobListed);
        EXPECT_EQ(has(customer->Id()), c.customerListed);
        EXPECT_TRUE(has(webtest::kAliceId));  // no group: always listed
    }
}

TEST_F(ListEncodersTest, GroupAndTestConfigOptionsStartWithTheirOwnFixedEntry) {
    wire::ByteSink groups;
    SendGroupOptions(Document(), groups, 2);
    const wire::OptionList groupOptions = ReadOptionList(groups);
    std::vector<uint32_t> ids = Ids(groupOptions);
    // As with the filters, the fixed entry must come first and the order of the groups behind it
    // is not tested.
    std::sort(ids.begin() + 1, ids.end());
    EXPECT_EQ(ids, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, webtest::kStaffGroupId,
                                          webtest::kOddGroupId}));
    EXPECT_EQ(groupOptions.entries[0].text, "&lt;not set&gt;");
    EXPECT_EQ(groupOptions.selectedId, 2u);

    wire::ByteSink configs;
    SendTestConfigOptions(Document(), configs, 0);
    const wire::OptionList configOptions = ReadOptionList(configs);
    ASSERT_FALSE(configOptions.entries.empty());
    // The apostrophe is sent as it is, unlike the angle brackets of the group list's fixed entry.
    EXPECT_EQ(configOptions.entries[0].text, "User's Test Config");
}

TEST_F(ListEncodersTest, EntryTextsAreCutToWhatTheLengthByteCarriesAtACharacterBoundary) {
    const std::string ascii(300, 'a');
    const std::string accented = std::string(254, 'b') + "\xC3\xA9";  // é would end at byte 256
    // The views point into the two strings above, which therefore have to stay alive until the
    // list is encoded.
    const std::array<std::string_view, 2> texts = {ascii, accented};
    wire::ByteSink out;
    SendStringOptions(texts, out, 2);
    const wire::OptionList options = ReadOptionList(out);
    ASSERT_EQ(options.entries.size(), 2u);
    // The ids are not given by the caller: they are the positions of the texts, counted from 1.
    EXPECT_EQ(Ids(options), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(options.entries[0].text, std::string(255, 'a'));
    // The text is 254 letters plus a character of two bytes, 256 in all. Cutting at 255 would
    // leave half of that character, so it is dropped whole and 254 bytes remain.
    EXPECT_EQ(options.entries[1].text, std::string(254, 'b'));
}

TEST_F(ListEncodersTest, ADateBlockWithoutDatesOrCountSendsEmptyTexts) {
    wire::ByteSink out;
    // The arguments after the sink are kind, from, through, range, count and unit. A date of -1
    // means none, and a count of 0 is sent as an empty text, not as "0".
    SendDateRangeBlock(out, 0, -1, -1, 0, 0, 0);
    wire::ByteSource in(out.Bytes());
    uint16_t kind = 0;
    // The strings start as "x" so that a read which left them untouched could not pass for an
    // empty text.
    std::string from = "x", through = "x", count = "x";
    wire::OptionList ranges, units;
    ASSERT_TRUE(in.ReadU16(kind) && in.ReadString16(from, 2048) &&
                in.ReadString16(through, 2048) && ranges.Decode(in) &&
                in.ReadString16(count, 2048) && units.Decode(in));
    EXPECT_EQ(in.Remaining(), 0u);
    // The kind is sent one higher than it is passed: 0 becomes 1 here, and 2 becomes 3 in the next
    // test.
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(from, "");
    EXPECT_EQ(through, "");
    EXPECT_EQ(count, "");
    ASSERT_EQ(ranges.entries.size(), 11u);
    EXPECT_EQ(ranges.entries[0].text, "Today");
    EXPECT_EQ(ranges.entries[6].text, "Last Week to Date");
    // The range ids count from 1, so the entry at index 10 has id 11.
    EXPECT_EQ(ranges.entries[10].id, 11u);
    EXPECT_EQ(ranges.entries[10].text, "Last Year to Date");
    ASSERT_EQ(units.entries.size(), 4u);
    EXPECT_EQ(units.entries[3].text, "Years");
}

TEST_F(ListEncodersTest, ADateBlockSendsItsDatesCountAndChoices) {
    const uint32_t day = ParseDateText("02/29/2000");
    ASSERT_NE(day, kDateNotSet);
    std::string dayText;
    // The expected text comes from the same formatter, so the test does not depend on how a date
    // is written out.
    FormatDate(day, false, dayText);

    wire::ByteSink out;
    SendDateRangeBlock(out, 2, static_cast<int32_t>(day), -1, 6, 12, 3);
    wire::ByteSource in(out.Bytes());
    uint16_t kind = 0;
    std::string from, through, count;
    wire::OptionList ranges, units;
    ASSERT_TRUE(in.ReadU16(kind) && in.ReadString16(from, 2048) &&
                in.ReadString16(through, 2048) && ranges.Decode(in) &&
                in.ReadString16(count, 2048) && units.Decode(in));
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(from, dayText);
    // Without this check an empty result from FormatDate would match an empty date field and the
    // comparison above would still pass.
    EXPECT_FALSE(from.empty());
    EXPECT_EQ(through, "");
    EXPECT_EQ(ranges.selectedId, 6u);
    EXPECT_EQ(count, "12");
    EXPECT_EQ(units.selectedId, 3u);
}

TEST_F(ListEncodersTest, RecordChoicesListEveryRecordUnflagged) {
    CWebSession& session = SessionOf("alice", "alicepw");
    CRecordTable* groups = session.GetList(FourCharCode("ugrp"));
    ASSERT_NE(groups, nullptr);
    wire::ByteSink out;
    SendRecordChoices(*groups, out);
    const std::vector<FlaggedEntry> entries = ReadFlaggedList(out);
    // The count is taken from the table that was encoded, so the test holds for however many
    // groups the project has.
    ASSERT_EQ(entries.size(), groups->Count());
    for (const FlaggedEntry& entry : entries) EXPECT_EQ(entry.flag, 0);
}

TEST_F(ListEncodersTest, ARecordPageHeaderNamesTheHolderOfTheOpenRecordsLock) {
    CWebSession& alice = SessionOf("alice", "alicepw");
    CWebSession& carol = SessionOf("carol", "carolpw");
    CRecord* defect = Document().FindRecord(FourCharCode("dfct"), 5);
    ASSERT_NE(defect, nullptr);

    wire::ByteSink free;
    SendRecordPageHeader(free, carol);
    // Five bytes: FF 00 is the mask, the next 0 says the record is not in use, and the last two
    // are the zero length of the holder's name.
    EXPECT_EQ(free.Bytes(), (std::vector<uint8_t>{0xFF, 0x00, 0, 0, 0}));

    // Alice has to open the defect first, because the first opener gets the lock. In the other
    // order Carol would hold it and her header would name nobody.
    alice.SetOpenRecord(FourCharCode("dfct"), defect);
    ASSERT_TRUE(alice.HoldsLock());
    carol.SetOpenRecord(FourCharCode("dfct"), defect);
    wire::ByteSink held;
    SendRecordPageHeader(held, carol);
    wire::ByteSource in(held.Bytes());
    uint16_t mask = 0;
    uint8_t inUse = 0;
    std::string holder;
    // The mask is read just to get past it; the in-use byte and the name are what this part
    // checks.
    ASSERT_TRUE(in.ReadU16(mask) && in.ReadU8(inUse) && in.ReadString16(holder, 128));
    EXPECT_EQ(inUse, 1);
    EXPECT_EQ(holder, "alice");

    // The holder itself sees its record free.
    wire::ByteSink own;
    SendRecordPageHeader(own, alice);
    EXPECT_EQ(own.Bytes(), (std::vector<uint8_t>{0xFF, 0x00, 0, 0, 0}));
}

}  // namespace

// The fields of the user, customer and test configuration pages, read back as the gateway reads
// them: first from the writers on the web test project, then whole Load replies.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/DBDoc.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/SystemRecord.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserRecord.h"
#include "server/ListEncoders.h"
#include "server/RecordPageData.h"
#include "server/ServerTestSupport.h"
#include "server/WebSession.h"
#include "support/WebTestProject.h"
#include "wire/ByteStream.h"
#include "wire/RecordPageMessages.h"
#include "wire/WireProtocol.h"

namespace {

using servertest::WebProjectTest;

// Searches the raw bytes of a page, so it also finds text in a field that no check looks at. The
// string is built from a range, so zero bytes in the page do not end the search early.
bool Holds(const std::vector<uint8_t>& bytes, std::string_view text) {
    const std::string all(bytes.begin(), bytes.end());
    return all.find(text) != std::string::npos;
}

// Keeps the order of the entries, so comparing the result also checks the order of the options.
std::vector<std::string> EntryTexts(const wire::OptionList& list) {
    std::vector<std::string> texts;
    for (const auto& entry : list.entries) texts.push_back(entry.text);
    return texts;
}

// Looks at ids alone. A chosen filter that is hidden from the viewer still has an entry with its
// id, so a test that the name stays hidden needs Holds as well.
bool Lists(const wire::OptionList& list, uint32_t id) {
    for (const auto& entry : list.entries) {
        if (entry.id == id) return true;
    }
    return false;
}

class RecordPageDataTest : public WebProjectTest {
protected:
    // What a Load of user would send after status 0, as session sees it, read back whole.
    wire::UserPageReply UserPage(uint32_t cookie, CUserRecord& user) {
        return PageOf<wire::UserPageReply>(cookie, user, SendUserPageData);
    }

    // Customers are user records too, so the tests can put the same person on either page.
    wire::CustomerPageReply CustomerPage(uint32_t cookie, CUserRecord& customer) {
        return PageOf<wire::CustomerPageReply>(cookie, customer, SendCustomerPageData);
    }

    // Writes the header and then the page data into one sink, in the order of a Load reply, and
    // decodes the result. The checks are EXPECTs because the function returns a value. Bytes left
    // over fail the test, so a field that the writer sends and the reader does not know is
    // noticed.
    template <typename Reply, typename SendData>
    Reply PageOf(uint32_t cookie, CUserRecord& person, SendData sendData) {
        wire::ByteSink out;
        SendRecordPageHeader(out, SessionOf(cookie));
        sendData(Document(), out, SessionOf(cookie), person);
        // Replaced on each call: a Holds check on lastBytes speaks of the page built last and has
        // to come before the next one.
        lastBytes = out.Bytes();
        wire::ByteSource in(out.Bytes());
        Reply reply;
        EXPECT_TRUE(reply.Decode(in));
        EXPECT_EQ(in.Remaining(), 0u);
        return reply;
    }

    // Leaves live only the defects in keep (in memory).
    void KeepOnlyDefects(std::initializer_list<uint32_t> keep) {
        // The test project numbers its defects 1 to 46, with 46 deleted from the start.
        for (uint32_t id = 1; id <= 46; ++id) {
            // The flag is set both ways: a defect missing from keep is deleted, and one named in
            // keep is made live even if it was deleted before.
            Defect(id).SetDeleted(std::find(keep.begin(), keep.end(), id) == keep.end());
        }
    }

    std::vector<uint8_t> lastBytes;
};

TEST_F(RecordPageDataTest, ConfigurationBlockPutsEachFlagBeforeItsModel) {
    CSystemRecord box(&Document());
    // Each text is different, so two fields written in the wrong order show up in the comparison.
    box.SetModel("M");
    box.SetHardDiskSize("Z");
    box.SetModem(true, "56k");
    box.SetScanner(true, "S");
    box.SetOtherHardware("H");
    wire::ByteSink out;
    ConfigurationBlock(out, box);
    wire::ByteSource in(out.Bytes());
    wire::ConfigurationFields fields;
    ASSERT_TRUE(fields.Decode(in));
    EXPECT_EQ(in.Remaining(), 0u);
    // Fields not set here keep their empty defaults and are compared as well, so the block must
    // also send the devices the box lacks as empty.
    wire::ConfigurationFields expected;
    expected.model = "M";
    expected.diskSize = "Z";
    expected.hasModem = 1;
    expected.modemModel = "56k";
    expected.hasScanner = 1;
    expected.scannerModel = "S";
    expected.otherHardware = "H";
    EXPECT_EQ(fields, expected);
}

TEST_F(RecordPageDataTest, NewUserShowsTheDefaultsOfANewRecord) {
    const uint32_t alice = Login("alice", "alicepw");
    // This record is not added to any table; the page is written from its defaults.
    CUserRecord fresh(&Document());
    const wire::UserPageReply page = UserPage(alice, fresh);
    EXPECT_EQ(page.person.firstName, "");
    EXPECT_EQ(page.person.loginName, "");
    EXPECT_EQ(page.person.group.selectedId, 0u);
    // The text arrives with its angle brackets already escaped for HTML. The at() call throws on
    // an empty list, where an index would read past the end.
    EXPECT_EQ(page.person.group.entries.at(0).text, "&lt;not set&gt;");
    EXPECT_EQ(page.person.phoneType1.selectedId, 1u);
    EXPECT_EQ(page.person.phoneType2.selectedId, 2u);
    EXPECT_EQ(EntryTexts(page.person.phoneType1),
              (std::vector<std::string>{"Work", "Fax", "Home", "Pager", "Mobile"}));
    EXPECT_EQ(page.person.emailType.selectedId, 1u);
    EXPECT_EQ(page.person.emailType.entries.size(), 8u);
    EXPECT_EQ(page.person.emailType.entries.back().text, "MS Exchange");
    EXPECT_EQ(page.notification, 1u);
    EXPECT_EQ(page.configuration, wire::ConfigurationFields());
    // The project has live defects but none belong to this record, so the counts and percentages
    // are 0 and the two dates read Never.
    EXPECT_EQ(page.statistics, (std::vector<std::string>{"Never", "0 (0%)", "0 (0%)", "0 (0%)", "0 (0%)",
                                                         "0 (0%)", "0 (0%)", "Never", " 0.00 hrs"}));
    // The notification flags travel as a u32 right after the e-mail address.
    wire::ByteSink head;
    SendRecordPageHeader(head, SessionOf(alice));
    wire::PersonFields person = page.person;
    // The header and the person fields are encoded again just to learn their length, which is the
    // offset of the notification flags in the page.
    person.Encode(head);
    // The iterators below reach four bytes past the offset, so a shorter page must stop the test
    // first.
    ASSERT_GE(lastBytes.size(), head.Bytes().size() + 4);
    EXPECT_EQ(std::vector<uint8_t>(lastBytes.begin() + head.Bytes().size(),
                                   lastBytes.begin() + head.Bytes().size() + 4),
              (std::vector<uint8_t>{0x01, 0x00, 0x00, 0x00}));
}

TEST_F(RecordPageDataTest, StatisticsGiveWholePercentTruncated) {
    // Alice reported 1, 4 and 7; of the seven live defects she is assigned 1 (n % 4 = 1) and fixed
    // 3 and 7 (n % 4 = 3).
    KeepOnlyDefects({1, 2, 3, 4, 6, 7, 8});
    // 3 of 7 is 42.86 percent, 1 of 7 is 14.29 and 2 of 7 is 28.57. Rounding would give 43 and 29,
    // so the first and third texts tell truncation from rounding. The percentages are of the live
    // defects, which is why the others are deleted first.
    const std::array<std::string, 9> texts = UserStatisticsTexts(User(webtest::kAliceId));
    EXPECT_EQ(texts[1], "3 (42%)");
    EXPECT_EQ(texts[2], "1 (14%)");
    EXPECT_EQ(texts[3], "2 (28%)");
    EXPECT_NE(texts[7], "Never");
}

TEST_F(RecordPageDataTest, LastLogoutShowsDateAndTime) {
    CUserRecord& bob = User(webtest::kBobId);
    // Checked before the stamp, so the date below can come only from StampLastLogout.
    EXPECT_EQ(UserStatisticsTexts(bob)[0], "Never");
    ASSERT_EQ(bob.StampLastLogout(clock), dbNoError);
    const std::string text = UserStatisticsTexts(bob)[0];
    // The words before " at " are the date and those after it the time, on a 12-hour clock. The
    // test fixes this form and not the exact date, and a position above 0 means that some date
    // text is there.
    const size_t at = text.find(" at ");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_GT(at, 0u);
    EXPECT_TRUE(text.ends_with(" AM") || text.ends_with(" PM")) << text;
}

// The password never leaves the server, on any page, whoever looks.
TEST_F(RecordPageDataTest, PasswordIsNeverSent) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t erin = Login("erin", "erinpw");
    for (uint32_t cookie : {alice, erin}) {
        // The passwords of these three people end in "pw", so one search finds a leak of any of
        // them. The search needs a test project whose other texts on these pages do not contain
        // those letters.
        for (uint32_t id : {webtest::kAliceId, webtest::kErinId, webtest::kCarolId}) {
            EXPECT_EQ(UserPage(cookie, User(id)).person.password, "");
            EXPECT_FALSE(Holds(lastBytes, "pw")) << id;
            EXPECT_EQ(CustomerPage(cookie, User(id)).person.password, "");
            EXPECT_FALSE(Holds(lastBytes, "pw")) << id;
        }
    }
}

// A person without a password is marked so, for the page's note, to whoever may edit logins
// (alice; erin's group denies it), and nobody else learns it.
TEST_F(RecordPageDataTest, APersonWithoutAPasswordIsMarkedOnlyForThoseWhoEditLogins) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t erin = Login("erin", "erinpw");
    // The mark takes the place of the password in its field. Carol has a password, so even alice,
    // who may edit logins, gets an empty field for her.
    EXPECT_EQ(CustomerPage(alice, User(webtest::kAnnId)).person.password, wire::kNoPasswordMark);
    EXPECT_EQ(CustomerPage(erin, User(webtest::kAnnId)).person.password, "");
    EXPECT_EQ(UserPage(alice, User(webtest::kCarolId)).person.password, "");
}

// Without the right to edit logins (erin's and dave's groups deny it) the login name is empty and
// the group list holds the person's group alone.
TEST_F(RecordPageDataTest, WithoutTheLoginRightLoginAndOtherGroupsStayHidden) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t erin = Login("erin", "erinpw");
    const uint32_t dave = Login("dave", "davepw");
    // The entry is the one group option the viewer is expected to get: id 0 for alice, who is in
    // no group, and the Viewers group for vic.
    struct Case {
        uint32_t viewer;
        uint32_t user;
        wire::OptionList::Entry entry;
    };
    for (const Case& c : {Case{erin, webtest::kAliceId, {0, "&lt;not set&gt;"}},
                          Case{erin, webtest::kVicId, {webtest::kViewersGroupId, "Viewers"}},
                          Case{dave, webtest::kAliceId, {0, "&lt;not set&gt;"}},
                          Case{dave, webtest::kVicId, {webtest::kViewersGroupId, "Viewers"}}}) {
        SCOPED_TRACE(std::to_string(c.viewer == erin ? webtest::kErinId : webtest::kDaveId) + " sees " +
                     std::to_string(c.user));
        const wire::UserPageReply hidden = UserPage(c.viewer, User(c.user));
        EXPECT_EQ(hidden.person.loginName, "");
        EXPECT_EQ(hidden.person.group.selectedId, c.entry.id);
        // The list is compared as a whole, so a second group offered to this viewer would fail the
        // test.
        EXPECT_EQ(hidden.person.group.entries, std::vector<wire::OptionList::Entry>{c.entry});
        EXPECT_EQ(CustomerPage(c.viewer, User(c.user)).person.group.entries.size(), 1u);

        const wire::UserPageReply shown = UserPage(alice, User(c.user));
        EXPECT_FALSE(shown.person.loginName.empty());
        // One entry for each group and one more for "not set". The same person is loaded as alice
        // here, so the short list above is due to the viewer and not to the record.
        EXPECT_EQ(shown.person.group.entries.size(), webtest::kGroupCount + 1);
    }
}

// A person whose group is deleted keeps it on the page, selected, as one more entry.
TEST_F(RecordPageDataTest, DeletedGroupIsOneMoreEntrySelected) {
    const uint32_t alice = Login("alice", "alicepw");
    CUserGroupRecord* viewers = User(webtest::kVicId).GetGroupRecord();
    // The group is changed through this pointer next, so a person without a group has to stop the
    // test here.
    ASSERT_NE(viewers, nullptr);
    viewers->SetDeleted(true);
    const wire::UserPageReply page = UserPage(alice, User(webtest::kVicId));
    EXPECT_EQ(page.person.group.selectedId, webtest::kViewersGroupId);
    // The count is the same as before the deletion: the live groups are one fewer, "not set" adds
    // one, and the deleted group adds one again. For erin, whose own group is live, that last
    // entry is absent and the list is one shorter.
    EXPECT_EQ(page.person.group.entries.size(), webtest::kGroupCount + 1);
    EXPECT_EQ(page.person.group.entries.back(),
              (wire::OptionList::Entry{webtest::kViewersGroupId, "Viewers"}));
    // Erin's group, alive, stays listed once.
    EXPECT_EQ(UserPage(alice, User(webtest::kErinId)).person.group.entries.size(), webtest::kGroupCount);
}

// Filters: the public ones, on one's own page one's private ones, never a shared one; a chosen
// filter the list lacks goes by id alone.
TEST_F(RecordPageDataTest, UserFilterListHoldsPublicAndOwnPrivateFilters) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t erin = Login("erin", "erinpw");
    CUserRecord& aliceRecord = User(webtest::kAliceId);
    aliceRecord.SetMailFilterId(2);  // "Reported by carol", private to alice

    const wire::UserPageReply own = UserPage(alice, aliceRecord);
    // The order is fixed as well: the unfiltered choice first, then the public filter, then the
    // private one.
    EXPECT_EQ(EntryTexts(own.filter),
              (std::vector<std::string>{"Not Filtered", "Assigned to alice", "Reported by carol"}));
    EXPECT_EQ(own.filter.selectedId, 2u);

    const wire::UserPageReply seen = UserPage(erin, aliceRecord);
    EXPECT_EQ(EntryTexts(seen.filter),
              (std::vector<std::string>{"Not Filtered", "Assigned to alice", kHiddenFilterOption}));
    // The id goes out although the name is hidden, so the page can show the choice as selected and
    // post it back unchanged.
    EXPECT_EQ(seen.filter.entries.back().id, 2u);
    EXPECT_EQ(seen.filter.selectedId, 2u);
    EXPECT_FALSE(Holds(lastBytes, "Reported by carol"));
    EXPECT_FALSE(Holds(lastBytes, "First ten"));

    // A posted choice is one the page offered.
    CWebSession& erinSession = SessionOf(erin);
    EXPECT_TRUE(UserPageOffersFilter(Document(), erinSession, aliceRecord, 2));  // kept as chosen
    EXPECT_TRUE(UserPageOffersFilter(Document(), erinSession, aliceRecord, 1));
    // The same viewer and the same filter as in the first check, but on a record that has not
    // chosen it: filter 2 is offered to erin just where it is already the choice.
    EXPECT_FALSE(UserPageOffersFilter(Document(), erinSession, User(webtest::kErinId), 2));
    EXPECT_TRUE(UserPageOffersFilter(Document(), SessionOf(alice), User(webtest::kAliceId), 2));
    EXPECT_FALSE(UserPageOffersFilter(Document(), SessionOf(alice), aliceRecord, 3));  // shared
    EXPECT_FALSE(UserPageOffersFilter(Document(), SessionOf(alice), aliceRecord, 4));  // demo's private
}

// Carol reported 5, 15, 25, 35 and 45 in their first entries.
TEST_F(RecordPageDataTest, CustomerHistoryListsEachVisibleLiveDefectOnce) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t carol = Login("carol", "carolpw");
    CUserRecord& reporter = User(webtest::kCarolId);
    // Defect 25 now names carol in three entries, yet its number may appear in the history once.
    for (int i = 0; i < 2; ++i) {
        auto entry = std::make_unique<CReportedByEntry>(&Document());
        entry->SetReporter(webtest::kCarolId);
        // The defect takes over the entry, so each turn makes a new one.
        ASSERT_TRUE(Defect(25).AddReportedByEntry(std::move(entry)));
    }
    Defect(15).SetDeleted(true);

    const wire::CustomerPageReply all = CustomerPage(alice, reporter);
    ASSERT_EQ(all.history.size(), 4u);
    std::vector<std::string> numbers;
    for (const auto& row : all.history) numbers.push_back(row.number);
    EXPECT_EQ(numbers, (std::vector<std::string>{"5", "25", "35", "45"}));
    // The summaries in the test project end with the defect's number, which ties the row's text to
    // its number.
    EXPECT_TRUE(all.history[0].summary.ends_with(" 5")) << all.history[0].summary;
    EXPECT_FALSE(all.history[0].status.empty());
    EXPECT_FALSE(all.history[0].dateFound.empty());
    // Deleting 15 leaves 44 live defects, and 4 of 44 is 9.09 percent, cut to 9.
    EXPECT_EQ(all.reportedText, "4 (9%)");

    // Carol's group filter hides 45 from her.
    const wire::CustomerPageReply own = CustomerPage(carol, reporter);
    // The history follows the viewer's filter even on her own page, so 5, 25 and 35 are left.
    ASSERT_EQ(own.history.size(), 3u);
    EXPECT_EQ(own.history.back().number, "35");
}

TEST_F(RecordPageDataTest, NewCustomerHasNoHistory) {
    const uint32_t alice = Login("alice", "alicepw");
    CUserRecord fresh(&Document());
    // Marks the unstored record as a customer, which the defaults of a new record do not do by
    // themselves.
    fresh.SetCustomer(true);
    const wire::CustomerPageReply page = CustomerPage(alice, fresh);
    EXPECT_TRUE(page.history.empty());
    EXPECT_EQ(page.reportedText, "0 (0%)");
    EXPECT_EQ(page.lastReported, "Never");
    EXPECT_EQ(page.betaSite, 0u);
    // With nothing filled in, the page ends in four zero bytes.
    EXPECT_EQ(std::vector<uint8_t>(lastBytes.end() - 4, lastBytes.end()), (std::vector<uint8_t>(4, 0)));
}

// A person's note travels whole; other texts are cut for the gateway's buffers.
TEST_F(RecordPageDataTest, PersonNotesTravelUncut) {
    const uint32_t alice = Login("alice", "alicepw");
    CUserRecord& carol = User(webtest::kCarolId);
    // Far longer than the 2046 bytes at which a list cell is cut, so a limit of that kind on
    // either page would show.
    const std::string note(30000, 'n');
    carol.SetNotes(note.c_str());
    EXPECT_EQ(UserPage(alice, carol).note, note);
    EXPECT_EQ(CustomerPage(alice, carol).note, note);
}

// ---- The fixture's dave, Ann and Lab -----------------------------------------------------------

// Ann reported 38 (twice), 43 (hidden by Staff's filter) and deleted 46.
TEST_F(RecordPageDataTest, AnnsHistoryAsAliceAndDaveSeeIt) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t dave = Login("dave", "davepw");
    CUserRecord& ann = User(webtest::kAnnId);
    // Reduces a page to its defect numbers in page order, so the two views can be compared as
    // plain lists.
    auto numbers = [](const wire::CustomerPageReply& page) {
        std::vector<std::string> texts;
        for (const auto& row : page.history) texts.push_back(row.number);
        return texts;
    };
    const wire::CustomerPageReply forAlice = CustomerPage(alice, ann);
    // 38 appears once although ann reported it twice, and 46 is missing because it is deleted.
    // Alice has no filter, so 43 is there.
    EXPECT_EQ(numbers(forAlice), (std::vector<std::string>{"38", "43"}));
    EXPECT_EQ(forAlice.person.firstName, "Ann");
    EXPECT_EQ(forAlice.company, "Acme");
    EXPECT_EQ(forAlice.person.password, wire::kNoPasswordMark) << "Ann has no password";
    const wire::CustomerPageReply forDave = CustomerPage(dave, ann);
    EXPECT_EQ(numbers(forDave), (std::vector<std::string>{"38"}));
    // The row for 43 is already known to be missing; this also makes sure its summary is nowhere
    // else in dave's page. Dave's page has to be the last one built, as lastBytes holds just that
    // one.
    EXPECT_FALSE(Holds(lastBytes, Defect(webtest::kStaffHiddenAnnDefect).GetSummary()));
}

TEST_F(RecordPageDataTest, DaveOnlyFilterShowsOnDavesOwnPageAlone) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t dave = Login("dave", "davepw");
    CUserRecord& daveRecord = User(webtest::kDaveId);
    const wire::UserPageReply own = UserPage(dave, daveRecord);
    EXPECT_TRUE(Lists(own.filter, webtest::kDaveOnlyFilterId));
    EXPECT_TRUE(Holds(lastBytes, "dave-only"));
    EXPECT_EQ(own.person.password, "");

    const wire::UserPageReply seen = UserPage(alice, daveRecord);
    // While the filter is not dave's chosen one, alice gets neither its id nor its name. Once it
    // is chosen below, the id appears and the name still does not.
    EXPECT_FALSE(Lists(seen.filter, webtest::kDaveOnlyFilterId));
    EXPECT_FALSE(Holds(lastBytes, "dave-only"));
    // Alice may edit logins, so the login name and the group are shown to her while the private
    // filter is not.
    EXPECT_EQ(seen.person.loginName, "dave");
    EXPECT_EQ(seen.person.group.selectedId, webtest::kStaffGroupId);

    // Chosen as dave's default filter, it travels to alice by id alone.
    daveRecord.SetMailFilterId(webtest::kDaveOnlyFilterId);
    const wire::UserPageReply chosen = UserPage(alice, daveRecord);
    EXPECT_EQ(chosen.filter.selectedId, webtest::kDaveOnlyFilterId);
    EXPECT_EQ(chosen.filter.entries.back(),
              (wire::OptionList::Entry{webtest::kDaveOnlyFilterId, kHiddenFilterOption}));
    EXPECT_FALSE(Holds(lastBytes, "dave-only"));
}

// ---- Whole Load replies through the request server ---------------------------------------------

constexpr uint8_t kLoadAddUser = 31;
// These codes are the first byte of a request and choose the page: 32 a user, 42 a customer, 52 a
// test configuration. The same person can be loaded as a user or as a customer.
constexpr uint8_t kLoadEditUser = 32;
constexpr uint8_t kLoadEditCust = 42;
constexpr uint8_t kLoadEditConfig = 52;

// Builds the request byte by byte, in the order the server reads it: code, cookie, record id,
// mode. The edit requests use the default mode 1; the request for a new user passes id 0 and mode
// 0.
servertest::Bytes LoadRequest(uint8_t code, uint32_t cookie, uint32_t id, uint8_t mode = 1) {
    wire::ByteSink sink;
    sink.WriteU8(code);
    sink.WriteU32(cookie);
    sink.WriteU32(id);
    sink.WriteU8(mode);
    return sink.Take();
}

// The reply after its status byte 0, which must be the whole reply.
template <typename Reply>
Reply ReadWholeReply(const servertest::Bytes& bytes) {
    wire::ByteSource in(bytes);
    // Starts at a value that is not 0, so a reply too short to hold a status cannot pass as a
    // success.
    uint8_t status = 0xEE;
    Reply reply;
    EXPECT_TRUE(in.ReadU8(status));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(reply.Decode(in));
    EXPECT_EQ(in.Remaining(), 0u);
    return reply;
}

// A test configuration's page is the header (every list, not in use, no holder), its name, eleven
// empty texts, DISP, then four empty devices and the empty other hardware: whether the writer is
// given a record of its own or the stored Lab, or the page comes whole from a Load.
TEST_F(RecordPageDataTest, TestConfigurationGoesAsNameAndConfigurationBlock) {
    const uint32_t alice = Login("alice", "alicepw");
    // Both a missing record and one of another type give a null pointer here, and the assert below
    // stops the test in either case.
    auto* lab = dynamic_cast<CSystemRecord*>(
        Document().GetTable(wire::kTestConfigTableCode)->FindById(webtest::kLabConfigId));
    ASSERT_NE(lab, nullptr);
    CSystemRecord unstored(&Document());
    unstored.SetName("Lab");
    // Writes the status byte itself, so its result can be compared byte for byte with a reply that
    // came through the server.
    const auto written = [&](CSystemRecord& record) {
        wire::ByteSink out;
        out.WriteU8(0);  // as the Load's status
        SendRecordPageHeader(out, SessionOf(alice));
        SendTestConfigPageData(Document(), out, SessionOf(alice), record);
        return out.Take();
    };
    // Takes a record only to have the same signature as the writer above and ignores it: the
    // request names Lab by its id.
    const auto loaded = [&](CSystemRecord&) {
        return servertest::Exchange(LoadRequest(kLoadEditConfig, alice, webtest::kLabConfigId));
    };
    // The status, the header (FF and four zero bytes), the length 3 and the letters of Lab make 11
    // bytes. Eleven empty texts are 22 zeros, two for each length. The monitor flag takes two
    // bytes, low byte first. Four devices of a flag and an empty text take 16, and the empty other
    // hardware 2, which gives the last 18.
    const auto golden = [](uint8_t multipleMonitors) {
        std::vector<uint8_t> bytes = {0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x4C, 0x61, 0x62};
        bytes.insert(bytes.end(), 22, 0x00);
        bytes.insert(bytes.end(), {multipleMonitors, 0x00});
        bytes.insert(bytes.end(), 18, 0x00);
        return bytes;
    };
    struct Case {
        const char* what;
        CSystemRecord* record;
        std::function<std::vector<uint8_t>(CSystemRecord&)> page;
    };
    for (const Case& c : {Case{"a record of its own", &unstored, written}, Case{"the stored Lab", lab, written},
                          Case{"Lab by LoadEditConfig", lab, loaded}}) {
        SCOPED_TRACE(c.what);
        // Lab is stored with more than one monitor; the flag travels as the record holds it.
        c.record->SetMultipleMonitors(true);
        EXPECT_EQ(c.page(*c.record), golden(1));
        // The page is built again with the flag off, so a writer that sent a fixed value would
        // fail. Neither change is saved, so the Load has to read the record in memory.
        c.record->SetMultipleMonitors(false);
        EXPECT_EQ(c.page(*c.record), golden(0));
        // Leaves Lab as it was stored.
        c.record->SetMultipleMonitors(true);
    }
}

TEST_F(RecordPageDataTest, LoadRepliesAsAliceAndDaveSeeThem) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t dave = Login("dave", "davepw");
    auto numbers = [](const wire::CustomerPageReply& page) {
        std::vector<std::string> texts;
        for (const auto& row : page.history) texts.push_back(row.number);
        return texts;
    };
    // The history filter is tested again on a real reply, where the server finds the viewer from
    // the cookie and the customer from the id in the request.
    EXPECT_EQ(numbers(ReadWholeReply<wire::CustomerPageReply>(
                  servertest::Exchange(LoadRequest(kLoadEditCust, alice, webtest::kAnnId)))),
              (std::vector<std::string>{"38", "43"}));
    EXPECT_EQ(numbers(ReadWholeReply<wire::CustomerPageReply>(
                  servertest::Exchange(LoadRequest(kLoadEditCust, dave, webtest::kAnnId)))),
              (std::vector<std::string>{"38"}));

    // The bytes are kept, since they are both decoded and searched: the search covers the whole
    // reply, the decoded page its single fields.
    const servertest::Bytes aliceForDave = servertest::Exchange(LoadRequest(kLoadEditUser, dave, webtest::kAliceId));
    const auto hidden = ReadWholeReply<wire::UserPageReply>(aliceForDave);
    EXPECT_EQ(hidden.person.loginName, "");
    EXPECT_EQ(hidden.person.group.entries.size(), 1u);
    EXPECT_FALSE(Holds(aliceForDave, "alicepw"));

    const servertest::Bytes daveForAlice = servertest::Exchange(LoadRequest(kLoadEditUser, alice, webtest::kDaveId));
    // The name of the private filter is missing for alice but present in dave's own load below,
    // which shows that the search text is right and the filter is still there.
    EXPECT_FALSE(Holds(daveForAlice, "dave-only"));
    EXPECT_EQ(ReadWholeReply<wire::UserPageReply>(daveForAlice).person.password, "");
    const servertest::Bytes daveOwn = servertest::Exchange(LoadRequest(kLoadEditUser, dave, webtest::kDaveId));
    EXPECT_TRUE(Holds(daveOwn, "dave-only"));
    const auto own = ReadWholeReply<wire::UserPageReply>(daveOwn);
    EXPECT_EQ(own.person.password, "");
    EXPECT_TRUE(Lists(own.filter, webtest::kDaveOnlyFilterId));

    // There is no stored record behind this page; it brings the same defaults as a record made on
    // the spot in the new user test.
    const auto fresh = ReadWholeReply<wire::UserPageReply>(
        servertest::Exchange(LoadRequest(kLoadAddUser, alice, 0, 0)));
    EXPECT_EQ(fresh.notification, 1u);
    EXPECT_EQ(fresh.statistics.back(), " 0.00 hrs");
}

}  // namespace

// The defect page's data (LoadAddDefect and LoadEditDefect) and the fields of one event, served
// in-process on the web test project.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/RecordTable.h"
#include "core/containers/Dates.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "server/DefectPageData.h"
#include "server/ServerTestSupport.h"
#include "server/WebSession.h"
#include "support/WebTestProject.h"
#include "wire/ByteStream.h"
#include "wire/DefectMessages.h"
#include "wire/WireFields.h"
#include "wire/WireProtocol.h"

namespace {

using servertest::Bytes;
using servertest::WebProjectTest;

constexpr uint32_t kDefects = wire::kDefectTableCode;
// Option id that stands for an entry's own configuration. A loaded entry of that kind must have
// this id selected and listed right after entry 0.
constexpr uint32_t kOwnConfig = 0xFFFFFFFF;

// Defects of the web test project by their state.
constexpr uint32_t kOpenDefect = 1;     // assigned to alice: one event
// Holds two events and one reported-by entry, both numbered from 1. The tests for missing details
// rely on this: event 3 and entry 2 are one past the end.
constexpr uint32_t kFixedDefect = 7;    // assigned to and fixed by alice: two events
constexpr uint32_t kClosedDefect = 8;   // fixed by bob, verified and closed by demo

// Event button bits.
constexpr uint16_t kAssign = 0x01, kEstimate = 0x02, kFix = 0x04, kVerify = 0x08, kClose = 0x10,
                   kReopen = 0x20, kRelease = 0x40, kComment = 0x80;

// Expected dates go through the same formatter as the server's, so the tests check which date is
// sent and not how a date is spelled.
std::string ShortDate(uint32_t date) {
    std::string text;
    FormatDate(date, false, text);
    return text;
}

// Fills the text with zero bytes up to the fixed width. A text longer than the width would be cut
// to it, so it suits only short texts such as dates.
std::string Padded(const std::string& text) {
    std::string padded = text;
    padded.resize(wire::kFixedTextWidth, '\0');
    return padded;
}

// Load sends one request and returns the raw reply, status byte included. Page decodes such a
// reply, and LoadPage joins the two for requests that should succeed. Failure tests compare the
// bytes from Load directly, since a refused request answers with the status byte alone.
class DefectPageCommandTest : public WebProjectTest {
protected:
    // Both commands take the same request body, so only the leading command byte differs. The
    // default is LoadEditDefect, even for record 0; a test that wants LoadAddDefect has to pass
    // it.
    Bytes Load(uint32_t cookie, uint32_t record, uint32_t reportedBy = 0, uint32_t history = 0,
               uint8_t mode = wire::kDefectModeEdit,
               wire::WireCommandCode code = wire::WireCommandCode::LoadEditDefect) {
        wire::ByteSink sink;
        sink.WriteU8(static_cast<uint8_t>(code));
        wire::LoadEditDefectRequest{cookie, record, reportedBy, history, mode}.Encode(sink);
        return servertest::Exchange(sink.Bytes());
    }

    // The reply after status 0, read whole; fails the test otherwise.
    std::optional<wire::LoadEditDefectReply> Page(const Bytes& bytes, bool withEntry, bool withEvent) {
        wire::ByteSource source(bytes);
        // Starts at a value other than 0, so that the failure message for a reply without a single
        // byte does not read as success.
        uint8_t status = 0xEE;
        if (!source.ReadU8(status) || status != 0) {
            ADD_FAILURE() << "status " << int(status);
            return std::nullopt;
        }
        wire::LoadEditDefectReply reply;
        // The decoder must know beforehand which optional blocks to expect, so both flags are set
        // from what was asked for before Decode runs.
        reply.withEntry = withEntry;
        reply.withEvent = withEvent;
        // Bytes left over count as a failure too. Each test that goes through Page therefore also
        // proves that the reply holds no block beyond those asked for.
        if (!reply.Decode(source) || source.Remaining() != 0) {
            ADD_FAILURE() << "the reply does not read whole: " << source.Remaining() << " bytes left";
            return std::nullopt;
        }
        return reply;
    }

    // Derives the expected blocks from the numbers in the request: entry 1 with event 0 expects
    // the entry block and no event block. It always sends LoadEditDefect; for the other command,
    // call Load and Page separately.
    std::optional<wire::LoadEditDefectReply> LoadPage(uint32_t cookie, uint32_t record,
                                                      uint32_t reportedBy = 0, uint32_t history = 0,
                                                      uint8_t mode = wire::kDefectModeEdit) {
        return Page(Load(cookie, record, reportedBy, history, mode), reportedBy != 0, history != 0);
    }

    // Reads the document's own clock, so that the dates expected here come from the same source as
    // those of the project under test. The result counts seconds, which is why adding 86400 moves
    // it by a day.
    uint32_t Now() {
        uint32_t now = 0;
        GetNowSeconds(&now, Document().Clock());
        return now;
    }

    // A person added as the program adds one; a customer with customer set.
    uint32_t AddPerson(const char* firstName, bool customer = false, uint32_t groupId = 0) {
        auto person = std::make_unique<CUserRecord>(&Document());
        person->SetFirstName(firstName);
        person->SetCustomer(customer);
        if (groupId != 0) person->SetGroupId(groupId);
        // EXPECT and not ASSERT, because a function that returns a value cannot use the fatal
        // form. After a failure here the code still runs on.
        EXPECT_EQ(Document().Users().AddRecord(person.get()), dbNoError);
        // The table goes on using the record it was given, so the unique_ptr must let go of it
        // without deleting it. The id is read only after the add.
        CUserRecord* added = person.release();
        Document().NotifyUserAdded(added);
        return added->Id();
    }

    // The record stays readable after this: tests still expect the deleted person's name in an
    // entry of its own.
    void MarkDeleted(uint32_t userId) {
        EXPECT_EQ(Document().Users().DeleteRecord(&User(userId), true), dbNoError);
    }

    // Writes an edited defect to the table and then tells the document about it. Tests call this
    // before loading a page, because opening a defect reads it again from the file and an edit
    // made only in memory would be lost. A failed ASSERT leaves this helper only; the calling test
    // carries on.
    void StoreDefect(CDefectRecord& defect) {
        ASSERT_EQ(Document().Defects().UpdateRecord(&defect), dbNoError);
        Document().NotifyDefectChanged(&defect, 0);
    }

    static bool Lists(const wire::OptionList& list, uint32_t id) {
        for (const auto& entry : list.entries) {
            if (entry.id == id) return true;
        }
        return false;
    }

    // Returns a set, so a person listed twice counts once and the size comparison in the caller
    // would notice it. Order is lost; a test that cares about order has to walk the entries
    // itself. Each flag is checked to be 0 on the way.
    static std::set<uint32_t> Ids(const wire::FlaggedOptionList& list) {
        std::set<uint32_t> ids;
        for (const auto& entry : list.entries) {
            EXPECT_EQ(entry.flag, 0);
            ids.insert(entry.id);
        }
        return ids;
    }
};

// ---- The fields of one event -------------------------------------------------------------------

using DefectPageCommandEventFieldsTest = DefectPageCommandTest;

TEST_F(DefectPageCommandEventFieldsTest, ANewFixOnDefectSevenHasItsGoldenBytes) {
    const uint32_t now = Now();
    // No notes, no hours, no resolution and no fix version, so that the bytes below show how each
    // empty field is written.
    CFixEvent fix(webtest::kAliceId, now, nullptr, kHoursNotGiven, 0, 0, 0, "");
    wire::ByteSink out;
    SendDefectEventFields(Document(), out, fix);

    Bytes expected;
    // ENAM: every person, customers too, alice selected.
    expected.insert(expected.end(), {9, 0, 0, 0, 2, 0, 0, 0});
    // Entry 0 of both lists in this block. Its angle brackets travel already escaped, so the text
    // is 15 bytes long. It is also why the user list above counts 9 entries for 8 people.
    const std::string notSet = "&lt;not set&gt;";
    // Writes one list entry by hand: the id in four bytes, lowest first, then one length byte,
    // then the text without a terminator. Id 2 with "alice" gives 02 00 00 00 05 and the five
    // letters. The single length byte limits this to texts of up to 255 bytes.
    auto option = [&](uint32_t id, const std::string& text) {
        expected.insert(expected.end(), {uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24)});
        expected.push_back(uint8_t(text.size()));
        expected.insert(expected.end(), text.begin(), text.end());
    };
    option(0, notSet);
    // In the user table's order, by name.
    option(webtest::kAnnId, "Acme, Ann");
    option(webtest::kAliceId, "alice");
    option(webtest::kBobId, "bob");
    option(webtest::kCarolId, "carol");
    option(webtest::kDaveId, "dave");
    option(webtest::kDemoId, "demo");
    option(webtest::kErinId, "erin");
    option(webtest::kVicId, "vic");
    // EDAT: 256 bytes, the date then zeros.
    expected.insert(expected.end(), {0x00, 0x01});
    // The length in front is that of the padded field, 256 or 00 01 with the low byte first, and
    // not that of the date itself.
    const std::string date = Padded(ShortDate(now));
    expected.insert(expected.end(), date.begin(), date.end());
    // NOTE: empty.
    expected.insert(expected.end(), {0x00, 0x00});
    // FIXV: empty, 256 zero bytes.
    expected.insert(expected.end(), {0x00, 0x01});
    // An empty version takes the same room as a full one. Leaving out the zeros would shift the
    // fields behind it.
    expected.insert(expected.end(), 256, 0);
    // RESO: the resolution pick list, nothing selected.
    CRecordTable* resolutions = Document().GetTable(FourCharCode("reso"));
    ASSERT_NE(resolutions, nullptr);
    // One more than the table holds, for the "not set" entry. The two upper bytes of the count are
    // written as 0 and the selected id follows as four zero bytes, as this fix has no resolution.
    const uint32_t count = resolutions->Count() + 1;
    expected.insert(expected.end(), {uint8_t(count), uint8_t(count >> 8), 0, 0, 0, 0, 0, 0});
    option(0, notSet);
    // Table positions run from 1 to Count(). Names and ids are read from the table, so a change to
    // the project's pick list does not break the golden bytes.
    for (uint32_t i = 1; i <= resolutions->Count(); ++i) {
        std::string name;
        resolutions->RecordAt(i)->GetName(name);
        option(resolutions->RecordAt(i)->Id(), name);
    }
    // FIXT: no hours given, so empty like FIXV; then ADOC and APLN.
    expected.insert(expected.end(), {0x00, 0x01});
    // Hours not given are sent as an empty text, unlike 0.0 hours, which the next test expects as
    // " 0.00".
    expected.insert(expected.end(), 256, 0);
    expected.insert(expected.end(), {0x00, 0x00, 0x00, 0x00});

    EXPECT_EQ(out.Bytes(), expected);
}

// Each type's fields after NOTE, read back as the gateway reads them.
TEST_F(DefectPageCommandEventFieldsTest, EachTypeSendsItsOwnFields) {
    const uint32_t day = Now();
    struct Case {
        std::unique_ptr<CDefectEvent> event;
        wire::DefectEventFields expected;
    };
    // Builds what the event types have in common: type, user and date. Fields a case does not set
    // keep their defaults, and the loop at the end compares all of them, so data that turns up
    // under the wrong type is noticed.
    auto fields = [&](uint16_t type, uint32_t user) {
        wire::DefectEventFields f;
        f.eventType = type;
        f.user.selectedId = user;
        f.date = ShortDate(day);
        return f;
    };
    std::vector<Case> cases;
    {
        auto f = fields(wire::kEventFix, webtest::kBobId);
        // The line break inside notes is a lone carriage return, and it has to arrive unchanged.
        f.notes = "line one\rline two";
        f.fixVersion = "4.1";
        f.resolution.selectedId = 2;
        f.fixHours = " 0.00";  // no hours at all is not "not given"
        f.affectsDocumentation = 1;
        cases.push_back({std::make_unique<CFixEvent>(webtest::kBobId, day, "line one\rline two", 0.0,
                                                     1, 0, 2, "4.1"),
                         f});
    }
    {
        // The two "affects" flags are set the other way round from the case before: 1 and 0 there,
        // 0 and 1 here. Swapping them in the reply would fail both cases. The hours are padded to
        // five characters, so 2.5 becomes " 2.50".
        auto f = fields(wire::kEventFix, webtest::kBobId);
        f.fixHours = " 2.50";
        f.affectsTestPlan = 1;
        cases.push_back({std::make_unique<CFixEvent>(webtest::kBobId, day, nullptr, 2.5, 0, 1, 0, ""), f});
    }
    {
        auto f = fields(wire::kEventVerify, webtest::kDemoId);
        f.verifyResult = kVerifyPassedCustomerToVerify;
        cases.push_back(
            {std::make_unique<CVerifyEvent>(webtest::kDemoId, day, nullptr, kVerifyPassedCustomerToVerify), f});
    }
    {
        // A closing event sends its resolution through the same field as a fix, so the decoder
        // must know the type to tell where the field belongs.
        auto f = fields(wire::kEventClose, webtest::kDemoId);
        f.resolution.selectedId = 3;
        cases.push_back({std::make_unique<CCloseEvent>(webtest::kDemoId, day, nullptr, 3), f});
    }
    {
        auto f = fields(wire::kEventEstimate, webtest::kErinId);
        f.estimatedEffort = "12.25";
        // Three days after the event's own date, so that the two dates cannot be taken for each
        // other.
        f.estimatedDate = ShortDate(day + 86400 * 3);
        f.estimatedVersion = "5.0";
        cases.push_back({std::make_unique<CEstimateEvent>(webtest::kErinId, day, nullptr, 12.25,
                                                          day + 86400 * 3, "5.0"),
                         f});
    }
    {
        // Neither hours nor a completion date: both empty.
        auto f = fields(wire::kEventEstimate, webtest::kErinId);
        cases.push_back({std::make_unique<CEstimateEvent>(webtest::kErinId, day, nullptr, kHoursNotGiven,
                                                          kDateNotSet, ""),
                         f});
    }
    {
        auto f = fields(wire::kEventReleaseNotes, webtest::kAliceId);
        f.notes = "Now faster";
        f.releasedVersion = "4.2";
        cases.push_back(
            {std::make_unique<CReleaseNotesEvent>(webtest::kAliceId, day, "Now faster", "4.2"), f});
    }
    // These three types have nothing after the notes. They come from the factory by type number
    // alone, so user and date have to be set afterwards to match the expected fields.
    for (uint16_t type : {uint16_t(kEventAssign), uint16_t(kEventReopen), uint16_t(kEventComment)}) {
        cases.push_back({CreateDefectEvent(static_cast<int16_t>(type)), fields(type, webtest::kAliceId)});
        cases.back().event->SetUser(webtest::kAliceId);
        cases.back().event->SetDate(day);
    }

    for (Case& c : cases) {
        SCOPED_TRACE(c.expected.eventType);
        wire::ByteSink out;
        SendDefectEventFields(Document(), out, *c.event);
        wire::ByteSource source(out.Bytes());
        wire::DefectEventFields read;
        // The event's type is not among the bytes SendDefectEventFields writes; on the page it
        // stands in front of them. It must be set before Decode, which needs it to know which
        // fields follow the notes.
        read.eventType = c.expected.eventType;
        ASSERT_TRUE(read.Decode(source));
        // Shows that the type sent nothing beyond its own fields.
        EXPECT_EQ(source.Remaining(), 0u);
        EXPECT_EQ(read.user.selectedId, c.expected.user.selectedId);
        EXPECT_EQ(read.date, c.expected.date);
        EXPECT_EQ(read.notes, c.expected.notes);
        EXPECT_EQ(read.fixVersion, c.expected.fixVersion);
        EXPECT_EQ(read.resolution.selectedId, c.expected.resolution.selectedId);
        EXPECT_EQ(read.fixHours, c.expected.fixHours);
        EXPECT_EQ(read.affectsDocumentation, c.expected.affectsDocumentation);
        EXPECT_EQ(read.affectsTestPlan, c.expected.affectsTestPlan);
        EXPECT_EQ(read.verifyResult, c.expected.verifyResult);
        EXPECT_EQ(read.estimatedEffort, c.expected.estimatedEffort);
        EXPECT_EQ(read.estimatedDate, c.expected.estimatedDate);
        EXPECT_EQ(read.estimatedVersion, c.expected.estimatedVersion);
        EXPECT_EQ(read.releasedVersion, c.expected.releasedVersion);
    }
}

TEST_F(DefectPageCommandEventFieldsTest, AnUndatedEventStillSendsTheFullDateWidth) {
    CCommentEvent comment(webtest::kAliceId, kDateNotSet, nullptr);
    // Decoded only to find where the user list ends, so that the date can be checked byte by byte
    // behind it.
    wire::OptionList users;
    wire::ByteSink out;
    SendDefectEventFields(Document(), out, comment);
    wire::ByteSource source(out.Bytes());
    ASSERT_TRUE(users.Decode(source));
    const size_t at = source.Consumed();
    const Bytes& bytes = out.Bytes();
    // After the user list come two length bytes, the 256 bytes of the date and the two length
    // bytes of the empty notes.
    ASSERT_EQ(bytes.size(), at + 2 + 256 + 2);
    EXPECT_EQ(Bytes(bytes.begin() + at, bytes.begin() + at + 2), (Bytes{0x00, 0x01}));
    // 258 zeros: the 256 bytes of the empty date and the length of the empty notes.
    EXPECT_EQ(Bytes(bytes.begin() + at + 2, bytes.end()), Bytes(258, 0));
}

TEST_F(DefectPageCommandEventFieldsTest, NotesTravelWhole) {
    // Longer than the 256 bytes of the fixed-width fields and too long for a single length byte,
    // so a limit of either kind would show.
    const std::string notes(5000, 'n');
    CCommentEvent comment(webtest::kAliceId, Now(), notes.c_str());
    wire::ByteSink out;
    SendDefectEventFields(Document(), out, comment);
    wire::ByteSource source(out.Bytes());
    wire::DefectEventFields read;
    read.eventType = kEventComment;
    ASSERT_TRUE(read.Decode(source));
    EXPECT_EQ(read.notes, notes);
}

// A user the list leaves out is still the event's: an entry of its own, selected.
TEST_F(DefectPageCommandEventFieldsTest, ADeletedUserGetsAnEntryOfItsOwn) {
    const uint32_t zed = AddPerson("zed");
    MarkDeleted(zed);
    CCommentEvent comment(zed, Now(), nullptr);
    wire::ByteSink out;
    SendDefectEventFields(Document(), out, comment);
    wire::ByteSource source(out.Bytes());
    wire::DefectEventFields read;
    read.eventType = kEventComment;
    ASSERT_TRUE(read.Decode(source));
    EXPECT_EQ(read.user.selectedId, zed);
    // The people of the project, the "not set" entry and the one added for zed. The added entry
    // comes last, outside the order by name.
    ASSERT_EQ(read.user.entries.size(), webtest::kUserCount + 2);
    EXPECT_EQ(read.user.entries.back(), (wire::OptionList::Entry{zed, "zed"}));
    // A listed user, customers included, gets no second entry.
    const uint32_t client = AddPerson("client", true);
    CCommentEvent byClient(client, Now(), nullptr);
    wire::ByteSink again;
    SendDefectEventFields(Document(), again, byClient);
    wire::ByteSource source2(again.Bytes());
    ASSERT_TRUE(read.Decode(source2));
    EXPECT_EQ(read.user.selectedId, client);
    EXPECT_EQ(read.user.entries.size(), webtest::kUserCount + 2);  // client in, zed out
}

// ---- Loading the page ----------------------------------------------------------------------------

using DefectPageCommandLoadTest = DefectPageCommandTest;

TEST_F(DefectPageCommandLoadTest, ModeZeroWithoutAnOpenDefectStartsANewOne) {
    const uint32_t alice = Login("alice", "alicepw");
    // Entry 1 can be asked for although nothing is stored yet, because a new defect begins with
    // one reported-by entry, by the user who opened it and dated today.
    auto page = Page(Load(alice, 0, 1, 0, wire::kDefectModeAdd, wire::WireCommandCode::LoadAddDefect),
                     true, false);
    ASSERT_TRUE(page);
    const std::string today = ShortDate(Now());
    EXPECT_EQ(page->inUse, 0);
    EXPECT_EQ(page->holder, "");
    EXPECT_EQ(page->number, "-");
    EXPECT_EQ(page->summary, "");
    EXPECT_EQ(page->status, "Open, not assigned");
    EXPECT_EQ(page->enteredBy.selectedId, webtest::kAliceId);
    EXPECT_EQ(page->enteredDate, today);
    // The new entry has no version, so the line ends after the date.
    EXPECT_EQ(page->reportedBy, (std::vector<std::string>{"alice on " + today}));
    EXPECT_EQ(page->entry.foundBy.selectedId, webtest::kAliceId);
    EXPECT_EQ(page->entry.foundDate, today);
    EXPECT_EQ(page->entry.testConfig.selectedId, 0u);
    ASSERT_FALSE(page->entry.testConfig.entries.empty());
    EXPECT_EQ(page->entry.testConfig.entries[0], (wire::OptionList::Entry{0, "User's Test Config"}));
    EXPECT_TRUE(page->history.empty());
    // The same set as for a stored open defect: there is no fix to verify and nothing to re-open.
    EXPECT_EQ(page->eventButtons, kAssign | kEstimate | kFix | kClose | kRelease | kComment);
    EXPECT_TRUE(page->notified.entries.empty());
    EXPECT_EQ(Ids(page->available).size(), webtest::kUserCount);

    CWebSession& session = SessionOf(alice);
    // The new defect lives in the session alone. Its id stays 0, there is no stored record to
    // lock, and the table's count at the end shows that nothing was added to it.
    CDefectRecord* open = OpenDefect(session);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->Id(), 0u);
    EXPECT_FALSE(session.HoldsLock());
    EXPECT_EQ(open->GetEnteredBy(), webtest::kAliceId);
    EXPECT_EQ(open->GetReportedByCount(), 1);
    EXPECT_EQ(open->GetFoundById(), webtest::kAliceId);
    EXPECT_EQ(Document().Defects().Count(), webtest::kDefectCount);
}

// The page is filled tab by tab: each load shows what the edits put into the new defect.
TEST_F(DefectPageCommandLoadTest, LoadingIdZeroAgainShowsTheSameNewDefect) {
    const uint32_t alice = Login("alice", "alicepw");
    ASSERT_TRUE(Page(Load(alice, 0, 0, 0, wire::kDefectModeAdd), false, false));
    CDefectRecord* open = OpenDefect(SessionOf(alice));
    ASSERT_NE(open, nullptr);
    // Changes the session's record directly, as an editing command would between two loads.
    open->SetSummary("typed on the first tab");
    // The mode byte does not matter: record 0 is the new defect.
    auto page = LoadPage(alice, 0, 0, 0, wire::kDefectModeEdit);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->summary, "typed on the first tab");
    // The same object as before. Equal contents would not be enough, since a later edit must reach
    // the record that the page shows.
    EXPECT_EQ(OpenDefect(SessionOf(alice)), open);
}

TEST_F(DefectPageCommandLoadTest, LoadingIdZeroWhileAStoredDefectIsOpenStartsANewOne) {
    const uint32_t alice = Login("alice", "alicepw");
    // A second person is needed to show that alice's lock is gone, since her own lock would not
    // keep her out.
    const uint32_t erin = Login("erin", "erinpw");
    ASSERT_TRUE(LoadPage(alice, kFixedDefect));
    ASSERT_TRUE(SessionOf(alice).HoldsLock());
    // Changes the live record without storing it, so the check further down can tell whether
    // letting go restores the stored text.
    Defect(kFixedDefect).SetSummary("an edit not saved");

    auto page = LoadPage(alice, 0, 0, 0, wire::kDefectModeEdit);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->number, "-");
    EXPECT_EQ(page->summary, "");
    CDefectRecord* open = OpenDefect(SessionOf(alice));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->Id(), 0u);
    // Defect 7 was let go as it was stored.
    EXPECT_NE(Defect(kFixedDefect).GetSummary(), "an edit not saved");
    // Erin gets the defect with inUse 0, which would be 1 if alice's session still held it.
    auto erinsPage = LoadPage(erin, kFixedDefect);
    ASSERT_TRUE(erinsPage);
    EXPECT_EQ(erinsPage->inUse, 0);
}

TEST_F(DefectPageCommandLoadTest, AStoredIdLoadsThatDefectWhateverTheMode) {
    const uint32_t alice = Login("alice", "alicepw");
    // The first pass opens the defect in mode add; the later ones load it while it is already
    // open. The mode must change neither the record shown nor the lock.
    for (uint8_t mode : {wire::kDefectModeAdd, wire::kDefectModeEdit, wire::kDefectModeView}) {
        SCOPED_TRACE(int(mode));
        auto page = LoadPage(alice, kFixedDefect, 0, 0, mode);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->number, "7");
        EXPECT_EQ(page->summary, Defect(kFixedDefect).GetSummary());
        EXPECT_EQ(page->status, "Fixed, not assigned");
        // The session works on the table's own record and not on a copy, which is why tests can
        // edit through Defect() and see it on the page.
        EXPECT_EQ(OpenDefect(SessionOf(alice)), &Defect(kFixedDefect));
        EXPECT_TRUE(SessionOf(alice).HoldsLock());
    }
}

// The editing commands change the open defect itself; loading it again shows their changes and
// keeps the lock and the copy taken when it was first locked.
TEST_F(DefectPageCommandLoadTest, LoadingTheOpenDefectAgainKeepsItsLockAndCopy) {
    const uint32_t alice = Login("alice", "alicepw");
    // Copied before the edit, because the record itself changes below.
    const std::string stored = Defect(kFixedDefect).GetSummary();
    ASSERT_TRUE(LoadPage(alice, kFixedDefect));
    Defect(kFixedDefect).SetSummary("changed by an edit");
    auto page = LoadPage(alice, kFixedDefect, 0, 0, wire::kDefectModeView);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->summary, "changed by an edit");
    CWebSession& session = SessionOf(alice);
    EXPECT_TRUE(session.HoldsLock());
    ASSERT_NE(session.GetDefectAtOpen(), nullptr);
    // A second load that took a fresh copy would find "changed by an edit" here, and the state
    // from before the edits would be lost.
    EXPECT_EQ(session.GetDefectAtOpen()->GetSummary(), stored);
}

// Without an entry or event number the reply holds neither block (Page reads it whole); with
// them, the event's type comes right after the history lines and its fields follow that type.
TEST_F(DefectPageCommandLoadTest, EntryAndEventDetailsTravelOnlyWhenAsked) {
    const uint32_t alice = Login("alice", "alicepw");
    ASSERT_TRUE(LoadPage(alice, kFixedDefect, 0, 0));

    // Entry and event numbers start at 1, and 0 means that no details are wanted. Event 1 of this
    // defect is the assignment and event 2 the fix.
    auto assign = LoadPage(alice, kFixedDefect, 1, 1);
    ASSERT_TRUE(assign);  // an assignment ends its block with NOTE
    EXPECT_EQ(assign->event.eventType, kEventAssign);
    EXPECT_EQ(assign->event.user.selectedId, webtest::kAliceId);
    EXPECT_EQ(assign->entry.foundBy.selectedId, webtest::kAliceId);
    EXPECT_EQ(assign->entry.foundVersion, "1.0");

    auto fix = LoadPage(alice, kFixedDefect, 0, 2);
    ASSERT_TRUE(fix);
    EXPECT_EQ(fix->event.eventType, kEventFix);
    EXPECT_EQ(fix->event.date, ShortDate(Defect(kFixedDefect).GetEvent(2)->GetDate()));
}

TEST_F(DefectPageCommandLoadTest, AMissingRecordEntryOrEventAnswersSixAlone) {
    // These counts make the numbers below point just past the end. Without them a change to the
    // project could turn a case into a valid request.
    ASSERT_EQ(Defect(kOpenDefect).GetEventCount(), 1u);
    ASSERT_EQ(Defect(kFixedDefect).GetEventCount(), 2u);
    ASSERT_EQ(Defect(kFixedDefect).GetReportedByCount(), 1);
    const uint32_t alice = Login("alice", "alicepw");
    struct Case {
        uint32_t record, reportedBy, history;
    };
    // One event too far, one entry too far, a deleted defect, an id that does not exist, and a new
    // defect asked for entry 2 or event 1. A new defect has one entry and no events, so both of
    // the last two are missing.
    for (const Case& c : {Case{kOpenDefect, 0, 2}, Case{kFixedDefect, 2, 0}, Case{kFixedDefect, 0, 3},
                          Case{webtest::kDeletedDefect, 0, 0}, Case{999, 0, 0}, Case{0, 2, 0},
                          Case{0, 0, 1}}) {
        SCOPED_TRACE(std::to_string(c.record) + "/" + std::to_string(c.reportedBy) + "/" +
                     std::to_string(c.history));
        // The whole reply is compared, so nothing may follow the status byte.
        EXPECT_EQ(Load(alice, c.record, c.reportedBy, c.history), Bytes{6});
        // Nothing was opened.
        EXPECT_EQ(OpenDefect(SessionOf(alice)), nullptr);
    }
}

TEST_F(DefectPageCommandLoadTest, SessionAndRequestFailures) {
    // A cookie that belongs to no session is refused with the status alone, although the defect
    // itself exists.
    EXPECT_EQ(Load(0x00123456, kFixedDefect), Bytes{16});
    // A request cut short gets no reply.
    const uint32_t alice = Login("alice", "alicepw");
    wire::ByteSink sink;
    sink.WriteU8(static_cast<uint8_t>(wire::WireCommandCode::LoadEditDefect));
    wire::LoadEditDefectRequest{alice, kFixedDefect, 0, 0, 1}.Encode(sink);
    Bytes cut = sink.Bytes();
    cut.pop_back();
    EXPECT_EQ(servertest::Exchange(cut), Bytes{});
}

// One line per event in the defect's order: the fixture's assignment and fix of 7 (1.5 hours,
// "%5.2lf", neither docs nor test plans), and two added here: a user that is not there reads
// "unknown", an undated event has no " on".
TEST_F(DefectPageCommandLoadTest, HistoryLinesJoinTypeUserDateAndDetails) {
    CDefectRecord& defect = Defect(kFixedDefect);
    ASSERT_EQ(defect.GetEventCount(), 2u);
    const uint32_t day = Now();
    // Keyed by event and not by position, because adding an event may place it anywhere in the
    // defect's order. The hours use a width of five, so 1.5 is printed as " 1.50" and two spaces
    // follow "Effort:". Where there are no details the line still ends in "; ".
    std::map<const CDefectEvent*, std::string> lines = {
        {defect.GetEvent(1), "Assigned to alice on " + ShortDate(defect.GetEvent(1)->GetDate()) + "; "},
        {defect.GetEvent(2), "Fixed by alice on " + ShortDate(defect.GetEvent(2)->GetDate()) + "; Effort:  1.50 hours"},
    };
    auto comment = std::make_unique<CCommentEvent>(0, kDateNotSet, "no user, no date");
    // The key must be taken before the event is moved into the defect, as the unique_ptr is empty
    // after that.
    lines[comment.get()] = "Comment by unknown; ";
    auto gone = std::make_unique<CAssignEvent>(999, day);  // a user that is gone
    lines[gone.get()] = "Assigned to unknown on " + ShortDate(day) + "; ";
    defect.AddEvent(std::move(comment));
    defect.AddEvent(std::move(gone));
    StoreDefect(defect);
    // In the stored sequence: the page reads the defect again from the file.
    ASSERT_EQ(defect.GetEventCount(), 4u);
    std::vector<std::string> expected;
    // Built before the page is loaded, while the pointers in the map still name the defect's
    // events. An event without an entry in the map makes at() throw and fails the test.
    for (uint32_t n = 1; n <= defect.GetEventCount(); ++n) expected.push_back(lines.at(defect.GetEvent(n)));
    const uint32_t alice = Login("alice", "alicepw");
    auto page = LoadPage(alice, kFixedDefect);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->history, expected);
}

TEST_F(DefectPageCommandLoadTest, ReportedByLinesLeaveOutWhatIsNotKnown) {
    CDefectRecord& defect = Defect(kFixedDefect);
    // An entry with no reporter, date or version. It must still give a line, an empty one, so that
    // the position of a line stays the number of its entry.
    auto unknown = std::make_unique<CReportedByEntry>(&Document());
    ASSERT_TRUE(defect.AddReportedByEntry(std::move(unknown)));
    auto undated = std::make_unique<CReportedByEntry>(&Document());
    undated->SetReporter(webtest::kBobId);
    undated->SetVersionFound("2.0");
    ASSERT_TRUE(defect.AddReportedByEntry(std::move(undated)));
    StoreDefect(defect);
    const uint32_t alice = Login("alice", "alicepw");
    auto page = LoadPage(alice, kFixedDefect);
    ASSERT_TRUE(page);
    const std::string found = ShortDate(defect.GetReportedByEntry(1)->GetDateFound());
    // The three lines cover all parts present, none present, and the date alone left out. Each
    // part brings its own joining word, so a missing date takes its " on " with it.
    EXPECT_EQ(page->reportedBy,
              (std::vector<std::string>{"alice on " + found + " in version 1.0", "", "bob in version 2.0"}));
}

// Bits by state and rights: a fixed defect offers verify, close, assign, release notes and
// comment; a closed one re-open, release notes and comment; a re-opened one all but verify and
// re-open. No event without the right to change the defect (vic holds only right 2).
TEST_F(DefectPageCommandLoadTest, EventButtonsFollowStateAndRights) {
    CDefectRecord& reopened = Defect(16);
    // Dated a minute past the present. The state checked below shows that this event decides it.
    reopened.AddEvent(std::make_unique<CReopenEvent>(webtest::kDemoId, Now() + 60));
    StoreDefect(reopened);
    ASSERT_EQ(reopened.GetState(), kStateReopened);
    ASSERT_EQ(Defect(kFixedDefect).GetState(), kStateFixed);

    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t erin = Login("erin", "erinpw");
    const uint32_t vic = Login("vic", "vicpw");
    struct Case {
        uint32_t cookie;
        uint32_t record;
        uint16_t mask;
    };
    // The buttons for a defect that can still be fixed, 0xD7 as a number. A fixed one gives 0xD9,
    // with verify in place of estimate and fix, and a closed one 0xE0.
    const uint16_t open = kAssign | kEstimate | kFix | kClose | kRelease | kComment;
    // The order of the cases matters little to alice, since opening the next defect lets go of the
    // one before. It does matter that she has moved on from defect 1 before vic loads it.
    for (const Case& c : {Case{alice, kOpenDefect, open},
                          Case{alice, kFixedDefect, kAssign | kVerify | kClose | kRelease | kComment},
                          Case{alice, kClosedDefect, kReopen | kRelease | kComment},
                          Case{alice, 16, open},
                          Case{erin, 11, kAssign | kVerify | kClose | kRelease | kComment},
                          Case{vic, 3, 0}, Case{vic, kOpenDefect, 0}}) {
        SCOPED_TRACE(c.record);
        auto page = LoadPage(c.cookie, c.record);
        ASSERT_TRUE(page);
        // A defect held by somebody else offers no buttons either, so without this check vic's
        // mask of 0 could come from a lock and not from the missing right.
        EXPECT_EQ(page->inUse, 0);
        EXPECT_EQ(page->eventButtons, c.mask);
    }
}

TEST_F(DefectPageCommandLoadTest, RightsAndVisibilityComeFirst) {
    const uint32_t bob = Login("bob", "bobpw");
    const uint32_t vic = Login("vic", "vicpw");
    const uint32_t carol = Login("carol", "carolpw");
    // Both commands must refuse alike, for a new defect and for a stored one, so that neither
    // offers a way round the rights check.
    for (auto code : {wire::WireCommandCode::LoadAddDefect, wire::WireCommandCode::LoadEditDefect}) {
        EXPECT_EQ(Load(bob, 0, 0, 0, wire::kDefectModeAdd, code), Bytes{5});
        EXPECT_EQ(Load(bob, kFixedDefect, 0, 0, wire::kDefectModeEdit, code), Bytes{5});
    }
    // vic may view a defect but not add one.
    EXPECT_EQ(Load(vic, 0, 0, 0, wire::kDefectModeAdd), Bytes{5});
    // The refusal comes before a new defect is put into the session.
    EXPECT_EQ(OpenDefect(SessionOf(vic)), nullptr);
    // carol's group hides 45 from her: as though it were not there.
    EXPECT_EQ(Load(carol, webtest::kCarolHiddenDefect), Bytes{6});
    EXPECT_EQ(OpenDefect(SessionOf(carol)), nullptr);
    // Carol can open a defect that is not hidden, so the status 6 above comes from that one defect
    // and not from a missing right.
    ASSERT_TRUE(LoadPage(carol, 5));
}

TEST_F(DefectPageCommandLoadTest, ADefectHeldByAnotherIsShownInUse) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t erin = Login("erin", "erinpw");
    ASSERT_TRUE(LoadPage(alice, kFixedDefect));
    // Asks for an entry and an event as well: the details are sent even when the defect is held by
    // another, and only the event buttons are withheld.
    auto page = LoadPage(erin, kFixedDefect, 1, 2);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->inUse, 1);
    EXPECT_EQ(page->holder, "alice");
    EXPECT_EQ(page->eventButtons, 0);
    EXPECT_EQ(page->number, "7");
    // Viewing a held defect must neither give erin a lock nor take away the one alice has.
    EXPECT_FALSE(SessionOf(erin).HoldsLock());
    EXPECT_TRUE(SessionOf(alice).HoldsLock());
    // alice's own page still offers her events.
    auto own = LoadPage(alice, kFixedDefect);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->inUse, 0);
    EXPECT_NE(own->eventButtons, 0);
}

// The person a field names is shown even when the list leaves that person out.
TEST_F(DefectPageCommandLoadTest, AnEnteredByOrReporterLeftOutOfTheListGetsAnEntrySelected) {
    const uint32_t zed = AddPerson("zed");
    const uint32_t client = AddPerson("client", true);
    CUserGroupRecord& leads = Group(webtest::kLeadsGroupId);
    // Takes a whole group out of the lists. It is what leaves erin out, while zed is left out as
    // deleted and client as a customer.
    leads.SetIncludeInPopups(false);
    ASSERT_EQ(Document().UserGroups().UpdateRecord(&leads), dbNoError);
    MarkDeleted(zed);

    const uint32_t alice = Login("alice", "alicepw");
    struct Case {
        uint32_t person;
        std::string name;
        bool inFoundByList;  // FNDB takes customers and every group
    };
    for (const Case& c : {Case{zed, "zed", false}, Case{client, "client", true}, Case{webtest::kErinId, "erin", true}}) {
        SCOPED_TRACE(c.name);
        CDefectRecord& defect = Defect(kFixedDefect);
        defect.SetEnteredBy(c.person);
        defect.GetReportedByEntry(1)->SetReporter(c.person);
        defect.UpdateFoundBySummary();
        StoreDefect(defect);
        auto page = LoadPage(alice, kFixedDefect, 1, 0);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->enteredBy.selectedId, c.person);
        ASSERT_FALSE(page->enteredBy.entries.empty());
        // The added entry stands at the end of the list, whatever the reason for leaving the
        // person out.
        EXPECT_EQ(page->enteredBy.entries.back(), (wire::OptionList::Entry{c.person, c.name}));
        EXPECT_EQ(page->entry.foundBy.selectedId, c.person);
        EXPECT_TRUE(Lists(page->entry.foundBy, c.person));
        if (c.inFoundByList) {
            size_t times = 0;
            // Adds 1 for each match. The found-by list already holds this person, so an entry
            // added on top would make it 2.
            for (const auto& entry : page->entry.foundBy.entries) times += entry.id == c.person;
            EXPECT_EQ(times, 1u);
        } else {
            EXPECT_EQ(page->entry.foundBy.entries.back(), (wire::OptionList::Entry{c.person, c.name}));
        }
        ASSERT_TRUE(LoadPage(alice, 0));  // lets 7 go before the next change
    }
    // A listed person gets no second entry.
    CDefectRecord& defect = Defect(kFixedDefect);
    // The extra entry is made for the person the field names now. Once bob is named, none of the
    // three left-out people may appear in the list.
    defect.SetEnteredBy(webtest::kBobId);
    StoreDefect(defect);
    auto page = LoadPage(alice, kFixedDefect);
    ASSERT_TRUE(page);
    EXPECT_FALSE(Lists(page->enteredBy, zed));
    EXPECT_FALSE(Lists(page->enteredBy, client));
    EXPECT_FALSE(Lists(page->enteredBy, webtest::kErinId));
    EXPECT_EQ(page->enteredBy.selectedId, webtest::kBobId);
}

TEST_F(DefectPageCommandLoadTest, AnEntryWithItsOwnConfigurationSelectsIt) {
    CDefectRecord& defect = Defect(kFixedDefect);
    // Only the kind is changed. That alone must add the option for the entry's own configuration
    // and select it.
    defect.GetReportedByEntry(1)->SetConfigurationKind(CReportedByEntry::kCustomConfiguration);
    StoreDefect(defect);
    const uint32_t alice = Login("alice", "alicepw");
    auto page = LoadPage(alice, kFixedDefect, 1, 0);
    ASSERT_TRUE(page);
    const wire::OptionList& configs = page->entry.testConfig;
    EXPECT_EQ(configs.selectedId, kOwnConfig);
    // Stops the test before entries 0 and 1 are read from a list that is too short.
    ASSERT_GE(configs.entries.size(), 2u);
    EXPECT_EQ(configs.entries[0], (wire::OptionList::Entry{0, "User's Test Config"}));
    EXPECT_EQ(configs.entries[1], (wire::OptionList::Entry{kOwnConfig, "Report's Own Config"}));
}

TEST_F(DefectPageCommandLoadTest, NotificationListsLeaveOutMissingAndDeletedPeople) {
    const uint32_t zed = AddPerson("zed");
    const uint32_t client = AddPerson("client", true);
    CDefectRecord& defect = Defect(kFixedDefect);
    // Each id is appended as a single element, so the list reads vic, zed, 999, erin. The page
    // must keep that order, which is not the order by name, and drop the two in the middle.
    for (uint32_t id : {webtest::kVicId, zed, uint32_t(999), webtest::kErinId}) {
        defect.GetNotificationList().InsertAt(1, CDynamicArray::kEndIndex, &id);
    }
    StoreDefect(defect);
    // Done after the defect is stored, so the stored list still names zed and the page has to
    // leave that person out itself.
    MarkDeleted(zed);

    const uint32_t alice = Login("alice", "alicepw");
    auto page = LoadPage(alice, kFixedDefect);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->notified.entries.size(), 2u);
    EXPECT_EQ(page->notified.entries[0], (wire::FlaggedOptionList::Entry{webtest::kVicId, 0, "vic"}));
    EXPECT_EQ(page->notified.entries[1], (wire::FlaggedOptionList::Entry{webtest::kErinId, 0, "erin"}));
    // AVAL: everybody else who is there, customers too, in the user table's order (by name).
    std::vector<uint32_t> sent;
    for (const auto& entry : page->available.entries) {
        EXPECT_EQ(entry.flag, 0);
        sent.push_back(entry.id);
    }
    // Vic and erin are missing because they are notified already, and zed because of the deletion.
    // The added customer falls between carol and dave by name.
    EXPECT_EQ(sent, (std::vector<uint32_t>{webtest::kAnnId, webtest::kAliceId, webtest::kBobId, webtest::kCarolId,
                                           client, webtest::kDaveId, webtest::kDemoId}));
}

TEST_F(DefectPageCommandLoadTest, LongTextsTravelWhole) {
    CDefectRecord& defect = Defect(kFixedDefect);
    // Four different letters and lengths, so that a cut text or two swapped fields would show.
    // Each is well beyond 256 bytes.
    const std::string description(5000, 'd'), steps(4000, 's'), hardware(3000, 'h'), workaround(6000, 'w');
    CReportedByEntry& entry = *defect.GetReportedByEntry(1);
    entry.SetDescription(description.c_str());
    entry.SetStepsToReproduce(steps.c_str());
    entry.SetOtherHardware(hardware.c_str());
    // Begins with a carriage return, which must not be trimmed. The workaround belongs to the
    // defect and the other three texts to its entry, so both parts of the reply carry long texts.
    defect.SetWorkaround(("\r" + workaround).c_str());
    StoreDefect(defect);
    const uint32_t alice = Login("alice", "alicepw");
    auto page = LoadPage(alice, kFixedDefect, 1, 0);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->entry.description, description);
    EXPECT_EQ(page->entry.steps, steps);
    EXPECT_EQ(page->entry.hardware, hardware);
    EXPECT_EQ(page->workaround, "\r" + workaround);
}

}  // namespace

// The event commands of a defect's history, served in-process on the web test project: showing
// one event, the fields of a new one, adding an event to the page's defect or storing it into
// defects of the list, changing and deleting events.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/DBDoc.h"
#include "core/containers/Dates.h"
#include "core/services/Services.h"
#include "core/store/FileFormat.h"
#include "core/RecordTable.h"
#include "core/store/RecordStore.h"
#include "platform/File.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserRecord.h"
#include "server/ListEncoders.h"
#include "server/ServerTestSupport.h"
#include "server/WebSession.h"
#include "support/WebTestProject.h"
#include "wire/ByteStream.h"
#include "wire/DefectMessages.h"
#include "wire/SessionMessages.h"
#include "wire/WireFields.h"
#include "wire/WireProtocol.h"

namespace {

using servertest::Bytes;
using servertest::Send;
using servertest::WebProjectTest;

// Table codes for the record store: kDfct to read defects and to take or probe their locks, kMsgs
// to look up the next message id.
constexpr uint32_t kDfct = FourCharCode("dfct");
constexpr uint32_t kMsgs = FourCharCode("msgs");

// Status codes, the first byte of a reply. Three more appear as plain numbers in the tests: 2 for
// a request cut short, 11 for a store that failed to write, 16 for a cookie that belongs to no
// session.
constexpr uint8_t kOk = 0;
constexpr uint8_t kSecurity = 5;
constexpr uint8_t kNotFound = 6;
constexpr uint8_t kInvalid = 10;
// Answered when the request needs the page's defect and the session has none open, has another one
// open, or shows it without holding its lock.
constexpr uint8_t kOther = 255;

// Defects of the test project: 7 fixed (assigned to and fixed by alice), 8 closed, 1 assigned to
// alice, 2 to bob, 4 never assigned, 5 reported by carol, 45 hidden from carol, 46 deleted.
constexpr uint32_t kFixed = 7;
constexpr uint32_t kClosed = 8;

// Writes the whole request and keeps its first n bytes, as if the connection had ended there. n
// must stay below the full size, because resize would otherwise pad with zero bytes instead of
// cutting.
template <typename Request>
Bytes Cut(const Request& request, size_t n) {
    wire::ByteSink sink;
    wire::WriteRequest(sink, request);
    Bytes bytes = sink.Bytes();
    bytes.resize(n);
    return bytes;
}

// Builds the posted form fields of an event, in the order given. Each tag must have at least four
// characters, since tag[0] to tag[3] are read without a length check.
wire::TaggedRecord Tags(std::initializer_list<std::pair<const char*, std::string>> fields) {
    wire::TaggedRecord record;
    for (const auto& [tag, value] : fields) {
        // Packs the tag with its first character in the highest byte: "ENAM" is 45 4E 41 4D in hex
        // and gives 0x454E414D. The casts through uint8_t keep a negative char from spreading its
        // sign bits over the others.
        const uint32_t code = (uint32_t(uint8_t(tag[0])) << 24) | (uint32_t(uint8_t(tag[1])) << 16) |
                              (uint32_t(uint8_t(tag[2])) << 8) | uint32_t(uint8_t(tag[3]));
        record.fields.push_back({code, value});
    }
    return record;
}

// The fixed-width text of an event field: u16 256, the text, zero bytes to 256.
Bytes FixedText(const std::string& text) {
    // 256 as a little-endian u16: low byte 0x00, then high byte 0x01.
    Bytes bytes{0x00, 0x01};
    bytes.insert(bytes.end(), text.begin(), text.end());
    // Pads to 258 bytes in all. A text longer than 256 bytes would be cut here, so callers pass
    // short ones.
    bytes.resize(2 + 256, 0);
    return bytes;
}

void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// Fixture for requests sent through the in-process server. Tests compare two views of a defect:
// Defect(id), the record the document holds in memory, and Stored(id), built anew from the project
// file. A change seen in the first but not in the second is one that has not been saved.
class DefectEventCommandsTest : public WebProjectTest {
protected:
    // Opens the defect as the page does, for the session's user.
    void Load(uint32_t cookie, uint32_t id) {
        // The load also succeeds when another session holds the defect; the page then shows it
        // without the lock, so tests that depend on the lock check HoldsLock themselves. A failed
        // ASSERT here leaves only this helper, and the calling test runs on.
        const Bytes reply = Send(wire::LoadEditDefectRequest{cookie, id, 0, 0, wire::kDefectModeEdit});
        ASSERT_FALSE(reply.empty());
        ASSERT_EQ(reply[0], kOk);
    }

    // Event 0 adds a new event; any other number changes that event of the page's defect, counted
    // from 1. For a new event, store 1 writes it straight into the listed defects, while store 0,
    // or the single id 0, means the page's defect.
    Bytes Save(uint32_t cookie, uint16_t type, std::vector<uint32_t> ids, uint16_t store,
               wire::TaggedRecord record = {}, uint32_t event = 0) {
        wire::SaveDefectActionRequest request;
        request.cookie = cookie;
        request.eventType = type;
        request.recordIds = std::move(ids);
        request.event = event;
        request.store = store;
        request.record = std::move(record);
        return Send(request);
    }

    // Asks for the fields of a new event of this type. The reply does not name the type, so a test
    // sets it on the reply object before decoding.
    Bytes Add(uint32_t cookie, uint16_t type, std::vector<uint32_t> ids) {
        return Send(wire::AddDefectActionRequest{cookie, type, std::move(ids)});
    }

    // The id the next stored message will get. Tests take it before and after a request: the
    // difference is the number of messages stored, and an equal value means none.
    uint32_t NextMessageId() {
        TableEntry entry;
        EXPECT_EQ(Document().GetRecordStore()->GetTableEntry(kMsgs, entry), dbNoError);
        return entry.nextId;
    }

    // The defect as the project file holds it.
    std::unique_ptr<CDefectRecord> Stored(uint32_t id) {
        // Reads the raw body and parses it into a separate record, so the result shares nothing
        // with the document's own copy. The caller owns it, and event pointers taken from it are
        // valid only as long as it lives.
        std::vector<uint8_t> body;
        EXPECT_EQ(Document().GetRecordStore()->ReadRecord(kDfct, id, body), dbNoError);
        return std::make_unique<CDefectRecord>(body.data(), body.size(), &Document());
    }

    std::string DisplayName(uint32_t id) {
        std::string name;
        User(id).GetDisplayName(name);
        return name;
    }

    // Today's date as page text, taken from the fixture's clock rather than the machine's, so that
    // it agrees with the dates the server fills in.
    std::string Today() {
        uint32_t now = 0;
        GetNowSeconds(&now, clock);
        std::string text;
        FormatDate(now, false, text);
        return text;
    }

    // The fake that collects notices and counts deliveries. It belongs to the fixture, so it can
    // still be read while Services().mail is null.
    fakes::FakeMailExchange& Mail() { return services.mail; }
};

// ---- AddDefectAction (20) ----

TEST_F(DefectEventCommandsTest, AddDefectActionForAFixSendsTheIdsAndTheEmptyFixFields) {
    const uint32_t alice = Login("alice", "alicepw");
    const Bytes reply = Add(alice, kEventFix, {kFixed});

    // The expected reply is put together piece by piece, so a field that moves or changes width
    // fails the comparison. The user and resolution lists come from the list encoders, which
    // leaves their place and selection to be tested here.
    Bytes expected{kOk};
    wire::ByteSink head;
    head.WriteU16(ListPermissionMask(SessionOf(alice)));
    Append(expected, head.Bytes());
    // The number of ids, 1, and then the id 7, both as little-endian u32.
    Append(expected, {0x01, 0, 0, 0, 0x07, 0, 0, 0});
    wire::ByteSink users;
    SendUserOptions(Document(), users, webtest::kAliceId, true, true);
    Append(expected, users.Bytes());
    Append(expected, FixedText(Today()));
    Append(expected, {0x00, 0x00});  // NOTE
    Append(expected, FixedText(""));  // FIXV
    wire::ByteSink resolutions;
    SendPickListOptions(Document(), resolutions, FourCharCode("reso"), 0);
    Append(expected, resolutions.Bytes());
    Append(expected, FixedText(""));  // FIXT
    Append(expected, {0x00, 0x00, 0x00, 0x00});  // ADOC, APLN
    EXPECT_EQ(reply, expected);

    wire::AddDefectActionReply decoded;
    // The layout of the block depends on the event type, which the reply leaves out, so it has to
    // be set before Decode.
    decoded.fields.eventType = kEventFix;
    // Skips the status byte, which is not part of the decoded reply.
    wire::ByteSource source(reply.data() + 1, reply.size() - 1);
    ASSERT_TRUE(decoded.Decode(source));
    EXPECT_EQ(source.Remaining(), 0u);
    EXPECT_EQ(decoded.fields.user.selectedId, webtest::kAliceId);
    ASSERT_FALSE(decoded.fields.resolution.entries.empty());
    EXPECT_EQ(decoded.fields.resolution.entries[0].id, 0u);
    // The list text arrives already escaped for HTML, angle brackets included.
    EXPECT_EQ(decoded.fields.resolution.entries[0].text, "&lt;not set&gt;");
    EXPECT_EQ(decoded.fields.resolution.selectedId, 0u);
}

// Every type's block decodes whole with the type's own fields; ENAM names nobody for an
// assignment and the session's user otherwise.
TEST_F(DefectEventCommandsTest, AddDefectActionSendsTheBlockOfEachType) {
    const uint32_t alice = Login("alice", "alicepw");
    // Relies on the event types being consecutive numbers. The refusals test below covers 1 and
    // 10, which lie outside them.
    for (uint16_t type = kEventAssign; type <= kEventReleaseNotes; ++type) {
        SCOPED_TRACE(type);
        // The ids are sent out of ascending order to show that they come back as sent, not sorted.
        const Bytes reply = Add(alice, type, {3, 1});
        ASSERT_FALSE(reply.empty());
        ASSERT_EQ(reply[0], kOk);
        wire::AddDefectActionReply decoded;
        decoded.fields.eventType = type;
        wire::ByteSource source(reply.data() + 1, reply.size() - 1);
        ASSERT_TRUE(decoded.Decode(source));
        // Nothing may be left over: a block with one field too many would still decode, but leave
        // bytes behind.
        EXPECT_EQ(source.Remaining(), 0u);
        EXPECT_EQ(decoded.recordIds, (std::vector<uint32_t>{3, 1}));
        EXPECT_EQ(decoded.fields.user.selectedId, type == kEventAssign ? 0u : webtest::kAliceId);
        EXPECT_EQ(decoded.fields.date, Today());
        EXPECT_EQ(decoded.fields.notes, "");
        // A new verification starts with the result 1; the other types leave it 0.
        EXPECT_EQ(decoded.fields.verifyResult, type == kEventVerify ? 1 : 0);
    }
}

// A user whose group is kept out of lists is still offered as the new event's own user.
TEST_F(DefectEventCommandsTest, AddDefectActionOffersTheUserAGroupKeepsOutOfLists) {
    auto* leads = dynamic_cast<CUserGroupRecord*>(
        Document().GetTable(FourCharCode("ugrp"))->FindById(webtest::kLeadsGroupId));
    ASSERT_NE(leads, nullptr);
    // Changes only the group record in memory, which is enough because the server works on the
    // same document in this process.
    leads->SetIncludeInPopups(false);
    const uint32_t erin = Login("erin", "erinpw");
    // A comment preselects the session's user, so erin must be in the list although her group is
    // left out. An assignment preselects nobody, so nothing brings her in.
    for (const uint16_t type : {kEventComment, kEventAssign}) {
        SCOPED_TRACE(type);
        const Bytes reply = Add(erin, type, {1});
        ASSERT_FALSE(reply.empty());
        ASSERT_EQ(reply[0], kOk);
        wire::AddDefectActionReply decoded;
        decoded.fields.eventType = type;
        wire::ByteSource source(reply.data() + 1, reply.size() - 1);
        ASSERT_TRUE(decoded.Decode(source));
        size_t erinEntries = 0;
        for (const auto& entry : decoded.fields.user.entries) {
            if (entry.id == webtest::kErinId) ++erinEntries;
        }
        // Counting the entries, rather than looking for one, also catches erin being listed twice.
        EXPECT_EQ(erinEntries, type == kEventComment ? 1u : 0u);
    }
}

TEST_F(DefectEventCommandsTest, AddDefectActionRefusals) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t vic = Login("vic", "vicpw");
    // Each row spoils one thing, except the one that gives vic a bad type as well: there kInvalid
    // must win over kSecurity. Cookie 0 belongs to no session and gives 16.
    struct Case {
        uint32_t cookie;
        uint16_t type;
        std::vector<uint32_t> ids;
        Bytes reply;
    } cases[] = {
        {alice, 1, {kFixed}, {kInvalid}},
        {alice, 10, {kFixed}, {kInvalid}},
        {alice, kEventFix, {}, {kInvalid}},
        {vic, kEventFix, {kFixed}, {kSecurity}},
        {vic, 10, {kFixed}, {kInvalid}},  // the type is looked at before the rights
        {0, kEventFix, {kFixed}, {16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(Add(c.cookie, c.type, c.ids), c.reply);
    }
}

// ---- EditDefectAction (17) ----

TEST_F(DefectEventCommandsTest, EditDefectActionShowsTheEventAndOpensTheDefect) {
    const uint32_t alice = Login("alice", "alicepw");
    const CDefectRecord& defect = Defect(kFixed);
    ASSERT_GE(defect.GetEventCount(), 2u);
    // Events are counted from 1, so 2 is the second event of the history.
    const CDefectEvent& fix = *defect.GetEvent(2);
    ASSERT_EQ(fix.GetType(), kEventFix);

    const Bytes reply = Send(wire::EditDefectActionRequest{alice, kFixed, 1, 2});
    ASSERT_FALSE(reply.empty());
    ASSERT_EQ(reply[0], kOk);
    // Unlike the reply for a new event, this one carries its event type, so nothing is set before
    // decoding and the type itself can be checked.
    wire::EditDefectActionReply decoded;
    wire::ByteSource source(reply.data() + 1, reply.size() - 1);
    ASSERT_TRUE(decoded.Decode(source));
    EXPECT_EQ(source.Remaining(), 0u);
    EXPECT_EQ(decoded.listPermissions, ListPermissionMask(SessionOf(alice)));
    EXPECT_EQ(decoded.fields.eventType, kEventFix);
    EXPECT_EQ(decoded.fields.user.selectedId, fix.GetUser());

    CWebSession& session = SessionOf(alice);
    // Showing an event has a lasting effect: the defect becomes the session's open record and is
    // locked, as if the page had loaded it.
    EXPECT_EQ(session.GetOpenRecord(wire::kDefectTableCode), &Defect(kFixed));
    EXPECT_TRUE(session.HoldsLock());
}

TEST_F(DefectEventCommandsTest, EditDefectActionRefusals) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t carol = Login("carol", "carolpw");
    const uint32_t vic = Login("vic", "vicpw");
    // Id 0 stands for the session's open defect, so that row depends on the refusals before it
    // having left alice without one. A hidden or deleted defect answers the same kNotFound as an
    // id that does not exist, while vic's missing right answers kSecurity.
    struct Case {
        const char* what;
        wire::EditDefectActionRequest request;
        uint8_t status;
    } cases[] = {
        {"event 0", {alice, kFixed, 0, 0}, kNotFound},
        {"event past the last", {alice, kFixed, 0, 9}, kNotFound},
        {"entry past the last", {alice, kFixed, 2, 1}, kNotFound},
        {"no such defect", {alice, 999, 0, 1}, kNotFound},
        {"deleted defect", {alice, webtest::kDeletedDefect, 0, 1}, kNotFound},
        {"no open defect", {alice, 0, 0, 1}, kNotFound},
        {"hidden from carol", {carol, webtest::kCarolHiddenDefect, 0, 1}, kNotFound},
        {"vic may not change it", {vic, kFixed, 0, 1}, kSecurity},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Send(c.request), Bytes{c.status});
    }
    // The refused defect must not have become carol's open record on the way.
    EXPECT_EQ(SessionOf(carol).GetOpenRecord(wire::kDefectTableCode), nullptr);
    // A request cut short is the one of the family that is answered.
    EXPECT_EQ(servertest::Exchange(Cut(wire::EditDefectActionRequest{alice, kFixed, 0, 1}, 9)),
              Bytes{2});
}

// ---- DeleteDefectAction (18) ----

TEST_F(DefectEventCommandsTest, DeleteDefectActionRemovesTheEventAndFollowsTheRest) {
    const uint32_t alice = Login("alice", "alicepw");
    Load(alice, kFixed);
    CDefectRecord& defect = Defect(kFixed);
    const uint32_t events = defect.GetEventCount();
    ASSERT_EQ(defect.GetState(), kStateFixed);

    // Past the last: nothing changes, still answered.
    EXPECT_EQ(Send(wire::DeleteDefectActionRequest{alice, kFixed, events + 3}), (Bytes{0, 0}));
    // Events count from 1, so 0 names none and is treated like a number past the last.
    EXPECT_EQ(Send(wire::DeleteDefectActionRequest{alice, kFixed, 0}), (Bytes{0, 0}));
    EXPECT_EQ(defect.GetEventCount(), events);

    // The fix goes: the defect is open again and assigned as the assignment left it.
    ASSERT_EQ(defect.GetEvent(events)->GetType(), kEventFix);
    // The fix is the last event, so its number equals the count taken at the start. Removing it
    // makes the defect derive its state and assignee again from the events that remain.
    EXPECT_EQ(Send(wire::DeleteDefectActionRequest{alice, kFixed, events}), (Bytes{0, 0}));
    EXPECT_EQ(defect.GetEventCount(), events - 1);
    EXPECT_EQ(defect.GetState(), kStateOpen);
    EXPECT_EQ(defect.GetWorkflow().assignedTo, webtest::kAliceId);
    // Nothing is stored until the defect is saved.
    EXPECT_EQ(Stored(kFixed)->GetEventCount(), events);
}

TEST_F(DefectEventCommandsTest, DeleteDefectActionNeedsTheLockedOpenDefect) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t erin = Login("erin", "erinpw");
    const uint32_t vic = Login("vic", "vicpw");
    // alice has the right but no open defect yet, hence kOther and not kSecurity.
    EXPECT_EQ(Send(wire::DeleteDefectActionRequest{alice, kFixed, 1}), Bytes{kOther});
    Load(alice, kFixed);
    EXPECT_EQ(Send(wire::DeleteDefectActionRequest{alice, 1, 1}), Bytes{kOther});
    // erin shows 7 while alice holds it.
    Load(erin, kFixed);
    // The load succeeded without the lock, so it is the missing lock that makes the next delete
    // fail.
    ASSERT_FALSE(SessionOf(erin).HoldsLock());
    EXPECT_EQ(Send(wire::DeleteDefectActionRequest{erin, kFixed, 1}), Bytes{kOther});
    // vic may neither add nor edit defects: refused as such, open defect or not.
    EXPECT_EQ(Send(wire::DeleteDefectActionRequest{vic, kFixed, 1}), Bytes{kSecurity});
    Load(vic, 1);
    // vic holds the lock on defect 1, which leaves the missing right as the only reason for the
    // refusal below.
    ASSERT_TRUE(SessionOf(vic).HoldsLock());
    EXPECT_EQ(Send(wire::DeleteDefectActionRequest{vic, 1, 1}), Bytes{kSecurity});
    // Memory and file still agree, so none of the refused deletes took an event out of the open
    // records.
    EXPECT_EQ(Defect(kFixed).GetEventCount(), Stored(kFixed)->GetEventCount());
    EXPECT_EQ(Defect(1).GetEventCount(), Stored(1)->GetEventCount());
}

// ---- SaveDefectAction (19), the page's defect ----

TEST_F(DefectEventCommandsTest, ANewEventJoinsThePageDefectUnstored) {
    const uint32_t alice = Login("alice", "alicepw");
    Load(alice, kFixed);
    CDefectRecord& defect = Defect(kFixed);
    const uint32_t events = defect.GetEventCount();
    // Taken before the saves, to show at the end that an event added to the page stores no
    // message.
    const uint32_t messages = NextMessageId();

    // By the defect's id or by 0, the store flag aside.
    EXPECT_EQ(Save(alice, kEventComment, {kFixed}, 0,
                   Tags({{"ENAM", "2"}, {"EDAT", Today()}, {"NOTE", "one\r\ntwo\nthree\rfour"}})),
              Bytes{kOk});
    // Id 0 means the page's defect even with store 1, so this event is not written to the file
    // either. ENAM carries the user id as text; 5 is erin.
    EXPECT_EQ(Save(alice, kEventAssign, {0}, 1, Tags({{"ENAM", "5"}, {"EDAT", Today()}})),
              Bytes{kOk});
    ASSERT_EQ(defect.GetEventCount(), events + 2);
    EXPECT_EQ(defect.GetWorkflow().assignedTo, webtest::kErinId);
    bool foundComment = false;
    // Looks for the comment by type rather than at a fixed place in the history. Every comment
    // found has to match, so defect 7 of the test project must not have other comments of its own.
    for (uint32_t n = 1; n <= defect.GetEventCount(); ++n) {
        const CDefectEvent* event = defect.GetEvent(n);
        if (event->GetType() != kEventComment) continue;
        foundComment = true;
        EXPECT_EQ(event->GetUser(), webtest::kAliceId);
        // Each line end, whether CR LF, LF or CR, becomes one CR; the pair must not turn into two.
        EXPECT_EQ(std::string(event->GetNotes()->GetText()), "one\rtwo\rthree\rfour");
    }
    EXPECT_TRUE(foundComment);

    // The file, the messages and the mail are all untouched: for the page's defect they wait until
    // the defect itself is saved.
    EXPECT_EQ(Stored(kFixed)->GetEventCount(), events);
    EXPECT_EQ(NextMessageId(), messages);
    EXPECT_TRUE(Mail().defectNotices.empty());
    EXPECT_EQ(Mail().deliverCalls, 0);
}

TEST_F(DefectEventCommandsTest, ANewEventJoinsANewDefect) {
    const uint32_t alice = Login("alice", "alicepw");
    // This record exists only in memory and was never loaded by id, so the request can reach it
    // only as id 0. No EDAT is posted, which a new event accepts.
    auto* fresh = new CDefectRecord(&Document());
    SessionOf(alice).SetOpenRecord(wire::kDefectTableCode, fresh);
    EXPECT_EQ(Save(alice, kEventAssign, {0}, 0, Tags({{"ENAM", "3"}})), Bytes{kOk});
    ASSERT_EQ(fresh->GetEventCount(), 1u);
    EXPECT_EQ(fresh->GetWorkflow().assignedTo, webtest::kBobId);
}

TEST_F(DefectEventCommandsTest, SaveDefectActionPageRefusals) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t erin = Login("erin", "erinpw");
    const uint32_t vic = Login("vic", "vicpw");
    const uint32_t messages = NextMessageId();

    // Record 0 without an open defect.
    EXPECT_EQ(Save(alice, kEventComment, {0}, 0), Bytes{kOther});
    // The store flag 0 acts on the page's defect alone.
    EXPECT_EQ(Save(alice, kEventComment, {1, 2}, 0), Bytes{kOther});
    // The refusals above need alice to have no defect open. From here on she holds defect 8, so id
    // 1 fails for not being the page's defect.
    Load(alice, kClosed);
    EXPECT_EQ(Save(alice, kEventComment, {1}, 0), Bytes{kOther});
    // A closed defect takes no fix.
    EXPECT_EQ(Save(alice, kEventFix, {kClosed}, 0), Bytes{kSecurity});
    // Through the page a state that refuses the event answers kSecurity, even with store 1. In a
    // list the same defect is passed over and the request still answers kOk.
    EXPECT_EQ(Save(alice, kEventFix, {0}, 1), Bytes{kSecurity});
    // Types outside the events, and no ids.
    EXPECT_EQ(Save(alice, 1, {kClosed}, 0), Bytes{kInvalid});
    EXPECT_EQ(Save(alice, 10, {kClosed}, 0), Bytes{kInvalid});
    EXPECT_EQ(Save(alice, kEventComment, {}, 0), Bytes{kInvalid});
    // erin only shows what alice holds.
    Load(erin, kClosed);
    EXPECT_EQ(Save(erin, kEventComment, {kClosed}, 0), Bytes{kOther});
    // vic holds no event right.
    Load(vic, 1);
    EXPECT_EQ(Save(vic, kEventComment, {1}, 0), Bytes{kSecurity});

    // None of the refused events may be left in memory, where a later save of the defect would
    // write it to the file.
    EXPECT_EQ(Defect(1).GetEventCount(), Stored(1)->GetEventCount());
    EXPECT_EQ(Defect(2).GetEventCount(), Stored(2)->GetEventCount());
    EXPECT_EQ(Defect(kClosed).GetEventCount(), Stored(kClosed)->GetEventCount());
    EXPECT_EQ(NextMessageId(), messages);
    EXPECT_TRUE(Mail().defectNotices.empty());
}

// ---- SaveDefectAction (19), an existing event ----

TEST_F(DefectEventCommandsTest, AChangedEventKeepsItsPlaceUnstored) {
    const uint32_t alice = Login("alice", "alicepw");
    Load(alice, kFixed);
    CDefectRecord& defect = Defect(kFixed);
    const uint32_t events = defect.GetEventCount();
    // The tests that change an event use the count as the event number, which works because the
    // fix is the last one.
    ASSERT_EQ(defect.GetEvent(events)->GetType(), kEventFix);

    EXPECT_EQ(Save(alice, kEventFix, {kFixed}, 0, Tags({{"FIXT", "2.5"}, {"NOTE", "a\r\nb"}}), events),
              Bytes{kOk});
    // The hours belong to the fix event alone, hence the cast. FIXT arrives as text, and "2.5"
    // becomes 2.5 hours.
    const auto* fix = dynamic_cast<const CFixEvent*>(defect.GetEvent(events));
    ASSERT_NE(fix, nullptr);
    EXPECT_DOUBLE_EQ(fix->GetHours(), 2.5);
    EXPECT_EQ(std::string(fix->GetNotes()->GetText()), "a\rb");
    EXPECT_EQ(defect.GetEventCount(), events);
    // The text belongs to the temporary record from Stored, which lives to the end of this
    // statement; keeping the pointer for a later line would leave it dangling.
    EXPECT_NE(Stored(kFixed)->GetEvent(events)->GetNotes()->GetText(), std::string("a\rb"));

    // The defect's save stores the changed event.
    EXPECT_EQ(Send(wire::SaveEditDefectRequest{alice, kFixed, wire::kDefectModeEdit}), Bytes{kOk});
    // Kept in a variable because the event pointer below points into this record.
    const std::unique_ptr<CDefectRecord> saved = Stored(kFixed);
    const auto* stored = dynamic_cast<const CFixEvent*>(saved->GetEvent(events));
    ASSERT_NE(stored, nullptr);
    EXPECT_DOUBLE_EQ(stored->GetHours(), 2.5);
}

// The page shows an event's day, not its time. The day posted back as shown leaves the event the
// time of day it has; an event an older file left without a day shows an empty box and, as any
// box without a day, is refused, with nothing of the request applied, until a day is given.
TEST_F(DefectEventCommandsTest, AChangedEventTakesTheDayThePageGives) {
    const uint32_t alice = Login("alice", "alicepw");
    Load(alice, kFixed);
    CDefectRecord& defect = Defect(kFixed);
    const uint32_t last = defect.GetEventCount();
    // Read again after each save: the change is made in this same event object, not in a
    // replacement.
    CDefectEvent* fix = defect.GetEvent(last);
    // The date text has no time, so it parses to the start of the day, and adding 10 * 3600
    // seconds gives ten o'clock.
    const uint32_t today = ParseDateText(Today());
    ASSERT_NE(today, kDateNotSet);

    fix->SetDate(today + 10 * 3600);
    EXPECT_EQ(Save(alice, kEventFix, {kFixed}, 0, Tags({{"EDAT", Today()}, {"NOTE", "shown"}}), last),
              Bytes{kOk});
    // The posted day equals the day shown, so the event stays at ten o'clock instead of falling
    // back to midnight.
    EXPECT_EQ(fix->GetDate(), today + 10 * 3600);
    EXPECT_EQ(std::string(fix->GetNotes()->GetText()), "shown");

    fix->SetDate(kDateNotSet);
    // A day that is missing from the request and one posted empty must be refused alike.
    for (const wire::TaggedRecord& record :
         {Tags({{"NOTE", "no day"}}), Tags({{"EDAT", ""}, {"NOTE", "no day"}})}) {
        EXPECT_EQ(Save(alice, kEventFix, {kFixed}, 0, record, last), Bytes{kInvalid});
        EXPECT_EQ(fix->GetDate(), kDateNotSet);
        // The note still reads "shown": the day is checked before any other field is applied.
        EXPECT_EQ(std::string(fix->GetNotes()->GetText()), "shown");
    }
    EXPECT_EQ(Save(alice, kEventFix, {kFixed}, 0, Tags({{"EDAT", Today()}}), last), Bytes{kOk});
    // The event had no time of day to keep, so it gets the start of the given day.
    EXPECT_EQ(fix->GetDate(), today);
}

// An event the page gives another day moves to that day at once, the others keeping their
// sequence; the defect's save stores the history as the page then shows it.
TEST_F(DefectEventCommandsTest, AnEventGivenAnotherDayMovesThereAndIsStoredSo) {
    const uint32_t alice = Login("alice", "alicepw");
    Load(alice, kFixed);
    CDefectRecord& defect = Defect(kFixed);
    const uint32_t count = defect.GetEventCount();
    ASSERT_GE(count, 2u);
    const CDefectEvent* fix = defect.GetEvent(count);
    ASSERT_EQ(fix->GetType(), kEventFix);
    // The events before the fix in their old order, kept as pointers to show afterwards that they
    // are the same objects.
    std::vector<const CDefectEvent*> others;
    for (uint32_t n = 1; n < count; ++n) others.push_back(defect.GetEvent(n));
    std::string earlier;
    // 86400 seconds are one day, so the fix is sent to the day before the first event and has to
    // become the first itself.
    FormatDate(defect.GetEvent(1)->GetDate() - 86400, false, earlier);

    EXPECT_EQ(Save(alice, kEventFix, {kFixed}, 0, Tags({{"EDAT", earlier}}), count), Bytes{kOk});
    ASSERT_EQ(defect.GetEventCount(), count);
    EXPECT_EQ(defect.GetEvent(1), fix);
    // Everything moves down by one: event 2 now is the old event 1, which is others[0], and so on.
    for (uint32_t n = 2; n <= count; ++n) EXPECT_EQ(defect.GetEvent(n), others[n - 2]) << n;

    EXPECT_EQ(Send(wire::SaveEditDefectRequest{alice, kFixed, wire::kDefectModeEdit}), Bytes{kOk});
    const std::unique_ptr<CDefectRecord> saved = Stored(kFixed);
    ASSERT_EQ(saved->GetEventCount(), count);
    // Compares type and date at each place, so a file that kept the old order would fail even with
    // the right number of events.
    for (uint32_t n = 1; n <= count; ++n) {
        EXPECT_EQ(saved->GetEvent(n)->GetType(), defect.GetEvent(n)->GetType()) << n;
        EXPECT_EQ(saved->GetEvent(n)->GetDate(), defect.GetEvent(n)->GetDate()) << n;
    }
    EXPECT_EQ(saved->GetState(), defect.GetState());
}

TEST_F(DefectEventCommandsTest, AChangedEventNeedsThePageDefect) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t vic = Login("vic", "vicpw");
    EXPECT_EQ(Save(alice, kEventFix, {kFixed}, 0, {}, 1), Bytes{kOther});
    Load(alice, kFixed);
    // The defect is open and locked, so only the event number is wrong, and the answer is
    // kNotFound instead of kOther.
    EXPECT_EQ(Save(alice, kEventFix, {kFixed}, 0, {}, 9), Bytes{kNotFound});
    // An existing event can only be changed in the page's defect. Store 1 does not turn the
    // request into a list, so a second id or another defect's id is refused.
    EXPECT_EQ(Save(alice, kEventFix, {kFixed, 1}, 1, {}, 1), Bytes{kOther});
    EXPECT_EQ(Save(alice, kEventFix, {1}, 1, {}, 1), Bytes{kOther});
    // vic is refused for the missing right first without an open defect and then with one, so the
    // right is checked before the page's defect.
    EXPECT_EQ(Save(vic, kEventAssign, {1}, 0, {}, 1), Bytes{kSecurity});
    Load(vic, 1);
    EXPECT_EQ(Save(vic, kEventAssign, {1}, 0, {}, 1), Bytes{kSecurity});
}

// ---- SaveDefectAction (19), the list ----

TEST_F(DefectEventCommandsTest, AnAssignmentFromTheListStoresAndMailsEachDefect) {
    const uint32_t alice = Login("alice", "alicepw");
    // Defect 2 is erin's already.
    CDefectRecord& two = Defect(2);
    uint32_t now = 0;
    GetNowSeconds(&now, clock);
    // Dated a day back so that the assignment made below comes after it in the history.
    two.AddEvent(std::make_unique<CAssignEvent>(webtest::kErinId, now - 86400));
    // Stored at once, so that memory and file agree before the request. The message count is read
    // only after this step.
    ASSERT_EQ(Document().Defects().UpdateRecord(&two), dbNoError);
    const uint32_t messages = NextMessageId();
    // Sessions hear of each stored change: erin's to-do list gains the two new ones.
    const uint32_t erinCookie = Login("erin", "erinpw");
    // The list belongs to erin's live session; the test never reloads it, so a changed count shows
    // that the server updated it.
    CRecordTable* todo = SessionOf(erinCookie).GetList(wire::kTaskTableCode);
    ASSERT_NE(todo, nullptr);
    const uint32_t todoBefore = todo->Count();

    // The ids are deliberately not in ascending order, since the notices are expected in the order
    // of the request.
    EXPECT_EQ(Save(alice, kEventAssign, {1, 4, 2}, 1, Tags({{"ENAM", "5"}, {"EDAT", Today()}, {"NOTE", "yours"}})),
              Bytes{kOk});

    const std::string erin = DisplayName(webtest::kErinId);
    for (const uint32_t id : {1u, 4u, 2u}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(Defect(id).GetWorkflow().assignedTo, webtest::kErinId);
        std::unique_ptr<CDefectRecord> stored = Stored(id);
        EXPECT_EQ(stored->GetWorkflow().assignedTo, webtest::kErinId);
        EXPECT_EQ(stored->GetEventCount(), Defect(id).GetEventCount());
    }
    // One message for each defect, including defect 2, which erin had already.
    EXPECT_EQ(NextMessageId(), messages + 3);
    EXPECT_EQ(todo->Count(), todoBefore + 2);

    std::vector<std::string> texts;
    std::vector<CDefectRecord*> assigned;
    // Sorts the notices by kind: "changed" reports what happened to the defect, "assignee" tells
    // the new assignee.
    for (const auto& notice : Mail().defectNotices) {
        EXPECT_EQ(notice.sender, &User(webtest::kAliceId));
        if (notice.kind == "changed") texts.push_back(notice.changeText);
        if (notice.kind == "assignee") {
            EXPECT_EQ(notice.assignee, &User(webtest::kErinId));
            assigned.push_back(notice.defect);
        }
    }
    const std::string head = "The following fields changed:\r\rDefect assignment: ";
    // In request order: defect 1 goes from alice to erin, 4 from nobody to erin, and 2 from erin
    // to erin, which is still reported as a change.
    EXPECT_EQ(texts, (std::vector<std::string>{
                         head + " [" + DisplayName(webtest::kAliceId) + "] to [" + erin + "]",
                         head + " [not assigned] to [" + erin + "]",
                         head + " [" + erin + "] to [" + erin + "]"}));
    // Defect 2 is missing here: erin had it before, so she is not told again.
    EXPECT_EQ(assigned, (std::vector<CDefectRecord*>{&Defect(1), &Defect(4)}));
    // The notices of all three defects go out in a single delivery.
    EXPECT_EQ(Mail().deliverCalls, 1);
}

TEST_F(DefectEventCommandsTest, AnAssignmentToNobodyTellsNotAssigned) {
    const uint32_t alice = Login("alice", "alicepw");
    EXPECT_EQ(Save(alice, kEventAssign, {1}, 1, Tags({{"ENAM", "0"}, {"EDAT", Today()}})),
              Bytes{kOk});
    EXPECT_EQ(Stored(1)->GetWorkflow().assignedTo, 0u);
    // Only the "changed" notice: with nobody assigned there is no one to send an "assignee" notice
    // to.
    ASSERT_EQ(Mail().defectNotices.size(), 1u);
    EXPECT_EQ(Mail().defectNotices[0].kind, "changed");
    EXPECT_EQ(Mail().defectNotices[0].changeText,
              "The following fields changed:\r\rDefect assignment:  [" +
                  DisplayName(webtest::kAliceId) + "] to [not assigned]");
}

TEST_F(DefectEventCommandsTest, AListEventStoresEachDefectOnce) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t events = Defect(kFixed).GetEventCount();
    const uint32_t messages = NextMessageId();
    EXPECT_EQ(Save(alice, kEventComment, {kFixed, kFixed, 999}, 1, Tags({{"NOTE", "seen"}})),
              Bytes{kOk});
    // Id 7 is sent twice but gets one event, and the unknown id 999 is skipped without spoiling
    // the answer.
    EXPECT_EQ(Defect(kFixed).GetEventCount(), events + 1);
    EXPECT_EQ(Stored(kFixed)->GetEventCount(), events + 1);
    EXPECT_EQ(NextMessageId(), messages + 1);
    ASSERT_EQ(Mail().defectNotices.size(), 1u);
    EXPECT_EQ(Mail().defectNotices[0].kind, "changed");
    // A comment changes no field of the defect, so the notice has no change text.
    EXPECT_EQ(Mail().defectNotices[0].changeText, "");
    EXPECT_EQ(Mail().deliverCalls, 1);
    // The defect is nobody's open record afterwards, and unlocked.
    bool locked = true;
    ASSERT_EQ(Document().GetRecordStore()->IsRecordLocked(kDfct, kFixed, locked), dbNoError);
    EXPECT_FALSE(locked);
}

// Defects the user does not see, that another holds, that are this session's own page, or whose
// state refuses the event are passed over as ids not found.
TEST_F(DefectEventCommandsTest, AListEventPassesOverDefectsItMayNotTouch) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t carol = Login("carol", "carolpw");
    const uint32_t erin = Login("erin", "erinpw");
    const uint32_t messages = NextMessageId();
    // Reads the count afresh at each call; the values taken below are the state before any
    // request.
    const auto countOf = [&](uint32_t id) { return Defect(id).GetEventCount(); };
    const uint32_t hidden = countOf(webtest::kCarolHiddenDefect);
    const uint32_t deleted = countOf(webtest::kDeletedDefect);
    const uint32_t five = countOf(5), seven = countOf(kFixed), eight = countOf(kClosed),
                   one = countOf(1);

    EXPECT_EQ(Save(carol, kEventComment, {webtest::kCarolHiddenDefect, 5}, 1), Bytes{kOk});
    EXPECT_EQ(countOf(webtest::kCarolHiddenDefect), hidden);
    // The visible defect after the hidden one still gets its event, so passing over an id does not
    // end the list.
    EXPECT_EQ(countOf(5), five + 1);

    // alice's page now holds defect 7, which closes it to erin's list request and to alice's own.
    Load(alice, kFixed);
    EXPECT_EQ(Save(erin, kEventComment, {webtest::kDeletedDefect, kFixed, kClosed}, 1), Bytes{kOk});
    EXPECT_EQ(countOf(webtest::kDeletedDefect), deleted);
    EXPECT_EQ(countOf(kFixed), seven);
    EXPECT_EQ(countOf(kClosed), eight + 1);
    // alice's own page takes events through the page alone.
    EXPECT_EQ(Save(alice, kEventComment, {kFixed, kFixed}, 1), Bytes{kOk});
    // The request was answered with kOk, yet the count stays: the session's own open defect is
    // passed over, even when named twice.
    EXPECT_EQ(countOf(kFixed), seven);
    // A closed defect takes no fix.
    EXPECT_EQ(Save(erin, kEventFix, {kClosed, 1}, 1), Bytes{kOk});
    EXPECT_EQ(countOf(kClosed), eight + 1);
    // The fix went to defect 1, the only one in that list whose state allows it.
    EXPECT_EQ(countOf(1), one + 1);
    // One message for each event stored: defect 5 by carol, then 8 and 1 by erin.
    EXPECT_EQ(NextMessageId(), messages + 3);
}

TEST_F(DefectEventCommandsTest, AListEventPassesOverADefectAnotherStationHolds) {
    const uint32_t erin = Login("erin", "erinpw");
    // A second store on the same project file plays the other station. It registers a user before
    // it takes the lock, and keeps the lock until Close, so the server meets it during the save.
    CRecordStore other(clock);
    ASSERT_EQ(other.Open(Path()), dbNoError);
    ASSERT_EQ(other.RegisterUser(webtest::kBobId), dbNoError);
    ASSERT_EQ(other.LockRecord(kDfct, kFixed, webtest::kBobId), dbNoError);
    const uint32_t seven = Defect(kFixed).GetEventCount();
    const uint32_t eight = Defect(kClosed).GetEventCount();

    EXPECT_EQ(Save(erin, kEventComment, {kFixed, kClosed}, 1), Bytes{kOk});
    EXPECT_EQ(Defect(kFixed).GetEventCount(), seven);
    // The file is checked as well as memory, since the other station relies on the defect it holds
    // not being rewritten.
    EXPECT_EQ(Stored(kFixed)->GetEventCount(), seven);
    EXPECT_EQ(Stored(kClosed)->GetEventCount(), eight + 1);
    other.Close();
}

// A write that fails ends the list there: what was stored stays, the defect that failed keeps
// what the file holds, and the request answers the store's failure.
TEST_F(DefectEventCommandsTest, AFailedListWriteAnswersTheFailureAndKeepsWhatWasStored) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t one = Defect(1).GetEventCount();
    const uint32_t four = Defect(4).GetEventCount();
    const uint32_t messages = NextMessageId();
    // The second defect body written fails (lock tables, headers, indexes and messages are
    // other sizes).
    int bodies = 0;
    platform::SetWriteHook([&](const platform::WriteHookCall& call) {
        platform::WriteHookDecision decision;
        // The counter moves only when the tests before it hold, so it counts writes of 201 to 999
        // bytes that are not syncs. Defect 1's body makes it 1 and passes, defect 4's makes it 2
        // and fails. Test data that pushes a body out of this range would break the count.
        if (!call.isSync && call.length > 200 && call.length < 1000 && ++bodies == 2) {
            decision.action = platform::WriteHookDecision::Fail;
        }
        return decision;
    });
    const Bytes reply = Save(alice, kEventComment, {1, 4}, 1, Tags({{"NOTE", "x"}}));
    // Removed before the checks: the hook refers to the local counter and must not outlive it.
    platform::SetWriteHook(nullptr);

    EXPECT_EQ(reply, Bytes{11});
    EXPECT_EQ(Stored(1)->GetEventCount(), one + 1);
    // The event had been meant for defect 4 too, so memory must not keep what the file refused.
    EXPECT_EQ(Defect(4).GetEventCount(), four);
    EXPECT_EQ(Stored(4)->GetEventCount(), four);
    EXPECT_EQ(NextMessageId(), messages + 1);
    ASSERT_EQ(Mail().defectNotices.size(), 1u);
    EXPECT_EQ(Mail().defectNotices[0].defect, &Defect(1));
    // The notice for defect 1 is still delivered, although the request as a whole reports a
    // failure.
    EXPECT_EQ(Mail().deliverCalls, 1);
    bool locked = true;
    // The failed defect must be unlocked too, or nobody could edit it afterwards.
    ASSERT_EQ(Document().GetRecordStore()->IsRecordLocked(kDfct, 4, locked), dbNoError);
    EXPECT_FALSE(locked);
}

// A lock the file cannot take is no lock that another holds: the request fails.
TEST_F(DefectEventCommandsTest, ALockTheFileCannotTakeAnswersTheFailure) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t one = Defect(1).GetEventCount();
    platform::SetWriteHook([](const platform::WriteHookCall& call) {
        platform::WriteHookDecision decision;
        // Fails every large write, so the request already stops at taking the lock, before a
        // defect body is written.
        if (call.length > 2000) decision.action = platform::WriteHookDecision::Fail;  // lock table
        return decision;
    });
    const Bytes reply = Save(alice, kEventComment, {1}, 1, Tags({{"NOTE", "x"}}));
    platform::SetWriteHook(nullptr);
    // The answer is 11, where a defect locked by another station would be passed over with kOk.
    EXPECT_EQ(reply, Bytes{11});
    EXPECT_EQ(Defect(1).GetEventCount(), one);
    EXPECT_EQ(Stored(1)->GetEventCount(), one);
    EXPECT_TRUE(Mail().defectNotices.empty());
}

TEST_F(DefectEventCommandsTest, AListEventWithoutMailStillStores) {
    const uint32_t alice = Login("alice", "alicepw");
    // Takes the mail service away from the server; saving must not depend on it.
    Services().mail = nullptr;
    const uint32_t events = Defect(1).GetEventCount();
    EXPECT_EQ(Save(alice, kEventAssign, {1}, 1, Tags({{"ENAM", "3"}, {"EDAT", Today()}})), Bytes{kOk});
    EXPECT_EQ(Stored(1)->GetEventCount(), events + 1);
    // Put back so that the fixture ends as it began. The fake saw nothing in the meantime, as the
    // checks below show.
    Services().mail = &services.mail;
    EXPECT_TRUE(Mail().defectNotices.empty());
    EXPECT_EQ(Mail().deliverCalls, 0);
}

TEST_F(DefectEventCommandsTest, SaveDefectActionWithTooManyIdsEndsWithoutAReply) {
    const uint32_t alice = Login("alice", "alicepw");
    // Written by hand, because a request object would need a list of that length. The count claims
    // 0xFFFFFFFF ids and none follow.
    wire::ByteSink sink;
    sink.WriteU8(static_cast<uint8_t>(wire::WireCommandCode::SaveDefectAction));
    sink.WriteU32(alice);
    sink.WriteU16(kEventComment);
    sink.WriteU32(0xFFFFFFFF);
    // The reply is empty, without even a status byte, unlike the other refusals in these tests.
    EXPECT_EQ(servertest::Exchange(sink.Bytes()), Bytes{});
    // The session is checked before the count.
    wire::ByteSink stranger;
    stranger.WriteU8(static_cast<uint8_t>(wire::WireCommandCode::SaveDefectAction));
    stranger.WriteU32(0);
    stranger.WriteU16(kEventComment);
    // This request ends before its count, yet it gets the full answer 16, so the cookie is checked
    // before the count is read.
    EXPECT_EQ(servertest::Exchange(stranger.Bytes()), Bytes{16});
}

}  // namespace

// The defect list's tools served in-process on the web test project: the next number for the
// renumber page, numbering, renumbering, finding and merging.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/RecordTable.h"
#include "core/services/IDBDoc.h"
#include "core/services/IListWindows.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "core/store/Stations.h"
#include "document/DBDoc.h"
#include "fakes/FakeListWindows.h"
#include "platform/File.h"
#include "records/defects/Attachment.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/AccessControl.h"
#include "records/project/TaskTable.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"
#include "server/ListEncoders.h"
#include "server/ServerTestSupport.h"
#include "server/WebSession.h"
#include "support/WebTestProject.h"
#include "wire/ByteStream.h"
#include "wire/DefectMessages.h"
#include "wire/DefectToolMessages.h"
#include "wire/SessionMessages.h"
#include "wire/WireProtocol.h"

namespace {

using servertest::Bytes;
using servertest::Exchange;
using servertest::Send;
using servertest::WebProjectTest;

// Record type code that defects are stored under. The raw store reads, the record locks, the
// session's list lookup and the expected inter-user messages below all use it.
constexpr uint32_t kDfct = FourCharCode("dfct");
// Record type code under which the defect number counter is read and written.
constexpr uint32_t kMisc = FourCharCode("misc");

// These constants are whole replies, not just status codes: comparing a reply with one of them
// also checks that no byte follows the status.
const Bytes kOk{0};
const Bytes kSecurity{5};
const Bytes kInvalid{10};
const Bytes kDatabase{11};
const Bytes kNoSession{16};
// What a merge answers when one of its defects is locked, be it by another station, another
// session or the asking session's own open page.
const Bytes kHeld{255};

// One inter-user message: its kind, table and record id.
using Message = servertest::PostedMessage;

// The helpers send real wire requests, while the checks look past the wire: Defect() gives the
// live record in memory and Stored() the one in the file. Most changes are checked in both places,
// because a tool could change one and not the other.
class WebDefectToolsTest : public WebProjectTest {
protected:
    Bytes Number(uint32_t cookie, std::vector<uint32_t> ids) {
        return Send(wire::NumberDefectsRequest{cookie, std::move(ids)});
    }
    // Renumbering and merging take their ids as comma-separated text, unlike numbering, which
    // takes a counted list of integers. That is why the tests feed them empty, repeated and
    // non-numeric pieces.
    Bytes Renumber(uint32_t cookie, uint32_t start, std::string ids) {
        return Send(wire::RenumberDefectsRequest{cookie, start, std::move(ids)});
    }
    Bytes Find(uint32_t cookie, uint32_t where, std::string text) {
        return Send(wire::FindDefectsRequest{cookie, where, std::move(text)});
    }
    Bytes Merge(uint32_t cookie, std::string ids) {
        return Send(wire::MergeDefectsRequest{cookie, std::move(ids)});
    }
    // Opens the defect's page for the session: locked for its user when nobody else holds it.
    void Load(uint32_t cookie, uint32_t id) {
        // Edit mode is what makes the server take the record lock. The lock stays with the session
        // after the reply, so a test can send further requests while the page counts as open.
        const Bytes reply = Send(wire::LoadEditDefectRequest{cookie, id, 0, 0, wire::kDefectModeEdit});
        ASSERT_FALSE(reply.empty());
        ASSERT_EQ(reply[0], 0);
    }

    // A new defect of the project with no number, added as the program adds one.
    uint32_t AddUnnumbered(const std::string& summary) {
        // The record must have its summary and reporter before it is added, since AddRecord comes
        // before the notification and nothing here updates it afterwards.
        auto defect = std::make_unique<CDefectRecord>(&Document());
        defect->SetSummary(summary.c_str());
        auto entry = std::make_unique<CReportedByEntry>(&Document());
        // alice as the reporter matters to the visibility test: carol's numbering request passes
        // over this defect because it is not her own.
        entry->SetReporter(webtest::kAliceId);
        defect->AddReportedByEntry(std::move(entry));
        EXPECT_EQ(Document().Defects().AddRecord(defect.get()), dbNoError);
        // Ownership is let go rather than ended: the record lives on after this function, and
        // tests reach it again by the id returned here.
        CDefectRecord* added = defect.release();
        Document().NotifyDefectAdded(added);
        // Adding alone must not number the defect, or the numbering tests would start from a
        // record that is passed over.
        EXPECT_EQ(added->GetNumber(), 0);
        return added->Id();
    }
    // Gives a stored defect another number as the program stores a change.
    void SetNumber(uint32_t id, uint32_t number) {
        // Changes the live record first and then writes it, so that memory and file agree before a
        // test begins. The cast keeps the bit pattern, so numbers above 0x7FFFFFFF are held as
        // negative values.
        Defect(id).SetNumber(static_cast<int32_t>(number));
        ASSERT_EQ(Document().Defects().UpdateRecord(&Defect(id)), dbNoError);
    }

    // The counter holds the last number given out, not the next one: at 41 the renumber page
    // offers 42.
    uint32_t Counter() {
        uint32_t value = 0;
        EXPECT_EQ(Document().ReadCounter(kMisc, kMiscDefectNumberCounter, value), dbNoError);
        return value;
    }

    // The defect as the project file holds it.
    std::unique_ptr<CDefectRecord> Stored(uint32_t id) {
        // Reads the body straight from the store and builds a separate record from it, so a change
        // made only in memory does not show up here.
        std::vector<uint8_t> body;
        EXPECT_EQ(Document().GetRecordStore()->ReadRecord(kDfct, id, body), dbNoError);
        return std::make_unique<CDefectRecord>(body.data(), body.size(), &Document());
    }
    uint32_t StoredNumber(uint32_t id) { return static_cast<uint32_t>(Stored(id)->GetNumber()); }

    // The record ids of the session's defect list, in list order.
    std::vector<uint32_t> ListIds(uint32_t cookie) {
        std::vector<uint32_t> ids;
        // Positions in the list run from 1 to Count() inclusive.
        CRecordTable* list = SessionOf(cookie).GetList(kDfct);
        for (uint32_t i = 1; i <= list->Count(); ++i) ids.push_back(list->RecordAt(i)->Id());
        return ids;
    }

    // A second station holding the defect's record lock.
    std::unique_ptr<CRecordStore> HoldElsewhere(uint32_t id) {
        // A separate store object opened on the same project file, registered as bob before it
        // locks. The caller must keep the returned store alive for as long as the defect is to
        // stay held.
        auto other = std::make_unique<CRecordStore>(clock);
        EXPECT_EQ(other->Open(Path()), dbNoError);
        EXPECT_EQ(other->RegisterUser(webtest::kBobId), dbNoError);
        EXPECT_EQ(other->LockRecord(kDfct, id, webtest::kBobId), dbNoError);
        return other;
    }

    fakes::FakeMailExchange& Mail() { return services.mail; }
};

// Cuts a request after n bytes.
template <typename Request>
Bytes Cut(const Request& request, size_t n) {
    // Encodes the whole request and then drops the tail. n must be below the encoded length,
    // because resize would otherwise pad the request with zero bytes instead of cutting it.
    wire::ByteSink sink;
    wire::WriteRequest(sink, request);
    Bytes bytes = sink.Bytes();
    bytes.resize(n);
    return bytes;
}

// ---- Requests ----

TEST_F(WebDefectToolsTest, SessionIsCheckedBeforeTheRestArrives) {
    const uint32_t alice = Login("alice", "alicepw");
    // Flipping one bit gives a cookie that surely differs from alice's, the one session logged in
    // here.
    const uint32_t stranger = alice ^ 0x00010000;
    // The cookie alone, of a session that does not exist: answered.
    EXPECT_EQ(Exchange(Cut(wire::NumberDefectsRequest{stranger, {1}}, 5)), kNoSession);
    // Five bytes are the command byte and the four-byte cookie. An answer at this point shows that
    // the session is looked up before the rest of the request is read.
    EXPECT_EQ(Exchange(Cut(wire::RenumberDefectsRequest{stranger, 100, "1"}, 5)), kNoSession);
    EXPECT_EQ(Exchange(Cut(wire::FindDefectsRequest{stranger, 1, "x"}, 5)), kNoSession);
    EXPECT_EQ(Exchange(Cut(wire::MergeDefectsRequest{stranger, "1,2"}, 5)), kNoSession);
    EXPECT_EQ(Send(wire::LoadRenumberDefectsRequest{stranger}), kNoSession);

    // A request of a live session cut short is not answered, and changes nothing.
    const uint32_t counter = Counter();
    // Twelve bytes reach past the command, the cookie and the four-byte count (1 + 4 + 4 = 9) and
    // end within the ids, so the session check has passed but the request is incomplete.
    EXPECT_EQ(Exchange(Cut(wire::NumberDefectsRequest{alice, {1, 2}}, 12)), Bytes{});
    EXPECT_EQ(Exchange(Cut(wire::RenumberDefectsRequest{alice, 100, "1,2"}, 12)), Bytes{});
    EXPECT_EQ(Exchange(Cut(wire::FindDefectsRequest{alice, 1, "Crash"}, 12)), Bytes{});
    EXPECT_EQ(Exchange(Cut(wire::MergeDefectsRequest{alice, "1,2"}, 8)), Bytes{});
    EXPECT_EQ(Defect(1).GetNumber(), 1);
    EXPECT_FALSE(Defect(2).IsDeleted());
    EXPECT_EQ(Counter(), counter);

    // More than 65535 ids close the connection unanswered; the next request is served.
    wire::ByteSink tooMany;
    tooMany.WriteU8(static_cast<uint8_t>(wire::WireCommandCode::NumberDefects));
    tooMany.WriteU32(alice);
    // 0x10000 is 65536, one more than the limit. The count is sent with no ids after it.
    tooMany.WriteU32(0x10000);
    EXPECT_EQ(Exchange(tooMany.Bytes()), Bytes{});
    EXPECT_EQ(Send(wire::LoadRenumberDefectsRequest{alice})[0], 0);
}

TEST_F(WebDefectToolsTest, TextsAtTheirLimitAreAnsweredInvalidAndChangeNothing) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t messages = MessageCount();
    std::string ids = "12,7";
    // Padding with commas brings the text to 2048 bytes without naming another defect. It still
    // means 12 and 7, so nothing but its length can make it invalid.
    ids.resize(2048, ',');
    EXPECT_EQ(Renumber(alice, 100, ids), kInvalid);
    EXPECT_EQ(Merge(alice, ids), kInvalid);
    EXPECT_EQ(Defect(12).GetNumber(), 12);
    EXPECT_FALSE(Defect(12).IsDeleted());

    const std::vector<uint32_t> before = ListIds(alice);
    // The search text has a limit of its own: 256 bytes are already too many. A refused search
    // must leave the session's list as it was, not empty it.
    EXPECT_EQ(Find(alice, 1, std::string(256, 'a')), kInvalid);
    EXPECT_EQ(ListIds(alice), before);
    EXPECT_EQ(MessageCount(), messages);

    // One byte less is within the limit.
    ids.resize(2047);
    // The trailing commas are empty pieces and are passed over. 12 stands first in the text, so it
    // gets the start number 100 even though 7 has the smaller id.
    EXPECT_EQ(Renumber(alice, 100, ids), kOk);
    EXPECT_EQ(Defect(12).GetNumber(), 100);
}

TEST_F(WebDefectToolsTest, EachToolAsksItsOwnRight) {
    const uint32_t vic = Login("vic", "vicpw");
    const uint32_t bob = Login("bob", "bobpw");
    // A defect that really lacks a number is needed here. With a numbered one, a request wrongly
    // let through would change nothing and go unnoticed.
    const uint32_t unnumbered = AddUnnumbered("No number yet");
    const uint32_t counter = Counter();
    const uint32_t messages = MessageCount();

    EXPECT_EQ(Send(wire::LoadRenumberDefectsRequest{vic}), kSecurity);
    EXPECT_EQ(Number(vic, {unnumbered}), kSecurity);
    EXPECT_EQ(Renumber(vic, 100, "1"), kSecurity);
    EXPECT_EQ(Merge(vic, "1,2"), kSecurity);
    // The refusals are split between two users: vic is refused the four requests above but may
    // search, while bob is refused the search.
    EXPECT_EQ(Find(bob, 1, "Crash"), kSecurity);
    EXPECT_EQ(Defect(unnumbered).GetNumber(), 0);
    EXPECT_EQ(Defect(1).GetNumber(), 1);
    EXPECT_FALSE(Defect(2).IsDeleted());
    EXPECT_EQ(Counter(), counter);
    EXPECT_EQ(MessageCount(), messages);
    EXPECT_TRUE(Mail().defectNotices.empty());

    // vic may view defects, so he may find them. No tool counts as the session's activity.
    const uint64_t active = SessionOf(vic).GetLastActivityTicks();
    // The clock must move before the search, or a refreshed activity time would equal the old one
    // and the last check could not fail.
    clock.AdvanceTicks(600);
    EXPECT_EQ(Find(vic, 1, "Crash"), kOk);
    EXPECT_FALSE(ListIds(vic).empty());
    EXPECT_EQ(SessionOf(vic).GetLastActivityTicks(), active);
}

// ---- LoadRenumberDefects (105) ----

// The mask is the asking session's own: erin's group is denied every right of the user list.
TEST_F(WebDefectToolsTest, RenumberPageGetsTheNextNumberAndTheListMask) {
    CUserGroupRecord& leads = Group(webtest::kLeadsGroupId);
    for (const int32_t right : {kRightAddUsers, kRightViewUsers, kRightEditUsers, kRightDeleteUsers}) {
        // Appends the right to the group's list of denied rights. The group is stored before erin
        // logs in, so her session starts with the denial in place.
        leads.GetDisabledRights().InsertAt(1, CDynamicArray::kEndIndex, &right);
    }
    ASSERT_EQ(Document().UserGroups().UpdateRecord(&leads), dbNoError);
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t erin = Login("erin", "erinpw");
    // With the counter at 41 the page must offer 42. Both sessions in the loop get 42, which shows
    // that asking for the page uses up no number.
    ASSERT_EQ(Document().WriteCounter(kMisc, kMiscDefectNumberCounter, 41), dbNoError);
    const uint16_t every = 0x00FF;
    for (const auto& [cookie, mask] : {std::pair<uint32_t, uint16_t>{alice, every},
                                       std::pair<uint32_t, uint16_t>{erin, static_cast<uint16_t>(every & ~kListUsers)}}) {
        SCOPED_TRACE(mask);
        const Bytes reply = Send(wire::LoadRenumberDefectsRequest{cookie});
        ASSERT_FALSE(reply.empty());
        EXPECT_EQ(reply[0], 0);
        // Decoding starts behind the status byte. The check that nothing remains afterwards
        // catches a reply longer than the message.
        wire::ByteSource source(reply.data() + 1, reply.size() - 1);
        wire::LoadRenumberDefectsReply decoded;
        ASSERT_TRUE(decoded.Decode(source));
        EXPECT_EQ(source.Remaining(), 0u);
        EXPECT_EQ(decoded.nextNumber, 42u);
        EXPECT_EQ(decoded.listPermissions, mask);
    }
}

// ---- NumberDefects (107) ----

TEST_F(WebDefectToolsTest, NumberingGivesTheUnnumberedTheNextNumbersInTheOrderGiven) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t first = AddUnnumbered("First without a number");
    const uint32_t second = AddUnnumbered("Second without a number");
    const uint32_t counter = Counter();
    const uint32_t messages = MessageCount();

    // With the counter at c, second gets c + 1 and first c + 2, in the order given and not by id.
    // 3 already has a number, the deleted defect is left alone, 0 and 999 get nothing, and second
    // has its number by the time it comes up again. None of these fails the request or uses up a
    // number.
    EXPECT_EQ(Number(alice, {second, 3, 0, 999, webtest::kDeletedDefect, first, second}), kOk);
    EXPECT_EQ(Defect(second).GetNumber(), static_cast<int32_t>(counter + 1));
    EXPECT_EQ(Defect(first).GetNumber(), static_cast<int32_t>(counter + 2));
    EXPECT_EQ(StoredNumber(second), counter + 1);
    EXPECT_EQ(StoredNumber(first), counter + 2);
    EXPECT_EQ(Defect(3).GetNumber(), 3);
    EXPECT_EQ(Counter(), counter + 2);
    // One change message goes out for each defect numbered, in the same order, and none for the
    // ids passed over.
    EXPECT_EQ(MessagesSince(messages),
              (std::vector<Message>{{kRecordChangedMessage, kDfct, second}, {kRecordChangedMessage, kDfct, first}}));
    ASSERT_EQ(Mail().defectNotices.size(), 2u);
    EXPECT_EQ(Mail().defectNotices[0].kind, "new");
    EXPECT_EQ(Mail().defectNotices[0].defect, &Defect(second));
    EXPECT_EQ(Mail().defectNotices[0].sender, &User(webtest::kAliceId));
    EXPECT_EQ(Mail().defectNotices[1].defect, &Defect(first));
    // Both notices are queued first and leave in a single delivery.
    EXPECT_EQ(Mail().deliverCalls, 1);
    // Nothing is left locked.
    bool locked = true;
    // The flag starts as true, so the check below passes only if the store really reports the
    // record as unlocked.
    ASSERT_EQ(Document().GetRecordStore()->IsRecordLocked(kDfct, first, locked), dbNoError);
    EXPECT_FALSE(locked);
}

TEST_F(WebDefectToolsTest, NumberingPassesOverDefectsHiddenFromTheUser) {
    const uint32_t carol = Login("carol", "carolpw");
    const uint32_t unnumbered = AddUnnumbered("Reported by alice");  // not carol's own
    // The reply is OK although nothing was numbered: a hidden defect is treated like an id to pass
    // over, and the user is not told of it.
    EXPECT_EQ(Number(carol, {unnumbered}), kOk);
    EXPECT_EQ(Defect(unnumbered).GetNumber(), 0);
    EXPECT_TRUE(Mail().defectNotices.empty());
}

// The counter taken for the second defect fails: the first keeps its number, the second stays
// unnumbered, and the request says the file failed.
TEST_F(WebDefectToolsTest, NumberingStopsWhereTheCounterFails) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t first = AddUnnumbered("First");
    const uint32_t second = AddUnnumbered("Second");
    const uint32_t counter = Counter();
    // The counter's record (a 20-byte header and its 4 bytes) is the one 24-byte write; the
    // second fails.
    int counterWrites = 0;
    // The hook sees every write of the platform layer and picks the counter's by size, leaving
    // syncs out. ++counterWrites stands last in the condition so that it counts only matching
    // writes. A default decision lets the write go ahead.
    platform::SetWriteHook([&](const platform::WriteHookCall& call) {
        platform::WriteHookDecision decision;
        if (!call.isSync && call.length == 24 && ++counterWrites == 2) {
            decision.action = platform::WriteHookDecision::Fail;
        }
        return decision;
    });
    const Bytes reply = Number(alice, {first, second});
    // The hook refers to a local variable of this test, so it must be taken out before the test
    // ends. It goes before the checks because a failed ASSERT returns at once.
    platform::SetWriteHook(nullptr);

    EXPECT_EQ(reply, kDatabase);
    // With the counter at c, first takes c + 1 and is stored. The write of c + 2 fails, so second
    // has no number in memory or in the file and the counter reads c + 1.
    EXPECT_EQ(StoredNumber(first), counter + 1);
    EXPECT_EQ(Defect(second).GetNumber(), 0);
    EXPECT_EQ(StoredNumber(second), 0u);
    EXPECT_EQ(Counter(), counter + 1);
    // The defect numbered before the failure is still announced, although the request as a whole
    // reports an error.
    ASSERT_EQ(Mail().defectNotices.size(), 1u);
    EXPECT_EQ(Mail().defectNotices[0].defect, &Defect(first));
    bool locked = true;
    // The failing path must give back the lock on the defect it was working on.
    ASSERT_EQ(Document().GetRecordStore()->IsRecordLocked(kDfct, second, locked), dbNoError);
    EXPECT_FALSE(locked);
}

TEST_F(WebDefectToolsTest, NumberingPassesOverADefectHeldElsewhere) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t erin = Login("erin", "erinpw");
    const uint32_t bySession = AddUnnumbered("Held by alice's page");
    const uint32_t byStation = AddUnnumbered("Held by another station");
    const uint32_t free = AddUnnumbered("Free");
    // The two holds differ in kind: this one belongs to another session of the same server, the
    // next to another station on the project file.
    Load(alice, bySession);
    const std::unique_ptr<CRecordStore> other = HoldElsewhere(byStation);
    const uint32_t counter = Counter();

    EXPECT_EQ(Number(erin, {bySession, byStation, free}), kOk);
    EXPECT_EQ(Defect(bySession).GetNumber(), 0);
    EXPECT_EQ(Defect(byStation).GetNumber(), 0);
    EXPECT_EQ(StoredNumber(byStation), 0u);
    // The free defect gets counter + 1 although it comes third, so the two passed over used up no
    // number.
    EXPECT_EQ(Defect(free).GetNumber(), static_cast<int32_t>(counter + 1));
    // A session's own open record is passed over too.
    EXPECT_EQ(Number(alice, {bySession}), kOk);
    EXPECT_EQ(Defect(bySession).GetNumber(), 0);
    // Passing over the session's own defect must not release the lock that its open page relies
    // on.
    EXPECT_TRUE(SessionOf(alice).HoldsLock());
    other->Close();
}

// ---- RenumberDefects (108) ----

TEST_F(WebDefectToolsTest, RenumberingPassesOverNumbersInUseAndSendsOneNotice) {
    const uint32_t alice = Login("alice", "alicepw");
    // Puts 101 in the way of the renumbering that starts at 100.
    SetNumber(9, 101);
    const uint32_t messages = MessageCount();

    // 3 takes 100. 5 would take 101, but defect 9 has it, so 5 takes 102. The empty piece, x, 0
    // and 999 are passed over without an error and without using a number. The counter ends at
    // 102, the last number given.
    EXPECT_EQ(Renumber(alice, 100, "3,,5,x,0,999"), kOk);
    EXPECT_EQ(Defect(3).GetNumber(), 100);
    EXPECT_EQ(Defect(5).GetNumber(), 102);
    EXPECT_EQ(StoredNumber(3), 100u);
    EXPECT_EQ(StoredNumber(5), 102u);
    EXPECT_EQ(Counter(), 102u);
    ASSERT_EQ(Mail().defectNotices.size(), 1u);
    EXPECT_EQ(Mail().defectNotices[0].kind, "renumbered");
    // The text pairs the old number with the new one, so the old number has to be read before the
    // defect is changed.
    EXPECT_EQ(Mail().defectNotices[0].changeText,
              "The following defects were renumbered:\r    #3 is now 100\r    #5 is now 102\r");
    // Unlike numbering, which sends a notice per defect, renumbering sends one notice that carries
    // the whole list of changed defects.
    EXPECT_EQ(Mail().defectNotices[0].defects, (std::vector<CDefectRecord*>{&Defect(3), &Defect(5)}));
    EXPECT_EQ(Mail().deliverCalls, 1);
    EXPECT_EQ(MessagesSince(messages),
              (std::vector<Message>{{kRecordChangedMessage, kDfct, 3}, {kRecordChangedMessage, kDfct, 5}}));
}

TEST_F(WebDefectToolsTest, RenumberingCases) {
    struct Case {
        const char* name;
        uint32_t start;
        std::string ids;
        // Applied before the counter and message baselines are read, so these changes do not count
        // as the request's own.
        std::vector<std::pair<uint32_t, uint32_t>> setFirst;  // defect, number
        Bytes reply;
        std::vector<std::pair<uint32_t, uint32_t>> numbers;  // defect, number afterwards
        uint32_t counter;  // 0: as it was
    };
    // Numbers 10 to 46 are in use, so a start of 10 leads to 47. Defect 45 may take 45, as its own
    // number is not in its way. 0xFFFFFFFE is the largest number allowed. In the last case 3 could
    // have 0xFFFFFFFD, but 5 would have to pass 0xFFFFFFFE, held by 9, and land beyond the limit.
    // The whole request is then refused before 3 is changed, so the numbers must be worked out
    // before the first write.
    const std::vector<Case> cases = {
        {"consecutive without a search", 100, "3,5,7", {}, kOk, {{3, 100}, {5, 101}, {7, 102}}, 102},
        {"a repeated id is renumbered twice, the second staying", 100, "3,3", {}, kOk, {{3, 101}}, 101},
        {"an empty list raises the counter to start - 1", 200, "", {}, kOk, {}, 199},
        {"the counter is never lowered", 45, "45", {}, kOk, {{45, 45}}, 0},
        {"every number in use is passed over", 10, "3", {}, kOk, {{3, 47}, {10, 10}}, 47},
        {"a deleted defect keeps its number and it stays in use", 46, "3", {}, kOk, {{3, 47}, {46, 46}}, 47},
        {"start 0", 0, "3", {}, kInvalid, {{3, 3}}, 0},
        {"past the largest number", 0xFFFFFFFF, "3,5", {}, kInvalid, {{3, 3}, {5, 5}}, 0},
        {"onto the number read back as the record id", 0xFFFFFFFF, "3", {}, kInvalid, {{3, 3}}, 0},
        {"the largest number", 0xFFFFFFFE, "3", {}, kOk, {{3, 0xFFFFFFFE}}, 0xFFFFFFFE},
        {"passing numbers in use past the largest", 0xFFFFFFFD, "3,5", {{9, 0xFFFFFFFE}}, kInvalid,
         {{3, 3}, {5, 5}, {9, 0xFFFFFFFE}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh project, since renumbering changes both the numbers in use and
        // the counter. The framework has already run SetUp once and will run TearDown after the
        // loop, so each pass closes the project first and leaves a new one open.
        TearDown();
        std::filesystem::remove(Path());
        // The notices are cleared by hand because the mail fake belongs to the fixture object,
        // which stays the same through the loop.
        Mail().defectNotices.clear();
        SetUp();
        const uint32_t alice = Login("alice", "alicepw");
        for (const auto& [id, number] : c.setFirst) SetNumber(id, number);
        const uint32_t counter = Counter();
        const uint32_t messages = MessageCount();
        EXPECT_EQ(Renumber(alice, c.start, c.ids), c.reply);
        for (const auto& [id, number] : c.numbers) {
            // GetNumber is signed, so the cast is needed to compare large numbers: 0xFFFFFFFE
            // comes back as -2.
            EXPECT_EQ(static_cast<uint32_t>(Defect(id).GetNumber()), number) << id;
            EXPECT_EQ(StoredNumber(id), number) << id;
        }
        EXPECT_EQ(Counter(), c.counter == 0 ? counter : c.counter);
        // A refused request must be silent too: no change message to other users and no mail.
        if (c.reply != kOk) {
            EXPECT_EQ(MessageCount(), messages);
            EXPECT_TRUE(Mail().defectNotices.empty());
        }
    }
}

TEST_F(WebDefectToolsTest, ARepeatedIdIsToldTwice) {
    const uint32_t alice = Login("alice", "alicepw");
    // The first pass takes 3 to 100, the second takes the same defect from 100 to 101. The second
    // line therefore names #100, the number it had at that moment.
    EXPECT_EQ(Renumber(alice, 100, "3,3"), kOk);
    ASSERT_EQ(Mail().defectNotices.size(), 1u);
    EXPECT_EQ(Mail().defectNotices[0].changeText,
              "The following defects were renumbered:\r    #3 is now 100\r    #100 is now 101\r");
}

TEST_F(WebDefectToolsTest, RenumberingPassesOverADefectHeldElsewhere) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t erin = Login("erin", "erinpw");
    Load(alice, 7);
    const std::unique_ptr<CRecordStore> other = HoldElsewhere(9);
    // 7 is locked by alice's page and 9 by the other station. 8 comes last yet gets the start
    // number 100, so held defects leave no gap, and the notice names 8 alone.
    EXPECT_EQ(Renumber(erin, 100, "7,9,8"), kOk);
    EXPECT_EQ(Defect(7).GetNumber(), 7);
    EXPECT_EQ(Defect(9).GetNumber(), 9);
    EXPECT_EQ(Defect(8).GetNumber(), 100);
    ASSERT_EQ(Mail().defectNotices.size(), 1u);
    EXPECT_EQ(Mail().defectNotices[0].changeText, "The following defects were renumbered:\r    #8 is now 100\r");
    other->Close();
}

// A write that fails stops the renumbering: what was renumbered stays, is told, and counts for the
// last number, so that no number given is given again.
TEST_F(WebDefectToolsTest, RenumberingStopsAtAFailedWriteKeepingWhatWasStored) {
    const uint32_t alice = Login("alice", "alicepw");
    int bodies = 0;
    // Picks out the writes of defect bodies by their size and fails the second one, which is the
    // body of defect 5. The counter's 24-byte write is too small to match and goes through.
    platform::SetWriteHook([&](const platform::WriteHookCall& call) {
        platform::WriteHookDecision decision;
        if (!call.isSync && call.length > 200 && call.length < 1000 && ++bodies == 2) {
            decision.action = platform::WriteHookDecision::Fail;
        }
        return decision;
    });
    const Bytes reply = Renumber(alice, 100, "3,5");
    platform::SetWriteHook(nullptr);

    EXPECT_EQ(reply, kDatabase);
    EXPECT_EQ(StoredNumber(3), 100u);
    // The new number must be taken back in memory after the failed write, or the running server
    // and the file would disagree on defect 5.
    EXPECT_EQ(Defect(5).GetNumber(), 5);
    EXPECT_EQ(StoredNumber(5), 5u);
    // The counter stops at 100, the last number really stored, and not at the 101 that was meant
    // for 5.
    EXPECT_EQ(Counter(), 100u);
    ASSERT_EQ(Mail().defectNotices.size(), 1u);
    EXPECT_EQ(Mail().defectNotices[0].changeText, "The following defects were renumbered:\r    #3 is now 100\r");
}

// ---- FindDefects (109) ----

TEST_F(WebDefectToolsTest, FindingFillsTheListInTableOrderWithoutRegardToCase) {
    const uint32_t alice = Login("alice", "alicepw");
    // The session starts with a filter and a list position of 21, so that the checks below can see
    // the search reset them to no filter and position 1.
    SessionOf(alice).SetFilter(webtest::kPublicFilterId, true);
    SessionOf(alice).SetListStart(kDfct, 21);
    // "Crash on empty report <n>" is the summary of n = 2, 10, 18, 26, 34 and 42 ((3n) % 8 = 6).
    EXPECT_EQ(Find(alice, wire::kFindInSummary, "cRASH ON"), kOk);
    EXPECT_EQ(ListIds(alice), (std::vector<uint32_t>{2, 10, 18, 26, 34, 42}));
    EXPECT_EQ(SessionOf(alice).GetFilterId(), 0u);
    EXPECT_EQ(SessionOf(alice).GetListStart(kDfct), 1u);

    // Defect 46's summary holds "Export drops accents", but it is deleted.
    ASSERT_NE(Defect(webtest::kDeletedDefect).GetSummary().find("Export drops accents"), std::string::npos);
    // The matching summaries are eight ids apart, so 46 would be next after 38. The assertion
    // above proves that its text matches, which leaves its deletion as the reason it is missing.
    EXPECT_EQ(Find(alice, wire::kFindInSummary, "export drops"), kOk);
    EXPECT_EQ(ListIds(alice), (std::vector<uint32_t>{6, 14, 22, 30, 38}));

    // An empty text and the places 3 and 0 are not errors: the reply is OK and the list is
    // emptied, rather than keeping the previous result.
    for (const auto& [where, text] : {std::pair<uint32_t, std::string>{1, ""}, {3, "Crash"}, {0, "Crash"}}) {
        EXPECT_EQ(Find(alice, where, text), kOk);
        EXPECT_TRUE(ListIds(alice).empty()) << where << " " << text;
    }
}

TEST_F(WebDefectToolsTest, FindingLooksInEveryReportsDescription) {
    const uint32_t alice = Login("alice", "alicepw");
    CDefectRecord& defect = Defect(11);
    // The description goes into a report added after the defect was made, so a search that stopped
    // at the first report would miss it.
    auto entry = std::make_unique<CReportedByEntry>(&Document());
    entry->SetReporter(webtest::kBobId);
    entry->SetDescription("The QUICK brown fox");
    ASSERT_TRUE(defect.AddReportedByEntry(std::move(entry)));
    ASSERT_EQ(Document().Defects().UpdateRecord(&defect), dbNoError);

    EXPECT_EQ(Find(alice, wire::kFindInDescription, "quick Brown"), kOk);
    EXPECT_EQ(ListIds(alice), std::vector<uint32_t>{11});
    // The same text sought in the summaries finds nothing, which shows that the place asked for
    // decides where the search looks.
    EXPECT_EQ(Find(alice, wire::kFindInSummary, "quick Brown"), kOk);
    EXPECT_TRUE(ListIds(alice).empty());
}

TEST_F(WebDefectToolsTest, FindingShowsOnlyWhatTheUsersGroupLetsThemSee) {
    const uint32_t carol = Login("carol", "carolpw");
    // "Filter ignores the product": 5 and 45 of carol's, 45 hidden from her by her group.
    ASSERT_NE(Defect(5).GetSummary().find("Filter ignores"), std::string::npos);
    // Both summaries are checked for the text first, so that the absence of 45 from the result can
    // come only from the group's restriction and not from a text that does not match.
    ASSERT_NE(Defect(webtest::kCarolHiddenDefect).GetSummary().find("Filter ignores"), std::string::npos);
    EXPECT_EQ(Find(carol, wire::kFindInSummary, "filter ignores"), kOk);
    EXPECT_EQ(ListIds(carol), std::vector<uint32_t>{5});
}

// ---- MergeDefects (110) ----

TEST_F(WebDefectToolsTest, MergingFoldsEveryDefectIntoTheOneWithTheSmallestId) {
    const uint32_t alice = Login("alice", "alicepw");
    // The numbers are moved away from the record ids so that the two can be told apart below: the
    // notice lists the merged defects as 112 and 130, the messages carry ids 12 and 30.
    SetNumber(12, 112);
    SetNumber(7, 107);
    SetNumber(30, 130);
    // Gives the target a duplicate mark, so that the check for 0 in the stored record shows the
    // merge clearing it.
    Defect(7).SetDuplicate(1);
    fakes::FakeRecordListFrame workbook(ListWindowKind::kWorkbook);
    // The frame is a local object that the document only points to. It is taken out again right
    // after the merge, before any ASSERT could leave the test with it still registered.
    Document().SetListFrame(ListWindowKind::kWorkbook, &workbook);
    const uint32_t messages = MessageCount();

    // 7 stands in the middle of the text, so it becomes the target by its id and not by its place.
    const Bytes reply = Merge(alice, "12,7,30");
    Document().SetListFrame(ListWindowKind::kWorkbook, nullptr);
    EXPECT_EQ(reply, kOk);

    EXPECT_TRUE(Defect(12).IsDeleted());
    EXPECT_TRUE(Defect(30).IsDeleted());
    EXPECT_TRUE(Stored(12)->IsDeleted());
    EXPECT_TRUE(Stored(30)->IsDeleted());
    EXPECT_FALSE(Defect(7).IsDeleted());
    EXPECT_EQ(Defect(7).GetNumber(), 107);
    // Its own report and one each from 12 and 30.
    EXPECT_EQ(Stored(7)->GetReportedByCount(), 3);
    EXPECT_EQ(Stored(7)->GetDuplicate(), 0);
    // The target's change is announced before the deletions, so other stations hear of the moved
    // reports before the defects they came from go.
    EXPECT_EQ(MessagesSince(messages),
              (std::vector<Message>{{kRecordChangedMessage, kDfct, 7},
                                    {kRecordDeletedMessage, kDfct, 12},
                                    {kRecordDeletedMessage, kDfct, 30}}));
    std::vector<CRecord*> removed;
    // Other calls to the workbook are ignored: what matters is that the two merged defects, and
    // not the target, lose their tasks.
    for (const auto& call : workbook.calls) {
        if (call.name == "RemoveDefectTask") removed.push_back(call.record);
    }
    EXPECT_EQ(removed, (std::vector<CRecord*>{&Defect(12), &Defect(30)}));

    ASSERT_EQ(Mail().defectNotices.size(), 1u);
    EXPECT_EQ(Mail().defectNotices[0].kind, "merged");
    EXPECT_EQ(Mail().defectNotices[0].defect, &Defect(7));
    // #2 and #3 are places among the target's reports: its own report is the first, 112's becomes
    // the second and 130's the third.
    EXPECT_EQ(Mail().defectNotices[0].changeText,
              "The following defect(s) merged into defect #7: 112, 130\r\rMore detail:\r"
              "   Defect #112 has become reported by #2\r"
              "   Defect #130 has become reported by #3\r");
    EXPECT_EQ(Mail().deliverCalls, 1);
    // The merged defects leave the session's list.
    const std::vector<uint32_t> listed = ListIds(alice);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), 12u), 0);
}

// The merged defect is only marked deleted; compaction deletes it for good, and the attached file
// its report gave the target stays whole in the project file for a station opening it afresh.
TEST_F(WebDefectToolsTest, AMergedDefectsAttachedFileStaysWithTheTargetThroughCompaction) {
    const uint32_t alice = Login("alice", "alicepw");
    const std::string contents = "merged log";
    uint32_t record = 0;
    // The attached file's contents are a store record of their own. The attachment holds just its
    // id, so the contents could be lost if deleting the merged defect also deleted what it refers
    // to.
    ASSERT_EQ(Document().GetRecordStore()->AddRecord(FourCharCode("atch"), contents.data(),
                                                     uint32_t(contents.size()), &record),
              dbNoError);
    auto attachment = std::make_unique<CAttachment>();
    attachment->SetKind(CAttachment::kPlainFile);
    attachment->SetName("log.txt");
    attachment->SetSize(uint32_t(contents.size()));
    attachment->SetStorage(record);
    auto entry = std::make_unique<CReportedByEntry>(&Document());
    entry->AddAttachment(std::move(attachment));
    ASSERT_TRUE(Defect(12).AddReportedByEntry(std::move(entry)));
    ASSERT_EQ(Document().Defects().UpdateRecord(&Defect(12)), dbNoError);

    ASSERT_EQ(Merge(alice, "7,12"), kOk);
    // Compaction waits until nobody else is logged in.
    ASSERT_EQ(Send(wire::LogoutRequest{alice}), kOk);
    Document().OnCompactProject();

    // A store opened afresh on the file sees nothing of the running document's memory, as another
    // station would.
    CRecordStore reader;
    ASSERT_EQ(reader.Open(Path()), dbNoError);
    std::vector<uint8_t> body;
    // The record is gone altogether after compaction, where the merge alone would have left it
    // readable and marked deleted.
    EXPECT_EQ(reader.ReadRecord(kDfct, 12, body), dbNoSuchRecord);
    ASSERT_EQ(reader.ReadRecord(kDfct, 7, body), dbNoError);
    CDefectRecord target(body.data(), body.size(), &Document());
    // Reports are added at the end, so the last one is the report that carried the attachment on
    // defect 12.
    CReportedByEntry* taken = target.GetReportedByEntry(target.GetReportedByCount());
    ASSERT_EQ(taken->GetAttachmentCount(), 1u);
    // The storage id is the original one: the target took over the reference, and the contents
    // were not copied to a new record.
    EXPECT_EQ(taken->GetAttachment(1)->GetStorage(), record);
    std::vector<uint8_t> held;
    EXPECT_EQ(reader.ReadRecord(FourCharCode("atch"), record, held), dbNoError);
    EXPECT_EQ(std::string(held.begin(), held.end()), contents);
    reader.Close();
}

TEST_F(WebDefectToolsTest, MergingTakesEachIdOnceAndNeedsTwoDefects) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t messages = MessageCount();
    // Each of these leaves fewer than two usable defects: 7,7 counts once, 46 is deleted, 0 and
    // 999 name no defect, and empty pieces are dropped. The count is therefore taken after
    // filtering, not from the text.
    for (const char* ids : {"7", "7,7", ",7,,", "7,46", "7,999", "", "0,7"}) {
        EXPECT_EQ(Merge(alice, ids), kInvalid) << ids;
    }
    EXPECT_FALSE(Defect(7).IsDeleted());
    EXPECT_EQ(MessageCount(), messages);

    EXPECT_EQ(Merge(alice, "7,7,12"), kOk);
    EXPECT_FALSE(Defect(7).IsDeleted());
    EXPECT_TRUE(Defect(12).IsDeleted());
    // Two reports and not three: the repeated 7 was not folded into itself.
    EXPECT_EQ(Stored(7)->GetReportedByCount(), 2);
    EXPECT_EQ(MessagesSince(messages),
              (std::vector<Message>{{kRecordChangedMessage, kDfct, 7}, {kRecordDeletedMessage, kDfct, 12}}));
}

TEST_F(WebDefectToolsTest, MergingLeavesDefectsHiddenFromTheUser) {
    const uint32_t carol = Login("carol", "carolpw");
    // 45 is hidden from carol, which leaves 5 alone. The answer is the same as for a single id, so
    // it does not reveal that 45 exists.
    EXPECT_EQ(Merge(carol, "5,45"), kInvalid);
    EXPECT_FALSE(Defect(webtest::kCarolHiddenDefect).IsDeleted());
    EXPECT_EQ(Defect(5).GetReportedByCount(), 1);
}

TEST_F(WebDefectToolsTest, MergingADefectHeldElsewhereChangesNothing) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t erin = Login("erin", "erinpw");
    Load(alice, 7);
    const uint32_t messages = MessageCount();
    // Merging does not pass over a held defect as numbering and renumbering do: one held defect
    // refuses the whole request. 7 is the target in either order, as it has the smaller id.
    EXPECT_EQ(Merge(erin, "7,8"), kHeld);
    EXPECT_EQ(Merge(erin, "8,7"), kHeld);
    // alice's own page is held too.
    EXPECT_EQ(Merge(alice, "7,8"), kHeld);
    {
        const std::unique_ptr<CRecordStore> other = HoldElsewhere(9);
        // Here the held defect is the one to be merged away and the target 8 is free, so both
        // sides of a merge need their lock before anything changes.
        EXPECT_EQ(Merge(erin, "8,9"), kHeld);
        other->Close();
    }
    for (uint32_t id : {7u, 8u, 9u}) {
        EXPECT_FALSE(Defect(id).IsDeleted()) << id;
        EXPECT_EQ(Stored(id)->GetReportedByCount(), 1) << id;
    }
    EXPECT_EQ(MessageCount(), messages);
    EXPECT_TRUE(Mail().defectNotices.empty());
    EXPECT_TRUE(SessionOf(alice).HoldsLock());
}

// A target that cannot take every report names only the reports it took.
TEST_F(WebDefectToolsTest, MergeTextNamesOnlyTheReportsTheTargetTook) {
    const uint32_t alice = Login("alice", "alicepw");
    // An ASSERT inside the lambda leaves just the lambda and not the test, so the count is checked
    // again after the calls.
    const auto addEntries = [&](uint32_t id, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            auto entry = std::make_unique<CReportedByEntry>(&Document());
            entry->SetReporter(webtest::kBobId);
            ASSERT_TRUE(Defect(id).AddReportedByEntry(std::move(entry)));
        }
        ASSERT_EQ(Document().Defects().UpdateRecord(&Defect(id)), dbNoError);
    };
    // Defect 7 starts with one report, so this leaves room for exactly one more. Defect 12 gets
    // two on top of its own, three in all.
    addEntries(7, kMaxReportedByEntries - 2);
    addEntries(12, 2);
    ASSERT_EQ(Defect(7).GetReportedByCount(), kMaxReportedByEntries - 1);

    EXPECT_EQ(Merge(alice, "12,7"), kOk);
    EXPECT_EQ(Stored(7)->GetReportedByCount(), kMaxReportedByEntries);
    ASSERT_EQ(Mail().defectNotices.size(), 1u);
    // The text has a single detail line, for the last place the target had to give. No line is
    // written for a report that was not taken.
    EXPECT_EQ(Mail().defectNotices[0].changeText,
              "The following defect(s) merged into defect #7: 12\r\rMore detail:\r"
              "   Defect #12 has become reported by #256\r");
}

// Without the workbook the project's to-do list loses the merged defect's mirror.
TEST_F(WebDefectToolsTest, MergedDefectLeavesTheProjectsToDoList) {
    const uint32_t alice = Login("alice", "alicepw");
    // 30 is assigned to bob.
    Document().Tasks().AddDefectItem(&Defect(30), &User(webtest::kBobId));
    // Makes sure that the item was there, so that its absence after the merge is the merge's
    // doing.
    ASSERT_NE(Document().Tasks().FindDefectItem(&Defect(30)), nullptr);
    EXPECT_EQ(Merge(alice, "30,7"), kOk);
    EXPECT_EQ(Document().Tasks().FindDefectItem(&Defect(30)), nullptr);
}

// The target is written before anything is marked deleted: when its write fails, nothing is
// marked, and the target in memory is what the file holds.
TEST_F(WebDefectToolsTest, AFailedTargetWriteMarksNothing) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t messages = MessageCount();
    // Fails every write of a defect body, so the first one tried, the target's, stops the merge.
    // The hook captures nothing, but it still has to be removed, as it applies to all writes that
    // follow.
    platform::SetWriteHook([](const platform::WriteHookCall& call) {
        platform::WriteHookDecision decision;
        if (!call.isSync && call.length > 200 && call.length < 2000) decision.action = platform::WriteHookDecision::Fail;
        return decision;
    });
    const Bytes reply = Merge(alice, "12,7");
    platform::SetWriteHook(nullptr);
    EXPECT_EQ(reply, kDatabase);
    EXPECT_FALSE(Defect(12).IsDeleted());
    EXPECT_FALSE(Stored(12)->IsDeleted());
    // By the time of the write the target had already taken 12's report in memory. A count of 1
    // shows that it was put back to its stored state.
    EXPECT_EQ(Defect(7).GetReportedByCount(), 1);
    // Messages and mail must wait until the target is stored, or other users would be told of a
    // merge that did not happen.
    EXPECT_EQ(MessageCount(), messages);
    EXPECT_TRUE(Mail().defectNotices.empty());
}

}  // namespace

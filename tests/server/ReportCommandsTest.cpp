// The report commands served as the gateway sends them, on the report pages' project with the
// definitions' reports service: which definitions a run reaches, for whom, and how often.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/services/Services.h"
#include "core/store/RecordStore.h"
#include "reports/model/DetailReportRecord.h"
#include "reports/model/ReportService.h"
#include "server/ServerTestSupport.h"
#include "support/WebReportProject.h"
#include "app/document/DBDoc.h"
#include "core/RecordTable.h"
#include "server/WebSession.h"
#include "wire/BulkCommands.h"
#include "wire/ByteStream.h"
#include "wire/ReportCommands.h"
#include "wire/SessionCommands.h"
#include "wire/WireProtocol.h"

namespace {

using servertest::Bytes;
using wire::WireCommandCode;
using wire::WireStatus;
using namespace webtest;

class ReportCommandsTest : public servertest::WebProjectTest {
protected:
    ReportCommandsTest() : WebProjectTest(&MakeWebReportProject) {
        // The document opened in SetUp makes its report table here.
        Services().reports = &reports_;
    }

    struct Run {
        uint8_t status = servertest::kNoReply;
        std::string html;
    };

    Run RunReports(uint32_t cookie, std::vector<uint32_t> ids) {
        const Bytes reply = servertest::Send(wire::RunReportRequest{cookie, std::move(ids)});
        Run run;
        if (reply.empty()) return run;
        run.status = reply[0];
        if (run.status != uint8_t(WireStatus::NoError)) return run;
        wire::ByteSource source(reply.data() + 1, reply.size() - 1);
        wire::RunReportReply decoded;
        EXPECT_TRUE(decoded.Decode(source));
        EXPECT_EQ(source.Remaining(), 0u);
        run.html = decoded.html;
        return run;
    }

    // The ids of the session's report list, in its order.
    std::vector<uint32_t> ListedIds(uint32_t cookie) {
        std::vector<uint32_t> ids;
        CRecordTable* list = SessionOf(cookie).GetList(wire::kReportTableCode);
        for (uint32_t i = 1; list != nullptr && i <= list->Count(); ++i) {
            ids.push_back(list->RecordAt(i)->Id());
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    CRecordTable& Reports() { return *Document().GetTable(wire::kReportTableCode); }

    CReportService reports_;
};

TEST_F(ReportCommandsTest, TheReportListHoldsPublicAndOwnPrivateDefinitions) {
    EXPECT_EQ(ListedIds(Login("erin", "erinpw")),
              (std::vector<uint32_t>{kByTypeReportId, kDailyReportId, kHostileReportId}));
    EXPECT_EQ(ListedIds(Login("alice", "alicepw")),
              (std::vector<uint32_t>{kByTypeReportId, kAliceListReportId, kDailyReportId,
                                     kHostileReportId}));
}

TEST_F(ReportCommandsTest, DeletingPassesOverAnotherUsersPrivateDefinition) {
    const uint32_t erin = Login("erin", "erinpw");
    const uint32_t messages = MessageCount();
    const Bytes reply = servertest::Send(wire::DeleteRecordsRequest{
        erin, wire::kReportTableCode, {kByTypeReportId, kAliceListReportId, kAliceUsersReportId}});
    ASSERT_EQ(reply, Bytes{0});
    EXPECT_TRUE(Reports().FindById(kByTypeReportId) == nullptr ||
                Reports().FindById(kByTypeReportId)->IsDeleted());
    ASSERT_NE(Reports().FindById(kAliceListReportId), nullptr);
    EXPECT_FALSE(Reports().FindById(kAliceListReportId)->IsDeleted());
    const std::vector<servertest::PostedMessage> posted = MessagesSince(messages);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].kind, 1003u);
    EXPECT_EQ(posted[0].id, kByTypeReportId);
    EXPECT_EQ(posted[1].id, kAliceUsersReportId);
    EXPECT_EQ(ListedIds(erin), (std::vector<uint32_t>{kDailyReportId, kHostileReportId}));
}

TEST_F(ReportCommandsTest, CopyingMakesAFullCopyOfEachReachableDefinition) {
    const uint32_t erin = Login("erin", "erinpw");
    const uint32_t before = Reports().Count();
    const uint32_t messages = MessageCount();
    const Bytes reply = servertest::Send(wire::DuplicateRecordsRequest{
        erin, wire::kReportTableCode, {kByTypeReportId, kAliceListReportId, kAliceUsersReportId}});
    ASSERT_EQ(reply, Bytes{0});
    ASSERT_EQ(Reports().Count(), before + 2);
    EXPECT_EQ(StoredCount(wire::kReportTableCode), before + 2);
    EXPECT_TRUE(MessagesSince(messages).empty());
    // The copy of "By type" runs as "By type" does.
    CRecord* copy = nullptr;
    std::string name;
    for (uint32_t i = 1; i <= Reports().Count(); ++i) {
        CRecord* record = Reports().RecordAt(i);
        record->GetName(name);
        if (record->Id() > kHostileReportId && name == "By type") copy = record;
    }
    ASSERT_NE(copy, nullptr);
    const uint32_t alice = Login("alice", "alicepw");
    const std::string original = RunReports(alice, {kByTypeReportId}).html;
    EXPECT_FALSE(original.empty());
    EXPECT_EQ(RunReports(alice, {copy->Id()}).html, original);
}

TEST_F(ReportCommandsTest, ARunGivesEachNamedDefinitionsHtmlInOrderAndSkipsZero) {
    const uint32_t alice = Login("alice", "alicepw");
    const Run once = RunReports(alice, {kByTypeReportId});
    ASSERT_EQ(once.status, 0);
    EXPECT_NE(once.html.find("By type"), std::string::npos);
    const Run twice = RunReports(alice, {kByTypeReportId, 0, kByTypeReportId});
    ASSERT_EQ(twice.status, 0);
    EXPECT_EQ(twice.html, once.html + once.html);
    const Run both = RunReports(alice, {kAliceListReportId, kByTypeReportId});
    const Run list = RunReports(alice, {kAliceListReportId});
    ASSERT_FALSE(list.html.empty());
    EXPECT_EQ(both.html, list.html + once.html);
}

TEST_F(ReportCommandsTest, ARunPassesOverWhatTheSessionDoesNotReach) {
    const uint32_t erin = Login("erin", "erinpw");
    struct Case {
        const char* what;
        std::vector<uint32_t> ids;
    };
    const Case cases[] = {
        {"alice's private list", {kAliceListReportId}},
        {"alice's shared detail", {kAliceUsersReportId}},
        {"a deleted definition", {kGoneReportId}},
        {"no such id", {99}},
        {"none at all", {}},
    };
    for (const Case& c : cases) {
        const Run run = RunReports(erin, c.ids);
        EXPECT_EQ(run.status, 0) << c.what;
        EXPECT_EQ(run.html, "") << c.what;
    }
    const Run mixed = RunReports(erin, {kAliceListReportId, kByTypeReportId});
    EXPECT_EQ(mixed.html, RunReports(erin, {kByTypeReportId}).html);
}

TEST_F(ReportCommandsTest, RunningNeedsTheRunRight) {
    const uint32_t bob = Login("bob", "bobpw");
    EXPECT_EQ(RunReports(bob, {kByTypeReportId}).status, uint8_t(WireStatus::SecurityError));
    EXPECT_EQ(RunReports(0x1234, {kByTypeReportId}).status, uint8_t(WireStatus::NotLoggedIn));
}

TEST_F(ReportCommandsTest, MoreThanAHundredIdsCloseTheConnectionWithoutAReply) {
    const uint32_t alice = Login("alice", "alicepw");
    wire::ByteSink sink;
    sink.WriteU8(uint8_t(WireCommandCode::RunReport));
    sink.WriteU32(alice);
    sink.WriteU32(101);
    EXPECT_TRUE(servertest::Exchange(sink.Bytes()).empty());
    EXPECT_EQ(RunReports(alice, std::vector<uint32_t>(100, kByTypeReportId)).status, 0);
    // The next request is served: its reply is the two bytes of the mask.
    EXPECT_EQ(servertest::Send(wire::GetListPermissionsRequest{alice}).size(), 2u);
}

TEST_F(ReportCommandsTest, TheCountsAreThoseTheUserMaySee) {
    const std::string forAlice = RunReports(Login("alice", "alicepw"), {kByTypeReportId}).html;
    const std::string forCarol = RunReports(Login("carol", "carolpw"), {kByTypeReportId}).html;
    EXPECT_NE(forAlice.find(">45<"), std::string::npos) << forAlice;
    EXPECT_EQ(forCarol.find(">45<"), std::string::npos);
    EXPECT_NE(forCarol.find(">4<"), std::string::npos) << forCarol;
}

TEST_F(ReportCommandsTest, AHostileNameIsWrittenAsText) {
    const Run run = RunReports(Login("alice", "alicepw"), {kHostileReportId});
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.html.find("<img"), std::string::npos);
}

TEST_F(ReportCommandsTest, AddReportStoresADetailDefinitionOfTheSessionUser) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t before = StoredCount(wire::kReportTableCode);
    const uint32_t messages = MessageCount();
    const servertest::PostedFields fields = {{"NAME", "Team"}, {"SHAR", "1"}, {"TTLE", "Our team"},
                                             {"WHAT", "2"}, {"PGBK", "1"}};
    EXPECT_EQ(servertest::AddStatus(WireCommandCode::AddReport, alice, fields), 0);
    ASSERT_EQ(StoredCount(wire::kReportTableCode), before + 1);
    EXPECT_TRUE(MessagesSince(messages).empty());

    CDetailReportRecord* added = nullptr;
    for (uint32_t i = 1; i <= Reports().Count(); ++i) {
        auto* report = dynamic_cast<CDetailReportRecord*>(Reports().RecordAt(i));
        if (report != nullptr && report->Id() > kHostileReportId) added = report;
    }
    ASSERT_NE(added, nullptr);
    std::vector<uint8_t> body;
    ASSERT_EQ(Document().GetRecordStore()->ReadRecord(wire::kReportTableCode, added->Id(), body), 0);
    std::unique_ptr<CRecord> stored(Reports().CreateRecordFromBuffer(body.data(), body.size()));
    auto* back = dynamic_cast<CDetailReportRecord*>(stored.get());
    ASSERT_NE(back, nullptr);
    std::string text;
    back->GetName(text);
    EXPECT_EQ(text, "Team");
    back->GetTitle(text);
    EXPECT_EQ(text, "Our team");
    EXPECT_EQ(back->GetOwnerId(), kAliceId);
    EXPECT_EQ(back->GetSharing(), CSharedRecord::kSharingPublic);
    EXPECT_EQ(back->GetSubject(), uint16_t(ReportSubject::kUsers));
    EXPECT_TRUE(back->GetPageBreak());
    const std::vector<uint32_t> listed = ListedIds(Login("erin", "erinpw"));
    EXPECT_NE(std::find(listed.begin(), listed.end(), added->Id()), listed.end());

    // Without the box the definition is the user's alone.
    EXPECT_EQ(servertest::AddStatus(WireCommandCode::AddReport, alice, {{"NAME", "Mine"}}), 0);
    EXPECT_EQ(StoredCount(wire::kReportTableCode), before + 2);
}

TEST_F(ReportCommandsTest, AddReportWithoutTheMarkerOrTheRightOrTheFileAddsNothing) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t before = StoredCount(wire::kReportTableCode);
    wire::TaggedRecord unopened;
    unopened.opened = false;
    unopened.lead = 0x41414141;
    EXPECT_EQ(servertest::StatusOf(WireCommandCode::AddReport, wire::AddRecordRequest{alice, unopened}),
              0);
    EXPECT_EQ(servertest::AddStatus(WireCommandCode::AddReport, Login("bob", "bobpw"),
                                    {{"NAME", "Bob's"}}),
              uint8_t(WireStatus::SecurityError));
    {
        servertest::FailingWrites failing;
        EXPECT_EQ(servertest::AddStatus(WireCommandCode::AddReport, alice, {{"NAME", "Lost"}}),
                  uint8_t(WireStatus::DatabaseError));
    }
    EXPECT_EQ(StoredCount(wire::kReportTableCode), before);
    EXPECT_EQ(Reports().Count(), 6u);
}

}  // namespace

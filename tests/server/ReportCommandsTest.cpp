// The report commands served as the gateway sends them, on the report pages' project with the
// definitions' reports service: which definitions a run reaches, for whom, and how often.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/services/Services.h"
#include "reports/model/ReportService.h"
#include "server/ServerTestSupport.h"
#include "support/WebReportProject.h"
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

    CReportService reports_;
};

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

}  // namespace

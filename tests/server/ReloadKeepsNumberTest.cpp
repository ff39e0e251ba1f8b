// A defect stored without a number of its own (-1: its record id is its number) keeps that
// number in memory after every road that reads it again from the file: a web session letting go
// of its page, another station's change message, a merge whose target could not be written.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "core/store/Stations.h"
#include "document/DBDoc.h"
#include "platform/File.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ReportedByEntry.h"
#include "server/ListRequests.h"
#include "server/ServerTestSupport.h"
#include "support/WebTestProject.h"
#include "wire/ByteStream.h"
#include "wire/DefectMessages.h"
#include "wire/DefectToolMessages.h"
#include "wire/SessionMessages.h"

namespace {

using servertest::Bytes;
using servertest::Send;
using servertest::WebProjectTest;

constexpr uint32_t kDfct = FourCharCode("dfct");

class ReloadKeepsNumberTest : public WebProjectTest {
public:
    using WebProjectTest::Document;

    // A defect reported by alice, stored with the number -1 as older tools store one.
    uint32_t AddIdNumbered(const std::string& summary) {
        auto defect = std::make_unique<CDefectRecord>(&Document());
        defect->SetSummary(summary.c_str());
        defect->SetNumber(CDefectRecord::kNumberFromId);
        auto entry = std::make_unique<CReportedByEntry>(&Document());
        entry->SetReporter(webtest::kAliceId);
        defect->AddReportedByEntry(std::move(entry));
        EXPECT_EQ(Document().Defects().AddRecord(defect.get()), dbNoError);
        CDefectRecord* added = defect.release();
        Document().NotifyDefectAdded(added);
        std::vector<uint8_t> body;
        EXPECT_EQ(Document().GetRecordStore()->ReadRecord(kDfct, added->Id(), body), dbNoError);
        EXPECT_EQ(CDefectRecord(body.data(), body.size(), &Document()).GetNumber(),
                  CDefectRecord::kNumberFromId)
            << "the file must hold -1 for the test to mean anything";
        return added->Id();
    }

    // Everything a user sees of the defect's number: memory, the go-to-number command and the
    // page's number field (the page title's "#<number>").
    void ExpectNumberIsId(uint32_t cookie, uint32_t id) {
        EXPECT_EQ(Defect(id).GetNumber(), static_cast<int32_t>(id));

        const Bytes found = Send(wire::DefectIDToRecordIDRequest{cookie, id});
        wire::ByteSink expected;
        expected.WriteU8(0);
        expected.WriteU32(id);
        EXPECT_EQ(found, expected.Bytes()) << "go to number " << id;

        const Bytes page = Send(wire::LoadEditDefectRequest{cookie, id, 0, 0, wire::kDefectModeView});
        wire::ByteSource source(page);
        uint8_t status = 0xEE;
        ASSERT_TRUE(source.ReadU8(status));
        ASSERT_EQ(status, 0);
        wire::LoadEditDefectReply reply;
        ASSERT_TRUE(reply.Decode(source));
        EXPECT_EQ(reply.number, std::to_string(id));
    }
};

TEST_F(ReloadKeepsNumberTest, EveryReloadRoadKeepsTheIdAsTheNumber) {
    struct Road {
        const char* name;
        std::function<void(ReloadKeepsNumberTest&, uint32_t cookie, uint32_t id)> reload;
    };
    const Road roads[] = {
        {"a web session lets go of the page it held",
         [](ReloadKeepsNumberTest&, uint32_t cookie, uint32_t id) {
             const Bytes opened =
                 Send(wire::LoadEditDefectRequest{cookie, id, 0, 0, wire::kDefectModeEdit});
             ASSERT_FALSE(opened.empty());
             ASSERT_EQ(opened[0], 0);
             // The list request lets go of the open defect and reads it again.
             EXPECT_EQ(servertest::RequestList(wire::kDefectTableCode, cookie, 1).status, 0);
         }},
        {"another station's change message",
         [](ReloadKeepsNumberTest& test, uint32_t, uint32_t id) {
             UserMessage message;
             message.kind = kRecordChangedMessage;
             message.sender = webtest::kBobId;
             message.length = 8;
             message.data = {'d', 'f', 'c', 't', 0, 0, 0, 0};
             PutBigEndian32(message.data.data() + 4, id);
             EXPECT_TRUE(test.Document().HandleUserMessage(message));
         }},
        {"a merge whose target cannot be written",
         [](ReloadKeepsNumberTest& test, uint32_t cookie, uint32_t id) {
             const uint32_t other = test.AddIdNumbered("merged away");
             platform::SetWriteHook([](const platform::WriteHookCall&) {
                 return platform::WriteHookDecision{platform::WriteHookDecision::Fail};
             });
             const Bytes reply = Send(wire::MergeDefectsRequest{
                 cookie, std::to_string(id) + "," + std::to_string(other)});
             platform::SetWriteHook(nullptr);
             EXPECT_EQ(reply, Bytes{11});
         }},
    };
    const uint32_t alice = Login("alice", "alicepw");
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        const uint32_t id = AddIdNumbered(road.name);
        ASSERT_EQ(Defect(id).GetNumber(), static_cast<int32_t>(id)) << "an add takes the id";
        road.reload(*this, alice, id);
        ExpectNumberIsId(alice, id);
    }
}

}  // namespace

// A record page's save while another station holds the project file's write lock: korrinweb
// serving the web test project, kntool holding the lock (support/HoldLockProcess.h), and a raw
// client in the gateway's place.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/store/RecordStore.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "support/HoldLockProcess.h"
#include "support/KorrinwebProcess.h"
#include "support/TempDir.h"
#include "support/WebClient.h"
#include "support/WebTestProject.h"
#include "wire/ByteStream.h"
#include "wire/RecordEditCommands.h"
#include "wire/WireProtocol.h"

namespace {

using webclient::Bytes;
using webclient::Reply;
using Milliseconds = std::chrono::milliseconds;

constexpr Milliseconds kBusyReplyLimit{6000};
constexpr int kServingTimeoutMs = 10000;

template <typename Request>
Bytes WithCode(wire::WireCommandCode code, const Request& request) {
    wire::ByteSink sink;
    sink.WriteU8(uint8_t(code));
    request.Encode(sink);
    return sink.Take();
}

std::unique_ptr<CUserRecord> StoredUser(const std::string& project, uint32_t id) {
    CRecordStore store(platform::SystemClock());
    if (store.Open(project) != dbNoError) return nullptr;
    std::vector<uint8_t> body;
    const DBStatus status = store.ReadRecord(CUserTable::kTableCode, id, body);
    store.Close();
    if (status != dbNoError) return nullptr;
    return std::make_unique<CUserRecord>(nullptr, body.data(), body.size());
}

TEST(RecordEditCommandsProcessTest, ASaveOnABusyFileAnswersElevenAndKeepsTheEditsForARetry) {
    TempDir dir;
    const std::string path = dir.File("Web.knr");
    std::string error;
    ASSERT_TRUE(MakeWebTestProject(path, &error)) << error;
    const uint16_t port = webclient::FreePort();
    ASSERT_NE(port, 0);
    std::unique_ptr<KorrinwebProcess> server = StartKorrinweb(path, "demo", "demo", port);
    ASSERT_TRUE(server->IsReady()) << server->Failure();
    ASSERT_TRUE(webclient::WaitUntilServing(port, kServingTimeoutMs)) << server->StandardError();
    const std::optional<uint32_t> cookie = webclient::Login(port, "alice", "alicepw");
    ASSERT_TRUE(cookie.has_value());

    const wire::RecordEditRequest bob{*cookie, webtest::kBobId, wire::kRecordModeEdit};
    ASSERT_EQ(webclient::Exchange(port, WithCode(wire::WireCommandCode::LoadEditUser, bob)).bytes.at(0), 0);
    wire::UpdateRecordRequest update;
    update.cookie = *cookie;
    update.recordId = webtest::kBobId;
    update.table = wire::kUserTableCode;
    update.formPage = 1;
    update.record.fields = {{wire::WireFourCharCode("FNAM"), "Robert"}};
    ASSERT_EQ(webclient::Exchange(port, WithCode(wire::WireCommandCode::UpdateRecord, update)).bytes,
              Bytes{0});

    HoldLockProcess holder;
    ASSERT_TRUE(holder.Start(path));
    const std::vector<uint8_t> fileBefore = ReadFileBytes(path);
    const Bytes save = WithCode(wire::WireCommandCode::SaveEditUser, bob);
    const Reply busy = webclient::Exchange(port, save, kBusyReplyLimit);
    EXPECT_TRUE(busy.closed) << "no reply within 6 s";
    EXPECT_EQ(busy.bytes, Bytes{uint8_t(wire::WireStatus::DatabaseError)});
    EXPECT_EQ(ReadFileBytes(path), fileBefore);

    EXPECT_EQ(holder.Release(), 0);
    EXPECT_EQ(webclient::Exchange(port, save).bytes, Bytes{0});
    const std::unique_ptr<CUserRecord> stored = StoredUser(path, webtest::kBobId);
    ASSERT_NE(stored, nullptr);
    std::string first;
    stored->GetFirstName(first);
    EXPECT_EQ(first, "Robert");
    // The save released the record: a second one finds nothing open.
    EXPECT_EQ(webclient::Exchange(port, save).bytes, Bytes{uint8_t(wire::WireStatus::RecordNotFound)});
    EXPECT_FALSE(server->WaitForExit(0).has_value()) << server->StandardError();
}

}  // namespace

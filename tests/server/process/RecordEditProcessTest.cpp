// A record page's save while another station holds the project file's write lock: korrinweb
// serving the web test project, kntool holding the lock (support/HoldLockProcess.h), and a raw
// client in the gateway's place.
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
#include "support/TempDir.h"
#include "support/WebClient.h"
#include "support/WebTestProject.h"
#include "tests/server/process/ServedProject.h"
#include "wire/ByteStream.h"
#include "wire/RecordEditMessages.h"
#include "wire/WireProtocol.h"

namespace {

using webclient::Bytes;

// Reads the user through a store of its own, straight from the project file, so an edit that only
// the server's session holds does not show here. Null when the file cannot be opened or the record
// cannot be read.
std::unique_ptr<CUserRecord> StoredUser(const std::string& project, uint32_t id) {
    CRecordStore store(platform::SystemClock());
    if (store.Open(project) != dbNoError) return nullptr;
    std::vector<uint8_t> body;
    const DBStatus status = store.ReadRecord(CUserTable::kTableCode, id, body);
    // Closed before the status is checked, so a failed read does not leave the store open.
    store.Close();
    if (status != dbNoError) return nullptr;
    return std::make_unique<CUserRecord>(nullptr, body.data(), body.size());
}

TEST(RecordEditCommandsProcessTest, ASaveOnABusyFileAnswersElevenAndKeepsTheEditsForARetry) {
    TempDir dir;
    const std::string path = dir.File("Web.knr");
    std::string error;
    ASSERT_TRUE(MakeWebTestProject(path, &error)) << error;
    ServedProject served;
    // A fatal assertion inside a helper only leaves the helper; the macro stops the test too,
    // before port and cookie are used.
    ASSERT_NO_FATAL_FAILURE(served.Start(path));
    const uint16_t port = served.port;
    const uint32_t cookie = served.cookie;

    const wire::RecordEditRequest bob{cookie, webtest::kBobId, wire::kRecordModeEdit};
    // The edit is posted before the lock is taken, so the save is the first record request to meet
    // the busy file.
    ASSERT_NO_FATAL_FAILURE(
        served.OpenAndPost(wire::WireCommandCode::LoadEditUser, wire::kUserTableCode, webtest::kBobId, "FNAM", "Robert"));

    HoldLockProcess holder;
    ASSERT_TRUE(holder.Start(path));
    // Taken once the lock is held, so the comparison below covers the refused save alone.
    const std::vector<uint8_t> fileBefore = ReadFileBytes(path);
    const Bytes save = WithCode(wire::WireCommandCode::SaveEditUser, bob);
    ExpectBusyFileAnswer(port, save);
    EXPECT_EQ(ReadFileBytes(path), fileBefore);

    EXPECT_EQ(holder.Release(), 0);
    // The same bytes again, with no new post: "Robert" can reach the file only if the refused save
    // kept the edits.
    EXPECT_EQ(webclient::Exchange(port, save).bytes, Bytes{0});
    const std::unique_ptr<CUserRecord> stored = StoredUser(path, webtest::kBobId);
    ASSERT_NE(stored, nullptr);
    std::string first;
    stored->GetFirstName(first);
    EXPECT_EQ(first, "Robert");
    // The save released the record: a second one finds nothing open.
    EXPECT_EQ(webclient::Exchange(port, save).bytes, Bytes{uint8_t(wire::WireStatus::RecordNotFound)});
    served.ExpectStillServing();
}

}  // namespace

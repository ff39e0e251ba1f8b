// The to-do page's add and save while another station holds the project file's write lock:
// korrinweb serving the to-do and filter pages' project, kntool holding the lock
// (support/HoldLockProcess.h), and a raw client in the gateway's place.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/store/RecordStore.h"
#include "records/project/TaskRecord.h"
#include "support/HoldLockProcess.h"
#include "support/KorrinwebProcess.h"
#include "support/TempDir.h"
#include "support/ToDoFilterProject.h"
#include "support/WebClient.h"
#include "wire/ByteStream.h"
#include "wire/RecordEditCommands.h"
#include "wire/WireProtocol.h"

namespace {

using webclient::Bytes;
using webclient::Reply;
using Milliseconds = std::chrono::milliseconds;

constexpr Milliseconds kBusyReplyLimit{6000};
constexpr int kServingTimeoutMs = 10000;
constexpr uint32_t kTask = wire::kTaskTableCode;

template <typename Request>
Bytes WithCode(wire::WireCommandCode code, const Request& request) {
    wire::ByteSink sink;
    sink.WriteU8(uint8_t(code));
    request.Encode(sink);
    return sink.Take();
}

wire::TaggedRecord Tagged(const std::string& tag, const std::string& value) {
    wire::TaggedRecord record;
    record.fields.push_back({wire::WireFourCharCode(tag), value});
    return record;
}

// The project file's tasks, read with a store of its own: each one's to-do text by record id.
std::optional<std::vector<std::pair<uint32_t, std::string>>> StoredTasks(const std::string& project) {
    CRecordStore store(platform::SystemClock());
    if (store.Open(project) != dbNoError) return std::nullopt;
    uint32_t count = 0;
    std::vector<std::pair<uint32_t, std::string>> tasks;
    bool whole = store.GetRecordCount(kTask, count) == dbNoError;
    for (uint32_t position = 1; whole && position <= count; ++position) {
        std::vector<uint8_t> body;
        uint32_t id = 0;
        whole = store.ReadRecordAt(kTask, position, body, &id) == dbNoError;
        if (!whole) break;
        CTaskRecord task(nullptr, body.data(), body.size());
        std::string text;
        task.GetToDoText(text);
        tasks.emplace_back(id, text);
    }
    store.Close();
    if (!whole) return std::nullopt;
    return tasks;
}

TEST(ToDoCommandsProcessTest, ABusyFileAnswersElevenStoresNothingAndTheSaveWorksOnceItIsFree) {
    TempDir dir;
    const std::string path = dir.File("Web.knr");
    std::string error;
    ASSERT_TRUE(MakeToDoFilterProject(path, &error)) << error;
    const uint16_t port = webclient::FreePort();
    ASSERT_NE(port, 0);
    std::unique_ptr<KorrinwebProcess> server = StartKorrinweb(path, "demo", "demo", port);
    ASSERT_TRUE(server->IsReady()) << server->Failure();
    ASSERT_TRUE(webclient::WaitUntilServing(port, kServingTimeoutMs)) << server->StandardError();
    const std::optional<uint32_t> cookie = webclient::Login(port, "alice", "alicepw");
    ASSERT_TRUE(cookie.has_value());

    const wire::RecordEditRequest task{*cookie, webtest::kAliceOpenTaskId, wire::kRecordModeEdit};
    ASSERT_EQ(webclient::Exchange(port, WithCode(wire::WireCommandCode::LoadEditToDo, task)).bytes.at(0), 0);
    wire::UpdateRecordRequest update;
    update.cookie = *cookie;
    update.recordId = webtest::kAliceOpenTaskId;
    update.table = kTask;
    update.formPage = 1;
    update.record = Tagged("TODO", "Call the vendor back");
    ASSERT_EQ(webclient::Exchange(port, WithCode(wire::WireCommandCode::UpdateRecord, update)).bytes,
              Bytes{0});
    const auto tasksBefore = StoredTasks(path);
    ASSERT_TRUE(tasksBefore.has_value());

    HoldLockProcess holder;
    ASSERT_TRUE(holder.Start(path));
    const std::vector<uint8_t> fileBefore = ReadFileBytes(path);
    const Bytes add = WithCode(wire::WireCommandCode::AddToDo,
                               wire::AddRecordRequest{*cookie, Tagged("TODO", "Order toner")});
    const Reply addBusy = webclient::Exchange(port, add, kBusyReplyLimit);
    EXPECT_TRUE(addBusy.closed) << "no reply within 6 s";
    EXPECT_EQ(addBusy.bytes, Bytes{uint8_t(wire::WireStatus::DatabaseError)});
    const Bytes save = WithCode(wire::WireCommandCode::SaveEditToDo, task);
    const Reply saveBusy = webclient::Exchange(port, save, kBusyReplyLimit);
    EXPECT_TRUE(saveBusy.closed) << "no reply within 6 s";
    EXPECT_EQ(saveBusy.bytes, Bytes{uint8_t(wire::WireStatus::DatabaseError)});
    EXPECT_EQ(ReadFileBytes(path), fileBefore);

    holder.Kill();
    EXPECT_EQ(StoredTasks(path), tasksBefore);
    // The failed save kept the task open with its edit.
    EXPECT_EQ(webclient::Exchange(port, save).bytes, Bytes{0});
    const auto tasksAfter = StoredTasks(path);
    ASSERT_TRUE(tasksAfter.has_value());
    ASSERT_EQ(tasksAfter->size(), tasksBefore->size());
    for (const auto& [id, text] : *tasksAfter) {
        if (id == webtest::kAliceOpenTaskId) {
            EXPECT_EQ(text, "Call the vendor back");
        }
    }
    EXPECT_FALSE(server->WaitForExit(0).has_value()) << server->StandardError();
}

}  // namespace

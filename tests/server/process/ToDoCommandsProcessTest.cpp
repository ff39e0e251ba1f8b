// The to-do page's add and save while another station holds the project file's write lock:
// korrinweb serving the to-do and filter pages' project, kntool holding the lock
// (support/HoldLockProcess.h), and a raw client in the gateway's place.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/store/RecordStore.h"
#include "records/project/TaskRecord.h"
#include "support/HoldLockProcess.h"
#include "support/TempDir.h"
#include "support/ToDoFilterProject.h"
#include "support/WebClient.h"
#include "tests/server/process/ServedProject.h"
#include "wire/ByteStream.h"
#include "wire/RecordEditMessages.h"
#include "wire/WireProtocol.h"

namespace {

using webclient::Bytes;
constexpr uint32_t kTask = wire::kTaskTableCode;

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
    ServedProject served;
    ASSERT_NO_FATAL_FAILURE(served.Start(path));
    const uint16_t port = served.port;
    const uint32_t cookie = served.cookie;

    const wire::RecordEditRequest task{cookie, webtest::kAliceOpenTaskId, wire::kRecordModeEdit};
    ASSERT_NO_FATAL_FAILURE(served.OpenAndPost(wire::WireCommandCode::LoadEditToDo, kTask, webtest::kAliceOpenTaskId,
                                               "TODO", "Call the vendor back"));
    const auto tasksBefore = StoredTasks(path);
    ASSERT_TRUE(tasksBefore.has_value());

    HoldLockProcess holder;
    ASSERT_TRUE(holder.Start(path));
    const std::vector<uint8_t> fileBefore = ReadFileBytes(path);
    const Bytes add = WithCode(wire::WireCommandCode::AddToDo,
                               wire::AddRecordRequest{cookie, Tagged("TODO", "Order toner")});
    ExpectBusyFileAnswer(port, add);
    const Bytes save = WithCode(wire::WireCommandCode::SaveEditToDo, task);
    ExpectBusyFileAnswer(port, save);
    EXPECT_EQ(ReadFileBytes(path), fileBefore);

    holder.Kill();
    EXPECT_EQ(StoredTasks(path), tasksBefore);
    // The failed save kept the task open with its edit: the retry stores it, and nothing else.
    EXPECT_EQ(webclient::Exchange(port, save).bytes, Bytes{0});
    auto expected = *tasksBefore;
    bool edited = false;
    for (auto& [id, text] : expected) {
        if (id != webtest::kAliceOpenTaskId) continue;
        text = "Call the vendor back";
        edited = true;
    }
    ASSERT_TRUE(edited);
    EXPECT_EQ(StoredTasks(path), expected);
    served.ExpectStillServing();
}

}  // namespace

// The to-do page's commands served as the gateway sends them: new and stored tasks through Load,
// UpdateRecord and Save, the one-exchange add, the mirror items of assigned defects, whose
// records a session may reach, the rights, and the change messages other stations read.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/RecordTable.h"
#include "core/containers/Dates.h"
#include "core/services/IDBDoc.h"
#include "core/store/RecordStore.h"
#include "core/store/Stations.h"
#include "document/DBDoc.h"
#include "records/defects/DefectRecord.h"
#include "records/project/AccessControl.h"
#include "records/project/TaskRecord.h"
#include "records/project/TaskTable.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserRecord.h"
#include "server/ServerTestSupport.h"
#include "server/WebSession.h"
#include "support/ToDoFilterProject.h"
#include "wire/ByteStream.h"
#include "wire/RecordEditMessages.h"
#include "wire/ToDoMessages.h"
#include "wire/WireProtocol.h"

namespace {

using servertest::Bytes;
using wire::WireCommandCode;
using namespace webtest;

constexpr uint32_t kTask = wire::kTaskTableCode;
using Message = servertest::PostedMessage;
using Fields = servertest::PostedFields;
using servertest::kNoReply;
using servertest::Tagged;

std::string Description(const CTaskRecord& task) {
    const CCountedString& text = task.GetDescription();
    if (text.GetText() == nullptr || text.GetLength() <= 0) return {};
    return {text.GetText(), size_t(text.GetLength())};
}

class ToDoCommandsTest : public servertest::ToDoFilterProjectTest {
protected:
    uint8_t Edit(WireCommandCode code, uint32_t cookie, uint32_t id, uint8_t mode = 1) {
        return servertest::EditStatus(code, cookie, id, mode);
    }
    uint8_t Update(uint32_t cookie, uint32_t id, const Fields& fields, uint16_t page = 1,
                   uint8_t mode = 1) {
        return servertest::UpdateStatus(cookie, id, kTask, fields, page, mode);
    }
    uint8_t Add(uint32_t cookie, const Fields& fields) {
        return servertest::AddStatus(WireCommandCode::AddToDo, cookie, fields);
    }
    // The page of a Load; fails the test unless it answers status 0 and a whole page.
    wire::ToDoPageReply Page(uint32_t cookie, uint32_t id, uint8_t mode = 1) {
        const WireCommandCode code = id == 0 ? WireCommandCode::LoadAddToDo : WireCommandCode::LoadEditToDo;
        const Bytes reply = servertest::SendCoded(code, wire::RecordEditRequest{cookie, id, mode});
        wire::ByteSource source(reply);
        uint8_t status = kNoReply;
        wire::ToDoPageReply page;
        EXPECT_TRUE(source.ReadU8(status) && status == 0) << "status " << int(status);
        EXPECT_TRUE(page.Decode(source));
        EXPECT_EQ(source.Remaining(), 0u);
        return page;
    }

    CTaskRecord* Task(uint32_t id) {
        return dynamic_cast<CTaskRecord*>(Document().Tasks().FindById(id));
    }
    // The task as the project file holds it, read apart from the one in memory.
    std::unique_ptr<CTaskRecord> StoredTask(uint32_t id) {
        std::vector<uint8_t> body;
        if (StoredBody(id, body) != dbNoError) return nullptr;
        return std::make_unique<CTaskRecord>(&Document(), body.data(), body.size());
    }
    DBStatus StoredBody(uint32_t id, std::vector<uint8_t>& body) {
        return Document().GetRecordStore()->ReadRecord(kTask, id, body);
    }
    // The newest task of the table, when it is not one of the project's four.
    CTaskRecord* AddedTask() {
        CTaskTable& tasks = Document().Tasks();
        CTaskRecord* newest = nullptr;
        for (uint32_t i = 1; i <= tasks.Count(); ++i) {
            auto* task = dynamic_cast<CTaskRecord*>(tasks.RecordAt(i));
            if (task != nullptr && task->Id() > kBobTaskId && (newest == nullptr || task->Id() > newest->Id())) {
                newest = task;
            }
        }
        return newest;
    }

    // The record id of the session's mirror of a defect, when its to-do list has one.
    std::optional<uint32_t> MirrorOf(uint32_t cookie, uint32_t defectId) {
        CRecordTable* list = SessionOf(cookie).GetList(kTask);
        for (uint32_t i = 1; list != nullptr && i <= list->Count(); ++i) {
            auto* item = dynamic_cast<CTaskRecord*>(list->RecordAt(i));
            if (item != nullptr && item->GetMirroredDefect() != nullptr &&
                item->GetMirroredDefect()->Id() == defectId) {
                return item->Id();
            }
        }
        return std::nullopt;
    }
    bool Listed(uint32_t cookie, uint32_t taskId) {
        CRecordTable* list = SessionOf(cookie).GetList(kTask);
        return list != nullptr && list->FindById(taskId) != nullptr;
    }
};

TEST_F(ToDoCommandsTest, ANewTaskKeepsItsFieldsAcrossLoadsAndIsSavedAsTheUsersReminder) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t since = MessageCount();
    const uint32_t stored = StoredCount(kTask);

    const wire::ToDoPageReply blank = Page(alice, 0, 0);
    EXPECT_EQ(blank.kind, uint16_t(CTaskRecord::kReminder));
    EXPECT_EQ(blank.toDo, "");
    EXPECT_EQ(blank.done, 0);
    EXPECT_EQ(blank.priority.selectedId, 1u);

    ASSERT_EQ(Update(alice, 0, {{"TODO", "Call"}, {"PRIO", "2"}, {"DONE", "1"}, {"BYVR", "3.1"}}, 1, 0), 0);
    // The mode byte decides nothing: the record id 0 shows the task being filled.
    const wire::ToDoPageReply again = Page(alice, 0, 2);
    EXPECT_EQ(again.toDo, "Call");
    EXPECT_EQ(again.priority.selectedId, 2u);
    EXPECT_EQ(again.done, 1);
    EXPECT_EQ(again.versionNeeded, "3.1");
    // The needed-by box shows a date only, never the version the list's column falls back to.
    EXPECT_EQ(again.neededBy, "");
    EXPECT_EQ(StoredCount(kTask), stored);

    ASSERT_EQ(Edit(WireCommandCode::SaveEditToDo, alice, 0, 0), 0);
    CTaskRecord* task = AddedTask();
    ASSERT_NE(task, nullptr);
    const std::unique_ptr<CTaskRecord> kept = StoredTask(task->Id());
    ASSERT_NE(kept, nullptr);
    std::string text;
    kept->GetToDoText(text);
    EXPECT_EQ(text, "Call");
    EXPECT_EQ(kept->GetUserId(), kAliceId);
    EXPECT_EQ(kept->GetKind(), CTaskRecord::kReminder);
    EXPECT_EQ(kept->GetStatus(), CTaskRecord::kDone);
    EXPECT_EQ(StoredCount(kTask), stored + 1);
    EXPECT_TRUE(Listed(alice, task->Id()));
    // Adding and filling a page post nothing; the save released the task.
    EXPECT_EQ(MessagesSince(since), std::vector<Message>{});
    EXPECT_EQ(Edit(WireCommandCode::SaveEditToDo, alice, 0, 0), uint8_t(wire::WireStatus::RecordNotFound));
}

TEST_F(ToDoCommandsTest, OnlyDoneTicksTheBoxAndOnlyAPostedOneMakesATaskDone) {
    struct Case {
        uint32_t task;
        std::optional<std::string> done;  // none: the box was not ticked
        int16_t status;
    };
    const Case cases[] = {
        {kAliceOpenTaskId, "1", CTaskRecord::kDone},
        {kAliceOpenTaskId, "0", CTaskRecord::kOpen},
        {kAliceOpenTaskId, "on", CTaskRecord::kOpen},
        {kAliceOpenTaskId, "", CTaskRecord::kOpen},
        {kAliceOpenTaskId, std::nullopt, CTaskRecord::kOpen},
        // The box cannot show On Hold, so an edit that leaves it unticked keeps it.
        {kAliceOnHoldTaskId, std::nullopt, CTaskRecord::kOnHold},
        {kAliceOnHoldTaskId, "1", CTaskRecord::kDone},
    };
    const uint32_t alice = Login("alice", "alicepw");
    // A task made done first, so that the unticked rows must open it again.
    Task(kAliceOpenTaskId)->SetStatus(CTaskRecord::kDone);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "task " << c.task << " DONE " << c.done.value_or("(none)"));
        const wire::ToDoPageReply page = Page(alice, c.task);
        EXPECT_EQ(page.done, Task(c.task)->GetStatus() == CTaskRecord::kDone ? 1 : 0);
        Fields fields = {{"TODO", page.toDo}};
        if (c.done) fields.push_back({"DONE", *c.done});
        ASSERT_EQ(Update(alice, c.task, fields), 0);
        const uint32_t since = MessageCount();
        ASSERT_EQ(Edit(WireCommandCode::SaveEditToDo, alice, c.task), 0);
        EXPECT_EQ(StoredTask(c.task)->GetStatus(), c.status);
        EXPECT_EQ(MessagesSince(since), (std::vector<Message>{{kRecordChangedMessage, kTask, c.task}}));
        Task(c.task)->SetStatus(c.task == kAliceOnHoldTaskId ? CTaskRecord::kOnHold : CTaskRecord::kDone);
    }
}

TEST_F(ToDoCommandsTest, APageSavedAsShownKeepsTheTaskByteForByte) {
    const uint32_t alice = Login("alice", "alicepw");
    for (const uint32_t id : {kAliceOpenTaskId, kAliceLongTaskId}) {
        SCOPED_TRACE(id);
        std::vector<uint8_t> before;
        ASSERT_EQ(StoredBody(id, before), dbNoError);
        const wire::ToDoPageReply page = Page(alice, id);
        EXPECT_EQ(page.description, Description(*Task(id)));
        if (id == kAliceLongTaskId) {
            EXPECT_EQ(page.description.size(), kLongDescriptionBytes);
        }
        // The dates the page shows carry no time of day, the stored ones do.
        EXPECT_NE(Task(id)->GetDateEntered() % 86400, 0u);
        // The browser sends CR LF line ends and may pad a date with blanks.
        std::string posted;
        for (const char c : page.description) posted += c == '\r' ? std::string("\r\n") : std::string(1, c);
        ASSERT_EQ(Update(alice, id, {{"TODO", page.toDo}, {"PRIO", std::to_string(page.priority.selectedId)},
                                     {"DATE", " " + page.date + " "}, {"BYDT", page.neededBy},
                                     {"BYVR", page.versionNeeded}, {"DESC", posted}}),
                  0);
        ASSERT_EQ(Edit(WireCommandCode::SaveEditToDo, alice, id), 0);
        std::vector<uint8_t> after;
        ASSERT_EQ(StoredBody(id, after), dbNoError);
        EXPECT_EQ(after, before);
    }
}

TEST_F(ToDoCommandsTest, APostedDateOtherThanTheShownOneSetsTheDay) {
    const uint32_t alice = Login("alice", "alicepw");
    Page(alice, kAliceOpenTaskId);
    ASSERT_EQ(Update(alice, kAliceOpenTaskId, {{"BYDT", "03/01/2030"}, {"DATE", "not a date"}}), 0);
    ASSERT_EQ(Edit(WireCommandCode::SaveEditToDo, alice, kAliceOpenTaskId), 0);
    const std::unique_ptr<CTaskRecord> kept = StoredTask(kAliceOpenTaskId);
    EXPECT_EQ(kept->GetDateNeeded(), ParseDateText("03/01/2030"));
    EXPECT_EQ(kept->GetDateEntered(), Task(kAliceOpenTaskId)->GetDateEntered());
    EXPECT_NE(kept->GetDateEntered(), kDateNotSet);
}

TEST_F(ToDoCommandsTest, AddToDoStoresRawValuesWithCarriageReturnLineEnds) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t since = MessageCount();
    const uint32_t stored = StoredCount(kTask);
    ASSERT_EQ(Add(alice, {{"TODO", "Order toner"}, {"DESC", "a\r\nb\nc"}, {"DONE", "1"}}), 0);
    CTaskRecord* task = AddedTask();
    ASSERT_NE(task, nullptr);
    const std::unique_ptr<CTaskRecord> kept = StoredTask(task->Id());
    EXPECT_EQ(Description(*kept), "a\rb\rc");
    EXPECT_EQ(kept->GetUserId(), kAliceId);
    EXPECT_EQ(kept->GetKind(), CTaskRecord::kReminder);
    EXPECT_EQ(kept->GetStatus(), CTaskRecord::kDone);
    EXPECT_EQ(StoredCount(kTask), stored + 1);
    EXPECT_TRUE(Listed(alice, task->Id()));
    EXPECT_EQ(MessagesSince(since), std::vector<Message>{});
    // It never became the session's open record.
    EXPECT_EQ(SessionOf(alice).GetOpenRecord(kTask), nullptr);
}

// A stored text reads back with a NUL turned into a blank: a posted value that kept one would
// differ in memory from what every later reader of the file gets.
TEST_F(ToDoCommandsTest, APostedValueEndsAtItsFirstNul) {
    const uint32_t alice = Login("alice", "alicepw");
    ASSERT_EQ(Add(alice, {{"TODO", "Order toner"}, {"DESC", std::string("a\0b", 3)}}), 0);
    CTaskRecord* task = AddedTask();
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(Description(*task), "a");
    EXPECT_EQ(Description(*StoredTask(task->Id())), "a");

    ASSERT_EQ(Edit(WireCommandCode::LoadEditToDo, alice, task->Id()), 0);
    ASSERT_EQ(Update(alice, task->Id(), {{"DESC", std::string("c\0\0d", 4)}}), 0);
    ASSERT_EQ(Edit(WireCommandCode::SaveEditToDo, alice, task->Id()), 0);
    EXPECT_EQ(Description(*task), "c");
    EXPECT_EQ(Description(*StoredTask(task->Id())), "c");
}

TEST_F(ToDoCommandsTest, AddToDoWithoutItsMarkerStoresNothing) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t stored = StoredCount(kTask);
    wire::AddRecordRequest unopened{alice, Tagged({{"TODO", "x"}})};
    unopened.record.opened = false;
    unopened.record.lead = wire::WireFourCharCode("TODO");
    EXPECT_EQ(servertest::SendCoded(WireCommandCode::AddToDo, unopened), Bytes{0});

    // A marker that never arrives ends the request without a reply.
    wire::ByteSink cut;
    cut.WriteU8(uint8_t(WireCommandCode::AddToDo));
    cut.WriteU32(alice);
    cut.WriteBytes("**");
    EXPECT_EQ(servertest::Exchange(cut.Bytes()), Bytes{});
    EXPECT_EQ(StoredCount(kTask), stored);
    EXPECT_EQ(AddedTask(), nullptr);
}

TEST_F(ToDoCommandsTest, AMirrorShowsItsDefectsPageAndIsNoTaskToSave) {
    const uint32_t alice = Login("alice", "alicepw");
    // A defect entered by a user deleted since: the list offers that user once more, selected.
    CDefectRecord& noEntry = Defect(kAliceNoEntryDefect);
    noEntry.SetEnteredBy(kDaveId);
    ASSERT_EQ(Document().Defects().UpdateRecord(&noEntry), dbNoError);
    User(kDaveId).SetDeleted(true);

    const std::optional<uint32_t> mirror = MirrorOf(alice, kAliceNoEntryDefect);
    ASSERT_TRUE(mirror.has_value());
    const wire::ToDoPageReply page = Page(alice, *mirror);
    EXPECT_EQ(page.kind, wire::kToDoMirrorKind);
    EXPECT_EQ(page.defectId, kAliceNoEntryDefect);
    EXPECT_EQ(page.defect.summary, noEntry.GetSummary());
    EXPECT_FALSE(page.defect.withEntry);
    EXPECT_EQ(page.defect.enteredBy.selectedId, kDaveId);
    ASSERT_FALSE(page.defect.enteredBy.entries.empty());
    EXPECT_EQ(page.defect.enteredBy.entries.back().id, kDaveId);
    EXPECT_EQ(SessionOf(alice).GetOpenRecord(wire::kDefectTableCode), &noEntry);
    EXPECT_TRUE(SessionOf(alice).HoldsLock());
    // The defect is edited with the defect commands; the to-do page's save finds no task.
    EXPECT_EQ(Edit(WireCommandCode::SaveEditToDo, alice, *mirror), uint8_t(wire::WireStatus::RecordNotFound));
    EXPECT_EQ(Edit(WireCommandCode::CancelEditToDo, alice, *mirror), uint8_t(wire::WireStatus::RecordNotFound));

    // With an entry the page carries its first entry's details.
    const std::optional<uint32_t> reported = MirrorOf(alice, 1);
    ASSERT_TRUE(reported.has_value());
    const wire::ToDoPageReply withEntry = Page(alice, *reported);
    EXPECT_EQ(withEntry.defectId, 1u);
    EXPECT_TRUE(withEntry.defect.withEntry);
    EXPECT_EQ(withEntry.defect.entry.foundBy.selectedId, Defect(1).GetReportedByEntry(1)->GetReporter());
    EXPECT_EQ(withEntry.defect.reportedBy.size(), Defect(1).GetReportedByCount());
    EXPECT_EQ(withEntry.defect.history.size(), Defect(1).GetEventCount());
}

TEST_F(ToDoCommandsTest, ASessionReachesOnlyTheItemsItsListShows) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t carol = Login("carol", "carolpw");
    const uint8_t notFound = uint8_t(wire::WireStatus::RecordNotFound);

    // Carol's group hides 48 from her, so her list has no mirror of it though it is hers.
    EXPECT_FALSE(MirrorOf(carol, kCarolHiddenAssignedDefect).has_value());
    EXPECT_TRUE(MirrorOf(alice, kAliceNoEntryDefect).has_value());

    // Bob's private task is not in alice's list; a mirror id of a list built before is stale.
    EXPECT_FALSE(Listed(alice, kBobTaskId));
    EXPECT_EQ(Edit(WireCommandCode::LoadEditToDo, alice, kBobTaskId), notFound);
    const std::optional<uint32_t> stale = MirrorOf(alice, kAliceNoEntryDefect);
    ASSERT_TRUE(stale.has_value());
    SessionOf(alice).RebuildList(kTask);
    const std::optional<uint32_t> rebuilt = MirrorOf(alice, kAliceNoEntryDefect);
    ASSERT_TRUE(rebuilt.has_value());
    ASSERT_NE(*rebuilt, *stale);
    EXPECT_EQ(Edit(WireCommandCode::LoadEditToDo, alice, *stale), notFound);
    EXPECT_EQ(Edit(WireCommandCode::LoadEditToDo, alice, 9999), notFound);
    EXPECT_EQ(SessionOf(alice).GetOpenRecord(kTask), nullptr);
    EXPECT_EQ(SessionOf(alice).GetOpenRecord(wire::kDefectTableCode), nullptr);
}

TEST_F(ToDoCommandsTest, AMirrorGoesWhenTheUsersGroupComesToHideItsDefect) {
    const uint32_t alice = Login("alice", "alicepw");
    const std::optional<uint32_t> mirror = MirrorOf(alice, kAliceNoEntryDefect);
    ASSERT_TRUE(mirror.has_value());
    // Carol's group shows its members only the defects they reported; nobody reported 47.
    User(kAliceId).SetGroupId(kOwnDefectsGroupId);
    Document().NotifyUserChanged(&User(kAliceId), false);
    EXPECT_FALSE(MirrorOf(alice, kAliceNoEntryDefect).has_value());
    EXPECT_EQ(Edit(WireCommandCode::LoadEditToDo, alice, *mirror), uint8_t(wire::WireStatus::RecordNotFound));
    EXPECT_EQ(SessionOf(alice).GetOpenRecord(wire::kDefectTableCode), nullptr);
}

TEST_F(ToDoCommandsTest, RightsRefuseBeforeAnythingChanges) {
    const uint32_t bob = Login("bob", "bobpw");
    const uint32_t rita = Login("rita", "ritapw");
    const uint8_t refused = uint8_t(wire::WireStatus::SecurityError);
    const uint32_t since = MessageCount();
    const uint32_t stored = StoredCount(kTask);
    std::vector<uint8_t> before;
    ASSERT_EQ(StoredBody(kAliceOpenTaskId, before), dbNoError);

    // Bob may neither view nor add tasks, not even his own.
    EXPECT_EQ(Edit(WireCommandCode::LoadEditToDo, bob, kBobTaskId), refused);
    EXPECT_EQ(Add(bob, {{"TODO", "x"}}), refused);
    EXPECT_EQ(SessionOf(bob).GetOpenRecord(kTask), nullptr);

    // Rita views alice's task for everybody, but may change nothing and start no task.
    const wire::ToDoPageReply page = Page(rita, kAliceOpenTaskId);
    EXPECT_EQ(page.toDo, "Call the printer vendor");
    EXPECT_EQ(Update(rita, kAliceOpenTaskId, {{"TODO", "Changed"}, {"DONE", "1"}}), refused);
    std::string text;
    Task(kAliceOpenTaskId)->GetToDoText(text);
    EXPECT_EQ(text, "Call the printer vendor");
    EXPECT_EQ(Task(kAliceOpenTaskId)->GetStatus(), CTaskRecord::kOpen);
    EXPECT_EQ(Edit(WireCommandCode::SaveEditToDo, rita, kAliceOpenTaskId), refused);
    EXPECT_EQ(Edit(WireCommandCode::LoadAddToDo, rita, 0, 0), refused);
    EXPECT_EQ(Add(rita, {{"TODO", "x"}}), refused);
    // Cancel needs the session alone.
    EXPECT_EQ(Edit(WireCommandCode::CancelEditToDo, rita, kAliceOpenTaskId), 0);

    std::vector<uint8_t> after;
    ASSERT_EQ(StoredBody(kAliceOpenTaskId, after), dbNoError);
    EXPECT_EQ(after, before);
    EXPECT_EQ(StoredCount(kTask), stored);
    EXPECT_EQ(MessagesSince(since), std::vector<Message>{});
}

TEST_F(ToDoCommandsTest, AMirrorsPageAlsoNeedsARightOnDefects) {
    const uint32_t alice = Login("alice", "alicepw");
    // Alice in a group that denies viewing and editing defects, but not tasks.
    for (const int32_t right : {kRightViewDefects, kRightEditDefects}) {
        Group(kOddGroupId).GetDisabledRights().InsertAt(1, CDynamicArray::kEndIndex, &right);
    }
    User(kAliceId).SetGroupId(kOddGroupId);
    SessionOf(alice).LoadRights();

    const std::optional<uint32_t> mirror = MirrorOf(alice, kAliceNoEntryDefect);
    ASSERT_TRUE(mirror.has_value());
    EXPECT_EQ(Edit(WireCommandCode::LoadEditToDo, alice, *mirror), uint8_t(wire::WireStatus::SecurityError));
    EXPECT_EQ(SessionOf(alice).GetOpenRecord(wire::kDefectTableCode), nullptr);
    EXPECT_EQ(Page(alice, kAliceOpenTaskId).toDo, "Call the printer vendor");
}

TEST_F(ToDoCommandsTest, ATaskAnotherSessionHoldsIsNeitherChangedNorReloaded) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t carol = Login("carol", "carolpw");
    const uint8_t other = uint8_t(wire::WireStatus::OtherError);
    Page(alice, kAliceOpenTaskId);
    ASSERT_EQ(Update(alice, kAliceOpenTaskId, {{"TODO", "Alice's edit"}}), 0);

    const wire::ToDoPageReply shown = Page(carol, kAliceOpenTaskId);
    EXPECT_EQ(shown.inUse, 1);
    EXPECT_EQ(Update(carol, kAliceOpenTaskId, {{"TODO", "Carol's edit"}}), other);
    EXPECT_EQ(Edit(WireCommandCode::SaveEditToDo, carol, kAliceOpenTaskId), other);
    EXPECT_EQ(Edit(WireCommandCode::CancelEditToDo, carol, kAliceOpenTaskId), 0);

    ASSERT_EQ(Edit(WireCommandCode::SaveEditToDo, alice, kAliceOpenTaskId), 0);
    std::string text;
    StoredTask(kAliceOpenTaskId)->GetToDoText(text);
    EXPECT_EQ(text, "Alice's edit");
}

TEST_F(ToDoCommandsTest, UpdateRecordNeedsTheOpenTaskOfItsId) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint8_t other = uint8_t(wire::WireStatus::OtherError);
    EXPECT_EQ(Update(alice, kAliceOpenTaskId, {{"TODO", "x"}}), other);
    Page(alice, kAliceOpenTaskId);
    EXPECT_EQ(Update(alice, kAliceLongTaskId, {{"TODO", "x"}}), other);
    EXPECT_EQ(Update(alice, 0, {{"TODO", "x"}}, 1, 0), other);
    EXPECT_EQ(Edit(WireCommandCode::SaveEditToDo, alice, kAliceLongTaskId), uint8_t(wire::WireStatus::RecordNotFound));
    std::string text;
    Task(kAliceOpenTaskId)->GetToDoText(text);
    EXPECT_EQ(text, "Call the printer vendor");

    // Cancel reads the stored task again and drops a new one.
    ASSERT_EQ(Update(alice, kAliceOpenTaskId, {{"TODO", "Dropped"}}), 0);
    ASSERT_EQ(Edit(WireCommandCode::CancelEditToDo, alice, kAliceOpenTaskId), 0);
    Task(kAliceOpenTaskId)->GetToDoText(text);
    EXPECT_EQ(text, "Call the printer vendor");
    Page(alice, 0, 0);
    ASSERT_EQ(Update(alice, 0, {{"TODO", "Never kept"}}, 1, 0), 0);
    ASSERT_EQ(Edit(WireCommandCode::CancelEditToDo, alice, 0, 0), 0);
    EXPECT_EQ(Page(alice, 0, 0).toDo, "");
}

}  // namespace

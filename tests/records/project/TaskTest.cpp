/*
 * Checks a project's to-do list at two levels: the single task record with its byte stream, then
 * the table that holds stored tasks beside mirror items, which stand for defects assigned to a
 * user. TaskFixture wires users, priorities, defects and tasks into one fake document, because a
 * task keeps people and priorities as ids and finds their names through it. Record tests write,
 * read, cut short and break the stream. Table tests compare rows, open windows through fake
 * services, and rebuild, add, update and remove mirrors as assignments change.
 */
#include "records/project/TaskRecord.h"
#include "records/project/TaskTable.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/RecordTable.h"
#include "core/containers/Dates.h"
#include "core/containers/FileStream.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "fakes/FakeDBDoc.h"
#include "fakes/FakeServices.h"
#include "platform/Clock.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/ListItem.h"
#include "records/project/UserRecord.h"
#include "support/ByteBuilder.h"
#include "support/Environment.h"
#include "support/FailingFile.h"
#include "support/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kTasks = FourCharCode("task");
constexpr uint32_t kDefects = FourCharCode("dfct");
constexpr uint32_t kUsers = FourCharCode("user");
constexpr uint32_t kPriorities = FourCharCode("prio");

// These two midnights, 15 days apart across a leap day, serve as the later and the earlier date
// throughout; in column texts they read 03/01/2000 and 02/15/2000.
const uint32_t kMarch1 = DateToSeconds(2000, 3, 1, 0, 0, 0);
const uint32_t kFebruary15 = DateToSeconds(2000, 2, 15, 0, 0, 0);

// Calls the record's own Write on a memory file and not SerializeToMemory, so a test can hold the
// two ways of producing bytes against the same expected stream.
Bytes WriteTask(CTaskRecord& task) {
    CMemoryFile file;
    task.Write(file);
    const std::vector<unsigned char> bytes = file.TakeData();
    return {bytes.begin(), bytes.end()};
}

// Every stored field of a task as text, in stream order, then the deleted mark.
std::vector<std::string> Fields(const CTaskRecord& task) {
    std::string toDo;
    std::string version;
    task.GetToDoText(toDo);
    task.GetVersionNeeded(version);
    // The text pointer may be null, so a null description gets its own marker and cannot pass for
    // an empty one in a comparison.
    const char* description = task.GetDescription().GetText();
    return {std::to_string(task.GetKind()),
            std::to_string(task.GetStatus()),
            std::to_string(task.GetPriority()),
            toDo,
            version,
            std::to_string(task.GetDateNeeded()),
            std::to_string(task.GetDateEntered()),
            std::to_string(task.GetUserId()),
            std::to_string(task.GetReservedValue()),
            std::to_string(task.GetAudience()),
            description != nullptr ? description : "(null)",
            task.IsDeleted() ? "deleted" : "live"};
}

// Positions in the vector that Fields returns. Reserved value, audience and description follow at
// 8, 9 and 10 without a name, and the deleted mark is the last element.
enum FieldIndex { kKind, kStatus, kPriority, kToDo, kVersion, kNeeded, kEntered, kUser };

// The task of tests/records/golden/task-1.hex.
std::vector<std::string> GoldenFields() {
    // Read against Fields: kind 2 is a reminder, status 3 is done, priority is the entry with id 4
    // and the user is person 7. The position of each text must match Fields, since whole vectors
    // are compared.
    return {"2", "3", "4", "Ship 4.1", "4.1b3", std::to_string(kMarch1),
            std::to_string(kFebruary15), "7", "0", "1", "Check\rlist", "deleted"};
}

// A new task made at clock's now.
std::vector<std::string> DefaultFields(const platform::Clock& clock) {
    // The entry date comes from the same clock that the task was given. The fixture's manual clock
    // is not moved by the tests, so both readings give the same second.
    uint32_t now = 0;
    GetNowSeconds(&now, clock);
    return {"0", "2", "1", "", "", std::to_string(kDateNotSet), std::to_string(now),
            "0", "0", "3", "", "live"};
}

// The golden task's stream laid out by hand, with the version, reserved value and audience
// given.
Bytes TaskStream(uint16_t version, uint32_t reserved = 0, uint16_t audience = 1) {
    // Sizes add up as 2 version, 1 deleted mark, 2 kind, 2 status and 4 priority, which makes 11;
    // then 9 and 6 for the two length-prefixed texts, 26; then three 4-byte fields, 38; reserved
    // value, 42; audience, 44; and the description with its 2-byte length, 56. The tests that cut
    // or break the stream count on these offsets.
    return ByteBuilder()
        .U16(version).U8(1).U16(2).U16(3).U32(4).PString("Ship 4.1").PString("4.1b3")
        .U32(kMarch1).U32(kFebruary15).U32(7).U32(reserved).U16(audience)
        .String16("Check\rlist")
        .Take();
}

// A task whose stream breaks off after the priority, the rest of the stream never written.
class UnwritableTask : public CTaskRecord {
public:
    using CTaskRecord::CTaskRecord;
    void Write(CFileStream& file) override {
        // The file passed in is ignored. The limit of 11 bytes is 2 + 1 + 2 + 2 + 4, so the write
        // fails when it reaches the to-do text, with part of the record already out.
        FailingFile failing(11);
        CTaskRecord::Write(failing);
    }
};

// A project file with the table 'task'.
struct ProjectFile {
    // EXPECT is used here and in StoredCount because the ASSERT macros return from the function,
    // which neither a constructor nor a function with a result allows.
    ProjectFile() : path(dir.File("Project.knr")) {
        EXPECT_EQ(store.Create(path, 1), dbNoError);
        EXPECT_EQ(store.CreateTable(kTasks, "To Do"), dbNoError);
    }
    // Asks the store and not a table, so a test sees what reached the file even when the table's
    // own count says something else.
    uint32_t StoredCount() {
        uint32_t count = 0;
        EXPECT_EQ(store.GetRecordCount(kTasks, count), dbNoError);
        return count;
    }

    // The order of these members matters: path is built from dir, so dir must come first, and
    // store, being last, is destroyed first, while the directory object still exists.
    TempDir dir;
    std::string path;
    CRecordStore store;
};

// Gives a person a fixed id, so that tasks and defects can refer to 7 and 8 by number. The fixture
// puts the result into the users table.
CUserRecord* MakePerson(IDBDoc* owner, uint32_t id, const char* first, const char* last) {
    auto* person = new CUserRecord(owner);
    person->SetFirstName(first);
    person->SetLastName(last);
    person->SetId(id);
    return person;
}

// A project with people 7 "Lee, Ann" and 8 "Ray, Bob", priorities 4 "High" (order 2) and
// 5 "Low" (order 1), a defect table and the to-do table, all as the document's tables; dates in
// the C locale.
class TaskFixture : public CLocaleTest {
protected:
    TaskFixture() {
        document.AddTable(users);
        document.AddTable(priorities);
        document.AddTable(defects);
        document.AddTable(tasks);
        ann = MakePerson(&document, 7, "Ann", "Lee");
        bob = MakePerson(&document, 8, "Bob", "Ray");
        users.InsertSorted(ann);
        users.InsertSorted(bob);
        // Place and id run in opposite directions on purpose of the comparisons: High has id 4 but
        // place 2, Low has id 5 but place 1. Sorting by id would put High first, sorting by place
        // puts Low first, so a test can tell the two apart.
        priorities.AddItem("High", 2, 4);
        priorities.AddItem("Low", 1, 5);
    }

    // A defect of the project with that number and summary, assigned to assignee (0: nobody).
    CDefectRecord* AddDefect(int32_t number, const char* summary, uint32_t assignee) {
        auto* defect = new CDefectRecord(&document);
        defect->SetId(static_cast<uint32_t>(number));
        defect->SetNumber(number);
        defect->SetSummary(summary);
        // A defect has its assignee through an event, not a plain setter. With 0 no event is added
        // at all, which is how a test gets a defect that belongs to nobody.
        if (assignee != 0) defect->AddEvent(std::make_unique<CAssignEvent>(assignee, kMarch1));
        defects.InsertAt(1, CObjectList::kEndIndex, &defect);
        return defect;
    }
    static void Reassign(CDefectRecord& defect, uint32_t assignee) {
        // The new assignment is added after the first one and dated 86400 seconds, one day, later,
        // so it is the newest by either measure.
        defect.AddEvent(std::make_unique<CAssignEvent>(assignee, kMarch1 + 86400));
    }

    // An own task at the end of table (no sorting), the table's from then on.
    CTaskRecord* AddTask(CTaskTable& table, int16_t kind, uint32_t user, const char* text) {
        auto* task = new CTaskRecord(&document, clock);
        task->SetKind(kind);
        task->SetUserId(user);
        task->SetToDoText(text);
        // Ids of own tasks are positive and follow the row count, so the first is 1. They stay
        // apart from the ids of mirrors, which are negative. The table has no store here, so
        // nothing gives the record an id by itself.
        task->SetId(static_cast<uint32_t>(table.Count() + 1));
        table.InsertAt(1, CObjectList::kEndIndex, &task);
        return task;
    }
    // A mirror of defect at the end of table.
    CTaskRecord* AddMirror(CTaskTable& table, CDefectRecord* defect) {
        // Puts the mirror in directly, without the checks that AddDefectItem makes on assignee and
        // deleted mark. That lets a test have a mirror of a deleted defect, or two tables
        // mirroring the same one.
        auto* item = new CTaskRecord(&document, clock);
        item->SetMirroredDefect(defect);
        // The counter yields negative numbers while the id is unsigned, so -1 would be held as
        // 0xFFFFFFFF. Code that wants the sign back has to cast to int32_t, as the rebuild test
        // does.
        item->SetId(static_cast<uint32_t>(CTaskTable::NextDefectItemId()));
        table.InsertAt(1, CObjectList::kEndIndex, &item);
        return item;
    }

    // The defects that table mirrors, in table order.
    static std::vector<CDefectRecord*> Mirrored(const CTaskTable& table) {
        std::vector<CDefectRecord*> mirrored;
        // Rows are numbered from 1 up to and including Count. The unchecked cast relies on a task
        // table holding only task records.
        for (uint32_t i = 1; i <= table.Count(); ++i) {
            auto* task = static_cast<CTaskRecord*>(table.RecordAt(i));
            if (task->IsDefectItem()) mirrored.push_back(task->GetMirroredDefect());
        }
        return mirrored;
    }
    // For checks where the order of the mirrors is not the point. A multiset and not a set,
    // because a defect mirrored twice must show up as two entries and fail the comparison.
    static std::multiset<CDefectRecord*> MirroredSet(const CTaskTable& table) {
        const std::vector<CDefectRecord*> mirrored = Mirrored(table);
        return {mirrored.begin(), mirrored.end()};
    }
    static std::vector<CTaskRecord*> OwnTasks(const CTaskTable& table) {
        std::vector<CTaskRecord*> own;
        for (uint32_t i = 1; i <= table.Count(); ++i) {
            auto* task = static_cast<CTaskRecord*>(table.RecordAt(i));
            if (!task->IsDefectItem()) own.push_back(task);
        }
        return own;
    }

    // Clock and document come before the tables because the tables take the document's address on
    // construction; in reverse order on destruction, the tables go while the document is still
    // there.
    platform::ManualClock clock;
    fakes::FakeDBDoc document;
    CRecordTable users{kUsers, &document};
    CListItemTable priorities{kPriorities, &document};
    CRecordTable defects{kDefects, &document};
    CTaskTable tasks{&document};
    CUserRecord* ann = nullptr;
    CUserRecord* bob = nullptr;
};

// ==== The record ===============================================================================

class TaskRecordTest : public TaskFixture {};

TEST_F(TaskRecordTest, NewTaskIsOpenEnteredNowForItsUserOnly) {
    CTaskRecord task(&document, clock);
    EXPECT_EQ(Fields(task), DefaultFields(clock));
    EXPECT_FALSE(task.IsDefectItem());
    EXPECT_EQ(task.Id(), 0u);

    // The result of CreateRecord belongs to the caller, hence the unique_ptr. The dynamic_cast
    // proves that the table makes task records and not plain ones.
    auto made = std::unique_ptr<CRecord>(tasks.CreateRecord());
    auto* fromTable = dynamic_cast<CTaskRecord*>(made.get());
    ASSERT_NE(fromTable, nullptr);
    EXPECT_EQ(fromTable->Owner(), &document);
    EXPECT_EQ(fromTable->GetStatus(), CTaskRecord::kOpen);
    // An empty buffer gives no record at all. This differs from the constructor that takes bytes,
    // which always yields a task and falls back to defaults for what it cannot read.
    EXPECT_EQ(tasks.CreateRecordFromBuffer(nullptr, 0), nullptr);
}

TEST_F(TaskRecordTest, GoldenStreamIsWrittenAndReadBack) {
    CTaskRecord task(&document, clock);
    task.SetKind(CTaskRecord::kReminder);
    task.SetStatus(CTaskRecord::kDone);
    task.SetPriority(4);
    task.SetToDoText("Ship 4.1");
    task.SetVersionNeeded("4.1b3");
    task.SetDateNeeded(kMarch1);
    task.SetDateEntered(kFebruary15);
    task.SetUserId(7);
    task.SetAudience(1);
    task.SetDescription("Check\rlist");
    task.SetDeleted(true);

    const Bytes golden = ReadGoldenFile("task-1.hex");
    // Write and SerializeToMemory must both produce the golden bytes, and reading those bytes back
    // must give the golden fields. A mistake made alike in writing and reading is still caught,
    // because the bytes come from a file.
    EXPECT_EQ(WriteTask(task), golden);
    Bytes stream;
    ASSERT_TRUE(task.SerializeToMemory(stream));
    EXPECT_EQ(stream, golden);

    std::unique_ptr<CRecord> read(tasks.CreateRecordFromBuffer(golden.data(), golden.size()));
    auto* readTask = dynamic_cast<CTaskRecord*>(read.get());
    ASSERT_NE(readTask, nullptr);
    EXPECT_EQ(Fields(*readTask), GoldenFields());
    // Ties the hand-built stream to the golden file. Other tests vary TaskStream, and this
    // equality is what makes their layout count as the stored format.
    EXPECT_EQ(TaskStream(1), golden);
}

TEST_F(TaskRecordTest, ReservedValueAndOtherAudiencesAreKept) {
    // Neither value is one the other tests use, and the task must carry both through reading,
    // writing and cloning without correcting them; otherwise loading and saving a project would
    // change its data.
    const Bytes body = TaskStream(1, 0x12345678, 9);
    CTaskRecord task(&document, body.data(), body.size(), clock);
    EXPECT_EQ(task.GetReservedValue(), 0x12345678u);
    EXPECT_EQ(task.GetAudience(), 9);
    EXPECT_EQ(WriteTask(task), body);

    std::unique_ptr<CTaskRecord> clone = task.Clone();
    ASSERT_NE(clone, nullptr);
    // The clone has the same stream but not the same identity: its id starts at 0, as for a task
    // that has not been stored, while its owner is carried over.
    EXPECT_EQ(clone->Id(), 0u);
    EXPECT_EQ(clone->Owner(), &document);
    EXPECT_EQ(WriteTask(*clone), body);
}

TEST_F(TaskRecordTest, StreamOfAnotherVersionLeavesTheDefaults) {
    // Only version 1 is read. The value 256 is 0x0100, which is 1 with its two bytes swapped, so a
    // reader with the wrong byte order would be noticed. The streams carry a set deleted mark, yet
    // the task must stay live.
    for (const uint16_t version : {0, 2, 256}) {
        SCOPED_TRACE(version);
        const Bytes body = TaskStream(version);
        CTaskRecord task(&document, body.data(), body.size(), clock);
        EXPECT_EQ(Fields(task), DefaultFields(clock));
    }
}

TEST_F(TaskRecordTest, StreamCutShortKeepsWhatWasReadAndDefaultsTheRest) {
    const Bytes whole = TaskStream(1);
    // The lengths in the table below are offsets into this stream, so a change to its size has to
    // stop the test before they point at the wrong places.
    ASSERT_EQ(whole.size(), 56u);
    const std::vector<std::string> golden = GoldenFields();
    const std::vector<std::string> defaults = DefaultFields(clock);
    // Fields read whole before the cut, counted in stream order (the deleted mark is read
    // right after the version).
    struct Case {
        size_t length;
        size_t fieldsRead;
        bool deletedRead;
    };
    // The priority ends at byte 11, so a cut at 15 leaves the to-do text's length byte and three
    // characters; a text broken off like this counts as not read. The reserved value takes bytes
    // 39 to 42, so a cut at 40 keeps the eight fields before it. At 46 the description's length is
    // there but none of its ten characters.
    for (const Case& c : std::vector<Case>{
             {1, 0, false},     // inside the version
             {3, 0, true},      // after the deleted mark
             {11, 3, true},     // after the priority
             {15, 3, true},     // inside the to-do text
             {40, 8, true},     // inside the reserved value
             {46, 10, true},    // inside the description's characters
             {56, 11, true}}) {
        SCOPED_TRACE(c.length);
        CTaskRecord task(&document, whole.data(), c.length, clock);
        // Starts from the defaults and lays the golden values over the fields read whole. A cut at
        // 11, for example, takes kind, status and priority from the golden task and leaves the
        // rest as in a new one.
        std::vector<std::string> expected = defaults;
        for (size_t i = 0; i < c.fieldsRead; ++i) expected[i] = golden[i];
        if (c.deletedRead) expected.back() = "deleted";
        EXPECT_EQ(Fields(task), expected);
    }
}

TEST_F(TaskRecordTest, OverlongStoredTextsAreCutAndTheFieldsAfterThemReadRight) {
    const std::string toDo(255, 't');
    // The stored version is 40 bytes: 31 letters, a two-byte character and 7 more letters. A limit
    // of 32 bytes would fall between the two bytes of that character, so the cut moves back to 31.
    const std::string version = std::string(31, 'v') + "\xC3\xA9" + std::string(7, 'w');
    const Bytes body = ByteBuilder()
                           .U16(1).U8(0).U16(2).U16(2).U32(5).PString(toDo).PString(version)
                           .U32(kMarch1).U32(kFebruary15).U32(8).U32(0).U16(3).String16("d")
                           .Take();
    CTaskRecord task(&document, body.data(), body.size(), clock);
    std::string text;
    task.GetToDoText(text);
    EXPECT_EQ(text, toDo);
    task.GetVersionNeeded(text);
    EXPECT_EQ(text, std::string(31, 'v'));  // never half a character
    // The reader has to step over all 40 stored bytes of the version even though it keeps 31. If
    // it stopped at the limit, the rest of the text would be taken for the dates and the user id.
    EXPECT_EQ(task.GetDateNeeded(), kMarch1);
    EXPECT_EQ(task.GetUserId(), 8u);
    EXPECT_STREQ(task.GetDescription().GetText(), "d");
}

TEST_F(TaskRecordTest, DescriptionLongerThanTheStreamIsNotRead) {
    // Three characters follow a length that claims more. 20 is merely too long, while 0x9000 is
    // 36864 unsigned but -28672 as a signed 16-bit number, so a signed check against the remaining
    // bytes would let it pass.
    for (const uint16_t length : {uint16_t{20}, uint16_t{0x9000}}) {
        SCOPED_TRACE(length);
        const Bytes body = ByteBuilder()
                               .U16(1).U8(0).U16(2).U16(1).U32(5).PString("x").PString("")
                               .U32(kMarch1).U32(kFebruary15).U32(8).U32(0).U16(3)
                               .String16("abc", length)
                               .Take();
        CTaskRecord task(&document, clock);
        // A text is set first because an empty description could not show whether the old value
        // was kept or cleared. The fields before the description are still taken from the stream:
        // user 8 and status 1, on hold.
        task.SetDescription("before");
        CMemoryFile file(body.data(), body.size());
        task.ReadStream(file);
        EXPECT_STREQ(task.GetDescription().GetText(), "before");
        EXPECT_EQ(task.GetUserId(), 8u);
        EXPECT_EQ(task.GetStatus(), CTaskRecord::kOnHold);
    }
}

TEST_F(TaskRecordTest, FailedWriteStoresNothing) {
    CTaskRecord task(&document, clock);
    // Ten bytes end inside the priority, which occupies bytes 8 to 11, so this write breaks in the
    // middle of a number and must throw.
    FailingFile file(10);
    EXPECT_THROW(task.Write(file), CFileException);

    UnwritableTask unwritable(&document, clock);
    Bytes stream;
    // The same failure reaches the caller in three forms: SerializeToMemory lets the exception
    // through, Clone answers with null, and AddRecord below turns it into a status. Code that
    // calls them must check accordingly.
    EXPECT_THROW(unwritable.SerializeToMemory(stream), CFileException);
    EXPECT_EQ(unwritable.Clone(), nullptr);

    ProjectFile project;
    CTaskTable table(&document);
    table.SetStore(&project.store);
    // A local object can be offered to the table only because the call fails: a refused record
    // stays with the caller. Count, id and stored count together show that no half-added row and
    // no partly written record remains.
    EXPECT_EQ(table.AddRecord(&unwritable), dbOutOfMemory);
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_EQ(unwritable.Id(), 0u);
    EXPECT_EQ(project.StoredCount(), 0u);
}

TEST_F(TaskRecordTest, StoredTaskLoadsBackThroughTheTable) {
    ProjectFile project;
    const Bytes golden = ReadGoldenFile("task-1.hex");
    {
        // The inner block ends the table before the store is closed, since the table holds a
        // pointer to that store.
        CTaskTable table(&document);
        table.SetStore(&project.store);
        auto* task = new CTaskRecord(&document, golden.data(), golden.size(), clock);
        const DBStatus status = table.AddRecord(task);
        // The table takes the record over only on success, so after a failure it is still the
        // test's to delete. This has to happen before the ASSERT, which leaves the function.
        if (status != dbNoError) delete task;
        ASSERT_EQ(status, dbNoError);
    }
    project.store.Close();

    // A second store object opens the file from its path, so what is checked next was read from
    // disk and not kept in memory. It is declared after project and is therefore destroyed before
    // the directory object.
    CRecordStore reopened;
    ASSERT_EQ(reopened.Open(project.path), dbNoError);
    CTaskTable table(&document);
    table.SetStore(&reopened);
    table.LoadAll(true);
    ASSERT_EQ(table.Count(), 1u);
    auto* loaded = static_cast<CTaskRecord*>(table.RecordAt(1));
    EXPECT_NE(loaded->Id(), 0u);
    EXPECT_EQ(loaded->Owner(), &document);
    EXPECT_EQ(Fields(*loaded), GoldenFields());
}

TEST_F(TaskRecordTest, SetFieldByCode) {
    const Bytes golden = ReadGoldenFile("task-1.hex");
    struct Case {
        uint32_t code;
        std::string text;
        int16_t result;
        int field;  // -1: nothing changes
        std::string value;
    };
    // The results read off as follows: 0 for a value taken, 3 for an empty text that clears the
    // field, 2 for a date that cannot be read and 1 for a code the task does not know. An empty
    // date is refused with 2 and does not clear the old one. For DONE, "10" counts as done just
    // like "1", while "0" and the empty text reopen the task.
    const std::vector<Case> cases = {
        {FourCharCode("TODO"), "Buy milk", 0, kToDo, "Buy milk"},
        {FourCharCode("TODO"), "", 3, kToDo, ""},
        {FourCharCode("TODO"), std::string(300, 'x'), 0, kToDo, std::string(255, 'x')},
        {FourCharCode("PRIO"), "12", 0, kPriority, "12"},
        {FourCharCode("PRIO"), "", 3, kPriority, "0"},
        {FourCharCode("DONE"), "1", 0, kStatus, "3"},
        {FourCharCode("DONE"), "10", 0, kStatus, "3"},
        {FourCharCode("DONE"), "0", 0, kStatus, "2"},
        {FourCharCode("DONE"), "", 3, kStatus, "2"},
        {FourCharCode("BYDT"), "02/15/2000", 0, kNeeded, std::to_string(kFebruary15)},
        {FourCharCode("BYDT"), "soon", 2, -1, ""},
        {FourCharCode("BYDT"), "", 2, -1, ""},
        {FourCharCode("DATE"), "03/01/2000", 0, kEntered, std::to_string(kMarch1)},
        {FourCharCode("DATE"), "02/30/2000", 2, -1, ""},
        {FourCharCode("BYVR"), "5.0", 0, kVersion, "5.0"},
        {FourCharCode("BYVR"), std::string(40, 'v'), 0, kVersion, std::string(32, 'v')},
        {FourCharCode("DESC"), "Line\rtwo", 0, 10, "Line\rtwo"},
        {FourCharCode("DESC"), "", 3, 10, ""},
        {FourCharCode("NAME"), "x", 1, -1, ""},
        {FourCharCode("SCMD"), "1,2", 1, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " \"" + c.text.substr(0, 20) + "\"");
        CTaskRecord task(&document, golden.data(), golden.size(), clock);
        // The golden task is done already, so setting done would change nothing visible. Starting
        // from on hold, both outcomes of DONE, 3 and 2, differ from the value before.
        task.SetStatus(CTaskRecord::kOnHold);
        std::vector<std::string> expected = Fields(task);
        if (c.field >= 0) expected[static_cast<size_t>(c.field)] = c.value;
        // The whole field list is compared afterwards, not just the field named in the case, so a
        // code that also alters a neighbouring field fails. A refused value must leave the list as
        // it was.
        EXPECT_EQ(task.SetFieldByCode(c.code, c.text), c.result);
        EXPECT_EQ(Fields(task), expected);
    }
}

TEST_F(TaskRecordTest, ClearFormFlagsReopensOnlyADoneTask) {
    struct Case {
        int16_t before;
        int16_t page;
        int16_t after;
    };
    // Only done, status 3, turns into open, status 2. The page number makes no difference in these
    // cases, and a task on hold keeps its status, so clearing is not the same as setting
    // everything to open.
    for (const Case& c : std::vector<Case>{{CTaskRecord::kDone, 1, CTaskRecord::kOpen},
                                           {CTaskRecord::kDone, 2, CTaskRecord::kOpen},
                                           {CTaskRecord::kOnHold, 1, CTaskRecord::kOnHold},
                                           {CTaskRecord::kOnHold, 3, CTaskRecord::kOnHold},
                                           {CTaskRecord::kOpen, 1, CTaskRecord::kOpen}}) {
        SCOPED_TRACE(std::to_string(c.before) + " page " + std::to_string(c.page));
        CTaskRecord task(&document, clock);
        task.SetStatus(c.before);
        task.ClearFormFlags(c.page);
        EXPECT_EQ(task.GetStatus(), c.after);
    }
}

TEST_F(TaskRecordTest, ColumnTextsOfAnOwnTask) {
    const Bytes golden = ReadGoldenFile("task-1.hex");
    CTaskRecord task(&document, golden.data(), golden.size(), clock);
    const std::vector<std::string> expected = {"Done",        "Reminder",   "High",
                                               "Ship 4.1",    "03/01/2000", "02/15/2000",
                                               "Lee, Ann"};
    for (uint16_t column = 1; column <= 7; ++column) {
        SCOPED_TRACE(column);
        // The text starts with a leftover value so that a column which forgets to write its
        // answer, or appends to it, is caught. The expected list is indexed from 0 while columns
        // count from 1.
        std::string text = "junk";
        EXPECT_TRUE(task.GetFieldText(column, text, nullptr));
        EXPECT_EQ(text, expected[column - 1]);
    }
    for (const uint16_t column : {0, 8, 200}) {
        std::string text = "junk";
        // Column numbers on both sides of the valid 1 to 7 give false and also empty the text, so
        // a caller that ignores the result shows nothing instead of the previous cell.
        EXPECT_FALSE(task.GetFieldText(column, text, nullptr));
        EXPECT_EQ(text, "");
    }
}

TEST_F(TaskRecordTest, ColumnTextsFallBack) {
    CTaskRecord task(&document, clock);
    task.SetPriority(99);       // no such entry
    task.SetUserId(42);         // no such person
    task.SetStatus(7);          // outside the list
    task.SetKind(0);
    task.SetVersionNeeded("5.0");
    std::string text;
    // The same string is passed again and again, so each call starts with the last answer in it.
    // Column 7, for example, finds "5.0" there and must clear it when the person is missing.
    const auto column = [&](uint16_t id) {
        EXPECT_TRUE(task.GetFieldText(id, text, nullptr));
        return text;
    };
    EXPECT_EQ(column(1), "");
    EXPECT_EQ(column(2), "");
    EXPECT_EQ(column(3), "<not set>");
    EXPECT_EQ(column(5), "5.0");  // no date needed: the version
    EXPECT_EQ(column(7), "");
    task.SetVersionNeeded("");
    EXPECT_EQ(column(5), "");

    // Without a document there is no priority list and no users table to look in. The task must
    // answer with the same fallback text, and with no user, where it would otherwise follow a null
    // owner.
    CTaskRecord orphan(nullptr, clock);
    EXPECT_TRUE(orphan.GetFieldText(3, text, nullptr));
    EXPECT_EQ(text, "<not set>");
    EXPECT_EQ(orphan.GetUserRecord(), nullptr);
}

TEST_F(TaskRecordTest, MirrorItemAnswersForItsDefectAndIsNeverStored) {
    // The expected texts come from the defect alone: number 17 and the summary form column 4,
    // priority 4 gives "High" and the assignment to person 8 gives "Ray, Bob". None of these is
    // set on the item itself.
    CDefectRecord* defect = AddDefect(17, "Crash on save", 8);
    defect->SetPriority(4);
    CTaskRecord* item = AddMirror(tasks, defect);
    EXPECT_TRUE(item->IsDefectItem());
    EXPECT_EQ(item->GetKind(), CTaskRecord::kDefectItem);
    EXPECT_EQ(item->GetPriority(), 4u);
    EXPECT_EQ(item->GetUserRecord(), bob);
    const std::vector<std::string> expected = {"Open", "Defect", "High", "#17 - Crash on save",
                                               "", "", "Ray, Bob"};
    for (uint16_t column = 1; column <= 7; ++column) {
        if (column == 6) continue;  // the time the item was made
        SCOPED_TRACE(column);
        std::string text;
        EXPECT_TRUE(item->GetFieldText(column, text, nullptr));
        EXPECT_EQ(text, expected[column - 1]);
    }
    // The defect is changed after the mirror was made, and the mirror's text follows, so the text
    // is put together when asked for and not copied. A number of 0 is shown as a dash.
    defect->SetNumber(0);
    std::string text;
    item->GetToDoText(text);
    EXPECT_EQ(text, "#- - Crash on save");

    Bytes stream;
    // A mirror refuses by returning false, unlike a failed write, which throws. The table likewise
    // tells the two apart: dbBadArgument here, dbOutOfMemory for a stream that could not be
    // written.
    EXPECT_FALSE(item->SerializeToMemory(stream));
    ProjectFile project;
    CTaskTable stored(&document);
    stored.SetStore(&project.store);
    CTaskRecord mirror(&document, clock);
    mirror.SetMirroredDefect(defect);
    EXPECT_EQ(stored.AddRecord(&mirror), dbBadArgument);
    EXPECT_EQ(project.StoredCount(), 0u);
}

// ==== The table ================================================================================

class TaskTableTest : public TaskFixture {};

TEST_F(TaskTableTest, ColumnsAndStartingOrder) {
    EXPECT_EQ(tasks.TableCode(), kTasks);
    EXPECT_EQ(tasks.GetFieldCount(), 7);
    // Listed in column number order, 1 to 7. These numbers are the same ones that GetFieldText,
    // CompareByField and the sort fields take.
    const char* names[] = {"Status", "Type", "Priority", "Summary", "Due By", "Date Entered",
                           "Assigned to"};
    for (uint16_t n = 1; n <= 7; ++n) {
        FieldDescriptor descriptor;
        tasks.GetFieldDescriptor(n, descriptor);
        EXPECT_EQ(descriptor.name, names[n - 1]);
        EXPECT_EQ(descriptor.flags, 0x81);
        EXPECT_EQ(descriptor.fieldId, n);
        EXPECT_EQ(descriptor.reserved, 0);
    }
    // Filled with values other than empty ones beforehand, so the checks show that a number past
    // the last column resets the descriptor and does not leave it untouched.
    FieldDescriptor outside{"x", 1, 2, 3};
    tasks.GetFieldDescriptor(8, outside);
    EXPECT_EQ(outside.name, "");
    EXPECT_EQ(outside.fieldId, 0);
    EXPECT_EQ(tasks.PrimarySortField(), 2);
    EXPECT_EQ(tasks.SecondarySortField(), CRecordTable::kNoSortField);
    EXPECT_EQ(tasks.SortDirection(), CRecordTable::kSortAscending);
    EXPECT_TRUE(tasks.OwnsRecords());
}

TEST_F(TaskTableTest, ColumnsCompareAsTheyRead) {
    CTaskRecord a(&document, clock);
    CTaskRecord b(&document, clock);
    // Compares the records as they stand at the moment of the call, so the test can change one of
    // them and ask again. The result is -1, 0 or 1 for a before, level with or after b.
    const auto compare = [&](uint16_t column) { return tasks.CompareByField(column, &a, &b); };

    a.SetStatus(1);
    b.SetStatus(3);
    EXPECT_EQ(compare(1), -1);
    a.SetKind(3);
    b.SetKind(2);
    EXPECT_EQ(compare(2), 1);

    // Priorities by their place in the list: High (4) has order 2, Low (5) order 1; a missing
    // entry first.
    a.SetPriority(4);
    b.SetPriority(5);
    EXPECT_EQ(compare(3), 1);
    // An id that is not in the list ranks before the existing entries whatever its number is: 99
    // comes before Low, and 99 and 98, both missing, are equal.
    a.SetPriority(99);
    EXPECT_EQ(compare(3), -1);
    b.SetPriority(98);
    EXPECT_EQ(compare(3), 0);

    // Letter case must not count. By plain byte values "Banana" would come before "apple", since
    // capital letters have the lower codes.
    a.SetToDoText("apple");
    b.SetToDoText("Banana");
    EXPECT_EQ(compare(4), -1);
    b.SetToDoText("APPLE");
    EXPECT_EQ(compare(4), 0);

    // Dates as unsigned numbers: 1912 before 2000.
    a.SetDateEntered(0x10000000);
    // Seconds for the year 2000 no longer fit a signed 32-bit number and would turn negative,
    // which would place this date before 1912.
    b.SetDateEntered(kMarch1);
    EXPECT_EQ(compare(6), -1);
    // In this column an unset date ranks after a real one, as a large number. In the Due By column
    // it is the other way round: an undated task comes before a dated one.
    a.SetDateEntered(kDateNotSet);
    EXPECT_EQ(compare(6), 1);

    a.SetUserId(7);
    b.SetUserId(8);
    EXPECT_EQ(compare(7), -1);  // "Lee, Ann" before "Ray, Bob"
    a.SetUserId(0);
    EXPECT_EQ(compare(7), -1);  // nobody first
    b.SetUserId(0);
    EXPECT_EQ(compare(7), 0);

    // Numbers outside the columns make any two records equal, so a wrong sort field leaves rows
    // level and does not fail.
    EXPECT_EQ(compare(0), 0);
    EXPECT_EQ(compare(8), 0);
}

TEST_F(TaskTableTest, DueByComparesDatesThenVersions) {
    struct Case {
        uint32_t dateA;
        const char* versionA;
        uint32_t dateB;
        const char* versionB;
        int result;
    };
    // Versions decide only when both dates are unset, and then as text without regard to case, so
    // "2.0" comes after "10" because '2' is greater than '1'. With one date set, the undated task
    // comes first whatever its version. With both set, the dates alone count: equal dates give 0
    // although the versions "a" and "b" differ.
    const std::vector<Case> cases = {
        {kDateNotSet, "2.0", kDateNotSet, "10", 1},
        {kDateNotSet, "beta", kDateNotSet, "BETA", 0},
        {kDateNotSet, "zzz", kMarch1, "", -1},
        {kMarch1, "", kDateNotSet, "aaa", 1},
        {kMarch1, "a", kFebruary15, "b", 1},
        {0x10000000, "", kFebruary15, "", -1},
        {kMarch1, "a", kMarch1, "b", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.versionA) + " / " + c.versionB);
        CTaskRecord a(&document, clock);
        CTaskRecord b(&document, clock);
        a.SetDateNeeded(c.dateA);
        a.SetVersionNeeded(c.versionA);
        b.SetDateNeeded(c.dateB);
        b.SetVersionNeeded(c.versionB);
        EXPECT_EQ(tasks.CompareByField(5, &a, &b), c.result);
    }
}

TEST_F(TaskTableTest, MirrorsCompareByWhatTheirRowsShow) {
    CDefectRecord* crash = AddDefect(17, "Crash", 8);
    CDefectRecord* hang = AddDefect(3, "Hang", 7);
    crash->SetPriority(5);
    hang->SetPriority(4);
    CTaskRecord* first = AddMirror(tasks, crash);
    CTaskRecord* second = AddMirror(tasks, hang);
    CTaskRecord* own = AddTask(tasks, CTaskRecord::kReminder, 7, "Alpha");
    own->SetPriority(4);

    // The rows compare as text, character by character, so '1' before '3' decides and the numbers
    // 17 and 3 are not weighed as numbers.
    EXPECT_EQ(tasks.CompareByField(4, first, second), -1);  // "#17 - Crash" before "#3 - Hang"
    EXPECT_EQ(tasks.CompareByField(3, first, own), -1);     // Low before High
    EXPECT_EQ(tasks.CompareByField(3, second, own), 0);
    EXPECT_EQ(tasks.CompareByField(7, first, own), 1);      // "Ray, Bob" after "Lee, Ann"
    EXPECT_EQ(tasks.CompareByField(7, second, own), 0);
}

TEST_F(TaskTableTest, TiesFallBackToTheTypeUnlessASecondaryColumnIsSet) {
    CTaskRecord a(&document, clock);
    CTaskRecord b(&document, clock);
    a.SetStatus(2);
    b.SetStatus(2);
    // Type and summary are set to disagree: by type a comes after b, by summary before it. The
    // sign of the result therefore tells which of the two broke the tie.
    a.SetKind(3);
    b.SetKind(2);
    a.SetToDoText("a");
    b.SetToDoText("b");

    tasks.SetPrimarySortField(1);
    EXPECT_EQ(tasks.CompareItems(&a, &b), 1);  // equal status: by type
    // The direction turns the tie-breaker round as well as the main column, so the result by type
    // goes from 1 to -1 here.
    tasks.SetSortDirection(CRecordTable::kSortDescending);
    EXPECT_EQ(tasks.CompareItems(&a, &b), -1);
    tasks.SetSecondarySortField(4);
    EXPECT_EQ(tasks.CompareItems(&a, &b), 1);  // by summary, descending
    tasks.SetSortDirection(CRecordTable::kSortAscending);
    EXPECT_EQ(tasks.CompareItems(&a, &b), -1);

    tasks.SetSecondarySortField(CRecordTable::kNoSortField);
    tasks.SetPrimarySortField(2);
    // The summaries still differ, so a result of 0 shows that with equal types and no secondary
    // column nothing else is consulted.
    b.SetKind(3);
    EXPECT_EQ(tasks.CompareItems(&a, &b), 0);  // the type itself: no further column
}

// ---- Windows ------------------------------------------------------------------------------

TEST_F(TaskTableTest, OneOwnTaskOpensItsUsersRemindersInReverseOrder) {
    // The fakes have to exist before the window is asked for, since the opened requests are read
    // from them afterwards.
    fakes::FakeServices services;
    document.currentUserId = 7;
    CTaskRecord* first = AddTask(tasks, CTaskRecord::kReminder, 7, "one");
    AddTask(tasks, CTaskRecord::kNotification, 7, "notification");
    CTaskRecord* second = AddTask(tasks, CTaskRecord::kReminder, 7, "two");
    AddTask(tasks, CTaskRecord::kReminder, 8, "Bob's");
    AddTask(tasks, CTaskRecord::kReminder, 7, "gone")->SetDeleted(true);
    AddMirror(tasks, AddDefect(5, "Crash", 7));
    CTaskRecord* third = AddTask(tasks, CTaskRecord::kReminder, 7, "three");

    // One selected reminder brings along the user's other reminders. Of the seven rows, the
    // notification, Bob's reminder, the deleted one and the mirror drop out; the remaining one,
    // two, three are listed from the last row to the first.
    tasks.OpenRecordWindow(RecordWindowMode::kEdit, {second});

    ASSERT_EQ(services.recordWindows.openedWindows.size(), 1u);
    const RecordWindowRequest& request = services.recordWindows.openedWindows[0];
    EXPECT_EQ(request.kind, RecordWindowKind::kTask);
    EXPECT_EQ(request.document, document.document);
    EXPECT_EQ(request.mode, RecordWindowMode::kEdit);
    EXPECT_EQ(request.records, (std::vector<CRecord*>{third, second, first}));
    // Positions count from 1 within the listed records: three, two, one puts the selected "two" at
    // 2.
    EXPECT_EQ(request.position, 2);
    EXPECT_EQ(request.value, 1);
    EXPECT_EQ(request.taskKind, 2);
}

TEST_F(TaskTableTest, OneTaskOutsideTheRemindersOpensAlone) {
    fakes::FakeServices services;
    document.currentUserId = 7;
    AddTask(tasks, CTaskRecord::kReminder, 7, "one");
    CTaskRecord* notification = AddTask(tasks, CTaskRecord::kNotification, 7, "note");
    CTaskRecord* bobs = AddTask(tasks, CTaskRecord::kReminder, 8, "Bob's");

    // Neither record belongs to the list of user 7's own reminders: one has another type, the
    // other another user. It must still open, so the window gets just that record at position 1.
    tasks.OpenRecordWindow(RecordWindowMode::kView, {notification});
    tasks.OpenRecordWindow(RecordWindowMode::kView, {bobs});

    const auto& opened = services.recordWindows.openedWindows;
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].records, std::vector<CRecord*>{notification});
    EXPECT_EQ(opened[0].position, 1);
    EXPECT_EQ(opened[1].records, std::vector<CRecord*>{bobs});
    EXPECT_EQ(opened[1].position, 1);
    EXPECT_EQ(opened[1].taskKind, 2);
}

TEST_F(TaskTableTest, OneMirrorOpensTheMirroredDefects) {
    fakes::FakeServices services;
    document.currentUserId = 7;
    CDefectRecord* crash = AddDefect(1, "Crash", 7);
    CDefectRecord* gone = AddDefect(2, "Gone", 7);
    CDefectRecord* hang = AddDefect(3, "Hang", 7);
    gone->SetDeleted(true);
    AddMirror(tasks, crash);
    AddTask(tasks, CTaskRecord::kReminder, 7, "own");
    AddMirror(tasks, gone);
    CTaskRecord* hangItem = AddMirror(tasks, hang);
    // The first mirror went into an empty table, so it is row 1.
    CTaskRecord* crashItem = static_cast<CTaskRecord*>(tasks.RecordAt(1));

    tasks.OpenRecordWindow(RecordWindowMode::kView, {crashItem});
    tasks.OpenRecordWindow(RecordWindowMode::kView, {hangItem});

    const auto& opened = services.recordWindows.openedWindows;
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].kind, RecordWindowKind::kDefect);
    // The window gets the defects themselves and not their mirror items. The own task and the
    // deleted defect are skipped and the row order is reversed, so Crash, in the first row, ends
    // up at position 2 and Hang at position 1.
    EXPECT_EQ(opened[0].records, (std::vector<CRecord*>{hang, crash}));
    EXPECT_EQ(opened[0].position, 2);
    EXPECT_EQ(opened[0].value, 1);
    EXPECT_EQ(opened[1].position, 1);
}

TEST_F(TaskTableTest, MirrorAndOwnTaskTogetherOpenTwoWindows) {
    fakes::FakeServices services;
    document.currentUserId = 7;
    CDefectRecord* crash = AddDefect(1, "Crash", 7);
    CDefectRecord* gone = AddDefect(2, "Gone", 7);
    gone->SetDeleted(true);
    CTaskRecord* mirror = AddMirror(tasks, crash);
    CTaskRecord* goneMirror = AddMirror(tasks, gone);
    CTaskRecord* own = AddTask(tasks, CTaskRecord::kNotification, 7, "own");
    CTaskRecord* bobs = AddTask(tasks, CTaskRecord::kReminder, 8, "Bob's");
    CTaskRecord* deleted = AddTask(tasks, CTaskRecord::kReminder, 7, "deleted");
    deleted->SetDeleted(true);

    // With several records selected, nothing is added from the rest of the table; the selection is
    // only filtered. Bob's task, the deleted task and the mirror of a deleted defect drop out, and
    // what remains is split by kind. The task window opens first although a mirror heads the
    // selection.
    tasks.OpenRecordWindow(RecordWindowMode::kEdit, {mirror, own, bobs, deleted, goneMirror});

    const auto& opened = services.recordWindows.openedWindows;
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].kind, RecordWindowKind::kTask);
    EXPECT_EQ(opened[0].records, std::vector<CRecord*>{own});
    EXPECT_EQ(opened[0].position, 1);
    // The request carries 2, the reminder type, even though the only record in it is a
    // notification.
    EXPECT_EQ(opened[0].taskKind, 2);
    EXPECT_EQ(opened[1].kind, RecordWindowKind::kDefect);
    EXPECT_EQ(opened[1].records, std::vector<CRecord*>{crash});
    EXPECT_EQ(opened[1].position, 1);
    EXPECT_EQ(opened[1].taskKind, 0);
}

TEST_F(TaskTableTest, NoWindowWithoutADocumentOrAnythingToShow) {
    fakes::FakeServices services;
    CTaskRecord* own = AddTask(tasks, CTaskRecord::kReminder, 0, "own");
    tasks.OpenRecordWindow(RecordWindowMode::kView, {});
    document.currentUserId = 7;
    // The record is passed twice to reach the handling of several records, where tasks of other
    // users are filtered out. User 0 is not user 7, so nothing is left. Passed once, a task of
    // another user would open alone.
    tasks.OpenRecordWindow(RecordWindowMode::kView, {own, own});  // not the user's
    document.document = nullptr;
    // A single task would open by itself here, so the missing document is the only reason that no
    // window appears.
    tasks.OpenRecordWindow(RecordWindowMode::kView, {own});
    EXPECT_TRUE(services.recordWindows.openedWindows.empty());
}

// ---- Mirror items -------------------------------------------------------------------------

TEST_F(TaskTableTest, MirrorIdsCountDownAcrossTheProcess) {
    // The counter is shared by the process and other tests may have drawn from it, so the test
    // fixes only the sign and the step of one, never a starting value.
    const int32_t first = CTaskTable::NextDefectItemId();
    EXPECT_LT(first, 0);
    EXPECT_EQ(CTaskTable::NextDefectItemId(), first - 1);
    EXPECT_EQ(CTaskTable::NextDefectItemId(), first - 2);
}

TEST_F(TaskTableTest, RebuildingTwiceGivesOneMirrorPerAssignedDefectWithNewIds) {
    document.currentUserId = 7;
    CDefectRecord* crash = AddDefect(1, "Crash", 7);
    AddDefect(2, "Bob's", 8);
    AddDefect(3, "Deleted", 7)->SetDeleted(true);
    AddDefect(4, "Nobody's", 0);
    CDefectRecord* hang = AddDefect(5, "Hang", 7);
    CTaskRecord* own = AddTask(tasks, CTaskRecord::kReminder, 7, "own");

    // Collects the ids as signed numbers, so that new mirrors, whose ids count downwards, compare
    // as lower than earlier ones.
    const auto ids = [&] {
        std::set<int32_t> ids;
        for (uint32_t i = 1; i <= tasks.Count(); ++i) {
            auto* task = static_cast<CTaskRecord*>(tasks.RecordAt(i));
            if (task->IsDefectItem()) ids.insert(static_cast<int32_t>(task->Id()));
        }
        return ids;
    };

    tasks.RebuildDefectItems();
    EXPECT_EQ(MirroredSet(tasks), (std::multiset<CDefectRecord*>{crash, hang}));
    const std::set<int32_t> firstIds = ids();
    ASSERT_EQ(firstIds.size(), 2u);
    // The last element of the set is the largest id, so if it is below zero the other one is too.
    EXPECT_LT(*firstIds.rbegin(), 0);
    // The first rebuild had no old mirrors to take away, and adding new ones must not be announced
    // as a deletion.
    EXPECT_TRUE(document.deletedNotices.empty());
    // These addresses are kept only to compare them with the notices later. The second rebuild
    // replaces the mirrors, so the pointers must not be followed after it.
    std::set<const CRecord*> firstItems;
    for (uint32_t i = 1; i <= tasks.Count(); ++i) {
        auto* task = static_cast<CTaskRecord*>(tasks.RecordAt(i));
        if (task->IsDefectItem()) firstItems.insert(task);
    }

    tasks.RebuildDefectItems();
    EXPECT_EQ(MirroredSet(tasks), (std::multiset<CDefectRecord*>{crash, hang}));
    const std::set<int32_t> secondIds = ids();
    ASSERT_EQ(secondIds.size(), 2u);
    EXPECT_LT(*secondIds.rbegin(), *firstIds.begin());  // new, never reused
    EXPECT_EQ(OwnTasks(tasks), std::vector<CTaskRecord*>{own});
    // Each old mirror was told as a deleted task while it lived, so no list keeps it.
    std::set<const CRecord*> told;
    for (const auto& notice : document.deletedNotices) {
        EXPECT_EQ(notice.code, kTasks);
        told.insert(notice.record);
    }
    EXPECT_EQ(document.deletedNotices.size(), 2u);
    EXPECT_EQ(told, firstItems);

    // Sorted by type: the mirrors (kind 1) before the reminder (kind 2).
    EXPECT_EQ(tasks.RecordAt(3), own);
}

TEST_F(TaskTableTest, RebuildForAGivenUserOrNobody) {
    document.currentUserId = 7;
    AddDefect(1, "Crash", 7);
    CDefectRecord* bobs = AddDefect(2, "Bob's", 8);
    CTaskRecord* own = AddTask(tasks, CTaskRecord::kReminder, 7, "own");

    // A user passed in takes the place of the document's current one: Bob's defect is mirrored
    // although user 7 is logged in, and Ann's is not.
    tasks.RebuildDefectItems(bob);
    EXPECT_EQ(Mirrored(tasks), std::vector<CDefectRecord*>{bobs});

    document.currentUserId = 0;
    tasks.RebuildDefectItems();
    EXPECT_TRUE(Mirrored(tasks).empty());  // the old mirrors go all the same
    EXPECT_EQ(OwnTasks(tasks), std::vector<CTaskRecord*>{own});

    CDefectRecord* fresh = AddDefect(3, "Fresh", 7);
    // Without a user there is nobody to match the assignment against, so both calls leave the
    // table alone, even for a live defect assigned to an existing person.
    tasks.AddDefectItem(fresh);
    tasks.UpdateDefectItem(fresh);
    EXPECT_TRUE(Mirrored(tasks).empty());
}

TEST_F(TaskTableTest, AddDefectItemOncePerAssignedLiveDefect) {
    document.currentUserId = 7;
    CTaskRecord* own = AddTask(tasks, CTaskRecord::kReminder, 7, "own");
    CDefectRecord* crash = AddDefect(1, "Crash", 7);
    CDefectRecord* bobs = AddDefect(2, "Bob's", 8);
    CDefectRecord* deleted = AddDefect(3, "Deleted", 7);
    deleted->SetDeleted(true);

    // The second call finds the existing mirror and adds none. Bob's defect, the deleted one and
    // null are turned away without an error, so callers can pass on whatever they have.
    tasks.AddDefectItem(crash);
    tasks.AddDefectItem(crash);
    tasks.AddDefectItem(bobs);
    tasks.AddDefectItem(deleted);
    tasks.AddDefectItem(nullptr);
    EXPECT_EQ(Mirrored(tasks), std::vector<CDefectRecord*>{crash});
    EXPECT_EQ(tasks.RecordAt(2), own);  // inserted at its sorted place, before the reminder
    EXPECT_EQ(tasks.FindDefectItem(crash), tasks.RecordAt(1));

    // The user is checked only for the defect being added. Ann's mirror stays in the table
    // although this call is made for Bob.
    tasks.AddDefectItem(bobs, bob);
    EXPECT_EQ(MirroredSet(tasks), (std::multiset<CDefectRecord*>{crash, bobs}));
}

TEST_F(TaskTableTest, ReassignedDefectMovesToTheOtherUsersTable) {
    document.currentUserId = 7;
    CTaskTable session(&document);  // Bob's web session
    CDefectRecord* crash = AddDefect(1, "Crash", 7);
    tasks.RebuildDefectItems();
    session.RebuildDefectItems(bob);
    ASSERT_EQ(Mirrored(tasks), std::vector<CDefectRecord*>{crash});
    ASSERT_TRUE(Mirrored(session).empty());
    // Kept for comparison with the notice only, as the update below takes this item out of the
    // table.
    CRecord* annsItem = tasks.FindDefectItem(crash);

    Reassign(*crash, 8);
    // One call does either job, depending on the table's user: Ann's table loses its mirror
    // because the defect is no longer hers, and Bob's gains one. Only the removal gives a notice,
    // hence a count of one.
    tasks.UpdateDefectItem(crash);
    session.UpdateDefectItem(crash, bob);

    EXPECT_TRUE(Mirrored(tasks).empty());
    EXPECT_EQ(Mirrored(session), std::vector<CDefectRecord*>{crash});
    ASSERT_EQ(document.deletedNotices.size(), 1u);
    EXPECT_EQ(document.deletedNotices[0].code, kTasks);
    EXPECT_EQ(document.deletedNotices[0].record, annsItem);

    // An unchanged assignment changes nothing.
    session.UpdateDefectItem(crash, bob);
    tasks.UpdateDefectItem(crash);
    EXPECT_EQ(Mirrored(session), std::vector<CDefectRecord*>{crash});
    EXPECT_EQ(document.deletedNotices.size(), 1u);
}

TEST_F(TaskTableTest, DeletingAReassignedDefectLeavesNoMirrorAnywhere) {
    document.currentUserId = 7;
    CTaskTable session(&document);  // Bob's web session
    CDefectRecord* crash = AddDefect(1, "Crash", 7);
    tasks.RebuildDefectItems();
    // Reassigned to Bob; only Bob's session has heard of it, so both tables mirror it now.
    Reassign(*crash, 8);
    session.AddDefectItem(crash, bob);
    CRecord* annsItem = tasks.FindDefectItem(crash);
    CRecord* bobsItem = session.FindDefectItem(crash);
    ASSERT_NE(annsItem, nullptr);
    ASSERT_NE(bobsItem, nullptr);

    crash->SetDeleted(true);
    // Removal takes no user and goes by the defect alone. The assignment now names Bob, so a check
    // against the assignee would leave the mirror in Ann's table.
    tasks.RemoveDefectItem(crash);
    session.RemoveDefectItem(crash);
    EXPECT_TRUE(Mirrored(tasks).empty());
    EXPECT_TRUE(Mirrored(session).empty());
    ASSERT_EQ(document.deletedNotices.size(), 2u);
    EXPECT_EQ(document.deletedNotices[0].code, kTasks);
    EXPECT_EQ(document.deletedNotices[0].record, annsItem);
    EXPECT_EQ(document.deletedNotices[1].code, kTasks);
    EXPECT_EQ(document.deletedNotices[1].record, bobsItem);

    // The defect object goes; the tables still sort and show every row.
    defects.RemoveValue(crash);
    delete crash;
    // A mirror holds a pointer to its defect, so one left behind would read a destroyed object
    // while sorting or giving its text.
    for (CTaskTable* table : {&tasks, &session}) {
        table->Sort();
        for (uint32_t i = 1; i <= table->Count(); ++i) {
            std::string text;
            table->RecordAt(i)->GetFieldText(4, text, nullptr);
        }
    }
}

TEST_F(TaskTableTest, UpdateOfADefectMarkedDeletedRemovesItsMirror) {
    document.currentUserId = 7;
    CDefectRecord* crash = AddDefect(1, "Crash", 7);
    CDefectRecord* hang = AddDefect(2, "Hang", 7);
    tasks.RebuildDefectItems();
    CRecord* crashItem = tasks.FindDefectItem(crash);

    crash->SetDeleted(true);
    // The deleted mark is dealt with before the user is looked at. Otherwise a table with nobody
    // logged in would keep the mirror, since adding and updating a live defect do nothing in that
    // state.
    document.currentUserId = 0;  // whoever is logged in
    tasks.UpdateDefectItem(crash);
    EXPECT_EQ(Mirrored(tasks), std::vector<CDefectRecord*>{hang});
    ASSERT_EQ(document.deletedNotices.size(), 1u);
    EXPECT_EQ(document.deletedNotices[0].code, kTasks);
    EXPECT_EQ(document.deletedNotices[0].record, crashItem);
}

TEST_F(TaskTableTest, ViewsOfTheListKeepNoMirrors) {
    document.currentUserId = 7;
    CDefectRecord* crash = AddDefect(1, "Crash", 7);
    tasks.RebuildDefectItems();
    std::unique_ptr<CRecordTable> view = tasks.Clone();
    auto* viewed = static_cast<CTaskRecord*>(view->RecordAt(1));
    ASSERT_TRUE(viewed->IsDefectItem());

    // This table only lists a record that it does not own, and that is set before the record goes
    // in. Neither call below may take the row out, and the original table must keep its mirror as
    // well.
    CTaskTable notOwning(&document);
    notOwning.SetOwnsRecords(false);
    notOwning.InsertAt(1, CObjectList::kEndIndex, &viewed);
    notOwning.RemoveDefectItem(crash);
    notOwning.RebuildDefectItems();
    EXPECT_EQ(notOwning.Count(), 1u);
    EXPECT_EQ(Mirrored(tasks), std::vector<CDefectRecord*>{crash});
}

}  // namespace

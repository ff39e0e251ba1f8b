// The to-do and filter pages' project, read back by a fresh document: the records those pages'
// tests count on, stored whole.
#include <gtest/gtest.h>

#include <string>

#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ListItem.h"
#include "records/project/FilterRecord.h"
#include "records/project/FilterTable.h"
#include "records/project/TaskRecord.h"
#include "records/project/TaskTable.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "support/TempDir.h"
#include "support/ToDoFilterProject.h"

using namespace webtest;

namespace {

// Checks a generated project by reading it back through a document that had no part in making it.
// For each test the fixture writes the project into a temporary directory, attaches the file to
// its own document and loads the filters, defects and tasks. The test then fetches records by
// table code and id through Find and compares their owners, states and texts with the constants
// the project's header shares with other tests.
class ToDoFilterProjectTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // A fatal failure here or in the attach ends SetUp, and GoogleTest then skips the test
        // body, so no lookup runs on a half-made project.
        ASSERT_TRUE(MakeToDoFilterProject(path_, &error)) << error;
        ASSERT_EQ(document_.AttachFile(path_), dbNoError);
        document_.Filters().LoadAll(true);
        document_.Defects().LoadAll(true);
        document_.Tasks().LoadAll(true);
    }

    template <typename T>
    T* Find(uint32_t table, uint32_t id) {
        // A record of another class gives null just as a null from FindRecord does, so the
        // callers' ASSERT_NE covers both.
        return dynamic_cast<T*>(document_.FindRecord(table, id));
    }

    // The order matters: path_ is initialized from dir_, and since members are destroyed in
    // reverse, the document goes before the directory that holds its file.
    TempDir dir_;
    std::string path_ = dir_.File("ToDo.knr");
    CDBDoc document_;
};

TEST_F(ToDoFilterProjectTest, TheAddedRecordsKeepTheirIdsOwnersAndFields) {
    auto* rita = Find<CUserRecord>(FourCharCode("user"), kRitaId);
    ASSERT_NE(rita, nullptr);
    EXPECT_EQ(rita->GetGroupId(), kReadersGroupId);
    auto* hostile = Find<CUserGroupRecord>(FourCharCode("ugrp"), kHostileGroupId);
    ASSERT_NE(hostile, nullptr);
    std::string name;
    hostile->GetName(name);
    EXPECT_EQ(name, kHostileGroupName);
    CListItemTable* priorities = document_.GetPickList(FourCharCode("prio"));
    ASSERT_NE(priorities, nullptr);
    // SetUp does not load this list, so it is loaded before Count is used. RecordAt counts from 1,
    // so RecordAt(Count()) is the last entry: with five priorities, RecordAt(5).
    priorities->LoadAll(true);
    std::string last;
    priorities->RecordAt(priorities->Count())->GetName(last);
    EXPECT_EQ(last, kHostilePriorityName);

    struct FilterCase {
        uint32_t id;
        const char* name;
        uint32_t owner;
        int16_t sharing;
    };
    // Each element names its type because the loop deduces an initializer_list from them; bare
    // inner braces would not compile.
    for (const FilterCase& c :
         {FilterCase{kAliceSharedFilterId, "Alice shared", kAliceId, CSharedRecord::kSharingShared},
          FilterCase{kBobPrivateFilterId, "Bob private", kBobId, CSharedRecord::kSharingPrivate},
          FilterCase{kBobPublicFilterId, "Bob public", kBobId, CSharedRecord::kSharingPublic},
          FilterCase{kBobSharedFilterId, "Bob shared", kBobId, CSharedRecord::kSharingShared}}) {
        auto* filter = Find<CFilterRecord>(FourCharCode("dflt"), c.id);
        // A missing filter ends the whole test, while the EXPECT lines below let the other cases
        // run; the case's name tells which one failed.
        ASSERT_NE(filter, nullptr) << c.name;
        filter->GetName(name);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(filter->GetOwnerId(), c.owner) << c.name;
        EXPECT_EQ(filter->GetSharing(), c.sharing) << c.name;
    }

    auto* bare = Find<CDefectRecord>(FourCharCode("dfct"), kAliceNoEntryDefect);
    ASSERT_NE(bare, nullptr);
    // Having no reported-by entry and being assigned are separate: this defect has zero entries
    // and still belongs to Alice.
    EXPECT_EQ(bare->GetReportedByCount(), 0);
    EXPECT_EQ(bare->GetWorkflow().assignedTo, kAliceId);
    auto* carols = Find<CDefectRecord>(FourCharCode("dfct"), kCarolHiddenAssignedDefect);
    ASSERT_NE(carols, nullptr);
    // The assignee comes from the workflow and the finder from the found-by summary, so each is
    // compared with its own user.
    EXPECT_EQ(carols->GetWorkflow().assignedTo, kCarolId);
    EXPECT_EQ(carols->GetFoundBySummary().foundBy, kDemoId);

    // No column for the kind, as all four tasks are expected to be reminders.
    struct TaskCase {
        uint32_t id;
        uint32_t owner;
        int16_t status;
        int16_t audience;
    };
    for (const TaskCase& c :
         {TaskCase{kAliceOpenTaskId, kAliceId, CTaskRecord::kOpen, 1},
          TaskCase{kAliceOnHoldTaskId, kAliceId, CTaskRecord::kOnHold, CTaskRecord::kOwnUserOnly},
          TaskCase{kAliceLongTaskId, kAliceId, CTaskRecord::kOpen, CTaskRecord::kOwnUserOnly},
          TaskCase{kBobTaskId, kBobId, CTaskRecord::kOpen, CTaskRecord::kOwnUserOnly}}) {
        auto* task = Find<CTaskRecord>(FourCharCode("task"), c.id);
        ASSERT_NE(task, nullptr) << c.id;
        EXPECT_EQ(task->GetUserId(), c.owner) << c.id;
        EXPECT_EQ(task->GetStatus(), c.status) << c.id;
        EXPECT_EQ(task->GetAudience(), c.audience) << c.id;
        EXPECT_EQ(task->GetKind(), CTaskRecord::kReminder) << c.id;
    }
    // Used without a null check because the loop above has already asserted that this task exists.
    // The reference points into the record, which document_ keeps.
    const CCountedString& notes = Find<CTaskRecord>(FourCharCode("task"), kAliceLongTaskId)->GetDescription();
    // Built from pointer and length, so the size compared is the stored length even if the text
    // held a zero byte.
    const std::string text(notes.GetText(), size_t(notes.GetLength()));
    EXPECT_EQ(text.size(), kLongDescriptionBytes);
    // Line breaks must be stored as a lone carriage return: "a\r\nb" would fail the second check
    // and "ab" the first.
    EXPECT_NE(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos);
}

}  // namespace

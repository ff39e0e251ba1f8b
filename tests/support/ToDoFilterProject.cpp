// The to-do and filter pages' project: the web test project, then the records those pages need,
// stored through the project document as the program stores them.
#include "support/ToDoFilterProject.h"

#include <cstdint>
#include <memory>
#include <string>

#include "document/DBDoc.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/project/AccessControl.h"
#include "records/project/FilterRecord.h"
#include "records/project/TaskRecord.h"
#include "records/project/TaskTable.h"
#include "support/WebProjectBuilder.h"
#include "tools/demo/ProjectMaker.h"

namespace {

using namespace webtest;

// The base class supplies the document, the clock values and the Add and Expect helpers; each step
// below adds one kind of record and hands its id to a helper together with the constant the header
// gives it.
class ToDoFilterBuilder : public WebProjectBuilder {
public:
    using WebProjectBuilder::WebProjectBuilder;

    // The base project is built first because the ids here carry on after its own. The order of
    // the steps counts too: Readers has to be added before the hostile group for the two to be
    // groups 8 and 9.
    void Build() {
        WebProjectBuilder::Build();
        MakeReadersAndRita();
        MakeHostileNames();
        MakeSharedFilters();
        MakeAssignedDefects();
        MakeTasks();
    }

private:
    void MakeReadersAndRita() {
        CUserGroupRecord* readers =
            AddGroup("Readers", "May look at filters and tasks, not change them",
                     [](CUserGroupRecord& group) {
                         // The list names the rights to leave out: every right is granted except
                         // adding and editing filters and tasks. It is set inside the callback,
                         // and rita is added afterwards because she needs the finished group.
                         group.SetFieldByCode(FourCharCode("SCMD"),
                                              AllRightsBut({kRightAddFilters, kRightEditFilters,
                                                            kRightAddTasks, kRightEditTasks}));
                     });
        Expect(readers->Id(), kReadersGroupId, "user group \"Readers\"");
        Expect(AddUser("rita", "ritapw", readers), kRitaId, "user \"rita\"");
    }

    void MakeHostileNames() {
        CUserGroupRecord* group = AddGroup(kHostileGroupName, "", [](CUserGroupRecord&) {});
        Expect(group->Id(), kHostileGroupId, "the hostile user group");
        // An id of 0 means the list refused the item. Throwing ends the build there, so no test
        // runs on a project that lacks the hostile name.
        if (document_.AddListItem(kPriorityList, kHostilePriorityName) == 0) {
            throw ProjectFillFailure{"the hostile priority was refused"};
        }
    }

    void MakeSharedFilters() {
        // All four filters share this range, defects 1 to 20, so they differ only in id, name,
        // owner and sharing.
        const auto numbers = int16_t(FilterRestriction::kDefectNumber);
        const std::vector<std::pair<uint32_t, std::string>> firstTwenty = {
            {FourCharCode("FROM"), "1"}, {FourCharCode("THRU"), "20"}};
        AddFilter(kAliceSharedFilterId, "Alice shared", kAliceId, CSharedRecord::kSharingShared,
                  numbers, firstTwenty);
        AddFilter(kBobPrivateFilterId, "Bob private", kBobId, CSharedRecord::kSharingPrivate,
                  numbers, firstTwenty);
        AddFilter(kBobPublicFilterId, "Bob public", kBobId, CSharedRecord::kSharingPublic,
                  numbers, firstTwenty);
        AddFilter(kBobSharedFilterId, "Bob shared", kBobId, CSharedRecord::kSharingShared,
                  numbers, firstTwenty);
    }

    void MakeAssignedDefects() {
        // Built by hand instead of through NewDefect, which carol's defect below uses, because
        // this one must carry no reported-by entry. Its assignment is its only event.
        auto bare = std::make_unique<CDefectRecord>(&document_);
        bare->SetSummary("Nobody reported this one yet");
        bare->SetProduct(product_);
        bare->SetEnteredBy(kDemoId);
        bare->SetDateEntered(DaysAgo(2));
        bare->SetAddedTime(DaysAgo(2));
        bare->AddEvent(std::make_unique<CAssignEvent>(kAliceId, DaysAgo(2)));
        AddNumbered(std::move(bare), kAliceNoEntryDefect, DaysAgo(1));

        std::unique_ptr<CDefectRecord> carols = NewDefect(kCarolHiddenAssignedDefect);
        carols->AddEvent(std::make_unique<CAssignEvent>(kCarolId, DaysAgo(2)));
        AddNumbered(std::move(carols), kCarolHiddenAssignedDefect, DaysAgo(1));
    }

    static std::string LongDescription() {
        std::string text;
        for (int line = 1; text.size() < kLongDescriptionBytes; ++line) {
            text += "Line " + std::to_string(line) + " of the long notes, kept as written.\r";
        }
        text.resize(kLongDescriptionBytes);
        return text;
    }

    // Stores a finished task and announces it to the document. The unique_ptr keeps the task until
    // the add has been checked; only then does release() leave it to the table, so the pointer
    // returned is not the caller's to delete.
    CTaskRecord* Store(std::unique_ptr<CTaskRecord> task, uint32_t expected, const char* text) {
        const std::string what = "task \"" + std::string(text) + "\"";
        Check(document_.Tasks().AddRecord(task.get()), what);
        CTaskRecord* added = task.release();
        document_.NotifyTaskAdded(added);
        Expect(added->Id(), expected, what);
        return added;
    }

    // Each task is whole before it is stored, so that the file holds it as listed.
    void MakeTasks() {
        // Makes a task with the fields all four share, entered three days ago. The raw pointer
        // goes into a unique_ptr before any setter runs, so an exception on the way cannot leak
        // it.
        auto make = [this](uint32_t owner, const char* text, int16_t status, int16_t audience) {
            auto* task = static_cast<CTaskRecord*>(document_.Tasks().CreateRecord());
            if (task == nullptr) throw ProjectFillFailure{"no task could be made"};
            std::unique_ptr<CTaskRecord> owned(task);
            task->SetToDoText(text);
            task->SetUserId(owner);
            task->SetKind(CTaskRecord::kReminder);
            task->SetStatus(status);
            task->SetAudience(audience);
            task->SetDateEntered(DaysAgo(3));
            return owned;
        };
        // The only task with audience 1 and the optional fields filled in. The Store calls run in
        // id order, 1 to 4, so a new task belongs after the last one.
        auto call = make(kAliceId, "Call the printer vendor", CTaskRecord::kOpen, 1);
        call->SetPriority(Item(kPriorityList, kPriorities[0]));
        call->SetDateNeeded(now_ + 10 * kSecondsPerDay);
        call->SetVersionNeeded("2.0");
        call->SetDescription("Ask about toner.");
        Store(std::move(call), kAliceOpenTaskId, "Call the printer vendor");
        Store(make(kAliceId, "Hold the release notes", CTaskRecord::kOnHold,
                   CTaskRecord::kOwnUserOnly),
              kAliceOnHoldTaskId, "Hold the release notes");
        auto notes = make(kAliceId, "Read the long notes", CTaskRecord::kOpen,
                          CTaskRecord::kOwnUserOnly);
        notes->SetDescription(LongDescription());
        Store(std::move(notes), kAliceLongTaskId, "Read the long notes");
        Store(make(kBobId, "Bob's own reminder", CTaskRecord::kOpen, CTaskRecord::kOwnUserOnly),
              kBobTaskId, "Bob's own reminder");
    }
};

}  // namespace

// The builder lives only inside the callback, which gets the document and the present time from
// MakeFilledProject.
bool MakeToDoFilterProject(const std::string& path, std::string* error, platform::Clock& clock) {
    return MakeFilledProject(path, "the to-do and filter test project",
                             webtest::kOldestDaysAgo + 40, clock,
                             [](CDBDoc& document, uint32_t now) {
                                 ToDoFilterBuilder(document, now).Build();
                             },
                             error);
}

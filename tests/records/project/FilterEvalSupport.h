// What the filter evaluation tests share: dates, clocks, a project of three people and defects
// with something in every field a restriction reads.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>

#include "core/containers/Dates.h"
#include "fakes/FakeDBDoc.h"
#include "platform/Clock.h"
#include "records/defects/Attachment.h"
#include "records/defects/DefectRecord.h"
#include "records/project/FilterEvaluation.h"
#include "records/project/FilterRecord.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"

namespace filtereval {

// Seconds from 1 January 1904 to 1 January 1970.
constexpr int64_t kUnixEpochAsDate = 2082844800;

inline uint32_t Date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return DateToSeconds(year, month, day, hour, minute, second);
}

// A clock standing at a local date (the tests run in UTC).
inline platform::ManualClock ClockAt(uint32_t date) {
    return platform::ManualClock(int64_t{date} - kUnixEpochAsDate);
}

inline void SetIds(ListRestriction& list, std::initializer_list<int32_t> ids) {
    list.mode = 1;
    for (int32_t id : ids) list.items->InsertAt(1, CDynamicArray::kEndIndex, &id);
}

// People of the project: users 7 and 8 (group 4), customer 9 (group 3).
class FilterEvalTest : public ::testing::Test {
protected:
    FilterEvalTest() : people_(&document_) {
        document_.AddTable(people_);
        AddPerson(7, false, 4);
        AddPerson(8, false, 4);
        AddPerson(9, true, 3);
    }

    void AddPerson(uint32_t id, bool customer, uint32_t group) {
        auto* person = new CUserRecord(&document_);
        person->SetId(id);
        person->SetCustomer(customer);
        person->SetGroupId(group);
        people_.InsertAt(1, CObjectList::kEndIndex, &person);
    }

    fakes::FakeDBDoc document_;
    CUserTable people_;
    platform::ManualClock clock_{ClockAt(Date(2005, 6, 15, 12))};
};

inline void AddEntry(CDefectRecord& defect, uint32_t reporter, uint32_t dateFound = kDateNotSet,
              const char* description = "") {
    auto entry = std::make_unique<CReportedByEntry>(defect.Owner());
    entry->SetReporter(reporter);
    entry->SetDateFound(dateFound);
    entry->SetDescription(description);
    ASSERT_TRUE(defect.AddReportedByEntry(std::move(entry)));
    defect.UpdateFoundBySummary();
}

inline void AddFix(CDefectRecord& defect, double hours) {
    defect.AddEvent(std::make_unique<CFixEvent>(8, Date(2001, 5, 1), "", hours, 0, 0, 0, "2.0"));
}

inline void PlainDefect(CDefectRecord&) {}

// A defect with something in every field a restriction reads.
inline void FullDefect(CDefectRecord& d) {
    d.SetNumber(12);
    d.SetSummary("Crash on save");
    d.SetProduct(3);
    d.SetType(2);
    d.SetPriority(1);
    d.SetDateEntered(Date(2001, 5, 1));
    d.SetEnteredBy(7);
    d.SetLastChangeTime(Date(2001, 5, 2));
    d.SetReference("REF-9");
    AddEntry(d, 9, Date(2001, 4, 30), "Disk full");
    AddEntry(d, 7, Date(2001, 4, 30), "Happens when the disk is FULL");
    d.SetVersionFound("2.1");
    d.AddEvent(std::make_unique<CAssignEvent>(7, Date(2001, 5, 1)));
    AddFix(d, 2.9);
    d.AddEvent(std::make_unique<CCloseEvent>(8, Date(2001, 5, 3), "", 0));
}

}  // namespace filtereval

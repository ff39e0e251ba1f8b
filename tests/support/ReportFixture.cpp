/*
 * Builds a small, fixed project file for report tests: three people, two short pick lists, three
 * defects with histories, two restricted user groups, a filter and the report definitions.
 * MakeReportFixture hands MakeFilledProject a callback that runs the filler's Build on the new
 * document. The steps build on each other, since defects need people and list items, and groups
 * need members and the filter. FixtureIds then finds the records again by name, so the names used
 * here act as keys and must stay unique within their kind.
 */
#include "support/ReportFixture.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/Dates.h"
#include "core/store/FileFormat.h"
#include "document/DBDoc.h"
#include "platform/Clock.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ListItem.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/AccessControl.h"
#include "records/project/FilterRecord.h"
#include "records/project/FilterTable.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "reports/model/ReportTable.h"
#include "tools/demo/ProjectMaker.h"

namespace reportfixture {

namespace {

constexpr uint32_t kTypeList = FourCharCode("type");
constexpr uint32_t kPriorityList = FourCharCode("prio");

// Compares first names only and returns the first match, or 0 when there is none. Record positions
// in the tables run from 1 to Count().
uint32_t PersonId(CDBDoc& document, std::string_view first) {
    std::string name;
    for (uint32_t i = 1; i <= document.Users().Count(); ++i) {
        auto* person = static_cast<CUserRecord*>(document.Users().RecordAt(i));
        person->GetFirstName(name);
        if (name == first) return person->Id();
    }
    return 0;
}

// The summary serves as the key, so two fixture defects must not share one. Gives 0 when no defect
// matches.
uint32_t DefectId(CDBDoc& document, std::string_view summary) {
    for (uint32_t i = 1; i <= document.Defects().Count(); ++i) {
        auto* defect = static_cast<CDefectRecord*>(document.Defects().RecordAt(i));
        if (defect->GetSummary() == summary) return defect->Id();
    }
    return 0;
}

class ReportFixtureFiller : public CProjectFiller {
public:
    ReportFixtureFiller(CDBDoc& document, uint32_t now, bool secured)
        : CProjectFiller(document, now), secured_(secured) {}

    // The order matters: MakeDefects uses the ids stored by MakePeople and the items from
    // MakeLists, and MakeGroups needs both too. The ids for the report definitions are looked up
    // last, once every named record exists.
    void Build() {
        MakePeople();
        MakeLists();
        MakeDefects();
        MakeGroups();
        CReportTable reports(&document_);
        reports.SetStore(document_.GetRecordStore());
        const Ids ids = FixtureIds(document_);
        AddDetailAndListDefinitions(document_, reports, ids);
        AddTabularDefinitions(document_, reports, ids);
    }

private:
    // Adds a person and returns the new id, which the caller keeps for reporters, events and group
    // members. Only Ann in a secured project gets a log-in and a group here; Bob and Cy get their
    // groups later in AddGroup.
    uint32_t AddPerson(const char* first, bool customer) {
        const std::string what = "person \"" + std::string(first) + "\"";
        auto person = std::make_unique<CUserRecord>(&document_);
        person->SetFirstName(first);
        person->SetLastName("");
        person->SetCustomer(customer);
        if (secured_ && std::string_view(first) == "Ann") {
            if (!person->SetLoginName("ann") || !person->SetPassword("ann")) {
                throw ProjectFillFailure{"the log-in of Ann was refused"};
            }
            person->SetGroupId(document_.FindRecordIdByName(FourCharCode("ugrp"),
                                                            "Administration"));
        }
        // The unique_ptr keeps the record until the add has passed Check, then lets go of it
        // because the document's table holds it from there on.
        Check(document_.Users().AddRecord(person.get()), what);
        CUserRecord* added = person.release();
        document_.NotifyUserAdded(added);
        // Membership is kept on both sides: the person already carries the group's id, and the
        // group must list the person as well.
        if (added->GetGroupId() != 0) {
            auto* group = dynamic_cast<CUserGroupRecord*>(
                document_.UserGroups().FindById(added->GetGroupId()));
            if (group == nullptr) throw ProjectFillFailure{"no group \"Administration\""};
            Check(group->AddUser(added->Id()), "Ann in \"Administration\"");
        }
        return added->Id();
    }

    void MakePeople() {
        ann_ = AddPerson("Ann", false);
        bob_ = AddPerson("Bob", false);
        cy_ = AddPerson("Cy", true);
    }

    // Empties the pick list before adding the given names, so that it holds just these items and
    // none of a new project's defaults.
    void Replace(uint32_t code, std::initializer_list<const char*> names) {
        CListItemTable* list = document_.GetPickList(code);
        if (list == nullptr) throw ProjectFillFailure{"no pick list"};
        std::vector<CRecord*> defaults;
        // The pointers are collected first because deleting while walking by position would shift
        // the records still to be visited.
        for (uint32_t i = 1; i <= list->Count(); ++i) defaults.push_back(list->RecordAt(i));
        for (CRecord* item : defaults) Check(list->DeleteRecord(item, false), "a default item");
        for (const char* name : names) {
            if (document_.AddListItem(code, name) == 0) {
                throw ProjectFillFailure{"the item \"" + std::string(name) + "\" was refused"};
            }
        }
    }

    void MakeLists() {
        Replace(kTypeList, {"Bug", "Feature"});
        Replace(kPriorityList, {"High", "Low"});
    }

    // Makes a defect that is not yet in the table. The reporter is also the person who entered it,
    // and the one day serves as date found, date entered and added time. A null priority leaves
    // that field unset.
    std::unique_ptr<CDefectRecord> NewDefect(const char* summary, uint32_t reporter, int day,
                                             const char* type, const char* priority) {
        auto defect = std::make_unique<CDefectRecord>(&document_);
        defect->SetSummary(summary);
        defect->SetType(Item(kTypeList, type));
        if (priority != nullptr) defect->SetPriority(Item(kPriorityList, priority));
        defect->SetProduct(FirstProduct());
        auto entry = std::make_unique<CReportedByEntry>(&document_);
        entry->SetReporter(reporter);
        entry->SetDateFound(Day(day));
        if (!defect->AddReportedByEntry(std::move(entry))) {
            throw ProjectFillFailure{"the report of \"" + std::string(summary) + "\" was refused"};
        }
        defect->UpdateFoundBySummary();
        defect->SetEnteredBy(reporter);
        defect->SetDateEntered(Day(day));
        defect->SetAddedTime(Day(day));
        return defect;
    }

    // Each history is in date order, and the day given to AddNumbered is that of the defect's last
    // event. Crash is reported on day 1, assigned on 2, fixed on 3 and verified on 4, so it is
    // added with Day(4).
    void MakeDefects() {
        auto crash = NewDefect("Crash", ann_, 1, "Bug", "High");
        crash->AddEvent(std::make_unique<CAssignEvent>(bob_, Day(2)));
        crash->AddEvent(std::make_unique<CFixEvent>(bob_, Day(3), nullptr, 1.0, 0, 0, 0, ""));
        crash->AddEvent(std::make_unique<CVerifyEvent>(ann_, Day(4), nullptr, kVerifyPassed));
        AddNumbered(std::move(crash), Day(4));

        // The one defect without a priority and the one reported by the customer, Cy; it is
        // assigned on the day it was reported.
        auto add = NewDefect("Add", cy_, 2, "Feature", nullptr);
        add->AddEvent(std::make_unique<CAssignEvent>(ann_, Day(2)));
        AddNumbered(std::move(add), Day(2));

        // Fixed without ever being assigned, closed on day 6 and reopened on day 7, so its last
        // event is neither a fix nor a close.
        auto bad = NewDefect("Bad", ann_, 5, "Bug", "Low");
        bad->AddEvent(std::make_unique<CFixEvent>(bob_, Day(5), nullptr, 1.0, 0, 0, 0, ""));
        bad->AddEvent(std::make_unique<CCloseEvent>(ann_, Day(6), nullptr, 0));
        bad->AddEvent(std::make_unique<CReopenEvent>(bob_, Day(7)));
        AddNumbered(std::move(bad), Day(7));
    }

    // Adds a group with one member, linking both ways: the group lists the person, and the
    // person's record gets the group's id and is written again. The returned reference is to the
    // record held by the table, so a caller can set a restriction on it and must then call
    // UpdateRecord.
    CUserGroupRecord& AddGroup(const char* name, uint32_t member) {
        const std::string what = "user group \"" + std::string(name) + "\"";
        auto group = std::make_unique<CUserGroupRecord>(&document_);
        group->SetName(name);
        Check(document_.UserGroups().AddRecord(group.get()), what);
        CUserGroupRecord* added = group.release();
        document_.NotifyUserGroupAdded(added);
        auto* person = dynamic_cast<CUserRecord*>(document_.Users().FindById(member));
        if (person == nullptr) throw ProjectFillFailure{"no member for " + what};
        Check(added->AddUser(member), what + " with its member");
        person->SetGroupId(added->Id());
        Check(document_.Users().UpdateRecord(person), "the member of " + what);
        return *added;
    }

    // Cy's group is limited to own defects, and Cy reported only Add. Bob's group gets a filter on
    // the type Bug, which Crash and Bad have and Add does not.
    void MakeGroups() {
        CUserGroupRecord& own = AddGroup("Own defects", cy_);
        own.SetLimitedToOwnDefects(true);
        Check(document_.UserGroups().UpdateRecord(&own), "user group \"Own defects\"");

        auto filter = std::make_unique<CFilterRecord>(&document_);
        filter->SetName("Bugs");
        const auto type = int16_t(FilterRestriction::kType);
        filter->SetFilterFieldByCode(FourCharCode("BUTN"), "2", type);
        // The filter value is the item's record id as decimal text, not its name, so the Bug item
        // must exist by now.
        filter->SetFilterFieldByCode(FourCharCode("LIST"),
                                     std::to_string(Item(kTypeList, "Bug")), type);
        Check(document_.Filters().AddRecord(filter.get()), "filter \"Bugs\"");
        CFilterRecord* bugs = filter.release();
        document_.NotifyFilterAdded(bugs);

        CUserGroupRecord& bugsOnly = AddGroup("Bugs only", bob_);
        // The filter had to be added first, as the group refers to it by its record id.
        bugsOnly.SetFilterId(bugs->Id());
        Check(document_.UserGroups().UpdateRecord(&bugsOnly), "user group \"Bugs only\"");
    }

    const bool secured_;
    uint32_t ann_ = 0;
    uint32_t bob_ = 0;
    uint32_t cy_ = 0;
};

}  // namespace

// Day 1 is noon on 5 March 2001, a Monday, so days 1 to 7 run from Monday to Sunday. Numbers up to
// 27 stay within March.
uint32_t Day(int n) {
    return DateToSeconds(2001, 3, n + 4, 12, 0, 0);
}

// Reads the ids from the document instead of assuming the order in which they were given out. A
// name changed in the filler must be changed here too.
Ids FixtureIds(CDBDoc& document) {
    Ids ids;
    ids.ann = PersonId(document, "Ann");
    ids.bob = PersonId(document, "Bob");
    ids.cy = PersonId(document, "Cy");
    ids.ownGroup = document.FindRecordIdByName(FourCharCode("ugrp"), "Own defects");
    ids.bugsGroup = document.FindRecordIdByName(FourCharCode("ugrp"), "Bugs only");
    ids.bugsFilter = document.FindRecordIdByName(FourCharCode("dflt"), "Bugs");
    ids.bug = document.FindRecordIdByName(kTypeList, "Bug");
    ids.feature = document.FindRecordIdByName(kTypeList, "Feature");
    ids.high = document.FindRecordIdByName(kPriorityList, "High");
    ids.low = document.FindRecordIdByName(kPriorityList, "Low");
    ids.d1 = DefectId(document, "Crash");
    ids.d2 = DefectId(document, "Add");
    ids.d3 = DefectId(document, "Bad");
    return ids;
}

}  // namespace reportfixture

bool MakeReportFixture(const std::string& path, bool secured, std::string* error) {
    // A manual clock set to a fixed time keeps the project's contents independent of when the test
    // runs.
    platform::ManualClock clock(reportfixture::kNowUnix);
    return MakeFilledProject(
        path, "the report test project", 30, clock,
        [secured](CDBDoc& document, uint32_t now) {
            reportfixture::ReportFixtureFiller(document, now, secured).Build();
        },
        error, secured);
}

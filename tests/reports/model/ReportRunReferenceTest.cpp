// The counts of the distribution and trend reports, made in one walk over the defects, against a
// literal reading of how a report is defined: for every row a fresh filter with the row's
// restrictions, the defects it lets pass collected one row at a time. The project is generated
// (2,000 defects with random histories, people who report and work on them, a group limited to
// its own defects within a filter, a group with a filter only), stored once, and every report-on,
// choice and period kind is run for nobody in particular and for each restricted person.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/containers/Dates.h"
#include "core/containers/Messages.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "platform/Clock.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/FilterEvaluation.h"
#include "records/project/FilterRecord.h"
#include "records/project/FilterTable.h"
#include "records/project/SystemRecord.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "reports/model/ReportCounts.h"
#include "support/TempDir.h"
#include "tools/demo/ProjectMaker.h"

namespace {

// Also the lower bound the test sets for the reopened table. Deleted defects still count towards
// it, as a deletion here leaves the record in the table.
constexpr uint32_t kDefects = 2000;
// The width of the window from which Moment draws its dates. The project is created with ten days
// more than this.
constexpr uint32_t kHistoryDays = 150;
// 20 March 2001 12:00 UTC.
constexpr int64_t kUnixNow = 985089600;

// Used for the rows of the distribution by status and for the status columns of a trend.
const uint32_t kStatusList = FourCharCode("stat");

// ---- The generated project ---------------------------------------------------------------------

struct Generated {
    // Both ids are filled in by the filler while it builds and read by the test afterwards, so the
    // test must hold this struct until the runs are done.
    uint32_t limitedUser = 0;   // own defects, within a filter
    uint32_t filteredUser = 0;  // a filter only
};

// Fills the project from one random generator with a fixed seed. Values that are missing, people
// who do not exist, deleted defects and dates on the edge of a day are mixed in on purpose,
// because those are the places where two ways of counting can part.
class ReferenceProjectFiller : public CProjectFiller {
public:
    ReferenceProjectFiller(CDBDoc& document, uint32_t now, Generated& out)
        : CProjectFiller(document, now), out_(out) {}

    // The order follows the ids each step needs: list items before the filters that name them,
    // filters before groups, groups before people, and people and configurations before defects.
    // The exclusive access spans all of it and is ended explicitly, so that its status can be
    // checked.
    void Build() {
        AdministratorAsDemo();
        CExclusiveAccess access(*document_.GetRecordStore(), true);
        Check(access.Status(), "the exclusive access");
        Items();
        for (int n = 0; n < 3; ++n) {
            std::unique_ptr<CRecord> record(document_.TestConfigs().CreateRecord());
            static_cast<CSystemRecord&>(*record).SetName("Lab " + std::to_string(n));
            Check(document_.TestConfigs().AddRecord(record.get()), "a test configuration");
            // The record is released only after the add was checked; until then the unique_ptr
            // would free it.
            configs_.push_back(record.release()->Id());
        }
        // Indexes 0 and 1 exist because ItemsOf returns at least three ids.
        const uint32_t typeFilter = AddFilter("Two types", FilterRestriction::kType,
                                              {types_[0], types_[1]});
        const uint32_t priorityFilter =
            AddFilter("Not the last priority", FilterRestriction::kPriority,
                      std::vector<uint32_t>(priorities_.begin(), priorities_.end() - 1));
        CUserGroupRecord* limited = AddGroup("Limited", true, typeFilter);
        CUserGroupRecord* filtered = AddGroup("Filtered", false, priorityFilter);
        // Every third person from P2 on is a customer: P2, P5, P8, P11, P14 and P17. P3 joins the
        // limited group as a user and P5 the filtered group as a customer, so the two restrictions
        // are also tried on both kinds of person.
        for (int n = 0; n < 20; ++n) {
            CUserGroupRecord* group = n == 3 ? limited : n == 5 ? filtered : nullptr;
            people_.push_back(AddPerson(n, n % 3 == 2, group));
        }
        // The indexes must match the 3 and 5 in the loop above.
        out_.limitedUser = people_[3];
        out_.filteredUser = people_[5];
        for (uint32_t n = 1; n <= kDefects; ++n) AddDefect(n);
        Check(access.End(true), "the end of the exclusive access");
    }

private:
    // Returns at least three ids, on which Pick and the two filters rely. A list with one item
    // gets "Item 1" and "Item 2" added.
    std::vector<uint32_t> ItemsOf(uint32_t list) {
        std::vector<uint32_t> ids;
        CRecordTable* table = document_.GetTable(list);
        if (table == nullptr) throw ProjectFillFailure{"no pick list"};
        for (uint32_t i = 1; i <= table->Count(); ++i) ids.push_back(table->RecordAt(i)->Id());
        // A list a new project leaves empty gets items of its own.
        for (int n = 1; ids.size() < 3; ++n) {
            ids.push_back(document_.AddListItem(list, "Item " + std::to_string(n)));
        }
        return ids;
    }

    void Items() {
        types_ = ItemsOf(FourCharCode("type"));
        priorities_ = ItemsOf(FourCharCode("prio"));
        resolutions_ = ItemsOf(FourCharCode("reso"));
        products_ = ItemsOf(FourCharCode("prod"));
        components_ = ItemsOf(FourCharCode("comp"));
        dispositions_ = ItemsOf(FourCharCode("usta"));
    }

    uint32_t AddFilter(const char* name, FilterRestriction restriction,
                       const std::vector<uint32_t>& ids) {
        auto filter = std::make_unique<CFilterRecord>(&document_);
        filter->SetName(name);
        ListRestriction* list = filter->GetList(static_cast<int16_t>(restriction));
        // Mode 1 makes the restriction apply to the items in the list, as the reference filters
        // below use it too.
        list->mode = 1;
        for (uint32_t id : ids) list->items->InsertAt(1, CDynamicArray::kEndIndex, &id);
        Check(document_.Filters().AddRecord(filter.get()), name);
        return filter.release()->Id();
    }

    CUserGroupRecord* AddGroup(const char* name, bool ownDefects, uint32_t filterId) {
        auto group = std::make_unique<CUserGroupRecord>(&document_);
        group->SetName(name);
        group->SetLimitedToOwnDefects(ownDefects);
        group->SetFilterId(filterId);
        Check(document_.UserGroups().AddRecord(group.get()), name);
        // The table keeps the record, so the pointer handed back is for reading and adding members
        // and must not be deleted.
        return group.release();
    }

    // Membership is entered on both sides: the person gets the group's id before being stored, and
    // the group gets the person's id, which is known only once the record has been added.
    uint32_t AddPerson(int n, bool customer, CUserGroupRecord* group) {
        auto person = std::make_unique<CUserRecord>(&document_);
        person->SetFirstName("P" + std::to_string(n));
        person->SetLastName(customer ? "Customer" : "User");
        person->SetCustomer(customer);
        if (group != nullptr) person->SetGroupId(group->Id());
        Check(document_.Users().AddRecord(person.get()), "a person");
        CUserRecord* added = person.release();
        if (group != nullptr) Check(group->AddUser(added->Id()), "a member");
        return added->Id();
    }

    template <typename T>
    T Pick(const std::vector<T>& from) {
        // The vector must not be empty, since size() - 1 would wrap round to a huge upper bound.
        return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random_)];
    }
    // Draws 0 to 99, so Chance(7) is true for the seven values 0 to 6.
    bool Chance(int percent) { return std::uniform_int_distribution<int>(0, 99)(random_) < percent; }
    // A value of the list, 0 now and then.
    uint32_t MaybeItem(const std::vector<uint32_t>& from) { return Chance(7) ? 0 : Pick(from); }
    // A person, now and then nobody or somebody who is not in the project.
    uint32_t Someone() {
        // About 3 in 100 are nobody. Of the remaining 97, 2 in 100 become 9999, so close to 2 in
        // 100 of all.
        if (Chance(3)) return 0;
        if (Chance(2)) return 9999;
        return Pick(people_);
    }
    // A moment in the history: whole days often, so that period bounds are hit.
    uint32_t Moment(uint32_t after) {
        // With after set to 0 the whole window of 150 days is open; otherwise the date is not
        // before after.
        const uint32_t first = now_ - kHistoryDays * kSecondsPerDay;
        const uint32_t start = std::max(after, first);
        // Keeps the distribution below from getting a lower bound above its upper one, which is
        // undefined.
        if (start >= now_) return now_;
        uint32_t date = std::uniform_int_distribution<uint32_t>(start, now_)(random_);
        if (Chance(15)) date -= date % kSecondsPerDay;
        // Moves the date to 23:59:59 of its day. As now_ is at noon, a date from the last day can
        // end up later than now_.
        if (Chance(5)) date = date - date % kSecondsPerDay + kSecondsPerDay - 1;
        // Rounding down can fall below the lower bound. With a start at 10:00 and a draw of 15:00
        // on the same day, midnight would lie before the start, so the start is returned.
        return std::max(date, start);
    }

    void AddDefect(uint32_t n) {
        auto defect = std::make_unique<CDefectRecord>(&document_);
        defect->SetSummary("Defect " + std::to_string(n));
        defect->SetType(MaybeItem(types_));
        defect->SetPriority(MaybeItem(priorities_));
        defect->SetProduct(MaybeItem(products_));
        defect->SetComponent(MaybeItem(components_));
        defect->SetDisposition(MaybeItem(dispositions_));
        const uint32_t found = Moment(0);
        // The chances are nested: 80 in 100 get one entry, 10 get two, 5 get none and 5 get three.
        // Defects without an entry have no finder, and those with several test which one counts.
        const int entries = Chance(80) ? 1 : Chance(50) ? 2 : Chance(50) ? 0 : 3;
        for (int e = 0; e < entries; ++e) {
            auto entry = std::make_unique<CReportedByEntry>(&document_);
            entry->SetReporter(Someone());
            // The first entry takes the date from which the history starts, and later ones are
            // drawn from that date on.
            entry->SetDateFound(e == 0 ? found : Moment(found));
            if (Chance(60)) {
                entry->SetConfigurationKind(CReportedByEntry::kStandardConfiguration);
                entry->SetStandardConfiguration(Chance(10) ? 0 : Pick(configs_));
            }
            defect->AddReportedByEntry(std::move(entry));
        }
        // Has to come after the loop, so that the summary can take in the entries just added.
        defect->UpdateFoundBySummary();
        uint32_t date = found;
        const int events = std::uniform_int_distribution<int>(0, 7)(random_);
        for (int e = 0; e < events; ++e) {
            // One event in ten is drawn from the whole window, so a history need not be in date
            // order. The next event then builds on that date.
            date = Chance(10) ? Moment(0) : Moment(date);
            const uint32_t who = Someone();
            std::unique_ptr<CDefectEvent> event;
            // The kinds 2 to 9 are equally likely, and 9 falls to the default branch. A comment, a
            // release note and an estimate are among them because a trend by status treats them
            // unlike the others.
            switch (std::uniform_int_distribution<int>(2, 9)(random_)) {
                case 2: event = std::make_unique<CAssignEvent>(who, date); break;
                case 3:
                    event = std::make_unique<CFixEvent>(who, date, nullptr, 1.0, 0, 0,
                                                        MaybeItem(resolutions_), "1.1");
                    break;
                case 4:
                    event = std::make_unique<CVerifyEvent>(
                        who, date, nullptr,
                        static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 2)(random_)));
                    // The three results 0, 1 and 2 lead to three different statuses in
                    // ReferenceTrend.
                    break;
                case 5:
                    event = std::make_unique<CCloseEvent>(who, date, nullptr,
                                                          MaybeItem(resolutions_));
                    break;
                case 6: event = std::make_unique<CReopenEvent>(who, date); break;
                case 7:
                    event = std::make_unique<CEstimateEvent>(who, date, nullptr, 2.0, kDateNotSet,
                                                             "2.0");
                    break;
                case 8: event = std::make_unique<CCommentEvent>(who, date); break;
                default:
                    event = std::make_unique<CReleaseNotesEvent>(who, date, nullptr, "1.2");
                    break;
            }
            defect->AddEvent(std::move(event));
        }
        CDefectRecord& added = AddNumbered(std::move(defect), now_);
        // Some defects are deleted after they were stored, so that both ways of counting have
        // records to leave out.
        if (Chance(3)) Check(document_.Defects().DeleteRecord(&added, true), "a deletion");
    }

    Generated& out_;
    // The fixed seed makes a failure repeatable on the same standard library. Each draw shifts the
    // ones after it, so adding one changes the whole project from there on. The expected counts
    // are computed from the project and need no change.
    std::mt19937 random_{20010320};
    std::vector<uint32_t> people_, types_, priorities_, resolutions_, products_, components_,
        dispositions_, configs_;
};

// ---- The literal reading -----------------------------------------------------------------------

// The defects that pass filter for user, as a report's row collects them.
std::vector<CDefectRecord*> Collect(CDBDoc& document, CFilterRecord& filter, uint32_t user) {
    // The date restrictions have to be resolved before the filter is used, and again after each
    // change, because callers set new bounds on the same filter.
    filter.ResolveDateRestrictions(document.Defects().Clock());
    std::unique_ptr<CObjectList> list =
        document.Defects().CollectMatching(PassesFilterUnlessDeleted, &filter, user);
    std::vector<CDefectRecord*> defects;
    // The list counts from 1. It is freed on return, and the vector takes over only the pointers.
    for (uint32_t i = 1; i <= list->Count(); ++i) {
        defects.push_back(static_cast<CDefectRecord*>(list->GetValueAt(i)));
    }
    return defects;
}

void SetDate(DateRestriction& date, const ReportPeriod& period) {
    date.mode = kDateModeBetween;
    date.from = period.start;
    date.thru = period.end;
}

// A report over all dates restricts no date found, so a defect without one counts as well.
void SetFoundDate(DateRestriction& date, const ReportPeriod& period) {
    if (!period.unbounded) SetDate(date, period);
}

// Empties the list before adding, so that exactly one id is left. An id of 0 is a real entry here:
// it asks for defects without a value, as the "Unknown" rows do.
void SetList(ListRestriction& list, uint32_t id) {
    list.mode = 1;
    list.items->RemoveAt(list.items->Count(), 1);
    list.items->InsertAt(1, CDynamicArray::kEndIndex, &id);
}

// Adds to what is there, unlike SetList. On a new filter both come to the same.
void AddToList(ListRestriction& list, uint32_t id) {
    list.mode = 1;
    list.items->InsertAt(1, CDynamicArray::kEndIndex, &id);
}

std::vector<CRecord*> Live(CRecordTable* table) {
    std::vector<CRecord*> records;
    for (uint32_t i = 1; i <= table->Count(); ++i) {
        // Deleted records get neither a row nor a column.
        if (!table->RecordAt(i)->IsDeleted()) records.push_back(table->RecordAt(i));
    }
    return records;
}

// Both ends of the period count as inside. The first match ends the search, so a defect this
// person re-opened three times counts once.
bool HasReopenBy(const CDefectRecord& defect, uint32_t person, const ReportPeriod& period) {
    for (uint32_t i = 1; i <= defect.GetEventCount(); ++i) {
        const CDefectEvent* event = defect.GetEvent(i);
        if (event->GetType() == kEventReopen && event->GetUser() == person &&
            event->GetDate() >= period.start && event->GetDate() <= period.end) {
            return true;
        }
    }
    return false;
}

// Three kinds of table: reportOn 1 has a row for each person, 2 a row for each item of a list, and
// the rest a row for each status with a column for each item. Each row gets its own filter, so
// nothing can leak from one row into the next.
CReportCountTable ReferenceDistribution(CDBDoc& document, const DistributionSettings& s,
                                        const ReportPeriod& period, uint32_t user) {
    CReportCountTable table;
    if (s.reportOn == 1) {
        std::vector<uint32_t> ids;
        for (CRecord* person : Live(document.GetTable(FourCharCode("user")))) {
            std::string name;
            static_cast<CUserRecord*>(person)->GetDisplayName(name);
            table.rows.push_back({name, {}});
            ids.push_back(person->Id());
        }
        // The row for id 0 is there even when its count is 0. The ids vector runs parallel to the
        // rows, so both must grow together.
        table.rows.push_back({"Unknown", {}});
        ids.push_back(0);
        static const char* const kRoles[] = {"Found",    "Assigned", "Fixed",
                                             "Verified", "Closed",   "Re-opened"};
        table.heading = "User Name";
        table.columns.push_back({kRoles[s.choice1 - 1], 0, 0});
        for (size_t r = 0; r < ids.size(); ++r) {
            CFilterRecord filter(&document);
            FilterRestrictions& f = filter.Restrictions();
            switch (s.choice1) {
                case 1: SetFoundDate(f.dateFound, period); SetList(f.foundBy, ids[r]); break;
                case 2: SetDate(f.dateAssigned, period); SetList(f.assignedTo, ids[r]); break;
                case 3: SetDate(f.dateFixed, period); SetList(f.fixedBy, ids[r]); break;
                case 4: SetDate(f.dateVerified, period); SetList(f.verifiedBy, ids[r]); break;
                case 5: SetDate(f.dateClosed, period); SetList(f.closedBy, ids[r]); break;
                // Choice 6, re-opened, sets no restriction. The filter passes all defects the user
                // may see, and HasReopenBy decides below.
                default: break;
            }
            int32_t count = 0;
            for (CDefectRecord* defect : Collect(document, filter, user)) {
                if (s.choice1 != 6 || HasReopenBy(*defect, ids[r], period)) ++count;
            }
            table.rows[r].counts = {count};
        }
    } else if (s.reportOn == 2) {
        static const uint32_t kLists[] = {kStatusList,           FourCharCode("type"),
                                          FourCharCode("prio"),  FourCharCode("prod"),
                                          FourCharCode("reso"),  FourCharCode("scfg"),
                                          FourCharCode("comp"),  FourCharCode("usta")};
        static const char* const kHeadings[] = {"Status",     "Type",       "Priority",
                                                "Product",    "Resolution", "Test Configuration",
                                                "Component",  "Disposition"};
        table.heading = kHeadings[s.choice2 - 1];
        table.columns.push_back({"Found", 0, 0});
        std::vector<CRecord*> items = Live(document.GetTable(kLists[s.choice2 - 1]));
        // Goes one past the last item: the extra round has id 0 and stands for defects without a
        // value.
        for (size_t r = 0; r <= items.size(); ++r) {
            const uint32_t id = r < items.size() ? items[r]->Id() : 0;
            CFilterRecord filter(&document);
            FilterRestrictions& f = filter.Restrictions();
            SetFoundDate(f.dateFound, period);
            // The order must match kLists and kHeadings above, since the same choice indexes all
            // three.
            ListRestriction* lists[] = {&f.status,     &f.type,       &f.priority,  &f.product,
                                        &f.resolution, &f.testConfig, &f.component, &f.disposition};
            SetList(*lists[s.choice2 - 1], id);
            const int32_t count = static_cast<int32_t>(Collect(document, filter, user).size());
            std::string name = "Unknown";
            if (r < items.size()) items[r]->GetName(name);
            // Items get a row even with a count of 0, but "Unknown" appears only if something
            // falls into it. The report by person differs in this.
            if (r < items.size() || count > 0) table.rows.push_back({name, {count}});
        }
    } else {
        static const uint32_t kLists[] = {FourCharCode("type"), FourCharCode("prio"),
                                          FourCharCode("prod"), FourCharCode("comp")};
        table.heading = "Status";
        for (CRecord* item : Live(document.GetTable(kLists[s.choice3 - 1]))) {
            std::string name;
            item->GetName(name);
            table.columns.push_back({name, item->Id(), 0});
        }
        for (CRecord* status : Live(document.GetTable(kStatusList))) {
            CFilterRecord filter(&document);
            SetList(filter.Restrictions().status, status->Id());
            SetFoundDate(filter.Restrictions().dateFound, period);
            CountRow row;
            status->GetName(row.name);
            row.counts.assign(table.columns.size(), 0);
            for (CDefectRecord* defect : Collect(document, filter, user)) {
                const uint32_t value[] = {defect->GetType(), defect->GetPriority(),
                                          defect->GetProduct(), defect->GetComponent()};
                for (size_t c = 0; c < table.columns.size(); ++c) {
                    // Columns are matched by item id. A defect with the value 0 passes the row's
                    // filter but fits no column, so a row can add up to less than the defects it
                    // collected.
                    if (table.columns[c].itemId == value[s.choice3 - 1]) ++row.counts[c];
                }
            }
            table.rows.push_back(row);
        }
    }
    // Fills the totals that ExpectSameTable compares, so it must come after the last row.
    table.SumColumns();
    return table;
}

// The month runs from 1 to 12. February has 29 days in 2000 but 28 in 1900 and 2001.
int DaysIn(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// The periods walked one at a time, as the definition says, with its month-end rule.
std::vector<ReportPeriod> ReferencePeriods(const ReportPeriod& whole, uint16_t kind,
                                           std::vector<int>& months) {
    std::vector<ReportPeriod> periods;
    DateFields f;
    SplitSeconds(whole.start, f);
    int year = f.year, month = f.month;
    // The first period begins at midnight of the day in which the whole period starts, so it can
    // begin earlier than whole.start. The 64-bit type leaves room for the steps beyond the end.
    int64_t p = DateToSeconds(f.year, f.month, f.day, 0, 0, 0);
    while (p <= whole.end) {
        int64_t next;
        if (kind == 1) {
            next = p + 86400;
        } else if (kind == 2) {
            next = p + 7 * 86400;
        } else {
            const int y = month == 12 ? year + 1 : year;
            const int m = month == 12 ? 1 : month + 1;
            // Takes the day from the original start and not from the previous period. Starting on
            // 31 January 2001 the next starts are 28 February and 31 March, not 28 March.
            next = DateToSeconds(y, m, std::min<int>(f.day, DaysIn(y, m)), 0, 0, 0);
        }
        // A period ends one second before the next begins, so no moment is counted twice. The last
        // one is not cut at whole.end and may run past it.
        periods.push_back({static_cast<uint32_t>(p), static_cast<uint32_t>(next - 1)});
        // Kept beside the periods, because the rows of a monthly trend are named by month number
        // and the others by date.
        months.push_back(month);
        if (kind == 3) {
            year = month == 12 ? year + 1 : year;
            month = month == 12 ? 1 : month + 1;
        }
        p = next;
    }
    return periods;
}

// Makes one row for each period. With reportOn 1 it walks the events of the visible defects and
// counts status changes; otherwise it counts the defects that had the chosen event in the period,
// split by type, priority or resolution.
CReportCountTable ReferenceTrend(CDBDoc& document, const TrendSettings& s,
                                 const ReportPeriod& whole, uint32_t user) {
    CReportCountTable table;
    table.heading = "Date";
    std::vector<int> months;
    const std::vector<ReportPeriod> periods = ReferencePeriods(whole, s.period, months);
    if (s.reportOn == 1) {
        for (CRecord* status : Live(document.GetTable(kStatusList))) {
            std::string name;
            status->GetName(name);
            // Status columns are numbered by position, 1 for the first, and not by record id. The
            // counting below uses the status number minus 1 as its index.
            table.columns.push_back({name, static_cast<uint32_t>(table.columns.size() + 1), 0});
        }
    } else {
        static const uint32_t kLists[] = {FourCharCode("type"), FourCharCode("prio"),
                                          FourCharCode("reso")};
        for (CRecord* item : Live(document.GetTable(kLists[s.choice2 - 1]))) {
            std::string name;
            item->GetName(name);
            table.columns.push_back({name, item->Id(), 0});
        }
    }
    // A filter without restrictions leaves just what the user is allowed to see, and one
    // collection serves all periods.
    CFilterRecord everything(&document);
    const std::vector<CDefectRecord*> visible = Collect(document, everything, user);
    // A single filter serves all periods here. Each round overwrites the two dates, while the
    // status entry added below must stay, which is why it is set once before the loop.
    CFilterRecord filter(&document);
    FilterRestrictions& f = filter.Restrictions();
    if (s.reportOn == 2 && s.choice1 == 3) AddToList(f.status, 4);
    if (s.reportOn == 2 && s.choice1 == 4) AddToList(f.status, 3);
    for (size_t k = 0; k < periods.size(); ++k) {
        const ReportPeriod& period = periods[k];
        CountRow row;
        if (s.period == 3) {
            // The index is the month number from 1 to 12 that ReferencePeriods stored for this
            // row.
            LoadIndexedString(row.name, 20200, months[k]);
        } else {
            FormatDate(period.start, false, row.name);
        }
        row.counts.assign(table.columns.size(), 0);
        auto in = [&](uint32_t date) { return date >= period.start && date <= period.end; };
        if (s.reportOn == 1) {
            for (CDefectRecord* defect : visible) {
                // The date found counts in the first column on its own, in addition to whatever
                // the events add.
                if (defect->GetDateFound() != kDateNotSet && in(defect->GetDateFound())) {
                    ++row.counts[0];
                }
                // The status carries over from event to event within one defect. An estimate
                // changes nothing, so a fix followed by an estimate counts twice in the second
                // column. A comment sets it to 0, and an estimate after that counts nowhere.
                // Events outside the period and assignments are skipped without touching it.
                int16_t status = 1;
                for (uint32_t i = 1; i <= defect->GetEventCount(); ++i) {
                    const CDefectEvent* event = defect->GetEvent(i);
                    if (!in(event->GetDate()) || event->GetType() == kEventAssign) continue;
                    switch (event->GetType()) {
                        case kEventOpen: status = 1; break;
                        case kEventFix: status = 2; break;
                        case kEventVerify: {
                            const auto result = static_cast<const CVerifyEvent*>(event)->GetResult();
                            // Result 0 leads to status 3, result 1 to status 4 and result 2 back
                            // to 2, the status of a fix.
                            status = result == 0 ? 3 : result == 1 ? 4 : 2;
                            break;
                        }
                        case kEventClose: status = 5; break;
                        case kEventReopen: status = 6; break;
                        case kEventComment:
                        case kEventReleaseNotes: status = 0; break;
                        default: break;
                    }
                    // The 0 of comments has no column, and a project with fewer statuses has fewer
                    // columns, so both must be kept from the index.
                    if (status != 0 && static_cast<size_t>(status) <= row.counts.size()) {
                        ++row.counts[static_cast<size_t>(status - 1)];
                    }
                }
            }
        } else {
            switch (s.choice1) {
                case 1: SetDate(f.dateFound, period); break;
                case 2: SetDate(f.dateFixed, period); break;
                case 3:
                // Choices 3 and 4 share the verification date and differ by the status added
                // before the loop.
                case 4: SetDate(f.dateVerified, period); break;
                case 5: SetDate(f.dateClosed, period); break;
                default: break;
            }
            for (CDefectRecord* defect : Collect(document, filter, user)) {
                if (s.choice1 == 6) {
                    bool reopened = false;
                    for (uint32_t i = 1; i <= defect->GetEventCount(); ++i) {
                        const CDefectEvent* event = defect->GetEvent(i);
                        // Looks at all events but notes only whether one matches, so a defect
                        // counts once for a period however often it was re-opened.
                        reopened |= event->GetType() == kEventReopen && in(event->GetDate());
                    }
                    if (!reopened) continue;
                }
                // The order must match kLists above. The resolution comes from the defect's
                // workflow state, not from a single event.
                const uint32_t value[] = {defect->GetType(), defect->GetPriority(),
                                          defect->GetWorkflow().resolution};
                for (size_t c = 0; c < table.columns.size(); ++c) {
                    if (table.columns[c].itemId == value[s.choice2 - 1]) ++row.counts[c];
                }
            }
        }
        table.rows.push_back(row);
    }
    table.SumColumns();
    return table;
}

void ExpectSameTable(const CReportCountTable& made, const CReportCountTable& expected,
                     const std::string& what) {
    EXPECT_EQ(made.heading, expected.heading) << what;
    // Asserts the sizes before the loops, which index both tables by the same number. A failed
    // assertion leaves this function only, and the caller goes on with the next run.
    ASSERT_EQ(made.columns.size(), expected.columns.size()) << what;
    for (size_t c = 0; c < made.columns.size(); ++c) {
        EXPECT_EQ(made.columns[c].name, expected.columns[c].name) << what;
        EXPECT_EQ(made.columns[c].total, expected.columns[c].total) << what << " column " << c;
    }
    ASSERT_EQ(made.rows.size(), expected.rows.size()) << what;
    for (size_t r = 0; r < made.rows.size(); ++r) {
        EXPECT_EQ(made.rows[r].name, expected.rows[r].name) << what << " row " << r;
        EXPECT_EQ(made.rows[r].counts, expected.rows[r].counts)
            << what << " row " << r << " (" << made.rows[r].name << ")";
    }
}

// Builds the project, opens it again from its file, and compares both ways of counting for 111
// combinations and three users, which makes 333 comparisons.
TEST(ReportRunReferenceTest, OneWalkCountsAsEveryRowsOwnFilter) {
    TempDir dir;
    platform::ManualClock clock(kUnixNow);
    Generated generated;
    std::string error;
    const std::string path = dir.File("reference.knr");
    ASSERT_TRUE(MakeFilledProject(path, "the report reference project", kHistoryDays + 10, clock,
                                  [&](CDBDoc& document, uint32_t now) {
                                      ReferenceProjectFiller(document, now, generated).Build();
                                  },
                                  &error))
        << error;

    CDBDoc document(clock);
    // Reading the stored file means that the counts work on records that went through the store,
    // not on the objects the filler made.
    ASSERT_TRUE(document.OpenProject(path, "demo", "demo"));
    // The table gets the same fixed clock, so that resolving a filter's dates does not depend on
    // the day the test runs.
    document.Defects().SetClock(&clock);
    ASSERT_GE(document.Defects().Count(), kDefects);

    uint32_t now = 0;
    GetNowSeconds(&now, clock);
    ReportPeriod whole;
    // Without a start and an end the period covers all dates. It is the one for which SetFoundDate
    // may leave out the restriction.
    ASSERT_TRUE(ResolveReportPeriod(document, kDateNotSet, kDateNotSet, now, whole));
    // A period that starts inside a day and a month, and one of its own a month long.
    const ReportPeriod middle{whole.start + 40 * 86400 + 5000, whole.end - 30 * 86400};
    // Day 60 up to the last second before day 91, which is 31 days.
    const ReportPeriod month{whole.start + 60 * 86400, whole.start + 91 * 86400 - 1};

    // The check returns nothing because ASSERT_TRUE leaves its function with a plain return. A
    // failure thus ends one run and not the whole test.
    struct Run {
        std::string what;
        std::function<void(uint32_t user)> check;
    };
    std::vector<Run> runs;
    for (const ReportPeriod& period : {whole, middle, month}) {
        const std::string when = std::to_string(period.start) + ".." + std::to_string(period.end);
        for (uint16_t role = 1; role <= 6; ++role) {
            // The role and the period are captured by value, as the loop variables are gone when
            // the check runs. The document is captured by reference and lives until the end of the
            // test.
            runs.push_back({"by user " + std::to_string(role) + " " + when, [&, role, period](uint32_t u) {
                                const DistributionSettings s{1, role, 1, 1};
                                CReportCountTable made;
                                ASSERT_TRUE(CountDistribution(document, s, period, u, made));
                                ExpectSameTable(made, ReferenceDistribution(document, s, period, u),
                                                "by user " + std::to_string(role));
                            }});
        }
        for (uint16_t field = 1; field <= 8; ++field) {
            runs.push_back({"by field " + std::to_string(field) + " " + when,
                            [&, field, period](uint32_t u) {
                                // The settings name the report first and then its three choices.
                                // Only the choice that belongs to the report varies, and the other
                                // two stay at 1.
                                const DistributionSettings s{2, 1, field, 1};
                                CReportCountTable made;
                                ASSERT_TRUE(CountDistribution(document, s, period, u, made));
                                ExpectSameTable(made, ReferenceDistribution(document, s, period, u),
                                                "by field " + std::to_string(field));
                            }});
        }
        for (uint16_t breakdown = 1; breakdown <= 4; ++breakdown) {
            runs.push_back({"status by " + std::to_string(breakdown) + " " + when,
                            [&, breakdown, period](uint32_t u) {
                                const DistributionSettings s{3, 1, 1, breakdown};
                                CReportCountTable made;
                                ASSERT_TRUE(CountDistribution(document, s, period, u, made));
                                ExpectSameTable(made, ReferenceDistribution(document, s, period, u),
                                                "status by " + std::to_string(breakdown));
                            }});
        }
    }
    // Trends over the period that starts inside a day: every row's bounds are tested there.
    for (const ReportPeriod& period : {middle}) {
        for (uint16_t kind = 1; kind <= 3; ++kind) {
            // The trend by status needs one entry for each period kind, since it uses neither
            // choice. With the 6 events times 3 breakdowns that makes 19 for each kind.
            std::vector<TrendSettings> trends{{kind, 1, 1, 1}};
            for (uint16_t event = 1; event <= 6; ++event) {
                for (uint16_t breakdown = 1; breakdown <= 3; ++breakdown) {
                    trends.push_back({kind, 2, event, breakdown});
                }
            }
            for (const TrendSettings& s : trends) {
                const std::string what = "trend " + std::to_string(s.period) + "/" +
                                         std::to_string(s.reportOn) + "/" +
                                         std::to_string(s.choice1) + "/" + std::to_string(s.choice2);
                runs.push_back({what, [&, s, period, what](uint32_t u) {
                                    CReportCountTable made;
                                    ASSERT_TRUE(CountTrend(document, s, period, u, made));
                                    ExpectSameTable(made, ReferenceTrend(document, s, period, u), what);
                                }});
            }
        }
    }
    // User 0 stands for nobody in particular and has no restriction. The other two see fewer
    // defects, so the same runs also test that both ways apply a group's limits alike.
    for (const uint32_t user : {0u, generated.limitedUser, generated.filteredUser}) {
        for (const Run& run : runs) {
            // Adds the run and the user to each failure inside the check, whose own messages name
            // the report but not the user.
            SCOPED_TRACE(run.what + " for user " + std::to_string(user));
            run.check(user);
        }
    }
}

}  // namespace

/*
 * Counts defects into a table of rows by columns for the distribution and trend reports. Both
 * entry points, CountDistribution and CountTrend, empty the caller's table, check the settings,
 * build a VisibleDefects gate, and hand over to a counting helper that walks the defect table.
 * Columns have to be in place before rows, since AddRow gives a row as many zero counts as there
 * are columns at that moment. The helpers map an id or a date to a row or column index, with -1
 * for none, and add one to that cell. Column totals are summed last, once the walk is done.
 */
#include "reports/model/ReportCounts.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "core/RecordTable.h"
#include "core/containers/Dates.h"
#include "core/containers/Messages.h"
#include "core/services/IDBDoc.h"
#include "core/store/FileFormat.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/FilterRecord.h"
#include "records/project/UserRecord.h"

namespace {

// Four-character tags name the tables and pick lists; GetTable and FindRecord take them as keys.
constexpr uint32_t kDefectTable = FourCharCode("dfct");
constexpr uint32_t kUserTable = FourCharCode("user");
constexpr uint32_t kConfigTable = FourCharCode("scfg");
constexpr uint32_t kStatusList = FourCharCode("stat");
constexpr int kMonthNames = 20200;

// Kept in 64 bits so that adding a day or a week to a date near the top of the 32-bit range goes
// past it rather than wrapping to a small number.
constexpr int64_t kDay = 86400;
constexpr int64_t kWeek = 7 * kDay;
// The last second a date can name; kDateNotSet is no date.
constexpr int64_t kLastDate = int64_t{kDateNotSet} - 1;

// The unset mark is higher than any real date and would pass the start test, so it is ruled out by
// name instead of relying on the period's end.
bool InPeriod(uint32_t date, const ReportPeriod& period) {
    return date != kDateNotSet && date >= period.start && date <= period.end;
}

// A defect brought in without a date found (an import without that column) still counts in a
// report over all dates; any bound leaves it out.
bool FoundInPeriod(const CDefectRecord& defect, const ReportPeriod& period) {
    const uint32_t found = defect.GetDateFound();
    return found == kDateNotSet ? period.unbounded : InPeriod(found, period);
}

// Rows by the id they stand for (a person, an item); the first row of an id wins.
class RowsById {
public:
    // emplace leaves an existing entry alone: after Add(7, 0) and Add(7, 3), Find(7) still gives
    // 0. The later row stays in the table but collects no counts through this map.
    void Add(uint32_t id, size_t row) { rows_.emplace(id, row); }
    // The row of id, or -1.
    int64_t Find(uint32_t id) const {
        // The result is signed so that -1 can mean no row. Callers have to test it, or pass it to
        // something that does, such as AddTo or OncePerDefect::First, before using it as an index.
        const auto it = rows_.find(id);
        return it == rows_.end() ? -1 : static_cast<int64_t>(it->second);
    }

private:
    std::unordered_map<uint32_t, size_t> rows_;
};

// A defect adds to a row at most once: rows it already added to this defect are remembered.
class OncePerDefect {
public:
    // True the first time a row comes up since the last Clear. Rows 4, 2, 4 give true, true,
    // false. A row of -1 is refused here, so the result of a lookup can be passed in unchecked.
    // The search is linear because the list holds just the rows of one defect.
    bool First(int64_t row) {
        if (row < 0) return false;
        if (std::find(seen_.begin(), seen_.end(), row) != seen_.end()) return false;
        seen_.push_back(row);
        return true;
    }
    // Needed before each defect's entries or events are read; without it a person credited with
    // one defect would not be counted for the next.
    void Clear() { seen_.clear(); }

private:
    std::vector<int64_t> seen_;
};

// The live records of a table, in table order.
template <typename Visit>
void ForEachLive(const CRecordTable& table, Visit&& visit) {
    // Records are numbered from 1 and Count() itself is a valid position, so the loop runs from 1
    // through Count(). A position can yield null, which is skipped like a deleted record.
    for (uint32_t i = 1; i <= table.Count(); ++i) {
        CRecord* record = table.RecordAt(i);
        if (record != nullptr && !record->IsDeleted()) visit(*record);
    }
}

// The list a distribution field choice names: 1 'stat' .. 8 'usta'; 0 for another choice.
uint32_t DistributionFieldList(uint16_t choice) {
    // The choices must stay in step with DistributionFieldValue and DistributionFieldHeading: the
    // value read from a defect is looked up among the item ids of the list named here.
    // CountByField takes 0 as a refusal.
    switch (choice) {
        case 1: return kStatusList;
        case 2: return FourCharCode("type");
        case 3: return FourCharCode("prio");
        case 4: return FourCharCode("prod");
        case 5: return FourCharCode("reso");
        case 6: return kConfigTable;
        case 7: return FourCharCode("comp");
        case 8: return FourCharCode("usta");
        default: return 0;
    }
}

// Indexes without a range check, so choice must be 1 to 8. CountByField ensures that by calling
// this only after DistributionFieldList has returned a list.
const char* DistributionFieldHeading(uint16_t choice) {
    static const char* const kHeadings[] = {"Status",     "Type",      "Priority",
                                            "Product",    "Resolution", "Test Configuration",
                                            "Component",  "Disposition"};
    return kHeadings[choice - 1];
}

// The value of a defect a distribution field choice reads.
uint32_t DistributionFieldValue(const CDefectRecord& defect, uint16_t choice) {
    switch (choice) {
        // The state's number serves as the item id in the status list, so it can be looked up like
        // the other values.
        case 1: return static_cast<uint32_t>(defect.GetState());
        case 2: return defect.GetType();
        case 3: return defect.GetPriority();
        case 4: return defect.GetProduct();
        case 5: return defect.GetWorkflow().resolution;
        case 6: return defect.GetFoundBySummary().standardConfiguration;
        case 7: return defect.GetComponent();
        case 8: return defect.GetDisposition();
        default: return 0;
    }
}

// The breakdown of status by field: 1 'type', 2 'prio', 3 'prod', 4 'comp'.
uint32_t BreakdownList(uint16_t choice) {
    // A choice outside 1 to 4 gives 0, which makes CountStatusByField return false before it
    // touches the table.
    switch (choice) {
        case 1: return FourCharCode("type");
        case 2: return FourCharCode("prio");
        case 3: return FourCharCode("prod");
        case 4: return FourCharCode("comp");
        default: return 0;
    }
}

// Reads the field whose list BreakdownList returns for the same choice; a case changed in one has
// to change in the other, or ids would be matched against the wrong list.
uint32_t BreakdownValue(const CDefectRecord& defect, uint16_t choice) {
    switch (choice) {
        case 1: return defect.GetType();
        case 2: return defect.GetPriority();
        case 3: return defect.GetProduct();
        case 4: return defect.GetComponent();
        default: return 0;
    }
}

// Columns, one per live item of a list, by their ids; the map gives a column by item id.
bool ItemColumns(IDBDoc& document, uint32_t list, CReportCountTable& table, RowsById& byId) {
    CRecordTable* items = document.GetTable(list);
    if (items == nullptr) return false;
    ForEachLive(*items, [&](CRecord& item) {
        CountColumn column;
        item.GetName(column.name);
        column.itemId = item.Id();
        // Recorded before the push, while the size still equals the index the new column is about
        // to get.
        byId.Add(item.Id(), table.columns.size());
        table.columns.push_back(std::move(column));
    });
    return true;
}

// Ignores a row of -1, so results of Find and PeriodOf can be passed straight in. The column is
// not checked: it must be below the number of columns the row was created with.
void AddTo(CReportCountTable& table, int64_t row, size_t column) {
    if (row >= 0) ++table.rows[static_cast<size_t>(row)].counts[column];
}

// ---- Distribution --------------------------------------------------------------------------

bool CountByUser(IDBDoc& document, CDefectTable& defects, const VisibleDefects& visible,
                 uint16_t role, const ReportPeriod& period, CReportCountTable& table) {
    static const char* const kRoles[] = {"Found",    "Assigned", "Fixed",
                                         "Verified", "Closed",   "Re-opened"};
    // Has to come before the role picks its caption, which is read at role - 1 from an array of
    // six.
    if (role < 1 || role > 6) return false;
    CRecordTable* people = document.GetTable(kUserTable);
    if (people == nullptr) return false;
    table.heading = "User Name";
    // The single column goes in before any AddRow call; rows made earlier would have no count to
    // add to.
    table.columns.push_back({kRoles[role - 1], 0, 0});
    RowsById rows;
    ForEachLive(*people, [&](CRecord& record) {
        std::string name;
        // User records offer a display name; a record of another class in this table falls back to
        // its plain name.
        if (auto* person = dynamic_cast<CUserRecord*>(&record)) {
            person->GetDisplayName(name);
        } else {
            record.GetName(name);
        }
        rows.Add(record.Id(), table.AddRow(std::move(name)));
    });
    // Giving this row the id 0 lets a defect that names nobody find it by the ordinary lookup. A
    // person id that is neither 0 nor that of a live user still finds no row and is not counted.
    rows.Add(0, table.AddRow("Unknown"));

    OncePerDefect once;
    defects.VisitAll([&](CDefectRecord& defect) {
        if (!visible.Sees(defect)) return;
        const DefectWorkflow& work = defect.GetWorkflow();
        // Covers the four roles that have one date and one person in the workflow. An unset date
        // fails InPeriod even when the period is unbounded; only the date found gets the exception
        // made in FoundInPeriod.
        auto countPerson = [&](uint32_t date, uint32_t person) {
            if (InPeriod(date, period)) AddTo(table, rows.Find(person), 0);
        };
        switch (role) {
            case 1: {
                // Leaves the visit of this defect only; the walk goes on with the next one.
                if (!FoundInPeriod(defect, period)) return;
                once.Clear();
                for (uint16_t i = 1; i <= defect.GetReportedByCount(); ++i) {
                    const CReportedByEntry* entry = defect.GetReportedByEntry(i);
                    if (entry == nullptr) continue;
                    // Reporters are compared by row rather than by id, so the same person entered
                    // twice, or two entries with reporter 0, add one to their row.
                    const int64_t row = rows.Find(entry->GetReporter());
                    if (once.First(row)) AddTo(table, row, 0);
                }
                break;
            }
            case 2: countPerson(work.dateAssigned, work.assignedTo); break;
            case 3: countPerson(work.dateFixed, work.fixedBy); break;
            case 4: countPerson(work.dateVerified, work.verifiedBy); break;
            case 5: countPerson(work.dateClosed, work.closedBy); break;
            case 6: {
                once.Clear();
                for (uint32_t i = 1; i <= defect.GetEventCount(); ++i) {
                    const CDefectEvent* event = defect.GetEvent(i);
                    // The date test comes before the once-per-defect test, so a re-opening outside
                    // the period does not use up that person's count for one inside it.
                    if (event == nullptr || event->GetType() != kEventReopen ||
                        !InPeriod(event->GetDate(), period)) {
                        continue;
                    }
                    const int64_t row = rows.Find(event->GetUser());
                    if (once.First(row)) AddTo(table, row, 0);
                }
                break;
            }
        }
    });
    return true;
}

bool CountByField(IDBDoc& document, CDefectTable& defects, const VisibleDefects& visible,
                  uint16_t field, const ReportPeriod& period, CReportCountTable& table) {
    const uint32_t list = DistributionFieldList(field);
    // Stops an unknown field before it reaches the heading lookup, which does not check its index.
    if (list == 0) return false;
    CRecordTable* items = document.GetTable(list);
    if (items == nullptr) return false;
    table.heading = DistributionFieldHeading(field);
    table.columns.push_back({"Found", 0, 0});
    RowsById rows;
    ForEachLive(*items, [&](CRecord& item) {
        std::string name;
        item.GetName(name);
        rows.Add(item.Id(), table.AddRow(std::move(name)));
    });
    // Tallied apart from the table because the row for it is made only if the walk finds such a
    // defect.
    int32_t unknown = 0;
    defects.VisitAll([&](CDefectRecord& defect) {
        if (!visible.Sees(defect) || !FoundInPeriod(defect, period)) return;
        const uint32_t value = DistributionFieldValue(defect, field);
        const int64_t row = rows.Find(value);
        if (row >= 0) {
            AddTo(table, row, 0);
        } else if (value == 0) {
            // Reached only for value 0 without a row. A non-zero value that matches no live item,
            // such as the id of a deleted one, is counted nowhere, so the column total can be
            // lower than the number of defects in the period.
            ++unknown;
        }
    });
    if (unknown > 0) table.AddRow("Unknown");
    // back() is the row just added, and index 0 is the only column this report has.
    if (unknown > 0) table.rows.back().counts[0] = unknown;
    return true;
}

bool CountStatusByField(IDBDoc& document, CDefectTable& defects, const VisibleDefects& visible,
                        uint16_t breakdown, const ReportPeriod& period,
                        CReportCountTable& table) {
    const uint32_t list = BreakdownList(breakdown);
    CRecordTable* states = document.GetTable(kStatusList);
    if (list == 0 || states == nullptr) return false;
    table.heading = "Status";
    RowsById columns;
    // Runs before the status rows are added, because their width comes from the columns this call
    // creates.
    if (!ItemColumns(document, list, table, columns)) return false;
    RowsById rows;
    ForEachLive(*states, [&](CRecord& item) {
        std::string name;
        item.GetName(name);
        rows.Add(item.Id(), table.AddRow(std::move(name)));
    });
    defects.VisitAll([&](CDefectRecord& defect) {
        if (!visible.Sees(defect) || !FoundInPeriod(defect, period)) return;
        const int64_t row = rows.Find(static_cast<uint32_t>(defect.GetState()));
        const int64_t column = columns.Find(BreakdownValue(defect, breakdown));
        // Both lookups have to succeed. AddTo would drop a missing row by itself, but a column of
        // -1 cast to size_t would become a huge index.
        if (row >= 0 && column >= 0) AddTo(table, row, static_cast<size_t>(column));
    });
    return true;
}

// ---- Trend ---------------------------------------------------------------------------------

// The period of a date among periods (sorted, adjacent), or -1.
int64_t PeriodOf(const std::vector<ReportPeriod>& periods, uint32_t date) {
    // The empty test has to come before front() and back(), which need at least one period.
    if (date == kDateNotSet || periods.empty() || date < periods.front().start ||
        date > periods.back().end) {
        return -1;
    }
    // Finds the first period that begins after the date; the one before it holds the date. With
    // starts 100, 200 and 300, date 250 stops at index 2 and gives 1. No period's own end is
    // checked here, which is right only while the periods leave no gaps between them.
    const auto after = std::upper_bound(
        periods.begin(), periods.end(), date,
        [](uint32_t value, const ReportPeriod& period) { return value < period.start; });
    return static_cast<int64_t>(after - periods.begin()) - 1;
}

// The status an event leaves, given the one before it; type 2 (assignment) is handled apart.
int16_t StatusAfter(const CDefectEvent& event, int16_t before) {
    // Events that set a status ignore the one before; a type not listed keeps it. The 0 for
    // comments and release notes is also stored by the caller, so a status-keeping event that
    // follows in the same period keeps 0 and is not counted either.
    switch (event.GetType()) {
        case kEventOpen: return 1;
        case kEventFix: return 2;
        case kEventVerify: {
            const auto* verify = dynamic_cast<const CVerifyEvent*>(&event);
            // A verify event that is not a CVerifyEvent is read as result 2. Result 0 leaves
            // status 3, result 1 leaves 4, and any other result leaves 2, the same status a fix
            // leaves.
            const uint8_t result = verify != nullptr ? verify->GetResult() : 2;
            return result == 0 ? 3 : result == 1 ? 4 : 2;
        }
        case kEventClose: return 5;
        case kEventReopen: return 6;
        case kEventComment:
        case kEventReleaseNotes: return 0;
        default: return before;
    }
}

void CountStatusInPeriods(CDefectTable& defects, const VisibleDefects& visible,
                          const std::vector<ReportPeriod>& periods, CReportCountTable& table) {
    // Statuses are positions from 1 here, so position 1 is column 0. A status beyond the last
    // column, or 0, is dropped by the test below instead of being written outside the row.
    const size_t positions = table.columns.size();
    auto count = [&](int64_t row, int16_t position) {
        if (row >= 0 && position >= 1 && static_cast<size_t>(position) <= positions) {
            ++table.rows[static_cast<size_t>(row)].counts[static_cast<size_t>(position - 1)];
        }
    };
    // The status each period's events have left so far, for the defect being walked.
    std::vector<std::pair<int64_t, int16_t>> statusInPeriod;
    defects.VisitAll([&](CDefectRecord& defect) {
        if (!visible.Sees(defect)) return;
        // The date found adds to position 1 on its own, apart from the events. A defect found in a
        // period, then fixed and verified with result 1 in that same period, adds one each to
        // positions 1, 2 and 4 of that row.
        count(PeriodOf(periods, defect.GetDateFound()), 1);
        statusInPeriod.clear();
        for (uint32_t i = 1; i <= defect.GetEventCount(); ++i) {
            const CDefectEvent* event = defect.GetEvent(i);
            if (event == nullptr || event->GetType() == kEventAssign) continue;
            const int64_t row = PeriodOf(periods, event->GetDate());
            if (row < 0) continue;
            // Entries are looked up by row, so the events of a period need not be next to each
            // other for its status to carry on.
            auto it = std::find_if(statusInPeriod.begin(), statusInPeriod.end(),
                                   [row](const auto& entry) { return entry.first == row; });
            if (it == statusInPeriod.end()) {
                statusInPeriod.emplace_back(row, int16_t{1});
                // emplace_back may move the vector's storage and leave the old iterator invalid,
                // so it is taken again from the new end.
                it = statusInPeriod.end() - 1;
            }
            // Stored before the count so that the period's next event starts from it, also when it
            // is 0 and nothing is counted.
            it->second = StatusAfter(*event, it->second);
            if (it->second != 0) count(row, it->second);
        }
    });
}

// Choice 3 is the resolution here, while BreakdownList gives the product for 3, so the two
// mappings cannot stand in for each other.
uint32_t TrendBreakdownList(uint16_t choice) {
    switch (choice) {
        case 1: return FourCharCode("type");
        case 2: return FourCharCode("prio");
        case 3: return FourCharCode("reso");
        default: return 0;
    }
}

// The default branch serves choice 3. CountTrend refuses choices outside 1 to 3 before the walk
// starts, so no other value gets here.
uint32_t TrendBreakdownValue(const CDefectRecord& defect, uint16_t choice) {
    switch (choice) {
        case 1: return defect.GetType();
        case 2: return defect.GetPriority();
        default: return defect.GetWorkflow().resolution;
    }
}

void CountEventsInPeriods(CDefectTable& defects, const VisibleDefects& visible,
                          const TrendSettings& settings, const std::vector<ReportPeriod>& periods,
                          const RowsById& columns, CReportCountTable& table) {
    OncePerDefect once;
    defects.VisitAll([&](CDefectRecord& defect) {
        if (!visible.Sees(defect)) return;
        const int64_t column = columns.Find(TrendBreakdownValue(defect, settings.choice2));
        // A value without a column rules the defect out whatever its dates are, and the cast to
        // size_t below depends on this test.
        if (column < 0) return;
        const DefectWorkflow& work = defect.GetWorkflow();
        // An unset date, or one outside the periods, gives row -1, which AddTo ignores.
        auto countAt = [&](uint32_t date) {
            AddTo(table, PeriodOf(periods, date), static_cast<size_t>(column));
        };
        switch (settings.choice1) {
            case 1: countAt(defect.GetDateFound()); break;
            case 2: countAt(work.dateFixed); break;
            // Both verification kinds read the same date; the defect's present state tells them
            // apart. A defect that has since moved to another state counts in neither.
            case 3:
                if (defect.GetState() == kStatePassedVerification) countAt(work.dateVerified);
                break;
            case 4:
                if (defect.GetState() == kStateFailedVerification) countAt(work.dateVerified);
                break;
            case 5: countAt(work.dateClosed); break;
            case 6: {
                // The remembered rows are periods here, not people: re-openings in periods 0, 0
                // and 2 add one to row 0 and one to row 2.
                once.Clear();
                for (uint32_t i = 1; i <= defect.GetEventCount(); ++i) {
                    const CDefectEvent* event = defect.GetEvent(i);
                    if (event == nullptr || event->GetType() != kEventReopen) continue;
                    const int64_t row = PeriodOf(periods, event->GetDate());
                    if (once.First(row)) AddTo(table, row, static_cast<size_t>(column));
                }
                break;
            }
        }
    });
}

}  // namespace

// ---- CReportCountTable ---------------------------------------------------------------------

size_t CReportCountTable::AddRow(std::string name) {
    // The width is fixed at this point. A column added later would leave this row too short for
    // AddTo and SumColumns, which index counts by column without a check.
    rows.push_back({std::move(name), std::vector<int32_t>(columns.size(), 0)});
    return rows.size() - 1;
}

// Each total is worked out afresh from the rows, so calling this again after further counting
// gives correct sums. Every row must have a count for each column.
void CReportCountTable::SumColumns() {
    for (size_t c = 0; c < columns.size(); ++c) {
        int32_t total = 0;
        for (const CountRow& row : rows) total += row.counts[c];
        columns[c].total = total;
    }
}

// ---- VisibleDefects ------------------------------------------------------------------------

VisibleDefects::VisibleDefects(IDBDoc& document, uint32_t userId) : userId_(userId) {
    if (userId == 0) return;
    auto* person = dynamic_cast<CUserRecord*>(document.FindRecord(kUserTable, userId));
    if (person == nullptr) return;
    ownDefectsOnly_ = person->IsLimitedToOwnDefects();
    // Held as a plain pointer that is never freed here, so the filter has to outlive this object.
    groupFilter_ = person->GetGroupFilter();
    if (groupFilter_ != nullptr) {
        // The filter's date restrictions are resolved here, before the first Sees call, so one run
        // tests its defects against the same dates. Without a defect table to supply a clock, the
        // form without an argument is used.
        auto* defects = dynamic_cast<CDefectTable*>(document.GetTable(kDefectTable));
        if (defects != nullptr) {
            groupFilter_->ResolveDateRestrictions(defects->Clock());
        } else {
            groupFilter_->ResolveDateRestrictions();
        }
    }
}

// The checks run in order and stop at the first that fails, so the group filter is asked only
// about defects that are not deleted and pass the own-defects limit.
bool VisibleDefects::Sees(const CDefectRecord& defect) const {
    if (defect.IsDeleted()) return false;
    if (ownDefectsOnly_ && defect.GetFoundById() != userId_) return false;
    return groupFilter_ == nullptr || groupFilter_->DefectPassesFilter(defect, userId_);
}

// ---- Periods -------------------------------------------------------------------------------

bool ResolveReportPeriod(IDBDoc& document, uint32_t from, uint32_t thru, uint32_t now,
                         ReportPeriod& period) {
    auto* defects = dynamic_cast<CDefectTable*>(document.GetTable(kDefectTable));
    if (defects == nullptr) return false;
    uint32_t start = from;
    uint32_t end = thru;
    if (start == kDateNotSet && end == kDateNotSet) {
        // Both bounds in one walk: the earliest date found and the latest of the dates found and
        // last event dates, over the live defects, are what FindEarliestFound and
        // FindLatestActivity answer with, at half the reading.
        bool any = false;
        // Starts from 0 because the unset mark is the highest value and no date could exceed it.
        // With dates found 500 and 800 and last events 900 and unset, the walk ends with start 500
        // and end 900.
        end = 0;
        defects->VisitAll([&](const CDefectRecord& defect) {
            if (defect.IsDeleted()) return;
            const uint32_t found = defect.GetFoundBySummary().dateFound;
            if (found != kDateNotSet) start = start == kDateNotSet ? found : std::min(start, found);
            for (const uint32_t date : {found, defect.GetLastEventDate()}) {
                if (date != kDateNotSet && date > end) {
                    end = date;
                    any = true;
                }
            }
        });
        // No date raised end above its starting 0, so the present time closes the period.
        if (!any) end = now;
    }
    // Reached with only the lower bound open, and also when the walk above met no date found. If
    // there is still none, start stays unset and the last check refuses the period.
    if (start == kDateNotSet) {
        if (const CDefectRecord* earliest = defects->FindEarliestFound()) {
            start = earliest->GetFoundBySummary().dateFound;
        }
    }
    if (end == kDateNotSet) {
        if (const CDefectRecord* latest = defects->FindLatestActivity()) {
            end = 0;
            for (const uint32_t date :
                 {latest->GetFoundBySummary().dateFound, latest->GetLastEventDate()}) {
                // An unset date has to be skipped, since as the highest value it would win the
                // maximum.
                if (date != kDateNotSet) end = std::max(end, date);
            }
        } else {
            end = now;
        }
    }
    // Equal bounds are accepted and make a period of one second.
    if (start == kDateNotSet || end == kDateNotSet || end < start) return false;
    // Looks at the bounds as they were asked for, not as resolved. A caller who passes the very
    // same dates explicitly gets a bounded period, which leaves out defects without a date found.
    period = {start, end, from == kDateNotSet && thru == kDateNotSet};
    return true;
}

std::vector<ReportPeriod> MakeTrendPeriods(uint32_t start, uint32_t end, uint16_t kind,
                                           std::vector<uint16_t>* months) {
    std::vector<ReportPeriod> periods;
    // Cleared before the checks, so that months and periods are both empty when the arguments are
    // refused.
    if (months != nullptr) months->clear();
    if (kind < 1 || kind > 3 || start == kDateNotSet || end < start) return periods;
    DateFields fields;
    SplitSeconds(start, fields);
    // The original day is kept for the whole run, so a short month does not shift the later ones:
    // a start on the 31st gives 28 February in a common year, then 31 March again.
    const int day = fields.day;
    int year = fields.year;
    int month = fields.month;
    // Day and week periods step in seconds from the start's midnight.
    int64_t begin = int64_t{start} - (int64_t{fields.hour} * 3600 + fields.minute * 60 +
                                      fields.second);
    // A month period begins on the start's day, or the month's last day when it has fewer.
    auto monthStart = [&](int y, int m) -> int64_t {
        // Returns -1 when the month's first day cannot be expressed as a date, which the loop
        // takes as the end of the range.
        const uint32_t first = DateToSeconds(y, m, 1, 0, 0, 0);
        if (first == kDateNotSet) return -1;
        const int nextYear = m == 12 ? y + 1 : y;
        const int nextMonth = m == 12 ? 1 : m + 1;
        // The month's length is the distance to the first of the next month, or 31 when that date
        // is out of range. For day 31 in a 28-day February, min gives 28, so 27 days are added to
        // 1 February.
        const uint32_t firstOfNext = DateToSeconds(nextYear, nextMonth, 1, 0, 0, 0);
        const int64_t length =
            firstOfNext == kDateNotSet || firstOfNext == 0 ? 31 : (int64_t{firstOfNext} - first) / kDay;
        return int64_t{first} + (std::min<int64_t>(day, length) - 1) * kDay;
    };
    while (begin <= int64_t{end}) {
        int64_t next;
        if (kind == 1) {
            next = begin + kDay;
        } else if (kind == 2) {
            next = begin + kWeek;
        } else {
            const int nextYear = month == 12 ? year + 1 : year;
            const int nextMonth = month == 12 ? 1 : month + 1;
            next = monthStart(nextYear, nextMonth);
            // Past the last representable month the period runs to the last date.
            if (next < 0 || next <= begin) next = kLastDate + 1;
        }
        // Each period ends one second before the next begins, which gives PeriodOf the gapless
        // order it relies on: a day that begins at 86400 runs to 172799. The end is capped so that
        // it fits in 32 bits and is never the unset mark.
        periods.push_back({static_cast<uint32_t>(begin),
                           static_cast<uint32_t>(std::min<int64_t>(next - 1, kLastDate))});
        // One entry per period, so both vectors can be read with the same index.
        if (months != nullptr) months->push_back(static_cast<uint16_t>(month));
        if (kind == 3) {
            year = month == 12 ? year + 1 : year;
            month = month == 12 ? 1 : month + 1;
        }
        // Stops once a period has reached the last date; a begin past it would no longer fit the
        // 32-bit fields.
        if (next > kLastDate) break;
        begin = next;
    }
    return periods;
}

// ---- The runs ------------------------------------------------------------------------------

bool CountDistribution(IDBDoc& document, const DistributionSettings& settings,
                       const ReportPeriod& period, uint32_t userId, CReportCountTable& table) {
    // Starts from an empty table, so nothing of an earlier run is left when the caller passes the
    // same one again.
    table = {};
    auto* defects = dynamic_cast<CDefectTable*>(document.GetTable(kDefectTable));
    if (defects == nullptr) return false;
    const VisibleDefects visible(document, userId);
    bool made = true;
    // Each report reads only its own choice, and the other two are not checked, so a value out of
    // range there does no harm.
    switch (settings.reportOn) {
        case 1:
            made = CountByUser(document, *defects, visible, settings.choice1, period, table);
            break;
        case 2:
            made = CountByField(document, *defects, visible, settings.choice2, period, table);
            break;
        case 3:
            made = CountStatusByField(document, *defects, visible, settings.choice3, period,
                                      table);
            break;
        default: break;
    }
    if (made) table.SumColumns();
    return made;
}

bool CountTrend(IDBDoc& document, const TrendSettings& settings, const ReportPeriod& whole,
                uint32_t userId, CReportCountTable& table) {
    table = {};
    if (settings.period < 1 || settings.period > 3) return false;
    if (settings.reportOn < 1 || settings.reportOn > 2) return false;
    // Checked only for the report by field; the status report reads neither choice.
    // TrendBreakdownValue depends on this test, as it treats any number but 1 and 2 as the
    // resolution.
    if (settings.reportOn == 2 &&
        (settings.choice1 < 1 || settings.choice1 > 6 || settings.choice2 < 1 ||
         settings.choice2 > 3)) {
        return false;
    }
    auto* defects = dynamic_cast<CDefectTable*>(document.GetTable(kDefectTable));
    if (defects == nullptr) return false;
    table.heading = "Date";
    // Filled only for the report by field. The status report leaves it empty and finds its columns
    // by position.
    RowsById columns;
    if (settings.reportOn == 1) {
        CRecordTable* states = document.GetTable(kStatusList);
        if (states == nullptr) return false;
        // Status columns carry their place in the list, which the walk counts by.
        ForEachLive(*states, [&](CRecord& item) {
            CountColumn column;
            item.GetName(column.name);
            // Taken before the push, so the first column gets 1, matching the positions
            // CountStatusInPeriods counts from.
            column.itemId = static_cast<uint32_t>(table.columns.size() + 1);
            table.columns.push_back(std::move(column));
        });
    } else if (!ItemColumns(document, TrendBreakdownList(settings.choice2), table, columns)) {
        return false;
    }

    std::vector<uint16_t> months;
    const std::vector<ReportPeriod> periods =
        MakeTrendPeriods(whole.start, whole.end, settings.period, &months);
    // An end before the start yields no periods, and the run is refused rather than giving a table
    // without rows.
    if (periods.empty()) return false;
    table.rows.reserve(periods.size());
    for (size_t i = 0; i < periods.size(); ++i) {
        std::string name;
        if (settings.period == 3) {
            LoadIndexedString(name, kMonthNames, months[i]);
        } else {
            FormatDate(periods[i].start, false, name);
        }
        // Row i has to stand for periods[i], because the index PeriodOf returns is used directly
        // as the row. Adding, leaving out or sorting rows here would credit counts to the wrong
        // period.
        table.AddRow(std::move(name));
    }

    const VisibleDefects visible(document, userId);
    if (settings.reportOn == 1) {
        CountStatusInPeriods(*defects, visible, periods, table);
    } else {
        CountEventsInPeriods(*defects, visible, settings, periods, columns, table);
    }
    // Totals come after the walk; until then each column's total is the 0 it was created with.
    table.SumColumns();
    return true;
}

// The counting behind the distribution and trend reports: a table of counts, rows by columns,
// made in one walk over the defects. A report names its rows (people, pick-list items, periods)
// and columns first; then every defect the running user may see is looked at once, and the
// dates and values it carries say which cells it adds to. The cost is one walk plus, per defect,
// a lookup of its value or date among the rows, never rows times defects.
//
//   CReportCountTable table;
//   DistributionSettings settings{1, 1, 1, 1};              // by user, found
//   if (CountDistribution(document, settings, {from, thru}, userId, table)) ... table.rows ...
//
// What a defect counts in is what the report's per-row filter would let pass:
//   - only defects without the deleted mark, and only those the running user may see: a person
//     limited to their own defects sees those whose first reporter they are, a person whose
//     group has a defect-security filter sees those that pass it (VisibleDefects);
//   - dates compare unsigned and include both ends of the period or row.
//
// Distribution, by report on:
//   1 by user: a row per live person of the user table, in table order, then "Unknown" (the id
//     0). By role (choice 1): found counts every person who reported the defect (any entry)
//     with the date found in the period; assigned, fixed, verified and closed count the person
//     the defect's workflow names, with that workflow date in the period; re-opened counts the
//     people of its re-open events dated in the period. A defect counts once per row.
//   2 by field: date found in the period; a row per live item of the chosen list (status, type,
//     priority, product, resolution, test configuration, component, disposition) by its id,
//     then "Unknown" (value 0) when anything fell there.
//   3 status by field: date found in the period; a row per status, a column per live item of
//     the breakdown list; a defect whose value is in no column counts nowhere.
// Trend, by report on:
//   1 status in period: per period, the date found counts in status position 1 and every
//     event dated in it except an assignment sets the status it leaves (starting at 1 in each
//     period, carried only between that defect's events of the same period) and counts there;
//     comments and release notes leave status 0 and count nowhere.
//   2 one kind of event by a field: found (date found), fixed (date fixed), verify passed and
//     failed (date verified, with the defect now in status 4 or 3), closed (date closed),
//     re-opened (a re-open event dated in the period, once per period); the column is the
//     item id of the defect's type, priority or resolution.
//
// Periods (MakeTrendPeriods) start at 00:00 of the start's day and step by 1 day, 7 days or a
// calendar month until a period would begin after the end; the last may run past it. Months
// keep the start's day of the month, taking a shorter month's last day. The walk runs in 64 bits,
// so an end near the last representable date ends it rather than wrapping.
//
// Only the GUI thread counts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CDefectRecord;
class CFilterRecord;
class IDBDoc;

// A column of counts: its caption, its pick-list item id (0 for none) and, after counting, the
// sum over the rows.
struct CountColumn {
    std::string name;
    uint32_t itemId = 0;
    int32_t total = 0;
};

// A row: its caption and one count per column.
struct CountRow {
    std::string name;
    std::vector<int32_t> counts;
};

// What a run counted, with the caption over the row names.
struct CReportCountTable {
    std::string heading;
    std::vector<CountColumn> columns;
    std::vector<CountRow> rows;

    // Adds a row of zeros named name; its index.
    size_t AddRow(std::string name);
    // Sets every column's total to the sum of its counts.
    void SumColumns();
};

// A period's first and last second (both included), as dates since 1904. A period without
// bounds (a report over all dates) takes the defects with no date found as well.
struct ReportPeriod {
    uint32_t start = 0;
    uint32_t end = 0;
    bool unbounded = false;
};

// The defects a user may see: not marked deleted, and within the user's own-defects limit and
// group filter (whose relative dates are worked out once, on the defect table's clock). A user
// id the document does not hold, or 0, limits nothing more.
class VisibleDefects {
public:
    VisibleDefects(IDBDoc& document, uint32_t userId);
    bool Sees(const CDefectRecord& defect) const;

private:
    uint32_t userId_;
    bool ownDefectsOnly_ = false;
    CFilterRecord* groupFilter_ = nullptr;
};

// The period a report with from and thru (kDateNotSet: taken from the defects) runs over:
// from -1 is the earliest date found, thru -1 the latest date FindLatestActivity compared (the
// date found or last event date of that defect, the later one that is set), or now without any.
// Both -1 make a period without bounds. False when a bound stays unset or the end lies before
// the start.
bool ResolveReportPeriod(IDBDoc& document, uint32_t from, uint32_t thru, uint32_t now,
                         ReportPeriod& period);

struct DistributionSettings {
    uint16_t reportOn = 1;  // 1 by user, 2 by field, 3 status by field
    uint16_t choice1 = 1;   // role: 1 found .. 6 re-opened
    uint16_t choice2 = 1;   // field: 1 status .. 8 disposition
    uint16_t choice3 = 1;   // breakdown: 1 type, 2 priority, 3 product, 4 component
};

// Fills table for a distribution report over period for userId. False, table in any state, when
// the report cannot run: no defect or user table, a list it needs is missing, a choice outside
// its range. A report-on outside 1..3 gives an empty table and true.
bool CountDistribution(IDBDoc& document, const DistributionSettings& settings,
                       const ReportPeriod& period, uint32_t userId, CReportCountTable& table);

struct TrendSettings {
    uint16_t period = 1;    // 1 day, 2 week, 3 month
    uint16_t reportOn = 1;  // 1 status in period, 2 one kind of event by a field
    uint16_t choice1 = 1;   // event kind: 1 found .. 6 re-opened
    uint16_t choice2 = 1;   // breakdown: 1 type, 2 priority, 3 resolution
};

// The periods of a trend from start to end by kind (1 day, 2 week, 3 month); empty for another
// kind or an end before the start. The month of each period's beginning goes to months when
// given.
std::vector<ReportPeriod> MakeTrendPeriods(uint32_t start, uint32_t end, uint16_t kind,
                                           std::vector<uint16_t>* months = nullptr);

// Fills table for a trend report over whole (the resolved period) for userId: one row per
// period, named by the short date of its beginning or, for months, the month's name (list
// 20200). False when the report cannot run (as CountDistribution, and a period kind, report-on or
// choice outside its range).
bool CountTrend(IDBDoc& document, const TrendSettings& settings, const ReportPeriod& whole,
                uint32_t userId, CReportCountTable& table);

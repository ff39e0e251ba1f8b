// The distribution and trend report runs, each beside the same counts from SQLite and from a plain
// loop, on the defects of the large seeded project (bench/support/LargeProject.h: 100,000 defects,
// 2% marked deleted, 300 people, 12 years):
//
//   by user      distribution of the defects found, per person, over all the years
//   by type      distribution by type, over all the years
//   status/prio  distribution of status by priority, over all the years
//   restricted   by type, run for a person whose group's filter keeps 3 of the 5 types
//   daily        trend of status by day over the last year
//   weekly       trend of the defects found, by type, by week over the last 2 years
//   monthly      trend of the defects fixed, by priority, by month over all the years
//   open defects the demo's "Open defects" list report (No., Summary, Status, Assigned To; grid)
//                over every defect
//
// One pass of ours is a run of the definition (CreateReportView, for nobody in particular or the
// restricted person) and its WriteHtml into a memory file. SQLite's is one prepared GROUP BY query
// stepped to its end, over an in-memory copy of the same values (defects, their reporters and
// their events; indexed and ANALYZEd). The plain loop counts over std::vectors of the same values:
// the floor no run can go below. Before any timing the three tables of counts must be equal, else
// the run fails.
//
// The list report is held against SQLite building the same HTML rows with printf over a table of
// the same cell texts, ordered by number, and a plain loop appending them; the three texts of rows
// must be the same bytes.
//
// Goals: each count run under 200 ms and at most 1.0x SQLite's time; the list under 1 s and at
// most 1.0x. A missed goal is reported, not failed.
//
// Environment:
//   KORRIN_BENCH_DIR   where the project and its SQLite copy are kept (default: the build folder)
//   KORRIN_BENCH_TINY  when set, 2,000 defects and one pass (the ctest smoke run)
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bench/reports/ReportBenches.h"
#include "bench/support/BenchSupport.h"
#include "bench/support/LargeProject.h"
#include "bench/support/ListReportHtml.h"
#include "core/containers/CountedString.h"
#include "core/containers/Dates.h"
#include "core/containers/FileStream.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/FilterRecord.h"
#include "records/project/FilterTable.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserRecord.h"
#include "reports/model/DistributionReportRecord.h"
#include "reports/model/ListReportRecord.h"
#include "reports/model/ReportCounts.h"
#include "reports/model/TabularReportView.h"
#include "reports/model/TrendReportRecord.h"

namespace {

using bench::Clock;
using bench::Fail;
using bench::KeepFastest;
using bench::Seconds;
using bench::Verdict;

// Seed and version go together into the recipe of the kept project in Fixture::Prepare, beside the
// function that writes the SQLite copy. They stand for what the two kept files contain, while the
// defect count is passed separately.
constexpr uint64_t kSeed = 0x4B6F7272696E3330ULL;
constexpr int kFixtureVersion = 1;
constexpr uint32_t kDefectCount = 100000;
constexpr uint32_t kTinyDefectCount = 2000;
constexpr int kPasses = 5;
constexpr double kGoalSeconds = 0.2;
constexpr double kGoalRatio = 1.0;
constexpr double kListGoalSeconds = 1.0;
// Report dates count seconds, so a day's index is a division by this number. It is unsigned 32-bit
// like the dates; two years of it, 2 * 365 * 86400 = 63,072,000, stay far below the type's limit.
constexpr uint32_t kDay = 86400;
// Seconds from 1904 to 1970.
constexpr int64_t kUnixTo1904 = 2082844800;

uint32_t Defects() { return bench::Tiny() ? kTinyDefectCount : kDefectCount; }
int Passes() { return bench::Tiny() ? 1 : kPasses; }
std::string Folder() { return bench::BenchDir(KORRIN_BENCH_BUILD_DIR); }

// The load is printed in the summary so that a slow result can be told from a busy machine.
// /proc/loadavg exists on Linux; where it can't be opened or holds fewer than three words the
// stream fails and the text is "unknown".
std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return in ? one + " " + five + " " + fifteen : "unknown";
}

using Matrix = std::vector<std::vector<int32_t>>;

// ---- The values, flat ------------------------------------------------------------------------

// The defects as plain arrays: what the plain loop counts over and the SQLite copy holds.
struct Flat {
    // Entry i of each per-defect array belongs to the table's record i + 1, because the record
    // tables count from 1. The arrays grow together in Take and must stay the same length.
    std::vector<uint32_t> type, priority, state, found, fixed;
    // Deleted defects stay in the arrays, so the index still matches the record's position; each
    // count has to test this flag itself, as the SQL does with deleted = 0.
    std::vector<uint8_t> deleted;
    std::vector<uint32_t> reporterStart, reporters;  // each defect's reporters: [start, next)
    std::vector<uint32_t> eventStart;                // each defect's events: [start, next)
    // The three event arrays share one index, the one eventStart points into. Within a defect the
    // events keep the record's own order, which decides what status a day ends up with in the
    // daily trend.
    std::vector<int16_t> eventType;
    std::vector<uint32_t> eventDate;
    std::vector<uint8_t> eventResult;

    // Appends every record of the table and then closes the two start arrays, so it is meant to be
    // called once on an empty Flat. A second call would leave the closing entry of the first in
    // the middle and shift the ranges of all later defects.
    void Take(CDefectTable& defects) {
        for (uint32_t i = 1; i <= defects.Count(); ++i) {
            const auto& d = static_cast<const CDefectRecord&>(*defects.RecordAt(i));
            type.push_back(d.GetType());
            priority.push_back(d.GetPriority());
            state.push_back(static_cast<uint32_t>(d.GetState()));
            found.push_back(d.GetDateFound());
            fixed.push_back(d.GetWorkflow().dateFixed);
            deleted.push_back(d.IsDeleted() ? 1 : 0);
            // The start is noted before the defect's reporters are added. A defect without
            // reporters gets the same start as the next one, which reads as an empty range.
            reporterStart.push_back(static_cast<uint32_t>(reporters.size()));
            for (uint16_t e = 1; e <= d.GetReportedByCount(); ++e) {
                const uint32_t person = d.GetReportedByEntry(e)->GetReporter();
                // The search begins at this defect's own start, so a person is stored once per
                // defect but may appear again for other defects. Entries 7, 9, 7 are stored as 7,
                // 9. Without this, COUNT(*) and the plain loop would count one defect twice for
                // the same person.
                if (std::find(reporters.begin() + reporterStart.back(), reporters.end(), person) ==
                    reporters.end()) {
                    reporters.push_back(person);
                }
            }
            eventStart.push_back(static_cast<uint32_t>(eventType.size()));
            for (uint32_t e = 1; e <= d.GetEventCount(); ++e) {
                const CDefectEvent* event = d.GetEvent(e);
                eventType.push_back(event->GetType());
                eventDate.push_back(event->GetDate());
                // Events that are not a CVerifyEvent are stored with result 0. That is also a real
                // result value, so eventResult means something only where the event's type is 4,
                // the one type for which the daily counts read it.
                const auto* verify = dynamic_cast<const CVerifyEvent*>(event);
                eventResult.push_back(verify != nullptr ? verify->GetResult() : 0);
            }
        }
        // One closing entry lets a reader take [start[i], start[i + 1]) for the last defect too,
        // without a special case. With 100,000 defects both start arrays hold 100,001 entries.
        reporterStart.push_back(static_cast<uint32_t>(reporters.size()));
        eventStart.push_back(static_cast<uint32_t>(eventType.size()));
    }
};

// Writes the project's values to a SQLite file and returns an empty string on success, else the
// problem. It opens the project itself because it is called from within KeptProject's Prepare,
// before Fixture::project exists. Going through Flat means that SQLite and the plain loop get
// their values by the same reading code.
std::string CopyToSqlite(const std::string& projectPath, const std::string& sqlitePath) {
    bench::LargeProject source;
    std::string problem = source.Open(projectPath);
    if (!problem.empty()) return "open " + projectPath + ": " + problem;
    Flat flat;
    flat.Take(source.Defects());
    bench::Sqlite db;
    if (!db.Create(sqlitePath,
                   "CREATE TABLE defects (id INTEGER PRIMARY KEY, deleted INTEGER, type INTEGER, "
                   "prio INTEGER, state INTEGER, found INTEGER, fixed INTEGER);"
                   "CREATE TABLE reporters (defect INTEGER, person INTEGER);"
                   "CREATE TABLE events (defect INTEGER, seq INTEGER, type INTEGER, date INTEGER, "
                   "result INTEGER)",
                   bench::SqliteMode::kSingle)) {
        return "SQLite create: " + db.Error();
    }
    // The statements belong to db and are reused for all rows, so each row costs binding and
    // stepping but no new parse.
    sqlite3_stmt* defect = db.Prepare("INSERT INTO defects VALUES (?, ?, ?, ?, ?, ?, ?)");
    sqlite3_stmt* reporter = db.Prepare("INSERT INTO reporters VALUES (?, ?)");
    sqlite3_stmt* event = db.Prepare("INSERT INTO events VALUES (?, ?, ?, ?, ?)");
    if (defect == nullptr || reporter == nullptr || event == nullptr) return db.Error();
    for (size_t i = 0; i < flat.type.size(); ++i) {
        // The id is the position in Flat, counted from 0, not the defect's number or record id.
        // The reporters and events rows carry the same i as their defect, and that is what the
        // joins rely on.
        const int64_t values[] = {static_cast<int64_t>(i), flat.deleted[i], flat.type[i],
                                  flat.priority[i], flat.state[i], flat.found[i], flat.fixed[i]};
        // SQLite numbers its parameters from 1, hence c + 1. The order of the values must follow
        // the column order of the CREATE TABLE text above.
        for (int c = 0; c < 7; ++c) sqlite3_bind_int64(defect, c + 1, values[c]);
        if (bench::StepAndReset(defect) != SQLITE_DONE) return "insert: " + db.Error();
        for (uint32_t r = flat.reporterStart[i]; r < flat.reporterStart[i + 1]; ++r) {
            sqlite3_bind_int64(reporter, 1, static_cast<int64_t>(i));
            sqlite3_bind_int64(reporter, 2, flat.reporters[r]);
            if (bench::StepAndReset(reporter) != SQLITE_DONE) return "insert: " + db.Error();
        }
        for (uint32_t e = flat.eventStart[i]; e < flat.eventStart[i + 1]; ++e) {
            // The second value, seq, is the event's place within its defect: with eventStart[i] =
            // 40, entry 42 gets seq 2. The daily query sorts by it, since dates alone can't order
            // two events of the same second.
            const int64_t row[] = {static_cast<int64_t>(i), e - flat.eventStart[i], flat.eventType[e],
                                   flat.eventDate[e], flat.eventResult[e]};
            for (int c = 0; c < 5; ++c) sqlite3_bind_int64(event, c + 1, row[c]);
            if (bench::StepAndReset(event) != SQLITE_DONE) return "insert: " + db.Error();
        }
    }
    // No BEGIN is sent in this function, so the COMMIT depends on Create having left a transaction
    // open. Were it to go missing, SQLite would refuse the COMMIT and the copy would be reported
    // as failed.
    if (!db.Exec("COMMIT")) return "SQLite commit: " + db.Error();
    return {};
}

// ---- The fixture -------------------------------------------------------------------------------

struct Fixture {
    // Holds the paths of the kept files. The recipe's function reads them through this when it is
    // called, not when the recipe is made, so Prepare can fill them in first.
    bench::KeptProject kept;
    std::unique_ptr<bench::LargeProject> project;
    Flat flat;
    // The in-memory database that all queries run against. It also owns the prepared statements
    // and later gains two tables of its own: months, made in Cases, and cells, made in
    // ListSide::Prepare.
    bench::Sqlite sqlite;
    // The restricted person's group and its filter, in memory.
    std::unique_ptr<CUserGroupTable> groups;
    // The fixture owns both tables, while the document is only given references to them through
    // AddTable. They have to live as long as reports are run against the document.
    std::unique_ptr<CFilterTable> filters;
    uint32_t restricted = 0;
    // The ids of the types the filter lets through. Our report finds them through the person's
    // group, but the SQL and the plain loop know nothing of groups and apply this list directly.
    std::vector<uint32_t> keptTypes;
    // The fixed present of the large project, in report seconds. The trends end here instead of at
    // the real time, so the same seed gives the same periods on any day.
    uint32_t now = 0;

    // The order matters: the kept files must exist before the project is opened, Flat is taken
    // from the open project, and MakeRestricted changes the document last. The first problem ends
    // the setup and is returned; an empty string means that everything is ready.
    std::string Prepare() {
        bench::KeptProject::Recipe recipe{kFixtureVersion, kSeed,
                                          [this] { return CopyToSqlite(kept.path, kept.sqlitePath); }};
        std::string problem = kept.Prepare(Folder(), "bench_report_runs", Defects(), recipe);
        if (!problem.empty()) return problem;
        project = std::make_unique<bench::LargeProject>();
        problem = project->Open(kept.path);
        if (!problem.empty()) return "open " + kept.path + ": " + problem;
        flat.Take(project->Defects());
        // The sum is made in 64 bits and then cut to the 32-bit dates of the records. Counting
        // from 1904, an unsigned 32-bit second count reaches into the year 2040, so a fixture date
        // beyond that would wrap.
        now = static_cast<uint32_t>(bench::kLargeProjectUnixNow + kUnixTo1904);
        project->Defects().SetClock(nullptr);

        // SQLite's side in memory, as a copy of the file would have it.
        if (!sqlite.CopyIntoMemory(
                kept.sqlitePath,
                {"CREATE TABLE defects AS SELECT * FROM kept.defects",
                 "CREATE TABLE reporters AS SELECT * FROM kept.reporters",
                 "CREATE TABLE events AS SELECT * FROM kept.events"},
                {"CREATE INDEX defects_found ON defects(found, deleted, type, prio, state)",
                 "CREATE INDEX defects_fixed ON defects(fixed, deleted, prio)",
                 "CREATE INDEX reporters_defect ON reporters(defect, person)",
                 "CREATE INDEX events_date ON events(date, type, defect, seq, result)"})) {
            return "SQLite copy: " + sqlite.Error();
        }
        return MakeRestricted();
    }

    // A person whose group's defect-security filter keeps the first 3 of the 5 types.
    std::string MakeRestricted() {
        // The chain built here is person to group to filter: the person gets group id 1, the group
        // gets filter id 1, and the filter holds the list of types. CreateReportView gets only the
        // person's id, so a broken link would show as a difference in the "restricted" counts.
        IDBDoc* document = &project->Document();
        groups = std::make_unique<CUserGroupTable>(document);
        filters = std::make_unique<CFilterTable>(document);
        CListItemTable* types = project->List(FourCharCode("type"));
        // At least 5 types are required so that the filter really leaves something out. With only
        // 3 types the restricted case would equal "by type" and test nothing.
        if (types == nullptr || types->Count() < 5) return "the fixture has no 5 types";
        auto* filter = new CFilterRecord(document);
        filter->SetId(1);
        ListRestriction* list = filter->GetList(static_cast<int16_t>(FilterRestriction::kType));
        // With mode 1 the listed ids are the ones that pass, as the comparison with the other two
        // sides requires: they count just the types in keptTypes.
        list->mode = 1;
        for (uint32_t i = 1; i <= 3; ++i) {
            const uint32_t id = types->RecordAt(i)->Id();
            keptTypes.push_back(id);
            // Inserting one item at kEndIndex appends it. The array is given the address of the id
            // and the element's size is its own matter, so the variable must be exactly a
            // uint32_t.
            list->items->InsertAt(1, CDynamicArray::kEndIndex, &id);
        }
        // InsertAt takes the address of a record pointer, and the pointer has to be of the base
        // type CRecord*. The variable is therefore set first and used again for the group below.
        CRecord* record = filter;
        filters->InsertAt(1, CDynamicArray::kEndIndex, &record);
        auto* group = new CUserGroupRecord(document);
        group->SetId(1);
        group->SetFilterId(1);
        record = group;
        groups->InsertAt(1, CDynamicArray::kEndIndex, &record);
        // Both tables are filled before the document learns of them, so a lookup through the
        // document finds the group together with its filter.
        project->Document().AddTable(*groups);
        project->Document().AddTable(*filters);
        auto* person = static_cast<CUserRecord*>(project->People().RecordAt(1));
        person->SetGroupId(1);
        restricted = person->Id();
        return {};
    }
};

// Built on first use and kept until the program ends. The cases hold references into its Flat, and
// the benchmarks run long after registration, so it must not be a shorter-lived object.
Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

// Empty when the setup worked. RegisterReportRunBench sets it before any benchmark runs, and each
// run looks at it first, because after a failed setup the project pointer may be null.
std::string g_setupProblem;

// ---- Cases -------------------------------------------------------------------------------------

// Rows by the ids the rows stand for: live records of a table in order, then 0 when wanted.
std::unordered_map<uint32_t, size_t> IndexOf(CRecordTable& table, bool unknown) {
    std::unordered_map<uint32_t, size_t> index;
    for (uint32_t i = 1; i <= table.Count(); ++i) {
        // The position is the map's size before the insertion, so live records get 0, 1, 2 and so
        // on without gaps for deleted ones. Five live types and the unknown entry give positions 0
        // to 5, with id 0 at 5. This must match the row order of our report, as the tables are
        // compared cell by cell.
        if (!table.RecordAt(i)->IsDeleted()) index.emplace(table.RecordAt(i)->Id(), index.size());
    }
    if (unknown) index.emplace(0, index.size());
    return index;
}

// One report with its three ways of counting. Cases fills it by position, so the order of the
// fields is part of its contract. The sqlite and floor functions must return a table of the same
// shape as our report's, including rows that are all zero.
struct Case {
    const char* name;
    // Makes the definition of the case; the person it runs for.
    std::function<std::unique_ptr<CReportRecord>(IDBDoc*)> make;
    // When set, our report runs for the fixture's restricted person; otherwise it runs for user 0.
    // The SQL and the plain loop don't read the flag at run time; their filter is built in when
    // the case is made.
    bool restricted = false;
    // SQL giving (row key, column key, count); the binds.
    std::string sql;
    // The table the keys fill, and the plain loop's counts of the same shape.
    std::function<Matrix(sqlite3_stmt*)> sqlite;
    // Touches neither the project nor SQLite, only Flat and the id maps, so its time is that of
    // the counting alone.
    std::function<Matrix()> floor;
};

// Times are in seconds and -1 means that no pass has been measured yet. The flag run is set after
// the last pass, so a case that failed its comparison is not taken for a measured one.
struct Result {
    bool run = false;
    double ours = -1, sqlite = -1, floor = -1;
    size_t rows = 0;
};

std::map<std::string, Result> g_results;
// The map above sorts by name; this list keeps the order of registration for the summary, and also
// names cases that were left out or failed.
std::vector<std::string> g_order;

Matrix TableOf(const CReportCountTable& table) {
    Matrix m;
    // Only the numbers are taken, not the row labels. Comparing two of these tables still checks
    // the number of rows and the length of each row, so a missing zero row counts as a difference.
    for (const CountRow& row : table.rows) m.push_back(row.counts);
    return m;
}

// The rows of a query (k1, k2, count) placed into a rows x columns table through two maps; rows
// that name no row or column are dropped, a row table with dropUnknownEmpty drops an all-zero
// last row (the distribution's "Unknown" that only shows when something fell there).
Matrix Gather(sqlite3_stmt* query, size_t rows, size_t columns,
              const std::function<int64_t(int64_t)>& row,
              const std::function<int64_t(int64_t)>& column) {
    // All cells start at 0, because GROUP BY returns no row for an empty group, while the report
    // shows such cells as 0.
    Matrix m(rows, std::vector<int32_t>(columns, 0));
    while (sqlite3_step(query) == SQLITE_ROW) {
        const int64_t r = row(sqlite3_column_int64(query, 0));
        const int64_t c = column(sqlite3_column_int64(query, 1));
        if (r >= 0 && c >= 0 && static_cast<size_t>(r) < rows && static_cast<size_t>(c) < columns) {
            // Adds instead of assigning, because a query may name the same cell twice. The two
            // halves of the daily query both give rows for status 1 of the same day: 12 from
            // events and 30 from defects found must make 42.
            m[static_cast<size_t>(r)][static_cast<size_t>(c)] += sqlite3_column_int(query, 2);
        }
    }
    // Puts the statement back to its start so that the next pass can step it again. The prepared
    // plan stays, so a pass is not charged for parsing.
    sqlite3_reset(query);
    return m;
}

int64_t Find(const std::unordered_map<uint32_t, size_t>& index, int64_t key) {
    // Gives -1 for an id without a live record, which Gather and the plain loops take as "not
    // shown". Defects that point to a deleted type, for example, are dropped by both sides in the
    // same way.
    const auto it = index.find(static_cast<uint32_t>(key));
    return it == index.end() ? -1 : static_cast<int64_t>(it->second);
}

void DropEmptyLast(Matrix& m) {
    // Removes at most one row, and it must be called on a table whose last row is the one for id
    // 0. Counts of 4, 0, 0 become 4, 0: the empty row of a real type stays.
    if (!m.empty() && std::all_of(m.back().begin(), m.back().end(), [](int32_t n) { return n == 0; })) {
        m.pop_back();
    }
}

// Needs a prepared fixture, since it follows f.project at once. The functions it returns share the
// id maps through shared_ptr and refer to the fixture's Flat, so they stay valid after this call.
// It also writes the months table into the in-memory database.
std::vector<Case> Cases(ReportPeriod whole, uint32_t now) {
    Fixture& f = TheFixture();
    bench::LargeProject& p = *f.project;
    const Flat& flat = f.flat;
    auto people = std::make_shared<std::unordered_map<uint32_t, size_t>>(IndexOf(p.People(), true));
    auto types = std::make_shared<std::unordered_map<uint32_t, size_t>>(
        IndexOf(*p.List(FourCharCode("type")), true));
    auto priorities = std::make_shared<std::unordered_map<uint32_t, size_t>>(
        IndexOf(*p.List(FourCharCode("prio")), false));
    auto states = std::make_shared<std::unordered_map<uint32_t, size_t>>(
        IndexOf(*p.List(FourCharCode("stat")), false));
    const size_t typeCount = types->size() - 1;  // without Unknown
    // BETWEEN includes both ends, as does the test in inWhole below. If one of them left out the
    // last second, a defect found exactly then would make the tables differ.
    const std::string w = " BETWEEN " + std::to_string(whole.start) + " AND " + std::to_string(whole.end);
    auto inWhole = [whole](uint32_t date) { return date != kDateNotSet && date >= whole.start && date <= whole.end; };

    std::vector<Case> cases;
    cases.push_back({"by user",
                     [](IDBDoc* d) { return std::unique_ptr<CReportRecord>(new CDistributionReportRecord(d)); },
                     false,
                     "SELECT r.person, 0, COUNT(*) FROM reporters r JOIN defects d ON d.id = r.defect "
                     "WHERE d.deleted = 0 AND d.found" + w + " GROUP BY r.person",
                     [people](sqlite3_stmt* q) {
                         // The query's second value is a constant 0, so all counts go into a
                         // single column. The row for id 0 is kept here even when empty, unlike in
                         // the "by type" tables.
                         return Gather(q, people->size(), 1, [&](int64_t k) { return Find(*people, k); },
                                       [](int64_t) { return 0; });
                     },
                     [people, &flat, inWhole]() {
                         Matrix m(people->size(), std::vector<int32_t>(1, 0));
                         for (size_t i = 0; i < flat.type.size(); ++i) {
                             if (flat.deleted[i] || !inWhole(flat.found[i])) continue;
                             // A defect adds one count for each of its reporters, so the column's
                             // sum can exceed the number of defects: one defect reported by two
                             // people counts 2. The SQL gets the same from its join.
                             for (uint32_t r = flat.reporterStart[i]; r < flat.reporterStart[i + 1]; ++r) {
                                 const int64_t row = Find(*people, flat.reporters[r]);
                                 if (row >= 0) ++m[static_cast<size_t>(row)][0];
                             }
                         }
                         return m;
                     }});
    // Makes both "by type" and "restricted", which differ in the name, the person and the filter
    // on types. It captures locals by reference and is called only inside Cases; the functions
    // inside the returned Case capture just what outlives it.
    auto byType = [&](bool restricted) {
        return Case{restricted ? "restricted" : "by type",
                    [](IDBDoc* d) {
                        auto r = std::make_unique<CDistributionReportRecord>(d);
                        r->SetReportOn(2);
                        r->SetChoices(1, 2, 1);
                        return std::unique_ptr<CReportRecord>(std::move(r));
                    },
                    restricted,
                    "SELECT type, 0, COUNT(*) FROM defects WHERE deleted = 0 AND found" + w +
                        (restricted ? " AND type IN (" + bench::Joined(f.keptTypes) + ")" : "") +
                        " GROUP BY type",
                    [types](sqlite3_stmt* q) {
                        Matrix m = Gather(q, types->size(), 1,
                                          [&](int64_t k) { return Find(*types, k); },
                                          [](int64_t) { return 0; });
                        // In the restricted table the types held back by the filter keep their
                        // rows with 0. With 5 types that makes 5 rows, two of them empty. The row
                        // for id 0 is dropped, since that id is not among the kept ones.
                        DropEmptyLast(m);
                        return m;
                    },
                    [types, &flat, &f, inWhole, restricted]() {
                        Matrix m(types->size(), std::vector<int32_t>(1, 0));
                        for (size_t i = 0; i < flat.type.size(); ++i) {
                            if (flat.deleted[i] || !inWhole(flat.found[i])) continue;
                            // The filter works on the defect's type id and must keep the same ids
                            // as the SQL's IN list; both read keptTypes. A linear search will do
                            // for three ids.
                            if (restricted && std::find(f.keptTypes.begin(), f.keptTypes.end(),
                                                        flat.type[i]) == f.keptTypes.end()) {
                                continue;
                            }
                            const int64_t row = Find(*types, flat.type[i]);
                            if (row >= 0) ++m[static_cast<size_t>(row)][0];
                        }
                        DropEmptyLast(m);
                        return m;
                    }};
    };
    cases.push_back(byType(false));
    cases.push_back({"status/prio",
                     [](IDBDoc* d) {
                         auto r = std::make_unique<CDistributionReportRecord>(d);
                         r->SetReportOn(3);
                         r->SetChoices(1, 1, 2);
                         return std::unique_ptr<CReportRecord>(std::move(r));
                     },
                     false,
                     "SELECT state, prio, COUNT(*) FROM defects WHERE deleted = 0 AND found" + w +
                         " GROUP BY state, prio",
                     [states, priorities](sqlite3_stmt* q) {
                         return Gather(q, states->size(), priorities->size(),
                                       [&](int64_t k) { return Find(*states, k); },
                                       [&](int64_t k) { return Find(*priorities, k); });
                     },
                     [states, priorities, &flat, inWhole]() {
                         Matrix m(states->size(), std::vector<int32_t>(priorities->size(), 0));
                         for (size_t i = 0; i < flat.type.size(); ++i) {
                             if (flat.deleted[i] || !inWhole(flat.found[i])) continue;
                             // The state's number serves as an id in the "stat" list, so it goes
                             // through the map like a priority. A defect without a shown status or
                             // priority is left out of the whole table, as there is no unknown row
                             // or column.
                             const int64_t r = Find(*states, flat.state[i]);
                             const int64_t c = Find(*priorities, flat.priority[i]);
                             if (r >= 0 && c >= 0) ++m[static_cast<size_t>(r)][static_cast<size_t>(c)];
                         }
                         return m;
                     }});
    cases.push_back(byType(true));

    // Trends: the periods are the run's own, made once here for the other two sides.
    auto trend = [](uint16_t period, uint16_t reportOn, uint16_t choice1, uint16_t choice2,
                    uint32_t from, uint32_t thru) {
        // Copies the six numbers into the returned function, because it is called in RunCase, long
        // after the parameters of trend are gone.
        return [=](IDBDoc* d) {
            auto r = std::make_unique<CTrendReportRecord>(d);
            r->SetPeriod(period);
            r->SetReportOn(reportOn);
            r->SetChoices(choice1, choice2);
            r->SetPeriodStart(from);
            r->SetPeriodEnd(thru);
            return std::unique_ptr<CReportRecord>(std::move(r));
        };
    };
    {
        const uint32_t from = now - 365 * kDay;
        // The last argument must be the same period number that trend gets for this case. With
        // another one the run would have other rows than the two tables it is compared with.
        auto periods = std::make_shared<std::vector<ReportPeriod>>(MakeTrendPeriods(from, now, 1));
        // The bounds come from the periods themselves, not from the dates asked for. The division
        // below is right only when it starts at the first second of the first period.
        const uint32_t p0 = periods->front().start;
        const uint32_t pEnd = periods->back().end;
        const std::string range = " BETWEEN " + std::to_string(p0) + " AND " + std::to_string(pEnd);
        // Whole-number division gives the row: a date 90,000 seconds after p0 is in row 1, the
        // second day. This works because each daily period is exactly 86,400 seconds long.
        const std::string k = "(date - " + std::to_string(p0) + ") / 86400";
        // The status an event leaves: set by its type, kept by an estimate (NULL here: the last
        // status set before it in the same day, or 1), none by a comment or release notes.
        const std::string sql =
            "WITH e AS (SELECT ev.defect, ev.seq, " + k + " AS k, CASE ev.type WHEN 1 THEN 1 WHEN 3 "
            "THEN 2 WHEN 4 THEN (CASE ev.result WHEN 0 THEN 3 WHEN 1 THEN 4 ELSE 2 END) WHEN 5 THEN "
            "5 WHEN 6 THEN 6 WHEN 8 THEN 0 WHEN 9 THEN 0 ELSE NULL END AS s FROM events ev JOIN "
            "defects d ON d.id = ev.defect WHERE ev.date" + range + " AND ev.type <> 2 AND "
            "d.deleted = 0), "
            "g AS (SELECT *, COUNT(s) OVER (PARTITION BY defect, k ORDER BY seq) AS grp FROM e), "
            "f AS (SELECT k, COALESCE(FIRST_VALUE(s) OVER (PARTITION BY defect, k, grp ORDER BY "
            "seq), 1) AS st FROM g) "
            "SELECT k, st, COUNT(*) FROM f WHERE st <> 0 GROUP BY k, st "
            "UNION ALL SELECT (found - " + std::to_string(p0) + ") / 86400, 1, COUNT(*) FROM "
            "defects WHERE deleted = 0 AND found" + range + " GROUP BY 1";
        const size_t statusCount = states->size();
        // In the SQL, COUNT(s) runs over a defect's day and skips NULL, so an event that sets no
        // status shares the group of the last one that did. Statuses 2, NULL, 3 get groups 1, 1, 2
        // and become 2, 2, 3. A NULL before any status is in group 0, whose first value is NULL,
        // and becomes 1.
        cases.push_back({"daily", trend(1, 1, 1, 1, from, now), false, sql,
                         [periods, statusCount](sqlite3_stmt* q) {
                             // Status numbers start at 1 and columns at 0, hence s - 1. The
                             // columns follow the status number directly here, not the id map that
                             // "status/prio" uses.
                             return Gather(q, periods->size(), statusCount,
                                           [](int64_t k) { return k; },
                                           [](int64_t s) { return s - 1; });
                         },
                         [periods, statusCount, &flat, p0, pEnd]() {
                             Matrix m(periods->size(), std::vector<int32_t>(statusCount, 0));
                             // The last status of each day for the defect at hand. It replaces the
                             // SQL's window over defect and day, and it is one vector reused for
                             // all defects to save allocations.
                             std::vector<std::pair<uint32_t, int16_t>> seen;
                             for (size_t i = 0; i < flat.type.size(); ++i) {
                                 if (flat.deleted[i]) continue;
                                 if (flat.found[i] >= p0 && flat.found[i] <= pEnd) {
                                     // The day a defect was found counts under status 1, in column
                                     // 0. This is the second half of the SQL's UNION ALL and is
                                     // independent of the defect's events.
                                     ++m[(flat.found[i] - p0) / kDay][0];
                                 }
                                 seen.clear();
                                 for (uint32_t e = flat.eventStart[i]; e < flat.eventStart[i + 1]; ++e) {
                                     const uint32_t date = flat.eventDate[e];
                                     // Type 2 is skipped before the day is looked up, like the
                                     // SQL's ev.type <> 2, so such an event neither counts nor
                                     // starts a day.
                                     if (flat.eventType[e] == 2 || date < p0 || date > pEnd) continue;
                                     const uint32_t k = (date - p0) / kDay;
                                     auto it = std::find_if(seen.begin(), seen.end(),
                                                            [k](const auto& s) { return s.first == k; });
                                     // Each new day starts at status 1, whatever the day before
                                     // ended with. This is the COALESCE(..., 1) of the SQL: an
                                     // event that sets no status counts under 1 when it is the
                                     // first of its day.
                                     if (it == seen.end()) it = seen.insert(seen.end(), {k, int16_t{1}});
                                     switch (flat.eventType[e]) {
                                         case 1: it->second = 1; break;
                                         case 3: it->second = 2; break;
                                         // The verify result picks the status: 0 gives 3, 1 gives
                                         // 4 and anything else 2, the same as for type 3.
                                         case 4: it->second = flat.eventResult[e] == 0 ? 3
                                                              : flat.eventResult[e] == 1 ? 4 : 2; break;
                                         case 5: it->second = 5; break;
                                         case 6: it->second = 6; break;
                                         // Status 0 means "don't count". It is stored as the day's
                                         // last status, so a following event that sets none is
                                         // left out as well, just as the SQL drops st = 0 for its
                                         // whole group.
                                         case 8: case 9: it->second = 0; break;
                                         default: break;
                                     }
                                     if (it->second != 0 && static_cast<size_t>(it->second) <= statusCount) {
                                         // Every event counts, not every day: events of types 3
                                         // and 5 on one day, with one between them that sets no
                                         // status, add 2 to column 1 and 1 to column 4.
                                         ++m[k][static_cast<size_t>(it->second - 1)];
                                     }
                                 }
                             }
                             return m;
                         }});
    }
    {
        const uint32_t from = now - 2 * 365 * kDay;
        auto periods = std::make_shared<std::vector<ReportPeriod>>(MakeTrendPeriods(from, now, 2));
        const uint32_t p0 = periods->front().start;
        const uint32_t pEnd = periods->back().end;
        // Leaves out the unknown type: with five live types there are five columns, 0 to 4, while
        // the map still gives id 0 the position 5.
        const size_t typeColumns = typeCount;
        cases.push_back({"weekly", trend(2, 2, 1, 1, from, now), false,
                         "SELECT (found - " + std::to_string(p0) + ") / 604800, type, COUNT(*) FROM "
                         "defects WHERE deleted = 0 AND found BETWEEN " + std::to_string(p0) +
                             " AND " + std::to_string(pEnd) + " GROUP BY 1, 2",
                         [periods, types, typeColumns](sqlite3_stmt* q) {
                             return Gather(q, periods->size(), typeColumns, [](int64_t k) { return k; },
                                           [&](int64_t t) { return t == 0 ? -1 : Find(*types, t); });
                         },
                         [periods, types, typeColumns, &flat, p0, pEnd]() {
                             Matrix m(periods->size(), std::vector<int32_t>(typeColumns, 0));
                             for (size_t i = 0; i < flat.type.size(); ++i) {
                                 if (flat.deleted[i] || flat.found[i] < p0 || flat.found[i] > pEnd) continue;
                                 // The test for type 0 is needed here. Find would return the
                                 // position after the last column, and the unchecked index below
                                 // would write past the end of the row. Gather checks its bounds,
                                 // the loop does not.
                                 const int64_t c = flat.type[i] == 0 ? -1 : Find(*types, flat.type[i]);
                                 if (c >= 0) ++m[(flat.found[i] - p0) / (7 * kDay)][static_cast<size_t>(c)];
                             }
                             return m;
                         }});
    }
    {
        // Months differ in length, so the row can't be found by dividing. Both sides look the date
        // up among the periods' starts instead.
        auto periods = std::make_shared<std::vector<ReportPeriod>>(
            MakeTrendPeriods(whole.start, whole.end, 3));
        std::string values;
        // Writes the periods as one VALUES list, (0,start,end),(1,start,end) and so on. The key k
        // is the period's position and thus the row of the result.
        for (size_t k = 0; k < periods->size(); ++k) {
            values += (k == 0 ? "" : ",") + std::string("(") + std::to_string(k) + "," +
                      std::to_string((*periods)[k].start) + "," + std::to_string((*periods)[k].end) + ")";
        }
        // The drop lets Cases be called again on the same database without failing on the table
        // from the time before.
        f.sqlite.Exec("DROP TABLE IF EXISTS months");
        f.sqlite.Exec("CREATE TABLE months (k INTEGER PRIMARY KEY, start INTEGER, finish INTEGER)");
        f.sqlite.Exec(("INSERT INTO months VALUES " + values).c_str());
        const uint32_t p0 = periods->front().start;
        const uint32_t pEnd = periods->back().end;
        cases.push_back({"monthly", trend(3, 2, 2, 2, whole.start, whole.end), false,
                         "SELECT (SELECT k FROM months WHERE start <= d.fixed ORDER BY start DESC "
                         "LIMIT 1) AS k, prio, COUNT(*) FROM defects d WHERE deleted = 0 AND fixed "
                         "BETWEEN " + std::to_string(p0) + " AND " + std::to_string(pEnd) +
                             " GROUP BY k, prio",
                         [periods, priorities](sqlite3_stmt* q) {
                             return Gather(q, periods->size(), priorities->size(),
                                           [](int64_t k) { return k; },
                                           [&](int64_t t) { return Find(*priorities, t); });
                         },
                         [periods, priorities, &flat, p0, pEnd]() {
                             Matrix m(periods->size(), std::vector<int32_t>(priorities->size(), 0));
                             for (size_t i = 0; i < flat.type.size(); ++i) {
                                 const uint32_t date = flat.fixed[i];
                                 if (flat.deleted[i] || date == kDateNotSet || date < p0 || date > pEnd) continue;
                                 // Finds the first period that starts after the date; the one
                                 // before it holds the date. With starts 0, 31 and 60, date 45
                                 // finds the third and gives row 1. The test date < p0 above
                                 // guarantees that there is a period before it, so the index can't
                                 // become negative.
                                 const auto after = std::upper_bound(
                                     periods->begin(), periods->end(), date,
                                     [](uint32_t v, const ReportPeriod& p) { return v < p.start; });
                                 const int64_t c = Find(*priorities, flat.priority[i]);
                                 if (c >= 0) ++m[static_cast<size_t>(after - periods->begin() - 1)][static_cast<size_t>(c)];
                             }
                             return m;
                         }});
    }
    return cases;
}

std::vector<Case>& TheCases() {
    // Stays empty when the setup fails, which RegisterReportRunBench uses to tell whether there
    // are cases to register.
    static std::vector<Case> cases;
    return cases;
}

// Checks a case and then times it. A failure returns out of the loop after Fail has marked the
// state, before anything is stored in g_results, so the summary shows the case as not run.
void RunCase(benchmark::State& state, size_t index) {
    for (auto _ : state) {
        if (!g_setupProblem.empty()) return Fail(state, g_setupProblem);
        Fixture& f = TheFixture();
        const Case& c = TheCases()[index];
        IDBDoc* document = &f.project->Document();
        const std::unique_ptr<CReportRecord> definition = c.make(document);
        definition->SetTitle(c.name);
        const uint32_t user = c.restricted ? f.restricted : 0;
        // Prepared before the timing starts, so SQLite's time holds stepping and gathering, not
        // parsing. Likewise our definition is made once, and a pass covers the run and its HTML.
        sqlite3_stmt* query = f.sqlite.Prepare(c.sql.c_str());
        if (query == nullptr) return Fail(state, std::string(c.name) + ": " + f.sqlite.Error());

        // The three sides agree before anything is timed.
        std::unique_ptr<CReportPageView> view = definition->CreateReportView(user);
        // The cast of a null view also gives null, so this one test covers both a run that made no
        // view and a view of another kind.
        auto* tabular = dynamic_cast<CTabularReportView*>(view.get());
        if (tabular == nullptr) return Fail(state, std::string(c.name) + ": no view");
        // The table of our run is the reference for both comparisons. These untimed runs also
        // touch the data of all three sides once before the first pass.
        const Matrix ours = TableOf(tabular->Table());
        if (ours != c.sqlite(query)) return Fail(state, std::string(c.name) + ": SQLite counts differ");
        if (ours != c.floor()) return Fail(state, std::string(c.name) + ": the plain loop's counts differ");

        Result result;
        result.rows = ours.size();
        for (int n = 0; n < Passes(); ++n) {
            auto began = Clock::now();
            std::unique_ptr<CReportPageView> run = definition->CreateReportView(user);
            CMemoryFile html;
            run->WriteHtml(html);
            // The time is taken while the view and the memory file still exist, so freeing them at
            // the end of the pass is charged to nobody.
            const double ourSeconds = Seconds(began);
            began = Clock::now();
            const Matrix counted = c.sqlite(query);
            const double sqliteSeconds = Seconds(began);
            began = Clock::now();
            const Matrix floor = c.floor();
            const double floorSeconds = Seconds(began);
            // Without these the compiler could find the results unused and remove the work being
            // timed.
            benchmark::DoNotOptimize(counted.data());
            benchmark::DoNotOptimize(floor.data());
            // The fastest pass is kept rather than the mean, since other work on the machine can
            // only add time. The three fastest times may come from different passes.
            KeepFastest(result.ours, ourSeconds);
            KeepFastest(result.sqlite, sqliteSeconds);
            KeepFastest(result.floor, floorSeconds);
        }
        result.run = true;
        g_results[c.name] = result;
        // Reports our fastest pass as the iteration's time, so the comparison and the other two
        // sides don't show up in it. They are given as counters, in milliseconds; a ratio below 1
        // means we were faster than SQLite.
        state.SetIterationTime(result.ours);
        state.counters["sqlite_ms"] = result.sqlite * 1e3;
        state.counters["floor_ms"] = result.floor * 1e3;
        state.counters["ratio"] = result.ours / result.sqlite;
    }
}

// ---- The list report -----------------------------------------------------------------------------

// The demo's "Open defects" definition.
std::unique_ptr<CReportRecord> OpenDefects(IDBDoc* document) {
    auto report = std::make_unique<CListReportRecord>(document);
    // The same four field numbers, in the same order, stand in ListSide::Prepare. A change to one
    // list must be made in the other, or the rows no longer match.
    report->SetFields({1, 2, 6, 15});
    report->SetGridLines(true);
    report->SetTitle("Open defects");
    return report;
}

struct ListSide {
    // The live defects' cells in the list's order (by number), for the plain loop.
    std::vector<std::array<std::string, 4>> cells;
    // Null until Prepare has succeeded. The statement belongs to the fixture's database and is not
    // finalized here.
    sqlite3_stmt* rows = nullptr;
    std::string problem;

    // Called once, from the first run of the list, since the table cells can be created only once.
    // It reads the cell texts from the records a single time and gives them to both sides, so
    // neither pays for fetching them when timed.
    void Prepare(Fixture& f) {
        if (!f.sqlite.Exec("CREATE TABLE cells (n INTEGER PRIMARY KEY, c1 TEXT, c2 TEXT, c3 TEXT, "
                           "c4 TEXT)")) {
            problem = f.sqlite.Error();
            return;
        }
        sqlite3_stmt* insert = f.sqlite.Prepare("INSERT INTO cells VALUES (?, ?, ?, ?, ?)");
        // One transaction for all inserts saves SQLite a commit per row.
        f.sqlite.Exec("BEGIN");
        const uint16_t fields[] = {1, 2, 6, 15};
        int64_t n = 0;
        // The table's order is by number, each number once: the list's own sort gives the same
        // order, which the check before timing confirms.
        CDefectTable& defects = f.project->Defects();
        for (uint32_t i = 1; i <= defects.Count(); ++i) {
            CRecord* record = defects.RecordAt(i);
            if (record->IsDeleted()) continue;
            std::array<std::string, 4> row;
            // Counts live defects only, so n has no gaps where deleted ones were skipped. That
            // matters for the row colours, which alternate by n.
            sqlite3_bind_int64(insert, 1, ++n);
            for (int c = 0; c < 4; ++c) {
                row[static_cast<size_t>(c)] = bench::ListCellText(record, fields[c]);
                const std::string& text = row[static_cast<size_t>(c)];
                // SQLITE_TRANSIENT makes SQLite take its own copy of the text, so the row can be
                // moved into cells afterwards.
                sqlite3_bind_text(insert, c + 2, text.data(), static_cast<int>(text.size()),
                                  SQLITE_TRANSIENT);
            }
            bench::StepAndReset(insert);
            cells.push_back(std::move(row));
        }
        f.sqlite.Exec("COMMIT");
        std::string format = "<TR BGCOLOR=#%s>";
        // Odd rows are EEEEEE and even ones FFFFFF, beginning with n = 1. This expression fills
        // the first %s of the format, and the loop below adds one %s and one argument for each
        // cell, so the two lists stay in step.
        std::string arguments = "CASE n % 2 WHEN 1 THEN 'EEEEEE' ELSE 'FFFFFF' END";
        for (int c = 1; c <= 4; ++c) {
            format += "<TD ALIGN=LEFT VALIGN=TOP>%s</TD><TD>&nbsp;</TD>";
            arguments += ", " + bench::ListCellSql("c" + std::to_string(c));
        }
        format += "</TR>";
        // The format goes into the SQL as a quoted literal, so it must not contain a single quote,
        // nor a percent sign other than those of %s. The line end is added by char(10), since
        // printf in SQLite does not translate \n.
        rows = f.sqlite.Prepare(("SELECT printf('" + format + "' || char(10), " + arguments +
                                 ") FROM cells ORDER BY n").c_str());
        if (rows == nullptr) problem = "SQLite prepare: " + f.sqlite.Error();
    }

    std::string Sqlite() const {
        std::string out;
        while (sqlite3_step(rows) == SQLITE_ROW) {
            // The text is valid only until the next step, so it is copied at once. The length
            // comes from SQLite, which avoids searching for the end of each row.
            out.append(reinterpret_cast<const char*>(sqlite3_column_text(rows, 0)),
                       static_cast<size_t>(sqlite3_column_bytes(rows, 0)));
        }
        sqlite3_reset(rows);
        return out;
    }

    std::string Floor() const {
        std::string out;
        size_t n = 0;
        for (const auto& row : cells) {
            // n is raised before the test, so the first row has n = 1 and gets EEEEEE, as in the
            // SQL. The markup here must stay byte for byte the same as the format built in
            // Prepare.
            out += ++n % 2 == 1 ? "<TR BGCOLOR=#EEEEEE>" : "<TR BGCOLOR=#FFFFFF>";
            for (const std::string& text : row) {
                out += "<TD ALIGN=LEFT VALIGN=TOP>";
                out += bench::ListCellHtml(text);
                out += "</TD><TD>&nbsp;</TD>";
            }
            out += "</TR>\n";
        }
        return out;
    }
};

ListSide g_list;
constexpr const char* kListCase = "open defects";

void RunList(benchmark::State& state) {
    for (auto _ : state) {
        if (!g_setupProblem.empty()) return Fail(state, g_setupProblem);
        Fixture& f = TheFixture();
        // Prepares on the first run and not again: afterwards either rows or problem is set. Doing
        // it here keeps the cost away when the list is filtered out of the run.
        if (g_list.rows == nullptr && g_list.problem.empty()) g_list.Prepare(f);
        if (!g_list.problem.empty()) return Fail(state, g_list.problem);
        const std::unique_ptr<CReportRecord> definition = OpenDefects(&f.project->Document());
        // One full pass of ours: the run, its HTML and a copy of the page into a string. Unlike in
        // RunCase, the copy and the freeing of view and file count in our time. A missing view
        // gives an empty page, which is caught below as having no rows.
        auto html = [&] {
            std::unique_ptr<CReportPageView> view = definition->CreateReportView(0);
            CMemoryFile file;
            if (view != nullptr) view->WriteHtml(file);
            return std::string(reinterpret_cast<const char*>(file.GetData()),
                               static_cast<size_t>(file.GetLength()));
        };
        // Cuts the rows out of the page, because the other two sides build nothing but rows. The
        // timed passes leave this step out, though our time does include writing the rest of the
        // page.
        const std::string ours = bench::ListReportRows(html());
        if (ours.empty()) return Fail(state, "the list report wrote no rows");
        if (ours != g_list.Sqlite()) return Fail(state, "the list's SQLite rows differ");
        if (ours != g_list.Floor()) return Fail(state, "the list's plain loop rows differ");

        Result result;
        result.rows = g_list.cells.size();
        for (int n = 0; n < Passes(); ++n) {
            auto began = Clock::now();
            const std::string written = html();
            const double ourSeconds = Seconds(began);
            began = Clock::now();
            const std::string queried = g_list.Sqlite();
            const double sqliteSeconds = Seconds(began);
            began = Clock::now();
            const std::string looped = g_list.Floor();
            const double floorSeconds = Seconds(began);
            benchmark::DoNotOptimize(written.data());
            benchmark::DoNotOptimize(queried.data());
            benchmark::DoNotOptimize(looped.data());
            KeepFastest(result.ours, ourSeconds);
            KeepFastest(result.sqlite, sqliteSeconds);
            KeepFastest(result.floor, floorSeconds);
        }
        result.run = true;
        g_results[kListCase] = result;
        state.SetIterationTime(result.ours);
        state.counters["sqlite_ms"] = result.sqlite * 1e3;
        state.counters["floor_ms"] = result.floor * 1e3;
        state.counters["ratio"] = result.ours / result.sqlite;
    }
}

void PrintSummary() {
    const Fixture& f = TheFixture();
    std::printf("\nSummary of the report runs (%zu defects; file system %s; SQLite %s in memory; "
                "each time the fastest of %d passes; CPU %s; load average %s)\n",
                f.flat.type.size(), f.kept.fileSystem.c_str(), sqlite3_libversion(), Passes(),
                bench::CpuName().c_str(), LoadAverage().c_str());
    std::printf("  %-12s %6s %10s %10s %10s %7s\n", "case", "rows", "ours ms", "SQLite ms",
                "floor ms", "ratio");
    for (const std::string& name : g_order) {
        // Looking up a name that was not run adds an empty Result, whose run is false. A case
        // filtered out or failed thus gets its line without a separate test.
        const Result& r = g_results[name];
        if (!r.run) {
            std::printf("  %-12s %6s\n", name.c_str(), "(not run)");
            continue;
        }
        std::printf("  %-12s %6zu %10.2f %10.2f %10.2f %7.2f\n", name.c_str(), r.rows,
                    r.ours * 1e3, r.sqlite * 1e3, r.floor * 1e3, r.ours / r.sqlite);
    }
    std::printf("Goals\n");
    for (const std::string& name : g_order) {
        const Result& r = g_results[name];
        if (!r.run) continue;
        const double ratio = r.ours / r.sqlite;
        // The list has its own time limit, as it writes a row for each defect instead of a small
        // table of counts. The limit for the ratio is the same for all.
        const double goal = name == kListCase ? kListGoalSeconds : kGoalSeconds;
        std::printf("  %-12s %.1f ms < %.0f ms  %s; ratio %.2f <= %.1f  %s\n", name.c_str(),
                    r.ours * 1e3, goal * 1e3, Verdict(r.ours < goal), ratio, kGoalRatio,
                    Verdict(ratio <= kGoalRatio));
    }
}

// Does the whole setup during registration, because the cases need the periods and ids of an open
// project. After a failure it still registers the list and a setup entry, so that the problem
// appears among the results and in the banner.
reportbench::Part RegisterReportRunBench() {
    g_setupProblem = TheFixture().Prepare();
    if (g_setupProblem.empty()) {
        Fixture& f = TheFixture();
        ReportPeriod whole;
        // With both dates unset the period covers the whole project. The resolved bounds are used
        // in the SQL, the loops and the monthly trend; a project for which none can be found is
        // treated as a failed setup.
        if (!ResolveReportPeriod(f.project->Document(), kDateNotSet, kDateNotSet, f.now, whole)) {
            g_setupProblem = "the project has no period";
        } else {
            TheCases() = Cases(whole, f.now);
        }
    }
    for (size_t i = 0; i < TheCases().size(); ++i) {
        const std::string name = std::string("BM_Run/") + TheCases()[i].name;
        g_order.push_back(TheCases()[i].name);
        // Captures the index, not a reference to the case, so the function stays valid after the
        // loop.
        bench::Once(benchmark::RegisterBenchmark(name.c_str(), [i](benchmark::State& state) {
            RunCase(state, i);
        }));
    }
    g_order.push_back(kListCase);
    bench::Once(benchmark::RegisterBenchmark("BM_Run/open defects", RunList));
    // No cases means that the setup failed; this entry exists to report the reason.
    if (TheCases().empty()) {
        bench::Once(benchmark::RegisterBenchmark("BM_Run/setup", [](benchmark::State& state) {
            for (auto _ : state) Fail(state, g_setupProblem);
        }));
    }
    std::string banner =
        "bench_reports: distribution and trend runs against SQLite's GROUP BY and a plain loop\n";
    if (!g_setupProblem.empty()) banner += "  setup failed: " + g_setupProblem + "\n";
    return {banner, &PrintSummary, {}};
}

// The initializer runs during static initialization and adds this part to the program.
// RegisterReportRunBench is local to this file, so no other file can call it by name; it is
// reached through the pointer handed over here.
[[maybe_unused]] const bool g_added = reportbench::AddPart({__FILE__, &RegisterReportRunBench});

}  // namespace

// The defect list of a new web session: over a large project (bench/support/LargeProject.h),
// opened and loaded as the program opens it, each pass does what a session does when it first
// shows its list: resolve the filter's relative dates, CollectMatching with
// PassesFilterUnlessDeleted for a person without a user group, then a CDefectTable view in the
// person's sort, sorted. The peer holds the same values in an in-memory SQLite database with an
// index on every column a WHERE clause tests (none on the sort keys: a list may sort by any of
// its 57 columns), analysed, and steps the equivalent prepared query into a vector of ids.
//
//   A  sort-heavy    no restriction; a new person's sort (summary, ascending):
//                    WHERE deleted = 0 ORDER BY summary COLLATE NOCASE, id
//   B  filter-heavy  status Open, Verify Failed or Re-opened; 10 of the 20 products; 3 of the 4
//                    severities; a summary containing "er"; found in the last 5 years (on a clock
//                    standing still); sorted by priority, then assigned to, descending: joins to
//                    the pick-list items and the people, ORDER BY item_order DESC,
//                    display_name COLLATE NOCASE DESC, id DESC (a missing item or person is
//                    NULL, first in ascending order as in the table's)
//
// Both sides must give the same ids in the same order, else the run fails. Goals per case, each
// figure the fastest of several passes: under 100 ms a pass, and our time at most SQLite's. In
// case B, CollectMatching's walk over the defects (filter resolved before) allocates nothing per
// tested defect: the allocations counted by the executable's operator new
// (tests/support/alloc/AllocationCount.h) stay within a small allowance for the result list
// itself, whatever the number of defects; more fails the run, since the count does not depend on
// the machine. A missed time goal is reported, not failed.
//
// The fixture's build is reported too: its time, and the time of each quarter of the defects'
// adds (the last at most 1.5 times the first, or the store slows down as the file grows).
//
// Environment:
//   KORRIN_BENCH_DIR   where the project file goes (tmpfs spares the adds' syncs).
//   KORRIN_BENCH_TINY  when set, 2,000 defects and one pass (the ctest smoke run).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/BenchSupport.h"
#include "bench/support/LargeProject.h"
#include "core/containers/ObjectList.h"
#include "platform/Clock.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ListItem.h"
#include "records/project/FilterEvaluation.h"
#include "records/project/FilterRecord.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "support/alloc/AllocationCount.h"

namespace {

using bench::Clock;
using bench::Fail;
using bench::KeepFastest;
using bench::Seconds;
using bench::Joined;
using bench::Verdict;

constexpr uint64_t kSeed = 0x4B6F7272696E3039ULL;
constexpr uint32_t kDefectCount = 100000;
constexpr uint32_t kTinyDefectCount = 2000;
constexpr int kPasses = 7;

constexpr double kGoalSeconds = 0.100;
constexpr double kGoalRatio = 1.0;
constexpr double kGoalQuarterRatio = 1.5;
// What the walk may allocate whatever the number of defects: the result list.
constexpr uint64_t kWalkAllocationAllowance = 4;

constexpr uint32_t kDefectTableCode = CDefectTable::kTableCode;
constexpr uint32_t kPriorityList = FourCharCode("prio");
constexpr uint32_t kProductList = FourCharCode("prod");
constexpr uint32_t kSeverityList = FourCharCode("sevr");

// Case B's restrictions.
constexpr const char* kSummaryText = "er";
constexpr int16_t kLastYears = 5;
const std::vector<uint32_t> kStates = {kStateOpen, kStateFailedVerification, kStateReopened};

int Passes() { return bench::Tiny() ? 1 : kPasses; }

// The item ids of a pick list, ascending.
std::vector<uint32_t> ItemIds(CListItemTable* list) {
    std::vector<uint32_t> ids;
    for (uint32_t i = 1; list != nullptr && i <= list->Count(); ++i) {
        ids.push_back(list->RecordAt(i)->Id());
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// ---- The fixture -------------------------------------------------------------------------------

struct Fixture {
    std::string path;
    std::string fileSystem;
    bench::LargeProjectReport report;
    std::unique_ptr<bench::LargeProject> project;
    // The moment relative dates are worked out from.
    platform::ManualClock clock{bench::kLargeProjectUnixNow};
    // The people of the two sessions: users without a group, one with a new person's sort, one
    // sorting by priority, then assigned to, descending.
    uint32_t newUser = 0;
    uint32_t sortingUser = 0;
    // Case B's lists.
    std::vector<uint32_t> products;
    std::vector<uint32_t> severities;

    std::string Build(uint32_t defects) {
        path = bench::BenchDir() + "/bench_filters.knr";
        fileSystem = bench::FileSystemName(bench::BenchDir());
        std::string problem = bench::MakeLargeProject(path, defects, kSeed, &report);
        if (!problem.empty()) return "MakeLargeProject: " + problem;
        project = std::make_unique<bench::LargeProject>();
        problem = project->Open(path);
        if (!problem.empty()) return "LargeProject::Open: " + problem;
        project->Defects().SetClock(&clock);

        CUserTable& people = project->People();
        for (uint32_t i = 1; i <= people.Count(); ++i) {
            auto* person = static_cast<CUserRecord*>(people.RecordAt(i));
            if (person->IsCustomer() || person->GetGroupId() != 0) continue;
            // The web users come with a filter and a sort of their own.
            std::string login;
            person->GetLoginName(login);
            if (login.rfind("web", 0) == 0) continue;
            if (newUser == 0) {
                newUser = person->Id();
            } else if (sortingUser == 0) {
                sortingUser = person->Id();
            }
        }
        if (sortingUser == 0) return "the project has no two users without a group";
        auto* sorting = static_cast<CUserRecord*>(people.FindById(sortingUser));
        sorting->SetSortColumn(kDefectTableCode, 5);             // priority
        sorting->SetSecondarySortColumn(kDefectTableCode, 15);   // assigned to
        sorting->SetSortDirection(kDefectTableCode, ListSortSettings::kDescending);

        const std::vector<uint32_t> allProducts = ItemIds(project->List(kProductList));
        for (size_t i = 0; i < allProducts.size(); i += 2) products.push_back(allProducts[i]);
        severities = ItemIds(project->List(kSeverityList));
        if (products.size() != 10 || severities.size() != 4) return "unexpected pick lists";
        severities.erase(severities.begin() + 1);
        return "";
    }
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

// ---- Our side ----------------------------------------------------------------------------------

// A case as a session sees it: its filter and its person.
struct Session {
    std::unique_ptr<CFilterRecord> filter;
    uint32_t userId = 0;
};

Session SortHeavySession() {
    Fixture& f = TheFixture();
    Session session;
    session.filter = std::make_unique<CFilterRecord>(&f.project->Document());
    session.userId = f.newUser;
    return session;
}

Session FilterHeavySession() {
    Fixture& f = TheFixture();
    Session session;
    session.filter = std::make_unique<CFilterRecord>(&f.project->Document());
    session.userId = f.sortingUser;
    CFilterRecord& filter = *session.filter;
    // As the filter form posts them.
    const auto set = [&](uint32_t code, const std::string& text, FilterRestriction number) {
        filter.SetFilterFieldByCode(code, text, static_cast<int16_t>(number));
    };
    constexpr uint32_t kButton = FourCharCode("BUTN");
    constexpr uint32_t kList = FourCharCode("LIST");
    set(kButton, "2", FilterRestriction::kStatus);
    set(kList, Joined(kStates), FilterRestriction::kStatus);
    set(kButton, "2", FilterRestriction::kProduct);
    set(kList, Joined(f.products), FilterRestriction::kProduct);
    set(kButton, "2", FilterRestriction::kSeverity);
    set(kList, Joined(f.severities), FilterRestriction::kSeverity);
    set(kButton, "2", FilterRestriction::kSummary);
    set(FourCharCode("CONT"), kSummaryText, FilterRestriction::kSummary);
    set(kButton, std::to_string(kDateModeLastPeriods + 1), FilterRestriction::kDateFound);
    set(FourCharCode("LAST"), std::to_string(kLastYears), FilterRestriction::kDateFound);
    set(FourCharCode("PERI"), std::to_string(kPeriodYears), FilterRestriction::kDateFound);
    return session;
}

struct KorrinPass {
    double seconds = 0;
    uint64_t walkAllocations = 0;
    std::vector<uint32_t> ids;
};

// One pass of a new session's list.
KorrinPass RunKorrin(Session& session) {
    bench::LargeProject& project = *TheFixture().project;
    KorrinPass pass;
    const auto began = Clock::now();
    CDefectTable& defects = project.Defects();
    auto* person = static_cast<CUserRecord*>(
        project.Document().FindRecord(CUserTable::kTableCode, session.userId));
    session.filter->ResolveDateRestrictions(defects.Clock());
    std::unique_ptr<CObjectList> chosen;
    {
        AllocationCount allocations;
        chosen = defects.CollectMatching(PassesFilterUnlessDeleted, session.filter.get(),
                                         session.userId);
        pass.walkAllocations = allocations.Made();
    }
    const std::unique_ptr<CDefectTable> view =
        defects.MakeView(*chosen, static_cast<uint16_t>(person->GetSortColumn(kDefectTableCode)),
                         person->GetSecondarySortColumn(kDefectTableCode),
                         static_cast<uint16_t>(person->GetSortDirection(kDefectTableCode)));
    pass.seconds = Seconds(began);
    pass.ids.reserve(view->Count());
    for (uint32_t i = 1; i <= view->Count(); ++i) pass.ids.push_back(view->RecordAt(i)->Id());
    return pass;
}

// ---- SQLite ------------------------------------------------------------------------------------

constexpr const char* kSchema =
    "CREATE TABLE defects (id INTEGER PRIMARY KEY, deleted INTEGER, number INTEGER,"
    " state INTEGER, type INTEGER, priority INTEGER, severity INTEGER, product INTEGER,"
    " component INTEGER, summary TEXT, date_found INTEGER, assigned_to INTEGER,"
    " entered_by INTEGER, date_entered INTEGER, last_changed INTEGER);"
    "CREATE TABLE items (list INTEGER, id INTEGER, name TEXT, item_order INTEGER,"
    " PRIMARY KEY (list, id)) WITHOUT ROWID;"
    "CREATE TABLE users (id INTEGER PRIMARY KEY, first_name TEXT, last_name TEXT,"
    " display_name TEXT, customer INTEGER, group_id INTEGER);";

// Every column either WHERE clause tests.
constexpr const char* kIndexes =
    "CREATE INDEX defects_deleted ON defects (deleted);"
    "CREATE INDEX defects_state ON defects (state);"
    "CREATE INDEX defects_product ON defects (product);"
    "CREATE INDEX defects_severity ON defects (severity);"
    "CREATE INDEX defects_summary ON defects (summary);"
    "CREATE INDEX defects_date_found ON defects (date_found);"
    "ANALYZE;";

class SqliteSide {
public:
    // The database, filled with the values of the loaded project, and both queries prepared.
    std::string Build(const Session& filterHeavy) {
        Fixture& f = TheFixture();
        bench::LargeProject& project = *f.project;
        if (!db_.Open(":memory:", true, bench::SqliteMode::kSingle) || !db_.Exec(kSchema)) {
            return "SQLite create: " + db_.Error();
        }
        sqlite3_stmt* defect =
            db_.Prepare("INSERT INTO defects VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        sqlite3_stmt* item = db_.Prepare("INSERT INTO items VALUES (?,?,?,?)");
        sqlite3_stmt* person = db_.Prepare("INSERT INTO users VALUES (?,?,?,?,?,?)");
        if (defect == nullptr || item == nullptr || person == nullptr || !db_.Exec("BEGIN")) {
            return "SQLite prepare: " + db_.Error();
        }
        bool inserted = true;
        CDefectTable& defects = project.Defects();
        for (uint32_t i = 1; i <= defects.Count(); ++i) {
            const auto* d = static_cast<const CDefectRecord*>(defects.RecordAt(i));
            const DefectWorkflow& work = d->GetWorkflow();
            inserted &= Binder(defect)
                            .Int(d->Id()).Int(d->IsDeleted() ? 1 : 0).Int(d->GetNumber())
                            .Int(d->GetState()).Int(d->GetType()).Int(d->GetPriority())
                            .Int(d->GetSeverity()).Int(d->GetProduct()).Int(d->GetComponent())
                            .Text(d->GetSummary()).Int(d->GetDateFound()).Int(work.assignedTo)
                            .Int(d->GetEnteredBy()).Int(d->GetDateEntered())
                            .Int(d->LastChangeTime())
                            .Step();
        }
        for (const bench::LargeProjectList& list : bench::kLargeProjectLists) {
            CListItemTable* table = project.List(list.code);
            for (uint32_t i = 1; table != nullptr && i <= table->Count(); ++i) {
                const auto* entry = static_cast<const CListItem*>(table->RecordAt(i));
                inserted &= Binder(item)
                                .Int(list.code).Int(entry->Id()).Text(entry->Name())
                                .Int(entry->GetOrder())
                                .Step();
            }
        }
        CUserTable& people = project.People();
        for (uint32_t i = 1; i <= people.Count(); ++i) {
            const auto* p = static_cast<const CUserRecord*>(people.RecordAt(i));
            std::string first, last, display;
            p->GetFirstName(first);
            p->GetLastName(last);
            p->GetDisplayName(display);
            inserted &= Binder(person)
                            .Int(p->Id()).Text(first).Text(last).Text(display)
                            .Int(p->IsCustomer() ? 1 : 0).Int(p->GetGroupId())
                            .Step();
        }
        if (!inserted || !db_.Exec("COMMIT")) return "SQLite insert: " + db_.Error();
        if (!db_.Exec(kIndexes)) return "SQLite index: " + db_.Error();

        sortHeavy_ = db_.Prepare(
            "SELECT id FROM defects WHERE deleted = 0 ORDER BY summary COLLATE NOCASE, id");
        const std::string filterHeavySql =
            "SELECT d.id FROM defects AS d"
            " LEFT JOIN items AS p ON p.list = " + std::to_string(kPriorityList) +
            " AND p.id = d.priority"
            " LEFT JOIN users AS u ON u.id = d.assigned_to"
            " WHERE d.deleted = 0 AND d.state IN (" + Joined(kStates) + ")"
            " AND d.product IN (" + Joined(f.products) + ")"
            " AND d.severity IN (" + Joined(f.severities) + ")"
            " AND d.summary LIKE '%" + kSummaryText + "%'"
            " AND d.date_found BETWEEN ?1 AND ?2"
            " ORDER BY p.item_order DESC, u.display_name COLLATE NOCASE DESC, d.id DESC";
        filterHeavy_ = db_.Prepare(filterHeavySql.c_str());
        if (sortHeavy_ == nullptr || filterHeavy_ == nullptr) {
            return "SQLite prepare: " + db_.Error();
        }
        // The bounds an application works out from the same moment: those the filter resolves to.
        CFilterRecord bounds(&project.Document());
        bounds.CopyRestrictions(*filterHeavy.filter);
        bounds.ResolveDateRestrictions(f.clock);
        const DateRestriction& found = bounds.Restrictions().dateFound;
        sqlite3_bind_int64(filterHeavy_, 1, found.resolvedStart);
        sqlite3_bind_int64(filterHeavy_, 2, found.resolvedEnd);
        return "";
    }

    sqlite3_stmt* SortHeavy() const { return sortHeavy_; }
    sqlite3_stmt* FilterHeavy() const { return filterHeavy_; }

private:
    // Binds the parameters of a statement in order.
    class Binder {
    public:
        explicit Binder(sqlite3_stmt* statement) : statement_(statement) {}
        Binder& Int(int64_t value) {
            sqlite3_bind_int64(statement_, ++index_, value);
            return *this;
        }
        Binder& Text(const std::string& value) {
            sqlite3_bind_text(statement_, ++index_, value.data(), static_cast<int>(value.size()),
                              SQLITE_TRANSIENT);
            return *this;
        }
        bool Step() { return bench::StepAndReset(statement_) == SQLITE_DONE; }

    private:
        sqlite3_stmt* statement_;
        int index_ = 0;
    };

    bench::Sqlite db_;
    sqlite3_stmt* sortHeavy_ = nullptr;
    sqlite3_stmt* filterHeavy_ = nullptr;
};

SqliteSide& Sqlite() {
    static SqliteSide side;
    return side;
}

struct SqlitePass {
    double seconds = 0;
    std::vector<uint32_t> ids;
    std::string problem;
};

SqlitePass RunSqlite(sqlite3_stmt* statement) {
    SqlitePass pass;
    const auto began = Clock::now();
    std::vector<uint32_t> ids;
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        ids.push_back(static_cast<uint32_t>(sqlite3_column_int64(statement, 0)));
    }
    sqlite3_reset(statement);
    pass.seconds = Seconds(began);
    if (step != SQLITE_DONE) pass.problem = "SQLite step failed: " + std::to_string(step);
    pass.ids = std::move(ids);
    return pass;
}

// ---- The cases ---------------------------------------------------------------------------------

struct Result {
    bool run = false;
    uint32_t rows = 0;
    uint32_t tested = 0;
    double korrinSeconds = -1;
    double sqliteSeconds = -1;
    uint64_t walkAllocations = 0;
};

Result g_results[2];
const char* const kCaseNames[2] = {"A sort-heavy", "B filter-heavy"};
std::string g_setupProblem;

// Where two answers part: the first position that differs.
std::string Difference(const std::vector<uint32_t>& ours, const std::vector<uint32_t>& theirs) {
    size_t i = 0;
    while (i < ours.size() && i < theirs.size() && ours[i] == theirs[i]) ++i;
    std::string text = "Korrin gave " + std::to_string(ours.size()) + " ids, SQLite " +
                       std::to_string(theirs.size()) + "; they part at position " +
                       std::to_string(i + 1);
    if (i < ours.size() && i < theirs.size()) {
        text += " (" + std::to_string(ours[i]) + " against " + std::to_string(theirs[i]) + ")";
    }
    return text;
}

void RunCase(benchmark::State& state, int index, Session (*makeSession)(),
             sqlite3_stmt* (SqliteSide::*statement)() const) {
    for (auto _ : state) {
        if (!g_setupProblem.empty()) return Fail(state, g_setupProblem);
        Session session = makeSession();
        Result result;
        std::vector<uint32_t> ours;
        std::vector<uint32_t> theirs;
        for (int n = 0; n < Passes(); ++n) {
            KorrinPass korrin = RunKorrin(session);
            SqlitePass sqlite = RunSqlite((Sqlite().*statement)());
            if (!sqlite.problem.empty()) return Fail(state, sqlite.problem);
            KeepFastest(result.korrinSeconds, korrin.seconds);
            KeepFastest(result.sqliteSeconds, sqlite.seconds);
            result.walkAllocations = std::max(result.walkAllocations, korrin.walkAllocations);
            ours = std::move(korrin.ids);
            theirs = std::move(sqlite.ids);
            if (ours != theirs) {
                return Fail(state,
                            std::string(kCaseNames[index]) + ": " + Difference(ours, theirs));
            }
        }
        result.run = true;
        result.rows = static_cast<uint32_t>(ours.size());
        result.tested = TheFixture().project->Defects().Count();
        g_results[index] = result;
        state.SetIterationTime(result.korrinSeconds);
        state.counters["rows"] = result.rows;
        state.counters["sqlite_ms"] = result.sqliteSeconds * 1e3;
        state.counters["ratio"] = result.korrinSeconds / result.sqliteSeconds;
        state.counters["walk_allocs"] = static_cast<double>(result.walkAllocations);
        if (index == 1 && result.walkAllocations > kWalkAllocationAllowance) {
            return Fail(state, "case B: the walk made " + std::to_string(result.walkAllocations) +
                                   " allocations over " + std::to_string(result.tested) +
                                   " defects (at most " +
                                   std::to_string(kWalkAllocationAllowance) + " allowed)");
        }
    }
}

void BM_SortHeavy(benchmark::State& state) {
    RunCase(state, 0, SortHeavySession, &SqliteSide::SortHeavy);
}
void BM_FilterHeavy(benchmark::State& state) {
    RunCase(state, 1, FilterHeavySession, &SqliteSide::FilterHeavy);
}

// ---- Registration and summary ------------------------------------------------------------------

std::string FixtureText() {
    const Fixture& f = TheFixture();
    const bench::LargeProjectReport& r = f.report;
    char text[1024];
    const double ratio = r.quarterSeconds[0] > 0 ? r.quarterSeconds[3] / r.quarterSeconds[0] : 0;
    std::snprintf(text, sizeof text,
                  "  fixture: %u defects (%u deleted), %.1f MB in %s on %s, built in %.2f s;"
                  " opened and loaded in %.2f s\n"
                  "  defect adds by quarter: %.3f %.3f %.3f %.3f s; last / first %.2fx"
                  " (goal <= %.1fx)  %s\n",
                  r.defects, r.deleted, r.fileBytes / 1e6, f.path.c_str(), f.fileSystem.c_str(),
                  r.seconds, f.project ? f.project->OpenSeconds() : 0.0, r.quarterSeconds[0],
                  r.quarterSeconds[1], r.quarterSeconds[2], r.quarterSeconds[3], ratio,
                  kGoalQuarterRatio, ratio <= kGoalQuarterRatio ? "met" : "*** MISSED ***");
    return text;
}

void Register() {
    Fixture& f = TheFixture();
    g_setupProblem = f.Build(bench::Tiny() ? kTinyDefectCount : kDefectCount);
    if (g_setupProblem.empty()) {
        const Session filterHeavy = FilterHeavySession();
        g_setupProblem = Sqlite().Build(filterHeavy);
    }
    bench::Once(benchmark::RegisterBenchmark("BM_SortHeavy", BM_SortHeavy));
    bench::Once(benchmark::RegisterBenchmark("BM_FilterHeavy", BM_FilterHeavy));
}

void PrintSummary() {
    std::printf("\nSummary (SQLite %s in memory; each time the fastest of %d passes; CPU %s)\n",
                sqlite3_libversion(), Passes(), bench::CpuName().c_str());
    std::fputs(FixtureText().c_str(), stdout);
    std::printf("  %-15s %8s %11s %11s %7s %13s\n", "case", "rows", "korrin ms", "sqlite ms",
                "ratio", "walk allocs");
    for (int i = 0; i < 2; ++i) {
        const Result& r = g_results[i];
        if (!r.run) {
            std::printf("  %-15s %8s\n", kCaseNames[i], "(not run)");
            continue;
        }
        std::printf("  %-15s %8u %11.2f %11.2f %7.2f %13llu\n", kCaseNames[i], r.rows,
                    r.korrinSeconds * 1e3, r.sqliteSeconds * 1e3,
                    r.korrinSeconds / r.sqliteSeconds,
                    static_cast<unsigned long long>(r.walkAllocations));
    }
    std::printf("Goals\n");
    for (int i = 0; i < 2; ++i) {
        const Result& r = g_results[i];
        if (!r.run) continue;
        const double ratio = r.korrinSeconds / r.sqliteSeconds;
        std::printf("  %-15s %8.2f ms < %.0f ms  %s;  ratio %.2f <= %.1f  %s\n", kCaseNames[i],
                    r.korrinSeconds * 1e3, kGoalSeconds * 1e3,
                    Verdict(r.korrinSeconds < kGoalSeconds), ratio, kGoalRatio,
                    Verdict(ratio <= kGoalRatio));
        if (i == 1) {
            std::printf("  %-15s %llu allocations in the walk over %u defects (none per defect,"
                        " at most %llu for the walk)  %s\n",
                        "", static_cast<unsigned long long>(r.walkAllocations), r.tested,
                        static_cast<unsigned long long>(kWalkAllocationAllowance),
                        Verdict(r.walkAllocations <= kWalkAllocationAllowance));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    Register();
    std::string banner = "bench_filters: a new web session's defect list against SQLite\n";
    if (g_setupProblem.empty()) {
        banner += FixtureText();
    } else {
        banner += "  setup failed: " + g_setupProblem + "\n";
    }
    return bench::RunBenchmarks(argc, argv, banner, PrintSummary, {TheFixture().path});
}

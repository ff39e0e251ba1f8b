// The customer and user windows over a large project (bench/support/LargeProject.h, made with
// bench_server's customer page seed, so that the customer is the one its LoadEditCust case asks
// for), opened by CDBDoc::OpenProject before anything is timed, offscreen, logged in as the
// administrator, who sees every defect:
//
//   customer window   in a customer window (view mode) standing on the customer named on the
//                     fewest defects with its History page shown, Next to the customer named on
//                     the most, History painted, then its Statistics page: one walk of every
//                     defect counts the statistics and finds the defects whose reports name the
//                     customer
//   user step         in a user window stepping between the two users assigned the most defects,
//                     with the Statistics page shown, Next or Previous painted: the six counts
//                     over every defect
//
// Beside them, in the same run, a SQLite copy of the same defects, their reports and their
// re-openings:
//   customer          the customer's counts (live defects, defects reported, the last date
//                     found) and the history rows (the defects whose reports name the customer,
//                     with the five texts a row shows), every row stepped
//   user              the six counts of one user (reported, assigned, fixed, verified, closed,
//                     re-opened) and the live total, in one query
//
// Both sides must agree: SQLite's counts with the person's own statistics, its history rows with
// the window's; a difference fails the run. Goals: each case under 100 ms; within 3x SQLite. A
// missed goal is reported, not failed. Figures are the fastest of the passes.
//
// The project file and its SQLite copy are made once per build folder and kept, beside a note of
// how they were made.
//
// Environment:
//   KORRIN_BENCH_DIR   where the kept project goes (default: the build folder).
//   KORRIN_BENCH_TINY  1,000 defects, one pass (the ctest smoke run).
#include "bench/ui/RecordWindowsBench.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/DBDoc.h"
#include "bench/support/BenchSupport.h"
#include "bench/support/LargeProject.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "ui/framework/AdvListbox.h"
#include "ui/framework/RecordPopup.h"
#include "ui/records/CustomerForm.h"
#include "ui/records/FilterPopup.h"
#include "ui/records/CustomerFrame.h"
#include "ui/records/UserForm.h"
#include "ui/records/UserFrame.h"

#ifndef KORRIN_BENCH_BUILD_DIR
#define KORRIN_BENCH_BUILD_DIR "."
#endif

namespace {

using bench::Clock;
using bench::KeepFastest;
using bench::Seconds;
using bench::Verdict;

constexpr int kFixtureVersion = 1;
constexpr uint64_t kSeed = 0x4B6F7272696E3139ULL;  // bench_server's customer page project
constexpr uint32_t kDefectCount = 100000;
constexpr uint32_t kTinyDefectCount = 1000;
constexpr int kPasses = 5;
constexpr int kStepsPerPass = 6;
constexpr double kGoalSeconds = 0.100;
constexpr double kGoalRatio = 3.0;
constexpr int16_t kViewMode = 2;

// The history row's texts by field id: number, date found, summary, reference, status.
constexpr uint16_t kHistoryFields[] = {1, 8, 2, 25, 6};

uint32_t Defects() { return bench::Tiny() ? kTinyDefectCount : kDefectCount; }
int Passes() { return bench::Tiny() ? 1 : kPasses; }

constexpr const char* kSchema =
    "CREATE TABLE defects (id INTEGER PRIMARY KEY, deleted INTEGER NOT NULL, found_by INTEGER,"
    " date_found INTEGER, assigned_to INTEGER, fixed_by INTEGER, verified_by INTEGER,"
    " closed_by INTEGER, number_text TEXT, found_text TEXT, summary TEXT, reference_text TEXT,"
    " status_text TEXT);"
    "CREATE TABLE entries (defect INTEGER NOT NULL, reporter INTEGER NOT NULL);"
    "CREATE TABLE reopenings (defect INTEGER NOT NULL, user INTEGER NOT NULL);";

constexpr const char* kIndexes =
    "CREATE INDEX entries_reporter ON entries (reporter, defect);"
    "CREATE INDEX entries_defect ON entries (defect, reporter);"
    "CREATE INDEX reopenings_user ON reopenings (user, defect);";

// ?1 the person: a live defect is reported by the person when the person found it and one of its
// reports names the person.
#define KORRIN_REPORTED_BY_FINDER                                                       \
    "d.found_by = ?1 AND EXISTS (SELECT 1 FROM entries e WHERE e.defect = d.id AND " \
    "e.reporter = ?1)"

constexpr const char* kUserCounts =
    "SELECT COUNT(*), SUM(" KORRIN_REPORTED_BY_FINDER "), SUM(d.assigned_to = ?1),"
    " SUM(d.fixed_by = ?1), SUM(d.verified_by = ?1), SUM(d.closed_by = ?1),"
    " (SELECT COUNT(DISTINCT r.defect) FROM reopenings r JOIN defects x ON x.id = r.defect"
    "  WHERE r.user = ?1 AND x.deleted = 0)"
    " FROM defects d WHERE d.deleted = 0";

constexpr const char* kCustomerCounts =
    "SELECT COUNT(*), SUM(" KORRIN_REPORTED_BY_FINDER "),"
    " MAX(CASE WHEN d.found_by = ?1 THEN d.date_found END)"
    " FROM defects d WHERE d.deleted = 0";

constexpr const char* kHistory =
    "SELECT DISTINCT d.id, d.number_text, d.found_text, d.summary, d.reference_text,"
    " d.status_text FROM entries e JOIN defects d ON d.id = e.defect"
    " WHERE e.reporter = ?1 AND d.deleted = 0 ORDER BY d.id";

#undef KORRIN_REPORTED_BY_FINDER

struct Figures {
    bool run = false;
    double customer = 1e9, customerSqlite = 1e9;
    double userStep = 1e9, userSqlite = 1e9;
    size_t historyRows = 0;
    uint32_t customerId = 0, firstUser = 0, secondUser = 0;
};
Figures g_figures;

struct Fixture {
    bench::KeptProject kept;
    bool prepared = false;
    std::string problem;
    std::unique_ptr<CDBDoc> document;
    CUserRecord* customer = nullptr;
    CUserRecord* otherCustomer = nullptr;  // where the customer window stands before each step
    CUserRecord* users[2] = {nullptr, nullptr};

    std::string CopyToSqlite() {
        bench::LargeProject project;
        if (std::string failed = project.Open(kept.path); !failed.empty()) return failed;
        bench::Sqlite db;
        if (!db.Create(kept.sqlitePath, kSchema, bench::SqliteMode::kSingle)) {
            return "SQLite create: " + db.Error();
        }
        sqlite3_stmt* defect = db.Prepare("INSERT INTO defects VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)");
        sqlite3_stmt* entry = db.Prepare("INSERT INTO entries VALUES (?,?)");
        sqlite3_stmt* reopening = db.Prepare("INSERT INTO reopenings VALUES (?,?)");
        if (defect == nullptr || entry == nullptr || reopening == nullptr) {
            return "SQLite prepare: " + db.Error();
        }
        std::string failure;
        const auto step = [&](sqlite3_stmt* statement) {
            if (bench::StepAndReset(statement) != SQLITE_DONE && failure.empty()) {
                failure = db.Error();
            }
        };
        const auto bindPerson = [](sqlite3_stmt* statement, int index, uint32_t id) {
            if (id == 0) {
                sqlite3_bind_null(statement, index);
            } else {
                sqlite3_bind_int64(statement, index, id);
            }
        };
        project.Defects().VisitAll([&](CDefectRecord& d) {
            const FoundBySummary& found = d.GetFoundBySummary();
            const DefectWorkflow& workflow = d.GetWorkflow();
            sqlite3_bind_int64(defect, 1, d.Id());
            sqlite3_bind_int(defect, 2, d.IsDeleted() ? 1 : 0);
            bindPerson(defect, 3, found.foundBy);
            if (found.dateFound == kDateNotSet) {
                sqlite3_bind_null(defect, 4);
            } else {
                sqlite3_bind_int64(defect, 4, found.dateFound);
            }
            bindPerson(defect, 5, workflow.assignedTo);
            bindPerson(defect, 6, workflow.fixedBy);
            bindPerson(defect, 7, workflow.verifiedBy);
            bindPerson(defect, 8, workflow.closedBy);
            int index = 9;
            for (uint16_t field : kHistoryFields) {
                std::string text;
                d.GetFieldText(field, text, nullptr);
                sqlite3_bind_text(defect, index++, text.data(), static_cast<int>(text.size()),
                                  SQLITE_TRANSIENT);
            }
            step(defect);
            for (uint32_t n = 1; n <= d.GetReportedByCount(); ++n) {
                sqlite3_bind_int64(entry, 1, d.Id());
                sqlite3_bind_int64(entry, 2, d.GetReportedByEntry(n)->GetReporter());
                step(entry);
            }
            for (uint32_t n = 1; n <= d.GetEventCount(); ++n) {
                const CDefectEvent* event = d.GetEvent(n);
                if (event == nullptr || event->GetType() != kEventReopen) continue;
                sqlite3_bind_int64(reopening, 1, d.Id());
                sqlite3_bind_int64(reopening, 2, event->GetUser());
                step(reopening);
            }
        });
        if (!failure.empty()) return "SQLite insert: " + failure;
        if (!db.Exec(kIndexes) || !db.Exec("COMMIT") || !db.Exec("ANALYZE")) {
            return "SQLite index: " + db.Error();
        }
        return "";
    }

    // The customer named on the most live defects, and the two users assigned the most.
    void ChoosePeople() {
        std::map<uint32_t, uint32_t> named;
        std::map<uint32_t, uint32_t> assigned;
        document->Defects().VisitAll([&](CDefectRecord& d) {
            if (d.IsDeleted()) return;
            std::vector<uint32_t> reporters;
            for (uint32_t n = 1; n <= d.GetReportedByCount(); ++n) {
                const uint32_t reporter = d.GetReportedByEntry(n)->GetReporter();
                if (std::find(reporters.begin(), reporters.end(), reporter) == reporters.end()) {
                    reporters.push_back(reporter);
                }
            }
            for (uint32_t reporter : reporters) ++named[reporter];
            if (d.GetWorkflow().assignedTo != 0) ++assigned[d.GetWorkflow().assignedTo];
        });
        const auto person = [&](uint32_t id) {
            auto* p = dynamic_cast<CUserRecord*>(document->Users().FindById(id));
            return p != nullptr && !p->IsDeleted() ? p : nullptr;
        };
        uint32_t most = 0;
        uint32_t fewest = UINT32_MAX;
        for (const auto& [id, count] : named) {
            CUserRecord* p = person(id);
            if (p == nullptr || !p->IsCustomer()) continue;
            if (count > most) {
                customer = p;
                most = count;
            }
            if (count < fewest) {
                otherCustomer = p;
                fewest = count;
            }
        }
        std::vector<std::pair<uint32_t, uint32_t>> byCount;  // (count, id)
        for (const auto& [id, count] : assigned) {
            CUserRecord* p = person(id);
            if (p != nullptr && !p->IsCustomer()) byCount.emplace_back(count, id);
        }
        std::sort(byCount.rbegin(), byCount.rend());
        for (size_t n = 0; n < 2 && n < byCount.size(); ++n) users[n] = person(byCount[n].second);
        if (customer == nullptr || otherCustomer == customer) {
            problem = "fewer than two customers report defects";
        }
        if (users[1] == nullptr) problem = "fewer than two users are assigned defects";
    }

    const std::string& Prepare() {
        if (prepared) return problem;
        prepared = true;
        // The windows' templates name these controls by class, as korrinweb registers them.
        RegisterFrameworkControlClasses();
        RegisterRecordControlClasses();
        CAdvListbox::RegisterControlClasses();
        bench::KeptProject::Recipe recipe{kFixtureVersion, kSeed,
                                          [this] { return CopyToSqlite(); }};
        problem = kept.Prepare(bench::BenchDir(KORRIN_BENCH_BUILD_DIR), "bench_ui_records",
                               Defects(), recipe);
        if (!problem.empty()) return problem;
        document = std::make_unique<CDBDoc>();
        if (!document->OpenProject(kept.path, bench::kLargeProjectAdmin,
                                   bench::kLargeProjectPassword)) {
            problem = "OpenProject answered false";
            return problem;
        }
        ChoosePeople();
        if (problem.empty()) {
            g_figures.customerId = customer->Id();
            g_figures.firstUser = users[0]->Id();
            g_figures.secondUser = users[1]->Id();
        }
        return problem;
    }
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

int PageIndex(const CPersonForm& form, const std::string& title) {
    const std::vector<std::string>& titles = form.PageTitles();
    const auto found = std::find(titles.begin(), titles.end(), title);
    return found == titles.end() ? -1 : static_cast<int>(found - titles.begin());
}

// Lets a closed window go, as the event loop would.
void DeleteClosed() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

void BM_CustomerWindow(benchmark::State& state) {
    Fixture& f = TheFixture();
    if (!f.Prepare().empty()) return bench::Fail(state, f.problem);
    g_figures.run = true;
    // The window is made once, on another customer first; each pass steps to the customer.
    auto* frame = new CCustomerFrame;
    if (!frame->CreateFrame()) {
        frame->Destroy();
        return bench::Fail(state, "the customer window could not be made");
    }
    CCustomerForm& form = frame->CustomerForm();
    form.SetMode(f.document.get(), kViewMode, {f.otherCustomer, f.customer}, 1, 1);
    frame->ShowFrame();
    const int statisticsPage = PageIndex(form, "Statistics");
    const int historyPage = PageIndex(form, "History");
    std::vector<uint32_t> listed;
    for (auto _ : state) {
        for (int pass = 0; pass < Passes(); ++pass) {
            form.OnPrevious();
            form.SelectTab(historyPage);
            frame->grab();
            const auto began = Clock::now();
            form.OnNext();
            frame->grab();
            form.SelectTab(statisticsPage);
            frame->grab();
            KeepFastest(g_figures.customer, Seconds(began));
        }
    }
    for (int row = 0; row < form.History()->GetItemCount(); ++row) {
        if (CDefectRecord* defect = form.History()->GetDefect(row)) listed.push_back(defect->Id());
    }
    form.OnCancel();
    DeleteClosed();
    g_figures.historyRows = listed.size();
    // SQLite's rows, for the same customer, must be these.
    bench::Sqlite db;
    if (!db.Open(f.kept.sqlitePath, false, bench::SqliteMode::kSingle)) {
        return bench::Fail(state, "SQLite open: " + db.Error());
    }
    sqlite3_stmt* history = db.Prepare(kHistory);
    if (history == nullptr) return bench::Fail(state, "SQLite prepare: " + db.Error());
    sqlite3_bind_int64(history, 1, f.customer->Id());
    std::vector<uint32_t> rows;
    while (sqlite3_step(history) == SQLITE_ROW) rows.push_back(sqlite3_column_int64(history, 0));
    std::sort(listed.begin(), listed.end());
    if (rows != listed) {
        bench::Fail(state, "the window lists " + std::to_string(listed.size()) +
                               " history rows, SQLite " + std::to_string(rows.size()));
    }
    state.SetIterationTime(g_figures.customer);
}

void BM_CustomerSqlite(benchmark::State& state) {
    Fixture& f = TheFixture();
    if (!f.Prepare().empty()) return bench::Fail(state, f.problem);
    bench::Sqlite db;
    if (!db.Open(f.kept.sqlitePath, false, bench::SqliteMode::kSingle)) {
        return bench::Fail(state, "SQLite open: " + db.Error());
    }
    sqlite3_stmt* counts = db.Prepare(kCustomerCounts);
    sqlite3_stmt* history = db.Prepare(kHistory);
    if (counts == nullptr || history == nullptr) {
        return bench::Fail(state, "SQLite prepare: " + db.Error());
    }
    sqlite3_bind_int64(counts, 1, f.customer->Id());
    sqlite3_bind_int64(history, 1, f.customer->Id());
    int64_t total = -1, reported = -1;
    for (auto _ : state) {
        for (int pass = 0; pass < Passes(); ++pass) {
            const auto began = Clock::now();
            if (sqlite3_step(counts) == SQLITE_ROW) {
                total = sqlite3_column_int64(counts, 0);
                reported = sqlite3_column_int64(counts, 1);
                benchmark::DoNotOptimize(sqlite3_column_int64(counts, 2));
            }
            sqlite3_reset(counts);
            size_t bytes = 0;
            while (sqlite3_step(history) == SQLITE_ROW) {
                for (int column = 1; column <= 5; ++column) {
                    bytes += sqlite3_column_bytes(history, column);
                }
            }
            sqlite3_reset(history);
            benchmark::DoNotOptimize(bytes);
            KeepFastest(g_figures.customerSqlite, Seconds(began));
        }
    }
    UserStatistics statistics;
    f.customer->ComputeStatistics(statistics);
    if (total != statistics.total || reported != statistics.reported) {
        bench::Fail(state, "SQLite counts " + std::to_string(reported) + " of " +
                               std::to_string(total) + " reported, the customer " +
                               std::to_string(statistics.reported) + " of " +
                               std::to_string(statistics.total));
    }
    state.SetIterationTime(g_figures.customerSqlite);
}

void BM_UserStep(benchmark::State& state) {
    Fixture& f = TheFixture();
    if (!f.Prepare().empty()) return bench::Fail(state, f.problem);
    auto* frame = new CUserFrame(f.document->IsMultiUserMode());
    if (!frame->CreateFrame()) {
        frame->Destroy();
        return bench::Fail(state, "the user window could not be made");
    }
    CUserForm& form = frame->UserForm();
    form.SetMode(f.document.get(), kViewMode, {f.users[0], f.users[1]}, 1, 1);
    frame->ShowFrame();
    form.SelectTab(PageIndex(form, "Statistics"));
    frame->grab();
    bool atFirst = true;
    for (auto _ : state) {
        for (int pass = 0; pass < Passes(); ++pass) {
            for (int n = 0; n < kStepsPerPass; ++n) {
                const auto began = Clock::now();
                if (atFirst) {
                    form.OnNext();
                } else {
                    form.OnPrevious();
                }
                frame->grab();
                KeepFastest(g_figures.userStep, Seconds(began));
                atFirst = !atFirst;
            }
        }
    }
    form.OnCancel();
    DeleteClosed();
    state.SetIterationTime(g_figures.userStep);
}

void BM_UserSqlite(benchmark::State& state) {
    Fixture& f = TheFixture();
    if (!f.Prepare().empty()) return bench::Fail(state, f.problem);
    bench::Sqlite db;
    if (!db.Open(f.kept.sqlitePath, false, bench::SqliteMode::kSingle)) {
        return bench::Fail(state, "SQLite open: " + db.Error());
    }
    sqlite3_stmt* counts = db.Prepare(kUserCounts);
    if (counts == nullptr) return bench::Fail(state, "SQLite prepare: " + db.Error());
    int64_t got[2][7] = {};
    int which = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < Passes(); ++pass) {
            for (int n = 0; n < kStepsPerPass; ++n) {
                const auto began = Clock::now();
                sqlite3_bind_int64(counts, 1, f.users[which]->Id());
                if (sqlite3_step(counts) == SQLITE_ROW) {
                    for (int column = 0; column < 7; ++column) {
                        got[which][column] = sqlite3_column_int64(counts, column);
                    }
                }
                sqlite3_reset(counts);
                KeepFastest(g_figures.userSqlite, Seconds(began));
                which = 1 - which;
            }
        }
    }
    for (int n = 0; n < 2; ++n) {
        UserStatistics s;
        f.users[n]->ComputeStatistics(s);
        const int64_t ours[7] = {s.total,    s.reported, s.assigned, s.fixed,
                                 s.verified, s.closed,   s.reopened};
        if (!std::equal(std::begin(ours), std::end(ours), std::begin(got[n]))) {
            bench::Fail(state, "SQLite's counts of user " + std::to_string(f.users[n]->Id()) +
                                   " differ from the user's own statistics");
        }
    }
    state.SetIterationTime(g_figures.userSqlite);
}

void PrintFigures() {
    const Figures& g = g_figures;
    if (!g.run) return;
    const Fixture& f = TheFixture();
    std::printf("\nCustomer and user windows, %u defects (%s, %s); load %s; CPU %s\n", Defects(),
                f.kept.fileSystem.c_str(), f.kept.reused ? "kept project" : "new project",
                bench::LoadAverage().c_str(), bench::CpuName().c_str());
    std::printf("  customer %u (%zu history rows); users %u and %u\n", g.customerId,
                g.historyRows, g.firstUser, g.secondUser);
    std::printf("  %-16s %9s %9s %7s\n", "case", "ours ms", "SQLite ms", "ratio");
    const auto line = [](const char* name, double ours, double sqlite) {
        const double ratio = ours / sqlite;
        std::printf("  %-16s %9.2f %9.2f %7.2f  < %.0f ms %s, <= %.0fx %s\n", name, ours * 1e3,
                    sqlite * 1e3, ratio, kGoalSeconds * 1e3, Verdict(ours < kGoalSeconds),
                    kGoalRatio, Verdict(ratio <= kGoalRatio));
    };
    line("customer window", g.customer, g.customerSqlite);
    line("user step", g.userStep, g.userSqlite);
}

}  // namespace

std::string recordwindowsbench::Register() {
    for (auto* registered : {
             benchmark::RegisterBenchmark("RecordWindows/CustomerWindow", BM_CustomerWindow),
             benchmark::RegisterBenchmark("RecordWindows/CustomerSqlite", BM_CustomerSqlite),
             benchmark::RegisterBenchmark("RecordWindows/UserStep", BM_UserStep),
             benchmark::RegisterBenchmark("RecordWindows/UserSqlite", BM_UserSqlite)}) {
        bench::Once(registered);
    }
    return "  and the customer and user windows against SQLite\n";
}

void recordwindowsbench::PrintSummary() { PrintFigures(); }

void recordwindowsbench::Finish() {
    Fixture& f = TheFixture();
    if (f.document != nullptr) f.document->Close();
    f.document.reset();
}

// The defect list window over a large project (bench/support/LargeProject.h), opened once by
// CDBDoc::OpenProject before anything is timed, offscreen, with the default columns. Each case
// runs through the first screen painted:
//
//   fill, not filtered    the window's fill (the VisitAll walk, the visibility rules, the sort)
//   fill, "Lower half"    the same under the public filter of defect numbers 1 to half
//   sort clicks           with 1,000 scattered rows selected, a click on "Summary", then one on
//                         "Priority" (each re-sorts and keeps the selection)
//
// Beside them, in the same run:
//   bare records          the same walk into a CDefectTable that owns nothing, then Sort by the
//                         window's default column ("No."): the record work with no window
//   SQLite                the kept copy's defects (id, number, summary, deleted), the half
//                         filter's rows in the window's order (by number), every row stepped
//   Qt model              a QTableView over a QStandardItemModel of the six columns' texts of
//                         every listed defect, filled, then sortByColumn on the summary
//
// Goals: each case under 300 ms; the not-filtered fill at most 1.5x the bare record work, the
// filtered fill at most 2x SQLite, and at most 0.5x Qt's model. The fill's resident memory is
// printed. Figures are the fastest of the passes.
//
// Environment:
//   KORRIN_BENCH_DIR   where the kept project goes (default: the build folder).
//   KORRIN_BENCH_TINY  2,000 defects, one pass (the ctest smoke run).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/support/BenchSupport.h"
#include "bench/support/LargeProject.h"
#include "bench/ui/DefectListWindowBench.h"
#include "document/DBDoc.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/project/FilterRecord.h"
#include "records/project/FilterTable.h"
#include "ui/lists/DefectListFrame.h"

namespace {

using bench::Clock;
using bench::KeepFastest;
using bench::Seconds;
using bench::Verdict;

constexpr int kFixtureVersion = 1;
constexpr uint64_t kSeed = 20261213;
constexpr uint32_t kDefectCount = 100000;
constexpr uint32_t kTinyDefectCount = 2000;
constexpr int kPasses = 5;
constexpr double kCaseGoalSeconds = 0.300;

uint32_t Defects() { return bench::Tiny() ? kTinyDefectCount : kDefectCount; }
int Passes() { return bench::Tiny() ? 1 : kPasses; }
std::string Folder() { return bench::BenchDir(KORRIN_BENCH_BUILD_DIR); }

struct Figures {
    bool run = false;
    double fill = 1e9, fillHalf = 1e9, sortClicks = 1e9;
    double bare = 1e9, sqlite = 1e9, qtModel = 1e9;
    long fillKb = 0;
    size_t listed = 0, listedHalf = 0, sqliteRows = 0;
};
Figures g_figures;

struct Fixture {
    bench::KeptProject kept;
    std::string problem;
    std::unique_ptr<CDBDoc> document;
    CDefectListFrame* frame = nullptr;
    uint32_t halfFilterId = 0;

    // The defects' id, number, summary and deletion mark.
    std::string CopyToSqlite() {
        bench::LargeProject project;
        if (std::string failed = project.Open(kept.path); !failed.empty()) return failed;
        bench::Sqlite db;
        if (!db.Create(kept.sqlitePath,
                       "CREATE TABLE defects (id INTEGER PRIMARY KEY, number INTEGER, "
                       "summary TEXT, deleted INTEGER);",
                       bench::SqliteMode::kSingle)) {
            return "SQLite create: " + db.Error();
        }
        sqlite3_stmt* insert = db.Prepare("INSERT INTO defects VALUES (?, ?, ?, ?)");
        if (insert == nullptr) return "SQLite insert: " + db.Error();
        std::string failure;
        project.Defects().VisitAll([&](CDefectRecord& defect) {
            sqlite3_bind_int64(insert, 1, defect.Id());
            sqlite3_bind_int64(insert, 2, static_cast<uint32_t>(defect.GetNumber()));
            sqlite3_bind_text(insert, 3, defect.GetSummary().c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 4, defect.IsDeleted() ? 1 : 0);
            if (bench::StepAndReset(insert) != SQLITE_DONE && failure.empty()) failure = db.Error();
        });
        if (!failure.empty()) return "SQLite insert: " + failure;
        if (!db.Exec("CREATE INDEX defects_number ON defects(number)") || !db.Exec("COMMIT")) {
            return "SQLite index: " + db.Error();
        }
        return "";
    }

    void Prepare() {
        bench::KeptProject::Recipe recipe{kFixtureVersion, kSeed, [this] { return CopyToSqlite(); }};
        problem = kept.Prepare(Folder(), "bench_ui", Defects(), recipe);
        if (!problem.empty()) return;
        document = std::make_unique<CDBDoc>();
        if (!document->OpenProject(kept.path, bench::kLargeProjectAdmin, bench::kLargeProjectPassword)) {
            problem = "OpenProject answered false";
            return;
        }
        CFilterTable& filters = document->Filters();
        for (uint32_t i = 1; i <= filters.Count(); ++i) {
            auto* filter = dynamic_cast<CFilterRecord*>(filters.RecordAt(i));
            std::string name;
            if (filter != nullptr) filter->GetName(name);
            if (name == bench::kLargeProjectHalfFilterName) halfFilterId = filter->Id();
        }
        if (halfFilterId == 0) problem = "no filter \"Lower half\"";
    }

    // The window, made once; its fills are what the cases time.
    CDefectListFrame& Frame() {
        if (frame == nullptr) {
            const long before = bench::ResidentKb();
            frame = new CDefectListFrame;
            frame->Setup(*document, 201, 128, nullptr);
            frame->resize(900, 600);
            frame->show();
            frame->SetTable(&document->Defects());
            frame->ListView()->viewport()->grab();
            g_figures.fillKb = bench::ResidentKb() - before;
        }
        return *frame;
    }
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

// Paints the list's first screen.
void Paint(CDefectListFrame& frame) {
    QApplication::processEvents();
    frame.ListView()->viewport()->grab();
}

void BM_FillNotFiltered(benchmark::State& state) {
    Fixture& f = TheFixture();
    if (!f.problem.empty()) return bench::Fail(state, f.problem);
    CDefectListFrame& frame = f.Frame();
    frame.SetFilterChoice(0);
    g_figures.run = true;
    for (auto _ : state) {
        for (int pass = 0; pass < Passes(); ++pass) {
            const auto began = Clock::now();
            frame.RefilterAll();
            Paint(frame);
            KeepFastest(g_figures.fill, Seconds(began));
        }
    }
    g_figures.listed = frame.GetRecords().size();
    state.SetIterationTime(g_figures.fill);
}

void BM_FillLowerHalf(benchmark::State& state) {
    Fixture& f = TheFixture();
    if (!f.problem.empty()) return bench::Fail(state, f.problem);
    CDefectListFrame& frame = f.Frame();
    frame.SetFilterChoice(f.halfFilterId);
    for (auto _ : state) {
        for (int pass = 0; pass < Passes(); ++pass) {
            const auto began = Clock::now();
            frame.RefilterAll();
            Paint(frame);
            KeepFastest(g_figures.fillHalf, Seconds(began));
        }
    }
    g_figures.listedHalf = frame.GetRecords().size();
    frame.SetFilterChoice(0);
    state.SetIterationTime(g_figures.fillHalf);
}

void BM_SortClicks(benchmark::State& state) {
    Fixture& f = TheFixture();
    if (!f.problem.empty()) return bench::Fail(state, f.problem);
    CDefectListFrame& frame = f.Frame();
    const std::vector<CRecord*> rows = frame.GetRecords();
    std::vector<CRecord*> chosen;
    std::mt19937 random(7);
    for (size_t i = 0; i < 1000 && !rows.empty(); ++i) chosen.push_back(rows[random() % rows.size()]);
    CRecordListView* view = frame.ListView();
    for (auto _ : state) {
        for (int pass = 0; pass < Passes(); ++pass) {
            frame.SelectRecords(chosen, false);
            const auto began = Clock::now();
            view->OnColumnClick(2, false);  // Summary
            Paint(frame);
            view->OnColumnClick(4, false);  // Priority
            Paint(frame);
            KeepFastest(g_figures.sortClicks, Seconds(began));
        }
    }
    if (frame.GetSelectedRecords().size() > 1000) bench::Fail(state, "the selection grew");
    state.SetIterationTime(g_figures.sortClicks);
}

void BM_BareRecords(benchmark::State& state) {
    Fixture& f = TheFixture();
    if (!f.problem.empty()) return bench::Fail(state, f.problem);
    for (auto _ : state) {
        for (int pass = 0; pass < Passes(); ++pass) {
            const auto began = Clock::now();
            CDefectTable view(f.document.get());
            view.SetOwnsRecords(false);
            view.SetPrimarySortField(1);  // the window's default sort: "No."
            view.Reserve(f.document->Defects().Count());
            f.document->Defects().VisitAll([&](CDefectRecord& defect) {
                if (defect.IsDeleted()) return;
                CRecord* record = &defect;
                view.InsertAt(1, CDynamicArray::kEndIndex, &record);
            });
            view.Sort();
            benchmark::DoNotOptimize(view.Count());
            KeepFastest(g_figures.bare, Seconds(began));
        }
    }
    state.SetIterationTime(g_figures.bare);
}

void BM_Sqlite(benchmark::State& state) {
    Fixture& f = TheFixture();
    if (!f.problem.empty()) return bench::Fail(state, f.problem);
    bench::Sqlite db;
    if (!db.Open(f.kept.sqlitePath, false, bench::SqliteMode::kSingle)) {
        return bench::Fail(state, "SQLite open: " + db.Error());
    }
    sqlite3_stmt* query = db.Prepare(
        "SELECT id FROM defects WHERE deleted = 0 AND number BETWEEN 1 AND ? "
        "ORDER BY number, id");
    if (query == nullptr) return bench::Fail(state, "SQLite prepare: " + db.Error());
    sqlite3_bind_int64(query, 1, Defects() / 2);
    for (auto _ : state) {
        for (int pass = 0; pass < Passes(); ++pass) {
            const auto began = Clock::now();
            size_t rows = 0;
            while (sqlite3_step(query) == SQLITE_ROW) ++rows;
            sqlite3_reset(query);
            KeepFastest(g_figures.sqlite, Seconds(began));
            g_figures.sqliteRows = rows;
        }
    }
    state.SetIterationTime(g_figures.sqlite);
}

void BM_QtModel(benchmark::State& state) {
    Fixture& f = TheFixture();
    if (!f.problem.empty()) return bench::Fail(state, f.problem);
    const std::vector<CRecord*> rows = f.Frame().GetRecords();
    const uint16_t fields[] = {1, 2, 4, 5, 6};
    for (auto _ : state) {
        for (int pass = 0; pass < Passes(); ++pass) {
            const auto began = Clock::now();
            QStandardItemModel model(static_cast<int>(rows.size()), 6);
            std::string text;
            for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
                for (int column = 0; column < 5; ++column) {
                    rows[row]->GetFieldText(fields[column], text, nullptr);
                    model.setItem(row, column + 1, new QStandardItem(QString::fromStdString(text)));
                }
            }
            QTableView table;
            table.setModel(&model);
            table.resize(900, 600);
            table.sortByColumn(2, Qt::AscendingOrder);
            table.viewport()->grab();
            KeepFastest(g_figures.qtModel, Seconds(began));
        }
    }
    state.SetIterationTime(g_figures.qtModel);
    // The group's last case: its list and project go now, so that the groups after it run as
    // they would alone, not beside 98,055 listed defects (the kept file stays for them).
    defectlistbench::Finish();
}

void PrintFigures() {
    const Figures& g = g_figures;
    if (!g.run) return;
    const Fixture& f = TheFixture();
    std::printf("\nDefect list window, %u defects (%s, %s); load %s; CPU %s\n", Defects(),
                f.kept.fileSystem.c_str(), f.kept.reused ? "kept project" : "new project",
                bench::LoadAverage().c_str(), bench::CpuName().c_str());
    const auto row = [](const char* name, double seconds) {
        std::printf("  %-22s %9.1f ms < %.0f ms  %s\n", name, seconds * 1e3, kCaseGoalSeconds * 1e3,
                    Verdict(seconds < kCaseGoalSeconds));
    };
    row("fill, not filtered", g.fill);
    row("fill, Lower half", g.fillHalf);
    row("sort clicks", g.sortClicks);
    std::printf("  %-22s %9.1f ms   (%zu rows; %zu under the filter, SQLite %zu)\n", "bare records",
                g.bare * 1e3, g.listed, g.listedHalf, g.sqliteRows);
    std::printf("  %-22s %9.1f ms\n", "SQLite", g.sqlite * 1e3);
    std::printf("  %-22s %9.1f ms\n", "Qt model", g.qtModel * 1e3);
    const double bareRatio = g.fill / g.bare;
    const double sqliteRatio = g.fillHalf / g.sqlite;
    const double qtRatio = g.fill / g.qtModel;
    std::printf("  fill / bare records   %6.2f <= 1.5  %s\n", bareRatio, Verdict(bareRatio <= 1.5));
    std::printf("  filtered / SQLite     %6.2f <= 2.0  %s\n", sqliteRatio, Verdict(sqliteRatio <= 2.0));
    std::printf("  fill / Qt model       %6.2f <= 0.5  %s\n", qtRatio, Verdict(qtRatio <= 0.5));
    std::printf("  the window's first fill: %ld kB resident\n", g.fillKb);
}

}  // namespace

std::string defectlistbench::Register() {
    TheFixture().Prepare();
    for (auto* registered : {
             benchmark::RegisterBenchmark("DefectListWindow/FillNotFiltered", BM_FillNotFiltered),
             benchmark::RegisterBenchmark("DefectListWindow/FillLowerHalf", BM_FillLowerHalf),
             benchmark::RegisterBenchmark("DefectListWindow/SortClicks", BM_SortClicks),
             benchmark::RegisterBenchmark("DefectListWindow/BareRecords", BM_BareRecords),
             benchmark::RegisterBenchmark("DefectListWindow/Sqlite", BM_Sqlite),
             benchmark::RegisterBenchmark("DefectListWindow/QtModel", BM_QtModel)}) {
        bench::Once(registered);
    }
    std::string banner = "  and the defect list window against the bare record work, SQLite and Qt's model\n";
    if (!TheFixture().problem.empty()) banner += "  setup failed: " + TheFixture().problem + "\n";
    return banner;
}

void defectlistbench::PrintSummary() { PrintFigures(); }

void defectlistbench::Finish() {
    Fixture& f = TheFixture();
    delete f.frame;
    f.frame = nullptr;
    if (f.document != nullptr) f.document->Close();
    f.document.reset();
}

const bench::KeptProject* defectlistbench::Kept() {
    const Fixture& f = TheFixture();
    return f.problem.empty() ? &f.kept : nullptr;
}

// The record list view over a large project (bench/support/LargeProject.h): 100,000 defects,
// opened once before timing, in six columns (No., Summary, Product, Type, Priority, Status). Beside
// it, in the same run, a QTableView over a QStandardItemModel holding the same six columns' texts:
// what a list that keeps its texts costs. Qt's view sorts through a QSortFilterProxyModel, as a
// large Qt list does: a QStandardItemModel sorted in place takes quadratic time to free its items
// afterwards, minutes at this size. Each case ends with the first screen painted.
//
//   fill       ours: a collection of the defects without the deleted mark, sorted by Summary,
//              the rows set; Qt's: the model filled with the texts, sortByColumn(Summary)
//   re-sort    1,000 scattered rows selected, then a click on Priority: ours sorts its
//              collection and selects the same records again; Qt's sortByColumn(Priority)
//   page-down  50 page-downs from the top, each painted; the figure is one page-down
//
// Goals: fill and re-sort under 300 ms and at most 0.5 times Qt's; a page-down under 16 ms and at
// most 1.5 times Qt's. Each figure is the fastest of several passes; a missed goal is reported,
// not failed. The resident memory a side's fill adds is printed (its largest over the passes: a
// later pass reuses what an earlier one freed).
//
// Environment:
//   KORRIN_BENCH_DIR   where the project file goes.
//   KORRIN_BENCH_TINY  when set, 2,000 defects and one pass (the ctest smoke run).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QItemSelectionModel>
#include <QStandardItemModel>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTest>

#include "bench/support/BenchSupport.h"
#include "bench/support/LargeProject.h"
#include "bench/ui/DefectListWindowBench.h"
#include "bench/ui/DefectWindowBench.h"
#include "bench/ui/QtTable.h"
#include "bench/ui/RecordWindowsBench.h"
#include "bench/ui/ReportWindowsBench.h"
#include "bench/ui/TableListBench.h"
#include "platform/qt/ApplicationStyle.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "ui/framework/lists/RecordListView.h"

namespace {

using bench::Clock;
using bench::Fail;
using bench::KeepFastest;
using bench::Seconds;
using bench::Verdict;

constexpr uint64_t kSeed = 0x4B6F7272696E3131ULL;
constexpr uint32_t kDefectCount = 100000;
constexpr uint32_t kTinyDefectCount = 2000;
constexpr int kSelected = 1000;
constexpr int kPageDowns = 50;

constexpr double kGoalSeconds = 0.300;
constexpr double kGoalRatio = 0.5;
constexpr double kGoalPageSeconds = 0.016;
constexpr double kGoalPageRatio = 1.5;

// The six columns: field id, caption, width.
struct Column {
    int16_t fieldId;
    const char* caption;
    int16_t width;
};
constexpr Column kColumns[] = {{1, "No.", 50},      {2, "Summary", 300}, {3, "Product", 100},
                               {4, "Type", 100},    {5, "Priority", 80}, {6, "Status", 80}};
constexpr int kSummaryColumn = 1;
constexpr int kPriorityColumn = 4;

int Passes() { return bench::Tiny() ? 1 : 5; }

// Resident memory of the process in MB.
double ResidentMegabytes() { return double(bench::ResidentKb()) / 1024.0; }

struct Fixture {
    std::string path;
    std::string fileSystem;
    bench::LargeProjectReport report;
    std::unique_ptr<bench::LargeProject> project;
    double openSeconds = 0;

    std::string Build(uint32_t defects) {
        path = bench::BenchDir() + "/bench_ui.knr";
        fileSystem = bench::FileSystemName(bench::BenchDir());
        std::string problem = bench::MakeLargeProject(path, defects, kSeed, &report);
        if (!problem.empty()) return "MakeLargeProject: " + problem;
        project = std::make_unique<bench::LargeProject>();
        problem = project->Open(path);
        if (!problem.empty()) return "LargeProject::Open: " + problem;
        openSeconds = project->OpenSeconds();
        return "";
    }
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

std::string g_setupProblem;

// ---- Our side ------------------------------------------------------------------------------------

// A list view as a list window holds it, with the collection it shows.
struct OurList {
    std::unique_ptr<CDefectTable> collection;
    std::unique_ptr<CRecordListView> view;

    OurList() {
        view = std::make_unique<CRecordListView>();
        view->resize(900, 600);
        view->InitColumnState();
        for (const Column& column : kColumns) {
            view->AppendColumn({column.fieldId, column.width, 20, 400, 129, column.caption, 0, 0});
        }
        view->SetSortColumns(kSummaryColumn + 1, -1);
        view->show();
        QApplication::processEvents();
    }

    void Fill() {
        CDefectTable& defects = TheFixture().project->Defects();
        collection = std::make_unique<CDefectTable>(&TheFixture().project->Document());
        collection->SetOwnsRecords(false);
        collection->Reserve(defects.Count());
        for (uint32_t i = 1; i <= defects.Count(); ++i) {
            CRecord* record = defects.RecordAt(i);
            if (record->IsDeleted()) continue;
            collection->InsertAt(1, CDynamicArray::kEndIndex, &record);
        }
        collection->SetPrimarySortField(kColumns[kSummaryColumn].fieldId);
        collection->SetSecondarySortField(-1);
        collection->SetSortDirection(1);
        collection->Sort();
        view->SetRecords(collection.get());
        view->SetRowCount(static_cast<int>(collection->Count()));
        view->viewport()->repaint();
    }
};

// ---- Qt's side -----------------------------------------------------------------------------------

struct QtList : benchui::QtTable {
    void Fill() {
        CDefectTable& defects = TheFixture().project->Defects();
        model = std::make_unique<QStandardItemModel>(0, static_cast<int>(std::size(kColumns)));
        std::string text;
        for (uint32_t i = 1; i <= defects.Count(); ++i) {
            CRecord* record = defects.RecordAt(i);
            if (record->IsDeleted()) continue;
            QList<QStandardItem*> row;
            for (const Column& column : kColumns) {
                text.clear();
                record->GetFieldText(static_cast<uint16_t>(column.fieldId), text, nullptr);
                row.append(new QStandardItem(QString::fromStdString(text)));
            }
            model->appendRow(row);
        }
        sorted = std::make_unique<QSortFilterProxyModel>();
        sorted->setSourceModel(model.get());
        view->setModel(sorted.get());
        for (int c = 0; c < static_cast<int>(std::size(kColumns)); ++c) {
            view->setColumnWidth(c, kColumns[c].width);
        }
        view->sortByColumn(kSummaryColumn, Qt::AscendingOrder);
        view->viewport()->repaint();
    }
};

// Every n-th row of rows, kSelected of them.
std::vector<int> ScatteredRows(int rows) {
    std::vector<int> picked;
    const int step = std::max(1, rows / kSelected);
    for (int row = 0; row < rows && static_cast<int>(picked.size()) < kSelected; row += step) {
        picked.push_back(row);
    }
    return picked;
}

// ---- The cases -----------------------------------------------------------------------------------

struct Result {
    bool run = false;
    double ours = -1;
    double qt = -1;
};
Result g_fill, g_resort, g_page;
double g_oursMegabytes = 0;
double g_qtMegabytes = 0;
uint32_t g_rows = 0;


// A case's figures, ours as its time.
void Record(benchmark::State& state, Result result, Result& into) {
    result.run = true;
    into = result;
    state.SetIterationTime(result.ours);
    state.counters["qt_ms"] = result.qt * 1e3;
}

// Both lists filled, for the cases that time what follows a fill.
struct FilledLists {
    OurList ours;
    QtList qt;
    FilledLists() {
        ours.Fill();
        qt.Fill();
    }
};

void BM_Fill(benchmark::State& state) {
    for (auto _ : state) {
        if (!g_setupProblem.empty()) return Fail(state, g_setupProblem);
        Result result;
        for (int n = 0; n < Passes(); ++n) {
            const double before = ResidentMegabytes();
            OurList ours;
            Clock::time_point began = Clock::now();
            ours.Fill();
            KeepFastest(result.ours, Seconds(began));
            g_oursMegabytes = std::max(g_oursMegabytes, ResidentMegabytes() - before);
            g_rows = ours.collection->Count();
        }
        for (int n = 0; n < Passes(); ++n) {
            const double before = ResidentMegabytes();
            QtList qt;
            Clock::time_point began = Clock::now();
            qt.Fill();
            KeepFastest(result.qt, Seconds(began));
            g_qtMegabytes = std::max(g_qtMegabytes, ResidentMegabytes() - before);
            if (qt.model->rowCount() != static_cast<int>(g_rows)) {
                return Fail(state, "the two lists hold different numbers of rows");
            }
        }
        Record(state, result, g_fill);
    }
}

void BM_Resort(benchmark::State& state) {
    for (auto _ : state) {
        if (!g_setupProblem.empty()) return Fail(state, g_setupProblem);
        Result result;
        FilledLists lists;
        OurList& ours = lists.ours;
        QtList& qt = lists.qt;
        const std::vector<int> rows = ScatteredRows(ours.view->RowCount());
        for (int n = 0; n < Passes(); ++n) {
            ours.view->ClearSelection();
            for (int row : rows) ours.view->SetRowSelected(row + 1, true);
            const std::vector<CRecord*> chosen = ours.view->GetSelectedRecords();
            Clock::time_point began = Clock::now();
            // Toggling the direction on every pass sorts afresh each time.
            // The click repaints header and list before it returns.
            ours.view->OnColumnClick(n % 2 == 0 ? kPriorityColumn : kSummaryColumn, false);
            KeepFastest(result.ours, Seconds(began));
            std::vector<CRecord*> kept = ours.view->GetSelectedRecords();
            std::vector<CRecord*> wanted = chosen;
            std::sort(kept.begin(), kept.end());
            std::sort(wanted.begin(), wanted.end());
            if (kept != wanted) return Fail(state, "the selection did not survive the sort");
        }
        for (int n = 0; n < Passes(); ++n) {
            QItemSelection selection;
            for (int row : rows) {
                selection.select(qt.sorted->index(row, 0),
                                 qt.sorted->index(row, static_cast<int>(std::size(kColumns)) - 1));
            }
            qt.view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
            Clock::time_point began = Clock::now();
            qt.view->sortByColumn(n % 2 == 0 ? kPriorityColumn : kSummaryColumn,
                                  Qt::AscendingOrder);
            qt.view->viewport()->repaint();
            KeepFastest(result.qt, Seconds(began));
        }
        Record(state, result, g_resort);
    }
}

template <class List>
double PageDowns(List& list) {
    list.view->scrollToTop();
    list.view->setCurrentIndex(list.view->model()->index(0, 0));
    list.view->setFocus();
    Clock::time_point began = Clock::now();
    for (int i = 0; i < kPageDowns; ++i) {
        QTest::keyClick(list.view.get(), Qt::Key_PageDown);
        list.view->viewport()->repaint();
    }
    return Seconds(began) / kPageDowns;
}

void BM_PageDown(benchmark::State& state) {
    for (auto _ : state) {
        if (!g_setupProblem.empty()) return Fail(state, g_setupProblem);
        Result result;
        FilledLists lists;
        OurList& ours = lists.ours;
        QtList& qt = lists.qt;
        for (int n = 0; n < Passes(); ++n) {
            KeepFastest(result.ours, PageDowns(ours));
            KeepFastest(result.qt, PageDowns(qt));
        }
        Record(state, result, g_page);
    }
    // The group's last case: its project goes now, so that the groups after it run as they
    // would alone.
    TheFixture().project.reset();
}

// ---- Registration and summary --------------------------------------------------------------------

void Register() {
    g_setupProblem = TheFixture().Build(bench::Tiny() ? kTinyDefectCount : kDefectCount);
    bench::Once(benchmark::RegisterBenchmark("BM_Fill", BM_Fill));
    bench::Once(benchmark::RegisterBenchmark("BM_Resort", BM_Resort));
    bench::Once(benchmark::RegisterBenchmark("BM_PageDown", BM_PageDown));
}

void PrintLine(const char* name, const Result& r, double goal, double goalRatio) {
    if (!r.run) {
        std::printf("  %-10s (not run)\n", name);
        return;
    }
    const double ratio = r.ours / r.qt;
    std::printf("  %-10s %9.2f %9.2f %7.2f   < %.0f ms  %s;  ratio <= %.1f  %s\n", name,
                r.ours * 1e3, r.qt * 1e3, ratio, goal * 1e3, Verdict(r.ours < goal), goalRatio,
                Verdict(ratio <= goalRatio));
}

void PrintSummary() {
    const Fixture& f = TheFixture();
    std::printf("\nSummary (offscreen; each figure the fastest of %d passes; CPU %s; load %s)\n",
                Passes(), bench::CpuName().c_str(), bench::LoadAverage().c_str());
    std::printf("  fixture: %u defects (%u deleted) listed as %u rows, %.1f MB in %s on %s;"
                " opened in %.2f s\n",
                f.report.defects, f.report.deleted, g_rows, f.report.fileBytes / 1e6,
                f.path.c_str(), f.fileSystem.c_str(), f.openSeconds);
    std::printf("  %-10s %9s %9s %7s\n", "case", "ours ms", "qt ms", "ratio");
    PrintLine("fill", g_fill, kGoalSeconds, kGoalRatio);
    PrintLine("re-sort", g_resort, kGoalSeconds, kGoalRatio);
    PrintLine("page-down", g_page, kGoalPageSeconds, kGoalPageRatio);
    std::printf("  resident memory of a filled list: ours %.1f MB, Qt's model %.1f MB\n",
                g_oursMegabytes, g_qtMegabytes);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    // The style the program installs at its start (app/korrinweb/main.cpp).
    platform::InstallApplicationStyle();
    Register();
    std::string banner = "bench_ui: the record list view against a QTableView over a "
                         "QStandardItemModel\n";
    if (!g_setupProblem.empty()) banner += "  setup failed: " + g_setupProblem + "\n";
    banner += defectlistbench::Register();
    banner += tablelistbench::Register();
    banner += recordwindowsbench::Register();
    banner += defectwindowbench::Register();
    banner += reportwindowsbench::Register();
    const int status = bench::RunBenchmarks(
        argc, argv, banner,
        [] {
            PrintSummary();
            defectlistbench::PrintSummary();
            tablelistbench::PrintSummary();
            recordwindowsbench::PrintSummary();
            defectwindowbench::PrintSummary();
            reportwindowsbench::PrintSummary();
        },
        {TheFixture().path});
    defectlistbench::Finish();
    reportwindowsbench::Finish();
    tablelistbench::Finish();
    recordwindowsbench::Finish();
    defectwindowbench::Finish();
    TheFixture().project.reset();
    return status;
}

// The customer list window and the record pick list box over a project of many customers
// (bench/support/LargeProject.h with LargeProjectOptions::customers: 20,000 customers beside the
// fixture's 300 people), opened by CDBDoc::OpenProject before anything is timed, offscreen.
//
//   fill         ours: the customer list's SetTable of the user-and-customer table (the flag
//                split, sorted by Name) through its painted first screen; Qt's: a QTableView over
//                a QStandardItemModel of the same four columns' texts, filled, sorted by Name
//                through a QSortFilterProxyModel, painted
//   people sort  the user table's Sort of every person by display name (under the fill), alone
//   sorted adds  ours: CItemToTrackListbox::AddRecordSorted of 2,000 people one by one; Qt's: a
//                QListWidget given the same names one by one, then sortItems
//
// Goals: the fill under 100 ms and at most 0.5 times Qt's; the sorted adds under 100 ms and at
// most 2 times Qt's. Each figure is the fastest of several passes; a missed goal is reported, not
// failed.
//
// Environment:
//   KORRIN_BENCH_DIR   where the project file goes.
//   KORRIN_BENCH_TINY  when set, 1,000 customers, 200 adds and one pass (the ctest smoke run).
#include "bench/ui/TableListBench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QListWidget>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>

#include "bench/support/BenchSupport.h"
#include "bench/support/LargeProject.h"
#include "bench/ui/QtTable.h"
#include "document/DBDoc.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "ui/framework/AdvListbox.h"
#include "ui/lists/CustomerListFrame.h"
#include "ui/framework/lists/RecordListView.h"

namespace {

using bench::Clock;
using bench::Fail;
using bench::KeepFastest;
using bench::Seconds;
using bench::Verdict;

constexpr uint64_t kSeed = 0x4B6F7272696E3337ULL;
constexpr uint32_t kCustomers = 20000;
constexpr uint32_t kTinyCustomers = 1000;
constexpr uint32_t kDefects = 100;
constexpr int kAdds = 2000;
constexpr int kTinyAdds = 200;

constexpr double kGoalSeconds = 0.100;
constexpr double kGoalFillRatio = 0.5;
constexpr double kGoalAddRatio = 2.0;

int Passes() { return bench::Tiny() ? 1 : 5; }
int Adds() { return bench::Tiny() ? kTinyAdds : kAdds; }

struct Result {
    bool run = false;
    double ours = -1;
    double qt = -1;
};
Result g_fill, g_adds;
double g_peopleSort = -1;
uint32_t g_rows = 0;


struct Fixture {
    std::string path;
    std::string fileSystem;
    std::string problem;
    bench::LargeProjectReport report;
    std::unique_ptr<CDBDoc> document;

    void Prepare() {
        path = bench::BenchDir() + "/bench_ui_tables.knr";
        fileSystem = bench::FileSystemName(bench::BenchDir());
        bench::LargeProjectOptions options;
        options.customers = bench::Tiny() ? kTinyCustomers : kCustomers;
        problem = bench::MakeLargeProject(path, kDefects, kSeed, &report, options);
        if (!problem.empty()) {
            problem = "MakeLargeProject: " + problem;
            return;
        }
        document = std::make_unique<CDBDoc>();
        if (!document->OpenProject(path, bench::kLargeProjectAdmin,
                                   bench::kLargeProjectPassword)) {
            problem = "OpenProject answered false";
        }
    }
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

// The customer list as the View menu opens it, not yet filled.
std::unique_ptr<CCustomerListFrame> NewCustomerList() {
    auto frame = std::make_unique<CCustomerListFrame>();
    frame->Setup(*TheFixture().document, 0, 0, nullptr);
    frame->resize(900, 600);
    frame->show();
    QApplication::processEvents();
    return frame;
}

// Qt's side of the fill: the texts of the list's columns, in a model sorted by the first.
struct QtCustomerTable : benchui::QtTable {
    void Fill(const std::vector<int16_t>& fields, int sortColumn) {
        CUserTable& people = TheFixture().document->Users();
        model = std::make_unique<QStandardItemModel>(0, static_cast<int>(fields.size()));
        std::string text;
        for (uint32_t i = 1; i <= people.Count(); ++i) {
            auto* person = static_cast<CUserRecord*>(people.RecordAt(i));
            if (person->IsDeleted() || !person->IsCustomer()) continue;
            QList<QStandardItem*> row;
            for (int16_t field : fields) {
                text.clear();
                person->GetFieldText(static_cast<uint16_t>(field), text, nullptr);
                row.append(new QStandardItem(QString::fromStdString(text)));
            }
            model->appendRow(row);
        }
        sorted = std::make_unique<QSortFilterProxyModel>();
        sorted->setSourceModel(model.get());
        view->setModel(sorted.get());
        view->sortByColumn(sortColumn, Qt::AscendingOrder);
        view->viewport()->repaint();
    }
};

void BM_Fill(benchmark::State& state) {
    for (auto _ : state) {
        Fixture& f = TheFixture();
        if (!f.problem.empty()) return Fail(state, f.problem);
        Result result;
        std::vector<int16_t> fields;
        int sortColumn = 0;
        for (int n = 0; n < Passes(); ++n) {
            std::unique_ptr<CCustomerListFrame> frame = NewCustomerList();
            Clock::time_point began = Clock::now();
            frame->SetTable(&f.document->Users());
            frame->ListView()->viewport()->repaint();
            KeepFastest(result.ours, Seconds(began));
            g_rows = frame->Collection()->Count();
            if (fields.empty()) {
                CRecordListView& view = *frame->ListView();
                for (int c = 1; c <= view.GetColumnCount(); ++c) {
                    fields.push_back(view.GetColumnId(c));
                }
                sortColumn = std::max(0, view.PrimarySortColumn() - 1);
            }
        }
        if (fields.empty()) return Fail(state, "the customer list has no columns");
        for (int n = 0; n < Passes(); ++n) {
            QtCustomerTable qt;
            Clock::time_point began = Clock::now();
            qt.Fill(fields, sortColumn);
            KeepFastest(result.qt, Seconds(began));
            if (qt.model->rowCount() != static_cast<int>(g_rows)) {
                return Fail(state, "the two lists hold different numbers of rows");
            }
        }
        result.run = true;
        g_fill = result;
        state.SetIterationTime(result.ours);
        state.counters["qt_ms"] = result.qt * 1e3;
    }
}

void BM_SortedAdds(benchmark::State& state) {
    for (auto _ : state) {
        Fixture& f = TheFixture();
        if (!f.problem.empty()) return Fail(state, f.problem);
        CUserTable& people = f.document->Users();
        std::vector<CRecord*> chosen;
        for (uint32_t i = 1; i <= people.Count() && static_cast<int>(chosen.size()) < Adds(); ++i) {
            CRecord* person = people.RecordAt(i);
            if (!person->IsDeleted()) chosen.push_back(person);
        }
        if (static_cast<int>(chosen.size()) < Adds()) return Fail(state, "too few people");
        Result result;
        std::vector<QString> names;
        for (int n = 0; n < Passes(); ++n) {
            CItemToTrackListbox box;
            box.resize(300, 400);
            box.show();
            QApplication::processEvents();
            Clock::time_point began = Clock::now();
            for (CRecord* person : chosen) box.AddRecordSorted(person);
            box.viewport()->repaint();
            KeepFastest(result.ours, Seconds(began));
            if (names.empty()) {
                std::string text;
                for (int row = 1; row <= box.GetCount(); ++row) {
                    box.GetItemText(row, text);
                    names.push_back(QString::fromStdString(text));
                }
            }
        }
        if (static_cast<int>(names.size()) != Adds()) return Fail(state, "the box lost rows");
        // The same names in the table's order, as they arrive in our box.
        std::vector<QString> arrivals;
        for (CRecord* person : chosen) {
            std::string text;
            person->GetName(text);
            arrivals.push_back(QString::fromStdString(text));
        }
        for (int n = 0; n < Passes(); ++n) {
            QListWidget list;
            list.resize(300, 400);
            list.show();
            QApplication::processEvents();
            Clock::time_point began = Clock::now();
            for (const QString& name : arrivals) list.addItem(name);
            list.sortItems();
            list.viewport()->repaint();
            KeepFastest(result.qt, Seconds(began));
        }
        result.run = true;
        g_adds = result;
        state.SetIterationTime(result.ours);
        state.counters["qt_ms"] = result.qt * 1e3;
    }
}

// The user table's own sort, under the fill: every person of the project by display name, in a
// table that owns none of them.
void BM_PeopleSort(benchmark::State& state) {
    for (auto _ : state) {
        Fixture& f = TheFixture();
        if (!f.problem.empty()) return Fail(state, f.problem);
        CUserTable& people = f.document->Users();
        for (int n = 0; n < Passes(); ++n) {
            CUserTable view(f.document.get());
            view.SetOwnsRecords(false);
            view.Reserve(people.Count());
            for (uint32_t i = 1; i <= people.Count(); ++i) {
                CRecord* person = people.RecordAt(i);
                view.InsertAt(1, CDynamicArray::kEndIndex, &person);
            }
            Clock::time_point began = Clock::now();
            view.Sort();
            KeepFastest(g_peopleSort, Seconds(began));
            benchmark::DoNotOptimize(view.Count());
        }
        state.SetIterationTime(g_peopleSort);
    }
}

void PrintLine(const char* name, const Result& r, double goalRatio) {
    if (!r.run) {
        std::printf("  %-12s (not run)\n", name);
        return;
    }
    const double ratio = r.ours / r.qt;
    std::printf("  %-12s %9.2f %9.2f %7.2f   < %.0f ms  %s;  ratio <= %.1f  %s\n", name,
                r.ours * 1e3, r.qt * 1e3, ratio, kGoalSeconds * 1e3, Verdict(r.ours < kGoalSeconds),
                goalRatio, Verdict(ratio <= goalRatio));
}

}  // namespace

std::string tablelistbench::Register() {
    TheFixture().Prepare();
    bench::Once(benchmark::RegisterBenchmark("TableList/CustomerFill", BM_Fill));
    bench::Once(benchmark::RegisterBenchmark("TableList/SortedAdds", BM_SortedAdds));
    bench::Once(benchmark::RegisterBenchmark("TableList/PeopleSort", BM_PeopleSort));
    std::string banner = "  and the customer list and record pick list box against Qt's table and "
                         "list widget\n";
    if (!TheFixture().problem.empty()) banner += "  setup failed: " + TheFixture().problem + "\n";
    return banner;
}

void tablelistbench::PrintSummary() {
    if (!g_fill.run && !g_adds.run) return;
    const Fixture& f = TheFixture();
    std::printf("\nTable lists (offscreen; each figure the fastest of %d passes; load %s)\n",
                Passes(), bench::LoadAverage().c_str());
    std::printf("  fixture: %u customers listed, %d sorted adds, %.1f MB in %s on %s, made in "
                "%.2f s\n",
                g_rows, Adds(), f.report.fileBytes / 1e6, f.path.c_str(), f.fileSystem.c_str(),
                f.report.seconds);
    std::printf("  %-12s %9s %9s %7s\n", "case", "ours ms", "qt ms", "ratio");
    PrintLine("fill", g_fill, kGoalFillRatio);
    PrintLine("sorted adds", g_adds, kGoalAddRatio);
    if (g_peopleSort >= 0) {
        std::printf("  %-12s %9.2f   (the user table's sort of every person by name)\n",
                    "people sort", g_peopleSort * 1e3);
    }
}

CDBDoc* tablelistbench::Document() {
    return TheFixture().problem.empty() ? TheFixture().document.get() : nullptr;
}

void tablelistbench::Finish() {
    Fixture& f = TheFixture();
    if (f.document != nullptr) f.document->Close();
    f.document.reset();
}

// The report list window and the detail report pane over the table lists' project of many
// customers (TableListBench.cpp: 20,000 customers beside the fixture's 300 people), offscreen.
//
//   report list        ours: CReportListFrame's SetTable (ReplaceRecords) of 5,000 report
//                      definitions of the four types, mixed owners and sharing (those the
//                      administrator may not see are left out), sorted by Type then Name, then
//                      its list rendered into an image; Qt's: a QTableView over a
//                      QStandardItemModel of the same rows' three texts (Name, Title, Type),
//                      sorted by Type then Name through a QSortFilterProxyModel, rendered
//   selected customers ours: a new detail report pane, its kind set to "Customers" and
//                      "Selected Customers" clicked, which fills its checkable list with every
//                      live customer, painted; Qt's: a QListWidget given the same customers'
//                      names as unticked checkable items, painted
//
// Goals: the report list under 150 ms, the customers under 200 ms, each at most 1.5 times Qt's.
// Each figure is the fastest of several passes; a missed goal is reported, not failed.
//
// Environment:
//   KORRIN_BENCH_TINY  when set, 500 definitions and one pass (the ctest smoke run; the project
//                      then holds 1,000 customers).
#include "bench/ui/ReportWindowsBench.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QListWidget>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>

#include "bench/support/BenchSupport.h"
#include "bench/ui/QtTable.h"
#include "bench/ui/TableListBench.h"
#include "document/DBDoc.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "reports/model/DetailReportRecord.h"
#include "reports/model/DistributionReportRecord.h"
#include "reports/model/ListReportRecord.h"
#include "reports/model/ReportTable.h"
#include "reports/model/TrendReportRecord.h"
#include "ui/framework/AdvListbox.h"
#include "ui/framework/CheckableItemList.h"
#include "ui/framework/RecordPopup.h"
#include "ui/framework/lists/RecordListView.h"
#include "ui/records/FilterPopup.h"
#include "ui/reports/windows/DetailReportPage.h"
#include "ui/reports/windows/ReportListFrame.h"

namespace {

using bench::Clock;
using bench::Fail;
using bench::KeepFastest;
using bench::Seconds;
using bench::Verdict;

constexpr uint64_t kSeed = 0x4B6F7272696E3432ULL;
constexpr uint32_t kReports = 5000;
constexpr uint32_t kTinyReports = 500;

constexpr double kGoalListSeconds = 0.150;
constexpr double kGoalCustomerSeconds = 0.200;
constexpr double kGoalRatio = 1.5;

// The kind list's entry for customers and the pane's kind-changed command.
constexpr int kCustomersEntry = 4;

int Passes() { return bench::Tiny() ? 1 : 5; }

struct Result {
    bool run = false;
    double ours = -1;
    double qt = -1;
};
Result g_list, g_customers;
uint32_t g_listed = 0;
uint32_t g_customerRows = 0;


void Record(benchmark::State& state, Result result, Result& into) {
    result.run = true;
    into = result;
    state.SetIterationTime(result.ours);
    state.counters["qt_ms"] = result.qt * 1e3;
}

// A fixed sequence of numbers from the seed, so that every run holds the same definitions.
struct Draw {
    uint64_t state;
    uint32_t Next(uint32_t below) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>((state >> 33) % below);
    }
    std::string Word() {
        std::string word;
        const uint32_t letters = 3 + Next(8);
        for (uint32_t i = 0; i < letters; ++i) {
            const char first = i == 0 && Next(2) == 0 ? 'A' : 'a';
            word += static_cast<char>(first + Next(26));
        }
        return word;
    }
};

// The definitions the report list shows, in a table that owns them and is not the project's.
struct Definitions {
    std::unique_ptr<CReportTable> table;

    std::string Make(CDBDoc& document) {
        std::vector<uint32_t> people;
        for (uint32_t i = 1; i <= document.Users().Count(); ++i) {
            auto* person = static_cast<CUserRecord*>(document.Users().RecordAt(i));
            if (!person->IsDeleted() && !person->IsCustomer()) people.push_back(person->Id());
        }
        if (people.empty()) return "the project has no users";
        const uint32_t me = document.GetCurrentUserId();
        table = std::make_unique<CReportTable>(&document);
        Draw draw{kSeed};
        const uint32_t count = bench::Tiny() ? kTinyReports : kReports;
        table->Reserve(count);
        for (uint32_t n = 1; n <= count; ++n) {
            std::unique_ptr<CReportRecord> report;
            switch (draw.Next(4)) {
                case 0: report = std::make_unique<CDetailReportRecord>(&document); break;
                case 1: report = std::make_unique<CDistributionReportRecord>(&document); break;
                case 2: report = std::make_unique<CListReportRecord>(&document); break;
                default: report = std::make_unique<CTrendReportRecord>(&document); break;
            }
            report->SetId(n);
            report->SetName(draw.Word() + " " + draw.Word());
            report->SetTitle(draw.Word() + " " + draw.Word() + " " + draw.Word());
            // A tenth are private: half of them the administrator's own.
            const uint32_t share = draw.Next(10);
            report->SetSharing(share == 0   ? CSharedRecord::kSharingPrivate
                               : share < 5 ? CSharedRecord::kSharingShared
                                           : CSharedRecord::kSharingPublic);
            report->SetOwnerId(share == 0 && draw.Next(2) == 0 ? me
                                                               : people[draw.Next(people.size())]);
            CRecord* record = report.release();
            table->InsertAt(1, CDynamicArray::kEndIndex, &record);
        }
        return "";
    }
};

Definitions& TheDefinitions() {
    static Definitions definitions;
    return definitions;
}
std::string g_problem;

// The report list as the View menu opens it, not yet filled.
std::unique_ptr<CReportListFrame> NewReportList(CDBDoc& document) {
    auto frame = std::make_unique<CReportListFrame>();
    frame->Setup(document, 0, 0, nullptr);
    frame->resize(900, 600);
    frame->show();
    QApplication::processEvents();
    return frame;
}

void Render(QWidget* widget) {
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    widget->render(&image);
    benchmark::DoNotOptimize(image.constBits());
}

// Qt's side of the report list: the three texts of each row, sorted by type then name as one key
// kept on the type's item.
struct QtReportTable : benchui::QtTable {
    void Fill(const std::vector<CRecord*>& reports) {
        constexpr int kSortRole = Qt::UserRole + 1;
        model = std::make_unique<QStandardItemModel>(0, 3);
        std::string name, title, type;
        for (CRecord* report : reports) {
            name.clear();
            title.clear();
            type.clear();
            report->GetFieldText(CReportTable::kColumnName, name, nullptr);
            report->GetFieldText(CReportTable::kColumnTitle, title, nullptr);
            report->GetFieldText(CReportTable::kColumnType, type, nullptr);
            const QString nameText = QString::fromStdString(name);
            const QString typeText = QString::fromStdString(type);
            auto* typeItem = new QStandardItem(typeText);
            typeItem->setData(typeText + QChar(0) + nameText, kSortRole);
            model->appendRow({new QStandardItem(nameText),
                              new QStandardItem(QString::fromStdString(title)), typeItem});
        }
        sorted = std::make_unique<QSortFilterProxyModel>();
        sorted->setSortRole(kSortRole);
        sorted->setSortCaseSensitivity(Qt::CaseInsensitive);
        sorted->setSourceModel(model.get());
        view->setModel(sorted.get());
        view->sortByColumn(2, Qt::AscendingOrder);
        Render(view.get());
    }
};

void BM_ReportList(benchmark::State& state) {
    for (auto _ : state) {
        if (!g_problem.empty()) return Fail(state, g_problem);
        CDBDoc& document = *tablelistbench::Document();
        CReportTable& definitions = *TheDefinitions().table;
        Result result;
        std::vector<CRecord*> listed;
        for (int n = 0; n < Passes(); ++n) {
            std::unique_ptr<CReportListFrame> frame = NewReportList(document);
            Clock::time_point began = Clock::now();
            frame->SetTable(&definitions);
            Render(frame->ListView());
            KeepFastest(result.ours, Seconds(began));
            listed = frame->GetRecords();
        }
        g_listed = static_cast<uint32_t>(listed.size());
        if (listed.empty()) return Fail(state, "the report list shows no rows");
        for (int n = 0; n < Passes(); ++n) {
            QtReportTable qt;
            Clock::time_point began = Clock::now();
            qt.Fill(listed);
            KeepFastest(result.qt, Seconds(began));
            if (qt.model->rowCount() != static_cast<int>(g_listed)) {
                return Fail(state, "the two lists hold different numbers of rows");
            }
        }
        Record(state, result, g_list);
    }
}

// A new detail report's pane in a window of its own, as the definition window holds it.
struct DetailPane {
    QWidget host;
    std::unique_ptr<CReportPage> page;

    explicit DetailPane(CDBDoc& document) {
        host.resize(700, 600);
        page = MakeReportPage(static_cast<int>(ReportKind::kDetail));
        if (page != nullptr && !page->CreatePane(CDetailReportPage::kTemplateId, &host)) {
            page.reset();
        }
        if (page == nullptr) return;
        page->InitialUpdate();
        page->SetDocument(&document, 0);
        page->show();
        host.show();
        QApplication::processEvents();
    }
    ~DetailPane() { page.reset(); }
    CDetailReportPage* Detail() const { return static_cast<CDetailReportPage*>(page.get()); }
};

void BM_SelectedCustomers(benchmark::State& state) {
    for (auto _ : state) {
        if (!g_problem.empty()) return Fail(state, g_problem);
        CDBDoc& document = *tablelistbench::Document();
        Result result;
        for (int n = 0; n < Passes(); ++n) {
            DetailPane pane(document);
            CDetailReportPage* detail = pane.Detail();
            if (detail == nullptr) return Fail(state, "the detail pane has no template");
            auto* kinds = detail->GetDlgItem<QComboBox>(CDetailReportPage::kKindList);
            auto* selected = detail->GetDlgItem<QAbstractButton>(CDetailReportPage::kSelectedChoice);
            if (kinds == nullptr || selected == nullptr || detail->RecordList() == nullptr) {
                return Fail(state, "the detail pane lacks its kind list, choice or record list");
            }
            Clock::time_point began = Clock::now();
            kinds->setCurrentIndex(kCustomersEntry);
            detail->OnPageCommand(CDetailReportPage::kKindChanged, CDetailReportPage::kKindList);
            selected->click();
            detail->RecordList()->viewport()->repaint();
            KeepFastest(result.ours, Seconds(began));
            g_customerRows = static_cast<uint32_t>(detail->RecordList()->count());
        }
        if (g_customerRows == 0) return Fail(state, "the pane lists no customers");
        for (int n = 0; n < Passes(); ++n) {
            QListWidget list;
            list.resize(300, 200);
            list.show();
            QApplication::processEvents();
            Clock::time_point began = Clock::now();
            CUserTable& people = document.Users();
            std::string name;
            for (uint32_t i = 1; i <= people.Count(); ++i) {
                auto* person = static_cast<CUserRecord*>(people.RecordAt(i));
                if (person->IsDeleted() || !person->IsCustomer()) continue;
                name.clear();
                person->GetName(name);
                auto* item = new QListWidgetItem(QString::fromStdString(name), &list);
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(Qt::Unchecked);
            }
            list.viewport()->repaint();
            KeepFastest(result.qt, Seconds(began));
            if (list.count() != static_cast<int>(g_customerRows)) {
                return Fail(state, "the two lists hold different numbers of customers");
            }
        }
        Record(state, result, g_customers);
    }
}

void PrintLine(const char* name, const Result& r, double goal) {
    if (!r.run) {
        std::printf("  %-20s (not run)\n", name);
        return;
    }
    const double ratio = r.ours / r.qt;
    std::printf("  %-20s %9.2f %9.2f %7.2f   < %.0f ms  %s;  ratio <= %.1f  %s\n", name,
                r.ours * 1e3, r.qt * 1e3, ratio, goal * 1e3, Verdict(r.ours < goal), kGoalRatio,
                Verdict(ratio <= kGoalRatio));
}

}  // namespace

std::string reportwindowsbench::Register() {
    // The panes are built from templates naming the framework's and the records' own controls.
    RegisterFrameworkControlClasses();
    RegisterRecordControlClasses();
    CAdvListbox::RegisterControlClasses();
    CDBDoc* document = tablelistbench::Document();
    if (document == nullptr) {
        g_problem = "the table lists' project did not open";
    } else {
        g_problem = TheDefinitions().Make(*document);
    }
    bench::Once(benchmark::RegisterBenchmark("ReportWindows/ReportList", BM_ReportList));
    bench::Once(benchmark::RegisterBenchmark("ReportWindows/SelectedCustomers",
                                             BM_SelectedCustomers));
    std::string banner = "  and the report list and detail report pane against Qt's table and "
                         "list widget\n";
    if (!g_problem.empty()) banner += "  setup failed: " + g_problem + "\n";
    return banner;
}

void reportwindowsbench::PrintSummary() {
    if (!g_list.run && !g_customers.run) return;
    std::printf("\nReport windows (offscreen; each figure the fastest of %d passes; load %s)\n",
                Passes(), bench::LoadAverage().c_str());
    const CReportTable* definitions = TheDefinitions().table.get();
    std::printf("  fixture: %u definitions, %u of them listed; %u customers\n",
                definitions != nullptr ? definitions->Count() : 0u, g_listed, g_customerRows);
    std::printf("  %-20s %9s %9s %7s\n", "case", "ours ms", "qt ms", "ratio");
    PrintLine("report list", g_list, kGoalListSeconds);
    PrintLine("selected customers", g_customers, kGoalCustomerSeconds);
}

void reportwindowsbench::Finish() { TheDefinitions().table.reset(); }

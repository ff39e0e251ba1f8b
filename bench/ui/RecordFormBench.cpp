// The defect window's history list beside Qt's own table over an item model, in the same run:
// 2,000 events of every kind filled into a CDefectEventTable and painted once, against a
// QTableView over a QStandardItemModel holding the same four texts a row. The history list builds
// its texts at every paint; Qt's model keeps them.
//
// Goals: under 100 ms and at most 1.5 times Qt's. Each figure is the fastest of several passes;
// a missed goal is reported (as a line after the case), not failed.
//
// Environment:
//   KORRIN_BENCH_TINY  when set, 200 events and one pass (the ctest smoke run).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QStandardItemModel>
#include <QTableView>

#include "bench/support/BenchSupport.h"
#include "document/DBDoc.h"
#include "platform/Clock.h"
#include "records/defects/DefectEvent.h"
#include "records/project/SystemRecord.h"
#include "tests/support/qt/TestConfigWindow.h"
#include "ui/records/DefectEventTable.h"
#include "ui/records/RecordWindows.h"

namespace {

constexpr double kGoalSeconds = 0.100;
constexpr double kGoalRatio = 1.5;

int EventCount() { return bench::Tiny() ? 200 : 2000; }
int Passes() { return bench::Tiny() ? 1 : 5; }

// Events of every kind with their dates, users (none known) and details.
std::vector<std::unique_ptr<CDefectEvent>> MakeEvents() {
    std::vector<std::unique_ptr<CDefectEvent>> events;
    for (int i = 0; i < EventCount(); ++i) {
        const int16_t type = static_cast<int16_t>(kEventAssign + i % 8);
        std::unique_ptr<CDefectEvent> event = CreateDefectEvent(type);
        event->SetDate(3'800'000'000u + static_cast<uint32_t>(i) * 3600u);
        event->SetUser(static_cast<uint32_t>(1 + i % 5));
        if (auto* fix = dynamic_cast<CFixEvent*>(event.get())) {
            fix->SetHours(1.5 + i % 7);
            fix->SetVersion("1." + std::to_string(i % 10));
        } else if (auto* release = dynamic_cast<CReleaseNotesEvent*>(event.get())) {
            release->SetVersion("release " + std::to_string(i) + " with a longer name to cut");
        }
        events.push_back(std::move(event));
    }
    return events;
}

double OursOnce(const std::vector<std::unique_ptr<CDefectEvent>>& events) {
    const auto began = bench::Clock::now();
    CDefectEventTable table;
    table.Setup(nullptr);
    table.resize(760, 400);
    for (const auto& event : events) table.AddEvent(event.get());
    QImage image(table.size(), QImage::Format_RGB32);
    table.render(&image);
    return bench::Seconds(began);
}

double QtOnce(const std::vector<std::unique_ptr<CDefectEvent>>& events) {
    const auto began = bench::Clock::now();
    CDefectEventTable texts;  // the same cell texts, built once into the model
    texts.Setup(nullptr);
    QStandardItemModel model(0, 4);
    model.setHorizontalHeaderLabels({"Action", "Date", "Who", "Other Information"});
    for (const auto& event : events) texts.AddEvent(event.get());
    for (int row = 0; row < texts.GetItemCount(); ++row) {
        QList<QStandardItem*> items;
        for (int column = 0; column < 4; ++column) {
            items.append(new QStandardItem(QString::fromStdString(texts.CellText(row, column))));
        }
        model.appendRow(items);
    }
    QTableView view;
    view.setModel(&model);
    view.resize(760, 400);
    QImage image(view.size(), QImage::Format_RGB32);
    view.render(&image);
    return bench::Seconds(began);
}

void BM_EventTableFillAndPaint(benchmark::State& state) {
    for (auto _ : state) {
        const auto events = MakeEvents();
        double ours = 1e9, qt = 1e9;
        for (int n = 0; n < Passes(); ++n) {
            bench::KeepFastest(ours, OursOnce(events));
            bench::KeepFastest(qt, QtOnce(events));
        }
        state.SetIterationTime(ours);
        state.counters["qt_ms"] = qt * 1e3;
        const double ratio = ours / qt;
        std::printf("\n  event table, %d events: ours %.2f ms, qt %.2f ms, ratio %.2f   < %.0f ms  "
                    "%s;  ratio <= %.1f  %s\n",
                    EventCount(), ours * 1e3, qt * 1e3, ratio, kGoalSeconds * 1e3,
                    bench::Verdict(ours < kGoalSeconds), kGoalRatio,
                    bench::Verdict(ratio <= kGoalRatio));
    }
}

const bool kRegistered = [] {
    bench::Once(benchmark::RegisterBenchmark("BM_EventTableFillAndPaint", BM_EventTableFillAndPaint));
    return true;
}();

}  // namespace

// ---- Stepping ---------------------------------------------------------------------------------------
//
// Next in edit mode through the test configurations of a multi-user project: each step lets go
// of the record's lock and edit mark, checks the file for other stations' changes, locks the next
// record and shows it. Against SQLite in WAL mode doing per step one transaction that replaces a
// lock row and reads the configuration. Goals: under 30 ms a step and at most 2 times SQLite's.

namespace {

constexpr double kGoalStepSeconds = 0.030;
constexpr double kGoalStepRatio = 2.0;

int ConfigCount() { return bench::Tiny() ? 20 : 1000; }

double OursStepping(std::string& problem) {
    const std::string path = bench::BenchDir() + "/bench_ui_steps.knr";
    std::remove(path.c_str());
    CDBDoc document;
    if (!document.CreateProject(path, 1)) {
        problem = "the project could not be made";
        return 0;
    }
    std::vector<CRecord*> configs;
    for (int i = 0; i < ConfigCount(); ++i) {
        auto* config = static_cast<CSystemRecord*>(document.TestConfigs().CreateRecord());
        config->SetName("config " + std::to_string(i));
        config->SetModel("model " + std::to_string(i));
        if (document.TestConfigs().AddRecord(config) != 0) {
            delete config;
            problem = "a configuration could not be added";
            return 0;
        }
        configs.push_back(config);
    }
    auto* frame = new CTestConfigFrame;
    RecordWindowRequest request;
    request.document = &document;
    request.mode = RecordWindowMode::kEdit;
    request.records = configs;
    if (!OpenRecordFrame(frame, request)) {
        problem = "the window did not open";
        return 0;
    }
    const auto began = bench::Clock::now();
    for (int i = 1; i < ConfigCount(); ++i) frame->TestForm().OnNext();
    const double seconds = bench::Seconds(began) / (ConfigCount() - 1);
    if (frame->TestForm().Position() != ConfigCount()) problem = "stepping stopped early";
    frame->Destroy();
    document.Close();
    std::remove(path.c_str());
    return seconds;
}

double SqliteStepping(std::string& problem) {
    const std::string path = bench::BenchDir() + "/bench_ui_steps.db";
    bench::Sqlite db;
    if (!db.Create(path,
                   "CREATE TABLE configs(id INTEGER PRIMARY KEY, name TEXT, model TEXT);"
                   "CREATE TABLE locks(tab INTEGER, id INTEGER, owner INTEGER, at INTEGER,"
                   " PRIMARY KEY(tab));",
                   bench::SqliteMode::kShared)) {
        problem = db.Error();
        return 0;
    }
    sqlite3_stmt* insert = db.Prepare("INSERT INTO configs VALUES(?, ?, ?)");
    for (int i = 1; i <= ConfigCount(); ++i) {
        const std::string name = "config " + std::to_string(i);
        const std::string model = "model " + std::to_string(i);
        sqlite3_bind_int(insert, 1, i);
        sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, model.c_str(), -1, SQLITE_TRANSIENT);
        bench::StepAndReset(insert);
    }
    db.Exec("COMMIT");
    sqlite3_stmt* lock = db.Prepare("INSERT OR REPLACE INTO locks VALUES(1, ?, 7, ?)");
    sqlite3_stmt* read = db.Prepare("SELECT name, model FROM configs WHERE id = ?");
    std::string shown;
    const auto began = bench::Clock::now();
    for (int i = 2; i <= ConfigCount(); ++i) {
        db.Exec("BEGIN IMMEDIATE");
        sqlite3_bind_int(lock, 1, i);
        sqlite3_bind_int(lock, 2, i);
        bench::StepAndReset(lock);
        sqlite3_bind_int(read, 1, i);
        if (sqlite3_step(read) == SQLITE_ROW) {
            shown = reinterpret_cast<const char*>(sqlite3_column_text(read, 0));
        }
        sqlite3_reset(read);
        db.Exec("COMMIT");
    }
    const double seconds = bench::Seconds(began) / (ConfigCount() - 1);
    db.Close();
    bench::RemoveSqliteFiles(path);
    return seconds;
}

void BM_RecordFormStepping(benchmark::State& state) {
    for (auto _ : state) {
        std::string problem;
        const double ours = OursStepping(problem);
        const double theirs = SqliteStepping(problem);
        if (!problem.empty()) return bench::Fail(state, problem);
        state.SetIterationTime(ours * (ConfigCount() - 1));
        state.counters["step_ms"] = ours * 1e3;
        state.counters["sqlite_step_ms"] = theirs * 1e3;
        const double ratio = ours / theirs;
        std::printf("\n  stepping, %d configurations on %s: ours %.3f ms a step, SQLite (WAL) %.3f ms,"
                    " ratio %.2f   < %.0f ms  %s;  ratio <= %.1f  %s\n",
                    ConfigCount(), bench::FileSystemName(bench::BenchDir()).c_str(), ours * 1e3,
                    theirs * 1e3, ratio, kGoalStepSeconds * 1e3,
                    bench::Verdict(ours < kGoalStepSeconds), kGoalStepRatio,
                    bench::Verdict(ratio <= kGoalStepRatio));
    }
}

const bool kSteppingRegistered = [] {
    bench::Once(benchmark::RegisterBenchmark("BM_RecordFormStepping", BM_RecordFormStepping));
    return true;
}();

}  // namespace

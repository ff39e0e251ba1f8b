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
#include "records/defects/DefectEvent.h"
#include "ui/records/DefectEventTable.h"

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
            ours = std::min(ours, OursOnce(events));
            qt = std::min(qt, QtOnce(events));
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

// The defect window over a large project (bench/support/LargeProject.h): a working copy of the
// defect list's kept project, opened before anything is timed by the request server in this
// process (bench/support/ServerBench.h), whose document the window and the web share; the defect
// list open on it and sorted by priority, offscreen. The defect of every case is the first one,
// not deleted, with 3 reported-by entries and 6 events (the one the gateway's benchmark loads).
//
//   save    the summary changed and OK pressed on its edit window, shown and painted before the
//           clock starts: the change text, the write, the list row moved, the notices, then the
//           list's first screen read as SQLite's side reads it: each row's id and summary.
//           Painting that screen (every cell's text) is timed apart and printed beside, with no
//           goal: the SQLite side renders nothing.
//   open    its edit window built, loaded, shown and painted once by the event loop
//
// Beside them, in the same run:
//   SQLite  (WAL) one transaction updating the defect's row and adding a change-log row, then the
//           list's first screen: ORDER BY priority, summary LIMIT 40, each row's id and summary
//           read
//   web     LoadEditDefect of the same defect served in process (printed, no goal)
//   floor   template 275 and its four pages built by TemplateBuilder into plain widgets, painted
//
// Goals: save under 100 ms and within 3x SQLite; open under 150 ms and within 3x the floor.
// Figures are the fastest of the passes; a missed goal is reported, not failed. Each timed save
// of either side starts in a new tick of the file system's clock, as a user's saves do.
//
// Environment as the defect list's cases (DefectListWindowBench.cpp).
#include "bench/ui/DefectWindowBench.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "bench/support/BenchSupport.h"
#include "bench/support/LargeProject.h"
#include "bench/support/ServerBench.h"
#include "bench/ui/DefectListWindowBench.h"
#include "core/services/IListWindows.h"
#include "core/services/IRecordWindows.h"
#include "document/DBDoc.h"
#include "platform/qt/DialogTemplate.h"
#include "platform/qt/MainClient.h"
#include "platform/qt/TemplateBuilder.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "ui/framework/RecordPopup.h"
#include "ui/lists/DefectListFrame.h"
#include "ui/framework/lists/RecordListView.h"
#include "ui/records/DefectForm.h"
#include "ui/records/DefectFrame.h"
#include "wire/DefectMessages.h"

namespace {

using bench::Clock;
using bench::KeepFastest;
using bench::Seconds;
using bench::Verdict;

// A sync on this kind of disk takes from one to two times its best from one save to the next,
// on either side: seven passes left each side's fastest to chance, and the ratio with it.
constexpr int kPasses = 25;
constexpr double kSaveGoalSeconds = 0.100;
constexpr double kOpenGoalSeconds = 0.150;
constexpr double kGoalRatio = 3.0;
constexpr uint32_t kEntries = 3;
constexpr uint32_t kEvents = 6;
constexpr int kPriorityColumn = 4;
constexpr int kScreenRows = 40;
constexpr int kDefectTemplate = 275;
constexpr int kPageTemplates[] = {157, 158, 159, 260};

int Passes() { return bench::Tiny() ? 1 : kPasses; }

// The file system stamps a write with its coarse clock (4 ms here), and a write in a later tick
// than the file's last one changes the file's time, which the sync then writes as well: on ext4
// without a journal that is one more trip to the disk, 0.08 ms. A user's saves are seconds
// apart, so every real save pays it; back to back, SQLite's commits shared a tick and nearly all
// skipped it, while ours, a window's opening apart, paid it at most passes. Each timed save of
// either side therefore starts in a tick of its own.
void StartInAFreshFileClockTick() {
    const auto tick = [] {
        timespec now{};
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        return std::pair(now.tv_sec, now.tv_nsec);
    };
    const auto began = tick();
    while (tick() == began) {
        // Spun, not slept: neither side starts on a processor that went idle.
    }
}

struct Figures {
    bool run = false;
    double save = 1e9, savePainted = 1e9, sqliteSave = 1e9, sqliteBackToBack = 1e9;
    double open = 1e9, web = 1e9, floor = 1e9;
    int32_t number = 0;
    uint32_t entries = 0, events = 0;
    size_t sqliteRows = 0, screenRows = 0;
};
Figures g_figures;

struct Fixture {
    bool opened = false;
    std::string problem;
    bench::WorkingCopies copies;
    bench::InProcessServer server;
    std::unique_ptr<QMdiArea> area;
    CDefectListFrame* list = nullptr;
    CDefectRecord* defect = nullptr;
    uint32_t cookie = 0;
    std::string sqlitePath;
    bench::Sqlite db;
    sqlite3_stmt* update = nullptr;
    sqlite3_stmt* log = nullptr;
    sqlite3_stmt* screen = nullptr;
    int edits = 0;

    CDBDoc& Document() { return *server.Document(); }

    // The chosen defect; in the tiny run, the one with the most events.
    void ChooseDefect() {
        CDefectTable& defects = Document().Defects();
        for (uint32_t i = 1; i <= defects.Count(); ++i) {
            auto* candidate = static_cast<CDefectRecord*>(defects.RecordAt(i));
            if (candidate == nullptr || candidate->IsDeleted()) continue;
            if (bench::Tiny()) {
                if (defect == nullptr || candidate->GetEventCount() > defect->GetEventCount()) {
                    defect = candidate;
                }
            } else if (candidate->GetReportedByCount() == kEntries &&
                       candidate->GetEventCount() == kEvents) {
                defect = candidate;
                break;
            }
        }
        if (defect == nullptr) problem = "no defect with 3 entries and 6 events";
    }

    // The defects' rows and an empty change log, in WAL mode, beside the working copy.
    std::string MakeSqlite() {
        sqlitePath = copies.path + ".window.sqlite";
        if (!db.Create(sqlitePath,
                       "CREATE TABLE defects (id INTEGER PRIMARY KEY, priority INTEGER, "
                       "summary TEXT, deleted INTEGER);"
                       "CREATE TABLE changes (id INTEGER PRIMARY KEY, defect INTEGER, "
                       "at INTEGER, text TEXT);",
                       bench::SqliteMode::kShared)) {
            return "SQLite create: " + db.Error();
        }
        sqlite3_stmt* insert = db.Prepare("INSERT INTO defects VALUES (?, ?, ?, ?)");
        if (insert == nullptr) return "SQLite insert: " + db.Error();
        std::string failure;
        Document().Defects().VisitAll([&](CDefectRecord& row) {
            sqlite3_bind_int64(insert, 1, row.Id());
            sqlite3_bind_int64(insert, 2, row.GetPriority());
            sqlite3_bind_text(insert, 3, row.GetSummary().c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 4, row.IsDeleted() ? 1 : 0);
            if (bench::StepAndReset(insert) != SQLITE_DONE && failure.empty()) failure = db.Error();
        });
        if (!failure.empty()) return "SQLite insert: " + failure;
        if (!db.Exec("CREATE INDEX defects_screen ON defects(deleted, priority, summary)") ||
            !db.Exec("COMMIT") || !db.Exec("PRAGMA synchronous=FULL")) {
            return "SQLite index: " + db.Error();
        }
        update = db.Prepare("UPDATE defects SET summary = ? WHERE id = ?");
        log = db.Prepare("INSERT INTO changes (defect, at, text) VALUES (?, ?, ?)");
        screen = db.Prepare(
            "SELECT id, summary FROM defects WHERE deleted = 0 ORDER BY priority, summary "
            "LIMIT 40");
        if (update == nullptr || log == nullptr || screen == nullptr) {
            return "SQLite prepare: " + db.Error();
        }
        return "";
    }

    void Open() {
        if (opened) return;
        opened = true;
        const bench::KeptProject* kept = defectlistbench::Kept();
        if (kept == nullptr) {
            problem = "the defect list's project is not there";
            return;
        }
        problem = copies.Make(*kept);
        if (problem.empty()) problem = server.Open(copies.path);
        if (!problem.empty()) return;
        const std::optional<uint32_t> login = server.Login(bench::LargeProjectWebLogin(1));
        if (!login) {
            problem = "the web user's log-in was refused";
            return;
        }
        cookie = *login;
        ChooseDefect();
        if (!problem.empty()) return;
        problem = MakeSqlite();
        if (!problem.empty()) return;
        RegisterFrameworkControlClasses();
        area = std::make_unique<QMdiArea>();
        area->resize(1200, 900);
        area->show();
        platform::SetMainClient(area.get());
        list = new CDefectListFrame;
        list->Setup(Document(), 201, 128, nullptr);
        list->resize(900, 600);
        list->show();
        list->SetTable(&Document().Defects());
        Document().SetListFrame(ListWindowKind::kDefects, list);
        list->ListView()->OnColumnClick(kPriorityColumn, false);
        PaintList();
    }

    void PaintList() {
        QApplication::processEvents();
        list->ListView()->viewport()->grab();
    }

    // The list's first screen as the SQLite side reads its rows: each row's id and summary, in
    // the list's order; the number of rows read. (The painter's reading of every cell is in the
    // painted figure.)
    size_t ReadFirstScreen() {
        CRecordListView* view = list->ListView();
        const int rows = std::min(view->RowCount(), kScreenRows);
        size_t seen = 0;  // ids and summary lengths, so that nothing is skipped
        for (int row = 1; row <= rows; ++row) {
            const auto* record = static_cast<const CDefectRecord*>(view->RecordOfRow(row));
            if (record == nullptr) continue;
            seen += record->Id() + record->GetSummary().size();
        }
        benchmark::DoNotOptimize(seen);
        return static_cast<size_t>(rows);
    }

    CDefectForm* OpenWindow() {
        RecordWindowRequest request{RecordWindowKind::kDefect, &Document(),
                                    RecordWindowMode::kEdit, {defect}, 1, 1};
        if (!OpenDefectWindow(request)) return nullptr;
        for (QMdiSubWindow* window : area->subWindowList()) {
            auto* frame = dynamic_cast<CDefectFrame*>(window);
            if (frame != nullptr && !frame->IsDestroyed()) return &frame->DefectForm();
        }
        return nullptr;
    }

    void CloseWindows() {
        for (QMdiSubWindow* window : area->subWindowList()) {
            if (auto* frame = dynamic_cast<CRecordFrame*>(window)) frame->Destroy();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void Close() {
        if (area != nullptr) CloseWindows();
        if (list != nullptr && server.Document() != nullptr) {
            Document().SetListFrame(ListWindowKind::kDefects, nullptr);
        }
        delete list;
        list = nullptr;
        platform::SetMainClient(nullptr);
        area.reset();
        if (cookie != 0) server.Logout(cookie);
        server.Close();
        db.Close();
        if (!sqlitePath.empty()) {
            for (const char* suffix : {"", "-wal", "-shm"}) std::remove((sqlitePath + suffix).c_str());
        }
        copies.Remove();
    }
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

Fixture* Ready(benchmark::State& state) {
    Fixture& f = TheFixture();
    f.Open();
    if (!f.problem.empty()) {
        bench::Fail(state, f.problem);
        return nullptr;
    }
    g_figures.run = true;
    g_figures.number = f.defect->GetNumber();
    g_figures.entries = f.defect->GetReportedByCount();
    g_figures.events = f.defect->GetEventCount();
    return &f;
}

void BM_Save(benchmark::State& state) {
    Fixture* f = Ready(state);
    if (f == nullptr) return;
    for (auto _ : state) {
        for (int pass = 0; pass < Passes(); ++pass) {
            CDefectForm* form = f->OpenWindow();
            if (form == nullptr) return bench::Fail(state, "the window did not open");
            const std::string summary = "Saved by the window, edit " + std::to_string(++f->edits);
            form->SummaryEdit()->setText(QString::fromStdString(summary));
            QApplication::processEvents();
            StartInAFreshFileClockTick();
            const auto began = Clock::now();
            form->OnOK();
            const size_t rows = f->ReadFirstScreen();
            const double took = Seconds(began);
            const auto painting = Clock::now();
            QApplication::processEvents();
            const double painted = took + Seconds(painting);
            f->CloseWindows();
            if (f->defect->GetSummary() != summary) return bench::Fail(state, "the save failed");
            g_figures.screenRows = rows;
            KeepFastest(g_figures.save, took);
            KeepFastest(g_figures.savePainted, painted);
        }
    }
    state.SetIterationTime(g_figures.save);
}

void BM_SqliteSave(benchmark::State& state) {
    Fixture* f = Ready(state);
    if (f == nullptr) return;
    // One SQLite save: the transaction, then the first screen; its seconds, or negative.
    const auto save = [f]() -> double {
        const std::string summary = "Saved by SQLite, edit " + std::to_string(++f->edits);
        const auto began = Clock::now();
        bool ok = f->db.Exec("BEGIN IMMEDIATE");
        sqlite3_bind_text(f->update, 1, summary.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(f->update, 2, f->defect->Id());
        ok = ok && bench::StepAndReset(f->update) == SQLITE_DONE;
        sqlite3_bind_int64(f->log, 1, f->defect->Id());
        sqlite3_bind_int64(f->log, 2, f->edits);
        sqlite3_bind_text(f->log, 3, summary.c_str(), -1, SQLITE_TRANSIENT);
        ok = ok && bench::StepAndReset(f->log) == SQLITE_DONE;
        ok = ok && f->db.Exec("COMMIT");
        size_t rows = 0, seen = 0;
        while (sqlite3_step(f->screen) == SQLITE_ROW) {
            ++rows;
            seen += static_cast<size_t>(sqlite3_column_int64(f->screen, 0)) +
                    static_cast<size_t>(sqlite3_column_bytes(f->screen, 1));
        }
        benchmark::DoNotOptimize(seen);
        sqlite3_reset(f->screen);
        const double took = Seconds(began);
        g_figures.sqliteRows = rows;
        return ok ? took : -1;
    };
    for (auto _ : state) {
        for (int pass = 0; pass < Passes(); ++pass) {
            StartInAFreshFileClockTick();
            const double took = save();
            if (took < 0) return bench::Fail(state, "SQLite: " + f->db.Error());
            KeepFastest(g_figures.sqliteSave, took);
        }
        // Printed beside, not compared: the commits back to back, most sharing a tick.
        for (int pass = 0; pass < Passes(); ++pass) {
            const double took = save();
            if (took < 0) return bench::Fail(state, "SQLite: " + f->db.Error());
            KeepFastest(g_figures.sqliteBackToBack, took);
        }
    }
    state.SetIterationTime(g_figures.sqliteSave);
}

void BM_Open(benchmark::State& state) {
    Fixture* f = Ready(state);
    if (f == nullptr) return;
    for (auto _ : state) {
        for (int pass = 0; pass < Passes(); ++pass) {
            const auto began = Clock::now();
            CDefectForm* form = f->OpenWindow();
            if (form == nullptr) return bench::Fail(state, "the window did not open");
            // The event loop lays the window out and paints it, once, as a user sees it.
            QApplication::processEvents();
            const double took = Seconds(began);
            f->CloseWindows();
            KeepFastest(g_figures.open, took);
        }
    }
    state.SetIterationTime(g_figures.open);
}

void BM_WebLoadEditDefect(benchmark::State& state) {
    Fixture* f = Ready(state);
    if (f == nullptr) return;
    wire::LoadEditDefectRequest request;
    request.cookie = f->cookie;
    request.recordId = f->defect->Id();
    for (auto _ : state) {
        for (int pass = 0; pass < Passes(); ++pass) {
            const auto began = Clock::now();
            const bench::Bytes reply = bench::Send(request);
            const double took = Seconds(began);
            if (reply.empty() || reply[0] != 0) return bench::Fail(state, "LoadEditDefect failed");
            KeepFastest(g_figures.web, took);
        }
    }
    state.SetIterationTime(g_figures.web);
}

// Every custom control of a template becomes a plain widget: the floor has none of our classes.
platform::TemplateBuilder PlainBuilder(const platform::DialogTemplate& dialog) {
    platform::TemplateBuilder builder(dialog);
    for (const platform::DialogControl& control : dialog.controls) {
        if (control.kind != platform::ControlKind::Custom) continue;
        builder.SetFactory(control.id, [](const platform::DialogControl&, QWidget* parent) {
            return new QWidget(parent);
        });
    }
    return builder;
}

void BM_TemplateFloor(benchmark::State& state) {
    Fixture* f = Ready(state);
    if (f == nullptr) return;
    const platform::DialogTemplate* window = platform::FindDialogTemplate(kDefectTemplate);
    if (window == nullptr) return bench::Fail(state, "no template 275");
    for (auto _ : state) {
        for (int pass = 0; pass < Passes(); ++pass) {
            const auto began = Clock::now();
            auto host = std::make_unique<QWidget>();
            PlainBuilder(*window).Build(*host);
            for (int id : kPageTemplates) {
                const platform::DialogTemplate* page = platform::FindDialogTemplate(id);
                if (page == nullptr) return bench::Fail(state, "no page template");
                auto* pane = new QWidget(host.get());
                PlainBuilder(*page).Build(*pane);
                pane->move(8, 40);
                if (id != kPageTemplates[0]) pane->hide();
            }
            host->resize(host->sizeHint().expandedTo(host->size()));
            host->grab();
            const double took = Seconds(began);
            KeepFastest(g_figures.floor, took);
        }
    }
    state.SetIterationTime(g_figures.floor);
}

void PrintFigures() {
    const Figures& g = g_figures;
    if (!g.run) return;
    std::printf("\nDefect window, defect #%d (%u entries, %u events) of the defect list's "
                "project; load %s\n",
                g.number, g.entries, g.events, bench::LoadAverage().c_str());
    const auto row = [](const char* name, double seconds, double goal) {
        std::printf("  %-24s %9.2f ms < %.0f ms  %s\n", name, seconds * 1e3, goal * 1e3,
                    Verdict(seconds < goal));
    };
    row("save (OK, first screen)", g.save, kSaveGoalSeconds);
    std::printf("  %-24s %9.2f ms   (first screen %zu rows; back to back %.2f ms, not compared)\n",
                "SQLite (WAL) save", g.sqliteSave * 1e3, g.sqliteRows, g.sqliteBackToBack * 1e3);
    std::printf("  %-24s %9.2f ms   (first screen %zu rows, then painted)\n", "save, list painted",
                g.savePainted * 1e3, g.screenRows);
    row("open (built, painted)", g.open, kOpenGoalSeconds);
    std::printf("  %-24s %9.2f ms\n", "web LoadEditDefect", g.web * 1e3);
    std::printf("  %-24s %9.2f ms\n", "template floor", g.floor * 1e3);
    const double saveRatio = g.save / g.sqliteSave;
    const double openRatio = g.open / g.floor;
    std::printf("  save / SQLite          %6.2f <= %.1f  %s\n", saveRatio, kGoalRatio,
                Verdict(saveRatio <= kGoalRatio));
    std::printf("  open / template floor  %6.2f <= %.1f  %s\n", openRatio, kGoalRatio,
                Verdict(openRatio <= kGoalRatio));
}

}  // namespace

std::string defectwindowbench::Register() {
    for (auto* registered : {
             benchmark::RegisterBenchmark("DefectWindow/Save", BM_Save),
             benchmark::RegisterBenchmark("DefectWindow/SqliteSave", BM_SqliteSave),
             benchmark::RegisterBenchmark("DefectWindow/Open", BM_Open),
             benchmark::RegisterBenchmark("DefectWindow/WebLoadEditDefect", BM_WebLoadEditDefect),
             benchmark::RegisterBenchmark("DefectWindow/TemplateFloor", BM_TemplateFloor)}) {
        bench::Once(registered);
    }
    return "  and the defect window's save and opening against SQLite and a template's plain "
           "widgets\n";
}

void defectwindowbench::PrintSummary() { PrintFigures(); }

void defectwindowbench::Finish() { TheFixture().Close(); }

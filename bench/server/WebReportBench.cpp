// Reports on the web and release notes, each beside SQLite giving the same output, on a copy of
// the large project (bench/support/LargeProject.h: 100,000 defects, 2% marked deleted):
//
//   by type   RunReport (111) of a distribution of the defects by type over all the years,
//             served by HandleGatewayRequest in this process (ServeGatewayConnection over a
//             socket pair, the reply read whole) for a web user outside any group. SQLite: one
//             GROUP BY over the defects joined to the types, every row stepped.
//   list      RunReport of a defect list report (No., Summary, Status) of every live defect,
//             the reply read whole by a second thread. SQLite: the same HTML rows built with
//             printf over a table of the same cell texts, ordered by number, appended to one
//             string.
//   notes     WriteReleaseNotes of every release-notes event with notes, into a memory file.
//             SQLite: the events' versions and notes ordered by version COLLATE NOCASE (then
//             their order in the project), each note's line ends made CR LF in the query, the
//             headings and the text put together while stepping.
//
// Both sides run over the same values: SQLite in memory, copied from a kept file, indexed and
// analysed. Before any timing the outputs must agree (the counts of every type; the rows' bytes;
// the notes' bytes), else the run fails. Each side's figure is its fastest of several passes.
// Goals: by type under 300 ms and at most 1.5x SQLite; the list under 2 s and at most 1.5x, its
// reply under the gateway's 64 MiB String32 limit; the notes under 300 ms and at most 1.0x. A
// missed goal is reported, not failed.
//
// The project (made with the web defect list's seed) and its SQLite copy are made once per build
// folder and kept, with a note beside them; each run works on a fresh copy of the project, which
// it gives the two definitions, removed at its end.
//
// Environment:
//   KORRIN_BENCH_DIR   where the files go (default: this program's build folder).
//   KORRIN_BENCH_TINY  when set, 1,000 defects and one pass (the ctest smoke run).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/server/ServerBenches.h"
#include "bench/support/BenchSupport.h"
#include "bench/support/LargeProject.h"
#include "bench/support/ListReportHtml.h"
#include "bench/support/ServerBench.h"
#include "core/containers/FileStream.h"
#include "core/store/FileFormat.h"
#include "document/DBDoc.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ListItem.h"
#include "reports/model/DistributionReportRecord.h"
#include "reports/model/ListReportRecord.h"
#include "reports/model/ReportService.h"
#include "reports/model/ReportTable.h"
#include "reports/release/ReleaseNotes.h"
#include "wire/ByteStream.h"
#include "wire/ReportMessages.h"
#include "wire/WireProtocol.h"

#ifndef KORRIN_BENCH_BUILD_DIR
#define KORRIN_BENCH_BUILD_DIR "."
#endif

namespace {

using bench::Clock;
using bench::Fail;
using bench::KeepFastest;
using bench::Seconds;
using bench::Verdict;
using bench::Bytes;

// The web defect list's seed: the same project.
constexpr uint64_t kSeed = 0x4B6F7272696E3039ULL;
constexpr uint32_t kDefectCount = 100000;
constexpr uint32_t kTinyDefectCount = 1000;
// Raised whenever what the kept files hold changes.
constexpr int kFixtureVersion = 1;

constexpr int kPasses = 5;

constexpr double kByTypeGoalSeconds = 0.3;
constexpr double kByTypeGoalRatio = 1.5;
constexpr double kListGoalSeconds = 2.0;
constexpr double kListGoalRatio = 1.5;
constexpr double kNotesGoalSeconds = 0.3;
constexpr double kNotesGoalRatio = 1.0;

// The list report's fields: No., Summary, Status.
constexpr uint16_t kListFields[] = {1, 2, 6};
constexpr uint32_t kTypeList = FourCharCode("type");
constexpr const char* kNotePrefix = "- ";

uint32_t Defects() { return bench::Tiny() ? kTinyDefectCount : kDefectCount; }
int Passes() { return bench::Tiny() ? 1 : kPasses; }
std::string Folder() { return bench::BenchDir(KORRIN_BENCH_BUILD_DIR); }

// ---- The kept fixture --------------------------------------------------------------------------

constexpr const char* kSchema =
    "CREATE TABLE defects (id INTEGER PRIMARY KEY, deleted INTEGER NOT NULL, type INTEGER,"
    " found INTEGER);"
    "CREATE TABLE types (id INTEGER PRIMARY KEY, name TEXT NOT NULL);"
    "CREATE TABLE cells (n INTEGER PRIMARY KEY, c1 TEXT, c2 TEXT, c3 TEXT);"
    "CREATE TABLE notes (seq INTEGER PRIMARY KEY, version TEXT NOT NULL, notes TEXT NOT NULL);";

// The defects, the types, the list's cells of every live defect in table order (the list's own
// order, by number, which the check before timing confirms) and the release-notes events of the
// live defects in table and history order, as the project's own code loads them.
std::string CopyToSqlite(const std::string& projectPath, const std::string& sqlitePath) {
    bench::LargeProject project;
    std::string problem = project.Open(projectPath);
    if (!problem.empty()) return "LargeProject::Open: " + problem;
    bench::Sqlite db;
    if (!db.Create(sqlitePath, kSchema, bench::SqliteMode::kSingle)) {
        return "SQLite create: " + db.Error();
    }
    sqlite3_stmt* defect = db.Prepare("INSERT INTO defects VALUES (?,?,?,?)");
    sqlite3_stmt* type = db.Prepare("INSERT INTO types VALUES (?,?)");
    sqlite3_stmt* cell = db.Prepare("INSERT INTO cells VALUES (?,?,?,?)");
    sqlite3_stmt* note = db.Prepare("INSERT INTO notes VALUES (?,?,?)");
    if (defect == nullptr || type == nullptr || cell == nullptr || note == nullptr) {
        return "SQLite prepare: " + db.Error();
    }
    auto bindText = [](sqlite3_stmt* statement, int column, std::string_view text) {
        // An empty view may hold no pointer, which SQLite would take for NULL.
        sqlite3_bind_text(statement, column, text.empty() ? "" : text.data(),
                          static_cast<int>(text.size()), SQLITE_TRANSIENT);
    };
    CDefectTable& defects = project.Defects();
    int64_t row = 0;
    int64_t seq = 0;
    for (uint32_t i = 1; i <= defects.Count(); ++i) {
        auto* d = static_cast<CDefectRecord*>(defects.RecordAt(i));
        sqlite3_bind_int64(defect, 1, d->Id());
        sqlite3_bind_int64(defect, 2, d->IsDeleted() ? 1 : 0);
        sqlite3_bind_int64(defect, 3, d->GetType());
        sqlite3_bind_int64(defect, 4, d->GetDateFound());
        if (bench::StepAndReset(defect) != SQLITE_DONE) return "SQLite insert: " + db.Error();
        if (d->IsDeleted()) continue;
        sqlite3_bind_int64(cell, 1, ++row);
        for (int c = 0; c < 3; ++c) bindText(cell, c + 2, bench::ListCellText(d, kListFields[c]));
        if (bench::StepAndReset(cell) != SQLITE_DONE) return "SQLite insert: " + db.Error();
        for (uint32_t e = 1; e <= d->GetEventCount(); ++e) {
            const CDefectEvent* event = d->GetEvent(e);
            if (event == nullptr || event->GetType() != kEventReleaseNotes) continue;
            const auto* notes = static_cast<const CReleaseNotesEvent*>(event);
            sqlite3_bind_int64(note, 1, ++seq);
            bindText(note, 2, notes->GetVersion());
            bindText(note, 3, notes->GetNotes()->View());
            if (bench::StepAndReset(note) != SQLITE_DONE) return "SQLite insert: " + db.Error();
        }
    }
    CListItemTable* types = project.List(kTypeList);
    for (uint32_t i = 1; types != nullptr && i <= types->Count(); ++i) {
        CRecord* item = types->RecordAt(i);
        std::string name;
        item->GetName(name);
        sqlite3_bind_int64(type, 1, item->Id());
        bindText(type, 2, name);
        if (bench::StepAndReset(type) != SQLITE_DONE) return "SQLite insert: " + db.Error();
    }
    if (!db.Exec("COMMIT")) return "SQLite commit: " + db.Error();
    return {};
}

// ---- The fixture -------------------------------------------------------------------------------

struct Fixture {
    bench::KeptProject kept;
    bench::WorkingCopies copies;
    CReportService reports;
    bench::InProcessServer server;
    bench::Sqlite sqlite;
    uint32_t cookie = 0;
    uint32_t byTypeId = 0;
    uint32_t listId = 0;
    size_t notesEvents = 0;
    size_t listRows = 0;

    std::string Prepare() {
        const bench::KeptProject::Recipe recipe{
            kFixtureVersion, kSeed, [this] { return CopyToSqlite(kept.path, kept.sqlitePath); }};
        std::string problem = kept.Prepare(Folder(), "bench_webreport", Defects(), recipe);
        if (!problem.empty()) return problem;
        problem = copies.Make(kept);
        if (!problem.empty()) return problem;
        return CopyIntoMemory();
    }

    // The server in this process on the working copy, the web user logged in; the definitions
    // are stored at the first opening. Each case has the server open while it runs only: the
    // bulk tools' server, open for the whole run, is the process's again between them.
    std::string OpenServer() {
        std::string problem = server.Open(copies.path, &reports);
        if (!problem.empty()) return problem;
        if (byTypeId == 0) {
            problem = AddDefinitions();
            if (!problem.empty()) return problem;
        }
        const std::optional<uint32_t> login = server.Login(bench::LargeProjectWebLogin(1));
        if (!login) return "the web user could not log in";
        cookie = *login;
        return {};
    }

    // The two definitions the web runs, stored in the working copy as the program stores them.
    std::string AddDefinitions() {
        CDBDoc& document = *server.Document();
        auto* table = dynamic_cast<CReportTable*>(document.GetTable(CReportRecord::kTableCode));
        if (table == nullptr) return "the project has no report table";
        auto byType = std::make_unique<CDistributionReportRecord>(&document);
        byType->SetReportOn(2);
        byType->SetChoices(1, 2, 1);
        byType->SetName("By type");
        byType->SetTitle("Defects by type");
        auto list = std::make_unique<CListReportRecord>(&document);
        list->SetFields({kListFields[0], kListFields[1], kListFields[2]});
        list->SetName("Every defect");
        list->SetTitle("Every defect");
        for (CReportRecord* report : {static_cast<CReportRecord*>(byType.get()),
                                      static_cast<CReportRecord*>(list.get())}) {
            if (table->AddRecord(report) != dbNoError) return "a definition could not be stored";
        }
        byTypeId = byType.release()->Id();
        listId = list.release()->Id();
        return {};
    }

    // The kept SQLite file copied into memory, indexed and analysed.
    std::string CopyIntoMemory() {
        if (!sqlite.CopyIntoMemory(
                kept.sqlitePath,
                {"CREATE TABLE defects AS SELECT * FROM kept.defects",
                 "CREATE TABLE types (id INTEGER PRIMARY KEY, name TEXT)",
                 "INSERT INTO types SELECT * FROM kept.types",
                 "CREATE TABLE cells (n INTEGER PRIMARY KEY, c1 TEXT, c2 TEXT, c3 TEXT)",
                 "INSERT INTO cells SELECT * FROM kept.cells",
                 "CREATE TABLE notes (seq INTEGER PRIMARY KEY, version TEXT, notes TEXT)",
                 "INSERT INTO notes SELECT * FROM kept.notes"},
                {"CREATE INDEX defects_type ON defects (deleted, type, found)",
                 "CREATE INDEX notes_version ON notes (version COLLATE NOCASE, seq)"})) {
            return "SQLite copy: " + sqlite.Error();
        }
        return {};
    }

    void End() {
        server.Close();
        copies.Remove();
    }
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

std::string g_setupProblem;

// Opens the server for one case and closes it when the case ends.
class ServerScope {
public:
    explicit ServerScope(Fixture& fixture) : fixture_(fixture), problem_(fixture.OpenServer()) {}
    ~ServerScope() { fixture_.server.Close(); }
    ServerScope(const ServerScope&) = delete;
    ServerScope& operator=(const ServerScope&) = delete;
    const std::string& Problem() const { return problem_; }

private:
    Fixture& fixture_;
    std::string problem_;
};

// ---- Our side ----------------------------------------------------------------------------------

// RunReport of one definition for the web user: the reply's HTML; nullopt, with the problem,
// when the reply is not a whole status-0 RunReport reply.
std::optional<std::string> RunReport(uint32_t cookie, uint32_t id, std::string& problem) {
    wire::ByteSink sink;
    wire::WriteRequest(sink, wire::RunReportRequest{cookie, {id}});
    const Bytes reply = bench::ExchangeLarge(sink.Bytes());
    wire::ByteSource in(reply);
    uint8_t status = 0xFF;
    wire::RunReportReply decoded;
    if (!in.ReadU8(status) || status != 0 || !decoded.Decode(in) || in.Remaining() != 0) {
        problem = "RunReport answered " + std::to_string(reply.size()) + " bytes, status " +
                  std::to_string(status);
        return std::nullopt;
    }
    return std::move(decoded.html);
}

std::string Notes(CDBDoc& document) {
    ReleaseNotesOptions options;
    options.notePrefix = kNotePrefix;
    CMemoryFile file;
    WriteReleaseNotes(document, options, file, 0);
    return std::string(reinterpret_cast<const char*>(file.GetData()),
                       static_cast<size_t>(file.GetLength()));
}

// The rows of a written distribution by one field: each row's name and count, "Totals" left
// out, rows of 0 too (SQLite's GROUP BY has none), in name order.
std::vector<std::pair<std::string, int64_t>> CountsOf(const std::string& html) {
    constexpr std::string_view kName = "<TD ALIGN=LEFT>";
    constexpr std::string_view kCount = "</TD><TD>&nbsp;</TD><TD ALIGN=RIGHT>";
    std::vector<std::pair<std::string, int64_t>> counts;
    const size_t caption = html.find("<TR BGCOLOR=#CCCCFF>");
    size_t at = caption == std::string::npos ? html.size() : html.find("</TR>\n", caption);
    while (at != std::string::npos && (at = html.find(kName, at)) != std::string::npos) {
        const size_t nameEnd = html.find(kCount, at);
        if (nameEnd == std::string::npos) break;
        std::string name = html.substr(at + kName.size(), nameEnd - at - kName.size());
        const size_t count = nameEnd + kCount.size();
        at = html.find("</TD>", count);
        if (at == std::string::npos || name == "Totals") break;
        const int64_t n = std::stoll(html.substr(count, at - count));
        if (n != 0) counts.emplace_back(std::move(name), n);
    }
    std::sort(counts.begin(), counts.end());
    return counts;
}

// ---- SQLite's side -----------------------------------------------------------------------------

struct SqliteSide {
    sqlite3_stmt* byType = nullptr;
    sqlite3_stmt* rows = nullptr;
    sqlite3_stmt* notes = nullptr;

    std::string Prepare(bench::Sqlite& db) {
        byType = db.Prepare(
            "SELECT COALESCE(t.name, 'Unknown'), COUNT(*) FROM defects d LEFT JOIN types t"
            " ON t.id = d.type WHERE d.deleted = 0 AND d.found <> 4294967295 GROUP BY d.type");
        std::string format = "<TR BGCOLOR=#%s>";
        std::string arguments = "CASE n % 2 WHEN 1 THEN 'EEEEEE' ELSE 'FFFFFF' END";
        for (int c = 1; c <= 3; ++c) {
            format += "<TD ALIGN=LEFT VALIGN=TOP>%s</TD><TD>&nbsp;</TD>";
            arguments += ", " + bench::ListCellSql("c" + std::to_string(c));
        }
        format += "</TR>";
        rows = db.Prepare(("SELECT printf('" + format + "' || char(10), " + arguments +
                           ") FROM cells ORDER BY n").c_str());
        // A note ends in exactly one CR LF: its CRs made CR LF, one added unless it ends so.
        notes = db.Prepare(
            "SELECT version, CASE WHEN substr(t, -2) = char(13, 10) THEN t"
            " ELSE t || char(13, 10) END FROM (SELECT seq, version,"
            " replace(replace(replace(notes, char(13, 10), char(13)), char(10), char(13)),"
            " char(13), char(13, 10)) AS t FROM notes WHERE notes <> '')"
            " ORDER BY version COLLATE NOCASE, seq");
        if (byType == nullptr || rows == nullptr || notes == nullptr) {
            return "SQLite prepare: " + db.Error();
        }
        return {};
    }

    std::vector<std::pair<std::string, int64_t>> ByType() const {
        std::vector<std::pair<std::string, int64_t>> counts;
        while (sqlite3_step(byType) == SQLITE_ROW) {
            counts.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(byType, 0)),
                                sqlite3_column_int64(byType, 1));
        }
        sqlite3_reset(byType);
        std::sort(counts.begin(), counts.end());
        return counts;
    }

    std::string Rows() const {
        std::string out;
        while (sqlite3_step(rows) == SQLITE_ROW) {
            out.append(reinterpret_cast<const char*>(sqlite3_column_text(rows, 0)),
                       static_cast<size_t>(sqlite3_column_bytes(rows, 0)));
        }
        sqlite3_reset(rows);
        return out;
    }

    static bool SameNoCase(std::string_view a, std::string_view b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
            return lower(x) == lower(y);
        });
    }

    static void Heading(std::string& out, std::string_view version) {
        out += "version ";
        out += version;
        out += "\r\n--------------\r\n";
    }

    std::string Notes() const {
        std::string out;
        std::string current;
        bool first = true;
        while (sqlite3_step(notes) == SQLITE_ROW) {
            const std::string_view version(reinterpret_cast<const char*>(sqlite3_column_text(notes, 0)),
                                           static_cast<size_t>(sqlite3_column_bytes(notes, 0)));
            if (first) {
                first = false;
                current.assign(version);
                if (!current.empty()) Heading(out, current);
            } else if (!SameNoCase(version, current)) {
                current.assign(version);
                out += "\r\n";
                Heading(out, current.empty() ? std::string_view("?.?.?") : std::string_view(current));
            }
            out += kNotePrefix;
            out.append(reinterpret_cast<const char*>(sqlite3_column_text(notes, 1)),
                       static_cast<size_t>(sqlite3_column_bytes(notes, 1)));
        }
        sqlite3_reset(notes);
        return out;
    }
};

SqliteSide g_sqlite;

// ---- Cases -------------------------------------------------------------------------------------

struct Result {
    bool run = false;
    double ours = -1;
    double sqlite = -1;
    size_t outputBytes = 0;  // ours
};

enum CaseIndex { kByType, kList, kNotes, kCaseCount };
constexpr const char* kCaseNames[kCaseCount] = {"by type", "list", "notes"};
Result g_results[kCaseCount];


// Runs ours, then theirs, Passes() times, keeping each side's fastest time.
template <typename Ours, typename Theirs>
void TimeBothSides(Result& result, const Ours& ours, const Theirs& theirs) {
    for (int n = 0; n < Passes(); ++n) {
        auto began = Clock::now();
        auto mine = ours();
        KeepFastest(result.ours, Seconds(began));
        began = Clock::now();
        auto other = theirs();
        KeepFastest(result.sqlite, Seconds(began));
        benchmark::DoNotOptimize(mine);
        benchmark::DoNotOptimize(other);
    }
}

// One case: with the server open for it, agree checks our output against SQLite's (a problem,
// or an empty text; it fills the result's output bytes), then both sides are timed.
template <typename Agree, typename Ours, typename Theirs>
void RunCase(benchmark::State& state, CaseIndex index, const Agree& agree, const Ours& ours,
             const Theirs& theirs) {
    for (auto _ : state) {
        if (!g_setupProblem.empty()) return Fail(state, g_setupProblem);
        const ServerScope scope(TheFixture());
        if (!scope.Problem().empty()) return Fail(state, scope.Problem());
        Result result;
        const std::string problem = agree(result);
        if (!problem.empty()) return Fail(state, problem);
        TimeBothSides(result, ours, theirs);
        result.run = true;
        g_results[index] = result;
        state.SetIterationTime(result.ours);
        state.counters["sqlite_ms"] = result.sqlite * 1e3;
        state.counters["ratio"] = result.ours / result.sqlite;
    }
}

// Where our output and SQLite's part, named by what; an empty text when they agree.
std::string Differs(const char* what, const std::string& ours, const std::string& theirs) {
    if (ours == theirs) return {};
    return std::string(what) + " differ from SQLite's: " + bench::OutputDifference(ours, theirs);
}

void BM_WebReportByType(benchmark::State& state) {
    Fixture& f = TheFixture();
    std::string problem;
    RunCase(
        state, kByType,
        [&](Result& result) -> std::string {
            const std::optional<std::string> html = RunReport(f.cookie, f.byTypeId, problem);
            if (!html) return problem;
            const auto ours = CountsOf(*html);
            if (ours.empty()) return "the distribution wrote no counts";
            if (ours != g_sqlite.ByType()) return "the counts by type differ from SQLite's";
            result.outputBytes = html->size();
            return {};
        },
        [&] { return RunReport(f.cookie, f.byTypeId, problem); }, [] { return g_sqlite.ByType(); });
}

void BM_WebReportList(benchmark::State& state) {
    Fixture& f = TheFixture();
    std::string problem;
    RunCase(
        state, kList,
        [&](Result& result) -> std::string {
            const std::optional<std::string> html = RunReport(f.cookie, f.listId, problem);
            if (!html) return problem;
            const std::string ours = bench::ListReportRows(*html);
            if (ours.empty()) return "the list report wrote no rows";
            f.listRows = static_cast<size_t>(std::count(ours.begin(), ours.end(), '\n'));
            result.outputBytes = html->size();
            return Differs("the list's rows", ours, g_sqlite.Rows());
        },
        [&] { return RunReport(f.cookie, f.listId, problem); }, [] { return g_sqlite.Rows(); });
}

void BM_ReleaseNotes(benchmark::State& state) {
    Fixture& f = TheFixture();
    RunCase(
        state, kNotes,
        [&](Result& result) -> std::string {
            const std::string ours = Notes(*f.server.Document());
            if (ours.empty()) return "the release notes are empty";
            f.notesEvents = static_cast<size_t>(std::count(ours.begin(), ours.end(), '\n'));
            result.outputBytes = ours.size();
            return Differs("the release notes", ours, g_sqlite.Notes());
        },
        [&] { return Notes(*f.server.Document()); }, [] { return g_sqlite.Notes(); });
}

}  // namespace

namespace serverbench {

std::string RegisterWebReportBench() {
    Fixture& f = TheFixture();
    g_setupProblem = f.Prepare();
    if (g_setupProblem.empty()) g_setupProblem = g_sqlite.Prepare(f.sqlite);
    bench::Once(benchmark::RegisterBenchmark("BM_WebReportByType", BM_WebReportByType));
    bench::Once(benchmark::RegisterBenchmark("BM_WebReportList", BM_WebReportList));
    bench::Once(benchmark::RegisterBenchmark("BM_ReleaseNotes", BM_ReleaseNotes));
    if (!g_setupProblem.empty()) return "  web reports: setup failed: " + g_setupProblem + "\n";
    char line[256];
    std::snprintf(line, sizeof line,
                  "  web reports: %u defects (%s%s), SQLite in memory; passes %d\n", Defects(),
                  f.kept.reused ? "kept project reused" : "project made now",
                  f.kept.fileSystem.empty() ? "" : ("; " + f.kept.fileSystem).c_str(), Passes());
    return line;
}

void PrintWebReportSummary() {
    const Fixture& f = TheFixture();
    std::printf("\nSummary of the web reports and release notes (%u defects; %zu list rows; %zu "
                "lines of notes; file system %s; CPU %s; load %s)\n",
                Defects(), f.listRows, f.notesEvents, f.kept.fileSystem.c_str(),
                bench::CpuName().c_str(), bench::LoadAverage().c_str());
    std::printf("  %-8s %10s %10s %7s %12s\n", "case", "ours ms", "SQLite ms", "ratio", "our bytes");
    for (int i = 0; i < kCaseCount; ++i) {
        const Result& r = g_results[i];
        if (!r.run) {
            std::printf("  %-8s %10s\n", kCaseNames[i], "(not run)");
            continue;
        }
        std::printf("  %-8s %10.1f %10.1f %7.2f %12zu\n", kCaseNames[i], r.ours * 1e3,
                    r.sqlite * 1e3, r.ours / r.sqlite, r.outputBytes);
    }
    std::printf("Goals\n");
    const double seconds[kCaseCount] = {kByTypeGoalSeconds, kListGoalSeconds, kNotesGoalSeconds};
    const double ratios[kCaseCount] = {kByTypeGoalRatio, kListGoalRatio, kNotesGoalRatio};
    for (int i = 0; i < kCaseCount; ++i) {
        const Result& r = g_results[i];
        if (!r.run) continue;
        std::printf("  %-8s %.0f ms < %.0f ms  %s; ratio %.2f <= %.1f  %s\n", kCaseNames[i],
                    r.ours * 1e3, seconds[i] * 1e3, Verdict(r.ours < seconds[i]), r.ours / r.sqlite,
                    ratios[i], Verdict(r.ours / r.sqlite <= ratios[i]));
    }
    if (g_results[kList].run) {
        const size_t bytes = g_results[kList].outputBytes;
        std::printf("  list     reply %.1f MiB < %.0f MiB  %s\n", double(bytes) / (1 << 20),
                    double(wire::kReportHtmlLimit) / (1 << 20),
                    Verdict(bytes < wire::kReportHtmlLimit));
    }
}

void EndWebReportBench() { TheFixture().End(); }

}  // namespace serverbench

// bench_text: the delimited text import and export against their floors and the sqlite3 shell.
//   import  a 100,000-line comma file with a heading (summary, a three-line quoted description,
//           type, priority, product, found by as "Last, First", date found, version found,
//           assigned to, a comment) into a new project, beside the parse floor (read, split,
//           trim and strip every field) and the sqlite3 shell's ".import --csv" of the same file
//           into a table of text columns. Goals on a disk: under 5 s, within 4x SQLite's.
//   export  ExportRecords of those defects, the same ten fields, comma, headings, beside the
//           write floor (the same bytes from memory) and the sqlite3 shell's ".mode csv" export
//           of its table. Goals: under 1 s, within 2x SQLite's.
//   status  100,000 exported defects (every column, headings, histories cycling through every
//           order of one to four workflow steps) imported into a new project with the numbers
//           read, the columns arranged by the heading line, beside the same file without its
//           Status column. Goal: the status costs at most 10 %.
//   history one line updating a defect whose history holds 1,000 events (Defect Number read), each
//           of several lines imported into a fresh copy, the least of five imports: a "Closed"
//           line, and lines whose values rule their status out or give their events no day, which
//           search the sequences their days allow. Goal: the worst line within 3x the "Closed" line.
// The file is made once per build folder from a fixed seed and kept; the projects and exports go
// to KORRIN_BENCH_DIR, whose file system is printed (tmpfs hides the syncs). The syncs of the
// import and its exclusive-access runs are counted through the platform's write hook.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/BenchSupport.h"
#include "core/containers/Dates.h"
#include "document/DBDoc.h"
#include "exchange/text/BufferedFile.h"
#include "exchange/text/DelimitedImport.h"
#include "exchange/text/DelimitedLine.h"
#include "exchange/text/ExportSettings.h"
#include "exchange/text/HeadingLine.h"
#include "exchange/text/ImportSettings.h"
#include "exchange/text/TextExport.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"

namespace {

using bench::Clock;
using bench::Fail;
using bench::Seconds;
using bench::Verdict;

constexpr double kImportGoalSeconds = 5.0;
constexpr double kImportGoalRatio = 4.0;
constexpr double kExportGoalSeconds = 1.0;
constexpr double kExportGoalRatio = 2.0;
constexpr double kStatusGoalRatio = 1.10;
constexpr double kWorstLineGoalRatio = 3.0;
constexpr int kLongHistory = 1000;
// The import map and the export rows: the file's ten columns.
constexpr int32_t kColumns[] = {2, 200, 4, 5, 3, 9, 8, 12, 15, 205};

int Lines() { return bench::Tiny() ? 200 : 100000; }

struct Results {
    double importSeconds = -1, parseSeconds = -1, sqliteImportSeconds = -1;
    double exportSeconds = -1, writeSeconds = -1, sqliteExportSeconds = -1;
    double withStatusSeconds = -1, withoutStatusSeconds = -1;
    double closedLineSeconds = -1, worstLineSeconds = -1;
    std::string worstLine;
    uint64_t syncs = 0;
    uint32_t runs = 0;
    uint32_t imported = 0;
    std::string fileSystem;
} g_results;

std::string Dir() { return bench::BenchDir("."); }
std::string Project() { return Dir() + "/bench_text.knr"; }
std::string Database() { return Dir() + "/bench_text.sqlite"; }
std::string Exported() { return Dir() + "/bench_text_export.csv"; }

struct Random {
    uint32_t state = 2463534242u;
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    std::string Text(size_t length) {
        static const char* kWords[] = {"list", "crash", "sort", "window", "refresh", "button", "page", "field", "save", "load"};
        std::string out;
        while (out.size() < length) out += std::string(kWords[Next() % 10]) + " ";
        out.resize(length);
        return out;
    }
};

// The fixture file, made once per build folder.
std::string Fixture() {
    const std::string path = std::string(KORRIN_BENCH_BUILD_DIR) + "/text_fixture_" + std::to_string(Lines()) + ".csv";
    if (platform::FileExists(path)) return path;
    Random random;
    std::vector<std::string> people, developers;
    for (int i = 0; i < 50; ++i) people.push_back("\"Last" + std::to_string(i) + ", First" + std::to_string(i) + "\"");
    for (int i = 0; i < 20; ++i) developers.push_back("Dev" + std::to_string(i) + " Coder");
    std::string text = "Summary,Description,Type,Priority,Product,Found by,Date Found,Version Found,Assigned To,Comments\r\n";
    for (int line = 0; line < Lines(); ++line) {
        text += random.Text(60) + ",\"" + random.Text(130) + "\r\n" + random.Text(130) + "\r\n" + random.Text(136) + "\",";
        text += "Type" + std::to_string(random.Next() % 5) + ",Priority" + std::to_string(random.Next() % 5) + ",Product" +
                std::to_string(random.Next() % 5) + ",";
        text += people[random.Next() % 50] + ",";
        char date[16];
        std::snprintf(date, sizeof date, "%02u/%02u/2024", random.Next() % 12 + 1, random.Next() % 28 + 1);
        text += std::string(date) + ",1." + std::to_string(random.Next() % 10) + ",";
        text += developers[random.Next() % 20] + "," + random.Text(100) + "\r\n";
    }
    const std::string temporary = path + ".new";
    platform::File file = platform::File::Open(temporary, platform::OpenMode::CreateOrReplace);
    file.WriteAt(0, text.data(), text.size());
    file.Close();
    platform::RenameFile(temporary, path);
    return path;
}

std::vector<FieldMapEntry> Rows() {
    std::vector<FieldMapEntry> rows;
    for (int32_t code : kColumns) rows.push_back(MakeFieldMapEntry(FourCharCode("dfct"), code, true, "f"));
    return rows;
}

double RunShell(const std::string& command) {
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) return -1;
    return Seconds(start);
}

void BM_Import(benchmark::State& state) {
    for (auto _ : state) {
        const std::string fixture = Fixture();
        g_results.fileSystem = bench::FileSystemName(Dir());
        if (platform::FileExists(Project())) platform::RemoveFile(Project());
        CDBDoc document(platform::SystemClock());
        if (!document.CreateProject(Project(), 0)) return Fail(state, "the project was not made");
        const auto rows = Rows();
        uint64_t syncs = 0;
        const std::string project = document.GetPathName();
        platform::SetWriteHook([&](const platform::WriteHookCall& call) {
            if (call.isSync && call.path == project) ++syncs;
            return platform::WriteHookDecision{};
        });
        const auto start = Clock::now();
        const ImportResult result =
            ImportDelimitedFile(document, fixture, rows.data(), rows.size(), ',', '\r', Lines() + 1, true, true);
        g_results.importSeconds = Seconds(start);
        platform::SetWriteHook(nullptr);
        g_results.syncs = syncs;
        g_results.runs = result.runs;
        g_results.imported = result.added;
        if (result.added != uint32_t(Lines())) {
            return Fail(state, std::to_string(result.added) + " defects imported of " + std::to_string(Lines()));
        }
        state.SetIterationTime(g_results.importSeconds);

        // The export of the same defects while the project is open.
        ExportRequest request;
        request.document = &document;
        request.path = Exported();
        request.tableCode = FourCharCode("dfct");
        request.rows = rows;
        request.fieldDelimiter = ',';
        request.headings = true;
        const auto exportStart = Clock::now();
        const uint32_t written = ExportRecords(request);
        g_results.exportSeconds = Seconds(exportStart);
        if (written != uint32_t(Lines())) return Fail(state, "the export wrote " + std::to_string(written));
        document.Close();
    }
}

// The export with every column and the same file without its Status column, made once per build
// folder from a project of defects whose histories cycle through every order of one to four steps:
// assign, fix, verification passed and failed, close, close with notes, re-open.
std::string StatusProject() { return Dir() + "/bench_text_status.knr"; }
std::string WithStatus() {
    return std::string(KORRIN_BENCH_BUILD_DIR) + "/text_status_" + std::to_string(Lines()) + ".csv";
}
std::string WithoutStatus() {
    return std::string(KORRIN_BENCH_BUILD_DIR) + "/text_nostatus_" + std::to_string(Lines()) + ".csv";
}
std::string StatusImport() { return Dir() + "/bench_text_status_import.knr"; }

bool MakeStatusFiles() {
    if (platform::FileExists(WithStatus()) && platform::FileExists(WithoutStatus())) return true;
    if (platform::FileExists(StatusProject())) platform::RemoveFile(StatusProject());
    CDBDoc document(platform::SystemClock());
    if (!document.CreateProject(StatusProject(), 0)) return false;
    uint32_t people[3] = {};
    const char* names[3] = {"Lee", "Ann", "Bo"};
    for (int i = 0; i < 3; ++i) {
        auto person = std::make_unique<CUserRecord>(&document);
        person->SetFirstName(names[i]);
        if (document.Users().AddRecord(person.get()) != dbNoError) return false;
        people[i] = person.release()->Id();
    }
    const uint32_t firstDay = DateToSeconds(2024, 3, 1, 0, 0, 0);
    std::vector<std::string> histories;
    for (size_t length = 1, count = 7; length <= 4; ++length, count *= 7) {
        for (size_t index = 0; index < count; ++index) {
            std::string steps;
            for (size_t i = 0, rest = index; i < length; ++i, rest /= 7) steps += "AFPXCNR"[rest % 7];
            histories.push_back(steps);
        }
    }
    Random random;
    for (int n = 1; n <= Lines(); ++n) {
        auto defect = std::make_unique<CDefectRecord>(&document);
        defect->SetNumber(n);
        defect->SetSummary(random.Text(60));
        defect->SetDateEntered(firstDay);
        auto entry = std::make_unique<CReportedByEntry>(&document);
        entry->SetDescription(random.Text(130).c_str());
        entry->SetDateFound(firstDay);
        defect->AddReportedByEntry(std::move(entry));
        defect->UpdateFoundBySummary();
        const std::string& steps = histories[size_t(n - 1) % histories.size()];
        for (size_t i = 0; i < steps.size(); ++i) {
            const uint32_t day = firstDay + uint32_t(i + 1) * 86400;
            switch (steps[i]) {
                case 'A': defect->AddEvent(std::make_unique<CAssignEvent>(people[0], day)); break;
                case 'F':
                    defect->AddEvent(std::make_unique<CFixEvent>(people[1], day, "Fixed", kHoursNotGiven, 0, 0, 0, "2.1"));
                    break;
                case 'P': defect->AddEvent(std::make_unique<CVerifyEvent>(people[2], day, nullptr, kVerifyPassed)); break;
                case 'X': defect->AddEvent(std::make_unique<CVerifyEvent>(people[2], day, nullptr, kVerifyFailed)); break;
                case 'C': defect->AddEvent(std::make_unique<CCloseEvent>(people[2], day, nullptr, 0)); break;
                case 'N': defect->AddEvent(std::make_unique<CCloseEvent>(people[2], day, "Closed", 0)); break;
                case 'R': defect->AddEvent(std::make_unique<CReopenEvent>(people[2], day)); break;
            }
        }
        if (document.Defects().AddRecord(defect.get()) != dbNoError) return false;
        defect.release();
    }
    ExportRequest request;
    request.document = &document;
    request.tableCode = FourCharCode("dfct");
    request.fieldDelimiter = ',';
    request.headings = true;
    request.rows = ExportRowsOfTable(document.Defects());
    request.path = WithStatus();
    if (ExportRecords(request) != uint32_t(Lines())) return false;
    std::erase_if(request.rows, [](const FieldMapEntry& row) { return row.fieldCode == 6; });
    request.path = WithoutStatus();
    if (ExportRecords(request) != uint32_t(Lines())) return false;
    document.Close();
    platform::RemoveFile(StatusProject());
    return true;
}

// The file imported into a new project as a user imports an export: the first record ignored,
// the columns arranged by it, the numbers read. Seconds, or -1 when it failed.
double ImportExport(const std::string& path) {
    g_results.fileSystem = bench::FileSystemName(Dir());
    if (platform::FileExists(StatusImport())) platform::RemoveFile(StatusImport());
    CDBDoc document(platform::SystemClock());
    if (!document.CreateProject(StatusImport(), 0)) return -1;
    ImportSettings settings;
    settings.fieldDelimiter = ',';
    std::vector<std::string> headings;
    std::array<FieldMapEntry, kImportMapRows> map = InitialImportMap();
    for (FieldMapEntry& row : map) {
        if (row.fieldCode == 1) row.enabled = 1;
    }
    if (!ReadFirstLineValues(path, settings, headings) ||
        !ArrangeMapByHeadings(document.Defects(), headings, map)) {
        return -1;
    }
    const auto start = Clock::now();
    const ImportResult result =
        ImportDelimitedFile(document, path, map.data(), map.size(), ',', '\r', Lines() + 1, true, true);
    const double seconds = Seconds(start);
    document.Close();
    platform::RemoveFile(StatusImport());
    return result.added == uint32_t(Lines()) ? seconds : -1;
}

void BM_ImportWithStatus(benchmark::State& state) {
    for (auto _ : state) {
        if (!MakeStatusFiles()) return Fail(state, "the exports were not made");
        g_results.withStatusSeconds = ImportExport(WithStatus());
        if (g_results.withStatusSeconds < 0) return Fail(state, "the import failed");
        state.SetIterationTime(g_results.withStatusSeconds);
    }
}

void BM_ImportWithoutStatus(benchmark::State& state) {
    for (auto _ : state) {
        if (!MakeStatusFiles()) return Fail(state, "the exports were not made");
        g_results.withoutStatusSeconds = ImportExport(WithoutStatus());
        if (g_results.withoutStatusSeconds < 0) return Fail(state, "the import failed");
        state.SetIterationTime(g_results.withoutStatusSeconds);
    }
}

// A project of one defect, number 1, whose history holds kLongHistory events, a day each from
// 2020 on, cycling through assign, fix, verification passed and failed, close, close with notes
// and re-open; then one line updating it, imported as an export is (the first record ignored, the
// columns arranged by it, the numbers read). Seconds of the import, or -1 when it failed.
double ImportLineIntoLongHistory(const std::string& headings, const std::string& line) {
    const std::string project = Dir() + "/bench_text_history.knr";
    const std::string path = Dir() + "/bench_text_history.csv";
    if (platform::FileExists(project)) platform::RemoveFile(project);
    CDBDoc document(platform::SystemClock());
    if (!document.CreateProject(project, 0)) return -1;
    uint32_t people[3] = {};
    const char* names[3] = {"Lee", "Ann", "Bo"};
    for (int i = 0; i < 3; ++i) {
        auto person = std::make_unique<CUserRecord>(&document);
        person->SetFirstName(names[i]);
        if (document.Users().AddRecord(person.get()) != dbNoError) return -1;
        people[i] = person.release()->Id();
    }
    const uint32_t firstDay = DateToSeconds(2020, 1, 1, 0, 0, 0);
    auto defect = std::make_unique<CDefectRecord>(&document);
    defect->SetNumber(1);
    defect->SetSummary("A long history");
    std::vector<std::unique_ptr<CDefectEvent>> events;
    for (int i = 0; i < kLongHistory; ++i) {
        const uint32_t day = firstDay + uint32_t(i) * 86400;
        switch (i % 7) {
            case 0: events.push_back(std::make_unique<CAssignEvent>(people[0], day)); break;
            case 1: events.push_back(std::make_unique<CFixEvent>(people[1], day, "Fixed", kHoursNotGiven, 0, 0, 0, "2.1")); break;
            case 2: events.push_back(std::make_unique<CVerifyEvent>(people[2], day, nullptr, kVerifyPassed)); break;
            case 3: events.push_back(std::make_unique<CVerifyEvent>(people[2], day, nullptr, kVerifyFailed)); break;
            case 4: events.push_back(std::make_unique<CCloseEvent>(people[2], day, nullptr, 0)); break;
            case 5: events.push_back(std::make_unique<CCloseEvent>(people[2], day, "Closed", 0)); break;
            default: events.push_back(std::make_unique<CReopenEvent>(people[2], day)); break;
        }
    }
    defect->SetEvents(std::move(events));
    if (document.Defects().AddRecord(defect.get()) != dbNoError) return -1;
    defect.release();
    platform::File file = platform::File::Open(path, platform::OpenMode::CreateOrReplace);
    const std::string text = headings + "\r\n" + line + "\r\n";
    file.WriteAt(0, text.data(), text.size());
    file.Close();
    ImportSettings settings;
    settings.fieldDelimiter = ',';
    std::vector<std::string> columns;
    std::array<FieldMapEntry, kImportMapRows> map = InitialImportMap();
    for (FieldMapEntry& row : map) {
        if (row.fieldCode == 1) row.enabled = 1;
    }
    if (!ReadFirstLineValues(path, settings, columns) || !ArrangeMapByHeadings(document.Defects(), columns, map)) {
        return -1;
    }
    const auto start = Clock::now();
    const ImportResult result = ImportDelimitedFile(document, path, map.data(), map.size(), ',', '\r', 2, true, true);
    const double seconds = Seconds(start);
    document.Close();
    platform::RemoveFile(project);
    platform::RemoveFile(path);
    return result.updated == 1 ? seconds : -1;
}

void BM_LineIntoLongHistory(benchmark::State& state) {
    const std::string headings =
        "No.,Status,Assigned To,Date Assigned,Fixed By,Date Fixed,Version Fixed,Resolution,Verified By,Date Verified,"
        "Closed By,Date Closed,Close Resolution,Comments,Date Commented,Comment By";
    // The "Closed" line, then lines that search: a re-opening ruled out by undated fixer,
    // verifier and closer beside an assignment; the same with days of the history's; a pass
    // whose closer is not its verifier; an Open line whose values rule it out; a fix the status
    // names with a later close.
    const std::vector<std::pair<std::string, std::string>> lines = {
        {"Closed", "1,Closed,,,,,,,,,Bo,01/01/2030,,,,"},
        {"Re-opened, undated", "1,\"Re-opened, assigned to Lee\",Lee,,Ann,,2.2,Fixed,Bo,,Bo,,,Seen,,Ann"},
        {"Re-opened, two days", "1,\"Re-opened, not assigned\",Lee,,Ann,06/01/2021,2.2,Fixed,Bo,,Bo,07/01/2021,,Seen,,Ann"},
        {"Passed, another closer", "1,\"Passed verification\",,,Ann,,,Fixed,Bo,,Lee,,,,,"},
        {"Open with a fix and close", "1,\"Open, assigned to Lee\",Lee,,Ann,,2.2,,Bo,,Bo,,Won't fix,,,"},
        {"Fixed, later close", "1,\"Fixed, not assigned\",,,Ann,01/01/2030,2.2,,Bo,,Bo,02/01/2030,,,,"},
    };
    for (auto _ : state) {
        g_results.worstLineSeconds = 0;
        for (const auto& [name, line] : lines) {
            // The least of a few imports, each into a fresh copy: one line takes milliseconds.
            double seconds = -1;
            for (int run = 0; run < 5; ++run) {
                const double once = ImportLineIntoLongHistory(headings, line);
                if (once < 0) return Fail(state, "the line \"" + name + "\" was not imported");
                if (seconds < 0 || once < seconds) seconds = once;
            }
            if (name == "Closed") {
                g_results.closedLineSeconds = seconds;
            } else if (seconds > g_results.worstLineSeconds) {
                g_results.worstLineSeconds = seconds;
                g_results.worstLine = name;
            }
            state.counters[name] = seconds * 1e3;
        }
        state.SetIterationTime(g_results.worstLineSeconds);
    }
}

void BM_ParseFloor(benchmark::State& state) {
    for (auto _ : state) {
        const std::string fixture = Fixture();
        const auto start = Clock::now();
        CBufferedReader file(platform::File::Open(fixture, platform::OpenMode::ReadOnly));
        CDelimitedLine fields;
        fields.SetDelimiter(',');
        std::string line, text;
        size_t bytes = 0;
        for (;;) {
            const int status = ReadDelimitedLine(file, '\r', line, true);
            if (status != kDelimitedLineRead && line.empty()) break;
            fields.Split(line.data(), line.size(), true);
            while (fields.NextField(text)) {
                CleanField(text, true);
                bytes += text.size();
            }
            if (status != kDelimitedLineRead) break;
        }
        benchmark::DoNotOptimize(bytes);
        g_results.parseSeconds = Seconds(start);
        state.SetIterationTime(g_results.parseSeconds);
    }
}

void BM_WriteFloor(benchmark::State& state) {
    for (auto _ : state) {
        const std::string bytes = [] {
            std::string out;
            platform::File file = platform::File::Open(Exported(), platform::OpenMode::ReadOnly);
            out.resize(size_t(file.Size()));
            file.ReadAt(0, out.data(), out.size());
            return out;
        }();
        if (bytes.empty()) return Fail(state, "no export to copy");
        const std::string path = Dir() + "/bench_text_floor.csv";
        const auto start = Clock::now();
        CBufferedWriter out(platform::CreateTemporaryFile(Dir()));
        const std::string temporary = out.File().Path();
        out.Write(bytes);
        out.Flush();
        out.File().Close();
        platform::RenameFile(temporary, path);
        g_results.writeSeconds = Seconds(start);
        state.SetIterationTime(g_results.writeSeconds);
        platform::RemoveFile(path);
    }
}

void BM_Sqlite(benchmark::State& state) {
    for (auto _ : state) {
        const std::string fixture = Fixture();
        bench::RemoveSqliteFiles(Database());
        const std::string create =
            "sqlite3 '" + Database() + "' 'CREATE TABLE t(summary TEXT, description TEXT, type TEXT, priority TEXT, "
            "product TEXT, found_by TEXT, date_found TEXT, version_found TEXT, assigned_to TEXT, comment TEXT);'";
        if (std::system(create.c_str()) != 0) return Fail(state, "the sqlite3 shell did not run");
        g_results.sqliteImportSeconds =
            RunShell("sqlite3 '" + Database() + "' '.import --csv --skip 1 " + fixture + " t'");
        g_results.sqliteExportSeconds = RunShell("sqlite3 -csv -header '" + Database() + "' 'SELECT * FROM t' > '" +
                                                 Dir() + "/bench_text_sqlite.csv'");
        if (g_results.sqliteImportSeconds < 0 || g_results.sqliteExportSeconds < 0) {
            return Fail(state, "the sqlite3 shell failed");
        }
        state.SetIterationTime(g_results.sqliteImportSeconds);
        state.counters["export_ms"] = g_results.sqliteExportSeconds * 1e3;
    }
}

void PrintSummary() {
    const Results& r = g_results;
    std::printf("\nSummary (%d lines; files on %s; CPU %s)\n", Lines(), r.fileSystem.c_str(), bench::CpuName().c_str());
    if (r.importSeconds >= 0 && r.sqliteImportSeconds > 0) {
        const double ratio = r.importSeconds / r.sqliteImportSeconds;
        std::printf("  import  %.3f s (%u defects, %u runs, %llu syncs, %.1f syncs a run); parse floor %.3f s; "
                    "sqlite3 .import %.3f s; ratio %.2f\n",
                    r.importSeconds, r.imported, r.runs, static_cast<unsigned long long>(r.syncs),
                    r.runs ? double(r.syncs) / r.runs : 0.0, r.parseSeconds, r.sqliteImportSeconds, ratio);
        std::printf("          goals: < %.0f s  %s;  ratio <= %.0f  %s\n", kImportGoalSeconds,
                    Verdict(r.importSeconds < kImportGoalSeconds), kImportGoalRatio, Verdict(ratio <= kImportGoalRatio));
    }
    if (r.withStatusSeconds > 0 && r.withoutStatusSeconds > 0) {
        const double ratio = r.withStatusSeconds / r.withoutStatusSeconds;
        std::printf("  status  an export imported back %.3f s with its Status column, %.3f s without; ratio %.3f\n",
                    r.withStatusSeconds, r.withoutStatusSeconds, ratio);
        std::printf("          goal: ratio <= %.2f  %s\n", kStatusGoalRatio, Verdict(ratio <= kStatusGoalRatio));
    }
    if (r.closedLineSeconds > 0 && r.worstLineSeconds > 0) {
        const double ratio = r.worstLineSeconds / r.closedLineSeconds;
        std::printf("  history one line into a defect of %d events: \"Closed\" %.2f ms, the worst (%s) %.2f ms; "
                    "ratio %.2f\n",
                    kLongHistory, r.closedLineSeconds * 1e3, r.worstLine.c_str(), r.worstLineSeconds * 1e3, ratio);
        std::printf("          goal: ratio <= %.0f  %s\n", kWorstLineGoalRatio, Verdict(ratio <= kWorstLineGoalRatio));
    }
    if (r.exportSeconds >= 0 && r.sqliteExportSeconds > 0) {
        const double ratio = r.exportSeconds / r.sqliteExportSeconds;
        std::printf("  export  %.3f s; write floor %.3f s; sqlite3 .mode csv %.3f s; ratio %.2f\n", r.exportSeconds,
                    r.writeSeconds, r.sqliteExportSeconds, ratio);
        std::printf("          goals: < %.0f s  %s;  ratio <= %.0f  %s\n", kExportGoalSeconds,
                    Verdict(r.exportSeconds < kExportGoalSeconds), kExportGoalRatio, Verdict(ratio <= kExportGoalRatio));
    }
}

}  // namespace

int main(int argc, char** argv) {
    bench::Once(benchmark::RegisterBenchmark("BM_Import", BM_Import));
    bench::Once(benchmark::RegisterBenchmark("BM_ImportWithoutStatus", BM_ImportWithoutStatus));
    bench::Once(benchmark::RegisterBenchmark("BM_ImportWithStatus", BM_ImportWithStatus));
    bench::Once(benchmark::RegisterBenchmark("BM_LineIntoLongHistory", BM_LineIntoLongHistory));
    bench::Once(benchmark::RegisterBenchmark("BM_ParseFloor", BM_ParseFloor));
    bench::Once(benchmark::RegisterBenchmark("BM_WriteFloor", BM_WriteFloor));
    bench::Once(benchmark::RegisterBenchmark("BM_Sqlite", BM_Sqlite));
    return bench::RunBenchmarks(argc, argv, "bench_text: delimited text import and export against their floors and sqlite3\n",
                                PrintSummary,
                                {Project(), Database(), Exported(), Dir() + "/bench_text_sqlite.csv"});
}

// The report views printed and written, each beside what Qt or SQLite does with the same rows, on
// the defects of the large seeded project (bench/support/LargeProject.h):
//
//   list     the list view of the first 1,000 defects (No., Summary, Status, Assigned To, Type,
//            Priority; grid lines on) laid out and printed to a PDF through QtPrintJob (Letter,
//            1200 dpi, "DejaVu Sans" 9), against a QTextDocument given the same rows as an HTML
//            table and printed to a PDF QPrinter of the same page
//   detail   the detail view of the same defects (no page breaks) printed the same way, against a
//            QTextDocument given each defect's GetHtml, one after another
//   html     the list view's WriteHtml of all 100,000 defects into a memory file, against one
//            prepared SQLite SELECT over a table of the same cell texts that builds each row with
//            printf and nested replace (the blank cell, the five entities), appended to one
//            buffer behind the same heading
//
// Both sides of a print start from the records and end with the PDF closed; the time includes
// making the printer. Before any timing (an untimed pass of each side) each PDF's first page must
// show the first defect's summary (pdftotext) and the two HTML texts must be the same bytes, else
// the run fails.
//
// Goals: each print under 5 s and at most 1.0x QTextDocument's; the HTML under 500 ms and at most
// 1.0x SQLite's. A missed goal is reported, not failed.
//
// Environment:
//   KORRIN_BENCH_DIR   where the project, its SQLite table and the PDFs go (default: the build
//                      folder of the benchmark; the project and the table are kept there)
//   KORRIN_BENCH_TINY  when set, 300 defects, 20 printed, one pass (the ctest smoke run).
//
// Each time is the fastest of several passes.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QString>
#include <QTextDocument>

#include "bench/reports/ReportBenches.h"
#include "bench/support/BenchSupport.h"
#include "bench/support/LargeProject.h"
#include "core/containers/FileStream.h"
#include "core/services/Services.h"
#include "platform/qt/QtPrinterService.h"
#include "records/defects/DefectRecord.h"
#include "reports/view/RecordReportView.h"

namespace {

using bench::Clock;
using bench::Fail;
using bench::KeepFastest;
using bench::Seconds;
using bench::Verdict;

constexpr uint64_t kSeed = 0x4B6F7272696E3239ULL;
// Raised whenever what the kept project or its table holds changes.
constexpr int kFixtureVersion = 1;
constexpr uint32_t kDefectCount = 100000;
constexpr uint32_t kTinyDefectCount = 300;
constexpr uint32_t kPrintedCount = 1000;
constexpr uint32_t kTinyPrintedCount = 20;
constexpr int kPrintPasses = 3;
constexpr int kHtmlPasses = 5;

constexpr double kPrintGoalSeconds = 5.0;
constexpr double kPrintGoalRatio = 1.0;
constexpr double kHtmlGoalSeconds = 0.5;
constexpr double kHtmlGoalRatio = 1.0;

constexpr const char* kTitle = "Defects";

uint32_t Defects() { return bench::Tiny() ? kTinyDefectCount : kDefectCount; }
uint32_t Printed() { return bench::Tiny() ? kTinyPrintedCount : kPrintedCount; }
int PrintPasses() { return bench::Tiny() ? 1 : kPrintPasses; }
int HtmlPasses() { return bench::Tiny() ? 1 : kHtmlPasses; }

std::string Folder() { return bench::BenchDir(KORRIN_BENCH_BUILD_DIR); }

// The list window's columns of the defects as knreport prints them.
std::vector<ReportColumn> Columns() {
    return {{1, 0, 0x81, "No."},          {2, 0, 0x81, "Summary"}, {6, 0, 0x81, "Status"},
            {15, 0, 0x81, "Assigned To"}, {4, 0, 0x81, "Type"},    {5, 0, 0x81, "Priority"}};
}

// What a list cell holds before it is written: the long text when it has more than blanks, else
// the short one; nothing when the record has no such field.
bool RawCell(CRecord* record, uint16_t fieldId, std::string& text) {
    CCountedString longText;
    if (!record->GetFieldText(fieldId, text, &longText)) return false;
    const std::string_view chosen = longText.View();
    if (chosen.find_first_not_of(' ') != std::string_view::npos) text.assign(chosen);
    return true;
}

// ---- The fixture -------------------------------------------------------------------------------

// The kept project, opened, and the SQLite table of its list cells: cells(n, c1 .. c6), n the
// record's place in the table (1 up), a cell NULL where the record has no such field.
struct Fixture {
    bench::KeptProject kept;
    std::unique_ptr<bench::LargeProject> project;
    std::vector<CRecord*> records;  // every defect, in table order
    bench::Sqlite sqlite;
    sqlite3_stmt* rows = nullptr;

    std::string Prepare() {
        bench::KeptProject::Recipe recipe{kFixtureVersion, kSeed, [this] { return MakeCells(); }};
        std::string problem = kept.Prepare(Folder(), "bench_reports", Defects(), recipe);
        if (!problem.empty()) return problem;
        project = std::make_unique<bench::LargeProject>();
        problem = project->Open(kept.path);
        if (!problem.empty()) return "open " + kept.path + ": " + problem;
        CDefectTable& defects = project->Defects();
        for (uint32_t i = 1; i <= defects.Count(); ++i) records.push_back(defects.RecordAt(i));
        if (records.size() < Printed()) return "too few defects";
        if (!sqlite.Open(kept.sqlitePath, false, bench::SqliteMode::kSingle)) {
            return "SQLite open: " + sqlite.Error();
        }
        rows = sqlite.Prepare(RowsSql().c_str());
        if (rows == nullptr) return "SQLite prepare: " + sqlite.Error();
        return {};
    }

    std::string MakeCells() {
        bench::LargeProject source;
        std::string problem = source.Open(kept.path);
        if (!problem.empty()) return "open " + kept.path + ": " + problem;
        bench::Sqlite db;
        if (!db.Create(kept.sqlitePath,
                       "CREATE TABLE cells (n INTEGER PRIMARY KEY, c1 TEXT, c2 TEXT, c3 TEXT, "
                       "c4 TEXT, c5 TEXT, c6 TEXT)",
                       bench::SqliteMode::kSingle)) {
            return "SQLite create: " + db.Error();
        }
        sqlite3_stmt* insert = db.Prepare("INSERT INTO cells VALUES (?, ?, ?, ?, ?, ?, ?)");
        if (insert == nullptr) return "SQLite prepare: " + db.Error();
        const std::vector<ReportColumn> columns = Columns();
        CDefectTable& defects = source.Defects();
        std::string text;
        for (uint32_t i = 1; i <= defects.Count(); ++i) {
            sqlite3_bind_int64(insert, 1, i);
            for (size_t c = 0; c < columns.size(); ++c) {
                const int slot = static_cast<int>(c) + 2;
                if (RawCell(defects.RecordAt(i), columns[c].fieldId, text)) {
                    sqlite3_bind_text(insert, slot, text.data(), static_cast<int>(text.size()),
                                      SQLITE_TRANSIENT);
                } else {
                    sqlite3_bind_null(insert, slot);
                }
            }
            if (bench::StepAndReset(insert) != SQLITE_DONE) return "SQLite insert: " + db.Error();
        }
        if (!db.Exec("COMMIT")) return "SQLite commit: " + db.Error();
        return {};
    }

    // One row of the list table per cells row: a blank cell as "&nbsp;", others trimmed of blanks
    // and escaped ('&' first).
    static std::string RowsSql() {
        const auto cell = [](const std::string& c) {
            const std::string trimmed = "trim(" + c + ", ' ')";
            return "CASE WHEN " + c + " IS NULL THEN '' WHEN " + trimmed +
                   " = '' THEN '&nbsp;' ELSE replace(replace(replace(replace(replace(" + trimmed +
                   ", '&', '&amp;'), '\"', '&quot;'), '>', '&gt;'), '<', '&lt;'), '''', "
                   "'&#39;') END";
        };
        std::string format = "<TR BGCOLOR=#%s>";
        std::string arguments = "CASE n % 2 WHEN 1 THEN 'EEEEEE' ELSE 'FFFFFF' END";
        for (int c = 1; c <= 6; ++c) {
            format += "<TD ALIGN=LEFT VALIGN=TOP>%s</TD><TD>&nbsp;</TD>";
            arguments += ", " + cell("c" + std::to_string(c));
        }
        format += "</TR>";
        return "SELECT printf('" + format + "' || char(10), " + arguments +
               ") FROM cells ORDER BY n";
    }

    std::vector<CRecord*> PrintedRecords() const {
        return {records.begin(), records.begin() + Printed()};
    }
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

std::string g_setupProblem;

// ---- Printing ----------------------------------------------------------------------------------

// A PDF printer of a Letter page at 1200 dpi, as knreport prints.
void SetUpPrinter(QPrinter& printer, const std::string& path) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(path));
    printer.setResolution(1200);
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0)));
}

struct Print {
    double seconds = 0;
    std::string problem;
};

enum class Kind { kList, kDetail };

Print PrintOurs(Kind kind, const std::string& path) {
    Print print;
    const auto began = Clock::now();
    std::unique_ptr<CRecordReportView> view;
    if (kind == Kind::kList) {
        auto list = std::make_unique<CListReportView>();
        list->SetRecords(&TheFixture().project->Document(), TheFixture().PrintedRecords(),
                         Columns(), kTitle);
        list->SetGridLines(true);
        view = std::move(list);
    } else {
        auto detail = std::make_unique<CDetailReportView>();
        detail->SetRecords(&TheFixture().project->Document(), TheFixture().PrintedRecords(),
                           kTitle);
        detail->SetPageBreak(false);
        view = std::move(detail);
    }
    QPrinter printer(QPrinter::HighResolution);
    SetUpPrinter(printer, path);
    platform::QtPrinterService service(printer);
    Services().printer = &service;
    bool printed = false;
    {
        platform::QtPrintJob job(printer, 1, 1, true);
        printed = view->PrintTo(job);
    }
    Services().printer = nullptr;
    print.seconds = Seconds(began);
    if (!printed) print.problem = "the view did not print to " + path;
    return print;
}

// Text as HTML between tags.
void AppendEscaped(QString& html, const std::string& text) {
    html += QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toHtmlEscaped();
}

Print PrintTheirs(Kind kind, const std::string& path) {
    Print print;
    const auto began = Clock::now();
    QString html;
    if (kind == Kind::kList) {
        const std::vector<ReportColumn> columns = Columns();
        html += QStringLiteral("<html><body><p><b>");
        html += QString::fromUtf8(kTitle);
        html += QStringLiteral("</b></p><table border=1 cellspacing=0 cellpadding=2><tr>");
        for (const ReportColumn& column : columns) {
            html += QStringLiteral("<th align=left>");
            AppendEscaped(html, column.caption);
            html += QStringLiteral("</th>");
        }
        html += QStringLiteral("</tr>\n");
        std::string text;
        for (CRecord* record : TheFixture().PrintedRecords()) {
            html += QStringLiteral("<tr>");
            for (const ReportColumn& column : columns) {
                html += QStringLiteral("<td>");
                if (RawCell(record, column.fieldId, text)) AppendEscaped(html, text);
                html += QStringLiteral("</td>");
            }
            html += QStringLiteral("</tr>\n");
        }
        html += QStringLiteral("</table></body></html>");
    } else {
        CMemoryFile file;
        for (CRecord* record : TheFixture().PrintedRecords()) record->GetHtml(file);
        html = QString::fromUtf8(reinterpret_cast<const char*>(file.GetData()),
                                 static_cast<qsizetype>(file.GetLength()));
    }
    QTextDocument document;
    document.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    document.setHtml(html);
    QPrinter printer(QPrinter::HighResolution);
    SetUpPrinter(printer, path);
    document.print(&printer);
    print.seconds = Seconds(began);
    return print;
}

// The words of text, the ligatures pdftotext gives back as one character spelled out.
std::vector<std::string> Words(std::string text) {
    const std::pair<const char*, const char*> ligatures[] = {
        {"\xEF\xAC\x80", "ff"}, {"\xEF\xAC\x81", "fi"}, {"\xEF\xAC\x82", "fl"},
        {"\xEF\xAC\x83", "ffi"}, {"\xEF\xAC\x84", "ffl"}};
    for (const auto& [ligature, letters] : ligatures) {
        for (size_t at; (at = text.find(ligature)) != std::string::npos;) {
            text.replace(at, std::string_view(ligature).size(), letters);
        }
    }
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// What command writes on its standard output; false when it cannot be run or fails.
bool Output(const std::string& command, std::string& text) {
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return false;
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
    return pclose(pipe) == 0;
}

// The pages of the PDF at path as pdfinfo counts them; 0 when unknown.
int PdfPages(const std::string& path) {
    std::string info;
    if (!Output("pdfinfo '" + path + "'", info)) return 0;
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
}

// Empty when the first page of the PDF at path shows every word of summary.
std::string FirstPageShows(const std::string& path, const std::string& summary) {
    std::string text;
    if (!Output("pdftotext -f 1 -l 1 '" + path + "' -", text)) {
        return "pdftotext failed on " + path;
    }
    const std::vector<std::string> shown = Words(text);
    for (const std::string& word : Words(summary)) {
        bool found = false;
        for (const std::string& candidate : shown) {
            if (candidate.find(word) != std::string::npos) found = true;
        }
        if (!found) return path + ": the first page lacks \"" + word + "\" of \"" + summary + "\"";
    }
    return {};
}

std::string PdfPath(Kind kind, bool ours) {
    return Folder() + "/bench_reports_" + (kind == Kind::kList ? "list" : "detail") +
           (ours ? "_ours" : "_qt") + ".pdf";
}

struct PrintResult {
    bool run = false;
    double ours = -1;
    double theirs = -1;
    int ourPages = 0;
    int theirPages = 0;
};

PrintResult g_prints[2];

void RunPrint(benchmark::State& state, Kind kind) {
    for (auto _ : state) {
        if (!g_setupProblem.empty()) return Fail(state, g_setupProblem);
        const auto* first = static_cast<const CDefectRecord*>(TheFixture().records.front());
        PrintResult result;
        // Both PDFs checked first, untimed; this also loads the fonts for either side.
        for (bool ours : {true, false}) {
            const Print print = ours ? PrintOurs(kind, PdfPath(kind, true))
                                     : PrintTheirs(kind, PdfPath(kind, false));
            if (!print.problem.empty()) return Fail(state, print.problem);
            const std::string missing = FirstPageShows(PdfPath(kind, ours), first->GetSummary());
            if (!missing.empty()) return Fail(state, missing);
        }
        result.ourPages = PdfPages(PdfPath(kind, true));
        result.theirPages = PdfPages(PdfPath(kind, false));
        for (int n = 0; n < PrintPasses(); ++n) {
            const Print ours = PrintOurs(kind, PdfPath(kind, true));
            if (!ours.problem.empty()) return Fail(state, ours.problem);
            const Print theirs = PrintTheirs(kind, PdfPath(kind, false));
            KeepFastest(result.ours, ours.seconds);
            KeepFastest(result.theirs, theirs.seconds);
        }
        result.run = true;
        g_prints[static_cast<int>(kind)] = result;
        state.SetIterationTime(result.ours);
        state.counters["pages"] = result.ourPages;
        state.counters["qt_ms"] = result.theirs * 1e3;
        state.counters["ratio"] = result.ours / result.theirs;
    }
}

void BM_PrintList(benchmark::State& state) { RunPrint(state, Kind::kList); }
void BM_PrintDetail(benchmark::State& state) { RunPrint(state, Kind::kDetail); }

// ---- HTML --------------------------------------------------------------------------------------

constexpr std::string_view kTableEnd = "</TABLE>\n</TD></TR></TABLE>";

struct Html {
    double seconds = 0;
    std::string bytes;
    std::string problem;
};

Html HtmlOurs() {
    Html html;
    const auto began = Clock::now();
    CListReportView view;
    view.SetRecords(&TheFixture().project->Document(), TheFixture().records, Columns(), kTitle);
    CMemoryFile file;
    view.WriteHtml(file);
    html.seconds = Seconds(began);
    html.bytes.assign(reinterpret_cast<const char*>(file.GetData()),
                      static_cast<size_t>(file.GetLength()));
    return html;
}

// The heading and the caption row, as the list view writes them before its rows.
std::string HtmlHead() {
    CListReportView empty;
    empty.SetRecords(&TheFixture().project->Document(), {}, Columns(), kTitle);
    CMemoryFile file;
    empty.WriteHtml(file);
    std::string head(reinterpret_cast<const char*>(file.GetData()),
                     static_cast<size_t>(file.GetLength()));
    if (head.ends_with(kTableEnd)) head.resize(head.size() - kTableEnd.size());
    return head;
}

Html HtmlTheirs(const std::string& head) {
    Html html;
    sqlite3_stmt* rows = TheFixture().rows;
    const auto began = Clock::now();
    std::string out = head;
    int step;
    while ((step = sqlite3_step(rows)) == SQLITE_ROW) {
        out.append(reinterpret_cast<const char*>(sqlite3_column_text(rows, 0)),
                   static_cast<size_t>(sqlite3_column_bytes(rows, 0)));
    }
    sqlite3_reset(rows);
    out += kTableEnd;
    html.seconds = Seconds(began);
    if (step != SQLITE_DONE) html.problem = "SQLite step failed: " + std::to_string(step);
    html.bytes = std::move(out);
    return html;
}

struct HtmlResult {
    bool run = false;
    uint64_t bytes = 0;
    double ours = -1;
    double theirs = -1;
};

HtmlResult g_html;

void BM_WriteHtml(benchmark::State& state) {
    for (auto _ : state) {
        if (!g_setupProblem.empty()) return Fail(state, g_setupProblem);
        const std::string head = HtmlHead();
        const Html ours = HtmlOurs();
        const Html theirs = HtmlTheirs(head);
        if (!theirs.problem.empty()) return Fail(state, theirs.problem);
        if (ours.bytes != theirs.bytes) {
            return Fail(state, bench::OutputDifference(ours.bytes, theirs.bytes));
        }
        HtmlResult result;
        result.bytes = ours.bytes.size();
        for (int n = 0; n < HtmlPasses(); ++n) {
            const Html korrin = HtmlOurs();
            const Html sqlite = HtmlTheirs(head);
            if (!sqlite.problem.empty()) return Fail(state, sqlite.problem);
            KeepFastest(result.ours, korrin.seconds);
            KeepFastest(result.theirs, sqlite.seconds);
        }
        result.run = true;
        g_html = result;
        state.SetIterationTime(result.ours);
        state.counters["MB"] = static_cast<double>(result.bytes) / 1e6;
        state.counters["sqlite_ms"] = result.theirs * 1e3;
        state.counters["ratio"] = result.ours / result.theirs;
    }
}

// ---- Registration and summary ------------------------------------------------------------------

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return in ? one + " " + five + " " + fifteen : "unknown";
}

void PrintSummary() {
    const Fixture& f = TheFixture();
    std::printf("\nSummary of the report prints (%zu defects, %u printed; file system %s; SQLite "
                "%s; each time the fastest of %d passes, the HTML's of %d; CPU %s; load average "
                "%s)\n",
                f.records.size(), Printed(), f.kept.fileSystem.c_str(), sqlite3_libversion(),
                PrintPasses(), HtmlPasses(), bench::CpuName().c_str(), LoadAverage().c_str());
    std::printf("  %-7s %10s %10s %12s %10s %7s\n", "case", "ours ms", "pages", "theirs ms",
                "pages", "ratio");
    const char* const names[2] = {"list", "detail"};
    for (int i = 0; i < 2; ++i) {
        const PrintResult& r = g_prints[i];
        if (!r.run) {
            std::printf("  %-7s %10s\n", names[i], "(not run)");
            continue;
        }
        std::printf("  %-7s %10.1f %10d %12.1f %10d %7.2f  (QTextDocument)\n", names[i],
                    r.ours * 1e3, r.ourPages, r.theirs * 1e3, r.theirPages, r.ours / r.theirs);
    }
    if (g_html.run) {
        std::printf("  %-7s %10.1f %10s %12.1f %10s %7.2f  (SQLite; %.1f MB)\n", "html",
                    g_html.ours * 1e3, "", g_html.theirs * 1e3, "", g_html.ours / g_html.theirs,
                    static_cast<double>(g_html.bytes) / 1e6);
    } else {
        std::printf("  %-7s %10s\n", "html", "(not run)");
    }
    std::printf("Goals\n");
    for (int i = 0; i < 2; ++i) {
        const PrintResult& r = g_prints[i];
        if (!r.run) continue;
        const double ratio = r.ours / r.theirs;
        std::printf("  %-7s %.2f s < %.0f s  %s; ratio %.2f <= %.1f  %s\n", names[i], r.ours,
                    kPrintGoalSeconds, Verdict(r.ours < kPrintGoalSeconds), ratio,
                    kPrintGoalRatio, Verdict(ratio <= kPrintGoalRatio));
    }
    if (g_html.run) {
        const double ratio = g_html.ours / g_html.theirs;
        std::printf("  %-7s %.0f ms < %.0f ms  %s; ratio %.2f <= %.1f  %s\n", "html",
                    g_html.ours * 1e3, kHtmlGoalSeconds * 1e3,
                    Verdict(g_html.ours < kHtmlGoalSeconds), ratio, kHtmlGoalRatio,
                    Verdict(ratio <= kHtmlGoalRatio));
    }
}

reportbench::Part RegisterReportPrintBench() {
    g_setupProblem = TheFixture().Prepare();
    bench::Once(benchmark::RegisterBenchmark("BM_PrintList", BM_PrintList));
    bench::Once(benchmark::RegisterBenchmark("BM_PrintDetail", BM_PrintDetail));
    bench::Once(benchmark::RegisterBenchmark("BM_WriteHtml", BM_WriteHtml));
    std::string banner =
        "bench_reports: list and detail prints against QTextDocument, the list's HTML against "
        "SQLite\n";
    if (!g_setupProblem.empty()) banner += "  setup failed: " + g_setupProblem + "\n";
    std::vector<std::string> files;
    for (Kind kind : {Kind::kList, Kind::kDetail}) {
        for (bool ours : {true, false}) files.push_back(PdfPath(kind, ours));
    }
    return {banner, &PrintSummary, files};
}

[[maybe_unused]] const bool g_added =
    reportbench::AddPart({__FILE__, &RegisterReportPrintBench});

}  // namespace

// What the benchmarks share: where their files go and on what file system, the tiny smoke mode,
// timing, failure bookkeeping, what their summaries print besides figures (verdicts, the CPU),
// registration of once-run cases, the common main, and a thin SQLite handle for the runs that
// compare against it.
//
// Environment read here:
//   KORRIN_BENCH_DIR   folder for a benchmark's files (default: the current folder).
//   KORRIN_BENCH_TINY  when set, each benchmark registers only tiny sizes (the ctest smoke run).
#ifndef KORRIN_BENCH_SUPPORT_BENCHSUPPORT_H_
#define KORRIN_BENCH_SUPPORT_BENCHSUPPORT_H_

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace bench {

// True when KORRIN_BENCH_TINY is set.
bool Tiny();

// KORRIN_BENCH_DIR, or fallback when it is unset or empty.
std::string BenchDir(const std::string& fallback = ".");

// The name of the file system that holds `dir` ("ext4", "tmpfs", ...), or "unknown (...)".
std::string FileSystemName(const std::string& dir);

// Removes a SQLite database and the journal, WAL and shared-memory files beside it.
void RemoveSqliteFiles(const std::string& path);

using Clock = std::chrono::steady_clock;

// Seconds since `from`.
double Seconds(Clock::time_point from);

// Keeps in `best` the fastest of the passes timed so far: `seconds` when it is faster, or when
// `best` is negative (no pass yet, as a figure starts at -1).
void KeepFastest(double& best, double seconds);

// The fastest and the median (of an even count, the upper middle) of timed passes, for a figure
// that shows the spread of its requests as well as their best; both 0 when nothing was timed.
struct FastestAndMedian {
    double fastest = 0;
    double median = 0;
};
FastestAndMedian Spread(std::vector<double> times);

// Stops the case with `message` and marks the run failed, so that main exits with 1 and the
// smoke test fails too.
void Fail(benchmark::State& state, const std::string& message);
bool Failed();

// What a summary prints after a goal's figures: "met", or a mark that stands out when missed.
const char* Verdict(bool met);

// The processor's model name as /proc/cpuinfo gives it, or "unknown"; summaries print it beside
// their figures.
std::string CpuName();

// /proc/loadavg's first three figures ("5.24 5.44 6.87"), or "unknown": other work on the
// machine shows in every figure, so summaries print it beside them.
std::string LoadAverage();

// values as decimal numbers separated by commas ("3,5,8"), as an SQL list and a posted pick list
// take them.
std::string Joined(const std::vector<uint32_t>& values);

// The resident memory of this process in kB (VmRSS); 0 when unknown.
long ResidentKb();

// Where two outputs that should be equal part, with 80 bytes of each before it and after it, for
// a bench that refuses to time sides that disagree.
std::string OutputDifference(const std::string& ours, const std::string& theirs);

// Makes a case run exactly once, timed by the case itself, reported in milliseconds.
benchmark::internal::Benchmark* Once(benchmark::internal::Benchmark* registered);

// The body of a benchmark's main, with its cases already registered: parses the flags, prints
// `banner`, runs the cases, calls `summary`, then removes `files`. Answers the exit status: 1 for
// an unknown flag or a failed case.
int RunBenchmarks(int argc, char** argv, const std::string& banner,
                  const std::function<void()>& summary, const std::vector<std::string>& files);

// How a database is opened; every mode syncs fully (synchronous=FULL).
enum class SqliteMode {
    kSingle,  // the default rollback journal; one process at a time
    kShared,  // WAL, waiting up to 60 s for another process's lock
};

// One database connection and the statements prepared on it, all released together.
class Sqlite {
public:
    Sqlite() = default;
    Sqlite(const Sqlite&) = delete;
    Sqlite& operator=(const Sqlite&) = delete;
    ~Sqlite() { Close(); }

    // Opens (with `create`, creates) the database at `path`.
    bool Open(const std::string& path, bool create, SqliteMode mode);
    // A new database at `path` in place of any there (its journal files too), made with `schema`
    // (none when null), a transaction begun for the rows a benchmark fills it with.
    bool Create(const std::string& path, const char* schema, SqliteMode mode);
    void Close();

    // A ":memory:" database made from the kept database at keptPath, as a copy of the file in
    // memory would have it: statements run while the kept file is attached as "kept" (the tables
    // copied), then the indexes made after it is detached, then ANALYZE.
    bool CopyIntoMemory(const std::string& keptPath, std::initializer_list<const char*> copy,
                        std::initializer_list<const char*> indexes);

    bool Exec(const char* sql);

    // A statement owned by this connection, or nullptr (see Error()).
    sqlite3_stmt* Prepare(const char* sql);

    // The journal mode in use ("delete", "wal", ...), or "unknown".
    std::string JournalMode();

    std::string Error() const;
    sqlite3* Db() const { return db_; }

private:
    sqlite3* db_ = nullptr;
    std::vector<sqlite3_stmt*> statements_;
};

// Steps `statement` once and resets it, keeping its bindings; answers what the step answered.
int StepAndReset(sqlite3_stmt* statement);

// How SQLite runs a query: steps `explain`, an EXPLAIN QUERY PLAN statement prepared and bound by
// the caller, and joins the details of its steps with "; "; resets it after.
std::string QueryPlanText(sqlite3_stmt* explain);

// Copies blob column `column` of the current row into `out`.
void ColumnBlob(sqlite3_stmt* statement, int column, std::vector<uint8_t>& out);

}  // namespace bench

#endif  // KORRIN_BENCH_SUPPORT_BENCHSUPPORT_H_

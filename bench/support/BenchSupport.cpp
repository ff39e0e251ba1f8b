/*
 * Gathers what a benchmark program needs around its timed code: choosing a folder, describing the
 * machine, timing, recording failures and talking to SQLite. A program registers its cases and
 * hands over to RunBenchmarks, which parses the flags, runs the cases, prints the summary and
 * deletes the files. A failure in a case travels through one flag private to this code, which
 * becomes the exit status. The Sqlite class owns its connection and the statements prepared on it,
 * so those statements are valid only until Close.
 */
#include "bench/support/BenchSupport.h"

#include <sys/statfs.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace bench {

namespace {
// Set by Fail and never cleared, so one failed case makes the whole run exit with 1 even when
// later cases pass.
bool g_failed = false;
}  // namespace

bool Tiny() { return std::getenv("KORRIN_BENCH_TINY") != nullptr; }

std::string BenchDir(const std::string& fallback) {
    const char* dir = std::getenv("KORRIN_BENCH_DIR");
    return (dir && *dir) ? std::string(dir) : fallback;
}

std::string FileSystemName(const std::string& dir) {
    struct statfs info {};
    if (statfs(dir.c_str(), &info) != 0) return "unknown (statfs failed)";
    struct Known {
        uint64_t magic;
        const char* name;
    };
    static const Known kKnown[] = {
        {0xEF53, "ext4"},          {0x01021994, "tmpfs"},     {0x794C7630, "overlayfs"},
        {0x58465342, "xfs"},       {0x9123683E, "btrfs"},     {0x2FC12FC1, "zfs"},
        {0xF2F52010, "f2fs"},      {0x6969, "nfs"},           {0x65735546, "fuse"},
        {0x01021997, "9p"},        {0x858458F6, "ramfs"},     {0xFF534D42, "cifs"},
        {0x4D44, "vfat"},          {0x5346544E, "ntfs"},      {0x73717368, "squashfs"},
    };
    // The type of f_type differs between platforms and may be signed. Keeping the low 32 bits
    // undoes a sign extension: 0xFFFFFFFF9123683E becomes 0x9123683E and matches the table.
    const uint64_t type = static_cast<uint64_t>(info.f_type) & 0xFFFFFFFFu;
    for (const Known& known : kKnown) {
        if (known.magic == type) return known.name;
    }
    char text[48];
    std::snprintf(text, sizeof text, "unknown (f_type 0x%llx)",
                  static_cast<unsigned long long>(type));
    return text;
}

void RemoveSqliteFiles(const std::string& path) {
    // The empty suffix stands for the database itself. Results are ignored, as a file that is not
    // there needs no removal.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        std::remove((path + suffix).c_str());
    }
}

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

void KeepFastest(double& best, double seconds) {
    if (best < 0 || seconds < best) best = seconds;
}

FastestAndMedian Spread(std::vector<double> times) {
    if (times.empty()) return {};
    std::sort(times.begin(), times.end());
    // Index size / 2 counts from zero: of five times it is the third, of four also the third. The
    // vector came by value, so the caller's order is kept.
    return {times.front(), times[times.size() / 2]};
}

void Fail(benchmark::State& state, const std::string& message) {
    g_failed = true;
    // SkipWithError does not leave the calling function, so a case must itself return or break
    // after Fail.
    state.SkipWithError(message.c_str());
}

bool Failed() { return g_failed; }

const char* Verdict(bool met) { return met ? "met" : "*** MISSED ***"; }

std::string CpuName() {
    std::ifstream info("/proc/cpuinfo");
    std::string line;
    while (std::getline(info, line)) {
        const size_t colon = line.find(':');
        if (line.rfind("model name", 0) != 0 || colon == std::string::npos) continue;
        const size_t name = line.find_first_not_of(" \t", colon + 1);
        if (name != std::string::npos) return line.substr(name);
    }
    return "unknown";
}

std::string LoadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    // The stream is tested after all three reads, so a missing file or a short line gives
    // "unknown" rather than a partial figure.
    return file ? one + " " + five + " " + fifteen : "unknown";
}

std::string Joined(const std::vector<uint32_t>& values) {
    std::string text;
    for (uint32_t value : values) {
        if (!text.empty()) text += ",";
        text += std::to_string(value);
    }
    return text;
}

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The 6 skips "VmRSS:"; atol then passes over the blanks and stops before the unit.
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

std::string OutputDifference(const std::string& ours, const std::string& theirs) {
    size_t i = 0;
    while (i < ours.size() && i < theirs.size() && ours[i] == theirs[i]) ++i;
    // With a difference at byte 200 the excerpt starts at 120 and shows bytes 120 to 279. When one
    // text is the beginning of the other, i is the shorter length; from never exceeds i, so substr
    // stays in range for both.
    const size_t from = i > 80 ? i - 80 : 0;
    return "ours " + std::to_string(ours.size()) + " bytes, SQLite's " +
           std::to_string(theirs.size()) + "; they part at byte " + std::to_string(i) +
           "\n  ours:   [" + ours.substr(from, 160) + "]\n  SQLite: [" +
           theirs.substr(from, 160) + "]";
}

benchmark::internal::Benchmark* Once(benchmark::internal::Benchmark* registered) {
    // With manual time the case must report its own duration through SetIterationTime.
    return registered->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

int RunBenchmarks(int argc, char** argv, const std::string& banner,
                  const std::function<void()>& summary, const std::vector<std::string>& files) {
    benchmark::Initialize(&argc, argv);
    // Initialize has taken out the flags it knows, so what remains is an error. This return comes
    // before any case runs and leaves the files alone.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::fputs(banner.c_str(), stdout);
    std::fflush(stdout);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The files are removed only after this call, so a summary can still read them.
    summary();
    std::fflush(stdout);
    for (const std::string& path : files) std::remove(path.c_str());
    return g_failed ? 1 : 0;
}

// ---- Sqlite ------------------------------------------------------------------------------------

bool Sqlite::Open(const std::string& path, bool create, SqliteMode mode) {
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    // SQLite usually hands back a handle even when opening fails. It stays in db_, so Error can
    // explain the failure and Close releases it.
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) return false;
    // The timeout is set first, so that the switch to WAL also waits for another process's lock.
    if (mode == SqliteMode::kShared &&
        (sqlite3_busy_timeout(db_, 60000) != SQLITE_OK || !Exec("PRAGMA journal_mode=WAL"))) {
        return false;
    }
    return Exec("PRAGMA synchronous=FULL");
}

bool Sqlite::Create(const std::string& path, const char* schema, SqliteMode mode) {
    RemoveSqliteFiles(path);
    // On success the transaction is left open, and the caller must commit it to keep its rows.
    return Open(path, true, mode) && (schema == nullptr || Exec(schema)) && Exec("BEGIN");
}

void Sqlite::Close() {
    // Statements go before the connection, because sqlite3_close refuses to close one that still
    // has unfinalized statements.
    for (sqlite3_stmt* statement : statements_) sqlite3_finalize(statement);
    statements_.clear();
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

bool Sqlite::CopyIntoMemory(const std::string& keptPath, std::initializer_list<const char*> copy,
                            std::initializer_list<const char*> indexes) {
    if (!Open(":memory:", true, SqliteMode::kSingle)) return false;
    const std::string attach = "ATTACH '" + keptPath + "' AS kept";
    if (!Exec(attach.c_str())) return false;
    for (const char* sql : copy) {
        if (!Exec(sql)) return false;
    }
    if (!Exec("DETACH kept")) return false;
    for (const char* sql : indexes) {
        if (!Exec(sql)) return false;
    }
    return Exec("ANALYZE");
}

bool Sqlite::Exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

sqlite3_stmt* Sqlite::Prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    // The persistent flag tells SQLite that the statement will be kept and reused many times.
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
        SQLITE_OK) {
        return nullptr;
    }
    statements_.push_back(statement);
    return statement;
}

std::string Sqlite::JournalMode() {
    // Reset at once: an unfinished statement would hold every later autocommit open.
    sqlite3_stmt* statement = Prepare("PRAGMA journal_mode");
    std::string mode = "unknown";
    if (statement && sqlite3_step(statement) == SQLITE_ROW) {
        mode = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    if (statement) sqlite3_reset(statement);
    return mode;
}

std::string Sqlite::Error() const { return db_ ? sqlite3_errmsg(db_) : "cannot open"; }

int StepAndReset(sqlite3_stmt* statement) {
    // The step's code is kept before the reset. The row is gone afterwards, so this suits
    // statements whose columns nobody reads.
    const int step = sqlite3_step(statement);
    sqlite3_reset(statement);
    return step;
}

std::string QueryPlanText(sqlite3_stmt* explain) {
    std::string text;
    while (sqlite3_step(explain) == SQLITE_ROW) {
        // The rows of EXPLAIN QUERY PLAN carry their readable text in the fourth column, index 3.
        const auto* detail = sqlite3_column_text(explain, 3);
        if (!text.empty()) text += "; ";
        text += detail != nullptr ? reinterpret_cast<const char*>(detail) : "";
    }
    sqlite3_reset(explain);
    return text;
}

void ColumnBlob(sqlite3_stmt* statement, int column, std::vector<uint8_t>& out) {
    const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(statement, column));
    // An empty or NULL blob gives a null pointer and length 0, which leaves out empty.
    out.assign(bytes, bytes + sqlite3_column_bytes(statement, column));
}

}  // namespace bench

// The record store against SQLite on the work of a defect table: records of about a kilobyte
// added one by one to a shared, write-through file; the whole table loaded in index order; records
// read at random by id. Each case runs once per side, on the same bodies, and the summary at the
// end gives each side's time and the ratio ours / SQLite.
//
// Environment:
//   KORRIN_BENCH_DIR   folder for the two files (default: the current folder). The file system
//                      matters: on tmpfs a sync costs nothing, so the adds compare only CPU work.
//   KORRIN_BENCH_TINY  when set, 200 records and 100 random reads (the ctest smoke run).
//
// SQLite runs with synchronous=FULL and its default rollback journal, one transaction per add
// (autocommit), prepared statements, the scan as one SELECT ... ORDER BY id and random reads by
// rowid. Both sides copy every body they read into a reused buffer and check its length.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/statfs.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/store/RecordStore.h"

namespace {

constexpr uint32_t kTableCode = 0x64666374;  // 'dfct'
constexpr uint32_t kMinBody = 900;
constexpr uint32_t kMaxBody = 1100;
constexpr uint64_t kSeed = 0x4B6F7272696E3033ULL;

// splitmix64: a fixed sequence on every platform and library, unlike std:: distributions.
struct Random {
    uint64_t state;
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    uint32_t Below(uint32_t bound) { return static_cast<uint32_t>(Next() % bound); }
};

// The bodies: record i (0-based) is length[i] bytes of the pool from start[i]. The pool is random
// bytes, so neither side gains from repeated content.
struct Workload {
    uint32_t recordCount = 0;
    uint32_t readCount = 0;
    std::vector<uint8_t> pool;
    std::vector<uint32_t> start;
    std::vector<uint32_t> length;
    std::vector<uint32_t> readOrder;  // 0-based record numbers, read in this order

    void Build(uint32_t records, uint32_t reads) {
        recordCount = records;
        readCount = reads;
        Random random{kSeed};
        pool.resize(1u << 21);
        for (size_t i = 0; i < pool.size(); i += 8) {
            uint64_t word = random.Next();
            std::memcpy(&pool[i], &word, 8);
        }
        start.resize(records);
        length.resize(records);
        for (uint32_t i = 0; i < records; ++i) {
            length[i] = kMinBody + random.Below(kMaxBody - kMinBody + 1);
            start[i] = random.Below(static_cast<uint32_t>(pool.size()) - kMaxBody);
        }
        readOrder.resize(reads);
        for (uint32_t i = 0; i < reads; ++i) readOrder[i] = random.Below(records);
    }
    const uint8_t* Body(uint32_t i) const { return pool.data() + start[i]; }
};

Workload& Work() {
    static Workload work;
    return work;
}

std::string BenchDir() {
    const char* dir = std::getenv("KORRIN_BENCH_DIR");
    return (dir && *dir) ? std::string(dir) : std::string(".");
}
std::string KorrinPath() { return BenchDir() + "/bench_store.knr"; }
std::string SqlitePath() { return BenchDir() + "/bench_store.sqlite"; }

void RemoveFiles() {
    std::remove(KorrinPath().c_str());
    std::remove(SqlitePath().c_str());
    std::remove((SqlitePath() + "-journal").c_str());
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
    const uint64_t type = static_cast<uint64_t>(info.f_type) & 0xFFFFFFFFu;
    for (const Known& known : kKnown) {
        if (known.magic == type) return known.name;
    }
    char text[48];
    std::snprintf(text, sizeof text, "unknown (f_type 0x%llx)",
                  static_cast<unsigned long long>(type));
    return text;
}

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// Each case's time per side, for the ratios and the summary.
struct Result {
    double seconds = -1;
    uint32_t operations = 0;
};
std::map<std::string, std::map<std::string, Result>>& Results() {
    static std::map<std::string, std::map<std::string, Result>> results;
    return results;
}
std::string g_journalMode = "(not opened)";
bool g_failed = false;

// A case that fails stops, and the run exits with 1, so that the smoke test fails too.
void Fail(benchmark::State& state, const std::string& message) {
    g_failed = true;
    state.SkipWithError(message.c_str());
}

// Reports the measured time; SQLite runs first in every case, so our side also reports the ratio.
void Report(benchmark::State& state, const std::string& caseName, const std::string& side,
            double seconds, uint32_t operations) {
    state.SetIterationTime(seconds);
    state.counters["ops"] = operations;
    state.counters["us_per_op"] = operations ? seconds * 1e6 / operations : 0.0;
    Results()[caseName][side] = Result{seconds, operations};
    if (side == "korrin") {
        const Result& sqlite = Results()[caseName]["sqlite"];
        if (sqlite.seconds > 0) state.counters["x_sqlite"] = seconds / sqlite.seconds;
    }
}

// ---- Our side ------------------------------------------------------------------------------

bool g_korrinBuilt = false;

// Adds every record to a new multi-user file; *seconds receives the time of the adds alone.
bool KorrinBuild(benchmark::State& state, double* seconds) {
    const Workload& work = Work();
    std::remove(KorrinPath().c_str());
    CRecordStore store;
    DBStatus status = store.Create(KorrinPath(), 1);
    if (status == dbNoError) status = store.CreateTable(kTableCode, "Defects");
    if (status != dbNoError) {
        Fail(state, "Create/CreateTable: " + std::string(DBStatusName(status)));
        return false;
    }
    uint32_t errors = 0;
    const auto began = Clock::now();
    for (uint32_t i = 0; i < work.recordCount; ++i) {
        uint32_t id = 0;
        status = store.AddRecord(kTableCode, work.Body(i), work.length[i], &id);
        if (status != dbNoError || id != i + 1) ++errors;
    }
    if (seconds) *seconds = Seconds(began);
    store.Close();
    if (errors) {
        Fail(state, "AddRecord failed or handed out an unexpected id " +
                    std::to_string(errors) + " times");
        return false;
    }
    g_korrinBuilt = true;
    return true;
}

bool KorrinOpen(benchmark::State& state, CRecordStore& store) {
    if (!g_korrinBuilt && !KorrinBuild(state, nullptr)) return false;
    const DBStatus status = store.Open(KorrinPath());
    if (status != dbNoError) {
        Fail(state, "Open: " + std::string(DBStatusName(status)));
        return false;
    }
    return true;
}

void BM_Add_Korrin(benchmark::State& state) {
    for (auto _ : state) {
        double seconds = 0;
        if (!KorrinBuild(state, &seconds)) return;
        Report(state, "add", "korrin", seconds, Work().recordCount);
    }
}

// Loads the whole table in index order, as a table load does: one batch, ReadRecordAt for every
// position.
void BM_Scan_Korrin(benchmark::State& state) {
    const Workload& work = Work();
    for (auto _ : state) {
        CRecordStore store;
        if (!KorrinOpen(state, store)) return;
        std::vector<uint8_t> body;
        uint32_t errors = 0;
        uint32_t count = 0;
        const auto began = Clock::now();
        DBStatus status = store.BeginBatch(kTableCode);
        if (status == dbNoError) status = store.GetRecordCount(kTableCode, count);
        for (uint32_t position = 1; status == dbNoError && position <= count; ++position) {
            uint32_t id = 0;
            if (store.ReadRecordAt(kTableCode, position, body, &id) != dbNoError ||
                id != position || body.size() != work.length[id - 1]) {
                ++errors;
            }
        }
        if (status == dbNoError) status = store.EndBatch();
        const double seconds = Seconds(began);
        if (status != dbNoError || count != work.recordCount || errors) {
            Fail(state, "scan: status " + std::string(DBStatusName(status)) + ", " +
                        std::to_string(count) + " records, " + std::to_string(errors) +
                                 " bad reads");
            return;
        }
        Report(state, "scan", "korrin", seconds, count);
    }
}

void BM_RandomRead_Korrin(benchmark::State& state) {
    const Workload& work = Work();
    for (auto _ : state) {
        CRecordStore store;
        if (!KorrinOpen(state, store)) return;
        std::vector<uint8_t> body;
        uint32_t errors = 0;
        const auto began = Clock::now();
        for (uint32_t i : work.readOrder) {
            if (store.ReadRecord(kTableCode, i + 1, body) != dbNoError ||
                body.size() != work.length[i]) {
                ++errors;
            }
        }
        const double seconds = Seconds(began);
        if (errors) {
            Fail(state, "ReadRecord failed or gave a wrong length " +
                        std::to_string(errors) + " times");
            return;
        }
        Report(state, "random read", "korrin", seconds, work.readCount);
    }
}

// ---- SQLite --------------------------------------------------------------------------------

bool g_sqliteBuilt = false;

class Sqlite {
public:
    ~Sqlite() {
        for (sqlite3_stmt* statement : statements_) sqlite3_finalize(statement);
        if (db_) sqlite3_close(db_);
    }
    bool Open(const std::string& path, bool create) {
        const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
        return sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) == SQLITE_OK &&
               Exec("PRAGMA synchronous=FULL");
    }
    bool Exec(const char* sql) {
        return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    sqlite3_stmt* Prepare(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
            SQLITE_OK) {
            return nullptr;
        }
        statements_.push_back(statement);
        return statement;
    }
    std::string JournalMode() {
        // Reset at once: an unfinished statement would hold every later autocommit open.
        sqlite3_stmt* statement = Prepare("PRAGMA journal_mode");
        std::string mode = "unknown";
        if (statement && sqlite3_step(statement) == SQLITE_ROW) {
            mode = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
        if (statement) sqlite3_reset(statement);
        return mode;
    }
    std::string Error() const { return db_ ? sqlite3_errmsg(db_) : "cannot open"; }
    sqlite3* Db() const { return db_; }

private:
    sqlite3* db_ = nullptr;
    std::vector<sqlite3_stmt*> statements_;
};

bool SqliteBuild(benchmark::State& state, double* seconds) {
    const Workload& work = Work();
    std::remove(SqlitePath().c_str());
    std::remove((SqlitePath() + "-journal").c_str());
    Sqlite db;
    if (!db.Open(SqlitePath(), true) ||
        !db.Exec("CREATE TABLE defects (id INTEGER PRIMARY KEY, body BLOB)")) {
        Fail(state, "SQLite create: " + db.Error());
        return false;
    }
    g_journalMode = db.JournalMode();
    sqlite3_stmt* insert = db.Prepare("INSERT INTO defects (body) VALUES (?)");
    if (!insert) {
        Fail(state, "SQLite prepare: " + db.Error());
        return false;
    }
    uint32_t errors = 0;
    const auto began = Clock::now();
    for (uint32_t i = 0; i < work.recordCount; ++i) {
        // Autocommit: each INSERT is its own transaction, committed with its syncs.
        sqlite3_bind_blob(insert, 1, work.Body(i), static_cast<int>(work.length[i]),
                          SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE ||
            sqlite3_last_insert_rowid(db.Db()) != static_cast<int64_t>(i) + 1) {
            ++errors;
        }
        sqlite3_reset(insert);
    }
    if (seconds) *seconds = Seconds(began);
    if (errors) {
        Fail(state, "SQLite insert failed or gave an unexpected rowid " +
                    std::to_string(errors) + " times: " + db.Error());
        return false;
    }
    g_sqliteBuilt = true;
    return true;
}

bool SqliteOpen(benchmark::State& state, Sqlite& db) {
    if (!g_sqliteBuilt && !SqliteBuild(state, nullptr)) return false;
    if (!db.Open(SqlitePath(), false)) {
        Fail(state, "SQLite open: " + db.Error());
        return false;
    }
    return true;
}

void BM_Add_Sqlite(benchmark::State& state) {
    for (auto _ : state) {
        double seconds = 0;
        if (!SqliteBuild(state, &seconds)) return;
        Report(state, "add", "sqlite", seconds, Work().recordCount);
    }
}

void BM_Scan_Sqlite(benchmark::State& state) {
    const Workload& work = Work();
    for (auto _ : state) {
        Sqlite db;
        if (!SqliteOpen(state, db)) return;
        sqlite3_stmt* select = db.Prepare("SELECT id, body FROM defects ORDER BY id");
        if (!select) {
            Fail(state, "SQLite prepare: " + db.Error());
            return;
        }
        std::vector<uint8_t> body;
        uint32_t errors = 0;
        uint32_t count = 0;
        const auto began = Clock::now();
        int step;
        while ((step = sqlite3_step(select)) == SQLITE_ROW) {
            const int64_t id = sqlite3_column_int64(select, 0);
            const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(select, 1));
            body.assign(bytes, bytes + sqlite3_column_bytes(select, 1));
            ++count;
            if (id != count || count > work.recordCount || body.size() != work.length[id - 1]) {
                ++errors;
            }
        }
        const double seconds = Seconds(began);
        if (step != SQLITE_DONE || count != work.recordCount || errors) {
            Fail(state, "SQLite scan: " + std::to_string(count) + " rows, " +
                        std::to_string(errors) + " bad rows, " + db.Error());
            return;
        }
        Report(state, "scan", "sqlite", seconds, count);
    }
}

void BM_RandomRead_Sqlite(benchmark::State& state) {
    const Workload& work = Work();
    for (auto _ : state) {
        Sqlite db;
        if (!SqliteOpen(state, db)) return;
        sqlite3_stmt* select = db.Prepare("SELECT body FROM defects WHERE id = ?");
        if (!select) {
            Fail(state, "SQLite prepare: " + db.Error());
            return;
        }
        std::vector<uint8_t> body;
        uint32_t errors = 0;
        const auto began = Clock::now();
        for (uint32_t i : work.readOrder) {
            sqlite3_bind_int64(select, 1, static_cast<int64_t>(i) + 1);
            if (sqlite3_step(select) == SQLITE_ROW) {
                const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(select, 0));
                body.assign(bytes, bytes + sqlite3_column_bytes(select, 0));
                if (body.size() != work.length[i]) ++errors;
            } else {
                ++errors;
            }
            sqlite3_reset(select);
        }
        const double seconds = Seconds(began);
        if (errors) {
            Fail(state, "SQLite random read failed or gave a wrong length " +
                        std::to_string(errors) + " times");
            return;
        }
        Report(state, "random read", "sqlite", seconds, work.readCount);
    }
}

void Register() {
    const bool tiny = std::getenv("KORRIN_BENCH_TINY") != nullptr;
    Work().Build(tiny ? 200 : 100000, tiny ? 100 : 10000);
    // Adds first: the other cases read the files the adds leave. SQLite first in each case, so
    // that our side can report its ratio.
    struct Case {
        const char* name;
        void (*function)(benchmark::State&);
    };
    const Case cases[] = {
        {"BM_Add/sqlite", BM_Add_Sqlite},
        {"BM_Add/korrin", BM_Add_Korrin},
        {"BM_Scan/sqlite", BM_Scan_Sqlite},
        {"BM_Scan/korrin", BM_Scan_Korrin},
        {"BM_RandomRead/sqlite", BM_RandomRead_Sqlite},
        {"BM_RandomRead/korrin", BM_RandomRead_Korrin},
    };
    for (const Case& c : cases) {
        benchmark::RegisterBenchmark(c.name, c.function)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
}

struct Goal {
    const char* caseName;
    double limit;  // ours / SQLite at most
};
const Goal kGoals[] = {{"add", 1.5}, {"scan", 1.0}, {"random read", 1.5}};

void PrintSummary() {
    std::printf("\nSummary (%u records of %u-%u bytes, %u random reads; folder %s on %s;\n"
                "SQLite %s, synchronous=FULL, journal_mode=%s)\n",
                Work().recordCount, kMinBody, kMaxBody, Work().readCount, BenchDir().c_str(),
                FileSystemName(BenchDir()).c_str(), sqlite3_libversion(),
                g_journalMode.c_str());
    std::printf("  %-12s %14s %14s %10s %8s\n", "case", "korrin ms", "sqlite ms", "ratio", "goal");
    for (const Goal& goal : kGoals) {
        auto& sides = Results()[goal.caseName];
        const Result korrin = sides["korrin"];
        const Result sqlite = sides["sqlite"];
        if (korrin.seconds < 0 || sqlite.seconds < 0) {
            std::printf("  %-12s %14s\n", goal.caseName, "(not run on both sides)");
            continue;
        }
        const double ratio = sqlite.seconds > 0 ? korrin.seconds / sqlite.seconds : 0.0;
        std::printf("  %-12s %14.1f %14.1f %9.2fx %7s%s\n", goal.caseName, korrin.seconds * 1e3,
                    sqlite.seconds * 1e3, ratio,
                    ("<= " + std::to_string(goal.limit).substr(0, 3)).c_str(),
                    ratio <= goal.limit ? "  met" : "  MISSED");
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    Register();
    const std::string dir = BenchDir();
    benchmark::AddCustomContext("bench_dir", dir);
    benchmark::AddCustomContext("file_system", FileSystemName(dir));
    benchmark::AddCustomContext("sqlite", std::string(sqlite3_libversion()) +
                                              ", synchronous=FULL, default rollback journal");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::printf("bench_store: files in %s (file system: %s)\n", dir.c_str(),
                FileSystemName(dir).c_str());
    std::fflush(stdout);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    RemoveFiles();
    return g_failed ? 1 : 0;
}

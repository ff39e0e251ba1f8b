// The record store against SQLite on the work of a defect table: records of about a kilobyte
// added one by one to a shared, write-through file; the whole table loaded in index order, and
// walked in one operation (ReadEveryRecord, what a look at every defect's number does; SQLite:
// the same SELECT as the load); records read at random by id; records replaced at random by id
// (what a save through PutRecord does: the new body appended, its entry moved to the end of the
// index); records rewritten at random by id at their own length, one by one and all in one
// bracket (what a save that keeps a record's length and a counter's rise do: WriteRecord in
// place; SQLite: the same UPDATE, autocommit and in one transaction); and the same records
// added in bulk, all in one bracket of exclusive access against one
// SQLite transaction (what a project's fixture or an import does). Each case runs once
// per side, on the same bodies, and the summary at the end gives each side's time and the ratio
// ours / SQLite, and the syncs a bracket of 1,000 adds costs.
//
// Environment:
//   KORRIN_BENCH_DIR   folder for the two files (default: the current folder). The file system
//                      matters: on tmpfs a sync costs nothing, so the adds compare only CPU work.
//   KORRIN_BENCH_TINY  when set, 200 records, 100 random reads and 20 replacements (the ctest
//                      smoke run).
//
// SQLite runs with synchronous=FULL and its default rollback journal, one transaction per add
// (autocommit), prepared statements, the scan as one SELECT ... ORDER BY id, random reads by
// rowid and replacements as one UPDATE ... WHERE id = ? each (autocommit). Before the timed
// replacements each side reads one record by id, so that our id map is made untimed. Both sides copy every body they read into a reused buffer and check its length. The bulk
// adds: ours inside one CExclusiveAccess whose End must answer 0; SQLite's between BEGIN and
// COMMIT.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/BenchSupport.h"
#include "core/store/RecordStore.h"
#include "platform/File.h"

namespace {

using bench::Clock;
using bench::Fail;
using bench::Seconds;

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
    uint32_t replaceCount = 0;
    std::vector<uint8_t> pool;
    std::vector<uint32_t> start;
    std::vector<uint32_t> length;
    std::vector<uint32_t> readOrder;  // 0-based record numbers, read in this order
    // 0-based record numbers replaced in this order; the n-th takes the body of record
    // replaceBody[n], of another length as a rule.
    std::vector<uint32_t> replaceOrder;
    std::vector<uint32_t> replaceBody;

    void Build(uint32_t records, uint32_t reads, uint32_t replacements) {
        recordCount = records;
        readCount = reads;
        replaceCount = replacements;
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
        replaceOrder.resize(replacements);
        replaceBody.resize(replacements);
        for (uint32_t i = 0; i < replacements; ++i) {
            replaceOrder[i] = random.Below(records);
            replaceBody[i] = random.Below(records);
        }
    }
    const uint8_t* Body(uint32_t i) const { return pool.data() + start[i]; }
};

Workload& Work() {
    static Workload work;
    return work;
}

std::string KorrinPath() { return bench::BenchDir() + "/bench_store.knr"; }
std::string SqlitePath() { return bench::BenchDir() + "/bench_store.sqlite"; }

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

// One side of the comparison. A case sets up untimed (Create, or Open of the file the adds
// left), times one operation, then closes. Every operation answers an empty text, or what went
// wrong.
class Side {
public:
    // `readName` names the random reads in a failure.
    Side(const char* name, const char* readName) : name_(name), readName_(readName) {}
    virtual ~Side() = default;
    const char* Name() const { return name_; }

    // A new file with the empty table, ready for Add.
    virtual std::string Create() = 0;
    // Every record, one by one, checking the ids handed out.
    virtual std::string Add() = 0;
    // The same, all in one bracket or transaction.
    virtual std::string BulkAdd() = 0;
    // The file the adds left.
    virtual std::string Open() = 0;
    // The whole table in id order.
    virtual std::string Scan() = 0;
    // The whole table in one walk (SQLite: as Scan).
    virtual std::string Walk() { return Scan(); }
    // Record `id` of the open file into `body`; false when the read fails.
    virtual bool ReadBody(uint32_t id, std::vector<uint8_t>& body) = 0;
    // Record `id` of the open file replaced by `length` bytes of `body`; false when it fails.
    virtual bool ReplaceBody(uint32_t id, const uint8_t* body, uint32_t length) = 0;
    // Record `id` rewritten by a body of its own length; false when it fails.
    virtual bool RewriteBody(uint32_t id, const uint8_t* body, uint32_t length) {
        return ReplaceBody(id, body, length);
    }
    // A bracket of exclusive access, or a transaction, around the bulk rewrites.
    virtual std::string BeginBulk() = 0;
    virtual std::string EndBulk() = 0;
    virtual void Close() = 0;

    // The records of the read order, by id.
    std::string RandomRead() {
        const Workload& work = Work();
        std::vector<uint8_t> body;
        uint32_t errors = 0;
        for (uint32_t i : work.readOrder) {
            if (!ReadBody(i + 1, body) || body.size() != work.length[i]) ++errors;
        }
        if (errors) {
            return std::string(readName_) + " failed or gave a wrong length " +
                   std::to_string(errors) + " times";
        }
        return "";
    }

    // One record read by id, untimed, before the replacements.
    std::string ReadOne() {
        std::vector<uint8_t> body;
        return ReadBody(1, body) ? "" : std::string(readName_) + " failed before the replacements";
    }

    // The records of the replace order, by id, each with its replacement body.
    std::string Replace() {
        const Workload& work = Work();
        uint32_t errors = 0;
        for (uint32_t n = 0; n < work.replaceCount; ++n) {
            const uint32_t from = work.replaceBody[n];
            if (!ReplaceBody(work.replaceOrder[n] + 1, work.Body(from), work.length[from])) {
                ++errors;
            }
        }
        if (errors) return std::string(name_) + ": " + std::to_string(errors) + " replacements failed";
        return "";
    }

    // The records of the replace order, by id, each rewritten at its own length (the file the
    // adds left holds every record at work.length) with bytes of the pool as the replacement.
    std::string Rewrite() {
        const Workload& work = Work();
        uint32_t errors = 0;
        for (uint32_t n = 0; n < work.replaceCount; ++n) {
            const uint32_t record = work.replaceOrder[n];
            if (!RewriteBody(record + 1, work.Body(work.replaceBody[n]), work.length[record])) ++errors;
        }
        if (errors) return std::string(name_) + ": " + std::to_string(errors) + " rewrites failed";
        return "";
    }
    std::string BulkRewrite() {
        std::string problem = BeginBulk();
        if (problem.empty()) problem = Rewrite();
        const std::string ended = EndBulk();
        return problem.empty() ? ended : problem;
    }

    // Create and Add (BulkAdd with bulk); *seconds (when given) receives the time of the adds
    // alone.
    std::string Build(double* seconds, bool bulk = false) {
        std::string problem = Create();
        if (problem.empty()) {
            const auto began = Clock::now();
            problem = bulk ? BulkAdd() : Add();
            if (seconds) *seconds = Seconds(began);
        }
        Close();
        built_ = problem.empty();
        return problem;
    }

    // Open, after building the file first when no add case ran (as under a filter): in one
    // bracket or transaction, which lays the records out as the adds one by one do, in a fraction
    // of their time.
    std::string OpenBuilt() {
        if (!built_) {
            std::string problem = Build(nullptr, true);
            if (!problem.empty()) return problem;
        }
        return Open();
    }

private:
    const char* name_;
    const char* readName_;
    bool built_ = false;
};

// ---- Our side ------------------------------------------------------------------------------

class KorrinSide : public Side {
public:
    KorrinSide() : Side("korrin", "ReadRecord") {}

    std::string Create() override {
        std::remove(KorrinPath().c_str());
        store_ = std::make_unique<CRecordStore>();
        DBStatus status = store_->Create(KorrinPath(), 1);
        if (status == dbNoError) status = store_->CreateTable(kTableCode, "Defects");
        if (status != dbNoError) return "Create/CreateTable: " + std::string(DBStatusName(status));
        return "";
    }

    std::string Add() override {
        const Workload& work = Work();
        uint32_t errors = 0;
        for (uint32_t i = 0; i < work.recordCount; ++i) {
            uint32_t id = 0;
            if (store_->AddRecord(kTableCode, work.Body(i), work.length[i], &id) != dbNoError ||
                id != i + 1) {
                ++errors;
            }
        }
        if (errors) {
            return "AddRecord failed or handed out an unexpected id " + std::to_string(errors) +
                   " times";
        }
        return "";
    }

    std::string BulkAdd() override {
        const Workload& work = Work();
        uint32_t errors = 0;
        CExclusiveAccess access(*store_, true);
        if (access.Status() != dbNoError) {
            return "BeginExclusive: " + std::string(DBStatusName(access.Status()));
        }
        for (uint32_t i = 0; i < work.recordCount; ++i) {
            uint32_t id = 0;
            if (store_->AddRecord(kTableCode, work.Body(i), work.length[i], &id) != dbNoError ||
                id != i + 1) {
                ++errors;
            }
        }
        const DBStatus ended = access.End(true);
        if (ended != dbNoError) return "EndExclusive: " + std::string(DBStatusName(ended));
        if (errors) {
            return "AddRecord failed or handed out an unexpected id " + std::to_string(errors) +
                   " times";
        }
        return "";
    }

    std::string Open() override {
        store_ = std::make_unique<CRecordStore>();
        const DBStatus status = store_->Open(KorrinPath());
        return status == dbNoError ? "" : "Open: " + std::string(DBStatusName(status));
    }

    // As a table load does: one batch, ReadRecordAt for every position.
    std::string Scan() override {
        const Workload& work = Work();
        std::vector<uint8_t> body;
        uint32_t errors = 0;
        uint32_t count = 0;
        DBStatus status = store_->BeginBatch(kTableCode);
        if (status == dbNoError) status = store_->GetRecordCount(kTableCode, count);
        for (uint32_t position = 1; status == dbNoError && position <= count; ++position) {
            uint32_t id = 0;
            if (store_->ReadRecordAt(kTableCode, position, body, &id) != dbNoError ||
                id != position || body.size() != work.length[id - 1]) {
                ++errors;
            }
        }
        if (status == dbNoError) status = store_->EndBatch();
        if (status != dbNoError || count != work.recordCount || errors) {
            return "scan: status " + std::string(DBStatusName(status)) + ", " +
                   std::to_string(count) + " records, " + std::to_string(errors) + " bad reads";
        }
        return "";
    }

    // Every body handed to one visit each, in one operation of the store.
    std::string Walk() override {
        const Workload& work = Work();
        uint32_t errors = 0;
        uint32_t count = 0;
        const DBStatus status = store_->ReadEveryRecord(
            kTableCode, [&](uint32_t id, const std::vector<uint8_t>& body) {
                ++count;
                if (id != count || count > work.recordCount || body.size() != work.length[id - 1]) {
                    ++errors;
                }
                return true;
            });
        if (status != dbNoError || count != work.recordCount || errors) {
            return "walk: status " + std::string(DBStatusName(status)) + ", " +
                   std::to_string(count) + " records, " + std::to_string(errors) + " bad reads";
        }
        return "";
    }

    bool ReadBody(uint32_t id, std::vector<uint8_t>& body) override {
        return store_->ReadRecord(kTableCode, id, body) == dbNoError;
    }

    bool ReplaceBody(uint32_t id, const uint8_t* body, uint32_t length) override {
        return store_->PutRecord(kTableCode, body, length, id, CRecordStore::kPutReplace) ==
               dbNoError;
    }

    bool RewriteBody(uint32_t id, const uint8_t* body, uint32_t length) override {
        return store_->WriteRecord(kTableCode, id, body, length) == dbNoError;
    }

    std::string BeginBulk() override {
        const DBStatus status = store_->BeginExclusive(true);
        return status == dbNoError ? "" : "BeginExclusive: " + std::string(DBStatusName(status));
    }
    std::string EndBulk() override {
        const DBStatus status = store_->EndExclusive(true);
        return status == dbNoError ? "" : "EndExclusive: " + std::string(DBStatusName(status));
    }

    void Close() override {
        if (store_) store_->Close();
        store_.reset();
    }

private:
    std::unique_ptr<CRecordStore> store_;
};

// ---- SQLite --------------------------------------------------------------------------------

class SqliteSide : public Side {
public:
    SqliteSide() : Side("sqlite", "SQLite random read") {}

    std::string Create() override {
        bench::RemoveSqliteFiles(SqlitePath());
        db_ = std::make_unique<bench::Sqlite>();
        if (!db_->Open(SqlitePath(), true, bench::SqliteMode::kSingle) ||
            !db_->Exec("CREATE TABLE defects (id INTEGER PRIMARY KEY, body BLOB)")) {
            return "SQLite create: " + db_->Error();
        }
        g_journalMode = db_->JournalMode();
        insert_ = db_->Prepare("INSERT INTO defects (body) VALUES (?)");
        return insert_ ? "" : "SQLite prepare: " + db_->Error();
    }

    std::string Add() override {
        const Workload& work = Work();
        uint32_t errors = 0;
        for (uint32_t i = 0; i < work.recordCount; ++i) {
            // Autocommit: each INSERT is its own transaction, committed with its syncs.
            sqlite3_bind_blob(insert_, 1, work.Body(i), static_cast<int>(work.length[i]),
                              SQLITE_STATIC);
            if (bench::StepAndReset(insert_) != SQLITE_DONE ||
                sqlite3_last_insert_rowid(db_->Db()) != static_cast<int64_t>(i) + 1) {
                ++errors;
            }
        }
        if (errors) {
            return "SQLite insert failed or gave an unexpected rowid " + std::to_string(errors) +
                   " times: " + db_->Error();
        }
        return "";
    }

    std::string BulkAdd() override {
        if (!db_->Exec("BEGIN")) return "SQLite begin: " + db_->Error();
        std::string problem = Add();
        if (!db_->Exec("COMMIT")) return "SQLite commit: " + db_->Error();
        return problem;
    }

    std::string Open() override {
        db_ = std::make_unique<bench::Sqlite>();
        if (!db_->Open(SqlitePath(), false, bench::SqliteMode::kSingle)) {
            return "SQLite open: " + db_->Error();
        }
        scan_ = db_->Prepare("SELECT id, body FROM defects ORDER BY id");
        select_ = db_->Prepare("SELECT body FROM defects WHERE id = ?");
        update_ = db_->Prepare("UPDATE defects SET body = ? WHERE id = ?");
        return scan_ && select_ && update_ ? "" : "SQLite prepare: " + db_->Error();
    }

    std::string Scan() override {
        const Workload& work = Work();
        std::vector<uint8_t> body;
        uint32_t errors = 0;
        uint32_t count = 0;
        int step;
        while ((step = sqlite3_step(scan_)) == SQLITE_ROW) {
            const int64_t id = sqlite3_column_int64(scan_, 0);
            bench::ColumnBlob(scan_, 1, body);
            ++count;
            if (id != count || count > work.recordCount || body.size() != work.length[id - 1]) {
                ++errors;
            }
        }
        if (step != SQLITE_DONE || count != work.recordCount || errors) {
            return "SQLite scan: " + std::to_string(count) + " rows, " + std::to_string(errors) +
                   " bad rows, " + db_->Error();
        }
        return "";
    }

    bool ReadBody(uint32_t id, std::vector<uint8_t>& body) override {
        sqlite3_bind_int64(select_, 1, id);
        const bool found = sqlite3_step(select_) == SQLITE_ROW;
        if (found) bench::ColumnBlob(select_, 0, body);
        sqlite3_reset(select_);
        return found;
    }

    bool ReplaceBody(uint32_t id, const uint8_t* body, uint32_t length) override {
        sqlite3_bind_blob(update_, 1, body, static_cast<int>(length), SQLITE_STATIC);
        sqlite3_bind_int64(update_, 2, id);
        return bench::StepAndReset(update_) == SQLITE_DONE && sqlite3_changes(db_->Db()) == 1;
    }

    std::string BeginBulk() override {
        return db_->Exec("BEGIN") ? "" : "SQLite begin: " + db_->Error();
    }
    std::string EndBulk() override {
        return db_->Exec("COMMIT") ? "" : "SQLite commit: " + db_->Error();
    }

    void Close() override {
        db_.reset();
        insert_ = scan_ = select_ = update_ = nullptr;
    }

private:
    std::unique_ptr<bench::Sqlite> db_;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* scan_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
    sqlite3_stmt* update_ = nullptr;
};

// ---- Cases ---------------------------------------------------------------------------------

struct Case {
    const char* benchmark;          // the registered name, before "/<side>"
    const char* name;               // in the results and the summary
    std::string (Side::*read)();    // the timed reads; nullptr for the adds
    uint32_t Workload::*operations;  // how many operations the case times
    bool bulk = false;              // the adds in one bracket or transaction
    std::string (Side::*untimed)() = nullptr;  // run after the open, before the timed reads
};

// The replacements follow the reads, which they would otherwise move about the file, and the
// bulk adds come last: the reads run on the file the adds one by one left, as before.
const Case kCases[] = {
    {"BM_Add", "add", nullptr, &Workload::recordCount},
    {"BM_Scan", "scan", &Side::Scan, &Workload::recordCount},
    {"BM_Walk", "walk", &Side::Walk, &Workload::recordCount},
    {"BM_RandomRead", "random read", &Side::RandomRead, &Workload::readCount},
    {"BM_Rewrite", "rewrite", &Side::Rewrite, &Workload::replaceCount, false, &Side::ReadOne},
    {"BM_BulkRewrite", "bulk rewrite", &Side::BulkRewrite, &Workload::replaceCount, false, &Side::ReadOne},
    {"BM_Replace", "replace", &Side::Replace, &Workload::replaceCount, false, &Side::ReadOne},
    {"BM_BulkAdd", "bulk add", nullptr, &Workload::recordCount, true},
};

void BM_Case(benchmark::State& state, Side* side, const Case* c) {
    for (auto _ : state) {
        double seconds = 0;
        std::string problem;
        if (!c->read) {
            problem = side->Build(&seconds, c->bulk);
        } else {
            problem = side->OpenBuilt();
            if (problem.empty() && c->untimed) problem = (side->*c->untimed)();
            if (problem.empty()) {
                const auto began = Clock::now();
                problem = (side->*c->read)();
                seconds = Seconds(began);
            }
        }
        side->Close();
        if (!problem.empty()) {
            Fail(state, problem);
            return;
        }
        Report(state, c->name, side->Name(), seconds, Work().*(c->operations));
    }
}

void Register() {
    const bool tiny = bench::Tiny();
    Work().Build(tiny ? 200 : 100000, tiny ? 100 : 10000, tiny ? 20 : 200);
    static SqliteSide sqlite;
    static KorrinSide korrin;
    // Adds first: the other cases read the files the adds leave. SQLite first in each case, so
    // that our side can report its ratio.
    for (const Case& c : kCases) {
        for (Side* side : {static_cast<Side*>(&sqlite), static_cast<Side*>(&korrin)}) {
            const std::string name = std::string(c.benchmark) + "/" + side->Name();
            bench::Once(benchmark::RegisterBenchmark(name.c_str(), BM_Case, side, &c));
        }
    }
}

struct Goal {
    const char* caseName;
    double limit;  // ours / SQLite at most
};
// The rewrites and replacements have no goal of their own (0): they are printed beside the others.
const Goal kGoals[] = {{"add", 1.5},         {"scan", 1.0},    {"walk", 1.0},
                       {"random read", 1.5}, {"rewrite", 0.0},  {"bulk rewrite", 0.0},
                       {"replace", 0.0},     {"bulk add", 2.0}};

// The syncs of one bracket of 1,000 adds on a new file, counted by the platform's write hook.
int BracketSyncs(uint32_t adds) {
    const std::string path = bench::BenchDir() + "/bench_store_syncs.knr";
    std::remove(path.c_str());
    int syncs = -1;
    {
        CRecordStore store;
        if (store.Create(path, 1) != dbNoError || store.CreateTable(kTableCode, "Defects") != dbNoError) {
            return -1;
        }
        int counted = 0;
        platform::SetWriteHook([&](const platform::WriteHookCall& call) {
            if (call.isSync) ++counted;
            return platform::WriteHookDecision{};
        });
        CExclusiveAccess access(store, true);
        DBStatus status = access.Status();
        const Workload& work = Work();
        for (uint32_t i = 0; i < adds && status == dbNoError; ++i) {
            const uint32_t n = i % work.recordCount;
            status = store.AddRecord(kTableCode, work.Body(n), work.length[n], nullptr);
        }
        if (status == dbNoError) status = access.End(true);
        platform::SetWriteHook(nullptr);
        if (status == dbNoError) syncs = counted;
    }
    std::remove(path.c_str());
    return syncs;
}

void PrintSummary() {
    const std::string dir = bench::BenchDir();
    std::printf("\nSummary (%u records of %u-%u bytes, %u random reads; folder %s on %s;\n"
                "SQLite %s, synchronous=FULL, journal_mode=%s)\n",
                Work().recordCount, kMinBody, kMaxBody, Work().readCount, dir.c_str(),
                bench::FileSystemName(dir).c_str(), sqlite3_libversion(), g_journalMode.c_str());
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
        if (goal.limit <= 0) {
            std::printf("  %-12s %14.1f %14.1f %9.2fx %7s\n", goal.caseName, korrin.seconds * 1e3,
                        sqlite.seconds * 1e3, ratio, "-");
            continue;
        }
        std::printf("  %-12s %14.1f %14.1f %9.2fx %7s%s\n", goal.caseName, korrin.seconds * 1e3,
                    sqlite.seconds * 1e3, ratio,
                    ("<= " + std::to_string(goal.limit).substr(0, 3)).c_str(),
                    ratio <= goal.limit ? "  met" : "  MISSED");
    }
    std::printf("  syncs of one bracket of 1,000 adds: %d\n", BracketSyncs(1000));
    std::printf("  load average: %s\n", bench::LoadAverage().c_str());
}

}  // namespace

int main(int argc, char** argv) {
    Register();
    const std::string dir = bench::BenchDir();
    const std::string fileSystem = bench::FileSystemName(dir);
    benchmark::AddCustomContext("bench_dir", dir);
    benchmark::AddCustomContext("file_system", fileSystem);
    benchmark::AddCustomContext("sqlite", std::string(sqlite3_libversion()) +
                                              ", synchronous=FULL, default rollback journal");
    const std::string banner =
        "bench_store: files in " + dir + " (file system: " + fileSystem + ")\n";
    return bench::RunBenchmarks(argc, argv, banner, PrintSummary,
                                {KorrinPath(), SqlitePath(), SqlitePath() + "-journal"});
}

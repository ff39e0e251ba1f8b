// A project counter taken by several processes at once, against SQLite doing the same work.
//
//   ours     CDBDoc::IncrementCounter('misc', 7) of a multi-user project; every process opens
//            the project with a document of its own and logs in as a user of its own.
//   SQLite   BEGIN IMMEDIATE; UPDATE counters SET v = v + 1 WHERE id = 7 RETURNING v; COMMIT
//            in WAL mode, synchronous=FULL, a busy time-out of 60 s.
// With 1 and 4 processes, 2,000 increments each. The processes are forked, set up, and started
// together; the time runs from the start until the last one is done. Each side checks that the
// values handed out are exactly start+1 .. start+total, every one taken once.
//
// The share of a process: of the increments made until the first process was done (while all of
// them were still competing), the part this one made. A station that never got the counter while
// the others had it shows a small share even though every process ends with its 2,000.
//
// The summary prints per process count and side the rate, our rate over SQLite's and the least
// share, and whether ours reaches half of SQLite's rate with no process below 15%.
//
// Environment:
//   KORRIN_BENCH_DIR   folder of the files (default: the current folder). The file system
//                      matters: on tmpfs a sync costs nothing.
//   KORRIN_BENCH_TINY  when set, 1 and 2 processes of 20 increments (the ctest smoke run).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/document/DocumentBenches.h"
#include "bench/support/BenchSupport.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "records/project/AccessControl.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"

namespace {

constexpr uint32_t kMisc = FourCharCode("misc");
constexpr int kMaxProcesses = 4;
constexpr uint32_t kMaxIncrements = 2000;

using bench::Clock;
using bench::Tiny;

uint32_t Increments() { return Tiny() ? 20 : kMaxIncrements; }
std::vector<int> ProcessCounts() { return Tiny() ? std::vector<int>{1, 2} : std::vector<int>{1, 4}; }

std::string KorrinPath() { return bench::BenchDir() + "/bench_counter.knr"; }
std::string SqlitePath() { return bench::BenchDir() + "/bench_counter.sqlite"; }
std::string Login(int process) { return "station" + std::to_string(process + 1); }

// What the processes of one run share with the parent.
struct RunShare {
    std::atomic<int> failures;
    char failure[160];
    uint32_t taken[kMaxProcesses];
    uint32_t values[kMaxProcesses][kMaxIncrements];
};

// One process's side: set up (open, log in), then one increment per call. Answers an empty text,
// or what went wrong.
class Worker {
public:
    virtual ~Worker() = default;
    virtual std::string SetUp(int process) = 0;
    virtual std::string Increment(uint32_t& value) = 0;
};

struct RunResult {
    bool ok = false;
    std::string failure;
    double seconds = 0;
    uint64_t total = 0;
    double leastShare = 0;
    std::vector<double> shares;
};

// Every value from start + 1 to start + total once; the shares of the window in which all
// processes competed.
std::string CheckValues(const RunShare& share, int processes, uint32_t start, RunResult& result) {
    std::vector<uint32_t> all;
    uint32_t window = UINT32_MAX;  // the value the first process to finish took last
    for (int p = 0; p < processes; ++p) {
        const uint32_t n = share.taken[p];
        if (n != Increments()) return Login(p) + " took " + std::to_string(n) + " values";
        all.insert(all.end(), share.values[p], share.values[p] + n);
        window = std::min(window, *std::max_element(share.values[p], share.values[p] + n));
    }
    std::sort(all.begin(), all.end());
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i] != start + 1 + i) {
            return "value " + std::to_string(start + 1 + i) + " was " +
                   (i > 0 && all[i] == all[i - 1] ? "taken twice" : "missed");
        }
    }
    result.total = all.size();
    uint64_t inWindow = 0;
    std::vector<uint64_t> counts(processes, 0);
    for (int p = 0; p < processes; ++p) {
        for (uint32_t i = 0; i < share.taken[p]; ++i) counts[p] += share.values[p][i] <= window;
        inWindow += counts[p];
    }
    result.leastShare = 1;
    for (int p = 0; p < processes; ++p) {
        const double s = inWindow > 0 ? double(counts[p]) / double(inWindow) : 0;
        result.shares.push_back(s);
        result.leastShare = std::min(result.leastShare, s);
    }
    return "";
}

// Forks `processes` workers, starts them together and waits until every one is done.
RunResult RunProcesses(int processes, uint32_t start, const std::function<std::unique_ptr<Worker>()>& make) {
    RunResult result;
    void* memory = mmap(nullptr, sizeof(RunShare), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        result.failure = "mmap failed";
        return result;
    }
    RunShare* share = new (memory) RunShare();
    int ready[2], go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) {
        result.failure = "pipe failed";
        munmap(memory, sizeof(RunShare));
        return result;
    }
    std::vector<pid_t> children;
    std::fflush(nullptr);
    for (int p = 0; p < processes; ++p) {
        const pid_t pid = fork();
        if (pid == 0) {
            close(ready[0]);
            close(go[1]);
            const auto fail = [&](const std::string& what) {
                if (share->failures.fetch_add(1) == 0) {
                    std::snprintf(share->failure, sizeof share->failure, "%s: %s",
                                  Login(p).c_str(), what.c_str());
                }
            };
            std::string problem;
            {
                std::unique_ptr<Worker> worker = make();
                problem = worker->SetUp(p);
                const char byte = problem.empty() ? 'r' : 'f';
                if (write(ready[1], &byte, 1) != 1) _exit(2);
                char unused;
                if (read(go[0], &unused, 1) != 0) _exit(2);  // all start when the pipe closes
                uint32_t n = 0;
                while (problem.empty() && n < Increments()) {
                    problem = worker->Increment(share->values[p][n]);
                    if (problem.empty()) ++n;
                }
                share->taken[p] = n;
            }
            if (!problem.empty()) fail(problem);
            _exit(problem.empty() ? 0 : 1);
        }
        if (pid > 0) children.push_back(pid);
    }
    close(ready[1]);
    close(go[0]);
    char byte;
    for (size_t p = 0; p < children.size(); ++p) {
        if (read(ready[0], &byte, 1) != 1) break;
    }
    const auto began = Clock::now();
    close(go[1]);
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
    }
    result.seconds = bench::Seconds(began);
    close(ready[0]);
    if (int(children.size()) != processes) {
        result.failure = "fork failed";
    } else if (share->failures != 0) {
        result.failure = share->failure;
    } else {
        result.failure = CheckValues(*share, processes, start, result);
    }
    result.ok = result.failure.empty();
    share->~RunShare();
    munmap(memory, sizeof(RunShare));
    return result;
}

// ---- Our side ------------------------------------------------------------------------------

class KorrinWorker : public Worker {
public:
    std::string SetUp(int process) override {
        const DBStatus attached = document_.AttachFile(KorrinPath());
        if (attached != dbNoError) return "attach: " + std::string(DBStatusName(attached));
        CUserRecord* user = document_.Users().FindByLoginName(Login(process));
        if (user == nullptr) return "no user " + Login(process);
        const DBStatus registered = document_.GetAccessControl()->RegisterCurrentUser(user);
        if (registered != dbNoError) return "log-in: " + std::string(DBStatusName(registered));
        return "";
    }

    std::string Increment(uint32_t& value) override {
        const DBStatus status = document_.IncrementCounter(kMisc, kMiscDefectNumberCounter, value);
        return status == dbNoError ? "" : "increment: " + std::string(DBStatusName(status));
    }

private:
    CDBDoc document_;
};

// A new secured project with a user for each process; the counter's value.
std::string KorrinPrepare(uint32_t& start) {
    std::remove(KorrinPath().c_str());
    CDBDoc document;
    if (!document.CreateProject(KorrinPath(), 1)) return "cannot create " + KorrinPath();
    for (int p = 0; p < kMaxProcesses; ++p) {
        auto* user = new CUserRecord(&document);
        user->SetFirstName(Login(p));
        user->SetLoginName(Login(p));
        const DBStatus status = document.Users().AddRecord(user);
        if (status != dbNoError) {
            delete user;
            return "add user: " + std::string(DBStatusName(status));
        }
    }
    const DBStatus status = document.ReadCounter(kMisc, kMiscDefectNumberCounter, start);
    return status == dbNoError ? "" : "read: " + std::string(DBStatusName(status));
}

// ---- SQLite --------------------------------------------------------------------------------

class SqliteWorker : public Worker {
public:
    std::string SetUp(int) override {
        if (!db_.Open(SqlitePath(), false, bench::SqliteMode::kShared)) return "open: " + db_.Error();
        begin_ = db_.Prepare("BEGIN IMMEDIATE");
        update_ = db_.Prepare("UPDATE counters SET v = v + 1 WHERE id = 7 RETURNING v");
        commit_ = db_.Prepare("COMMIT");
        if (!begin_ || !update_ || !commit_) return "prepare: " + db_.Error();
        return "";
    }

    std::string Increment(uint32_t& value) override {
        if (bench::StepAndReset(begin_) != SQLITE_DONE) return "begin: " + db_.Error();
        if (sqlite3_step(update_) != SQLITE_ROW) {
            sqlite3_reset(update_);
            db_.Exec("ROLLBACK");
            return "update: " + db_.Error();
        }
        value = uint32_t(sqlite3_column_int64(update_, 0));
        const int done = sqlite3_step(update_);
        sqlite3_reset(update_);
        if (done != SQLITE_DONE) {
            db_.Exec("ROLLBACK");
            return "update: " + db_.Error();
        }
        return bench::StepAndReset(commit_) == SQLITE_DONE ? "" : "commit: " + db_.Error();
    }

private:
    bench::Sqlite db_;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* update_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
};

std::string SqlitePrepare() {
    bench::RemoveSqliteFiles(SqlitePath());
    bench::Sqlite db;
    if (!db.Open(SqlitePath(), true, bench::SqliteMode::kShared) ||
        !db.Exec("CREATE TABLE counters (id INTEGER PRIMARY KEY, v INTEGER NOT NULL)") ||
        !db.Exec("INSERT INTO counters (id, v) VALUES (7, 0)")) {
        return "prepare: " + db.Error();
    }
    return "";
}

// ---- Cases ---------------------------------------------------------------------------------

std::map<int, std::map<std::string, RunResult>>& Results() {
    static std::map<int, std::map<std::string, RunResult>> results;
    return results;
}

void RunSide(benchmark::State& state, int processes, const std::string& side,
             const std::string& problem, uint32_t start,
             const std::function<std::unique_ptr<Worker>()>& make) {
    if (!problem.empty()) {
        bench::Fail(state, side + ": " + problem);
        return;
    }
    const RunResult result = RunProcesses(processes, start, make);
    if (!result.ok) {
        bench::Fail(state, side + ": " + result.failure);
        return;
    }
    state.SetIterationTime(result.seconds);
    state.counters["increments"] = double(result.total);
    state.counters["per_s"] = result.seconds > 0 ? double(result.total) / result.seconds : 0;
    state.counters["least_share"] = result.leastShare;
    Results()[processes][side] = result;
}

void BM_Korrin(benchmark::State& state, int processes) {
    for (auto _ : state) {
        uint32_t start = 0;
        const std::string problem = KorrinPrepare(start);
        RunSide(state, processes, "korrin", problem, start,
                [] { return std::unique_ptr<Worker>(new KorrinWorker()); });
    }
}

void BM_Sqlite(benchmark::State& state, int processes) {
    for (auto _ : state) {
        RunSide(state, processes, "sqlite", SqlitePrepare(), 0,
                [] { return std::unique_ptr<Worker>(new SqliteWorker()); });
    }
}

std::string CaseName(int processes) {
    return "increment, " + std::to_string(processes) +
           (processes == 1 ? " process" : " processes");
}

void RegisterCases() {
    for (int p : ProcessCounts()) {
        bench::Once(benchmark::RegisterBenchmark(("sqlite/" + CaseName(p)).c_str(), BM_Sqlite, p));
        bench::Once(benchmark::RegisterBenchmark(("korrin/" + CaseName(p)).c_str(), BM_Korrin, p));
    }
}

std::string FilesLine() {
    const std::string dir = bench::BenchDir();
    return "Files in " + dir + ", file system: " + bench::FileSystemName(dir) + "; " +
           std::to_string(Increments()) + " increments per process\n";
}

void PrintSummary() {
    std::printf("\n%s", FilesLine().c_str());
    std::printf("%-24s %10s %10s %7s   %-28s %s\n", "case (increments/s)", "korrin", "sqlite",
                "ratio", "korrin shares", "sqlite shares");
    bool met = true;
    for (const auto& entry : Results()) {
        // Named apart rather than bound: clang before 16 lets no lambda capture a structured binding.
        const auto& processes = entry.first;
        const auto& sides = entry.second;
        const auto rate = [&](const char* side) {
            const auto found = sides.find(side);
            if (found == sides.end() || found->second.seconds <= 0) return 0.0;
            return double(found->second.total) / found->second.seconds;
        };
        const auto shares = [&](const char* side) {
            const auto found = sides.find(side);
            std::string text;
            if (found == sides.end()) return text;
            for (double s : found->second.shares) {
                char part[16];
                std::snprintf(part, sizeof part, "%.0f%% ", s * 100);
                text += part;
            }
            return text;
        };
        const double ours = rate("korrin"), theirs = rate("sqlite");
        const double ratio = theirs > 0 ? ours / theirs : 0;
        const auto found = sides.find("korrin");
        const double least = found != sides.end() ? found->second.leastShare : 0;
        met = met && ratio >= 0.5 && least >= 0.15;
        std::printf("%-24s %10.0f %10.0f %7.2f   %-28s %s\n", CaseName(processes).c_str(), ours,
                    theirs, ratio, shares("korrin").c_str(), shares("sqlite").c_str());
    }
    // A tiny run ends before the processes ever compete: no goal to tell.
    if (!Tiny()) {
        std::printf("goal (korrin at least 0.5x sqlite, no process below 15%%): %s\n",
                    met ? "met" : "missed");
    }
}

}  // namespace

documentbench::Part documentbench::RegisterCounterBench() {
    RegisterCases();
    return {FilesLine(), PrintSummary,
            {KorrinPath(), SqlitePath(), SqlitePath() + "-wal", SqlitePath() + "-shm",
             SqlitePath() + "-journal"}};
}

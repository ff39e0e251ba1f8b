// Stations sharing one project file, against SQLite doing the same work: record locks taken and
// released, and messages posted and read between processes. Every case forks its processes,
// which open the file themselves, and starts them together; each runs its loop for a fixed time
// and counts its operations. The summary gives per case and side the total rate, the slowest
// and fastest process, and our rate over SQLite's.
//
//   lock/unlock   LockRecord + UnlockRecord of the process's own records (all processes compete
//                 for the write lock). SQLite: INSERT of the key (code, id) into a lock table,
//                 then its DELETE, each its own transaction.
//   post/read     PostUserMessage of 8 bytes, then GetNextUserMessage until none is left (the
//                 other processes' messages). SQLite: an INSERT, then one SELECT of the newer ids
//                 from other senders.
// With 1 and 4 processes; post/read also with 10,000 messages already stored.
//
// Environment:
//   KORRIN_BENCH_DIR   folder of the files (default: the current folder). The file system
//                      matters: on tmpfs a sync costs nothing.
//   KORRIN_BENCH_TINY  when set, one process, a short run and 100 stored messages (the ctest
//                      smoke run).
//
// Our file is multi-user, every operation synced before it returns; SQLite runs in WAL mode with
// synchronous=FULL and a busy time-out of 60 s.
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
#include <tuple>
#include <vector>

#include "bench/support/BenchSupport.h"
#include "core/store/RecordStore.h"

namespace {

constexpr uint32_t kLockTable = 0x64666374;  // 'dfct'
constexpr int kMaxProcesses = 4;

using bench::Clock;
using bench::Tiny;

double RunSeconds() { return Tiny() ? 0.05 : 2.0; }
uint32_t StoredMessages() { return Tiny() ? 100 : 10000; }

std::string KorrinPath() { return bench::BenchDir() + "/bench_stations.knr"; }
std::string SqlitePath() { return bench::BenchDir() + "/bench_stations.sqlite"; }

// A process's messages: its user and its count of posts. The stored ones are all alike.
void MessageData(uint32_t user, uint64_t n, uint8_t data[8]) {
    PutBigEndian32(data, user);
    PutBigEndian32(data + 4, uint32_t(n));
}
constexpr uint8_t kStoredData[8] = {0, 0, 0, 1, 0, 0, 0, 0};


// What the processes of one run share with the parent.
struct RunShare {
    std::atomic<uint64_t> operations[kMaxProcesses];
    std::atomic<uint64_t> messagesRead[kMaxProcesses];
    std::atomic<int> failures;
    char failure[160];
};

// One process's loop: set up (open, register), then one operation per call until time is up.
// Answers an empty text, or what went wrong.
class Worker {
public:
    virtual ~Worker() = default;
    virtual std::string SetUp(int process) = 0;
    virtual std::string Step(uint64_t n, uint64_t& read) = 0;
};

struct RunResult {
    bool ok = false;
    std::string failure;
    double seconds = 0;
    std::vector<uint64_t> perProcess;
    uint64_t read = 0;
    uint64_t Total() const {
        uint64_t total = 0;
        for (uint64_t n : perProcess) total += n;
        return total;
    }
};

// Forks `processes` workers, starts them together and lets each run for RunSeconds().
RunResult RunProcesses(int processes, const std::function<std::unique_ptr<Worker>()>& make) {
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
                    std::snprintf(share->failure, sizeof share->failure, "process %d: %s", p,
                                  what.c_str());
                }
            };
            std::unique_ptr<Worker> worker = make();
            std::string problem = worker->SetUp(p);
            const char byte = problem.empty() ? 'r' : 'f';
            if (write(ready[1], &byte, 1) != 1) _exit(2);
            char unused;
            if (read(go[0], &unused, 1) != 0) _exit(2);  // all start when the pipe closes
            if (!problem.empty()) {
                fail(problem);
                _exit(1);
            }
            const auto end = Clock::now() + std::chrono::duration<double>(RunSeconds());
            uint64_t n = 0, read = 0;
            while (Clock::now() < end) {
                problem = worker->Step(n, read);
                if (!problem.empty()) {
                    fail(problem);
                    break;
                }
                ++n;
            }
            share->operations[p] = n;
            share->messagesRead[p] = read;
            worker.reset();
            _exit(problem.empty() ? 0 : 1);
        }
        children.push_back(pid);
    }
    close(ready[1]);
    close(go[0]);
    char byte;
    for (int p = 0; p < processes; ++p) {
        if (read(ready[0], &byte, 1) != 1) break;
    }
    const auto began = Clock::now();
    close(go[1]);
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - began).count();
    close(ready[0]);
    for (int p = 0; p < processes; ++p) {
        result.perProcess.push_back(share->operations[p]);
        result.read += share->messagesRead[p];
    }
    result.ok = share->failures == 0;
    if (!result.ok) result.failure = share->failure;
    share->~RunShare();
    munmap(memory, sizeof(RunShare));
    return result;
}

// ---- Our side ------------------------------------------------------------------------------

class KorrinWorker : public Worker {
public:
    explicit KorrinWorker(bool messages) : messages_(messages) {}

    std::string SetUp(int process) override {
        process_ = process;
        user_ = 100 + uint32_t(process);
        DBStatus status = store_.Open(KorrinPath());
        if (status == dbNoError) status = store_.RegisterUser(user_);
        return status == dbNoError ? "" : std::string("open/register: ") + DBStatusName(status);
    }

    std::string Step(uint64_t n, uint64_t& read) override {
        if (!messages_) {
            // Each process its own records.
            const uint32_t record = uint32_t(process_) * 1000000u + uint32_t(n % 1000) + 1;
            DBStatus status = store_.LockRecord(kLockTable, record, user_);
            if (status == dbNoError) status = store_.UnlockRecord(kLockTable, record);
            return status == dbNoError ? "" : std::string("lock: ") + DBStatusName(status);
        }
        uint8_t data[8];
        MessageData(user_, n, data);
        DBStatus status = store_.PostUserMessage(user_, 1002, 8, data);
        if (status != dbNoError) return std::string("post: ") + DBStatusName(status);
        for (;;) {
            status = store_.GetNextUserMessage(message_);
            if (status == dbNoMessage) return "";
            if (status != dbNoError) return std::string("read: ") + DBStatusName(status);
            if (message_.length != 8 || message_.sender == user_) return "read: a wrong message";
            ++read;
            CRecordStore::FreeUserMessage(message_);
        }
    }

private:
    bool messages_;
    int process_ = 0;
    uint32_t user_ = 0;
    CRecordStore store_;
    UserMessage message_;
};

// A fresh file; stored messages are posted by `keeper`, which stays open (with a user) so that
// no Open purges them.
std::string KorrinPrepare(CRecordStore& keeper, uint32_t stored) {
    keeper.Close();
    std::remove(KorrinPath().c_str());
    DBStatus status = keeper.Create(KorrinPath(), 1);
    if (status == dbNoError) status = keeper.RegisterUser(1);
    // The stored messages go in under one exclusive access, synced at its end.
    if (status == dbNoError && stored > 0) {
        CExclusiveAccess access(keeper, true);
        status = access.Status();
        for (uint32_t i = 0; i < stored && status == dbNoError; ++i) {
            status = keeper.PostUserMessage(1, 1000, 8, kStoredData);
        }
        if (status == dbNoError) status = access.End(true);
    }
    return status == dbNoError ? "" : std::string("prepare: ") + DBStatusName(status);
}

// ---- SQLite --------------------------------------------------------------------------------

class SqliteWorker : public Worker {
public:
    explicit SqliteWorker(bool messages) : messages_(messages) {}

    std::string SetUp(int process) override {
        process_ = process;
        user_ = 100 + process;
        if (!db_.Open(SqlitePath(), false, bench::SqliteMode::kShared)) {
            return "open: " + db_.Error();
        }
        lock_ = db_.Prepare("INSERT INTO locks (code, id, owner, time) VALUES (?, ?, ?, ?)");
        unlock_ = db_.Prepare("DELETE FROM locks WHERE code = ? AND id = ?");
        post_ = db_.Prepare("INSERT INTO msgs (kind, sender, length, data) VALUES (?, ?, ?, ?)");
        read_ = db_.Prepare(
            "SELECT id, kind, sender, length, data FROM msgs WHERE id > ? AND sender != ? "
            "ORDER BY id");
        sqlite3_stmt* last = db_.Prepare("SELECT COALESCE(MAX(id), 0) FROM msgs");
        if (!lock_ || !unlock_ || !post_ || !read_ || !last) return "prepare: " + db_.Error();
        // Like a station, a process reads only what is posted after it opened.
        if (sqlite3_step(last) != SQLITE_ROW) return "max: " + db_.Error();
        lastRead_ = sqlite3_column_int64(last, 0);
        sqlite3_reset(last);
        return "";
    }

    std::string Step(uint64_t n, uint64_t& read) override {
        if (!messages_) {
            const int64_t record = int64_t(process_) * 1000000 + int64_t(n % 1000) + 1;
            sqlite3_bind_int64(lock_, 1, kLockTable);
            sqlite3_bind_int64(lock_, 2, record);
            sqlite3_bind_int64(lock_, 3, user_);
            sqlite3_bind_int64(lock_, 4, int64_t(n));
            if (bench::StepAndReset(lock_) != SQLITE_DONE) return "lock: " + db_.Error();
            sqlite3_bind_int64(unlock_, 1, kLockTable);
            sqlite3_bind_int64(unlock_, 2, record);
            return bench::StepAndReset(unlock_) == SQLITE_DONE ? "" : "unlock: " + db_.Error();
        }
        uint8_t data[8];
        MessageData(uint32_t(user_), n, data);
        sqlite3_bind_int64(post_, 1, 1002);
        sqlite3_bind_int64(post_, 2, user_);
        sqlite3_bind_int64(post_, 3, 8);
        sqlite3_bind_blob(post_, 4, data, 8, SQLITE_STATIC);
        if (bench::StepAndReset(post_) != SQLITE_DONE) return "post: " + db_.Error();
        sqlite3_bind_int64(read_, 1, lastRead_);
        sqlite3_bind_int64(read_, 2, user_);
        int step;
        while ((step = sqlite3_step(read_)) == SQLITE_ROW) {
            lastRead_ = sqlite3_column_int64(read_, 0);
            if (sqlite3_column_bytes(read_, 4) != 8) {
                sqlite3_reset(read_);
                return "read: a wrong message";
            }
            ++read;
        }
        sqlite3_reset(read_);
        // Own messages after the last one read are passed over by the next SELECT's condition.
        return step == SQLITE_DONE ? "" : "read: " + db_.Error();
    }

private:
    bool messages_;
    int process_ = 0;
    int64_t user_ = 0;
    int64_t lastRead_ = 0;
    bench::Sqlite db_;
    sqlite3_stmt* lock_ = nullptr;
    sqlite3_stmt* unlock_ = nullptr;
    sqlite3_stmt* post_ = nullptr;
    sqlite3_stmt* read_ = nullptr;
};

std::string SqlitePrepare(uint32_t stored) {
    bench::RemoveSqliteFiles(SqlitePath());
    bench::Sqlite db;
    if (!db.Open(SqlitePath(), true, bench::SqliteMode::kShared) ||
        !db.Exec("CREATE TABLE locks (code INTEGER, id INTEGER, owner INTEGER, time INTEGER, "
                 "PRIMARY KEY (code, id))") ||
        !db.Exec("CREATE TABLE msgs (id INTEGER PRIMARY KEY, kind INTEGER, sender INTEGER, "
                 "length INTEGER, data BLOB)")) {
        return "prepare: " + db.Error();
    }
    if (stored > 0) {
        sqlite3_stmt* post =
            db.Prepare("INSERT INTO msgs (kind, sender, length, data) VALUES (1000, 1, 8, ?)");
        if (!post || !db.Exec("BEGIN")) return "prepare: " + db.Error();
        for (uint32_t i = 0; i < stored; ++i) {
            sqlite3_bind_blob(post, 1, kStoredData, 8, SQLITE_STATIC);
            if (bench::StepAndReset(post) != SQLITE_DONE) return "prepare: " + db.Error();
        }
        if (!db.Exec("COMMIT")) return "prepare: " + db.Error();
    }
    return "";
}

// ---- Cases ---------------------------------------------------------------------------------

struct CaseKey {
    bool messages;
    int processes;
    uint32_t stored;
    std::string Name() const {
        return std::string(messages ? "post/read" : "lock/unlock") + ", " +
               std::to_string(processes) + (processes == 1 ? " process" : " processes") +
               (messages ? ", " + std::to_string(stored) + " stored" : "");
    }
    bool operator<(const CaseKey& o) const {
        return std::tie(messages, stored, processes) < std::tie(o.messages, o.stored, o.processes);
    }
};

std::map<CaseKey, std::map<std::string, RunResult>>& Results() {
    static std::map<CaseKey, std::map<std::string, RunResult>> results;
    return results;
}
// Runs one side of a case on its freshly prepared file (`problem`: what went wrong preparing it).
void RunSide(benchmark::State& state, const CaseKey& key, const std::string& side,
             const std::string& problem, const std::function<std::unique_ptr<Worker>()>& make) {
    if (!problem.empty()) {
        bench::Fail(state, problem);
        return;
    }
    const RunResult result = RunProcesses(key.processes, make);
    if (!result.ok) {
        bench::Fail(state, side + ": " + result.failure);
        return;
    }
    state.SetIterationTime(result.seconds);
    const double total = double(result.Total());
    state.counters["ops"] = total;
    state.counters["ops_per_s"] = result.seconds > 0 ? total / result.seconds : 0;
    uint64_t least = result.perProcess.empty() ? 0 : result.perProcess[0];
    for (uint64_t n : result.perProcess) least = std::min(least, n);
    state.counters["least_share"] = total > 0 ? double(least) / total : 0;
    if (key.messages) state.counters["read"] = double(result.read);
    Results()[key][side] = result;
}

void BM_Korrin(benchmark::State& state, CaseKey key) {
    for (auto _ : state) {
        CRecordStore keeper;  // holds the stored messages until the processes are done
        RunSide(state, key, "korrin", KorrinPrepare(keeper, key.messages ? key.stored : 0),
                [&] { return std::unique_ptr<Worker>(new KorrinWorker(key.messages)); });
    }
}

void BM_Sqlite(benchmark::State& state, CaseKey key) {
    for (auto _ : state) {
        RunSide(state, key, "sqlite", SqlitePrepare(key.messages ? key.stored : 0),
                [&] { return std::unique_ptr<Worker>(new SqliteWorker(key.messages)); });
    }
}

void RegisterCases() {
    std::vector<CaseKey> keys;
    const std::vector<int> processes = Tiny() ? std::vector<int>{1} : std::vector<int>{1, 4};
    for (int p : processes) keys.push_back({false, p, 0});
    for (uint32_t stored : {0u, StoredMessages()}) {
        for (int p : processes) keys.push_back({true, p, stored});
    }
    for (const CaseKey& key : keys) {
        bench::Once(benchmark::RegisterBenchmark(("sqlite/" + key.Name()).c_str(), BM_Sqlite, key));
        bench::Once(benchmark::RegisterBenchmark(("korrin/" + key.Name()).c_str(), BM_Korrin, key));
    }
}

std::string FilesLine() {
    const std::string dir = bench::BenchDir();
    return "Files in " + dir + ", file system: " + bench::FileSystemName(dir) + "\n";
}

// Goals of ours over SQLite's rate: posting and reading with 4 processes.
double GoalOf(const CaseKey& key) {
    if (!key.messages || key.processes != 4) return 0;
    return key.stored == 0 ? 1.0 : 0.8;
}

void PrintSummary() {
    std::printf("\n%s", FilesLine().c_str());
    std::printf("%-38s %12s %12s %8s %10s   %s\n", "case (operations per second)", "korrin",
                "sqlite", "ratio", "goal", "korrin per process (least share)");
    for (const auto& entry : Results()) {
        // Named apart rather than bound: clang before 16 lets no lambda capture a structured binding.
        const CaseKey& key = entry.first;
        const auto& sides = entry.second;
        const auto rate = [&](const char* side) {
            const auto found = sides.find(side);
            if (found == sides.end() || found->second.seconds <= 0) return 0.0;
            return double(found->second.Total()) / found->second.seconds;
        };
        const double ours = rate("korrin"), theirs = rate("sqlite");
        std::string perProcess;
        double least = 0;
        if (const auto found = sides.find("korrin"); found != sides.end()) {
            const RunResult& r = found->second;
            least = 1;
            for (uint64_t n : r.perProcess) {
                perProcess += std::to_string(uint64_t(double(n) / r.seconds)) + " ";
                if (r.Total() > 0) least = std::min(least, double(n) / double(r.Total()));
            }
        }
        const double ratio = theirs > 0 ? ours / theirs : 0.0;
        const double goal = GoalOf(key);
        const std::string goalText =
            goal > 0 ? ">= " + std::to_string(goal).substr(0, 3) + (ratio >= goal ? " met" : " MISSED")
                     : "";
        std::printf("%-38s %12.0f %12.0f %8.2f %10s   %s(%.0f%%)\n", key.Name().c_str(), ours,
                    theirs, ratio, goalText.c_str(), perProcess.c_str(), least * 100);
    }
    std::printf("Reads of messages keep the file's exclusive access, so they wait for posters; "
                "SQLite WAL's readers do not.\nLoad average: %s\n",
                bench::LoadAverage().c_str());
    // Our own scaling: 4 processes against 1, and posting with many messages stored.
    const auto ours = [&](const CaseKey& key) {
        const auto found = Results().find(key);
        if (found == Results().end()) return 0.0;
        const auto side = found->second.find("korrin");
        if (side == found->second.end() || side->second.seconds <= 0) return 0.0;
        return double(side->second.Total()) / side->second.seconds;
    };
    if (!Tiny()) {
        const double one = ours({false, 1, 0}), four = ours({false, 4, 0});
        if (one > 0) std::printf("lock/unlock: 4 processes / 1 process: %.2f\n", four / one);
        const double post1 = ours({true, 1, 0}), post4 = ours({true, 4, 0});
        if (post1 > 0) std::printf("post/read: 4 processes / 1 process: %.2f\n", post4 / post1);
    }
    const double empty = ours({true, 1, 0}), full = ours({true, 1, StoredMessages()});
    if (empty > 0) {
        std::printf("post/read, 1 process: %u stored / none stored: %.2f\n", StoredMessages(),
                    full / empty);
    }
}

}  // namespace

int main(int argc, char** argv) {
    RegisterCases();
    return bench::RunBenchmarks(argc, argv, FilesLine(), PrintSummary,
                                {KorrinPath(), SqlitePath(), SqlitePath() + "-wal",
                                 SqlitePath() + "-shm", SqlitePath() + "-journal"});
}

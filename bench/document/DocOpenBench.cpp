// Opening a large project, and the idle change check of an open one, each beside SQLite doing
// the same work and beside what the disk alone costs.
//
//   open         CDBDoc::OpenProject(path, "admin", "admin") of the large project
//                (bench/support/LargeProject.h) until it answers true: every table loaded, the
//                administrator logged in, the list windows and the mail through their fakes
//                (tests/fakes/FakeServices.h); the project is closed after each pass, untimed.
//                SQLite: the same records' bodies, a table per table code (id, body) in a WAL
//                database, read with a SELECT per table into vectors, the connection's opening
//                included. Floor: the project file read from start to end.
//   idle check   CDBDoc::DoPeriodicWork on the open project, the file check due on every call
//                (its interval 0), nothing changed, 2 web sessions, no other work due.
//                SQLite: PRAGMA data_version on an open connection. Floor: a 4-byte pread of
//                the file's change counter.
// The page cache is warm: both files are read once before the first pass. The open runs two
// ways, each side alike: in a new process (forked, this one's free memory given back first), so
// that every page the loaded records take is mapped afresh, as when a program starts on a
// project; and again in this process after a first open, when the allocator finds its pages
// mapped already. Where mapping a page is dear (some virtual machines), the two differ widely.
// Each figure is the fastest of several passes (the open) or rounds (the check, per call).
// Resident memory is read from /proc/self/status in the first new process, right before and
// right after the open: VmRSS, and VmHWM with the peak reset before the open.
//
// Goals: the open under 1 s, within 1.3x of SQLite in a new process and 1.5x again; the file at
// most 1.4x the record bodies it holds and 1.25x SQLite's file; resident memory after the open
// at most 1.6x the record bodies; the check under 1 ms and within 2x of PRAGMA data_version. A
// missed goal is reported, not failed.
//
// The project file and its SQLite copy are made once per build folder and kept, with a note of
// how the project was built (LargeProjectReport) beside them; a later run reuses them and prints
// the build figures from the note. Delete the files to have them made again.
//
// Environment:
//   KORRIN_BENCH_DIR   where the files go (default: this program's build folder).
//   KORRIN_BENCH_TINY  when set, 2,000 defects, one pass, one short round (the ctest smoke run).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "document/DBDoc.h"
#include "bench/document/DocumentBenches.h"
#include "bench/support/BenchSupport.h"
#include "bench/support/LargeProject.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "fakes/FakeServices.h"
#include "fakes/FakeWebServer.h"
#include "records/defects/DefectTable.h"
#include "support/alloc/AllocationCount.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"

#ifndef KORRIN_BENCH_BUILD_DIR
#define KORRIN_BENCH_BUILD_DIR "."
#endif

namespace {

using bench::Clock;
using bench::Fail;
using bench::KeepFastest;
using bench::Seconds;
using bench::Verdict;

constexpr uint64_t kSeed = 0x4B6F7272696E3039ULL;
constexpr uint32_t kDefectCount = 100000;
constexpr uint32_t kTinyDefectCount = 2000;
constexpr int kOpenPasses = 5;
constexpr int kCheckRounds = 5;
constexpr int kChecksPerRound = 20000;
constexpr int kTinyChecks = 100;
// Raised whenever what MakeLargeProject builds changes, so that a kept file of an older build is
// made again.
constexpr int kFixtureVersion = 4;  // 4: the note keeps the bytes of the record bodies

constexpr double kOpenGoalSeconds = 1.0;
constexpr double kCheckGoalSeconds = 0.001;
constexpr double kGoalRatio = 2.0;
// The open beside SQLite reading the same rows: in a new process, and again in the same one.
constexpr double kGoalFreshRatio = 1.3;
constexpr double kGoalAgainRatio = 1.5;
// The file and the resident memory after an open, against the record bodies they hold; the file
// also against SQLite's.
constexpr double kGoalFileRatio = 1.4;
constexpr double kGoalFileSqliteRatio = 1.25;
constexpr double kGoalMemoryRatio = 1.6;
constexpr double kGoalQuarterRatio = 1.5;
// More per defect fails the run, the ctest smoke run too.
constexpr double kMostAllocationsPerDefect = 8.0;

constexpr uint32_t kMessages = FourCharCode("msgs");

uint32_t Defects() { return bench::Tiny() ? kTinyDefectCount : kDefectCount; }
int OpenPasses() { return bench::Tiny() ? 1 : kOpenPasses; }
int CheckRounds() { return bench::Tiny() ? 1 : kCheckRounds; }
int ChecksPerRound() { return bench::Tiny() ? kTinyChecks : kChecksPerRound; }

// The fixture is made once per build folder unless KORRIN_BENCH_DIR names another.
std::string Folder() { return bench::BenchDir(KORRIN_BENCH_BUILD_DIR); }

// A table code as a SQLite table name: its four characters when they are letters and digits.
std::string SqliteTableName(uint32_t code) {
    std::string name;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((code >> shift) & 0xFF);
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "t%08X", code);
            return hex;
        }
        name += c;
    }
    return name;
}

// VmRSS and VmHWM of this process in kB; 0 when unknown.
struct Memory {
    uint64_t rssKb = 0;
    uint64_t peakKb = 0;
};

Memory ReadMemory() {
    Memory memory;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        std::istringstream in(line);
        std::string name;
        uint64_t kb = 0;
        in >> name >> kb;
        if (name == "VmRSS:") memory.rssKb = kb;
        if (name == "VmHWM:") memory.peakKb = kb;
    }
    return memory;
}

// Starts VmHWM again from the current VmRSS; false where the kernel does not let it.
bool ResetPeakMemory() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// ---- The fixture -------------------------------------------------------------------------------

struct Fixture {
    bench::KeptProject kept;
    uint64_t sqliteRows = 0;
    uint32_t sqliteTables = 0;
    uint64_t bodyBytes = 0;  // every record body the SQLite copy holds

    std::string Prepare() {
        bench::KeptProject::Recipe recipe{kFixtureVersion, kSeed,
                                          [this] { return CopyToSqlite(); }};
        recipe.writeExtra = [this](std::ostream& note) {
            note << ' ' << sqliteRows << ' ' << sqliteTables << ' ' << bodyBytes;
        };
        recipe.readExtra = [this](std::istream& note) {
            note >> sqliteRows >> sqliteTables >> bodyBytes;
        };
        return kept.Prepare(Folder(), "bench_docopen", Defects(), recipe);
    }

    // Every table of the project file but the messages, each record's stored body under its id.
    std::string CopyToSqlite() {
        // Whatever a note that did not read whole left here.
        sqliteRows = 0;
        sqliteTables = 0;
        bodyBytes = 0;
        CRecordStore store;
        DBStatus status = store.Open(kept.path);
        if (status != dbNoError) return "Open " + kept.path + ": " + DBStatusName(status);
        bench::Sqlite db;
        // WAL: the mode in which several processes share a database, as stations share a project.
        if (!db.Create(kept.sqlitePath, nullptr, bench::SqliteMode::kShared)) {
            return "SQLite create: " + db.Error();
        }
        const TableDirectory directory = store.Directory();
        std::vector<uint8_t> body;
        for (const TableEntry& entry : directory.entries) {
            if (entry.IsFree() || entry.code == kMessages) continue;
            const std::string name = SqliteTableName(entry.code);
            const std::string create =
                "CREATE TABLE \"" + name + "\" (id INTEGER PRIMARY KEY, body BLOB NOT NULL)";
            const std::string insert = "INSERT INTO \"" + name + "\" VALUES (?, ?)";
            sqlite3_stmt* statement = nullptr;
            if (!db.Exec(create.c_str()) || (statement = db.Prepare(insert.c_str())) == nullptr) {
                return "SQLite table " + name + ": " + db.Error();
            }
            ++sqliteTables;
            status = store.BeginBatch(entry.code);
            uint32_t count = 0;
            if (status == dbNoError) status = store.GetRecordCount(entry.code, count);
            for (uint32_t position = 1; status == dbNoError && position <= count; ++position) {
                uint32_t id = 0;
                status = store.ReadRecordAt(entry.code, position, body, &id);
                if (status != dbNoError) break;
                sqlite3_bind_int64(statement, 1, id);
                sqlite3_bind_blob(statement, 2, body.data(), static_cast<int>(body.size()),
                                  SQLITE_TRANSIENT);
                if (bench::StepAndReset(statement) != SQLITE_DONE) {
                    store.EndBatch();
                    return "SQLite insert into " + name + ": " + db.Error();
                }
                ++sqliteRows;
                bodyBytes += body.size();
            }
            store.EndBatch();
            if (status != dbNoError) return "reading " + name + ": " + DBStatusName(status);
        }
        if (!db.Exec("COMMIT")) return "SQLite commit: " + db.Error();
        return "";
    }
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

std::string g_setupProblem;

// ---- The open ----------------------------------------------------------------------------------

// What one open hands back, also across a pipe from a process of its own.
struct OpenReport {
    double seconds = 0;
    uint64_t defects = 0;
    uint64_t people = 0;
    uint64_t rows = 0;  // SQLite: of every table
    uint64_t allocations = 0;  // through operator new, during the open
    Memory before;
    Memory after;
    bool peakReset = false;
    char problem[200] = {};

    bool Failed() const { return problem[0] != 0; }
    void SetProblem(const std::string& text) {
        std::snprintf(problem, sizeof problem, "%s", text.c_str());
    }
};

OpenReport OpenKorrin(bool readMemory) {
    OpenReport report;
    auto document = std::make_unique<CDBDoc>();
    if (readMemory) {
        report.peakReset = ResetPeakMemory();
        report.before = ReadMemory();
    }
    const AllocationCount allocations;
    const auto began = Clock::now();
    const bool opened = document->OpenProject(TheFixture().kept.path, bench::kLargeProjectAdmin,
                                              bench::kLargeProjectPassword);
    report.seconds = Seconds(began);
    report.allocations = allocations.Made();
    if (readMemory) report.after = ReadMemory();
    if (!opened) {
        report.SetProblem("OpenProject answered false");
        return report;
    }
    report.defects = document->Defects().Count();
    report.people = document->Users().Count();
    document->Close();
    return report;
}

// One table's rows as an application keeps them.
struct SqliteRow {
    int64_t id;
    std::vector<uint8_t> body;
};
struct SqliteTable {
    std::string name;
    std::vector<SqliteRow> rows;
};

OpenReport OpenSqlite() {
    OpenReport report;
    std::vector<SqliteTable> tables;
    sqlite3* db = nullptr;
    std::string problem;
    const auto began = Clock::now();
    if (sqlite3_open_v2(TheFixture().kept.sqlitePath.c_str(), &db, SQLITE_OPEN_READWRITE,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        report.SetProblem("SQLite open failed");
        return report;
    }
    sqlite3_stmt* names = nullptr;
    int step = sqlite3_prepare_v2(db, "SELECT name FROM sqlite_schema WHERE type = 'table'", -1,
                                  &names, nullptr);
    while (names != nullptr && (step = sqlite3_step(names)) == SQLITE_ROW) {
        tables.push_back({reinterpret_cast<const char*>(sqlite3_column_text(names, 0)), {}});
    }
    sqlite3_finalize(names);
    if (step != SQLITE_DONE) problem = "SQLite tables: " + std::string(sqlite3_errmsg(db));
    for (SqliteTable& table : tables) {
        if (!problem.empty()) break;
        const std::string sql = "SELECT id, body FROM \"" + table.name + "\"";
        sqlite3_stmt* select = nullptr;
        step = sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr);
        while (select != nullptr && (step = sqlite3_step(select)) == SQLITE_ROW) {
            const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(select, 1));
            table.rows.push_back(
                {sqlite3_column_int64(select, 0),
                 std::vector<uint8_t>(bytes, bytes + sqlite3_column_bytes(select, 1))});
        }
        sqlite3_finalize(select);
        if (step != SQLITE_DONE) problem = "SQLite " + table.name + ": " + sqlite3_errmsg(db);
    }
    report.seconds = Seconds(began);
    sqlite3_close(db);
    if (!problem.empty()) report.SetProblem(problem);
    for (const SqliteTable& table : tables) {
        report.rows += table.rows.size();
        if (table.name == SqliteTableName(CDefectTable::kTableCode)) {
            report.defects = table.rows.size();
        }
        if (table.name == SqliteTableName(CUserTable::kTableCode)) {
            report.people = table.rows.size();
        }
    }
    return report;
}

// Runs open in a new process, forked from this one with its free memory given back first: the
// open then maps every page it uses afresh, as when a program starts on a project.
OpenReport InNewProcess(OpenReport (*open)()) {
    OpenReport report;
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        report.SetProblem("pipe failed");
        return report;
    }
    malloc_trim(0);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        const OpenReport done = open();
        const bool sent = ::write(pipeEnds[1], &done, sizeof done) == sizeof done;
        _exit(sent ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    if (child < 0) {
        ::close(pipeEnds[0]);
        report.SetProblem("fork failed");
        return report;
    }
    size_t got = 0;
    auto* bytes = reinterpret_cast<char*>(&report);
    while (got < sizeof report) {
        const ssize_t n = ::read(pipeEnds[0], bytes + got, sizeof report - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (got != sizeof report || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        report = OpenReport{};
        report.SetProblem("the process of a pass ended without its report");
    }
    return report;
}

// The file read from start to end; false when it cannot be.
bool ReadWholeFile(const std::string& path, double& seconds, uint64_t& bytes) {
    std::vector<char> buffer(1 << 20);
    const auto began = Clock::now();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bytes = 0;
    ssize_t got;
    while ((got = ::read(fd, buffer.data(), buffer.size())) > 0) {
        bytes += static_cast<uint64_t>(got);
    }
    ::close(fd);
    seconds = Seconds(began);
    return got == 0;
}

// The fastest time of each side over the passes of one way of opening.
struct OpenRow {
    bool run = false;
    double korrin = -1;
    double sqlite = -1;
};

struct OpenResult {
    OpenRow fresh;  // each open in a new process
    OpenRow again;  // opened again in the same process
    double floor = -1;
    uint64_t fileBytes = 0;
    uint64_t defects = 0;
    OpenReport memory;  // the first open in a new process
};
OpenResult g_open;


// Both sides loaded every defect and person.
std::string CompareLoads(const OpenReport& ours, const OpenReport& theirs) {
    if (ours.defects == theirs.defects && ours.people == theirs.people) return "";
    return "the open loaded " + std::to_string(ours.defects) + " defects and " +
           std::to_string(ours.people) + " people, SQLite read " + std::to_string(theirs.defects) +
           " and " + std::to_string(theirs.people);
}

void BM_Open(benchmark::State& state) {
    for (auto _ : state) {
        if (!g_setupProblem.empty()) return Fail(state, g_setupProblem);
        const Fixture& f = TheFixture();
        fakes::FakeServices services;
        OpenResult result;
        double unused = 0;
        uint64_t bytes = 0;
        if (!ReadWholeFile(f.kept.path, unused, bytes) ||
            !ReadWholeFile(f.kept.sqlitePath, unused, bytes)) {
            return Fail(state, "cannot read the fixture's files");
        }
        const auto pass = [&](OpenRow& row, bool newProcess, int number) -> std::string {
            const OpenReport ours = newProcess ? InNewProcess([] { return OpenKorrin(true); })
                                               : OpenKorrin(false);
            if (ours.Failed()) return ours.problem;
            const OpenReport theirs = newProcess ? InNewProcess(OpenSqlite) : OpenSqlite();
            if (theirs.Failed()) return theirs.problem;
            const std::string problem = CompareLoads(ours, theirs);
            if (!problem.empty()) return problem;
            KeepFastest(row.korrin, ours.seconds);
            KeepFastest(row.sqlite, theirs.seconds);
            if (newProcess && number == 0) result.memory = ours;
            result.defects = ours.defects;
            return "";
        };
        for (int number = 0; number < OpenPasses(); ++number) {
            double floor = 0;
            if (!ReadWholeFile(f.kept.path, floor, result.fileBytes)) {
                return Fail(state, "cannot read " + f.kept.path);
            }
            KeepFastest(result.floor, floor);
            const std::string problem = pass(result.fresh, true, number);
            if (!problem.empty()) return Fail(state, problem);
        }
        result.fresh.run = true;
        // Once untimed, so that each side finds the pages it allocates mapped already.
        OpenRow warmUp;
        std::string problem = pass(warmUp, false, 0);
        for (int number = 0; problem.empty() && number < OpenPasses(); ++number) {
            problem = pass(result.again, false, number);
        }
        if (!problem.empty()) return Fail(state, problem);
        result.again.run = true;
        g_open = result;
        // Every table's records and the document's own objects, per defect of the project.
        const double allocations =
            double(result.memory.allocations) / double(std::max<uint64_t>(result.memory.defects, 1));
        state.counters["allocs_per_defect"] = allocations;
        if (allocations > kMostAllocationsPerDefect) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "the open made %.1f allocations per defect (at most %.0f allowed)",
                          allocations, kMostAllocationsPerDefect);
            return Fail(state, text);
        }
        state.SetIterationTime(result.fresh.korrin);
        state.counters["defects"] = static_cast<double>(result.defects);
        state.counters["sqlite_ms"] = result.fresh.sqlite * 1e3;
        state.counters["floor_ms"] = result.floor * 1e3;
        state.counters["ratio"] = result.fresh.korrin / result.fresh.sqlite;
        state.counters["again_ms"] = result.again.korrin * 1e3;
        state.counters["again_ratio"] = result.again.korrin / result.again.sqlite;
    }
}

// ---- The idle check ----------------------------------------------------------------------------

struct CheckResult {
    bool run = false;
    double korrin = -1;  // seconds per call
    double sqlite = -1;
    double floor = -1;
    int calls = 0;
};
CheckResult g_check;

// Seconds per call of `call`, the fastest of the rounds.
template <class Call>
double PerCall(Call&& call) {
    double best = -1;
    for (int round = 0; round < CheckRounds(); ++round) {
        const auto began = Clock::now();
        for (int n = 0; n < ChecksPerRound(); ++n) call();
        KeepFastest(best, Seconds(began) / ChecksPerRound());
    }
    return best;
}

void BM_IdleCheck(benchmark::State& state) {
    for (auto _ : state) {
        if (!g_setupProblem.empty()) return Fail(state, g_setupProblem);
        const Fixture& f = TheFixture();
        fakes::FakeServices services;
        CheckResult result;
        result.calls = CheckRounds() * ChecksPerRound();

        auto document = std::make_unique<CDBDoc>();
        if (!document->OpenProject(f.kept.path, bench::kLargeProjectAdmin,
                                   bench::kLargeProjectPassword)) {
            return Fail(state, "OpenProject answered false");
        }
        // Two sessions active just now: neither is near its time-out.
        const uint64_t now = document->Clock().Ticks();
        std::vector<fakes::FakeWebSession*> sessions;
        for (const char* login : {bench::kLargeProjectAdmin, "user1"}) {
            CUserRecord* user = document->Users().FindByLoginName(login);
            if (user == nullptr) return Fail(state, std::string("no user ") + login);
            auto session = std::make_unique<fakes::FakeWebSession>(user->Id(), now);
            sessions.push_back(session.get());
            document->AddWebSession(std::move(session));
        }
        // The file check due on every call; nothing else due.
        CDBDoc::PeriodicTimes& times = document->Periodic();
        times.databaseCheckInterval = 0;
        times.nextDatabaseCheck = 0;
        times.fennickCheckInterval = -1;
        times.mailImportInterval = -1;
        times.nextSessionExpiry = document->NowSeconds() + 24 * 3600;
        document->DoPeriodicWork();  // the first look takes in the file as it stands
        if (!times.periodicWork || times.nextDatabaseCheck == 0) {
            return Fail(state, "the periodic work did not check the file");
        }
        const uint32_t defects = document->Defects().Count();

        result.korrin = PerCall([&] { document->DoPeriodicWork(); });

        if (document->WebSessions().size() != 2 || document->Defects().Count() != defects) {
            return Fail(state, "the idle check changed what is open");
        }
        for (const fakes::FakeWebSession* session : sessions) {
            if (!session->notices.empty()) return Fail(state, "a session was told of a change");
        }
        document->Close();
        document.reset();

        bench::Sqlite db;
        if (!db.Open(f.kept.sqlitePath, false, bench::SqliteMode::kShared)) {
            return Fail(state, "SQLite open: " + db.Error());
        }
        sqlite3_stmt* version = db.Prepare("PRAGMA data_version");
        if (version == nullptr) return Fail(state, "SQLite prepare: " + db.Error());
        int64_t sum = 0;
        bool stepped = true;
        result.sqlite = PerCall([&] {
            stepped = stepped && sqlite3_step(version) == SQLITE_ROW;
            sum += sqlite3_column_int64(version, 0);
            sqlite3_reset(version);
        });
        if (!stepped) return Fail(state, "PRAGMA data_version failed: " + db.Error());
        benchmark::DoNotOptimize(sum);

        const int fd = ::open(f.kept.path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return Fail(state, "cannot open " + f.kept.path);
        uint8_t counter[4];
        bool read = true;
        result.floor = PerCall([&] {
            read = read && ::pread(fd, counter, sizeof counter, kChangeCounterOffset) == 4;
        });
        ::close(fd);
        if (!read) return Fail(state, "pread failed");

        result.run = true;
        g_check = result;
        state.SetIterationTime(result.korrin * result.calls);
        state.counters["us_per_call"] = result.korrin * 1e6;
        state.counters["sqlite_us"] = result.sqlite * 1e6;
        state.counters["floor_us"] = result.floor * 1e6;
        state.counters["ratio"] = result.korrin / result.sqlite;
    }
}

// ---- Registration and summary ------------------------------------------------------------------

std::string FixtureText() {
    const Fixture& f = TheFixture();
    const bench::LargeProjectReport& r = f.kept.report;
    const double ratio = r.quarterSeconds[0] > 0 ? r.quarterSeconds[3] / r.quarterSeconds[0] : 0;
    char text[1536];
    std::snprintf(
        text, sizeof text,
        "  fixture: %u defects (%u deleted), %u people, %u groups, %u filters, %u tasks,"
        " %u test configurations\n"
        "  %.1f MB in %s on %s, built in %.2f s%s\n"
        "  defect adds by quarter: %.3f %.3f %.3f %.3f s; last / first %.2fx (goal <= %.1fx)  %s\n"
        "  SQLite copy: %llu rows in %u tables, made in %.2f s\n",
        r.defects, r.deleted, bench::kLargeProjectPeople, bench::kLargeProjectGroups,
        bench::kLargeProjectFilters, bench::kLargeProjectTasks, bench::kLargeProjectTestConfigs,
        r.fileBytes / 1e6, f.kept.path.c_str(), f.kept.fileSystem.c_str(), r.seconds,
        f.kept.reused ? " (by an earlier run; kept)" : "", r.quarterSeconds[0], r.quarterSeconds[1],
        r.quarterSeconds[2], r.quarterSeconds[3], ratio, kGoalQuarterRatio,
        Verdict(ratio <= kGoalQuarterRatio), static_cast<unsigned long long>(f.sqliteRows),
        f.sqliteTables, f.kept.sqliteSeconds);
    return text;
}

void PrintOpenRow(const char* name, const OpenRow& row) {
    if (!row.run) {
        std::printf("  %-20s %14s\n", name, "(not run)");
        return;
    }
    std::printf("  %-20s %11.1f ms %11.1f ms %7.2f %11.1f ms\n", name, row.korrin * 1e3,
                row.sqlite * 1e3, row.korrin / row.sqlite, g_open.floor * 1e3);
}

void PrintOpenGoals(const char* name, const OpenRow& row, double goalRatio) {
    if (!row.run) return;
    const double ratio = row.korrin / row.sqlite;
    std::printf("  %-20s %8.1f ms < %.0f ms  %s;  ratio %.2f <= %.1f  %s\n", name,
                row.korrin * 1e3, kOpenGoalSeconds * 1e3, Verdict(row.korrin < kOpenGoalSeconds),
                ratio, goalRatio, Verdict(ratio <= goalRatio));
}

// The file and the memory an open takes, against the record bodies they hold.
void PrintSizeGoals() {
    const Fixture& f = TheFixture();
    if (f.bodyBytes == 0 || !g_open.fresh.run) return;
    std::error_code error;
    const uintmax_t sqliteBytes = std::filesystem::file_size(f.kept.sqlitePath, error);
    const double bodies = double(f.bodyBytes);
    const double file = double(g_open.fileBytes);
    std::printf("  %-20s %8.1f MB, %.2fx the record bodies (%.1f MB) <= %.1f  %s;"
                "  %.2fx SQLite's file (%.1f MB) <= %.2f  %s\n",
                "file size", file / 1e6, file / bodies, bodies / 1e6, kGoalFileRatio,
                Verdict(file / bodies <= kGoalFileRatio),
                error ? 0.0 : file / double(sqliteBytes), error ? 0.0 : sqliteBytes / 1e6,
                kGoalFileSqliteRatio,
                Verdict(!error && file / double(sqliteBytes) <= kGoalFileSqliteRatio));
    const double resident = g_open.memory.after.rssKb * 1024.0;
    std::printf("  %-20s %8.1f MB, %.2fx the record bodies <= %.1f  %s\n", "resident memory",
                resident / 1e6, resident / bodies, kGoalMemoryRatio,
                Verdict(resident / bodies <= kGoalMemoryRatio));
    if (g_open.memory.defects > 0) {
        const double perDefect =
            double(g_open.memory.allocations) / double(g_open.memory.defects);
        std::printf("  %-20s %8.1f per defect <= %.0f  %s\n", "allocations", perDefect,
                    kMostAllocationsPerDefect, Verdict(perDefect <= kMostAllocationsPerDefect));
    }
}

void PrintSummary() {
    std::printf("\nSummary (SQLite %s, WAL; warm page cache; the open the fastest of %d passes,"
                " the check the fastest of %d rounds of %d calls)\n",
                sqlite3_libversion(), OpenPasses(), CheckRounds(), ChecksPerRound());
    std::fputs(FixtureText().c_str(), stdout);
    std::printf("  %-20s %14s %14s %7s %14s\n", "case", "korrin", "sqlite", "ratio", "floor");
    PrintOpenRow("open, new process", g_open.fresh);
    PrintOpenRow("open, again", g_open.again);
    if (g_check.run) {
        std::printf("  %-20s %11.3f us %11.3f us %7.2f %11.3f us\n", "idle check",
                    g_check.korrin * 1e6, g_check.sqlite * 1e6, g_check.korrin / g_check.sqlite,
                    g_check.floor * 1e6);
    } else {
        std::printf("  %-20s %14s\n", "idle check", "(not run)");
    }
    if (g_open.fresh.run && g_open.memory.defects > 0) {
        // Every table's records and the document's own objects, per defect of the project.
        const OpenReport& m = g_open.memory;
        std::printf("  allocations of the open (operator new): %llu, %.1f per defect"
                    " (at most 8 per defect built, else the run fails; 13.1 before the shared"
                    " blocks, about 29 when issue 28 was filed)\n",
                    static_cast<unsigned long long>(m.allocations),
                    double(m.allocations) / double(m.defects));
    }
    if (g_open.fresh.run) {
        const OpenReport& m = g_open.memory;
        std::printf("  floor: %.1f MB read; resident memory after the open in a new process:"
                    " VmRSS %.1f MB (%.1f MB before it), VmHWM %.1f MB%s\n",
                    g_open.fileBytes / 1e6, m.after.rssKb / 1024.0, m.before.rssKb / 1024.0,
                    m.after.peakKb / 1024.0,
                    m.peakReset ? "" : " (the process's peak: it could not be reset)");
    }
    // A tiny run's figures say nothing of the goals.
    if (bench::Tiny()) return;
    std::printf("Goals\n");
    PrintOpenGoals("open, new process", g_open.fresh, kGoalFreshRatio);
    PrintOpenGoals("open, again", g_open.again, kGoalAgainRatio);
    PrintSizeGoals();
    if (g_check.run) {
        const double ratio = g_check.korrin / g_check.sqlite;
        std::printf("  %-20s %8.3f us < %.0f us  %s;  ratio %.2f <= %.1f  %s\n", "idle check",
                    g_check.korrin * 1e6, kCheckGoalSeconds * 1e6,
                    Verdict(g_check.korrin < kCheckGoalSeconds), ratio, kGoalRatio,
                    Verdict(ratio <= kGoalRatio));
    }
}

}  // namespace

documentbench::Part documentbench::RegisterDocOpenBench() {
    g_setupProblem = TheFixture().Prepare();
    bench::Once(benchmark::RegisterBenchmark("BM_Open", BM_Open));
    bench::Once(benchmark::RegisterBenchmark("BM_IdleCheck", BM_IdleCheck));
    std::string banner = "Opening a large project and its idle change check, against SQLite\n";
    banner += g_setupProblem.empty() ? FixtureText() : "  setup failed: " + g_setupProblem + "\n";
    // The fixture's files stay: they are made once per build folder.
    return {banner, PrintSummary, {}};
}

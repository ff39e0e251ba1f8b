// The customer page's data as the gateway gets it: LoadEditCust (42) served by the request server
// in this process (ServeGatewayConnection, as korrinweb serves an accepted connection) on the large
// project (bench/support/LargeProject.h), opened as the server program opens it. The customer is
// the one named on the reported-by entries of the most defects; the reply ends with the history of
// the defects that name the customer, which the server finds by walking every defect's entries.
// Two sessions ask for it:
//
//   no group   a web user in no group: every defect that is not deleted
//   half       the member of the group whose defect security passes the lower half of the defect
//              numbers: of those, the ones the group's filter passes
//
// Each request goes over a fresh socket pair; the reply is read whole by a second thread while
// this one serves. Fastest and median of several requests, after one untimed request that opens
// the record for the session. The peer is a SQLite file of the same defects and of their
// reported-by entries, indexed on the reporter: the entries of the customer, joined to the
// defects, the deleted and (for the half user) filtered ones left out, one row per defect in the
// defect table's order, with the five texts a history row shows. Both sides must give the same
// defect numbers in the same order; a difference fails the run. Goals: under 20 ms; within 3x
// SQLite. A missed goal is reported, not failed.
//
// The project file and its SQLite copy are made once per build folder and kept, beside a note of
// how they were made, as bench_server's list benchmark does with its own.
//
// Environment: KORRIN_BENCH_DIR, KORRIN_BENCH_TINY (1,000 defects, a few requests).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "bench/server/ServerBenches.h"
#include "bench/support/BenchSupport.h"
#include "bench/support/LargeProject.h"
#include "bench/support/ServerBench.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "wire/ByteStream.h"
#include "wire/RecordEditMessages.h"
#include "wire/RecordPageMessages.h"
#include "wire/WireProtocol.h"

#ifndef KORRIN_BENCH_BUILD_DIR
#define KORRIN_BENCH_BUILD_DIR "."
#endif

namespace {

using bench::Clock;
using bench::Seconds;
using bench::Verdict;

constexpr uint64_t kSeed = 0x4B6F7272696E3139ULL;
constexpr uint32_t kDefectCount = 100000;
constexpr uint32_t kTinyDefectCount = 1000;
// Raised whenever what the kept files hold changes.
constexpr int kFixtureVersion = 2;

constexpr int kRequests = 30;
constexpr int kTinyRequests = 2;

constexpr double kGoalSeconds = 0.020;
constexpr double kGoalRatio = 3.0;

// The history row's texts by field id: number, date found, summary, reference, status.
constexpr uint16_t kHistoryFields[] = {1, 8, 2, 25, 6};

uint32_t Defects() { return bench::Tiny() ? kTinyDefectCount : kDefectCount; }
int Requests() { return bench::Tiny() ? kTinyRequests : kRequests; }

// ---- The fixture -------------------------------------------------------------------------------

constexpr const char* kSchema =
    "CREATE TABLE defects (id INTEGER PRIMARY KEY, deleted INTEGER NOT NULL,"
    " number INTEGER NOT NULL, number_text TEXT, found_text TEXT, summary TEXT,"
    " reference_text TEXT, status_text TEXT);"
    "CREATE TABLE entries (defect INTEGER NOT NULL, position INTEGER NOT NULL,"
    " reporter INTEGER NOT NULL);"
    "CREATE INDEX entries_reporter ON entries (reporter, defect);";

// ?1 the customer, ?2 the highest defect number the session may see.
constexpr const char* kHistoryQuery =
    "SELECT DISTINCT d.id, d.number_text, d.found_text, d.summary, d.reference_text,"
    " d.status_text FROM entries e JOIN defects d ON d.id = e.defect"
    " WHERE e.reporter = ?1 AND d.deleted = 0 AND d.number <= ?2 ORDER BY d.id";

struct Fixture {
    bench::KeptProject kept;
    uint32_t customerId = 0;
    uint32_t customerDefects = 0;  // not deleted, naming the customer

    std::string Prepare() {
        bench::KeptProject::Recipe recipe{kFixtureVersion, kSeed,
                                          [this] { return CopyToSqlite(); }};
        recipe.writeExtra = [this](std::ostream& note) {
            note << ' ' << customerId << ' ' << customerDefects;
        };
        recipe.readExtra = [this](std::istream& note) { note >> customerId >> customerDefects; };
        return kept.Prepare(bench::BenchDir(KORRIN_BENCH_BUILD_DIR), "bench_recordpage", Defects(),
                            recipe);
    }

    // The defects and their entries as the project's own code loads them; picks the customer.
    std::string CopyToSqlite() {
        // Whatever a note that did not read whole left here.
        customerId = 0;
        customerDefects = 0;
        bench::LargeProject project;
        std::string problem = project.Open(kept.path);
        if (!problem.empty()) return "LargeProject::Open: " + problem;
        bench::Sqlite db;
        if (!db.Create(kept.sqlitePath, kSchema, bench::SqliteMode::kShared)) {
            return "SQLite create: " + db.Error();
        }
        sqlite3_stmt* defect = db.Prepare("INSERT INTO defects VALUES (?,?,?,?,?,?,?,?)");
        sqlite3_stmt* entry = db.Prepare("INSERT INTO entries VALUES (?,?,?)");
        if (defect == nullptr || entry == nullptr) return "SQLite prepare: " + db.Error();
        std::map<uint32_t, uint32_t> named;  // reporter -> defects not deleted naming it
        CDefectTable& defects = project.Defects();
        for (uint32_t i = 1; i <= defects.Count(); ++i) {
            auto* d = static_cast<CDefectRecord*>(defects.RecordAt(i));
            sqlite3_bind_int64(defect, 1, d->Id());
            sqlite3_bind_int64(defect, 2, d->IsDeleted() ? 1 : 0);
            sqlite3_bind_int64(defect, 3, d->GetNumber());
            int index = 4;
            for (uint16_t field : kHistoryFields) {
                std::string text;
                d->GetFieldText(field, text, nullptr);
                sqlite3_bind_text(defect, index++, text.data(), static_cast<int>(text.size()),
                                  SQLITE_TRANSIENT);
            }
            if (bench::StepAndReset(defect) != SQLITE_DONE) return "SQLite insert: " + db.Error();
            std::vector<uint32_t> reporters;
            for (uint32_t n = 1; n <= d->GetReportedByCount(); ++n) {
                const uint32_t reporter = d->GetReportedByEntry(n)->GetReporter();
                sqlite3_bind_int64(entry, 1, d->Id());
                sqlite3_bind_int64(entry, 2, n);
                sqlite3_bind_int64(entry, 3, reporter);
                if (bench::StepAndReset(entry) != SQLITE_DONE) {
                    return "SQLite insert: " + db.Error();
                }
                if (std::find(reporters.begin(), reporters.end(), reporter) == reporters.end()) {
                    reporters.push_back(reporter);
                }
            }
            if (!d->IsDeleted()) {
                for (uint32_t reporter : reporters) ++named[reporter];
            }
        }
        if (!db.Exec("COMMIT") || !db.Exec("ANALYZE")) return "SQLite commit: " + db.Error();
        for (const auto& [reporter, count] : named) {
            auto* person = dynamic_cast<CUserRecord*>(project.People().FindById(reporter));
            if (person == nullptr || !person->IsCustomer() || person->IsDeleted()) continue;
            if (count > customerDefects) {
                customerId = reporter;
                customerDefects = count;
            }
        }
        return customerId != 0 ? "" : "no customer reports a defect";
    }
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

// ---- The server in this process ----------------------------------------------------------------

using bench::Bytes;

// A history is larger than a socket pair's buffer: the reply is read alongside.
Bytes LoadEditCust(uint32_t cookie, uint32_t customerId) {
    wire::ByteSink sink;
    sink.WriteU8(static_cast<uint8_t>(wire::WireCommandCode::LoadEditCust));
    wire::RecordEditRequest{cookie, customerId, wire::kRecordModeView}.Encode(sink);
    return bench::ExchangeLarge(sink.Bytes());
}

// ---- Reading the reply -------------------------------------------------------------------------

struct History {
    uint8_t status = 0xFF;
    std::string problem;                        // a reply that does not read whole
    std::vector<std::vector<std::string>> rows;  // the five texts of each
};

// The customer reply: the record page header, the fields, then the history.
History ReadHistory(const Bytes& reply) {
    History history;
    wire::ByteSource source(reply);
    if (!source.ReadU8(history.status)) {
        history.problem = "no status";
        return history;
    }
    if (history.status != 0) return history;
    wire::CustomerPageReply page;
    if (!page.Decode(source)) {
        history.problem = "the reply does not read whole";
        return history;
    }
    if (source.Remaining() != 0) history.problem = "bytes after the history";
    for (const auto& row : page.history) {
        history.rows.push_back({row.number, row.dateFound, row.summary, row.reference, row.status});
    }
    return history;
}

// ---- SQLite ------------------------------------------------------------------------------------

std::vector<std::vector<std::string>> SqliteHistory(sqlite3_stmt* query, uint32_t customer,
                                                    uint32_t highest) {
    std::vector<std::vector<std::string>> rows;
    sqlite3_bind_int64(query, 1, customer);
    sqlite3_bind_int64(query, 2, highest);
    while (sqlite3_step(query) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int column = 1; column <= 5; ++column) {
            const auto* text = sqlite3_column_text(query, column);
            row.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
        }
        rows.push_back(std::move(row));
    }
    sqlite3_reset(query);
    return rows;
}

// ---- The case ----------------------------------------------------------------------------------

struct Side {
    double fastest = -1;
    double median = 0;
};

Side Time(const std::function<void()>& request) {
    std::vector<double> times;
    for (int n = 0; n < Requests(); ++n) {
        const auto began = Clock::now();
        request();
        times.push_back(Seconds(began));
    }
    const bench::FastestAndMedian spread = bench::Spread(std::move(times));
    return {spread.fastest, spread.median};
}

struct SessionResult {
    const char* name = "";
    bool run = false;
    bool served = false;
    uint8_t status = 0;
    size_t rows = 0;
    size_t replyBytes = 0;
    Side korrin;
    Side sqlite;
};

std::string g_setupProblem;
SessionResult g_results[2];

void BM_LoadEditCust(benchmark::State& state) {
    for (auto _ : state) {
        if (!g_setupProblem.empty()) return bench::Fail(state, g_setupProblem);
        Fixture& f = TheFixture();
        bench::Sqlite db;
        if (!db.Open(f.kept.sqlitePath, false, bench::SqliteMode::kShared)) {
            return bench::Fail(state, "SQLite open: " + db.Error());
        }
        sqlite3_stmt* query = db.Prepare(kHistoryQuery);
        if (query == nullptr) return bench::Fail(state, "SQLite prepare: " + db.Error());
        bench::InProcessServer server;
        std::string problem = server.Open(f.kept.path);
        if (!problem.empty()) {
            server.Close();
            return bench::Fail(state, problem);
        }
        const std::string logins[2] = {bench::LargeProjectWebLogin(1),
                                       bench::kLargeProjectGroupWebLogin};
        const uint32_t highest[2] = {UINT32_MAX, Defects() / 2};
        double timed = 0;
        for (int s = 0; s < 2 && problem.empty(); ++s) {
            SessionResult& result = g_results[s];
            result.name = s == 0 ? "no group" : "half group";
            const std::optional<uint32_t> login = server.Login(logins[s]);
            if (!login) {
                problem = logins[s] + " cannot log in";
                break;
            }
            const uint32_t cookie = *login;
            // Opens the record for the session; also the reply both sides must agree on.
            const Bytes first = LoadEditCust(cookie, f.customerId);
            const History history = ReadHistory(first);
            result.run = true;
            result.status = history.status;
            result.replyBytes = first.size();
            if (history.status == static_cast<uint8_t>(wire::WireStatus::UnsupportedCommand)) {
                // The command is not served by this build: nothing to time or compare.
                server.Logout(cookie);
                continue;
            }
            if (history.status != 0 || !history.problem.empty()) {
                problem = std::string(result.name) + ": LoadEditCust answers status " +
                          std::to_string(history.status) + " " + history.problem;
                break;
            }
            result.served = true;
            const auto expected = SqliteHistory(query, f.customerId, highest[s]);
            result.rows = history.rows.size();
            if (history.rows.size() != expected.size()) {
                problem = std::string(result.name) + ": korrin lists " +
                          std::to_string(history.rows.size()) + " defects, SQLite " +
                          std::to_string(expected.size());
                break;
            }
            for (size_t r = 0; r < expected.size() && problem.empty(); ++r) {
                if (history.rows[r][0] != expected[r][0]) {
                    problem = std::string(result.name) + ": row " + std::to_string(r + 1) +
                              " is defect " + history.rows[r][0] + " for korrin, " +
                              expected[r][0] + " for SQLite";
                }
            }
            if (!problem.empty()) break;
            bool same = true;
            result.korrin = Time([&] {
                const Bytes reply = LoadEditCust(cookie, f.customerId);
                same = same && reply.size() == first.size();
            });
            result.sqlite = Time([&] {
                const auto rows = SqliteHistory(query, f.customerId, highest[s]);
                same = same && rows.size() == expected.size();
            });
            if (!same) problem = std::string(result.name) + ": a later reply differs";
            timed += result.korrin.fastest;
            server.Logout(cookie);
        }
        server.Close();
        if (!problem.empty()) return bench::Fail(state, problem);
        state.SetIterationTime(timed > 0 ? timed : 1e-9);
    }
}

}  // namespace

namespace serverbench {

std::string RegisterRecordPageBench() {
    g_setupProblem = TheFixture().Prepare();
    bench::Once(benchmark::RegisterBenchmark("BM_LoadEditCust", BM_LoadEditCust));
    const Fixture& f = TheFixture();
    if (!g_setupProblem.empty()) return "  record page setup failed: " + g_setupProblem + "\n";
    char text[1024];
    std::snprintf(text, sizeof text,
                  "  record page fixture: %u defects (%u deleted) in %s on %s%s; customer %u"
                  " named on %u defects not deleted\n",
                  f.kept.report.defects, f.kept.report.deleted, f.kept.path.c_str(),
                  f.kept.fileSystem.c_str(), f.kept.reused ? " (kept from an earlier run)" : "",
                  f.customerId, f.customerDefects);
    return text;
}

void PrintRecordPageSummary() {
    if (!g_results[0].run) return;
    std::printf("LoadEditCust of customer %u (in process; SQLite %s, a file on %s), fastest of %d"
                " (median)\n",
                TheFixture().customerId, sqlite3_libversion(), TheFixture().kept.fileSystem.c_str(),
                Requests());
    for (const SessionResult& r : g_results) {
        if (!r.run) continue;
        if (!r.served) {
            std::printf("  %-10s LoadEditCust is not served by this build (status %u)\n", r.name,
                        r.status);
            continue;
        }
        const double ratio = r.korrin.fastest / r.sqlite.fastest;
        std::printf("  %-10s %5zu defects, reply %zu bytes: korrin %.3f ms (%.3f)   SQLite %.3f ms"
                    " (%.3f)   ratio %.2f\n",
                    r.name, r.rows, r.replyBytes, r.korrin.fastest * 1e3, r.korrin.median * 1e3,
                    r.sqlite.fastest * 1e3, r.sqlite.median * 1e3, ratio);
        std::printf("  %-10s goals: %.3f ms < %.0f ms  %s;  ratio %.2f <= %.1f  %s\n", "",
                    r.korrin.fastest * 1e3, kGoalSeconds * 1e3,
                    Verdict(r.korrin.fastest < kGoalSeconds), ratio, kGoalRatio,
                    Verdict(ratio <= kGoalRatio));
    }
}

}  // namespace serverbench

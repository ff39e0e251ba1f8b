// The web defect list as the gateway gets it: korrinweb (started as a process of its own, logged
// in as the administrator) serves the large project (bench/support/LargeProject.h) on loopback,
// and this program plays the gateway, one connection per request, as the gateway does. Each web
// user of the fixture lists the defects through the public filter that passes the lower half of
// the defect numbers, 20 rows a page, sorted by priority, then summary. The peer is a SQLite file
// holding the same rows (the deleted mark, the number, the priority's order, the summary and the
// five cells the list shows), with an index on the two sort keys that also holds what the filter
// tests, so that rows skipped by an offset are never read.
//
//   cold   a fresh session's first RecordList of 'dfct' (log-in untimed): the server builds the
//          session's list (filter, sort) and sends its first page; the fastest of several
//          sessions, each logged out after. SQLite: the same filter and order, every row of the
//          result stepped. Both sides must agree on the total and on the first page's ids.
//          Goals: under 100 ms; within 2x SQLite.
//   warm   RecordList of 'dfct' from row 1 and from the middle row of the list (the filter
//          leaves about 49,000 of 100,000 defects, so the middle is near row 24,500), by 1 and by
//          4 clients at once (each its own session, its list built), beside GetListPermissions
//          (the floor: a request that does no work) and SQLite's page at the same offset
//          (LIMIT 20 OFFSET n, columns read; at most 5 s of them). Requests per second, median
//          and 99th percentile. Goals: 2,000 per second or more in each case; the middle page's
//          median within 1.2x the first's; at least half the floor's rate.
// A missed goal is reported, not failed; a disagreement with SQLite fails the run.
//
// The project file and its SQLite copy are made once per build folder and kept, with a note of
// how the project was built beside them; a later run reuses them. Delete the files to have them
// made again. The server changes the project as any station does (log-ins, log-outs).
//
// Environment:
//   KORRIN_BENCH_DIR   where the files go (default: this program's build folder).
//   KORRIN_BENCH_TINY  when set, 1,000 defects, one cold pass, a few warm requests (the ctest
//                      smoke run).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/server/KorrinwebServer.h"
#include "bench/server/ServerBenches.h"
#include "bench/support/BenchSupport.h"
#include "bench/support/LargeProject.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ListItem.h"
#include "support/WebClient.h"
#include "wire/ListMessages.h"
#include "wire/SessionMessages.h"
#include "wire/WireProtocol.h"

#ifndef KORRIN_BENCH_BUILD_DIR
#define KORRIN_BENCH_BUILD_DIR "."
#endif

namespace {

using bench::Clock;
using bench::Fail;
using bench::KeepFastest;
using bench::Seconds;
using bench::Verdict;
using serverbench::DefectPage;
using serverbench::FirstDifference;
using webclient::Reply;

constexpr uint64_t kSeed = 0x4B6F7272696E3039ULL;
constexpr uint32_t kDefectCount = 100000;
constexpr uint32_t kTinyDefectCount = 1000;
// Raised whenever what the kept files hold changes, so that files of an older build are made
// again.
constexpr int kFixtureVersion = 2;

constexpr int kColdPasses = 7;
constexpr int kWarmRequestsPerClient = 2000;
constexpr int kTinyWarmRequests = 10;
constexpr int kSqlitePageQueries = 2000;
// The SQLite pages of one case stop early once they took this long.
constexpr double kSqlitePageSeconds = 5.0;

constexpr double kColdGoalSeconds = 0.100;
constexpr double kColdGoalRatio = 2.0;
constexpr double kWarmGoalRate = 2000;
constexpr double kMiddleGoalRatio = 1.2;
constexpr double kFloorGoalRatio = 0.5;

constexpr uint32_t kPriorityList = FourCharCode("prio");
// The cells the web users' list shows (the default columns), in the order of the table's
// columns from summary on: summary, number, type, priority, status.
constexpr uint16_t kShownColumns[] = {2, 1, 4, 5, 6};

uint32_t Defects() { return bench::Tiny() ? kTinyDefectCount : kDefectCount; }
int ColdPasses() { return bench::Tiny() ? 1 : kColdPasses; }
int WarmRequests() { return bench::Tiny() ? kTinyWarmRequests : kWarmRequestsPerClient; }
int SqlitePageQueries() { return bench::Tiny() ? kTinyWarmRequests : kSqlitePageQueries; }

// The fixture is made once per build folder unless KORRIN_BENCH_DIR names another.
std::string Folder() { return bench::BenchDir(KORRIN_BENCH_BUILD_DIR); }

// ---- The fixture -------------------------------------------------------------------------------

constexpr const char* kSchema =
    "CREATE TABLE defects (id INTEGER PRIMARY KEY, deleted INTEGER NOT NULL,"
    " number INTEGER NOT NULL, priority_order INTEGER, summary TEXT NOT NULL,"
    " number_text TEXT, type_text TEXT, priority_text TEXT, status_text TEXT);"
    "CREATE INDEX defects_sort ON defects (priority_order, summary COLLATE NOCASE, id, deleted,"
    " number);";

// The web users' list: not deleted, through the half filter, in their order. A missing priority
// is NULL, first in ascending order as in the defect table's; ties go by id.
constexpr const char* kListWhereOrder =
    " FROM defects WHERE deleted = 0 AND number BETWEEN 1 AND ?1"
    " ORDER BY priority_order, summary COLLATE NOCASE, id";

struct Fixture {
    bench::KeptProject kept;

    std::string Prepare() {
        const bench::KeptProject::Recipe recipe{kFixtureVersion, kSeed,
                                                [this] { return CopyToSqlite(); }};
        return kept.Prepare(Folder(), "bench_server", Defects(), recipe);
    }

    // The defects as the project's own code loads them, into the SQLite file.
    std::string CopyToSqlite() {
        bench::LargeProject project;
        std::string problem = project.Open(kept.path);
        if (!problem.empty()) return "LargeProject::Open: " + problem;
        bench::Sqlite db;
        if (!db.Create(kept.sqlitePath, kSchema, bench::SqliteMode::kShared)) {
            return "SQLite create: " + db.Error();
        }
        sqlite3_stmt* insert = db.Prepare("INSERT INTO defects VALUES (?,?,?,?,?,?,?,?,?)");
        if (insert == nullptr) return "SQLite prepare: " + db.Error();
        CListItemTable* priorities = project.List(kPriorityList);
        CDefectTable& defects = project.Defects();
        for (uint32_t i = 1; i <= defects.Count(); ++i) {
            auto* d = static_cast<CDefectRecord*>(defects.RecordAt(i));
            sqlite3_bind_int64(insert, 1, d->Id());
            sqlite3_bind_int64(insert, 2, d->IsDeleted() ? 1 : 0);
            sqlite3_bind_int64(insert, 3, d->GetNumber());
            const auto* priority =
                d->GetPriority() != 0 && priorities != nullptr
                    ? static_cast<const CListItem*>(priorities->FindById(d->GetPriority()))
                    : nullptr;
            if (priority != nullptr) {
                sqlite3_bind_int64(insert, 4, priority->GetOrder());
            } else {
                sqlite3_bind_null(insert, 4);
            }
            int index = 5;
            for (uint16_t column : kShownColumns) {
                std::string text;
                d->GetFieldText(column, text, nullptr);
                sqlite3_bind_text(insert, index++, text.data(), static_cast<int>(text.size()),
                                  SQLITE_TRANSIENT);
            }
            if (bench::StepAndReset(insert) != SQLITE_DONE) return "SQLite insert: " + db.Error();
        }
        if (!db.Exec("COMMIT") || !db.Exec("ANALYZE")) return "SQLite commit: " + db.Error();
        return "";
    }
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

std::string g_setupProblem;

// ---- Figures -----------------------------------------------------------------------------------

// Latencies of many requests and the wall time they took.
struct Rate {
    bool run = false;
    uint64_t requests = 0;
    double seconds = 0;
    double median = 0;
    double p99 = 0;

    double PerSecond() const { return seconds > 0 ? requests / seconds : 0; }
};

Rate Summarise(std::vector<double> latencies, double wallSeconds) {
    Rate rate;
    rate.run = true;
    rate.requests = latencies.size();
    rate.seconds = wallSeconds;
    if (latencies.empty()) return rate;
    std::sort(latencies.begin(), latencies.end());
    rate.median = latencies[latencies.size() / 2];
    rate.p99 = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    return rate;
}

struct ColdResult {
    bool run = false;
    double korrinSeconds = -1;
    double korrinMedian = 0;
    double sqliteSeconds = -1;
    uint32_t total = 0;
};

// The warm cases: rows from 1 and from the middle, by 1 and 4 clients; and the floor.
struct WarmResult {
    bool run = false;
    uint32_t middleRow = 0;
    Rate korrin[2][2];  // [first 1, middle][1 client, 4 clients]
    Rate floor[2];      // [1 client, 4 clients]
    Rate sqlite[2];     // [offset 0, middle offset]
    std::string plan;
};

ColdResult g_cold;
WarmResult g_warm;

// ---- The server --------------------------------------------------------------------------------

serverbench::KorrinwebServer& TheServer() {
    static serverbench::KorrinwebServer server;
    return server;
}

std::optional<uint32_t> LoginWebUser(uint32_t n) {
    return TheServer().Login(bench::LargeProjectWebLogin(n));
}

void Logout(uint32_t cookie) { TheServer().Logout(cookie); }

Reply RequestPage(uint32_t cookie, uint32_t firstRow) {
    return TheServer().Send(wire::RecordListRequest{wire::kDefectTableCode, cookie, firstRow});
}

// ---- SQLite ------------------------------------------------------------------------------------

class SqliteSide {
public:
    std::string Open() {
        if (!db_.Open(TheFixture().kept.sqlitePath, false, bench::SqliteMode::kShared)) {
            return "SQLite open: " + db_.Error();
        }
        const std::string all = std::string("SELECT id") + kListWhereOrder;
        const std::string page = std::string("SELECT id, number_text, summary, type_text,"
                                              " priority_text, status_text") +
                                 kListWhereOrder + " LIMIT ?2 OFFSET ?3";
        whole_ = db_.Prepare(all.c_str());
        page_ = db_.Prepare(page.c_str());
        if (whole_ == nullptr || page_ == nullptr) return "SQLite prepare: " + db_.Error();
        const int64_t last = Defects() / 2;
        sqlite3_bind_int64(whole_, 1, last);
        sqlite3_bind_int64(page_, 1, last);
        sqlite3_bind_int64(page_, 2, bench::kLargeProjectWebRowsPerPage);
        // Reads the file once, so that both sides start with a warm page cache.
        Whole();
        return "";
    }

    // Every row of the list, stepped.
    std::vector<uint32_t> Whole() {
        std::vector<uint32_t> ids;
        while (sqlite3_step(whole_) == SQLITE_ROW) {
            ids.push_back(static_cast<uint32_t>(sqlite3_column_int64(whole_, 0)));
        }
        sqlite3_reset(whole_);
        return ids;
    }

    // One page from offset, its cells read as an application takes them.
    std::vector<uint32_t> Page(uint32_t offset) {
        std::vector<uint32_t> ids;
        std::vector<std::string> cells;
        sqlite3_bind_int64(page_, 3, offset);
        while (sqlite3_step(page_) == SQLITE_ROW) {
            ids.push_back(static_cast<uint32_t>(sqlite3_column_int64(page_, 0)));
            for (int column = 1; column <= 5; ++column) {
                const auto* text = sqlite3_column_text(page_, column);
                cells.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
            }
        }
        sqlite3_reset(page_);
        return ids;
    }

    // How SQLite runs the page query.
    std::string Plan() {
        const std::string sql = std::string("EXPLAIN QUERY PLAN SELECT id, summary") +
                                kListWhereOrder + " LIMIT 20 OFFSET 0";
        sqlite3_stmt* statement = db_.Prepare(sql.c_str());
        if (statement == nullptr) return "unknown";
        sqlite3_bind_int64(statement, 1, Defects() / 2);
        return bench::QueryPlanText(statement);
    }

private:
    bench::Sqlite db_;
    sqlite3_stmt* whole_ = nullptr;
    sqlite3_stmt* page_ = nullptr;
};

SqliteSide& Sqlite() {
    static SqliteSide side;
    return side;
}

std::vector<uint32_t> PageIds(const wire::ListReply& page) {
    std::vector<uint32_t> ids;
    for (const wire::ListReply::Row& row : page.rows) ids.push_back(row.id);
    return ids;
}

// ---- Cold --------------------------------------------------------------------------------------

void BM_ColdFirstPage(benchmark::State& state) {
    for (auto _ : state) {
        if (!g_setupProblem.empty()) return Fail(state, g_setupProblem);
        ColdResult result;
        std::vector<double> times;
        std::vector<uint32_t> expected;
        for (int pass = 0; pass < ColdPasses(); ++pass) {
            const auto sqliteBegan = Clock::now();
            expected = Sqlite().Whole();
            const double sqliteSeconds = Seconds(sqliteBegan);
            KeepFastest(result.sqliteSeconds, sqliteSeconds);

            const std::optional<uint32_t> cookie = LoginWebUser(1);
            if (!cookie) return Fail(state, "web1 cannot log in");
            const auto began = Clock::now();
            const Reply reply = RequestPage(*cookie, 1);
            const double seconds = Seconds(began);
            Logout(*cookie);
            const std::optional<wire::ListReply> page = DefectPage(reply);
            if (!page) {
                return Fail(state, "the first page is no list (" +
                                       std::to_string(reply.bytes.size()) + " bytes)");
            }
            if (page->total != expected.size()) {
                return Fail(state, "korrin lists " + std::to_string(page->total) +
                                       " defects, SQLite " + std::to_string(expected.size()));
            }
            const std::vector<uint32_t> first(
                expected.begin(),
                expected.begin() + std::min<size_t>(expected.size(),
                                                    bench::kLargeProjectWebRowsPerPage));
            if (PageIds(*page) != first) {
                return Fail(state, "the first pages differ at " +
                                       FirstDifference(PageIds(*page), first));
            }
            times.push_back(seconds);
        }
        const bench::FastestAndMedian spread = bench::Spread(std::move(times));
        result.run = true;
        result.korrinSeconds = spread.fastest;
        result.korrinMedian = spread.median;
        result.total = static_cast<uint32_t>(expected.size());
        g_cold = result;
        state.SetIterationTime(result.korrinSeconds);
        state.counters["rows"] = result.total;
        state.counters["sqlite_ms"] = result.sqliteSeconds * 1e3;
        state.counters["ratio"] = result.korrinSeconds / result.sqliteSeconds;
    }
}

// ---- Warm --------------------------------------------------------------------------------------

// Runs request on clients threads at once, WarmRequests() each; false when a reply was wrong.
bool RunClients(int clients, const std::function<bool(int client)>& request, Rate& rate) {
    std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
    std::atomic<bool> ok{true};
    const auto began = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c]() {
            std::vector<double>& mine = latencies[static_cast<size_t>(c)];
            mine.reserve(static_cast<size_t>(WarmRequests()));
            for (int n = 0; n < WarmRequests() && ok; ++n) {
                const auto sent = Clock::now();
                if (!request(c)) ok = false;
                mine.push_back(Seconds(sent));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    const double wall = Seconds(began);
    std::vector<double> all;
    for (const auto& mine : latencies) all.insert(all.end(), mine.begin(), mine.end());
    rate = Summarise(std::move(all), wall);
    return ok;
}

void BM_WarmPages(benchmark::State& state) {
    for (auto _ : state) {
        if (!g_setupProblem.empty()) return Fail(state, g_setupProblem);
        WarmResult result;
        if (!g_cold.run) return Fail(state, "the cold case did not run");
        result.middleRow = g_cold.total / 2 + 1;
        result.plan = Sqlite().Plan();

        std::vector<uint32_t> cookies;
        for (uint32_t n = 1; n <= bench::kLargeProjectWebUsers; ++n) {
            const std::optional<uint32_t> cookie = LoginWebUser(n);
            if (!cookie) return Fail(state, bench::LargeProjectWebLogin(n) + " cannot log in");
            cookies.push_back(*cookie);
            if (!DefectPage(RequestPage(*cookie, 1))) return Fail(state, "no first page");
        }
        const uint32_t rows[2] = {1, result.middleRow};
        const std::vector<uint32_t> expectedMiddle = Sqlite().Page(result.middleRow - 1);
        const int clientCounts[2] = {1, 4};
        std::string problem;
        for (int r = 0; r < 2 && problem.empty(); ++r) {
            for (int c = 0; c < 2 && problem.empty(); ++c) {
                const uint32_t firstRow = rows[r];
                const bool ok = RunClients(
                    clientCounts[c],
                    [&](int client) {
                        const std::optional<wire::ListReply> page =
                            DefectPage(RequestPage(cookies[static_cast<size_t>(client)], firstRow));
                        return page && page->firstRow == firstRow &&
                               (firstRow != result.middleRow || PageIds(*page) == expectedMiddle);
                    },
                    result.korrin[r][c]);
                if (!ok) problem = "a wrong page from row " + std::to_string(firstRow);
            }
        }
        for (int c = 0; c < 2 && problem.empty(); ++c) {
            const bool ok = RunClients(
                clientCounts[c],
                [&](int client) {
                    const Reply reply = TheServer().Send(
                        wire::GetListPermissionsRequest{cookies[static_cast<size_t>(client)]});
                    return reply.bytes.size() == 2;
                },
                result.floor[c]);
            if (!ok) problem = "a wrong reply to GetListPermissions";
        }
        for (int r = 0; r < 2 && problem.empty(); ++r) {
            std::vector<double> latencies;
            const auto began = Clock::now();
            for (int n = 0; n < SqlitePageQueries() && Seconds(began) < kSqlitePageSeconds;
                 ++n) {
                const auto asked = Clock::now();
                const std::vector<uint32_t> ids = Sqlite().Page(rows[r] - 1);
                latencies.push_back(Seconds(asked));
                if (ids.empty()) problem = "SQLite gave no page";
            }
            result.sqlite[r] = Summarise(std::move(latencies), Seconds(began));
        }
        for (uint32_t cookie : cookies) Logout(cookie);
        if (!problem.empty()) return Fail(state, problem);
        result.run = true;
        g_warm = result;
        state.SetIterationTime(result.korrin[1][0].seconds);
        state.counters["first_rps"] = result.korrin[0][0].PerSecond();
        state.counters["middle_rps"] = result.korrin[1][0].PerSecond();
        state.counters["floor_rps"] = result.floor[0].PerSecond();
    }
}

// ---- Registration and summary ------------------------------------------------------------------

std::string FixtureText() {
    const bench::KeptProject& f = TheFixture().kept;
    const bench::LargeProjectReport& r = f.report;
    char text[1024];
    std::snprintf(text, sizeof text,
                  "  fixture: %u defects (%u deleted), %.1f MB in %s on %s, built in %.2f s%s;"
                  " SQLite copy in %.2f s\n",
                  r.defects, r.deleted, r.fileBytes / 1e6, f.path.c_str(), f.fileSystem.c_str(),
                  r.seconds, f.reused ? " (by an earlier run; kept)" : "", f.sqliteSeconds);
    return text;
}

void Register() {
    Fixture& f = TheFixture();
    g_setupProblem = f.Prepare();
    if (g_setupProblem.empty()) g_setupProblem = Sqlite().Open();
    if (g_setupProblem.empty()) g_setupProblem = TheServer().Start(f.kept.path);
    bench::Once(benchmark::RegisterBenchmark("BM_ColdFirstPage", BM_ColdFirstPage));
    bench::Once(benchmark::RegisterBenchmark("BM_WarmPages", BM_WarmPages));
}

void PrintRate(const char* name, const Rate& rate) {
    if (!rate.run) {
        std::printf("  %-32s %10s\n", name, "(not run)");
        return;
    }
    std::printf("  %-32s %8llu %10.0f %10.3f %10.3f\n", name,
                static_cast<unsigned long long>(rate.requests), rate.PerSecond(),
                rate.median * 1e3, rate.p99 * 1e3);
}

void PrintSummary() {
    std::printf("\nSummary (korrinweb on loopback, one connection per request; SQLite %s, a file"
                " on %s)\n",
                sqlite3_libversion(), TheFixture().kept.fileSystem.c_str());
    if (g_cold.run) {
        const double ratio = g_cold.korrinSeconds / g_cold.sqliteSeconds;
        std::printf("Cold: a fresh session's first page of %u defects (fastest of %d; median"
                    " %.2f ms)\n"
                    "  korrin RecordList %.2f ms   SQLite whole result %.2f ms   ratio %.2f\n",
                    g_cold.total, ColdPasses(), g_cold.korrinMedian * 1e3,
                    g_cold.korrinSeconds * 1e3, g_cold.sqliteSeconds * 1e3, ratio);
    }
    if (g_warm.run) {
        const WarmResult& w = g_warm;
        std::printf("Warm: %d requests a client; middle row %u; SQLite plan: %s\n", WarmRequests(),
                    w.middleRow, w.plan.c_str());
        std::printf("  %-32s %8s %10s %10s %10s\n", "case", "requests", "req/s", "median ms",
                    "p99 ms");
        const std::string middle = "from row " + std::to_string(w.middleRow);
        PrintRate("korrin from row 1, 1 client", w.korrin[0][0]);
        PrintRate("korrin from row 1, 4 clients", w.korrin[0][1]);
        PrintRate(("korrin " + middle + ", 1 client").c_str(), w.korrin[1][0]);
        PrintRate(("korrin " + middle + ", 4 clients").c_str(), w.korrin[1][1]);
        PrintRate("floor 206, 1 client", w.floor[0]);
        PrintRate("floor 206, 4 clients", w.floor[1]);
        PrintRate("SQLite page at offset 0", w.sqlite[0]);
        PrintRate(("SQLite page at offset " + std::to_string(w.middleRow - 1)).c_str(),
                  w.sqlite[1]);
        std::printf("  korrin / SQLite rate: row 1 %.3f, middle %.3f (1 client)\n",
                    w.korrin[0][0].PerSecond() / w.sqlite[0].PerSecond(),
                    w.korrin[1][0].PerSecond() / w.sqlite[1].PerSecond());
    }
    std::printf("Goals\n");
    if (g_cold.run) {
        const double ratio = g_cold.korrinSeconds / g_cold.sqliteSeconds;
        std::printf("  cold %.2f ms < %.0f ms  %s;  ratio %.2f <= %.1f  %s\n",
                    g_cold.korrinSeconds * 1e3, kColdGoalSeconds * 1e3,
                    Verdict(g_cold.korrinSeconds < kColdGoalSeconds), ratio, kColdGoalRatio,
                    Verdict(ratio <= kColdGoalRatio));
    }
    if (g_warm.run) {
        const WarmResult& w = g_warm;
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 2; ++c) {
                const double rate = w.korrin[r][c].PerSecond();
                const double floor = w.floor[c].PerSecond();
                std::printf("  %-7s %d client(s): %.0f req/s >= %.0f  %s;  %.2f of the floor >="
                            " %.1f  %s\n",
                            r == 0 ? "row 1" : "middle", c == 0 ? 1 : 4, rate, kWarmGoalRate,
                            Verdict(rate >= kWarmGoalRate), rate / floor, kFloorGoalRatio,
                            Verdict(rate / floor >= kFloorGoalRatio));
            }
        }
        const double middle = w.korrin[1][0].median / w.korrin[0][0].median;
        std::printf("  middle page median / first page median %.2f <= %.1f  %s\n", middle,
                    kMiddleGoalRatio, Verdict(middle <= kMiddleGoalRatio));
    }
}

}  // namespace

int main(int argc, char** argv) {
    Register();
    serverbench::RegisterBulkToolsBench();
    std::string banner =
        "bench_server: the web defect list, the bulk tools, the customer page and a saved filter"
        " from korrin against SQLite\n";
    if (g_setupProblem.empty()) {
        banner += FixtureText();
    } else {
        banner += "  setup failed: " + g_setupProblem + "\n";
    }
    banner += serverbench::RegisterRecordPageBench();
    banner += serverbench::RegisterWebFilterBench();
    banner += serverbench::RegisterWebReportBench();
    banner += serverbench::RegisterScaleServersBench();
    const int status = bench::RunBenchmarks(argc, argv, banner, [] {
        PrintSummary();
        serverbench::PrintBulkToolsSummary();
        serverbench::PrintRecordPageSummary();
        serverbench::PrintWebFilterSummary();
        serverbench::PrintWebReportSummary();
        serverbench::PrintScaleServersSummary();
    }, {});
    TheServer().Stop();
    serverbench::EndBulkToolsBench();
    serverbench::EndWebReportBench();
    return status;
}

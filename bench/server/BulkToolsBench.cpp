// The defect list's find and bulk delete as the request server runs them: HandleGatewayRequest
// served in this process over a connected socket pair (the request written whole, the reply read
// to the end), on a copy of the large project (bench/support/LargeProject.h) opened as the server
// program opens it, beside a SQLite file holding the same rows.
//
//   find     FindDefects (109) where 1 (summaries) and where 2 (the reported-by entries'
//            descriptions), for a text that about 1% of the live defects hold there, by a web
//            user outside any group and by the web user of the group whose defect-security
//            filter passes the lower half of the defect numbers. SQLite: LIKE over the summaries,
//            or over the entries joined to their defects, the group's number range added for the
//            group's user, every row of the result stepped. The floor: the same search over a
//            std::vector<std::string> of the texts already in lower case. Each side the fastest
//            of several passes. Both sides must find as many defects (the server's count read
//            from the session's list afterwards). Goal: within 2x SQLite.
//   delete   DeleteRecords (207) of 999 defects in one request, in a multi-user project: each
//            one marked deleted and written under its record lock, and a deletion message posted
//            to the other stations. SQLite (WAL, synchronous=FULL): for each defect a transaction
//            that marks the row and adds a message row. Every defect must be marked and every
//            message posted. Goals: within 3x SQLite; under 5 s (the gateway waits 7).
// A missed goal is reported, not failed; a disagreement between the sides fails the run.
//
// The texts searched for are read off the project: the run of 3 to 6 letters that the share of
// live defects closest to 1% hold (in any case) in their summaries, and likewise in their
// descriptions. The summary also prints how many each side found.
//
// The project (made with the same seed as the web defect list's) and its SQLite copy are made
// once per build folder and kept, with a note beside them; every run works on fresh copies of
// both, removed at its end.
//
// Environment:
//   KORRIN_BENCH_DIR   where the files go (default: this program's build folder).
//   KORRIN_BENCH_TINY  when set, 1,000 defects, one pass, 20 deletions (the ctest smoke run).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/server/ServerBenches.h"
#include "bench/support/BenchSupport.h"
#include "bench/support/LargeProject.h"
#include "bench/support/ServerBench.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ReportedByEntry.h"
#include "wire/ByteStream.h"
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
using bench::Bytes;
using bench::Exchange;

// The web defect list's seed: the same project.
constexpr uint64_t kSeed = 0x4B6F7272696E3039ULL;
constexpr uint32_t kDefectCount = 100000;
constexpr uint32_t kTinyDefectCount = 1000;
// Raised whenever what the kept files hold changes.
constexpr int kFixtureVersion = 2;

constexpr int kFindPasses = 5;
constexpr uint32_t kDeleteCount = 999;
constexpr uint32_t kTinyDeleteCount = 20;
constexpr double kTextShare = 0.01;

constexpr double kFindGoalRatio = 2.0;
constexpr double kDeleteGoalRatio = 3.0;
constexpr double kDeleteGoalSeconds = 5.0;

constexpr uint32_t kMessageTable = FourCharCode("msgs");
constexpr uint32_t kDefectTable = FourCharCode("dfct");

uint32_t Defects() { return bench::Tiny() ? kTinyDefectCount : kDefectCount; }
int Passes() { return bench::Tiny() ? 1 : kFindPasses; }
uint32_t DeleteCount() { return bench::Tiny() ? kTinyDeleteCount : kDeleteCount; }
// The group's filter passes the defect numbers 1 to this.
uint32_t HalfNumber() { return Defects() / 2; }

std::string Folder() { return bench::BenchDir(KORRIN_BENCH_BUILD_DIR); }

// ---- The kept fixture --------------------------------------------------------------------------

constexpr const char* kSchema =
    "CREATE TABLE defects (id INTEGER PRIMARY KEY, deleted INTEGER NOT NULL,"
    " number INTEGER NOT NULL, summary TEXT NOT NULL);"
    "CREATE TABLE entries (defect INTEGER NOT NULL, description TEXT NOT NULL);"
    "CREATE INDEX entries_defect ON entries (defect);"
    "CREATE TABLE messages (id INTEGER PRIMARY KEY, kind INTEGER NOT NULL,"
    " table_code INTEGER NOT NULL, record INTEGER NOT NULL);";

// The kept files and the working copies of them that a run changes.
struct Fixture {
    bench::KeptProject kept;
    bench::WorkingCopies copies;

    std::string Prepare() {
        const bench::KeptProject::Recipe recipe{kFixtureVersion, kSeed,
                                                [this] { return CopyToSqlite(); }};
        std::string problem = kept.Prepare(Folder(), "bench_bulk", Defects(), recipe);
        if (!problem.empty()) return problem;
        return copies.Make(kept);
    }

    // The defects and their entries as the project's own code loads them.
    std::string CopyToSqlite() {
        bench::LargeProject project;
        std::string problem = project.Open(kept.path);
        if (!problem.empty()) return "LargeProject::Open: " + problem;
        bench::Sqlite db;
        if (!db.Create(kept.sqlitePath, kSchema, bench::SqliteMode::kShared)) {
            return "SQLite create: " + db.Error();
        }
        sqlite3_stmt* defect = db.Prepare("INSERT INTO defects VALUES (?,?,?,?)");
        sqlite3_stmt* entry = db.Prepare("INSERT INTO entries VALUES (?,?)");
        if (defect == nullptr || entry == nullptr) return "SQLite prepare: " + db.Error();
        CDefectTable& defects = project.Defects();
        for (uint32_t i = 1; i <= defects.Count(); ++i) {
            auto* d = static_cast<CDefectRecord*>(defects.RecordAt(i));
            sqlite3_bind_int64(defect, 1, d->Id());
            sqlite3_bind_int64(defect, 2, d->IsDeleted() ? 1 : 0);
            sqlite3_bind_int64(defect, 3, d->GetNumber());
            const std::string& summary = d->GetSummary();
            sqlite3_bind_text(defect, 4, summary.data(), static_cast<int>(summary.size()),
                              SQLITE_TRANSIENT);
            if (bench::StepAndReset(defect) != SQLITE_DONE) return "SQLite insert: " + db.Error();
            for (uint32_t n = 1; n <= d->GetReportedByCount(); ++n) {
                const char* text = d->GetReportedByEntry(n)->GetDescription().GetText();
                sqlite3_bind_int64(entry, 1, d->Id());
                sqlite3_bind_text(entry, 2, text != nullptr ? text : "", -1, SQLITE_TRANSIENT);
                if (bench::StepAndReset(entry) != SQLITE_DONE) {
                    return "SQLite insert: " + db.Error();
                }
            }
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

// ---- The server in process ---------------------------------------------------------------------

struct Server {
    bench::InProcessServer server;
    uint32_t outside = 0;  // web1's cookie
    uint32_t inside = 0;   // the group's web user's cookie
};

Server& TheServer() {
    static Server server;
    return server;
}

std::string OpenServer() {
    Server& server = TheServer();
    std::string problem = server.server.Open(TheFixture().copies.path);
    if (!problem.empty()) return problem;
    const std::optional<uint32_t> outside = server.server.Login(bench::LargeProjectWebLogin(1));
    const std::optional<uint32_t> inside = server.server.Login(bench::kLargeProjectGroupWebLogin);
    if (!outside || !inside) return "the web users cannot log in";
    server.outside = *outside;
    server.inside = *inside;
    return "";
}

void CloseServer() {
    TheServer().server.Close();
}

Bytes FindRequest(uint32_t cookie, uint32_t where, const std::string& text) {
    wire::ByteSink sink;
    sink.WriteU8(static_cast<uint8_t>(wire::WireCommandCode::FindDefects));
    sink.WriteU32(cookie);
    sink.WriteU32(where);
    sink.WriteString16(text);
    return sink.Take();
}

Bytes DeleteRequest(uint32_t cookie, const std::vector<uint32_t>& ids) {
    wire::ByteSink sink;
    sink.WriteU8(static_cast<uint8_t>(wire::WireCommandCode::DeleteRecords));
    sink.WriteU32(cookie);
    sink.WriteU32(wire::kDefectTableCode);
    sink.WriteU32(static_cast<uint32_t>(ids.size()));
    for (uint32_t id : ids) sink.WriteU32(id);
    return sink.Take();
}

// How many defects the session's list holds; nullopt when no list came.
std::optional<uint32_t> ListTotal(uint32_t cookie) {
    const Bytes reply = bench::Send(wire::RecordListRequest{wire::kDefectTableCode, cookie, 1});
    wire::ByteSource source(reply);
    uint8_t status = 0xFF;
    wire::ListReply page;
    page.defects = true;
    if (!source.ReadU8(status) || status != 0 || !page.Decode(source)) return std::nullopt;
    return page.total;
}

// ---- The texts and the floor -------------------------------------------------------------------

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lowered(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = Lower(c);
    return out;
}

// What the floor searches: each live defect's number, its summary and its descriptions (each
// followed by a line end), in lower case.
struct FloorRow {
    uint32_t number = 0;
    std::string summary;
    std::string descriptions;
};

struct Texts {
    std::vector<FloorRow> rows;
    std::string summaryText;      // where 1
    std::string descriptionText;  // where 2
    uint32_t live = 0;
};

Texts g_texts;

// The run of 3 to 6 letters that the share of texts closest to kTextShare hold; the shortest,
// then the first in byte order, when several are as close.
std::string RareText(const std::vector<const std::string*>& texts) {
    constexpr size_t kShortest = 3;
    constexpr size_t kLongest = 6;
    // A run packed into 64 bits: its letters, then its length in the low byte.
    std::unordered_map<uint64_t, uint32_t> counts;
    std::vector<uint64_t> seen;
    for (const std::string* text : texts) {
        seen.clear();
        for (size_t i = 0; i < text->size(); ++i) {
            uint64_t key = 0;
            for (size_t length = 1; length <= kLongest && i + length <= text->size(); ++length) {
                const char c = (*text)[i + length - 1];
                if (c < 'a' || c > 'z') break;
                key = key << 8 | static_cast<uint8_t>(c);
                if (length >= kShortest) seen.push_back(key << 8 | length);
            }
        }
        std::sort(seen.begin(), seen.end());
        seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
        for (uint64_t key : seen) ++counts[key];
    }
    const double target = kTextShare * static_cast<double>(texts.size());
    uint64_t best = 0;
    double distance = 0;
    const auto length = [](uint64_t key) { return key & 0xFF; };
    for (const auto& [key, count] : counts) {
        const double d = std::abs(static_cast<double>(count) - target);
        if (best == 0 || d < distance ||
            (d == distance && (length(key) < length(best) ||
                               (length(key) == length(best) && key < best)))) {
            best = key;
            distance = d;
        }
    }
    std::string text(length(best), ' ');
    uint64_t letters = best >> 8;
    for (size_t k = text.size(); k-- > 0; letters >>= 8) {
        text[k] = static_cast<char>(letters & 0xFF);
    }
    return text;
}

void ReadTexts(CDBDoc& document) {
    Texts texts;
    CRecordTable& defects = document.Defects();
    for (uint32_t i = 1; i <= defects.Count(); ++i) {
        auto* d = static_cast<CDefectRecord*>(defects.RecordAt(i));
        if (d->IsDeleted()) continue;
        FloorRow row;
        row.number = d->GetNumber();
        row.summary = Lowered(d->GetSummary());
        for (uint32_t n = 1; n <= d->GetReportedByCount(); ++n) {
            const char* text = d->GetReportedByEntry(n)->GetDescription().GetText();
            row.descriptions += Lowered(text != nullptr ? text : "");
            row.descriptions += '\n';
        }
        texts.rows.push_back(std::move(row));
    }
    texts.live = static_cast<uint32_t>(texts.rows.size());
    std::vector<const std::string*> summaries, descriptions;
    for (const FloorRow& row : texts.rows) {
        summaries.push_back(&row.summary);
        descriptions.push_back(&row.descriptions);
    }
    texts.summaryText = RareText(summaries);
    texts.descriptionText = RareText(descriptions);
    g_texts = std::move(texts);
}

// The floor's count of matches.
uint32_t FloorFind(uint32_t where, const std::string& text, bool inGroup) {
    const std::string needle = Lowered(text);
    uint32_t found = 0;
    for (const FloorRow& row : g_texts.rows) {
        if (inGroup && (row.number < 1 || row.number > HalfNumber())) continue;
        const std::string& haystack = where == 1 ? row.summary : row.descriptions;
        if (haystack.find(needle) != std::string::npos) ++found;
    }
    return found;
}

// ---- SQLite ------------------------------------------------------------------------------------

class SqliteSide {
public:
    std::string Open() {
        if (!db_.Open(TheFixture().copies.sqlitePath, false, bench::SqliteMode::kShared)) {
            return "SQLite open: " + db_.Error();
        }
        static const char* const kFinds[4] = {
            "SELECT id FROM defects WHERE deleted = 0 AND summary LIKE ?1",
            "SELECT id FROM defects WHERE deleted = 0 AND number BETWEEN 1 AND ?2"
            " AND summary LIKE ?1",
            "SELECT DISTINCT d.id FROM entries e JOIN defects d ON d.id = e.defect"
            " WHERE e.description LIKE ?1 AND d.deleted = 0",
            "SELECT DISTINCT d.id FROM entries e JOIN defects d ON d.id = e.defect"
            " WHERE e.description LIKE ?1 AND d.deleted = 0 AND d.number BETWEEN 1 AND ?2",
        };
        for (int i = 0; i < 4; ++i) {
            finds_[i] = db_.Prepare(kFinds[i]);
            if (finds_[i] == nullptr) return "SQLite prepare: " + db_.Error();
        }
        begin_ = db_.Prepare("BEGIN");
        commit_ = db_.Prepare("COMMIT");
        mark_ = db_.Prepare("UPDATE defects SET deleted = 1 WHERE id = ?1");
        message_ =
            db_.Prepare("INSERT INTO messages (kind, table_code, record) VALUES (1003, ?1, ?2)");
        if (begin_ == nullptr || commit_ == nullptr || mark_ == nullptr || message_ == nullptr) {
            return "SQLite prepare: " + db_.Error();
        }
        return "";
    }

    // Every row of the find, stepped; how many.
    uint32_t Find(uint32_t where, const std::string& text, bool inGroup) {
        sqlite3_stmt* statement = finds_[(where == 1 ? 0 : 2) + (inGroup ? 1 : 0)];
        const std::string pattern = "%" + text + "%";
        sqlite3_bind_text(statement, 1, pattern.data(), static_cast<int>(pattern.size()),
                          SQLITE_TRANSIENT);
        if (inGroup) sqlite3_bind_int64(statement, 2, HalfNumber());
        uint32_t rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            if (sqlite3_column_int64(statement, 0) > 0) ++rows;
        }
        sqlite3_reset(statement);
        return rows;
    }

    // Marks each defect and adds its message row, a transaction each; false at the first failure.
    bool Delete(const std::vector<uint32_t>& ids) {
        for (uint32_t id : ids) {
            if (bench::StepAndReset(begin_) != SQLITE_DONE) return false;
            sqlite3_bind_int64(mark_, 1, id);
            if (bench::StepAndReset(mark_) != SQLITE_DONE || sqlite3_changes(db_.Db()) != 1) {
                return false;
            }
            sqlite3_bind_int64(message_, 1, kDefectTable);
            sqlite3_bind_int64(message_, 2, id);
            if (bench::StepAndReset(message_) != SQLITE_DONE) return false;
            if (bench::StepAndReset(commit_) != SQLITE_DONE) return false;
        }
        return true;
    }

    void Close() { db_.Close(); }
    std::string JournalMode() { return db_.JournalMode(); }
    std::string Error() const { return db_.Error(); }

private:
    bench::Sqlite db_;
    sqlite3_stmt* finds_[4] = {};
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* mark_ = nullptr;
    sqlite3_stmt* message_ = nullptr;
};

SqliteSide& Sqlite() {
    static SqliteSide side;
    return side;
}

// ---- Find --------------------------------------------------------------------------------------

struct FindResult {
    bool run = false;
    uint32_t found = 0;
    double korrin = -1;
    double sqlite = -1;
    double floor = -1;
};

// [where 1, 2][outside, inside the group]
FindResult g_find[2][2];


void BM_FindDefects(benchmark::State& state) {
    for (auto _ : state) {
        if (!g_setupProblem.empty()) return Fail(state, g_setupProblem);
        double total = 0;
        for (uint32_t where = 1; where <= 2; ++where) {
            const std::string& text = where == 1 ? g_texts.summaryText : g_texts.descriptionText;
            for (int inGroup = 0; inGroup < 2; ++inGroup) {
                const uint32_t cookie = inGroup ? TheServer().inside : TheServer().outside;
                FindResult result;
                const Bytes request = FindRequest(cookie, where, text);
                uint32_t sqliteRows = 0, floorRows = 0;
                for (int pass = 0; pass < Passes(); ++pass) {
                    auto began = Clock::now();
                    const Bytes reply = Exchange(request);
                    KeepFastest(result.korrin, Seconds(began));
                    if (reply != Bytes{0}) {
                        return Fail(state, "FindDefects answered " +
                                               (reply.empty() ? std::string("nothing")
                                                              : std::to_string(reply[0])));
                    }
                    began = Clock::now();
                    sqliteRows = Sqlite().Find(where, text, inGroup != 0);
                    KeepFastest(result.sqlite, Seconds(began));
                    began = Clock::now();
                    floorRows = FloorFind(where, text, inGroup != 0);
                    KeepFastest(result.floor, Seconds(began));
                }
                const std::optional<uint32_t> listed = ListTotal(cookie);
                if (!listed) return Fail(state, "no defect list after the find");
                if (*listed != sqliteRows || floorRows != sqliteRows) {
                    return Fail(state, "where " + std::to_string(where) + " \"" + text +
                                           "\"" + (inGroup ? " in the group" : "") +
                                           ": korrin finds " + std::to_string(*listed) +
                                           ", SQLite " + std::to_string(sqliteRows) +
                                           ", the floor " + std::to_string(floorRows));
                }
                result.found = sqliteRows;
                result.run = true;
                g_find[where - 1][inGroup] = result;
                total += result.korrin;
            }
        }
        state.SetIterationTime(total);
        state.counters["ratio_where1"] = g_find[0][0].korrin / g_find[0][0].sqlite;
        state.counters["ratio_where2"] = g_find[1][0].korrin / g_find[1][0].sqlite;
    }
}

// ---- Delete ------------------------------------------------------------------------------------

struct DeleteResult {
    bool run = false;
    uint32_t count = 0;
    double korrin = -1;
    double sqlite = -1;
    std::string journal;
};

DeleteResult g_delete;

// Live defects spread over the whole table, DeleteCount() of them.
std::vector<uint32_t> DefectsToDelete(CDBDoc& document) {
    std::vector<uint32_t> live;
    CRecordTable& defects = document.Defects();
    for (uint32_t i = 1; i <= defects.Count(); ++i) {
        const CRecord* d = defects.RecordAt(i);
        if (!d->IsDeleted()) live.push_back(d->Id());
    }
    std::sort(live.begin(), live.end());
    std::vector<uint32_t> chosen;
    const size_t want = std::min<size_t>(DeleteCount(), live.size());
    for (size_t n = 0; n < want; ++n) chosen.push_back(live[n * live.size() / want]);
    return chosen;
}

// How many messages were ever posted: the message table's next id less one (no table yet: none).
// Read ones may be gone from the table; the next id still counts them.
uint32_t MessagesPosted(CDBDoc& document) {
    TableEntry entry;
    if (document.GetRecordStore()->GetTableEntry(kMessageTable, entry) != dbNoError) return 0;
    return entry.nextId - 1;
}

void BM_DeleteRecords(benchmark::State& state) {
    for (auto _ : state) {
        if (!g_setupProblem.empty()) return Fail(state, g_setupProblem);
        CDBDoc& document = *TheServer().server.Document();
        const std::vector<uint32_t> ids = DefectsToDelete(document);
        DeleteResult result;
        result.count = static_cast<uint32_t>(ids.size());
        result.journal = Sqlite().JournalMode();
        const uint32_t messagesBefore = MessagesPosted(document);
        const Bytes request = DeleteRequest(TheServer().outside, ids);
        auto began = Clock::now();
        const Bytes reply = Exchange(request);
        result.korrin = Seconds(began);
        if (reply != Bytes{0}) {
            return Fail(state, "DeleteRecords answered " +
                                   (reply.empty() ? std::string("nothing")
                                                  : std::to_string(reply[0])));
        }
        for (uint32_t id : ids) {
            const CRecord* d = document.Defects().FindById(id);
            if (d == nullptr || !d->IsDeleted()) {
                return Fail(state, "defect " + std::to_string(id) + " is not marked deleted");
            }
        }
        const uint32_t posted = MessagesPosted(document) - messagesBefore;
        if (posted != ids.size()) {
            return Fail(state, std::to_string(posted) + " messages posted for " +
                                   std::to_string(ids.size()) + " deletions");
        }
        began = Clock::now();
        if (!Sqlite().Delete(ids)) return Fail(state, "SQLite delete: " + Sqlite().Error());
        result.sqlite = Seconds(began);
        result.run = true;
        g_delete = result;
        state.SetIterationTime(result.korrin);
        state.counters["sqlite_ms"] = result.sqlite * 1e3;
        state.counters["ratio"] = result.korrin / result.sqlite;
    }
}

}  // namespace

// ---- Registration and summary ------------------------------------------------------------------

namespace serverbench {

void RegisterBulkToolsBench() {
    Fixture& f = TheFixture();
    g_setupProblem = f.Prepare();
    if (g_setupProblem.empty()) g_setupProblem = Sqlite().Open();
    if (g_setupProblem.empty()) g_setupProblem = OpenServer();
    if (g_setupProblem.empty()) ReadTexts(*TheServer().server.Document());
    bench::Once(benchmark::RegisterBenchmark("BM_FindDefects", BM_FindDefects));
    bench::Once(benchmark::RegisterBenchmark("BM_DeleteRecords", BM_DeleteRecords));
}

void PrintBulkToolsSummary() {
    const Fixture& f = TheFixture();
    std::printf("\nBulk and tool commands in process (HandleGatewayRequest over a socket pair),"
                " SQLite %s, files on %s\n",
                sqlite3_libversion(), f.kept.fileSystem.c_str());
    if (!g_setupProblem.empty()) {
        std::printf("  setup failed: %s\n", g_setupProblem.c_str());
        return;
    }
    std::printf("  fixture: %u defects (%u live), %s%s\n", Defects(), g_texts.live,
                f.kept.path.c_str(), f.kept.reused ? " (kept from an earlier run)" : "");
    std::printf("FindDefects: fastest of %d; \"%s\" in summaries, \"%s\" in descriptions (of %u"
                " live defects)\n",
                Passes(), g_texts.summaryText.c_str(), g_texts.descriptionText.c_str(),
                g_texts.live);
    std::printf("  %-28s %7s %11s %11s %7s %11s\n", "case", "found", "korrin ms", "SQLite ms",
                "ratio", "floor ms");
    for (int where = 0; where < 2; ++where) {
        for (int inGroup = 0; inGroup < 2; ++inGroup) {
            const FindResult& r = g_find[where][inGroup];
            const std::string name = std::string(where == 0 ? "summary" : "description") +
                                     (inGroup ? ", group's user" : ", user outside");
            if (!r.run) {
                std::printf("  %-28s (not run)\n", name.c_str());
                continue;
            }
            std::printf("  %-28s %7u %11.3f %11.3f %7.2f %11.3f\n", name.c_str(), r.found,
                        r.korrin * 1e3, r.sqlite * 1e3, r.korrin / r.sqlite, r.floor * 1e3);
        }
    }
    if (g_delete.run) {
        const DeleteResult& d = g_delete;
        std::printf("DeleteRecords of %u defects, multi-user (marks and posts); SQLite journal"
                    " %s, synchronous=FULL, a transaction each\n"
                    "  korrin %.1f ms   SQLite %.1f ms   ratio %.2f\n",
                    d.count, d.journal.c_str(), d.korrin * 1e3, d.sqlite * 1e3,
                    d.korrin / d.sqlite);
    }
    std::printf("Goals\n");
    for (int where = 0; where < 2; ++where) {
        for (int inGroup = 0; inGroup < 2; ++inGroup) {
            const FindResult& r = g_find[where][inGroup];
            if (!r.run) continue;
            const double ratio = r.korrin / r.sqlite;
            std::printf("  find where %d, %s: ratio %.2f <= %.1f  %s\n", where + 1,
                        inGroup ? "group's user" : "user outside", ratio, kFindGoalRatio,
                        Verdict(ratio <= kFindGoalRatio));
        }
    }
    if (g_delete.run) {
        const double ratio = g_delete.korrin / g_delete.sqlite;
        std::printf("  delete: ratio %.2f <= %.1f  %s;  %.2f s < %.0f s  %s\n", ratio,
                    kDeleteGoalRatio, Verdict(ratio <= kDeleteGoalRatio), g_delete.korrin,
                    kDeleteGoalSeconds, Verdict(g_delete.korrin < kDeleteGoalSeconds));
    }
}

void EndBulkToolsBench() {
    CloseServer();
    Sqlite().Close();
    TheFixture().copies.Remove();
}

}  // namespace serverbench

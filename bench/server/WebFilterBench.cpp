// A saved filter chosen on the web defect list: korrinweb (started as a process of its own, logged
// in as the administrator) serves the large project (bench/support/LargeProject.h) on loopback,
// and this program plays the gateway, one connection per request. A web user of the fixture
// first sets the list's sort as the column headings page does (Assigned To shown besides the
// default columns; priority, then assigned to, descending), then makes two filters as the
// browser's filter page does: LoadAddFilter of a new filter, one UpdateFilter for each
// restriction with the fields its form posts (switching to the next restriction, the last one
// posted by the save), then SaveEditFilter. Both filters pass the statuses Open, Verify Failed
// and Re-opened, 10 of the 20 products, 3 of the 4 severities and the defects found in the last
// 5 years; one wants "er" in the summary, the other "on". None of this is timed.
//
// One iteration applies one of the filters, in turn: UseFilter (the session's filter changes and
// the user record is stored, a record-changed message posted), then RecordList of 'dfct' from row
// 1, the reply read whole: the server builds the session's list again (filter, sort) and sends
// its first page. The peer is a SQLite file of the same defects, pick-list items and people
// (WAL, synchronous=FULL, a page cache that holds the whole file, an index on every column the
// query tests): in one transaction, the user row's filter updated, a message row added, and the
// filter's query in the user's order with every row of the result stepped. The query runs both
// by the planner's choice (which takes the date index) and as a scan of the table (faster here);
// SQLite's figure is the faster of the two. Before any timing both sides must agree on the
// number of defects and on the first page's ids, for each filter and plan; a disagreement fails
// the run. Figures: the median of each side per filter, ours also split into UseFilter's and
// RecordList's exchanges. Goals: under 100 ms, and at most SQLite's time. A missed goal is
// reported, not failed.
//
// The project and its SQLite copy are made once per build folder and kept, with a note beside
// them; each run works on fresh copies of both (the run adds filters and changes the user),
// removed at its end.
//
// Environment:
//   KORRIN_BENCH_DIR   where the files go (default: this program's build folder).
//   KORRIN_BENCH_TINY  when set, 1,000 defects and two iterations (the ctest smoke run).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/server/KorrinwebServer.h"
#include "bench/server/ServerBenches.h"
#include "bench/support/BenchSupport.h"
#include "bench/support/LargeProject.h"
#include "core/services/IDBDoc.h"
#include "records/defects/DefectEventList.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ListItem.h"
#include "records/project/FilterEvaluation.h"
#include "records/project/FilterRecord.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "support/WebClient.h"
#include "wire/FilterMessages.h"
#include "wire/ListMessages.h"
#include "wire/RecordEditMessages.h"
#include "wire/SessionMessages.h"
#include "wire/WireProtocol.h"

#ifndef KORRIN_BENCH_BUILD_DIR
#define KORRIN_BENCH_BUILD_DIR "."
#endif

namespace {

using bench::Clock;
using bench::Fail;
using bench::Seconds;
using bench::Joined;
using bench::Verdict;
using webclient::Bytes;
using serverbench::DefectPage;
using serverbench::FirstDifference;
using webclient::Reply;

// The web defect list's seed: the same project.
constexpr uint64_t kSeed = 0x4B6F7272696E3039ULL;
constexpr uint32_t kDefectCount = 100000;
constexpr uint32_t kTinyDefectCount = 1000;
// Raised whenever what the kept files hold changes.
constexpr int kFixtureVersion = 1;

constexpr int kIterations = 40;
constexpr int kTinyIterations = 2;

constexpr double kGoalSeconds = 0.100;
constexpr double kGoalRatio = 1.0;

constexpr uint32_t kPriorityList = FourCharCode("prio");
constexpr uint32_t kProductList = FourCharCode("prod");
constexpr uint32_t kSeverityList = FourCharCode("sevr");

// The web user who makes and uses the filters.
constexpr uint32_t kWebUser = 1;

// The two filters: their names and the text each wants in the summary.
constexpr int kFilters = 2;
constexpr const char* kFilterNames[kFilters] = {"Open er", "Open on"};
constexpr const char* kSummaryTexts[kFilters] = {"er", "on"};
const std::vector<uint32_t> kStates = {kStateOpen, kStateFailedVerification, kStateReopened};
constexpr int kLastYears = 5;

// The headings as the column headings page offers them.
constexpr const char* kPriorityHeading = "Priority";
constexpr const char* kAssignedToHeading = "Assigned To";

// SQLite's two ways to the list: the planner's choice (it takes an index), and a scan of the
// table, which the planner does not choose although it is the faster here.
constexpr int kPlans = 2;
constexpr const char* kPlanNames[kPlans] = {"planner's", "table scan"};

uint32_t Defects() { return bench::Tiny() ? kTinyDefectCount : kDefectCount; }
int Iterations() { return bench::Tiny() ? kTinyIterations : kIterations; }

std::string Folder() { return bench::BenchDir(KORRIN_BENCH_BUILD_DIR); }

// ---- The kept fixture --------------------------------------------------------------------------

constexpr const char* kSchema =
    "CREATE TABLE defects (id INTEGER PRIMARY KEY, deleted INTEGER NOT NULL,"
    " state INTEGER, priority INTEGER, severity INTEGER, product INTEGER, summary TEXT NOT NULL,"
    " date_found INTEGER, assigned_to INTEGER);"
    "CREATE TABLE items (list INTEGER, id INTEGER, item_order INTEGER,"
    " PRIMARY KEY (list, id)) WITHOUT ROWID;"
    "CREATE TABLE users (id INTEGER PRIMARY KEY, login TEXT NOT NULL, display_name TEXT,"
    " filter_id INTEGER NOT NULL);"
    "CREATE TABLE messages (id INTEGER PRIMARY KEY, kind INTEGER NOT NULL,"
    " table_code INTEGER NOT NULL, record INTEGER NOT NULL);";

// Every column the query tests.
constexpr const char* kIndexes =
    "CREATE INDEX defects_deleted ON defects (deleted);"
    "CREATE INDEX defects_state ON defects (state);"
    "CREATE INDEX defects_product ON defects (product);"
    "CREATE INDEX defects_severity ON defects (severity);"
    "CREATE INDEX defects_summary ON defects (summary);"
    "CREATE INDEX defects_date_found ON defects (date_found);"
    "CREATE INDEX users_login ON users (login);"
    "ANALYZE;";

// The kept files and the working copies of them that a run changes.
struct Fixture {
    bench::KeptProject kept;
    bench::WorkingCopies copies;

    std::string Prepare() {
        const bench::KeptProject::Recipe recipe{kFixtureVersion, kSeed,
                                                [this] { return CopyToSqlite(); }};
        return kept.Prepare(Folder(), "bench_webfilter", Defects(), recipe);
    }

    // The defects, the fixture's pick lists and the people as the project's own code loads them.
    std::string CopyToSqlite() {
        bench::LargeProject project;
        std::string problem = project.Open(kept.path);
        if (!problem.empty()) return "LargeProject::Open: " + problem;
        bench::Sqlite db;
        if (!db.Create(kept.sqlitePath, kSchema, bench::SqliteMode::kShared)) {
            return "SQLite create: " + db.Error();
        }
        sqlite3_stmt* defect = db.Prepare("INSERT INTO defects VALUES (?,?,?,?,?,?,?,?,?)");
        sqlite3_stmt* item = db.Prepare("INSERT INTO items VALUES (?,?,?)");
        sqlite3_stmt* person = db.Prepare("INSERT INTO users VALUES (?,?,?,?)");
        if (defect == nullptr || item == nullptr || person == nullptr) {
            return "SQLite prepare: " + db.Error();
        }
        CDefectTable& defects = project.Defects();
        for (uint32_t i = 1; i <= defects.Count(); ++i) {
            const auto* d = static_cast<const CDefectRecord*>(defects.RecordAt(i));
            sqlite3_bind_int64(defect, 1, d->Id());
            sqlite3_bind_int64(defect, 2, d->IsDeleted() ? 1 : 0);
            sqlite3_bind_int64(defect, 3, d->GetState());
            sqlite3_bind_int64(defect, 4, d->GetPriority());
            sqlite3_bind_int64(defect, 5, d->GetSeverity());
            sqlite3_bind_int64(defect, 6, d->GetProduct());
            const std::string& summary = d->GetSummary();
            sqlite3_bind_text(defect, 7, summary.data(), static_cast<int>(summary.size()),
                              SQLITE_TRANSIENT);
            sqlite3_bind_int64(defect, 8, d->GetDateFound());
            sqlite3_bind_int64(defect, 9, d->GetWorkflow().assignedTo);
            if (bench::StepAndReset(defect) != SQLITE_DONE) return "SQLite insert: " + db.Error();
        }
        for (const bench::LargeProjectList& list : bench::kLargeProjectLists) {
            CListItemTable* table = project.List(list.code);
            for (uint32_t i = 1; table != nullptr && i <= table->Count(); ++i) {
                const auto* entry = static_cast<const CListItem*>(table->RecordAt(i));
                sqlite3_bind_int64(item, 1, list.code);
                sqlite3_bind_int64(item, 2, entry->Id());
                sqlite3_bind_int64(item, 3, entry->GetOrder());
                if (bench::StepAndReset(item) != SQLITE_DONE) return "SQLite insert: " + db.Error();
            }
        }
        CUserTable& people = project.People();
        for (uint32_t i = 1; i <= people.Count(); ++i) {
            const auto* p = static_cast<const CUserRecord*>(people.RecordAt(i));
            std::string login;
            std::string display;
            p->GetLoginName(login);
            p->GetDisplayName(display);
            sqlite3_bind_int64(person, 1, p->Id());
            sqlite3_bind_text(person, 2, login.data(), static_cast<int>(login.size()),
                              SQLITE_TRANSIENT);
            sqlite3_bind_text(person, 3, display.data(), static_cast<int>(display.size()),
                              SQLITE_TRANSIENT);
            sqlite3_bind_int64(person, 4, 0);
            if (bench::StepAndReset(person) != SQLITE_DONE) return "SQLite insert: " + db.Error();
        }
        if (!db.Exec("COMMIT") || !db.Exec(kIndexes)) return "SQLite commit: " + db.Error();
        return "";
    }
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

std::string g_setupProblem;

// ---- SQLite ------------------------------------------------------------------------------------

// What both sides choose by: the item ids the filters name, read off the copy.
struct Choices {
    std::vector<uint32_t> products;    // every other one of the 20, by id
    std::vector<uint32_t> severities;  // all but the second, by id
    uint32_t userId = 0;               // the web user's record
    // The bounds of "found in the last 5 years" now, as the server works them out.
    uint32_t foundFrom = 0;
    uint32_t foundThru = 0;
};

class SqliteSide {
public:
    std::string Open(const std::string& path, Choices& choices) {
        // A cache that holds the whole file, as korrinweb holds the whole project.
        if (!db_.Open(path, false, bench::SqliteMode::kShared) ||
            !db_.Exec("PRAGMA cache_size = -262144")) {
            return "SQLite open: " + db_.Error();
        }
        std::vector<uint32_t> products = Ids(kProductList);
        std::vector<uint32_t> severities = Ids(kSeverityList);
        if (products.size() != 20 || severities.size() != 4) return "unexpected pick lists";
        for (size_t i = 0; i < products.size(); i += 2) choices.products.push_back(products[i]);
        severities.erase(severities.begin() + 1);
        choices.severities = severities;
        sqlite3_stmt* user = db_.Prepare("SELECT id FROM users WHERE login = ?1");
        if (user == nullptr) return "SQLite prepare: " + db_.Error();
        const std::string login = bench::LargeProjectWebLogin(kWebUser);
        sqlite3_bind_text(user, 1, login.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(user) == SQLITE_ROW) {
            choices.userId = static_cast<uint32_t>(sqlite3_column_int64(user, 0));
        }
        sqlite3_reset(user);
        if (choices.userId == 0) return "SQLite: no user " + login;

        // The same relative period, worked out from the machine's clock as the server does.
        CFilterRecord period(nullptr);
        const auto set = [&](const char* code, const std::string& text) {
            period.SetFilterFieldByCode(wire::WireFourCharCode(code), text,
                                        static_cast<int16_t>(FilterRestriction::kDateFound));
        };
        set("BUTN", std::to_string(kDateModeLastPeriods + 1));
        set("LAST", std::to_string(kLastYears));
        set("PERI", std::to_string(kPeriodYears));
        period.ResolveDateRestrictions();
        choices.foundFrom = period.Restrictions().dateFound.resolvedStart;
        choices.foundThru = period.Restrictions().dateFound.resolvedEnd;

        // The planner's choice among the indexes, and a scan of the table.
        const std::string query[kPlans] = {"SELECT d.id FROM defects AS d",
                                           "SELECT d.id FROM defects AS d NOT INDEXED"};
        const std::string rest =
            " LEFT JOIN items AS p ON p.list = " + std::to_string(kPriorityList) +
            " AND p.id = d.priority"
            " LEFT JOIN users AS u ON u.id = d.assigned_to"
            " WHERE d.deleted = 0 AND d.state IN (" + Joined(kStates) + ")"
            " AND d.product IN (" + Joined(choices.products) + ")"
            " AND d.severity IN (" + Joined(choices.severities) + ")"
            " AND d.summary LIKE ?3"
            " AND d.date_found BETWEEN ?1 AND ?2"
            " ORDER BY p.item_order DESC, u.display_name COLLATE NOCASE DESC, d.id DESC";
        for (int f = 0; f < kFilters; ++f) patterns_[f] = std::string("%") + kSummaryTexts[f] + "%";
        for (int plan = 0; plan < kPlans; ++plan) {
            query_[plan] = db_.Prepare((query[plan] + rest).c_str());
            if (query_[plan] == nullptr) return "SQLite prepare: " + db_.Error();
            sqlite3_bind_int64(query_[plan], 1, choices.foundFrom);
            sqlite3_bind_int64(query_[plan], 2, choices.foundThru);
        }
        begin_ = db_.Prepare("BEGIN");
        commit_ = db_.Prepare("COMMIT");
        store_ = db_.Prepare("UPDATE users SET filter_id = ?1 WHERE id = ?2");
        post_ = db_.Prepare("INSERT INTO messages (kind, table_code, record) VALUES (?1, ?2, ?3)");
        if (begin_ == nullptr || commit_ == nullptr || store_ == nullptr ||
            post_ == nullptr) {
            return "SQLite prepare: " + db_.Error();
        }
        sqlite3_bind_int64(store_, 2, choices.userId);
        sqlite3_bind_int64(post_, 1, kRecordChangedMessage);
        sqlite3_bind_int64(post_, 2, wire::kUserTableCode);
        sqlite3_bind_int64(post_, 3, choices.userId);
        return "";
    }

    // Filter f chosen: the user's row and the message, then every row of the list by plan,
    // stepped; one transaction. Empty with problem set when a step fails.
    std::vector<uint32_t> Apply(int plan, int f, uint32_t filterId, std::string& problem) {
        sqlite3_stmt* const query = query_[plan];
        std::vector<uint32_t> ids;
        if (bench::StepAndReset(begin_) != SQLITE_DONE) {
            problem = "SQLite begin: " + db_.Error();
            return ids;
        }
        sqlite3_bind_int64(store_, 1, filterId);
        if (bench::StepAndReset(store_) != SQLITE_DONE || sqlite3_changes(db_.Db()) != 1 ||
            bench::StepAndReset(post_) != SQLITE_DONE) {
            problem = "SQLite store: " + db_.Error();
            return ids;
        }
        const std::string& pattern = patterns_[f];
        sqlite3_bind_text(query, 3, pattern.data(), static_cast<int>(pattern.size()),
                          SQLITE_TRANSIENT);
        int step;
        while ((step = sqlite3_step(query)) == SQLITE_ROW) {
            ids.push_back(static_cast<uint32_t>(sqlite3_column_int64(query, 0)));
        }
        sqlite3_reset(query);
        if (step != SQLITE_DONE) problem = "SQLite step: " + db_.Error();
        if (bench::StepAndReset(commit_) != SQLITE_DONE) problem = "SQLite commit: " + db_.Error();
        return ids;
    }

    // How SQLite runs the query by plan.
    std::string Plan(int plan) {
        const char* sql = sqlite3_sql(query_[plan]);
        const std::string explain = std::string("EXPLAIN QUERY PLAN ") + (sql ? sql : "");
        sqlite3_stmt* statement = db_.Prepare(explain.c_str());
        return statement != nullptr ? bench::QueryPlanText(statement) : "unknown";
    }

    std::string JournalMode() { return db_.JournalMode(); }

private:
    std::vector<uint32_t> Ids(uint32_t list) {
        std::vector<uint32_t> ids;
        sqlite3_stmt* statement = db_.Prepare("SELECT id FROM items WHERE list = ?1 ORDER BY id");
        if (statement == nullptr) return ids;
        sqlite3_bind_int64(statement, 1, list);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            ids.push_back(static_cast<uint32_t>(sqlite3_column_int64(statement, 0)));
        }
        sqlite3_reset(statement);
        return ids;
    }

    bench::Sqlite db_;
    std::string patterns_[kFilters];  // each filter's summary text as a LIKE pattern
    sqlite3_stmt* query_[kPlans] = {};
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* store_ = nullptr;
    sqlite3_stmt* post_ = nullptr;
};

// ---- The server --------------------------------------------------------------------------------

// korrinweb on the working copy.
using Server = serverbench::KorrinwebServer;

// The status byte of a reply; 0xFF when none came.
uint8_t StatusOf(const Reply& reply) { return reply.bytes.empty() ? 0xFF : reply.bytes[0]; }

std::string Refused(const std::string& what, const Reply& reply) {
    if (reply.bytes.empty()) return what + " answers nothing";
    return what + " answers status " + std::to_string(StatusOf(reply));
}

// The column headings page: Assigned To shown after the user's columns, priority the first sort
// column and assigned to the second; then a click on the priority heading, which the list sorts
// by already, reverses the order.
std::string SortByPriorityThenAssignedTo(const Server& server, uint32_t cookie) {
    const Reply loaded = server.Send(wire::LoadEditColHeadRequest{cookie, wire::kDefectTableCode});
    wire::ByteSource source(loaded.bytes);
    uint8_t status = 0xFF;
    wire::LoadEditColHeadReply page;
    if (!source.ReadU8(status) || status != 0 || !page.Decode(source)) {
        return Refused("LoadEditColHead", loaded);
    }
    uint16_t priority = 0;
    uint16_t assignedTo = 0;
    for (const auto& choice : page.choices) {
        if (choice.heading == kPriorityHeading) priority = choice.code;
        if (choice.heading == kAssignedToHeading) assignedTo = choice.code;
    }
    if (priority == 0 || assignedTo == 0) return "the column headings page offers no priority";
    std::vector<uint16_t> columns = page.columns;
    if (std::find(columns.begin(), columns.end(), priority) == columns.end()) {
        columns.push_back(priority);
    }
    if (std::find(columns.begin(), columns.end(), assignedTo) == columns.end()) {
        columns.push_back(assignedTo);
    }
    const auto position = [&](uint16_t code) {
        return static_cast<int16_t>(std::find(columns.begin(), columns.end(), code) -
                                    columns.begin() + 1);
    };
    wire::SaveColumnHeadingsRequest save;
    save.cookie = cookie;
    save.table = wire::kDefectTableCode;
    save.primarySort = position(priority);
    save.secondarySort = position(assignedTo);
    save.columns = columns;
    const Reply saved = server.Send(save);
    if (StatusOf(saved) != 0) return Refused("SaveColumnHeadings", saved);
    const Reply sorted = server.Send(
        wire::SortOnColumnRequest{cookie, wire::kDefectTableCode, position(priority)});
    if (StatusOf(sorted) != 0) return Refused("SortOnColumn", sorted);
    return "";
}

// One restriction as its part of the filter page posts it.
struct PostedRestriction {
    FilterRestriction number;
    std::vector<std::pair<const char*, std::string>> fields;
};

Bytes LoadFilterBytes(uint32_t cookie, FilterRestriction number) {
    wire::ByteSink sink;
    sink.WriteU8(static_cast<uint8_t>(wire::WireCommandCode::LoadAddFilter));
    wire::LoadFilterRequest{cookie, 0, wire::kRecordModeAdd, static_cast<uint32_t>(number)}
        .Encode(sink);
    return sink.Take();
}

// Filter f made as the browser's filter page makes it; its record id, found by its name on the
// defect list's filter choices.
std::string MakeFilter(const Server& server, uint32_t cookie, int f, const Choices& choices,
                       uint32_t& filterId) {
    const std::string on = "2";  // the second radio button: the restriction is in use
    const std::vector<PostedRestriction> restrictions = {
        {FilterRestriction::kStatus, {{"BUTN", on}, {"LIST", Joined(kStates)}}},
        {FilterRestriction::kProduct, {{"BUTN", on}, {"LIST", Joined(choices.products)}}},
        {FilterRestriction::kSeverity, {{"BUTN", on}, {"LIST", Joined(choices.severities)}}},
        {FilterRestriction::kSummary, {{"BUTN", on}, {"CONT", kSummaryTexts[f]}}},
        {FilterRestriction::kDateFound,
         {{"BUTN", std::to_string(kDateModeLastPeriods + 1)},
          {"FROM", ""},
          {"THRU", ""},
          {"WHEN", "1"},
          {"LAST", std::to_string(kLastYears)},
          {"PERI", std::to_string(kPeriodYears)}}},
    };
    const std::string name = kFilterNames[f];
    // The page of a new filter opens on the first restriction chosen from the list.
    Reply reply = server.SendBytes(LoadFilterBytes(cookie, restrictions.front().number));
    if (StatusOf(reply) != 0) return Refused("LoadAddFilter", reply);
    for (size_t r = 0; r < restrictions.size(); ++r) {
        const PostedRestriction& shown = restrictions[r];
        const bool last = r + 1 == restrictions.size();
        // The page posts the restriction it shows; the list names the one to show next (the
        // same one again when the post is the save).
        const FilterRestriction next = last ? shown.number : restrictions[r + 1].number;
        wire::UpdateFilterRequest update;
        update.cookie = cookie;
        update.recordId = 0;
        update.restriction = static_cast<uint32_t>(shown.number);
        update.mode = wire::kRecordModeAdd;
        const auto add = [&](const char* tag, const std::string& value) {
            update.record.fields.push_back({wire::WireFourCharCode(tag), value});
        };
        add("NAME", name);
        add("DESC", "");
        add("RSBY", std::to_string(static_cast<int>(next)));
        for (const auto& [tag, value] : shown.fields) add(tag, value);
        reply = server.Send(update);
        if (StatusOf(reply) != 0) {
            return Refused("UpdateFilter of restriction " +
                               std::to_string(static_cast<int>(shown.number)),
                           reply);
        }
        if (last) break;
        reply = server.SendBytes(LoadFilterBytes(cookie, next));
        if (StatusOf(reply) != 0) return Refused("LoadAddFilter", reply);
    }
    wire::ByteSink save;
    save.WriteU8(static_cast<uint8_t>(wire::WireCommandCode::SaveEditFilter));
    wire::RecordEditRequest{cookie, 0, wire::kRecordModeAdd}.Encode(save);
    reply = server.SendBytes(save.Take());
    if (StatusOf(reply) != 0) return Refused("SaveEditFilter of \"" + name + "\"", reply);

    const std::optional<wire::ListReply> page = DefectPage(
        server.Send(wire::RecordListRequest{wire::kDefectTableCode, cookie, 1}));
    if (!page) return "no defect list after the filters were saved";
    for (const auto& entry : page->filters.entries) {
        if (entry.text == name) filterId = entry.id;
    }
    return filterId != 0 ? "" : "the defect list offers no filter \"" + name + "\"";
}

// ---- The case ----------------------------------------------------------------------------------

struct FilterResult {
    uint32_t filterId = 0;
    uint32_t total = 0;
    size_t replyBytes = 0;
    std::vector<double> korrin;
    std::vector<double> useFilter;  // of korrin: UseFilter's exchange
    std::vector<double> list;       // of korrin: RecordList's exchange
    std::vector<double> sqlite[kPlans];
};

struct Result {
    bool run = false;
    std::string plan[kPlans];
    std::string journal;
    FilterResult filters[kFilters];
};

Result g_result;

double Median(std::vector<double> times) {
    if (times.empty()) return 0;
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// SQLite's figure: its faster plan.
int FasterPlan(const FilterResult& filter) {
    int faster = 0;
    for (int plan = 1; plan < kPlans; ++plan) {
        if (Median(filter.sqlite[plan]) < Median(filter.sqlite[faster])) faster = plan;
    }
    return faster;
}
double SqliteMedian(const FilterResult& filter) {
    return Median(filter.sqlite[FasterPlan(filter)]);
}

// What one iteration of our side took: both exchanges, and UseFilter's of them.
struct ServerTimes {
    double both = 0;
    double useFilter = 0;
    size_t replyBytes = 0;  // the list's reply
};

// One iteration of our side: the filter chosen, then the list's first page read whole. The
// reply is decoded after the clock stops, since the gateway's part is not what is measured.
std::optional<wire::ListReply> ApplyOnServer(const Server& server, uint32_t cookie,
                                             uint32_t filterId, ServerTimes& times,
                                             std::string& problem) {
    const auto began = Clock::now();
    const Reply used = server.Send(wire::UseFilterRequest{cookie, filterId});
    times.useFilter = Seconds(began);
    if (StatusOf(used) != 0 || used.bytes.size() != 1) {
        problem = Refused("UseFilter", used);
        return std::nullopt;
    }
    const Reply listed = server.Send(wire::RecordListRequest{wire::kDefectTableCode, cookie, 1});
    times.both = Seconds(began);
    times.replyBytes = listed.bytes.size();
    std::optional<wire::ListReply> page = DefectPage(listed);
    if (!page) problem = Refused("RecordList", listed);
    return page;
}

std::string RunCase(Result& result) {
    Fixture& f = TheFixture();
    std::string problem = f.copies.Make(f.kept);
    if (!problem.empty()) return problem;
    Choices choices;
    SqliteSide sqlite;
    problem = sqlite.Open(f.copies.sqlitePath, choices);
    if (!problem.empty()) return problem;
    for (int plan = 0; plan < kPlans; ++plan) result.plan[plan] = sqlite.Plan(plan);
    result.journal = sqlite.JournalMode();

    Server server;
    problem = server.Start(f.copies.path);
    if (!problem.empty()) return problem;
    const std::string login = bench::LargeProjectWebLogin(kWebUser);
    const std::optional<uint32_t> cookie = server.Login(login);
    if (!cookie) return login + " cannot log in";
    problem = SortByPriorityThenAssignedTo(server, *cookie);
    for (int i = 0; i < kFilters && problem.empty(); ++i) {
        problem = MakeFilter(server, *cookie, i, choices, result.filters[i].filterId);
    }
    if (!problem.empty()) return problem;

    // Both sides agree before anything is timed.
    for (int i = 0; i < kFilters; ++i) {
        FilterResult& filter = result.filters[i];
        ServerTimes times;
        const std::optional<wire::ListReply> page =
            ApplyOnServer(server, *cookie, filter.filterId, times, problem);
        if (!page) return problem;
        filter.replyBytes = times.replyBytes;
        std::vector<uint32_t> first;
        for (const auto& row : page->rows) first.push_back(row.id);
        for (int plan = 0; plan < kPlans; ++plan) {
            const std::vector<uint32_t> expected =
                sqlite.Apply(plan, i, filter.filterId, problem);
            if (!problem.empty()) return problem;
            const std::string name = std::string("\"") + kFilterNames[i] + "\" (SQLite's " +
                                     kPlanNames[plan] + " plan)";
            if (page->total != expected.size()) {
                return name + ": korrin lists " + std::to_string(page->total) +
                       " defects, SQLite " + std::to_string(expected.size());
            }
            const std::vector<uint32_t> expectedFirst(
                expected.begin(),
                expected.begin() + std::min<size_t>(expected.size(), page->rowsPerPage));
            if (first != expectedFirst) {
                return name + ": the first pages differ at " +
                       FirstDifference(first, expectedFirst);
            }
        }
        filter.total = page->total;
    }

    for (int n = 0; n < Iterations(); ++n) {
        const int i = n % kFilters;
        FilterResult& filter = result.filters[i];
        ServerTimes times;
        const std::optional<wire::ListReply> page =
            ApplyOnServer(server, *cookie, filter.filterId, times, problem);
        if (!page) return problem;
        filter.korrin.push_back(times.both);
        filter.useFilter.push_back(times.useFilter);
        filter.list.push_back(times.both - times.useFilter);
        if (page->total != filter.total) return "a later list differs in its total";
        for (int plan = 0; plan < kPlans; ++plan) {
            const auto began = Clock::now();
            const std::vector<uint32_t> ids = sqlite.Apply(plan, i, filter.filterId, problem);
            filter.sqlite[plan].push_back(Seconds(began));
            if (!problem.empty()) return problem;
            if (ids.size() != filter.total) return "a later SQLite result differs in its size";
        }
    }
    server.Logout(*cookie);
    return "";
}

void BM_WebFilter(benchmark::State& state) {
    for (auto _ : state) {
        if (!g_setupProblem.empty()) return Fail(state, g_setupProblem);
        Result result;
        const std::string problem = RunCase(result);
        TheFixture().copies.Remove();
        if (!problem.empty()) return Fail(state, problem);
        result.run = true;
        g_result = result;
        double timed = 0;
        for (const FilterResult& filter : result.filters) timed += Median(filter.korrin);
        state.SetIterationTime(timed / kFilters);
        for (int i = 0; i < kFilters; ++i) {
            const FilterResult& filter = result.filters[i];
            const std::string suffix = std::to_string(i + 1);
            state.counters["rows" + suffix] = filter.total;
            state.counters["sqlite_ms" + suffix] = SqliteMedian(filter) * 1e3;
            state.counters["ratio" + suffix] = Median(filter.korrin) / SqliteMedian(filter);
        }
    }
}

}  // namespace

namespace serverbench {

std::string RegisterWebFilterBench() {
    g_setupProblem = TheFixture().Prepare();
    bench::Once(benchmark::RegisterBenchmark("BM_WebFilter", BM_WebFilter));
    const bench::KeptProject& kept = TheFixture().kept;
    if (!g_setupProblem.empty()) return "  web filter setup failed: " + g_setupProblem + "\n";
    char text[1024];
    std::snprintf(text, sizeof text,
                  "  web filter fixture: %u defects (%u deleted), %.1f MB in %s on %s%s\n",
                  kept.report.defects, kept.report.deleted, kept.report.fileBytes / 1e6,
                  kept.path.c_str(), kept.fileSystem.c_str(),
                  kept.reused ? " (kept from an earlier run)" : "");
    return text;
}

void PrintWebFilterSummary() {
    const Result& r = g_result;
    if (!r.run) return;
    std::printf("A saved filter on the web defect list: UseFilter, then RecordList from row 1 by"
                " korrinweb on loopback (one connection each), against one SQLite transaction"
                " (user row, message row, the query stepped whole); SQLite %s, journal %s, a file"
                " on %s; CPU %s (%u threads); median of %d iterations a filter\n",
                sqlite3_libversion(), r.journal.c_str(), TheFixture().kept.fileSystem.c_str(),
                bench::CpuName().c_str(), std::thread::hardware_concurrency(),
                (Iterations() + kFilters - 1) / kFilters);
    for (int plan = 0; plan < kPlans; ++plan) {
        std::printf("  SQLite %s plan: %s\n", kPlanNames[plan], r.plan[plan].c_str());
    }
    std::printf("  %-10s %8s %7s %10s %8s %9s %10s %10s %7s\n", "filter", "defects", "reply",
                "korrin ms", "(use ms", "list ms)", "SQLite ms", "scan ms", "ratio");
    for (const FilterResult& filter : r.filters) {
        const double korrin = Median(filter.korrin);
        std::printf("  %-10s %8u %7zu %10.3f %8.3f %9.3f) %10.3f %10.3f %7.2f\n",
                    kFilterNames[&filter - r.filters], filter.total, filter.replyBytes,
                    korrin * 1e3, Median(filter.useFilter) * 1e3, Median(filter.list) * 1e3,
                    Median(filter.sqlite[0]) * 1e3, Median(filter.sqlite[1]) * 1e3,
                    korrin / SqliteMedian(filter));
    }
    std::printf("  (the ratio is against SQLite's faster plan)\n");
    for (const FilterResult& filter : r.filters) {
        const double korrin = Median(filter.korrin);
        const double ratio = korrin / SqliteMedian(filter);
        std::printf("  %-10s goals: %.3f ms < %.0f ms  %s;  ratio %.2f <= %.1f  %s\n",
                    kFilterNames[&filter - r.filters], korrin * 1e3, kGoalSeconds * 1e3,
                    Verdict(korrin < kGoalSeconds), ratio, kGoalRatio,
                    Verdict(ratio <= kGoalRatio));
    }
}

}  // namespace serverbench

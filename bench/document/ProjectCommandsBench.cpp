// Two project commands over a large project, each beside SQLite doing the same work on the same
// rows.
//
//   marks        CDBDoc::MarkDefectsSinceLastLogin of the administrator, whose last log-out is the
//                median time a defect was added: every defect marked new, changed or neither,
//                and those assigned to the user counted. SQLite: one SELECT counting the same
//                new, changed and assigned defects over a table of the defects' columns.
//   delete       CPickListSetup::DeleteItem of a priority that every 20th defect uses (5,000 of
//                100,000), its defects re-assigned to another priority: in one exclusive access
//                each defect is rewritten and a 1002 message posted for it. SQLite: in one
//                transaction, each of those rows updated (priority and body) and a message row
//                inserted for it; WAL, synchronous=FULL.
//   numbering    Defect Numbering (the project command, its dialog answered by the fake) with a
//                next number above every defect's: the bracket that stores the counter, from
//                the moment it is asked for after the look at the other stations' news until
//                the command returns; inside it every defect's deleted mark and number are read
//                from the file and the counter written. Beside it, not SQLite: the project's
//                own list read of the same defects (a defect table's LoadAll, as the document
//                loads the defect list on opening).
// Both sides are checked to agree (the three counts; the rows and messages written) before their
// times are taken. Each figure is the fastest of several passes. The delete runs on fresh copies
// of both files for every pass, opened untimed.
//
// Goals: the marks under 50 ms and at most 1.0x SQLite; the delete under 1 s and at most 2x
// SQLite; the numbering bracket under 100 ms and at most 0.5x the list read. A missed goal is
// reported, not failed. The file system matters for the delete and the bracket's counter write:
// on tmpfs a sync costs nothing.
//
// The project (bench/support/LargeProject.h, with the priority above added) and its SQLite copy
// are made once per build folder and kept.
//
// Environment:
//   KORRIN_BENCH_DIR   where the files go (default: this program's build folder).
//   KORRIN_BENCH_TINY  when set, 2,000 defects and one pass of each (the ctest smoke run).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bench/document/DocumentBenches.h"
#include "bench/support/BenchSupport.h"
#include "bench/support/LargeProject.h"
#include "core/containers/Dates.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "document/PickListSetup.h"
#include "fakes/FakeServices.h"
#include "platform/Clock.h"
#include "platform/PromptService.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ListItem.h"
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

constexpr uint64_t kSeed = 0x4B6F7272696E3433ULL;
constexpr int kFixtureVersion = 1;
constexpr uint32_t kDefectCount = 100000;
constexpr uint32_t kTinyDefectCount = 2000;
// Every this many defects (by record id) take the priority the delete removes.
constexpr uint32_t kPriorityEvery = 20;
constexpr const char* kBenchPriority = "Seldom";
constexpr uint32_t kPriorities = FourCharCode("prio");
constexpr uint32_t kDefects = FourCharCode("dfct");
constexpr uint32_t kMessages = FourCharCode("msgs");
constexpr uint32_t kMisc = FourCharCode("misc");
constexpr uint16_t kPriorityField = 5;
constexpr int kMarkPasses = 7;
constexpr int kDeletePasses = 3;

constexpr double kMarkGoalSeconds = 0.050;
constexpr double kMarkGoalRatio = 1.0;
constexpr double kDeleteGoalSeconds = 1.0;
constexpr double kDeleteGoalRatio = 2.0;
constexpr double kNumberingGoalSeconds = 0.100;
constexpr double kNumberingGoalRatio = 0.5;
constexpr int kNumberingPasses = 5;

constexpr const char* kSchema =
    "CREATE TABLE defects (id INTEGER PRIMARY KEY, deleted INTEGER NOT NULL,"
    " added INTEGER NOT NULL, changed INTEGER NOT NULL, assignee INTEGER NOT NULL,"
    " priority INTEGER NOT NULL, body BLOB NOT NULL);"
    "CREATE INDEX defects_priority ON defects (priority);"
    "CREATE TABLE messages (id INTEGER PRIMARY KEY, code INTEGER NOT NULL,"
    " tablecode INTEGER NOT NULL, body BLOB NOT NULL);";

uint32_t DefectCount() { return bench::Tiny() ? kTinyDefectCount : kDefectCount; }
int MarkPasses() { return bench::Tiny() ? 1 : kMarkPasses; }
int DeletePasses() { return bench::Tiny() ? 1 : kDeletePasses; }
int NumberingPasses() { return bench::Tiny() ? 1 : kNumberingPasses; }
std::string Folder() { return bench::BenchDir(KORRIN_BENCH_BUILD_DIR); }

// Answers every question with OK: the delete's "are you sure".
class OkPrompts : public platform::PromptService {
public:
    platform::PromptAnswer Show(const platform::Prompt&) override { return platform::PromptAnswer::Ok; }
    bool IsInteractive() const override { return false; }
};

// ---- The fixture -------------------------------------------------------------------------------

struct Fixture {
    bench::KeptProject kept;
    uint32_t medianAdded = 0;
    uint32_t seldomId = 0;       // the priority the delete removes
    uint32_t replacementId = 0;  // the one its defects take
    uint32_t seldomDefects = 0;

    std::string Prepare() {
        bench::KeptProject::Recipe recipe{kFixtureVersion, kSeed, [this] { return Extend(); }};
        recipe.writeExtra = [this](std::ostream& note) {
            note << ' ' << medianAdded << ' ' << seldomId << ' ' << replacementId << ' '
                 << seldomDefects;
        };
        recipe.readExtra = [this](std::istream& note) {
            note >> medianAdded >> seldomId >> replacementId >> seldomDefects;
        };
        return kept.Prepare(Folder(), "bench_projcmd", DefectCount(), recipe);
    }

    // Adds the seldom priority to every kPriorityEvery-th defect, then copies the defects'
    // columns and bodies into SQLite.
    std::string Extend() {
        fakes::FakeServices services;
        CDBDoc document;
        if (!document.OpenProject(kept.path, bench::kLargeProjectAdmin, bench::kLargeProjectPassword)) {
            return "OpenProject of " + kept.path + " failed";
        }
        CListItemTable* priorities = document.GetPickList(kPriorities);
        if (priorities == nullptr || priorities->Count() == 0) return "no priorities";
        replacementId = priorities->RecordAt(1)->Id();
        seldomId = document.AddListItem(kPriorities, kBenchPriority);
        if (seldomId == 0) return "the seldom priority could not be added";
        CRecordStore& store = *document.GetRecordStore();
        CDefectTable& defects = document.Defects();
        {
            CExclusiveAccess access(store, true);
            if (access.Status() != dbNoError) return std::string("exclusive access: ") + DBStatusName(access.Status());
            seldomDefects = 0;
            for (uint32_t n = 1; n <= defects.Count(); ++n) {
                auto* defect = static_cast<CDefectRecord*>(defects.RecordAt(n));
                if (defect->Id() % kPriorityEvery != 0) continue;
                defect->SetPriority(seldomId);
                const DBStatus status = defects.UpdateRecord(defect);
                if (status != dbNoError) return std::string("UpdateRecord: ") + DBStatusName(status);
                ++seldomDefects;
            }
            access.End(true);
        }
        std::vector<uint32_t> added;
        for (uint32_t n = 1; n <= defects.Count(); ++n) {
            const CRecord* defect = defects.RecordAt(n);
            if (!defect->IsDeleted() && defect->AddedTime() != kDateNotSet) added.push_back(defect->AddedTime());
        }
        if (added.empty()) return "no defect has a time added";
        std::nth_element(added.begin(), added.begin() + added.size() / 2, added.end());
        medianAdded = added[added.size() / 2];

        bench::Sqlite db;
        if (!db.Create(kept.sqlitePath, kSchema, bench::SqliteMode::kShared)) return "SQLite: " + db.Error();
        sqlite3_stmt* insert = db.Prepare("INSERT INTO defects VALUES (?, ?, ?, ?, ?, ?, ?)");
        if (insert == nullptr) return "SQLite: " + db.Error();
        std::vector<uint8_t> body;
        for (uint32_t n = 1; n <= defects.Count(); ++n) {
            auto* defect = static_cast<CDefectRecord*>(defects.RecordAt(n));
            const DBStatus status = store.ReadRecord(kDefects, defect->Id(), body);
            if (status != dbNoError) return std::string("ReadRecord: ") + DBStatusName(status);
            sqlite3_bind_int64(insert, 1, defect->Id());
            sqlite3_bind_int(insert, 2, defect->IsDeleted() ? 1 : 0);
            sqlite3_bind_int64(insert, 3, defect->AddedTime());
            sqlite3_bind_int64(insert, 4, defect->LastChangeTime());
            sqlite3_bind_int64(insert, 5, defect->GetWorkflow().assignedTo);
            sqlite3_bind_int64(insert, 6, defect->GetPriority());
            sqlite3_bind_blob(insert, 7, body.data(), int(body.size()), SQLITE_TRANSIENT);
            if (bench::StepAndReset(insert) != SQLITE_DONE) return "SQLite insert: " + db.Error();
        }
        if (!db.Exec("COMMIT")) return "SQLite commit: " + db.Error();
        document.Close();
        return "";
    }
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

std::string g_setupProblem;

struct Row {
    bool run = false;
    double korrin = -1;
    double sqlite = -1;
};
Row g_marks;
Row g_delete;
Row g_numbering;  // sqlite: the list read
int64_t g_highestNumber = 0;
uint32_t g_numberedDefects = 0;
uint32_t g_marksCounted[3] = {};


// ---- The marks ---------------------------------------------------------------------------------

// Sets the logged-in user's last log-out to the stored time wanted: the stamp goes through local
// time, so a first stamp tells how far the clock must move.
bool SetLastLogout(CUserRecord& user, uint32_t wanted) {
    platform::ManualClock first(bench::kLargeProjectUnixNow);
    if (user.StampLastLogout(first) != dbNoError) return false;
    const int64_t shift = int64_t(wanted) - int64_t(user.GetLastLogout());
    platform::ManualClock second(bench::kLargeProjectUnixNow + shift);
    return user.StampLastLogout(second) == dbNoError && user.GetLastLogout() == wanted;
}

void BM_MarksSinceLastLogin(benchmark::State& state) {
    if (!g_setupProblem.empty()) return Fail(state, g_setupProblem);
    const Fixture& fixture = TheFixture();
    bench::WorkingCopies copies;
    if (const std::string problem = copies.Make(fixture.kept); !problem.empty()) return Fail(state, problem);
    fakes::FakeServices services;
    {
        CDBDoc document;
        if (!document.OpenProject(copies.path, bench::kLargeProjectAdmin, bench::kLargeProjectPassword)) {
            copies.Remove();
            return Fail(state, "OpenProject failed");
        }
        auto* user = dynamic_cast<CUserRecord*>(document.Users().FindById(document.GetCurrentUserId()));
        bench::Sqlite db;
        sqlite3_stmt* select = nullptr;
        std::string problem;
        if (user == nullptr || !SetLastLogout(*user, fixture.medianAdded)) {
            problem = "the last log-out could not be set";
        } else if (!db.Open(copies.sqlitePath, false, bench::SqliteMode::kShared) ||
                   (select = db.Prepare(
                        "SELECT coalesce(sum(added != ?1 AND added > ?2), 0),"
                        " coalesce(sum(NOT (added != ?1 AND added > ?2) AND changed != ?1 AND changed > ?2), 0),"
                        " coalesce(sum(assignee = ?3), 0) FROM defects WHERE deleted = 0")) == nullptr) {
            problem = "SQLite: " + db.Error();
        }
        for (auto _ : state) {
            for (int pass = 0; problem.empty() && pass < MarkPasses(); ++pass) {
                auto began = Clock::now();
                document.MarkDefectsSinceLastLogin();
                KeepFastest(g_marks.korrin, Seconds(began));
                uint32_t ours[3] = {};
                CDefectTable& defects = document.Defects();
                for (uint32_t n = 1; n <= defects.Count(); ++n) {
                    auto* defect = static_cast<CDefectRecord*>(defects.RecordAt(n));
                    if (defect->IsDeleted()) continue;
                    ours[0] += defect->IsNew() ? 1 : 0;
                    ours[1] += !defect->IsNew() && defect->IsChanged() ? 1 : 0;
                    ours[2] += defect->GetWorkflow().assignedToMe ? 1 : 0;
                }

                began = Clock::now();
                sqlite3_bind_int64(select, 1, kDateNotSet);
                sqlite3_bind_int64(select, 2, user->GetLastLogout());
                sqlite3_bind_int64(select, 3, user->Id());
                uint32_t theirs[3] = {};
                if (sqlite3_step(select) == SQLITE_ROW) {
                    for (int i = 0; i < 3; ++i) theirs[i] = uint32_t(sqlite3_column_int64(select, i));
                }
                sqlite3_reset(select);
                KeepFastest(g_marks.sqlite, Seconds(began));
                if (!std::equal(ours, ours + 3, theirs)) {
                    char text[160];
                    std::snprintf(text, sizeof text, "counts differ: ours %u %u %u, SQLite's %u %u %u", ours[0],
                                  ours[1], ours[2], theirs[0], theirs[1], theirs[2]);
                    problem = text;
                }
                std::copy(ours, ours + 3, g_marksCounted);
            }
        }
        document.Close();
        copies.Remove();
        if (!problem.empty()) return Fail(state, problem);
    }
    g_marks.run = true;
}

// ---- The delete --------------------------------------------------------------------------------

// The ours side of one pass on fresh copies; a problem, or an empty text.
std::string DeleteOurs(const std::string& path, double& seconds) {
    const Fixture& fixture = TheFixture();
    fakes::FakeServices services;
    OkPrompts prompts;
    platform::SetPromptService(&prompts);
    CDBDoc document;
    std::string problem;
    if (!document.OpenProject(path, bench::kLargeProjectAdmin, bench::kLargeProjectPassword)) {
        problem = "OpenProject failed";
    }
    ListSetupRequest request;
    request.listCode = kPriorities;
    request.fieldId = kPriorityField;
    request.title = "Defect Priority";
    request.noun = "defect priority";
    request.reassignOnDelete = true;
    CPickListSetup setup(document, request);
    uint32_t place = 0;
    for (uint32_t n = 1; problem.empty() && n <= setup.Count(); ++n) {
        if (setup.NameAt(n) == kBenchPriority) place = n;
    }
    if (problem.empty() && place == 0) problem = "the seldom priority is missing";
    TableEntry before;
    TableEntry after;
    if (problem.empty() && document.GetRecordStore()->GetTableEntry(kMessages, before) != dbNoError) {
        problem = "no message table";
    }
    if (problem.empty()) {
        services.recordWindows.reassignAnswers.Push(fixture.replacementId);
        const auto began = Clock::now();
        const bool deleted = setup.DeleteItem(place);
        seconds = Seconds(began);
        if (!deleted) problem = "DeleteItem answered false";
    }
    if (problem.empty() && (document.GetRecordStore()->GetTableEntry(kMessages, after) != dbNoError ||
                            after.nextId - before.nextId != fixture.seldomDefects)) {
        problem = "not one message per defect";
    }
    if (problem.empty() && !setup.DefectsUsing(fixture.seldomId).empty()) problem = "defects kept the priority";
    document.Close();
    platform::SetPromptService(nullptr);
    return problem;
}

std::string DeleteSqlite(const std::string& path, double& seconds) {
    const Fixture& fixture = TheFixture();
    bench::Sqlite db;
    if (!db.Open(path, false, bench::SqliteMode::kShared)) return "SQLite: " + db.Error();
    sqlite3_stmt* select = db.Prepare("SELECT id, body FROM defects WHERE priority = ?");
    sqlite3_stmt* update = db.Prepare("UPDATE defects SET priority = ?, body = ? WHERE id = ?");
    sqlite3_stmt* message = db.Prepare("INSERT INTO messages (code, tablecode, body) VALUES (1002, ?, ?)");
    if (select == nullptr || update == nullptr || message == nullptr) return "SQLite: " + db.Error();
    const auto began = Clock::now();
    if (!db.Exec("BEGIN IMMEDIATE")) return "SQLite begin: " + db.Error();
    sqlite3_bind_int64(select, 1, fixture.seldomId);
    std::vector<uint8_t> body;
    uint32_t rows = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
        const int64_t id = sqlite3_column_int64(select, 0);
        bench::ColumnBlob(select, 1, body);
        sqlite3_bind_int64(update, 1, fixture.replacementId);
        sqlite3_bind_blob(update, 2, body.data(), int(body.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(update, 3, id);
        uint8_t data[8];
        PutBigEndian32(data, kDefects);
        PutBigEndian32(data + 4, uint32_t(id));
        sqlite3_bind_int64(message, 1, kDefects);
        sqlite3_bind_blob(message, 2, data, sizeof data, SQLITE_TRANSIENT);
        if (bench::StepAndReset(update) != SQLITE_DONE || bench::StepAndReset(message) != SQLITE_DONE) {
            return "SQLite write: " + db.Error();
        }
        ++rows;
    }
    sqlite3_reset(select);
    if (!db.Exec("COMMIT")) return "SQLite commit: " + db.Error();
    seconds = Seconds(began);
    return rows == fixture.seldomDefects ? "" : "SQLite rewrote " + std::to_string(rows) + " rows";
}

void BM_DeleteUsedPriority(benchmark::State& state) {
    if (!g_setupProblem.empty()) return Fail(state, g_setupProblem);
    for (auto _ : state) {
        for (int pass = 0; pass < DeletePasses(); ++pass) {
            bench::WorkingCopies copies;
            std::string problem = copies.Make(TheFixture().kept);
            double ours = 0;
            double theirs = 0;
            if (problem.empty()) problem = DeleteOurs(copies.path, ours);
            if (problem.empty()) problem = DeleteSqlite(copies.sqlitePath, theirs);
            copies.Remove();
            if (!problem.empty()) return Fail(state, problem);
            KeepFastest(g_delete.korrin, ours);
            KeepFastest(g_delete.sqlite, theirs);
        }
    }
    g_delete.run = true;
}

// ---- The numbering bracket ---------------------------------------------------------------------

void BM_NumberingBracket(benchmark::State& state) {
    if (!g_setupProblem.empty()) return Fail(state, g_setupProblem);
    bench::WorkingCopies copies;
    std::string problem = copies.Make(TheFixture().kept);
    if (!problem.empty()) return Fail(state, problem);
    fakes::FakeServices services;
    {
        CDBDoc document;
        if (!document.OpenProject(copies.path, bench::kLargeProjectAdmin,
                                  bench::kLargeProjectPassword)) {
            problem = "OpenProject failed";
        }
        CDefectTable& defects = document.Defects();
        int64_t highest = 0;
        for (uint32_t n = 1; problem.empty() && n <= defects.Count(); ++n) {
            auto* defect = static_cast<CDefectRecord*>(defects.RecordAt(n));
            if (!defect->IsDeleted()) highest = std::max<int64_t>(highest, defect->GetNumber());
        }
        g_highestNumber = highest;
        g_numberedDefects = defects.Count();
        uint32_t counter = 0;
        if (problem.empty() &&
            document.ReadCounter(kMisc, kMiscDefectNumberCounter, counter) != dbNoError) {
            problem = "the counter cannot be read";
        }
        // Each pass enters one more than the dialog shows, above every number in use.
        uint32_t next = uint32_t(std::max<int64_t>(highest, counter)) + 1;
        Clock::time_point bracketAsked;
        document.SetNumberingLookHook([&](bool looked) {
            if (looked) bracketAsked = Clock::now();
        });
        for (auto _ : state) {
            for (int pass = 0; problem.empty() && pass < NumberingPasses(); ++pass) {
                DefectNumberingChoice choice;
                choice.submittedByUsers = document.GetNumbering().numberSubmitted != 0;
                choice.importedFromFennick = document.GetNumbering().numberFennickImports != 0;
                choice.importedViaMail = document.GetNumbering().numberMailImports != 0;
                choice.nextNumber = ++next;
                services.recordWindows.numberingAnswers.Push(choice);
                bracketAsked = Clock::time_point{};
                document.OnDefectNumbering();
                if (bracketAsked == Clock::time_point{}) {
                    problem = "the command never asked for the file";
                    break;
                }
                KeepFastest(g_numbering.korrin, Seconds(bracketAsked));
                if (document.ReadCounter(kMisc, kMiscDefectNumberCounter, counter) != dbNoError ||
                    counter != next - 1) {
                    problem = "the counter was not stored: " + std::to_string(counter);
                }

                CDefectTable listed(&document);
                listed.SetStore(document.GetRecordStore());
                const auto began = Clock::now();
                listed.LoadAll(false);
                KeepFastest(g_numbering.sqlite, Seconds(began));
                if (listed.Count() != defects.Count()) problem = "the list read another count";
            }
        }
        document.SetNumberingLookHook({});
        document.Close();
    }
    copies.Remove();
    if (!problem.empty()) return Fail(state, problem);
    g_numbering.run = true;
}

// ---- Registration and summary ------------------------------------------------------------------

void PrintRow(const char* name, const Row& row, double goalSeconds, double goalRatio) {
    if (!row.run) {
        std::printf("  %-34s %14s\n", name, "(not run)");
        return;
    }
    const double ratio = row.korrin / row.sqlite;
    std::printf("  %-34s %10.2f ms %10.2f ms %7.2fx  goals < %.0f ms %s, <= %.1fx %s\n", name,
                row.korrin * 1e3, row.sqlite * 1e3, ratio, goalSeconds * 1e3,
                bench::Tiny() ? "-" : Verdict(row.korrin < goalSeconds), goalRatio,
                bench::Tiny() ? "-" : Verdict(ratio <= goalRatio));
}

void PrintSummary() {
    const Fixture& f = TheFixture();
    std::printf("\nProject commands (SQLite %s, WAL, synchronous=FULL; %s on %s; load %s;"
                " the fastest of %d and %d passes)\n",
                sqlite3_libversion(), f.kept.path.c_str(), f.kept.fileSystem.c_str(),
                bench::LoadAverage().c_str(), MarkPasses(), DeletePasses());
    std::printf("  %-34s %13s %13s %8s\n", "case", "korrin", "sqlite", "ratio");
    PrintRow("marks since the last log-in", g_marks, kMarkGoalSeconds, kMarkGoalRatio);
    if (g_marks.run) {
        std::printf("    %u new, %u changed, %u assigned\n", g_marksCounted[0], g_marksCounted[1],
                    g_marksCounted[2]);
    }
    char name[64];
    std::snprintf(name, sizeof name, "delete a priority %u defects use", f.seldomDefects);
    PrintRow(name, g_delete, kDeleteGoalSeconds, kDeleteGoalRatio);
    std::printf("  %-34s %13s %13s\n", "", "bracket", "list read");
    PrintRow("numbering bracket, every number", g_numbering, kNumberingGoalSeconds,
             kNumberingGoalRatio);
    if (g_numbering.run) {
        std::printf("    %u defects, the highest number %lld; the fastest of %d passes\n",
                    g_numberedDefects, static_cast<long long>(g_highestNumber),
                    NumberingPasses());
    }
}

}  // namespace

documentbench::Part documentbench::RegisterProjectCommandsBench() {
    g_setupProblem = TheFixture().Prepare();
    bench::Once(benchmark::RegisterBenchmark("BM_MarksSinceLastLogin", BM_MarksSinceLastLogin));
    bench::Once(benchmark::RegisterBenchmark("BM_DeleteUsedPriority", BM_DeleteUsedPriority));
    bench::Once(benchmark::RegisterBenchmark("BM_NumberingBracket", BM_NumberingBracket));
    std::string banner = "Project commands over a large project, against SQLite\n";
    if (!g_setupProblem.empty()) banner += "  setup failed: " + g_setupProblem + "\n";
    return {banner, PrintSummary, {}};
}

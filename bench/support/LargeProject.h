// A large seeded project for the benchmarks, built and opened by the project's own code: the file
// is a new multi-user project made by CDBDoc::CreateProject, then each record is made by its class
// and stored by its table's AddRecord; LargeProject then opens the file and loads every table as
// opening a project does.
//
//   bench::LargeProjectReport report;
//   std::string problem = bench::MakeLargeProject(path, 100000, seed, &report);
//   bench::LargeProject project;
//   if (problem.empty()) problem = project.Open(path);
//   CDefectTable& defects = project.Defects();
//
// What it holds (the same seed gives the same project):
//   people       300 in the 'user' table, every third a customer, none in a group; first and
//                last names of ASCII letters in mixed case
//   pick lists   5 types, 5 priorities, 4 severities, 20 products, 40 components; their order
//                numbers are a shuffle of 1..n, so that order and record id differ
//   defects      as many as asked, numbered by their record ids; 2% carry the deleted mark; a
//                summary of 3 to 10 words of ASCII letters and digits in mixed case; 1 to 3
//                reported-by entries by any person, the first one found at some moment of the
//                12 years before kLargeProjectNow, the others later; 0 to 6 events of the users
//                after it, along a plausible workflow (assign, comment, estimate, fix, verify,
//                close, re-open, release notes); about 3% without a priority
//
// Later benchmarks extend the fixture; what is listed here stays, so that their figures stay
// comparable. Added since, each drawn after the defects so that the records above stay as they
// were:
//   the project  what a new secured project holds besides: the administrator "admin" (password
//                kLargeProjectPassword, in the group "Administration"), the settings records and
//                counters, the other pick lists with their default items; the fixture's five
//                lists hold only the items above
//   groups       5 without members, each withholding a random part of the rights
//   filters      20 of the users, each with 1 to 3 restrictions (status, product, priority,
//                summary, date found, assigned to), public, shared or private
//   tasks        200 reminders and notifications of the users, some with a date needed
//   test configs 20, every text field set
//   web users    the public filter kLargeProjectHalfFilterName of the administrator (defect
//                numbers 1 to half the defects), then kLargeProjectWebUsers users "web1" ...
//                (LargeProjectWebLogin; each one's password is its login name), no group, their
//                defect list through that filter, kLargeProjectWebRowsPerPage rows a page, sorted
//                by priority, then summary, ascending; first and last names "Web" and the login
//   group web    the group kLargeProjectHalfGroupName (every right, its defect-security filter
//                the half filter above) and its one member, the web user
//                kLargeProjectGroupWebLogin (its password too; names as the web users')
//   customers    LargeProjectOptions::customers more customers, made as the people above and
//                drawn last (none unless asked)
// Everything after the creation is stored in one exclusive access to the file, so the closing
// sync runs once; the creation's own records are stored before it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/BenchDoc.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ListItem.h"
#include "records/project/UserTable.h"

namespace bench {

// The moment the fixture's dates lead up to, 14 June 2024 12:00:00 UTC as a Unix time. A benchmark
// that works relative dates out runs a platform::ManualClock standing at it.
inline constexpr int64_t kLargeProjectUnixNow = 1'718'366'400;

inline constexpr uint32_t kLargeProjectPeople = 300;
// Every kLargeProjectCustomerEvery-th person (the 3rd, 6th, ...) is a customer.
inline constexpr uint32_t kLargeProjectCustomerEvery = 3;

// The pick lists of the fixture and how many items each holds.
struct LargeProjectList {
    uint32_t code;
    uint32_t items;
};
inline constexpr std::array<LargeProjectList, 5> kLargeProjectLists = {{
    {FourCharCode("type"), 5},
    {FourCharCode("prio"), 5},
    {FourCharCode("sevr"), 4},
    {FourCharCode("prod"), 20},
    {FourCharCode("comp"), 40},
}};

inline constexpr uint32_t kLargeProjectGroups = 5;
inline constexpr uint32_t kLargeProjectFilters = 20;
inline constexpr uint32_t kLargeProjectTasks = 200;
inline constexpr uint32_t kLargeProjectTestConfigs = 20;

// The web users and their list.
inline constexpr uint32_t kLargeProjectWebUsers = 4;
inline constexpr const char* kLargeProjectHalfFilterName = "Lower half";
inline constexpr int16_t kLargeProjectWebRowsPerPage = 20;
inline constexpr int16_t kLargeProjectWebSortColumn = 5;           // priority
inline constexpr int16_t kLargeProjectWebSecondarySortColumn = 2;  // summary


// The login name of web user n (1 .. kLargeProjectWebUsers), also its password.
std::string LargeProjectWebLogin(uint32_t n);

// The group that sees only what the half filter passes, and the web user in it.
inline constexpr const char* kLargeProjectHalfGroupName = "Lower half readers";
inline constexpr const char* kLargeProjectGroupWebLogin = "webhalf";

// The log-in of the project's administrator.
inline constexpr const char* kLargeProjectAdmin = "admin";
inline constexpr const char* kLargeProjectPassword = "admin";

// What MakeLargeProject did and how long it took.
struct LargeProjectReport {
    double seconds = 0;          // the whole build: create, every add, the closing sync
    // The time of the defects' AddRecord calls, by quarter of the defects (in the order added).
    std::array<double, 4> quarterSeconds{};
    uint32_t defects = 0;
    uint32_t deleted = 0;        // of them, carrying the deleted mark
    uint64_t fileBytes = 0;
};

// What a benchmark asks of the project beyond its defects.
struct LargeProjectOptions {
    // Customers added after everything else, so that the rest of the project stays as it is.
    uint32_t customers = 0;
};

// Builds the project at path (replacing a file there) with that many defects from seed: a new
// multi-user file, every record after the creation added under one exclusive access. Answers a
// problem, or an empty text. The defects are handed back to nobody: each one is dropped from its
// table once stored (a table inserts at its sorted place by a linear search, so keeping them all
// would make the build quadratic); LargeProject reads them back.
std::string MakeLargeProject(const std::string& path, uint32_t defects, uint64_t seed,
                             LargeProjectReport* report = nullptr,
                             const LargeProjectOptions& options = {});

// A large project and a SQLite copy of it, made once in a folder and kept there beside a note of
// how they were made (<stem>.knr, <stem>.sqlite, <stem>.txt; the stem is the folder, the name and
// the number of defects); a later run whose note agrees uses them again. Delete the files to have
// them made again.
//
//   bench::KeptProject kept;
//   bench::KeptProject::Recipe recipe{kFixtureVersion, kSeed, [&] { return CopyToSqlite(); }};
//   std::string problem = kept.Prepare(dir, "bench_server", 100000, recipe);
//
// The note holds the version, the number of defects, the seed, the project's report, the time the
// SQLite copy took, then whatever the recipe adds.
class KeptProject {
public:
    struct Recipe {
        Recipe(int fixtureVersion, uint64_t fixtureSeed, std::function<std::string()> copy)
            : version(fixtureVersion), seed(fixtureSeed), copyToSqlite(std::move(copy)) {}

        // Raised whenever what the kept files hold changes, so that files of an older build are
        // made again.
        int version;
        uint64_t seed;
        // Fills sqlitePath from path, once the project is made; a problem, or an empty text.
        std::function<std::string()> copyToSqlite;
        // What the benchmark keeps in the note besides; both or neither.
        std::function<void(std::ostream&)> writeExtra;
        std::function<void(std::istream&)> readExtra;
    };

    // Reuses the kept files when the note agrees with recipe and defects, else makes them; a
    // problem, or an empty text.
    std::string Prepare(const std::string& dir, const std::string& name, uint32_t defects,
                        const Recipe& recipe);

    std::string path;
    std::string sqlitePath;
    std::string notePath;
    std::string fileSystem;  // of dir
    LargeProjectReport report;
    double sqliteSeconds = 0;  // what recipe.copyToSqlite took
    bool reused = false;

private:
    bool ReadNote(uint32_t defects, const Recipe& recipe);
    std::string WriteNote(uint32_t defects, const Recipe& recipe);
};

// Copies of a kept project's two files, beside them, for a run that changes what it opens: the
// kept files stay as made.
struct WorkingCopies {
    std::string path;
    std::string sqlitePath;

    // Copies kept's files, replacing copies of an earlier run; a problem, or an empty text.
    std::string Make(const KeptProject& kept);
    // Removes the copies; nothing when none were made.
    void Remove();
};

// A project file opened and loaded as the program opens a project: the store, a BenchDoc holding
// a table object for each of its tables, and every table read with LoadAll (sorted). The state
// list is made in memory, as for every project.
class LargeProject {
public:
    LargeProject();
    ~LargeProject();
    LargeProject(const LargeProject&) = delete;
    LargeProject& operator=(const LargeProject&) = delete;

    // Opens path and loads every table; a problem, or an empty text. Once only.
    std::string Open(const std::string& path);
    // Seconds the open and the loads took.
    double OpenSeconds() const { return openSeconds_; }

    BenchDoc& Document() { return document_; }
    CRecordStore& Store() { return store_; }
    CDefectTable& Defects() { return defects_; }
    CUserTable& People() { return people_; }
    // The pick list of code; null for a list the fixture does not have.
    CListItemTable* List(uint32_t code);

private:
    CRecordStore store_;
    BenchDoc document_;
    CDefectTable defects_;
    CUserTable people_;
    std::vector<std::unique_ptr<CListItemTable>> lists_;
    double openSeconds_ = 0;
};

}  // namespace bench

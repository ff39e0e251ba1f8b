// The renderings of whole defects for web pages and text files: over 10,000 seeded defects, every
// field of the defect's own rendering set (texts of 40 to 400 bytes, some holding & < > " ', the
// long texts with line breaks), no reported-by entries and no history, 20 items in each pick list
// and 300 people. Two rows, each timed over every defect:
//
//   html   GetHtml of each defect, in id order, into one memory file
//   plain  GetPlainText of each defect, in id order, into one memory file
//
// The peer holds the same values in an in-memory SQLite database (a table per pick list, the
// people, the defects; every table keyed by its id, dates stored as their texts) and builds the
// same bytes with one prepared SELECT per form: joins for the names, printf for the layout and the
// padding, nested replace for the five entities (& first) and for the line ends of the long
// texts; each row's text is appended to one buffer. Before any timing the two outputs of each
// form must be the same bytes, else the run fails.
//
// Goal: our time at most 1.0x SQLite's for each form. A missed goal is reported, not failed.
//
// Environment:
//   KORRIN_BENCH_TINY  when set, 300 defects and one pass per row (the ctest smoke run).
//
// Each time is the fastest of several passes.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support/BenchDoc.h"
#include "bench/support/BenchSupport.h"
#include "core/containers/Dates.h"
#include "core/containers/FileStream.h"
#include "core/containers/Messages.h"
#include "core/store/FileFormat.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/ListItem.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"

namespace {

using bench::Clock;
using bench::Fail;
using bench::KeepFastest;
using bench::Seconds;
using bench::Verdict;

// Build draws everything from one generator started with this seed, so an extra or missing draw
// anywhere shifts every value after it and gives a different workload.
constexpr uint64_t kSeed = 0x4B6F7272696E3131ULL;
constexpr uint32_t kDefectCount = 10000;
constexpr uint32_t kTinyDefectCount = 300;
constexpr uint32_t kPeople = 300;
constexpr uint32_t kItemsPerList = 20;
constexpr int kPasses = 7;
constexpr double kGoalRatio = 1.0;

// Build adds up to 149,999,999 seconds to this, so the latest date is 3,749,999,999, which still
// fits in 32 unsigned bits (4,294,967,295). A wider spread of dates has to stay under that limit.
constexpr uint32_t kFirstDate = 3'600'000'000u;  // seconds since 1904, in 2018

// The texts the renderings take from the string table.
constexpr int kStateTexts = 23200;     // the states 1 to 6
// The peer fetches these through IndexedText when it builds its SQL, so its output follows the
// string table instead of holding a second copy of the words.
constexpr int kAssignedToText = 21200;  // ", assigned to "
constexpr int kNotAssignedText = 21201; // ", not assigned"
constexpr int kUnknownText = 21304;     // "Unknown"
constexpr int kNotSetText = 21306;      // "<not set>"
constexpr int kFlagTexts = 24700;       // 1 "Yes", 2 "No"

int Passes() { return bench::Tiny() ? 1 : kPasses; }

// splitmix64: a fixed sequence on every platform and library, unlike std:: distributions.
struct Random {
    uint64_t state;
    // The state moves on by a constant and the result is mixed from a copy of it. The sums and
    // products are meant to wrap at 64 bits, which unsigned arithmetic guarantees.
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Gives 0 to bound - 1. A bound of 0 would divide by zero. The remainder favours low values
    // slightly, which does not matter for bounds this small against 64 bits.
    uint32_t Below(uint32_t bound) { return static_cast<uint32_t>(Next() % bound); }
    // lowest .. highest, both included.
    uint32_t Between(uint32_t lowest, uint32_t highest) {
        // Between(40, 400) is 40 + Below(361), so 400 can come up. lowest must not exceed highest,
        // and the full 32-bit range would wrap the bound to 0.
        return lowest + Below(highest - lowest + 1);
    }
};


// text as an SQL string literal.
std::string Literal(std::string_view text) {
    // A quote inside the text is doubled, as SQL requires: it's becomes 'it''s'. The literals made
    // here are passed to the SQL printf as arguments, not as part of its format, so a percent sign
    // in one would have no effect.
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    return quoted + "'";
}

// The SQL of expression escaped for HTML, ampersands first so the entities stay whole.
std::string Escaped(const std::string& expression) {
    // The innermost replace runs first, so a stored &amp; becomes &amp;amp; and < becomes &lt;
    // with its ampersand left alone. A NULL passes through all five calls as NULL, which %s then
    // prints as nothing; that is how missing release notes and workarounds come out blank.
    return "replace(replace(replace(replace(replace(" + expression +
           ", '&', '&amp;'), '\"', '&quot;'), '>', '&gt;'), '<', '&lt;'), '''', '&#39;')";
}

// ---- The workload ------------------------------------------------------------------------------

// Words of lowercase letters between single spaces; now and then a word is one of the characters
// HTML escapes, or an entity that must be escaped again.
std::string MakeTextPool(Random& random) {
    static constexpr const char* kSpecials[] = {"&", "<", ">", "\"", "'", "&amp;", "<b>", "it's"};
    std::string pool;
    pool.reserve(1u << 20);
    // The pool ends at the first word that reaches 1 MiB, so it can be a few bytes longer. About
    // one word in 40 is a special, and the bound of 8 below is the number of entries in kSpecials:
    // the two must change together.
    while (pool.size() < (1u << 20)) {
        if (random.Below(40) == 0) {
            pool += kSpecials[random.Below(8)];
        } else {
            const uint32_t word = random.Between(2, 9);
            for (uint32_t k = 0; k < word; ++k) pool += static_cast<char>('a' + random.Below(26));
        }
        pool += ' ';
    }
    return pool;
}

// Cuts a random slice of the pool, which is much cheaper than making new words for each field. The
// slice may start or end inside a word, even inside an entity. The pool must be longer than the
// slice, or the bound for start wraps or becomes 0; 1 MiB against at most 400 bytes leaves ample
// room.
std::string Text(Random& random, const std::string& pool, uint32_t lowest, uint32_t highest) {
    const uint32_t length = random.Between(lowest, highest);
    const uint32_t start = random.Below(static_cast<uint32_t>(pool.size()) - length);
    return pool.substr(start, length);
}

// A long text: stored line ends are CR, about one in every eight spaces here.
std::string LongText(Random& random, const std::string& pool) {
    // A CR takes the place of a space, so the length stays within 40 to 400. The draw happens for
    // spaces alone, because && stops early for other characters; the number of draws therefore
    // depends on the text, yet is the same in every run.
    std::string text = Text(random, pool, 40, 400);
    for (char& c : text) {
        if (c == ' ' && random.Below(8) == 0) c = '\r';
    }
    return text;
}

// The length includes the capital: Name(random, 4, 12) gives 4 to 12 letters in all. The letters
// carry no character that HTML escapes; callers add those themselves.
std::string Name(Random& random, uint32_t lowest, uint32_t highest) {
    std::string name(1, static_cast<char>('A' + random.Below(26)));
    const uint32_t length = random.Between(lowest, highest);
    while (name.size() < length) name += static_cast<char>('a' + random.Below(26));
    return name;
}

constexpr uint32_t kTypeList = FourCharCode("type");
constexpr uint32_t kPriorityList = FourCharCode("prio");
constexpr uint32_t kSeverityList = FourCharCode("sevr");
constexpr uint32_t kProductList = FourCharCode("prod");
constexpr uint32_t kComponentList = FourCharCode("comp");
constexpr uint32_t kResolutionList = FourCharCode("reso");
// The order matters: BuildSqlite pairs these codes by position with its table aliases and with the
// columns of the defects table. A list added or moved here must be added or moved there too.
constexpr uint32_t kLists[] = {kTypeList,    kPriorityList,  kSeverityList,
                               kProductList, kComponentList, kResolutionList};

// The name of the SQLite table that holds a pick list.
std::string ListTable(uint32_t code) {
    // Takes the four bytes of the code from the highest to the lowest and appends them as
    // characters. The name goes into the SQL without quotes, so a code must consist of characters
    // that an SQL identifier allows.
    std::string name = "items_";
    for (int shift = 24; shift >= 0; shift -= 8) name += static_cast<char>((code >> shift) & 0xFF);
    return name;
}

// The seeded project in memory, and the same values in SQLite.
struct Fixture {
    // Members are destroyed in reverse order, so the document, whose address the tables and
    // records are given, goes last. Keep it first.
    bench::BenchDoc document;
    CUserTable people{&document};
    std::vector<std::unique_ptr<CListItemTable>> lists;
    // The release events whose notes the defects' release notes point to; they outlive the
    // defects.
    std::vector<std::unique_ptr<CReleaseNotesEvent>> releases;
    // In ascending id order, since Build appends them as it counts up. RunKorrin walks this
    // vector, and the ORDER BY in the peer's SQL has to give the same order.
    std::vector<std::unique_ptr<CDefectRecord>> defects;

    bench::Sqlite sqlite;
    sqlite3_stmt* html = nullptr;
    sqlite3_stmt* plain = nullptr;

    // Fills the project, then copies it into SQLite and prepares the two statements. Returns an
    // empty string on success, else a description of what failed. Call it once: a second call
    // would add everything again.
    std::string Build(uint32_t count);

private:
    std::string BuildSqlite();
};

// Built on the first call, which Register makes from main, so no constructor of the document or
// its tables runs during static initialization.
Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

std::string Fixture::Build(uint32_t count) {
    Random random{kSeed};
    const std::string pool = MakeTextPool(random);

    // Pick-list names: every fourth holds characters that HTML escapes.
    for (const uint32_t code : kLists) {
        auto list = std::make_unique<CListItemTable>(code, &document);
        for (uint32_t id = 1; id <= kItemsPerList; ++id) {
            std::string name = Name(random, 4, 12) + " " + std::to_string(id);
            // Ids 4, 8, 12, 16 and 20 get a name with all five escaped characters, so the joined
            // names test the escaping as well as the defects' own texts do.
            if (id % 4 == 0) name += " & \"Q\" <" + Name(random, 2, 5) + "> 'x'";
            // The second argument runs against the id: id 1 gets 20 and id 20 gets 1. Position in
            // the list and id should therefore not be taken for the same thing.
            list->AddItem(name, static_cast<int32_t>(kItemsPerList + 1 - id), id);
        }
        // The document gets the table's address before the unique_ptr moves into lists. The move
        // changes the owner, not the address, and neither does later growth of the vector.
        document.AddTable(*list);
        lists.push_back(std::move(list));
    }

    // People: every tenth last name with an apostrophe.
    for (uint32_t id = 1; id <= kPeople; ++id) {
        auto* person = new CUserRecord(&document);
        person->SetFirstName(Name(random, 3, 9));
        person->SetLastName((id % 10 == 0 ? "O'" : "") + Name(random, 3, 11));
        person->SetId(id);
        // Inserted once the names and the id are set, so whatever the table sorts by is already in
        // place.
        people.InsertSorted(person);
    }
    document.AddTable(people);

    // Defects: 85% assigned, 75% with a resolution, 80% with release notes, 70% with a
    // workaround, one in ten a duplicate.
    for (uint32_t id = 1; id <= count; ++id) {
        auto defect = std::make_unique<CDefectRecord>(&document);
        defect->SetId(id);
        // Numbers start at 1, so the dash that the SQL prints for a number of 0 does not occur
        // with this data.
        defect->SetNumber(static_cast<int32_t>(id));
        defect->SetAddedTime(kFirstDate + random.Below(150'000'000));
        defect->SetDateEntered(defect->AddedTime());
        defect->SetEnteredBy(random.Between(1, kPeople));
        // The ids drawn here all exist in their lists, as the entered-by id does among the people.
        // Of the pick-list fields, the resolution alone can be 0.
        defect->SetType(random.Between(1, kItemsPerList));
        defect->SetPriority(random.Between(1, kItemsPerList));
        defect->SetSeverity(random.Between(1, kItemsPerList));
        defect->SetProduct(random.Between(1, kItemsPerList));
        defect->SetComponent(random.Between(1, kItemsPerList));
        defect->SetSummary(Text(random, pool, 40, 255));
        defect->SetReference(Text(random, pool, 40, 255));
        defect->SetDuplicate(random.Below(10) == 0 ? 1 : 0);
        // This draw is made for every defect, but the one for the person just when it falls below
        // 85. The same pattern below makes the later values depend on the earlier choices.
        if (random.Below(100) < 85) {
            // The assign event is a temporary that is gone after this statement. The release event
            // below is kept in releases instead, because the workflow goes on pointing to its
            // notes.
            defect->ApplyEvent(CAssignEvent(random.Between(1, kPeople), defect->AddedTime()));
        }
        if (random.Below(100) < 80) {
            const std::string notes = LongText(random, pool);
            releases.push_back(std::make_unique<CReleaseNotesEvent>(
                random.Between(1, kPeople), defect->AddedTime(), notes.c_str(), "2.1"));
            defect->ApplyEvent(*releases.back());
        }
        defect->SetResolution(random.Below(100) < 75 ? random.Between(1, kItemsPerList) : 0);
        if (random.Below(100) < 70) defect->SetWorkaround(LongText(random, pool).c_str());
        defects.push_back(std::move(defect));
    }
    // Comes last because BuildSqlite reads the values back from the finished records rather than
    // from the generator, so both sides start from what the records really hold.
    return BuildSqlite();
}

std::string Fixture::BuildSqlite() {
    if (!sqlite.Open(":memory:", true, bench::SqliteMode::kSingle)) {
        return "SQLite open: " + sqlite.Error();
    }
    // An INTEGER PRIMARY KEY is SQLite's own row key, so each join by id below is a direct lookup
    // that needs no extra index.
    std::string schema =
        "CREATE TABLE people(id INTEGER PRIMARY KEY, first_name TEXT, last_name TEXT);"
        "CREATE TABLE states(id INTEGER PRIMARY KEY, name TEXT);"
        "CREATE TABLE defects(id INTEGER PRIMARY KEY, number INTEGER, date_entered TEXT,"
        " entered_by INTEGER, type INTEGER, priority INTEGER, severity INTEGER, product INTEGER,"
        " component INTEGER, resolution INTEGER, state INTEGER, assigned_to INTEGER,"
        " summary TEXT, reference TEXT, duplicate INTEGER, release_notes TEXT,"
        " workaround TEXT);";
    for (const uint32_t code : kLists) {
        schema += "CREATE TABLE " + ListTable(code) + "(id INTEGER PRIMARY KEY, name TEXT);";
    }
    // One transaction around all the inserts, closed by the COMMIT below; otherwise each insert
    // would be a transaction of its own.
    if (!sqlite.Exec(schema.c_str()) || !sqlite.Exec("BEGIN")) {
        return "SQLite schema: " + sqlite.Error();
    }

    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so a value may be a temporary.
    // The length is passed along, so no terminating zero is needed. Columns count from 1.
    const auto text = [](sqlite3_stmt* statement, int column, std::string_view value) {
        sqlite3_bind_text(statement, column, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
    };
    for (size_t n = 0; n < lists.size(); ++n) {
        const std::string insert =
            "INSERT INTO " + ListTable(lists[n]->TableCode()) + " VALUES (?, ?)";
        sqlite3_stmt* statement = sqlite.Prepare(insert.c_str());
        if (statement == nullptr) return "SQLite prepare: " + sqlite.Error();
        // RecordAt counts positions from 1, and the position need not equal the id, which is why
        // the id is read from the item.
        for (uint32_t i = 1; i <= lists[n]->Count(); ++i) {
            auto* item = static_cast<CListItem*>(lists[n]->RecordAt(i));
            sqlite3_bind_int64(statement, 1, item->Id());
            text(statement, 2, item->Name());
            if (bench::StepAndReset(statement) != SQLITE_DONE) return "insert: " + sqlite.Error();
        }
    }
    sqlite3_stmt* insertState = sqlite.Prepare("INSERT INTO states VALUES (?, ?)");
    if (insertState == nullptr) return "SQLite prepare: " + sqlite.Error();
    for (int state = 1; state <= 6; ++state) {
        sqlite3_bind_int64(insertState, 1, state);
        text(insertState, 2, IndexedText(kStateTexts, state));
        if (bench::StepAndReset(insertState) != SQLITE_DONE) return "insert: " + sqlite.Error();
    }
    sqlite3_stmt* insertPerson = sqlite.Prepare("INSERT INTO people VALUES (?, ?, ?)");
    if (insertPerson == nullptr) return "SQLite prepare: " + sqlite.Error();
    for (uint32_t i = 1; i <= people.Count(); ++i) {
        auto* person = static_cast<CUserRecord*>(people.RecordAt(i));
        std::string first;
        std::string last;
        person->GetFirstName(first);
        person->GetLastName(last);
        sqlite3_bind_int64(insertPerson, 1, person->Id());
        text(insertPerson, 2, first);
        text(insertPerson, 3, last);
        if (bench::StepAndReset(insertPerson) != SQLITE_DONE) return "insert: " + sqlite.Error();
    }
    sqlite3_stmt* insertDefect = sqlite.Prepare(
        "INSERT INTO defects VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    if (insertDefect == nullptr) return "SQLite prepare: " + sqlite.Error();
    for (const auto& defect : defects) {
        const DefectWorkflow& workflow = defect->GetWorkflow();
        std::string date;
        // The date is turned into text here, once and untimed, so the peer formats no dates during
        // its passes.
        FormatDate(defect->GetDateEntered(), false, date);
        // Incremented before each use, so the first bind goes to 1 and the last to 17. The INSERT
        // names no columns, so the binds must follow the order of the CREATE TABLE above.
        int column = 0;
        sqlite3_bind_int64(insertDefect, ++column, defect->Id());
        sqlite3_bind_int64(insertDefect, ++column, defect->GetNumber());
        text(insertDefect, ++column, date);
        sqlite3_bind_int64(insertDefect, ++column, defect->GetEnteredBy());
        sqlite3_bind_int64(insertDefect, ++column, defect->GetType());
        sqlite3_bind_int64(insertDefect, ++column, defect->GetPriority());
        sqlite3_bind_int64(insertDefect, ++column, defect->GetSeverity());
        sqlite3_bind_int64(insertDefect, ++column, defect->GetProduct());
        sqlite3_bind_int64(insertDefect, ++column, defect->GetComponent());
        sqlite3_bind_int64(insertDefect, ++column, defect->GetResolution());
        sqlite3_bind_int64(insertDefect, ++column, workflow.state);
        sqlite3_bind_int64(insertDefect, ++column, workflow.assignedTo);
        text(insertDefect, ++column, defect->GetSummary());
        text(insertDefect, ++column, defect->GetReference());
        sqlite3_bind_int64(insertDefect, ++column, defect->GetDuplicate());
        // Missing and empty notes both become NULL. The plain form depends on it: NULL joined with
        // a line end stays NULL and ifnull turns it into nothing, while an empty string would
        // leave a stray blank line.
        if (workflow.releaseNotes != nullptr && workflow.releaseNotes->GetLength() > 0) {
            text(insertDefect, ++column,
                 std::string_view(workflow.releaseNotes->GetText(),
                                  static_cast<size_t>(workflow.releaseNotes->GetLength())));
        } else {
            sqlite3_bind_null(insertDefect, ++column);
        }
        if (defect->GetWorkaround().GetLength() > 0) {
            text(insertDefect, ++column,
                 std::string_view(defect->GetWorkaround().GetText(),
                                  static_cast<size_t>(defect->GetWorkaround().GetLength())));
        } else {
            sqlite3_bind_null(insertDefect, ++column);
        }
        if (bench::StepAndReset(insertDefect) != SQLITE_DONE) return "insert: " + sqlite.Error();
        // Resetting a statement keeps its bound values. Clearing them keeps one defect's texts
        // from reaching the next row if a bind were ever left out.
        sqlite3_clear_bindings(insertDefect);
    }
    // ANALYZE runs once the rows are in and before the two SELECTs are prepared, so the planner
    // has statistics on the real tables.
    if (!sqlite.Exec("COMMIT") || !sqlite.Exec("ANALYZE")) return "SQLite: " + sqlite.Error();

    // What both forms share: the joins, and the texts built of several values.
    const std::string notSet = Literal(IndexedText(kNotSetText));
    // A join that finds no item yields a NULL name, which becomes the not-set text. item("pd")
    // gives ifnull(pd.name, '<not set>').
    const auto item = [&notSet](const char* alias) {
        return "ifnull(" + std::string(alias) + ".name, " + notSet + ")";
    };
    const std::string person = "(%1.last_name || ', ' || %1.first_name)";
    const auto personOf = [&person](const char* alias) {
        std::string text = person;
        // Replaces every %1 until none is left: personOf("e") gives (e.last_name || ', ' ||
        // e.first_name). An alias holding %1 itself would loop forever. With no matching person
        // the whole expression is NULL, so callers wrap it in ifnull.
        for (size_t at; (at = text.find("%1")) != std::string::npos;) text.replace(at, 2, alias);
        return text;
    };
    const std::string enteredBy = "ifnull(" + personOf("e") + ", " +
                                  Literal(IndexedText(kUnknownText)) + ")";
    // An assigned person is named whatever the state. With nobody assigned, states 4 and 5 show
    // the state's name alone and the others add the not-assigned text.
    const std::string status =
        "(s.name || CASE WHEN d.assigned_to != 0 THEN " + Literal(IndexedText(kAssignedToText)) +
        " || ifnull(" + personOf("a") + ", " + Literal(IndexedText(kUnknownText)) +
        ") WHEN d.state NOT IN (4, 5) THEN " + Literal(IndexedText(kNotAssignedText)) +
        " ELSE '' END)";
    const std::string duplicate = "CASE WHEN d.duplicate != 0 THEN " +
                                  Literal(IndexedText(kFlagTexts, 1)) + " ELSE " +
                                  Literal(IndexedText(kFlagTexts, 2)) + " END";
    // The join to states is an inner one, so a defect whose state has no row would vanish from the
    // output. The left joins keep a defect that has no resolution or no assigned person.
    std::string from = " FROM defects d JOIN states s ON s.id = d.state"
                       " LEFT JOIN people e ON e.id = d.entered_by"
                       " LEFT JOIN people a ON a.id = d.assigned_to";
    const char* const aliases[] = {"ty", "pr", "se", "pd", "co", "re"};
    const char* const columns[] = {"type", "priority", "severity", "product", "component",
                                   "resolution"};
    // For n = 3 this adds LEFT JOIN items_prod pd ON pd.id = d.product. The three arrays are read
    // in step, so they must have the same length and order.
    for (size_t n = 0; n < 6; ++n) {
        from += " LEFT JOIN " + ListTable(kLists[n]) + " " + aliases[n] + " ON " + aliases[n] +
                ".id = d." + columns[n];
    }
    // The rows are joined into one buffer and compared as a whole, so they must come in the order
    // of the defects vector.
    from += " ORDER BY d.id";

    // The piece becomes part of a printf format, so %% stands for one percent sign. The format is
    // also inside an SQL literal: text added to it must hold no single apostrophe and no lone
    // percent sign.
    const std::string table = "<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=4 WIDTH=100%%>\n";
    const std::string row = "<TR BGCOLOR=#FFFFFF>";
    const std::string rule = "<TR BGCOLOR=#FFFFFF><TD COLSPAN=3><HR></TD></TR>\n";
    const std::string never = "This defect has never been assigned, fixed or closed.";
    // The format has 15 %s and the arguments follow in the same order. The seventh supplies a
    // whole table cell, so just the resolution's name inside it is escaped, not the markup. CRs in
    // the long texts go through unchanged in this form.
    const std::string htmlSql =
        "SELECT printf('"
        "<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=4 WIDTH=100%%><TR><TD>\n" + table +
        row + "<TD><B>Defect No:</B> %s</TD><TD><B>Date Entered:</B> %s</TD>"
        "<TD><B>Product:</B> %s</TD></TR>\n" +
        row + "<TD>&nbsp;</TD><TD><B>Entered by:</B> %s</TD><TD><B>Component:</B> %s</TD>"
        "</TR>\n" + rule +
        row + "<TD COLSPAN=2><B>Status:</B> %s</TD>%s</TR>\n" +
        row + "<TD><B>Type:</B> %s</TD><TD><B>Priority:</B> %s</TD>"
        "<TD><B>Severity:</B> %s</TD></TR>\n" +
        row + "<TD COLSPAN=2><B>Reference:</B> %s</TD><TD><B>Is Duplicate:</B> %s</TD>"
        "</TR>\n" + rule +
        row + "<TD COLSPAN=3><B>Summary:</B> %s</TD></TR>\n" +
        row + "<TD COLSPAN=3><B>Release Notes:</B> %s</TD></TR>\n" +
        row + "<TD COLSPAN=3><B>Workaround:</B> %s</TD></TR>\n"
        "</TABLE>\n" + table +
        "<TR BGCOLOR=#FFFFFF><TD ALIGN=CENTER><HR><BR>--- Reported By ---</TD></TR>" + row +
        "<TD></TD></TR>\n</TABLE>\n" + table +
        "<TR BGCOLOR=#FFFFFF><TD ALIGN=CENTER><HR><BR>--- History ---</TD></TR>" + row +
        "<TD>" + never + "</TD></TR>\n</TABLE>\n</TD></TR></TABLE>\n', " +
        Escaped("CASE WHEN d.number = 0 THEN '-' ELSE d.number END") + ", " +
        Escaped("d.date_entered") + ", " + Escaped(item("pd")) + ", " + Escaped(enteredBy) +
        ", " + Escaped(item("co")) + ", " + Escaped(status) + ", " +
        "CASE WHEN d.resolution != 0 THEN '<TD><B>Resolution:</B> ' || " +
        Escaped(item("re")) + " || '</TD>' ELSE '<TD>&nbsp;</TD>' END, " +
        Escaped(item("ty")) + ", " + Escaped(item("pr")) + ", " + Escaped(item("se")) + ", " +
        Escaped("d.reference") + ", " + duplicate + ", " + Escaped("d.summary") + ", " +
        Escaped("d.release_notes") + ", " + Escaped("d.workaround") + ")" + from;

    // Stored line ends are CR alone here, so each CR becomes CR LF.
    const auto crlf = [](const std::string& column) {
        // The text a CR b becomes a CR LF b. NULL stays NULL, which the ifnull around each use
        // relies on.
        return "replace(" + column + ", char(13), char(13, 10))";
    };
    // %-40s pads on the right to 40 characters and does not cut longer text. Label and value are
    // joined first so that the width covers both: "Entered by: Smith, Ann" is 22 characters and
    // gets 18 spaces. A defect without a resolution still gets its 40 spaces. A reference has at
    // least 40 bytes here, so with its label it is never padded.
    const std::string plainSql =
        "SELECT printf('Defect No: %s\r\n%-40sDate Entered: %s\r\n%-40sComponent: %s\r\n\r\n"
        "Type: %s\r\n%-40s%s\r\n%-40sSeverity: %s\r\n%-40sIs Duplicate: %s\r\n\r\n"
        "Summary: %s\r\nRelease Notes: \r\n%sWorkaround: \r\n%s"
        "\r\n--- Reported By ---\r\n\r\n--- History ---\r\n" + never + "\r\n', "
        "CASE WHEN d.number = 0 THEN '-' ELSE d.number END, "
        "'Entered by: ' || " + enteredBy + ", d.date_entered, 'Product: ' || " + item("pd") +
        ", " + item("co") + ", " + item("ty") + ", 'Status: ' || " + status +
        ", CASE WHEN d.resolution != 0 THEN 'Resolution: ' || " + item("re") +
        " ELSE '' END, 'Priority: ' || " + item("pr") + ", " + item("se") +
        ", 'Reference: ' || d.reference, " + duplicate + ", d.summary, " +
        "ifnull(" + crlf("d.release_notes") + " || char(13, 10), ''), " +
        "ifnull(" + crlf("d.workaround") + " || char(13, 10), ''))" + from;

    // Prepared once and reused by every pass, so parsing and planning the SQL stay out of the
    // measured time.
    html = sqlite.Prepare(htmlSql.c_str());
    plain = sqlite.Prepare(plainSql.c_str());
    if (html == nullptr || plain == nullptr) return "SQLite prepare: " + sqlite.Error();
    return {};
}

// ---- The passes --------------------------------------------------------------------------------

enum Form { kHtml, kPlain };

struct Pass {
    double seconds = 0;
    std::string bytes;
    std::string problem;
};

// The clock covers the growth of the memory file as well as the rendering. It stops before the
// bytes are copied out, since that copy serves the comparison alone.
Pass RunKorrin(Form form) {
    Pass pass;
    const auto began = Clock::now();
    CMemoryFile file;
    for (const auto& defect : TheFixture().defects) {
        if (form == kHtml) {
            defect->GetHtml(file);
        } else {
            defect->GetPlainText(file);
        }
    }
    pass.seconds = Seconds(began);
    pass.bytes.assign(reinterpret_cast<const char*>(file.GetData()),
                      static_cast<size_t>(file.GetLength()));
    return pass;
}

// Timed like RunKorrin: filling the buffer counts, handing it over does not. A step that fails
// ends the loop, and its code is reported in problem.
Pass RunSqlite(Form form) {
    Pass pass;
    sqlite3_stmt* statement = form == kHtml ? TheFixture().html : TheFixture().plain;
    const auto began = Clock::now();
    std::string out;
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        // The text is asked for before its length, so the length is that of the converted text.
        // The pointer holds until the next step, hence the copy into out.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        out.append(text, static_cast<size_t>(sqlite3_column_bytes(statement, 0)));
    }
    // Without the reset the next pass would not start cleanly at the first row. step keeps the
    // code that ended the loop, which is checked after the clock stops.
    sqlite3_reset(statement);
    pass.seconds = Seconds(began);
    if (step != SQLITE_DONE) pass.problem = "SQLite step failed: " + std::to_string(step);
    pass.bytes = std::move(out);
    return pass;
}

// The times start at -1 to mean that nothing is measured yet. run stays false when the row was
// filtered out or failed, and PrintSummary then prints no figures for it.
struct Result {
    bool run = false;
    uint64_t bytes = 0;
    double korrinSeconds = -1;
    double sqliteSeconds = -1;
};

// Indexed by Form, as kFormNames is, so the order of the enum and of the names must agree.
Result g_results[2];
const char* const kFormNames[2] = {"html", "plain"};
std::string g_setupProblem;

// One iteration does the whole job: compare the outputs, then run all the passes. The first pair
// of passes also warms up both sides before timing counts.
void RunForm(benchmark::State& state, Form form) {
    for (auto _ : state) {
        if (!g_setupProblem.empty()) return Fail(state, g_setupProblem);
        // The same bytes first, untimed.
        const Pass ours = RunKorrin(form);
        const Pass theirs = RunSqlite(form);
        if (!theirs.problem.empty()) return Fail(state, theirs.problem);
        if (ours.bytes != theirs.bytes) {
            return Fail(state, std::string(kFormNames[form]) + ": " +
                                   bench::OutputDifference(ours.bytes, theirs.bytes));
        }
        Result result;
        result.bytes = ours.bytes.size();
        for (int n = 0; n < Passes(); ++n) {
            // The two sides take turns within each pass, so a slow spell of the machine is likely
            // to touch both rather than tilt the ratio.
            const Pass korrin = RunKorrin(form);
            const Pass sqlite = RunSqlite(form);
            if (!sqlite.problem.empty()) return Fail(state, sqlite.problem);
            KeepFastest(result.korrinSeconds, korrin.seconds);
            KeepFastest(result.sqliteSeconds, sqlite.seconds);
        }
        result.run = true;
        // Stored after the last pass has succeeded, so the summary does not show a half-measured
        // row.
        g_results[form] = result;
        // The benchmark's own time is our fastest pass; SQLite's appears as a counter. A ratio
        // below 1 means ours was faster: 30 ms against 40 ms gives 0.75.
        state.SetIterationTime(result.korrinSeconds);
        state.counters["MB"] = static_cast<double>(result.bytes) / 1e6;
        state.counters["sqlite_ms"] = result.sqliteSeconds * 1e3;
        state.counters["ratio"] = result.korrinSeconds / result.sqliteSeconds;
    }
}

void BM_Html(benchmark::State& state) { RunForm(state, kHtml); }
void BM_PlainText(benchmark::State& state) { RunForm(state, kPlain); }

// ---- Registration and summary ------------------------------------------------------------------

void Register() {
    // The fixture is built before any row exists, so its cost falls into no measurement. A failure
    // is kept as text, and each row then fails with it.
    g_setupProblem = TheFixture().Build(bench::Tiny() ? kTinyDefectCount : kDefectCount);
    bench::Once(benchmark::RegisterBenchmark("BM_Html", BM_Html));
    bench::Once(benchmark::RegisterBenchmark("BM_PlainText", BM_PlainText));
}

void PrintSummary() {
    const Fixture& f = TheFixture();
    std::printf("\nSummary (%zu defects, %u people, %u items per pick list; SQLite %s in memory;"
                " each time the fastest of %d passes; CPU %s)\n",
                f.defects.size(), kPeople, kItemsPerList, sqlite3_libversion(), Passes(),
                bench::CpuName().c_str());
    std::printf("  %-6s %10s %11s %11s %7s\n", "form", "MB", "korrin ms", "sqlite ms", "ratio");
    for (int i = 0; i < 2; ++i) {
        const Result& r = g_results[i];
        if (!r.run) {
            std::printf("  %-6s %10s\n", kFormNames[i], "(not run)");
            continue;
        }
        std::printf("  %-6s %10.2f %11.2f %11.2f %7.2f\n", kFormNames[i], r.bytes / 1e6,
                    r.korrinSeconds * 1e3, r.sqliteSeconds * 1e3,
                    r.korrinSeconds / r.sqliteSeconds);
    }
    std::printf("Goals\n");
    for (int i = 0; i < 2; ++i) {
        const Result& r = g_results[i];
        if (!r.run) continue;
        // The verdict is printed and nothing else: a ratio above the goal does not change how the
        // run ends.
        const double ratio = r.korrinSeconds / r.sqliteSeconds;
        std::printf("  %-6s ratio %.2f <= %.1f  %s\n", kFormNames[i], ratio, kGoalRatio,
                    Verdict(ratio <= kGoalRatio));
    }
}

}  // namespace

// Register must come first, since the banner shows its problem and RunBenchmarks needs the rows.
// It runs before the arguments are handled, so even a filtered run pays for the whole fixture.
int main(int argc, char** argv) {
    Register();
    std::string banner = "bench_renderings: whole defects as HTML and plain text against SQLite\n";
    if (!g_setupProblem.empty()) banner += "  setup failed: " + g_setupProblem + "\n";
    return bench::RunBenchmarks(argc, argv, banner, PrintSummary, {});
}

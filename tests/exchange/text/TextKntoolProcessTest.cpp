// kntool import and export as processes: defects brought in while korrinweb serves the project
// reach the web request server, and an export of the demo's defects imported into a new
// project gives the same defects.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "document/DBDoc.h"
#include "document/prefs/Preferences.h"
#include "core/containers/CountedString.h"
#include "exchange/text/ExportSettings.h"
#include "exchange/text/ImportSettings.h"
#include "platform/Clock.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "support/ExportDifferences.h"
#include "support/KorrinwebProcess.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"
#include "support/WebClient.h"
#include "tools/demo/DemoProject.h"
#include "wire/ListMessages.h"
#include "TextFiles.h"

namespace {

using namespace std::chrono_literals;

int Kntool(const TempDir& dir, const std::string& arguments) {
    const std::string command = "KORRIN_REGISTRY=" + Quote(dir.File("registry")) + " " + Quote(KORRIN_KNTOOL) + " " +
                                arguments + " >" + Quote(dir.File("kntool.out")) + " 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string KntoolOutput(const TempDir& dir) { return ReadWholeFile(dir.File("kntool.out")); }

// What `kntool records show` prints of the defect numbered number.
std::string RecordsShown(const TempDir& dir, const std::string& project,
                         const std::string& number) {
    EXPECT_EQ(Kntool(dir, "records show " + Quote(project) + " " + number), 0) << KntoolOutput(dir);
    return KntoolOutput(dir);
}

std::string NewProject(const TempDir& dir, const std::string& name) {
    platform::ManualClock clock;
    CDBDoc made(clock);
    const std::string path = dir.File(name);
    EXPECT_TRUE(made.CreateProject(path, 0));
    made.Close();
    return path;
}

// The demo made at project and its defects exported to csv with headings, comma delimited: the
// README's round trip starts so.
void MakeDemoExport(const TempDir& dir, const std::string& project, const std::string& csv) {
    std::string error;
    ASSERT_TRUE(MakeDemoProject(project, &error)) << error;
    ASSERT_EQ(Kntool(dir, "export " + Quote(project) + " demo demo dfct " + Quote(csv) +
                              " --comma --headings"),
              0)
        << KntoolOutput(dir);
}

int CountHolding(const std::vector<std::string>& rows, const std::string& text) {
    int n = 0;
    for (const std::string& row : rows) n += row.find(text) != std::string::npos;
    return n;
}

TEST(TextKntoolProcessTest, AnImportWhileKorrinwebServesIsListedOnTheWeb) {
    TempDir dir;
    const std::string project = dir.File("Demo.knr");
    std::string error;
    ASSERT_TRUE(MakeDemoProject(project, &error)) << error;
    const uint16_t port = webclient::FreePort();
    std::unique_ptr<KorrinwebProcess> server =
        StartKorrinweb(project, "demo", "demo", port, [](CPreferences& preferences) { preferences.DBCheckTime = 0; });
    ASSERT_TRUE(server->IsReady()) << server->Failure();
    ASSERT_TRUE(webclient::WaitUntilServing(port, 10000));

    const std::string file = WriteTextFile(dir, "three.csv",
                                           ",Imported while served one\r\n,Imported while served two\r\n"
                                           ",\"Imported while served, three\"\r\n");
    ASSERT_EQ(Kntool(dir, "import " + Quote(project) + " alice alice " + Quote(file) + " --comma"), 0)
        << ReadWholeFile(dir.File("kntool.out"));
    EXPECT_NE(ReadWholeFile(dir.File("kntool.out")).find("3 defects added"), std::string::npos);

    const std::optional<uint32_t> cookie = webclient::Login(port, "bob", "bob");
    ASSERT_TRUE(cookie.has_value());
    // Bounded polling of another process: there is no notice to wait on.
    int listed = 0;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (listed < 3 && std::chrono::steady_clock::now() < deadline) {
        const auto rows = webclient::ListedDefectRows(port, *cookie);
        listed = rows ? CountHolding(*rows, "Imported while served") : 0;
        if (listed < 3) std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(listed, 3) << server->StandardError();
    server->Signal(SIGTERM);
    EXPECT_TRUE(server->WaitForExit(10000).has_value());
}

TEST(TextKntoolProcessTest, AnExportImportedIntoANewProjectGivesTheSameDefects) {
    TempDir dir;
    const std::string project = dir.File("Demo.knr");
    std::string error;
    ASSERT_TRUE(MakeDemoProject(project, &error)) << error;
    const std::string csv = dir.File("defects.csv");
    ASSERT_EQ(Kntool(dir, "export " + Quote(project) + " demo demo dfct " + Quote(csv) + " --comma --headings"), 0)
        << ReadWholeFile(dir.File("kntool.out"));

    // An import template whose rows follow the export's columns: each column the import knows
    // fills its field, the others are skipped.
    platform::ManualClock clock;
    std::vector<FieldMapEntry> columns;
    {
        CDBDoc source(clock);
        ASSERT_EQ(source.AttachFile(project), dbNoError);
        columns = ExportRowsOfTable(source.Defects());
    }
    ImportSettings settings;
    const auto& initial = InitialImportMap();
    ASSERT_LE(columns.size(), kImportMapRows);
    for (size_t i = 0; i < kImportMapRows; ++i) {
        settings.map[i] = MakeFieldMapEntry(FourCharCode("dfct"), -1, false, "");
        if (i >= columns.size()) continue;
        for (const FieldMapEntry& known : initial) {
            if (known.fieldCode == columns[i].fieldCode) settings.map[i] = MakeFieldMapEntry(FourCharCode("dfct"), known.fieldCode, true, known.Name());
        }
    }
    ASSERT_EQ(SaveImportTemplate(settings, dir.File("columns.itm")), 0);

    const std::string copy = dir.File("Copy.knr");
    {
        CDBDoc made(clock);
        ASSERT_TRUE(made.CreateProject(copy, 0));
        made.Close();
    }
    ASSERT_EQ(Kntool(dir, "import " + Quote(copy) + " anyone x " + Quote(csv) + " --comma --skip-first --template " +
                               Quote(dir.File("columns.itm"))),
              0)
        << ReadWholeFile(dir.File("kntool.out"));

    CDBDoc before(clock), after(clock);
    ASSERT_EQ(before.AttachFile(project), dbNoError);
    ASSERT_EQ(after.AttachFile(copy), dbNoError);
    before.Defects().LoadAll(false);
    after.Defects().LoadAll(false);
    ASSERT_EQ(after.Defects().Count(), before.Defects().Count());
    for (uint32_t i = 1; i <= before.Defects().Count(); ++i) {
        auto* a = static_cast<CDefectRecord*>(before.Defects().RecordAt(i));
        CDefectRecord* b = nullptr;
        for (uint32_t j = 1; j <= after.Defects().Count(); ++j) {
            auto* d = static_cast<CDefectRecord*>(after.Defects().RecordAt(j));
            if (d->GetNumber() == a->GetNumber()) b = d;
        }
        ASSERT_NE(b, nullptr) << a->GetNumber();
        SCOPED_TRACE(a->GetSummary());
        EXPECT_EQ(b->GetSummary(), a->GetSummary());
        // The history does not travel whole (a text file holds no re-opening), so the state and
        // the assignment it leads to are left out.
        for (uint16_t field : {uint16_t(3), uint16_t(4), uint16_t(5), uint16_t(8), uint16_t(9), uint16_t(12),
                               uint16_t(24), uint16_t(200), uint16_t(204)}) {
            std::string ta, tb;
            CCountedString la, lb;
            a->GetFieldText(field, ta, &la);
            b->GetFieldText(field, tb, &lb);
            EXPECT_EQ(tb, ta) << field;
            EXPECT_STREQ(lb.GetText() ? lb.GetText() : "", la.GetText() ? la.GetText() : "") << field;
        }
    }
}

// Exported with headings and imported into a new project with the heading line skipped and the
// numbers read, as the README says, the demo's defects come back: the import reads the columns by
// the headings, so a second export reads the same in every field the import map holds. A
// spreadsheet that saves the file with a byte-order mark in front changes nothing of that.
TEST(TextKntoolProcessTest, AnExportWithHeadingsImportsBackByItsHeadings) {
    for (const char* mark : {"", "\xEF\xBB\xBF"}) {
        SCOPED_TRACE(*mark == 0 ? "as exported" : "behind a byte-order mark");
        TempDir dir;
        const std::string project = dir.File("Demo.knr");
        const std::string first = dir.File("first.csv");
        ASSERT_NO_FATAL_FAILURE(MakeDemoExport(dir, project, first));
        WriteTextFile(dir, "first.csv", mark + ReadWholeFile(first));

        const std::string copy = NewProject(dir, "Copy.knr");
        ASSERT_EQ(Kntool(dir, "import " + Quote(copy) + " anyone x " + Quote(first) +
                                  " --comma --skip-first --numbers"),
                  0)
            << KntoolOutput(dir);
        EXPECT_NE(KntoolOutput(dir).find("The first line names the columns"), std::string::npos)
            << KntoolOutput(dir);
        const std::string second = dir.File("second.csv");
        ASSERT_EQ(Kntool(dir, "export " + Quote(copy) + " anyone x dfct " + Quote(second) +
                                  " --comma --headings"),
                  0)
            << KntoolOutput(dir);

        platform::ManualClock clock;
        CDBDoc before(clock);
        ASSERT_EQ(before.AttachFile(project), dbNoError);
        size_t held = 0;
        EXPECT_EQ(ExportDifferences(before.Defects(), first, second, ',', &held),
                  std::vector<std::string>{});
        EXPECT_EQ(held, 46u);
    }
}

// The demo's export imported back into its own project: its heading line says where the numbers
// are, but only --numbers reads them. Without it every line adds a defect and no stored defect
// changes; kntool says how many numbers it left unread. With it each line updates the defect of
// its number, as the import does with a number read.
TEST(TextKntoolProcessTest, TheExportImportedIntoItsOwnProjectUpdatesOnlyWithNumbers) {
    struct Case {
        const char* what;
        const char* flags;
        const char* said;
        bool numbersNotRead;
        bool changed;
    };
    const std::vector<Case> cases = {
        {"without --numbers", "",
         "7 lines read, 1 ignored: 6 defects added, 0 updated, 0 people added.", true, false},
        {"with --numbers", " --numbers",
         "7 lines read, 1 ignored: 0 defects added, 6 updated, 0 people added.", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string project = dir.File("Demo.knr");
        const std::string csv = dir.File("out.csv");
        ASSERT_NO_FATAL_FAILURE(MakeDemoExport(dir, project, csv));
        std::vector<std::string> numbers;
        for (const auto& row : ExportedRows(csv, ',')) numbers.push_back(row.at(0));
        numbers.erase(numbers.begin());  // "No."
        ASSERT_EQ(numbers.size(), 6u);
        std::vector<std::string> before;
        for (const std::string& number : numbers)
            before.push_back(RecordsShown(dir, project, number));

        ASSERT_EQ(Kntool(dir, "import " + Quote(project) + " demo demo " + Quote(csv) +
                                  " --comma --skip-first" + c.flags),
                  0)
            << KntoolOutput(dir);
        const std::string said = KntoolOutput(dir);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(
            said.find("6 lines carried a Defect Number that was not read (--numbers reads it).") !=
                std::string::npos,
            c.numbersNotRead)
            << said;

        for (size_t i = 0; i < numbers.size(); ++i) {
            SCOPED_TRACE("No. " + numbers[i]);
            const std::string after = RecordsShown(dir, project, numbers[i]);
            EXPECT_EQ(after != before[i], c.changed) << after;
        }
    }
}

// A data first line behind a byte-order mark: its first value, here the number read with
// --numbers, is the value without the mark. A mark after the file's start is text.
TEST(TextKntoolProcessTest, AByteOrderMarkIsNoPartOfTheFirstValue) {
    TempDir dir;
    const std::string copy = NewProject(dir, "Copy.knr");
    const std::string csv = WriteTextFile(dir, "marked.csv",
                                          "\xEF\xBB\xBF"
                                          "70,Behind a mark\r\n71,\xEF\xBB\xBFInside\r\n");
    ASSERT_EQ(
        Kntool(dir, "import " + Quote(copy) + " anyone x " + Quote(csv) + " --comma --numbers"), 0)
        << KntoolOutput(dir);
    platform::ManualClock clock;
    CDBDoc document(clock);
    ASSERT_EQ(document.AttachFile(copy), dbNoError);
    document.Defects().LoadAll(false);
    std::map<int32_t, std::string> summaries;
    for (uint32_t i = 1; i <= document.Defects().Count(); ++i) {
        auto* defect = static_cast<CDefectRecord*>(document.Defects().RecordAt(i));
        summaries[defect->GetNumber()] = defect->GetSummary();
    }
    EXPECT_EQ(summaries,
              (std::map<int32_t, std::string>{{70, "Behind a mark"}, {71, "\xEF\xBB\xBFInside"}}));
}

// scripts/run's sample, imported with the choices its banner names, adds its three defects with
// each column in the field its first line names. kntool's end message counts as a person would:
// the first record, ignored, is among the lines read and not among those that made no defect.
TEST(TextKntoolProcessTest, TheSampleImportsAsTheBannerSays) {
    TempDir dir;
    const std::string sample = std::string(KORRIN_SOURCE_DIR) + "/resources/import-sample.csv";
    const std::string one = WriteTextFile(
        dir, "one.csv",
        "Summary,Found by,Type\r\nOne defect,Quinn Ortega,Cosmetic\r\n,,Cosmetic\r\n");
    struct Case {
        const char* what;
        std::string path;
        std::string said;
    };
    const std::vector<Case> cases = {
        {"the sample", sample,
         "4 lines read, 1 ignored: 3 defects added, 0 updated, 0 people added.\n"},
        {"one defect", one,
         "3 lines read, 1 ignored: 1 defect added, 0 updated, 1 person added.\n"
         "1 line made no defect: 1 with no Defect Number, Summary, Description, Reference, Version Found or Steps to "
         "Reproduce to import (check the delimiter and the fields' order).\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string project = dir.File(std::string(c.what) + ".knr");
        std::string error;
        ASSERT_TRUE(MakeDemoProject(project, &error)) << error;
        ASSERT_EQ(Kntool(dir, "import " + Quote(project) + " bob bob " + Quote(c.path) +
                                  " --comma --skip-first"),
                  0)
            << KntoolOutput(dir);
        EXPECT_EQ(KntoolOutput(dir),
                  "The first line names the columns: they are read by it.\n" + c.said);
    }

    platform::ManualClock clock;
    CDBDoc document(clock);
    ASSERT_EQ(document.AttachFile(dir.File("the sample.knr")), dbNoError);
    document.Defects().LoadAll(false);
    int found = 0;
    for (uint32_t i = 1; i <= document.Defects().Count(); ++i) {
        auto* defect = static_cast<CDefectRecord*>(document.Defects().RecordAt(i));
        if (defect->GetSummary() != "Toolbar icons blur") continue;
        ++found;
        EXPECT_NE(defect->GetType(), 0u);  // "Cosmetic", from the third column
        EXPECT_STREQ(defect->GetReportedByEntry(1)->GetDescription().GetText(), "Icons look blurred at 150 %");
    }
    EXPECT_EQ(found, 1);
}

// Each line gets the history it shows. A fix with neither fixer nor date beside a dated assignment
// is taken as undone by a re-opening only where the line's status (its column found by the
// heading) says re-opened, and a line whose status says re-opened ends re-opened, its close
// undone too; a close that repeats a passed verification is dropped only where both name one
// person on one day that reads ("2024-01-04" and "4 Jan 2024" do not). A status text that names
// no state ("Geschlossen", "Closedx") leaves the line filed as one without a status. Each defect shows the
// state, assignee and closer of its line, and an export of them imports back the same.
TEST(TextKntoolProcessTest, EachLineGetsTheHistoryItShows) {
    TempDir dir;
    const std::string demo = dir.File("Demo.knr");
    std::string error;
    ASSERT_TRUE(MakeDemoProject(demo, &error)) << error;
    const std::string exported = dir.File("demo.csv");
    ASSERT_EQ(Kntool(dir, "export " + Quote(demo) + " demo demo dfct " + Quote(exported) +
                              " --comma --headings"),
              0)
        << ReadWholeFile(dir.File("kntool.out"));
    const std::vector<std::string> lines = ReadAllLines(exported);
    const std::vector<std::string> headings = FieldsOf(lines.at(0), ',');
    // The demo's re-opened defect as the export wrote it, its number left out: each project
    // numbers its own.
    std::string reopened;
    for (const std::string& line : lines) {
        if (line.rfind("6,", 0) == 0) reopened = line.substr(1);
    }
    ASSERT_FALSE(reopened.empty());

    using Values = std::vector<std::pair<std::string, std::string>>;
    const auto line = [&](const Values& values) {
        std::vector<std::string> row(headings.size());
        for (const auto& [heading, value] : values) {
            const auto at = std::find(headings.begin(), headings.end(), heading);
            EXPECT_NE(at, headings.end()) << heading;
            if (at != headings.end()) row[size_t(at - headings.begin())] = value;
        }
        std::string text;
        for (size_t i = 0; i < row.size(); ++i) {
            if (i != 0) text += ',';
            text += row[i].find(',') == std::string::npos ? row[i] : "\"" + row[i] + "\"";
        }
        return text;
    };
    const Values fixedForLee = {
        {"Assigned To", "Lee"}, {"Date Assigned", "01/05/2024"}, {"Version Fixed", "2.1"}};
    const Values fixedByLee = {
        {"Fixed By", "Lee"}, {"Date Fixed", "01/03/2024"}, {"Version Fixed", "2.1"}};
    const auto with = [](Values values, const Values& more) {
        values.insert(values.end(), more.begin(), more.end());
        return values;
    };
    // The demo's line holds its own values; every other line is made by hand.
    struct Case {
        std::string summary;
        Values values;
        const char* status;
        const char* closer;
    };
    const std::vector<Case> cases = {
        {"Export loses accented characters", {}, "Re-opened, assigned to bob", "Unknown"},
        // A fix or close without a day goes before the assignment of a day, whose assignee stays.
        {"Fixed without a status", fixedForLee, "Fixed, assigned to Lee", "Unknown"},
        // A fix made on the assignment's day, before it, keeps the assignee: the values win over
        // the status.
        {"Its status says fixed", with(fixedForLee, {{"Status", "Fixed, not assigned"}}),
         "Fixed, assigned to Lee", "Unknown"},
        {"A status it does not know", with(fixedForLee, {{"Status", "Geschlossen"}}),
         "Fixed, assigned to Lee", "Unknown"},
        {"A status that only starts as one", with(fixedForLee, {{"Status", "Closedx"}}),
         "Fixed, assigned to Lee", "Unknown"},
        {"Closed on a day that does not read", with(fixedForLee, {{"Date Closed", "2024-01-04"}}),
         "Closed, assigned to Lee", "Unknown"},
        {"Re-opened as it says, and closed",
         with(fixedForLee, {{"Status", "Re-opened, assigned to Lee"},
                            {"Closed By", "Ann"},
                            {"Date Closed", "4 Jan 2024"}}),
         "Closed, assigned to Lee", "Ann"},
        {"Verified and closed by one person on a day that does not read",
         with(fixedByLee, {{"Verified By", "Ann"},
                           {"Date Verified", "2024-01-04"},
                           {"Closed By", "Ann"},
                           {"Date Closed", "2024-01-04"}}),
         "Closed", "Ann"},
        {"Verified and closed by two people on a day that does not read",
         with(fixedByLee, {{"Verified By", "Ann"},
                           {"Date Verified", "4 Jan 2024"},
                           {"Closed By", "Lee"},
                           {"Date Closed", "4 Jan 2024"}}),
         "Closed", "Lee"},
        {"Closed by its verification",
         with(fixedByLee, {{"Verified By", "Ann"},
                           {"Date Verified", "01/04/2024"},
                           {"Closed By", "Ann"},
                           {"Date Closed", "01/04/2024"}}),
         "Passed verification, closed", "Ann"},
    };
    std::string file = lines.at(0) + "\r\n";
    for (const Case& c : cases) {
        file +=
            (c.values.empty() ? reopened : line(with({{"Summary", c.summary}}, c.values))) + "\r\n";
    }
    const std::string hand = WriteTextFile(dir, "hand.csv", file);

    platform::ManualClock clock;
    const auto newProject = [&](const std::string& name) {
        const std::string path = dir.File(name);
        CDBDoc made(clock);
        EXPECT_TRUE(made.CreateProject(path, 0));
        made.Close();
        return path;
    };
    const std::string project = newProject("Hand.knr");
    ASSERT_EQ(Kntool(dir, "import " + Quote(project) + " anyone x " + Quote(hand) +
                              " --comma --skip-first"),
              0)
        << ReadWholeFile(dir.File("kntool.out"));
    {
        CDBDoc document(clock);
        ASSERT_EQ(document.AttachFile(project), dbNoError);
        document.Defects().LoadAll(false);
        ASSERT_EQ(document.Defects().Count(), cases.size());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.summary);
            CDefectRecord* defect = nullptr;
            for (uint32_t i = 1; i <= document.Defects().Count(); ++i) {
                auto* d = static_cast<CDefectRecord*>(document.Defects().RecordAt(i));
                if (d->GetSummary() == c.summary) defect = d;
            }
            ASSERT_NE(defect, nullptr);
            std::string status, closer;
            defect->GetFieldText(6, status, nullptr);
            defect->GetFieldText(41, closer, nullptr);
            EXPECT_EQ(status, c.status);
            EXPECT_EQ(closer, c.closer);
        }
    }

    const std::string first = dir.File("first.csv");
    ASSERT_EQ(Kntool(dir, "export " + Quote(project) + " anyone x dfct " + Quote(first) +
                              " --comma --headings"),
              0)
        << ReadWholeFile(dir.File("kntool.out"));
    const std::string copy = newProject("Copy.knr");
    ASSERT_EQ(Kntool(dir, "import " + Quote(copy) + " anyone x " + Quote(first) +
                              " --comma --skip-first"),
              0)
        << ReadWholeFile(dir.File("kntool.out"));
    const std::string second = dir.File("second.csv");
    ASSERT_EQ(Kntool(dir, "export " + Quote(copy) + " anyone x dfct " + Quote(second) +
                              " --comma --headings"),
              0)
        << ReadWholeFile(dir.File("kntool.out"));
    CDBDoc document(clock);
    ASSERT_EQ(document.AttachFile(project), dbNoError);
    EXPECT_EQ(ExportDifferences(document.Defects(), first, second, ','),
              std::vector<std::string>{});
}

}  // namespace

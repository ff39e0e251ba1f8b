// Defects imported from delimited text into a temporary project: people and pick-list values
// found or made, existing defects updated, numbers, assignment notices, summaries, failures.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "core/containers/Dates.h"
#include "document/DBDoc.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "exchange/text/DelimitedImport.h"
#include "exchange/text/ImportSettings.h"
#include "fakes/FakeServices.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ListItem.h"
#include "records/defects/ProjectInfo.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "support/ScriptedPromptService.h"
#include "support/TempDir.h"
#include "TextFiles.h"

namespace {

// Runs the delimited import against a fresh temporary project and checks the stored defects, the
// returned tallies and the side effects of a run. The fixture supplies a document, a recording
// list frame, fake services and scripted prompts; its Import helper writes the text to a new file
// and passes it on with a field map in column order. Results are read from the document in memory,
// and also from a second document attached to the same path where it matters what reached the
// file. The write hook and the locale outlast a test, so the tests that set them put them back.
constexpr uint32_t kMisc = FourCharCode("misc");

// A map whose columns fill the given fields, every row enabled.
std::vector<FieldMapEntry> MapOf(std::initializer_list<int32_t> codes) {
    std::vector<FieldMapEntry> map;
    // The order of the codes is the order of the columns, and all entries share the name "f", so
    // only the code tells them apart.
    for (int32_t code : codes) map.push_back(MakeFieldMapEntry(FourCharCode("dfct"), code, true, "f"));
    return map;
}

class TextImportTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(document_.CreateProject(dir_.File("Import.knr"), 1));
        prompts_.AllowUnscripted();
        // The import reports to this list, which lets tests count refreshes and use the rows and
        // calls seen so far to pick the moment of a write failure.
        document_.SetListFrame(ListWindowKind::kDefects, &list_);
    }
    // The list is declared after the document and therefore destroyed before it; detaching it here
    // keeps the document from holding a pointer to a dead frame.
    void TearDown() override { document_.SetListFrame(ListWindowKind::kDefects, nullptr); }

    ImportResult Import(const std::string& text, const std::vector<FieldMapEntry>& map, char delimiter = ',') {
        // The running number gives each import of a test a file of its own.
        const std::string path = WriteTextFile(dir_, "in" + std::to_string(++files_) + ".csv", text);
        return ImportDelimitedFile(document_, path, map.data(), map.size(), delimiter, '\r', 0, false, true);
    }
    uint32_t Counter() {
        uint32_t value = 0;
        EXPECT_EQ(document_.ReadCounter(kMisc, kMiscDefectNumberCounter, value), dbNoError);
        return value;
    }
    // The index is one-based and follows the order in which records were added, so Defect(1) is
    // the first defect of the table.
    CDefectRecord* Defect(uint32_t index) { return static_cast<CDefectRecord*>(document_.Defects().RecordAt(index)); }
    // Deleted defects can still stand in the table and are passed over. Returns nullptr when no
    // live defect has the number, and the last one if several do.
    CDefectRecord* ByNumber(int32_t number) {
        CDefectRecord* found = nullptr;
        for (uint32_t i = 1; i <= document_.Defects().Count(); ++i) {
            if (Defect(i)->GetNumber() == number && !Defect(i)->IsDeleted()) found = Defect(i);
        }
        return found;
    }
    uint32_t Refreshes() const {
        uint32_t n = 0;
        // The condition counts as 1 or 0, so only Refresh calls with their flag set add to the
        // sum.
        for (const auto& call : list_.calls) n += call.name == "Refresh" && call.flag;
        return n;
    }

    // The order matters: the directory must outlive the document whose file lies in it, and the
    // clock must exist before the document that is built on it.
    TempDir dir_;
    fakes::FakeServices services_;
    platform::ManualClock clock_;
    CDBDoc document_{clock_};
    fakes::FakeRecordListFrame list_{ListWindowKind::kDefects};
    ScriptedPromptService prompts_;
    ScopedPromptService installed_{prompts_};
    int files_ = 0;
};

TEST_F(TextImportTest, PeopleAreFoundOrMadeOnce) {
    const uint32_t users = document_.Users().Count();
    std::string text;
    for (int i = 1; i <= 20; ++i) text += "Summary " + std::to_string(i) + ",\"Lee, Ann\"\r\n";
    text += "Another,Ann Lee\r\n";            // the same person first name first
    text += ",Nobody Here\r\n";               // "Found by" alone: no defect, nobody made
    text += "Third,Unknown\r\n";              // nobody
    // Field 2 is the summary and field 9 the person who found the defect.
    const ImportResult result = Import(text, MapOf({2, 9}));
    // Twenty numbered lines plus "Another" and "Third" make 22; the line holding only a person
    // adds none.
    EXPECT_EQ(result.added, 22u);
    EXPECT_EQ(result.usersAdded, 1u);
    ASSERT_EQ(document_.Users().Count(), users + 1);
    CUserRecord* ann = Defect(1)->GetFoundByRecord();
    ASSERT_NE(ann, nullptr);
    EXPECT_FALSE(ann->IsCustomer());
    // The skipped line takes no place in the table, so "Another" is defect 21 and "Third" is 22.
    // The same pointer for defects 1 and 21 shows that both name orders led to one user record.
    EXPECT_EQ(Defect(21)->GetFoundByRecord(), ann);
    EXPECT_EQ(Defect(22)->GetFoundById(), 0u);
    std::string first;
    ann->GetFirstName(first);
    EXPECT_EQ(first, "Ann");
    // The list is refreshed once for the whole import, not once for each record.
    EXPECT_EQ(Refreshes(), 1u);
}

TEST_F(TextImportTest, NumbersFindUpdateAndAdvance) {
    // An existing defect 5 entered by and assigned to another user.
    auto other = std::make_unique<CUserRecord>(&document_);
    other->SetFirstName("Bo");
    // The unique_ptr keeps the record until the add has succeeded, so a failed assertion, which
    // leaves the test at once, still frees it. After that release hands it over, since the table
    // holds the record from then on. The defects below are added the same way.
    ASSERT_EQ(document_.Users().AddRecord(other.get()), dbNoError);
    const uint32_t bo = other.release()->Id();
    auto defect = std::make_unique<CDefectRecord>(&document_);
    defect->SetNumber(5);
    defect->SetSummary("Old");
    defect->SetEnteredBy(bo);
    defect->AddEvent(std::make_unique<CAssignEvent>(bo, 100));
    defect->AddReportedByEntry(std::make_unique<CReportedByEntry>(&document_));
    ASSERT_EQ(document_.Defects().AddRecord(defect.get()), dbNoError);
    CDefectRecord* five = defect.release();
    // A deleted defect 6.
    auto gone = std::make_unique<CDefectRecord>(&document_);
    gone->SetNumber(6);
    ASSERT_EQ(document_.Defects().AddRecord(gone.get()), dbNoError);
    CDefectRecord* six = gone.release();
    ASSERT_EQ(document_.Defects().DeleteRecord(six, true), dbNoError);
    // With the counter at 56, the explicit 57 in the file lies just above it, so the line without
    // a number must get 58 and not 57 again.
    ASSERT_EQ(document_.WriteCounter(kMisc, kMiscDefectNumberCounter, 56), dbNoError);
    // Automatic assignment is switched on so that the unchanged assignee and event count of defect
    // 5 mean something: the rule would act on a new defect.
    document_.ProjectInfo().SetNewDefectAssignment(1);

    const uint32_t events = five->GetEventCount();
    // Line by line: 5 finds the live defect and updates it; 6 matches only a deleted defect and
    // makes a new one; 57 is unknown and is added under that number; the empty number takes the
    // next one, 58. That gives one update and three adds.
    const ImportResult result = Import("5,Changed\r\n6,Again\r\n57,Fifty-seven\r\n,Numbered\r\n", MapOf({1, 2}));
    EXPECT_EQ(result.updated, 1u);
    EXPECT_EQ(result.added, 3u);
    EXPECT_EQ(five->GetSummary(), "Changed");
    EXPECT_TRUE(five->IsChanged());
    EXPECT_EQ(five->GetEnteredBy(), bo);
    EXPECT_EQ(five->GetWorkflow().assignedTo, bo);
    EXPECT_EQ(five->GetEventCount(), events);  // no automatic assignment for an existing defect
    // The deleted defect never had a summary, so an empty one shows that the line "Again" did not
    // write into it.
    EXPECT_EQ(six->GetSummary(), "");
    ASSERT_NE(ByNumber(6), nullptr);
    EXPECT_NE(ByNumber(6), six);
    EXPECT_TRUE(ByNumber(6)->IsNew());
    ASSERT_NE(ByNumber(57), nullptr);
    ASSERT_NE(ByNumber(58), nullptr);
    EXPECT_EQ(ByNumber(58)->GetSummary(), "Numbered");
    EXPECT_EQ(Counter(), 58u);

    // An empty file leaves the counter.
    const ImportResult none = Import("", MapOf({1, 2}));
    EXPECT_EQ(none.added + none.updated, 0u);
    EXPECT_EQ(Counter(), 58u);
}

// A number text that gives no number (a word, 0, a negative) finds no defect: an unnumbered
// defect (number 0) is never taken for it.
TEST_F(TextImportTest, ANumberTextWithoutANumberMakesANewDefect) {
    // Under these settings a line without a usable number is stored with number 0, as the
    // assertion below confirms. Without such a defect in the table there would be nothing for the
    // second import to confuse.
    document_.SetNumbering(DefectNumberingSettings{1, 1, 1, 0});
    ASSERT_EQ(Import("x,Unnumbered\r\n", MapOf({1, 2})).added, 1u);
    CDefectRecord* unnumbered = Defect(1);
    ASSERT_EQ(unnumbered->GetNumber(), 0);
    const ImportResult result = Import("abc,Word\r\n0,Zero\r\n-4,Negative\r\n", MapOf({1, 2}));
    EXPECT_EQ(result.updated, 0u);
    EXPECT_EQ(result.added, 3u);
    EXPECT_EQ(unnumbered->GetSummary(), "Unnumbered");
}

TEST_F(TextImportTest, PickListsAndAssignmentNotices) {
    const uint32_t crash = document_.AddListItem(FourCharCode("type"), "Crash");
    ASSERT_NE(crash, 0u);
    CRecordTable& types = *document_.GetTable(FourCharCode("type"));
    // Counted after "Crash" was added, so the difference below comes from the import alone.
    const uint32_t typeCount = types.Count();
    document_.ProjectInfo().SetNewDefectAssignment(1);

    // "CRASH" finds the existing item despite its case. "Brand New" makes an item and "brand new"
    // finds that one, so three lines add a single item to the list.
    const ImportResult result = Import("One,CRASH\r\nTwo,Brand New\r\nThree,brand new\r\n", MapOf({2, 4}));
    ASSERT_EQ(result.added, 3u);
    EXPECT_EQ(Defect(1)->GetType(), crash);
    EXPECT_EQ(types.Count(), typeCount + 1);
    EXPECT_EQ(Defect(2)->GetType(), Defect(3)->GetType());
    std::string name;
    types.RecordAt(types.Count())->GetName(name);
    // The new item stands last in its table and keeps the spelling of the line that made it.
    EXPECT_EQ(name, "Brand New");

    // Rule 1: each new defect is assigned to who entered it (the logged-in admin), one notice
    // each, delivered once.
    const uint32_t admin = document_.GetCurrentUserId();
    ASSERT_NE(admin, 0u);
    for (uint32_t i = 1; i <= 3; ++i) EXPECT_EQ(Defect(i)->GetWorkflow().assignedTo, admin);
    ASSERT_EQ(services_.mail.defectNotices.size(), 3u);
    EXPECT_EQ(services_.mail.defectNotices[0].kind, "assignee");
    EXPECT_EQ(services_.mail.deliverCalls, 1);
}

TEST_F(TextImportTest, SummariesFromDescriptions) {
    const std::string twoHundred(200, 'd');
    // Only field 200, the description, is mapped, so the summary has to be derived from it. The
    // third description holds a carriage return inside quotes, which there belongs to the text
    // although it is also the line end passed to the import.
    const ImportResult result = Import("\"short\"\r\n" + twoHundred + "\r\n\"a\rb\"\r\n", MapOf({200}));
    ASSERT_EQ(result.added, 3u);
    EXPECT_EQ(Defect(1)->GetSummary(), "short");
    // A long description is cut to 125 characters and three dots, 128 in all.
    EXPECT_EQ(Defect(2)->GetSummary(), std::string(125, 'd') + "...");
    // The summary ends at the first line break, while the description keeps both lines.
    EXPECT_EQ(Defect(3)->GetSummary(), "a");
    EXPECT_STREQ(Defect(3)->GetReportedByEntry(1)->GetDescription().GetText(), "a\rb");
}

TEST_F(TextImportTest, HoursReadInTheCLocaleWhateverTheProgramsLocale) {
    // A German locale of our own when the system has none.
    const std::string locales = dir_.File("locales");
    // setlocale returns null and changes nothing when the system lacks the locale; one is then
    // built in the temporary directory and found through LOCPATH.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
        const std::string command = "localedef -i de_DE -f UTF-8 " + locales + "/de_DE.UTF-8 >/dev/null 2>&1";
        // The directory has to exist before localedef writes into it.
        ASSERT_EQ(::mkdir(locales.c_str(), 0700), 0);
        // The command's exit status is not looked at, because the setlocale call below decides
        // whether a German locale can be had.
        std::system(command.c_str());
        ::setenv("LOCPATH", locales.c_str(), 1);
    }
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    ::unsetenv("LOCPATH");
    ASSERT_TRUE(german) << "no de_DE.UTF-8 locale could be had; in C the case proves nothing";
    // Shows that the locale is in force: strtod now takes the comma as the decimal sign, so a
    // different reading below must come from the import itself.
    EXPECT_EQ(std::strtod("1,5", nullptr), 1.5);
    // The semicolon is the delimiter here so that the comma can stand inside the hours.
    const ImportResult result = Import("Hours;1,5;2.25\r\n", MapOf({2, 19, 31}), ';');
    // The locale belongs to the whole process and is reset before the assertions, so that a
    // failing one cannot leave later tests in German.
    std::setlocale(LC_NUMERIC, "C");
    ASSERT_EQ(result.added, 1u);
    // In the C locale "1,5" is read up to the comma and gives 1.0; the German locale would have
    // given 1.5.
    EXPECT_EQ(Defect(1)->GetWorkflow().hoursToFix, 1.0);
}

TEST_F(TextImportTest, AFailedWriteStopsTheImportAndTheEndStepsStillRun) {
    const std::string path = document_.GetPathName();
    bool failedOnce = false;
    platform::SetWriteHook([&](const platform::WriteHookCall& call) {
        platform::WriteHookDecision decision;
        // Two rows in the list mean that two defects are through, so the next write to the project
        // file belongs to the work on the third. Sync calls and writes to other files pass, and
        // failedOnce limits the failure to a single write, which leaves the end steps able to
        // write.
        if (!failedOnce && !call.isSync && call.path == path && list_.rows.size() == 2) {
            failedOnce = true;
            decision.action = platform::WriteHookDecision::Fail;
        }
        return decision;
    });
    const ImportResult result = Import("1\r\n2\r\n3\r\n4\r\n5\r\n", MapOf({2}));
    // The hook refers to locals of this test and must be gone before they are, and before the
    // checks below can leave the function.
    platform::SetWriteHook(nullptr);
    EXPECT_EQ(result.added, 2u);
    // Records are counted from 1, so this is the first record that was not stored.
    EXPECT_EQ(result.failedAtRecord, 3u);
    bool alerted = false;
    for (const auto& prompt : prompts_.Shown()) {
        alerted |= prompt.text == "The import stopped at record 3 because of an error; the records before it were imported.";
    }
    EXPECT_TRUE(alerted);
    EXPECT_EQ(Refreshes(), 1u);
    ASSERT_EQ(services_.shell.statusWindows.size(), 1u);
    EXPECT_TRUE(services_.shell.statusWindows[0]->closed);
    // A lower bound is enough: the counter may stand above the numbers in use, but never below
    // them.
    EXPECT_GE(Counter(), 2u);

    // A fresh reader of the file sees the two defects and a counter that covers them.
    CDBDoc reader(clock_);
    ASSERT_EQ(reader.AttachFile(path), dbNoError);
    reader.Defects().LoadAll(false);
    EXPECT_EQ(reader.Defects().Count(), 2u);
    uint32_t counter = 0;
    ASSERT_EQ(reader.ReadCounter(kMisc, kMiscDefectNumberCounter, counter), dbNoError);
    for (uint32_t i = 1; i <= reader.Defects().Count(); ++i) {
        EXPECT_LE(uint32_t(static_cast<CDefectRecord*>(reader.Defects().RecordAt(i))->GetNumber()), counter);
    }
}

// The lines an import reports read, with and without a first record to pass over.
TEST_F(TextImportTest, LinesReadCountOnlyLinesTheFileHolds) {
    struct Case {
        const char* text;
        bool ignoreFirst;
        // The expected tallies: lines counts the ignored first record as well, added does not.
        uint32_t lines, added;
    };
    // A last line without a line end counts like one with it, so both forms of "Heading" report
    // one line. An empty file reports none, even when a first record is to be passed over.
    const Case cases[] = {
        {"", true, 0, 0},
        {"", false, 0, 0},
        {"Heading\r\n", true, 1, 0},
        {"Heading", true, 1, 0},
        {"Heading\r\nRow\r\n", true, 2, 1},
        {"Row\r\nRow", false, 2, 2},
    };
    const auto map = MapOf({2});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.ignoreFirst ? " ignoring the first" : ""));
        const std::string path = WriteTextFile(dir_, "lines" + std::to_string(++files_) + ".csv", c.text);
        // Called directly because the fixture's Import never ignores a first record. The cases
        // share one project, which does no harm since the tallies are those of a single call.
        const ImportResult result =
            ImportDelimitedFile(document_, path, map.data(), map.size(), ',', '\r', 0, c.ignoreFirst, true);
        EXPECT_EQ(result.lines, c.lines);
        EXPECT_EQ(result.added, c.added);
    }
}

// Three lines update three defects; the file refuses the second store. The defects whose lines
// were converted but never stored keep in memory exactly what the file holds, and the user hears
// of the stop once.
TEST_F(TextImportTest, AStoppedImportLeavesNoDefectWithValuesTheFileLacks) {
    std::vector<CDefectRecord*> defects;
    for (const char* summary : {"Old one", "Old two", "Old three"}) {
        auto defect = std::make_unique<CDefectRecord>(&document_);
        defect->SetNumber(int32_t(defects.size() + 1));
        defect->SetSummary(summary);
        defect->AddReportedByEntry(std::make_unique<CReportedByEntry>(&document_));
        ASSERT_EQ(document_.Defects().AddRecord(defect.get()), dbNoError);
        defects.push_back(defect.release());
    }
    const std::string path = document_.GetPathName();
    bool failedOnce = false;
    platform::SetWriteHook([&](const platform::WriteHookCall& call) {
        platform::WriteHookDecision decision;
        // One UpdateRecord call on the list means that the first defect is through, so the next
        // write to the project file falls into the store of the second.
        const auto updates = std::count_if(list_.calls.begin(), list_.calls.end(),
                                           [](const auto& c) { return c.name == "UpdateRecord"; });
        if (!failedOnce && !call.isSync && call.path == path && updates == 1) {
            failedOnce = true;
            decision.action = platform::WriteHookDecision::Fail;
        }
        return decision;
    });
    // The columns are number, summary, description and type. Each line changes several parts of
    // its defect, so a value left behind by a stopped line would show in the comparison below.
    const ImportResult result = Import("1,New one,First,Crash\r\n2,New two,Second,Crash\r\n3,New three,Third,Hang\r\n",
                                       MapOf({1, 2, 200, 4}));
    platform::SetWriteHook(nullptr);
    ASSERT_TRUE(failedOnce);
    EXPECT_EQ(result.updated, 1u);
    EXPECT_EQ(result.failedAtRecord, 2u);
    EXPECT_EQ(defects[0]->GetSummary(), "New one");
    // The second defect is the one whose store was refused and the third was never stored; both
    // must show their old values.
    EXPECT_EQ(defects[1]->GetSummary(), "Old two");
    EXPECT_EQ(defects[2]->GetSummary(), "Old three");
    EXPECT_FALSE(defects[1]->IsChanged());
    EXPECT_FALSE(defects[2]->IsChanged());

    CDBDoc reader(clock_);
    ASSERT_EQ(reader.AttachFile(path), dbNoError);
    reader.Defects().LoadAll(false);
    for (CDefectRecord* defect : defects) {
        SCOPED_TRACE(defect->GetNumber());
        CRecord* stored = reader.Defects().FindById(defect->Id());
        ASSERT_NE(stored, nullptr);
        // Comparing the serialized bytes covers the whole stored record, including fields this
        // test does not name.
        std::vector<uint8_t> inMemory, inFile;
        ASSERT_TRUE(defect->SerializeToMemory(inMemory));
        ASSERT_TRUE(stored->SerializeToMemory(inFile));
        EXPECT_EQ(inMemory, inFile);
    }
    // Counted instead of noted in a flag, because a second message about the same stop would be an
    // error too.
    int alerts = 0;
    for (const auto& prompt : prompts_.Shown()) {
        alerts += prompt.text == "The import stopped at record 2 because of an error; the records before it were imported.";
    }
    EXPECT_EQ(alerts, 1);
}

// Two lines of one run name the same defect: the second starts from what the first stored.
TEST_F(TextImportTest, LinesNamingOneDefectEachAddToIt) {
    auto defect = std::make_unique<CDefectRecord>(&document_);
    defect->SetNumber(9);
    defect->SetSummary("Old");
    defect->AddReportedByEntry(std::make_unique<CReportedByEntry>(&document_));
    ASSERT_EQ(document_.Defects().AddRecord(defect.get()), dbNoError);
    CDefectRecord* nine = defect.release();
    // The second line has no summary, so "First" stays and only the description "Two" is added.
    // The third line makes defect 12 and the fourth already finds it, which counts as an update:
    // two for defect 9 and one for 12, against one add.
    const ImportResult result = Import("9,First,One\r\n9,,Two\r\n12,Twelve,\r\n12,,Again\r\n", MapOf({1, 2, 200}));
    EXPECT_EQ(result.updated, 3u);
    EXPECT_EQ(result.added, 1u);
    EXPECT_EQ(result.failedAtRecord, 0u);
    EXPECT_EQ(nine->GetSummary(), "First");
    // The entry the defect started with, plus one for each of its two lines.
    ASSERT_EQ(nine->GetReportedByCount(), 3u);
    EXPECT_STREQ(nine->GetReportedByEntry(2)->GetDescription().GetText(), "One");
    EXPECT_STREQ(nine->GetReportedByEntry(3)->GetDescription().GetText(), "Two");
    ASSERT_NE(ByNumber(12), nullptr);
    EXPECT_EQ(ByNumber(12)->GetSummary(), "Twelve");
    // Two lines give two entries, although the first of them has an empty description.
    ASSERT_EQ(ByNumber(12)->GetReportedByCount(), 2u);
    EXPECT_EQ(document_.Defects().Count(), 2u);
}

// A line updating a defect puts its events into the defect's history by their days, behind the
// events the history holds of the same day; a line whose first step has no day goes behind the
// whole history, the rest of the line with it. The history itself keeps its sequence.
TEST_F(TextImportTest, ALineUpdatingADefectGoesAmongItsHistoryByItsDays) {
    auto lee = std::make_unique<CUserRecord>(&document_);
    lee->SetFirstName("Lee");
    ASSERT_EQ(document_.Users().AddRecord(lee.get()), dbNoError);
    const uint32_t leeId = lee.release()->Id();
    // Each defect starts with an assignment on 1 March and a fix on 3 March, "AF" in the notation
    // of the cases; 2 March falls between them.
    const uint32_t first = ParseDateText("03/01/2024"), third = ParseDateText("03/03/2024");
    struct Case {
        const char* line;  // Defect Number, Fixed By, Date Fixed, Closed By, Date Closed, Comments, Date Commented
        // One letter for each event in history order, as spelled by the lookup further down.
        const char* kinds;
        DefectState state;
    };
    // A close without a day goes last and gives "AFC". Dated 2 March it goes before the fix,
    // "ACF", and the defect stays fixed because the fix is still the last step. A second fix on 3
    // March goes behind the one already there.
    const Case cases[] = {
        {"1,,,Bo,,,", "AFC", kStateClosed},
        {"2,,,Bo,03/02/2024,,", "ACF", kStateFixed},
        {"3,Cy,,Bo,03/05/2024,,", "AFFC", kStateClosed},
        {"4,,,,,Seen,03/02/2024", "AMF", kStateFixed},
        {"5,Cy,03/03/2024,,,,", "AFF", kStateFixed},
        // The fix without a day leads the line: the close of an earlier day follows it.
        {"6,Cy,,Bo,03/02/2024,,", "AFFC", kStateClosed},
    };
    std::string file;
    for (const Case& c : cases) {
        auto defect = std::make_unique<CDefectRecord>(&document_);
        // The position in the array gives the defect number, so a case must stand where the number
        // at the start of its line says.
        defect->SetNumber(int32_t(&c - cases + 1));
        defect->AddReportedByEntry(std::make_unique<CReportedByEntry>(&document_));
        std::vector<std::unique_ptr<CDefectEvent>> history;
        history.push_back(std::make_unique<CAssignEvent>(leeId, first));
        history.push_back(std::make_unique<CFixEvent>(leeId, third, nullptr, kHoursNotGiven, 0, 0, 0, "1.0"));
        defect->SetEvents(std::move(history));
        ASSERT_EQ(document_.Defects().AddRecord(defect.get()), dbNoError);
        defect.release();
        file += std::string(c.line) + "\r\n";
    }
    // The codes follow the column order noted at the line member of Case; changing one means
    // changing the other.
    EXPECT_EQ(Import(file, MapOf({1, 17, 16, 41, 40, 205, 206})).updated, std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const CDefectRecord* defect = ByNumber(int32_t(&c - cases + 1));
        ASSERT_NE(defect, nullptr);
        std::string kinds;
        for (uint32_t n = 1; n <= defect->GetEventCount(); ++n) {
            // The event type is the index into the text: 2 gives A, 3 gives F, 5 gives C and 8
            // gives M. Types above 9 are held at the last dot, which keeps the index inside the
            // text.
            kinds += "..AFVCR.M."[std::min<int>(defect->GetEvent(n)->GetType(), 9)];
        }
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_EQ(defect->GetState(), c.state);
    }
}

// A clock that moves one tick each time it is read, so that a long import passes time.
class TickingClock : public platform::ManualClock {
public:
    uint64_t Ticks() const override {
        // The first read returns the base time, the third the base time plus two. The count is
        // mutable because Ticks is const, and the test below reads it to set its bound.
        const uint64_t now = ManualClock::Ticks() + reads_;
        ++reads_;
        return now;
    }
    mutable uint64_t reads_ = 0;
};

TEST(TextImportProgressTest, TheTextChangesAtMostTenTimesASecondAndEndsAtTheLastRecord) {
    TempDir dir;
    fakes::FakeServices services;
    ScriptedPromptService prompts;
    prompts.AllowUnscripted();
    ScopedPromptService installed(prompts);
    // The document takes its clock when it is built, so this test sets up its own objects instead
    // of using the fixture with its manual clock.
    TickingClock clock;
    CDBDoc document(clock);
    ASSERT_TRUE(document.CreateProject(dir.File("Progress.knr"), 0));
    std::string text;
    for (int i = 1; i <= 120; ++i) text += "Line " + std::to_string(i) + "\r\n";
    const auto map = MapOf({2});
    // The 120 passed here is the total shown in the progress texts.
    const ImportResult result = ImportDelimitedFile(document, WriteTextFile(dir, "p.csv", text), map.data(), map.size(),
                                                    ',', '\r', 120, false, true);
    ASSERT_EQ(result.added, 120u);
    EXPECT_GT(result.runs, 1u);  // a run ends after a quarter of a second
    ASSERT_EQ(services.shell.statusWindows.size(), 1u);
    const std::vector<std::string>& texts = services.shell.statusWindows[0]->texts;
    EXPECT_EQ(texts.front(), "Importing record 1 of 120...");
    EXPECT_EQ(texts.back(), "Importing record 120 of 120...");
    // Every read of the clock passes one tick, and ten changes a second leave six ticks between
    // two of them. The 2 allows for the first and last texts: 600 reads would permit 102 texts.
    EXPECT_LE(texts.size(), clock.reads_ / 6 + 2);
    // More than two texts means that the display also moved between the first record and the last.
    EXPECT_GT(texts.size(), 2u);
    EXPECT_TRUE(services.shell.statusWindows[0]->closed);
}

}  // namespace

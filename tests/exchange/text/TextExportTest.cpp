// Records written to delimited text: values quoted as RFC 4180 has it, field lists, headings,
// failures that leave the target alone, comments, and a round trip through the import.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "document/DBDoc.h"
#include "core/containers/CountedString.h"
#include "core/containers/Dates.h"
#include "core/store/FileFormat.h"
#include "exchange/text/DelimitedImport.h"
#include "exchange/text/ExportSettings.h"
#include "exchange/text/FieldMapEntry.h"
#include "exchange/text/TextExport.h"
#include "fakes/FakeServices.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "support/ScriptedPromptService.h"
#include "support/TempDir.h"
#include "TextFiles.h"

namespace {

constexpr uint32_t kDefects = FourCharCode("dfct");

// The last defect of document with that number, or null.
CDefectRecord* DefectNumbered(CDBDoc& document, int32_t number) {
    CDefectRecord* found = nullptr;
    // RecordAt counts from 1, so Count() itself is a valid position and 0 is not used.
    for (uint32_t i = 1; i <= document.Defects().Count(); ++i) {
        auto* defect = static_cast<CDefectRecord*>(document.Defects().RecordAt(i));
        if (defect->GetNumber() == number) found = defect;
    }
    return found;
}

TEST(TextExportTest, Values) {
    struct Case {
        const char* what;
        std::string value;
        char delimiter;
        bool convert;
        std::string written;
    };
    // Quotes go round a value that holds the comma delimiter, a quote or a line end, or that has a
    // blank at either end; quotes inside are doubled, so a"b becomes "a""b". A tab becomes a blank
    // and needs no quotes in the middle of a value. Conversion makes one blank of a CR LF pair, as
    // of a lone CR or LF, yet the value is still quoted: l1 CR l2 comes out as "l1 l2".
    const std::vector<Case> cases = {
        {"a comma with comma", "a,b", ',', false, "\"a,b\""},
        {"a comma with tab", "a,b", '\t', false, "a,b"},
        {"a tab", "a\tb", '\t', false, "a b"},
        {"three lines", "l1\rl2\rl3", ',', false, "\"l1\rl2\rl3\""},
        {"three lines converted", "l1\rl2\rl3", ',', true, "\"l1 l2 l3\""},
        {"CR LF, CR and LF converted", "a\r\nb\rc\nd", '\t', true, "\"a b c d\""},
        {"no other character goes", "abc\rdef", ',', true, "\"abc def\""},
        {"one quote", "a\"b", ',', false, "\"a\"\"b\""},
        {"quoted text", "\"x\"", ',', false, "\"\"\"x\"\"\""},
        {"plain", "plain", ',', false, "plain"},
        {"blanks at both ends", "  both  ", ',', false, "\"  both  \""},
        {"a blank at the start", " lead", '\t', false, "\" lead\""},
        {"a blank at the end", "trail ", ',', false, "\"trail \""},
        {"a tab at the end", "tab\t", '\t', false, "\"tab \""},
        {"a line end at the end converted", "end\r\n", ',', true, "\"end \""},
        {"blanks inside only", "in side", ',', false, "in side"},
        {"only blanks", "   ", ',', false, "\"   \""},
        {"a literal <not set>", "<not set>", ',', false, "<not set>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ExportValue(c.value, c.delimiter, c.convert), c.written);
    }
}

// Googletest builds a new fixture for each test, so the defects, prompts and files of one test are
// not seen by the next.
class TextExportFileTest : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running on a project that was not
        // created.
        ASSERT_TRUE(document_.CreateProject(dir_.File("Export.knr"), 0));
        // The failure test provokes alerts it has not scripted and looks them up later with
        // Alerted.
        prompts_.AllowUnscripted();
    }

    CDefectRecord& AddDefect(int32_t number, const std::string& summary, const std::string& description = "") {
        auto defect = std::make_unique<CDefectRecord>(&document_);
        defect->SetNumber(number);
        defect->SetSummary(summary);
        auto entry = std::make_unique<CReportedByEntry>(&document_);
        entry->SetDescription(description.c_str());
        // The remainder keeps the day to one digit from 1 to 9, so the text stays a valid date:
        // defect 7 gets 03/08/2024 and defect 9 gets 03/01/2024.
        entry->SetDateFound(ParseDateText("03/0" + std::to_string(number % 9 + 1) + "/2024"));
        defect->AddReportedByEntry(std::move(entry));
        defect->UpdateFoundBySummary();
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this method
        // has to return a reference.
        EXPECT_EQ(document_.Defects().AddRecord(defect.get()), dbNoError);
        // The table was given the raw pointer and goes on using the record, so the unique_ptr must
        // let go of it without deleting it.
        return *defect.release();
    }
    // The path is the same for every request, so a second export within a test replaces the first
    // one's file.
    ExportRequest Request(std::vector<FieldMapEntry> rows, char delimiter, bool headings) {
        ExportRequest request;
        request.document = &document_;
        request.path = dir_.File("out.csv");
        request.tableCode = kDefects;
        request.rows = std::move(rows);
        request.fieldDelimiter = delimiter;
        request.headings = headings;
        return request;
    }
    // Compares the whole text with every prompt shown since the test began, so an alert from an
    // earlier step would count as well.
    bool Alerted(const std::string& text) const {
        for (const auto& prompt : prompts_.Shown()) {
            if (prompt.text == text) return true;
        }
        return false;
    }

    // Members are built in this order and destroyed in reverse: the folder outlives the document
    // whose project file lies in it, the clock exists before the document that is given it, and
    // the prompt service before the object that installs it.
    TempDir dir_;
    fakes::FakeServices services_;
    platform::ManualClock clock_;
    CDBDoc document_{clock_};
    ScriptedPromptService prompts_;
    ScopedPromptService installed_{prompts_};
};

TEST_F(TextExportFileTest, FieldListsHeadingsAndEmptyValues) {
    AddDefect(1, "First, with a comma");
    AddDefect(2, "Second");
    // Rows 1 and 3 of 4: number and type; the type is not set and writes nothing.
    std::vector<FieldMapEntry> rows = {MakeFieldMapEntry(kDefects, 1, true, "Defect Number"),
                                       MakeFieldMapEntry(kDefects, 2, false, "Summary"),
                                       MakeFieldMapEntry(kDefects, 4, true, "Type"),
                                       MakeFieldMapEntry(kDefects, 5, false, "Priority")};
    // Rows made with false are left out of the heading and the records alike. The result counts
    // records only, so the heading line does not make it 3.
    EXPECT_EQ(ExportRecords(Request(rows, ',', true)), 2u);
    EXPECT_EQ(ReadWholeFile(dir_.File("out.csv")), "Defect Number,Type\r\n1,\r\n2,\r\n");

    // A field the table does not know writes an empty value.
    rows = {MakeFieldMapEntry(kDefects, 2, true, "Summary"), MakeFieldMapEntry(kDefects, 999, true, "Nothing")};
    EXPECT_EQ(ExportRecords(Request(rows, ',', false)), 2u);
    // The comma before each line end is the unknown field's empty column: every record keeps as
    // many columns as there are chosen rows.
    EXPECT_EQ(ReadWholeFile(dir_.File("out.csv")), "\"First, with a comma\",\r\nSecond,\r\n");
    // Fatal, because back() on an empty list is undefined. The window looked at belongs to the
    // second export.
    ASSERT_FALSE(services_.shell.statusWindows.empty());
    EXPECT_EQ(services_.shell.statusWindows.back()->texts.front(), "Exporting record 1 of 2...");
    EXPECT_TRUE(services_.shell.statusWindows.back()->closed);
}

TEST_F(TextExportFileTest, NothingToExportAndFailedWritesLeaveTheTarget) {
    CDefectRecord& only = AddDefect(1, "Only");
    // The table has had a record but has none left to export: the call must return 0, show an
    // alert and create no file.
    ASSERT_EQ(document_.Defects().DeleteRecord(&only, true), dbNoError);
    const auto rows = ExportRowsOfTable(document_.Defects());
    EXPECT_EQ(ExportRecords(Request(rows, ',', true)), 0u);
    EXPECT_TRUE(Alerted("No records available to export."));
    EXPECT_FALSE(platform::FileExists(dir_.File("out.csv")));

    AddDefect(2, "Two");
    // The zero byte makes this more than text, so the target is written and compared as raw bytes.
    const std::vector<uint8_t> old = {'o', 'l', 'd', 0, 1, 2};
    WriteFileBytes(dir_.File("out.csv"), old);
    const std::string folder = dir_.Path();
    platform::SetWriteHook([&](const platform::WriteHookCall& call) {
        platform::WriteHookDecision decision;
        // rfind from position 0 can match only at the start, so this asks whether the path begins
        // with the test folder. Project files are let through; another file in the folder fails
        // after 3 bytes, whether it is the target or a temporary file beside it.
        if (call.path.rfind(folder, 0) == 0 && call.path.find(".knr") == std::string::npos) {
            decision.action = platform::WriteHookDecision::FailAfterPart;
            decision.partBytes = 3;
        }
        return decision;
    });
    EXPECT_EQ(ExportRecords(Request(rows, ',', true)), 0u);
    // The hook holds folder by reference and would act on later writes too, so it has to go before
    // the test ends. Only a non-fatal check stands between setting and removing it, so no early
    // return can skip this line.
    platform::SetWriteHook(nullptr);
    EXPECT_TRUE(Alerted("Could not create the file."));
    EXPECT_EQ(ReadFileBytes(dir_.File("out.csv")), old);
    // A third file would be partly written output left behind by the failed export.
    EXPECT_EQ(platform::ListRegularFiles(folder).size(), 2u);  // the project and the old target
}

TEST_F(TextExportFileTest, Comments) {
    CDefectRecord& defect = AddDefect(7, "Commented");
    auto person = std::make_unique<CUserRecord>(&document_);
    person->SetFirstName("Ann");
    person->SetLastName("Lee");
    ASSERT_EQ(document_.Users().AddRecord(person.get()), dbNoError);
    CUserRecord* ann = person.release();
    // The CR and the tab would break a file that has one line per comment and tabs between
    // columns; both must come out as blanks.
    defect.AddEvent(std::make_unique<CCommentEvent>(ann->Id(), ParseDateText("03/04/2024"), "two\rlines\there"));
    // A fix is an event but no comment, so it must add no line to the file.
    defect.AddEvent(std::make_unique<CFixEvent>());
    // No user was added with the id 4242 and the date is not set, so the line must show Unknown
    // and the text for a missing date.
    defect.AddEvent(std::make_unique<CCommentEvent>(4242, kDateNotSet, "undated"));
    ASSERT_EQ(document_.Defects().UpdateRecord(&defect), dbNoError);

    // The answer has to be in place before ExportComments opens its file dialog.
    prompts_.ExpectFile(dir_.File("comments.txt"));
    ExportComments(document_, nullptr);
    ASSERT_EQ(prompts_.FileDialogs().size(), 1u);
    EXPECT_EQ(prompts_.FileDialogs()[0].title, "Export Comments to File");
    std::string name;
    // Name and date are formatted by the program's own functions, so the expected lines do not
    // depend on how either is displayed.
    ann->GetDisplayName(name);
    std::string date;
    FormatDate(ParseDateText("03/04/2024"), false, date);
    const std::string lines = ReadWholeFile(dir_.File("comments.txt"));
    EXPECT_EQ(lines, "7\t" + name + "\t" + date + "\ttwo lines here\r\n7\tUnknown\t\\??\tundated\r\n");
}

TEST_F(TextExportFileTest, ARoundTripThroughTheImportAndPythonsCsv) {
    const uint32_t crash = document_.AddListItem(FourCharCode("type"), "Crash, bad");
    CDefectRecord& one = AddDefect(1, "Say \"hi\", then go", "first line\rsecond line\rthird");
    one.SetType(crash);
    ASSERT_EQ(document_.Defects().UpdateRecord(&one), dbNoError);
    AddDefect(2, "Plain", "tab\there");
    AddDefect(3, "\"quoted\"", "");

    std::vector<FieldMapEntry> rows;
    // This order is the column order of the file: number, summary, description, type and date
    // found, as the lines printed by Python below show.
    for (int32_t code : {1, 2, 200, 4, 8}) {
        std::string name;
        document_.Defects().GetFieldName(uint16_t(code), name);
        rows.push_back(MakeFieldMapEntry(kDefects, code, true, name));
    }
    ExportRequest request = Request(rows, ',', true);
    ASSERT_EQ(ExportRecords(request), 3u);
    const std::string exported = request.path;

    // Python's csv module reads the same values.
    const std::string script = dir_.File("read.py");
    // Opening with newline='' leaves the line ends inside quoted values untouched, as the csv
    // module needs. Printing a CR as <CR> keeps each record on one output line, so that it can be
    // searched for as a whole.
    WriteTextFile(dir_, "read.py",
                  "import csv, sys\n"
                  "with open(sys.argv[1], newline='') as f:\n"
                  "    for row in csv.reader(f):\n"
                  "        print('|'.join(v.replace('\\r', '<CR>') for v in row))\n");
    // Python must be installed at this path; without it the command returns nonzero and the test
    // fails rather than being skipped.
    const std::string command = "/usr/bin/python3 " + script + " " + exported + " > " + dir_.File("py.txt");
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string found1;
    FormatDate(one.GetDateFound(), false, found1);
    const std::string py = ReadWholeFile(dir_.File("py.txt"));
    EXPECT_NE(py.find("1|Say \"hi\", then go|first line<CR>second line<CR>third|Crash, bad|" + found1 + "\n"),
              std::string::npos)
        << py;
    EXPECT_NE(py.find("2|Plain|tab here|"), std::string::npos) << py;
    // The two bars after the summary enclose the empty description.
    EXPECT_NE(py.find("3|\"quoted\"||"), std::string::npos) << py;

    // Imported into a new project with a map in the heading order, the heading skipped.
    CDBDoc copy(clock_);
    ASSERT_TRUE(copy.CreateProject(dir_.File("Copy.knr"), 0));
    std::vector<FieldMapEntry> map = rows;
    const ImportResult result = ImportDelimitedFile(copy, exported, map.data(), map.size(), ',', '\r', 4, true, true);
    ASSERT_EQ(result.added, 3u);
    for (uint32_t i = 1; i <= 3; ++i) {
        auto* original = static_cast<CDefectRecord*>(document_.Defects().RecordAt(i));
        // Looked up by number, so the order in which the import stored the records does not
        // matter.
        CDefectRecord* back = DefectNumbered(copy, original->GetNumber());
        ASSERT_NE(back, nullptr) << original->GetNumber();
        SCOPED_TRACE(original->GetSummary());
        EXPECT_EQ(back->GetSummary(), original->GetSummary());
        const char* a = original->GetReportedByEntry(1)->GetDescription().GetText();
        const char* b = back->GetReportedByEntry(1)->GetDescription().GetText();
        // The text pointer may be null, from which a std::string must not be built; null and empty
        // count as equal.
        std::string expected = a ? a : "";
        // The export turned tabs into blanks, which no import can undo, so the expectation is
        // changed in the same way: "tab\there" has to come back as "tab here".
        for (char& c : expected) c = c == '\t' ? ' ' : c;
        EXPECT_EQ(std::string(b ? b : ""), expected);
        std::string typeA, typeB;
        // Types are compared by name because an id belongs to its own project's list, and the
        // copy's list is a different one.
        original->GetTypeName(typeA);
        back->GetTypeName(typeB);
        EXPECT_EQ(typeB, typeA);
        EXPECT_EQ(back->GetDateFound(), original->GetDateFound());
    }
    copy.Close();
}

// Everything the import map fills goes out and comes back into a new project equal, field by
// field as the export writes it: blanks at the ends, quotes inside, a summary and a workaround
// that read "<not set>", pick-list names of 40 and 255 bytes, descriptions of several lines.
TEST_F(TextExportFileTest, ARoundTripGivesBackEveryExportedField) {
    const std::string forty(40, 't');
    std::string longest;
    while (longest.size() < 255) longest += "product " + std::to_string(longest.size()) + " ";
    // The loop adds whole words and stops at 265 bytes. The cut to 255 leaves the name ending in
    // "pr", so no blank at its end blurs the test of length.
    longest.resize(255);
    const uint32_t type40 = document_.AddListItem(FourCharCode("type"), forty);
    const uint32_t product255 = document_.AddListItem(FourCharCode("prod"), longest);
    const uint32_t high = document_.AddListItem(FourCharCode("prio"), " High, \"very\" ");
    // One zero factor makes the product zero. In the originals below 0 means that no item is
    // chosen, so an item that was not added would go unnoticed in the comparison.
    ASSERT_NE(type40 * product255 * high, 0u);
    auto person = std::make_unique<CUserRecord>(&document_);
    person->SetFirstName("Ann");
    person->SetLastName("Lee");
    ASSERT_EQ(document_.Users().AddRecord(person.get()), dbNoError);
    const uint32_t ann = person.release()->Id();

    struct Original {
        std::string summary, description, steps, reference, version, workaround;
        uint32_t type, product, priority;
    };
    // None of these texts holds a tab, which the export would turn into a blank, so all of them
    // can be expected back unchanged. The single quote as a description and the pair of quotes as
    // steps are the shortest texts that test doubling.
    const std::vector<Original> originals = {
        {"  blanks at both ends  ", "first line\rsecond line\r\r  fourth, indented  ", "", " lead", "1.0 ", "",
         type40, product255, high},
        {"<not set>", "Says \"hi\" and \"bye\"", "  two\rlines  ", "a \"quoted\" word", "", "<not set>", 0, 0, 0},
        {"\"quoted\"", "\"", "\"\"", "", "<not set>", "line one\rline two", type40, 0, high},
    };
    int32_t number = 0;
    for (const Original& o : originals) {
        auto defect = std::make_unique<CDefectRecord>(&document_);
        defect->SetNumber(++number);
        defect->SetSummary(o.summary);
        defect->SetReference(o.reference);
        defect->SetWorkaround(o.workaround.c_str());
        defect->SetType(o.type);
        defect->SetProduct(o.product);
        defect->SetPriority(o.priority);
        defect->SetDateEntered(ParseDateText("02/01/2024"));
        auto entry = std::make_unique<CReportedByEntry>(&document_);
        entry->SetDescription(o.description.c_str());
        entry->SetStepsToReproduce(o.steps.c_str());
        entry->SetVersionFound(o.version);
        entry->SetReporter(ann);
        // The number serves as the day's second digit, which works for up to nine originals; a
        // tenth would give 03/010/2024.
        entry->SetDateFound(ParseDateText("03/0" + std::to_string(number) + "/2024"));
        defect->AddReportedByEntry(std::move(entry));
        defect->UpdateFoundBySummary();
        defect->AddEvent(std::make_unique<CAssignEvent>(ann, ParseDateText("03/05/2024")));
        ASSERT_EQ(document_.Defects().AddRecord(defect.get()), dbNoError);
        // Released only after AddRecord has succeeded; if the assertion above fails, the
        // unique_ptr still owns the defect and deletes it.
        defect.release();
    }

    std::vector<FieldMapEntry> rows;
    for (const FieldMapEntry& row : InitialImportMap()) {
        // Map rows without a field have no positive code and are dropped. The rest are made anew
        // as chosen rows, so that each becomes a column.
        if (row.fieldCode > 0) rows.push_back(MakeFieldMapEntry(kDefects, row.fieldCode, true, row.Name()));
    }
    const auto fieldText = [](CDefectRecord& defect, int32_t code) {
        std::string text;
        CCountedString longText;
        longText.SetText("");
        defect.GetFieldText(uint16_t(code), text, &longText);
        // GetFieldText may answer in either of two places, the string or the counted string. The
        // string wins when it is filled; otherwise the long text is used, and a null there leaves
        // the result empty.
        if (text.empty() && longText.GetText() != nullptr) text = longText.GetText();
        return text;
    };
    for (const char delimiter : {',', '\t'}) {
        SCOPED_TRACE(delimiter == ',' ? "comma" : "tab");
        ExportRequest request = Request(rows, delimiter, true);
        ASSERT_EQ(ExportRecords(request), 3u);

        CDBDoc copy(clock_);
        // Both rounds share one folder, so each copy needs a file name of its own.
        ASSERT_TRUE(copy.CreateProject(dir_.File(delimiter == ',' ? "Comma.knr" : "Tab.knr"), 0));
        const ImportResult result =
            ImportDelimitedFile(copy, request.path, rows.data(), rows.size(), delimiter, '\r', 4, true, true);
        ASSERT_EQ(result.added, 3u);
        // The heading and three records make 4, although several descriptions run over more than
        // one line: a line end inside quotes does not start a new one.
        EXPECT_EQ(result.lines, 4u);
        for (uint32_t i = 1; i <= 3; ++i) {
            auto* original = static_cast<CDefectRecord*>(document_.Defects().RecordAt(i));
            CDefectRecord* back = DefectNumbered(copy, original->GetNumber());
            ASSERT_NE(back, nullptr) << original->GetNumber();
            for (const FieldMapEntry& row : rows) {
                SCOPED_TRACE(std::to_string(original->GetNumber()) + " " + std::string(row.Name()));
                // Comparing fields as text lets list items match by what they read, whatever ids
                // the copy gave them.
                EXPECT_EQ(fieldText(*back, row.fieldCode), fieldText(*original, row.fieldCode));
            }
        }
        copy.Close();
    }
}

}  // namespace

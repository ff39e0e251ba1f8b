// The Import dialog over a copy of the demo project: the preview of a small CSV file as the
// reading options change, the field list's ticks and drags, the settings kept for the next
// opening, the import itself, and the import templates saved and loaded through the dialog.
#include <algorithm>
#include <fstream>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include "core/store/FileFormat.h"
#include "exchange/text/DelimitedLine.h"
#include "exchange/text/ExportSettings.h"
#include "exchange/text/TextExport.h"
#include "exchange/text/ImportSettings.h"
#include "platform/ModalDialog.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "support/ExportDifferences.h"
#include "support/ScriptedPromptService.h"
#include "ui/exchange/FieldMapTable.h"
#include "ui/exchange/ImportDialog.h"
#include "ui/records/DemoDocument.h"

namespace {

void SaveScreenshot(QWidget& widget, const char* name) {
    std::filesystem::create_directories(KORRIN_SCREENSHOTS);
    EXPECT_TRUE(widget.grab().save(QString(KORRIN_SCREENSHOTS) + "/" + name));
}

using platform::kIdCancel;
using platform::kIdOk;

// Three records when quotes are handled; the second holds a line break inside quotes, so without
// quotes the file has four lines.
constexpr char kCsv[] = "a,\"b,c\",d\r\n\"two\r\nlines\",e,f\r\ng,h,i\r\n";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The settings as a template writes them: equal bytes, equal settings.
std::string SettingsBytes(const ImportSettings& settings, const TempDir& dir) {
    const std::string path = dir.File("settings-bytes.itm");
    EXPECT_EQ(SaveImportTemplate(settings, path), kTemplateOk);
    return ReadFile(path);
}

std::vector<std::string> Names(const std::vector<FieldMapEntry>& rows, size_t from, size_t to) {
    std::vector<std::string> names;
    for (size_t i = from; i <= to; ++i) names.emplace_back(rows[i].Name());
    return names;
}

class ImportDialogTest : public testing::Test {
protected:
    ImportDialogTest() : installed_(prompts_) { GetImportSettings() = ImportSettings{}; }
    ~ImportDialogTest() override { GetImportSettings() = ImportSettings{}; }

    int Run(std::function<void(CImportDialog&)> script, CDBDoc* document = nullptr) {
        CImportDialog dialog(document != nullptr ? *document : demo_.Doc());
        prompts_.OnModal([&dialog, script](platform::ModalDialog&) {
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            script(dialog);
        });
        return dialog.DoModal();
    }

    static bool Enabled(CImportDialog& dialog, int id) { return dialog.GetDlgItem(id)->isEnabled(); }
    static void Click(CImportDialog& dialog, int id) {
        QTest::mouseClick(dialog.GetDlgItem<QAbstractButton>(id), Qt::LeftButton);
    }
    static std::vector<std::string> Preview(CImportDialog& dialog) {
        std::vector<std::string> values = dialog.Table()->Values();
        return values;
    }
    uint32_t DefectCount() { return demo_.Doc().Defects().Count(); }

    TempDir dir_;
    DemoDocument demo_{dir_};
    ScriptedPromptService prompts_;
    ScopedPromptService installed_;
};

TEST_F(ImportDialogTest, PreviewFollowsTheReadingOptions) {
    const std::string csv = dir_.File("three.csv");
    WriteFile(csv, kCsv);
    const uint32_t before = DefectCount();
    prompts_.ExpectFile(csv);
    const int result = Run([&](CImportDialog& dialog) {
        EXPECT_FALSE(Enabled(dialog, kIdOk));
        EXPECT_FALSE(Enabled(dialog, CImportDialog::kPrevious));
        EXPECT_FALSE(Enabled(dialog, CImportDialog::kNext));
        EXPECT_EQ(dialog.GetDlgItemText(CImportDialog::kFileName), "Click Set File to select a file to import...");
        Click(dialog, CImportDialog::kComma);
        dialog.PressButton(CImportDialog::kSetFile);
        EXPECT_EQ(prompts_.FileDialogs().back().title, "Open");
        EXPECT_TRUE(Enabled(dialog, kIdOk));
        EXPECT_EQ(dialog.GetDlgItemText(CImportDialog::kFileName), csv);

        SaveScreenshot(dialog, "exchange-import.png");
        struct Step {
            int button;
            std::vector<std::string> values;
            const char* position;
            bool previous, next;
        };
        const std::vector<Step> steps = {
            {0, {"a", "b,c", "d"}, "Previewing record 1 of 3", false, true},
            {CImportDialog::kHandleQuotes, {"a", "\"b", "c\"", "d"}, "Previewing record 1 of 4", false, true},
            {CImportDialog::kNext, {"\"two"}, "Previewing record 2 of 4", true, true},
            {CImportDialog::kNext, {"lines\"", "e", "f"}, "Previewing record 3 of 4", true, true},
            {CImportDialog::kNext, {"g", "h", "i"}, "Previewing record 4 of 4", true, false},
            {CImportDialog::kNext, {"g", "h", "i"}, "Previewing record 4 of 4", true, false},
            // Quotes again: three lines, so the fourth is gone and the preview starts over.
            {CImportDialog::kHandleQuotes, {"a", "b,c", "d"}, "Previewing record 1 of 3", false, true},
            {CImportDialog::kPrevious, {"a", "b,c", "d"}, "Previewing record 1 of 3", false, true},
            {CImportDialog::kNext, {"two\rlines", "e", "f"}, "Previewing record 2 of 3", true, true},
            {CImportDialog::kTab, {"two\rlines,e,f"}, "Previewing record 2 of 3", true, true},
            {CImportDialog::kComma, {"two\rlines", "e", "f"}, "Previewing record 2 of 3", true, true},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.position);
            if (step.button != 0) {
                if (dialog.GetDlgItem(step.button)->isEnabled()) Click(dialog, step.button);
            }
            EXPECT_EQ(Preview(dialog), step.values);
            EXPECT_EQ(dialog.GetDlgItemText(CImportDialog::kPosition), step.position);
            EXPECT_EQ(Enabled(dialog, CImportDialog::kPrevious), step.previous);
            EXPECT_EQ(Enabled(dialog, CImportDialog::kNext), step.next);
        }
        dialog.PressButton(kIdCancel);
    });
    EXPECT_EQ(result, kIdCancel);
    EXPECT_EQ(DefectCount(), before);
}

TEST_F(ImportDialogTest, TicksAndDragsMoveNamesAgainstTheColumnsAndStayForTheNextOpening) {
    const std::string csv = dir_.File("three.csv");
    WriteFile(csv, kCsv);
    const uint32_t before = DefectCount();
    prompts_.ExpectFile(csv);
    prompts_.Expect(platform::PromptAnswer::Ok);  // the end message
    int result = Run([&](CImportDialog& dialog) {
        Click(dialog, CImportDialog::kComma);
        dialog.PressButton(CImportDialog::kSetFile);
        CImportTable* table = dialog.Table();
        const std::vector<std::string> preview = Preview(dialog);

        // The check column toggles, the value column does nothing.
        const QPoint check = table->CellRect(0, table->CheckColumn()).center();
        ASSERT_EQ(dialog.Rows()[0].enabled, 0);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, check);
        EXPECT_EQ(dialog.Rows()[0].enabled, 1);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, check);
        EXPECT_EQ(dialog.Rows()[0].enabled, 0);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->CellRect(1, 0).center());
        EXPECT_EQ(dialog.Rows()[1].enabled, 1);

        // "Summary" dragged from row 2 over rows 3 and 4 to row 5.
        ASSERT_EQ(Names(dialog.Rows(), 1, 4), (std::vector<std::string>{"Summary", "Description", "Type", "Priority"}));
        QWidget* viewport = table->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, table->CellRect(1, table->FieldColumn()).center());
        EXPECT_TRUE(table->IsDragging());
        for (int row = 2; row <= 4; ++row) QTest::mouseMove(viewport, table->CellRect(row, table->FieldColumn()).center());
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, table->CellRect(4, table->FieldColumn()).center());
        EXPECT_FALSE(table->IsDragging());
        EXPECT_EQ(Names(dialog.Rows(), 1, 4), (std::vector<std::string>{"Description", "Type", "Priority", "Summary"}));
        EXPECT_EQ(Preview(dialog), preview);
        Click(dialog, CImportDialog::kIgnoreFirst);
        dialog.PressButton(kIdOk);
    });
    EXPECT_EQ(result, kIdOk);
    // The first line ignored: two defects.
    EXPECT_EQ(DefectCount(), before + 2);

    // A second opening shows the order and options the first left.
    result = Run([&](CImportDialog& dialog) {
        EXPECT_EQ(Names(dialog.Rows(), 1, 4), (std::vector<std::string>{"Description", "Type", "Priority", "Summary"}));
        EXPECT_TRUE(dialog.GetDlgItem<QRadioButton>(CImportDialog::kComma)->isChecked());
        EXPECT_TRUE(dialog.GetDlgItem<QCheckBox>(CImportDialog::kIgnoreFirst)->isChecked());
        EXPECT_FALSE(Enabled(dialog, kIdOk));
        dialog.PressButton(kIdCancel);
    });
    EXPECT_EQ(result, kIdCancel);
}

TEST_F(ImportDialogTest, ImportAddsEveryLineAndCloses) {
    const std::string csv = dir_.File("three.csv");
    WriteFile(csv, kCsv);
    const uint32_t before = DefectCount();
    prompts_.ExpectFile(csv);
    prompts_.Expect(platform::PromptAnswer::Ok);  // the end message
    const int result = Run([&](CImportDialog& dialog) {
        Click(dialog, CImportDialog::kComma);
        dialog.PressButton(CImportDialog::kSetFile);
        dialog.PressButton(kIdOk);
        EXPECT_TRUE(dialog.IsEnded());
    });
    EXPECT_EQ(result, kIdOk);
    ASSERT_EQ(DefectCount(), before + 3);
    std::vector<std::string> summaries;
    for (uint32_t i = 1; i <= DefectCount(); ++i) {
        summaries.emplace_back(static_cast<CDefectRecord*>(demo_.Doc().Defects().RecordAt(i))->GetSummary());
    }
    // The first column fills "Defect Number", which is not ticked; the second the summary.
    for (const char* summary : {"b,c", "e", "h"}) {
        EXPECT_EQ(std::count(summaries.begin(), summaries.end(), summary), 1) << summary;
    }
}

// A line longer than a record can be is passed over; once the import ends the user reads how
// many lines went and why (and that the numbers in the unticked first column were not read),
// and the lines around it are imported.
TEST_F(ImportDialogTest, TheEndMessageCountsTheLinesTooLongToImport) {
    const std::string csv = dir_.File("long.csv");
    WriteFile(csv, "1,before\r\n2," + std::string(kMaxDelimitedLine + 1, 'x') + "\r\n3,after\r\n");
    const uint32_t before = DefectCount();
    prompts_.ExpectFile(csv);
    prompts_.Expect(platform::PromptAnswer::Ok);
    const int result = Run([&](CImportDialog& dialog) {
        Click(dialog, CImportDialog::kComma);
        dialog.PressButton(CImportDialog::kSetFile);
        Click(dialog, kIdOk);
    });
    EXPECT_EQ(result, kIdOk);
    EXPECT_EQ(DefectCount(), before + 2);
    std::vector<std::string> shown;
    for (const auto& prompt : prompts_.Shown()) shown.push_back(prompt.text);
    EXPECT_EQ(shown,
              std::vector<std::string>{"3 lines read: 2 defects added, 0 updated, 0 people added.\n"
                                       "1 line made no defect: 1 longer than 1 MiB.\n"
                                       "2 lines carried a Defect Number that was not read (tick "
                                       "Defect Number to read it)."});
}

// The demo's defects exported as the Export dialog writes them by default (every field, tab
// delimited, with headings) and imported into a new project: ticking "Ignore first record" lines
// the list up with the headings, with the Defect Number row left unticked until the user ticks
// it, the click on Import reads by them, and a second export reads the same in every field the
// import map holds. A byte-order mark in front of the file changes nothing of that.
TEST_F(ImportDialogTest, AnExportWithHeadingsImportsBackByItsHeadings) {
    ExportRequest request;
    request.document = &demo_.Doc();
    request.path = dir_.File("exported.txt");
    request.tableCode = FourCharCode("dfct");
    request.rows = ExportRowsOfTable(demo_.Doc().Defects());
    request.headings = true;
    ASSERT_EQ(ExportRecords(request), DefectCount());
    const std::string exported = ReadFile(request.path);

    for (const char* mark : {"", "\xEF\xBB\xBF"}) {
        SCOPED_TRACE(*mark == 0 ? "as exported" : "behind a byte-order mark");
        GetImportSettings() = ImportSettings{};
        const std::string first = dir_.File("first.txt");
        WriteFile(first, mark + exported);
        platform::ManualClock clock;
        CDBDoc copy(clock);
        const std::string copyPath = dir_.File(*mark == 0 ? "Copy.knr" : "Marked.knr");
        ASSERT_TRUE(copy.CreateProject(copyPath, 0));
        const size_t shownBefore = prompts_.Shown().size();
        prompts_.ExpectFile(first);
        prompts_.Expect(platform::PromptAnswer::Ok);
        const int result = Run(
            [&](CImportDialog& dialog) {
                dialog.PressButton(CImportDialog::kSetFile);
                // Until the first line is ignored it is a record, and the list stays as it was.
                EXPECT_EQ(
                    Names(dialog.Rows(), 0, 3),
                    (std::vector<std::string>{"Defect Number", "Summary", "Description", "Type"}));
                EXPECT_EQ(Preview(dialog).at(0), "No.");
                Click(dialog, CImportDialog::kIgnoreFirst);
                EXPECT_EQ(Names(dialog.Rows(), 0, 7),
                          (std::vector<std::string>{"Defect Number", "Summary", "Product", "Type",
                                                    "Priority", "", "Resolution", "Date Found"}));
                EXPECT_EQ(dialog.Rows()[0].enabled,
                          0);  // the numbers are read only by the user's choice
                EXPECT_EQ(dialog.Rows()[1].enabled, 1);
                EXPECT_EQ(dialog.Rows()[5].fieldCode,
                          -1);  // Status: the import sets it from the events
                EXPECT_EQ(Preview(dialog).at(5), "Status");
                CImportTable* table = dialog.Table();
                QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                                  table->CellRect(0, table->CheckColumn()).center());
                EXPECT_EQ(dialog.Rows()[0].enabled, 1);
                Click(dialog, kIdOk);
            },
            &copy);
        EXPECT_EQ(result, kIdOk);
        ASSERT_EQ(prompts_.Shown().size(), shownBefore + 1);
        EXPECT_EQ(prompts_.Shown().back().icon, platform::PromptIcon::Information);
        const std::string said = prompts_.Shown().back().text;
        EXPECT_EQ(said.find("7 lines read, 1 ignored: 6 defects added, 0 updated, "), 0u) << said;
        EXPECT_EQ(said.find('\n'), std::string::npos) << said;  // no line made no defect

        request.document = &copy;
        request.path = dir_.File("second.txt");
        ASSERT_EQ(ExportRecords(request), DefectCount());
        size_t held = 0;
        EXPECT_EQ(ExportDifferences(demo_.Doc().Defects(), first, request.path, '\t', &held),
                  std::vector<std::string>{});
        EXPECT_EQ(held, 46u);
        copy.Close();
    }
}

// A data first line behind a byte-order mark: the preview shows its first value without the mark,
// and that value, read as the defect's number, is the number.
TEST_F(ImportDialogTest, AByteOrderMarkIsNoPartOfTheFirstValue) {
    const std::string csv = dir_.File("marked.csv");
    WriteFile(csv,
              "\xEF\xBB\xBF"
              "70,Behind a mark\r\n");
    prompts_.ExpectFile(csv);
    prompts_.Expect(platform::PromptAnswer::Ok);
    const int result = Run([&](CImportDialog& dialog) {
        Click(dialog, CImportDialog::kComma);
        dialog.PressButton(CImportDialog::kSetFile);
        EXPECT_EQ(Preview(dialog), (std::vector<std::string>{"70", "Behind a mark"}));
        EXPECT_EQ(dialog.GetDlgItemText(CImportDialog::kPosition), "Previewing record 1 of 1");
        CImportTable* table = dialog.Table();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->CellRect(0, table->CheckColumn()).center());
        Click(dialog, kIdOk);
    });
    EXPECT_EQ(result, kIdOk);
    std::vector<int32_t> numbers;
    for (uint32_t i = 1; i <= DefectCount(); ++i) {
        auto* defect = static_cast<CDefectRecord*>(demo_.Doc().Defects().RecordAt(i));
        if (defect->GetSummary() == "Behind a mark") numbers.push_back(defect->GetNumber());
    }
    EXPECT_EQ(numbers, std::vector<int32_t>{70});
}

// The heading line arranges the list only while it is ignored and read as a line of names: another
// delimiter or the box unticked give the list back as it was, and after a template was loaded the
// template's order stands.
TEST_F(ImportDialogTest, TheHeadingLineArrangesTheListWhileItIsIgnored) {
    const std::string csv = dir_.File("headed.csv");
    WriteFile(csv, "Summary,Status,type\r\nA,Open,Cosmetic\r\n");
    ImportSettings commaFirst;
    commaFirst.fieldDelimiter = ',';
    commaFirst.ignoreFirstRecord = true;
    const std::string itm = dir_.File("initial.itm");
    ASSERT_EQ(SaveImportTemplate(commaFirst, itm), kTemplateOk);
    const std::vector<std::string> initial = {"Defect Number", "Summary", "Description"};
    const std::vector<std::string> arranged = {"Summary", "", "Type"};
    prompts_.ExpectFile(csv).ExpectFile(itm);
    Run([&](CImportDialog& dialog) {
        Click(dialog, CImportDialog::kComma);
        dialog.PressButton(CImportDialog::kSetFile);
        struct Step {
            const char* what;
            int button;
            std::vector<std::string> names;
        };
        const std::vector<Step> steps = {
            {"a file set", 0, initial},
            {"the first line ignored", CImportDialog::kIgnoreFirst, arranged},
            {"tab: one value that names nothing", CImportDialog::kTab, initial},
            {"comma again", CImportDialog::kComma, arranged},
            {"quotes not handled", CImportDialog::kHandleQuotes, arranged},
            {"the first line a record again", CImportDialog::kIgnoreFirst, initial},
            {"ignored again", CImportDialog::kIgnoreFirst, arranged},
            {"a template loaded", CImportDialog::kLoadTemplate, initial},
            {"tab after the template", CImportDialog::kTab, initial},
            {"comma after the template", CImportDialog::kComma, initial},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            if (step.button == CImportDialog::kLoadTemplate) {
                dialog.PressButton(step.button);
            } else if (step.button != 0) {
                Click(dialog, step.button);
            }
            EXPECT_EQ(Names(dialog.Rows(), 0, 2), step.names);
        }
        dialog.PressButton(kIdCancel);
    });
}

// The end message of the import: scripts/run's sample with the choices its banner names adds its
// three defects; a file of another shape adds none, and the message says so and why. It counts
// as a person would: one and many, and the first record, ignored by the user's choice, among the
// lines read rather than among those that made no defect, and it says how many lines carried a
// number that was not read.
TEST_F(ImportDialogTest, TheEndMessageSaysWhatTheImportDidAndWhy) {
    const std::string sample = std::string(KORRIN_SOURCE_DIR) + "/resources/import-sample.csv";
    const std::string oneColumn = dir_.File("one-column.csv");
    WriteFile(oneColumn, "Bugs of the week\r\nPrinting drops the last page\r\nSearch ignores accents\r\n");
    const std::string oneDefect = dir_.File("one-defect.csv");
    WriteFile(oneDefect,
              "Summary,Found by,Type\r\nOne defect,Quinn Ortega,Cosmetic\r\n,,Cosmetic\r\n");
    // An export imported back without its numbers read: each line adds a defect, and the user
    // learns why.
    const std::string numbered = dir_.File("numbered.csv");
    WriteFile(numbered, "Defect Number,Summary\r\n1,Numbered once\r\n2,Numbered twice\r\n,Not numbered\r\n");
    struct Case {
        const char* what;
        std::string path;
        uint32_t added;
        platform::PromptIcon icon;
        std::string said;
    };
    const std::vector<Case> cases = {
        {"the sample", sample, 3, platform::PromptIcon::Information,
         "4 lines read, 1 ignored: 3 defects added, 0 updated, 0 people added."},
        {"one column", oneColumn, 0, platform::PromptIcon::Warning,
         "3 lines read, 1 ignored: 0 defects added, 0 updated, 0 people added.\nNo defect was added.\n"
         "2 lines made no defect: 2 with no Defect Number, Summary, Description, "
         "Reference, Version Found or Steps to Reproduce to import (check the delimiter and the fields' order)."},
        {"one defect", oneDefect, 1, platform::PromptIcon::Information,
         "3 lines read, 1 ignored: 1 defect added, 0 updated, 1 person added.\n"
         "1 line made no defect: 1 with no Defect Number, Summary, Description, "
         "Reference, Version Found or Steps to Reproduce to import (check the delimiter and the fields' order)."},
        {"numbers not read", numbered, 3, platform::PromptIcon::Information,
         "4 lines read, 1 ignored: 3 defects added, 0 updated, 0 people added.\n"
         "2 lines carried a Defect Number that was not read (tick Defect Number to read it)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GetImportSettings() = ImportSettings{};
        const uint32_t before = DefectCount();
        const size_t shownBefore = prompts_.Shown().size();
        prompts_.ExpectFile(c.path);
        prompts_.Expect(platform::PromptAnswer::Ok);
        const int result = Run([&](CImportDialog& dialog) {
            dialog.PressButton(CImportDialog::kSetFile);
            Click(dialog, CImportDialog::kComma);
            Click(dialog, CImportDialog::kIgnoreFirst);
            Click(dialog, kIdOk);
        });
        EXPECT_EQ(result, kIdOk);
        EXPECT_EQ(DefectCount(), before + c.added);
        ASSERT_EQ(prompts_.Shown().size(), shownBefore + 1);
        EXPECT_EQ(prompts_.Shown().back().text, c.said);
        EXPECT_EQ(prompts_.Shown().back().icon, c.icon);
    }
    // The sample's columns went to the fields its first line names.
    std::vector<std::string> types;
    for (uint32_t i = 1; i <= DefectCount(); ++i) {
        auto* defect = static_cast<CDefectRecord*>(demo_.Doc().Defects().RecordAt(i));
        if (defect->GetSummary() != "Printing drops the last page") continue;
        std::string type;
        defect->GetTypeName(type);
        types.push_back(type);
        const char* description = defect->GetReportedByEntry(1)->GetDescription().GetText();
        EXPECT_STREQ(description, "Three pages, two printed");
    }
    EXPECT_EQ(types, std::vector<std::string>{"Incorrect Functionality"});
}

class ExchangeTemplatesTest : public ImportDialogTest {};

TEST_F(ExchangeTemplatesTest, SaveWritesTheSettingsTheDialogShows) {
    const std::string path = dir_.File("default.itm");
    prompts_.ExpectFile(path);
    Run([&](CImportDialog& dialog) {
        dialog.PressButton(CImportDialog::kSaveTemplate);
        dialog.PressButton(kIdCancel);
    });
    const platform::FileDialog saved = prompts_.FileDialogs().back();
    EXPECT_EQ(saved.title, "Save Import Template");
    EXPECT_EQ(saved.defaultExtension, ".itm");
    EXPECT_EQ(saved.suggestedName, "Untitled");
    const std::string bytes = ReadFile(path);
    ASSERT_EQ(bytes.size(), 4423u);
    EXPECT_EQ(bytes.substr(0, 10), std::string("immp\0\2\0\0\0\x3A", 10));
    EXPECT_EQ(bytes.substr(4418), std::string("\x09\0\1\0\0", 5));
    EXPECT_EQ(bytes, SettingsBytes(ImportSettings{}, dir_));
}

TEST_F(ExchangeTemplatesTest, ATemplateRestoresOrderTicksAndOptions) {
    const std::string path = dir_.File("changed.itm");
    std::vector<FieldMapEntry> changedRows;
    prompts_.ExpectFile(path);
    Run([&](CImportDialog& dialog) {
        CImportTable* table = dialog.Table();
        QTest::mousePress(table->viewport(), Qt::LeftButton, {}, table->CellRect(2, table->FieldColumn()).center());
        QTest::mouseMove(table->viewport(), table->CellRect(5, table->FieldColumn()).center());
        QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, table->CellRect(5, table->FieldColumn()).center());
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->CellRect(3, table->CheckColumn()).center());
        Click(dialog, CImportDialog::kComma);
        Click(dialog, CImportDialog::kHandleQuotes);
        changedRows = dialog.Rows();
        dialog.PressButton(CImportDialog::kSaveTemplate);
        dialog.PressButton(kIdCancel);
    });
    ASSERT_EQ(changedRows[5].Name(), "Description");
    ASSERT_EQ(changedRows[3].enabled, 0);

    GetImportSettings() = ImportSettings{};
    prompts_.ExpectFile(path);
    Run([&](CImportDialog& dialog) {
        dialog.PressButton(CImportDialog::kLoadTemplate);
        EXPECT_EQ(dialog.Rows(), changedRows);
        EXPECT_TRUE(dialog.GetDlgItem<QRadioButton>(CImportDialog::kComma)->isChecked());
        EXPECT_FALSE(dialog.GetDlgItem<QCheckBox>(CImportDialog::kHandleQuotes)->isChecked());
        dialog.PressButton(kIdCancel);
    });
    EXPECT_EQ(GetImportSettings().fieldDelimiter, ',');
    EXPECT_FALSE(GetImportSettings().handleQuotes);

    // Version 1 ends after the rows: the delimiter and the two flags stay as they are.
    std::string version1 = ReadFile(path);
    version1[5] = 1;
    version1.resize(version1.size() - 5);
    WriteFile(path, version1);
    GetImportSettings() = ImportSettings{};
    GetImportSettings().mapVerticalTab = true;
    prompts_.ExpectFile(path);
    Run([&](CImportDialog& dialog) {
        dialog.PressButton(CImportDialog::kLoadTemplate);
        EXPECT_EQ(dialog.Rows(), changedRows);
        EXPECT_TRUE(dialog.GetDlgItem<QRadioButton>(CImportDialog::kTab)->isChecked());
        EXPECT_TRUE(dialog.GetDlgItem<QCheckBox>(CImportDialog::kHandleQuotes)->isChecked());
        EXPECT_TRUE(dialog.GetDlgItem<QCheckBox>(CImportDialog::kMapVerticalTab)->isChecked());
        dialog.PressButton(kIdCancel);
    });
}

TEST_F(ExchangeTemplatesTest, AFailedLoadChangesNothing) {
    const std::string good = SettingsBytes(ImportSettings{}, dir_);
    std::string badMagic = good;
    badMagic[0] = 'x';
    std::string rows59 = good;
    rows59[9] = 59;
    const std::string cutInRow10 = good.substr(0, 10 + 76 * 9 + 30);
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"bad magic", badMagic, "The file you selected does not contain in import template."},
        {"59 rows", rows59, "An error occured while loading your import template."},
        {"cut inside row 10", cutInRow10, "An error occured while loading your import template."},
    };
    // Settings that differ from a fresh run's, so that a partial load would show.
    ImportSettings changed;
    std::swap(changed.map[1], changed.map[7]);
    changed.fieldDelimiter = ',';
    changed.ignoreFirstRecord = true;
    GetImportSettings() = changed;
    const std::string before = SettingsBytes(changed, dir_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir_.File("bad.itm");
        WriteFile(path, c.bytes);
        prompts_.ExpectFile(path).Expect(platform::PromptAnswer::Ok);
        Run([&](CImportDialog& dialog) {
            const std::vector<FieldMapEntry> rows = dialog.Rows();
            dialog.PressButton(CImportDialog::kLoadTemplate);
            EXPECT_EQ(prompts_.Shown().back().text, c.message);
            EXPECT_EQ(dialog.Rows(), rows);
            dialog.PressButton(kIdCancel);
        });
        EXPECT_EQ(SettingsBytes(GetImportSettings(), dir_), before);
    }
}

}  // namespace

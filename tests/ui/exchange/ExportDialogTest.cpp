// The Export dialog over a copy of the demo project: the table and its fields as each caller
// opens it, "Export selected records only" following the table shown, the export templates
// written and read through the dialog, and the export itself.
#include <fstream>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/exchange/ExportDialog.h"
#include "ui/exchange/FieldMapTable.h"
#include "exchange/text/FieldMapEntry.h"
#include "records/defects/DefectTable.h"
#include "platform/ModalDialog.h"
#include "support/ScriptedPromptService.h"
#include "ui/records/DemoDocument.h"

namespace {

void SaveScreenshot(QWidget& widget, const char* name) {
    std::filesystem::create_directories(KORRIN_SCREENSHOTS);
    EXPECT_TRUE(widget.grab().save(QString(KORRIN_SCREENSHOTS) + "/" + name));
}

using platform::kIdCancel;
using platform::kIdOk;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The user table's export with "Name" and "e-mail Address" ticked, headings on, tab-delimited.
constexpr char kUsersGolden[] =
    "Name\te-mail Address\r\n"
    "alice\talice@demo.example\r\n"
    "bob\tbob@demo.example\r\n"
    "demo\t\r\n"
    "Reyes, Carla\tcarla@harbour.example\r\n";

// Reduces rows to their names, for checks that are about order and not about ticks.
std::vector<std::string> Names(const std::vector<FieldMapEntry>& rows) {
    std::vector<std::string> names;
    for (const FieldMapEntry& row : rows) names.emplace_back(row.Name());
    return names;
}

// Run opens a dialog over the demo project and hands it to the test's script; answers to file
// dialogs and messages are queued in prompts_ beforehand. The helpers work the widgets with real
// key and mouse events, so the dialog's own handlers do the work.
class ExportDialogTest : public testing::Test {
protected:
    ExportDialogTest() : installed_(prompts_) {}

    // Runs a new dialog over the demo with records of tableCode; script works it open.
    int Run(const std::vector<CRecord*>* records, uint32_t tableCode, std::function<void(CExportDialog&)> script) {
        // A null records pointer stands for opening from the project's command, where no list is
        // involved. With records, tableCode names the table they belong to.
        CExportDialog dialog(demo_.Doc());
        dialog.SetRecords(records, tableCode);
        prompts_.OnModal([&dialog, script](platform::ModalDialog&) {
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            script(dialog);
        });
        const int result = dialog.DoModal();
        // The dialog ends with this call, so its rows are copied out for tests that check them
        // afterwards. The next Run overwrites them.
        rowsAfter_ = dialog.Settings().rows;
        return result;
    }

    static QCheckBox* SelectedOnly(CExportDialog& dialog) {
        return dialog.GetDlgItem<QCheckBox>(CExportDialog::kSelectedOnly);
    }
    static QComboBox* Tables(CExportDialog& dialog) { return dialog.GetDlgItem<QComboBox>(CExportDialog::kTableChoice); }
    // Chooses the combo's item as the keyboard does, one step at a time.
    static void ChooseTable(CExportDialog& dialog, int index) {
        // The combo passes through each table on the way, so the dialog handles every step as a
        // change of table. The index must be that of an existing item, or the loops below would
        // not end.
        QComboBox* combo = Tables(dialog);
        combo->setFocus();
        while (combo->currentIndex() < index) QTest::keyClick(combo, Qt::Key_Down);
        while (combo->currentIndex() > index) QTest::keyClick(combo, Qt::Key_Up);
    }
    // A click toggles the row, so the result depends on whether it was ticked before.
    static void ClickCheck(CExportDialog& dialog, int row) {
        CExportTable* table = dialog.Table();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->CellRect(row, table->CheckColumn()).center());
    }
    // Records are numbered from 1, so count must not exceed the number of defects in the table.
    std::vector<CRecord*> FirstDefects(uint32_t count) {
        std::vector<CRecord*> records;
        for (uint32_t i = 1; i <= count; ++i) records.push_back(demo_.Doc().Defects().RecordAt(i));
        return records;
    }

    TempDir dir_;
    DemoDocument demo_{dir_};
    ScriptedPromptService prompts_;
    // Declared after prompts_, which it is built from, so it is also destroyed first.
    ScopedPromptService installed_;
    std::vector<FieldMapEntry> rowsAfter_;
};

// The option depends on whether the table shown is the one the records came from, not just on
// whether there are records.
TEST_F(ExportDialogTest, TheOptionFollowsTheListsOwnTable) {
    // From the project's command: no records.
    Run(nullptr, FourCharCode("dfct"), [](CExportDialog& dialog) {
        EXPECT_EQ(Tables(dialog)->currentText().toStdString(), "Defect");
        // Without rows the loop below would check nothing and still pass.
        ASSERT_FALSE(dialog.Settings().rows.empty());
        for (const FieldMapEntry& row : dialog.Settings().rows) EXPECT_EQ(row.enabled, 1) << row.Name();
        EXPECT_FALSE(SelectedOnly(dialog)->isChecked());
        EXPECT_FALSE(SelectedOnly(dialog)->isEnabled());
        dialog.PressButton(kIdCancel);
    });

    const std::vector<CRecord*> three = FirstDefects(3);
    Run(&three, FourCharCode("dfct"), [](CExportDialog& dialog) {
        struct Step {
            int table;
            const char* shown;
            bool option;
        };
        // A step of -1 checks the dialog as it opened. Each return to Defect must bring the option
        // back ticked, not merely enabled.
        for (const Step& step : {Step{-1, "Defect", true}, Step{1, "User", false}, Step{0, "Defect", true},
                                 Step{6, "Workbook", false}, Step{0, "Defect", true}}) {
            SCOPED_TRACE(step.shown);
            if (step.table >= 0) ChooseTable(dialog, step.table);
            EXPECT_EQ(Tables(dialog)->currentText().toStdString(), step.shown);
            // The combo lists the tables in the order of TableCodes(), so the same index serves
            // both.
            EXPECT_EQ(dialog.Settings().tableCode, CExportDialog::TableCodes()[Tables(dialog)->currentIndex()]);
            EXPECT_EQ(SelectedOnly(dialog)->isChecked(), step.option);
            EXPECT_EQ(SelectedOnly(dialog)->isEnabled(), step.option);
        }
        dialog.PressButton(kIdCancel);
    });
}

// A template is saved from one dialog, checked byte by byte, and then loaded into another dialog
// that shows a different table.
TEST_F(ExportDialogTest, ATemplateSavedForUsersLoadsWithItsTableAndOrder) {
    const std::string path = dir_.File("users.etm");
    std::vector<std::string> savedOrder;
    prompts_.ExpectFile(path);
    Run(nullptr, FourCharCode("dfct"), [&](CExportDialog& dialog) {
        ChooseTable(dialog, 1);
        CExportTable* table = dialog.Table();
        // The second field dragged below the fourth, the first unticked.
        QTest::mousePress(table->viewport(), Qt::LeftButton, {}, table->CellRect(1, 1).center());
        QTest::mouseMove(table->viewport(), table->CellRect(3, 1).center());
        QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, table->CellRect(3, 1).center());
        ClickCheck(dialog, 0);
        savedOrder = Names(dialog.Settings().rows);
        // The list began as Name, Group, Phone 1, Phone 2. Row 1 dropped on row 3 moves both phone
        // fields up and puts Group fourth.
        EXPECT_EQ(std::vector<std::string>(savedOrder.begin(), savedOrder.begin() + 4),
                  (std::vector<std::string>{"Name", "Phone 1", "Phone 2", "Group"}));
        // The template is written at once, so cancelling the dialog afterwards does not undo it.
        dialog.PressButton(CExportDialog::kSaveTemplate);
        dialog.PressButton(kIdCancel);
    });
    // Copied because the second Run below replaces rowsAfter_.
    const std::vector<FieldMapEntry> userRows = rowsAfter_;
    ASSERT_GT(userRows.size(), 4u);
    EXPECT_EQ(userRows[0].enabled, 0);

    // The file: magic, version 2, headings, CR, tab, "user", the count, the rows, convert 0.
    const std::string bytes = ReadFile(path);
    const uint32_t n = static_cast<uint32_t>(userRows.size());
    // The length is given because the text holds zero bytes, which would otherwise end it early.
    // The count follows as four bytes, highest first, which makes a head of 18 bytes.
    const std::string head = std::string("exmp\0\2\0\1\r\tuser", 14) +
                             std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    // A head of 18 bytes, 76 for each row and 2 at the end: 5 rows would make 400.
    ASSERT_EQ(bytes.size(), 18 + 76 * n + 2);
    EXPECT_EQ(bytes.substr(0, 18), head);
    // Each row begins with the table code lowest byte first, so "user" reads backwards here,
    // unlike in the head.
    for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(bytes.substr(18 + 76 * i, 4), "resu") << i;
    EXPECT_EQ(bytes.substr(18 + 76 * n), std::string("\0\0", 2));

    // Loaded from a defect list with records: the template's table, rows and order; the records
    // are a defect list's, so the option is off.
    const std::vector<CRecord*> three = FirstDefects(3);
    prompts_.ExpectFile(path);
    Run(&three, FourCharCode("dfct"), [&](CExportDialog& dialog) {
        EXPECT_TRUE(SelectedOnly(dialog)->isChecked());
        dialog.PressButton(CExportDialog::kLoadTemplate);
        EXPECT_EQ(Tables(dialog)->currentText().toStdString(), "User");
        EXPECT_EQ(Names(dialog.Settings().rows), savedOrder);
        // Compares whole rows, so the tick removed from the first field must come back as well as
        // the order.
        EXPECT_EQ(dialog.Settings().rows, userRows);
        EXPECT_EQ(dialog.Table()->GetItemCount(), static_cast<int>(userRows.size()));
        EXPECT_FALSE(SelectedOnly(dialog)->isChecked());
        EXPECT_FALSE(SelectedOnly(dialog)->isEnabled());
        dialog.PressButton(kIdCancel);
    });
}

// Each file fails at a different check. The rows and the table shown must be the same after the
// failed load as before it.
TEST_F(ExportDialogTest, BadTemplatesAreRefusedAndChangeNothing) {
    const std::string notOne = dir_.File("not.etm");
    WriteFile(notOne, "immp and more bytes than a head");
    // Row counts no file of this length could hold, and one above the limit.
    std::string huge = std::string("exmp\0\2\0\1\r\tuser\x10\0\0\0", 18);
    // The head claims 0x10000000 rows, over 268 million, while 100 bytes have room for one.
    huge.resize(100, 'x');
    const std::string hugePath = dir_.File("huge.etm");
    WriteFile(hugePath, huge);
    std::string over = std::string("exmp\0\2\0\1\r\tuser\0\0\x04\x01", 18);
    // 0x0401 is 1025 rows, and the file is given exactly the 77920 bytes they need. Its length is
    // therefore right, and only the limit on rows can refuse it.
    over.resize(18 + 76 * 1025 + 2, '\0');
    const std::string overPath = dir_.File("over.etm");
    WriteFile(overPath, over);

    struct Case {
        std::string path;
        const char* message;
    };
    const std::vector<Case> cases = {
        {notOne, "The file you selected does not contain in export template."},
        {hugePath, "An error occured while loading your export template."},
        {overPath, "An error occured while loading your export template."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The file is chosen first, then the message about it is closed.
        prompts_.ExpectFile(c.path).Expect(platform::PromptAnswer::Ok);
        Run(nullptr, FourCharCode("dfct"), [&](CExportDialog& dialog) {
            const std::vector<FieldMapEntry> before = dialog.Settings().rows;
            dialog.PressButton(CExportDialog::kLoadTemplate);
            EXPECT_EQ(prompts_.Shown().back().text, c.message);
            EXPECT_EQ(dialog.Settings().rows, before);
            EXPECT_EQ(Tables(dialog)->currentText().toStdString(), "Defect");
            dialog.PressButton(kIdCancel);
        });
    }
}

TEST_F(ExportDialogTest, ExportNeedsAFieldAndAFileThenWritesIt) {
    const std::string path = dir_.File("users.txt");
    // Answers in the order they are used: OK to the message about no fields, an empty path for the
    // cancelled file dialog, then the real path.
    prompts_.Expect(platform::PromptAnswer::Ok).ExpectFile("").ExpectFile(path);
    const int result = Run(nullptr, FourCharCode("user"), [&](CExportDialog& dialog) {
        EXPECT_EQ(Tables(dialog)->currentText().toStdString(), "User");
        SaveScreenshot(dialog, "exchange-export.png");
        dialog.PressButton(CExportDialog::kCheckNone);
        dialog.PressButton(kIdOk);
        EXPECT_EQ(prompts_.Shown().back().text, "You have not selected any fields to export.");
        EXPECT_FALSE(dialog.IsEnded());

        // Two fields ticked by their check boxes; the export file dialog cancelled first.
        const std::vector<FieldMapEntry>& rows = dialog.Settings().rows;
        for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
            // All rows were unticked by Check None, so one click on each of these two ticks it.
            if (rows[row].Name() == "Name" || rows[row].Name() == "e-mail Address") ClickCheck(dialog, row);
        }
        dialog.PressButton(kIdOk);
        // Cancelling the file dialog returns to the Export dialog with its ticks kept, so the next
        // OK can go on from there.
        EXPECT_FALSE(dialog.IsEnded());
        EXPECT_EQ(prompts_.FileDialogs().back().title, "Export File");
        dialog.PressButton(kIdOk);
        EXPECT_TRUE(dialog.IsEnded());
    });
    EXPECT_EQ(result, kIdOk);
    const std::vector<platform::FileDialog> files = prompts_.FileDialogs();
    // OK was pressed three times but only two file dialogs opened: the press without fields
    // stopped before asking for a file.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1].kind, platform::FileDialogKind::Save);
    EXPECT_EQ(files[1].defaultExtension, ".txt");
    EXPECT_EQ(files[1].suggestedName, "Untitled");
    EXPECT_TRUE(files[1].warnOverwrite);
    // The whole file is compared, so the headings, the row order, the tabs and the CR LF line ends
    // all count.
    EXPECT_EQ(ReadFile(path), kUsersGolden);
}

}  // namespace

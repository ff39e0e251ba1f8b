// The Customize Fennick dialog over synthetic reporter programs and a copy of the demo project:
// finding the block, unique names on Add and Edit, the grip drag, the project's names, and what
// Update writes, refuses or leaves alone.
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QTest>

#include <gtest/gtest.h>

#include "core/RecordTable.h"
#include "core/store/FileFormat.h"
#include "platform/ModalDialog.h"
#include "support/ScriptedPromptService.h"
#include "tools/demo/FennickFileWriter.h"
#include "ui/exchange/CustomizeFennickDialog.h"
#include "ui/framework/DraggableStringTable.h"
#include "ui/framework/ListItemDialog.h"
#include "ui/records/DemoDocument.h"

namespace {

using platform::kIdCancel;
using platform::kIdOk;
using platform::ModalDialog;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

void SaveScreenshot(QWidget& widget, const char* name) {
    std::filesystem::create_directories(KORRIN_SCREENSHOTS);
    EXPECT_TRUE(widget.grab().save(QString(KORRIN_SCREENSHOTS) + "/" + name));
}

// Each test puts a program file into the temporary directory, queues the answers it expects from
// message boxes and file dialogs, and hands Run a script that works the open dialog. Answers are
// queued before the press that needs them, because prompts are answered while that press is still
// being handled.
class CustomizeReporterTest : public testing::Test {
protected:
    CustomizeReporterTest() : installed_(prompts_) {}

    // A program whose block holds no list data (version 0): every list its default names.
    std::string DefaultsProgram() {
        // The block takes 4096 bytes from offset 2000, so bytes 2000 to 6095 are the block and the
        // rest is filler. The tests below rely on these two numbers when they cut the file apart.
        const std::string path = dir_.File("fennick.exe");
        WriteFile(path, FennickProgramBytes(FennickFileWriter("F*N*", 0).Data(), 4096, 2000, 500));
        return path;
    }

    // The script runs inside DoModal, after Set File has already taken the program, so it starts
    // with the outcome of that choice on screen. Anything Set File itself prompts for must
    // therefore be queued before Run is called.
    int Run(const std::string& program, std::function<void(CCustomizeFennickDialog&)> script) {
        CCustomizeFennickDialog dialog;
        dialog.SetProject(demo_.Doc());
        prompts_.ExpectFile(program);
        prompts_.OnModal([&dialog, script](ModalDialog&) {
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            // Nothing can be updated before a program is chosen, so OK has to start disabled.
            EXPECT_FALSE(dialog.GetDlgItem(kIdOk)->isEnabled());
            dialog.PressButton(CCustomizeFennickDialog::kSetFile);
            script(dialog);
        });
        return dialog.DoModal();
    }
    // The name the next Add or Edit dialog is given, confirmed.
    void NextNameIs(const std::string& name) {
        // The handler runs after this method has returned, when Add or Edit opens its dialog, so
        // it holds its own copy of the name. It serves the next modal dialog, hence one call for
        // each press of Add or Edit.
        prompts_.OnModal([this, name](ModalDialog& dialog) {
            // The title is noted before the name is judged, so refused attempts appear in the list
            // too.
            itemTitles_.push_back(dialog.Title());
            dialog.SetFieldText(CListItemDialog::kIdName, name);
            dialog.PressButton(kIdOk);
        });
    }
    std::vector<std::string> PickList(uint32_t code) {
        std::vector<std::string> names;
        CRecordTable* table = demo_.Doc().GetTable(code);
        // Records are numbered from 1, so the last one is Count() itself. A project without the
        // table skips the loop and gives an empty list.
        for (uint32_t i = 1; table != nullptr && i <= table->Count(); ++i) {
            std::string name;
            table->RecordAt(i)->GetName(name);
            names.push_back(name);
        }
        return names;
    }

    TempDir dir_;
    DemoDocument demo_{dir_};
    ScriptedPromptService prompts_;
    // Declared after prompts_, which it is built from, and so destroyed before it. In the same way
    // demo_ follows the directory it is built with.
    ScopedPromptService installed_;
    std::vector<std::string> itemTitles_;
};

// Names are compared without regard to case or surrounding blanks, and an edited row is not
// compared with itself. Refusals must leave the list as it was.
TEST_F(CustomizeReporterTest, AddAndEditRefuseANameTheListHolds) {
    const std::vector<std::string> types = DefaultFennickNames(kFennickType);
    Run(DefaultsProgram(), [&](CCustomizeFennickDialog& dialog) {
        ASSERT_TRUE(dialog.Block());
        EXPECT_EQ(dialog.Names(kFennickType), types);
        EXPECT_TRUE(dialog.GetDlgItem(CCustomizeFennickDialog::kEdit)->isEnabled());
        EXPECT_EQ(dialog.GetDlgItemText(CCustomizeFennickDialog::kAllowCustom), "User can enter custom types");
        EXPECT_EQ(dialog.GetDlgItemText(CCustomizeFennickDialog::kTitle), "Fennick");

        // The list already holds this name with a capital C. The item dialog is confirmed first
        // and the refusal is shown after it, so the answers are queued in that order.
        NextNameIs("cosmetic");
        prompts_.Expect(platform::PromptAnswer::Ok);
        dialog.PressButton(CCustomizeFennickDialog::kAdd);
        EXPECT_EQ(prompts_.Shown().back().text, "An item with that name already exists, please enter a unique name.");

        // Row 0 holds another name, so taking the one from row 3 is a clash even with blanks
        // around it.
        dialog.NameTable()->SelectItem(0);
        NextNameIs(" Cosmetic ");
        prompts_.Expect(platform::PromptAnswer::Ok);
        dialog.PressButton(CCustomizeFennickDialog::kEdit);
        EXPECT_EQ(prompts_.Shown().back().text, "An item with that name already exists, please enter a unique name.");
        EXPECT_EQ(dialog.Names(kFennickType), types);

        // A row's own name, cased anew, and a new one, trimmed.
        NextNameIs("COSMETIC");
        // Row 0 was selected for the refused edit. It is deselected first so that Edit acts on row
        // 3.
        dialog.NameTable()->SelectItem(0, false);
        dialog.NameTable()->SelectItem(3);
        dialog.PressButton(CCustomizeFennickDialog::kEdit);
        NextNameIs("  Hang  ");
        dialog.PressButton(CCustomizeFennickDialog::kAdd);
        std::vector<std::string> expected = types;
        expected[3] = "COSMETIC";
        expected.push_back("Hang");
        EXPECT_EQ(dialog.Names(kFennickType), expected);
        // Four attempts give four titles: the refused Add and Edit, then the accepted Edit and
        // Add.
        EXPECT_EQ(itemTitles_, (std::vector<std::string>{"Add Type", "Edit Type", "Edit Type", "Add Type"}));
        dialog.PressButton(kIdCancel);
    });
}

TEST_F(CustomizeReporterTest, TheGripDragAndTheProjectsNames) {
    Run(DefaultsProgram(), [&](CCustomizeFennickDialog& dialog) {
        const std::vector<std::string> before = dialog.Names(kFennickType);
        // Fatal on purpose, since the check after the drag indexes up to before[4].
        ASSERT_EQ(before.size(), 5u);
        CDraggableStringTable* table = dialog.NameTable();
        // A point 4 pixels from the left edge, at the row's middle height. The row's rectangle is
        // in viewport coordinates, which is why the mouse events go to the viewport and not to the
        // table.
        const auto grip = [&](int row) {
            const QRect rect = table->visualItemRect(table->topLevelItem(row));
            return QPoint(4, rect.center().y());
        };
        QTest::mousePress(table->viewport(), Qt::LeftButton, {}, grip(0));
        QTest::mouseMove(table->viewport(), grip(3));
        QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, grip(3));
        // Row 0 dropped on row 3 takes that place and the rows between move up: 0 1 2 3 4 becomes
        // 1 2 3 0 4.
        EXPECT_EQ(dialog.Names(kFennickType),
                  (std::vector<std::string>{before[1], before[2], before[3], before[0], before[4]}));
        SaveScreenshot(dialog, "exchange-customize-fennick.png");

        dialog.PressButton(CCustomizeFennickDialog::kUseProjectNames);
        const struct {
            int list;
            const char* code;
        } filled[] = {{kFennickType, "type"}, {kFennickSeverity, "sevr"}, {kFennickProduct, "prod"},
                      {kFennickReproducible, "rpro"}, {kFennickComponent, "comp"}};
        for (const auto& f : filled) {
            // Packs the four letters with the first in the highest byte, so "type" gives
            // 0x74797065.
            const uint32_t code = uint32_t(f.code[0]) << 24 | uint32_t(f.code[1]) << 16 | uint32_t(f.code[2]) << 8 |
                                  uint32_t(f.code[3]);
            // Equality with the whole pick list also shows that the names are replaced, not added
            // to those already there.
            EXPECT_EQ(dialog.Names(f.list), PickList(code)) << f.code;
        }
        // PickList also returns an empty list for a missing table, so two empty lists would
        // compare equal above. This makes sure that at least the types were really filled.
        EXPECT_FALSE(PickList(FourCharCode("type")).empty());
        EXPECT_TRUE(dialog.Names(kFennickVersion).empty());
        dialog.PressButton(kIdCancel);
    });
}

// All three runs use the same file. The first two must leave it byte for byte as it was, which
// also keeps original valid as the base for the third.
TEST_F(CustomizeReporterTest, UpdateWritesTheBlockOnlyWhenConfirmedAndWhenItFits) {
    const std::string program = DefaultsProgram();
    const std::string original = ReadFile(program);

    // Cancel at the question: the dialog closes, the file stays.
    prompts_.Expect(platform::PromptAnswer::Cancel);
    Run(program, [&](CCustomizeFennickDialog& dialog) {
        dialog.PressButton(kIdOk);
        EXPECT_TRUE(dialog.IsEnded());
    });
    EXPECT_EQ(ReadFile(program), original);

    // A title longer than a block text can hold: refused, the dialog stays open.
    prompts_.Expect(platform::PromptAnswer::Ok);
    Run(program, [&](CCustomizeFennickDialog& dialog) {
        dialog.SetDlgItemText(CCustomizeFennickDialog::kTitle, std::string(256, 't'));
        dialog.PressButton(kIdOk);
        EXPECT_EQ(prompts_.Shown().back().text,
                  "The settings do not fit into the Fennick application. Remove some names or shorten the texts.");
        EXPECT_FALSE(dialog.IsEnded());
        dialog.PressButton(kIdCancel);
    });
    EXPECT_EQ(ReadFile(program), original);

    // Confirmed: the block holds what the dialog showed, three-line instructions included.
    FennickSettings shown;
    prompts_.Expect(platform::PromptAnswer::Ok);
    Run(program, [&](CCustomizeFennickDialog& dialog) {
        dialog.SetDlgItemText(CCustomizeFennickDialog::kInstructions, "One\r\nTwo\r\nThree");
        dialog.SetDlgItemText(CCustomizeFennickDialog::kPrefix, "CD");
        auto* allow = dialog.GetDlgItem<QCheckBox>(CCustomizeFennickDialog::kAllowCustom);
        QTest::mouseClick(allow, Qt::LeftButton, {}, QPoint(6, allow->height() / 2));
        // Taken before OK is pressed, while the dialog is still open, to be compared with what is
        // read back from the file.
        shown = dialog.CurrentSettings();
        dialog.PressButton(kIdOk);
        EXPECT_TRUE(dialog.IsEnded());
    });
    // rfind with position 0 can match only at the start, so this asks whether the text begins with
    // these words.
    EXPECT_EQ(prompts_.Shown().back().text.rfind("Korrin Web will now copy your settings", 0), 0u);
    // The line breaks of the edit field, CR LF, are kept in the settings as a single CR.
    EXPECT_EQ(shown.instructions, "One\rTwo\rThree");
    EXPECT_EQ(shown.allowCustom[kFennickType], 0);
    const std::string after = ReadFile(program);
    // The block is overwritten in place, so the file keeps its length. The check is fatal because
    // the cuts below need a file of at least 6096 bytes.
    ASSERT_EQ(after.size(), original.size());
    // Only bytes 2000 to 6095 may differ; what lies before and behind the block must be untouched.
    EXPECT_EQ(after.substr(0, 2000), original.substr(0, 2000));
    EXPECT_EQ(after.substr(2000 + 4096), original.substr(2000 + 4096));
    FennickSettings written;
    ASSERT_TRUE(ReadSettingsBlock(program, FennickBlockLocation{2000, 4096}, written));
    EXPECT_EQ(written, shown);
}

// An empty list is not the same as no block: here the block is found and the dialog is usable,
// while in the last test nothing can be edited.
TEST_F(CustomizeReporterTest, ABlockWithAnEmptyTypeListStillTakesNamesAndTexts) {
    const std::string path = dir_.File("sample.exe");
    ASSERT_TRUE(WriteFennickProgramSample(path));
    Run(path, [&](CCustomizeFennickDialog& dialog) {
        ASSERT_TRUE(dialog.Block());
        EXPECT_TRUE(dialog.Names(kFennickType).empty());
        for (const int id : {CCustomizeFennickDialog::kAdd, CCustomizeFennickDialog::kLists, CCustomizeFennickDialog::kTitle,
                             CCustomizeFennickDialog::kPrefix, CCustomizeFennickDialog::kInstructions, kIdOk}) {
            EXPECT_TRUE(dialog.GetDlgItem(id)->isEnabled()) << id;
        }
        // Edit and Delete need a row to work on, and this list has none.
        EXPECT_FALSE(dialog.GetDlgItem(CCustomizeFennickDialog::kEdit)->isEnabled());
        EXPECT_FALSE(dialog.GetDlgItem(CCustomizeFennickDialog::kDelete)->isEnabled());
        NextNameIs("Crash");
        dialog.PressButton(CCustomizeFennickDialog::kAdd);
        EXPECT_EQ(dialog.Names(kFennickType), std::vector<std::string>{"Crash"});
        dialog.PressButton(kIdCancel);
    });
}

TEST_F(CustomizeReporterTest, AProgramChangedSinceSetFileIsNotWrittenAndSaysSo) {
    const std::string program = DefaultsProgram();
    std::string changed = ReadFile(program);
    // Offsets 6092 to 6095 are the last four bytes of the block. Four bytes replace four, so the
    // file keeps its length and only its content differs.
    changed.replace(2000 + 4092, 4, "XXXX");
    // The first OK confirms the question about copying the settings, the second closes the message
    // that the write failed.
    prompts_.Expect(platform::PromptAnswer::Ok).Expect(platform::PromptAnswer::Ok);
    Run(program, [&](CCustomizeFennickDialog& dialog) {
        ASSERT_TRUE(dialog.Block());
        // The change comes after Set File has found the block and before Update, which is the
        // moment the test is about.
        WriteFile(program, changed);
        dialog.PressButton(kIdOk);
        EXPECT_EQ(prompts_.Shown().back().text, "The settings could not be written to the Fennick application.");
    });
    EXPECT_EQ(ReadFile(program), changed);
}

TEST_F(CustomizeReporterTest, AProgramWithoutABlockIsRefused) {
    const std::string path = dir_.File("other.exe");
    WriteFile(path, FennickProgramFiller(10000));
    // The refusal appears during Set File, before the script begins, so its answer must already be
    // queued here.
    prompts_.Expect(platform::PromptAnswer::Ok);
    Run(path, [&](CCustomizeFennickDialog& dialog) {
        EXPECT_EQ(prompts_.Shown().back().text, "The executable you selected is not a Fennick application.");
        EXPECT_FALSE(dialog.Block());
        EXPECT_FALSE(dialog.GetDlgItem(kIdOk)->isEnabled());
        EXPECT_FALSE(dialog.GetDlgItem(CCustomizeFennickDialog::kAdd)->isEnabled());
        dialog.PressButton(kIdCancel);
    });
    const platform::FileDialog chosen = prompts_.FileDialogs().back();
    EXPECT_EQ(chosen.title, "Open Fennick Application");
    // Fatal because the next line reads the first filter.
    ASSERT_EQ(chosen.filters.size(), 2u);
    EXPECT_EQ(chosen.filters[0].pattern, "*.exe");
}

}  // namespace

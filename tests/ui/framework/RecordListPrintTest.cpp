/*
 * Runs the list window's print and export commands with scripted answers and checks what they
 * produce: text taken back out of a PDF, a preview's title, report files on disk, message boxes
 * and the requests collected in mail.exports. Answers are queued before OnCmdMsg is called,
 * because the command opens its dialogs while that call runs; results are read once it has
 * returned. The fixture supplies the frame, and SelectTwo and ScriptOptions vary which rows are
 * selected and which buttons are pressed.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/File.h"
#include "platform/ModalDialog.h"
#include "ui/framework/lists/PrintOptionsDialog.h"
#include "support/ToolRun.h"
#include "support/qt/PdfPrinterService.h"
#include "fakes/FakeKeyState.h"
#include "ui/framework/ListWindowFixture.h"

namespace {

// Moves on by one character after a hit, not by the length of part, so overlapping matches count
// too: "aa" is found twice in "aaa".
size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The test configuration list shown, its first and third rows selected.
class RecordListFramePrintTest : public ListWindowFixture {
protected:
    void SetUp() override {
        ListWindowFixture::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the list would be opened on a half-built fixture.
        if (HasFatalFailure()) return;
        frame = ShowConfigs();
        ASSERT_NE(frame, nullptr);
    }
    void SelectTwo() {
        frame->ListView()->SetRowSelected(1, true);
        frame->ListView()->SetRowSelected(3, true);
    }
    // The Print Options dialog run as the user would: the choice and selected-only boxes set,
    // then the button pressed.
    void ScriptOptions(int choice, bool selectedOnly, int button) {
        // Captures by value, since the handler runs when the command opens the dialog, after
        // ScriptOptions has returned.
        prompts.OnModal([=](platform::ModalDialog& dialog) {
            EXPECT_TRUE(dialog.PressButton(choice));
            if (selectedOnly) {
                EXPECT_TRUE(dialog.PressButton(CPrintOptionsDialog::kIdSelectedOnly));
            }
            EXPECT_TRUE(dialog.PressButton(button));
        });
    }

    // Set by SetUp, whose ASSERT keeps a test body from running with a null frame.
    CSystemListFrame* frame = nullptr;
};

TEST_F(RecordListFramePrintTest, AListPrintsItsHeadingsAndNamesAndPreviewIsTitledAfterTheList) {
    const std::string pdf = folder_.File("list.pdf");
    PdfPrinterService printer(pdf);
    Services().printer = &printer;
    printer.Answer({});
    ScriptOptions(CPrintOptionsDialog::kIdAsList, false, platform::kIdOk);
    frame->OnCmdMsg(CRecordListFrame::kPrintCommand, nullptr);
    // The final "-" makes pdftotext write to standard output, which arrives in text.out.
    const RunResult text = Shell("pdftotext -layout " + Quote(pdf) + " -", folder_.File("err"));
    ASSERT_EQ(text.status, 0) << text.err;
    // Words without "fi" or "ffi", which the PDF's font sets as ligatures.
    for (const char* word : {"Name", "Brand", "Model", "desktop", "Build server",
                             "Travel laptop", "ThinkPad T480", "Test Con"}) {
        EXPECT_NE(text.out.find(word), std::string::npos) << word;
    }

    ScriptOptions(CPrintOptionsDialog::kIdAsList, false, CPrintOptionsDialog::kIdPreview);
    frame->OnCmdMsg(CRecordListFrame::kPrintCommand, nullptr);
    // Exactly one preview also shows that the earlier OK run made none. The ASSERT protects the
    // index below.
    ASSERT_EQ(preview.previews.size(), 1u);
    EXPECT_EQ(preview.previews[0].title, "Print Preview [Test Configs]");
    EXPECT_TRUE(preview.previews[0].ownsView);
    Services().printer = nullptr;
}

TEST_F(RecordListFramePrintTest, ATemplateReportWritesOneExpandedTemplateARowOrASelectedRow) {
    const std::string templatePath = folder_.File("report.rpt");
    WriteFileBytes(templatePath, {'%', 'D', 'N', 'U', 'M', '%', ' ', 'x', '\r'});
    struct Case {
        bool selectedOnly;
        size_t lines;
    };
    // The unselected case has to come first, because the rows SelectTwo selects stay selected.
    // With three rows in the list, the cases give three lines and then two.
    for (const Case c : {Case{false, 3}, Case{true, 2}}) {
        if (c.selectedOnly) SelectTwo();
        const std::string output = folder_.File(c.selectedOnly ? "two.txt" : "all.txt");
        ScriptOptions(CPrintOptionsDialog::kIdFromTemplate, c.selectedOnly, platform::kIdOk);
        prompts.ExpectFile(templatePath).ExpectFile(output);
        frame->OnCmdMsg(CRecordListFrame::kPrintCommand, nullptr);
        const std::string written = ReadWholeFile(output);
        EXPECT_EQ(Occurrences(written, "%DNUM% x\r\n"), c.lines);
        // One line is "%DNUM% x" with its line end, 8 + 2 = 10 bytes, so the files hold 30 and 20
        // bytes. The size rules out anything written besides the lines, and the lone return of the
        // template comes out as "\r\n".
        EXPECT_EQ(written.size(), c.lines * 10);
        const std::vector<platform::FileDialog> dialogs = prompts.FileDialogs();
        // The dialog list grows over both passes, so the last two entries belong to this one. The
        // check also keeps size() - 2 from wrapping below zero.
        ASSERT_GE(dialogs.size(), 2u);
        EXPECT_EQ(dialogs[dialogs.size() - 2].title, "Select report template");
        EXPECT_EQ(dialogs.back().title, "Save Report As");
        EXPECT_EQ(dialogs.back().suggestedName, "Untitled");
    }
}

TEST_F(RecordListFramePrintTest, AReportFileThatCannotBeCreatedIsSaidSo) {
    const std::string templatePath = folder_.File("report.rpt");
    WriteFileBytes(templatePath, {'x', '\r'});
    // A folder that does not exist: no file can be made in it, whoever runs the test.
    const std::string locked = folder_.File("missing");
    ScriptOptions(CPrintOptionsDialog::kIdFromTemplate, false, platform::kIdOk);
    prompts.ExpectFile(templatePath).ExpectFile(locked + "/out.txt");
    // Answers the message box that reports the failure, after both file dialogs have succeeded.
    prompts.Expect(platform::PromptAnswer::Ok);
    frame->OnCmdMsg(CRecordListFrame::kPrintCommand, nullptr);
    ASSERT_EQ(prompts.Shown().size(), 1u);
    EXPECT_EQ(prompts.Shown()[0].text, "Could not create the file.");
}

TEST_F(RecordListFramePrintTest, AWriteErrorStopsTheReportAndSaysSo) {
    const std::string templatePath = folder_.File("report.rpt");
    WriteFileBytes(templatePath, {'x', '\r'});
    const std::string output = folder_.File("out.txt");
    int writes = 0;
    platform::SetWriteHook([output, &writes](const platform::WriteHookCall& call) {
        platform::WriteHookDecision decision;
        // The path is tested first, so writes counts just the writes to the report. The first
        // passes and the second fails.
        if (call.path == output && ++writes == 2) decision.action = platform::WriteHookDecision::Fail;
        return decision;
    });
    ScriptOptions(CPrintOptionsDialog::kIdFromTemplate, false, platform::kIdOk);
    prompts.ExpectFile(templatePath).ExpectFile(output);
    prompts.Expect(platform::PromptAnswer::Ok);
    frame->OnCmdMsg(CRecordListFrame::kPrintCommand, nullptr);
    // The hook holds a reference to the local writes, so it has to be removed before this test
    // ends.
    platform::SetWriteHook(nullptr);
    EXPECT_EQ(writes, 2) << "nothing is written after the failure";
    // Each row is one write of "x\r\n". Of the three rows the first stays in the file, the second
    // fails and the third is not tried.
    EXPECT_EQ(ReadWholeFile(output), "x\r\n");
    ASSERT_EQ(prompts.Shown().size(), 1u);
    EXPECT_EQ(prompts.Shown()[0].text,
              "Could not update the file. Verify it is not locked and that you have read/write "
              "permission.");
}

TEST_F(RecordListFramePrintTest, ExportHandsTheSelectionOrNothingAndTheTableCode) {
    // With no row selected the request covers the whole table instead of a list of records.
    frame->OnCmdMsg(CRecordListFrame::kExportCommand, nullptr);
    SelectTwo();
    frame->OnCmdMsg(CRecordListFrame::kExportCommand, nullptr);
    {
        fakes::FakeKeyState keys;
        keys.shift = true;  // comments are the defect list's only
        frame->OnCmdMsg(CRecordListFrame::kExportCommand, nullptr);
    }
    ASSERT_EQ(mail.exports.size(), 3u);
    EXPECT_TRUE(mail.exports[0].wholeTable);
    EXPECT_EQ(mail.exports[0].tableCode, FourCharCode("scfg"));
    EXPECT_FALSE(mail.exports[1].wholeTable);
    EXPECT_EQ(Names(mail.exports[1].records),
              (std::vector<std::string>{"Office desktop", "Travel laptop"}));
    // Shift makes no difference for this list: the same two records are handed over as without it.
    EXPECT_EQ(mail.exports[2].records, mail.exports[1].records);
}

}  // namespace

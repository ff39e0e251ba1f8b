// The text window offscreen: decoding, saving with CR LF, the overwrite question, the edit
// commands.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>

#include "platform/qt/CommandTarget.h"
#include "support/ScriptedPromptService.h"
#include "support/TempDir.h"
#include "ui/framework/TextFrame.h"

namespace {

// Each char becomes an unsigned char, so a byte such as 0xE9 arrives in the file unchanged.
CMemoryFile MemoryOf(const std::string& bytes) {
    return CMemoryFile(std::vector<unsigned char>(bytes.begin(), bytes.end()));
}

// Asks the frame for the state of a command through the update route. The expectation on OnCmdMsg
// keeps a command nobody handles from passing as one that is merely disabled.
bool Enabled(CTextFrame& frame, uint32_t id) {
    platform::CCmdUI ui(id);
    EXPECT_TRUE(frame.OnCmdMsg(id, &ui));
    return ui.IsEnabled();
}

class TextWindowTest : public testing::Test {
protected:
    void SetUp() override {
        frame_.CreateFrame();
        // The sample has CR LF line ends and a lone byte 0xE9, which is é in Latin-1 but not valid
        // UTF-8 on its own.
        CMemoryFile file = MemoryOf("a\r\nb\xE9\r\n");
        frame_.Pane().SetText(file);
        // SetText leaves the file it was given empty, so a caller cannot read the bytes from it
        // again.
        EXPECT_EQ(file.GetLength(), 0u);
    }

    ScriptedPromptService prompts_;
    // Declared after prompts_, which it refers to, so it is destroyed before it.
    ScopedPromptService installed_{prompts_};
    TempDir dir_;
    CTextFrame frame_;
};

TEST_F(TextWindowTest, SetTextDecodesAndBreaksLines) {
    EXPECT_EQ(frame_.windowTitle(), "Release Notes");
    // Each CR LF has become a single line feed, and 0xE9 comes back as the two UTF-8 bytes C3 A9.
    EXPECT_EQ(frame_.Pane().Text(), "a\nb\xC3\xA9\n");
    EXPECT_FALSE(frame_.Pane().Edit()->isReadOnly());
    frame_.resize(520, 300);
    std::filesystem::create_directories(KORRIN_SCREENSHOTS);
    EXPECT_TRUE(frame_.grab().save(
        QString::fromStdString(std::string(KORRIN_SCREENSHOTS) + "/report-text-window.png")));
}

TEST_F(TextWindowTest, SaveAsWritesTheEditedTextWithCrLf) {
    QPlainTextEdit* edit = frame_.Pane().Edit();
    edit->moveCursor(QTextCursor::End);
    // The text ends with a line break, so the letter starts a third line that has no line end of
    // its own, and the saved file must not gain one.
    edit->insertPlainText("c");
    const std::string path = dir_.File("notes.txt");
    prompts_.ExpectFile(path);
    frame_.Pane().SaveAs();
    ASSERT_EQ(prompts_.FileDialogs().size(), 1u);
    EXPECT_EQ(prompts_.FileDialogs()[0].title, "Save release notes as:");
    EXPECT_EQ(prompts_.FileDialogs()[0].suggestedName, "Untitled");
    EXPECT_EQ(ReadWholeFile(path), "a\r\nb\xC3\xA9\r\nc");
}

TEST_F(TextWindowTest, AnExistingFileIsAskedAboutFirst) {
    const std::string path = dir_.File("old.txt");
    WriteFileBytes(path, {'o', 'l', 'd'});
    // The answers are queued in the order they are used: first the chosen path, then the reply to
    // the overwrite question. No leaves the old bytes alone; the second round answers Yes and
    // replaces the whole content.
    prompts_.ExpectFile(path).Expect(platform::PromptAnswer::No);
    frame_.Pane().SaveAs();
    EXPECT_EQ(ReadWholeFile(path), "old");
    prompts_.ExpectFile(path).Expect(platform::PromptAnswer::Yes);
    frame_.Pane().SaveAs();
    EXPECT_EQ(ReadWholeFile(path), "a\r\nb\xC3\xA9\r\n");
}

TEST_F(TextWindowTest, AFileThatCannotBeMadeIsToldAndNothingWritten) {
    // The folder "missing" is never created, so the file cannot be opened for writing. The one
    // prompt expected is the error message; the file dialog is recorded separately.
    const std::string path = dir_.File("missing/notes.txt");
    prompts_.ExpectFile(path).Expect(platform::PromptAnswer::Ok);
    frame_.Pane().SaveAs();
    EXPECT_EQ(prompts_.Shown().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(TextWindowTest, EditCommandsFollowTheSelectionAndTheClipboard) {
    frame_.show();
    // The edit control can only hold the focus in an active window, so the window is shown and
    // activated first, and the assertion below stops the test if that did not work.
    QApplication::setActiveWindow(&frame_);
    QPlainTextEdit* edit = frame_.Pane().Edit();
    edit->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), edit);
    constexpr uint32_t kCut = 57635, kCopy = 57634, kPaste = 57637, kPrint = 57607;

    edit->moveCursor(QTextCursor::Start);
    EXPECT_FALSE(Enabled(frame_, kCut));
    EXPECT_FALSE(Enabled(frame_, kCopy));
    edit->selectAll();
    EXPECT_TRUE(Enabled(frame_, kCut));
    EXPECT_TRUE(Enabled(frame_, kCopy));

    QApplication::clipboard()->clear();
    // Paste follows the clipboard alone here: the selection made above stays as it is while the
    // clipboard goes from empty to holding text.
    EXPECT_FALSE(Enabled(frame_, kPaste));
    QApplication::clipboard()->setText("pasted");
    EXPECT_TRUE(Enabled(frame_, kPaste));
    EXPECT_FALSE(Enabled(frame_, kPrint));
    frame_.hide();
}

}  // namespace

// The Create Release Notes command offscreen: its dialog's choices, what each button does with
// the options, the saved file and the preview window.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QMdiArea>

#include "core/services/Services.h"
#include "fakes/FakeListWindows.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "platform/qt/MainClient.h"
#include "records/project/FilterRecord.h"
#include "records/project/FilterTable.h"
#include "reports/model/ReportTestSupport.h"
#include "reports/release/ReleaseNotes.h"
#include "ui/reports/DesktopReportService.h"
#include "ui/reports/ReleaseNotesDialog.h"
#include "ui/framework/TextFrame.h"
#include "support/ScriptedPromptService.h"
#include "support/TempDir.h"

namespace {

using reportfixture::Day;
using Dialog = CReleaseNotesDialog;

// Drives the Create Release Notes command from start to finish and checks what reaches the user
// and the disk. A test queues a modal script, and often a file answer, in the scripted prompt
// service, then looks up command 32818 in the document's command table and runs its handler. The
// script presses a button, after which the test inspects the service's options, the saved file or
// the window in the main client. Scripts must be queued before the command runs, because the
// handler asks for them as it goes. The options live in the service and so persist between runs
// within one test.
std::vector<std::string> Entries(const Dialog& dialog, int id) {
    std::vector<std::string> texts;
    auto* box = dialog.GetDlgItem<QComboBox>(id);
    for (int i = 0; box != nullptr && i < box->count(); ++i) {
        texts.push_back(box->itemText(i).toStdString());
    }
    return texts;
}

// A control that does not exist counts as disabled, so a false result alone does not prove that
// the control is there.
bool Enabled(const Dialog& dialog, int id) {
    QWidget* control = dialog.GetDlgItem(id);
    return control != nullptr && control->isEnabled();
}

// Gives false for a missing box, as well as for one of another widget type, since the typed lookup
// then yields null.
bool Checked(const Dialog& dialog, int id) {
    auto* box = dialog.GetDlgItem<QCheckBox>(id);
    return box != nullptr && box->isChecked();
}

// Three defects carry notes for two versions, 1.0 on d1 and d3 and 1.1 on d2, which lets the tests
// see both grouping by version and filtering by it.
class ReleaseNotesDialogTest : public reporttest::ReportFixtureTest {
protected:
    void SetUp() override {
        ReportFixtureTest::SetUp();
        // The project has to be open before notes are added, because AddNotes finds its defects
        // through document_.
        Open(true);  // ann logged in
        AddNotes(ids_.d1, "1.0", "crash");
        AddNotes(ids_.d2, "1.1", "add");
        AddNotes(ids_.d3, "1.0", "bad");
        // The service locator gets a plain pointer to a member of this fixture, so TearDown has to
        // take it out again before the member dies.
        Services().reports = &service_;
    }
    void TearDown() override {
        Services().reports = nullptr;
        // A test may have registered a list frame that was a local of its body and is gone by now;
        // clearing the slot keeps the document from using it while it closes.
        if (document_ != nullptr) document_->SetListFrame(ListWindowKind::kDefects, nullptr);
    }

    void AddNotes(uint32_t id, const char* version, const char* notes) {
        auto* defect = dynamic_cast<CDefectRecord*>(document_->Defects().FindById(id));
        // The assertion leaves only this helper, not SetUp, but it does stop the null record from
        // being used on the next line.
        ASSERT_NE(defect, nullptr);
        // The event is made in ann's name on a fixed day, and the defect takes it over through the
        // unique_ptr.
        defect->AddEvent(std::make_unique<CReleaseNotesEvent>(ids_.ann, Day(12), notes, version));
    }

    // A filter that only the table holds, not the file.
    void AddFilter(const char* name, int16_t sharing, uint32_t owner, uint32_t id) {
        auto filter = std::make_unique<CFilterRecord>(document_.get());
        filter->SetName(name);
        filter->SetSharing(sharing);
        filter->SetOwnerId(owner);
        filter->SetId(id);
        // release() ends the test's ownership, so from here on nothing in the fixture deletes the
        // filter.
        document_->Filters().InsertSorted(filter.release());
    }

    // Builds the text by calling the writer directly, past the dialog and the file. A match with
    // the saved file shows that the command passed on the same options, user and selection;
    // whether the text itself is right is checked against literals in the tests.
    std::string Expected(const ReleaseNotesOptions& options,
                         const std::vector<CRecord*>* selection = nullptr) {
        CMemoryFile file;
        WriteReleaseNotes(*document_, options, file, ids_.ann, selection);
        const std::vector<unsigned char> bytes = file.TakeData();
        return std::string(bytes.begin(), bytes.end());
    }

    // Runs the command as the menu does.
    void RunCommand() {
        // The table holds pointers to member functions, so the handler is called on the open
        // document. The loop stops at the first match, and falling out of it is a test failure
        // rather than a silent pass.
        for (const CDBDoc::Command& command : CDBDoc::Commands()) {
            if (command.id == 32818) {
                (document_.get()->*(command.handler))();
                return;
            }
        }
        ADD_FAILURE() << "no command 32818";
    }

    ScriptedPromptService prompts_;
    // Declared after prompts_ because it refers to it: members are destroyed in reverse, so the
    // installation ends before the scripted service does.
    ScopedPromptService installed_{prompts_};
    CDesktopReportService service_;
    TempDir dir_;
};

TEST_F(ReleaseNotesDialogTest, TheCommandIsEnabledWhileAProjectIsOpen) {
    const CDBDoc::Command* found = nullptr;
    for (const CDBDoc::Command& command : CDBDoc::Commands()) {
        if (command.id == 32818) found = &command;
    }
    ASSERT_NE(found, nullptr);
    // The table entry carries its own predicate for enabling, which is asked separately from
    // running the handler.
    EXPECT_TRUE((document_.get()->*(found->enabled))());
    prompts_.OnModal([](platform::ModalDialog& dialog) {
        EXPECT_EQ(dialog.Title(), "Create Release Notes");
        dialog.PressButton(platform::kIdCancel);
    });
    RunCommand();
    // The expectations on the dialog sit inside the script, so they count only if it ran. An empty
    // queue proves that the command did open the dialog.
    EXPECT_EQ(prompts_.PendingModalScripts(), 0u);
}

TEST_F(ReleaseNotesDialogTest, TheDesktopServiceStillMakesTheReportTable) {
    // The factory returns a bare pointer that the caller must delete, hence the unique_ptr around
    // it.
    const std::unique_ptr<CRecordTable> table(service_.CreateReportTable(*document_));
    EXPECT_NE(dynamic_cast<CReportTable*>(table.get()), nullptr);
}

// Ann is logged in, so of the three added filters only Bob's private one has to be missing; his
// shared one stays on offer.
TEST_F(ReleaseNotesDialogTest, TheChoicesLeaveOutAnotherUsersPrivateFilter) {
    AddFilter("Bob's own", CSharedRecord::kSharingPrivate, ids_.bob, 9001);
    AddFilter("Ann's own", CSharedRecord::kSharingPrivate, ids_.ann, 9002);
    AddFilter("Bob's shared", CSharedRecord::kSharingShared, ids_.bob, 9003);
    // Choosing Ann's filter in the options beforehand lets the script check that the dialog opens
    // with the remembered filter selected and not just with the first entry.
    service_.Options().filterId = 9002;
    prompts_.OnModal([&](platform::ModalDialog& modal) {
        auto& dialog = dynamic_cast<Dialog&>(modal);
        const std::vector<std::string> filters = Entries(dialog, Dialog::kIdFilter);
        // front() on an empty vector is undefined, and Entries returns an empty one when the box
        // is missing.
        ASSERT_FALSE(filters.empty());
        EXPECT_EQ(filters.front(), "Not Filtered");
        // A count of exactly one rules out a duplicate entry as well as a missing one.
        EXPECT_EQ(std::count(filters.begin(), filters.end(), "Bugs"), 1);
        EXPECT_EQ(std::count(filters.begin(), filters.end(), "Ann's own"), 1);
        EXPECT_EQ(std::count(filters.begin(), filters.end(), "Bob's shared"), 1);
        EXPECT_EQ(std::count(filters.begin(), filters.end(), "Bob's own"), 0);
        EXPECT_EQ(dialog.GetDlgItem<QComboBox>(Dialog::kIdFilter)->currentText(), "Ann's own");
        const std::vector<std::string> products = Entries(dialog, Dialog::kIdProduct);
        ASSERT_FALSE(products.empty());
        EXPECT_EQ(products.front(), "All Products");
        EXPECT_EQ(dialog.GetDlgItem<QComboBox>(Dialog::kIdProduct)->currentIndex(), 0);
        // Saving an image does not create its folder. The call does nothing when the folder is
        // already there.
        std::filesystem::create_directories(KORRIN_SCREENSHOTS);
        EXPECT_TRUE(dialog.grab().save(QString::fromStdString(
            std::string(KORRIN_SCREENSHOTS) + "/report-release-notes-dialog.png")));
        dialog.PressButton(platform::kIdCancel);
    });
    RunCommand();
}

TEST_F(ReleaseNotesDialogTest, CancelKeepsTheOptions) {
    // A reference to the service's live options, whereas before is a copy; comparing the two at
    // the end shows whether the command changed anything.
    ReleaseNotesOptions& options = service_.Options();
    options.fromVersion = "1.0";
    options.blankLine = 1;
    const ReleaseNotesOptions before = options;
    prompts_.OnModal([](platform::ModalDialog& modal) {
        auto& dialog = dynamic_cast<Dialog&>(modal);
        EXPECT_EQ(dialog.GetFieldText(Dialog::kIdFromVersion), "1.0");
        // This field was not set above, so the text is the default prefix of a fresh options
        // object.
        EXPECT_EQ(dialog.GetFieldText(Dialog::kIdNotePrefix), "- ");
        EXPECT_TRUE(Checked(dialog, Dialog::kIdBlankLine));
        // These edits change the controls only. Cancel must drop them, so fromVersion has to stay
        // 1.0 and not become 9.9.
        dialog.SetFieldText(Dialog::kIdFromVersion, "9.9");
        dialog.GetDlgItem<QCheckBox>(Dialog::kIdNewestFirst)->setChecked(true);
        dialog.PressButton(platform::kIdCancel);
    });
    RunCommand();
    EXPECT_EQ(options, before);
    EXPECT_TRUE(prompts_.FileDialogs().empty());
}

TEST_F(ReleaseNotesDialogTest, SelectedOnlyNeedsASelectionInTheDefectList) {
    // Starts with the option on, so that the first run can show it being switched off by OK when
    // no list can supply a selection.
    service_.Options().selectedOnly = 1;
    // No defect list: disabled, clear, and read back clear.
    prompts_.OnModal([](platform::ModalDialog& modal) {
        auto& dialog = dynamic_cast<Dialog&>(modal);
        EXPECT_FALSE(Enabled(dialog, Dialog::kIdSelectedOnly));
        EXPECT_FALSE(Checked(dialog, Dialog::kIdSelectedOnly));
        dialog.PressButton(platform::kIdOk);
    });
    prompts_.ExpectFile("");
    RunCommand();
    // The dialog showed the box clear, and OK copied that state over the 1 set at the start.
    EXPECT_EQ(service_.Options().selectedOnly, 0);

    // A list without a selection: the same.
    fakes::FakeRecordListFrame list(ListWindowKind::kDefects);
    document_->SetListFrame(ListWindowKind::kDefects, &list);
    prompts_.OnModal([](platform::ModalDialog& modal) {
        auto& dialog = dynamic_cast<Dialog&>(modal);
        EXPECT_FALSE(Enabled(dialog, Dialog::kIdSelectedOnly));
        dialog.PressButton(platform::kIdCancel);
    });
    RunCommand();

    // With a selection it is offered, and only the selected defects are written.
    CRecord* d3 = document_->Defects().FindById(ids_.d3);
    list.selected = {d3};
    const std::string path = dir_.File("notes.txt");
    prompts_.OnModal([](platform::ModalDialog& modal) {
        auto& dialog = dynamic_cast<Dialog&>(modal);
        EXPECT_TRUE(Enabled(dialog, Dialog::kIdSelectedOnly));
        // Being on offer does not tick the box: the first run left the option at 0 and the
        // cancelled one did not change it.
        EXPECT_FALSE(Checked(dialog, Dialog::kIdSelectedOnly));
        dialog.GetDlgItem<QCheckBox>(Dialog::kIdSelectedOnly)->setChecked(true);
        dialog.PressButton(platform::kIdOk);
    });
    prompts_.ExpectFile(path);
    RunCommand();
    EXPECT_EQ(service_.Options().selectedOnly, 1);
    // The same single record as in the fake list, passed to the writer by hand to get the text to
    // compare with.
    const std::vector<CRecord*> selection = {d3};
    const std::string expected = Expected(service_.Options(), &selection);
    // d3 has the note "bad" for version 1.0, so neither "crash", which is also under 1.0, nor the
    // 1.1 section may appear. The literal pins the format before the file is compared with it.
    EXPECT_EQ(expected, "version 1.0\r\n--------------\r\n- bad\r\n");
    EXPECT_EQ(ReadWholeFile(path), expected);
}

TEST_F(ReleaseNotesDialogTest, CreateAndSaveWritesTheNotesExactly) {
    const std::string path = dir_.File("release.txt");
    prompts_.OnModal([](platform::ModalDialog& modal) {
        auto& dialog = dynamic_cast<Dialog&>(modal);
        // Both changes differ from the defaults and show up in the text, one in front of each note
        // and the other in the order of the versions.
        dialog.SetFieldText(Dialog::kIdNotePrefix, "* ");
        dialog.GetDlgItem<QCheckBox>(Dialog::kIdNewestFirst)->setChecked(true);
        dialog.PressButton(platform::kIdOk);
    });
    prompts_.ExpectFile(path);
    RunCommand();
    ASSERT_EQ(prompts_.FileDialogs().size(), 1u);
    const platform::FileDialog asked = prompts_.FileDialogs()[0];
    EXPECT_EQ(asked.kind, platform::FileDialogKind::Save);
    EXPECT_EQ(asked.title, "Save release notes as:");
    EXPECT_EQ(asked.suggestedName, "Untitled");
    EXPECT_EQ(asked.defaultExtension, ".TXT");
    ASSERT_EQ(asked.filters.size(), 1u);
    EXPECT_EQ(asked.filters[0].name, "Text Files (*.txt)");
    // Newest first puts 1.1 ahead of 1.0, with an empty line between the sections. Within 1.0 the
    // notes of d1 and d3 keep their order, "crash" before "bad".
    EXPECT_EQ(ReadWholeFile(path),
              "version 1.1\r\n--------------\r\n* add\r\n"
              "\r\nversion 1.0\r\n--------------\r\n* crash\r\n* bad\r\n");
    // OK must have stored the edited prefix and order in the service, or a text made from its
    // options would differ from the file.
    EXPECT_EQ(ReadWholeFile(path), Expected(service_.Options()));
}

TEST_F(ReleaseNotesDialogTest, AFileThatCannotBeMadeIsToldAndNothingWritten) {
    // The folder "missing" is never created, so opening the file for writing fails.
    const std::string path = dir_.File("missing/notes.txt");
    prompts_.OnModal([](platform::ModalDialog& dialog) { dialog.PressButton(platform::kIdOk); });
    prompts_.ExpectFile(path);
    // Answers the one message that reports the failure.
    prompts_.Expect(platform::PromptAnswer::Ok);
    RunCommand();
    EXPECT_EQ(prompts_.Shown().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ReleaseNotesDialogTest, HeadlessNothingIsShownOrWritten) {
    ScriptedPromptService headless;
    headless.SetInteractive(false);
    headless.AllowUnscripted();
    // Takes the place of the fixture's prompt service until the end of this test, so the checks
    // below read headless and not prompts_.
    ScopedPromptService installed(headless);
    {
        platform::NonInteractiveScope scope;
        RunCommand();
    }
    // A run that nobody can answer must leave the options at their defaults.
    EXPECT_EQ(service_.Options(), ReleaseNotesOptions());
    EXPECT_TRUE(headless.FileDialogs().empty());
}

TEST_F(ReleaseNotesDialogTest, PreviewShowsTheNotesInAWindowSizedToTheClient) {
    QMdiArea area;
    area.resize(900, 700);
    // New windows open in the area registered here. It is a local, so the pointer is reset at the
    // end of the test.
    platform::SetMainClient(&area);
    prompts_.OnModal([](platform::ModalDialog& modal) {
        auto& dialog = dynamic_cast<Dialog&>(modal);
        // From and through are both inclusive: 1.0 to 1.0 keeps "crash" and "bad" and drops the
        // 1.1 note "add".
        dialog.SetFieldText(Dialog::kIdFromVersion, "1.0");
        dialog.SetFieldText(Dialog::kIdThroughVersion, "1.0");
        dialog.PressButton(Dialog::kIdPreview);
    });
    RunCommand();
    EXPECT_EQ(service_.Options().fromVersion, "1.0");
    const QList<QMdiSubWindow*> windows = area.subWindowList();
    ASSERT_EQ(windows.size(), 1);
    auto* frame = dynamic_cast<CTextFrame*>(windows.front());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->windowTitle(), "Release Notes");
    // The pane gives its text with plain line feeds, while the saved file has a carriage return
    // before each one.
    EXPECT_EQ(frame->Pane().Text(), "version 1.0\n--------------\n- crash\n- bad\n");
    // The client of 900 by 700 is larger than 620 by 430, so the window must lie between the two
    // in both directions.
    EXPECT_GE(frame->width(), 620);
    EXPECT_LE(frame->width(), 900);
    EXPECT_GE(frame->height(), 430);
    EXPECT_LE(frame->height(), 700);
    EXPECT_EQ(frame->pos(), QPoint(0, 0));
    std::filesystem::create_directories(KORRIN_SCREENSHOTS);
    EXPECT_TRUE(frame->grab().save(
        QString::fromStdString(std::string(KORRIN_SCREENSHOTS) + "/report-release-notes.png")));

    // The options carry over to the next run.
    prompts_.OnModal([](platform::ModalDialog& dialog) {
        EXPECT_EQ(dialog.GetFieldText(Dialog::kIdFromVersion), "1.0");
        EXPECT_EQ(dialog.GetFieldText(Dialog::kIdThroughVersion), "1.0");
        dialog.PressButton(platform::kIdCancel);
    });
    RunCommand();
    platform::SetMainClient(nullptr);
}

TEST_F(ReleaseNotesDialogTest, ASmallClientBoundsThePreviewFromAbove) {
    QMdiArea area;
    // Smaller than 620 by 430, which turns the bounds of the previous test round: here the client
    // gives the lower bound and 620 by 430 the upper.
    area.resize(500, 300);
    platform::SetMainClient(&area);
    const std::string text = "version 1.0\r\n";
    CMemoryFile notes(std::vector<unsigned char>(text.begin(), text.end()));
    CTextFrame* frame = ShowReleaseNotesWindow(*document_, notes);
    ASSERT_NE(frame, nullptr);
    EXPECT_GE(frame->width(), 500);
    EXPECT_LE(frame->width(), 620);
    EXPECT_GE(frame->height(), 300);
    EXPECT_LE(frame->height(), 430);
    // Showing the notes takes the bytes out of the memory file, so a caller cannot write them to
    // disk afterwards from the same object.
    EXPECT_EQ(notes.GetLength(), 0u);
    EXPECT_EQ(frame->Pane().Text(), "version 1.0\n");
    platform::SetMainClient(nullptr);
}

}  // namespace

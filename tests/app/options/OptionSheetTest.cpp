/*
 * Drives the Options sheet through scripted prompts, without a project and over a newly created
 * single-user one. A test first queues a script with OnModal, then calls RunOptions; the script
 * runs while the sheet is open, works the controls by id and ends with OK or Cancel. After that
 * the test compares the preferences, the document or a copy read back from storage with what the
 * script entered. Control ids repeat from page to page, so a script brings the right page forward
 * before it presses a button or fills a field.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/options/OptionPages.h"
#include "app/options/OptionsSheet.h"
#include "document/DBDoc.h"
#include "document/OptionsSave.h"
#include "document/prefs/Preferences.h"
#include "platform/Clock.h"
#include "platform/ModalDialog.h"
#include "platform/PromptService.h"
#include "records/defects/ProjectInfo.h"
#include "support/ScriptedPromptService.h"
#include "support/TempDir.h"
#include "ui/framework/RecordPopup.h"

namespace {

using platform::kIdCancel;
using platform::kIdOk;
using platform::ModalDialog;
using namespace options;

// The order of the titles counts: the expected lists below fix the place of each page as well as
// its presence.
std::vector<std::string> Titles(COptionsSheet& sheet) {
    std::vector<std::string> titles;
    for (int i = 0; i < sheet.GetPageCount(); ++i) titles.push_back(sheet.GetPage(i)->Title());
    return titles;
}

// Brings the page of that template to the front of the sheet a script is working.
void ShowPage(ModalDialog& dialog, int templateId) {
    // A cast to a reference throws std::bad_cast if the script meets some other dialog, so a wrong
    // window cannot pass unnoticed.
    auto& sheet = dynamic_cast<COptionsSheet&>(dialog);
    // An index would not do: Fennick is page 3 without a project and page 7 with a single-user
    // one.
    for (int i = 0; i < sheet.GetPageCount(); ++i) {
        if (sheet.GetPage(i)->TemplateId() == templateId) {
            ASSERT_TRUE(sheet.SetActivePage(i));
            return;
        }
    }
    FAIL() << "no page " << templateId;
}

// The order of the members matters: registry_ is initialised from dir_, and document_ is built on
// clock_, so each must be declared after what it uses.
class OptionSheetTest : public testing::Test {
protected:
    void SetUp() override {
        // Has to precede LoadPreferences, so that the load and the later Reread both work on the
        // registry path inside the temporary directory.
        setenv("KORRIN_REGISTRY", registry_.c_str(), 1);
        RegisterFrameworkControlClasses();
        ASSERT_EQ(preferences_->LoadPreferences(), 1);
    }
    // Closes the project while the clock and the prompt service still exist, as members are
    // destroyed after TearDown. Tests that made no project leave document_ null.
    void TearDown() override {
        if (document_ != nullptr) document_->Close();
    }

    // The preferences as the next start of the program reads them.
    std::unique_ptr<CPreferences> Reread() {
        // A separate object, so that values held by preferences_ cannot pass for stored ones.
        auto again = std::make_unique<CPreferences>();
        again->LoadPreferences();
        return again;
    }

    // Meant for one call per test: a second would replace document_ and drop the first project
    // without its Close. The fixture keeps ownership and the caller gets a reference.
    CDBDoc& SingleUserProject() {
        document_ = std::make_unique<CDBDoc>(clock_);
        EXPECT_TRUE(document_->CreateProject(dir_.File("Single.knr"), 0));
        return *document_;
    }

    TempDir dir_;
    std::string registry_ = dir_.File("registry");
    std::unique_ptr<CPreferences> preferences_ = std::make_unique<CPreferences>();
    platform::ManualClock clock_;
    std::unique_ptr<CDBDoc> document_;
    ScriptedPromptService prompts_;
    ScopedPromptService installed_{prompts_};
};

TEST_F(OptionSheetTest, WithoutAProjectFourPagesAndOkStoresOnlyThePreferences) {
    prompts_.OnModal([](ModalDialog& dialog) {
        auto& sheet = dynamic_cast<COptionsSheet&>(dialog);
        EXPECT_EQ(dialog.Title(), "Options");
        EXPECT_EQ(Titles(sheet),
                  (std::vector<std::string>{"General", "Server", "Send Mail", "Fennick"}));
        ShowPage(dialog, kServerPage);
        // Nothing has been stored yet, so the field shows the port's default, 99.
        EXPECT_EQ(dialog.GetFieldText(1388), "99");
        EXPECT_TRUE(dialog.SetFieldText(1388, "40000"));
        EXPECT_TRUE(dialog.SetFieldText(1389, "30"));
        ShowPage(dialog, kMailPage);
        EXPECT_TRUE(dialog.PressButton(1020));  // SMTP on enables its host
        EXPECT_TRUE(dialog.SetFieldText(1033, "mail.example.com"));
        EXPECT_TRUE(dialog.PressButton(kIdOk));
    });
    EXPECT_TRUE(RunOptions(*preferences_, nullptr, nullptr));
    // The object that took the sheet's values is destroyed before the reread, so the checks below
    // rest on the registry alone.
    preferences_.reset();
    const auto stored = Reread();
    EXPECT_EQ(stored->Port, 40000);
    EXPECT_EQ(stored->UserTimeout, 30);
    EXPECT_EQ(stored->EnableSMTP, 1);
    EXPECT_STREQ(stored->SMTPHost, "mail.example.com");
}

// The cases go just past the limits: port 0 and 70000 lie outside 1 to 65535, and timeout 1441 is
// one above its maximum, while 1440 is still accepted. A text that is no number gets a message
// without a range.
TEST_F(OptionSheetTest, ServerPageRefusesBadNumbersAndStaysOpen) {
    struct Case {
        const char* port;
        const char* timeout;
        const char* message;  // null: accepted
    };
    const Case cases[] = {
        {"0", "10", "Please enter an integer between 1 and 65535."},
        {"70000", "10", "Please enter an integer between 1 and 65535."},
        {"port", "10", "Please enter an integer."},
        {"99", "1441", "Please enter an integer between 1 and 1440."},
        {"40000", "1440", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port + std::string(" ") + c.timeout);
        // Each case has its own service, which stands in for the fixture's until the end of the
        // loop body. That way Shown() counts the prompts of one case.
        ScriptedPromptService prompts;
        ScopedPromptService installed(prompts);
        if (c.message != nullptr) prompts.Expect(platform::PromptAnswer::Ok);
        // The sheet is built here instead of through RunOptions, so that its result and the value
        // its Server page took can be read after DoModal.
        COptionsSheet sheet(*preferences_, nullptr);
        prompts.OnModal([&](ModalDialog& dialog) {
            ShowPage(dialog, kServerPage);
            dialog.SetFieldText(1388, c.port);
            dialog.SetFieldText(1389, c.timeout);
            dialog.PressButton(kIdOk);
            EXPECT_EQ(dialog.IsEnded(), c.message == nullptr);
            // A refused OK leaves the sheet open, so the script must cancel it for DoModal to
            // return.
            if (!dialog.IsEnded()) dialog.PressButton(kIdCancel);
        });
        sheet.DoModal();
        if (c.message != nullptr) {
            ASSERT_EQ(prompts.Shown().size(), 1u);
            EXPECT_EQ(prompts.Shown()[0].text, c.message);
            EXPECT_EQ(sheet.Result(), kIdCancel);
        } else {
            EXPECT_TRUE(prompts.Shown().empty());
            EXPECT_EQ(sheet.Result(), kIdOk);
            // The fixed number fits because one case alone is accepted, the one with port 40000.
            EXPECT_EQ(sheet.Server()->port, 40000);
        }
    }
}

TEST_F(OptionSheetTest, OkBringsAPageNotShowingForwardWhenItsFieldRefusesItsEntry) {
    prompts_.Expect(platform::PromptAnswer::Ok);
    prompts_.OnModal([](ModalDialog& dialog) {
        auto& sheet = dynamic_cast<COptionsSheet&>(dialog);
        // Filled through the page itself, as the Server page is not the one in front when OK is
        // pressed.
        sheet.Server()->SetDlgItemText(1388, "0");
        ShowPage(dialog, kFennickPage);
        dialog.PressButton(kIdOk);
        EXPECT_FALSE(dialog.IsEnded());
        EXPECT_EQ(sheet.GetActivePage(), sheet.Server());
        // No ShowPage is needed: the refused OK has already brought the Server page forward. The
        // sheet must also accept a second OK after the correction.
        EXPECT_TRUE(dialog.SetFieldText(1388, "100"));
        dialog.PressButton(kIdOk);
        EXPECT_TRUE(dialog.IsEnded());
    });
    EXPECT_TRUE(RunOptions(*preferences_, nullptr, nullptr));
    EXPECT_EQ(preferences_->Port, 100);
}

// Confirming the sheet must not turn a value it cannot show into another one. Two such values are
// tried, an interval without a row and an empty source folder, next to a destination that is
// really changed.
TEST_F(OptionSheetTest, ChoicesTheListsLackAndAnEmptyFolderAreKept) {
    preferences_->DBCheckTime = 9;  // "never", which the list does not offer
    preferences_->FennickSrcPath[0] = '\0';
    std::strcpy(preferences_->FennickDstPath, "/srv/done");
    // The answer waits here for the directory chooser that button 1265 opens in the script.
    prompts_.ExpectFile("/");
    prompts_.OnModal([](ModalDialog& dialog) {
        ShowPage(dialog, kGeneralPage);
        auto& sheet = dynamic_cast<COptionsSheet&>(dialog);
        // No row matches 9, so the list has no selection, and the OK must read that as no change.
        EXPECT_EQ(sheet.General()->GetDlgItem<QComboBox>(1027)->currentIndex(), -1);
        ShowPage(dialog, kFennickPage);
        // The empty source shows where the program runs, but is not stored as such.
        EXPECT_FALSE(dialog.GetFieldText(1261).empty());
        EXPECT_TRUE(dialog.PressButton(1265));
        EXPECT_EQ(dialog.GetFieldText(1262), "/");
        dialog.PressButton(kIdOk);
    });
    EXPECT_TRUE(RunOptions(*preferences_, nullptr, nullptr));
    ASSERT_EQ(prompts_.FileDialogs().size(), 1u);
    EXPECT_EQ(prompts_.FileDialogs()[0].kind, platform::FileDialogKind::Directory);
    // The chooser starts from the destination held so far, not from the source or the root.
    EXPECT_EQ(prompts_.FileDialogs()[0].suggestedName, "/srv/done");
    EXPECT_EQ(preferences_->DBCheckTime, 9);
    // The field showed a folder, yet the preference is still empty: the text put in for display
    // was not taken as the user's entry.
    EXPECT_STREQ(preferences_->FennickSrcPath, "");
    EXPECT_STREQ(preferences_->FennickDstPath, "/");
}

TEST_F(OptionSheetTest, TransportAndImportBoxesEnableTheirFields) {
    CDBDoc& doc = SingleUserProject();
    struct Case {
        int page;
        int box;
        std::vector<int> fields;
    };
    // Each row names a page, the check box on it and the controls that must follow the state of
    // that box.
    const Case cases[] = {
        {kMailPage, 1019, {1334, 1031, 1336, 1032, 1337, 1038}},
        {kMailPage, 1020, {1335, 1033}},
        {kImportMailPage, 1355, {1358, 1361, 1357, 1360, 1359, 1034}},
    };
    prompts_.OnModal([&](ModalDialog& dialog) {
        auto& sheet = dynamic_cast<COptionsSheet&>(dialog);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.box);
            ShowPage(dialog, c.page);
            platform::CPropertyPage* page = sheet.GetActivePage();
            // Off, on, off again covers both directions whatever the box held at first.
            for (const bool on : {false, true, false}) {
                // A press toggles the box. In the first pass it is pressed only if it starts
                // checked; the second finds it off and presses it, and the third finds it checked
                // and presses it off.
                if (on || page->GetDlgItem<QAbstractButton>(c.box)->isChecked()) {
                    EXPECT_TRUE(dialog.PressButton(c.box));
                }
                for (const int id : c.fields) {
                    EXPECT_EQ(page->GetDlgItem(id)->isEnabled(), on) << id;
                }
            }
        }
        dialog.PressButton(kIdCancel);
    });
    EXPECT_FALSE(RunOptions(*preferences_, &doc, nullptr));
}

TEST_F(OptionSheetTest, ScreenshotOfTheSheet) {
    CDBDoc& doc = SingleUserProject();
    prompts_.OnModal([](ModalDialog& dialog) {
        auto& sheet = dynamic_cast<COptionsSheet&>(dialog);
        sheet.show();
        // Saving a pixmap does not create missing folders, so the path is made first.
        QDir().mkpath(KORRIN_SCREENSHOTS);
        // The macro is joined to the file name as adjacent string literals, so it must be defined
        // as a quoted literal.
        const QString file = QStringLiteral(KORRIN_SCREENSHOTS "/app-options.png");
        EXPECT_TRUE(sheet.grab().save(file));
        EXPECT_FALSE(sheet.grab().toImage().isNull());
        dialog.PressButton(kIdCancel);
    });
    EXPECT_FALSE(RunOptions(*preferences_, &doc, nullptr));
}

// One final separator is dropped, except for the root, which would otherwise become empty. Cancel
// answers 0 and leaves the folder as it was.
TEST_F(OptionSheetTest, ChooseDirectoryAnswersTheChosenFolderWithoutItsFinalSeparator) {
    struct Case {
        const char* chosen;  // what the chooser answers; empty for Cancel
        int result;
        const char* folder;  // the folder text afterwards
    };
    const Case cases[] = {
        {"/", 1, "/"},
        {"/srv/import/", 1, "/srv/import"},
        {"/srv/import", 1, "/srv/import"},
        {"", 0, "/start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        ScriptedPromptService prompts;
        ScopedPromptService installed(prompts);
        prompts.ExpectFile(c.chosen);
        std::string folder = "/start";
        EXPECT_EQ(ChooseDirectory(folder, nullptr), c.result);
        EXPECT_EQ(folder, c.folder);
        ASSERT_EQ(prompts.FileDialogs().size(), 1u);
        EXPECT_EQ(prompts.FileDialogs()[0].title, "Choose Directory");
        // The folder passed in is also where the chooser starts, so the same string serves as
        // input and output.
        EXPECT_EQ(prompts.FileDialogs()[0].suggestedName, "/start");
    }
}

TEST_F(OptionSheetTest, CancelAndAHeadlessRunChangeNothing) {
    prompts_.OnModal([](ModalDialog& dialog) {
        ShowPage(dialog, kServerPage);
        dialog.SetFieldText(1388, "1234");
        dialog.PressButton(kIdCancel);
    });
    EXPECT_FALSE(RunOptions(*preferences_, nullptr, nullptr));
    EXPECT_EQ(preferences_->Port, 99);

    // The headless service runs no script, so the sheet is never confirmed. RunOptions must then
    // answer false and leave its callback uncalled.
    platform::HeadlessPromptService headless;
    ScopedPromptService quiet(headless);
    bool retitled = false;
    EXPECT_FALSE(RunOptions(*preferences_, nullptr, nullptr, [&] { retitled = true; }));
    EXPECT_FALSE(retitled);
}

TEST_F(OptionSheetTest, SingleUserProjectPagesFontsAndAssignment) {
    CDBDoc& doc = SingleUserProject();
    // Set in memory and not saved, so the name tells at the end whether the project information
    // was read again from the file.
    doc.ProjectInfo().SetName("Before");
    prompts_.OnModal([](ModalDialog& dialog) {
        auto& sheet = dynamic_cast<COptionsSheet&>(dialog);
        EXPECT_EQ(Titles(sheet),
                  (std::vector<std::string>{"General", "Server", "Send Mail", "Reports",
                                            "Import Mail", "Project", "Assign", "Fennick"}));
        ShowPage(dialog, kReportsPage);
        // Clears the font's selection, which must not lead to an empty name: the first report font
        // is still expected to be Arial.
        sheet.Reports()->GetDlgItem<QComboBox>(1022)->setCurrentIndex(-1);
        // Row 3 of the size list is the one expected to give 12 for the first report font.
        sheet.Reports()->GetDlgItem<QComboBox>(1025)->setCurrentIndex(3);
        ShowPage(dialog, kAssignPage);
        auto* users = dynamic_cast<CRecordPopup*>(sheet.Assign()->GetDlgItem(1022));
        ASSERT_NE(users, nullptr);
        EXPECT_FALSE(users->isEnabled());
        // Picks rule 1, a change that makes the OK store the project information.
        EXPECT_TRUE(dialog.PressButton(1401));
        dialog.PressButton(kIdOk);
    });
    EXPECT_TRUE(RunOptions(*preferences_, &doc, nullptr));
    EXPECT_EQ(doc.GetReportFonts()[0].name, "Arial");
    EXPECT_EQ(doc.GetReportFonts()[0].size, 12);
    EXPECT_EQ(GetAssignmentSettings(doc).newDefectRule, 1);
    // The stored record holds the new rule; the name in memory only was never stored, so the
    // re-read copy shows the stored one.
    std::string name;
    doc.ProjectInfo().GetName(name);
    EXPECT_NE(name, "Before");
}

TEST_F(OptionSheetTest, SingleUserImportMailAndDisplaySettingsGoToTheProject) {
    CDBDoc& doc = SingleUserProject();
    prompts_.OnModal([](ModalDialog& dialog) {
        auto& sheet = dynamic_cast<COptionsSheet&>(dialog);
        ShowPage(dialog, kImportMailPage);
        // The box comes first because the host and account fields are disabled while it is off.
        EXPECT_TRUE(dialog.PressButton(1355));
        EXPECT_TRUE(dialog.SetFieldText(1361, "pop.example.com"));
        EXPECT_TRUE(dialog.SetFieldText(1360, "bugs"));
        // The project holds the interval as row plus one, so row 3 becomes the 4 checked below.
        sheet.ImportMail()->GetDlgItem<QComboBox>(1354)->setCurrentIndex(3);  // "1 hour"
        ShowPage(dialog, kProjectPage);
        EXPECT_TRUE(dialog.PressButton(1020));  // the view window
        dialog.PressButton(kIdOk);
    });
    ASSERT_TRUE(RunOptions(*preferences_, &doc, nullptr));
    EXPECT_TRUE(doc.GetPop3ImportOn());
    EXPECT_EQ(doc.GetPop3Host(), "pop.example.com");
    EXPECT_EQ(doc.GetPop3Account(), "bugs");
    EXPECT_EQ(doc.GetMailImportInterval(), 4);
    EXPECT_FALSE(doc.DoubleClickEdits());
    // The stored copy, as the project reads it when it opens again.
    doc.SetPop3Host("changed in memory");
    // Memory was given another host just before, so finding the old one again proves that it came
    // from the stored record.
    doc.LoadMailImportSettings();
    EXPECT_EQ(doc.GetPop3Host(), "pop.example.com");
}

TEST_F(OptionSheetTest, AnUnchangedAssignPageStoresNoProjectInformation) {
    CDBDoc& doc = SingleUserProject();
    // Unsaved, so it would be lost if the OK stored the assignment and read the record again, as
    // happens in the test that changes the rule.
    doc.ProjectInfo().SetName("Kept in memory");
    prompts_.OnModal([](ModalDialog& dialog) { dialog.PressButton(kIdOk); });
    EXPECT_TRUE(RunOptions(*preferences_, &doc, nullptr));
    std::string name;
    doc.ProjectInfo().GetName(name);
    EXPECT_EQ(name, "Kept in memory");
}

}  // namespace

// The log-in and password dialogs: the log-on dialog against a real project's access control, the
// file-password dialog, the steps of the change-password dialog, the byte limits of their boxes,
// and the binding through which the access control runs them.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "app/shell/EnterPasswordDialog.h"
#include "app/shell/LoginDialogs.h"
#include "app/shell/LogonDialog.h"
#include "app/shell/SetPasswordDialog.h"
#include "core/services/Services.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "document/prefs/Preferences.h"
#include "fakes/FakeServices.h"
#include "platform/ModalDialog.h"
#include "platform/PromptService.h"
#include "records/project/AccessControl.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "support/ScriptedPromptService.h"
#include "support/TempDir.h"
#include "support/qt/Driving.h"

namespace {

using platform::kIdCancel;
using platform::kIdOk;
using platform::ModalDialog;
using platform::PromptAnswer;

// The texts are written out here and not taken from the dialogs, so a change of wording there
// fails these tests.
constexpr char kInvalidLogin[] =
    "Either the user name or password you entered is not valid. Please try again.";
constexpr char kLoggedInElsewhere[] =
    "That user is already logged in somewhere, please login under a different user name.";
constexpr char kPasswordIncorrect[] = "Password incorrect -- please try again.";
constexpr char kPasswordsDiffer[] =
    "The two passwords you have entered do not match -- please try again.";
constexpr char kOldPrompt[] = "Please type the old password.";
constexpr char kNewPrompt[] = "Please type the new password.";
constexpr char kRetypePrompt[] = "Retype the new password to verify.";

// Keeps the order in which the prompts came. Comparing the whole list also catches a prompt too
// many, which a search for one text would miss.
std::vector<std::string> ShownTexts(const ScriptedPromptService& prompts) {
    std::vector<std::string> texts;
    for (const platform::Prompt& prompt : prompts.Shown()) texts.push_back(prompt.text);
    return texts;
}

// Ends a dialog a script left open, so that a failed expectation cannot hang the run.
void EnsureEnded(platform::CDialog& dialog) {
    if (!dialog.IsEnded()) {
        // ADD_FAILURE records the failure and goes on, so Dismiss still runs and the modal loop
        // can return.
        ADD_FAILURE() << "the dialog was still open";
        dialog.Dismiss();
    }
}

// A secured project with "admin" logged in at this station, and two more users.
class LoginDialogsTest : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works on a project
        // that was not created.
        ASSERT_TRUE(document.CreateProject(path, 1));
        ann = AddUser("ann", "secret");
        bob = AddUser("bob", "pw");
    }

    // Adds a user whose login name is also the first name. The returned pointer is what the tests
    // compare with the dialog's result, so a match means the very same record object and not just
    // an equal name.
    CUserRecord* AddUser(const char* login, const char* password) {
        auto user = std::make_unique<CUserRecord>(&document);
        user->SetFirstName(login);
        EXPECT_TRUE(user->SetLoginName(login));
        EXPECT_TRUE(user->SetPassword(password));
        EXPECT_EQ(document.Users().AddRecord(user.get()), dbNoError);
        // Let go only after AddRecord has been called: the tests go on using the object, so it
        // must not be deleted when this function ends.
        return user.release();
    }

    std::string FileTitle() { return document.GetRecordStore()->GetFileTitle(); }

    // The order of these members matters. path is built from dir, so dir comes first; members are
    // destroyed in reverse, so the document goes before the services and before the folder that
    // holds its file.
    TempDir dir;
    std::string path = dir.File("Logon.knr");
    fakes::FakeServices services;
    CPreferences preferences;
    CDBDoc document;
    CUserRecord* ann = nullptr;
    CUserRecord* bob = nullptr;
};

TEST_F(LoginDialogsTest, LogonTakesTheAccessControlsAnswer) {
    // bob works at another station of the file.
    CRecordStore station;
    // A second store on the same file plays the other station. It stays open for the whole test,
    // so bob remains registered there while the dialog is tried.
    ASSERT_EQ(station.Open(path), dbNoError);
    ASSERT_EQ(station.RegisterUser(bob->Id()), dbNoError);

    struct Case {
        const char* name;
        const char* password;
        const char* warning;  // null: ann is accepted
    };
    // The name and password checks share one warning, so the user does not learn which was wrong.
    // bob's row has the right password and is refused only because of the other station.
    const Case cases[] = {
        {"ann", "secret", nullptr},
        {"ANN", "SeCrEt", nullptr},  // names and passwords in any case
        {"ann", "wrong", kInvalidLogin},
        {"nobody", "secret", kInvalidLogin},
        {"", "", kInvalidLogin},
        {"bob", "pw", kLoggedInElsewhere},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.password);
        // Each case gets its own prompts and dialog, so neither a leftover warning nor a typed
        // name can reach the next one.
        ScriptedPromptService prompts;
        ScopedPromptService installed(prompts);
        // Only a refused log-in may show a message; the accepted cases check further down that
        // nothing was shown.
        if (c.warning != nullptr) prompts.Expect(PromptAnswer::Ok);

        CLogonDialog dialog;
        dialog.SetDocument(&document);
        // The script runs inside DoModal, so the references it captures are still valid. A failed
        // ASSERT in it leaves only the script, not the test.
        prompts.OnModal([&](ModalDialog& modal) {
            ASSERT_TRUE(modal.SetFieldText(CLogonDialog::kUserNameEdit, c.name));
            ASSERT_TRUE(modal.SetFieldText(CLogonDialog::kPasswordEdit, c.password));
            modal.PressButton(kIdOk);
            // An accepted log-in has ended the dialog with the OK above, and the checks that
            // follow apply to one still open.
            if (c.warning == nullptr) return;
            // Warned, both boxes emptied, the name box ready, still open.
            EXPECT_FALSE(modal.IsEnded());
            EXPECT_EQ(modal.GetFieldText(CLogonDialog::kUserNameEdit), "");
            EXPECT_EQ(modal.GetFieldText(CLogonDialog::kPasswordEdit), "");
            EXPECT_EQ(dialog.focusWidget(), dialog.GetDlgItem(CLogonDialog::kUserNameEdit));
            EXPECT_EQ(dialog.GetUser(), nullptr);
            // A refused log-in keeps the dialog open, so the script has to close it itself before
            // DoModal can return.
            modal.PressButton(kIdCancel);
        });
        const int result = dialog.DoModal();

        if (c.warning == nullptr) {
            EXPECT_EQ(result, kIdOk);
            EXPECT_EQ(dialog.GetUser(), ann);
            EXPECT_TRUE(prompts.Shown().empty());
            std::string name;
            dialog.GetUserName(name);
            // The name comes back as it was typed: for the second case it is "ANN", although the
            // user found is ann.
            EXPECT_EQ(name, c.name);
        } else {
            EXPECT_EQ(result, kIdCancel);
            EXPECT_EQ(dialog.GetUser(), nullptr);
            // Fatal on a mismatch, because the next line reads the first element and needs the
            // list to hold one.
            ASSERT_EQ(ShownTexts(prompts), std::vector<std::string>{c.warning});
            EXPECT_EQ(prompts.Shown()[0].icon, platform::PromptIcon::Warning);
        }
    }
}

TEST_F(LoginDialogsTest, LogonNamesTheFileAndWelcomesInBold) {
    CLogonDialog dialog;
    dialog.SetDocument(&document);
    // Open fills and shows the controls without waiting for an answer, so the test can look at
    // them directly and needs no script.
    dialog.Open();
    EXPECT_EQ(dialog.Title(), "Logon");
    // With an empty title the comparison below would hold even if the prompt named no file.
    ASSERT_FALSE(FileTitle().empty());
    EXPECT_EQ(dialog.GetDlgItemText(CLogonDialog::kPromptText),
              "Please enter your user name and password for the file: " + FileTitle());
    EXPECT_EQ(dialog.GetDlgItemText(CLogonDialog::kWelcomeText), "Welcome to Korrin Web");
    const QFont welcome = dialog.GetDlgItem(CLogonDialog::kWelcomeText)->font();
    EXPECT_TRUE(welcome.bold());
    EXPECT_EQ(welcome.family(), "DejaVu Sans");
    EXPECT_EQ(dialog.focusWidget(), dialog.GetDlgItem(CLogonDialog::kUserNameEdit));
    auto* password = dialog.GetDlgItem<QLineEdit>(CLogonDialog::kPasswordEdit);
    ASSERT_NE(password, nullptr);
    // Password mode makes the line edit show masking characters in place of the typed text.
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
}

TEST_F(LoginDialogsTest, LogonTypedAtTheKeyboard) {
    CLogonDialog dialog;
    dialog.SetDocument(&document);
    // Registered before Exec, which does not return until the dialog has ended. Here real key
    // events drive the widgets, where the tests with DoModal go through the scripted prompt
    // service.
    WhenModalShows([&](QWidget* modal) {
        EXPECT_EQ(modal, &dialog);
        // The focus is asked for again before each key. The name must land in the first box and
        // Tab must lead to the password box, or the log-in fails.
        TypeText(dialog.focusWidget(), "Ann");
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
        TypeText(dialog.focusWidget(), "SECRET");
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
        EnsureEnded(dialog);
    });
    EXPECT_EQ(dialog.Exec(), kIdOk);
    EXPECT_EQ(dialog.GetUser(), ann);
}

TEST_F(LoginDialogsTest, TheAccessControlLogsInThroughTheInstalledDialogs) {
    CLoginDialogs dialogs;
    // The access control finds its dialogs through this service, so it must be set before LogIn is
    // called.
    Services().loginDialogs = &dialogs;
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    prompts.OnModal([](ModalDialog& modal) {
        modal.SetFieldText(CLogonDialog::kUserNameEdit, "ann");
        modal.SetFieldText(CLogonDialog::kPasswordEdit, "SECRET");
        modal.PressButton(kIdOk);
    });
    CAccessControl& access = *document.GetAccessControl();
    // With neither a name nor a password passed in, the access control has to ask, and the script
    // above answers. Afterwards ann has replaced the admin as the current user.
    EXPECT_EQ(access.LogIn(std::nullopt, std::nullopt), CAccessControl::kLoggedIn);
    EXPECT_EQ(access.GetCurrentUser(), ann);
    EXPECT_EQ(prompts.ModalTitles(), std::vector<std::string>{"Logon"});

    // Cancelled: no user, and the one logged in stays.
    prompts.OnModal([](ModalDialog& modal) { modal.PressButton(kIdCancel); });
    // A cancelled dialog yields null, which callers must tell apart from a user.
    EXPECT_EQ(dialogs.AskLogon(document), nullptr);
    EXPECT_EQ(access.GetCurrentUser(), ann);
}

TEST_F(LoginDialogsTest, FilePasswordPassesInAnyCaseAndAWrongOneIsWarnedOf) {
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    prompts.Expect(PromptAnswer::Ok);

    CEnterPasswordDialog dialog;
    dialog.SetDocument(&document);
    // The password the typed text is measured against; it has to be set before the dialog runs.
    dialog.SetExpectedPassword("secret");
    prompts.OnModal([&](ModalDialog& modal) {
        EXPECT_EQ(modal.GetFieldText(CEnterPasswordDialog::kPromptText),
                  "The file " + FileTitle() +
                      " is password protected. Please enter the password below.");
        EXPECT_EQ(dialog.focusWidget(), dialog.GetDlgItem(CEnterPasswordDialog::kPasswordEdit));
        // The right password with one letter more: a comparison of only the first characters would
        // let it pass.
        modal.SetFieldText(CEnterPasswordDialog::kPasswordEdit, "secrets");
        modal.PressButton(kIdOk);
        EXPECT_FALSE(modal.IsEnded());
        EXPECT_EQ(modal.GetFieldText(CEnterPasswordDialog::kPasswordEdit), "");
        EXPECT_EQ(dialog.focusWidget(), dialog.GetDlgItem(CEnterPasswordDialog::kPasswordEdit));
        modal.SetFieldText(CEnterPasswordDialog::kPasswordEdit, "SeCreT");
        modal.PressButton(kIdOk);
    });
    EXPECT_EQ(dialog.DoModal(), kIdOk);
    EXPECT_EQ(ShownTexts(prompts), std::vector<std::string>{kPasswordIncorrect});
    std::string typed;
    dialog.GetPassword(typed);
    // The dialog hands the password back in lower case: "SeCreT" was typed, "secret" is returned.
    EXPECT_EQ(typed, "secret");
}

TEST_F(LoginDialogsTest, FilePasswordThroughTheInstalledDialogs) {
    CLoginDialogs dialogs;
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    // The two scripts are used up in order, one for each dialog: the first call gets the password,
    // the second the cancel.
    prompts.OnModal([](ModalDialog& modal) {
        modal.SetFieldText(CEnterPasswordDialog::kPasswordEdit, "SECRET");
        modal.PressButton(kIdOk);
    });
    prompts.OnModal([](ModalDialog& modal) { modal.PressButton(kIdCancel); });
    EXPECT_TRUE(dialogs.AskFilePassword(document, "secret"));
    EXPECT_FALSE(dialogs.AskFilePassword(document, "secret"));
    EXPECT_EQ(prompts.ModalTitles(), (std::vector<std::string>{"Enter Password", "Enter Password"}));
}

// The log-on dialog as the user meets it, written to the build folder for a person to look at.
TEST_F(LoginDialogsTest, LogonDialogScreenshot) {
    CLogonDialog dialog;
    dialog.SetDocument(&document);
    dialog.Open();
    dialog.SetDlgItemText(CLogonDialog::kUserNameEdit, "ann");
    dialog.SetDlgItemText(CLogonDialog::kPasswordEdit, "secret");

    // The build folder holds the test programs' folder.
    const QDir build(QCoreApplication::applicationDirPath() + "/..");
    // mkpath also succeeds when the folder already exists, so repeated runs are fine.
    ASSERT_TRUE(build.mkpath("screenshots"));
    const QString file = build.absoluteFilePath("screenshots/server-logon-dialog.png");
    // grab renders the widget into a pixmap itself, so nothing that covers the window on a screen
    // can get into the picture.
    const QPixmap shot = dialog.grab();
    ASSERT_TRUE(shot.save(file, "PNG"));

    // Loaded again from disk, so the checks below cover the file that was written and not the
    // pixmap in memory.
    const QImage image(file);
    ASSERT_FALSE(image.isNull());
    // The picture is in device pixels: at a ratio of 2, a dialog of 400 by 300 gives an image of
    // 800 by 600.
    EXPECT_EQ(image.size(), dialog.size() * dialog.devicePixelRatioF());
    // Something is drawn: not every pixel has the colour of the first.
    const QRgb first = image.pixel(0, 0);
    bool drawn = false;
    // Both loops stop at the first pixel that differs, so only a blank picture is read to its end.
    for (int y = 0; y < image.height() && !drawn; ++y) {
        for (int x = 0; x < image.width() && !drawn; ++x) drawn = image.pixel(x, y) != first;
    }
    EXPECT_TRUE(drawn);
}

// ---- Changing a password ----------------------------------------------------------------------

// Types text into the password box and presses OK; the step and prompt the dialog shows after.
struct StepResult {
    int16_t step;
    std::string prompt;
    bool ended;
};
// Carries out one step of the dialog. The result is read after OK has been handled, so it
// describes the step the dialog moved to, not the one the text was typed in.
StepResult Enter(CSetPasswordDialog& dialog, const char* text) {
    EXPECT_TRUE(dialog.SetFieldText(CSetPasswordDialog::kPasswordEdit, text));
    dialog.PressButton(kIdOk);
    // A dialog that has ended is not checked for an empty box or for focus; those belong to a
    // further entry.
    if (!dialog.IsEnded()) {
        // Every step that keeps the dialog open empties the box.
        EXPECT_EQ(dialog.GetFieldText(CSetPasswordDialog::kPasswordEdit), "") << text;
        EXPECT_EQ(dialog.focusWidget(), dialog.GetDlgItem(CSetPasswordDialog::kPasswordEdit));
    }
    return {dialog.GetStep(), dialog.GetFieldText(CSetPasswordDialog::kPromptText),
            dialog.IsEnded()};
}

TEST(LoginDialogsSetPasswordTest, WithoutAnOldPasswordAnEmptyEntryRemovesThePassword) {
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    CSetPasswordDialog dialog;
    dialog.Open();
    EXPECT_EQ(dialog.Title(), "Set Password");
    EXPECT_EQ(dialog.GetStep(), CSetPasswordDialog::kNewPasswordStep);
    EXPECT_EQ(dialog.GetFieldText(CSetPasswordDialog::kPromptText), kNewPrompt);
    EXPECT_EQ(dialog.focusWidget(), dialog.GetDlgItem(CSetPasswordDialog::kPasswordEdit));
    // A single OK is enough here: an empty new password is not asked for a second time.
    EXPECT_TRUE(Enter(dialog, "").ended);
    EXPECT_EQ(dialog.Result(), kIdOk);
    // Starts with a text that is not the expected one, so the check fails if GetNewPassword leaves
    // the string alone instead of emptying it.
    std::string password = "unchanged";
    dialog.GetNewPassword(password);
    EXPECT_EQ(password, "");
}

TEST(LoginDialogsSetPasswordTest, StepsWarningsAndTheLowerCaseResult) {
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    // One answer for each of the two rows below that carry a warning.
    prompts.Expect(PromptAnswer::Ok).Expect(PromptAnswer::Ok);
    CSetPasswordDialog dialog;
    // Set before Open, since the old password decides the first step: with one the dialog starts
    // by asking for it, without one it starts at the new password.
    dialog.SetOldPassword("abc");
    dialog.Open();
    EXPECT_EQ(dialog.GetStep(), CSetPasswordDialog::kOldPasswordStep);
    EXPECT_EQ(dialog.GetFieldText(CSetPasswordDialog::kPromptText), kOldPrompt);

    struct Step {
        const char* typed;
        int16_t step;        // the step after
        const char* prompt;  // its prompt
        const char* warning;
    };
    // The rows build on each other and must stay in this order: each is typed into the step the
    // row before left behind.
    const Step steps[] = {
        {"x", 1, kOldPrompt, kPasswordIncorrect},  // a wrong old password stays in step 1
        {"ABC", 2, kNewPrompt, nullptr},           // the old one in any case goes on
        {"New1", 3, kRetypePrompt, nullptr},
        {"new2", 2, kNewPrompt, kPasswordsDiffer},  // back to step 2: both typed again
        {"NEW1", 3, kRetypePrompt, nullptr},        // the first entry was dropped
    };
    // Warnings expected so far. After the five rows it stands at 1, 1, 1, 2 and 2, so a warning in
    // a row that should have none is noticed as well.
    size_t warnings = 0;
    for (const Step& s : steps) {
        const StepResult result = Enter(dialog, s.typed);
        EXPECT_FALSE(result.ended) << s.typed;
        EXPECT_EQ(result.step, s.step) << s.typed;
        EXPECT_EQ(result.prompt, s.prompt) << s.typed;
        if (s.warning != nullptr) {
            ++warnings;
            // Fatal if the count is off, because back() on an empty list is undefined.
            ASSERT_EQ(prompts.Shown().size(), warnings) << s.typed;
            EXPECT_EQ(prompts.Shown().back().text, s.warning) << s.typed;
        }
        EXPECT_EQ(prompts.Shown().size(), warnings) << s.typed;
    }
    // Repeats the last row's "NEW1" in other letters: the two entries are compared without regard
    // to case, and the result is lower case.
    EXPECT_TRUE(Enter(dialog, "New1").ended);
    EXPECT_EQ(dialog.Result(), kIdOk);
    std::string password;
    dialog.GetNewPassword(password);
    EXPECT_EQ(password, "new1");
}

TEST(LoginDialogsSetPasswordTest, ThroughTheInstalledDialogs) {
    CLoginDialogs dialogs;
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    // One script plays the whole dialog: the old password, the new one and its repeat, each in
    // different capitals from what it is compared with.
    prompts.OnModal([](ModalDialog& modal) {
        modal.SetFieldText(CSetPasswordDialog::kPasswordEdit, "Old");
        modal.PressButton(kIdOk);
        modal.SetFieldText(CSetPasswordDialog::kPasswordEdit, "MiXeD");
        modal.PressButton(kIdOk);
        modal.SetFieldText(CSetPasswordDialog::kPasswordEdit, "mixed");
        modal.PressButton(kIdOk);
    });
    // An empty old password skips the first step, so "new" is already the new password and the
    // cancel comes while its repeat is asked for.
    prompts.OnModal([](ModalDialog& modal) {
        modal.SetFieldText(CSetPasswordDialog::kPasswordEdit, "new");
        modal.PressButton(kIdOk);
        modal.PressButton(kIdCancel);
    });
    // The scripts run in the order they were queued, so this call must come first; its result is
    // the lower-case form of "MiXeD".
    EXPECT_EQ(dialogs.AskNewPassword("old"), std::optional<std::string>("mixed"));
    // Cancel after a first entry gives nothing, not that entry.
    EXPECT_EQ(dialogs.AskNewPassword(""), std::nullopt);
}

TEST(LoginDialogsSetPasswordTest, ChangedAtTheKeyboard) {
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    CSetPasswordDialog dialog;
    dialog.SetOldPassword("abc");
    WhenModalShows([&](QWidget*) {
        // The same box serves all three steps, so the pointer can be fetched once and used for
        // every entry.
        QWidget* box = dialog.GetDlgItem(CSetPasswordDialog::kPasswordEdit);
        EXPECT_EQ(dialog.focusWidget(), box);
        // Old password, new password, repeat: Return alone must press OK in each step, and the
        // last one ends the dialog.
        for (const char* typed : {"Abc", "Zed", "zED"}) {
            TypeText(box, typed);
            QTest::keyClick(box, Qt::Key_Return);
        }
        EnsureEnded(dialog);
    });
    EXPECT_EQ(dialog.Exec(), kIdOk);
    std::string password;
    dialog.GetNewPassword(password);
    EXPECT_EQ(password, "zed");
}

// Every box of the three dialogs holds 32 bytes of UTF-8: a character that would make a 33rd
// byte is refused, set or typed.
TEST(LoginDialogsSetPasswordTest, EveryBoxRefusesA33rdByte) {
    // A dialog is made afresh for each row, even where two rows name the same class, so text in
    // one box cannot influence the test of another.
    struct Box {
        std::function<std::unique_ptr<platform::CDialog>()> make;
        int id;
    };
    const std::vector<Box> boxes = {
        {[] { return std::make_unique<CLogonDialog>(); }, CLogonDialog::kUserNameEdit},
        {[] { return std::make_unique<CLogonDialog>(); }, CLogonDialog::kPasswordEdit},
        {[] { return std::make_unique<CEnterPasswordDialog>(); },
         CEnterPasswordDialog::kPasswordEdit},
        {[] { return std::make_unique<CSetPasswordDialog>(); }, CSetPasswordDialog::kPasswordEdit},
    };
    // One byte short of the limit: a one-byte character still fits, a two-byte one does not.
    const std::string ascii31(31, 'a');
    for (const Box& box : boxes) {
        SCOPED_TRACE(box.id);
        std::unique_ptr<platform::CDialog> dialog = box.make();
        dialog->Open();
        // These two bytes are a single character, so the text would come to 31 + 2 = 33 bytes. The
        // character is dropped whole, not cut in half, and the call still reports success.
        EXPECT_TRUE(dialog->SetFieldText(box.id, ascii31 + "\xC3\xA9"));
        EXPECT_EQ(dialog->GetFieldText(box.id), ascii31);
        // 31 + 1 = 32 bytes, exactly the limit, so this text is kept in full.
        EXPECT_TRUE(dialog->SetFieldText(box.id, ascii31 + "b"));
        EXPECT_EQ(dialog->GetFieldText(box.id), ascii31 + "b");

        auto* edit = dialog->GetDlgItem<QLineEdit>(box.id);
        ASSERT_NE(edit, nullptr);
        // Emptied first, because the text set above already fills the box and would block the
        // typing.
        edit->clear();
        // The same two-byte character, now typed. The line edit would count 32 characters here, so
        // a plain character limit of 32 would let it in; only a count of the UTF-8 bytes refuses
        // it.
        TypeText(edit, QString::fromStdString(ascii31) + QChar(0xE9));
        EXPECT_EQ(dialog->GetFieldText(box.id), ascii31);
        // The b brings the text to 32 bytes and is taken; the c would be the 33rd and is refused.
        TypeText(edit, "bc");
        EXPECT_EQ(dialog->GetFieldText(box.id), ascii31 + "b");
    }
}

}  // namespace

// File New on a secured project asks for the administrator's password before the project is
// served; left without one, the administrator is told to set one.
#include <string>

#include <gtest/gtest.h>

#include "ServerAppFixture.h"
#include "app/shell/LoginDialogs.h"
#include "app/shell/SetPasswordDialog.h"
#include "document/DBDoc.h"
#include "platform/PromptService.h"
#include "records/project/AccessControl.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"

namespace {

// Compared whole with the status bar, but only searched for within standard error, where other
// output may surround it.
constexpr const char* kNoPasswordLine =
    "The administrator has no password: set one before serving the project on the web.";

// Installs the real log-in dialogs, so the password question runs through the dialog class itself
// and only the user's answers are scripted. SetUp hands out the address of dialogs_, so that
// member has to live as long as the application may ask.
class CreateProjectAdminPasswordTest : public ServerAppFixture {
protected:
    void SetUp() override { Services().loginDialogs = &dialogs_; }

    // File New at name; the Set Password dialog gets script, then the instructions come.
    void CreateWith(const std::string& name, std::function<void(platform::ModalDialog&)> script) {
        // The file name, the dialog script and the instructions are queued first, because
        // OnFileNew asks for all of them before it returns.
        const std::string path = dir_.File(name);
        prompts_.ExpectFile(path);
        prompts_.OnModal([this, script](platform::ModalDialog& dialog) {
            EXPECT_EQ(dialog.Title(), "Set Password");
            EXPECT_EQ(App().GetOpenProject(), nullptr) << "asked before the project is served";
            // A script that never ran would leave its checks unexecuted without a failure; the
            // count lets a test see that the dialog came exactly once.
            ++passwordDialogs_;
            script(dialog);
        });
        ExpectInstructions();
        App().OnFileNew();
    }

    std::string AdministratorPassword() {
        CDBDoc* project = App().GetOpenProject();
        EXPECT_NE(project, nullptr);
        // EXPECT_NE records the failure but does not return, so this line keeps the null project
        // from being dereferenced. The "?" cannot be mistaken for "", which here means no
        // password.
        if (project == nullptr) return "?";
        std::string password = "?";
        // If GetPassword left the string alone, "?" would remain and fail the comparison with ""
        // as well as the one with "secret".
        project->GetAccessControl()->GetCurrentUser()->GetPassword(password);
        return password;
    }

    CLoginDialogs dialogs_;
    int passwordDialogs_ = 0;
};

TEST_F(CreateProjectAdminPasswordTest, TheTypedPasswordIsStoredInLowerCase) {
    StartWithoutProject();
    CreateWith("Typed.knr", [](platform::ModalDialog& dialog) {
        // Without an old password the dialog asks for the new one and then for a repeat, so the
        // same text is entered and confirmed twice.
        dialog.SetFieldText(CSetPasswordDialog::kPasswordEdit, "SeCret");
        dialog.PressButton(platform::kIdOk);
        dialog.SetFieldText(CSetPasswordDialog::kPasswordEdit, "SeCret");
        dialog.PressButton(platform::kIdOk);
    });
    EXPECT_EQ(passwordDialogs_, 1);
    EXPECT_EQ(AdministratorPassword(), "secret");
    EXPECT_NE(Frame().StatusText(), kNoPasswordLine);
    // Stored, not only held in memory: the web's check reads the file's user as the document
    // holds it after a reopen.
    CDBDoc* project = App().GetOpenProject();
    ASSERT_NE(project, nullptr);
    // A second document on the same file reads what was written to it, independent of the user
    // object the application holds.
    CDBDoc reopened;
    ASSERT_EQ(reopened.AttachFile(project->GetPathName()), dbNoError);
    CUserRecord* admin = reopened.Users().FindByLoginName("admin");
    ASSERT_NE(admin, nullptr);
    std::string stored;
    admin->GetPassword(stored);
    EXPECT_EQ(stored, "secret");
}

TEST_F(CreateProjectAdminPasswordTest, CancelKeepsNoPasswordAndSaysSoInTheStatusBar) {
    StartWithoutProject();
    CreateWith("Cancelled.knr",
               [](platform::ModalDialog& dialog) { dialog.PressButton(platform::kIdCancel); });
    EXPECT_EQ(passwordDialogs_, 1);
    EXPECT_EQ(AdministratorPassword(), "");
    EXPECT_EQ(Frame().StatusText(), kNoPasswordLine);
}

TEST_F(CreateProjectAdminPasswordTest, WithNobodyToAskItIsSaidOnStandardError) {
    StartWithoutProject();
    prompts_.SetInteractive(false);
    prompts_.ExpectFile(dir_.File("Headless.knr"));
    prompts_.AllowUnscripted();
    // Capture has to start before File New runs. Fetching the text ends the capture, so messages
    // of the checks below reach the real standard error again.
    testing::internal::CaptureStderr();
    App().OnFileNew();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(passwordDialogs_, 0);
    EXPECT_EQ(AdministratorPassword(), "");
    EXPECT_NE(said.find(kNoPasswordLine), std::string::npos) << said;
}

}  // namespace

// The Active Users dialog over a copy of the demo project: the user block's users one line each,
// web sessions marked, a gone user's empty line, and "Logout Web User" ending only a web session
// that is still there when the button is pressed.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QListWidget>

#include <gtest/gtest.h>

#include "app/dialogs/ActiveUsersDialog.h"
#include "core/store/RecordStore.h"
#include "fakes/FakeServices.h"
#include "fakes/FakeWebServer.h"
#include "platform/ModalDialog.h"
#include "support/ScriptedPromptService.h"
#include "ui/records/DemoDocument.h"

namespace {

using platform::kIdOk;
using platform::ModalDialog;

// A user id no record has: the block may hold one whose record was deleted meanwhile.
constexpr uint32_t kGoneId = 9999;

// Shared set-up for the tests: four users in the project file's user block, one of them with a web
// session. The tests address list rows by number, so the order of registration matters: demo is
// row 0, alice 1, bob 2 and the id without a record 3.
class AppDialogsActiveUsersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the dereferences below and
        // in the tests rely on these two checks.
        ASSERT_NE(demo.User("alice"), nullptr);
        ASSERT_NE(demo.User("bob"), nullptr);
        alice = demo.User("alice")->Id();
        bob = demo.User("bob")->Id();
        CRecordStore& store = *demo.Doc().GetRecordStore();
        // demo is this desktop's own user; alice is on the web here; bob at another station.
        ASSERT_EQ(store.RegisterSessionUser(alice), dbNoError);
        ASSERT_EQ(store.RegisterSessionUser(bob), dbNoError);
        // Registered last, so it gives row 3, with empty text and kGoneUser in place of its id.
        ASSERT_EQ(store.RegisterSessionUser(kGoneId), dbNoError);
        auto session = std::make_unique<fakes::FakeWebSession>(alice);
        session->destroyed = &aliceEnded;
        // Taken before the move, because the document owns the session afterwards. The pointer is
        // valid only until that session ends; aliceEnded tells when it has.
        aliceSession = session.get();
        demo.Doc().AddWebSession(std::move(session));
    }

    // The login must exist, since the looked-up record is not checked for null.
    std::string DisplayName(const std::string& login) {
        std::string name;
        demo.User(login)->GetDisplayName(name);
        return name;
    }

    static std::vector<std::string> Lines(QListWidget* list) {
        std::vector<std::string> lines;
        for (int row = 0; row < list->count(); ++row) lines.push_back(list->item(row)->text().toStdString());
        return lines;
    }

    // Declaration order counts: demo is built on dir, and installed refers to prompts, so each is
    // destroyed before what it uses.
    TempDir dir;
    DemoDocument demo{dir};
    fakes::FakeServices services;
    ScriptedPromptService prompts;
    ScopedPromptService installed{prompts};
    uint32_t alice = 0;
    uint32_t bob = 0;
    fakes::FakeWebSession* aliceSession = nullptr;
    bool aliceEnded = false;
};

TEST_F(AppDialogsActiveUsersTest, ListsTheRegisteredUsersAndEndsOnlyTheWebUsersSession) {
    const uint32_t demoId = demo.User("demo")->Id();
    CActiveUsersDialog dialog;
    dialog.SetDocument(&demo.Doc());
    // The script is only stored here and runs inside DoModal below. An ASSERT that fails in it
    // leaves the lambda alone, not the test.
    prompts.OnModal([&](ModalDialog& modal) {
        EXPECT_EQ(modal.Title(), "Active Users");
        QListWidget* list = dialog.Users();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(Lines(list), (std::vector<std::string>{DisplayName("demo"), DisplayName("alice") + " (web)",
                                                         DisplayName("bob"), ""}));
        EXPECT_EQ(dialog.UserIds(), (std::vector<uint32_t>{demoId, alice, bob, CActiveUsersDialog::kGoneUser}));
        QWidget* logout = dialog.GetDlgItem(CActiveUsersDialog::kIdLogout);
        EXPECT_FALSE(logout->isEnabled());

        // The button is offered for the web user alone; the gone user's line is selectable.
        struct Case {
            int row;
            bool enabled;
        };
        // Visits every line and comes back to alice's, so the button is seen going off and on
        // again, and row 1 is the current one for the press further down.
        for (const Case& c : {Case{1, true}, Case{2, false}, Case{3, false}, Case{0, false}, Case{1, true}}) {
            list->setCurrentRow(c.row);
            EXPECT_EQ(list->currentRow(), c.row);
            EXPECT_EQ(logout->isEnabled(), c.enabled) << "line " << c.row;
        }

        // QPixmap's save does not create missing folders; create_directories accepts one that
        // already exists.
        std::filesystem::create_directories(KORRIN_SCREENSHOTS);
        EXPECT_TRUE(dialog.grab().save(QStringLiteral(KORRIN_SCREENSHOTS "/app-active-users.png")));

        const uint32_t before = demo.User("alice")->GetLastLogout();
        // Moves the clock on two minutes so that the logout time can be strictly greater than the
        // one read before.
        demo.Clock().AdvanceMilliseconds(120'000);
        EXPECT_TRUE(modal.PressButton(CActiveUsersDialog::kIdLogout));
        EXPECT_TRUE(aliceEnded);
        EXPECT_TRUE(demo.Doc().WebSessions().empty());
        EXPECT_GT(demo.User("alice")->GetLastLogout(), before);
        // With alice's line gone bob moves from row 2 to row 1, the row that was selected. The
        // checks below make sure the selection does not pass to him and the button goes off.
        EXPECT_EQ(Lines(list), (std::vector<std::string>{DisplayName("demo"), DisplayName("bob"), ""}));
        EXPECT_EQ(dialog.UserIds(), (std::vector<uint32_t>{demoId, bob, CActiveUsersDialog::kGoneUser}));
        EXPECT_FALSE(logout->isEnabled());
        EXPECT_TRUE(list->selectedItems().isEmpty());
        modal.PressButton(kIdOk);
    });
    EXPECT_EQ(dialog.DoModal(), kIdOk);
    EXPECT_EQ(dialog.HelpContext(), CActiveUsersDialog::kHelpContext);
}

TEST_F(AppDialogsActiveUsersTest, ASessionEndedWhileTheDialogShowsIsLookedUpAgainAndNothingElseEnds) {
    CActiveUsersDialog dialog;
    dialog.SetDocument(&demo.Doc());
    prompts.OnModal([&](ModalDialog& modal) {
        QListWidget* list = dialog.Users();
        ASSERT_NE(list, nullptr);
        list->setCurrentRow(1);
        ASSERT_TRUE(dialog.GetDlgItem(CActiveUsersDialog::kIdLogout)->isEnabled());

        // A request ends alice's session, and bob opens one, before the button is pressed.
        demo.Doc().EndWebSession(aliceSession);
        // From here aliceSession points at a destroyed object and must not be used.
        ASSERT_TRUE(aliceEnded);
        bool bobEnded = false;
        auto bobSession = std::make_unique<fakes::FakeWebSession>(bob);
        bobSession->destroyed = &bobEnded;
        demo.Doc().AddWebSession(std::move(bobSession));
        // 0 means that the user has no session. Bob now holds the only one, so ending a session
        // without matching it to the selected user would hit his.
        EXPECT_EQ(dialog.FindSessionNumber(bob), 1);
        EXPECT_EQ(dialog.FindSessionNumber(alice), 0);

        // The press is accepted because the button was enabled when the line was selected; the
        // session is looked up only now.
        EXPECT_TRUE(modal.PressButton(CActiveUsersDialog::kIdLogout));
        EXPECT_FALSE(bobEnded);
        EXPECT_EQ(demo.Doc().WebSessions().size(), 1u);
        EXPECT_EQ(list->count(), 4);  // alice's line stays: there was nothing of hers to end
        EXPECT_FALSE(dialog.GetDlgItem(CActiveUsersDialog::kIdLogout)->isEnabled());
        modal.PressButton(kIdOk);
    });
    EXPECT_EQ(dialog.DoModal(), kIdOk);
}

TEST_F(AppDialogsActiveUsersTest, WithoutADocumentOrAProjectTheListIsEmpty) {
    struct Case {
        bool document;
    };
    // First a dialog that was given no document, then one whose document has no project open. Each
    // pass has its own document, declared before the dialog so that it outlives it.
    for (const Case& c : {Case{false}, Case{true}}) {
        CDBDoc closed(demo.Clock());
        CActiveUsersDialog dialog;
        if (c.document) dialog.SetDocument(&closed);
        prompts.OnModal([&](ModalDialog& modal) {
            EXPECT_EQ(dialog.Users()->count(), 0);
            EXPECT_TRUE(dialog.UserIds().empty());
            // PressButton answers false here, unlike in the tests above where a web user's line is
            // selected.
            EXPECT_FALSE(modal.PressButton(CActiveUsersDialog::kIdLogout));
            modal.PressButton(kIdOk);
        });
        EXPECT_EQ(dialog.DoModal(), kIdOk);
    }
}

TEST_F(AppDialogsActiveUsersTest, TheRunnerShowsTheDialogOverTheDocument) {
    prompts.OnModal([&](ModalDialog& modal) {
        EXPECT_EQ(modal.Title(), "Active Users");
        EXPECT_EQ(modal.GetFieldText(CActiveUsersDialog::kIdLogout), "Logout Web User");
        modal.PressButton(kIdOk);
    });
    RunActiveUsersDialog(demo.Doc());
    // Shows that the dialog really ran: had the runner opened none, the expectations in the script
    // would never have been checked and the test would pass unnoticed.
    EXPECT_EQ(prompts.PendingModalScripts(), 0u);
}

}  // namespace

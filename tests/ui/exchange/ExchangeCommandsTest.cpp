// The project's exchange and mail commands over a fake mail exchange: which dialog each opens
// and with what, when Send Mail is offered, and what it does with the dialog's answer.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/services/Services.h"
#include "core/store/FileFormat.h"
#include "document/prefs/Preferences.h"
#include "fakes/FakeMailExchange.h"
#include "records/project/AccessControl.h"
#include "ui/records/DemoDocument.h"

namespace {

// Puts a fake mail exchange in place of the real service and runs the document's commands against
// it. A command is looked up by id in the document's own table, and its enabled check and handler
// are called on the demo document. The fake notes which dialogs were opened, the export requests
// and the mail sent, which the tests then read. What a dialog should answer is pushed into the
// fake before the command runs.
class MailDialogsCommandTest : public testing::Test {
protected:
    // The previous service is kept before it is replaced, and the destructor puts it back, so no
    // later test sees a pointer to this test's fake.
    MailDialogsCommandTest() : saved_(Services().mail) { Services().mail = &mail_; }
    ~MailDialogsCommandTest() override { Services().mail = saved_; }

    // Runs the document's command id; false when the table has none.
    bool RunCommand(uint32_t id) {
        // A disabled command is not run and also gives false, but only an unknown id fails the
        // test.
        for (const CDBDoc::Command& command : CDBDoc::Commands()) {
            if (command.id != id) continue;
            if (!(demo_.Doc().*command.enabled)()) return false;
            (demo_.Doc().*command.handler)();
            return true;
        }
        ADD_FAILURE() << "no command " << id;
        return false;
    }
    // An unknown id gives false here without failing the test.
    bool Enabled(uint32_t id) {
        for (const CDBDoc::Command& command : CDBDoc::Commands()) {
            if (command.id == id) return (demo_.Doc().*command.enabled)();
        }
        return false;
    }

    IMailExchange* saved_;
    fakes::FakeMailExchange mail_;
    CPreferences preferences_;
    TempDir dir_;
    DemoDocument demo_{dir_};
};

TEST_F(MailDialogsCommandTest, EachCommandOpensItsDialog) {
    struct Case {
        uint32_t id;
        const char* dialog;
    };
    for (const Case& c : {Case{32782, "import"}, Case{32784, "export"}, Case{32936, "customize fennick"},
                          Case{32962, "edit mail templates"}}) {
        SCOPED_TRACE(c.dialog);
        // Emptied for each case, so that the comparison below sees one dialog and not those of
        // earlier cases.
        mail_.dialogs.clear();
        EXPECT_TRUE(Enabled(c.id));
        EXPECT_TRUE(RunCommand(c.id));
        EXPECT_EQ(mail_.dialogs, std::vector<std::string>{c.dialog});
    }
    ASSERT_EQ(mail_.exports.size(), 1u);
    EXPECT_TRUE(mail_.exports[0].wholeTable);
    EXPECT_EQ(mail_.exports[0].tableCode, FourCharCode("dfct"));
}

TEST_F(MailDialogsCommandTest, SendMailIsOfferedWithMapiOrSmtpAndSendsFromTheLoggedInUser) {
    struct Offer {
        int32_t mapi, smtp;
        bool enabled;
    };
    // The last case leaves both flags on, which the Send Mail runs below need, since RunCommand
    // does not call the handler of a disabled command.
    for (const Offer& offer : {Offer{0, 0, false}, Offer{1, 0, true}, Offer{0, 1, true}, Offer{1, 1, true}}) {
        preferences_.EnableMAPI = offer.mapi;
        preferences_.EnableSMTP = offer.smtp;
        EXPECT_EQ(Enabled(32945), offer.enabled) << offer.mapi << offer.smtp;
    }

    // Cancel sends nothing.
    EXPECT_TRUE(RunCommand(32945));
    EXPECT_TRUE(mail_.notifications.empty());
    EXPECT_EQ(mail_.deliverCalls, 0);

    // OK: the ids that name people, in their order; an id without a record is dropped.
    const uint32_t alice = demo_.User("alice")->Id();
    const uint32_t bob = demo_.User("bob")->Id();
    // Bob is put before Alice to show that the given order is kept and not sorted by id or name.
    // No record has the id 999999, so two recipients remain of three.
    mail_.sendMailAnswers.Push(SendMailRequest{"Hello", "a\rb", {bob, 999999, alice}});
    EXPECT_TRUE(RunCommand(32945));
    ASSERT_EQ(mail_.notifications.size(), 1u);
    const auto& sent = mail_.notifications[0];
    EXPECT_EQ(sent.subject, "Hello");
    EXPECT_EQ(sent.text, "a\rb");
    EXPECT_EQ(sent.recipients, (std::vector<CUserRecord*>{demo_.User("bob"), demo_.User("alice")}));
    EXPECT_EQ(sent.sender, demo_.Doc().GetAccessControl()->GetCurrentUser());
    EXPECT_EQ(sent.sender, demo_.User("demo"));
    EXPECT_EQ(mail_.deliverCalls, 1);
}

}  // namespace

// Send Mail from the project's command to a real SMTP server (aiosmtpd): the dialog's recipients,
// subject and typed body reach it through the real mail exchange, one message for both.
#include <string>

#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "core/services/Services.h"
#include "document/prefs/Preferences.h"
#include "exchange/MailExchange.h"
#include "exchange/mail/MailUi.h"
#include "platform/ModalDialog.h"
#include "support/ScriptedPromptService.h"
#include "support/SmtpSink.h"
#include "support/qt/Driving.h"
#include "ui/exchange/AddMailRecipientsDialog.h"
#include "ui/exchange/ExchangeDialogs.h"
#include "ui/exchange/SendMailDialog.h"
#include "ui/records/DemoDocument.h"

namespace {

using platform::kIdOk;
using platform::ModalDialog;

TEST(MailDialogsSmtpTest, SendMailReachesTheServerOnceForBoth) {
    // The sink is shared, while the checks below expect exactly one message in it. Another message
    // sent to the same sink earlier would upset those counts.
    SmtpSink& sink = SharedSmtpSink();
    ASSERT_TRUE(sink.IsRunning()) << sink.Why();
    CPreferences preferences;
    MailSettings settings = preferences.GetMailSettings();
    settings.EnableSMTP = 1;
    settings.BackgroundMail = 0;
    settings.SMTPHost = sink.Host();
    preferences.SetMailSettings(settings);

    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    HeadlessMailUi ui;
    CExchangeDialogs dialogs;
    CMailExchange mail(ui);
    mail.SetDialogs(&dialogs);
    // The exchange is a local object, so the earlier pointer is put back before the test ends and
    // Services() is never left pointing at a dead one.
    IMailExchange* saved = Services().mail;
    Services().mail = &mail;
    {
        // The inner scope ends the document and its directory while the test's exchange is still
        // installed.
        TempDir dir;
        DemoDocument demo(dir);
        // Set before the command runs, because the command opens the dialog and does not return
        // until the handler has answered it.
        prompts.OnModal([&](ModalDialog& opened) {
            auto& dialog = static_cast<CSendMailDialog&>(opened);
            // The handler for the nested dialog must be in place before Add is pressed, as that
            // press opens it.
            prompts.OnModal([](ModalDialog& add) {
                auto* list = static_cast<CAddMailRecipientsDialog&>(add).GetDlgItem<QListWidget>(
                    CAddMailRecipientsDialog::kCandidates);
                for (int row = 0; row < list->count(); ++row) {
                    const QString name = list->item(row)->text();
                    // Each row is set either way, so a row that was selected beforehand doesn't
                    // add a third recipient.
                    list->item(row)->setSelected(name == "alice" || name == "bob");
                }
                add.PressButton(kIdOk);
            });
            dialog.PressButton(CSendMailDialog::kAdd);
            dialog.SetDlgItemText(CSendMailDialog::kSubject, "Build moved");
            auto* body = dialog.GetDlgItem<QPlainTextEdit>(CSendMailDialog::kBody);
            // The body is typed key by key, so it passes through the editor's own key handling
            // rather than being set as text.
            body->setFocus();
            QTest::keyClick(body, Qt::Key_A);
            QTest::keyClick(body, Qt::Key_Return);
            QTest::keyClick(body, Qt::Key_B);
            dialog.PressButton(kIdOk);
        });
        // The handler is looked up by its command id and called on the document through a member
        // pointer. If no entry matched, nothing would be sent and the wait below would fail.
        for (const CDBDoc::Command& command : CDBDoc::Commands()) {
            if (command.id == 32945) (demo.Doc().*command.handler)();
        }
    }
    Services().mail = saved;

    // One message, queued once, whose envelope names each of the two once.
    ASSERT_TRUE(sink.WaitForMessages(1, std::chrono::seconds(10)));
    const std::vector<std::string> envelopes = sink.Envelopes();
    ASSERT_EQ(envelopes.size(), 1u);
    for (const char* address : {"alice@demo.example", "bob@demo.example"}) {
        const size_t at = envelopes[0].find(address);
        EXPECT_NE(at, std::string::npos) << address;
        // The search resumes one past the first hit to find a repeat. When there was no hit, npos
        // + 1 wraps to 0 and the search again finds nothing.
        EXPECT_EQ(envelopes[0].find(address, at + 1), std::string::npos) << address;
    }
    const std::string message = sink.MessageText(1);
    EXPECT_NE(message.find("Build moved"), std::string::npos);
    const size_t bodyAt = message.find("\r\n\r\n");
    ASSERT_NE(bodyAt, std::string::npos);
    // The first blank line ends the headers, and its four bytes are skipped. The Return key
    // arrives as CR LF, and the body ends with one too.
    EXPECT_EQ(message.substr(bodyAt + 4), "a\r\nb\r\n") << message;
}

}  // namespace

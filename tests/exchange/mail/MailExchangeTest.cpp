// CMailExchange, the program's mail behind Services().mail: what it tells of a failed save, and
// a queue that nobody could resume loading enabled.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "exchange/MailExchange.h"
#include "exchange/mail/MailQueue.h"
#include "platform/File.h"
#include "support/ScriptedMailUi.h"

namespace {

// Takes a mail queue with one message through a failed save, a good one and a reload by a second
// CMailExchange. Both objects use the same file name, which is how the message gets from one to
// the other.
std::unique_ptr<CMailMessage> Message() {
    auto message = std::make_unique<CMailMessage>();
    message->SetSender("A", "a@x");
    message->AddRecipient("R", "r@x", 1);
    return message;
}

TEST(MailQueueExchangeTest, AFailedSaveIsToldAndAPausedQueueLoadsEnabledWhenNobodyCanResumeIt) {
    ScriptedMailUi ui;
    CMailExchange mail(ui);
    mail.LoadFromTempFile(MailQueueKind::kSmtp, "knexchange.dat");
    mail.Sender().Queue(MailQueueKind::kSmtp).Append(Message());
    mail.SetSendingEnabled(MailQueueKind::kSmtp, false);

    // Every write fails while this hook is set, whatever its path.
    platform::SetWriteHook([](const platform::WriteHookCall&) {
        platform::WriteHookDecision decision;
        decision.action = platform::WriteHookDecision::Fail;
        return decision;
    });
    mail.SaveToTempFile(MailQueueKind::kSmtp);
    platform::SetWriteHook(nullptr);
    EXPECT_EQ(ui.Alerts(), (std::vector<std::string>{std::string(kMailQueueSaveFailedText)}));

    mail.SaveToTempFile(MailQueueKind::kSmtp);
    // Empties the queue in memory only after the good save; the file keeps the message, which is
    // loaded below.
    mail.RemoveAll(MailQueueKind::kSmtp);
    EXPECT_EQ(ui.Alerts().size(), 1u);

    ScriptedMailUi nobody({}, false);
    CMailExchange headless(nobody);
    headless.LoadFromTempFile(MailQueueKind::kSmtp, "knexchange.dat");
    EXPECT_EQ(headless.GetMessageCount(MailQueueKind::kSmtp), 1u);
    // The queue was saved while paused, yet loads enabled with this user interface.
    EXPECT_TRUE(headless.IsSendingEnabled(MailQueueKind::kSmtp));
}

}  // namespace

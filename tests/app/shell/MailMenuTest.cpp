// The mail menu over the real mail exchange: a message the SMTP server could not take waits in the
// paused queue and the menu counts it; resumed once the server is up, it goes.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "ServerAppFixture.h"
#include "core/services/Services.h"
#include "exchange/MailExchange.h"
#include "exchange/mail/MailQueue.h"
#include "platform/qt/CommandRouter.h"
#include "support/ScriptedMailUi.h"
#include "support/SmtpSink.h"

namespace {

constexpr uint32_t kPauseSmtpMail = 32948;

// A loopback port nobody listens on: connecting to it is refused at once.
uint16_t ClosedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    uint16_t port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

class MailMenuTest : public ServerAppFixture {
protected:
    void SetSmtpHost(const std::string& host) {
        MailSettings mail = Prefs().GetMailSettings();
        mail.EnableSMTP = 1;
        mail.BackgroundMail = 1;
        mail.SMTPHost = host;
        Prefs().SetMailSettings(mail);
    }
    platform::CCmdUI Update(uint32_t id) { return Frame().Router().Update(id); }
};

TEST_F(MailMenuTest, AQueuedMessageIsCountedInTheMenuAndSentWhenResumed) {
    MakeApp();
    const uint16_t closed = ClosedPort();
    ASSERT_NE(closed, 0);
    SetSmtpHost("127.0.0.1:" + std::to_string(closed));
    StartWithoutProject();
    OpenNewProject("Mail.knr");

    ScriptedMailUi ui;  // every Mail Error prompt answers Stop Sending
    CMailExchange exchange(ui);
    Services().mail = &exchange;
    auto message = std::make_unique<CMailMessage>();
    message->SetSender("Demo", "demo@demo.example");
    message->SetSubject("Defect 2 has been assigned to you");
    message->SetBody("Summary: Crash\r");
    message->AddRecipient("Bob", "bob@demo.example", 1);
    ASSERT_TRUE(exchange.Sender().Queue(MailQueueKind::kSmtp).Append(std::move(message)));

    // The server is down: the person is asked, stops sending, and the message waits.
    exchange.SetSendingEnabled(MailQueueKind::kSmtp, true);
    exchange.SendQueuedMail(true);
    EXPECT_EQ(ui.Prompts(), (std::vector<std::string>{"An error occured while logging into SMTP server."}));
    EXPECT_FALSE(exchange.IsSendingEnabled(MailQueueKind::kSmtp));
    platform::CCmdUI paused = Update(kPauseSmtpMail);
    EXPECT_EQ(paused.Text(), "Pause SM&TP Mail - 1 msgs");
    EXPECT_TRUE(paused.IsChecked());

    SmtpSink sink;
    ASSERT_TRUE(sink.IsRunning()) << sink.Why();
    SetSmtpHost(sink.Host());
    exchange.StartMailThread();
    EXPECT_TRUE(Frame().Router().Execute(kPauseSmtpMail));
    EXPECT_TRUE(exchange.IsSendingEnabled(MailQueueKind::kSmtp));
    ASSERT_TRUE(sink.WaitForMessages(1, std::chrono::seconds(10)));
    EXPECT_NE(sink.MessageText(1).find("Subject: Defect 2 has been assigned to you"), std::string::npos)
        << sink.MessageText(1);
    // The thread takes the message off its queue once the server took it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (exchange.GetMessageCount(MailQueueKind::kSmtp) != 0 &&
           std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(Update(kPauseSmtpMail).Text(), "Pause SM&TP Mail - 0 msgs");

    exchange.StopMailThread();
    Services().mail = &services_.mail;
}

}  // namespace

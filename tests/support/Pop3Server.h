// Pop3Server: scripts/pop3-server, a real POP3 server (Debian's dovecot) on a loopback port, with
// its own mailboxes, started by a test and stopped by it. A message is put into a mailbox by
// writing it into the mailbox's Maildir/new as the mail user, as a delivering agent would.
//
//   Pop3Server& server = SharedPop3Server();     // started once per test process, at first use
//   ASSERT_TRUE(server.IsRunning()) << server.Why();
//   const std::string box = server.TakeMailbox(); // a mailbox no other test of the process used
//   server.Deliver(box, "From: ann@x\r\nSubject: s\r\n\r\nbody\r\n");
//   ImportPop3Mail(document, server.Host(), box, box);   // the password is the user's name
//   EXPECT_EQ(server.MessageCount(box), 0u);
//
// ctest runs every test in a process of its own, so each test that uses the server starts one:
// keep such tests few.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Subprocess.h"
#include "support/TempDir.h"

class Pop3Server {
public:
    // Starts dovecot with the mailboxes users (each password the user's name); waits at most
    // 10 s for it to be ready.
    explicit Pop3Server(std::vector<std::string> users);
    // Stops it (SIGTERM) and reaps it.
    ~Pop3Server();

    Pop3Server(const Pop3Server&) = delete;
    Pop3Server& operator=(const Pop3Server&) = delete;

    bool IsRunning() const { return port_ != 0; }
    const std::string& Why() const { return why_; }
    uint16_t Port() const { return port_; }
    // "127.0.0.1:<port>", as the Import Mail settings take it.
    std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }

    // The next mailbox not handed out yet; empty when all are.
    std::string TakeMailbox();
    // Puts a message (CR LF line ends) into the mailbox. False when it cannot be written.
    bool Deliver(const std::string& user, const std::string& text);
    // The messages in the mailbox, read or not.
    size_t MessageCount(const std::string& user) const;

private:
    std::string Maildir(const std::string& user) const;

    TempDir folder_;
    platform::Subprocess process_;
    std::vector<std::string> users_;
    size_t taken_ = 0;
    size_t delivered_ = 0;
    std::string homes_;
    uint16_t port_ = 0;
    std::string why_;
};

// The server of this test process, with a few mailboxes, started at the first call and stopped at
// the process's end.
Pop3Server& SharedPop3Server();

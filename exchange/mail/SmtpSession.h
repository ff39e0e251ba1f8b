// CSmtpSession sends the SMTP queue's messages to one server over one connection: one session per
// sending pass, which connects and greets once, sends each message in turn and ends with QUIT. It
// speaks the plain dialogue of SMTP (HELO, MAIL FROM, RCPT TO, DATA, RSET, QUIT) without
// extensions or authentication.
//
//   CSmtpSession session(ui, std::chrono::seconds(60));
//   if (!session.Connect("mail.example.com:2525")) return Prompt(...);
//   while (auto message = queue.TakeFirst()) {
//       if (session.Send(*message)) continue;     // the server took it
//       ...                                       // the session has shown why it did not
//   }
//   session.Quit();
//
// The host is "host", "host:port" or "[v6 address]:port", port 25 when none is given. Every wait
// (connect, each send, each receive) is bounded by the time-out; a time-out counts as a failed
// receive. A reply is read whole, however many receives it takes: "250-" lines up to the last,
// the code of the last line and the text of the first. A line over 4096 bytes or a reply over
// 64 KiB fails the read.
//
// The session asks for no pipelining, so a server speaks only when spoken to: a byte that has come
// before a command or the message is written is no answer to it (a server, or anything between,
// that answers ahead could make a message count as sent that the server never took). The session
// then ends at once, with QUIT sent and its reply not waited for, and the call fails as on a dead
// connection: the message stays in its queue.
//
// A failed transaction on a live connection is followed by RSET, so the next MAIL FROM starts
// clean. A dead connection (a failed send or receive, a time-out, a 421) is closed, and the next
// Send connects again first.
//
// What goes on the wire never lets a text out of its place: every control byte but the tab in the
// subject and the sender's name becomes a blank, an address holding CR, LF, "<", ">", a blank or a
// control byte, or longer than kMaxAddressLength, is never written (such a recipient is refused
// without asking the server, such a sender goes as "MAIL FROM:<>"), every line end of the body
// goes as one CR LF, a "." that begins a line is doubled and no line is longer than 998 bytes.
// Texts are UTF-8 (invalid UTF-8 is read as Windows-1252); a message with a byte above 127 in its
// subject, sender name or body says so in MIME headers and carries subject and name as RFC 2047
// words (EncodedWords.h), as it does a text that holds "=?" or a run without a blank too long for
// a line. Header lines are folded at 78 characters where a blank allows it and never exceed 998;
// the To line names the recipients not refused, joined by ", ".
//
// Threads. One thread uses a session; Shutdown alone may come from another, to end a wait at once
// (the mail thread's stop). The operations are virtual so that the sending loop's tests can play
// a server's answers without one.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/Tcp.h"

class CMailMessage;
class IMailUi;

class CSmtpSession {
public:
    static constexpr uint16_t kDefaultPort = 25;
    // The longest reply line and whole reply read.
    static constexpr size_t kMaxLineBytes = 4096;
    static constexpr size_t kMaxReplyBytes = 65536;
    // The longest line of the body on the wire, without its CR LF.
    static constexpr size_t kMaxBodyLine = 998;
    // The longest address written: RFC 5321's path of 256 bytes with its angle brackets.
    static constexpr size_t kMaxAddressLength = 254;

    // ui shows the detail alerts (null: none); timeout bounds every wait.
    CSmtpSession(IMailUi* ui, std::chrono::seconds timeout);
    virtual ~CSmtpSession();

    CSmtpSession(const CSmtpSession&) = delete;
    CSmtpSession& operator=(const CSmtpSession&) = delete;

    // Connects to host (see above) and greets the server: true when a 220 greeting came and HELO
    // was sent (a refused HELO is shown, and the connection kept). Any other greeting, or none,
    // sends QUIT, closes and fails; so does an unusable host.
    virtual bool Connect(std::string_view host);
    // Sends message: true when the server accepted it for at least one recipient. Sets each
    // recipient's refused flag afresh. Failures are shown before false comes back.
    virtual bool Send(CMailMessage& message);
    // Sends QUIT, waits at most 2 s for its reply, and closes. Always true.
    virtual bool Quit();
    // From any thread: ends the connection's waits now; the session's calls then fail.
    virtual void Shutdown();

    bool IsConnected() const { return connection_.IsOpen(); }

    // Reads one whole reply: false on a receive failure or a reply too long. code 0 when the
    // reply had no three-digit code; text the first line's text, at most 255 bytes.
    bool ReadReply(int& code, std::string& text);

    // The message's header lines as they go on the wire, each ended by CR LF, then the empty line;
    // date is the time the Date line names.
    static std::string BuildHeader(const CMailMessage& message, std::time_t date);
    // The body as it goes on the wire, with the closing "\r\n.\r\n".
    static std::string BuildBody(std::string_view body);
    // Whether address may be written between angle brackets.
    static bool IsUsableAddress(std::string_view address);

private:
    bool Open(std::string_view host);
    bool SendLine(std::string_view line);
    // A command and its reply; false when the connection died on the way.
    bool Command(std::string_view line, int& code, std::string& text);
    void Dead();
    // Ends the session when bytes have come that no command asked for yet; true when it did.
    bool EndedOutOfTurn();
    void Close();
    void ShowAlert(std::string_view text);

    IMailUi* ui_;
    const std::chrono::seconds timeout_;
    std::string host_;
    platform::TcpConnection connection_;
    // Guards connection_'s opening and closing against Shutdown from another thread.
    std::mutex connectionMutex_;
    bool shutDown_ = false;
    std::string received_;
};

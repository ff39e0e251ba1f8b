// CPop3Session: the client side of one POP3 dialogue, for the mail import.
//
//   CPop3Session session(std::chrono::seconds(5));
//   if (!session.Connect("mail.example.com:1100")) ...
//   int status = 0;
//   std::string text;
//   session.ReadReply(status, text);                    // the greeting; 1 "+", -1 anything else
//   session.Command("USER bugs", status, text);          // 0, or 1 receive / 2 send failed
//   session.Command("RETR 1", status, text);
//   std::string message;
//   session.ReceiveMessage(message, listSize);           // 0, or 3
//
// The host is "host", "host:port" or "[v6 address]:port", port 110 when none is given. Every wait
// (connect, each send, each receive) is bounded by the time-out; a time-out is a failed receive.
// A reply is one line, read to its CR LF over as many receives as it takes; a line of more than
// kMaxReplyLine bytes fails the read. Bytes after the reply stay in the session, so a message
// that arrives in the same segment as the "+OK" of its RETR is not lost.
//
// A reply's text is what follows its first character ("+" or "-"), blanks before it skipped, at
// most kMaxReplyText bytes: "OK 2 320" of "+OK 2 320".
//
// A received message is the lines as the server sent them, with their line ends, the dot-stuffing
// removed, up to the line "." that ends it. Lines of any length are taken; the whole message may
// be at most the size the server announced (LIST) plus kSizeSlack, since a server that sends more
// than it said is not to be believed about when it stops.
//
// One thread uses a session.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Tcp.h"

class CPop3Session {
public:
    static constexpr uint16_t kDefaultPort = 110;
    static constexpr size_t kMaxReplyLine = 4096;
    static constexpr size_t kMaxReplyText = 255;
    static constexpr size_t kSizeSlack = 1u << 20;

    // Command results.
    static constexpr int kOk = 0;
    static constexpr int kReceiveFailed = 1;
    static constexpr int kSendFailed = 2;
    static constexpr int kMessageFailed = 3;

    explicit CPop3Session(std::chrono::seconds timeout);
    virtual ~CPop3Session();

    CPop3Session(const CPop3Session&) = delete;
    CPop3Session& operator=(const CPop3Session&) = delete;

    // Connects to host (see above): false for a host that does not parse or cannot be reached in
    // time.
    bool Connect(std::string_view host);
    // Closes the connection, when there is one.
    void Close();
    bool IsConnected() const { return connection_.IsOpen(); }

    // Reads one reply line: status 1 for "+", -1 otherwise. False when the receive failed or the
    // line is too long.
    bool ReadReply(int& status, std::string& text);
    // Sends line and CR LF, then reads the reply: kOk, kReceiveFailed or kSendFailed.
    int Command(std::string_view line, int& status, std::string& text);
    // Receives the message after a positive RETR into message: kOk, or kMessageFailed when a
    // receive failed or more than listSize + kSizeSlack bytes came.
    int ReceiveMessage(std::string& message, uint64_t listSize);

private:
    // Receives what has come into received_: false on a failure or the end of the stream.
    bool ReceiveMore();

    std::chrono::seconds timeout_;
    platform::TcpConnection connection_;
    std::string received_;
    size_t used_ = 0;  // bytes of received_ already taken
};

// "host", "host:port" or "[address]:port" into its parts (port kDefaultPort when none); false for
// anything else.
bool ParsePop3Host(std::string_view spec, std::string& host, uint16_t& port);

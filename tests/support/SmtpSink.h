// SmtpSink: scripts/smtp-sink, a real SMTP server (Debian's aiosmtpd) on a loopback port, started
// by a test and stopped by it. Each message it takes lands as "<n>.eml" in its folder with a line
// in "envelopes.jsonl"; RCPT of an address beginning "refuse" is refused (550), and DATA is
// refused (554) while RefuseData(true) holds.
//
//   SmtpSink& sink = SharedSmtpSink();          // started once per test process, at first use
//   ASSERT_TRUE(sink.IsRunning()) << sink.Why();
//   ... send to "127.0.0.1:" + std::to_string(sink.Port()) ...
//   ASSERT_TRUE(sink.WaitForMessages(1, std::chrono::seconds(5)));
//   std::string eml = sink.MessageText(1);
//
// ctest runs every test in a process of its own, so each test that uses the sink starts one:
// keep such tests few.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Subprocess.h"
#include "support/TempDir.h"

class SmtpSink {
public:
    // Starts the sink in a folder of its own (--discard: keeps nothing); waits at most 10 s for
    // it to be ready. IsRunning tells whether it is; Why what went wrong.
    explicit SmtpSink(bool discard = false);
    // Stops it (SIGTERM) and reaps it.
    ~SmtpSink();

    SmtpSink(const SmtpSink&) = delete;
    SmtpSink& operator=(const SmtpSink&) = delete;

    bool IsRunning() const { return port_ != 0; }
    const std::string& Why() const { return why_; }
    uint16_t Port() const { return port_; }
    // "127.0.0.1:<port>", as SMTPHost takes it.
    std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
    const std::string& Folder() const { return folder_.Path(); }

    // The envelope lines so far, one JSON object each.
    std::vector<std::string> Envelopes() const;
    // Waits, at most timeout, until count messages have landed.
    bool WaitForMessages(size_t count, std::chrono::milliseconds timeout) const;
    // The bytes of message n (1-based), empty when there is none.
    std::string MessageText(size_t n) const;
    void RefuseData(bool refuse);
    // Stops the sink now; it takes no more connections.
    void Stop();

private:
    TempDir folder_;
    platform::Subprocess process_;
    uint16_t port_ = 0;
    std::string why_;
};

// The sink of this test process, started at the first call and stopped at the process's end.
SmtpSink& SharedSmtpSink();

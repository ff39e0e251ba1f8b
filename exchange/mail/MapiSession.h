// CMapiSession hands the MAPI queue's messages to the mail system. Linux has no Simple MAPI; in
// its place the system's mail submission program ("sendmail -t -i", as every mail transport agent
// installs one; the preference SendmailPath) takes each message on its standard input and reads
// the recipients from its headers. Where no such program is installed the session does not load,
// as when the mail library is missing.
//
//   CMapiSession session(settings);
//   if (!session.LoadMapi()) return Prompt("Error occured while initializing MAPI.");
//   session.Logon(profile, password);            // nothing to log on to: true
//   if (!session.Send(message)) Prompt(session.LastResult());
//   session.Logoff();
//
// Send runs "SendmailPath -t -i" ("-f <sender>" too when the sender's address is usable) without a
// shell, writes the headers (as the SMTP client writes them, the recipients without "SMTP:"), an
// empty line and the body with LF line ends, and waits at most MailTimeout seconds for the program
// to end; one that does not is ended (SIGTERM, SIGKILL 2 s later). The last result is then 0, the
// program's exit status, or 128 + the signal that ended it; 67 (no such user) when no usable
// recipient remains and nothing was run.
//
// Profiles: the mail system knows none. GetDefaultProfile answers true with an empty name (the
// log-on then uses the default, as MAPI does), GetProfileNames false.
//
// Threads: one thread uses a session; Shutdown alone may come from another.
#pragma once

#include <atomic>
#include <ctime>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/services/IMailExchange.h"
#include "document/prefs/Preferences.h"
#include "platform/Subprocess.h"

class CMailMessage;

class CMapiSession : public IMapiSession {
public:
    // The result of a send with nobody to send to (EX_NOUSER).
    static constexpr int kNoUsableRecipient = 67;

    explicit CMapiSession(const MailSettings& settings);
    ~CMapiSession() override;

    // True when SendmailPath names an executable regular file.
    bool LoadMapi() override;
    void UnloadMapi() override;
    bool GetDefaultProfile(std::string& name) override;
    bool GetProfileNames(std::vector<std::string>& names) override;

    // Keeps profile and password (the mail system asks for neither); true.
    virtual bool Logon(std::string_view profile, std::string_view password);
    virtual bool Send(CMailMessage& message);
    virtual bool Logoff();
    // From any thread: ends a running send's program now.
    virtual void Shutdown();

    int LastResult() const { return lastResult_; }

    // What the program is given on its standard input for message.
    static std::string BuildInput(const CMailMessage& message, std::time_t date);

protected:
    int lastResult_ = 0;

private:
    const MailSettings settings_;
    bool loaded_ = false;
    std::string profile_;
    std::string password_;
    std::atomic<bool> shutDown_{false};
    std::mutex childMutex_;
    platform::Subprocess* child_ = nullptr;  // the running program, under childMutex_
};

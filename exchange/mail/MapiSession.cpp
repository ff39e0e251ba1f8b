/*
 * Passes one message at a time to a sendmail-style program and turns the way that program ends
 * into a result code. Send checks that a usable recipient exists, starts the program, feeds it the
 * text from BuildInput and polls until it ends, the deadline passes or Shutdown is called.
 * Shutdown reaches a running Send in two ways: the shutDown_ flag stops the polling, and child_,
 * guarded by childMutex_, lets it signal the program. Nothing here clears shutDown_, so a session
 * once shut down sends no more.
 */
#include "exchange/mail/MapiSession.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>

#include "exchange/mail/MailQueue.h"
#include "exchange/mail/SmtpSession.h"
#include "platform/Utf8.h"

namespace {

constexpr std::string_view kSmtpPrefix = "SMTP:";
constexpr std::chrono::seconds kTerminateGrace{2};
constexpr std::chrono::milliseconds kWaitSlice{50};

// Compares without regard to case: "smtp:bob" and "SMTP:bob" both give "bob". An address without
// the prefix comes back unchanged.
std::string WithoutSmtpPrefix(const std::string& address) {
    if (address.size() >= kSmtpPrefix.size()) {
        bool prefixed = true;
        for (size_t i = 0; i < kSmtpPrefix.size(); ++i) {
            if (std::toupper(static_cast<unsigned char>(address[i])) != kSmtpPrefix[i]) prefixed = false;
        }
        if (prefixed) return address.substr(kSmtpPrefix.size());
    }
    return address;
}

// Every line end (CR LF, CR, LF) as one LF: the program takes LF-ended lines.
std::string WithLfLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += '\n';
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

CMapiSession::CMapiSession(const MailSettings& settings) : settings_(settings) {}

CMapiSession::~CMapiSession() { UnloadMapi(); }

bool CMapiSession::LoadMapi() {
    struct stat info {};
    loaded_ = !settings_.SendmailPath.empty() && ::stat(settings_.SendmailPath.c_str(), &info) == 0 &&
              S_ISREG(info.st_mode) && ::access(settings_.SendmailPath.c_str(), X_OK) == 0;
    return loaded_;
}

void CMapiSession::UnloadMapi() { loaded_ = false; }

bool CMapiSession::GetDefaultProfile(std::string& name) {
    name.clear();
    return true;
}

bool CMapiSession::GetProfileNames(std::vector<std::string>&) { return false; }

bool CMapiSession::Logon(std::string_view profile, std::string_view password) {
    profile_ = std::string(profile.substr(0, 63));
    password_ = std::string(password.substr(0, 63));
    lastResult_ = 0;
    return true;
}

bool CMapiSession::Logoff() {
    lastResult_ = 0;
    return true;
}

void CMapiSession::Shutdown() {
    shutDown_ = true;
    // The flag is set before the lock is taken, so a Send that has not yet registered its program
    // gets no signal but still leaves its wait loop.
    std::lock_guard lock(childMutex_);
    if (child_ != nullptr) child_->Signal(SIGTERM);
}

std::string CMapiSession::BuildInput(const CMailMessage& message, std::time_t date) {
    // The headers as the SMTP client writes them, with the recipients as the program must read
    // them: plain addresses, none it could take for something else.
    CMailMessage plain = message;
    for (CMailRecipient& recipient : plain.Recipients()) {
        recipient.address = WithoutSmtpPrefix(recipient.address);
        // BuildHeader leaves out recipients marked refused. Setting the mark both ways also
        // overrides one copied from the message.
        recipient.refused = CSmtpSession::IsUsableAddress(recipient.address) ? 0 : 1;
    }
    std::string input = WithLfLineEnds(CSmtpSession::BuildHeader(plain, date));
    input += WithLfLineEnds(platform::TextAsUtf8(message.Body()));
    return input;
}

bool CMapiSession::Send(CMailMessage& message) {
    lastResult_ = 0;
    bool anyone = false;
    for (const CMailRecipient& recipient : message.Recipients()) {
        if (CSmtpSession::IsUsableAddress(WithoutSmtpPrefix(recipient.address))) anyone = true;
    }
    if (!anyone) {
        lastResult_ = kNoUsableRecipient;
        return false;
    }
    std::vector<std::string> argv = {settings_.SendmailPath, "-t", "-i"};
    const std::string& sender = message.SenderAddress();
    // An empty address is not usable, so front() has a character to read.
    if (CSmtpSession::IsUsableAddress(sender) && sender.front() != '-') {
        argv.push_back("-f");
        argv.push_back(sender);
    }
    platform::Subprocess child;
    platform::SubprocessOptions options;
    options.pipeInput = true;
    if (shutDown_) {
        lastResult_ = 128 + SIGTERM;
        return false;
    }
    if (int error = child.Start(argv, options)) {
        // The shell's convention: 127 for a program not found, 126 for one that could not be run.
        lastResult_ = error == ENOENT ? 127 : 126;
        return false;
    }
    {
        std::lock_guard lock(childMutex_);
        child_ = &child;
    }
    const auto deadline = platform::Subprocess::Clock::now() + std::chrono::seconds(settings_.MailTimeout);
    // A program that stops reading early fails the write; its exit status tells why.
    child.WriteInput(BuildInput(message, std::time(nullptr)), deadline);
    // End of input tells the program that the message is complete; with -i a line holding only a
    // dot does not.
    child.CloseInput();
    std::optional<int> status;
    while (!status && !shutDown_ && platform::Subprocess::Clock::now() < deadline) {
        // Waiting in slices of 50 ms lets the loop notice shutDown_ long before the deadline.
        status = child.Wait(std::min(deadline, platform::Subprocess::Clock::now() + kWaitSlice));
    }
    if (!status) status = child.Terminate(kTerminateGrace);
    {
        // child is local to Send, so the pointer is cleared before it is destroyed, under the lock
        // that Shutdown holds while signalling.
        std::lock_guard lock(childMutex_);
        child_ = nullptr;
    }
    lastResult_ = *status;
    return lastResult_ == 0;
}

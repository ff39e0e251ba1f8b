#include "exchange/mail/SmtpSession.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "exchange/mail/EncodedWords.h"
#include "exchange/mail/MailQueue.h"
#include "exchange/mail/MailUi.h"
#include "platform/HostName.h"
#include "platform/Tcp.h"
#include "platform/Utf8.h"

namespace {

constexpr size_t kMaxReplyText = 255;
constexpr std::chrono::seconds kQuitWait{2};

// Every control byte but the tab as a blank: a header text stays on its line and shows nothing
// a terminal or a mail program would act on.
std::string OneLine(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t') || byte == 0x7F) c = ' ';
    }
    return out;
}

bool HasHighByte(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) > 127) return true;
    }
    return false;
}

// Header lines are folded at RFC 5322's 78 characters where a blank allows it, and never exceed
// its 998. A line that holds an encoded word is held to RFC 2047's 76: such a header folds there,
// and an encoded word of kBytesPerWord bytes is 64 characters long, so that "Subject: " and one
// word fit.
constexpr size_t kFoldAt = 78;
constexpr size_t kFoldWordsAt = 76;
constexpr size_t kMaxHeaderLine = 998;
constexpr size_t kBytesPerWord = 39;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool HasNonBlank(std::string_view text) {
    for (char c : text) {
        if (!IsBlank(c)) return true;
    }
    return false;
}

// line (without its CR LF) folded: CR LF put before a blank so that each line is at most foldAt
// characters where it can be; a line's text after the label (its first labelLength characters)
// and before the fold holds more than blanks, and so does the text after it. A run without a
// blank that does not fit is folded after, at its first blank.
std::string Fold(std::string_view line, size_t labelLength, size_t foldAt = kFoldAt) {
    std::string out;
    size_t start = 0;
    auto canBreakAt = [&](size_t at) {
        if (line[at] != ' ') return false;
        const size_t textStart = start == 0 ? std::min(labelLength, at) : start;
        return HasNonBlank(line.substr(textStart, at - textStart)) && HasNonBlank(line.substr(at));
    };
    while (line.size() - start > foldAt) {
        size_t breakAt = std::string_view::npos;
        for (size_t at = start + 1; at - start <= foldAt; ++at) {
            if (canBreakAt(at)) breakAt = at;
        }
        for (size_t at = start + foldAt + 1; breakAt == std::string_view::npos && at < line.size(); ++at) {
            if (canBreakAt(at)) breakAt = at;
        }
        if (breakAt == std::string_view::npos) break;
        out += line.substr(start, breakAt - start);
        out += "\r\n";
        start = breakAt;
    }
    out += line.substr(start);
    return out;
}

bool LinesFit(std::string_view folded) {
    size_t start = 0;
    for (size_t end = folded.find("\r\n"); end != std::string_view::npos; end = folded.find("\r\n", start)) {
        if (end - start > kMaxHeaderLine) return false;
        start = end + 2;
    }
    return folded.size() - start <= kMaxHeaderLine;
}

// Whether a header text must go as encoded words: text outside ASCII, or a text a reader would
// take for encoded words and decode.
bool NeedsWords(std::string_view text) { return HasHighByte(text) || text.find("=?") != std::string_view::npos; }

// RFC 5322's date, with English names whatever the locale.
std::string DateText(std::time_t when) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm local{};
    localtime_r(&when, &local);
    const long offset = local.tm_gmtoff / 60;
    const long absolute = offset < 0 ? -offset : offset;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[local.tm_wday % 7],
                  local.tm_mday, kMonths[local.tm_mon % 12], local.tm_year + 1900, local.tm_hour, local.tm_min,
                  local.tm_sec, offset < 0 ? '-' : '+', absolute / 60, absolute % 60);
    return text;
}

}  // namespace

CSmtpSession::CSmtpSession(IMailUi* ui, std::chrono::seconds timeout) : ui_(ui), timeout_(timeout) {}

CSmtpSession::~CSmtpSession() { Close(); }

bool CSmtpSession::IsUsableAddress(std::string_view address) {
    if (address.empty() || address.size() > kMaxAddressLength) return false;
    for (char c : address) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || byte == 127 || c == '<' || c == '>') return false;
    }
    return true;
}

void CSmtpSession::ShowAlert(std::string_view text) {
    if (ui_ != nullptr) ui_->Alert(text);
}

void CSmtpSession::Close() {
    std::lock_guard lock(connectionMutex_);
    connection_.Close();
    received_.clear();
}

void CSmtpSession::Dead() { Close(); }

bool CSmtpSession::EndedOutOfTurn() {
    if (received_.empty() && !connection_.HasUnreadBytes()) return false;
    if (connection_.IsOpen()) connection_.Send(std::string_view("QUIT\r\n"));
    Dead();
    return true;
}

void CSmtpSession::Shutdown() {
    std::lock_guard lock(connectionMutex_);
    shutDown_ = true;
    connection_.Shutdown();
}

bool CSmtpSession::Open(std::string_view hostSpec) {
    std::string host;
    uint16_t port = kDefaultPort;
    if (!platform::ParseHostAndPort(hostSpec, kDefaultPort, host, port)) return false;
    platform::TcpClient client;
    client.SetConnectTimeout(timeout_);
    platform::TcpConnection connection = client.Connect(host, port);
    if (!connection.IsOpen()) return false;
    connection.SetWaitTimeout(timeout_);
    std::lock_guard lock(connectionMutex_);
    if (shutDown_) return false;
    connection_ = std::move(connection);
    received_.clear();
    return true;
}

bool CSmtpSession::Connect(std::string_view host) {
    host_ = std::string(host);
    Close();
    if (!Open(host)) return false;
    int code = 0;
    std::string text;
    if (!ReadReply(code, text) || code != 220) {
        // No greeting, or a server that will not talk (421): say goodbye and give up.
        if (IsConnected()) SendLine("QUIT");
        Close();
        return false;
    }
    const std::string name = platform::HostName().substr(0, 128);
    if (!Command(name.empty() ? "HELO" : "HELO " + name, code, text)) {
        char alert[64];
        std::snprintf(alert, sizeof alert, "SMTP server returned reply %d", code);
        ShowAlert(alert);
        return IsConnected();
    }
    if (code != 250) ShowAlert(text);
    return true;
}

bool CSmtpSession::SendLine(std::string_view line) {
    std::string bytes(line);
    bytes += "\r\n";
    if (connection_.Send(bytes)) return true;
    Dead();
    return false;
}

bool CSmtpSession::Command(std::string_view line, int& code, std::string& text) {
    code = 0;
    text.clear();
    if (EndedOutOfTurn() || !SendLine(line)) return false;
    if (!ReadReply(code, text)) return false;
    if (code == 421) {
        // The server is closing the connection; the next Send starts a new one.
        Dead();
        return false;
    }
    return true;
}

bool CSmtpSession::ReadReply(int& code, std::string& text) {
    code = 0;
    text.clear();
    size_t replyBytes = 0;
    bool first = true;
    for (;;) {
        size_t end = received_.find('\n');
        while (end == std::string::npos) {
            if (received_.size() > kMaxLineBytes || replyBytes + received_.size() > kMaxReplyBytes) {
                Dead();
                return false;
            }
            char buffer[4096];
            const std::ptrdiff_t got = connection_.IsOpen() ? connection_.ReceiveSome(buffer, sizeof buffer) : -1;
            if (got <= 0) {
                Dead();
                return false;
            }
            const size_t before = received_.size();
            received_.append(buffer, static_cast<size_t>(got));
            end = received_.find('\n', before);
        }
        std::string line = received_.substr(0, end);
        received_.erase(0, end + 1);
        replyBytes += end + 1;
        if (line.size() > kMaxLineBytes || replyBytes > kMaxReplyBytes) {
            Dead();
            return false;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        int lineCode = 0;
        if (line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
            std::isdigit(static_cast<unsigned char>(line[1])) && std::isdigit(static_cast<unsigned char>(line[2]))) {
            lineCode = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
        }
        if (first) {
            size_t start = std::min<size_t>(line.size(), 4);
            while (start < line.size() && line[start] == ' ') ++start;
            text = std::string(platform::CutAtCharBoundary(std::string_view(line).substr(start), kMaxReplyText));
            first = false;
        }
        // Only a "-" after the code says that more lines follow; anything else ends the reply.
        if (line.size() < 4 || line[3] != '-') {
            code = lineCode;
            return true;
        }
    }
}

std::string CSmtpSession::BuildHeader(const CMailMessage& message, std::time_t date) {
    const std::string subject = platform::TextAsUtf8(OneLine(message.Subject()));
    const std::string name = platform::TextAsUtf8(OneLine(message.SenderName()));
    const bool mime = HasHighByte(subject) || HasHighByte(name) || HasHighByte(message.Body());

    std::string header = "Date: " + DateText(date) + "\r\n";
    // The recipients written, each once refused ones are left out: joined, never a separator
    // without one after it.
    std::string to = "To:";
    bool first = true;
    for (const CMailRecipient& recipient : message.Recipients()) {
        if (recipient.refused != 0 || !IsUsableAddress(recipient.address)) continue;
        to += first ? " <" : ", <";
        to += recipient.address + ">";
        first = false;
    }
    header += Fold(to, 3) + "\r\n";
    header += "X-Mailer: Korrin SMTP\r\n";

    // A text goes as it is where it can; otherwise as encoded words, which fold anywhere.
    const std::string address = IsUsableAddress(message.SenderAddress()) ? message.SenderAddress() : "";
    std::string from;
    if (!NeedsWords(name)) {
        std::string quoted;
        for (char c : name) {
            if (c == '"' || c == '\\') quoted += '\\';
            quoted += c;
        }
        from = Fold("From: \"" + quoted + "\" <" + address + ">", 5);
    }
    if (from.empty() || !LinesFit(from)) {
        from = Fold("From: " + EncodeWords(name, kBytesPerWord) + " <" + address + ">", 5, kFoldWordsAt);
    }
    header += from + "\r\n";

    std::string subjectLines;
    if (!NeedsWords(subject)) subjectLines = Fold("Subject: " + subject, 8);
    if (subjectLines.empty() || !LinesFit(subjectLines)) {
        subjectLines = Fold("Subject: " + EncodeWords(subject, kBytesPerWord), 8, kFoldWordsAt);
    }
    header += subjectLines + "\r\n";
    if (mime) {
        header += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
                  "Content-Transfer-Encoding: 8bit\r\n";
    }
    header += "\r\n";
    return header;
}

std::string CSmtpSession::BuildBody(std::string_view stored) {
    const std::string body = platform::TextAsUtf8(stored);
    std::string out;
    out.reserve(body.size() + body.size() / 32 + 8);
    size_t lineLength = 0;
    auto endLine = [&] {
        out += "\r\n";
        lineLength = 0;
    };
    for (size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n') ++i;
            endLine();
            continue;
        }
        if (lineLength == 0 && c == '.') {
            out += '.';
            ++lineLength;
        }
        if (lineLength >= kMaxBodyLine) {
            endLine();
            if (c == '.') {
                out += '.';
                ++lineLength;
            }
        }
        out += c;
        ++lineLength;
    }
    out += "\r\n.\r\n";
    return out;
}

bool CSmtpSession::Send(CMailMessage& message) {
    for (CMailRecipient& recipient : message.Recipients()) recipient.refused = 0;
    char alert[64];
    std::snprintf(alert, sizeof alert, "SMTP server returned reply %d", 0);
    if (!IsConnected() && (host_.empty() || !Connect(host_))) {
        ShowAlert(alert);
        return false;
    }

    int code = 0;
    std::string text;
    std::string failure;
    auto fail = [&](bool live) {
        if (live && IsConnected()) {
            int rsetCode = 0;
            std::string rsetText;
            Command("RSET", rsetCode, rsetText);
        }
        if (failure.empty()) failure = text;
        if (failure.empty()) {
            std::snprintf(alert, sizeof alert, "SMTP server returned reply %d", code);
            failure = alert;
        }
        ShowAlert(failure);
        return false;
    };

    const std::string sender = IsUsableAddress(message.SenderAddress()) ? message.SenderAddress() : "";
    if (!Command("MAIL FROM:<" + sender + ">", code, text)) return fail(false);
    if (code != 250) return fail(true);

    bool anyAccepted = false;
    for (CMailRecipient& recipient : message.Recipients()) {
        if (!IsUsableAddress(recipient.address)) {
            recipient.refused = 1;
            continue;
        }
        if (!Command("RCPT TO:<" + recipient.address + ">", code, text)) return fail(false);
        if (code == 250 || code == 251) {
            anyAccepted = true;
        } else {
            recipient.refused = 1;
        }
    }
    if (!anyAccepted) return fail(true);

    if (!Command("DATA", code, text)) return fail(false);
    if (code != 354) return fail(true);
    const std::string data = BuildHeader(message, std::time(nullptr)) + BuildBody(message.Body());
    if (EndedOutOfTurn()) {
        // What came after the 354 would be taken for the answer to a message not sent yet.
        code = 0;
        text.clear();
        return fail(false);
    }
    if (!connection_.Send(data)) {
        Dead();
        failure = "Sending SMTP body failed.";
        return fail(false);
    }
    if (!ReadReply(code, text)) return fail(false);
    if (code == 421) {
        Dead();
        return fail(false);
    }
    if (code != 250) return fail(true);
    return true;
}

bool CSmtpSession::Quit() {
    if (IsConnected() && SendLine("QUIT")) {
        connection_.SetWaitTimeout(std::min<std::chrono::milliseconds>(timeout_, kQuitWait));
        int code = 0;
        std::string text;
        ReadReply(code, text);
    }
    Close();
    return true;
}

#include "exchange/mail/SmtpSession.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "exchange/mail/MailQueue.h"
#include "exchange/mail/MailUi.h"
#include "platform/HostName.h"
#include "platform/Tcp.h"
#include "platform/Utf8.h"

namespace {

constexpr size_t kMaxReplyText = 255;
constexpr std::chrono::seconds kQuitWait{2};

// CR and LF (and any other control byte but the tab) as blanks: a header text stays on its line.
std::string OneLine(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return out;
}

bool HasHighByte(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) > 127) return true;
    }
    return false;
}

std::string Base64(std::string_view bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
        out += kDigits[v >> 18];
        out += kDigits[v >> 12 & 63];
        out += kDigits[v >> 6 & 63];
        out += kDigits[v & 63];
    }
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | (two ? uint32_t(uint8_t(bytes[i + 1])) << 8 : 0);
        out += kDigits[v >> 18];
        out += kDigits[v >> 12 & 63];
        out += two ? kDigits[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

// text as RFC 2047 "B" words of UTF-8, each within the 75 characters a word may have and never
// splitting a character, separated by blanks (which a reader drops between words).
std::string EncodedWords(std::string_view text) {
    constexpr size_t kBytesPerWord = 45;  // 60 base64 characters
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        std::string_view piece = platform::CutAtCharBoundary(text.substr(at), kBytesPerWord);
        if (piece.empty()) piece = text.substr(at, 1);
        if (!out.empty()) out += ' ';
        out += "=?UTF-8?B?" + Base64(piece) + "?=";
        at += piece.size();
    }
    return out;
}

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
    if (address.empty()) return false;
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
    if (!SendLine(line)) return false;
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
    header += "To: ";
    const auto& recipients = message.Recipients();
    for (size_t i = 0; i < recipients.size(); ++i) {
        if (recipients[i].refused != 0) continue;
        header += "<" + recipients[i].address + ">";
        if (i + 1 < recipients.size()) header += ", ";
    }
    header += "\r\nX-Mailer: Korrin SMTP\r\n";
    const std::string address = IsUsableAddress(message.SenderAddress()) ? message.SenderAddress() : "";
    if (mime && HasHighByte(name)) {
        header += "From: " + EncodedWords(name) + " <" + address + ">\r\n";
    } else {
        std::string quoted;
        for (char c : name) {
            if (c == '"' || c == '\\') quoted += '\\';
            quoted += c;
        }
        header += "From: \"" + quoted + "\" <" + address + ">\r\n";
    }
    header += "Subject: " + (HasHighByte(subject) ? EncodedWords(subject) : subject) + "\r\n";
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

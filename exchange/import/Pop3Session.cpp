/*
 * Runs the client side of a POP3 dialogue over one buffer that replies and message bodies share.
 * Receives append to the buffer's end, while the readers take lines from its front and advance the
 * used offset, so bytes beyond one reply wait for the next reader. Connecting and closing both
 * empty it, so nothing carries over between connections.
 */
#include "exchange/import/Pop3Session.h"


namespace {

constexpr size_t kReceiveBlock = 64 * 1024;

}  // namespace

bool ParsePop3Host(std::string_view spec, std::string& host, uint16_t& port) {
    return platform::ParseHostAndPort(spec, CPop3Session::kDefaultPort, host, port);
}

CPop3Session::CPop3Session(std::chrono::seconds timeout) : timeout_(timeout) {}

CPop3Session::~CPop3Session() { Close(); }

bool CPop3Session::Connect(std::string_view hostSpec) {
    Close();
    std::string host;
    uint16_t port = kDefaultPort;
    if (!ParsePop3Host(hostSpec, host, port)) return false;
    platform::TcpClient client;
    client.SetConnectTimeout(timeout_);
    connection_ = client.Connect(host, port);
    if (!connection_.IsOpen()) return false;
    connection_.SetWaitTimeout(timeout_);
    received_.clear();
    used_ = 0;
    return true;
}

void CPop3Session::Close() {
    connection_.Close();
    received_.clear();
    used_ = 0;
}

bool CPop3Session::ReceiveMore() {
    // Taken bytes are dropped only once they are at least half the buffer, which limits copying.
    // This shifts the offsets, so callers must start again from used_ after each call.
    if (used_ > 0 && used_ >= received_.size() / 2) {
        received_.erase(0, used_);
        used_ = 0;
    }
    const size_t old = received_.size();
    received_.resize(old + kReceiveBlock);
    const std::ptrdiff_t got = connection_.ReceiveSome(received_.data() + old, kReceiveBlock);
    // Cuts the buffer back to the bytes that came; a failed receive leaves the earlier ones
    // intact.
    received_.resize(old + (got > 0 ? size_t(got) : 0));
    return got > 0;
}

bool CPop3Session::ReadReply(int& status, std::string& text) {
    status = -1;
    text.clear();
    size_t end;
    for (;;) {
        end = received_.find("\r\n", used_);
        if (end != std::string::npos) break;
        if (received_.size() - used_ > kMaxReplyLine || !ReceiveMore()) return false;
    }
    // One receive can bring an overlong line together with its CR LF, which the check in the loop
    // doesn't see.
    if (end - used_ > kMaxReplyLine) return false;
    std::string_view line(received_.data() + used_, end - used_);
    used_ = end + 2;
    if (line.empty()) return true;
    status = line.front() == '+' ? 1 : -1;
    line.remove_prefix(1);
    // The status word's own letters ("OK", "ERR") stay: the counts follow its first blank.
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    text = std::string(line.substr(0, kMaxReplyText));
    return true;
}

// kOk means only that a reply line came; a "-ERR" reply also gives kOk, with status -1.
int CPop3Session::Command(std::string_view line, int& status, std::string& text) {
    status = -1;
    text.clear();
    std::string bytes(line);
    bytes += "\r\n";
    if (!connection_.Send(bytes)) return kSendFailed;
    return ReadReply(status, text) ? kOk : kReceiveFailed;
}

int CPop3Session::ReceiveMessage(std::string& message, uint64_t listSize) {
    message.clear();
    const uint64_t limit = listSize + kSizeSlack;
    size_t lineStart = used_;
    for (;;) {
        // Every complete line that has come.
        for (;;) {
            const size_t lf = received_.find('\n', lineStart);
            if (lf == std::string::npos) break;
            std::string_view line(received_.data() + lineStart, lf + 1 - lineStart);
            lineStart = lf + 1;
            used_ = lineStart;
            // Tested before the dot is removed: a stuffed "..\r\n" is the data line ".\r\n", not
            // the end.
            if (line == ".\r\n" || line == ".\n") return kOk;
            if (line.size() >= 2 && line[0] == '.' && line[1] == '.') line.remove_prefix(1);
            if (message.size() + line.size() > limit) return kMessageFailed;
            message.append(line);
        }
        // Bounds an unfinished line, which the check on message can't count yet.
        if (received_.size() - lineStart > limit) return kMessageFailed;
        if (!ReceiveMore()) return kMessageFailed;
        lineStart = used_;
    }
}

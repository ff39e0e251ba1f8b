/*
 * Wraps a client side that opens, binds and connects handles, and the connection it yields, which
 * carries the data. Connect moves from the first to the second; Send and Receive do nothing until
 * it has succeeded. One time budget, counted from construction, covers connecting and the traffic
 * after it.
 */
#include "gateway/TcpSocket.h"

#include <netinet/in.h>

#include <algorithm>
#include <cerrno>

CTcpSocket::CTcpSocket() : started_(Clock::now()) {}

CTcpSocket::~CTcpSocket() { Close(); }

bool CTcpSocket::OpenHandle(int type, int protocol, int family) {
    Close();
    lastError_ = client_.Open(family, type, protocol);
    return lastError_ == 0;
}

bool CTcpSocket::Create(uint16_t port, int type, const std::string& address) {
    if (!OpenHandle(type, 0, AF_INET)) return false;
    if (BindToAddress(port, address)) return true;
    const int error = lastError_;
    Close();
    lastError_ = error;
    return false;
}

void CTcpSocket::Close() {
    client_.CloseOpened();
    connection_.Close();
}

bool CTcpSocket::Bind(const sockaddr* address, socklen_t length) {
    lastError_ = client_.Bind(address, length);
    return lastError_ == 0;
}

bool CTcpSocket::BindToAddress(uint16_t port, const std::string& address) {
    lastError_ = client_.BindToAddress(address, port);
    return lastError_ == 0;
}

// Returns the full length or -1, never a partial count; 0 means no open connection or nothing to
// send, and leaves lastError_ as it was.
int CTcpSocket::Send(const void* buffer, int length) {
    if (!connection_.IsOpen()) return 0;
    if (length <= 0) return 0;
    if (connection_.Send(buffer, static_cast<size_t>(length))) return length;
    lastError_ = connection_.LastError();
    return -1;
}

int CTcpSocket::Receive(void* buffer, int length) {
    if (!connection_.IsOpen() || length <= 0) return 0;
    const std::ptrdiff_t got = connection_.ReceiveSome(buffer, static_cast<size_t>(length));
    if (got <= 0) lastError_ = connection_.LastError();
    return static_cast<int>(got);
}

bool CTcpSocket::Connect(const std::string& host, uint16_t port) {
    connection_.Close();
    const Clock::time_point deadline = started_ + exchangeLimit_;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // The connect wait is the smaller of waitLimit_ and what remains of the exchange: with limits
    // of 10 s and 30 s, 25 s after construction, it is 5 s. A passed deadline gives 0, not a
    // negative wait.
    client_.SetConnectTimeout(std::clamp(left, std::chrono::milliseconds(0), waitLimit_));
    connection_ = client_.Connect(host, port);
    if (!connection_.IsOpen()) {
        lastError_ = client_.LastError();
        return false;
    }
    connection_.SetWaitTimeout(waitLimit_);
    connection_.SetDeadline(deadline);
    return true;
}

int CTcpSocket::Handle() const {
    return connection_.IsOpen() ? connection_.Fd() : client_.OpenedFd();
}

int CTcpSocket::LastError() const { return lastError_; }

void CTcpSocket::SetWaitLimits(std::chrono::milliseconds wait, std::chrono::milliseconds exchange) {
    waitLimit_ = wait;
    exchangeLimit_ = exchange;
    if (connection_.IsOpen()) {
        connection_.SetWaitTimeout(waitLimit_);
        // Still counted from construction, so new limits don't restart the budget.
        connection_.SetDeadline(started_ + exchangeLimit_);
    }
}

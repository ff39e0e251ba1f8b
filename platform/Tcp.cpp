/*
 * Runs IPv4 listeners, outgoing connections and byte transfers over non-blocking sockets, with
 * PollUntil as the one place that waits. TcpListener and TcpClient hand each connected descriptor
 * to a TcpConnection, which then owns it; a descriptor field of -1 means nothing is held.
 * Transfers try the system call first and poll only when it would block, then try again, so
 * readiness is never taken as success. Create comes before Listen and Listen before Accept; on a
 * client, Open and Bind are optional steps before Connect. ParseHostAndPort touches no socket and
 * only splits and checks text.
 */
#include "platform/Tcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <climits>
#include <utility>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until fd is ready for events or end has passed: 0 when ready (an error or hang-up counts
// as ready: the call that follows reports it), ETIMEDOUT, or the errno value of poll. No end: no
// limit.
int PollUntil(int fd, short events, std::optional<Clock::time_point> end) {
    for (;;) {
        // A negative time-out makes poll wait without limit, which is the case of no end.
        int timeoutMs = -1;
        if (end) {
            const auto left = *end - Clock::now();
            if (left <= Clock::duration::zero()) {
                timeoutMs = 0;  // one look still, so that what is ready now is not refused
            } else {
                // Rounded up: a wait cut short would come back here for a wait of 0 ms.
                const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
                // poll takes an int, so a very long wait is capped; when the capped wait runs out
                // before end, the loop starts another.
                timeoutMs = static_cast<int>(std::min<long long>(ms, INT_MAX));
            }
        }
        pollfd polled{fd, events, 0};
        const int ready = poll(&polled, 1, timeoutMs);
        if (ready > 0) return 0;
        if (ready == 0) {
            // The clock decides, not poll's time-out: after a capped wait, end may still lie
            // ahead.
            if (end && Clock::now() >= *end) return ETIMEDOUT;
            continue;
        }
        // A signal only restarts the loop. The time left is worked out again from the fixed end,
        // so repeated signals cannot stretch the wait.
        if (errno != EINTR) return errno;
    }
}

void SetNoDelay(int fd) {
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // a latency aid only
}

// The IPv4 address of a dotted address, else the first of the name's.
bool ResolveIPv4(const std::string& host, in_addr* address) {
    // A dotted address is settled here without a name look-up.
    if (inet_pton(AF_INET, host.c_str(), address) == 1) return true;
    if (host.empty()) return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
    bool resolved = false;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addr != nullptr &&
            entry->ai_addrlen >= sizeof(sockaddr_in)) {
            *address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr;
            resolved = true;
            break;
        }
    }
    // The list is freed whether or not an address was found; the one chosen has been copied out by
    // then.
    freeaddrinfo(found);
    return resolved;
}

}  // namespace

// ---- TcpConnection

TcpConnection::TcpConnection(int fd) : fd_(fd) {
    if (fd_ < 0) return;
    const int flags = fcntl(fd_, F_GETFL);
    // Sockets from Accept, and those Connect makes itself, are non-blocking already; this matters
    // for one opened ahead through TcpClient::Open.
    if (flags >= 0 && (flags & O_NONBLOCK) == 0) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
}

TcpConnection::~TcpConnection() { Close(); }

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here. The limits and the last error come along.
TcpConnection::TcpConnection(TcpConnection&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      waitTimeout_(other.waitTimeout_),
      deadline_(other.deadline_),
      lastError_(other.lastError_) {}

TcpConnection& TcpConnection::operator=(TcpConnection&& other) noexcept {
    // Without this test, a self-move would close the very socket it is meant to keep.
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        waitTimeout_ = other.waitTimeout_;
        deadline_ = other.deadline_;
        lastError_ = other.lastError_;
    }
    return *this;
}

void TcpConnection::Shutdown() {
    const int fd = fd_;
    // fd_ keeps its value, so the descriptor number stays taken and cannot be given to another
    // file while a thread is still polling it.
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

void TcpConnection::Close() {
    if (fd_ >= 0) close(fd_);
    // The -1 makes a second call harmless, such as the destructor's after an explicit Close.
    fd_ = -1;
}

bool TcpConnection::Fail(int error) {
    lastError_ = error;
    return false;
}

bool TcpConnection::DeadlinePassed() { return deadline_ && Clock::now() >= *deadline_; }

bool TcpConnection::WaitFor(short events) {
    std::optional<Clock::time_point> end = deadline_;
    if (waitTimeout_) {
        const Clock::time_point waitEnd = Clock::now() + *waitTimeout_;
        // The earlier limit wins. With a wait time-out of 2 s and 1 s left to the deadline, this
        // wait ends after 1 s; with 10 s left, after 2 s.
        if (!end || waitEnd < *end) end = waitEnd;
    }
    const int error = PollUntil(fd_, events, end);
    return error == 0 || Fail(error);
}

bool TcpConnection::Send(const void* bytes, size_t size) {
    if (fd_ < 0) return Fail(EBADF);
    const char* next = static_cast<const char*>(bytes);
    size_t left = size;
    while (left > 0) {
        // Tested on every round, not only when waiting, so a peer that keeps taking small pieces
        // cannot carry the call past the deadline.
        if (DeadlinePassed()) return Fail(ETIMEDOUT);
        const ssize_t sent = send(fd_, next, left, MSG_NOSIGNAL);
        if (sent > 0) {
            // The system may take only a part: of 1000 bytes with 600 taken, next moves on by 600
            // and the loop goes on with 400.
            next += sent;
            left -= static_cast<size_t>(sent);
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(POLLOUT)) return false;
        } else {
            // A send that returns 0 sets no errno, so EIO stands in for a reason.
            return Fail(sent < 0 ? errno : EIO);
        }
    }
    return true;
}

bool TcpConnection::Receive(void* buffer, size_t size) {
    char* next = static_cast<char*>(buffer);
    size_t left = size;
    while (left > 0) {
        const std::ptrdiff_t got = ReceiveSome(next, left);
        if (got <= 0) return false;  // ReceiveSome has set the reason, end of stream included
        next += got;
        left -= static_cast<size_t>(got);
    }
    return true;
}

std::ptrdiff_t TcpConnection::ReceiveSome(void* buffer, size_t size) {
    if (fd_ < 0) {
        Fail(EBADF);
        return -1;
    }
    // Must come before recv, where a result of 0 would be read as the end of the stream.
    if (size == 0) return 0;
    for (;;) {
        if (DeadlinePassed()) {
            Fail(ETIMEDOUT);
            return -1;
        }
        const ssize_t got = recv(fd_, buffer, size, 0);
        if (got > 0) return got;
        if (got == 0) {
            Fail(kTcpPeerClosed);
            return 0;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            Fail(errno);
            return -1;
        }
        // WaitFor has recorded the reason when it fails. When it succeeds, recv runs again and
        // reports the data, the end or the error.
        if (!WaitFor(POLLIN)) return -1;
    }
}

bool TcpConnection::HasUnreadBytes() const {
    int count = 0;
    // The end of the stream and a socket error also give false here, and the last error is left as
    // it was.
    return fd_ >= 0 && ioctl(fd_, FIONREAD, &count) == 0 && count > 0;
}

// ---- TcpListener

TcpListener::~TcpListener() { Close(); }

void TcpListener::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

int TcpListener::Create(uint16_t port) {
    Close();
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return lastError_ = errno;
    const int on = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // Saved before close, which may overwrite errno. fd_ is set only after the bind succeeds,
        // so a failure leaves the listener not open.
        lastError_ = errno;
        close(fd);
        return lastError_;
    }
    fd_ = fd;
    return lastError_ = 0;
}

int TcpListener::Listen(int backlog) {
    if (fd_ < 0) return lastError_ = EBADF;
    return lastError_ = listen(fd_, backlog) == 0 ? 0 : errno;
}

uint16_t TcpListener::Port() const {
    if (fd_ < 0) return 0;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // Asks the system rather than remembering Create's argument, so a listener created with port 0
    // reports the port it was really given.
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
}

TcpConnection TcpListener::Accept() {
    if (fd_ < 0) {
        lastError_ = EBADF;
        return {};
    }
    for (;;) {
        // On Linux an accepted socket does not inherit the listener's non-blocking mode, so both
        // flags are asked for again.
        const int fd = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            SetNoDelay(fd);
            lastError_ = 0;
            return TcpConnection(fd);
        }
        if (errno == EINTR) continue;
        // Both names for "none waiting" become EAGAIN, so a caller has one value to test.
        lastError_ = errno == EWOULDBLOCK ? EAGAIN : errno;
        return {};
    }
}

// ---- TcpClient

TcpClient::~TcpClient() { CloseOpened(); }

TcpClient::TcpClient(TcpClient&& other) noexcept
    : connectTimeout_(other.connectTimeout_),
      openedFd_(std::exchange(other.openedFd_, -1)),
      lastError_(other.lastError_) {}

TcpClient& TcpClient::operator=(TcpClient&& other) noexcept {
    if (this != &other) {
        CloseOpened();
        connectTimeout_ = other.connectTimeout_;
        openedFd_ = std::exchange(other.openedFd_, -1);
        lastError_ = other.lastError_;
    }
    return *this;
}

void TcpClient::CloseOpened() {
    if (openedFd_ >= 0) close(openedFd_);
    openedFd_ = -1;
}

int TcpClient::Open(int family, int type, int protocol) {
    CloseOpened();
    // The socket may be a blocking one at this point; Connect wraps it in a TcpConnection, which
    // makes it non-blocking before connecting.
    const int fd = socket(family, type | SOCK_CLOEXEC, protocol);
    if (fd < 0) return lastError_ = errno;
    openedFd_ = fd;
    return lastError_ = 0;
}

int TcpClient::Bind(const sockaddr* address, socklen_t length) {
    if (openedFd_ < 0) return lastError_ = EBADF;
    return lastError_ = bind(openedFd_, address, length) == 0 ? 0 : errno;
}

int TcpClient::BindToAddress(const std::string& address, uint16_t port) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    // An empty address skips the parse and keeps INADDR_ANY from above.
    if (!address.empty() && inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) {
        return lastError_ = EINVAL;
    }
    return Bind(reinterpret_cast<const sockaddr*>(&local), sizeof local);
}

TcpConnection TcpClient::Connect(const std::string& host, uint16_t port) {
    // The socket opened ahead is this call's, whatever comes of it.
    const int opened = std::exchange(openedFd_, -1);
    TcpConnection connection(opened);  // closes it on every failure below

    // An IPv6 address given as such is taken as it is; anything else is an IPv4 address or a name.
    sockaddr_storage storage{};
    socklen_t addressLength = 0;
    int family = AF_INET;
    in6_addr v6{};
    // Only a socket made below can take its family from the address. With one opened ahead, the
    // host always goes the IPv4 way, so "::1" is then looked up as a name.
    if (opened < 0 && inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
        auto* address = reinterpret_cast<sockaddr_in6*>(&storage);
        address->sin6_family = AF_INET6;
        address->sin6_port = htons(port);
        address->sin6_addr = v6;
        addressLength = sizeof *address;
        family = AF_INET6;
    } else {
        auto* address = reinterpret_cast<sockaddr_in*>(&storage);
        address->sin_family = AF_INET;
        address->sin_port = htons(port);
        if (!ResolveIPv4(host, &address->sin_addr)) {
            lastError_ = kTcpNameNotFound;
            return {};
        }
        addressLength = sizeof *address;
    }

    if (opened < 0) {
        const int made = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (made < 0) {
            lastError_ = errno;
            return {};
        }
        connection = TcpConnection(made);
    }
    const int fd = connection.Fd();
    // The limit starts here, after the name look-up, so a slow look-up uses up none of it.
    const std::optional<Clock::time_point> end =
        connectTimeout_ ? std::optional(Clock::now() + *connectTimeout_) : std::nullopt;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&storage), addressLength) != 0) {
        // A connect interrupted by a signal goes on in the background, as one in progress does.
        if (errno != EINPROGRESS && errno != EINTR) {
            lastError_ = errno;
            return {};
        }
        if (const int error = PollUntil(fd, POLLOUT, end); error != 0) {
            lastError_ = error;
            return {};
        }
        // A socket turns writable when the attempt fails as well as when it succeeds; SO_ERROR
        // tells which, with 0 for connected.
        int result = 0;
        socklen_t length = sizeof result;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &length) != 0) result = errno;
        if (result != 0) {
            lastError_ = result;
            return {};
        }
    }
    SetNoDelay(fd);
    lastError_ = 0;
    return connection;
}

bool ParseHostAndPort(std::string_view spec, uint16_t defaultPort, std::string& host, uint16_t& port) {
    // Set before any check, so port, and often host too, may have changed even when the result is
    // false.
    port = defaultPort;
    std::string_view portText;
    if (!spec.empty() && spec.front() == '[') {
        // "[::1]:2525" gives host "::1" and port text "2525". The brackets keep the address's own
        // colons apart from the one before the port.
        const size_t close = spec.find(']');
        if (close == std::string_view::npos) return false;
        host = std::string(spec.substr(1, close - 1));
        const std::string_view rest = spec.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return false;
            portText = rest.substr(1);
            if (portText.empty()) return false;
        }
    } else {
        // The first colon ends the host. A bare "::1" therefore has an empty host and is refused,
        // and "fe80::1" fails because its port text is ":1".
        const size_t colon = spec.find(':');
        host = std::string(spec.substr(0, colon));
        if (colon != std::string_view::npos) {
            portText = spec.substr(colon + 1);
            if (portText.empty()) return false;
        }
    }
    if (host.empty()) return false;
    for (char c : host) {
        // The cast keeps bytes from 0x80 up from counting as negative where char is signed, which
        // would refuse them as control bytes.
        if (static_cast<unsigned char>(c) <= ' ') return false;
    }
    if (!portText.empty()) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
        // The whole text must be digits: "25x" stops before its end, "+25" and a number too large
        // for unsigned give an error, and 0 and 65536 fall outside the range.
        if (error != std::errc() || end != portText.data() + portText.size() || value == 0 || value > 65535) {
            return false;
        }
        port = static_cast<uint16_t>(value);
    }
    return true;
}


}  // namespace platform

// TCP connections with bounded waits: the request server's accepted connections, the gateway's
// connection to the server and the mail clients' connections to their servers all go through
// these classes.
//
//   platform::TcpListener listener;                      // the server side
//   if (int error = listener.Create(port)) return Report(error);
//   if (int error = listener.Listen(5)) return Report(error);
//   platform::TcpConnection connection = listener.Accept();   // never waits
//
//   platform::TcpClient client;                          // the client side
//   client.SetConnectTimeout(std::chrono::seconds(10));
//   platform::TcpConnection connection = client.Connect("mail.example.com", 25);
//   if (!connection.IsOpen()) return Report(client.LastError());
//
//   connection.SetWaitTimeout(std::chrono::seconds(2));  // a silent peer is given up on
//   connection.SetDeadline(acceptedAt + std::chrono::seconds(10));  // and a slow one too
//   uint8_t code = 0;
//   if (!connection.Receive(&code, 1)) return;           // LastError() says why
//
// Every socket here is non-blocking underneath; a call that has to wait does so in poll, under the
// connection's two limits: the wait time-out bounds each single wait for the peer (a peer that
// sends nothing at all), the deadline bounds the whole connection (a peer that sends a byte now
// and then, which would renew a per-wait limit for ever). Either one passed fails the call with
// ETIMEDOUT. Neither is set on a new connection: it then waits as long as the peer keeps the
// connection open.
//
// Failures are errno values (ETIMEDOUT, ECONNREFUSED, ECONNRESET, EPIPE ...), plus the two codes
// below, which no errno value takes. A send never raises SIGPIPE: a peer that has gone fails the
// send like any other error, and the process runs on. Nagle's delay is off on every connection:
// the exchanges are many small writes, each of which a waiting peer needs at once.
//
// Not thread-safe: one thread uses a connection at a time.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <sys/socket.h>

namespace platform {

// The peer ended the stream before all the bytes asked for had come.
inline constexpr int kTcpPeerClosed = -1;
// The host name did not resolve to an IPv4 address.
inline constexpr int kTcpNameNotFound = -2;

class TcpConnection {
public:
    using Clock = std::chrono::steady_clock;

    // A connection that is not open: every transfer fails with EBADF.
    TcpConnection() = default;
    // Takes over a connected stream socket (closed by the destructor) and makes it non-blocking.
    explicit TcpConnection(int fd);
    ~TcpConnection();

    TcpConnection(TcpConnection&& other) noexcept;
    TcpConnection& operator=(TcpConnection&& other) noexcept;
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    // Closes the socket now; the connection is then not open.
    void Close();
    // Ends both directions of the stream without closing the socket: a call waiting in another
    // thread wakes and fails, and every later transfer fails. The one call that may come from
    // another thread; the caller makes sure the connection is not closed or moved meanwhile.
    void Shutdown();

    // The longest that one wait for the peer may take. Zero fails any call that would have to wait.
    void SetWaitTimeout(std::chrono::milliseconds timeout) { waitTimeout_ = timeout; }
    void ClearWaitTimeout() { waitTimeout_.reset(); }
    // The time after which no call on this connection waits or transfers any more.
    void SetDeadline(Clock::time_point deadline) { deadline_ = deadline; }
    void ClearDeadline() { deadline_.reset(); }

    // Sends all size bytes: true once all are handed to the system, false when the peer, an error
    // or a limit stops it (a part may have gone).
    bool Send(const void* bytes, size_t size);
    bool Send(std::string_view bytes) { return Send(bytes.data(), bytes.size()); }

    // Receives exactly size bytes into buffer, never more: true when all have come. False on an
    // error, a limit passed, or the end of the stream (kTcpPeerClosed), which fails at once; what
    // came before is lost to the caller. Size 0 is true at once.
    bool Receive(void* buffer, size_t size);

    // Receives what has come, at least one byte and at most size, waiting only while nothing has.
    // The count received; 0 at the end of the stream (LastError() is then kTcpPeerClosed) and for
    // size 0; -1 on an error or a limit passed.
    std::ptrdiff_t ReceiveSome(void* buffer, size_t size);

    // Whether bytes have come that no call has received yet; never waits.
    bool HasUnreadBytes() const;

    // Why the latest failing call failed: an errno value, kTcpPeerClosed, or 0 while none has.
    int LastError() const { return lastError_; }

private:
    bool Fail(int error);
    bool DeadlinePassed();
    bool WaitFor(short events);

    int fd_ = -1;
    std::optional<std::chrono::milliseconds> waitTimeout_;
    std::optional<Clock::time_point> deadline_;
    int lastError_ = 0;
};

// A listening socket on every local IPv4 address. Accept never waits, so the socket can be handed
// to a watcher (platform/FdWatcher.h) and a connection taken each time it is readable.
class TcpListener {
public:
    TcpListener() = default;
    ~TcpListener();

    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    // Makes the socket and binds it to port (0: a free port, see Port()), with SO_REUSEADDR so
    // that a restart need not wait for the connections of the last run to time out. 0, or the
    // errno value of the step that failed, with nothing left open. An open listener is closed
    // first.
    int Create(uint16_t port);
    // Starts listening, with room for backlog connections not yet accepted. 0 or an errno value
    // (EBADF without Create).
    int Listen(int backlog);

    bool IsOpen() const { return fd_ >= 0; }
    // The socket, for a watcher; -1 when not open.
    int Fd() const { return fd_; }
    // The port bound, 0 when not open.
    uint16_t Port() const;

    // A connection that waits to be accepted, without waiting for one: not open when none waits
    // (LastError() is EAGAIN) or the accept failed (its errno value).
    TcpConnection Accept();

    int LastError() const { return lastError_; }

    void Close();

private:
    int fd_ = -1;
    int lastError_ = 0;
};

// Opens connections to a server named by a dotted IPv4 address, an IPv6 address ("::1") or a host
// name, of which the first IPv4 address is taken.
//
// A client that must leave from a chosen local address or port opens its socket ahead, binds it,
// and then connects it:
//
//   platform::TcpClient client;
//   if (int error = client.Open(AF_INET, SOCK_STREAM, 0)) return Report(error);
//   if (int error = client.BindToAddress("192.0.2.7", 0)) return Report(error);
//   platform::TcpConnection connection = client.Connect("mail.example.com", 25);
// A mail or other server named as "host", "host:port" or "[IPv6 address]:port": its host and port
// (defaultPort when none is given); false for anything else (no host, a blank or control byte in
// it, a port outside 1-65535).
bool ParseHostAndPort(std::string_view spec, uint16_t defaultPort, std::string& host, uint16_t& port);

class TcpClient {
public:
    TcpClient() = default;
    // Closes a socket opened ahead and never connected.
    ~TcpClient();

    TcpClient(TcpClient&& other) noexcept;
    TcpClient& operator=(TcpClient&& other) noexcept;
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    // Opens the socket that the next Connect uses, of the family, type and protocol given to the
    // system, and closes one opened before. 0 or the errno value.
    int Open(int family, int type, int protocol);
    // Binds the socket opened ahead to a local socket address. 0, the errno value of the bind, or
    // EBADF when no socket is opened.
    int Bind(const sockaddr* address, socklen_t length);
    // Binds the socket opened ahead to a local IPv4 address, given dotted (empty: any local
    // address), and port (0: one the system picks). EINVAL for an address that is not dotted; no
    // name is looked up. Otherwise as Bind.
    int BindToAddress(const std::string& address, uint16_t port);
    // The socket opened ahead, -1 when there is none.
    int OpenedFd() const { return openedFd_; }
    // Closes the socket opened ahead, if any.
    void CloseOpened();

    // How long Connect waits for the server to answer once the name is resolved; without one the
    // system's own limit holds. The name look-up has no limit of its own.
    void SetConnectTimeout(std::chrono::milliseconds timeout) { connectTimeout_ = timeout; }
    void ClearConnectTimeout() { connectTimeout_.reset(); }

    // An open connection (with no limits set), or one that is not open: LastError() then says why
    // (kTcpNameNotFound, ECONNREFUSED, ETIMEDOUT ...). The socket opened ahead is the one
    // connected, when there is one; it is used up either way, and the next Connect makes its own.
    TcpConnection Connect(const std::string& host, uint16_t port);

    int LastError() const { return lastError_; }

private:
    std::optional<std::chrono::milliseconds> connectTimeout_;
    int openedFd_ = -1;
    int lastError_ = 0;
};

}  // namespace platform

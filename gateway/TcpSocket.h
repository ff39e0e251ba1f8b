// The gateway's end of one exchange with the request server: one TCP connection, opened, used for
// one request and its reply, and closed. One object lives on the stack of each exchange.
//
//   CTcpSocket socket;
//   socket.Create(0, SOCK_STREAM, "");              // any local address; the result need not be looked at
//   if (!socket.Connect(serverAddress, serverPort)) return wire::WireStatus::ServerUnreachable;
//   socket.Send(request.data(), request.size());    // a broken connection shows at the next receive
//   uint8_t status = 0;
//   if (ReceiveExactly(socket, &status, 1) != 1) return wire::WireStatus::NetworkError;
//
// Every wait is bounded, so that a server that accepts and then says nothing cannot hold the
// gateway (and the web server's worker behind it) for ever: the connect, each send and each
// receive wait at most kWaitLimit for the peer, and the whole exchange, counted from the
// construction, ends after kExchangeLimit. A wait that runs out fails the call as the peer's
// closing would.
//
// The socket is a platform::TcpClient's until it is connected, a platform::TcpConnection's after;
// Handle() is whichever is open. Not thread-safe.
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/Tcp.h"

class CTcpSocket {
public:
    static constexpr std::chrono::milliseconds kWaitLimit{7000};
    static constexpr std::chrono::milliseconds kExchangeLimit{15000};

    // No socket open; the exchange's time starts now.
    CTcpSocket();
    // Closes the socket.
    virtual ~CTcpSocket();

    CTcpSocket(const CTcpSocket&) = delete;
    CTcpSocket& operator=(const CTcpSocket&) = delete;

    // Opens a socket of the family, type and protocol given to the system (closing one open
    // before). False, with LastError(), when the system refuses.
    bool OpenHandle(int type, int protocol, int family);

    // Opens an IPv4 socket of type and binds it to port (0: the system picks one) on the dotted
    // local address (empty: any). When the bind fails the socket is closed again, LastError()
    // keeps the bind's error, and the result is false.
    virtual bool Create(uint16_t port, int type, const std::string& address);
    // Closes the socket when one is open.
    virtual void Close();
    // Binds the socket, open and not yet connected, to a local socket address.
    virtual bool Bind(const sockaddr* address, socklen_t length);
    // Binds the socket, open and not yet connected, to port on the dotted local address (empty:
    // any). An address that is not dotted fails with EINVAL.
    virtual bool BindToAddress(uint16_t port, const std::string& address);

    // Sends all length bytes: length when they went, -1 when the peer, an error or a limit stopped
    // it, 0 when no connection is open.
    virtual int Send(const void* buffer, int length);
    // Receives what has come, at least one byte and at most length: the count; 0 when the peer has
    // closed or no connection is open; -1 on an error or a limit passed.
    virtual int Receive(void* buffer, int length);

    // Connects to host, a dotted address or a name (its first IPv4 address), at port: the socket
    // opened by Create when there is one, else a new one. False when the name does not resolve
    // (LastError() is platform::kTcpNameNotFound), the server refuses or does not answer in time.
    bool Connect(const std::string& host, uint16_t port);

    bool IsOpen() const { return Handle() >= 0; }
    // The socket, -1 when none is open.
    int Handle() const;
    // Why the latest failing call failed: an errno value or one of platform/Tcp.h's codes.
    int LastError() const;

    // Replaces the limits above; for tests that must not wait seconds for a silent peer.
    void SetWaitLimits(std::chrono::milliseconds wait, std::chrono::milliseconds exchange);

private:
    using Clock = platform::TcpConnection::Clock;

    platform::TcpClient client_;
    platform::TcpConnection connection_;
    Clock::time_point started_;
    std::chrono::milliseconds waitLimit_ = kWaitLimit;
    std::chrono::milliseconds exchangeLimit_ = kExchangeLimit;
    int lastError_ = 0;
};

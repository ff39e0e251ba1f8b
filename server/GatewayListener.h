// The listening socket of the gateway.
//
//   CGatewayListener listener;
//   if (int error = listener.Create(port)) return ShowCreateError(error);   // 10048: port taken
//   if (int error = listener.Listen(5)) return ShowListenError(error);
//   ... the GUI loop runs; each connection is accepted and served as it comes ...
//
// Once listening, the socket is watched from the GUI loop (platform::CreateFdWatcher). When it is
// readable, every connection waiting then is accepted and served in turn with
// ServeGatewayConnection, and closed. The watcher is disarmed while a request is served, so that
// nothing a request does (a nested event loop of some lower layer) can start a second request
// inside the first; connections that arrive meanwhile wait in the backlog and are served next,
// in the order they came.
#pragma once

#include <cstdint>
#include <memory>

#include "core/services/IWebServer.h"
#include "platform/FdWatcher.h"
#include "platform/Tcp.h"

// The Windows Sockets code that the start-up messages know for a socket call's errno value:
// EADDRINUSE 10048, EMFILE and ENFILE 10024, EACCES 10013, EINVAL 10022, EBADF 10009,
// ENOTSOCK 10038, EOPNOTSUPP 10045, EISCONN 10056, EAFNOSUPPORT 10047, ESOCKTNOSUPPORT 10044,
// EPROTONOSUPPORT 10043, EPROTOTYPE 10041, ENOBUFS and ENOMEM 10055, ENETDOWN 10050. Any other
// failure is 20000 plus its errno value: an "unknown" code that no Windows Sockets code can be
// mistaken for, and that still says which errno it was. 0 stays 0.
int GatewaySocketError(int errorNumber);

class CGatewayListener : public IGatewayListener {
public:
    CGatewayListener() = default;
    ~CGatewayListener() override;

    int Create(uint16_t port) override;
    int Listen(int backlog) override;
    void Close() override;

    // The port bound (the one the system chose for port 0); 0 when not created.
    uint16_t Port() const { return socket_.Port(); }
    // The listening socket; -1 when not created.
    int Fd() const { return socket_.Fd(); }
    // Accepts and serves every connection that waits now; what the watcher calls.
    void ServeWaitingConnections();

private:
    platform::TcpListener socket_;
    std::unique_ptr<platform::FdWatcher> watcher_;
};

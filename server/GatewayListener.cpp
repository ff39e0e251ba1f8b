/*
 * Binds the gateway's port, watches the socket and serves waiting connections one by one,
 * reporting socket failures as Windows Sockets codes. Create must come before Listen.
 */
#include "server/GatewayListener.h"

#include <cerrno>

#include "server/GatewayConnection.h"

// An errno without a case keeps its number: on Linux ETIMEDOUT, 110, becomes 20110.
int GatewaySocketError(int errorNumber) {
    switch (errorNumber) {
        case 0: return 0;
        case EADDRINUSE: return 10048;
        case EMFILE:
        case ENFILE: return 10024;
        case EACCES: return 10013;
        case EINVAL: return 10022;
        case EBADF: return 10009;
        case ENOTSOCK: return 10038;
        case EOPNOTSUPP: return 10045;
        case EISCONN: return 10056;
        case EAFNOSUPPORT: return 10047;
        case ESOCKTNOSUPPORT: return 10044;
        case EPROTONOSUPPORT: return 10043;
        case EPROTOTYPE: return 10041;
        case ENOBUFS:
        case ENOMEM: return 10055;
        case ENETDOWN: return 10050;
        default: return 20000 + errorNumber;
    }
}

CGatewayListener::~CGatewayListener() { Close(); }

int CGatewayListener::Create(uint16_t port) {
    Close();
    return GatewaySocketError(socket_.Create(port));
}

int CGatewayListener::Listen(int backlog) {
    if (const int error = socket_.Listen(backlog); error != 0) return GatewaySocketError(error);
    SetGatewayPort(socket_.Port());
    // The callback holds this, so the watcher must not outlive the listener.
    watcher_ = platform::CreateFdWatcher(socket_.Fd(), [this] { ServeWaitingConnections(); });
    return 0;
}

void CGatewayListener::Close() {
    // The watcher goes first, so that it never watches a closed descriptor.
    watcher_.reset();
    socket_.Close();
}

void CGatewayListener::ServeWaitingConnections() {
    if (watcher_ != nullptr) watcher_->Disarm();
    for (;;) {
        platform::TcpConnection connection = socket_.Accept();
        // A connection that is not open means none is waiting, which ends the loop.
        if (!connection.IsOpen()) break;
        ServeGatewayConnection(connection);
    }
    if (watcher_ != nullptr) watcher_->Rearm();
}

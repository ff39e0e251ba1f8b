/*
 * Runs the request server inside the benchmark's own process. An exchange writes a request into
 * one end of a socket pair, lets ServeGatewayConnection work on the other end, and collects the
 * bytes that come back until end of stream. InProcessServer supplies the project behind those
 * requests: Open must succeed before Login, whose cookie Logout takes back.
 */
#include "bench/support/ServerBench.h"

#include <sys/socket.h>

#include <thread>

#include "bench/support/LargeProject.h"
#include "document/DBDoc.h"
#include "fakes/FakeServices.h"
#include "platform/Tcp.h"
#include "server/GatewayConnection.h"

namespace bench {

namespace {

// Reads the client's end until the server closes its own.
void ReadReply(platform::TcpConnection& client, Bytes& reply) {
    uint8_t buffer[65536];
    for (;;) {
        const std::ptrdiff_t n = client.ReceiveSome(buffer, sizeof buffer);
        if (n <= 0) break;
        reply.insert(reply.end(), buffer, buffer + n);
    }
}

// Writes the request whole and closes the client's sending side, as the gateway does.
bool SendRequest(platform::TcpConnection& client, const Bytes& request) {
    const bool sent = request.empty() || client.Send(request.data(), request.size());
    // Only the sending half is shut: the server sees the end of the request, while the reply can
    // still arrive on this socket.
    shutdown(client.Fd(), SHUT_WR);
    return sent;
}

}  // namespace

Bytes Exchange(const Bytes& request) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return {};
    platform::TcpConnection client(fds[0]);
    platform::TcpConnection server(fds[1]);
    // The request is written before anything reads it, so it too must fit in the socket pair's
    // buffer.
    if (!SendRequest(client, request)) return {};
    ServeGatewayConnection(server);
    // ReadReply stops only at end of stream, so without this close it would wait forever.
    server.Close();
    Bytes reply;
    ReadReply(client, reply);
    return reply;
}

Bytes ExchangeLarge(const Bytes& request) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return {};
    platform::TcpConnection client(fds[0]);
    platform::TcpConnection server(fds[1]);
    Bytes reply;
    // Sending from this thread as well lets a request larger than the buffer through, since the
    // server drains it meanwhile.
    std::thread reader([&] {
        SendRequest(client, request);
        ReadReply(client, reply);
    });
    ServeGatewayConnection(server);
    server.Close();
    reader.join();
    return reply;
}

InProcessServer::InProcessServer() = default;

InProcessServer::~InProcessServer() { Close(); }

std::string InProcessServer::Open(const std::string& path, IReports* reports) {
    Close();
    services_ = std::make_unique<fakes::FakeServices>();
    if (reports != nullptr) Services().reports = reports;
    document_ = std::make_unique<CDBDoc>();
    if (!document_->OpenProject(path, kLargeProjectAdmin, kLargeProjectPassword)) {
        return "OpenProject " + path + " answered false";
    }
    services_->shell.openProject = document_.get();
    services_->shell.openProjectPaths.push_back(path);
    return "";
}

void InProcessServer::Close() {
    // The shell drops its plain pointer before the document it points to is destroyed.
    if (services_ != nullptr) services_->shell.openProject = nullptr;
    if (document_ != nullptr) document_->Close();
    document_.reset();
    services_.reset();
}

std::optional<uint32_t> InProcessServer::Login(const std::string& login) const {
    const Bytes reply = Send(wire::LoginRequest{"", login, login});
    wire::ByteSource source(reply);
    // An empty reply, as from a failed socket pair, fails the read and gives nullopt.
    uint8_t status = 0xFF;
    wire::LoginReply answer;
    if (!source.ReadU8(status) || status != 0 || !answer.Decode(source)) return std::nullopt;
    return answer.cookie;
}

void InProcessServer::Logout(uint32_t cookie) const { Send(wire::LogoutRequest{cookie}); }

}  // namespace bench

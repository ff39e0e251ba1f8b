// One request to the request server, served on the test's own thread as korrinweb serves a
// gateway's connection, against the project the shell service has open.
//
//   std::vector<uint8_t> reply = ExchangeWithServer(requestBytes);   // command byte first
//
// The request goes into one end of a connected socket pair whose writing side is then shut,
// ServeGatewayConnection serves the other end, and every byte it sent before closing is the
// reply. Replies must fit the pair's buffer (some hundred kilobytes). Header-only; needs
// korrin_server.
#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Tcp.h"
#include "server/GatewayConnection.h"

inline std::vector<uint8_t> ExchangeWithServer(const std::vector<uint8_t>& request) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
        ADD_FAILURE() << "socketpair failed";
        return {};
    }
    platform::TcpConnection client(fds[0]);
    platform::TcpConnection server(fds[1]);
    if (!request.empty()) {
        EXPECT_TRUE(client.Send(request.data(), request.size()));
    }
    shutdown(client.Fd(), SHUT_WR);
    ServeGatewayConnection(server);
    server.Close();
    std::vector<uint8_t> reply;
    uint8_t buffer[4096];
    for (;;) {
        const std::ptrdiff_t n = client.ReceiveSome(buffer, sizeof buffer);
        if (n <= 0) break;
        reply.insert(reply.end(), buffer, buffer + n);
    }
    return reply;
}

// A gateway's side of the request server, over loopback TCP, for the process tests and the
// benchmarks that talk to a korrinweb of their own (KorrinwebProcess.h).
//
//   const uint16_t port = webclient::FreePort();
//   std::unique_ptr<KorrinwebProcess> server = StartKorrinweb(project, "demo", "demo", port);
//   ASSERT_TRUE(webclient::WaitUntilServing(port, 10000));
//   webclient::Reply reply = webclient::Send(port, wire::GetListPermissionsRequest{cookie});
//   // reply.bytes: every byte the server sent before it closed the connection
//
// One connection carries one request, and the server closes it after its reply (or without one),
// so a reply is everything read until the end of the stream. Every read waits at most the limit
// given: a server that neither answers nor closes fails the exchange instead of hanging the test.
// Header-only; needs korrin_platform and korrin_wire.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/Tcp.h"
#include "wire/ByteStream.h"
#include "wire/ListMessages.h"
#include "wire/SessionMessages.h"
#include "wire/WireProtocol.h"

namespace webclient {

using Bytes = std::vector<uint8_t>;
using Milliseconds = std::chrono::milliseconds;

// How long an exchange waits for the whole reply unless told otherwise: longer than the server's
// own limit on a request, so that the server's limits, not the client's, end a slow exchange.
inline constexpr Milliseconds kReplyLimit{12000};

// A port for a server this process is about to start, held for it alone while this process
// lives; 0 when none could be had.
//
// The tests run side by side, each starting servers of its own, and a port probed free is free
// only until someone binds it. So the ports come from above the system's ephemeral range, where
// neither a listener bound to port 0 nor a connecting client ever lands, and each is reserved
// for the whole machine by a lock on a file named after it: two tests never get one port, even
// before either's server has bound it. The lock goes with the process that took it. Above 32767
// too, so that whatever reads a port as a signed 16-bit number shows it.
inline uint16_t FreePort() {
    int ephemeralLow = 32768, ephemeralHigh = 60999;
    if (FILE* range = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        if (std::fscanf(range, "%d %d", &ephemeralLow, &ephemeralHigh) != 2) ephemeralHigh = 60999;
        std::fclose(range);
    }
    // Where the system's range leaves too little room above it, below it.
    constexpr int kLeastRoom = 2048;
    const int low = 65535 - ephemeralHigh >= kLeastRoom ? ephemeralHigh + 1
                                                        : std::max(1024, ephemeralLow - 8192);
    const int count = 65535 - ephemeralHigh >= kLeastRoom ? 65536 - low : ephemeralLow - low;
    if (count <= 0) return 0;

    const char* folder = "/tmp/korrin-test-ports";
    mkdir(folder, 0777);
    chmod(folder, 01777);  // whoever runs the tests next may be another user
    static std::mutex heldLock;
    static std::vector<int> held;  // the locks' descriptors, open until the process ends
    const int start = int(std::random_device{}() % unsigned(count));
    for (int i = 0; i < count; ++i) {
        const int port = low + (start + i) % count;
        const std::string name = std::string(folder) + "/" + std::to_string(port);
        const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) continue;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd);
            continue;
        }
        platform::TcpListener probe;  // something outside the tests may hold it
        if (probe.Create(uint16_t(port)) != 0) {
            close(fd);
            continue;
        }
        const std::lock_guard<std::mutex> guard(heldLock);
        held.push_back(fd);
        return uint16_t(port);
    }
    return 0;
}

// A connection to the server on loopback, its single waits and its whole life bounded by limit;
// not open when the connect failed.
inline platform::TcpConnection Connect(uint16_t port, Milliseconds limit = kReplyLimit) {
    platform::TcpClient client;
    client.SetConnectTimeout(limit);
    platform::TcpConnection connection = client.Connect("127.0.0.1", port);
    if (connection.IsOpen()) {
        connection.SetWaitTimeout(limit);
        connection.SetDeadline(platform::TcpConnection::Clock::now() + limit);
    }
    return connection;
}

// What came back on one connection.
struct Reply {
    Bytes bytes;
    // The server closed the connection (in order or by a reset); false when the limit ended
    // the wait first or the connection failed otherwise.
    bool closed = false;
    int error = 0;  // the connection's LastError() at the end
};

// Reads until the server closes the connection or the connection's limits pass.
inline Reply ReadToEnd(platform::TcpConnection& connection) {
    Reply reply;
    uint8_t chunk[16384];
    for (;;) {
        const std::ptrdiff_t n = connection.ReceiveSome(chunk, sizeof chunk);
        if (n > 0) {
            reply.bytes.insert(reply.bytes.end(), chunk, chunk + n);
            continue;
        }
        reply.error = connection.LastError();
        reply.closed = n == 0 || reply.error == ECONNRESET;
        return reply;
    }
}

// Sends request on a new connection and reads the whole reply. A connection that could not be
// made or written gives a reply that is not closed.
inline Reply Exchange(uint16_t port, const Bytes& request, Milliseconds limit = kReplyLimit) {
    platform::TcpConnection connection = Connect(port, limit);
    if (!connection.IsOpen() || !connection.Send(request.data(), request.size())) {
        Reply failed;
        failed.error = connection.LastError();
        return failed;
    }
    return ReadToEnd(connection);
}

// The bytes of a request: its command byte, then its fields.
template <typename Request>
Bytes RequestBytes(const Request& request) {
    wire::ByteSink sink;
    wire::WriteRequest(sink, request);
    return sink.Take();
}

template <typename Request>
Reply Send(uint16_t port, const Request& request, Milliseconds limit = kReplyLimit) {
    return Exchange(port, RequestBytes(request), limit);
}

// The reply of a server with no session for cookie 0: GetListPermissions's one byte 16.
inline const Bytes kNoSessionReply = {static_cast<uint8_t>(wire::WireStatus::NotLoggedIn)};

// True once the server answers GetListPermissions with cookie 0 by its one byte 16, which it
// does only once it listens with the project open; false when timeoutMs pass first. Asks again
// every 50 ms while the port refuses connections.
inline bool WaitUntilServing(uint16_t port, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + Milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        const Reply reply = Send(port, wire::GetListPermissionsRequest{0}, Milliseconds(3000));
        if (reply.closed && reply.bytes == kNoSessionReply) return true;
        // The port refuses at once while nobody listens: a short pause between tries.
        struct timespec interval {0, 50'000'000};
        nanosleep(&interval, nullptr);
    }
    return false;
}

// Logs in; the cookie, or nullopt when the server did not answer status 0 and a cookie.
inline std::optional<uint32_t> Login(uint16_t port, const std::string& user,
                                     const std::string& password) {
    const Reply reply = Send(port, wire::LoginRequest{"", user, password});
    wire::ByteSource source(reply.bytes);
    uint8_t status = 0xFF;
    wire::LoginReply login;
    if (!source.ReadU8(status) || status != 0 || !login.Decode(source)) return std::nullopt;
    return login.cookie;
}

// The first page of the list of table (a table code, 'dfct' for the defect list) as the server
// sends it to a logged-in session, each row's cells joined by "|" (a cell's text ends at its
// "|"); nullopt when the server does not answer a list.
inline std::optional<std::vector<std::string>> ListedRows(uint16_t port, uint32_t cookie,
                                                          uint32_t table) {
    const Reply reply = Send(port, wire::RecordListRequest{table, cookie, 1});
    wire::ByteSource source(reply.bytes);
    uint8_t status = 0xFF;
    wire::ListReply page;
    page.defects = table == wire::kDefectTableCode;
    if (!source.ReadU8(status) || status != 0 || !page.Decode(source)) return std::nullopt;
    std::vector<std::string> rows;
    for (const auto& row : page.rows) {
        std::string line;
        for (const std::string& cell : row.cells) line += cell + "|";
        rows.push_back(line);
    }
    return rows;
}

// The defect list's rows, as ListedRows gives them.
inline std::optional<std::vector<std::string>> ListedDefectRows(uint16_t port, uint32_t cookie) {
    return ListedRows(port, cookie, wire::kDefectTableCode);
}

}  // namespace webclient

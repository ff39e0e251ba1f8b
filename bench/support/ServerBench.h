// The request server in this process, for benchmarks of what it serves: a project opened as the
// server program opens it, offered to the server by the fake shell, and requests served as the
// server serves an accepted connection (ServeGatewayConnection), each over a fresh socket pair.
//
//   bench::InProcessServer server;
//   std::string problem = server.Open(path);
//   const std::optional<uint32_t> cookie = server.Login("web1");
//   const bench::Bytes reply = bench::Exchange(request);  // the status byte first
//   server.Close();
//
// Only one may be open at a time: the fakes it installs are the process's services.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "wire/ByteStream.h"
#include "wire/SessionMessages.h"

class CDBDoc;
class IReports;

namespace fakes {
class FakeServices;
}

namespace bench {

using Bytes = std::vector<uint8_t>;

// Serves request (the command byte first) in this thread and answers the whole reply, read once
// the server is done with the connection. For replies that fit in a socket pair's buffer (a few
// hundred kB); a larger one would leave the server waiting for a reader that never comes.
Bytes Exchange(const Bytes& request);

// As Exchange, the reply read whole by a second thread while this one serves, so that a reply of
// any size gets through (the time of starting the thread counts with the exchange).
Bytes ExchangeLarge(const Bytes& request);

// A request as the gateway writes it, exchanged.
template <typename Request>
Bytes Send(const Request& request) {
    wire::ByteSink sink;
    wire::WriteRequest(sink, request);
    return Exchange(sink.Bytes());
}

// The project the in-process server serves.
class InProcessServer {
public:
    InProcessServer();
    ~InProcessServer();
    InProcessServer(const InProcessServer&) = delete;
    InProcessServer& operator=(const InProcessServer&) = delete;

    // Opens path as the administrator of the large project and offers it to the server; a
    // problem, or an empty text. With reports, the project's report definitions are that
    // service's (else the fakes' table, which holds none).
    std::string Open(const std::string& path, IReports* reports = nullptr);
    // Takes the project from the server and closes it; nothing when none is open.
    void Close();

    // The open project; null when none is.
    CDBDoc* Document() const { return document_.get(); }

    // The cookie of the web user logged in as login, its password the same; nullopt when the
    // server refuses.
    std::optional<uint32_t> Login(const std::string& login) const;
    void Logout(uint32_t cookie) const;

private:
    std::unique_ptr<fakes::FakeServices> services_;
    std::unique_ptr<CDBDoc> document_;
};

}  // namespace bench

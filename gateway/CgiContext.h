// CgiContext: everything the gateway takes from the process it runs in. A web server starts the
// gateway once per browser request through the Common Gateway Interface: the request's variables
// stand in the environment, a posted body on standard input, and the answer (header and page)
// goes to standard output. The gateway reaches all of that, the clock and the request server only
// through this seam, so that a test runs the whole request in-process with an environment, a body
// and a fake server of its own.
//
//   CProcessCgiContext process;          // main(): the real environment, stdin and stdout
//   CGatewayApp app;
//   app.Run(process);
//
// A test context routes the connections to its fake server with RouteConnection and keeps the
// port the request chose (NoteServerPort), which a real process has no use for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Clock.h"

// Where an exchange connects: a host name or dotted address, and a port.
struct ConnectTarget {
    std::string host;
    uint16_t port = 0;
};

class CgiContext {
public:
    virtual ~CgiContext() = default;

    // The environment variable name, or nothing when it is not set (an empty value is set).
    virtual std::optional<std::string> GetEnvironment(std::string_view name) const = 0;
    // Reads up to count bytes of the posted body into buffer; fewer only at its end. Answers the
    // bytes read (0 at the end or on an error).
    virtual size_t ReadInput(char* buffer, size_t count) = 0;
    // Writes bytes to the web server, in order.
    virtual void WriteOutput(std::string_view bytes) = 0;
    virtual platform::Clock& GetClock() = 0;

    // The request's choice of the server port, once it is made (every request that gets that far
    // makes it, whether or not it connects).
    virtual void NoteServerPort(uint16_t /*port*/) {}
    // Where an exchange with the server at host and port connects: the same place in a real
    // process.
    virtual ConnectTarget RouteConnection(const std::string& host, uint16_t port) {
        return {host, port};
    }
};

// The real process: getenv, file descriptors 0 and 1, the system clock.
class CProcessCgiContext : public CgiContext {
public:
    std::optional<std::string> GetEnvironment(std::string_view name) const override;
    size_t ReadInput(char* buffer, size_t count) override;
    void WriteOutput(std::string_view bytes) override;
    platform::Clock& GetClock() override { return platform::SystemClock(); }
};

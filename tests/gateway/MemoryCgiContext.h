// A gateway process in memory: an environment, a posted body and a clock of the test's own, the
// output kept, the server port the request chose recorded, and every connection routed to a
// target the test names (its fake server), whatever host and port the request chose.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gateway/CgiContext.h"
#include "gateway/GatewayApp.h"
#include "platform/Clock.h"

class MemoryCgiContext : public CgiContext {
public:
    explicit MemoryCgiContext(int64_t unixNow = 0)
        : clock(std::make_unique<platform::ManualClock>(unixNow)) {}

    std::optional<std::string> GetEnvironment(std::string_view name) const override {
        const auto found = environment.find(std::string(name));
        if (found == environment.end()) return std::nullopt;
        return found->second;
    }
    size_t ReadInput(char* buffer, size_t count) override {
        const size_t n = std::min(count, input.size() - inputRead);
        memcpy(buffer, input.data() + inputRead, n);
        inputRead += n;
        return n;
    }
    void WriteOutput(std::string_view bytes) override { output.append(bytes); }
    platform::Clock& GetClock() override { return *clock; }
    void NoteServerPort(uint16_t port) override { chosenPort = port; }
    ConnectTarget RouteConnection(const std::string& host, uint16_t port) override {
        connections.push_back({host, port});
        if (route) return *route;
        return {host, port};
    }

    // Runs the request; answers what Run answered.
    int Run() {
        CGatewayApp app;
        return app.Run(*this);
    }
    // The output after the header.
    std::string Page() const {
        const size_t end = output.find("\r\n\r\n");
        return end == std::string::npos ? std::string() : output.substr(end + 4);
    }

    std::map<std::string, std::string> environment;
    std::string input;
    size_t inputRead = 0;
    std::string output;
    std::unique_ptr<platform::ManualClock> clock;
    std::optional<uint16_t> chosenPort;
    std::optional<ConnectTarget> route;
    std::vector<ConnectTarget> connections;
};

// korrinweb serving a project on loopback, started as a process of its own and logged in as the
// large project's administrator, for the benchmarks that play the gateway: one connection per
// request, as the gateway makes them.
//
//   serverbench::KorrinwebServer server;
//   std::string problem = server.Start(path);
//   const std::optional<uint32_t> cookie = server.Login("web1");
//   const webclient::Reply reply = server.Send(wire::RecordListRequest{...});
//   server.Stop();  // or at destruction
//
// Each server gets a runtime folder of its own: another korrinweb of this program or of the
// desktop would hold the one-server-per-user lock and send it away.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/KorrinwebProcess.h"
#include "support/TempDir.h"
#include "support/WebClient.h"
#include "wire/ListMessages.h"

namespace serverbench {

class KorrinwebServer {
public:
    KorrinwebServer() = default;
    KorrinwebServer(const KorrinwebServer&) = delete;
    KorrinwebServer& operator=(const KorrinwebServer&) = delete;
    ~KorrinwebServer() { Stop(); }

    // Starts korrinweb on project and waits until it serves; a problem, or an empty text. edit,
    // when given, changes the preferences it starts with; user and password, when given, are
    // its desktop log-in in place of the large project's administrator.
    std::string Start(const std::string& project, const PreferencesEdit& edit = {},
                      const std::string& user = {}, const std::string& password = {});
    // Ends the server (SIGTERM, a kill when it does not exit); nothing when none runs.
    void Stop();
    // Kills the server at once (SIGKILL), as a machine that stops would; nothing when none runs.
    void Kill();

    uint16_t Port() const { return port_; }
    // The server's process id; -1 when none runs.
    int Pid() const { return process_ != nullptr ? int(process_->Pid()) : -1; }

    template <typename Request>
    webclient::Reply Send(const Request& request) const {
        return webclient::Send(port_, request);
    }
    webclient::Reply SendBytes(const webclient::Bytes& request) const {
        return webclient::Exchange(port_, request);
    }

    // The cookie of the web user login, its password the same (or password); nullopt when the
    // server refuses.
    std::optional<uint32_t> Login(const std::string& login) const;
    std::optional<uint32_t> Login(const std::string& login, const std::string& password) const;
    void Logout(uint32_t cookie) const;

private:
    TempDir runtime_;
    uint16_t port_ = 0;
    std::unique_ptr<KorrinwebProcess> process_;
};

// A status-0 page of the defect list; nullopt for any other reply.
std::optional<wire::ListReply> DefectPage(const webclient::Reply& reply);

// Where korrin's ids and SQLite's first differ ("row 3: korrin 17, SQLite 18"), or "none".
std::string FirstDifference(const std::vector<uint32_t>& ours,
                            const std::vector<uint32_t>& theirs);

}  // namespace serverbench

/*
 * Runs korrinweb as a child process and talks to it through the webclient helpers on the port
 * chosen in Start. Start has to succeed before a login or request can be answered, since those
 * calls use only port_. process_ is null whenever no server is held, which lets Stop and Kill be
 * called repeatedly and lets the destructor follow either. The free functions at the end turn
 * replies and id lists into something a benchmark can check.
 */
#include "bench/server/KorrinwebServer.h"

#include <signal.h>

#include <algorithm>
#include <cstdlib>

#include "bench/support/LargeProject.h"
#include "wire/ByteStream.h"
#include "wire/SessionMessages.h"

namespace serverbench {

namespace {

// A large project may take the server longer to open than the caption wait allows; what counts
// is that it serves.
constexpr int kServingTimeoutMs = 120000;
constexpr int kExitWaitMs = 30000;

}  // namespace

std::string KorrinwebServer::Start(const std::string& project, const PreferencesEdit& edit,
                                   const std::string& user, const std::string& password) {
    port_ = webclient::FreePort();
    if (port_ == 0) return "no free port";
    const char* previous = std::getenv("XDG_RUNTIME_DIR");
    // Copied because the setenv below may invalidate the pointer getenv returned.
    const std::string saved = previous != nullptr ? previous : "";
    setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1);
    // An empty user selects both defaults, so a password given without a user is ignored.
    process_ = StartKorrinweb(project, user.empty() ? bench::kLargeProjectAdmin : user,
                              user.empty() ? bench::kLargeProjectPassword : password, port_, edit);
    if (previous != nullptr) {
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    } else {
        // A variable that was unset is removed again, not left as an empty string.
        unsetenv("XDG_RUNTIME_DIR");
    }
    // On a timeout process_ stays set, so its error output can be read here and Stop still ends
    // it.
    if (!webclient::WaitUntilServing(port_, kServingTimeoutMs)) {
        return "korrinweb does not serve: " + process_->Failure() + " " +
               process_->StandardError();
    }
    return "";
}

void KorrinwebServer::Stop() {
    if (process_ == nullptr) return;
    process_->Signal(SIGTERM);
    if (!process_->WaitForExit(kExitWaitMs)) process_->Kill();
    process_.reset();
}

void KorrinwebServer::Kill() {
    if (process_ == nullptr) return;
    process_->Kill();
    process_.reset();
}

std::optional<uint32_t> KorrinwebServer::Login(const std::string& login) const {
    return webclient::Login(port_, login, login);
}

std::optional<uint32_t> KorrinwebServer::Login(const std::string& login,
                                               const std::string& password) const {
    return webclient::Login(port_, login, password);
}

void KorrinwebServer::Logout(uint32_t cookie) const { Send(wire::LogoutRequest{cookie}); }

std::optional<wire::ListReply> DefectPage(const webclient::Reply& reply) {
    wire::ByteSource source(reply.bytes);
    uint8_t status = 0xFF;
    wire::ListReply page;
    page.defects = true;
    // The status byte comes first; an empty reply fails at ReadU8 and never reaches Decode.
    if (!source.ReadU8(status) || status != 0 || !page.Decode(source)) return std::nullopt;
    return page;
}

std::string FirstDifference(const std::vector<uint32_t>& ours,
                            const std::vector<uint32_t>& theirs) {
    // Runs to the longer list's end, so a missing tail counts: {5, 7} against {5} gives "row 2:
    // korrin 7, SQLite none".
    for (size_t i = 0; i < std::max(ours.size(), theirs.size()); ++i) {
        const std::string a = i < ours.size() ? std::to_string(ours[i]) : "none";
        const std::string b = i < theirs.size() ? std::to_string(theirs[i]) : "none";
        if (a != b) return "row " + std::to_string(i + 1) + ": korrin " + a + ", SQLite " + b;
    }
    return "none";
}

}  // namespace serverbench

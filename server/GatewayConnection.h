// Serving one gateway request on an accepted connection.
//
//   platform::TcpConnection connection = listener.Accept();
//   ServeGatewayConnection(connection);   // reads the command byte, runs it, never throws
//
// A connection carries exactly one request: the command byte, the command's fields, and at most
// one reply. Every wait for the gateway is bounded: a single wait ends after
// kGatewayWaitTimeout, the whole request kGatewayRequestLimit after it was accepted, and a peer
// that closes its side fails the receive at once. The server serves on the GUI thread, so a peer
// that stalls stalls the program for at most that long.
//
// Commands are found in a dispatch table by their code. A code that has no entry, or that the
// server never serves (wire::IsServedCode), is answered by closing the connection without a byte.
// A listed command runs inside a CRequestScope and answers for itself: it sends status 0 and its
// reply, or throws the one-byte wire::WireStatus of its failure, which is sent as the whole reply,
// except wire::WireStatus::NetworkError (a request field could not be received), which is not
// sent at all. A command asks for the open project (RequireOpenProject) once it has received the
// fields that come before its session check, so that with no project open it answers
// wire::WireStatus::DatabaseNotOpen, the request server's own error status, to a request it has
// read.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/PromptService.h"
#include "platform/Tcp.h"

class CDBDoc;
class CRecordStore;

// The longest single wait for the gateway, and the longest a whole request may take from accept.
inline constexpr std::chrono::milliseconds kGatewayWaitTimeout{2000};
inline constexpr std::chrono::milliseconds kGatewayRequestLimit{10000};

// The project file's wait for its write lock while a request runs, in ticks (5 seconds): shorter
// than the gateway's own patience for a reply, so that a busy file answers
// wire::WireStatus::DatabaseError instead of a gateway time-out.
inline constexpr uint64_t kRequestWaitLimitTicks = 300;

// The conditions every gateway command runs under, from construction to destruction: prompts are
// answered without asking (nobody sits at the desktop for a web user, and a modal box would stop
// the whole server), and the open project's store waits at most kRequestWaitLimitTicks for its
// lock. Both are restored as they were when the scope ends. A null store sets no wait limit.
class CRequestScope {
public:
    explicit CRequestScope(CRecordStore* store);
    ~CRequestScope();

    CRequestScope(const CRequestScope&) = delete;
    CRequestScope& operator=(const CRequestScope&) = delete;

private:
    platform::NonInteractiveScope nonInteractive_;
    CRecordStore* store_;
    uint64_t savedWaitLimit_ = 0;
};

class CGatewaySocket;

// A command of the dispatch table: reads its fields from the socket and writes its reply there,
// or throws its wire::WireStatus (before any of its reply is written).
using GatewayCommand = void (*)(CGatewaySocket& socket);

// The port the gateway listener listens on (0 before one listens); its byte goes into cookies.
uint16_t GatewayPort();
void SetGatewayPort(uint16_t port);

// The open project (Services().shell's); throws wire::WireStatus::DatabaseNotOpen when there is
// no shell or no project open.
CDBDoc& RequireOpenProject();

// The command that serves code, or null when the server does not serve it.
GatewayCommand FindGatewayCommand(uint8_t code);

// Serves one request on a freshly accepted connection: sets its limits, receives the command
// byte and runs HandleGatewayRequest. Every exception that escapes is swallowed: whatever went
// wrong, nothing more is sent and the server goes on. When the command queued mail
// (NoteMailQueued), the connection is closed and then the queued mail delivered once, so that
// the browser never waits for a mail server. Otherwise the caller closes the connection.
void ServeGatewayConnection(platform::TcpConnection& connection) noexcept;

// Called by a command that queued mail through Services().mail during the current request.
void NoteMailQueued();

// Runs the command code whose byte was just received (see the top of this file), and sends its
// reply. A failed send ends the request; exceptions other than a command's status pass to the
// caller.
void HandleGatewayRequest(platform::TcpConnection& connection, uint8_t code);

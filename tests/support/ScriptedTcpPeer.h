// The other end of a client's TCP connections, on loopback, played from a script: a test says for
// each connection the client will make what the client must send and what it gets back, runs the
// client, and then asks the peer what went wrong.
//
//   ScriptedTcpPeer peer;
//   peer.NextConnection()
//       .Expect(ParseHexText("03 00 78 0D 79"))    // a mismatch is reported with a hex diff
//       .Send(ParseHexText("00"))
//       .SendInPieces(reply, 3)                     // the reply in writes of 3 bytes
//       .Close();                                   // or Silence(); without either, closed at the end
//   RunTheClient("127.0.0.1", peer.Port());
//   EXPECT_EQ(peer.Finish(), "");                   // every failure, one a line
//   EXPECT_EQ(peer.Connections(), 1u);
//
// The peer runs on a thread of its own and takes the connections in the order they come: the
// first runs the first script, and so on. A connection beyond the scripts is a failure, and so is
// a scripted one that never came by Finish. Every wait of the peer for its client is bounded by the
// wait limit, so a client that stops talking fails the test instead of hanging it.
//
// A script ends with Close (the peer closes, even in the middle of a reply), with Silence (the peer
// says nothing more and waits for the client to give up and close), or with neither: the peer then
// checks that no byte beyond the script has come and closes.
//
// Scripts are written before the client runs; the results are read after Finish.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/Tcp.h"

class ScriptedTcpPeer {
public:
    using Bytes = std::vector<uint8_t>;

    static constexpr std::chrono::milliseconds kDefaultWaitLimit{10000};

    class Script {
    public:
        // The next bytes the client sends must be these.
        Script& Expect(Bytes bytes);
        Script& Expect(std::string_view text);
        // The next count bytes the client sends are taken, whatever they are (see Received).
        Script& Capture(size_t count);
        // Sends bytes in one write.
        Script& Send(Bytes bytes);
        Script& Send(std::string_view text);
        // Sends bytes in writes of pieceSize bytes each (the last may be shorter).
        Script& SendInPieces(Bytes bytes, size_t pieceSize);
        // Closes the connection here; steps after it are not run.
        Script& Close();
        // Sends nothing more and reads until the client closes; a byte that comes is a failure.
        Script& Silence();

    private:
        friend class ScriptedTcpPeer;
        enum class Kind { Expect, Capture, Send, Close, Silence };
        struct Step {
            Kind kind;
            Bytes bytes;
            size_t count = 0;  // Capture: bytes to take; Send: piece size, 0 for one write
        };
        std::vector<Step> steps_;
    };

    explicit ScriptedTcpPeer(std::chrono::milliseconds waitLimit = kDefaultWaitLimit);
    // Finishes; failures not yet asked for are reported to the running test.
    ~ScriptedTcpPeer();

    ScriptedTcpPeer(const ScriptedTcpPeer&) = delete;
    ScriptedTcpPeer& operator=(const ScriptedTcpPeer&) = delete;

    // The loopback port the peer listens on.
    uint16_t Port() const { return port_; }

    // The script of the next connection that has none yet.
    Script& NextConnection();

    // Takes the connections the client has made (also those it made and closed and the peer has
    // not taken yet), runs their scripts to the end and stops. Every failure, one a line; empty when
    // all went as scripted. Later calls give the same text.
    std::string Finish();

    // The connections taken so far.
    size_t Connections() const;
    // Every byte the client sent on connection index (0-based), expected or captured or not.
    Bytes Received(size_t index) const;

private:
    struct Record {
        Bytes received;
    };

    void Run();
    void Serve(platform::TcpConnection connection);
    void Fail(size_t connection, size_t step, const std::string& text);
    // Reads up to count bytes into got: false when the client closed or stopped before count came.
    bool ReadBytes(platform::TcpConnection& connection, size_t count, Bytes& got, std::string& why);

    const std::chrono::milliseconds waitLimit_;
    platform::TcpListener listener_;
    uint16_t port_ = 0;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::thread thread_;

    mutable std::mutex mutex_;
    std::deque<Script> scripts_;
    std::vector<Record> records_;
    std::vector<std::string> failures_;
    bool finished_ = false;
    bool reported_ = false;
    std::string report_;
};

// Bytes as hexadecimal pairs separated by blanks ("03 00 78").
std::string HexBytes(std::span<const uint8_t> bytes);

// Where two byte strings first differ, with the bytes around that place of both; empty when they
// are equal.
std::string HexDiff(std::span<const uint8_t> expected, std::span<const uint8_t> got);

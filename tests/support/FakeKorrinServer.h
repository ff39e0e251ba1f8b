// The request server as the gateway meets it, one scripted exchange per connection: the request
// the gateway must send, and the reply it gets, built with the wire library's own writers.
//
//   FakeKorrinServer server;
//   server.Expect(wire::LoginRequest{"", "alice", "alice"}).Reply(wire::LoginReply{0x0030ED76});
//   server.Expect(wire::RecordListRequest{wire::kDefectTableCode, 0x0030ED76, 1}).Reply(listReply);
//   ... run the gateway against 127.0.0.1 and server.Port() ...
//   EXPECT_EQ(server.Finish(), "");        // a request that differs shows as a hex diff
//
// A reply is the status byte 0 and the reply's fields (Reply), a status alone (ReplyStatus), or
// any bytes (ReplyBytes: GetListPermissions' bare mask, a reply cut short). The server closes each
// connection after its reply, as the real one does; Silent keeps it open without a word instead,
// and ReplyCut closes it part way through the reply's fields.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "support/ScriptedTcpPeer.h"
#include "wire/ByteStream.h"
#include "wire/SessionMessages.h"
#include "wire/WireProtocol.h"

class FakeKorrinServer {
public:
    using Bytes = ScriptedTcpPeer::Bytes;

    // One connection's reply.
    class Exchange {
    public:
        explicit Exchange(ScriptedTcpPeer::Script& script) : script_(script) {}

        // The status 0, then reply's fields (anything with Encode(wire::ByteSink&)).
        template <typename Fields>
        Exchange& Reply(const Fields& reply) {
            script_.Send(EncodeReply(reply));
            return *this;
        }
        // The status 0, then reply's fields, sent a few bytes at a time.
        template <typename Fields>
        Exchange& ReplyInPieces(const Fields& reply, size_t pieceSize) {
            script_.SendInPieces(EncodeReply(reply), pieceSize);
            return *this;
        }
        // The status 0 and the first keep bytes of reply's fields; then the connection closes.
        template <typename Fields>
        Exchange& ReplyCut(const Fields& reply, size_t keep) {
            Bytes bytes = EncodeReply(reply);
            bytes.resize(std::min(bytes.size(), keep + 1));
            script_.Send(std::move(bytes)).Close();
            return *this;
        }
        // A failure: the one status byte.
        Exchange& ReplyStatus(wire::WireStatus status) {
            script_.Send(Bytes{static_cast<uint8_t>(status)});
            return *this;
        }
        Exchange& ReplyBytes(Bytes bytes) {
            script_.Send(std::move(bytes));
            return *this;
        }
        // No reply: the connection stays open until the gateway gives up on it.
        Exchange& Silent() {
            script_.Silence();
            return *this;
        }
        // Closes the connection at once.
        Exchange& Close() {
            script_.Close();
            return *this;
        }

        ScriptedTcpPeer::Script& Script() { return script_; }

    private:
        ScriptedTcpPeer::Script& script_;
    };

    explicit FakeKorrinServer(std::chrono::milliseconds waitLimit = ScriptedTcpPeer::kDefaultWaitLimit);

    uint16_t Port() const { return peer_.Port(); }

    // The next connection must carry request: its command byte, then its fields.
    template <typename Request>
    Exchange Expect(const Request& request) {
        return ExpectBytes(EncodeRequest(request));
    }
    // The next connection must carry these bytes.
    Exchange ExpectBytes(Bytes request);
    // The next connection's first count bytes are taken as they come (see Received).
    Exchange Capture(size_t count);

    // As ScriptedTcpPeer's.
    std::string Finish();
    size_t Connections() const;
    Bytes Received(size_t index) const;
    ScriptedTcpPeer& Peer() { return peer_; }

    // The bytes of a request: the command byte, then the fields.
    template <typename Request>
    static Bytes EncodeRequest(const Request& request) {
        wire::ByteSink sink;
        wire::WriteRequest(sink, request);
        return sink.Take();
    }
    // The bytes of a successful reply: the status 0, then the fields.
    template <typename Fields>
    static Bytes EncodeReply(const Fields& reply) {
        wire::ByteSink sink;
        sink.WriteU8(static_cast<uint8_t>(wire::WireStatus::NoError));
        reply.Encode(sink);
        return sink.Take();
    }

private:
    ScriptedTcpPeer peer_;
};

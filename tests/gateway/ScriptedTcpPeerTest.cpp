// The scripted peer that plays the request server (and other servers) in the gateway's tests: a
// client that sends the wrong bytes, makes a connection too few or too many, sends more than the
// script or stops short must fail the test, and the report must say where.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gateway/FieldCodecs.h"
#include "gateway/TcpSocket.h"
#include "support/ByteBuilder.h"
#include "support/ScriptedTcpPeer.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(ScriptedTcpPeerTest, ReportsEveryDeparture) {
    ScriptedTcpPeer peer;
    peer.NextConnection().Expect(ParseHexText("03 00 78 0D 79"));
    peer.NextConnection().Expect(ParseHexText("01 02"));
    peer.NextConnection().Expect(ParseHexText("09"));
    const auto send = [&](const Bytes& bytes) {
        CTcpSocket socket;
        ASSERT_EQ(ConnectToServer(socket, "127.0.0.1", peer.Port()), wire::WireStatus::NoError);
        socket.Send(bytes.data(), static_cast<int>(bytes.size()));
        char byte;
        socket.Receive(&byte, 1);  // until the peer has done with the connection
    };
    send(ParseHexText("03 00 78 0A 79"));
    send(ParseHexText("01 02 03"));
    send(ParseHexText("09"));
    send(ParseHexText("09"));

    const std::string report = peer.Finish();
    EXPECT_NE(report.find("connection 1, step 1: expected 5 bytes, got 5, first difference at byte 3"),
              std::string::npos) << report;
    EXPECT_NE(report.find("expected @0: 03 00 78 [0D] 79"), std::string::npos) << report;
    EXPECT_NE(report.find("got      @0: 03 00 78 [0A] 79"), std::string::npos) << report;
    EXPECT_NE(report.find("connection 2, step 2: bytes beyond the script: 03"), std::string::npos) << report;
    EXPECT_EQ(report.find("connection 3"), std::string::npos) << report;
    EXPECT_NE(report.find("connection 4: not scripted"), std::string::npos) << report;
    EXPECT_EQ(peer.Connections(), 4u);
    EXPECT_EQ(peer.Received(1), ParseHexText("01 02 03"));

    ScriptedTcpPeer idle;
    idle.NextConnection().Expect("x");
    EXPECT_EQ(idle.Finish(), "connection 1: scripted, never made\n");
}

// A client that sends part of what is expected and closes is reported with what did come.
TEST(ScriptedTcpPeerTest, ReportsARequestCutShort) {
    ScriptedTcpPeer peer;
    peer.NextConnection().Expect(ParseHexText("01 02 03 04"));
    {
        CTcpSocket socket;
        ASSERT_EQ(ConnectToServer(socket, "127.0.0.1", peer.Port()), wire::WireStatus::NoError);
        socket.Send("\x01\x02", 2);
    }
    const std::string report = peer.Finish();
    EXPECT_NE(report.find("the client closed the connection; expected 4 bytes, got 2, first difference at byte 2"),
              std::string::npos) << report;
}

}  // namespace

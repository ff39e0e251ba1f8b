// The request server's listener and request frame over real loopback connections: the listener
// is watched through the fake watcher factory, which serves a connection when the test dispatches.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cerrno>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "fakes/FakeFdWatcher.h"
#include "fakes/FakeServices.h"
#include "platform/PromptService.h"
#include "platform/Tcp.h"
#include "server/GatewayConnection.h"
#include "server/GatewayListener.h"
#include "server/WebServer.h"
#include "support/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The fixture gives each test its own listener, already listening and armed in the fake watcher
// factory. A client's connection and bytes stay queued by the system until DispatchReady runs the
// listener inside the call, so a test can line up exact conditions first and time the serving
// afterwards.
class RequestServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Port 0 lets the system pick a free port, so tests ask listener.Port() for the real one.
        // A failed ASSERT in SetUp keeps the test body from running.
        ASSERT_EQ(listener.Create(0), 0);
        ASSERT_EQ(listener.Listen(5), 0);
        ASSERT_TRUE(watchers.IsArmed(listener.Fd()));
    }

    // A client connection that has sent request, served by one dispatch of the listener.
    platform::TcpConnection Request(const Bytes& request) {
        platform::TcpClient client;
        // Connecting succeeds before any dispatch because the system completes the handshake for a
        // listening socket by itself.
        platform::TcpConnection connection = client.Connect("127.0.0.1", listener.Port());
        EXPECT_TRUE(connection.IsOpen());
        // Bounds the later reads, so a server that fails to close the connection fails the test
        // instead of hanging it.
        connection.SetWaitTimeout(std::chrono::seconds(5));
        if (!request.empty()) {
            EXPECT_TRUE(connection.Send(request.data(), request.size()));
        }
        EXPECT_EQ(watchers.DispatchReady(2000), 1);
        return connection;
    }

    // Every byte the server sent before it closed the connection.
    static Bytes ReplyUntilClosed(platform::TcpConnection& connection) {
        Bytes reply;
        uint8_t buffer[64];
        for (;;) {
            // The buffer size does not limit the reply: chunks are appended until a read returns
            // zero or less. A wait that times out also ends the loop, but its error is neither of
            // the two accepted, so the expectation fails.
            const std::ptrdiff_t n = connection.ReceiveSome(buffer, sizeof buffer);
            if (n <= 0) {
                // A request the server did not read whole is closed with a reset.
                const int error = connection.LastError();
                EXPECT_TRUE(error == platform::kTcpPeerClosed || error == ECONNRESET) << error;
                return reply;
            }
            reply.insert(reply.end(), buffer, buffer + n);
        }
    }

    Bytes Exchange(const Bytes& request) {
        platform::TcpConnection connection = Request(request);
        return ReplyUntilClosed(connection);
    }

    // An ASSERT here leaves this helper and not the calling test, and it needs a void return type.
    void OpenProject() {
        ASSERT_TRUE(document.CreateProject(dir.File("Web.knr"), 1));
        services.shell.openProject = &document;
    }

    // Members are destroyed in reverse order: the listener goes before the watchers and services
    // it was used with, and the document before the directory that holds its file.
    fakes::FakeServices services;
    fakes::FakeFdWatcherFactory watchers;
    TempDir dir;
    CDBDoc document;
    CGatewayListener listener;
};

// GetListPermissions with cookie 0.
const Bytes kPermissionsProbe = {206, 0, 0, 0, 0};

TEST_F(RequestServerTest, WithNoProjectOpenAServedCommandAnswersNoProject) {
    EXPECT_EQ(Exchange(kPermissionsProbe), Bytes{1});
    // Two kinds of absence get the same answer: a shell whose project pointer is null, then no
    // shell at all. Bytes{1} is one byte of value 1, not a length.
    services.shell.openProject = nullptr;
    Services().shell = nullptr;
    EXPECT_EQ(Exchange(kPermissionsProbe), Bytes{1});
}

TEST_F(RequestServerTest, PermissionsOfACookieWithoutSessionAnswerNoSessionAsOneByte) {
    OpenProject();
    EXPECT_EQ(Exchange(kPermissionsProbe), Bytes{0x10});
    // The listener serves the next connection too: it was armed again after the first.
    EXPECT_TRUE(watchers.IsArmed(listener.Fd()));
    EXPECT_EQ(Exchange({206, 0x12, 0x34, 0x56, 0x78}), Bytes{0x10});
}

TEST_F(RequestServerTest, UnservedCodesAndCutRequestsGetNoReply) {
    OpenProject();
    const Bytes cases[] = {
        {0},                // never served
        {5},                // a gateway-side command
        {205}, {213}, {255},
        {29, 0x74, 0x63, 0x66, 0x64, 0x12},  // a list request cut inside its cookie
    };
    for (const Bytes& request : cases) {
        platform::TcpConnection connection = Request(request);
        // The first byte is cast to int because a uint8_t would be printed as a character.
        EXPECT_EQ(ReplyUntilClosed(connection), Bytes{}) << int(request[0]);
    }
}

TEST_F(RequestServerTest, ACookieCutShortByTheClientsEndGetsNoReply) {
    OpenProject();
    platform::TcpClient client;
    platform::TcpConnection connection = client.Connect("127.0.0.1", listener.Port());
    connection.SetWaitTimeout(std::chrono::seconds(5));
    const uint8_t request[] = {206, 0, 0};
    ASSERT_TRUE(connection.Send(request, sizeof request));
    // Ends the sending side after the code and two of the cookie's four bytes, while the receiving
    // side stays open to check for a reply.
    ASSERT_EQ(::shutdown(connection.Fd(), SHUT_WR), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(watchers.DispatchReady(2000), 1);
    // Finishing within the wait shows that the server noticed the end of the stream and did not
    // sit out its timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - start, kGatewayWaitTimeout);
    EXPECT_EQ(ReplyUntilClosed(connection), Bytes{});
}

TEST_F(RequestServerTest, ConnectionsWaitingTogetherAreServedInOneDispatch) {
    OpenProject();
    platform::TcpClient client;
    std::vector<platform::TcpConnection> connections;
    for (int i = 0; i < 3; ++i) {
        connections.push_back(client.Connect("127.0.0.1", listener.Port()));
        connections.back().SetWaitTimeout(std::chrono::seconds(5));
        ASSERT_TRUE(connections.back().Send(kPermissionsProbe.data(), kPermissionsProbe.size()));
    }
    // The result counts the listener's one ready descriptor, not connections: three clients are
    // queued, within the backlog of 5, and the count is still 1.
    EXPECT_EQ(watchers.DispatchReady(2000), 1);
    for (auto& connection : connections) EXPECT_EQ(ReplyUntilClosed(connection), Bytes{0x10});
}

TEST_F(RequestServerTest, AClientThatSendsNothingIsClosedAfterTheWait) {
    OpenProject();
    const auto start = std::chrono::steady_clock::now();
    platform::TcpConnection connection = Request({});
    const auto served = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(ReplyUntilClosed(connection), Bytes{});
    // The clock also covers connecting, and the 100 ms of slack tolerates a wait that ends
    // slightly early.
    EXPECT_GE(served, kGatewayWaitTimeout - std::chrono::milliseconds(100));
    EXPECT_LT(served, kGatewayRequestLimit);
}

TEST_F(RequestServerTest, APeerThatClosesBeforeItsFieldIsGivenUpOnAtOnce) {
    OpenProject();
    platform::TcpClient client;
    platform::TcpConnection connection = client.Connect("127.0.0.1", listener.Port());
    const uint8_t code = 206;
    ASSERT_TRUE(connection.Send(&code, 1));
    // Closing before the dispatch leaves a queued connection holding just the command byte, with
    // no cookie to follow.
    connection.Close();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(watchers.DispatchReady(2000), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kGatewayWaitTimeout);
}

TEST_F(RequestServerTest, APortInUseFailsCreateWithAddressInUse) {
    CGatewayListener second;
    // Create reports the translated code, here the one for EADDRINUSE, and not the raw errno
    // value.
    EXPECT_EQ(second.Create(listener.Port()), 10048);
    EXPECT_FALSE(watchers.IsWatched(second.Fd()));
}

TEST_F(RequestServerTest, CloseStopsWatchingAndListening) {
    // Read before Close, so the check does not depend on what a closed listener reports.
    const uint16_t port = listener.Port();
    listener.Close();
    EXPECT_EQ(watchers.LiveCount(), 0u);
    platform::TcpClient client;
    EXPECT_FALSE(client.Connect("127.0.0.1", port).IsOpen());
}

TEST_F(RequestServerTest, SocketErrorsAreTheStartUpMessagesCodes) {
    struct Case {
        int errorNumber;
        int code;
    };
    // EMFILE and ENFILE share one code. An error without its own code is offset by 20000:
    // ENAMETOOLONG, 36 on Linux, becomes 20036.
    const Case cases[] = {{0, 0},           {EADDRINUSE, 10048}, {EMFILE, 10024},
                          {ENFILE, 10024},  {EACCES, 10013},     {ENOBUFS, 10055},
                          {EINVAL, 10022},  {ENAMETOOLONG, 20000 + ENAMETOOLONG}};
    for (const Case& c : cases) EXPECT_EQ(GatewaySocketError(c.errorNumber), c.code) << c.errorNumber;
}

TEST_F(RequestServerTest, TheRequestScopeBoundsTheStoreWaitAndPromptsAndRestoresBoth) {
    OpenProject();
    CRecordStore* store = document.GetRecordStore();
    // A distinct value set beforehand lets the last checks tell a restored limit from a default
    // one.
    store->SetWaitLimit(600);
    ASSERT_FALSE(platform::IsNonInteractive());
    {
        CRequestScope scope(store);
        EXPECT_EQ(store->WaitLimit(), kRequestWaitLimitTicks);
        EXPECT_TRUE(platform::IsNonInteractive());
    }
    EXPECT_EQ(store->WaitLimit(), 600u);
    EXPECT_FALSE(platform::IsNonInteractive());
}

TEST_F(RequestServerTest, TheWebServerMakesListenersForTheGateway) {
    CWebServer server;
    std::unique_ptr<IGatewayListener> made = server.CreateListener();
    ASSERT_NE(dynamic_cast<CGatewayListener*>(made.get()), nullptr);
    // Colliding with the fixture's port shows that the listener made through the interface really
    // binds a socket.
    EXPECT_EQ(made->Create(listener.Port()), 10048);
}

TEST_F(RequestServerTest, TheWebServerShowsActiveUsersThroughTheProgramsDialog) {
    CWebServer server;
    server.RunActiveUsersDialog(document);  // none given: nothing shown, nothing fails

    std::vector<CDBDoc*> shown;
    server.SetActiveUsersRunner([&](CDBDoc& project) { shown.push_back(&project); });
    server.RunActiveUsersDialog(document);
    // Comparing addresses proves that the runner got this very document, once, and that the
    // earlier call without a runner was not kept for later.
    EXPECT_EQ(shown, std::vector<CDBDoc*>{&document});
}

}  // namespace

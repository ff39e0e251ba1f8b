// TCP connections over real loopback sockets: exact receives, the end of the stream, the wait
// time-out and the deadline, sends to peers that are gone or stalled, the listener, and the
// client's connect by address or name and under a time-out. The limits are tens of milliseconds;
// the upper bounds on elapsed time are seconds, so that a loaded machine passes and a call that
// ignores a limit (waiting for the next, much larger one) does not.
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <netinet/in.h>
#include <arpa/inet.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Tcp.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

milliseconds Since(Clock::time_point start) {
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

// Waits (up to a generous bound) until fd has something for events.
bool WaitReady(int fd, short events) {
    pollfd polled{fd, events, 0};
    return poll(&polled, 1, 10000) == 1;
}

// The bytes that have come to fd and are not read yet.
int Unread(int fd) {
    int count = 0;
    return ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

// A listener on a free port and the two ends of one connection to it.
class LoopbackPair : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(listener_.Create(0), 0);
        ASSERT_EQ(listener_.Listen(5), 0);
        ASSERT_NE(listener_.Port(), 0);
        client_ = Connect("127.0.0.1");
        ASSERT_TRUE(client_.IsOpen());
        server_ = AcceptOne();
        ASSERT_TRUE(server_.IsOpen());
    }

    platform::TcpConnection Connect(const std::string& host) {
        platform::TcpClient connector;
        connector.SetConnectTimeout(seconds(10));
        platform::TcpConnection connection = connector.Connect(host, listener_.Port());
        EXPECT_EQ(connector.LastError(), 0) << host;
        return connection;
    }

    platform::TcpConnection AcceptOne() {
        if (!WaitReady(listener_.Fd(), POLLIN)) return {};
        return listener_.Accept();
    }

    platform::TcpListener listener_;
    platform::TcpConnection client_;  // the peer in most tests
    platform::TcpConnection server_;  // the end under test
};

using TcpConnectionTest = LoopbackPair;
using TcpClientTest = LoopbackPair;

// A receive takes exactly what it asks for, across as many writes as the peer makes, and leaves
// what follows for the next receive.
TEST_F(TcpConnectionTest, ReceivesExactlyAcrossSeveralWrites) {
    char none = 'x';
    EXPECT_TRUE(server_.Receive(&none, 0));

    server_.SetWaitTimeout(seconds(20));
    std::string received(6, '\0');
    auto receiving = std::async(std::launch::async, [&] { return server_.Receive(received.data(), 6); });

    const std::string pieces[] = {"ab", "cde"};
    for (const std::string& piece : pieces) {
        ASSERT_TRUE(client_.Send(piece));
        // Let the receiver take the piece before the next one comes, so that they arrive apart.
        const auto start = Clock::now();
        while (Unread(server_.Fd()) > 0 && Since(start) < seconds(5)) std::this_thread::yield();
        EXPECT_EQ(receiving.wait_for(milliseconds(0)), std::future_status::timeout);
    }
    ASSERT_TRUE(client_.Send("fgh"));
    ASSERT_EQ(receiving.wait_for(seconds(20)), std::future_status::ready);
    EXPECT_TRUE(receiving.get());
    EXPECT_EQ(received, "abcdef");

    std::string rest(2, '\0');
    EXPECT_TRUE(server_.Receive(rest.data(), 2));
    EXPECT_EQ(rest, "gh");
}

// A peer that closes fails the receive at once, however long the limits; what came before it does
// not make up the count. The destructor closes the connection.
TEST_F(TcpConnectionTest, PeerThatClosesFailsTheReceiveAtOnce) {
    server_.SetWaitTimeout(seconds(30));
    server_.SetDeadline(Clock::now() + seconds(30));
    ASSERT_TRUE(client_.Send("ab"));
    { platform::TcpConnection gone = std::move(client_); }
    EXPECT_FALSE(client_.IsOpen());

    const auto start = Clock::now();
    char buffer[4] = {};
    EXPECT_FALSE(server_.Receive(buffer, sizeof buffer));
    EXPECT_EQ(server_.LastError(), platform::kTcpPeerClosed);
    EXPECT_LT(Since(start), seconds(10));

    EXPECT_EQ(server_.ReceiveSome(buffer, sizeof buffer), 0);
    EXPECT_EQ(server_.LastError(), platform::kTcpPeerClosed);
}

// A peer that sends nothing fails the receive once one wait has lasted the wait time-out. The
// connection stays usable: what the peer sends later is received.
TEST_F(TcpConnectionTest, SilentPeerFailsAfterTheWaitTimeout) {
    server_.SetWaitTimeout(milliseconds(50));
    const auto start = Clock::now();
    char byte = 0;
    EXPECT_FALSE(server_.Receive(&byte, 1));
    EXPECT_EQ(server_.LastError(), ETIMEDOUT);
    EXPECT_GE(Since(start), milliseconds(50));
    EXPECT_LT(Since(start), seconds(10));

    ASSERT_TRUE(client_.Send("z"));
    server_.SetWaitTimeout(seconds(20));
    EXPECT_TRUE(server_.Receive(&byte, 1));
    EXPECT_EQ(byte, 'z');
}

// A peer that sends one byte each time the last one has been taken never lets a wait reach the
// wait time-out; the deadline cuts it.
TEST_F(TcpConnectionTest, DeadlineCutsAPeerThatSendsAByteNowAndThen) {
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        const auto start = Clock::now();
        while (!stop && Since(start) < seconds(30)) {
            if (Unread(server_.Fd()) == 0 && !client_.Send("t")) break;
            std::this_thread::yield();
        }
    });

    server_.SetWaitTimeout(seconds(20));
    const auto start = Clock::now();
    server_.SetDeadline(start + milliseconds(100));
    std::vector<char> buffer(1 << 24);  // more than the trickle brings in the time allowed
    const bool received = server_.Receive(buffer.data(), buffer.size());
    const milliseconds elapsed = Since(start);
    stop = true;
    trickle.join();

    EXPECT_FALSE(received);
    EXPECT_EQ(server_.LastError(), ETIMEDOUT);
    EXPECT_GE(elapsed, milliseconds(100));
    EXPECT_LT(elapsed, seconds(10));

    // Past the deadline nothing is transferred any more, even what is there already.
    char byte = 0;
    EXPECT_FALSE(server_.Receive(&byte, 1));
    EXPECT_EQ(server_.LastError(), ETIMEDOUT);
    EXPECT_FALSE(server_.Send("x"));
    EXPECT_EQ(server_.LastError(), ETIMEDOUT);
}

// A send to a peer that has reset the connection fails, and raises no SIGPIPE, which would end
// the process. SIGPIPE is blocked meanwhile, so that one raised shows as pending instead.
TEST_F(TcpConnectionTest, SendToAResetPeerFailsWithoutSigpipe) {
    const linger abort{1, 0};
    ASSERT_EQ(setsockopt(client_.Fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort), 0);
    client_.Close();  // a reset, not an orderly close
    ASSERT_TRUE(WaitReady(server_.Fd(), POLLIN));

    sigset_t pipeOnly, previous, pending;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous), 0);

    const std::string block(1 << 16, 'x');
    // The first send reports the reset, the second the broken pipe (the one that raises SIGPIPE
    // without MSG_NOSIGNAL).
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FALSE(server_.Send(block)) << attempt;
        EXPECT_TRUE(server_.LastError() == ECONNRESET || server_.LastError() == EPIPE)
            << server_.LastError();
    }

    sigemptyset(&pending);
    ASSERT_EQ(sigpending(&pending), 0);
    const bool raised = sigismember(&pending, SIGPIPE) == 1;
    if (raised) {
        int taken = 0;
        sigwait(&pipeOnly, &taken);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    EXPECT_FALSE(raised);
}

// A peer that reads nothing fills the buffers; the send then waits, and fails after the wait
// time-out.
TEST_F(TcpConnectionTest, SendToAPeerThatReadsNothingFailsAfterTheWaitTimeout) {
    server_.SetWaitTimeout(milliseconds(50));
    const std::string block(64 << 20, 'x');  // beyond any loopback buffers
    const auto start = Clock::now();
    EXPECT_FALSE(server_.Send(block));
    EXPECT_EQ(server_.LastError(), ETIMEDOUT);
    EXPECT_GE(Since(start), milliseconds(50));
    EXPECT_LT(Since(start), seconds(20));
}

TEST_F(TcpConnectionTest, AConnectionThatIsNotOpenFails) {
    platform::TcpConnection none;
    char byte = 0;
    EXPECT_FALSE(none.Send("x"));
    EXPECT_EQ(none.LastError(), EBADF);
    EXPECT_FALSE(none.Receive(&byte, 1));
    EXPECT_EQ(none.LastError(), EBADF);
}

// The listener hands out connections without waiting: none waiting is EAGAIN at once.
TEST_F(TcpConnectionTest, ListenerAcceptsWithoutWaiting) {
    const auto start = Clock::now();
    platform::TcpConnection none = listener_.Accept();
    EXPECT_FALSE(none.IsOpen());
    EXPECT_EQ(listener_.LastError(), EAGAIN);
    EXPECT_LT(Since(start), seconds(5));

    platform::TcpConnection second = Connect("127.0.0.1");
    platform::TcpConnection accepted = AcceptOne();
    ASSERT_TRUE(accepted.IsOpen());
    ASSERT_TRUE(second.Send("q"));
    char byte = 0;
    EXPECT_TRUE(accepted.Receive(&byte, 1));
    EXPECT_EQ(byte, 'q');
}

// A port that another listener holds is refused with EADDRINUSE (the server says so at start-up);
// a port whose last connections are still winding down is not.
TEST_F(TcpConnectionTest, ListenerPortInUseAndRestart) {
    const uint16_t port = listener_.Port();
    platform::TcpListener other;
    EXPECT_EQ(other.Create(port), EADDRINUSE);
    EXPECT_FALSE(other.IsOpen());
    EXPECT_EQ(other.Listen(5), EBADF);

    // The server's end closes first, so its side of the connection lingers on the port.
    server_.Close();
    char byte = 0;
    client_.SetWaitTimeout(seconds(10));
    EXPECT_FALSE(client_.Receive(&byte, 1));
    EXPECT_EQ(client_.LastError(), platform::kTcpPeerClosed);
    client_.Close();
    listener_.Close();
    EXPECT_EQ(listener_.Port(), 0);

    EXPECT_EQ(other.Create(port), 0);
    EXPECT_EQ(other.Listen(5), 0);
    EXPECT_EQ(other.Port(), port);
}

// A bound port with nobody listening refuses the connection.
TEST_F(TcpClientTest, ConnectToAClosedPortIsRefused) {
    const int bound = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(bound, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(bound, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(bound, reinterpret_cast<sockaddr*>(&address), &length), 0);

    platform::TcpClient connector;
    connector.SetConnectTimeout(seconds(10));
    platform::TcpConnection connection = connector.Connect("127.0.0.1", ntohs(address.sin_port));
    EXPECT_FALSE(connection.IsOpen());
    EXPECT_EQ(connector.LastError(), ECONNREFUSED);
    close(bound);
}

// The server is reached by its dotted address and by a name; bytes go both ways.
TEST_F(TcpClientTest, ReachesTheServerByAddressAndByName) {
    for (const char* host : {"127.0.0.1", "localhost"}) {
        platform::TcpConnection client = Connect(host);
        ASSERT_TRUE(client.IsOpen()) << host;
        platform::TcpConnection server = AcceptOne();
        ASSERT_TRUE(server.IsOpen()) << host;
        client.SetWaitTimeout(seconds(10));
        server.SetWaitTimeout(seconds(10));
        char byte = 0;
        ASSERT_TRUE(client.Send("?"));
        EXPECT_TRUE(server.Receive(&byte, 1));
        ASSERT_TRUE(server.Send("!"));
        EXPECT_TRUE(client.Receive(&byte, 1));
        EXPECT_EQ(byte, '!') << host;
    }
}

TEST_F(TcpClientTest, AnUnknownNameFails) {
    platform::TcpClient connector;
    for (const char* host : {"no-such-host.invalid", ""}) {
        EXPECT_FALSE(connector.Connect(host, listener_.Port()).IsOpen()) << host;
        EXPECT_EQ(connector.LastError(), platform::kTcpNameNotFound) << host;
    }
}

// A server whose queue of connections not yet accepted is full does not answer; the connect gives
// up after its time-out. The queue's size is the system's, so connects go on until one waits.
TEST_F(TcpClientTest, ConnectGivesUpAfterItsTimeout) {
    platform::TcpListener listener;
    ASSERT_EQ(listener.Create(0), 0);
    ASSERT_EQ(listener.Listen(0), 0);
    platform::TcpClient connector;
    connector.SetConnectTimeout(milliseconds(50));
    std::vector<platform::TcpConnection> queued;
    bool timedOut = false;
    for (int attempt = 0; attempt < 64 && !timedOut; ++attempt) {
        const auto start = Clock::now();
        platform::TcpConnection connection = connector.Connect("127.0.0.1", listener.Port());
        if (connection.IsOpen()) {
            queued.push_back(std::move(connection));
            continue;
        }
        EXPECT_EQ(connector.LastError(), ETIMEDOUT);
        EXPECT_GE(Since(start), milliseconds(50));
        EXPECT_LT(Since(start), seconds(10));
        timedOut = true;
    }
    EXPECT_TRUE(timedOut);
}

}  // namespace

namespace {

uint16_t PeerPort(const platform::TcpConnection& connection) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getpeername(connection.Fd(), reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
}

// A local port nobody holds right now.
uint16_t UnusedPort() {
    platform::TcpListener probe;
    return probe.Create(0) == 0 ? probe.Port() : 0;
}

}  // namespace

// A socket opened ahead and bound to a local port is the one that connects: the server sees the
// connection come from that port, and the next connect makes a socket of its own.
TEST_F(TcpClientTest, ASocketOpenedAheadConnectsFromItsBoundPort) {
    const uint16_t localPort = UnusedPort();
    ASSERT_NE(localPort, 0);
    platform::TcpClient connector;
    connector.SetConnectTimeout(seconds(10));
    ASSERT_EQ(connector.Open(AF_INET, SOCK_STREAM, 0), 0);
    ASSERT_GE(connector.OpenedFd(), 0);
    ASSERT_EQ(connector.BindToAddress("127.0.0.1", localPort), 0);

    platform::TcpConnection connection = connector.Connect("127.0.0.1", listener_.Port());
    ASSERT_TRUE(connection.IsOpen());
    EXPECT_EQ(connector.OpenedFd(), -1);
    platform::TcpConnection accepted = AcceptOne();
    ASSERT_TRUE(accepted.IsOpen());
    EXPECT_EQ(PeerPort(accepted), localPort);

    // The connection made from it is non-blocking like any other: a wait limit holds.
    connection.SetWaitTimeout(milliseconds(20));
    char byte = 0;
    EXPECT_FALSE(connection.Receive(&byte, 1));
    EXPECT_EQ(connection.LastError(), ETIMEDOUT);

    platform::TcpConnection again = connector.Connect("127.0.0.1", listener_.Port());
    ASSERT_TRUE(again.IsOpen());
    platform::TcpConnection acceptedAgain = AcceptOne();
    ASSERT_TRUE(acceptedAgain.IsOpen());
    EXPECT_NE(PeerPort(acceptedAgain), localPort);
}

// Binding takes dotted addresses only; with nothing opened there is nothing to bind; a socket
// opened ahead whose connect fails is used up all the same.
TEST_F(TcpClientTest, BindingASocketOpenedAheadFailsCleanly) {
    platform::TcpClient connector;
    EXPECT_EQ(connector.BindToAddress("", 0), EBADF);

    ASSERT_EQ(connector.Open(AF_INET, SOCK_STREAM, 0), 0);
    EXPECT_EQ(connector.BindToAddress("localhost", 0), EINVAL);
    EXPECT_EQ(connector.BindToAddress("", 0), 0);
    EXPECT_EQ(connector.BindToAddress("", 0), EINVAL);  // bound already

    EXPECT_FALSE(connector.Connect("no-such-host.invalid", listener_.Port()).IsOpen());
    EXPECT_EQ(connector.LastError(), platform::kTcpNameNotFound);
    EXPECT_EQ(connector.OpenedFd(), -1);
}

// The request server as the gateway meets it: korrinweb serving the web test project
// (support/WebTestProject.h) as demo on a loopback port, a second station holding the project
// file's write lock beside it (support/HoldLockProcess.h), and clients that send what no gateway
// would: cut requests, hostile lengths, a byte now and then, a reset, codes nobody serves, forged
// cookies, silence. After each of those the server still answers the next request.
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/store/RecordStore.h"
#include "platform/Tcp.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "support/HoldLockProcess.h"
#include "support/KorrinwebProcess.h"
#include "support/TempDir.h"
#include "support/WebClient.h"
#include "support/WebTestProject.h"
#include "wire/ByteStream.h"
#include "wire/ListCommands.h"
#include "wire/SessionCommands.h"
#include "wire/WireProtocol.h"

namespace {

using webclient::Bytes;
using webclient::Reply;
using Milliseconds = std::chrono::milliseconds;

constexpr uint8_t kStatusOk = static_cast<uint8_t>(wire::WireStatus::NoError);
constexpr uint8_t kStatusBusy = static_cast<uint8_t>(wire::WireStatus::DatabaseError);
constexpr uint8_t kStatusNoSession = static_cast<uint8_t>(wire::WireStatus::NotLoggedIn);

// The gateway gives up on a reply after 7 s; a busy file must be answered before, within this.
constexpr Milliseconds kBusyReplyLimit{6000};
constexpr int kServingTimeoutMs = 10000;

// The status byte of a reply; 0xFFFF for a reply without one.
int StatusOf(const Reply& reply) { return reply.bytes.empty() ? 0xFFFF : reply.bytes[0]; }

bool Readable(const platform::TcpConnection& connection) {
    pollfd ready{connection.Fd(), POLLIN, 0};
    return poll(&ready, 1, 0) == 1;
}

// The defect list page of a status-0 reply; nullopt when the reply is anything else.
std::optional<wire::ListReply> DefectPage(const Reply& reply) {
    wire::ByteSource source(reply.bytes);
    uint8_t status = 0xFF;
    wire::ListReply page;
    page.defects = true;
    if (!source.ReadU8(status) || status != kStatusOk || !page.Decode(source)) return std::nullopt;
    return page;
}

// A user's record as the project file holds it now.
std::unique_ptr<CUserRecord> StoredUser(const std::string& project, uint32_t id) {
    CRecordStore store(platform::SystemClock());
    if (store.Open(project) != dbNoError) return nullptr;
    std::vector<uint8_t> body;
    const DBStatus status = store.ReadRecord(CUserTable::kTableCode, id, body);
    store.Close();
    if (status != dbNoError) return nullptr;
    return std::make_unique<CUserRecord>(nullptr, body.data(), body.size());
}

class RequestServerProcessTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(MakeWebTestProject(path_, &error)) << error;
        port_ = webclient::FreePort();
        ASSERT_NE(port_, 0);
        server_ = StartKorrinweb(path_, "demo", "demo", port_);
        ASSERT_TRUE(server_->IsReady()) << server_->Failure();
        ASSERT_TRUE(webclient::WaitUntilServing(port_, kServingTimeoutMs))
            << server_->StandardError();
    }

    void TearDown() override {
        // Whatever a test sent, the server is still running.
        if (server_ != nullptr && server_->IsReady()) {
            EXPECT_FALSE(server_->WaitForExit(0).has_value()) << server_->StandardError();
        }
    }

    uint32_t Login(const std::string& user, const std::string& password) {
        const std::optional<uint32_t> cookie = webclient::Login(port_, user, password);
        EXPECT_TRUE(cookie.has_value()) << "log-in of " << user;
        return cookie.value_or(0);
    }

    template <typename Request>
    Reply Send(const Request& request, Milliseconds limit = webclient::kReplyLimit) {
        return webclient::Send(port_, request, limit);
    }

    Reply Exchange(const Bytes& request, Milliseconds limit = webclient::kReplyLimit) {
        return webclient::Exchange(port_, request, limit);
    }

    // The server answers the next request, and answers it in full.
    void ExpectServing(const std::string& after) {
        const Reply reply = Send(wire::GetListPermissionsRequest{0});
        EXPECT_TRUE(reply.closed) << "after " << after;
        EXPECT_EQ(reply.bytes, webclient::kNoSessionReply) << "after " << after;
    }

    TempDir dir_;
    std::string path_ = dir_.File("Web.knr");
    uint16_t port_ = 0;
    std::unique_ptr<KorrinwebProcess> server_;
};

// ---- Hostile input -------------------------------------------------------------------------------

// Requests that end early, lie about a length, or carry a code nobody serves: none gets a byte,
// and the server answers the next request.
TEST_F(RequestServerProcessTest, CutAndHostileRequestsGetNoByteAndTheServerGoesOn) {
    const Bytes recordList =
        webclient::RequestBytes(wire::RecordListRequest{wire::kDefectTableCode, 0x12345678, 1});
    Bytes hugeLogin = {static_cast<uint8_t>(wire::WireCommandCode::Login), 0xFF, 0xFF};
    hugeLogin.resize(hugeLogin.size() + 200, 'a');

    struct Case {
        std::string name;
        Bytes request;
        bool endWriting;  // the client shuts its side after the request
    };
    std::vector<Case> cases = {
        // Code, table, and half the cookie.
        {"RecordList cut inside the cookie", Bytes(recordList.begin(), recordList.begin() + 7),
         true},
        {"Login with a project name of 0xFFFF bytes", hugeLogin, false},
        {"a silent client", {}, false},
        {"a command byte and silence",
         {static_cast<uint8_t>(wire::WireCommandCode::GetListPermissions)}, false},
    };
    for (uint8_t code : {0, 5, 205, 213, 255}) {
        cases.push_back({"code " + std::to_string(code), {code, 0, 0, 0, 0, 0, 0, 0, 0}, false});
    }

    for (const Case& c : cases) {
        platform::TcpConnection connection = webclient::Connect(port_);
        ASSERT_TRUE(connection.IsOpen()) << c.name;
        if (!c.request.empty()) {
            ASSERT_TRUE(connection.Send(c.request.data(), c.request.size())) << c.name;
        }
        if (c.endWriting) shutdown(connection.Fd(), SHUT_WR);
        const Reply reply = webclient::ReadToEnd(connection);
        EXPECT_TRUE(reply.closed) << c.name << ": the server kept the connection";
        EXPECT_TRUE(reply.bytes.empty()) << c.name;
        ExpectServing(c.name);
    }
}

}  // namespace
